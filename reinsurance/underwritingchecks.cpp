/*
 * Compares the extract record in hand with the stored PO and RI records (ages, smoker, class,
 * disability, ratings) and, in separate update passes, writes changed values back. The checks
 * report through p.ChangeFlags, RecordChange and engine messages; UpdateSmokerCode and
 * ChangeRatings carry out the writing. All of it works on the shared cursors PO and RI, whose
 * Working records must be loaded before they are read and encoded to be kept, and on the shared
 * extract Xtr. Further insureds have extract records of their own, so some checks read ahead; the
 * place, values and keys are saved before the first such read and put back afterwards. Flags set
 * by a check must stand before its update pass runs.
 */
#include "reinsurance/underwritingchecks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/extractlayout.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/namedatechecks.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"

namespace {

// ChangeFlags positions of these checks.
constexpr size_t kIssueAgeFlag = 0;
constexpr size_t kFurtherInsuredAgeFlag = 3;
constexpr size_t kJointClassFlag = 4;
constexpr size_t kIssueAgeFlag2 = 12;
constexpr size_t kRatingAgeFlag = 24;
constexpr size_t kClassFlag = 27;
constexpr size_t kDisabilityFlag = 29;
constexpr size_t kSmokerFlag = 36;
constexpr size_t kTableRatingFlag = 38;

// Replaces a pending reason already there, so the last check that finds something decides it.
void SetReason(tPolicyInHand& p, const char* code) { p.ChangeFlags.PendingReason = Code2(code); }

// A zero byte counts as a blank, so an unset letter and a blank one compare as equal.
char Letter(char c) { return c == 0 ? ' ' : c; }

// The layout's letters of the record in hand.
char ExtractSmoker() { return Letter(Xtr.V.SMxxx_); }
char ExtractClass() { return Letter(Xtr.V.CL); }

// Without a base policy the basis falls back to 'L'.
char AgeBasis(const tPolicyInHand& p) { return p.BasePolicy ? p.BasePolicy->Plan.AgeBasis() : 'L'; }

// The sort key without its last character (the insured): the records of
// one policy share it.
std::string PolicyPart(const std::string& sortKey) {
  // "AB1" becomes "AB"; an empty key stays empty.
  return sortKey.empty() ? sortKey : sortKey.substr(0, sortKey.size() - 1);
}

int8_t SignedYears(int years) {
  // 127 passes and 128 throws; a bare cast would turn 128 into -128.
  if (years < -128 || years > 127)
    throw tEngineRangeError("Years since underwriting " + std::to_string(years) + " do not fit the policy record");
  return static_cast<int8_t>(years);
}


// PO on the first insured (reloaded), RI on its first coverage (loaded).
void FirstInsuredCursors() {
  // The RI cursors are derived from the head's coverages, so an empty PO list leaves them null and
  // no coverage is loaded.
  PO.Current = PO.Head;
  PO.LoadCurrent();
  RI.Head = RI.Current = PO.Head ? PO.Head->Coverages : nullptr;
  if (RI.Current) RI.LoadCurrent();
}

// Runs `readAhead`; afterwards, also when it throws, the extract is back on
// the record in hand with its values and keys, and the cursors on the
// first insured. The first failure is the one passed on.
// `readAhead` is handed the place and takes its values before its first
// read (most policies have one insured, and nothing is read ahead).
template <typename F>
void WithReadAhead(tPolicyInHand& p, tRunInputs& inputs, F readAhead) {
  // Takes just the position and cursors, which is cheap; the values are copied when the callback
  // asks for it before a read.
  tExtractAndCursors place;
  place.TakePlace(p, inputs);
  try {
    readAhead(place);
  } catch (...) {
    // An I/O failure while putting back is swallowed here, so the rethrow below passes on the
    // failure of `readAhead`. PutBackRecord throws that error as its last step, so the values and
    // keys are back by then.
    try {
      place.PutBackRecord(p, inputs);
    } catch (const tEngineIOError&) {
    }
    FirstInsuredCursors();
    throw;
  }
  place.PutBackRecord(p, inputs);
  FirstInsuredCursors();
}

// The rating block of `v` from the extract record in hand.
void PORatingsFromExtract(tPODecodedValues& v) {
  // Reads whichever extract record is in hand: the first insured's when called from ChangeRatings,
  // a further insured's after a read-ahead in CheckJointRating.
  PORatingFactor(v) = ToInt16(static_cast<int64_t>(Xtr.V.TableRating), "the table rating");
  POFlatExtra1Code(v) = Xtr.V.FlatExtra1Years;
  POFlatExtra2Code(v) = Xtr.V.FlatExtra2Years;
  POFlatExtra1Amount(v) = static_cast<int16_t>(Xtr.V.FlatExtra1Rate);
  POFlatExtra2Amount(v) = static_cast<int16_t>(Xtr.V.FlatExtra2Rate);
}

// `field` is placed where the layout puts user code 1, 2 or 3.
bool IsTreatyUserCode(uint16_t field) {
  if (!Xtr.Has(field)) return false;
  // Positions are compared, not field numbers, because a layout can place the smoker or class
  // field on the same characters as a user code.
  for (uint16_t f : {CodeField1, CodeField2, CodeField3})
    if (Xtr.Has(f) && Xtr.Loc(f).Position == Xtr.Loc(field).Position) return true;
  return false;
}

// The first `width` characters of `text`, blanks after its end, into `to`
// (which keeps its room).
void PaddedInto(std::string& to, const std::string& text, size_t width) {
  // With width 3, "A" becomes "A" and two blanks; with width 2, "ABC" becomes "AB".
  to.assign(text, 0, std::min(width, text.size()));
  to.resize(width, ' ');
}

// Cuts `piece` so that `text` + `piece` stays within `limit` characters.
void AppendWithin(std::string& text, const std::string& piece, size_t limit) {
  // Needed before the subtraction below, which is unsigned and would wrap to a huge length once
  // the text is past the limit.
  if (text.size() >= limit) return;
  text += piece.substr(0, limit - text.size());
}

}  // namespace

// With no base policy the period is 0, which makes the re-entry deduction in RatingAgeChanged 0 as
// well.
int32_t ReentryPeriodYears(const tPolicyInHand& p) { return p.BasePolicy ? PlanReEntryPeriod(p.BasePolicy->Plan) : 0; }
uint8_t ReentryCount(const tPODecodedValues& po) { return POReEntryCountOf(po); }

// ---- Saved extract and cursors ----------------------------------------------------------------

void tExtractAndCursors::Take(const tPolicyInHand& p, const tRunInputs& inputs) {
  TakePlace(p, inputs);
  TakeValuesBeforeRead(p, inputs);
}

// CurrentRecord is the record to be read next, so the one in hand is one before it: at 8, record_
// is 7 and next_ is 8. The lower bound keeps record_ at 0 when nothing has been read. Clearing
// valuesTaken_ lets the next TakeValuesBeforeRead copy afresh.
void tExtractAndCursors::TakePlace(const tPolicyInHand&, const tRunInputs&) {
  record_ = std::max(0, Xtr.CurrentRecord - 1);
  next_ = Xtr.CurrentRecord;
  valuesTaken_ = false;
  po_ = PO.Current;
  riHead_ = RI.Head;
  riCurrent_ = RI.Current;
}

// The first call after TakePlace does the copying and later ones return at once. Loops can
// therefore call it before each read without replacing the saved values by those of a record read
// ahead.
void tExtractAndCursors::TakeValuesBeforeRead(const tPolicyInHand& p, const tRunInputs& inputs) {
  if (valuesTaken_) return;
  valuesTaken_ = true;
  buffer_ = Xtr.RecordBuffer;
  // Assigns into the copy held from an earlier take and constructs one just when there is none.
  if (values_)
    *values_ = Xtr.V;
  else
    values_.emplace(Xtr.V);
  engine_ = inputs.XtrEngine;
  readIssue_ = Xtr.ReadIssueAge;
  readActual_ = Xtr.ReadActualIssueAge;
  readRating_ = Xtr.ReadRatingAge;
  key_ = PolicyKey;
  sortKey_ = p.PolicySortKey;
  previousSort_ = p.PreviousSortKey;
  parts_ = p.PolicyKeyParts;
  previousParts_ = p.PreviousKeyParts;
  keyText_ = EngineMessageState.PolicyKeyText;
}

// Restores decoded values and keys, but neither the record buffer nor the file position; it suits
// callers that changed Xtr.V without reading. The saved values are moved out, so one take serves
// one put-back.
void tExtractAndCursors::PutBackValues(tPolicyInHand& p, tRunInputs& inputs) {
  if (!valuesTaken_) return;
  Xtr.V = std::move(*values_);
  PutBackKeys(p, inputs);
}

void tExtractAndCursors::PutBackKeys(tPolicyInHand& p, tRunInputs& inputs) {
  inputs.XtrEngine = std::move(engine_);
  Xtr.ReadIssueAge = readIssue_;
  Xtr.ReadActualIssueAge = readActual_;
  Xtr.ReadRatingAge = readRating_;
  PolicyKey = std::move(key_);
  p.PolicySortKey = std::move(sortKey_);
  p.PreviousSortKey = std::move(previousSort_);
  p.PolicyKeyParts = std::move(parts_);
  p.PreviousKeyParts = std::move(previousParts_);
  EngineMessageState.PolicyKeyText = std::move(keyText_);
}

// Reloads the PO record from the list, dropping unencoded changes in PO.Working. The RI cursors
// are only set; RI.Working is not loaded again.
void tExtractAndCursors::PutBackCursors() const {
  PO.Current = po_;
  PO.LoadCurrent();
  RI.Head = riHead_;
  RI.Current = riCurrent_;
}

// Returns the extract to the saved place. With next_ 8 and the extract read on to 10, it seeks 7,
// reads that record, lays the saved buffer over it and seeks 8, so the next read continues as if
// nothing had been read ahead.
void tExtractAndCursors::PutBackRecord(tPolicyInHand& p, tRunInputs& inputs) {
  // Reading ahead without TakeValuesBeforeRead would leave nothing to restore from, so a moved
  // position here is a programming error and throws.
  if (!valuesTaken_) {
    // Nothing was read: the extract stands where it stood.
    if (Xtr.CurrentRecord != next_)
      throw std::logic_error("The extract was read ahead without its record and values kept");
    Xtr.SeekRecord(next_);
    return;
  }
  // A failed reread is remembered and thrown at the very end, so that buffer, position, values and
  // keys are restored first.
  bool ok = true;
  std::string error;
  if (Xtr.CurrentRecord != next_) {
    Xtr.SeekRecord(record_);
    ok = Xtr.ReadRecord();
    // The error text is copied at once, before the seek further down uses the extract again.
    if (!ok) error = Xtr.LastIoError;
  }
  // The buffer keeps what the checks changed in it (action letter, class).
  Xtr.RecordBuffer = std::move(buffer_);
  Xtr.SeekRecord(next_);
  Xtr.V = std::move(*values_);
  PutBackKeys(p, inputs);
  if (!ok) throw tEngineIOError("Error reading the extract: " + error);
}

// Pairs with RestoreExtractAndPointers; the single save area in `t` holds one place, so the pairs
// cannot be nested.
void SaveExtractAndPointers(const tPolicyInHand& p, tTransactionState& t, const tRunInputs& inputs) {
  t.SavedExtract.Take(p, inputs);
  // The record in hand becomes the first insured's: what follows changes
  // the record in hand as that insured's.
  PO.FirstPointer();
  RI.Head = RI.Current = PO.Head ? PO.Head->Coverages : nullptr;
}

void RestoreExtractAndPointers(tPolicyInHand& p, tTransactionState& t, tRunInputs& inputs) {
  tExtractAndCursors& saved = t.SavedExtract;
  // PO is loaded again first and the extract values follow, undoing what the caller changed in
  // both.
  saved.PutBackCursors();
  saved.PutBackValues(p, inputs);
}


// ---- Ages ---------------------------------------------------------------------------------------

void RecalculateInsuredAges(tPolicyInHand& p, tTransactionState& t, tSelectionState& selection, tRunInputs& inputs) {
  // Recalculates the issue age of each further insured from its stored extract values, without
  // reading the extract, and flags differences. CalculateAges works on the record in hand, so the
  // loop dresses PO.Working and Xtr.V as each insured in turn.
  if (!PO.Head || !PO.Head->Next) {
    // No further insured: the extract's values and the keys stay as they
    // are; the cursors go to the first insured and back, as below.
    tPORecord* const current = PO.Current;
    tRINode* const riHead = RI.Head;
    tRINode* const riCurrent = RI.Current;
    // The first insured's record is loaded only to stay loaded when there
    // is no record in hand; otherwise the record in hand replaces it.
    if (!current) PO.FirstPointer();
    PO.Current = current;
    PO.LoadCurrent();
    RI.Head = riHead;
    RI.Current = riCurrent;
    return;
  }
  SaveExtractAndPointers(p, t, inputs);
  if (!PO.Head) {
    RestoreExtractAndPointers(p, t, inputs);
    return;
  }
  // The first insured's policy date is used for the further insureds too, so their ages are
  // calculated at the same date.
  const int32_t policyDate = POPolicyDate(PO.Head->Values);
  const char basis = AgeBasis(p);
  // CalculateAges writes the first insured's age into the head when the
  // record in hand is the first insured's: the record stands for the
  // insured being recalculated, so the head keeps its own.
  const uint8_t headAge = POIssueAge(PO.Head->Values);
  try {
    for (tPORecord* node = PO.Head->Next; node; node = node->Next) {
      p.PolicyKeyParts = node->Values.Key.KeySuffix;
      tInsuredExtractValues& x = InsuredExtract(selection, node);
      // An insured without extract values has nothing to compare and is skipped.
      if (!x.Present) continue;
      PO.Current = node;
      PO.LoadCurrent();
      Xtr.V.Birthdate = x.BirthDate;
      Xtr.V.KeyParts = node->Values.Key.KeySuffix;
      Xtr.V.IssueAge = x.IssueAge;
      // Changes the working copy alone; it is not encoded, so the insured's stored date stays.
      PO.Working.Values.Date1 = policyDate;
      CalculateAges(p, selection, false, basis);
      // The recalculated age replaces the one in the insured's entry before the comparison: 40
      // here against a stored 39 sets the flag.
      x.IssueAge = Xtr.V.IssueAge;
      if (x.IssueAge != POIssueAge(node->Values)) p.ChangeFlags.Flags[kFurtherInsuredAgeFlag] = 1;
      for (tRINode* ri = PO.Head->Coverages; ri; ri = ri->Next)
        if (RIRatingAge(ri->Values) != x.RatingAge) p.ChangeFlags.Flags[kFurtherInsuredAgeFlag] = 1;
    }
  } catch (...) {
    // The head's age goes back before the cursors do, because restoring them loads the PO record
    // from the list and would otherwise pick up the changed age.
    POIssueAge(PO.Head->Values) = headAge;
    RestoreExtractAndPointers(p, t, inputs);
    throw;
  }
  POIssueAge(PO.Head->Values) = headAge;
  RestoreExtractAndPointers(p, t, inputs);
}

// True when the stored issue age plus the stored years since underwriting gives the calculated
// age: 40 and 5 agree with 45, not with 46. Message 749 is sent when the years differ although the
// calculated age equals the issue age.
bool AgeBasisConsistent(const tSelectionState& selection) {
  tPODecodedValues& po = PO.Working.Values;
  const int calculated = selection.AssemblyAges.YearsSinceUW;
  // Called for its range check alone; the result is dropped.
  SignedYears(calculated);
  const int ysu = POYearsSinceUW(po);
  if (ysu != calculated && selection.AssemblyAges.IssueAgeForRI == POIssueAge(po))
    EngineMessage('E', 2, 749, 1, tMessageAbout::RiderOrBase,
                  "PO:" + std::to_string(ysu) + " calculated:" + std::to_string(calculated));
  return POIssueAge(po) + ysu == selection.AssemblyAges.IssueAgeForRI;
}

// Decides by a chain of tests whose order matters: a re-entry that explains the age, or an extract
// rating age equal to the issue age, ends it with no change before the consistency test can send
// its message.
bool RatingAgeChanged(tPolicyInHand& p, tTransactionState& t, tSelectionState& selection, tRunInputs& inputs) {
  RecalculateInsuredAges(p, t, selection, inputs);
  // Runs after the further insureds, so the ages left in `selection` are those of the record in
  // hand.
  CalculateAges(p, selection, false, AgeBasis(p));
  tPODecodedValues& po = PO.Working.Values;
  const int issueAge = POIssueAge(po);
  const int forRI = selection.AssemblyAges.IssueAgeForRI;
  const int count = ReentryCount(po);
  // Takes the elapsed re-entry periods off the issue age: 55 with 2 re-entries of 10 years gives
  // 35, and a calculated age of 35 is then no change. The product is formed in 64 bits so it
  // cannot overflow.
  if (count > 0 && issueAge - static_cast<int64_t>(ReentryPeriodYears(p)) * count == forRI) return false;
  if (issueAge == Xtr.V.RatingAge) return false;
  const bool consistent = AgeBasisConsistent(selection);
  if (forRI != issueAge && !consistent) return true;
  // An inconsistent case gets here only with the calculated age equal to the issue age, so
  // differing years decide, and then just when both statuses are in the tested group.
  if (selection.AssemblyAges.YearsSinceUW != POYearsSinceUW(po) && !consistent &&
      StatusCheck.IsStatus71to72or82to83(po.Status) && StatusCheck.IsStatus71to72or82to83(Xtr.V.StatusRecord))
    return true;
  return RIRatingAge(RI.Working.Values) != Xtr.V.RatingAge;
}

// A policy already past error level 2 is left alone, since it is being discarded.
void CheckAge(tPolicyInHand& p, tTransactionState& t, tSelectionState& selection, tRunInputs& inputs) {
  ShowProcedureName("CH CheckAge");
  if (p.PolicyErrorLevel > 2) return;
  if (RatingAgeChanged(p, t, selection, inputs)) {
    RecordChange(1000, "", Code2("AC"), p.ChangeFlags.PendingTrxCode, 15);
    p.ChangeFlags.Flags[kRatingAgeFlag] = 1;
    SetReason(p, "CH");
    const bool keepsDate = t.UnderwritingOptions.AgeChangeKeepsChangeDate;
    // Otherwise the change takes effect from the policy date, replacing the change date set so
    // far.
    if (!StatusCheck.XtrCodeIsS() && !StatusCheck.XtrCodeIsMNS() && !keepsDate)
      p.ChangeDate = POPolicyDate(PO.Working.Values);
  }
  // Compared separately from the rating age: a different issue age sets its two flags without
  // setting a reason or a transaction code.
  if (POIssueAge(PO.Working.Values) != Xtr.V.IssueAge) {
    p.ChangeFlags.Flags[kIssueAgeFlag] = 1;
    p.ChangeFlags.Flags[kIssueAgeFlag2] = 1;
  }
}

// ---- Smoker, class and ratings ------------------------------------------------------------------

void CheckOtherTY(tPolicyInHand& p, uint16_t field) {
  ShowProcedureName("CH CheckOtherTY");
  // Acts just when the changed field doubles as a user code, and not for the extract codes this
  // test excludes.
  if (StatusCheck.XtrCodeIsMNSOrRebuild() || !IsTreatyUserCode(field)) return;
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  // The letter goes into both the decoded values and the buffer, so the two agree when the record
  // is used again.
  Xtr.V.MANxxxxxxxxxxx_ = 'S';
  Xtr.PutChar(MANxxxxxxxxxxx_, 'S');
  p.ExtractDate = policyDate;
  EngineMessage('E', 1, 330, 0, tMessageAbout::Policy, "");
  const int32_t initial = CompanySetUp.InitialDate;
  // Raises the change date to the latest of itself, the initial date and the policy date, with a
  // message per step: as plain numbers, 90 with initial 100 and policy 120 goes to 100, then 120.
  if (initial > Xtr.V.CH) {
    Xtr.V.CH = initial;
    EngineMessage('E', 1, 331, 0, tMessageAbout::Policy, DateToText(initial, 2));
  }
  if (policyDate > initial && policyDate > Xtr.V.CH) {
    Xtr.V.CH = policyDate;
    EngineMessage('E', 1, 331, 0, tMessageAbout::Policy, DateToText(policyDate, 2));
  }
  p.ChangeDate = Xtr.V.CH;
}

// Walks the insureds and their extract records side by side. Without `update` it records smoker
// differences; with it, it writes the smoker and class letters whose flags are set into the PO and
// RI records.
void CheckSmokerCode(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs,
                     bool update) {
  ShowProcedureName("CH CheckSmokerCode");
  if (!PO.Head) return;
  WithReadAhead(p, inputs, [&run, &p, &inputs, &selection, update](tExtractAndCursors& place) {
    tPORecord* node = PO.Head;
    PO.Current = node;
    // Stops at the first insured whose stored sort key is not that of the extract record in hand,
    // which keeps the walk within matching records.
    while (node && Xtr.CurrentRecord <= Xtr.RecordCount && InsuredExtract(selection, node).SortKey == p.PolicySortKey) {
      if (p.PolicyKeyParts.KeyByte13 == node->Values.Key.KeySuffix.KeyByte13) {
        tInsuredExtractValues& x = InsuredExtract(selection, node);
        if (update) {
          PO.Current = node;
          PO.LoadCurrent();
          if (p.ChangeFlags.Flags[kSmokerFlag]) POSmokerCode(PO.Working.Values) = x.SmokerCode;
          // PO.Working is a copy; without encoding, the new letter would not reach the list.
          PO.EncodeRecord(*node);
          for (tRINode* ri = node->Coverages; ri; ri = ri->Next) {
            // The flags do not change inside the loop, so with neither set it ends at the first
            // coverage.
            if (!p.ChangeFlags.Flags[kSmokerFlag] && !p.ChangeFlags.Flags[kClassFlag]) break;
            RI.Current = ri;
            RI.LoadCurrent();
            if (p.ChangeFlags.Flags[kSmokerFlag])
              RISmokerByte(RI.Working.Values) = static_cast<uint8_t>(ExtractSmoker());
            if (p.ChangeFlags.Flags[kClassFlag])
              RIClassByte(RI.Working.Values) = static_cast<uint8_t>(ExtractClass());
            RI.EncodeRecord();
          }
          RI.Head = RI.Current = PO.Head->Coverages;
          if (RI.Current) RI.LoadCurrent();
        } else if (Xtr.Has(SMxxx_)) {
          const char poSmoker = Letter(POSmokerCode(PO.Working.Values));
          if (poSmoker != ExtractSmoker() && x.SmokerCode == ' ') {
            EngineMessage('E', 1, 404, 0, tMessageAbout::Policy, std::string("PO:") + poSmoker);
            // The update pass writes this value into the PO record, so a blank is filled here with
            // the known letter.
            x.SmokerCode = poSmoker;
          }
          // The insured's own record holds the code before the change.
          const char before = Letter(POSmokerCode(node->Values));
          if (ExtractSmoker() != before)
            RecordChange(1009,
                         "(" + node->Values.Key.KeySuffix.Form2 + ") " + std::string(1, before) + " to " +
                             std::string(1, ExtractSmoker()),
                         Code2("NS"), p.ChangeFlags.PendingTrxCode, 1);
        }
      }
      node = node->Next;
      PO.Current = node;
      // Ends before a read that would go past the last record.
      if (!node || Xtr.CurrentRecord >= Xtr.RecordCount) break;
      place.TakeValuesBeforeRead(p, inputs);
      GetNextVERecord(run, p, inputs, false);
    }
  });
}

// Relies on the smoker and class flags that CheckClass set earlier; with neither set, no letter
// changes.
void UpdateSmokerCode(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs) {
  ShowProcedureName("CH UpdateSmokerCode");
  CheckSmokerCode(run, p, selection, inputs, true);
}

// Texts are padded to fixed widths so that comparing them does not depend on trailing blanks: "A"
// is held as "A" and one blank.
tDisabilityRecord ExtractDisability() {
  tDisabilityRecord d;
  const tXtrCalculatedType& v = Xtr.V;
  d.Present = v.DisabilityPresent ? 1 : 0;
  d.PeriodIndicator = v.PeriodChoice;
  PaddedInto(d.OccupationClass, v.OccupationText, 2);
  d.BenefitKind1 = Letter(v.PeriodLetter[1]);
  d.BenefitKind2 = Letter(v.PeriodLetter[2]);
  d.BenefitPeriod1 = v.PeriodNumber[1];
  d.BenefitPeriod2 = v.PeriodNumber[2];
  d.EliminationPeriod = v.EliminationNumber;
  PaddedInto(d.BenefitText1, v.PeriodText[1], 3);
  PaddedInto(d.BenefitText2, v.PeriodText[2], 3);
  PaddedInto(d.EliminationText, v.EliminationText, 3);
  d.EliminationDigits = FormatPictureText("####", v.EliminationNumber);
  return d;
}

std::string DisabilityChangeText(const tDisabilityRecord& po, const std::string& rawBenefitCode,
                                 const std::string& rawElimination, uint16_t number) {
  constexpr size_t kLimit = 24;
  // Indicator 1 or 2 picks the matching period text; any other value leaves the period empty.
  const std::string period = po.PeriodIndicator == 1 ? po.BenefitText1 : po.PeriodIndicator == 2 ? po.BenefitText2 : "";
  std::string text;
  for (const std::string& piece : {po.OccupationClass, std::string(" "), period, std::string(" "), po.EliminationText,
                                   std::string(" "), std::string("> to <"), rawBenefitCode, std::string(" "),
                                   rawElimination, std::string(" ")})
    AppendWithin(text, piece, kLimit);
  // Added after the limit, so the number and closing bracket are not cut. Stored texts of 2, 3 and
  // 3 characters, the raw codes of 2 and 3 and the separators fill the 24 exactly.
  return text + FormatPictureText("BBBB", number) + ">";
}

// Rounds, groups the whole part by thousands and pads on the left to `width`; a longer text is not
// cut. The sign is taken off first, because floor(-1.25) is -2, not -1.
std::string NumberText(double value, int width, int decimals) {
  const double rounded = RoundDecimals(decimals, value);
  const bool negative = rounded < 0;
  const double magnitude = std::fabs(rounded);
  std::string text;
  FormatThousands(static_cast<int64_t>(std::floor(magnitude)), text);
  if (decimals > 0) {
    const double scale = std::pow(10.0, decimals);
    // Rounded rather than truncated: 0.29 times 100 is slightly below 29 in binary and would
    // otherwise give 28.
    const int64_t fraction = static_cast<int64_t>(std::llround((magnitude - std::floor(magnitude)) * scale));
    std::string digits = std::to_string(fraction);
    // Leading zeros are restored here: a fraction of 5 with two decimals becomes ".05", not ".5".
    text += "." + std::string(static_cast<size_t>(decimals) - std::min(digits.size(), static_cast<size_t>(decimals)), '0') +
            digits;
  }
  if (negative) text = "-" + text;
  if (static_cast<int>(text.size()) < width) text = std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
  return text;
}

// The coverage's ratings come first, the extract's after "to". Stored 1500 shows as 1.500 and 250
// cents as 2.50, so RI.Working must still hold the old values.
std::string RatingChangeText() {
  tRIDecodedValues& ri = RI.Working.Values;
  const tXtrCalculatedType& x = Xtr.V;
  return NumberText(RIRatingFactor(ri) / 1000.0, 5, 3) + " " +
         NumberText(RIFlatExtra1Cents(ri) / 100.0, 5, 2) + " for " +
         NumberText(RIFlatExtra1Code(ri), 0, 0) + " years;" + NumberText(RIFlatExtra2Cents(ri) / 100.0, 5, 2) +
         " for " + NumberText(RIFlatExtra2Code(ri), 0, 0) + " years to " + NumberText(x.TableRating / 1000.0, 5, 3) +
         " " + NumberText(x.FlatExtra1Rate / 100.0, 5, 2) + " for " + NumberText(x.FlatExtra1Years, 0, 0) + " years;" +
         NumberText(x.FlatExtra2Rate / 100.0, 5, 2) + " for " + NumberText(x.FlatExtra2Years, 0, 0) + " years";
}

void SetTableRatingCodes(tPolicyInHand& p) {
  p.ChangeFlags.Flags[kTableRatingFlag] = 1;
  SetReason(p, "CH");
  // A pending "CC" takes precedence and is kept; other codes give way to "TB".
  if (CodeText(p.ChangeFlags.PendingTrxCode) != "CC") p.ChangeFlags.PendingTrxCode = Code2("TB");
}

// Runs the underwriting comparisons for the first insured and hands joint records on to
// CheckJointRating. It changes flags, reasons and codes, not the stored ratings.
void CheckClass(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs) {
  ShowProcedureName("CH CheckClass");
  if (p.PolicyErrorLevel > 2 || !PO.Head) return;
  FirstActiveCession();
  // CheckSmokerCode leaves RI on the first insured's first coverage,
  // loaded: it does not read the coverage before.
  RI.Head = RI.Current = PO.Head->Coverages;
  CheckSmokerCode(run, p, selection, inputs, false);
  // These refer to the shared working records, which CheckSmokerCode has just left loaded with the
  // first insured and its first coverage.
  tPODecodedValues& po = PO.Working.Values;
  tRIDecodedValues& ri = RI.Working.Values;
  // Smoker.
  const char oldSmoker = Letter(POSmokerCode(po));
  // Applies just when the change date lies before the processing date; a change dated on that day
  // or later is not recorded here.
  if (Xtr.Has(SMxxx_) && oldSmoker != ExtractSmoker() && p.ChangeDate < ProcessingDate) {
    RecordChange(1011, std::string(1, oldSmoker) + " to " + std::string(1, ExtractSmoker()), Code2("NS"),
                 p.ChangeFlags.PendingTrxCode, 3);
    p.ChangeFlags.Flags[kSmokerFlag] = 1;
    SetReason(p, "CH");
    CheckOtherTY(p, SMxxx_);
  }
  // Disability codes.
  if (Xtr.Has(OC)) {
    const tDisabilityRecord d = ExtractDisability();
    p.ChangeFlags.NewDisability = d;
    const tDisabilityRecord& had = po.Disability;
    // The period indicator, benefit kinds and texts are not compared, so a difference in those
    // alone does not set the flag.
    if (had.OccupationClass != d.OccupationClass || had.BenefitPeriod1 != d.BenefitPeriod1 ||
        had.BenefitPeriod2 != d.BenefitPeriod2 || had.EliminationPeriod != d.EliminationPeriod)
      p.ChangeFlags.Flags[kDisabilityFlag] = 1;
    SetReason(p, "CH");
  }
  // A blank class is the coverage's.
  const char riClass = RILetterOf(RIClassByte(ri));
  // Filling the blank, in values and buffer alike, also keeps the class test further down from
  // recording a change to blank.
  if (Xtr.Has(CL) && ExtractClass() == ' ' && riClass != ' ') {
    EngineMessage('E', 1, 414, 0, tMessageAbout::Policy, std::string("RI:") + riClass);
    Xtr.V.CL = riClass;
    Xtr.PutChar(CL, riClass);
  }
  if (p.ChangeFlags.Flags[kDisabilityFlag]) {
    const std::string text =
        DisabilityChangeText(po.Disability, Xtr.GetChars(OC, 2), Xtr.Has(ELxxxxA) ? Xtr.GetChars(ELxxxxA, 3) : "   ",
                             Xtr.V.EliminationNumber);
    // The pending code is copied because the same member is also handed over as the fourth
    // argument; whatever it holds afterwards is replaced by "DI".
    const std::array<char, 2> pending = p.ChangeFlags.PendingTrxCode;
    RecordChange(1015, text, pending, p.ChangeFlags.PendingTrxCode, 0);
    p.ChangeFlags.PendingTrxCode = Code2("DI");
    ChangeMask |= int64_t{1} << 10;
  }
  // Class letter.
  if (Xtr.Has(CL) && ExtractClass() != riClass) {
    RecordChange(1010, std::string(1, riClass) + " to " + std::string(1, ExtractClass()), Code2("SP"),
                 p.ChangeFlags.PendingTrxCode, 12);
    SetReason(p, "CH");
    p.ChangeFlags.Flags[kClassFlag] = 1;
    CheckOtherTY(p, CL);
  }
  // Table rating and flat extras.
  if (RatingsChanged(selection) || RIRatingFactor(ri) != Xtr.V.TableRating) {
    // Hands over the working code instead of the pending one, leaving the pending code to
    // SetTableRatingCodes, which must still see a "CC".
    RecordChange(1009, RatingChangeText(), Code2("TB"), p.PolicyState.WorkingTrxCode, 1);
    SetTableRatingCodes(p);
  }
  if (IsJointRecord(inputs.XtrEngine)) CheckJointRating(run, p, selection, inputs, false);
}

// Compares the further insureds with their extract records, or with `apply` writes the extract's
// ratings into their PO records. At least two insureds are needed; otherwise message 303 is sent
// and nothing is read.
void CheckJointRating(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs,
                      bool apply) {
  ShowProcedureName("CH CheckJointRating");
  if (!PO.Head || !PO.Head->Next) {
    EngineMessage('E', 1, 303, 0, tMessageAbout::RiderOrBase, "");
    return;
  }
  WithReadAhead(p, inputs, [&run, &p, &inputs, &selection, apply](tExtractAndCursors& place) {
    tPORecord* node = PO.Head->Next;
    PO.Current = node;
    // Kept before reading, since each read replaces the sort key; the insured's last character is
    // left out so all records of the policy match.
    const std::string policy = PolicyPart(p.PolicySortKey);
    while (node && Xtr.CurrentRecord < Xtr.RecordCount) {
      place.TakeValuesBeforeRead(p, inputs);
      GetNextVERecord(run, p, inputs, false);
      if (PolicyPart(p.PolicySortKey) != policy) break;
      // Reads on while keeping the same insured, so extract records that belong to no listed
      // insured are passed over.
      if (p.PolicyKeyParts.KeyByte13 != node->Values.Key.KeySuffix.KeyByte13) continue;
      tInsuredExtractValues& x = InsuredExtract(selection, node);
      if (apply) {
        PO.Current = node;
        PO.LoadCurrent();
        PORatingsFromExtract(PO.Working.Values);
        PO.EncodeRecord(*node);
      } else if (Xtr.V.TableRating != static_cast<uint16_t>(PORatingFactor(node->Values))) {
        SetTableRatingCodes(p);
        RecordChange(1009,
                     FormatPictureText("BBBB", static_cast<uint16_t>(PORatingFactor(node->Values))) + " to " +
                         FormatPictureText("BBBB", Xtr.V.TableRating),
                     Code2("TB"), p.ChangeFlags.PendingTrxCode, 1);
      }
      const char oldClass = Letter(POUnderwritingClass(node->Values));
      if (Xtr.Has(CL) && oldClass != x.ClassCode && StatusCheck.IsJointDeathStatus(node->Values.Status)) {
        if (apply) {
          PO.Current = node;
          PO.LoadCurrent();
          SetPORatingsFromRI(*node, RI.Working.Values);
          PORatingsFromExtract(PO.Working.Values);
          PO.EncodeRecord(*node);
        } else {
          TraceObject.WriteLine('T', 1, 1010,
                                0, "on joint record:" + std::string(1, oldClass) + " changed to " +
                                       std::string(1, x.ClassCode),
                                nullptr);
          // In the checking pass a class difference is traced and flagged, without a recorded
          // change or a new transaction code.
          p.ChangeFlags.Flags[kJointClassFlag] = 1;
        }
      }
      node = node->Next;
      PO.Current = node;
    }
  });
}

// Writes the extract's ratings into the first insured's coverages and the current PO record, after
// the further insureds of a joint policy.
void ChangeRatings(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs) {
  ShowProcedureName("CH ChangeRatings");
  if (!PO.Head) return;
  if (IsJointRecord(inputs.XtrEngine)) CheckJointRating(run, p, selection, inputs, true);
  // Taken after the joint pass, which leaves the cursors on the first insured.
  tPORecord* const current = PO.Current;
  tRINode* const riCurrent = RI.Current;
  PO.Current = PO.Head;
  for (tRINode* ri = PO.Head->Coverages; ri; ri = ri->Next) {
    const std::string plan = RIPlanCode(ri->Values);
    tRiderRecord* match = nullptr;
    for (tRiderRecord* n = p.BasePolicy; n; n = n->Next)
      if (PadRight(n->PlanCode, 10).substr(0, 10) == PadRight(plan, 10).substr(0, 10)) {
        match = n;
        break;
      }
    // p.Rider is not put back after the loop; it stays on the last rider matched.
    if (match) p.Rider = match;
    // The whole record, either layout, through the working record.
    RI.Current = ri;
    RI.LoadCurrent();
    // A coverage is encoded just when UpdateRIRatings reports a change; `match` is null when no
    // rider has its plan.
    if (UpdateRIRatings(p, selection, RI.Working, match)) RI.EncodeRecord();
  }
  // Loads the earlier coverage again, so RI.Working shows its new ratings instead of the last
  // coverage walked.
  RI.Current = riCurrent;
  if (RI.Current) RI.LoadCurrent();
  PO.Current = current;
  if (PO.Current) {
    PORatingsFromExtract(PO.Working.Values);
    PO.EncodeRecord(*PO.Current);
  }
}
