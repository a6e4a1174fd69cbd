// What the allocation steps keep between calls: the amounts being placed, the
// bands, the priors and specified amounts, the amount-at-risk inputs, the
// face reductions, the participation and cession lists' working heads, and
// the company options these steps read.
// One object a run, a member of the run's steps' state (reinsurance/enginesteps.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reinsurance/allocation.h"
#include "reinsurance/allocationpriors.h"
#include "reinsurance/allocationspecified.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/faceamounts.h"
#include "reinsurance/originalre.h"

// The allocation's working fields of the candidate treaty nodes, by node (a
// handful a coverage, walked for the node). An entry's fields stay where
// they are while other entries are added or dropped: a reference to them
// holds until the entry is dropped or the table cleared. The fields of the
// entries dropped or cleared are kept to be taken again, made zero then.
class tTreatyWorkTable {
 public:
  // The fields of `node`, made zero on first use.
  tTYPAllocation& operator[](const tTYPRecord* node) {
    // The place the node's entry was found at last, if it is still there.
    const size_t hint = node->WorkHint;
    if (hint < used_ && entries_[hint].first == node) return *entries_[hint].second;
    return Find(node);
  }
  // Drops the entry of `node` (none: nothing).
  void erase(const tTYPRecord* node);
  void clear() { used_ = 0; }
  size_t size() const { return used_; }

 private:
  // The entry of `node` looked for, or made (allocation.cpp).
  tTYPAllocation& Find(const tTYPRecord* node);
  // Entries [0, used_) are in use.
  std::vector<std::pair<const tTYPRecord*, std::unique_ptr<tTYPAllocation>>> entries_;
  size_t used_ = 0;
};

struct tAllocationState {
  tAllocationState() = default;
  // The cession list left at the run's end is freed with the run.
  ~tAllocationState() { FreeMOList(MO0); }
  tAllocationState(const tAllocationState&) = delete;
  tAllocationState& operator=(const tAllocationState&) = delete;

  // ---- Company options (ENGINE.CNF) ----
  tAllocationOptions AllocationOptions;
  tIncreaseOptions IncreaseOptions;
  tFaceAmountOptions FaceAmountOptions;

  // ---- The allocation (reinsurance/allocation.h) ----
  tAllocationInput AllocationInput;
  int32_t AmountToCede = 0;
  int32_t AmountPlaced = 0;
  int32_t NegativePlaced = 0;  // sizes of the negative amounts placed
  int CurrentBand = 0;
  double CededFraction = 0.9999999;
  bool CapacityReportAsked = false;
  // The working fields of each candidate treaty node (Work()).
  tTreatyWorkTable TreatyWork;
  // The band in hand while AllocateBand places it.
  int32_t BandCapacity = 0;       // C: the band's capacity left
  int32_t BandStartCapacity = 0;  // C0
  int BandTreaties = 0;           // treaties with capacity in the band

  // ---- Priors (reinsurance/allocationpriors.h) ----
  tFirstSelection FirstSelection;
  tPriorBands PriorBands;

  // ---- Cessions on the same life (reinsurance/allocationsamelife.h) ----
  bool OtherCessionFound = false;

  // ---- Specified cessions and increases (reinsurance/allocationspecified.h) ----
  // Writes one cession of the coverage in hand for `node` ('R' retention,
  // 'S' specified, 'M' missing, 'I' increase).
  std::function<void(char kind, const tTYPRecord* node, const tExistingCession& cession)> CessionWriter;
  // Treaty selection of the new-policy path for the coverage in hand (both
  // flags on for an increase); a non-zero result ends the increase. That
  // path installs it; without it an increase that needs a selection stops
  // the run with tEngineMissingRoutine.
  std::function<int(bool, bool)> SelectTreatiesForRider;

  // ---- Amount at risk (reinsurance/amountatrisk.h) ----
  // The terms in hand: CurrentValue and AmountAtRisk load them from
  // TreatyInHand; a method mismatch with the participation list's head
  // replaces Method here for the rest of the call.
  tRiskTreatyTerms RiskTreaty;
  tRiskInputs RiskInputs;
  tRiskWriters RiskWriters;
  // The offset amount CurrentValue worked out last: the extract reduction,
  // or with an amount-at-risk trailer the RI face minus the rider's AmtAtRisk.
  int32_t RiskOffsetAmount = 0;
  std::string RiskTrxCode = "  ";  // the transaction code of the amount being worked out

  // ---- Face changes (reinsurance/faceamounts.h) ----
  tReductionWork ReductionWork;  // the working totals of the last reduction

  // ---- Participation list (reinsurance/participation.h) ----
  // The first entry made for the transaction in hand (the cursor of the
  // list is the policy in hand's RP).
  tRPRecord* RPTop0 = nullptr;
  // The name and rule of the treaty of the cession in hand, held by
  // CheckTreaties for SetRP.
  std::string CessionTreatyName = std::string(10, ' ');
  uint8_t CessionTreatyRule = 0;

  // ---- The cession list (reinsurance/cessionlist.h) ----
  tMORecord* MO0 = nullptr;  // the cession list of the coverage in hand
  tMORecord* MO = nullptr;  // the node last added or increased
  int32_t MOOTotal = 0;
  tMOGroupTotals MOGroupTotals;
  uint8_t SuppressRnsWarning = 0;
  std::string PriorTrail;  // the suffix numbers AddPriorKeyEntries visited

  // ---- The reinsurance before a change (reinsurance/originalre.h) ----
  tOriginalREClass OriginalRE;
};

