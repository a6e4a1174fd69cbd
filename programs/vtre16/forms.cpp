/*
 * Carries an interactive conversion from picking the input files to converting them, with Qt
 * windows around it. Building the main form starts the run from its constructor, and the form
 * closes itself before that constructor returns. When ChosenFileName names no existing file, the
 * run creates a preferences form and closes it at once without showing it; the close handler opens
 * the file dialog, and the run then copies the picked list out of the form. The two forms also
 * communicate through the globals ChosenFileName and ConvertAll, so the order of setting, closing
 * and reading matters.
 */
#include "programs/vtre16/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <filesystem>
#include <system_error>

#include "core/filechooser.h"
#include "core/globals.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "forms/about.h"
#include "forms/choiceboxes.h"
#include "forms/runwindow.h"
#include "platform/paths.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtre16/vtre16.h"

namespace {

// Label and pattern pairs split by '|', for the dialog outside a window session. The Qt dialog in
// PickInputFiles has its own list of the same three choices, so a new file type has to be entered
// in both.
const char* const kFilter = "vtx files|n7*.vtx|uvq Files|*.uvq|All Files (*.*)|*.*";

std::string Lower(std::string s) {
  // Only A to Z change, whatever the locale; accented Cp1252 bytes stay as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The answer of the dialog's name box: one name, or several in double
// quotes; names without a folder are taken in the dialog's folder.
std::vector<std::string> NamesOfAnswer(const std::string& answer, const std::string& directory) {
  // With folder /d, the answer "a.vtx" "b.vtx" has quotes at 0 and 6, then at 8 and 14, and gives
  // /d/a.vtx and /d/b.vtx. An empty pair of quotes gives no name, and a last quote without a
  // partner ends the scan, dropping the text after it.
  std::vector<std::string> names;
  if (!answer.empty() && answer[0] == '"') {
    size_t at = 0;
    while ((at = answer.find('"', at)) != std::string::npos) {
      const size_t end = answer.find('"', at + 1);
      if (end == std::string::npos) break;
      if (end > at + 1) names.push_back(answer.substr(at + 1, end - at - 1));
      at = end + 1;
    }
  } else if (!answer.empty()) {
    // Without a leading quote the whole answer is one name, blanks included.
    names.push_back(answer);
  }
  for (std::string& name : names) {
    // Converted before the test, which looks for '/' only. A name that has a folder, even a
    // relative one, is not joined to the dialog's folder.
    name = platform::ToPosixPath(name);
    if (name.find('/') == std::string::npos && !directory.empty()) name = platform::JoinPath(directory, name);
  }
  return names;
}

}  // namespace

std::string MainFormCaption() {
  return ProgramInfo.Title + " - " + Lower(TrimBlanks(CFKey)) + ": " + CompanyName;
}

std::vector<std::string> PickInputFiles(const std::string& directory) {
  const std::string folder = platform::FindExisting(platform::ToPosixPath(directory));
  if (platform::CurrentUiMode() == platform::UiMode::Interactive) {
    // Qt needs an application object before any widget, so this comes before the dialog is built.
    platform::EnsureApplication();
    QFileDialog dialog(nullptr, QString(), platform::FromCp1252(folder));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilters({"vtx files (n7*.vtx)", "uvq Files (*.uvq)", "All Files (*)"});
    std::vector<std::string> files;
    if (dialog.exec() == QDialog::Accepted)
      for (const QString& f : dialog.selectedFiles()) files.push_back(platform::ToCp1252(f));
    return files;
  }
  std::string answer;
  if (!platform::ui().OpenFileDialog("Open", folder, FilterPatterns(kFilter), answer)) return {};
  return NamesOfAnswer(answer, folder);
}

// ---- Preferences -------------------------------------------------------------------

TfrmPreferences::TfrmPreferences(QWidget* owner) : QDialog(owner) {
  setObjectName("frmPreferences");
  setWindowTitle("frmPreferences");
  setGeometry(242, 211, 458, 322);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);

  lblPreferences_FileName = new QLabel(this);
  lblPreferences_FileName->setObjectName("lblPreferences_FileName");
  lblPreferences_FileName->setGeometry(16, 16, 420, 16);
  lblPreferences_FileName->setVisible(false);

  gbPreferences_Box3 = new QGroupBox(this);
  gbPreferences_Box3->setObjectName("gbPreferences_Box3");
  gbPreferences_Box3->setGeometry(16, 48, 420, 64);
  rbPreferences_Box3_ChooseFromFile = new QRadioButton("&Choose From File", gbPreferences_Box3);
  rbPreferences_Box3_ChooseFromFile->setObjectName("rbPreferences_Box3_ChooseFromFile");
  rbPreferences_Box3_ChooseFromFile->setToolTip("Policies are listed in an ascii file");
  rbPreferences_Box3_ChooseFromFile->setGeometry(16, 24, 200, 20);

  rbConvertAllFiles = new QRadioButton("Convert &All Files", this);
  rbConvertAllFiles->setObjectName("rbConvertAllFiles");
  rbConvertAllFiles->setGeometry(32, 128, 200, 20);
  // Not exclusive, so a second click can turn the choice off again.
  rbConvertAllFiles->setAutoExclusive(false);

  btnPreferences_Okay = new QPushButton("O&kay", this);
  btnPreferences_Okay->setObjectName("btnPreferences_Okay");
  btnPreferences_Okay->setGeometry(184, 256, 90, 28);

  QObject::connect(rbPreferences_Box3_ChooseFromFile, &QRadioButton::clicked, this,
                   [this] { rbPreferences_Box3_ChooseFromFileClick(); });
  QObject::connect(btnPreferences_Okay, &QPushButton::clicked, this, [this] { btnPreferences_OkayClick(); });
  QObject::connect(rbConvertAllFiles, &QRadioButton::clicked, this, [this] { btnPreferences_OkayClick(); });
  // Comes last because it sets a button built above. setChecked does not emit clicked, so
  // restoring the choice does not close the form.
  FormCreate();
}

void TfrmPreferences::FormCreate() {
  if (ConvertAll) rbConvertAllFiles->setChecked(true);
}

void TfrmPreferences::FormClose() {
  // Stored first, as the test below decides by the new value whether a file must still be picked.
  ConvertAll = rbConvertAllFiles->isChecked();
  if (!platform::FileExists(platform::FindExisting(ChosenFileName)) && !ConvertAll) {
    rbPreferences_Box3_ChooseFromFile->setChecked(true);
    // Called directly because setChecked does not emit clicked.
    rbPreferences_Box3_ChooseFromFileClick();
  }
}

void TfrmPreferences::RunCloseHandler() {
  if (closing_) return;
  // Set before FormClose, which may open a modal dialog: a second close arriving meanwhile then
  // returns at once. It is never reset, so a form object handles one close only.
  closing_ = true;
  FormClose();
}

void TfrmPreferences::closeEvent(QCloseEvent* event) {
  RunCloseHandler();
  event->accept();
}

void TfrmPreferences::CloseNow() {
  close();
  // Does nothing if close() has already delivered the close event; otherwise it runs the handler
  // here.
  RunCloseHandler();
}

void TfrmPreferences::rbPreferences_Box3_ChooseFromFileClick() {
  // A click that turns the button off also arrives here and must not open the dialog.
  if (!rbPreferences_Box3_ChooseFromFile->isChecked()) return;
  files_ = PickInputFiles(CF.Used.Text[kCFUsedDataPath]);
  // A cancelled dialog empties both the list and ChosenFileName, so an earlier choice is lost.
  ChosenFileName = files_.empty() ? std::string() : files_.front();
  lblPreferences_FileName->setText(platform::FromCp1252(ChosenFileName));
  lblPreferences_FileName->setVisible(true);
}

// ---- Main form -----------------------------------------------------------------------

Tfrmvtre16::Tfrmvtre16(QWidget* owner) : QMainWindow(owner) {
  setObjectName("frmvtre16");
  setWindowTitle("N7 Data Entry");
  setGeometry(250, 139, 498, 322);
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);
  statusBar()->showMessage(platform::FromCp1252(ProgramInfo.Title));

  QMenu* file = menuBar()->addMenu("&File");
  file->addSeparator();
  QMenu* configuration = file->addMenu("&Configuration");
  QAction* company = configuration->addAction("&Company");
  company->setShortcut(QKeySequence("Ctrl+C"));
  connect(company, &QAction::triggered, this, [this] { mnuCompanyClick(); });
  QAction* region = configuration->addAction("&Region");
  region->setShortcut(QKeySequence("Ctrl+R"));
  connect(region, &QAction::triggered, this, [this] { mnuRegionClick(); });
  file->addSeparator();
  QAction* exitItem = file->addAction("E&xit");
  exitItem->setShortcut(QKeySequence("Ctrl+X"));
  connect(exitItem, &QAction::triggered, this, [this] { mnuExitClick(); });

  QMenu* run = menuBar()->addMenu("&Run");
  QAction* convert = run->addAction("&Convert File");
  convert->setShortcut(QKeySequence("Ctrl+V"));
  connect(convert, &QAction::triggered, this, [this] { mnuConvertClick(); });
  QAction* preferences = run->addAction("&Preferences");
  preferences->setShortcut(QKeySequence("Ctrl+P"));
  connect(preferences, &QAction::triggered, this, [this] { mnuPreferencesClick(); });

  QMenu* help = menuBar()->addMenu("&Help");
  QAction* about = help->addAction("&About");
  connect(about, &QAction::triggered, this, [this] { mnuAboutClick(); });

  // Must stay last: the whole conversion runs inside this call, with the menus and status bar
  // already built.
  FormCreate();
}

void Tfrmvtre16::FormCreate() {
  ChoiceBoxMainForm = this;
  setWindowTitle(platform::FromCp1252(MainFormCaption()));
  mnuConvertClick();
  close();
}

void Tfrmvtre16::mnuCompanyClick() { RunCompanyBox(this); }
void Tfrmvtre16::mnuRegionClick() { RunRegionBox(this); }
void Tfrmvtre16::mnuAboutClick() { ShowAboutBox(this); }

void Tfrmvtre16::mnuPreferencesClick() {
  auto* form = new TfrmPreferences(this);
  // The form is shown without waiting and no pointer to it is kept, so it deletes itself on
  // closing.
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
}

void Tfrmvtre16::mnuConvertClick() {
  std::vector<std::string> files;
  if (!platform::FileExists(platform::FindExisting(ChosenFileName))) {
    // Without WA_DeleteOnClose, since the form has to outlive CloseNow for its list to be read.
    // CloseNow returns only after the file dialog, if one was needed, has been answered.
    preferences_ = new TfrmPreferences(this);
    preferences_->CloseNow();
    files = preferences_->Files();
  }
  std::error_code ec;
  // The error code form does not throw; if the folder cannot be entered, the run goes on in the
  // current one.
  if (!ProgramInfo.StartDirectory.empty()) std::filesystem::current_path(ProgramInfo.StartDirectory, ec);
  ChosenFileList = files;
  // Leaves before ShowRunWindow, so EndRunWindow is not due on this path, but the preferences form
  // still has to be deleted.
  if (files.empty()) {
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "", "There are no files to convert");
    ProcessingComplete = 1;
    delete preferences_;
    preferences_ = nullptr;
    return;
  }
  ShowRunWindow();
  for (const std::string& file : files) {
    // ConvertByMode takes no argument, so the global is set before each call; after the loop it
    // still names the last file.
    ChosenFileName = file;
    ConvertByMode();
  }
  delete preferences_;
  preferences_ = nullptr;
  EndRunWindow();
}
