#include "platform/halt.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <vector>

namespace platform {
namespace {
struct tHaltStep {
  std::function<void(int)> Run;
  bool EveryHalt = false;
};
std::map<int, tHaltStep>& Steps() {
  static std::map<int, tHaltStep> steps;
  return steps;
}
int g_nextId = 1;
bool g_halting = false;
int g_returnScopes = 0;

int AddStep(std::function<void(int)> step, bool everyHalt) {
  int id = g_nextId++;
  Steps()[id] = {std::move(step), everyHalt};
  return id;
}

// Every registered step once, newest first; a step of one halt leaves the
// list before it runs.
void RunSteps(int exitCode) {
  std::vector<int> ids;
  for (const auto& [id, step] : Steps()) ids.push_back(id);
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    auto found = Steps().find(*id);
    if (found == Steps().end()) continue;  // removed by a later step
    tHaltStep step = found->second;
    if (!step.EveryHalt) Steps().erase(found);
    step.Run(exitCode);
  }
}

// A halt from within a step ends the halt: the steps not yet run never
// run, as when the process ends there.
void DropOneHaltSteps() {
  for (auto it = Steps().begin(); it != Steps().end();) it = it->second.EveryHalt ? std::next(it) : Steps().erase(it);
}
}  // namespace

int AtHalt(std::function<void(int)> step) { return AddStep(std::move(step), false); }

int AtEveryHalt(std::function<void(int)> step) { return AddStep(std::move(step), true); }

void RemoveHaltStep(int id) { Steps().erase(id); }

void Halt(int exitCode) {
  if (!g_halting) {
    g_halting = true;
    try {
      RunSteps(exitCode);
    } catch (...) {
      DropOneHaltSteps();
      g_halting = false;
      throw;
    }
    g_halting = false;
  }
  if (g_returnScopes > 0) throw tHaltReturn{exitCode};
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Global objects live until the process ends; their destructors do not run.
  std::_Exit(exitCode);
}

tReturnOnHalt::tReturnOnHalt() { ++g_returnScopes; }

tReturnOnHalt::~tReturnOnHalt() { --g_returnScopes; }

}  // namespace platform
