// The engine in hand of the test programs, the benches and the probe tool.
#include "tools/enginehand/enginehand.h"

#include "files/engineview.h"

namespace {

// The engine in hand outside every scope; its run is in the view from the
// program's start.
struct tIdleEngine {
  tIdleEngine() { PutEngineViewInHand(&Engine.Run); }
  tEngine Engine;
};

tIdleEngine& Idle() {
  static tIdleEngine idle;
  return idle;
}

// Made before main, so that the view holds the idle run from the start.
tEngine* g_engineInHand = &Idle().Engine;

}  // namespace

tEngineRun& Engine() { return g_engineInHand->Run; }
tEngineSteps& Steps() { return g_engineInHand->Steps; }
tAllocationState& AllocationInHand() { return g_engineInHand->Steps.Allocation; }
tPricingState& PricingInHand() { return g_engineInHand->Steps.Pricing; }
tTransactionState& TransactionsInHand() { return g_engineInHand->Steps.Transactions; }
tSelectionState& SelectionInHand() { return g_engineInHand->Steps.Selection; }
tRunInputs& RunInputs() { return g_engineInHand->Steps.Inputs; }

tEngineHandScope::tEngineHandScope(tEngine& engine) : scope_(engine), previous_(g_engineInHand) {
  g_engineInHand = &engine;
}

tEngineHandScope::~tEngineHandScope() { g_engineInHand = previous_; }
