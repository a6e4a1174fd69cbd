// A change of the policy date (every coverage and cession moved to the new
// date, one transaction per base cession, the premiums after the next
// anniversary reversed) and a re-entry (renewed up to the change date,
// re-entry count, new issue age, status 1, and the plan of each coverage
// looked at again).
#include <algorithm>

#include "core/dates.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/referenceglobals.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/recordupdatesteps.h"
#include "reinsurance/trxwriting.h"

namespace {

constexpr size_t kPlanChangeFlag = 32;
constexpr size_t kAllocationFlag = 9;

std::string Code(const std::array<char, 2>& c) { return std::string(c.data(), 2); }

// The day before `date`, as the processing date of a renewal.
struct tProcessingDateRestore {
  int32_t saved = ProcessingDate;
  ~tProcessingDateRestore() { ProcessingDate = saved; }
};

// The first anniversary of `policyDate` on or after `processing`.
int32_t NextAnniversaryFrom(int32_t policyDate, int32_t processing) {
  const int32_t year = processing / 10000;
  int32_t d = ClampDate(year * 10000 + policyDate % 10000);
  if (d < processing) d = ClampDate((year + 1) * 10000 + policyDate % 10000);
  return d;
}

// A plan code: printable characters, not all blank (a plan header without
// an alternative plan holds blanks or zero bytes there).
bool IsPlanCodeText(const std::string& text) {
  bool blank = true;
  for (char c : text) {
    if (c < ' ' || c > '~') return false;
    if (c != ' ') blank = false;
  }
  return !blank;
}

tRiderRecord* CoverageForRecord(const tRINode& coverage, const tPODecodedValues& insured) {
  const uint8_t number = insured.Key.KeySuffix.KeyByte13;
  for (tRiderRecord* r = InHand().BasePolicy; r; r = r->Next)
    if (r->RiderNumber == coverage.Values.Key.RiderNumber && (number == 0 || r->InsuredNumber == number)) return r;
  return nullptr;
}

}  // namespace

// ---- Policy date ---------------------------------------------------------------------------------

void PolicyDateChange(int32_t& notedPolicyDate) {
  ShowProcedureName("CH PolicyDateChange");
  tPODecodedValues& po = PO.Working.Values;
  const int32_t paidTo = REPaidToDate(RE.Working.Values);
  const int32_t months = MonthsBetween(notedPolicyDate, paidTo);
  const bool paidToOldDate = paidTo == POPolicyDate(po);

  po.Date1 = Xtr.V.POxxxxD;
  SetRIStartDate();
  if (RI.Current) RI.EncodeRecord();
  int32_t year = 0, month = 0, day = 0;
  SplitDate(POPolicyDate(po), year, month, day);
  InHand().PolicyState.PolicyDay = day;
  InHand().PolicyState.PolicyMonth = month;
  InHand().PolicyState.PolicyDateYear = year;

  if (XtrSecondDate() == notedPolicyDate) Xtr.V.CH = Xtr.V.POxxxxD;

  notedPolicyDate = POPolicyDate(po);
  InHand().PolicyState.PolicyDate = POPolicyDate(po);
  POIssueDate(po) = POPolicyDate(po);
  POEffectiveDate(po) = XtrEffectiveDate();
  if (PO.Current) PO.EncodeRecord(*PO.Current);

  const bool planChanged = InHand().ChangeFlags.Flags[kPlanChangeFlag] != 0;
  const bool rebuiltAtDate = Xtr.V.CH == POPolicyDate(po) || StatusCheck.IsStatus51OrRIChanged(Xtr.V.StatusRecord) ||
                             (InHand().SameDateReversal && InHand().ChangeFlags.Flags[kAllocationFlag] == 0);
  if (!(planChanged && rebuiltAtDate)) UpdateAllRIRecords(paidToOldDate ? 0 : months);

  int32_t anniversary = NextAnniversaryFrom(POPolicyDate(po), ProcessingDate);
  InHand().ChangeFlags.PendingTrxCode = InHand().PolicyState.WorkingTrxCode;

  const tRINode* first = PO.Head ? PO.Head->Coverages : nullptr;
  bool paidAhead = false;
  for (const tRENode* c = first ? first->Cessions : nullptr; c; c = c->Next)
    if (c->Values.Date47 > anniversary) paidAhead = true;
  if (paidAhead)
    ReversePayments(anniversary, Code(InHand().ChangeFlags.PendingTrxCode), Code(InHand().ChangeFlags.PendingReason),
                    false);
}

void UpdateAllRIRecords(int32_t months) {
  tPolicyInHand& inHand = InHand();
  ShowProcedureName("CH UpdateAllRIRecords");
  tPODecodedValues& po = PO.Working.Values;
  int32_t& workingPaidTo = REPaidToDate(RE.Working.Values);
  if (workingPaidTo < POPolicyDate(po)) workingPaidTo = POPolicyDate(po);
  const bool keepOn =
      Code(InHand().PolicyState.WorkingTrxCode) == "ON" && InHand().PolicyState.PolicyDate == workingPaidTo;
  if (!keepOn) InHand().PolicyState.WorkingTrxCode = {'P', 'D'};

  tPORecord* first = PO.Head;
  if (!first) return;
  if (PO.Current != first) {
    PO.Current = first;
    PO.LoadCurrent();
  }
  InHand().Rider = InHand().BasePolicy;
  const int32_t paidTo =
      AddMonthsOnPolicyDay(inHand, POPolicyDate(po), ToInt16(int64_t{months}, "Months to the paid-to date"));
  if (paidTo == 0 || IsInvalidDate(paidTo))
    throw tEngineRangeError("Paid-to date " + std::to_string(POPolicyDate(po)) + " moved by " +
                            std::to_string(months) + " months gives " + std::to_string(paidTo));
  const bool create = InHand().PolicyState.NotInforce != 0;
  RI.Head = first->Coverages;
  for (tRINode* coverage = first->Coverages; coverage; coverage = coverage->Next) {
    RI.Current = coverage;
    RI.LoadCurrent();
    SetRIStartDate();
    RI.EncodeRecord();
    const int32_t start = RIStartDate(RI.Working.Values);
    const int32_t face = RIFace(RI.Working.Values);
    InHand().PolicyState.PolicyYear =
        ToByte(int64_t{months / 12 + POYearsSinceUW(po)}, "Policy year after a policy date change");
    for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next) {
      RE.Head = coverage->Cessions;
      RE.Current = cession;
      RE.LoadRecord(cession);
      REStartDate(RE.Working.Values) = start;
      REPaidToDate(RE.Working.Values) = paidTo;
      RE.EncodeRecord(create);
      if (coverage->Values.Key.RiderNumber != 0) continue;
      const std::optional<int32_t> amount = CededAmount(RE.Working.Values, face);
      if (!amount)
        throw tEngineRangeError("Ceded amount of a cession of " + TrimBlanks(RIPlanCode(RI.Working.Values)) +
                                " does not fit");
      WriteSingleTransaction(InHand().PolicyState.PolicyYear, Code(InHand().PolicyState.WorkingTrxCode), "CH", *amount,
                             true, coverage == first->Coverages, cession == coverage->Cessions);
    }
    InHand().PolicyState.MorePremiumPieces = 0;
    InHand().TrxSwitches[2] = 0;
  }
  RI.Current = first->Coverages;
  if (RI.Current) RI.LoadCurrent();
  AllocationInHand().OriginalRE.Clear(inHand);
}

// ---- Re-entry --------------------------------------------------------------------------------------

void ReEntryChanges() {
  ShowProcedureName("CH ReEntryChanges");
  if (!PO.FirstPointer()) return;
  if (REPaidToDate(RE.Working.Values) < InHand().ChangeDate) {
    tProcessingDateRestore restore;
    ProcessingDate = AddDays(InHand().ChangeDate, -1);
    CheckRenewal(true);
  }
  InHand().Rider = InHand().BasePolicy;
  const char basis = InHand().BasePolicy ? InHand().BasePolicy->Plan.AgeBasis() : 'L';
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    PO.Current = node;
    PO.LoadCurrent();
    tPODecodedValues& po = PO.Working.Values;
    POReEntryCount(po) = IncrementByte(POReEntryCount(po), "Re-entry count");
    if (node == PO.Head && node->New) {
      const int32_t from = POIssueDate(po) < POBirthDate(po) ? POPolicyDate(po) : POIssueDate(po);
      const std::string coverage =
          InHand().BasePolicy ? TrimBlanks(InHand().BasePolicy->PlanCode) : std::string("the base coverage");
      POReEntryCount(po) =
          ReEntryCountFor(InHand().ChangeDate, from,
                          InHand().BasePolicy ? PlanRenewalTermYears(InHand().BasePolicy->Plan) : 0, coverage);
    }
    const int atChange = CalculateAge(POBirthDate(po), InHand().ChangeDate, basis);
    const int atOld = CalculateAge(POBirthDate(po), POPolicyDate(po), basis);
    POIssueAge(po) = ToByte(int64_t{POIssueAge(po)} + atChange - atOld, "Issue age at re-entry");
    po.Date1 = InHand().ChangeDate;
    MakeStatus(po.Status, 1);
    POYearsSinceUW(po) = 0;
    RI.Head = node->Coverages;
    for (tRINode* coverage = node->Coverages; coverage; coverage = coverage->Next) {
      RI.Current = coverage;
      RI.LoadCurrent();
      tRiderRecord* rider = CoverageForRecord(*coverage, po);
      if (!rider) {
        // A coverage record the coverage list does not hold is left as it is.
        EngineMessage('E', 2, 1118, 1, InHand().BasePolicy,
                      "Coverage " + std::to_string(coverage->Values.Key.RiderNumber) + " of " + InsuredName(po) +
                          " is not in the coverage list; its re-entry is passed over");
        continue;
      }
      InHand().Rider = rider;
      CheckForPlanChange();
      RIRatingAge(RI.Working.Values) = POIssueAge(po);
      if (StatusCheck.IsStatus41(RI.Working.Values.Status)) RI.Working.Values.Status = po.Status;
      RI.EncodeRecord();
    }
    PO.EncodeRecord(*node);
  }
  InHand().Rider = InHand().BasePolicy;
  PO.FirstPointer();
}

void CheckForPlanChange() {
  ShowProcedureName("CH CheckForPlanChange");
  if (!InHand().Rider) return;
  tRIDecodedValues& ri = RI.Working.Values;
  const std::string extractPlan = TrimBlanks(Xtr.V.PL);
  if (extractPlan != TrimBlanks(RIPlanCode(ri)) && InHand().Rider == InHand().BasePolicy) {
    SetRIPlanCode(ri, PadRight(extractPlan, 10));
  } else {
    const std::string alternative = InHand().Rider->Plan.Text(kPHImageAlternateKey, 10);
    if (!IsPlanCodeText(alternative)) return;
    SetRIPlanCode(ri, PadRight(alternative, 10));
  }
  const std::string plan = PadRight(RIPlanCode(ri), 10).substr(0, 10);
  if (InHand().Rider == InHand().BasePolicy) POPlanCode(PO.Working.Values) = TrimBlanks(plan);
  Xtr.V.PL = plan;
  tPlanImage header;
  if (!PH.FindPlan(plan, header, Xtr.V.IssueAge)) {
    EngineMessage('E', 3, 100, 1, InHand().Rider, "[" + TrimBlanks(plan) + "]");
    return;
  }
  InHand().Rider->Plan = header;
  InHand().Rider->PlanCode = plan;
}
