// The file manager run as a user runs it: a company tree from the fixture
// maker, a policy template from tools/vttgen.py and a policy file written by
// the key index, the program started from its command line under a virtual
// X display and worked with keystrokes (tests/programs/vtxx00_xvfb_run.sh),
// the questions answered from VT_UI_SCRIPT. The files are compared byte for
// byte, the trace file read, and the window's pictures probed.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/globals.h"
#include "files/inforcelock.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00_testui.h"
#include "support/scenario_tree.h"
#include "support/silent_ui.h"
#include "support/test_names.h"
#include "support/test_util.h"

namespace {

using namespace vttest::names;
using vtxx00test::kCompany;

std::string PolicyTemplate(int recordLength) {
  const int stamp = recordLength - 27;
  return "header PO 015a .IDX 25 " + std::to_string(recordLength) + "\n" +
         "screen 5 0 1 1 4 60 0 0 | Policy\n"
         "field 0 0 2 12 1 20 20 30 | Name:\n"
         "field 1 0 20 0 1 3 1 " + std::to_string(stamp + 11) + " | Updates | Times Updated\n" +
         "field 6 0 21 0 1 3 3 " + std::to_string(stamp + 12) + " | By\n" +
         "field 20 0 21 10 1 25 8 " + std::to_string(stamp + 15) + " | At\n";
}

class tTree {
 public:
  explicit tTree(int keys, int templateLength = 392) {
    vtxx00test::MakeCompanyTree(dir_.path(), Root());
    vtxx00test::MakeTemplate(dir_ / "po.txt", Root() + "/PO.xxx", PolicyTemplate(templateLength));
    // The policies, written by the key index (files opened are traced in the tree).
    TemporaryDirectory = Root() + "/T$Temp/";
    MasterDirectory = Root() + "/";
    platform::SetUi(std::make_unique<vttest::SilentUi>());
    {
      tIdxFile data, keyFile;
      tIndexHeader h;
      EXPECT_TRUE(CreateEmptyExternalFile(data, keyFile, h, "PO", "C:" + Company() + "/", 25, 392, "015a", ""));
    }
    tKeyClass ki;
    ki.Template = {392, true, 25};
    EXPECT_TRUE(ki.OpenFile(Company() + "/PO"));
    for (int i = 1; i <= keys; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "POL%07d", i);
      ki.Record = std::to_string(i) + " Insured number " + std::to_string(i);
      ki.Record.resize(392, ' ');
      EXPECT_TRUE(ki.AddKey(EncodeKey(key, ki.Header), false, false));
    }
    ki.CloseFiles();
    platform::SetUi(nullptr);
    TemporaryDirectory.clear();
    MasterDirectory.clear();
  }
  std::string Root() const { return dir_ / "tree"; }
  std::string Company() const { return dir_ / "tree/data/01"; }
  std::string Transcript() const { return vttest::Exists(dir_ / "transcript") ? ReadFile(dir_ / "transcript") : ""; }
  std::string Trace() const { return ReadFile(Root() + "/T$Temp/t$vtXX00.USR.txt"); }

  // The program under xvfb-run with the key sequence of the script.
  RunResult Xvfb(const std::string& keys, const std::string& answers, const std::string& picture,
                 const std::vector<std::string>& params) {
    WriteFile(dir_ / "script", answers);
    if (vttest::Exists(dir_ / "transcript")) fs::remove(dir_ / "transcript");
    std::vector<std::string> argv = {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                                     SourcePath("tests/programs/vtxx00_xvfb_run.sh"), BinPath("vtxx00"), picture,
                                     dir_ / "exit", keys};
    argv.insert(argv.end(), params.begin(), params.end());
    std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"},
                                              {"VT_UI_SCRIPT", dir_ / "script"},
                                              {"VT_UI_TRANSCRIPT", dir_ / "transcript"},
                                              {"QT_QPA_PLATFORM", ""},
                                              {"XDG_RUNTIME_DIR", dir_.path()}};
    RunResult r = vttest::Run(argv, env, Root());
    if (vttest::Exists(dir_ / "exit")) r.exitCode = std::stoi(ReadFile(dir_ / "exit"));
    return r;
  }
  // The program offscreen (it ends by itself or after its snapshot).
  RunResult Offscreen(const std::string& answers, const std::vector<std::string>& params, const std::string& snapshot) {
    WriteFile(dir_ / "script", answers);
    std::vector<std::string> argv = {BinPath("vtxx00")};
    argv.insert(argv.end(), params.begin(), params.end());
    std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"},
                                              {"DISPLAY", ""},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"VT_UI_SCRIPT", answers.empty() ? "" : dir_ / "script"},
                                              {"VT_UI_TRANSCRIPT", dir_ / "transcript"},
                                              {"VT_SNAPSHOT", snapshot},
                                              {"QT_QPA_PLATFORM", "offscreen"},
                                              {"XDG_RUNTIME_DIR", dir_.path()}};
    return vttest::Run(argv, env, Root());
  }

 private:
  TempDir dir_;
};

bool HaveXvfb() {
  return vttest::Exists("/usr/bin/xvfb-run") && vttest::Exists("/usr/bin/xdotool") && vttest::Exists("/usr/bin/import");
}

std::string ScreenshotPath(const std::string& name) {
  const std::string dir = std::string(VT_BINARY_DIR) + "/screenshots";
  fs::create_directories(dir);
  return dir + "/" + name;
}

// The data position of node n of the policy pair.
int64_t DataPositionOfNode(const std::string& idx, int node) {
  const size_t header = 50, nodeSize = 37;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(idx.data()) + header + (node - 1) * nodeSize + 25;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<int64_t>(p[3]) << 24);
}

size_t CountLines(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

TEST(Vtxx00Program, KeysTypedGoToSaveAndBackToTheList) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  tTree tree(200);
  const std::string dataBefore = ReadFile(tree.Company() + "/PO");
  const std::string keysBefore = ReadFile(tree.Company() + "/PO.idx");
  const std::string picture = ScreenshotPath("vtxx00_keylist.png");
  fs::remove(picture);
  RunResult r = tree.Xvfb("edit", "3\nOK\n", picture, {"USR", "01", "TESTCF", "PO"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tree.Transcript(),
            "InputBox|Record Number|Enter the desired record number to view|3\n"
            "MessageBox|Information||Record has been updated|OK\n");
  // Only record 3's change stamp differs.
  const std::string dataAfter = ReadFile(tree.Company() + "/PO");
  EXPECT_EQ(ReadFile(tree.Company() + "/PO.idx"), keysBefore);
  ASSERT_EQ(dataAfter.size(), dataBefore.size());
  const int64_t record3 = DataPositionOfNode(keysBefore, 3);
  size_t changed = 0;
  for (size_t i = 0; i < dataAfter.size(); ++i) {
    if (dataAfter[i] == dataBefore[i]) continue;
    ++changed;
    EXPECT_GE(static_cast<int64_t>(i), record3 + 365) << i;
    EXPECT_LT(static_cast<int64_t>(i), record3 + 392) << i;
  }
  EXPECT_GT(changed, 0u);
  EXPECT_EQ(dataAfter.substr(static_cast<size_t>(record3 + 377), 3), "usr");
  // The trace: the file, three typed keys as "chr", never the letters.
  const std::string trace = tree.Trace();
  EXPECT_NE(trace.find("File Found         =[data/01/PO]"), std::string::npos) << trace;
  EXPECT_EQ(CountLines(trace, "MF: FormKeyDown        chr\r\n") + CountLines(trace, "MF: FormKeyDown        chr\n"), 3u)
      << trace;
  const std::string keyLine = "MF: FormKeyDown" + std::string(8, ' ');
  for (char letter : std::string("abcABC"))
    for (const char* end : {"\r", "\n"})
      EXPECT_EQ(trace.find(keyLine + letter + end), std::string::npos) << letter;
  EXPECT_NE(trace.find("[Ctrl]G"), std::string::npos);
  EXPECT_NE(trace.find("<F10>"), std::string::npos);
  EXPECT_NE(trace.find("MF: SaveRecordClick"), std::string::npos);
  // The picture: the key list back, record 3's key in the purple label, the
  // keys in several columns.
  QImage image(QString::fromStdString(picture));
  ASSERT_FALSE(image.isNull()) << picture;
  int purple = 0;
  for (int y = 0; y < 70 && y < image.height(); ++y)
    for (int x = image.width() / 2; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      if (c.red() > 90 && c.blue() > 90 && c.green() < 60) ++purple;
    }
  EXPECT_GT(purple, 30);
  int quarters = 0;
  for (int q = 0; q < 4; ++q) {
    int dark = 0;
    for (int y = 80; y < image.height() / 2; ++y)
      for (int x = q * image.width() / 4; x < (q + 1) * image.width() / 4; ++x)
        if (qGray(image.pixel(x, y)) < 80) ++dark;
    if (dark > 50) ++quarters;
  }
  EXPECT_GE(quarters, 3);
}

// A template of two pages: a box with the name and an amount on "1", a
// packed date on "2"; the change stamp at 365.
const char* const kTwoPageTemplate =
    "header PO 015a .IDX 25 392\n"
    "screen 5 0 1 1 8 60 0 0 | Policy\n"
    "screen 5 1 1 1 6 60 0 0 | Dates\n"
    "field 0 0 2 12 1 20 20 30 | Name:\n"
    "field 12 0 4 12 1 4 4 100 | Amount:\n"
    "field 24 1 2 12 1 3 3 104 | Issued:\n"
    "field 0 0 6 12 1 10 10 200 | Note:\n"
    "field 1 0 20 0 1 3 1 376 | Updates | Times Updated\n"
    "field 6 0 21 0 1 3 3 377 | By\n"
    "field 20 0 21 10 1 25 8 380 | At\n";

// Pixels of a colour (within a few steps) in a picture.
int CountColour(const QImage& image, QColor colour, int tolerance = 40) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
          tolerance)
        ++n;
    }
  return n;
}

TEST(Vtxx00Program, FieldsTypedOnTwoPagesAreStoredByF10) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  tTree tree(20);
  WriteFile(tree.Root() + "/two.txt", kTwoPageTemplate);
  RunResult made = vttest::Run({vttest::Python(), SourcePath("tools/vttgen.py"), tree.Root() + "/two.txt",
                                tree.Root() + "/PO.xxx"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string dataBefore = ReadFile(tree.Company() + "/PO");
  const std::string keysBefore = ReadFile(tree.Company() + "/PO.idx");
  const std::string picture = ScreenshotPath("vtxx00_edit_page1.png");
  const std::string picture2 = ScreenshotPath("vtxx00_edit_page1_2.png");
  fs::remove(picture);
  fs::remove(picture2);
  RunResult r = tree.Xvfb("fields", "OK\n", picture, {"USR", "01", "TESTCF", "PO"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tree.Transcript(), "MessageBox|Information||Record has been updated|OK\n");
  // cmp -l: only record 3's amount, date and stamp bytes.
  const std::string dataAfter = ReadFile(tree.Company() + "/PO");
  EXPECT_EQ(ReadFile(tree.Company() + "/PO.idx"), keysBefore);
  ASSERT_EQ(dataAfter.size(), dataBefore.size());
  const int64_t record3 = DataPositionOfNode(keysBefore, 3);
  for (size_t i = 0; i < dataAfter.size(); ++i) {
    if (dataAfter[i] == dataBefore[i]) continue;
    const int64_t off = static_cast<int64_t>(i) - record3;
    EXPECT_TRUE((off >= 100 && off < 107) || (off >= 376 && off < 392)) << off;
  }
  const unsigned char* rec = reinterpret_cast<const unsigned char*>(dataAfter.data()) + record3;
  EXPECT_EQ(static_cast<int32_t>(rec[100] | rec[101] << 8 | rec[102] << 16 | static_cast<uint32_t>(rec[103]) << 24), 1234567);
  const unsigned char packed[4] = {rec[104], rec[105], rec[106], 0};
  EXPECT_EQ(PackedToDate(packed), 20030105);
  EXPECT_EQ(dataAfter.substr(static_cast<size_t>(record3 + 377), 3), "usr");
  // The pictures: blue field labels left of their boxes, teal box captions.
  for (const std::string& p : {picture, picture2}) {
    QImage image(QString::fromStdString(p));
    ASSERT_FALSE(image.isNull()) << p;
    EXPECT_GT(CountColour(image, QColor(0, 0, 255)), 40) << p;
    EXPECT_GT(CountColour(image, QColor(0, 128, 128)), 15) << p;
  }
}

TEST(Vtxx00Program, ReadOnlyChangesNothing) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  tTree tree(20);
  const std::string data = tree.Company() + "/PO", keys = tree.Company() + "/PO.idx";
  const std::string dataBefore = ReadFile(data), keysBefore = ReadFile(keys);
  struct stat before {};
  ASSERT_EQ(stat(data.c_str(), &before), 0);
  const std::string picture = ScreenshotPath("vtxx00_readonly.png");
  RunResult r = tree.Xvfb("readonly", "3\n", picture, {"USR", "01", "TESTCF", "PO", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tree.Transcript(), "InputBox|Record Number|Enter the desired record number to view|3\n");
  EXPECT_EQ(ReadFile(data), dataBefore);
  EXPECT_EQ(ReadFile(keys), keysBefore);
  struct stat after {};
  ASSERT_EQ(stat(data.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  QImage image(QString::fromStdString(picture));
  EXPECT_FALSE(image.isNull());
}

// A policy shown in the file manager while the monthly run terminates it:
// the save that follows would put the policy back in force (a lost
// update). The file manager reads the record again before it saves, finds
// it changed, and says who changed it; the policy file stays as the run
// left it, byte for byte. Worked at a virtual display with real boxes.
TEST(Vtxx00Program, ASaveAfterTheMonthChangedThePolicyIsRefused) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  TempDir dir;
  const std::string root = dir / "tree", data = root + "/data/01";
  ASSERT_NO_FATAL_FAILURE(vttest::MakeScenarioTree(root, {}, "26", "27"));
  const std::map<std::string, std::string> batch = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
  RunResult r = vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", "20240131"}, batch, root);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // February's extract terminates S000000110 (status 2).
  WriteFile(dir / "statuses.json",
            R"({"expected": ")" + (dir / "next.expected") +
                R"(", "changes": [{"policy": "S000000110", "status": "2", "change": "20240215", "expect": "TR"}]})");
  r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "inforce", root, data + "/EKRE01IN.XTR",
                   dir / "next.xtr", dir / "statuses.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  fs::copy_file(dir / "next.xtr", data + "/EKRE01IN.XTR", fs::copy_options::overwrite_existing);
  fs::copy_file(std::string(VT_BINARY_DIR) + "/data/PO.xxx", root + "/PO.xxx");

  // S000000110 is the first key in order: shown with Ctrl+G 1; then the
  // month runs (its policy file kept as it left it), then F10.
  const std::string picture = ScreenshotPath("vtxx00_stale_save.png");
  fs::remove(picture);
  std::string between;
  for (const auto& [k, v] : batch) between += k + "='" + v + "' ";
  between = "cd '" + root + "' && env " + between + "'" + BinPath("vtre01") + "' ABC 01 RUN 20240229 >'" +
            (dir / "feb.txt") + "' 2>&1; echo $? >>'" + (dir / "feb.txt") + "'; cp data/01/PO '" + (dir / "PO.run") + "'";
  r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                   SourcePath("tests/programs/vtxx00_xvfb_run.sh"), BinPath("vtxx00"), picture, dir / "exit", "stale",
                   "USR", "01", "RUN", "PO"},
                  {{"VT_CLOCK", "20240315110000"},
                   {"VT_UI_SCRIPT", ""},
                   {"QT_QPA_PLATFORM", ""},
                   {"XDG_RUNTIME_DIR", dir.path()},
                   {"VTXX00_WINDOW", "run"},
                   {"VTXX00_RECORD", "1"},
                   {"VTXX00_BETWEEN", between}},
                  root);
  ASSERT_TRUE(vttest::Exists(dir / "exit")) << r.err;
  EXPECT_EQ(std::stoi(ReadFile(dir / "exit")), 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "feb.txt"), "0\n");
  // The policy file as the month left it; the policy terminated.
  ASSERT_TRUE(vttest::Exists(dir / "PO.run"));
  EXPECT_TRUE(ReadFile(data + "/PO") == ReadFile(dir / "PO.run"));
  RunResult dump = vttest::Run({BinPath("vtinforcedump"), "--type", "PO", data + "/PO"});
  const size_t policy = dump.out.find("key [S000000110");
  ASSERT_NE(policy, std::string::npos) << dump.out;
  EXPECT_EQ(dump.out.substr(dump.out.find("Status: ", policy), 10), "Status: 02");
  // What the user was told (the box is in the picture; its text in the trace).
  const std::string trace = ReadFile(root + "/T$Temp/t$vtXX00.USR.txt");
  EXPECT_NE(trace.find("MF: SaveRecordClick"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Record [S000000110            0] was changed by ABC on Fri 15-Mar-2024 at 10:30:00 am "
                       "since it was shown; your changes were not saved. Show the record again to see it as it is "
                       "now."),
            std::string::npos)
      << trace;
  QImage image(QString::fromStdString(picture));
  ASSERT_FALSE(image.isNull()) << picture;
}

// While the monthly run holds the policy file, the file manager opens it
// READ ONLY and says why; nothing is written.
TEST(Vtxx00Program, AFileTheRunHoldsOpensReadOnlyWithTheReason) {
  tTree tree(5);
  const std::string data = tree.Company() + "/PO";
  const std::string before = ReadFile(data);
  tDataFileHold run(data);
  ASSERT_TRUE(run.Held());
  const std::string picture = ScreenshotPath("vtxx00_held_by_run.png");
  fs::remove(picture);
  RunResult r = tree.Offscreen("OK\n", {"USR", "01", "TESTCF", "PO"}, picture);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(vttest::Exists(picture));
  EXPECT_NE(tree.Transcript().find("MessageBox|Information||The file data/01/PO is being changed by another program "
                                   "(the monthly transaction run holds it while it runs); it is opened READ ONLY|OK"),
            std::string::npos)
      << tree.Transcript();
  EXPECT_EQ(ReadFile(data), before);
}

TEST(Vtxx00Program, ARecordLengthBelowTheTemplateEndsTheRun) {
  tTree tree(5, 500);
  RunResult r = tree.Offscreen("Cancel\n", {"USR", "01", "TESTCF", "PO"}, "");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(tree.Transcript().find("MessageBox|Error||File data/01/PO record length is inconsistent with the Template "
                                   "(JQV file).  Contact your VTX Liaison for help! <392><500>|Cancel"),
            std::string::npos)
      << tree.Transcript();
}

TEST(Vtxx00Program, OffscreenPictureOfTheKeyList) {
  tTree tree(60);
  const std::string picture = ScreenshotPath("vtxx00_offscreen_keys.png");
  fs::remove(picture);
  RunResult r = tree.Offscreen("", {"USR", "01", "TESTCF", "PO"}, picture);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  QImage image(QString::fromStdString(picture));
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 300);
  const std::string trace = tree.Trace();
  EXPECT_NE(trace.find("File Found         =[data/01/PO]"), std::string::npos);
}

}  // namespace
