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

void ProbeSortedKey(tProbeKey& key, tFixedRecordFile& file, int32_t limit, size_t keyLength, tProbe& probe) {
  if (keyLength > kSortedKeyMax) keyLength = kSortedKeyMax;
  key.Length = keyLength < file.RecordSize() ? keyLength : file.RecordSize();
  probe.Any = true;
  probe.Real = false;
  const int64_t at = file.Position();
  if (at < limit) {
    if (file.ReadFirstBytes(key.Bytes, key.Length)) {
      // Bit 7 cleared eight bytes at a time, then the rest.
      size_t i = 0;
      for (; i + 8 <= key.Length; i += 8) {
        uint64_t w;
        std::memcpy(&w, key.Bytes + i, 8);
        w &= 0x7F7F7F7F7F7F7F7FULL;
        std::memcpy(key.Bytes + i, &w, 8);
      }
      for (; i < key.Length; ++i) key.Bytes[i] = static_cast<char>(key.Bytes[i] & 0x7F);
      probe.Real = true;
      probe.Record = at;
      return;
    }
    file.Seek(at + 1);
  }
  // A phantom: 0xFF bytes, 0x7F with bit 7 cleared.
  std::memset(key.Bytes, 0x7F, key.Length);
}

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
  state.LowKey.assign(kSortedKeyMax, '\0');
  state.HighKey.assign(kSortedKeyMax, static_cast<char>(0xFF));
  // The records are read key first; the bound keys and the record are kept
  // once the search is over.
  tProbeKey keyRead, lowKey, highKey;
  bool lowSet = false, highSet = false;
  tProbe probe;
  state.Current = state.High + 1;
  state.Previous = 0;

  while (state.Current != state.Previous && keyRead.View() != target) {
    state.Previous = state.Current;
    state.Current = static_cast<int32_t>((static_cast<int64_t>(state.Low) + state.High) / 2);
    file.Seek(state.Current);
    ProbeSortedKey(keyRead, file, sortedCount, keyLength, probe);
    const int c = CompareKeys(keyRead.View(), target);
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
  if (lowSet) state.LowKey.assign(lowKey.View());
  if (highSet) state.HighKey.assign(highKey.View());

  if (keyRead.View() == target) {
    // Step back to the first record with the key.
    while (keyRead.View() == target && state.Current > 0) {
      --state.Current;
      file.Seek(state.Current);
      ProbeSortedKey(keyRead, file, sortedCount, keyLength, probe);
    }
    if (keyRead.View() != target) {
      ++state.Current;
      file.Seek(state.Current);
      ProbeSortedKey(keyRead, file, sortedCount, keyLength, probe);
    }
    ReadProbedRecord(probe, file, recordBuffer);
    return true;
  }

  if (noScan) {
    ReadProbedRecord(probe, file, recordBuffer);
    return false;
  }
  file.Seek(sortedCount);
  while (file.Position() < recordCount && keyRead.View() != target) {
    state.Current = static_cast<int32_t>(file.Position());
    ProbeSortedKey(keyRead, file, recordCount, keyLength, probe);
  }
  ReadProbedRecord(probe, file, recordBuffer);
  return keyRead.View() == target;
}

bool FindInSortedFile(const std::string& keyText, tFixedRecordFile& file, bool search, int32_t sortedCount,
                      int32_t recordCount, size_t targetLength, bool noScan, std::string& recordBuffer) {
  tSortedSearchState state;
  return SearchSortedFile(keyText, file, search, sortedCount, recordCount, targetLength, noScan, state,
                          recordBuffer);
}
