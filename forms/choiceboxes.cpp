/*
 * Runs the two list dialogs that change the configuration and the company during a run. An entry
 * point makes a box and calls FormCreate, which fills the list, takes a single entry at once or
 * asks through ShowModal, and ends in FormClose. The choice itself is made in SelectItem or
 * SelectCompany, reached by Enter, a double click, a pick list answer or directly, and is written
 * to process-wide settings. Closing the configuration box normally starts the company box, so CF
 * and the directories must be settled before that point.
 */
#include "forms/choiceboxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "core/choicefiles_iface.h"
#include "forms/choicefiles.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/pathutil.h"
#include "core/runwindow_iface.h"
#include "core/textutil.h"
#include "core/userdefaults.h"
#include "files/companysetup.h"
#include "platform/paths.h"
#include "platform/qt_text.h"
#include "platform/ui.h"

QWidget* ChoiceBoxMainForm = nullptr;
bool RegionBoxOpen = false;
bool CompanyBoxOpen = false;
bool CompanyBoxCodeFirst = false;

namespace {

// Each row carries its code and its original byte text beside the displayed text, so both can be
// read back without converting from Unicode and stay with the row through sorting.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kTextRole = Qt::UserRole + 1;

// Blank-padded or cut to exactly n characters (trailing blanks kept).
std::string Fixed(const std::string& s, size_t n) {
  std::string out = s.substr(0, std::min(n, s.size()));
  out.resize(n, ' ');
  return out;
}

std::string TrimRightBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// List order: letters without regard to case, then the bytes.
bool ListOrder(const std::string& a, const std::string& b) {
  // The byte comparison settles texts that differ only in case: "ABC" comes before "abc".
  std::string ua = UpperAscii(a), ub = UpperAscii(b);
  return ua != ub ? ua < ub : a < b;
}

struct Item {
  std::string text;
  std::string code;
};

void FillList(QListWidget* list, std::vector<Item> items) {
  // Sorting is by the displayed text; rows with equal texts keep the order in which they were
  // collected.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return ListOrder(a.text, b.text); });
  list->clear();
  for (const Item& it : items) {
    // Passing the list as parent appends the item and makes the list its owner, so the clear()
    // above also frees the rows of an earlier filling.
    auto* w = new QListWidgetItem(platform::FromCp1252(it.text), list);
    w->setData(kTextRole, QByteArray::fromStdString(it.text));
    w->setData(kCodeRole, QByteArray::fromStdString(it.code));
  }
}

std::vector<std::string> ListItems(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->data(kTextRole).toByteArray().toStdString());
  return out;
}

// The user's stored font for this program, applied to a form.
void ApplyUserFont(QWidget* w) {
  tUserFont font;
  // The widget's present family and size go in as starting values for LoadFont.
  font.Name = platform::ToCp1252(w->font().family());
  font.Size = w->font().pointSize();
  UserDefaults.LoadFont(font);
  // pointSize() is -1 for a font set in pixels, and Qt does not accept a point size below 1, hence
  // the lower limit.
  QFont q(platform::FromCp1252(font.Name), std::max(1, font.Size));
  q.setBold(font.Style & kStyleBold);
  q.setItalic(font.Style & kStyleItalic);
  q.setUnderline(font.Style & kStyleUnderline);
  q.setStrikeOut(font.Style & kStyleStrikeOut);
  q.setFixedPitch(font.Pitch == kPitchFixed);
  w->setFont(q);
}

void SetBlackText(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Text, Qt::black);
  w->setPalette(p);
}

// Ctrl+Alt+F on a list: the font dialog for the list's font.
void ChooseListFont(QListWidget* list) {
  tUserFont font;
  font.Name = platform::ToCp1252(list->font().family());
  font.Size = list->font().pointSize();
  SelectUserFont(font);
  QFont q(platform::FromCp1252(font.Name), std::max(1, font.Size));
  q.setBold(font.Style & kStyleBold);
  q.setItalic(font.Style & kStyleItalic);
  list->setFont(q);
  SetBlackText(list);
}

bool IsFontKey(const QKeyEvent* k) {
  // 70 and 102 are the codes of "F" and "f". The modifiers must match exactly, so the combination
  // with Shift added does not count.
  return k->modifiers() == (Qt::ControlModifier | Qt::AltModifier) && (k->key() == 70 || k->key() == 102);
}

// Key_Return is the main Enter key, Key_Enter the one on the keypad.
bool IsEnterKey(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

// The company's name and language from the company file; "." and ".."
// are "*".
tCompanyInfo LookUpCompany(const std::string& code) {
  tCompanyInfo info;
  if (code == "." || code == "..") {
    info.Name = "*";
    return info;
  }
  // A file object is made for each lookup and closed again at once. If it cannot be opened, the
  // CompanyNameLookup hook supplies the name alone, and the language keeps its default.
  std::unique_ptr<tCompanyFile> co = NewChoiceCompanyFile();
  if (co && co->Open()) {
    info = co->Lookup(code);
    co->Close();
    return info;
  }
  if (CompanyNameLookup) info.Name = CompanyNameLookup(code);
  return info;
}

int VisibleRows(QListWidget* list) {
  // The box may not have been shown yet: its layout gives the list its size.
  if (QWidget* box = list->parentWidget(); box && box->layout()) box->layout()->activate();
  // sizeHintForRow gives -1 for an empty list, so the font height stands in; the limit of 1
  // prevents a division by zero.
  int itemHeight = std::max(1, list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : QFontMetrics(list->font()).height());
  // One row less than fits is reported, but never less than 1: a height of 240 with rows of 20
  // gives 240 / 20 - 1 = 11.
  return std::max(1, list->contentsRect().height() / itemHeight - 1);
}

void UseColumns(QListWidget* list, bool columns) {
  list->setFlow(QListView::TopToBottom);
  // With a top-to-bottom flow, wrapping starts a new column when one is full; without it there is
  // one scrolling column.
  list->setWrapping(columns);
  list->setResizeMode(QListView::Adjust);
}

}  // namespace

std::string CompanyItemText(const std::string& code, const std::string& name50) {
  // The list is sorted by this text, so the flag decides the sort order as well: by code when the
  // code is first, otherwise by name.
  return CompanyBoxCodeFirst ? code + " [" + Fixed(name50, 50) + "]" : Fixed(name50, 50) + " [" + code + "]";
}

// ---- Company box -----------------------------------------------------------

TfrmCompanyBox::TfrmCompanyBox(QWidget* owner) : QDialog(owner) {
  platform::EnsureApplication();
  setObjectName("frmCompanyBox");
  setWindowTitle("Choose a company");
  setFont(QFont("Courier"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lstCompanyBox_ = new QListWidget(this);
  lstCompanyBox_->setObjectName("lstCompanyBox");
  lstCompanyBox_->setFont(QFont("Courier New"));
  lstCompanyBox_->setUniformItemSizes(true);
  // The filter sees the list's key events before the list does, which lets eventFilter take Enter
  // and the font key.
  lstCompanyBox_->installEventFilter(this);
  layout->addWidget(lstCompanyBox_);
  auto* pnlBottom = new QWidget(this);
  pnlBottom->setObjectName("pnlBottom");
  auto* bottom = new QHBoxLayout(pnlBottom);
  btnChange_ = new QPushButton("Change", pnlBottom);
  btnChange_->setObjectName("btnChange");
  // Without this, Enter in the dialog could press "Change" instead of making a choice.
  btnChange_->setAutoDefault(false);
  bottom->addWidget(btnChange_);
  bottom->addStretch();
  layout->addWidget(pnlBottom);
  resize(420, 300);
  QObject::connect(btnChange_, &QPushButton::clicked, this, [this] { btnChangeClick(); });
  QObject::connect(lstCompanyBox_, &QListWidget::itemDoubleClicked, this, [this] { SelectCompany(); });
}

TfrmCompanyBox::~TfrmCompanyBox() = default;

void TfrmCompanyBox::FormCreate() {
  CompanyBoxOpen = true;
  setWindowTitle(platform::FromCp1252("Choose a company " + Fixed(CFKey, 12) + " " + Fixed(CF.Calc.Description, 40)));
  if (!SetCompanies()) {
    // Even without a list the close must run: it applies the company in use, retitles the main
    // form and clears CompanyBoxOpen.
    FormClose();
    return;
  }
  ApplyUserFont(this);
  SetBlackText(lstCompanyBox_);
  // Two or more companies are put to the user and one is taken at once. With none, SelectCompany
  // finds no selected row and only its output directory check takes effect.
  if (lstCompanyBox_->count() > 1) {
    raise();
    ShowModal();
  } else {
    if (lstCompanyBox_->count() == 1) SelectRow(0);
    SelectCompany();
  }
  FormClose();
}

bool TfrmCompanyBox::SetCompanies() {
  lstCompanyBox_->clear();
  std::unique_ptr<tCompanyFile> co = NewChoiceCompanyFile();
  if (!co || !co->Open()) return false;
  std::vector<Item> items;
  const std::string root = platform::FindExisting(CurrDir);
  for (const std::string& name : platform::ListDirectory(root)) {
    // Only names of one or two characters that do not begin with a dot can be companies: "AB"
    // passes, "ABC" and ".x" do not.
    if (name.empty() || name.size() > 2 || name[0] == '.') continue;
    std::string dir = platform::JoinPath(root, name);
    if (!platform::DirectoryExists(dir)) continue;
    if (!platform::FileExists(platform::FindExisting(platform::JoinPath(dir, "Setup.cnf")))) continue;
    // The lookup uses the code in upper case, while the row keeps the directory name as spelled on
    // disk; that spelling later becomes CompanyCode.
    tCompanyInfo info = co->Lookup(UpperAscii(name));
    // A directory missing from the company file is still listed and can be chosen; its text says
    // that it was not found.
    std::string name50 = info.Found ? Fixed(info.Name, 50) : Fixed(name + " Not Found in " + SystemCode + "CO", 50);
    items.push_back({CompanyItemText(name, name50), name});
  }
  co->Close();
  FillList(lstCompanyBox_, std::move(items));
  // True means that the company file opened, not that there are companies; FormCreate looks at the
  // count itself.
  if (lstCompanyBox_->count() == 0) return true;
  SelectRow(0);
  QFontMetrics fm(font());
  int widest = 0;
  for (const std::string& t : Items()) widest = std::max(widest, fm.horizontalAdvance(platform::FromCp1252(t)));
  int width = widest + 10;
  bool columns = lstCompanyBox_->count() > VisibleRows(lstCompanyBox_);
  UseColumns(lstCompanyBox_, columns);
  if (columns) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    // As many columns as the screen holds, but at least one. A widest text of 400 gives a width of
    // 410; on a screen of 1920 that is 1920 / 415 = 4 columns and a box of 1660.
    int n = std::max(1, screenWidth / (width + 5));
    width = n * (width + 5);
  }
  resize(width, height());
  return true;
}

void TfrmCompanyBox::btnChangeClick() {
  CompanyBoxCodeFirst = !CompanyBoxCodeFirst;
  // The refill selects row 0 again, so the row selected before the change is not kept.
  SetCompanies();
}

void TfrmCompanyBox::SelectCompany() {
  int row = SelectedRow();
  if (row >= 0) {
    const std::string item = Items()[static_cast<size_t>(row)];
    // This name is provisional: the name from the lookup below replaces it, so the display order
    // of the item does not affect the result.
    CompanyName = item.substr(0, 50);
    CompanyCode = CodeOf(row);
    tCompanyInfo info = LookUpCompany(CompanyCode);
    CompanyName = TrimRightBlanks(info.Name.substr(0, std::min<size_t>(50, info.Name.size())));
    // The language key is brought to exactly 8 characters, so "ENG" is passed on with five
    // trailing blanks.
    std::string language = Fixed(info.Language, 8);
    Language.LoadLanguage(language);
    TraceSetting("Language    ", language);
  }
  // The dialog is visible only when run by exec(); accept() hides it and ends that loop. The
  // directory check comes after it, so its question does not appear behind the list.
  if (isVisible()) accept();
  OutputDirectoryCheck();
}

void TfrmCompanyBox::OutputDirectoryCheck() {
  // The company is applied first, and the data path is read from CF.Used only after that.
  SetUpCompany(0);
  const std::string dir = CF.Used.Text[kCFUsedDataPath];
  if (IsBlankText(dir) || platform::DirectoryExists(platform::FindExisting(dir))) return;
  std::string path = dir.substr(0, dir.size() - 1);
  platform::Button answer =
      platform::ui().MessageBox(platform::MsgType::Warning, platform::btnYes | platform::btnNo, "",
                                ProgramInfo.ProgramCode + ":ERROR There is no OUTPUT DIRECTORY for this company." +
                                    " Should I create :" + path + "?");
  // Declining, like a failed creation, leaves the company chosen; only the directory stays
  // missing.
  if (answer != platform::btnYes) return;
  if (!platform::CreateOneDirectory(platform::ToPosixPath(path)))
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                              ProgramInfo.ProgramCode + ":ERROR Could not create :" + path);
}

std::string KnownCompanyName() {
  const std::string name = TrimRightBlanks(CompanyName);
  return name.find(" Not in Company File ") == std::string::npos ? name : std::string();
}

std::string CompanyCaption() {
  // For title "Ledger", key "MAIN", code "AB" and name "North Shop" the result is "Ledger - main:
  // AB:North Shop".
  return ProgramInfo.Title + " - " + Lower(TrimBlanks(CFKey)) + ": " + CompanyCode + ":" + KnownCompanyName();
}

void TfrmCompanyBox::FormClose() {
  if (closed_) return;
  // Set before the work starts, so a call arriving while the close is under way returns at once.
  closed_ = true;
  if (isVisible()) hide();
  SetUpCompany(0);
  // The name is looked up afresh with or without a choice, because CompanyCode may be unchanged
  // while the configuration behind it is a new one.
  std::string name = LookUpCompany(CompanyCode).Name;
  CompanyName = TrimRightBlanks(name.substr(0, std::min<size_t>(50, name.size())));
  if (ChoiceBoxMainForm) ChoiceBoxMainForm->setWindowTitle(platform::FromCp1252(CompanyCaption()));
  CompanyBoxOpen = false;
}

std::vector<std::string> TfrmCompanyBox::Items() const { return ListItems(lstCompanyBox_); }

std::string TfrmCompanyBox::CodeOf(int row) const {
  if (row < 0 || row >= lstCompanyBox_->count()) return {};
  return lstCompanyBox_->item(row)->data(kCodeRole).toByteArray().toStdString();
}

int TfrmCompanyBox::SelectedRow() const {
  auto selected = lstCompanyBox_->selectedItems();
  return selected.isEmpty() ? -1 : lstCompanyBox_->row(selected.first());
}

void TfrmCompanyBox::SelectRow(int row) {
  // Clearing first means that a row out of range, such as -1 from a declined pick list, leaves
  // nothing selected.
  lstCompanyBox_->clearSelection();
  if (row >= 0 && row < lstCompanyBox_->count()) lstCompanyBox_->setCurrentRow(row);
}

void TfrmCompanyBox::ShowModal() {
  shown_ = true;
  if (platform::CurrentUiMode() == platform::UiMode::Interactive) {
    // The result of exec() is not needed: SelectCompany has already stored the choice, and a box
    // closed by its window button has stored none.
    exec();
    return;
  }
  int choice = platform::ui().PickList(platform::ToCp1252(windowTitle()), Items());
  // A negative answer removes the selection of row 0 made by SetCompanies, so that the default row
  // is not taken as a choice.
  SelectRow(choice);
  if (choice >= 0) SelectCompany();
}

bool TfrmCompanyBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstCompanyBox_) {
    // Enter acts on the press and the font key on the release. Returning true consumes the event,
    // so neither the list nor the dialog handles it a second time.
    if (event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event))) {
      SelectCompany();
      return true;
    }
    if (event->type() == QEvent::KeyRelease && IsFontKey(static_cast<QKeyEvent*>(event))) {
      ChooseListFont(lstCompanyBox_);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmCompanyBox::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

// ---- Configuration box -----------------------------------------------------

TfrmRegionBox::TfrmRegionBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  platform::EnsureApplication();
  setObjectName("frmRegionBox");
  setWindowTitle("Choose a Region");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lstRegionBox_ = new QListWidget(this);
  lstRegionBox_->setObjectName("lstRegionBox");
  lstRegionBox_->setUniformItemSizes(true);
  lstRegionBox_->installEventFilter(this);
  layout->addWidget(lstRegionBox_);
  resize(200, 240);
  QObject::connect(lstRegionBox_, &QListWidget::itemDoubleClicked, this, [this] { SelectItem(); });
}

TfrmRegionBox::~TfrmRegionBox() = default;

void TfrmRegionBox::FormCreate() {
  RegionBoxOpen = true;
  setWindowTitle("Choose a new configuration");
  ApplyUserFont(this);
  std::string folder = MasterDirectory;
  // A CF file in the current directory takes precedence over the one in MasterDirectory; the
  // current directory also serves when no master directory is set.
  if (platform::FileExists(platform::FindExisting("CF")) || MasterDirectory.empty()) folder = "./";
  // Listing reads every record through CF: what is in use now is kept so
  // that a box closed without a choice leaves it as it was.
  saved_ = CF;
  // Tells FormClose that saved_ really holds a copy and may be written back to CF.
  snapshot_ = true;
  tConfigurationFile* cf = &ChoiceConfigurationFile();
  if (!cf->Open(folder)) {
    // The close still leads on to the company box, for the configuration already in use.
    FormClose();
    return;
  }
  std::vector<Item> items;
  for (const tConfigurationEntry& e : cf->Entries()) {
    std::string root = TrimBlanks(e.DataRoot);
    // The folder without its closing separator (a data root stored without
    // one keeps its last letter).
    std::string dir = NormalizePath(MasterDirectory + root);
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    // Entries without a data root are listed too, as there is no directory to test for them.
    if (root.empty() || dir.empty() || platform::DirectoryExists(platform::FindExisting(dir)))
      items.push_back({Fixed(e.Key, 12), Fixed(e.Key, 12)});
  }
  FillList(lstRegionBox_, std::move(items));
  const int count = lstRegionBox_->count();
  const int rows = VisibleRows(lstRegionBox_);
  // With 11 visible rows, 10 entries need 10 / 11 + 1 = 1 column, 25 need 3, and exactly 11
  // already give 2.
  const int columns = count / rows + 1;
  if (count == 1) {
    SelectRow(0);
    SelectItem();
  } else {
    // An empty list also comes this way and is shown with nothing to choose.
    resize(columns * 200, height());
    UseColumns(lstRegionBox_, columns > 1);
    raise();
    SelectRow(0);
    ShowModal();
  }
  FormClose();
}

void TfrmRegionBox::SelectItem() {
  int row = SelectedRow();
  // The chosen_ test lets only the first choice count, so a repeated Enter or double click does
  // not read the record again.
  if (row < 0 || chosen_) return;
  tConfigurationFile* cf = &ChoiceConfigurationFile();
  std::string key = Fixed(Items()[static_cast<size_t>(row)], 12);
  CFKey = key;
  // The order matters: the record is read while the file is still open, and the directories are
  // loaded last, after CF has been read for the chosen key.
  cf->FindAndReadRecord(key);
  cf->Close();
  cf->LoadDirectories();
  // From here on FormClose leaves CF alone instead of putting the saved copy back.
  chosen_ = true;
  if (isVisible()) accept();
}

void TfrmRegionBox::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (isVisible()) hide();
  if (!chosen_) {
    if (snapshot_) CF = saved_;
    if (ChoiceConfigurationFile().IsOpen()) ChoiceConfigurationFile().Close();
  }
  // When the company box follows, its own close replaces this caption with the one from
  // CompanyCaption.
  if (ChoiceBoxMainForm)
    ChoiceBoxMainForm->setWindowTitle(platform::FromCp1252(ProgramInfo.Title + "-" + Fixed(CFKey, 12)));
  RegionBoxOpen = false;
  lower();
  // The company box runs inside this call, with or without a new configuration, so RunRegionBox
  // returns only after both dialogues have ended. The open flag is cleared first.
  if (CompanyBoxFollows) GetCompanyCode();
}

void TfrmRegionBox::GetCompanyCode() { RunCompanyBox(ChoiceBoxMainForm); }

std::vector<std::string> TfrmRegionBox::Items() const { return ListItems(lstRegionBox_); }

int TfrmRegionBox::SelectedRow() const {
  auto selected = lstRegionBox_->selectedItems();
  return selected.isEmpty() ? -1 : lstRegionBox_->row(selected.first());
}

void TfrmRegionBox::SelectRow(int row) {
  lstRegionBox_->clearSelection();
  if (row >= 0 && row < lstRegionBox_->count()) lstRegionBox_->setCurrentRow(row);
}

void TfrmRegionBox::ShowModal() {
  shown_ = true;
  // Follows the same course as in the company box: exec() for a person at a display, otherwise a
  // pick list whose negative answer chooses nothing.
  if (platform::CurrentUiMode() == platform::UiMode::Interactive) {
    exec();
    return;
  }
  int choice = platform::ui().PickList(platform::ToCp1252(windowTitle()), Items());
  SelectRow(choice);
  if (choice >= 0) SelectItem();
}

bool TfrmRegionBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstRegionBox_) {
    if (event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event))) {
      SelectItem();
      return true;
    }
    if (event->type() == QEvent::KeyRelease && IsFontKey(static_cast<QKeyEvent*>(event))) {
      ChooseListFont(lstRegionBox_);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmRegionBox::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

// ---- Entry points ------------------------------------------------------------

void RunCompanyBox(QWidget* owner) {
  // The box lives on the stack and is destroyed on return, so it must not be given
  // WA_DeleteOnClose.
  TfrmCompanyBox box(owner);
  box.FormCreate();
}

void RunRegionBox(QWidget* owner) {
  TfrmRegionBox box(owner);
  box.FormCreate();
}
