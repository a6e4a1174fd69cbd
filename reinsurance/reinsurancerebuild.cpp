// The rebuild of a policy's reinsurance after its plan or its ceded amounts
// changed: a trial allocation on copies of the in-force lists gives the
// cessions that stay in force (the future participation list); then the
// policy is reversed and re-allocated for real, or only reversed to the
// change date, and the list of the reinsurance before the change is made
// to agree.
#include <string>

#include "core/errorobject.h"
#include "core/runlog.h"
#include "core/trace.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/txreader.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/namedatechecks.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/participation.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyrebuild.h"
#include "reinsurance/trxwriting.h"

using namespace rebuild;

namespace {

constexpr size_t kCessionRebuildFlag = 34;

bool IsBlankByte(char c) { return c == ' ' || c == 0; }

// The reversal of a removal takes back the whole mode that holds the change
// date, so it may leave the premiums paid to a date before it. The new
// placement, made from the change date, then starts where the reversal
// stopped: every cession of the first insured placed at the change date
// takes that date, and the catch-up charges the whole reversed stretch
// again at the new amounts (nothing is lost, nothing charged twice).
// Returns the date the placement starts at, 0 when it starts at the change
// date.
int32_t StartPlacementWhereTheReversalStopped(const tPolicyInHand& p, int32_t reversedTo) {
  if (reversedTo <= 0 || reversedTo >= p.ChangeDate || reversedTo < WorkingPolicyDate()) return 0;
  for (tRINode* coverage = PO.Head ? PO.Head->Coverages : nullptr; coverage; coverage = coverage->Next)
    for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next)
      if (REPaidTo(cession->Values) == p.ChangeDate) {
        REPaidToDate(cession->Values) = reversedTo;
        cession->Changed = 1;
      }
  if (REPaidTo(RE.Working.Values) == p.ChangeDate) REPaidToDate(RE.Working.Values) = reversedTo;
  return reversedTo;
}

void FreeOriginalREList(tOriginalRE*& head) {
  while (head) {
    tOriginalRE* next = head->Next;
    delete head;
    head = next;
  }
}

// The future participation list is freed however the rebuild ends.
class tFutureListGuard {
 public:
  tFutureListGuard(tPolicyInHand& p, tAllocationState& a) : p_(p), a_(a) {}
  tFutureListGuard(const tFutureListGuard&) = delete;
  tFutureListGuard& operator=(const tFutureListGuard&) = delete;
  ~tFutureListGuard() { DisposeReinsurerList(p_, a_, p_.FutureRP0); }

 private:
  tPolicyInHand& p_;
  tAllocationState& a_;
};

// The original-RE list set aside during the rebuild; what is still set
// aside when the rebuild ends is freed.
struct tSetAsideList {
  tOriginalRE* Head = nullptr;
  tSetAsideList() = default;
  tSetAsideList(const tSetAsideList&) = delete;
  tSetAsideList& operator=(const tSetAsideList&) = delete;
  ~tSetAsideList() { FreeOriginalREList(Head); }
  // The list in hand goes aside (the list is empty afterwards).
  void TakeCurrent(tPolicyInHand& p, tAllocationState& a) {
    FreeOriginalREList(Head);
    Head = p.OriginalREList;
    p.OriginalREList = nullptr;
    a.OriginalRE.Tail = nullptr;
  }
  // The set-aside list becomes the list in hand again (the list in hand is
  // freed first).
  void GiveBack(tPolicyInHand& p, tAllocationState& a) {
    a.OriginalRE.Clear(p);
    p.OriginalREList = Head;
    Head = nullptr;
    a.OriginalRE.Tail = p.OriginalREList;
    while (a.OriginalRE.Tail && a.OriginalRE.Tail->Next) a.OriginalRE.Tail = a.OriginalRE.Tail->Next;
  }
};

// The policy's in-force lists kept aside while the trial allocation works
// on a fresh PO list and a copy of the coverage list. Whatever way the
// trial ends, the lists are given back and every copy freed.
class tInforceLists {
 public:
  tInforceLists(tPolicyInHand& p, tSelectionState& s, tTransactionState& t, tXtrEngineValues& values)
      : p_(p), s_(s), t_(t), values_(values) {}
  tInforceLists(const tInforceLists&) = delete;
  tInforceLists& operator=(const tInforceLists&) = delete;
  ~tInforceLists() { Return(); }

  // The PO list head, the extract's decoded values and the coverage list
  // kept; the PO object gets a fresh empty list and BasePolicy a copy of
  // the coverage list, node by node.
  void Save() {
    if (saved_) return;
    head_ = PO.Head;
    PO.Initialize();
    PO.Clear();
    extract_ = Xtr.V;
    extractEngine_ = values_;
    coverages_ = p_.BasePolicy;
    p_.BasePolicy = nullptr;
    tRiderRecord** link = &p_.BasePolicy;
    for (const tRiderRecord* n = coverages_; n; n = n->Next) {
      auto* copy = new tRiderRecord(*n);
      copy->Next = nullptr;
      TraceAllocation("vtre01ch:SaveInforcePointers", "Rider", copy, 0, 0, 'N');
      *link = copy;
      link = &copy->Next;
    }
    p_.Rider = p_.BasePolicy;
    saved_ = true;
  }

  // The trial PO list and the copied coverage list freed; the kept lists,
  // cursors and extract values back.
  void Return() {
    if (!saved_) return;
    saved_ = false;
    if (PO.Head) {
      TraceAllocation("vtre01ch:ReturnInforcePointers", "PO.xx0", PO.Head, 0, 0, 'D');
      PO.ReclaimMemory(PO.Head);
      PO.ReleaseHead();
    }
    PO.Head = PO.Current = head_;
    RI.Head = RI.Current = head_ ? head_->Coverages : nullptr;
    RE.Head = RE.Current = nullptr;
    PO.FirstPointer();
    if (RI.Current) RI.LoadCurrent();
    // The cession in hand is the policy's own again, not one of the trial's.
    RE.Head = RE.Current = RI.Current ? RI.Current->Cessions : nullptr;
    if (RE.Current) RE.LoadRecord(RE.Current);
    Xtr.V = extract_;
    values_ = extractEngine_;
    // Nothing may keep pointing into the freed copies.
    for (const tRiderRecord* n = p_.BasePolicy; n; n = n->Next)
      if (t_.WrittenRider == n) t_.WrittenRider = nullptr;
    s_.NewPolicyWork.LastWritten = nullptr;
    ReclaimRiderList();
    p_.BasePolicy = coverages_;
    p_.Rider = coverages_;
  }

 private:
  tPolicyInHand& p_;
  tSelectionState& s_;
  tTransactionState& t_;
  tXtrEngineValues& values_;
  bool saved_ = false;
  tPORecord* head_ = nullptr;
  tXtrCalculatedType extract_;
  tXtrEngineValues extractEngine_;
  tRiderRecord* coverages_ = nullptr;
};

tRENode* FirstCessionOfFirstCoverage() {
  return PO.Head && PO.Head->Coverages ? PO.Head->Coverages->Cessions : nullptr;
}

// The original-RE list built again from the in-force records in place of
// the set-aside one, and set aside again; the list in hand is kept.
void RebuildSetAsideFromInforce(tPolicyInHand& p, tAllocationState& a, tSetAsideList& aside) {
  tOriginalRE* const current = p.OriginalREList;
  p.OriginalREList = aside.Head;
  aside.Head = nullptr;
  p.Rider = p.BasePolicy;
  a.OriginalRE.BuildFromInforce(p);  // clears the list first
  aside.Head = p.OriginalREList;
  p.OriginalREList = current;
  a.OriginalRE.Tail = p.OriginalREList;
  while (a.OriginalRE.Tail && a.OriginalRE.Tail->Next) a.OriginalRE.Tail = a.OriginalRE.Tail->Next;
}

}  // namespace

char OldCessionTypeLetter() {
  const tRENode* first = FirstCessionOfFirstCoverage();
  if (!first) return '?';
  return first->Next ? first->Next->Values.TypeLetter1 : first->Values.TypeLetter1;
}

void FillFutureRPNode(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s, tRPRecord& node) {
  tREDecodedValues& v = RE.Working.Values;
  node.Reinsurer = (REReinsurer(v) + "  ").substr(0, 2);
  node.TreatyKey = RETreatyKey(v);
  node.TreatyName = GetTYName(p, pricing, s, node.TreatyKey);
  node.Rider = v.Key.RiderNumber;
  node.ExtraPremium = static_cast<uint8_t>(v.TypeLetter2);
  node.ExtraAllowance = static_cast<uint8_t>(v.TypeLetter1);
}

void BuildFutureRP(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s) {
  if (!StatusCheck.IsInforceStatus(RE.Working.Values.Status)) return;
  auto* node = new tRPRecord;
  tRPRecord** link = &p.FutureRP0;
  while (*link) link = &(*link)->Next;
  TraceAllocation("vtre01ch:BuildFutureRP", link == &p.FutureRP0 ? "FutureRP0" : "FutureRP^.Next", node, 0, 0, 'N');
  *link = node;
  FillFutureRPNode(p, pricing, s, *node);
  node->Next = nullptr;
}

void SetFutureCessionTypes(const tPolicyInHand& p) {
  const char letter = Xtr.V.OriginCode;
  tRINode* first = PO.Head ? PO.Head->Coverages : nullptr;
  for (tRENode* c = first ? first->Cessions : nullptr; c; c = c->Next) {
    const std::string key = RETreatyKey(c->Values);
    for (const tRPRecord* f = p.FutureRP0; f; f = f->Next) {
      if ((f->TreatyKey + std::string(9, ' ')).substr(0, 9) != key) continue;
      RE.LoadRecord(c);
      RECessionType(RE.Working.Values) = letter;
      RE.EncodeRecord(false);
      break;
    }
  }
}

void ReallocateEachCoverage(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                            tTransactionState& t, tRunInputs& inputs) {
  ShowProcedureName("CH ReallocateEachCoverage");
  FirstCoverage();
  tRINode* const first = RI.Current;
  tRINode* node = first;
  while (node) {
    const std::string plan = RIPlanCode(node->Values).substr(0, 10);
    tRiderRecord* found = nullptr;
    for (tRiderRecord* r = p.BasePolicy; r && !found; r = r->Next)
      if (r->PlanCode.substr(0, 10) == plan || r->RiderNumber == node->Values.Key.RiderNumber) found = r;
    if (found) {
      p.Rider = found;
      RIFace(node->Values) = found->Face;
      if (node != first) {
        found->AmtAtRisk = found->Face;
        RIAmountAtRisk(node->Values) = found->Face;
      }
      RI.Current = node;
      RI.LoadCurrent();
      const bool repeat = !p.OriginalREList && !ChangeFlag(p, changeflag::kCessionType) &&
                          (!ChangeFlag(p, kCessionRebuildFlag) || t.TrxExtract.SingleTransaction);
      RunDetREAmts(s.RebuildSteps, run, p, s, a, t, inputs, false, found, true, false, repeat);
      SetPremiumChangeFlags(p, true);
      if (LimitWaiverRequested(p, s)) LimitWaiver(p, *found);
    }
    node = node->Next;
    while (node && StatusCheck.IsProcessedStatus(node->Values.Status)) node = node->Next;
  }
  p.Rider = p.BasePolicy;
}

void RebuildPolicyReinsurance(tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                              tPricingState& pricing, tTransactionState& t, tRunInputs& inputs) {
  ShowProcedureName("CH RebuildPolicyReinsurance");
  const int32_t policyDate = WorkingPolicyDate();
  if (REPaidToDate(RE.Working.Values) == policyDate && !(StatusCheck.XtrCodeIsMNSOrRebuild() && p.SameDateReversal))
    return;

  const char oldLetter = OldCessionTypeLetter();
  if (IsBlankByte(Xtr.V.OriginCode)) StoreXtrCessionType(oldLetter);

  p.Rider = p.BasePolicy;
  FirstCoverage();
  if (p.Rider && RI.Current && p.Rider->Face <= RIFace(RI.Working.Values)) p.PolicyState.FaceNotRaised = 1;

  a.OriginalRE.BuildFromInforce(p);
  tFutureListGuard futureList(p, a);
  tSetAsideList aside;
  {
    tInforceLists lists(p, s, t, inputs.XtrEngine);
    lists.Save();
    ResetRIAAR();
    // The trial: every coverage placed again on the copies.
    const tPODecodedValues& po = PO.Working.Values;
    for (tRiderRecord* coverage = p.BasePolicy; coverage; coverage = coverage->Next) {
      p.Rider = coverage;
      SetRIValues(run, p, s);
      RI.EncodeRecord();
      RI.FindOrReadRecord(po.Key.PolicyNumber, po.Key.KeySuffix, coverage->RiderNumber, p.PolicyState.NotInforce != 0);
      if (Xtr.V.CededAmount > 0 && ChangeFlag(p, kCessionRebuildFlag)) p.PolicyState.NotInforce = 1;
      if (ChangeFlag(p, changeflag::kPlan) && p.ChangeDate == policyDate) {
        ProcessAsNewPolicy(run, p, s, a, t, inputs);
        break;
      }
      RunDetREAmts(s.RebuildSteps, run, p, s, a, t, inputs, false, coverage, false, true, false);
    }
    p.Rider = p.BasePolicy;
    DisposeReinsurerList(p, a, p.FutureRP0);
    if (p.PolicyErrorLevel > 2) {
      lists.Return();
      a.OriginalRE.Clear(p);
      return;
    }
    // The cessions the trial keeps in force.
    for (tPORecord* insured = PO.Head; insured; insured = insured->Next)
      for (tRINode* coverage = insured->Coverages; coverage; coverage = coverage->Next)
        for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next) {
          RE.LoadRecord(cession);
          BuildFutureRP(p, pricing, s);
        }
    lists.Return();
  }
  FirstCoverage();
  if (!(CodeIs(p.PolicyState.WorkingTrxCode, "AF") && !StatusCheck.XtrCodeIsRebuild()))
    p.PolicyState.WorkingTrxCode = Code2("CC");

  aside.TakeCurrent(p, a);

  const bool rebuildAction = StatusCheck.XtrCodeIsRebuild();
  if (ChangeFlag(p, changeflag::kPlan) && p.ChangeDate == policyDate && !rebuildAction) return;

  const bool realRebuild = rebuildAction || (StatusCheck.XtrCodeIsMNS() && p.ChangeDate > policyDate);
  int32_t reversedTo = 0;
  if (realRebuild) {
    std::array<char, 2> reason = Code2("CH");
    RemovePolicyFromInforce(run, p, t, a, pricing, s, inputs, inputs.XtrEngine, reason, false);
    // The reversal works on the cession in hand: its paid-to date is where
    // the removal left the premiums.
    reversedTo = REPaidTo(RE.Working.Values);
    inputs.XtrEngine.CashValue = inputs.XtrEngine.CashValueWhole;
    if (p.PolicyErrorLevel < 3) {
      // A policy discarded later gets these records back as they were read.
      KeepRecordsBeforeRebuild(s.BeforeRebuild);
      PO.MarkAsUnused(StampUserCode(inputs.EngineOptions));
    }
    PO.FirstPointer();
    ReallocateEachCoverage(run, p, s, a, t, inputs);
    p.ChangeFlags.PendingTrxCode = Code2("CC");
    p.ChangeFlags.Flags[changeflag::kCessionType] = 0;
    N7TX.SavePolicyCheckpoint(N7TX.SecondCheckpoint);
    SetUpOnTransaction(p);
  } else {
    ReversePayments(run, p, t, a, pricing, s, inputs, p.ChangeDate, CodeText(p.PolicyState.WorkingTrxCode), "CH",
                    false);
  }

  if (ChangeFlag(p, changeflag::kCessionType)) p.PolicyState.WorkingTrxCode = Code2("AF");

  if (!realRebuild) {
    a.OriginalRE.Clear(p);
    FreeOriginalREList(aside.Head);
    p.Rider = p.BasePolicy;
    a.OriginalRE.BuildFromInforce(p);
    return;
  }

  // The base coverage placed again as new business over its own cessions.
  if (p.BasePolicy) {
    const int32_t cashValue = ToInt32(int64_t{p.BasePolicy->Face} - p.BasePolicy->AmtAtRisk,
                                      "the cash value of the base coverage");
    inputs.XtrEngine.CashValueWhole = cashValue;
    SetPOValues(run, p, s, inputs, true);
    if (p.BasePolicy) {
      p.BasePolicy->AmtAtRisk =
          ToInt32(int64_t{p.BasePolicy->Face} - cashValue, "the amount at risk of the base coverage");
      p.Rider = p.BasePolicy;
      SetRIValues(run, p, s);
    }
  }
  FirstCoverage();
  RE.Head = RE.Current = RI.Current ? RI.Current->Cessions : nullptr;
  if (RE.Current) RE.LoadRecord(RE.Current);
  if (RI.Current) {
    RI.EncodeRecord();
    RE.ReclaimMemory(&RI.Current->Cessions);
  }
  RunNewPolicy(s.RebuildSteps, run, p, s, a, t, inputs, true, false);
  const int32_t placementStart = StartPlacementWhereTheReversalStopped(p, reversedTo);

  if (CodeIs(p.ChangeFlags.PendingTrxCode, "ON") && !ChangeFlag(p, kPolicyDateChangeFlag)) {
    // The catch-up's cessions are written as on the change date from where
    // the placement starts.
    struct tPlacementStart {
      tPlacementStart(tTransactionState& state, int32_t date) : State(state) { State.RebuiltPlacementStart = date; }
      ~tPlacementStart() { State.RebuiltPlacementStart = 0; }
      tTransactionState& State;
    } start(t, placementStart);
    if (AdjustPayments(run, p, t, a, pricing, s, CodeText(p.ChangeFlags.PendingTrxCode),
                       CodeText(p.ChangeFlags.PendingReason), false))
      p.NextTrxCode = "RL";
    RebuildSetAsideFromInforce(p, a, aside);
  }

  p.Rider = p.BasePolicy;
  if (ChangeFlag(p, kPolicyDateChangeFlag) || ChangeFlag(p, changeflag::kSmoker)) {
    FreeOriginalREList(aside.Head);
  } else {
    a.OriginalRE.DisposePointers(p, p.BasePolicy);
    aside.GiveBack(p, a);
    const int32_t paidTo = REPaidToDate(RE.Working.Values);
    if (CodeIs(p.PolicyState.WorkingTrxCode, "CC") && paidTo > policyDate &&
        (!StatusCheck.XtrCodeIsS() || paidTo > CompanySetUp.InitialDate) && p.Rider) {
      a.OriginalRE.Clear(p);
      a.OriginalRE.RebuildRider(p, *p.Rider);
    }
  }

  if (!ChangeFlag(p, changeflag::kCessionType) && p.LastTrx.Code != "ON" && PO.Head) {
    const int32_t insuredPolicyDate = POPolicyDate(PO.Head->Values);
    for (tRENode* c = FirstCessionOfFirstCoverage(); c; c = c->Next) {
      const char letter = RECessionType(c->Values);
      if (letter == oldLetter || REPaidToDate(c->Values) <= insuredPolicyDate) continue;
      StoreXtrCessionType(letter);
      SetFutureCessionTypes(p);
      WriteNullTransaction(t, p.BasePolicy, p.PolicyState.PolicyYear, "AF", "CH", 0, false);
      RecomputeOriginalRE(p);
      break;
    }
  }
}
