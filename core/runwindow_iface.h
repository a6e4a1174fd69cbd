// The run window as batch code sees it: the progress display of long runs
// (the scrolling data rows, five message lines, totals, run options and the
// progress labels) and the run flags that tell the work to stop.
//
// Code below forms/ reaches the window only through this header. The Qt
// window (forms/runwindow.h) derives from tRunWindow and draws what it
// holds; a plain tRunWindow keeps the same texts in memory and shows
// nothing, for unattended runs and tests. With no run window attached the
// routines below do nothing: every writer tests that the window exists.
//
// Data rows 1 to 15 hold the latest fifteen rows (the newest in row 15),
// row 16 repeats the newest in highlight colours, rows 17 to 21 stay empty.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct tRunProgressView;  // core/runlog.h

// The labels of the window other than the data rows, in panel order.
enum class tRunLabel : uint8_t {
  // program panel, top to bottom
  ProgramName,
  Title,
  Blank1,
  ReportDate,
  Blank2,
  RunDateTime,
  CurrentTime,
  ElapsedTime,
  EstimatedCompletionTime,
  PercentCompleted,
  ProcedureName,
  ResourcesAvailable,
  // totals panel
  TotalsHeading1,
  TotalsHeading2,
  TotalsHeading3,
  TotalsHeading4,
  TotalsHeading5,
  TotalsSpecial1a,
  TotalsSpecial2a,
  TotalsSpecial3a,
  TotalsSpecial4a,
  TotalsSpecial5a,
  TotalsSpecial1b,
  TotalsSpecial2b,
  TotalsSpecial3b,
  TotalsSpecial4b,
  TotalsSpecial5b,
  TotalsData1,
  TotalsData2,
  TotalsData3,
  TotalsData4,
  TotalsData5,
  // run options panel
  RunOptionsHeading1,
  RunOptionsHeading2,
  RunOptionsHeading3,
  RunOptionsHeading4,
  RunOptionsHeading5,
  RunOptionsData1,
  RunOptionsData2,
  RunOptionsData3,
  RunOptionsData4,
  RunOptionsData5,
  // message panel
  Message1,
  Message2,
  Message3,
  Message4,
  Message5,
  Count
};
inline constexpr int kRunLabelCount = static_cast<int>(tRunLabel::Count);
inline constexpr int kProgramPanelLabels = 12;

// Line n (1 to 5) of a group; n outside 1..5 is taken as 1 or 5.
tRunLabel TotalsHeading(int n);
tRunLabel TotalsSpecialA(int n);
tRunLabel TotalsSpecialB(int n);
tRunLabel TotalsData(int n);
tRunLabel RunOptionsHeading(int n);
tRunLabel RunOptionsData(int n);
tRunLabel MessageLine(int n);
// The control name ("TotalsSpecial1a", "lblProcedureName", ...).
const char* RunLabelName(tRunLabel id);

// Font colours of the data rows.
enum class tRunColour : uint8_t { White, Gray, Teal, Yellow, Green, Aqua };

inline constexpr int kDataRows = 21;
inline constexpr int kScrollRows = 15;
inline constexpr int kNewestRow = 16;
inline constexpr int kMessageLines = 5;

struct tDataRow {
  std::string First;      // first column
  std::string Second;     // second column
  std::string Indicator;  // the indicator label beside the row
  tRunColour FirstColour = tRunColour::White;
  tRunColour SecondColour = tRunColour::Gray;
  tRunColour IndicatorColour = tRunColour::Green;
  bool operator==(const tDataRow&) const = default;
};

// True when the text is empty or blanks only (such a label is hidden).
bool IsBlankText(std::string_view text);
// The text without any blanks.
std::string RemoveBlanks(std::string_view text);
// The run's start as the run window shows it: "dd-Mmm-yyyy at hh:mm:ss am".
std::string RunStartText();

class tRunWindow {
 public:
  // The texts start as the identity record gives them: lblProgramName the
  // program code and version, lblTitle the title, lblReportDate
  // "01-Jan-2014" until a report date is known, lblRunDateTime the run's
  // start ("dd-Mmm-yyyy at hh:mm:ss am"); everything else is empty.
  tRunWindow();
  virtual ~tRunWindow();
  tRunWindow(const tRunWindow&) = delete;
  tRunWindow& operator=(const tRunWindow&) = delete;

  // Makes this the run window of the process and starts its run:
  // StopRequested, ProcessingComplete and AbortFlag := 0; the run log's
  // progress and procedure hooks and the error object's message lines come
  // here from now on. An earlier run window is detached first.
  void Attach();
  // Stops being the run window (the hooks are cleared). Nothing when it is
  // not the run window.
  void Detach();
  bool Attached() const;

  // ---- Published operations ----
  // A new data row: row 16 takes the texts, rows 1 to 15 scroll up, row 16
  // shows the newest in highlight colours. Every 15th call repaints.
  void UpdateData(const std::string& first, const std::string& second);
  // Message1..4 take the texts of Message2..5, Message5 the new text.
  void UpdateMessage(const std::string& text);
  // TotalsData1 := text, right-aligned in the totals panel with the
  // TotalsSpecial1b and TotalsSpecial1a columns left of it.
  void UpdateTotals(const std::string& text);
  // Runs the in-force transaction engine once: only when ProcessingDate is
  // above 0, the engine is there and it has not run in this window. Shows
  // the report date ("dd-Mmm-yyyy") and minimises the window first when the
  // run flags ask for it. False when the engine did not run.
  bool RunTransactions(int32_t reportDate);
  bool TransactionsRun() const { return transactionsRun_; }
  uint64_t UpdateDataCalls() const { return updateDataCalls_; }

  // ---- Closing ----
  // True when the window may close: processing complete, or the user
  // answers Yes to the confirmation (AbortFlag := 1). No and Cancel keep it.
  bool CloseQuery();
  // The window closes: unless StopRequested is already set, the window is
  // detached and StopRequested := 1.
  void Close();
  // CloseQuery, then Close when allowed; true when the window closed.
  bool RequestClose();
  bool Closed() const { return closed_; }

  // The end of the run: the last message line says how it ended (RunEndText
  // of the run flags); closing the window from then on asks nothing, there
  // being nothing left to leave incomplete. Done once; later calls change
  // nothing.
  void ShowRunEnd();
  bool RunEnded() const { return ended_; }
  // "Processing complete", "Processing aborted by the user" (AbortFlag) or
  // "Processing incomplete".
  static std::string RunEndText();

  // The window comes to the front: Turbo Mode on disables the trace object.
  void Activate();

  // ---- Turbo Mode ----
  // The Turbo Mode switch of the run flags := on. On: the trace object is
  // disabled. The procedure label shows "Turbo Mode" when procedure tracing
  // is on (before the switch changes).
  void SetTurboMode(bool on);
  bool TurboMode() const;
  // "Turbo Mode" until the button is used, then "Turbo Mode Enabled" or
  // "Click this to enable Turbo Mode".
  const std::string& TurboHint() const { return turboHint_; }

  // ---- Labels set directly by the work ----
  void SetLabelText(tRunLabel id, const std::string& text);
  const std::string& LabelText(tRunLabel id) const;
  void SetLabelVisible(tRunLabel id, bool visible);
  bool LabelVisible(tRunLabel id) const;
  // Row 1 to 21 (a row outside that range gives an empty row).
  const tDataRow& Row(int row) const;
  // The indicator label beside a row (the engine's last transaction code
  // goes beside row 16).
  void SetRowIndicator(int row, const std::string& text);

  // ---- Progress ----
  // The texts of ShowRunProgress (core/runlog.h) and of the procedure trace.
  void ShowProgress(const tRunProgressView& view);
  void ShowProcedure(std::string_view tag);
  int ProgressPosition() const { return progressPosition_; }
  const std::string& TrayTip() const { return trayTip_; }
  const std::string& MinimizedCaption() const { return minimizedCaption_; }

  // ---- Display (the plain window shows nothing) ----
  virtual bool IsMinimized() const { return false; }
  virtual void Minimize() {}
  // Draws the window at once.
  virtual void Repaint() {}
  // Lays the panels out again (the window's resize handling).
  virtual void LayOut() {}
  // Moves a label so that its right edge stands `gap` pixels left of
  // `other`'s left edge.
  virtual void PlaceLeftOf(tRunLabel id, tRunLabel other, int gap) { (void)id, (void)other, (void)gap; }
  // Moves a label so that its right edge stands `gap` pixels from the right
  // edge of its panel.
  virtual void PlaceAtPanelRight(tRunLabel id, int gap) { (void)id, (void)gap; }
  // Shrinks a caption's font one point at a time (not below 4 points) while
  // it is wider than `value`'s left edge less 5 pixels, then aligns it
  // vertically with `value`.
  virtual void FitCaption(tRunLabel caption, tRunLabel value) { (void)caption, (void)value; }
  virtual void SetLabelLeft(tRunLabel id, int left) { (void)id, (void)left; }

 protected:
  // Display notifications for derived windows.
  virtual void LabelChanged(tRunLabel id) { (void)id; }
  virtual void RowsChanged() {}
  virtual void TotalsUpdated() {}
  virtual void ProgressChanged(bool estimateShownFirstTime) { (void)estimateShownFirstTime; }
  virtual void TurboChanged() {}
  // The window is being closed (after StopRequested := 1).
  virtual void Closing() {}
  // ShowRunEnd has put the end on the window.
  virtual void RunEndShown() {}
  // Called by RunTransactions before the engine runs.
  virtual void BeforeTransactions() {}

  std::array<tDataRow, kDataRows + 1> rows_{};  // [0] unused, always empty
  std::array<std::string, kRunLabelCount> labels_{};
  std::array<bool, kRunLabelCount> visible_{};

 private:
  uint64_t updateDataCalls_ = 0;
  bool transactionsRun_ = false;
  bool closed_ = false;
  bool ended_ = false;
  int progressPosition_ = 0;
  std::string trayTip_;
  std::string minimizedCaption_;
  std::string turboHint_ = "Turbo Mode";
};

// The run window of the process (the Qt run window or a plain one), or
// nullptr while there is none.
tRunWindow* RunWindow();

// The engine's main loop over the run the program holds; the in-force
// transaction engine sets it at start-up. RunTransactions is its only caller.
extern std::function<void()> ProcessExtractHook;

// The published operations for code that does not hold the window: each
// does nothing while there is no run window.
void RunWindowUpdateData(const std::string& first, const std::string& second);
void RunWindowUpdateMessage(const std::string& text);
void RunWindowUpdateTotals(const std::string& text);
void RunWindowSetLabel(tRunLabel id, const std::string& text);
void RunWindowRepaint();
// True when a run window exists and is minimised.
bool RunWindowMinimized();
