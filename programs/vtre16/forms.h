// The conversion program's own forms: the main form, whose creation runs
// the interactive conversion, and the preferences form, which holds the
// open dialog through which the user picks the files to convert.
#pragma once
#include <QDialog>
#include <QMainWindow>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfrmPreferences : public QDialog {
 public:
  explicit TfrmPreferences(QWidget* owner = nullptr);

  // "Convert &All Files" is turned on when ConvertAll is set.
  void FormCreate();
  // ConvertAll := "Convert &All Files"; without a chosen file and without
  // ConvertAll, "&Choose From File" is turned on (which opens the dialog).
  void FormClose();
  // With "&Choose From File" on: the open dialog in the CF working data
  // path, several files allowed; the first file picked becomes
  // ChosenFileName and shows on the label.
  void rbPreferences_Box3_ChooseFromFileClick();
  void btnPreferences_OkayClick() { close(); }

  // Closes the form; its close handler runs once, shown or not.
  void CloseNow();

  // The dialog's file list, in the dialog's order.
  const std::vector<std::string>& Files() const { return files_; }

  QLabel* lblPreferences_FileName = nullptr;
  QGroupBox* gbPreferences_Box3 = nullptr;
  QRadioButton* rbPreferences_Box3_ChooseFromFile = nullptr;
  QPushButton* btnPreferences_Okay = nullptr;
  QRadioButton* rbConvertAllFiles = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunCloseHandler();
  std::vector<std::string> files_;
  bool closing_ = false;
};

class Tfrmvtre16 : public QMainWindow {
 public:
  // The creation runs the interactive conversion and closes the form.
  explicit Tfrmvtre16(QWidget* owner = nullptr);

  void mnuCompanyClick();
  void mnuRegionClick();
  void mnuExitClick() { close(); }
  // The interactive run: the files are picked, converted one after the
  // other in the dialog's order, and the run window is closed.
  void mnuConvertClick();
  void mnuPreferencesClick();
  void mnuAboutClick();

 private:
  void FormCreate();
  TfrmPreferences* preferences_ = nullptr;
};

// The title "Convert Disk Output - " + the CF key trimmed in lower case +
// ": " + the company name.
std::string MainFormCaption();

// The open dialog of the preferences form: the files picked (several
// allowed), empty when the user cancels. In a window session it is the
// window system's multi-select dialog; otherwise the question goes through
// the modal question interface, whose answer is one path or several names
// in double quotes separated by blanks ("a.vtx" "b.vtx"), relative to the
// dialog's folder.
std::vector<std::string> PickInputFiles(const std::string& directory);
