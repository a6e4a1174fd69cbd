// The steps' state in hand: the run's, or the idle run's outside every scope.
#include "reinsurance/enginesteps.h"

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/engineview.h"
#include "files/indexfiles.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/extractviewlink.h"
#include "reinsurance/policypaths.h"

namespace {

// The engine in hand outside every tEngineScope, its run put in the view
// as the program starts: outside every run the steps and the code below
// the engine see one run, and the view always holds a tEngineRun once the
// engine is in the program.
struct tIdleEngine {
  tIdleEngine() { PutEngineViewInHand(&Engine.Run); }
  tEngine Engine;
} g_idleEngine;
tEngineSteps* g_stepsInHand = &g_idleEngine.Engine.Steps;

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

tEngine::tEngine() { InstallPolicyPaths(Run, Steps, nullptr); }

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
