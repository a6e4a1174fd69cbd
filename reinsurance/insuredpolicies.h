// The insured's other policies: the policy sequences of the policy number in
// hand other than its own (the key suffix's sequence number, 0 to 31), as the
// in-force files hold them. The searches for cessions on the same life
// (reinsurance/allocationsamelife.h) read them through this view: for each
// sequence its policy record's status and the cessions of the coverage with
// the rider number in hand.
//
// A sequence below the policy's own is read whatever its status; the
// sequences above it are read up to the first whose policy record is
// missing. The cessions of a coverage are those of RE counters 1, 2, ... up
// to the first missing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "reinsurance/allocationsamelife.h"

struct tRENode;
struct tAllocationState;
struct tPolicyInHand;
struct tRunInputs;

// The bit of an RE record's flags (bits 2-7 of stored byte 59) that marks a
// cession an additional coverage on the life found.
inline uint8_t& REAdditionalCoverageMark(std::array<uint8_t, 6>& flags) { return flags[4]; }

// Plan image byte 24: the coverage's plan covers a second life (a set byte).
inline constexpr size_t kPlanSecondLife = 24;

// Adds to `view` the other sequences of the insured of the PO working record
// for the coverage in hand (Rider; without one the working cession's rider
// number), the policy's own sequence and, when the extract's layout carries
// the policy sequence, the count of earlier sequences.
void AddInsuredSequences(const tPolicyInHand& p, tLifeView& view);

// The same-life view of the working cession for AdditionalCoverages: the
// cessions of the policy's coverages whose rider numbers are below the
// current one (its lists in memory), the insured's other sequences, the
// transaction's `code` and `reason` and the PO record's life flag.
tLifeView AdditionalCoveragesView(const tPolicyInHand& p, const tRunInputs& inputs, const std::string& code,
                                  const std::string& reason);

// AdditionalCoverages for the working cession (RE.Working) of a transaction
// of `code` and `reason`: a cession found
// is marked (REAdditionalCoverageMark), stamped and written back: a node of
// the policy in hand is marked changed and goes back with the policy, a
// cession of another sequence is written to the RE file at once. Clears the
// working cession's first-cession flag when one is found.
bool WorkingCessionHasAdditionalCoverage(const tPolicyInHand& p, tAllocationState& a, const tRunInputs& inputs,
                                         const std::string& code, const std::string& reason);

// The plan of the coverage in hand (Rider) covers a second life.
bool RiderPlanHasSecondLife(const tPolicyInHand& p);
