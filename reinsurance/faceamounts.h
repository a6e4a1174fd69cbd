// The cessions of a coverage after a face change: reduced (in proportion,
// by the extract's amounts or by a fresh allocation), increased through
// the new-business allocation, checked against the face, and the cessions
// a re-allocation dropped written off; a recaptured policy reinstated; a
// coverage renewed up to the base coverage's paid-to date.
//
// Every routine works on the coverage in hand: the RI working record and
// RI.Current (its cessions are RI.Current->Cessions), `Rider`, the extract
// in Xtr. A cession's amount is set as a fixed amount (a cession by ratio
// becomes one); its amount at risk is recomputed through AmountAtRisk
// (reinsurance/amountatrisk.h) and the cession goes back into its list
// through RE.EncodeRecord, which marks the node changed (written).
//
// Marks kept on the cession node: the hold mark is the node's ExtraByte
// (non-zero on a coverage's first cession: the amounts stay and only the
// amounts at risk are refreshed); the treaty-missing mark is the node's
// TreatyNotFound (reinsurance/coveragetransactions.h, CessionMarks).
//
// Treaty image byte 538 is the face-reduction rule: 1 the retained cession
// keeps its amount, 2 the coverage is allocated afresh, any other value
// reduces every cession.
//
// Failures: a value that does not fit its field throws tEngineRangeError
// (the driver fails the policy at level 3). A reduction factor whose divisor
// is 0 is 0, with message 336 (level 2) naming the coverage. Cessions that do
// not make the face after rounding give message 612 at level 3 (level 1 with
// the reduction-difference switch).
#pragma once
#include <cstdint>
#include <string>

struct tRiderRecord;
struct tAllocationState;
struct tPolicyInHand;
struct tPricingState;
struct tSelectionState;
struct tTransactionState;
struct tEngineRun;
struct tRunInputs;

inline constexpr size_t kTYImageFaceReductionRule = 538;

// Company options read here (reinsurance/engineoptions.h; all off by default).
struct tFaceAmountOptions {
  bool ReductionDifference = false;  // a reduction that misses the face is message 612 at level 1, not 3
};

// The working totals of the last reduction (shared by its steps; tests and
// traces read them).
struct tReductionWork {
  int64_t Retained = 0;  // retained cessions (counted while Rule is 0)
  int64_t Ceded = 0;     // every cession, for the RI face
  int64_t Total = 0;     // the new amounts
  int Rule = 1;          // 0 the retained cession keeps its amount, 2 allocate afresh
  int64_t ByXtrReinsurer = 0, ByOthers = 0;
  std::string Text;      // participation code ":" amount, per cession
};

// Reduces the coverage's cessions for a lower face. The coverage's entry of
// the list before the change is made first. A coverage without an RI record
// or without cessions is left as it is (a hold mark: amounts at risk only).
// Reads the run; a reduction allocated afresh changes every family's state
// handed in (DetREAmts), the treaty look-up reads the selection.
void ReduceREAmounts(const tEngineRun& run, tPolicyInHand& p, tAllocationState& a, tSelectionState& s,
                     tPricingState& pricing, tTransactionState& t, tRunInputs& inputs, tRiderRecord* coverage);
// The steps of the reduction (ReductionWork must be filled by it); the
// proportional one marks the cessions whose treaty is not found in `t`.
void ReduceProportionally(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing, const tSelectionState& s,
                          tTransactionState& t,
                          tRiderRecord* coverage);
void ReduceByExtractAmounts(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing, tRiderRecord* coverage);
// Spreads a rounding difference of at most one unit per cession over the
// cessions ending in 9 (difference above 0) or 1 (below 0); the rest goes to
// the first cession.
void BalanceRounding(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing, tRiderRecord* coverage);
// Trace 20205 per cession: treaty key and amount.
void TraceCessionAmounts(tRiderRecord* coverage);
// Allocates a higher face (a face that went down after all is reduced),
// with the run's specified-reinsurance file (inputs.Rns); reads the run,
// connects the new-policy steps to the objects handed in.
void IncreaseREAmounts(const tEngineRun& run, tPolicyInHand& p, tAllocationState& a, tSelectionState& s,
                       tPricingState& pricing, tTransactionState& t, tRunInputs& inputs, tRiderRecord* coverage);
// After a re-allocation: an "NT"/"TR" single transaction in reversal for
// every cession of the list before the change that the coverage lost: one
// no longer in its list, or one in force before that the allocation closed.
// The transactions go through the writer `t` holds.
void WriteDroppedCessions(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s, tTransactionState& t,
                          tRiderRecord* coverage);
// The coverage's cessions against its face (one unit per cession of
// tolerance): outside it, message 1019, change 1017 with bit 26, and the
// first cession takes the difference so that the sum is the face.
void VerifyReinsuranceAmounts(tPolicyInHand& p);
// Reinstates a recaptured policy (statuses from the extract, cessions back
// with their reinsurers) and writes "RS"/"NB" for all coverages.
void UndoRecapture(tPolicyInHand& p, tTransactionState& t);
// Renews the coverage in hand one mode at a time ("PBC3") up to the paid-to
// date of the first insured's first cession. Stops at error level 3, or when
// a transaction leaves the cession's paid-to date where it was.
void BringBenefitToDate(const tPolicyInHand& p, tTransactionState& t, const std::string& code,
                        const std::string& reason);
