// Premium timing: modes, the policy day, modal dates and pro-rata factors.
#include "reinsurance/premiumtiming.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/dates.h"
#include "core/errorobject.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

using rebuild::WorkingPolicyDate;

namespace {



// A number with `decimals` places and thousands separators.
std::string NumberText(double v, int decimals) {
  char buf[64];
  // The text is built from the absolute value, so the grouping below never meets a minus sign.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  const std::string digits = buf;
  // With 0 decimals there is no point to find; the minimum then makes the end of the text the
  // point, and the grouping still counts from the right.
  const size_t point = std::min(digits.find('.'), digits.size());
  // The sign is written only when the value does not round to zero: -0.000004 at 5 decimals gives
  // "0.00000", not "-0.00000".
  std::string out = v < 0 && std::fabs(v) >= 0.5 * std::pow(10.0, -decimals) ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit that has a multiple of three digits from itself to the point: in
    // 1234567 these are positions 1 and 4, giving 1,234,567.
    if (i > 0 && i < point && (point - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// Returned by reference, so an assignment through it changes RE's working record, and the value
// read changes whenever another cession is loaded.
int32_t& WorkingPaidToDate() { return RE.Working.Values.Date47; }
int YSU() { return POYearsSinceUW(PO.Working.Values); }
std::string Num(int64_t n) { return std::to_string(n); }
void EncodeCession(const tPolicyInHand& p, bool create) { RE.EncodeRecord(create || p.PolicyState.NotInforce != 0); }

int32_t StepModalDate(int32_t date, int64_t months, const std::string& where) {
  const int32_t next = AddMonths(date, ToInt16(months, where, " months"));
  // A step of 0 months would return the same date and keep a caller's while loop running forever,
  // so it is refused like a date out of range.
  if (IsInvalidDate(next) || next == date)
    throw tEngineRangeError(where + ": modal date " + Num(date) + " stepped by " + Num(months) + " months gives " +
                            Num(next));
  return next;
}

int CheckedPolicyYear(int64_t year, const std::string& where) {
  return ToByte(year, where, " policy year");
}

void SetModeVariablesFor(tPolicyInHand& inHand, char letter) {
  inHand.REModeLetter = letter;
  inHand.PolicyState.ModeLetter = letter;
  switch (letter) {
    case '0': inHand.ModesPerYear = 0; break;
    case 'M': inHand.ModesPerYear = 12; break;
    case 'Q': inHand.ModesPerYear = 4; break;
    case 'S': inHand.ModesPerYear = 2; break;
    default: inHand.ModesPerYear = 1; break;
  }
  // Mode '0' has 0 modes a year and must not be divided by; it counts as one period of 12 months.
  // Mode 'Q' gives 12 / 4 = 3 months.
  inHand.PolicyState.MonthsPerMode = inHand.ModesPerYear == 0 ? 12 : static_cast<uint8_t>(12 / inHand.ModesPerYear);
  // The divisor is ModesPerYear made fit for division. ModesPerYear itself stays 0 for a single
  // premium, which ProRataFactor tests for.
  inHand.ModeDivisor = inHand.ModesPerYear == 0 ? 1 : inHand.ModesPerYear;
}

void SetModeVariables(tPolicyInHand& inHand, const tPricingState& pricing, const tSelectionState& s) {
  SetModeVariablesFor(inHand, pricing.ModeLetterSource ? pricing.ModeLetterSource() : GetMode(inHand, s));
}

// Unlike PolicyMonthDayOf (files/policydates.h) the day is not cut to the
// month's length: premiums fall due on day 31 even in February.
int32_t SetPolicyDay(const tPolicyInHand& inHand, int32_t date) {
  // The integer division drops the day: 20240215 with policy day 31 becomes 20240231.
  return date / 100 * 100 + inHand.PolicyState.PolicyDay;
}

// The rule of AddMonthsPolicyDay (files/policydates.h) on the policy day of
// the engine state, except that a date AddMonths refuses gives 0 rather
// than the bare day.
int32_t AddMonthsOnPolicyDay(const tPolicyInHand& inHand, int32_t date, int16_t months) {
  const int32_t moved = AddMonths(date, months);
  return moved == 0 ? 0 : SetPolicyDay(inHand, moved);
}

// Unlike NearestPolicyMonthDay (files/policydates.h) the result keeps the
// policy day unclamped; 15 days either way are the same.
int32_t NearestPolicyDay(const tPolicyInHand& inHand, int32_t date) {
  if (IsInvalidDate(date)) return 0;
  const int32_t s = SetPolicyDay(inHand, date);
  const int32_t d = DaysBetween(s, date);
  // The policy day lies more than 15 days after the date, so the one a month earlier is nearer:
  // policy day 28 and 20240305 give 20240328 first, then 20240228.
  if (d > 15) return AddMonthsOnPolicyDay(inHand, s, -1);
  if (d < -15) return AddMonthsOnPolicyDay(inHand, s, 1);
  return s;
}

int32_t AlignToPolicyDay(const tPolicyInHand& inHand, int32_t date) {
  int32_t y, m, d;
  SplitDate(WorkingPaidToDate(), y, m, d);
  // The test looks at the working paid-to date, not at `date`. A month too short for the policy
  // day gives no message: day 31 cannot be met in February.
  if (DaysInMonth(static_cast<uint8_t>(m), y) >= inHand.PolicyState.PolicyDay) {
    char day[16];
    std::snprintf(day, sizeof day, "%2d", inHand.PolicyState.PolicyDay);
    EngineMessage('E', 1, 700, 0, tMessageAbout::Policy,
                  DateToText(WorkingPaidToDate(), 4) + "   Policy Day is " + day +
                      "  Pol date: " + DateToText(WorkingPolicyDate(), 4));
  }
  return NearestPolicyDay(inHand, date);
}

double ProRataFactor(const tPolicyInHand& inHand, const tPricingState& pricing, int32_t d1, int32_t d2, int sign,
                     const std::string& label1, const std::string& label2, bool check1, bool check2, bool noClamp,
                     int32_t& anchor, int32_t periodStart) {
  // A date that is not a calendar date fails the check; the factor is 0.0.
  const uint8_t level = static_cast<uint8_t>(ReversalMode ? 2 : 3);
  // A failed check returns before the anchor is touched, so the caller's anchor keeps its value.
  if (check1 && ClampDate(d1) != d1) {
    EngineMessage('E', level, 422, 1, tMessageAbout::Rider,
                  label1 + ":" + Num(d1) + " Change Date:" + Num(inHand.ChangeDate));
    return 0.0;
  }
  if (check2 && ClampDate(d2) != d2) {
    EngineMessage('E', level, 422, 1, tMessageAbout::Rider,
                  label2 + ":" + Num(d2) + " Change Date:" + Num(inHand.ChangeDate));
    return 0.0;
  }
  const int mpm = inHand.PolicyState.MonthsPerMode;
  const int step = 12 / inHand.ModeDivisor;
  // The anchor first steps forward until it is not before d2, then, except for a single premium,
  // back until it is not after d1. With quarterly mode, anchor 20240115, d1 20240520 and d2
  // 20240401 it stops at 20240415.
  int32_t q = anchor;
  while (q < d2) q = StepModalDate(q, step, "pro-rata anchor");
  if (inHand.ModesPerYear > 0)
    while (d1 < q) q = StepModalDate(q, -step, "pro-rata anchor");
  // Should the steps have cut the day in a short month, the anchor's own day is put back, so that
  // it does not drift from one call to the next.
  if (q % 100 != anchor % 100) q = q / 100 * 100 + anchor % 100;
  anchor = q;

  // The anchor has already been moved at this point, even though equal dates give no premium.
  if (d1 == d2) return 0.0;
  double result = 1.0;
  // Equal month and day means whole years apart, which counts as one full modal premium without
  // any counting of months or days.
  if (d2 % 10000 == d1 % 10000) {
    result = 1.0;
  } else if (inHand.REModeLetter == 'M' && d2 % 100 == d1 % 100) {
    result = 1.0;
  } else if (!pricing.PremiumTimingOptions.DayCount) {
    result = Divide(MonthsBetween(d2, q), mpm, "pro-rata months per mode");
  } else {
    int32_t days = DaysBetween(q, d2);
    while (periodStart > d2) periodStart = StepModalDate(periodStart, -mpm, "pro-rata period start");
    // The period is one mode long from the last period start not after d2. Quarterly, with d2
    // 20240210, anchor 20240401 and period start 20240401, the start moves to 20240101: 51 days of
    // 91, or 0.56044.
    int32_t end = AddMonths(periodStart, static_cast<int16_t>(mpm));
    int32_t period = DaysBetween(end, periodStart);
    if (pricing.PremiumTimingOptions.ModalPeriod) {
      periodStart = AddMonths(q, static_cast<int16_t>(-mpm));
      end = q;
      // Both differences are now taken from the anchor backwards, so both are negative for a d2
      // before it and the quotient stays positive.
      days = DaysBetween(d2, q);
      period = DaysBetween(periodStart, q);
    }
    result = sign * Divide(days, period, "pro-rata period days");
    const tMessageRecord record = MessageRecordOf(inHand.Rider);
    TraceObject.WriteLine('T', 1, 20009, 0,
                          "Multiplier * (" + DateToText(d2, 2) + " to " + DateToText(q, 2) + ") / (" +
                              DateToText(periodStart, 2) + " to " + DateToText(end, 2) + ")=" + NumberText(sign, 0) +
                              "*" + NumberText(days, 0) + "/" + NumberText(period, 0) + "=" + NumberText(result, 5),
                          inHand.Rider ? &record : nullptr);
  }
  if (!noClamp) {
    if (result > 1) result = 1.0;
    if (result < -1) result = -1.0;
  }
  return result;
}

// Subtracting yyyymmdd numbers and dividing by 10000 counts completed years: 20240315 less
// 20200601 is 39714, which gives 3.
int PaidToPolicyYear() { return (WorkingPaidToDate() - WorkingPolicyDate()) / 10000 + YSU(); }

int32_t LastModalDateInYear(const tPolicyInHand& inHand, int policyYear) {
  // This undoes PaidToPolicyYear: year 3 + YSU with policy date 20200601 gives 20230601. The
  // 64-bit arithmetic lets the range check below see an overflow.
  const int64_t start = static_cast<int64_t>(policyYear - YSU() - ReversalMode) * 10000 + WorkingPolicyDate();
  if (start < 0 || start > INT32_MAX)
    throw tEngineRangeError("last modal date of policy year " + Num(policyYear) + ": anniversary " + Num(start));
  int32_t d = static_cast<int32_t>(start);
  int32_t result = d;
  // The result trails `d` by one step and so stays before the paid-to date. Quarterly from
  // 20230601 with 20240315 paid to, it ends at 20240301.
  while (d < WorkingPaidToDate() && !IsInvalidDate(d)) {
    result = d;
    d = StepModalDate(d, inHand.PolicyState.MonthsPerMode, "last modal date");
  }
  // StepModalDate throws on a bad step, so only an invalid starting anniversary gets here.
  if (IsInvalidDate(d) && d < WorkingPaidToDate())
    throw tEngineRangeError("last modal date of policy year " + Num(policyYear) + ": date " + Num(d));
  return result;
}

int32_t LastModalDate(const tPolicyInHand& inHand) { return LastModalDateInYear(inHand, PaidToPolicyYear()); }

int32_t NextRenewalDate(const tPolicyInHand& inHand, const tTransactionState& transactions, int32_t limit) {
  const int mpm = inHand.PolicyState.MonthsPerMode;
  int64_t count = 1;
  if (transactions.PlanAllowsSeveralPeriods) {
    // The extra month carries the renewal past a limit that lies exactly on a modal date: 6 months
    // quarterly become 7, hence 3 modes instead of 2.
    const int64_t m = MonthsBetween(WorkingPaidToDate(), limit) + 1;
    count = Div(m, mpm, "renewal months per mode");
    if (m % mpm > 0) ++count;
  }
  return AddMonths(WorkingPaidToDate(), ToInt16(count * mpm, "renewal months"));
}

void FirstActiveCession() {
  tPORecord* insured = PO.Head;
  // Without a cession the cursors stay where they were.
  if (!insured || !insured->Coverages || !insured->Coverages->Cessions) return;
  RI.Current = insured->Coverages;
  RI.LoadCurrent();
  RE.Current = RI.Current->Cessions;
  RE.LoadRecord(RE.Current);
  // The status is read from the working record, so each cession must be loaded before it is
  // tested. The loop can end on a last cession without status 1; a caller that needs an active one
  // must check.
  while (RE.Current->Next && !StatusCheck.IsStatus1(RE.Working.Values.Status)) {
    RE.Current = RE.Current->Next;
    RE.LoadRecord(RE.Current);
  }
}

void SetPremiumChangeFlags(tPolicyInHand& inHand, bool on) {
  const uint8_t v = on ? 1 : 0;
  inHand.PolicyState.MorePremiumPieces = v;
  inHand.TrxSwitches[1] = v;
  inHand.TrxSwitches[2] = v;
}

void ResetRIAAR() {
  for (tPORecord* insured = PO.Head; insured; insured = insured->Next) {
    tRINode* coverage = insured->Coverages;
    // A zero face would divide by zero; such a coverage keeps its former ratio.
    if (!coverage || RIFace(coverage->Values) == 0) continue;
    coverage->CoverageRatio = static_cast<double>(RIAmountAtRisk(coverage->Values)) / RIFace(coverage->Values);
    // The current coverage also has a working copy, which would otherwise still hold the old
    // ratio.
    if (RI.Current == coverage) RI.Working.CoverageRatio = coverage->CoverageRatio;
  }
  PO.Current = PO.Head;
}

void TracePolicyYear(int policyYear, const std::string& label, int extra, int32_t date) {
  // A date on the policy date's month and day closes a full policy year; other dates are traced as
  // a part year.
  const bool fullYear = date % 10000 == WorkingPolicyDate() % 10000;
  std::string text = label + (fullYear ? " Full Year" : " Part Year") + " " + Num(policyYear) + "=(" +
                     Num(ReversalMode ? WorkingPaidToDate() : date) + "-" + Num(WorkingPolicyDate()) +
                     "+3) DIV 10000)" + "+" + Num(YSU());
  if (extra != 0) text += "+" + Num(extra);
  text += " Target PTD=" + DateToText(date, 2);
  TraceObject.WriteLine('T', 1, ReversalMode ? 20112 : 20113, 0, text, nullptr);
}
