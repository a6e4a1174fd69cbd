// A change of the policy date (every coverage and cession moved to the new
// date, one transaction per base cession, the premiums after the next
// anniversary reversed) and a re-entry (renewed up to the change date,
// re-entry count, new issue age, status 1, and the plan of each coverage
// looked at again).
#include <algorithm>

#include "core/dates.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/enginestate.h"
#include "files/referenceglobals.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/recordupdatesteps.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

namespace {

// Moves a policy's reinsurance records to a new policy date, or takes them through a re-entry.
// Both paths work on the shared PO, RI and RE cursors: a node is loaded into the working record,
// changed there and encoded back, so a change that is not encoded is lost at the next load. A date
// change stores the new date in the PO record first, then gives the coverages and cessions their
// start and paid-to dates, and last reverses premiums paid beyond the next anniversary. A re-entry
// renews up to the change date first, then updates insureds, ages and plans.
constexpr size_t kAllocationFlag = 9;

std::string Code(const std::array<char, 2>& c) { return std::string(c.data(), 2); }

// The day before `date`, as the processing date of a renewal.
struct tProcessingDateRestore {
  // The date is saved when the object is created and put back by the destructor, so ProcessingDate
  // also returns to its old value when the renewal throws.
  int32_t saved = ProcessingDate;
  ~tProcessingDateRestore() { ProcessingDate = saved; }
};

// The first anniversary of `policyDate` on or after `processing`.
int32_t NextAnniversaryFrom(int32_t policyDate, int32_t processing) {
  // Dates are whole numbers of the form yyyymmdd. With a policy date of 20100610 and a processing
  // date of 20240715 the first candidate, 20240610, lies before the processing date, so the result
  // is 20250610. Both candidates go through ClampDate because a policy date of 29 February can
  // meet a year without that day.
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
    // Where char is signed, bytes of 128 and above are negative and fail the first test; where it
    // is unsigned they fail the second.
    if (c < ' ' || c > '~') return false;
    if (c != ' ') blank = false;
  }
  return !blank;
}

// An insured number of 0 in the PO key matches a coverage of any insured. The first match in list
// order wins, and the caller has to handle a null result.
tRiderRecord* CoverageForRecord(const tPolicyInHand& p, const tRINode& coverage, const tPODecodedValues& insured) {
  const uint8_t number = insured.Key.KeySuffix.KeyByte13;
  for (tRiderRecord* r = p.BasePolicy; r; r = r->Next)
    if (r->RiderNumber == coverage.Values.Key.RiderNumber && (number == 0 || r->InsuredNumber == number)) return r;
  return nullptr;
}

}  // namespace

// ---- Policy date ---------------------------------------------------------------------------------

void PolicyDateChange(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                      tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs, int32_t& notedPolicyDate) {
  ShowProcedureName("CH PolicyDateChange");
  tPODecodedValues& po = PO.Working.Values;
  const int32_t paidTo = REPaidToDate(RE.Working.Values);
  // The paid months are counted from the old date, so this must run before notedPolicyDate is
  // replaced. A policy dated 20200101 and paid to 20210101 has 12 months paid, and a new date of
  // 20200301 then gives a paid-to date of 20210301.
  const int32_t months = MonthsBetween(notedPolicyDate, paidTo);
  // Compared before the new date goes into the record. When nothing was paid beyond the old policy
  // date, zero months are passed on and the paid-to date becomes the new policy date.
  const bool paidToOldDate = paidTo == POPolicyDate(po);

  po.Date1 = Xtr.V.POxxxxD;
  SetRIStartDate();
  if (RI.Current) RI.EncodeRecord();
  int32_t year = 0, month = 0, day = 0;
  SplitDate(POPolicyDate(po), year, month, day);
  p.PolicyState.PolicyDay = day;
  p.PolicyState.PolicyMonth = month;
  p.PolicyState.PolicyDateYear = year;

  // The comparison needs the old date, so it has to come before notedPolicyDate takes the new one.
  if (XtrSecondDate() == notedPolicyDate) Xtr.V.CH = Xtr.V.POxxxxD;

  notedPolicyDate = POPolicyDate(po);
  p.PolicyState.PolicyDate = POPolicyDate(po);
  POIssueDate(po) = POPolicyDate(po);
  POEffectiveDate(po) = XtrEffectiveDate();
  // Encoded before the coverages are moved, because UpdateAllRIRecords may load the PO head again
  // and would then replace working values that were not yet stored.
  if (PO.Current) PO.EncodeRecord(*PO.Current);

  const bool planChanged = p.ChangeFlags.Flags[changeflag::kPlan] != 0;
  const bool rebuiltAtDate = Xtr.V.CH == POPolicyDate(po) || StatusCheck.IsStatus51OrRIChanged(Xtr.V.StatusRecord) ||
                             (p.SameDateReversal && p.ChangeFlags.Flags[kAllocationFlag] == 0);
  // The move is left out only when the plan changed as well and one of the three conditions holds;
  // a plan change alone, or one of the conditions alone, still moves the records.
  if (!(planChanged && rebuiltAtDate)) UpdateAllRIRecords(p, t, a, paidToOldDate ? 0 : months);

  int32_t anniversary = NextAnniversaryFrom(POPolicyDate(po), ProcessingDate);
  p.ChangeFlags.PendingTrxCode = p.PolicyState.WorkingTrxCode;

  const tRINode* first = PO.Head ? PO.Head->Coverages : nullptr;
  bool paidAhead = false;
  // Only the cessions of the first coverage are looked at, and the test is strict: a cession paid
  // exactly to the anniversary causes no reversal.
  for (const tRENode* c = first ? first->Cessions : nullptr; c; c = c->Next)
    if (c->Values.Date47 > anniversary) paidAhead = true;
  if (paidAhead)
    ReversePayments(run, p, t, a, pricing, s, inputs, anniversary, Code(p.ChangeFlags.PendingTrxCode),
                    Code(p.ChangeFlags.PendingReason), false);
}

void UpdateAllRIRecords(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, int32_t months) {
  ShowProcedureName("CH UpdateAllRIRecords");
  tPODecodedValues& po = PO.Working.Values;
  int32_t& workingPaidTo = REPaidToDate(RE.Working.Values);
  if (workingPaidTo < POPolicyDate(po)) workingPaidTo = POPolicyDate(po);
  // An "ON" code survives only when the paid-to date equals the policy date. The paid-to date was
  // raised to the policy date just before, so an earlier one passes this test too.
  const bool keepOn =
      Code(p.PolicyState.WorkingTrxCode) == "ON" && p.PolicyState.PolicyDate == workingPaidTo;
  if (!keepOn) p.PolicyState.WorkingTrxCode = {'P', 'D'};

  tPORecord* first = PO.Head;
  if (!first) return;
  if (PO.Current != first) {
    PO.Current = first;
    PO.LoadCurrent();
  }
  p.Rider = p.BasePolicy;
  const int32_t paidTo = AddMonthsOnPolicyDay(p, POPolicyDate(po), ToInt16(int64_t{months},
                                              "Months to the paid-to date"));
  // One paid-to date serves every cession, and it is checked before the loop, so an impossible
  // date throws before a coverage or cession has been changed.
  if (paidTo == 0 || IsInvalidDate(paidTo))
    throw tEngineRangeError("Paid-to date " + std::to_string(POPolicyDate(po)) + " moved by " +
                            std::to_string(months) + " months gives " + std::to_string(paidTo));
  const bool create = p.PolicyState.NotInforce != 0;
  RI.Head = first->Coverages;
  for (tRINode* coverage = first->Coverages; coverage; coverage = coverage->Next) {
    RI.Current = coverage;
    RI.LoadCurrent();
    SetRIStartDate();
    RI.EncodeRecord();
    const int32_t start = RIStartDate(RI.Working.Values);
    const int32_t face = RIFace(RI.Working.Values);
    // Whole years only: 30 paid months and 1 year since underwriting give 30 / 12 + 1 = 3.
    p.PolicyState.PolicyYear =
        ToByte(int64_t{months / 12 + POYearsSinceUW(po)}, "Policy year after a policy date change");
    for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next) {
      RE.Head = coverage->Cessions;
      RE.Current = cession;
      RE.LoadRecord(cession);
      REStartDate(RE.Working.Values) = start;
      REPaidToDate(RE.Working.Values) = paidTo;
      RE.EncodeRecord(create);
      // Cessions of riders get the new dates but write no transaction of their own; those of rider
      // number 0 go on to the amount and the transaction.
      if (coverage->Values.Key.RiderNumber != 0) continue;
      const std::optional<int32_t> amount = CededAmount(RE.Working.Values, face);
      if (!amount)
        throw tEngineRangeError("Ceded amount of a cession of " + TrimBlanks(RIPlanCode(RI.Working.Values)) +
                                " does not fit");
      WriteSingleTransaction(t, p.PolicyState.PolicyYear, Code(p.PolicyState.WorkingTrxCode), "CH", *amount,
                             true, coverage == first->Coverages, cession == coverage->Cessions);
    }
    p.PolicyState.MorePremiumPieces = 0;
    p.TrxSwitches[2] = 0;
  }
  RI.Current = first->Coverages;
  if (RI.Current) RI.LoadCurrent();
  a.OriginalRE.Clear(p);
}

// ---- Re-entry --------------------------------------------------------------------------------------

void ReEntryChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                    tPricingState& pricing, const tSelectionState& s) {
  ShowProcedureName("CH ReEntryChanges");
  if (!PO.FirstPointer()) return;
  // The renewal runs while the old policy date, ages and plan are still in the records. A change
  // date of 20240601 makes it run with a processing date of 20240531.
  if (REPaidToDate(RE.Working.Values) < p.ChangeDate) {
    tProcessingDateRestore restore;
    ProcessingDate = AddDays(p.ChangeDate, -1);
    CheckRenewal(run, p, t, a, pricing, s, true);
  }
  p.Rider = p.BasePolicy;
  const char basis = p.BasePolicy ? p.BasePolicy->Plan.AgeBasis() : 'L';
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    PO.Current = node;
    PO.LoadCurrent();
    tPODecodedValues& po = PO.Working.Values;
    POReEntryCount(po) = IncrementByte(POReEntryCount(po), "Re-entry count");
    if (node == PO.Head && node->New) {
      // An issue date before the birth date cannot be used for counting, so the policy date takes
      // its place. The count found from it replaces the increment made above, for a new first
      // record only.
      const int32_t from = POIssueDate(po) < POBirthDate(po) ? POPolicyDate(po) : POIssueDate(po);
      const std::string coverage =
          p.BasePolicy ? TrimBlanks(p.BasePolicy->PlanCode) : std::string("the base coverage");
      POReEntryCount(po) =
          ReEntryCountFor(p, p.ChangeDate, from,
                          p.BasePolicy ? PlanRenewalTermYears(p.BasePolicy->Plan) : 0, coverage);
    }
    // Both ages must be taken before Date1 changes. The issue age moves by their difference, so an
    // existing offset stays: issue age 36, calculated age 35 at the old date and 45 at the change
    // give 36 + 45 - 35 = 46.
    const int atChange = CalculateAge(POBirthDate(po), p.ChangeDate, basis);
    const int atOld = CalculateAge(POBirthDate(po), POPolicyDate(po), basis);
    POIssueAge(po) = ToByte(int64_t{POIssueAge(po)} + atChange - atOld, "Issue age at re-entry");
    po.Date1 = p.ChangeDate;
    MakeStatus(po.Status, 1);
    POYearsSinceUW(po) = 0;
    RI.Head = node->Coverages;
    for (tRINode* coverage = node->Coverages; coverage; coverage = coverage->Next) {
      RI.Current = coverage;
      RI.LoadCurrent();
      tRiderRecord* rider = CoverageForRecord(p, *coverage, po);
      if (!rider) {
        // A coverage record the coverage list does not hold is left as it is.
        EngineMessage('E', 2, 1118, 1, p.BasePolicy,
                      "Coverage " + std::to_string(coverage->Values.Key.RiderNumber) + " of " + InsuredName(po) +
                          " is not in the coverage list; its re-entry is passed over");
        continue;
      }
      // CheckForPlanChange works on p.Rider and the RI working record, so both must be set to this
      // coverage before the call.
      p.Rider = rider;
      CheckForPlanChange(p);
      RIRatingAge(RI.Working.Values) = POIssueAge(po);
      if (StatusCheck.IsStatus41(RI.Working.Values.Status)) RI.Working.Values.Status = po.Status;
      RI.EncodeRecord();
    }
    // Encoded after the coverages, because the plan check of the base coverage also writes the
    // plan code into the PO working record.
    PO.EncodeRecord(*node);
  }
  p.Rider = p.BasePolicy;
  PO.FirstPointer();
}

void CheckForPlanChange(const tPolicyInHand& p) {
  // The base coverage takes the extract's plan when that differs from its own. A rider, or a base
  // coverage whose plan agrees, takes the alternative plan named in its current plan header, and
  // stays unchanged when that field holds no usable code.
  ShowProcedureName("CH CheckForPlanChange");
  if (!p.Rider) return;
  tRIDecodedValues& ri = RI.Working.Values;
  const std::string extractPlan = TrimBlanks(Xtr.V.PL);
  if (extractPlan != TrimBlanks(RIPlanCode(ri)) && p.Rider == p.BasePolicy) {
    SetRIPlanCode(ri, PadRight(extractPlan, 10));
  } else {
    const std::string alternative = p.Rider->Plan.Text(kPHImageAlternateKey, 10);
    if (!IsPlanCodeText(alternative)) return;
    SetRIPlanCode(ri, PadRight(alternative, 10));
  }
  const std::string plan = PadRight(RIPlanCode(ri), 10).substr(0, 10);
  if (p.Rider == p.BasePolicy) POPlanCode(PO.Working.Values) = TrimBlanks(plan);
  Xtr.V.PL = plan;
  tPlanImage header;
  if (!PH.FindPlan(plan, header, Xtr.V.IssueAge)) {
    EngineMessage('E', 3, 100, 1, p.Rider, "[" + TrimBlanks(plan) + "]");
    return;
  }
  // Header and code of the coverage list entry are replaced together, and only once the header was
  // found.
  p.Rider->Plan = header;
  p.Rider->PlanCode = plan;
}
