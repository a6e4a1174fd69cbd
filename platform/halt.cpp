#include "platform/halt.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

namespace platform {
namespace {
std::map<int, std::function<void(int)>>& Steps() {
  static std::map<int, std::function<void(int)>> steps;
  return steps;
}
int g_nextId = 1;
bool g_halting = false;
}  // namespace

int AtHalt(std::function<void(int)> step) {
  int id = g_nextId++;
  Steps()[id] = std::move(step);
  return id;
}

void RemoveHaltStep(int id) { Steps().erase(id); }

void Halt(int exitCode) {
  if (!g_halting) {
    g_halting = true;
    // Each step runs once even when one of them halts again.
    while (!Steps().empty()) {
      auto last = std::prev(Steps().end());
      auto step = std::move(last->second);
      Steps().erase(last);
      step(exitCode);
    }
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Global objects live until the process ends; their destructors do not run.
  std::_Exit(exitCode);
}

}  // namespace platform
