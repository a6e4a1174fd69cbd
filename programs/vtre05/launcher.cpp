/*
 * Starts the program behind a menu entry as a child process and waits for it while the window
 * keeps handling messages. ExecuteMenuOption expands the name, asks where needed, then runs a
 * "Pre_" batch, the program and a "Post" batch; RunMenuItem builds path and arguments and hands
 * them to ExecuteProgramFile. FileFormat has to run before ExecuteAndWait_NT, which picks its way
 * of starting and aborting from ProgramFileKind. Waits can nest, so AbortFlags is a stack that the
 * Abort button and EndAllWaits write to and the wait loops poll.
 */
#include "programs/vtre05/launcher.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/textutil.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtre05/menufiles.h"
#include "programs/vtre05/runstate.h"

// Holds what the last successful FileFormat call found: 0 to 4 as named in KindText, 5 for
// anything else.
uint8_t ProgramFileKind = 5;
QWidget* WaitPanelParent = nullptr;
QWidget* WaitPanel = nullptr;
void (*SetUpReinsuranceHook)() = nullptr;
void (*SetUpRMHook)() = nullptr;

namespace {

// One abort flag per wait in progress; the innermost is the last.
std::vector<std::shared_ptr<bool>> AbortFlags;
// Changed from the text for error 0 only when a start fails. A child that starts and ends with a
// nonzero code is reported through LastExitCode instead.
std::string LastErrorText = std::strerror(0);
int LastExitCode = 0;

void Trace(const std::string& line) { TraceObject.TraceLine(line); }

bool PanelWanted() { return (ProgramInfo.RunFlags & kRunMinimized) != 0; }

void ProcessMessages() {
  // Handlers run from here may set abort flags or begin another wait, which then finishes before
  // this call returns.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

const char* KindText(uint8_t kind) {
  switch (kind) {
    case 0: return " is a 16-bit Batch File.";
    case 1: return " is a 16-bit Batch File with a PIF File.";
    case 2: return " is a a DOS executable.";
    case 3: return " 16-bit Windows Portable Executable.";
    case 4: return " 32-bit Windows Portable Executable.";
    default: return " unknown format.";
  }
}

// Waits for the child in slices of 100 ms, letting the window process its
// messages between them, until it ends or this wait's flag is set. True
// when the wait was aborted.
bool WaitForChild(pid_t pid, const std::shared_ptr<bool>& aborted, int& exitCode) {
  for (;;) {
    const platform::WaitOutcome w = platform::WaitSlice(pid, 100, exitCode);
    if (w != platform::WaitOutcome::Running) return false;
    if (*aborted) return true;
    ProcessMessages();
    // Tested straight after the messages, so a click on Abort takes effect without waiting out
    // another slice.
    if (*aborted) return true;
  }
}

struct WaitScope {
  std::shared_ptr<bool> flag = std::make_shared<bool>(false);
  WaitScope() { AbortFlags.push_back(flag); }
  ~WaitScope() {
    // The flag is found by pointer identity, not by its value, so each scope removes its own entry
    // even if it is no longer the last.
    for (auto it = AbortFlags.begin(); it != AbortFlags.end(); ++it)
      if (*it == flag) {
        AbortFlags.erase(it);
        break;
      }
  }
};

// Words passed in argv are used as they are, so one that contains blanks stays whole; only when
// argv is null is the argument text split.
std::vector<std::string> FullArgv(const std::string& program, const std::string& arguments,
                                  const std::vector<std::string>* argv) {
  std::vector<std::string> out = {program};
  const std::vector<std::string> words = argv ? *argv : platform::SplitArguments(arguments);
  out.insert(out.end(), words.begin(), words.end());
  return out;
}

// commandLine serves the trace and the panel only; the child is started from program and the
// words. Returns 0 once the child was started, even if the wait was aborted, and -1 if the start
// failed.
int Execute16BitAndWait_NT(const std::string& program, const std::string& commandLine, const std::string& arguments,
                           const std::vector<std::string>* argv, int& exitCode) {
  Trace("Execute16BitAndWait_wNT :" + TrimBlanks(commandLine));
  Trace("Execute16BitAndWait_NT (1 before CreateProcess) :" + LastErrorText);
  if (PanelWanted()) ShowWaitPanel(commandLine);
  int result = -1;
  WaitScope scope;
  int error = 0;
  const pid_t pid = platform::StartProcess(FullArgv(program, arguments, argv), nullptr, {}, error);
  if (pid < 0) {
    LastErrorText = std::strerror(error);
  } else {
    Trace("Execute16BitAndWait_NT (1 after CreateProcess) :" + LastErrorText);
    // An abort stops the waiting only: the batch goes on and is reaped
    // when it ends.
    if (WaitForChild(pid, scope.flag, exitCode)) platform::LeaveRunning(pid);
    result = 0;
  }
  if (PanelWanted()) RemoveWaitPanel();
  return result;
}

}  // namespace

// Classifies by content first and by name second. A file that is missing or cannot be opened
// leaves ProgramFileKind as it was.
void FileFormat(const std::string& fileName) {
  const std::string path = platform::FindExisting(fileName);
  if (!platform::FileExists(path)) return;
  platform::tFile f;
  if (!f.Open(path, platform::tOpenMode::ReadOnly).Ok()) return;
  unsigned char head[64] = {};
  size_t n = 0;
  if (!f.ReadAt(0, head, sizeof head, n).Ok()) n = 0;
  uint8_t kind = 5;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z') {
    kind = 2;
    if (n >= 64) {
      // The four bytes are a little-endian offset to the second header: F0 01 00 00 gives 240 +
      // 256 = 496. The cast on the last byte keeps its shift out of the sign bit of int. If
      // nothing readable lies at that offset, the kind stays 2.
      const uint32_t at = head[60] | head[61] << 8 | head[62] << 16 | static_cast<uint32_t>(head[63]) << 24;
      unsigned char sig[4] = {};
      if (f.ReadExactAt(at, sig, sizeof sig).Ok()) {
        if (sig[0] == 'P' && sig[1] == 'E' && sig[2] == 0 && sig[3] == 0) kind = 4;
        else if (sig[0] == 'N' && sig[1] == 'E') kind = 3;
      }
    }
  } else {
    const std::string upper = UpperAscii(fileName);
    const size_t bat = upper.find(".BAT");
    if (bat != std::string::npos) {
      // The stem comes from the name as given, so its case is kept: "Run.bat" is found at 3 and
      // leads to a look for "Run.pif".
      kind = platform::FileExists(platform::FindExisting(fileName.substr(0, bat) + ".pif")) ? 1 : 0;
    }
  }
  ProgramFileKind = kind;
  Trace("FileFormat: " + fileName + KindText(kind));
}

int ExecuteAndWait_NT(const std::string& program, const std::string& arguments, int showMode,
                      const std::vector<std::string>* argv) {
  const std::string commandLine = "\"" + program + "\" " + arguments;
  // Reset so that the text of an earlier failure is not reported for this run.
  LastErrorText = std::strerror(0);
  Trace("ExecuteAndWait_wNT :" + TrimBlanks(commandLine));
  Trace("ExecuteAndWait_NT show mode :" + std::to_string(showMode));
  int result = -1;
  int exitCode = 0;
  // The kinds differ in what an abort does: 0 to 2 are left running, the others are terminated.
  if (ProgramFileKind <= 2) {
    result = Execute16BitAndWait_NT(program, commandLine, arguments, argv, exitCode);
  } else {
    WaitScope scope;
    int error = 0;
    const pid_t pid = platform::StartProcess(FullArgv(program, arguments, argv), nullptr, {}, error);
    if (pid < 0) {
      LastErrorText = std::strerror(error);
    } else {
      Trace("ExecuteAndWait_NT (after CreateProcess) :" + LastErrorText);
      // An abort ends the program and everything it started.
      if (WaitForChild(pid, scope.flag, exitCode)) platform::Terminate(pid);
      result = 0;
    }
  }
  Trace("vtpm00xx.h1446:" + LastErrorText);
  if (exitCode != 0) Trace(" exit code " + std::to_string(exitCode));
  // Also 0 when the start failed, so the return value has to be checked before the exit code means
  // anything.
  LastExitCode = exitCode;
  return result;
}

// True means the program was started, not that it ended well. argv is what runs; commandText is
// the same command as text for the trace and the panel.
bool ExecuteProgramFile(const std::string& program, const std::vector<std::string>& argv,
                        const std::string& commandText) {
  errno = 0;
  const std::string found = platform::FindProgram(program);
  const std::string path = found.empty() ? program : found;
  FileFormat(path);
  // The NT family's way: OSPlatform is always 0 here.
  return ExecuteAndWait_NT(path, commandText, 0, &argv) == 0;
}

bool ExecuteProgramFile(const std::string& program, const std::string& arguments) {
  return ExecuteProgramFile(program, platform::SplitArguments(arguments), arguments);
}

const std::string& LauncherErrorText() { return LastErrorText; }

int LauncherExitCode() { return LastExitCode; }

void ShowWaitPanel(const std::string& command) {
  // Clearing the old panel first keeps at most one alive.
  RemoveWaitPanel();
  if (!WaitPanelParent) return;
  auto* panel = new QWidget(WaitPanelParent);
  panel->setObjectName("pnlWait");
  panel->setAutoFillBackground(true);
  panel->setStyleSheet("#pnlWait { background: palette(window); border: 1px solid gray; }");
  QFont bold = panel->font();
  bold.setBold(true);
  auto* first = new QLabel("Please wait! An application has been spun off that you cannot see.", panel);
  first->setFont(bold);
  first->setStyleSheet("color: black");
  first->adjustSize();
  first->move(10, 10);
  auto* second = new QLabel(platform::FromCp1252(command), panel);
  second->setFont(bold);
  second->setStyleSheet("color: blue");
  second->adjustSize();
  second->move(10, first->y() + first->height() + 5);
  auto* abort = new QPushButton("Abort", panel);
  abort->setObjectName("btnAbort");
  const int width = QFontMetrics(abort->font()).horizontalAdvance("Abort") + 10;
  abort->resize(std::max(width, abort->sizeHint().width()), abort->sizeHint().height());
  abort->move(10, second->y() + second->height() + 10);
  QObject::connect(abort, &QPushButton::clicked, [] { AbortClick(); });
  const int panelWidth = std::max(first->width(), second->width()) + 20;
  // The 25 is the gaps: 10 above the first label, 5 between the labels, 10 above the button; 20
  // more is left below. Labels of 16 and a button of 25 give 102, just over the minimum of 100.
  const int panelHeight = std::max(100, first->height() + second->height() + abort->height() + 25 + 20);
  panel->setGeometry((WaitPanelParent->width() - panelWidth) / 2, 100, panelWidth, panelHeight);
  panel->show();
  panel->raise();
  WaitPanel = panel;
  // Lets the panel be painted before the caller goes on to start the child.
  ProcessMessages();
}

void RemoveWaitPanel() {
  if (!WaitPanel) return;
  WaitPanel->hide();
  // Deletion is left to the event loop, so a handler of the panel still on the stack does not lose
  // its object. Clearing the pointer at once makes a second call harmless.
  WaitPanel->deleteLater();
  WaitPanel = nullptr;
}

void AbortClick() {
  // Only the innermost wait is ended; outer ones go on. With no wait in progress a click does
  // nothing.
  if (!AbortFlags.empty()) *AbortFlags.back() = true;
}

bool AbortRequested() { return !AbortFlags.empty() && *AbortFlags.back(); }

void EndAllWaits() {
  // An outer wait notices its flag once the inner one has returned to its loop.
  for (auto& f : AbortFlags) *f = true;
  CancelRun();
}

int WaitDepth() { return static_cast<int>(AbortFlags.size()); }

// The fifth character of the caption chooses: 'R' calls the RM hook, anything else the reinsurance
// hook, with SOARun set first for 'S'. A caption under five characters counts as a blank.
void MenuProcess(const MenuRecord& record) {
  MenuRun.SOARun = false;
  const char letter = record.Caption.size() >= 5 ? record.Caption[4] : ' ';
  if (letter == 'R') {
    if (SetUpRMHook) SetUpRMHook();
    else Trace("MenuProcess: no retention run menu");
    return;
  }
  if (letter == 'S') MenuRun.SOARun = true;
  if (SetUpReinsuranceHook) SetUpReinsuranceHook();
  else Trace("MenuProcess: no reinsurance run menu");
}

bool AskToProceed(const std::string& name, const MenuRecord& record) {
  if (name.find("19") == std::string::npos) return true;
  // The record keeps its parameters: the words are taken from a copy.
  std::string rest = TrimBlanks(record.Parameters);
  // Drops four words and leaves the fifth in front: "A B C D Q1" ends as "Q1" and asks, "A B C D
  // X" goes ahead unasked. With fewer than five words nothing is left, and the question is asked
  // too.
  for (int i = 0; i < 4 && !rest.empty(); ++i) {
    const size_t blank = rest.find(' ');
    rest = blank == std::string::npos ? "" : TrimBlanks(rest.substr(blank + 1));
  }
  if (!rest.empty() && rest[0] != 'Q') return true;
  return platform::ui().MessageBox(platform::MsgType::Information, platform::btnYes | platform::btnNo, "",
                                   "This procedure will overwrite your Extract File.  Do you want to proceed?") ==
         platform::btnYes;
}

void AddViewerParameters(std::string& arguments, size_t maxLength) {
  char level = '0';
  // Codes take three characters each, so the position gives the index: in "X1;X2;" the code X2 is
  // at 3, and (3 + 1) / 3 = 1 picks the second level. An index past the levels gives '0'.
  auto digit = [](const std::string& code) {
    const size_t at = UserFileCodes.find(code + ";");
    const size_t index = (at + 1) / 3;
    return index < UserFileLevels.size() ? UserFileLevels[index] : '0';
  };
  if (arguments.find("N7") != std::string::npos && UserFileCodes.find("X2;") != std::string::npos)
    level = digit("X2");
  else if (UserFileCodes.find("X1;") != std::string::npos)
    level = digit("X1");
  if (!UseSecurityFile) level = '4';
  arguments = TrimBlanks(arguments);
  size_t fields = 0;
  if (!arguments.empty()) {
    fields = 1;
    for (char c : arguments)
      if (c == ' ') ++fields;
  }
  // Pads to five fields, counted as blanks plus one: "A B" becomes "A B ? ? ?". A level below '4'
  // then adds " -R".
  for (; fields < 5; ++fields) arguments += " ?";
  if (level < '4') arguments += " -R";
  if (arguments.size() > maxLength) arguments.resize(maxLength);
}

bool RunMenuItem(const MenuRecord& record, const std::string& expandedName) {
  errno = 0;
  std::string arguments = record.Parameters;
  // Expansion works on a copy, so the record keeps its macros for the next run.
  if (!ExpandMenuMacros(arguments, kMacroTextLength, &record)) {
    // Nobody could answer a question: nothing is started, no "Post" runs.
    CancelRun();
    return false;
  }
  if (UpperAscii(record.ProgramName).find("XX03") != std::string::npos) AddViewerParameters(arguments, 255);
  std::string path;
  if (record.ProgramName.find('[') == std::string::npos) {
    // The parts are joined without a separator, so the directories must bring their own.
    path = MasterDirectory + record.ProgramDirectory + record.ProgramName;
    // The suite's own programs and the outside ones live beside this
    // program or on PATH rather than in the master directory.
    if (record.ProgramDirectory.empty() && platform::FindProgram(path).empty() &&
        !platform::FindProgram(record.ProgramName).empty())
      path = record.ProgramName;
  } else {
    // A name built from macros is tried as it stands first, and under the master directory only if
    // that finds nothing.
    path = expandedName;
    if (platform::FindProgram(path).empty()) path = MasterDirectory + expandedName;
  }
  return ExecuteProgramFile(path, arguments);
}

void ExecuteMenuOption(MenuRecord* record) {
  MenuRun.RunSucceeded = true;
  if (!record) return;
  CurrentMenuItem = record;
  if (!record->ProgramName.empty() && record->ProgramName[0] == '*') {
    MenuProcess(*record);
    return;
  }
  std::string name = record->ProgramName;
  // Without an expanded name nothing runs, not even the "Pre_" batch.
  if (name.find('[') != std::string::npos && !ExpandMenuMacros(name, kMacroTextLength, record)) return;
  if (!AskToProceed(name, *record)) {
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                              "No Preprocessing or Pre_RE19.bat or PostRE19.bat files were run.");
    return;
  }
  std::string file = platform::ToPosixPath(name);
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos) file.erase(0, slash + 1);
  // Skips two characters of the file name and takes up to four: "bin/AB1234.exe" gives "1234",
  // hence "Pre_1234" and "Post1234".
  const std::string code = file.size() > 2 ? file.substr(2, 4) : "";
  RunBatchFile("Pre_" + code);
  RunMenuItem(*record, name);
  // MenuRun.RunSucceeded, set true on entry, decides here, not the value RunMenuItem returns.
  if (MenuRun.RunSucceeded) RunBatchFile("Post" + code);
}
