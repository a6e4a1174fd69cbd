// The underwriting checks of an in-force policy: ages and rating ages,
// smoker code, disability codes, class, table ratings and flat extras, and
// the ratings of joint insureds; and the two routines with which change
// application takes the new smoker code and ratings into the PO and RI
// records.
//
// A check records what differs through RecordChange (message, two-letter
// code, ChangeMask bit) and sets its ChangeFlags position; nothing is
// written to a file here. The checks do nothing once the policy has failed
// (PolicyErrorLevel above 2). A value that does not fit the field it goes
// into throws tEngineRangeError (the driver fails the policy at level 3 and
// goes on with the next one).
//
// Extract read-aheads (CheckSmokerCode, CheckJointRating) always leave the
// extract on the record that was in hand, read again, with the decoded
// values, the engine's record values and the policy keys as they were, the
// PO cursor on the first insured and the RI cursor on its first coverage;
// also when a read fails (the tEngineIOError is passed on and stops the
// run).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "files/disability.h"
#include "files/planheader.h"
#include "core/fieldcodecs.h"
#include "files/porecord.h"
#include "records/extract.h"
#include "reinsurance/extractstep.h"

struct tEngineRun;
struct tPolicyInHand;
struct tRunInputs;
struct tTransactionState;
struct tSelectionState;
struct tPORecord;
struct tRINode;

// Switches of the checks that the configuration sets (off until then).
struct tUnderwritingOptions {
  // A rating-age change keeps the extract's change date instead of going
  // back to the policy date.
  bool AgeChangeKeepsChangeDate = false;
};

// The re-entry values: the base plan's re-entry period in years and the PO
// record's re-entry count.
int32_t ReentryPeriodYears(const tPolicyInHand& p);  // of the base coverage (BasePolicy)
uint8_t ReentryCount(const tPODecodedValues& po);

// ---- Ages ------------------------------------------------------------------------------------

// Rating age changed: 1000 "AC" bit 15 (position 24, reason "CH"; the
// change date goes back to the policy date unless the action is M, N or S
// or the option keeps it). An issue age that differs from the extract's
// working issue age sets positions 0 and 12. Reads the options of `t`;
// changes the policy's flags and change date and the assembly's ages.
void CheckAge(tPolicyInHand& p, tTransactionState& t, tSelectionState& selection, tRunInputs& inputs);
// Recalculates the ages (RecalculateInsuredAges, then CalculateAges for the
// first insured, into the assembly's ages) and tells whether the rating age
// basis changed.
bool RatingAgeChanged(tPolicyInHand& p, tTransactionState& t, tSelectionState& selection, tRunInputs& inputs);
// PO issue age + years since underwriting = the issue age for the RI;
// message 749 (level 2) when only the years since underwriting differ.
// Years since underwriting outside a signed byte throw tEngineRangeError.
bool AgeBasisConsistent(const tSelectionState& selection);
// The working issue age of every further insured from its extract values
// (position 3 when it, or the rating age of a first-insured coverage,
// differs; the insureds' kept extract values of `selection`); cursors,
// extract values and keys (the policy's and the inputs' extract values) are
// put back.
void RecalculateInsuredAges(tPolicyInHand& p, tTransactionState& t, tSelectionState& selection, tRunInputs& inputs);
// The record in hand and everything the engine derived from it: where it
// lies, its decoded values, the engine's values and the policy keys; the
// PO and RI cursors beside them.
class tExtractAndCursors {
 public:
  // Keeps the policy's keys and the inputs' extract values with the rest.
  void Take(const tPolicyInHand& p, const tRunInputs& inputs);
  // Take in two steps, for a read-ahead that may read nothing: where the
  // extract stands and the cursors first; the record, its values and the
  // keys (once; a second call keeps the first) only before the first read
  // that moves the extract, while they still stand as they did at the
  // first step. A place whose values were never taken puts back only where
  // the extract stands and the cursors: nothing else moved.
  void TakePlace(const tPolicyInHand& p, const tRunInputs& inputs);
  void TakeValuesBeforeRead(const tPolicyInHand& p, const tRunInputs& inputs);
  // The values and keys as they were (into `p` and `inputs`); they move
  // back, so a place taken is put back once (by this or by PutBackRecord).
  void PutBackValues(tPolicyInHand& p, tRunInputs& inputs);
  void PutBackCursors() const;
  // The extract back on the record in hand: read again when a read-ahead
  // moved it, its buffer as it was (with what the checks changed in it),
  // the next read taking the record after it; then the values and keys. A
  // failed read is reported after all of them are back. The saved buffer
  // and values move back: a place taken is put back this way once.
  void PutBackRecord(tPolicyInHand& p, tRunInputs& inputs);

 private:
  // The engine's values, the ages read and the policy keys as they were
  // (moved back).
  void PutBackKeys(tPolicyInHand& p, tRunInputs& inputs);

  int32_t record_ = 0;
  int32_t next_ = 0;  // the record the next read takes
  bool valuesTaken_ = false;
  std::string buffer_;
  // Made only when the values are taken: most places never take them.
  std::optional<tXtrCalculatedType> values_;
  tXtrEngineValues engine_;
  uint8_t readIssue_ = 0, readActual_ = 0, readRating_ = 0;
  std::string key_, sortKey_, previousSort_, keyText_;
  tKeySuffix parts_, previousParts_;
  tPORecord* po_ = nullptr;
  tRINode* riHead_ = nullptr;
  tRINode* riCurrent_ = nullptr;
};

// Saves the PO and RI cursors, the extract's decoded values and the
// policy keys, and moves the cursors to the first insured and its first
// coverage; RestoreExtractAndPointers puts them back and reloads the PO
// working record. Kept in `t`; the keys are the policy's, the engine's
// extract values the inputs'.
void SaveExtractAndPointers(const tPolicyInHand& p, tTransactionState& t, const tRunInputs& inputs);
void RestoreExtractAndPointers(tPolicyInHand& p, tTransactionState& t, tRunInputs& inputs);

// ---- Smoker, class and ratings ---------------------------------------------------------------

// A changed sex, smoker or class field that the layout also uses as user
// code 1, 2 or 3 (a treaty selector) makes the extract a rebuild from
// issue: action "S", message 330, the change date not before the initial
// date nor the policy date (331). Nothing for actions M, N, S and rebuilds.
void CheckOtherTY(tPolicyInHand& p, uint16_t field);
// Walks the insureds of the policy in the extract. `update` false: a
// smoker code that differs from an insured's PO record is recorded (1009
// "NS" bit 1; a blank one is taken from the PO record with 404). `update`
// true: the changes found (positions 36 and 27) go into the PO and RI
// records. Reads ahead in the extract as the run reads it (`run`, the
// inputs' extract values); the insureds' kept extract values of `selection`.
void CheckSmokerCode(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs,
                     bool update = false);
void UpdateSmokerCode(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs);
// Smoker (1011 "NS" bit 3), disability codes (1015, "DI" bit 10), class
// letter (414 fill, 1010 "SP" bit 12), table rating and flat extras (1009
// "TB" bit 1) and, for a joint record, the joint insureds' ratings. Changes
// the policy's flags and codes; reads as CheckSmokerCode.
void CheckClass(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs);
// Position 38, reason "CH", the pending code "TB" unless it is "CC".
void SetTableRatingCodes(tPolicyInHand& p);
// The joint insureds' records that follow in the extract: `apply` false
// records a changed table rating (1009 "TB" bit 1) and a joint-death
// insured's changed class (trace 1010, position 4); `apply` true takes
// them into the PO records. A policy with one insured: message 303. Reads
// as CheckSmokerCode.
void CheckJointRating(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs,
                      bool apply);
// The extract's ratings into every coverage of the first insured (each
// record loaded whole into the RI working record and, when its ratings
// changed, encoded back into its node) and into the PO record in hand; a
// joint record's insureds first (read as CheckSmokerCode).
void ChangeRatings(const tEngineRun& run, tPolicyInHand& p, tSelectionState& selection, tRunInputs& inputs);

// ---- Texts -----------------------------------------------------------------------------------

// A number with `decimals` places and thousands separators, right-aligned
// in `width` (a wider number keeps all its characters).
std::string NumberText(double value, int width, int decimals);
// The 1009 text of a rating change: the RI table rating and flat extras
// "to" the extract's.
std::string RatingChangeText();
// The 1015 text of a disability change: the PO record's codes "> to <" the
// extract's raw benefit-code and elimination-period fields.
std::string DisabilityChangeText(const tDisabilityRecord& po, const std::string& rawBenefitCode,
                                 const std::string& rawElimination, uint16_t number);
// The extract's disability codes as a record.
tDisabilityRecord ExtractDisability();
