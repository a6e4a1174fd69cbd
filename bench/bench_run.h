// Small pieces the whole-program benches share: wall seconds between two
// clock readings, the policy count (VT_BENCH_POLICIES), a scratch folder of
// the run, and another program run to its end.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace vtbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// VT_BENCH_POLICIES when it holds a positive number, else `byDefault`.
inline long PoliciesFromEnvironment(long byDefault = 1000000) {
  const char* n = std::getenv("VT_BENCH_POLICIES");
  return n && std::atol(n) > 0 ? std::atol(n) : byDefault;
}

// <temporary folder>/<prefix><process id>, created.
inline std::filesystem::path ScratchFolder(const std::string& prefix) {
  std::filesystem::path f = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
  std::filesystem::create_directories(f);
  return f;
}

// Runs a program found on PATH (or by its path) and waits for it; its exit
// code, or -1 when it could not start or did not exit. `quiet`: its
// standard output goes to /dev/null.
inline int RunProgram(const std::vector<std::string>& argv, bool quiet) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vtbench
