// The windows a user meets, worked as a user works them: the demo company
// that `make demo` writes (tools/demo.sh, run once into a temporary folder),
// the file manager, the print-file viewer and the conversion program's run
// window started from their command lines under a virtual X display with a
// window manager, at 1600x1000 and at 1024x768, every question a real box on
// the screen (tests/programs/windows_xvfb_shots.sh). The pictures stay in
// build/screenshots ("windows-<size>-<window>.png"); the test reads the
// titles the window manager shows and the programs' exit codes, and checks
// that each picture is there.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/demo_company.h"
#include "support/test_util.h"

namespace {

using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
namespace fs = std::filesystem;

bool HaveDisplayTools() {
  return std::system(
             "command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
             "command -v import >/dev/null 2>&1") == 0;
}

bool HaveWindowManager() {
  return std::system(
             "command -v openbox >/dev/null 2>&1 || command -v icewm >/dev/null 2>&1 || "
             "command -v fluxbox >/dev/null 2>&1 || command -v jwm >/dev/null 2>&1 || "
             "command -v matchbox-window-manager >/dev/null 2>&1 || command -v twm >/dev/null 2>&1") == 0;
}

// "key=value" lines.
std::map<std::string, std::string> Pairs(const std::string& text) {
  std::map<std::string, std::string> pairs;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) pairs[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return pairs;
}

class WindowsOnADisplay : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { demo = new vttest::tDemoCompany; }
  static void TearDownTestSuite() {
    delete demo;
    demo = nullptr;
  }
  static vttest::tDemoCompany* demo;
};
vttest::tDemoCompany* WindowsOnADisplay::demo = nullptr;

TEST_P(WindowsOnADisplay, TitlesAndPicturesOfEachWindow) {
  if (!HaveDisplayTools()) GTEST_SKIP() << "xvfb-run, xdotool or import is not installed";
  if (!HaveWindowManager()) GTEST_SKIP() << "no window manager is installed (openbox)";
  ASSERT_EQ(demo->made.exitCode, 0) << demo->made.out << demo->made.err;
  const std::string size = GetParam();
  const std::string tag = "windows-" + size;
  const std::string pictures = std::string(VT_BINARY_DIR) + "/screenshots";
  fs::create_directories(pictures);
  const std::string tree = demo->Tree();
  const std::string run = demo->dir / "run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  const RunResult r = vttest::Run(
      {"/usr/bin/timeout", "300", "/usr/bin/xvfb-run", "-a", "-s", "-screen 0 " + size + "x24", "/bin/sh",
       SourcePath("tests/programs/windows_xvfb_shots.sh"), std::string(VT_BINARY_DIR) + "/bin", tree, pictures, tag},
      {{"QT_QPA_PLATFORM", ""}, {"VT_UI_SCRIPT", ""}, {"VT_UI_TRANSCRIPT", ""}, {"WAYLAND_DISPLAY", ""},
       {"XDG_RUNTIME_DIR", run}},
      tree);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  const auto exits = Pairs(ReadFile(pictures + "/" + tag + "-exits.txt"));
  for (const char* program : {"vtxx00", "vtxx06", "vtre16"}) {
    ASSERT_TRUE(exits.count(program)) << program << "\n" << r.err;
    EXPECT_EQ(exits.at(program), "0") << program;
  }

  // The run log entries are in the company's log, in its data folder; none
  // is in the temporary directory.
  const std::string log = ReadFile(tree + "/data/01/log-demo-01.txt");
  for (const char* header : {"\x10 vtXX06   D.02p by DEM", "\x10 vtRE16   D.13g by DEM"})
    EXPECT_NE(log.find(header), std::string::npos) << header;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tree + "/T$Temp", ec))
    EXPECT_NE(e.path().filename().string().rfind("log", 0), 0u) << e.path();

  // The captions: the file manager's from its open file, the help's from
  // the program, the boxes' from their kind (no caption of their own), the
  // viewer's and the run window's from the program's title, the
  // configuration and the company.
  const auto titles = Pairs(ReadFile(pictures + "/" + tag + "-titles.txt"));
  const std::map<std::string, std::string> expected = {
      {"vtxx00-record", "data/01/PO - demo/01: Demo Life Insurance Company"},
      {"vtxx00-help", "vtXX00 - Help"},
      {"vtxx00-confirm", "Confirm"},
      {"vtxx00-saved", "Information"},
      {"vtxx06-page", "Graphic HP Output - demo: 01:Demo Life Insurance Company"},
      {"vtxx06-print", "Graphic HP Output - demo: 01:Demo Life Insurance Company"},
      {"vtre16-end", "Convert Disk Output - demo: Demo Life Insurance Company"},
  };
  for (const auto& [window, title] : expected) {
    ASSERT_TRUE(titles.count(window)) << window;
    // Qt adds " — " and the application's name where it differs.
    EXPECT_EQ(titles.at(window).substr(0, title.size()), title) << window;
    const QImage picture(QString::fromStdString(pictures + "/" + tag + "-" + window + ".png"));
    EXPECT_FALSE(picture.isNull()) << window;
    std::printf("%s: %s/%s-%s.png\n", window.c_str(), pictures.c_str(), tag.c_str(), window.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowsOnADisplay, ::testing::Values("1600x1000", "1024x768"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == 'x') c = '_';
                           return "At" + name;
                         });

}  // namespace
