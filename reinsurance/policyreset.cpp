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
#include "reinsurance/runinputs.h"
#include "reinsurance/trailervalue.h"

void ResetPendingCode(tPolicyInHand& p) { p.PolicyState.WorkingTrxCode = {'.', '.'}; }

void ResetPolicyKeys(tPolicyInHand& p) {
  p.StartKeySuffix = PO.Working.Values.Key.KeySuffix.Form2;
  p.StartPolicyKey = PolicyKey;
  p.StartSortKey = p.PolicySortKey;
  MonthlyFace.ResetLastKey();
}

void InitializePolicyVariables(tPolicyInHand& p) {
  p.NextTrxCode = "RL";
  p.TrxSwitches[1] = p.TrxSwitches[2] = 1;
  ReversalMode = 0;
  p.RenewalFlag = p.PaymentAdjustmentFlag = p.PolicyKeyWritten = p.StatusHandlingFlag = 0;
  p.CededPointerList = nullptr;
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
  p.PolicyState = tPolicyState{};
  p.PolicyState.WorkingTrxCode = {0, 0};
  ResetChangeFlags();
  p.FaceThousandsCorrected = p.SexCodeCorrected = p.AgeCorrected = p.PremiumModeCorrected = 0;
  N7TX.X9.ClearPolicyTotals();
  p.PolicyState.MorePremiumPieces = 1;
  p.FutureRP0 = p.RP0 = nullptr;
  if (p.StartPolicyKey != PolicyKey) N7TX.X2.V.FirstRecordFlag = 0;
  p.OriginalREList = nullptr;
  p.LastTrx.Marker = 254;
  p.LastTrx.Code = "  ";
  p.ShareListText.clear();
  // The floor no roll-back of this policy goes past, and its checkpoint.
  N7TX.BeginPolicy();
  N7TX.SavePolicyCheckpoint(N7TX.PolicyCheckpoint);
  ResetPendingCode(p);
  p.HeapTraceFlag = 0;
  // The heap report walks the allocator's arenas: only when a trace reads it.
  if (MemoryTraceHook) RefreshHeapStatus();
  auto* base = new tRiderRecord;
  TraceAllocation("vtre01pe:InitializePolicyVariables", "BasePolicy", base, 0, 0, 'N');
  base->Next = nullptr;
  p.BasePolicy = p.Rider = base;
  ResetPolicyKeys(p);
  SetKeyFromExtract(p.BasePolicy->KeyParts);
  if (MemoryTraceHook) TraceMemory("PE:InitializePolciyVariables", false);
  p.PolicyState.PlanComparison = 0;
  p.ChangeDate = 0;
}

void ReleaseMemory(const tPolicyInHand& p, tPricingState& pricing, tRunInputs& inputs) {
  if (p.RP0 || p.FutureRP0 || p.OriginalREList) PolicyPaths(inputs).ReleaseLists();
  ReclaimRiderList();
  // The coverage the last trailer lookup named was in the list just freed.
  pricing.TrailerLookup.Coverage = nullptr;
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
