#include "reinsurance/trxwriting.h"

#include <algorithm>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "core/runlog.h"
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
#include "reinsurance/originalre.h"
#include "reinsurance/participation.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"

using txlayout::Fit;

namespace {

std::string Picture(const char* mask, int64_t value) { return FormatPictureText(mask, static_cast<double>(value)); }

std::string Trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

// No transaction is written from policy year 121 on: message 310 at level 3.
bool YearRefused(const std::string& name, int policyYear) {
  if (policyYear < kFirstUnwrittenPolicyYear) return false;
  EngineMessage('E', 3, 310, 0, tMessageAbout::Policy,
                name + ":Dur:" + Picture("BBB", policyYear) +
                    "; YrsSinceUW:" + Picture("BBB", POYearsSinceUW(PO.Working.Values)));
  return true;
}

// Ends the transaction in hand on every way out of a writer.
struct tTransactionEnd {
  bool armed = true;
  ~tTransactionEnd() {
    if (armed) EndTransaction();
  }
};

bool IsReissued(const tRENode* cession) {
  return cession && std::find(InHand().ReversedToIssue.begin(), InHand().ReversedToIssue.end(), cession) !=
                        InHand().ReversedToIssue.end();
}

// The coverage of the rider list written for the RI record `ri` of the PO
// record `po`: the same rider number and insured (a PO record without an
// insured number matches any).
tRiderRecord* CoverageOf(const tRINode& ri, const tPORecord& po) {
  const uint8_t insured = po.Values.Key.KeySuffix.KeyByte13;
  for (tRiderRecord* r = InHand().BasePolicy; r; r = r->Next)
    if (r->RiderNumber == ri.Values.Key.RiderNumber && (insured == 0 || r->InsuredNumber == insured)) return r;
  return nullptr;
}

// The RE cursor on the first cession of the current RI record, loaded.
void LoadFirstCession() {
  RE.Head = RI.Current ? RI.Current->Cessions : nullptr;
  RE.Current = RE.Head;
  if (RE.Current) RE.LoadRecord(RE.Current);
}

// Puts the coverage's face and amount at risk into its RI record before the
// coverage is written, when they differ from the record's.
void PrepareRiderRecords(tRiderRecord* rider, const std::string& code) {
  if (!RI.Current) return;
  const tRENode* first = RI.Current->Cessions;
  const bool negative = first && first->Values.CededAmount < 0;
  const bool same = rider == InHand().BasePolicy || rider->Face == RIFace(RI.Working.Values) || code == "RS";
  if (same && !negative) return;
  if (RE.Current) RE.EncodeRecord(false);
  if (!ReversalMode && !InHand().RenewalFlag) {
    RIFace(RI.Working.Values) = rider->Face;
    RIAmountAtRisk(RI.Working.Values) = rider->AmtAtRisk;
    RI.EncodeRecord();
  }
  RI.LoadCurrent();
  LoadFirstCession();
}
}  // namespace

void InstallCoverageStep(tCoverageStep step) { TransactionsInHand().CoverageStep = step; }

bool XtrStatusNotInforce() {
  return TransactionsInHand().ExtractStatusSwitch && InHand().PolicyState.NotInforce &&
         !StatusCheck.IsInforceStatus(Xtr.V.StatusRecord);
}

void LoadTXPolicyView() {
  TXPolicy.Insureds.clear();
  for (const tPORecord* po = PO.Head; po; po = po->Next) {
    if (Trimmed(po->KeyText) == kPOHeadUnused) continue;
    const tPODecodedValues& v = po->Values;
    tTXInsuredView ins;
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
    TXPolicy.Insureds.push_back(ins);
  }
  TXPolicy.WalkIndex = 0;
  TXPolicy.PolicyDate = POPolicyDate(PO.Working.Values);
  TXPolicy.SecondDate = POIssueDate(PO.Working.Values);
  TXPolicy.Status = PO.Working.Values.Status;
}

void LoadTXCoverageView() {
  TXCoverage.Cessions.clear();
  if (!RI.Current) return;
  for (const tRENode* c = RI.Current->Cessions; c; c = c->Next) {
    tREDecodedValues& v = const_cast<tREDecodedValues&>(c->Values);
    TXCoverage.Cessions.push_back({Fit(REReinsurer(v), 2), v.Status});
  }
  TXCoverage.CoverageDate = RI.Working.Values.Date50;
}

void LoopThruRiders(int policyYear, const std::string& code, const std::string& reason, bool keepRider,
                    int32_t date) {
  ShowProcedureName("PX LoopThruRiders");
  tPORecord* const po = PO.Current;
  if (!po) return;
  if (!keepRider) {
    RI.Head = po->Coverages;
    RI.Current = RI.Head;
  }
  bool written = false;
  while (RI.Current) {
    if (Trimmed(RI.Current->KeyText) == kPOHeadUnused || (keepRider && written) || InHand().PolicyErrorLevel > 2) break;
    PO.Working = *po;
    RI.LoadCurrent();
    if (tRiderRecord* coverage = CoverageOf(*RI.Current, *po)) {
      InHand().Rider = coverage;
      InHand().PremiumSwitch = InHand().PolicyState.MorePremiumPieces;
      InHand().TrxAdjustment = 0;
      LoadFirstCession();
      PrepareRiderRecords(coverage, Fit(code, 2));
      const tCoverageStep step = TransactionsInHand().CoverageStep;
      (step ? step : WriteRider)(policyYear, coverage, code, reason, keepRider, date);
      written = true;
      if (Fit(reason, 2) == "TR") Xtr.V.CashValue = 0;
    }
    if (keepRider || InHand().PolicyErrorLevel > 2) break;
    RI.NextPointer();
  }
  // A walk ended on an error leaves the policy's key records unmarked.
  if (InHand().PolicyErrorLevel > 2 && RI.Current) InHand().PolicyKeyWritten = 0;
}

void tTransactionWriter::WriteTransaction(const std::string& name, int policyYear, const std::string& code,
                                          const std::string& reason, bool keepRider, double factor, int periods,
                                          int32_t date) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& pricing = PricingInHand();
  ShowProcedureName("PX " + name + " WriteTransaction");
  const std::string trxCode = Fit(code, 2), trxReason = Fit(reason, 2);
  if (InHand().PolicyErrorLevel > 2) return;
  if (!keepRider) InHand().Rider = InHand().BasePolicy;
  // An expired policy takes a reinstatement, a new business or what the
  // extract terminates only.
  if (StatusCheck.IsExpiredStatus(PO.Working.Values.Status) && trxCode != "RS" && trxCode != "NB" &&
      !StatusCheck.IsTerminationStatus(Xtr.V.StatusRecord))
    return;
  if (periods > 1 && !TransactionsInHand().PlanAllowsSeveralPeriods)
    EngineMessage('E', 3, 432, 0, tMessageAbout::Rider,
                  Fit(InHand().Rider ? InHand().Rider->PlanCode : "", 10) + " Periods:" + std::to_string(periods));
  InHand().SameDateReversal = (ReversalMode && InHand().ChangeDate == date) ? 1 : 0;

  std::string& trace = TransactionsInHand().TrxTrace;
  trace = name.substr(0, 20) + " TrxCode:" + trxReason + "/" + trxCode + " " + DateToText(date, 4) + " " +
          Picture("ZZ", policyYear);
  if (ReversalMode) trace += " Reversal";
  if (trace.size() > 20) trace.resize(20);
  TraceObject.WriteLine('T', 1, 20111, 0, trace, nullptr);

  if (YearRefused(name, policyYear)) return;
  SetCurrentTrx(trxReason, trxCode, policyYear);
  tTransactionEnd end;
  if (InHand().LastTrx.Reason != trxReason && InHand().LastTrx.Reason != "NB" &&
      (trxReason != "TR" || InHand().ChangeDate >= date))
    InHand().PolicyState.MorePremiumPieces = 1;
  GetModeFactor(trxCode, factor, periods);
  IdentifyAllReinsurers(policy, allocation, pricing, trxCode);

  tPORecord* const first = PO.Head;
  if (!keepRider && first) {
    RI.Head = first->Coverages;
    RI.Current = RI.Head;
    if (RI.Current) RI.LoadCurrent();
  }
  // Inside the policy: its own start stays the floor of a roll-back.
  N7TX.SavePolicyCheckpoint(N7TX.SecondCheckpoint);
  LoadTXPolicyView();
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(ToByte(int64_t{periods}, "transaction periods"));

  for (tPORecord* po = first; po; po = po->Next) {
    if (Trimmed(po->KeyText) == kPOHeadUnused) continue;
    PO.Current = po;
    LoopThruRiders(policyYear, trxCode, trxReason, keepRider, date);
  }
  if (InHand().PolicyState.RecapturePending) RecapturePolicyForReinsurer();

  PO.Current = first;
  PO.LoadCurrent();
  if (!keepRider) {
    RI.Head = first ? first->Coverages : nullptr;
    RI.Current = RI.Head;
    if (RI.Current) {
      RI.LoadCurrent();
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
  if (!XtrStatusNotInforce()) InHand().PolicyState.MorePremiumPieces = 0;
  if (!InHand().RenewalFlag && first && first->Coverages && InHand().BasePolicy) {
    InHand().BasePolicy->InforceAmtAtRisk = RIAmountAtRisk(first->Coverages->Values);
    InHand().BasePolicy->InforceFace = RIFace(first->Coverages->Values);
  }
  if ((InHand().CurrentTrxCode == "RL" && !ReversalMode) || XtrStatusNotInforce()) {
    InHand().LastTrx.Reinsurer = "**";
  } else {
    InHand().ChangeSwitch = 0;
    InHand().EffectiveDateSwitch = 0;
  }
  if ((InHand().CurrentTrxCode == "PC" || (InHand().PolicyState.NotInforce && InHand().ChangeFlags.Flags[32])) &&
      !ReversalMode) {
    InHand().ChangeFlags.Flags[13] = 1;
    InHand().NextTrxCode = "RL";
  }
  // The policy is not rolled back here: what was written for it stays until
  // the policy ends or fails.
  end.armed = false;
  EndTransaction();
  TransactionsInHand().PriorTrx = InHand().LastTrx;
  InHand().ShareListText.clear();
  if (InHand().CurrentTrxCode == "ON" || InHand().CurrentTrxCode == "BT") InHand().NextTrxCode = "CC";

  if (ReversalMode) InHand().PolicyState.ReversedPolicyYear = InHand().CurrentTrx.PolicyYear;
  InHand().PolicyState.ReversalSeen = (InHand().PolicyState.ReversalSeen || ReversalMode) ? 1 : 0;
  InHand().PolicyState.RegularAfterReversal =
      (InHand().PolicyState.RegularAfterReversal || (InHand().PolicyState.ReversalSeen && !ReversalMode)) ? 1 : 0;
  const std::string& note = TransactionsInHand().PendingPolicyNote;
  if (!note.empty())
    EngineMessage('E', 2, 35, 0, tMessageAbout::Policy,
                  "Dur:" + std::to_string(InHand().CurrentTrx.PolicyYear) + " " + note);
  InHand().RenewalFlag = 0;
}

void tTransactionWriter::WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason,
                                                int32_t amount, bool firstTransaction, bool writeX2, bool writeX3) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& pricing = PricingInHand();
  ShowProcedureName("PX WriteSingleTransaction");
  const std::string trxCode = Fit(code, 2), trxReason = Fit(reason, 2);
  if (YearRefused("WriteSingleTransaction", policyYear)) return;
  SetCurrentTrx(trxReason, trxCode, policyYear);
  tTransactionEnd end;
  if (IsReissued(RE.Current) && !AllocationInHand().OriginalRE.FindRE(policy, RE.Current->Values)) SetTrxCode("NB");
  PricingInHand().TrxFactors.ShareFactor = 0;
  if (InHand().LastTrx.Reason != InHand().CurrentTrx.Reason && trxReason != "RL")
    InHand().PolicyState.MorePremiumPieces = 1;
  if (!firstTransaction) InHand().PolicyState.MorePremiumPieces = 0;
  if (InHand().Rider) PH.FindPlan(RIPlanCode(RI.Working.Values), InHand().Rider->Plan, Xtr.V.IssueAge);
  InHand().TrxAdjustment = 0;
  InHand().CurrentTrx.FacCharacter = RE.Working.Values.TypeLetter1;

  IdentifyAllReinsurers(policy, allocation, pricing, trxCode);
  if (writeX2 && writeX3) {
    LoadTXPolicyView();
    N7TX.WriteX2RecordsForAllInsuredsOnPolicy(1);
  }
  InHand().PremiumSwitch = InHand().PolicyState.MorePremiumPieces;

  const tRINode* firstCoverage = RI.Head;
  if (!firstCoverage || !firstCoverage->Cessions) {
    EngineMessage('E', 3, 9992, 0, tMessageAbout::Rider,
                  "vtre01px.3173::Dur:" + Picture("BBB", policyYear) + ":" + trxCode + ":" + trxReason);
    return;
  }
  const int32_t paidTo = REPaidTo((RE.Current ? RE.Current : firstCoverage->Cessions)->Values);
  if (SetTrxFace(trxCode, true, paidTo)) return;
  InHand().CurrentTrx.Amount2 = CurrentValue(policy, allocation, pricing, amount, trxCode);
  InHand().CurrentTrx.Amount1 = amount;
  InHand().CurrentTrx.ShareCode = Fit(REReinsurer(RE.Working.Values), 2);
  InHand().PremiumPieces = tCessionPremiums{};
  if (trxReason == "TR" && RE.Current) {
    tREDecodedValues& mine = RE.Current->Values;
    if (Fit(REReinsurer(mine), 2) == Fit(REReinsurer(RE.Working.Values), 2) &&
        RETreatyKey(mine) == RETreatyKey(RE.Working.Values)) {
      RE.Working.Values.Status[0] = StatusNumbers[kStatusEntryLapsed];
      RE.EncodeRecord(false);
    }
  }
  if (StatusCheck.IsNotTakenKindCode(trxCode))
    InHand().TrxAdjustment = ToInt32(-int64_t{InHand().CurrentTrx.Amount2}, "adjustment");
  ++TransactionsInHand().RunTransactionCount;
  if (RE.Current) RE.LoadRecord(RE.Current);
  InHand().PremiumSwitch = RE.FlagBit26(RE.Working) ? 1 : 0;
  if (writeX3) {
    LoadTXCoverageView();
    N7TX.X3.ProcessData(InHand().ChangeDate, paidTo, InHand().CurrentTrx.TransactionCode, trxReason);
    N7TX.WriteX3();
  }
  WriteCessionAmounts("", "", PricingInHand().TrxFactors, InHand().PremiumSwitch != 0, InHand().ChangeSwitch != 0);
  SaveLastTransaction();
}

namespace {

// One cession of a null transaction.
void WriteNullCession(const std::string& code, const std::string& reason, int32_t date) {
  tPolicyInHand& inHand = InHand();
  tPricingState& pricing = PricingInHand();
  const tRunInputs& inputs = RunInputs();
  if (InHand().PolicyErrorLevel > 2) return;
  if (code == "AF" && InHand().OriginalREList &&
      AllocationInHand().OriginalRE.GetPriorCeded(inHand, InHand().Rider ? InHand().Rider->RiderNumber : 0, 0) == 0)
    return;
  const int32_t paidTo = REPaidTo(RE.Working.Values);
  if (SetTrxFace(code, true, paidTo)) return;
  if (GetREAmounts(inHand, pricing, inputs, InHand().BasePolicy, true, code, date, reason)) return;
  if (reason == "TR") {
    RE.Working.Values.Status[0] = StatusNumbers[kStatusEntryLapsed];
    RE.EncodeRecord(false);
  }
  InHand().PremiumPieces = tCessionPremiums{};
  InHand().CessionRateSources.fill(0);
  ++TransactionsInHand().RunTransactionCount;
  if (reason == "TR") NegateTrxAmounts();
  if (InHand().CurrentTrxCode == "CO" || code == "SR")
    InHand().TrxAdjustment = ToInt32(-int64_t{InHand().TrxAdjustment}, "adjustment");
  if (code == "DH" && InHand().CurrentTrx.PolicyYear == InHand().PolicyState.PolicyYear &&
      InHand().CurrentTrx.Amount2 != InHand().TrxAdjustment)
    InHand().TrxAdjustment = ToInt32(int64_t{InHand().CurrentTrx.Amount2} - InHand().TrxAdjustment, "adjustment");
  const bool premium = code == "DH" || code == "CO" || code == "AF" || code == "EX" || code == "SR";
  InHand().EffectiveDateSwitch = 1;
  if (InHand().Rider) {
    std::string premiumKey, allowanceKey;
    bool used = InHand().Rider->ExtractPremium.Used != 0;
    ShareXtrPremium(inHand, pricing, InHand().Rider->ExtractPremium, InHand().PremiumPieces, kPieceBase, kSourceBase,
                    "Premium:Base", 12, premiumKey, used);
    used = InHand().Rider->ExtractAllowance.Used != 0;
    ShareXtrPremium(inHand, pricing, InHand().Rider->ExtractAllowance, InHand().PremiumPieces, kPieceBaseAllowance,
                    kSourceAllowances, "Allowance:Base", 12, allowanceKey, used);
  }
  WriteCessionAmounts("", "", PricingInHand().TrxFactors, premium, true);
  SaveLastTransaction();
}

}  // namespace

void tTransactionWriter::WriteNullTransaction(tRiderRecord* rider, int policyYear, const std::string& code,
                                              const std::string& reason, int32_t, bool allRiders) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& pricing = PricingInHand();
  ShowProcedureName("PX WriteNullTransaction");
  const std::string trxCode = Fit(code, 2), trxReason = Fit(reason, 2);
  if (YearRefused("WriteNullTransaction", policyYear)) return;
  SetCurrentTrx(trxReason, trxCode, policyYear);
  tTransactionEnd end;
  PricingInHand().TrxFactors = tTXFactorBlock{0, 0, 1.0};
  if (InHand().LastTrx.Reason != trxReason && rider == InHand().BasePolicy) InHand().PolicyState.MorePremiumPieces = 1;
  IdentifyAllReinsurers(policy, allocation, pricing, trxCode);
  LoadTXPolicyView();
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(0);

  for (tRiderRecord* r = allRiders ? InHand().BasePolicy : rider; r; r = allRiders ? r->Next : nullptr) {
    InHand().Rider = r;
    if (!RI.FindByRider(r->RiderNumber) &&
        !RI.FindOrReadRecord(PolicyKey, r->KeyParts, r->RiderNumber, false))
      continue;
    if (!r->NullTransaction || !RI.Current) continue;
    const tRENode* firstCession = RI.Current->Cessions;
    const int32_t paidTo = firstCession ? REPaidTo(firstCession->Values) : 0;
    InHand().CurrentTrx.Face = GetFaceForDate(RIFace(RI.Working.Values), paidTo);
    LoadTXCoverageView();
    N7TX.X3.ProcessData(InHand().ChangeDate, paidTo, trxCode, trxReason);
    N7TX.WriteX3();
    const int count = RICessionCount(RI.Working.Values);
    int number = 0;
    RE.Head = RI.Current->Cessions;
    for (RE.Current = RE.Head; RE.Current; RE.Current = RE.Current->Next) {
      ++number;
      RE.LoadRecord(RE.Current);
      if (number <= count) WriteNullCession(trxCode, trxReason, paidTo);
      RE.EncodeRecord(false);
    }
  }
  InHand().PolicyState.MorePremiumPieces = 0;
  InHand().EffectiveDateSwitch = 0;
}

tTransactionWriter& TransactionWriter() {
  std::unique_ptr<tTransactionWriter>& writer = TransactionsInHand().Writer;
  if (!writer) writer = std::make_unique<tTransactionWriter>();
  return *writer;
}
void InstallTransactionWriter(std::unique_ptr<tTransactionWriter> writer) {
  TransactionsInHand().Writer = std::move(writer);
}

void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                      bool keepRider, double factor, int periods, int32_t date) {
  TransactionWriter().WriteTransaction(name, policyYear, code, reason, keepRider, factor, periods, date);
}
void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                            bool firstTransaction, bool writeX2, bool writeX3) {
  TransactionWriter().WriteSingleTransaction(policyYear, code, reason, amount, firstTransaction, writeX2, writeX3);
}
void WriteNullTransaction(tRiderRecord* rider, int policyYear, const std::string& code, const std::string& reason,
                          int32_t unused, bool allRiders) {
  TransactionWriter().WriteNullTransaction(rider, policyYear, code, reason, unused, allRiders);
}

char GetMode() {
  ShowProcedureName("PX GetMode");
  char mode = POModeLetter(PO.Working.Values);
  const tRINode* coverage = PO.Head ? PO.Head->Coverages : nullptr;
  const tRENode* cession = coverage ? coverage->Cessions : nullptr;
  if (!cession) return mode;
  if (RETreatyKey(cession->Values) == Fit(kNoTreatyKey, 9) && cession->Next) cession = cession->Next;
  if (!FindTreaty(RETreatyKey(cession->Values), InHand().CurrentTrx.PolicyYear, false)) {
    const char letter = TY.Image.Letter(kTYImagePremiumMode);
    if (letter != 'P' && letter != ' ') mode = letter;
  }
  return mode;
}

void GetModeFactor(const std::string& code, double factor, int periods) {
  tPricingState& pricing = PricingInHand();
  ShowProcedureName("PX GetModeFactor");
  const char mode = GetMode();
  double modeFactor = 1.0;
  if ((mode == 'M' || mode == 'Q' || mode == 'S') && InHand().BasePolicy)
    modeFactor = InHand().BasePolicy->Plan.ModeFactor(mode);
  if (InHand().BasePolicy) InHand().BasePolicy->PremiumFactor = modeFactor;
  pricing.TrxFactors.ModeFactor = modeFactor;
  if (Fit(code, 2) == "NB") InHand().TrxMonths = mode == 'M' ? 1 : mode == 'Q' ? 3 : mode == 'S' ? 6 : 12;
  pricing.TrxFactors.PeriodFactor = periods * factor;
  pricing.TrxFactors.ShareFactor = pricing.TrxFactors.ModeFactor * pricing.TrxFactors.PeriodFactor;
}

void SetTrxCode(const std::string& code) {
  InHand().CurrentTrx.TransactionCode = Fit(code, 2);
  InHand().CurrentTrxCode = InHand().CurrentTrx.TransactionCode;
}

void SetCurrentTrx(const std::string& reason, const std::string& code, int policyYear) {
  const uint8_t year = ToByte(int64_t{policyYear}, "transaction policy year");
  InHand().CurrentTrx = tCurrentTrx{};
  SetTrxCode(code);
  InHand().CurrentTrx.Reason = Fit(reason, 2);
  InHand().CurrentTrx.PolicyYear = year;
  TransactionsInHand().TransactionRider = InHand().Rider;
  InHand().MissingTrailerValues = false;
}

void EndTransaction() {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  InHand().Rider = TransactionsInHand().TransactionRider;
  DisposeReinsurerList(policy, allocation, InHand().RP0);
}

void SaveLastTransaction() {
  tREDecodedValues& cession = RE.Working.Values;
  InHand().LastTrx.Reinsurer = Fit(REReinsurer(cession), 2);
  InHand().LastTrx.TreatyKey = RETreatyKey(cession);
  InHand().LastTrx.PlanCode = Fit(POPlanCode(PO.Working.Values), 3);
  InHand().LastTrx.KeySuffix = InHand().StartKeySuffix;
  InHand().LastTrx.Reason = Fit(InHand().CurrentTrx.Reason, 2);
  InHand().LastTrx.Reversal = ReversalMode;
}

void NegateTrxAmounts() {
  InHand().CurrentTrx.Amount1 = ToInt32(-int64_t{InHand().CurrentTrx.Amount1}, "negated ceded face");
  InHand().CurrentTrx.Amount3 = ToInt32(-int64_t{InHand().CurrentTrx.Amount3}, "negated adjustment amount");
  InHand().CurrentTrx.Amount2 = ToInt32(-int64_t{InHand().CurrentTrx.Amount2}, "negated ceded amount at risk");
}

void LoadTXCessionView() {
  tRENode& node = RE.Working;
  tREDecodedValues& v = node.Values;
  TXCession.PolicyNumber = v.Key.PolicyNumber.empty() ? PolicyKey : v.Key.PolicyNumber;
  TXCession.CompanyCode = Fit(REReinsurer(v), 2);
  TXCession.Status = v.Status;
  TXCession.TreatyKey = RETreatyKey(v);
  TXCession.Date = REPaidTo(v);
  TXCession.RatioSwitch = v.RatioSwitch;
  TXCession.CededRatio = v.RatioSwitch ? v.CededRatio : 0;
  TXCession.CessionCode = Fit(REReinsurer(v), 2);
  TXCession.ShareSwitchByte = RE.FlagBit26(node) ? 1 : 0;
}

void WriteCessionAmounts(const std::string& code, const std::string& reason, const tTXFactorBlock& factors,
                         bool premiumFlag, bool changeFlag) {
  if (!code.empty()) SetTrxCode(code);
  if (!reason.empty()) InHand().CurrentTrx.Reason = Fit(reason, 2);
  LoadTXCessionView();
  N7TX.X4.ReinsurerSetUp(factors, premiumFlag ? 1 : 0, InHand().EffectiveDateSwitch, changeFlag ? 1 : 0);
  N7TX.WriteX4();
  InHand().LastTrx.Code = Fit(N7TX.X4.V.TransactionCode, 2);
  N7TX.FillX5(N7TX.X5);
  N7TX.WriteX5();
}
