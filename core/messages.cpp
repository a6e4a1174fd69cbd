/*
 * Turns message numbers and arguments into texts for boxes, the run log and the error and trace
 * files, and gives untyped files a position of their own. GetErrorText fills a message template;
 * OperatorMessageText adds the program code and notes, and ReportError shows the result and, for
 * an abort, closes the log and ends the program. OpenUntypedFile finds a file, reports its
 * attributes and opens it only if it is a regular file, after which reads and writes go through
 * the position kept in the object.
 */
#include "core/messages.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/halt.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/sysinfo.h"
#include "platform/ui.h"

namespace {

constexpr const char* kFatalNote = "This is a FATAL error.  The System cannot be run.";

// Arguments separated by "~": an empty text between two separators counts,
// a trailing separator adds none.
std::vector<std::string> SplitArguments(const std::string& arguments) {
  std::vector<std::string> list;
  size_t start = 0;
  // "A~~B" gives three arguments with an empty one in the middle, while "A~B~" gives two.
  while (start < arguments.size()) {
    size_t tilde = arguments.find('~', start);
    if (tilde == std::string::npos) {
      list.push_back(arguments.substr(start));
      break;
    }
    list.push_back(arguments.substr(start, tilde - start));
    start = tilde + 1;
  }
  return list;
}

std::string MessageHeader(int32_t number) {
  // Numbers 8000 to 8999 carry a system error number: 8005 is shown as DOSERROR with 5.
  if (number > 7999 && number < 9000) return "DOSERROR: " + FormatPictureText("####", number - 8000);
  return FormatPictureText("####", number);
}

// Free bytes of the current drive written without a fixed width: the
// zero-suppressed picture gives the same text as the stored one for every
// figure that fits it, and the whole figure for larger ones.
std::string FreeSpaceText(int64_t bytes) {
  return FormatPictureText("Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZZ", static_cast<double>(bytes));
}

std::string ErrorNotesText(uint32_t notes) {
  std::string text;
  if (notes & kNoteFatal) text += std::string(kFatalNote) + "\r";
  if (notes & kNoteFreeSpace) text += FreeSpaceText(platform::FreeDiskBytes("."));
  // The fatal note with its return takes 50 characters and the free-space figure at most 21, so
  // both fit within 80.
  if (text.size() > 80) text.resize(80);
  return text;
}

}  // namespace

std::string GetErrorText(int32_t number, const std::string& arguments) {
  std::string header = MessageHeader(number);
  // Without the message file the number and the raw arguments, separators included, are all that
  // can be shown.
  if (!ErrorsFile.Open()) return header + ":" + arguments;

  std::string rest = ErrorsFile.FindMessage(number) ? ErrorsFile.Text : std::string(kUnknownErrorMessage);
  std::vector<std::string> args = SplitArguments(arguments);
  bool used[4] = {false, false, false, false};

  std::string output = "~" + header + "~";
  // Each round handles the first mark left in the template: a backquote becomes a line break, and
  // ~1 to ~4 become the argument between tildes. With argument X, "File ~1 not found" adds "File
  // ~X~" to the output and leaves " not found" for the next round. Finished text moves to output,
  // so marks inside an argument are not expanded.
  for (;;) {
    size_t i = 0;
    for (; i < rest.size(); ++i) {
      if (rest[i] == '`') break;
      if (rest[i] == '~' && i + 1 < rest.size() && rest[i + 1] >= '1' && rest[i + 1] <= '4') break;
    }
    if (i >= rest.size()) break;
    if (rest[i] == '`') {
      output += rest.substr(0, i) + "\r\n";
      rest.erase(0, i + 1);
    } else {
      int d = rest[i + 1] - '1';
      output += rest.substr(0, i + 1);
      // A mark without an argument leaves an empty pair of tildes.
      if (static_cast<size_t>(d) < args.size()) output += args[d];
      output += "~";
      used[d] = true;
      rest.erase(0, i + 2);
    }
  }
  // Arguments the template does not use are not lost: with "A~B" and a template holding only ~1, "
  // (B)" goes to the end. Empty ones, and those after the fourth, are left out.
  for (size_t d = 0; d < 4 && d < args.size(); ++d)
    if (!used[d] && !args[d].empty()) rest += " (" + args[d] + ")";
  return output + " " + rest;
}

std::string OperatorMessageText(uint16_t number, uint32_t notes, const std::string& arguments) {
  std::string text = GetErrorText(number, arguments);
  // Cut before the head and the notes are added, so a long message cannot push the notes out.
  if (text.size() > 255) text.resize(255);
  std::string head = PadRight(ProgramInfo.ProgramCode, 8) + ":ERROR ";
  // Eight characters of program code and the seven of ":ERROR " make exactly 15; a longer code
  // loses the end of this head.
  if (head.size() > 15) head.resize(15);
  return head + text + ErrorNotesText(notes);
}

void ReportError(bool abort, uint16_t number, uint32_t notes, const std::string& arguments) {
  std::string text = GetErrorText(number, arguments);
  if (text.size() > 255) text.resize(255);
  std::string box = OperatorMessageText(number, notes, arguments);
  if (!abort) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", box);
    return;
  }
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, "", box);
  // The log must be finished before Halt, which ends the program.
  Log.Finish(FormatPictureText("####", number) + " " + text);
  platform::Halt(platform::kExitFatal);
}

bool CheckDiskSpace(int64_t needed) {
  int64_t free = platform::FreeDiskBytes(".");
  // A figure of zero or less does not stop the run, whatever space is needed.
  if (free < needed && free > 0) {
    ReportError(true, 21, kNoteFatal, FreeSpaceText(needed) + "~" + FreeSpaceText(free));
  }
  return false;
}

void WriteErrorAndTrace(char kind, uint8_t severity, uint16_t number, uint32_t flags, const std::string& text,
                        const tMessageRecord* record) {
  ErrorObject.WriteLine(kind, severity, number, flags, text, record);
  // The trace gets the same line under kind T, while the error file keeps the caller's kind.
  TraceObject.WriteLine('T', severity, number, flags, text, record);
}

void ReportSortSequence(std::span<uint8_t> state, const tSortSequenceInput& input) {
  if (input.SortCheck != 0) return;
  // Happens whatever the error level is; only the message below depends on it.
  if (input.ExtractKeyText != input.EngineKeyText) std::fill(state.begin(), state.end(), uint8_t{0});
  std::string text = "Sort Sequence=";
  if (!input.SortOrder.empty()) text += input.SortOrder[0];
  // The hook may be unset; the level then counts as 0 and no line is written.
  uint8_t level = EngineMessageState.PolicyErrorLevel ? EngineMessageState.PolicyErrorLevel() : 0;
  if (level > 2) ErrorObject.WriteLine('E', 3, 440, 0, text, nullptr);
}

void ReportCorrection(const std::string& subject, const std::string& correction, const std::string& what) {
  // Raised before the line is written, and skipped when no hook is set.
  if (EngineMessageState.RaiseErrorLevel) EngineMessageState.RaiseErrorLevel(3);
  ErrorObject.WriteLine('E', 3, 10, 0, "<" + what + "> for " + subject + ". Correct " + correction, nullptr);
}

// ---- Untyped files -----------------------------------------------------------

void tUntypedFile::Close() {
  File.Close();
  At = 0;
}

int64_t tUntypedFile::Size() { return File.IsOpen() ? File.Size() : -1; }

// Only notes the position; the next Read or Write uses it, and a position past the end is accepted
// here.
bool tUntypedFile::Seek(int64_t position) {
  if (!File.IsOpen() || position < 0) return false;
  At = position;
  return true;
}

int64_t tUntypedFile::Position() const { return File.IsOpen() ? At : -1; }

size_t tUntypedFile::Read(void* buffer, size_t count) {
  if (!File.IsOpen() || count == 0) return 0;
  size_t got = 0;
  File.ReadAt(At, buffer, count, got);
  // Advances by the bytes actually read, so after a short read the position stands just behind
  // them.
  At += static_cast<int64_t>(got);
  return got;
}

bool tUntypedFile::Write(const void* buffer, size_t count) {
  if (!File.IsOpen() || ReadOnly) return false;
  // On failure the position stays where it was.
  if (!File.WriteAt(At, buffer, count).Ok()) return false;
  At += static_cast<int64_t>(count);
  return true;
}

tOpenOutcome OpenUntypedFile(tUntypedFile& file, int32_t& attributes, const std::string& name, bool readWrite) {
  // Closes whatever the object held, so that it can be used again for another file.
  file.Close();
  std::string path = platform::FindExisting(name);
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    attributes = -1;
    return tOpenOutcome::Missing;
  }
  attributes = kAttrArchive;
  if (std::filesystem::is_directory(status)) attributes |= kAttrDirectory;
  using std::filesystem::perms;
  // Read-only is reported only when neither owner, group nor others may write; it does not tell
  // whether this process may.
  if ((status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none)
    attributes |= kAttrReadOnly;

  // Only a regular file is opened: a FIFO or a device is refused at once,
  // with what it is, instead of blocking or reading a stream.
  std::string refused;
  if (!std::filesystem::is_directory(status) && !std::filesystem::is_regular_file(status)) {
    platform::tFile probe;
    // This open is meant only to obtain the reason text for the box below.
    refused = probe.Open(path, platform::tOpenMode::ReadOnly).Detail;
    if (refused.empty()) refused = "not a regular file";
  }
  // A directory is not opened either: it ends in the failure box, with its attributes already set
  // for the caller.
  if (!std::filesystem::is_directory(status) && refused.empty())
    file.File.Open(path, readWrite ? platform::tOpenMode::ReadWrite : platform::tOpenMode::ReadOnly);
  file.Name = path;
  file.ReadOnly = !readWrite;
  file.At = 0;
  if (!file.File.IsOpen()) {
    std::string head = ProgramInfo.ProgramCode + ":ERROR opening [";
    // The fixed part has 16 characters, which leaves room for a program code of eight.
    if (head.size() > 24) head.resize(24);
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, "",
                              head + name + "]" + (refused.empty() ? std::string() : " (" + refused + ")"));
    return tOpenOutcome::OpenFailed;
  }
  TraceFile(file.File.Handle(), path);
  return tOpenOutcome::Opened;
}
