// vtre10 start-up: identity, command line, the template rule, choosing and
// opening the statement file, and the closing step.
#include <algorithm>

#include "core/filechooser.h"
#include "core/globals.h"
#include "core/runlog.h"
#include "core/startup.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "files/startupcf.h"
#include "forms/formhooks.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"
#include "records/soaframework.h"
#include "records/soavl.h"

// Turns the configuration and the command line into an open statement file plus the globals the
// viewer reads. StartSOAViewer sets up the global objects and the company, then derives
// SOATemplate from the configured template and the switches. OpenSOAFile runs later, uses that
// template to pick and open a file, and resets the browsing state. CloseSOAViewer ends the run and
// is also registered to run at a halt.
bool AutomaticMode = false;
bool ExtractOption = false;
std::string SOAFileName;
std::string ReportFileName;
std::string CommandLineLayoutKey;
std::string SOATemplate;
std::string FileCode = "??";
int64_t BrowsePosition = 0;
int64_t UpDownBase = 1;
tFieldColours FieldColours;

namespace {

// A chooser filter appends the six characters ";N7*.*" to a template, which is where its limit of
// 18 comes from.
constexpr size_t kTemplateLength = 12;

bool IsSwitch(const std::string& p) { return !p.empty() && (p[0] == '-' || p[0] == '/' || p[0] == '\\'); }

// Shortens only; a text below the limit is not padded.
std::string Cut(std::string text, size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

bool closed = false;

}  // namespace

// "ABCDMMYY.SOA" with file code "07" becomes "AB07MMYY.SOA" and then "AB07*.*.SOA". A template of
// "BoF" skips these steps and is built from the office prefix.
std::string ApplyTemplateRule(const std::string& cfTemplate, const std::string& processingOffice,
                              const std::string& fileCode) {
  if (cfTemplate == "BoF") return Cut(TrimBlanks(processingOffice) + "*.soa", kTemplateLength);
  std::string t = cfTemplate;
  const size_t sep = t.find_last_of(":\\/");
  const size_t i = sep == std::string::npos ? 0 : sep + 1;  // 1-based position, 0 when none
  if (i <= 8) {
    // Characters i + 3 and i + 4 (1-based) take the file code, as far as the
    // template reaches.
    for (size_t k = 0; k < 2; ++k) {
      // The offset counts from the last separator, so a folder or drive prefix does not shift the
      // code into the wrong place. A one-character code leaves a blank in the second place.
      const size_t at = i + 2 + k;
      if (at < t.size()) t[at] = k < fileCode.size() ? fileCode[k] : ' ';
    }
  }
  const size_t mmyy = t.find("MMYY");
  if (mmyy != std::string::npos) t.replace(mmyy, 4, "*.*");
  return Cut(t, kTemplateLength);
}

// Changes templateText in place, so the order of the switches matters: after R has overwritten
// "AB07*.*", E finds no ".*" and does nothing.
void ApplyViewerSwitch(const std::string& parameter, std::string& templateText) {
  if (parameter.size() < 2 || !IsSwitch(parameter)) return;
  const std::string upper = UpperAscii(parameter);
  // The added blank keeps rest[0] valid for a bare switch such as "-S", which then turns
  // ExtractOption off.
  const std::string rest = upper.substr(2) + " ";
  switch (upper[1]) {
    case 'A':
      AutomaticMode = true;
      break;
    case 'E': {
      // With "-Exy", "AB07*.*" becomes "AB07*.XY " with the blank from rest at its end.
      const size_t at = templateText.find(".*");
      if (at != std::string::npos) {
        templateText.erase(at + 1, 1);
        templateText = Cut(templateText + rest, kTemplateLength);
      }
      break;
    }
    case 'L':
      CommandLineLayoutKey = Cut(TrimBlanks(rest), 100);
      break;
    case 'R':
      // Positions 4 to 7 are written by index, so a shorter template is first filled with blanks
      // to 8.
      if (templateText.size() < 8) templateText.resize(8, ' ');
      templateText[4] = rest[0];
      templateText[5] = rest.size() > 1 ? rest[1] : ' ';
      templateText[6] = '.';
      templateText[7] = '.';
      break;
    case 'S':
      ExtractOption = rest[0] == 'Y';
      break;
    default:
      break;
  }
}

// The user code goes in front of the bare name, not the folder, so the report stays beside the
// statement.
std::string ReportBaseName(const std::string& soaFileName, const std::string& userCode, bool switchN) {
  if (!switchN) return soaFileName;
  const size_t sep = soaFileName.find_last_of(":\\/");
  const std::string folder = sep == std::string::npos ? std::string() : soaFileName.substr(0, sep + 1);
  const std::string name = sep == std::string::npos ? soaFileName : soaFileName.substr(sep + 1);
  return folder + PadRight(userCode, 3) + "_" + name;
}

void ReadSOAViewerParameters() {
  CompanySetUp.CedingCompanyCode = "..";
  const size_t count = ParameterCount();
  // The fourth parameter is either the file code or already a switch. The loop below starts at 4
  // for that reason, and a file code there is ignored because it has no switch character.
  FileCode = count < 4 || IsSwitch(Parameter(4)) ? std::string("??") : Parameter(4);
  SOATemplate = ApplyTemplateRule(CF.Calc.SOAFileTemplate, CF.Calc.ConvertedPrefix, FileCode);
  AutomaticMode = false;
  for (size_t n = 4; n <= count; ++n) ApplyViewerSwitch(Parameter(n), SOATemplate);
}

// Loops until a file is open. A failed open starts again from SOATemplate, and an empty choice
// halts the program.
void ChooseAndOpenSOAFile() {
  for (;;) {
    const std::string dataDirectory = CF.Used.Text[kCFUsedDataPath];
    const bool wildcards = SOATemplate.find_first_of("?*") != std::string::npos;
    bool exists = false;
    if (!wildcards) {
      SOAFileName = dataDirectory + TrimBlanks(SOATemplate);
      const std::string found = platform::FindExisting(SOAFileName);
      exists = platform::FileExists(found) || platform::DirectoryExists(found);
    }
    const std::string mask = TrimBlanks(dataDirectory) + TrimBlanks(SOATemplate);
    if (wildcards || exists) {
      const std::string filter = Cut(SOATemplate + ";N7*.*", 18);
      SOAFileName = FindOrChooseFile(mask, " Pick File ", filter, true);
      // The chooser gives the mask back when the user cancels.
      if (SOAFileName == mask && wildcards) SOAFileName.clear();
    }
    if (SOAFileName.empty()) platform::Halt(platform::kExitAborted);
    SOAFileName = platform::FindExisting(SOAFileName);
    // The codec opens the bare name in its data directory: give it the
    // folder of the file chosen, so that this very file is opened.
    const std::string keptDataPath = SOAOptions.DataPath;
    const size_t sep = SOAFileName.find_last_of('/');
    // This changes a shared option, so the old value is put back right after the open, whether it
    // succeeded or not.
    SOAOptions.DataPath = sep == std::string::npos ? std::string("./") : SOAFileName.substr(0, sep + 1);
    const bool opened = SOA.OpenFile(false, SOAFileName);
    SOAOptions.DataPath = keptDataPath;
    if (opened && SOA.Opened) break;
  }
  // No report or extract of the run is written over the statement.
  platform::NoteRunInput(platform::IdentityOf(SOAFileName));
  BrowsePosition = 0;
  // Needs the final SOAFileName, so it waits until the loop has ended.
  ReportFileName = ReportBaseName(SOAFileName, UserCode, SwitchN != 0);
  ReportDefaults.CommandLineKey = CommandLineLayoutKey;
  ReportDefaults.LoadPreferences("  ");
}

void OpenSOAFile() {
  ChooseAndOpenSOAFile();
  FieldColours = tFieldColours{};
  UpDownBase = 1;
  BrowsePosition = 0;
  ProcessingComplete = 1;
}

bool CommandLineKeyMatches() {
  if (ParameterCount() < 3) return false;
  // Only the parameter is put in upper case; CFKey is compared in its own case.
  return UpperAscii(TrimBlanks(Parameter(3))) == TrimBlanks(CFKey);
}

void LogViewerMessage(const std::string& text) {
  if (!Log.Opened) Log.Open("");
  Log.WriteMessage(text);
}

void CloseSOAViewer() {
  if (closed) return;
  // Set before the work, so a second call, direct or from the halt handler, returns at once.
  closed = true;
  SOA.CloseFile();
  if (!Log.Finished()) Log.Finish("");
}

void StartSOAViewer(int argc, char** argv) {
  ProgramInfo.ProgramCode = "vtRE10  ";
  ProgramInfo.Version = "D.19x";
  ProgramInfo.Author = "";
  ProgramInfo.Title = "Display Disk Output";
  ProgramInfo.DateWritten = "27 Dec 1989";
  ProgramInfo.DateRevised = "20 Oct 2014";
  SetCommandLine(argc, argv);

  CreateGlobalFileObjects();
  RegisterStartupFileRoutines();
  AddCFOptionsLoader(LoadSOAOptionsFromCF);
  RegisterValuationCodec(&SOAVL);
  InstallFormHooks();

  // The options loader is registered before this call. The parameters are read only after the
  // company is set up, since the template rule takes its values from CF.
  ProgramInitialization(false);
  SetUpCompany(0);
  LoadSOAOptionsFromCF();
  ReadSOAViewerParameters();
  platform::AtHalt([](int) { CloseSOAViewer(); });
  InitialiseGroupList();
}
