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
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/participation.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyrebuild.h"
#include "reinsurance/trxwriting.h"

using namespace rebuild;

namespace {

constexpr size_t kCessionTypeFlag = 26;
constexpr size_t kPlanChangeFlag = 32;
constexpr size_t kPolicyDateFlag = 33;
constexpr size_t kCessionRebuildFlag = 34;
constexpr size_t kSmokerFlag = 36;

bool Blank(char c) { return c == ' ' || c == 0; }

// The reversal of a removal takes back the whole mode that holds the change
// date, so it may leave the premiums paid to a date before it. The new
// placement, made from the change date, then starts where the reversal
// stopped: every cession of the first insured placed at the change date
// takes that date, and the catch-up charges the whole reversed stretch
// again at the new amounts (nothing is lost, nothing charged twice).
// Returns the date the placement starts at, 0 when it starts at the change
// date.
int32_t StartPlacementWhereTheReversalStopped(int32_t reversedTo) {
  if (reversedTo <= 0 || reversedTo >= InHand().ChangeDate || reversedTo < POPolicyDateInHand()) return 0;
  for (tRINode* coverage = PO.Head ? PO.Head->Coverages : nullptr; coverage; coverage = coverage->Next)
    for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next)
      if (REPaidTo(cession->Values) == InHand().ChangeDate) {
        REPaidToDate(cession->Values) = reversedTo;
        cession->Changed = 1;
      }
  if (REPaidTo(RE.Working.Values) == InHand().ChangeDate) REPaidToDate(RE.Working.Values) = reversedTo;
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
struct tFutureListGuard {
  tFutureListGuard() = default;
  tFutureListGuard(const tFutureListGuard&) = delete;
  tFutureListGuard& operator=(const tFutureListGuard&) = delete;
  ~tFutureListGuard() { DisposeReinsurerList(InHand(), AllocationInHand(), InHand().FutureRP0); }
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
  void TakeCurrent() {
    FreeOriginalREList(Head);
    Head = InHand().OriginalREList;
    InHand().OriginalREList = nullptr;
    AllocationInHand().OriginalRE.Tail = nullptr;
  }
  // The set-aside list becomes the list in hand again (the list in hand is
  // freed first).
  void GiveBack() {
    AllocationInHand().OriginalRE.Clear(InHand());
    InHand().OriginalREList = Head;
    Head = nullptr;
    AllocationInHand().OriginalRE.Tail = InHand().OriginalREList;
    while (AllocationInHand().OriginalRE.Tail && AllocationInHand().OriginalRE.Tail->Next) AllocationInHand().OriginalRE.Tail = AllocationInHand().OriginalRE.Tail->Next;
  }
};

// The policy's in-force lists kept aside while the trial allocation works
// on a fresh PO list and a copy of the coverage list. Whatever way the
// trial ends, the lists are given back and every copy freed.
class tInforceLists {
 public:
  tInforceLists() = default;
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
    extractEngine_ = RunInputs().XtrEngine;
    coverages_ = InHand().BasePolicy;
    InHand().BasePolicy = nullptr;
    tRiderRecord** link = &InHand().BasePolicy;
    for (const tRiderRecord* n = coverages_; n; n = n->Next) {
      auto* copy = new tRiderRecord(*n);
      copy->Next = nullptr;
      TraceAllocation("vtre01ch:SaveInforcePointers", "Rider", copy, 0, 0, 'N');
      *link = copy;
      link = &copy->Next;
    }
    InHand().Rider = InHand().BasePolicy;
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
    RunInputs().XtrEngine = extractEngine_;
    // Nothing may keep pointing into the freed copies.
    for (const tRiderRecord* n = InHand().BasePolicy; n; n = n->Next)
      if (TransactionsInHand().WrittenRider == n) TransactionsInHand().WrittenRider = nullptr;
    SelectionInHand().NewPolicyWork.LastWritten = nullptr;
    ReclaimRiderList();
    InHand().BasePolicy = coverages_;
    InHand().Rider = coverages_;
  }

 private:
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
void RebuildSetAsideFromInforce(tSetAsideList& aside) {
  auto& policy = InHand();
  tOriginalRE* const current = InHand().OriginalREList;
  InHand().OriginalREList = aside.Head;
  aside.Head = nullptr;
  InHand().Rider = InHand().BasePolicy;
  AllocationInHand().OriginalRE.BuildFromInforce(policy);  // clears the list first
  aside.Head = InHand().OriginalREList;
  InHand().OriginalREList = current;
  AllocationInHand().OriginalRE.Tail = InHand().OriginalREList;
  while (AllocationInHand().OriginalRE.Tail && AllocationInHand().OriginalRE.Tail->Next) AllocationInHand().OriginalRE.Tail = AllocationInHand().OriginalRE.Tail->Next;
}

}  // namespace

char OldCessionTypeLetter() {
  const tRENode* first = FirstCessionOfFirstCoverage();
  if (!first) return '?';
  return first->Next ? first->Next->Values.TypeLetter1 : first->Values.TypeLetter1;
}

void FillFutureRPNode(tRPRecord& node) {
  tPolicyInHand& inHand = InHand();
  tPricingState& pricing = PricingInHand();
  tREDecodedValues& v = RE.Working.Values;
  node.Reinsurer = (REReinsurer(v) + "  ").substr(0, 2);
  node.TreatyKey = RETreatyKey(v);
  node.TreatyName = GetTYName(inHand, pricing, node.TreatyKey);
  node.Rider = v.Key.RiderNumber;
  node.ExtraPremium = static_cast<uint8_t>(v.TypeLetter2);
  node.ExtraAllowance = static_cast<uint8_t>(v.TypeLetter1);
}

void BuildFutureRP() {
  if (!StatusCheck.IsInforceStatus(RE.Working.Values.Status)) return;
  auto* node = new tRPRecord;
  tRPRecord** link = &InHand().FutureRP0;
  while (*link) link = &(*link)->Next;
  TraceAllocation("vtre01ch:BuildFutureRP", link == &InHand().FutureRP0 ? "FutureRP0" : "FutureRP^.Next", node, 0, 0,
                  'N');
  *link = node;
  FillFutureRPNode(*node);
  node->Next = nullptr;
}

void SetFutureCessionTypes() {
  const char letter = Xtr.V.OriginCode;
  tRINode* first = PO.Head ? PO.Head->Coverages : nullptr;
  for (tRENode* c = first ? first->Cessions : nullptr; c; c = c->Next) {
    const std::string key = RETreatyKey(c->Values);
    for (const tRPRecord* f = InHand().FutureRP0; f; f = f->Next) {
      if ((f->TreatyKey + std::string(9, ' ')).substr(0, 9) != key) continue;
      RE.LoadRecord(c);
      RECessionType(RE.Working.Values) = letter;
      RE.EncodeRecord(false);
      break;
    }
  }
}

void ReallocateEachCoverage() {
  tPolicyInHand& inHand = InHand();
  ShowProcedureName("CH ReallocateEachCoverage");
  FirstCoverage();
  tRINode* const first = RI.Current;
  tRINode* node = first;
  while (node) {
    const std::string plan = RIPlanCode(node->Values).substr(0, 10);
    tRiderRecord* found = nullptr;
    for (tRiderRecord* r = InHand().BasePolicy; r && !found; r = r->Next)
      if (r->PlanCode.substr(0, 10) == plan || r->RiderNumber == node->Values.Key.RiderNumber) found = r;
    if (found) {
      InHand().Rider = found;
      RIFace(node->Values) = found->Face;
      if (node != first) {
        found->AmtAtRisk = found->Face;
        RIAmountAtRisk(node->Values) = found->Face;
      }
      RI.Current = node;
      RI.LoadCurrent();
      const bool repeat = !InHand().OriginalREList && !ChangeFlag(kCessionTypeFlag) &&
                          (!ChangeFlag(kCessionRebuildFlag) || TransactionsInHand().TrxExtract.SingleTransaction);
      RunDetREAmts(false, found, true, false, repeat);
      SetPremiumChangeFlags(inHand, true);
      if (LimitWaiverRequested()) LimitWaiver(inHand, *found);
    }
    node = node->Next;
    while (node && StatusCheck.IsProcessedStatus(node->Values.Status)) node = node->Next;
  }
  InHand().Rider = InHand().BasePolicy;
}

void RebuildPolicyReinsurance() {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  tRunInputs& inputs = RunInputs();
  const tEngineRun& run = Engine();
  tSelectionState& selection = SelectionInHand();
  ShowProcedureName("CH RebuildPolicyReinsurance");
  const int32_t policyDate = POPolicyDateInHand();
  if (REPaidToDate(RE.Working.Values) == policyDate &&
      !(StatusCheck.XtrCodeIsMNSOrRebuild() && InHand().SameDateReversal))
    return;

  const char oldLetter = OldCessionTypeLetter();
  if (Blank(Xtr.V.OriginCode)) StoreXtrCessionType(oldLetter);

  InHand().Rider = InHand().BasePolicy;
  FirstCoverage();
  if (InHand().Rider && RI.Current && InHand().Rider->Face <= RIFace(RI.Working.Values))
    InHand().PolicyState.FaceNotRaised = 1;

  AllocationInHand().OriginalRE.BuildFromInforce(policy);
  tFutureListGuard futureList;
  tSetAsideList aside;
  {
    tInforceLists lists;
    lists.Save();
    ResetRIAAR();
    // The trial: every coverage placed again on the copies.
    const tPODecodedValues& po = PO.Working.Values;
    for (tRiderRecord* coverage = InHand().BasePolicy; coverage; coverage = coverage->Next) {
      InHand().Rider = coverage;
      SetRIValues(run, policy, selection);
      RI.EncodeRecord();
      RI.FindOrReadRecord(po.Key.PolicyNumber, po.Key.KeySuffix, coverage->RiderNumber,
                          InHand().PolicyState.NotInforce != 0);
      if (Xtr.V.CededAmount > 0 && ChangeFlag(kCessionRebuildFlag)) InHand().PolicyState.NotInforce = 1;
      if (ChangeFlag(kPlanChangeFlag) && InHand().ChangeDate == policyDate) {
        ProcessAsNewPolicy();
        break;
      }
      RunDetREAmts(false, coverage, false, true, false);
    }
    InHand().Rider = InHand().BasePolicy;
    DisposeReinsurerList(policy, allocation, InHand().FutureRP0);
    if (InHand().PolicyErrorLevel > 2) {
      lists.Return();
      AllocationInHand().OriginalRE.Clear(policy);
      return;
    }
    // The cessions the trial keeps in force.
    for (tPORecord* insured = PO.Head; insured; insured = insured->Next)
      for (tRINode* coverage = insured->Coverages; coverage; coverage = coverage->Next)
        for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next) {
          RE.LoadRecord(cession);
          BuildFutureRP();
        }
    lists.Return();
  }
  FirstCoverage();
  if (!(CodeIs(InHand().PolicyState.WorkingTrxCode, "AF") && !StatusCheck.XtrCodeIsRebuild()))
    InHand().PolicyState.WorkingTrxCode = Code2("CC");

  aside.TakeCurrent();

  const bool rebuildAction = StatusCheck.XtrCodeIsRebuild();
  if (ChangeFlag(kPlanChangeFlag) && InHand().ChangeDate == policyDate && !rebuildAction) return;

  const bool realRebuild = rebuildAction || (StatusCheck.XtrCodeIsMNS() && InHand().ChangeDate > policyDate);
  int32_t reversedTo = 0;
  if (realRebuild) {
    std::array<char, 2> reason = Code2("CH");
    RemovePolicyFromInforce(reason, false);
    // The reversal works on the cession in hand: its paid-to date is where
    // the removal left the premiums.
    reversedTo = REPaidTo(RE.Working.Values);
    inputs.XtrEngine.CashValue = inputs.XtrEngine.CashValueWhole;
    if (InHand().PolicyErrorLevel < 3) {
      // A policy discarded later gets these records back as they were read.
      KeepRecordsBeforeRebuild();
      PO.MarkAsUnused(StampUserCode());
    }
    PO.FirstPointer();
    ReallocateEachCoverage();
    InHand().ChangeFlags.PendingTrxCode = Code2("CC");
    InHand().ChangeFlags.Flags[kCessionTypeFlag] = 0;
    N7TX.SavePolicyCheckpoint(N7TX.SecondCheckpoint);
    SetUpOnTransaction();
  } else {
    ReversePayments(InHand().ChangeDate, CodeText(InHand().PolicyState.WorkingTrxCode), "CH", false);
  }

  if (ChangeFlag(kCessionTypeFlag)) InHand().PolicyState.WorkingTrxCode = Code2("AF");

  if (!realRebuild) {
    AllocationInHand().OriginalRE.Clear(policy);
    FreeOriginalREList(aside.Head);
    InHand().Rider = InHand().BasePolicy;
    AllocationInHand().OriginalRE.BuildFromInforce(policy);
    return;
  }

  // The base coverage placed again as new business over its own cessions.
  if (InHand().BasePolicy) {
    const int32_t cashValue = ToInt32(int64_t{InHand().BasePolicy->Face} - InHand().BasePolicy->AmtAtRisk,
                                      "the cash value of the base coverage");
    inputs.XtrEngine.CashValueWhole = cashValue;
    SetPOValues(run, policy, selection, inputs, true);
    if (InHand().BasePolicy) {
      InHand().BasePolicy->AmtAtRisk =
          ToInt32(int64_t{InHand().BasePolicy->Face} - cashValue, "the amount at risk of the base coverage");
      InHand().Rider = InHand().BasePolicy;
      SetRIValues(run, policy, selection);
    }
  }
  FirstCoverage();
  RE.Head = RE.Current = RI.Current ? RI.Current->Cessions : nullptr;
  if (RE.Current) RE.LoadRecord(RE.Current);
  if (RI.Current) {
    RI.EncodeRecord();
    RE.ReclaimMemory(&RI.Current->Cessions);
  }
  RunNewPolicy(true, false);
  const int32_t placementStart = StartPlacementWhereTheReversalStopped(reversedTo);

  if (CodeIs(InHand().ChangeFlags.PendingTrxCode, "ON") && !ChangeFlag(kPolicyDateFlag)) {
    // The catch-up's cessions are written as on the change date from where
    // the placement starts.
    struct tPlacementStart {
      explicit tPlacementStart(int32_t date) { TransactionsInHand().RebuiltPlacementStart = date; }
      ~tPlacementStart() { TransactionsInHand().RebuiltPlacementStart = 0; }
    } start(placementStart);
    if (AdjustPayments(CodeText(InHand().ChangeFlags.PendingTrxCode), CodeText(InHand().ChangeFlags.PendingReason),
                       false))
      InHand().NextTrxCode = "RL";
    RebuildSetAsideFromInforce(aside);
  }

  InHand().Rider = InHand().BasePolicy;
  if (ChangeFlag(kPolicyDateFlag) || ChangeFlag(kSmokerFlag)) {
    FreeOriginalREList(aside.Head);
  } else {
    AllocationInHand().OriginalRE.DisposePointers(policy, InHand().BasePolicy);
    aside.GiveBack();
    const int32_t paidTo = REPaidToDate(RE.Working.Values);
    if (CodeIs(InHand().PolicyState.WorkingTrxCode, "CC") && paidTo > policyDate &&
        (!StatusCheck.XtrCodeIsS() || paidTo > CompanySetUp.InitialDate) && InHand().Rider) {
      AllocationInHand().OriginalRE.Clear(policy);
      AllocationInHand().OriginalRE.RebuildRider(policy, *InHand().Rider);
    }
  }

  if (!ChangeFlag(kCessionTypeFlag) && InHand().LastTrx.Code != "ON" && PO.Head) {
    const int32_t insuredPolicyDate = POPolicyDate(PO.Head->Values);
    for (tRENode* c = FirstCessionOfFirstCoverage(); c; c = c->Next) {
      const char letter = RECessionType(c->Values);
      if (letter == oldLetter || REPaidToDate(c->Values) <= insuredPolicyDate) continue;
      StoreXtrCessionType(letter);
      SetFutureCessionTypes();
      WriteNullTransaction(TransactionsInHand(), InHand().BasePolicy, InHand().PolicyState.PolicyYear, "AF", "CH", 0, false);
      RecomputeOriginalRE(policy);
      break;
    }
  }
}
