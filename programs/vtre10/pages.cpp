#include "programs/vtre10/pages.h"

#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>

#include "core/picture.h"
#include "platform/qt_text.h"

tPageBuilder PageBuilder;

namespace {

int Round(double x) { return static_cast<int>(RoundHalfEven(x)); }

QString ColourName(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
  return QString::fromLatin1(text);
}

// Stored texts may hold NULs and other control bytes: they show as blanks,
// so that a label never ends early or breaks its line.
std::string Blanked(const std::string& bytes) {
  std::string t = bytes;
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return t;
}

QString Shown(const std::string& bytes) { return platform::FromCp1252(Blanked(bytes)); }

// The tab bar lays every tab out again whenever one is added; with
// thousands of pages the sizes of the tabs, which depend only on their
// titles, are measured once per title and font.
class tPageTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int index) const override { return Cached(sizes_, index, false); }
  QSize minimumTabSizeHint(int index) const override { return Cached(minimumSizes_, index, true); }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
      sizes_.clear();
      minimumSizes_.clear();
    }
    QTabBar::changeEvent(event);
  }

 private:
  QSize Cached(QHash<QString, QSize>& cache, int index, bool minimum) const {
    const QString key = tabText(index);
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    const QSize size = minimum ? QTabBar::minimumTabSizeHint(index) : QTabBar::tabSizeHint(index);
    cache.insert(key, size);
    return size;
  }
  mutable QHash<QString, QSize> sizes_;
  mutable QHash<QString, QSize> minimumSizes_;
};

class tPageControl;

// The tabs of the "Multiple Tab Lines" preference: every tab on a row of its
// own width, rows wrapping at the control's width, drawn with the style's
// tab shapes. A click selects the page.
class tTabStrip : public QWidget {
 public:
  explicit tTabStrip(QTabWidget* owner) : QWidget(owner), owner_(owner) { setFocusPolicy(Qt::NoFocus); }

  // Places the tabs for a width; returns the height of their rows.
  int Arrange(int width) {
    rects_.clear();
    rows_ = 0;
    const QFontMetrics metrics(font());
    const int height = metrics.height() + 10;
    int x = 0, y = 0;
    for (int i = 0; i < owner_->count(); ++i) {
      const QString text = owner_->tabText(i);
      auto found = widths_.constFind(text);
      const int w = found != widths_.constEnd() ? *found : *widths_.insert(text, metrics.horizontalAdvance(text) + 24);
      if (x > 0 && x + w > width) {
        x = 0;
        y += height;
      }
      if (x == 0) ++rows_;
      rects_.push_back(QRect(x, y, w, height));
      x += w;
    }
    return rows_ * height;
  }
  int Rows() const { return rows_; }
  int TabAt(const QPoint& at) const {
    for (size_t i = 0; i < rects_.size(); ++i)
      if (rects_[i].contains(at)) return static_cast<int>(i);
    return -1;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QStylePainter painter(this);
    const int current = owner_->currentIndex();
    for (size_t i = 0; i < rects_.size(); ++i) {
      if (!rects_[i].intersects(event->rect())) continue;
      QStyleOptionTab option;
      option.initFrom(this);
      option.shape = QTabBar::RoundedNorth;
      option.rect = rects_[i];
      option.text = owner_->tabText(static_cast<int>(i));
      option.position = QStyleOptionTab::Middle;
      if (static_cast<int>(i) == current) option.state |= QStyle::State_Selected;
      else option.state &= ~QStyle::State_Selected;
      painter.drawControl(QStyle::CE_TabBarTab, option);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    const int index = TabAt(event->position().toPoint());
    if (index >= 0) owner_->setCurrentIndex(index);
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange) widths_.clear();
    QWidget::changeEvent(event);
  }

 private:
  QTabWidget* owner_;
  std::vector<QRect> rects_;
  QHash<QString, int> widths_;
  int rows_ = 0;
};

class tPageControl : public QTabWidget {
 public:
  tPageControl(QWidget* parent, bool multipleTabLines) : QTabWidget(parent) {
    setTabBar(new tPageTabBar(this));
    if (!multipleTabLines) return;
    // The tab bar keeps the titles but is not shown; the strip stands above
    // the pages in its place.
    setDocumentMode(true);
    tabBar()->hide();
    strip_ = new tTabStrip(this);
    connect(this, &QTabWidget::currentChanged, strip_, [this] { strip_->update(); });
  }
  tTabStrip* Strip() const { return strip_; }
  // Height of the tabs above the pages at the control's present width.
  int TabAreaHeight() {
    if (!strip_) return tabBar()->sizeHint().height();
    return strip_->Arrange(width());
  }
  // Places the strip and the pages below it.
  void Arrange() {
    if (!strip_) return;
    const int height = strip_->Arrange(width());
    strip_->setGeometry(0, 0, width(), height);
    if (auto* stack = findChild<QStackedWidget*>()) stack->setGeometry(0, height, width(), std::max(0, this->height() - height));
    strip_->update();
  }

 protected:
  bool event(QEvent* event) override {
    const bool done = QTabWidget::event(event);
    if (strip_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) Arrange();
    return done;
  }
  void resizeEvent(QResizeEvent* event) override {
    QTabWidget::resizeEvent(event);
    Arrange();
  }
  void tabInserted(int index) override {
    QTabWidget::tabInserted(index);
    // Pages are added while the control is hidden: arranged once when shown.
    if (isVisible()) Arrange();
  }
  void tabRemoved(int index) override {
    QTabWidget::tabRemoved(index);
    if (isVisible()) Arrange();
  }

 private:
  tTabStrip* strip_ = nullptr;
};

}  // namespace

void tPageBuilder::CreatePageControl(QWidget* form, bool multipleTabLines) {
  FreePages();
  PageControl = new tPageControl(form, multipleTabLines);
  PageControl->setObjectName("PageControl");
  PageControl->setFont(form->font());
  PageControl->setGeometry(form->rect());
  // Nothing is painted while the pages are added.
  PageControl->setUpdatesEnabled(false);
  if (form->isVisible()) PageControl->show();
  QObject::connect(PageControl, &QTabWidget::currentChanged, PageControl, [this](int index) { MakePage(index); });
}

void tPageBuilder::AddPage(const std::string& title, int64_t recordNumber) {
  if (!PageControl) return;
  auto page = std::make_unique<tPageNode>();
  page->Title = title;
  page->RecordNumber = recordNumber;
  page->Sheet = new QWidget();
  page->Sheet->setObjectName(QString::fromLatin1(title.c_str()));
  Pages.push_back(std::move(page));
  tPageNode& node = *Pages.back();
  node.PageNumber = static_cast<int>(Pages.size());
  current_ = nullptr;
  // Adding the first tab makes it current, which must not make its labels
  // before its boxes exist: the page is made when shown (ShowFirstPage).
  const QSignalBlocker block(PageControl);
  PageControl->addTab(node.Sheet, platform::FromCp1252(title));
  if (Pages.size() == 1) {
    FirstRecord = recordNumber - 1;
    MeasureCells();
    // The other pages are added while the control is hidden: a hidden tab
    // bar does not lay its tabs out again for every tab added.
    PageControl->hide();
  }
}

void tPageBuilder::MeasureCells(int clientWidth, int clientHeight) {
  CellWidth = clientWidth / 80.0;
  CellHeight = clientHeight / 26.0;
}

void tPageBuilder::MeasureCells() {
  if (!PageControl || PageControl->count() == 0) return;
  QSize client;
  if (auto* stack = PageControl->findChild<QStackedWidget*>()) client = stack->contentsRect().size();
  if (client.width() <= 0 || client.height() <= 0 || !PageControl->isVisible()) {
    // Not laid out yet: the control less its tab bar and frame.
    auto* control = static_cast<tPageControl*>(PageControl);
    const int frame = control->Strip() ? 0 : PageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, PageControl);
    client = QSize(PageControl->width() - 2 * frame, PageControl->height() - control->TabAreaHeight() - 2 * frame);
  }
  TabHeight = PageControl->height() - client.height();
  MeasureCells(client.width(), client.height());
}

void tPageBuilder::ShowFirstPage() {
  if (!PageControl || Pages.empty()) return;
  {
    const QSignalBlocker block(PageControl);
    PageControl->setCurrentIndex(0);
  }
  // Wrapped tabs take rows that the first page's measure did not know of.
  if (static_cast<tPageControl*>(PageControl)->Strip()) MeasureCells();
  MakePage(0);
  PageControl->setUpdatesEnabled(true);
  PageControl->show();
}

void tPageBuilder::FreePages() {
  current_ = nullptr;
  Pages.clear();
  if (PageControl) {
    PageControl->hide();
    PageControl->deleteLater();
    PageControl->setParent(nullptr);
    PageControl = nullptr;
  }
}

void tPageBuilder::AddBox(const tBoxDefinition& definition, const std::string* caption) {
  if (Pages.empty()) return;
  tPageNode& page = *Pages.back();
  tBoxNode box;
  box.PageNumber = page.PageNumber;
  box.BoxNumber = static_cast<int>(page.Boxes.size()) + 1;
  box.Definition = &definition;
  box.Caption = caption ? *caption : std::string(definition.Caption);
  page.Boxes.push_back(std::move(box));
  current_ = &page.Boxes.back();
}

void tPageBuilder::SelectBox(const tBoxDefinition& definition) {
  if (Pages.empty()) return;
  tPageNode& page = *Pages.back();
  current_ = nullptr;
  for (tBoxNode& box : page.Boxes)
    if (box.Definition == &definition) {
      current_ = &box;
      break;
    }
  if (!current_ && !page.Boxes.empty()) current_ = &page.Boxes.back();
}

void tPageBuilder::AddField(const std::string& text, int column, int row, const std::string& hint,
                            uint32_t colour) {
  if (text.empty() || !current_) return;
  current_->Fields.push_back(tFieldNode{text, column, row, hint, colour});
}

QRect tPageBuilder::BoxRect(const tBoxDefinition& d, double cellWidth, double cellHeight, bool fullCellBoxes) {
  const int left = Round((d.Column - 2) * cellWidth);
  const int width = Round(d.Width * cellWidth);
  if (fullCellBoxes) return QRect(left, Round((d.Row - 1) * cellHeight), width, Round(d.Height * cellHeight));
  return QRect(left, Round((d.Row - 1) * cellHeight / 1.2), width, Round(d.Height * cellHeight / 1.2 + 10));
}

void tPageBuilder::MakePage(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Pages.size()) return;
  tPageNode& page = *Pages[static_cast<size_t>(index)];
  if (page.Made) return;
  page.Made = true;
  const QFont font = PageControl ? PageControl->font() : page.Sheet->font();
  for (tBoxNode& box : page.Boxes) {
    auto* panel = new QFrame(page.Sheet);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    panel->setFont(font);
    // The caption label sits where the reduced box would put it.
    const QRect reduced = BoxRect(*box.Definition, CellWidth, CellHeight, false);
    panel->setGeometry(BoxRect(*box.Definition, CellWidth, CellHeight, FullCellBoxes));
    panel->setToolTip(Shown(box.Caption));
    box.Panel = panel;
    for (const tFieldNode& f : box.Fields) {
      auto* label = new QLabel(Shown(f.Text), panel);
      label->setFont(font);
      label->setStyleSheet("color: " + ColourName(f.Colour) + ";");
      if (!f.Hint.empty()) label->setToolTip(Shown(f.Hint));
      label->adjustSize();
      label->move(Round(f.Column * CellWidth), Round(f.Row * CellHeight * 1.1) - 7);
    }
    auto* caption = new QLabel(Shown(box.Caption), panel);
    caption->setFont(font);
    caption->setAutoFillBackground(true);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::Window, QColor(0, 255, 255));
    caption->setPalette(palette);
    caption->adjustSize();
    caption->move(reduced.width() - caption->width() - 7, reduced.height() - caption->height() - 6);
    caption->setVisible(!box.Caption.empty());
    box.CaptionLabel = caption;
    panel->show();
  }
}

std::string tPageBuilder::Dump() const {
  std::string out;
  for (const auto& page : Pages) {
    for (const tBoxNode& box : page->Boxes) {
      const tBoxDefinition& d = *box.Definition;
      out += page->Title + "|" + std::to_string(box.BoxNumber) + "|" + Blanked(box.Caption) + "|box|" +
             std::to_string(d.Column) + "," + std::to_string(d.Row) + "|" + std::to_string(d.Width) + "x" +
             std::to_string(d.Height) + "||\n";
      for (const tFieldNode& f : box.Fields)
        out += page->Title + "|" + std::to_string(box.BoxNumber) + "|" + Blanked(box.Caption) + "|" +
               std::to_string(f.Column) + "|" + std::to_string(f.Row) + "|" + Blanked(f.Text) + "|" +
               ColourName(f.Colour).toStdString() + "|" + Blanked(f.Hint) + "\n";
    }
  }
  return out;
}

int tPageBuilder::TabRows() const {
  if (!PageControl) return 0;
  auto* control = static_cast<tPageControl*>(PageControl);
  return control->Strip() ? control->Strip()->Rows() : 1;
}

bool tPageBuilder::SelectTabAt(const QPoint& at) {
  auto* control = PageControl ? static_cast<tPageControl*>(PageControl) : nullptr;
  if (!control || !control->Strip()) return false;
  const int index = control->Strip()->TabAt(at);
  if (index < 0) return false;
  control->setCurrentIndex(index);
  return true;
}

std::vector<std::string> tPageBuilder::Titles() const {
  std::vector<std::string> titles;
  for (const auto& page : Pages) titles.push_back(page->Title);
  return titles;
}
