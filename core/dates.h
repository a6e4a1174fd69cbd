// Dates and time stamps. A date is a 32-bit integer yyyymmdd; 18000000
// means "not set". Calendar arithmetic uses the Gregorian leap rule. Stamps
// carry the run clock (ProgramInfo's run fields, set once at start-up);
// "today" comes from platform::Now().
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t kDateNotSet = 18000000;

// ---- Calendar -------------------------------------------------------------
void SplitDate(int32_t date, int32_t& year, int32_t& month, int32_t& day);
// 31, 28 or 30 by the month (February always 28); 0 outside 1-12.
uint8_t MonthLength(uint16_t month);
bool IsLeapYear(int32_t year);
// MonthLength, plus 1 for February in a leap year.
uint8_t DaysInMonth(uint8_t month, int32_t year);
// True outside 19000001..21000000.
bool IsInvalidDate(int32_t date);
// Serial day number; days past the month's end count as its last day.
int32_t DayNumber(int32_t date);
int32_t DaysBetween(int32_t a, int32_t b);  // DayNumber(a) - DayNumber(b)
// Whole months from a to b (less 1 when b's day is before a's day).
int32_t MonthsBetween(int32_t a, int32_t b);
// The date moved by n months, the day cut to the month's length and 0
// made 1; 0 for an invalid date.
int32_t AddMonths(int32_t date, int16_t n);
int32_t ClampDate(int32_t date);  // AddMonths(date, 0)
int32_t AddDays(int32_t date, int32_t n);
// A two-digit year placed in a century around the run year.
int32_t WidenYear(int32_t year);
// 7-digit offset dates (year part 0-500 or 800-1000) made yyyymmdd.
int32_t WidenDate(int32_t date);
// Days since 30 December 1899; 0 when the date is not a calendar date.
double DateToDateTime(int32_t date);
// Age at asOf: method 'L' last birthday, 'X' next, 'N' nearest, 'S' the SM
// near-birthday rule; 255 for another letter.
uint8_t CalculateAge(int32_t birth, int32_t asOf, char method);

// ---- Texts ----------------------------------------------------------------
// dd-Mmm-yyyy (or dd-Mmm-yy), day blank-filled, English month; blanks for a
// year of 1800 or less and for month 0.
std::string DateToTextSep(int32_t date, int yearDigits, const std::string& sep);
std::string DateToText(int32_t date, int yearDigits);
// A record's 8-byte date cell: a 32-bit date in its first 4 bytes, or the 8
// digit characters yyyymmdd.
int32_t DateCellValue(std::string_view cell);
std::string DateToTextSep(std::string_view cell, int yearDigits, const std::string& sep);
std::string DateToText(std::string_view cell, int yearDigits);
// dd-Mmm-yyyy or dd-Mmm-yy (or "NOT SET") to a date.
int32_t TextToDate(std::string_view text);
std::string TodayText();  // "dd-Mmm-yyyy" of today
std::string TodayYMD();   // "yyyymmdd" of today
// "hh:mm:ss am" (11 characters, 12-hour clock, hour blank-filled).
std::string TimeText(int hour, int minute, int second);
std::string AmPm(int hour);
int Hour12(int hour);
std::string DayName(int weekday);  // 0 Sunday .. 6 Saturday
std::string MonthName(int month);  // "January" .. "December"; empty otherwise

// ---- Stamps ---------------------------------------------------------------
// 8-byte time stamp: second, minute, hour, day, month-1, year-1900, weekday,
// hundredths; from the run clock. False, with the stamp zeroed, when the run
// clock's year lies outside 1900-2155 (or the run clock was never set).
bool MakeTimeStamp(void* stamp8);
// Lower-cased user code (UserCode when currentUser, else the field's own)
// into the 3-byte user field, then MakeTimeStamp into the time field.
bool StampUserAndTime(void* user3, void* time8, bool currentUser);
// "Wed 15-Apr-2015 at  1:07:09 pm"
std::string TimeStampToText(const void* stamp8);
// 7-byte packed stamp: UserCode, then run date, hour and minute. False, with
// the four date bytes zeroed, when the run year lies outside 1990-2117.
bool MakePackedStamp(void* field7);
// "15-Apr-2015 at 13:07"
std::string PackedStampToText(const void* stamp7);
// Packed date: year*512 + month*32 + day, little-endian 32 bits.
void DateToPacked(int32_t date, void* field4);
void PutPackedDate(int32_t date, void* field);  // nothing for a null field
int32_t PackedToDate(const void* field4);
// 0 for a null field or one whose first three bytes are blanks.
int32_t GetPackedDate(const void* field);
