// Specified cessions, the company's retention cession and face increases.
//
// The extract (or the policy's RNS records) can name the reinsurer and the
// amount reinsured and the amount the company keeps; these routines turn
// them into amounts on the candidate list (Typ0): the retention node at its
// head, the specified reinsurer's node, an empty cession for a reinsurer
// without a treaty. A face increase is spread over the current cessions
// (IncreaseCurrentRns), turned into ratios of the old face
// (ScaleCurrentCessions), or handed to the allocation after the specified
// entries are reduced by what the cessions already hold.
//
// Writing the RE records is the new-policy path's: it installs
// CessionWriter (tAllocationState); without one the amounts are computed and nothing is
// written. Divisions by a face or a total of 0 throw tEngineRangeError
// naming the coverage and the routine (the policy fails at level 3).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reinsurance/allocation.h"

// Puts the retention node ("No TY Key", the company's code) at the head of
// the list; with the retention-node option off nothing is added and
// message 611 (level 2) says so. True when the node was added.
bool AddRetentionTYP(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s);

namespace vtRE01NP {
// The company's retention cession; returns the retained amount written
// (0: no cession). `placed`: the amount already placed.
int32_t ManualRetention(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, int32_t placed);
}  // namespace vtRE01NP

// The specified reinsured cession on the node in hand; returns its amount.
int32_t SpecifiedCededReinsurance(tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int32_t placed);
// An empty cession for a specified reinsurer without a treaty (603).
tExistingCession MissingCession(const tAllocationState& a, const tSelectionState& s);
// Messages 610/612 with the amounts placed per treaty.
void ListAllocation(const tAllocationState& a, const tSelectionState& s);

// The increase I spread over the coverage's reinsurer cessions: one node
// per cession, CededFace = I x its share (the first takes the rounding rest).
void IncreaseCurrentRns(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, int32_t increase);
// The coverage's cessions as ratios of the old face (RI face - increase);
// message 1020. Returns the ratios in cession order.
std::vector<double> ScaleCurrentCessions(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, int32_t riFace,
                                         int32_t increase);
// Specified 'O' entries less the matching cessions' amounts (509/519);
// returns `increase`.
int32_t AdjustSpecifiedForIncrease(const tPolicyInHand& p, tAllocationState& a, int32_t increase);
// Company options of the increase path.
struct tIncreaseOptions {
  bool WaiverOfPremium = false;  // waiver coverages go to LimitWaiver
};

// The cessions of a face increase of the coverage in hand over `f0`, the
// amount its current cessions already cede. The coverage's cessions
// (AllocationInput.Cessions) are updated in place: a found cession of a
// treaty grows, other treaties get new cessions at the end (each also
// handed to CessionWriter as 'I'); `riFace` is the coverage's new face.
void DetermineIncreaseAmts(tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns, int32_t f0,
                           int32_t riFace);

bool MONodeMatchesRE(const tMORecord& mo, const tExistingCession& c);
bool AnyCessionTypeFLORS(const tAllocationState& a);
uint8_t MaxRECounter(const tAllocationState& a);
// The coverage's cession of the node's treaty, or null.
const tExistingCession* FindExistingCession(const tAllocationState& a, const tTYPRecord& node);
