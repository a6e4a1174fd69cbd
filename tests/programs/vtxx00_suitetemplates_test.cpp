// The record templates of the suite's data files, as the build makes them
// (build/data/*.xxx from tools/templates/), and the demo company that
// `make demo` writes with them (tools/demo.sh, run once into a temporary
// folder): every template loads without a message, lies inside its record
// and finds its change stamp; its fields as loaded equal the reviewed
// listing; every record of every data file of the demo company comes back
// byte for byte when each field is shown and stored unedited; the file
// manager started on the demo company's files under a virtual X display
// shows a record.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00/lib/recordeditor.h"
#include "programs/vtxx00/lib/recordtemplate.h"
#include "programs/vtxx00_testui.h"
#include "support/demo_company.h"
#include "support/test_util.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
using vttest::TempDir;
namespace fs = std::filesystem;
using vtxx00test::QueueUi;

struct tKind {
  const char* type;
  int recordLength;
  bool keyFile;
  const char* demoFile;  // relative to the demo tree's data root
};
const std::vector<tKind> kKinds = {
    {"CO", 1271, false, "DMCO"},  {"PO", 392, true, "01/PO"}, {"RI", 258, true, "01/RI"},
    {"RE", 212, true, "01/RE"},   {"DC", 700, true, "01/DC"}, {"TY", 898, false, "01/TY"},
    {"PH", 700, false, "01/PH"},  {"RS", 150, false, "01/RS"},
};

std::string BuildData() { return std::string(VT_BINARY_DIR) + "/data/"; }

class SuiteTemplates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    company = new vttest::tDemoCompany;
    dir = &company->dir;
    demo = &company->made;
  }
  static void TearDownTestSuite() {
    delete company;
    company = nullptr;
    demo = nullptr;
    dir = nullptr;
  }
  void SetUp() override {
    platform::EnsureApplication();
    auto q = std::make_unique<QueueUi>();
    ui = q.get();
    platform::SetUi(std::move(q));
  }
  void TearDown() override {
    KeyIndex.CloseFiles();
    VTT.Clear();
    platform::SetUi(nullptr);
  }
  static std::string Tree() { return company->Tree(); }
  // The template of a file type from a system directory, no other names.
  bool Load(const std::string& sysDir, const std::string& dataFile) {
    SysDir = sysDir;
    CurrDir = (*dir) / "nothing/";
    return VTT.LoadTemplate(dataFile);
  }
  std::string Asked() const {
    std::string all;
    for (const std::string& a : ui->asked) all += a + "\n";
    return all;
  }
  QueueUi* ui = nullptr;
  static vttest::tDemoCompany* company;
  static TempDir* dir;
  static RunResult* demo;
};
vttest::tDemoCompany* SuiteTemplates::company = nullptr;
TempDir* SuiteTemplates::dir = nullptr;
RunResult* SuiteTemplates::demo = nullptr;

// The fields of a loaded template, one line each: offset, bytes, type, tab,
// row, column, display width, label and hint.
std::string Listing(const tVTTClass& vtt) {
  std::ostringstream out;
  out << "record " << vtt.RecordLength << (vtt.KeyFileFlag ? " key file" : " one file") << " prefix "
      << static_cast<int>(vtt.KeyPrefixLength) << " pages " << static_cast<int>(vtt.PageCount) << " editable "
      << vtt.EditableCount << "\n";
  for (const tTemplateItem& it : vtt.DataFields)
    out << it.Offset << " +" << FieldByteWidth(it) << " type " << static_cast<int>(it.TypeCode()) << " tab "
        << static_cast<int>(it.Tab) << " at " << static_cast<int>(it.Row) << "," << static_cast<int>(it.Column)
        << " width " << static_cast<int>(it.Length) << " [" << it.Heading << "] [" << it.Hint << "]\n";
  return out.str();
}

TEST_F(SuiteTemplates, DemoPutsThemIntoTheTreeAndEndsWithTheCommand) {
  ASSERT_EQ(demo->exitCode, 0) << demo->out << demo->err;
  std::string last, line;
  std::istringstream lines(demo->out);
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  EXPECT_EQ(last, "  (cd " + Tree() + " && " + std::string(VT_BINARY_DIR) + "/bin/vtxx00 DEM 01 DEMO PO)");
  for (const tKind& k : kKinds) {
    const std::string name = std::string(k.type) + ".xxx";
    ASSERT_TRUE(vttest::Exists(BuildData() + name)) << name;
    EXPECT_EQ(ReadFile(Tree() + "/" + name), ReadFile(BuildData() + name)) << name;
    EXPECT_TRUE(vttest::Exists(Tree() + "/data/" + k.demoFile)) << k.demoFile;
  }
}

// The fixture maker's "templates" statement: every template of the folder
// into the system directory; a folder without one is refused.
TEST_F(SuiteTemplates, TheFixtureMakerCopiesTheTemplatesIntoTheSystemDirectory) {
  const std::string empty = (*dir) / "empty";
  fs::create_directories(empty);
  struct Case {
    std::string folder;
    bool made;
  };
  for (const Case& c : {Case{BuildData(), true}, Case{empty, false}, Case{(*dir) / "missing", false}}) {
    SCOPED_TRACE(c.folder);
    const std::string tree = (*dir) / ("tree" + std::to_string(c.made) + std::to_string(c.folder.size()));
    vttest::WriteFile((*dir) / "company.txt", "systemcode XX\nsystem SYS DIR = sys/\ntemplates " + c.folder +
                                                  "\ncompany 01 First Life\nend\n");
    RunResult r = vttest::Run({BinPath("vtmkcompany"), (*dir) / "company.txt", tree});
    EXPECT_EQ(r.exitCode == 0, c.made) << r.err;
    if (!c.made) {
      EXPECT_NE(r.err.find("templates:"), std::string::npos) << r.err;
      continue;
    }
    for (const tKind& k : kKinds) {
      const std::string name = std::string(k.type) + ".xxx";
      EXPECT_EQ(ReadFile(tree + "/sys/" + name), ReadFile(BuildData() + name)) << name;
    }
  }
}

TEST_F(SuiteTemplates, EveryTemplateLoadsLiesInItsRecordAndFindsItsStamp) {
  for (const tKind& k : kKinds) {
    SCOPED_TRACE(k.type);
    ui->asked.clear();
    ASSERT_TRUE(Load(BuildData(), "/any/where/" + std::string(k.type))) << Asked();
    EXPECT_TRUE(ui->asked.empty()) << Asked();
    EXPECT_EQ(VTT.TemplatePath, BuildData() + k.type + ".xxx");
    EXPECT_EQ(VTT.RecordLength, k.recordLength);
    EXPECT_EQ(VTT.KeyFileFlag, k.keyFile);
    EXPECT_EQ(VTT.KeyPrefixLength, 0) << "every record begins with its key";
    for (const tTemplateItem& it : VTT.DataFields) {
      EXPECT_FALSE(it.Bad) << it.Heading;
      EXPECT_GT(FieldByteWidth(it), 0) << it.Heading;
      EXPECT_LE(it.Offset + FieldByteWidth(it), k.recordLength) << it.Heading;
    }
    // The change stamp: the last 27 bytes.
    tRecordEditor editor(VTT);
    editor.Build(std::string(static_cast<size_t>(k.recordLength), ' '));
    const int stamp = k.recordLength - 27;
    ASSERT_GE(editor.TimeStampField, 0);
    ASSERT_GE(editor.UserField, 0);
    ASSERT_GE(editor.CounterField, 0);
    EXPECT_EQ(editor.Fields[static_cast<size_t>(editor.TimeStampField)].RecordPosition, stamp + 15);
    EXPECT_EQ(editor.Fields[static_cast<size_t>(editor.UserField)].RecordPosition, stamp + 12);
    EXPECT_EQ(editor.Fields[static_cast<size_t>(editor.CounterField)].RecordPosition, stamp + 11);
    EXPECT_EQ(editor.Fields[static_cast<size_t>(editor.CounterField)].Page, 0);
    // The listing as reviewed (VT_WRITE_GOLDEN=1 writes it anew).
    const std::string golden = SourcePath("tests/data/templates/" + std::string(k.type) + ".txt");
    if (std::getenv("VT_WRITE_GOLDEN")) {
      fs::create_directories(fs::path(golden).parent_path());
      vttest::WriteFile(golden, Listing(VTT));
    } else {
      EXPECT_EQ(Listing(VTT), ReadFile(golden));
    }
  }
}

TEST_F(SuiteTemplates, DemoRecordsComeBackFromEveryFieldUnchanged) {
  ASSERT_EQ(demo->exitCode, 0) << demo->err;
  for (const tKind& k : kKinds) {
    SCOPED_TRACE(k.type);
    const std::string path = Tree() + "/data/" + k.demoFile;
    ASSERT_TRUE(Load(Tree() + "/", path)) << Asked();
    KeyIndex.CloseFiles();
    KeyIndex.Template = VTT.Facts();
    KeyIndex.ReadOnlyMode = true;
    ASSERT_TRUE(KeyIndex.OpenFile(path)) << Asked();
    ASSERT_GT(KeyIndex.KeyCount(), 0);
    EXPECT_EQ(KeyIndex.RecordLength(), k.recordLength);
    for (int32_t node = 1; node <= KeyIndex.KeyCount(); ++node) {
      ASSERT_TRUE(KeyIndex.SelectNode(node));
      const std::string record = KeyIndex.Record;
      tRecordEditor editor(VTT);
      editor.Build(record);
      ASSERT_FALSE(editor.Fields.empty());
      for (size_t i = 0; i < editor.Fields.size(); ++i) {
        tFieldEntry& f = editor.Fields[i];
        const std::string shown = editor.DisplayFieldValue(f, record);
        // Left unedited, as the screen does it.
        std::string left = record;
        f.Text = f.Shown = shown;
        EXPECT_FALSE(editor.FieldChanged(static_cast<int>(i), left));
        EXPECT_EQ(left, record) << VTT.DataFields[static_cast<size_t>(f.ItemIndex)].Heading;
        // An editable field stored from the text shown, through its type: the
        // same bytes, except that a text comes back blank-filled where it was
        // filled with zero bytes. (Read-only boxes never store.)
        if (f.ReadOnly) continue;
        const tTemplateItem& it = VTT.DataFields[static_cast<size_t>(f.ItemIndex)];
        std::string want = record;
        if (f.Type == 0 || f.Type == 6 || (f.Type >= 14 && f.Type <= 16)) {
          std::string field = want.substr(static_cast<size_t>(f.RecordPosition), it.Length);
          size_t end = field.size();
          while (end > 0 && static_cast<unsigned char>(field[end - 1]) <= 32) --end;
          field = field.substr(0, end) + std::string(field.size() - end, ' ');
          want.replace(static_cast<size_t>(f.RecordPosition), field.size(), field);
        }
        std::string stored = record;
        f.Text = shown;
        editor.StoreFieldValue(f, stored);
        EXPECT_EQ(stored, want) << it.Heading << " [" << shown << "]";
      }
    }
    KeyIndex.CloseFiles();
  }
  EXPECT_TRUE(ui->asked.empty()) << Asked();
}

bool HaveXvfb() {
  return vttest::Exists("/usr/bin/xvfb-run") && vttest::Exists("/usr/bin/xdotool") && vttest::Exists("/usr/bin/import");
}

TEST_F(SuiteTemplates, TheFileManagerShowsARecordOfEachDemoFile) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  ASSERT_EQ(demo->exitCode, 0) << demo->err;
  const std::string shots = std::string(VT_BINARY_DIR) + "/screenshots";
  fs::create_directories(shots);
  const std::string run = (*dir) / "run";
  fs::create_directories(run);
  ::chmod(run.c_str(), 0700);
  for (const char* name : {"PO", "RI", "RE", "DMCO", "TY"}) {
    SCOPED_TRACE(name);
    vttest::WriteFile(run + "/script", "");
    if (vttest::Exists(run + "/transcript")) fs::remove(run + "/transcript");
    if (vttest::Exists(run + "/exit")) fs::remove(run + "/exit");
    const std::string picture = shots + "/vtxx00_demo_" + name + ".png";
    if (vttest::Exists(picture)) fs::remove(picture);
    RunResult r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                               SourcePath("tests/programs/vtxx00_xvfb_show.sh"), BinPath("vtxx00"), "demo", "record", picture,
                               run + "/exit", "DEM", "01", "DEMO", name},
                              {{"VT_UI_SCRIPT", run + "/script"},
                               {"VT_UI_TRANSCRIPT", run + "/transcript"},
                               {"QT_QPA_PLATFORM", ""},
                               {"XDG_RUNTIME_DIR", run}},
                              Tree());
    ASSERT_TRUE(vttest::Exists(run + "/exit")) << r.err;
    EXPECT_EQ(std::stoi(ReadFile(run + "/exit")), 0) << r.err;
    const std::string transcript = vttest::Exists(run + "/transcript") ? ReadFile(run + "/transcript") : "";
    EXPECT_EQ(transcript, "") << "no question or message";
    QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    // Blue labels of the fields and the teal caption of the page's box: a
    // record is shown, not the key list.
    int blue = 0, teal = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() > 150 && c.red() < 80 && c.green() < 80) ++blue;
        if (c.red() < 60 && c.green() > 90 && c.blue() > 90 && std::abs(c.green() - c.blue()) < 30) ++teal;
      }
    EXPECT_GT(blue, 200) << picture;
    EXPECT_GT(teal, 10) << picture;
  }
}

// Utility Options > Copy from other File on a copy of the demo tree: the
// policy file's own pair copied into a second company folder is the source;
// its one key exists, the overwrite question comes once and Cancel keeps the
// file as it was.
TEST_F(SuiteTemplates, CopyUnderAVirtualDisplayAsksOnceAndCancelKeepsTheFile) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  ASSERT_EQ(demo->exitCode, 0) << demo->err;
  const std::string tree = (*dir) / "copytree";
  fs::remove_all(tree);
  fs::copy(Tree(), tree, fs::copy_options::recursive);
  fs::create_directories(tree + "/data/02");
  for (const char* f : {"PO", "PO.idx"}) fs::copy_file(tree + "/data/01/" + f, tree + "/data/02/" + f);
  const std::string before = ReadFile(tree + "/data/01/PO") + ReadFile(tree + "/data/01/PO.idx");
  const std::string run = (*dir) / "run-copy";
  fs::create_directories(run);
  ::chmod(run.c_str(), 0700);
  const std::string source = tree + "/data/02/PO";
  vttest::WriteFile(run + "/script", source + "\nYes\nNo\nCancel\n");
  const std::string shots = std::string(VT_BINARY_DIR) + "/screenshots";
  fs::create_directories(shots);
  RunResult r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                             SourcePath("tests/programs/vtxx00_xvfb_show.sh"), BinPath("vtxx00"), "demo", "copy",
                             shots + "/vtxx00_copy_xvfb.png", run + "/exit", "DEM", "01", "DEMO", "PO"},
                            {{"VT_UI_SCRIPT", run + "/script"},
                             {"VT_UI_TRANSCRIPT", run + "/transcript"},
                             {"QT_QPA_PLATFORM", ""},
                             {"XDG_RUNTIME_DIR", run}},
                            tree);
  ASSERT_TRUE(vttest::Exists(run + "/exit")) << r.err;
  EXPECT_EQ(std::stoi(ReadFile(run + "/exit")), 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(vttest::Exists(run + "/transcript") ? ReadFile(run + "/transcript") : "");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << r.err;
  EXPECT_EQ(lines[0], "OpenFile|Please select the file from which you wish to copy.|data/01|*;PO.*|" + source);
  EXPECT_EQ(lines[1], "MessageBox|Confirmation||Should I use the same key names as they are in " + source + ".idx?|Yes");
  EXPECT_EQ(lines[2], "MessageBox|Confirmation||Should I update the user/date/time?|No");
  EXPECT_EQ(lines[3].rfind("MessageBox|Warning||Key [", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find("] already exists, overwrite|Cancel"), std::string::npos) << lines[3];
  EXPECT_EQ(ReadFile(tree + "/data/01/PO") + ReadFile(tree + "/data/01/PO.idx"), before);
}

// Utility Options > Display Technical Information on the demo company's
// policy file: the facts and the node of its one key.
TEST_F(SuiteTemplates, TechnicalInformationUnderAVirtualDisplay) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  ASSERT_EQ(demo->exitCode, 0) << demo->err;
  const std::string shots = std::string(VT_BINARY_DIR) + "/screenshots";
  fs::create_directories(shots);
  const std::string run = (*dir) / "run-ti";
  fs::create_directories(run);
  ::chmod(run.c_str(), 0700);
  vttest::WriteFile(run + "/script", "");
  const std::string picture = shots + "/vtxx00_techinfo_xvfb.png";
  if (vttest::Exists(picture)) fs::remove(picture);
  RunResult r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                             SourcePath("tests/programs/vtxx00_xvfb_show.sh"), BinPath("vtxx00"), "demo", "techinfo",
                             picture, run + "/exit", "DEM", "01", "DEMO", "PO"},
                            {{"VT_UI_SCRIPT", run + "/script"},
                             {"VT_UI_TRANSCRIPT", run + "/transcript"},
                             {"QT_QPA_PLATFORM", ""},
                             {"XDG_RUNTIME_DIR", run}},
                            Tree());
  QImage image(QString::fromStdString(picture));
  ASSERT_FALSE(image.isNull()) << r.err;
  EXPECT_EQ(image.width(), 696);
  // The blue bold values of the facts and the teal node number.
  int blue = 0, teal = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() > 150 && c.red() < 80 && c.green() < 80) ++blue;
      if (c.red() < 60 && c.green() > 90 && c.blue() > 90 && std::abs(c.green() - c.blue()) < 30) ++teal;
    }
  EXPECT_GT(blue, 100);
  EXPECT_GT(teal, 3);
}

}  // namespace
