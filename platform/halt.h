// The end of every program run: the halt routine runs the registered
// closing steps (run log, open files) once, newest first, then exits.
#pragma once
#include <functional>
#include <string>

namespace platform {

enum ExitCode : int {
  kExitOk = 0,
  kExitFatal = 1,          // a fatal operator message
  kExitAborted = 2,        // the user or a check aborted the run
  kExitSignOnRefused = 3,  // sign-on refused or cancelled
  kExitBadCommandLine = 4,
};

// Registers a closing step; steps run in reverse order of registration.
// The returned number can remove the step again.
int AtHalt(std::function<void(int exitCode)> step);
void RemoveHaltStep(int id);

// Runs the closing steps and ends the process with `exitCode`.
[[noreturn]] void Halt(int exitCode);

}  // namespace platform
