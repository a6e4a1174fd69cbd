// What every tool's main() shares.
//
// RunTool(name, body) runs the tool's body and returns its exit code:
//  - an error the library throws (a file that ends inside a record, a value
//    that does not fit) is printed on standard error as "<name>: <text>" and
//    ends the tool with exit code 1 instead of an abort;
//  - the run log and the trace files that the library writes while it reads
//    go to a private folder that is removed when the tool ends (also when a
//    fatal message of the library ends it), so that a tool writes nothing
//    into the working folder. VT_TOOL_LOGS=<folder> asks for them: they are
//    then kept in that folder.
//
// ReadInputFile and WriteOutputFile are the tools' whole-file reads and
// writes, through the suite's file layer: an input must be a regular file
// (a FIFO or device is refused, never waited on); an output is written
// beside its name and renamed over it only when complete, and a link under
// the name is refused, never followed. Both give the reason in `error`.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/globals.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "records/soaframework.h"

namespace tooling {

// The private folder of this run ("" when VT_TOOL_LOGS names one).
inline std::string& PrivateLogFolder() {
  static std::string folder;
  return folder;
}

inline void RemovePrivateLogFolder() {
  std::string& folder = PrivateLogFolder();
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  folder.clear();
}

inline void SendLogsAway() {
  const char* asked = std::getenv("VT_TOOL_LOGS");
  std::string folder;
  if (asked && *asked) {
    folder = asked;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vttool.XXXXXX";
    if (!::mkdtemp(pattern.data())) return;  // logs then go where the library puts them
    folder = pattern;
    PrivateLogFolder() = folder;
    platform::AtHalt([](int) { RemovePrivateLogFolder(); });
  }
  if (folder.back() != '/') folder += '/';
  TemporaryDirectory = folder;
  MasterDirectory.clear();
}

inline bool ReadInputFile(const std::string& path, std::string& bytes, std::string& error,
                          uint64_t maxBytes = uint64_t{1} << 31) {
  const platform::tIoResult r = platform::ReadWholeFile(path, maxBytes, bytes);
  if (!r.Ok()) error = r.Text();
  return r.Ok();
}

inline bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error) {
  platform::tOutputFile out;
  platform::tIoResult r = out.Begin(path);
  if (r.Ok()) r = out.Append(bytes.data(), bytes.size());
  if (r.Ok()) r = out.Commit();
  if (!r.Ok()) {
    out.Abandon();
    error = r.Text();
  }
  return r.Ok();
}

template <typename Body>
int RunTool(const char* name, Body body) {
  SendLogsAway();
  int rc = 1;
  try {
    rc = body();
  } catch (const tLayoutRangeError& e) {
    std::cout.flush();
    std::cerr << name << ": " << e.Text << '\n';
    rc = 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << name << ": " << e.what() << '\n';
    rc = 1;
  } catch (...) {
    std::cout.flush();
    std::cerr << name << ": stopped by an unexpected error\n";
    rc = 1;
  }
  std::cout.flush();
  RemovePrivateLogFolder();
  return rc;
}

}  // namespace tooling
