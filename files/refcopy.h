// What a reference file looked like when an in-memory copy of its records
// was taken: the header bytes on disk, the file's size and change time and
// the writes made through the object. The copy is used only while all of
// them are unchanged, so that it gives what reading the file would give.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "files/idxfile.h"
#include "files/idxformat.h"

struct tFileSnapshot {
  std::array<char, kIndexHeaderSize> HeaderBytes{};
  int64_t HeaderRead = -1;
  int64_t Size = -1;
  int64_t ChangeTime = -1;  // nanoseconds
  uint64_t Writes = 0;
  bool Valid = false;

  // Takes the snapshot of an open file (`headerLength` bytes of header).
  static tFileSnapshot Of(tIdxFile& file, int headerLength);
  bool operator==(const tFileSnapshot& other) const {
    return Valid && other.Valid && HeaderRead == other.HeaderRead && HeaderBytes == other.HeaderBytes &&
           Size == other.Size && ChangeTime == other.ChangeTime && Writes == other.Writes;
  }
};
