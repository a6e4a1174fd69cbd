// The coverage and cession steps of a transaction: one X3 per coverage with
// its face for the date and trailer overrides, then per cession the final
// transaction code, the recapture tests, the premium pieces and one X4/X5
// pair. The transaction writer (reinsurance/trxwriting.h) calls them for
// each coverage; change detection calls the rating checks.
//
// Units: coveragetransactions.cpp (WriteRider, the expiry check, the
// cession reordering, the ratings), trxface.cpp (the transaction face and
// trailer overrides), cessiontransactions.cpp (the cession step and its
// recapture tests).
//
// A policy year is an int, checked here before it reaches a byte (above 255
// throws tEngineRangeError: the driver fails the policy at level 3).
// Failures reach the policy's error level; a value that does not fit an
// X-record field throws for the driver to fail the policy with.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "files/treaty.h"
#include "records/txrecords.h"

struct tEngineRun;
struct tPolicyInHand;
struct tSelectionState;
struct tTransactionState;
struct tAllocationState;
struct tPricingState;
struct tRunInputs;
struct tRiderRecord;
struct tRINode;
struct tRENode;

// ---- Values the engine fills before a transaction ------------------------------------

// Company options the coverage steps read (set from the company's
// ENGINE.CNF by reinsurance/engineoptions.h); all off by default.
struct tTrxFaceOptions {
  bool PremiumTrailer = false;      // the premium trailer applies in every policy year
  uint8_t TrailerMode = 0;          // 0, 1 or 2 (2: from policy year 2 on)
  bool PolicyYearTrailers = false;  // trailer durations are policy years alone
  bool ResetCessions = false;       // cessions above the direct face are rescaled
  bool ExtractPremiums = false;     // a trailer premium blanks the extract's premium field
  bool RIFaces = false;             // the base cash value from the RI face and amount at risk
  bool SplitSubstandard = false;    // a rider's premium override is split by its class
  bool InitialDates = false;        // not-taken cessions count the company's initial date
};

// Values of the extract record in hand that the coverage and cession steps
// read beyond files/extractview.h.
struct tTrxExtract {
  int32_t CashValue = 0;            // the whole cash value
  int16_t SubstandardClass = 1000;  // 1000: standard
  bool HasPremiumField = false;
  std::string PremiumField;         // filled with '0' when a trailer premium replaces it
  std::string Participation = "  ";  // blank: the extract names none
  std::string Reinsurer = "  ";      // blank: the extract names none
  bool SingleCession = false;        // the single-cession switch
  bool SingleTransaction = false;    // the single-transaction switch
  bool ConversionText = false;       // the extract carries a conversion text
  char CessionType = 'O';            // the extract's cession type letter
};

// What the cession step keeps beside a cession node that the stored record
// does not hold: the participation code, the renewal-listed flag, the
// premium flag byte, the reissue mark and the treaty-not-found flag (the
// participation code is the reinsurer code; the record keeps no other). A
// node made again for a cession of another key starts with fresh marks.
struct tCessionMarks {
  bool RenewalListed = false;
  uint8_t PremiumFlag = 1;
  bool Reissue = false;
  bool TreatyNotFound = false;
};
// The marks of a node with the key of the cession they were made for: a
// node freed and made again for another cession starts with fresh marks.
struct tCessionMarkEntry {
  std::string Key;
  tCessionMarks Marks;
};
tCessionMarks& CessionMarks(tTransactionState& t, const tRENode* cession);
// Forgets every cession's marks (the driver calls it between policies).
void ResetCessionMarks(tTransactionState& t);

// The recapture terms of a treaty record: image offsets 712 (date rule: 1
// policy date + term years, 2 the term as a date, 3 the anniversary after
// the term date), 713 (32-bit term: a policy year 1 to 99, a date above
// 100), 213 (recapture by amount), 214 (recapture by term), 216 (no amount
// limit) and 217 (32-bit amount limit).
struct tRecaptureLimits {
  int32_t AmountLimit = 0;
  bool NoAmountLimit = false;
  int32_t Term = 0;
  bool ByAmount = false;
  bool ByTerm = false;
  uint8_t DateRule = 0;
};
inline constexpr size_t kTYImageRecaptureDateRule = 712;
inline constexpr size_t kTYImageRecaptureTerm = 713;
inline constexpr size_t kTYImageRecaptureByAmount = 213;
inline constexpr size_t kTYImageRecaptureByTerm = 214;
tRecaptureLimits RecaptureLimitsOf(const tTreatyImage& treaty);

// Routines the cession step calls in the allocation and the amount units;
// a test may install its own (unset: the engine's, reinsurance/insuredpolicies.h).
struct tCessionHooks {
  std::function<void(bool lifeFlag)> FindOtherCessionsOnLife;
  std::function<bool()> AdditionalCoverages;  // another coverage of the life has the cession
  std::function<bool()> PlanHasSecondLife;    // the coverage's plan has the second-life flag
  std::function<bool()> POLifeFlag;           // the PO record's life flag
  // Unset: WriteCessionAmounts (a test records the calls instead).
  std::function<void(const std::string& code, const std::string& reason, const tTXFactorBlock& factors,
                     bool premium, bool change)>
      WriteAmounts;
};

// ---- Coverage transactions -------------------------------------------------------------

// Writes the coverage `rider` for the transaction: its X3 record and its
// cessions (WriteRiderReinsurance). ReversalMode, the factor block, the
// switches and CurrentTrx's policy year are as they were on every way out.
// The coverage step of the transaction writer (tCoverageStep): reads the
// run's rider-expiry hook, the selection and the run inputs.
void WriteRider(const tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                tPricingState& pricing, tSelectionState& s, const tRunInputs& inputs, int policyYear,
                tRiderRecord* rider, const std::string& code, const std::string& reason, bool keepRider, int32_t date);
// Whether the coverage `rider` had expired before this transaction. A
// coverage that runs out now is marked expired (RI status 4, its cessions,
// the PO status or rider bit), and code, reason, date and the transaction
// state are turned into the reversal of its expiry for the year before;
// false is returned so that it is written once more. The run's
// IsRiderExpired hook decides; the cessions take the selection's statuses.
bool CheckRiderExpiry(const tEngineRun& run, tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s,
                      tRiderRecord* rider, std::string& code, std::string& reason, int policyYear, int32_t& date);
// `mask` without the bit of rider n (bit n-1); the other bits kept.
uint16_t ClearRiderBit(uint16_t mask, int rider);
// Reorders the cessions of the current RI record: in-force cessions to the
// front, each node keeping its cession number, position and marks; a
// cession moved to the back gets bit 7 on its status. The RI record's
// cession count becomes the number in force.
void RestructureRE(tTransactionState& t);
// The RI record's table rating or flat extra of either group differs from
// the extract's (the insured's extract values the selection keeps).
bool RatingsChanged(tSelectionState& s);
// Puts the extract's ratings into `ri` (the insured's flat extras from the
// selection); true when its class changed.
bool UpdateRIRatings(const tPolicyInHand& p, tSelectionState& s, tRINode& ri, tRiderRecord* rider);

// ---- Transaction face and trailer overrides -------------------------------------------

// The transaction face of the coverage or cession for `date` and its
// trailer overrides (YearsAdjust set); true: the caller writes nothing for
// it. The base cash value is taken from the RI record while FaceChangeDate
// (the date the policy's face last changed) is not before `date`. The
// trailer search reads the run inputs (the policy paths of the trailer file).
bool SetTrxFace(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                const tRunInputs& inputs, const std::string& code, bool first, int32_t date);
// YearsAdjust for `code`: the PO record's years since underwriting (0 with
// policy-year trailers), plus 1 for an anniversary reversal on the change
// date of a cession paid to it without override values.
uint8_t ComputeYearsAdjust(const tPolicyInHand& p, const tTransactionState& t, const std::string& code);
// The in-force override kinds without a trailer value, "AAR;CV;..." (empty:
// none, or none to report).
std::string MissingOverrideKinds(const tPolicyInHand& p, const tTransactionState& t, const tPricingState& pricing);
// Message 501 for `kinds`; true when the transaction is refused.
bool ReportMissingTrailers(tPolicyInHand& p, const tTransactionState& t, const tPricingState& pricing,
                           const std::string& kinds, const std::string& code);
// A rider's premium override (without an extra-premium override) split by
// the RI class above standard: premium / (class / 1000), and the extra
// premium (class - 1000) x that premium / 1000; under the switch only.
void SplitPremiumOverrideByClass(const tPolicyInHand& p, const tTransactionState& t, tRiderRecord& rider);
// Rescales the cessions and the transaction face when the reinsurers
// together hold more than the direct face.
void ResetCededToDirectFace(const tPolicyInHand& p);
// The trailer overrides apply to the transaction in hand.
bool TrailerModeApplies(const tPolicyInHand& p, const tTransactionState& t);

// ---- Cession transactions --------------------------------------------------------------

// Writes the cessions of the coverage `rider`: per cession the code, the
// recapture tests, the pieces and an X4/X5 pair with its key record.
// Reads the selection (the same-life search, the retention limit) and the
// run inputs (the extract's values).
void WriteRiderReinsurance(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                           const tSelectionState& selection, const tRunInputs& inputs, int policyYear,
                           tRiderRecord* rider, const std::string& code, const std::string& reason, bool first,
                           int32_t date);
// The future participation list holds the current cession's reinsurer and treaty name.
bool InFutureRPList(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s);
// Another cession of the policy's first coverage has `reinsurer` as its code.
bool OtherCessionForCode(const std::string& reinsurer);

// Steps of the cession step, open for the engine's tests. The cession is
// RE's working record, the coverage Rider; `code` and `reason` are the
// step's own, the cession's code is CurrentTrxCode.
struct tCessionFlags {
  bool Premium = false;
  bool Change = false;
};
// The three recapture tests of the treaty in hand; a recapture found makes
// the cession "RC" (now) or "rc" (deferred to its date). The trace shows
// the retention limit of the selection.
void CheckRecaptureLimit(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& selection,
                         const std::string& code, std::string& reason, tCessionFlags& flags, int32_t date);
// The retention record of a recapture: the company's own share written
// "RC"/"NB"; a recaptured extract status runs the same-life search (the
// selection read, the allocation's same-life state changed).
void WriteRetentionRecord(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, const tSelectionState& selection,
                          std::string& reason, tCessionFlags& flags);
// The change flag and, off the change date, the code of a recapture cession.
void SetRecaptureCodeByDate(tPolicyInHand& p, tCessionFlags& flags);
// The steps after the cession's code and flags are settled: the recapture
// tests, the pieces (or the zero-amount rules), the last code changes, the
// X4/X5 pair and the retention record, the cession encoded.
void WriteCessionAfterAmounts(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                              const tSelectionState& selection, const tRunInputs& inputs, int policyYear,
                              tRiderRecord* rider, const std::string& code, const std::string& reason, int32_t date,
                              tCessionFlags& flags);
// The premium switch and both flags := value.
void SetTrxFlags(tPolicyInHand& p, tCessionFlags& flags, bool value);
// RebuiltPlacementStart (the transactions state) is the date a placement
// made again by a rebuild starts at when the rebuild's reversal went back
// before the change date (0 otherwise): while it is set, a cession paid to
// it is taken as on the change date.

// The cession continues the last one written (no new premium).
bool SameAsLastCession(const tPolicyInHand& p, tTransactionState& t, int policyYear, const std::string& code);
// The cession's paid-to date and pieces: priced when it has a ceded amount,
// else the zero-amount rules ("DC" stops by offset as "OF", any other code
// is not taken).
void CededAmountsOrStop(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                        int policyYear, const std::string& code, const std::string& reason, tCessionFlags& flags,
                        int32_t date);
