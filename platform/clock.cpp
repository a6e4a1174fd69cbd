/*
 * Gives the time either from the system or from a fixed moment. Both are held as milliseconds
 * since 1970 in which local calendar fields are counted as though they were UTC, so FromMillis and
 * ToMillis need no time zone. Fixed() holds the shared state: NowMillis looks there first, and the
 * functions that set, advance or clear the clock change it.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

namespace platform {
namespace {

// Days from 1970-01-01 of a Gregorian date, and back.
int64_t DaysFromCivil(int y, int m, int d) {
  // The year is counted from March, which puts the leap day at its end.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateTime FromMillis(int64_t ms) {
  // Rounds down before 1970 too: -1 ms gives day -1 with 86399999 ms left, the last millisecond of
  // 1969-12-31.
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t rest = ms - days * 86400000;
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  DateTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millisecond = static_cast<int>(rest % 1000);
  // days % 7 may be as low as -6, so 11 keeps the sum positive; day 0 gives 4.
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

int64_t ToMillis(const DateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400000 + t.hour * 3600000LL + t.minute * 60000LL +
         t.second * 1000LL + t.millisecond;
}

std::optional<int64_t>& Fixed() {
  // The environment is read once, at the first use of the clock.
  static std::optional<int64_t> fixed = []() -> std::optional<int64_t> {
    const char* env = std::getenv("VT_CLOCK");
    if (!env || std::strlen(env) < 8) return std::nullopt;
    DateTime t;
    auto num = [&](int pos, int len) {
      int v = 0;
      for (int i = pos; i < pos + len && env[i]; ++i) v = v * 10 + (env[i] - '0');
      return v;
    };
    t.year = num(0, 4);
    t.month = num(4, 2);
    t.day = num(6, 2);
    // A value of 8 to 13 characters gives midnight of its date.
    if (std::strlen(env) >= 14) {
      t.hour = num(8, 2);
      t.minute = num(10, 2);
      t.second = num(12, 2);
    }
    return ToMillis(t);
  }();
  return fixed;
}

}  // namespace

int64_t NowMillis() {
  if (Fixed()) return *Fixed();
  using namespace std::chrono;
  // Local wall-clock time, as the programs show it.
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // ToMillis does not use the weekday, so 0 will do.
  DateTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms, 0};
  return ToMillis(t);
}

DateTime Now() { return FromMillis(NowMillis()); }

void SetFixedClock(const DateTime& t) { Fixed() = ToMillis(t); }

void AdvanceClock(int64_t milliseconds) {
  // A clock that follows the system is left alone.
  if (Fixed()) *Fixed() += milliseconds;
}

void ClearFixedClock() { Fixed().reset(); }

bool ClockIsFixed() { return Fixed().has_value(); }

}  // namespace platform
