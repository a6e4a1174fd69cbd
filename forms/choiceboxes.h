// The two small modal boxes that every program offers from its menu to
// change, during a run, the configuration (CF key) and the company:
//   TfrmRegionBox   lists the configurations of the CF file whose data
//                   root exists; choosing one always leads on to the
//                   company box;
//   TfrmCompanyBox  lists the company directories under the data root
//                   that hold a Setup.cnf, with the company names from the
//                   company file.
// A list of exactly one entry is chosen without showing the box. Neither
// box returns a value: the outcome is in the process-wide settings
// (CFKey and CF, the directories, CompanyCode, CompanyName).
//
// Without a person at a display the list is asked through the modal
// question interface (platform/ui.h) as a pick list, so scripted runs
// answer it and unattended runs choose nothing.
//
// The boxes reach the CF file and the company file through
// core/choicefiles_iface.h.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "files/cfrecord.h"

class QListWidget;
class QPushButton;

// The program's main form; when set, both boxes retitle it.
extern QWidget* ChoiceBoxMainForm;

// CompanyName without its trailing blanks; empty for the name the company
// file gives a code it does not hold ("<code> Not in Company File <file>"),
// which is no name a caption should show.
std::string KnownCompanyName();
// The caption the company box gives the main form: title + " - " + the CF
// key trimmed and in lower case + ": " + company code + ":" + company name.
std::string CompanyCaption();
// Set while a box is open (cleared by its close).
extern bool RegionBoxOpen;
extern bool CompanyBoxOpen;
// The company box's display order: false "name [code]" (the default),
// true "code [name]". The "Change" button flips it for the process.
extern bool CompanyBoxCodeFirst;

class TfrmCompanyBox : public QDialog {
 public:
  // Builds the box; FormCreate runs the dialogue.
  explicit TfrmCompanyBox(QWidget* owner = nullptr);
  ~TfrmCompanyBox() override;

  // The whole dialogue: caption "Choose a company " + CF key + " " + CF
  // description, the list, then the choice (at once for a single company,
  // else shown modally), and the close.
  void FormCreate();
  // (Re)fills the list; false when the company file did not open.
  bool SetCompanies();
  // Flips the display order and fills the list again.
  void btnChangeClick();
  // Takes the selected company (if any): code, name, language tables; then
  // the box closes and the output directory check runs.
  void SelectCompany();
  // The close: the company is applied, its name looked up, the main form
  // retitled; nothing on a second call.
  void FormClose();
  void FormClick() {}

  std::vector<std::string> Items() const;
  std::string CodeOf(int row) const;
  int SelectedRow() const;
  void SelectRow(int row);
  // True when the list was put before the user.
  bool WasShown() const { return shown_; }
  QListWidget* List() const { return lstCompanyBox_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowModal();
  void OutputDirectoryCheck();
  QListWidget* lstCompanyBox_ = nullptr;
  QPushButton* btnChange_ = nullptr;
  bool shown_ = false;
  bool closed_ = false;
};

class TfrmRegionBox : public QDialog {
 public:
  explicit TfrmRegionBox(QWidget* owner = nullptr);
  ~TfrmRegionBox() override;

  // The whole dialogue: caption "Choose a new configuration", the CF file
  // opened and its configurations listed, the choice (at once for a single
  // one, else shown modally), and the close, which runs the company box.
  void FormCreate();
  // Takes the selected configuration (if any): the record is read into CF,
  // the CF file closed and the directories loaded; the box closes.
  void SelectItem();
  // The close: without a choice the configuration in use stays as it was
  // and the CF file is closed; the main form is retitled; the company box
  // follows (GetCompanyCode). Nothing on a second call.
  void FormClose();
  // Runs the company box (owned by the main form when there is one).
  void GetCompanyCode();
  void FormClick() {}
  void FormDeactivate() {}

  // Whether the company box follows the close (tests switch it off).
  bool CompanyBoxFollows = true;

  std::vector<std::string> Items() const;
  int SelectedRow() const;
  void SelectRow(int row);
  bool WasShown() const { return shown_; }
  bool Chosen() const { return chosen_; }
  QListWidget* List() const { return lstRegionBox_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowModal();
  QListWidget* lstRegionBox_ = nullptr;
  tCFClass saved_;
  bool snapshot_ = false;
  bool shown_ = false;
  bool chosen_ = false;
  bool closed_ = false;
};

// What the menus call: the box is created, runs its dialogue and is freed.
void RunCompanyBox(QWidget* owner = nullptr);
void RunRegionBox(QWidget* owner = nullptr);

// The text of one company list item in the current display order.
std::string CompanyItemText(const std::string& code, const std::string& name50);
