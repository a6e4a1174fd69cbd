// The run window: the progress display of batch work. It shows who runs
// what and when, the progress of the run, a scrolling list of data rows,
// five message lines, totals and run options, and carries the Turbo Mode
// switch. What it shows is held by tRunWindow (core/runwindow_iface.h),
// through which the batch code writes to it; this class draws it.
//
// Panels: program identity and progress (left, top), data rows (middle),
// totals and run options (right), messages (bottom, full width) and the
// bottom bar with the logo and the Turbo Mode button.
#pragma once
#include <QWidget>
#include <array>
#include <string>

#include "core/runwindow_iface.h"

class QFrame;
class QLabel;
class QEventLoop;
class QProgressBar;
class QPushButton;
class QToolButton;
class TTrayIcon;

class TVTXForm : public QWidget, public tRunWindow {
 public:
  // The window's creation: texts from the identity record, flags cleared,
  // the tray icon shown, placed and sized by the run flags (minimised,
  // maximised, the small test placement for user "MO$"). It becomes the run
  // window of the process; showing it is up to the caller (CreateVTXForm
  // shows it in the state the run flags ask for). Make it with new: a
  // window that closes frees itself.
  explicit TVTXForm(QWidget* parent = nullptr);
  ~TVTXForm() override;

  // ---- Display of tRunWindow ----
  bool IsMinimized() const override;
  void Minimize() override;
  void Repaint() override;
  void LayOut() override;
  void PlaceLeftOf(tRunLabel id, tRunLabel other, int gap) override;
  void PlaceAtPanelRight(tRunLabel id, int gap) override;
  void FitCaption(tRunLabel caption, tRunLabel value) override;
  void SetLabelLeft(tRunLabel id, int left) override;

  // The caption: title + " - " (43 characters at most together), the CF key
  // in lower case without blanks, ": " and the company name; the company
  // code instead of a name the company file does not hold.
  std::string CaptionText() const;

  // Keeps the ended window on the screen for the person reading it: until
  // they close it, a complete run's window at most kEndHoldSeconds (the
  // Close button counts them down).
  void HoldForReader();
  QPushButton* CloseButton() const { return btnClose_; }
  // The program panel's layout (also when the first estimate is shown).
  void LayOutProgramPanel();
  // Brings the drawn labels up to date with the texts (done before every
  // repaint and once the window gets to process its messages).
  void SyncRows();

  // Controls, for the work that places labels and for tests.
  QLabel* Label(tRunLabel id) const { return controls_[static_cast<size_t>(id)]; }
  QLabel* DataLabel(int row, int column) const;  // column 1, 2, or 3 for the indicator
  QProgressBar* ProgressBar() const { return pbProgressBar1_; }
  QToolButton* TurboButton() const { return sbTurbo_; }
  QLabel* TestBuildPicture() const { return imgTooter_; }
  TTrayIcon* TrayIcon() const { return tray_; }
  QFrame* Panel(int n) const;  // 0 program, 1 data, 2 totals, 3 run options, 4 message, 5 bottom bar
  // The application title as the minimised window sets it.
  const std::string& ApplicationTitle() const { return applicationTitle_; }

  // The About button: does nothing.
  void btnAboutClick() {}

 protected:
  void LabelChanged(tRunLabel id) override;
  void RowsChanged() override;
  void TotalsUpdated() override;
  void ProgressChanged(bool estimateShownFirstTime) override;
  void TurboChanged() override;
  void Closing() override;
  // The end of the run (ShowRunEnd): the Close button appears beside the
  // bar and the percentage, which keep the work done.
  void RunEndShown() override;

  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildControls();
  void LayOutDataPanel();
  void LayOutMessagePanel();
  void LayOutTotalsPanel(QFrame* panel, tRunLabel firstHeading, tRunLabel firstA, tRunLabel firstB,
                         tRunLabel firstData, bool withSpecials);
  void LayOutBottomBar();
  void UpdateCaption();
  void PlaceTotals();
  void ScheduleSync();
  QFrame* PanelOf(tRunLabel id) const;

  QFrame* pnlProgramID_ = nullptr;
  QFrame* pnlData_ = nullptr;
  QFrame* pnlTotals_ = nullptr;
  QFrame* pnlRunOptions_ = nullptr;
  QFrame* pnlMessage_ = nullptr;
  QFrame* pnlVTX_ = nullptr;
  std::array<QLabel*, kRunLabelCount> controls_{};
  std::array<QLabel*, kDataRows + 1> data1_{};
  std::array<QLabel*, kDataRows + 1> data2_{};
  std::array<QLabel*, kDataRows + 1> indicators_{};
  std::array<tDataRow, kDataRows + 1> drawn_{};
  QLabel* dataIndicator1_ = nullptr;  // the hidden template of the indicators
  QProgressBar* pbProgressBar1_ = nullptr;
  QLabel* imgVTXLogo_ = nullptr;
  QLabel* lblLocation_ = nullptr;
  QToolButton* sbTurbo_ = nullptr;
  QLabel* imgTooter_ = nullptr;
  QPushButton* btnClose_ = nullptr;
  QEventLoop* holding_ = nullptr;  // the loop of HoldForReader while it runs
  TTrayIcon* tray_ = nullptr;
  int secondColumnLeft_ = 0;
  bool syncScheduled_ = false;
  bool rowsDirty_ = false;
  bool inCloseEvent_ = false;
  std::string applicationTitle_;
};

// The run window of the program; nullptr until a program creates it and
// again after it closed.
extern TVTXForm* VTXForm;

// Creates the run window (the application object first) and shows it
// minimised, maximised or normal as the run flags say.
TVTXForm* CreateVTXForm();

// How long the window of a complete run stays for its reader.
inline constexpr int kEndHoldSeconds = 10;

// The end of a run in the run window, when there is one: ShowRunEnd, then,
// for a person at a display who can see the window (questions asked on the
// screen, the window neither minimised nor hidden, no picture asked for
// with VT_SNAPSHOT), HoldForReader; then the window closes. Without a
// reader the window closes at once.
void EndRunWindow();

// Brings a minimised run window back to its normal state (a click on the
// tray icon).
void RestoreRunWindow();

// True when the screen has more than one monitor; the run window and the
// password prompt are centred on the second one then.
bool HasSecondMonitor();
