// The engine steps' own state for one run, beside the run state (tEngineRun,
// reinsurance/enginerun.h). Each family of steps keeps its state in one
// object: the allocation, the pricing, the transactions, the policy's own
// steps and the run's inputs. A step takes the objects it uses as
// parameters (const where it only reads them), so that a step includes only
// the state it uses; what is reached without them (the driver as the run
// window calls it, the transaction writer, the policy paths, a hook kept as
// a routine) holds the objects of the engine that installed it.
//
// Whoever runs the engine owns a tEngine and puts it in hand with a
// tEngineScope for the run's length, which starts the run. A run starts
// from a fresh tEngine and from the same state of the files and the error
// object, so two runs in one process start alike.
#pragma once
#include "reinsurance/allocationstate.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"

struct tEngineSteps {
  tEngineSteps() = default;
  tEngineSteps(const tEngineSteps&) = delete;
  tEngineSteps& operator=(const tEngineSteps&) = delete;

  tAllocationState Allocation;
  tPricingState Pricing;
  tTransactionState Transactions;
  tSelectionState Selection;
  tRunInputs Inputs;
};

// One run of the engine: the run state and the steps' state.
struct tEngine {
  // Its steps' state starts with the base policy paths bound to the run.
  tEngine();
  tEngine(const tEngine&) = delete;
  tEngine& operator=(const tEngine&) = delete;

  tEngineRun Run;
  tEngineSteps Steps;
};

// Puts `engine`'s run in hand (in the view of the code below the engine)
// for the scope's length and starts its run from what every run starts from: the run's
// error level 0, no stop requested and the run not complete, the error
// object's view of no policy (no key, reversal or change), the PO, RI and
// RE lists holding no policy (the PO list's nodes released, the cursors
// none, the working records new ones), the error levels and the extract
// view connected. What the run's command line and company set up (the
// processing date, the company set-up, the files opened) the caller sets
// as the run goes. What was in hand before comes back when the scope ends;
// the run's start is not undone.
class tEngineScope {
 public:
  explicit tEngineScope(tEngine& engine);
  ~tEngineScope();
  tEngineScope(const tEngineScope&) = delete;
  tEngineScope& operator=(const tEngineScope&) = delete;

 private:
  tEngineRunScope run_;
};
