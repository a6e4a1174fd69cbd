// Payment reversal, catch-up payments, renewals and recapture: the series of
// transactions that bring a policy's reinsurance premiums back to a change
// date and forward to the processing date. Each writes through the
// transaction writer (reinsurance/trxwriting.h); failures reach the policy's
// error level. A date that leaves 19000001..21000000, a paid-to date the
// writer does not move, or a policy year beyond its byte throws
// tEngineRangeError: the driver fails the policy at level 3, and no loop
// runs on for ever.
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

// Reverses what was paid after backTo (which may be raised; the caller sees it).
void ReversePayments(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                     tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs, int32_t& backTo,
                     const std::string& code, const std::string& reason,
                     bool keepRider);
// The catch-up transactions of the current coverage's cession; true when one was written.
bool AdjustPayments(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                    tPricingState& pricing, const tSelectionState& s, const std::string& code,
                    const std::string& reason, bool keepRider);
// Renews the base coverage's cessions up to the processing date (toDate: a
// temporary limit is in the processing date).
void CheckRenewal(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                  const tSelectionState& s, bool toDate);
// Renews up to the day before `date`.
void RenewToDate(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                 const tSelectionState& s, int32_t date);
void RenewBeforeReversal(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                         tPricingState& pricing, const tSelectionState& s, int32_t date);
// Takes the pending recapture nodes one by one (at the end of a
// transaction); the steps are in reinsurance/recapture.h.
void RecapturePolicyForReinsurer(tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                                 tPricingState& pricing, const tSelectionState& s, const tRunInputs& inputs);
