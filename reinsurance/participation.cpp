#include "reinsurance/participation.h"

#include "core/errorobject.h"
#include "core/runlog.h"
#include "core/trace.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"

namespace {

std::string Pad(const std::string& text, size_t n) { return (text + std::string(n, ' ')).substr(0, n); }
std::string KeyOf(const tRPRecord& rp) { return Pad(rp.TreatyKey, 9); }

// The entry CreateRP0 makes: no cession is counted in it until one is
// filled into it, and a list still holding it at its head has nothing else.
bool IsPlaceholder(const tRPRecord* rp) { return rp && rp->CessionCount == 0 && rp->Reinsurer == "  "; }

// Fills `rp` from the cession of the coverage `coverage` (none: no RI
// record current).
void SetRP(tRPRecord& rp, const tREDecodedValues& cession, const tRINode* coverage) {
  tAllocationState& a = AllocationInHand();
  ShowProcedureName("PX SetRP");
  tREDecodedValues& c = const_cast<tREDecodedValues&>(cession);
  rp.Participation = Pad(REReinsurer(c), 2);
  rp.Reinsurer = Pad(REReinsurer(c), 2);
  rp.TreatyKey = RETreatyKey(cession);
  rp.Rider = coverage ? coverage->Values.Key.RiderNumber : 0;
  rp.TreatyName = a.CessionTreatyName;
  rp.TreatyRule = a.CessionTreatyRule;
  rp.State = -1;  // the marker: 255
  rp.Count = 0;
  rp.CessionCount = 1;
  rp.CoverageSequence = coverage ? RITrailerCode(coverage->Values) : ' ';
  rp.ExtraPremium = rp.ExtraAllowance = rp.MiscPremium = rp.MiscAllowance = rp.Premium = rp.Allowance = 0;
  rp.FurtherOverride = 0;
  rp.FurtherOverrideAmount = tTrailerAmount{};
  rp.TrailerAmounts = {};
  rp.PremiumPercentages = {};
  rp.PremiumTotals = {};
}

// A fresh list of one placeholder entry for the PO record `po`.
void CreateRP0(const tPORecord* po) {
  ShowProcedureName("PX CreateRP0");
  if (InHand().RP0) DisposeReinsurerList(InHand().RP0);
  auto* rp = new tRPRecord{};
  rp->CessionCount = 0;
  rp->State = -1;
  AllocationInHand().RPTop0 = InHand().RP0 = rp;
  InHand().RP = rp;
  const bool hasCession = po && po->Coverages && po->Coverages->Cessions;
  TraceAllocation("vtre01px:IdentifyAllReinsurer", "RPTop0", rp, hasCession ? 1 : 0, 0, 'N');
}

void AddRPRecord(const tREDecodedValues& cession, const tRINode* coverage) {
  ShowProcedureName("PX AddRPRecord");
  if (IsPlaceholder(InHand().RP0)) {
    // The first cession counted takes the placeholder's place.
    InHand().RP = InHand().RP0;
    SetRP(*InHand().RP0, cession, coverage);
    return;
  }
  auto* rp = new tRPRecord{};
  TraceAllocation("vtre01px:IdentifyAllReinsurer", "RPTemp", rp, 0, 0, 'N');
  tREDecodedValues& c = const_cast<tREDecodedValues&>(cession);
  const std::string mine = Pad(REReinsurer(c), 2) + RETreatyKey(cession);
  if (Pad(InHand().RP0->Reinsurer, 2) + KeyOf(*InHand().RP0) > mine) {
    rp->Next = InHand().RP0;
    InHand().RP0 = rp;
  } else {
    rp->Next = InHand().RP->Next;
    InHand().RP->Next = rp;
  }
  InHand().RP = rp;
  SetRP(*rp, cession, coverage);
}

void CheckTreaties(const tREDecodedValues& cession, const tRINode* coverage) {
  tPolicyInHand& inHand = InHand();
  tPricingState& pricing = PricingInHand();
  tAllocationState& a = AllocationInHand();
  ShowProcedureName("PX CheckTreaties");
  const std::string key = RETreatyKey(cession);
  a.CessionTreatyName = Pad(GetTYName(inHand, pricing, key), 10);
  a.CessionTreatyRule = a.CessionTreatyName == "NOT FOUND " ? 0 : RiskTreatyTermsOf(&TY.Image).Method;
  while (InHand().RP->Next && KeyOf(*InHand().RP->Next) <= key) InHand().RP = InHand().RP->Next;
  if (!IsPlaceholder(InHand().RP) && KeyOf(*InHand().RP) == key) {
    if (InHand().RP->CessionCount < 255) ++InHand().RP->CessionCount;
    return;
  }
  AddRPRecord(cession, coverage);
}

bool Counts(const tREDecodedValues& cession, const std::string& code) {
  tREDecodedValues& c = const_cast<tREDecodedValues&>(cession);
  if (Pad(REReinsurer(c), 2) == "  ") return code == "FA";
  if (StatusCheck.IsLapsedStatus(cession.Status)) return code == "RS" || code == "FA";
  return true;
}

}  // namespace

int ReinsurerListLength(const tRPRecord* head) {
  int n = 0;
  for (; head; head = head->Next) ++n;
  return n;
}

void DisposeReinsurerList(tRPRecord*& head) {
  tAllocationState& a = AllocationInHand();
  for (tRPRecord* rp = head; rp;) {
    tRPRecord* next = rp->Next;
    if (InHand().RP == rp) InHand().RP = nullptr;
    if (a.RPTop0 == rp) a.RPTop0 = nullptr;
    TraceAllocation("vtre01px:DisposeReinsurerList", "RP", rp, 0, 0, 'D');
    delete rp;
    rp = next;
  }
  head = nullptr;
}

void IdentifyAllReinsurersOneInsured(const std::string& code) {
  tAllocationState& a = AllocationInHand();
  ShowProcedureName("PX IdentifyAllReinsurersOneInsured");
  tRiderRecord* const savedRider = InHand().Rider;
  tRINode* const savedHead = RI.Head;
  tRINode* const savedCurrent = RI.Current;
  tPORecord* const po = PO.Current;
  if (!InHand().RP0) CreateRP0(po);
  InHand().RP0->State = -1;
  const std::string trx = Pad(code, 2);
  RI.Head = po ? po->Coverages : nullptr;
  for (tRINode* coverage = RI.Head; coverage; coverage = coverage->Next) {
    RI.Current = coverage;
    const tRENode* first = coverage->Cessions;
    if (!first || !Counts(first->Values, trx) || !RI.HasRecords()) continue;
    for (const tRENode* cession = first; cession; cession = cession->Next) {
      const std::string key = RETreatyKey(cession->Values);
      InHand().RP = InHand().RP0;
      while (InHand().RP->Next && KeyOf(*InHand().RP->Next) < key) InHand().RP = InHand().RP->Next;
      if (StatusCheck.IsLapsedStatus(cession->Values.Status) && trx != "RS" && trx != "FA") continue;
      CheckTreaties(cession->Values, coverage);
    }
  }
  // A placeholder nothing was filled into leaves the list.
  while (IsPlaceholder(InHand().RP0)) {
    tRPRecord* gone = InHand().RP0;
    InHand().RP0 = gone->Next;
    if (InHand().RP == gone) InHand().RP = InHand().RP0;
    if (a.RPTop0 == gone) a.RPTop0 = nullptr;
    TraceAllocation("vtre01px:IdentifyAllReinsurer", "RP0", gone, 0, 0, 'D');
    delete gone;
  }
  RI.Head = savedHead;
  RI.Current = savedCurrent;
  InHand().Rider = savedRider;
}

void IdentifyAllReinsurers(const std::string& code) {
  ShowProcedureName("PX IdentifyAllReinsurers");
  const tPORecord* first = PO.Head;
  if (!first || !first->Coverages || !first->Coverages->Cessions) {
    const tMessageRecord record = MessageRecordOf(InHand().Rider);
    ErrorObject.WriteLine('E', 2, 409, 0, "", &record);
    return;
  }
  CreateRP0(PO.Current);
  tPORecord* const saved = PO.Current;
  for (tPORecord* po = PO.Head; po; po = po->Next) {
    PO.Current = po;
    IdentifyAllReinsurersOneInsured(code);
  }
  PO.Current = saved;
}
