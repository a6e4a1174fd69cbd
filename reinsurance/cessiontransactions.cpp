// One cession of a transaction: the code it finally carries (change, plan
// change, reversal of an increase, offset, a cession new after a change,
// recapture now or deferred), its premium pieces, its X4/X5 pair and, for a
// recapture on the change date, the company's retention record.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/txlayout.h"
#include "records/txreader.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/insuredpolicies.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"

using namespace txlayout::literals;

using txlayout::Fit;

using rebuild::ChangeFlag;

using rebuild::MaskBit;

namespace {

// A reference into the working cession, so assignments through it change that record in place. A
// copy of the values would lose the edits made here before RewriteCession is called.
tREDecodedValues& Cession() { return RE.Working.Values; }
const std::string& Company() { return CompanySetUp.CedingCompanyCode; }

// The paid-to date is where the change takes effect: the change date, or
// the start of a placement made again by a rebuild.
bool PaidToOnChange(const tPolicyInHand& p, const tTransactionState& t) {
  // Zero or less means that no placement was made again, and the sign test keeps an empty paid-to
  // date from matching an unset start.
  const int32_t rebuilt = t.RebuiltPlacementStart;
  return WorkingPaidToDate() == p.ChangeDate || (rebuilt > 0 && WorkingPaidToDate() == rebuilt);
}

// The cession's earlier amount at risk. A new placement takes it from the transaction, a deferred
// recapture keeps the amount the cession had when the step began, and a finished cession stores
// its current amount for the next run through.
int32_t& PriorAmountAtRisk() { return RE.Working.Values.Number36; }
bool Termination() { return StatusCheck.IsTerminationStatus(CurrentExtractValues().Status); }
bool Bit26() { return tREIndexClass::FlagBit26(RE.Working); }
int32_t& TrxFace(tPolicyInHand& p) { return p.CurrentTrx.Amount1; }
int32_t& TrxAAR(tPolicyInHand& p) { return p.CurrentTrx.Amount2; }
bool IsTypeLetterAFORS(char c) { return c == 'A' || c == 'F' || c == 'O' || c == 'R' || c == 'S'; }
std::string TrimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void SetCode(tPolicyInHand& p, const std::string& code) { SetTrxCode(p, code); }

// The cession back into its coverage's list.

void FindOtherCessionsOnLife(const tPolicyInHand& p, const tSelectionState& selection, tAllocationState& a,
                             const tTransactionState& t, bool lifeFlag) {
  // A hook that is set replaces the built-in routine entirely; the two are not run one after the
  // other. The other CessionHooks calls here follow the same pattern.
  if (t.CessionHooks.FindOtherCessionsOnLife)
    t.CessionHooks.FindOtherCessionsOnLife(lifeFlag);
  else
    FindOtherCessionsOfWorkingCession(p, selection, a, lifeFlag);
}
bool POLifeFlag(const tTransactionState& t) {
  return t.CessionHooks.POLifeFlag ? t.CessionHooks.POLifeFlag() : POFurtherInsured(PO.Working.Values);
}
bool PlanHasSecondLife(const tPolicyInHand& p, const tTransactionState& t) {
  return t.CessionHooks.PlanHasSecondLife ? t.CessionHooks.PlanHasSecondLife() : RiderPlanHasSecondLife(p);
}

// Takes a position in StatusNumbers, not a status number. Calls that already know the number, such
// as MakeStatus with 1 or 11, must not go through here.
uint8_t Status(size_t entry) { return StatusNumbers[entry]; }

// The cession's treaty: the treaty in hand, else the treaty record the
// cession's name lookup read (the run keeps no treaty in hand between
// cessions); none when that record is another treaty's.
const tTreatyImage* CessionTreaty(const tPolicyInHand& p) {
  if (p.TreatyInHand) return p.TreatyInHand;
  // The image's key bytes against the cession's key fitted to nine, in place.
  const std::string_view imageKey(reinterpret_cast<const char*>(&TY.Image.Bytes[kTYImageKey]), kTreatyKeyLength);
  return txlayout::FitEquals(Cession().TreatyKey, kTreatyKeyLength, imageKey) ? &TY.Image : nullptr;
}

tRecaptureLimits Limits(const tPolicyInHand& p) {
  // With no matching treaty the limits are default-built rather than read from the image of
  // another cession's treaty.
  const tTreatyImage* treaty = CessionTreaty(p);
  return treaty ? RecaptureLimitsOf(*treaty) : tRecaptureLimits{};
}

// The frame of one cession step.
struct tStep {
  int PolicyYear = 0;
  tRiderRecord* Rider = nullptr;
  // The code the step was asked for. SetCode changes only the transaction's code and leaves this
  // one, so a step asked for as DC is still DC here after it has been turned into CC or OF. Tests
  // below choose between the two on purpose.
  std::string Code;
  // Kept beside p.CurrentTrx.Reason. Code that changes one must change the other, since later
  // tests read this copy while SameAsLastCession reads the transaction's.
  std::string Reason;
  int32_t Date = 0;
  tCessionFlags Flags;
};

// Decides whether premium and change are both forced on. It reads the code now carried, so its
// answer can differ before and after ProcessFaceChange; WriteRiderReinsurance asks it at both
// points.
bool EffectiveOnChangeDate(const tPolicyInHand& p, tTransactionState& t, const tStep& s) {
  const std::string& code = p.CurrentTrxCode;
  return ((s.Reason == "TR"_code || code == "OF"_code) && s.Date == p.ChangeDate) ||
         (code == "ON"_code && PaidToOnChange(p, t)) || t.TrxExtract.SingleTransaction ||
         (code == "EX"_code && !StatusCheck.IsExpiredStatus(CurrentExtractValues().Status));
}

void ReverseToIssue(tPolicyInHand& p, tTransactionState& t, tPricingState& pricing, const tSelectionState& selection,
                    tStep& s) {
  // Applies only when a reversal has come back to the policy date itself; reversals of later dates
  // keep their code.
  if (!ReversalMode || s.Date != POPolicyDate(PO.Working.Values)) return;
  // The cession is offset if its reinsurer and treaty are in the future list, or on a plan change
  // (flag 32) that either has flag 26 too or has no future list at all. The adjustment is cleared
  // because the offset covers the whole cession.
  if (InFutureRPList(p, pricing, selection) || (ChangeFlag(p, 32) && ChangeFlag(p, 26)) ||
      (ChangeFlag(p, 32) && !p.FutureRP0)) {
    SetCode(p, "OF");
    p.TrxAdjustment = 0;
    MakeStatus(Cession().Status, Status(kStatusEntryNotTaken));
    t.RestructureNeeded = true;
    if (Bit26()) SetTrxFlags(p, s.Flags, true);
    // With no future list there is nothing to match the cession against, so it is marked for
    // reissue.
    if (ChangeFlag(p, 32) && !p.FutureRP0) CessionMarks(t, RE.Current).Reissue = true;
  } else if (p.CurrentTrxCode == "AF"_code) {
    Cession().TypeLetter1 = t.TrxExtract.CessionType;
    p.CurrentTrx.FacCharacter = t.TrxExtract.CessionType;
  }
}

void RebuildReinsurance(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, const tSelectionState& selection,
                        tStep& s) {
  // The counterpart of ReverseToIssue: that one acts only in reversal mode, this one only outside
  // it, so callers can run both in turn without one undoing the other.
  if (ReversalMode || !p.OriginalREList) return;
  if (WorkingPaidToDate() != POPolicyDate(PO.Working.Values) && !PaidToOnChange(p, t)) return;
  // A cession whose original entry exists and is not in a not-taken status was already placed, so
  // it is left as it is. Flags 32 and 26 together override this and place it again.
  const bool found = a.OriginalRE.FindRE(p, Cession());
  if (found && a.OriginalRE.Tail && !StatusCheck.IsNotTakenStatus(a.OriginalRE.Tail->Status) && !(ChangeFlag(p,
      32) && ChangeFlag(p, 26)))
    return;
  const tFlagGroup& x = CurrentExtractValues().Status;
  std::string code = "NB";
  if (StatusCheck.IsNonForfeitureStatus(p.PolicyState.RIStatus)) code = "ON";
  if (t.TrxExtract.ConversionText || StatusCheck.IsStatus71to72or82to83(x)) code = "CA";
  // The later choice wins: NB is the default, a non-forfeiture status makes it ON, and a
  // conversion text or a status of 71 to 72 or 82 to 83 makes it CA even where ON was chosen.
  SetCode(p, code);
  Cession().Status = RI.Working.Values.Status;
  PriorAmountAtRisk() = TrxAAR(p);
  p.TrxAdjustment = 0;
  FindOtherCessionsOnLife(p, selection, a, t, POLifeFlag(t));
  s.Reason = "NB";
  p.CurrentTrx.Reason = "NB";
  // Assigned directly rather than through SetTrxFlags, because premium follows bit 26 while the
  // change is written in either case; TrxSwitches stays as it was.
  s.Flags.Premium = Bit26();
  s.Flags.Change = true;
}

void ProcessFaceChange(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                       const tSelectionState& selection, tStep& s) {
  if (StatusCheck.XtrCodeIsRebuild(CurrentExtractValues())) {
    ReverseToIssue(p, t, pricing, selection, s);
  } else if ((StatusCheck.XtrCodeIsMNSOrStar(CurrentExtractValues()) || p.CurrentTrxCode == "DC"_code) &&
             ReversalMode && s.Date == p.ChangeDate && InFutureRPList(p, pricing, selection) &&
             !StatusCheck.IsRecaptureKindStatus(Cession().Status)) {
    // The increase is taken back only on the change date, and only when the cession is also in the
    // future list. A cession already in a recapture kind of status keeps its code.
    SetCode(p, "RV");
    s.Reason = "TR";
    p.CurrentTrx.Reason = "TR";
    SetTrxFlags(p, s.Flags, Bit26());
  }
  if (StatusCheck.XtrCodeIsMNSStarOrRebuild(CurrentExtractValues()) || p.CurrentTrxCode == "IC"_code)
    RebuildReinsurance(p, t, a, selection, s);
  // Tests the code asked for, so a positive adjustment on the rider already written gives CC even
  // if a step above has just set another code.
  if (p.TrxMonths > 0 && s.Rider == t.WrittenRider && s.Code == "DC"_code &&
      p.TrxAdjustment > 0)
    SetCode(p, "CC");
}

// The recapture of a test that holds: deferred to its date, or now.
uint16_t DeferOrRecapture(tPolicyInHand& p, tPricingState& pricing, uint16_t number, tStep& s,
                          const tRecaptureLimits& limits) {
  // The deferred path leaves amounts, status and factors alone and only records the date and the
  // code. The message number comes back unchanged.
  if (number == 1125 && limits.Term < WorkingPaidToDate()) {
    // The recapture date by the date rule of the cession's own treaty.
    RC_AddPointer(s.Date, CessionTreaty(p));
    p.PolicyState.RecapturePending = 1;
    // Lower case marks a recapture that is pending. FinishCession recognises it and returns before
    // any amounts are written, so it must not be folded to upper case.
    SetCode(p, "rc");
    return number;
  }
  s.Reason = "TR";
  p.CurrentTrx.Reason = "TR";
  SetCode(p, "RC");
  // Saved before the adjustment is taken off and the sign is turned, because WriteRetentionRecord
  // needs the full amount. With 100,000 at risk and an adjustment of 20,000, this field keeps
  // 100,000 while the recaptured amount starts from 80,000.
  p.CurrentTrx.FurtherAmount = TrxAAR(p);
  TrxAAR(p) = ToInt32(static_cast<int64_t>(TrxAAR(p)) - p.TrxAdjustment, "the recaptured amount at risk");
  p.TrxAdjustment = 0;
  MakeStatus(Cession().Status, Status(kStatusEntryRecapture));
  NegateTrxAmounts(p);
  // Zeroed for the recapture alone; FinishCession holds a copy and puts the factors back for the
  // next cession.
  pricing.TrxFactors = tTXFactorBlock{0, 0, 0};
  s.Flags.Premium = s.Flags.Change = true;
  // One less than the test's number tells the reader of the message that the recapture was made
  // now: 1121 becomes 1120 and 1123 becomes 1122.
  return static_cast<uint16_t>(number - 1);
}

void ReportRecaptureTest(tPolicyInHand& p, tPricingState& pricing, bool test, uint16_t number, bool recapture,
                         const std::string& text, tStep& s, const tRecaptureLimits& limits) {
  if (!test) return;
  // Runs before the message is built because it settles the number. Without a recapture the
  // message still goes out, under the test's own number.
  if (recapture) number = DeferOrRecapture(p, pricing, number, s, limits);
  const int32_t face = RIFace(RI.Working.Values);
  const std::optional<int32_t> ceded = CededAmount(Cession(), face);
  const std::string plan = s.Rider ? s.Rider->PlanCode : RIPlanCode(RI.Working.Values);
  EngineMessage('M', 1, number, 1, nullptr,
                plan + " TY:" + TrimmedRight(RETreatyKey(Cession())) + ":" + text +
                    " Direct Face=" + FormatPictureText("ZZ,ZZZ,ZZZ", face) + " Ceded to " + REReinsurer(Cession()) +
                    ":" + FormatPictureText("ZZ,ZZZ,ZZZ", ceded.value_or(0)),
                kMessageCounted);
}

void CheckRecaptureLimit(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& selection, tStep& s) {
  // A reversal does not test for recapture again, except for a step asked for as EX.
  if (ReversalMode && s.Code != "EX"_code) return;
  // What the company already holds, or what is already recaptured, has nothing left to take back.
  if (REReinsurer(Cession()) == Company() || StatusCheck.IsRecaptureStatus(Cession().Status)) return;
  const tRecaptureLimits limits = Limits(p);
  // Compared by size, since the amount can be negative. Widening to long long first keeps the
  // absolute value defined even for the smallest 32-bit number.
  const bool amount = std::llabs(static_cast<long long>(TrxAAR(p))) <= limits.AmountLimit && !limits.NoAmountLimit;
  // One treaty field serves two tests: above 100 it is a date, from 1 to 99 a number of policy
  // years. Zero, negative values and exactly 100 meet neither.
  const bool date = limits.Term > 100 && limits.Term < WorkingPaidToDate();
  // The limit must be passed, not just reached: with a term of 10, policy year 10 does not qualify
  // and policy year 11 does.
  const bool year = limits.Term >= 1 && limits.Term <= 99 && limits.Term < p.CurrentTrx.PolicyYear;
  if (!(amount || date || year)) return;
  if (TraceObject.IsEnabled)
    EngineTrace(
        20400, 1, tMessageAbout::Rider,
        p.CurrentTrxCode + REReinsurer(Cession()) +
            FormatPictureText("ZZ,ZZZ,ZZZ", GetRetentionLimit(p, selection,
                                                ToByte(static_cast<int64_t>(s.PolicyYear), "the policy year"))));
  // A new placement is traced but never recaptured in the same step.
  if (p.CurrentTrxCode == "NB"_code) return;
  // The text is built as an argument, before a recapture can change the transaction, so the
  // message shows the amount that was tested and not the one left afterwards.
  ReportRecaptureTest(p, pricing, amount, 1121, limits.ByAmount, FormatPictureText("BBB,BBB", TrxAAR(p)), s, limits);
  ReportRecaptureTest(p, pricing, year, 1123, limits.ByTerm, FormatPictureText("BB", p.CurrentTrx.PolicyYear), s,
                      limits);
  ReportRecaptureTest(p, pricing, date, 1125, limits.ByTerm, DateToText(WorkingPaidToDate(), 4), s, limits);
}

void CededAmountsOrStop(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing, tStep& s) {
  const std::optional<int32_t> ceded = CededAmount(Cession(), RIFace(RI.Working.Values));
  // An empty result is not the same as zero. Zero has its own rules below, whereas without any
  // amount the step cannot go on, so it throws.
  if (!ceded) throw tEngineRangeError("the ceded amount of cession " + RE.Working.KeyText);
  // The usual path: a non-zero cession is dated, stored and priced. The test reads the paid-to
  // date before it is replaced by the step's date, so the assignment must stay inside the
  // branches.
  if (*ceded != 0 && !(s.Reason == "NB"_code && CompanySetUp.InitialDate > WorkingPaidToDate())) {
    WorkingPaidToDate() = s.Date;
    RewriteCession(a);
    CalculateReinsurancePremiums(p, pricing, s.PolicyYear, s.Rider != p.BasePolicy, s.Date);
    return;
  }
  WorkingPaidToDate() = s.Date;
  // Reached with a non-zero amount only for an NB reason whose paid-to date lay before the
  // company's initial date. Such a cession is not priced, and its base rate source is cleared.
  if (*ceded != 0) {
    p.CessionRateSources[kSourceBase] = 0;
  } else if (s.Code == "DC"_code) {
    // A decrease that leaves nothing ceded becomes an offset of the whole cession. The transaction
    // first takes the adjustment as its amounts, then the original entry's with the sign turned if
    // one is found: an original ceded amount of 50,000 gives a face of -50,000.
    SetTrxFlags(p, s.Flags, true);
    SetCode(p, "OF");
    TrxFace(p) = TrxAAR(p) = p.TrxAdjustment;
    if (p.OriginalREList && a.OriginalRE.FindRE(p, Cession()) && a.OriginalRE.Tail) {
      TrxFace(p) = -a.OriginalRE.Tail->Ceded;
      TrxAAR(p) = -a.OriginalRE.Tail->PriorCeded;
    }
    p.TrxAdjustment = 0;
    t.RestructureNeeded = true;
    MakeStatus(Cession().Status, Status(kStatusEntryConverted));
    pricing.TrxFactors = tTXFactorBlock{0, 0, 0};
  } else {
    // For other codes a zero amount means the cession was not taken. RestructureNeeded is raised
    // as it is for an offset.
    MakeStatus(Cession().Status, Status(kStatusEntryNotTaken));
    t.RestructureNeeded = true;
  }
}

// Whether the cession's amounts are written (step 22.7).
bool WritesAmounts(const tPolicyInHand& p, tTransactionState& t) {
  const tREDecodedValues& c = Cession();
  const std::string& code = p.CurrentTrxCode;
  // The company's own share is not recaptured from itself, whatever its status, so this test comes
  // before the status tests.
  if (code == "RC"_code && REReinsurer(Cession()) == Company()) return false;
  if (StatusCheck.IsInforceStatus(c.Status)) return true;
  if (StatusCheck.IsStatus1(c.Status) && !ReversalMode) return true;
  if (code == "RS"_code || code == "NB"_code || p.StatusHandlingFlag) return true;
  // Blank and empty both mean that the extract names no reinsurer, and then a termination code is
  // not held back on that ground.
  const std::string& named = t.TrxExtract.Reinsurer;
  const bool otherReinsurer =
      StatusCheck.IsTerminationReasonCode(code) && named != "  "_code && !named.empty() && named != REReinsurer(Cession());
  // False in just two cases: code OF, or code CO on a cession in converted status. Once the tests
  // above have failed, only those two can still be written, and only if no other reinsurer is
  // named.
  const bool notConverted = (code != "CO"_code || !StatusCheck.IsConvertedStatus(c.Status)) && code != "OF"_code;
  return !(otherReinsurer || notConverted);
}

void WriteAmounts(tPolicyInHand& p, tTransactionState& t, const std::string& code, const std::string& reason,
                  const tTXFactorBlock& factors, bool premium, bool change) {
  if (t.CessionHooks.WriteAmounts)
    t.CessionHooks.WriteAmounts(code, reason, factors, premium, change);
  else
    WriteCessionAmounts(p, t.TXBlocks, code, reason, factors, premium, change);
}

void FinishCession(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                   const tSelectionState& selection, const tRunInputs& inputs, tStep& s, int32_t amountAsFound);

}  // namespace

tCessionMarks& CessionMarks(tTransactionState& t, const tRENode* cession) {
  tCessionMarkEntry& entry = t.MarksByCession[cession];
  // A static string gives the reference below something lasting to bind to when there is no
  // cession; its entry is then kept under an empty key.
  static const std::string kNoKey;
  const std::string& key = cession ? cession->KeyText : kNoKey;
  if (entry.Key != key) {
    // Another cession at this node's place: fresh marks under its key.
    entry.Key = key;
    entry.Marks = tCessionMarks{};
  }
  return entry.Marks;
}
void ResetCessionMarks(tTransactionState& t) { t.MarksByCession.clear(); }

tRecaptureLimits RecaptureLimitsOf(const tTreatyImage& treaty) {
  tRecaptureLimits l;
  l.AmountLimit = treaty.Int32(kTYImageRecaptureAmount);
  // Any non-zero byte switches the amount test off, while the two flags below count as set only
  // when the byte is exactly 1.
  l.NoAmountLimit = treaty.Byte(kTYImageNoAmountRecapture) != 0;
  l.Term = treaty.Int32(kTYImageRecaptureTerm);
  l.ByAmount = treaty.Byte(kTYImageRecaptureByAmount) == 1;
  l.ByTerm = treaty.Byte(kTYImageRecaptureByTerm) == 1;
  l.DateRule = treaty.Byte(kTYImageRecaptureDateRule);
  return l;
}

// Keeps the first transaction switch and both flags equal. The change switch and the third switch
// are not touched, so callers that need those set them separately.
void SetTrxFlags(tPolicyInHand& p, tCessionFlags& flags, bool value) {
  p.TrxSwitches[0] = value;
  flags.Premium = flags.Change = value;
}

bool InFutureRPList(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s) {
  const std::string reinsurer = REReinsurer(Cession());
  // The list holds treaty names, not keys, so the cession's key is turned into a name first.
  // Reinsurer and name must both match, and an empty list gives false.
  const std::string name = GetTYName(p, pricing, s, RETreatyKey(Cession()));
  for (const tRPRecord* rp = p.FutureRP0; rp; rp = rp->Next)
    if (rp->Reinsurer == reinsurer && rp->TreatyName == name) return true;
  return false;
}

// Looks only at the first coverage of the first policy record. The cession in hand is skipped by
// address, and codes are compared on their first two characters.
bool OtherCessionForCode(const std::string& reinsurer) {
  const tPORecord* first = PO.Head;
  const tRINode* coverage = first ? first->Coverages : nullptr;
  if (!coverage) return false;
  for (const tRENode* n = coverage->Cessions; n; n = n->Next)
    if (n != RE.Current && n->Values.CedingCompanyCode.substr(0, 2) == reinsurer.substr(0, 2)) return true;
  return false;
}

bool SameAsLastCession(const tPolicyInHand& p, tTransactionState& t, int policyYear, const std::string& code) {
  const tREDecodedValues& c = Cession();
  // The fitted texts compared where they are.
  const bool same = txlayout::FitEquals(REReinsurer(RE.Working.Values), 2, p.LastTrx.Reinsurer) &&
                    txlayout::FitEquals(c.TreatyKey, 9, p.LastTrx.TreatyKey) &&
                    txlayout::FitEquals(POPlanCode(PO.Working.Values), 3, p.LastTrx.PlanCode) &&
                    p.StartKeySuffix == p.LastTrx.KeySuffix &&
                    ReversalMode == p.LastTrx.Reversal && p.CurrentTrx.Reason != "RL"_code && code != "CC"_code &&
                    !(ChangeFlag(p, 24) && policyYear == 1);
  // A match means premium was already carried, so the caller drops it. PC is the exception: it
  // counts as the same only when the paid-to date is more than 29 days from the change date, so 30
  // days away drops the premium and 29 keeps it.
  if (same) {
    if (code != "PC"_code) return true;
    const int32_t changeDate = CurrentExtractValues().ChangeDate;
    return std::llabs(static_cast<long long>(DayNumber(WorkingPaidToDate())) - DayNumber(changeDate)) > 29;
  }
  // Cessions that differ still count as the same when a single cession is being extracted and bit
  // 26 is off.
  return t.TrxExtract.SingleCession && !Bit26();
}

// The form for callers without a step frame. Reason and flags are handed back, but a new code is
// not: it must be read from p.CurrentTrxCode, since the code passed in is const.
void CheckRecaptureLimit(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& selection,
                         const std::string& code, std::string& reason, tCessionFlags& flags, int32_t date) {
  tStep s;
  s.PolicyYear = p.CurrentTrx.PolicyYear;
  s.Rider = p.Rider;
  s.Code = code;
  s.Reason = reason;
  s.Date = date;
  s.Flags = flags;
  CheckRecaptureLimit(p, pricing, selection, s);
  reason = s.Reason;
  flags = s.Flags;
}

// Only the flags come back here; the reason goes in unchanged. The rider is the one in hand, and a
// missing ceded amount throws through to the caller.
void CededAmountsOrStop(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                        int policyYear, const std::string& code, const std::string& reason, tCessionFlags& flags,
                        int32_t date) {
  tStep s;
  s.PolicyYear = policyYear;
  s.Rider = p.Rider;
  s.Code = code;
  s.Reason = reason;
  s.Date = date;
  s.Flags = flags;
  CededAmountsOrStop(p, t, a, pricing, s);
  flags = s.Flags;
}

void SetRecaptureCodeByDate(tPolicyInHand& p, tCessionFlags& flags) {
  // Off the change date this is not the recapture itself, so the change flag goes off and the code
  // becomes CC in a reversal or RL otherwise. On the date the code stays.
  flags.Change = WorkingPaidToDate() == p.ChangeDate;
  if (!flags.Change) SetCode(p, ReversalMode ? "CC" : "RL");
}

void WriteRetentionRecord(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, const tSelectionState& selection,
                          std::string& reason, tCessionFlags& flags) {
  const tTXFactorBlock zero{0, 0, 0};
  // From here on the cession itself belongs to the company, which is why the recapture from the
  // former reinsurer must already have been written.
  p.CurrentTrx.ShareCode = Company();
  REReinsurer(Cession()) = Company();
  MakeStatus(Cession().Status, 11);
  // The record is written under NB, and the caller's reason is put back in both places at the end
  // so that later tests see the recapture's own reason.
  const std::string kept = reason;
  reason = "NB";
  p.CurrentTrx.Reason = "NB";
  SetCode(p, "RC");
  p.TrxAdjustment = 0;
  NegateTrxAmounts(p);
  bool premium = true;
  if (StatusCheck.IsRecaptureStatus(CurrentExtractValues().Status)) {
    // If another cession on the first coverage is already the company's, that one stands for the
    // retention and this record carries no premium.
    premium = !OtherCessionForCode(Company());
    // Takes back the full amount saved before the recapture removed the adjustment. The cession's
    // own amount is updated before the search for other cessions on the life, which works on the
    // working cession.
    if (p.CurrentTrx.FurtherAmount > 0) TrxAAR(p) = p.CurrentTrx.FurtherAmount;
    REAmountAtRisk(Cession()) = TrxAAR(p);
    FindOtherCessionsOnLife(p, selection, a, t, false);
  }
  WriteAmounts(p, t, "RC", "NB", zero, premium, flags.Change);
  reason = kept;
  p.CurrentTrx.Reason = kept;
}

void WriteRiderReinsurance(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                           const tSelectionState& selection, const tRunInputs& inputs, int policyYear,
                           tRiderRecord* rider, const std::string& code, const std::string& reason, bool first,
                           int32_t date) {
  if (!RE.Current) return;
  tStep s;
  s.PolicyYear = ToByte(static_cast<int64_t>(policyYear), "the policy year");
  s.Rider = rider;
  s.Code = code;
  s.Reason = reason;
  s.Date = date;
  tREDecodedValues& c = Cession();
  const tFlagGroup& extract = CurrentExtractValues().Status;
  // 1-4: cessions not written.
  if (StatusCheck.IsStatus90to99OrProcessed(c.Status)) return;
  // Takes the sixth and seventh characters of the treaty key: a key of ABCDEFGHI gives FG. It must
  // come before the participation test below, which compares the reinsurer set here.
  if (p.CurrentTrxCode == "FA"_code && StatusCheck.IsStatus89(extract)) REReinsurer(c) = RETreatyKey(c).substr(5, 2);
  // A blank or empty participation lets the cession through; otherwise a termination is written
  // only for the reinsurer whose first two characters match.
  const std::string& participation = t.TrxExtract.Participation;
  if (StatusCheck.IsTerminationStatus(extract) && participation != "  "_code && !participation.empty() &&
      REReinsurer(c).substr(0, 2) != participation.substr(0, 2))
    return;
  tCessionMarks& marks = CessionMarks(t, RE.Current);
  // Lower-case rl is a pending renewal, taken up only for cessions marked as listed.
  if (p.CurrentTrxCode == "rl"_code && !marks.RenewalListed) return;
  // 5: the treaty.
  p.PremiumPieces = tCessionPremiums{};
  std::string key;
  txlayout::FitInto(key, c.TreatyKey, kTreatyKeyLength);  // the cession's treaty key, as RETreatyKey gives it
  marks.TreatyNotFound = GetTYName(p, pricing, selection, key) == "NOT FOUND "_code;
  // An unknown treaty stops the cession with an error, except for the company's own share and for
  // the placeholder key, neither of which needs a treaty record.
  if (marks.TreatyNotFound && REReinsurer(c) != Company() && key != "No TY Key"_code) {
    EngineMessage('E', 3, 10, 1, rider, "TY=[" + key + "] stored in RE", kMessageCounted);
    return;
  }
  // 6-7: the amounts of the cession.
  if (StatusCheck.IsRecaptureStatus(c.Status) && !Termination()) REReinsurer(c) = Company();
  // Read before GetREAmounts runs, because a deferred recapture must store the amount the cession
  // came in with.
  const int32_t amountAsFound = REAmountAtRisk(c);
  if (GetREAmounts(p, pricing, a, selection, inputs, rider, first, s.Code, date, s.Reason)) return;
  if (TraceObject.IsEnabled)
    EngineTrace(20999, 1, tMessageAbout::Rider,
                s.Reason + "|" + p.CurrentTrxCode + "|" + p.CurrentTrx.ShareCode + " Trx.AAR :" +
                    FormatPictureText("ZZZ,ZZZ", TrxAAR(p)) + " Trx.Face :" + FormatPictureText("ZZZ,ZZZ", TrxFace(p)) +
                    " Rider.AAR :" + FormatPictureText("ZZZ,ZZZ", rider ? rider->AmtAtRisk : 0) +
                    " Rider.Face :" + FormatPictureText("ZZZ,ZZZ", rider ? rider->Face : 0));
  // Asked a second time because GetREAmounts works on the list, and everything below needs a
  // cession in hand.
  if (!RE.Current) return;
  // 8-9: the code.
  SetCode(p, s.Code);
  p.CurrentTrx.Reason = s.Reason;
  // Under bit 5 a cession not directly touched by the change becomes a CC. IC, DC, an NB reason,
  // an AF on the change date, and anything taking effect on that date keep their code.
  if (MaskBit(5) && s.Code != "IC"_code && s.Code != "DC"_code && !EffectiveOnChangeDate(p, t, s) && s.Reason != "NB"_code &&
      !(s.Code == "AF"_code && p.ChangeDate == date) && !PaidToOnChange(p, t))
    SetCode(p, "CC");
  if (s.Code == "BA"_code && rider == p.BasePolicy) SetCode(p, "CC");
  if (p.CurrentTrxCode == "RS"_code && !t.TrxExtract.SingleCession)
    FindOtherCessionsOnLife(p, selection, a, t, POLifeFlag(t));
  // 11: the premium and change flags.
  s.Flags.Premium = p.TrxSwitches[0] && marks.PremiumFlag;
  // Order matters here: a repeat of the last cession loses its premium, but EffectiveOnChangeDate
  // further down may switch it on again. Moving this test below that one would drop premium due on
  // the change date.
  if (SameAsLastCession(p, t, s.PolicyYear, s.Code)) s.Flags.Premium = false;
  if (p.TrxSwitches[0] && ChangeFlag(p, 10)) p.TrxSwitches[1] = 1;
  s.Flags.Change = p.TrxSwitches[1] != 0;
  if (MaskBit(5) || MaskBit(9)) ProcessFaceChange(p, t, a, pricing, selection, s);
  if (EffectiveOnChangeDate(p, t, s)) {
    p.PremiumPieces.Byte = 1;
    s.Flags.Premium = s.Flags.Change = true;
    p.TrxSwitches[2] = 1;
  }
  // 14: a plan change.
  if (ChangeFlag(p, 32)) {
    // In a plan change, the reversal of a period after the change date carries the change but no
    // premium.
    if (ReversalMode && p.ChangeDate < date) s.Flags.Premium = false;
    if (!ReversalMode) {
      // At issue the change date, paid-to date and policy date all coincide, so the whole amount
      // at risk is added to the adjustment: 0 plus 40,000 gives 40,000.
      const bool issue = WorkingPaidToDate() == p.ChangeDate && WorkingPaidToDate() == POPolicyDate(PO.Working.Values);
      if ((issue || (p.PolicyState.NotInforce && p.CurrentTrxCode == "PC"_code)) && !ChangeFlag(p, 13))
        p.TrxAdjustment =
            ToInt32(static_cast<int64_t>(p.TrxAdjustment) + TrxAAR(p), "the adjustment amount");
    } else if (p.ChangeDate == date && p.TrxAdjustment == 0 && !ChangeFlag(p, 30) &&
               p.CurrentTrxCode != "OF"_code && StatusCheck.IsStatus51OrRIChanged(extract)) {
      p.TrxAdjustment =
          ToInt32(static_cast<int64_t>(p.TrxAdjustment) + TrxAAR(p), "the adjustment amount");
    }
    // Comes after the adjustments above, because an offset back to issue has to clear them.
    ReverseToIssue(p, t, pricing, selection, s);
    RebuildReinsurance(p, t, a, selection, s);
    const tLastTrx& prior = t.PriorTrx;
    // The first step after a reversed PC. A reinsurer and treaty absent from the share list take
    // over the last transaction's code, with the full amount at risk as adjustment.
    if (!ReversalMode && prior.Reversal && prior.Code == "PC"_code && p.CurrentTrxCode != "NB"_code) {
      // The name as the cession's X4 carries it into the share list: ten
      // characters, "NOT FOUND " for a treaty the file does not hold.
      const tTreatyImage* const treaty = CessionTreaty(p);
      const std::string name = treaty ? Fit(treaty->Name(), 10) : std::string("NOT FOUND ");
      const std::string listed = REReinsurer(c) + name + "NB;";
      if (p.ShareListText.find(listed) == std::string::npos) {
        SetCode(p, p.LastTrx.Code);
        p.TrxAdjustment = TrxAAR(p);
      }
    }
  }
  if ((MaskBit(13) || (p.ChangeFlags.StatusChangeMask >> 2) & 1u) && p.ChangeDate == date && Bit26())
    SetTrxFlags(p, s.Flags, true);
  if (s.Code == "RS"_code) MakeStatus(c.Status, 1);
  FinishCession(p, t, a, pricing, selection, inputs, s, amountAsFound);
}

// For callers that have already settled code and amounts. It skips the selection, treaty and code
// steps and enters at the recapture test, taking the cession's present amount as the one it was
// found with.
void WriteCessionAfterAmounts(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                              const tSelectionState& selection, const tRunInputs& inputs, int policyYear,
                              tRiderRecord* rider, const std::string& code, const std::string& reason, int32_t date,
                              tCessionFlags& flags) {
  tStep s;
  s.PolicyYear = ToByte(static_cast<int64_t>(policyYear), "the policy year");
  s.Rider = rider;
  s.Code = code;
  s.Reason = reason;
  s.Date = date;
  s.Flags = flags;
  FinishCession(p, t, a, pricing, selection, inputs, s, REAmountAtRisk(Cession()));
  flags = s.Flags;
}

namespace {

// The common ending of both write routes. The pricing factors are copied first, since a recapture
// or an offset zeroes them, and each return below puts them back; a new early return must do so
// too.
void FinishCession(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                   const tSelectionState& selection, const tRunInputs& inputs, tStep& s, int32_t amountAsFound) {
  tREDecodedValues& c = Cession();
  const tFlagGroup& extract = CurrentExtractValues().Status;
  tRiderRecord* rider = s.Rider;
  // 17-18: recapture, then the pieces or the zero-amount rules.
  const tTXFactorBlock keptFactors = pricing.TrxFactors;
  // Recapture is tested before the ceded amounts, so the pricing that follows works with the code,
  // status and factors the recapture has left.
  CheckRecaptureLimit(p, pricing, selection, s);
  CededAmountsOrStop(p, t, a, pricing, s);
  // The pending codes end here: the cession is stored with the amount it was found with, the list
  // entry in hand is marked, and no transaction is written.
  if (p.CurrentTrxCode == "rc"_code || p.CurrentTrxCode == "rl"_code) {
    PriorAmountAtRisk() = amountAsFound;
    RewriteCession(a);
    if (p.RPCursor) p.RPCursor->State = -1;  // the marker: 255
    pricing.TrxFactors = keptFactors;
    return;
  }
  // 20-21
  if (ReversalMode) {
    NegateTrxAmounts(p);
    // A same-date reversal that still has an adjustment is written as a change, with premium only
    // under bit 26. On a plan change its CC is turned back into PC.
    if (p.SameDateReversal && p.TrxAdjustment != 0 && StatusCheck.IsInforceStatus(extract) &&
        p.CurrentTrxCode != "AF"_code) {
      if (ChangeFlag(p, 32) && p.CurrentTrxCode == "CC"_code) SetCode(p, "PC");
      s.Flags.Premium = Bit26();
      s.Flags.Change = true;
    }
  }
  // Only the first policy record carries premium and change, so for any other one the flags set so
  // far are cleared.
  if (PO.Current != PO.Head) {
    SetTrxFlags(p, s.Flags, false);
    p.TrxSwitches[2] = 0;
  }
  // Above error level 2 nothing is written and the last transaction is not saved, so later
  // comparisons still use the one before.
  if (p.PolicyErrorLevel > 2) {
    pricing.TrxFactors = keptFactors;
    return;
  }
  // 22
  if (StatusCheck.IsStatus41(c.Status)) MakeStatus(c.Status, 1);
  if (s.Code == "DH"_code) {
    // On the change date the cession's amount at risk comes off the adjustment, so 0 with 30,000
    // at risk gives -30,000. On other dates the step carries neither premium nor change.
    if (WorkingPaidToDate() == p.ChangeDate) {
      SetTrxFlags(p, s.Flags, true);
      p.TrxAdjustment =
          ToInt32(static_cast<int64_t>(p.TrxAdjustment) - REAmountAtRisk(c), "the adjustment amount");
    } else {
      SetTrxFlags(p, s.Flags, false);
    }
  }
  // The extract's status first: it is rarely one of a recapture, and the
  // code's test is the dearer one.
  if (StatusCheck.IsRecaptureKindStatus(extract) && StatusCheck.IsRecaptureCode(p.CurrentTrxCode, c.Status))
    SetRecaptureCodeByDate(p, s.Flags);
  if (StatusCheck.IsNotTakenKindCode(p.CurrentTrxCode)) {
    const int32_t policyDate = POPolicyDate(PO.Working.Values);
    const bool initial = (StatusCheck.XtrCodeIsS(CurrentExtractValues()) || t.TrxFaceOptions.InitialDates) &&
                         WorkingPaidToDate() == CompanySetUp.InitialDate;
    // A not-taken code reverses premium only from the policy date, or from the company's initial
    // date when the extract or the options ask for it. The adjustment grows only in those cases.
    SetTrxFlags(p, s.Flags, WorkingPaidToDate() == policyDate || initial);
    if (p.TrxSwitches[0])
      p.TrxAdjustment =
          ToInt32(static_cast<int64_t>(p.TrxAdjustment) + TrxAAR(p), "the adjustment amount");
  }
  if (s.Code == "BT"_code && rider != p.BasePolicy && PlanHasSecondLife(p, t)) p.TrxAdjustment = TrxAAR(p);
  if ((((s.Reason == "TR"_code || p.CurrentTrxCode == "RV"_code) && s.Flags.Premium && POLifeFlag(t)) ||
       (p.CurrentTrxCode == "RS"_code && t.TrxExtract.SingleCession)) &&
      PlanHasSecondLife(p, t)) {
    // On a plan with a second life, premium is dropped if another coverage is found; this asks the
    // hook or the list search. It can also switch premium on for a single RS cession.
    s.Flags.Premium = !(t.CessionHooks.AdditionalCoverages
                            ? t.CessionHooks.AdditionalCoverages()
                            : WorkingCessionHasAdditionalCoverage(p, a, inputs, p.CurrentTrxCode, s.Reason));
  }
  if (WritesAmounts(p, t)) {
    WriteAmounts(p, t, p.CurrentTrxCode, s.Reason, pricing.TrxFactors, s.Flags.Premium, s.Flags.Change);
    // Must follow WriteAmounts, since it replaces the reinsurer, share code and status that the
    // recapture record still needs.
    if (p.CurrentTrxCode == "RC"_code && WorkingPaidToDate() == p.ChangeDate)
      WriteRetentionRecord(p, t, a, selection, s.Reason, s.Flags);
  }
  // Set after both records are written and after the retention record may have changed the
  // cession's amount, so the stored value is the final one.
  PriorAmountAtRisk() = REAmountAtRisk(c);
  const std::optional<int32_t> ceded = CededAmount(c, RIFace(RI.Working.Values));
  if ((ceded && *ceded >= 0) || RE.Current) RewriteCession(a);
  SaveLastTransaction(p);
  // The first type letter must be A, F, O, R or S. Any other is reported and replaced by the
  // second letter, and the cession is stored again because the call above already stored it with
  // the wrong one.
  if (!IsTypeLetterAFORS(c.TypeLetter1)) {
    EngineMessage('E', 2, 739, 1, rider, std::string(1, c.TypeLetter2), kMessageCounted);
    c.TypeLetter1 = c.TypeLetter2;
    RewriteCession(a);
  }
  pricing.TrxFactors = keptFactors;
}

}  // namespace
