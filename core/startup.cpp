/*
 * Takes a program from its raw command line to a signed-on user and a selected company.
 * ProgramInitialization runs the steps in a fixed order, and they pass results on through
 * process-wide settings: SetCommandLine must have filled ProgramParameters beforehand,
 * TakeUserCode and SignOnUser settle UserCode, and SelectCompany settles CompanyCode. The
 * configuration file and the company choice are reached through the function pointers in
 * StartupFileRoutines, so those must be set first. Help, the version file and unusable codes do
 * not return to the caller but end the process through platform::Halt.
 */
#include "core/startup.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/cnf.h"
#include "core/dates.h"
#include "core/directories.h"
#include "core/globals.h"
#include "core/helpfile.h"
#include "core/language.h"
#include "core/login.h"
#include "core/runlog.h"
#include "core/security.h"
#include "core/signon.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

tStartupFileRoutines StartupFileRoutines;

namespace {

std::string StartupWithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// A lone "-", "/" or "\" counts as a switch here, so it is not taken as a user code, although
// ReadSwitches passes over it for want of a second letter.
bool IsSwitch(const std::string& p) { return !p.empty() && (p[0] == '-' || p[0] == '/' || p[0] == '\\'); }

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

[[noreturn]] void RefuseCommandLine(const std::string& text) {
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, SignOnBoxCaption(), text);
  platform::Halt(platform::kExitBadCommandLine);
}

// An empty folder text is the folder the program started in, as "./" is.
bool DirectoryThere(const std::string& dir) {
  // Trailing separators are dropped before the lookup, but the last character is kept so that "/"
  // remains the root directory.
  std::string d = dir.empty() ? "." : dir;
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return platform::DirectoryExists(platform::FindExisting(d));
}

// The path the program runs from (parameter 0 made absolute).
std::string ProgramFilePath() {
  std::error_code ec;
  // The link names the real program file even when the program was started through another link or
  // a bare name. If it cannot be read, parameter 0 is returned just as it was handed over.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.string();
  return ProgramPath;
}

// 'dd-mmm-yyyy" at "h:nn:s am/pm' of the program file's date.
std::string ProgramFileDateText() {
  std::error_code ec;
  auto ft = std::filesystem::last_write_time(ProgramFilePath(), ec);
  // An unreadable file date gives an empty text, so the version line keeps its eight fields.
  if (ec) return "";
  auto sys = std::chrono::file_clock::to_sys(ft);
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(sys));
  std::tm tm{};
  localtime_r(&t, &tm);
  // Hours 0 and 12 both show as 12, and 13 shows as 1; am or pm is taken from the 24-hour value.
  int h12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  return Two(tm.tm_mday) + "-" + MonthName(tm.tm_mon + 1).substr(0, 3) + "-" + std::to_string(tm.tm_year + 1900) +
         " at " + std::to_string(h12) + ":" + Two(tm.tm_min) + ":" + std::to_string(tm.tm_sec) + " " +
         (tm.tm_hour < 12 ? "am" : "pm");
}

void ClearRunClock() {
  ProgramInfo.RunStart = 0;
  ProgramInfo.RunMonth = ProgramInfo.RunDay = ProgramInfo.RunYear = ProgramInfo.RunWeekday = 0;
  ProgramInfo.RunHour = ProgramInfo.RunMinute = ProgramInfo.RunSecond = ProgramInfo.RunMillisecond = 0;
  ProgramInfo.RunStartHundredths = 0;
  ProgramInfo.WeekdayName.clear();
}

// Runs ahead of the normal clock and configuration steps, so it does for itself the little that
// help needs. It never returns, and ProgramInitialization relies on that to skip the sign-on.
void HelpMode() {
  // Help mode shows the help text and ends: it writes no run log and no
  // trace (neither configuration nor company is known yet, so they could
  // only land in whatever folder the program was started from). The help
  // file is in the system folder, which System.CNF names: that file is read
  // (only read) first, so help shows in an installation's folder.
  SetRunDateTime();
  if (platform::FileExists("System.CNF")) ReadCNFFile("System.CNF");
  // The help file is read as in Turbo Mode: its opening is not traced.
  ProgramInfo.RunFlags = kRunTurboMode;
  // A program without an identity record has the topic of its file's name
  // (the file itself, whatever link it was started through).
  std::string topic = StartupWithoutBlanks(ProgramInfo.ProgramCode);
  if (topic.empty()) topic = std::filesystem::path(ProgramFilePath()).filename().string();
  ShowProgramHelp(topic);
  platform::Halt(platform::kExitOk);
}

// "H" or "h" as parameter 1, and the usual help switches "-h" and "--help".
bool AsksForHelp(const std::string& p) { return p == "H" || p == "h" || p == "-h" || p == "-H" || p == "--help"; }

}  // namespace

// ---- Command line -------------------------------------------------------------------

void SetCommandLine(int argc, char** argv) {
  std::vector<std::string> commandLine;
  // A null entry becomes an empty text instead of being dropped, so the parameters after it keep
  // their numbers.
  for (int i = 0; i < argc; ++i) commandLine.push_back(argv[i] ? argv[i] : "");
  SetCommandLine(commandLine);
}

void SetCommandLine(const std::vector<std::string>& commandLine) {
  ProgramPath = commandLine.empty() ? "" : commandLine.front();
  // Without even a parameter 0, begin() + 1 would lie past the end, so the range then starts at
  // end() and the list comes out empty.
  ProgramParameters.assign(commandLine.empty() ? commandLine.end() : commandLine.begin() + 1, commandLine.end());
}

std::string Parameter(size_t n) {
  return n >= 1 && n <= ProgramParameters.size() ? ProgramParameters[n - 1] : std::string();
}

size_t ParameterCount() { return ProgramParameters.size(); }

// ---- Start-up -----------------------------------------------------------------------

void ProgramInitialization(bool reportCF) {
  // The order matters. The user code is taken before SignOnUser, which asks for one only when it
  // is still blank, and the run clock is set before ReadSwitches because the version file contains
  // RunDateText. The company is selected before PutCompanyIntoPaths, which uses CompanyCode.
  SetBuiltInSettings();
  SetLocale();
  if (ParameterCount() >= 1 && AsksForHelp(Parameter(1))) HelpMode();
  ClearRunClock();
  TakeUserCode();
  SetRunDateTime();
  SetOSPlatform();
  ReadSystemCNF();
  ReadSwitches();
  SignOnUser();
  // Calling an unset function pointer would be undefined behaviour, so a program that registered
  // none, or only some, ends here with a message.
  if (!StartupFileRoutines.OpenCFFile || !StartupFileRoutines.ChooseCompany ||
      !StartupFileRoutines.PutCompanyIntoPaths) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, SignOnBoxCaption(),
                              "The configuration file routines are not part of this program.");
    platform::Halt(platform::kExitFatal);
  }
  StartupFileRoutines.OpenCFFile(ParameterCount() > 2 ? Parameter(3) : std::string(), reportCF);
  SelectCompany();
  StartupFileRoutines.PutCompanyIntoPaths();
  Language.ClearTables();
}

void SetLocale() { std::setlocale(LC_ALL, "C"); }

void SetOSPlatform() {
  OSPlatform = 0;
  ProgramInfo.OSPlatform = 0;
}

void SetRunDateTime() {
  platform::DateTime t = platform::Now();
  // The date as one number, yyyymmdd: 13 December 2026 gives 20261213. DateToDateTime turns it
  // into days, and the time of day is added as a fraction of 86400 seconds, so 18:00 adds 0.75.
  int32_t date = t.year * 10000 + t.month * 100 + t.day;
  ProgramInfo.RunStart =
      DateToDateTime(date) + ((t.hour * 60.0 + t.minute) * 60.0 + t.second + t.millisecond / 1000.0) / 86400.0;
  ProgramInfo.RunWeekday = static_cast<uint16_t>(t.weekday);
  ProgramInfo.RunYear = static_cast<uint16_t>(t.year);
  ProgramInfo.RunMonth = static_cast<uint16_t>(t.month);
  ProgramInfo.RunDay = static_cast<uint16_t>(t.day);
  ProgramInfo.RunHour = static_cast<uint16_t>(t.hour);
  ProgramInfo.RunMinute = static_cast<uint16_t>(t.minute);
  ProgramInfo.RunSecond = static_cast<uint16_t>(t.second);
  ProgramInfo.RunMillisecond = static_cast<uint16_t>(t.millisecond);
  // Hundredths of a second since midnight: 20:41:07.250 gives 74467 seconds and so 7446725. The
  // last digit of the milliseconds is cut off, not rounded.
  ProgramInfo.RunStartHundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.millisecond / 10;
  StartSecondOfDay = t.hour * 3600 + t.minute * 60 + t.second;
  ProgramInfo.WeekdayName = DayName(t.weekday).substr(0, 9);
  int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  RunDateText = Two(t.day) + "-" + MonthName(t.month).substr(0, 3) + "-" + std::to_string(t.year) + " at " +
                Two(h12) + ":" + Two(t.minute) + ":" + Two(t.second) + " " + (t.hour < 12 ? "am" : "pm");
  RunDateText = RunDateText.substr(0, 35);
}

void ReadSwitches() {
  // Looks at every parameter, including the places of the user code, company and CF key.
  // Upper-casing first lets "-ver" and "/VER" work alike.
  for (size_t i = 1; i <= ParameterCount(); ++i) {
    std::string p = UpperAscii(Parameter(i));
    if (!IsSwitch(p) || p.size() < 2) continue;
    // Only the second letter counts here, so "/n" and "-NEW" both set SwitchN, while SwitchRA
    // needs the whole text "-RA" with a hyphen.
    if (p[1] == 'N') SwitchN = 1;
    if (p[1] == 'R' && p == "-RA") SwitchRA = 1;
    // WriteVersionFile ends the process, so the parameters behind this one are not scanned and
    // nobody is signed on.
    if (p[1] == 'V' && p.substr(1) == "VER") WriteVersionFile();
  }
}

std::string VersionFileLine() {
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  return q(ProgramFilePath()) + "," + q(ProgramInfo.ProgramCode) + "," + q(ProgramInfo.Version) + "," +
         q(ProgramInfo.Title) + "," + q(ProgramInfo.DateWritten) + "," + q(ProgramInfo.DateRevised) + "," +
         q(ProgramFileDateText()) + "," + q(RunDateText);
}

void WriteVersionFile() {
  std::string name = platform::ToPosixPath(TemporaryDirectory + "T$Ver.csv");
  std::string existing = platform::FindExisting(name);
  // A file already there is replaced under the name FindExisting found it by, so no second one
  // appears beside it.
  if (platform::FileExists(existing)) name = existing;
  std::string line = VersionFileLine() + "\r\n";
  // Written whole, then put under its name: never half a line under it.
  platform::tOutputFile out;
  // Each step runs only if the one before succeeded, so Commit is not reached after a failed or
  // partial write.
  bool ok = out.Begin(name).Ok() && out.Append(line.data(), line.size()).Ok() && out.Commit().Ok();
  if (!ok) {
    out.Abandon();
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, SignOnBoxCaption(),
                              "The version file " + name + " cannot be written.");
    platform::Halt(platform::kExitFatal);
  }
  platform::Halt(platform::kExitOk);
}

void TakeUserCode() {
  // Three blanks mean that no user is known yet, the state SignOnUser tests for.
  UserCode = "   ";
  if (ParameterCount() >= 1 && !IsSwitch(Parameter(1))) {
    // Padding before the cut makes the code exactly three characters even for short input: "ab"
    // gives "AB " and "abcd" gives "ABC".
    std::string code = UpperAscii((Parameter(1) + "   ").substr(0, 3));
    if (code[0] != ' ' && code[0] != '?') {
      if (!IsValidUserCode(code))
        RefuseCommandLine("User code " + Parameter(1) +
                          " is not valid: a user code is one to three letters, digits or \"$\".");
      UserCode = code;
    }
  }
  // When characters 5 and 6 of the program code are "19", as in "ABCD19", the letters of the user
  // code become small: "AB1" turns into "ab1". The size test comes first because substr throws
  // when its start lies past the end.
  if (ProgramInfo.ProgramCode.size() >= 6 && ProgramInfo.ProgramCode.substr(4, 2) == "19") {
    for (auto& c : UserCode)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  ProgramInfo.UserCode = UserCode;
}

bool ProgramDirsMissing() { return !DirectoryThere(CurrDir) || !DirectoryThere(SysDir); }

void SignOnUser() {
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  while (cwd.size() > 1 && cwd.back() == '/') cwd.pop_back();
  ProgramInfo.StartDirectory = cwd;
  Log.Written = 0;
  const std::string& v = ProgramInfo.Version;
  // Characters 3 and 4 of the version are its number and character 5 its letter, counted from "a"
  // as 0: "1.05c" gives 5, 2 and the text "05c". A shorter version leaves the three fields as they
  // were.
  if (v.size() >= 5) {
    bool digits = v[2] >= '0' && v[2] <= '9' && v[3] >= '0' && v[3] <= '9';
    ProgramInfo.VersionNumber = digits ? static_cast<uint8_t>((v[2] - '0') * 10 + (v[3] - '0')) : 0;
    ProgramInfo.VersionLetter = static_cast<uint8_t>(v[4] - 'a');
    ProgramInfo.VersionText = v.substr(2, 3);
  }
  // Missing program directories: the current directory stands in for both;
  // nobody is signed on without the sign-on.
  if (ProgramDirsMissing()) {
    CurrDir = "./";
    SysDir = "./";
  }
  // Must follow the directory replacement above, since AskInitials checks against a file in the
  // system directory. A code accepted from parameter 1 skips both forms of sign-on.
  if (UserCode.empty() || UserCode[0] == ' ' || UserCode[0] == '?') {
    if (UseSecurityFile) {
      Login();
    } else {
      AskInitials();
    }
  }
  // Written only after the sign-on because the trace file's name carries the user code.
  WriteTrace(">>>" + StartupWithoutBlanks(ProgramInfo.ProgramCode) + " " + ProgramInfo.Version + " " + RunDateText,
             "Files");
}

// ---- Company ------------------------------------------------------------------------

bool IsSafeCompanyCode(const std::string& code) {
  // The exact length and the narrow character set keep separators and dots out of the paths built
  // from the code; "..", for one, is refused.
  if (code.size() != 2) return false;
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$')) return false;
  return true;
}

void SelectCompany() {
  if (ParameterCount() >= 2 && Parameter(2) != "?") {
    std::string p = UpperAscii(Parameter(2));
    // Tested before the cut to two characters, because "N/" would fail the company code check and
    // end the program.
    if (p.substr(0, 3) == "N/A") {
      CompanyCode = ".";
      return;
    }
    std::string code = p.substr(0, 2);
    if (!IsSafeCompanyCode(code))
      RefuseCommandLine("Company code " + Parameter(2) +
                        " is not valid: a company code is two letters, digits or \"$\".");
    CompanyCode = code;
    if (!DirectoryThere(CurrDir + code)) CompanyCode = "??";
    return;
  }
  CompanyCode = StartupFileRoutines.ChooseCompany(CurrDir).substr(0, 8);
  if (!CompanyCode.empty() && CompanyCode != "." && CompanyCode != "??" && !IsSafeCompanyCode(CompanyCode)) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, SignOnBoxCaption(),
                              "The company directory " + CompanyCode +
                                  " is no company: a company code is two letters, digits or \"$\".");
    platform::Halt(platform::kExitFatal);
  }
}
