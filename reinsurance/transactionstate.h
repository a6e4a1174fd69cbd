// What the transaction steps keep between calls: the coverage and cession
// transactions being written, the status changes and recaptures, the
// change application, the in-force record updates and field checks, and
// the company options these steps read.
// One object a run, a member of the run's steps' state (reinsurance/enginesteps.h).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "records/txengineview.h"
#include "reinsurance/changeroutines.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/recapture.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/statuschanges.h"
#include "reinsurance/trxwriting.h"
#include "reinsurance/underwritingchecks.h"

struct tEngineSteps;

struct tTransactionState {
  tTransactionState() = default;
  tTransactionState(const tTransactionState&) = delete;
  tTransactionState& operator=(const tTransactionState&) = delete;

  // ---- Company options (ENGINE.CNF, reinsurance/engineoptions.h) ----
  tTrxFaceOptions TrxFaceOptions;
  tStatusChangeOptions StatusChangeOptions;
  tChangeApplicationOptions ChangeApplicationOptions;
  tFieldCheckOptions FieldCheckOptions;
  tUnderwritingOptions UnderwritingOptions;
  // The CF's extract-status switch (XtrStatusNotInforce).
  bool ExtractStatusSwitch = false;

  // ---- Coverage and cession transactions ----
  tTrxExtract TrxExtract;
  tCessionHooks CessionHooks;
  // The coverage the rider walk of the transaction writer last wrote.
  tRiderRecord* WrittenRider = nullptr;
  // Set by the cession step when a cession stops; makes WriteRider reorder.
  bool RestructureNeeded = false;
  // The plan header of a reversal was not found again.
  bool PlanHeaderNotFound = false;
  // The missing-rates text of the coverage (gathered by the premium pieces).
  std::string MissingRatesText;
  // The date the policy's face last changed (see SetTrxFace).
  int32_t FaceChangeDate = 0;
  // The years the trailer duration is shifted by (set by SetTrxFace).
  uint8_t YearsAdjust = 0;
  // The start of a placement made again by a rebuild (0: none); see
  // reinsurance/coveragetransactions.h.
  int32_t RebuiltPlacementStart = 0;
  // The cession marks by node, with the key of the cession they were made
  // for (CessionMarks).
  std::map<const tRENode*, tCessionMarkEntry> MarksByCession;

  // ---- The transaction writer ----
  // The blocks of the policy in hand the transaction database's fills read
  // (TXPolicy, TXCoverage, TXCession, TXExtract, the treaty image and share
  // factor of the X4 in hand, the treaty look-up).
  tTXBlocks TXBlocks;
  // The installed writer (null until TransactionWriter makes the base one).
  std::unique_ptr<tTransactionWriter> Writer;
  // The run and the steps' state this state is part of, set as its engine
  // is made: the writer, reached with this state only, takes the run's
  // other objects from them.
  tEngineRun* OwnerRun = nullptr;
  tEngineSteps* OwnerSteps = nullptr;
  // The coverage step LoopThruRiders calls (null: WriteRider).
  tCoverageStep CoverageStep = nullptr;
  // The rider SetCurrentTrx remembered for EndTransaction.
  tRiderRecord* TransactionRider = nullptr;
  // Cessions written by the transaction writers in this run.
  int32_t RunTransactionCount = 0;
  // The plan header's several-periods flag (periods above 1 in one
  // transaction); the plan file does not carry it, the engine sets it.
  bool PlanAllowsSeveralPeriods = false;
  // The note of the policy written as message 35 at the end of a transaction.
  std::string PendingPolicyNote;
  // The transaction for the trace (at most 20 characters).
  std::string TrxTrace;
  // LastTrx as the previous WriteTransaction left it.
  tLastTrx PriorTrx;

  // ---- Status changes and recapture ----
  // Set when a death's null transaction was written for the insured in hand
  // (the PO status then takes the new status); cleared by CheckStatusCode.
  bool StatusWritten = false;
  // Set by a change out of force: the insured's PO record takes the new
  // status beside its coverages and cessions.
  bool NodeTakesStatus = false;
  // The recapturing reinsurers while Recapture runs (Recapture frees it).
  tRecaptureList RecaptureList;
  // Where the recapture pieces go (null: the cession writing).
  void (*RecapturePieceSink)(const tRecapturePiece& piece) = nullptr;

  // ---- Change application, record updates and checks ----
  // The per-change routines ApplyChanges calls.
  tChangeRoutines ChangeRoutines = EngineChangeRoutines();
  // What ProcessChanges keeps for the steps nested in it.
  tChangeFrame ChangeFrame;
  // The insureds' own extract values noted for the updates, by node.
  std::unordered_map<const tPORecord*, tInsuredUpdateValues> UpdateValuesByInsured;
  // The allocation of a new benefit (null: DetREAmts).
  std::function<void(tRiderRecord* coverage, bool repeat)> NewBenefitAllocation;
  // The treaty-selector check CheckSex runs last (null: CheckOtherTY of the sex field).
  void (*CheckOtherTYRoutine)(tPolicyInHand& p) = nullptr;
  // The extract and cursors SaveExtractAndPointers kept.
  tExtractAndCursors SavedExtract;
};

