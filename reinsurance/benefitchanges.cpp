// Benefits added to or ended on an in-force policy: the coverage list is
// walked after the base coverage; a coverage the extract carries whose
// rider bit is clear is allocated and its premiums brought to date, a
// coverage the extract no longer carries whose bit is set is reversed to
// the change date, closed and taken out of the list.
#include <memory>

#include "core/dates.h"
#include "core/runlog.h"
#include "core/trace.h"
#include "files/enginestate.h"
#include "files/status.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changeapplication.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/faceamounts.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/recordupdatesteps.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

namespace {

constexpr size_t kBenefitTerminatedFlag = 22;

bool IsRebuild() { return StatusCheck.XtrCodeIsRebuild(); }

uint16_t RiderBitOf(uint8_t rider) { return static_cast<uint16_t>(1u << (rider - 1)); }

// The original-RE list set aside while a new benefit is allocated, and
// given back (the allocation's own list freed) on every way out.
struct tOriginalREAside {
  tPolicyInHand& p;
  tAllocationState& a;
  tOriginalRE* kept = p.OriginalREList;
  tOriginalREAside(tPolicyInHand& p, tAllocationState& a) : p(p), a(a) { p.OriginalREList = nullptr; }
  ~tOriginalREAside() {
    a.OriginalRE.Clear(p);
    p.OriginalREList = kept;
  }
};

// The PO node of the insured with the coverage's key numbers (the first
// from the head), or none.
tPORecord* InsuredOfCoverage(const tRiderRecord& coverage) {
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    const tKeySuffix& parts = node->Values.Key.KeySuffix;
    if (parts.KeyByte12 == coverage.KeyParts.KeyByte12 && parts.KeyByte13 == coverage.KeyParts.KeyByte13)
      return node;
  }
  return nullptr;
}

}  // namespace

void ProcessBenefitChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                           tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  ShowProcedureName("CH ProcessBenefitChanges");
  if (PO.Current != PO.Head) PO.FirstPointer();
  tRiderRecord* walk = p.BasePolicy;
  while (walk && walk->Next) {
    tRiderRecord* const coverage = walk->Next;
    p.Rider = coverage;
    walk = coverage;
    const uint8_t number = coverage->RiderNumber;
    // Base coverages of further insureds carry no rider bit.
    if (number >= 1 && number <= 16) {
      const bool bit = PORiderBit(PO.Working.Values, number);
      if (coverage->InExtract && !bit) {
        ProcessNewBenefit(run, p, t, a, pricing, selection, inputs);
        p.Rider = coverage;
      } else if (!coverage->InExtract && bit) {
        ProcessBenefitTerminated(run, p, t, a, pricing, selection, inputs);  // Rider: the coverage before the ended one
        walk = p.Rider;
      }
    }
    if (walk && walk->Next) {
      if (tPORecord* insured = InsuredOfCoverage(*walk->Next)) {
        PO.Current = insured;
        PO.LoadCurrent();
      }
    }
  }
  LoadFirstCoverage();
  p.ChangeFlags.Flags[kBenefitTerminatedFlag] = 0;
  p.ChangeFlags.PendingTrxCode = p.PolicyState.WorkingTrxCode;
  p.Rider = p.BasePolicy;
}

void ProcessNewBenefit(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                       tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  if (!p.Rider || !PO.Current) return;
  tPODecodedValues& po = PO.Working.Values;
  RI.FindOrReadRecord(po.Key.PolicyNumber, po.Key.KeySuffix, p.Rider->RiderNumber,
                      p.PolicyState.NotInforce != 0);
  SetRIValues(run, p, selection);
  EngineMessage('M', 0, 1117, 1, p.Rider, std::to_string(p.Rider->RiderNumber));
  tOriginalREAside aside(p, a);
  tRiderRecord* const coverage = p.Rider;
  if (t.NewBenefitAllocation)
    t.NewBenefitAllocation(coverage, !IsRebuild());
  else
    DetREAmts(run, p, selection, a, t, inputs, true, coverage, true, false, !IsRebuild());
  p.Rider = coverage;
  if (selection.NewPolicyOptions.WaiverOfPremium && coverage->Plan.WaiverFlag() && !coverage->WaiverLimit)
    LimitWaiver(p, *coverage);
  if (coverage->RiderNumber >= 1 && coverage->RiderNumber <= 16)
    SetPORiderMask(po, static_cast<uint16_t>(PORiderMask(po) | RiderBitOf(coverage->RiderNumber)));
  if (p.PolicyErrorLevel > 2)
    PO.LoadCurrent();  // the new benefit is dropped with the failed policy
  else
    PO.EncodeRecord(*PO.Current);
  NewBenefitPremiums(run, p, t, a, pricing, selection);
}

void NewBenefitPremiums(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                        tPricingState& pricing, const tSelectionState& s) {
  SetModeVariables(p, pricing, s);
  const int32_t paidTo = REPaidToDate(RE.Working.Values);
  const int year = (paidTo - RIStartDate(RI.Working.Values)) / 10000 + 1;
  if (IsRebuild() || p.PolicyErrorLevel >= 3) return;
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  const tRENode* baseCession = PO.Head && PO.Head->Coverages ? PO.Head->Coverages->Cessions : nullptr;
  if (paidTo % 10000 != policyDate % 10000) {
    AdjustPayments(run, p, t, a, pricing, s, "BA", "NB", true);
  } else if (baseCession && paidTo < baseCession->Values.Date47) {
    const int32_t next = AddMonths(paidTo, static_cast<int16_t>(p.PolicyState.MonthsPerMode));
    WriteTransaction(t, "PBC1", year, "BA", "NB", true, 1.0, 1, next);
  } else {
    WriteTransaction(t, "PBC2", year, "BA", "NB", true, 0.0, 0, paidTo);
  }
  BringBenefitToDate(p, t, "RL", "RL");
}

void ProcessBenefitTerminated(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                              tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs) {
  ShowProcedureName("CH ProcessBenefitTerminated");
  if (!p.Rider || !PO.Current) return;
  tRiderRecord* const ended = p.Rider;
  p.TrxSwitches[1] = 1;
  p.TrxSwitches[2] = 1;
  p.PolicyState.MorePremiumPieces = 0;
  tPODecodedValues& po = PO.Working.Values;
  const uint8_t number = ended->RiderNumber;
  RI.FindOrReadRecord(po.Key.PolicyNumber, po.Key.KeySuffix, number, p.PolicyState.NotInforce != 0);
  tRINode* const coverage = RI.Current;
  RE.Head = RE.Current = coverage ? coverage->Cessions : nullptr;
  if (RE.Current) RE.LoadRecord(RE.Current);
  EngineMessage('M', 0, 1116, 1, ended, std::to_string(number));
  const bool planChanged = p.ChangeFlags.Flags[changeflag::kPlan] != 0;
  if (!IsRebuild() && RE.Current && (!planChanged || !p.LastTrxWasReversal)) {
    int32_t backTo = p.ChangeDate;
    ReversePayments(run, p, t, a, pricing, s, inputs, backTo, "BT", "TR", true);
  }
  if (coverage) {
    RI.Head = PO.Current->Coverages;
    RI.Current = coverage;
    RI.LoadCurrent();
    MakeStatus(RI.Working.Values.Status, 2);
    RI.EncodeRecord();
  }
  if (number >= 1 && number <= 16) SetPORiderMask(po, static_cast<uint16_t>(PORiderMask(po) & ~RiderBitOf(number)));
  PO.EncodeRecord(*PO.Current);

  // The coverage leaves the list; Rider steps back to its predecessor.
  p.Rider = ended;
  tRiderRecord* before = nullptr;
  for (tRiderRecord* r = p.BasePolicy; r && r != ended; r = r->Next) before = r;
  if (!before || before->Next != ended) return;  // the base coverage is never taken out
  before->Next = ended->Next;
  p.Rider = before;
  TraceAllocation("vtre01ch:ProcessBenefitTerminated", "Rider", ended, 0, 0, 'D');
  delete ended;
}
