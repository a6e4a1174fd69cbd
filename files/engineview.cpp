// The view of the engine's run in hand: the idle view and the connection
// to the error object.
#include "files/engineview.h"

#include "files/policydates.h"

namespace {

// The view in hand before the engine puts a run in it.
tEngineView g_idleView;

uint8_t CurrentPolicyErrorLevel() { return EngineView().Policy.PolicyErrorLevel; }

[[maybe_unused]] const bool g_connected = (ConnectEngineState(), true);

}  // namespace

tEngineView* engineview_detail::ViewInHand = &g_idleView;

tEngineView* PutEngineViewInHand(tEngineView* view) {
  tEngineView* previous = engineview_detail::ViewInHand;
  engineview_detail::ViewInHand = view;
  return previous;
}

void ConnectEngineState() {
  EngineMessageState.RaiseErrorLevel = RaiseErrorLevel;
  EngineMessageState.PolicyErrorLevel = CurrentPolicyErrorLevel;
}

void EnsureEngineStateConnected() {
  if (EngineMessageState.RaiseErrorLevel != RaiseErrorLevel) ConnectEngineState();
}
