// The extract-processing driver: reads the extract record by record,
// merges it with the renewal file by sort key, hands each extract policy
// to its path (through tPolicyPaths), brings renewals up to the processing
// date, and either finishes the policy (X9 totals, in-force records written
// back, extract records marked processed) or discards it (its transactions
// cut back to where the policy started). Renewal records without an
// extract record are processed as renewal-only policies.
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

// What the last ProcessExtract did.
struct tEngineRun {
  bool Started = false;    // the loop ran (the preconditions held)
  bool Completed = false;  // every record and renewal was taken; no stop, level below 4
  std::string StopReason;  // why the run stopped early (a failure, a missing routine, an overflow)
  int32_t PoliciesProcessed = 0;   // ProcExtract calls
  int32_t RenewalOnlyPolicies = 0; // RenewalOnly calls
};
extern tEngineRun EngineRun;

// Optional policy selection, sorted; empty: every policy is selected.
extern std::vector<std::string> PolicySelection;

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
