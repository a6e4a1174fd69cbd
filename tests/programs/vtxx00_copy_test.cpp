// The file manager's "Copy Records from another File" form (offscreen):
// chosen keys of a file of the same kind copied under their own names or
// under typed ones, with or without the user/date/time stamp; an existing
// key asks once and Cancel keeps its record; sources of another type,
// record length or key length are refused; a cancelled dialog, cancelled
// key inputs or a declined overwrite leave the open file's bytes as they
// were; the tree checks clean afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/textutil.h"
#include "files/idxcheck.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00/lib/recordtemplate.h"
#include "programs/vtxx00/mainform.h"
#include "programs/vtxx00/utilityforms.h"
#include "programs/vtxx00/vtxx00.h"
#include "programs/vtxx00_testui.h"
#include "support/test_names.h"
#include "support/test_util.h"

namespace {

using namespace vttest::names;
using vtxx00test::QueueUi;
using vtxx00test::kCompany;

// The record's change stamp is its last 27 bytes (365-391): created-by user
// and time, the update counter, changed-by user and time.
const char* const kTemplate =
    "header PO 015a .IDX 0 392\n"
    "field 0 0 2 12 1 20 20 30 | Name:\n"
    "field 6 0 20 0 1 3 3 365 | Created by:\n"
    "field 20 0 20 20 1 30 8 368 | Created:\n"
    "field 1 0 21 0 1 3 1 376 | Updates | Times Updated\n"
    "field 6 0 22 0 1 3 3 377 | Changed by:\n"
    "field 20 0 22 20 1 30 8 380 | Changed:\n";

constexpr size_t kStamp = 365;

std::string KeyText(int n) { return vtxx00test::PolicyKey(n); }

// A record: its number and a name after the key, and a stamp of its own.
std::string RecordOf(int n, const std::string& name, uint16_t length = 392) {
  std::string r(length, ' ');
  r.replace(30, std::to_string(n).size() + 1 + name.size(), std::to_string(n) + " " + name);
  if (length > kStamp + 27) {
    const std::string stamp = "old\x01\x02\x03\x04\x05\x06\x07\x64\x05" "abc\x09\x08\x07\x06\x05\x04\x03\x62zzzz";
    r.replace(kStamp, stamp.size(), stamp);
  }
  return r;
}

// Makes an indexed file of the type at `name` (which ends with the type)
// with the keys `numbers`.
void MakeFile(const std::string& name, const std::string& type, uint8_t keyLength, uint16_t recordLength,
              const std::vector<int>& numbers, const std::string& label) {
  {
    tIdxFile data, keys;
    tIndexHeader h;
    ASSERT_TRUE(CreateEmptyExternalFile(data, keys, h, type, "C:" + name.substr(0, name.size() - type.size()), keyLength, recordLength, "015a", ""));
  }
  tKeyClass ki;
  ki.Template = {recordLength, true, 0};
  ASSERT_TRUE(ki.OpenFile(name));
  for (int n : numbers) {
    ki.Record = RecordOf(n, label, recordLength);
    ASSERT_TRUE(ki.AddKey(EncodeKey(KeyText(n), ki.Header), false, false));
  }
  ki.CloseFiles();
}

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui = vtxx00test::InstallQueueUi();
    root_ = dir_.path() + "/tree";
    TemporaryDirectory = dir_.path() + "/";
    MasterDirectory = dir_.path() + "/";
    ASSERT_NO_FATAL_FAILURE(vtxx00test::MakeCompanyTree(dir_.path(), root_));
    ASSERT_NO_FATAL_FAILURE(vtxx00test::MakeTemplate(root_ + "/PO.txt", root_ + "/PO.xxx", kTemplate));
    std::vector<int> own;
    for (int i = 1; i <= 12; ++i) own.push_back(i);
    MakeFile(TargetPath(), "PO", 25, 392, own, "Insured");
    fs::create_directories(root_ + "/data/02");
    MakeFile(SourcePathOf("PO"), "PO", 25, 392, {12, 20, 21, 22}, "Source");
  }
  void TearDown() override {
    form.reset();
    KeyIndex.CloseFiles();
    VTT.Clear();
    platform::SetUi(nullptr);
  }
  std::string TargetPath() const { return root_ + "/data/01/PO"; }
  std::string SourcePathOf(const std::string& name) const { return root_ + "/data/02/" + name; }
  std::string Bytes() const { return ReadFile(TargetPath()) + "|" + ReadFile(TargetPath() + ".idx"); }
  void OpenTarget() {
    KeyIndex.CloseFiles();
    KeyIndex.Template = {392, true, 0};
    KeyIndex.ReadOnlyMode = false;
    ASSERT_TRUE(KeyIndex.OpenFile(TargetPath()));
  }
  // The record a key text was written with: the stored key at its start.
  static std::string Expected(int n, const std::string& name, const std::string& keyText = "") {
    std::string r = RecordOf(n, name), key = EncodeKey(keyText.empty() ? KeyText(n) : keyText, KeyIndex.Header);
    key.resize(25, ' ');
    return r.replace(0, 25, key);
  }
  // The record of a key text in the open file; empty when the key is absent.
  static std::string RecordOfKey(const std::string& keyText) {
    if (!KeyIndex.FindKey(EncodeKey(keyText, KeyIndex.Header))) return "";
    const int32_t node = KeyIndex.NodeNumberOf(IndexEngine.LastNodePosition);
    if (!KeyIndex.SelectNode(node)) return "";
    return KeyIndex.Record;
  }
  static bool TreeIsClean(const std::string& path) {
    tIdxFile data, keys;
    tIndexHeader h;
    if (!OpenIndexedFile("Test", path + ".idx", path, false, true, keys, data, h)) return false;
    return CheckIndexedFile(keys, data, h, 392).Ok;
  }
  std::string Asked() const {
    std::string all;
    for (const std::string& a : ui->asked) all += a + "\n";
    return all;
  }
  int Count(const std::string& text) const {
    return static_cast<int>(std::count(ui->asked.begin(), ui->asked.end(), text));
  }
  std::string root_;
  QueueUi* ui = nullptr;
  std::unique_ptr<TfrmVtxx00> form;

 private:
  TempDir dir_;
};

// Through the menu of the main window: same key names, stamped.
TEST_F(CopyTest, SameNamesAreCopiedStampedAndAnExistingKeyAsksOnce) {
  vtxx00test::StartSettings(root_, {"USR", "01", "TESTCF", "PO"});
  form = std::make_unique<TfrmVtxx00>();
  CheckConfigurationParameter();
  form->FormActivate();
  ASSERT_TRUE(form->PickListVisible());
  QAction* copy = form->Action("mnuCopyOtherFile");
  ASSERT_TRUE(copy->isEnabled());
  const std::string kept = [&] {
    std::string r = RecordOfKey("POL0000012");
    return r;
  }();
  ASSERT_FALSE(kept.empty());
  ui->files.push_back(SourcePathOf("PO"));
  bool shown = false;
  form->CopyFormHook = [&](TfrmCopyRecordsFromFile& f) {
    shown = true;
    EXPECT_EQ(f.windowTitle(), "Copy Records from another File");
    ASSERT_EQ(f.List()->count(), 4);
    EXPECT_EQ(f.FactsPanel()->findChild<QLabel*>("lblValue4")->text().trimmed(), "4");
    EXPECT_EQ(f.StatusLabel()->text().toStdString(), f.Source().DataFileName());
    EXPECT_EQ(f.Button()->text(), "Copy selected keys");
    f.List()->selectAll();
    f.ButtonClick();
    EXPECT_EQ(f.Button()->text(), "Copy Records");
    ui->buttons = {platform::btnYes, platform::btnYes, platform::btnCancel};
    f.ButtonClick();
    EXPECT_EQ(f.CopiedCount(), 3);
  };
  copy->trigger();
  ASSERT_TRUE(shown);
  EXPECT_EQ(ui->asked.front().rfind("OpenFile|Please select the file from which you wish to copy.|", 0), 0u)
      << ui->asked.front();
  EXPECT_EQ(Count("Confirmation|Should I use the same key names as they are in " + SourcePathOf("PO") + ".idx?"), 1);
  EXPECT_EQ(Count("Confirmation|Should I update the user/date/time?"), 1);
  const std::string shown12 = KeyIndex.KeyDisplayText(EncodeKey(KeyText(12), KeyIndex.Header));
  ASSERT_EQ(shown12.rfind("POL0000012", 0), 0u) << shown12;
  EXPECT_EQ(Count("Warning|Key [" + shown12 + "] already exists, overwrite"), 1) << Asked();
  EXPECT_EQ(KeyIndex.KeyCount(), 15);
  EXPECT_EQ(form->PickList()->model()->rowCount(), 15);
  // Cancel kept the record of the key the file already held.
  EXPECT_EQ(RecordOfKey("POL0000012"), kept);
  for (int n : {20, 21, 22}) {
    const std::string got = RecordOfKey(KeyText(n)), want = Expected(n, "Source");
    ASSERT_EQ(got.size(), 392u) << n;
    EXPECT_EQ(got.substr(0, kStamp), want.substr(0, kStamp)) << n;
    EXPECT_EQ(got.substr(kStamp + 27), want.substr(kStamp + 27)) << n;
    // A new record: created and changed by this user, the counter back to 0.
    EXPECT_EQ(got.substr(kStamp, 3), "usr") << n;
    EXPECT_EQ(got.substr(kStamp + 12, 3), "usr") << n;
    EXPECT_EQ(static_cast<int>(got[kStamp + 11]), 0) << n;
    EXPECT_NE(got.substr(kStamp + 15, 8), want.substr(kStamp + 15, 8)) << n;
  }
  for (int n = 1; n <= 11; ++n) EXPECT_EQ(RecordOfKey(KeyText(n)), Expected(n, "Insured")) << n;
  KeyIndex.CloseFiles();
  EXPECT_TRUE(TreeIsClean(TargetPath()));
}

// On the form itself: other key names from the "Enter Key:" answers, no
// stamp; a cancelled answer skips its key.
TEST_F(CopyTest, OtherNamesComeFromTheAnswers) {
  OpenTarget();
  TfrmCopyRecordsFromFile f(KeyIndex);
  ui->files.push_back(SourcePathOf("PO"));
  ASSERT_TRUE(f.Prepare());
  for (int i = 0; i < f.List()->count(); ++i) f.List()->item(i)->setSelected(i != 0);  // 20, 21, 22
  f.ButtonClick();
  ASSERT_EQ(f.List()->count(), 3);
  ui->buttons = {platform::btnNo, platform::btnNo};
  ui->inputs = {"NEW0001", "<cancel>", "NEW0003"};
  f.ButtonClick();
  EXPECT_EQ(f.CopiedCount(), 2);
  // The prompt is the source key as the key layout reads it.
  for (int n : {20, 21, 22}) {
    const std::string prompt = TrimBlanks(DecodeKey(EncodeKey(KeyText(n), KeyIndex.Header), KeyIndex.Header));
    EXPECT_EQ(prompt.rfind(KeyText(n), 0), 0u) << prompt;
    EXPECT_EQ(Count("Input|" + prompt), 1) << Asked();
  }
  EXPECT_EQ(KeyIndex.KeyCount(), 14);
  // Unstamped: byte for byte the source's records under the new keys.
  EXPECT_EQ(RecordOfKey("NEW0001"), Expected(20, "Source", "NEW0001"));
  EXPECT_EQ(RecordOfKey("NEW0003"), Expected(22, "Source", "NEW0003"));
  EXPECT_TRUE(RecordOfKey("POL0000021").empty());
  KeyIndex.CloseFiles();
  EXPECT_TRUE(TreeIsClean(TargetPath()));
}

// Nothing changes: a cancelled dialog, refused sources, cancelled inputs,
// a declined overwrite.
TEST_F(CopyTest, NothingChangesWhenTheCopyDoesNotHappen) {
  MakeFile(SourcePathOf("RI"), "RI", 26, 392, {30}, "Coverage");
  MakeFile(SourcePathOf("LONGPO"), "PO", 25, 400, {31}, "Longer");
  MakeFile(SourcePathOf("WIDEPO"), "PO", 30, 392, {32}, "Wider key");
  const std::string before = Bytes();
  struct Case {
    const char* name;
    std::string file;  // empty: the dialog is cancelled
    bool prepared;
    std::string refusal;  // part of the message shown
  };
  const std::vector<Case> cases = {
      {"cancelled dialog", "", false, ""},
      {"another type", SourcePathOf("RI"), false, "(type RI, record length 392, key length 26)"},
      {"another record length", SourcePathOf("LONGPO"), false, "(type PO, record length 400, key length 25)"},
      {"another key length", SourcePathOf("WIDEPO"), false, "(type PO, record length 392, key length 30)"},
  };
  for (const Case& c : cases) {
    OpenTarget();
    ui->asked.clear();
    if (!c.file.empty()) ui->files.push_back(c.file);
    TfrmCopyRecordsFromFile f(KeyIndex);
    EXPECT_EQ(f.Prepare(), c.prepared) << c.name;
    if (!c.refusal.empty()) {
      ASSERT_FALSE(ui->asked.empty()) << c.name;
      const std::string& shown = ui->asked.back();
      EXPECT_EQ(shown.rfind("Warning|Records cannot be copied from " + c.file + " " + c.refusal + " into " +
                                TargetPath() + " (type PO, record length 392, key length 25)",
                            0),
                0u)
          << c.name << ": " << shown;
    }
    KeyIndex.CloseFiles();
    EXPECT_EQ(Bytes(), before) << c.name;
  }
  // Every key input cancelled, then the one existing key declined.
  for (bool sameNames : {false, true}) {
    OpenTarget();
    ui->files.push_back(SourcePathOf("PO"));
    TfrmCopyRecordsFromFile f(KeyIndex);
    ASSERT_TRUE(f.Prepare());
    for (int i = 0; i < f.List()->count(); ++i) f.List()->item(i)->setSelected(i == 0 || !sameNames);
    f.ButtonClick();
    ui->buttons = {sameNames ? platform::btnYes : platform::btnNo, platform::btnYes, platform::btnCancel};
    ui->inputs = {"<cancel>", "<cancel>", "<cancel>", "<cancel>"};
    f.ButtonClick();
    EXPECT_EQ(f.CopiedCount(), 0);
    KeyIndex.CloseFiles();
    EXPECT_EQ(Bytes(), before) << (sameNames ? "declined overwrite" : "cancelled inputs");
  }
}

}  // namespace
