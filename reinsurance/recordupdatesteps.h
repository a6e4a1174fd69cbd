// Steps the per-change record updates share (reinsurance/recordupdates.h):
// changing one insured, coverage or cession of the policy in hand through
// its working record while the cursors stay where they are, and the steps
// of the updates that tests reach on their own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "files/polist.h"
#include "files/rirelist.h"
#include "reinsurance/enginerun.h"

struct tTransactionState;
struct tAllocationState;
struct tPricingState;
struct tSelectionState;

// `change` applied to the node's record and the record encoded into the
// node (marked changed). The node in hand changes through the working
// record itself; for another node the cursor and working record of its
// list are put back afterwards.
void ChangeInsured(tPORecord& node, const std::function<void(tPODecodedValues&)>& change);
void ChangeCoverage(tPORecord& insured, tRINode& coverage, const std::function<void(tRIDecodedValues&)>& change);
void ChangeCession(const tPolicyInHand& p, tPORecord& insured, tRINode& coverage, tRENode& cession,
                   const std::function<void(tREDecodedValues&)>& change);
// The insured's name as messages show it (trimmed).
std::string InsuredName(const tPODecodedValues& v);
// The insured's extract ages and birth date: those kept with the node,
// else for the first insured the extract record in hand; false when the
// node has none. The kept values are the selection's.
bool NodeExtractAges(tSelectionState& selection, const tPORecord& node, uint8_t& issueAge, uint8_t& ratingAge,
                     int32_t& birthDate);

// The bodies of UpdateActuallIssueAge and UpdateClassCode between the save
// and the restore of the extract and the policy cursors.
void ApplyActualIssueAges(const tPolicyInHand& p, tSelectionState& selection);
void ApplyClassCodes(const tTransactionState& t, const tSelectionState& selection);

// The premium step of a new benefit (after its allocation): the mode
// variables, then unless the action is a rebuild or the policy has failed,
// a catch-up off the anniversary, "PBC1" (one mode at factor 1) when its
// paid-to date is before the base coverage's first cession's, else "PBC2"
// (factor 0, no periods), and the coverage brought to date.
void NewBenefitPremiums(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                        tPricingState& pricing, const tSelectionState& s);
