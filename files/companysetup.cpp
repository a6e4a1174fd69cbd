// The company set-up file SetUp.CNF, the company's paths and the file-name macros.
#include "files/companysetup.h"

#include <cctype>
#include <cstdio>

#include "core/cnf.h"
#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/pathutil.h"
#include "core/runlog.h"
#include "core/sixbit.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/startupcf.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

// Turns the code in CompanyCode into the settings, paths and names the program works with.
// SetUpCompany runs the steps: it checks the code, gives the CF record its defaults, has
// ReadCompanySetUp pass each set-up line to ApplyCompanySetUpLine, then expands the CF paths and
// finds the name. The order matters, because set-up lines write over CF defaults and may change
// the ceding code that goes into SystemCode and the name lookup. Results stay in globals such as
// CompanySetUp and CF. Fatal problems close the run log and end the program.
tCompanySetUp CompanySetUp;
std::string CompanyName;
std::string ForeignSetting;
tCompanyNameLookup CompanyNameLookup = nullptr;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string SetupTrimRight(std::string s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  s.resize(n);
  return s;
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Characters 1 and 2 of a value, each upper-cased; a missing one is a blank.
std::string TwoUpper(const std::string& value) {
  std::string s = value.substr(0, 2);
  s.resize(2, ' ');
  s[0] = Upper(s[0]);
  s[1] = Upper(s[1]);
  return s;
}

bool StartsWith(const std::string& text, const std::string& word) { return text.compare(0, word.size(), word) == 0; }

// A ceding company code may stand in a file name (SystemCode "??"): it must
// not carry a separator, a drive colon or a control character.
bool IsSafeNamePiece(const std::string& code) {
  for (char c : code)
    if (IsSeparator(c) || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

std::string SetUpFileName() { return platform::JoinPath(platform::JoinPath(CurrDir, CompanyCode), "SetUp.CNF"); }

// Closes the run log with `text` and ends the program. The closing words
// say " Processing Incomplete". With a name the log is opened under it
// first; otherwise a log that is not open yet gets its default name.
[[noreturn]] void FinishLogAndHalt(const std::string& logName, const std::string& text, int exitCode) {
  ProcessingComplete = 0;
  if (!logName.empty()) Log.Open(logName);
  Log.Finish(text);
  // An unattended run says why it stops on standard error as well.
  if (platform::CurrentUiMode() == platform::UiMode::Unattended)
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, SetupTrimRight(ProgramInfo.ProgramCode),
                              text + " (run log " + Log.FileName + ")");
  platform::Halt(exitCode);
}

}  // namespace

// ---- Reading SetUp.CNF ------------------------------------------------------

int32_t ReadWholeNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t n = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    any = true;
    n = n * 10 + (text[i++] - '0');
    // The cap is one above INT32_MAX so that -2147483648 can still be reached; "2147483650" ends
    // as 2147483647, and a long run of digits cannot overflow the 64-bit sum.
    if (n > 2147483648LL) n = 2147483648LL;  // kept inside 32 bits below
  }
  if (!any) return 0;
  if (negative) return static_cast<int32_t>(-n < INT32_MIN ? INT32_MIN : -n);
  return static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n);
}

int32_t DayBeforeDate(int32_t date) {
  if (date <= 0) return 0;
  int32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
  // Within a month plain subtraction is enough: 20240315 gives 20240314. Only day 0 or 1 needs the
  // month before: 20240301 gives 20240229 and 20240101 gives 20231231.
  if (day >= 2) return date - 1;
  month -= 1;
  if (month < 1) {
    month = 12;
    year -= 1;
  }
  // A month beyond 12 is pulled back before DaysInMonth sees it: 20241501 gives 20241231.
  if (month > 12) month = 12;
  return year * 10000 + month * 100 + DaysInMonth(static_cast<uint8_t>(month), year);
}

bool ApplyCompanySetUpLine(const std::string& key, const std::string& value) {
  tCompanySetUp& s = CompanySetUp;
  if (StartsWith(key, "INITIAL DATE")) {
    s.InitialDate = DayBeforeDate(ReadWholeNumber(SetupTrimRight(value)));
  } else if (StartsWith(key, "STATE CODES")) {
    s.StateCodes = value;
  } else if (StartsWith(key, "PREPROCESSFLAG")) {
    s.PreprocessFlag = value.substr(0, 2);
  } else if (StartsWith(key, "EKRE02 RPT MODE")) {
    // The mode goes into the CF record, so the reset of CompanySetUp in ReadCompanySetUp does not
    // undo it.
    CF.SetRunModeText(value);
    s.ReportModeGiven = 1;
  } else if (StartsWith(key, "REINSURER")) {
    s.ReinsurerCode = TwoUpper(value);
  } else if (StartsWith(key, "CEDING COMPANY")) {
    const std::string code = TwoUpper(value);
    if (IsSafeNamePiece(code)) {
      s.CedingCompanyCode = code;
    } else {
      platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, ProgramInfo.ProgramCode,
                                SetupTrimRight(ProgramInfo.ProgramCode) + ":ERROR The CEDING COMPANY code \"" + code +
                                    "\" of " + SetUpFileName() +
                                    " holds a character that may not stand in a file name; the code " +
                                    s.CedingCompanyCode + " is kept.");
    }
  } else if (StartsWith(key, "EXCESS CORRIDOR")) {
    s.ExcessCorridor = ReadWholeNumber(value);
  } else if (StartsWith(key, "VL10 SPREADSHEET")) {
    s.SpreadsheetFlag = !value.empty() && value[0] == 'D';
  } else if (StartsWith(key, "FOREIGN")) {
    ForeignSetting = value;
  } else if (key.size() >= 16 && key.compare(7, 9, "TESTCOLOR") == 0) {
    // The length test above comes first because compare throws when its start lies beyond the end
    // of a short key.
    if (!value.empty()) s.TestColourLetter = Upper(value[0]);
  } else if (StartsWith(key, "ARCHIVE")) {
    SetArchiveFromCNF(value);
  } else if (StartsWith(key, "ADDITIONAL CED")) {
    // Trimmed before the cut, so leading blanks do not use up the 30 characters.
    s.AdditionalCedingCompanies = TrimBlanks(value).substr(0, 30);
  } else if (StartsWith(key, "ACCRUALSTART")) {
    s.AccrualStartDate = ReadWholeNumber(SetupTrimRight(value));
  } else {
    return false;
  }
  return true;
}

void ReadCompanySetUp() {
  // Two values outlive the reset: the colour, and the ceding code as the fallback for a
  // CompanyCode longer than two characters.
  const uint8_t colour = CompanySetUp.ColourNumber;
  const std::string ceding = CompanySetUp.CedingCompanyCode;
  CompanySetUp = tCompanySetUp();
  CompanySetUp.ColourNumber = colour;
  CompanySetUp.CedingCompanyCode = ceding;
  if (CompanyCode.size() <= 2) {
    // The company's own code is the starting value, set before the file is read so that a CEDING
    // COMPANY line can replace it. Company "A" gives "A" and a blank, an empty code two blanks.
    CompanySetUp.CedingCompanyCode = CompanyCode == "." ? ".." : CompanyCode;
    CompanySetUp.CedingCompanyCode.resize(2, ' ');
  }

  if (CompanyCode != ".") {
    const std::string name = SetUpFileName();
    tCFGClass cfg;
    if (!cfg.Open(name, false)) FinishLogAndHalt("", "No SetUp.CNF: " + name, platform::kExitFatal);
    while (!cfg.Eof()) {
      cfg.ReadLine();
      ApplyCompanySetUpLine(cfg.Key, cfg.Value);
    }
    cfg.Close();
  }

  if (CompanySetUp.TestColourLetter == 'L') CompanySetUp.ColourNumber = 2;
  else if (CompanySetUp.TestColourLetter == 'Y') CompanySetUp.ColourNumber = 1;
}

// ---- The CF record made the company's --------------------------------------

std::string MasterDirectoryName() {
  if (TrimBlanks(CurrDir).empty()) return "";
  const std::string& dir = CurrDir;
  if (dir.size() < 2) return "";
  // The last character is dropped without a look, so CurrDir must end in a separator. "..\data\"
  // has 8 characters; the search stops at index 2 and takes 4 characters from index 3, "data".
  size_t i = dir.size() - 1;  // from the next-to-last character backwards
  while (i > 0) {
    --i;
    if (dir[i] == ':' || IsSeparator(dir[i])) return dir.substr(i + 1, dir.size() - 1 - (i + 1));
  }
  return dir.substr(0, dir.size() - 1);
}

std::string NormalizeFolder(const std::string& folder) {
  std::string f = folder;
  // An empty folder gets no separator, since a lone one would mean the root; nor does "C:", since
  // "C:\" is the root of the drive and not its current folder.
  if (!f.empty() && f.back() != ':' && !IsSeparator(f.back())) {
    // The separator the folder already uses; "/" when it has none.
    const bool backslashes = f.find('\\') != std::string::npos && f.find('/') == std::string::npos;
    f += backslashes ? '\\' : '/';
  }
  return NormalizePath(f);
}

void SetCFDefaults() {
  if (CF.NotFound) CF.SetRunModeText("Monthly");
  // Copied from the template on each call because ExpandCFDirectories expands the name in place;
  // the template itself is not expanded there and keeps its macros.
  CF.Used.Text[kCFUsedTXDatabaseName] = CF.Used.Text[kCFUsedTXDatabaseTemplate];
  CF.Used.DirectoryCode = MasterDirectoryName().substr(0, 8);
}

void ExpandCFDirectories(int32_t runDate) {
  std::string& dataPath = CF.Used.Text[kCFUsedDataPath];
  // Starts again from CF.Calc on each call; the loop below expands the macros only after the
  // folder has been resolved.
  dataPath = ResolveDirectory(NormalizeFolder(CF.Calc.DataPath));
  if (size_t at = SystemCode.find("??"); at != std::string::npos)
    SystemCode.replace(at, 2, CompanySetUp.CedingCompanyCode.substr(0, 2));
  for (int i : {kCFUsedDataPath, kCFUsedStatementHeader, kCFUsedTXDatabaseName, kCFUsedTransactionTemplate,
                kCFUsedMarkerFile})
    CF.Used.Text[i] = ExpandFileNameMacros(CF.Used.Text[i], runDate);
}

bool IsValidCompanyCode(const std::string& code) {
  if (code.empty() || code == ".") return true;
  if (code.size() != 2) return false;
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '$') return false;
  return true;
}

void HaltNoCompanyDirectory() {
  CompanyCode.clear();
  // Without its configuration record the company cannot be looked for: that is the reason.
  FinishLogAndHalt(TemporaryDirectory + "Log.vtx",
                   (CFOpenProblem.empty() ? "Company directory not found" : CFOpenProblem) + ", program will HALT",
                   platform::kExitFatal);
}

void SetUpCompany(int32_t runDate) {
  if (CompanyCode == "??") HaltNoCompanyDirectory();
  if (!IsValidCompanyCode(CompanyCode)) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, ProgramInfo.ProgramCode,
                              SetupTrimRight(ProgramInfo.ProgramCode) + ":ERROR The company code \"" + CompanyCode +
                                  "\" is not valid: a company code is two letters, digits or \"$\".");
    FinishLogAndHalt("", "Invalid company code", platform::kExitBadCommandLine);
  }
  // Must come before the set-up file is read: an EKRE02 RPT MODE line writes over the run mode,
  // and the "Monthly" default would otherwise replace the file's choice.
  SetCFDefaults();
  if (!CompanyCode.empty()) ReadCompanySetUp();
  // A run date of 0 goes on, but "MMYY" then stays in the paths, because it needs a date above 0.
  if (runDate < 0) return;
  ExpandCFDirectories(runDate);
  const std::string& ceding = CompanySetUp.CedingCompanyCode;
  if (ceding == "." || ceding == "..") CompanyName = "*";
  else CompanyName = CompanyNameLookup ? CompanyNameLookup(ceding) : std::string();
  if (CompanyName.size() > 50) CompanyName.resize(50);
  if (ceding != "..") CF.Used.Text[kCFUsedDataPath] = ExpandShortPath(CF.Used.Text[kCFUsedDataPath]);
  MessageOptions.CFDataPath = CF.Used.Text[kCFUsedDataPath];
}

// ---- File-name macros --------------------------------------------------------

std::string ExpandFileNameMacros(const std::string& pattern, int32_t date) {
  std::string s = pattern;

  if (size_t at = s.find("MMYY"); at != std::string::npos && date > 0) {
    char digits[16];
    // For 20030415 this is 4 * 100 + 3 = 403, printed as "0403".
    std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(date / 100 % 100 * 100 + date / 10000 % 100));
    s.replace(at, 4, digits);
  }

  if (size_t at = s.find('?'); at != std::string::npos) {
    if (CompanyCode == ".") {
      s.erase(at, 3);
    } else {
      // A company code shorter than two characters leaves out what it lacks.
      for (size_t k = 0; k < 2 && at != std::string::npos; ++k) {
        if (k < CompanyCode.size()) {
          s[at] = CompanyCode[k];
          at = s.find('?', at + 1);
        } else {
          s.erase(at, 1);
          at = s.find('?', at);
        }
      }
    }
  }

  // The search goes on behind the "vtx" just put in, and every star is replaced: "*.*" gives
  // "vtx.vtx".
  for (size_t at = s.find('*'); at != std::string::npos; at = s.find('*', at + 3)) s.replace(at, 1, "vtx");

  for (char& c : s)
    if (static_cast<unsigned char>(c) == 253) c = static_cast<char>(178);

  if (size_t at = s.find("--"); at != std::string::npos) {
    // The third and fourth characters of the program code decide: "EKRE02" gives "RE" and so "TX".
    // A code shorter than four characters gives "VL".
    std::string pair = ProgramInfo.ProgramCode.size() >= 4 ? ProgramInfo.ProgramCode.substr(2, 2) : "";
    for (char& c : pair) c = Upper(c);
    const std::string letters = pair == "RE" ? "TX" : (pair == "TX" || pair == "RM") ? pair : "VL";
    s.replace(at, 2, letters);
  }
  return s;
}

// ---- The packed CF key -------------------------------------------------------

std::string UnpackCFKey(const uint8_t packed[9]) {
  std::string key(12, ' ');
  for (int g = 0; g < 3; ++g) key.replace(size_t(g) * 4, 4, Unpack4Chars(packed + g * 3, false).substr(0, 4));
  return key;
}

void PackCFKey(uint8_t packed[9]) {
  std::string key = CF.Calc.Key;
  // Padding to 12 keeps each group at four characters; with a key shorter than 8, substr would
  // throw for the last group.
  key.resize(12, ' ');
  for (int g = 0; g < 3; ++g) Pack4Chars(std::string_view(key).substr(size_t(g) * 4, 4), packed + g * 3);
}
