// The record editor's edit screen (see editscreen.h).
#include "programs/vtxx00/editscreen.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QTabBar>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <cmath>

#include "core/picture.h"
#include "core/textutil.h"
#include "forms/helpviewer.h"
#include "platform/qt_text.h"
#include "programs/vtxx00/lib/recordtemplate.h"

namespace {

// Boxes that take upper case only turn every typed letter into a capital.
class tUpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // QLineEdit takes over what a validator writes into its input, so the capitals appear while
  // typing. Every text is Acceptable, so no key is refused.
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

int Round(double x) { return static_cast<int>(RoundHalfEven(x)); }

const QColor kTeal(0, 128, 128);
const QColor kBlue(0, 0, 255);
const QColor kGrey(128, 128, 128);

// FieldKeyUp returns at once for these keys. Without that, releasing an arrow or Delete in a full
// box would count as typing and could send the focus to the next field.
bool IsEditingKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace: case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_End: case Qt::Key_Home:
    case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down: case Qt::Key_Insert:
    case Qt::Key_Delete:
      return true;
    default:
      return false;
  }
}

// Letting go of Shift after a capital is a key release of its own. FieldKeyUp ignores it, so that
// one typed character is not counted twice.
bool IsModifierKey(int qtKey) {
  return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt || qtKey == Qt::Key_Meta ||
         qtKey == Qt::Key_AltGr;
}

// The keys that belong to the box together with Alt. eventFilter claims and swallows their press,
// and FieldKeyUp acts on their release, so a key added here needs a branch there as well.
bool IsAltKey(int qtKey) { return qtKey == Qt::Key_H || qtKey == Qt::Key_Q || qtKey == Qt::Key_M || qtKey == Qt::Key_Z; }

// Labels and group box captions are painted with WindowText and line edits with Text, so setting
// both roles lets one helper serve all three.
void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::Text, colour);
  w->setPalette(p);
}

}  // namespace

// The cut to 8 characters comes before the trim, so blanks within those 8 count towards them.
std::string HelpKeyword(const std::string& helpKey) {
  std::string k = helpKey.substr(0, std::min<size_t>(8, helpKey.size()));
  return TrimBlanks(k);
}

// No widgets are made here; BuildEditScreen does that. The tab signal is connected before any page
// exists, so PageChanged also runs while pages are added and has to check quiet_ and built_. The
// default ShowHelp can be replaced by the owner.
TEditScreen::TEditScreen(tRecordEditor& editor, std::string& record, QWidget* parent)
    : QTabWidget(parent), editor_(editor), record_(record) {
  setObjectName("pgcEdit");
  connect(this, &QTabWidget::currentChanged, this, [this](int page) { PageChanged(page); });
  ShowHelp = [this](const tHelpTopicContent& content) {
    auto* viewer = new THelpViewer(content, this);
    // Closing the viewer frees it. One still open goes with the screen, which is its parent.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
  };
}

// The boxes are child widgets and are destroyed by the base class, after this class's vectors are
// gone. The filters come off first so that no late focus event is treated as leaving a box.
TEditScreen::~TEditScreen() {
  quiet_ = true;
  for (QLineEdit* box : boxes_)
    if (box) box->removeEventFilter(this);
}

// ---- construction --------------------------------------------------------------------------

void TEditScreen::ComputeCells() {
  // A screen of 800 by 505 pixels gives cells of 10 by 20: 800 / 80, and (505 - 25) / 24. The
  // sizes stay fractional and are rounded when a control is placed, so that rounding errors do not
  // add up across the columns.
  cellWidth_ = width() / 80.0;
  cellHeight_ = (height() - 25) / 24.0;
}

// Headings are built before fields because CreateFieldBox looks up its parent in headingBoxes_.
// Widgets are appended in entry order, so an index into the editor's Headings or Fields is also
// the index into the widget vectors.
void TEditScreen::BuildEditScreen() {
  DestroyEditScreen();
  // DestroyEditScreen ends by clearing quiet_, so it has to be set after that call.
  quiet_ = true;
  hide();
  // There is at least one page even without a built model. The page clamps used when controls are
  // created and placed need a non-empty pages_.
  const int pages = std::max<int>(1, editor_.Built() ? VTT.PageCount : 1);
  for (int p = 0; p < pages; ++p) {
    auto* page = new QWidget();
    page->setObjectName(QString("tsPage%1").arg(p + 1));
    pages_.push_back(page);
    addTab(page, QString::number(p + 1));
  }
  setCurrentIndex(0);
  ComputeCells();
  for (size_t h = 0; h < editor_.Headings.size(); ++h) BuildHeading(static_cast<int>(h));
  for (size_t f = 0; f < editor_.Fields.size(); ++f) CreateFieldBox(static_cast<int>(f));
  SyncVisibility();
  // Set before show(), because a resize delivered on showing reaches RescaleEditScreen, which does
  // nothing until the screen counts as built.
  built_ = true;
  current_ = -1;
  show();
  quiet_ = false;
  // Runs after quiet_ is cleared, since FieldEnter ignores a focus that arrives while it is set.
  FocusFirstFieldOfPage();
}

// Each call appends to both heading vectors, with null in the one that does not apply, which keeps
// them aligned with Headings. A page number outside the range goes to the nearest page: with 3
// pages, Page 7 lands on index 2.
void TEditScreen::BuildHeading(int index) {
  const tHeadingEntry& h = editor_.Headings[static_cast<size_t>(index)];
  QWidget* page = pages_[static_cast<size_t>(std::clamp<int>(h.Page, 0, static_cast<int>(pages_.size()) - 1))];
  QLabel* label = nullptr;
  QGroupBox* box = nullptr;
  if (h.IsBox) {
    box = new QGroupBox(platform::FromCp1252(h.Text), page);
    box->setObjectName(QString("gbHeading%1").arg(index));
    box->setFont(font());
    SetTextColour(box, kTeal);
  } else {
    QWidget* parent = page;
    // headingBoxes_ holds just the headings built so far, so InBox has to name an earlier entry.
    if (h.InBox >= 0 && headingBoxes_[static_cast<size_t>(h.InBox)]) parent = headingBoxes_[static_cast<size_t>(h.InBox)];
    label = new QLabel(platform::FromCp1252(h.Text), parent);
    label->setObjectName(QString("lbHeading%1").arg(index));
  }
  headingLabels_.push_back(label);
  headingBoxes_.push_back(box);
  if (box) PlaceControl(index);
  else PlaceHeadingLabel(index);
}

void TEditScreen::CreateFieldBox(int index) {
  const tFieldEntry& f = editor_.Fields[static_cast<size_t>(index)];
  const tTemplateItem& it = editor_.ItemOf(f);
  QWidget* parent = pages_[static_cast<size_t>(std::clamp<int>(f.Page, 0, static_cast<int>(pages_.size()) - 1))];
  // A group box becomes the parent only when it is on the field's own page; otherwise the field
  // sits directly on the page. PlaceFieldBox compares the parent with the page to tell the two
  // cases apart.
  if (f.BoxEntry >= 0 && headingBoxes_[static_cast<size_t>(f.BoxEntry)] &&
      editor_.Headings[static_cast<size_t>(f.BoxEntry)].Page == f.Page)
    parent = headingBoxes_[static_cast<size_t>(f.BoxEntry)];
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString("edField%1").arg(index));
  box->setFrame(false);
  box->setFont(font());
  box->setFocusPolicy(Qt::StrongFocus);
  box->setReadOnly(ReadOnlyScreen);
  if (f.UpperCaseOnly) box->setValidator(new tUpperCaseValidator(box));
  if (!f.Hint.empty()) box->setToolTip(platform::FromCp1252(f.Hint));
  // A field without a help key gets no context menu at all, and its grey text shows that there is
  // no help for it.
  if (!it.HelpKey.empty()) {
    CreateEditPopupMenu(box);
  } else {
    box->setContextMenuPolicy(Qt::NoContextMenu);
    SetTextColour(box, kGrey);
  }
  QLabel* label = nullptr;
  if (!f.Label.empty()) {
    label = new QLabel(platform::FromCp1252(f.Label), parent);
    label->setObjectName(QString("lbField%1").arg(index));
    SetTextColour(label, kBlue);
    label->setFont(font());
    if (!f.Hint.empty()) label->setToolTip(platform::FromCp1252(f.Hint));
  }
  // This comes after the help key step, so black replaces the grey there. The ClickFocus policy is
  // also the mark by which CanTakeCursor, FocusFirstFieldOfPage and FieldEnter recognise a box to
  // pass over.
  if (f.ReadOnly) {
    SetTextColour(box, Qt::black);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, QApplication::palette("QMenu").color(QPalette::Window));
    box->setPalette(p);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  }
  box->installEventFilter(this);
  // The box has to be in boxes_ before the next steps, which find it by index. The text is set
  // before placing because PlaceFieldBox measures it for the width.
  boxes_.push_back(box);
  fieldLabels_.push_back(label);
  ShowBoxText(index);
  PlaceFieldBox(index);
}

// The menu is a child of the box and is deleted with it. The box is also the context of the
// connections, so they end when it does. Help works on current_, not on the box that was clicked.
void TEditScreen::CreateEditPopupMenu(QLineEdit* box) {
  auto* menu = new QMenu(box);
  menu->setObjectName("pmEdit");
  auto add = [&](const char* action, const char* item, const QString& caption, std::function<void()> run) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(item);
    a->setProperty("actionName", action);
    connect(a, &QAction::triggered, box, std::move(run));
  };
  add("actCut", "mnuCut", "Cu&t", [box] { box->cut(); });
  add("actCopy", "mnuCopy", "&Copy", [box] { box->copy(); });
  add("actPaste", "mnuPaste", "&Paste", [box] { box->paste(); });
  add("actDelete", "mnuDelete", "&Delete", [box] { box->del(); });
  menu->addSeparator();
  add("", "Help", "&Help", [this] { ShowFieldHelp(); });
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(box, &QLineEdit::customContextMenuRequested, box,
          [box, menu](const QPoint& at) { menu->popup(box->mapToGlobal(at)); });
}

// ---- placing ------------------------------------------------------------------------------

void TEditScreen::PlaceControl(int heading) {
  const tHeadingEntry& h = editor_.Headings[static_cast<size_t>(heading)];
  QGroupBox* box = headingBoxes_[static_cast<size_t>(heading)];
  if (!box) return;
  // With cells 10 pixels wide, a box at column 10 and 30 columns wide starts at pixel 100 and is
  // 300 wide.
  box->setGeometry(Round(h.Column * cellWidth_), Round(h.Row * cellHeight_), Round(h.Width * cellWidth_),
                   Round(h.Height * cellHeight_));
}

void TEditScreen::PlaceHeadingLabel(int heading) {
  const tHeadingEntry& h = editor_.Headings[static_cast<size_t>(heading)];
  QLabel* label = headingLabels_[static_cast<size_t>(heading)];
  if (!label) return;
  // The heading's height follows the page (a 25th of it, at most 20 pixels)
  // on every page, and its font is 0.7 of that height.
  int lineHeight = std::clamp(Round((height() - 25) / 25.0), 1, 20);
  QFont f = font();
  // At a screen height of 505 the line is 480 / 25 = 19.2, rounded to 19 pixels, and the font 19 *
  // 0.7 = 13.3, cut to 13 points. The lower limit of 1 is needed because Qt refuses a point size
  // of 0. The font is set before adjustSize, which measures with it.
  f.setPointSize(std::max(1, static_cast<int>(lineHeight * 0.7)));
  label->setFont(f);
  label->adjustSize();
  label->move(Round(h.Column * cellWidth_), Round(h.Row * cellHeight_));
}

void TEditScreen::PlaceFieldBox(int field) {
  const tFieldEntry& f = editor_.Fields[static_cast<size_t>(field)];
  QLineEdit* box = boxes_[static_cast<size_t>(field)];
  const bool inBox = box->parentWidget() != pages_[static_cast<size_t>(std::clamp<int>(f.Page, 0, static_cast<int>(pages_.size()) - 1))];
  // Row and Column of a field count from the page, but a widget is placed relative to its parent,
  // so the group box's own position is taken off. Row 7 in a box at row 5 with cells 20 pixels
  // high gives a top of 40.
  const int boxRow = inBox ? f.BoxRow : 0, boxColumn = inBox ? f.BoxColumn : 0;
  const int top = Round((f.Row - boxRow) * cellHeight_);
  const int left = Round((f.Column - boxColumn) * cellWidth_);
  const uint8_t full = editor_.ItemOf(f).Type;
  // Types 0, 6 and 14 to 17 are measured with the broad letter W, the other types with the digit
  // 0.
  const bool wide = full == 0 || full == 6 || (full >= 14 && full <= 17);
  QFontMetrics fm(box->font());
  // The line edit keeps a few pixels of margin around its text. A text
  // wider than its display width (a time stamp's 30 characters in a box of
  // 25, letters wider than "0") widens the box: nothing shown is cut.
  const int w = std::max(fm.horizontalAdvance(QString(std::max(1, f.DisplayWidth), wide ? QChar('W') : QChar('0'))),
                         fm.horizontalAdvance(box->text())) +
                6;
  const int h = fm.height() + 2;
  box->setGeometry(left, top, w, h);
  if (QLabel* label = fieldLabels_[static_cast<size_t>(field)]) {
    label->setFont(box->font());
    label->adjustSize();
    // The label's right edge meets the left edge of the box, and the label is centred on the box's
    // height.
    label->move(left - label->width(), top + (h - label->height()) / 2);
  }
}

void TEditScreen::RescaleEditScreen() {
  if (!built_) return;
  // The former state is put back at the end, because a resize can arrive while a build or refill
  // has already set quiet_ and must not end that early.
  const bool wasQuiet = quiet_;
  quiet_ = true;
  setUpdatesEnabled(false);
  ComputeCells();
  for (size_t h = 0; h < editor_.Headings.size(); ++h) {
    if (headingBoxes_[h]) PlaceControl(static_cast<int>(h));
    else PlaceHeadingLabel(static_cast<int>(h));
  }
  for (size_t f = 0; f < boxes_.size(); ++f) PlaceFieldBox(static_cast<int>(f));
  setUpdatesEnabled(true);
  quiet_ = wasQuiet;
}

void TEditScreen::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  RescaleEditScreen();
}

void TEditScreen::RedisplayRecord() {
  if (!built_ || boxes_.empty()) return;
  // The boxes still show the previous record here. A focus change during the refill must not store
  // their texts into the new one.
  quiet_ = true;
  // Painting is held (rather than the screen hidden, which would move the
  // focus away) until every box is refilled.
  setUpdatesEnabled(false);
  // The model is refilled first, since both the texts and the visibility shown below are read from
  // its entries.
  editor_.Redisplay(record_);
  ShowAllBoxTexts();
  SyncVisibility();
  setUpdatesEnabled(true);
  quiet_ = false;
  // The new record may have hidden the current field. In that case the focus goes to the first
  // usable field of the page.
  if (current_ >= 0 && CanTakeCursor(current_)) FocusField(current_);
  else FocusFirstFieldOfPage();
}

void TEditScreen::DestroyEditScreen() {
  quiet_ = true;
  // Focus moves still waiting in FieldChanged's timer hold the old number and do nothing once it
  // differs.
  ++generation_;
  for (QLineEdit* box : boxes_)
    if (box) box->removeEventFilter(this);
  while (count() > 0) {
    QWidget* page = widget(0);
    removeTab(0);
    page->hide();
    // removeTab does not delete the page, so that is done here. deleteLater waits for the event
    // loop, so a box whose own event led to this call still exists when its handler returns. The
    // filters are already off, because the boxes outlive their entries in boxes_.
    page->deleteLater();
  }
  pages_.clear();
  boxes_.clear();
  fieldLabels_.clear();
  headingLabels_.clear();
  headingBoxes_.clear();
  current_ = -1;
  built_ = false;
  typedKey_ = false;
  quiet_ = false;
}

// Before a build it is enough to set the screen's own font, which CreateFieldBox copies.
// Afterwards the heading labels need no loop here: PlaceHeadingLabel derives their font from the
// screen's during the rescale, which also fits the box sizes to the new font.
void TEditScreen::ApplyFont(const QFont& f) {
  setFont(f);
  if (!built_) return;
  for (QLineEdit* box : boxes_) box->setFont(f);
  for (QLabel* label : fieldLabels_)
    if (label) label->setFont(f);
  for (QGroupBox* box : headingBoxes_)
    if (box) box->setFont(f);
  RescaleEditScreen();
}

// ---- the texts ------------------------------------------------------------------------------

void TEditScreen::ShowBoxText(int field) {
  QLineEdit* box = boxes_[static_cast<size_t>(field)];
  const tFieldEntry& f = editor_.Fields[static_cast<size_t>(field)];
  const QString text = platform::FromCp1252(f.Text);
  // A value wider than the box is shown whole (never cut, so that leaving
  // the box cannot store a shortened value).
  box->setMaxLength(std::max<int>(std::max(1, f.DisplayWidth), static_cast<int>(text.size())));
  // An equal text is not set again, since setText would clear the box's undo history.
  if (box->text() != text) box->setText(text);
  box->setCursorPosition(0);
}

void TEditScreen::ShowAllBoxTexts() {
  for (size_t f = 0; f < boxes_.size(); ++f) {
    ShowBoxText(static_cast<int>(f));
    PlaceFieldBox(static_cast<int>(f));
  }
}

// This fills only the entry's Text in the model. The record is not touched until the editor's
// FieldChanged stores it.
void TEditScreen::ReadBoxText(int field) {
  tFieldEntry& f = editor_.Fields[static_cast<size_t>(field)];
  const QString shown = boxes_[static_cast<size_t>(field)]->text();
  // A box still showing what it was given keeps the record's own bytes.
  if (shown == platform::FromCp1252(f.Shown)) f.Text = f.Shown;
  else f.Text = platform::ToCp1252(shown);
}

// The box is read first so that the check sees what was just typed and not the text of the last
// store.
bool TEditScreen::PassesAllowedSet(int field) {
  ReadBoxText(field);
  return editor_.CheckAllowable(editor_.Fields[static_cast<size_t>(field)]);
}

// Hiding a box that has the focus makes Qt move the focus on. The callers therefore hold quiet_
// set, so that this move is not taken for the user leaving a field.
void TEditScreen::SyncVisibility() {
  for (size_t f = 0; f < boxes_.size(); ++f) {
    const bool visible = editor_.Fields[f].Visible;
    boxes_[f]->setVisible(visible);
    if (fieldLabels_[f]) fieldLabels_[f]->setVisible(visible);
  }
  for (size_t h = 0; h < headingLabels_.size(); ++h)
    if (headingLabels_[h]) headingLabels_[h]->setVisible(editor_.Headings[h].Visible);
}

// Called when a box loses the focus, and directly by the owner before it saves or moves to another
// record. With no current field, or while quiet_ is set, nothing is stored and the result is
// false.
bool TEditScreen::FieldChanged() {
  if (!built_ || current_ < 0 || current_ >= static_cast<int>(boxes_.size()) || quiet_) return false;
  quiet_ = true;
  const int field = current_;
  ReadBoxText(field);
  // Stays -1 unless the editor names a field that the focus should return to.
  int back = -1;
  const bool changed = editor_.FieldChanged(field, record_, &back);
  // The box shows what is now stored (a date as it reads back, or the
  // record's value again after a refused text); so do other boxes of the
  // same bytes.
  ShowAllBoxTexts();
  SyncVisibility();
  quiet_ = false;
  // The callback runs with quiet_ already cleared and the boxes showing the stored values.
  if (changed && OnChanged) OnChanged();
  // The focus goes back to the changed field once the move that left it
  // has ended.
  if (back >= 0 && back < static_cast<int>(boxes_.size())) {
    // A rebuild before the timer fires would make this index mean another field, so the number of
    // the present screen is kept for comparison.
    const int generation = generation_;
    QTimer::singleShot(0, this, [this, back, generation] {
      if (generation == generation_ && built_) FocusField(back);
    });
  }
  return changed;
}

// ---- navigation ----------------------------------------------------------------------------

int TEditScreen::FieldOfBox(const QObject* box) const {
  // The result is -1 for any object that is not a box of the present screen; eventFilter relies on
  // this to leave such objects alone.
  for (size_t f = 0; f < boxes_.size(); ++f)
    if (boxes_[f] == box) return static_cast<int>(f);
  return -1;
}

QLineEdit* TEditScreen::Box(int field) const {
  return field >= 0 && field < static_cast<int>(boxes_.size()) ? boxes_[static_cast<size_t>(field)] : nullptr;
}

QLabel* TEditScreen::FieldLabel(int field) const {
  return field >= 0 && field < static_cast<int>(fieldLabels_.size()) ? fieldLabels_[static_cast<size_t>(field)] : nullptr;
}

QLabel* TEditScreen::HeadingLabel(int heading) const {
  return heading >= 0 && heading < static_cast<int>(headingLabels_.size()) ? headingLabels_[static_cast<size_t>(heading)]
                                                                           : nullptr;
}

QGroupBox* TEditScreen::HeadingBox(int heading) const {
  return heading >= 0 && heading < static_cast<int>(headingBoxes_.size()) ? headingBoxes_[static_cast<size_t>(heading)]
                                                                          : nullptr;
}

// The field must be on the page being shown, so the moves that use this test do not change pages.
// A template Tab of 255 takes a field out of them.
bool TEditScreen::CanTakeCursor(int field) const {
  if (field < 0 || field >= static_cast<int>(boxes_.size())) return false;
  const tFieldEntry& f = editor_.Fields[static_cast<size_t>(field)];
  // Read-only boxes (no tab stop) are passed over: the cursor never rests
  // on a box it would leave again at once.
  return editor_.ItemOf(f).Tab != 255 && f.Page == currentIndex() && f.Visible &&
         boxes_[static_cast<size_t>(field)]->focusPolicy() == Qt::StrongFocus;
}

void TEditScreen::FocusField(int field) {
  QLineEdit* box = Box(field);
  if (!box) return;
  // Set here as well as in FieldEnter, so that the current field is right even when no focus event
  // follows, as in an inactive window. When the focus does move, the FocusOut of the old box sets
  // current_ back for its store, and the FocusIn then sets it to the new field.
  current_ = field;
  if (!box->hasFocus()) box->setFocus(Qt::OtherFocusReason);
}

// Tries the entry after the current one, then follows RightNeighbour from each entry that cannot
// take the cursor. From field 3, if 4 is hidden and its neighbour is 7, then 7 is tried next. The
// focus stays where it is when the chain leaves the range or comes back to the current field, and
// the counter ends a ring that does neither.
void TEditScreen::NextField() {
  if (current_ < 0) return;
  int candidate = current_ + 1;
  for (size_t guard = 0; guard <= boxes_.size(); ++guard) {
    if (candidate < 0 || candidate >= static_cast<int>(boxes_.size()) || candidate == current_) return;
    if (CanTakeCursor(candidate)) {
      typedKey_ = false;
      FocusField(candidate);
      return;
    }
    candidate = editor_.Fields[static_cast<size_t>(candidate)].RightNeighbour;
  }
}

// Goes back in plain entry order and ignores RightNeighbour. There is no wrap: with no usable
// field before the current one, the focus stays.
void TEditScreen::PreviousFieldBox() {
  for (int f = current_ - 1; f >= 0; --f)
    if (CanTakeCursor(f)) {
      FocusField(f);
      return;
    }
}

// The forward counterpart, also in entry order. With no current field (-1) the search starts at
// entry 0.
void TEditScreen::NextFieldBox() {
  for (int f = current_ + 1; f < static_cast<int>(boxes_.size()); ++f)
    if (CanTakeCursor(f)) {
      FocusField(f);
      return;
    }
}

void TEditScreen::FocusFirstFieldOfPage() {
  for (size_t f = 0; f < boxes_.size(); ++f) {
    const tFieldEntry& e = editor_.Fields[f];
    if (boxes_[f]->focusPolicy() == Qt::StrongFocus && e.Visible && e.Page == currentIndex()) {
      FocusField(static_cast<int>(f));
      return;
    }
  }
}

// Reached when the user clicks a tab. The first visible field is taken even if it is read-only;
// FieldEnter then passes on from it to a neighbour that accepts the focus.
void TEditScreen::PageChanged(int page) {
  if (quiet_ || !built_) return;
  for (size_t f = 0; f < boxes_.size(); ++f) {
    const tFieldEntry& e = editor_.Fields[f];
    if (e.Page == page && e.Visible) {
      FocusField(static_cast<int>(f));
      return;
    }
  }
}

void TEditScreen::PageUp() {
  if (count() == 0) return;
  // Adding count() keeps the left side of % from going negative: on the first of 3 pages, (0 + 3 -
  // 1) % 3 = 2, the last page.
  setCurrentIndex((currentIndex() + count() - 1) % count());
  FocusFirstFieldOfPage();
}

void TEditScreen::PageDown() {
  if (count() == 0) return;
  // Wraps from the last page to the first: (2 + 1) % 3 = 0.
  setCurrentIndex((currentIndex() + 1) % count());
  FocusFirstFieldOfPage();
}

// Runs on each FocusIn. From a box that is read-only or hidden it follows RightNeighbour to one
// that can be edited, with the counter ending a ring. If the chain runs out, the entered box stays
// current, so its help can still be asked for.
void TEditScreen::FieldEnter(int field) {
  if (quiet_) return;
  int f = field;
  for (size_t guard = 0; f >= 0 && guard <= boxes_.size(); ++guard) {
    const bool takes = boxes_[static_cast<size_t>(f)]->focusPolicy() == Qt::StrongFocus;
    if (takes && editor_.Fields[static_cast<size_t>(f)].Visible) break;
    f = editor_.Fields[static_cast<size_t>(f)].RightNeighbour;
  }
  if (f < 0 || f >= static_cast<int>(boxes_.size())) {
    current_ = field;
    return;
  }
  current_ = f;
  // A neighbour on another page becomes the current field, but the page is not switched and the
  // focus not moved.
  if (editor_.Fields[static_cast<size_t>(f)].Page != currentIndex()) return;
  QLineEdit* box = boxes_[static_cast<size_t>(f)];
  // This brings a nested FocusIn for the new box, which runs the method again with that field and
  // finds it in order.
  if (!box->hasFocus()) box->setFocus(Qt::OtherFocusReason);
  PlaceFieldBox(f);
  // With everything selected, the first key typed replaces the old contents.
  box->selectAll();
}

// Works on the release because the typed character is in the box by then, so the length test sees
// the finished text.
void TEditScreen::FieldKeyUp(int field, int qtKey, Qt::KeyboardModifiers mods) {
  if (IsEditingKey(qtKey) || IsModifierKey(qtKey)) return;
  current_ = field;
  QLineEdit* box = boxes_[static_cast<size_t>(field)];
  // Other modifier bits are masked out, so that a key from the numeric keypad, which carries its
  // own bit, compares like any other.
  const Qt::KeyboardModifiers held = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  if (held == Qt::AltModifier) {
    if (qtKey == Qt::Key_H || qtKey == Qt::Key_Q) {
      ShowFieldHelp();
    } else if (qtKey == Qt::Key_M) {
      if (OnToggleMaximized) OnToggleMaximized();
    } else if (qtKey == Qt::Key_Z && !box->isReadOnly()) {
      // The character replaces the whole text. A box with a limit of 1 is full with it and moves
      // on at once; a longer box keeps the focus.
      box->setText(platform::FromCp1252(std::string(1, static_cast<char>(216))));
      if (box->text().size() >= box->maxLength() && PassesAllowedSet(field)) NextField();
    }
  } else if (held != Qt::ControlModifier && qtKey != Qt::Key_Return && qtKey != Qt::Key_Enter && !typedKey_ &&
             !box->isReadOnly() && box->text().size() >= box->maxLength() && PassesAllowedSet(field)) {
    NextField();
  }
  // Set last, so it holds even after NextField has cleared it. Until ClearTypedKey is called, the
  // release of a second key pressed together with the first cannot jump past another full box.
  typedKey_ = true;
}

void TEditScreen::ShowFieldHelp() {
  if (current_ < 0 || current_ >= static_cast<int>(boxes_.size())) return;
  const tTemplateItem& it = editor_.ItemOf(editor_.Fields[static_cast<size_t>(current_)]);
  // The field's help needs both a help key in its template item and a help file for the file type;
  // without either, the request passes silently.
  if (it.HelpKey.empty() || VTT.HelpFile.empty()) return;
  std::string keyword = HelpKeyword(it.HelpKey);
  if (keyword.size() > 64) keyword.resize(64);
  tHelpTopicContent content;
  if (!ReadHelpTopicFromFile(VTT.HelpFile, keyword, content)) return;  // no file or no topic: nothing
  if (ShowHelp) ShowHelp(content);
}

void TEditScreen::ShowHelpContents() {
  if (VTT.HelpFile.empty()) return;
  tHelpTopicContent content;
  if (!ReadHelpTopicFromFile(VTT.HelpFile, "", content)) return;
  if (ShowHelp) ShowHelp(content);
}

// ---- events of the boxes -------------------------------------------------------------------

bool TEditScreen::eventFilter(QObject* watched, QEvent* event) {
  const int field = FieldOfBox(watched);
  if (field < 0) return QTabWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      FieldEnter(field);
      break;
    case QEvent::FocusOut: {
      auto* focus = static_cast<QFocusEvent*>(event);
      // Opening the context menu takes the focus with this reason although the user has not left
      // the box. A store now would reset the cursor and lose the selection that Cut and Copy need.
      if (quiet_ || focus->reason() == Qt::PopupFocusReason) break;
      current_ = field;  // the box being left is stored
      FieldChanged();
      break;
    }
    case QEvent::ShortcutOverride: {
      // Alt+H, Q, M and Z belong to the box, not to the menu bar.
      auto* key = static_cast<QKeyEvent*>(event);
      if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) == Qt::AltModifier &&
          IsAltKey(key->key())) {
        // Accepting the override makes Qt deliver the combination as an ordinary key press instead
        // of triggering a menu shortcut.
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // The press is swallowed so that the box does not act on it; the matching release runs the
      // command.
      if ((key->modifiers() & Qt::AltModifier) && IsAltKey(key->key())) return true;
      break;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      FieldKeyUp(field, key->key(), key->modifiers());
      return true;
    }
    default:
      break;
  }
  return QTabWidget::eventFilter(watched, event);
}
