/*
 * Checks the byte-level text helpers for padding, comparing, reversing, capitals, trimming and
 * filtering, mostly with tables of input and expected result. The rows do not depend on each
 * other, and EXPECT_EQ lets the remaining rows run after a mismatch. Bytes above 0x7F and zero
 * bytes appear on purpose: they must count as plain data, not as letters or as the end of a text.
 */
#include <gtest/gtest.h>

#include "core/textutil.h"

// A width of zero or below gives an empty text. Leading blanks count as text, so "  AB" at width 4
// comes back unchanged.
TEST(PadRight, TrimsThenPadsOrCuts) {
  struct Case {
    std::string text;
    int n;
    std::string want;
  } cases[] = {
      {"ABC   ", 5, "ABC  "},  {"ABCDEFG", 5, "ABCDE"}, {"", 3, "   "},       {"AB  CD  ", 8, "AB  CD  "},
      {"  AB", 4, "  AB"},     {"ABC", 0, ""},          {"ABC", -4, ""},      {"A B   ", 2, "A "},
  };
  for (const auto& c : cases) EXPECT_EQ(PadRight(c.text, c.n), c.want) << c.text << " " << c.n;
  // Widths stop at 255: asking for 300 gives "X" and 254 blanks.
  EXPECT_EQ(PadRight("X", 300), "X" + std::string(254, ' '));
  EXPECT_EQ(PadRight(std::string(400, 'Q'), 300), std::string(255, 'Q'));
}

// 0x7F must sort before 0x80; compared as signed bytes, 0x80 would be -128 and the order would
// flip. A text that ends early sorts first, and a count beyond both ends still finds equal texts
// equal.
TEST(CompareBytes, FirstDifferingByteUnsigned) {
  struct Case {
    std::string a, b;
    int n, want;
  } cases[] = {
      {"ABC", "ABC", 3, 0},     {"ABC", "ABD", 3, -1},   {"ABD", "ABC", 3, 1},   {"ABC", "ABD", 2, 0},
      {"\x7f", "\x80", 1, -1},  {"\xff", "\x01", 1, 1},  {"AB", "ABC", 3, -1},   {"ABC", "AB", 3, 1},
      {"AB", "AB", 10, 0},      {"", "", 0, 0},          {"A", "B", 0, 0},
  };
  // The count travels as one byte, so table values must stay within 0 to 255; 256 would wrap to 0
  // and compare nothing.
  for (const auto& c : cases)
    EXPECT_EQ(CompareBytes(c.a, c.b, static_cast<uint8_t>(c.n)), c.want) << c.a << "|" << c.b << " " << c.n;
}

TEST(ReverseText, FirstNCharacters) {
  EXPECT_EQ(ReverseText("ABCDEF", 3), "CBADEF");
  EXPECT_EQ(ReverseText("ABCDEF", 6), "FEDCBA");
  EXPECT_EQ(ReverseText("ABC", 10), "CBA");
  EXPECT_EQ(ReverseText("ABC", 0), "ABC");
}

TEST(UpperAsciiAndTrimBlanks, OnlyAsciiLettersAndOnlyBlanks) {
  using namespace std::string_literals;
  // Rows with zero bytes need the s suffix, since a plain literal converted to std::string would
  // end at the first one.
  struct Case {
    std::string text, upper, trimmed;
  } cases[] = {
      {"", "", ""},
      {"    ", "    ", ""},
      {"  ab  cd  ", "  AB  CD  ", "ab  cd"},
      {"x", "X", "x"},
      {" az AZ 09 @[`{ ", " AZ AZ 09 @[`{ ", "az AZ 09 @[`{"},
      {" m\xfcller \xe9\xff\x80 ", " M\xfcLLER \xe9\xff\x80 ", "m\xfcller \xe9\xff\x80"},
      {"\t a \t", "\t A \t", "\t a \t"},
      {"\0 a \0"s, "\0 A \0"s, "\0 a \0"s},
      {"  a\0  "s, "  A\0  "s, "a\0"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperAscii(c.text), c.upper) << EscapeBytes(c.text);
    EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << EscapeBytes(c.text);
  }
}

TEST(RemoveQuotesAndKeepAlphaNumeric, InPlace) {
  std::string q = "\"C:\\SUITE\\\"\"";
  RemoveQuotes(q);
  EXPECT_EQ(q, "C:\\SUITE\\");

  struct Case {
    std::string text;
    bool upper;
    std::string want;
  } cases[] = {
      {"O'Brien-Smith 3rd", false, "OBrienSmith3rd"},
      {"O'Brien-Smith 3rd", true, "OBRIENSMITH3RD"},
      {"M\xfcller \xe9t\xe9", true, "MLLERT"},
      {"", true, ""},
  };
  // Copied per row because KeepAlphaNumeric edits its argument in place.
  for (auto c : cases) {
    KeepAlphaNumeric(c.text, c.upper);
    EXPECT_EQ(c.text, c.want);
  }
  std::string longText(300, 'a');
  KeepAlphaNumeric(longText, false);
  EXPECT_EQ(longText.size(), 255u);
}
