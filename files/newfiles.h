// New data files and the writer side of the node area: creating an empty
// data file (one-file mode, room for 100 nodes), creating an empty policy,
// coverage, reinsurance or claim file with its ".idx" key file and default
// key layout, moving records out of the node area, and estimating a record
// length from the spacing of the records.
#pragma once
#include <cstdint>
#include <string>

#include "files/idxengine.h"
#include "files/idxfile.h"
#include "files/idxformat.h"

enum class tExternalFileKind { PO, RI, RE, DC, Other };
tExternalFileKind ExternalFileKindOf(const std::string& fileType);

// The name of a new data file: CurrDir + CompanyCode + "\" + the file type;
// with a folder or name S given, CurrDir + S + the file type, or S + the
// file type when S holds ":".
std::string NewDataFilePath(const std::string& fileType, const std::string& folderOrName);

// Creates the data file (replacing one of that name) and writes its header:
// 50 bytes, key mode none, tree top at the header's end, the given key
// length, node overhead 12, node area and end of data at header length +
// 100 nodes, record size 0 on disk. Afterwards `header.RecordLength` holds
// `recordLength` and the file is open read-write. The title is not used.
// False (reported) when the file cannot be made.
bool CreateNewFile(tIdxFile& dataFile, tIndexHeader& header, const std::string& fileType,
                   const std::string& folderOrName, uint8_t keyLength, uint16_t recordLength,
                   const std::string& version, const std::string& title);

// The default key layout of an external index file, set when its header
// holds none (folded length 0):
//   PO, RI, RE with old record lengths (120, 94, 76): A 10, plain;
//   otherwise A 20, B 3, checked, with the segments (1,2,22), (0,1,23),
//   and for RI (2,2,26), for RE also (3,2,27), for DC also (2,1,28).
void SetDefaultKeyLayout(tIndexHeader& header, tExternalFileKind kind, uint16_t recordLength);

// Creates an empty PO, RI, RE or DC file: CreateNewFile, then both ends at
// the header's end, the key file (the data file's name + ".idx") created,
// the default key layout, the ".IDX" marker, and both headers written.
bool CreateEmptyExternalFile(tIdxFile& dataFile, tIdxFile& keyFile, tIndexHeader& header,
                             const std::string& fileType, const std::string& folderOrName, uint8_t keyLength,
                             uint16_t recordLength, const std::string& version, const std::string& title);

// Which stored record layout a file version uses: PO above "014z", RI above
// "014r", RE above "014u" the current one, otherwise the old one; DC has one.
enum class tRecordLayout { Current, Old };
tRecordLayout RecordLayoutFor(tExternalFileKind kind, const std::string& version);

// One-file mode: one record move out of the node area by the header's
// record length (without keys the node area is laid out anew); see
// MoveFirstDataRecord. MakeNodeRoom (files/idxengine.h) repeats it until a
// node fits.
bool MoveLowestDataRecord(tIdxFile& file, tIndexHeader& header);

// The record length estimated from the spacing of the data positions of the
// nodes read from the key file's current position (which must be its first
// node); the key file is left at the header's end. Fewer than 2 keys, or a
// smaller positive template length, give the template's length.
int32_t EstimateRecordLength(tIdxFile& keyFile, tIdxFile& dataFile, const tIndexHeader& header,
                             const std::string& fileName, uint16_t templateRecordLength);
