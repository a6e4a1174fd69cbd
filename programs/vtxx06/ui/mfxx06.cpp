/*
 * Runs the main window of the print-file viewer: an image area carrying a floating button panel
 * and two scroll bars, plus a menu, all driving the one engine reached through Viewer(). The
 * constructor gives the engine a canvas and two hooks, and the destructor takes them back. Show,
 * activation and resize events end in FormResize, which lays out the controls, opens the first
 * file once the window is visible, and closes the window when no file results. Buttons, keys and
 * menus call the engine inside Engine; the engine draws into the canvas, and the canvas makes the
 * image widget repaint.
 */
#include "programs/vtxx06/ui/mfxx06.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/picture.h"
#include "core/textutil.h"
#include "core/userdefaults.h"
#include "forms/about.h"
#include "forms/choiceboxes.h"
#include "platform/halt.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtxx06/ui/viewer.h"
#include "programs/vtxx06/ui/vtxx06CB.h"
#include "programs/vtxx06/ui/vtxx06pd.h"

namespace {

// The image: shows the canvas' picture.
class ImageWidget : public QWidget {
 public:
  ImageWidget(QWidget* parent, std::function<const QImage*()> image) : QWidget(parent), image_(std::move(image)) {
    setObjectName("imgScreen");
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
    // A null image leaves just the grey ground, as happens before the constructor has made the
    // canvas.
    if (const QImage* img = image_()) p.drawImage(0, 0, *img);
  }

 private:
  // Asked again at each paint, so the widget holds no image pointer that could go stale.
  std::function<const QImage*()> image_;
};

// The canvas of the window: the image is shown once the page is complete.
class WindowCanvas : public vtxx06::ImageCanvas {
 public:
  WindowCanvas(int w, int h, const QString& family, QWidget* view) : ImageCanvas(w, h, family), view_(view) {}
  // update() only queues a paint, so several drawings before the next event round cost one
  // repaint.
  void EndDrawing() override { view_->update(); }
  // Paints at once and then runs pending events. Handlers of this window can therefore run in the
  // middle of an engine call that refreshes the canvas.
  void Refresh() override {
    view_->repaint();
    QApplication::processEvents();
  }

 private:
  // Not owned; the image widget belongs to the window.
  QWidget* view_;
};

// Turns a stored font name into a Qt family. An empty name, or Courier in any letter case, gives
// the viewer's default family.
QString FamilyOf(const tUserFont& font) {
  // The stored default face is not a font of this system: the viewer's own.
  if (font.Name.empty() || UpperAscii(font.Name) == "COURIER") return vtxx06::DefaultViewerFamily();
  return platform::FromCp1252(font.Name);
}

// At file scope, so there is one value for the whole process: each new window resets it, and
// mnuFontClick edits it.
tUserFont g_formFont;

}  // namespace

// Runs an engine call and reports a PrintFileError in a message box. The rest of the action is
// skipped, but the caller goes on after it, so code following an Engine call must also hold when
// the call failed. Other exceptions pass through.
template <typename F>
void TfrmVtxx06::Engine(F&& action) {
  try {
    action();
  } catch (const vtxx06::PrintFileError& e) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "Error", e.what());
  }
}

TfrmVtxx06::TfrmVtxx06(TfrmvtXX06CB* searchForm) : searchForm_(searchForm) {
  setObjectName("frmVtxx06");
  // The caption the company choice would give: the form's own name is no
  // text for a user. A configuration or company chosen later retitles it.
  setWindowTitle(platform::FromCp1252(CompanyCaption()));
  // The lambda looks canvas_ up at paint time because the canvas is created further down and needs
  // this widget itself.
  image_ = new ImageWidget(this, [this]() -> const QImage* { return canvas_ ? &canvas_->Image() : nullptr; });
  setCentralWidget(image_);
  // FormCreate: the user's font for this program and the file-choice view.
  g_formFont = tUserFont{};
  g_formFont.Size = 8;
  g_formFont.Pitch = kPitchFixed;
  UserDefaults.LoadFont(g_formFont);
  // The size is held to at least 1 by 1, since an image without width or height cannot be drawn
  // on. resizeEvent later brings the canvas to the real size.
  canvas_ = std::make_unique<WindowCanvas>(std::max(image_->width(), 1), std::max(image_->height(), 1),
                                           FamilyOf(g_formFont), image_);
  UserDefaults.LoadOption();
  DetailView = UserDefaults.Option() != 0;
  // The window and the engine each hold this flag; mnuShowDetailViewClick changes both together.
  Viewer().DetailView = DetailView;

  // The bars are children of the image without a layout. They float over the page, and
  // SetScrollBars places them.
  sbHorizontalBar_ = new QScrollBar(Qt::Horizontal, image_);
  sbHorizontalBar_->setObjectName("sbHorizontalBar");
  sbVerticalBar_ = new QScrollBar(Qt::Vertical, image_);
  sbVerticalBar_->setObjectName("sbVerticalBar");
  for (QScrollBar* b : {sbHorizontalBar_, sbVerticalBar_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setPageStep(0);
    b->setRange(0, 100);
    b->setSingleStep(1);
    b->hide();
  }
  // valueChanged is the one way into scrolling, whether the bar is dragged, StepBar moves it or a
  // new range clamps its value. Setting the value it already has emits nothing and so draws
  // nothing.
  connect(sbHorizontalBar_, &QScrollBar::valueChanged, this, [this] { sbHorizontalBarChange(); });
  connect(sbVerticalBar_, &QScrollBar::valueChanged, this, [this] { sbVerticalBarChange(); });
  BuildPanel();
  BuildMenus();
  auto& v = Viewer();
  v.Canvas = canvas_.get();
  v.Hooks.showPageLabel = [this](const std::string& text) { ShowLabel(text); };
  // closeEvent clears searchForm_; from then on the hook answers false, which the engine reads as
  // no text taken.
  v.Hooks.askSearchText = [this](std::string& text) { return searchForm_ && searchForm_->Ask(text); };
  image_->setFocus();
}

TfrmVtxx06::~TfrmVtxx06() {
  // The engine can be reached after this window is gone, so its canvas pointer and the hooks that
  // capture this window must be taken back here. The canvas is cleared only if it is still this
  // window's own.
  if (Viewer().Canvas == canvas_.get()) Viewer().Canvas = nullptr;
  Viewer().Hooks.showPageLabel = nullptr;
  Viewer().Hooks.askSearchText = nullptr;
}

void TfrmVtxx06::BuildPanel() {
  pnlButtons_ = new QFrame(image_);
  pnlButtons_->setObjectName("pnlButtons");
  pnlButtons_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlButtons_->setAutoFillBackground(true);
  pnlButtons_->setCursor(Qt::SizeAllCursor);
  // The filter sits on the panel alone. The buttons take their own mouse presses, so clicking one
  // does not start a drag.
  pnlButtons_->installEventFilter(this);
  auto* layout = new QVBoxLayout(pnlButtons_);
  layout->setContentsMargins(4, 4, 4, 4);
  auto button = [&](const char* name, const char* caption, const char* hint, void (TfrmVtxx06::*handler)()) {
    auto* b = new QPushButton(caption, pnlButtons_);
    b->setObjectName(name);
    b->setToolTip(hint);
    // A click leaves the keyboard focus on the image, whose unhandled keys travel up to this
    // window's key handlers.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    layout->addWidget(b);
  };
  button("btnPrint", "&Print", "Print", &TfrmVtxx06::btnPrintClick);
  button("btnZoom", "&Zoom", "Zoom in or Out", &TfrmVtxx06::btnZoomClick);
  button("btnFind", "F&ind", "Search For", &TfrmVtxx06::btnFindClick);
  button("btnNext", "&Next", "Find Next", &TfrmVtxx06::btnNextClick);
  button("btnGoTo", "&Go To", "Go To Page", &TfrmVtxx06::btnGoToClick);
  lblRecordNumber_ = new QLabel(pnlButtons_);
  lblRecordNumber_->setObjectName("lblRecordNumber");
  lblRecordNumber_->setAutoFillBackground(true);
  QPalette pal = lblRecordNumber_->palette();
  pal.setColor(QPalette::Window, Qt::yellow);
  lblRecordNumber_->setPalette(pal);
  lblRecordNumber_->setAlignment(Qt::AlignCenter);
  layout->addWidget(lblRecordNumber_);
  auto* row = new QHBoxLayout();
  auto speed = [&](const char* name, Qt::ArrowType arrow, const char* hint, void (TfrmVtxx06::*handler)()) {
    auto* b = new QToolButton(pnlButtons_);
    b->setObjectName(name);
    b->setArrowType(arrow);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    row->addWidget(b);
  };
  speed("sbFirstPage", Qt::UpArrow, "Go to first page", &TfrmVtxx06::HomeClick);
  speed("sbPreviousPage", Qt::LeftArrow, "Previous Page", &TfrmVtxx06::PageUpClick);
  speed("sbNextPage", Qt::RightArrow, "Next Page", &TfrmVtxx06::PageDownClick);
  speed("sbLastPage", Qt::DownArrow, "Go to last page", &TfrmVtxx06::EndClick);
  layout->addLayout(row);
  pnlButtons_->adjustSize();
}

void TfrmVtxx06::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto item = [&](QMenu* menu, const char* name, const char* caption, QKeySequence key,
                  void (TfrmVtxx06::*handler)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    // Items given an empty key sequence get no shortcut.
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  QMenu* file = bar->addMenu("&File");
  file->setObjectName("mnuFile");
  item(file, "mnuOpen", "&Open", {}, &TfrmVtxx06::mnuOpenClick);
  item(file, "mnuOutputFile", "O&utput File", QKeySequence(Qt::CTRL | Qt::Key_U), &TfrmVtxx06::mnuOutputFileClick);
  QMenu* config = file->addMenu("&Configuration");
  config->setObjectName("mnuConfiguration");
  item(config, "mnuCompany", "&Company", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), &TfrmVtxx06::mnuCompanyClick);
  item(config, "mnuRegion", "&Region", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R), &TfrmVtxx06::mnuRegionClick);
  item(file, "mnuExit", "E&xit", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X), &TfrmVtxx06::mnuExitClick);
  QMenu* view = bar->addMenu("&View");
  view->setObjectName("mnuView");
  item(view, "mnuFont", "&Font", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), &TfrmVtxx06::mnuFontClick);
  // Kept in a member because toggling the view rewrites its caption and tips.
  mnuShowDetailView_ = item(view, "mnuShowDetailView", "&Show Detail View", {}, &TfrmVtxx06::mnuShowDetailViewClick);
  mnuShowDetailView_->setToolTip("Show Detail View in Open File Dialog Box");
  mnuShowDetailView_->setStatusTip("Show Detail View in Open File Dialog Box");
  QMenu* utilities = bar->addMenu("&Utilites");
  utilities->setObjectName("mnuUtilites");
  item(utilities, "mnuDisplayFile", "&Open File", QKeySequence(Qt::CTRL | Qt::Key_O), &TfrmVtxx06::mnuOpenClick);
  QMenu* help = bar->addMenu("&Help");
  help->setObjectName("mnuHelp");
  item(help, "mnuAbout", "&About", QKeySequence(Qt::Key_F1), &TfrmVtxx06::mnuAboutClick);
}

void TfrmVtxx06::ShowLabel(const std::string& text) {
  lblRecordNumber_->setText(platform::FromCp1252(text));
  lblRecordNumber_->adjustSize();
  const int w = lblRecordNumber_->width();
  // The 8 is the layout's left and right margin of 4 each. A label 120 wide in a panel 100 wide
  // exceeds 92, so the panel grows to 128. A shorter label does not shrink it again.
  if (w > pnlButtons_->width() - 8) pnlButtons_->resize(w + 8, pnlButtons_->height());
}

// ---- Activation and layout --------------------------------------------------------

void TfrmVtxx06::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Deferred to the event loop, because FormResize may open a file and should not do so inside the
  // show event.
  QTimer::singleShot(0, this, [this] { FormResize(); });
}

void TfrmVtxx06::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormResize();
}

void TfrmVtxx06::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (canvas_ && image_->width() > 0 && image_->height() > 0 &&
      (canvas_->Width() != image_->width() || canvas_->Height() != image_->height())) {
    // The picture keeps what it shows; the next drawing takes the new size.
    canvas_->Resize(image_->width(), image_->height());
  }
  FormResize();
}

// The common end of show, activation and resize events, so it runs many times and must tolerate
// repeats. FileOpened separates the first run, which opens a file, from later ones, which only lay
// out. Once closing_ is set it does nothing.
void TfrmVtxx06::FormResize() {
  auto& v = Viewer();
  if (closing_) return;
  if (v.FileOpened && v.NoFile) {
    closing_ = true;
    // The close is queued, so the event being handled finishes first; closing_ is already set and
    // keeps further events from queuing another.
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  if (!searchForm_ || !isVisible()) return;
  // The bars come first, because pnlButtonsPosition reserves room only for bars that are visible.
  SetScrollBars();
  // The image's full size as the wanted position means the lower right corner. A panel dragged
  // elsewhere returns there at the next resize or activation.
  pnlButtonsPosition(image_->width(), image_->height());
  if (!v.FileOpened) {
    // Set before the call, so an activation or resize event arriving during the open does not
    // start a second one.
    v.FileOpened = true;
    Engine([&] { v.OpenAndShowFile(); });
    image_->setFocus();
    if (v.NoFile) {
      closing_ = true;
      QTimer::singleShot(0, this, [this] { close(); });
    }
  }
}

// Places the bars along the top and left or the bottom and right edges, and hides them at zoom 1.
// The ranges differ: 0 to 100 in the first layout, ten steps per zoom level in the second, so 0 to
// 20 at zoom 2. The change handlers divide by the maximum, so both layouts cover the same
// distance.
void TfrmVtxx06::SetScrollBars() {
  const int zoom = Viewer().Zoom;
  const int w = image_->width(), h = image_->height();
  const int hh = sbHorizontalBar_->sizeHint().height(), vw = sbVerticalBar_->sizeHint().width();
  if (TopLeftScrollBars) {
    sbHorizontalBar_->setGeometry(vw, 0, std::max(w - 100, 10), hh);
    sbVerticalBar_->setGeometry(0, hh, vw, std::max(h - 100, 10));
    for (QScrollBar* b : {sbHorizontalBar_, sbVerticalBar_}) {
      b->setRange(0, 100);
      b->setSingleStep(1);
      b->setPageStep(0);
      b->setVisible(zoom != 1);
    }
  } else {
    sbHorizontalBar_->setRange(0, zoom * 10);
    sbHorizontalBar_->setSingleStep(1);
    sbHorizontalBar_->setVisible(zoom != 1);
    sbHorizontalBar_->setGeometry(0, h - hh - 55, std::max(w - 27, 10), hh);
    sbVerticalBar_->setRange(0, zoom * 10);
    sbVerticalBar_->setSingleStep(1);
    sbVerticalBar_->setVisible(zoom != 1);
    sbVerticalBar_->setGeometry(w - vw - 10, 0, vw, std::max(h - 65, 10));
  }
  // A dynamic property that QScrollBar does not act on; StepBar has its own large step of 10, and
  // the two should stay equal.
  sbHorizontalBar_->setProperty("largeChange", 10);
  sbVerticalBar_->setProperty("largeChange", 10);
}

// Moves the panel to the wanted point, pulled back so that it clears the visible bars and the
// margins. In an image 800 wide, with a panel of 90 and no bar, the left edge is at most 800 - 90
// - 10 = 700.
void TfrmVtxx06::pnlButtonsPosition(int x, int y) {
  // Before the image has a size there is nothing to place against. The product is taken in 64 bits
  // so it cannot overflow.
  if (static_cast<int64_t>(x) * y < 1) return;
  const int w = image_->width(), h = image_->height();
  const int barW = sbVerticalBar_->isVisible() ? sbVerticalBar_->width() : 0;
  const int barH = sbHorizontalBar_->isVisible() ? sbHorizontalBar_->height() : 0;
  const int left = std::min(x, w - pnlButtons_->width() - barW - 10);
  const int limit = h - pnlButtons_->height() - barH - 50;
  const int top = y < limit ? y : limit;
  // When the image is smaller than the panel the limits go negative; the top left corner then
  // wins, which keeps the first buttons in reach.
  pnlButtons_->move(std::max(left, 0), std::max(top, 0));
  // The search form moves with the panel, 40 pixels to its left and 40 down, in screen
  // coordinates.
  if (searchForm_) searchForm_->move(mapToGlobal(QPoint(pnlButtons_->x() - searchForm_->width() - 40, pnlButtons_->y() + 40)));
}

bool TfrmVtxx06::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlButtons_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      dragging_ = true;
      // The grabbed point inside the panel, subtracted from each later position so that the panel
      // does not jump under the pointer.
      dragOffset_ = m->position().toPoint();
      setCursor(Qt::PointingHandCursor);
      return true;
    }
    if (event->type() == QEvent::MouseMove && dragging_) {
      auto* m = static_cast<QMouseEvent*>(event);
      // Event positions are relative to the panel, which itself moves, hence the mapping to the
      // image. With the panel at 100,100 grabbed at 10,5, a move to 30,25 maps to 130,125 and puts
      // the panel at 120,120.
      pnlButtons_->move(pnlButtons_->mapToParent(m->position().toPoint()) - dragOffset_);
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && dragging_) {
      dragging_ = false;
      pnlButtonsEndDrag(pnlButtons_->x(), pnlButtons_->y());
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmVtxx06::pnlButtonsEndDrag(int x, int y) {
  pnlButtonsPosition(x, y);
  auto& v = Viewer();
  // Engine absorbs a read failure, so the drag cursor is still reset below when the redraw fails.
  if (v.CurrentPage >= 1) Engine([&] { v.GoToPage(v.CurrentPage); });
  unsetCursor();
}

// ---- Navigation ------------------------------------------------------------------------

void TfrmVtxx06::HomeClick() {
  Viewer().HitOffset = 0;
  Engine([] { Viewer().GoToPage(1); });
}

void TfrmVtxx06::EndClick() {
  Viewer().HitOffset = 0;
  Engine([] { Viewer().GoToPage(Viewer().PageCount); });
}

void TfrmVtxx06::PageUpClick() {
  Viewer().HitOffset = 0;
  Engine([] { Viewer().PreviousPage(); });
}

void TfrmVtxx06::PageDownClick() {
  Viewer().HitOffset = 0;
  Engine([] { Viewer().NextPage(); });
}

// Moves a bar by one single step or by 10, stopping at the ends: from 15 a large step forward in a
// range of 0 to 20 gives 20. The scrolling itself follows from the bar's valueChanged signal; at
// an end nothing changes and nothing is drawn.
void TfrmVtxx06::StepBar(QScrollBar* bar, bool forward, bool large) {
  const int step = large ? 10 : bar->singleStep();
  bar->setValue(std::clamp(bar->value() + (forward ? step : -step), bar->minimum(), bar->maximum()));
}

void TfrmVtxx06::keyReleaseEvent(QKeyEvent* event) {
  // Keys of the numeric pad carry an extra modifier; without masking it the exact comparisons
  // below would fail for them.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods == Qt::ControlModifier, alt = mods == Qt::AltModifier;
  // Acting on release and skipping repeats means that a held key turns one page, not many.
  if (alt || event->isAutoRepeat()) return QMainWindow::keyReleaseEvent(event);
  auto& v = Viewer();
  switch (event->key()) {
    case Qt::Key_PageUp:
      Engine([&] { ctrl ? v.GoToPage(1) : v.PreviousPage(); });
      break;
    case Qt::Key_PageDown:
      Engine([&] { ctrl ? v.GoToPage(v.PageCount) : v.NextPage(); });
      break;
    case Qt::Key_End:
      // Ctrl+End and Ctrl+Home do nothing here, yet the event is still accepted below.
      if (!ctrl) Engine([&] { v.GoToPage(v.PageCount); });
      break;
    case Qt::Key_Home:
      if (!ctrl) Engine([&] { v.GoToPage(1); });
      break;
    case Qt::Key_Left:
      StepBar(sbHorizontalBar_, false, ctrl);
      break;
    case Qt::Key_Right:
      StepBar(sbHorizontalBar_, true, ctrl);
      break;
    case Qt::Key_Up:
      StepBar(sbVerticalBar_, false, ctrl);
      break;
    case Qt::Key_Down:
      StepBar(sbVerticalBar_, true, ctrl);
      break;
    default:
      return QMainWindow::keyReleaseEvent(event);
  }
  event->accept();
}

void TfrmVtxx06::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  // The modifiers must be Ctrl alone, so Ctrl+Alt+F stays with the Font menu item.
  if (event->key() == Qt::Key_F && mods == Qt::ControlModifier) {
    btnFindClick();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// ---- Zoom, scrolling, search, Go To ---------------------------------------------------

void TfrmVtxx06::btnZoomClick() {
  Engine([] { Viewer().CycleZoom(); });
  // Must follow CycleZoom, as the ranges and visibility are taken from the new zoom.
  SetScrollBars();
  sbHorizontalBar_->setValue(0);
  sbVerticalBar_->setValue(0);
}

namespace {
// Offsets are held to the 16-bit range.
int32_t Fit16(double value) {
  // Negative, infinite and not-a-number values become 0 before the conversion to an integer, which
  // is undefined for them. Large values stop at 65535, so 70000 gives 65535.
  if (!std::isfinite(value) || value < 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(RoundHalfEven(value), 65535));
}
}  // namespace

void TfrmVtxx06::sbHorizontalBarChange() {
  auto& v = Viewer();
  // At least 1, so the division below is never by zero.
  const int max = std::max(sbHorizontalBar_->maximum(), 1);
  // Converting the zoom first keeps the whole product in floating point. At zoom 2, with a page
  // 800 pixels wide and the bar at 5 of 20, the offset is 2 * 800 * 5 / 20 = 400.
  const int32_t p = Fit16(static_cast<double>(v.Zoom) * v.PageWidthPx * sbHorizontalBar_->value() / max);
  Engine([&] { v.ScrollHorizontal(p); });
}

void TfrmVtxx06::sbVerticalBarChange() {
  auto& v = Viewer();
  const int max = std::max(sbVerticalBar_->maximum(), 1);
  // The far end stops half a page height earlier than the zoom alone would give. At zoom 2 and a
  // page height of 1000, the bar at its maximum yields 1.5 * 1000 = 1500.
  const int32_t p = Fit16((v.Zoom - 0.5) * v.PageHeightPx * sbVerticalBar_->value() / max);
  Engine([&] { v.ScrollVertical(p); });
}

void TfrmVtxx06::btnFindClick() {
  Engine([] { Viewer().FindInPrintFile(true); });
}

void TfrmVtxx06::btnNextClick() {
  Engine([] { Viewer().FindInPrintFile(false); });
}

// Asks until a number is entered or the user gives up. Only the form of the number is checked
// here; a zero, negative or too large page goes to GoToPage as it is.
void TfrmVtxx06::btnGoToClick() {
  auto& v = Viewer();
  if (v.PageCount < 1) return;
  for (;;) {
    // Made anew on each round, so a rejected entry is replaced by the current page. A page number
    // of more than five digits shows as question marks and has to be overtyped.
    std::string value = vtxx06::PageNumberText(v.CurrentPage, 5);
    if (!platform::ui().InputBox("Page Number", "Enter the page number to view", value)) {
      // A cancelled box answers the current page: drawn again without a hit.
      Engine([&] { v.GoToPage(v.CurrentPage); });
      break;
    }
    const std::string t = TrimBlanks(value);
    char* end = nullptr;
    const long long n = std::strtoll(t.c_str(), &end, 10);
    // The whole text must be digits with an optional sign: 12x leaves the end pointer at x and is
    // refused. Empty text needs its own test, because there the end pointer also rests on the
    // terminator.
    if (!t.empty() && end && *end == 0) {
      Engine([&] { v.GoToPage(n); });
      break;
    }
    // OK asks again; Cancel leaves the loop without drawing the page anew.
    if (platform::ui().MessageBox(platform::MsgType::Confirmation, platform::btnOK | platform::btnCancel, "Confirm",
                                  "Not a valid number") != platform::btnOK)
      break;
  }
  v.HitOffset = 0;
}

// ---- Printing and the output file ---------------------------------------------------------

void TfrmVtxx06::btnPrintClick() {
  auto& v = Viewer();
  // The dialog is not modal, so the button can be pressed again while it is open; the pointer
  // tells that one already exists.
  if (v.PageCount < 1 || printDialog_) return;
  printDialog_ = new Tfrmvtxx06pd(
      image_, v.CurrentPage, v.PageCount,
      [this](int first, int last) { Engine([&] { Viewer().PrintPageRange(first, last); }); },
      [this] {
        // Must be cleared here, or the test at the top would refuse every later print.
        printDialog_ = nullptr;
        Engine([] { Viewer().ShowPage(0, 0); });
        image_->setFocus();
      });
  printDialog_->move(std::max(0, pnlButtons_->x() - printDialog_->width() - 20), std::max(0, pnlButtons_->y()));
  printDialog_->show();
  printDialog_->raise();
  printDialog_->seFirstPage->setFocus();
  printDialog_->seFirstPage->selectAll();
}

void TfrmVtxx06::mnuOutputFileClick() {
  auto& v = Viewer();
  // The box edits a copy, so cancelling leaves the engine's name untouched.
  std::string name = v.OutputFileName;
  if (!platform::ui().InputBox("Output File name (" + v.OutputFileName + ")", "Enter the output file:", name))
    return;  // the output stays as it is
  if (v.PrintToPrinter) {
    v.OutputFileName = name;  // the printer stays the output
    return;
  }
  Engine([&] { v.ChangeOutputFile(name); });
}

// ---- Other menus ----------------------------------------------------------------------------

void TfrmVtxx06::mnuOpenClick() {
  auto& v = Viewer();
  Engine([&] { v.OpenAndShowFile(); });
  // Also reached when the open failed with an error; a viewer left without a file closes, as in
  // FormResize.
  if (v.NoFile) {
    closing_ = true;
    QTimer::singleShot(0, this, [this] { close(); });
  }
  image_->setFocus();
}

void TfrmVtxx06::mnuCompanyClick() { RunCompanyBox(this); }
void TfrmVtxx06::mnuRegionClick() { RunRegionBox(this); }
void TfrmVtxx06::mnuExitClick() { close(); }
void TfrmVtxx06::mnuAboutClick() { ShowAboutBox(this); }

void TfrmVtxx06::mnuFontClick() {
  SelectUserFont(g_formFont);
  // The family has to be set before the page is drawn again below.
  canvas_->SetFamily(FamilyOf(g_formFont));
  auto& v = Viewer();
  // The page is redrawn without a mark, so all the hit fields are reset together; offset 0 alone
  // would not mean that there is no hit.
  v.HitOffset = 0;
  v.HitLength = 0;
  v.HitFound = false;
  if (v.CurrentPage >= 1) Engine([&] { v.ShowPage(0, 0); });
}

// Switches the window's flag and the engine's copy, rewords the menu item and stores the choice at
// once. The constructor reads it back, taking any value but 0 as on.
void TfrmVtxx06::mnuShowDetailViewClick() {
  DetailView = !DetailView;
  Viewer().DetailView = DetailView;
  if (DetailView) {
    mnuShowDetailView_->setText("&Show List Values");
    mnuShowDetailView_->setToolTip("Do not show Detail View in Open File Dialog Box");
    mnuShowDetailView_->setStatusTip("Do not show Detail View in Open File Dialog Box");
  } else {
    mnuShowDetailView_->setText("&Show Detail View");
    mnuShowDetailView_->setToolTip("Show Detail View in Open File Dialog Box");
    mnuShowDetailView_->setStatusTip("Show Detail View in Open File Dialog Box");
  }
  UserDefaults.SaveOption(DetailView ? 1 : 0);
}

void TfrmVtxx06::closeEvent(QCloseEvent* event) {
  // Set before the base handler runs, so events caused by the closing find FormResize inactive.
  closing_ = true;
  searchForm_ = nullptr;  // later activation and resize events do nothing
  QMainWindow::closeEvent(event);
}
