// Catch-up payments and renewals: the premiums from a cession's paid-to
// date forward, after a change ("AP2a", "AP1", "AP2", a null "AP3") and up
// to the processing date ("PR1", "PR2" blocks, "PR3").
#include <cmath>
#include <exception>
#include <string_view>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/enginestate.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

using rebuild::WorkingPolicyDate;

namespace {


// The change flags the premium movement reads.
bool FaceFlag(const tPolicyInHand& p) { return p.ChangeFlags.Flags[30] != 0; }
bool PlanChangeFlag(const tPolicyInHand& p) { return p.ChangeFlags.Flags[32] != 0; }
bool ReinsuranceFlag(const tPolicyInHand& p) { return p.ChangeFlags.Flags[34] != 0; }
bool AgeFlag(const tPolicyInHand& p) { return p.ChangeFlags.Flags[24] != 0; }
bool CurrencyFlag(const tPolicyInHand& p) { return p.ChangeFlags.Flags[10] != 0; }
bool ReRateFlag(const tPolicyInHand& p) { return p.ChangeFlags.Flags[13] != 0; }

std::string WorkingCodeString(tPolicyInHand& p) { return std::string(p.PolicyState.WorkingTrxCode.data(), 2); }
// `code` must hold two characters, as both are read without a length check.
bool WorkingCodeIs(const tPolicyInHand& p, std::string_view code) {
  return p.PolicyState.WorkingTrxCode[0] == code[0] && p.PolicyState.WorkingTrxCode[1] == code[1];
}
void SetWorkingCodeText(tPolicyInHand& p, std::string_view code) {
  p.PolicyState.WorkingTrxCode[0] = code.size() > 0 ? code[0] : ' ';
  p.PolicyState.WorkingTrxCode[1] = code.size() > 1 ? code[1] : ' ';
}


// AddMonthsOnPolicyDay for a loop: a date it refuses, or one that does not
// move, fails the policy.
int32_t StepOnPolicyDay(const tPolicyInHand& p, int32_t date, int64_t months, const std::string& where) {
  const int32_t next = AddMonthsOnPolicyDay(p, date, ToInt16(months, where, " months"));
  if (next == 0 || next == date || IsInvalidDate(next))
    throw tEngineRangeError(where + ": modal date " + Num(date) + " stepped by " + Num(months) + " months gives " +
                            Num(next));
  return next;
}

// Puts a variable back to its old value when the scope ends, also when an exception leaves it.
// RenewToDate lends out the global ProcessingDate this way.
template <typename T>
struct tRestore {
  T& value;
  T saved;
  explicit tRestore(T& v) : value(v), saved(v) {}
  ~tRestore() { value = saved; }
};

// The run's objects a catch-up or a renewal works on.
struct tRenewalObjects {
  tEngineRun& run;
  tPolicyInHand& p;
  tTransactionState& t;
  tAllocationState& a;
  tPricingState& pricing;
  const tSelectionState& s;
};

// ---- Catch-up ------------------------------------------------------------------------------

class tCatchUp : tRenewalObjects {
 public:
  tCatchUp(const tRenewalObjects& objects, const std::string& code, const std::string& reason, bool keepRider)
      : tRenewalObjects(objects), code_(code), reason_(reason), keepRider_(keepRider) {}
  bool Run();

 private:
  // The switches are set before the write because they compare with the paid-to date, which the
  // write moves on. InsidePremiumStretch is on when the processing date lies from the paid-to date
  // up to, but not including, `date`: paid to 20240101, written to 20250101 and processed on
  // 20240615 gives on; processed on 20250101 gives off.
  void WriteAdjustment(const char* name, int year, int periods, int32_t date, double factor) {
    p.PolicyState.InsidePremiumStretch = WorkingPaidToDate() <= ProcessingDate && ProcessingDate < date;
    if (FaceFlag(p)) p.TrxSwitches[2] = date > ProcessingDate;
    WriteTransaction(t, name, year, code_, reason_, keepRider_, factor, periods, date);
  }
  int32_t ModalDateAfterPaidTo(int32_t stub) const;

  const std::string code_;
  const std::string reason_;
  const bool keepRider_;
  int32_t nextAnniv_ = 0;
};

// Catches up at most to the next policy anniversary, in this order: align the paid-to date, find
// the anniversary and the target date, write the stub to the policy day ("AP2a"), the fractional
// period ("AP1") and the whole periods ("AP2"). Each write moves the paid-to date, so the later
// steps read it afresh. The result is true when one of these was due; a null "AP3" leaves it
// false.
bool tCatchUp::Run() {
  // Premiums paid beyond the processing date need no catch-up, except for the codes RS and CA, for
  // a policy not in force under its timing option, and once transactions have been written for the
  // policy.
  if (WorkingPaidToDate() > ProcessingDate &&
      !(code_ == "RS" || code_ == "CA" ||
        (p.PolicyState.NotInforce && pricing.PremiumTimingOptions.CatchUpNotInforce) ||
        p.PolicyState.TransactionsWritten))
    return false;
  if (code_ == "ON" && p.CurrentTrxCode == "NB") return false;
  p.PaymentAdjustmentFlag = 1;
  struct tFlagOff {
    uint8_t& flag;
    ~tFlagOff() { flag = 0; }
  } flagOff{p.PaymentAdjustmentFlag};

  if (WorkingPaidToDate() % 100 != p.PolicyState.PolicyDay && !pricing.PremiumTimingOptions.DayCount) {
    const bool onChangeDate = WorkingPaidToDate() == p.ChangeDate;
    const int32_t aligned = AlignToPolicyDay(p, WorkingPaidToDate());
    if (aligned == 0) return false;  // a date outside the range: the paid-to date is left as it is
    WorkingPaidToDate() = aligned;
    // A change date equal to the paid-to date moves with it. Left behind, it would no longer
    // match, and the target taken from ChangeDate below would be the unaligned day.
    if (onChangeDate) p.ChangeDate = aligned;
    EncodeCession(p);
  }

  // The anniversary is the paid-to year with the policy date's month and day, moved on a year when
  // already passed. With policy date 20200615, paid to 20240301 gives 20240615 and paid to
  // 20240901 gives 20250615. Paid exactly to 20240615 also gives 20250615, but code RS keeps
  // 20240615.
  nextAnniv_ = WorkingPaidToDate() / 10000 * 10000 + WorkingPolicyDate() % 10000;
  if (WorkingPaidToDate() % 10000 > nextAnniv_ % 10000 || (WorkingPaidToDate() == nextAnniv_ && code_ != "RS"))
    nextAnniv_ += 10000;
  // After the step above the paid-to date can equal nextAnniv_ only under code RS, so this adds a
  // year for a face change of such a cession still paid to its policy date.
  if (FaceFlag(p) && ProcessingDate > nextAnniv_ && WorkingPaidToDate() >= nextAnniv_ &&
      WorkingPaidToDate() == WorkingPolicyDate())
    nextAnniv_ += 10000;
  // The year is taken before the clamp because it relies on equal month and day digits. For policy
  // date 20200229, 20250229 - 20200229 = 50000 gives 5, while a day brought back to 28 would give
  // 49999 and so 4.
  const int year = CheckedPolicyYear((nextAnniv_ - WorkingPolicyDate()) / 10000 + YSU(), "catch-up");
  nextAnniv_ = ClampDate(nextAnniv_);
  SetModeVariables(p, pricing, s);
  const int mpm = p.PolicyState.MonthsPerMode;

  // The target is one mode ahead, cut at the anniversary: with ModeDivisor 4, paid to 20240115
  // gives 20240415. When the processing date is already past the anniversary, the whole stretch up
  // to it is caught up at once.
  int32_t target = AddMonths(WorkingPaidToDate(), static_cast<int16_t>(12 / p.ModeDivisor));
  if (target > nextAnniv_ || ProcessingDate > nextAnniv_) target = nextAnniv_;
  if (StatusCheck.XtrCodeIsO(CurrentExtractValues())) target = p.ChangeDate;
  p.TrxMonths = ToInt16(int64_t{MonthsBetween(WorkingPaidToDate(), target)}, "catch-up months");
  int32_t anchor = nextAnniv_;
  bool result = false;

  // The stub up to the policy day.
  if (WorkingPaidToDate() % 100 != p.PolicyState.PolicyDay) {
    // The stub runs to the policy day in the paid-to month, or in the next month when that day has
    // passed: for policy day 15, paid to 20240310 gives 20240315 and paid to 20240320 gives
    // 20240415. Quarterly and half-yearly modes take their modal date instead.
    int32_t stub = WorkingPaidToDate() / 100 * 100 + WorkingPolicyDate() % 100;
    stub = ModalDateAfterPaidTo(stub);
    if (stub < WorkingPaidToDate()) stub = AddMonths(stub, 1);
    const double f =
        std::fabs(ProRataFactor(p, pricing, stub, WorkingPaidToDate(), -1, "PolicyDate in RE.PaidToDate's MMYY",
                                "RE.PaidToDate", false, false, false, stub, LastModalDateInYear(p, p.PaidToYear - 1)));
    if (stub != WorkingPaidToDate()) {
      TracePolicyYear(year, "f", 0, stub);
      WriteAdjustment("AP2a", year, 1, stub, f);
      // The stub's write has moved the paid-to date, so the months left to the target are counted
      // again before the periods are derived from them.
      p.TrxMonths = ToInt16(int64_t{MonthsBetween(WorkingPaidToDate(), target)}, "catch-up months");
      result = true;
    }
  }

  const double f = std::fabs(ProRataFactor(p, pricing, target, WorkingPaidToDate(), -1, "UptoDate", "RE.PaidToDate",
                                           true, false, false, anchor, LastModalDateInYear(p, p.PaidToYear - 1)));
  // A stretch of less than a month has TrxMonths 0 but still counts as due when its factor is
  // below 1.
  const bool due = p.TrxMonths > 0 || f < 1.0;
  const int periods = p.REModeLetter == '0' ? 1 : p.TrxMonths / mpm;
  p.TrxMonths = static_cast<int16_t>(12 / p.ModeDivisor);
  if ((year > 0 || StatusCheck.IsStatus81to83(CurrentExtractValues().Status)) && (periods > 0 || due) &&
      !(nextAnniv_ - WorkingPaidToDate() == 10000 && WorkingPaidToDate() > ProcessingDate) &&
      !StatusCheck.XtrCodeIsI(CurrentExtractValues())) {
    result = true;
    // A factor other than 1 takes one period out as "AP1", and "AP2" carries the rest. With 9
    // months and 3 per mode there are 3 periods: a factor of 1 writes a single "AP2" of 3, another
    // factor writes "AP1" and then "AP2" of 2, ending 6 months after the date "AP1" left.
    if (f != 1.0 || periods < 2) WriteAdjustment("AP1", year, 1, anchor, f);
    if (periods > 1) {
      const int n = f != 1.0 ? periods - 1 : periods;
      WriteAdjustment("AP2", year, n, AddMonths(WorkingPaidToDate(), ToInt16(int64_t{n} * mpm, "catch-up months")),
                      1.0);
    }
    ++run.RunCounters.Changes;
  }

  if (!result) {
    // The null transaction is left out when the paid-to date has reached the processing date, for
    // a face change, or for a reinsurance change not made from issue. A preceding reversal, code
    // RS or a single-transaction extract brings it back in each of these cases. It has no periods,
    // factor 0 and the paid-to date as its own date.
    const bool noNull =
        (WorkingPaidToDate() >= ProcessingDate || FaceFlag(p) || (ReinsuranceFlag(p) && !ChangeFromIssue(p, a))) &&
        !p.LastTrxWasReversal && code_ != "RS" && !t.TrxExtract.SingleTransaction;
    if (!noNull)
      WriteAdjustment("AP3",
                      CheckedPolicyYear((WorkingPaidToDate() - WorkingPolicyDate()) / 10000 + 1 + YSU(), "catch-up"),
                      0, WorkingPaidToDate(), 0.0);
  }
  return result;
}

// Quarterly and half-yearly modes: the modal date after the paid-to date,
// brought back to within a mode of the processing date.
int32_t tCatchUp::ModalDateAfterPaidTo(int32_t stub) const {
  if (p.REModeLetter != 'Q' && p.REModeLetter != 'S') return stub;
  const int mpm = p.PolicyState.MonthsPerMode;
  // Starting from the year before guarantees a date not after the paid-to date. For a quarterly
  // policy of 20200115 paid to 20240310, the steps run from 20230115 to 20240415, the first modal
  // date beyond it.
  int32_t d = (WorkingPaidToDate() / 10000 - 1) * 10000 + WorkingPolicyDate() % 10000;
  while (d <= WorkingPaidToDate() && d < nextAnniv_)
    d = StepOnPolicyDay(p, d, mpm, "modal date after the paid-to date");
  while (MonthsBetween(ProcessingDate, d) >= mpm) d = StepOnPolicyDay(p, d, -mpm, "modal date after the paid-to date");
  return d;
}

// ---- Renewals ------------------------------------------------------------------------------

class tRenewal : tRenewalObjects {
 public:
  tRenewal(const tRenewalObjects& objects, bool toDate) : tRenewalObjects(objects), toDate_(toDate) {}
  void Run();

 private:
  void WriteRenewals();
  void ChooseRenewalCodes();
  // Only the months are compared: paid to 20240301 on a policy of 20200615 gives 3 against 6. Such
  // an annual cession needs a part-year premium to get back to its anniversary, even when it is
  // paid beyond the processing date.
  bool AnnualOffAnniversaryMonth() const {
    return p.REModeLetter == 'A' && WorkingPaidToDate() / 100 % 100 != WorkingPolicyDate() / 100 % 100;
  }
  bool RenewalDue() const;
  // The working code and reason are taken as they stand at the call, so ChooseRenewalCodes has to
  // run before each write.
  void Write(const char* name, int year, double factor, int periods, int32_t date) {
    WriteTransaction(t, name, year, WorkingCodeString(p), reason_, false, factor, periods, date);
  }

  // Set for renewals made by RenewToDate; it stops ChooseRenewalCodes from marking them as a plan
  // change.
  const bool toDate_;
  uint8_t benefitKind_ = 0;
  int32_t nextDate_ = 0;
  std::string reason_ = "RL";
  // The mode letter Run took from the first cession's treaty still stands:
  // no cession or policy record has been written since.
  bool modeLetterStands_ = false;
};

// Puts the insured, its first coverage and the first active cession in hand, aligns the paid-to
// dates to the policy day, and then renews from that cession's mode and paid-to date. Without an
// insured or a coverage nothing is written.
void tRenewal::Run() {
  if (StatusCheck.XtrCodeIsI(CurrentExtractValues())) {
    EngineMessage('W', 2, 441, 1, p.BasePolicy, DateToText(WorkingPaidToDate(), 4));
    return;
  }
  p.PolicyState.InsidePremiumStretch = 1;
  if (!PO.Head) return;
  PO.Current = PO.Head;
  PO.LoadCurrent();
  RI.Current = PO.Head->Coverages;

  int32_t birthdayEnd = 0;
  benefitKind_ = p.BasePolicy ? p.BasePolicy->BenefitPeriodKind : 0;
  // Adding years times 10000 to the birth date gives the birthday on which the benefit ends: 65
  // years on 19700310 is 20350310. A cession paid to that day is not moved to the policy day.
  if (benefitKind_ == 2) birthdayEnd = p.BasePolicy->BenefitPeriod * 10000 + POBirthDate(PO.Working.Values);
  if (!RI.Current) return;
  // FirstActiveCession loads the first coverage itself when it has cessions.
  if (!RI.Current->Cessions) RI.LoadCurrent();
  FirstActiveCession();
  p.REModeLetter = pricing.ModeLetterSource ? pricing.ModeLetterSource() : GetMode(p, s);
  modeLetterStands_ = true;

  if (WorkingPaidToDate() % 100 != p.PolicyState.PolicyDay &&
      !(WorkingPaidToDate() == birthdayEnd && benefitKind_ == 2) && !StatusCheck.XtrCodeIsU(CurrentExtractValues())) {
    const int32_t aligned = AlignToPolicyDay(p, WorkingPaidToDate());
    if (aligned == 0) return;
    modeLetterStands_ = false;
    WorkingPaidToDate() = aligned;
    EncodeCession(p);
    // The later cessions of the coverage take the same paid-to date.
    tRENode* active = RE.Current;
    for (tRENode* n = active ? active->Next : nullptr; n; n = n->Next) {
      RE.Current = n;
      RE.LoadRecord(n);
      WorkingPaidToDate() = aligned;
      EncodeCession(p);
    }
    // The walk leaves the last cession in hand; WriteRenewals needs the first active one back in
    // the working values.
    RE.Current = active;
    RE.LoadRecord(active);
  }

  if (WorkingPaidToDate() <= ProcessingDate || (AnnualOffAnniversaryMonth() && benefitKind_ != 2)) WriteRenewals();

  tPODecodedValues& po = PO.Working.Values;
  // The status is replaced only after the renewals, because ChooseRenewalCodes derives reason "PT"
  // from statuses 81 to 83.
  if (StatusCheck.IsStatus81to83(po.Status) && WorkingPaidToDate() > WorkingPolicyDate() &&
      WorkingPaidToDate() > POIssueDate(po) && POIssueDate(po) <= WorkingPolicyDate()) {
    tStatusRecord status{};
    MakeStatus(status, 1);
    PO.SetStatus(status);
  }
}

// Renews in three stretches, each starting where the one before left the paid-to date: "PR1" at
// most to the next anniversary, "PR2" in equal blocks, and "PR3" for what remains up to the limit.
// The limit is the processing date, or the change date for a paid-term substatus.
void tRenewal::WriteRenewals() {
  int32_t limit = ProcessingDate;
  const bool paidTerm = StatusSubCheck.IsSubStatusPT(CurrentExtractValues());
  if (paidTerm) limit = p.ChangeDate;
  tPODecodedValues& po = PO.Working.Values;
  if (po.YearOffset < 0) {
    EngineMessage('E', 3, 741, 0, p.BasePolicy,
                  " PO.RatingAge=" + FormatPictureText("BBB", POIssueAge(po)) +
                      " PO.ysu=" + FormatPictureText("BBB", po.YearOffset) +
                      " Xtr.Age=" + FormatPictureText("BBB", Xtr.V.ActualIssueAge));
    po.YearOffset = 0;
    if (PO.Current) PO.EncodeRecord(*PO.Current);
    modeLetterStands_ = false;
  }
  // Counts the full years paid, so the year in progress is one more. With YSU 0, policy date
  // 20200615 and paid to 20240901, 40286 / 10000 gives 4 and the next anniversary is 20250615. YSU
  // is taken out again for the anniversary since it shifts the policy year, not the calendar.
  p.PaidToYear = (WorkingPaidToDate() - WorkingPolicyDate()) / 10000 + YSU();
  if (p.PaidToYear < 0) {
    EngineMessage(
        'E', 3, 310, 0, nullptr,
        "(RE.PTD=" + DateToText(WorkingPaidToDate(), 2) + " PO.PolicyDate=" + DateToText(WorkingPolicyDate(), 2) +
            ")" + "-PO.YSU=" + FormatPictureText("ZZZ", YSU()) + "= Dur=" + FormatPictureText("-BBB", p.PaidToYear));
    return;
  }
  // Called for its range check only; the result is not used.
  CheckedPolicyYear(int64_t{p.PaidToYear} + 1, "renewal");
  int32_t nextAnniv = ClampDate((p.PaidToYear + 1 - YSU()) * 10000 + WorkingPolicyDate());
  // The treaty is not looked up again for a letter Run has just taken from it.
  if (modeLetterStands_)
    SetModeVariablesFor(p, p.REModeLetter);
  else
    SetModeVariables(p, pricing, s);
  modeLetterStands_ = false;
  const int mpm = p.PolicyState.MonthsPerMode;
  double factor =
      std::fabs(ProRataFactor(p, pricing, nextAnniv, WorkingPaidToDate(), 1, "NextAnniversary", "RE.PaidToDate", false,
                              false, false, nextAnniv, LastModalDateInYear(p, p.PaidToYear)));
  ResetRIAAR();
  if (limit - WorkingPolicyDate() >= 10000) ++run.RunCounters.Renewals;

  // The first renewal date.
  if (p.REModeLetter == 'Q' || p.REModeLetter == 'S') {
    // Steps to the first modal date after the limit, but not beyond the anniversary. A quarterly
    // policy of 20200115 with limit 20240520 goes from 20240115 over 20240415 to 20240715, and is
    // then less than a mode away.
    nextDate_ = limit / 10000 * 10000 + WorkingPolicyDate() % 10000;
    while (nextDate_ <= limit && nextDate_ < nextAnniv) nextDate_ = StepOnPolicyDay(p, nextDate_, mpm, "renewal date");
    while (MonthsBetween(limit, nextDate_) >= mpm) nextDate_ = StepOnPolicyDay(p, nextDate_, -mpm, "renewal date");
  } else {
    nextDate_ = NextRenewalDate(p, t, limit);
  }
  if (nextDate_ > nextAnniv) nextDate_ = nextAnniv;
  if (paidTerm && limit < nextDate_) nextDate_ = limit;

  p.TrxMonths = ToInt16(int64_t{MonthsBetween(WorkingPaidToDate(), nextDate_)}, "renewal months");
  // Whole modes only: 9 months of an annual mode give 0, which the next test raises to 1 so that
  // the part year is still written. TrxMonths then becomes the months per period, 9 / 1 = 9; 6
  // quarterly months give 2 periods of 3.
  int periods = p.TrxMonths / mpm;
  if (AnnualOffAnniversaryMonth() || (p.REModeLetter == 'M' && nextDate_ < nextAnniv))
    if (periods == 0) periods = 1;
  if (AnnualOffAnniversaryMonth()) {
    if (WorkingCodeIs(p, "..")) {
      SetWorkingCodeText(p, "RL");
      reason_ = "RL";
    }
    factor = std::fabs(ProRataFactor(p, pricing, nextDate_, WorkingPaidToDate(), 1, "RE.Work.RE.PaidToDate", "NextDate",
                                     true, false, false, nextAnniv, LastModalDateInYear(p, p.PaidToYear)));
  }
  p.TrxMonths = periods > 0 ? static_cast<int16_t>(p.TrxMonths / periods) : 0;
  ChooseRenewalCodes();
  int year = p.PaidToYear + 1;
  if (periods > 0 || AnnualOffAnniversaryMonth()) Write("PR1", year, factor, periods, nextDate_);

  // Renewal blocks up to the last stretch before the limit.
  p.PaidToYear = PolicyYearOf(WorkingPaidToDate());
  // Finds the first anniversary after the processing date. Processed on 20240520, a policy of June
  // 15 starts at 20250615, which is 10095 ahead and goes back to 20240615; one of January 15 stays
  // at 20250115.
  nextDate_ = (ProcessingDate / 10000 + 1) * 10000 + WorkingPolicyDate() % 10000;
  while (nextDate_ - ProcessingDate > 10000) nextDate_ -= 10000;
  p.REModeLetter = pricing.ModeLetterSource ? pricing.ModeLetterSource() : GetMode(p, s);
  EncodeCession(p);
  if (t.PlanAllowsSeveralPeriods) {
    switch (p.REModeLetter) {
      case 'M':
        periods = 12;
        // A monthly policy whose anniversary is a month or more away ends its yearly blocks at the
        // previous one: 20250115 - 20240520 = 9595 goes back to 20240115, and "PR3" writes the
        // remaining months.
        if (nextDate_ - ProcessingDate >= 100) nextDate_ -= 10000;
        break;
      case 'Q':
        periods = 4;
        while (MonthsBetween(ProcessingDate, nextDate_) > 2)
          nextDate_ = StepOnPolicyDay(p, nextDate_, -3, "renewal block");
        break;
      case 'S': periods = 2; break;
      default: periods = 1; break;
    }
  } else {
    nextDate_ = ClampDate(AddMonths(limit / 100 * 100 + WorkingPolicyDate() % 100, static_cast<int16_t>(mpm)));
    periods = 1;
  }
  p.TrxMonths = static_cast<int16_t>(12 / periods);
  while (RenewalDue()) {
    const int32_t before = WorkingPaidToDate();
    const int32_t d = StepModalDate(WorkingPaidToDate(), int64_t{mpm} * periods, "renewal block");
    year = PolicyYearOf(d);
    if (p.PolicyErrorLevel >= 3) break;  // a year outside the byte was reported
    if (year > 1 && WorkingCodeIs(p, "FO")) SetWorkingCodeText(p, "RL");
    SetPremiumChangeFlags(p, (p.PolicyState.PolicyYear == year && !AgeFlag(p)) ||
                          (p.NextTrxCode == "PC" && year == 1) ||
                          (p.NextTrxCode == "AC" && WorkingPaidToDate() == WorkingPolicyDate()));
    ChooseRenewalCodes();
    if (p.PolicyErrorLevel < 3) {
      Write("PR2", year, 1.0, periods, d);
      // Under RenewBeforeReversal the flag keeps the original-RE list through the loop; otherwise
      // it is emptied after each block.
      if (!p.RenewalFlag) a.OriginalRE.Clear(p);
      ResetRIAAR();
    }
    // RenewalDue depends on the paid-to date, so a write that leaves it unmoved would repeat the
    // same block without end.
    if (p.PolicyErrorLevel < 3 && WorkingPaidToDate() == before)
      throw tEngineRangeError("renewal: the paid-to date " + Num(before) + " did not move to " + Num(d));
  }

  // The last stretch.
  p.PaidToYear = PolicyYearOf(WorkingPaidToDate());
  nextAnniv = ClampDate((p.PaidToYear + 1 - YSU()) * 10000 + WorkingPolicyDate());
  // Steps whole modes until the limit is reached. Monthly, paid to 20240115 with limit 20240520,
  // this ends at 20240615: 5 months, 5 periods, 1 month each.
  nextDate_ = WorkingPaidToDate();
  while (limit > nextDate_) nextDate_ = StepOnPolicyDay(p, nextDate_, mpm, "last renewal stretch");
  if (nextDate_ > nextAnniv) nextDate_ = nextAnniv;
  if (limit < WorkingPaidToDate()) nextDate_ = WorkingPaidToDate();
  if (paidTerm && limit < nextDate_) nextDate_ = limit;
  int64_t months = std::max(0, MonthsBetween(WorkingPaidToDate(), nextDate_));
  // A part of a mode counts as a full period: 4 months at 3 per mode give 2 periods of 2 months.
  // No months give no periods, and "PR3" is not written.
  periods = static_cast<int>(months / mpm + (months % mpm ? 1 : 0));
  p.TrxMonths = ToInt16(periods > 0 ? months / periods : 0, "renewal months");
  factor = 1.0;
  if (p.TrxMonths < 12) {
    int32_t anchor = nextAnniv;
    const int32_t periodStart = LastModalDateInYear(p, p.PaidToYear);
    // Nothing left to renew (the usual end once "PR1" has reached past the
    // limit): the factor is not written, and on these dates its steps
    // neither fail nor report, so they are not taken.
    const bool nothingLeft = nextDate_ == WorkingPaidToDate() && !IsInvalidDate(nextAnniv) &&
                             nextAnniv >= WorkingPaidToDate() && WorkingPaidToDate() >= 19010101;
    if (!nothingLeft)
      factor = std::fabs(ProRataFactor(p, pricing, nextDate_, WorkingPaidToDate(), 1, "NextDate", "RE.PaidToDate",
                                       false, false, false, anchor, periodStart));
  }
  ChooseRenewalCodes();
  year = p.PaidToYear + (WorkingPaidToDate() % 10000 == WorkingPolicyDate() % 10000 ? 1 : 0);
  if (periods > 0) Write("PR3", CheckedPolicyYear(year, "renewal"), factor, periods, nextDate_);
  ResetRIAAR();
}

// Tested again before each block, since a write can change the dates and the error level. With
// several periods allowed, a full year must remain: 20250615 - 20240615 = 10000 is due, 20250615 -
// 20240701 = 9914 is not. Otherwise one mode is enough.
bool tRenewal::RenewalDue() const {
  if (p.PolicyErrorLevel >= 3) return false;
  if (StatusCheck.IsExpiredStatus(PO.Working.Values.Status) || StatusCheck.IsExpiredStatus(RI.Working.Values.Status))
    return false;
  if (StatusCheck.IsStatus90to99OrProcessed(RE.Working.Values.Status)) return false;
  if (StatusCheck.IsTerminationStatus(CurrentExtractValues().Status)) return false;
  if (p.PolicyState.WriterFlag2) return false;
  if (t.PlanAllowsSeveralPeriods) return nextDate_ - WorkingPaidToDate() >= 10000;
  return MonthsBetween(WorkingPaidToDate(), nextDate_) >= p.PolicyState.MonthsPerMode;
}

// Sets NextTrxCode for a plan change, then the working code and reason_ for the coming write. The
// choice depends on the current paid-to date, so an earlier result does not hold after a write.
void tRenewal::ChooseRenewalCodes() {
  if (PlanChangeFlag(p) && !ReRateFlag(p)) {
    // The change code belongs only to the renewal that starts at the policy date or within 30 days
    // of the change date; other stretches under a plan change are plain renewals.
    if ((WorkingPaidToDate() == WorkingPolicyDate() ||
         std::abs(DaysBetween(WorkingPaidToDate(), CurrentExtractValues().ChangeDate)) < 30) &&
        !toDate_ && !FaceFlag(p)) {
      p.NextTrxCode = "PC";
      SetPremiumChangeFlags(p, true);
    } else {
      p.NextTrxCode = "RL";
    }
  }
  if (p.StatusHandlingFlag && p.NextTrxCode != "NB" && p.NextTrxCode != "RC" &&
      p.NextTrxCode != "RL" && !CurrencyFlag(p)) {
    SetWorkingCodeText(p, p.NextTrxCode);
    reason_ = "CH";
  } else {
    // Less than a full year after the policy date is first-year business: for 20200615, paid to
    // 20210614 gives 9999 and "FO", paid to 20210615 gives 10000 and "RL".
    SetWorkingCodeText(p, WorkingPaidToDate() - WorkingPolicyDate() < 10000 ? "FO" : "RL");
    reason_.assign(p.PolicyState.WorkingTrxCode.data(), 2);
  }
  // The later tests override the earlier ones, so a reason from the policy status wins over "CH".
  if (p.StatusHandlingFlag) reason_ = "CH";
  const tStatusRecord& status = PO.Working.Values.Status;
  if (StatusCheck.IsStatus81to83(status) && ProcessingDate >= WorkingPolicyDate()) reason_ = "PT";
  if (StatusCheck.IsStatus21(status) && ProcessingDate >= WorkingPolicyDate()) reason_ = "NP";
}

}  // namespace

// True when premiums were caught up, false when nothing was due or only a null transaction was
// written.
bool AdjustPayments(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                    tPricingState& pricing, const tSelectionState& s, const std::string& code,
                    const std::string& reason, bool keepRider) {
  return tCatchUp({run, p, t, a, pricing, s}, code, reason, keepRider).Run();
}

void CheckRenewal(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                  const tSelectionState& s, bool toDate) {
  tRenewal({run, p, t, a, pricing, s}, toDate).Run();
}

// Renews as if the processing date lay just before `date`. Run renews while the paid-to date is
// not after ProcessingDate, so a cession already paid to `date` is normally left alone.
void RenewToDate(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                 const tSelectionState& s, int32_t date) {
  {
    tRestore<int32_t> restore(ProcessingDate);
    ProcessingDate = date - 1;  // the first of a month gives day 00 of that month
    CheckRenewal(run, p, t, a, pricing, s, true);
    // The renewal has moved RI to the insured's first coverage, so the record of the rider in hand
    // is looked up again.
    if (p.Rider)
      RI.FindOrReadRecord(PO.Working.Values.Key.PolicyNumber, PO.Working.Values.Key.KeySuffix,
                          p.Rider->RiderNumber, p.PolicyState.NotInforce != 0);
  }
  // The block loop may have switched the premium change flags off; a plan change needs them on for
  // what follows.
  if (PlanChangeFlag(p)) SetPremiumChangeFlags(p, true);
}

// The flag is cleared when the renewals end, also through an exception, so later renewals drop the
// original-RE list again.
void RenewBeforeReversal(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                         tPricingState& pricing, const tSelectionState& s, int32_t date) {
  p.RenewalFlag = 1;
  struct tFlagOff {
    uint8_t& flag;
    ~tFlagOff() { flag = 0; }
  } flagOff{p.RenewalFlag};
  RenewToDate(run, p, t, a, pricing, s, date);
}
