#include "files/sortedsearch.h"

#include <cstring>
#include <string_view>

tFixedRecordFile::~tFixedRecordFile() { Close(); }

bool tFixedRecordFile::Open(const std::string& path, uint32_t recordSize, bool readWrite) {
  Close();
  if (recordSize == 0) return false;
  if (file_.Open(path, readWrite) != 0) return false;
  held_ = file_.HoldInMemory(nullptr);
  recordSize_ = recordSize;
  position_ = 0;
  return true;
}

void tFixedRecordFile::Close() {
  held_.reset();
  file_.Close();
  position_ = 0;
}

int64_t tFixedRecordFile::RecordCount() const {
  if (!file_.IsOpen()) return 0;
  const int64_t size = file_.Size();
  return size < 0 ? 0 : size / recordSize_;
}

int64_t tFixedRecordFile::ByteSize() const {
  if (!file_.IsOpen()) return 0;
  const int64_t size = file_.Size();
  return size < 0 ? 0 : size;
}

bool tFixedRecordFile::Read(std::string& buffer) {
  buffer.assign(recordSize_, '\0');
  if (!file_.IsOpen()) return false;
  if (file_.ReadAt(position_ * static_cast<int64_t>(recordSize_), buffer.data(), recordSize_) != recordSize_)
    return false;
  ++position_;
  return true;
}

bool tFixedRecordFile::ReadFirstBytes(char* out, size_t n) {
  if (!file_.IsOpen() || n > recordSize_) return false;
  const int64_t at = position_ * static_cast<int64_t>(recordSize_);
  if (held_ && file_.Held()) {
    // The bytes every write of this process goes to as well.
    const std::string& bytes = held_->Bytes();
    if (at < 0 || at + recordSize_ > static_cast<int64_t>(bytes.size())) return false;
    std::memcpy(out, bytes.data() + at, n);
    ++position_;
    return true;
  }
  if (!file_.AtLeast(at + recordSize_)) return false;
  if (file_.ReadAt(at, out, n) != static_cast<int64_t>(n)) return false;
  ++position_;
  return true;
}

bool tFixedRecordFile::Write(const std::string& buffer) {
  if (!file_.IsOpen()) return false;
  std::string record = buffer.substr(0, recordSize_);
  record.resize(recordSize_, ' ');
  if (!file_.WriteAt(position_ * static_cast<int64_t>(recordSize_), record.data(), recordSize_)) return false;
  ++position_;
  return true;
}

namespace {

// ReadSortedKey into `key`, whose room is kept from one read to the next.
void ReadSortedKeyInto(std::string& key, tFixedRecordFile& file, int32_t limit, size_t keyLength,
                       std::string& recordBuffer) {
  ReadSortedRecord(recordBuffer, file, limit);
  if (keyLength > kSortedKeyMax) keyLength = kSortedKeyMax;
  key.assign(recordBuffer, 0, keyLength);
  for (char& c : key) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
}

}  // namespace

void ReadSortedRecord(std::string& buffer, tFixedRecordFile& file, int32_t limit) {
  if (file.Position() >= limit) {
    buffer.assign(file.RecordSize(), static_cast<char>(0xFF));
    return;
  }
  if (!file.Read(buffer)) {
    // A record the file does not hold reads as a phantom; the position
    // still moves on so that a scan over it ends.
    buffer.assign(file.RecordSize(), static_cast<char>(0xFF));
    file.Seek(file.Position() + 1);
  }
}

std::string ReadSortedKey(tFixedRecordFile& file, int32_t limit, size_t keyLength, std::string& recordBuffer) {
  std::string key;
  ReadSortedKeyInto(key, file, limit, keyLength, recordBuffer);
  return key;
}

namespace {

// A key read by the search: at most 40 bytes, bit 7 cleared.
struct tProbeKey {
  char Bytes[kSortedKeyMax];
  size_t Length = 0;
  std::string_view View() const { return {Bytes, Length}; }
};

// What ReadSortedKeyInto gives and does to the file's position, without the
// record itself: only the key's bytes are read. `probe` notes the record
// read (or that a phantom was read) so that the record can be read whole
// once the search is over.
struct tProbe {
  bool Any = false;    // a record (or a phantom) was read
  bool Real = false;   // the last one read was in the file
  int64_t Record = 0;  // its number
};

// Bit 7 cleared eight bytes at a time, then the rest.
void ClearHighBits(tProbeKey& key) {
  size_t i = 0;
  for (; i + 8 <= key.Length; i += 8) {
    uint64_t w;
    std::memcpy(&w, key.Bytes + i, 8);
    w &= 0x7F7F7F7F7F7F7F7FULL;
    std::memcpy(key.Bytes + i, &w, 8);
  }
  for (; i < key.Length; ++i) key.Bytes[i] = static_cast<char>(key.Bytes[i] & 0x7F);
}

// The probes of one search. A file read from memory has its keys copied
// straight from the bytes held; the others are read through the file. Both
// leave the file's position where the record read would.
class tProber {
 public:
  tProber(tFixedRecordFile& file, size_t keyLength) : file_(file), held_(file.HeldBytes()) {
    if (keyLength > kSortedKeyMax) keyLength = kSortedKeyMax;
    length_ = keyLength < file.RecordSize() ? keyLength : file.RecordSize();
  }

  void Read(tProbeKey& key, int32_t limit) {
    key.Length = length_;
    probe_.Any = true;
    probe_.Real = false;
    const int64_t at = file_.Position();
    if (at < limit) {
      if (TakeKey(key, at)) {
        probe_.Real = true;
        probe_.Record = at;
        return;
      }
      file_.Seek(at + 1);
    }
    // A phantom: 0xFF bytes, 0x7F with bit 7 cleared.
    std::memset(key.Bytes, 0x7F, key.Length);
  }

  const tProbe& Last() const { return probe_; }

 private:
  // The first bytes of record `at` into `key` with bit 7 cleared, the file
  // moved past it; false (the position unchanged) when the whole record is
  // not in the file.
  bool TakeKey(tProbeKey& key, int64_t at) {
    if (!held_) {
      if (!file_.ReadFirstBytes(key.Bytes, key.Length)) return false;
      ClearHighBits(key);
      return true;
    }
    const int64_t size = file_.RecordSize();
    const int64_t held = static_cast<int64_t>(held_->size());
    if (at < 0 || (at + 1) * size > held) return false;
    const char* from = held_->data() + at * size;
    if (at * size + static_cast<int64_t>(kSortedKeyMax) <= held) {
      // All the room of the key at once (the bytes past its length are not
      // looked at).
      static_assert(kSortedKeyMax % 8 == 0);
      for (size_t i = 0; i < kSortedKeyMax; i += 8) {
        uint64_t w;
        std::memcpy(&w, from + i, 8);
        w &= 0x7F7F7F7F7F7F7F7FULL;
        std::memcpy(key.Bytes + i, &w, 8);
      }
    } else {
      std::memcpy(key.Bytes, from, key.Length);
      ClearHighBits(key);
    }
    file_.Seek(at + 1);
    return true;
  }

  tFixedRecordFile& file_;
  const std::string* held_;
  size_t length_ = 0;
  tProbe probe_;
};

// The record the last probe read, into `recordBuffer`, as ReadSortedRecord
// would have left it; the file's position stays where the probe left it.
void ReadProbedRecord(const tProbe& probe, tFixedRecordFile& file, std::string& recordBuffer) {
  if (!probe.Any) return;
  if (probe.Real) {
    const int64_t at = file.Position();
    file.Seek(probe.Record);
    if (!file.Read(recordBuffer)) recordBuffer.assign(file.RecordSize(), static_cast<char>(0xFF));
    file.Seek(at);
    return;
  }
  recordBuffer.assign(file.RecordSize(), static_cast<char>(0xFF));
}

// Unsigned byte order, then length.
int CompareKeys(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  if (const int c = n ? std::memcmp(a.data(), b.data(), n) : 0; c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool SearchSortedFile(const std::string& keyText, tFixedRecordFile& file, bool search, int32_t sortedCount,
                      int32_t recordCount, size_t targetLength, bool noScan, tSortedSearchState& state,
                      std::string& recordBuffer) {
  if (!search) return false;
  const size_t keyLength = keyText.size() < kSortedKeyMax ? keyText.size() : kSortedKeyMax;
  if (targetLength > kSortedKeyMax) targetLength = kSortedKeyMax;
  const std::string_view target = std::string_view(keyText).substr(0, targetLength);

  state.Low = 0;
  state.High = sortedCount + 1;
  // The records are read key first; the bound keys and the record are kept
  // once the search is over.
  tProbeKey keyRead, lowKey, highKey;
  bool lowSet = false, highSet = false;
  tProber prober(file, keyLength);
  state.Current = state.High + 1;
  state.Previous = 0;

  // Whether the key read last is the target (none read yet: an empty key).
  bool equal = target.empty();
  while (state.Current != state.Previous && !equal) {
    state.Previous = state.Current;
    state.Current = static_cast<int32_t>((static_cast<int64_t>(state.Low) + state.High) / 2);
    file.Seek(state.Current);
    prober.Read(keyRead, sortedCount);
    const int c = CompareKeys(keyRead.View(), target);
    equal = c == 0;
    if (c < 0) {
      state.Low = state.Current;
      lowKey = keyRead;
      lowSet = true;
    } else if (c > 0) {
      state.High = state.Current;
      highKey = keyRead;
      highSet = true;
    }
  }
  if (lowSet)
    state.LowKey.assign(lowKey.View());
  else
    state.LowKey.assign(kSortedKeyMax, '\0');
  if (highSet)
    state.HighKey.assign(highKey.View());
  else
    state.HighKey.assign(kSortedKeyMax, static_cast<char>(0xFF));

  if (equal) {
    // Step back to the first record with the key.
    while (equal && state.Current > 0) {
      --state.Current;
      file.Seek(state.Current);
      prober.Read(keyRead, sortedCount);
      equal = keyRead.View() == target;
    }
    if (!equal) {
      ++state.Current;
      file.Seek(state.Current);
      prober.Read(keyRead, sortedCount);
    }
    ReadProbedRecord(prober.Last(), file, recordBuffer);
    return true;
  }

  if (noScan) {
    ReadProbedRecord(prober.Last(), file, recordBuffer);
    return false;
  }
  file.Seek(sortedCount);
  while (file.Position() < recordCount && !equal) {
    state.Current = static_cast<int32_t>(file.Position());
    prober.Read(keyRead, recordCount);
    equal = keyRead.View() == target;
  }
  ReadProbedRecord(prober.Last(), file, recordBuffer);
  return equal;
}

bool FindInSortedFile(const std::string& keyText, tFixedRecordFile& file, bool search, int32_t sortedCount,
                      int32_t recordCount, size_t targetLength, bool noScan, std::string& recordBuffer) {
  tSortedSearchState state;
  return SearchSortedFile(keyText, file, search, sortedCount, recordCount, targetLength, noScan, state,
                          recordBuffer);
}
