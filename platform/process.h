// Starting other programs: always from an argument vector (posix_spawn),
// never through a shell string, so no text typed by a user or read from a
// file can become a command. A batch file (".bat", any case) runs as a
// shell script: {"/bin/sh", file, arguments...}.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// The file to start for a program name as the menus and runs give it
// ("EKRE01.EXE", "Tools\vtXX00P.EXE", "Pre_RE19.Bat"):
//   a name with a directory is that path: the exact name, else matched
//   without regard to case per component, each with and without ".EXE";
//   a bare name is looked up the same way beside the running program, then
//   in each folder of PATH.
// Only a regular file counts (a directory of that name is no program); on
// the bare-name search it must also be executable, unless it is a batch
// file. Empty when nothing is found.
std::string FindProgram(const std::string& name);

// True for a name ending in ".bat" (any case).
bool IsBatchFileName(const std::string& name);

// A command line's arguments as the programs receive them: words separated
// by blanks; double quotes group words (blanks included) and are removed.
std::vector<std::string> SplitArguments(const std::string& text);

struct StartOptions {
  // The child leads a process group of its own (Terminate ends the group).
  bool newProcessGroup = true;
};

// Starts argv[0] (a path) with the arguments argv[1..]; a batch file is
// started through /bin/sh. `environment` null: this process's environment.
// Standard streams are inherited. The process id, or -1 with `error` set
// to the errno value when the program could not be started.
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>* environment,
                   const StartOptions& options, int& error);

enum class WaitOutcome {
  Running,  // still running after the slice
  Ended,    // ended; exitCode holds its exit status (128 + signal for a signal)
  Failed,   // not a child of this process (any more)
};
// Waits at most `milliseconds` for the child to end, without using the CPU
// while it waits. A child that has ended is reaped here.
WaitOutcome WaitSlice(pid_t pid, int milliseconds, int& exitCode);

// Ends a child: SIGTERM to its process group (or to it alone when it leads
// none), SIGKILL after `graceMilliseconds` when it is still there; reaps it.
void Terminate(pid_t pid, int graceMilliseconds = 1000);

// A child that goes on running unwatched: it is reaped when it ends, so no
// zombie stays behind.
void LeaveRunning(pid_t pid);

// Opens a document in the desktop's program for its kind: "xdg-open" (found
// as FindProgram finds a bare name) started with the path as its one
// argument, never through a shell, and not waited for. False with `error`
// set (ENOENT when there is no xdg-open) when it could not be started.
bool OpenDocument(const std::string& path, int& error);
// True when a desktop session (an X11 or Wayland display) is there for a
// document to be opened on, whatever the program's own windows are drawn on.
bool DesktopSession();

}  // namespace platform
