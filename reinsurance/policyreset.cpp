// The engine's per-policy reset.
#include "reinsurance/policyreset.h"

#include "core/dates.h"
#include "core/trace.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "records/monthlyface.h"
#include "records/txreader.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/policypaths.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/trailervalue.h"

void ResetPendingCode() { InHand().PolicyState.WorkingTrxCode = {'.', '.'}; }

void ResetPolicyKeys() {
  InHand().StartKeySuffix = PO.Working.Values.Key.KeySuffix.Form2;
  InHand().StartPolicyKey = PolicyKey;
  InHand().StartSortKey = InHand().PolicySortKey;
  MonthlyFace.ResetLastKey();
}

void InitializePolicyVariables() {
  InHand().NextTrxCode = "RL";
  InHand().TrxSwitches[1] = InHand().TrxSwitches[2] = 1;
  ReversalMode = 0;
  InHand().RenewalFlag = InHand().PaymentAdjustmentFlag = InHand().PolicyKeyWritten = InHand().StatusHandlingFlag = 0;
  InHand().CededPointerList = nullptr;
  if (!PO.Head) PO.Initialize();
  PO.Head->WorkArea[0] = 0;
  PO.Head->Next = nullptr;
  PO.Head->Coverages = nullptr;
  // The head node is kept from policy to policy: what a discarded policy
  // left in it (changed, new, its file place) must not make the next
  // policy write records it never changed.
  PO.Head->Changed = 0;
  PO.Head->New = 0;
  PO.Head->DataPosition = 0;
  InHand().PolicyState = tPolicyState{};
  InHand().PolicyState.WorkingTrxCode = {0, 0};
  ResetChangeFlags();
  InHand().FaceThousandsCorrected = InHand().SexCodeCorrected = InHand().AgeCorrected = InHand().PremiumModeCorrected =
      0;
  N7TX.X9.ClearPolicyTotals();
  InHand().PolicyState.MorePremiumPieces = 1;
  InHand().FutureRP0 = InHand().RP0 = nullptr;
  if (InHand().StartPolicyKey != PolicyKey) N7TX.X2.V.FirstRecordFlag = 0;
  InHand().OriginalREList = nullptr;
  InHand().LastTrx.Marker = 254;
  InHand().LastTrx.Code = "  ";
  InHand().ShareListText.clear();
  // The floor no roll-back of this policy goes past, and its checkpoint.
  N7TX.BeginPolicy();
  N7TX.SavePolicyCheckpoint(N7TX.PolicyCheckpoint);
  ResetPendingCode();
  InHand().HeapTraceFlag = 0;
  // The heap report walks the allocator's arenas: only when a trace reads it.
  if (MemoryTraceHook) RefreshHeapStatus();
  auto* base = new tRiderRecord;
  TraceAllocation("vtre01pe:InitializePolicyVariables", "BasePolicy", base, 0, 0, 'N');
  base->Next = nullptr;
  InHand().BasePolicy = InHand().Rider = base;
  ResetPolicyKeys();
  SetKeyFromExtract(InHand().BasePolicy->KeyParts);
  if (MemoryTraceHook) TraceMemory("PE:InitializePolciyVariables", false);
  InHand().PolicyState.PlanComparison = 0;
  InHand().ChangeDate = 0;
}

void ReleaseMemory() {
  if (InHand().RP0 || InHand().FutureRP0 || InHand().OriginalREList) PolicyPaths().ReleaseLists();
  ReclaimRiderList();
  // The coverage the last trailer lookup named was in the list just freed.
  PricingInHand().TrailerLookup.Coverage = nullptr;
  if (PO.Head) PO.ReclaimMemory(PO.Head);
  TraceAllocation("vtre01pe:ReleaseMemory", "After Release", nullptr, 0, 0, 'M');
}

int32_t EndOfMonthDay32(int32_t date) {
  int32_t year, month, day;
  SplitDate(date, year, month, day);
  if (month < 1 || month > 12) return date;
  if (day == DaysInMonth(static_cast<uint8_t>(month), year)) return year * 10000 + month * 100 + 32;
  return date;
}
