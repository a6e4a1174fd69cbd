// The bookkeeping around the end of a policy and the renewal-only path:
// the last-processed stamp of the PO records, the specified-reinsurance and
// trailer records a finished policy used, the per-policy lists released,
// and the extract's values rebuilt from the in-force records when a policy
// is renewed without an extract record of its own.
#pragma once
#include <cstdint>

struct tAllocationState;
struct tEngineRun;
struct tPORecord;
struct tPolicyInHand;
struct tPricingState;
struct tRiderRecord;
struct tRunInputs;
class tRnsClass;

// The PO node's last-processed month (the low four bits of PO byte 35; the
// high four keep their value) and year - 1900 (byte 36). A month outside
// 1..12 or a year outside 0..255 throws tEngineRangeError.
void StampLastProcessed(tPORecord& node, int32_t month, int32_t year);
// Marks a finished coverage's specified-reinsurance records used (when the
// coverage list found some) and, when a transaction was written, the
// policy's trailers of the coverage. A failed write is reported at level 4.
void MarkUsedRecords(const tPolicyInHand& p, tPricingState& pricing, tRnsClass& rns, tRiderRecord* coverage,
                     bool transactionWritten);
// Frees the policy's participation lists and empties the list of its
// reinsurance before a change.
void ReleaseLists(tPolicyInHand& p, tAllocationState& a);
// The extract's decoded values rebuilt from the PO, RI and RE working
// records (the policy number and key parts kept). A flat extra of 655.36
// or more throws tEngineRangeError.
void XtrFromInforce(const tEngineRun& run, tPolicyInHand& p, tRunInputs& inputs);
