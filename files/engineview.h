// What the code below the engine reads and changes of the engine's run in
// hand: the policy in hand, the run's message counts by level and the hooks
// installed for the run. The in-force lists, the status tests,
// the policy date routines, the transaction database writer and the error
// object's connection reach the run through EngineView() and nothing else
// of the engine.
//
// The engine's run object is a tEngineView; the engine puts its run in the
// view for the run's length (PutEngineViewInHand) and the view before
// comes back when the run ends. Outside every run the view is an idle one,
// so a program that never runs the engine reads zeros from it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "files/enginestate.h"

struct tEngineView {
  tEngineView() = default;
  tEngineView(const tEngineView&) = delete;
  tEngineView& operator=(const tEngineView&) = delete;

  tPolicyInHand Policy;
  // Messages of the run by level 0 to 4 (RaiseErrorLevel counts levels 1-4).
  std::array<int32_t, 5> RunMessageCounts{};
  // Whether the current rider's coverage has ended for a transaction; the
  // engine installs it for its run, on the run's own objects. Unset: never.
  std::function<bool(const std::string& trxCode, uint8_t policyYear, int32_t* recordDate)> IsRiderExpired;
  // The transaction's factor block (mode, period and share factors) as the
  // transaction writer keeps it; a program that runs the writer sets it for
  // its run. Unset: the policy's OverrideAmounts stand for the block.
  std::function<std::array<double, 3>()> FactorBlockSource;
};

namespace engineview_detail {
extern tEngineView* ViewInHand;
}

// The run in hand as the code below the engine sees it.
inline tEngineView& EngineView() { return *engineview_detail::ViewInHand; }

// Puts `view` in hand and returns the one in hand before.
tEngineView* PutEngineViewInHand(tEngineView* view);

// ---- Connection to the error object ----------------------------------------------------

// Gives the error object RaiseErrorLevel and the policy's error level.
// The engine calls it when a run starts; the in-force lists and the policy
// date routines make sure of it as well (EnsureEngineStateConnected), so
// that the levels rise whatever the order of the units' start-up.
void ConnectEngineState();
void EnsureEngineStateConnected();
