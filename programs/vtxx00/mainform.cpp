// The file manager's main window (see mainform.h).
#include "programs/vtxx00/mainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/textutil.h"
#include "core/userdefaults.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "forms/about.h"
#include "forms/choiceboxes.h"
#include "forms/helpviewer.h"
#include "forms/pictures.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/qt_text.h"
#include "platform/screens.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00/lib/recordtemplate.h"
#include "programs/vtxx00/utilityforms.h"
#include "programs/vtxx00/vtxx00.h"

TfrmVtxx00* frmVtxx00 = nullptr;

namespace {

using platform::MsgType;

// Every message of this form goes through here with an empty caption; the result is the button
// pressed.
platform::Button Ask(MsgType type, unsigned buttons, const std::string& text) {
  return platform::ui().MessageBox(type, buttons, "", text);
}

const char* const kUnsavedChanges = "You have made changes to this record.  Do you want to save those changes?";

// The Windows virtual-key code of a Qt key (letters, digits and the ASCII
// signs keep their code).
int VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    default: break;
  }
  // F1 to F12 become 112 to 123, relying on Qt numbering these keys without gaps: F5 gives 116.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return 112 + (qtKey - Qt::Key_F1);
  if (qtKey >= 'a' && qtKey <= 'z') return qtKey - 32;
  if (qtKey > 0 && qtKey < 128) return qtKey;
  return qtKey & 0xFFFF;
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Accepts an optional sign and 1 to 12 digits, with blanks around them. The limit keeps the sum
// far inside 64 bits. " +42 " gives 42; an empty text, a lone "-" or "4x" is refused, and value is
// then left as it was.
bool ParseWholeNumber(const std::string& text, int64_t& value) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i >= t.size() || t.size() - i > 12) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    v = v * 10 + (t[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

// ---- pick list model --------------------------------------------------------------------

int tPickListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return keys_ ? static_cast<int>(KeyIndex.List.Size()) : static_cast<int>(files_.size());
}

QVariant tPickListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  size_t row = static_cast<size_t>(index.row());
  // The row is checked against the list as it is now, so a view asking for a row that has gone
  // gets an empty value instead of reading past the end.
  if (keys_) return row < KeyIndex.List.Size() ? platform::FromCp1252(KeyIndex.List.Texts[row]) : QVariant();
  return row < files_.size() ? platform::FromCp1252(files_[row]) : QVariant();
}

void tPickListModel::ShowKeys() {
  beginResetModel();
  keys_ = true;
  files_.clear();
  endResetModel();
}

void tPickListModel::ShowFiles(const std::vector<std::string>& files) {
  beginResetModel();
  keys_ = false;
  files_ = files;
  endResetModel();
}

// An empty reset makes the view ask for everything again after KeyIndex.List changed. It also
// drops the view's current row, which the caller must set again if it matters.
void tPickListModel::Refresh() {
  beginResetModel();
  endResetModel();
}

// An out-of-range row, such as the -1 of an invalid index, gives an empty string; ChooseFile takes
// that as nothing chosen.
std::string tPickListModel::FileAt(int row) const {
  return row >= 0 && static_cast<size_t>(row) < files_.size() ? files_[static_cast<size_t>(row)] : std::string();
}

// Two pixels are added per column: a list 700 wide with columns of 98 gives 700 / 100 = 7. The
// result is at least 1, so ApplyPickColumns can divide by it.
int PickListColumns(int listWidth, int columnWidth) {
  if (columnWidth <= 0) return 1;
  return std::max(1, listWidth / (columnWidth + 2));
}

// ---- construction ----------------------------------------------------------------------

TfrmVtxx00::TfrmVtxx00() : Editor(VTT) {
  frmVtxx00 = this;
  setWindowTitle("Veltra*Systems File manager");
  resize(700, 500);
  {
    QScreen* screen = QGuiApplication::primaryScreen();
    const auto screens = QGuiApplication::screens();
    if (platform::HasSecondMonitor() && screens.size() > 1) screen = screens[1];
    if (screen) {
      QRect r = screen->geometry();
      // Takes four fifths of the screen, centred. On 1920 by 1080 that is 1536 by 864 at offset
      // 192, 108. Without a screen the 700 by 500 set above stays.
      int w = r.width() * 4 / 5, h = r.height() * 4 / 5;
      setGeometry(r.x() + (r.width() - w) / 2, r.y() + (r.height() - h) / 2, w, h);
    }
  }
  QWidget* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  pnlKeyLine_ = new QWidget(central);
  pnlKeyLine_->setFixedHeight(25);
  auto* keyLine = new QHBoxLayout(pnlKeyLine_);
  keyLine->setContentsMargins(4, 0, 15, 0);
  btnCancel_ = new QPushButton("Cancel Search", pnlKeyLine_);
  btnCancel_->setObjectName("btnCancel");
  btnCancel_->setStyleSheet("color: red;");
  btnCancel_->setFont(QFont("monospace"));
  btnCancel_->hide();
  // The click only sets a flag. SearchKey looks at it between keys, and the click can arrive there
  // only because the search lets events be processed.
  connect(btnCancel_, &QPushButton::clicked, this, [this] { SearchCancelled = true; });
  lbKeyField_ = new QLabel(pnlKeyLine_);
  lbKeyField_->setObjectName("lbKeyField");
  lbKeyField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  keyLine->addWidget(btnCancel_);
  keyLine->addStretch(1);
  keyLine->addWidget(lbKeyField_);
  column->addWidget(pnlKeyLine_);

  work_ = new QStackedWidget(central);
  // This blank page must stay the first one added: the code returns to it as index 0 whenever
  // neither list nor record is to be seen.
  work_->addWidget(new QWidget(work_));  // nothing open
  pnlPick_ = new QWidget(work_);
  auto* pick = new QVBoxLayout(pnlPick_);
  pick->setContentsMargins(0, 0, 0, 0);
  pick->setSpacing(0);
  lblPickCaption_ = new QLabel(pnlPick_);
  lblPickCaption_->setObjectName("lblPickCaption");
  lblPickCaption_->setStyleSheet("background: #000080; color: white; padding: 2px;");
  lstPick_ = new QListView(pnlPick_);
  lstPick_->setObjectName("lstPick");
  lstPick_->setModel(&model_);
  // Filling downwards with wrapping gives columns side by side; ApplyPickColumns sets their width
  // through the grid size.
  lstPick_->setFlow(QListView::TopToBottom);
  lstPick_->setWrapping(true);
  lstPick_->setResizeMode(QListView::Adjust);
  lstPick_->setUniformItemSizes(true);
  // Items are laid out 2000 at a time with events handled in between, so a long key list does not
  // hold up the window.
  lstPick_->setLayoutMode(QListView::Batched);
  lstPick_->setBatchSize(2000);
  lstPick_->setSelectionMode(QAbstractItemView::SingleSelection);
  lstPick_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstPick_->viewport()->installEventFilter(this);
  connect(lstPick_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    lstPick_->setCurrentIndex(index);
    if (model_.ShowsKeys()) SelectKey();
    else ChooseFile(index.row());
  });
  pick->addWidget(lblPickCaption_);
  pick->addWidget(lstPick_, 1);
  work_->addWidget(pnlPick_);
  screen_ = new TEditScreen(Editor, KeyIndex.Record, work_);
  // btnDataChanged_ does not exist yet; BuildStatusStrip makes it further down. The lambda reads
  // the member when it is called, so the screen must report no change before then.
  screen_->OnChanged = [this] { btnDataChanged_->show(); };
  screen_->OnToggleMaximized = [this] { ToggleMaximized(); };
  work_->addWidget(screen_);
  column->addWidget(work_, 1);

  pnlToolBar_ = new QWidget(central);
  pnlToolBar_->setFixedHeight(41);
  auto* tools = new QHBoxLayout(pnlToolBar_);
  tools->setContentsMargins(5, 2, 5, 2);
  sbnSave_ = new QToolButton(pnlToolBar_);
  sbnSave_->setObjectName("sbnSave");
  sbnSave_->setText("Save");
  sbnSave_->setToolTip("Save Record");
  connect(sbnSave_, &QToolButton::clicked, this, [this] { SaveRecord(); });
  btnSort_ = new QPushButton("Sort", pnlToolBar_);
  btnSort_->setToolTip("Keys are not sorted");
  btnSort_->hide();
  // The Sort button may have been the reason the tool bar was shown, so after sorting its
  // visibility is worked out afresh from the More button and the menu mark.
  connect(btnSort_, &QPushButton::clicked, this, [this] {
    SortRecords();
    pnlToolBar_->setVisible(btnMore_->isVisible() || Action("mnuToolBar")->isChecked());
  });
  lblMore_ = new QLabel(pnlToolBar_);
  btnMore_ = new QPushButton("M&ore", pnlToolBar_);
  btnMore_->hide();
  connect(btnMore_, &QPushButton::clicked, this, [this] { LoadNextBlock(); });
  tools->addWidget(sbnSave_);
  tools->addWidget(btnSort_);
  tools->addStretch(1);
  tools->addWidget(lblMore_);
  tools->addSpacing(10);
  tools->addWidget(btnMore_);
  pnlToolBar_->hide();
  column->addWidget(pnlToolBar_);

  BuildStatusStrip();
  column->addWidget(strip_);
  setCentralWidget(central);
  BuildMenus();

  // The user's font for this program; the key label shows it in purple.
  tUserFont font;
  font.Name = "Courier New";
  UserDefaults.LoadFont(font);
  platform::FontSpec fontSpec = ToFontSpec(font);
  QFont f(QString::fromStdString(fontSpec.name), fontSpec.size);
  f.setBold(fontSpec.bold);
  f.setItalic(fontSpec.italic);
  f.setStyleHint(QFont::TypeWriter);
  ApplyFont(f);

  ConnectStampHooks(KeyIndex, Editor);
  // The list's contents can change when KeyIndex rebuilds, so the model, which reads them
  // directly, is reset each time.
  KeyIndex.AfterRebuildHook = [this] { model_.Refresh(); };
  // Filtering at the application lets the form see keys before the focused box does. It also
  // brings in the events of other windows, which eventFilter has to pass on.
  qApp->installEventFilter(this);
  SetSingleRecordOptions(false);
  SetDeleteOption(false);
  SetNonRecordOptions(false);
  SetCaption();
}

// The filter and the hooks reach back into this form, so they are removed before its members go.
// The global pointer is cleared only if it still names this form.
TfrmVtxx00::~TfrmVtxx00() {
  qApp->removeEventFilter(this);
  // The edit screen goes before the editor it shows.
  delete screen_;
  screen_ = nullptr;
  KeyIndex.AfterRebuildHook = nullptr;
  KeyIndex.StampSavedHook = nullptr;
  KeyIndex.StampNewHook = nullptr;
  KeyIndex.ChangedByHook = nullptr;
  if (frmVtxx00 == this) frmVtxx00 = nullptr;
}

void TfrmVtxx00::BuildStatusStrip() {
  strip_ = new QFrame(this);
  strip_->setObjectName("VTXDescription");
  strip_->setFrameShape(QFrame::StyledPanel);
  strip_->setFixedHeight(35);
  auto* row = new QHBoxLayout(strip_);
  row->setContentsMargins(5, 1, 5, 1);
  imgLogo_ = new QLabel(strip_);
  imgLogo_->setPixmap(forms::LogoPicture(28));
  lblCorvale_ = new QLabel("Corvale Dunmarsh USA", strip_);
  lblCorvale_->setStyleSheet("color: blue;");
  tbXX00_ = new QSlider(Qt::Horizontal, strip_);
  tbXX00_->setObjectName("tbXX00");
  tbXX00_->setRange(0, 0);
  tbXX00_->setFocusPolicy(Qt::NoFocus);
  tbXX00_->setTickPosition(QSlider::NoTicks);
  // Runs on every value change, also those made by code, hence the movingTrackBar_ guard. The
  // range must match the key count, because a slider not yet adjusted to the file would name wrong
  // rows. A value equal to current_ needs no move.
  connect(tbXX00_, &QSlider::valueChanged, this, [this](int value) {
    if (movingTrackBar_ || !KeyIndex.IsOpen() || KeyIndex.KeyCount() <= 0) return;
    if (tbXX00_->maximum() + 1 == KeyIndex.KeyCount() && value != current_) MoveToNewRecord(value);
  });
  imgTooter_ = new QLabel(strip_);
  imgTooter_->setPixmap(forms::TestBuildPicture(24));
  // The picture shows when the version starts with a character after 'Z', such as a small letter:
  // "a12" shows it, "7.0" does not.
  imgTooter_->setVisible(!ProgramInfo.Version.empty() && ProgramInfo.Version[0] > 'Z');
  lblRecordNumber_ = new QLabel(strip_);
  lblRecordNumber_->setObjectName("lblRecordNumber");
  btnUpDownPrev_ = new QToolButton(strip_);
  btnUpDownPrev_->setArrowType(Qt::LeftArrow);
  btnUpDownPrev_->setFocusPolicy(Qt::NoFocus);
  connect(btnUpDownPrev_, &QToolButton::clicked, this, [this] { UpDownClick(-1); });
  btnUpDownNext_ = new QToolButton(strip_);
  btnUpDownNext_->setArrowType(Qt::RightArrow);
  btnUpDownNext_->setFocusPolicy(Qt::NoFocus);
  connect(btnUpDownNext_, &QToolButton::clicked, this, [this] { UpDownClick(1); });
  btnDataChanged_ = new QToolButton(strip_);
  btnDataChanged_->setObjectName("btnDataChangedButton");
  btnDataChanged_->setText("Changed: save");
  btnDataChanged_->hide();
  connect(btnDataChanged_, &QToolButton::clicked, this, [this] { SaveRecord(); });
  row->addWidget(imgLogo_);
  row->addWidget(lblCorvale_);
  row->addStretch(1);
  row->addWidget(tbXX00_, 2);
  row->addWidget(imgTooter_);
  row->addSpacing(5);
  row->addWidget(lblRecordNumber_);
  row->addSpacing(5);
  row->addWidget(btnUpDownPrev_);
  row->addWidget(btnUpDownNext_);
  row->addSpacing(5);
  row->addWidget(btnDataChanged_);
}

// Registers the action under its name so that Action can find it later. A null handler connects
// nothing, for callers that attach their own signal.
QAction* TfrmVtxx00::AddAction(QMenu* menu, const std::string& name, const QString& caption,
                               const QKeySequence& shortcut, std::function<void()> handler) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromStdString(name));
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  a->setShortcutContext(Qt::WindowShortcut);
  if (handler) connect(a, &QAction::triggered, this, [handler] { handler(); });
  actions_[name] = a;
  return a;
}

void TfrmVtxx00::BuildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu("&File");
  AddAction(file, "mnuOpen", "&Open", QKeySequence("Ctrl+O"), [this] { SelectFile(); });
  QMenu* conf = file->addMenu("&Configuration");
  AddAction(conf, "mnuCompany", "&Company", QKeySequence("Ctrl+Alt+C"), [this] {
    RunCompanyBox(this);
    FormActivate();
  });
  AddAction(conf, "mnuRegion", "&Region", QKeySequence("Ctrl+Alt+R"), [this] {
    RunRegionBox(this);
    // FormActivate returns early while this flag is set, so it is cleared first; otherwise
    // choosing a region would not lead on to opening a file.
    ConfigurationPending = false;
    FormActivate();
  });
  QAction* exit = AddAction(file, "mnuExit", "E&xit", QKeySequence("Ctrl+Alt+X"), [this] { ExitClick(); });
  // setShortcuts replaces the shortcut given to AddAction, so the first one is repeated here
  // beside Alt+X.
  exit->setShortcuts({QKeySequence("Ctrl+Alt+X"), QKeySequence("Alt+X")});

  QMenu* view = bar->addMenu("&View");
  AddAction(view, "mnuFont", "&Font", QKeySequence("Ctrl+Alt+F"), [this] { FontClick(); });
  QAction* toolbar = AddAction(view, "mnuToolBar", "&Toolbar", QKeySequence(), nullptr);
  toolbar->setCheckable(true);
  // Connected to toggled, not triggered, so it follows the check mark however that is changed. The
  // bar stays up while the More button needs it.
  connect(toolbar, &QAction::toggled, this, [this](bool on) { pnlToolBar_->setVisible(on || btnMore_->isVisible()); });

  QMenu* record = bar->addMenu("&Record");
  AddAction(record, "mnuChooseRecord", "C&hoose Record", QKeySequence("Ctrl+H"), [this] { ChooseRecord(); });
  AddAction(record, "mnuSearchKey", "Search &for Key", QKeySequence("Ctrl+F"), [this] { SearchKey(); })->setEnabled(false);
  AddAction(record, "mnuGotoRecordNumber", "&Go to Record Number", QKeySequence("Ctrl+G"), [this] {
    GotoRecordNumber();
  })->setEnabled(false);
  AddAction(record, "mnuSaveRecord", "&Save Record", QKeySequence("F10"), [this] { SaveRecord(); });
  QAction* saveNew = AddAction(record, "mnuSaveAsNewKey", "Save as New &Key", QKeySequence("Ctrl+K"), [this] { SaveAsNewKey(); });
  saveNew->setToolTip("Save this data record using a different key");

  QMenu* utility = bar->addMenu("&Utility Options");
  // Copying from another file and the technical information form arrive
  // with the key utilities; until then their items stay disabled.
  AddAction(utility, "mnuCopyOtherFile", "&Copy from other File", QKeySequence(), [this] { CopyOtherFile(); })
      ->setEnabled(false);
  AddAction(utility, "mnuDeleteRecord", "&Delete Record", QKeySequence("Ctrl+D"), [this] { DeleteRecord(); });
  AddAction(utility, "mnuSortRecords", "&Sort Records", QKeySequence(), [this] { SortRecords(); });
  AddAction(utility, "mnuDisplayTechnicalInformation", "Display &Technical Information", QKeySequence(),
            [this] { DisplayTechnicalInformation(); })
      ->setEnabled(false);
  AddAction(utility, "mnuWriteTechnicalInformationtofile", "&Write Technical Information to file", QKeySequence(),
            [this] { WriteTechnicalInformation(); });
  AddAction(utility, "mnuSpecialDisplay", "S&pecial Display", QKeySequence(), [this] { SpecialDisplay(); })
      ->setEnabled(false);
  AddAction(utility, "mnuCreateNewFile", "Create &New File", QKeySequence(), [this] { CreateNewFile(); });

  QMenu* help = bar->addMenu("&Help");
  AddAction(help, "mnuHelpContents", "&Contents", QKeySequence("F1"), [this] { HelpContents(); });
  AddAction(help, "mnuAbout", "&About", QKeySequence(), [this] { ShowAboutBox(this); });
}

// Gives null for an unknown name. The callers in this form use the result without a test, so a
// name must match its AddAction call exactly.
QAction* TfrmVtxx00::Action(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

// Applies the font and everything measured from it: key label, key line height, list columns and
// edit screen. Calling it before those widgets exist would fail.
void TfrmVtxx00::ApplyFont(const QFont& font) {
  setFont(font);
  QFont key = font;
  key.setBold(true);
  // The key label is 1.4 times the size in whole points, at least 8: 10 gives 14 and 12 gives 16.
  key.setPointSize(std::max(8, font.pointSize() * 14 / 10));
  lbKeyField_->setFont(key);
  lbKeyField_->setStyleSheet("color: purple;");
  pnlKeyLine_->setFixedHeight(std::max(25, QFontMetrics(key).height() * 12 / 10));
  lblRecordNumber_->setFont(font);
  lstPick_->setFont(font);
  screen_->ApplyFont(font);
  if (model_.ShowsKeys() && KeyIndex.List.Size() > 0) {
    int widest = 0;
    QFontMetrics fm(font);
    for (const std::string& t : KeyIndex.List.Texts)
      if (t.size() + 2 >= KeyIndex.List.WidestText) widest = std::max(widest, fm.horizontalAdvance(platform::FromCp1252(t)));
    columnWidth_ = widest + 10;
  }
  ApplyPickColumns();
}

// ---- captions, status strip, enabling -------------------------------------------------------

bool TfrmVtxx00::EffectiveReadOnly() const { return ReadOnlyMode || (KeyIndex.IsOpen() && !KeyIndex.CanWrite()); }

// With a template loaded and a file open the title begins with the file name, otherwise with the
// program title cut to 43 characters. Both end in the configuration key, company code and company
// name, plus the read-only mark.
std::string TfrmVtxx00::CaptionString() const {
  std::string suffix = EffectiveReadOnly() ? " READ ONLY" : "";
  std::string tail = LowerAscii(TrimBlanks(CFKey)) + "/" + CompanyCode + ": " + CompanyName + suffix;
  if (VTT.Loaded && KeyIndex.IsOpen()) return KeyIndex.DataFileName() + " - " + tail;
  std::string head = TrimBlanks(ProgramInfo.Title) + " - ";
  if (head.size() > 43) head.resize(43);
  return head + tail;
}

void TfrmVtxx00::SetCaption() {
  setWindowTitle(platform::FromCp1252(CaptionString()));
  QApplication::setApplicationDisplayName(QString());
  if (!KeyIndex.IsOpen() || KeyIndex.KeyCount() <= 0) {
    lblRecordNumber_->setText(KeyIndex.IsOpen() && VTT.Loaded ? "No records" : "");
  } else {
    // current_ counts from 0 and is -1 with no record chosen; the label counts from 1. Row 4 of
    // 120 reads "5 of 120", and no choice reads "1 of 120".
    int64_t n = current_ >= 0 ? current_ + 1 : 1;
    lblRecordNumber_->setText(QString::number(n) + " of " + QString::number(KeyIndex.KeyCount()));
    btnUpDownPrev_->setEnabled(true);
    btnUpDownNext_->setEnabled(true);
  }
  btnUpDownPrev_->setToolTip(lblRecordNumber_->text());
  btnUpDownNext_->setToolTip(lblRecordNumber_->text());
}

// Node number 0 means that no node is selected. The key is the first KeySize bytes of the node
// copy, so a shorter copy yields an empty text rather than part of a key.
std::string TfrmVtxx00::CurrentKeyDisplay() const {
  if (KeyIndex.NodeCopyNumber == 0 || KeyIndex.NodeCopy.size() < KeyIndex.Header.KeySize) return "";
  return KeyIndex.KeyDisplayText(KeyIndex.NodeCopy.substr(0, KeyIndex.Header.KeySize));
}

void TfrmVtxx00::ShowTabInformation() {
  SetCaption();
  lbKeyField_->setText(recordShown_ ? platform::FromCp1252(CurrentKeyDisplay()) : QString());
}

// Offers the next block while the list holds fewer keys than the file: 1000 of 2500 loaded shows
// the button, 2500 of 2500 hides it.
void TfrmVtxx00::SetMoreButton() {
  bool more = KeyIndex.IsOpen() && model_.ShowsKeys() &&
              static_cast<int64_t>(KeyIndex.List.Size()) < KeyIndex.KeyCount();
  btnMore_->setVisible(more);
  lblMore_->setText(more ? "There are additional records in the file:" : "");
  SetCaption();
  // Uses the computed value, not the button's isVisible, which is false as long as the tool bar
  // around it is hidden. Asking the button would keep a hidden bar hidden.
  pnlToolBar_->setVisible(more || Action("mnuToolBar")->isChecked());
}

// Must be called after SetMoreButton, whose result it tests: while keys are still to be loaded,
// sorting is not offered. A file with a separate key file gets no Sort button.
void TfrmVtxx00::SortedButton() {
  if (btnMore_->isVisible()) return;
  if (!VTT.KeyFileFlag) btnSort_->show();
  sbnSave_->hide();
  pnlToolBar_->show();
}

// Switches the commands that write the shown record. The changed button depends on write access
// alone, since its visibility already tells whether there is something to save.
void TfrmVtxx00::SetSingleRecordOptions(bool on) {
  bool write = on && !EffectiveReadOnly();
  Action("mnuSaveAsNewKey")->setEnabled(write);
  Action("mnuSaveRecord")->setEnabled(write);
  sbnSave_->setEnabled(write);
  btnDataChanged_->setEnabled(!EffectiveReadOnly());
}

void TfrmVtxx00::SetDeleteOption(bool on) { Action("mnuDeleteRecord")->setEnabled(on && !EffectiveReadOnly()); }

// These commands act on the whole file, so MoveToNewRecord turns them off while a record is shown
// and the list turns them on again. Sorting also needs a file without a separate key file.
void TfrmVtxx00::SetNonRecordOptions(bool on) {
  bool write = on && !EffectiveReadOnly();
  Action("mnuSortRecords")->setEnabled(write && !VTT.KeyFileFlag);
  Action("mnuCreateNewFile")->setEnabled(write && KeyIndex.IsOpen());
  Action("mnuCopyOtherFile")->setEnabled(write && KeyIndex.IsOpen());
}

void TfrmVtxx00::ActivateKeyMenuOptions() {
  Action("mnuChooseRecord")->setEnabled(true);
  Action("mnuGotoRecordNumber")->setEnabled(true);
  Action("mnuSearchKey")->setEnabled(true);
}

// Reports both lengths, the file's first and then the template's, and takes over the file's
// length. The result is false in every case.
bool TfrmVtxx00::CheckRecordLength(const std::string& fileName, int32_t fileRecordLength) {
  Ask(MsgType::Error, platform::btnCancel,
      "File " + fileName + " record length is inconsistent with the Template (JQV file).  Contact your VTX Liaison for help! <" +
          std::to_string(fileRecordLength) + "><" + std::to_string(VTT.RecordLength) + ">");
  VTT.RecordLength = static_cast<int16_t>(fileRecordLength);
  return false;
}

// ---- activation and files ----------------------------------------------------------------

void TfrmVtxx00::FormActivate() {
  // Boxes shown from here take the activation away and give it back, which calls this method again
  // through changeEvent. The flag stops that second pass, so every way out must clear it.
  if (activating_) return;
  activating_ = true;
  SetCaption();
  pnlToolBar_->setVisible(Action("mnuToolBar")->isChecked() || btnMore_->isVisible());
  if (ConfigurationPending) {
    activating_ = false;
    return;
  }
  std::string opened;
  if (CompanyDataRoot != CurrDir + CompanyCode || !VTT.Loaded) {
    SetSingleRecordOptions(false);
    VTT.Loaded = false;
    current_ = -1;
    // The fourth parameter names a file to open at once. It is tried as given, then in the
    // company's directory, then in CurrDir; if none can be opened, the selection list below comes
    // up.
    if (ParameterCount() > 3) {
      std::string name = Parameter(4);
      std::string path = platform::FindExisting(platform::ToPosixPath(name));
      if (!platform::FileExists(path))
        path = platform::FindExisting(platform::ToPosixPath(CurrDir + CompanyCode + "\\" + name));
      if (!platform::FileExists(path)) path = platform::FindExisting(platform::ToPosixPath(CurrDir + name));
      if (platform::FileExists(path) && OpenDataFile(path)) opened = path;
    }
  }
  if (!VTT.Loaded) SelectFile();
  ErrorObject.TraceLine("File Found         =[" + (KeyIndex.IsOpen() ? KeyIndex.DataFileName() : opened) + "]");
  CompanyDataRoot = CurrDir + CompanyCode;
  ShowTabInformation();
  if (CF.Calc.StartMaximized()) showMaximized();
  activating_ = false;
}

// Replaces the open file. The record panel goes first because its editor works on VTT, which
// LoadTemplate is about to clear. On failure no template counts as loaded, and the caller decides
// what to show instead.
bool TfrmVtxx00::OpenDataFile(const std::string& path) {
  HideRecordPanel();
  KeyIndex.CloseFiles();
  if (!VTT.LoadTemplate(path)) {
    SetCaption();
    return false;
  }
  // OpenFile works with the template's facts and the read-only mode, so both are handed over
  // before the call.
  KeyIndex.Template = VTT.Facts();
  KeyIndex.ReadOnlyMode = ReadOnlyMode;
  KeyIndex.SpecialDisplay = false;
  if (!KeyIndex.OpenFile(path)) {
    VTT.Loaded = false;
    SetCaption();
    return false;
  }
  // A file the user may write that must not be changed now: said once.
  if (!KeyIndex.ReadOnlyReason().empty()) Ask(MsgType::Information, platform::btnOK, KeyIndex.ReadOnlyReason());
  Action("mnuDisplayTechnicalInformation")->setEnabled(true);
  Action("mnuSpecialDisplay")->setEnabled(UpperAscii(KeyIndex.DataFileName()).find("TY") != std::string::npos);
  Action("mnuSpecialDisplay")->setChecked(false);
  // Compares the record length estimated from the file with the template's, which needs at least
  // two keys. A template of 512 with an estimate of 256 ends the program; an estimate of 0, or one
  // not below the template's, lets the file open.
  if (KeyIndex.KeyCount() >= 2) {
    KeyIndex.SeekNode(1);
    int32_t estimate = EstimateRecordLength(KeyIndex.KeyFile(), KeyIndex.DataFile(), KeyIndex.Header,
                                            KeyIndex.DataFileName(), static_cast<uint16_t>(VTT.RecordLength));
    if (estimate > 0 && estimate < VTT.RecordLength) {
      CheckRecordLength(KeyIndex.DataFileName(), estimate);
      // With this flag closeEvent asks no question about unsaved changes, so nothing can be
      // written with a length that does not fit.
      closing_ = true;
      close();
      platform::Halt(platform::kExitFatal);
    }
  }
  current_ = -1;
  ShowKeyList();
  return true;
}

// Puts file paths into the list used for keys at other times. The model's mode then tells Enter
// and double click whether to open a file or a record.
void TfrmVtxx00::SelectFile() {
  HideRecordPanel();
  SetNonRecordOptions(false);
  Action("mnuDisplayTechnicalInformation")->setEnabled(false);
  Action("mnuDeleteRecord")->setEnabled(false);
  model_.ShowFiles(tVTTClass::SelectFileEntries());
  QFontMetrics fm(lstPick_->font());
  int widest = 0;
  for (int r = 0; r < model_.rowCount(); ++r)
    widest = std::max(widest, fm.horizontalAdvance(platform::FromCp1252(model_.FileAt(r))));
  columnWidth_ = widest + 10;
  ShowPickList("Select a file");
  if (model_.rowCount() > 0) lstPick_->setCurrentIndex(model_.index(0));
}

// Takes the path as a copy, because opening the file or selecting again replaces the model's list.
// If the file cannot be opened, the selection returns.
void TfrmVtxx00::ChooseFile(int row) {
  std::string path = model_.FileAt(row);
  if (path.empty()) return;
  ClosePickList();
  if (!OpenDataFile(path)) SelectFile();
  ShowTabInformation();
}

// ---- the pick list -------------------------------------------------------------------------

void TfrmVtxx00::ShowPickList(const std::string& caption) {
  lblPickCaption_->setText(platform::FromCp1252(caption));
  pickVisible_ = true;
  work_->setCurrentWidget(pnlPick_);
  lstPick_->setFocus();
  // Delete Record: the shown record, or the delete form over the key list.
  SetDeleteOption(recordShown_ || (model_.ShowsKeys() && KeyIndex.IsOpen()));
  SetNonRecordOptions(true);
  ApplyPickColumns();
}

// Goes back to the record if one is shown and to the blank page if not. The model keeps its rows,
// so the list can be brought up again without reading.
void TfrmVtxx00::ClosePickList() {
  pickVisible_ = false;
  if (work_->currentWidget() == pnlPick_) work_->setCurrentIndex(recordShown_ ? work_->indexOf(screen_) : 0);
}

// pickVisible_ alone is not enough: it may stay set while a record covers the list, to remember
// where to return to.
bool TfrmVtxx00::PickListVisible() const { return pickVisible_ && work_->currentWidget() == pnlPick_; }

void TfrmVtxx00::SetPickColumnWidth(int width) {
  columnWidth_ = width;
  ApplyPickColumns();
}

int TfrmVtxx00::PickColumns() const { return PickListColumns(lstPick_->viewport()->width(), columnWidth_); }

// Spreads the columns over the full width. A width of 700 with columns of 98 makes 7 columns on a
// grid of 100; a list narrower than one column keeps the column's own width.
void TfrmVtxx00::ApplyPickColumns() {
  if (columnWidth_ <= 0) return;
  int width = lstPick_->viewport()->width();
  int columns = PickListColumns(width, columnWidth_);
  int rowHeight = QFontMetrics(lstPick_->font()).height() + 2;
  lstPick_->setGridSize(QSize(std::max(columnWidth_, width / columns), rowHeight));
}

// Loads the key list afresh and shows it. The model is reset before the view is given a row, and
// SetMoreButton runs before SortedButton, which tests the More button.
void TfrmVtxx00::ShowKeyList() {
  if (!KeyIndex.IsOpen()) return;
  KeyIndex.ShowKeyList();
  model_.ShowKeys();
  QFontMetrics fm(lstPick_->font());
  int widest = 0;
  for (const std::string& t : KeyIndex.List.Texts)
    if (t.size() + 2 >= KeyIndex.List.WidestText) widest = std::max(widest, fm.horizontalAdvance(platform::FromCp1252(t)));
  columnWidth_ = widest + 10;
  ShowPickList("Select a key to edit from " + TrimBlanks(KeyIndex.KeyFileName()));
  if (KeyIndex.KeyCount() <= 0) lblRecordNumber_->setText("No records");
  // The row is held inside the loaded part: -1 becomes 0, and 250 with only 100 keys loaded
  // becomes 99. With an empty list no row is set.
  int64_t at = std::clamp<int64_t>(current_, 0, std::max<int64_t>(0, static_cast<int64_t>(KeyIndex.List.Size()) - 1));
  if (KeyIndex.List.Size() > 0) lstPick_->setCurrentIndex(model_.index(static_cast<int>(at)));
  SetMoreButton();
  if (!KeyIndex.List.FirstBlockSorted) SortedButton();
  // Changing the range can move the slider's value and so start the slider's handler; the guard
  // keeps that from opening a record.
  movingTrackBar_ = true;
  tbXX00_->setRange(0, std::max(0, KeyIndex.KeyCount() - 1));
  movingTrackBar_ = false;
  ActivateKeyMenuOptions();
  SetSingleRecordOptions(false);
}

// The reset makes the old index invalid, so only its row number is used to find the place again.
// Loaded keys are added to the same list, and if nothing was added the view is left alone.
void TfrmVtxx00::LoadNextBlock() {
  size_t before = KeyIndex.List.Size();
  KeyIndex.LoadKeyList(KeyIndex.List);
  if (KeyIndex.List.Size() != before) {
    QModelIndex keep = lstPick_->currentIndex();
    model_.Refresh();
    if (keep.isValid()) lstPick_->setCurrentIndex(model_.index(keep.row()));
  }
  SetMoreButton();
}

void TfrmVtxx00::SelectKey() {
  QModelIndex index = lstPick_->currentIndex();
  if (!index.isValid() || !model_.ShowsKeys()) return;
  MoveToNewRecord(index.row());
}

// Returns to the key list without reading it again when it is still loaded. A model that shows
// files, or an empty list, needs the full ShowKeyList. Row and caption are then set from current_,
// which may have moved on while a record was shown.
void TfrmVtxx00::BringUpKeys() {
  SetSingleRecordOptions(false);
  if (!KeyIndex.IsOpen()) return;
  if (!model_.ShowsKeys() || !pickVisible_) {
    if (!model_.ShowsKeys() || KeyIndex.List.Size() == 0) {
      ShowKeyList();
    } else {
      ShowPickList("Select a key to edit from " + TrimBlanks(KeyIndex.KeyFileName()));
    }
  }
  pickVisible_ = true;
  work_->setCurrentWidget(pnlPick_);
  if (current_ >= 0 && current_ < static_cast<int64_t>(KeyIndex.List.Size()))
    lstPick_->setCurrentIndex(model_.index(static_cast<int>(current_)));
  lstPick_->setFocus();
  ShowTabInformation();
}

// ---- the record shown -------------------------------------------------------------------------

void TfrmVtxx00::ShowRecordPanel() {
  recordShown_ = true;
  work_->setCurrentWidget(screen_);
  if (!screen_->Built()) {
    screen_->ReadOnlyScreen = EffectiveReadOnly();
    screen_->BuildEditScreen();
  } else {
    screen_->RedisplayRecord();
  }
}

// Takes the screen down before clearing the editor it shows. Pending changes are dropped without a
// question, so a caller that wants them kept must call AskToSaveChanges first.
void TfrmVtxx00::HideRecordPanel() {
  recordShown_ = false;
  btnDataChanged_->hide();
  screen_->DestroyEditScreen();
  Editor.Clear();
  if (work_->currentWidget() == screen_) work_->setCurrentIndex(pickVisible_ ? work_->indexOf(pnlPick_) : 0);
  lbKeyField_->clear();
}

void TfrmVtxx00::UpdateRecordPanel() {
  if (screen_->Built()) screen_->RedisplayRecord();
}

void TfrmVtxx00::HelpContents() {
  // The program's help; without it, the help of the open file's type.
  if (!ShowProgramHelpWindow(this) && VTT.Loaded) screen_->ShowHelpContents();
}

void TfrmVtxx00::ToggleMaximized() {
  if (isMaximized()) showNormal();
  else showMaximized();
}

// Every way to a record by position ends here: list, slider, arrows, record number, search and new
// key. The index counts from 0 and is clamped, so with 120 keys 500 becomes 119. If the entry
// cannot be loaded or selected, the method returns before current_ changes.
void TfrmVtxx00::MoveToNewRecord(int64_t index) {
  if (!KeyIndex.IsOpen() || KeyIndex.KeyCount() <= 0) return;
  index = std::clamp<int64_t>(index, 0, KeyIndex.KeyCount() - 1);
  if (!model_.ShowsKeys() || KeyIndex.List.Size() == 0) {
    KeyIndex.ShowKeyList();
    model_.ShowKeys();
  }
  size_t before = KeyIndex.List.Size();
  // Loads further blocks until the wanted row is in the list. With 1000 keys loaded, row 2300
  // needs more of them. A call that fails or adds nothing ends the method, since the loop would
  // otherwise never finish.
  while (static_cast<int64_t>(KeyIndex.List.Size()) <= index) {
    size_t had = KeyIndex.List.Size();
    if (!KeyIndex.LoadKeyList(KeyIndex.List) || KeyIndex.List.Size() == had) return;
  }
  if (KeyIndex.List.Size() != before) model_.Refresh();
  if (!KeyIndex.SelectEntry(KeyIndex.List, index)) return;
  // Set before the slider is moved, so that the slider's position and current_ agree.
  current_ = index;
  lstPick_->setCurrentIndex(model_.index(static_cast<int>(index)));
  // Must be worked out before ShowRecordPanel changes the page. It stays true only if the record
  // was opened from the visible list, and HideRecordPanel uses it to choose the page to return to.
  pickVisible_ = pickVisible_ && work_->currentWidget() == pnlPick_;
  // The record model is built once per file and kept until HideRecordPanel clears it; the next
  // records reuse it.
  if (!Editor.Built()) Editor.Build(KeyIndex.Record);
  ShowRecordPanel();
  SetNonRecordOptions(false);
  PositionTrackBar(index);
  SetSingleRecordOptions(true);
  SetDeleteOption(true);
  ShowTabInformation();
  SetMoreButton();
  // The record has just been fetched, so no change is pending and the button must not stay on from
  // the one before.
  btnDataChanged_->hide();
}

// Sets range and value as one guarded step, so that the slider's handler does not ask for the same
// record again.
void TfrmVtxx00::PositionTrackBar(int64_t k) {
  if (!KeyIndex.IsOpen() || KeyIndex.KeyCount() <= 0) return;
  movingTrackBar_ = true;
  tbXX00_->setRange(0, KeyIndex.KeyCount() - 1);
  tbXX00_->setValue(static_cast<int>(k));
  movingTrackBar_ = false;
}

// ---- record commands -------------------------------------------------------------------------

bool TfrmVtxx00::NoKeys() {
  if (!KeyIndex.IsOpen()) return true;
  if (KeyIndex.KeyCount() > 0) return false;
  if (Ask(MsgType::Information, platform::btnOK | platform::btnCancel,
          "There are no Records in the file" + KeyIndex.DataFileName() + " Create a new record?") != platform::btnOK)
    return true;
  if (EffectiveReadOnly()) return true;
  // A new record starts as blanks over the full length. Node number 0 says that no key belongs to
  // it yet, so SaveAsNewKey offers an empty key.
  KeyIndex.Record.assign(KeyIndex.RecordLength(), ' ');
  KeyIndex.NodeCopyNumber = 0;
  Editor.Build(KeyIndex.Record);
  SaveAsNewKey();
  SetCaption();
  return true;
}

void TfrmVtxx00::ChooseRecord() {
  if (NoKeys()) return;
  SetNonRecordOptions(true);
  BringUpKeys();
}

// Writes over the record selected now; the key is not asked for. A failed write leaves the changed
// button visible, so the edit still counts as unsaved.
bool TfrmVtxx00::SaveRecord() {
  ErrorObject.TraceLine("MF: SaveRecordClick");
  if (!recordShown_ || EffectiveReadOnly() || !KeyIndex.IsOpen()) return false;
  screen_->FieldChanged();
  if (!KeyIndex.OverwriteRecord()) return false;
  btnDataChanged_->hide();
  UpdateRecordPanel();
  Ask(MsgType::Information, platform::btnOK, "Record has been updated");
  return true;
}

// Stores the record under a key the user types, starting from the current one. All keys are loaded
// first, because the new one is sorted in among them. A refusal or empty-handed return changes no
// record on the screen.
bool TfrmVtxx00::SaveAsNewKey() {
  if (EffectiveReadOnly() || !KeyIndex.IsOpen()) return false;
  if (Ask(MsgType::Confirmation, platform::btnYes | platform::btnCancel, "Are you sure you want to add a new key?") !=
      platform::btnYes)
    return false;
  ErrorObject.TraceLine("MF: SaveAsNewKeyClick");
  if (!KeyIndex.LoadAllKeys()) return false;
  model_.ShowKeys();
  std::string current = CurrentKeyDisplay();
  std::string text = current;
  if (!platform::ui().InputBox(current, "Enter new Key", text)) return false;
  std::string keyText = TrimBlanks(text);
  // Without a separate key file keys are stored in capitals, so "ab12" is added as "AB12".
  // SearchKey turns its text into capitals under the same condition.
  if (!VTT.KeyFileFlag) keyText = UpperAscii(keyText);
  std::string stored = EncodeKey(keyText, KeyIndex.Header);
  bool added = KeyIndex.AddKeyAndSort(stored, true);
  model_.Refresh();
  if (!added) {
    Ask(MsgType::Warning, platform::btnOK, "[" + text + "] Record has not been added");
    return false;
  }
  int32_t node = KeyIndex.ReFindKey(keyText);
  movingTrackBar_ = true;
  // The file has one key more, and the slider's handler ignores moves until maximum plus one
  // equals the key count.
  tbXX00_->setRange(0, std::max(0, KeyIndex.KeyCount() - 1));
  movingTrackBar_ = false;
  // Node numbers count from 1 and rows from 0: node 7 is row 6. A result of 0 or less means the
  // key was not found, and the display stays where it is.
  if (node > 0) MoveToNewRecord(node - 1);
  SetCaption();
  return true;
}

// Asks again after text that is no whole number, until the user cancels either box. Numbers out of
// range are no error: Rebuild100 turns 0 into 1, and 500 into 120 in a file of 120.
void TfrmVtxx00::GotoRecordNumber() {
  if (NoKeys()) return;
  for (;;) {
    std::string value;
    if (!platform::ui().InputBox("Record Number", "Enter the desired record number to view", value)) return;
    int64_t n = 0;
    if (ParseWholeNumber(value, n)) {
      Rebuild100(n);
      return;
    }
    if (Ask(MsgType::Confirmation, platform::btnOK | platform::btnCancel, "Not a valid number") != platform::btnOK) return;
  }
}

void TfrmVtxx00::Rebuild100(int64_t n) {
  if (NoKeys()) return;
  n = std::clamp<int64_t>(n, 1, KeyIndex.KeyCount());
  MoveToNewRecord(n - 1);
}

// Looks through the key file, not the loaded list, so keys not yet loaded are found too. The first
// pass looks for the text anywhere in a key; if that fails, a second compares the beginnings
// without regard to case. Both start after the current record and wrap round, trying the current
// one last.
void TfrmVtxx00::SearchKey() {
  if (NoKeys()) return;
  const int64_t keys = KeyIndex.KeyCount();
  // With 10 keys and current_ 3, start is 4 and the nodes tried are 5 to 10, then 1 to 4. With
  // current_ 9 the remainder makes start 0, so the search begins at node 1.
  const int64_t start = (std::max<int64_t>(current_, 0) + 1) % keys;
  std::string answer = CurrentKeyDisplay();
  if (!platform::ui().InputBox("Look Up Key", "Enter the Key to search for :", answer)) return;
  if (!VTT.KeyFileFlag) answer = UpperAscii(answer);
  answer = TrimBlanks(answer);
  const size_t keySize = KeyIndex.Header.KeySize;
  // The second pass compares at most a key's length: with keys of 10, only the first 10 of 14
  // typed characters count.
  const size_t l = std::min(keySize, answer.size());
  btnCancel_->show();
  SearchCancelled = false;
  int64_t found = 0;
  // The nodes are read in pieces of 4096.
  const size_t nodeSize = KeyIndex.Header.NodeSize;
  const int64_t piece = 4096;
  std::string chunk;
  int64_t chunkFirst = -1;
  // Gives the display text of a node, reading a new piece only when the node lies outside the one
  // held. A short read sets ok to false, which ends both passes.
  auto displayOf = [&](int64_t nodeNumber, bool& ok) {
    if (chunkFirst < 0 || nodeNumber < chunkFirst || nodeNumber >= chunkFirst + piece) {
      chunkFirst = nodeNumber;
      // The last piece is cut at the end of the file. With 10,000 keys, a piece from node 5000
      // holds 4096 nodes up to 9095; the next starts at 9096 and holds 905.
      int64_t count = std::min<int64_t>(piece, keys - nodeNumber + 1);
      chunk.assign(static_cast<size_t>(count) * nodeSize, '\0');
      // Nodes follow the header without gaps and count from 1: with a 100-byte header and 20-byte
      // nodes, node 3 starts at 140.
      int64_t at = KeyIndex.Header.HeaderLength + (nodeNumber - 1) * static_cast<int64_t>(nodeSize);
      ok = KeyIndex.KeyFile().ReadAt(at, chunk.data(), chunk.size()) == static_cast<int64_t>(chunk.size());
      if (!ok) return std::string();
    }
    size_t offset = static_cast<size_t>(nodeNumber - chunkFirst) * nodeSize;
    return KeyIndex.KeyDisplayText(chunk.substr(offset, keySize));
  };
  auto progress = [&](int64_t count) {
    lblRecordNumber_->setText("Reading " + QString::number(count) + " of " + QString::number(keys));
  };
  bool ok = true;
  for (int64_t i = 0; i < keys && ok && !SearchCancelled; ++i) {
    int64_t nodeNumber = (start + i) % keys + 1;
    if (displayOf(nodeNumber, ok).find(answer) != std::string::npos) {
      found = nodeNumber;
      break;
    }
    if ((i + 1) % 1000 == 0) {
      progress(i + 1);
      // Lets the click on Cancel Search arrive; without this the flag could not change during the
      // loop. It happens once per 1000 keys, so a cancel can wait that long.
      QCoreApplication::processEvents();
      if (SearchProgressHook) SearchProgressHook();
    }
  }
  if (found == 0 && !SearchCancelled && ok) {
    const std::string prefix = UpperAscii(answer.substr(0, l));
    for (int64_t i = 0; i < keys && ok; ++i) {
      int64_t nodeNumber = (start + i) % keys + 1;
      if (UpperAscii(displayOf(nodeNumber, ok).substr(0, l)) == prefix) {
        found = nodeNumber;
        break;
      }
      if ((i + 1) % 1000 == 0) {
        progress(i + 1);
        // Paints the label directly and handles no other events, so this pass runs to its end once
        // begun.
        lblRecordNumber_->repaint();
      }
    }
  }
  // The flag is reset before the result is judged, so a cancelled search also ends with the "not
  // found" message.
  SearchCancelled = false;
  btnCancel_->hide();
  if (!ok) {
    Ask(MsgType::Error, platform::btnOK, "Search for Key could not read the key file " + KeyIndex.KeyFileName());
    return;
  }
  if (found > 0) {
    Rebuild100(found);
  } else {
    Ask(MsgType::Confirmation, platform::btnOK, answer + " not found");
    // start is the row after the current one, counted from 0; read as a record number counted from
    // 1 it is the current record again. Row 4 gives start 5, and record 5 is row 4.
    Rebuild100(start);
  }
}

// False means the user cancelled and the caller must stop. The visible changed button is the only
// sign of unsaved work, so callers with a record on screen call FieldChanged first, giving a
// pending edit the chance to show it.
bool TfrmVtxx00::AskToSaveChanges(bool withCancel) {
  if (!btnDataChanged_->isVisible()) return true;
  unsigned buttons = platform::btnYes | platform::btnNo | (withCancel ? platform::btnCancel : 0u);
  platform::Button b = Ask(MsgType::Confirmation, buttons, kUnsavedChanges);
  if (b == platform::btnCancel) return false;
  if (b == platform::btnYes) SaveRecord();
  return true;
}

void TfrmVtxx00::UpDownClick(int step) {
  if (!KeyIndex.IsOpen() || KeyIndex.KeyCount() <= 0) return;
  if (!VTT.Loaded) {
    lblRecordNumber_->setText("No open file: use >File>Open");
    pnlToolBar_->hide();
    return;
  }
  if (recordShown_) screen_->FieldChanged();
  if (!AskToSaveChanges(true)) return;
  int64_t keys = KeyIndex.KeyCount();
  // Steps wrap at both ends: with 10 keys, forward from row 9 gives 0 and back from row 0 gives 9.
  // With nothing chosen yet, a step forward begins at row 0 and a step back at the last row.
  int64_t n = std::max<int64_t>(current_, 0) + step;
  if (current_ < 0 && step > 0) n = 0;
  if (n < 0) n = keys - 1;
  if (n >= keys) n = 0;
  MoveToNewRecord(n);
}

// With no record shown, the keys are picked on a separate form; otherwise the shown record goes
// after a question. Deleting shifts the rows, so current_ and the node number are reset before the
// list is loaded again, lest they name another record.
void TfrmVtxx00::DeleteRecord() {
  if (EffectiveReadOnly() || !KeyIndex.IsOpen()) return;
  if (!recordShown_) {
    // No record shown: the keys to delete are chosen on their own form.
    TfrmDeleteRecords form(KeyIndex, this);
    if (DeleteFormHook) DeleteFormHook(form);
    else form.exec();
    if (form.DeletedCount() > 0) {
      current_ = -1;
      KeyIndex.NodeCopyNumber = 0;
      ShowKeyList();
    }
    return;
  }
  if (Ask(MsgType::Confirmation, platform::btnYes | platform::btnNo, "Are you sure you want to delete this record?") !=
      platform::btnYes)
    return;
  if (!KeyIndex.DeleteSelectedRecord())
    Ask(MsgType::Warning, platform::btnOK, "Delete operation was unsuccessful");
  HideRecordPanel();
  current_ = -1;
  KeyIndex.NodeCopyNumber = 0;
  ShowKeyList();
}

void TfrmVtxx00::SortRecords() {
  if (EffectiveReadOnly() || !KeyIndex.IsOpen() || VTT.KeyFileFlag) return;
  btnSort_->hide();
  // Sorting rearranges the list the model reads, so the model is reset afterwards; the button has
  // served its purpose and was hidden before.
  KeyIndex.SortRecords();
  model_.ShowKeys();
  SetMoreButton();
}

void TfrmVtxx00::CreateNewFile() {
  if (EffectiveReadOnly() || !KeyIndex.IsOpen()) return;
  if (Ask(MsgType::Confirmation, platform::btnOK | platform::btnCancel,
          "This procedure will overwrite the existing file with an empty file.  Are you sure this is what you want to do?") !=
      platform::btnOK)
    return;
  bool endProgram = false;
  bool made = KeyIndex.CreateNewFile(endProgram);
  // KeyIndex can demand that the program end. The window is then closed without the question about
  // changes, and the exit code reports an aborted run.
  if (endProgram) {
    closing_ = true;
    close();
    platform::Halt(platform::kExitAborted);
  }
  if (!made) return;
  HideRecordPanel();
  current_ = -1;
  ShowKeyList();
}

// Asks about unsaved changes first, then clears record, position and list, because the copy adds
// keys and every old row number loses its meaning. If Prepare refuses, nothing has been cleared
// yet.
void TfrmVtxx00::CopyOtherFile() {
  if (EffectiveReadOnly() || !KeyIndex.IsOpen()) return;
  if (recordShown_) screen_->FieldChanged();
  if (!AskToSaveChanges(true)) return;
  TfrmCopyRecordsFromFile form(KeyIndex, this);
  if (!form.Prepare()) return;
  // The copy rebuilds the tree as the list of added keys grows; the list
  // starts empty and is shown whole again afterwards.
  HideRecordPanel();
  current_ = -1;
  KeyIndex.NodeCopyNumber = 0;
  KeyIndex.List.Clear();
  KeyIndex.HasList = true;
  model_.Refresh();
  // The stamp fields come from the record model; no screen is needed.
  if (VTT.RecordLength > 0) Editor.Build(std::string(static_cast<size_t>(VTT.RecordLength), ' '));
  if (CopyFormHook) CopyFormHook(form);
  else form.exec();
  // The blank record model served the copy only. Were it left built, MoveToNewRecord would skip
  // building the model from the next real record.
  Editor.Clear();
  ShowKeyList();
}

void TfrmVtxx00::WriteTechnicalInformation() {
  if (!KeyIndex.IsOpen()) return;
  KeyIndex.WriteTechnicalInformation();
}

void TfrmVtxx00::DisplayTechnicalInformation() {
  if (!KeyIndex.IsOpen()) return;
  // The form stands in for the main form until it is closed.
  auto* form = new TfrmTechnicalInformation(KeyIndex, this);
  // Closing the form deletes it, and its destroyed signal brings this window back; without the
  // attribute the main window would stay hidden.
  form->setAttribute(Qt::WA_DeleteOnClose);
  connect(form, &QObject::destroyed, this, [this] { show(); });
  hide();
  form->show();
  // Fills the first page once the event loop runs again, after the form was shown. Naming the form
  // as context drops the call if the form is gone by then.
  QTimer::singleShot(0, form, [form] { form->DisplayPage(0); });
}

// The setting changes how keys are listed, so the list is loaded again. The action becomes
// checkable here, before its mark is set, because only a checkable action shows one.
void TfrmVtxx00::SpecialDisplay() {
  QAction* a = Action("mnuSpecialDisplay");
  KeyIndex.SpecialDisplay = !KeyIndex.SpecialDisplay;
  a->setCheckable(true);
  a->setChecked(KeyIndex.SpecialDisplay);
  ShowKeyList();
}

// Asks the question with a Cancel button, which closeEvent does not offer. exitConfirmed_ then
// keeps closeEvent from asking a second time.
void TfrmVtxx00::ExitClick() {
  if (recordShown_) screen_->FieldChanged();
  if (!AskToSaveChanges(true)) return;
  exitConfirmed_ = true;
  HideRecordPanel();
  close();
}

void TfrmVtxx00::FontClick() {
  tUserFont font;
  platform::FontSpec shown;
  shown.name = this->font().family().toStdString();
  shown.size = this->font().pointSize();
  shown.bold = this->font().bold();
  FromFontSpec(shown, font);
  SelectUserFont(font);
  platform::FontSpec chosen = ToFontSpec(font);
  QFont f(QString::fromStdString(chosen.name), chosen.size);
  f.setBold(chosen.bold);
  f.setItalic(chosen.italic);
  ApplyFont(f);
  SetCaption();
}

// ---- keyboard -------------------------------------------------------------------------------

void TfrmVtxx00::TraceKey(int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
  bool types = !text.isEmpty() && text.at(0).isPrint();
  std::string line = TraceKeyLine(VirtualKeyOf(qtKey), mods & Qt::ControlModifier, mods & Qt::AltModifier,
                                  mods & Qt::ShiftModifier, types, "MF: FormKeyDown");
  if (!line.empty()) ErrorObject.TraceLine(line);
}

// Sees the key events of the whole application. Other windows keep theirs, so a dialog's Enter or
// Escape is not taken here. A result of true means the key was used up and does not reach the box.
bool TfrmVtxx00::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return QMainWindow::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // A key press reaches the filter as the shortcut check and as the press,
  // both at the focused widget (then at each parent): it is traced once.
  QWidget* focus = QApplication::focusWidget();
  if (widget == focus || (!focus && widget == this)) {
    // Both events of one press carry the same time and key, so the second is recognised by
    // comparing with the last one. A time of 0 tells nothing apart; then only the press itself is
    // traced.
    const bool fresh = key->timestamp() == 0
                           ? type == QEvent::KeyPress
                           : (key->timestamp() != lastTracedTime_ || key->key() != lastTracedKey_);
    if (fresh) TraceKey(key->key(), key->modifiers(), key->text());
    lastTracedTime_ = key->timestamp();
    lastTracedKey_ = key->key();
  }
  if (type != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  // An unused press travels on from the focused widget to its parents, and the filter sees it at
  // each. Those in between are passed over, so they do not start the same command again.
  if (widget != QApplication::focusWidget() && widget != lstPick_ && widget != this)
    return QMainWindow::eventFilter(watched, event);
  return FormKeyDown(key->key(), key->modifiers(), key->text(), watched);
}

// Decides in a fixed order: Enter first, then the list's keys, then Ctrl combinations, then
// movement between boxes. The order matters, as the list must get its plain arrows before the edit
// screen's rules apply. True uses the key up.
bool TfrmVtxx00::FormKeyDown(int qtKey, Qt::KeyboardModifiers mods, const QString&, QObject*) {
  Qt::KeyboardModifiers held = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
    if (PickListVisible()) {
      if (model_.ShowsKeys()) SelectKey();
      else ChooseFile(lstPick_->currentIndex().row());
    } else {
      // Outside the list Enter works like Tab and moves on to the next widget.
      focusNextChild();
    }
    return true;
  }
  if (PickListVisible() && lstPick_->hasFocus()) {
    if (qtKey == Qt::Key_Escape) {
      InterpretChar(qtKey);
      return true;
    }
    return false;  // the list's own keys (moving, typing a key's start)
  }
  if (held == Qt::ControlModifier) {
    InterpretCtrl(qtKey);
    // Only these two are used up; other Ctrl combinations go on to the box, so its own editing
    // keys keep working.
    return qtKey == Qt::Key_PageUp || qtKey == Qt::Key_PageDown;
  }
  // The arrows and Page Up/Down move between the boxes of the edit screen.
  QWidget* focus = QApplication::focusWidget();
  // Needs the key without Ctrl, Alt or Shift and the focus inside the edit screen, so Shift with
  // an arrow still reaches the box.
  if (recordShown_ && screen_->Built() && held == Qt::NoModifier && focus && screen_->isAncestorOf(focus)) {
    bool handled = true;
    switch (qtKey) {
      case Qt::Key_Up: screen_->PreviousFieldBox(); break;
      case Qt::Key_Down: screen_->NextFieldBox(); break;
      case Qt::Key_PageUp: screen_->PageUp(); break;
      case Qt::Key_PageDown: screen_->PageDown(); break;
      default: handled = false; break;
    }
    if (handled) {
      InterpretChar(qtKey);
      return true;
    }
  }
  InterpretChar(qtKey);
  return qtKey == Qt::Key_Escape;
}

// Escape goes back one level: from a record to the key list, and from the focused list to the
// blank page. The file stays open there, so Choose Record can bring the list back.
void TfrmVtxx00::InterpretChar(int qtKey) {
  if (qtKey == Qt::Key_Escape) {
    if (!typedKey_ && PickListVisible() && lstPick_->hasFocus()) {
      // The list is closed before the record panel is hidden, because HideRecordPanel would return
      // to a list still marked as visible.
      ClosePickList();
      HideRecordPanel();
      work_->setCurrentIndex(0);
      SetDeleteOption(false);
      SetNonRecordOptions(false);
    } else if (KeyIndex.IsOpen() && (recordShown_ || pickVisible_)) {
      BringUpKeys();
    }
  }
  typedKey_ = false;
  screen_->ClearTypedKey();
}

void TfrmVtxx00::InterpretCtrl(int qtKey) {
  if (qtKey == Qt::Key_PageUp) UpDownClick(1);
  else if (qtKey == Qt::Key_PageDown) UpDownClick(-1);
  typedKey_ = false;
  screen_->ClearTypedKey();
}

// ---- window events ------------------------------------------------------------------------

void TfrmVtxx00::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    // Waits until the event loop runs, so the window is up before messages or lists appear. The
    // flag limits this to the first show; a later one, as after the technical information form,
    // does not repeat it.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

void TfrmVtxx00::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Coming back to the window checks the company's data directory again, so a company changed
  // meanwhile leads to a new file selection.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible()) FormActivate();
}

void TfrmVtxx00::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The column count depends on the list's width, so the grid is worked out again at each new
  // size.
  ApplyPickColumns();
}

// The window closes in any case: the question offers Yes and No but no Cancel. It is left out when
// the program closes itself or when ExitClick has already asked.
void TfrmVtxx00::closeEvent(QCloseEvent* event) {
  if (!closing_ && !exitConfirmed_ && recordShown_) screen_->FieldChanged();
  if (!closing_ && !exitConfirmed_ && btnDataChanged_->isVisible()) {
    if (Ask(MsgType::Confirmation, platform::btnYes | platform::btnNo, kUnsavedChanges) == platform::btnYes) SaveRecord();
  }
  event->accept();
}
