// The one clock of the suite: every "now" and "today" comes from here, so
// tests can fix the time. VT_CLOCK=yyyymmddhhmmss in the environment fixes
// it for a whole program run.
#pragma once
#include <cstdint>

namespace platform {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 0;  // 0 Sunday .. 6 Saturday
};

DateTime Now();
// Fixes the clock at `t` (its weekday is worked out); later calls return it
// until AdvanceClock or ClearFixedClock.
void SetFixedClock(const DateTime& t);
void AdvanceClock(int64_t milliseconds);  // moves a fixed clock on
void ClearFixedClock();
bool ClockIsFixed();
// Milliseconds since the epoch by this clock (fixed or real).
int64_t NowMillis();

}  // namespace platform
