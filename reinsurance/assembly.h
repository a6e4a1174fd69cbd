// Policy assembly: before anything is priced or changed, the engine puts
// the policy in hand together in memory from the in-force files: its PO
// records (one per insured, read by the extract's key), the RI record of
// every coverage whose rider bit is set and the RE records (cessions) of
// each, with the cession totals per coverage, one coverage node per
// in-force coverage in the coverage list, and the checks that the in-force
// records and the extract agree. Later steps read only this picture.
//
// The routines work on the file objects PO, RI, RE, TY and Xtr, and on
// the objects they take as parameters: the run, the policy in hand (`p`,
// the coverage list and its state), the selection state (`s`, the side
// tables below and the assembly's options and ages), the transaction state
// and the run's inputs, each const where the routine only reads it. Only
// the rider-expiry hook, called without them, takes the policy in hand and
// its selection state from their accessors. Messages go to the error object;
// a level-3 message fails the policy (the driver discards it). Values that
// do not fit their field throw tEngineRangeError (the driver fails the
// policy at level 3 and goes on with the next one). Nothing is written to a
// file here: changed records are marked in their nodes and the driver
// writes them back when the policy is finished.
#pragma once
#include <cstdint>
#include <string>

#include "files/planheader.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/insuredname.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginerun.h"

struct tRunInputs;
struct tSelectionState;
struct tTransactionState;
struct tXtrEngineValues;

// Switches of the assembly that the configuration sets (all off until
// then).
struct tAssemblyOptions {
  // Cession amounts above the coverage face (message 763) are corrected:
  // the cessions scaled to the face, or with RaiseRIFace the face raised to
  // their sum.
  bool CorrectCessionAmounts = false;
  bool RaiseRIFace = false;
  // Days by which the policy date may move for an extract issue age to
  // agree with the age from the birth date.
  int32_t AgeToleranceDays = 0;
  // Re-entries: the extract's issue age is recomputed from the original
  // date; years since underwriting counted by days (method 2).
  bool RecomputeReentryAge = false;
  bool YearsSinceUWByDays = false;
};

// Ages the change checks share with the assembly (CalculateAges).
struct tAssemblyAges {
  uint8_t AgeFromBirth = 0;
  uint8_t IssueAgeToKeep = 0;
  uint8_t IssueAgeForRI = 0;
  int YearsSinceUW = 0;
  uint8_t AgeAtOriginalDate = 0;
  uint8_t OriginalRatingAge = 0;
};

// The five cession totals of a coverage, and what each cession took from
// its treaty; kept beside the lists for the policy in hand.
struct tCoverageTotals {
  int64_t AmountAtRisk = 0;       // sum of the cessions' amounts at risk
  int64_t Ceded = 0;              // sum of their ceded amounts
  int64_t OtherAmountAtRisk = 0;  // the same over reinsurers other than the company
  int64_t OtherCeded = 0;
  int64_t Recapture = 0;          // cessions from the first of a recapture kind on
};
struct tCessionTreaty {
  char Band = ' ';
  std::string TreatyName;
  char KindLetter = ' ';
  tRecaptureTerms Terms;
  bool RecaptureEligible = false;
  bool TreatyNotFound = false;
};
tCoverageTotals& CoverageTotals(tSelectionState& s, const tRINode* coverage);
tCessionTreaty& CessionTreaty(tSelectionState& s, const tRENode* cession);

// The extract values kept beside a PO node for the change checks.
struct tInsuredExtractValues {
  bool Present = false;
  tFlagGroup Status{};
  int32_t BirthDate = 0;
  int32_t Face = 0;
  uint8_t IssueAge = 0;
  uint8_t RatingAge = 0;
  char ModeLetter = ' ';
  std::string LifeIndexNumber;  // 20
  std::string AliasID;          // 20
  std::string AssumedTreaty;    // 10
  std::string User;             // 50
  std::string CoverageID;       // 50
  std::string SortKey;          // 28
  char Sex = 0;                 // the insured's sex letter (0: not given)
  std::string Residence;        // 2; blank: not given
  // Ratings: factor in thousandths, flat-extra codes and hundredths.
  int16_t RatingFactor = 1000;
  uint8_t FlatExtra1Code = 0, FlatExtra2Code = 0;
  int16_t FlatExtra1 = 0, FlatExtra2 = 0;
  // The insured's name as the extract record gives it (the name check).
  tInsuredName Name;
  // Underwriting letters (blank when the layout has no such field).
  char SmokerCode = ' ', ClassCode = ' ';
};
tInsuredExtractValues& InsuredExtract(tSelectionState& s, const tPORecord* node);
// The extract values kept for `node` (nullptr: none kept).
const tInsuredExtractValues* KeptInsuredExtract(const tSelectionState& s, const tPORecord* node);

// Forgets the side tables of the policy before (the lists are freed by the
// driver).
void ResetAssembly(tSelectionState& s);

// ---- In-force records ------------------------------------------------------------------------

// Reads every PO record of the extract's policy; PolicyState.NotInforce
// when none is found or the record is not taken while the extract is not
// (message 415); a record flagged as without coverage is taken as status 1
// (message 306; the policy keys set as the run sets them).
void GetPORecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, const tRunInputs& inputs);
// Reads the base coverage and the riders with their cessions and builds
// the coverage list (`renewal`: a renewal-only policy, no extract records
// to look up).
void ReadRIRERecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                     tRunInputs& inputs, bool renewal);
// The RI and RE records of every coverage of the list (and of the further
// insureds); the PO and RI cursors back on the first insured afterwards.
// The further insureds' extract records are read as the run reads them
// (`run`, the inputs' extract values).
void ReadRiderRecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                      tRunInputs& inputs, bool renewal);
// The rider bits of the PO working record: each rider's RI record is read;
// a coverage whose record is changed, flagged or unusable is dropped
// (message 762, the bit cleared); the others get a coverage node.
void RiderList(tPolicyInHand& p);
// The same for a further insured whose base node has `baseParts`.
void RiderList(tPolicyInHand& p, const tKeySuffix& baseParts);
// The extract records of the policy's further insureds: each further PO
// record is looked up (missing: message 761, the insured left out), its
// extract record found ahead (CheckForVERecords) and its base coverage and
// riders added to the list. The extract is back on the policy's first
// record and the policy keys as they were afterwards, also after a failed
// read (which stops the run at level 4). Reads as ReadRiderRecords.
void ReadJointInsuredIFRecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                               tRunInputs& inputs, bool renewal);
// Reads ahead for the insured's extract record: found, the PO node in hand
// takes its values; not found (the next policy reached or the extract
// ended): message 316 (level 3; level 2 for M, N, S and rebuilds). Does
// not reposition the extract (the caller does). Reads as ReadRiderRecords.
void CheckForVERecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                       tRunInputs& inputs, const tKeySuffix& insuredParts);
// The cessions of the RI working record: read, treaty values copied, the
// totals summed, the extract's cession number taken (748) and the sum of
// ceded amounts checked against the face (763, corrected under the
// options).
void ReadRERecord(tPolicyInHand& p, tSelectionState& s);
// Whether the cession in RE's working record may be recaptured under the
// treaty terms in hand.
bool IsREEligibleForRecapture(const tREDecodedValues& cession, const tRecaptureTerms& terms);
// The PO node's rider bitmask as it was read (before RiderList dropped bits).
uint16_t RiderMaskAsRead(const tPORecord& node);
// Appends a coverage node for the RI working record (unless the list holds
// one for the insured and rider number); Rider := the node.
void BuildNewRider(tPolicyInHand& p, const tKeySuffix& keyParts);
// Whether the extract record in hand is a joint insured's (joint code "J")
// or a code-"A" record; false when the layout has no joint-code field.
bool IsJointRecord(const tXtrEngineValues& xtrEngine);
bool IsCodeARecord(const tXtrEngineValues& xtrEngine);
// The insured before the one being built is marked "another insured
// follows" (its working record encoded, the head marked changed with it;
// nothing when its record says so already).
void MarkCurrentInsured(tPORecord& node);
// A coverage node for the insured of the extract record in hand, from the
// extract's plan, face and rating (nothing for a joint-death status); it
// ends the coverage list.
void RebuildInsuredCoverage(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tRunInputs& inputs);
// The PO node in hand takes the extract's values; then, for a joint
// record, the further insureds that follow in the extract and have no
// usable PO record (none, or one marked unused) are built from their
// extract records: a PO node each, its base coverage, RI record and
// benefits. The extract is back on the policy's first record with its
// decoded values and the policy keys as they were afterwards, also after a
// failed read (tEngineIOError, which stops the run).
void CheckForJoint(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                   tRunInputs& inputs);
// Message 702 for each record of the policy last changed outside the
// engine (a change-stamp user code below "a").
void ReportRecordStamps();
// The extract's premium mode letter against the PO record's (a change:
// "PM", bit 30, when the treaty follows the policy's mode).
void CheckPremiumModeChange(tPolicyInHand& p, const tSelectionState& s);

// ---- Values from the extract ---------------------------------------------------------------

// The node's extract values (the insured's record in hand).
void SetPO_VE_Vars(const tPolicyInHand& p, tSelectionState& s, tTransactionState& t, tPORecord& node);
// The node's ratings (the working record when the node is PO's current
// one) from an RI record: the rating factor and the two flat extras (cents
// into hundredths of 16 bits: 655.36 or more, or below 0, is a range error).
void SetPORatingsFromRI(tPORecord& node, const tRIDecodedValues& coverage);
// The node's ratings (the working record when the node is PO's current
// one) from the extract record in hand: its table rating and flat extras.
// A table rating above 32767 is a range error (tEngineRangeError).
void SetPORatingsFromXtr(tPORecord& node);
// The face in thousands of the RI working record (kept, with message 771,
// when beyond the field) and the band 1 to 5 of `plan` for it; the
// extract's band text := "0" + band.
int SetRIFaceThousands(bool checkLimit, const tPlanImage& plan);
// The eight extract codes, each trimmed and followed by ";", cut to 50.
std::string BuildPOCodeList();
// The PO counter: the key suffix count + 1 (a full byte is a range error).
uint8_t NextPOCounter(uint8_t suffixCount);
// The extract age a against the age b from the birth date: the policy date
// moved by the age tolerance; returns the age to keep and sets
// `difference` (a - b when the tolerance explains it, else 0 and, for a
// policy not in force, message 403).
uint8_t CheckAgeAgainstBirth(const tPolicyInHand& p, const tSelectionState& s, uint8_t a, uint8_t b, int32_t policyDate,
                             int32_t birthDate, char basis, int& difference);

// Issue age, years since underwriting and rating age of the insured in
// hand from the extract and the PO working record's policy date, with the
// plan's age basis letter; `writeToPO`: into the PO working record too. A
// re-entry (status 71, 72, 82, 83) takes its ages from the original date
// (AgesForReentry: an original date after the policy date is message 305,
// one before 1900 message 307, both level 3).
void CalculateAges(const tPolicyInHand& p, tSelectionState& s, bool writeToPO, char basis);
void AgesForReentry(tSelectionState& s, char basis);

// ---- Coverage expiry -------------------------------------------------------------------------

// Whether the current coverage `Rider` has run out for a transaction of
// `code` in `policyYear`; `date` may be moved to the expiry date. Set into
// the IsRiderExpired hook by ConnectAssembly, on the run's policy `p` and
// selection state `s`.
bool RiderHasExpired(const tPolicyInHand& p, const tSelectionState& s, const std::string& code, uint8_t policyYear,
                     int32_t* date);
// Waiver limits of the coverage's plan (ages), read by RiderHasExpired for
// a coverage in waiver status; 0: no limit.
struct tWaiverLimits {
  bool WaiverPlan = false;
  uint8_t Lower = 0, Upper = 0;
};

// ---- Calculated fields -----------------------------------------------------------------------

// True when `newText`, trimmed, is not empty and differs from `oldText`.
bool TextDiffers(const std::string& oldText, const std::string& newText);
// Compares the identification fields of the PO node and its coverages with
// the insured's extract values; `update` 1 also writes them back (748).
void CompareCalculatedFields(tPolicyInHand& p, const tSelectionState& s, tPORecord& node, uint8_t update);
void CompareCoverageID(tPolicyInHand& p, tRINode& coverage, const tInsuredExtractValues& values, uint8_t update);

// Installs RiderHasExpired on the run's policy and `s` into the run's
// IsRiderExpired hook, and the reader of a coverage's waiver limits into
// `s`.
void ConnectAssembly(tEngineRun& run, tSelectionState& s);
