// The key utilities' forms (see utilityforms.h).
#include "programs/vtxx00/utilityforms.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/bytecodec.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "files/keyencoding.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"

// Builds three forms around a key index: one deletes chosen records, one copies chosen records
// from a second file, one shows the raw key nodes page by page. The two list forms work in two
// stages through one button, first narrowing the list to the chosen keys, then acting on what is
// left; selected_ holds the stage. Each list entry carries its node number as user data, which is
// what links a sorted line back to the index. Prepare must succeed before the copy form is used,
// and the node view stays empty until DisplayPage is called.
void FillHeaderFacts(QWidget* panel, const std::vector<std::pair<std::string, std::string>>& facts) {
  // A widget holds one layout at a time, so the old one has to go before a new grid can be
  // installed. Deleting it leaves the labels alive, hence the separate loop.
  delete panel->layout();
  for (QObject* child : panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(5, 5, 5, 2);
  grid->setVerticalSpacing(0);
  const int rows = 4;
  const QColor captionColour = QApplication::palette().color(QPalette::ToolTipText);
  for (size_t i = 0; i < facts.size(); ++i) {
    auto* caption = new QLabel(platform::FromCp1252(facts[i].first), panel);
    caption->setObjectName("lblCaption" + QString::number(i));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = caption->palette();
    p.setColor(QPalette::WindowText, captionColour);
    caption->setPalette(p);
    auto* value = new QLabel(platform::FromCp1252(facts[i].second), panel);
    value->setObjectName("lblValue" + QString::number(i));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    p = value->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    value->setPalette(p);
    // Fills downwards, four facts to a column pair: fact 5 lands in row 1 with its caption in
    // column 2 and its value in column 3.
    const int row = static_cast<int>(i) % rows, column = static_cast<int>(i) / rows * 2;
    grid->addWidget(caption, row, column);
    grid->addWidget(value, row, column + 1);
  }
}

namespace {

// Keeps only the chosen entries of a list, in their order, chosen still;
// false (the list as it was) when none is chosen. The list is filled anew:
// taking thousands of entries out one by one costs a pass over the list
// and its selection each.
bool KeepChosenEntries(QListWidget* list) {
  const QModelIndexList chosen = list->selectionModel()->selectedIndexes();
  if (chosen.isEmpty()) return false;
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(chosen.size()));
  for (const QModelIndex& i : chosen) rows.push_back(i.row());
  // The selection model reports entries in no promised order, so the rows are sorted to keep the
  // order of the list.
  std::sort(rows.begin(), rows.end());
  std::vector<std::pair<QString, QVariant>> kept;
  kept.reserve(rows.size());
  // Text and node number are copied out now because clear() below destroys the items.
  for (int r : rows) kept.emplace_back(list->item(r)->text(), list->item(r)->data(Qt::UserRole));
  const bool sorting = list->isSortingEnabled();
  // With sorting on, an item could be moved as soon as it is inserted, before its node number is
  // set. The earlier setting is put back after the fill.
  list->setSortingEnabled(false);
  list->clear();
  for (const auto& [text, node] : kept) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, node);
  }
  list->setSortingEnabled(sorting);
  list->selectAll();
  return true;
}

}  // namespace

// Keeps a reference to the index, which must outlive the form. The list is filled once here and is
// not reloaded from the file later.
TfrmDeleteRecords::TfrmDeleteRecords(tKeyClass& index, QWidget* owner) : QDialog(owner), index_(index) {
  setObjectName("frmDeleteRecords");
  setWindowTitle("Delete Records from File");
  setModal(true);
  resize(696, 480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  facts_ = new QWidget(this);
  facts_->setObjectName("pnlTechnicalInformation");
  facts_->setMinimumHeight(73);
  FillHeaderFacts(facts_, index_.HeaderFacts());
  column->addWidget(facts_);
  list_ = new QListWidget(this);
  list_->setObjectName("lstKeys");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setFont(owner ? owner->font() : font());
  tKeyList keys;
  index_.LoadKeyList(keys);
  for (size_t i = 0; i < keys.Size(); ++i) {
    auto* item = new QListWidgetItem(platform::FromCp1252(keys.Texts[i]), list_);
    // The node number travels with the item, so sorting the list by text does not lose which node
    // a line stands for.
    item->setData(Qt::UserRole, keys.Nodes[i]);
  }
  // Switched on after the fill, so the entries are sorted once instead of at each insertion.
  list_->setSortingEnabled(true);
  list_->sortItems();
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { ButtonClick(); });
  column->addWidget(list_, 1);
  auto* tools = new QWidget(this);
  tools->setObjectName("pnlTechnicalInformationToolBar");
  tools->setFixedHeight(41);
  auto* row = new QHBoxLayout(tools);
  row->setContentsMargins(5, 0, 5, 0);
  status_ = new QLabel(platform::FromCp1252(index_.DataFileName()), tools);
  status_->setObjectName("lblTechnicalInformation");
  button_ = new QPushButton("Delete selected keys", tools);
  button_->setObjectName("btnDelete");
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, [this] { ButtonClick(); });
  row->addWidget(status_, 1);
  row->addWidget(button_);
  column->addWidget(tools);
}

void TfrmDeleteRecords::ButtonClick() {
  // The first press narrows the list, the next one deletes. A double click comes through here too,
  // so it also moves the form on by one stage.
  if (!selected_) SelectKeys();
  else DeleteRecords();
}

void TfrmDeleteRecords::SelectKeys() {
  // With nothing chosen the form stays in its first stage and the button keeps its text.
  if (!KeepChosenEntries(list_)) return;
  selected_ = true;
  button_->setText("Delete Records");
}

void TfrmDeleteRecords::DeleteRecords() {
  if (list_->count() == 0) return;
  std::vector<int32_t> nodes;
  // Every remaining entry is taken, whether or not it is still highlighted: after the first stage
  // the list itself is the choice.
  for (int i = 0; i < list_->count(); ++i) nodes.push_back(list_->item(i)->data(Qt::UserRole).toInt());
  // Read before the delete, because the number of deleted keys is taken from the drop in the key
  // count: 120 before and 117 after gives 3.
  const int32_t before = index_.KeyCount();
  // All or nothing: the key index checks every node before it marks one,
  // and reports "Delete operation was unsuccessful" itself.
  if (index_.DeleteNodes(nodes)) deleted_ = before - index_.KeyCount();
  // The form closes after a failed delete as well; deleted_ is then still 0, which is how the
  // caller can tell.
  accept();
}

// ---- copying from another file ---------------------------------------------------------------

namespace {

std::string NameWithoutDirectory(const std::string& path) {
  // Cuts after the last slash, backslash or colon, so DOS paths and a bare drive prefix work as
  // well as POSIX paths. A name without any of them comes back whole.
  size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Creates the source index without opening a file; the header panel, list and status line stay
// empty until Prepare fills them.
TfrmCopyRecordsFromFile::TfrmCopyRecordsFromFile(tKeyClass& target, QWidget* owner)
    : QDialog(owner), target_(target), source_(std::make_unique<tKeyClass>()) {
  setObjectName("frmCopyRecordsFromFile");
  setWindowTitle("Copy Records from another File");
  setModal(true);
  resize(696, 480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  facts_ = new QWidget(this);
  facts_->setObjectName("pnlTechnicalInformation");
  facts_->setMinimumHeight(73);
  column->addWidget(facts_);
  list_ = new QListWidget(this);
  list_->setObjectName("lstKeys");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setFont(owner ? owner->font() : font());
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { ButtonClick(); });
  column->addWidget(list_, 1);
  auto* tools = new QWidget(this);
  tools->setObjectName("pnlTechnicalInformationToolBar");
  tools->setFixedHeight(41);
  auto* row = new QHBoxLayout(tools);
  row->setContentsMargins(5, 0, 5, 0);
  status_ = new QLabel(tools);
  status_->setObjectName("lblTechnicalInformation");
  button_ = new QPushButton("Copy selected keys", tools);
  button_->setObjectName("btnCopy");
  button_->setDefault(true);
  connect(button_, &QPushButton::clicked, this, [this] { ButtonClick(); });
  row->addWidget(status_, 1);
  row->addWidget(button_);
  column->addWidget(tools);
}

// Defined here because the header only declares tKeyClass, and unique_ptr needs the complete type
// to destroy it. The source is closed whichever way the form ends.
TfrmCopyRecordsFromFile::~TfrmCopyRecordsFromFile() { source_->CloseFiles(); }

bool TfrmCopyRecordsFromFile::Prepare() {
  if (!target_.IsOpen()) return false;
  const std::string own = NameWithoutDirectory(target_.DataFileName());
  // The path goes in as a pattern around the open file's own name and is used below as the chosen
  // file.
  std::string path = "*" + own + "*";
  if (!platform::ui().OpenFileDialog("Please select the file from which you wish to copy.", CurrDir + CompanyCode,
                                     "*;" + own + ".*", path))
    return false;
  // Template and read-only mode are set before OpenFile so that they already apply while the
  // source is being opened.
  source_->Template = target_.Template;
  source_->ReadOnlyMode = true;
  if (!source_->OpenFile(path)) return false;
  // The records are read with the open file's template and added to its
  // tree: a source of another kind would be copied as garbage.
  const std::string sourceType = UpperAscii(source_->FileType()), targetType = UpperAscii(target_.FileType());
  // The types are compared in upper case, so a difference in case alone does not refuse a file.
  // Equal key sizes also let CopyRecords use the source's key length for keys added to the target.
  if (sourceType != targetType || source_->RecordLength() != target_.RecordLength() ||
      source_->Header.KeySize != target_.Header.KeySize) {
    auto describe = [](tKeyClass& k, const std::string& type) {
      return k.DataFileName() + " (type " + type + ", record length " + std::to_string(k.RecordLength()) +
             ", key length " + std::to_string(k.Header.KeySize) + ")";
    };
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                              "Records cannot be copied from " + describe(*source_, sourceType) + " into " +
                                  describe(target_, targetType) + ": the files are not of the same type");
    source_->CloseFiles();
    return false;
  }
  FillHeaderFacts(facts_, source_->HeaderFacts());
  tKeyList keys;
  // LoadKeyList adds to the list block by block, so it is called until all keys are there. A
  // failed call, or one that adds nothing, ends the loop, which could otherwise run forever; the
  // form then lists the keys read so far.
  while (static_cast<int64_t>(keys.Size()) < source_->KeyCount()) {
    const size_t before = keys.Size();
    if (!source_->LoadKeyList(keys) || keys.Size() == before) break;
  }
  for (size_t i = 0; i < keys.Size(); ++i) {
    auto* item = new QListWidgetItem(platform::FromCp1252(keys.Texts[i]), list_);
    item->setData(Qt::UserRole, keys.Nodes[i]);
  }
  list_->setSortingEnabled(true);
  list_->sortItems();
  status_->setText(platform::FromCp1252(source_->DataFileName()));
  return true;
}

void TfrmCopyRecordsFromFile::ButtonClick() {
  // The same two stages as in the delete form: narrow the list first, copy on the next press.
  if (!selected_) SelectKeys();
  else CopyRecords();
}

void TfrmCopyRecordsFromFile::SelectKeys() {
  if (!KeepChosenEntries(list_)) return;
  selected_ = true;
  button_->setText("Copy Records");
}

void TfrmCopyRecordsFromFile::CopyRecords() {
  if (list_->count() == 0) return;
  auto& ui = platform::ui();
  // Both questions are asked once, before the loop, and the answers hold for all records of this
  // run.
  const bool sameNames =
      ui.MessageBox(platform::MsgType::Confirmation, platform::btnYes | platform::btnNo, "",
                    "Should I use the same key names as they are in " + source_->KeyFileName() + "?") ==
      platform::btnYes;
  const bool stamp = ui.MessageBox(platform::MsgType::Confirmation, platform::btnYes | platform::btnNo, "",
                                   "Should I update the user/date/time?") == platform::btnYes;
  const size_t keyLength = source_->Header.KeySize;
  // The first key prompt proposes the open file's name; later prompts propose the key typed last,
  // which suits a series of similar names.
  std::string lastEntered = NameWithoutDirectory(target_.DataFileName());
  for (int i = 0; i < list_->count(); ++i) {
    const int32_t node = list_->item(i)->data(Qt::UserRole).toInt();
    // An unreadable node ends the copying, but records added before it stay in the open file and
    // stay counted.
    if (!source_->SelectNode(node)) break;
    // The record is put in place before the key is added, since the AddKey calls are handed only
    // the key and the stamp choice.
    target_.Record = source_->Record;
    std::string key = source_->NodeCopy.substr(0, keyLength);
    // For a key of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // key is erased as intended.
    key.erase(key.find_last_not_of(' ') + 1);
    const int32_t before = target_.KeyCount();
    if (sameNames) {
      // Pads the key with blanks back to the full key length, the width it has in a node.
      key.resize(keyLength, ' ');
      target_.AddKey(key, stamp, false);
    } else {
      std::string text = lastEntered;
      // Cancelling the prompt skips this record only; the loop goes on with the next one and
      // lastEntered is unchanged.
      if (!ui.InputBox("Enter Key:", TrimBlanks(DecodeKey(key, source_->Header)), text)) continue;
      lastEntered = text;
      std::string keyText = TrimBlanks(text);
      // Typed keys are put in upper case unless the template's KeyFileFlag is set; keys copied
      // under their old names are not changed.
      if (!target_.Template.KeyFileFlag) keyText = UpperAscii(keyText);
      target_.AddKeyAndSort(EncodeKey(keyText, target_.Header), stamp);
    }
    // Counts by the growth of the key count, so a record written over an existing key adds 0.
    copied_ += target_.KeyCount() - before;
  }
  accept();
}

// ---- technical information -------------------------------------------------------------------

std::string TraceNumber(int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value), grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one before the 2
    // and one before the 5. In width 10 the result "1,234,567" gets one leading blank.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  if (value < 0) grouped = "-" + grouped;
  // Only pads; a number longer than the width is kept whole and pushes the trace columns to the
  // right.
  if (static_cast<int>(grouped.size()) < width) grouped.insert(0, static_cast<size_t>(width) - grouped.size(), ' ');
  return grouped;
}

// A window of its own even when it has an owner. The page panel gets no layout because DisplayPage
// places its labels by coordinates.
TfrmTechnicalInformation::TfrmTechnicalInformation(tKeyClass& index, QWidget* owner)
    : QWidget(owner, Qt::Window), index_(index) {
  setObjectName("frmTechnicalInformation");
  setWindowTitle("Technical Information");
  resize(696, 480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  facts_ = new QWidget(this);
  facts_->setObjectName("pnlTechnicalInformation");
  facts_->setFixedHeight(73);
  FillHeaderFacts(facts_, index_.HeaderFacts());
  column->addWidget(facts_);
  pagePanel_ = new QWidget(this);
  pagePanel_->setObjectName("pnlPage");
  column->addWidget(pagePanel_, 1);
  auto* tools = new QWidget(this);
  tools->setObjectName("pnlTechnicalInformationToolBar");
  tools->setFixedHeight(41);
  auto* row = new QHBoxLayout(tools);
  row->setContentsMargins(5, 0, 5, 0);
  status_ = new QLabel(tools);
  status_->setObjectName("lblTechnicalInformation");
  auto* previous = new QToolButton(tools);
  previous->setObjectName("udPagePrevious");
  previous->setArrowType(Qt::LeftArrow);
  auto* next = new QToolButton(tools);
  next->setObjectName("udPageNext");
  next->setArrowType(Qt::RightArrow);
  connect(previous, &QToolButton::clicked, this, [this] { PreviousPage(); });
  connect(next, &QToolButton::clicked, this, [this] { NextPage(); });
  row->addWidget(status_, 1);
  row->addWidget(previous);
  row->addWidget(next);
  column->addWidget(tools);
}

int TfrmTechnicalInformation::LinesPerPage() const {
  QFont bold = font();
  bold.setBold(true);
  // At least 1, since the height is used as a divisor.
  const int headingHeight = std::max(1, QFontMetrics(bold).height());
  // Two columns, each losing one line to its heading. A panel 405 high with 16-pixel lines gives
  // 400 / 16 = 25, times 2 minus 2 = 48 nodes. A panel too low for any node gives 0, which callers
  // must allow for.
  return std::max(0, (pagePanel_->height() - 5) / headingHeight * 2 - 2);
}

int TfrmTechnicalInformation::PageCount() const {
  const int lines = LinesPerPage();
  // With 48 lines a page, 100 keys give 100 / 48 + 1 = 3 pages. With no room for lines it reports
  // one page and avoids dividing by zero.
  return lines > 0 ? index_.KeyCount() / lines + 1 : 1;
}

void TfrmTechnicalInformation::NextPage() {
  // Pages count from 0, so the last one is PageCount() - 1. The count is worked out anew on each
  // call because it changes with the panel's height.
  if (page_ + 1 < PageCount()) DisplayPage(page_ + 1);
}

void TfrmTechnicalInformation::PreviousPage() {
  if (page_ > 0) DisplayPage(page_ - 1);
}

QLabel* TfrmTechnicalInformation::AddLabel(const QString& text, const QColor& colour, bool bold, int right, int top,
                                           int width) {
  auto* label = new QLabel(text, pagePanel_);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  label->adjustSize();
  // A width of -1 means as wide as the text. The label is placed by its right edge, so numbers of
  // different lengths line up on the right.
  const int w = width >= 0 ? width : label->width();
  label->setGeometry(right - w, top, w, label->height());
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A child added to a window already on the screen stays hidden until it is shown.
  label->show();
  return label;
}

void TfrmTechnicalInformation::PlaceHeadings(int left, int keyWidth) {
  const int w = pagePanel_->width();
  AddLabel("Key", Qt::black, true, left + 80, 5)->setObjectName("lblHeadKey");
  AddLabel("#", QColor(0, 128, 128), true, left + 25, 5);
  AddLabel("Location", Qt::white, true, left + w / 4 + 40, 5);
  AddLabel("Prior", QColor(0, 0, 255), true, left + w / 14 * 5 + 40, 5);
  // The division comes first and drops the remainder: a panel 700 wide gives 700 / 14 * 6 = 300.
  // DisplayPage uses the same fractions for its rows, so a change here must be made there too.
  AddLabel("Next", QColor(0, 0, 255), true, left + w / 14 * 6 + 35, 5);
  std::string key = "Key";
  // Never narrower than the word "Key" itself, so short keys do not cut the trace heading.
  key.resize(static_cast<size_t>(std::max(keyWidth, 3)), ' ');
  ErrorObject.TraceLine("    # " + key + "Location  " + "Prior  " + "Next   ");
}

void TfrmTechnicalInformation::DisplayPage(int page) {
  // Removes headings and rows alike, since both are direct child labels of the panel and are built
  // again below.
  for (QLabel* l : pagePanel_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) delete l;
  rows_.clear();
  page_ = std::max(0, page);
  // From now on resizeEvent redraws the page.
  shown_ = true;
  const QString wait = "please wait while I read the file";
  status_->setText(wait);
  const int keySize = index_.Header.KeySize;
  const int lines = LinesPerPage();
  PlaceHeadings(0, keySize);
  QFont bold = font();
  bold.setBold(true);
  const int rowHeight = std::max(1, QFontMetrics(bold).height());
  // Nodes are numbered from 1: page 2 with 48 lines starts at 2 * 48 + 1 = 97 and ends at 144, or
  // at the key count if that is lower.
  const int64_t first = static_cast<int64_t>(page_) * lines + 1;
  const int64_t last = std::min<int64_t>(first + lines - 1, index_.KeyCount());
  const int w = pagePanel_->width();
  int left = 0, top = 5 + rowHeight;
  const size_t nodeSize = index_.Header.NodeSize;
  for (int64_t node = first; node <= last && lines > 0; ++node) {
    status_->setText(wait + " " + QString::number(node) + " of " + QString::number(last));
    std::string b(nodeSize, '\0');
    // Nodes lie one after another behind the header: with a 512-byte header and 40-byte nodes,
    // node 3 starts at 512 + 2 * 40 = 592. The 64-bit product keeps large files from overflowing.
    const int64_t at = index_.Header.HeaderLength + (node - 1) * static_cast<int64_t>(nodeSize);
    // A short read ends the page; the rows read before it stay on the screen and in rows_.
    if (index_.KeyFile().ReadAt(at, b.data(), b.size()) != static_cast<int64_t>(b.size())) break;
    // Behind the key come three little-endian 32-bit numbers: data position, prior link and next
    // link, at offsets 0, 4 and 8. NodeSize must therefore be at least the key size plus 12.
    const auto* p = reinterpret_cast<const uint8_t*>(b.data()) + keySize;
    auto link = [this](int32_t position) {
      return position <= 0 ? std::string("-") : std::to_string(index_.NodeNumberOf(position));
    };
    tNodeRow r;
    r.Node = static_cast<int32_t>(node);
    r.Key = b.substr(0, static_cast<size_t>(keySize));
    r.DataPosition = GetInt32LE(p);
    r.Prior = link(GetInt32LE(p + 4));
    r.Next = link(GetInt32LE(p + 8));
    // Moves to the right half when the next row would not fit. At height 405 with 16-pixel rows
    // the first row is at 21 and the 24th ends exactly at 405, so the 25th starts the second
    // column.
    if (top + rowHeight > pagePanel_->height() && left == 0) {
      left = w / 2;
      top = 5 + rowHeight;
      PlaceHeadings(left, keySize);
    }
    // The key is the one left-aligned column: it is created at its natural width, then moved by
    // its left edge.
    QLabel* key = AddLabel(platform::FromCp1252(r.Key), Qt::black, false, 0, top);
    key->move(left + 40, top);
    AddLabel(QString::number(r.Node), QColor(0, 128, 128), false, left + 40 - 15, top);
    AddLabel(QString::fromStdString(FormatPictureText("ZZZ,ZZZ,ZZZ", r.DataPosition)).trimmed(), Qt::white, false,
             left + 40 + w / 4, top);
    AddLabel(QString::fromStdString(r.Prior), QColor(0, 0, 255), false, left + 40 + w / 14 * 5, top);
    AddLabel(QString::fromStdString(r.Next), QColor(0, 0, 255), false, left + 40 + w / 14 * 6 - 5, top);
    auto padded = [](std::string t) {
      // Pads short links to 8 characters for the trace but never cuts a longer one.
      t.resize(std::max<size_t>(t.size(), 8), ' ');
      return t;
    };
    ErrorObject.TraceLine(TraceNumber(r.Node, 5) + " " + r.Key + " " + TraceNumber(r.DataPosition, 10) + " " +
                          padded(r.Prior) + " " + padded(r.Next));
    // Comes last because the move empties r, which the labels and the trace line above still read.
    rows_.push_back(std::move(r));
    top += rowHeight;
  }
  status_->setText(platform::FromCp1252(index_.DataFileName()));
}

void TfrmTechnicalInformation::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Before the first DisplayPage there is no page to lay out again, so early resize events end
  // here.
  if (!shown_) return;
  QFont f = font();
  // The font grows with the window: a height of 480 gives 8 points, and 6 is the lower limit.
  f.setPointSize(std::max(6, height() / 60));
  setFont(f);
  facts_->setFixedHeight(std::max(73, height() / 6));
  FillHeaderFacts(facts_, index_.HeaderFacts());
  // Makes the layout apply the new panel heights at once. DisplayPage works out its lines from the
  // page panel's height and would otherwise use the old one.
  layout()->activate();
  // The page number is kept, not the first node: if the lines per page change, the same page
  // starts at another node.
  DisplayPage(page_);
}
