// Small routines on texts held in fixed fields: padding and cutting, byte
// comparison, reversing key texts, dropping quotes and punctuation.
// Texts are bytes (Windows-1252); a "short text" holds at most 255 of them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The text with trailing blanks removed, then blank-padded or cut to exactly
// n characters (n above 255 counts as 255, below 0 as 0).
std::string PadRight(const std::string& text, int n);

// 0 when the first n bytes are equal; otherwise -1 or 1 by the first
// differing byte, compared unsigned. A text that ends before n bytes counts
// below any byte at that place (two texts ending together are equal).
int CompareBytes(std::string_view a, std::string_view b, uint8_t n);

// The text with its first n characters in reverse order, the rest unchanged
// (n beyond the text's length reverses the whole text).
std::string ReverseText(const std::string& text, uint8_t n);

// The text with a-z upper-cased; every other byte (including those above
// 127) unchanged.
std::string UpperAscii(std::string text);

// The text upper-cased by the fixed Windows-1252 table (never the locale):
// a-z, the accented small letters 0xE0-0xFE (but 0xF7), and the four small
// letters whose capitals stand elsewhere (0x9A, 0x9C, 0x9E, 0xFF). Every
// other byte is unchanged (0xDF and 0xB5 have no capital in the code page).
std::string Upper1252(std::string text);

// The text without blanks (' ' only) at either end; all blanks gives "".
std::string TrimBlanks(std::string_view text);

// The text up to its first blank, without the blank; the whole text when it
// has none ("NAME.XTR rest" gives "NAME.XTR", "" gives "").
std::string FirstWord(std::string_view text);

// The text without its trailing blanks; when it is still n characters or
// longer, cut before its last blank within the first n characters ("HELLO
// WORLD" with 11 gives "HELLO"; a text without such a blank gives "").
std::string CutAtLastBlank(const std::string& text, int n);

// Removes every double quote character.
void RemoveQuotes(std::string& text);

// Removes every character that is not 0-9, A-Z or a-z; with `upperCase` the
// text is upper-cased first. The text is first cut to 255 characters.
void KeepAlphaNumeric(std::string& text, bool upperCase);

// The bytes as readable text for dumps and reports: printable characters as
// they are, every other byte (and the backslash) as "\xHH".
std::string EscapeBytes(std::string_view bytes);
