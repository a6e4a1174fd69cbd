/*
 * Appends single lines to trace files whose names depend on the trace and the user. WriteTrace
 * gets its path from TraceFileName, opens, appends and closes for each line, and hands a failure
 * to ReportError. Two flags shared across calls keep that report from repeating or calling itself
 * endlessly.
 */
#include "core/trace.h"

#include <cerrno>

#include "core/globals.h"
#include "core/messages.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace {

bool g_reported = false;  // a trace failure is reported once per run
bool g_inTrace = false;   // the report itself may write a trace line

// Decides whether parameter 1 may become part of a file name; an empty text, a separator or a dot
// refuses it.
bool SafeNamePart(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$')) return false;
  return true;
}

std::string TraceWithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// Operating-system error numbers as the message file numbers them.
uint16_t TraceErrorNumber(int err) {
  switch (err) {
    case ENOENT: return 8002;
    case ENOTDIR: return 8003;
    case EMFILE: case ENFILE: return 8004;
    // Refused by the file layer (a link, a hard-linked or special file, an
    // input of the run): no access to write it.
    case EACCES: case EPERM: case EROFS: case ELOOP: case EMLINK: case EEXIST: case EINVAL: case EISDIR: return 8005;
    case ENOSPC: case EDQUOT: return 8112;
    default: return 8029;
  }
}

}  // namespace

std::string TraceFileName(const std::string& traceName) {
  if (!TemporaryDirectory.empty()) {
    std::string dir = TemporaryDirectory;
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    // This changes the process-wide setting, not a copy: once the directory is found missing,
    // later users of TemporaryDirectory see it empty too.
    if (!dir.empty() && !platform::PathExists(dir)) TemporaryDirectory.clear();
  }
  std::string name = TemporaryDirectory + "T$" + traceName;
  std::string user = TraceWithoutBlanks(UserCode);
  // User "AB " and trace "Files" give "T$Files.AB". While no user is known, parameter 1 stands in,
  // but only if a second parameter is present as well.
  if (!user.empty() && user[0] != '?') {
    name += "." + user;
  } else if (ProgramParameters.size() >= 2 && ProgramParameters[0].find('?') == std::string::npos &&
             SafeNamePart(ProgramParameters[0])) {
    name += "." + ProgramParameters[0];
  }
  std::string posix = platform::ToPosixPath(name);
  // A colon anywhere counts as absolute, which covers drive letters. Otherwise MasterDirectory is
  // put in front, unless TemporaryDirectory already contains it and would get it twice.
  bool absolute = name.find(':') != std::string::npos || (!posix.empty() && posix[0] == '/');
  if (!MasterDirectory.empty() && !absolute && TemporaryDirectory.find(MasterDirectory) == std::string::npos)
    posix = platform::JoinPath(MasterDirectory, posix);
  return posix;
}

void StartTraceFailureReports() { g_reported = false; }

void WriteTrace(const std::string& line, const std::string& traceName, bool) {
  // ReportError below may come back here; without this guard a failing trace could recurse without
  // end.
  if (g_inTrace) return;
  g_inTrace = true;
  std::string path = platform::FindExisting(TraceFileName(traceName));
  int err = 0;
  platform::tFile file;
  platform::tIoResult r = file.Open(path, platform::tOpenMode::AppendCreate);
  if (r.Ok()) {
    const std::string bytes = line + "\r\n";
    r = file.Append(bytes.data(), bytes.size());
    platform::tIoResult c = file.Close();
    // A failed append keeps its own error; the result of closing counts only when the append went
    // well.
    if (r.Ok()) r = c;
  }
  err = r.Error;
  if (err != 0 && !g_reported) {
    // Set before the report, so later failures stay silent until StartTraceFailureReports resets
    // it.
    g_reported = true;
    ReportError(false, TraceErrorNumber(err), 0, r.Detail.empty() ? path : path + " (" + r.Detail + ")");
  }
  g_inTrace = false;
}

void TraceFile(int handle, const std::string& fileName) {
  // Turbo mode silences only these file-opening lines; direct calls of WriteTrace are not held
  // back by it.
  if (ProgramInfo.RunFlags & kRunTurboMode) return;
  WriteTrace(std::to_string(handle) + " " + FileRecName(fileName), "Files");
}

std::string FileRecName(const std::string& fileName) {
  size_t end = fileName.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : fileName.substr(0, end + 1);
}

void TraceAllocation(const std::string&, const std::string&, const void*, int32_t, int32_t, char) {}
