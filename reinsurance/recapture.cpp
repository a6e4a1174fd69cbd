// Recapture for a reinsurer: reversal pieces back to the recapture date and
// pay pieces forward again for the company's own account.
#include "reinsurance/recapture.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/dates.h"
#include "core/errorobject.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "files/treaty.h"
#include "records/txreader.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

using rebuild::WorkingPolicyDate;

namespace {


// The cession's ceded face (its fixed amount) and amounts at risk.
int64_t& CededFace() { return RE.Working.Values.CededAmount; }
// A reference into the RE working record: loading another cession replaces the value behind it.
int32_t& AmountAtRisk() { return REAmountAtRisk(RE.Working.Values); }
int32_t& PriorCeded() { return REPriorCeded(RE.Working.Values); }
// Worked out from the face in the RI working record, so the cession's own coverage must be loaded
// in RI first.
int64_t CurrentCededAmount() { return RECededAmount(RE.Working.Values, RIFace(RI.Working.Values)); }


std::string Upper(std::string s) {
  // The cast keeps characters above 127 from reaching toupper as negative numbers, for which it is
  // undefined.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// `ratio` is a fraction: 0.25, 100000 and 25000 give " 25.0000% of 100000=25000".
std::string RatioText(double ratio, int64_t face, int64_t amount) {
  char buf[96];
  std::snprintf(buf, sizeof buf, " %.4f%% of %lld=%lld", ratio * 100, static_cast<long long>(face),
                static_cast<long long>(amount));
  return buf;
}


// The rider marker of the participation entry: 255 as a byte.
void MarkRP(const tPolicyInHand& p) {
  if (p.RPCursor) p.RPCursor->State = -1;
}

}  // namespace

void tRecapture::LoadSplitCession() {
  // Once the base coverage's recaptured part has its own cession, later pieces must start from
  // that one and not from the part that stays ceded. Before a split this does nothing.
  if (SplitCession) {
    RE.Current = SplitCession;
    RE.LoadRecord(SplitCession);
  }
}

// Handles one recapture entry: pieces go back from the paid-to date to the recapture date, then,
// after the turn in step 4, forward to CessionDateCopy. For each piece ModalSplit runs first,
// because it measures from the paid-to date that writing the piece moves.
void tRecapture::WritePieces(bool firstNode) {
  KeptCode = p.CurrentTrxCode;
  KeptReason = p.CurrentTrx.Reason;
  p.Rider = node_.Rider;
  RI.Current = node_.Coverage;
  RE.Current = node_.Cession;
  SplitCession = nullptr;
  if (RI.Current) RI.LoadCurrent();
  if (RE.Current) RE.LoadRecord(RE.Current);
  // Everything written for the policy so far is replaced by what follows.
  if (firstNode) {
    // Done for the first entry only: a roll-back at a later one would remove the pieces just
    // written for those before it.
    N7TX.RollBackPolicy(N7TX.PolicyStart);
    // The roll-back took the policy's X2 records with it; a reversal piece
    // writes none for an insured of the file, so they are written again
    // here or the pieces would stand under no X2 of their policy.
    if (!t.RecapturePieceSink) {
      const auto keptMode = ReversalMode;
      ReversalMode = 0;
      N7TX.WriteX2RecordsForAllInsuredsOnPolicy(t.TXBlocks, 1);
      ReversalMode = keptMode;
    }
  }
  tTreatyImage treaty;
  if (TY.Opened) TY.FindAndReadRecord(node_.TreatyKey, treaty);
  FindRPRecord(node_.CedingCompanyCode);
  // Must stand before StartRecapture, which turns ReversalMode on and would make the second test
  // false. Once set, the mark stays set.
  p.PolicyState.RegularAfterReversal =
      p.PolicyState.RegularAfterReversal || (p.PolicyState.ReversalSeen && !ReversalMode) ? 1 : 0;

  StartRecapture();
  const int32_t recaptureDate = node_.RecaptureDate;
  const std::string& reason = p.CurrentTrx.Reason;

  // 1. The status, and a part year back to the last anniversary.
  if (StatusToGive[0] != StatusNumbers[kStatusEntryRecapture31 + 2] &&
      StatusToGive[0] != StatusNumbers[kStatusEntryRecapture31 + 3] && CurrentCededAmount() == node_.FixedAmount)
    RE.Working.Values.Status = StatusToGive;
  if (LastAnniversary % 10000 != WorkingPaidToDate() % 10000 && recaptureDate < LastAnniversary) {
    ModalSplit(LastAnniversary);
    WriteRecapturePiece(LastAnniversary, p.CurrentTrxCode, reason);
    LastAnniversary = StepModalDate(LastAnniversary, -12, "recapture anniversary");
  }
  // 2. Whole years back.
  while (recaptureDate < LastAnniversary) {
    // With policy date 20100315, paid-to date 20200315 and recapture date 20170915, this loop
    // writes pieces back to 20190315 and 20180315, and step 3 writes the rest. The test is strict,
    // so a recapture date on an anniversary is also left to step 3.
    ModalSplit(LastAnniversary);
    // Replaces the factors ModalSplit has just worked out: a whole year does not depend on the
    // number of modes in it.
    pricing.TrxFactors.ModeFactor = 1.0;
    pricing.TrxFactors.PeriodFactor = -1.0;
    pricing.TrxFactors.ShareFactor = -1.0;
    WriteRecapturePiece(LastAnniversary, "CC", "CH");
    LastAnniversary = StepModalDate(LastAnniversary, -12, "recapture anniversary");
  }
  // 3. Back to the recapture date.
  if (!(recaptureDate >= WorkingPaidToDate() && PieceWritten)) {
    // Skipped only if the paid-to date has reached the recapture date and a piece exists. If the
    // dates are equal and nothing was written, a piece still goes out, with the zero mode and
    // share factors ModalSplit gives for equal dates.
    ModalSplit(recaptureDate);
    MarkRP(p);
    WriteRecapturePiece(recaptureDate, RecaptureCode, PendingReason);
  }
  // 4. Turn to paying for the company's own account.
  if (p.RPCursor && p.Rider == node_.Rider) {
    // Taken back whole, the cession in hand becomes the company's own. After a split that falls to
    // the new cession loaded next, and the remaining part keeps its reinsurer.
    if (!SplitMade) REReinsurer(RE.Working.Values) = CompanySetUp.CedingCompanyCode;
    LoadSplitCession();
    if (SplitMade && SplitCession) {
      // The part split off is the part taken back: from here on it is the
      // company's own, under the recapture status.
      REReinsurer(RE.Working.Values) = CompanySetUp.CedingCompanyCode;
      RE.Working.Values.Status = StatusToGive;
      EncodeCession(p);
    }
    p.RPCursor->Reinsurer = p.CurrentTrx.ShareCode;
    MarkRP(p);
    p.CurrentTrxCode = RecaptureCode;
    p.ChangeFlags.PendingReason = {'N', 'B'};
    p.CurrentTrx.Reason = "NB";
    // From here ModalSplit and WriteRecapturePiece take their pay branches. The two marks are
    // cleared so that step 7 judges by pay pieces and not by the reversals.
    ReversalMode = 0;
    ReversedOnRecaptureDate = PieceWritten = false;
  }
  // 5. To the next anniversary.
  if (WorkingPaidToDate() % 10000 != WorkingPolicyDate() % 10000) {
    // The policy's month and day in the paid-to year, or a year later if that has passed: paid to
    // 20170915 with policy date 20100315 gives 20170315, then 20180315.
    NextAnniversary = WorkingPaidToDate() / 10000 * 10000 + WorkingPolicyDate() % 10000;
    if (NextAnniversary < WorkingPaidToDate()) NextAnniversary += 10000;
    ModalSplit(NextAnniversary);
    p.ChangeDate = NextAnniversary;
    WriteRecapturePiece(NextAnniversary, p.CurrentTrxCode, p.CurrentTrx.Reason);
  }
  // 6. Whole years forward.
  for (int32_t d = WorkingPaidToDate() + 10000; d < node_.CessionDateCopy; d += 10000) {
    // Adding 10000 changes the year alone, so 20200229 becomes 20210229, which is no date and ends
    // the recapture here. The last stretch, up to CessionDateCopy itself, is left to step 7.
    if (IsInvalidDate(d)) throw tEngineRangeError("recapture: pay piece date " + Num(d));
    ModalSplit(d);
    pricing.TrxFactors.ModeFactor = pricing.TrxFactors.PeriodFactor =
        pricing.TrxFactors.ShareFactor = 1.0;
    p.ChangeDate = d;
    WriteRecapturePiece(d, p.CurrentTrxCode, "CH");
    // Set again after each year, because WriteRecapturePiece puts KeptCode back once a pay piece
    // is out.
    p.CurrentTrxCode = "RL";
  }
  // 7. The rest up to the paid-to date at recording.
  if (!(WorkingPaidToDate() >= node_.CessionDateCopy && PieceWritten)) {
    ModalSplit(node_.CessionDateCopy);
    WriteRecapturePiece(node_.CessionDateCopy, p.CurrentTrxCode, p.CurrentTrx.Reason);
  }
  p.PolicyState.RecapturePending = 0;
  p.CurrentTrxCode = KeptCode;
}

void tRecapture::StartRecapture() {
  const int32_t paidTo = node_.CessionDate;
  // The anniversary in the paid-to year, moved back a year if it lies after the paid-to date or if
  // there is something to reverse. Paid to 20200315 on an anniversary and recaptured earlier, it
  // becomes 20190315, the end of the first whole-year piece.
  LastAnniversary = paidTo / 10000 * 10000 + WorkingPolicyDate() % 10000;
  if (paidTo < LastAnniversary || node_.RecaptureDate < paidTo) LastAnniversary -= 10000;
  ReverseTo = node_.RecaptureDate;
  Months = MonthsBetween(paidTo, node_.RecaptureDate);
  SavedFactors = pricing.TrxFactors;
  ReversalMode = 1;
  EngineTrace(20230, 0, tMessageAbout::Rider,
              "Reverse to:" + Num(node_.RecaptureDate) + " RE.PaidToDate:" + Num(paidTo) + " TY:" + node_.TreatyKey +
                  ":" + node_.CedingCompanyCode + ":" + GetTYName(p, pricing, s, node_.TreatyKey));
  SplitMade = SplitPending = false;
  SplitRider = SplitCount = 0;
  SplitCode.clear();
  StatusToGive = PO.Working.Values.Status;
  RecaptureCode = Upper(p.CurrentTrxCode);
  PendingReason = std::string(p.ChangeFlags.PendingReason.data(), 2);
  // A policy already in recapture status 31 to 34 keeps its own code and status for the pieces;
  // otherwise code RC and the general recapture status are used.
  if (!StatusCheck.IsRecapture31to34(PO.Working.Values.Status)) {
    RecaptureCode = "RC";
    StatusToGive = tFlagGroup{};
    MakeStatus(StatusToGive, StatusNumbers[kStatusEntryRecapture]);
  }
  // The pieces are measured from this date, so it must hold the entry's date before the first
  // ModalSplit.
  WorkingPaidToDate() = paidTo;
  ReversedOnRecaptureDate = PieceWritten = false;
}

void tRecapture::ModalSplit(int32_t date) {
  LoadSplitCession();
  // Dates are yyyymmdd numbers, so the difference divided by 10000 counts completed years:
  // 20170915 less 20100315 is 70600, giving 7, while 20170115 gives 69800 and 6.
  PolicyYear = (date - WorkingPolicyDate()) / 10000 + YSU() + (ReversalMode ? 1 : 0);
  // These zeros remain if `date` equals the paid-to date, as there is then no stretch to count.
  pricing.TrxFactors = tTXFactorBlock{0, 0, 0};
  const int32_t low = std::min(date, WorkingPaidToDate());
  const int32_t high = std::max(date, WorkingPaidToDate());
  if (date != WorkingPaidToDate()) {
    const int mpm = p.PolicyState.MonthsPerMode;
    // Steps down from the later date by whole modes until it falls below the earlier one, then
    // goes one mode up again. From 20180315 to 20171001 with 3 months per mode, `first` is
    // 20171215: one full mode, and the days down to 20171001 become the partial one. The mode
    // length must be above 0 for the loop to end.
    int32_t d = StepModalDate(high, mpm, "recapture modal split");
    while (d >= low) d = StepModalDate(d, -mpm, "recapture modal split");
    const int32_t first = StepModalDate(d, mpm, "recapture modal split");
    const int full = MonthsBetween(first, high) / mpm;
    double partial = 0;
    if (first != low) {
      int32_t reference = ReversalMode ? WorkingPaidToDate() : date;
      partial = ProRataFactor(p, pricing, first, low, 1, "LastAnniversary", "RE.PaidToDate", false, false, false,
                              reference, reference);
    }
    const double modeFactor = p.Rider ? p.Rider->PremiumFactor : 1.0;
    // Negative in both directions. Two full modes at a premium factor of 0.26 give -0.52.
    pricing.TrxFactors.ModeFactor = -(full + partial) * modeFactor;
    pricing.TrxFactors.PeriodFactor = 1.0;
    char text[160];
    std::snprintf(text, sizeof text, "=(%d+%g)*%.5f=%.5f", full, partial, modeFactor, pricing.TrxFactors.ModeFactor);
    EngineTrace(20009, 0, tMessageAbout::Rider,
                "(FullModes + PartialModes) * (" + Num(low) + " to " + Num(high) + ") : MonthsInMode=" + Num(mpm) +
                    " = " + text);
  }
  // Paying differs from reversing by this sign alone: -0.52 goes with a period factor of 1 in
  // reversal and -1 in pay.
  if (!ReversalMode) pricing.TrxFactors.PeriodFactor = -pricing.TrxFactors.PeriodFactor;
  pricing.TrxFactors.ShareFactor = pricing.TrxFactors.ModeFactor;
}

void tRecapture::WriteRecapturePiece(int32_t date, const std::string& codeIn, const std::string& reason) {
  LoadSplitCession();
  const bool onAnniversary = date % 10000 == WorkingPolicyDate() % 10000;
  // A date inside a policy year belongs to the year begun; on an anniversary a reversal belongs to
  // the year starting there and a payment to the year ending there. With policy date 20100315 and
  // YSU() at 0, 20170915 gives 8, and 20180315 gives 9 in reversal and 8 in pay. The result must
  // fit the byte stored below.
  const int year = CheckedPolicyYear(int64_t{(date - WorkingPolicyDate()) / 10000} + YSU() +
                                         (!onAnniversary ? 1 : (ReversalMode ? 1 : 0)),
                                     "recapture piece");
  PolicyYear = year;
  p.CurrentTrx.PolicyYear = static_cast<uint8_t>(year);
  ChangeFlag = !(ReversedOnRecaptureDate && PieceWritten);
  // Must run before the premium flag is settled, since the test on Ratio below uses what it works
  // out.
  SplitRecapturedAmount();
  PremiumFlag = tREIndexClass::FlagBit26(RE.Working);
  // For a partial recapture, or after the recapture date has been reached, the flag survives only
  // under reason NB.
  if ((ReversedOnRecaptureDate && PieceWritten) || Ratio < 1) PremiumFlag = reason == "NB" && PremiumFlag;
  if (!t.RecapturePieceSink) N7TX.WriteX2RecordsForAllInsuredsOnPolicy(t.TXBlocks, 1);
  char fraction[48];
  std::snprintf(fraction, sizeof fraction, "Dur %d Fraction %.4f%%", year,
                pricing.TrxFactors.ShareFactor * 100);
  EngineTrace(20232, 0, tMessageAbout::Rider,
              node_.CedingCompanyCode + ":" + node_.TreatyKey + (ReversalMode ? " reverse" : " pay") +
                  " to:" + Num(date) + " RE.PaidToDate:" + Num(WorkingPaidToDate()) + fraction);
  // The piece ending on the recapture date carries the recapture code, whatever the caller passed.
  const std::string code = date == ReverseTo ? RecaptureCode : codeIn;
  p.CurrentTrx.Reason = reason;
  p.CurrentTrxCode = code;
  if (!t.RecapturePieceSink && (ReversalMode || code == "EX")) NegateTrxAmounts(p);
  // The participation entry of the recaptured treaty.
  if (FindRPRecord(node_.CedingCompanyCode) || FindRPRecord(CompanySetUp.CedingCompanyCode)) {
    MarkRP(p);
    // A sink receives the piece as data in place of the written records. WriteRecaptureForRiders
    // is then not run, so the paid-to date does not move and no cession is split.
    if (t.RecapturePieceSink) {
      p.CurrentTrx.ShareCode = REReinsurer(RE.Working.Values);
      t.RecapturePieceSink(
          {date, code, reason, year, ReversalMode != 0, pricing.TrxFactors});
    } else {
      WriteRecaptureForRiders(date, code, reason);
    }
    if (ReversalMode && date == ReverseTo) ReversedOnRecaptureDate = true;
    if (!ReversalMode) {
      // The first pay piece goes out under the code and reason it was given; what follows it falls
      // back to the kept code and reason RL.
      p.CurrentTrxCode = KeptCode;
      p.CurrentTrx.Reason = "RL";
      p.ChangeFlags.PendingReason = {'R', 'L'};
      RecaptureCode = "RL";
      MarkRP(p);
    }
  }
  PieceWritten = true;
}

void tRecapture::WriteRecaptureForRiders(int32_t date, const std::string& code, const std::string& reason) {
  tRiderRecord* keptRider = p.Rider;
  tRINode* keptRI = RI.Current;
  tRENode* keptRE = RE.Current;
  tRPRecord* keptRP = p.RPCursor;
  // Taken before the first write, because that may split the base cession and change both marks.
  // Each further coverage starts from these values and so can make its own split.
  const bool keptMade = SplitMade, keptPending = SplitPending;
  WriteRecaptureCession(date, code, reason);
  p.RPCursor = keptRP;
  const bool last = !node_.Coverage || !node_.Coverage->Next;
  // The further coverages are walked only if the first one is not in force.
  if (!(node_.Coverage && StatusCheck.IsInforceStatus(node_.Coverage->Values.Status)) && !last) {
    tRiderRecord* rider = node_.Rider ? node_.Rider->Next : nullptr;
    // Riders and coverages advance together, so both lists must be in the same order; the walk
    // ends with the shorter one.
    for (tRINode* coverage = node_.Coverage->Next; coverage && rider; coverage = coverage->Next, rider = rider->Next) {
      p.Rider = rider;
      RI.Current = coverage;
      RI.LoadCurrent();
      ResetCededAmounts();
      SplitMade = keptMade;
      SplitPending = keptPending;
      for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next) {
        if (SplitPending && !SplitMade && cession->Values.Key.CessionNumber < SplitCount) continue;
        if (cession->Values.CedingCompanyCode != node_.CedingCompanyCode) continue;
        RE.Current = cession;
        RE.LoadRecord(cession);
        WriteRecaptureCession(date, code, reason);
      }
    }
  }
  p.Rider = keptRider;
  RI.Current = keptRI;
  RE.Current = keptRE;
  // The walk has moved the working records to other coverages. Reloading brings them back in line
  // with the restored cursors and drops what was not encoded.
  if (RI.Current) RI.LoadCurrent();
  if (RE.Current) RE.LoadRecord(RE.Current);
}

void tRecapture::WriteRecaptureCession(int32_t date, const std::string& code, const std::string& reason) {
  if (!RE.Current) return;
  const int32_t keptPaidTo = WorkingPaidToDate();
  SetTrxFace(p, t, a, pricing, inputs, code, true, date);
  // Moved before the cession is encoded, so that the next piece starts where this one ends. The
  // old date comes back below for the X3 record, then the new one again for the amounts.
  WorkingPaidToDate() = date;
  AdjustReversalAmount();
  // Comes after AdjustReversalAmount, so the face is that of the recaptured part, and before
  // CurrentValue, which takes it as input.
  p.CurrentTrx.Face = ToInt32(static_cast<double>(CurrentCededAmount()), "recaptured ceded face");
  if (!ReversalMode && RecaptureCode == "NB") {
    REReinsurer(RE.Working.Values) = CompanySetUp.CedingCompanyCode;
    if (!SplitMade) RE.Working.Values.Status = StatusToGive;
    // ModalSplit leaves the share factor negative in pay mode too; here it is made positive for
    // the company's own account.
    pricing.TrxFactors.ShareFactor = std::fabs(pricing.TrxFactors.ShareFactor);
  }
  p.CurrentTrx.Amount2 = CurrentValue(p, a, pricing, s, p.CurrentTrx.Face, code);
  AmountAtRisk() = p.CurrentTrx.Amount2;
  EncodeCession(p);
  p.CurrentTrx.ShareCode = REReinsurer(RE.Working.Values);
  SetUpCessionPricing();
  CalculateReinsurancePremiums(p, pricing, PolicyYear, p.Rider != p.BasePolicy, date);
  GetFaceForDate(p, RIFace(RI.Working.Values), date);
  WorkingPaidToDate() = keptPaidTo;
  N7TX.X3.ProcessData(t.TXBlocks, date, date, code, reason);
  N7TX.WriteX3();
  WorkingPaidToDate() = date;
  if (ReversalMode) {
    p.CurrentTrx.Amount2 = AmountAtRisk();
    p.TrxAdjustment = 0;
    NegateTrxAmounts(p);
  } else {
    p.TrxAdjustment = 0;
  }
  WriteCessionAmounts(p, t.TXBlocks, code, reason, pricing.TrxFactors, PremiumFlag, ChangeFlag);
  // Left until last: the split rewrites the working cession, and the records above must be made
  // from the recaptured part.
  if (SplitPending && !p.PolicyState.ReversalSeen && RI.Working.Values.Key.RiderNumber >= SplitRider)
    AddRecapturedCession();
}

void tRecapture::SetUpCessionPricing() {
  // The plan header of the coverage in hand, and the cession's own treaty:
  // the treaty read for the trace or for another coverage's cession before
  // must not price this one.
  if (p.Rider) PH.Image = p.Rider->Plan;
  SetUpCoveragePricing(
      p, pricing, PH.Image, p.BasePolicy && p.BasePolicy != p.Rider ? p.BasePolicy->Plan : PH.Image);
  // The compared text ends in a blank because the name is ten characters wide.
  if (RE.Current)
    CessionMarks(t, RE.Current).TreatyNotFound = GetTYName(p, pricing, s,
                                                           RETreatyKey(RE.Working.Values)) == "NOT FOUND ";
}

void tRecapture::SplitRecapturedAmount() {
  if (!ReversalMode) return;
  // Once the split-off cession is in hand it holds just the recaptured part, and cutting it again
  // would take the share twice.
  if (SplitMade && SplitCode == REReinsurer(RE.Working.Values)) return;
  SplitPending = false;
  // Kept before the cut below, because the later steps divide the original amounts.
  KeptFace = ToInt32(CededFace(), "ceded face");
  KeptAAR = AmountAtRisk();
  if (CededFace() == 0) {
    // Nothing to divide by: the cession is recaptured whole.
    Ratio = 1.0;
    EngineMessage('E', 2, 355, 0, tMessageAbout::Rider,
                  REReinsurer(RE.Working.Values) + ":" + node_.TreatyKey +
                      RatioText(Ratio, RIFace(RI.Working.Values), CurrentCededAmount()));
    return;
  }
  // The part taken back: 25000 of a ceded face of 100000 gives 0.25. An amount at risk of 80000
  // then becomes 20000, with 60000 as the prior amount.
  Ratio = static_cast<double>(node_.FixedAmount) / static_cast<double>(CededFace());
  if (CurrentCededAmount() != node_.FixedAmount) {
    CededFace() = node_.FixedAmount;
    AmountAtRisk() = ToInt32(AmountAtRisk() * Ratio, "recaptured amount at risk");
    PriorCeded() = ToInt32((1 - Ratio) * KeptAAR, "prior amount at risk");
    SplitPending = true;
    PremiumFlag = false;
  }
}

void tRecapture::AdjustReversalAmount() {
  if (!ReversalMode) return;
  // Cuts a cession loaded after SplitRecapturedAmount ran, such as one of a further coverage, by
  // the Ratio found there. One that already stands at the fixed amount, or is the split-off part,
  // is left as it is.
  if (CurrentCededAmount() == node_.FixedAmount || (SplitMade && SplitCode == REReinsurer(RE.Working.Values))) return;
  double ratio = Ratio;
  if (CededFace() < node_.FixedAmount) {
    EngineMessage('E', 2, 355, 0, tMessageAbout::Rider,
                  REReinsurer(RE.Working.Values) + ":" + node_.TreatyKey +
                      RatioText(Ratio, RIFace(RI.Working.Values), CurrentCededAmount()));
    // The cession is smaller than the amount to take back, so it goes whole: at ratio 1 the amount
    // at risk stays, the prior amount becomes 0 and no split follows.
    ratio = 1.0;
    SplitPending = false;
    Ratio = 1.0;
  } else {
    CededFace() = node_.FixedAmount;
  }
  AmountAtRisk() = ToInt32(AmountAtRisk() * ratio, "recaptured amount at risk");
  PriorCeded() = ToInt32((1 - ratio) * KeptAAR, "prior amount at risk");
}

void tRecapture::AddRecapturedCession() {
  // The cession keeps the part that stays ceded.
  AmountAtRisk() = ToInt32((1 - Ratio) * KeptAAR, "amount at risk kept ceded");
  // Two records come from one: with 100000 ceded, 80000 at risk and ratio 0.25, the old cession
  // keeps 75000 and 60000, and the new one below gets 25000 and 20000.
  CededFace() = int64_t{KeptFace} - node_.FixedAmount;
  const int32_t keptPaidTo = WorkingPaidToDate();
  // The part that stays ceded was not reversed, so it is stored with the paid-to date from before
  // the recapture.
  WorkingPaidToDate() = node_.CessionDate;
  EncodeCession(p);
  // A count byte of 255 has no room for another cession.
  uint8_t& count = RICessionCount(RI.Working.Values);
  if (count >= 255)
    throw tEngineRangeError("recapture: coverage " + Num(RI.Working.Values.Key.RiderNumber) +
                            " has 255 cessions; the recaptured part cannot be split off");
  ++count;
  tREDecodedValues& v = RE.Working.Values;
  v.Key.CessionNumber = count;
  CededFace() = node_.FixedAmount;
  AmountAtRisk() = ToInt32(KeptAAR * Ratio, "recaptured amount at risk");
  PriorCeded() = AmountAtRisk();
  WorkingPaidToDate() = keptPaidTo;
  // The same working record, under its new number and with the piece's paid-to date, is stored as
  // an added cession.
  EncodeCession(p, true);
  // The raised cession count lives in the coverage record, which must be stored as well.
  RI.EncodeRecord();
  SplitMade = true;
  SplitRider = RI.Working.Values.Key.RiderNumber;
  SplitCount = count;
  SplitCode = REReinsurer(v);
  SplitPending = false;
  // Only the base coverage's new cession is remembered, for LoadSplitCession; those of further
  // coverages are reached through the coverage walk.
  if (p.Rider == p.BasePolicy) SplitCession = RE.Current;
}

// Turns cessions held by ratio into plain amounts, so that a fixed amount can be split from them.
// It moves RE.Current, so the caller must load its own cession afterwards.
void tRecapture::ResetCededAmounts() {
  for (tRENode* cession = RI.Current ? RI.Current->Cessions : nullptr; cession; cession = cession->Next) {
    if (!cession->Values.RatioSwitch) continue;
    RE.Current = cession;
    RE.LoadRecord(cession);
    tREDecodedValues& v = RE.Working.Values;
    // Worked out before RatioSwitch is cleared. With the switch off, a later call passes the
    // cession by.
    v.CededAmount = CurrentCededAmount();
    EngineMessage(
        'E', 2, 354, 0, tMessageAbout::Rider,
        REReinsurer(v) + ":" + RETreatyKey(v) + RatioText(v.CededRatio, RIFace(RI.Working.Values), v.CededAmount));
    v.RatioSwitch = 0;
    EncodeCession(p);
  }
}

void RecapturePolicyForReinsurer(tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                                 tPricingState& pricing, const tSelectionState& s, const tRunInputs& inputs) {
  p.PolicyState.RecapturePending = 0;
  // Each entry gets a fresh tRecapture, so no split carries over to the next.
  for (tRCNode* node = p.RC_Top; node; node = node->Next) tRecapture(p, t, a, pricing, s, inputs,
                                                                     *node).WritePieces(node == p.RC_Top);
  // Must follow the loop, since each tRecapture works on the list's own nodes.
  ReclaimMemory_RC();
  p.ChangeFlags.PendingReason = {'R', 'L'};
}
