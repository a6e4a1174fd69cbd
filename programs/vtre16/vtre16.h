// vtre16, "Convert Disk Output": turns the binary statement-of-account
// files that the monthly batch programs leave in the data directory into
// their fixed-width text form, optionally with each insured's name from the
// company's in-force extract.
//
// Command line: user code, company code, CF key (as every program), then
//   4  mode, its first letter upper-cased: "A" all files ("n7*.vtx" and
//      "n7*.uvq" of the data directory), "T" transaction files only
//      ("n7TX*"), "V" valuation files only ("n7VL*"); anything else, or no
//      fourth parameter, lets the user pick the files in an open dialog;
//   5  holding "-X": the insured names come from the in-force extract
//      <data root>/<company>/EKRE01IN.XTR.
// The unattended run happens during start-up, the interactive one while the
// main form is created; either way the program ends without a message loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/fieldcodecs.h"

struct tSOAT2Fields;

// ---- Program state ----------------------------------------------------------------
extern bool ConvertAll;         // parameter 4 begins with "A"
extern bool ConvertTXOnly;      // parameter 4 begins with "T"
extern bool ConvertVLOnly;      // parameter 4 begins with "V"
extern bool UseInForceExtract;  // "-X" and an in-force extract holding data
// The file picked in the open dialog (the file being converted in an
// interactive run).
extern std::string ChosenFileName;
// The files picked in the open dialog, in the dialog's order.
extern std::vector<std::string> ChosenFileList;

// What the first byte of the last file examined said.
enum : uint8_t {
  kConversionTextTX = 0,    // a text transaction file (not converted)
  kConversionTextVL = 1,    // a text valuation file (not converted)
  kConversionBinaryTX = 2,  // a binary transaction file being converted
  kConversionBinaryVL = 3,  // a binary valuation file being converted
  kConversionNone = 4,      // no SOA file: nothing is copied for it
};
extern uint8_t ConversionKind;
extern int32_t RecordsToConvert;  // records of the input being converted
extern int32_t RecordsConverted;  // records read so far from that input
extern int32_t FilesConverted;    // files whose conversion was started

// ---- Start-up and modes ------------------------------------------------------------
// The program's start-up: identity, shared start-up, company set-up, own
// parameters, sign-on, run log; the unattended run when a mode is given.
void SetUpConversionProgram(int argc, char** argv);
// Parameters 4 and 5 (see above); loads the in-force extract for "-X".
void ReadConversionParameters();
// The file loop of the chosen mode, or the conversion of ChosenFileName.
void ConvertByMode();
// Converts every file of the CF working data path whose name matches the
// mask (letters in any case); directories are passed over.
void ConvertMatchingFiles(const std::string& mask);
// Creates the run window when there is none and shows today's date on it.
void ShowRunWindow();
// Closes the file used to read a candidate's first byte, when it is open.
void CloseCheckFiles();
// The end of every run (the halt): check file, run log, run window.
void FinishConversionProgram();

// ---- Conversion of one file -----------------------------------------------------------
// Examines a candidate by its first byte and opens it for conversion; any
// other file is reported ("Cannot convert this file, incorrect file type")
// and skipped.
void ConvertFile(const std::string& fileName);
void OpenTransactionConversion(const std::string& fileName);
void OpenValuationConversion(const std::string& fileName);
// Copies the file opened by ConvertFile record by record into its text
// form; nothing for a file that is not being converted.
void CopyRecords();
void CopyTransactionRecords();
void CopyValuationRecords();
void ShowWrongFileType();
// Run window output.
void ShowConversionHeading();
void ShowConversionProgress();
void ShowDetailMessage(int line, int32_t value, const std::string& text, int32_t secondValue);

// What this run's inputs did not give: records not converted (another
// record type, a cut last record, records after the trailer), inputs
// skipped because an earlier input of the run wrote their output, and
// statements that end without their trailer; each is named in the run log.
// The text counts them; empty when there are none.
std::string ConversionProblemSummary();

// ---- Insured names and output names -----------------------------------------------------
// Opens CurrDir + company + "/EKRE01IN." + extension; true when it exists
// and holds data.
bool LoadInForceExtract(const std::string& extension);
// The 13-character search key into `key`: the first 10 characters of the
// policy number, the 5-bit key number as "##", the 3-bit key number as "#".
void BuildExtractKey(const std::string& policyNumber, const tKeySuffix& keySuffix, std::string& key);
// The name of the first extract record with the key (text part 6, then 1
// to 5) into `name`; empty when no record has it. (Both fill a text the
// caller keeps, so that a look-up per insured allocates nothing.)
void LookUpInsuredName(const std::string& key, std::string& name);
// Put the name into the filler of the output insured record (T2: from its
// first character, V2: from its 33rd); only with UseInForceExtract. The
// second form fills the insured values given, those the output record
// packs.
void FillInsuredNameT2();
void FillInsuredNameT2(tSOAT2Fields& t2);
void FillInsuredNameV2();
// The name of a converted file under the configuration's "BoF" template:
// directory + prefix_Assumed|Retro_kind_region_dircode_reinsurer_company_
// Mmmyyyy.soa, the parts taken from the input's header.
void ConvertedFileName(const std::string& kind, std::string& name);
// A file-name part taken from record data or the configuration: "/", "\",
// ":" and control characters become "_", and ".." becomes "__", so that
// the part can never lead out of the data directory.
std::string FileNamePart(const std::string& text);
// Date text with everything up to the first "-" and the next "-" removed:
// 5 April 2015 gives "Apr2015"; a date not set gives 11 blanks.
std::string MonthText(int32_t date);
