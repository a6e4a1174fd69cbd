// The per-policy life cycle of the engine's state: what is reset when a
// policy starts (InitializePolicyVariables), how the policy keys are kept,
// how the policy's lists are released after every extract record
// (ReleaseMemory), and the processing date's end-of-month rule.
#pragma once
#include <cstdint>

// Resets the per-policy state, takes the transaction database's roll-back
// floor and checkpoint, and makes the base node of the coverage list.
void InitializePolicyVariables();
// StartKeySuffix, StartPolicyKey, StartSortKey := the keys in hand; the
// monthly-face reader forgets its last key.
void ResetPolicyKeys();
// WorkingTrxCode := "..".
void ResetPendingCode();
// Frees the policy's lists (participation and original-cession lists, the
// coverage list, the PO list from its head on).
void ReleaseMemory();
// A date on the last day of its month takes day 32 (29 February of a leap
// year and 28 February of other years included); others are returned as
// they are.
int32_t EndOfMonthDay32(int32_t date);
