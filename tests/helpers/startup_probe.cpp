// startup_probe: a program of its own for the start-up tests. It starts as
// every program does (identity record, command line, ProgramInitialization,
// SetUpCompany) and prints the settings start-up left, one per line as
// name=[value]. Like the main menu it takes "-S" as its fifth parameter to
// use the simple sign-on. STARTUP_PROBE_CODE in the environment replaces
// its program code; STARTUP_PROBE_QUIET passes CF problems over silently;
// STARTUP_PROBE_SIGNON_AGAIN signs on a second time after the company
// set-up, as the conversion program does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/globals.h"
#include "core/startup.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "files/startupcf.h"
#include "platform/halt.h"

namespace {
void Show(const char* name, const std::string& value) { std::printf("%s=[%s]\n", name, value.c_str()); }
}  // namespace

int main(int argc, char** argv) {
  ProgramInfo.ProgramCode = "vtXX97  ";
  ProgramInfo.Version = "d.02b";
  ProgramInfo.Author = "Probe";
  ProgramInfo.Title = "Start-up Probe";
  ProgramInfo.DateWritten = "01 Mar 2024";
  ProgramInfo.DateRevised = "05 Mar 2024";
  if (const char* code = std::getenv("STARTUP_PROBE_CODE")) ProgramInfo.ProgramCode = code;
  SetCommandLine(argc, argv);
  if (ParameterCount() >= 5 && Parameter(5) == "-S") UseSecurityFile = 0;
  CreateGlobalFileObjects();
  RegisterStartupFileRoutines();
  ProgramInitialization(std::getenv("STARTUP_PROBE_QUIET") == nullptr);
  SetUpCompany(0);
  if (std::getenv("STARTUP_PROBE_SIGNON_AGAIN")) SignOnUser();

  Show("UserCode", UserCode);
  Show("UserLevel", std::string(1, static_cast<char>(UserLevel ? UserLevel : ' ')));
  Show("UserRights", UserRights);
  Show("CompanyCode", CompanyCode);
  Show("CFKey", CFKey);
  Show("CurrDir", CurrDir);
  Show("SysDir", SysDir);
  Show("SystemCode", SystemCode);
  Show("CurrencyCode", CurrencyCode);
  Show("DataPath", CF.Calc.DataPath);
  Show("RunFlags", std::to_string(ProgramInfo.RunFlags));
  Show("SwitchN", std::to_string(SwitchN));
  Show("SwitchRA", std::to_string(SwitchRA));
  Show("VersionText", ProgramInfo.VersionText);
  Show("VersionNumber", std::to_string(ProgramInfo.VersionNumber));
  Show("RunDateText", RunDateText);
  Show("StartDirectory", ProgramInfo.StartDirectory);
  std::fflush(stdout);
  platform::Halt(platform::kExitOk);
}
