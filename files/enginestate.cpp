// The engine's run state: the idle run and the connection to the error object.
#include "files/enginestate.h"

#include "files/policydates.h"

namespace {

// The run in hand outside every tEngineRunScope.
tEngineRun g_idleRun;

uint8_t CurrentPolicyErrorLevel() { return InHand().PolicyErrorLevel; }

[[maybe_unused]] const bool g_connected = (ConnectEngineState(), true);

}  // namespace

tEngineRun* enginestate_detail::RunInHand = &g_idleRun;

void ConnectEngineState() {
  EngineMessageState.RaiseErrorLevel = RaiseErrorLevel;
  EngineMessageState.PolicyErrorLevel = CurrentPolicyErrorLevel;
}

void EnsureEngineStateConnected() {
  if (EngineMessageState.RaiseErrorLevel != RaiseErrorLevel) ConnectEngineState();
}

void ResetChangeFlags() {
  InHand().ChangeFlags = tChangeFlags{};
  ChangeMask = 0;
}

tMessageRecord MessageRecordOf(const tRiderRecord* rider) {
  tMessageRecord r;
  if (!rider) return r;
  r.Key = rider->PlanCode.substr(0, 10);
  r.Code = rider->TrailerCode;
  r.Flag = 1;
  return r;
}
