// Policy dates, the rider and recapture lists, the participation lookup and
// the error levels of the transaction engine.
#include "files/policydates.h"

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/trace.h"
#include "files/cfrecord.h"
#include "files/engineview.h"
#include "files/extractview.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"

namespace {

// A policy year outside its byte is reported; the policy fails.
uint8_t PolicyYearByte(int64_t year) {
  // The year is cut to the nearest end of the range after reporting: 300 becomes 255 and -3
  // becomes 0.
  if (year >= 0 && year <= 255) return static_cast<uint8_t>(year);
  const uint8_t taken = year < 0 ? 0 : 255;
  ReportInforceProblem("Policy year " + std::to_string(year) + " of policy " + EngineMessageState.PolicyKey +
                       " lies outside 0..255; taken as " + std::to_string(taken));
  return taken;
}

int32_t PolicyDay() { return POPolicyDate(PO.Working.Values) % 100; }

}  // namespace

// ---- Rider list --------------------------------------------------------------------------

void Rider_ReclaimMemory(tRiderRecord** link) {
  // `link` is the address of the pointer that holds the list, so it can be emptied in place.
  // Everything from that node on is deleted, and the policy's current rider is cleared if it is
  // among them, so that it does not point at freed memory.
  tPolicyInHand& policy = EngineView().Policy;
  tRiderRecord* n = *link;
  while (n) {
    // Read before the delete, after which the node can no longer be used.
    tRiderRecord* next = n->Next;
    if (policy.Rider == n) policy.Rider = nullptr;
    TraceAllocation("vtre00tp:Rider_ReclaimMemory", "Rider", n, 0, 0, 'D');
    delete n;
    n = next;
  }
  *link = nullptr;
}

void ReclaimRiderList() { Rider_ReclaimMemory(&EngineView().Policy.BasePolicy); }

// A null rider is not an empty one: the result is false.
bool RiderIsEmpty(const tRiderRecord* rider) { return rider && rider->RiderNumber == 0; }

bool IsBaseRider(const tRiderRecord* rider) {
  // With no base policy a null rider counts as the base, since both pointers are equal. Otherwise,
  // when the calculation flag is on, a "W" rider on a "U" base policy also counts as the base.
  tPolicyInHand& policy = EngineView().Policy;
  if (rider == policy.BasePolicy) return true;
  return CF.Calc.BaseRiderFlag() && rider && rider->PlanLetter == 'W' && policy.BasePolicy &&
         policy.BasePolicy->PlanLetter == 'U';
}

// ---- Participation list ------------------------------------------------------------------------

bool FindRPRecord(const std::string& reinsurer) {
  tPolicyInHand& policy = EngineView().Policy;
  // With no rider in hand the search is for rider number 0.
  const uint8_t riderByte = policy.Rider ? policy.Rider->RiderNumber : 0;
  // The cursor is part of the result: it stays on the match, where RPFlagForCode reads it, and is
  // null after a failed search.
  for (policy.RPCursor = policy.RP0; policy.RPCursor; policy.RPCursor = policy.RPCursor->Next)
    if (policy.RPCursor->Reinsurer == reinsurer && policy.RPCursor->Rider == riderByte) return true;
  return false;
}

uint8_t RPFlagForCode(const tTrailerAmount& trailer) {
  tPolicyInHand& policy = EngineView().Policy;
  // The order of the tests matters: a zero Flag2 gives 0 whatever the rest holds. After that, a
  // zero Flag1 or no participation record gives 1, and only then does the type letter choose a
  // byte of the record found by FindRPRecord.
  if (trailer.Flag2 == 0) return 0;
  if (trailer.Flag1 == 0 || !policy.RPCursor) return 1;
  switch (trailer.TypeLetter) {
    case 'E':
      return policy.RPCursor->ExtraPremium;
    case 'F':
      return policy.RPCursor->ExtraAllowance;
    case 'M':
      return policy.RPCursor->MiscPremium;
    case 'N':
      return policy.RPCursor->MiscAllowance;
    case 'P':
      return policy.RPCursor->Premium;
    case 'Q':
      return policy.RPCursor->Allowance;
    default: return 1;
  }
}

namespace {
std::array<double, 3> FactorBlock() {
  const tEngineView& run = EngineView();
  // A source function, when one is set, takes the place of the policy's own override amounts, both
  // for OverrideValuesUnset and for the recapture nodes.
  return run.FactorBlockSource ? run.FactorBlockSource() : run.Policy.OverrideAmounts;
}
}  // namespace

bool OverrideValuesUnset() {
  const std::array<double, 3> block = FactorBlock();
  // Both of the first two values must be nonzero to count as set; the third is not looked at, so
  // 1, 0, 5 is still unset.
  return !(block[0] != 0 && block[1] != 0);
}

void SetKeyFromExtract(tKeySuffix& out) {
  out = CurrentExtract().KeyParts;
  ClearKeySuffix(out);
}

std::string DeathBenefitTypeName(uint8_t type) {
  switch (type) {
    case 0: return "Not Applicable";
    case 1: return "Level";
    case 2: return "Increasing";
    case 3: return "Face Plus Premium";
    default: return "Unknown (" + std::to_string(type) + ")";
  }
}

// ---- Policy dates -----------------------------------------------------------------------------

int32_t ClampMonthDay(int32_t date) {
  int32_t year, month, day;
  SplitDate(date, year, month, day);
  // A month outside 1 to 12 has no last day to clamp to, so the date goes back unchanged.
  // Otherwise only a day that is too high is changed: 20230231 becomes 20230228.
  if (month < 1 || month > 12) return date;
  const int32_t last = DaysInMonth(static_cast<uint8_t>(month), year);
  return day > last ? year * 10000 + month * 100 + last : date;
}

uint8_t PolicyYearOf(int32_t date) {
  // Subtracting yyyymmdd numbers gives whole years in units of 10000. For a policy date of
  // 20200315, 20230315 gives 30000 and year 3, while 20230316 gives 30001 and year 4, before the
  // offset. The anniversary itself thus still belongs to the year that ends, unlike in
  // SetRunPolicyYear.
  const int64_t d = static_cast<int64_t>(date) - POPolicyDate(PO.Working.Values);
  int64_t years = d / 10000;
  if (d % 10000 > 0) ++years;
  return PolicyYearByte(years + PO.Working.Values.YearOffset);
}

int32_t PolicyMonthDayOf(int32_t date) { return AddMonths((date / 100) * 100 + PolicyDay(), 0); }

int32_t AddMonthsPolicyDay(int32_t date, int16_t months) {
  // The policy day is put back after the month arithmetic, so the result can be a day the month
  // lacks, such as 20230231. NearestPolicyMonthDay therefore passes it through ClampMonthDay.
  return (AddMonths(date, months) / 100) * 100 + PolicyDay();
}

int32_t NearestPolicyMonthDay(int32_t date) {
  int32_t r = PolicyMonthDayOf(date);
  // Measured once, before either shift, so at most one of the two applies. A gap of 15 days or
  // less keeps the policy day of the date's own month.
  const int32_t d = DaysBetween(r, date);
  if (d > 15) r = ClampMonthDay(AddMonthsPolicyDay(r, -1));
  if (d < -15) r = ClampMonthDay(AddMonthsPolicyDay(r, 1));
  return r;
}

void SetChangeDate() {
  tPolicyInHand& policy = EngineView().Policy;
  EnsureEngineStateConnected();
  // A working copy: the rules below change it step by step, and the shared extract view receives
  // only the finished date.
  tExtractView x = CurrentExtractValues();
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  // The rules run from weakest to strongest. A missing or implausibly early date becomes the
  // policy date, a lapse or surrender then takes the paid-to date unless that lies before the
  // policy date, and a rebuild overrides both with the policy date.
  if (x.ChangeDate < 18000001) x.ChangeDate = policyDate;
  if ((StatusCheck.IsLapsedStatus(x.Status) || StatusCheck.IsSurrenderedStatus(x.Status)) &&
      x.PaidToDate >= x.PolicyDate)
    x.ChangeDate = x.PaidToDate;
  if (StatusCheck.XtrCodeIsRebuild(x)) x.ChangeDate = policyDate;
  // The extract gets the date at this point; the fallback and the move to the policy day below
  // affect only the policy in hand.
  ExtractView.ChangeDate = x.ChangeDate;
  if (ExtractChangeDateStore) ExtractChangeDateStore(x.ChangeDate);

  policy.ChangeDate = x.ChangeDate;
  if ((policyDate > policy.ChangeDate && !StatusCheck.IsStatus71to72or81to83(x.Status)) ||
      POFourthDate(PO.Working.Values) > policy.ChangeDate)
    policy.ChangeDate = policyDate;
  if (!CF.Calc.ChangeDateFlag()) policy.ChangeDate = NearestPolicyMonthDay(policy.ChangeDate);
  // 10000 is one year in yyyymmdd form: with a processing date of 20230630, 20240630 passes and
  // 20240701 is reported. The date itself is kept. The sum is done in 64 bits so it cannot
  // overflow.
  if (static_cast<int64_t>(policy.ChangeDate) > static_cast<int64_t>(ProcessingDate) + 10000) {
    const tMessageRecord record = MessageRecordOf(policy.Rider);
    ErrorObject.WriteLine('E', 3, 326, 1,
                          DateToText(policyDate, 4) + " Change Date=" + DateToText(policy.ChangeDate, 4),
                          policy.Rider ? &record : nullptr);
  }
}

void SetRunPolicyYear() {
  tPolicyInHand& policy = EngineView().Policy;
  EnsureEngineStateConnected();
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  if (policyDate > ProcessingDate) {
    // A policy dated after the processing date has no elapsed time to count, so it is reported and
    // put in year 1 without the year offset.
    policy.PolicyState.PolicyYear = 1;
    const tMessageRecord record = MessageRecordOf(policy.Rider);
    ErrorObject.WriteLine('E', 2, 322, 1, DateToText(policyDate, 4), policy.Rider ? &record : nullptr);
    return;
  }
  // Here the anniversary opens the new year: for a policy date of 20200315, 20230314 gives 29999,
  // hence year 3, and 20230315 gives 30000, hence year 4, before the offset.
  const int64_t years = (static_cast<int64_t>(ProcessingDate) - policyDate) / 10000 + 1 + PO.Working.Values.YearOffset;
  policy.PolicyState.PolicyYear = PolicyYearByte(years);
}

void PreparePolicyDates() {
  tPolicyInHand& policy = EngineView().Policy;
  const tExtractView& x = CurrentExtractValues();
  const int32_t paidTo = x.PaidToDate;
  // The extract's paid-to date wins over the policy record's. The listed record is marked changed
  // only when the two differ, so an unchanged policy is not flagged.
  if (paidTo != POPaidToDate(PO.Working.Values)) {
    POPaidToDate(PO.Working.Values) = paidTo;
    if (PO.Current) {
      POPaidToDate(PO.Current->Values) = paidTo;
      PO.Current->Changed = 1;
    }
  }
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  SplitDate(policyDate, policy.PolicyState.PolicyDateYear, policy.PolicyState.PolicyMonth,
            policy.PolicyState.PolicyDay);
  SetChangeDate();
  SetRunPolicyYear();
  policy.PolicyState.PolicyDate = policyDate;
  // These copies come from the working cession and coverage, which must already be those of this
  // policy.
  policy.PolicyState.REPaidToDate = RE.Working.Values.Date47;
  policy.PolicyState.RIStatus[0] = RI.Working.Values.Status[0];
}

// ---- Recapture list -----------------------------------------------------------------------------

void RC_AddPointer(int32_t date) { RC_AddPointer(date, EngineView().Policy.TreatyInHand); }

void RC_AddPointer(int32_t date, const tTreatyImage* treaty) {
  tPolicyInHand& policy = EngineView().Policy;
  auto* node = new tRCNode;
  // Nodes are added at the tail and so keep the order of the calls. Top and tail are either both
  // null or both set.
  if (!policy.RC_Top) {
    policy.RC_Top = policy.RC_Tail = node;
  } else {
    policy.RC_Tail->Next = node;
    node->Previous = policy.RC_Tail;
    policy.RC_Tail = node;
  }
  node->Next = nullptr;
  const tREDecodedValues& cession = RE.Working.Values;
  node->CedingCompanyCode = cession.CedingCompanyCode.substr(0, 2);
  node->TreatyKey = cession.TreatyKey.substr(0, 9);
  node->OverrideValues = FactorBlock();
  node->FixedAmount = static_cast<int32_t>(std::clamp<int64_t>(cession.CededAmount, INT32_MIN, INT32_MAX));
  // The cession's paid-to date: recapture reverses from it (the packed date
  // beside it is the cession's issue date).
  node->CessionDate = node->CessionDateCopy = cession.Date47;

  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  // Without a treaty the rule is 0, and the caller's `date` is used as it stands.
  const uint8_t rule = treaty ? treaty->Byte(712) : 0;
  const int32_t value = treaty ? treaty->Int32(713) : 0;
  switch (rule) {
    case 1:
      // The value is a number of years: 20200229 plus 3 gives 20230229, clamped to 20230228.
      node->RecaptureDate = ClampMonthDay(policyDate + value * 10000);
      break;
    case 2:
      node->RecaptureDate = value;
      break;
    case 3:
      // The value is a date, and the result is the first policy anniversary after it. For a policy
      // date of 20200315, 20230601 gives 30286 / 10000 + 1 = 4 years, so 20240315. A value exactly
      // on the anniversary 20230315 also moves on to 20240315.
      node->RecaptureDate = ClampMonthDay(((value - policyDate) / 10000 + 1) * 10000 + policyDate);
      break;
    default:
      node->RecaptureDate = date;
      break;
  }
  // These pointers are borrowed: ReclaimMemory_RC deletes the nodes but not what they point to.
  node->Rider = policy.Rider;
  node->Coverage = RI.Current;
  node->Cession = RE.Current;
  TraceAllocation("vtre01px:RC_AddPointer", "RC", node, 0, 0, 'N');
}

void ReclaimMemory_RC() {
  tPolicyInHand& policy = EngineView().Policy;
  tRCNode* n = policy.RC_Top;
  while (n) {
    tRCNode* next = n->Next;
    // Built while the node still exists, since it uses the node's own fields.
    const std::string label = n->CedingCompanyCode + ":" + n->TreatyKey + ":" + DateToText(n->CessionDate, 2);
    TraceAllocation("vtre01px:ReclaimMemory_RC", "RC_Top:" + label, n, 0, 0, 'D');
    delete n;
    n = next;
  }
  // Both ends must be reset, or the next RC_AddPointer would append to a deleted tail.
  policy.RC_Top = policy.RC_Tail = nullptr;
}

// ---- Error levels ------------------------------------------------------------------------------------

void RaiseErrorLevel(uint8_t level) {
  tPolicyInHand& policy = EngineView().Policy;
  // Levels only rise, but every call with a level of 1 to 4 is counted, even when it raises
  // nothing.
  if (level > RunErrorLevel) RunErrorLevel = level;
  if (level > policy.PolicyErrorLevel) policy.PolicyErrorLevel = level;
  if (level >= 1 && level <= 4) ++EngineView().RunMessageCounts[level];
}

// ---- Heap report ---------------------------------------------------------------------------------------

tHeapStatus SharedHeapStatus;
void (*MemoryTraceHook)(const std::string& line) = nullptr;

namespace {

tHeapStatus FetchHeapStatus() {
  tHeapStatus s;
  struct mallinfo2 m = mallinfo2();
  // The free bytes held by malloc. There is no uncommitted figure here, so it stays 0 and both
  // sums in TraceMemory equal the free figure.
  s.TotalFree = static_cast<int64_t>(m.fordblks);
  s.TotalUncommitted = 0;
  return s;
}

// The two marks move only on a marked TraceMemory call, the previous figure on every call.
int64_t g_markFree = 0;
int64_t g_markFreeAndUncommitted = 0;
int64_t g_previousFree = 0;

std::string TwoNumbers(int64_t a, int64_t b) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld %lld", static_cast<long long>(a), static_cast<long long>(b));
  return buf;
}

}  // namespace

void RefreshHeapStatus() { SharedHeapStatus = FetchHeapStatus(); }

std::string TraceMemory(const std::string& text, bool mark) {
  // The first line reports the status of the last RefreshHeapStatus, so call that beforehand for
  // current figures; the second line fetches its own.
  const int64_t free = SharedHeapStatus.TotalFree;
  const int64_t freeAndUncommitted = SharedHeapStatus.TotalFree + SharedHeapStatus.TotalUncommitted;
  // Positive when free memory has shrunk since the last mark.
  const int64_t fall = g_markFree - free;
  std::string first;
  if (mark) {
    first = "****" + TwoNumbers(fall, g_markFreeAndUncommitted - freeAndUncommitted);
    // The tags add up: a fall of 150 gives " LEAK LOSS", 50 gives " LOSS" and 0 or less neither.
    if (fall > 100) first += " LEAK";
    if (fall > 0) first += " LOSS";
  } else {
    first = "  >>" + TwoNumbers(fall, freeAndUncommitted);
  }
  const tHeapStatus now = FetchHeapStatus();
  const std::string second = std::to_string(g_previousFree - now.TotalFree) + ":" + text;
  g_previousFree = now.TotalFree;
  if (MemoryTraceHook) {
    MemoryTraceHook(first);
    MemoryTraceHook(second);
  }
  // Moved only after the lines are built, since they compare with the old mark.
  if (mark) {
    g_markFree = free;
    g_markFreeAndUncommitted = freeAndUncommitted;
  }
  return first + "\n" + second;
}
