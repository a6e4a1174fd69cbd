// The sub-commands of vtreprobe kept in their own files.
#pragma once
#include <map>
#include <string>

namespace reprobe {

// vtreprobe put DESCRIPTION --out FOLDER: empty PO, RI and RE files in
// FOLDER with the description's records written through the writers.
// Exit code 0; 1 with a message when a file cannot be made or written.
int Put(const std::string& descriptionPath, const std::string& outFolder);
// vtreprobe assemble FOLDER --extract FILE [--correct]: each policy of the
// extract (layout FOLDER/EXTRACT.cnf) assembled from the in-force files in
// FOLDER and printed; the messages as the run window shows them.
int Assemble(const std::string& folder, const std::string& extract, bool correct);
// vtreprobe compare FOLDER --extract FILE [--update]: the identification
// fields of each policy compared with its in-force records, printed with
// the messages (tools/reprobe/compare.cpp). Nothing is written.
int Compare(const std::string& folder, const std::string& extract, bool update);
// vtreprobe allocate FOLDER --prefix P --face N [--mo ..]: the allocation of
// one coverage over the treaties selected from FOLDER (tools/reprobe/allocate.cpp).
int Allocate(const std::string& folder, const std::map<std::string, std::string>& options);
// vtreprobe aar DESCRIPTION: the amount at risk of described cessions
// (tools/reprobe/aar.cpp lists the statements). Exit 0; 1 for a bad line.
int Aar(const std::string& descriptionPath);
// vtreprobe premiums FOLDER --cases FILE: direct and cession premiums of each
// case line from the rate files in FOLDER (tools/reprobe/premiums.cpp).
int Premiums(const std::string& folder, const std::string& casesPath);
// vtreprobe pieces FOLDER --cases FILE: the thirteen premium pieces of a
// cession, their sources and key fields, for each case line, from the rate
// file FOLDER/RF (tools/reprobe/pieces.cpp).
int Pieces(const std::string& folder, const std::string& casesPath);
// vtreprobe write-trx FOLDER --extract FILE [--out DIR --name --code --reason
// --year --factor --periods --date]: one transaction of the extract's first
// policy written into a new transaction database (tools/reprobe/writetrx.cpp).
int WriteTrx(const std::string& folder, const std::map<std::string, std::string>& options);
// vtreprobe checks FOLDER --extract FILE [--date D] [--checks NAME,...]: the change
// checks of the in-force path run on each policy and what they recorded
// printed, never applied (tools/reprobe/checks.cpp).
int Checks(const std::string& folder, const std::map<std::string, std::string>& options);
// vtreprobe recapture FOLDER --extract FILE --reinsurer R --amount N
// --recapture-date D [--company C] [--out DIR] [--date D]: a recapture of N
// of the first policy's base cession to R written through the transaction
// writer; the in-force records written back (tools/reprobe/recapture.cpp).
int Recapture(const std::string& folder, const std::map<std::string, std::string>& options);

}  // namespace reprobe
