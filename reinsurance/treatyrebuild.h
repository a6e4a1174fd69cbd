// A coverage's face taken into its cessions, and the policy's reinsurance
// rebuilt: removed from the in-force records and made again as new
// business, or re-allocated after a trial on copies of the in-force lists.
//
// The routines work on the engine state (reinsurance/enginerun.h), the lists of
// the policy in hand (PO, RI, RE), the coverage list (BasePolicy, Rider) and
// the extract in hand. Transactions go through the transaction writer
// (reinsurance/trxwriting.h); messages reach the policy's error level.
//
// Roll-back: a rebuild moves the policy's second checkpoint
// (N7TX.SecondCheckpoint) to the end of the transaction and key files; the
// policy-start checkpoint is never moved here, so a policy discarded after
// a rebuild still leaves nothing in the transaction database.
//
// Records the rebuild no longer uses are marked unused in their nodes and
// written back so; nothing is ever deleted from an indexed file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reinsurance/enginerun.h"

class tExternalIndexFilesClass;
struct tAllocationState;
struct tEngineRun;
struct tPricingState;
struct tRebuildSteps;
struct tRecordBeforeRebuild;
struct tRunInputs;
struct tSelectionState;
struct tTransactionState;
struct tXtrEngineValues;

// ---- Face update and rebuild as new business ---------------------------------------------

// Every coverage whose face differs from its in-force RI face: the cessions
// kept and reduced, allocated afresh (after an "OF" reversal), or raised.
// A change routine (reinsurance/changeroutines.h): it reads the run and
// changes the policy, the allocation, the pricing, the transactions, the
// selection's rebuild steps and the extract's values of the inputs.
void UpdateFace(tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a, tPricingState& pricing,
                tTransactionState& t, tRunInputs& inputs);
// Reverses the premiums paid since ChangeDate for the base coverage
// (nothing for any other coverage): `reason` := "CH"; the working code
// becomes "OF" when the change calls for it or `alwaysOff`; the following
// transactions are then coded "ON". The extract's cash value in `values`
// becomes its whole amount.
void RemovePolicyFromInforce(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                             tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs,
                             tXtrEngineValues& values, std::array<char, 2>& reason,
                             bool alwaysOff);
// After an "OF" or "ON" code without a cession-type change: the pending,
// next and working codes := "ON", the pending reason "CH".
void SetUpOnTransaction(tPolicyInHand& p);
// The whole policy made again as new business: the roll-back point moved,
// every in-force record marked unused, the lists freed and rebuilt
// (ProcessAsNewPolicy). Nothing once an "ON" transaction was written.
// A change routine: it reads the run and the engine options and changes the
// policy, the selection (the records kept before the rebuild), the
// allocation and the transactions.
void RebuildTreaties(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                     tTransactionState& t, tRunInputs& inputs);
// The policy's in-force records as they were in the files before the last
// rebuild marked them unused (`records`, the selection state's
// BeforeRebuild). A policy discarded after its rebuild writes them back as
// they were read (true when there was nothing to write back or every record
// was written); a policy finished forgets them.
bool RestoreRecordsBeforeRebuild(std::vector<tRecordBeforeRebuild>& records);
void ForgetRecordsBeforeRebuild(std::vector<tRecordBeforeRebuild>& records);
// Keeps the records of the policy's in-force lists as they were read (the
// first rebuild's image of a record counts), before a rebuild marks them
// unused.
void KeepRecordsBeforeRebuild(std::vector<tRecordBeforeRebuild>& records);
// The PO record, coverage list and cessions made from the extract as for a
// policy not in force; every coverage allocated again (NewPolicy, through
// `steps`); reads the run, changes the policy and the steps' state.
void ProcessAsNewPolicy(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                        tTransactionState& t, tRunInputs& inputs);

// The working code RemovePolicyFromInforce reverses with (its step that
// decides "OF"); `alwaysOff` forces it.
std::array<char, 2> RemovalCode(const tPolicyInHand& p, bool alwaysOff);

// ---- Rebuild after a plan or ceded-amount change -------------------------------------------

// Trial allocation of every coverage on copies of the in-force lists; the
// cessions it keeps in force make the future participation list
// (FutureRP0). Then either the real rebuild (a rebuild action, or M, N, S
// dated after issue: reversal, records marked unused, re-allocation, "ON"
// transactions and catch-up) or only a reversal to ChangeDate. A trial that
// reaches level 3 gives the lists back as they were and stops. The future
// list and every copy are freed on every way out, a thrown failure too.
// Counts its transactions in the run's counters; changes the policy and
// every family's state handed in.
void RebuildPolicyReinsurance(tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                              tPricingState& pricing, tTransactionState& t, tRunInputs& inputs);
// Re-runs the allocation of every coverage of the first insured in place
// (the RI nodes walked; a node without a coverage is left as it is),
// through the selection's rebuild steps; reads the run.
void ReallocateEachCoverage(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                            tTransactionState& t, tRunInputs& inputs);
// The current cession (RE working record) appended to the future list when
// its status is in force.
void BuildFutureRP(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s);
// The future node's reinsurer code, treaty name and key, rider number and
// the cession's two type letters, from the RE working record.
void FillFutureRPNode(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s, tRPRecord& node);
// Every cession of the first coverage whose treaty key is in the future
// list takes the extract's cession type letter.
void SetFutureCessionTypes(const tPolicyInHand& p);

// The old cession type letter of the policy: "?" without a cession on the
// first coverage, else its second cession's letter (its first's when it has
// only one).
char OldCessionTypeLetter();

// A record of the policy as it was read, kept while the rebuild runs.
struct tRecordBeforeRebuild {
  tExternalIndexFilesClass* File = nullptr;
  size_t KeyLength = 0;
  int32_t Position = 0;
  std::string Image;
};

// The allocation steps the rebuild runs (the new-policy path's unless a
// test installs its own).
// They take the run's objects as DetREAmts and NewPolicy do.
struct tRebuildSteps {
  void (*DetREAmts)(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                    tTransactionState& t, tRunInputs& inputs, bool newPolicy, tRiderRecord* coverage, bool paidToFlag,
                    bool priorList, bool repeat) = nullptr;
  void (*NewPolicy)(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                    tTransactionState& t, tRunInputs& inputs, bool paidToFlag, bool priorList) = nullptr;
};
