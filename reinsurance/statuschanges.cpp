// The status checks of an in-force policy: the dispatch on the old and the
// new status and the handlers of each transition. The recapture steps are
// in statusrecapture.cpp.
#include "reinsurance/policyroutes.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/statuschanges.h"

#include "core/errorobject.h"
#include "core/messages.h"
#include "core/runlog.h"
#include "files/enginestate.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/faceamounts.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"

using rebuild::WorkingPolicyDate;

namespace {

constexpr int kStatusChangeBit = 2;      // ChangeMask: a status change
constexpr int kReEntryBit = 21;          // ChangeMask: a re-entry
// Positions in ChangeFlags.Flags are numbered apart from the ChangeMask bits: a re-entry is 21 in
// both, while a status change is bit 2 in the mask and position 37 here.
constexpr size_t kReEntryFlag = 21;      // ChangeFlags positions
constexpr size_t kStatusFlag = 37;

// The status number of a status record (bit 7, the unused mark, kept).
uint8_t StatusNumber(const tFlagGroup& s) { return s[0]; }

// The status inside the PO working record, so it follows whatever PO.LoadCurrent loaded last. An
// assignment reaches the node only when PO.EncodeRecord is called afterwards.
tFlagGroup& OldStatus() { return PO.Working.Values.Status; }
// The extract status of the insured in hand.
tFlagGroup& NewStatus(tSelectionState& selection) { return InsuredExtract(selection, PO.Current).Status; }
// Taken from the insured's own extract values and not from Xtr.V.StatusRecord, so two insureds of
// one policy can give different numbers in the same pass.
uint8_t NewNumber(tSelectionState& selection) { return StatusNumber(NewStatus(selection)); }
bool IsFirstInsured() { return PO.Current == PO.Head; }

std::array<char, 2>& WorkingCode(tPolicyInHand& p) { return p.PolicyState.WorkingTrxCode; }
std::string WorkingCodeText(const tPolicyInHand& p) { return CodeText(p.PolicyState.WorkingTrxCode); }
void SetWorkingCode(tPolicyInHand& p, const char* code) { p.PolicyState.WorkingTrxCode = Code2(code); }

// The handlers call this before ReverseTo or NullTransaction, because both of those read the
// working code that is passed along here.
void Record(tPolicyInHand& p, uint16_t number, const std::string& code, int bit, uint8_t level = 0,
            const std::string& text = "") {
  RecordStatusChange(p, number, text, level, code, WorkingCode(p), bit);
}

void CountStatusTransaction(tEngineRun& run) { ++run.RunCounters.StatusTransactions; }


// The premiums paid beyond `date` reversed with the working code.
void ReverseTo(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
               const tSelectionState& s, tRunInputs& inputs,
               int32_t date, const std::string& reason) {
  // ReversePayments gets a local copy, so the caller's date, often p.ChangeDate, cannot change
  // through this argument.
  int32_t backTo = date;
  ReversePayments(run, p, t, a, pricing, s, inputs, backTo, WorkingCodeText(p), reason, false);
}

// A null transaction of the coverage in hand (or of every coverage) for
// the processing date's policy year.
void NullTransaction(const tPolicyInHand& p, tTransactionState& t, const std::string& reason, bool allCoverages = false,
                     const std::string& code = "") {
  // An empty code stands for the working code; StatusFromTermination passes DH outright instead.
  // With allCoverages the transaction is tied to the base policy and not to the coverage cursor.
  WriteNullTransaction(t, allCoverages ? p.BasePolicy : p.Rider, p.PolicyState.PolicyYear,
                       code.empty() ? WorkingCodeText(p) : code, reason, 0, allCoverages);
}

// The insured in hand takes `status` as its PO status; the node is stored.
void TakeStatus(const tFlagGroup& status) {
  // After this call OldStatus() returns the new status, so a test that needs the former one has to
  // come first. The working record must belong to PO.Current, since the whole record is encoded
  // into that node.
  if (!PO.Current) return;
  OldStatus() = status;
  PO.EncodeRecord(*PO.Current);
}

bool InList(uint8_t n, std::initializer_list<uint8_t> list) {
  for (uint8_t v : list)
    if (v == n) return true;
  return false;
}

// The first two status bytes as decimal numbers: bytes 12 and 3 give "12:3".
std::string StatusPair(const tFlagGroup& s) { return std::to_string(s[0]) + ":" + std::to_string(s[1]); }

// The coverage cursor on the insured's coverage of the current RI's rider
// number (the first insured takes any).
void CoverageOfInsured(tPolicyInHand& p, const tPORecord& node) {
  // The rider number is that of the RI working record as it stands at the call. When no coverage
  // matches, p.Rider keeps its former value.
  const uint8_t riderNumber = RI.Working.Values.Key.RiderNumber;
  const bool first = &node == PO.Head;
  const uint8_t insured = node.Values.Key.KeySuffix.KeyByte13;
  for (tRiderRecord* r = p.BasePolicy; r; r = r->Next)
    if (r->RiderNumber == riderNumber && (first || r->InsuredNumber == insured)) {
      p.Rider = r;
      return;
    }
}

// The RI and RE cursors on the base coverage's first coverage and cession.
void LoadBaseCoverage() {
  // Without a first insured or a base coverage neither record is loaded; a base coverage without
  // cessions loads the RI record only.
  tRINode* base = PO.Head ? PO.Head->Coverages : nullptr;
  if (!base) return;
  RI.Current = base;
  RI.LoadCurrent();
  if (base->Cessions) RE.LoadRecord(base->Cessions);
}

// A null letter becomes a space, so the message text never carries a zero character.
std::string LetterText(char c) { return std::string(1, c ? c : ' '); }



// A re-entry the records already hold: the first insured's re-entry count
// is above 0 and its policy date is the change date a re-entry moves it to.
// The extract keeps status 41 after the month of the re-entry; taking it
// again would count the re-entry twice and reverse the policy every month.
bool ReEntryApplied(const tPolicyInHand& p) {
  // The count alone would also match an older re-entry. With a count of 1 and a policy date that
  // differs from the change date the result is false, and the new re-entry is still taken.
  if (!PO.Head) return false;
  const tPODecodedValues& first = PO.Head->Values;
  return POReEntryCountOf(first) > 0 && POPolicyDate(first) == p.ChangeDate;
}

}  // namespace

// ---- The check ------------------------------------------------------------------------------------

void CheckStatusCode(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                     tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  // Works in two stages. Tests on the policy's extract record come first and may end the check;
  // then each insured's stored status is compared with that insured's extract status, and the
  // stored (old) status picks the handler, which in turn decides by the new one.
  ShowProcedureName("CH CheckStatusCode");
  t.StatusWritten = false;
  // A reference, so the MakeStatus call further down rewrites the extract record itself, and the
  // handlers that read Xtr.V.StatusRecord see the result.
  tFlagGroup& xs = Xtr.V.StatusRecord;
  // Noted before the early returns, and before status 41 is replaced by the in-force entry below;
  // after that replacement the re-entry could no longer be recognised.
  if (StatusNumber(xs) == 41 && !ReEntryApplied(p)) {
    ChangeMask |= int64_t{1} << kReEntryBit;
    p.ChangeFlags.Flags[kReEntryFlag] = 1;
    p.ChangeFlags.PendingTrxCode = Code2("RE");
    p.ChangeFlags.PendingReason = Code2("CH");
  }
  if (StatusCheck.XtrCodeIsRebuild(CurrentExtractValues()) && InList(StatusNumber(xs), {71, 72, 82, 83})) return;
  if (StatusCheck.IsTerminationStatus(xs)) return;
  if (!PO.Head) return;
  tPORecord& first = *PO.Head;
  // The records hold a recapture while the extract still shows the policy in force. Giving the
  // extract value the recorded status makes both numbers equal when the first insured is in hand,
  // so the loop below sees no change for it.
  if (PO.Current && StatusCheck.IsRecaptureStatus(first.Values.Status) &&
      StatusCheck.IsInforceStatus(InsuredExtract(selection, &first).Status))
    InsuredExtract(selection, PO.Current).Status = first.Values.Status;
  if (StatusCheck.XtrCodeIsU(CurrentExtractValues())) {
    UndoRecapture(p, t);
    return;
  }
  const tRINode* base = first.Coverages;
  if (base && base->RecaptureFlag && StatusCheck.XtrCodeIsMNSOrRebuild(CurrentExtractValues()) &&
      !StatusCheck.XtrCode2IsU(CurrentExtractValues())) {
    // The message text is built while both letters are still there; SetActionLetter then blanks
    // the first one for the steps that follow.
    const tExtractView& x = CurrentExtractValues();
    EngineMessage('E', 2, 337, 0, tMessageAbout::RiderOrBase,
                  "Xtr=" + LetterText(x.ActionLetter) + ":" + LetterText(x.SecondActionLetter));
    SetActionLetter(' ');
  }
  // Statuses 41 and 17 count as plain in force from here on. The first insured's extract value is
  // changed as well, because the loop compares that value and not xs.
  if (StatusNumber(xs) == 41 || StatusNumber(xs) == 17) {
    MakeStatus(xs, StatusNumbers[kStatusEntryInforce]);
    InsuredExtract(selection, &first).Status = xs;
  }
  // The node the working record was last loaded from, while nothing has
  // changed it since (the insureds whose status stays change nothing).
  const tPORecord* loaded = nullptr;
  // With three insureds of whom only the second changes, loaded ends on the third; when the last
  // one changes it ends as null. FirstPointerLoadedFrom thus hears of a node only if the working
  // record still matches it.
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    PO.Current = node;
    PO.LoadCurrent();
    loaded = node;
    CoverageOfInsured(p, *node);
    const tInsuredExtractValues& extract = InsuredExtract(selection, node);
    // Only the status number, byte 0, is compared; a difference in the other status bytes is no
    // change here. An insured without extract values is passed over.
    if (!extract.Present || StatusNumber(node->Values.Status) == StatusNumber(extract.Status)) continue;
    loaded = nullptr;
    ChangeMask |= int64_t{1} << kStatusChangeBit;
    p.ChangeFlags.Flags[kStatusFlag] = 1;
    // The handlers start from the base coverage's records: StatusDeath, for one, reads the treaty
    // key from the RE working record.
    LoadBaseCoverage();
    // Both marks are cleared for each insured, so that the outcome of an earlier insured's handler
    // does not store a status on this one.
    t.StatusWritten = false;
    t.NodeTakesStatus = false;
    // Old statuses outside these cases, such as 31, run no handler, but the pending codes and
    // SetRIREStatus below still apply to them.
    switch (StatusNumber(node->Values.Status)) {
      case 0: case 1: case 17: case 19: case 21: case 29: case 41: case 61: case 71: case 72: case 81: case 82:
      case 83:
        StatusFromInforce(run, p, t, a, pricing, selection, inputs);
        break;
      case 2: case 8: case 18:
        StatusFromLapse(run, p, t, a, pricing, selection);
        break;
      case 3: case 4: case 5: case 7:
        StatusFromTermination(run, p, t, a, pricing, selection);
        break;
      case 6:
        StatusFromDeath(run, p, t, a, pricing, selection);
        break;
      case 9: case 10:
        StatusFromNonForfeiture(run, p, t, a, pricing, selection, inputs);
        break;
      case 11: case 12: case 13:
        StatusFromRecapture(run, p, t, a, pricing, selection, inputs);
        break;
      default:
        break;
    }
    p.ChangeFlags.PendingReason = Code2("CH");
    // Copied after the handler has run, since the handler is what sets the working code for this
    // change.
    p.ChangeFlags.PendingTrxCode = p.PolicyState.WorkingTrxCode;
    SetRIREStatus(selection, InsuredExtract(selection, node).Status);
    // A policy error level above 2 leaves the node with its old status even though the handler
    // asked for the new one.
    if (t.NodeTakesStatus && p.PolicyErrorLevel <= 2) {
      // The transaction writer leaves the cursor on the first insured.
      PO.Current = node;
      // TakeStatus encodes the working record into PO.Current. Without this reload the first
      // insured's values would be written over this insured's node.
      PO.LoadCurrent();
      TakeStatus(InsuredExtract(selection, node).Status);
    }
  }
  PO.FirstPointerLoadedFrom(loaded);
}

// ---- By old status ------------------------------------------------------------------------------

void StatusFromInforce(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                       tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  // Also reached from StatusFromNonForfeiture and StatusFromRecapture for the new statuses they do
  // not handle themselves, so the old status need not be an in-force one.
  const uint8_t n = NewNumber(selection);
  switch (n) {
    case 1:
      if (StatusCheck.IsStatus81to83(OldStatus())) EngineMessage('W', 1, 1119, 0, tMessageAbout::RiderOrBase, "");
      break;
    case 2: case 3: case 4: case 5: case 11: case 12: case 13: {
      SetWorkingCode(p, "EX");
      struct tRow {
        uint8_t status;
        uint16_t message;
        const char* code;
        int bit;
      };
      // Message, code and bit by new status: status 3 gives message 1102, code SR and bit 1. Each
      // status in the case labels above needs a row; without one nothing would be recorded and the
      // working code would stay EX.
      static constexpr tRow kRows[] = {{2, 1101, "LP", 0},  {3, 1102, "SR", 1},  {4, 1104, "EX", 3},
                                       {5, 1105, "EX", 4},  {11, 1103, "RC", 2}, {12, 1137, "RT", 2},
                                       {13, 1138, "RN", 2}};
      for (const tRow& row : kRows)
        if (row.status == n) Record(p, row.message, row.code, row.bit);
      CountStatusTransaction(run);
      // The first insured's change and a joint death reverse what was paid
      // beyond the change date; a further insured's own change writes a null
      // transaction.
      if (IsFirstInsured() || StatusCheck.IsJointDeathStatus(OldStatus()))
        ReverseTo(run, p, t, a, pricing, selection, inputs, p.ChangeDate, "TR");
      else
        NullTransaction(p, t, "TR");
      // Only a request: CheckStatusCode stores the status after the handler returns, so the
      // reversal above still runs with the old status on the record.
      t.NodeTakesStatus = true;
      break;
    }
    case 6:
      StatusDeath(run, p, t, a, pricing, selection, inputs);
      break;
    case 7:
      Record(p, 1106, "CO", 6);
      CountStatusTransaction(run);
      ReverseTo(run, p, t, a, pricing, selection, inputs, p.ChangeDate, "TR");
      t.NodeTakesStatus = true;
      break;
    case 8: case 18: case 28: {
      const bool pr = StatusCheck.IsStatus18(NewStatus(selection));
      const bool pn = StatusCheck.IsStatus28(Xtr.V.StatusRecord);
      const char* code = pn ? "PN" : pr ? "PR" : "NT";
      // The message number is built from 1107: NT keeps 1107, PR alone gives 1107 + 11 = 1118 and
      // PN alone 1107 + 20 = 1127. PN is judged on the extract record, PR on the insured's own
      // extract status.
      Record(p, static_cast<uint16_t>(1107 + (pr ? 11 : 0) + (pn ? 20 : 0)), code, 7);
      CountStatusTransaction(run);
      // The reversal goes back to the policy date, or to the extract's SET value for a single
      // transaction that carries one. A zero date falls back to the paid-to date.
      int32_t date = WorkingPolicyDate();
      if (t.TrxExtract.SingleTransaction && Xtr.Has(SET)) date = Xtr.V.SET;
      if (date == 0) date = WorkingPaidToDate();
      ReverseTo(run, p, t, a, pricing, selection, inputs, date, "TR");
      if (StatusCheck.XtrCodeIsE(CurrentExtractValues())) {
        // The record is reloaded after the marking so that OldStatus() reads it afresh. The
        // extract value then takes that status, which is what CheckStatusCode later hands to
        // SetRIREStatus.
        PO.MarkAsUnused(!t.StatusChangeOptions.WriteBack || p.PolicyState.NotInforce != 0);
        PO.LoadCurrent();
        NewStatus(selection) = OldStatus();
      }
      break;
    }
    case 9: case 10:
      StatusNonForfeiture(run, p, t, a, pricing, selection, inputs);
      t.NodeTakesStatus = true;
      break;
    case 19: case 29:
      Record(p, 1139, StatusCheck.IsWaiverStatus(NewStatus(selection)) ? "WP" : "MS", 7, 0,
             "Inforce Premium Paying to Paid-Up");
      // A reversal is needed only when premiums are paid beyond the change date; otherwise the new
      // status is simply stored.
      if (p.ChangeDate < WorkingPaidToDate())
        ReverseTo(run, p, t, a, pricing, selection, inputs, p.ChangeDate, "CH");
      else
        TakeStatus(NewStatus(selection));
      p.ChangeFlags.StatusChangeMask = 0;
      p.StatusHandlingFlag = 1;
      p.SavedCessionCode = WorkingCodeText(p);
      break;
    case 31: case 32: case 33: case 34:
      Recapture(run, p, t, a, pricing, selection, inputs);
      // Leaves the function at once, so the StatusWritten step at the end does not run after a
      // recapture.
      return;
    case 51:
      // No transaction is written for status 51, but CheckStatusCode has already marked the status
      // change and still calls SetRIREStatus.
      break;
    case 61: case 62: case 63: case 64: case 65: case 66: case 67: case 68: case 69:
      StatusJointDeath(p, t, pricing, selection);
      break;
    default:
      StatusOtherChange(run, p, t, a, pricing, selection, inputs);
      break;
  }
  // StatusDeath sets this mark after its null transaction. A joint-death status is not put on the
  // PO record here, though the record is still encoded and the other insureds are still looked at.
  if (t.StatusWritten) {
    const tFlagGroup status = NewStatus(selection);
    if (!StatusCheck.IsJointDeathStatus(status)) OldStatus() = status;
    if (PO.Current) PO.EncodeRecord(*PO.Current);
    ApplyStatusToOtherInsureds(selection);
  }
}

void StatusFromLapse(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                     tPricingState& pricing, tSelectionState& selection) {
  // A new status in neither branch below, such as 8, records nothing and leaves the stored status
  // alone.
  const uint8_t n = NewNumber(selection);
  if (InList(n, {1, 9, 10, 17, 19, 29, 41, 51, 71, 72})) {
    Record(p, 1109, "RS", 8);
    const tRINode* base = PO.Head ? PO.Head->Coverages : nullptr;
    // The change date moves to the paid-to date of the base coverage's first cession, and this has
    // to happen before AdjustPayments runs. Without a cession the date stays as it was.
    if (base && base->Cessions) p.ChangeDate = REPaidTo(base->Cessions->Values);
    TakeStatus(NewStatus(selection));
    // The status is already stored, so the payments are adjusted with the new one on the record. A
    // further insured only takes the status.
    if (IsFirstInsured()) {
      p.StatusHandlingFlag = 1;
      AdjustPayments(run, p, t, a, pricing, selection, WorkingCodeText(p), "CH", false);
    }
  } else if (n == 3) {
    Record(p, 1111, "DH", 9);
    NullTransaction(p, t, "CH");
  }
}

void StatusFromTermination(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                           tPricingState& pricing, tSelectionState& selection) {
  const uint8_t n = NewNumber(selection);
  if (InList(n, {1, 41, 71, 72})) {
    Record(p, 1109, "RS", 8);
    ReinstateFormerlyTerminated(run, p, t, a, pricing, selection);
    EngineMessage('E', 2, 405, 0, tMessageAbout::RiderOrBase, "");
  } else if (n == 6) {
    Record(p, 1110, "DH", 10);
    NullTransaction(p, t, "CH", false, "DH");
  }
}

void StatusFromDeath(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                     tPricingState& pricing, tSelectionState& selection) {
  // Statuses 9 and 10 are tested before the general in-force test so that they get message 1114
  // whatever that test says of them. A new status that fits no branch returns without a
  // reinstatement.
  const uint8_t n = NewNumber(selection);
  if (InList(n, {2, 3, 4, 5, 7, 8}))
    Record(p, 1113, "RS", 12);
  else if (n == 9 || n == 10)
    Record(p, 1114, "RS", 13);
  else if (StatusCheck.IsInforceStatus(NewStatus(selection)))
    Record(p, 1112, "RS", 11, 2);
  else
    return;
  ReinstateFormerlyTerminated(run, p, t, a, pricing, selection);
}

void StatusFromNonForfeiture(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                             tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  const uint8_t n = NewNumber(selection);
  if (n == 1) {
    Record(p, 1109, "FN", 8);
    // The null transaction is written as a reversal; the mode does not
    // outlive it.
    const uint8_t kept = ReversalMode;
    ReversalMode = 1;
    // ReversalMode outlives this call, so it is put back on the throwing path too; otherwise later
    // transactions would also be written as reversals.
    try {
      NullTransaction(p, t, "TR");
    } catch (...) {
      ReversalMode = kept;
      throw;
    }
    ReversalMode = kept;
  } else if (InList(n, {2, 3, 4, 5, 7, 8})) {
    const char* code = n == 2 ? "LP" : n == 3 ? "SR" : n == 7 ? "CO" : n == 8 ? "NT" : "EX";
    Record(p, 1115, code, 14);
    // Paid to 20240601 with a change date of 20240301 reverses the payments; paid to 20240301 or
    // earlier leaves nothing to reverse, and a null transaction records the change.
    if (WorkingPaidToDate() > p.ChangeDate)
      ReverseTo(run, p, t, a, pricing, selection, inputs, p.ChangeDate, "TR");
    else
      NullTransaction(p, t, "TR");
  } else {
    StatusFromInforce(run, p, t, a, pricing, selection, inputs);
  }
  // Stored last, so StatusFromInforce above starts with the non-forfeiture status still in place
  // as the old one. The status comes from the extract record, not from the insured's own value.
  TakeStatus(Xtr.V.StatusRecord);
}

void StatusFromRecapture(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                         tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  if (!StatusCheck.IsInforceStatus(NewStatus(selection))) {
    EngineMessage('E', 1, 1134, 0, tMessageAbout::RiderOrBase, "");
    StatusFromInforce(run, p, t, a, pricing, selection, inputs);
  } else {
    EngineMessage('W', 1, 1131, 0, tMessageAbout::RiderOrBase, "");
    // No transaction is written here; CheckStatusCode copies SC into the pending transaction code
    // after the return.
    SetWorkingCode(p, "SC");
  }
}

// ---- By new status ------------------------------------------------------------------------------

void StatusDeath(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                 tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  // Renewing first affects the tests below, because they read the paid-to date again after the
  // renewal.
  if (WorkingPaidToDate() < p.ChangeDate) RenewBeforeReversal(run, p, t, a, pricing, selection, p.ChangeDate);
  Record(p, 1100, "DH", 5);
  CountStatusTransaction(run);
  // A nonzero run option decides alone. At zero the treaty's own byte decides, and if the treaty
  // is not found the value stays 0, which means no reversal.
  uint8_t reverse = t.StatusChangeOptions.ReverseAtDeath;
  if (reverse == 0) {
    // When the cession in hand has no treaty key, the first later one that has a key takes its
    // place, so that the lookup below has a treaty to look for.
    if (RETreatyKey(RE.Working.Values) == "No TY Key") {
      for (tRENode* c = RE.Current ? RE.Current->Next : nullptr; c; c = c->Next)
        if (RETreatyKey(c->Values) != "No TY Key") {
          RE.Current = c;
          RE.LoadRecord(c);
          break;
        }
    }
    if (!FindTreaty(selection, RETreatyKey(RE.Working.Values), 0, false))
      reverse = TY.Image.Byte(kTYImageReverseAtDeath);
  }
  // Paid to 20240601, a death on 20240301 and a nonzero switch reverse the payments for the first
  // insured. A further insured's death gets the null transaction unless the old status is a
  // joint-death one.
  if (p.ChangeDate < WorkingPaidToDate() && reverse != 0 &&
      (IsFirstInsured() || StatusCheck.IsJointDeathStatus(OldStatus()))) {
    ReverseTo(run, p, t, a, pricing, selection, inputs, p.ChangeDate, "TR");
    return;
  }
  // A death dated on the policy date itself is moved to the date SetPolicyDay gives for the
  // processing date, before the null transaction is written.
  if (p.ChangeDate == WorkingPolicyDate()) {
    p.ChangeDate = SetPolicyDay(p, ProcessingDate);
    EngineMessage('W', 2, 1128, 0, tMessageAbout::RiderOrBase, "");
  }
  NullTransaction(p, t, "TR");
  // Makes StatusFromInforce store the status and, for the first insured, pass it on to the other
  // insureds.
  t.StatusWritten = true;
}

void StatusNonForfeiture(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                         tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs) {
  Record(p, 1108, "NF", 15);
  // The change date must lie strictly between the policy date and the paid-to date. For dates
  // 20230701 and 20240701, a change on 20240101 reverses; a change on either end date writes a
  // null transaction for all coverages.
  if (WorkingPolicyDate() < p.ChangeDate && p.ChangeDate < WorkingPaidToDate()) {
    int32_t backTo = p.ChangeDate;
    ReversePayments(run, p, t, a, pricing, s, inputs, backTo, "NF", "CH", false);
    return;
  }
  NullTransaction(p, t, "CH", true);
}

void StatusJointDeath(tPolicyInHand& p, tTransactionState& t, tPricingState& pricing, tSelectionState& selection) {
  tPORecord* node = PO.Current;
  if (!node || NewNumber(selection) == StatusNumber(OldStatus())) return;
  // The first insured cannot take a joint-death status; the message is given and nothing is stored
  // or written.
  if (IsFirstInsured()) {
    EngineMessage('E', 3, 306, 0, tMessageAbout::RiderOrBase, "Xtr StatusCode." + std::to_string(NewNumber(selection)));
    return;
  }
  // Of the statuses 61 to 69 only the number held in this table entry goes on; the others end here
  // without a record.
  if (NewNumber(selection) != StatusNumbers[kStatusEntry66]) return;
  // Must come before PO.FirstPointer, which moves the cursor: the status belongs on this insured,
  // while the change and its null transaction are written from the first one.
  TakeStatus(NewStatus(selection));
  PO.FirstPointer();
  Record(p, 1135, "JD", 15);
  NullTransaction(p, t, "CH", true);
  pricing.Trailer.Found[0] = 0;
  // The cursor returns to this insured, because the steps after the handler work on PO.Current and
  // its working record.
  PO.Current = node;
  PO.LoadCurrent();
}

void StatusOtherChange(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                       tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs) {
  // With such an action code the unexpected change is reported at the milder 2 with message 1139,
  // otherwise at 3 with message 1140.
  const bool rebuild = StatusCheck.XtrCodeIsMNSOrRebuild(CurrentExtractValues());
  const tMessageRecord record = MessageRecordOf(p.Rider ? p.Rider : p.BasePolicy);
  WriteErrorAndTrace('E', rebuild ? 2 : 3, rebuild ? 1139 : 1140, 0,
                     StatusPair(OldStatus()) + " to " + StatusPair(NewStatus(selection)),
                     (p.Rider || p.BasePolicy) ? &record : nullptr);
  SetWorkingCode(p, "SC");
  if (WorkingPolicyDate() < p.ChangeDate && p.ChangeDate < WorkingPaidToDate()) {
    int32_t backTo = p.ChangeDate;
    ReversePayments(run, p, t, a, pricing, selection, inputs, backTo, "SC", "CH", false);
    return;
  }
  NullTransaction(p, t, "CH", true);
}

// ---- Reinstatement -----------------------------------------------------------------------------

void ReinstateFormerlyTerminated(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                                 tPricingState& pricing, tSelectionState& selection) {
  // The status is stored ahead of the payments. A joint-death status ends the reinstatement here,
  // with no payment and no transaction.
  TakeStatus(Xtr.V.StatusRecord);
  p.StatusHandlingFlag = 1;
  if (PO.Current && StatusCheck.IsJointDeathStatus(NewStatus(selection))) return;
  if (!StatusCheck.XtrCodeIsMNSOrRebuild(CurrentExtractValues())) {
    AdjustPayments(run, p, t, a, pricing, selection, WorkingCodeText(p), "CH", false);
    return;
  }
  // Dates are yyyymmdd numbers, so the difference divided by 10000 gives whole years: 20260315 -
  // 20230701 = 29614, which gives 2. With 0 years since underwriting the policy year is 2 + 0 + 1
  // = 3.
  const int64_t years = (static_cast<int64_t>(WorkingPaidToDate()) - WorkingPolicyDate()) / 10000;
  const int year = CheckedPolicyYear(years + POYearsSinceUW(PO.Working.Values) + 1,
                                     "the policy year of the reinstatement");
  // The mark is set around WriteTransaction alone and cleared once the transaction is written, so
  // later transactions do not run as reinstatements.
  p.PolicyState.Reinstatement = 1;
  WriteTransaction(t, "CH:FormerlyTerminated", year, WorkingCodeText(p), "CH", true, 0.0, 0, WorkingPaidToDate());
  pricing.Trailer.Found.fill(0);
  p.PolicyState.Reinstatement = 0;
}

void ApplyStatusToOtherInsureds(tSelectionState& selection) {
  // Acts only while the first insured is in hand; a change of a further insured is not spread to
  // the others.
  if (!PO.Head || PO.Current != PO.Head) return;
  const tFlagGroup change = InsuredExtract(selection, PO.Head).Status;
  for (tPORecord* node = PO.Head->Next; node; node = node->Next) {
    tInsuredExtractValues& extract = InsuredExtract(selection, node);
    // Only insureds whose extract shows the same new number follow. If the first two both go from
    // 1 to 6, the second takes 6 here, and the loop in CheckStatusCode then finds equal numbers
    // and writes no second transaction.
    if (!extract.Present || StatusNumber(extract.Status) != StatusNumber(change)) continue;
    if (StatusNumber(node->Values.Status) == StatusNumber(extract.Status)) continue;
    // The node's values are changed directly, which leaves the working record on the first
    // insured. A joint-death status is not copied, but the node is marked as changed all the same.
    if (!StatusCheck.IsJointDeathStatus(extract.Status)) node->Values.Status = extract.Status;
    node->Changed = 1;
  }
}
