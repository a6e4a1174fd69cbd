// Snapshot of a reference file for its in-memory copy.
#include "files/refcopy.h"

tFileSnapshot tFileSnapshot::Of(tIdxFile& file) {
  tFileSnapshot s;
  if (!file.IsOpen()) return s;
  s.Size = file.Size();
  s.ChangeTime = file.ChangeTimeNs();
  if (s.Size < 0 || s.ChangeTime < 0) return tFileSnapshot{};
  s.Writes = file.WriteCount();
  s.Valid = true;
  return s;
}
