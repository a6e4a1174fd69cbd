// The viewer run as a user runs it: a company tree made by the fixture
// maker, statement files written with the suite's own writers, the program
// started from its command line on the offscreen platform with the scripted
// questions; the window closes itself after saving its picture (VT_SNAPSHOT).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui.h"
#include "support/test_names.h"
#include "support/test_util.h"
#include "vtre10_fixture.h"

namespace {

using namespace vttest::names;
using vtre10fixture::Count;
using vtre10fixture::Has;

const std::string kDescription = std::string(vtre10fixture::kViewerFamilies) +
                                 R"(cf FIXEDCF
  description One named file
  flag 81.0 1
  datapath data/??
  soa TXccNONE.SOA
end
company 01 First Life Insurance Company
end
)";

class tTree : public vtre10fixture::tViewerTree {
 public:
  tTree() : tViewerTree(kDescription) {}
  void AddBytes(const std::string& name, const std::string& bytes) { vttest::WriteFile(Data() + "/" + name, bytes); }
  std::string Snapshot() const { return dir_ / "window.png"; }

  RunResult Vtre10(const std::vector<std::string>& params, const std::string& answers) {
    if (vttest::Exists(Snapshot())) fs::remove(Snapshot());
    // An automatic run opens its report: a do-nothing opener stands first
    // on the path, so no desktop program is ever started.
    if (!vttest::Exists(dir_ / "bin/xdg-open")) {
      fs::create_directories(dir_ / "bin");
      vttest::WriteFile(dir_ / "bin/xdg-open", "#!/bin/sh\nexit 0\n");
      fs::permissions(dir_ / "bin/xdg-open", fs::perms::owner_all);
    }
    return RunViewer(params, answers, {{"VT_SNAPSHOT", Snapshot()}});
  }
};

TEST(Vtre10Run, OneMatchingFileOpensWithoutAQuestion) {
  tTree tree;
  tree.Add("TXAB0114.SOA");
  RunResult r = tree.Vtre10({"ABC", "01", "TESTCF", "AB"}, "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tree.Transcript(), "");
  EXPECT_TRUE(vttest::Exists(tree.Snapshot()));
  const std::string log = tree.RunLog();
  EXPECT_NE(log, "");
  EXPECT_TRUE(Has(log, "Run Time")) << log;
  EXPECT_FALSE(Has(log, "Processing Incomplete")) << log;
  EXPECT_FALSE(Has(log, "Aborted")) << log;
}

TEST(Vtre10Run, TwoMatchesAskWhichFile) {
  tTree tree;
  tree.Add("TXAB0114.SOA");
  tree.Add("TXAB0114.VTX");
  RunResult r = tree.Vtre10({"ABC", "01", "testcf", "AB"}, tree.Data() + "/TXAB0114.VTX\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string t = tree.Transcript();
  EXPECT_TRUE(Has(t, "OpenFile| Pick File |")) << t;
  EXPECT_TRUE(Has(t, "|TXAB*.*;N7*.*|")) << t;
  EXPECT_EQ(Count(t, "\n"), 1u) << t;
  EXPECT_TRUE(vttest::Exists(tree.Snapshot()));

  // Cancel there ends the program without a message, with an exit code.
  r = tree.Vtre10({"ABC", "01", "TESTCF", "AB"}, "<Cancel>\n");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_FALSE(Has(tree.Transcript(), "MessageBox")) << tree.Transcript();
  EXPECT_FALSE(vttest::Exists(tree.Snapshot()));
  EXPECT_TRUE(Has(tree.RunLog(), "Run Time"));
}

TEST(Vtre10Run, FileProblems) {
  struct tCase {
    std::vector<std::string> params;
    std::string name;
    std::string bytes;
    std::string message;
  };
  const std::vector<tCase> cases = {
      {{"ABC", "01", "FIXEDCF", "ZZ"}, "", "", "|File "},
      {{"ABC", "01", "TESTCF", "AB"}, "TXAB0114.SOA", "T12345678", "The Selected file is damaged"},
      {{"ABC", "01", "TESTCF", "AB"}, "TXAB0114.SOA", "X123456789abc", "Illegal File Type : 88) "},
      {{"ABC", "01", "TESTCF", "AB"}, "TXAB0114.SOA", "T123456789", ""},
      {{"ABC", "01", "TESTCF", "AB"}, "TXAB0114.VTX", std::string("\x81") + "123456789", ""},
  };
  for (const tCase& c : cases) {
    tTree tree;
    if (!c.name.empty()) tree.AddBytes(c.name, c.bytes);
    RunResult r = tree.Vtre10(c.params, "");
    EXPECT_NE(r.exitCode, 0) << c.name << " " << r.err;
    const std::string t = tree.Transcript();
    EXPECT_FALSE(Has(t, "OpenFile")) << t;
    if (!c.message.empty()) {
      EXPECT_TRUE(Has(t, c.message)) << c.name << ": " << t;
    }
    if (c.params[2] == "FIXEDCF") {
      EXPECT_TRUE(Has(t, "TXZZNONE.SOA not found")) << t;
    }
    const std::string log = tree.RunLog();
    EXPECT_TRUE(Has(log, "Run Time")) << c.name << ": " << log;
  }
}

TEST(Vtre10Run, ValuationFileAndAutomaticMode) {
  tTree tree;
  tree.Add("VLAB0114.VTX");
  RunResult r = tree.Vtre10({"ABC", "01", "VLCF", "AB"}, "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(vttest::Exists(tree.Snapshot()));
  r = tree.Vtre10({"ABC", "01", "VLCF", "-A"}, "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(vttest::Exists(tree.Snapshot()));
}

// Without display, script or picture nobody can work the window: the run
// opens the file and ends instead of waiting.
TEST(Vtre10Run, UnattendedRunDoesNotWait) {
  tTree tree;
  tree.Add("TXAB0114.SOA");
  RunResult r = vttest::Run({BinPath("vtre10"), "ABC", "01", "TESTCF", "AB"},
                            {{"VT_CLOCK", "20240315103000"},
                             {"DISPLAY", ""},
                             {"WAYLAND_DISPLAY", ""},
                             {"VT_UI_SCRIPT", ""},
                             {"VT_SNAPSHOT", ""},
                             {"QT_QPA_PLATFORM", "offscreen"}},
                            tree.Root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "no display to show the viewer on")) << r.err;
  EXPECT_TRUE(Has(tree.RunLog(), "Run Time"));
}

TEST(Vtre10Run, AnotherKeyBringsTheConfigurationBox) {
  tTree tree;
  tree.Add("TXAB0114.SOA");
  // "?" takes the first configuration, whose key is not the parameter.
  RunResult r = tree.Vtre10({"ABC", "01", "?", "AB"}, "1\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string t = tree.Transcript();
  EXPECT_TRUE(Has(t, "PickList|")) << t << r.err;
  EXPECT_TRUE(Has(t, "TESTCF")) << t;
}

}  // namespace

namespace {

// Under xvfb-run with xdotool keystrokes: PgDn twice, Ctrl+F with the
// scripted answer "B77", then Esc.
TEST(Vtre10Run, UserAtAVirtualDisplay) {
  if (!vttest::Exists("/usr/bin/xvfb-run") || !vttest::Exists("/usr/bin/xdotool"))
    GTEST_SKIP() << "xvfb-run or xdotool missing";
  tTree tree;
  tree.Add("TXAB0114.SOA");
  TempDir work;
  vttest::WriteFile(work / "script", "B77\n");
  const std::string picture = std::string(VT_BINARY_DIR) + "/vtre10-screens/xvfb_window.png";
  fs::create_directories(fs::path(picture).parent_path());
  RunResult r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                             vttest::SourcePath("tests/programs/vtre10_xvfb_run.sh"), BinPath("vtre10"),
                             work / "script", work / "transcript", picture, work / "exit"},
                            {{"VT_CLOCK", "20240315103000"}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}},
                            tree.Root());
  ASSERT_TRUE(vttest::Exists(work / "exit")) << r.err;
  EXPECT_EQ(ReadFile(work / "exit"), "0\n") << r.err;
  const std::string t = vttest::Exists(work / "transcript") ? ReadFile(work / "transcript") : "";
  EXPECT_TRUE(Has(t, "InputBox|Enter the policy number to Search for||B77")) << t << r.err;
  EXPECT_TRUE(Has(t, "MessageBox|Information||B77 FOUND|OK")) << t;
  EXPECT_TRUE(Has(tree.RunLog(), "Run Time"));
  EXPECT_TRUE(vttest::Exists(picture)) << r.err;
}

}  // namespace

namespace {

// "Create Extract file" on the demo company, chosen from the menu at a
// virtual display: the company's data folder is where the configuration
// puts it (data/ under the tree, given as the data path alone or also as
// the data root), the set-up file names the extract, and the extract is
// written there; its closing box stands in the run log too. A company whose
// set-up file names no extract gets the configuration's name, here the
// set-up file itself: it is not written over, and box and run log say why.
TEST(Vtre10Run, ExtractOnTheDemoCompany) {
  if (!vttest::Exists("/usr/bin/xvfb-run") || !vttest::Exists("/usr/bin/xdotool"))
    GTEST_SKIP() << "xvfb-run or xdotool missing";
  struct {
    const char* root;
    const char* setup;
    bool written;
  } cases[] = {{"", "  setup INPUT EXTRACT = SOAEXTR.XTR\n", true},
               {"  dataroot data/\n", "  setup INPUT EXTRACT = SOAEXTR.XTR\n", true},
               {"", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + c.setup);
    vtre10fixture::tViewerTree tree(std::string("systemcode DM\ncf DEMO\n  description Demo configuration\n"
                                                "  flag 81.0 1\n  datapath data/??\n") +
                                    c.root + "end\ncompany 01 Demo Life Insurance Company\n" + c.setup + "end\n");
    RunResult made = vttest::Run({BinPath("vtmkstatements"), tree.Data(), "0415"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string setUp = ReadFile(tree.Data() + "/SetUp.CNF");
    TempDir work;
    vttest::WriteFile(work / "script", tree.Data() + "/n7TX0415.vtx\nOK\nOK\n");
    RunResult r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                               vttest::SourcePath("tests/programs/vtre10_xvfb_extract.sh"), BinPath("vtre10"), "DEMO",
                               work / "script", work / "transcript", work / "exit"},
                              {{"VT_CLOCK", "20240315103000"}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}},
                              tree.Root());
    ASSERT_TRUE(vttest::Exists(work / "exit")) << r.err;
    const std::string t = vttest::Exists(work / "transcript") ? ReadFile(work / "transcript") : "";
    const std::string log = tree.RunLog();
    if (c.written) {
      const std::string box = "Processed 12 SOA records to SOAEXTR.XTR";
      EXPECT_TRUE(Has(t, "MessageBox|Information||" + box + "|OK")) << t << r.err;
      EXPECT_TRUE(Has(log, box)) << log;
      const std::string extract = tree.Data() + "/SOAEXTR.XTR";
      ASSERT_TRUE(vttest::Exists(extract)) << t;
      EXPECT_EQ(ReadFile(extract).size() % 100, 0u);
      EXPECT_GT(ReadFile(extract).size(), 0u);
    } else {
      const std::string box = "The extract file " + std::string("data/01/SetUp.CNF") +
                              " was not written: it is a file this command reads";
      EXPECT_TRUE(Has(t, box)) << t << r.err;
      EXPECT_TRUE(Has(log, box)) << log;
    }
    EXPECT_EQ(ReadFile(tree.Data() + "/SetUp.CNF"), setUp);
  }
}

// The viewer's windows on a desktop (a window manager on a virtual display)
// at 1600x1000 and at 1024x768, for review: the record screens, About,
// Preferences, the search question and its answer, the criteria form, the
// field chooser and the report's name (<build>/vtre10-screens/desktop_*).
TEST(Vtre10Run, DesktopPicturesAtTwoSizes) {
  if (!vttest::Exists("/usr/bin/xvfb-run") || !vttest::Exists("/usr/bin/xdotool") ||
      !vttest::Exists("/usr/bin/import") || !vttest::Exists("/usr/bin/openbox"))
    GTEST_SKIP() << "xvfb-run, xdotool, import or openbox missing";
  tTree tree;
  tree.Add("TXAB0114.SOA");
  const std::string folder = std::string(VT_BINARY_DIR) + "/vtre10-screens";
  fs::create_directories(folder);
  for (const char* size : {"1600x1000", "1024x768"}) {
    SCOPED_TRACE(size);
    const std::string prefix = folder + "/desktop_" + size + "_";
    TempDir work;
    RunResult r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", std::string("-screen 0 ") + size + "x24",
                               vttest::SourcePath("tests/programs/vtre10_xvfb_desktop.sh"), BinPath("vtre10"),
                               "TESTCF", "AB", prefix, work / "exit"},
                              {{"VT_CLOCK", "20240315103000"}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""},
                               {"VT_UI_SCRIPT", ""}, {"XDG_RUNTIME_DIR", work.path()}, {"HOME", work.path()}},
                              tree.Root());
    for (const char* n : {"main", "insured", "about", "preferences", "search", "notfound", "criteria", "chooser",
                          "outputname"})
      EXPECT_TRUE(vttest::Exists(prefix + n + ".png")) << n << " " << r.err;
  }
}

// Pictures of the eight screen kinds from a run under a virtual X display.
TEST(Vtre10Run, ScreenPicturesAtAVirtualDisplay) {
  if (!vttest::Exists("/usr/bin/xvfb-run") || !vttest::Exists("/usr/bin/xdotool") ||
      !vttest::Exists("/usr/bin/import"))
    GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  tTree tree;
  tree.Add("TXAB0114.SOA");
  tree.Add("VLAB0114.VTX");
  const std::string folder = std::string(VT_BINARY_DIR) + "/vtre10-screens";
  fs::create_directories(folder);
  for (const auto& [key, prefix] : {std::pair{"TESTCF", "xvfb_T"}, std::pair{"VLCF", "xvfb_V"}}) {
    RunResult r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                               vttest::SourcePath("tests/programs/vtre10_xvfb_screens.sh"), BinPath("vtre10"), key,
                               folder + "/" + prefix},
                              {{"VT_CLOCK", "20240315103000"}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}},
                              tree.Root());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* n : {"1", "2", "3", "9"})
      EXPECT_TRUE(vttest::Exists(folder + "/" + prefix + n + ".png")) << prefix << n << " " << r.err;
  }
}

// The wrapped tabs, the field chooser, the preferences form, the criteria
// form and its value dialog at an X
// display: the widget tests that take their pictures run again under a
// virtual display and leave xvfb_*.png beside the offscreen ones.
TEST(Vtre10Run, FormPicturesAtAVirtualDisplay) {
  if (!vttest::Exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run missing";
  const std::string folder = std::string(VT_BINARY_DIR) + "/vtre10-screens";
  const std::string tests = std::string(VT_BINARY_DIR) + "/tests/programs/";
  for (const auto& [program, filter, picture] :
       {std::tuple{"programs_vtre10_window_test", "Vtre10Screens.MultipleTabLines", "xvfb_tabs_wrapped.png"},
        std::tuple{"programs_vtre10_layouts_test", "Chooser.Pictures", "xvfb_chooser_tx.png"},
        std::tuple{"programs_vtre10_criteria_test", "Vtre10CriteriaForm.Pictures", "xvfb_criteria_form.png"}}) {
    if (!vttest::Exists(tests + program)) GTEST_SKIP() << program << " not built";
    if (vttest::Exists(folder + "/" + picture)) fs::remove(folder + "/" + picture);
    TempDir work;
    RunResult r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", tests + program,
                               std::string("--gtest_filter=") + filter},
                              {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", work.path()}},
                              work.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(vttest::Exists(folder + "/" + picture)) << picture;
  }
  for (const char* name : {"xvfb_chooser_vl.png", "xvfb_preferences.png", "xvfb_criteria_values.png"})
    EXPECT_TRUE(vttest::Exists(folder + "/" + name)) << name;
}

}  // namespace

// The report layouts store: made at start-up when missing; in automatic mode
// "-L<key>" takes a stored layout without a question, a key that is not
// there is told and the list "Defaults" follows with two layouts or more.
// (Each run writes its report beside the statement: "-ESOA" keeps it out of
// the file choice of the next run.)
TEST(Vtre10Run, LayoutKeyFromTheCommandLine) {
  tTree tree;
  tree.Add("TXAB0114.SOA");
  RunResult r = tree.Vtre10({"ABC", "01", "TESTCF", "AB", "-A", "-ESOA"}, "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tree.Transcript(), "");
  std::string shared;
  for (const auto& e : fs::recursive_directory_iterator(tree.Root()))
    if (e.path().filename() == "vtRE10.def") shared = e.path().string();
  ASSERT_NE(shared, "") << "no layouts file made";
  // The tree has no default folder: the file is in the master folder.
  EXPECT_EQ(fs::path(shared).parent_path().filename(), "tree");

  // Two transaction layouts, K1 and K2, in the user's own file.
  const std::string user = fs::path(shared).parent_path() / "vtRE10.ABC.def";
  RunResult g = vttest::Run({vttest::Python(), vttest::SourcePath("tools/deffilegen.py"), "new", user});
  ASSERT_EQ(g.exitCode, 0) << g.err;
  std::string bytes = ReadFile(user);
  std::string second = bytes.substr(50, 250);
  second.replace(0, 2, "K2");
  bytes += second;
  bytes[0] = 3;
  vttest::WriteFile(user, bytes);

  r = tree.Vtre10({"ABC", "01", "TESTCF", "AB", "-A", "-Lk1", "-ESOA"}, "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tree.Transcript(), "");

  r = tree.Vtre10({"ABC", "01", "TESTCF", "AB", "-A", "-LNOPE", "-ESOA"}, "OK\n2\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tree.Transcript(),
            "MessageBox|Information||Command Line Layout record not found - choose from menu|OK\n"
            "PickList|Defaults|K1         First\\nK2         First|2\n");
  // The file keeps its layouts (the first open of a run writes it again).
  EXPECT_EQ(ReadFile(user).size(), 800u);
  EXPECT_EQ(ReadFile(user).substr(50), bytes.substr(50));
  EXPECT_TRUE(Has(tree.RunLog(), "Run Time"));

  // Without a key the list, then the chooser as a pick list: box 89 on, done,
  // saved under a new key.
  r = tree.Vtre10({"ABC", "01", "TESTCF", "AB", "-A", "-ESOA"}, "1\n89\n0\nYes\nnew\nNew layout\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string t = tree.Transcript();
  EXPECT_TRUE(Has(t, "PickList|Defaults|")) << t;
  EXPECT_TRUE(Has(t, "PickList|Select the fields you want included in your report for ")) << t;
  EXPECT_TRUE(Has(t, "MessageBox|Confirmation||Save layout? [K1]|Yes")) << t;
  const std::string after = ReadFile(user);
  ASSERT_EQ(after.size(), 1050u);
  EXPECT_EQ(after.substr(800, 10), "NEW       ");
  EXPECT_EQ(after[800 + 188], 1);
}
