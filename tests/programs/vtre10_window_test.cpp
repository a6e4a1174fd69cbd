// The viewer's main window on the offscreen platform: paging keys, the
// up-down button, the slider, searches from the keyboard, the cell grid,
// and the record screens of both statement kinds and encodings, dumped
// label by label and compared with reviewed goldens in tests/data/vtre10/
// (VT_UPDATE_GOLDENS=1 rewrites them). Pictures of the screens are saved
// to <build>/vtre10-screens/ for review.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "forms/snapshot.h"
#include "platform/ui.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/mainwindow.h"
#include "programs/vtre10/pages.h"
#include "programs/vtre10/screens.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"
#include "records/soavl.h"
#include "support/scripted_answers.h"
#include "support/test_util.h"
#include "vtre10_fixture.h"

namespace {

using vttest::ReadFile;
using vttest::TempDir;
using tTitles = std::vector<std::string>;

const std::string& FixtureFolder() { return vtre10fixture::ViewerSetFolder(); }

using tScript = vttest::ScriptedAnswers;

// The window on a fixture file, as the viewer shows it after opening.
class tViewer {
 public:
  explicit tViewer(const std::string& folder, const std::string& name) {
    platform::EnsureApplication();
    RegisterValuationCodec(&SOAVL);
    SOA.CloseFile();
    SOAOptions.DataPath = folder + "/";
    SOAOptions.LineEnds = true;
    EXPECT_TRUE(SOA.OpenFile(false, folder + "/" + name));
    SOAFileName = folder + "/" + name;
    InitialiseGroupList();
    BrowsePosition = 0;
    UpDownBase = 1;
    SearchText.clear();
    window = new Tfrmvtre10f3();
    window->resize(1000, 700);
    window->show();
    window->RefreshMainWindow();
    BeepHook = [this] { ++beeps; };
  }
  ~tViewer() {
    BeepHook = nullptr;
    delete window;
    SOA.CloseFile();
  }
  tTitles Titles() const { return PageBuilder.Titles(); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(window, &release);
  }
  int CurrentTab() const { return PageBuilder.PageControl ? PageBuilder.PageControl->currentIndex() : -1; }
  Tfrmvtre10f3* window;
  int beeps = 0;
};

TEST(Vtre10Window, PagingKeys) {
  tViewer v(FixtureFolder(), "TXAB0114.SOA");
  EXPECT_EQ(v.Titles(), tTitles({"T1"}));
  v.Key(Qt::Key_PageDown);
  EXPECT_EQ(v.Titles(), tTitles({"T2", "T3", "T3", "T3"}));
  EXPECT_EQ(v.window->StatusBar_RecordNumber->text().toStdString(), "2 to 5");
  EXPECT_EQ(v.window->StatusBar_NumberOfRecords->text().toStdString(), "of 12");
  // Ctrl+PgDn and Ctrl+PgUp both select the next tab.
  EXPECT_EQ(v.CurrentTab(), 0);
  v.Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(v.CurrentTab(), 1);
  v.Key(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(v.CurrentTab(), 2);
  {
    // G with the record count + 1 shows record 0.
    tScript script("13\n");
    v.Key(Qt::Key_G);
    EXPECT_EQ(v.Titles(), tTitles({"T1"}));
    EXPECT_NE(script.Transcript().find("InputBox|Enter the record number to view|0 to quit|13"), std::string::npos);
  }
  {
    tScript script("abc\n");
    v.Key(Qt::Key_G);
    EXPECT_EQ(v.Titles(), tTitles({"T1"}));
  }
  // Shift+End lands on the trailer; the forward arrow there wraps to record 0 with one beep.
  v.Key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(v.Titles(), tTitles({"T9"}));
  v.window->btnUpDown->Step(1);
  EXPECT_EQ(v.Titles(), tTitles({"T1"}));
  EXPECT_EQ(v.beeps, 1);
  // Forward page by page, then backward policy by policy.
  v.window->btnUpDown->Step(1);
  EXPECT_EQ(v.Titles(), tTitles({"T2", "T3", "T3", "T3"}));
  v.window->btnUpDown->Step(1);
  EXPECT_EQ(v.Titles(), tTitles({"T2", "T3"}));
  EXPECT_EQ(v.window->StatusBar_RecordNumber->text().toStdString(), "6 to 7");
  v.window->btnUpDown->Step(-1);
  EXPECT_EQ(v.Titles(), tTitles({"T2", "T3", "T3", "T3"}));
  v.Key(Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(v.Titles(), tTitles({"T1"}));
  // The backward arrow on record 0 wraps to the last record with a beep.
  v.window->btnUpDown->Step(-1);
  EXPECT_EQ(v.Titles(), tTitles({"T9"}));
  EXPECT_EQ(v.beeps, 2);
}

// A transaction statement of twelve insureds P01 to P12 with one, two or
// three coverages each, between its header and its trailer.
void WriteTwelveInsureds(const std::string& folder, const std::string& name) {
  const tSOAOptions kept = SOAOptions;
  SOAOptions.DataPath = folder + "/";
  SOAOptions.TransactionFileVersion = 2;
  tN7SOATXClass tx;
  ASSERT_TRUE(tx.OpenTXFiles(true, false, 0, name));
  tx.WriteT1();
  for (int p = 1; p <= 12; ++p) {
    const std::string key = std::string(p < 10 ? "P0" : "P") + std::to_string(p);
    tx.T2->Data.PolicyNumber = key;
    tx.WriteT2();
    for (int c = 0; c < 1 + p % 3; ++c) {
      tx.T3->Data.PolicyNumber = key;
      tx.T3->Data.CoverageSequenceNumber = static_cast<uint8_t>(c + 1);
      tx.WriteT3();
    }
  }
  tx.WriteT9();
  tx.CloseFile();
  SOAOptions = kept;
}

// What the screen shows first: "T1", "T9", or the policy number on the
// insured screen's first line.
std::string ShownKey() {
  if (PageBuilder.Pages.empty()) return "";
  const std::string& title = PageBuilder.Pages[0]->Title;
  if (title != "T2") return title;
  const std::string dump = PageBuilder.Dump();
  const size_t at = dump.find("|20|1|");
  if (at == std::string::npos) return "?";
  const size_t from = at + 6;
  return TrimBlanks(dump.substr(from, dump.find('|', from) - from));
}

// Questions answered as a person would, with what the screen showed when
// each box came up.
class tWatchingUi : public platform::Ui {
 public:
  std::string Answer;                   // typed into the next input box
  std::vector<std::string> Boxes;       // "<text> on <shown key>"
  platform::UiMode Mode() const override { return platform::UiMode::Scripted; }
  platform::Button MessageBox(platform::MsgType, unsigned buttons, const std::string&,
                              const std::string& text) override {
    Boxes.push_back(text + " on " + ShownKey());
    return buttons & platform::btnOK ? platform::btnOK : platform::SafeAnswer(buttons);
  }
  bool InputBox(const std::string&, const std::string&, std::string& value) override {
    value = Answer;
    return true;
  }
  bool PasswordBox(const std::string&, const std::string&, std::string&) override { return false; }
  int PickList(const std::string&, const std::vector<std::string>&) override { return -1; }
  bool OpenFileDialog(const std::string&, const std::string&, const std::string&, std::string&) override {
    return false;
  }
  bool FontDialog(const std::string&, platform::FontSpec&) override { return false; }
};

// The menu item bound to `shortcut`, triggered as the key does.
void TriggerShortcut(Tfrmvtre10f3* window, const QKeySequence& shortcut) {
  for (QAction* a : window->findChildren<QAction*>())
    if (a->shortcut() == shortcut) {
      a->trigger();
      return;
    }
  FAIL() << "no menu item on " << shortcut.toString().toStdString();
}

// From every page set of a twelve-insured statement (0 the header, 1 to 12
// the insureds P01 to P12, 13 the trailer), each paging key and Ctrl+F with
// the key of the next insured shows the page set the table gives, read off
// the screen; the found insured is on the screen when "FOUND" is told.
TEST(Vtre10Window, PagingAndSearchFromEveryPage) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteTwelveInsureds(dir.path(), "TXTW0114.VTX"));
  auto name = [](int page) {
    if (page == 0) return std::string("T1");
    if (page == 13) return std::string("T9");
    return std::string(page < 10 ? "P0" : "P") + std::to_string(page);
  };
  struct tMove {
    const char* what;
    int (*to)(int from);
    bool beeps(int from) const { return std::string(what) == "forward" ? from == 13 : std::string(what) == "backward" && from == 0; }
  };
  const tMove moves[] = {
      {"PgDn", [](int k) { return std::min(k + 1, 13); }},
      {"PgUp", [](int k) { return std::max(k - 1, 0); }},
      {"forward", [](int k) { return k == 13 ? 0 : k + 1; }},
      {"backward", [](int k) { return k == 0 ? 13 : k - 1; }},
      {"Shift+Home", [](int) { return 0; }},
      {"Shift+End", [](int) { return 13; }},
      {"Ctrl+F next", [](int k) { return k % 12 + 1; }},
      {"Ctrl+F own", [](int k) { return k; }},
  };
  for (const tMove& m : moves) {
    for (int from = 0; from <= 13; ++from) {
      if (std::string(m.what) == "Ctrl+F own" && (from == 0 || from == 13)) continue;
      SCOPED_TRACE(std::string(m.what) + " from " + name(from));
      tViewer v(dir.path(), "TXTW0114.VTX");
      for (int k = 0; k < from; ++k) v.window->btnUpDown->Step(1);
      ASSERT_EQ(ShownKey(), name(from));
      const int beeps = v.beeps;
      auto watching = std::make_unique<tWatchingUi>();
      tWatchingUi& ui = *watching;
      platform::SetUi(std::move(watching));
      const std::string what = m.what;
      if (what == "PgDn") v.Key(Qt::Key_PageDown);
      if (what == "PgUp") v.Key(Qt::Key_PageUp);
      if (what == "forward") v.window->btnUpDown->Step(1);
      if (what == "backward") v.window->btnUpDown->Step(-1);
      if (what == "Shift+Home") v.Key(Qt::Key_Home, Qt::ShiftModifier);
      if (what == "Shift+End") v.Key(Qt::Key_End, Qt::ShiftModifier);
      if (what.rfind("Ctrl+F", 0) == 0) {
        ui.Answer = name(m.to(from));
        TriggerShortcut(v.window, QKeySequence("Ctrl+F"));
        EXPECT_EQ(ui.Boxes, std::vector<std::string>{ui.Answer + " FOUND on " + ui.Answer});
      }
      EXPECT_EQ(ShownKey(), name(m.to(from)));
      EXPECT_EQ(v.beeps - beeps, m.beeps(from) ? 1 : 0);
      platform::SetUi(platform::MakeUnattendedUi());
    }
  }
}

TEST(Vtre10Window, EndsOfTheFileAndNoFile) {
  tViewer v(FixtureFolder(), "TXAB0114.VTX");
  // PgUp on record 0 stays where it is.
  const int builds = v.window->Builds;
  v.Key(Qt::Key_PageUp);
  EXPECT_EQ(v.Titles(), tTitles({"T1"}));
  EXPECT_EQ(v.window->Builds, builds);
  // PgDn on the last record stays there.
  v.Key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(v.Titles(), tTitles({"T9"}));
  const int atEnd = v.window->Builds;
  v.Key(Qt::Key_PageDown);
  EXPECT_EQ(v.Titles(), tTitles({"T9"}));
  EXPECT_EQ(v.window->Builds, atEnd);
  // No file open (Company or Region closed it): nothing moves.
  SOA.CloseFile();
  SOA.Opened = false;
  tScript script("5\n");
  for (int key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_G}) v.Key(key);
  v.Key(Qt::Key_Home, Qt::ShiftModifier);
  v.Key(Qt::Key_End, Qt::ShiftModifier);
  v.window->btnUpDown->Step(1);
  v.window->btnUpDown->Step(-1);
  v.window->tbVL10->setValue(3);
  EXPECT_EQ(v.window->Builds, atEnd);
  EXPECT_EQ(v.Titles(), tTitles({"T9"}));
  v.Key(Qt::Key_S);
  SearchText = "B77";
  v.Key(Qt::Key_N);
  EXPECT_EQ(v.window->Builds, atEnd);
  const std::string t = script.Transcript();
  EXPECT_EQ(t.find("InputBox"), std::string::npos) << t;
  size_t n = 0;
  for (size_t at = t.find("Use File Manager to open a Database file before searching"); at != std::string::npos;
       at = t.find("Use File Manager", at + 1))
    ++n;
  EXPECT_EQ(n, 2u) << t;
}

TEST(Vtre10Window, SearchFromTheKeyboard) {
  tViewer v(FixtureFolder(), "TXAB0114.SOA");
  // N without a search asks for one first (not a criteria search).
  tScript script("No\nYes\nb77\n\n");
  v.Key(Qt::Key_N);
  EXPECT_EQ(v.Titles(), tTitles({"T2", "T3"}));
  EXPECT_EQ(v.window->StatusBar_RecordNumber->text().toStdString(), "6 to 7");
  // N again: the next match round the file is the same policy.
  v.Key(Qt::Key_N);
  const std::string t = script.Transcript();
  EXPECT_NE(t.find("Do you wish to search by Policy Number?|Yes"), std::string::npos) << t;
  EXPECT_NE(t.find("InputBox|Enter the policy number to Search for||b77"), std::string::npos) << t;
  EXPECT_NE(t.find("MessageBox|Information||B77 FOUND|OK"), std::string::npos) << t;
}

TEST(Vtre10Window, WindowKeys) {
  tViewer v(FixtureFolder(), "VLAB0114.SOA");
  EXPECT_EQ(v.Titles(), tTitles({"V1"}));
  v.Key(Qt::Key_PageDown);
  EXPECT_EQ(v.Titles(), tTitles({"V2", "V3", "V3"}));
  v.window->showNormal();
  v.Key(Qt::Key_M, Qt::AltModifier);
  EXPECT_TRUE(v.window->windowState() & Qt::WindowMaximized);
  v.Key(Qt::Key_M, Qt::AltModifier);
  EXPECT_FALSE(v.window->windowState() & Qt::WindowMaximized);
  // A resize that keeps the cell size does not rebuild; another one does.
  v.window->resize(1000, 700);
  QApplication::processEvents();
  const int builds = v.window->Builds;
  v.window->resize(1000, 700);
  QApplication::processEvents();
  EXPECT_EQ(v.window->Builds, builds);
  v.window->resize(900, 650);
  QApplication::processEvents();
  EXPECT_GT(v.window->Builds, builds);
  EXPECT_EQ(v.Titles(), tTitles({"V2", "V3", "V3"}));
  v.Key(Qt::Key_Escape);
  EXPECT_FALSE(v.window->isVisible());
}

TEST(Vtre10Pages, CellsAndBoxes) {
  tPageBuilder b;
  b.MeasureCells(800, 520);
  EXPECT_DOUBLE_EQ(b.CellWidth, 10.0);
  EXPECT_DOUBLE_EQ(b.CellHeight, 20.0);
  const tBoxDefinition box{3, 5, 38, 14, "Box"};
  EXPECT_EQ(tPageBuilder::BoxRect(box, 10, 20, true), QRect(10, 80, 380, 280));
  // The reduced boxes of the other programs.
  EXPECT_EQ(tPageBuilder::BoxRect(box, 10, 20, false), QRect(10, 67, 380, 243));

  platform::EnsureApplication();
  QWidget form;
  form.resize(800, 600);
  form.show();
  b.CreatePageControl(&form, false);
  b.AddScreenPage("P1", 1);
  const tBoxDefinition empty{3, 5, 38, 14, ""};
  b.AddBox(empty);
  b.AddField("", 1, 1, "hint", 0);
  b.AddField("Shown", 2, 3, "", 0x008000);
  b.AddField(std::string("A\0B", 3), 2, 4, "", 0);
  b.ShowFirstPage();
  const tBoxNode& node = b.Pages[0]->Boxes[0];
  ASSERT_NE(node.Panel, nullptr);
  EXPECT_EQ(node.Panel->geometry(), tPageBuilder::BoxRect(empty, b.CellWidth, b.CellHeight, true));
  EXPECT_FALSE(node.CaptionLabel->isVisibleTo(node.Panel));
  // The caption label and two field labels: the empty text added none.
  const auto labels = node.Panel->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(labels[0]->text().toStdString(), "Shown");
  EXPECT_EQ(labels[0]->pos(), QPoint(static_cast<int>(std::lround(2 * b.CellWidth)),
                                     static_cast<int>(std::lround(3 * b.CellHeight * 1.1)) - 7));
  EXPECT_EQ(labels[1]->text().toStdString(), "A B");
  b.FreePages();
}

// Every page set of the file, from record 0 onwards, page set by page set
// with the up-down button's forward arrow until it wraps.
// Boxes of one page that share a grid cell: the later box's border would run
// through the earlier box's fields.
std::string OverlappingBoxes() {
  std::string out;
  for (const auto& page : PageBuilder.Pages)
    for (size_t i = 0; i < page->Boxes.size(); ++i)
      for (size_t j = i + 1; j < page->Boxes.size(); ++j) {
        const tBoxDefinition& a = *page->Boxes[i].Definition;
        const tBoxDefinition& b = *page->Boxes[j].Definition;
        const QRect ra(a.Column, a.Row, a.Width, a.Height), rb(b.Column, b.Row, b.Width, b.Height);
        if (ra.intersects(rb)) out += page->Title + ": " + a.Caption + " / " + b.Caption + "\n";
      }
  return out;
}

std::string DumpAllScreens(tViewer& v, const std::string& pngPrefix) {
  std::string out;
  std::set<std::string> pictured;
  const std::string pngFolder = std::string(VT_BINARY_DIR) + "/vtre10-screens";
  std::filesystem::create_directories(pngFolder);
  for (int guard = 0; guard < 100 && v.beeps == 0; ++guard) {
    out += PageBuilder.Dump();
    EXPECT_EQ(OverlappingBoxes(), "");
    // One picture per screen kind.
    for (size_t i = 0; i < PageBuilder.Pages.size(); ++i) {
      const std::string title = PageBuilder.Pages[i]->Title;
      if (!pictured.insert(title).second) continue;
      PageBuilder.PageControl->setCurrentIndex(static_cast<int>(i));
      QApplication::processEvents();
      SaveWindowPicture(v.window, pngFolder + "/" + pngPrefix + "_" + title + ".png");
    }
    v.window->btnUpDown->Step(1);
  }
  return out;
}

void ExpectGolden(const std::string& text, const std::string& golden) {
  const std::string path = vttest::SourcePath("tests/data/vtre10/" + golden);
  if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
  ASSERT_TRUE(vttest::Exists(path)) << path;
  EXPECT_EQ(text, ReadFile(path)) << golden;
}

bool Has(const std::string& dump, const std::string& line) { return dump.find(line) != std::string::npos; }

// The screens of a statement's text form and of its binary form, each
// dumped by its own viewer.
std::pair<std::string, std::string> DumpTextAndBinary(const char* textFile, const char* textName,
                                                      const char* binaryFile, const char* binaryName) {
  std::pair<std::string, std::string> dumps;
  {
    tViewer v(FixtureFolder(), textFile);
    dumps.first = DumpAllScreens(v, textName);
  }
  {
    tViewer v(FixtureFolder(), binaryFile);
    dumps.second = DumpAllScreens(v, binaryName);
  }
  return dumps;
}

TEST(Vtre10Screens, TransactionGoldens) {
  const auto [text, binary] = DumpTextAndBinary("TXAB0114.SOA", "tx_text", "TXAB0114.VTX", "tx_bin");
  ExpectGolden(text, "screens_tx.txt");
  ExpectGolden(binary, "screens_tx_bin.txt");
  EXPECT_TRUE(Has(text, "T3|5|T3 Amounts|6|6|REVERSAL|#000000|\n"));
  EXPECT_TRUE(Has(text, "T2|1|T2  (SOA) |box|"));
  EXPECT_TRUE(Has(binary, "T3|1|T3  (vtx) |box|"));
  EXPECT_TRUE(Has(text, "|T3 Date|11|4|01Jan14-01Apr14(90)|"));
  EXPECT_TRUE(Has(text, "|T3 Date|11|4|01-Apr-14|"));
  EXPECT_TRUE(Has(text, "|T3 Disability|15|1|A65|"));
  EXPECT_TRUE(Has(text, "|T3 Disability|20|1|M24|"));
  EXPECT_TRUE(Has(text, "|T2  (SOA) |20|9|10 / 02|"));
  // Disability boxes: one per coverage with codes (one in the file).
  size_t boxes = 0;
  for (size_t at = text.find("|T3 Disability|box|"); at != std::string::npos; at = text.find("|T3 Disability|box|", at + 1))
    ++boxes;
  EXPECT_EQ(boxes, 1u);
}

TEST(Vtre10Screens, VersionZeroAndFlags) {
  tViewer v(FixtureFolder(), "TXV00114.VTX");
  const std::string dump = DumpAllScreens(v, "tx_v0");
  EXPECT_TRUE(Has(dump, "|T2  (vtx) |20|1|A1234       XYZ|")) << dump.substr(0, 3000);
  EXPECT_FALSE(Has(dump, "Status Code and SubCode"));
}

TEST(Vtre10Screens, ValuationGoldens) {
  const auto [text, binary] = DumpTextAndBinary("VLAB0114.SOA", "vl_text", "VLAB0114.VTX", "vl_bin");
  ExpectGolden(text, "screens_vl.txt");
  ExpectGolden(binary, "screens_vl_bin.txt");
  EXPECT_TRUE(Has(text, "|V3  (SOA) |10|5|not set|"));
  EXPECT_TRUE(Has(text, "|V3 Rating|15|1|125.0|"));
  EXPECT_TRUE(Has(text, "|V3 Rating|15|1|  1.250|"));
  EXPECT_TRUE(Has(text, "|V1 Header|24|1|Statutory|"));
  EXPECT_TRUE(Has(text, "|V1 Header|24|17|A|"));
  EXPECT_TRUE(Has(text, "V9|2|V1 Filler|box|"));
  EXPECT_TRUE(Has(text, "V9|3|V1 Counts|box|"));
  EXPECT_TRUE(Has(binary, "V2|1|V2  (vtx) |box|"));
}

TEST(Vtre10Screens, RunTypes) {
  {
    tViewer v(FixtureFolder(), "VLRT0114.SOA");
    const std::string dump = DumpAllScreens(v, "vl_tax");
    EXPECT_TRUE(Has(dump, "|V1 Header|24|1|Tax|"));
    EXPECT_TRUE(Has(dump, "|V9  (SOA) |24|1|Tax|"));
  }
  {
    tViewer v(FixtureFolder(), "VLRX0114.SOA");
    const std::string dump = DumpAllScreens(v, "vl_x");
    EXPECT_TRUE(Has(dump, "|V1 Header|24|1|X|"));
    EXPECT_TRUE(Has(dump, "|V9  (SOA) |24|1|Unknown (X)|"));
  }
}

// A group of one insured and `coverages` coverages in a binary statement.
void WriteGroupFile(const std::string& folder, const std::string& name, int coverages) {
  const tSOAOptions kept = SOAOptions;
  SOAOptions.DataPath = folder + "/";
  SOAOptions.TransactionFileVersion = 2;
  tN7SOATXClass tx;
  ASSERT_TRUE(tx.OpenTXFiles(true, false, 0, name));
  tx.WriteT1();
  tx.T2->Data.PolicyNumber = "BIG1";
  tx.WriteT2();
  for (int i = 0; i < coverages; ++i) {
    tx.T3->Data.PolicyNumber = "BIG1";
    tx.T3->Data.CoverageSequenceNumber = static_cast<uint8_t>(i % 250);
    tx.T3->Data.DirectFaceAmount = 1000 + i;
    tx.WriteT3();
  }
  tx.WriteT9();
  tx.CloseFile();
  SOAOptions = kept;
}

// "Multiple Tab Lines": the 40 tabs of a page set wrap onto rows above the
// pages; a click on a tab of a lower row shows its page; the cells are
// measured below the rows. Without the preference one row of tabs.
TEST(Vtre10Screens, MultipleTabLines) {
  TempDir dir;
  WriteGroupFile(dir.path(), "TXTB0114.VTX", 39);
  const uint16_t kept = ReportDefaults.Preferences();
  const std::string keptCode = ProgramInfo.ProgramCode;
  ProgramInfo.ProgramCode = "vtRE10  ";
  for (const bool multiple : {true, false}) {
    ReportDefaults.SetPreferences(multiple ? kMultipleTabLines : 0);
    tViewer v(dir.path(), "TXTB0114.VTX");
    v.Key(Qt::Key_PageDown);
    ASSERT_EQ(PageBuilder.Pages.size(), 40u);
    QApplication::processEvents();
    if (!multiple) {
      EXPECT_EQ(PageBuilder.TabRows(), 1);
      EXPECT_TRUE(PageBuilder.PageControl->tabBar()->isVisible());
      continue;
    }
    EXPECT_FALSE(PageBuilder.PageControl->tabBar()->isVisible());
    const int rows = PageBuilder.TabRows();
    EXPECT_GE(rows, 2);
    // The pages stand below the rows, and the cells fill them.
    auto* stack = PageBuilder.PageControl->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    EXPECT_GT(stack->y(), 0);
    EXPECT_EQ(stack->y() + stack->height(), PageBuilder.PageControl->height());
    EXPECT_NEAR(PageBuilder.CellHeight, stack->contentsRect().height() / 26.0, 0.01);
    // A tab of the last row: its page is made and shown.
    EXPECT_FALSE(PageBuilder.SelectTabAt(QPoint(-5, -5)));
    ASSERT_TRUE(PageBuilder.SelectTabAt(QPoint(5, stack->y() - 5)));
    const int index = v.CurrentTab();
    EXPECT_GT(index, 1);
    EXPECT_TRUE(PageBuilder.Pages[static_cast<size_t>(index)]->Made);
    // Keys reach the window as before: Ctrl+PgDn steps to the next tab.
    v.Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(v.CurrentTab(), index + 1);
    const bool x = QGuiApplication::platformName() == "xcb";
    const std::string png = std::string(VT_BINARY_DIR) + "/vtre10-screens/" + (x ? "xvfb_" : "") + "tabs_wrapped.png";
    std::filesystem::create_directories(std::filesystem::path(png).parent_path());
    EXPECT_TRUE(SaveWindowPicture(v.window, png));
  }
  ReportDefaults.SetPreferences(kept);
  ProgramInfo.ProgramCode = keptCode;
}

// A group of 1,000 coverages: its labels are made when a page is shown.
TEST(Vtre10Screens, LargeGroup) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteGroupFile(dir.path(), "TXBG0114.VTX", 1000));
  tViewer v(dir.path(), "TXBG0114.VTX");
  v.Key(Qt::Key_PageDown);
  ASSERT_EQ(PageBuilder.Pages.size(), 1001u);
  EXPECT_FALSE(PageBuilder.Pages[1000]->Made);
  PageBuilder.PageControl->setCurrentIndex(1000);
  ASSERT_TRUE(PageBuilder.Pages[1000]->Made);
  const auto labels = PageBuilder.Pages[1000]->Sheet->findChildren<QLabel*>();
  EXPECT_GT(labels.size(), 40);
  bool found = false;
  for (QLabel* l : labels) found = found || l->text().trimmed() == "1,999";
  EXPECT_TRUE(found);
  // Only the pages shown have labels.
  size_t made = 0;
  for (const auto& p : PageBuilder.Pages) made += p->Made ? 1 : 0;
  EXPECT_EQ(made, 2u);
}

}  // namespace

namespace {

// A policy with two insured records before its details, then another
// policy: V2 V2 V3 V3 V2 V3.
TEST(Vtre10Screens, CoverageFlags) {
  TempDir dir;
  {
    const tSOAOptions kept = SOAOptions;
    SOAOptions.DataPath = dir.path() + "/";
    SOAOptions.ValuationFileVersion = 3;
    tN7SOAVLClass vl;
    ASSERT_TRUE(vl.OpenVLFiles(true, false, 0, "VLMI0114.VTX"));
    vl.V1->Data.RunType = 'S';
    vl.WriteV1();
    for (const char* insured : {"M1", "M1", "N2"}) {
      vl.V2->Data.PolicyNumber = insured;
      vl.WriteV2Record();
      if (std::string(insured) == "M1" && vl.V2->Data.InsuredSequence++ == 0) continue;
      for (int i = 0; i < (std::string(insured) == "M1" ? 2 : 1); ++i) {
        vl.V3->Data.PolicyNumber = insured;
        vl.WriteV3();
      }
    }
    vl.V9->Data.RecordCount = 9;
    vl.DiskTrailer();
    vl.CloseFile();
    SOAOptions = kept;
  }
  tViewer v(dir.path(), "VLMI0114.VTX");
  v.window->btnUpDown->Step(1);
  EXPECT_EQ(v.Titles(), tTitles({"V2", "V2", "V3", "V3"}));
  v.window->btnUpDown->Step(1);
  EXPECT_EQ(v.Titles(), tTitles({"V2", "V3"}));
  v.window->btnUpDown->Step(-1);
  EXPECT_EQ(v.Titles(), tTitles({"V2", "V2", "V3", "V3"}));

  // The transaction screens: a T2 after a T3 adds nothing; the T9 screen
  // clears the flag.
  tViewer t(FixtureFolder(), "TXAB0114.SOA");
  t.Key(Qt::Key_PageDown);
  ASSERT_TRUE(CoverageShownTX);
  const size_t pages = PageBuilder.Pages.size();
  AddTransactionScreen(1);
  AddTransactionScreen(3);
  EXPECT_EQ(PageBuilder.Pages.size(), pages);
  CoverageShownTX = false;
  AddTransactionScreen(3);
  EXPECT_EQ(PageBuilder.Pages.size(), pages + 1);
  EXPECT_FALSE(CoverageShownTX);
  AddTransactionScreen(4);
  EXPECT_EQ(PageBuilder.Pages.size(), pages + 1);
}

}  // namespace

namespace {

// Open File asks for the file again (two matches of the mask) and shows the
// new file; Font rebuilds the pages with the chosen font; the caption.
TEST(Vtre10Window, MenusOpenFileFontAndCaption) {
  tViewer v(FixtureFolder(), "TXAB0114.SOA");
  TempDir defaults;
  const std::string keptDefaults = DefaultDirectory;
  DefaultDirectory = defaults.path() + "/";
  CF.Used.Text[kCFUsedDataPath] = FixtureFolder() + "/";
  SOATemplate = "VLAB*.*";
  {
    tScript script(FixtureFolder() + "/VLAB0114.SOA\n");
    v.window->mnuRecordClick();
    EXPECT_TRUE(SOA.Opened);
    EXPECT_EQ(v.Titles(), tTitles({"V1"}));
    EXPECT_NE(script.Transcript().find("OpenFile| Pick File |"), std::string::npos) << script.Transcript();
    EXPECT_EQ(SOAFileName, FixtureFolder() + "/VLAB0114.SOA");
  }
  CFKey = "TESTCF      ";
  CompanyName = "First Life";
  ProgramInfo.Title = "Display Disk Output";
  EXPECT_EQ(v.window->CaptionText(), "Display Disk Output - testcf: First Life: " + FixtureFolder() + "/VLAB0114.SOA");
  {
    tScript script("Courier,14\n");
    const int builds = v.window->Builds;
    v.window->mnuFontClick();
    EXPECT_EQ(v.window->font().pointSize(), 14);
    EXPECT_GT(v.window->Builds, builds);
    EXPECT_EQ(v.Titles(), tTitles({"V1"}));
    EXPECT_NE(script.Transcript().find("FontDialog|"), std::string::npos);
  }
  DefaultDirectory = keptDefaults;
}

}  // namespace
