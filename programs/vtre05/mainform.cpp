/*
 * Builds the main window and turns menu records into menu items and tool buttons. The constructor
 * creates the fixed widgets and ends with FormCreate, which fits them to the user's level and
 * saved options. BuildN7Menu comes later, when the menu list holds records: each record gets an
 * action, and PlaceMenuItemOnToolBar adds a button where the program name matches a toolbar. Item
 * and button both pass the same record pointer to ExecuteMenuOption, so the records must live as
 * long as the widgets. The launcher and a run reach the window through hooks that test the global
 * frmvtre05mf first.
 */
#include "programs/vtre05/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "core/globals.h"
#include "core/textutil.h"
#include "core/userdefaults.h"
#include "files/cfrecord.h"
#include "forms/about.h"
#include "forms/choiceboxes.h"
#include "forms/pictures.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/qt_text.h"
#include "platform/screens.h"
#include "programs/vtre05/launcher.h"
#include "programs/vtre05/menufiles.h"
#include "programs/vtre05/quips.h"
#include "programs/vtre05/sequencer.h"
#include "programs/vtre05/runstate.h"

int MenuColourNumber = 0;
// Set by the constructor and cleared by the destructor. The hooks are plain functions without an
// object, so this pointer is their only way to the window.
Tfrmvtre05mf* frmvtre05mf = nullptr;

namespace {

constexpr int kButtonHeight = 25;
constexpr int kSeparatorWidth = 5;

// Menu and quip text is held as code page 1252 bytes. Handing it to Qt unconverted would have it
// read as UTF-8 and spoil characters above 127.
QString Q(const std::string& s) { return platform::FromCp1252(s); }

std::string Trimmed(const std::string& s) { return TrimBlanks(s); }

bool Holds(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// The panel under the toolbars: the quip area is laid out again whenever
// its size changes.
class TvtQuipPanel : public QWidget {
 public:
  explicit TvtQuipPanel(QWidget* parent, std::function<void()> onResize)
      : QWidget(parent), onResize_(std::move(onResize)) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Qt holds back the resize events of a hidden widget until it is shown. By then the quip box
    // and buttons that CenterQuip moves have been created, although the panel is made before them.
    onResize_();
  }

 private:
  // Called without a test, so it must hold a function: an empty one would throw on the first
  // resize.
  std::function<void()> onResize_;
};

}  // namespace

// ---- Rows of buttons ---------------------------------------------------------

TvtToolRow::TvtToolRow(QWidget* parent) : QWidget(parent) {
  // With height-for-width set, the column layout asks the row how high it must be at a given
  // width. Without it, wrapped lines of buttons would get no room.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The row becomes the parent first, because the button takes over the row's bold font and its size
// hint depends on that font. The size is measured here once, so text, icon and minimum width must
// be set before the call. The three vectors grow together: one index means the same button in
// each.
void TvtToolRow::AddWidget(QWidget* w) {
  w->setParent(this);
  items_.push_back(w);
  sizes_.push_back(w->sizeHint().expandedTo(w->minimumSize()));
  gaps_.push_back(pendingGap_);
  // The gap belongs to this widget alone. Several AddSeparator calls before it add up.
  pendingGap_ = 0;
  w->show();
  // Laid out when the row is resized or shown, not once per button.
  updateGeometry();
}

// Measures and places with the same arithmetic, so the height reported fits the buttons as laid
// out. At width 100, three buttons of 40 by 25 with gaps of 5 go to x 7 and x 52; the third would
// end at 137, past 98, and starts a second line at x 2, y 31. The height is then 31 + 25 + 4 = 60.
int TvtToolRow::Layout(int width, bool place) const {
  int x = 2, y = 2, lineHeight = 0, rows = items_.empty() ? 0 : 1;
  for (size_t i = 0; i < items_.size(); ++i) {
    QWidget* w = items_[i];
    const QSize s = sizes_[i];
    x += gaps_[i];
    // The test for x > 2 keeps a button that already stands at the left edge from wrapping again,
    // however wide it is. A wrap drops the button's gap, since x starts again at 2.
    if (x > 2 && x + s.width() > width - 2) {
      x = 2;
      y += lineHeight + 4;
      lineHeight = 0;
      ++rows;
    }
    if (place) w->setGeometry(x, y, s.width(), s.height());
    x += s.width();
    lineHeight = std::max(lineHeight, s.height());
  }
  // Stored even when only measuring, which is why the field is mutable. Rows() tells the count for
  // the width asked about last.
  rows_ = rows;
  // Heights are whole integers: many rows are laid out, never wrapped round.
  return std::max(32, y + lineHeight + 4);
}

int TvtToolRow::HeightFor(int width) const { return Layout(width, false); }

// A width of 0 would put each button on its own line and give a far too high hint, so 400 is
// assumed until the row has a width.
QSize TvtToolRow::sizeHint() const { return QSize(400, HeightFor(width() > 0 ? width() : 400)); }

void TvtToolRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Buttons added while the row was hidden get their places here, since showing a row whose size
  // has not changed brings no resize event.
  Layout(width(), true);
}

void TvtToolRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout(width(), true);
  const int h = HeightFor(width());
  // Setting the height causes another resize event. The comparison ends that: the width is the
  // same the second time, so the height already fits.
  if (h != height()) setFixedHeight(h);
}

// ---- The form ---------------------------------------------------------------

namespace {

// The run's wishes for the main window (minimised while it goes on).
void RunWindowAction(tRunWindowAction action) {
  // The hook stays set after the form is gone, so a late call must find the null pointer and do
  // nothing.
  if (!frmvtre05mf) return;
  switch (action) {
    case tRunWindowAction::Minimize:
      frmvtre05mf->showMinimized();
      break;
    case tRunWindowAction::Restore:
      frmvtre05mf->showNormal();
      break;
    case tRunWindowAction::Repaint:
      frmvtre05mf->update();
      break;
  }
  // Lets the window system act on the change before the run goes on. Waiting clicks and a close
  // are handled inside this call too, so the run may have been cancelled when it returns.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

Tfrmvtre05mf::~Tfrmvtre05mf() {
  // Clears the pointer only when it still means this form; a form made later would have put its
  // own address there.
  if (frmvtre05mf == this) frmvtre05mf = nullptr;
}

// The order counts: the global pointer is set before the hooks that use it, imgTooter is placed
// from the finished width of lblCorvale, and FormCreate comes last because it touches widgets from
// all parts of the window.
Tfrmvtre05mf::Tfrmvtre05mf() {
  frmvtre05mf = this;
  RunWindowHook = RunWindowAction;
  // The hooks are plain function pointers, so the lambdas can capture nothing and go through the
  // global pointer.
  SetUpReinsuranceHook = [] {
    if (frmvtre05mf) frmvtre05mf->SetUpReinsurance();
  };
  SetUpRMHook = [] {
    if (frmvtre05mf) frmvtre05mf->SetUpRM();
  };
  setObjectName("frmvtre05mf");
  setWindowTitle("Main Menu");
  resize(500, 307 + 24);
  auto* fileMenu = menuBar()->addMenu("&File");
  mnuFile = fileMenu;
  fileMenu->setToolTip("File Hint");
  fileMenu->addSeparator();
  QMenu* configuration = fileMenu->addMenu("&Configuration");
  QAction* company = configuration->addAction("&Company");
  company->setShortcut(QKeySequence("Ctrl+Alt+C"));
  company->setStatusTip("Pick a new company");
  connect(company, &QAction::triggered, this, [this] { mnuCompanyClick(); });
  QAction* region = configuration->addAction("&Region/Cf Key");
  region->setShortcut(QKeySequence("Ctrl+Alt+R"));
  region->setStatusTip("Pick a idifferent configuration file");
  connect(region, &QAction::triggered, this, [this] { mnuRegionClick(); });
  fileMenu->addSeparator();
  QAction* exitItem = fileMenu->addAction("E&xit");
  exitItem->setShortcut(QKeySequence("Ctrl+Alt+X"));
  connect(exitItem, &QAction::triggered, this, [this] { close(); });

  mnuView = menuBar()->addMenu("&View");
  QAction* font = mnuView->addAction("&Font");
  font->setShortcut(QKeySequence("Ctrl+Alt+F"));
  connect(font, &QAction::triggered, this, [this] { mnuFontClick(); });
  QMenu* toolbars = mnuView->addMenu("&ToolBars");
  mnuEditToolBar = toolbars->addAction("&Editor");
  mnuDOSEditToolBar = toolbars->addAction("&Dos Editor");
  mnuOutputToolBar = toolbars->addAction("&Output Files");
  mnuAsciiFilesToolBar = toolbars->addAction("&Ascii Files");
  toolbars->addSeparator();
  mnuSaveToolBarConfiguration = toolbars->addAction("&Save Tool Bar Configuration");
  connect(mnuSaveToolBarConfiguration, &QAction::triggered, this, [this] { mnuSaveToolBarConfigurationClick(); });

  mnuHelp = menuBar()->addMenu("&Help");
  QAction* about = mnuHelp->addAction("&About");
  about->setShortcut(QKeySequence(Qt::Key_F1));
  about->setStatusTip("Program Information");
  connect(about, &QAction::triggered, this, [this] { mnuAboutClick(); });
  // Owned by the window but not yet in the menu bar: BuildN7Menu fills it first and then inserts
  // it.
  mnuN7 = new QMenu("N7 &Menu", this);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QFont barFont = font->font();
  barFont.setBold(true);
  // Rows stand on the screen in the order of these calls. Font and palette are set on the row, and
  // its buttons take them over when AddWidget makes them its children.
  auto makeRow = [&](const char* name) {
    auto* row = new TvtToolRow(central);
    row->setObjectName(name);
    row->setFont(barFont);
    QPalette blue = row->palette();
    blue.setColor(QPalette::ButtonText, Qt::blue);
    row->setPalette(blue);
    column->addWidget(row);
    return row;
  };
  tbEdit = makeRow("tbEdit");
  tbDOSEdit = makeRow("tbDOSEdit");
  tbOutput = makeRow("tbOutput");
  tbAsciiFiles = makeRow("tbAsciiFiles");
  for (auto [item, row] : {std::pair{mnuEditToolBar, tbEdit}, std::pair{mnuDOSEditToolBar, tbDOSEdit},
                           std::pair{mnuOutputToolBar, tbOutput}, std::pair{mnuAsciiFilesToolBar, tbAsciiFiles}}) {
    item->setCheckable(true);
    // The signal is triggered, not toggled: it comes from a user's click and not from setChecked,
    // so restoring the check marks in FormCreate shows or hides no row. The captures are written
    // as item = item because a structured binding cannot be captured by its plain name before
    // C++20.
    connect(item, &QAction::triggered, this, [this, item = item, row = row] { ToolBarCheck(item, row); });
  }

  pnlMain = new TvtQuipPanel(central, [this] { CenterQuip(); });
  pnlMain->setObjectName("pnlMain");
  pnlMain->setAutoFillBackground(true);
  // The only widget in the column with a stretch factor, so it takes the height the rows and the
  // description box leave over.
  column->addWidget(pnlMain, 1);
  tmQuip = new QTextEdit(pnlMain);
  tmQuip->setObjectName("tmQuip");
  tmQuip->setReadOnly(true);
  tmQuip->setToolTip("Quip of the day");
  tmQuip->setFont(QFont("Courier New"));
  tmQuip->setStyleSheet("QTextEdit { color: teal; background: white; }");
  tmQuip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  btnDeleteQuip = new QPushButton("Delete", pnlMain);
  btnAddQuip = new QPushButton("Add Quip", pnlMain);
  btnChangeQuip = new QPushButton("Quip", pnlMain);
  connect(btnChangeQuip, &QPushButton::clicked, this, [this] { QuipButtonClick(); });
  connect(btnAddQuip, &QPushButton::clicked, this, [this] { btnAddQuipClick(); });
  connect(btnDeleteQuip, &QPushButton::clicked, this, [this] { btnDeleteQuipClick(); });

  gbVTXDescription = new QGroupBox(central);
  gbVTXDescription->setObjectName("gbVTXDescription");
  gbVTXDescription->setFixedHeight(40);
  QFont tahoma("Tahoma", 16);
  tahoma.setBold(true);
  gbVTXDescription->setFont(tahoma);
  auto* logo = new QLabel(gbVTXDescription);
  logo->setPixmap(forms::LogoPicture(30));
  logo->setGeometry(4, 5, 30, 30);
  lblCorvale = new QLabel("Corvale Dunmarsh USA", gbVTXDescription);
  lblCorvale->setStyleSheet("color: blue");
  // The label is in no layout and must be sized here, because the picture beside it is placed from
  // its width.
  lblCorvale->adjustSize();
  lblCorvale->move(40, 8);
  imgTooter = new QLabel(gbVTXDescription);
  imgTooter->setObjectName("imgTooter");
  imgTooter->setPixmap(forms::TestBuildPicture(28));
  imgTooter->setGeometry(lblCorvale->x() + lblCorvale->width() + 5, 6, 28, 28);
  lblLocale = new QLabel("Locale", gbVTXDescription);
  column->addWidget(gbVTXDescription);
  setCentralWidget(central);
  FormCreate();
}

// Restores check marks only. The rows themselves change when DisplayToolBars or ToolBarCheck is
// called.
void Tfrmvtre05mf::FormCreate() {
  setGeometry(100, 100, 1000, height());
  // Levels are digit characters, not numbers. Level '6' sees a greyed Quip button, '8' can use it
  // and sees Add and Delete greyed, '9' has all three enabled. ShowRandomQuip may still hide them
  // later.
  btnChangeQuip->setVisible(UserLevel >= '5');
  btnChangeQuip->setEnabled(UserLevel >= '8');
  btnAddQuip->setVisible(UserLevel >= '8');
  btnAddQuip->setEnabled(UserLevel >= '9');
  btnDeleteQuip->setVisible(UserLevel >= '8');
  btnDeleteQuip->setEnabled(UserLevel >= '9');
  UserDefaults.LoadOption();
  // One bit for each toolbar, the same as mnuSaveToolBarConfigurationClick writes: 5 is 1 + 4 and
  // checks Editor and Output Files.
  const uint8_t options = UserDefaults.Option();
  mnuEditToolBar->setChecked(options & 1);
  mnuDOSEditToolBar->setChecked(options & 2);
  mnuOutputToolBar->setChecked(options & 4);
  mnuAsciiFilesToolBar->setChecked(options & 8);
  CenterQuip();
  // Shown when the version starts with a character beyond 'Z', such as a small letter. The
  // unsigned cast keeps bytes above 127 from counting as negative.
  imgTooter->setVisible(!ProgramInfo.Version.empty() && static_cast<unsigned char>(ProgramInfo.Version[0]) > 'Z');
  lblLocale->setText("");
  if (CF.Calc.StartMaximized() || platform::HasSecondMonitor()) setWindowState(Qt::WindowMaximized);
}

// Starts from the application's palette, not the window's present one, so colour number 0 takes an
// earlier colour away again. Numbers outside 0 to 7 change nothing, which also keeps the table
// index in range.
void Tfrmvtre05mf::SetColor() {
  static const char* const colours[] = {"", "yellow", "lime", "red", "blue", "green", "aqua", "purple"};
  if (MenuColourNumber < 0 || MenuColourNumber > 7) return;
  QPalette palette = QApplication::palette(this);
  if (MenuColourNumber > 0) palette.setColor(QPalette::Window, QColor(colours[MenuColourNumber]));
  setPalette(palette);
  setAutoFillBackground(true);
  pnlMain->setPalette(palette);
}

void Tfrmvtre05mf::mnuRegionClick() {
  {
    // The inner block destroys the box before the window is coloured and painted again;
    // mnuCompanyClick does the same.
    TfrmRegionBox box(this);
    box.FormCreate();
    box.hide();
  }
  SetColor();
  update();
}

void Tfrmvtre05mf::mnuCompanyClick() {
  {
    TfrmCompanyBox box(this);
    box.FormCreate();
  }
  SetColor();
  update();
}

void Tfrmvtre05mf::mnuAboutClick() {
  // show() returns at once, so the box is made with new and owned by the window. A local variable
  // would be gone before it was drawn.
  auto* box = new TfrmAbout(this);
  box->resize(440, 366);
  box->show();
}

void Tfrmvtre05mf::mnuFontClick() {
  tUserFont stored = UserDefaults.StoredFont;
  SelectUserFont(stored);
  // The stored font must be set before SaveFont, which takes no argument.
  UserDefaults.StoredFont = stored;
  platform::FontSpec shown = ToFontSpec(stored);
  QFont f(Q(shown.name), shown.size);
  f.setBold(shown.bold);
  f.setItalic(shown.italic);
  setFont(f);
  UserDefaults.SaveFont();
}

// With `show` set, only the rows with a check mark appear; without it all four are hidden. The
// marks are not changed, so a later call with true brings the same rows back.
void Tfrmvtre05mf::DisplayToolBars(bool show) {
  tbEdit->setVisible(show && mnuEditToolBar->isChecked());
  tbDOSEdit->setVisible(show && mnuDOSEditToolBar->isChecked());
  tbOutput->setVisible(show && mnuOutputToolBar->isChecked());
  tbAsciiFiles->setVisible(show && mnuAsciiFilesToolBar->isChecked());
}

void Tfrmvtre05mf::InitializeToolBars() { DisplayToolBars(false); }

void Tfrmvtre05mf::RemoveToolBars() {
  for (TvtToolRow* row : {tbEdit, tbDOSEdit, tbOutput, tbAsciiFiles}) row->hide();
}

void Tfrmvtre05mf::ToolBarCheck(QAction* item, TvtToolRow* toolbar) {
  // Qt changes the check mark before it sends the signal, so isChecked already gives the new
  // state.
  toolbar->setVisible(item->isChecked());
  CenterQuip();
}

void Tfrmvtre05mf::mnuSaveToolBarConfigurationClick() {
  // Editor and Ascii Files checked give 1 + 8 = 9. These values must stay in step with the bits
  // FormCreate tests.
  const uint8_t option = static_cast<uint8_t>((mnuEditToolBar->isChecked() ? 1 : 0) +
                                              (mnuDOSEditToolBar->isChecked() ? 2 : 0) +
                                              (mnuOutputToolBar->isChecked() ? 4 : 0) +
                                              (mnuAsciiFilesToolBar->isChecked() ? 8 : 0));
  UserDefaults.SaveOption(option);
}

// Cancels the rest of the run only. Ending the wait for a program is left to EndAllWaits, which
// closeEvent calls.
void Tfrmvtre05mf::HaltClick() { CancelRun(); }

void Tfrmvtre05mf::closeEvent(QCloseEvent* event) {
  // A program being waited for ends its wait; the rest of a run is cancelled.
  EndAllWaits();
  event->accept();
}

namespace {

bool PlainX(const QKeyEvent* event) {
  // Shift is not tested, so a small and a capital X both count.
  return event->key() == Qt::Key_X && !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
}

}  // namespace

void Tfrmvtre05mf::keyPressEvent(QKeyEvent* event) {
  // Repeats of a held key leave the flag alone, while a first press of another key clears it: X
  // down, A down, X up closes nothing.
  if (!event->isAutoRepeat()) xPressSeen_ = PlainX(event);
  QMainWindow::keyPressEvent(event);
}

void Tfrmvtre05mf::keyReleaseEvent(QKeyEvent* event) {
  // A held key can send repeated releases as well; acting on one would close the window while X is
  // still down.
  if (event->isAutoRepeat()) return QMainWindow::keyReleaseEvent(event);
  const bool close = xPressSeen_ && PlainX(event);
  // Cleared on each real release, so one press can answer for one release only.
  xPressSeen_ = false;
  if (close) {
    this->close();
    return;
  }
  QMainWindow::keyReleaseEvent(event);
}

void Tfrmvtre05mf::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  CenterQuip();
}

// ---- The N7 menu --------------------------------------------------------------

void Tfrmvtre05mf::BuildN7Menu() {
  // The records read so far (nested files are read while building).
  std::vector<MenuRecord*> records;
  for (MenuRecord* r = MenuList.First; r; r = r->Next) records.push_back(r);
  // AddSubMenu appends the records of nested files to the same list. Walking the list itself would
  // show those in the top menu as well as in their submenu.
  for (MenuRecord* r : records) CreateMenuItem(r, mnuN7);
  const auto actions = menuBar()->actions();
  // File, View and Help are there already, so the third action is Help and the new menu goes in
  // front of it. With fewer than three, the null pointer makes Qt append it.
  mnuN7Action = menuBar()->insertMenu(actions.size() >= 3 ? actions[2] : nullptr, mnuN7);
  AddHaltMenuItem();
}

void Tfrmvtre05mf::CreateMenuItem(MenuRecord* record, QMenu* parent) {
  // A '#' in the program name marks a submenu: the record names another menu file instead of a
  // program.
  if (Holds(record->ProgramName, "#")) {
    AddSubMenu(record, parent);
    return;
  }
  QAction* item = parent->addAction(Q(Trimmed(record->Caption)));
  PlaceMenuItemOnToolBar(item, record, true);
}

void Tfrmvtre05mf::PlaceMenuItemOnToolBar(QAction* item, MenuRecord* record, bool withClick) {
  record->MenuItem = item;
  item->setStatusTip(Q(Trimmed(record->ProgramName)));
  item->setToolTip(Q(Trimmed(record->ProgramName)));
  item->setEnabled(record->Enabled);
  item->setVisible(record->Visible);
  // The lambda keeps the bare record pointer. MenuList owns the record, so clearing the list while
  // this item can still be clicked would leave the pointer dangling.
  if (withClick) connect(item, &QAction::triggered, this, [record] { ExecuteMenuOption(record); });
  const std::string name = UpperAscii(record->ProgramName);
  // The tests are separate, so a name goes into each row it matches. EKXX00P.EXE matches the
  // Editor row and EKXX00.EXE the Dos Editor row. The tests with ".EXE" rely on the menu reader
  // adding that ending to names without one.
  if (Holds(name, "XX00P") || Holds(name, "MF01P")) AddToolBarEntry(tbEdit, record);
  if (Holds(name, "XX00.EXE") || Holds(name, "MF01.EXE")) AddToolBarEntry(tbDOSEdit, record);
  if (Holds(name, "XX06") || Holds(name, "RE10") || Holds(name, "VL10")) AddToolBarEntry(tbOutput, record);
  if (Holds(name, "XX03P") || Holds(name, "XX03.EXE")) AddToolBarEntry(tbAsciiFiles, record);
}

void Tfrmvtre05mf::AddSubMenu(MenuRecord* record, QMenu* parent) {
  // What follows the first three parameter words is the file name. SkipParameterWords ends its
  // result with a blank, so it is trimmed.
  const std::string file = Trimmed(SkipParameterWords(4, record->Parameters));
  InitializeMenus(file);
  // InitializeMenus leaves Current at the first record it added, or null when it added none. Both
  // pointers are taken now because a nested call below moves them.
  MenuRecord* first = MenuList.Current;
  MenuRecord* last = MenuList.Last;
  if (!first) record->Enabled = false;
  QMenu* sub = parent->addMenu(Q(Trimmed(record->Caption)));
  sub->menuAction()->setEnabled(record->Enabled);
  sub->menuAction()->setVisible(record->Visible);
  record->MenuItem = sub->menuAction();
  if (!first) return;
  // The records are collected before any item is made, since submenus inside this one append to
  // the list while the loop below runs.
  std::vector<MenuRecord*> range;
  if (record->Enabled) {
    for (MenuRecord* r = first; r; r = r->Next) {
      range.push_back(r);
      if (r == last) break;
    }
  } else {
    // A disabled submenu still needs some content, so only its first record gets an item.
    range.push_back(first);
  }
  for (MenuRecord* r : range) {
    if (Holds(r->ProgramName, "#")) {
      // Goes as deep as the files are nested. It comes to an end because InitializeMenus reads
      // each file once.
      AddSubMenu(r, sub);
      continue;
    }
    QAction* item = sub->addAction(Q(Trimmed(r->Caption)));
    PlaceMenuItemOnToolBar(item, r, true);
  }
}

void Tfrmvtre05mf::AddHaltMenuItem() {
  mnuHalt = menuBar()->addAction("HALT!");
  mnuHalt->setVisible(false);
  connect(mnuHalt, &QAction::triggered, this, [this] { HaltClick(); });
}

void Tfrmvtre05mf::AddToolBarEntry(TvtToolRow* toolbar, MenuRecord* record) {
  if (Holds(UpperAscii(record->Parameters), ".LGE")) return;
  // Tested before the gap is added: a gap with no button behind it would be added to the next
  // button's gap.
  if (Trimmed(MenuItemFileArgument(record->ProgramName, record->Parameters)).empty()) return;
  toolbar->AddSeparator(kSeparatorWidth);
  if (!Trimmed(record->ImageName).empty()) AddToolBarBitmapButton(toolbar, record);
  else AddToolBarTextButton(toolbar, record);
}

namespace {

// For the argument EKRE01IN.JAN and the caption "&January" the button reads "Jan" and its tip
// "EKRE01IN.JAN...January". The '&' is taken out because a tip would show it as it stands. The
// button has no parent until AddWidget takes it.
QToolButton* MakeButton(MenuRecord* record) {
  const std::string argument = Trimmed(MenuItemFileArgument(record->ProgramName, record->Parameters));
  auto* button = new QToolButton;
  button->setText(Q(ShortFileCaption(argument)));
  std::string caption = Trimmed(record->Caption);
  const size_t amp = caption.find('&');
  if (amp != std::string::npos) caption.erase(amp, 1);
  button->setToolTip(Q(argument + "..." + caption));
  button->setEnabled(record->Enabled);
  button->setFixedHeight(kButtonHeight);
  QObject::connect(button, &QToolButton::clicked, [record] { ExecuteMenuOption(record); });
  return button;
}

}  // namespace

void Tfrmvtre05mf::AddToolBarTextButton(TvtToolRow* toolbar, MenuRecord* record) {
  const std::string argument = Trimmed(MenuItemFileArgument(record->ProgramName, record->Parameters));
  if (argument.empty()) return;
  QToolButton* button = MakeButton(record);
  button->setObjectName("text:" + Q(argument));
  record->ToolButton = button;
  toolbar->AddWidget(button);
}

// Looks for the picture under the name given, then with ".bmp" added. When neither can be used the
// record still gets its text button, so a missing picture costs no entry.
void Tfrmvtre05mf::AddToolBarBitmapButton(TvtToolRow* toolbar, MenuRecord* record) {
  const std::string argument = Trimmed(MenuItemFileArgument(record->ProgramName, record->Parameters));
  if (argument.empty()) return;
  std::string picture = platform::FindExisting(MasterDirectory + "Images/" + Trimmed(record->ImageName));
  if (!platform::FileExists(picture))
    picture = platform::FindExisting(MasterDirectory + "Images/" + Trimmed(record->ImageName) + ".bmp");
  QPixmap glyph;
  if (!platform::FileExists(picture) || !LoadToolBarGlyph(picture, glyph)) {
    AddToolBarTextButton(toolbar, record);
    return;
  }
  QToolButton* button = MakeButton(record);
  button->setObjectName("bitmap:" + Q(argument));
  button->setIcon(QIcon(glyph));
  button->setIconSize(glyph.size());
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Must be set before AddWidget, which measures the button once and keeps that size.
  button->setMinimumWidth(glyph.width() + 29);
  record->BitmapButton = button;
  toolbar->AddWidget(button);
}

bool LoadToolBarGlyph(const std::string& path, QPixmap& glyph) {
  QImage image;
  // A picture 32 wide gives its left 16. Below 2 the half would have no width, so it is refused.
  // When loading fails, `glyph` is left as it was and only the result tells the caller.
  if (!image.load(QString::fromStdString(path)) || image.width() < 2) return false;
  glyph = QPixmap::fromImage(image.copy(0, 0, image.width() / 2, image.height()));
  return !glyph.isNull();
}

// Two letters and "RE01IN." make the nine characters cut off, so an argument of just those nine
// gives an empty caption. Only the first character keeps its capital: "A1B.TXT" becomes "A1b.txt".
std::string ShortFileCaption(const std::string& fileArgument) {
  std::string s = UpperAscii(fileArgument);
  if (s.size() >= 9 && s.compare(2, 7, "RE01IN.") == 0) s.erase(0, 9);
  const size_t xtr = s.find(".XTR");
  if (xtr != std::string::npos) s.erase(xtr, 4);
  if (s.size() > 2) {
    for (size_t i = 1; i < s.size(); ++i)
      if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
  }
  return s;
}

// ---- Quips ------------------------------------------------------------------

void Tfrmvtre05mf::QuipButtonClick() {
  // ShowRandomQuip disables the box when no quip file can be opened. From then on a click only
  // puts the buttons away.
  if (!tmQuip->isEnabled()) {
    btnAddQuip->hide();
    btnDeleteQuip->hide();
    btnChangeQuip->hide();
    return;
  }
  tmQuip->clear();
  ShowRandomQuip(QuipFileName());
  CenterQuip();
}

void Tfrmvtre05mf::ShowRandomQuip(const std::string& file) {
  tQuipFile quips;
  if (file.empty() || !quips.Open(file)) {
    tmQuip->hide();
    // The disabled state is the mark that QuipButtonClick and btnDeleteQuipClick test later.
    tmQuip->setEnabled(false);
    btnAddQuip->hide();
    btnChangeQuip->hide();
    return;
  }
  // The file is read only: nothing may add or delete quips.
  btnAddQuip->hide();
  btnDeleteQuip->hide();
  if (quips.Count == 0) return;
  // A generator left at its default seed would give the same series of quips at each start of the
  // program.
  random_.seed(static_cast<uint32_t>(platform::NowMillis()));
  std::string text;
  const int n = PickQuip(quips, random_, text);
  ShowQuip(quips, n, text);
  quips.Close();
}

void Tfrmvtre05mf::ShowQuip(tQuipFile&, int n, const std::string& text) {
  tmQuip->clear();
  auto lines = tQuipFile::Lines(text);
  // A quip without text still shows something: number 12 gives "Comment : 12".
  if (lines.empty()) lines.push_back("Comment : " + std::to_string(n));
  for (const auto& line : lines) tmQuip->append(Q(line));
  tmQuip->setAlignment(Qt::AlignCenter);
  const int lineHeight = QFontMetrics(tmQuip->font()).height() + 3;
  // The height follows the number of lines: three lines at 18 pixels give 3 * 18 + 12 = 66.
  // CenterQuip keeps this height and the button text set below, so it has to be called after this
  // method.
  tmQuip->setFixedHeight(static_cast<int>(lines.size()) * lineHeight + 12);
  btnChangeQuip->setText(Q("&Quip " + std::to_string(n)));
  CurrentQuipNumber = n;
}

// In a panel of 500 by 200 a box 66 high goes to top 67 with width 480. A box higher than the
// panel starts at 0.
void Tfrmvtre05mf::CenterQuip() {
  const int w = pnlMain->width(), h = pnlMain->height();
  tmQuip->setGeometry(10, std::max(0, (h - tmQuip->height()) / 2), std::max(20, w - 20), tmQuip->height());
  int right = w - 5;
  // Placed from the right edge to the left: Quip, Add, Delete. With the edge at 495 a button 80
  // wide takes 415 to 495 and the next ends at 410. Hidden buttons keep their place, so the others
  // do not move.
  for (QPushButton* b : {btnChangeQuip, btnAddQuip, btnDeleteQuip}) {
    const int bw = QFontMetrics(b->font()).horizontalAdvance(b->text().remove('&')) + 20;
    b->setGeometry(right - bw, h - b->sizeHint().height() - 5, bw, b->sizeHint().height());
    right -= bw + 5;
  }
}

void Tfrmvtre05mf::btnAddQuipClick() {
  // Quip files are never written by the main menu.
}

// Deletes nothing: the click shows another random quip and lays out the panel again.
void Tfrmvtre05mf::btnDeleteQuipClick() {
  if (!tmQuip->isEnabled()) return;
  ShowRandomQuip(QuipFileName());
  CenterQuip();
}
