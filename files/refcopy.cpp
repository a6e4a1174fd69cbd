// Snapshot of a reference file for its in-memory copy.
#include "files/refcopy.h"

#include <sys/stat.h>

#include <algorithm>

tFileSnapshot tFileSnapshot::Of(tIdxFile& file, int headerLength) {
  tFileSnapshot s;
  if (!file.IsOpen() || headerLength <= 0) return s;
  struct stat st {};
  if (fstat(file.Handle(), &st) != 0) return s;
  s.Size = static_cast<int64_t>(st.st_size);
  s.ChangeTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  const size_t n = std::min<size_t>(static_cast<size_t>(headerLength), s.HeaderBytes.size());
  s.HeaderRead = file.ReadAt(0, s.HeaderBytes.data(), n);
  if (s.HeaderRead < 0) return s;
  s.Writes = file.WriteCount();
  s.Valid = true;
  return s;
}
