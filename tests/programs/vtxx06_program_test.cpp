// The print-file viewer run as a user runs it: a company tree from the
// fixture maker (CF bytes 200-201 "AB"), print files and the expected output
// from the independent generator (tests/programs/vtxx06_gen.py), the real
// program under Xvfb with keys typed by xdotool and answers from the
// scripted question interface, and a private spooler for "PRN".
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_util.h"
#include "support/testprinter.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
using vttest::TempDir;
using vttest::WriteFile;
namespace fs = std::filesystem;

// Bytes 200-201 of the CF record lie in the suppressed-message text (167, 80 bytes).
const char* const kDescription = R"(systemcode XX
cf TESTCF
  description Viewer test
  datapath data/??
  suppressed 9999;9999;9999;9999;9999;9999;999AB;
end
company 01 First Life Insurance Company
end
)";

class Tree {
 public:
  Tree() {
    WriteFile(dir_ / "company.txt", kDescription);
    const RunResult r = vttest::Run({BinPath("vtmkcompany"), dir_ / "company.txt", Root()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const RunResult g = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtxx06_gen.py"), "all", Gen()});
    EXPECT_EQ(g.exitCode, 0) << g.err;
    fs::copy_file(Gen() + "/ten.prn", Data() + "/ten.prn");
  }
  std::string Dir() const { return dir_.path(); }
  std::string Root() const { return dir_ / "tree"; }
  std::string Data() const { return dir_ / "tree/data/01"; }
  std::string Gen() const { return dir_ / "gen"; }
  std::string Transcript() const { return vttest::Exists(dir_ / "transcript") ? ReadFile(dir_ / "transcript") : ""; }

  // The output file the generator expects.
  std::string Expected(int first, int last, const std::string& before, const std::string& after) const {
    const RunResult r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtxx06_gen.py"), "output", Dir(),
                                     Gen() + "/ten.prn", std::to_string(first), std::to_string(last), before, after,
                                     "expected.out"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFile(dir_ / "expected.out");
  }

  std::map<std::string, std::string> Env(const std::vector<std::string>& answers) const {
    std::string script;
    for (const auto& a : answers) script += a + "\n";
    WriteFile(dir_ / "script", script);
    fs::remove(dir_ / "transcript");
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    return {{"VT_UI_SCRIPT", dir_ / "script"}, {"VT_UI_TRANSCRIPT", dir_ / "transcript"},
            {"XDG_RUNTIME_DIR", dir_ / "run"}};
  }

  // Runs the viewer under Xvfb: `keys` are xdotool key groups typed one after
  // the other; "GRAB" saves the screen to `shot`.
  RunResult UnderXvfb(const std::vector<std::string>& params, const std::vector<std::string>& keys,
                      const std::vector<std::string>& answers, const std::string& shot = "",
                      const std::map<std::string, std::string>& extra = {}) const {
    std::string script = "#!/bin/sh\ncd '" + Root() + "'\ntimeout 90 '" + BinPath("vtxx06") + "'";
    for (const auto& p : params) script += " '" + p + "'";
    script += " &\npid=$!\n";
    script += "w=$(timeout 30 xdotool search --sync --onlyvisible --name 'Graphic HP Output' | head -1)\n";
    script += "xdotool windowfocus --sync $w\nsleep 1\n";
    for (const auto& k : keys) {
      if (k == "GRAB") {
        script += "VTXX06_GRAB='" + shot + "' QT_QPA_PLATFORM=xcb '" +
                  fs::read_symlink("/proc/self/exe").string() + "' --gtest_filter=Grab.Screen >'" + Dir() + "/grab.log' 2>&1\n";
      } else {
        script += "xdotool key " + k + "\nsleep 0.7\n";
      }
    }
    script += "wait $pid\nexit $?\n";
    WriteFile(dir_ / "run.sh", script);
    auto env = Env(answers);
    env["QT_QPA_PLATFORM"] = "xcb";
    env["WAYLAND_DISPLAY"] = "";
    for (const auto& [k, v] : extra) env[k] = v;
    return vttest::Run({"/usr/bin/timeout", "150", "/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                        "/bin/sh", dir_ / "run.sh"},
                       env, Root());
  }

 private:
  TempDir dir_;
};

bool XvfbReady() {
  return std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0;
}

TEST(Vtxx06Program, PrintPagesThreeToFiveIntoTheOutputFile) {
  if (!XvfbReady()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  Tree tree;
  const std::string shot = std::string(VT_BINARY_DIR) + "/screenshots/vtxx06_program_page3.png";
  fs::create_directories(fs::path(shot).parent_path());
  fs::remove(shot);
  const RunResult r = tree.UnderXvfb({"USR", "01", "TESTCF", "ten.prn"},
                                     {"Next", "Next", "GRAB", "alt+p", "Tab", "ctrl+a 5", "Tab", "space",
                                      "ctrl+alt+x"},
                                     {}, shot);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Drawings: page 1 (its own orientation command too), 2, 3; after the
  // printing page 5 twice (the view, then the dialog's close).
  const std::string output = ReadFile(tree.Data() + "/ABXX06.OUT");
  EXPECT_TRUE(output == tree.Expected(3, 5, "1,2,3", "5,5")) << output.size();
  EXPECT_EQ(ReadFile(tree.Data() + "/ten.prn"), ReadFile(tree.Gen() + "/ten.prn"));
  // The screen while page 3 was shown: white paper and blue text.
  QImage img(QString::fromStdString(shot));
  ASSERT_FALSE(img.isNull()) << shot << ReadFile(tree.Dir() + "/grab.log");
  int white = 0, blue = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) {
      const QRgb p = img.pixel(x, y) & 0xFFFFFFu;
      if (p == 0xFFFFFFu) ++white;
      if (p == 0x0000FFu) ++blue;
    }
  EXPECT_GT(white, img.width() * img.height() / 16);
  EXPECT_GT(blue, 20);
}

// The print dialog's page boxes take a number typed above the page count:
// pages 8 to "99" of the ten print 8, 9 and 10, the last page in place of 99.
TEST(Vtxx06Program, ALastPageTypedAboveThePageCountPrintsToTheLastPage) {
  if (!XvfbReady()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  Tree tree;
  const RunResult r = tree.UnderXvfb({"USR", "01", "TESTCF", "ten.prn"},
                                     {"alt+p", "ctrl+a 8", "Tab", "ctrl+a 9 9", "Tab", "space", "ctrl+alt+x"}, {});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string output = ReadFile(tree.Data() + "/ABXX06.OUT");
  EXPECT_TRUE(output == tree.Expected(8, 10, "1", "10,10")) << output.size();
}

TEST(Vtxx06Program, PrintToTheDefaultPrinter) {
  if (!XvfbReady()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  vttest::TestPrinter printer({"VTRAW1", "VTRAW2"}, "VTRAW2");
  if (!printer.Available()) GTEST_SKIP() << "no test spooler: " << printer.Reason();
  Tree tree;
  const RunResult r = tree.UnderXvfb({"USR", "01", "TESTCF", "ten.prn", "Y"},
                                     {"Next", "Next", "alt+p", "Tab", "ctrl+a 5", "Tab", "space", "ctrl+alt+x"}, {},
                                     "", printer.Env());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto jobs = printer.Jobs("VTRAW2", 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0] == tree.Expected(3, 5, "1,2,3", "")) << jobs[0].size();
  // Leaving the program sends no further job; no output file is written.
  EXPECT_EQ(printer.Jobs("VTRAW2", 2, 3).size(), 1u);
  EXPECT_TRUE(printer.JobsNow("VTRAW1").empty());
  EXPECT_FALSE(fs::exists(tree.Data() + "/ABXX06.OUT"));
}

TEST(Vtxx06Program, TheViewedFileIsRefusedAsOutput) {
  if (!XvfbReady()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  Tree tree;
  const RunResult r = tree.UnderXvfb({"USR", "01", "TESTCF", "ten.prn"},
                                     {"ctrl+u", "Next", "alt+p", "Tab", "Tab", "space", "ctrl+alt+x"},
                                     {tree.Data() + "/TEN.PRN", "OK"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(tree.Transcript().find("is the file being viewed"), std::string::npos) << tree.Transcript();
  EXPECT_EQ(ReadFile(tree.Data() + "/ten.prn"), ReadFile(tree.Gen() + "/ten.prn"));
  const std::string output = ReadFile(tree.Data() + "/ABXX06.OUT");
  EXPECT_TRUE(output == tree.Expected(2, 2, "1,2", "2,2")) << output.size();
}

TEST(Vtxx06Program, NothingChosenEndsTheProgram) {
  Tree tree;
  auto env = tree.Env({"<Cancel>"});
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  env["QT_QPA_PLATFORM"] = "offscreen";
  const RunResult r = vttest::Run({"/usr/bin/timeout", "60", BinPath("vtxx06"), "USR", "01", "TESTCF", "nothing*.xyz"},
                                  env, tree.Root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(tree.Transcript().find("OpenFile| Which file?|"), std::string::npos) << tree.Transcript();
  EXPECT_FALSE(fs::exists(tree.Data() + "/ABXX06.OUT"));
  // The run log is the company's, in its data folder: its header and its
  // closing line; none is left in the temporary directory.
  for (const auto& e : fs::directory_iterator(tree.Root() + "/T$Temp"))
    EXPECT_NE(e.path().filename().string().rfind("log", 0), 0u) << e.path();
  ASSERT_TRUE(fs::exists(tree.Data() + "/log-testcf-01.txt"));
  const std::string log = ReadFile(tree.Data() + "/log-testcf-01.txt");
  EXPECT_NE(log.find("vtXX06   D.02p by USR"), std::string::npos) << log;
  EXPECT_NE(log.find("nothing*.xyz"), std::string::npos) << log;
  EXPECT_NE(log.find("Run Time"), std::string::npos) << log;
  EXPECT_EQ(log.find("Processing Incomplete"), std::string::npos) << log;
}

// Saves the screen of the display it runs on (started by the tests above).
TEST(Grab, Screen) {
  const char* target = std::getenv("VTXX06_GRAB");
  if (!target) GTEST_SKIP() << "runs inside the Xvfb tests only";
  int argc = 1;
  char name[] = "grab";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32).save(target));
}

}  // namespace
