#include "programs/vtre10/pages.h"

#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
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

class tPageControl : public QTabWidget {
 public:
  explicit tPageControl(QWidget* parent) : QTabWidget(parent) { setTabBar(new tPageTabBar(this)); }
};

}  // namespace

void tPageBuilder::CreatePageControl(QWidget* form, bool multipleTabLines) {
  FreePages();
  PageControl = new tPageControl(form);
  PageControl->setObjectName("PageControl");
  PageControl->setFont(form->font());
  PageControl->setUsesScrollButtons(!multipleTabLines);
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
    const int frame = PageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, PageControl);
    client = QSize(PageControl->width() - 2 * frame,
                   PageControl->height() - PageControl->tabBar()->sizeHint().height() - 2 * frame);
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

std::vector<std::string> tPageBuilder::Titles() const {
  std::vector<std::string> titles;
  for (const auto& page : Pages) titles.push_back(page->Title);
  return titles;
}
