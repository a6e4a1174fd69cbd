// Six-bit text packing: 10 characters in 8 bytes, 4 characters in 3 bytes.
// Codes 0-9 digits, 10 blank, 11-36 "A".."Z", 37-62 "a".."z" when the
// block's lower-case flag is set (otherwise "!".."/" and ":".."@"), 63 any
// other character (reads back as "?").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

uint8_t CharToCode6(char c);
char Code6ToChar(uint8_t code, bool lowerCase);
// 4 characters (blank padded) into 3 bytes.
void Pack4Chars(std::string_view four, void* out3);
std::string Unpack4Chars(const void* in3, bool lowerCase);
// 10 characters (blank padded) into 8 bytes; the lower-case flag (bit 3 of
// byte 7) is set when any character is "a".."z".
void PackText10(std::string_view text, void* out8);
std::string UnpackText10(const void* in8);
