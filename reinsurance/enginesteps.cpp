// The engine of a run and the scope that puts its run in hand.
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

tEngine::tEngine() {
  InstallPolicyPaths(Run, Steps, nullptr);
  Steps.Transactions.OwnerRun = &Run;
  Steps.Transactions.OwnerSteps = &Steps;
}

tEngineScope::tEngineScope(tEngine& engine) : run_(engine.Run) { StartRun(); }

tEngineScope::~tEngineScope() = default;
