/*
 * Writes the transactions of the policy in hand in three forms: a full one over every insured and
 * coverage, a single one for the current cession, and a null one for riders marked for it. Each
 * form refuses late policy years, opens the transaction with SetCurrentTrx, identifies the
 * reinsurers, writes the X2 records when called for, goes on to coverages and cessions, and closes
 * with EndTransaction. The PO, RI and RE lists are shared: their cursors and working records must
 * point at the same insured, coverage and cession before a step runs. WriteCessionAmounts turns
 * the working cession and CurrentTrx into X4 and X5 records, and SaveLastTransaction keeps what
 * the next transaction is compared with.
 */
#include "reinsurance/trxwriting.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/enginestate.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/txengineview.h"
#include "records/txlayout.h"
#include "records/txreader.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginesteps.h"
#include "reinsurance/originalre.h"
#include "reinsurance/participation.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"

using namespace txlayout::literals;

using txlayout::Fit;

namespace {

std::string Picture(const char* mask, int64_t value) { return FormatPictureText(mask, static_cast<double>(value)); }

// Whether a node's key text is the unused head's ("NOT SET" between blanks).
bool IsUnusedHead(const std::string& keyText) {
  // A key of blanks only is not the unused head. The early return also keeps the substring call
  // below from getting a start past the end.
  const size_t a = keyText.find_first_not_of(' ');
  if (a == std::string::npos) return false;
  return std::string_view(keyText).substr(a, keyText.find_last_not_of(' ') - a + 1) == kPOHeadUnused;
}

// No transaction is written from policy year 121 on: message 310 at level 3.
bool YearRefused(const std::string& name, int policyYear) {
  // The writers ask this before SetCurrentTrx, so a refused year leaves CurrentTrx and the saved
  // rider as they were.
  if (policyYear < kFirstUnwrittenPolicyYear) return false;
  EngineMessage('E', 3, 310, 0, tMessageAbout::Policy,
                name + ":Dur:" + Picture("BBB", policyYear) +
                    "; YrsSinceUW:" + Picture("BBB", POYearsSinceUW(PO.Working.Values)));
  return true;
}

// Ends the transaction in hand on every way out of a writer.
struct tTransactionEnd {
  tPolicyInHand& p;
  tTransactionState& t;
  tAllocationState& a;
  // WriteTransaction clears this just before it ends the transaction itself, so that the reinsurer
  // list is not disposed of a second time.
  bool armed = true;
  // Runs on early returns and on exceptions alike. Create the object after SetCurrentTrx, which
  // saves the rider that EndTransaction puts back.
  ~tTransactionEnd() {
    if (armed) EndTransaction(p, t, a);
  }
};

bool IsReissued(const tPolicyInHand& p, const tRENode* cession) {
  // A null cession counts as not reissued, so callers can pass RE.Current untested and use it once
  // the answer is true.
  return cession && std::find(p.ReversedToIssue.begin(), p.ReversedToIssue.end(), cession) !=
                        p.ReversedToIssue.end();
}

// The coverage of the rider list written for the RI record `ri` of the PO
// record `po`: the same rider number and insured (a PO record without an
// insured number matches any).
tRiderRecord* CoverageOf(const tPolicyInHand& p, const tRINode& ri, const tPORecord& po) {
  const uint8_t insured = po.Values.Key.KeySuffix.KeyByte13;
  for (tRiderRecord* r = p.BasePolicy; r; r = r->Next)
    if (r->RiderNumber == ri.Values.Key.RiderNumber && (insured == 0 || r->InsuredNumber == insured)) return r;
  // LoopThruRiders passes over an RI record without a matching rider and goes on to the next one.
  return nullptr;
}

// The RE cursor on the first cession of the current RI record, loaded.
void LoadFirstCession() {
  // Without a cession the cursor becomes null but the working record keeps its earlier content, so
  // test RE.Current before relying on RE.Working.
  RE.Head = RI.Current ? RI.Current->Cessions : nullptr;
  RE.Current = RE.Head;
  if (RE.Current) RE.LoadRecord(RE.Current);
}

// Puts the coverage's face and amount at risk into its RI record before the
// coverage is written, when they differ from the record's (`code` compared
// as fitted to two characters).
void PrepareRiderRecords(const tPolicyInHand& p, tRiderRecord* rider, const std::string& code) {
  if (!RI.Current) return;
  const tRENode* first = RI.Current->Cessions;
  // A negative amount on the first cession forces the reload below even when the face is
  // unchanged.
  const bool negative = first && first->Values.CededAmount < 0;
  // The base policy and a reinstatement count as unchanged whatever their face.
  const bool same = rider == p.BasePolicy || rider->Face == RIFace(RI.Working.Values) ||
                    txlayout::FitEquals(code, 2, "RS");
  if (same && !negative) return;
  // Changes in the working cession go back to its node first, because LoadFirstCession below
  // overwrites the working record.
  if (RE.Current) RE.EncodeRecord(false);
  // In a reversal or a renewal the recorded face and amount at risk are kept; only the reloading
  // is done.
  if (!ReversalMode && !p.RenewalFlag) {
    RIFace(RI.Working.Values) = rider->Face;
    RIAmountAtRisk(RI.Working.Values) = rider->AmtAtRisk;
    RI.EncodeRecord();
  }
  RI.LoadCurrent();
  LoadFirstCession();
}

// The objects of the run in hand the writer's methods work on. The writer
// is reached through WriteTransaction and its kin, which carry the
// transactions' state only, so each method takes them here once, at its
// top, and hands them down.
struct tWriterObjects {
  const tEngineRun& Run;
  tPolicyInHand& Policy;
  tTransactionState& Transactions;
  tAllocationState& Allocation;
  tPricingState& Pricing;
  tSelectionState& Selection;
  const tRunInputs& Inputs;
};
tWriterObjects WriterObjects(tTransactionState& t) {
  // The writers reach everything through these two owner pointers. A state that no engine has
  // adopted fails here with a clear error instead of a null access.
  if (!t.OwnerRun || !t.OwnerSteps) throw std::logic_error("transactions' state outside an engine");
  tEngineSteps& steps = *t.OwnerSteps;
  // The result holds references only, so it must not outlive the run and its steps.
  return {*t.OwnerRun, t.OwnerRun->Policy, t, steps.Allocation, steps.Pricing, steps.Selection, steps.Inputs};
}
}  // namespace

// A null step brings back the default, since LoopThruRiders falls back to WriteRider.
void InstallCoverageStep(tTransactionState& t, tCoverageStep step) { t.CoverageStep = step; }

// True only when all three hold: the switch is on, the policy is marked not in force, and the
// extract's status agrees. WriteTransaction then keeps MorePremiumPieces set for what follows.
bool XtrStatusNotInforce(const tPolicyInHand& p, const tTransactionState& t) {
  return t.ExtractStatusSwitch && p.PolicyState.NotInforce &&
         !StatusCheck.IsInforceStatus(Xtr.V.StatusRecord);
}

// Builds the insureds from the PO nodes but the policy's dates, status and waiver flag from
// PO.Working, so the right record must be loaded there beforehand.
void LoadTXPolicyView(tTXPolicyView& TXPolicy) {
  // Each insured's view starts as a new one; the texts keep their room.
  std::vector<tTXInsuredView>& insureds = TXPolicy.Insureds;
  size_t count = 0;
  for (const tPORecord* po = PO.Head; po; po = po->Next) {
    if (IsUnusedHead(po->KeyText)) continue;
    const tPODecodedValues& v = po->Values;
    // The vector grows only when this policy has more insureds than any entry left from before.
    if (count == insureds.size()) insureds.emplace_back();
    tTXInsuredView& ins = insureds[count++];
    ins = tTXInsuredView{};
    ins.PolicyNumber = v.Key.PolicyNumber.empty() ? PolicyKey : v.Key.PolicyNumber;
    ins.KeySuffix = v.Key.KeySuffix;
    ins.FirstName = v.Name.FirstName;
    ins.MiddleName = v.Name.MiddleName;
    ins.LastName = v.Name.LastName;
    ins.NameSuffix = v.Name.NameSuffix;
    ins.Sex = v.SexCode;
    ins.TobaccoClass = v.ClassLetter;
    ins.Status = v.Status;
    ins.FoundInFile = po->New ? 0 : 1;
  }
  // Drops entries left by a larger policy: after one with three insureds, a policy with one gives
  // count 1 and a size of 1.
  insureds.resize(count);
  TXPolicy.WalkIndex = 0;
  TXPolicy.PolicyDate = POPolicyDate(PO.Working.Values);
  TXPolicy.SecondDate = POIssueDate(PO.Working.Values);
  TXPolicy.Status = PO.Working.Values.Status;
  TXPolicy.WaiverFlag = PO.Working.Values.WaiverFlag;
}

// Lists the reinsurer and status of each cession under the current coverage. Without a current
// coverage the list is empty and CoverageDate keeps its earlier value.
void LoadTXCoverageView(tTXCoverageView& TXCoverage) {
  TXCoverage.Cessions.clear();
  if (!RI.Current) return;
  for (const tRENode* c = RI.Current->Cessions; c; c = c->Next) {
    // The cast only lets REReinsurer accept the record; nothing is assigned through it here.
    tREDecodedValues& v = const_cast<tREDecodedValues&>(c->Values);
    TXCoverage.Cessions.push_back({Fit(REReinsurer(v), 2), v.Status});
  }
  TXCoverage.CoverageDate = RI.Working.Values.Date50;
}

// Writes the coverages of one insured, PO.Current. With keepRider it stays on the coverage
// RI.Current already points at and handles that one alone; otherwise it walks the whole list from
// its head.
void LoopThruRiders(const tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                    tPricingState& pricing, tSelectionState& s, const tRunInputs& inputs, int policyYear,
                    const std::string& code, const std::string& reason, bool keepRider, int32_t date) {
  ShowProcedureName("PX LoopThruRiders");
  tPORecord* const po = PO.Current;
  if (!po) return;
  if (!keepRider) {
    RI.Head = po->Coverages;
    RI.Current = RI.Head;
  }
  bool written = false;
  while (RI.Current) {
    if (IsUnusedHead(RI.Current->KeyText) || (keepRider && written) || p.PolicyErrorLevel > 2) break;
    // Reloaded on every pass, so a change a coverage's step made to the working PO record doesn't
    // reach the next coverage.
    CopyPORecord(PO.Working, *po);
    RI.LoadCurrent();
    if (tRiderRecord* coverage = CoverageOf(p, *RI.Current, *po)) {
      p.Rider = coverage;
      p.PremiumSwitch = p.PolicyState.MorePremiumPieces;
      // The adjustment belongs to one coverage and must not carry over from the one before.
      p.TrxAdjustment = 0;
      // Must come before PrepareRiderRecords, which encodes the working cession into RE.Current:
      // the cursor could otherwise still stand on a cession of the previous coverage.
      LoadFirstCession();
      PrepareRiderRecords(p, coverage, code);
      // An installed step replaces WriteRider and gets the same arguments.
      const tCoverageStep step = t.CoverageStep;
      (step ? step : WriteRider)(run, p, t, a, pricing, s, inputs, policyYear, coverage, code, reason, keepRider, date);
      written = true;
      // After the first coverage of a TR transaction the extract's cash value is used up, so later
      // coverages find 0.
      if (txlayout::FitEquals(reason, 2, "TR")) Xtr.V.CashValue = 0;
    }
    if (keepRider || p.PolicyErrorLevel > 2) break;
    RI.NextPointer();
  }
  // A walk ended on an error leaves the policy's key records unmarked.
  if (p.PolicyErrorLevel > 2 && RI.Current) p.PolicyKeyWritten = 0;
}

// Sets up the transaction, writes the X2 records, walks every insured's coverages, then puts the
// cursors back at the start and updates the state the next transaction depends on. Nothing is
// written once the policy's error level is above 2.
void tTransactionWriter::WriteTransaction(const std::string& name, int policyYear, const std::string& code,
                                          const std::string& reason, bool keepRider, double factor, int periods,
                                          int32_t date) {
  const tWriterObjects o = WriterObjects(State());
  const tEngineRun& run = o.Run;
  tPolicyInHand& p = o.Policy;
  tTransactionState& t = o.Transactions;
  tAllocationState& a = o.Allocation;
  tPricingState& pricing = o.Pricing;
  tSelectionState& s = o.Selection;
  const tRunInputs& inputs = o.Inputs;
  if (ProcedureNamesShown()) ShowProcedureName("PX " + name + " WriteTransaction");
  // Codes are fitted to two characters once, so the comparisons below and the stored values work
  // on the same text.
  const std::string trxCode = Fit(code, 2), trxReason = Fit(reason, 2);
  if (p.PolicyErrorLevel > 2) return;
  if (!keepRider) p.Rider = p.BasePolicy;
  // An expired policy takes a reinstatement, a new business or what the
  // extract terminates only.
  if (StatusCheck.IsExpiredStatus(PO.Working.Values.Status) && trxCode != "RS"_code && trxCode != "NB"_code &&
      !StatusCheck.IsTerminationStatus(Xtr.V.StatusRecord))
    return;
  if (periods > 1 && !t.PlanAllowsSeveralPeriods)
    EngineMessage('E', 3, 432, 0, tMessageAbout::Rider,
                  Fit(p.Rider ? p.Rider->PlanCode : "", 10) + " Periods:" + std::to_string(periods));
  // Needs both a reversal and a change date equal to this transaction's date.
  p.SameDateReversal = (ReversalMode && p.ChangeDate == date) ? 1 : 0;

  // The trace keeps the first 20 characters of "name TrxCode:reason/code
  // date year [Reversal]": a part past them is not made, and none of it
  // when the trace is off and procedure names are not shown (the line
  // would show nothing; the text stays empty).
  constexpr size_t kTraceWidth = 20;
  std::string& trace = t.TrxTrace;
  if (TraceObject.IsEnabled || ProcedureNamesShown()) {
    trace.assign(name, 0, kTraceWidth);
    trace += " TrxCode:";
    trace += trxReason;
    trace += '/';
    trace += trxCode;
    trace += ' ';
    // The fixed parts take 15 characters, so a name of five fills the 20 and the date is left out;
    // with a name of four there are 19 and the date is started, then cut.
    if (trace.size() < kTraceWidth) trace += DateToText(date, 4);
    if (trace.size() < kTraceWidth) {
      trace += ' ';
      trace += Picture("ZZ", policyYear);
    }
    if (ReversalMode && trace.size() < kTraceWidth) trace += " Reversal";
    if (trace.size() > kTraceWidth) trace.resize(kTraceWidth);
    TraceObject.WriteLine('T', 1, 20111, 0, trace, nullptr);
  } else {
    trace.clear();
  }

  if (YearRefused(name, policyYear)) return;
  // Clears the previous transaction's amounts and saves the rider, so it must come before the
  // guard below and before any step that fills CurrentTrx.
  SetCurrentTrx(p, t, trxReason, trxCode, policyYear);
  tTransactionEnd end{p, t, a};
  // A change of reason since the last transaction calls for more premium pieces, except after new
  // business. For TR it counts only if the change date is not before this transaction's date.
  if (p.LastTrx.Reason != trxReason && p.LastTrx.Reason != "NB"_code &&
      (trxReason != "TR"_code || p.ChangeDate >= date))
    p.PolicyState.MorePremiumPieces = 1;
  // Sets the share factors for all coverages of this transaction, hence before the walk.
  GetModeFactor(p, pricing, s, trxCode, factor, periods);
  IdentifyAllReinsurers(p, a, pricing, s, trxCode);

  tPORecord* const first = PO.Head;
  if (!keepRider && first) {
    // Every insured's walk sets its own RI head; this one puts the first coverage in place for the
    // steps that come before the walk.
    RI.Head = first->Coverages;
    RI.Current = RI.Head;
    if (RI.Current) RI.LoadCurrent();
  }
  // Inside the policy: its own start stays the floor of a roll-back.
  N7TX.SavePolicyCheckpoint(N7TX.SecondCheckpoint);
  // The X2 records are written from this view, so it is loaded immediately before them.
  LoadTXPolicyView(t.TXBlocks.TXPolicy);
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(t.TXBlocks, ByteOrFail(int64_t{periods}, "transaction periods"));

  for (tPORecord* po = first; po; po = po->Next) {
    if (IsUnusedHead(po->KeyText)) continue;
    PO.Current = po;
    LoopThruRiders(run, p, t, a, pricing, s, inputs, policyYear, trxCode, trxReason, keepRider, date);
  }
  // Waits until all insureds are written, and runs before the cursors are put back below.
  if (p.PolicyState.RecapturePending) RecapturePolicyForReinsurer(p, t, a, pricing, s, inputs);

  // The walk left the cursors on the last insured. Callers get the first one again, with its first
  // coverage and a cession loaded.
  PO.Current = first;
  PO.LoadCurrent();
  if (!keepRider) {
    RI.Head = first ? first->Coverages : nullptr;
    RI.Current = RI.Head;
    if (RI.Current) {
      RI.LoadCurrent();
      // The first cession whose leading status is 1 is preferred; if there is none, the first of
      // the list is taken.
      tRENode* cession = RI.Current->Cessions;
      for (tRENode* c = cession; c; c = c->Next)
        if (c->Values.Status[0] == 1) {
          cession = c;
          break;
        }
      RE.Head = RI.Current->Cessions;
      RE.Current = cession;
      if (cession) RE.LoadRecord(cession);
    } else {
      RE.Current = nullptr;
    }
  }
  if (!XtrStatusNotInforce(p, t)) p.PolicyState.MorePremiumPieces = 0;
  // Records the first coverage's face and amount at risk as the in-force values for later
  // comparison. In a renewal the earlier values stay.
  if (!p.RenewalFlag && first && first->Coverages && p.BasePolicy) {
    p.BasePolicy->InforceAmtAtRisk = RIAmountAtRisk(first->Coverages->Values);
    p.BasePolicy->InforceFace = RIFace(first->Coverages->Values);
  }
  // The "**" takes the place of a reinsurer code in LastTrx. In the other cases the change and
  // effective-date switches are spent with this transaction and go back to 0.
  if ((p.CurrentTrxCode == "RL"_code && !ReversalMode) || XtrStatusNotInforce(p, t)) {
    p.LastTrx.Reinsurer = "**";
  } else {
    p.ChangeSwitch = 0;
    p.EffectiveDateSwitch = 0;
  }
  // Announces RL as the next transaction after a PC, or when a policy not in force has change flag
  // 32 set. A reversal announces nothing here.
  if ((p.CurrentTrxCode == "PC"_code || (p.PolicyState.NotInforce && p.ChangeFlags.Flags[32])) &&
      !ReversalMode) {
    p.ChangeFlags.Flags[13] = 1;
    p.NextTrxCode = "RL";
  }
  // The policy is not rolled back here: what was written for it stays until
  // the policy ends or fails.
  end.armed = false;
  EndTransaction(p, t, a);
  t.PriorTrx = p.LastTrx;
  p.ShareListText.clear();
  // Placed after the RL case, so CC wins should both conditions hold.
  if (p.CurrentTrxCode == "ON"_code || p.CurrentTrxCode == "BT"_code) p.NextTrxCode = "CC";

  if (ReversalMode) p.PolicyState.ReversedPolicyYear = p.CurrentTrx.PolicyYear;
  // Both marks stay set once set. ReversalSeen is updated first: a reversal followed by a regular
  // transaction gives 1 and 0, then 1 and 1.
  p.PolicyState.ReversalSeen = (p.PolicyState.ReversalSeen || ReversalMode) ? 1 : 0;
  p.PolicyState.RegularAfterReversal =
      (p.PolicyState.RegularAfterReversal || (p.PolicyState.ReversalSeen && !ReversalMode)) ? 1 : 0;
  const std::string& note = t.PendingPolicyNote;
  if (!note.empty())
    EngineMessage('E', 2, 35, 0, tMessageAbout::Policy,
                  "Dur:" + std::to_string(p.CurrentTrx.PolicyYear) + " " + note);
  // The flag covers one transaction. It was still needed above, where the riders were prepared and
  // the in-force values recorded.
  p.RenewalFlag = 0;
}

// Writes one transaction for the cession at RE.Current, without walking insureds or coverages. The
// caller must have set the PO, RI and RE cursors and loaded their working records.
void tTransactionWriter::WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason,
                                                int32_t amount, bool firstTransaction, bool writeX2, bool writeX3) {
  const tWriterObjects o = WriterObjects(State());
  tPolicyInHand& p = o.Policy;
  tTransactionState& t = o.Transactions;
  tAllocationState& a = o.Allocation;
  tPricingState& pricing = o.Pricing;
  const tSelectionState& s = o.Selection;
  ShowProcedureName("PX WriteSingleTransaction");
  const std::string trxCode = Fit(code, 2), trxReason = Fit(reason, 2);
  if (YearRefused("WriteSingleTransaction", policyYear)) return;
  SetCurrentTrx(p, t, trxReason, trxCode, policyYear);
  tTransactionEnd end{p, t, a};
  // A cession being issued again that is not among the original ones goes out as new business.
  // Only CurrentTrx changes: the X3 record gets NB, while the steps that take trxCode still see
  // the code passed in.
  if (IsReissued(p, RE.Current) && !a.OriginalRE.FindRE(p, RE.Current->Values)) SetTrxCode(p, "NB");
  pricing.TrxFactors.ShareFactor = 0;
  if (p.LastTrx.Reason != p.CurrentTrx.Reason && trxReason != "RL"_code)
    p.PolicyState.MorePremiumPieces = 1;
  // A later transaction of a series drops the mark, even if the change of reason just set it.
  if (!firstTransaction) p.PolicyState.MorePremiumPieces = 0;
  if (p.Rider) PH.FindPlan(RIPlanCode(RI.Working.Values), p.Rider->Plan, Xtr.V.IssueAge);
  p.TrxAdjustment = 0;
  p.CurrentTrx.FacCharacter = RE.Working.Values.TypeLetter1;

  IdentifyAllReinsurers(p, a, pricing, s, trxCode);
  // X2 records go out only when both kinds are asked for; writeX2 alone writes none.
  if (writeX2 && writeX3) {
    LoadTXPolicyView(t.TXBlocks.TXPolicy);
    N7TX.WriteX2RecordsForAllInsuredsOnPolicy(t.TXBlocks, 1);
  }
  p.PremiumSwitch = p.PolicyState.MorePremiumPieces;

  const tRINode* firstCoverage = RI.Head;
  // At least one coverage with a cession is needed, because the paid-to date below is read from
  // it. The guard still closes the transaction on this return.
  if (!firstCoverage || !firstCoverage->Cessions) {
    EngineMessage('E', 3, 9992, 0, tMessageAbout::Rider,
                  "vtre01px.3173::Dur:" + Picture("BBB", policyYear) + ":" + trxCode + ":" + trxReason);
    return;
  }
  const int32_t paidTo = REPaidTo((RE.Current ? RE.Current : firstCoverage->Cessions)->Values);
  // Must come before CurrentValue, since it settles the rider's amount at risk and the trailer
  // amounts. On a refusal no X3, X4 or X5 record is written.
  if (SetTrxFace(p, t, a, pricing, o.Inputs, trxCode, true, paidTo)) return;
  p.CurrentTrx.Amount2 = CurrentValue(p, a, pricing, s, amount, trxCode);
  p.CurrentTrx.Amount1 = amount;
  p.CurrentTrx.ShareCode = Fit(REReinsurer(RE.Working.Values), 2);
  p.PremiumPieces = tCessionPremiums{};
  if (trxReason == "TR"_code && RE.Current) {
    tREDecodedValues& mine = RE.Current->Values;
    // The working record is marked as lapsed only if it still belongs to the current node by
    // reinsurer and treaty; encoding it otherwise would put another cession's data there.
    if (Fit(REReinsurer(mine), 2) == Fit(REReinsurer(RE.Working.Values), 2) &&
        RETreatyKey(mine) == RETreatyKey(RE.Working.Values)) {
      RE.Working.Values.Status[0] = StatusNumbers[kStatusEntryLapsed];
      RE.EncodeRecord(false);
    }
  }
  // Takes back the whole amount at risk: an Amount2 of 50,000 gives an adjustment of -50,000.
  // Negating in 64 bits lets ToInt32 catch a value that doesn't fit.
  if (StatusCheck.IsNotTakenKindCode(trxCode))
    p.TrxAdjustment = ToInt32(-int64_t{p.CurrentTrx.Amount2}, "adjustment");
  ++t.RunTransactionCount;
  // Loads the node again so that the records below are built from its stored state.
  if (RE.Current) RE.LoadRecord(RE.Current);
  // Replaces the switch set before SetTrxFace: from here on the cession's own flag decides whether
  // premium is written.
  p.PremiumSwitch = RE.FlagBit26(RE.Working) ? 1 : 0;
  if (writeX3) {
    LoadTXCoverageView(t.TXBlocks.TXCoverage);
    N7TX.X3.ProcessData(t.TXBlocks, p.ChangeDate, paidTo, p.CurrentTrx.TransactionCode, trxReason);
    N7TX.WriteX3();
  }
  // Empty code and reason leave those of CurrentTrx in place, including an NB set above.
  WriteCessionAmounts(p, t.TXBlocks, "", "", pricing.TrxFactors, p.PremiumSwitch != 0, p.ChangeSwitch != 0);
  SaveLastTransaction(p);
}

namespace {

// One cession of a null transaction.
void WriteNullCession(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                      const tSelectionState& s,
                      const tRunInputs& inputs, const std::string& code, const std::string& reason, int32_t date) {
  // An error raised for an earlier cession ends the writing for the remaining ones; the caller's
  // loop still runs over them.
  if (p.PolicyErrorLevel > 2) return;
  // An AF transaction is left out when the policy has an original list but nothing was ceded
  // before under this rider.
  if (code == "AF"_code && p.OriginalREList &&
      a.OriginalRE.GetPriorCeded(p, s, p.Rider ? p.Rider->RiderNumber : 0, 0) == 0)
    return;
  const int32_t paidTo = REPaidTo(RE.Working.Values);
  if (SetTrxFace(p, t, a, pricing, inputs, code, true, paidTo)) return;
  if (GetREAmounts(p, pricing, a, s, inputs, p.BasePolicy, true, code, date, reason)) return;
  // The status is stored before the record is written, so the X4 view already shows the cession as
  // lapsed.
  if (reason == "TR"_code) {
    RE.Working.Values.Status[0] = StatusNumbers[kStatusEntryLapsed];
    RE.EncodeRecord(false);
  }
  p.PremiumPieces = tCessionPremiums{};
  p.CessionRateSources.fill(0);
  ++t.RunTransactionCount;
  // GetREAmounts has filled the amounts by now. Negation covers Amount1 to Amount3 but not
  // TrxAdjustment, which the next steps treat separately.
  if (reason == "TR"_code) NegateTrxAmounts(p);
  if (p.CurrentTrxCode == "CO"_code || code == "SR"_code)
    p.TrxAdjustment = ToInt32(-int64_t{p.TrxAdjustment}, "adjustment");
  // In the policy's current year a DH adjustment becomes the difference to the amount at risk:
  // 80,000 with an adjustment of 30,000 gives 50,000. Equal amounts are left alone.
  if (code == "DH"_code && p.CurrentTrx.PolicyYear == p.PolicyState.PolicyYear &&
      p.CurrentTrx.Amount2 != p.TrxAdjustment)
    p.TrxAdjustment = ToInt32(int64_t{p.CurrentTrx.Amount2} - p.TrxAdjustment, "adjustment");
  // Only these codes carry premium into the cession's records.
  const bool premium = code == "DH"_code || code == "CO"_code || code == "AF"_code || code == "EX"_code || code == "SR"_code;
  // WriteCessionAmounts passes this switch on to X4; WriteNullTransaction sets it back to 0 when
  // all riders are done.
  p.EffectiveDateSwitch = 1;
  if (p.Rider) {
    std::string premiumKey, allowanceKey;
    // Starts from whether the extract's amount was already used. The premium and the allowance are
    // each tracked by their own source.
    bool used = p.Rider->ExtractPremium.Used != 0;
    ShareXtrPremium(p, pricing, p.Rider->ExtractPremium, p.PremiumPieces, kPieceBase, kSourceBase, "Premium:Base", 12,
                    premiumKey, used);
    used = p.Rider->ExtractAllowance.Used != 0;
    ShareXtrPremium(p, pricing, p.Rider->ExtractAllowance, p.PremiumPieces, kPieceBaseAllowance, kSourceAllowances,
                    "Allowance:Base", 12, allowanceKey, used);
  }
  WriteCessionAmounts(p, t.TXBlocks, "", "", pricing.TrxFactors, premium, true);
  SaveLastTransaction(p);
}

}  // namespace

// Writes an X3 record per marked rider and amounts for its cessions. allRiders starts from the
// base policy and ignores the rider argument, except in the test that sets MorePremiumPieces.
void tTransactionWriter::WriteNullTransaction(tRiderRecord* rider, int policyYear, const std::string& code,
                                              const std::string& reason, int32_t, bool allRiders) {
  const tWriterObjects o = WriterObjects(State());
  tPolicyInHand& p = o.Policy;
  tTransactionState& t = o.Transactions;
  tAllocationState& a = o.Allocation;
  tPricingState& pricing = o.Pricing;
  const tSelectionState& s = o.Selection;
  const tRunInputs& inputs = o.Inputs;
  ShowProcedureName("PX WriteNullTransaction");
  const std::string trxCode = Fit(code, 2), trxReason = Fit(reason, 2);
  if (YearRefused("WriteNullTransaction", policyYear)) return;
  SetCurrentTrx(p, t, trxReason, trxCode, policyYear);
  tTransactionEnd end{p, t, a};
  // Resets the factors so that those of an earlier transaction don't scale this one.
  pricing.TrxFactors = tTXFactorBlock{0, 0, 1.0};
  if (p.LastTrx.Reason != trxReason && rider == p.BasePolicy) p.PolicyState.MorePremiumPieces = 1;
  IdentifyAllReinsurers(p, a, pricing, s, trxCode);
  LoadTXPolicyView(t.TXBlocks.TXPolicy);
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(t.TXBlocks, 0);

  for (tRiderRecord* r = allRiders ? p.BasePolicy : rider; r; r = allRiders ? r->Next : nullptr) {
    p.Rider = r;
    // Looks in the loaded list first and reads the record only if it is not there. A rider found
    // in neither place is skipped.
    if (!RI.FindByRider(r->RiderNumber) &&
        !RI.FindOrReadRecord(PolicyKey, r->KeyParts, r->RiderNumber, false))
      continue;
    if (!r->NullTransaction || !RI.Current) continue;
    const tRENode* firstCession = RI.Current->Cessions;
    // A coverage without cessions still gets its X3 record, with a paid-to date of 0.
    const int32_t paidTo = firstCession ? REPaidTo(firstCession->Values) : 0;
    p.CurrentTrx.Face = GetFaceForDate(p, RIFace(RI.Working.Values), paidTo);
    LoadTXCoverageView(t.TXBlocks.TXCoverage);
    N7TX.X3.ProcessData(t.TXBlocks, p.ChangeDate, paidTo, trxCode, trxReason);
    N7TX.WriteX3();
    // Cessions beyond the count held in the RI record are loaded and encoded but get no
    // transaction: with a count of 2 and three nodes, the third is not written.
    const int count = RICessionCount(RI.Working.Values);
    int number = 0;
    RE.Head = RI.Current->Cessions;
    for (RE.Current = RE.Head; RE.Current; RE.Current = RE.Current->Next) {
      ++number;
      RE.LoadRecord(RE.Current);
      if (number <= count) WriteNullCession(p, t, a, pricing, s, inputs, trxCode, trxReason, paidTo);
      // Stores changes made to the working record while the cursor is still on its node, before
      // the next cession is loaded over it.
      RE.EncodeRecord(false);
    }
  }
  p.PolicyState.MorePremiumPieces = 0;
  p.EffectiveDateSwitch = 0;
}

// Creates the standard writer on first use. The back pointer is set on every call, so it follows
// the state it is called with.
tTransactionWriter& TransactionWriter(tTransactionState& t) {
  std::unique_ptr<tTransactionWriter>& writer = t.Writer;
  if (!writer) writer = std::make_unique<tTransactionWriter>();
  writer->state_ = &t;
  return *writer;
}
// The state takes ownership of the writer and destroys the one before. Passing null makes the next
// call create the standard writer again.
void InstallTransactionWriter(tTransactionState& t, std::unique_ptr<tTransactionWriter> writer) {
  t.Writer = std::move(writer);
  if (t.Writer) t.Writer->state_ = &t;
}

tTransactionState& tTransactionWriter::State() const {
  // A writer gets its state only through the two functions above; one constructed and used on its
  // own fails here.
  if (!state_) throw std::logic_error("transaction writer used outside a transactions' state");
  return *state_;
}

// The free functions pass the call to the state's writer, so an installed one is reached from here
// as well.
void WriteTransaction(tTransactionState& t, const std::string& name, int policyYear, const std::string& code,
                      const std::string& reason, bool keepRider, double factor, int periods, int32_t date) {
  TransactionWriter(t).WriteTransaction(name, policyYear, code, reason, keepRider, factor, periods, date);
}
void WriteSingleTransaction(tTransactionState& t, int policyYear, const std::string& code, const std::string& reason,
                            int32_t amount, bool firstTransaction, bool writeX2, bool writeX3) {
  TransactionWriter(t).WriteSingleTransaction(policyYear, code, reason, amount, firstTransaction, writeX2, writeX3);
}
void WriteNullTransaction(tTransactionState& t, tRiderRecord* rider, int policyYear, const std::string& code,
                          const std::string& reason, int32_t unused, bool allRiders) {
  TransactionWriter(t).WriteNullTransaction(rider, policyYear, code, reason, unused, allRiders);
}

// The policy's own mode letter holds unless the first coverage's treaty names another. Without a
// coverage or cession there is no treaty to ask.
char GetMode(const tPolicyInHand& p, const tSelectionState& s) {
  ShowProcedureName("PX GetMode");
  char mode = POModeLetter(PO.Working.Values);
  const tRINode* coverage = PO.Head ? PO.Head->Coverages : nullptr;
  const tRENode* cession = coverage ? coverage->Cessions : nullptr;
  if (!cession) return mode;
  // The cessions' treaty keys fitted to nine characters (as RETreatyKey gives them), in place.
  std::string key;
  txlayout::FitInto(key, kNoTreatyKey, kTreatyKeyLength);
  // A leading cession without a treaty is passed over, but only one and only if another follows.
  if (txlayout::FitEquals(cession->Values.TreatyKey, kTreatyKeyLength, key) && cession->Next) cession = cession->Next;
  txlayout::FitInto(key, cession->Values.TreatyKey, kTreatyKeyLength);
  // A zero result means the treaty was found and its image is in TY. The letters P and blank leave
  // the policy's mode in force.
  if (!FindTreaty(s, key, p.CurrentTrx.PolicyYear, false)) {
    const char letter = TY.Image.Letter(kTYImagePremiumMode);
    if (letter != 'P' && letter != ' ') mode = letter;
  }
  return mode;
}

// Derives the factors from mode and periods. With a quarterly plan factor of 0.26, two periods and
// a factor of 1, PeriodFactor is 2 and ShareFactor 0.52.
void GetModeFactor(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s, const std::string& code,
                   double factor, int periods) {
  ShowProcedureName("PX GetModeFactor");
  const char mode = GetMode(p, s);
  double modeFactor = 1.0;
  // Other modes, and a policy without a base coverage, keep the neutral factor 1.0.
  if ((mode == 'M' || mode == 'Q' || mode == 'S') && p.BasePolicy)
    modeFactor = p.BasePolicy->Plan.ModeFactor(mode);
  if (p.BasePolicy) p.BasePolicy->PremiumFactor = modeFactor;
  pricing.TrxFactors.ModeFactor = modeFactor;
  // Set for new business only, so later transactions keep the months of the issue: 1, 3 or 6, and
  // 12 for any other mode.
  if (txlayout::FitEquals(code, 2, "NB")) p.TrxMonths = mode == 'M' ? 1 : mode == 'Q' ? 3 : mode == 'S' ? 6 : 12;
  pricing.TrxFactors.PeriodFactor = periods * factor;
  pricing.TrxFactors.ShareFactor = pricing.TrxFactors.ModeFactor * pricing.TrxFactors.PeriodFactor;
}

// The code is held in two places that must agree; change it through this method only.
void SetTrxCode(tPolicyInHand& p, const std::string& code) {
  txlayout::FitInto(p.CurrentTrx.TransactionCode, code, 2);
  // The same two characters, put in place.
  txlayout::FitInto(p.CurrentTrxCode, p.CurrentTrx.TransactionCode, 2);
}

void SetCurrentTrx(tPolicyInHand& p, tTransactionState& t, const std::string& reason, const std::string& code,
                   int policyYear) {
  // Checked before anything is reset, so a year that doesn't fit a byte leaves the previous
  // transaction untouched.
  const uint8_t year = ByteOrFail(int64_t{policyYear}, "transaction policy year");
  p.CurrentTrx = tCurrentTrx{};
  SetTrxCode(p, code);
  txlayout::FitInto(p.CurrentTrx.Reason, reason, 2);
  p.CurrentTrx.PolicyYear = year;
  // EndTransaction puts this rider back, because the writers move p.Rider along the list.
  t.TransactionRider = p.Rider;
  // SetTrxFace sets this flag and reads it back on its next call; without the reset one refusal
  // would carry over to later transactions.
  p.MissingTrailerValues = false;
}

// The counterpart of SetCurrentTrx: restores the rider and frees the reinsurer list, so p.RP0 must
// not be used afterwards.
void EndTransaction(tPolicyInHand& p, const tTransactionState& t, tAllocationState& a) {
  p.Rider = t.TransactionRider;
  DisposeReinsurerList(p, a, p.RP0);
}

// Keeps the identity of the cession just written. The writers compare Reason with the next
// transaction's to decide on more premium pieces. LastTrx.Code is not set here but in
// WriteCessionAmounts.
void SaveLastTransaction(tPolicyInHand& p) {
  tREDecodedValues& cession = RE.Working.Values;
  // Each text fitted into the field's own buffer.
  txlayout::FitInto(p.LastTrx.Reinsurer, REReinsurer(cession), 2);
  txlayout::FitInto(p.LastTrx.TreatyKey, cession.TreatyKey, 9);
  txlayout::FitInto(p.LastTrx.PlanCode, POPlanCode(PO.Working.Values), 3);
  p.LastTrx.KeySuffix = p.StartKeySuffix;
  txlayout::FitInto(p.LastTrx.Reason, p.CurrentTrx.Reason, 2);
  p.LastTrx.Reversal = ReversalMode;
}

void NegateTrxAmounts(tPolicyInHand& p) {
  // Widened to 64 bits before negating, because the smallest 32-bit value has no positive
  // counterpart; ToInt32 then checks the range.
  p.CurrentTrx.Amount1 = ToInt32(-int64_t{p.CurrentTrx.Amount1}, "negated ceded face");
  p.CurrentTrx.Amount3 = ToInt32(-int64_t{p.CurrentTrx.Amount3}, "negated adjustment amount");
  p.CurrentTrx.Amount2 = ToInt32(-int64_t{p.CurrentTrx.Amount2}, "negated ceded amount at risk");
}

// Reads the working record, not the node in the list, so changes not yet encoded are included.
void LoadTXCessionView(tTXCessionView& TXCession) {
  tRENode& node = RE.Working;
  tREDecodedValues& v = node.Values;
  // The texts go into the view's own buffers, fitted in place.
  TXCession.PolicyNumber = v.Key.PolicyNumber.empty() ? PolicyKey : v.Key.PolicyNumber;
  txlayout::FitInto(TXCession.CompanyCode, REReinsurer(v), 2);
  TXCession.Status = v.Status;
  txlayout::FitInto(TXCession.TreatyKey, v.TreatyKey, 9);
  TXCession.Date = REPaidTo(v);
  TXCession.RatioSwitch = v.RatioSwitch;
  // A ratio left in a record that cedes by amount is not passed on.
  TXCession.CededRatio = v.RatioSwitch ? v.CededRatio : 0;
  txlayout::FitInto(TXCession.CessionCode, REReinsurer(v), 2);
  TXCession.ShareSwitchByte = RE.FlagBit26(node) ? 1 : 0;
}

// Writes the X4 and X5 records of the working cession. A code or reason that isn't empty replaces
// the one in CurrentTrx for good, not just for this call.
void WriteCessionAmounts(tPolicyInHand& p, tTXBlocks& blocks, const std::string& code, const std::string& reason,
                         const tTXFactorBlock& factors, bool premiumFlag, bool changeFlag) {
  if (!code.empty()) SetTrxCode(p, code);
  if (!reason.empty()) txlayout::FitInto(p.CurrentTrx.Reason, reason, 2);
  // The setup below reads the cession from the blocks, so the view must be current by then.
  LoadTXCessionView(blocks.TXCession);
  N7TX.X4.ReinsurerSetUp(blocks, factors, premiumFlag ? 1 : 0, p.EffectiveDateSwitch, changeFlag ? 1 : 0);
  // The waiver check sets or clears the insured's own flag: it goes back to
  // the working record and its node, so the next policy starts clear.
  PO.Working.Values.WaiverFlag = blocks.TXPolicy.WaiverFlag;
  if (PO.Current) PO.Current->Values.WaiverFlag = blocks.TXPolicy.WaiverFlag;
  N7TX.WriteX4(blocks);
  // Taken from the X4 record itself, so it holds the code as set up there even if it differs from
  // CurrentTrx.
  txlayout::FitInto(p.LastTrx.Code, N7TX.X4.V.TransactionCode, 2);
  // X5 is filled only after X4 has been set up and written for the same cession.
  N7TX.FillX5(blocks, N7TX.X5);
  N7TX.WriteX5();
}
