// Small steps the face update and the two rebuilds share (their units'
// own; not for other callers).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "reinsurance/enginerun.h"

struct tAllocationState;
struct tEngineOptions;
struct tRebuildSteps;
struct tRunInputs;
struct tSelectionState;
struct tTransactionState;
struct tXtrEngineValues;

namespace rebuild {

bool ChangeFlag(const tPolicyInHand& p, size_t position);
bool MaskBit(int bit);
bool CodeIs(const std::array<char, 2>& code, const char* text);
// The policy date of the PO working record.
int32_t WorkingPolicyDate();
// The allocation steps, through `steps` when a test installed them; they
// read the run and change the policy and the steps' state handed in.
void RunDetREAmts(const tRebuildSteps& steps, const tEngineRun& run, tPolicyInHand& p, tSelectionState& s,
                  tAllocationState& a, tTransactionState& t, tRunInputs& inputs, bool newPolicy, tRiderRecord* coverage,
                  bool paidToFlag, bool priorList, bool repeat);
void RunNewPolicy(const tRebuildSteps& steps, const tEngineRun& run, tPolicyInHand& p, tSelectionState& s,
                  tAllocationState& a, tTransactionState& t, tRunInputs& inputs, bool paidToFlag, bool priorList);
// Records marked unused take the run's user code unless the company keeps
// the records' own codes (`options`) and the policy is in force.
bool StampUserCode(const tEngineOptions& options);
// PO and RI cursors on the first insured's first coverage, loaded.
void FirstCoverage();
// The base coverage's face and amount at risk from the extract (the face
// for the month after the policy date, less the whole cash value, which
// `values` takes rounded); reads the policy's face changes.
void SetBaseRiderFace(const tPolicyInHand& p, tXtrEngineValues& values, tRiderRecord& node);

}  // namespace rebuild
