#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/globals.h"
#include "core/trace.h"
#include "settings_guard.h"
#include "support/test_util.h"

using vttest::TempDir;

class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    MasterDirectory.clear();
    TemporaryDirectory = dir / "T$temp/";
    UserCode = "ABC";
    ProgramParameters.clear();
    ProgramInfo.RunFlags = 0;
  }
  vttest::SettingsGuard guard;
  TempDir dir;
};

TEST_F(Trace, AppendsLinesWithCrLf) {
  vttest::WriteFile(dir / "T$temp/keep", "");
  WriteTrace("first", "Files");
  WriteTrace("second", "Files", true);
  EXPECT_EQ(vttest::ReadFile(dir / "T$temp/T$Files.ABC"), "first\r\nsecond\r\n");
  // An existing file of another letter case is appended to.
  vttest::WriteFile(dir / "T$temp/t$files.xyz", "old\r\n");
  UserCode = "XYZ";
  WriteTrace("new", "FILES");
  EXPECT_EQ(vttest::ReadFile(dir / "T$temp/t$files.xyz"), "old\r\nnew\r\n");
}

TEST_F(Trace, FileNames) {
  vttest::WriteFile(dir / "T$temp/keep", "");
  std::string t = dir / "T$temp/";
  struct Case {
    std::string user;
    std::vector<std::string> params;
    std::string want;
  } cases[] = {
      {"A C", {}, t + "T$X.AC"},
      {"???", {"DEF", "KW"}, t + "T$X.DEF"},
      {"???", {"DEF"}, t + "T$X"},           // fewer than two parameters
      {"???", {"D?F", "KW"}, t + "T$X"},     // parameter 1 not known either
      {"", {"../up", "KW"}, t + "T$X"},      // never a path step from the command line
      {"", {"MO$", "KW"}, t + "T$X.MO$"},
  };
  for (const auto& c : cases) {
    UserCode = c.user;
    ProgramParameters = c.params;
    EXPECT_EQ(TraceFileName("X"), c.want) << c.user;
  }
}

TEST_F(Trace, MissingTemporaryDirectoryAndMasterPrefix) {
  vttest::WorkIn here(dir.path());
  TemporaryDirectory = "NoSuchDir/";
  EXPECT_EQ(TraceFileName("Files"), "T$Files.ABC");
  EXPECT_EQ(TemporaryDirectory, "");  // for the rest of the run
  MasterDirectory = dir.path() + "/";
  EXPECT_EQ(TraceFileName("Files"), dir.path() + "/T$Files.ABC");
  WriteTrace("x", "Files");
  EXPECT_EQ(vttest::ReadFile(dir / "T$Files.ABC"), "x\r\n");
  // A temporary directory inside the master directory is not prefixed again.
  vttest::WriteFile(dir / "T$temp/keep", "");
  TemporaryDirectory = dir / "T$temp/";
  EXPECT_EQ(TraceFileName("Files"), dir / "T$temp/T$Files.ABC");
  // Nor is an absolute one elsewhere.
  TempDir other;
  TemporaryDirectory = other.path() + "/";
  EXPECT_EQ(TraceFileName("Files"), other / "T$Files.ABC");
}

// A failure is reported once per run, and a test before may have had one
// reported: the run is a process of its own here, started afresh.
TEST_F(Trace, FailureIsReportedOnceAndTheRunGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vttest::WriteFile(dir / "T$temp/T$Files.ABC/blocker", "");  // a directory where the file belongs
  EXPECT_EXIT(
      {
        vttest::RecordBoxes ui;
        WriteTrace("a", "Files");
        WriteTrace("b", "Files");
        const bool once = ui.boxes.size() == 1u;
        WriteTrace("c", "Other");
        const bool goesOn = vttest::ReadFile(dir / "T$temp/T$Other.ABC") == "c\r\n";
        std::fprintf(stderr, "boxes %zu, other %s\n", ui.boxes.size(), goesOn ? "written" : "missing");
        std::exit(once && goesOn ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "boxes 1, other written");
}

TEST_F(Trace, FilesTraceAndTurboMode) {
  vttest::WriteFile(dir / "T$temp/keep", "");
  TraceFile(7, "C:\\DATA\\KW\\PO.dat   ");
  ProgramInfo.RunFlags = kRunTurboMode;
  TraceFile(8, "skipped");
  EXPECT_EQ(vttest::ReadFile(dir / "T$temp/T$Files.ABC"), "7 C:\\DATA\\KW\\PO.dat\r\n");
  EXPECT_EQ(FileRecName("NAME.DAT  "), "NAME.DAT");
  EXPECT_EQ(FileRecName("   "), "");
  TraceAllocation("CF Create", "CF", nullptr, 1, 2, 'N');
}
