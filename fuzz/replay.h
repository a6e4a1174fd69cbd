// Replays the kept inputs of the reader targets without libFuzzer, so that
// the plain test run (and the sanitizer run) reads every seed and every
// input that once made a reader fail: tests/fuzz/corpus/<target>/ and
// tests/fuzz/regressions/<target>/.
//
// Each input runs in a child process: a reader that halts ends the child
// with kHaltExitCode (a controlled stop, a normal outcome); a reader that
// returns ends it with 0. Anything else (a signal, a sanitizer's report, a
// hang stopped by the alarm) is a failure of the test.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/halt.h"
#include "support/test_util.h"

namespace vtfuzz {

inline constexpr int kHaltExitCode = 77;
inline constexpr unsigned kReplaySeconds = 120;

// The kept inputs of a target, corpus first, each folder in name order.
inline std::vector<std::string> KeptInputs(const std::string& target) {
  std::vector<std::string> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path dir = vttest::SourcePath(std::string("tests/fuzz/") + kind + "/" + target);
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) continue;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.is_regular_file()) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    inputs.insert(inputs.end(), names.begin(), names.end());
  }
  return inputs;
}

// Empty when the input was read to a normal end or a controlled halt;
// otherwise how the child ended.
inline std::string ReplayOne(const tTarget& target, const std::string& path) {
  const std::string bytes = vttest::ReadFile(path);
  // The folder is made before the fork, so that every child works in the
  // same one; the test process keeps its own working directory.
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  (void)Folder();
  if (!here.empty()) std::filesystem::current_path(here, ec);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    if (::chdir(Folder().c_str()) != 0) std::_Exit(1);
    ::alarm(kReplaySeconds);
    platform::AtHalt([](int) { std::_Exit(kHaltExitCode); });
    target.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::fflush(nullptr);
    std::_Exit(0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "waitpid failed";
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kHaltExitCode)) return "";
  if (WIFSIGNALED(status))
    return WTERMSIG(status) == SIGALRM ? "did not end (hang)" : "ended by signal " + std::to_string(WTERMSIG(status));
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

// Every kept input of the target; a target without any is a failure too.
inline void ReplayTarget(const tTarget& target) {
  const std::vector<std::string> inputs = KeptInputs(target.name);
  EXPECT_FALSE(inputs.empty()) << "no kept inputs for " << target.name;
  for (const std::string& path : inputs) EXPECT_EQ(ReplayOne(target, path), "") << path;
}

}  // namespace vtfuzz

// One test per target of a table: KeptInputs/<Suite>.Replay/<target>.
#define VT_FUZZ_REPLAY_TESTS(Suite, table)                                                          \
  class Suite : public ::testing::TestWithParam<vtfuzz::tTarget> {};                               \
  TEST_P(Suite, Replay) { vtfuzz::ReplayTarget(GetParam()); }                                       \
  INSTANTIATE_TEST_SUITE_P(KeptInputs, Suite, ::testing::ValuesIn(table),                           \
                           [](const ::testing::TestParamInfo<vtfuzz::tTarget>& info) {              \
                             return std::string(info.param.name);                                   \
                           })
