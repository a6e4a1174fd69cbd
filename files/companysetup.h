// The company set-up: every company has its own directory under the data
// root CurrDir and in it a CNF file "SetUp.CNF" with the company's settings.
// SetUpCompany reads it into CompanySetUp, gives the CF record the defaults
// that depend on the company, turns the CF's paths into the company's paths
// and looks up the company name. ExpandFileNameMacros is also used by the
// statement file writers to build their file names.
//
// SetUp.CNF keys (matched on their first characters, first match wins):
//   INITIAL DATE      yyyymmdd; kept as the day before
//   STATE CODES       text
//   PREPROCESSFLAG    first two characters
//   EKRE02 RPT MODE   written over the start of the CF run mode text
//   REINSURER         two characters, upper-cased
//   CEDING COMPANY    two characters, upper-cased
//   EXCESS CORRIDOR   whole number
//   VL10 SPREADSHEET  "D..." sets the spreadsheet setting
//   FOREIGN           text
//   .......TESTCOLOR  (key characters 8-16) first character: L or Y
//   ARCHIVE           "S..." with or without "INFORCE"
//   ADDITIONAL CED    text, trimmed, 30 characters
//   ACCRUALSTART      whole number
#pragma once
#include <cstdint>
#include <string>

struct tCompanySetUp {
  uint8_t ReportModeGiven = 0;             // an "EKRE02 RPT MODE" line was read
  std::string StateCodes;                  // up to 255 characters
  int32_t InitialDate = 0;                 // the day before the "INITIAL DATE" value
  int32_t AccrualStartDate = 0;            // "ACCRUALSTART"
  std::string CedingCompanyCode = "  ";    // 2 characters; ".." for company "."
  std::string ReinsurerCode = "  ";        // 2 characters
  std::string PreprocessFlag = "  ";       // up to 2 characters
  std::string AdditionalCedingCompanies;   // up to 30 characters
  int32_t ExcessCorridor = 0;
  bool SpreadsheetFlag = false;
  char TestColourLetter = 'N';
  uint8_t ColourNumber = 0;                // 2 for "L", 1 for "Y"; otherwise kept
};

extern tCompanySetUp CompanySetUp;
// Name of CompanySetUp.CedingCompanyCode in the company file (50 characters at most).
extern std::string CompanyName;
// The "FOREIGN" value; kept when a set-up file has none.
extern std::string ForeignSetting;

// The company file's name lookup (code -> name; "*" for "." and ".."). The
// company file sets it when it is created; until then "." and ".." give "*"
// and other codes an empty name.
using tCompanyNameLookup = std::string (*)(const std::string& code);
extern tCompanyNameLookup CompanyNameLookup;

// Applies the current company (CompanyCode). A negative run date stops after
// the set-up file has been read; programs pass 0. Company "??" (directory
// missing) and a company code that may not become part of a path end the
// program.
void SetUpCompany(int32_t runDate);

// Resets CompanySetUp and reads CurrDir + CompanyCode + "/SetUp.CNF"
// (nothing is read for company "."). A set-up file that cannot be opened is
// reported (message 8002), the run log is closed and the program ends.
void ReadCompanySetUp();

// One SetUp.CNF line (key upper-cased, value as read) applied to CompanySetUp
// and the settings it changes. False when the key matches no keyword.
bool ApplyCompanySetUpLine(const std::string& key, const std::string& value);

// The two CF steps of SetUpCompany.
void SetCFDefaults();
void ExpandCFDirectories(int32_t runDate);

// Writes the closing log entry "Company directory not found, program will
// HALT" into TemporaryDirectory + "Log.vtx" and ends the program.
[[noreturn]] void HaltNoCompanyDirectory();

// File-name macros, in this order: the first "MMYY" becomes month and
// two-digit year of `date` (only for a date above 0); "?" the company code's
// characters (company "." deletes "??" and the separator behind it); "*"
// "vtx"; character 253 becomes 178; the first "--" "TX" (program code RE..),
// "TX"/"RM" (programs TX.., RM..) or "VL" (all others).
std::string ExpandFileNameMacros(const std::string& pattern, int32_t date);

// A non-empty folder gets a trailing separator, then "." and ".." steps are folded.
std::string NormalizeFolder(const std::string& folder);

// The last folder name of CurrDir ("..\data\" gives "data").
std::string MasterDirectoryName();

// The CF key between its 12-character text and its 9-byte packed form
// (three groups of four six-bit characters).
std::string UnpackCFKey(const uint8_t packed[9]);
void PackCFKey(uint8_t packed[9]);  // the key of the CF record in hand

// The whole number at the start of a text: leading blanks, an optional sign,
// digits up to the first other character; 0 when there are none.
int32_t ReadWholeNumber(const std::string& text);

// The day before a yyyymmdd date; a day of 0 or 1 gives the last day of the
// month before. 0 for a value of 0 or less.
int32_t DayBeforeDate(int32_t date);

// A company code that may become part of a path: two letters, digits or
// "$". The empty code and "." (no company) are accepted as well.
bool IsValidCompanyCode(const std::string& code);
