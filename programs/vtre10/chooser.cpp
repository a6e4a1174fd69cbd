/*
 * Shows the report fields as check boxes on four pages and writes the ticks into the selected
 * layout record. A build runs CreateChooserFrame, AddChooserPage, AddFieldOption for each field
 * and LayOutChooserPages; ShowFieldChooser then runs the dialog, or a pick list outside
 * interactive mode, and deletes it. A box's index in Boxes plus one is its option number, which
 * ties ticks to the record. On a resize the ticks are stored, the pages freed and the build
 * repeated. The form's own pointer and the sizes and counters in ReportDefaults are shared by all
 * these steps.
 */
#include "programs/vtre10/chooser.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "files/companysetup.h"
#include "platform/halt.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtre10/layouts.h"

namespace {

// The smallest width a new chooser gets, and its starting height; the last value is the height of
// the button strip.
constexpr int kFirstWidth = 1000;
constexpr int kFirstHeight = 640;
constexpr int kBottomHeight = 41;

// The one chooser, owned here and null when none is open. CreateChooserFrame and ShowFieldChooser
// delete it, so a pointer from FieldChooser must not be kept beyond that.
TfrmFieldChooser* chooser = nullptr;

// Column units of a page, by the same rule as PageWidthUnits, which sized the frame: 50 options
// give 2 units and an empty page 1.
int PageWidthOf(int count) { return std::max(1, (count + 24) / 25); }

// Marks the shortcut letter and doubles a real '&', which Qt would otherwise take for a mark:
// "Currency ID & Scale" with accelerator 0 becomes "&Currency ID && Scale". An accelerator of -1
// marks nothing.
QString Escaped(const std::string& caption, int accelerator) {
  QString out;
  for (int i = 0; i < int(caption.size()); ++i) {
    if (i == accelerator) out += '&';
    const QString c = platform::FromCp1252(caption.substr(size_t(i), 1));
    out += c == "&" ? QString("&&") : c;
  }
  return out;
}

}  // namespace

TfrmFieldChooser* FieldChooser() { return chooser; }

TfrmFieldChooser::TfrmFieldChooser(QWidget* owner) : QDialog(owner) {
  setObjectName("frmFieldChooser");
  resize(kFirstWidth, kFirstHeight);
}

// Inverts each box by itself, so a page with some ticks ends with the opposite ones and not with
// all set.
void TfrmFieldChooser::TogglePage(int page) {
  for (tBox& b : Boxes)
    if (b.Page == page) b.Box->setChecked(!b.Box->isChecked());
}

void TfrmFieldChooser::ClearChoices() {
  for (tBox& b : Boxes) b.Box->setChecked(false);
}

// Copies the ticks into the selected layout. With `close` false the dialog stays open, which a
// resize uses to save the ticks before its boxes are deleted.
void TfrmFieldChooser::StoreChoices(bool close) {
  tFieldsOnReportForm* state = ReportDefaults.Chooser.get();
  if (state && state->Selected)
    for (size_t i = 0; i < Boxes.size(); ++i) SetLayoutOption(*state->Selected, int(i) + 1, Boxes[i].Box->isChecked());
  if (!close) return;
  Boxes.clear();
  if (state) state->ReportPressed = true;
  accept();
}

// Deleting a panel also deletes its children, the title button and the check boxes, so the
// pointers to them are just dropped here. A second delete of a title would free it twice.
void TfrmFieldChooser::FreePages() {
  Boxes.clear();
  for (int p = 0; p < 4; ++p) {
    delete Pages[p];
    Pages[p] = nullptr;
    TitleButtons[p] = nullptr;
  }
}

// Works the chooser through a repeated list: the boxes first, then the page titles, then Clear.
// With 93 boxes and 4 pages, choices 0 to 92 toggle a box, 93 to 96 a page, and 97 clears. The
// list is made anew each round so that its marks are current.
void TfrmFieldChooser::RunAsPickList() {
  for (;;) {
    std::vector<std::string> lines;
    for (const tBox& b : Boxes) lines.push_back(std::string(b.Box->isChecked() ? "[x] " : "[ ] ") + b.Caption);
    int pages = 0;
    for (QPushButton* t : TitleButtons) {
      if (!t) break;
      lines.push_back(platform::ToCp1252(t->text()) + " (" + platform::ToCp1252(t->toolTip()) + ")");
      ++pages;
    }
    lines.push_back("&Clear Choices");
    const int choice = platform::ui().PickList(platform::ToCp1252(windowTitle()), lines);
    const int boxes = int(Boxes.size());
    // Leaving the list counts as pressing Report: the ticks are stored and the dialog accepted.
    if (choice < 0) {
      StoreChoices(true);
      return;
    }
    if (choice < boxes) Boxes[size_t(choice)].Box->toggle();
    else if (choice < boxes + pages) TogglePage(choice - boxes + 1);
    else ClearChoices();
  }
}

void TfrmFieldChooser::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // While Building is set the panels and buttons may not exist yet, or a rebuild is already
  // running, so the resize must not start another.
  if (!Building) ChooserResize();
}

int AcceleratorPosition(const std::string& caption, const std::vector<TfrmFieldChooser::tBox>& earlier) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  size_t pos = 0;
  for (bool again = true; again && pos < caption.size();) {
    again = false;
    for (const TfrmFieldChooser::tBox& b : earlier) {
      if (b.Accelerator < 0 || b.Accelerator >= int(b.Caption.size())) continue;
      if (lower(b.Caption[size_t(b.Accelerator)]) != lower(caption[pos])) continue;
      ++pos;
      // Passes over characters unwanted as shortcuts. This happens only after a clash, so a first
      // letter R can still be taken.
      while (pos < caption.size() &&
             (caption[pos] == ' ' || caption[pos] == '-' || (caption[pos] >= '2' && caption[pos] <= '5') ||
              caption[pos] == 'R'))
        ++pos;
      // The new letter may belong to a box already passed, so the comparison starts again from the
      // first.
      again = true;
      break;
    }
  }
  return pos < caption.size() ? int(pos) : -1;
}

void CreateChooserFrame(const std::vector<std::string>& captions, int columns) {
  delete chooser;
  chooser = new TfrmFieldChooser;
  // Set before the first resize, since the bottom panel that ChooserResize works on is not made
  // yet.
  chooser->Building = true;
  // A column as wide as the widest check box, with the gaps of the layout.
  QCheckBox probe;
  int widest = 0;
  for (const std::string& caption : captions) {
    probe.setText(platform::FromCp1252(caption));
    widest = std::max(widest, probe.sizeHint().width());
  }
  // Five columns with a widest box of 240 need 5 x 250 + 2 = 1252 pixels; the screen's width less
  // 20 caps this, though never below kFirstWidth.
  int width = std::max(kFirstWidth, std::max(1, columns) * (widest + 10) + 2);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    width = std::min(width, std::max(kFirstWidth, screen->availableGeometry().width() - 20));
  chooser->resize(width, kFirstHeight);
  tFieldsOnReportForm* state = ReportDefaults.Chooser.get();
  state->Form = chooser;
  // Kept as the measure by which ChooserResize decides whether a smaller window is laid out again.
  state->FirstHeight = chooser->height();
  state->FirstWidth = chooser->width();
  chooser->BottomPanel = new QFrame(chooser);
  chooser->BottomPanel->setGeometry(0, chooser->height() - kBottomHeight, chooser->width(), kBottomHeight);
  chooser->btnReport = new QPushButton("&Report", chooser->BottomPanel);
  chooser->btnClear = new QPushButton("&Clear Choices", chooser->BottomPanel);
  QFrame* bottom = chooser->BottomPanel;
  // Places a button by its right edge, so Report is set first and Clear is measured from it.
  auto place = [bottom](QPushButton* b, int right) {
    b->adjustSize();
    b->move(right - b->width(), (bottom->height() - b->height()) / 2);
  };
  place(chooser->btnReport, bottom->width() - 20);
  place(chooser->btnClear, chooser->btnReport->x() - 20);
  QObject::connect(chooser->btnReport, &QPushButton::clicked, chooser, [] { chooser->StoreChoices(true); });
  QObject::connect(chooser->btnClear, &QPushButton::clicked, chooser, [] { chooser->ClearChoices(); });
}

void AddChooserPage(int page, const std::string& caption, const std::string& hint) {
  if (!chooser || page < 1 || page > 4) return;
  // Gives the pages equal widths for now; LayOutChooserPages shares the width out once the options
  // are counted.
  const int count = std::max(1, ReportDefaults.Chooser->PageCount);
  const int width = (chooser->width() - chooser->Margin) / count;
  const int height = chooser->height() - chooser->BottomPanel->height() - chooser->Margin;
  QFrame* panel = new QFrame(chooser);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry((page - 1) * width, 0, width, height);
  QPushButton* title = new QPushButton(platform::FromCp1252(caption), panel);
  title->setToolTip(platform::FromCp1252(hint));
  title->adjustSize();
  title->move((width - title->width()) / 2, 5);
  QObject::connect(title, &QPushButton::clicked, chooser, [page] { chooser->TogglePage(page); });
  chooser->Pages[page - 1] = panel;
  chooser->TitleButtons[page - 1] = title;
  // Qt does not show a child added to a window that is already visible, so a rebuild needs this
  // call.
  panel->show();
}

void AddFieldOption(const std::string& caption, int page) { AddFieldOption(caption, caption, page); }

void AddFieldOption(const std::string& caption, const std::string& hint, int page) {
  tVL10DefaultClass& d = ReportDefaults;
  // The layout record has room for kLayoutOptions marks, so an option beyond that could not be
  // stored; the program halts.
  if (d.OptionTotal >= kLayoutOptions) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", "Too many options!");
    platform::Halt(platform::kExitFatal);
  }
  if (!chooser || page < 1 || page > 4 || !chooser->Pages[page - 1]) return;
  TfrmFieldChooser::tBox box;
  box.Page = page;
  box.Caption = caption;
  box.Accelerator = AcceleratorPosition(caption, chooser->Boxes);
  QFrame* panel = chooser->Pages[page - 1];
  box.Box = new QCheckBox(Escaped(caption, box.Accelerator), panel);
  box.Box->setToolTip(platform::FromCp1252(hint.empty() ? caption : hint));
  const tLayoutRecord* selected = d.Chooser ? d.Chooser->Selected : nullptr;
  // OptionTotal is not raised yet, so one more is this option's number. Reading the tick from the
  // layout is what brings the choices back after a resize.
  box.Box->setChecked(selected && LayoutOption(*selected, d.OptionTotal + 1));
  QPushButton* title = chooser->TitleButtons[page - 1];
  const int k = d.PageOptions[page - 1];
  const int boxHeight = box.Box->sizeHint().height();
  auto placeBox = [&](int columns) {
    // Fills a column downwards before starting the next: with 25 rows, the box after 30 others
    // lands in row 5 of the second column, both counted from 0 for the row and 1 for the column.
    const int r = std::max(1, d.RowsPerColumn);
    const int step = (chooser->width() - chooser->Margin) / std::max(1, columns) - 5;
    const int top = (k % r) * boxHeight + 5 + title->y() + title->height();
    const int left = (k / r) * step + 5;
    box.Box->setGeometry(left, top, std::max(20, std::min(panel->width() - 3, step)), boxHeight);
  };
  const int columns = d.Chooser && d.Chooser->ColumnCount > 0 ? d.Chooser->ColumnCount : 1;
  placeBox(columns);
  // The box would run into the button strip, so the column ends at the k boxes that fit and this
  // one starts the next column. The lower row count also holds for the pages that follow. With k
  // at 0 nothing is cut, which keeps the count above zero.
  if (box.Box->y() + boxHeight > chooser->BottomPanel->y() - chooser->Margin && k > 0) {
    d.RowsPerColumn = k;
    placeBox(4);
  }
  box.Box->show();
  // Added in catalogue order, after the shortcut was chosen against the earlier boxes; both
  // StoreChoices and the pick list rely on this order.
  chooser->Boxes.push_back(box);
  ++d.OptionTotal;
  ++d.PageOptions[page - 1];
}

void LayOutChooserPages() {
  if (!chooser) return;
  int units[4];
  int all = 0;
  // Each page counts at least 1, so the sum used as divisor below is never zero.
  for (int p = 0; p < 4; ++p) all += units[p] = PageWidthOf(ReportDefaults.PageOptions[p]);
  const int client = chooser->width();
  int left = 0;
  for (int p = 0; p < 4; ++p) {
    QFrame* panel = chooser->Pages[p];
    if (!panel) continue;
    // With units 1, 1, 2, 1 and a width of 1252 the pages get 250, 250 and 500, and the last takes
    // the remaining 252, so rounding leaves no gap at the right.
    const int width = p < 3 ? (client - 1) * units[p] / all : client - left;
    panel->setGeometry(left, 0, width, panel->height());
    QPushButton* title = chooser->TitleButtons[p];
    title->move((width - title->width()) / 2, title->y());
    left += width;
  }
}

void ShowFieldChooser() {
  tVL10DefaultClass& d = ReportDefaults;
  if (!chooser || !d.Chooser) return;
  // A full set of options or a command line key means nobody is asked: the form is dropped and the
  // layout stays as it was.
  if (d.OptionTotal >= kLayoutOptions || !d.CommandLineKey.empty()) {
    delete chooser;
    chooser = nullptr;
    d.Chooser->Form = nullptr;
    return;
  }
  // Clears the marks beyond the last option offered, which no box could show or untick.
  if (d.Chooser->Selected)
    for (int n = d.OptionTotal + 1; n <= kLayoutOptions; ++n) SetLayoutOption(*d.Chooser->Selected, n, false);
  std::string caption = "Select the fields you want included in your report for " + CompanyName;
  if (caption.size() > 105) caption.resize(105);
  chooser->setWindowTitle(platform::FromCp1252(caption));
  // From here on a resize may rebuild the pages.
  chooser->Building = false;
  if (platform::CurrentUiMode() == platform::UiMode::Interactive) chooser->exec();
  else chooser->RunAsPickList();
  // Both pointers to the form are cleared together, so later calls find no chooser instead of a
  // deleted one.
  delete chooser;
  chooser = nullptr;
  d.Chooser->Form = nullptr;
}

void ChooserResize() {
  tFieldsOnReportForm* state = ReportDefaults.Chooser.get();
  if (!chooser || !state) return;
  // Smaller than the first size both ways: the present layout is kept. If just one side is
  // smaller, the pages are still rebuilt.
  if (chooser->height() < state->FirstHeight && chooser->width() < state->FirstWidth) {
    chooser->Margin = 15;
    return;
  }
  chooser->Margin = 1;
  // The ticks must be stored before the pages go, because the rebuilt boxes read them back from
  // the layout.
  chooser->StoreChoices(false);
  chooser->FreePages();
  QFrame* bottom = chooser->BottomPanel;
  // The strip is moved first, as the new pages and boxes take their height limit from it.
  bottom->setGeometry(0, chooser->height() - bottom->height() - 1, chooser->width() - 1, bottom->height());
  chooser->btnReport->move(bottom->width() - 20 - chooser->btnReport->width(), chooser->btnReport->y());
  chooser->btnClear->move(chooser->btnReport->x() - 20 - chooser->btnClear->width(), chooser->btnClear->y());
  chooser->Building = true;
  // Called with false to refill this same window; true would delete the chooser in the middle of
  // its own resize.
  if (state->Rebuild) state->Rebuild(false);
  chooser->Building = false;
  chooser->update();
}
