// The main menu's window over its units: the menu bar, the caption, the N7
// menu and the toolbar buttons made from generated menu files, the toolbar
// options, the quips (files from tools/quipgen.py), and menu items run
// through the window with the stand-in of tests/programs/standin.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <random>

#include "core/startup.h"
#include "core/userdefaults.h"
#include "files/companysetup.h"
#include "platform/clock.h"
#include "programs/vtre05/launcher.h"
#include "programs/vtre05/mainform.h"
#include "programs/vtre05/quips.h"
#include "programs/vtre05/runstate.h"
#include "programs/vtre05/startmenu.h"
#include "programs/vtre05_fixture.h"

namespace {

namespace fs = std::filesystem;
using vtre05test::MenuFixture;

// Qt allows one application object per process, so the tests share it and it is never deleted. The
// arguments are static because QApplication keeps references to them for as long as it lives.
void App() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Separators are left out, while a hidden item stays in the list with a mark. A test can thus tell
// an item that is hidden from one that was never made.
std::vector<std::string> Texts(const QList<QAction*>& actions) {
  std::vector<std::string> out;
  for (QAction* a : actions)
    if (!a->isSeparator()) out.push_back(a->text().toStdString() + (a->isVisible() ? "" : " (hidden)"));
  return out;
}

class Window : public MenuFixture {
 protected:
  // Owned by the fixture. It stays null until Open is called, and a test that deletes the window
  // itself must set it back to null.
  Tfrmvtre05mf* form = nullptr;
  void SetUp() override {
    MenuFixture::SetUp();
    App();
    DefaultDirectory = tree + "/Default/";
    fs::create_directories(DefaultDirectory);
    CompanyName = "First Life Insurance Company";
    // The capital D is an ordinary version. A test that wants the beta mark sets the lower-case
    // "d.24y" before it opens the window.
    ProgramInfo.Version = "D.24y";
  }
  void TearDown() override {
    if (form) {
      form->hide();
      delete form;
    }
    // These globals may still point to the window just deleted, so they are cleared before the
    // base class cleans up and before the next test starts.
    frmvtre05mf = nullptr;
    WaitPanelParent = nullptr;
    MenuFixture::TearDown();
  }
  // Replaces the quip file with one of the named kind. The check in here ends just this helper
  // when the generator fails, so the test that called it carries on.
  void Quips(const std::string& kind) {
    auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/quipgen.py"), SysDir + "Quips.vtx", kind});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The order matters: the menu files are read first because the window builds its N7 menu and
  // buttons from them. The events are processed after show() so that the visibility checks see the
  // finished window.
  void Open(const std::string& menu) {
    InitializeMenus(menu);
    form = new Tfrmvtre05mf();
    SetUpMainWindow();
    form->show();
    QApplication::processEvents();
  }
  // Compares the whole text, including case. Callers that use the result must first check that it
  // is not null.
  QToolButton* Button(TvtToolRow* row, const std::string& text) {
    for (QToolButton* b : row->findChildren<QToolButton*>())
      if (b->text().toStdString() == text) return b;
    return nullptr;
  }
};

TEST_F(Window, MenuBarCaptionAndToolbarButtons) {
  vttest::WriteFile(tree + "/Menus/Win.mnu",
                    vttest::ReadFile(tree + "/Menus/Sub.mnu"));  // title and two items first
  auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/menugen.py"), "item", "vtXX00P.EXE", "", "", "",
                        "&Policy file", "### ?? [CF] PO"});
  auto r2 = vttest::Run({vttest::Python(), vttest::SourcePath("tools/menugen.py"), "item", "vtXX06P.EXE", "", "", "",
                         "&Log viewer", "### ?? [CF] RUN.LGE"});
  auto r3 = vttest::Run({vttest::Python(), vttest::SourcePath("tools/menugen.py"), "item", "vtRE10P.EXE", "", "NOPIC",
                         "", "SOA viewer", "### ?? [CF] N7TX0124.VTX"});
  auto r4 = vttest::Run({vttest::Python(), vttest::SourcePath("tools/menugen.py"), "item", "#NEST", "45", "", "",
                         "&Locked", "### ?? [CF] Sub.mnu"});
  // A menu file is a plain sequence of records, so the generated ones can be appended to the two
  // items taken from Sub.mnu. The menu keeps this order: two old items, then the four new ones.
  vttest::WriteFile(tree + "/Menus/Win.mnu", vttest::ReadFile(tree + "/Menus/Win.mnu") + r.out + r2.out + r3.out + r4.out);
  Open("Win.mnu");
  // The HALT! item exists from the start but stays hidden while nothing is running.
  EXPECT_EQ(Texts(form->menuBar()->actions()),
            (std::vector<std::string>{"&File", "&View", "N7 &Menu", "&Help", "HALT! (hidden)"}));
  EXPECT_EQ(form->windowTitle().toStdString(), "Main Menu - cf1 - :01:First Life Insurance Company");
  EXPECT_EQ(Texts(form->mnuN7->actions()),
            (std::vector<std::string>{"Print &Viewer", "&Ascii file", "&Policy file", "&Log viewer", "SOA viewer",
                                      "&Locked"}));
  // The Editor row: PO with its hint; the Output row: Jan and the viewer's
  // file (its picture is missing: a text button); no button for ".LGE".
  QToolButton* po = Button(form->tbEdit, "PO");
  ASSERT_NE(po, nullptr);
  EXPECT_EQ(po->toolTip().toStdString(), "PO...Policy file");
  EXPECT_NE(Button(form->tbOutput, "Jan"), nullptr);
  EXPECT_NE(Button(form->tbOutput, "N7tx0124.vtx"), nullptr);
  // The locked sub-menu's first record adds its own Jan button.
  EXPECT_EQ(form->tbOutput->findChildren<QToolButton*>().size(), 3);
  EXPECT_NE(Button(form->tbAsciiFiles, "Policy"), nullptr);
  // A caption is shortened in different ways: EKRE01IN.JAN keeps its extension as "Jan",
  // POLICY.XTR keeps its name as "Policy", and a name without an extension stays as it is.
  EXPECT_EQ(ShortFileCaption("EKRE01IN.JAN"), "Jan");
  EXPECT_EQ(ShortFileCaption("POLICY.XTR"), "Policy");
  EXPECT_EQ(ShortFileCaption("PO"), "PO");
  // A '#' item the user may not use shows only the first record of its file.
  QAction* locked = form->mnuN7->actions().back();
  ASSERT_NE(locked->menu(), nullptr);
  EXPECT_FALSE(locked->isEnabled());
  // Sub.mnu holds two items, but "&Ascii file" must not appear for a user who is locked out.
  EXPECT_EQ(Texts(locked->menu()->actions()), (std::vector<std::string>{"Print &Viewer"}));
  // No option record: no toolbar shown; a beta mark only for beta versions.
  EXPECT_FALSE(form->tbEdit->isVisible());
  EXPECT_FALSE(form->imgTooter->isVisible());
  // Saves a picture of the window for a person to look at. Nothing is compared with it, and a
  // failed save does not fail the test.
  form->grab().save(QString::fromStdString(vttest::BinPath("") + "../vtre05-window-plain.png"));
}

TEST_F(Window, ToolbarOptionsAreStoredAndTheCompanyCanBeNone) {
  // From the lowest bit up, the option bits stand for the Editor, DOS editor, Output and Ascii
  // file toolbars. 0b0101 therefore shows the first and the third.
  UserDefaults.SaveOption(0b0101);
  // A dot stands for no company, so the caption ends after the CF key and leaves out the company
  // number and name.
  CompanyCode = ".";
  ProgramInfo.Version = "d.24y";
  Quips("many");
  platform::SetFixedClock({2024, 3, 15, 10, 0, 0});
  Open("Sub.mnu");
  EXPECT_EQ(form->windowTitle().toStdString(), "Main Menu - cf1");
  EXPECT_TRUE(form->tbEdit->isVisible());
  EXPECT_FALSE(form->tbDOSEdit->isVisible());
  EXPECT_TRUE(form->tbOutput->isVisible());
  EXPECT_FALSE(form->tbAsciiFiles->isVisible());
  EXPECT_TRUE(form->imgTooter->isVisible());
  form->mnuAsciiFilesToolBar->trigger();
  EXPECT_TRUE(form->tbAsciiFiles->isVisible());
  form->mnuEditToolBar->trigger();
  form->mnuSaveToolBarConfigurationClick();
  // Loads the option again so that the check sees the stored value. Switching the Ascii toolbar on
  // and the Editor toolbar off turns 0101 into 1100.
  UserDefaults.LoadOption();
  EXPECT_EQ(UserDefaults.Option(), 0b1100);
  form->grab().save(QString::fromStdString(vttest::BinPath("") + "../vtre05-window.png"));
}

TEST_F(Window, SwitchesAndColours) {
  std::vector<std::string> args = {"vtre05", "ABC", "01", "CF1", "Test.mnu", "-s", "/C3", "-X"};
  std::vector<char*> argv;
  // The pointers refer to the buffers of the strings in args, so that vector must stay alive and
  // unchanged while the command line is in use. The list is built anew after args is assigned
  // again.
  for (auto& a : args) argv.push_back(a.data());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  MenuRun.RunOptions.TrxXtra = MenuRun.RunOptions.ValXtra = 0;
  ReadMenuSwitches();
  // The colour comes from "/C3" and the two Xtra options from "-X", so a switch may begin with
  // either a slash or a dash.
  EXPECT_EQ(MenuColourNumber, 3);
  EXPECT_EQ(MenuRun.RunOptions.TrxXtra, 1);
  EXPECT_EQ(MenuRun.RunOptions.ValXtra, 1);
  EXPECT_NE(Parameter(5), "-S");  // "-s" does not select the simple sign-on
  args = {"vtre05", "ABC", "01", "CF1", "Test.mnu", "x", "-C"};
  argv.clear();
  for (auto& a : args) argv.push_back(a.data());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  // Starts from a value other than 0, so the check proves that "-C" without a number really sets
  // the colour to 0 and does not just leave it alone.
  MenuColourNumber = 5;
  ReadMenuSwitches();
  EXPECT_EQ(MenuColourNumber, 0);
  MenuColourNumber = 3;
  Open("Sub.mnu");
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor("red"));
  EXPECT_EQ(form->pnlMain->palette().color(QPalette::Window), QColor("red"));
}

TEST_F(Window, PicturesGiveBitmapButtonsAndTheXKeyCloses) {
  fs::create_directories(tree + "/Images");
  // The picture is twice as wide as it is high, the left half green and the right half red, so one
  // pixel of the icon tells which half was used.
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::green);
  for (int x = 20; x < 40; ++x)
    for (int y = 0; y < 20; ++y) picture.setPixel(x, y, qRgb(255, 0, 0));
  ASSERT_TRUE(picture.save(QString::fromStdString(tree + "/Images/VIEWER.bmp"), "BMP"));
  // Bit 2 alone shows the Output toolbar, the row in which this picture button is placed.
  UserDefaults.SaveOption(0b0100);
  Open("Test.mnu");
  auto buttons = form->tbOutput->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->objectName().toStdString(), "bitmap:SOA");
  EXPECT_EQ(buttons[0]->text().toStdString(), "Soa");
  EXPECT_FALSE(buttons[0]->isEnabled());  // level 5 uses it
  // The left half of the picture is the icon.
  const QImage icon = buttons[0]->icon().pixmap(20, 20).toImage();
  // Point 10,10 is the middle of the 20 by 20 icon. Red here would mean that the right half had
  // been taken.
  EXPECT_EQ(icon.pixelColor(10, 10), QColor(Qt::green));
  // A picture that cannot be read gives a text button.
  vttest::WriteFile(tree + "/Images/VIEWER.bmp", "BM not a picture");
  QPixmap glyph;
  EXPECT_FALSE(LoadToolBarGlyph(tree + "/Images/VIEWER.bmp", glyph));
  // The X key closes the window when the window saw both its press and its
  // release with neither Alt nor Ctrl held.
  struct KeyCase {
    const char* title;
    bool pressed;
    Qt::KeyboardModifiers atPress, atRelease;
    bool closes;
  };
  const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  // The keys held at the press must be remembered: in "Alt let go before the X" the release alone
  // looks like a plain X, yet the window stays open. Shift does not count as a held key.
  for (const KeyCase& c : {KeyCase{"a release whose press went to another program", false, {}, {}, false},
                           KeyCase{"Ctrl+Alt held at such a release", false, {}, ctrlAlt, false},
                           KeyCase{"Alt+X, a run menu's accelerator", true, Qt::AltModifier, Qt::AltModifier, false},
                           KeyCase{"Alt let go before the X", true, Qt::AltModifier, {}, false},
                           KeyCase{"a shifted X", true, Qt::ShiftModifier, Qt::ShiftModifier, true},
                           KeyCase{"a plain X", true, {}, {}, true}}) {
    SCOPED_TRACE(c.title);
    // The shifted X closes the window, so it has to be shown again before the plain X can be
    // tested.
    form->show();
    ASSERT_TRUE(form->isVisible());
    if (c.pressed) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_X, c.atPress);
      QApplication::sendEvent(form, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, c.atRelease);
    QApplication::sendEvent(form, &release);
    EXPECT_EQ(form->isVisible(), !c.closes);
  }
}

// Each menu file is read once: a file that names itself, or a circle of
// files, gives its item an empty, disabled sub-menu and a warning.
TEST_F(Window, EachMenuFileIsReadOnce) {
  auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/menugen.py"), "circle", tree + "/Menus"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct Case {
    const char* menu;
    std::vector<std::string> items, subItems;
    std::string again;  // the file read twice
  };
  for (const Case& c : {Case{"Self.mnu", {"&File Manager", "&Again"}, {}, "Self.mnu"},
                        Case{"Ring.mnu", {"&File Manager", "&Sub menu"}, {"Print &Viewer", "&Back"}, "Ring.mnu"}}) {
    SCOPED_TRACE(c.menu);
    // Each case expects exactly one warning, so the boxes of the case before must not remain in
    // the log.
    ui->log.clear();
    Open(c.menu);
    EXPECT_EQ(Texts(form->mnuN7->actions()), c.items);
    QMenu* sub = form->mnuN7->actions().back()->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Texts(sub->actions()), c.subItems);
    // The item that names a file read already is left empty and disabled.
    QAction* again = c.subItems.empty() ? form->mnuN7->actions().back() : sub->actions().back();
    EXPECT_FALSE(again->isEnabled());
    ASSERT_NE(again->menu(), nullptr);
    EXPECT_TRUE(again->menu()->actions().empty());
    EXPECT_EQ(ui->log, (std::vector<std::string>{"Box||The menu file " + tree + "/Menus/" + c.again +
                                                 " is named again by a menu it is part of, or by a second menu: a "
                                                 "menu file is read once, so that item is left empty.|OK"}));
    EXPECT_NE(Trace().find("Read already : [" + tree + "/Menus/" + c.again + "]"), std::string::npos);
    form->hide();
    delete form;
    // Set to null so that TearDown, or the next turn of the loop, does not meet a deleted window.
    // The menus are cleared last, after the window built from them has gone.
    form = nullptr;
    ClearMenus();
  }
}

// ---- Quips ---------------------------------------------------------------------

TEST_F(Window, QuipFiles) {
  // A fixed seed makes the choice of quips the same on each run.
  std::mt19937 random(7);
  tQuipFile f;
  std::string text;
  Quips("many");
  const std::string before = vttest::ReadFile(SysDir + "Quips.vtx");
  ASSERT_TRUE(f.Open(SysDir + "Quips.vtx"));
  EXPECT_EQ(f.Count, 150);
  ASSERT_TRUE(f.ReadQuip(150, text));  // through offset block 2 at 426
  EXPECT_EQ(text, "Quip number 150: a quiet sea never made a skilled sailor.");
  ASSERT_TRUE(f.ReadQuip(1, text));
  EXPECT_EQ(text, "Quip number 1: a quiet sea never made a skilled sailor.");
  // Numbers run from 1 to Count, so 151 in a file of 150 must be refused.
  EXPECT_FALSE(f.ReadQuip(151, text));
  f.Close();

  Quips("long61");
  ASSERT_TRUE(f.Open(SysDir + "Quips.vtx"));
  EXPECT_EQ(PickQuip(f, random, text), 1);
  // Lines are at most 60 characters wide: 61 letters without a blank break after the sixtieth,
  // which leaves the B on a line of its own.
  EXPECT_EQ(tQuipFile::Lines(text), (std::vector<std::string>{std::string(60, 'A'), "B"}));
  f.Close();

  Quips("zeros");
  ASSERT_TRUE(f.Open(SysDir + "Quips.vtx"));
  // The picked number is still valid when the quip has no text, because the window uses it in its
  // caption. The text left from the file before must be cleared.
  const int n = PickQuip(f, random, text);
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 5);
  EXPECT_TRUE(text.empty());
  f.Close();

  Quips("len1300");
  ASSERT_TRUE(f.Open(SysDir + "Quips.vtx"));
  ASSERT_TRUE(f.ReadQuip(1, text));
  // A text of 1300 characters is cut at 1199 and still counts as read.
  EXPECT_EQ(text.size(), 1199u);
  f.Close();

  Quips("pastend");
  ASSERT_TRUE(f.Open(SysDir + "Quips.vtx"));
  // An entry that points past the end of the file fails by itself and clears the text. Quip 3 can
  // still be read afterwards, so one bad entry does not spoil the rest.
  EXPECT_FALSE(f.ReadQuip(2, text));
  EXPECT_TRUE(text.empty());
  ASSERT_TRUE(f.ReadQuip(3, text));
  EXPECT_EQ(text, "third");
  f.Close();

  Quips("oldversion");
  ASSERT_TRUE(f.Open(SysDir + "Quips.vtx"));
  EXPECT_EQ(f.Count, 2);
  f.Close();
  EXPECT_NE(vttest::ReadFile(SysDir + "Quips.vtx"), before);
}

TEST_F(Window, QuipShownWithAFixedClockAndNeverWritten) {
  UserLevel = '9';
  Quips("many");
  const std::string before = vttest::ReadFile(SysDir + "Quips.vtx");
  platform::SetFixedClock({2024, 3, 15, 10, 0, 0});
  Open("Sub.mnu");
  // The number depends on the clock, so the test takes it from the window and checks the button
  // and the text against it.
  const int first = form->CurrentQuipNumber;
  EXPECT_GE(first, 1);
  EXPECT_EQ(form->btnChangeQuip->text().toStdString(), "&Quip " + std::to_string(first));
  EXPECT_EQ(form->tmQuip->toPlainText().toStdString(),
            "Quip number " + std::to_string(first) + ": a quiet sea never made a skilled sailor.");
  // Adding and deleting stay hidden even for a user of level 9, who does get the button that
  // changes the quip.
  EXPECT_FALSE(form->btnAddQuip->isVisible());
  EXPECT_FALSE(form->btnDeleteQuip->isVisible());
  EXPECT_TRUE(form->btnChangeQuip->isVisible());
  form->QuipButtonClick();
  EXPECT_EQ(form->CurrentQuipNumber, first);  // the same clock, the same quip
  // The handlers are called directly because their buttons are hidden. The file must be byte for
  // byte the same afterwards.
  form->btnAddQuipClick();
  form->btnDeleteQuipClick();
  EXPECT_EQ(vttest::ReadFile(SysDir + "Quips.vtx"), before);

  // The file is exchanged while the window is open. The next click shows quip 1, so the file is
  // read again for each click and not kept from the start.
  Quips("one");
  form->QuipButtonClick();
  EXPECT_EQ(form->btnChangeQuip->text().toStdString(), "&Quip 1");
  Quips("zeros");
  form->QuipButtonClick();
  // A quip without text shows its number in place of the text, so the area is never blank.
  EXPECT_EQ(form->tmQuip->toPlainText().toStdString(), "Comment : " + std::to_string(form->CurrentQuipNumber));
}

TEST_F(Window, NoQuipFileHidesTheQuipArea) {
  // With the highest rights used in these tests, the missing file alone is the reason for the
  // hidden area.
  UserLevel = '9';
  Open("Sub.mnu");
  EXPECT_FALSE(form->tmQuip->isVisible());
  EXPECT_FALSE(form->tmQuip->isEnabled());
  EXPECT_FALSE(form->btnChangeQuip->isVisible());
  EXPECT_FALSE(form->btnAddQuip->isVisible());
}

// ---- Running items through the window -------------------------------------------

class WindowRun : public Window {
 protected:
  std::string bin, calls, oldPath, oldCwd;
  void SetUp() override {
    Window::SetUp();
    bin = dir / "bin";
    fs::create_directories(bin);
    calls = dir / "calls.txt";
    oldPath = std::getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    setenv("VT_CALLS", calls.c_str(), 1);
    oldCwd = fs::current_path().string();
    // The batch files are put in this folder and are found from the current directory, so the test
    // has to run inside it.
    fs::current_path(dir.path());
    MenuRun = tMenuRunState();
  }
  void TearDown() override {
    fs::current_path(oldCwd);
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("VT_STANDIN_SLEEP");
    Window::TearDown();
  }
  void StandIn(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    // Overwriting lets a test put the same name in place twice. The copy must be executable
    // whatever rights the source file has, which the next line takes care of.
    fs::copy_file(vttest::SourcePath("tests/programs/standin"), path, fs::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
  }
};

// A global flag lets the hook below be a lambda without captures.
bool g_rmCalled = false;

TEST_F(WindowRun, ClickingItemsRunsThem) {
  // The file name is in lower case while the menu names the program in mixed case, so finding it
  // must not depend on case. The batch names take their middle part, XX06, from the program name.
  StandIn(bin, "vtxx06p");
  StandIn(dir.path(), "Pre_XX06.Bat");
  StandIn(dir.path(), "PostXX06.Bat");
  Open("Test.mnu");
  // The Sub.mnu items come first in the Output row.
  QAction* viewer = nullptr;
  for (QAction* a : form->mnuN7->actions()) {
    if (a->text() == "&More") {
      EXPECT_FALSE(a->isEnabled()) << "its file is missing";
    }
  }
  InitializeMenus("Sub.mnu");
  MenuRecord* first = MenuList.Current;
  ASSERT_NE(first, nullptr);
  QMenu extra;
  viewer = extra.addAction("Print &Viewer");
  // The record belongs to the menu list, so the list must not be cleared before the item is
  // triggered. The run has finished when trigger() returns, which is why the calls can be read
  // straight away.
  QObject::connect(viewer, &QAction::triggered, [first] { ExecuteMenuOption(first); });
  viewer->trigger();
  const std::string cwd = fs::canonical(dir.path()).string();
  const std::string batch = "ABC\n01\nCF1\n0000\n" + CurrDir + "01/\n/Wait\nNORTHDIR\n?\nEKRE01IN.JAN\n--\n";
  // Each "done" line comes before the next program's name, which proves that the three run one
  // after another and never overlap. Both batch files get the same long argument list, the program
  // itself a short one.
  EXPECT_EQ(vttest::ReadFile(calls), "Pre_XX06.Bat\n" + cwd + "\n" + batch + "done Pre_XX06.Bat\nvtxx06p\n" + cwd +
                                         "\nABC\n01\nCF1\nEKRE01IN.JAN\n--\ndone vtxx06p\nPostXX06.Bat\n" + cwd +
                                         "\n" + batch + "done PostXX06.Bat\n");
  // A run-menu item with 'R' in caption character 5 opens the retention menu.
  g_rmCalled = false;
  SetUpRMHook = [] { g_rmCalled = true; };
  for (QAction* a : form->mnuN7->actions()) {
    // In "N7  R" the two letters and two blanks put the R at character 5, the place that is
    // tested.
    if (a->text() == "N7  R Retention run") a->trigger();
  }
  EXPECT_TRUE(g_rmCalled);
  SetUpRMHook = nullptr;
}

TEST_F(WindowRun, ClosingTheWindowEndsTheWait) {
  StandIn(bin, "vtxx00p");
  StandIn(dir.path(), "PostXX00.Bat");
  // The program would run for 20 seconds, longer than the 15 seconds allowed below. A pass
  // therefore means that closing the window ended the wait and not that the program finished.
  setenv("VT_STANDIN_SLEEP", "20", 1);
  Open("Test.mnu");
  QAction* manager = form->mnuN7->actions().front();
  ASSERT_EQ(manager->text().toStdString(), "&File Manager");
  // The window is closed once the program is under way.
  QTimer poll;
  // The pid file tells that the program has started. The timer fires during trigger(), which does
  // not return until the wait is over but keeps handling events.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!vttest::Exists(calls + ".vtxx00p.pid")) return;
    poll.stop();
    form->close();
  });
  poll.start(50);
  const auto start = std::chrono::steady_clock::now();
  manager->trigger();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  const std::string c = vttest::ReadFile(calls);
  EXPECT_NE(c.find("vtxx00p\n"), std::string::npos);
  // No "done" line may exist, since the program was still asleep when the wait ended.
  EXPECT_EQ(c.find("done vtxx00p"), std::string::npos);
  EXPECT_EQ(c.find("PostXX00.Bat"), std::string::npos) << "the rest of the run is cancelled";
}

}  // namespace
