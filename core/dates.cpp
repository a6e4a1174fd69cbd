// Calendar arithmetic on yyyymmdd dates, date and time texts, and the
// stamps records carry.
#include "core/dates.h"

#include <array>
#include <cstring>

#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/ui.h"

namespace {

constexpr std::array<uint8_t, 13> kMonthLength = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days of the months before month m (m = 1..13) in a common year.
constexpr std::array<int32_t, 14> kDaysBefore = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Month abbreviations of the date texts: fixed English, not localised.
constexpr const char kMonthAbbrev[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

// Rounds toward minus infinity where plain division truncates toward zero; b must be positive.
// FloorDiv(-1, 12) is -1, not 0, and AddMonths needs that to step back into an earlier year.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Days from 1 January of year 1 to 1 January of year y (proleptic Gregorian).
int64_t DaysBeforeYear(int64_t y) {
  const int64_t p = y - 1;
  return 365 * p + FloorDiv(p, 4) - FloorDiv(p, 100) + FloorDiv(p, 400);
}

// Day numbers are those of the old serial count (365 y + (y - 1) div 4 + day
// of year), which agrees with the Gregorian count from March 1900 to
// February 2100; the offset makes the two meet.
constexpr int64_t kDayNumberOffset = 380;

// Month 0 adds no month days and has length 0, so the day is cut to 0 and the result is the day
// before 1 January. Months above 12 add the whole year, also with the day cut to 0, which gives 31
// December. Day 0 is kept and means the last day of the month before.
int64_t DayNumber64(int64_t y, int64_t m, int64_t d) {
  int64_t days = DaysBeforeYear(y) + kDayNumberOffset;
  if (m >= 1) {
    const int64_t mm = m > 13 ? 13 : m;
    days += kDaysBefore[static_cast<size_t>(mm)];
    if (mm > 2 && IsLeapYear(static_cast<int32_t>(y))) ++days;
  }
  const int64_t dim = (m >= 1 && m <= 12) ? DaysInMonth(static_cast<uint8_t>(m), static_cast<int32_t>(y)) : 0;
  return days + (d > dim ? dim : d);
}

// Inverse of DayNumber64. Peels off blocks of 400, 100, 4 and 1 years (146097, 36524, 1461 and 365
// days), then finds the month from the day of the year. Day number 381 gives n = 0, which is 1
// January of year 1.
int32_t DateFromDayNumber(int64_t k) {
  // t: days since 31 December of year 0; 1 January of year 1 is t = 1.
  int64_t n = k - kDayNumberOffset - 1;  // 0 = 1 January of year 1
  int64_t cycles = 0;
  // Division and remainder truncate toward zero, so a negative n is first lifted by whole 400-year
  // cycles, which the year formula takes off again. n = -1 becomes 146096 with cycles = 1 and ends
  // as 31 December of year 0.
  if (n < 0) {
    cycles = -n / 146097 + 1;
    n += cycles * 146097;
  }
  const int64_t n400 = n / 146097;
  int64_t r = n % 146097;
  int64_t n100 = r / 36524;
  // Four centuries hold one day more than 4 * 36524, so the last day of a 400-year cycle would
  // count as a fifth century. For 31 December 2000, r is 146096 and the quotient 4 is cut to 3.
  if (n100 > 3) n100 = 3;
  r -= n100 * 36524;
  const int64_t n4 = r / 1461;
  r %= 1461;
  int64_t n1 = r / 365;
  // The same cut for the last day of a leap year: r = 1460 gives 4, cut to 3, which leaves r = 365
  // and day of the year 366.
  if (n1 > 3) n1 = 3;
  r -= n1 * 365;
  const int64_t y = 400 * (n400 - cycles) + 100 * n100 + 4 * n4 + n1 + 1;
  const int64_t doy = r + 1;  // 1-based day of the year
  const int leap = IsLeapYear(static_cast<int32_t>(y)) ? 1 : 0;
  // The month: the last whose first day (day of the year) is not after doy.
  int m = static_cast<int>(doy / 32) + 1;  // never past the right month
  while (m < 12 && doy > kDaysBefore[static_cast<size_t>(m) + 1] + (m + 1 > 2 ? leap : 0)) ++m;
  // From March on, the leap day is taken off too. 1 March 2000 is day 61: 61 - 59 - 1 = 1.
  const int64_t day = doy - kDaysBefore[static_cast<size_t>(m)] - (m > 2 ? leap : 0);
  return static_cast<int32_t>(y * 10000 + m * 100 + day);
}

// Appends the number through a picture mask.
void AppendPicture(std::string& out, const char* mask, double v) {
  std::string s;
  FormatPicture(mask, s, v);
  out += s;
}

std::string MonthAbbrev(int m) {
  if (m < 1 || m > 12) return "???";
  return std::string(kMonthAbbrev + 3 * (m - 1), 3);
}

// Age by the nearest-birthday rules ('N', and 'S' with the six-month rule).
uint8_t AgeNearest(int32_t birth, int32_t asOf, bool smRule) {
  int32_t by, bm, bd, ay, am, ad;
  SplitDate(birth, by, bm, bd);
  SplitDate(asOf, ay, am, ad);
  int32_t a = ay - by;
  // Completed years: one less while this year's birthday is still ahead.
  if (am * 100 + ad < bm * 100 + bd) --a;
  // Moves only the year part, so a birth on 29 February can give a 29 February in a common year.
  // DaysBetween counts that as the 28th, and the day count stays within 0 to 365.
  const int32_t lastBirthday = birth + 10000 * a;
  const int32_t days = DaysBetween(asOf, lastBirthday);
  if (days < 0 || days > 365) {
    const std::string text = std::string(smRule ? " Error in DATES.SMAgeNearBirthday Date of Birth: "
                                                : " Error in DATES.AgeNearestBirthday Date of Birth: ") +
                             std::to_string(birth) + " and Policy Date: " + std::to_string(asOf) +
                             " Last BirthDay: " + std::to_string(lastBirthday) +
                             " and RemainingDays: " + std::to_string(days) + " Remaining Days should be from 0 to 365";
    // The message also goes to the run log, which the halt then finishes.
    Log.WriteMessage(text);
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, "", text);
    platform::Halt(platform::kExitFatal);
  }
  if (smRule) {
    int32_t ly, lm, ld;
    SplitDate(lastBirthday, ly, lm, ld);
    // The exception of 'S': when the two dates lie six calendar months apart and their days of the
    // month differ by at most 1, the lower age holds even past 182 days. Born 19800315, as of
    // 20200915: 184 days since the birthday, so 'N' gives 41 and 'S' gives 40.
    const int32_t dayDiff = ad > ld ? ad - ld : ld - ad;
    const int32_t monthDiff = am > lm ? am - lm : lm - am;
    if (dayDiff < 2 && monthDiff == 6) return static_cast<uint8_t>(a);
  }
  return static_cast<uint8_t>(days <= 182 ? a : a + 1);
}

uint8_t StampByte(int v) { return static_cast<uint8_t>(v); }

}  // namespace

// ---- Calendar ---------------------------------------------------------------

void SplitDate(int32_t date, int32_t& year, int32_t& month, int32_t& day) {
  // Splits by digits only and checks nothing, so the month can come out as 0 to 99 and the day
  // too. Callers must cope with such parts.
  year = date / 10000;
  month = (date / 100) % 100;
  day = date % 100;
}

uint8_t MonthLength(uint16_t month) { return month <= 12 ? kMonthLength[month] : 0; }

bool IsLeapYear(int32_t year) { return year % 4 == 0 && !(year % 100 == 0 && year % 400 != 0); }

uint8_t DaysInMonth(uint8_t month, int32_t year) {
  uint8_t n = MonthLength(month);
  if (month == 2 && IsLeapYear(year)) ++n;
  return n;
}

// A range test, not a calendar test: 20159999 passes.
bool IsInvalidDate(int32_t date) { return date < 19000001 || date > 21000000; }

int32_t DayNumber(int32_t date) {
  int32_t y, m, d;
  SplitDate(date, y, m, d);
  return static_cast<int32_t>(DayNumber64(y, m, d));
}

int32_t DaysBetween(int32_t a, int32_t b) { return DayNumber(a) - DayNumber(b); }

// The day is compared as it stands, without regard to month ends: 20150131 to 20150228 is 0
// months. When b lies before a the count is rounded down, so 20150415 to 20150310 gives -2.
int32_t MonthsBetween(int32_t a, int32_t b) {
  int32_t ay, am, ad, by, bm, bd;
  SplitDate(a, ay, am, ad);
  SplitDate(b, by, bm, bd);
  int32_t n = 12 * (by - ay) + (bm - am);
  if (bd < ad) --n;
  return n;
}

int32_t AddMonths(int32_t date, int16_t n) {
  if (IsInvalidDate(date)) return 0;
  int32_t y, m, d;
  SplitDate(date, y, m, d);
  int32_t months = m + n;  // may lie outside 1-12
  // Counts months from 0 so that December stays in its own year. 20150115 less 1 month: months =
  // 0, shift = -1, giving December 2014.
  const int32_t shift = static_cast<int32_t>(FloorDiv(months - 1, 12));
  y += shift;
  m = months - 12 * shift;
  // The length is taken after the year has moved, so February follows the target year: 20150131
  // plus 1 month is 20150228.
  const int32_t dim = DaysInMonth(static_cast<uint8_t>(m), y);
  if (d > dim) d = dim;
  if (d == 0) d = 1;
  return y * 10000 + m * 100 + d;
}

// Moving by 0 months still normalises: 20150231 becomes 20150228, and month 0 rolls back, so
// 20150000 becomes 20141201. An invalid date gives 0.
int32_t ClampDate(int32_t date) { return AddMonths(date, 0); }

// Unlike AddMonths it has no range test. A day past the month's end is cut before n is added:
// 20150230 plus 1 is 20150301.
int32_t AddDays(int32_t date, int32_t n) {
  int32_t y, m, d;
  SplitDate(date, y, m, d);
  return DateFromDayNumber(DayNumber64(y, m, d) + n);
}

int32_t WidenYear(int32_t year) {
  if (year >= 100) return year;
  const int32_t r = ProgramInfo.RunYear;
  // Near a century's edge, a year from the far end belongs to the neighbouring century. With run
  // year 1995, 10 becomes 2010; with run year 2015, 85 becomes 1985, while 20 to 80 stay in 2020
  // to 2080.
  if (r % 100 > 80 && year < 20) return (r / 100 + 1) * 100 + year;
  if (r % 100 < 20 && year > 80) return (r / 100 - 1) * 100 + year;
  return (r / 100) * 100 + year;
}

int32_t WidenDate(int32_t date) {
  const int32_t y = date / 10000;
  // The year part counts from 1800 here: 2150415 becomes 20150415, and 0 becomes kDateNotSet. In
  // the second range only the leading 1 is absent: 9991231 becomes 19991231.
  if (y >= 0 && y <= 500) return date + 18000000;
  if (y >= 800 && y <= 1000) return date + 10000000;
  return date;
}

double DateToDateTime(int32_t date) {
  int32_t y, m, d;
  SplitDate(date, y, m, d);
  // Checked strictly because DayNumber64 would silently cut a day that is too large. 30 December
  // 1899 itself also gives 0, so 0 alone does not tell an invalid date from that day.
  if (d >= 32 || y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(static_cast<uint8_t>(m), y))
    return 0;
  return static_cast<double>(DayNumber64(y, m, d) - DayNumber64(1899, 12, 30));
}

uint8_t CalculateAge(int32_t birth, int32_t asOf, char method) {
  birth = WidenDate(birth);
  asOf = WidenDate(asOf);
  // Keeps the differences below from going negative: a birth after asOf counts as age 0 for 'L'
  // and 1 for 'X'.
  if (birth > asOf) birth = asOf;
  // A missing birth date (0, which widens to it, or "not set") has no age;
  // callers then fall back to a stated age.
  if (birth <= kDateNotSet) return 0;
  // Dividing the difference of two yyyymmdd values gives completed years: 20150414 - 19800415 =
  // 349999, so 34; one day later it is 350000, so 35.
  const int32_t last = (asOf - birth) / 10000;
  switch (method) {
    case 'L': return static_cast<uint8_t>(last);
    case 'X': return static_cast<uint8_t>(last + 1);
    case 'N': return AgeNearest(birth, asOf, false);
    case 'S': return AgeNearest(birth, asOf, true);
    default: return 255;
  }
}

// ---- Texts ------------------------------------------------------------------

std::string DateToTextSep(int32_t date, int yearDigits, const std::string& sep) {
  int32_t y, m, d;
  SplitDate(date, y, m, d);
  const bool two = yearDigits == 2;
  // kDateNotSet has year 1800 and so prints as blanks. The width matches a one-character
  // separator.
  if (y <= 1800 || m == 0) return std::string(two ? 9 : 11, ' ');
  if (m >= 1 && m <= 12) {
    const int32_t dim = DaysInMonth(static_cast<uint8_t>(m), y);
    if (d > dim) d = dim;
  } else if (d > 31) {
    d = 31;
  }
  if (d <= 0) d = 1;
  std::string out;
  AppendPicture(out, "BB", d);
  out += sep;
  out += MonthAbbrev(m);
  out += sep;
  std::string year = std::to_string(y);
  out += two ? year.substr(year.size() > 2 ? 2 : 0) : year;
  return out;
}

std::string DateToText(int32_t date, int yearDigits) { return DateToTextSep(date, yearDigits, "-"); }

int32_t DateCellValue(std::string_view cell) {
  if (cell.size() >= 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(cell.data());
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    // The range separates the two cell forms. Four digit characters read as a number have a top
    // byte of at least 0x30, far above 29999999, so a text cell is not taken for a binary date.
    // Other values fall through to the digit reading, where blanks or zero bytes give 0.
    if (v >= 1800001 && v <= 29999999) return v;
  }
  // Eight digit characters; reading stops at the first other character.
  const size_t n = cell.size() < 8 ? cell.size() : 8;
  // Leading blanks use up part of the eight characters.
  size_t i = 0;
  while (i < n && cell[i] == ' ') ++i;
  int32_t v = 0;
  for (; i < n && cell[i] >= '0' && cell[i] <= '9'; ++i) v = v * 10 + (cell[i] - '0');
  return v;
}

std::string DateToTextSep(std::string_view cell, int yearDigits, const std::string& sep) {
  return DateToTextSep(DateCellValue(cell), yearDigits, sep);
}

std::string DateToText(std::string_view cell, int yearDigits) { return DateToTextSep(cell, yearDigits, "-"); }

int32_t TextToDate(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t == "NOT SET") return kDateNotSet;
  // A decimal number from characters first..last (1-based): leading blanks
  // skipped, reading stops at the first other character.
  auto number = [&](size_t first, size_t last) {
    int32_t v = 0;
    size_t i = first - 1;
    while (i < last && i < text.size() && text[i] == ' ') ++i;
    for (; i < last && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  auto at = [&](size_t pos) { return pos <= text.size() ? text[pos - 1] : ' '; };
  // Fixed columns: day in 1-2, month in 4-6, year in 8-11, whatever the separators are. With run
  // year 2015, " 5-Jan-15" gives 20150105. The day is not checked against the month.
  const int32_t day = number(1, 2);
  const int32_t year = WidenYear(number(8, 11));
  // Also the result for a month text that no case below recognises.
  int32_t month = 12;
  const char c1 = at(4), c2 = at(5), c3 = at(6);
  // One letter settles most months; only J, M and A need the second or third as well.
  switch (c1) {
    case 'F': month = 2; break;
    case 'N': month = 11; break;
    case 'O': month = 10; break;
    case 'S': month = 9; break;
    case 'D': month = 12; break;
    case 'J':
      if (c2 == 'a') {
        month = 1;
      } else if (c2 == 'u') {
        month = c3 == 'n' ? 6 : 7;
      }
      break;
    case 'M':
      if (c3 == 'r') {
        month = 3;
      } else if (c3 == 'y') {
        month = 5;
      }
      break;
    case 'A':
      if (c2 == 'p') {
        month = 4;
      } else if (c2 == 'u') {
        month = 8;
      }
      break;
    default: break;
  }
  return year * 10000 + month * 100 + day;
}

std::string TodayText() {
  // Read once, so day, month and year belong to the same moment even around midnight.
  const platform::DateTime t = platform::Now();
  std::string out;
  AppendPicture(out, "##", t.day);
  out += '-';
  out += MonthAbbrev(t.month);
  out += '-';
  AppendPicture(out, "####", t.year);
  return out;
}

std::string TodayYMD() {
  const platform::DateTime t = platform::Now();
  std::string out;
  AppendPicture(out, "####", t.year);
  AppendPicture(out, "##", t.month);
  AppendPicture(out, "##", t.day);
  return out;
}

// The double remainder brings negative hours into range as well: -1 counts as 23, "pm".
std::string AmPm(int hour) { return ((hour % 24) + 24) % 24 < 12 ? "am" : "pm"; }

int Hour12(int hour) {
  const int h = ((hour % 12) + 12) % 12;
  return h == 0 ? 12 : h;
}

std::string TimeText(int hour, int minute, int second) {
  std::string out;
  AppendPicture(out, "BB", Hour12(hour));
  out += ':';
  AppendPicture(out, "##", minute);
  out += ':';
  AppendPicture(out, "##", second);
  out += ' ';
  out += AmPm(hour);
  return out;
}

std::string DayName(int weekday) { return weekday >= 0 && weekday <= 6 ? kDayNames[weekday] : ""; }

std::string MonthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : ""; }

// ---- Stamps -----------------------------------------------------------------

bool MakeTimeStamp(void* stamp8) {
  auto* s = static_cast<uint8_t*>(stamp8);
  const tProgramInfo& p = ProgramInfo;
  // These ranges make each part fit its byte: years 1900 to 2155 are stored as 0 to 255, and
  // milliseconds as hundredths 0 to 99.
  if (p.RunYear < 1900 || p.RunYear > 2155 || p.RunMonth < 1 || p.RunMonth > 12 || p.RunDay > 31 ||
      p.RunHour > 23 || p.RunMinute > 59 || p.RunSecond > 59 || p.RunWeekday > 6 || p.RunMillisecond > 999) {
    std::memset(s, 0, 8);
    return false;
  }
  s[0] = StampByte(p.RunSecond);
  s[1] = StampByte(p.RunMinute);
  s[2] = StampByte(p.RunHour);
  s[3] = StampByte(p.RunDay);
  s[4] = StampByte(p.RunMonth - 1);
  s[5] = StampByte(p.RunYear - 1900);
  s[6] = StampByte(p.RunWeekday);
  s[7] = StampByte(p.RunMillisecond / 10);
  return true;
}

bool StampUserAndTime(void* user3, void* time8, bool currentUser) {
  auto* u = static_cast<uint8_t*>(user3);
  uint8_t code[3];
  if (currentUser) {
    for (size_t i = 0; i < 3; ++i) code[i] = i < UserCode.size() ? static_cast<uint8_t>(UserCode[i]) : ' ';
  } else {
    // Without currentUser, the field must already hold a user code, since its own bytes are read
    // here.
    std::memcpy(code, u, 3);
  }
  // Lowers only A to Z, and the user field is written even when the time stamp then fails.
  for (size_t i = 0; i < 3; ++i) u[i] = code[i] >= 'A' && code[i] <= 'Z' ? code[i] + 32 : code[i];
  return MakeTimeStamp(time8);
}

// Hundredths are not shown. A zeroed stamp still prints as a Sunday in January 1900, so callers
// must look at the bytes to detect one.
std::string TimeStampToText(const void* stamp8) {
  const auto* s = static_cast<const uint8_t*>(stamp8);
  std::string out = DayName(s[6]).substr(0, 3);
  out += ' ';
  AppendPicture(out, "BB", s[3]);
  out += '-';
  out += MonthName(s[4] + 1).substr(0, 3);
  out += '-';
  AppendPicture(out, "9999", s[5] + 1900);
  out += " at ";
  AppendPicture(out, "BB", Hour12(s[2]));
  out += ':';
  AppendPicture(out, "##", s[1]);
  out += ':';
  AppendPicture(out, "##", s[0]);
  out += ' ';
  out += AmPm(s[2]);
  return out;
}

bool MakePackedStamp(void* field7) {
  auto* f = static_cast<uint8_t*>(field7);
  for (size_t i = 0; i < 3; ++i) f[i] = i < UserCode.size() ? static_cast<uint8_t>(UserCode[i]) : ' ';
  const tProgramInfo& p = ProgramInfo;
  if (p.RunYear < 1990 || p.RunYear > 2117 || p.RunMonth > 12 || p.RunDay > 31 || p.RunHour > 23 ||
      p.RunMinute > 59) {
    std::memset(f + 3, 0, 4);
    return false;
  }
  // Each byte holds seven data bits under a set top bit, so a written stamp has no zero byte in
  // its date part, unlike a failed one. Hour and day are split over two bytes. 15 April 2015 at
  // 13:07 gives 0xC7, 0xF6, 0xA1, 0x99.
  f[3] = StampByte(0x80 | (p.RunMinute + 64 * (p.RunHour & 1)));
  f[4] = StampByte(0x80 | (16 * (p.RunDay & 7) + p.RunHour / 2));
  f[5] = StampByte(0x80 | (8 * p.RunMonth + p.RunDay / 8));
  f[6] = StampByte(0x80 | ((p.RunYear - 1990) % 128));
  return true;
}

std::string PackedStampToText(const void* stamp7) {
  const auto* s = static_cast<const uint8_t*>(stamp7);
  const int year = 1990 + (s[6] & 127);
  // The masks drop the marker bit: 0xA1 >> 3 is 20, and & 15 leaves month 4. The day joins 8 * 1
  // from this byte with 7 from the one before, giving 15.
  const int month = (s[5] >> 3) & 15;
  const int day = 8 * (s[5] & 7) + ((s[4] >> 4) & 7);
  const int hour = 2 * (s[4] & 15) + ((s[3] >> 6) & 1);
  const int minute = s[3] & 63;
  std::string out;
  AppendPicture(out, "BB", day);
  out += '-';
  out += MonthName(month).substr(0, 3);
  out += '-';
  AppendPicture(out, "####", year);
  out += " at ";
  AppendPicture(out, "BB", hour);
  out += ':';
  AppendPicture(out, "##", minute);
  return out;
}

void DateToPacked(int32_t date, void* field4) {
  int32_t y, m, d;
  SplitDate(date, y, m, d);
  // Day takes 5 bits and month 4, so packed values sort like the dates. 20150415 gives 2015 * 512
  // + 4 * 32 + 15 = 1031823. A month above 15 would spill into the year.
  const uint32_t v = static_cast<uint32_t>(y) * 512u + static_cast<uint32_t>(m) * 32u + static_cast<uint32_t>(d);
  auto* f = static_cast<uint8_t*>(field4);
  for (int i = 0; i < 4; ++i) f[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutPackedDate(int32_t date, void* field) {
  if (field) DateToPacked(date, field);
}

int32_t PackedToDate(const void* field4) {
  const auto* f = static_cast<const uint8_t*>(field4);
  const uint32_t v = static_cast<uint32_t>(f[0]) | static_cast<uint32_t>(f[1]) << 8 |
                     static_cast<uint32_t>(f[2]) << 16 | static_cast<uint32_t>(f[3]) << 24;
  const int32_t day = static_cast<int32_t>(v & 31);
  const int32_t month = static_cast<int32_t>((v >> 5) & 15);
  const int32_t year = static_cast<int32_t>((v >> 9) & 32767);
  return year * 10000 + month * 100 + day;
}

int32_t GetPackedDate(const void* field) {
  if (!field) return 0;
  const auto* f = static_cast<const uint8_t*>(field);
  // Without this test a blank field would decode as 41120100.
  if (f[0] == ' ' && f[1] == ' ' && f[2] == ' ') return 0;
  return PackedToDate(field);
}
