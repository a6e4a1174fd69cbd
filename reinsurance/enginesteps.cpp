// The steps' state in hand: the run's, or the idle run's outside every scope.
#include "reinsurance/enginesteps.h"

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/engineview.h"
#include "files/indexfiles.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/extractviewlink.h"

namespace {

tEngineSteps g_idleSteps;
tEngineSteps* g_stepsInHand = &g_idleSteps;

// What a run starts from outside its own objects: the program's run flags,
// the error object's view and the files in hand (see tEngineScope).
void StartRun() {
  RunErrorLevel = 0;
  StopRequested = 0;
  ProcessingComplete = 0;
  EngineMessageState.ClearPolicy();
  EnsureEngineStateConnected();
  // A policy a run before left in the PO list goes with its coverages and
  // cessions (the file objects of a new process hold none).
  if (PO.Head) {
    PO.ReclaimMemory(PO.Head);
    PO.ReleaseHead();
  }
  PO.ForgetPolicy();
  RI.ForgetPolicy();
  RE.ForgetPolicy();
  ConnectExtractView();
}

}  // namespace

tEngineSteps& Steps() { return *g_stepsInHand; }

tAllocationState& AllocationInHand() { return g_stepsInHand->Allocation; }
tPricingState& PricingInHand() { return g_stepsInHand->Pricing; }
tTransactionState& TransactionsInHand() { return g_stepsInHand->Transactions; }
tSelectionState& SelectionInHand() { return g_stepsInHand->Selection; }
tRunInputs& RunInputs() { return g_stepsInHand->Inputs; }

tEngineScope::tEngineScope(tEngine& engine) : run_(engine.Run), previous_(g_stepsInHand) {
  g_stepsInHand = &engine.Steps;
  StartRun();
}

tEngineScope::~tEngineScope() { g_stepsInHand = previous_; }
