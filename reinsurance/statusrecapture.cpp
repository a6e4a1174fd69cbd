// Recapture by status (31 to 34): the recapturing reinsurers of the extract
// record in hand (and of the records of the same policy that follow it),
// their cessions of the base coverage, the reconciliation of the extract's
// total to recapture with what those cessions cede, and the "RC1"
// transaction that hands the cessions on the recapture (RC) list back.
#include <cmath>
#include <cstdio>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/statuschanges.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

namespace {

// Recapture picks one character from here with status % 10, so only the ten leading digits are
// reached: status 33 gives index 3 and the code "r3".
constexpr const char* kDigits62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A number as "%w.dn" shows it: thousands separated by ",", d decimals,
// right-aligned in at least w characters.
std::string FormattedNumber(double value, int width, int decimals) {
  // Rounding comes before the split into whole and fraction, so a carry reaches the whole part:
  // 1.9996 with 3 decimals becomes 2.000. It also keeps the fraction below 1 when printed, and
  // substr(1) can then drop its leading "0" without losing a digit.
  const double rounded = RoundDecimals(decimals, value);
  const bool negative = rounded < 0;
  const double magnitude = std::fabs(rounded);
  const int64_t whole = static_cast<int64_t>(magnitude);
  std::string text;
  FormatThousands(whole, text);
  if (decimals > 0) {
    char fraction[32];
    std::snprintf(fraction, sizeof fraction, "%.*f", decimals, magnitude - static_cast<double>(whole));
    text += std::string(fraction).substr(1);  // ".ddd"
  }
  if (negative) text = "-" + text;
  // The sign is already in the text, so it counts towards the width. 1500 in width 8 gets three
  // blanks before "1,500"; 1234567 already takes nine characters and stays whole. Width 0 means no
  // padding.
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

// Padded or cut to exactly two characters, the form in which CalculateRecaptureShare compares the
// codes.
std::string Reinsurer() { return (Xtr.V.ReinsurerText + "  ").substr(0, 2); }
// An empty string counts as blank too.
bool IsBlankCode(const std::string& code) { return code.find_first_not_of(' ') == std::string::npos; }

// 33 and 34: the extract's total decides how much is taken back, and RecaptureTotals scales the
// shares to it.
bool IsPartialStatus(uint8_t status) {
  return status == StatusNumbers[kStatusEntryRecapture31 + 2] || status == StatusNumbers[kStatusEntryRecapture31 + 3];
}
// 31 and 32: the whole of what the cessions cede is taken back, whatever total the extract gives.
bool IsFullStatus(uint8_t status) {
  return status == StatusNumbers[kStatusEntryRecapture31] || status == StatusNumbers[kStatusEntryRecapture31 + 1];
}
bool IsRecaptureNumber(uint8_t status) { return IsFullStatus(status) || IsPartialStatus(status); }

// Where the extract stood, the record in hand and the policy keys; put
// back whole by Restore (nothing is read again).
struct tExtractSnapshot {
  // The members are copies, so reading further records cannot alter what was kept.
  int32_t Record = 0;
  std::string Buffer;
  tXtrCalculatedType Values;
  tXtrEngineValues Engine;
  std::string Key, SortKey, PreviousSort, KeyText;
  tKeySuffix Parts, PreviousParts;

  static tExtractSnapshot Take(const tPolicyInHand& p, const tRunInputs& inputs) {
    tExtractSnapshot s;
    s.Record = Xtr.CurrentRecord;
    s.Buffer = Xtr.RecordBuffer;
    s.Values = Xtr.V;
    s.Engine = inputs.XtrEngine;
    s.Key = PolicyKey;
    s.SortKey = p.PolicySortKey;
    s.PreviousSort = p.PreviousSortKey;
    s.KeyText = EngineMessageState.PolicyKeyText;
    s.Parts = p.PolicyKeyParts;
    s.PreviousParts = p.PreviousKeyParts;
    return s;
  }
  void Restore(tPolicyInHand& p, tRunInputs& inputs) const {
    // The seek goes first, so that the saved buffer and values have the last word whatever it
    // leaves in them.
    Xtr.SeekRecord(Record);
    Xtr.RecordBuffer = Buffer;
    Xtr.V = Values;
    inputs.XtrEngine = Engine;
    PolicyKey = Key;
    p.PolicySortKey = SortKey;
    p.PreviousSortKey = PreviousSort;
    EngineMessageState.PolicyKeyText = KeyText;
    p.PolicyKeyParts = Parts;
    p.PreviousKeyParts = PreviousParts;
  }
};

}  // namespace

int32_t XtrTotalToRecapture() { return Xtr.V.CededAmount; }

void ReleaseRecaptureList(tTransactionState& t) {
  tRecaptureList& list = t.RecaptureList;
  for (tRecaptureReinsurer* n = list.Head; n;) {
    // The link is read before the node is deleted.
    tRecaptureReinsurer* next = n->Next;
    TraceAllocation("vtre01ch.ReleaseMemory", "RecapPtr", n, 0, 0, 'D');
    delete n;
    n = next;
  }
  // This clears Status and ToRecapture as well as the head, so a caller has to set both after the
  // release, as Recapture does.
  list = tRecaptureList{};
}

void CalculateRecaptureShare(tTransactionState& t, tRecaptureReinsurer& node) {
  tRINode* coverage = RI.Current;
  if (!coverage) return;
  // The loop moves the RE cursor to the cessions it takes; the one in hand is remembered here and
  // loaded again at the end.
  tRENode* keptCession = RE.Current;
  tRecaptureList& list = t.RecaptureList;
  const int32_t face = RIFace(coverage->Values);
  const std::string company = (CompanySetUp.CedingCompanyCode + "  ").substr(0, 2);
  const bool anyReinsurer = IsBlankCode(node.Reinsurer);
  for (tRENode* c = coverage->Cessions; c; c = c->Next) {
    tREDecodedValues& v = c->Values;
    const std::string code = (REReinsurer(v) + "  ").substr(0, 2);
    const std::optional<int32_t> ceded = CededAmount(v, face);
    if (!ceded) throw tEngineRangeError("the ceded amount of " + code + ":" + RETreatyKey(v) + " does not fit");
    // Tested before the node's code, so neither a blank code nor the company's own code can take
    // back a retained cession. Its amount goes to Retained and stays out of CededToAll.
    if (code == company) {
      list.Retained += *ceded;
      continue;
    }
    list.CededToAll += *ceded;
    if (!(anyReinsurer || code == node.Reinsurer)) continue;
    node.Found += *ceded;
    list.Recaptured += *ceded;
    node.Count = IncrementByte(node.Count, "the cessions recaptured from " + code);
    ++list.Count;
    // The status comes from the list and not from the extract record in hand. During a read-ahead,
    // a following record's cessions therefore get the status of the first record, but the change
    // date (Xtr.V.CH) of their own.
    MakeStatus(v.Status, list.Status);
    c->Changed = 1;
    // RC_AddPointer is given only the date, so the cession has to be made current and loaded
    // before the call.
    RE.Current = c;
    RE.LoadRecord(c);
    RC_AddPointer(Xtr.V.CH);
  }
  if (keptCession) {
    RE.Current = keptCession;
    RE.LoadRecord(keptCession);
  }
}

void AddRecaptureReinsurer(tTransactionState& t) {
  auto* node = new tRecaptureReinsurer;
  TraceAllocation("vtre01ch.AddRecaptureReinsurer", "RecapPtr", node, 0, 0, 'N');
  node->Reinsurer = Reinsurer();
  node->ToRecapture = XtrTotalToRecapture();
  // Nodes are appended at the tail and keep the extract's order. Linking before the share is
  // calculated means that a throw from CalculateRecaptureShare leaves the node on the list, where
  // Recapture's handler frees it.
  tRecaptureReinsurer** link = &t.RecaptureList.Head;
  while (*link) link = &(*link)->Next;
  *link = node;
  CalculateRecaptureShare(t, *node);
  EngineMessage('T', 1, 20030, 0, tMessageAbout::Policy,
                node->Reinsurer + ":" + FormattedNumber(node->ToRecapture, 0, 0) +
                    " RE=" + FormattedNumber(double(node->Found), 8, 0) + " on " + FormattedNumber(node->Count, 0, 0) +
                    " records" + ":" + DateToText(Xtr.V.CH, 2));
}

void ReadAheadRecapture(const tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tRunInputs& inputs) {
  AddRecaptureReinsurer(t);
  // Taken while the first record is still in hand; both ways out of the loop go back to this
  // point.
  const tExtractSnapshot kept = tExtractSnapshot::Take(p, inputs);
  const std::string policy = TrimBlanks(PolicyKey);
  try {
    while (Xtr.CurrentRecord < Xtr.RecordCount) {
      GetNextVERecord(run, p, inputs, false);
      // Reading stops at the first record of another policy or with a status outside 31 to 34, so
      // a recapture record standing after such a record is not collected.
      if (TrimBlanks(PolicyKey) != policy || !IsRecaptureNumber(Xtr.V.Status())) break;
      AddRecaptureReinsurer(t);
    }
  } catch (...) {
    kept.Restore(p, inputs);
    throw;
  }
  kept.Restore(p, inputs);
}

void RecaptureTotals(tTransactionState& t) {
  tRecaptureList& list = t.RecaptureList;
  const uint8_t status = list.Status;
  const int64_t ceded = list.Recaptured;
  // For a full recapture the ceded amount replaces the extract's total, and a difference between
  // the two is not reported. Only a ceded amount of zero is an error, as there is nothing to take
  // back.
  if (IsFullStatus(status)) {
    if (ceded == 0)
      EngineMessage(
          'E', 3, 787, 0, tMessageAbout::RiderOrBase,
          "Xtr=" + FormattedNumber(double(list.ToRecapture), 0, 0) + " Total.Ceded=" + FormattedNumber(0, 0, 0));
    list.ToRecapture = ceded;
    return;
  }
  const int64_t total = list.ToRecapture;
  // Shares are worked out only when the totals differ. Two zero totals also leave here, before the
  // error for an empty extract total.
  if (total == ceded) return;
  if (total == 0) {
    EngineMessage('E', 3, 1126, 0, tMessageAbout::RiderOrBase,
                  "Total to Recapture = " + FormattedNumber(double(list.CededToAll), 8, 0) +
                      " Xtr:" + FormattedNumber(0, 0, 0) + " " + " there is nothing to recapture");
    return;
  }
  // The total is not zero here, but the ceded amount can be; Divide then throws tEngineRangeError,
  // and Recapture frees its lists on the way out.
  const double ratio = Divide(double(total), double(ceded), "the share of the total to recapture");
  // A difference is merely traced for status 33 but reported as a level 2 error for 34. Neither
  // reaches level 3, at which Recapture gives up.
  const bool first = status == StatusNumbers[kStatusEntryRecapture31 + 2];
  EngineMessage(first ? 'T' : 'E', first ? 1 : 2, 1126, 0, tMessageAbout::RiderOrBase,
                "Xtr.Status=" + FormattedNumber(status, 0, 0) +
                    " Inforce.TotalCeded=" + FormattedNumber(double(ceded), 8, 0) +
                    " Xtr.TotalToRecapture=" + FormattedNumber(double(total), 0, 0) + " " + " does not match");
  if (ratio > 1.0)
    EngineMessage(
        'E', 3, 788, 0, tMessageAbout::RiderOrBase,
        "Xtr=" + FormattedNumber(double(total), 0, 0) + " Total.Ceded=" + FormattedNumber(double(ceded), 0, 0));
  int64_t sum = 0;
  for (tRecaptureReinsurer* n = list.Head; n; n = n->Next) {
    // Example: total 300 against 400 ceded gives a ratio of 0.75. Reinsurers with 250 and 150 come
    // to 187.5 and 112.5, rounded half to even to 188 and 112, which add up to 300.
    n->Share = RoundHalfEven(double(n->Found) * ratio);
    sum += n->Share;
    EngineMessage('T', 1, 20233, 0, tMessageAbout::Policy,
                  ":" + FormattedNumber(ratio * 100.0, 0, 3) + "% RE=" + FormattedNumber(double(n->Share), 8, 0) +
                      " on " + FormattedNumber(n->Count, 0, 0) + " records" + ":" + n->Reinsurer);
  }
  // Each share is rounded on its own, so the sum can miss the total: three reinsurers with 100
  // each and a total of 100 get 33 each, 99 together. The difference is reported at level 2 and
  // the shares stay as they are.
  if (sum != total) {
    const std::string text = "Total to Recapture = " + FormattedNumber(double(sum), 8, 0) +
                             " Xtr:" + FormattedNumber(double(total), 0, 0) + " " + " does not match";
    EngineMessage('T', 1, 20233, 0, tMessageAbout::Policy, text);
    EngineMessage('E', 2, 1126, 0, tMessageAbout::RiderOrBase, text);
  }
}

void Recapture(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
               tSelectionState& selection, tRunInputs& inputs) {
  ShowProcedureName("CH Recapture");
  const int32_t changeDate = Xtr.V.CH;
  const uint8_t status = InsuredExtract(selection, PO.Current ? PO.Current : PO.Head).Status[0];
  // The recapture is written for the year after the paid-to year, which
  // must fit its byte.
  const int year = CheckedPolicyYear(int64_t{PolicyYearOf(REPaidTo(RE.Working.Values))} + 1,
                                     "the policy year of the recapture");
  // The year was checked above, so one that does not fit throws before the renewal or the lists
  // change anything. It rests on the paid-to date as it stood before this renewal.
  if (REPaidTo(RE.Working.Values) < changeDate) RenewBeforeReversal(run, p, t, a, pricing, selection, changeDate);
  p.ChangeFlags.PendingReason = Code2(IsPartialStatus(status) ? "CH" : "TR");
  // Both lists start empty, and the release has to come before Status and ToRecapture are set
  // because it resets them.
  ReleaseRecaptureList(t);
  ReclaimMemory_RC();
  t.RecaptureList.Status = status;
  t.RecaptureList.ToRecapture = XtrTotalToRecapture();
  try {
    // 31 and 33 concern the reinsurer of the record in hand alone; 32 and 34 also collect those of
    // the following records.
    if (status == StatusNumbers[kStatusEntryRecapture31] || status == StatusNumbers[kStatusEntryRecapture31 + 2])
      AddRecaptureReinsurer(t);
    else
      ReadAheadRecapture(run, p, t, inputs);
    RecaptureTotals(t);
  } catch (...) {
    ReleaseRecaptureList(t);
    ReclaimMemory_RC();
    throw;
  }
  // EngineMessage reports the failed totals without throwing, so the error level has to be tested
  // here, before the change is recorded and the transaction written.
  if (p.PolicyErrorLevel >= 3) {
    // The totals failed the policy: nothing is handed back.
    ReleaseRecaptureList(t);
    ReclaimMemory_RC();
    return;
  }
  const std::string code = std::string("r") + kDigits62[status % 10];
  // Stores the code in WorkingTrxCode, which WriteTransaction is given below, so the order
  // matters.
  RecordStatusChange(p, 1103, "", 0, code, p.PolicyState.WorkingTrxCode, 2);
  p.PolicyState.RecapturePending = t.RecaptureList.Count > 0 ? 1 : 0;
  ++run.RunCounters.StatusTransactions;
  SetModeVariables(p, pricing, selection);
  try {
    WriteTransaction(t, "RC1", year, CodeText(p.PolicyState.WorkingTrxCode),
                     CodeText(p.ChangeFlags.PendingReason), true, 1.0, 1, changeDate);
  } catch (...) {
    ReleaseRecaptureList(t);
    ReclaimMemory_RC();
    throw;
  }
  // Released only now, since the "RC1" transaction works from the cessions on the RC list.
  ReleaseRecaptureList(t);
  ReclaimMemory_RC();
  // With the amount at zero, XtrTotalToRecapture returns nothing more to recapture for this
  // record. The earlier exits leave the amount as it was.
  Xtr.V.CededAmount = 0;
}
