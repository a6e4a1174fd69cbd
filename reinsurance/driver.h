// The extract-processing driver: reads the extract record by record,
// merges it with the renewal file by sort key, hands each extract policy
// to its path (through tPolicyPaths), brings renewals up to the processing
// date, and either finishes the policy (X9 totals, in-force records written
// back, extract records marked processed) or discards it (its transactions
// cut back to where the policy started). Renewal records without an
// extract record are processed as renewal-only policies.
//
// The run's state is the engine in hand (reinsurance/enginesteps.h): the
// caller owns a tEngine and puts it in hand with a tEngineScope for the run.
// What the run did is left in the run's Outcome.
//
// Before ProcessExtract the caller sets ProcessingDate and RunOptions, opens
// the extract (Xtr) for writing, the in-force and reference files, the
// renewal file when there is one (Renewal), creates the transaction
// database (N7TX) and opens the error object (ErrorObject.OpenFile). The run
// window calls ProcessExtract through ProcessExtractHook.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct tEngineRun;
struct tEngineSteps;
struct tPolicyInHand;
struct tPricingState;
struct tRunInputs;
struct tSelectionState;

// The run `run` with its steps' state `steps` (both in hand through the
// caller's tEngineScope).
void ProcessExtract(tEngineRun& run, tEngineSteps& steps);
// The steps, for the tests: each takes the run, the driver's inputs and
// the state it reads and changes.
void ProcExtract(tEngineRun& run, tRunInputs& inputs, tSelectionState& selection);
void FinishPolicy(tEngineRun& run, tRunInputs& inputs, tSelectionState& selection);
void DiscardPolicy(tEngineRun& run, tRunInputs& inputs, tSelectionState& selection);
void CompletePolicy(const tPolicyInHand& policy, tRunInputs& inputs);
void UpdateInforce(tEngineRun& run, const tRunInputs& inputs);
void RenewalOnly(tEngineRun& run, tPricingState& pricing, tRunInputs& inputs, tSelectionState& selection);
void NextRenewalRecord(tRunInputs& inputs);
// True when `policyNumber` is one of `selection` (sorted), or `selection` is empty.
bool PolicySelected(const std::vector<std::string>& selection, const std::string& policyNumber);
bool IsValidDate(int32_t date);
void ShowLastTrxCode(const tPolicyInHand& policy);
void XtrFromRenewal(tRunInputs& inputs);
void CopyPOStatusesForRenewal(tRunInputs& inputs);
// True when the renewal reader holds a record not yet processed or passed.
bool RenewalInHand(const tRunInputs& inputs);
// The PO node's extract-read flag.
uint8_t& ExtractReadFlag(struct tPORecord& node);
