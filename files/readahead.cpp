/*
 * Answers a read from the one held block when that covers it whole; otherwise the end of the
 * previous read decides between a direct read and refilling the block. Written and Held work on
 * the same block and leave that end alone.
 */
#include "files/readahead.h"

#include <algorithm>
#include <cstring>

platform::tIoResult tReadAhead::Read(platform::tFile& file, int64_t position, void* buffer, size_t n, size_t& got) {
  const int64_t end = position + static_cast<int64_t>(n);
  if (position >= at_ && end <= at_ + static_cast<int64_t>(bytes_.size())) {
    std::memcpy(buffer, bytes_.data() + (position - at_), n);
    got = n;
    lastEnd_ = end;
    return {};
  }
  // With the last end at 1000, a 100-byte read at 1200 fills the block from 1200, and one at 1300
  // is then copied from memory.
  const bool onward = lastEnd_ >= 0 && position >= lastEnd_ && position < lastEnd_ + static_cast<int64_t>(kBytes);
  lastEnd_ = end;
  if (!onward || n >= kBytes) return file.ReadAt(position, buffer, n, got);
  bytes_.resize(kBytes);
  size_t read = 0;
  const platform::tIoResult r = file.ReadAt(position, bytes_.data(), bytes_.size(), read);
  if (!r.Ok()) {
    Drop();
    return r;
  }
  // Cut to the bytes really read, so that a short block near the file's end never answers for
  // bytes past it.
  bytes_.resize(read);
  at_ = position;
  got = std::min(n, read);
  std::memcpy(buffer, bytes_.data(), got);
  return {};
}

void tReadAhead::Written(int64_t position, const void* data, size_t n) {
  const int64_t from = std::max(position, at_);
  const int64_t to = std::min(position + static_cast<int64_t>(n), at_ + static_cast<int64_t>(bytes_.size()));
  // No overlap, or an empty block, gives from >= to and copies nothing.
  if (from < to)
    std::memcpy(bytes_.data() + (from - at_), static_cast<const uint8_t*>(data) + (from - position),
                static_cast<size_t>(to - from));
}

const char* tReadAhead::Held(int64_t position, size_t n) const {
  if (position < at_ || position + static_cast<int64_t>(n) > at_ + static_cast<int64_t>(bytes_.size())) return nullptr;
  return bytes_.data() + (position - at_);
}

void tReadAhead::Drop() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  // With -1 the next read cannot count as onward, so it goes directly to the file.
  lastEnd_ = -1;
}
