/*
 * Keeps the texts, colours and flags of a run's progress display in memory and passes each change
 * to virtual display calls that do nothing in the base class. One window at a time is current:
 * Attach makes it so, clears the stop, complete and abort flags and points the log and message
 * hooks here; Detach undoes the hooks. Batch code reaches the current window through the free
 * functions at the end, which do nothing without one. Closing sets StopRequested, and an exit
 * confirmed by the user also sets AbortFlag.
 */
#include "core/runwindow_iface.h"

#include <algorithm>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/runlog.h"
#include "platform/ui.h"

std::function<void()> ProcessExtractHook;

namespace {

// Not owned. The hook functions below carry no window, so they find it here; the destructor clears
// it through Detach, so it does not outlive its window.
tRunWindow* g_current = nullptr;

// Indexed by the value of tRunLabel, so the order must follow the enum. A name left out would
// shift the later ones and leave a null pointer at the end.
const char* const kLabelNames[kRunLabelCount] = {
    "lblProgramName",     "lblTitle",           "lblBlank1",          "lblReportDate",
    "lblBlank2",          "lblRunDateTime",     "lblCurrentTime",     "lblElapsedTime",
    "lblEstimatedCompletionTime", "lblPercentCompleted", "lblProcedureName", "lblResourcesAvailable",
    "TotalsHeading1",     "TotalsHeading2",     "TotalsHeading3",     "TotalsHeading4",
    "TotalsHeading5",     "TotalsSpecial1a",    "TotalsSpecial2a",    "TotalsSpecial3a",
    "TotalsSpecial4a",    "TotalsSpecial5a",    "TotalsSpecial1b",    "TotalsSpecial2b",
    "TotalsSpecial3b",    "TotalsSpecial4b",    "TotalsSpecial5b",    "TotalsData1",
    "TotalsData2",        "TotalsData3",        "TotalsData4",        "TotalsData5",
    "RunOptionsHeading1", "RunOptionsHeading2", "RunOptionsHeading3", "RunOptionsHeading4",
    "RunOptionsHeading5", "RunOptionsData1",    "RunOptionsData2",    "RunOptionsData3",
    "RunOptionsData4",    "RunOptionsData5",    "Message1",           "Message2",
    "Message3",           "Message4",           "Message5",
};

const std::string kEmpty;
// Row returns this by reference for a row out of range, so it has to live as long as the program.
const tDataRow kEmptyRow{};

// Relies on the five labels of a group being consecutive in the enum. TotalsHeading1 is 12, so n =
// 3 gives 14, TotalsHeading3; n = 9 is taken as 5 and gives 16.
tRunLabel Nth(tRunLabel first, int n) {
  n = std::clamp(n, 1, 5);
  return static_cast<tRunLabel>(static_cast<int>(first) + n - 1);
}

// Keeps array access in bounds: Count or any larger value falls back to slot 0, the ProgramName
// label.
size_t Index(tRunLabel id) {
  size_t i = static_cast<size_t>(id);
  return i < static_cast<size_t>(kRunLabelCount) ? i : 0;
}

// The hooks of the run log and the error object while a window is attached.
void ProgressHook(const tRunProgressView& view) {
  if (g_current) g_current->ShowProgress(view);
}
void ProcedureHook(std::string_view tag) {
  if (g_current) g_current->ShowProcedure(tag);
}
void MessageHook(const std::string& line) {
  if (g_current) g_current->UpdateMessage(line);
}

}  // namespace

tRunLabel TotalsHeading(int n) { return Nth(tRunLabel::TotalsHeading1, n); }
tRunLabel TotalsSpecialA(int n) { return Nth(tRunLabel::TotalsSpecial1a, n); }
tRunLabel TotalsSpecialB(int n) { return Nth(tRunLabel::TotalsSpecial1b, n); }
tRunLabel TotalsData(int n) { return Nth(tRunLabel::TotalsData1, n); }
tRunLabel RunOptionsHeading(int n) { return Nth(tRunLabel::RunOptionsHeading1, n); }
tRunLabel RunOptionsData(int n) { return Nth(tRunLabel::RunOptionsData1, n); }
tRunLabel MessageLine(int n) { return Nth(tRunLabel::Message1, n); }

const char* RunLabelName(tRunLabel id) { return kLabelNames[Index(id)]; }

// Empty text gives true, as all_of does on an empty range. Only the space character counts as
// blank; a tab does not.
bool IsBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

std::string RunStartText() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const tProgramInfo& pi = ProgramInfo;
  auto two = [](int n) {
    std::string s = std::to_string(n % 100);
    return s.size() < 2 ? "0" + s : s;
  };
  // A month outside 1 to 12 gives three blanks, which keeps the width and avoids reading past the
  // table.
  std::string month = pi.RunMonth >= 1 && pi.RunMonth <= 12 ? kMonths[pi.RunMonth - 1] : "   ";
  // Hours 0 and 12 both show as 12: hour 0 gives "12 ... am", hour 12 "12 ... pm" and hour 13 "01
  // ... pm".
  int hour12 = pi.RunHour % 12 == 0 ? 12 : pi.RunHour % 12;
  return two(pi.RunDay) + "-" + month + "-" + std::to_string(pi.RunYear) + " at " + two(hour12) + ":" +
         two(pi.RunMinute) + ":" + two(pi.RunSecond) + " " + (pi.RunHour < 12 ? "am" : "pm");
}

tRunWindow::tRunWindow() {
  // The array starts as all false, which would hide every label.
  visible_.fill(true);
  labels_[Index(tRunLabel::ProgramName)] = RemoveBlanks(ProgramInfo.ProgramCode) + " " + RemoveBlanks(ProgramInfo.Version);
  labels_[Index(tRunLabel::Title)] = RemoveBlanks(ProgramInfo.Title);
  labels_[Index(tRunLabel::ReportDate)] = "01-Jan-2014";
  labels_[Index(tRunLabel::RunDateTime)] = RunStartText();
}

tRunWindow::~tRunWindow() { Detach(); }

void tRunWindow::Attach() {
  // The earlier window goes first, because its Detach clears the shared hooks that are set again
  // below.
  if (g_current && g_current != this) g_current->Detach();
  g_current = this;
  // Only the closed state is reset; transactionsRun_ stays, so attaching again does not let the
  // engine run a second time in this window.
  closed_ = false;
  StopRequested = 0;
  ProcessingComplete = 0;
  AbortFlag = 0;
  RunProgressHook = ProgressHook;
  ProcedureNameHook = ProcedureHook;
  RunWindowMessageHook = MessageHook;
}

void tRunWindow::Detach() {
  if (g_current != this) return;
  g_current = nullptr;
  // Each hook is cleared only while it still points here, so one that other code has set since
  // stays in place.
  if (RunProgressHook == ProgressHook) RunProgressHook = nullptr;
  if (ProcedureNameHook == ProcedureHook) ProcedureNameHook = nullptr;
  if (RunWindowMessageHook == MessageHook) RunWindowMessageHook = nullptr;
}

bool tRunWindow::Attached() const { return g_current == this; }

// Row 16 gets the normal colours before the scroll so that its copy in row 15 carries them; the
// highlight colours follow afterwards. The indicator text is not touched, so it scrolls along and
// also stays beside row 16 until SetRowIndicator changes it.
void tRunWindow::UpdateData(const std::string& first, const std::string& second) {
  tDataRow& newest = rows_[kNewestRow];
  newest.First = first;
  newest.FirstColour = tRunColour::Teal;
  newest.Second = second;
  newest.SecondColour = tRunColour::Gray;
  newest.IndicatorColour = tRunColour::Green;
  // Runs upwards so that each row is read before it is overwritten: row 1 takes row 2, and at last
  // row 15 takes row 16. The old row 1 is lost.
  for (int i = 1; i <= kScrollRows; ++i) rows_[i] = rows_[i + 1];
  newest.FirstColour = tRunColour::White;
  newest.SecondColour = tRunColour::Yellow;
  newest.IndicatorColour = tRunColour::Aqua;
  RowsChanged();
  if (++updateDataCalls_ % 15 == 0) Repaint();
}

void tRunWindow::UpdateMessage(const std::string& text) {
  for (int i = 1; i < kMessageLines; ++i) {
    labels_[Index(MessageLine(i))] = labels_[Index(MessageLine(i + 1))];
    LabelChanged(MessageLine(i));
  }
  labels_[Index(tRunLabel::Message5)] = text;
  LabelChanged(tRunLabel::Message5);
  Repaint();
}

void tRunWindow::UpdateTotals(const std::string& text) {
  labels_[Index(tRunLabel::TotalsData1)] = text;
  LabelChanged(tRunLabel::TotalsData1);
  // Comes before the repaint so that a derived window can place the totals columns for the new
  // text first.
  TotalsUpdated();
  Repaint();
}

// Returns true only after the engine's whole loop has returned. A refused call changes nothing,
// neither the labels nor the run mark.
bool tRunWindow::RunTransactions(int32_t reportDate) {
  if (ProcessingDate <= 0 || transactionsRun_ || !ProcessExtractHook) return false;
  // Marked before the engine starts: the engine lets the windows process
  // their messages, and a second request arriving then must not start it
  // again.
  transactionsRun_ = true;
  LayOut();
  SetLabelText(tRunLabel::ReportDate, DateToTextSep(reportDate, 4, "-"));
  if (ProgramInfo.RunFlags & kRunMinimized) Minimize();
  BeforeTransactions();
  ProcessExtractHook();
  return true;
}

bool tRunWindow::CloseQuery() {
  // After ShowRunEnd no question is asked, even when the run ended incomplete.
  if (ProcessingComplete || ended_) return true;
  platform::Button answer = platform::ui().MessageBox(
      platform::MsgType::Confirmation, platform::btnYes | platform::btnNo | platform::btnCancel, "Confirm",
      "Processing is not complete, exiting now will leave your processing in an incomplete state.  "
      "Do you want to exit?");
  if (answer != platform::btnYes) return false;
  AbortFlag = 1;
  return true;
}

// When StopRequested was already set, the window is only marked closed: it stays attached and
// Closing is not called. Otherwise Detach runs before Closing, so an override finds the window no
// longer current.
void tRunWindow::Close() {
  if (closed_) return;
  closed_ = true;
  if (StopRequested) return;
  StopRequested = 1;
  Detach();
  Closing();
}

std::string tRunWindow::RunEndText() {
  // Completion is tested first, so a run that finished after an abort was confirmed still reads as
  // complete.
  if (ProcessingComplete) return "Processing complete";
  return AbortFlag ? "Processing aborted by the user" : "Processing incomplete";
}

void tRunWindow::ShowRunEnd() {
  if (ended_) return;
  // Set before the message goes out, so a call that comes back through the display notifications
  // does not add a second end line.
  ended_ = true;
  UpdateMessage(RunEndText());
  RunEndShown();
}

bool tRunWindow::RequestClose() {
  if (closed_) return true;
  if (!CloseQuery()) return false;
  Close();
  return true;
}

void tRunWindow::SetTurboMode(bool on) {
  // Must come before the flag changes, as tags are shown only while Turbo Mode is off. Switching
  // it off therefore shows no tag.
  ShowProcedureName("Turbo Mode");
  if (on) {
    ProgramInfo.RunFlags |= kRunTurboMode;
    TraceObject.IsEnabled = false;
    turboHint_ = "Turbo Mode Enabled";
  } else {
    // The complement is computed as int, hence the cast back to 16 bits. TraceObject is not
    // enabled again here.
    ProgramInfo.RunFlags &= static_cast<uint16_t>(~kRunTurboMode);
    turboHint_ = "Click this to enable Turbo Mode";
  }
  TurboChanged();
}

void tRunWindow::Activate() {
  if (TurboMode()) TraceObject.IsEnabled = false;
  TurboChanged();
}

bool tRunWindow::TurboMode() const { return (ProgramInfo.RunFlags & kRunTurboMode) != 0; }

void tRunWindow::SetLabelText(tRunLabel id, const std::string& text) {
  std::string& slot = labels_[Index(id)];
  // Progress updates often repeat the same text; stopping here spares the display a notification.
  if (slot == text) return;
  slot = text;
  LabelChanged(id);
}

const std::string& tRunWindow::LabelText(tRunLabel id) const { return labels_[Index(id)]; }

void tRunWindow::SetLabelVisible(tRunLabel id, bool visible) {
  if (visible_[Index(id)] == visible) return;
  visible_[Index(id)] = visible;
  LabelChanged(id);
}

bool tRunWindow::LabelVisible(tRunLabel id) const { return visible_[Index(id)]; }

const tDataRow& tRunWindow::Row(int row) const {
  if (row < 1 || row > kDataRows) return kEmptyRow;
  return rows_[static_cast<size_t>(row)];
}

void tRunWindow::SetRowIndicator(int row, const std::string& text) {
  if (row < 1 || row > kDataRows) return;
  rows_[static_cast<size_t>(row)].Indicator = text;
  RowsChanged();
}

void tRunWindow::ShowProgress(const tRunProgressView& view) {
  SetLabelText(tRunLabel::CurrentTime, view.CurrentTime);
  SetLabelText(tRunLabel::ElapsedTime, view.ElapsedText);
  bool firstEstimate = false;
  if (view.EstimateUpdated) {
    // Read before the new text goes in. An empty label (length 0) counts as the first estimate;
    // once "Estimated Completion Time ..." is there, later updates give false.
    firstEstimate = LabelText(tRunLabel::EstimatedCompletionTime).size() < 5;
    SetLabelText(tRunLabel::EstimatedCompletionTime, view.EstimateText);
  }
  progressPosition_ = view.ProgressPosition;
  SetLabelText(tRunLabel::PercentCompleted, view.PercentLabel);
  SetLabelText(tRunLabel::ResourcesAvailable, view.ResourcesText);
  minimizedCaption_ = view.MinimizedCaption;
  trayTip_ = view.TrayTip;
  // Comes last, so an override sees the new position, caption and tray tip together.
  ProgressChanged(firstEstimate);
}

// Unlike SetLabelText, notifies even when the tag repeats. The tag is copied because the view does
// not own its characters.
void tRunWindow::ShowProcedure(std::string_view tag) {
  std::string text(tag);
  labels_[Index(tRunLabel::ProcedureName)] = text;
  LabelChanged(tRunLabel::ProcedureName);
}

tRunWindow* RunWindow() { return g_current; }

void RunWindowUpdateData(const std::string& first, const std::string& second) {
  if (g_current) g_current->UpdateData(first, second);
}
void RunWindowUpdateMessage(const std::string& text) {
  if (g_current) g_current->UpdateMessage(text);
}
void RunWindowUpdateTotals(const std::string& text) {
  if (g_current) g_current->UpdateTotals(text);
}
void RunWindowSetLabel(tRunLabel id, const std::string& text) {
  if (g_current) g_current->SetLabelText(id, text);
}
void RunWindowRepaint() {
  if (g_current) g_current->Repaint();
}
bool RunWindowMinimized() { return g_current && g_current->IsMinimized(); }
