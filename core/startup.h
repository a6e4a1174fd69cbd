// How every program begins. Its start-up unit fills ProgramInfo with its
// own constants, hands over the command line (SetCommandLine) and calls
// ProgramInitialization, which reads the command line, System.CNF and the
// switches, signs the user on, selects the configuration (CF) record and
// the company, and leaves the process-wide settings of core/globals.h.
// The program then reads the company's SetUp.CNF (SetUpCompany), opens its
// run log and reads its own parameters.
//
// Command line (parameters from 1; a missing one counts as absent):
//   1  user code: its first three characters, upper-cased; exactly "H",
//      "h", "-h", "-H" or "--help" shows the program's help (from the system
//      folder that System.CNF names) and ends; absent, or beginning with a
//      blank or "?", lets the user sign on. A switch in this place is no
//      user code (the user signs on).
//   2  company code: its first two characters, upper-cased; "?" or absent
//      lets the user choose; beginning with "N/A" (any case): no company
//   3  CF key: absent, empty or beginning with "?" takes the first complete
//      configuration; it may also name a CNF file read when there is no CF
//      file
//   4+ the program's own parameters
//   any parameter beginning with "-", "/" or "\" is a switch: second letter
//      "N" sets SwitchN; exactly "-RA" sets SwitchRA; "VER" behind any of
//      the three writes the version file T$Ver.csv and ends (exit 0).
// User and company codes are checked before they become part of any path:
// letters, digits and "$" only (a company code has two); others end the
// program with a message (exit kExitBadCommandLine).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Parameter 0 becomes ProgramPath, parameters 1 .. n ProgramParameters.
void SetCommandLine(int argc, char** argv);
// The same for a run taken as a routine: `commandLine` holds parameter 0
// (the program's path) first.
void SetCommandLine(const std::vector<std::string>& commandLine);
// Parameter n (from 1); empty when absent.
std::string Parameter(size_t n);
size_t ParameterCount();

// What start-up needs of the configuration file and the company
// directories. The files layer supplies them (files/startupcf.h,
// RegisterStartupFileRoutines, which every program's start-up unit calls).
struct tStartupFileRoutines {
  // Selects the CF record by the key (parameter 3), reporting problems
  // when `report` is set.
  void (*OpenCFFile)(const std::string& key, bool report) = nullptr;
  // The company chosen among the sub-directories of `directory`.
  std::string (*ChooseCompany)(const std::string& directory) = nullptr;
  // Puts CompanyCode into the CF data path and into SystemCode.
  void (*PutCompanyIntoPaths)() = nullptr;
};
extern tStartupFileRoutines StartupFileRoutines;

// The shared start-up. `reportCF` says whether problems with the CF file
// are shown to the user (main menu, print-file viewer) or passed over.
void ProgramInitialization(bool reportCF);

// The number and date formats stay those of the "C" locale: texts the
// suite writes do not change with the user's language settings.
void SetLocale();
// OSPlatform := 0 (the NT family).
void SetOSPlatform();
// Starts the run clock: ProgramInfo's run fields, StartSecondOfDay,
// RunDateText ("13-Dec-2026 at 08:41:07 pm").
void SetRunDateTime();
// Scans every parameter for the switches above.
void ReadSwitches();
// The one line of T$Ver.csv: eight quoted fields separated by commas.
std::string VersionFileLine();
// Writes TemporaryDirectory + "T$Ver.csv" and ends the process (exit 0);
// a file that cannot be written is reported and the exit code is not 0.
[[noreturn]] void WriteVersionFile();
// The user code of parameter 1 (steps above); ends the program when it is
// not usable in a file name.
void TakeUserCode();
// The sign-on step: StartDirectory, the version parts, the directories
// when they are missing, the sign-on itself when no user code is known
// yet, and the ">>>" line of the "Files" trace.
void SignOnUser();
// True when CurrDir or SysDir is not an existing directory. Relative
// folders are taken from the folder the program started in: "./" (and an
// empty text) is that folder.
bool ProgramDirsMissing();

// A company code that may become part of a path: exactly two of "A".."Z",
// "a".."z", "0".."9" and "$".
bool IsSafeCompanyCode(const std::string& code);
// The company: from parameter 2 ("N/A" gives ".", a code whose directory
// under CurrDir is missing gives "??"), or the choice among CurrDir's
// company directories.
void SelectCompany();
