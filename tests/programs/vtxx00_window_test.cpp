// The file manager's main window in the test process (offscreen), its units
// linked: the access level and its READ ONLY caption and menus, the
// configuration check, where parameter 4's file is found, the key list's
// blocks and columns, record navigation on a 40,000-key file, search with
// its two passes and "Cancel Search", and the record commands on a company
// tree, byte for byte; a failed write under a file-size limit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/idxcheck.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00/lib/recordtemplate.h"
#include "programs/vtxx00/mainform.h"
#include "programs/vtxx00/vtxx00.h"
#include "programs/vtxx00_testui.h"
#include "support/silent_ui.h"
#include "support/test_names.h"
#include "support/test_util.h"

namespace {

using namespace vttest::names;
using vtxx00test::QueueUi;
using vtxx00test::kCompany;

// The policy template: 392-byte records, keys in the ".idx" file, the
// change stamp at 365 (created by 365, created 368, counter 376, changed by
// 377, changed 380).
const char* const kPOTemplate =
    "header PO 015a .IDX 25 392\n"
    "screen 5 0 1 1 4 60 0 0 | Policy\n"
    "field 0 0 2 12 1 20 20 30 | Name:\n"
    "field 1 0 20 0 1 3 1 376 | Updates | Times Updated\n"
    "field 6 0 21 0 1 3 3 377 | By\n"
    "field 20 0 21 10 1 25 8 380 | At\n";

void MakeTemplate(const std::string& path, const std::string& description) {
  vtxx00test::MakeTemplate(path + ".txt", path, description);
}

std::string RecordOf(int n) {
  std::string id = std::to_string(n) + " ";
  std::string r = id + "Insured number " + std::to_string(n);
  r.resize(392, ' ');
  return r;
}

std::string KeyTextOf(int n) { return vtxx00test::PolicyKey(n); }

// A policy pair of n keys written by the key index (records numbered in
// node order: record i begins with "i ").
void MakePolicyFile(const std::string& folder, const std::string& name, int n,
                    std::string (*keyText)(int) = &KeyTextOf) {
  {
    tIdxFile data, keys;
    tIndexHeader h;
    ASSERT_TRUE(CreateEmptyExternalFile(data, keys, h, "PO", "C:" + folder + "/", 25, 392, "015a", ""));
  }
  if (name != "PO") {
    fs::rename(folder + "/PO", folder + "/" + name);
    fs::rename(folder + "/PO.idx", folder + "/" + name + ".idx");
  }
  tKeyClass ki;
  ki.Template = {392, true, 25};
  ASSERT_TRUE(ki.OpenFile(folder + "/" + name));
  for (int i = 1; i <= n; ++i) {
    ki.Record = RecordOf(i);
    ASSERT_TRUE(ki.AddKey(EncodeKey(keyText(i), ki.Header), false, false)) << i;
  }
  ki.CloseFiles();
}

class tTree {
 public:
  explicit tTree(bool withCF = true) {
    vtxx00test::MakeCompanyTree(dir_.path(), Root());
    MakeTemplate(Root() + "/PO.xxx", kPOTemplate);
    if (!withCF) fs::remove(Root() + "/CF");
  }
  std::string Root() const { return dir_ / "tree"; }
  std::string Company() const { return dir_ / "tree/data/01"; }

 private:
  TempDir dir_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Files opened while trees are made are traced here.
    TemporaryDirectory = scratch_.path() + "/";
    MasterDirectory = scratch_.path() + "/";
    ui = vtxx00test::InstallQueueUi();
  }
  void TearDown() override {
    form.reset();
    KeyIndex.CloseFiles();
    VTT.Clear();
    platform::SetUi(nullptr);
    SwitchRA = 0;
  }
  // The start-up of a run with these parameters on a tree (the shared
  // start-up's settings as it leaves them), then the window and its first
  // activation.
  void Start(const tTree& tree, std::vector<std::string> params) {
    SwitchRA = 0;  // the switches are read anew
    vtxx00test::StartSettings(tree.Root(), std::move(params));
    KeyIndex.CloseFiles();
    VTT.Clear();
    form.reset();
    form = std::make_unique<TfrmVtxx00>();
    form->resize(800, 600);
    CheckConfigurationParameter();
    form->FormActivate();
  }
  bool Enabled(const std::string& name) const { return form->Action(name)->isEnabled(); }
  std::string Caption() const { return form->windowTitle().toStdString(); }
  std::string KeyLabel() const { return form->KeyLabel()->text().toStdString(); }

  // Trees live until after TearDown (closing the window writes its trace there).
  tTree& NewTree(bool withCF = true) {
    trees_.push_back(std::make_unique<tTree>(withCF));
    return *trees_.back();
  }

  QueueUi* ui = nullptr;
  std::unique_ptr<TfrmVtxx00> form;

 private:
  TempDir scratch_;
  std::vector<std::unique_ptr<tTree>> trees_;
};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- start-up ------------------------------------------------------------------------------

TEST(AccessLevel, WholeNumbersTheUsualWay) {
  struct Case {
    const char* text;
    bool number;
    int level;
  } cases[] = {{"2", true, 2},   {"3", true, 3},     {"abc", false, 0}, {"9z", false, 0}, {"256", true, 0},
               {"$A", true, 10}, {"0x1F", true, 31}, {"  7", true, 7},  {"-3", true, 0},  {"", false, 0},
               {"x10", true, 16}, {"99999999999", false, 0}};
  for (const Case& c : cases) {
    uint8_t level = 99;
    EXPECT_EQ(ReadAccessLevelText(c.text, level), c.number) << c.text;
    if (c.number) {
      EXPECT_EQ(level, c.level) << c.text;
    }
  }
}

TEST(KeyTrace, TypedCharactersAreNeverWritten) {
  // Letters, digits and signs typed without Ctrl or Alt are "chr"; with Ctrl
  // or Alt the key's own name; navigation keys by the table.
  EXPECT_EQ(TraceKeyLine('A', false, false, false, true, "MF: FormKeyDown"), "MF: FormKeyDown        chr");
  EXPECT_EQ(TraceKeyLine('A', false, false, true, true, "MF: FormKeyDown"), "MF: FormKeyDown        [Shift]chr");
  EXPECT_EQ(TraceKeyLine('7', false, false, false, true, "R"), PadRight("R", 22) + " chr");
  EXPECT_EQ(TraceKeyLine(',', false, false, false, true, "R"), PadRight("R", 22) + " chr");
  EXPECT_EQ(TraceKeyLine('G', true, false, false, false, "R"), PadRight("R", 22) + " [Ctrl]G");
  EXPECT_EQ(TraceKeyLine('X', false, true, false, false, "R"), PadRight("R", 22) + " [Alt]X");
  EXPECT_EQ(TraceKeyLine(27, false, false, false, false, "R"), PadRight("R", 22) + " Esc.");
  EXPECT_EQ(TraceKeyLine(33, true, false, false, false, "R"), PadRight("R", 22) + " [Ctrl]PgUp");
  // By the table's order: 35 is named "Home", 36 "End ", 37 "CrRt".
  EXPECT_EQ(TraceKeyLine(35, false, false, false, false, "R"), PadRight("R", 22) + " Home");
  EXPECT_EQ(TraceKeyLine(36, false, false, false, false, "R"), PadRight("R", 22) + " End ");
  EXPECT_EQ(TraceKeyLine(37, false, false, false, false, "R"), PadRight("R", 22) + " CrRt");
  EXPECT_EQ(TraceKeyLine(40, false, false, false, false, "R"), PadRight("R", 22) + " CrDn");
  EXPECT_EQ(TraceKeyLine(46, false, false, false, false, "R"), PadRight("R", 22) + " Del.");
  EXPECT_EQ(TraceKeyLine(121, false, false, false, false, "R"), PadRight("R", 22) + " <F10>");
  EXPECT_EQ(TraceKeyLine(13, false, false, false, false, "R"), PadRight("R", 22) + " 13");
  EXPECT_EQ(TraceKeyLine(17, true, false, false, false, "R"), "");
  EXPECT_EQ(TraceKeyLine(18, false, true, false, false, "R"), "");
  EXPECT_EQ(TraceKeyLine('A', true, true, false, true, "R"), PadRight("R", 22) + " A");
}

TEST(PickList, ColumnsFollowTheWidestText) {
  // Widest text 100 px: column width 110; 512 px give 4 columns, 612 px 5.
  EXPECT_EQ(PickListColumns(512, 110), 4);
  EXPECT_EQ(PickListColumns(612, 110), 5);
  EXPECT_EQ(PickListColumns(50, 110), 1);
  EXPECT_EQ(PickListColumns(512, 0), 1);
}

TEST_F(WindowTest, AccessLevelsAndTheReadOnlyCaption) {
  tTree& tree = NewTree();
  MakePolicyFile(tree.Company(), "PO", 12);
  struct Case {
    std::vector<std::string> extra;
    bool readOnly;
  } cases[] = {{{"2"}, true}, {{"abc"}, true}, {{"9z"}, true}, {{"256"}, true},
               {{"3"}, false}, {{"$A"}, false}, {{}, false}};
  for (const Case& c : cases) {
    std::vector<std::string> params = {"USR", "01", "TESTCF", "PO"};
    params.insert(params.end(), c.extra.begin(), c.extra.end());
    Start(tree, params);
    std::string what = c.extra.empty() ? std::string("none") : c.extra[0];
    ASSERT_TRUE(KeyIndex.IsOpen()) << what;
    EXPECT_EQ(EndsWith(Caption(), " READ ONLY"), c.readOnly) << what << ": " << Caption();
    EXPECT_EQ(Caption().find(KeyIndex.DataFileName() + " - testcf/01: First Life"), 0u) << Caption();
    // Before and after a record is shown.
    for (int shown = 0; shown < 2; ++shown) {
      if (shown) {
        form->Rebuild100(3);
      }
      for (const char* name : {"mnuSaveRecord", "mnuSaveAsNewKey"})
        EXPECT_EQ(Enabled(name), !c.readOnly && shown == 1) << what << " " << name << " shown " << shown;
      // Delete Record: the shown record, or the delete form over the key list.
      EXPECT_EQ(Enabled("mnuDeleteRecord"), !c.readOnly) << what << " shown " << shown;
      EXPECT_EQ(Enabled("mnuCreateNewFile"), !c.readOnly && shown == 0) << what;
      // Copying from another file: over the key list, like Create New File.
      EXPECT_EQ(Enabled("mnuCopyOtherFile"), !c.readOnly && shown == 0) << what;
      EXPECT_FALSE(Enabled("mnuSortRecords")) << what;  // keys in an ".idx" file
      EXPECT_EQ(form->SaveButton()->isEnabled(), !c.readOnly && shown == 1) << what;
      EXPECT_EQ(form->DataChangedButton()->isEnabled(), !c.readOnly) << what;
    }
    // The write commands do nothing at all in READ ONLY runs.
    if (c.readOnly) {
      std::string before = ReadFile(tree.Company() + "/PO") + ReadFile(tree.Company() + "/PO.idx");
      ui->buttons = {platform::btnYes, platform::btnOK, platform::btnYes, platform::btnOK};
      ui->inputs = {"POL9999999"};
      EXPECT_FALSE(form->SaveRecord());
      EXPECT_FALSE(form->SaveAsNewKey());
      form->DeleteRecord();
      form->CreateNewFile();
      form->SortRecords();
      ui->files = {tree.Company() + "/PO"};
      form->CopyOtherFile();
      EXPECT_EQ(ReadFile(tree.Company() + "/PO") + ReadFile(tree.Company() + "/PO.idx"), before);
      EXPECT_TRUE(ui->asked.empty()) << ui->asked[0];
    }
  }
}

TEST_F(WindowTest, AFileTheUserMayNotWriteOpensReadOnly) {
  if (geteuid() == 0) {
    // File modes stop no write for root: a file on a read-only mount would
    // be needed; the key index's own test covers the open.
    GTEST_SKIP() << "running as root";
  }
  tTree& tree = NewTree();
  MakePolicyFile(tree.Company(), "PO", 3);
  fs::permissions(tree.Company() + "/PO", fs::perms::owner_read);
  fs::permissions(tree.Company() + "/PO.idx", fs::perms::owner_read);
  Start(tree, {"USR", "01", "TESTCF", "PO"});
  EXPECT_TRUE(EndsWith(Caption(), " READ ONLY")) << Caption();
  form->Rebuild100(1);
  EXPECT_FALSE(Enabled("mnuSaveRecord"));
}

TEST_F(WindowTest, TheConfigurationParameter) {
  tTree& tree = NewTree();
  MakePolicyFile(tree.Company(), "PO", 3);
  // Lower case with blanks around it matches the current key.
  Start(tree, {"USR", "01", "  testcf ", "PO"});
  EXPECT_FALSE(ConfigurationPending);
  EXPECT_TRUE(KeyIndex.IsOpen());
  EXPECT_TRUE(ui->asked.empty()) << ui->asked[0];
  // Parameter 4 "PO" is found in the company's folder under CurrDir.
  EXPECT_TRUE(EndsWith(KeyIndex.DataFileName(), "data/01/PO")) << KeyIndex.DataFileName();
  EXPECT_EQ(KeyIndex.List.Size(), 3u);
  EXPECT_TRUE(form->PickListVisible());

  // No "CF" file and another parameter 3: no choice box, no file opened.
  tTree& bare = NewTree(false);
  MakePolicyFile(bare.Company(), "PO", 3);
  Start(bare, {"USR", "01", "OTHER", "PO"});
  EXPECT_TRUE(ConfigurationPending);
  EXPECT_FALSE(KeyIndex.IsOpen());
  EXPECT_FALSE(VTT.Loaded);
  EXPECT_TRUE(ui->asked.empty()) << ui->asked[0];
  EXPECT_FALSE(EndsWith(Caption(), " READ ONLY"));
  EXPECT_EQ(Caption().find("JQV File Manager - testcf/01: First Life"), 0u) << Caption();
}

TEST_F(WindowTest, SelectAFileWhenParameterFourIsMissing) {
  tTree& tree = NewTree();
  MakePolicyFile(tree.Company(), "XXPO", 5);
  Start(tree, {"USR", "01", "TESTCF", "NOSUCH"});
  EXPECT_FALSE(KeyIndex.IsOpen());
  ASSERT_TRUE(form->PickListVisible());
  QListView* list = form->PickList();
  ASSERT_GE(list->model()->rowCount(), 1);
  std::string first = list->model()->index(0, 0).data().toString().toStdString();
  EXPECT_TRUE(EndsWith(first, "data/01\\XXPO")) << first;
  EXPECT_FALSE(Enabled("mnuDeleteRecord"));
  // Enter chooses it: the key list of that file.
  list->setCurrentIndex(list->model()->index(0, 0));
  form->ChooseFile(0);
  ASSERT_TRUE(KeyIndex.IsOpen());
  EXPECT_EQ(KeyIndex.List.Size(), 5u);
  EXPECT_TRUE(form->PickListVisible());
  EXPECT_EQ(form->RecordNumberLabel()->text().toStdString(), "1 of 5");
}

// ---- the 40,000-key file --------------------------------------------------------------------------

class BigFileTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    tree_ = new tTree;
    TemporaryDirectory = tree_->Root() + "/T$Temp/";
    MasterDirectory = tree_->Root() + "/";
    MakePolicyFile(tree_->Company(), "PO", 40000);
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  static tTree* tree_;
};
tTree* BigFileTest::tree_ = nullptr;

TEST_F(BigFileTest, BlocksAndTheRASwitch) {
  Start(*tree_, {"USR", "01", "TESTCF", "PO"});
  EXPECT_EQ(KeyIndex.List.Size(), 20000u);
  EXPECT_EQ(form->PickList()->model()->rowCount(), 20000);
  form->LoadNextBlock();
  EXPECT_EQ(KeyIndex.List.Size(), 40000u);
  Start(*tree_, {"USR", "01", "TESTCF", "PO", "3", "-RA"});
  EXPECT_EQ(KeyIndex.List.Size(), 40000u);
  EXPECT_FALSE(EndsWith(Caption(), " READ ONLY"));
}

TEST_F(BigFileTest, EveryRecordIsReachedAsItself) {
  Start(*tree_, {"USR", "01", "TESTCF", "PO"});
  // Entry 35,000 chosen in the list: node 35,000 and its record.
  form->LoadNextBlock();
  form->PickList()->setCurrentIndex(form->PickList()->model()->index(34999, 0));
  form->SelectKey();
  EXPECT_EQ(KeyIndex.NodeCopyNumber, 35000);
  EXPECT_EQ(KeyIndex.Record.substr(0, 6), "35000 ");
  EXPECT_EQ(KeyLabel(), KeyIndex.KeyDisplayText(KeyIndex.NodeCopy.substr(0, 25)));
  EXPECT_EQ(form->RecordNumberLabel()->text().toStdString(), "35000 of 40000");
  EXPECT_EQ(form->TrackBar()->value(), 34999);
  // The up-down wraps both ways.
  form->Rebuild100(1);
  form->UpDownClick(-1);
  EXPECT_EQ(form->CurrentRecordNumber(), 40000);
  EXPECT_EQ(KeyIndex.Record.substr(0, 6), "40000 ");
  form->UpDownClick(1);
  EXPECT_EQ(form->CurrentRecordNumber(), 1);
  form->UpDownClick(1);
  EXPECT_EQ(form->CurrentRecordNumber(), 2);
  // The track bar moved by the user shows its record.
  form->TrackBar()->setValue(1234);
  EXPECT_EQ(form->CurrentRecordNumber(), 1235);
  EXPECT_EQ(KeyIndex.Record.substr(0, 5), "1235 ");
}

TEST_F(BigFileTest, GoToRecordNumber) {
  Start(*tree_, {"USR", "01", "TESTCF", "PO"});
  struct Case {
    std::vector<std::string> inputs;
    std::vector<platform::Button> buttons;
    int64_t expected;
  } cases[] = {{{"0"}, {}, 1},
               {{"99999"}, {}, 40000},
               {{"-5"}, {}, 1},
               {{"777"}, {}, 777},
               {{"12a"}, {platform::btnCancel}, 777},
               {{"12a", "25"}, {platform::btnOK}, 25}};
  for (const Case& c : cases) {
    ui->inputs.assign(c.inputs.begin(), c.inputs.end());
    ui->buttons.assign(c.buttons.begin(), c.buttons.end());
    ui->asked.clear();
    form->GotoRecordNumber();
    EXPECT_EQ(form->CurrentRecordNumber(), c.expected) << c.inputs[0];
    EXPECT_EQ(KeyIndex.Record.substr(0, std::to_string(c.expected).size() + 1), std::to_string(c.expected) + " ");
    if (c.inputs[0] == "12a") {
      EXPECT_EQ(ui->asked[1], "Confirmation|Not a valid number");
    }
  }
}

TEST_F(BigFileTest, SearchForKey) {
  Start(*tree_, {"USR", "01", "TESTCF", "PO"});
  // From the last record the search starts at record 1.
  form->Rebuild100(40000);
  KeyIndex.SelectNode(1);
  std::string first = TrimBlanks(KeyIndex.KeyDisplayText(KeyIndex.NodeCopy.substr(0, 25)));
  form->Rebuild100(40000);
  ui->inputs = {first.substr(0, 10)};
  form->SearchKey();
  EXPECT_EQ(form->CurrentRecordNumber(), 1);
  // An absent text: "not found", then record 1 (the search began there).
  form->Rebuild100(40000);
  ui->inputs = {"NOSUCHKEY"};
  ui->asked.clear();
  form->SearchKey();
  EXPECT_EQ(ui->asked.back(), "Confirmation|NOSUCHKEY not found");
  EXPECT_EQ(form->CurrentRecordNumber(), 1);
  // From record 10, a key before it is found after wrapping round.
  KeyIndex.SelectNode(5);
  std::string fifth = TrimBlanks(KeyIndex.KeyDisplayText(KeyIndex.NodeCopy.substr(0, 25)));
  form->Rebuild100(10);
  ui->inputs = {fifth.substr(0, 10)};
  form->SearchKey();
  EXPECT_EQ(form->CurrentRecordNumber(), 5);
  // "Cancel Search" stops the first pass, and the second does not run.
  int calls = 0;
  form->SearchProgressHook = [&] {
    ++calls;
    EXPECT_TRUE(form->CancelSearchButton()->isVisibleTo(form.get()));
    form->CancelSearchButton()->click();
  };
  form->Rebuild100(100);
  ui->inputs = {"NOSUCHKEY"};
  form->SearchKey();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(form->CancelSearchButton()->isVisibleTo(form.get()));
  EXPECT_EQ(form->CurrentRecordNumber(), 100);
  form->SearchProgressHook = nullptr;
}

std::string MixedCaseKey(int n) { return "Smith" + std::to_string(1000 + n); }

TEST_F(WindowTest, TheSecondPassFindsAPrefixInAnotherCase) {
  tTree& tree = NewTree();
  MakePolicyFile(tree.Company(), "PO", 30, &MixedCaseKey);
  Start(tree, {"USR", "01", "TESTCF", "PO"});
  ASSERT_TRUE(KeyIndex.IsOpen());
  KeyIndex.SelectNode(7);
  std::string seventh = TrimBlanks(KeyIndex.KeyDisplayText(KeyIndex.NodeCopy.substr(0, 25)));
  // The key file keeps the letter case (".IDX" template): no upper-casing.
  ASSERT_EQ(seventh.substr(0, 5), "Smith") << seventh;
  form->Rebuild100(3);
  ui->inputs = {UpperAscii(seventh.substr(0, 9))};
  ui->asked.clear();
  form->SearchKey();
  EXPECT_EQ(form->CurrentRecordNumber(), 7);
  EXPECT_EQ(ui->asked.size(), 1u);
}

// ---- record commands on a company tree -------------------------------------------------------------

class CommandTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    treePtr = &NewTree();
    MakePolicyFile(tree().Company(), "PO", 40);
    Start(tree(), {"USR", "01", "TESTCF", "PO"});
    ASSERT_TRUE(KeyIndex.IsOpen());
  }
  std::string Data() const { return ReadFile(treePtr->Company() + "/PO"); }
  std::string Keys() const { return ReadFile(treePtr->Company() + "/PO.idx"); }
  tTree& tree() const { return *treePtr; }
  tTree* treePtr = nullptr;
};

TEST_F(CommandTest, SaveRecordChangesOnlyTheStamp) {
  std::string before = Data();
  form->Rebuild100(3);
  ui->buttons = {platform::btnOK};
  ASSERT_TRUE(form->SaveRecord());
  EXPECT_EQ(ui->asked.back(), "Information|Record has been updated");
  std::string after = Data();
  ASSERT_EQ(before.size(), after.size());
  const int64_t header = KeyIndex.Header.HeaderLength;
  const int64_t pos = header + 2 * 392;  // record 3 of the data file
  std::vector<int64_t> changed;
  for (size_t i = 0; i < after.size(); ++i)
    if (before[i] != after[i]) changed.push_back(static_cast<int64_t>(i));
  ASSERT_FALSE(changed.empty());
  for (int64_t i : changed) {
    EXPECT_GE(i, pos + 365) << i;
    EXPECT_LT(i, pos + 392) << i;
  }
  EXPECT_EQ(static_cast<uint8_t>(after[static_cast<size_t>(pos + 376)]),
            static_cast<uint8_t>(before[static_cast<size_t>(pos + 376)]) + 1);
  EXPECT_EQ(after.substr(static_cast<size_t>(pos + 377), 3), "usr");
  EXPECT_EQ(Keys(), ReadFile(tree().Company() + "/PO.idx"));
}

TEST_F(CommandTest, SaveAsNewKeyAddsAKeyTheEngineFinds) {
  form->Rebuild100(5);
  std::string shown = KeyIndex.Record;
  ui->buttons = {platform::btnYes};
  ui->inputs = {"POL0000099"};
  ASSERT_TRUE(form->SaveAsNewKey());
  EXPECT_EQ(KeyIndex.KeyCount(), 41);
  EXPECT_EQ(TrimBlanks(KeyLabel()).substr(0, 10), "POL0000099");
  EXPECT_EQ(KeyIndex.Record.substr(0, 365), shown.substr(0, 365));
  KeyIndex.CloseFiles();
  tIdxFile data, keys;
  tIndexHeader h;
  const std::string path = tree().Company() + "/PO";
  ASSERT_TRUE(OpenIndexedFile("Test", path + ".idx", path, false, true, keys, data, h));
  EXPECT_EQ(h.NumberOfKeys, 41);
  EXPECT_TRUE(FindKey(EncodeKey("POL0000099", h), h, h.KeySize, keys, data));
  EXPECT_TRUE(CheckIndexedFile(keys, data, h, 392).Ok);
  // An existing key asks to overwrite; Cancel leaves it and the key is not added.
  data.Close();
  keys.Close();
  Start(tree(), {"USR", "01", "TESTCF", "PO"});
  form->Rebuild100(2);
  std::string before = Data();
  ui->buttons = {platform::btnYes, platform::btnCancel, platform::btnOK};
  ui->inputs = {"POL0000099"};
  ui->asked.clear();
  EXPECT_FALSE(form->SaveAsNewKey());
  ASSERT_EQ(ui->asked.size(), 4u);
  EXPECT_EQ(ui->asked[2].find("Warning|Key [POL0000099"), 0u) << ui->asked[2];
  EXPECT_EQ(ui->asked[3], "Warning|[POL0000099] Record has not been added");
  EXPECT_EQ(Data(), before);
}

TEST_F(CommandTest, DeleteRecordLeavesTheDeletedKeyLast) {
  form->Rebuild100(4);
  std::string key = KeyIndex.NodeCopy.substr(0, 25);
  std::string before = Data();
  ui->buttons = {platform::btnYes};
  form->DeleteRecord();
  EXPECT_EQ(KeyIndex.KeyCount(), 39);
  EXPECT_EQ(KeyIndex.Header.NumberDeleted, 1);
  EXPECT_FALSE(form->RecordShown());
  EXPECT_TRUE(form->PickListVisible());
  EXPECT_EQ(KeyIndex.List.Size(), 39u);
  // The data stays; node 40 (beyond the count) holds "~Deleted".
  const size_t header = KeyIndex.Header.HeaderLength;
  EXPECT_EQ(Data().substr(header), before.substr(header));
  std::string idx = Keys();
  const size_t ns = KeyIndex.Header.NodeSize;
  std::string last = idx.substr(KeyIndex.Header.HeaderLength + 39 * ns, 25);
  EXPECT_EQ(last, DeletedKey(25));
  EXPECT_FALSE(KeyIndex.FindKey(key));
  // "No" keeps the record.
  form->Rebuild100(1);
  ui->buttons = {platform::btnNo};
  form->DeleteRecord();
  EXPECT_EQ(KeyIndex.KeyCount(), 39);
}

TEST_F(CommandTest, AFailedAddIsReportedAndTheHeaderKeepsItsCount) {
  form->Rebuild100(2);
  std::string keysBefore = Keys();
  const int64_t dataSize = static_cast<int64_t>(Data().size());
  const int64_t keySize = static_cast<int64_t>(keysBefore.size());
  // The process may not grow any file beyond the present sizes.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  limit.rlim_cur = static_cast<rlim_t>(std::min(dataSize, keySize));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  ui->buttons = {platform::btnYes, platform::btnOK, platform::btnOK};
  ui->inputs = {"POL0000077"};
  bool added = form->SaveAsNewKey();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(added);
  ASSERT_FALSE(ui->asked.empty());
  EXPECT_EQ(ui->asked.back(), "Warning|[POL0000077] Record has not been added");
  bool reported = false;
  for (const std::string& a : ui->asked) reported = reported || a.find("0101") != std::string::npos;
  EXPECT_TRUE(reported) << ui->asked[1];
  // The header on disk still counts 40 keys.
  KeyIndex.CloseFiles();
  tIdxFile data, keys;
  tIndexHeader h;
  const std::string path = tree().Company() + "/PO";
  ASSERT_TRUE(OpenIndexedFile("Test", path + ".idx", path, false, true, keys, data, h));
  EXPECT_EQ(h.NumberOfKeys, 40);
  EXPECT_TRUE(CheckIndexedFile(keys, data, h, 392).Ok);
}

TEST_F(CommandTest, CreateNewFileEmptiesTheOpenFile) {
  ui->buttons = {platform::btnCancel};
  std::string before = Data();
  form->CreateNewFile();
  EXPECT_EQ(Data(), before);
  ui->buttons = {platform::btnOK};
  form->CreateNewFile();
  EXPECT_EQ(KeyIndex.KeyCount(), 0);
  EXPECT_LT(Data().size(), before.size());
  EXPECT_EQ(form->RecordNumberLabel()->text().toStdString(), "No records");
  // Every navigation command now offers to create a record; Cancel leaves the file.
  ui->buttons = {platform::btnCancel};
  ui->asked.clear();
  form->GotoRecordNumber();
  ASSERT_EQ(ui->asked.size(), 1u);
  EXPECT_EQ(ui->asked[0].find("Information|There are no Records in the file"), 0u) << ui->asked[0];
  // OK: the user enters the key of the first record.
  ui->buttons = {platform::btnOK, platform::btnYes};
  ui->inputs = {"POL0000001"};
  form->ChooseRecord();
  EXPECT_EQ(KeyIndex.KeyCount(), 1);
  EXPECT_EQ(form->CurrentRecordNumber(), 1);
}

TEST_F(CommandTest, EscapeClosesTheListAndCtrlHBringsItBack) {
  form->show();
  form->activateWindow();
  QApplication::processEvents();
  form->Rebuild100(6);
  EXPECT_TRUE(form->RecordShown());
  form->BringUpKeys();
  EXPECT_TRUE(form->PickListVisible());
  EXPECT_EQ(form->PickList()->currentIndex().row(), 5);
  form->PickList()->setFocus();
  form->InterpretChar(Qt::Key_Escape);
  EXPECT_FALSE(form->PickListVisible());
  EXPECT_FALSE(Enabled("mnuDeleteRecord"));
  form->InterpretChar(Qt::Key_Escape);  // a second Escape does nothing harmful
  form->ChooseRecord();
  EXPECT_TRUE(form->PickListVisible());
  EXPECT_EQ(KeyIndex.List.Size(), 40u);
}

TEST_F(CommandTest, TechnicalInformationFontAndUnsavedChanges) {
  // The node listing goes to the key file's name + ".TXT".
  form->WriteTechnicalInformation();
  const std::string listing = ReadFile(tree().Company() + "/PO.idx.TXT");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 41) << listing.substr(0, 200);
  // The font: a cancelled dialog keeps the font, the key label stays purple.
  form->FontClick();
  EXPECT_NE(form->KeyLabel()->styleSheet().indexOf("purple"), -1);
  // Unsaved changes on Exit: Cancel keeps the window, Yes saves first.
  form->show();
  form->Rebuild100(2);
  std::string before = Data();
  form->DataChangedButton()->show();
  ui->buttons = {platform::btnCancel};
  ui->asked.clear();
  form->ExitClick();
  ASSERT_EQ(ui->asked.size(), 1u);
  EXPECT_EQ(ui->asked[0],
            "Confirmation|You have made changes to this record.  Do you want to save those changes?");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Data(), before);
  ui->buttons = {platform::btnYes, platform::btnOK};
  form->ExitClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_NE(Data(), before);
  EXPECT_EQ(ui->asked.back(), "Information|Record has been updated");
}

}  // namespace
