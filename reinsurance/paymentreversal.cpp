// Payment reversal: the premiums reported beyond a back-to date are taken
// back, first mode by mode to the anniversary that starts the paid-to
// date's policy year ("RP1"), then whole policy years ("RP2"), whole modes
// of the year that holds the back-to date ("RP3") and the fraction of a
// mode down to it ("RP4"); "RP5" when nothing else was written. Each
// transaction goes through the transaction writer, which negates its
// amounts while ReversalMode is on and moves the cessions' paid-to date to
// the transaction's date.
#include <cmath>
#include <exception>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/runlog.h"
#include "files/companysetup.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

using rebuild::WorkingPolicyDate;

namespace {


// ReversalMode back to 0 when a reversal ends early on a failure.
struct tReversalModeGuard {
  int uncaught = std::uncaught_exceptions();
  ~tReversalModeGuard() {
    if (std::uncaught_exceptions() > uncaught) ReversalMode = 0;
  }
};

class tReversal {
 public:
  tReversal(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
            const tSelectionState& s, tRunInputs& inputs, int32_t& backTo, const std::string& code,
            const std::string& reason, bool keepRider)
      : run(run),
        p(p),
        t(t),
        a(a),
        pricing(pricing),
        s(s),
        inputs(inputs),
        backTo_(backTo),
        code_(code),
        reason_(reason),
        keepRider_(keepRider) {}
  void Run();

 private:
  void ReversePartYear(int32_t yearStart, int year);
  bool PartYearReversalDue(int32_t yearStart) const;
  void ReverseWholeModes();
  void ReverseOneMode(int32_t yearStart);
  void Write(const char* name, int year, const std::string& code, double factor, int periods, int32_t date) {
    WriteTransaction(t, name, year, code, reason_, keepRider_, factor, periods, date);
  }

  // The run's objects the reversal works on.
  tEngineRun& run;
  tPolicyInHand& p;
  tTransactionState& t;
  tAllocationState& a;
  tPricingState& pricing;
  const tSelectionState& s;
  tRunInputs& inputs;
  int32_t& backTo_;
  const std::string code_;
  const std::string reason_;
  const bool keepRider_;
  bool anyWritten_ = false;
  // The part-year step.
  int32_t target_ = 0;
  int periods_ = 0;
  double factor_ = 0;
  int32_t lastPTD_ = 0;
  bool rp1Written_ = false;
};

void tReversal::Run() {
  if (StatusCheck.XtrCodeIsI(CurrentExtractValues())) return;
  if (StatusCheck.XtrCodeIsS(CurrentExtractValues()) || pricing.PremiumTimingOptions.InitialDate)
    if (backTo_ < CompanySetUp.InitialDate) backTo_ = CompanySetUp.InitialDate;
  if (StatusCheck.IsJointDeathStatus(PO.Working.Values.Status)) return;
  if (backTo_ < WorkingPolicyDate()) backTo_ = WorkingPolicyDate();
  if (WorkingPolicyDate() > WorkingPaidToDate()) return;

  const int32_t extractRecord = Xtr.CurrentRecord;
  anyWritten_ = false;
  // A reversal of the coverage in hand (an ended or changed benefit) works
  // on that coverage's first active cession; a reversal of the whole policy
  // starts at the first insured's first coverage.
  tRINode* const coverage = keepRider_ ? RI.Current : nullptr;
  FirstActiveCession();
  if (coverage && coverage != RI.Current && coverage->Cessions) {
    RI.Current = coverage;
    RI.LoadCurrent();
    RE.Current = coverage->Cessions;
    RE.LoadRecord(RE.Current);
    while (RE.Current->Next && !StatusCheck.IsStatus1(RE.Working.Values.Status)) {
      RE.Current = RE.Current->Next;
      RE.LoadRecord(RE.Current);
    }
  }
  if (WorkingPaidToDate() % 100 != p.PolicyState.PolicyDay && !pricing.PremiumTimingOptions.DayCount) {
    const int32_t aligned = AlignToPolicyDay(p, WorkingPaidToDate());
    if (aligned == 0) return;
    WorkingPaidToDate() = aligned;
    RE.EncodeRecord(p.PolicyState.NotInforce != 0);
  }
  if (backTo_ > WorkingPaidToDate()) RenewBeforeReversal(run, p, t, a, pricing, s, backTo_);

  // A paid-to date up to three days short of an anniversary counts as reaching it.
  p.PaidToYear = (WorkingPaidToDate() - WorkingPolicyDate() + 3) / 10000 + YSU();
  SetModeVariables(p, pricing, s);
  int32_t nextAnniv = ClampDate(backTo_ / 10000 * 10000 + WorkingPolicyDate() % 10000);
  if (backTo_ > nextAnniv) nextAnniv += 10000;

  tReversalModeGuard guard;
  ReversalMode = 1;
  if (!keepRider_ || p.Rider == p.BasePolicy) p.NextTrxCode = code_;
  p.StatusHandlingFlag = 1;
  ErrorObject.WriteLine('M', 0, 1005, 0, DateToText(WorkingPaidToDate(), 2) + " Reversing to " + DateToText(backTo_, 2),
                        nullptr);

  if (WorkingPaidToDate() % 10000 != WorkingPolicyDate() % 10000)
    ReversePartYear((p.PaidToYear - YSU()) * 10000 + WorkingPolicyDate(),
                    CheckedPolicyYear(int64_t{p.PaidToYear} + 1, "reversal of a part year"));

  const int32_t d1 = std::min(WorkingPaidToDate(), nextAnniv);
  p.TrxMonths = ToInt16(std::max<int64_t>(0, MonthsBetween(backTo_, d1)), "reversal months");
  const int months = p.TrxMonths;
  int32_t anchor = nextAnniv - 10000;
  const double lastFactor = -std::fabs(ProRataFactor(p, pricing, d1, backTo_, 1, "TempLong", "Back-to Date", true,
                                       true, false,
                                                     anchor, LastModalDateInYear(p, p.PaidToYear)));
  const int64_t afterStretch = AddMonths(backTo_, ToInt16(int64_t{months} + 1, "reversal months"));
  const int lastYear =
      CheckedPolicyYear((afterStretch - WorkingPolicyDate()) / 10000 + 1 + YSU(), "last year of a reversal");
  // A whole mode reversed over the back-to date leaves nothing to reverse
  // in part: the part steps would take the same premium back twice.
  const bool partial =
      (months >= 1 || (std::fabs(lastFactor) > 0 && std::fabs(lastFactor) < 1)) && WorkingPaidToDate() > backTo_;
  p.TrxMonths = static_cast<int16_t>(-(12 / p.ModeDivisor));

  // Whole policy years, from the paid-to year down.
  if (lastYear <= p.PaidToYear) CheckedPolicyYear(p.PaidToYear, "reversal of whole years");
  for (int year = p.PaidToYear; year >= lastYear; --year) {
    anyWritten_ = anyWritten_ || p.ModesPerYear >= 1;
    // Only the last year reversed keeps "OF".
    const std::string code = code_ == "OF" && year > lastYear ? std::string("CC") : code_;
    const int32_t d =
        AddMonths(WorkingPaidToDate(), ToInt16(-int64_t{p.PolicyState.MonthsPerMode} * p.ModesPerYear, "months"));
    if (reason_ == "TR" && d > backTo_) SetPremiumChangeFlags(p, false);
    Write("RP2", year, code, -1.0, p.ModesPerYear, d);
  }

  if (partial) {
    SetModeVariables(p, pricing, s);
    const int mpm = p.PolicyState.MonthsPerMode;
    p.ModesPerYear =
        p.REModeLetter == 'A' ? 1 : ToByte(int64_t{(months + mpm - 1) / mpm}, "modes reversed");
    if (p.ModesPerYear > 0) p.TrxMonths = static_cast<int16_t>(-(months / p.ModeDivisor));
    const int y = CheckedPolicyYear((backTo_ - WorkingPolicyDate()) / 10000 + 1 + YSU(), "reversal of part modes");
    // The incomplete mode is left to "RP4".
    if (backTo_ % 100 != WorkingPaidToDate() % 100 && p.ModesPerYear > 0 && mpm > 1) --p.ModesPerYear;
    if (p.ModesPerYear > 1)
      Write("RP3", y, code_, -1.0, p.ModesPerYear,
            AddMonths(WorkingPaidToDate(), ToInt16(-int64_t{mpm} * p.ModesPerYear, "months")));
    anyWritten_ = true;
    const double f =
        -std::fabs(ProRataFactor(p, pricing, WorkingPaidToDate(), backTo_, 1, "RE.PaidToDate", "Back-to Date", false,
                                 true, false, nextAnniv, LastModalDateInYear(p, p.PaidToYear)));
    if (backTo_ != WorkingPaidToDate()) Write("RP4", y, code_, f, 1, backTo_);
  }
  if (!anyWritten_)
    Write("RP5", CheckedPolicyYear((backTo_ - WorkingPolicyDate()) / 10000 + 1 + YSU(), "reversal"), code_, 0.0, 0,
          backTo_);
  ReversalMode = 0;
  p.TrxSwitches[1] = 1;
  p.TrxSwitches[2] = 1;

  // A joint policy's extract record is read again: the read-ahead moved on.
  if (PO.Head && PO.Head->Next && Xtr.IsOpen()) {
    Xtr.SeekRecord(extractRecord - 1);
    GetNextVERecord(run, p, inputs, false);
  }
}

void tReversal::ReversePartYear(int32_t yearStart, int year) {
  target_ = backTo_ > yearStart ? backTo_ : yearStart;
  rp1Written_ = false;
  SetModeVariables(p, pricing, s);
  lastPTD_ = 0;
  const int mpm = p.PolicyState.MonthsPerMode;
  while (PartYearReversalDue(yearStart)) {
    if (t.PlanAllowsSeveralPeriods)
      ReverseWholeModes();
    else
      ReverseOneMode(yearStart);
    if (periods_ == 0 || (backTo_ > yearStart && WorkingPaidToDate() % 100 != target_ % 100)) {
      periods_ = 1;
      int32_t anchor = WorkingPaidToDate();
      factor_ = -ProRataFactor(p, pricing, WorkingPaidToDate(), target_, 1, "RE.PaidToDate", "LastAnniversary", false,
                               false, mpm < 12, anchor, LastModalDateInYear(p, p.PaidToYear));
      if (pricing.PremiumTimingOptions.ModalPeriod)
        factor_ = Divide(DaysBetween(WorkingPaidToDate(), target_),
                         DaysBetween(yearStart, AddMonths(yearStart, ToInt16(int64_t{mpm}, "months"))),
                         "first modal period days");
    }
    anyWritten_ = true;
    // The trace line is made only where it goes: a trace file, or a run
    // window that shows the trace writer's tag.
    if (TraceObject.IsEnabled || ProcedureNamesShown()) TracePolicyYear(year, "a", 1, target_);
    lastPTD_ = WorkingPaidToDate();
    Write("RP1", year, code_, factor_, periods_, target_);
    rp1Written_ = true;
    // A writer that leaves the paid-to date where it was would hold the
    // reversal here for ever.
    if (WorkingPaidToDate() == lastPTD_ && p.PolicyErrorLevel < 3)
      throw tEngineRangeError("reversal: the paid-to date " + std::to_string(WorkingPaidToDate()) +
                              " did not move to " + std::to_string(target_));
    if (IsInvalidDate(WorkingPaidToDate()))
      throw tEngineRangeError("reversal: paid-to date " + std::to_string(WorkingPaidToDate()));
  }
  p.PaidToYear = (WorkingPaidToDate() - WorkingPolicyDate()) / 10000 + YSU();
}

bool tReversal::PartYearReversalDue(int32_t yearStart) const {
  return p.PolicyErrorLevel < 3 && yearStart < WorkingPaidToDate() && WorkingPaidToDate() > backTo_ &&
         (!StatusCheck.IsRecaptureStatus(CurrentExtractValues().Status) || !rp1Written_) &&
         WorkingPaidToDate() != lastPTD_;
}

void tReversal::ReverseWholeModes() {
  const int step = 12 / p.ModeDivisor;
  p.TrxMonths = ToInt16(int64_t{MonthsBetween(WorkingPaidToDate(), target_)}, "reversal months");
  periods_ = -p.TrxMonths / step;
  p.TrxMonths = static_cast<int16_t>(-step);
  factor_ = -1.0;
}

void tReversal::ReverseOneMode(int32_t yearStart) {
  target_ = StepModalDate(WorkingPaidToDate(), -int64_t{p.PolicyState.MonthsPerMode}, "reversal of one mode");
  const int32_t modeStart = target_;
  ReverseWholeModes();
  // A mode that reaches back over the anniversary is cut there.
  if (modeStart < yearStart) {
    factor_ = factor_ * Divide(DaysBetween(WorkingPaidToDate(), yearStart), DaysBetween(WorkingPaidToDate(), modeStart),
                               "mode days");
    target_ = yearStart;
  }
}

}  // namespace

void ReversePayments(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                     tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs, int32_t& backTo,
                     const std::string& code, const std::string& reason,
                     bool keepRider) {
  tReversal(run, p, t, a, pricing, s, inputs, backTo, code, reason, keepRider).Run();
}
