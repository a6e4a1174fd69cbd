// The per-policy life cycle of the engine's state: what is reset when a
// policy starts (InitializePolicyVariables), how the policy keys are kept,
// how the policy's lists are released after every extract record
// (ReleaseMemory), and the processing date's end-of-month rule.
#pragma once
#include <cstdint>

struct tPolicyInHand;
struct tPricingState;
struct tRunInputs;

// Resets the per-policy state, takes the transaction database's roll-back
// floor and checkpoint, and makes the base node of the coverage list.
void InitializePolicyVariables(tPolicyInHand& p);
// StartKeySuffix, StartPolicyKey, StartSortKey := the keys in hand; the
// monthly-face reader forgets its last key.
void ResetPolicyKeys(tPolicyInHand& p);
// WorkingTrxCode := "..".
void ResetPendingCode(tPolicyInHand& p);
// Frees the policy's lists (participation and original-cession lists, the
// coverage list, the PO list from its head on) through the run's installed
// paths, and forgets the coverage the last trailer lookup named.
void ReleaseMemory(const tPolicyInHand& p, tPricingState& pricing, tRunInputs& inputs);
// A date on the last day of its month takes day 32 (29 February of a leap
// year and 28 February of other years included); others are returned as
// they are.
int32_t EndOfMonthDay32(int32_t date);
