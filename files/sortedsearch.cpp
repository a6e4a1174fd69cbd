#include "files/sortedsearch.h"

#include <cstring>

tFixedRecordFile::~tFixedRecordFile() { Close(); }

bool tFixedRecordFile::Open(const std::string& path, uint32_t recordSize, bool readWrite) {
  Close();
  if (recordSize == 0) return false;
  if (file_.Open(path, readWrite) != 0) return false;
  file_.HoldInMemory(nullptr);
  recordSize_ = recordSize;
  position_ = 0;
  return true;
}

void tFixedRecordFile::Close() {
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

bool tFixedRecordFile::Write(const std::string& buffer) {
  if (!file_.IsOpen()) return false;
  std::string record = buffer.substr(0, recordSize_);
  record.resize(recordSize_, ' ');
  if (!file_.WriteAt(position_ * static_cast<int64_t>(recordSize_), record.data(), recordSize_)) return false;
  ++position_;
  return true;
}

namespace {

// Unsigned byte order, then length.
int CompareKeys(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  if (const int c = std::memcmp(a.data(), b.data(), n); c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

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

bool SearchSortedFile(const std::string& keyText, tFixedRecordFile& file, bool search, int32_t sortedCount,
                      int32_t recordCount, size_t targetLength, bool noScan, tSortedSearchState& state,
                      std::string& recordBuffer) {
  if (!search) return false;
  const size_t keyLength = keyText.size() < kSortedKeyMax ? keyText.size() : kSortedKeyMax;
  if (targetLength > kSortedKeyMax) targetLength = kSortedKeyMax;
  const std::string target = keyText.substr(0, targetLength);

  state.Low = 0;
  state.High = sortedCount + 1;
  state.LowKey.assign(kSortedKeyMax, '\0');
  state.HighKey.assign(kSortedKeyMax, static_cast<char>(0xFF));
  std::string keyRead;
  state.Current = state.High + 1;
  state.Previous = 0;

  while (state.Current != state.Previous && keyRead != target) {
    state.Previous = state.Current;
    state.Current = static_cast<int32_t>((static_cast<int64_t>(state.Low) + state.High) / 2);
    file.Seek(state.Current);
    ReadSortedKeyInto(keyRead, file, sortedCount, keyLength, recordBuffer);
    const int c = CompareKeys(keyRead, target);
    if (c < 0) {
      state.Low = state.Current;
      state.LowKey = keyRead;
    } else if (c > 0) {
      state.High = state.Current;
      state.HighKey = keyRead;
    }
  }

  if (keyRead == target) {
    // Step back to the first record with the key.
    while (keyRead == target && state.Current > 0) {
      --state.Current;
      file.Seek(state.Current);
      ReadSortedKeyInto(keyRead, file, sortedCount, keyLength, recordBuffer);
    }
    if (keyRead != target) {
      ++state.Current;
      file.Seek(state.Current);
      ReadSortedKeyInto(keyRead, file, sortedCount, keyLength, recordBuffer);
    }
    return true;
  }

  if (noScan) return false;
  file.Seek(sortedCount);
  while (file.Position() < recordCount && keyRead != target) {
    state.Current = static_cast<int32_t>(file.Position());
    ReadSortedKeyInto(keyRead, file, recordCount, keyLength, recordBuffer);
  }
  return keyRead == target;
}

bool FindInSortedFile(const std::string& keyText, tFixedRecordFile& file, bool search, int32_t sortedCount,
                      int32_t recordCount, size_t targetLength, bool noScan, std::string& recordBuffer) {
  tSortedSearchState state;
  return SearchSortedFile(keyText, file, search, sortedCount, recordCount, targetLength, noScan, state,
                          recordBuffer);
}
