/*
 * Shows one policy at a time as a set of tabs, with a strip below for the record numbers, a slider
 * and two step buttons. Moves mostly go through the slider: ShowPageFrom and btnUpDownClick set
 * its value, its change signal calls tbVL10Change, and that rebuilds the tabs from the file.
 * BrowsePosition is a 0-based record, while UpDownBase plus the button position is the 1-based
 * number to show. SOA.Opened guards the slider, the buttons and the page keys. CreateMainWindow
 * has to run first, as it sets MainWindow before any file is opened.
 */
#include "programs/vtre10/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/globals.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "core/userdefaults.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "forms/about.h"
#include "forms/choiceboxes.h"
#include "platform/paths.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtre10/criteriaform.h"
#include "programs/vtre10/extractwriter.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/pages.h"
#include "programs/vtre10/preferences.h"
#include "programs/vtre10/report.h"
#include "programs/vtre10/screens.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"

// When set, it is called instead of the system beep.
std::function<void()> BeepHook;
// Set by CreateMainWindow and cleared by the destructor of that same window.
Tfrmvtre10f3* MainWindow = nullptr;

// ---- TFixedTrackbar -------------------------------------------------------------
TFixedTrackbar::TFixedTrackbar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setPageStep(0);
  setFocusPolicy(Qt::NoFocus);
}

// An ignored key event goes on to the parent, so the paging keys end up in FormKeyDown instead of
// moving the slider.
void TFixedTrackbar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      event->ignore();  // to the window
      return;
    default:
      QSlider::keyPressEvent(event);
  }
}

void TFixedTrackbar::mousePressEvent(QMouseEvent* event) {
  // Only a press on the thumb starts a drag; the groove does nothing.
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  if (!handle.contains(event->position().toPoint())) {
    // Ignoring the press passes it to the parent and keeps QSlider from starting a page move on
    // the groove.
    event->ignore();
    return;
  }
  QSlider::mousePressEvent(event);
}

// ---- TUpDown ------------------------------------------------------------------------
TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  Backward = new QToolButton(this);
  Backward->setArrowType(Qt::LeftArrow);
  Forward = new QToolButton(this);
  Forward->setArrowType(Qt::RightArrow);
  Backward->setFocusPolicy(Qt::NoFocus);
  Forward->setFocusPolicy(Qt::NoFocus);
  Backward->setGeometry(0, 0, 18, 22);
  Forward->setGeometry(18, 0, 18, 22);
  resize(36, 22);
  QObject::connect(Backward, &QToolButton::clicked, this, [this] { Step(-1); });
  QObject::connect(Forward, &QToolButton::clicked, this, [this] { Step(1); });
}

// Moves the offset by one and reports the click even when the position is already at its limit, so
// the handler still runs. The handler reads Position and may set it again.
void TUpDown::Step(int direction) {
  Position = std::clamp(Position + direction, kMin, kMax);
  if (OnClick) OnClick();
}

// ---- The window -------------------------------------------------------------------------
Tfrmvtre10f3::Tfrmvtre10f3(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("vtre10 Screens Form");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PageArea = new QWidget(central);
  PageArea->setObjectName("PageArea");
  // The filter catches resizes of the page area itself, which come after the layout has given it
  // its new size.
  PageArea->installEventFilter(this);
  layout->addWidget(PageArea, 1);
  VTXDescription = new QGroupBox(central);
  VTXDescription->setObjectName("VTXDescription");
  VTXDescription->setFixedHeight(35);
  layout->addWidget(VTXDescription, 0);
  setCentralWidget(central);

  lblCorvale = new QLabel("Corvale Dunmarsh USA", VTXDescription);
  lblCorvale->setStyleSheet("color: #0000FF;");
  lblCorvale->adjustSize();
  lblCorvale->move(8, (35 - lblCorvale->height()) / 2);
  VTXLogo = new QLabel(VTXDescription);
  VTXLogo->setObjectName("VTXLogo");
  StatusBar_NumberOfRecords = new QLabel(VTXDescription);
  StatusBar_RecordNumber = new QLabel(VTXDescription);
  btnUpDown = new TUpDown(VTXDescription);
  btnUpDown->OnClick = [this] { btnUpDownClick(); };
  tbVL10 = new TFixedTrackbar(VTXDescription);
  tbVL10->setMinimum(1);
  tbVL10->setMaximum(1);
  // Connected after the range is set, since raising the minimum to 1 moves the value from 0 and
  // would already call tbVL10Change.
  QObject::connect(tbVL10, &QSlider::valueChanged, this, [this](int) { tbVL10Change(); });

  CreateMenus();
  // A running search reports through these hooks. The label is repainted at once because the
  // search loop does not return to the event loop between reports; a minimized window skips the
  // work.
  SearchView.ShowStatus = [this](const std::string& status) {
    if (isMinimized()) return;
    StatusBar_RecordNumber->setText(platform::FromCp1252(status));
    PlaceStatusStrip();
    StatusBar_RecordNumber->repaint();
  };
  SearchView.ProcessMessages = [] { QCoreApplication::processEvents(); };
  SearchView.ShowFound = [this] { ShowPageFrom(BrowsePosition); };
}

Tfrmvtre10f3::~Tfrmvtre10f3() {
  PageBuilder.FreePages();
  // The hooks hold `this`, so they are replaced by empty ones before the window is gone.
  SearchView = tSearchView{};
  if (MainWindow == this) MainWindow = nullptr;
  if (ChoiceBoxMainForm == this) ChoiceBoxMainForm = nullptr;
}

void Tfrmvtre10f3::CreateMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  QMenu* configuration = file->addMenu("&Configuration");
  configuration->addAction("&Company", QKeySequence("Ctrl+Alt+C"), this, [this] { mnuCompanyClick(); });
  configuration->addAction("&Region", QKeySequence("Ctrl+Alt+R"), this, [this] { mnuRegionClick(); });
  file->addAction("E&xit", QKeySequence("Ctrl+Alt+X"), this, [this] { mnuExitClick(); });
  QMenu* view = menuBar()->addMenu("&View");
  view->addAction("&Font", QKeySequence("Ctrl+Alt+F"), this, [this] { mnuFontClick(); });
  QMenu* run = menuBar()->addMenu("&Run");
  run->addAction("&Open File", QKeySequence("Ctrl+O"), this, [this] { mnuRecordClick(); });
  QMenu* reports = run->addMenu("&Reports");
  reports->addAction("&Report", this, [this] { mnuReportClick(); });
  reports->addAction("&Policy Number Search", QKeySequence("Ctrl+F"), this, [this] { mnuPolicySearchClick(); });
  reports->addAction("&Last Name Search", QKeySequence("Ctrl+L"), this, [this] { mnuLastNameSearchClick(); });
  reports->addAction("&Criteria Search", this, [this] { mnuCriteriaSearchClick(); });
  run->addAction("&Create Extract file", this, [] { CreateExtractFile(); });
  run->addAction("&Preferences", QKeySequence("Ctrl+P"), this, [this] { mnuPreferencesClick(); });
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&About", QKeySequence(Qt::Key_F1), this, [this] { mnuAboutClick(); });
}

// Gives, for example, "Title - key: company: file", with the key trimmed and its ASCII letters in
// lower case.
std::string Tfrmvtre10f3::CaptionText() const {
  std::string key = TrimBlanks(CFKey);
  std::transform(key.begin(), key.end(), key.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return ProgramInfo.Title + " - " + key + ": " + CompanyName + ": " + SOAFileName;
}

void Tfrmvtre10f3::ApplyUserFont() {
  // Starts from the window's present font, so whatever LoadFont does not change keeps its value.
  tUserFont font;
  font.Name = platform::ToCp1252(this->font().family());
  font.Size = this->font().pointSize();
  UserDefaults.LoadFont(font);
  // Qt reports a point size of -1 for a font set in pixels, and QFont needs a size above 0, hence
  // the lower limit.
  QFont q(platform::FromCp1252(font.Name), std::max(1, font.Size));
  q.setBold(font.Style & kStyleBold);
  q.setItalic(font.Style & kStyleItalic);
  q.setFixedPitch(font.Pitch == kPitchFixed);
  setFont(q);
  StatusBar_RecordNumber->setFont(q);
}

// Runs after construction because an automatic run opens its file here and needs MainWindow to be
// set already.
void Tfrmvtre10f3::FormCreate() {
  setWindowTitle(platform::FromCp1252(CaptionText()));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    // Leaves a margin of a twelfth on each side: on a 1920 by 1080 screen the window starts at
    // 160, 90 and measures 1600 by 900.
    setGeometry(s.x() + s.width() / 12, s.y() + s.height() / 12, s.width() * 5 / 6, s.height() * 5 / 6);
  }
  if (CF.Calc.StartMaximized()) setWindowState(windowState() | Qt::WindowMaximized);
  if (AutomaticMode) {
    OpenSOAFile();
    if (SOA.Opened) RefreshMainWindow();
  }
  ApplyUserFont();
}

// The button position is an offset from this base, so a new base always starts with position 0.
// Otherwise the old offset would be added to the new record number.
void Tfrmvtre10f3::SetUpDownBase(int64_t value) {
  UpDownBase = value;
  btnUpDown->Position = 0;
}

// Clamps to the slider's range. Qt signals only a changed value, so setting the value it already
// has does not rebuild the page set.
void Tfrmvtre10f3::SetSlider(int64_t value) {
  const int64_t v = std::clamp<int64_t>(value, tbVL10->minimum(), tbVL10->maximum());
  tbVL10->setValue(static_cast<int>(v));
}

void Tfrmvtre10f3::RefreshMainWindow() {
  ApplyUserFont();
  BuildDatabaseTabs();
  setWindowTitle(platform::FromCp1252(CaptionText()));
  // Changing the range can move the value and would rebuild the tabs a second time; the signals
  // are blocked until the function returns.
  const QSignalBlocker block(tbVL10);
  tbVL10->setMinimum(1);
  // The slider counts in int, so a file with more records gets a coarser scale, which tbVL10Change
  // works back to a record number.
  tbVL10->setMaximum(static_cast<int>(std::clamp<int64_t>(SOA.RecordCount(), 1, INT32_MAX)));
  PlaceStatusStrip();
}

// Places the parts from right to left, each measured before the next one is set against it. The
// slider gets what is left between the label and the record number, but at least 20 pixels.
void Tfrmvtre10f3::PlaceStatusStrip() {
  const int w = VTXDescription->width();
  btnUpDown->move(std::max(0, w - btnUpDown->width() - 20), (35 - btnUpDown->height()) / 2);
  StatusBar_NumberOfRecords->adjustSize();
  StatusBar_NumberOfRecords->move(btnUpDown->x() - StatusBar_NumberOfRecords->width() - 5,
                                  (35 - StatusBar_NumberOfRecords->height()) / 2);
  StatusBar_RecordNumber->adjustSize();
  StatusBar_RecordNumber->move(StatusBar_NumberOfRecords->x() - StatusBar_RecordNumber->width() - 5,
                               (35 - StatusBar_RecordNumber->height()) / 2);
  const int left = lblCorvale->x() + lblCorvale->width() + 5;
  tbVL10->setGeometry(left, 6, std::max(20, StatusBar_RecordNumber->x() - 10 - left), 35 - 10);
}

void Tfrmvtre10f3::UpdateStatusBar(int64_t first) {
  const int64_t current = SOA.CurrentRecord();
  StatusBar_NumberOfRecords->setText(QString("of %1").arg(SOA.RecordCount()));
  // `first` is 0-based and `current` is the record after the last one shown. With 4 and 7 the
  // label reads "5 to 7"; with 6 and 7 only one record is shown and it reads "7".
  if (first < current - 1)
    StatusBar_RecordNumber->setText(QString("%1 to %2").arg(first + 1).arg(current));
  else
    StatusBar_RecordNumber->setText(QString::number(first + 1));
  PlaceStatusStrip();
  StatusBar_RecordNumber->repaint();
}

void Tfrmvtre10f3::BuildDatabaseTabs() {
  // Building can set off a resize, and FormResize asks for a build again. The flag makes such a
  // nested call return before it frees the pages being made.
  if (building_) return;
  building_ = true;
  ++Builds;
  PageBuilder.FreePages();
  const int64_t count = SOA.RecordCount();
  btnUpDown->setToolTip(QString::number(count));
  PageBuilder.FullCellBoxes = TrimBlanks(ProgramInfo.ProgramCode) == "vtRE10";
  PageBuilder.CreatePageControl(PageArea, (ReportDefaults.Preferences() & kMultipleTabLines) != 0);
  // The page control is made anew with every build, so the key filters have to be installed again
  // each time.
  PageBuilder.PageControl->installEventFilter(this);
  PageBuilder.PageControl->tabBar()->installEventFilter(this);
  if (count > 0) {
    // With base 42 and position 0 the start is record 41, counting from 0. The clamp keeps a base
    // of 0, or one past the end, inside the file.
    BrowsePosition = std::clamp<int64_t>(btnUpDown->Position + UpDownBase - 1, 0, count - 1);
    SOA.Seek(BrowsePosition);
    // Moves on from the chosen record to the first one of kind 0, 1 or 3, so a page set does not
    // begin in the middle of a policy. The count limits the loop if no such record follows.
    for (int64_t n = 0; n < count; ++n) {
      const uint8_t kind = SOA.ReadNext();
      if (kind == 0 || kind == 1 || kind == 3 || SOA.AtEnd()) break;
    }
    CoverageShownTX = CoverageShownVL = false;
    // Reading has moved one past the record found, so one is taken off to point at it again.
    BrowsePosition = std::max<int64_t>(0, SOA.CurrentRecord() - 1);
    const int64_t first = BrowsePosition;
    ShowRecord();
    // A trailer or header record is shown alone. Otherwise records are added until a trailer, the
    // end of the file, or an insured record once a coverage has been shown; insured records before
    // the first coverage stay in the same set.
    if (!IsTrailerRecord() && !IsHeaderRecord()) {
      for (int64_t n = 0; n < count; ++n) {
        BrowsePosition = SOA.CurrentRecord();
        ShowRecord();
        const bool coverageShown = IsValuationFile() ? CoverageShownVL : CoverageShownTX;
        if (IsTrailerRecord() || (IsInsuredRecord() && coverageShown) || SOA.CurrentRecord() >= count) break;
      }
    }
    PageBuilder.ShowFirstPage();
    // The next page set starts here. With records 4 to 6 shown (from 0) this is 7, and a forward
    // click gives 1 + 7 - 1 = 7, the first record not yet shown.
    PageEnd = SOA.CurrentRecord();
    SetUpDownBase(SOA.CurrentRecord());
    UpdateStatusBar(first);
  }
  building_ = false;
}

void Tfrmvtre10f3::SelectTab(int index) {
  QTabWidget* pc = PageBuilder.PageControl;
  if (!pc || pc->count() == 0) return;
  // Another policy can have fewer tabs than the one before, so a remembered index is clamped to
  // the last tab.
  pc->setCurrentIndex(std::clamp(index, 0, pc->count() - 1));
}

void Tfrmvtre10f3::NextTab() {
  QTabWidget* pc = PageBuilder.PageControl;
  if (!pc || pc->count() == 0) return;
  // Wraps from the last tab to the first.
  pc->setCurrentIndex((pc->currentIndex() + 1) % pc->count());
}

void Tfrmvtre10f3::Beep() {
  if (BeepHook)
    BeepHook();
  else
    QApplication::beep();
}

void Tfrmvtre10f3::btnUpDownClick() {
  // Remembered before SetSlider rebuilds the pages, so the same tab can be shown for the next
  // policy.
  const int remembered = PageBuilder.PageControl ? PageBuilder.PageControl->currentIndex() : 0;
  if (!SOA.Opened) return;
  const int64_t count = SOA.RecordCount();
  if (count <= 0) return;
  // Going back before the first record wraps to the last one, and going on past the last wraps to
  // the first, each with a beep. Setting the base again also clears the position, so the step back
  // below does not follow a wrap.
  if (btnUpDown->Position + UpDownBase - 1 < 0) {
    BrowsePosition = count - 1;
    SetUpDownBase(count);
    Beep();
  }
  if (btnUpDown->Position + UpDownBase > count) {
    BrowsePosition = 0;
    SetUpDownBase(1);
    Beep();
  }
  if (btnUpDown->Position + UpDownBase <= BrowsePosition && !IsGroupHeadMarked()) {
    // A plain step back would land inside the policy already shown, so the start of the policy
    // before it is looked up from the first record on display.
    const int64_t p = StepBackToPreviousPolicy(PageBuilder.FirstRecord);
    // Both branches make position plus base minus 1 equal to `p`. With base 7 and p = 2 the
    // position becomes -4, and -4 + 7 - 1 = 2. When `p` is 10000 or more away, the base moves
    // instead of the position.
    if (p > UpDownBase - 10000 && p < UpDownBase + 10000) {
      btnUpDown->Position = static_cast<int>(p + 1 - UpDownBase);
    } else {
      UpDownBase = p;
      btnUpDown->Position = 1;
    }
  }
  BrowsePosition = btnUpDown->Position + UpDownBase - 1;
  SetSlider(BrowsePosition + 1);
  SelectTab(remembered);
}

void Tfrmvtre10f3::tbVL10Change() {
  if (!SOA.Opened) return;
  const int64_t count = SOA.RecordCount();
  const int64_t span = static_cast<int64_t>(tbVL10->maximum()) - tbVL10->minimum() + 1;
  // With 1000 records the span is also 1000, so value 250 gives 250. As the new base it makes
  // BuildDatabaseTabs start at 249, the 250th record. Beyond the int range the fraction scales the
  // value up.
  BrowsePosition = RoundHalfEven(static_cast<double>(count) * tbVL10->value() / static_cast<double>(span));
  SetUpDownBase(BrowsePosition);
  BuildDatabaseTabs();
}

// Takes a 0-based record. Record 41 sets the slider to 42, whose change signal sets base 42 and
// rebuilds from record 41.
void Tfrmvtre10f3::ShowPageFrom(int64_t record) {
  BrowsePosition = record;
  SetUpDownBase(BrowsePosition + 1);
  SetSlider(BrowsePosition + 1);
}

void Tfrmvtre10f3::SearchClick() {
  // The search starts after the policy shown and tests it last.
  if (SOA.Opened && !PageBuilder.Pages.empty()) BrowsePosition = PageBuilder.FirstRecord;
  // A policy found is shown by the search itself, before it says so.
  if (Search() || !SOA.Opened) return;
  ShowPageFrom(BrowsePosition);
}

// True means the key is used up, also where it has nothing to do, such as paging without a file.
// False lets the caller pass it on to Qt.
bool Tfrmvtre10f3::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Other modifiers are dropped, as Qt marks number pad keys with one of their own, which would
  // make the comparisons below fail.
  const Qt::KeyboardModifiers shift = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool open = SOA.Opened;
  const int64_t count = open ? SOA.RecordCount() : 0;
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (shift == Qt::ControlModifier) {
        NextTab();
        return true;
      }
      // One page set back or on: the policy before the one shown, or the
      // one after it; the first and the last page sets stay.
      if (!open || count <= 0 || PageBuilder.Pages.empty()) return true;
      if (key == Qt::Key_PageUp) {
        if (PageBuilder.FirstRecord <= 0) return true;
        ShowPageFrom(StepBackToPreviousPolicy(PageBuilder.FirstRecord));
      } else {
        if (PageEnd >= count) return true;
        ShowPageFrom(PageEnd);
      }
      return true;
    case Qt::Key_Home:
    case Qt::Key_End:
      // Without Shift, Home and End keep their usual meaning for the widget that has the focus.
      if (shift != Qt::ShiftModifier) return false;
      if (!open || count <= 0) return true;
      ShowPageFrom(key == Qt::Key_Home ? StepToFileStart(BrowsePosition) : StepToFileEnd(BrowsePosition));
      return true;
    case Qt::Key_G: {
      if (!open || count <= 0) return true;
      std::string value = "0";
      if (!platform::ui().InputBox("Enter the record number to view", "0 to quit", value)) return true;
      const std::string text = TrimBlanks(value);
      // At most 18 digits fit into 64 bits, so stoll cannot overflow or meet a character it
      // rejects.
      if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return true;
      const int64_t n = std::stoll(text);
      if (n < 1) return true;
      // A number past the end wraps around: 250 in a file of 100 records gives 249 % 100 = 49, the
      // 50th record.
      BrowsePosition = (n - 1) % count;
      SetUpDownBase(BrowsePosition);
      SetSlider(BrowsePosition + 1);
      return true;
    }
    case Qt::Key_N: {
      ReportRequested = false;
      // "CRITERIA" without CriteriaMode remains when another search was begun and its text box
      // cancelled. It is then no text to search for, so the kind is asked again.
      if (SearchText.empty() || (SearchText == "CRITERIA" && !CriteriaMode)) {
        // No search yet: ask for its kind and text.
        AskSearchKind();
        if (SearchText.empty()) return true;
      }
      SearchClick();
      return true;
    }
    case Qt::Key_S:
      SearchClick();
      return true;
    default:
      return false;
  }
}

// Works on release, apart from FormKeyDown. Alt+M switches between normal and maximized, and
// brings a minimized window back to normal.
bool Tfrmvtre10f3::FormKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers shift = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (key == Qt::Key_Escape) {
    close();
    return true;
  }
  if (key == Qt::Key_M && shift == Qt::AltModifier) {
    if (isMaximized() || isMinimized())
      showNormal();
    else
      showMaximized();
    return true;
  }
  return false;
}

void Tfrmvtre10f3::FormResize() {
  PlaceStatusStrip();
  QTabWidget* pc = PageBuilder.PageControl;
  if (isMinimized() || !pc) return;
  pc->setGeometry(PageArea->rect());
  const int remembered = pc->currentIndex();
  const double cellWidth = PageBuilder.CellWidth;
  const double cellHeight = PageBuilder.CellHeight;
  PageBuilder.MeasureCells();
  // A new window size matters only if it changes the cell size; otherwise the costly build is
  // skipped. A width of 0 means not measured before, so the first measurement always goes on.
  if (PageBuilder.CellWidth == cellWidth && PageBuilder.CellHeight == cellHeight && cellWidth > 0) return;
  if (!SOA.Opened) return;
  // Leads the build back to the policy on display: first record 41 gives base 42, and 42 - 1 = 41.
  SetUpDownBase(PageBuilder.FirstRecord + 1);
  BuildDatabaseTabs();
  SelectTab(remembered);
}

// Sees events before the watched widget does, so the page keys work while the tabs have the focus.
// The resize is passed on with false because the page area still needs it.
bool Tfrmvtre10f3::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PageArea && event->type() == QEvent::Resize) {
    FormResize();
    return false;
  }
  if (event->type() == QEvent::KeyPress && PageBuilder.PageControl &&
      (watched == PageBuilder.PageControl || watched == PageBuilder.PageControl->tabBar())) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (FormKeyDown(key->key(), key->modifiers())) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void Tfrmvtre10f3::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlaceStatusStrip();
}

void Tfrmvtre10f3::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyDown(event->key(), event->modifiers())) QMainWindow::keyPressEvent(event);
}

void Tfrmvtre10f3::keyReleaseEvent(QKeyEvent* event) {
  if (!FormKeyUp(event->key(), event->modifiers())) QMainWindow::keyReleaseEvent(event);
}

void Tfrmvtre10f3::closeEvent(QCloseEvent* event) {
  if (SOA.Opened) PageBuilder.FreePages();
  // Turned off so that a later resize, slider move or key does not try to build pages from the
  // file.
  SOA.Opened = false;
  QMainWindow::closeEvent(event);
}

// ---- Menu handlers -----------------------------------------------------------------------
void Tfrmvtre10f3::mnuRecordClick() {
  // The pages shown belong to the old file and are freed before another one is asked for. If none
  // is opened, the window stays without pages.
  if (SOA.Opened) {
    SOA.CloseFile();
    PageBuilder.FreePages();
    SOA.Opened = false;
  }
  OpenSOAFile();
  if (SOA.Opened) RefreshMainWindow();
}

void Tfrmvtre10f3::mnuCompanyClick() {
  SOA.CloseFile();
  // With Opened false the slider, step buttons and page keys do nothing until a file is opened
  // again; the region handler does the same.
  SOA.Opened = false;
  RunCompanyBox(this);
}

void Tfrmvtre10f3::mnuRegionClick() {
  SOA.CloseFile();
  SOA.Opened = false;
  RunRegionBox(this);
}

void Tfrmvtre10f3::mnuFontClick() {
  tUserFont font;
  font.Name = platform::ToCp1252(this->font().family());
  font.Size = this->font().pointSize();
  SelectUserFont(font);
  QFont q(platform::FromCp1252(font.Name), std::max(1, font.Size));
  setFont(q);
  if (PageBuilder.PageControl && !PageBuilder.Pages.empty()) {
    StatusBar_RecordNumber->setFont(q);
    // The cells were laid out in the old font, so the page set is built again from the same first
    // record.
    if (SOA.Opened) {
      SetUpDownBase(PageBuilder.FirstRecord + 1);
      BuildDatabaseTabs();
    }
  }
}

void Tfrmvtre10f3::mnuAboutClick() { ShowAboutBox(this); }

// A changed "Multiple Tab Lines" shows on the page set at once.
void Tfrmvtre10f3::mnuPreferencesClick() {
  // Read before the form changes it. Only this bit is compared, so other preferences do not cause
  // a build here.
  const bool multiple = (ReportDefaults.Preferences() & kMultipleTabLines) != 0;
  ShowPreferences(this);
  if (SOA.Opened && multiple != ((ReportDefaults.Preferences() & kMultipleTabLines) != 0)) {
    const int remembered = PageBuilder.PageControl ? PageBuilder.PageControl->currentIndex() : 0;
    SetUpDownBase(PageBuilder.FirstRecord + 1);
    BuildDatabaseTabs();
    SelectTab(remembered);
  }
}

void Tfrmvtre10f3::mnuReportClick() {
  if (!SOA.Opened) {
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "",
                              "Use File Manager to open a Database file before running reports");
    return;
  }
  // The criteria form's Okay writes the report.
  ReportRequested = true;
  OpenCriteriaForm();
  // Cleared as soon as the form returns, so the flag does not carry over into a later use of the
  // criteria form.
  ReportRequested = false;
}

void Tfrmvtre10f3::mnuCriteriaSearchClick() {
  ReportRequested = false;
  CriteriaMode = true;
  // Not a text to look for but a marker: it is non-empty, so the N key repeats the criteria search
  // without asking.
  SearchText = "CRITERIA";
  OpenCriteriaForm();
  SearchClick();
}

// The search modes are set before the question, so a cancelled box has already left criteria mode.
// The last text is offered again, and the new one is stored in upper case, cut to 255 characters.
void Tfrmvtre10f3::mnuPolicySearchClick() {
  CriteriaMode = false;
  LastNameMode = false;
  std::string text = SearchText;
  if (!platform::ui().InputBox("Enter the policy number to Search for", "", text)) return;
  SearchText = UpperAscii(text).substr(0, 255);
  if (!SearchText.empty()) SearchClick();
}

void Tfrmvtre10f3::mnuLastNameSearchClick() {
  CriteriaMode = false;
  LastNameMode = true;
  std::string text = SearchText;
  if (!platform::ui().InputBox("Enter the Last Name to Search for", "", text)) return;
  SearchText = UpperAscii(text).substr(0, 255);
  SearchClick();
}

// ---- Start ------------------------------------------------------------------------------------
Tfrmvtre10f3* CreateMainWindow() {
  platform::EnsureApplication();
  MainWindow = new Tfrmvtre10f3();
  MainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
  ChoiceBoxMainForm = MainWindow;
  MainWindow->FormCreate();
  return MainWindow;
}

// For an interactive run. When the command line key matches, the region box is skipped; otherwise
// it is shown if the "CF" file is found in the master directory. Either way a file is then asked
// for, and the window is filled only if one was opened.
void StartMainWindow() {
  CreateMainWindow();
  if (CommandLineKeyMatches()) {
    OpenSOAFile();
    if (SOA.Opened) MainWindow->RefreshMainWindow();
    return;
  }
  if (platform::FileExists(platform::FindExisting(MasterDirectory + "CF"))) RunRegionBox(MainWindow);
  OpenSOAFile();
  if (SOA.Opened) MainWindow->RefreshMainWindow();
}
