// A small program that runs like one of the suite's programs from start to
// halt, for the run log and operator message tests.
//
//   messages_probe user company cf-key [more parameters]
//
// It runs in the current directory, which is the system directory
// (ERRORS.VTX), the master directory and the place of the temporary folder
// "T$Temp". The environment chooses what it does:
//   PROBE_MODE      run    open the log, write the PROBE_MESSAGES, finish
//                   fatal  open the log, then fatal message 30
//                   halt   open the log and halt without finishing it
//                   early  fatal message 30 before any log was opened
//   PROBE_LOG       the log name given to Open (default "Log.VTX")
//   PROBE_MESSAGES  message lines separated by "|"
//   PROBE_FLAGS     the run flags (decimal)
//   PROBE_ABORT     "1" sets the abort flag
//   PROBE_COMPLETE  "0" leaves processing incomplete (default complete)
#include <cstdlib>
#include <string>

#include "core/globals.h"
#include "core/messages.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/paths.h"

namespace {
std::string Env(const char* name, const std::string& fallback = "") {
  const char* v = std::getenv(name);
  return v ? std::string(v) : fallback;
}
}  // namespace

int main(int argc, char** argv) {
  ProgramInfo.ProgramCode = "vtXX99  ";
  ProgramInfo.Version = "d.01a";
  ProgramPath = argv[0];
  for (int i = 1; i < argc; ++i) ProgramParameters.push_back(argv[i]);

  platform::DateTime now = platform::Now();
  ProgramInfo.RunYear = static_cast<uint16_t>(now.year);
  ProgramInfo.RunMonth = static_cast<uint16_t>(now.month);
  ProgramInfo.RunDay = static_cast<uint16_t>(now.day);
  ProgramInfo.RunHour = static_cast<uint16_t>(now.hour);
  ProgramInfo.RunMinute = static_cast<uint16_t>(now.minute);
  ProgramInfo.RunSecond = static_cast<uint16_t>(now.second);
  ProgramInfo.RunMillisecond = static_cast<uint16_t>(now.millisecond);
  ProgramInfo.RunStartHundredths = ((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.millisecond / 10;
  StartSecondOfDay = (now.hour * 60 + now.minute) * 60 + now.second;

  std::string here = platform::CurrentDirectory();
  SysDir = here;
  MasterDirectory = here;
  TemporaryDirectory = "T$Temp/";
  UserCode = argc > 1 ? std::string(argv[1]).substr(0, 3) : "   ";
  CompanyCode = argc > 2 ? argv[2] : "";
  CFKey = PadRight(argc > 3 ? argv[3] : "", 12);
  ProgramInfo.RunFlags = static_cast<uint16_t>(std::atoi(Env("PROBE_FLAGS", "0").c_str()));
  AbortFlag = Env("PROBE_ABORT") == "1" ? 1 : 0;
  ProcessingComplete = Env("PROBE_COMPLETE", "1") == "0" ? 0 : 1;

  std::string mode = Env("PROBE_MODE", "run");
  if (mode == "early") ReportError(true, 30, kNoteFatal, "ACCOUNTS.DAT~Data File");

  Log.Open(Env("PROBE_LOG", "Log.VTX"));
  if (mode == "fatal") ReportError(true, 30, 0, "ACCOUNTS.DAT~Data File");
  if (mode == "halt") platform::Halt(platform::kExitAborted);

  std::string messages = Env("PROBE_MESSAGES");
  size_t start = 0;
  while (start < messages.size()) {
    size_t bar = messages.find('|', start);
    if (bar == std::string::npos) bar = messages.size();
    Log.WriteMessage(messages.substr(start, bar - start));
    start = bar + 1;
  }
  Log.Finish("");
  platform::Halt(platform::kExitOk);
}
