// The halt routine as a program's library entry meets it: with a
// tReturnOnHalt in place a halt runs the closing steps and comes back to
// the entry with its exit code, leaving the process's own steps for the
// next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/halt.h"
#include "support/test_util.h"

using namespace platform;

namespace {

// The exit code a halt inside `run` comes back with; -1 when none came.
template <typename Run>
int HaltCode(Run run) {
  tReturnOnHalt entry;
  try {
    run();
  } catch (const tHaltReturn& h) {
    return h.ExitCode;
  }
  return -1;
}

TEST(Halt, AnEntryGetsTheExitCodeAfterTheStepsRanNewestFirst) {
  std::vector<std::string> ran;
  const int process = AtEveryHalt([&](int code) { ran.push_back("process " + std::to_string(code)); });
  AtHalt([&](int code) { ran.push_back("first " + std::to_string(code)); });
  AtHalt([&](int code) { ran.push_back("second " + std::to_string(code)); });
  EXPECT_EQ(HaltCode([] { Halt(kExitAborted); }), kExitAborted);
  EXPECT_EQ(ran, (std::vector<std::string>{"second 2", "first 2", "process 2"}));
  // The next run's halt: the one-halt steps ran already; the process's own runs again.
  ran.clear();
  EXPECT_EQ(HaltCode([] { Halt(kExitOk); }), kExitOk);
  EXPECT_EQ(ran, std::vector<std::string>{"process 0"});
  RemoveHaltStep(process);
}

TEST(Halt, AStepThatHaltsEndsTheHaltWithItsCodeAndTheOlderStepsNeverRun) {
  std::vector<std::string> ran;
  AtHalt([&](int) { ran.push_back("older"); });
  AtHalt([&](int) {
    ran.push_back("halting");
    Halt(kExitFatal);
  });
  EXPECT_EQ(HaltCode([] { Halt(kExitAborted); }), kExitFatal);
  EXPECT_EQ(ran, std::vector<std::string>{"halting"});
  // Nothing of that halt is left for the next one.
  ran.clear();
  AtHalt([&](int) { ran.push_back("next run"); });
  EXPECT_EQ(HaltCode([] { Halt(kExitBadCommandLine); }), kExitBadCommandLine);
  EXPECT_EQ(ran, std::vector<std::string>{"next run"});
}

TEST(Halt, HandlersOfFailuresLetTheHaltPass) {
  EXPECT_EQ(HaltCode([] {
              try {
                Halt(kExitFatal);
              } catch (const std::exception&) {
                ADD_FAILURE() << "a halt caught as a failure";
              }
            }),
            kExitFatal);
}

// Each of two runs in one process leaves a new file unfinished: each halt
// leaves the old file as it was and no temporary file behind.
TEST(Halt, EveryRunsUnfinishedOutputGoesAtItsHalt) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "out.txt", "old");
  for (int run = 1; run <= 2; ++run) {
    tOutputFile out;
    EXPECT_EQ(HaltCode([&] {
                ASSERT_TRUE(out.Begin(dir / "out.txt").Ok());
                ASSERT_TRUE(out.Append("new", 3).Ok());
                Halt(kExitAborted);
              }),
              kExitAborted)
        << run;
    EXPECT_EQ(vttest::ReadFile(dir / "out.txt"), "old") << run;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"out.txt"}) << run;
  }
}

}  // namespace
