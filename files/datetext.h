// Dates typed or stored as text, user initials packed into 16 bits, and a
// byte-wise equality test, as the record editor and the claim record use
// them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Month abbreviations searched by ParseDateText (three letters each, in
// month order). The language tables replace them when a language other
// than English is chosen.
struct tDateTextOptions {
  std::string MonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
};
extern tDateTextOptions DateTextOptions;

// Set by ParseDateText when the day was changed to fit the month (a day
// beyond the month's length becomes its last day, a day of 0 becomes 1).
extern bool DateTextAdjusted;

// A date text to an integer date (yyyymmdd):
//   "NOT SET" gives 0; a text that is a whole number gives that number; a
//   blank text gives 18000000 (not set);
//   "1/5/2003" (month, day, year), "05-Jan-2003" and "Jan 5, 2003" give
//   20030105; a two-digit year is placed around the run year.
// Returns false, leaving `date` unchanged, when the text names a month
// outside 1..12 or a year beyond 9999.
bool ParseDateText(std::string_view text, int32_t& date);
// The same, giving 18000000 for a rejected text.
int32_t ParseDateText(std::string_view text);

// Packs three characters (user initials) into the 2-byte field:
// first byte = c1's code (c1 - 'A') in bits 3-7 and bits 2-4 of c2's code in
// bits 0-2; second byte = bits 0-1 of c2's code in bits 6-7 and c3's six-bit
// code in bits 0-5 ('A'..'Z' 0-25, 'a'..'z' 26-51, '0'..'9' 52-61).
// NumberToLetters reads the field back as a little-endian 16-bit number.
void LettersToNumber(void* field2, char c1, char c2, char c3);
uint16_t LettersToNumber(char c1, char c2, char c3);

// True when the first n bytes of the two buffers are equal (n = 0: true).
bool CompareBytesEqual(const void* a, const void* b, size_t n);
