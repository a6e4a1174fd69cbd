/*
 * Runs the two menus, reinsurance and retention, that the user fills in before a run.
 * SetUpReinsurance or SetUpRM creates a form, docks it in the main window and fills it from
 * MenuRun. The Process button and F10 both reach Processing, whose RunOnce guard calls back into
 * the main window; there the form is read into MenuRun, the run is started and Finish closes the
 * form. MenuRun.RunDate, a yyyymmdd number, is the date both forms work on, and UpdateMonth brings
 * the date edit and the up-down position in line with it.
 */
#include "programs/vtre05/runmenus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/dates.h"
#include "core/errorobject.h"
#include "files/cfrecord.h"
#include "files/datetext.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "programs/vtre05/mainform.h"
#include "programs/vtre05/runoptions.h"
#include "programs/vtre05/runstate.h"
#include "programs/vtre05/sequencer.h"
#include "records/policyexhibit.h"

// Set by the form's constructor and cleared by its destructor. SetUpReinsurance and SetUpRM both
// return while either pointer is set, so the two forms they make are not open together.
TN7_MenuForm* N7_MenuForm = nullptr;
TfrmRMMenu* frmRMMenu = nullptr;

namespace {

QString Q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

std::string DateText(int32_t date) { return DateToText(date, 4); }

int32_t MonthEnd(int32_t year, int32_t month) {
  return year * 10000 + month * 100 + DaysInMonth(static_cast<uint8_t>(month), year);
}

int32_t EndOfThisMonth() {
  const platform::DateTime now = platform::Now();
  return MonthEnd(now.year, now.month);
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr) {
  auto* b = new QRadioButton(caption, parent);
  b->setObjectName(name);
  if (hint) b->setToolTip(hint);
  return b;
}

// A group box of buttons stacked top to bottom.
QGroupBox* Group(QWidget* parent, const char* name, const char* title, std::initializer_list<QWidget*> items) {
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(name);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(6, 2, 6, 2);
  column->setSpacing(0);
  for (QWidget* w : items) {
    // Qt makes radio buttons with the same parent exclude each other. The buttons are created on
    // the form, so moving them into the box is what gives each group its own choice; without it a
    // click in one group would clear the others.
    w->setParent(box);
    column->addWidget(w);
  }
  return box;
}

QWidget* Panel(QWidget* parent, const char* name) {
  auto* p = new QWidget(parent);
  p->setObjectName(name);
  return p;
}

// Docks `form` into the main window's client panel in place of the
// toolbars.
void Dock(QWidget* form) {
  Tfrmvtre05mf* main = frmvtre05mf;
  main->RemoveToolBars();
  QWidget* panel = main->pnlMain;
  QPalette colours = form->palette();
  colours.setColor(QPalette::Window, panel->palette().color(QPalette::Window));
  form->setPalette(colours);
  form->setAutoFillBackground(true);
  form->setGeometry(0, 0, std::max(1, panel->width() - 1), std::max(1, panel->height() - 1));
  // The panel grows when the toolbars above it go: the form follows it.
  panel->installEventFilter(form);
  form->show();
  form->raise();
}

}  // namespace

// ---- Dates -----------------------------------------------------------------

int32_t ProposedRunDate(int32_t prior) {
  if (prior >= 19000000) {
    // Only the year and month of the AddMonths result are kept; the day is replaced by the length
    // of the new month. A prior date of 20240131 moves to February 2024 and gives 20240229.
    const int32_t next = AddMonths(prior, 1);
    return next / 100 * 100 + DaysInMonth(static_cast<uint8_t>(next / 100 % 100), next / 10000);
  }
  return EndOfThisMonth();
}

bool RunDateFromText(const std::string& text, int32_t& date) {
  int32_t d = 0;
  // The flag is global, so it is cleared before the parse; one left over from an earlier text
  // would refuse a good date. A text the parser had to adjust is not accepted, and `date` is
  // written only when every check has passed.
  DateTextAdjusted = false;
  if (!ParseDateText(text, d) || DateTextAdjusted) return false;
  const int32_t year = d / 10000, month = d / 100 % 100, day = d % 100;
  if (year < 1800 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(static_cast<uint8_t>(month), year)) return false;
  date = d;
  return true;
}

// Counts months from year 0, so one step of the up-down is one month, over the end of a year too:
// 20241231 gives 24300 and 20250131 gives 24301.
int UpDownPosition(int32_t date) { return date / 10000 * 12 + date / 100 % 100; }

// Reverses UpDownPosition. December lands on a multiple of 12: 24300 divides to year 2025 and
// month 0, which is turned back into month 12 of 2024. Position 24302 gives 2025 and 2, so
// 20250228.
int32_t MonthEndOfPosition(int position) {
  int month = position % 12;
  int year = position / 12;
  if (month == 0) {
    month = 12;
    --year;
  }
  return MonthEnd(year, month);
}

void ReadPriorRunDate() {
  PriorRunDate(MenuRun.PriorDate);
  ShowPriorRunDate();
}

void ShowPriorRunDate() {
  if (!N7_MenuForm || !N7_MenuForm->N7_PriorRunDate) return;
  N7_MenuForm->N7_PriorRunDate->setText(
      MenuRun.PriorDate < 18000001 ? QString("No Prior Run Date Exists") : Q(DateText(MenuRun.PriorDate)));
}

// ---- The up-down --------------------------------------------------------------

TvtUpDown::TvtUpDown(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  Up = new QToolButton(this);
  Up->setArrowType(Qt::UpArrow);
  Down = new QToolButton(this);
  Down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {Up, Down}) {
    b->setFixedSize(17, 12);
    // With no focus on the arrows, a click leaves the cursor in the date edit and does not set off
    // its FocusOut handling.
    b->setFocusPolicy(Qt::NoFocus);
    column->addWidget(b);
  }
  connect(Up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(Down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Position is settled before onClick runs, since the handler reads it back. The call is made at
// the limits too: a step down at 0 stays at 0 and still reports.
void TvtUpDown::Step(int n) {
  Position = std::clamp(Position + n, 0, Max);
  if (onClick) onClick();
}

// ---- What both menus share -------------------------------------------------------

TvtRunMenu::TvtRunMenu(QWidget* parent, const std::string& caption, const char* name) : QWidget(parent) {
  setObjectName(name);
  // close() also deletes the form, and the derived destructor then clears its global pointer,
  // which lets a new menu be opened. Qt defers the deletion to the event loop, so RunOnce can
  // still use the members after Finish.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(caption));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  auto* strip = Panel(this, "CaptionStrip");
  strip->setAutoFillBackground(true);
  strip->setStyleSheet("#CaptionStrip { background: navy; } QLabel { color: white; font-weight: bold; }");
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(4, 1, 1, 1);
  Caption = new QLabel(Q(caption), strip);
  CloseButton = new QToolButton(strip);
  CloseButton->setObjectName("CloseButton");
  CloseButton->setText(QString::fromUtf8("\u00D7"));
  CloseButton->setToolTip("Close this menu");
  CloseButton->setFocusPolicy(Qt::NoFocus);
  connect(CloseButton, &QToolButton::clicked, this, [this] {
    if (!running_) close();
  });
  stripRow->addWidget(Caption, 1);
  stripRow->addWidget(CloseButton);
  column->addWidget(strip);
}

TvtRunMenu::~TvtRunMenu() = default;

void TvtRunMenu::BuildRunDateRow(QWidget* panel, const char* editName, const char* upDownName,
                                 const char* processName) {
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(6, 2, 6, 2);
  auto* label = new QLabel("Run Date", panel);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  RunDateEdit = new QLineEdit(panel);
  RunDateEdit->setObjectName(editName);
  RunDateEdit->setFixedWidth(110);
  RunDateEdit->setFont(bold);
  UpDown = new TvtUpDown(panel);
  UpDown->setObjectName(upDownName);
  // The top position stands for December 2499, which MonthEndOfPosition turns into 24991231.
  UpDown->Max = 30000;
  UpDown->onClick = [this] { UpDownClick(); };
  ProcessButton = new QPushButton("&Process", panel);
  ProcessButton->setObjectName(processName);
  ProcessButton->setAutoDefault(false);
  connect(ProcessButton, &QPushButton::clicked, this, [this] { ProcessClick(); });
  row->addWidget(label);
  row->addWidget(RunDateEdit);
  row->addWidget(UpDown);
  row->addStretch(1);
  row->addWidget(ProcessButton);
  RunDateEdit->installEventFilter(this);
  WatchKeys(RunDateEdit);
  EditColours(false);
}

void TvtRunMenu::WatchKeys(QWidget* w) { w->installEventFilter(this); }

// Sees the events of the widgets given to WatchKeys and, through Dock, those of the panel the form
// sits in. Keys are taken on release; the ones acted on return true and go no further, while other
// events are passed on. The tests on `watched` are needed because one filter serves them all: a
// Resize may come from a button as well as from the panel.
bool TvtRunMenu::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyRelease: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ProcessButton->setFocus();
        return true;
      }
      if (key == Qt::Key_PageUp) {
        UpdateMonth(-1);
        return true;
      }
      if (key == Qt::Key_PageDown) {
        UpdateMonth(1);
        return true;
      }
      if (key == Qt::Key_F10) {
        Processing();
        return true;
      }
      break;
    }
    case QEvent::Resize:
      if (watched == parentWidget())
        setGeometry(0, 0, std::max(1, parentWidget()->width() - 1), std::max(1, parentWidget()->height() - 1));
      break;
    case QEvent::MouseButtonPress:
      if (watched == RunDateEdit) RunDateClick();
      break;
    case QEvent::FocusIn:
      if (watched == RunDateEdit) EditColours(true);
      break;
    case QEvent::FocusOut:
      if (watched == RunDateEdit) {
        // The text read back and shown as a date; a text that is no date
        // stays as typed for Process to refuse.
        int32_t date = 0;
        if (RunDateFromText(RunDateEdit->text().toStdString(), date)) {
          MenuRun.RunDate = date;
          RunDateEdit->setText(Q(DateText(date)));
        }
        EditColours(false);
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TvtRunMenu::EditColours(bool focused) {
  QPalette p = RunDateEdit->palette();
  const QPalette standard = QApplication::palette();
  p.setColor(QPalette::Base, focused ? QColor(Qt::gray) : standard.color(QPalette::Base));
  p.setColor(QPalette::Text, focused ? standard.color(QPalette::Base) : leftTextColour_);
  RunDateEdit->setPalette(p);
}

void TvtRunMenu::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowOptions(false);
}

// A close is refused during a run unless Finish asked for it. Finish is called from inside the
// run, with running_ still true, so it sets closing_ first to get through.
void TvtRunMenu::closeEvent(QCloseEvent* event) {
  if (running_ && !closing_) {
    event->ignore();
    return;
  }
  closing_ = true;
  ShowOptions(true);
  event->accept();
}

void TvtRunMenu::ShowOptions(bool on) {
  Tfrmvtre05mf* main = frmvtre05mf;
  if (!main) return;
  main->mnuView->menuAction()->setEnabled(on);
  if (main->mnuN7Action) main->mnuN7Action->setEnabled(on);
  main->mnuFile->menuAction()->setVisible(on);
  // The quip controls are touched only where the quip box is enabled; otherwise they stay as they
  // are, also when the menu closes.
  if (main->tmQuip->isEnabled()) {
    for (QWidget* w : {static_cast<QWidget*>(main->tmQuip), static_cast<QWidget*>(main->btnDeleteQuip),
                       static_cast<QWidget*>(main->btnAddQuip), static_cast<QWidget*>(main->btnChangeQuip)})
      w->setVisible(on);
  }
  // A run going on keeps "HALT!" (the window comes back to the front when
  // the run restores it).
  if (main->mnuHalt && !running_) main->mnuHalt->setVisible(false);
}

void TvtRunMenu::UpdateMonth(int8_t n) {
  // The day goes in as 31, so the day of a short month is not carried along: 20240229 with n = 1
  // is handed over as 20240231. AddMonths has to cut the day to the length of the month it
  // reaches. With n = 0 the month stays, and the call serves to refresh the edit and the up-down.
  MenuRun.RunDate = AddMonths(MenuRun.RunDate / 100 * 100 + 31, n);
  RunDateEdit->setText(Q(DateText(MenuRun.RunDate)));
  UpDown->Position = UpDownPosition(MenuRun.RunDate);
}

// Step has already moved Position, so the date is taken from it; UpdateMonth(0) then writes the
// text. One click up from 24300 gives 24301, which is 20250131.
void TvtRunMenu::UpDownClick() {
  MenuRun.RunDate = MonthEndOfPosition(UpDown->Position);
  UpdateMonth(0);
}

// The last gate before a run. The text is parsed again here, because FocusOut leaves an unusable
// text standing and MenuRun.RunDate then still holds the earlier date. On failure `date` is
// unchanged and the cursor goes back to the edit.
bool TvtRunMenu::ReadRunDate(int32_t& date) {
  const std::string text = RunDateEdit->text().toStdString();
  if (RunDateFromText(text, date)) return true;
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                            "Run Date is not a valid date: " + text);
  RunDateEdit->setFocus();
  return false;
}

// Keeps the form to one run at a time: a second F10 or click that arrives while events are handled
// during a run is dropped. The button stays disabled once Finish has closed the form, since
// closing_ is then set.
void TvtRunMenu::RunOnce(const std::function<void()>& run) {
  if (running_) return;
  running_ = true;
  ProcessButton->setEnabled(false);
  run();
  running_ = false;
  if (!closing_) ProcessButton->setEnabled(true);
}

// closing_ is set first, because closeEvent would otherwise refuse and RunOnce would enable the
// button again. The toolbars return after the close, as the counterpart of RemoveToolBars in Dock.
void TvtRunMenu::Finish() {
  closing_ = true;
  close();
  if (frmvtre05mf) frmvtre05mf->InitializeToolBars();
}

// ---- The reinsurance run menu -----------------------------------------------------

TN7_MenuForm::TN7_MenuForm(QWidget* parent) : TvtRunMenu(parent, "N7 - Reinsurance Menu", "N7_MenuForm") {
  N7_MenuForm = this;
  // Must be set before BuildRunDateRow, which ends with EditColours(false) and paints the date in
  // this colour.
  leftTextColour_ = QColor(Qt::darkCyan);
  resize(477, 300);
  auto* column = static_cast<QVBoxLayout*>(layout());

  QWidget* prior = Panel(this, "pnlPriorRun");
  auto* priorRow = new QHBoxLayout(prior);
  priorRow->setContentsMargins(6, 0, 6, 0);
  auto* priorLabel = new QLabel("Prior Run Date", prior);
  N7_PriorRunDate = new QLabel(prior);
  N7_PriorRunDate->setObjectName("N7_PriorRunDate");
  QFont bold = priorLabel->font();
  bold.setBold(true);
  N7_PriorRunDate->setFont(bold);
  priorRow->addWidget(priorLabel);
  priorRow->addWidget(N7_PriorRunDate);
  priorRow->addStretch(1);
  column->addWidget(prior);

  auto half = [&](const char* panelName, const char* modeTitle, std::initializer_list<QWidget*> modes,
                  QGroupBox* detail, QGroupBox* soa) {
    QWidget* panel = Panel(this, panelName);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 0, 2, 0);
    row->addWidget(Group(panel, "", modeTitle, modes), 0, Qt::AlignTop);
    row->addWidget(detail, 0, Qt::AlignTop);
    row->addWidget(soa, 0, Qt::AlignTop);
    row->addStretch(1);
    column->addWidget(panel);
  };

  N7_TrxRun = Radio(this, "N7_TrxRun", "Run &Transactions", "Produce Transaction Reports");
  N7_TrxReprint = Radio(this, "N7_TrxReprint", "Reprint Transa&ctions", "Rebuild transaction Reports");
  N7_TrxNoRun = Radio(this, "N7_TrxNoRun", "&No Transactions", "Don't run transactions");
  N7_TrxDetail = Radio(this, "N7_TrxDetail", "&Detail");
  N7_TrxNoDetail = Radio(this, "N7_TrxNoDetail", "&Summary Only");
  cbxTrxXtra = new QCheckBox("Run Xtra Batch", this);
  cbxTrxXtra->setObjectName("cbxTrxXtra");
  N7_TrxDetailX = Group(this, "N7_TrxDetailX", "", {N7_TrxDetail, N7_TrxNoDetail, cbxTrxXtra});
  N7_TrxFile = Radio(this, "N7_TrxFile", "SOA &File");
  N7_TrxFile_None = Radio(this, "N7_TrxFile_None", "N&o SOA File");
  N7_TrxFileX = Group(this, "N7_TrxFileX", "", {N7_TrxFile, N7_TrxFile_None});
  half("pnlTransactions", "Transactions", {N7_TrxRun, N7_TrxNoRun, N7_TrxReprint}, N7_TrxDetailX, N7_TrxFileX);

  N7_ValRun = Radio(this, "N7_ValRun", "Run &Valuation", "Produce Policy Detail Reports");
  N7_ValReprint = Radio(this, "N7_ValReprint", "Rep&rint Valuation", "Reprint Policy Detail Reports");
  n7_ValNoRun = Radio(this, "n7_ValNoRun", "No V&aluation", "Don't run valuation");
  N7_ValDetail = Radio(this, "N7_ValDetail", "D&etail");
  N7_ValNoDetail = Radio(this, "N7_ValNoDetail", "S&ummary Only");
  cbxValXtra = new QCheckBox("Run Xtra Batch", this);
  cbxValXtra->setObjectName("cbxValXtra");
  N7_ValDetailX = Group(this, "N7_ValDetailX", "", {N7_ValDetail, N7_ValNoDetail, cbxValXtra});
  N7_ValFile_Stat = Radio(this, "N7_ValFile_Stat", "SOA File - Statutor&y");
  N7_ValFile_Tax = Radio(this, "N7_ValFile_Tax", "SOA File - Ta&x");
  N7_ValFile_None = Radio(this, "N7_ValFile_None", "No SOA Fi&le");
  N7_ValFileX = Group(this, "N7_ValFileX", "", {N7_ValFile_Stat, N7_ValFile_Tax, N7_ValFile_None});
  half("pnlValuation", "Valuation", {N7_ValRun, n7_ValNoRun, N7_ValReprint}, N7_ValDetailX, N7_ValFileX);

  QWidget* datePanel = Panel(this, "pnlRunDate");
  BuildRunDateRow(datePanel, "N7_RunDate", "UpDown1", "N7Process");
  N7_RunDate = RunDateEdit;
  UpDown1 = UpDown;
  N7Process = ProcessButton;
  N7Process->setToolTip("Begin Processing (or press F10)");
  column->addWidget(datePanel);
  column->addStretch(1);

  for (QRadioButton* b : {N7_TrxRun, N7_TrxReprint, N7_TrxNoRun}) {
    connect(b, &QRadioButton::toggled, this, [this] { N7_TrxRunClick(); });
    WatchKeys(b);
  }
  for (QRadioButton* b : {N7_ValRun, N7_ValReprint, n7_ValNoRun}) {
    connect(b, &QRadioButton::toggled, this, [this] { N7_ValRunClick(); });
    WatchKeys(b);
  }
  for (QRadioButton* b : {N7_TrxDetail, N7_TrxNoDetail, N7_TrxFile, N7_TrxFile_None, N7_ValDetail, N7_ValNoDetail,
                          N7_ValFile_Stat, N7_ValFile_Tax, N7_ValFile_None})
    WatchKeys(b);
  WatchKeys(N7Process);
}

TN7_MenuForm::~TN7_MenuForm() {
  if (N7_MenuForm == this) N7_MenuForm = nullptr;
}

// Detail and SOA file count for a run and for a reprint, so they are hidden only for "No
// Transactions". Hiding does not uncheck: ReinsuranceProcessing still reads the hidden buttons
// into RunOptions.
void TN7_MenuForm::N7_TrxRunClick() {
  const bool shown = !N7_TrxNoRun->isChecked();
  N7_TrxDetailX->setVisible(shown);
  N7_TrxFileX->setVisible(shown);
  cbxTrxXtra->setVisible(shown);
}

void TN7_MenuForm::N7_ValRunClick() {
  const bool shown = !n7_ValNoRun->isChecked();
  N7_ValDetailX->setVisible(shown);
  N7_ValFileX->setVisible(shown);
  cbxValXtra->setVisible(shown);
}

void TN7_MenuForm::Processing() {
  RunOnce([] {
    if (frmvtre05mf) frmvtre05mf->ReinsuranceProcessing();
  });
}

// Shows mnuHalt and lets Qt handle pending events, so the menu bar can be redrawn before
// Processing takes over. The first test keeps a click during a run from getting that far; RunOnce
// checks again after the events.
void TN7_MenuForm::ProcessClick() {
  if (running_) return;
  if (frmvtre05mf && frmvtre05mf->mnuHalt) frmvtre05mf->mnuHalt->setVisible(true);
  QCoreApplication::processEvents();
  Processing();
}

// Proposes the month after the last run and reads the prior date afresh for it: 20240331 leads to
// April 2024. Without a prior date the end of the current month is used, and UpdateMonth(0) brings
// it to the screen.
void TN7_MenuForm::RunDateClick() {
  ReadPriorRunDate();
  if (MenuRun.PriorDate == kDateNotSet) {
    MenuRun.RunDate = EndOfThisMonth();
    UpdateMonth(0);
  } else {
    MenuRun.RunDate = MenuRun.PriorDate;
    UpdateMonth(1);
  }
}

// ---- The retention run menu ---------------------------------------------------------

TfrmRMMenu::TfrmRMMenu(QWidget* parent) : TvtRunMenu(parent, "N7 - Retention Management Menu", "frmRMMenu") {
  frmRMMenu = this;
  leftTextColour_ = QColor(128, 128, 0);
  resize(459, 183);
  auto* column = static_cast<QVBoxLayout*>(layout());

  QWidget* prior = Panel(this, "pnlPriorRun");
  auto* priorRow = new QHBoxLayout(prior);
  priorRow->setContentsMargins(6, 0, 6, 0);
  auto* priorLabel = new QLabel("Prior Run Date", prior);
  lblPriorRunDate = new QLabel(prior);
  lblPriorRunDate->setObjectName("lblPriorRunDate");
  QFont bold = priorLabel->font();
  bold.setBold(true);
  lblPriorRunDate->setFont(bold);
  for (QLabel* l : {priorLabel, lblPriorRunDate}) l->setToolTip("Last month for which Transactions were run");
  priorRow->addWidget(priorLabel);
  priorRow->addWidget(lblPriorRunDate);
  priorRow->addStretch(1);
  column->addWidget(prior);

  QWidget* choices = Panel(this, "pnlChoices");
  auto* row = new QHBoxLayout(choices);
  row->setContentsMargins(2, 0, 2, 0);
  btnRM01run = Radio(this, "btnRM01run", "Create &Database", "Create the N7RM Database from Capacity File");
  btnRM01NoRun = Radio(this, "btnRM01NoRun", "Database exists", "N7RM Database already exists");
  btnReports = Radio(this, "btnReports", "&Reports", "Create the Retention Reports");
  btnNoReports = Radio(this, "btnNoReports", "&No Reports", "Do not create Retention Reports");
  btnSortFile = Radio(this, "btnSortFile", "&Sort File", "Capacity file needs to be sorted");
  btnNoSort = Radio(this, "btnNoSort", "N&o Sort Needed", "Capacity file is already sorted");
  row->addWidget(Group(choices, "gbDatabase", "Create RM Database", {btnRM01run, btnRM01NoRun}));
  row->addWidget(Group(choices, "gbReports", "Create Reports", {btnReports, btnNoReports}));
  row->addWidget(Group(choices, "gbSort", "Sort Capacity File", {btnSortFile, btnNoSort}));
  row->addStretch(1);
  column->addWidget(choices);

  QWidget* datePanel = Panel(this, "pnlRunDate");
  BuildRunDateRow(datePanel, "edtRunDate", "btnUpDown", "btnProcess");
  // Second pointers to the widgets BuildRunDateRow has just made, so the shared methods and
  // SetUpRM act on the same edit, up-down and button. They can be copied only after that call.
  edtRunDate = RunDateEdit;
  btnUpDown = UpDown;
  btnProcess = ProcessButton;
  edtRunDate->setToolTip("Month to be processed");
  btnUpDown->setToolTip("Increase/Decrease Month");
  btnProcess->setToolTip("Begin Processing");
  column->addWidget(datePanel);
  column->addStretch(1);
}

TfrmRMMenu::~TfrmRMMenu() {
  if (frmRMMenu == this) frmRMMenu = nullptr;
}

void TfrmRMMenu::Processing() {
  RunOnce([] {
    if (frmvtre05mf) frmvtre05mf->RMProcessing();
  });
}

void TfrmRMMenu::ProcessClick() {
  if (running_) return;
  QCoreApplication::processEvents();
  Processing();
}

// Works from the prior date that SetUpRM left in MenuRun and does not read it again. Without a
// usable one the current month is proposed.
void TfrmRMMenu::RunDateClick() {
  if (MenuRun.PriorDate > 19000000) {
    MenuRun.RunDate = MenuRun.PriorDate;
    UpdateMonth(1);
  } else {
    MenuRun.RunDate = EndOfThisMonth();
    UpdateMonth(0);
  }
}

// ---- The main window's side ------------------------------------------------------------

void Tfrmvtre05mf::SetUpReinsurance() {
  if (N7_MenuForm || frmRMMenu) return;  // one run menu at a time
  auto* form = new TN7_MenuForm(pnlMain);
  Dock(form);
  // The order matters: the constructor above has set N7_MenuForm, without which the prior date
  // could not be shown, and the date must be read before ProposedRunDate uses it.
  ReadPriorRunDate();
  LoadRunOptions();
  MenuRun.RunDate = ProposedRunDate(MenuRun.PriorDate);
  form->UpDown1->Max = 30000;
  form->UpDown1->Position = UpDownPosition(MenuRun.RunDate);
  form->N7_RunDate->setText(Q(DateText(MenuRun.RunDate)));
  // A stored value that matches none of the tests falls through to the last choice of its group: a
  // ValSOAFile of 2, for example, selects "No SOA File".
  const tMenuRunOptions& o = MenuRun.RunOptions;
  (o.TrxMode == 1 ? form->N7_TrxRun : form->N7_TrxNoRun)->setChecked(true);
  (o.TrxDetail == 1 ? form->N7_TrxDetail : form->N7_TrxNoDetail)->setChecked(true);
  (o.TrxSOAFile == 1 ? form->N7_TrxFile : form->N7_TrxFile_None)->setChecked(true);
  form->cbxTrxXtra->setChecked(o.TrxXtra != 0);
  (o.ValMode == 2 ? form->N7_ValRun : o.ValMode == 3 ? form->N7_ValReprint : form->n7_ValNoRun)->setChecked(true);
  (o.ValDetail == 1 ? form->N7_ValDetail : form->N7_ValNoDetail)->setChecked(true);
  (o.ValSOAFile == 1   ? form->N7_ValFile_Stat
   : o.ValSOAFile == 3 ? form->N7_ValFile_Tax
                       : form->N7_ValFile_None)
      ->setChecked(true);
  form->cbxValXtra->setChecked(o.ValXtra != 0);
  form->N7_TrxRunClick();
  form->N7_ValRunClick();
  form->N7Process->setFocus();
}

void Tfrmvtre05mf::SetUpRM() {
  if (N7_MenuForm || frmRMMenu) return;
  auto* form = new TfrmRMMenu(pnlMain);
  Dock(form);
  (CF.Calc.CapacityFileSorted ? form->btnNoSort : form->btnSortFile)->setChecked(true);
  form->btnRM01run->setChecked(true);
  form->btnReports->setChecked(true);
  PriorRunDate(MenuRun.PriorDate);
  MenuRun.RunDate = ProposedRunDate(MenuRun.PriorDate);
  // Kept so that RMProcessing can tell later whether the user left the proposed month alone.
  MenuRun.InitialRMRunDate = MenuRun.RunDate;
  form->lblPriorRunDate->setText(MenuRun.PriorDate >= 19000000 ? Q(DateText(MenuRun.PriorDate))
                                                               : QString("No Prior Run Date"));
  form->btnUpDown->Max = 30000;
  form->btnUpDown->Position = UpDownPosition(MenuRun.RunDate);
  form->edtRunDate->setText(Q(DateText(MenuRun.RunDate)));
  form->btnProcess->setFocus();
}

void Tfrmvtre05mf::ReinsuranceProcessing() {
  TN7_MenuForm* form = N7_MenuForm;
  if (!form) return;
  int32_t date = 0;
  // Both refusals below hide mnuHalt again and leave the form open for another try; RunOptions has
  // not been touched by then.
  if (!form->ReadRunDate(date)) {
    mnuHalt->setVisible(false);
    return;
  }
  MenuRun.RunDate = date;
  if (MenuRun.RunDate < MenuRun.PriorDate) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK | platform::btnCancel, "",
                              "Report Date Must be later than " + DateText(MenuRun.PriorDate));
    mnuHalt->setVisible(false);
    return;
  }
  tMenuRunOptions& o = MenuRun.RunOptions;
  // The mode numbers differ between the halves: TrxMode is 1 run, 2 none, 3 reprint, while ValMode
  // is 1 none, 2 run, 3 reprint. SetUpReinsurance tests the same numbers, so a change here has to
  // be made there too.
  o.TrxMode = form->N7_TrxRun->isChecked() ? 1 : form->N7_TrxNoRun->isChecked() ? 2 : 3;
  o.TrxDetail = form->N7_TrxDetail->isChecked() ? 1 : 0;
  o.TrxSOAFile = form->N7_TrxFile->isChecked() ? 1 : 0;
  o.TrxXtra = form->cbxTrxXtra->isChecked() ? 1 : 0;
  o.ValMode = form->n7_ValNoRun->isChecked() ? 1 : form->N7_ValRun->isChecked() ? 2 : 3;
  o.ValDetail = form->N7_ValDetail->isChecked() ? 1 : 0;
  o.ValXtra = form->cbxValXtra->isChecked() ? 1 : 0;
  o.ValSOAFile = form->N7_ValFile_Stat->isChecked() ? 1 : form->N7_ValFile_Tax->isChecked() ? 3 : 0;
  RunCurrentCompany();
  mnuHalt->setVisible(false);
  // The form may have gone during the run. Its destructor clears N7_MenuForm, so the comparison
  // tells whether the local pointer may still be used.
  if (N7_MenuForm == form) form->Finish();
}

void Tfrmvtre05mf::RMProcessing() {
  TfrmRMMenu* form = frmRMMenu;
  if (!form) return;
  int32_t date = 0;
  if (!form->ReadRunDate(date)) return;
  MenuRun.RunDate = date;
  MenuRun.RunOptions.RMCreateDatabase = form->btnRM01run->isChecked() ? 1 : 0;
  MenuRun.RunOptions.RMReports = form->btnReports->isChecked() ? 1 : 0;
  MenuRun.RunOptions.RMSortFile = form->btnSortFile->isChecked() ? 1 : 0;
  // The flag is true while the date is the one SetUpRM proposed: with 20240430 proposed, a run for
  // 20240531 passes false.
  ProcessRetention(MenuRun.RunDate == MenuRun.InitialRMRunDate);
  if (frmRMMenu == form) form->Finish();
}
