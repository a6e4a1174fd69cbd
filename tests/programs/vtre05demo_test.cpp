// The way in for a newcomer: `make demo` (tools/demo.sh) run into a folder
// whose path is longer than the configuration's 40-character folder fields,
// then the main menus it announces opened from its printed commands, as a
// user opens them: offscreen (a picture of the window, the menu traced), and
// under a virtual X display with a window manager, worked with keystrokes
// (tests/programs/vtre05_xvfb_demo.sh): the monthly run on the transaction
// run's company runs vtre01 to the end and stops at the sort, which is not
// part of the suite; a vtre01 that fails stops the run the same way; keys
// pressed in another program, and a run menu's Alt+X, leave the main menu
// open. The pictures stay in the build tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;
using vttest::BinPath;
using vttest::ReadFile;
using vttest::SourcePath;

// A main menu command the demo printed: "(cd FOLDER && PROGRAM PARAMETER...)".
struct tCommand {
  std::string folder;
  std::vector<std::string> argv;
};

std::vector<tCommand> MainMenuCommands(const std::string& output) {
  std::vector<tCommand> out;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t cd = line.find("(cd "), amp = line.find(" && ");
    if (cd == std::string::npos || amp == std::string::npos || line.back() != ')') continue;
    tCommand c;
    c.folder = line.substr(cd + 4, amp - cd - 4);
    std::istringstream words(line.substr(amp + 4, line.size() - amp - 5));
    for (std::string w; words >> w;) c.argv.push_back(w);
    if (!c.argv.empty() && fs::path(c.argv[0]).filename() == "vtre05") out.push_back(c);
  }
  return out;
}

// The demo made in `folder`: its standard output.
std::string MakeDemo(const std::string& folder) {
  const vttest::RunResult r =
      vttest::Run({"/bin/sh", SourcePath("tools/demo.sh"), fs::path(BinPath("")).parent_path().parent_path().string(),
                   folder});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return r.out;
}

std::string RunLog(const std::string& folder, const std::string& name) {
  return vttest::Exists(folder + "/data/01/" + name) ? ReadFile(folder + "/data/01/" + name) : std::string();
}

TEST(Demo, AtALongPathItsMainMenusOpenFromThePrintedCommands) {
  vttest::TempDir dir;
  const std::string folder = dir.path() + "/" + std::string(60, 'a') + "/" + std::string(60, 'b') + "/demo";
  ASSERT_GT(folder.size(), 120u);
  const std::string output = MakeDemo(folder);
  // The trees hold relative folders only; vtre01 ran in the tree's folder.
  for (const char* tree : {"/tree", "/run-tree"}) {
    const std::string cnf = ReadFile(folder + tree + "/System.CNF");
    EXPECT_NE(cnf.find("CURRDIR          data/\r\n"), std::string::npos) << cnf;
    EXPECT_NE(cnf.find("SYS DIR          ./\r\n"), std::string::npos) << cnf;
  }
  EXPECT_TRUE(vttest::Exists(folder + "/run-tree/data/01/n7TX0224.vtx"));
  const std::vector<tCommand> commands = MainMenuCommands(output);
  ASSERT_EQ(commands.size(), 2u) << output;
  EXPECT_EQ(commands[0].folder, folder + "/tree");
  EXPECT_EQ(commands[1].folder, folder + "/run-tree");
  for (const tCommand& c : commands) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(c.argv.size(), 4u);  // the program, USER, COMPANY and CFKEY
    const std::string picture = BinPath("") + "../vtre05-demo-" + fs::path(c.folder).filename().string() + ".png";
    fs::remove(picture);
    const vttest::RunResult r = vttest::Run(c.argv,
                                            {{"VT_CLOCK", "20240315100000"},
                                             {"VT_SNAPSHOT", picture},
                                             {"VT_UI_SCRIPT", ""},
                                             {"DISPLAY", ""},
                                             {"QT_QPA_PLATFORM", "offscreen"},
                                             {"XDG_RUNTIME_DIR", dir.path()}},
                                            c.folder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(vttest::Exists(picture));
    const std::string trace = ReadFile(c.folder + "/T$Temp/t$vtRE05.DEM.txt");
    size_t at = 0;
    for (const char* item : {"; *RUN.EXE; Monthly &run", "; vtRE10P.EXE; SOA &Viewer", "; vtXX00P.EXE; &File Manager",
                             "; vtXX06P.EXE; &Print Viewer"}) {
      const size_t found = trace.find(item, at);
      EXPECT_NE(found, std::string::npos) << item << "\n" << trace;
      if (found != std::string::npos) at = found;
    }
  }
}

bool HaveXvfb() {
  return vttest::Exists("/usr/bin/xvfb-run") && vttest::Exists("/usr/bin/xdotool") && vttest::Exists("/usr/bin/import");
}

// One scene of tests/programs/vtre05_xvfb_demo.sh on the main menu of
// `command`: its checks, one "<check> yes|no" a line, and "exit <code>".
std::string Scene(const std::string& scene, const tCommand& command, const std::string& pictures,
                  const std::string& runtime) {
  const std::string out = runtime + "/" + scene + ".out";
  std::vector<std::string> argv = {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24",
                                   SourcePath("tests/programs/vtre05_xvfb_demo.sh"), scene, pictures, out};
  argv.insert(argv.end(), command.argv.begin(), command.argv.end());
  const vttest::RunResult r = vttest::Run(argv,
                                          {{"VT_CLOCK", "20240315100000"},
                                           {"VT_UI_SCRIPT", ""},
                                           {"VT_UI_TRANSCRIPT", ""},
                                           {"QT_QPA_PLATFORM", ""},
                                           {"XDG_RUNTIME_DIR", runtime}},
                                          command.folder);
  return vttest::Exists(out) ? ReadFile(out) : r.out + r.err;
}

TEST(Demo, TheMainMenuWorkedByKeysUnderAVirtualDisplay) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  vttest::TempDir dir;
  const std::string runtime = dir.path() + "/runtime";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  const std::vector<tCommand> commands = MainMenuCommands(MakeDemo(dir.path() + "/demo"));
  ASSERT_EQ(commands.size(), 2u);
  const tCommand& demo = commands[0];
  const tCommand& run = commands[1];
  const std::string pictures = BinPath("") + "../vtre05-demo-";

  // The monthly run proposes the end of March 2024 (no run before it):
  // vtre01 runs to the end, the sort is outside the suite and not there.
  EXPECT_EQ(Scene("run", run, pictures + "run", runtime), "box shown yes\nopen after the box yes\nexit 0\n");
  std::string log = RunLog(run.folder, "log-run-01.txt");
  EXPECT_NE(log.find("vtre01p\xFA" "DEM\xFA" "01\xFA" "RUN\xFA" "20240331"), std::string::npos) << log;
  EXPECT_TRUE(vttest::Exists(run.folder + "/data/01/n7TX0324.vtx"));
  EXPECT_NE(log.find("Step 3 of the transaction run (the sort) could not be started: vtXX04p.EXE is not in " +
                     run.folder + "/."),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Sorted the REFile"), std::string::npos) << log;

  // On the demo company vtre01 finds no extract layout (message 210): the
  // run stops at its step and the sort is not tried.
  fs::rename(demo.folder + "/data/01/EXTRACT.cnf", dir.path() + "/EXTRACT.cnf");
  EXPECT_EQ(Scene("run", demo, pictures + "failed", runtime), "box shown yes\nopen after the box yes\nexit 0\n");
  log = RunLog(demo.folder, "log-demo-01.txt");
  EXPECT_NE(log.find("0210 ~0210~No extract layout"), std::string::npos) << log;
  EXPECT_NE(log.find("Step 2 of the transaction run (the transactions) stopped the run: "), std::string::npos) << log;
  EXPECT_NE(log.find("ended \"Processing Incomplete\""), std::string::npos) << log;
  EXPECT_EQ(log.find("Step 3 of the transaction run"), std::string::npos) << log;

  EXPECT_EQ(Scene("keys", run, pictures + "run", runtime),
            "viewer shown yes\nopen after Ctrl+Alt+X in the viewer yes\nabout shown yes\nopen after Alt+X in the run "
            "menu yes\nexit 0\n");
  for (const char* name : {"run-box", "run-after", "failed-box", "run-keys", "run-about"})
    EXPECT_TRUE(vttest::Exists(pictures + name + ".png")) << name;
}

}  // namespace
