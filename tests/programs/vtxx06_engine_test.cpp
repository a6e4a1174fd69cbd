// The print-file engine on files from the independent generator
// (tests/programs/vtxx06_gen.py): page offsets, the recorded drawing of the
// operations pages against reviewed goldens in tests/data/vtxx06/
// (VT_UPDATE_GOLDENS=1 rewrites them), screenshots of the QPainter canvas
// probed at places computed from the page geometry, the output file and the
// search.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "programs/vtxx06/engine/canvas.h"
#include "programs/vtxx06/engine/printfile.h"
#include "support/silent_ui.h"
#include "support/test_util.h"

namespace {

using vtxx06::CanvasColor;
using vtxx06::ImageCanvas;
using vtxx06::PrintFileViewer;
using vtxx06::RecordingCanvas;
using vttest::ReadFile;
using vttest::SourcePath;
using vttest::TempDir;
using vttest::WriteFile;
namespace fs = std::filesystem;

// Records every message box.
class RecordingUi : public vttest::SilentUi {
 public:
  std::vector<std::string>* messages;
  std::vector<std::string> answers;  // input box answers, in order
  explicit RecordingUi(std::vector<std::string>* m) : messages(m) {}
  platform::Button MessageBox(platform::MsgType, unsigned buttons, const std::string&,
                              const std::string& text) override {
    messages->push_back(text);
    return platform::SafeAnswer(buttons);
  }
  bool InputBox(const std::string&, const std::string&, std::string& value) override {
    if (answers.empty()) return false;
    value = answers.front();
    answers.erase(answers.begin());
    return true;
  }
};

class Fixtures {
 public:
  Fixtures() {
    const auto r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtxx06_gen.py"), "all", dir.path()});
    ok = r.exitCode == 0;
    error = r.err;
  }
  TempDir dir;
  bool ok = false;
  std::string error;
};

Fixtures& Files() {
  static Fixtures f;
  return f;
}

std::string FixturePath(const std::string& name) { return Files().dir / name; }

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Files().ok) << Files().error;
    platform::EnsureApplication();
    platform::SetUi(std::make_unique<RecordingUi>(&messages));
    viewer.Settings.dataPath = out.path() + "/";
    viewer.Settings.cfPrefix = "AB";
  }
  void TearDown() override { platform::SetUi(nullptr); }

  // Copies a fixture into the data directory and opens it there.
  void Open(const std::string& name, vtxx06::PageCanvas* canvas) {
    fs::copy_file(FixturePath(name), out / name, fs::copy_options::overwrite_existing);
    viewer.Canvas = canvas;
    viewer.PrintFileName = name;
    viewer.DefaultOutputFileName();
    ASSERT_TRUE(viewer.OpenPrintFile()) << name;
    viewer.BuildPageIndex();
  }
  RecordingUi& Ui() { return static_cast<RecordingUi&>(platform::ui()); }

  std::vector<std::string> messages;
  TempDir out;
  PrintFileViewer viewer;
};

std::string Join(const std::vector<int64_t>& v) {
  std::string s;
  for (auto o : v) s += std::to_string(o) + "\n";
  return s;
}

// ---- Page index ---------------------------------------------------------------

TEST_F(EngineTest, PageOffsetsEqualTheGenerators) {
  for (const char* name : {"ff_none.prn", "ff_final.prn", "ff_middle.prn", "ff_leading.prn", "ff_block.prn",
                           "pages1200.prn", "ops.prn", "ten.prn", "twelve.prn"}) {
    SCOPED_TRACE(name);
    PrintFileViewer v;
    v.Settings.dataPath = Files().dir.path() + "/";
    v.PrintFileName = name;
    v.PrintToPrinter = true;  // no output file for this check
    ASSERT_TRUE(v.OpenPrintFile());
    v.BuildPageIndex();
    EXPECT_EQ(Join(v.PageOffsets), ReadFile(FixturePath(std::string(name) + ".offsets")));
    EXPECT_EQ(v.PageCount, static_cast<int32_t>(v.PageOffsets.size()));
    EXPECT_EQ(v.CurrentPage, 1);
  }
}

TEST_F(EngineTest, FormFeedCasesAsThePagesReadThem) {
  struct Case {
    const char* name;
    std::vector<int64_t> offsets;
  } cases[] = {
      {"ff_none.prn", {0}},
      {"ff_final.prn", {0, 11}},
      {"ff_middle.prn", {0, 11}},  // the text after the last form feed is a page
      {"ff_leading.prn", {0, 1}},
      {"ff_block.prn", {0, 32000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrintFileViewer v;
    v.Settings.dataPath = Files().dir.path() + "/";
    v.PrintFileName = c.name;
    v.PrintToPrinter = true;
    ASSERT_TRUE(v.OpenPrintFile());
    v.BuildPageIndex();
    EXPECT_EQ(v.PageOffsets, c.offsets);
  }
}

TEST_F(EngineTest, MoreThan999PagesShowQuestionMarks) {
  RecordingCanvas canvas(1100, 850);
  Open("pages1200.prn", &canvas);
  EXPECT_EQ(viewer.PageCount, 1200);
  EXPECT_NE(canvas.Text().find("text 1036 755 white on purple \"???\""), std::string::npos) << canvas.Text();
  EXPECT_EQ(viewer.ShowPageCount(), "Page 1 of ???");
  viewer.GoToPage(1200);
  EXPECT_EQ(viewer.ShowPageCount(), "Page ??? of ???");
}

TEST_F(EngineTest, MasksAndMissingNames) {
  WriteFile(out / "REPORT.OUT", "one page");
  WriteFile(out / "README", "no dot");
  EXPECT_TRUE(platform::MatchesWildcard("README", "*.*"));
  EXPECT_TRUE(platform::MatchesWildcard("README", "READ*.*"));
  EXPECT_FALSE(platform::MatchesWildcard("README", "*.TXT"));
  // A mask that matches one file opens it without a dialog.
  viewer.PrintFileName = "*.out";
  viewer.PrintToPrinter = true;
  ASSERT_TRUE(viewer.OpenPrintFile());
  EXPECT_EQ(viewer.PrintFileName, out / "REPORT.OUT");
  // A plain name that is not there gives "*.*" and the choice; cancelled: no file.
  PrintFileViewer v;
  v.Settings = viewer.Settings;
  v.PrintFileName = "missing.prn";
  EXPECT_FALSE(v.OpenPrintFile());
  EXPECT_TRUE(v.NoFile);
  // A name found without regard to case.
  PrintFileViewer w;
  w.Settings = viewer.Settings;
  w.PrintToPrinter = true;
  w.PrintFileName = "report.out";
  ASSERT_TRUE(w.OpenPrintFile());
  EXPECT_EQ(w.PrintFileName, out / "REPORT.OUT");
  // A full path is opened as given when it has no write permission.
  TempDir other;
  WriteFile(other / "ro.prn", "read only");
  fs::permissions(other / "ro.prn", fs::perms::owner_read | fs::perms::group_read);
  PrintFileViewer r;
  r.Settings = viewer.Settings;
  r.PrintToPrinter = true;
  r.PrintFileName = other / "ro.prn";
  ASSERT_TRUE(r.OpenPrintFile());
  EXPECT_EQ(r.PrintFileName, other / "ro.prn");
}

// ---- Recorded drawing -------------------------------------------------------------

void CheckGolden(const std::string& name, const std::string& actual) {
  const std::string path = SourcePath("tests/data/vtxx06/" + name);
  if (std::getenv("VT_UPDATE_GOLDENS")) {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, actual);
  }
  EXPECT_EQ(actual, ReadFile(path)) << name;
}

TEST_F(EngineTest, OperationsPageDrawnAsRecorded) {
  RecordingCanvas canvas(1100, 850);
  Open("ops.prn", &canvas);
  canvas.Clear();
  viewer.ShowPage(0, 0);
  const std::string zoom1 = canvas.Text();
  CheckGolden("ops_p1_zoom1.txt", zoom1);
  // The zero values keep the settings and the drawing goes on past them.
  EXPECT_NE(zoom1.find("\"Zero values kept\""), std::string::npos);
  EXPECT_NE(zoom1.find("\"Find FINDME here\""), std::string::npos);
  // ESC&l0S after text ends the page.
  EXPECT_EQ(zoom1.find("never drawn"), std::string::npos);
  // A bare LF is kept in the run but not drawn.
  EXPECT_NE(zoom1.find("\"Third line\""), std::string::npos);

  canvas.Clear();
  viewer.CycleZoom();
  CheckGolden("ops_p1_zoom2.txt", canvas.Text());
  canvas.Clear();
  viewer.ScrollHorizontal(300);
  viewer.ScrollVertical(100);
  CheckGolden("ops_p1_zoom2_scrolled.txt", canvas.Text());
  canvas.Clear();
  viewer.CycleZoom();
  viewer.CycleZoom();
  EXPECT_EQ(viewer.Zoom, 1);
  EXPECT_EQ(viewer.ScrollX, 0);
  canvas.Clear();
  viewer.NextPage();
  CheckGolden("ops_p2_zoom1.txt", canvas.Text());
  EXPECT_TRUE(viewer.Portrait);
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(EngineTest, HitDrawnRedWithTheGreySquare) {
  RecordingCanvas canvas(1100, 850);
  Open("ops.prn", &canvas);
  Ui().answers = {"findme"};
  canvas.Clear();
  viewer.FindInPrintFile(true);
  ASSERT_TRUE(viewer.HitFound);
  EXPECT_EQ(viewer.CurrentPage, 1);
  const std::string dump = canvas.Text();
  CheckGolden("ops_p1_hit.txt", dump);
  EXPECT_NE(dump.find("red on clear \"FINDME\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("rectangle 10 "), std::string::npos);
}

TEST_F(EngineTest, PositionsThatDoNotFitEndThePageWithAMessage) {
  TempDir d;
  WriteFile(out / "huge.prn", std::string("before\x1b*p99999999999999X") + "after\r\n\x0c");
  RecordingCanvas canvas(1100, 850);
  viewer.Canvas = &canvas;
  viewer.PrintFileName = "huge.prn";
  viewer.PrintToPrinter = true;
  ASSERT_TRUE(viewer.OpenPrintFile());
  viewer.BuildPageIndex();
  viewer.ShowPage(0, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("overflow"), std::string::npos);
  EXPECT_NE(canvas.Text().find("\"before\""), std::string::npos);
  EXPECT_EQ(canvas.Text().find("\"after\""), std::string::npos);
}

TEST_F(EngineTest, PageEndRules) {
  // ESC E in the middle of page 2 ends its drawing; at offset 0 of page 1 it does not.
  WriteFile(out / "reset.prn", std::string("\x1b" "Eone\x0ctwo\x1b" "Ethree\x0c"));
  RecordingCanvas canvas(1100, 850);
  viewer.Canvas = &canvas;
  viewer.PrintFileName = "reset.prn";
  viewer.PrintToPrinter = true;
  ASSERT_TRUE(viewer.OpenPrintFile());
  viewer.BuildPageIndex();
  canvas.Clear();
  viewer.ShowPage(0, 0);
  EXPECT_NE(canvas.Text().find("\"one\""), std::string::npos);
  canvas.Clear();
  viewer.NextPage();
  EXPECT_NE(canvas.Text().find("\"two\""), std::string::npos);
  EXPECT_EQ(canvas.Text().find("three"), std::string::npos);
}

TEST_F(EngineTest, LongRunsAndTokensAcrossBlocks) {
  // A 300-character run is drawn as two runs at one place; a text across the
  // 32000-byte boundary is drawn whole.
  std::string data(31990, ' ');
  data[0] = 'x';
  data += "ACROSSTHEBOUNDARY\r\n";
  WriteFile(out / "across.prn", data);
  RecordingCanvas canvas(1100, 850);
  viewer.Canvas = &canvas;
  viewer.PrintFileName = "across.prn";
  viewer.PrintToPrinter = true;
  ASSERT_TRUE(viewer.OpenPrintFile());
  viewer.BuildPageIndex();
  canvas.Clear();
  viewer.ShowPage(0, 0);
  const std::string dump = canvas.Text();
  EXPECT_NE(dump.find("ACROSSTHEBOUNDARY\""), std::string::npos) << dump.substr(dump.size() - 400);
}

// ---- Output file ------------------------------------------------------------------

TEST_F(EngineTest, PrintingPagesThreeToFive) {
  for (auto [first, last, golden] : {std::tuple{3, 5, "ten_3_5.out"}, std::tuple{5, 3, "ten_5_3.out"}}) {
    SCOPED_TRACE(golden);
    PrintFileViewer v;
    v.Settings = viewer.Settings;
    RecordingCanvas canvas(1100, 850);
    fs::copy_file(FixturePath("ten.prn"), out / "ten.prn", fs::copy_options::overwrite_existing);
    v.Canvas = &canvas;
    v.PrintFileName = "ten.prn";
    v.OpenAndShowFile();
    ASSERT_EQ(v.PageCount, 10);
    EXPECT_EQ(v.OutputFileName, out / "ABXX06.OUT");
    v.PrintPageRange(first, last);
    EXPECT_EQ(v.CurrentPage, 5);
    v.CloseOutputFile();
    v.CloseOutputFile();  // ESC E once however often the end is reached
    EXPECT_EQ(ReadFile(out / "ABXX06.OUT"), ReadFile(FixturePath(golden)));
  }
}

// The default output file: the configuration's two characters in front of
// "XX06.OUT" in the data directory; a character that cannot start or stand
// in a file name there keeps the program code's own.
TEST_F(EngineTest, DefaultOutputFileNames) {
  struct Case {
    std::string prefix, name;
  } cases[] = {
      {"AB", "ABXX06.OUT"}, {"  ", "vtXX06.OUT"}, {" B", "vBXX06.OUT"}, {"A ", "AtXX06.OUT"},
      {"1;", "1;XX06.OUT"}, {"/.", "v.XX06.OUT"}, {"\\:", "vtXX06.OUT"}, {std::string("\x01\x1f", 2), "vtXX06.OUT"},
      {"A", "AtXX06.OUT"},  {"", "vtXX06.OUT"},
  };
  for (const Case& c : cases) {
    PrintFileViewer v;
    v.Settings = viewer.Settings;
    v.Settings.cfPrefix = c.prefix;
    v.DefaultOutputFileName();
    EXPECT_EQ(v.OutputFileName, out / c.name) << "[" << c.prefix << "]";
  }
}

TEST_F(EngineTest, SetUpBytes) {
  for (const char* name : {"setup_esc0.prn", "setup_none.prn", "setup_prefix.prn", "setup_far.prn"}) {
    SCOPED_TRACE(name);
    PrintFileViewer v;
    v.Settings = viewer.Settings;
    fs::copy_file(FixturePath(name), out / name, fs::copy_options::overwrite_existing);
    v.PrintFileName = name;
    v.DefaultOutputFileName();
    ASSERT_TRUE(v.OpenPrintFile());
    v.CloseOutputFile();
    EXPECT_EQ(ReadFile(out / "ABXX06.OUT"), ReadFile(FixturePath(std::string(name) + ".setup")) + "\x1b" "E");
  }
}

TEST_F(EngineTest, OutputNamedAsThePrintFileIsRefused) {
  RecordingCanvas canvas(1100, 850);
  Open("ten.prn", &canvas);
  const std::string before = ReadFile(out / "ten.prn");
  EXPECT_FALSE(viewer.ChangeOutputFile(out / "TEN.PRN"));
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(viewer.OutputOpen());
  viewer.PrintPageRange(2, 2);
  viewer.CloseOutputFile();
  EXPECT_EQ(ReadFile(out / "ten.prn"), before);
  const std::string output = ReadFile(out / "ABXX06.OUT");
  EXPECT_NE(output.find("Report page 2 of 10"), std::string::npos);
  // A new output name starts a new file with the set-up.
  PrintFileViewer w;
  w.Settings = viewer.Settings;
  w.Canvas = &canvas;
  w.PrintFileName = "ten.prn";
  w.OpenAndShowFile();
  ASSERT_TRUE(w.ChangeOutputFile(out / "other.out"));
  w.CloseOutputFile();
  EXPECT_EQ(ReadFile(out / "other.out"), ReadFile(FixturePath("ten.prn.setup")) + "\x1b" "E");
}

// Whatever lies under the new output name is never followed, written or
// replaced: the viewer keeps no output, the other file keeps its bytes, and
// nothing is left beside the name.
TEST_F(EngineTest, AnOutputNameThatIsNotAPlainFileIsRefused) {
  RecordingCanvas canvas(1100, 850);
  Open("ten.prn", &canvas);
  viewer.CloseOutputFile();
  TempDir outside;
  const std::string target = outside / "precious.txt";
  const std::string precious = "somebody else's file\r\n";
  WriteFile(target, precious);
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a symbolic link", [&](const std::string& n) { fs::create_symlink(target, n); }},
      {"a dangling symbolic link", [&](const std::string& n) { fs::create_symlink(outside / "none.txt", n); }},
      {"a hard link", [&](const std::string& n) { fs::create_hard_link(target, n); }},
      {"a folder", [&](const std::string& n) { fs::create_directory(n); }},
      {"a FIFO", [&](const std::string& n) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    const std::string name = folder / "refused.out";
    c.make(name);
    messages.clear();
    EXPECT_FALSE(viewer.ChangeOutputFile(name));
    EXPECT_FALSE(viewer.OutputOpen());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("The output file cannot be written: create " + name + ": ", 0), 0u) << messages[0];
    EXPECT_EQ(ReadFile(target), precious);
    EXPECT_FALSE(fs::exists(outside / "none.txt"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"refused.out"});
  }
}

// The output is finished by the viewer's step at the end of the run, even
// when that step was registered before the first output of the process was
// started (the file layer's own step, which removes unfinished outputs, is
// then the newer one). Each case is a new process of this test program that
// runs ViewerRun.PrintThenEnd only, so nothing else has started an output in
// it before.
TEST_F(EngineTest, TheOutputIsFinishedWhenTheRunEnds) {
  for (int exitCode : {platform::kExitOk, platform::kExitFatal}) {
    SCOPED_TRACE("exit code " + std::to_string(exitCode));
    TempDir folder;
    fs::copy_file(FixturePath("ten.prn"), folder / "ten.prn");
    const vttest::RunResult r =
        vttest::Run({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=ViewerRun.PrintThenEnd"},
                    {{"VTXX06_RUN_FOLDER", folder.path()},
                     {"VTXX06_RUN_EXIT", std::to_string(exitCode)},
                     {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.exitCode, exitCode) << r.out << r.err;
    EXPECT_EQ(ReadFile(folder / "ABXX06.OUT"), ReadFile(FixturePath("ten_3_5.out")));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ABXX06.OUT", "ten.prn"}));
  }
}

// The run of the test above (skipped when the test program is run itself):
// the end-of-run step first, then the output file, pages 3 to 5, the end.
TEST(ViewerRun, PrintThenEnd) {
  const char* folder = std::getenv("VTXX06_RUN_FOLDER");
  const char* code = std::getenv("VTXX06_RUN_EXIT");
  if (!folder || !code) GTEST_SKIP() << "started by EngineTest.TheOutputIsFinishedWhenTheRunEnds";
  std::vector<std::string> messages;
  platform::EnsureApplication();
  platform::SetUi(std::make_unique<RecordingUi>(&messages));
  PrintFileViewer v;
  v.Settings.dataPath = std::string(folder) + "/";
  v.Settings.cfPrefix = "AB";
  RecordingCanvas canvas(1100, 850);
  v.Canvas = &canvas;
  v.PrintFileName = "ten.prn";
  v.CloseAtHalt();
  v.OpenAndShowFile();
  ASSERT_EQ(v.PageCount, 10);
  v.PrintPageRange(3, 5);
  ASSERT_TRUE(messages.empty()) << messages[0];
  platform::Halt(std::atoi(code));
}

TEST_F(EngineTest, PrinterOutputSendsOneJobPerRange) {
  std::vector<std::string> jobs;
  viewer.PrintToPrinter = true;
  viewer.Hooks.sendPrinterJob = [&](const std::string& job, std::string&) {
    jobs.push_back(job);
    return true;
  };
  RecordingCanvas canvas(1100, 850);
  fs::copy_file(FixturePath("ten.prn"), out / "ten.prn");
  viewer.Canvas = &canvas;
  viewer.PrintFileName = "ten.prn";
  viewer.OpenAndShowFile();
  viewer.PrintPageRange(3, 5);
  viewer.CloseOutputFile();
  ASSERT_EQ(jobs.size(), 1u);
  // The drawing of page 5 after the printing belongs to the next job.
  const std::string file = ReadFile(FixturePath("ten_3_5.out"));
  EXPECT_EQ(jobs[0], file.substr(0, file.size() - 7) + "\x1b" "E");
  EXPECT_FALSE(fs::exists(out / "ABXX06.OUT"));
}

// ---- Search -------------------------------------------------------------------------

TEST_F(EngineTest, SearchCases) {
  RecordingCanvas canvas(1100, 850);
  Open("span.prn", &canvas);
  const int64_t span = 31997;
  EXPECT_EQ(viewer.FindText(0, "NEEDLE"), std::optional<int64_t>(span));
  Ui().answers = {"needle"};
  viewer.FindInPrintFile(true);
  ASSERT_TRUE(viewer.HitFound);
  EXPECT_EQ(viewer.HitOffset, span);
  EXPECT_LE(viewer.PageOffset(viewer.CurrentPage), span);

  struct Case {
    std::string data, text;
    std::optional<int64_t> at;
  } cases[] = {
      {"aaab", "AAB", 1},       {"aab", "AB", 1},         {"needle first", "NEEDLE", 0},
      {"x\x1b(10Uy", "10U", 3}, {"abc", "ABCD", std::nullopt}, {"xyzXYZ", "ZX", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data + " / " + c.text);
    WriteFile(out / "s.prn", c.data);
    PrintFileViewer v;
    v.Settings = viewer.Settings;
    v.PrintToPrinter = true;
    v.PrintFileName = "s.prn";
    ASSERT_TRUE(v.OpenPrintFile());
    v.BuildPageIndex();
    EXPECT_EQ(v.FindText(0, c.text), c.at);
  }
}

TEST_F(EngineTest, HitAtOffsetZeroAndNextAfterTheOnlyHit) {
  WriteFile(out / "z.prn", std::string("MARK first page\r\n\x0csecond\r\n\x0cthird\r\n\x0c"));
  RecordingCanvas canvas(1100, 850);
  viewer.Canvas = &canvas;
  viewer.PrintToPrinter = true;
  viewer.PrintFileName = "z.prn";
  ASSERT_TRUE(viewer.OpenPrintFile());
  viewer.BuildPageIndex();
  Ui().answers = {"mark"};
  viewer.FindInPrintFile(true);
  EXPECT_TRUE(viewer.HitFound);
  EXPECT_EQ(viewer.HitOffset, 0);
  EXPECT_TRUE(messages.empty());
  viewer.NextPage();
  viewer.FindInPrintFile(false);  // Next from the page after the only hit
  EXPECT_FALSE(viewer.HitFound);
  EXPECT_EQ(viewer.CurrentPage, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The data String \"MARK\" was not found");
  // An empty text searches nothing and shows nothing.
  messages.clear();
  Ui().answers = {""};
  viewer.SearchText.clear();
  viewer.FindInPrintFile(true);
  EXPECT_TRUE(messages.empty());
}

TEST_F(EngineTest, GoToPage) {
  RecordingCanvas canvas(1100, 850);
  Open("twelve.prn", &canvas);
  viewer.GoToPage(9999);
  EXPECT_EQ(viewer.CurrentPage, 12);
  viewer.GoToPage(-3);
  EXPECT_EQ(viewer.CurrentPage, 1);
  Ui().answers = {"7"};
  viewer.GoToPage(0);
  EXPECT_EQ(viewer.CurrentPage, 7);
  Ui().answers = {"x"};
  viewer.GoToPage(0);
  EXPECT_EQ(viewer.CurrentPage, 1);
  viewer.GoToPage(12);
  viewer.NextPage();
  EXPECT_EQ(viewer.CurrentPage, 12);
  viewer.PreviousPage();
  EXPECT_EQ(viewer.CurrentPage, 11);
  EXPECT_EQ(viewer.ShowPageCount(), "Page 11 of 12");
}

// ---- Screenshots ---------------------------------------------------------------

std::string ScreenshotDir() {
  const std::string dir = std::string(VT_BINARY_DIR) + "/screenshots";
  fs::create_directories(dir);
  return dir;
}

QRgb Rgb(CanvasColor c) { return 0xFF000000u | vtxx06::ColorRgb(c); }

// True when some pixel of the rectangle has the colour.
bool HasColor(const QImage& img, int left, int top, int right, int bottom, CanvasColor c) {
  for (int y = std::max(top, 0); y < std::min(bottom, img.height()); ++y)
    for (int x = std::max(left, 0); x < std::min(right, img.width()); ++x)
      if (img.pixel(x, y) == Rgb(c)) return true;
  return false;
}

// The probes of the operations pages at 1100 by 850, zoom 1, from the page
// geometry: landscape paper 996 by 770 at (52, 10); portrait 595 wide at 252.
void ProbeLandscape(const QImage& img, bool withHit) {
  auto at = [&](int x, int y) { return img.pixel(x, y); };
  EXPECT_EQ(at(5, 5), Rgb(CanvasColor::Silver));
  EXPECT_EQ(at(30, 400), Rgb(CanvasColor::Silver));
  EXPECT_EQ(at(600, 820), Rgb(CanvasColor::Silver));
  EXPECT_EQ(at(1040, 700), Rgb(CanvasColor::White));
  // ESC*p300x700Y ESC*c600a60b0P: (153, 221) to (334, 239), aqua.
  EXPECT_EQ(at(240, 230), Rgb(CanvasColor::Aqua));
  EXPECT_EQ(at(154, 222), Rgb(CanvasColor::Aqua));
  EXPECT_EQ(at(333, 238), Rgb(CanvasColor::Aqua));
  EXPECT_NE(at(335, 230), Rgb(CanvasColor::Aqua));
  // ESC*p300x600Y ESC*c300a6b0P: (153, 191) to (244, 193), blue.
  EXPECT_EQ(at(200, 191), Rgb(CanvasColor::Blue));
  EXPECT_EQ(at(200, 192), Rgb(CanvasColor::Blue));
  // Text lines: "First line" with its bottom at y = 10 + round(200 x 770 / 2550) = 70.
  EXPECT_TRUE(HasColor(img, 90, 50, 300, 71, CanvasColor::Blue));
  // "Top" at the paper's top: bottom at y 10, x = 10 + 52 + round(30 x 996 / 3300) = 71.
  EXPECT_TRUE(HasColor(img, 71, 0, 120, 11, CanvasColor::Blue));
  if (withHit) {
    EXPECT_TRUE(HasColor(img, 100, 300, 400, 400, CanvasColor::Red));
    EXPECT_TRUE(HasColor(img, 10, 300, 20, 400, CanvasColor::Grey));
  } else {
    EXPECT_FALSE(HasColor(img, 0, 0, 1100, 850, CanvasColor::Red));
  }
}

void ProbePortrait(const QImage& img) {
  EXPECT_EQ(img.pixel(100, 400), 0xFF000000u | vtxx06::ColorRgb(CanvasColor::Silver));
  EXPECT_EQ(img.pixel(800, 700), 0xFF000000u | vtxx06::ColorRgb(CanvasColor::White));
  // ESC*p100x300Y: the rule's corner at x = 10 + 252 + round(100 x 595 / 2550)
  // = 285, y = 10 + round(300 x 770 / 3300) = 80; ESC*c600a60b0P: width
  // round(600 x 595 / 2550) = 140, height round(60 x 770 / 3300) = 14.
  EXPECT_EQ(img.pixel(418, 82), 0xFF000000u | vtxx06::ColorRgb(CanvasColor::Aqua));
}

TEST_F(EngineTest, ScreenshotsOffscreen) {
  ImageCanvas canvas(1100, 850, vtxx06::DefaultViewerFamily());
  Open("ops.prn", &canvas);
  viewer.ShowPage(0, 0);
  canvas.Image().save(QString::fromStdString(ScreenshotDir() + "/vtxx06_ops_p1.png"));
  ProbeLandscape(canvas.Image(), false);
  Ui().answers = {"FINDME"};
  viewer.FindInPrintFile(true);
  canvas.Image().save(QString::fromStdString(ScreenshotDir() + "/vtxx06_ops_p1_hit.png"));
  ProbeLandscape(canvas.Image(), true);
  viewer.CycleZoom();
  canvas.Image().save(QString::fromStdString(ScreenshotDir() + "/vtxx06_ops_p1_zoom2.png"));
  EXPECT_EQ(canvas.Image().pixel(1095, 845), Rgb(CanvasColor::Silver));
  EXPECT_EQ(canvas.Image().pixel(1085, 835), Rgb(CanvasColor::White));
  viewer.CycleZoom();
  viewer.CycleZoom();
  viewer.GoToPage(2);
  canvas.Image().save(QString::fromStdString(ScreenshotDir() + "/vtxx06_ops_p2.png"));
  ProbePortrait(canvas.Image());
}

// The same pages in a real window: the test runs itself under Xvfb with the
// xcb platform and grabs the window from the screen.
TEST_F(EngineTest, ScreenshotsInAWindowUnderXvfb) {
  if (std::getenv("VTXX06_SHOT_CHILD")) GTEST_SKIP() << "child run";
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string shot = ScreenshotDir() + "/vtxx06_window_p1.png";
  fs::remove(shot);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const auto r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", self,
                              "--gtest_filter=WindowShot.GrabPageOne"},
                             {{"VTXX06_SHOT_CHILD", "1"}, {"QT_QPA_PLATFORM", "xcb"}, {"VTXX06_SHOT", shot},
                              // the display libraries keep their caches to the end
                              {"ASAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  QImage img(QString::fromStdString(shot));
  ASSERT_FALSE(img.isNull());
  ASSERT_EQ(img.width(), 1100);
  ProbeLandscape(img, false);
}

TEST(WindowShot, GrabPageOne) {
  const char* target = std::getenv("VTXX06_SHOT");
  if (!target || !std::getenv("VTXX06_SHOT_CHILD")) GTEST_SKIP() << "runs inside the Xvfb test only";
  ASSERT_TRUE(Files().ok);
  platform::EnsureApplication();
  platform::SetUi(std::make_unique<vttest::SilentUi>());
  TempDir out;
  fs::copy_file(FixturePath("ops.prn"), out / "ops.prn");
  ImageCanvas canvas(1100, 850, vtxx06::DefaultViewerFamily());
  PrintFileViewer v;
  v.Settings.dataPath = out.path() + "/";
  v.PrintToPrinter = true;
  v.Canvas = &canvas;
  v.PrintFileName = "ops.prn";
  ASSERT_TRUE(v.OpenPrintFile());
  v.BuildPageIndex();
  v.ShowPage(0, 0);
  QLabel label;
  label.setPixmap(QPixmap::fromImage(canvas.Image()));
  label.setFixedSize(1100, 850);
  label.move(0, 0);
  label.show();
  QImage grabbed;
  QTimer::singleShot(700, [&] {
    grabbed = label.screen()->grabWindow(label.winId()).toImage();
    QApplication::quit();
  });
  QApplication::exec();
  ASSERT_FALSE(grabbed.isNull());
  ASSERT_TRUE(grabbed.convertToFormat(QImage::Format_RGB32).save(QString::fromUtf8(target)));
  platform::SetUi(nullptr);
}

}  // namespace
