// The run log: a text file (lines end in CR LF) that gets one header line
// per run, optional message lines and a closing entry with the run time and
// the run modes. A new log starts with the printer set-up string
// ESC "E" ESC "&l1S" ESC "(10U" ESC "(s17H". The log is closed between calls;
// each call opens it, writes and closes it again.
//
// Also here: the run clock readers (ElapsedTime, SecondsOfDay), the progress
// display of long runs (ShowRunProgress) and the procedure trace of the run
// window (ShowProcedureName). The run window sets the hooks below when it
// exists; without it these routines keep their state and show nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/globals.h"
#include "platform/file.h"

// The memory figures the log and the progress display show. There is no
// sub-allocating memory manager here: the free and uncommitted figures are
// the memory available to the system, the small-block figure is 0.
struct tMemoryStatus {
  int64_t TotalFree = 0;
  int64_t SmallBlockFree = 0;
  int64_t BigBlockFree = 0;
  int64_t Uncommitted = 0;
};
tMemoryStatus ReadMemoryStatus();

inline constexpr int64_t kLogKeepBytes = 32767;
inline constexpr const char* kLogPrinterSetup = "\x1b" "E" "\x1b" "&l1S" "\x1b" "(10U" "\x1b" "(s17H";

class TLogObject {
 public:
  std::string FileName;  // the name in use (after the naming rules)
  uint8_t Written = 0;   // set by Open, cleared by the sign-on; the closing entry needs it
  uint8_t Opened = 0;    // set once Open has set the file up

  // Opens or creates the log, writes the header line and the memory line and
  // closes the file. The first Open also makes the halt routine finish the
  // log (with an empty closing text) when the run ends without Finish.
  void Open(const std::string& name);
  // Appends "  " 0xF9 " " + text. Ignored while the log was never opened.
  void WriteMessage(const std::string& text);
  // Writes the closing entry (continuing the last line) and, when
  // `closingText` is not empty, one more line with it; then trims the log to
  // its last 32767 bytes unless UnlimitedLog is on. Opens the default log
  // first when it was never opened.
  void Finish(const std::string& closingText);
  // Reopens the file for appending.
  void Append();
  void CloseFile();
  // Cuts the file's final CR LF (nothing when it does not end in one) and
  // reopens it for appending.
  void RemoveLastNewLine();
  // Keeps the last 32767 bytes from the first line start within them.
  void RemoveTop();
  // True once Finish ran after the last Open.
  bool Finished() const { return finished_; }
  // Closes the file and forgets every entry written: the object as the
  // process began with it, for a program run taken as a routine in a longer
  // process (the closing step of the first Open stays registered).
  void Restart();
  // The abort test of a run step: true when the closing line of the log's
  // newest entry holds one of the comma-separated `words` (compared in upper
  // case); message lines written after that closing line do not count. An
  // entry without a closing line is judged by the log's last line. The log
  // is this object's file once opened, else the first "LOG*.TXT" of
  // `directory` by name whose name holds the CF key as the naming rules
  // write it; with none the result is false. The log is read from its end;
  // one that cannot be read counts as holding the words.
  bool SearchLog(const std::string& directory, const std::string& words);

 private:
  bool Put(const std::string& bytes);
  void ReportFailure(const std::string& what, const std::string& why = "");
  // The log, open and locked (advisory, exclusive) from Append to CloseFile:
  // runs at once never lose each other's lines, nor a trim its cut.
  platform::tFile file_;
  std::string path_;  // the file as opened (absolute), kept for later calls
  std::string computerName_;
  bool finished_ = false;
  bool haltRegistered_ = false;
  bool failureReported_ = false;
};

extern TLogObject Log;

// The log an empty name stands for: the company's log (the CF data
// directory + "log.vtx") once the company is set up and its data directory
// exists, so every program of a company writes the one log its run steps
// are read from; before that (help mode, a start-up that fails before the
// company is known) TemporaryDirectory + "log.vtx", MasterDirectory in
// front when TemporaryDirectory does not hold it.
std::string DefaultLogName();

// The naming rules of the log: an empty name is DefaultLogName(); a name
// holding "LOG.VTX" (any case) becomes its folder + "log-" + the CF key
// (trimmed, lower case, "/", ":" and "\" made "_") + "-" + CompanyCode +
// ".txt"; every "??" is removed.
std::string LogFileName(const std::string& name);

// The closing entry's mode words for the run flags, abort and completion.
std::string LogModeWords(uint16_t runFlags, bool aborted, bool complete);

// Run time so far (hours, minutes, seconds, hundredths) and the time of day
// "hh:mm:ss am". Lets the windows process pending messages at most once per
// second of run time.
void ElapsedTime(uint16_t& hours, uint16_t& minutes, uint16_t& seconds, uint16_t& hundredths, std::string& timeText);
int32_t SecondsOfDay(uint16_t hours, uint16_t minutes, uint16_t seconds);

// Processes the windows' pending messages; set by the code that owns the
// message loop.
extern void (*ProcessMessagesHook)();

// The texts ShowRunProgress puts on the run window.
struct tRunProgressView {
  std::string CurrentTime;      // the current-time label
  std::string ElapsedText;      // "Elapsed Time h: m: s"
  bool EstimateUpdated = false; // the estimate below is new
  std::string EstimateText;     // "Estimated Completion Time h:mm:ss am"
  int ProgressPosition = 0;     // the progress bar, 0 to 100: the percentage done
  std::string PercentText;      // "BBB%" of the fraction done
  std::string PercentLabel;     // "Percent Completed " + PercentText
  std::string ResourcesText;    // uncommitted and free memory
  std::string MinimizedCaption; // caption start while minimized (the hint follows)
  std::string TrayTip;          // program code, version, percent and company
};
extern void (*RunProgressHook)(const tRunProgressView& view);

// Updates the progress labels: `done` of `total` records, the estimate
// recomputed every `step` records (every call with step 0).
void ShowRunProgress(int32_t done, int32_t total, int32_t step);
// Starts the progress state afresh (a new run in the same process).
void ResetRunProgress();

// Shows a routine's trace tag on the run window's procedure label; only
// with TestMode on and Turbo Mode off and while the run window has set the
// hook. Otherwise it costs one test.
extern void (*ProcedureNameHook)(std::string_view tag);
// Whether a tag would be shown now: a caller that builds its tag asks first.
inline bool ProcedureNamesShown() {
  return ProcedureNameHook && (ProgramInfo.RunFlags & (kRunTestMode | kRunTurboMode)) == kRunTestMode;
}
inline void ShowProcedureName(std::string_view tag) {
  if (ProcedureNamesShown()) ProcedureNameHook(tag);
}
