// The viewer's report layouts store, field chooser and preferences form:
// files written by the independent generator (tools/deffilegen.py) and by
// the store itself, read back byte for byte; questions answered by a script.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <string>

#include "core/globals.h"
#include "files/companysetup.h"
#include "forms/snapshot.h"
#include "platform/ui.h"
#include "programs/vtre10/catalogues.h"
#include "programs/vtre10/chooser.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/preferences.h"
#include "programs/vtre10/viewer.h"
#include "support/test_util.h"
#include "vtre10_fixture.h"

namespace {

namespace fs = std::filesystem;
using vttest::ReadFile;

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    vtre10fixture::ReportSettings(dir_.path(), "First Life");
    Script("");
  }
  void TearDown() override { platform::SetUi(nullptr); }
  // Answers for the questions to come; the transcript starts afresh.
  void Script(const std::string& answers) {
    vttest::WriteFile(dir_ / "script", answers);
    if (vttest::Exists(dir_ / "transcript")) fs::remove(dir_ / "transcript");
    platform::SetUi(platform::MakeScriptedUi(dir_ / "script", dir_ / "transcript"));
  }
  std::string Transcript() const {
    return vttest::Exists(dir_ / "transcript") ? ReadFile(dir_ / "transcript") : std::string();
  }
  std::string Shared() const { return dir_ / "Default/vtRE10.def"; }
  std::string User() const { return dir_ / "Default/vtRE10.ABC.def"; }
  // The generator's file for the case (made once per test program).
  static void Generate(const std::string& kase, const std::string& path) {
    static vttest::TempDir made;
    const std::string file = made / kase;
    if (!vttest::Exists(file)) {
      vttest::RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/deffilegen.py"), kase, file});
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    fs::copy_file(file, path, fs::copy_options::overwrite_existing);
  }
  static tLayoutRecord RecordAt(const std::string& bytes, int n) {
    tLayoutRecord r{};
    const size_t at = 50 + size_t(n - 1) * 250;
    for (size_t i = 0; i < 250 && at + i < bytes.size(); ++i) r[i] = uint8_t(bytes[at + i]);
    return r;
  }
  static std::vector<int> Options(const tLayoutRecord& r) {
    std::vector<int> on;
    for (int n = 1; n <= 150; ++n)
      if (LayoutOption(r, n)) on.push_back(n);
    return on;
  }
  static int32_t Count(const std::string& bytes) {
    return int32_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8 | uint8_t(bytes[2]) << 16 | uint8_t(bytes[3]) << 24);
  }
  vttest::TempDir dir_;
};

tLayoutRecord Marked() {
  tLayoutRecord r{};
  r.fill(0xEE);
  return r;
}

TEST_F(Store, CreatedWhenMissingAndTheBufferStays) {
  tLayoutRecord buffer = Marked();
  EXPECT_FALSE(ReportDefaults.ChooseLayout(buffer, "TRX"));
  EXPECT_EQ(buffer, Marked());
  ASSERT_TRUE(vttest::Exists(Shared()));
  EXPECT_EQ(ReadFile(Shared()), ReadFile(vttest::SourcePath("tests/data/vtre10/layouts_new.def")));
  EXPECT_FALSE(vttest::Exists(User()));
  EXPECT_EQ(Transcript(), "");

  // Loading the preferences with no file: the new file is left empty, and
  // the next open writes the header with a count of 0.
  fs::remove(Shared());
  ReportDefaults = tVL10DefaultClass();
  ReportDefaults.LoadPreferences("  ");
  EXPECT_EQ(fs::file_size(Shared()), 0u);
  ASSERT_TRUE(ReportDefaults.OpenLayoutFile());
  ReportDefaults.OpenForReading();
  ReportDefaults.CloseLayoutFile();
  const std::string bytes = ReadFile(Shared());
  ASSERT_EQ(bytes.size(), 50u);
  EXPECT_EQ(Count(bytes), 0);
  EXPECT_EQ(bytes[8], 50);
}

TEST_F(Store, RoundTripOfAGeneratedFile) {
  Generate("new", User());
  const std::string before = ReadFile(User());
  ReportDefaults.LoadPreferences("  ");
  EXPECT_EQ(ReportDefaults.Preferences(), 5);
  // The first open of the run writes the file again under this version:
  // same bytes, the old ones kept aside.
  EXPECT_EQ(ReadFile(User()), before);
  EXPECT_EQ(ReadFile(dir_ / "Default/M$vtRE10.ABC.def"), before);

  // A stored layout read and written back over itself gives the same bytes.
  ReportDefaults.CommandLineKey = "K1";
  tLayoutRecord layout{};
  EXPECT_FALSE(ReportDefaults.ChooseLayout(layout, "TRX"));
  EXPECT_EQ(Options(layout), std::vector<int>{5});
  Script("Yes\n");
  ReportDefaults.StoreLayout(layout, "TRX");
  EXPECT_EQ(ReadFile(User()), before);
  EXPECT_TRUE(Has(Transcript(), "Key already exists, okay to overwrite?|Yes")) << Transcript();
  // Preferences written and read back.
  ReportDefaults.SetPreferences(0x8123);
  ReportDefaults.SavePreferences();
  ReportDefaults.SetPreferences(0);
  ReportDefaults.LoadPreferences("TX");
  EXPECT_EQ(ReportDefaults.Preferences(), 0x8123);
  EXPECT_TRUE(ReportDefaults.RelatedCoveragesIncluded());
  EXPECT_FALSE(ReportDefaults.CombineValuationData());
}

// A FIFO under the store's name is never opened as the store: the run ends
// with the store's message naming it, at once.
TEST_F(Store, AFifoUnderTheNameEndsTheRunWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's own folder
  ASSERT_EQ(::mkfifo(Shared().c_str(), 0600), 0);
  tLayoutRecord buffer = Marked();
  EXPECT_EXIT(ReportDefaults.ChooseLayout(buffer, "TRX"), ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(Has(Transcript(), "Report layouts file open failed: " + Shared())) << Transcript();
  EXPECT_TRUE(fs::is_fifo(Shared()));
}

TEST_F(Store, OldestRecordsAreRenumbered) {
  Generate("oldest", User());
  const std::string before = ReadFile(User());
  ASSERT_TRUE(ReportDefaults.OpenLayoutFile());
  ReportDefaults.CloseLayoutFile();
  const std::string after = ReadFile(User());
  ASSERT_EQ(after.size(), 550u);
  EXPECT_EQ(Count(after), 2);
  EXPECT_EQ(after.substr(28, 4), "D19x");
  EXPECT_EQ(Options(RecordAt(after, 1)), (std::vector<int>{18, 90}));
  EXPECT_EQ(LayoutRecordLength(RecordAt(after, 1)), 250);
  EXPECT_EQ(Options(RecordAt(after, 2)), (std::vector<int>{19, 43, 86}));
  EXPECT_EQ(LayoutKind(RecordAt(after, 2)), "VAL");
  EXPECT_EQ(ReadFile(dir_ / "Default/M$vtRE10.ABC.def"), before);
}

TEST_F(Store, OlderVersionGetsTwoOptionsInserted) {
  Generate("d16r", User());
  ASSERT_TRUE(ReportDefaults.OpenLayoutFile());
  ReportDefaults.CloseLayoutFile();
  const std::string after = ReadFile(User());
  EXPECT_EQ(Options(RecordAt(after, 1)), std::vector<int>{29});
}

TEST_F(Store, UnknownKindDroppedAndShortFileRepairedInPlace) {
  Generate("xyz", User());
  ASSERT_TRUE(ReportDefaults.OpenLayoutFile());
  ReportDefaults.CloseLayoutFile();
  std::string after = ReadFile(User());
  ASSERT_EQ(after.size(), 550u);
  EXPECT_EQ(LayoutKind(RecordAt(after, 1)), "RTM");
  EXPECT_EQ(Options(RecordAt(after, 1)), std::vector<int>{3});
  EXPECT_EQ(LayoutKind(RecordAt(after, 2)), "TRX");

  ReportDefaults = tVL10DefaultClass();
  Generate("short", User());
  const std::string before = ReadFile(User());
  ASSERT_TRUE(ReportDefaults.OpenLayoutFile());
  ReportDefaults.CloseLayoutFile();
  after = ReadFile(User());
  ASSERT_EQ(after.size(), 550u);
  EXPECT_EQ(Count(after), 2);
  EXPECT_EQ(LayoutKey(RecordAt(after, 2)), "S2        ");
  EXPECT_EQ(ReadFile(dir_ / "Default/M$vtRE10.ABC.def"), before);
  EXPECT_FALSE(vttest::Exists(dir_ / "Default/T$vtRE10.ABC.def"));
}

TEST_F(Store, OldHeaderGetsItsLength) {
  Generate("oldheader", User());
  ReportDefaults.LoadPreferences("  ");
  const std::string after = ReadFile(User());
  EXPECT_EQ(after[8], 50);
  EXPECT_EQ(after[9], 0);
  EXPECT_EQ(Count(after), 1);
  EXPECT_EQ(LayoutKey(RecordAt(after, 1)), "OLD       ");
}

TEST_F(Store, DamagedHeaderNeverReadsPastTheFile) {
  // A count far beyond the file and a record cut short after its kind.
  std::string bytes = ReadFile(vttest::SourcePath("tests/data/vtre10/layouts_new.def"));
  bytes[0] = '\x7f';
  bytes[3] = '\x7f';
  bytes[28] = 'Z';
  std::string record(100, ' ');
  record.replace(90, 3, "TRX");
  bytes += record;
  vttest::WriteFile(User(), bytes);
  ASSERT_TRUE(ReportDefaults.OpenLayoutFile());
  ReportDefaults.CloseLayoutFile();
  const std::string after = ReadFile(User());
  ASSERT_EQ(after.size(), 300u);
  EXPECT_EQ(Count(after), 1);
  EXPECT_EQ(LayoutRecordLength(RecordAt(after, 1)), 250);
}

// A layout the list did not offer has no key yet: the question shows no
// empty brackets.
TEST_F(Store, ANewLayoutIsOfferedWithoutAKey) {
  Generate("new", User());
  ReportDefaults.LoadPreferences("  ");
  tLayoutRecord layout{};
  Script("");
  EXPECT_FALSE(ReportDefaults.ChooseLayout(layout, "CLM"));
  SetLayoutOption(layout, 3, true);
  Script("No\n");
  ReportDefaults.OfferToSaveLayout(layout, "CLM");
  EXPECT_EQ(Transcript(), "MessageBox|Confirmation||Save layout?|No\n");
}

TEST_F(Store, SavingUnderKeys) {
  Generate("new", User());
  ReportDefaults.LoadPreferences("  ");
  tLayoutRecord layout{};
  // The one transaction layout is taken without a question.
  EXPECT_TRUE(ReportDefaults.ChooseLayout(layout, "TRX"));
  EXPECT_EQ(Transcript(), "");
  EXPECT_EQ(LayoutKey(layout), "K1        ");
  SetLayoutOption(layout, 3, true);
  Script("Yes\nabc\nMy layout\n");
  ReportDefaults.OfferToSaveLayout(layout, "TRX");
  std::string t = Transcript();
  EXPECT_TRUE(Has(t, "MessageBox|Confirmation||Save layout? [K1]|Yes\nInputBox|Key|Enter an (up to) 10 "
                     "character key to remember your option|abc\n")) << t;
  std::string bytes = ReadFile(User());
  ASSERT_EQ(bytes.size(), 800u);
  EXPECT_EQ(LayoutKey(RecordAt(bytes, 3)), "ABC       ");
  EXPECT_EQ(LayoutDescription(RecordAt(bytes, 3)).substr(0, 10), "My layout ");

  // Same key and kind: the question; No and a new key.
  Script("Yes\nabc\nagain\nNo\nXY\n");
  SetLayoutOption(layout, 4, true);
  ReportDefaults.OfferToSaveLayout(layout, "TRX");
  t = Transcript();
  EXPECT_TRUE(Has(t, "Key already exists, okay to overwrite?|No")) << t << ReadFile(User());
  bytes = ReadFile(User());
  ASSERT_EQ(bytes.size(), 1050u);
  EXPECT_EQ(LayoutKey(RecordAt(bytes, 4)), "XY        ");
  EXPECT_EQ(Count(bytes), 4);

  // A valuation layout may share the key without a question.
  Script("");
  tLayoutRecord val{};
  SetLayoutText(val, 0, 10, "ABC");
  ReportDefaults.StoreLayout(val, "VAL");
  EXPECT_EQ(Transcript(), "");
  EXPECT_EQ(Count(ReadFile(User())), 5);

  // Option 150 alone is no change.
  ReportDefaults.CommandLineKey = "";
  tLayoutRecord k1{};
  Script("1\n");
  EXPECT_TRUE(ReportDefaults.ChooseLayout(k1, "TRX"));
  SetLayoutOption(k1, 150, true);
  EXPECT_FALSE(ReportDefaults.LayoutChanged());
  Script("");
  ReportDefaults.OfferToSaveLayout(k1, "TRX");
  EXPECT_EQ(Transcript(), "");
}

TEST_F(Store, CommandLineKey) {
  Generate("new", User());
  ReportDefaults.LoadPreferences("  ");
  ReportDefaults.CommandLineKey = "K1";
  tLayoutRecord layout{};
  BuildTransactionPages(true);  // not shown with a key
  ChooseTransactionReportFields(layout);
  EXPECT_EQ(Transcript(), "");
  EXPECT_EQ(Options(layout), std::vector<int>{5});

  // A key that is not there: the message, then the list (one layout of the
  // kind: taken without showing it).
  ReportDefaults.CommandLineKey = "NOPE";
  tLayoutRecord other{};
  Script("");
  EXPECT_TRUE(ReportDefaults.ChooseLayout(other, "TRX"));
  EXPECT_EQ(Transcript(),
            "MessageBox|Information||Command Line Layout record not found - choose from menu|OK\n");
  EXPECT_EQ(Options(other), std::vector<int>{5});  // the single layout, taken silently

  // Two layouts of the kind: the list "Defaults".
  tLayoutRecord second{};
  SetLayoutText(second, 0, 10, "K2");
  SetLayoutText(second, 10, 80, "Second");
  ReportDefaults.StoreLayout(second, "TRX");
  Script("OK\n2\n");
  EXPECT_TRUE(ReportDefaults.ChooseLayout(other, "TRX"));
  EXPECT_TRUE(Has(Transcript(), "PickList|Defaults|K1         First\\nK2         Second|2")) << Transcript();
  EXPECT_EQ(LayoutKey(other), "K2        ");
  // Nothing picked: the buffer stays as it was.
  tLayoutRecord kept = Marked();
  Script("OK\n0\n");
  EXPECT_FALSE(ReportDefaults.ChooseLayout(kept, "TRX"));
  EXPECT_EQ(kept, Marked());
  EXPECT_TRUE(Has(Transcript(), "PickList|Defaults|K1         First\\nK2         Second|0")) << Transcript();
}

TEST(Vtre10Catalogues, TablesAndAccelerators) {
  EXPECT_EQ(TransactionCatalogue().size(), 93u);
  EXPECT_EQ(ValuationCatalogue().size(), 96u);
  int tx[4] = {0, 0, 0, 0}, vl[4] = {0, 0, 0, 0};
  for (const auto& e : TransactionCatalogue()) ++tx[e.Page - 1];
  for (const auto& e : ValuationCatalogue()) ++vl[e.Page - 1];
  EXPECT_EQ(std::vector<int>(tx, tx + 4), (std::vector<int>{17, 23, 50, 3}));
  EXPECT_EQ(std::vector<int>(vl, vl + 4), (std::vector<int>{18, 24, 45, 9}));
  EXPECT_EQ(std::string(TransactionCatalogue()[88].Caption), "TreatyKey");
  EXPECT_EQ(std::string(TransactionCatalogue()[92].Caption), "FinalReinsPremTotal");
  EXPECT_EQ(std::string(ValuationCatalogue()[85].Caption), "Years Since Underwriting");
  for (int n : {17, 23, 50, 3}) EXPECT_EQ(PageWidthUnits(n), n == 50 ? 2 : 1);
  EXPECT_EQ(PageWidthUnits(45), 2);
  EXPECT_EQ(PageWidthUnits(25), 1);
  EXPECT_EQ(PageWidthUnits(26), 2);
  EXPECT_TRUE(VersionBefore("16s", "D16r"));
  EXPECT_FALSE(VersionBefore("16s", "D19x"));
  EXPECT_FALSE(VersionBefore("16s", "D16s"));

  std::vector<TfrmFieldChooser::tBox> earlier;
  auto add = [&](const std::string& caption) {
    TfrmFieldChooser::tBox b;
    b.Caption = caption;
    b.Accelerator = AcceleratorPosition(caption, earlier);
    earlier.push_back(b);
    return b.Accelerator;
  };
  EXPECT_EQ(add("ID"), 0);           // I
  EXPECT_EQ(add("Run Date"), 0);     // R
  EXPECT_EQ(add("Reins FEIN"), 1);   // e
  EXPECT_EQ(add("Record Size"), 2);  // R taken, e taken -> c
  EXPECT_EQ(add("Ir 2-5 x"), 7);     // I taken; blanks, digits 2-5 and '-' skipped... 'r' stays
  EXPECT_EQ(add("i"), -1);           // nothing left
}

class Chooser : public Store {
 protected:
  // A store with layout K1 (option 5), the chooser built on the
  // transaction catalogue for `layout`.
  void Build() {
    Generate("new", User());
    ReportDefaults.LoadPreferences("  ");
    Script("0\n");
    ReportDefaults.ChooseLayout(layout_, "TRX");
    BuildTransactionPages(true);
    ReportDefaults.Chooser->Rebuild = BuildTransactionPages;
    ASSERT_NE(FieldChooser(), nullptr);
  }
  QCheckBox* Box(int option) { return FieldChooser()->Boxes[size_t(option - 1)].Box; }
  tLayoutRecord layout_{};
};

TEST_F(Chooser, PagesBoxesAndButtons) {
  Build();
  TfrmFieldChooser* f = FieldChooser();
  ASSERT_EQ(f->Boxes.size(), 93u);
  // Widths 1, 1, 2, 1 units of the client width.
  const int unit = (f->width() - 1) / 5;
  EXPECT_EQ(f->Pages[0]->width(), unit);
  EXPECT_EQ(f->Pages[1]->width(), unit);
  EXPECT_EQ(f->Pages[2]->width(), (f->width() - 1) * 2 / 5);
  EXPECT_EQ(f->Pages[3]->x() + f->Pages[3]->width(), f->width());
  EXPECT_EQ(f->TitleButtons[2]->text(), "T&3");
  EXPECT_EQ(f->TitleButtons[2]->toolTip(), "Coverage fields");
  EXPECT_EQ(Box(89)->parentWidget(), static_cast<QWidget*>(f->Pages[2]));
  EXPECT_EQ(Box(89)->toolTip(), "Key to the Treaty file");
  EXPECT_EQ(Box(2)->toolTip(), "Run Date");
  // The second column of the coverage page starts right of the first.
  EXPECT_GT(Box(18 + 23 + 26)->x(), Box(18 + 23 + 1)->x());

  // A title button toggles its page; "&Clear Choices" clears all.
  f->TitleButtons[3]->click();
  EXPECT_TRUE(Box(91)->isChecked() && Box(92)->isChecked() && Box(93)->isChecked());
  f->btnClear->click();
  for (auto& b : f->Boxes) EXPECT_FALSE(b.Box->isChecked());

  // A resize below the first size: margin 15, states kept.
  Box(10)->setChecked(true);
  f->Building = false;
  f->resize(f->width() - 100, f->height() - 100);
  QApplication::sendPostedEvents();
  f->show();
  QApplication::processEvents();
  EXPECT_EQ(f->Margin, 15);
  EXPECT_TRUE(Box(10)->isChecked());
  f->hide();

  // "&Report": the boxes into the record; ticking TreatyKey sets option 89.
  Box(89)->setChecked(true);
  f->btnReport->click();
  EXPECT_TRUE(LayoutOption(layout_, 89));
  EXPECT_TRUE(LayoutOption(layout_, 10));
  EXPECT_FALSE(LayoutOption(layout_, 5));
  EXPECT_EQ(layout_[188], 1);
  EXPECT_TRUE(ReportDefaults.Chooser->ReportPressed);

  Script("Yes\nK1\nKey one\nNo\nK9\n");
  ReportDefaults.OfferToSaveLayout(layout_, "TRX");
  // K1 already holds a transaction layout: kept, the new one under K9.
  EXPECT_TRUE(Has(Transcript(), "Save layout? [K1]|Yes")) << Transcript();
  const std::string bytes = ReadFile(User());
  ASSERT_EQ(bytes.size(), 800u);
  const tLayoutRecord stored = RecordAt(bytes, 3);
  EXPECT_EQ(LayoutKey(stored), "K9        ");
  EXPECT_EQ(LayoutKind(stored), "TRX");
  EXPECT_EQ(LayoutRecordLength(stored), 250);
  EXPECT_EQ(uint8_t(bytes[50 + 500 + 188]), 1);
}

TEST_F(Chooser, CloseButtonKeepsTheLayoutAndAKeyIsAppended) {
  Build();
  const tLayoutRecord loaded = layout_;
  Box(1)->setChecked(true);
  FieldChooser()->reject();
  EXPECT_EQ(layout_, loaded);

  // Through the pick list: box 89 toggled, then page T&9, then no choice.
  std::string bytes = ReadFile(User());
  ReportDefaults.CommandLineKey.clear();
  Script("89\n97\n0\nYes\nk1x\nThe key\n");
  tLayoutRecord layout{};
  ChooseTransactionReportFields(layout);
  const std::string t = Transcript();
  EXPECT_TRUE(Has(t, "PickList|Select the fields you want included in your report for First Life|[ ] ID\\n")) << t;
  EXPECT_TRUE(Has(t, "[ ] TreatyKey")) << t;
  EXPECT_TRUE(Has(t, "[x] TreatyKey")) << t;
  EXPECT_TRUE(Has(t, "\\nT&9 (Trailer fields)\\n&Clear Choices|97")) << t;
  EXPECT_TRUE(LayoutOption(layout, 89));
  EXPECT_TRUE(LayoutOption(layout, 93));
  bytes = ReadFile(User());
  ASSERT_EQ(bytes.size(), 800u);
  EXPECT_EQ(LayoutKey(RecordAt(bytes, 3)), "K1X       ");
  EXPECT_EQ(uint8_t(bytes[50 + 500 + 188]), 1);
}

// Pictures for review: <build>/vtre10-screens/<name>.png from the offscreen
// platform, xvfb_<name>.png when the test runs at an X display.
std::string PictureName(const std::string& name) {
  const bool x = QGuiApplication::platformName() == "xcb";
  return std::string(VT_BINARY_DIR) + "/vtre10-screens/" + (x ? "xvfb_" : "") + name + ".png";
}

TEST_F(Chooser, Pictures) {
  for (int kind = 0; kind < 2; ++kind) {
    Generate("new", User());
    ReportDefaults = tVL10DefaultClass();
    ReportDefaults.LoadPreferences("  ");
    Script("0\n");
    layout_ = tLayoutRecord{};
    ReportDefaults.ChooseLayout(layout_, kind ? "VAL" : "TRX");
    SetLayoutOption(layout_, 2, true);
    SetLayoutOption(layout_, 89, true);
    if (kind) BuildValuationPages(true);
    else BuildTransactionPages(true);
    ReportDefaults.Chooser->Rebuild = kind ? BuildValuationPages : BuildTransactionPages;
    TfrmFieldChooser* f = FieldChooser();
    f->Building = false;
    f->setWindowTitle("Select the fields you want included in your report for First Life");
    f->show();
    QApplication::processEvents();
    ASSERT_EQ(f->Boxes.size(), kind ? 96u : 93u);  // built again by the resize on showing
    EXPECT_TRUE(f->Boxes[1].Box->isChecked());
    const std::string png = PictureName(std::string("chooser_") + (kind ? "vl" : "tx"));
    fs::create_directories(fs::path(png).parent_path());
    EXPECT_TRUE(SaveWindowPicture(f, png));
    f->hide();
  }
  TfrmPreferences form;
  form.FormCreate();
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(SaveWindowPicture(&form, PictureName("preferences")));
}

TEST_F(Store, PreferencesForm) {
  Generate("new", User());
  ReportDefaults.LoadPreferences("  ");
  ReportDefaults.SetPreferences(0xFFFF);
  ReportDefaults.SavePreferences();
  const std::string before = ReadFile(User());
  {
    TfrmPreferences form;
    form.FormCreate();
    ASSERT_EQ(form.Boxes.size(), 15u);
    EXPECT_EQ(form.Boxes[7]->text(), "&Multiple Tab Lines");
    EXPECT_TRUE(form.Boxes[14]->isChecked());
    EXPECT_TRUE(form.lblFilename->isVisibleTo(&form));
    EXPECT_EQ(form.lblFilename->toolTip().toStdString(), fs::path(User()).string());
    form.btnCancel->click();
  }
  EXPECT_EQ(ReadFile(User()), before);
  {
    TfrmPreferences form;
    form.FormCreate();
    for (QCheckBox* b : form.Boxes) b->setChecked(false);
    form.btnOkay->click();
  }
  std::string after = ReadFile(User());
  EXPECT_EQ(after[16], 0);
  EXPECT_EQ(after[17], 0);
  EXPECT_EQ(after.substr(50), before.substr(50));

  // The same through the pick list: toggle boxes 2 and 8, then save.
  Script("2\n8\n0\n");
  ShowPreferences(nullptr);
  after = ReadFile(User());
  EXPECT_EQ(uint8_t(after[16]), 0x82);
  EXPECT_TRUE(Has(Transcript(), "PickList|Preferences|[ ] Delete &Empty Out File\\n[ ] Sprea&dsheet")) << Transcript();
  // "C&ancel" (line 16) leaves the file as it is.
  Script("1\n16\n");
  ShowPreferences(nullptr);
  EXPECT_EQ(ReadFile(User()), after);
}

}  // namespace
