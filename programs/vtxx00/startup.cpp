// vtxx00: identity, start-up, access level, configuration check, key trace.
#include <QApplication>

#include <cctype>
#include <cstdio>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "files/indexfiles.h"
#include "files/startupcf.h"
#include "forms/choiceboxes.h"
#include "forms/formhooks.h"
#include "platform/paths.h"
#include "programs/vtxx00/lib/recordtemplate.h"
#include "programs/vtxx00/vtxx00.h"

// Brings the program up and settles what the session may do: it stores the command line, creates
// the shared file objects, sets up the company, then turns the fifth parameter into read-only or
// write mode. A separate step compares the third parameter with the configuration key or opens a
// choice box. The results stay in the globals defined here, which start out restrictive
// (read-only, configuration pending) until those steps change them. The last function only formats
// one line of the key trace.
bool ReadOnlyMode = true;
bool ConfigurationPending = true;
std::string CompanyDataRoot;

namespace {
uint16_t TemplateRecordLength() { return VTT.Loaded && VTT.RecordLength > 0 ? static_cast<uint16_t>(VTT.RecordLength) : 0; }
}  // namespace

// Takes leading blanks, one optional sign, then decimal digits, or hex digits after $, 0x or x. On
// false the level is left untouched; a prefix without digits and a trailing blank both end that
// way.
bool ReadAccessLevelText(const std::string& text, uint8_t& level) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return false;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int c = static_cast<unsigned char>(text[i]);
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    if (digit >= base) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Tested after each digit, so the 64-bit value cannot wrap however long the text is.
    if (value > 0xFFFFFFFFull) return false;  // beyond a 32-bit number
  }
  // Decimal ends at 2147483647, while hex may use all 32 bits. Only the low byte becomes the
  // level: 259 gives 3, 256 gives 0.
  if (base == 10 && !negative && value > 0x7FFFFFFFull) return false;
  // A negative level grants nothing (its low 8 bits would read as a high
  // level).
  level = negative && value != 0 ? 0 : static_cast<uint8_t>(value & 0xFF);
  return true;
}

void ReadAccessLevel() {
  // With fewer than five parameters the session may write. Otherwise it takes a level of 3 or
  // more: "2" or unreadable text leaves it read-only.
  ReadOnlyMode = false;
  if (ParameterCount() <= 4) return;
  uint8_t level = 0;
  bool number = ReadAccessLevelText(Parameter(5), level);
  ReadOnlyMode = !number || level < 3;
}

void SetProgramIdentity() {
  ProgramInfo.ProgramCode = "vtXX00  ";
  ProgramInfo.Version = "D.05v";
  ProgramInfo.Author = "";
  ProgramInfo.Title = "JQV File Manager";
  ProgramInfo.DateWritten = "04 Jun 1998";
  ProgramInfo.DateRevised = "04 Nov 2014";
}

void StartFileManager(int argc, char** argv) {
  // Holds until ReadAccessLevel runs, so the set-up steps before it work in read-only mode.
  ReadOnlyMode = true;
  SetProgramIdentity();
  SetCommandLine(argc, argv);

  CreateGlobalFileObjects();
  RegisterStartupFileRoutines();
  InstallFormHooks();
  TemplateRecordLengthHook = &TemplateRecordLength;

  ProgramInitialization(false);
  SetUpCompany(0);
  // "-RA" is read through SwitchRA by the key index's block size.
  ReadAccessLevel();
  CompanyName = TrimBlanks(CO.GetCompanyName(CompanyCode));
  if (CompanyName.size() > 50) CompanyName.resize(50);
  ErrorObject.OpenTrace();
}

bool ConfigurationFileExists() {
  if (platform::FileExists(platform::FindExisting("CF"))) return true;
  if (MasterDirectory.empty()) return false;
  // The name is appended as it stands, so MasterDirectory must bring its own trailing separator.
  return platform::FileExists(platform::FindExisting(platform::ToPosixPath(MasterDirectory + "CF")));
}

void OfferConfigurationChoice() {
  // Without a CF file there is nothing to choose from: no box opens and ConfigurationPending keeps
  // its value.
  if (!ConfigurationFileExists()) return;
  RunRegionBox(nullptr);
  ConfigurationPending = false;
}

void CheckConfigurationParameter() {
  if (ParameterCount() < 3) {
    OfferConfigurationChoice();
  } else {
    std::string wanted = UpperAscii(TrimBlanks(Parameter(3)));
    // A matching key settles the configuration without the box; other text is treated like a
    // missing parameter.
    if (wanted == TrimBlanks(CFKey)) ConfigurationPending = false;
    else OfferConfigurationChoice();
  }
  CompanyDataRoot = CurrDir + CompanyCode;
}

std::string TraceKeyLine(int code, bool ctrl, bool alt, bool shift, bool typesCharacter, const std::string& routine) {
  const int held = (ctrl ? 1 : 0) + (alt ? 1 : 0) + (shift ? 1 : 0);
  if (code == 17 && ctrl && held == 1) return "";
  if (code == 18 && alt && held == 1) return "";
  std::string modifier = " ";
  // A modifier is named only when held alone; Ctrl and Alt together leave just the blank.
  if (held == 1) modifier = ctrl ? " [Ctrl]" : alt ? " [Alt]" : " [Shift]";
  std::string name;
  // Tested before the code ranges, so a typed character is traced as "chr" and not by its own
  // value.
  if (typesCharacter && !ctrl && !alt) {
    name = "chr";
  } else if (code == 27) {
    name = "Esc.";
  } else if (code >= 33 && code <= 36) {
    static const char* const names[] = {"PgUp", "PgDn", "Home", "End "};
    name = names[code - 33];
  } else if (code >= 37 && code <= 40) {
    static const char* const names[] = {"CrRt", "CrUp", "CrLf", "CrDn"};
    name = names[code - 37];
  } else if ((code >= 41 && code <= 44) || code == 47 || (code >= 59 && code <= 63)) {
    name = "///.";
  } else if (code == 45 || code == 46) {
    name = code == 45 ? "Ins." : "Del.";
  } else if (code == 58) {
    name = "/   ";
  } else if (code >= 112 && code <= 123) {
    name = "<F" + std::to_string(code - 111) + ">";
  } else if ((code >= 48 && code <= 57) || (code >= 64 && code <= 111) || code > 123) {
    // Only reached with Ctrl or Alt held (a shortcut), or for keys that
    // type nothing.
    name = code <= 255 ? std::string(1, static_cast<char>(code)) : std::to_string(code);
  } else {
    name = std::to_string(code);
  }
  // Code 65 with Ctrl gives the routine padded to 22 characters, then " [Ctrl]" and "A".
  return PadRight(routine, 22) + modifier + name;
}
