// Status-code changes of an in-force policy: the extract's status of each
// insured against the insured's in-force (PO) status. A lapse, surrender,
// expiry, conversion or not-taken reverses the premiums paid beyond the
// change date; a death, a non-forfeiture option or a paid-up change writes
// a null transaction; a reinstatement catches premiums up; a recapture
// hands the recaptured cessions back. Every transition is recorded with
// RecordStatusChange (message, code into PolicyState.WorkingTrxCode, bit of
// ChangeFlags.StatusChangeMask).
//
// The routines work on the policy in hand: the PO list (PO.Head the first
// insured, PO.Current the insured in hand, its extract values through
// InsuredExtract), the coverage list (BasePolicy, Rider), the RI and RE
// working records and the extract record in hand (Xtr). The handlers by old
// and new status are declared here so that each can be reached on its own;
// CheckStatusCode is the one the in-force path calls.
//
// Failures: a joint-death status on the first insured (306), recapture
// totals that cannot be reconciled (787, 788, 1126) and a status change the
// engine does not handle outside a rebuild (1140) fail the policy at level
// 3 through the error object. A policy year that does not fit its byte, a
// zero divisor and a date that leaves the engine's range throw
// tEngineRangeError (the driver fails the policy at level 3). A failed
// extract read during a read-ahead throws tEngineIOError after the extract
// position and the policy keys are put back.
#pragma once
#include <cstdint>
#include <string>

struct tEngineRun;
struct tPolicyInHand;
struct tTransactionState;
struct tAllocationState;
struct tPricingState;
struct tSelectionState;
struct tRunInputs;

// Company options the status handling reads (reinsurance/engineoptions.h);
// all off by default.
struct tStatusChangeOptions {
  // A death reverses the premiums paid beyond the death date: 0 lets the
  // cession's treaty decide (byte 22 of the treaty record).
  uint8_t ReverseAtDeath = 0;
  // The in-force records of a not-taken policy are written back under the
  // current user (off: the records keep their own user codes).
  bool WriteBack = false;
};

// The byte of the treaty record that says whether a death reverses paid
// premiums.
inline constexpr size_t kTYImageReverseAtDeath = 22;

// Compares every insured's extract status with its PO status and handles
// each difference (the dispatch on the old status); records a re-entry
// (status 41). The PO cursor ends on the first insured. Reads the insureds'
// extract values of `selection` (and changes their statuses); the run's
// counters, the policy, the transaction, allocation and pricing states
// change with the transactions written; a recapture reads ahead in the
// extract (the inputs' extract values).
void CheckStatusCode(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                     tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs);

// ---- Handlers by old status (the insured in hand is PO.Current, loaded
// into PO.Working, its extract values those `selection` keeps; the RI and
// RE working records hold the base coverage's first coverage and cession)
// ----
void StatusFromInforce(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                       tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs);
void StatusFromLapse(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                     tPricingState& pricing, tSelectionState& selection);
void StatusFromTermination(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                           tPricingState& pricing, tSelectionState& selection);
void StatusFromDeath(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                     tPricingState& pricing, tSelectionState& selection);
void StatusFromNonForfeiture(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                             tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs);
void StatusFromRecapture(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                         tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs);

// ---- Handlers by new status, called by StatusFromInforce ----
void StatusDeath(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                 tSelectionState& selection, tRunInputs& inputs);
void StatusJointDeath(tPolicyInHand& p, tTransactionState& t, tPricingState& pricing, tSelectionState& selection);
void StatusNonForfeiture(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                         tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs);
void StatusOtherChange(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                       tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs);

// A terminated or dead insured back in force: the PO status takes the
// extract's, and premiums are caught up (or, under M, N, S or a rebuild,
// one reinstatement transaction is written at the paid-to date).
void ReinstateFormerlyTerminated(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                                 tPricingState& pricing, tSelectionState& selection);
// On the first insured: every further insured whose extract status is the
// same change takes it as its PO status (a joint-death status is left out).
void ApplyStatusToOtherInsureds(tSelectionState& selection);

// ---- Recapture (new status 31 to 34) ----

// One recapturing reinsurer: its code, what the extract asks to recapture,
// what its cessions of the base coverage cede, how many they are, and its
// share of the total to recapture after RecaptureTotals.
struct tRecaptureReinsurer {
  std::string Reinsurer = "  ";
  int32_t ToRecapture = 0;
  int64_t Found = 0;
  uint8_t Count = 0;
  int64_t Share = 0;
  tRecaptureReinsurer* Next = nullptr;
};

// The list lives only while Recapture runs; Recapture frees it at its end.
struct tRecaptureList {
  tRecaptureReinsurer* Head = nullptr;
  int64_t ToRecapture = 0;     // the first insured's extract total to recapture
  int64_t Recaptured = 0;      // ceded to the recapturing reinsurers
  int64_t CededToAll = 0;      // ceded to every reinsurer but the company itself
  int64_t Retained = 0;        // the company's own cessions
  int32_t Count = 0;           // cessions recaptured
  uint8_t Status = 0;          // the recapture status in hand
};

// The extract's total to recapture of the record in hand (its ceded amount).
int32_t XtrTotalToRecapture();
// The whole recapture for the extract record in hand (status 31 to 34):
// the reinsurers and their cessions are collected, the totals reconciled,
// the change recorded ("r1" to "r4") and the "RC1" transaction written.
// The status is the insured's extract status `selection` keeps; the read
// ahead goes as the run reads (the policy's keys, the inputs' extract
// values, put back).
void Recapture(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
               tSelectionState& selection, tRunInputs& inputs);
// Appends a node for the extract record in hand and finds its cessions.
void AddRecaptureReinsurer(tTransactionState& t);
// AddRecaptureReinsurer for the record in hand and for each following
// extract record of the same policy whose status is 31 to 34. The extract
// position, the record in hand and the policy keys are always put back.
void ReadAheadRecapture(const tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tRunInputs& inputs);
// Reconciles the extract's total to recapture with what the recapturing
// reinsurers' cessions cede; sets each reinsurer's share.
void RecaptureTotals(tTransactionState& t);
// The cessions of the current coverage (RI.Current) that `node`'s
// reinsurer takes back (a blank code takes every cession not retained by
// the company): counted, added to the totals, marked with the recapture
// status and put on the recapture (RC) list with the extract's change date.
void CalculateRecaptureShare(tTransactionState& t, tRecaptureReinsurer& node);
// Frees the recapture list and empties its totals.
void ReleaseRecaptureList(tTransactionState& t);
