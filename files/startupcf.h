// The configuration (CF) record and the company chosen at start-up.
//
// The CF file lies in MasterDirectory, or in the current directory when a
// file "CF" is there or no master directory is set. The key of parameter 3
// picks the record (its last path part, upper-cased, 12 characters); no key
// takes the first complete record: the first whose data root holds a
// company directory with "SetUp.CNF" and the record's company marker file.
// Without a CF file a key naming a CNF file is read as the configuration.
//
// A company is a sub-directory of the data root (CurrDir). The raw company
// file CurrDir + SystemCode + "CO" gives the names shown in the choice
// list: each key node holds the 2-character code and the 32-bit position of
// the company record, whose name is the 50 characters at offset 14.
#pragma once
#include <string>

// Hands these routines to the start-up (core/startup.h). Every program's
// start-up unit calls it before ProgramInitialization.
void RegisterStartupFileRoutines();

// Selects the CF record (see above). With `report`, a missing CF file or
// key is shown to the user; a missing CF file without a CNF file of the
// key's name then ends the program.
void OpenCFFile(const std::string& key, bool report);
// Why the last OpenCFFile found no configuration record: the CF file that
// could not be read, or the key it does not hold with the file read; empty
// when a record was found. A fatal stop that follows from it says this.
extern std::string CFOpenProblem;
// The directories, system code, currency and run flags of the record in CF.
void LoadCFDirectories();
// The key of the first complete record (the last record when none is
// complete; empty for an empty file). The CF file must be open. The test
// of each record looks for its company without asking the user.
std::string FindFirstCompleteCF();
// The key of parameter 3 as the file keeps it: cut after its last "\" (or
// its last "/" when a folder stands before it), upper-cased, blank padded or
// cut to 12.
std::string CFFileKey(const std::string& key);

// The company among the sub-directories of `directory`: empty for
// parameter 2 "N/A" and for a data root that is itself the company folder
// (it holds Setup.CNF and no parameter 2 was given); "." when the directory
// is missing; otherwise the first complete company directory, or the last
// one. With `askUser` and more than one directory the user chooses from
// the list "Companies" (closing it without a choice ends the program).
std::string ChooseCompany(const std::string& directory, bool askUser = true);
// The choice list's text of a company directory ("AA) Company name", the
// name cut to fit the list) and the company's name; both the directory name
// when the company file does not know it.
void FindCompanyName(const std::string& directoryName, std::string& listText, std::string& companyName);
inline constexpr int kCompanyListWidth = 40;

// The raw company file (read-only); closed when it does not exist.
bool OpenCOFile();
void CloseCOFile();

// CompanyCode into the CF data path ("??", else "[CC]", then a trailing
// separator) and into SystemCode ("??").
void PutCompanyIntoPaths();
