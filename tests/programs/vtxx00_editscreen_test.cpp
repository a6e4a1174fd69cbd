// The file manager's edit screen in the test process (offscreen): pages and
// the boxes on them, widths and upper case, star fields, placing after a
// resize, the keys (automatic move, the allowed-set warning, arrows, Page
// Up, a click on a read-only box, Alt+M, Alt+Z), dependent fields, field
// help from a help file made by vtmkdata, and leaving boxes without editing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/globals.h"
#include "core/helpfile.h"
#include "core/startup.h"
#include "files/companysetup.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "forms/helpviewer.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtxx00/editscreen.h"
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

// Three pages of a 392-byte policy record; the change stamp at 365.
const char* const kTemplate =
    "header PO 015a .IDX 25 392\n"
    "screen 5 0 1 1 8 70 0 0 | Policy\n"
    "screen 0 0 2 50 1 10 10 0 | Inside\n"
    "screen 0 0 18 1 1 10 10 0 | Outside\n"
    "screen 0 1 1 1 1 20 20 0 | Second page\n"
    "screen 0 2 1 1 1 20 20 0 | Third page\n"
    "field 0 0 2 12 1 20 20 30 | Name: | Insured name | | NAMEHELP\n"
    "field 0 0 3 12 1 1 1 11 | Flag: | Flag | YN\n"
    "field 0 0 4 12 1 5 5 130 | Dep: | Dependent | | | Y 255 11 | IF12=Y\n"
    "field 0 0 5 12 1 4 4 60 | Code: | Upper code | \\x18@\n"
    "field 17 0 6 12 1 1 1 64 | Smoker: | | YN\n"
    "field 0 0 10 12 1 3 3 74 | Yes: | Only Y | Y\n"
    "field 9 1 2 12 1 7 7 80 | Name:*****-Code:**\n"
    "field 9 1 3 12 1 10 10 90 | Plain text\n"
    "field 12 1 4 12 1 4 4 100 | Amount:\n"
    "field 24 2 2 12 1 3 3 104 | Date:\n"
    "field 0 255 20 40 1 6 6 120 | Every:\n"
    "field 0 0 12 12 1 4 4 140 | Ref:\n"
    "field 6 0 21 0 1 3 3 365 | Made by\n"
    "field 20 0 21 10 1 25 8 368 | Made at\n"
    "field 1 0 22 0 1 3 1 376 | Updates | Times Updated\n"
    "field 6 0 22 10 1 3 3 377 | By\n"
    "field 20 0 22 20 1 25 8 380 | At\n";

const char* const kHelpSource =
    "@topic FIRST\nThe policy file.\n@topic NAMEHELP\nThe insured's name as on the application.\n";

std::string RecordOf(int n, char flag) {
  std::string r(392, ' ');
  r.replace(0, 2, std::to_string(n % 10) + " ");
  r.replace(30, 9, "Insured " + std::to_string(n % 10));
  r[11] = flag;
  r.replace(130, 5, "DEPEN");
  r.replace(60, 4, "ABCD");
  r[64] = 0;
  for (int i = 100; i < 107; ++i) r[static_cast<size_t>(i)] = 0;
  for (int i = 365; i < 392; ++i) r[static_cast<size_t>(i)] = 0;
  return r;
}

class EditScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TemporaryDirectory = scratch_.path() + "/";
    MasterDirectory = scratch_.path() + "/";
    ui = vtxx00test::InstallQueueUi();
    root_ = dir_.path() + "/tree";
    ASSERT_NO_FATAL_FAILURE(vtxx00test::MakeCompanyTree(dir_.path(), root_));
    ASSERT_NO_FATAL_FAILURE(vtxx00test::MakeTemplate(root_ + "/PO.txt", root_ + "/PO.xxx", kTemplate));
    fs::create_directories(root_ + "/help");
    WriteFile(root_ + "/help.txt", kHelpSource);
    const RunResult r = vttest::Run({BinPath("vtmkdata"), "help", root_ + "/help.txt", root_ + "/help/vtxPO.hlp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  void TearDown() override {
    form.reset();
    KeyIndex.CloseFiles();
    VTT.Clear();
    platform::SetUi(nullptr);
  }
  std::string DataPath() const { return root_ + "/data/01/PO"; }
  std::string Root() const { return root_; }
  void MakeFile(const std::vector<char>& flags) {
    tIdxFile data, keys;
    tIndexHeader h;
    ASSERT_TRUE(CreateEmptyExternalFile(data, keys, h, "PO", "C:" + root_ + "/data/01/", 25, 392, "015a", ""));
    data.Close();
    keys.Close();
    tKeyClass ki;
    ki.Template = {392, true, 25};
    ASSERT_TRUE(ki.OpenFile(DataPath()));
    for (size_t i = 0; i < flags.size(); ++i) {
      ki.Record = RecordOf(static_cast<int>(i + 1), flags[i]);
      char text[16];
      std::snprintf(text, sizeof text, "POL%07d", static_cast<int>(i + 1));
      ASSERT_TRUE(ki.AddKey(EncodeKey(text, ki.Header), false, false));
    }
    ki.CloseFiles();
  }
  // The window on the file, record n shown, active and focused.
  void Open(int n) {
    vtxx00test::StartSettings(root_, {"USR", "01", "TESTCF", "PO"});
    form = std::make_unique<TfrmVtxx00>();
    form->resize(1000, 700);
    CheckConfigurationParameter();
    form->show();
    form->activateWindow();
    QApplication::processEvents();
    form->FormActivate();
    form->Rebuild100(n);
    QApplication::processEvents();
    screen = form->EditScreen();
  }
  // The field entry of the item at `offset` on `page` (the first part).
  int FieldAt(int offset, int page = -1) const {
    const auto& fields = form->Editor.Fields;
    for (size_t i = 0; i < fields.size(); ++i)
      if (form->Editor.ItemOf(fields[i]).Offset == offset && (page < 0 || fields[i].Page == page))
        return static_cast<int>(i);
    return -1;
  }
  QLineEdit* BoxAt(int offset, int page = -1) const { return screen->Box(FieldAt(offset, page)); }
  void Focus(QLineEdit* box) {
    box->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  // A key pressed and released at the focused widget.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
  }
  void Type(const std::string& text) {
    for (char c : text) Key(c >= 'a' && c <= 'z' ? c - 32 : c, Qt::NoModifier, QString(QChar(c)));
  }
  QWidget* Focused() const { return QApplication::focusWidget(); }

  QueueUi* ui = nullptr;
  std::unique_ptr<TfrmVtxx00> form;
  TEditScreen* screen = nullptr;

 private:
  TempDir scratch_, dir_;
  std::string root_;
};

// ---- construction -----------------------------------------------------------------------------

TEST_F(EditScreenTest, PagesBoxesAndReadOnlyFields) {
  MakeFile({'Y', 'N', 'Y'});
  Open(2);
  ASSERT_TRUE(screen->Built());
  ASSERT_EQ(screen->count(), 3);
  EXPECT_EQ(screen->tabText(0), "1");
  EXPECT_EQ(screen->tabText(1), "2");
  EXPECT_EQ(screen->tabText(2), "3");
  // Tab 0 items are on "1"; the box and its inside heading.
  EXPECT_EQ(screen->Box(FieldAt(30))->window(), form.get());
  EXPECT_EQ(form->Editor.Fields[static_cast<size_t>(FieldAt(30))].Page, 0);
  QGroupBox* policy = screen->HeadingBox(0);
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(policy->title(), "Policy");
  EXPECT_EQ(policy->palette().color(QPalette::WindowText), QColor(0, 128, 128));
  EXPECT_EQ(screen->HeadingLabel(1)->parentWidget(), policy);
  EXPECT_EQ(screen->HeadingLabel(2)->parentWidget(), screen->widget(0));
  // Record 2 shows its texts.
  EXPECT_EQ(BoxAt(30)->text(), "Insured 2");
  EXPECT_EQ(BoxAt(11)->text(), "N");
  EXPECT_EQ(screen->FieldLabel(FieldAt(30))->text(), "Name:");
  EXPECT_EQ(screen->FieldLabel(FieldAt(30))->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  // The tab-255 field: editable on "1", read-only, menu coloured and no tab stop on "2" and "3".
  for (int page = 0; page < 3; ++page) {
    QLineEdit* every = BoxAt(120, page);
    ASSERT_NE(every, nullptr) << page;
    EXPECT_EQ(every->isReadOnly(), page != 0) << page;
    EXPECT_EQ(every->focusPolicy() == Qt::StrongFocus, page == 0) << page;
    if (page > 0) {
      EXPECT_EQ(every->palette().color(QPalette::Base), QApplication::palette("QMenu").color(QPalette::Window));
    }
  }
  // Fields after the editable count (the stamp and the one before it): read-only and black.
  for (int offset : {140, 365, 368, 376, 377, 380}) {
    QLineEdit* box = BoxAt(offset);
    ASSERT_NE(box, nullptr) << offset;
    EXPECT_TRUE(box->isReadOnly()) << offset;
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::black)) << offset;
    EXPECT_NE(box->focusPolicy(), Qt::StrongFocus) << offset;
  }
  // Widths: type 20 holds 25 characters, type 17 one; upper case only with control character 24.
  // (a wider value, such as the text of a zero time stamp, is shown whole)
  EXPECT_EQ(form->Editor.Fields[static_cast<size_t>(FieldAt(380))].DisplayWidth, 25);
  EXPECT_EQ(BoxAt(380)->maxLength(), std::max<int>(25, static_cast<int>(BoxAt(380)->text().size())));
  EXPECT_EQ(BoxAt(380)->text().size(), form->Editor.Fields[static_cast<size_t>(FieldAt(380))].Text.size());
  // The time stamps' 30 characters are wider than 25 "0": each box is as
  // wide as its whole text (nothing of "at 10:03:45 am" cut).
  for (int offset : {368, 380}) {
    QLineEdit* box = BoxAt(offset);
    EXPECT_EQ(box->text().size(), 30) << box->text().toStdString();
    EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(box->text())) << offset;
  }
  EXPECT_EQ(BoxAt(64)->maxLength(), 1);
  EXPECT_EQ(BoxAt(30)->maxLength(), 20);
  EXPECT_NE(BoxAt(60)->validator(), nullptr);
  EXPECT_EQ(BoxAt(30)->validator(), nullptr);
  Focus(BoxAt(60));
  BoxAt(60)->selectAll();
  Type("ab");
  EXPECT_EQ(BoxAt(60)->text(), "AB");
  // Help key: popup menu and the usual colour; without: grey, no menu.
  EXPECT_EQ(BoxAt(30)->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(BoxAt(11)->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(BoxAt(11)->palette().color(QPalette::Text), QColor(128, 128, 128));
  QList<QAction*> items = BoxAt(30)->findChildren<QAction*>();
  std::vector<std::string> names;
  for (QAction* a : items)
    if (!a->objectName().isEmpty()) names.push_back(a->objectName().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"mnuCut", "mnuCopy", "mnuPaste", "mnuDelete", "Help"}));
}

TEST_F(EditScreenTest, StarFieldsAndPlainHeadings) {
  MakeFile({'Y'});
  Open(1);
  const auto& fields = form->Editor.Fields;
  std::vector<int> parts;
  for (size_t i = 0; i < fields.size(); ++i)
    if (form->Editor.ItemOf(fields[i]).Offset == 80) parts.push_back(static_cast<int>(i));
  ASSERT_EQ(parts.size(), 2u);
  const tFieldEntry& a = fields[static_cast<size_t>(parts[0])];
  const tFieldEntry& b = fields[static_cast<size_t>(parts[1])];
  EXPECT_EQ(a.Label, "Name:");
  EXPECT_EQ(b.Label, "Code:");
  EXPECT_EQ(screen->Box(parts[0])->maxLength(), 5);
  EXPECT_EQ(screen->Box(parts[1])->maxLength(), 2);
  EXPECT_EQ(b.Column - a.Column, 11);
  EXPECT_EQ(b.RecordPosition - a.RecordPosition, 5);
  EXPECT_EQ(screen->FieldLabel(parts[1])->text(), "Code:");
  // A heading with text and no star: one box of the full length.
  QLineEdit* plain = BoxAt(90);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->maxLength(), 10);
  EXPECT_EQ(screen->FieldLabel(FieldAt(90))->text(), "Plain text");
}

TEST_F(EditScreenTest, EveryBoxKeepsItsCellAfterAResize) {
  MakeFile({'Y'});
  Open(1);
  auto expected = [&](int field) {
    const tFieldEntry& f = form->Editor.Fields[static_cast<size_t>(field)];
    QLineEdit* box = screen->Box(field);
    bool inBox = f.BoxEntry >= 0 && box->parentWidget() == screen->HeadingBox(f.BoxEntry);
    int r = f.Row - (inBox ? f.BoxRow : 0), c = f.Column - (inBox ? f.BoxColumn : 0);
    return QPoint(static_cast<int>(std::lround(c * screen->CellWidth())), static_cast<int>(std::lround(r * screen->CellHeight())));
  };
  for (QSize size : {QSize(1000, 700), QSize(1400, 900), QSize(700, 500)}) {
    form->resize(size);
    QApplication::processEvents();
    EXPECT_NEAR(screen->CellWidth(), screen->width() / 80.0, 1e-9);
    EXPECT_NEAR(screen->CellHeight(), (screen->height() - 25) / 24.0, 1e-9);
    for (size_t i = 0; i < form->Editor.Fields.size(); ++i) {
      QPoint want = expected(static_cast<int>(i));
      QPoint got = screen->Box(static_cast<int>(i))->pos();
      EXPECT_LE(std::abs(want.x() - got.x()), 1) << i << " at " << size.width();
      EXPECT_LE(std::abs(want.y() - got.y()), 1) << i << " at " << size.width();
    }
    // The box moves with the cells and the heading inside it with the box.
    QGroupBox* policy = screen->HeadingBox(0);
    EXPECT_LE(std::abs(policy->x() - static_cast<int>(std::lround(1 * screen->CellWidth()))), 1);
    EXPECT_LE(std::abs(policy->width() - static_cast<int>(std::lround(70 * screen->CellWidth()))), 1);
    QLabel* inside = screen->HeadingLabel(1);
    EXPECT_LE(std::abs(inside->x() - static_cast<int>(std::lround(49 * screen->CellWidth()))), 1);
    EXPECT_LE(std::abs(inside->y() - static_cast<int>(std::lround(1 * screen->CellHeight()))), 1);
  }
}

TEST_F(EditScreenTest, AFontChangeReachesEveryBoxAndKeepsTheColours) {
  MakeFile({'Y'});
  Open(1);
  QFont big("DejaVu Sans Mono", 15);
  form->ApplyFont(big);
  QApplication::processEvents();
  for (size_t i = 0; i < form->Editor.Fields.size(); ++i) {
    QLineEdit* box = screen->Box(static_cast<int>(i));
    EXPECT_EQ(box->font().pointSize(), 15) << i;
    if (QLabel* label = screen->FieldLabel(static_cast<int>(i))) {
      EXPECT_EQ(label->font().pointSize(), 15) << i;
      EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << i;
      EXPECT_EQ(label->x() + label->width(), box->x()) << "the label stays left of its box";
    }
  }
  EXPECT_EQ(BoxAt(11)->palette().color(QPalette::Text), QColor(128, 128, 128));
  EXPECT_EQ(BoxAt(380)->palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(screen->HeadingBox(0)->font().pointSize(), 15);
  EXPECT_EQ(screen->HeadingBox(0)->palette().color(QPalette::WindowText), QColor(0, 128, 128));
  EXPECT_EQ(screen->HeadingLabel(2)->font().family(), big.family());
  // Wider text, wider boxes: a 20-character box holds 20 "W" of the new font.
  EXPECT_GE(BoxAt(30)->width(), QFontMetrics(BoxAt(30)->font()).horizontalAdvance(QString(20, 'W')));
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(EditScreenTest, AFullBoxMovesOnAndABrokenSetStays) {
  MakeFile({'Y'});
  Open(1);
  Focus(BoxAt(11));
  ASSERT_EQ(Focused(), BoxAt(11));
  BoxAt(11)->selectAll();
  Type("Y");
  EXPECT_EQ(Focused(), BoxAt(130)) << "typing Y into the one-character field moves on";
  // The last character of a full box breaks the allowed set: the warning, the cursor stays.
  Focus(BoxAt(74));
  BoxAt(74)->selectAll();
  Type("YYX");
  EXPECT_EQ(Focused(), BoxAt(74));
  ASSERT_FALSE(ui->asked.empty());
  EXPECT_EQ(ui->asked.back(), "Warning| Allowable Values are [Y]...Field contains [YYX]");
  // Leaving it: the warning again, and the record's value comes back.
  ui->asked.clear();
  Key(Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(ui->asked.size(), 1u);
  EXPECT_EQ(BoxAt(74)->text(), "");
  EXPECT_FALSE(form->DataChangedButton()->isVisible());
}

TEST_F(EditScreenTest, ArrowsPagesClicksAndAltKeys) {
  MakeFile({'Y'});
  Open(1);
  // Up on the page's first field and Down on its last do nothing.
  Focus(BoxAt(30));
  Key(Qt::Key_Up);
  EXPECT_EQ(Focused(), BoxAt(30));
  Key(Qt::Key_Down);
  EXPECT_EQ(Focused(), BoxAt(11));
  Key(Qt::Key_Up);
  EXPECT_EQ(Focused(), BoxAt(30));
  // Down from field to field ends on the page's last field and stays there.
  Focus(BoxAt(74));
  QWidget* before = nullptr;
  for (int i = 0; i < 30 && Focused() != before; ++i) {
    before = Focused();
    Key(Qt::Key_Down);
  }
  EXPECT_EQ(Focused(), before);
  EXPECT_EQ(screen->currentIndex(), 0);
  ASSERT_NE(qobject_cast<QLineEdit*>(Focused()), nullptr);
  EXPECT_FALSE(static_cast<QLineEdit*>(Focused())->isReadOnly());
  // A click (focus) on a read-only box moves on to the next editable one along the right links.
  Focus(BoxAt(376));
  EXPECT_NE(Focused(), BoxAt(376));
  ASSERT_NE(qobject_cast<QLineEdit*>(Focused()), nullptr);
  EXPECT_FALSE(static_cast<QLineEdit*>(Focused())->isReadOnly());
  // Page Up on "1" goes to the last page, Page Down back to "1".
  Focus(BoxAt(30));
  Key(Qt::Key_PageUp);
  EXPECT_EQ(screen->currentIndex(), 2);
  EXPECT_EQ(Focused(), BoxAt(104));
  Key(Qt::Key_PageDown);
  EXPECT_EQ(screen->currentIndex(), 0);
  // Alt+M switches between maximised and normal.
  Focus(BoxAt(30));
  bool was = form->isMaximized();
  Key(Qt::Key_M, Qt::AltModifier, "m");
  EXPECT_NE(form->isMaximized(), was);
  Key(Qt::Key_M, Qt::AltModifier, "m");
  EXPECT_EQ(form->isMaximized(), was);
  EXPECT_EQ(BoxAt(30)->text(), "Insured 1") << "Alt keys type nothing";
  // Alt+Z puts the one character 216 into the box.
  Focus(BoxAt(130));
  Key(Qt::Key_Z, Qt::AltModifier, "z");
  EXPECT_EQ(BoxAt(130)->text(), platform::FromCp1252(std::string(1, static_cast<char>(216))));
}

TEST_F(EditScreenTest, ADependentFieldFollowsItsControllingField) {
  MakeFile({'Y'});
  Open(1);
  QLineEdit* dep = BoxAt(130);
  ASSERT_NE(dep, nullptr) << "shown at build: offset 11 holds Y";
  QLabel* depLabel = screen->FieldLabel(FieldAt(130));
  EXPECT_FALSE(dep->isHidden());
  Focus(BoxAt(11));
  BoxAt(11)->selectAll();
  Type("N");
  QApplication::processEvents();
  EXPECT_TRUE(dep->isHidden());
  EXPECT_TRUE(depLabel->isHidden());
  EXPECT_EQ(form->Editor.Fields[static_cast<size_t>(FieldAt(11))].Text, "N");
  EXPECT_TRUE(form->DataChangedButton()->isVisible());
  Focus(BoxAt(11));
  BoxAt(11)->selectAll();
  Type("Y");
  QApplication::processEvents();
  EXPECT_FALSE(dep->isHidden());
  EXPECT_FALSE(depLabel->isHidden());
  EXPECT_EQ(Focused(), BoxAt(11)) << "the focus returns to the controlling field";
}

TEST_F(EditScreenTest, ADependentFieldHiddenAtBuildGetsNoBox) {
  MakeFile({'N'});
  Open(1);
  EXPECT_EQ(FieldAt(130), -1);
  EXPECT_NE(BoxAt(11), nullptr);
}

// ---- help --------------------------------------------------------------------------------------

TEST_F(EditScreenTest, FieldHelpFromTheFileTypesHelpFile) {
  MakeFile({'Y'});
  Open(1);
  std::vector<std::string> shown;
  screen->ShowHelp = [&](const tHelpTopicContent& c) {
    shown.push_back(c.Name + "|" + (c.Lines.empty() ? std::string() : c.Lines[0]));
  };
  Focus(BoxAt(30));
  Key(Qt::Key_H, Qt::AltModifier, "h");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "NAMEHELP|The insured's name as on the application.");
  // A field without a help key: Alt+H does nothing.
  Focus(BoxAt(11));
  Key(Qt::Key_H, Qt::AltModifier, "h");
  EXPECT_EQ(shown.size(), 1u);
  // Help > Contents (F1): the program's own topic of the help file in the
  // help window beside the form.
  CloseHelpFile();
  form->Action("mnuHelpContents")->trigger();
  EXPECT_EQ(form->Action("mnuHelpContents")->shortcut(), QKeySequence("F1"));
  THelpViewer* help = ProgramHelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->Caption(), "vtXX00 - Help");
  EXPECT_NE(help->Text().find("Indexed file manager"), std::string::npos) << help->Text();
  EXPECT_EQ(shown.size(), 1u);
  // Without the help file: the first topic of the file type's help.
  help->CloseClick();
  fs::remove(SysDir + "EKXX00.HLP");
  CloseHelpFile();
  form->Action("mnuHelpContents")->trigger();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "FIRST   |The policy file.");
  EXPECT_FALSE(help->isVisible());
  EXPECT_EQ(HelpKeyword("  AB CDEFGH"), "AB CDE");
}

TEST_F(EditScreenTest, OnlyLettersAndDigitsNameTheHelpFile) {
  SysDir = Root() + "/";
  CurrDir = Root() + "/data/";
  MasterDirectory = Root() + "/";
  WriteFile(Root() + "/help/vtx.PO.hlp", ReadFile(Root() + "/help/vtxPO.hlp"));
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"/data/01/PO", true}, {"/data/01/x.PO", false}, {"/data/01/../PO", true}, {"/data/01/a..PO", false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(VTT.LoadTemplate(Root() + c.name)) << c.name;
    EXPECT_EQ(VTT.HelpFile.empty() ? "" : VTT.HelpFile.substr(VTT.HelpFile.size() - 14), c.found ? "help\\vtxPO.hlp" : "")
        << c.name;
    VTT.Clear();
  }
}

// ---- storing ---------------------------------------------------------------------------------

TEST_F(EditScreenTest, MovingThroughARecordChangesNothing) {
  MakeFile({'Y', 'N'});
  const std::string before = ReadFile(DataPath());
  Open(1);
  Focus(BoxAt(30));
  for (int i = 0; i < 12; ++i) Key(Qt::Key_Tab);
  for (int i = 0; i < 6; ++i) Key(Qt::Key_Down);
  for (int i = 0; i < 6; ++i) Key(Qt::Key_Up);
  Key(Qt::Key_PageDown);
  Key(Qt::Key_PageDown);
  Key(Qt::Key_PageDown);
  Focus(BoxAt(100));
  Focus(BoxAt(104));
  EXPECT_FALSE(form->DataChangedButton()->isVisible());
  EXPECT_EQ(KeyIndex.Record, RecordOf(1, 'Y'));
  form->UpDownClick(1);
  QApplication::processEvents();
  EXPECT_EQ(form->CurrentRecordNumber(), 2);
  EXPECT_EQ(BoxAt(30)->text(), "Insured 2");
  EXPECT_TRUE(ui->asked.empty());
  form.reset();
  KeyIndex.CloseFiles();
  EXPECT_EQ(ReadFile(DataPath()), before);
}

TEST_F(EditScreenTest, TypedChangesAreStoredBySave) {
  MakeFile({'Y', 'N'});
  const std::string before = ReadFile(DataPath());
  Open(2);
  screen->setCurrentIndex(1);
  Focus(BoxAt(100));
  BoxAt(100)->selectAll();
  Type("1234567");
  screen->setCurrentIndex(2);
  Focus(BoxAt(104));
  BoxAt(104)->selectAll();
  Type("Jan 5, 2003");
  Focus(BoxAt(120, 2));  // a read-only copy: the focus goes on, the date is stored
  EXPECT_TRUE(form->DataChangedButton()->isVisible());
  ASSERT_TRUE(form->SaveRecord());
  EXPECT_EQ(BoxAt(100, 1)->text().trimmed(), "1,234,567");
  form.reset();
  KeyIndex.CloseFiles();
  const std::string after = ReadFile(DataPath());
  ASSERT_EQ(after.size(), before.size());
  // Record 2's bytes: only the amount, the date and the stamp changed.
  const size_t recordStart = before.find(RecordOf(2, 'N'));
  ASSERT_NE(recordStart, std::string::npos);
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    ASSERT_GE(i, recordStart) << i;
    const size_t off = i - recordStart;
    EXPECT_TRUE((off >= 100 && off < 107) || (off >= 376 && off < 392)) << off;
  }
  const std::string rec = after.substr(recordStart);
  EXPECT_EQ(static_cast<uint8_t>(rec[100]) | static_cast<uint8_t>(rec[101]) << 8 | static_cast<uint8_t>(rec[102]) << 16 |
                static_cast<uint8_t>(rec[103]) << 24,
            1234567);
  uint8_t packed[4] = {static_cast<uint8_t>(rec[104]), static_cast<uint8_t>(rec[105]), static_cast<uint8_t>(rec[106]), 0};
  EXPECT_EQ(PackedToDate(packed), 20030105);
  EXPECT_EQ(rec[376], 1) << "Times Updated";
  EXPECT_EQ(rec.substr(377, 3), "usr");
}

}  // namespace
