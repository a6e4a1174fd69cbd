#include "reinsurance/participation.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/errorobject.h"
#include "core/runlog.h"
#include "core/trace.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/txlayout.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"

using txlayout::Fit;

namespace {

std::string KeyOf(const tRPRecord& rp) { return Fit(rp.TreatyKey, 9); }

// The heap trace's tags, made once: every entry made or freed names them.
const std::string kTraceIdentify = "vtre01px:IdentifyAllReinsurer";
const std::string kTraceDispose = "vtre01px:DisposeReinsurerList";
const std::string kTraceTop = "RPTop0", kTraceTemp = "RPTemp", kTraceEntry = "RP", kTraceHead = "RP0";

// KeyOf(rp) compared with `key` (as std::string::compare), with no text made:
// the walks below compare every entry they pass.
int CompareKeyOf(const tRPRecord& rp, const std::string& key) {
  char own[9];
  const size_t n = std::min<size_t>(rp.TreatyKey.size(), sizeof own);
  std::memcpy(own, rp.TreatyKey.data(), n);
  std::memset(own + n, ' ', sizeof own - n);
  return std::string_view(own, sizeof own).compare(key);
}

// The entry CreateRP0 makes: no cession is counted in it until one is
// filled into it, and a list still holding it at its head has nothing else.
bool IsPlaceholder(const tRPRecord* rp) { return rp && rp->CessionCount == 0 && rp->Reinsurer == "  "; }

// Fills `rp` from the cession of the coverage `coverage` (none: no RI
// record current); `key` is the cession's treaty key.
void SetRP(const tAllocationState& a, tRPRecord& rp, const tREDecodedValues& cession, const std::string& key,
           const tRINode* coverage) {
  ShowProcedureName("PX SetRP");
  tREDecodedValues& c = const_cast<tREDecodedValues&>(cession);
  rp.Participation = Fit(REReinsurer(c), 2);
  rp.Reinsurer = Fit(REReinsurer(c), 2);
  rp.TreatyKey = key;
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
void CreateRP0(tPolicyInHand& p, tAllocationState& a, const tPORecord* po) {
  ShowProcedureName("PX CreateRP0");
  if (p.RP0) DisposeReinsurerList(p, a, p.RP0);
  auto* rp = new tRPRecord{};
  rp->CessionCount = 0;
  rp->State = -1;
  a.RPTop0 = p.RP0 = rp;
  p.RP = rp;
  const bool hasCession = po && po->Coverages && po->Coverages->Cessions;
  TraceAllocation(kTraceIdentify, kTraceTop, rp, hasCession ? 1 : 0, 0, 'N');
}

void AddRPRecord(tPolicyInHand& p, tAllocationState& a, const tREDecodedValues& cession, const std::string& key,
                 const tRINode* coverage) {
  ShowProcedureName("PX AddRPRecord");
  if (IsPlaceholder(p.RP0)) {
    // The first cession counted takes the placeholder's place.
    p.RP = p.RP0;
    SetRP(a, *p.RP0, cession, key, coverage);
    return;
  }
  auto* rp = new tRPRecord{};
  TraceAllocation(kTraceIdentify, kTraceTemp, rp, 0, 0, 'N');
  tREDecodedValues& c = const_cast<tREDecodedValues&>(cession);
  const std::string mine = Fit(REReinsurer(c), 2) + key;
  if (Fit(p.RP0->Reinsurer, 2) + KeyOf(*p.RP0) > mine) {
    rp->Next = p.RP0;
    p.RP0 = rp;
  } else {
    rp->Next = p.RP->Next;
    p.RP->Next = rp;
  }
  p.RP = rp;
  SetRP(a, *rp, cession, key, coverage);
}

// The treaty lookups (GetTYName) of the cessions counted for one insured.
// A lookup answered from the records TY holds sets TY and the treaty's
// pricing terms wholly anew, whatever they held: of a run of such lookups
// only the last one shows. So each is first read without setting anything
// (PeekTreaty), and the last one read so is made in full before any
// lookup that reads a file and when the insured is done (Settle); nothing
// between the lookups reads TY or the pricing terms.
class tTreatyLookups {
 public:
  tTreatyLookups(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s)
      : p_(p), pricing_(pricing), s_(s) {}

  // GetTYName(key); `riskMethod` := the amount-at-risk byte of the image
  // that lookup leaves in TY.
  std::string NameOf(const std::string& key, uint8_t& riskMethod) {
    // The treaty read last again: read as it was (nothing has changed TY since).
    if (hasPending_ && key == pending_) {
      riskMethod = image_.Byte(kTYImageRiskMethod);
      return image_.Name();
    }
    std::string fitted(key, 0, std::min(key.size(), kTreatyKeyLength));
    fitted.resize(kTreatyKeyLength, ' ');
    if (PeekTreaty(s_, fitted, p_.CurrentTrx.PolicyYear, image_)) {
      pending_ = key;
      hasPending_ = true;
      riskMethod = image_.Byte(kTYImageRiskMethod);
      return image_.Name();
    }
    Settle();
    std::string name = GetTYName(p_, pricing_, s_, key);
    riskMethod = TY.Image.Byte(kTYImageRiskMethod);
    return name;
  }
  // Makes the lookup read last without setting anything.
  void Settle() {
    if (!hasPending_) return;
    hasPending_ = false;
    GetTYName(p_, pricing_, s_, pending_);
  }

 private:
  tPolicyInHand& p_;
  tPricingState& pricing_;
  const tSelectionState& s_;
  tTreatyImage image_;
  std::string pending_;
  bool hasPending_ = false;
};

// `key` is the cession's treaty key (RETreatyKey).
void CheckTreaties(tPolicyInHand& p, tAllocationState& a, tTreatyLookups& lookups, const tREDecodedValues& cession,
                   const std::string& key, const tRINode* coverage) {
  ShowProcedureName("PX CheckTreaties");
  uint8_t riskMethod = 0;
  a.CessionTreatyName = Fit(lookups.NameOf(key, riskMethod), 10);
  // The treaty's amount-at-risk method, read straight from the image.
  a.CessionTreatyRule = a.CessionTreatyName == "NOT FOUND " ? 0 : riskMethod;
  while (p.RP->Next && CompareKeyOf(*p.RP->Next, key) <= 0) p.RP = p.RP->Next;
  if (!IsPlaceholder(p.RP) && CompareKeyOf(*p.RP, key) == 0) {
    if (p.RP->CessionCount < 255) ++p.RP->CessionCount;
    return;
  }
  AddRPRecord(p, a, cession, key, coverage);
}

bool Counts(const tREDecodedValues& cession, const std::string& code) {
  tREDecodedValues& c = const_cast<tREDecodedValues&>(cession);
  if (Fit(REReinsurer(c), 2) == "  ") return code == "FA";
  if (StatusCheck.IsLapsedStatus(cession.Status)) return code == "RS" || code == "FA";
  return true;
}

}  // namespace

int ReinsurerListLength(const tRPRecord* head) {
  int n = 0;
  for (; head; head = head->Next) ++n;
  return n;
}

void DisposeReinsurerList(tPolicyInHand& p, tAllocationState& a, tRPRecord*& head) {
  for (tRPRecord* rp = head; rp;) {
    tRPRecord* next = rp->Next;
    if (p.RP == rp) p.RP = nullptr;
    if (a.RPTop0 == rp) a.RPTop0 = nullptr;
    TraceAllocation(kTraceDispose, kTraceEntry, rp, 0, 0, 'D');
    delete rp;
    rp = next;
  }
  head = nullptr;
}

void IdentifyAllReinsurersOneInsured(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing,
                                     const tSelectionState& s,
                                     const std::string& code) {
  ShowProcedureName("PX IdentifyAllReinsurersOneInsured");
  tRiderRecord* const savedRider = p.Rider;
  tRINode* const savedHead = RI.Head;
  tRINode* const savedCurrent = RI.Current;
  tPORecord* const po = PO.Current;
  if (!p.RP0) CreateRP0(p, a, po);
  p.RP0->State = -1;
  const std::string trx = Fit(code, 2);
  RI.Head = po ? po->Coverages : nullptr;
  tTreatyLookups lookups(p, pricing, s);
  for (tRINode* coverage = RI.Head; coverage; coverage = coverage->Next) {
    RI.Current = coverage;
    const tRENode* first = coverage->Cessions;
    if (!first || !Counts(first->Values, trx) || !RI.HasRecords()) continue;
    for (const tRENode* cession = first; cession; cession = cession->Next) {
      const std::string key = RETreatyKey(cession->Values);
      p.RP = p.RP0;
      while (p.RP->Next && CompareKeyOf(*p.RP->Next, key) < 0) p.RP = p.RP->Next;
      if (StatusCheck.IsLapsedStatus(cession->Values.Status) && trx != "RS" && trx != "FA") continue;
      CheckTreaties(p, a, lookups, cession->Values, key, coverage);
    }
  }
  lookups.Settle();
  // A placeholder nothing was filled into leaves the list.
  while (IsPlaceholder(p.RP0)) {
    tRPRecord* gone = p.RP0;
    p.RP0 = gone->Next;
    if (p.RP == gone) p.RP = p.RP0;
    if (a.RPTop0 == gone) a.RPTop0 = nullptr;
    TraceAllocation(kTraceIdentify, kTraceHead, gone, 0, 0, 'D');
    delete gone;
  }
  RI.Head = savedHead;
  RI.Current = savedCurrent;
  p.Rider = savedRider;
}

void IdentifyAllReinsurers(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing, const tSelectionState& s,
                           const std::string& code) {
  ShowProcedureName("PX IdentifyAllReinsurers");
  const tPORecord* first = PO.Head;
  if (!first || !first->Coverages || !first->Coverages->Cessions) {
    const tMessageRecord record = MessageRecordOf(p.Rider);
    ErrorObject.WriteLine('E', 2, 409, 0, "", &record);
    return;
  }
  CreateRP0(p, a, PO.Current);
  tPORecord* const saved = PO.Current;
  for (tPORecord* po = PO.Head; po; po = po->Next) {
    PO.Current = po;
    IdentifyAllReinsurersOneInsured(p, a, pricing, s, code);
  }
  PO.Current = saved;
}
