// Name, birth date and policy date checks, the termination transaction,
// the recapture trailer, the trailer reversal and the reversal to the
// extract's reverse-to date.
#include "reinsurance/namedatechecks.h"

#include <optional>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "files/treaty.h"
#include "records/extract.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerreversal.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

namespace {

// The values of a node: the working record's while the node is PO's
// current one (it may hold changes not yet stored in the node).
tPODecodedValues& ValuesOf(tPORecord& node) { return &node == PO.Current ? PO.Working.Values : node.Values; }

// The first insured's values (the working record's when there is no list).
tPODecodedValues& FirstInsured() { return PO.Head ? ValuesOf(*PO.Head) : PO.Working.Values; }

void NoteChange(tPolicyInHand& inHand, size_t flag) {
  inHand.ChangeFlags.Flags[flag] = 1;
  inHand.ChangeFlags.PendingReason = Code2("CH");
}

std::string Cut(std::string text, size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

// A name for the comparison: blanks trimmed, upper-cased by the fixed table.
std::string Comparable(const std::string& name) { return Upper1252(TrimBlanks(name)); }

// The extract's name of an insured as the PO record stores it (first 15,
// middle 10, last 20, suffix 5 characters), so that a part longer than its
// PO field is not a change every month.
std::string StoredForm(const tInsuredName& name) {
  tNameRecord r;
  r.FirstName = Cut(TrimBlanks(name.FirstName), 15);
  r.MiddleName = Cut(TrimBlanks(name.MiddleName), 10);
  r.LastName = Cut(TrimBlanks(name.LastName), 20);
  r.NameSuffix = Cut(TrimBlanks(name.NameSuffix), 5);
  return FormatFullName(r, 0);
}


// The first insured's first coverage and first cession, loaded into the
// working records (none: the working records stay as they are).
tRINode* LoadFirstCoverageAndCession() {
  tRINode* ri = PO.Head ? PO.Head->Coverages : nullptr;
  if (!ri) return nullptr;
  RI.Current = ri;
  RI.LoadCurrent();
  if (ri->Cessions) RE.LoadRecord(ri->Cessions);
  return ri;
}

bool IsCompanysOwn(const tREDecodedValues& cession) {
  const std::string code = cession.CedingCompanyCode;
  return (code + "  ").substr(0, 2) == (CompanySetUp.CedingCompanyCode + "  ").substr(0, 2);
}

// The treaty file is shut while the trailer file is scanned and opened again
// afterwards exactly as it was (data file with its access, companion).
class tTreatyFilePause {
 public:
  tTreatyFilePause()
      : dataOpen_(TY.Opened && TY.DataFile().IsOpen()),
        companionOpen_(TY.CompanionFile().IsOpen()),
        writeAccess_(dataOpen_ && TY.DataFile().CanWrite()) {
    if (dataOpen_ || companionOpen_) TY.CloseFile();
  }
  tTreatyFilePause(const tTreatyFilePause&) = delete;
  tTreatyFilePause& operator=(const tTreatyFilePause&) = delete;
  // Opens the files again; false when one of them did not open.
  bool Resume() {
    if (resumed_) return ok_;
    resumed_ = true;
    ok_ = true;
    if (dataOpen_ && !TY.Reopen(writeAccess_)) ok_ = false;
    if (companionOpen_ && TY.CompanionFile().Reopen(false) != 0) ok_ = false;
    return ok_;
  }
  ~tTreatyFilePause() { Resume(); }

 private:
  bool dataOpen_, companionOpen_, writeAccess_;
  bool resumed_ = false, ok_ = true;
};

}  // namespace

std::string NameChangeText(const std::string& from, const std::string& to) {
  std::string t = "\r\n    from <";
  t = Cut(t + from, 62);
  t = Cut(t + ">", 63);
  t = Cut(t + "\r\n", 65);
  t = Cut(t + "      to <", 75);
  t = Cut(t + to, 125);
  return Cut(t + ">", 126);
}

int32_t PlanReEntryPeriod(const tPlanImage& plan) {
  // Byte 214 holds the period, byte 215 says whether it is an end age.
  if (plan.Byte(kPHImagePeriodWord + 1) != 0) return 0;
  return plan.Byte(kPHImagePeriodWord) & 0x7F;
}

// ---- Name, birth date, policy date ----------------------------------------------------------

void CheckName(tPolicyInHand& inHand, tSelectionState& selection) {
  ShowProcedureName("CH CheckName");
  if (inHand.PolicyErrorLevel > 2) return;
  if (TrimBlanks(Xtr.V.InsuredName.LastName).empty() && TrimBlanks(Xtr.V.InsuredName.FirstName).empty()) return;
  // An extract without the name field carries no name to compare (its last
  // name reads "Not Set"): every policy would change its name each month.
  if (!Xtr.Has(Ixxxxxx_)) return;
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    const tInsuredExtractValues& x = InsuredExtract(selection, node);
    const std::string poName = ValuesOf(*node).FullName;
    // A layout without name fields gives only the "Not Set" placeholder
    // (no full name is built): that is no name, and no change.
    const bool named = x.Present && !x.Name.FullName.empty();
    const std::string xtrName = named ? StoredForm(x.Name) : std::string();
    if (named && Comparable(poName) != Comparable(xtrName)) inHand.ChangeFlags.Flags[kNameChangeFlag] = 1;
    if (inHand.ChangeFlags.Flags[kNameChangeFlag]) {
      RecordChange(1006, NameChangeText(poName, xtrName), Code2("NC"), inHand.ChangeFlags.PendingTrxCode, 8);
      inHand.ChangeFlags.PendingReason = Code2("CH");
    }
  }
}

void CheckBirthDate(tPolicyInHand& inHand, tSelectionState& selection) {
  ShowProcedureName("CH CheckBirthDate");
  if (inHand.PolicyErrorLevel > 2) return;
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    const tInsuredExtractValues& x = InsuredExtract(selection, node);
    if (!x.Present) continue;
    const int32_t old = POBirthDate(ValuesOf(*node));
    if (old == x.BirthDate) continue;
    inHand.PolicyKeyParts = ValuesOf(*node).Key.KeySuffix;
    ErrorObject.WriteLine('E', 1, 1001, 0, "From:" + DateToText(old, 4) + " To:" + DateToText(x.BirthDate, 4),
                          nullptr);
    NoteChange(inHand, kBirthDateChangeFlag);
    ChangeMask |= int64_t{1} << 14;
    inHand.ChangeFlags.PendingTrxCode = Code2("BD");
  }
}

void CheckPolicyDate(tPolicyInHand& inHand) {
  ShowProcedureName("CH CheckPolicyDate");
  if (inHand.PolicyErrorLevel > 2) return;
  tPODecodedValues& first = FirstInsured();
  const int32_t poDate = POPolicyDate(first);
  const int32_t xtrDate = Xtr.V.POxxxxD;
  const int64_t period = inHand.BasePolicy ? PlanReEntryPeriod(inHand.BasePolicy->Plan) : 0;
  const int64_t moved = xtrDate + period * POReEntryCountOf(first) * 10000;
  if (moved == poDate || xtrDate == poDate || inHand.ChangeFlags.Flags[kReEntryChangeFlag]) return;
  ErrorObject.WriteLine('M', 0, 1007, 0, DateToText(poDate, 2) + " Reversing to " + DateToText(xtrDate, 2), nullptr);
  NoteChange(inHand, kPolicyDateChangeFlag);
  ChangeMask |= int64_t{1} << 6;
  inHand.ChangeFlags.PendingTrxCode = Code2("PD");
}

// ---- Termination reported by the extract ---------------------------------------------------

uint8_t TerminationPolicyYear() {
  tPODecodedValues& first = FirstInsured();
  const int64_t policyDate = POPolicyDate(first);
  const int64_t ysu = POYearsSinceUW(first);
  int64_t year = (REPaidTo(RE.Working.Values) - policyDate) / 10000 + ysu + 1;
  if (policyDate <= Xtr.V.CH) year = (Xtr.V.CH - policyDate) / 10000 + ysu + 1;
  return ToByte(year, "the policy year of the termination (" + std::to_string(year) + ")");
}

void SetFATransactionCode(tPolicyInHand& inHand, const std::string& code, std::string& reason) {
  inHand.PolicyState.WorkingTrxCode = Code2(code.c_str());
  reason = StatusCheck.IsInforceStatus(FirstInsured().Status) ? "RL" : "TR";
}

void StatusCheck8_FA(tPolicyInHand& inHand, tTransactionState& transactions) {
  ShowProcedureName("CH StatusCheck.8_FA");
  tRINode* ri = LoadFirstCoverageAndCession();
  const uint8_t year = TerminationPolicyYear();
  // Coverages the company keeps whole are passed over.
  while (ri && ri->Next && ri->Cessions && IsCompanysOwn(ri->Cessions->Values)) {
    const std::optional<int32_t> ceded = CededAmount(ri->Cessions->Values, RIFace(ri->Values));
    if (!ceded || *ceded != RIFace(RI.Working.Values)) break;
    ri = ri->Next;
    RI.Current = ri;
    RI.LoadCurrent();
  }
  inHand.PolicyState.WorkingTrxCode = Code2("FA");
  std::string reason = "CH";
  const tFlagGroup& xs = Xtr.V.StatusRecord;
  struct tKind {
    bool (tStatusCheckClass::*Test)(const tStatusRecord&) const;
    const char* Code;
  };
  static const tKind kKinds[] = {
      {&tStatusCheckClass::IsTerminationSV, "SV"}, {&tStatusCheckClass::IsTerminationDA, "DA"},
      {&tStatusCheckClass::IsTerminationME, "ME"}, {&tStatusCheckClass::IsTerminationLC, "LC"},
      {&tStatusCheckClass::IsTerminationLI, "LI"}, {&tStatusCheckClass::IsTerminationWC, "WC"},
      {&tStatusCheckClass::IsTerminationAJ, "AJ"},
  };
  for (const tKind& k : kKinds)
    if ((StatusCheck.*k.Test)(xs)) SetFATransactionCode(inHand, k.Code, reason);
  if (StatusCheck.SubStatusIs3(xs)) {
    inHand.PolicyState.WorkingTrxCode = Code2("PS");
    reason = "CH";
  }
  const bool keepRider = !(transactions.TrxExtract.SingleTransaction || StatusCheck.IsTerminationR(xs));
  WriteTransaction(transactions, "FA1", year, CodeText(inHand.PolicyState.WorkingTrxCode), reason, keepRider, 1.0, 1,
                   REPaidTo(RE.Working.Values));
  Xtr.V.StatusRecord = FirstInsured().Status;
}

// ---- Recapture trailer ---------------------------------------------------------------------

void WriteRecaptureTrailer(tTransactionState& transactions) {
  const int year = PaidToPolicyYear();
  WriteTransaction(
      transactions, "PR3",
      ToByte(static_cast<int64_t>(year), "the policy year of the recapture trailer (" + std::to_string(year) + ")"),
      "rl", "rl", false, 1.0, 0, REPaidTo(RE.Working.Values));
}

// ---- Trailer reversal ----------------------------------------------------------------------

void ProcessTrailerReversal(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs) {
  ShowProcedureName("CH ProcessTrailerReversal");
  inHand.Rider = inHand.BasePolicy;
  tPODecodedValues& first = FirstInsured();
  const int64_t policyDate = POPolicyDate(first);
  const int64_t initial = CompanySetUp.InitialDate;
  const int64_t changeDate = Xtr.V.CH;
  const int64_t startYear = (policyDate > initial || initial < changeDate) ? (changeDate - policyDate) / 10000 + 1
                                                                           : (initial - policyDate) / 10000 + 1;
  const uint8_t start = ToByte(startYear, "the start year of the trailer reversal (" + std::to_string(startYear) + ")");
  const tRINode* ri = PO.Head ? PO.Head->Coverages : nullptr;
  if (ri && ri->Cessions && policyDate + (static_cast<int64_t>(start) - 1) * 10000 >= REPaidTo(ri->Cessions->Values))
    return;
  const int64_t ysu = POYearsSinceUW(first);
  const int64_t lastYear = (static_cast<int64_t>(ProcessingDate) - policyDate) / 10000 + 1 + ysu;
  uint8_t duration = ToByte(lastYear, "the duration of the trailer reversal (" + std::to_string(lastYear) + ")");

  inHand.PolicyState.WorkingTrxCode = Code2("TC");
  std::string code = "TC";
  {
    tTreatyFilePause pause;
    try {
      const char trailerCode = inHand.BasePolicy ? inHand.BasePolicy->TrailerCode : '0';
      const tKeySuffix parts = inHand.BasePolicy ? inHand.BasePolicy->KeyParts : Xtr.V.KeyParts;
      TrailerReversal(inHand, pricing, inputs, BuildTrailerKey(pricing.Trailer, Xtr.V.PolicyKey, parts, trailerCode),
                      start, duration, code);
    } catch (...) {
      pause.Resume();
      throw;
    }
    if (!pause.Resume()) throw tEngineIOError("The treaty file could not be opened again after the trailer scan");
  }
  pricing.TrailerChangeDuration = duration;
  inHand.PolicyState.WorkingTrxCode = Code2(code.c_str());
  inHand.ChangeFlags.Flags[kTrailerChangeFlag] = 1;
  const int bit = code == "PA" ? 0 : code == "AR" ? 17 : code == "CV" ? 18 : 19;
  ChangeMask |= int64_t{1} << bit;
  inHand.ChangeFlags.PendingTrxCode = inHand.PolicyState.WorkingTrxCode;
  inHand.ChangeFlags.PendingReason = Code2("CH");
}

// ---- Reverse-to date -----------------------------------------------------------------------

void ReverseToXtrDate(tEngineRun& run, tPolicyInHand& inHand, tTransactionState& transactions, tAllocationState& a,
                      tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs) {
  LoadFirstCoverageAndCession();
  tPlanImage& plan = inHand.BasePolicy ? inHand.BasePolicy->Plan : PH.Image;
  PH.FindPlan(RIPlanCode(RI.Working.Values), plan, POIssueAge(FirstInsured()));
  struct tActionFlagRestore {
    tRunInputs& inputs;
    ~tActionFlagRestore() { inputs.XtrEngine.ActionCodeFlag = StatusCheck.XtrCodeIsNZ(); }
  } restore{inputs};
  inputs.XtrEngine.ActionCodeFlag = true;
  int32_t backTo = Xtr.V.RxxOR;
  ReversePayments(run, inHand, transactions, a, pricing, s, inputs, backTo, "CC", "CH", false);
  const tMessageRecord record = MessageRecordOf(inHand.Rider ? inHand.Rider : inHand.BasePolicy);
  ErrorObject.WriteLine('E', 2, 1064, 1, DateToText(Xtr.V.RxxOR, 2),
                        (inHand.Rider || inHand.BasePolicy) ? &record : nullptr);
}
