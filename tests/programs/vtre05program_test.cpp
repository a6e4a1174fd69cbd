// The main menu program run as a user runs it: a company tree made by the
// fixture maker, menus from tools/menugen.py, quips from tools/quipgen.py,
// the real binary without a display (VT_SNAPSHOT saves the window and closes
// it), a fixed clock and the scripted question interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;
using vttest::BinPath;
using vttest::ReadFile;

const char* const kDescription = R"(systemcode XX
cf CF1
  description Menu test
  dircode NORTHDIR
  datapath data/??
end
company 01 First Life Insurance Company
end
)";

class Program : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string tree;
  // The company tree must exist first, because both generators write into it. A failed step is
  // fatal and keeps the test body from running on a half-made tree.
  void SetUp() override {
    tree = dir / "tree";
    vttest::WriteFile(dir / "company.txt", kDescription);
    auto r = vttest::Run({BinPath("vtmkcompany"), dir / "company.txt", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/menugen.py"), "test", tree + "/Menus"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/quipgen.py"), tree + "/Quips.vtx", "many"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  vttest::RunResult Menu(const std::vector<std::string>& params, const std::string& script = "",
                         const std::string& png = "") {
    std::vector<std::string> argv = {BinPath("vtre05")};
    argv.insert(argv.end(), params.begin(), params.end());
    // Written on each call, even when empty, so a second run in the same test can't pick up the
    // answers of the first.
    vttest::WriteFile(dir / "script.txt", script);
    return vttest::Run(argv,
                       {{"VT_CLOCK", "20240315100000"},
                        {"VT_SNAPSHOT", png.empty() ? dir / "menu.png" : png},
                        {"VT_UI_SCRIPT", dir / "script.txt"},
                        {"VT_UI_TRANSCRIPT", dir / "transcript.txt"},
                        {"QT_QPA_PLATFORM", "offscreen"}},
                       tree);
  }
  // The file name carries the first program parameter, so this works only for runs started with
  // "ABC".
  std::string Trace() { return ReadFile(tree + "/T$Temp/t$vtRE05.ABC.txt"); }
};

TEST_F(Program, StartsReadsTheMenuAndShowsTheWindow) {
  auto r = Menu({"ABC", "01", "CF1", "Test.mnu"}, "", vttest::BinPath("") + "../vtre05-program.png");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string t = Trace();
  // npos is the largest size_t, so a missing later line would pass a single "less than". The chain
  // closes that gap: d is checked against npos and a < b < c < d, so all four were found, and in
  // this order.
  const size_t a = t.find("About to initialize Menus");
  const size_t b = t.find("Initializing Menus...looking for file [Test.mnu]");
  const size_t c = t.find("Adding Menu Item:; vtXX00P.EXE; &File Manager");
  const size_t d = t.find("Not found : [Menus/Missing.mnu] - not including in menu");
  EXPECT_NE(a, std::string::npos) << t;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(d, std::string::npos) << t;
  EXPECT_LT(c, d);
  EXPECT_NE(t.find("vtzp00.AssignXCeedEvents"), std::string::npos);
  EXPECT_TRUE(vttest::Exists(vttest::BinPath("") + "../vtre05-program.png"));
}

TEST_F(Program, ThreeParametersLookForTheSystemMenu) {
  // The fixture makes only Test.mnu, so the main menu for "adm" is added to the tree before the
  // program starts.
  auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/menugen.py"), "mainmenu", tree, "adm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Menu({"ABC", "01", "CF1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string t = Trace();
  // Both names must appear in the trace: the one with the literal [SYS] mark and the one with the
  // system filled in. Their order is not checked.
  EXPECT_NE(t.find("Initializing Menus...looking for file [MainMenu.[SYS]]"), std::string::npos) << t;
  EXPECT_NE(t.find("Initializing Menus...looking for file [Menus/MainMenu.adm]"), std::string::npos) << t;
  EXPECT_NE(t.find("Adding Menu Item:; vtXX00P.EXE; Main of adm"), std::string::npos) << t;
}

TEST_F(Program, AMissingMenuFileIsChosenOrEndsTheProgram) {
  auto r = Menu({"ABC", "01", "CF1", "Nothing.mnu"}, "Menus/Test.mnu\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFile(dir / "transcript.txt").find("OpenFile|Choose a menu file|Menus/|"), std::string::npos)
      << ReadFile(dir / "transcript.txt");
  // The scripted answer names a file that does not exist either, so the choice can't rescue the
  // start and the exit code must not be zero.
  r = Menu({"ABC", "01", "CF1", "Nothing.mnu"}, "Menus/Gone.mnu\n");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(ReadFile(dir / "transcript.txt")
                .find("vtRE05  :ERROR Missing the Main Menu  You must code name of file as fourth parameter (PM00xx)"),
            std::string::npos);
  // The default log is the company's, in its data folder (the one the run
  // steps are read from); none is left in the temporary directory.
  for (const auto& e : fs::directory_iterator(tree + "/T$Temp"))
    EXPECT_NE(e.path().filename().string().rfind("log", 0), 0u) << e.path();
  // The log name holds the CF key in lower case and then the company number: CF1 and 01 give
  // log-cf1-01.txt.
  const std::string log = ReadFile(tree + "/data/01/log-cf1-01.txt");
  EXPECT_NE(log.find("No CF FIle:"), std::string::npos) << log;
}

}  // namespace
