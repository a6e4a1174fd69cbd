// Snapshot of a reference file for its in-memory copy.
#include "files/refcopy.h"

#include <sys/stat.h>

tFileSnapshot tFileSnapshot::Of(tIdxFile& file, int headerLength) {
  tFileSnapshot s;
  if (!file.IsOpen() || headerLength <= 0) return s;
  struct stat st {};
  if (fstat(file.Handle(), &st) != 0) return s;
  s.Size = static_cast<int64_t>(st.st_size);
  s.ChangeTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.HeaderBytes.assign(static_cast<size_t>(headerLength), '\0');
  const int64_t got = file.ReadAt(0, s.HeaderBytes.data(), s.HeaderBytes.size());
  if (got < 0) return s;
  s.HeaderBytes.resize(static_cast<size_t>(got));
  s.Writes = file.WriteCount();
  s.Valid = true;
  return s;
}
