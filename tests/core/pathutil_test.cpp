/*
 * Checks the path helpers: folding of dot steps in a text, finding names as the disk spells them,
 * making a folder, and filling in the bracketed macros. Normalizing works on the text alone, while
 * expanding a short path looks at real folders and reports a missing one in a message box. The
 * macros take their values from global settings and a fixed clock, which the PathMacros fixture
 * sets before each test.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/pathutil.h"
#include "platform/clock.h"
#include "settings_guard.h"
#include "support/test_util.h"

using vttest::TempDir;

// A step and the ".." after it cancel out: "/a/b/../../c" becomes "/a/../c" and then "/c". At a
// root there is nothing left to cancel, so "/../data" stays. Both kinds of separator are accepted
// and kept as written.
TEST(NormalizePath, FoldsDotAndDotDotSteps) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"C:\\A\\.\\B\\..\\C\\", "C:\\A\\C\\"},
      {"..\\DATA\\", "..\\DATA\\"},  // a leading ..\ of a relative path stays
      {"..\\..\\X\\", "..\\..\\X\\"},
      {"C:\\SUITE\\..\\DATA\\", "C:\\DATA\\"},
      {"C:\\SUITE\\DATA\\", "C:\\SUITE\\DATA\\"},
      {".\\X\\", "X\\"},
      {"C:\\A\\.\\.\\B", "C:\\A\\B"},
      {"/suite/../data/", "/data/"},
      {"/a/b/../../c", "/c"},
      {"C:\\A\\B\\..\\..\\C", "C:\\C"},
      {"A\\B\\..\\..\\C", "A\\..\\C"},  // "A\.." without a separator before A stays
      {"C:\\..\\X", "C:\\..\\X"},
      {"/../data", "/../data"},
      {"/data/v1./x", "/data/v1./x"},    // a name ending in a point is no "." step
      {"/data/..x/y", "/data/..x/y"},
      {"", ""},
      // "." steps alone are the folder the program starts in, never "".
      {"./", "./"},
      {".\\", ".\\"},
      {"./././", "./"},
      {".\\./", ".\\"},
      {"a/./", "a/"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizePath(c.in), c.want) << c.in;
}

TEST(ExpandShortPath, NamesAsStoredOnDisk) {
  TempDir dir;
  vttest::WriteFile(dir / "Alpha/Beta/file", "x");
  vttest::RecordBoxes ui;
  EXPECT_EQ(ExpandShortPath(dir / "alpha/BETA"), dir.path() + "/Alpha/Beta/");
  // There is no folder "gamma", but it folds away with its ".." before the disk is searched, so no
  // warning appears.
  EXPECT_EQ(ExpandShortPath(dir / "ALPHA/./gamma/../beta/"), dir.path() + "/Alpha/Beta/");
  EXPECT_TRUE(ui.boxes.empty());

  // A missing component: warning, and the rest of the path is dropped.
  EXPECT_EQ(ExpandShortPath(dir / "alpha/Nope/Deeper"), dir.path() + "/Alpha/");
  // Stops the test if no box was shown, since the next lines read the first one.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].type, platform::MsgType::Warning);
  EXPECT_EQ(ui.boxes[0].text, "Path " + dir.path() + "/Alpha/Nope does not exist!");

  // With a blank the path is only made absolute.
  EXPECT_EQ(ExpandShortPath(dir / "my dir/../x y"), dir.path() + "/x y/");
  // Gives the relative path a known starting folder; the backslash in it separates folders here
  // too.
  vttest::WorkIn here(dir.path());
  EXPECT_EQ(ExpandShortPath("alpha\\beta"), dir.path() + "/Alpha/Beta/");
}

// Nothing is returned, so only the disk shows what happened. The closing backslash of the first
// path is not made part of the folder name.
TEST(MakeDirectory, CreatesOneLevelAndIgnoresFailure) {
  TempDir dir;
  MakeDirectory(dir / "One\\");
  EXPECT_TRUE(vttest::Exists(dir / "One"));
  MakeDirectory(dir / "One");  // exists already
  MakeDirectory(dir / "Two/Three");  // parent missing: nothing made, nothing reported
  EXPECT_FALSE(vttest::Exists(dir / "Two"));
}

class PathMacros : public ::testing::Test {
 protected:
  void SetUp() override {
    // The blanks around this value and after the two codes below must not reach the path. The
    // program code also loses its first two characters: "vtRE16  " gives "RE16".
    CurrDir = "  C:\\DATA\\ ";
    ProgramInfo.ProgramCode = "vtRE16  ";
    CompanyCode = "KW";
    UserCode = "ABC";
    // Differs from the clock date so that the sources can be told apart: [MMYY] gives 0524 and
    // [YYMM] 2405 from here, [TODAY] gives 261213 from the clock.
    ProcessingDate = 20240531;
    CFKey = "PROD        ";
    platform::SetFixedClock({2026, 12, 13, 20, 41, 7, 0, 0});
  }
  void TearDown() override { platform::ClearFixedClock(); }
  vttest::SettingsGuard guard;
};

TEST_F(PathMacros, ReplacesEveryMacroAnyCase) {
  struct Case {
    std::string region, path, want;
  } cases[] = {
      {"NE", "[CURRDIR][CC]\\", "C:\\DATA\\KW\\"},
      {"NE", "[currdir][cc]\\", "C:\\DATA\\KW\\"},
      {"NE", "X\\[Program]\\[RR]\\[USER]\\", "X\\RE16\\NE\\ABC\\"},
      {" NE ", "[RR]", "NE"},
      {"", "T[MMYY]-[YYMM]-[TODAY].[CF]", "T0524-2405-261213.PROD"},
      {"", "[CC][CC][cc]", "KWKWKW"},
      {"", "[XX]\\[CC", "[XX]\\[CC"},  // unknown or unfinished macros stay
      {"[RR]", "[CURRDIR][RR]\\F", "C:\\DATA\\[RR]\\F"},  // "[RR]" as the region keeps the macro
      {"", "no macros", "no macros"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPathMacros(c.region, c.path), c.want) << c.path;
}

// If inserted text were searched again, a folder that contains "[CURRDIR]" would expand without
// end.
TEST_F(PathMacros, InsertedTextIsNotSearchedAgain) {
  CurrDir = "/x/[CURRDIR]/[CC]/";
  EXPECT_EQ(ExpandPathMacros("", "[CURRDIR]a"), "/x/[CURRDIR]/[CC]/a");
  CFKey = "[CF]";
  EXPECT_EQ(ExpandPathMacros("[RR][CC]", "[RR]-[CF]"), "[RR][CC]-[CF]");
}

// Separators and colons inside a value become "_", so "../" turns into ".._" and is a plain name.
// A value that is exactly ".." has no separator to replace and becomes "__". The folder from
// [CURRDIR] keeps its separators, as the tests above show.
TEST_F(PathMacros, NameValuesCannotAddPathSteps) {
  struct Case {
    std::string company, user, cf, region, want;
  } cases[] = {
      {"..", "ABC", "PROD", "NE", "/d/__/ABC/PROD/NE/"},
      {"KW", "../", "PROD", "NE", "/d/KW/.._/PROD/NE/"},
      {"KW", "ABC", "a\\..\\b", "NE", "/d/KW/ABC/a_.._b/NE/"},
      {"KW", "ABC", "C:X", "/etc", "/d/KW/ABC/C_X/_etc/"},
      {".", "ABC", "PROD", "NE", "/d/./ABC/PROD/NE/"},  // "." names no company
  };
  for (const auto& c : cases) {
    CompanyCode = c.company;
    UserCode = c.user;
    CFKey = c.cf;
    EXPECT_EQ(ExpandPathMacros(c.region, "/d/[CC]/[USER]/[CF]/[RR]/"), c.want);
  }
}
