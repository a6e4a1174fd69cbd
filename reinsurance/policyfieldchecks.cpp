// The policy field checks of an in-force policy.
#include "reinsurance/policyfieldchecks.h"

#include <cstdlib>
#include <string>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changeapplication.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/faceamounts.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyrebuild.h"
#include "reinsurance/trxwriting.h"
#include "reinsurance/underwritingchecks.h"

using rebuild::CodeIs;

namespace {


// Compares an in-force policy with its extract and starts the change that a difference calls for.
// The checks share the PO, RI and RE cursors and one working record for each, so a check that
// moves them has to leave them where the next one reads. Results go into the flags, transaction
// codes, reason and change date of the policy in hand, and into ChangeMask. Order counts, because
// flags set by one check stop another: a currency change ends CheckReinsurance, and a sex change
// keeps CheckFace from the riders.
constexpr int kAARFound = 0;  // the trailer's found flag of the amount at risk

void SetFlag(tPolicyInHand& p, size_t position) { p.ChangeFlags.Flags[position] = 1; }
bool FlagSet(const tPolicyInHand& p, size_t position) { return p.ChangeFlags.Flags[position] != 0; }
// The 1 is widened to 64 bits before the shift, so bit numbers above 30 stay valid.
void SetBit(int bit) { ChangeMask |= int64_t{1} << bit; }

std::string AmountText(int64_t amount) { return FormatPictureText("ZZZ,ZZZ,ZZZ", static_cast<double>(amount)); }

// A code variable as text (a code never set reads as two blanks).
std::string Text2(const std::array<char, 2>& code) {
  return std::string(1, code[0] ? code[0] : ' ') + std::string(1, code[1] ? code[1] : ' ');
}


// The extract's action letter, in the record, its decoded values and the
// view the status tests read.
void SetActionLetterAndView(char letter) {
  Xtr.PutChar(MANxxxxxxxxxxx_, letter);
  Xtr.V.MANxxxxxxxxxxx_ = letter;
  ExtractView.ActionLetter = letter;
}

// A short code is filled with blanks to two characters so that it can equal a stored one; a code
// without text becomes two blanks, which CheckReinsurance takes as no reinsurer named.
std::string XtrReinsurerCode() { return (Xtr.V.ReinsurerText + "  ").substr(0, 2); }
bool Retained(tREDecodedValues& cession) { return REReinsurer(cession) == CompanySetUp.CedingCompanyCode; }

int32_t PolicyDateOfPO() { return POPolicyDate(PO.Working.Values); }


// The first coverage in RI's cursor and working record, PO on the first
// insured.
tRINode* LoadFirstInsuredCoverage() {
  // Without a coverage the result is null and RI keeps its former cursor and working record, so
  // callers must test the result before reading RI.
  PO.FirstPointer();
  tRINode* first = FirstCoverageNode();
  if (first) {
    RI.Current = first;
    RI.LoadCurrent();
  }
  return first;
}

int64_t CededOnFace(tREDecodedValues& cession, int32_t face) {
  const std::optional<int32_t> amount = CededAmount(cession, face);
  if (!amount) throw tEngineRangeError("the ceded amount of reinsurer " + REReinsurer(cession) + " on a face of " +
                                       std::to_string(face) + " does not fit 32 bits");
  return *amount;
}

// The band 1 to 5 of a face in thousands by the plan's band limits (as the
// RI's face in thousands is banded).
int BandOf(const tPlanImage& plan, int64_t thousands) {
  // A face equal to a limit belongs to the next band. With limits of 100,000 and 250,000, a face
  // of 99 thousand is in band 1 and one of 100 thousand in band 2.
  for (int b = 1; b <= 4; ++b)
    if (plan.BandBound(b) > thousands * 1000) return b;
  return 5;
}

// The policy anniversary on or before `date`.
int32_t AnniversaryOnOrBefore(int32_t date, int32_t policyDate) {
  // For a date of 20240315 and a policy date of 20100610 the first candidate, 20240610, lies after
  // the date, so one year is taken off and the result is 20230610.
  int32_t anniversary = (date / 10000) * 10000 + policyDate % 10000;
  if (anniversary > date) anniversary -= 10000;
  return anniversary;
}

// The base coverage's face and amount at risk from the extract again (after
// its cash value changed).
void ResetBaseFace(const tPolicyInHand& p, tRunInputs& inputs) {
  // Rounded first because the amount at risk below subtracts it; it is also set when the policy
  // has no base coverage.
  inputs.XtrEngine.CashValueWhole = ToInt32(RoundHalfEven(inputs.XtrEngine.CashValue), "the cash value");
  if (!p.BasePolicy) return;
  p.BasePolicy->Face = GetFaceForDate(p, Xtr.V.FaceAmount, AddMonths(PolicyDateOfPO(), 1));
  p.BasePolicy->SecondAmount = 0;
  // The subtraction is done in 64 bits and then checked for 32. A face of 100,000 with a cash
  // value of 12,500 leaves 87,500 at risk.
  p.BasePolicy->AmtAtRisk =
      ToInt32(static_cast<int64_t>(p.BasePolicy->Face) - inputs.XtrEngine.CashValueWhole,
              "the amount at risk of the base coverage");
}

// The PO node of a coverage's insured (the first insured when none has its
// insured number).
tPORecord* InsuredNodeOfCoverage(const tRiderRecord& coverage) {
  for (tPORecord* n = PO.Head; n; n = n->Next)
    if (n->Values.Key.KeySuffix.KeyByte13 == coverage.InsuredNumber) return n;
  return PO.Head;
}

// RI := the insured's coverage with the rider number: from its list, else
// read from the file. False when it has none.
bool FindCoverageOf(tPORecord& node, uint8_t riderNumber) {
  tRINode* found = nullptr;
  for (tRINode* c = node.Coverages; c && !found; c = c->Next)
    if (c->Values.Key.RiderNumber == riderNumber) found = c;
  if (!found) {
    RI.FindOrReadRecord(node.Values.Key.PolicyNumber, node.Values.Key.KeySuffix, riderNumber, false);
    found = RI.Current;
    // A node marked New, or one with another rider number, means the file held no such coverage.
    // RI.Current may have moved by then, while the working record has not been loaded from it.
    if (!found || found->New || found->Values.Key.RiderNumber != riderNumber) return false;
  }
  RI.Current = found;
  RI.LoadCurrent();
  return true;
}

bool ChangeDateWithinAMonth(const tPolicyInHand& p) { return MonthsBetween(ProcessingDate, p.ChangeDate) < 1; }

// Restores ReversalMode however the reversal ends.
struct tReversalScope {
  uint8_t saved;
  tReversalScope() : saved(ReversalMode) { ReversalMode = 1; }
  ~tReversalScope() { ReversalMode = saved; }
};

}  // namespace

// ---- Calculated fields ------------------------------------------------------------------------

void CheckCalculatedFields(tPolicyInHand& p, const tSelectionState& s, uint8_t writeBack) {
  for (tPORecord* node = PO.Head; node; node = node->Next) CompareCalculatedFields(p, s, *node, writeBack);
  // The comparison visits every insured, so the cursors go back to the first insured, its first
  // coverage and that coverage's first cession. Without a coverage or cession the cursor is null
  // and nothing is loaded.
  PO.FirstPointer();
  RI.Current = FirstCoverageNode();
  if (RI.Current) RI.LoadCurrent();
  RE.Current = RI.Current ? RI.Current->Cessions : nullptr;
  if (RE.Current) RE.LoadRecord(RE.Current);
}

// ---- Currency, plan, sex ----------------------------------------------------------------------

void CheckCurrency(tPolicyInHand& p) {
  ShowProcedureName("CH CheckCurrency");
  if (p.PolicyErrorLevel > 2 || !Xtr.Has(CU)) return;
  const std::string po = POCurrency(PO.Working.Values);
  const std::string xtr = (Xtr.V.CU + "   ").substr(0, 3);
  // A PO record that holds no currency has nothing to compare.
  if (TrimBlanks(po).empty() || TrimBlanks(xtr).empty() || po == xtr) return;
  EngineMessage('M', 0, 1136, 0, tMessageAbout::RiderOrBase, po + " to " + xtr);
  SetFlag(p, changeflag::kCurrency2);
  SetFlag(p, changeflag::kCurrency);
  SetBit(11);
  p.ChangeFlags.PendingTrxCode = Code2("OF");
  p.ChangeFlags.PendingReason = Code2("TR");
  // A currency change counts from the policy date, whatever change date was set before.
  p.ChangeDate = PolicyDateOfPO();
}

void CheckPlanCode(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                   tPricingState& pricing, tSelectionState& s, tRunInputs& inputs) {
  ShowProcedureName("CH CheckPlanCode");
  if (p.PolicyErrorLevel > 2) return;
  const std::string po = PadRight(POPlanCode(PO.Working.Values), 10).substr(0, 10);
  const std::string xtr = TrimBlanks(Xtr.V.PL);
  if (TrimBlanks(po) == xtr || Xtr.V.Status() == 41) return;
  SetFlag(p, changeflag::kPlan);
  p.ChangeFlags.PendingReason = Code2("CH");
  RecordChange(1014, po + " to " + Xtr.V.PL, Code2("PC"), p.ChangeFlags.PendingTrxCode, 7);
  const std::string plan = PadRight(xtr, 10).substr(0, 10);
  // The change is already flagged and recorded at this point. With a known plan the reinsurance is
  // rebuilt here only if the change dates from the policy date. StatusHandlingFlag also reaches
  // CheckReinsurance, which then rebuilds and does not write its single reversal.
  if (PH.FindRecord(plan)) {
    p.StatusHandlingFlag = 1;
    if (p.ChangeDate == PolicyDateOfPO())
      RebuildPolicyReinsurance(run, p, s, a, pricing, t, inputs);
    return;
  }
  if (p.Rider) p.Rider->PlanCode = plan;
  EngineMessage('E', 3, 100, 0, tMessageAbout::RiderOrBase, " trying to change from PO Plancode=" + po,
                kMessageCounted);
}

void CheckSex(tPolicyInHand& p, tSelectionState& selection, const tTransactionState& t) {
  ShowProcedureName("CH CheckSex");
  if (p.PolicyErrorLevel > 2) return;
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    const tInsuredExtractValues& x = InsuredExtract(selection, node);
    // An insured missing from the extract, or one whose sex is blank there, is not treated as
    // changed.
    if (!x.Present || RILetterOf(x.Sex) == ' ' || node->Values.SexCode == x.Sex) continue;
    const std::string change = std::string(1, node->Values.SexCode) + " to " + std::string(1, x.Sex);
    // Only the first insured moves the change date back to the policy date; a difference for
    // another insured leaves it alone.
    if (node == PO.Head) p.ChangeDate = POPolicyDate(node->Values);
    RecordChange(1002, change, Code2("MF"), p.ChangeFlags.PendingTrxCode, 4);
    ErrorObject.WriteLine('E', 2, 1002, 0, "From:" + change, nullptr);
    SetFlag(p, changeflag::kSex);
    SetBit(14);
    p.ChangeFlags.PendingTrxCode = Code2("MF");
    p.ChangeFlags.PendingReason = Code2("CH");
  }
  // Residence gets its own pass over the insureds. A difference is reported and flagged, but it
  // sets no transaction code and no change date, and a blank residence on the extract is ignored.
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    const tInsuredExtractValues& x = InsuredExtract(selection, node);
    if (!x.Present || TrimBlanks(x.Residence).empty()) continue;
    const std::string old = POResidence(node->Values);
    const std::string now = (x.Residence + "  ").substr(0, 2);
    if (old == now) continue;
    EngineMessage('E', 2, 746, 0, tMessageAbout::RiderOrBase, "From:" + old + " to " + now);
    SetFlag(p, changeflag::kResidence);
  }
  PO.FirstPointer();
  // A routine installed in the transaction state takes the place of the standard check.
  if (t.CheckOtherTYRoutine)
    t.CheckOtherTYRoutine(p);
  else
    CheckOtherTY(p, SEX);
}

// ---- Cession type and ceded total --------------------------------------------------------------

void CheckCessionType(tPolicyInHand& p) {
  ShowProcedureName("CH CheckCessionType");
  if (p.PolicyErrorLevel > 2) return;
  tRINode* first = FirstCoverageNode();
  if (!first || tRIIndexClass::FlagBit10(*first)) return;
  const char extract = RILetterOf(Xtr.V.OriginCode);
  const bool extractTyped = IsTypeFLORS(extract);
  const bool workingTyped = IsTypeFLORS(RECessionType(RE.Working.Values));
  // The check goes on in two cases: the extract has one of the tested types and the working
  // cession has not, or the extract has none and its action is one of those tested. When both are
  // typed, nothing is changed, even if the letters differ.
  if (!((extractTyped && !workingTyped) || (!extractTyped && StatusCheck.XtrCodeIsMNSOrRebuild()))) return;
  const bool rebuild = StatusCheck.XtrCodeIsRebuild();
  std::string collected;
  char old = ' ';
  bool changed = false;
  tRINode* savedCoverage = RI.Current;
  for (tRENode* n = first->Cessions; n; n = n->Next) {
    if (Retained(n->Values)) continue;
    const char letter = RILetterOf(RECessionType(n->Values));
    // Up to five different letters are gathered from the cessions not retained, including those
    // that keep their type, so the message can show all that were found.
    if (collected.find(letter) == std::string::npos && collected.size() < 5) collected += letter;
    // A cession of type R keeps its letter, and so does one that already agrees; a blank extract
    // type changes none.
    if (letter == 'R' || extract == ' ' || letter == extract) continue;
    old = letter;
    RI.Current = first;
    RI.LoadCurrent();
    RE.Current = n;
    RE.LoadRecord(n);
    // Under a rebuild action the letter stays as it is, but the cession still counts as changed,
    // so the change is recorded below.
    if (!rebuild) RE.Working.Values.TypeLetter1 = extract;
    RE.EncodeRecord(false);
    n->Changed = 1;
    changed = true;
  }
  RI.Current = savedCoverage;
  if (!changed) return;
  p.PolicyState.MorePremiumPieces = 0;
  p.TrxSwitches[2] = 0;
  const std::string to = " to " + std::string(1, extract);
  // Cessions of types F and L going to S are recorded as "FL to S" under the flag for several
  // types; if only F was found, the text is " F to S" under the ordinary flag.
  if (collected.size() > 1) {
    SetFlag(p, changeflag::kSeveralTypes);
    RecordChange(1016, collected + to, p.PolicyState.WorkingTrxCode, p.ChangeFlags.PendingTrxCode, 25);
  } else {
    SetFlag(p, changeflag::kCessionType);
    RecordChange(1004, " " + std::string(1, old) + to, Code2("AF"), p.PolicyState.WorkingTrxCode, 13);
  }
  p.ChangeFlags.PendingTrxCode = p.PolicyState.WorkingTrxCode;
  p.PendingTrxCode = Text2(p.PolicyState.WorkingTrxCode);  // the writer's saved cession code
  p.ChangeFlags.PendingReason = Code2("CH");
}

void CheckReinsurance(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                      tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  // Adds up the ceded amounts of the first coverage's cessions and compares them with the
  // extract's amount and with the coverage's face. A difference leads to a single reversal or a
  // full rebuild, and in some cases to a new allocation of each coverage. The early returns leave
  // cases where another change or the action code rules this out.
  ShowProcedureName("CH CheckReinsurance");
  // A '*' action whose reverse-to amount is what the policy recaptured asks
  // for nothing more.
  if (p.PolicyState.RecaptureSum == inputs.XtrEngine.ReverseToAmount && StatusCheck.XtrCodeIsStar())
    SetActionLetterAndView(' ');
  if (p.PolicyErrorLevel > 2) return;
  tRINode* first = FirstCoverageNode();
  if (!first) return;
  const tFlagGroup& xs = Xtr.V.StatusRecord;
  const bool rebuildAction = StatusCheck.XtrCodeIsRebuild();
  const bool star = StatusCheck.XtrCodeIsStar();
  const int32_t riFace = RIFace(first->Values);
  if (pricing.Trailer.Found[kAARFound] && !StatusCheck.XtrCodeIsMNSOrRebuild()) return;
  if (FlagSet(p, changeflag::kCurrency) || FlagSet(p, changeflag::kReEntry)) return;
  if (Xtr.V.FaceAmount < riFace && !rebuildAction) return;
  if (p.LastTrx.Code == "ON") return;
  if (!first->Cessions && !rebuildAction) return;

  const int64_t tolerance = RICessionCount(first->Values);  // one unit of rounding per cession
  const std::string reinsurer = XtrReinsurerCode();
  int64_t total = 0, reinsured = 0, recaptured = 0;
  bool found = false;
  for (tRENode* n = first->Cessions; n; n = n->Next) {
    tREDecodedValues& v = n->Values;
    // Processed cessions are left out of all three sums and of the search for the reinsurer.
    if (StatusCheck.IsProcessedStatus(v.Status)) continue;
    const int64_t ceded = CededOnFace(v, riFace);
    total += ceded;
    const bool retained = Retained(v);
    if (!retained) reinsured += ceded;
    if (StatusCheck.IsRecaptureKindStatus(v.Status)) recaptured += ceded;
    if (REReinsurer(v) == reinsurer) {
      found = true;
      // A star action is already satisfied when the named reinsurer cedes exactly the extract's
      // amount, so the whole check ends.
      if (star && ceded == Xtr.V.CededAmount) return;
    }
    // A tolerance of 1 means the coverage counts one cession. If that one is retained it stands
    // for the named reinsurer, and a star action is satisfied when it equals the reverse-to
    // amount.
    if (tolerance == 1 && retained) {
      found = true;
      if (star && ceded == inputs.XtrEngine.ReverseToAmount) return;
    }
  }
  // A difference smaller than the number of cessions is taken as rounding. With 3 cessions and
  // 100,000 reinsured, an extract amount of 100,002 is set to 100,000, while 100,003 stays and
  // counts as a mismatch.
  if (std::llabs(static_cast<int64_t>(Xtr.V.CededAmount) - reinsured) < tolerance)
    Xtr.V.CededAmount = ToInt32(reinsured, "the reinsured amount");
  // The extract may state the amount with or without the recaptured part: with 60,000 reinsured
  // and 40,000 recaptured, both 60,000 and 100,000 agree.
  const bool mismatch = Xtr.V.CededAmount != reinsured && Xtr.V.CededAmount != reinsured + recaptured;
  bool rebuild = StatusCheck.XtrCodeIsMNSStarOrRebuild() && (!star || mismatch) && !StatusCheck.IsRecaptureStatus(xs);
  // A mismatch with a positive amount forces the rebuild even where the recapture status had just
  // ruled it out.
  if (mismatch && Xtr.V.CededAmount > 0) rebuild = true;
  // A named reinsurer that holds no cession also calls for a rebuild, provided it has an amount
  // and the reverse-to amount is below the face.
  if (!found && TrimBlanks(reinsurer) != "" && Xtr.V.CededAmount > 0 &&
      inputs.XtrEngine.ReverseToAmount < Xtr.V.FaceAmount)
    rebuild = true;

  // Here retained cessions count too, since all shares together should make up the face. With a
  // face of 100,000 and 2 cessions, 99,998 passes and 99,997 is reported. The difference is
  // flagged and recorded but does not by itself ask for a rebuild.
  if (total < riFace - tolerance || total > riFace + tolerance) {
    SetFlag(p, changeflag::kCededTotal);
    const std::string text = "RI:" + AmountText(riFace) + " RE:" + AmountText(total) +
                             " TrxCode=" + Text2(p.PolicyState.WorkingTrxCode) + ":" +
                             Text2(p.ChangeFlags.PendingTrxCode);
    EngineMessage('E', 2, 1019, 0, tMessageAbout::RiderOrBase, text);
    RecordChange(1017, text, Code2("CC"), p.ChangeFlags.PendingTrxCode, 26);
  }
  if (!rebuild) {
    // Without a reason to rebuild, only a decrease (DC) goes on, and it stops as well for a
    // recapture status or for a policy allowed to have no reinsurance.
    if (!CodeIs(p.PolicyState.WorkingTrxCode, "DC")) return;
    if (StatusCheck.IsRecaptureStatus(xs)) return;
    if (reinsured == 0 && t.FieldCheckOptions.NoReinsurance) return;
  }
  p.PolicyState.WorkingTrxCode =
      CodeIs(p.ChangeFlags.PendingTrxCode, "AF") ? p.ChangeFlags.PendingTrxCode : Code2("CC");
  RecordChange(1012, "", p.PolicyState.WorkingTrxCode, p.ChangeFlags.PendingTrxCode, 5);
  SetFlag(p, changeflag::kRebuild);
  p.ChangeFlags.PendingReason = Code2("CH");

  tRENode* firstCession = first->Cessions;
  // A first cession paid only to the policy date has no paid period to undo, so one CR1
  // transaction is written in place of a rebuild, unless a plan change or a rebuild action asks
  // for the full one.
  if (firstCession && REPaidTo(firstCession->Values) == PolicyDateOfPO() && !p.StatusHandlingFlag &&
      !rebuildAction) {
    RI.Current = first;
    RI.LoadCurrent();
    RE.Current = firstCession;
    RE.LoadRecord(firstCession);
    // The scope object has to stay alive across WriteTransaction, since ReversalMode is 1 only
    // until the block ends.
    tReversalScope reversal;
    WriteTransaction(t, "CR1", 1, "CC", "CH", false, 0.0, 0, REPaidTo(RE.Working.Values));
    p.PendingTrxCode = "CC";
  } else {
    RebuildPolicyReinsurance(run, p, selection, a, pricing, t, inputs);
  }
  ++run.RunCounters.Changes;
  if (rebuildAction) return;
  if (StatusCheck.XtrCodeIsMNS() && PolicyDateOfPO() < p.ChangeDate) return;
  ReallocateEachCoverage(run, p, selection, a, t, inputs);
  // For an AF transaction dated before the paid-to date, the list of original reinsurance is made
  // again from the records as they now stand after the reallocation.
  if (p.CurrentTrx.TransactionCode == "AF" && p.ChangeDate < REPaidTo(RE.Working.Values)) {
    a.OriginalRE.Clear(p);
    a.OriginalRE.BuildFromInforce(p);
  }
}

// ---- Benefit option ---------------------------------------------------------------------------

void CheckBenefitOption(tPolicyInHand& p, tRunInputs& inputs) {
  if (!Xtr.Has(B)) return;
  const bool poInforce = PO.Head && StatusCheck.IsInforceStatus(PO.Head->Values.Status);
  if (!StatusCheck.IsInforceStatus(Xtr.V.StatusRecord) && !poInforce) return;
  // A field that starts beyond the end of a short record was not supplied, so there is nothing to
  // compare.
  if (Xtr.Loc(B).Position > Xtr.RecordLength) return;
  if (!p.BasePolicy || p.BasePolicy->Plan.PlanLetter() != 'U') return;
  tRINode* base = FirstCoverageNode();
  if (!base) return;
  const char read = RILetterOf(Xtr.V.B);
  // Any letter other than 2, B, 3 or C, a blank included, counts as option A.
  char letter = 'A';
  if (read == '2' || read == 'B') letter = 'B';
  if (read == '3' || read == 'C') letter = 'C';
  const uint8_t type = RIDeathBenefitType(base->Values);
  const bool known = type <= 3;
  // Types 0 and 1 both stand for A. Type 2 gives 'A' + 2 - 1 = 'B', and type 3 gives 'C'.
  const uint8_t expectedType = type < 2 ? 1 : type;
  const char expected = known ? static_cast<char>('A' + expectedType - 1) : ' ';
  if (known) {
    Xtr.V.B = letter;
    if (letter == expected) return;
  }
  const uint8_t extractType = static_cast<uint8_t>(letter - 'A' + 1);
  // The message takes its coverage from p.Rider, so the base coverage is put there for the call
  // and the former one restored after it.
  tRiderRecord* saved = p.Rider;
  p.Rider = p.BasePolicy;
  EngineMessage('E', 2, 352, 0, tMessageAbout::RiderOrBase,
                "Xtr:" + DeathBenefitTypeName(extractType) + " RI:" + DeathBenefitTypeName(type) +
                    " Xtr.OptionBCashValue:" + ThousandsText(inputs.XtrEngine.OptionBAmount) + " Xtr.CashValue " +
                    ThousandsText(inputs.XtrEngine.CashValueWhole) + " [" +
                    std::string(1, RILetterOf(p.BasePolicy->Plan.PlanLetter())) + "]");
  p.Rider = saved;
  // A type above 3 names no letter: the extract keeps the one it has.
  if (!known || StatusCheck.XtrCodeIsMNSOrRebuild()) return;
  // The coverage record's option wins over the extract's. The cash value must be worked out again
  // with that option before ResetBaseFace derives the face and the amount at risk from it.
  Xtr.V.B = expected;
  XtrCashValue(inputs);
  ResetBaseFace(p, inputs);
  SetFlag(p, changeflag::kBenefitOption);
}

// ---- Face ---------------------------------------------------------------------------------------

bool FaceThousandsChanged(tPolicyInHand& p) {
  // Returns true only when the face in thousands falls into another band. A difference within the
  // band is written to the coverage record at once and reported as no change.
  if (!Xtr.Has(kXtrFaceThousandsField)) return false;
  int64_t value = Xtr.V.MAX;
  // With no value in the field the extract's face is used, and stored there for later readers.
  if (value == 0) {
    EngineMessage('W', 1, 334, 0, tMessageAbout::RiderOrBase, "Face=" + AmountText(Xtr.V.FaceAmount));
    value = Xtr.V.FaceAmount;
    Xtr.V.MAX = Xtr.V.FaceAmount;
  }
  tRIDecodedValues& ri = RI.Working.Values;
  // Whole thousands are compared, so 250,999 and 250,000 are equal here.
  const int64_t thousands = value / 1000;
  if (thousands == RIFaceThousands(ri)) return false;
  const tPlanImage& plan = p.BasePolicy ? p.BasePolicy->Plan : tPlanImage{};
  if (BandOf(plan, thousands) == BandOf(plan, RIFaceThousands(ri))) {
    // The record keeps the thousands in 16 bits, so a value that would wrap must throw before the
    // cast.
    if (thousands < 0 || thousands > kRIFaceThousandsLimit)
      throw tEngineRangeError("the face in thousands " + std::to_string(thousands) +
                              " does not fit the coverage record (0 to 65,535)");
    RIFaceThousands(ri) = static_cast<uint16_t>(thousands);
    if (RI.Current) RI.EncodeRecord();
    SetFlag(p, changeflag::kFaceTakenOver);
    p.FaceThousandsCorrected = 1;
    return false;
  }
  SetFlag(p, changeflag::kFaceThousands);
  // Blanks and zero bytes sort below '0', so a code not yet set becomes RL while one already
  // chosen is kept.
  if (p.PolicyState.WorkingTrxCode[0] < '0') p.PolicyState.WorkingTrxCode = Code2("RL");
  RecordChange(1013,
               FormatPictureText("BBB,BBB", static_cast<double>(value)) +
                   FormatPictureText("BBB,BBB", static_cast<double>(RIFaceThousands(ri))),
               p.PolicyState.WorkingTrxCode, p.ChangeFlags.PendingTrxCode, 24);
  return true;
}

void DecreaseCode(std::array<char, 2>& code) { code = Code2(Xtr.V.Status() == 17 ? "PO" : "DC"); }

bool BenefitFaceEqualsCeded(const tPolicyInHand& p, const tTransactionState& t) {
  return t.FieldCheckOptions.BenefitFaceFromCeded && p.Rider &&
         p.Rider->Plan.Byte(17) != 0 && Xtr.Has(CExxxAM) && Xtr.V.CededAmount == RIFace(RI.Working.Values);
}

void BenefitChange(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                   tSelectionState& s, tRunInputs& inputs) {
  // Undoes the payments from the change date, rewrites the coverage record with the new face,
  // divides the face among the cessions again, and then adjusts the payments and brings the
  // benefit up to date. The reversal must come first, while the records still hold the old
  // amounts. A face change already flagged for the policy makes the step return at once.
  ShowProcedureName("CH BenefitChange");
  if (FlagSet(p, changeflag::kFace) || !p.Rider) return;
  // Kept in a local because p.Rider is set again after the reversal and at the end, so the steps
  // between cannot leave the caller on another coverage.
  tRiderRecord* coverage = p.Rider;
  tRIDecodedValues& ri = RI.Working.Values;
  // The cession count is saved before SetRIValues fills the record and put back afterwards.
  const uint8_t tolerance = RICessionCount(ri);
  const int32_t oldFace = RIFace(ri);
  if (oldFace < coverage->Face)
    p.PolicyState.WorkingTrxCode = Code2("IC");
  else
    DecreaseCode(p.PolicyState.WorkingTrxCode);
  const std::string code = Text2(p.PolicyState.WorkingTrxCode);
  int32_t backTo = p.ChangeDate;
  ReversePayments(run, p, t, a, pricing, s, inputs, backTo, code, "CH", true);
  ++run.RunCounters.Changes;
  p.Rider = coverage;
  SetRIValues(run, p, s);
  RICessionCount(RI.Working.Values) = tolerance;
  SetRITrailerCode(RI.Working.Values, coverage->TrailerCode);
  RI.Working.Values.Key.RiderNumber = coverage->RiderNumber;
  RI.EncodeRecord();
  a.OriginalRE.DisposePointers(p, nullptr);
  SetBit(22);
  // A smaller face reduces the cessions. A larger one is divided afresh when the change dates from
  // the policy date, and otherwise only the increase is handled.
  if (coverage->Face < oldFace)
    ReduceREAmounts(run, p, a, s, pricing, t, inputs, coverage);
  else if (p.ChangeDate == PolicyDateOfPO())
    DetREAmts(run, p, s, a, t, inputs, true, coverage, true, false, false);
  else
    IncreaseREAmounts(run, p, a, s, pricing, t, inputs, coverage);
  AdjustPayments(run, p, t, a, pricing, s, code, "CH", true);
  a.OriginalRE.RebuildRider(p, *coverage);
  BringBenefitToDate(p, t, code, "CH");
  p.Rider = coverage;
}

void CheckFace(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
               tSelectionState& s, tRunInputs& inputs) {
  // Handles the base coverage's face first and then each rider of the coverage list. A base face
  // change sets flags and codes, while a rider's face change is carried out at once by
  // BenefitChange.
  ShowProcedureName("CH CheckFace");
  if (p.PolicyErrorLevel > 2 || pricing.Trailer.Found[kAARFound]) return;
  tRINode* first = LoadFirstInsuredCoverage();
  if (!first || !p.BasePolicy) return;
  const tRENode* firstCession = first->Cessions;
  // A change date still ahead is put off only while the first cession is paid beyond the
  // processing date; a coverage without cessions goes on in any case.
  if (!(p.ChangeDate <= ProcessingDate || !firstCession || REPaidTo(firstCession->Values) <= ProcessingDate))
    return;
  const int32_t policyDate = PolicyDateOfPO();
  // The working record holds the first insured's as loaded above until a
  // step below may change it or load another.
  const tPORecord* loaded = PO.Head;
  p.Rider = p.BasePolicy;
  const int32_t riFace = RIFace(first->Values);
  // The thousands are tested only when the faces agree. That call can itself alter the coverage
  // record, so swapping the two operands would change what is stored.
  const bool faceDiffers = Xtr.V.FaceAmount != riFace || FaceThousandsChanged(p);
  if (faceDiffers) loaded = nullptr;
  if (faceDiffers && ChangeDateWithinAMonth(p)) {
    if (IsTypeFLORS(RILetterOf(Xtr.V.OriginCode)) && tRIIndexClass::FlagBit10(*first))
      EngineMessage('W', 1, 350, 0, tMessageAbout::RiderOrBase,
                    "Original Face=" + AmountText(riFace) + " New face:" + AmountText(p.BasePolicy->Face));
    // The reinsurance as it stands is noted before the amounts are revised.
    a.OriginalRE.BuildFromInforce(p);
    SetFlag(p, changeflag::kFace);
    p.ChangeFlags.PendingReason = Code2("CH");
    p.PolicyState.WorkingTrxCode = Code2("CC");
    if (riFace < Xtr.V.FaceAmount) {
      p.PolicyState.WorkingTrxCode = Code2("IC");
      const tPlanImage& plan = p.BasePolicy->Plan;
      // For such a plan an increase takes effect from an anniversary: with a policy date of
      // 20100610, a change date of 20240315 goes back to 20230610. Status change bit 15 switches
      // this off.
      if (plan.Byte(17) != 0 && plan.Byte(9) == 0 && (p.ChangeFlags.StatusChangeMask & (1u << 15)) == 0)
        p.ChangeDate = AnniversaryOnOrBefore(p.ChangeDate, policyDate);
      SetBit(23);
    } else {
      DecreaseCode(p.PolicyState.WorkingTrxCode);
    }
    RecordChange(1003, "Revising Ceded Amounts", p.PolicyState.WorkingTrxCode,
                 p.ChangeFlags.PendingTrxCode, 9);
    FirstActiveCession();
    ResetRIAAR();
  }

  // The riders.
  if (StatusCheck.IsStatus51OrRIChanged(Xtr.V.StatusRecord) || FlagSet(p, changeflag::kRatingAge) ||
      FlagSet(p, changeflag::kSex))
    return;
  if (FlagSet(p, changeflag::kOptionBlock) && !(policyDate < p.ChangeDate)) return;
  bool riders = false;
  for (tRiderRecord* coverage = p.BasePolicy->Next; coverage; coverage = coverage->Next) {
    // Entries before the first one with a rider number above 0 are passed over; from there on each
    // entry is handled.
    if (coverage->RiderNumber > 0) riders = true;
    if (!riders) continue;
    p.Rider = coverage;
    tPORecord* node = InsuredNodeOfCoverage(*coverage);
    PO.Current = node;
    // The insured's record is loaded again only when another one was loaded
    // or a benefit change may have changed it: the steps below read the
    // working record and the coverages, and only a benefit change writes it.
    if (loaded != node) PO.LoadCurrent();
    loaded = node;
    if (coverage->InExtract && coverage->Inforce) {
      // The insured's rider mask tells a known benefit from a new one. With the bit set the faces
      // are compared; without it the benefit is recorded as added, with code BA.
      if (RiderBitSet(coverage->RiderNumber, RiderMaskAsRead(*node))) {
        const bool found = FindCoverageOf(*node, coverage->RiderNumber);
        // A coverage read from the file may have started the insured's list.
        if (node->Coverages != PO.Working.Coverages) loaded = nullptr;
        if (!found) continue;
        bool ceded = false;
        // One cession is enough to set this, even with an amount of 0, so only a coverage without
        // cessions, or with negative amounts alone, is left unchanged here. An amount that does
        // not fit throws.
        for (tRENode* n = RI.Current->Cessions; n; n = n->Next)
          if (CededOnFace(n->Values, RIFace(RI.Working.Values)) >= 0) ceded = true;
        if (coverage->Face != RIFace(RI.Working.Values) && ChangeDateWithinAMonth(p) && ceded &&
            !BenefitFaceEqualsCeded(p, t)) {
          loaded = nullptr;
          BenefitChange(run, p, t, a, pricing, s, inputs);
        }
      } else {
        p.ChangeFlags.PendingTrxCode = Code2("BA");
        p.ChangeFlags.PendingReason = Code2("CH");
        SetFlag(p, changeflag::kNewBenefit);
        RecordChange(1017, coverage->PlanCode, p.ChangeFlags.PendingTrxCode, p.PolicyState.WorkingTrxCode,
                     16);
      }
    } else if (RiderBitSet(coverage->RiderNumber, PORiderMask(node->Values))) {
      // A benefit on the PO record that the extract no longer carries in force has ended. Its BT
      // code gives way to the code of a status or face change found earlier.
      if (!FlagSet(p, changeflag::kStatus) && !FlagSet(p, changeflag::kFace))
        p.ChangeFlags.PendingTrxCode = Code2("BT");
      coverage->Inforce = 0;
      p.ChangeFlags.PendingReason = Code2("CH");
      SetFlag(p, changeflag::kBenefitEnded);
      RecordChange(1018, coverage->PlanCode, p.ChangeFlags.PendingTrxCode, p.PolicyState.WorkingTrxCode,
                   20);
    }
  }
  p.Rider = p.BasePolicy;
  // The last loaded node is handed over, null meaning that the working record can no longer be
  // relied on to match its node.
  PO.FirstPointerLoadedFrom(loaded);
}
