// The scope that puts a run in hand.
#include "reinsurance/enginerun.h"

tEngineRunScope::tEngineRunScope(tEngineRun& run) : previous_(PutEngineViewInHand(&run)) {}

tEngineRunScope::~tEngineRunScope() { PutEngineViewInHand(previous_); }

void ResetChangeFlags() {
  InHand().ChangeFlags = tChangeFlags{};
  ChangeMask = 0;
}
