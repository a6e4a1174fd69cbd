// One coverage of a transaction: whether it is written, its X3 record, its
// cessions, and the small operations around it (expiry, the order of the
// cessions, the ratings).
#include "records/txlayout.h"
#include "reinsurance/coveragetransactions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/errorobject.h"
#include "core/picture.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/txreader.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/directpremium.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/originalre.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/trailerlookup.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

using namespace txlayout::literals;

namespace {

bool ExtractTerminates() { return StatusCheck.IsTerminationStatus(CurrentExtractValues().Status); }

// What a coverage changes only for its own duration: put back on every way
// out of WriteRider.
class tCoverageScope {
 public:
  // The snapshot is taken when the scope is made. WriteRider makes it after storing this
  // coverage's policy year and before CheckRiderExpiry, the step that can turn on ReversalMode,
  // zero the factors, set the switches and move the year back.
  tCoverageScope(tPolicyInHand& p, tPricingState& pricing)
      : p_(p),
        pricing_(pricing),
        reversal_(ReversalMode),
        factors_(pricing.TrxFactors),
        switches_(p.TrxSwitches),
        policyYear_(p.CurrentTrx.PolicyYear) {}
  ~tCoverageScope() {
    ReversalMode = reversal_;
    pricing_.TrxFactors = factors_;
    // The switches are put back only on an early way out. A coverage that reaches the end of
    // WriteRider has set them itself and calls KeepSwitches first.
    if (!keepSwitches_) p_.TrxSwitches = switches_;
    if (!keepPolicyYear_) p_.CurrentTrx.PolicyYear = policyYear_;
  }
  // A copy would put the saved values back a second time, at the end of its own life.
  tCoverageScope(const tCoverageScope&) = delete;
  tCoverageScope& operator=(const tCoverageScope&) = delete;
  // A coverage that ran its course: the switches are its own from here.
  void KeepSwitches() { keepSwitches_ = true; }
  void KeepPolicyYear() { keepPolicyYear_ = true; }

 private:
  tPolicyInHand& p_;
  tPricingState& pricing_;
  uint8_t reversal_;
  tTXFactorBlock factors_;
  std::array<uint8_t, 3> switches_;
  uint8_t policyYear_;
  bool keepSwitches_ = false;
  bool keepPolicyYear_ = false;
};

// Null both when no RI record is current and when the record has no cessions, so callers need one
// test for the two cases.
tRENode* FirstCessionOfCoverage() { return RI.Current ? RI.Current->Cessions : nullptr; }

}  // namespace

uint16_t ClearRiderBit(uint16_t mask, int rider) {
  // A number outside 1 to 16 has no bit in the mask and would make the shift invalid, so the mask
  // comes back as it was. CheckRiderExpiry relies on this when it passes 0 for a null rider.
  if (rider < 1 || rider > 16) return mask;
  // With mask 7 and rider 2 the bit cleared is 2, which leaves 5.
  return static_cast<uint16_t>(mask & ~(1u << (rider - 1)));
}

// True means that the coverage was expired before and nothing was changed. False covers two cases,
// a coverage that stays in force and one that expires now; the caller tells them apart by the
// code, which becomes "EX" in the second. The RI, RE and PO working records must be those of this
// coverage.
bool CheckRiderExpiry(const tEngineRun& run, tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s,
                      tRiderRecord* rider, std::string& code, std::string& reason, int policyYear, int32_t& date) {
  tRIDecodedValues& ri = RI.Working.Values;
  if (StatusCheck.IsExpiredStatus(ri.Status)) return true;
  // Without a hook no coverage expires here. The hook is given the address of `date`, so the date
  // may already differ from the caller's when the hook says yes.
  if (!run.IsRiderExpired ||
      !run.IsRiderExpired(code, ToByte(static_cast<int64_t>(policyYear), "the policy year"), &date))
    return false;
  MakeStatus(ri.Status, 4);
  if (RI.Current) {
    // The status was set in the working record; the stored node needs it too, and its cessions
    // follow from the same value.
    RI.Current->Values.Status = ri.Status;
    SetREStatuses(s, ri.Status, *RI.Current);
  }
  tPODecodedValues& po = PO.Working.Values;
  // The base policy's expiry is kept in the PO status itself, while another coverage has its bit
  // taken out of the rider mask.
  if (rider == p.BasePolicy)
    po.Status = ri.Status;
  else
    SetPORiderMask(po, ClearRiderBit(PORiderMask(po), rider ? rider->RiderNumber : 0));
  if (PO.Current) PO.EncodeRecord(*PO.Current);
  code = "EX";
  reason = "TR";
  EngineMessage('M', 1, 1104, 1, rider, "Dur:" + FormatPictureText("BB", p.CurrentTrx.PolicyYear), kMessageCounted);
  // The reversal goes back to the date the working cession is paid to. With benefit period kind 2
  // the date stays as the hook left it.
  if (!rider || rider->BenefitPeriodKind != 2) date = REPaidTo(RE.Working.Values);
  pricing.TrxFactors.PeriodFactor = 0;
  pricing.TrxFactors.ShareFactor = 0;
  // Both branches leave a zero character at the front of the suffix. An empty suffix has no
  // character to overwrite, so it is given one.
  if (!p.LastTrx.KeySuffix.empty())
    p.LastTrx.KeySuffix[0] = '\0';
  else
    p.LastTrx.KeySuffix = std::string(1, '\0');
  p.TrxSwitches[0] = p.TrxSwitches[1] = 1;
  ReversalMode = 1;
  // An expiry found in policy year 6 is written for year 5. Only CurrentTrx is moved; the caller's
  // own `policyYear` stays at 6.
  p.CurrentTrx.PolicyYear = ToByte(static_cast<int64_t>(policyYear) - 1, "the policy year");
  return false;
}

void RestructureRE(tTransactionState& t) {
  if (!RI.Current) return;
  // The nodes are gathered first so that they can be reached from both ends by index; the list is
  // walked through Next alone.
  std::vector<tRENode*> nodes;
  for (tRENode* n = RI.Current->Cessions; n; n = n->Next) nodes.push_back(n);
  uint8_t inForce = 0;
  for (tRENode* n : nodes)
    if (StatusCheck.IsInforceStatus(n->Values.Status)) inForce = IncrementByte(inForce, "the cession count");
  RICessionCount(RI.Working.Values) = inForce;
  // The count goes into the working record and the node alike, and before the test for two nodes,
  // so a coverage with one cession or none gets its count as well.
  RICessionCount(RI.Current->Values) = inForce;
  RI.Current->Changed = 1;
  if (nodes.size() < 2) return;
  // Swaps the contents of two cessions; each node keeps its own number,
  // link, marks and place in the data file.
  auto swap = [&t](tRENode& a, tRENode& b) {
    std::swap(a.Image, b.Image);
    std::swap(a.BeforeImage, b.BeforeImage);
    std::swap(a.Values, b.Values);
    std::swap(a.ExtraByte, b.ExtraByte);
    std::swap(a.New, b.New);
    // Swapping Values took the cession numbers along. Swapping the number back, in the key and in
    // the record field, leaves each node with the number it had.
    std::swap(a.Values.Key.CessionNumber, b.Values.Key.CessionNumber);
    std::swap(RECessionNumber(a.Values), RECessionNumber(b.Values));
    tCessionMarks& ma = CessionMarks(t, &a);
    tCessionMarks& mb = CessionMarks(t, &b);
    std::swap(ma.Reissue, mb.Reissue);  // the reissue mark stays with the node
    // With Reissue true on a and false on b, the line before makes them false and true, and this
    // one brings back true and false. The other marks change sides with the contents.
    std::swap(ma, mb);
    a.Changed = b.Changed = 1;
  };
  size_t front = 0, back = nodes.size() - 1;
  while (front < back) {
    tRENode& f = *nodes[front];
    tRENode& b = *nodes[back];
    if (!StatusCheck.IsInforceStatus(f.Values.Status) && StatusCheck.IsInforceStatus(b.Values.Status)) {
      swap(f, b);
      // After the swap b holds the contents that are not in force, so the bit goes on b. A status
      // of 4 becomes 132.
      MakeStatus(b.Values.Status, static_cast<uint8_t>(b.Values.Status[0] | 0x80));
    }
    ++front;
    if (front < back) --back;
  }
  // The contents of the current node may have been swapped, so the working record is read from it
  // again; otherwise later steps would use the old cession's values.
  if (RE.Current) RE.LoadRecord(RE.Current);
}

// Compares the code and the amount of both flat extra groups in the RI working record. The class
// is not part of this test. Without a current PO record there is no insured to look up, and the
// answer is false.
bool RatingsChanged(tSelectionState& s) {
  if (!PO.Current) return false;
  const tInsuredExtractValues& x = InsuredExtract(s, PO.Current);
  const tRIDecodedValues& ri = RI.Working.Values;
  if (RIFlatExtra1Code(ri) != x.FlatExtra1Code) return true;
  if (RIFlatExtra1Cents(ri) != x.FlatExtra1) return true;
  if (RIFlatExtra2Code(ri) != x.FlatExtra2Code) return true;
  if (RIFlatExtra2Cents(ri) != x.FlatExtra2) return true;
  return false;
}

bool UpdateRIRatings(const tPolicyInHand& p, tSelectionState& s, tRINode& ri, tRiderRecord* rider) {
  // A working cession paid to a date before the change date leaves the record as it is, which is
  // reported as no change.
  if (!rider || REPaidTo(RE.Working.Values) < p.ChangeDate) return false;
  // The class is held in thousandths, so a factor of 1.5 becomes 1500.
  const int16_t rating = ToInt16(rider->RatingFactor * 1000.0, "the coverage's class");
  tRIDecodedValues& v = ri.Values;
  // The flat extras are taken over for the base policy alone; any other coverage gets just its
  // class.
  if (rider == p.BasePolicy && PO.Current) {
    const tInsuredExtractValues& x = InsuredExtract(s, PO.Current);
    v.Byte81 = x.FlatExtra1Code;
    v.Amount61 = x.FlatExtra1;
    v.Byte42 = x.FlatExtra2Code;
    v.Amount69 = x.FlatExtra2;
  }
  const int16_t previous = RIRatingFactor(v);
  RIRatingFactor(v) = rating;
  // New flat extras alone do not make this true.
  return previous != rating;
}

void WriteRider(const tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                tPricingState& pricing, tSelectionState& s, const tRunInputs& inputs, int policyYear,
                tRiderRecord* rider, const std::string& code, const std::string& reason, bool keepRider, int32_t date) {
  if (!rider) return;
  // The conversion comes before anything is changed, so a year that does not fit a byte throws
  // with the state untouched.
  const uint8_t year = ByteOrFail(static_cast<int64_t>(policyYear), "the policy year");
  // Own copies, because CheckRiderExpiry rewrites code and reason when the coverage expires now.
  std::string trxCode = code, trxReason = reason;
  // 1-2: ratings, and a coverage without cessions writes nothing.
  if (!ReversalMode && !p.RenewalFlag) UpdateRIRatings(p, s, RI.Working, rider);
  tRENode* first = FirstCessionOfCoverage();
  if (!first) return;
  RE.Current = first;
  // Must come before the expiry check, which reads the paid-to date from the working cession.
  RE.LoadRecord(first);
  // 3: what the coverage may change is put back on every way out.
  p.CurrentTrx.PolicyYear = year;
  p.PremiumPieces = tCessionPremiums{};
  p.CessionRateSources.fill(0);
  tCoverageScope scope(p, pricing);
  // 4: an expired coverage.
  const bool expired = CheckRiderExpiry(run, p, pricing, s, rider, trxCode, trxReason, policyYear, date);
  // This concerns coverages that had expired earlier. One that expires now came back as false and
  // goes on as an "EX" reversal.
  if (expired && trxCode != "RS"_code && trxCode != "NB"_code && !ExtractTerminates()) return;
  // 5: an extract-supplied base premium.
  if (rider->ExtractPremium.Actual > 0 || rider->ExtractPremium.Annual > 0)
    p.CessionRateSources[kSourceBase] = 4;
  // 6: the transaction face; refused: nothing is written.
  if (SetTrxFace(p, t, a, pricing, inputs, trxCode, keepRider, date)) return;
  double premiumFactor = 1.0;
  // Without this, CalculateDirectPremiums could end up reading rates left by the coverage priced
  // before, as one of its paths reads the block without filling it.
  ClearRateBlocks(pricing);
  PH.Image = rider->Plan;
  // A reversal looks for the plan by the code in the RI record instead of relying on the
  // coverage's own plan. The flag keeps a failed search for later steps; outside a reversal it is
  // not touched.
  if (ReversalMode)
    t.PlanHeaderNotFound = !PH.FindPlan(RIPlanCode(RI.Working.Values), PH.Image, rider->IssueAge);
  SetUpCoveragePricing(p, pricing, PH.Image,
                       p.BasePolicy && p.BasePolicy != rider ? p.BasePolicy->Plan : PH.Image);
  if (!RPFlagForCode(rider->TrailerAmounts[2])) CalculateDirectPremiums(p, pricing, rider->IssueAge, policyYear);
  pricing.SavedRateSources = p.CessionRateSources;
  const uint8_t savedChange = p.TrxSwitches[1];
  const uint8_t savedPremiumState = p.PolicyState.MorePremiumPieces;
  SaveIteratorRI();
  // The steps above are handed the engine state and may have moved the cursor, so it is set to the
  // first cession again before its paid-to date is tested.
  RE.Current = FirstCessionOfCoverage();
  if (RE.Current) RE.LoadRecord(RE.Current);
  // 6.6: paid beyond the transaction.
  if (REPaidTo(RE.Working.Values) >= date && !ReversalMode) {
    const bool goOn = trxCode == "NB"_code || trxCode == "RS"_code || trxCode == "BA"_code || trxCode == "rl"_code ||
                      p.PaymentAdjustmentFlag || ExtractTerminates();
    if (!goOn) return;
  }
  // 6.7: the X3 record, with the coverage date and cessions of the coverage
  // in hand (never those of a coverage written before, another policy's).
  p.CurrentTrx.Face = GetFaceForDate(p, RIFace(RI.Working.Values), date);
  LoadTXCoverageView(t.TXBlocks.TXCoverage);
  N7TX.X3.ProcessData(t.TXBlocks, p.ChangeDate, date, trxCode, trxReason);
  N7TX.WriteX3();
  p.OffsetsPending = 1;
  // The text is gathered over the cessions of one coverage and reported after the loop, so it has
  // to start empty for each.
  t.MissingRatesText.clear();
  t.RestructureNeeded = false;
  const int yearsSinceUW = POYearsSinceUW(PO.Working.Values);
  if (TraceObject.IsEnabled)
    EngineTrace(20100, 1, rider,
                trxReason + "|" + trxCode + " Age:" + FormatPictureText("BBB", rider->IssueAge) + " Dur:" +
                    FormatPictureText("BBB", policyYear) + "; YrsSinceUW:" + FormatPictureText("BBB", yearsSinceUW) +
                    " Fraction:" + FormatPictureText("ZZZ.ZZZZ", pricing.TrxFactors.PeriodFactor));
  // 6.10: the cessions of the coverage.
  bool stopped = false;
  // The first cession is in the working record as loaded for the paid-to
  // test above: nothing since writes a cession, the working record or the
  // cursor, so it is not loaded again.
  const tRENode* inWorking = RE.Current;
  for (tRENode* n = FirstCessionOfCoverage(); n; n = n->Next) {
    if (n->Values.Key.RiderNumber != rider->RiderNumber) continue;
    if (n != inWorking || RE.Current != n) {
      RE.Current = n;
      RE.LoadRecord(n);
    }
    // The skipped load holds for one cession only. Writing a cession uses the working record, so
    // the later ones are loaded from their nodes.
    inWorking = nullptr;
    WriteRiderReinsurance(p, t, a, pricing, s, inputs, policyYear, rider, trxCode, trxReason, keepRider, date);
    // An error level above 2 ends the coverage. Its X3 is already written, but LastWrite is not
    // set and the scope puts the switches back.
    if (p.PolicyErrorLevel > 2) {
      stopped = true;
      break;
    }
  }
  if (stopped) return;
  // 6.11: the order of the cessions.
  if (ReversalMode && p.ChangeDate == date && p.CurrentTrxCode == "CC"_code)
    a.OriginalRE.RebuildRider(p, *p.BasePolicy);
  // Looks at the first two cessions only, and just ever turns the flag on, so a request raised
  // while the cessions were written still stands.
  if (RI.Current && RI.Current->Cessions && RI.Current->Cessions->Next &&
      !StatusCheck.IsInforceStatus(RI.Current->Cessions->Values.Status) &&
      StatusCheck.IsInforceStatus(RI.Current->Cessions->Next->Values.Status))
    t.RestructureNeeded = true;
  if (t.RestructureNeeded) RestructureRE(t);
  // 6.12
  rider->InforceAmtAtRisk = rider->AmtAtRisk;
  if (!rider->Next && !ReversalMode && !p.RenewalFlag) a.OriginalRE.Clear(p);
  // 6.13: missing rates.
  if (!t.MissingRatesText.empty()) {
    const bool own = REReinsurer(RE.Working.Values) == CompanySetUp.CedingCompanyCode;
    // Year 1 with the ceding company's own code gives 418; a later year with another reinsurer
    // gives 407.
    const uint16_t number = static_cast<uint16_t>(407 + (policyYear == 1 ? 10 : 0) + (own ? 1 : 0));
    int level = 1;
    if (TrailerModeApplies(p, t) && pricing.Trailer.Found[TrailerFoundIndex('P')]) {
      level = 3;
      const uint8_t mode = t.TrxFaceOptions.TrailerMode;
      // In mode 2, policy year 4 with YearsAdjust 3 leaves 1, so the level drops from 3 to 2. A
      // reversal in mode 0 is lowered twice, to 1.
      if ((mode == 2 && policyYear - t.YearsAdjust == 1) || ReversalMode) --level;
      if (mode == 0) --level;
    }
    std::string rateKey = rider->PremiumKey;
    while (!rateKey.empty() && rateKey.back() == ' ') rateKey.pop_back();
    const std::string treatyKey = RETreatyKey(RE.Working.Values);
    // The missing-rates text is not empty here, so dropping its first character with substr(1)
    // cannot fail.
    const std::string text = std::string(1, rider->TrailerCode) + " " + RIPlanCode(RI.Working.Values) +
                             t.MissingRatesText.substr(1) + " " + p.CurrentTrxCode + " Dur" +
                             FormatPictureText("BBB", policyYear) + " Age" + FormatPictureText("BBB", rider->IssueAge) +
                             tX5Class::SourceCodeText(p.CessionRateSources[kSourceBase]) + "<" + rateKey + ">" +
                             "<" + treatyKey + ":" + GetTYName(p, pricing, s, treatyKey) + ">";
    EngineMessage('W', static_cast<uint8_t>(level), number, 1, nullptr, text, kMessageCounted);
    if (!p.PendingNoteText.empty())
      EngineMessage('E', own ? 2 : 3, 150, 1, rider, p.PendingNoteText, kMessageCounted);
  }
  // 6.14: the coverage's write flags.
  rider->LastWrite = {1, ReversalMode, p.CurrentTrxCode, p.CurrentTrx.Reason};
  // 6.15
  SetRIPremiums(p, pricing, "PX", premiumFactor);
  // 6.16: the change switch as the coverage found it, the premium switch as
  // the policy state had it before the cessions.
  p.TrxSwitches[1] = savedChange;
  p.TrxSwitches[0] = savedPremiumState;
  scope.KeepSwitches();
}
