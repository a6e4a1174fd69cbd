// The run in hand and the scope that puts a run in hand (the idle run is
// the idle engine's, reinsurance/enginesteps.cpp).
#include "reinsurance/enginerun.h"

tEngineRun& Engine() { return static_cast<tEngineRun&>(EngineView()); }

tEngineRunScope::tEngineRunScope(tEngineRun& run) : previous_(PutEngineViewInHand(&run)) {}

tEngineRunScope::~tEngineRunScope() { PutEngineViewInHand(previous_); }

void ResetChangeFlags() {
  InHand().ChangeFlags = tChangeFlags{};
  ChangeMask = 0;
}
