// The run in hand: the idle run and the scope that puts a run in hand.
#include "reinsurance/enginerun.h"

namespace {

// The run in hand outside every tEngineRunScope, put in the view as the
// program starts: outside every run the steps and the code below the
// engine see one run, and the view always holds a tEngineRun once the
// engine is in the program.
struct tIdleRun {
  tIdleRun() { PutEngineViewInHand(&Run); }
  tEngineRun Run;
} g_idleRun;

}  // namespace

tEngineRun& Engine() { return static_cast<tEngineRun&>(EngineView()); }

tEngineRunScope::tEngineRunScope(tEngineRun& run) : previous_(PutEngineViewInHand(&run)) {}

tEngineRunScope::~tEngineRunScope() { PutEngineViewInHand(previous_); }

void ResetChangeFlags() {
  InHand().ChangeFlags = tChangeFlags{};
  ChangeMask = 0;
}
