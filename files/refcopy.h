// What a reference file looked like when an in-memory copy of its records
// was taken: its size and change time (from the file system) and the
// writes made through the object. The copy is used only while these are
// unchanged, so that it gives what reading the file would give.
#pragma once
#include <cstdint>

#include "files/idxfile.h"

struct tFileSnapshot {
  int64_t Size = -1;
  int64_t ChangeTime = -1;  // nanoseconds
  uint64_t Writes = 0;
  bool Valid = false;

  // The snapshot of an open file (not valid when the file is closed).
  static tFileSnapshot Of(tIdxFile& file);
  bool operator==(const tFileSnapshot& other) const {
    return Valid && other.Valid && Size == other.Size && ChangeTime == other.ChangeTime && Writes == other.Writes;
  }
};
