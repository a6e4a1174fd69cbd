// The two run menus of the main menu, docked into the main window's client
// panel in place of the toolbars: the reinsurance run menu (transactions
// and valuation) and the retention run menu. Each proposes the month to
// process from the prior run date of the policy exhibit file, lets the user
// pick the options, and its Process button hands them to the run sequencer.
//
// The run state (dates, options) lives in MenuRun (runstate.h). The main
// window's SetUpReinsurance / SetUpRM / ReinsuranceProcessing / RMProcessing
// are built here; a '*' menu item reaches them through the launcher's hooks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// Two arrow buttons over a position (0..Max): the up arrow adds one, the
// down arrow takes one away; each click calls `onClick` afterwards.
class TvtUpDown : public QWidget {
 public:
  explicit TvtUpDown(QWidget* parent);
  int Max = 100;
  int Position = 0;
  std::function<void()> onClick;
  QToolButton* Up;
  QToolButton* Down;
  void Step(int n);
};

// What both run menus share: docking, the caption strip with its close
// button, the run-date edit with its up-down and Process button, the
// shown-or-hidden main-menu controls, the month stepping and the keys.
class TvtRunMenu : public QWidget {
 public:
  TvtRunMenu(QWidget* parent, const std::string& caption, const char* name);
  ~TvtRunMenu() override;

  // The main window's "&View" and "N7 &Menu" menus enabled (on) or disabled,
  // "&File" shown or hidden, the quip controls (when enabled) shown or
  // hidden; "HALT!" is hidden unless a run is going on.
  void ShowOptions(bool on);
  // RunDate := the last day of the month n months from RunDate's month;
  // the run-date edit shows it (and the up-down's position follows).
  void UpdateMonth(int8_t n);
  // The up-down's position as year x 12 + month into RunDate.
  void UpDownClick();
  // Starts the run as Process does, without the "HALT!" item (F10).
  virtual void Processing() = 0;
  // The Process button.
  virtual void ProcessClick() = 0;
  // A click into the run-date edit: a fresh proposal.
  virtual void RunDateClick() = 0;
  // True while Process runs (a second Process does nothing).
  bool Running() const { return running_; }
  // The edit's text as a run date; false (with a message) when it is not a
  // date of the calendar.
  bool ReadRunDate(int32_t& date);
  // The menu is closed and freed, the toolbars reset as at start-up.
  void Finish();

  QLabel* Caption;
  QToolButton* CloseButton;
  QLineEdit* RunDateEdit;
  TvtUpDown* UpDown;
  QPushButton* ProcessButton;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Builds the run-date row (label, edit, up-down, Process) into `panel`.
  void BuildRunDateRow(QWidget* panel, const char* editName, const char* upDownName,
                       const char* processName);
  // Keys handled on release in `w`: Enter, Page Up, Page Down, F10.
  void WatchKeys(QWidget* w);
  // Sets the colours of the edit while it has the focus or not.
  void EditColours(bool focused);
  // Runs `run` once: Process and F10 stay disabled while it goes on.
  void RunOnce(const std::function<void()>& run);
  QColor leftTextColour_;
  bool running_ = false;
  bool closing_ = false;
};

// The reinsurance run menu, "N7 - Reinsurance Menu".
class TN7_MenuForm : public TvtRunMenu {
 public:
  explicit TN7_MenuForm(QWidget* parent);
  ~TN7_MenuForm() override;

  QLabel* N7_PriorRunDate;
  QRadioButton* N7_TrxRun;
  QRadioButton* N7_TrxReprint;
  QRadioButton* N7_TrxNoRun;
  QGroupBox* N7_TrxDetailX;
  QRadioButton* N7_TrxDetail;
  QRadioButton* N7_TrxNoDetail;
  QCheckBox* cbxTrxXtra;
  QGroupBox* N7_TrxFileX;
  QRadioButton* N7_TrxFile;
  QRadioButton* N7_TrxFile_None;
  QRadioButton* N7_ValRun;
  QRadioButton* N7_ValReprint;
  QRadioButton* n7_ValNoRun;
  QGroupBox* N7_ValDetailX;
  QRadioButton* N7_ValDetail;
  QRadioButton* N7_ValNoDetail;
  QCheckBox* cbxValXtra;
  QGroupBox* N7_ValFileX;
  QRadioButton* N7_ValFile_Stat;
  QRadioButton* N7_ValFile_Tax;
  QRadioButton* N7_ValFile_None;
  QLineEdit* N7_RunDate;
  TvtUpDown* UpDown1;
  QPushButton* N7Process;

  // Detail, SOA and Xtra of each half visible exactly when that half's
  // no-run button is not checked.
  void N7_TrxRunClick();
  void N7_ValRunClick();
  void SpeedButton1Click() {}
  void N7_MenuEnter() {}
  void N7ProcessEnter() {}
  void Processing() override;
  void ProcessClick() override;
  void RunDateClick() override;
};

// The retention run menu, "N7 - Retention Management Menu".
class TfrmRMMenu : public TvtRunMenu {
 public:
  explicit TfrmRMMenu(QWidget* parent);
  ~TfrmRMMenu() override;

  QLabel* lblPriorRunDate;
  QRadioButton* btnRM01run;
  QRadioButton* btnRM01NoRun;
  QRadioButton* btnReports;
  QRadioButton* btnNoReports;
  QRadioButton* btnSortFile;
  QRadioButton* btnNoSort;
  QLineEdit* edtRunDate;
  TvtUpDown* btnUpDown;
  QPushButton* btnProcess;

  void Processing() override;
  void ProcessClick() override;
  void RunDateClick() override;
};

// The open run menus (null when closed).
extern TN7_MenuForm* N7_MenuForm;
extern TfrmRMMenu* frmRMMenu;

// PriorRunDate into MenuRun.PriorDate, then ShowPriorRunDate.
void ReadPriorRunDate();
// The reinsurance menu's prior-run label: "No Prior Run Date Exists" below
// 18000001, else the date.
void ShowPriorRunDate();
// The month-end proposed after `prior` (19000000 or later), else the end of
// the current month.
int32_t ProposedRunDate(int32_t prior);
// A date typed into a run menu: true when the date-text parser reads it and
// it is a date of the calendar (month 1..12, the day within the month, as
// typed: a day the parser had to fit into the month is refused too).
bool RunDateFromText(const std::string& text, int32_t& date);
// The position of the up-down for a date (year x 12 + month) and back.
int UpDownPosition(int32_t date);
int32_t MonthEndOfPosition(int position);
