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

void ProcessExtract();
// The steps, for the tests.
void ProcExtract();
void FinishPolicy();
void DiscardPolicy();
void CompletePolicy();
void UpdateInforce();
void RenewalOnly();
void NextRenewalRecord();
bool PolicySelected(const std::string& policyNumber);
bool IsValidDate(int32_t date);
void ShowLastTrxCode();
void XtrFromRenewal();
void CopyPOStatusesForRenewal();
// True when the renewal reader holds a record not yet processed or passed.
bool RenewalInHand();
// The PO node's extract-read flag.
uint8_t& ExtractReadFlag(struct tPORecord& node);
