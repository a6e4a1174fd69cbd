// The change application driver: reversal, the changes in their fixed
// order, catch-up and the policy duration.
#include "reinsurance/changeapplication.h"

#include "core/runlog.h"
#include "files/enginestate.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyrebuild.h"
#include "reinsurance/trxwriting.h"
#include "reinsurance/underwritingchecks.h"

using rebuild::WorkingPolicyDate;

using rebuild::ChangeFlag;

namespace {

// ChangeFlags positions, by the change each records.
constexpr size_t kActualIssueAge = 0;
// These positions index p.ChangeFlags.Flags, so a changed number must change in the checks that
// set the flag as well.
constexpr size_t kOtherRatingAges = 3;
constexpr size_t kResidence = 6;
constexpr size_t kCurrencyFromIssue = 10;
constexpr size_t kFaceBand = 11;
constexpr size_t kPremiumMode = 14;
constexpr size_t kCededOutOfBalance = 19;
constexpr size_t kReEntry = 21;
constexpr size_t kBenefitEnded = 22;
constexpr size_t kBenefitAdded = 23;
constexpr size_t kRatingAge = 24;
constexpr size_t kBirthDate = 25;
constexpr size_t kCessionType = 26;
constexpr size_t kClass = 27;
constexpr size_t kCurrency = 28;
constexpr size_t kDisability = 29;
constexpr size_t kFace = 30;
constexpr size_t kName = 31;
constexpr size_t kPlan = 32;
constexpr size_t kPolicyDate = 33;
constexpr size_t kRebuildCessions = 34;
constexpr size_t kSex = 35;
constexpr size_t kSmoker = 36;
constexpr size_t kRatings = 38;
constexpr size_t kTrailerReversal = 39;

// The reinstatement bit of StatusChangeMask.
constexpr int kReinstatementBit = 8;
// The RI override flag of a premium override.
constexpr size_t kPremiumOverrideFlag = 9;

// A two-character code as text (an unset character as a blank).
std::string CodeTextOf(const std::array<char, 2>& code) {
  std::string text(code.data(), 2);
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}


// The engine's routines, each given the objects it works on.
constexpr tChangeRoutines kRealRoutines{
    [](const tChangeObjects& o) { ::UpdateAge(o.Policy, o.Selection); },
    [](const tChangeObjects& o) { ::UpdateActuallIssueAge(o.Policy, o.Transactions, o.Selection, o.Inputs); },
    [](const tChangeObjects& o) { ::UpdateRatingAges(o.Policy, o.Selection); },
    [](const tChangeObjects& o) { ::UpdateBirthDates(o.Policy, o.Selection); },
    [](const tChangeObjects& o) {
      ::RebuildTreaties(o.Run, o.Policy, o.Selection, o.Allocation, o.Transactions, o.Inputs);
    },
    [](const tChangeObjects& o) { ::UpdateClassCode(o.Policy, o.Transactions, o.Selection, o.Inputs); },
    [](const tChangeObjects& o) { ::UpdateResidenceCode(o.Transactions, o.Selection); },
    [](const tChangeObjects& o) {
      ::UpdateFace(o.Run, o.Policy, o.Selection, o.Allocation, o.Pricing, o.Transactions, o.Inputs);
    },
    [](const tChangeObjects& o) { ::UpdateNameText(o.Transactions, o.Selection); },
    [](const tChangeObjects& o) {
      ::PolicyDateChange(o.Run, o.Policy, o.Transactions, o.Allocation, o.Pricing, o.Selection, o.Inputs,
                         o.Transactions.ChangeFrame.NotedPolicyDate);
    },
    [](const tChangeObjects& o) {
      ::ProcessBenefitChanges(o.Run, o.Policy, o.Transactions, o.Allocation, o.Pricing, o.Selection, o.Inputs);
    },
    [](const tChangeObjects&) { ::SetConversionFields(); },
    [](const tChangeObjects& o) { ::ReEntryChanges(o.Run, o.Policy, o.Transactions, o.Allocation, o.Pricing,
                                                   o.Selection); },
    [](const tChangeObjects& o) { ::UpdateSexCodes(o.Transactions, o.Selection); },
    [](const tChangeObjects& o) { ::UpdateSmokerCode(o.Run, o.Policy, o.Selection, o.Inputs); },
    [](const tChangeObjects& o) { ::ChangeRatings(o.Run, o.Policy, o.Selection, o.Inputs); },
    [](const tChangeObjects& o) { ::SetCessionTypes(o.Policy); },
    [](const tChangeObjects& o) { ::KeepFirstCessionOnly(o.Policy, o.Transactions, o.Allocation, o.Inputs); },
};

// The two Pending texts are built at the moment of the call, so AdjustPayments and the null
// transactions receive the codes as the steps before them left them.
std::string Pending(const tPolicyInHand& p) { return CodeTextOf(p.ChangeFlags.PendingTrxCode); }
std::string PendingReason(const tPolicyInHand& p) { return CodeTextOf(p.ChangeFlags.PendingReason); }

// Exactly two characters are taken from each text, so both arguments need at least two.
void SetPending(tPolicyInHand& p, const char* code, const char* reason) {
  p.ChangeFlags.PendingTrxCode = {code[0], code[1]};
  p.ChangeFlags.PendingReason = {reason[0], reason[1]};
}
void SetPendingCode(tPolicyInHand& p, const char* code) { p.ChangeFlags.PendingTrxCode = {code[0], code[1]}; }

tPODecodedValues& POValues() { return PO.Working.Values; }
// Dates are numbers in year-month-day form: 20240315 % 10000 leaves 315, the month and day without
// the year.
int32_t MonthDayOf(int32_t date) { return date % 10000; }
// The paid-to date's month and day are not the policy date's.
bool OffAnniversary() { return MonthDayOf(WorkingPaidToDate()) != MonthDayOf(WorkingPolicyDate()); }

// The working values go back into the current PO node. Without a current record the call does
// nothing, so callers need not test for one.
void EncodePO() {
  if (PO.Current) PO.EncodeRecord(*PO.Current);
}
void EncodeRI() {
  if (RI.Current) RI.EncodeRecord();
}

// The result has exactly ten characters: longer text is cut and shorter text is filled with
// blanks, so "ABC" gains seven of them.
std::string Padded10(const std::string& text) {
  std::string s = text.substr(0, std::min<size_t>(text.size(), 10));
  s.resize(10, ' ');
  return s;
}


}  // namespace

std::string POCurrencyCode(const tPODecodedValues& v) {
  std::string code = v.Texts[6].substr(0, std::min<size_t>(v.Texts[6].size(), 3));
  code.resize(3, ' ');
  return code;
}

// This returns a copy, while ChangeRoutines hands out the run's own table by reference. An entry
// replaced through that reference is the one the next ApplyChanges calls.
tChangeRoutines EngineChangeRoutines() { return kRealRoutines; }
tChangeRoutines& ChangeRoutines(tTransactionState& t) { return t.ChangeRoutines; }
void ResetChangeRoutines(tTransactionState& t) { ChangeRoutines(t) = kRealRoutines; }

// ---- Cursors and plan code -------------------------------------------------------------------

tRINode* FirstCoverageNode() { return PO.Head ? PO.Head->Coverages : nullptr; }

void LoadFirstCoverage() {
  tRINode* first = FirstCoverageNode();
  if (!first) return;
  // The cursor has to be on the coverage before LoadCurrent, which fills the working record that
  // the reversal tests read their face and override flag from.
  RI.Current = first;
  RI.LoadCurrent();
  RE.Current = first->Cessions;
  RE.LoadRecord(RE.Current);
}

// The callee works on whatever records the cursors stand on, so the PO cursor and the coverage
// cursor must be placed first. ReverseForChanges does this just before the call.
void TakeExtractPlanCode(const tPolicyInHand& p) {
  const std::string code = Padded10(Xtr.V.PL);
  POPlanCode(POValues()) = code;
  SetRIPlanCode(RI.Working.Values, code);
  if (p.BasePolicy) p.BasePolicy->PlanCode = code;
  EncodePO();
  EncodeRI();
  EncodePO();
}

// ---- Reversal --------------------------------------------------------------------------------

bool ReversalMayBeNecessary(const tPolicyInHand& p, const tTransactionState& trx) {
  ShowProcedureName("CH ReversalMayBeNecessary");
  // When the last transaction is "ON", no recorded change can ask for a reversal, whatever flags
  // follow.
  if (p.LastTrx.Code == "ON") return false;
  // After a reversal has been seen, another is considered only if the extract has RxxOR and it is
  // not earlier than POxxxxD.
  if (p.PolicyState.ReversalSeen && (!Xtr.Has(RxxOR) || Xtr.V.RxxOR < Xtr.V.POxxxxD)) return false;
  if (ChangeFlag(p, kRatingAge)) {
    const bool overridden = RI.Working.Values.Codes[kPremiumOverrideFlag] == 1;
    const tTransactionState& t = trx;
    // All three conditions must hold to spare a rating-age change: the company option on,
    // policy-year trailers off and a premium override on the coverage. Even then the tests below
    // still run, so another flag can ask for the reversal.
    const bool keep = t.ChangeApplicationOptions.AgeChangeWithoutReversal && !t.TrxFaceOptions.PolicyYearTrailers &&
                      overridden;
    if (!keep) return true;
  }
  if (ChangeFlag(p, kClass) || ChangeFlag(p, kCurrency)) return true;
  // The trailer flag fails to ask for a reversal only when ReversedPolicyYear has reached 255 and
  // transactions have already been written.
  if (ChangeFlag(p, kTrailerReversal) &&
      (p.PolicyState.ReversedPolicyYear < 255 || !p.PolicyState.TransactionsWritten))
    return true;
  // A sex or smoker change under a rebuild code does not ask for a reversal by itself. The flags
  // tested further down still can.
  if ((ChangeFlag(p, kSex) || ChangeFlag(p, kClass) || ChangeFlag(p, kSmoker)) && !StatusCheck.XtrCodeIsRebuild())
    return true;
  if (ChangeFlag(p, kDisability) || ChangeFlag(p, kRatings) || ChangeFlag(p, kReEntry) || ChangeFlag(p, kFace))
    return true;
  // A plan change alone asks for nothing while the paid-to date still equals the policy date.
  if (ChangeFlag(p, kPlan) && WorkingPaidToDate() != WorkingPolicyDate()) return true;
  return false;
}

bool ReversalIsNecessary(const tPolicyInHand& p) {
  ShowProcedureName("CH ReversalIsNecessary");
  // Without a face change the answer is true at once, so everything below concerns face changes
  // only. Those get past this line when they fall on the policy date or carry one of the codes
  // StatusCheck accepts here.
  if (!ChangeFlag(p, kFace) || (p.ChangeDate != WorkingPolicyDate() && !StatusCheck.XtrCodeIsMNSStarOrRebuild()))
    return true;
  // A base coverage whose face is below the one in the RI working record is reversed when the
  // extract cedes nothing.
  if (p.BasePolicy && p.BasePolicy->Face < RIFace(RI.Working.Values) && Xtr.V.CededAmount == 0)
    return true;
  if (!StatusCheck.XtrCodeIsMNSOrRebuild() && p.ChangeDate > Xtr.V.POxxxxD) return true;
  if (ChangeFlag(p, kPlan)) return true;
  // The last test compares dates strictly: a change on 20240301 with premiums paid to 20240601 is
  // reversed, while one on 20240601 is not.
  return p.ChangeDate < WorkingPaidToDate();
}

void ReverseForChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                       tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs) {
  // The second test is asked only when the first holds, since it answers true for nearly
  // everything that is not a face change.
  if (ReversalMayBeNecessary(p, t) && ReversalIsNecessary(p)) {
    // A policy already reversed to the change date is not reversed again.
    if (!(p.LastTrxWasReversal && p.ChangeDate == WorkingPaidToDate()))
      ReversePayments(run, p, t, a, pricing, s, inputs, p.ChangeDate, Pending(p), PendingReason(p), false);
    // This runs even when ReversePayments was skipped as already done: the cursors return to the
    // first coverage, and the overrides are reset along the whole chain of riders.
    LoadFirstCoverage();
    for (tRiderRecord* r = p.BasePolicy; r; r = r->Next) ResetRiderOverrides(*r);
  }
  p.Rider = p.BasePolicy;
  // The mark is only ever switched on here: a policy already not in force stays so, and a rebuild
  // code sets it for the others.
  p.PolicyState.NotInforce = (p.PolicyState.NotInforce || StatusCheck.XtrCodeIsRebuild()) ? 1 : 0;
  // The PO cursor must be back on the first record before the plan code is taken, because EncodePO
  // writes to the current node.
  PO.FirstPointer();
  PO.LoadCurrent();
  // The new plan code goes in only after the reversal, which still needed the old plan. The header
  // is then looked up with the new code and the extract's issue age.
  if (ChangeFlag(p, kPlan)) {
    TakeExtractPlanCode(p);
    if (p.BasePolicy) PH.FindPlan(Padded10(Xtr.V.PL), p.BasePolicy->Plan, Xtr.V.IssueAge);
  }
  // The count goes up whether or not anything was reversed.
  ++run.RunCounters.Changes;
}

// ---- The changes -----------------------------------------------------------------------------

void ApplyChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                  tSelectionState& selection, tRunInputs& inputs) {
  const tChangeRoutines& r = ChangeRoutines(t);
  // The members are references, so what one routine changes is seen by the routines after it and
  // by the flag tests between them.
  const tChangeObjects o{run, p, t, a, pricing, selection, inputs};
  // Ages and birth dates.
  if (ChangeFlag(p, kRatingAge)) r.UpdateAge(o);
  if (ChangeFlag(p, kActualIssueAge)) r.UpdateActuallIssueAge(o);
  if (ChangeFlag(p, kOtherRatingAges)) r.UpdateRatingAges(o);
  if (ChangeFlag(p, kBirthDate)) r.UpdateBirthDates(o);
  // Currency: the reinsurance is made again as on the policy date.
  if (ChangeFlag(p, kCurrency)) {
    // Only the first three characters of the extract's currency are kept, and the text and the
    // "ON" codes are in place before the treaties are rebuilt.
    POCurrencyText(POValues()) = Xtr.V.CU.substr(0, std::min<size_t>(Xtr.V.CU.size(), 3));
    p.NextTrxCode = "ON";
    SetPending(p, "ON", "CH");
    r.RebuildTreaties(o);
  }
  // The steps below work on the first coverage and its first cession, so a plan or trailer change
  // loads both again here.
  if (ChangeFlag(p, kPlan) || ChangeFlag(p, kTrailerReversal)) LoadFirstCoverage();
  if (ChangeFlag(p, kClass)) {
    r.UpdateClassCode(o);
    EncodePO();
  }
  if (ChangeFlag(p, kResidence)) r.UpdateResidenceCode(o);
  if (ChangeFlag(p, kDisability)) {
    POValues().Disability = p.ChangeFlags.NewDisability;
    EncodePO();
  }
  if (ChangeFlag(p, kFace) || ChangeFlag(p, kFaceBand)) r.UpdateFace(o);
  // Stopping here also skips the final encoding and the default code below, so the records hold
  // only what the steps above encoded themselves.
  if (p.PolicyErrorLevel > 2) return;

  if (ChangeFlag(p, kName)) r.UpdateNameText(o);
  if (ChangeFlag(p, kPolicyDate)) r.PolicyDateChange(o);
  if (ChangeFlag(p, kRatingAge)) {
    // The later assignment wins. An age change alone gives "AC", age with plan keeps the pending
    // code ("PC" from ProcessChanges), and age with face gives "CC", with or without a plan
    // change.
    if (!ChangeFlag(p, kPlan)) SetPendingCode(p, "AC");
    if (ChangeFlag(p, kFace)) SetPendingCode(p, "CC");
    p.ChangeFlags.PendingReason = {'C', 'H'};
    SetPremiumChangeFlags(p, true);
    p.PolicyState.InsidePremiumStretch = 1;
  }
  if (ChangeFlag(p, kBenefitAdded) || ChangeFlag(p, kBenefitEnded)) r.ProcessBenefitChanges(o);
  if (ChangeFlag(p, kPlan)) {
    SetPremiumChangeFlags(p, true);
    // The treaties are rebuilt for a plan change only when it takes effect on the policy date or
    // the extract's status passes the second test. Otherwise just the premium-change flags are
    // set.
    if (p.ChangeDate == WorkingPolicyDate() || StatusCheck.IsStatus51OrRIChanged(Xtr.V.StatusRecord)) {
      if (POYearsSinceUW(POValues()) > 0) {
        r.SetConversionFields(o);
        // Clearing the flag here affects the steps that follow, including the encoding below and
        // the catch-up, which no longer see an age change. The age steps above have already run.
        p.ChangeFlags.Flags[kRatingAge] = 0;
      }
      r.RebuildTreaties(o);
    }
  }
  if (p.CurrentTrxCode == "NT") {
    tRINode* first = FirstCoverageNode();
    // An "NT" transaction rebuilds the treaties only when the first coverage holds no cession, so
    // existing cessions are not made a second time by this step.
    if (first && RICessionCount(first->Values) == 0) {
      SetPremiumChangeFlags(p, true);
      r.RebuildTreaties(o);
    }
  }
  if (ChangeFlag(p, kReEntry)) r.ReEntryChanges(o);
  if (ChangeFlag(p, kSex)) r.UpdateSexCodes(o);
  if (ChangeFlag(p, kSmoker)) r.UpdateSmokerCode(o);
  if (ChangeFlag(p, kRatings)) r.ChangeRatings(o);
  if (!ChangeFlag(p, kRatingAge) && !ChangeFlag(p, kPlan)) {
    const std::string pending = Pending(p);
    // For changes of neither age nor plan the premium-change flags are switched off again, unless
    // premiums are paid exactly to the change date and the code is "NB" or "ON" or the cession
    // type changed. A currency change, pending as "ON", keeps them in that case.
    const bool keep =
        WorkingPaidToDate() == p.ChangeDate && (pending == "NB" || pending == "ON" || ChangeFlag(p, kCessionType));
    if (!keep) SetPremiumChangeFlags(p, false);
  }
  // The routines above change the working values, and this encoding carries them into the PO node.
  // A further change that writes PO values without encoding them itself has to be added to this
  // list.
  if (ChangeFlag(p, kRatingAge) || ChangeFlag(p, kClass) || ChangeFlag(p, kCurrency) || ChangeFlag(p, kSex) ||
      ChangeFlag(p, kSmoker) || ChangeFlag(p, kDisability) || ChangeFlag(p, kName) || ChangeFlag(p, kPolicyDate) ||
      ChangeFlag(p, kRatings))
    EncodePO();
  // The RI node has its own, shorter list: currency, disability, name and policy date are absent
  // from it.
  if (ChangeFlag(p, kRatingAge) || ChangeFlag(p, kClass) || ChangeFlag(p, kSex) || ChangeFlag(p, kRatings) ||
      ChangeFlag(p, kSmoker))
    EncodeRI();
  // The switch is written only for a face change and is 1 when premiums are already paid beyond
  // the processing date. Other changes leave it as it was.
  if (ChangeFlag(p, kFace)) p.TrxSwitches[2] = WorkingPaidToDate() > ProcessingDate ? 1 : 0;
  if (ChangeFlag(p, kCessionType)) r.SetCessionTypes(o);
  if (ChangeFlag(p, kCededOutOfBalance)) r.KeepFirstCessionOnly(o);
  // No step chose a code: the change is a plain change.
  if (p.ChangeFlags.PendingTrxCode[0] == '.') SetPendingCode(p, "CC");
}

// ---- Catch-up --------------------------------------------------------------------------------

bool PremiumDayOff(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s) {
  // The letter is set before any test, so it is up to date even when the function returns false. A
  // source installed in the pricing state takes precedence over GetMode.
  p.REModeLetter = pricing.ModeLetterSource ? pricing.ModeLetterSource() : GetMode(p, s);
  const tFlagGroup& status = Xtr.V.StatusRecord;
  if (!StatusCheck.IsInforceStatus(status) || StatusCheck.IsRecaptureStatus(status) || ChangeMask <= 0) return false;
  // With a policy date of 20200115 and premiums paid to 20240615, mode 'A' is off because 615
  // differs from 115. Any other mode goes on to compare the days, 15 and 15, and is not off.
  if (p.REModeLetter == 'A' && OffAnniversary()) return true;
  return WorkingPaidToDate() % 100 != WorkingPolicyDate() % 100;
}

void CatchUpAfterChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                         tPricingState& pricing, const tSelectionState& s) {
  // The mark is cleared first because the reset at the end reads it even when no catch-up was
  // attempted.
  t.ChangeFrame.CatchUpWritten = false;
  const bool ahead = WorkingPaidToDate() > ProcessingDate;
  const bool off = OffAnniversary();
  const bool due = ahead || off || ChangeFlag(p, kFace) || ChangeFlag(p, kRebuildCessions) ||
                   ChangeFlag(p, kCessionType) || ChangeFlag(p, kCurrencyFromIssue);
  if (due && p.LastTrx.Code != "ON" && !StatusCheck.XtrCodeIsI()) {
    // A plan or face change counts here only without a policy-date change; the other flags count
    // regardless.
    const bool changed = ChangeFlag(p, kRatingAge) || ChangeFlag(p, kClass) || ChangeFlag(p, kTrailerReversal) ||
                         ChangeFlag(p, kSmoker) || ChangeFlag(p, kDisability) || ChangeFlag(p, kRatings) ||
                         ChangeFlag(p, kReEntry) ||
                         ((ChangeFlag(p, kPlan) || ChangeFlag(p, kFace)) && !ChangeFlag(p, kPolicyDate));
    // Under a rebuild code, rebuilt cessions call for a catch-up only when the paid-to date is off
    // the anniversary. Without that code they always do.
    const bool rebuild = StatusCheck.XtrCodeIsRebuild();
    // In this order: PremiumDayOff also sets the cession's mode letter.
    if ((changed && (ahead || off)) || (ChangeFlag(p, kRebuildCessions) && (!rebuild || off)) ||
        PremiumDayOff(p, pricing, s) || ChangeFlag(p, kCurrencyFromIssue)) {
      // PremiumDayOff is not reached when one of the conditions before it already holds, so on
      // that path the mode letter is not set here.
      t.ChangeFrame.CatchUpWritten = AdjustPayments(run, p, t, a, pricing, s, Pending(p), PendingReason(p), false);
    } else if ((ChangeFlag(p, kName) || ChangeFlag(p, kBirthDate) || ChangeFlag(p, kCessionType)) && ahead &&
               !p.PolicyState.TransactionsWritten) {
      // Name, birth date and cession type changes move no premium, so they are only noted, and
      // only when premiums are paid ahead and the policy has no transaction yet.
      WriteNullTransaction(t, p.BasePolicy, p.PolicyState.PolicyYear, Pending(p), PendingReason(p), 0, true);
    }
  }
  // This stands outside the test for a due catch-up, so a mode change is recorded even where none
  // was considered. Transactions already written make it unnecessary.
  if (ChangeFlag(p, kPremiumMode) && !p.PolicyState.TransactionsWritten) {
    SetModeVariables(p, pricing, s);
    WriteNullTransaction(t, p.BasePolicy, p.PolicyState.PolicyYear, Pending(p), PendingReason(p), 0, true);
  }
  tRINode* first = FirstCoverageNode();
  tRENode* cession = first ? first->Cessions : nullptr;
  if (!cession) return;
  // The date comes from the cession's node, not from the RE working record.
  const int32_t cessionPaidTo = REPaidTo(cession->Values);
  // The cession must be paid past the change date: paid to 20250101 with a change on 20240701
  // resets, paid to 20240701 does not.
  const bool faceReset = ChangeFlag(p, kFace) && cessionPaidTo > p.ChangeDate;
  const bool catchUpWritten = t.ChangeFrame.CatchUpWritten;
  // Rebuilt cessions also need a reason for the reset, either a payment written by the catch-up or
  // a change from issue, and a cession paid beyond the policy date.
  const bool rebuildReset = ChangeFlag(p, kRebuildCessions) && (catchUpWritten || ChangeFromIssue(p, a)) &&
                            cessionPaidTo > POPolicyDate(PO.Head->Values);
  if (faceReset || rebuildReset) {
    ResetRIAAR();
    a.OriginalRE.Clear(p);
  }
}

void UpdatePolicyDuration() {
  // With no change bit recorded, the PO record is neither marked nor encoded.
  if (ChangeMask <= 0) return;
  const int32_t change = Xtr.V.CH;
  if (WorkingPolicyDate() < change)
  {
    // Whole years are counted by integer division and the first year is 1. From 20200615 to
    // 20220614 the difference is 19999, giving 1 + 1 = 2; one day later it is 20000, giving year
    // 3.
    const uint8_t year =
        ToByte(static_cast<int64_t>(change - WorkingPolicyDate()) / 10000 + 1, "the policy year at the change date");
    // The byte keeps seven bits.
    if (year > 127) throw tEngineRangeError("the policy year at the change date " + std::to_string(year) + " is above 127");
    POPolicyYearAtInitialDate(POValues()) = year;
  }
  // A change on or before the policy date leaves the stored year alone, but the record is still
  // marked and encoded.
  if (PO.Current) PO.Current->Changed = 1;
  EncodePO();
}

// ---- The entry -------------------------------------------------------------------------------

void ProcessChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                    tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  ShowProcedureName("CH ProcessChanges");
  if (p.PolicyErrorLevel > 2) return;
  // The frame starts afresh for every policy, so neither the noted date nor the catch-up mark
  // carries over from the previous one.
  t.ChangeFrame = tChangeFrame{p.PolicyState.PolicyDate, false};
  LoadFirstCoverage();
  // Bit 8 has the value 256, so a mask of 256 gives true. A reinstatement then keeps an age or
  // currency change from switching the premium flags on here.
  const bool reinstatement = (p.ChangeFlags.StatusChangeMask >> kReinstatementBit) & 1u;
  if ((ChangeFlag(p, kRatingAge) || ChangeFlag(p, kCurrency)) && !reinstatement) SetPremiumChangeFlags(p, true);
  if (ChangeFlag(p, kRatingAge) || ChangeFlag(p, kCurrency) || ChangeFlag(p, kPlan) || ChangeFlag(p, kSex))
    FirstActiveCession();
  if (ChangeFlag(p, kPlan)) {
    // The reversal runs under the plan in force before the change.
    if (p.BasePolicy) PH.FindAndReadRecord(Padded10(POPlanCode(POValues())), p.BasePolicy->Plan);
    // The codes are set before the reversal because ReverseForChanges passes the pending ones to
    // ReversePayments.
    SetPending(p, "PC", "CH");
    SetPremiumChangeFlags(p, true);
  }
  ReverseForChanges(run, p, t, a, pricing, selection, inputs);
  ApplyChanges(run, p, t, a, pricing, selection, inputs);
  // The level is tested again because the steps above can raise it. Above 2, the premiums are not
  // brought forward and the policy year stays as it was.
  if (p.PolicyErrorLevel <= 2) {
    CatchUpAfterChanges(run, p, t, a, pricing, selection);
    UpdatePolicyDuration();
  }
}
