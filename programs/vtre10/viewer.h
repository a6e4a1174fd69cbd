// vtre10, the statement-of-account viewer: its globals, the command line
// (the file code of parameter 4 and the switches), the rule that turns the
// configuration's SOA file-name template into a file mask, choosing and
// opening the statement file, and the closing at the end of the process.
//
// Command line: parameters 1-3 are the shared ones (core/startup.h);
// parameter 4 is the two-character file code put into the template ("??"
// when absent or itself a switch); parameters 4 and later are switches:
//   -A        automatic mode (the report is written without a window loop)
//   -E<ext>   the "*" of the template's first ".*" goes, <ext> is appended
//   -L<key>   the layout key of the report layouts store
//   -R<xx>    template characters 5-6 := xx, 7-8 := ".." (also "-RA")
//   -S<c>     ExtractOption := c is "Y"
//   -N        (shared) report names start with the user code and "_"
#pragma once
#include <cstdint>
#include <string>

// ---- Globals of the viewer (one each for the whole run) ---------------------
extern bool AutomaticMode;
extern bool ExtractOption;
extern std::string SOAFileName;     // the chosen statement file, whole path
extern std::string ReportFileName;  // base name of the report, whole path
extern std::string CommandLineLayoutKey;  // -L, trimmed, at most 100 characters
extern std::string SOATemplate;     // the CF template after the rule and the switches
extern std::string FileCode;        // parameter 4 or "??"
// The record the screens start from (0-based) and the up-down button's base.
extern int64_t BrowsePosition;
extern int64_t UpDownBase;
// Caption and value colours of the screens (0xRRGGBB).
struct tFieldColours {
  uint32_t Caption = 0x008000;
  uint32_t Value = 0x000000;
};
extern tFieldColours FieldColours;

// ---- The template rule (pure, for the tests) -----------------------------------
// "BoF" gives the trimmed processing office + "*.soa"; otherwise the file code
// goes into characters i+3 and i+4 (i the position of the last ":", "\" or "/",
// 0 when none; a template whose separator stands after position 8 keeps its
// text) and the first "MMYY" becomes "*.*". Cut to 12 characters.
std::string ApplyTemplateRule(const std::string& cfTemplate, const std::string& processingOffice,
                              const std::string& fileCode);
// One switch parameter applied to the template and the switch globals
// (A, E, L, R, S; other letters and one-character parameters do nothing).
void ApplyViewerSwitch(const std::string& parameter, std::string& templateText);
// The report base name: with the N switch the folder of the file + user code
// (3 characters) + "_" + the file's name, otherwise the file name itself.
std::string ReportBaseName(const std::string& soaFileName, const std::string& userCode, bool switchN);

// ---- Start-up and end ---------------------------------------------------------------
// File code, template rule and switches from the command line and the CF.
void ReadSOAViewerParameters();
// Chooses the file (the chooser " Pick File " unless one file matches) and
// opens it through the SOA front end; a cancelled choice halts the program
// (no message, exit code not 0). The file opened is the file chosen.
void ChooseAndOpenSOAFile();
// ChooseAndOpenSOAFile, then colours, UpDownBase 1, BrowsePosition 0.
void OpenSOAFile();
// The shared start-up and this program's own (identity, parameters); registers
// CloseSOAViewer as a halt step.
void StartSOAViewer(int argc, char** argv);
// Closes the statement file and writes the run log's closing line; runs once.
void CloseSOAViewer();
// One line in the run log (opened first when the run has not opened it yet).
void LogViewerMessage(const std::string& text);
// True when parameter 3, trimmed and upper-cased, equals the loaded CF key.
bool CommandLineKeyMatches();
