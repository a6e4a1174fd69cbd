// The reinsurer participation list of the policy in hand: one entry per
// treaty in which the policy is ceded, with its reinsurer and the number of
// cessions the policy holds under it. Built at the start of every
// transaction, read while it is written (FindRPRecord, the key writer, the
// trailer overrides, the amount at risk) and freed when it ends.
//
// Order: entries follow the treaty key (9 characters). A cession whose
// treaty key equals an entry's is counted in that entry, whatever its
// reinsurer code. A new entry goes after the last entry whose treaty key is
// not above the cession's; only when the head's reinsurer code and treaty
// key, taken as one text, are above the cession's does it go in front of
// the head.
//
// Which cessions count, by the transaction code: a cession with a blank
// reinsurer code only for "FA"; a lapsed cession only for "RS" and "FA";
// every other cession always. A coverage whose first cession does not count
// is skipped with all its cessions.
#pragma once
#include <string>

#include "reinsurance/enginerun.h"

struct tAllocationState;
struct tPricingState;

// Builds the list (RP0) for the policy in hand, every insured of the PO list
// from the first, for the transaction code `code`. When the first insured's
// first coverage has no cession: message 409 (level 2) and the list stays
// as it was. A list left from an earlier transaction is freed first. The PO,
// RI cursors and Rider are as they were afterwards.
void IdentifyAllReinsurers(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing, const tSelectionState& s,
                           const std::string& code);

// The entries of the current PO record's coverages, added to the list.
void IdentifyAllReinsurersOneInsured(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing,
                                     const tSelectionState& s,
                                     const std::string& code);

// Frees every entry of the list at `head` and sets it to none; the cursor
// and RPTop0 are cleared when they pointed into it.
void DisposeReinsurerList(tPolicyInHand& p, tAllocationState& a, tRPRecord*& head);

// The number of entries of the list at `head`.
int ReinsurerListLength(const tRPRecord* head);
