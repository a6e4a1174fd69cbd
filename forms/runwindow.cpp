/*
 * Draws the window that shows a run's progress: program panel, data rows, totals, options,
 * messages and a bottom bar. Texts and states come from the inherited run model, whose change
 * methods are overridden here to update the matching Qt labels. Data rows are marked dirty and
 * drawn together on the next event loop turn, while other labels change at once. LayOut sizes the
 * panels first and then fits fonts and positions inside them. Closing releases the tray icon and
 * the global pointer and frees the window later, and EndRunWindow can first hold it open for the
 * reader.
 */
#include "forms/runwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "forms/choiceboxes.h"
#include "forms/pictures.h"
#include "forms/snapshot.h"
#include "forms/trayicon.h"
#include "platform/qt_text.h"
#include "platform/screens.h"
#include "platform/ui.h"

// The current run window. The constructor sets it; Closing and the destructor clear it, but just
// when it still points to the window going away, so a newer window is not lost.
TVTXForm* VTXForm = nullptr;

namespace {

constexpr int kBottomBarHeight = 30;
constexpr int kMinimumFontSize = 6;

const QColor kFormBackground(0, 0, 0);
const QColor kProgramBackground(16, 24, 48);
const QColor kMessageBackground(0, 0, 128);
const QColor kBarBackground(192, 192, 192);
const QColor kProgramText(255, 255, 255);
const QColor kProcedureText(208, 112, 255);
const QColor kTotalsHeadingText(0, 176, 176);
const QColor kRunOptionsHeadingText(176, 176, 176);
const QColor kTotalsText(224, 112, 224);
const QColor kSpecialAText(255, 255, 0);
const QColor kSpecialBText(96, 160, 255);
const QColor kMessageText(255, 255, 255);

QColor ColourOf(tRunColour c) {
  switch (c) {
    case tRunColour::White: return QColor(255, 255, 255);
    case tRunColour::Gray: return QColor(160, 160, 160);
    case tRunColour::Teal: return QColor(0, 168, 168);
    case tRunColour::Yellow: return QColor(255, 255, 0);
    case tRunColour::Green: return QColor(0, 192, 0);
    case tRunColour::Aqua: return QColor(0, 255, 255);
  }
  // Reached for a value outside the enumeration, which then shows as white.
  return QColor(255, 255, 255);
}

void SetFontColour(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  w->setPalette(p);
}

void SetBackground(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  // Without auto-fill a child widget lets its parent's background show through, whatever its
  // palette says.
  w->setAutoFillBackground(true);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QColor& colour) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  // Plain text keeps Qt from reading markup into a text that happens to contain angle brackets.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(false);
  SetFontColour(l, colour);
  return l;
}

QFrame* MakePanel(QWidget* parent, const char* name, const QColor& background) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameShape(QFrame::Panel);
  f->setFrameShadow(QFrame::Sunken);
  f->setLineWidth(1);
  SetBackground(f, background);
  return f;
}

void SetPointSize(QWidget* w, int size) {
  QFont f = w->font();
  // Leaving an equal size alone spares a font change and the relayout it triggers, as the layout
  // methods call this often.
  if (f.pointSize() == size) return;
  f.setPointSize(std::max(1, size));
  w->setFont(f);
}

// Autosize: the label takes its text's width and its font's line height.
void FitToText(QLabel* l) {
  QFontMetrics fm(l->font());
  int w = l->text().isEmpty() ? 0 : fm.horizontalAdvance(l->text()) + 2;
  l->resize(w, fm.height());
}

int Right(const QWidget* w) { return w->x() + w->width(); }

bool IsRightAligned(tRunLabel id) {
  switch (id) {
    case tRunLabel::CurrentTime:
    case tRunLabel::ElapsedTime:
    case tRunLabel::EstimatedCompletionTime:
    case tRunLabel::PercentCompleted:
    case tRunLabel::ResourcesAvailable: return true;
    default: break;
  }
  int i = static_cast<int>(id);
  // These ranges depend on the enumeration's order: the specials and data of the totals must stay
  // consecutive, and so must the options data. A label inserted between them becomes right-aligned
  // too.
  return (i >= static_cast<int>(tRunLabel::TotalsSpecial1a) && i <= static_cast<int>(tRunLabel::TotalsData5)) ||
         (i >= static_cast<int>(tRunLabel::RunOptionsData1) && i <= static_cast<int>(tRunLabel::RunOptionsData5));
}
bool IsCentred(tRunLabel id) {
  return static_cast<int>(id) <= static_cast<int>(tRunLabel::RunDateTime);
}

void PumpMessages() { QCoreApplication::processEvents(); }

// Narrow panels: a condensed face where the system has one.
QFont PanelFont(int pointSize) {
  QFont f(QStringLiteral("DejaVu Sans Condensed"));
  // Qt silently substitutes another face for a missing one, so the match is checked and the
  // application's font taken instead.
  if (!QFontInfo(f).exactMatch()) f = QApplication::font();
  f.setPointSize(std::max(1, pointSize));
  return f;
}
QFont DataFont(int pointSize) { return PanelFont(pointSize); }

std::string LowerText(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The company as the caption names it: the company code where the company
// file has no name for it.
std::string ShownCompany() {
  const std::string name = KnownCompanyName();
  return name.empty() ? CompanyCode : name;
}

}  // namespace

bool HasSecondMonitor() { return platform::HasSecondMonitor(); }

// Sets up the window in dependency order: placement, controls, label texts, tray icon, then Attach
// and the global pointer. LabelChanged and LayOut use the controls without creating them, so
// BuildControls has to come before both.
TVTXForm::TVTXForm(QWidget* parent) : QWidget(parent) {
  platform::EnsureApplication();
  setObjectName("VTXForm");
  SetBackground(this, kFormBackground);
  resize(487, 391);
  setWindowIcon(forms::ApplicationIcon());

  // Placement: minimised, or centred on the second monitor when there is one.
  if (ProgramInfo.RunFlags & kRunMinimized) {
    setWindowState(Qt::WindowMinimized);
  } else {
    const auto screens = QGuiApplication::screens();
    int n = platform::PromptMonitorNumber();
    if (n < screens.size()) {
      QRect area = screens[n]->availableGeometry();
      // A window of 487 by 391 on an area of 1920 by 1080 is moved to (959 - 243, 539 - 195),
      // which is (716, 344).
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  // The state is combined with OR, so a window flagged both ways stays minimised and is maximised
  // when restored.
  if (ProgramInfo.RunFlags & kRunMaximized) setWindowState(windowState() | Qt::WindowMaximized);

  BuildControls();
  for (int n = 1; n <= 5; ++n) {
    // The special columns start hidden; this must precede the loop below, which passes the flags
    // on to the labels.
    visible_[static_cast<size_t>(TotalsSpecialA(n))] = false;
    visible_[static_cast<size_t>(TotalsSpecialB(n))] = false;
  }
  for (int i = 0; i < kRunLabelCount; ++i) LabelChanged(static_cast<tRunLabel>(i));

  tray_ = new TTrayIcon(this);
  tray_->SetVisible(true);

  Attach();
  VTXForm = this;
  // A hook installed earlier is kept. Otherwise long processing can let Qt handle its pending
  // events through this one.
  if (!ProcessMessagesHook) ProcessMessagesHook = PumpMessages;

  std::string user = UserCode;
  for (char& c : user)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The user code is compared in capitals. Either condition replaces the placement chosen above
  // with a fixed position and size.
  if (user == "MO$" || (CF.RecordByte(62) & 0x10)) setGeometry(5, 105, 400, 400);
  // Qt holds back the resize event of a hidden window, so the first layout is done directly.
  LayOut();
}

TVTXForm::~TVTXForm() {
  // A window destroyed while HoldForReader waits must end that loop, or the wait would go on
  // without a window.
  if (holding_) holding_->quit();
  if (VTXForm == this) VTXForm = nullptr;
  Detach();
  delete tray_;
  tray_ = nullptr;
}

void TVTXForm::BuildControls() {
  pnlProgramID_ = MakePanel(this, "pnlProgramID", kProgramBackground);
  pnlData_ = MakePanel(this, "pnlData", kFormBackground);
  pnlTotals_ = MakePanel(this, "pnlTotals", kFormBackground);
  pnlRunOptions_ = MakePanel(this, "pnlRunOptions", kFormBackground);
  pnlMessage_ = MakePanel(this, "pnlMessage", kMessageBackground);
  pnlVTX_ = MakePanel(this, "pnlVTX", kBarBackground);
  pnlVTX_->setFrameShadow(QFrame::Raised);

  for (int i = 0; i < kRunLabelCount; ++i) {
    auto id = static_cast<tRunLabel>(i);
    // The chain tests ranges of the enumeration, so its order counts: the last test takes
    // everything from Message1 on, after the other groups have been matched.
    QColor colour = kProgramText;
    if (id == tRunLabel::ProcedureName) colour = kProcedureText;
    else if (id >= tRunLabel::TotalsHeading1 && id <= tRunLabel::TotalsHeading5) colour = kTotalsHeadingText;
    else if (id >= tRunLabel::TotalsSpecial1a && id <= tRunLabel::TotalsSpecial5a) colour = kSpecialAText;
    else if (id >= tRunLabel::TotalsSpecial1b && id <= tRunLabel::TotalsSpecial5b) colour = kSpecialBText;
    else if (id >= tRunLabel::TotalsData1 && id <= tRunLabel::TotalsData5) colour = kTotalsText;
    else if (id >= tRunLabel::RunOptionsHeading1 && id <= tRunLabel::RunOptionsHeading5) colour = kRunOptionsHeadingText;
    else if (id >= tRunLabel::RunOptionsData1 && id <= tRunLabel::RunOptionsData5) colour = kTotalsText;
    else if (id >= tRunLabel::Message1) colour = kMessageText;
    // The label becomes a child of its panel, so later moves use coordinates relative to that
    // panel.
    controls_[static_cast<size_t>(i)] = MakeLabel(PanelOf(id), RunLabelName(id), colour);
  }
  for (int i = 0; i < kProgramPanelLabels; ++i) controls_[static_cast<size_t>(i)]->setFont(PanelFont(10));
  QFont bold = controls_[0]->font();
  bold.setBold(true);
  controls_[static_cast<size_t>(tRunLabel::ProgramName)]->setFont(bold);

  pbProgressBar1_ = new QProgressBar(pnlProgramID_);
  pbProgressBar1_->setObjectName("pbProgressBar1");
  pbProgressBar1_->setRange(0, 100);
  pbProgressBar1_->setValue(0);
  pbProgressBar1_->setTextVisible(false);

  QFont fixed = DataFont(10);
  for (int r = 1; r <= kDataRows; ++r) {
    std::string n = std::to_string(r);
    data1_[r] = MakeLabel(pnlData_, ("Data" + n).c_str(), ColourOf(tRunColour::White));
    data2_[r] = MakeLabel(pnlData_, ("Data" + n + "b").c_str(), ColourOf(tRunColour::Gray));
    indicators_[r] = MakeLabel(pnlData_, ("DataIndicator" + n).c_str(), ColourOf(tRunColour::Green));
    for (QLabel* l : {data1_[r], data2_[r], indicators_[r]}) {
      l->setFont(fixed);
      l->hide();
    }
    drawn_[r] = tDataRow{};
  }
  dataIndicator1_ = MakeLabel(pnlData_, "DataIndicatorTemplate", ColourOf(tRunColour::Green));
  dataIndicator1_->setFont(fixed);
  // This hidden label is a measure: its width reserves the indicator column and its x gives the
  // column's normal left edge.
  dataIndicator1_->setText("www");
  dataIndicator1_->hide();

  imgVTXLogo_ = new QLabel(pnlVTX_);
  imgVTXLogo_->setObjectName("imgVTXLogo");
  imgVTXLogo_->setPixmap(forms::LogoPicture(24));
  lblLocation_ = MakeLabel(pnlVTX_, "lblLocation", QColor(0, 0, 96));
  lblLocation_->setText("Life reinsurance administration");
  sbTurbo_ = new QToolButton(pnlVTX_);
  sbTurbo_->setObjectName("sbTurbo");
  sbTurbo_->setCheckable(true);
  sbTurbo_->setText("Turbo");
  sbTurbo_->setToolTip("Turbo Mode");
  // The clicked signal comes from the user and not from setChecked, so TurboChanged can set the
  // button without starting another mode change.
  QObject::connect(sbTurbo_, &QToolButton::clicked, this, [this](bool checked) { SetTurboMode(checked); });
  imgTooter_ = new QLabel(pnlVTX_);
  imgTooter_->setObjectName("imgTooter");
  imgTooter_->setPixmap(forms::TestBuildPicture(22));
  imgTooter_->setToolTip("Test build");
  btnClose_ = new QPushButton("&Close", pnlVTX_);
  btnClose_->setObjectName("btnClose");
  btnClose_->hide();
  // close() goes through closeEvent, so the button is subject to the same CloseQuery as the window
  // frame.
  QObject::connect(btnClose_, &QPushButton::clicked, this, [this] { close(); });
}

QFrame* TVTXForm::PanelOf(tRunLabel id) const {
  int i = static_cast<int>(id);
  // Each test relies on the ones before it: ids are compared with the last label of each group in
  // enumeration order, and what remains belongs to the message panel.
  if (i < kProgramPanelLabels) return pnlProgramID_;
  if (i <= static_cast<int>(tRunLabel::TotalsData5)) return pnlTotals_;
  if (i <= static_cast<int>(tRunLabel::RunOptionsData5)) return pnlRunOptions_;
  return pnlMessage_;
}

QFrame* TVTXForm::Panel(int n) const {
  switch (n) {
    case 0: return pnlProgramID_;
    case 1: return pnlData_;
    case 2: return pnlTotals_;
    case 3: return pnlRunOptions_;
    case 4: return pnlMessage_;
    case 5: return pnlVTX_;
    default: return nullptr;
  }
}

QLabel* TVTXForm::DataLabel(int row, int column) const {
  // Rows count from 1, so index 0 of the label arrays is not handed out. Column 3 is the
  // indicator.
  if (row < 1 || row > kDataRows) return nullptr;
  switch (column) {
    case 1: return data1_[row];
    case 2: return data2_[row];
    case 3: return indicators_[row];
    default: return nullptr;
  }
}

// ---- Texts -----------------------------------------------------------------

void TVTXForm::LabelChanged(tRunLabel id) {
  QLabel* l = Label(id);
  if (!l) return;
  QString text = platform::FromCp1252(LabelText(id));
  if (l->text() != text) {
    // The right edge is taken before the label is resized, so a right-aligned text grows to the
    // left: at x 100 and width 40 the edge is 140, and a new width of 55 moves it to x 85.
    int right = Right(l);
    l->setText(text);
    FitToText(l);
    if (IsCentred(id)) l->move((pnlProgramID_->width() - l->width()) / 2, l->y());
    else if (IsRightAligned(id)) l->move(std::max(0, right - l->width()), l->y());
    // A text that grew wider than the program panel (the percentage once
    // the estimate is shown) lays the panel out again in a smaller face
    // instead of running over its left edge.
    if (PanelOf(id) == pnlProgramID_ && pnlProgramID_->width() > 0 && l->width() > pnlProgramID_->width() - 10)
      LayOutProgramPanel();
  }
  // Visibility is applied even when the text is unchanged, because it can change on its own.
  l->setVisible(LabelVisible(id));
  // Paints at once, so a new procedure name appears before a long step keeps the event loop
  // waiting.
  if (id == tRunLabel::ProcedureName && isVisible()) l->repaint();
}

void TVTXForm::RowsChanged() {
  rowsDirty_ = true;
  ScheduleSync();
}

void TVTXForm::ScheduleSync() {
  // Many row changes before the next event loop turn share one timer and one pass over the rows.
  if (syncScheduled_) return;
  syncScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rows are drawn, so a change arriving during the drawing can schedule
    // another pass. With the window as context, the timer does nothing once the window is
    // destroyed.
    syncScheduled_ = false;
    SyncRows();
  });
}

void TVTXForm::SyncRows() {
  if (!rowsDirty_) return;
  rowsDirty_ = false;
  for (int r = 1; r <= kDataRows; ++r) {
    const tDataRow& row = Row(r);
    // drawn_ remembers what the labels show now. Comparing against it limits the costly text, size
    // and palette changes to cells that differ.
    tDataRow& drawn = drawn_[r];
    if (row == drawn) continue;
    // The members are references, so assigning to drawnText and drawnColour updates drawn_ itself,
    // although the loop copies the Cell.
    struct Cell {
      QLabel* label;
      const std::string& text;
      tRunColour colour;
      std::string& drawnText;
      tRunColour& drawnColour;
    };
    for (Cell c : {Cell{data1_[r], row.First, row.FirstColour, drawn.First, drawn.FirstColour},
                   Cell{data2_[r], row.Second, row.SecondColour, drawn.Second, drawn.SecondColour},
                   Cell{indicators_[r], row.Indicator, row.IndicatorColour, drawn.Indicator, drawn.IndicatorColour}}) {
      if (c.text != c.drawnText) {
        c.label->setText(platform::FromCp1252(c.text));
        FitToText(c.label);
        c.drawnText = c.text;
      }
      if (c.colour != c.drawnColour) {
        SetFontColour(c.label, ColourOf(c.colour));
        c.drawnColour = c.colour;
      }
      c.label->setVisible(!IsBlankText(c.text));
    }
  }
  // A column that would overlap the one before it moves right of it.
  int indicatorLeft = dataIndicator1_->x();
  for (int r = 1; r <= kDataRows; ++r) {
    QLabel* a = data1_[r];
    QLabel* b = data2_[r];
    QLabel* c = indicators_[r];
    // The newest row takes the column positions of the row above it, which this loop has already
    // placed, so the two line up.
    if (r == kNewestRow) {
      b->move(data2_[r - 1]->x(), b->y());
      c->move(indicators_[r - 1]->x(), c->y());
      continue;
    }
    int bLeft = secondColumnLeft_;
    // With the column normally at 85, a first text ending at 90 pushes it to 95. isVisibleTo is
    // used because isVisible is false for every label while the window itself is hidden.
    if (a->isVisibleTo(pnlData_) && bLeft < Right(a) + 5) bLeft = Right(a) + 5;
    b->move(bLeft, b->y());
    // The indicator stands right of the second column; with the second
    // column empty, right of the first.
    int cLeft = indicatorLeft;
    QLabel* before = b->isVisibleTo(pnlData_) ? b : a->isVisibleTo(pnlData_) ? a : nullptr;
    if (before && cLeft < Right(before) + 5) cLeft = Right(before) + 5;
    c->move(cLeft, c->y());
  }
}

void TVTXForm::TotalsUpdated() { PlaceTotals(); }

void TVTXForm::PlaceTotals() {
  QLabel* data = Label(tRunLabel::TotalsData1);
  QLabel* b = Label(tRunLabel::TotalsSpecial1b);
  QLabel* a = Label(tRunLabel::TotalsSpecial1a);
  // Works from right to left, each label using the x just given to its neighbour. In a panel 220
  // wide with widths 50, 30 and 20, data goes to 160, b to 120 and a to 90.
  data->move(pnlTotals_->width() - data->width() - 10, data->y());
  b->move(data->x() - 10 - b->width(), b->y());
  a->move(b->x() - 10 - a->width(), a->y());
}

void TVTXForm::ProgressChanged(bool estimateShownFirstTime) {
  // QProgressBar ignores a value outside its range, so an overshoot is clamped to show a full bar
  // instead of the previous position.
  pbProgressBar1_->setValue(std::clamp(ProgressPosition(), 0, 100));
  if (estimateShownFirstTime) LayOutProgramPanel();
  if (IsMinimized()) {
    // The caption, followed by the application's hint (none here).
    applicationTitle_ = MinimizedCaption();
    setWindowTitle(platform::FromCp1252(applicationTitle_));
  }
  // The tray icon is gone once Closing has run.
  if (tray_) tray_->SetTip(TrayTip());
}

void TVTXForm::TurboChanged() {
  bool on = TurboMode();
  // Keeps the bit in the CF object in step with the mode, whichever way the mode was changed.
  CF.Calc.F73.Bit[4] = on ? 1 : 0;
  sbTurbo_->setChecked(on);
  sbTurbo_->setToolTip(platform::FromCp1252(TurboHint()));
}

// ---- Display ---------------------------------------------------------------

bool TVTXForm::IsMinimized() const { return (windowState() & Qt::WindowMinimized) != 0; }

void TVTXForm::Minimize() {
  // showMinimized would also show a window that is still hidden, so such a window just gets the
  // state for later.
  if (isVisible()) showMinimized();
  else setWindowState(windowState() | Qt::WindowMinimized);
}

void TVTXForm::Repaint() {
  // Draws rows still waiting for the timer, so the repaint does not show outdated ones.
  SyncRows();
  if (isVisible()) repaint();
}

void TVTXForm::PlaceLeftOf(tRunLabel id, tRunLabel other, int gap) {
  QLabel* l = Label(id);
  QLabel* o = Label(other);
  l->move(o->x() - l->width() - gap, l->y());
}

void TVTXForm::PlaceAtPanelRight(tRunLabel id, int gap) {
  QLabel* l = Label(id);
  l->move(PanelOf(id)->width() - l->width() - gap, l->y());
}

void TVTXForm::FitCaption(tRunLabel caption, tRunLabel value) {
  QLabel* c = Label(caption);
  QLabel* v = Label(value);
  int size = c->font().pointSize();
  // Shrinks the caption a point at a time until it ends at least 5 pixels before the value,
  // stopping at 4 points even if it still overlaps.
  while (size > 4 && c->width() > v->x() - 5) {
    SetPointSize(c, --size);
    FitToText(c);
  }
  // Moves the smaller caption down by half the difference in size: a value of 10 points and a
  // caption of 7 give 3 / 2, so 1 pixel.
  c->move(c->x(), v->y() + (v->font().pointSize() - size) / 2);
}

void TVTXForm::SetLabelLeft(tRunLabel id, int left) {
  QLabel* l = Label(id);
  l->move(left, l->y());
}

std::string TVTXForm::CaptionText() const {
  std::string head = ProgramInfo.Title + " - ";
  // The cut is made before the key and company are added, so those are kept whole. A title of 40
  // characters just fits with its dash; a longer one loses part of the dash or of itself.
  if (head.size() > 43) head.resize(43);
  return head + LowerText(RemoveBlanks(CFKey)) + ": " + ShownCompany();
}

void TVTXForm::RunEndShown() {
  btnClose_->show();
  // The button now takes room at the right, so the location text has to move left or disappear.
  LayOutBottomBar();
  Repaint();
}

// Waits in a nested event loop so the final figures can be read. A completed run counts down on
// the button and ends by itself; any other run waits until the window is closed. It returns at
// once when the run has not ended or the window is closed or hidden.
void TVTXForm::HoldForReader() {
  if (!RunEnded() || Closed() || !isVisible()) return;
  QPointer<TVTXForm> self(this);
  QEventLoop loop;
  // The loop lives on this stack frame; closeEvent and the destructor reach it through holding_ to
  // end the wait.
  holding_ = &loop;
  int left = kEndHoldSeconds;
  const bool complete = ProcessingComplete != 0;
  auto showLeft = [&] {
    if (self) btnClose_->setText(complete ? QStringLiteral("&Close (%1)").arg(left) : QStringLiteral("&Close"));
  };
  QTimer tick;
  if (complete) {
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      // Starting from 3, the button would show 3, 2 and 1, and the third tick would end the wait.
      if (--left <= 0) loop.quit();
      else showLeft();
    });
    tick.start(1000);
  }
  showLeft();
  if (self) LayOutBottomBar();
  btnClose_->setFocus();
  loop.exec();
  if (!self) return;  // closed and freed meanwhile
  // Reset before the frame is left, or a later close would call quit on a loop that no longer
  // exists.
  holding_ = nullptr;
  btnClose_->setText("&Close");
}

void TVTXForm::UpdateCaption() {
  // Keeps the progress caption that ProgressChanged gave the minimised window.
  if (IsMinimized() && !applicationTitle_.empty()) return;
  setWindowTitle(platform::FromCp1252(CaptionText()));
}

void TVTXForm::LayOut() {
  int W = width() - 10;
  // At 487 by 391, W is 477 and H 361. The widths become 159, 95 and 223; a message panel of 103
  // pixels leaves an hTop of 258.
  int H = height() - kBottomBarHeight;
  int wProgram = W / 3;
  int wData = W / 5;
  int wRest = W - wProgram - wData;
  int hTop = H - static_cast<int>(RoundHalfEven(H / 3.5));
  pnlProgramID_->setGeometry(5, 0, wProgram, hTop);
  pnlData_->setGeometry(5 + wProgram, 0, wData, hTop);
  pnlTotals_->setGeometry(5 + wProgram + wData, 0, wRest, hTop / 2);
  // The subtraction gives the odd pixel to the lower panel: an hTop of 257 splits into 128 and
  // 129, leaving no gap above the messages.
  pnlRunOptions_->setGeometry(5 + wProgram + wData, hTop / 2, wRest, hTop - hTop / 2);
  pnlMessage_->setGeometry(5, hTop, W, H - hTop);
  pnlVTX_->setGeometry(0, H, width(), kBottomBarHeight);
  // The contents come after the panels have their sizes, since each method below derives its fonts
  // and positions from them.
  LayOutDataPanel();
  LayOutMessagePanel();
  LayOutProgramPanel();
  LayOutTotalsPanel(pnlTotals_, tRunLabel::TotalsHeading1, tRunLabel::TotalsSpecial1a, tRunLabel::TotalsSpecial1b,
                    tRunLabel::TotalsData1, true);
  LayOutTotalsPanel(pnlRunOptions_, tRunLabel::RunOptionsHeading1, tRunLabel::Count, tRunLabel::Count,
                    tRunLabel::RunOptionsData1, false);
  LayOutBottomBar();
  UpdateCaption();
}

void TVTXForm::LayOutDataPanel() {
  int size = std::max(1, pnlData_->height() / 25);
  QFont f = DataFont(size);
  // The face the panel's height calls for, made smaller where the panel is
  // too narrow for a key of twelve characters and the indicator beside it.
  while (size > 1 &&
         QFontMetrics(f).horizontalAdvance(QStringLiteral("000000000000www")) + 25 > pnlData_->width())
    f = DataFont(--size);
  QFontMetrics fm(f);
  // Sixteen rows fit the panel (rows 17 to 21 stay empty).
  int rowHeight = std::max(1, std::min(fm.height(), (pnlData_->height() - 6) / kNewestRow));
  // Room for twelve digits with 5 pixels on either side; SyncRows moves the column right when a
  // longer key needs it.
  secondColumnLeft_ = 5 + fm.horizontalAdvance("000000000000") + 5;
  dataIndicator1_->setFont(f);
  FitToText(dataIndicator1_);
  dataIndicator1_->move(pnlData_->width() - dataIndicator1_->width() - 10, 5);
  for (int r = 1; r <= kDataRows; ++r) {
    int y = 5 + (r - 1) * rowHeight;
    for (QLabel* l : {data1_[r], data2_[r], indicators_[r]}) {
      l->setFont(f);
      FitToText(l);
    }
    data1_[r]->move(5, y);
    data2_[r]->move(secondColumnLeft_, y);
    indicators_[r]->move(dataIndicator1_->x(), y);
  }
  // The moves above put the columns back to their normal places, so a pass is forced to push
  // overlapping ones aside again, even with no text changed.
  rowsDirty_ = true;
  SyncRows();
}

void TVTXForm::LayOutMessagePanel() {
  // A panel 103 pixels high gives 10 points and a first line at 5. Each further line starts where
  // the one before it ends.
  int size = std::max(1, pnlMessage_->height() / 10);
  int top = size / 2;
  for (int n = 1; n <= kMessageLines; ++n) {
    QLabel* l = Label(MessageLine(n));
    SetPointSize(l, size);
    FitToText(l);
    l->move(10, top);
    top += l->height();
  }
}

// Works in three passes: fit each label to the width, give the right-aligned ones a common font
// and add up the heights, then place everything as one vertically centred block. The heights
// cannot be summed earlier, because the common font can change them.
void TVTXForm::LayOutProgramPanel() {
  const int panelWidth = pnlProgramID_->width();
  const int start = std::max(kMinimumFontSize, pnlProgramID_->height() / 22);
  int widestRight = -1;
  QFont rightFont;
  for (int i = 0; i < kProgramPanelLabels; ++i) {
    auto id = static_cast<tRunLabel>(i);
    QLabel* l = Label(id);
    int size = start;
    SetPointSize(l, size);
    FitToText(l);
    // The right-aligned labels take the font of the widest of them (measured
    // at the common starting size), the one that has to shrink most.
    bool widest = IsRightAligned(id) && l->width() > widestRight;
    if (widest) widestRight = l->width();
    // In a panel 159 wide, a label is shrunk until it is at most 149 wide or reaches the minimum
    // size, where it may still be too wide.
    while (l->width() > panelWidth - 10 && size > kMinimumFontSize) {
      SetPointSize(l, --size);
      FitToText(l);
    }
    // Taken after the shrinking, so it holds the size that actually fits; a wider label later in
    // the loop replaces it.
    if (widest) rightFont = l->font();
  }
  int total = 0;
  for (int i = 0; i < kProgramPanelLabels; ++i) {
    auto id = static_cast<tRunLabel>(i);
    QLabel* l = Label(id);
    if (IsRightAligned(id) && widestRight >= 0) {
      l->setFont(rightFont);
      FitToText(l);
    }
    total += l->height();
  }
  // A line height of 18 gives a bar of 12 pixels. The 4 added to the total are the gaps of 2 above
  // and below the bar.
  const int barHeight = std::max(8, QFontMetrics(Label(tRunLabel::ProcedureName)->font()).height() * 2 / 3);
  total += barHeight + 4;
  // A block taller than the panel starts at the top, so what is lost is at the bottom.
  int top = std::max(0, (pnlProgramID_->height() - total) / 2);
  for (int i = 0; i < kProgramPanelLabels; ++i) {
    auto id = static_cast<tRunLabel>(i);
    QLabel* l = Label(id);
    int left = 4;
    if (IsCentred(id)) left = (panelWidth - l->width()) / 2;
    else if (IsRightAligned(id)) left = std::max(0, panelWidth - l->width() - 5);
    l->move(left, top);
    top += l->height();
    // The progress bar is not a label, so it is slipped in here and top is advanced past it for
    // the labels that follow.
    if (id == tRunLabel::ProcedureName) {
      pbProgressBar1_->setGeometry(10, top + 2, std::max(0, panelWidth - 20), barHeight);
      top += barHeight + 4;
    }
  }
}

void TVTXForm::LayOutTotalsPanel(QFrame* panel, tRunLabel firstHeading, tRunLabel firstA, tRunLabel firstB,
                                 tRunLabel firstData, bool withSpecials) {
  const int size = std::max(1, panel->height() / 10);
  // n counts from 1: nth(first, 3) is the label two places after first, which requires each
  // group's five labels to be consecutive.
  auto nth = [](tRunLabel first, int n) { return static_cast<tRunLabel>(static_cast<int>(first) + n - 1); };
  int rowHeight = 0;
  int widest = 0;
  for (int n = 1; n <= 5; ++n) {
    for (tRunLabel id : {nth(firstHeading, n), nth(firstData, n)}) {
      SetPointSize(Label(id), size);
      FitToText(Label(id));
      rowHeight = std::max(rowHeight, Label(id)->height());
    }
    widest = std::max(widest, Label(nth(firstData, n))->width());
  }
  // Measured from the widest of the five values, so the special columns end at the same x in each
  // row that has room for them.
  const int dataLeft = panel->width() - widest - 5;
  for (int n = 1; n <= 5; ++n) {
    int y = 4 + (n - 1) * rowHeight;
    QLabel* heading = Label(nth(firstHeading, n));
    QLabel* data = Label(nth(firstData, n));
    heading->move(5, y);
    data->move(panel->width() - data->width() - 5, y);
    // The options panel passes Count for the special columns; leaving here keeps that from being
    // used as a label.
    if (!withSpecials) continue;
    QLabel* a = Label(nth(firstA, n));
    QLabel* b = Label(nth(firstB, n));
    SetPointSize(a, size);
    SetPointSize(b, size);
    FitToText(a);
    FitToText(b);
    // In a panel 223 wide with a widest value of 60, dataLeft is 158; widths of 40 for b and 30
    // for a place them at 108 and 68.
    int bLeft = dataLeft - 10 - b->width();
    int aLeft = bLeft - 10 - a->width();
    if (aLeft < 0) {  // centred when they would leave the panel
      // With widths of 90 for a and 80 for b in that same panel, aLeft would be -32. The pair with
      // its gap is 180 wide, so a goes to 21 and b to 121, where they may cover other columns.
      int both = a->width() + 10 + b->width();
      aLeft = (panel->width() - both) / 2;
      bLeft = aLeft + a->width() + 10;
    }
    a->move(aLeft, y);
    b->move(bLeft, y);
  }
}

// Places the logo, Turbo button and test mark from the left, then the Close button and location
// text from the right. It has to run again whenever the Close button appears or its text changes
// width.
void TVTXForm::LayOutBottomBar() {
  const int h = pnlVTX_->height();
  imgVTXLogo_->setGeometry(5, (h - 24) / 2, 24, 24);
  sbTurbo_->adjustSize();
  sbTurbo_->move(Right(imgVTXLogo_) + 10, (h - sbTurbo_->height()) / 2);
  imgTooter_->setGeometry(Right(sbTurbo_) + 5, (h - 22) / 2, 22, 22);
  const std::string& v = ProgramInfo.Version;
  imgTooter_->setVisible(!v.empty() && v[0] >= 'a' && v[0] <= 'z');
  int right = pnlVTX_->width() - 5;
  // Tests the button's own flag within the bar, so the layout is also right while the window is
  // hidden.
  if (btnClose_->isVisibleTo(pnlVTX_)) {
    btnClose_->adjustSize();
    btnClose_->move(right - btnClose_->width(), (h - btnClose_->height()) / 2);
    right = btnClose_->x() - 10;
  }
  FitToText(lblLocation_);
  lblLocation_->move(right - lblLocation_->width(), (h - lblLocation_->height()) / 2);
  // The location text gives way to the buttons when the bar is narrow.
  const QWidget* lastLeft = imgTooter_->isVisibleTo(pnlVTX_) ? static_cast<QWidget*>(imgTooter_) : sbTurbo_;
  // Decided anew on each layout, so the text comes back when the bar becomes wide enough.
  lblLocation_->setVisible(lblLocation_->x() > Right(lastLeft) + 5);
}

// ---- Events ----------------------------------------------------------------

void TVTXForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void TVTXForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateCaption();
  Activate();
}

void TVTXForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt sends this event on losing activation as well; the second test picks out the gain.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    UpdateCaption();
    Activate();
  } else if (event->type() == QEvent::WindowStateChange && !IsMinimized()) {
    // Drops the minimised title first, so the normal caption is set and a later minimising starts
    // without an old one.
    applicationTitle_.clear();
    UpdateCaption();
  }
}

void TVTXForm::closeEvent(QCloseEvent* event) {
  // A window already closed is not asked again and goes at once.
  if (Closed()) {
    event->accept();
    return;
  }
  // Tells Closing that Qt is in the middle of a close event, which decides how the window is
  // freed.
  inCloseEvent_ = true;
  if (CloseQuery()) {
    Close();
    event->accept();
  } else {
    event->ignore();
  }
  inCloseEvent_ = false;
  // An accepted close also ends the wait in HoldForReader; a refused one lets it continue.
  if (event->isAccepted() && holding_) holding_->quit();
}

void TVTXForm::Closing() {
  delete tray_;
  tray_ = nullptr;
  if (VTXForm == this) VTXForm = nullptr;
  if (inCloseEvent_) {
    // Qt frees the window itself after the accepted event. Outside a close event it is hidden and
    // freed from the event loop, so in both cases callers still on the stack can finish.
    setAttribute(Qt::WA_DeleteOnClose);
  } else {
    hide();
    deleteLater();
  }
}

// ---- Program-wide ----------------------------------------------------------

TVTXForm* CreateVTXForm() {
  // Must come first, because a QWidget cannot be constructed without an application object.
  platform::EnsureApplication();
  auto* form = new TVTXForm();
  // Minimised wins when both flags are set.
  if (ProgramInfo.RunFlags & kRunMinimized) form->showMinimized();
  else if (ProgramInfo.RunFlags & kRunMaximized) form->showMaximized();
  else form->show();
  return form;
}

void EndRunWindow() {
  TVTXForm* window = VTXForm;
  if (!window) return;
  // Holding runs an event loop in which the window may be closed and freed, so the plain pointer
  // is used afterwards only while the guard is still set.
  QPointer<TVTXForm> guard(window);
  window->ShowRunEnd();
  // Waiting needs someone who can see the window, so unattended, hidden and minimised runs end at
  // once, as does a run with a snapshot file name.
  if (platform::CurrentUiMode() == platform::UiMode::Interactive && window->isVisible() &&
      !window->IsMinimized() && SnapshotFileName().empty())
    window->HoldForReader();
  if (!guard) return;
  window->Close();
  // A window that is still the current one after Close is at least taken off the screen.
  if (guard && VTXForm == window) window->hide();
}

void RestoreRunWindow() {
  if (!VTXForm) return;
  VTXForm->setWindowState(VTXForm->windowState() & ~Qt::WindowMinimized);
  // showNormal drops a maximised state as well, so the window returns at its ordinary size.
  VTXForm->showNormal();
  VTXForm->activateWindow();
}
