// The new-business and in-force paths of a policy.
#include "reinsurance/policyroutes.h"

#include "core/dates.h"
#include "core/messages.h"
#include "core/runlog.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changeprocessing.h"
#include "reinsurance/driver.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/policypaths.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

namespace {

// Position in p.ChangeFlags.Flags that ProcessNewBusiness sets when the planned first transaction
// has the code "PC".
constexpr size_t kPCChangeFlag = 13;
// Position read at the end of ProcessInforcePolicy; a set flag there starts ProcessChanges even
// when ChangeMask is 0.
constexpr size_t kResidenceFlag = 6;

std::string StatusText(const tFlagGroup& s) { return std::to_string(s[0]) + "," + std::to_string(s[1]); }

// A status the engine processes as in force.
bool IsInforce(const tFlagGroup& s) { return StatusCheck.IsInforceStatus(s); }

// Overwrites the extract's status in place, so the caller must keep the status as read beforehand;
// ProcessNewBusiness holds it in s.ReadStatus and puts it back near its end.
void UseDefaultStatus(const tPolicyRouteOptions& options) {
  EngineMessage('W', 2, 321, 0, tMessageAbout::RiderOrBase, " Status:" + Xtr.V.ST);
  MakeStatus(Xtr.V.StatusRecord, options.DefaultStatus);
}

bool KeepUserCodes(const tEngineOptions& options) { return options[tEngineRole::KeepUserCodes]; }

// Dates are numbers of the form YYYYMMDD, so the remainder leaves month and day: 20240315 gives
// 315.
int32_t MonthAndDay(int32_t date) { return date % 10000; }

// The extract's action letter, in the record and in its decoded values.

}  // namespace

// The raw record and the decoded value are written together, so code that reads either one sees
// the same letter.
void SetActionLetter(char letter) {
  Xtr.PutChar(MANxxxxxxxxxxx_, letter);
  Xtr.V.MANxxxxxxxxxxx_ = letter;
}

// ---- The first transaction ------------------------------------------------------------------

tFirstTransaction PlanFirstTransaction(const tPolicyInHand& p) {
  tFirstTransaction plan;
  const tFlagGroup& xs = Xtr.V.StatusRecord;
  const bool deathClaim = StatusCheck.IsStatus71to72or82to83(xs);
  const bool changedRI = StatusCheck.IsStatus51OrRIChanged(xs);
  // An empty text counts as blank too, since the search for a non-space character finds nothing in
  // it.
  std::string reference = Xtr.V.ConversionOrigPolicy;
  const bool blankReference = reference.find_first_not_of(' ') == std::string::npos;
  // A changed reinsurance decides first and gives "PC" even with a reference or a death claim.
  // "CA" is left for a reference or a death claim without such a change.
  if (blankReference && !deathClaim && !changedRI)
    plan.Code = "NB";
  else if (changedRI)
    plan.Code = "PC";
  else
    plan.Code = "CA";
  // Status 21 replaces whichever of the three codes was chosen above.
  if (StatusCheck.IsStatus21(xs)) plan.Code = "NP";
  plan.Reason = StatusCheck.IsStatus81to83(xs) ? "PT" : "NB";
  tREDecodedValues& re = RE.Working.Values;
  const int32_t paidTo = REPaidTo(re);
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  // Years are left out of the comparison: paid to 20240615 against a policy date of 20200315
  // compares 615 with 315 and is off the anniversary.
  const bool offAnniversary = MonthAndDay(paidTo) != MonthAndDay(policyDate);
  // Status 81 counts here although the death claim test above leaves it out.
  const bool adjustStatus = StatusCheck.IsStatus71to72or81to83(xs) || StatusCheck.IsStatus21(xs);
  // The values come from the first coverage of the PO list; without one the RI working record
  // stands in.
  const tRINode* base = (PO.Head && PO.Head->Coverages) ? PO.Head->Coverages : nullptr;
  tRIDecodedValues riValues = base ? base->Values : RI.Working.Values;
  // A monthly face flag of 1 asks for the payment adjustment whatever the status and dates are.
  plan.AdjustPayments = (adjustStatus && offAnniversary) || RIMonthlyFaceFlag(riValues) == 1;
  // Dividing the difference of two YYYYMMDD numbers by 10000 gives the full years between them.
  // From 20200315 to 20240615 it is 40300, so 4 and policy year 5; to 20240314 it is 39999, so 3
  // and year 4. The years since underwriting are added on top.
  const int64_t year = (static_cast<int64_t>(paidTo) - policyDate) / 10000 + 1 + POYearsSinceUW(PO.Working.Values);
  // A policy year is a byte of the transaction: above 255 the policy fails.
  plan.PolicyYear = ToByte(year, "the policy year of the first transaction");
  // The transaction is dated one payment mode after the paid-to date: with 3 months per mode,
  // 20240615 becomes 20240915.
  plan.Date = AddMonths(paidTo, static_cast<int16_t>(p.PolicyState.MonthsPerMode));
  return plan;
}

void WriteFirstTransaction(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                           tPricingState& pricing, const tSelectionState& s, const tFirstTransaction& plan) {
  // The payment adjustment gets just the code and reason from the plan; PolicyYear and Date serve
  // the "PE1" branch alone.
  if (plan.AdjustPayments)
    AdjustPayments(run, p, t, a, pricing, s, plan.Code, plan.Reason, false);
  else
    WriteTransaction(t, "PE1", plan.PolicyYear, plan.Code, plan.Reason, false, 1.0, 1, plan.Date);
}

// ---- New business ------------------------------------------------------------------------------

void CheckBaseFace(tPolicyInHand& p) {
  if (p.BasePolicy && !p.BasePolicy->Next && p.BasePolicy->Face == 0) {
    EngineMessage('E', 3, 401, 0, tMessageAbout::RiderOrBase, "");
    // Level 3 closes the later PolicyErrorLevel < 3 tests of ProcessNewBusiness, so no first
    // transaction is written.
    p.PolicyErrorLevel = 3;
  }
}

bool CheckSequence(tEngineRun& run, const tRunInputs& inputs, bool& sequenceChanged) {
  tKeySuffix parts = Xtr.V.KeyParts;
  const uint8_t seq = Xtr.V.PolicySequence();
  const uint8_t ins = Xtr.V.InsuredNumber();
  // Each part is lowered by one and stops at 0, as a byte would otherwise wrap to 255. Sequence 2
  // with insured 0 looks for 1 and 0. The change is made in a copy, so the extract's own key stays
  // as it is.
  parts.KeyByte12 = seq > 0 ? static_cast<uint8_t>(seq - 1) : 0;
  parts.KeyByte13 = ins > 0 ? static_cast<uint8_t>(ins - 1) : 0;
  ClearKeySuffix(parts);
  tPORecord previous;
  // Just the existence of the previous record matters here; its decoded values are not used.
  const bool found = PO.FindReadAndDecodeRecordInto(Xtr.V.PolicyKey, parts, previous);
  // A missing previous sequence stops the policy when the extract is in force; with other statuses
  // the check goes on.
  if (!found && IsInforce(Xtr.V.StatusRecord)) {
    ShowLastTrxCode(run.Policy);
    EngineMessage('E', 3, 406, 0, tMessageAbout::Policy, "Need Sequence:" + parts.Form2);
    return false;
  }
  // The first X2 of a joint insured's policy is not flagged here: nothing
  // gives the key it would be compared with.
  tKeySuffix& own = PO.Working.Values.Key.KeySuffix;
  sequenceChanged = own.KeyByte12 != Xtr.V.KeyParts.KeyByte12 || own.KeyByte13 != Xtr.V.KeyParts.KeyByte13;
  if (sequenceChanged && PO.Current) {
    // `own` refers into the PO working record, so both bytes must be set before EncodeRecord and
    // UpdateInforce write the record back.
    own.KeyByte12 = Xtr.V.KeyParts.KeyByte12;
    own.KeyByte13 = Xtr.V.KeyParts.KeyByte13;
    PO.EncodeRecord(*PO.Current);
    UpdateInforce(run, inputs);
  }
  PO.Clear();
  return true;
}

// Builds the policy from the extract and plans and writes its first transaction. Under
// ProcessAnyStatus a policy that is not in force is first built as if it had the default status,
// then gets its real status back and goes on to ProcessInforcePolicy in the same call.
void ProcessNewBusiness(tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                        tPricingState& pricing, tTransactionState& t, tRunInputs& inputs) {
  ShowProcedureName("PN ProcessNewBusiness");
  // Later tests of whether the policy was really in force use this copy, because the extract's
  // status may be replaced by the default one.
  s.ReadStatus = Xtr.V.StatusRecord;
  if (!inputs.EngineOptions[tEngineRole::SkipSequenceCheck] &&
      (Xtr.V.PolicySequence() > 0 || Xtr.V.InsuredNumber() > 0))
    if (!CheckSequence(run, inputs, s.SequenceChanged)) return;
  if (s.PolicyRouteOptions.ProcessAnyStatus && !IsInforce(s.ReadStatus)) UseDefaultStatus(s.PolicyRouteOptions);
  int32_t keptChangeDate = p.ChangeDate;
  // A reference, so the tests below see the default status once it has been put in.
  const tFlagGroup& xs = Xtr.V.StatusRecord;
  if (IsInforce(xs) || run.RunOptions.Rebuild || s.PolicyRouteOptions.ProcessAnyStatus) {
    ++run.RunCounters.NewBusiness;
    p.Rider = p.BasePolicy;
    // An original date of 0, or any other below the year 1901, counts as missing for these claim
    // statuses.
    if (StatusCheck.IsStatus71to72or82to83(xs) && Xtr.V.ConversionOrigDate < 19010000)
      EngineMessage('E', 3, 340, 0, tMessageAbout::RiderOrBase, "");
    if (StatusCheck.IsJointDeathStatus(xs))
      EngineMessage('E', 3, 341, 0, tMessageAbout::RiderOrBase, std::to_string(xs[0]) + ":" + std::to_string(xs[1]));
    SetPOValues(run, p, s, inputs, true);
    if (p.PolicyErrorLevel < 3) {
      PreparePolicyDates();
      // A change date in hand at entry wins; the one present after PreparePolicyDates is taken
      // when there was none.
      if (keptChangeDate == 0) keptChangeDate = p.ChangeDate;
      NewPolicy(run, p, s, a, t, inputs, false, true);
    }
    // For a status processed only through the option, the paid-to date just built becomes the
    // change date handed to the in-force path below.
    if (s.PolicyRouteOptions.ProcessAnyStatus && !IsInforce(s.ReadStatus)) keptChangeDate = REPaidTo(RE.Working.Values);
    CheckBaseFace(p);
    // The default status is put in again, with a second warning, so the in-force test that follows
    // does not depend on what the steps since the first time left there.
    if (s.PolicyRouteOptions.ProcessAnyStatus && !IsInforce(s.ReadStatus)) UseDefaultStatus(s.PolicyRouteOptions);
    // A rebuild run can come this far with a status that is not in force; such a policy gets no
    // first transaction.
    if (IsInforce(Xtr.V.StatusRecord) && p.PolicyErrorLevel < 3) {
      if (PO.Head && PO.Head->Coverages) {
        // PlanFirstTransaction takes the paid-to date from the RE working record, so the base
        // coverage and its first cession are loaded before it runs.
        RI.Current = PO.Head->Coverages;
        RI.LoadCurrent();
        RE.LoadRecord(RI.Current->Cessions);
      }
      SetModeVariables(p, pricing, s);
      const tFirstTransaction plan = PlanFirstTransaction(p);
      if (plan.Code == "PC") p.ChangeFlags.Flags[kPCChangeFlag] = 1;
      WriteFirstTransaction(run, p, t, a, pricing, s, plan);
      if (Xtr.V.PolicySequence() > 0) PO.MarkExtractPolicy(!KeepUserCodes(inputs.EngineOptions));
      p.PolicyState.NotInforce = 0;
    }
  } else {
    p.NotProcessedFlag = 1;
    if (StatusCheck.IsTerminationStatus(xs))
      EngineMessage('W', 2, 311, 0, tMessageAbout::RiderOrBase,
                    " Status:" + std::to_string(xs[0]) + "," + std::to_string(xs[1]));
  }
  // Both branches end with the status as read, which the in-force path below has to see.
  Xtr.V.StatusRecord = s.ReadStatus;
  if (s.PolicyRouteOptions.ProcessAnyStatus && !IsInforce(s.ReadStatus) && p.PolicyErrorLevel < 3) {
    // The head takes the real status too. With neither the head nor the extract in force,
    // ProcessInforcePolicy goes on only for a termination status.
    if (PO.Head) PO.Head->Values.Status = Xtr.V.StatusRecord;
    PreparePolicyDates();
    // An InitialDate of 0 switches this test off; otherwise a policy dated before it gets the
    // letter 'Z'.
    if (PO.Head && CompanySetUp.InitialDate > 0 && POPolicyDate(PO.Head->Values) < CompanySetUp.InitialDate) {
      inputs.XtrEngine.ActionCodeFlag = true;
      SetActionLetter('Z');
    }
    // Set after PreparePolicyDates, so that the kept date is the one the in-force path works with.
    p.ChangeDate = keptChangeDate;
    ProcessInforcePolicy(run, p, s, a, pricing, t, inputs);
  }
}

// ---- In force ------------------------------------------------------------------------------

void RollREPaidToDate() {
  if (Xtr.V.ValueKind != 2 || !PO.Head) return;
  tPORecord& head = *PO.Head;
  // Whole years are added until the date is no longer before ProcessingDate, keeping month and
  // day: 20220315 with a processing date of 20240201 passes 20230315 and ends at 20240315. A date
  // already on or after it stays.
  int32_t date = POPaidToDate(head.Values);
  while (date < ProcessingDate) date += 10000;
  std::string text;
  for (tRINode* ri = head.Coverages; ri; ri = ri->Next) {
    ri->Values.Status = head.Values.Status;
    ri->Changed = 1;
    text += "RI:" + RIPlanCode(ri->Values) + ":" + std::to_string(ri->Values.Status[0]) +
            std::to_string(ri->Values.Status[1]) + " ";
    // Every cession gets the same date, whatever its own was; the old one survives only in the
    // message text.
    for (tRENode* re = ri->Cessions; re; re = re->Next) {
      const int32_t old = REPaidTo(re->Values);
      re->Values.Status = head.Values.Status;
      REPaidToDate(re->Values) = date;
      re->Changed = 1;
      text += "RE:" + REReinsurer(re->Values) + ":" + DateToText(old, 2) + ":" + std::to_string(re->Values.Status[0]) +
              std::to_string(re->Values.Status[1]) + " ";
    }
  }
  EngineMessage('E', 2, 703, 0, tMessageAbout::RiderOrBase, text + " RE.Ptd" + DateToText(date, 2));
}

void CheckCededChange(tSelectionState& s, const tPolicyRouteOptions& options) {
  // Both columns must be in the extract: one receives the letter, the other supplies the amount
  // compared.
  if (!options.CededTotalCheck || !Xtr.Has(MANxxxxxxxxxxx_) || !Xtr.Has(CExxxAM)) return;
  if (!PO.Head || !PO.Head->Coverages) return;
  if (CoverageTotals(s, PO.Head->Coverages).Ceded != Xtr.V.CededAmount &&
      !StatusCheck.XtrCodeIsMNSOrRebuild())
    SetActionLetter('M');
}

void PreInforceChecks(tPolicyInHand& p, tSelectionState& s, tRunInputs& inputs,
                      const tPolicyRouteOptions& options) {
  // Here the policy is in force while its first coverage is not. The coverages and cessions take
  // the head's status before the checks run; for value kinds other than 2 RollREPaidToDate returns
  // at once.
  if (PO.Head && IsInforce(PO.Head->Values.Status) && PO.Head->Coverages &&
      StatusCheck.IsStatus90to99OrProcessed(PO.Head->Coverages->Values.Status))
    RollREPaidToDate();
  CheckBenefitOption(p, inputs);
  if (Xtr.V.ValueKind == 2) CheckCededChange(s, options);
}

void ProcessInforcePolicy(tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                          tPricingState& pricing, tTransactionState& t, tRunInputs& inputs) {
  ShowProcedureName("PI ProcessInforcePolicy");
  const tFlagGroup& xs = Xtr.V.StatusRecord;
  // Taken before anything is read or changed, and needed again when the old records are marked as
  // unused.
  const bool headInforce = PO.Head && IsInforce(PO.Head->Values.Status);
  if (!headInforce && !IsInforce(xs) && !StatusCheck.IsTerminationStatus(xs)) return;
  tPolicyPaths& paths = PolicyPaths(inputs);
  // Coverages already in hand, as when ProcessNewBusiness calls, are not read again, and the
  // checks tied to a fresh read are skipped with them.
  if (PO.Head && !PO.Head->Coverages) {
    paths.ReadRIRERecords(false);
    PreInforceChecks(p, s, inputs, s.PolicyRouteOptions);
    SetModeVariables(p, pricing, s);
    if (!PO.Head->Coverages || !PO.Head->Coverages->Cessions) return;
    PreparePolicyDates();
  }
  CheckForJoint(run, p, s, t, inputs);
  if (p.PolicyErrorLevel > 2) return;
  // A pending reversal is run only for the policy whose sort key it carries; the '*' code asks for
  // one by itself.
  if ((inputs.Renewal.TrailerReversalPending() && inputs.Renewal.SortKey == p.PolicySortKey) ||
      StatusCheck.XtrCodeIsT('*'))
    paths.ProcessTrailerReversal();
  tRENode* firstCession = (PO.Current && PO.Current->Coverages) ? PO.Current->Coverages->Cessions : nullptr;
  // An in-force policy whose first cession has status 90 to 99 or processed is rebuilt: its old
  // records are given up and it goes through new business.
  if (PO.Current && IsInforce(PO.Current->Values.Status) && firstCession &&
      StatusCheck.IsStatus90to99OrProcessed(firstCession->Values.Status)) {
    PO.MarkAsUnused(!(KeepUserCodes(inputs.EngineOptions) && headInforce));
    PO.ReclaimMemory(PO.Head);
    // The key comes from the RI working record and not from a list node, because the list has just
    // been reclaimed.
    RE.Working.Values.Key.PolicyNumber = RI.Working.Values.Key.PolicyNumber;
    RE.Working.Values.Key.KeySuffix = RI.Working.Values.Key.KeySuffix;
    RE.Working.Values.Key.RiderNumber = RI.Working.Values.Key.RiderNumber;
    ProcessNewBusiness(run, p, s, a, pricing, t, inputs);
    const tPORecord* po = PO.Current;
    const tRINode* ri = po ? po->Coverages : nullptr;
    const tRENode* re = ri ? ri->Cessions : nullptr;
    const tFlagGroup none{};
    EngineMessage('E', 2, 701, 0, tMessageAbout::RiderOrBase,
                  "PO:" + StatusText(po ? po->Values.Status : none) + " RI:" +
                      StatusText(ri ? ri->Values.Status : none) + " RE:" + StatusText(re ? re->Values.Status : none));
    return;
  }
  if (StatusCheck.XtrCodeIsO()) {
    CheckStatusCode(run, p, t, a, pricing, s, inputs);
    RI.Current = PO.Current ? PO.Current->Coverages : nullptr;
    RI.LoadCurrent();
    // A change date before the paid-to date takes payments back to that date and usually ends the
    // policy here; otherwise the policy is renewed up to the change date.
    if (p.ChangeDate < REPaidTo(RE.Working.Values)) {
      int32_t backTo = p.ChangeDate;
      ReversePayments(run, p, t, a, pricing, s, inputs, backTo, "CC", "CH", false);
      if (!StatusCheck.XtrCodeIsMNSOrRebuild()) return;
    } else {
      Xtr.V.StatusRecord[1] = 30;
      RenewToDate(run, p, t, a, pricing, s, p.ChangeDate);
    }
    EngineMessage('E', 2, 1061, 0, tMessageAbout::RiderOrBase, DateToText(p.ChangeDate, 2));
  }
  if (Xtr.Has(RxxOR) && Xtr.V.RxxOR > Xtr.V.POxxxxD) ReverseToXtrDate(run, p, t, a, pricing, s, inputs);
  CheckStatusCode(run, p, t, a, pricing, s, inputs);
  // `xs` refers to the extract's status, so a value changed by the steps above decides the branch.
  if (IsInforce(xs)) {
    paths.CheckCalculatedFields(0);
    CheckCurrency(p);
    CheckPlanCode(run, p, t, a, pricing, s, inputs);
    CheckPolicyDate(p);
    CheckCessionType(p);
    CheckSex(p, s, t);
    CheckClass(run, p, s, inputs);
    CheckReinsurance(run, p, t, a, pricing, s, inputs);
    CheckName(p, s);
    CheckBirthDate(p, s);
    CheckAge(p, t, s, inputs);
    CheckFace(run, p, t, a, pricing, s, inputs);
    // The residence check (with the sex check) marks a residence that
    // differs from the PO record's.
    const bool residence = p.ChangeFlags.Flags[kResidenceFlag] != 0;
    // The checks above only collect differences; they are applied once, after all of them have
    // run.
    if (ChangeMask > 0 || residence || p.ChangeFlags.Flags[changeflag::kIssueAge])
      ProcessChanges(run, p, t, a, pricing, s, inputs);
  } else if (StatusCheck.IsTerminationStatus(xs)) {
    StatusCheck8_FA(p, t);
  }
}
