// Picture masks and numeric text: numbers written into fixed-width fields,
// reports and log lines, and the zoned (overpunched) signed numbers of the
// text record files.
//
// Mask symbols: "9" and "#" zero-filled digit, "B" blank-filled digit, "Z"
// suppressed digit, "," thousands, "." decimals, "$" currency sign, "-" a
// fixed sign place, "S" overpunched sign, "V" implied decimals, "@" raw
// bytes. Masks without "#", "B" and "$" give variable-width text; an invalid
// mask gives "?" characters; a number too wide for a fixed-width mask drops
// its separators, then its decimals, and otherwise gives the mask itself.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/valueoptions.h"

// Formats `value` by `mask` into `result` (at most 255 characters). The
// result's storage is reused, so a caller that keeps one string for many
// calls does not allocate.
void FormatPicture(const std::string& mask, std::string& result, double value);
std::string FormatPictureText(const std::string& mask, double value);
// The text FormatPicture gives for units / 10^decimals (decimals 0..4),
// made straight from the whole number for the common masks of blanks and
// commas with as many decimal places as `decimals` ("BBB,BBB,BBB.BB" with
// cents); any other mask or a number that does not fit it goes the general
// way.
void FormatPictureScaled(const std::string& mask, std::string& result, int64_t units, int decimals);

// The integer with "," every three digits and no decimals.
void FormatThousands(int64_t n, std::string& text);
std::string ThousandsText(int64_t n);

// x rounded to n decimals (n <= 0 means 0): halves and any fraction from
// 0.499999 upward go away from zero.
double RoundDecimals(int n, double x);
// e^(exponent * ln base) for a positive base, 0 otherwise.
double PowerOf(double base, double exponent);

// Rounds to the nearest integer, halves to the even neighbour (held to the
// 64-bit range).
int64_t RoundHalfEven(double x);

// ---- Zoned numbers with an overpunched last digit -------------------------
// Negative: "}" for 0, "J" .. "R" for 1 .. 9 on the last digit. Positive:
// plain digits; "{" and "A" .. "I" are read as positive 0 .. 9.

// Reads a signed number from the first `width` characters of `field`
// (leading and trailing blanks and a "-" or "+" before the digits, also
// behind zero fill, allowed; up to 18 digits). An overpunched last character is replaced in the field by its
// plain digit. A null field, a width outside 1..18 or text that is not a
// number gives 0; the second form says so through `ok`.
int64_t OverpunchToInt(char* field, int width);
int64_t OverpunchToInt(char* field, int width, bool& ok);
// The same reading without changing the text; nullopt for text that is not
// a number (an all-blank text is 0).
std::optional<int64_t> ParseOverpunch(std::string_view text);

// Writes n in zoned form: plain digits for n >= 0; "-" and digits with
// ValueOptions.PlainMinusSign; otherwise the last digit overpunched, a
// one-digit result getting a leading "0" (unless
// ValueOptions.OverpunchLeadingZero is cleared): -5 "0N", -10 "1}".
void IntToOverpunch(int64_t n, std::string& text);
// The same into `out` (room for kOverpunchMaxChars); returns the length.
inline constexpr size_t kOverpunchMaxChars = 24;
size_t IntToOverpunchChars(int64_t n, char* out);
// The characters of n written so that they end just before `end`: zoned as
// IntToOverpunchChars gives them, or (zoned false) plain decimal digits with
// "-" before a negative number. Returns how many (at most
// kOverpunchMaxChars, all of them before `end`). The form of a number field
// built in place, from its right end.
size_t NumberCharsBefore(int64_t n, bool zoned, char* end);
std::string IntToOverpunchText(int64_t n);

// Writes amount x multiplier (rounded half to even, 64-bit) in zoned form.
// Returns false, with `text` empty, when the result would be longer than
// `maxWidth` characters or the amount is not a finite number; the caller
// reports it and must not write the field.
bool RealToOverpunch(int32_t multiplier, std::string& text, double amount, int maxWidth = 18);
