// vtxx00, the indexed-file manager: looks at and maintains any indexed data
// file of a company through its record template (programs/vtxx00/lib).
//
// Command line: user code, company code, CF key (as every program), then
//   4  the data file to open: as given, else in the company's folder under
//      CurrDir, else under CurrDir; missing or not found: "Select a file"
//   5  the user's access level for this program: a level below 3, or a text
//      that is not a whole number, makes the whole run READ ONLY; without
//      it the run has full access
//   "-RA" anywhere: the key list loads every key in one block.
// A data file the user may not write opens READ ONLY as well.
#pragma once
#include <cstdint>
#include <string>

// The whole run is read-only (set once by ReadAccessLevel).
extern bool ReadOnlyMode;
// Set until parameter 3 matched the current configuration or the user chose
// one; the main form opens no file while it is set.
extern bool ConfigurationPending;
// CurrDir + CompanyCode when the main form last opened its file: a change
// of company makes the next activation open parameter 4 again.
extern std::string CompanyDataRoot;

// The access level of parameter 5 as a whole number read the usual way
// (leading blanks, a sign, hexadecimal after "$", "x" or "0x"); false when
// the text is not a whole number. The level is the low 8 bits.
bool ReadAccessLevelText(const std::string& text, uint8_t& level);
// ReadOnlyMode from parameter 5 (full access with four parameters or fewer).
void ReadAccessLevel();

// The program identity record (code "vtXX00", version "D.05v", title).
void SetProgramIdentity();
// The start-up: identity, shared start-up, company set-up, access level,
// company name, trace file.
void StartFileManager(int argc, char** argv);
// Parameter 3 against the current CF key: equal clears ConfigurationPending,
// else the configuration choice is offered (only when a "CF" file exists in
// the working or the master directory). Sets CompanyDataRoot.
void CheckConfigurationParameter();
void OfferConfigurationChoice();
// True when a "CF" file exists in the working or the master directory.
bool ConfigurationFileExists();

// The trace line of a key: the routine name padded to 22, the modifier
// (" [Ctrl]", " [Alt]", " [Shift]" or a blank) and the key's name. A key
// that types a character without Ctrl or Alt is written as "chr", so that
// the trace never keeps what was typed. Empty: nothing is traced (Ctrl or
// Alt pressed alone). `code` is the Windows virtual-key code.
std::string TraceKeyLine(int code, bool ctrl, bool alt, bool shift, bool typesCharacter, const std::string& routine);
