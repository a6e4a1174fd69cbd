// Date texts typed into date fields, packed initials and byte comparison.
#include "files/datetext.h"

#include <gtest/gtest.h>

#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "core/globals.h"

namespace {
struct RunYear {
  explicit RunYear(int year) : saved(ProgramInfo.RunYear) { ProgramInfo.RunYear = static_cast<uint16_t>(year); }
  ~RunYear() { ProgramInfo.RunYear = saved; }
  uint16_t saved;
};
}  // namespace

TEST(DateText, Forms) {
  RunYear year(2014);
  struct {
    const char* text;
    int32_t date;
    bool adjusted;
  } cases[] = {
      {"05-Jan-2003", 20030105, false},
      {"Jan 5, 2003", 20030105, false},
      {"1/5/2003", 20030105, false},
      {"  1/5/2003  ", 20030105, false},
      {"jan 5 2003", 20030105, false},
      {"DEC-31-1999", 19991231, false},
      {"31 Dec 99", 19991231, false},
      {"5-Jan-03", 20030105, false},  // two-digit year around the run year
      {"2/30/2004", 20040229, true},  // day cut to the month's length
      {"2/30/2003", 20030228, true},
      {"2/30/1900", 19000228, true},  // not a leap year
      {"2/30/2000", 20000229, true},
      {"2/0/2004", 20040201, true},   // day 0 becomes 1
      {"20030105", 20030105, false},  // a number is taken as it stands
      {"5", 5, false},
      {"NOT SET", 0, false},
      {"", 18000000, false},
      {"     ", 18000000, false},
      {"Xyz 5 2003", 20030105, false},  // no month name matches: January
  };
  for (auto& c : cases) {
    int32_t d = -1;
    EXPECT_TRUE(ParseDateText(c.text, d)) << c.text;
    EXPECT_EQ(d, c.date) << c.text;
    EXPECT_EQ(DateTextAdjusted, c.adjusted) << c.text;
  }
}

TEST(DateText, CenturyWindow) {
  {
    RunYear year(2085);
    EXPECT_EQ(ParseDateText("1/5/03"), 21030105);  // run year above 80, year below 20: next century
    EXPECT_EQ(ParseDateText("1/5/50"), 20500105);
  }
  {
    RunYear year(2005);
    EXPECT_EQ(ParseDateText("1/5/95"), 19950105);  // run year below 20, year above 80: previous century
    EXPECT_EQ(ParseDateText("1/5/50"), 20500105);
  }
}

TEST(DateText, ImpossibleMonthsAreRefused) {
  RunYear year(2014);
  for (const char* text : {"13/5/2003", "0/5/2003", "99/1/2003", "1/5/123456"}) {
    int32_t d = 20010101;
    EXPECT_FALSE(ParseDateText(text, d)) << text;
    EXPECT_EQ(d, 20010101) << text;  // the old value stays
  }
  EXPECT_EQ(ParseDateText("13/5/2003"), 18000000);
}

TEST(DateText, LettersToNumber) {
  uint8_t field[2] = {9, 9};
  LettersToNumber(field, 'A', 'B', 'z');
  EXPECT_EQ(field[0], 0);
  EXPECT_EQ(field[1], 115);
  EXPECT_EQ(NumberToLetters(static_cast<uint16_t>(field[0] | field[1] << 8)), "ABz");
  for (const char* initials : {"ZZ9", "JRS", "MOa", "AA0", "QXk"})
    EXPECT_EQ(NumberToLetters(LettersToNumber(initials[0], initials[1], initials[2])), initials) << initials;
}

TEST(DateText, CompareBytesEqual) {
  EXPECT_TRUE(CompareBytesEqual("abc", "abd", 2));
  EXPECT_FALSE(CompareBytesEqual("abc", "abd", 3));
  EXPECT_TRUE(CompareBytesEqual("x", "y", 0));
}
