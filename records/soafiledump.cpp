/*
 * Prints a statement file of either family as text, reaching the family's own code only through
 * its container and function pointers.
 */
#include "records/soafiledump.h"

#include "platform/paths.h"
#include "records/dumpforms.h"

int DumpSOAFile(const tSOADumpFamily& family, const std::string& path, std::ostream& out) {
  const std::string posix = platform::ToPosixPath(path);
  const size_t slash = posix.find_last_of('/');
  // The slash is kept: "in/a.vtx" gives "in/", and a bare name gives an empty folder.
  SOAOptions.DataPath = slash == std::string::npos ? std::string() : posix.substr(0, slash + 1);
  // Only what this dump finds is counted, not what the process met before.
  const int64_t unfitBefore = SOAUnfitValueCount();
  tSOAContainer& soa = family.Container;
  family.Open(posix);
  out << "file " << BareFileName(posix) << " kind " << int(soa.Kind) << " (" << SOAFileKindText(soa.Kind)
      << ") version " << family.FormatVersion() << " record length " << family.RecordLength() << " records "
      << soa.File->RecordCount() << '\n';
  // Opening has already decoded the header, so the file goes back to its start for the header to
  // be listed as record 1.
  family.Reset();
  int64_t n = 0;
  while (!soa.File->EndOfFile) {
    const tSOARecordKind kind = soa.ReadNextRecord();
    ++n;
    out << "record " << n << ' ' << family.KindNames[SOAIndexOf(kind)] << '\n';
    for (const std::string& l : family.Describe(kind)) out << "  " << l << '\n';
  }
  soa.CloseFile();
  const int64_t unfit = SOAUnfitValueCount() - unfitBefore;
  if (unfit > 0) out << "values that did not fit: " << unfit << '\n';
  return 0;
}
