// The two run menus in the main window over the main menu's units: docking,
// presets, the proposed dates and the date checks, the keys, and runs
// started by Process with the stand-ins of the run fixture. Policy exhibit
// files come from tools/pegen.py, menu files from tools/menugen.py.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include "core/dates.h"
#include "core/userdefaults.h"
#include "files/companysetup.h"
#include "forms/snapshot.h"
#include "programs/vtre05/launcher.h"
#include "programs/vtre05/mainform.h"
#include "programs/vtre05/runmenus.h"
#include "programs/vtre05/runoptions.h"
#include "programs/vtre05_runfixture.h"

namespace {

namespace fs = std::filesystem;
using vtre05test::Sequencer;
using Names = std::vector<std::string>;

// One run-options line: the key in 17 columns, then the value.
std::string Line(const std::string& key, const std::string& value) {
  // resize pads a short key with blanks and would cut one longer than 17 characters. TRXRUN gets
  // 11 blanks, so its value starts in column 18.
  std::string k = key;
  k.resize(17, ' ');
  return k + value + "\r\n";
}

// sendEvent delivers at once and straight to the widget, so no focus is needed, and the events may
// live on the stack. If the key starts a run, the call returns only when the handler does.
void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

// Sends the press alone, with no release. That is enough for the date edits, which react to the
// press, but it would not click a button.
void Click(QWidget* w) {
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Drives the real main window inside the test process. Much of the state is global (CF, MenuRun,
// the form pointers), so SetUp puts it into a known state and each test changes only what it needs
// before it opens a menu.
class RunMenus : public Sequencer {
 protected:
  Tfrmvtre05mf* form = nullptr;
  std::string pe;
  std::vector<std::string> windowEvents;

  void SetUp() override {
    Sequencer::SetUp();
    pe = dataDir + "PE";
    DefaultDirectory = tree + "/Default/";
    fs::create_directories(DefaultDirectory);
    CompanyName = "First Life Insurance Company";
    // A blank CF record marked as not opened: the presets then come from the defaults and the
    // run-options file until a test fills in the record and clears NotOpened.
    CF.Record.assign(kCFRecordLength, ' ');
    CF.NotOpened = true;
    CF.Calc.CapacityFileSorted = 0;
    // The options outlive a run, and tests in one process share them, so they start fresh here.
    MenuRun.RunOptions = tMenuRunOptions();
    // The reinsurance items: an SOA run ('S' in caption character 5) and a
    // plain one; the retention item of the test menu.
    std::string menu = vttest::ReadFile(tree + "/Menus/Test.mnu");
    // menugen prints one item to its standard output, which is appended to the test menu. The
    // result is saved as Run.mnu, leaving Test.mnu as the base fixture made it.
    for (const char* caption : {"N7  S SOA run", "N7  T Monthly run"}) {
      auto r = vttest::Run(
          {vttest::Python(), vttest::SourcePath("tools/menugen.py"), "item", "*RUN", "", "", "", caption, "NONE"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      menu += r.out;
    }
    vttest::WriteFile(tree + "/Menus/Run.mnu", menu);
    auto q = vttest::Run({vttest::Python(), vttest::SourcePath("tools/quipgen.py"), SysDir + "Quips.vtx", "many"});
    ASSERT_EQ(q.exitCode, 0) << q.err;
    InitializeMenus("Run.mnu");
    form = new Tfrmvtre05mf();
    SetUpMainWindow();
    form->resize(560, 420);
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // An open run menu is a child of the main form's panel, so it goes first, while its parent
    // still exists.
    if (N7_MenuForm) delete N7_MenuForm;
    if (frmRMMenu) delete frmRMMenu;
    if (form) {
      form->hide();
      delete form;
    }
    // These globals pointed to the form just deleted, so they are cleared before the base class
    // tears down the rest.
    frmvtre05mf = nullptr;
    WaitPanelParent = nullptr;
    Sequencer::TearDown();
  }
  // Dates are yyyymmdd, and the last one given is the prior run: 20231031 and 20231130 make
  // 30-Nov-2023 the prior date. The ASSERT leaves only this helper; the calling test goes on after
  // a failure.
  void WritePE(const std::vector<std::string>& dates) {
    std::vector<std::string> argv = {vttest::Python(), vttest::SourcePath("tools/pegen.py"), pe};
    argv.insert(argv.end(), dates.begin(), dates.end());
    auto r = vttest::Run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // Compares the whole text, blanks included, and returns null when no action matches.
  QAction* Item(const std::string& caption) {
    for (QAction* a : form->mnuN7->actions())
      if (a->text().toStdString() == caption) return a;
    return nullptr;
  }
  // Opens the menu through its action, as a user does, and returns the global form pointer. That
  // can be null if nothing opened, so callers check it before use.
  TN7_MenuForm* OpenReinsurance(const std::string& caption = "N7  T Monthly run") {
    QAction* item = Item(caption);
    EXPECT_NE(item, nullptr) << caption;
    if (item) item->trigger();
    QApplication::processEvents();
    return N7_MenuForm;
  }
  TfrmRMMenu* OpenRetention() {
    QAction* item = Item("N7  R Retention run");
    EXPECT_NE(item, nullptr);
    if (item) item->trigger();
    QApplication::processEvents();
    return frmRMMenu;
  }
  std::string Picture(const std::string& name) { return vttest::BinPath("") + "../" + name; }
};

TEST_F(RunMenus, TheReinsuranceMenuDocksInPlaceOfTheToolbarsAndGivesThemBack) {
  // The toolbar has to be on show beforehand, otherwise finding it hidden after docking would
  // prove nothing.
  form->mnuEditToolBar->setChecked(true);
  form->DisplayToolBars(true);
  ASSERT_TRUE(form->tbEdit->isVisible());
  ASSERT_TRUE(form->tmQuip->isEnabled());
  TN7_MenuForm* m = OpenReinsurance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parentWidget(), form->pnlMain);
  EXPECT_EQ(m->geometry(), QRect(0, 0, form->pnlMain->width() - 1, form->pnlMain->height() - 1));
  EXPECT_EQ(m->Caption->text().toStdString(), "N7 - Reinsurance Menu");
  EXPECT_FALSE(form->tbEdit->isVisible());
  EXPECT_FALSE(form->mnuView->menuAction()->isEnabled());
  EXPECT_FALSE(form->mnuN7Action->isEnabled());
  EXPECT_FALSE(form->mnuFile->menuAction()->isVisible());
  EXPECT_FALSE(form->mnuHalt->isVisible());
  for (QWidget* w : {static_cast<QWidget*>(form->tmQuip), static_cast<QWidget*>(form->btnAddQuip),
                     static_cast<QWidget*>(form->btnDeleteQuip), static_cast<QWidget*>(form->btnChangeQuip)})
    EXPECT_FALSE(w->isVisible());
  // Captions and hints as the user sees them.
  EXPECT_EQ(m->N7_TrxRun->text().toStdString(), "Run &Transactions");
  EXPECT_EQ(m->N7_TrxReprint->toolTip().toStdString(), "Rebuild transaction Reports");
  EXPECT_EQ(m->n7_ValNoRun->text().toStdString(), "No V&aluation");
  EXPECT_EQ(m->N7_ValFile_Stat->text().toStdString(), "SOA File - Statutor&y");
  EXPECT_EQ(m->N7Process->text().toStdString(), "&Process");
  EXPECT_EQ(m->N7Process->toolTip().toStdString(), "Begin Processing (or press F10)");
  EXPECT_TRUE(SaveWindowPicture(form, Picture("vtre05-reinsurance-menu.png")));
  // A second run item while a menu is open opens nothing more.
  OpenRetention();
  EXPECT_EQ(frmRMMenu, nullptr);

  m->close();
  QApplication::processEvents();
  // close only queues the form's deletion, and processEvents does not carry out deferred deletes
  // here. Sending them explicitly is what destroys the form, so that N7_MenuForm can be checked
  // for null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(N7_MenuForm, nullptr);
  EXPECT_TRUE(form->mnuView->menuAction()->isEnabled());
  EXPECT_TRUE(form->mnuN7Action->isEnabled());
  EXPECT_TRUE(form->mnuFile->menuAction()->isVisible());
  EXPECT_TRUE(form->tmQuip->isVisible());
  EXPECT_TRUE(form->btnChangeQuip->isVisible());
}

TEST_F(RunMenus, PresetsAndTheGroupsEachHalfShows) {
  struct Case {
    std::string title;
    // Low 16 bits of the CF option word, written into the record below; -1 leaves the record
    // unused.
    int word;  // -1: the CF file is not open
    std::string file;
    uint8_t xtra;
    std::string checked;
  };
  // With the CF file closed, a case changes only the buttons its option names and the rest keep
  // the defaults. With it open, clear bits count too: 0x18 sets no transaction bit, so N7_TrxNoRun
  // is expected. That same 0x18 gives the Stat file, while 0xEE, which has 0x08 but not 0x10,
  // gives Tax.
  const std::vector<Case> cases = {
      {"defaults", -1, "", 0, "N7_TrxRun N7_TrxDetail N7_TrxFile_None N7_ValRun N7_ValNoDetail N7_ValFile_None "},
      {"every CF bit", 0x80 | 0x40 | 0x20 | 0x08 | 0x04 | 0x02, "", 0,
       "N7_TrxRun N7_TrxDetail N7_TrxFile N7_ValRun N7_ValDetail N7_ValFile_Tax "},
      {"both valuation bits", 0x18, "", 0,
       "N7_TrxNoRun N7_TrxNoDetail N7_TrxFile_None n7_ValNoRun N7_ValNoDetail N7_ValFile_Stat "},
      {"TRXRUN 3 is no reprint", -1, Line("TRXRUN", "3"), 0,
       "N7_TrxNoRun N7_TrxDetail N7_TrxFile_None N7_ValRun N7_ValNoDetail N7_ValFile_None "},
      {"EKRE05 VAL run, detail, SOA", -1, Line("EKRE05 VAL", "RUN  DETAIL SOA"), 0,
       "N7_TrxRun N7_TrxDetail N7_TrxFile_None N7_ValRun N7_ValDetail N7_ValFile_Stat "},
      {"EKRE05 VAL print only", -1, Line("EKRE05 VAL", "X PRINT"), 0,
       "N7_TrxRun N7_TrxDetail N7_TrxFile_None n7_ValNoRun N7_ValNoDetail N7_ValFile_None "},
      {"the Xtra options", -1, "", 1,
       "N7_TrxRun N7_TrxDetail N7_TrxFile_None N7_ValRun N7_ValNoDetail N7_ValFile_None cbxTrxXtra cbxValXtra "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    if (c.word >= 0) {
      // The word is stored low byte first: 0xEE puts EE at index 58 and 00 at index 59.
      CF.Record[58] = static_cast<char>(c.word & 0xFF);
      CF.Record[59] = static_cast<char>(c.word >> 8);
      CF.NotOpened = false;
    } else {
      CF.NotOpened = true;
    }
    // Removes the file of the case before, so a case with no options text runs with no options
    // file at all.
    fs::remove(work + "/vtREXX.CNF");
    if (!c.file.empty()) vttest::WriteFile(work + "/vtREXX.CNF", c.file);
    MenuRun.RunOptions.TrxXtra = MenuRun.RunOptions.ValXtra = c.xtra;
    TN7_MenuForm* m = OpenReinsurance();
    ASSERT_NE(m, nullptr);
    // findChildren returns widgets in the order of the object tree, not of the expected list, so
    // both sides are split at blanks and sorted before they are compared.
    auto sorted = [](const std::string& names) {
      std::istringstream in(names);
      std::vector<std::string> out;
      for (std::string w; in >> w;) out.push_back(w);
      std::sort(out.begin(), out.end());
      return out;
    };
    std::string got;
    for (QAbstractButton* b : m->findChildren<QAbstractButton*>())
      if (b->isCheckable() && b->isChecked()) got += b->objectName().toStdString() + " ";
    const std::vector<std::string> have = sorted(got), want = sorted(c.checked);
    EXPECT_EQ(have, want);
    EXPECT_FALSE(m->N7_TrxReprint->isChecked());
    // Each half's groups are visible exactly when its no-run button is not
    // checked, whatever the user clicks.
    for (QRadioButton* b : {m->N7_TrxNoRun, m->N7_TrxRun, m->N7_TrxReprint, m->N7_TrxNoRun}) {
      b->click();
      for (QWidget* w : {static_cast<QWidget*>(m->N7_TrxDetailX), static_cast<QWidget*>(m->N7_TrxFileX),
                         static_cast<QWidget*>(m->cbxTrxXtra)})
        EXPECT_EQ(w->isVisible(), b != m->N7_TrxNoRun) << b->objectName().toStdString();
    }
    for (QRadioButton* b : {m->n7_ValNoRun, m->N7_ValRun, m->N7_ValReprint, m->n7_ValNoRun}) {
      b->click();
      for (QWidget* w : {static_cast<QWidget*>(m->N7_ValDetailX), static_cast<QWidget*>(m->N7_ValFileX),
                         static_cast<QWidget*>(m->cbxValXtra)})
        EXPECT_EQ(w->isVisible(), b != m->n7_ValNoRun) << b->objectName().toStdString();
    }
    m->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(N7_MenuForm, nullptr);
  }
}

TEST_F(RunMenus, ProposedDatesStepsAndPriorDates) {
  struct Case {
    std::string title;
    std::vector<std::string> pe;  // empty: no PE file
    std::string reinsuranceLabel, retentionLabel, proposed;
  };
  // The fixed clock says 15 March 2024.
  const std::vector<Case> cases = {
      {"no PE file", {}, "No Prior Run Date Exists", "No Prior Run Date", "31-Mar-2024"},
      {"30 November", {"20231031", "20231130"}, "30-Nov-2023", "30-Nov-2023", "31-Dec-2023"},
      {"31 January", {"20240131"}, "31-Jan-2024", "31-Jan-2024", "29-Feb-2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove(pe);
    if (!c.pe.empty()) WritePE(c.pe);
    TN7_MenuForm* m = OpenReinsurance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->N7_PriorRunDate->text().toStdString(), c.reinsuranceLabel);
    EXPECT_EQ(m->N7_RunDate->text().toStdString(), c.proposed);
    // Positions count year x 12 + month, so 30000 is December 2499 (2499 x 12 + 12).
    EXPECT_EQ(m->UpDown1->Max, 30000);
    EXPECT_EQ(m->UpDown1->Position, UpDownPosition(MenuRun.RunDate));
    // Page Down and Page Up step a month; a click into the edit proposes
    // the month after the prior run again.
    Key(m->N7_RunDate, Qt::Key_PageDown);
    const std::string next = m->N7_RunDate->text().toStdString();
    // Sent to a radio button instead of the edit: the page keys must work from other controls of
    // the menu too.
    Key(m->N7_TrxRun, Qt::Key_PageUp);
    EXPECT_EQ(m->N7_RunDate->text().toStdString(), c.proposed);
    // Steps away from the proposed date first, so that the click has something to put back.
    Key(m->N7_RunDate, Qt::Key_PageUp);
    Click(m->N7_RunDate);
    EXPECT_EQ(m->N7_RunDate->text().toStdString(), c.proposed);
    // The click has set RunDate back to the proposed date. Day 31 stands for the end of the month,
    // so 20240229 becomes 20240231 before the month is added; adding to the 29th itself could miss
    // the end of March.
    EXPECT_EQ(DateToText(AddMonths(MenuRun.RunDate / 100 * 100 + 31, 1), 4), next);
    m->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TfrmRMMenu* r = OpenRetention();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Caption->text().toStdString(), "N7 - Retention Management Menu");
    EXPECT_EQ(r->lblPriorRunDate->text().toStdString(), c.retentionLabel);
    EXPECT_EQ(r->edtRunDate->text().toStdString(), c.proposed);
    // The retention menu keeps the date it proposed apart from the current one; on opening, the
    // two are equal.
    EXPECT_EQ(MenuRun.InitialRMRunDate, MenuRun.RunDate);
    Key(r->edtRunDate, Qt::Key_PageDown);
    EXPECT_EQ(r->edtRunDate->text().toStdString(), next);
    Click(r->edtRunDate);
    EXPECT_EQ(r->edtRunDate->text().toStdString(), c.proposed);
    r->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The up-down: year x 12 + month.
  TN7_MenuForm* m = OpenReinsurance();
  ASSERT_NE(m, nullptr);
  // Months count from 1 to 12, so December is the case to watch: 24300 divides evenly by 12 into
  // 2025 but means 2024 x 12 + 12, December 2024. The next position, 24301, is January 2025.
  for (auto [position, text] : {std::pair{24300, "31-Dec-2024"}, std::pair{24301, "31-Jan-2025"}}) {
    // Starts one below, so that a single click on Up lands on the position under test.
    m->UpDown1->Position = position - 1;
    m->UpDown1->Up->click();
    EXPECT_EQ(m->UpDown1->Position, position);
    EXPECT_EQ(m->N7_RunDate->text().toStdString(), text);
  }
  m->UpDown1->Down->click();
  EXPECT_EQ(m->N7_RunDate->text().toStdString(), "31-Dec-2024");
}

TEST_F(RunMenus, RunDatesThatAreRefused) {
  WritePE({"20240131"});
  struct Case {
    std::string text;
    std::string box;  // "" none: the run starts
  };
  // The invalid texts fail in different ways: a month 13, a day February lacks, in digits and with
  // a month name, a word, and nothing at all. The last case is a valid date, but before the prior
  // run of 31 January 2024.
  const std::vector<Case> cases = {
      {"13/5/2024", "Box||Run Date is not a valid date: 13/5/2024|OK"},
      {"20241305", "Box||Run Date is not a valid date: 20241305|OK"},
      {"20240231", "Box||Run Date is not a valid date: 20240231|OK"},
      {"31-Feb-2024", "Box||Run Date is not a valid date: 31-Feb-2024|OK"},
      {"NOT SET", "Box||Run Date is not a valid date: NOT SET|OK"},
      {"", "Box||Run Date is not a valid date: |OK"},
      {"31-Dec-2023", "Box||Report Date Must be later than 31-Jan-2024|Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Boxes reads this log, so it is emptied before each menu to make the count of one belong to
    // this attempt.
    ui->log.clear();
    TN7_MenuForm* m = OpenReinsurance();
    ASSERT_NE(m, nullptr);
    m->N7_RunDate->setText(QString::fromStdString(c.text));
    m->N7Process->click();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], c.box);
    EXPECT_EQ(N7_MenuForm, m);  // the menu stays
    EXPECT_TRUE(m->N7Process->isEnabled());
    EXPECT_FALSE(form->mnuHalt->isVisible());
    EXPECT_EQ(Programs(), Names{});
    m->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (c.box.find("later than") != std::string::npos) continue;  // the retention menu has no such check
    ui->log.clear();
    TfrmRMMenu* r = OpenRetention();
    ASSERT_NE(r, nullptr);
    r->edtRunDate->setText(QString::fromStdString(c.text));
    // Here the run is asked for with F10 from inside the edit, so the date check is also covered
    // on the keyboard path.
    Key(r->edtRunDate, Qt::Key_F10);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], c.box);
    EXPECT_EQ(frmRMMenu, r);
    EXPECT_EQ(Programs(), Names{});
    r->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(RunMenus, ProcessRunsTheMonthAndClosesTheMenu) {
  // The presets the full run of the golden file uses; the prior run a
  // month before the proposed date.
  WritePE({"20231231"});
  vttest::WriteFile(work + "/vtREXX.CNF", Line("EKRE05 TRX", "RUN  DETAIL SOA") + Line("EKRE05 VAL", "RUN  DETAIL SOA"));
  const std::string before = vttest::ReadFile(work + "/vtREXX.CNF");
  TN7_MenuForm* m = OpenReinsurance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->N7_RunDate->text().toStdString(), "31-Jan-2024");
  bool haltSeen = false, minimisedSeen = false;
  int secondTries = 0;
  QTimer poll;
  // The click on Process returns only after the run has ended. What happens during the run can be
  // seen only from this timer, which fires while the run handles events.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The menu is destroyed at the end of a run, and the timer may still fire after that.
    if (!N7_MenuForm) return;
    haltSeen = haltSeen || form->mnuHalt->isVisible();
    minimisedSeen = minimisedSeen || form->isMinimized();
    // The process id file shows that EKVL01 has started. The counter goes up before the extra
    // attempts, so a timer event nested inside them can't start them again.
    if (fs::exists(calls + ".EKVL01.pid") && secondTries == 0) {
      // A second Process and F10 during the run do nothing.
      ++secondTries;
      EXPECT_FALSE(N7_MenuForm->N7Process->isEnabled());
      N7_MenuForm->N7Process->click();
      Key(N7_MenuForm->N7_RunDate, Qt::Key_F10);
      // A click on a disabled button does nothing in Qt, so the handler is also called directly:
      // it must refuse a second run by itself.
      N7_MenuForm->ProcessClick();
    }
  });
  setenv("VT_SLEEP_NAME", "EKVL01", 1);
  setenv("VT_SLEEP", "1", 1);
  poll.start(20);
  m->N7Process->click();
  poll.stop();
  EXPECT_TRUE(haltSeen);
  EXPECT_EQ(secondTries, 1);
  // This local hides the fixture's member of the same name, the path of the calls file, from here
  // on. The exact match with the golden file also proves that the second attempts started no
  // program.
  std::string calls = Calls();
  // The EKVL01 stand-in's process id file is no call.
  EXPECT_EQ(calls, vttest::ReadFile(vttest::SourcePath("tests/data/vtre05/fullrun-calls.txt")));
  EXPECT_EQ(Boxes(), (Names{"Box||Transactions Valuation  completed|OK"}));
  // The menu is gone, the menus and quips are back, "HALT!" hidden, the
  // toolbars reset as at start-up (hidden).
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(N7_MenuForm, nullptr);
  EXPECT_FALSE(form->mnuHalt->isVisible());
  EXPECT_TRUE(form->mnuN7Action->isEnabled());
  EXPECT_FALSE(form->tbEdit->isVisible());
  // The options the run took from the buttons.
  const tMenuRunOptions& o = MenuRun.RunOptions;
  // The mode numbers differ between the halves: the same word RUN in the options file ends as 1 in
  // TrxMode and as 2 in ValMode.
  EXPECT_EQ(std::vector<int>({o.TrxMode, o.TrxDetail, o.TrxSOAFile, o.TrxXtra, o.ValMode, o.ValDetail, o.ValSOAFile,
                              o.ValXtra}),
            std::vector<int>({1, 1, 1, 0, 2, 1, 1, 0}));
  // The window was minimised during the run and restored after it.
  EXPECT_TRUE(minimisedSeen);
  EXPECT_FALSE(form->isMinimized());
  // The run-options file is only read: its bytes are as they were.
  EXPECT_EQ(vttest::ReadFile(work + "/vtREXX.CNF"), before);
}

TEST_F(RunMenus, F10StartsWithoutHaltAndHaltSkipsTheLaterSteps) {
  WritePE({"20231231"});
  // TRXRUN 2 leaves the transactions out, so the run goes on to the valuation and the message box
  // names only that.
  vttest::WriteFile(work + "/vtREXX.CNF", Line("TRXRUN", "2"));
  TN7_MenuForm* m = OpenReinsurance();
  ASSERT_NE(m, nullptr);
  bool haltSeen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    haltSeen = haltSeen || form->mnuHalt->isVisible();
    if (!fs::exists(calls + ".EKVL01.pid")) return;
    // Stopped before the trigger, so HALT! is given only once.
    poll.stop();
    form->mnuHalt->trigger();
  });
  setenv("VT_SLEEP_NAME", "EKVL01", 1);
  setenv("VT_SLEEP", "1", 1);
  poll.start(20);
  Key(m->N7_TrxRun, Qt::Key_F10);
  EXPECT_FALSE(haltSeen);
  // EKVL01 was already running when the halt came, so it is listed, and nothing may follow it.
  EXPECT_EQ(Programs(), (Names{"EKXX02", "vtXX04p", "EKVL01"}));
  EXPECT_EQ(Boxes(), (Names{"Box||Valuation  failed to complete|OK"}));
}

TEST_F(RunMenus, AnSOARunGivesTheBatchFilesItsModeLetter) {
  WritePE({"20231231"});
  vttest::WriteFile(dataDir + "T$POSrt.IDX", std::string(8000, '\0'));
  // Before the first run the options come from the program's own file,
  // afterwards from the file named by the CF key.
  vttest::WriteFile(work + "/vtREXX.CNF", Line("TRXRUN", "2"));
  vttest::WriteFile(work + "/CF1", Line("TRXRUN", "2"));
  fs::copy_file(vttest::SourcePath("tests/programs/vtre05runstandin"), work + "/Pre_VL01.Bat");
  // The letter depends on the fifth character of the caption: "N7  S SOA run" has S there and
  // passes S, while the T of the monthly run passes a question mark.
  for (const auto& [caption, letter] : {std::pair<std::string, std::string>{"N7  S SOA run", "S"},
                                        std::pair<std::string, std::string>{"N7  T Monthly run", "?"}}) {
    SCOPED_TRACE(caption);
    fs::remove(calls);
    TN7_MenuForm* m = OpenReinsurance(caption);
    ASSERT_NE(m, nullptr);
    m->N7Process->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The batch file's arguments: prefix words, mmyy, the company folder,
    // the wait switch, the directory code, then the mode letter.
    std::istringstream in(vttest::ReadFile(calls));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Pre_VL01.Bat");
    EXPECT_EQ(lines[9], letter);
  }
}

TEST_F(RunMenus, TheRetentionMenuPresetsAndRuns) {
  struct Case {
    std::string title;
    uint8_t sorted;
    int pageDowns;
    std::string firstCalls;
  };
  const std::vector<Case> cases = {
      {"proposed date, unsorted capacity file", 0, 0, "vtXX04p EKRM01:1 EKRM02:20240131"},
      {"another date, sorted capacity file", 1, 1, "EKRM01:20240229 EKRM02:20240229"},
  };
  WritePE({"20231231"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove(calls);
    ui->log.clear();
    CF.Calc.CapacityFileSorted = c.sorted;
    // Neither outcome of the run is 7, so the check at the end proves that the run stored the
    // choice itself: 0 for no sort, 1 for sort.
    MenuRun.RunOptions.RMSortFile = 7;
    TfrmRMMenu* r = OpenRetention();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->btnRM01run->isChecked());
    EXPECT_TRUE(r->btnReports->isChecked());
    EXPECT_EQ(r->btnNoSort->isChecked(), c.sorted != 0);
    EXPECT_EQ(r->btnSortFile->isChecked(), c.sorted == 0);
    EXPECT_EQ(r->btnProcess->toolTip().toStdString(), "Begin Processing");
    if (c.title.find("proposed") != std::string::npos) {
      EXPECT_TRUE(SaveWindowPicture(form, Picture("vtre05-retention-menu.png")));
    }
    for (int i = 0; i < c.pageDowns; ++i) Key(r->edtRunDate, Qt::Key_PageDown);
    r->btnProcess->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmRMMenu, nullptr);
    // Each program with the word after the CF key.
    std::istringstream in(vttest::ReadFile(calls));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::string got;
    for (size_t i = 0; i < lines.size(); ++i) {
      // A line "--" ends each call, so a name is the first line or the one after "--". The word
      // wanted is five lines below the name; vtXX04p is listed by name alone, and the bound keeps
      // a short last call from reading past the end.
      if (i == 0 || lines[i - 1] == "--") {
        got += (got.empty() ? "" : " ") + lines[i];
        if (lines[i] != "vtXX04p" && i + 5 < lines.size()) got += ":" + lines[i + 5];
      }
    }
    EXPECT_EQ(got, c.firstCalls);
    EXPECT_EQ(Boxes(), (Names{"Box||Retention Management  completed|OK"}));
    EXPECT_EQ(MenuRun.RunOptions.RMSortFile, c.sorted ? 0 : 1);
  }
}

}  // namespace
