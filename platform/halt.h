// The end of every program run: the halt routine runs the registered
// closing steps (run log, open files) once, newest first, then exits.
//
// A program run taken as a routine inside a longer-lived process (a
// program's library entry, e.g. vtre01's RunTransactionMonth) puts a
// tReturnOnHalt in place for its length: a halt then runs the same closing
// steps and throws tHaltReturn with the exit code instead of ending the
// process, so that the entry returns that code. tHaltReturn is no
// std::exception: handlers of failures let it pass.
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

// Registers a closing step; steps run in reverse order of registration,
// each at the first halt only. The returned number can remove the step.
int AtHalt(std::function<void(int exitCode)> step);
// A closing step of the process's own (registered once, e.g. the run log's
// closing line): it runs at every halt, and stays registered after a halt
// that returns to an entry.
int AtEveryHalt(std::function<void(int exitCode)> step);
void RemoveHaltStep(int id);

// Runs the closing steps and ends the process with `exitCode`; with a
// tReturnOnHalt in place it throws tHaltReturn{exitCode} instead. A step
// that halts again ends the halt with its own exit code, the remaining
// steps not run.
[[noreturn]] void Halt(int exitCode);

// What Halt throws while a tReturnOnHalt is in place.
struct tHaltReturn {
  int ExitCode;
};

// For its scope, Halt throws tHaltReturn rather than ending the process.
class tReturnOnHalt {
 public:
  tReturnOnHalt();
  ~tReturnOnHalt();
  tReturnOnHalt(const tReturnOnHalt&) = delete;
  tReturnOnHalt& operator=(const tReturnOnHalt&) = delete;
};

}  // namespace platform
