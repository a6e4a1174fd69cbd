// Calendar arithmetic, date texts and stamps.
#include "core/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace {

using namespace std::chrono;

// Packs a calendar date as yyyymmdd, the form the date routines take: 2015, 4 and 15 give
// 20150415.
int32_t ToInt(const year_month_day& d) {
  return static_cast<int>(d.year()) * 10000 + static_cast<int>(static_cast<unsigned>(d.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(d.day()));
}

// Reverse of ToInt, by division and remainder: 20150405 / 100 % 100 is 4. The result can be an
// impossible date, so ok() has to be asked.
year_month_day FromInt(int32_t v) { return year{v / 10000} / month{static_cast<unsigned>(v / 100 % 100)} / day{static_cast<unsigned>(v % 100)}; }

// The serial day count of the old routine (y mod 4 leap years), which the
// day numbers keep between March 1900 and February 2100.
int32_t OldDayNumber(int32_t date) {
  // (y - 1) / 4 counts the leap days of earlier years only; the loop adds the current year's own
  // once February has passed. For March 2016 that is 503 from the division and one more from the
  // 29 in the loop.
  const int y = date / 10000, m = date / 100 % 100, d = date % 100;
  static const int len[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int n = 365 * y + (y - 1) / 4;
  for (int k = 1; k < m; ++k) n += k == 2 && y % 4 == 0 ? 29 : len[k];
  return n + d;
}

// Gives tests a fixed run time of Wednesday, 15 April 2015, 13:07:09.345, and puts the changed
// globals back afterwards. Tests that need another moment call SetRun again.
class RunClock : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ProgramInfo;
    savedUser_ = UserCode;
    SetRun(2015, 4, 15, 13, 7, 9, 345, 3);
  }
  // The fixed clock must be cleared too, or the date set by TodayComesFromTheClock would reach
  // later tests.
  void TearDown() override {
    ProgramInfo = saved_;
    UserCode = savedUser_;
    platform::ClearFixedClock();
  }
  // The weekday is taken as given, with Sunday as 0, and not worked out from the date, so callers
  // whose expected text names the day must pass the right one.
  static void SetRun(int y, int mo, int d, int h, int mi, int s, int ms, int wd) {
    ProgramInfo.RunYear = static_cast<uint16_t>(y);
    ProgramInfo.RunMonth = static_cast<uint16_t>(mo);
    ProgramInfo.RunDay = static_cast<uint16_t>(d);
    ProgramInfo.RunHour = static_cast<uint16_t>(h);
    ProgramInfo.RunMinute = static_cast<uint16_t>(mi);
    ProgramInfo.RunSecond = static_cast<uint16_t>(s);
    ProgramInfo.RunMillisecond = static_cast<uint16_t>(ms);
    ProgramInfo.RunWeekday = static_cast<uint16_t>(wd);
  }
  tProgramInfo saved_;
  std::string savedUser_;
};

// Dates are yyyymmdd numbers, and 0 is the result for a start date outside the valid range. That
// range is a plain comparison from 19000001 to 21000000, without a look at month or day. Only the
// start is tested: 20991231 plus 2 months may end in 2100, while 21000101 plus 1 gives 0.
// WidenDate adds 18000000 to 2150405 but 10000000 to 9850405.
TEST(Calendar, Table) {
  struct {
    int32_t got, expected;
    const char* what;
  } cases[] = {
      {AddMonths(20150131, 1), 20150228, "Jan 31 + 1 month"},
      {AddMonths(20160131, 1), 20160229, "Jan 31 + 1 month, leap year"},
      {AddMonths(20150315, -3), 20141215, "Mar 15 - 3 months"},
      {AddMonths(18000000, 1), 0, "not set"},
      {AddMonths(20991231, 2), 21000228, "2100 is no leap year"},
      {AddMonths(21000101, 1), 0, "beyond the valid range"},
      {AddMonths(20150115, -25), 20121215, "back two years"},
      {AddMonths(20151100, 0), 20151101, "day 0 made 1"},
      {ClampDate(20150231), 20150228, "clamp"},
      {ClampDate(19000000), 0, "clamp invalid"},
      {AddDays(20151230, 1), 20151231, "Dec 30 + 1"},
      {AddDays(20151231, 1), 20160101, "Dec 31 + 1"},
      {AddDays(20160228, 1), 20160229, "Feb 28 + 1, leap"},
      {AddDays(20150228, 1), 20150301, "Feb 28 + 1"},
      {AddDays(21000228, 1), 21000301, "2100 has no Feb 29"},
      {AddDays(19000228, 1), 19000301, "1900 has no Feb 29"},
      {AddDays(20000228, 1), 20000229, "2000 has Feb 29"},
      {AddDays(20150231, 0), 20150228, "day past month end"},
      {AddDays(20150101, -1), 20141231, "back over the year"},
      {MonthsBetween(20150115, 20150414), 2, "months, day before"},
      {MonthsBetween(20150115, 20150415), 3, "months, same day"},
      {MonthsBetween(20150415, 20150115), -3, "months backwards"},
      {DaysBetween(20160301, 20160228), 2, "days over Feb 29"},
      {DaysBetween(21000301, 21000228), 1, "days over Feb 2100"},
      {MonthLength(2), 28, "Feb"},
      {MonthLength(13), 0, "month 13"},
      {MonthLength(0), 0, "month 0"},
      {DaysInMonth(2, 2000), 29, "Feb 2000"},
      {DaysInMonth(2, 1900), 28, "Feb 1900"},
      {DaysInMonth(2, 2024), 29, "Feb 2024"},
      {DaysInMonth(4, 2024), 30, "Apr"},
      {IsInvalidDate(19000001), false, "lower bound"},
      {IsInvalidDate(19000000), true, "below"},
      {IsInvalidDate(21000000), false, "upper bound"},
      {IsInvalidDate(21000001), true, "above"},
      {WidenDate(2150405), 20150405, "7-digit offset"},
      {WidenDate(9850405), 19850405, "3-digit year"},
      {WidenDate(20150405), 20150405, "unchanged"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  int32_t y, m, d;
  SplitDate(20150415, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20150415);
}

// Day 1 is 31 December 1899, so 1 January 1900 is 2, 28 February is 60 and 1 March is 61. An
// impossible day or month gives 0 here, whereas AddDays moves 20150231 back to the 28th.
TEST(Calendar, DateTimeValues) {
  EXPECT_DOUBLE_EQ(DateToDateTime(20150415), 42109);
  EXPECT_DOUBLE_EQ(DateToDateTime(18991231), 1);
  EXPECT_DOUBLE_EQ(DateToDateTime(19000301), 61);
  EXPECT_DOUBLE_EQ(DateToDateTime(20150231), 0);
  EXPECT_DOUBLE_EQ(DateToDateTime(20150132), 0);
  EXPECT_DOUBLE_EQ(DateToDateTime(20151301), 0);
}

// Every day of 1900-2100 against the standard library's calendar.
TEST(Calendar, SweepAgainstStandardCalendar) {
  const sys_days first = sys_days{year{1900} / January / 1};
  const sys_days last = sys_days{year{2100} / December / 31};
  const sys_days base = first;
  // The large steps leave 1900-2100 on both sides, so AddDays must also be right outside the range
  // that IsInvalidDate accepts. 1461 is four years with one leap day.
  const int offsets[] = {-40000, -1461, -366, -365, -31, 29, 59, 365, 366, 1461, 40000};
  const int monthSteps[] = {1, -1, 6, 12, -13, 25, -120};
  int failures = 0;
  // Stops after 20 failures, since one wrong rule could otherwise report tens of thousands of
  // days.
  for (sys_days day = first; day <= last && failures < 20; day += days{1}) {
    const int32_t date = ToInt(year_month_day{day});
    const int32_t next = ToInt(year_month_day{day + days{1}});
    if (AddDays(date, 1) != next) ++failures, ADD_FAILURE() << "AddDays(" << date << ", 1)";
    if (DaysBetween(date, ToInt(year_month_day{base})) != (day - base).count())
      ++failures, ADD_FAILURE() << "DaysBetween " << date;
    for (int n : offsets) {
      const int32_t want = ToInt(year_month_day{day + days{n}});
      if (AddDays(date, n) != want) ++failures, ADD_FAILURE() << "AddDays(" << date << ", " << n << ")";
    }
    const year_month_day ymd{day};
    for (int k : monthSteps) {
      year_month_day moved = ymd + months{k};
      // Adding months keeps the day number, so 31 January plus 1 month is first 31 February, which
      // is not ok() and is replaced by the last day of that month, as AddMonths does.
      if (!moved.ok()) moved = year_month_day{year_month_day_last{moved.year(), month_day_last{moved.month()}}};
      // The start date alone decides: days from 21000101 on must give 0, even for a step back into
      // the valid range.
      const int32_t want = IsInvalidDate(date) ? 0 : ToInt(moved);
      if (AddMonths(date, static_cast<int16_t>(k)) != want)
        ++failures, ADD_FAILURE() << "AddMonths(" << date << ", " << k << ")";
    }
    // The day numbers keep the old serial count where the leap rules agree.
    if (date >= 19000301 && date <= 21000228 && DayNumber(date) != OldDayNumber(date))
      ++failures, ADD_FAILURE() << "DayNumber " << date;
    uint8_t packed[4];
    DateToPacked(date, packed);
    if (PackedToDate(packed) != date) ++failures, ADD_FAILURE() << "packed date " << date;
  }
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(FromInt(20150405).ok());
}

struct AgeCase {
  int32_t birth, asOf;
  char method;
  int age;
};

// 'L' counts completed years and 'X' one more. 'N' rounds up from 183 days after the last
// birthday. 'S' rounds up only two days past six months: for a birthday on 1 July, 2 January still
// gives 34 and 3 January gives 35. An unknown method gives 255, and a missing birth date or one
// after the as-of date gives 0.
TEST(Ages, Table) {
  const AgeCase cases[] = {
      {19800101, 20150702, 'N', 35},  // 182 days after the birthday
      {19800101, 20150703, 'N', 36},  // 183 days
      {19800615, 20150614, 'L', 34},
      {19800615, 20150615, 'L', 35},
      {19800615, 20150615, 'X', 36},
      {19800615, 20150614, 'X', 35},
      {19800701, 20150101, 'N', 35},  // 184 days
      {19800701, 20150101, 'S', 34},  // six months to the day
      {19800701, 20150102, 'S', 34},
      {19800701, 20150103, 'S', 35},
      {19800101, 20150702, 'S', 35},
      {19920229, 20150228, 'N', 23},  // counted from Feb 28
      {19920229, 20150228, 'L', 22},
      {1800101, 2150702, 'N', 35},  // 7-digit offset dates
      {20200101, 20150101, 'L', 0},  // birth after the as-of date
      {0, 20150101, 'N', 0},  // no birth date
      {kDateNotSet, 20150101, 'L', 0},
      {19800101, 20150101, 'Q', 255},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalculateAge(c.birth, c.asOf, c.method), c.age) << c.birth << " " << c.asOf << " " << c.method;
}

// A day count past 365 (only reachable with dates outside the calendar) stops
// the run with the message box and a fatal exit code.
TEST(AgesDeathTest, DayCountOutOfRange) {
  // With day 0 in both dates, the last birthday becomes 20160001, and the leap year 2016 puts 366
  // days between it and 20170000. The unattended user interface is set inside the statement, so
  // only the child process gets it. The expected text is a regular expression, in which a dot
  // matches any character.
  EXPECT_EXIT(
      {
        platform::SetUi(platform::MakeUnattendedUi());
        CalculateAge(19800001, 20170000, 'N');
      },
      ::testing::ExitedWithCode(1),
      "Error in DATES.AgeNearestBirthday Date of Birth: 19800001 and Policy Date: 20170000 Last BirthDay: "
      "20160001 and RemainingDays: 366 Remaining Days should be from 0 to 365");
}

// The second argument is the number of year digits. A date that is not set or has month 0 gives
// blanks of the full width, 11 or 9, so columns stay aligned. A wrong day is moved into the month
// instead: 0 becomes 1, and 31 April becomes the 30th.
TEST_F(RunClock, DateTexts) {
  struct {
    std::string got, expected;
  } cases[] = {
      {DateToText(20150405, 4), " 5-Apr-2015"},
      {DateToText(20150405, 2), " 5-Apr-15"},
      {DateToText(kDateNotSet, 4), "           "},
      {DateToText(kDateNotSet, 2), "         "},
      {DateToText(20150005, 4), "           "},
      {DateToText(20150400, 4), " 1-Apr-2015"},
      {DateToText(20150431, 4), "30-Apr-2015"},
      {DateToTextSep(20151225, 4, "/"), "25/Dec/2015"},
      {DateToText(std::string_view("20150405"), 4), " 5-Apr-2015"},
      {DateToText(std::string_view("20150405"), 2), " 5-Apr-15"},
      {DateToText(std::string_view("        "), 4), "           "},
      {TimeText(13, 7, 9), " 1:07:09 pm"},
      {TimeText(0, 0, 0), "12:00:00 am"},
      {TimeText(12, 30, 5), "12:30:05 pm"},
      {AmPm(11), "am"},
      {AmPm(24), "am"},
      {DayName(0), "Sunday"},
      {DayName(3), "Wednesday"},
      {DayName(6), "Saturday"},
      {DayName(7), ""},
      {MonthName(1), "January"},
      {MonthName(12), "December"},
      {MonthName(13), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(Hour12(0), 12);
  EXPECT_EQ(Hour12(13), 1);
  // A record cell holding the 32-bit date.
  char cell[8] = {0, 0, 0, 0, 'x', 'x', 'x', 'x'};
  const int32_t date = 20150405;
  // The cell is as long as a written yyyymmdd date, so its length cannot tell the two forms apart.
  // The four bytes after the number must not affect the result.
  std::memcpy(cell, &date, 4);
  EXPECT_EQ(DateToText(std::string_view(cell, 8), 4), " 5-Apr-2015");
}

TEST_F(RunClock, TextToDateAndYearWindow) {
  // Two-digit years are widened relative to the run year, so it is fixed here to keep the results
  // the same in any year.
  SetRun(2026, 1, 1, 0, 0, 0, 0, 4);
  EXPECT_EQ(TextToDate(" 5-Apr-2015"), 20150405);
  EXPECT_EQ(TextToDate("05-Apr-15"), 20150405);
  EXPECT_EQ(TextToDate("NOT SET    "), kDateNotSet);
  EXPECT_EQ(TextToDate("05-APR-2015"), 20151205);  // capitals give December
  EXPECT_EQ(TextToDate("05-Feb-95"), 20950205);
  // Both text forms must lead back to the same date in every month. With the run year 2026, the
  // short year 15 becomes 2015 again.
  for (int m = 1; m <= 12; ++m) {
    const int32_t d = 20150015 + m * 100;
    EXPECT_EQ(TextToDate(DateToText(d, 4)), d);
    EXPECT_EQ(TextToDate(DateToText(d, 2)), d);
  }
  struct {
    int runYear, year, widened;
  } window[] = {{2085, 5, 2105}, {2026, 5, 2005}, {2015, 95, 1995}, {2026, 95, 2095}, {2026, 1995, 1995}};
  // The century follows the distance from the run year: 2095 is 69 years after 2026 and stays, but
  // 80 years after 2015 and becomes 1995. In 2085 the year 5 moves forward to 2105, since 2005 is
  // 80 years back. A four-digit year is left alone.
  for (const auto& w : window) {
    ProgramInfo.RunYear = static_cast<uint16_t>(w.runYear);
    EXPECT_EQ(WidenYear(w.year), w.widened) << w.runYear << " " << w.year;
  }
}

TEST_F(RunClock, TodayComesFromTheClock) {
  // Ten days before the run date of the fixture, so a result taken from ProgramInfo would show.
  // TodayText writes the day with a zero, where DateToText puts a blank.
  platform::SetFixedClock({2015, 4, 5, 9, 30, 0, 0, 0});
  EXPECT_EQ(TodayYMD(), "20150405");
  EXPECT_EQ(TodayText(), "05-Apr-2015");
}

TEST_F(RunClock, TimeStamps) {
  uint8_t stamp[8];
  ASSERT_TRUE(MakeTimeStamp(stamp));
  // Second, minute, hour, day, month less 1, year less 1900, weekday, and hundredths of a second:
  // April is 3, 2015 is 115, and 345 milliseconds are cut to 34.
  const uint8_t expected[8] = {9, 7, 13, 15, 3, 115, 3, 34};
  EXPECT_EQ(std::memcmp(stamp, expected, 8), 0);
  EXPECT_EQ(TimeStampToText(stamp), "Wed 15-Apr-2015 at  1:07:09 pm");

  UserCode = "MO$";
  char user[3] = {'X', 'Y', 'Z'};
  // With true the field is overwritten from UserCode; with false it keeps its own characters. Both
  // ways end in lower case.
  ASSERT_TRUE(StampUserAndTime(user, stamp, true));
  EXPECT_EQ(std::string(user, 3), "mo$");
  char own[3] = {'A', 'b', '1'};
  StampUserAndTime(own, stamp, false);
  EXPECT_EQ(std::string(own, 3), "ab1");

  // 1899 less 1900 is -1. The call fails, and the year byte, 115 from the earlier stamp, must read
  // 0.
  SetRun(1899, 12, 31, 0, 0, 0, 0, 0);  // does not fit the year byte
  EXPECT_FALSE(MakeTimeStamp(stamp));
  EXPECT_EQ(stamp[5], 0);
}

// The first three bytes are the user code, here left in capitals, unlike StampUserAndTime. The
// text form has no seconds, so they are not part of the round trip.
TEST_F(RunClock, PackedStamps) {
  UserCode = "JDS";
  SetRun(2015, 4, 15, 13, 7, 0, 0, 3);
  uint8_t p[7];
  ASSERT_TRUE(MakePackedStamp(p));
  const uint8_t expected[7] = {'J', 'D', 'S', 0xC7, 0xF6, 0xA1, 0x99};
  EXPECT_EQ(std::memcmp(p, expected, 7), 0);
  EXPECT_EQ(PackedStampToText(p), "15-Apr-2015 at 13:07");
  // 1990 and 2117 are the outer years checked; 1989 below must be refused.
  for (int y : {1990, 2026, 2117})
    for (int h : {0, 1, 12, 23})
      for (int d : {1, 8, 15, 31}) {
        SetRun(y, 12, d, h, 59, 0, 0, 0);
        ASSERT_TRUE(MakePackedStamp(p));
        // Only day and month come from DateToText, the first seven characters; the year is added
        // from the loop. For 2117, day 1 and hour 0 the text is " 1-Dec-2117 at  0:59".
        EXPECT_EQ(PackedStampToText(p), DateToText(y * 10000 + 1200 + d, 4).substr(0, 7) + std::to_string(y) +
                                            " at " + (h < 10 ? " " : "") + std::to_string(h) + ":59");
      }
  SetRun(1989, 1, 1, 0, 0, 0, 0, 0);
  EXPECT_FALSE(MakePackedStamp(p));
}

TEST(PackedDates, Bytes) {
  uint8_t f[4];
  DateToPacked(20150415, f);
  // 2015 x 512 + 4 x 32 + 15 = 0x000FBE8F, low word first.
  const uint8_t expected[4] = {0x8F, 0xBE, 0x0F, 0x00};
  EXPECT_EQ(std::memcmp(f, expected, 4), 0);
  EXPECT_EQ(PackedToDate(f), 20150415);
  EXPECT_EQ(GetPackedDate(f), 20150415);
  EXPECT_EQ(GetPackedDate(nullptr), 0);
  // Three blanks are enough for a field to count as empty, whatever the fourth byte holds.
  const uint8_t blanks[4] = {' ', ' ', ' ', 7};
  EXPECT_EQ(GetPackedDate(blanks), 0);
  PutPackedDate(20150415, nullptr);  // a missing field: nothing
  uint8_t g[4] = {};
  PutPackedDate(19991231, g);
  EXPECT_EQ(PackedToDate(g), 19991231);
}

}  // namespace
