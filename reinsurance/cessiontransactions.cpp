// One cession of a transaction: the code it finally carries (change, plan
// change, reversal of an increase, offset, a cession new after a change,
// recapture now or deferred), its premium pieces, its X4/X5 pair and, for a
// recapture on the change date, the company's retention record.
#include <cstdlib>
#include <optional>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/txreader.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/insuredpolicies.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"

namespace {

tREDecodedValues& Cession() { return RE.Working.Values; }
const std::string& Company() { return CompanySetUp.CedingCompanyCode; }
int32_t& PaidTo() { return RE.Working.Values.Date47; }
const tTrxExtract& TrxExtract() { return TransactionsInHand().TrxExtract; }
const tCessionHooks& Hooks() { return TransactionsInHand().CessionHooks; }

// The paid-to date is where the change takes effect: the change date, or
// the start of a placement made again by a rebuild.
bool PaidToOnChange() {
  const int32_t rebuilt = TransactionsInHand().RebuiltPlacementStart;
  return PaidTo() == InHand().ChangeDate || (rebuilt > 0 && PaidTo() == rebuilt);
}

int32_t& PriorAmountAtRisk() { return RE.Working.Values.Number36; }
bool Bit(int n) { return (static_cast<uint64_t>(ChangeMask) >> n) & 1u; }
bool Flag(size_t position) { return InHand().ChangeFlags.Flags[position] != 0; }
bool Termination() { return StatusCheck.IsTerminationStatus(CurrentExtract().Status); }
bool Bit26() { return tREIndexClass::FlagBit26(RE.Working); }
int32_t& TrxFace() { return InHand().CurrentTrx.Amount1; }
int32_t& TrxAAR() { return InHand().CurrentTrx.Amount2; }
std::string Pic(const char* mask, double value) { return FormatPictureText(mask, value); }
bool IsTypeLetterAFORS(char c) { return c == 'A' || c == 'F' || c == 'O' || c == 'R' || c == 'S'; }
std::string Fit(const std::string& s, size_t n) {
  std::string t = s.substr(0, std::min(n, s.size()));
  t.resize(n, ' ');
  return t;
}
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void SetCode(const std::string& code) { SetTrxCode(code); }

// The cession back into its coverage's list.
void EncodeCession() {
  if (AllocationInHand().RiskWriters.RewriteCession)
    AllocationInHand().RiskWriters.RewriteCession();
  else
    RE.EncodeRecord(false);
}

void FindOtherCessionsOnLife(bool lifeFlag) {
  if (Hooks().FindOtherCessionsOnLife)
    Hooks().FindOtherCessionsOnLife(lifeFlag);
  else
    FindOtherCessionsOfWorkingCession(lifeFlag);
}
bool POLifeFlag() { return Hooks().POLifeFlag ? Hooks().POLifeFlag() : POFurtherInsured(PO.Working.Values); }
bool PlanHasSecondLife() {
  auto& policy = InHand();
  return Hooks().PlanHasSecondLife ? Hooks().PlanHasSecondLife() : RiderPlanHasSecondLife(policy);
}

uint8_t Status(size_t entry) { return StatusNumbers[entry]; }

// The cession's treaty: the treaty in hand, else the treaty record the
// cession's name lookup read (the run keeps no treaty in hand between
// cessions); none when that record is another treaty's.
const tTreatyImage* CessionTreaty() {
  if (InHand().TreatyInHand) return InHand().TreatyInHand;
  return TY.Image.Key() == RETreatyKey(Cession()) ? &TY.Image : nullptr;
}

tRecaptureLimits Limits() {
  const tTreatyImage* treaty = CessionTreaty();
  return treaty ? RecaptureLimitsOf(*treaty) : tRecaptureLimits{};
}

// The frame of one cession step.
struct tStep {
  int PolicyYear = 0;
  tRiderRecord* Rider = nullptr;
  std::string Code;
  std::string Reason;
  int32_t Date = 0;
  tCessionFlags Flags;
};

bool EffectiveOnChangeDate(const tStep& s) {
  const std::string& code = InHand().CurrentTrxCode;
  return ((s.Reason == "TR" || code == "OF") && s.Date == InHand().ChangeDate) || (code == "ON" && PaidToOnChange()) ||
         TrxExtract().SingleTransaction || (code == "EX" && !StatusCheck.IsExpiredStatus(CurrentExtract().Status));
}

void ReverseToIssue(tStep& s) {
  if (!ReversalMode || s.Date != POPolicyDate(PO.Working.Values)) return;
  if (InFutureRPList() || (Flag(32) && Flag(26)) || (Flag(32) && !InHand().FutureRP0)) {
    SetCode("OF");
    InHand().TrxAdjustment = 0;
    MakeStatus(Cession().Status, Status(kStatusEntryNotTaken));
    TransactionsInHand().RestructureNeeded = true;
    if (Bit26()) SetTrxFlags(s.Flags, true);
    if (Flag(32) && !InHand().FutureRP0) CessionMarks(RE.Current).Reissue = true;
  } else if (InHand().CurrentTrxCode == "AF") {
    Cession().TypeLetter1 = TrxExtract().CessionType;
    InHand().CurrentTrx.FacCharacter = TrxExtract().CessionType;
  }
}

void RebuildReinsurance(tStep& s) {
  auto& policy = InHand();
  if (ReversalMode || !InHand().OriginalREList) return;
  if (PaidTo() != POPolicyDate(PO.Working.Values) && !PaidToOnChange()) return;
  const bool found = AllocationInHand().OriginalRE.FindRE(policy, Cession());
  if (found && AllocationInHand().OriginalRE.Tail && !StatusCheck.IsNotTakenStatus(AllocationInHand().OriginalRE.Tail->Status) && !(Flag(32) && Flag(26)))
    return;
  const tFlagGroup& x = CurrentExtract().Status;
  std::string code = "NB";
  if (StatusCheck.IsNonForfeitureStatus(InHand().PolicyState.RIStatus)) code = "ON";
  if (TrxExtract().ConversionText || StatusCheck.IsStatus71to72or82to83(x)) code = "CA";
  SetCode(code);
  Cession().Status = RI.Working.Values.Status;
  PriorAmountAtRisk() = TrxAAR();
  InHand().TrxAdjustment = 0;
  FindOtherCessionsOnLife(POLifeFlag());
  s.Reason = "NB";
  InHand().CurrentTrx.Reason = "NB";
  s.Flags.Premium = Bit26();
  s.Flags.Change = true;
}

void ProcessFaceChange(tStep& s) {
  if (StatusCheck.XtrCodeIsRebuild()) {
    ReverseToIssue(s);
  } else if ((StatusCheck.XtrCodeIsMNSOrStar() || InHand().CurrentTrxCode == "DC") && ReversalMode &&
             s.Date == InHand().ChangeDate && InFutureRPList() &&
             !StatusCheck.IsRecaptureKindStatus(Cession().Status)) {
    SetCode("RV");
    s.Reason = "TR";
    InHand().CurrentTrx.Reason = "TR";
    SetTrxFlags(s.Flags, Bit26());
  }
  if (StatusCheck.XtrCodeIsMNSStarOrRebuild() || InHand().CurrentTrxCode == "IC") RebuildReinsurance(s);
  if (InHand().TrxMonths > 0 && s.Rider == TransactionsInHand().WrittenRider && s.Code == "DC" &&
      InHand().TrxAdjustment > 0)
    SetCode("CC");
}

// The recapture of a test that holds: deferred to its date, or now.
uint16_t DeferOrRecapture(uint16_t number, tStep& s, const tRecaptureLimits& limits) {
  if (number == 1125 && limits.Term < PaidTo()) {
    // The recapture date by the date rule of the cession's own treaty.
    RC_AddPointer(s.Date, CessionTreaty());
    InHand().PolicyState.RecapturePending = 1;
    SetCode("rc");
    return number;
  }
  s.Reason = "TR";
  InHand().CurrentTrx.Reason = "TR";
  SetCode("RC");
  InHand().CurrentTrx.FurtherAmount = TrxAAR();
  TrxAAR() = ToInt32(static_cast<int64_t>(TrxAAR()) - InHand().TrxAdjustment, "the recaptured amount at risk");
  InHand().TrxAdjustment = 0;
  MakeStatus(Cession().Status, Status(kStatusEntryRecapture));
  NegateTrxAmounts();
  PricingInHand().TrxFactors = tTXFactorBlock{0, 0, 0};
  s.Flags.Premium = s.Flags.Change = true;
  return static_cast<uint16_t>(number - 1);
}

void ReportRecaptureTest(bool test, uint16_t number, bool recapture, const std::string& text, tStep& s,
                         const tRecaptureLimits& limits) {
  if (!test) return;
  if (recapture) number = DeferOrRecapture(number, s, limits);
  const int32_t face = RIFace(RI.Working.Values);
  const std::optional<int32_t> ceded = CededAmount(Cession(), face);
  const std::string plan = s.Rider ? s.Rider->PlanCode : RIPlanCode(RI.Working.Values);
  EngineMessage('M', 1, number, 1, nullptr,
                plan + " TY:" + Trim(RETreatyKey(Cession())) + ":" + text + " Direct Face=" + Pic("ZZ,ZZZ,ZZZ", face) +
                    " Ceded to " + REReinsurer(Cession()) + ":" + Pic("ZZ,ZZZ,ZZZ", ceded.value_or(0)),
                kMessageCounted);
}

void CheckRecaptureLimit(tStep& s) {
  if (ReversalMode && s.Code != "EX") return;
  if (REReinsurer(Cession()) == Company() || StatusCheck.IsRecaptureStatus(Cession().Status)) return;
  const tRecaptureLimits limits = Limits();
  const bool amount = std::llabs(static_cast<long long>(TrxAAR())) <= limits.AmountLimit && !limits.NoAmountLimit;
  const bool date = limits.Term > 100 && limits.Term < PaidTo();
  const bool year = limits.Term >= 1 && limits.Term <= 99 && limits.Term < InHand().CurrentTrx.PolicyYear;
  if (!(amount || date || year)) return;
  if (TraceObject.IsEnabled)
    EngineTrace(
        20400, 1, tMessageAbout::Rider,
        InHand().CurrentTrxCode + REReinsurer(Cession()) +
            Pic("ZZ,ZZZ,ZZZ", GetRetentionLimit(ToByte(static_cast<int64_t>(s.PolicyYear), "the policy year"))));
  if (InHand().CurrentTrxCode == "NB") return;
  ReportRecaptureTest(amount, 1121, limits.ByAmount, Pic("BBB,BBB", TrxAAR()), s, limits);
  ReportRecaptureTest(year, 1123, limits.ByTerm, Pic("BB", InHand().CurrentTrx.PolicyYear), s, limits);
  ReportRecaptureTest(date, 1125, limits.ByTerm, DateToText(PaidTo(), 4), s, limits);
}

void CededAmountsOrStop(tStep& s) {
  tPolicyInHand& inHand = InHand();
  tPricingState& pricing = PricingInHand();
  const std::optional<int32_t> ceded = CededAmount(Cession(), RIFace(RI.Working.Values));
  if (!ceded) throw tEngineRangeError("the ceded amount of cession " + RE.Working.KeyText);
  if (*ceded != 0 && !(s.Reason == "NB" && CompanySetUp.InitialDate > PaidTo())) {
    PaidTo() = s.Date;
    EncodeCession();
    CalculateReinsurancePremiums(inHand, pricing, s.PolicyYear, s.Rider != InHand().BasePolicy, s.Date);
    return;
  }
  PaidTo() = s.Date;
  if (*ceded != 0) {
    InHand().CessionRateSources[kSourceBase] = 0;
  } else if (s.Code == "DC") {
    SetTrxFlags(s.Flags, true);
    SetCode("OF");
    TrxFace() = TrxAAR() = InHand().TrxAdjustment;
    if (InHand().OriginalREList && AllocationInHand().OriginalRE.FindRE(inHand, Cession()) &&
        AllocationInHand().OriginalRE.Tail) {
      TrxFace() = -AllocationInHand().OriginalRE.Tail->Ceded;
      TrxAAR() = -AllocationInHand().OriginalRE.Tail->PriorCeded;
    }
    InHand().TrxAdjustment = 0;
    TransactionsInHand().RestructureNeeded = true;
    MakeStatus(Cession().Status, Status(kStatusEntryConverted));
    PricingInHand().TrxFactors = tTXFactorBlock{0, 0, 0};
  } else {
    MakeStatus(Cession().Status, Status(kStatusEntryNotTaken));
    TransactionsInHand().RestructureNeeded = true;
  }
}

// Whether the cession's amounts are written (step 22.7).
bool WritesAmounts() {
  const tREDecodedValues& c = Cession();
  const std::string& code = InHand().CurrentTrxCode;
  if (code == "RC" && REReinsurer(Cession()) == Company()) return false;
  if (StatusCheck.IsInforceStatus(c.Status)) return true;
  if (StatusCheck.IsStatus1(c.Status) && !ReversalMode) return true;
  if (code == "RS" || code == "NB" || InHand().StatusHandlingFlag) return true;
  const std::string& named = TrxExtract().Reinsurer;
  const bool otherReinsurer =
      StatusCheck.IsTerminationReasonCode(code) && named != "  " && !named.empty() && named != REReinsurer(Cession());
  const bool notConverted = (code != "CO" || !StatusCheck.IsConvertedStatus(c.Status)) && code != "OF";
  return !(otherReinsurer || notConverted);
}

void WriteAmounts(const std::string& code, const std::string& reason, const tTXFactorBlock& factors, bool premium,
                  bool change) {
  if (Hooks().WriteAmounts)
    Hooks().WriteAmounts(code, reason, factors, premium, change);
  else
    WriteCessionAmounts(code, reason, factors, premium, change);
}

void FinishCession(tStep& s, int32_t amountAsFound);

}  // namespace

tCessionMarks& CessionMarks(const tRENode* cession) {
  tCessionMarkEntry& entry = TransactionsInHand().MarksByCession[cession];
  const std::string key = cession ? cession->KeyText : std::string();
  if (entry.Key != key) entry = tCessionMarkEntry{key, tCessionMarks{}};
  return entry.Marks;
}
void ResetCessionMarks() { TransactionsInHand().MarksByCession.clear(); }

tRecaptureLimits RecaptureLimitsOf(const tTreatyImage& treaty) {
  tRecaptureLimits l;
  l.AmountLimit = treaty.Int32(kTYImageRecaptureAmount);
  l.NoAmountLimit = treaty.Byte(kTYImageNoAmountRecapture) != 0;
  l.Term = treaty.Int32(kTYImageRecaptureTerm);
  l.ByAmount = treaty.Byte(kTYImageRecaptureByAmount) == 1;
  l.ByTerm = treaty.Byte(kTYImageRecaptureByTerm) == 1;
  l.DateRule = treaty.Byte(kTYImageRecaptureDateRule);
  return l;
}

void SetTrxFlags(tCessionFlags& flags, bool value) {
  InHand().TrxSwitches[0] = value;
  flags.Premium = flags.Change = value;
}

bool InFutureRPList() {
  tPolicyInHand& inHand = InHand();
  tPricingState& pricing = PricingInHand();
  const std::string reinsurer = REReinsurer(Cession());
  const std::string name = GetTYName(inHand, pricing, RETreatyKey(Cession()));
  for (const tRPRecord* rp = InHand().FutureRP0; rp; rp = rp->Next)
    if (rp->Reinsurer == reinsurer && rp->TreatyName == name) return true;
  return false;
}

bool OtherCessionForCode(const std::string& reinsurer) {
  const tPORecord* first = PO.Head;
  const tRINode* coverage = first ? first->Coverages : nullptr;
  if (!coverage) return false;
  for (const tRENode* n = coverage->Cessions; n; n = n->Next)
    if (n != RE.Current && n->Values.CedingCompanyCode.substr(0, 2) == reinsurer.substr(0, 2)) return true;
  return false;
}

bool SameAsLastCession(int policyYear, const std::string& code) {
  const tREDecodedValues& c = Cession();
  const bool same = Fit(REReinsurer(RE.Working.Values), 2) == InHand().LastTrx.Reinsurer &&
                    RETreatyKey(c) == InHand().LastTrx.TreatyKey &&
                    Fit(POPlanCode(PO.Working.Values), 3) == InHand().LastTrx.PlanCode &&
                    InHand().StartKeySuffix == InHand().LastTrx.KeySuffix &&
                    ReversalMode == InHand().LastTrx.Reversal && InHand().CurrentTrx.Reason != "RL" && code != "CC" &&
                    !(Flag(24) && policyYear == 1);
  if (same) {
    if (code != "PC") return true;
    return std::llabs(static_cast<long long>(DayNumber(PaidTo())) - DayNumber(CurrentExtract().ChangeDate)) > 29;
  }
  return TrxExtract().SingleCession && !Bit26();
}

void CheckRecaptureLimit(const std::string& code, std::string& reason, tCessionFlags& flags, int32_t date) {
  tStep s;
  s.PolicyYear = InHand().CurrentTrx.PolicyYear;
  s.Rider = InHand().Rider;
  s.Code = code;
  s.Reason = reason;
  s.Date = date;
  s.Flags = flags;
  CheckRecaptureLimit(s);
  reason = s.Reason;
  flags = s.Flags;
}

void CededAmountsOrStop(int policyYear, const std::string& code, const std::string& reason, tCessionFlags& flags,
                        int32_t date) {
  tStep s;
  s.PolicyYear = policyYear;
  s.Rider = InHand().Rider;
  s.Code = code;
  s.Reason = reason;
  s.Date = date;
  s.Flags = flags;
  CededAmountsOrStop(s);
  flags = s.Flags;
}

void SetRecaptureCodeByDate(tCessionFlags& flags) {
  flags.Change = PaidTo() == InHand().ChangeDate;
  if (!flags.Change) SetCode(ReversalMode ? "CC" : "RL");
}

void WriteRetentionRecord(std::string& reason, tCessionFlags& flags) {
  const tTXFactorBlock zero{0, 0, 0};
  InHand().CurrentTrx.ShareCode = Company();
  REReinsurer(Cession()) = Company();
  MakeStatus(Cession().Status, 11);
  const std::string kept = reason;
  reason = "NB";
  InHand().CurrentTrx.Reason = "NB";
  SetCode("RC");
  InHand().TrxAdjustment = 0;
  NegateTrxAmounts();
  bool premium = true;
  if (StatusCheck.IsRecaptureStatus(CurrentExtract().Status)) {
    premium = !OtherCessionForCode(Company());
    if (InHand().CurrentTrx.FurtherAmount > 0) TrxAAR() = InHand().CurrentTrx.FurtherAmount;
    REAmountAtRisk(Cession()) = TrxAAR();
    FindOtherCessionsOnLife(false);
  }
  WriteAmounts("RC", "NB", zero, premium, flags.Change);
  reason = kept;
  InHand().CurrentTrx.Reason = kept;
}

void WriteRiderReinsurance(int policyYear, tRiderRecord* rider, const std::string& code, const std::string& reason,
                           bool first, int32_t date) {
  tPolicyInHand& inHand = InHand();
  tPricingState& pricing = PricingInHand();
  const tRunInputs& inputs = RunInputs();
  if (!RE.Current) return;
  tStep s;
  s.PolicyYear = ToByte(static_cast<int64_t>(policyYear), "the policy year");
  s.Rider = rider;
  s.Code = code;
  s.Reason = reason;
  s.Date = date;
  tREDecodedValues& c = Cession();
  const tFlagGroup& extract = CurrentExtract().Status;
  // 1-4: cessions not written.
  if (StatusCheck.IsStatus90to99OrProcessed(c.Status)) return;
  if (InHand().CurrentTrxCode == "FA" && StatusCheck.IsStatus89(extract)) REReinsurer(c) = RETreatyKey(c).substr(5, 2);
  const std::string& participation = TrxExtract().Participation;
  if (Termination() && participation != "  " && !participation.empty() &&
      REReinsurer(c).substr(0, 2) != participation.substr(0, 2))
    return;
  tCessionMarks& marks = CessionMarks(RE.Current);
  if (InHand().CurrentTrxCode == "rl" && !marks.RenewalListed) return;
  // 5: the treaty.
  InHand().PremiumPieces = tCessionPremiums{};
  const std::string key = RETreatyKey(c);
  marks.TreatyNotFound = GetTYName(inHand, pricing, key) == "NOT FOUND ";
  if (marks.TreatyNotFound && REReinsurer(c) != Company() && key != "No TY Key") {
    EngineMessage('E', 3, 10, 1, rider, "TY=[" + key + "] stored in RE", kMessageCounted);
    return;
  }
  // 6-7: the amounts of the cession.
  if (StatusCheck.IsRecaptureStatus(c.Status) && !Termination()) REReinsurer(c) = Company();
  const int32_t amountAsFound = REAmountAtRisk(c);
  if (GetREAmounts(inHand, pricing, inputs, rider, first, s.Code, date, s.Reason)) return;
  if (TraceObject.IsEnabled)
    EngineTrace(20999, 1, tMessageAbout::Rider,
                s.Reason + "|" + InHand().CurrentTrxCode + "|" + InHand().CurrentTrx.ShareCode +
                    " Trx.AAR :" + Pic("ZZZ,ZZZ", TrxAAR()) + " Trx.Face :" + Pic("ZZZ,ZZZ", TrxFace()) +
                    " Rider.AAR :" + Pic("ZZZ,ZZZ", rider ? rider->AmtAtRisk : 0) +
                    " Rider.Face :" + Pic("ZZZ,ZZZ", rider ? rider->Face : 0));
  if (!RE.Current) return;
  // 8-9: the code.
  SetCode(s.Code);
  InHand().CurrentTrx.Reason = s.Reason;
  if (Bit(5) && s.Code != "IC" && s.Code != "DC" && !EffectiveOnChangeDate(s) && s.Reason != "NB" &&
      !(s.Code == "AF" && InHand().ChangeDate == date) && !PaidToOnChange())
    SetCode("CC");
  if (s.Code == "BA" && rider == InHand().BasePolicy) SetCode("CC");
  if (InHand().CurrentTrxCode == "RS" && !TrxExtract().SingleCession) FindOtherCessionsOnLife(POLifeFlag());
  // 11: the premium and change flags.
  s.Flags.Premium = InHand().TrxSwitches[0] && marks.PremiumFlag;
  if (SameAsLastCession(s.PolicyYear, s.Code)) s.Flags.Premium = false;
  if (InHand().TrxSwitches[0] && Flag(10)) InHand().TrxSwitches[1] = 1;
  s.Flags.Change = InHand().TrxSwitches[1] != 0;
  if (Bit(5) || Bit(9)) ProcessFaceChange(s);
  if (EffectiveOnChangeDate(s)) {
    InHand().PremiumPieces.Byte = 1;
    s.Flags.Premium = s.Flags.Change = true;
    InHand().TrxSwitches[2] = 1;
  }
  // 14: a plan change.
  if (Flag(32)) {
    if (ReversalMode && InHand().ChangeDate < date) s.Flags.Premium = false;
    if (!ReversalMode) {
      const bool issue = PaidTo() == InHand().ChangeDate && PaidTo() == POPolicyDate(PO.Working.Values);
      if ((issue || (InHand().PolicyState.NotInforce && InHand().CurrentTrxCode == "PC")) && !Flag(13))
        InHand().TrxAdjustment =
            ToInt32(static_cast<int64_t>(InHand().TrxAdjustment) + TrxAAR(), "the adjustment amount");
    } else if (InHand().ChangeDate == date && InHand().TrxAdjustment == 0 && !Flag(30) &&
               InHand().CurrentTrxCode != "OF" && StatusCheck.IsStatus51OrRIChanged(extract)) {
      InHand().TrxAdjustment =
          ToInt32(static_cast<int64_t>(InHand().TrxAdjustment) + TrxAAR(), "the adjustment amount");
    }
    ReverseToIssue(s);
    RebuildReinsurance(s);
    const tLastTrx& prior = TransactionsInHand().PriorTrx;
    if (!ReversalMode && prior.Reversal && prior.Code == "PC" && InHand().CurrentTrxCode != "NB") {
      // The name as the cession's X4 carries it into the share list: ten
      // characters, "NOT FOUND " for a treaty the file does not hold.
      const tTreatyImage* const treaty = CessionTreaty();
      const std::string name = treaty ? Fit(treaty->Name(), 10) : std::string("NOT FOUND ");
      const std::string listed = REReinsurer(c) + name + "NB;";
      if (InHand().ShareListText.find(listed) == std::string::npos) {
        SetCode(InHand().LastTrx.Code);
        InHand().TrxAdjustment = TrxAAR();
      }
    }
  }
  if ((Bit(13) || (InHand().ChangeFlags.StatusChangeMask >> 2) & 1u) && InHand().ChangeDate == date && Bit26())
    SetTrxFlags(s.Flags, true);
  if (s.Code == "RS") MakeStatus(c.Status, 1);
  FinishCession(s, amountAsFound);
}

void WriteCessionAfterAmounts(int policyYear, tRiderRecord* rider, const std::string& code, const std::string& reason,
                              int32_t date, tCessionFlags& flags) {
  tStep s;
  s.PolicyYear = ToByte(static_cast<int64_t>(policyYear), "the policy year");
  s.Rider = rider;
  s.Code = code;
  s.Reason = reason;
  s.Date = date;
  s.Flags = flags;
  FinishCession(s, REAmountAtRisk(Cession()));
  flags = s.Flags;
}

namespace {

void FinishCession(tStep& s, int32_t amountAsFound) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& inputs = RunInputs();
  tPricingState& pricing = PricingInHand();
  tREDecodedValues& c = Cession();
  const tFlagGroup& extract = CurrentExtract().Status;
  tRiderRecord* rider = s.Rider;
  // 17-18: recapture, then the pieces or the zero-amount rules.
  const tTXFactorBlock keptFactors = pricing.TrxFactors;
  CheckRecaptureLimit(s);
  CededAmountsOrStop(s);
  if (InHand().CurrentTrxCode == "rc" || InHand().CurrentTrxCode == "rl") {
    PriorAmountAtRisk() = amountAsFound;
    EncodeCession();
    if (InHand().RPCursor) InHand().RPCursor->State = -1;  // the marker: 255
    pricing.TrxFactors = keptFactors;
    return;
  }
  // 20-21
  if (ReversalMode) {
    NegateTrxAmounts();
    if (InHand().SameDateReversal && InHand().TrxAdjustment != 0 && StatusCheck.IsInforceStatus(extract) &&
        InHand().CurrentTrxCode != "AF") {
      if (Flag(32) && InHand().CurrentTrxCode == "CC") SetCode("PC");
      s.Flags.Premium = Bit26();
      s.Flags.Change = true;
    }
  }
  if (PO.Current != PO.Head) {
    SetTrxFlags(s.Flags, false);
    InHand().TrxSwitches[2] = 0;
  }
  if (InHand().PolicyErrorLevel > 2) {
    pricing.TrxFactors = keptFactors;
    return;
  }
  // 22
  if (StatusCheck.IsStatus41(c.Status)) MakeStatus(c.Status, 1);
  if (s.Code == "DH") {
    if (PaidTo() == InHand().ChangeDate) {
      SetTrxFlags(s.Flags, true);
      InHand().TrxAdjustment =
          ToInt32(static_cast<int64_t>(InHand().TrxAdjustment) - REAmountAtRisk(c), "the adjustment amount");
    } else {
      SetTrxFlags(s.Flags, false);
    }
  }
  if (StatusCheck.IsRecaptureCode(InHand().CurrentTrxCode, c.Status) && StatusCheck.IsRecaptureKindStatus(extract))
    SetRecaptureCodeByDate(s.Flags);
  if (StatusCheck.IsNotTakenKindCode(InHand().CurrentTrxCode)) {
    const int32_t policyDate = POPolicyDate(PO.Working.Values);
    const bool initial = (StatusCheck.XtrCodeIsS() || TransactionsInHand().TrxFaceOptions.InitialDates) &&
                         PaidTo() == CompanySetUp.InitialDate;
    SetTrxFlags(s.Flags, PaidTo() == policyDate || initial);
    if (InHand().TrxSwitches[0])
      InHand().TrxAdjustment =
          ToInt32(static_cast<int64_t>(InHand().TrxAdjustment) + TrxAAR(), "the adjustment amount");
  }
  if (s.Code == "BT" && rider != InHand().BasePolicy && PlanHasSecondLife()) InHand().TrxAdjustment = TrxAAR();
  if ((((s.Reason == "TR" || InHand().CurrentTrxCode == "RV") && s.Flags.Premium && POLifeFlag()) ||
       (InHand().CurrentTrxCode == "RS" && TrxExtract().SingleCession)) &&
      PlanHasSecondLife()) {
    s.Flags.Premium =
        !(Hooks().AdditionalCoverages
              ? Hooks().AdditionalCoverages()
              : WorkingCessionHasAdditionalCoverage(policy, allocation, inputs, InHand().CurrentTrxCode, s.Reason));
  }
  if (WritesAmounts()) {
    WriteAmounts(InHand().CurrentTrxCode, s.Reason, pricing.TrxFactors, s.Flags.Premium, s.Flags.Change);
    if (InHand().CurrentTrxCode == "RC" && PaidTo() == InHand().ChangeDate) WriteRetentionRecord(s.Reason, s.Flags);
  }
  PriorAmountAtRisk() = REAmountAtRisk(c);
  const std::optional<int32_t> ceded = CededAmount(c, RIFace(RI.Working.Values));
  if ((ceded && *ceded >= 0) || RE.Current) EncodeCession();
  SaveLastTransaction();
  if (!IsTypeLetterAFORS(c.TypeLetter1)) {
    EngineMessage('E', 2, 739, 1, rider, std::string(1, c.TypeLetter2), kMessageCounted);
    c.TypeLetter1 = c.TypeLetter2;
    EncodeCession();
  }
  pricing.TrxFactors = keptFactors;
}

}  // namespace
