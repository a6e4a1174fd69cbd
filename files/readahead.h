// Bytes of a file read ahead of reads that walk forward through it: a read
// that starts where the one before it ended, or a little past it, reads
// kBytes from the disk, and the reads that follow are answered from them
// (the transaction run reads its extract and the in-force records of each
// policy in order). The owner's writes are copied over the bytes held
// (Written); anything else that may have changed the file drops them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

class tReadAhead {
 public:
  static constexpr size_t kBytes = size_t{64} << 10;

  // Bytes [position, position + n) into `buffer`: from the bytes held when
  // they hold all of them, else from `file` (kBytes when the read walks
  // forward, else as asked). `got`: the bytes given, fewer only at the end
  // of the file. A failed read holds nothing.
  platform::tIoResult Read(platform::tFile& file, int64_t position, void* buffer, size_t n, size_t& got);
  // Bytes written to the file at `position`: copied over those held.
  void Written(int64_t position, const void* data, size_t n);
  void Drop();
  bool Holding() const { return !bytes_.empty(); }
  // The bytes held of [position, position + n), or null when they do not
  // hold all of them.
  const char* Held(int64_t position, size_t n) const;

 private:
  std::string bytes_;  // the file's bytes from at_ on
  int64_t at_ = 0;
  int64_t lastEnd_ = -1;  // where the last read ended
};
