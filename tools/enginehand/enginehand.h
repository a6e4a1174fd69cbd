// The engine in hand of the test programs, the benches and the probe tool:
// they drive single steps of the engine, which take the run's objects as
// arguments, and reach those objects here instead of carrying them.
//
// One engine is in hand at a time: the one of the innermost
// tEngineHandScope, or outside every scope an idle engine made as the
// program starts, whose run is put in the view of the code below the
// engine then (so that Engine().Policy and InHand() are one policy there
// too). The engine's own code never calls these: it is handed its objects.
#pragma once
#include "reinsurance/enginesteps.h"

// The run in hand and its steps' state, and each family's state of them.
tEngineRun& Engine();
tEngineSteps& Steps();
tAllocationState& AllocationInHand();
tPricingState& PricingInHand();
tTransactionState& TransactionsInHand();
tSelectionState& SelectionInHand();
tRunInputs& RunInputs();

// Puts `engine` in hand for the scope's length and starts its run as the
// engine's tEngineScope does; the engine in hand before comes back when the
// scope ends.
class tEngineHandScope {
 public:
  explicit tEngineHandScope(tEngine& engine);
  ~tEngineHandScope();
  tEngineHandScope(const tEngineHandScope&) = delete;
  tEngineHandScope& operator=(const tEngineHandScope&) = delete;

 private:
  tEngineScope scope_;
  tEngine* previous_;
};
