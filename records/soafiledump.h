// The dump of a statement file, transaction or valuation alike: a heading
// line (file name, kind, format version, record length, record count), then
// each record's number, the name of its kind and its decoded fields as
// "Name=value" lines, and last the count of values that did not fit when
// there were any. The dump tool and the tests use it through
// DumpSOATXFile / DumpSOAVLFile.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "records/soacontainer.h"

// What the dump needs of one family of statement files.
struct tSOADumpFamily {
  tSOAContainer& Container;
  // Names of the four record kinds and of a record of no kind ("T1" ... "other").
  const char* const (&KindNames)[5];
  // Opens the file read-only (a full path) so that its header is decoded.
  void (*Open)(const std::string& path);
  // Format version and record length the header gives.
  int64_t (*FormatVersion)();
  int64_t (*RecordLength)();
  // Positions the file at its first record.
  void (*Reset)();
  // The field lines of the record of that kind last read.
  std::vector<std::string> (*Describe)(tSOARecordKind kind);
};

// Dumps the file at `path` (its folder becomes the data folder) to `out`.
// Only the values this dump meets are counted as not fitting. Returns the
// exit code of the dump tool (0).
int DumpSOAFile(const tSOADumpFamily& family, const std::string& path, std::ostream& out);
