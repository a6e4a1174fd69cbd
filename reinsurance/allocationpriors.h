// Capacity used by prior and existing cessions on the same life, before a
// coverage's amount is placed band by band (reinsurance/allocation.h).
//
// AdjustActualCapacityByPriors runs when the cession list starts with a
// prior cession ('P'): each treaty's actual capacity falls by what the
// priors to it use, a prior without a reinsurer is spread over the
// reinsurers' treaties, and the bands' shares are turned into amounts with
// the lower limits moved down by what the priors use. FitRetentionToCapacity
// runs when the list was taken from the in-force cessions: the company's
// specified retention is cut to what its treaties can hold and the excess
// goes to the reinsurers' specified entries pro rata.
//
// Both leave CededFace at 0. Amounts out of the 32-bit range or a band
// outside 1 to 10 throw tEngineRangeError (the policy fails at level 3).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "reinsurance/cessionlist.h"
#include "reinsurance/treatyselection.h"

struct tAllocationState;
struct tPolicyInHand;
struct tSelectionState;

// The values of the coverage's first treaty selection, for the second pass
// of LowerBandsByPriors (the new-policy path fills them when it selects).
struct tFirstSelection {
  int32_t Date = 0;
  uint8_t Age = 0;
  char Alpha = ' ';
  std::string Prefix;
  char TableLetter = ' ';
  char CessionType = ' ';
  std::string Currency = "   ";
  std::string Residence = "  ";
};

// Kept while AdjustActualCapacityByPriors runs (visible for the checks).
struct tPriorBands {
  std::array<int64_t, 10> NaturalSum{};
  std::array<int64_t, 10> ActualSum{};
  std::array<int64_t, 10> PriorUse{};
  int32_t Width = 0;  // W of the band in hand
  int32_t Amount = 0; // A of the band in hand
};

void AdjustActualCapacityByPriors(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s);
// Spreads `entry` (a prior without a reinsurer) over the reinsurers'
// treaties, band by band from band 1; message 613.
void PriorsForTreaty(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, tMORecord& entry);
void RebalanceBandShare(const tPolicyInHand& p, tAllocationState& a, int b, tTYPRecord& node);
void LowerBandsByPriors(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, int b, tTYPRecord& node);
void FitRetentionToCapacity(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s);
