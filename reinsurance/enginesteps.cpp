// The steps' state in hand: the run's, or the idle run's outside every scope.
#include "reinsurance/enginesteps.h"

namespace {

tEngineSteps g_idleSteps;
tEngineSteps* g_stepsInHand = &g_idleSteps;

}  // namespace

tEngineSteps& Steps() { return *g_stepsInHand; }

tAllocationState& AllocationInHand() { return g_stepsInHand->Allocation; }
tPricingState& PricingInHand() { return g_stepsInHand->Pricing; }
tTransactionState& TransactionsInHand() { return g_stepsInHand->Transactions; }
tSelectionState& SelectionInHand() { return g_stepsInHand->Selection; }
tRunInputs& RunInputs() { return g_stepsInHand->Inputs; }

tEngineScope::tEngineScope(tEngine& engine) : run_(engine.Run), previous_(g_stepsInHand) {
  g_stepsInHand = &engine.Steps;
}

tEngineScope::~tEngineScope() { g_stepsInHand = previous_; }
