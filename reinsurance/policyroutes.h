// The two paths a policy takes once the driver has read its PO records.
//
// New business (no in-force records, a policy back from a not-taken status,
// or every policy of a rebuild run): the PO values from the extract, the
// reinsurance of every coverage (NewPolicy) and the policy's first
// transaction. In force: the coverages and cessions are read, the checks
// that compare the extract with the in-force records run in a fixed order
// and the changes they found are applied.
//
// Both run inside the driver's policy; a level-3 message makes the driver
// discard the policy. A policy year of the first transaction that does not
// fit its byte throws tEngineRangeError (the policy fails at level 3).
#pragma once
#include <cstdint>
#include <string>

#include "core/fieldcodecs.h"

// Company options of the two paths (all off unless set).
struct tPolicyRouteOptions {
  bool ProcessAnyStatus = false;   // a status not in force is processed as DefaultStatus
  uint8_t DefaultStatus = 1;
  bool CededTotalCheck = false;    // the extract's ceded total against the RI's
};

// The first transaction of a new policy as decided from the records in hand.
struct tFirstTransaction {
  std::string Code;        // "NB", "PC", "CA" or "NP"
  std::string Reason;      // "NB", or "PT" for statuses 81 to 83
  bool AdjustPayments = false;  // through the payment adjustment instead of one "PE1"
  int PolicyYear = 0;      // of the "PE1" transaction
  int32_t Date = 0;        // of the "PE1" transaction
};
struct tAllocationState;
struct tEngineRun;
struct tPolicyInHand;
struct tPricingState;
struct tRunInputs;
struct tSelectionState;
struct tTransactionState;

// Reads the extract's status and reference text, the RE, PO and base RI
// working records and PolicyState.MonthsPerMode.
tFirstTransaction PlanFirstTransaction(const tPolicyInHand& p);
// Writes the planned first transaction: the payment adjustment, or one
// "PE1" transaction for every coverage from the base coverage.
void WriteFirstTransaction(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                           tPricingState& pricing, const tSelectionState& s, const tFirstTransaction& plan);

void ProcessNewBusiness(tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                        tPricingState& pricing, tTransactionState& t, tRunInputs& inputs);
// A base coverage of face 0 without riders: message 401, the policy fails.
void CheckBaseFace(tPolicyInHand& p);
// False when the policy must be skipped (its previous sequence is missing);
// `sequenceChanged` (the routes' SequenceChanged) tells whether the PO
// record took the extract's sequence (then written back at once).
bool CheckSequence(tEngineRun& run, const tRunInputs& inputs, bool& sequenceChanged);
void ProcessInforcePolicy(tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                          tPricingState& pricing, tTransactionState& t, tRunInputs& inputs);
void PreInforceChecks(tPolicyInHand& p, tSelectionState& s, tRunInputs& inputs,
                      const tPolicyRouteOptions& options);
void RollREPaidToDate();
// The extract's action letter, in the record and in its decoded values.
void SetActionLetter(char letter);
void CheckCededChange(tSelectionState& s, const tPolicyRouteOptions& options);
