// The change application driver: reversal, the changes in their fixed
// order, catch-up and the policy duration.
#include "reinsurance/changeapplication.h"

#include "core/runlog.h"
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
#include "reinsurance/enginerun.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyrebuild.h"
#include "reinsurance/trxwriting.h"
#include "reinsurance/underwritingchecks.h"

namespace {

// ChangeFlags positions, by the change each records.
constexpr size_t kActualIssueAge = 0;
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

bool F(size_t position) { return InHand().ChangeFlags.Flags[position] != 0; }

constexpr tChangeRoutines kRealRoutines{
    ::UpdateAge,        ::UpdateActuallIssueAge, ::UpdateRatingAges,      ::UpdateBirthDates,
    ::RebuildTreaties,  ::UpdateClassCode,       ::UpdateResidenceCode,   ::UpdateFace,
    ::UpdateNameText,   ::PolicyDateChange,      ::ProcessBenefitChanges, ::SetConversionFields,
    ::ReEntryChanges,   ::UpdateSexCodes,        ::UpdateSmokerCode,      ::ChangeRatings,
    ::SetCessionTypes,  ::KeepFirstCessionOnly};

std::string Pending() { return CodeTextOf(InHand().ChangeFlags.PendingTrxCode); }
std::string PendingReason() { return CodeTextOf(InHand().ChangeFlags.PendingReason); }

void SetPending(const char* code, const char* reason) {
  InHand().ChangeFlags.PendingTrxCode = {code[0], code[1]};
  InHand().ChangeFlags.PendingReason = {reason[0], reason[1]};
}
void SetPendingCode(const char* code) { InHand().ChangeFlags.PendingTrxCode = {code[0], code[1]}; }

tPODecodedValues& POValues() { return PO.Working.Values; }
int32_t PolicyDate() { return POPolicyDate(PO.Working.Values); }
int32_t PaidTo() { return REPaidTo(RE.Working.Values); }
int32_t MonthDay(int32_t date) { return date % 10000; }
// The paid-to date's month and day are not the policy date's.
bool OffAnniversary() { return MonthDay(PaidTo()) != MonthDay(PolicyDate()); }

void EncodePO() {
  if (PO.Current) PO.EncodeRecord(*PO.Current);
}
void EncodeRI() {
  if (RI.Current) RI.EncodeRecord();
}

std::string Padded10(const std::string& text) {
  std::string s = text.substr(0, std::min<size_t>(text.size(), 10));
  s.resize(10, ' ');
  return s;
}

tRINode* FirstCoverage() { return PO.Head ? PO.Head->Coverages : nullptr; }

}  // namespace

std::string POCurrencyCode(const tPODecodedValues& v) {
  std::string code = v.Texts[6].substr(0, std::min<size_t>(v.Texts[6].size(), 3));
  code.resize(3, ' ');
  return code;
}

tChangeRoutines EngineChangeRoutines() { return kRealRoutines; }
tChangeRoutines& ChangeRoutines() { return TransactionsInHand().ChangeRoutines; }
void ResetChangeRoutines() { ChangeRoutines() = kRealRoutines; }

// ---- Cursors and plan code -------------------------------------------------------------------

void LoadFirstCoverage() {
  tRINode* first = FirstCoverage();
  if (!first) return;
  RI.Current = first;
  RI.LoadCurrent();
  RE.Current = first->Cessions;
  RE.LoadRecord(RE.Current);
}

void TakeExtractPlanCode() {
  const std::string code = Padded10(Xtr.V.PL);
  POPlanCode(POValues()) = code;
  SetRIPlanCode(RI.Working.Values, code);
  if (InHand().BasePolicy) InHand().BasePolicy->PlanCode = code;
  EncodePO();
  EncodeRI();
  EncodePO();
}

// ---- Reversal --------------------------------------------------------------------------------

bool ReversalMayBeNecessary() {
  ShowProcedureName("CH ReversalMayBeNecessary");
  if (InHand().LastTrx.Code == "ON") return false;
  if (InHand().PolicyState.ReversalSeen && (!Xtr.Has(RxxOR) || Xtr.V.RxxOR < Xtr.V.POxxxxD)) return false;
  if (F(kRatingAge)) {
    const bool overridden = RI.Working.Values.Codes[kPremiumOverrideFlag] == 1;
    const tTransactionState& t = TransactionsInHand();
    const bool keep = t.ChangeApplicationOptions.AgeChangeWithoutReversal && !t.TrxFaceOptions.PolicyYearTrailers &&
                      overridden;
    if (!keep) return true;
  }
  if (F(kClass) || F(kCurrency)) return true;
  if (F(kTrailerReversal) &&
      (InHand().PolicyState.ReversedPolicyYear < 255 || !InHand().PolicyState.TransactionsWritten))
    return true;
  if ((F(kSex) || F(kClass) || F(kSmoker)) && !StatusCheck.XtrCodeIsRebuild()) return true;
  if (F(kDisability) || F(kRatings) || F(kReEntry) || F(kFace)) return true;
  if (F(kPlan) && PaidTo() != PolicyDate()) return true;
  return false;
}

bool ReversalIsNecessary() {
  ShowProcedureName("CH ReversalIsNecessary");
  if (!F(kFace) || (InHand().ChangeDate != PolicyDate() && !StatusCheck.XtrCodeIsMNSStarOrRebuild())) return true;
  if (InHand().BasePolicy && InHand().BasePolicy->Face < RIFace(RI.Working.Values) && Xtr.V.CededAmount == 0)
    return true;
  if (!StatusCheck.XtrCodeIsMNSOrRebuild() && InHand().ChangeDate > Xtr.V.POxxxxD) return true;
  if (F(kPlan)) return true;
  return InHand().ChangeDate < PaidTo();
}

void ReverseForChanges() {
  if (ReversalMayBeNecessary() && ReversalIsNecessary()) {
    // A policy already reversed to the change date is not reversed again.
    if (!(InHand().LastTrxWasReversal && InHand().ChangeDate == PaidTo()))
      ReversePayments(InHand().ChangeDate, Pending(), PendingReason(), false);
    LoadFirstCoverage();
    for (tRiderRecord* r = InHand().BasePolicy; r; r = r->Next) ResetRiderOverrides(*r);
  }
  InHand().Rider = InHand().BasePolicy;
  InHand().PolicyState.NotInforce = (InHand().PolicyState.NotInforce || StatusCheck.XtrCodeIsRebuild()) ? 1 : 0;
  PO.FirstPointer();
  PO.LoadCurrent();
  if (F(kPlan)) {
    TakeExtractPlanCode();
    if (InHand().BasePolicy) PH.FindPlan(Padded10(Xtr.V.PL), InHand().BasePolicy->Plan, Xtr.V.IssueAge);
  }
  ++Engine().RunCounters.Changes;
}

// ---- The changes -----------------------------------------------------------------------------

void ApplyChanges() {
  tPolicyInHand& inHand = InHand();
  tChangeRoutines& r = ChangeRoutines();
  // Ages and birth dates.
  if (F(kRatingAge)) r.UpdateAge();
  if (F(kActualIssueAge)) r.UpdateActuallIssueAge();
  if (F(kOtherRatingAges)) r.UpdateRatingAges();
  if (F(kBirthDate)) r.UpdateBirthDates();
  // Currency: the reinsurance is made again as on the policy date.
  if (F(kCurrency)) {
    POCurrencyText(POValues()) = Xtr.V.CU.substr(0, std::min<size_t>(Xtr.V.CU.size(), 3));
    InHand().NextTrxCode = "ON";
    SetPending("ON", "CH");
    r.RebuildTreaties();
  }
  if (F(kPlan) || F(kTrailerReversal)) LoadFirstCoverage();
  if (F(kClass)) {
    r.UpdateClassCode();
    EncodePO();
  }
  if (F(kResidence)) r.UpdateResidenceCode();
  if (F(kDisability)) {
    POValues().Disability = InHand().ChangeFlags.NewDisability;
    EncodePO();
  }
  if (F(kFace) || F(kFaceBand)) r.UpdateFace();
  if (InHand().PolicyErrorLevel > 2) return;

  if (F(kName)) r.UpdateNameText();
  if (F(kPolicyDate)) r.PolicyDateChange(TransactionsInHand().ChangeFrame.NotedPolicyDate);
  if (F(kRatingAge)) {
    if (!F(kPlan)) SetPendingCode("AC");
    if (F(kFace)) SetPendingCode("CC");
    InHand().ChangeFlags.PendingReason = {'C', 'H'};
    SetPremiumChangeFlags(inHand, true);
    InHand().PolicyState.InsidePremiumStretch = 1;
  }
  if (F(kBenefitAdded) || F(kBenefitEnded)) r.ProcessBenefitChanges();
  if (F(kPlan)) {
    SetPremiumChangeFlags(inHand, true);
    if (InHand().ChangeDate == PolicyDate() || StatusCheck.IsStatus51OrRIChanged(Xtr.V.StatusRecord)) {
      if (POYearsSinceUW(POValues()) > 0) {
        r.SetConversionFields();
        InHand().ChangeFlags.Flags[kRatingAge] = 0;
      }
      r.RebuildTreaties();
    }
  }
  if (InHand().CurrentTrxCode == "NT") {
    tRINode* first = FirstCoverage();
    if (first && RICessionCount(first->Values) == 0) {
      SetPremiumChangeFlags(inHand, true);
      r.RebuildTreaties();
    }
  }
  if (F(kReEntry)) r.ReEntryChanges();
  if (F(kSex)) r.UpdateSexCodes();
  if (F(kSmoker)) r.UpdateSmokerCode();
  if (F(kRatings)) r.ChangeRatings();
  if (!F(kRatingAge) && !F(kPlan)) {
    const std::string pending = Pending();
    const bool keep = PaidTo() == InHand().ChangeDate && (pending == "NB" || pending == "ON" || F(kCessionType));
    if (!keep) SetPremiumChangeFlags(inHand, false);
  }
  if (F(kRatingAge) || F(kClass) || F(kCurrency) || F(kSex) || F(kSmoker) || F(kDisability) || F(kName) ||
      F(kPolicyDate) || F(kRatings))
    EncodePO();
  if (F(kRatingAge) || F(kClass) || F(kSex) || F(kRatings) || F(kSmoker)) EncodeRI();
  if (F(kFace)) InHand().TrxSwitches[2] = PaidTo() > ProcessingDate ? 1 : 0;
  if (F(kCessionType)) r.SetCessionTypes();
  if (F(kCededOutOfBalance)) r.KeepFirstCessionOnly();
  // No step chose a code: the change is a plain change.
  if (InHand().ChangeFlags.PendingTrxCode[0] == '.') SetPendingCode("CC");
}

// ---- Catch-up --------------------------------------------------------------------------------

bool PremiumDayOff() {
  InHand().REModeLetter = PricingInHand().ModeLetterSource ? PricingInHand().ModeLetterSource() : GetMode();
  const tFlagGroup& status = Xtr.V.StatusRecord;
  if (!StatusCheck.IsInforceStatus(status) || StatusCheck.IsRecaptureStatus(status) || ChangeMask <= 0) return false;
  if (InHand().REModeLetter == 'A' && OffAnniversary()) return true;
  return PaidTo() % 100 != PolicyDate() % 100;
}

void CatchUpAfterChanges() {
  tPolicyInHand& inHand = InHand();
  const tPricingState& pricing = PricingInHand();
  auto& allocation = AllocationInHand();
  TransactionsInHand().ChangeFrame.CatchUpWritten = false;
  const bool ahead = PaidTo() > ProcessingDate;
  const bool off = OffAnniversary();
  const bool due = ahead || off || F(kFace) || F(kRebuildCessions) || F(kCessionType) || F(kCurrencyFromIssue);
  if (due && InHand().LastTrx.Code != "ON" && !StatusCheck.XtrCodeIsI()) {
    const bool changed = F(kRatingAge) || F(kClass) || F(kTrailerReversal) || F(kSmoker) || F(kDisability) ||
                         F(kRatings) || F(kReEntry) || ((F(kPlan) || F(kFace)) && !F(kPolicyDate));
    const bool rebuild = StatusCheck.XtrCodeIsRebuild();
    // In this order: PremiumDayOff also sets the cession's mode letter.
    if ((changed && (ahead || off)) || (F(kRebuildCessions) && (!rebuild || off)) || PremiumDayOff() ||
        F(kCurrencyFromIssue)) {
      TransactionsInHand().ChangeFrame.CatchUpWritten = AdjustPayments(Pending(), PendingReason(), false);
    } else if ((F(kName) || F(kBirthDate) || F(kCessionType)) && ahead && !InHand().PolicyState.TransactionsWritten) {
      WriteNullTransaction(InHand().BasePolicy, InHand().PolicyState.PolicyYear, Pending(), PendingReason(), 0, true);
    }
  }
  if (F(kPremiumMode) && !InHand().PolicyState.TransactionsWritten) {
    SetModeVariables(inHand, pricing);
    WriteNullTransaction(InHand().BasePolicy, InHand().PolicyState.PolicyYear, Pending(), PendingReason(), 0, true);
  }
  tRINode* first = FirstCoverage();
  tRENode* cession = first ? first->Cessions : nullptr;
  if (!cession) return;
  const int32_t cessionPaidTo = REPaidTo(cession->Values);
  const bool faceReset = F(kFace) && cessionPaidTo > InHand().ChangeDate;
  const bool catchUpWritten = TransactionsInHand().ChangeFrame.CatchUpWritten;
  const bool rebuildReset = F(kRebuildCessions) && (catchUpWritten || ChangeFromIssue(inHand, allocation)) &&
                            cessionPaidTo > POPolicyDate(PO.Head->Values);
  if (faceReset || rebuildReset) {
    ResetRIAAR();
    AllocationInHand().OriginalRE.Clear(inHand);
  }
}

void UpdatePolicyDuration() {
  if (ChangeMask <= 0) return;
  const int32_t change = Xtr.V.CH;
  if (PolicyDate() < change)
  {
    const uint8_t year =
        ToByte(static_cast<int64_t>(change - PolicyDate()) / 10000 + 1, "the policy year at the change date");
    // The byte keeps seven bits.
    if (year > 127) throw tEngineRangeError("the policy year at the change date " + std::to_string(year) + " is above 127");
    POPolicyYearAtInitialDate(POValues()) = year;
  }
  if (PO.Current) PO.Current->Changed = 1;
  EncodePO();
}

// ---- The entry -------------------------------------------------------------------------------

void ProcessChanges() {
  tPolicyInHand& inHand = InHand();
  ShowProcedureName("CH ProcessChanges");
  if (InHand().PolicyErrorLevel > 2) return;
  TransactionsInHand().ChangeFrame = tChangeFrame{InHand().PolicyState.PolicyDate, false};
  LoadFirstCoverage();
  const bool reinstatement = (InHand().ChangeFlags.StatusChangeMask >> kReinstatementBit) & 1u;
  if ((F(kRatingAge) || F(kCurrency)) && !reinstatement) SetPremiumChangeFlags(inHand, true);
  if (F(kRatingAge) || F(kCurrency) || F(kPlan) || F(kSex)) FirstActiveCession();
  if (F(kPlan)) {
    // The reversal runs under the plan in force before the change.
    if (InHand().BasePolicy) PH.FindAndReadRecord(Padded10(POPlanCode(POValues())), InHand().BasePolicy->Plan);
    SetPending("PC", "CH");
    SetPremiumChangeFlags(inHand, true);
  }
  ReverseForChanges();
  ApplyChanges();
  if (InHand().PolicyErrorLevel <= 2) {
    CatchUpAfterChanges();
    UpdatePolicyDuration();
  }
}
