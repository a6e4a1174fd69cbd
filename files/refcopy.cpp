// Snapshot of a reference file for its in-memory copy.
#include "files/refcopy.h"

#include <sys/stat.h>

tFileSnapshot tFileSnapshot::Of(tIdxFile& file) {
  tFileSnapshot s;
  if (!file.IsOpen()) return s;
  struct stat st {};
  if (fstat(file.Handle(), &st) != 0) return s;
  s.Size = static_cast<int64_t>(st.st_size);
  s.ChangeTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.Writes = file.WriteCount();
  s.Valid = true;
  return s;
}
