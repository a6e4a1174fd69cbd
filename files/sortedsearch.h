// Search of a file of fixed-length records whose first part is a sortable
// key: a sorted run of records (0 .. sorted count - 1), optionally followed
// by records added later in no order. The first record with a given key is
// found by halving the sorted run and then, when asked, by reading the
// unsorted rest one record after the other.
//
// The key of a record is its first k bytes with bit 7 of every byte
// cleared, k being the length of the caller's key text (at most 40). Keys
// compare as unsigned bytes, then by length; equal keys have equal length.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "files/idxfile.h"

// A file of records of one size, positioned by record number. Reads past
// the end of the file fail; positions count whole records. The file is
// read into memory once at its open (within the memory budget of held
// files, files/idxfile.h; a file past it is read from the disk): searches
// read it many times per policy. Writes go to the disk and to the bytes
// held alike.
class tFixedRecordFile {
 public:
  tFixedRecordFile() = default;
  ~tFixedRecordFile();
  tFixedRecordFile(const tFixedRecordFile&) = delete;
  tFixedRecordFile& operator=(const tFixedRecordFile&) = delete;

  // Opens an existing file read-only (or read-write) with `recordSize`
  // bytes per record; false when it cannot be opened or recordSize is 0.
  bool Open(const std::string& path, uint32_t recordSize, bool readWrite = false);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  uint32_t RecordSize() const { return recordSize_; }
  // Whole records in the file (a partial record at the end is not counted).
  int64_t RecordCount() const;
  // The file's length in bytes (0 when it is not open).
  int64_t ByteSize() const;
  // Record number of the next read.
  int64_t Position() const { return position_; }
  void Seek(int64_t record) { position_ = record < 0 ? 0 : record; }
  // Reads the record at the position into `buffer` (resized to the record
  // size) and moves to the next; false, with the position unchanged, when
  // the record is not in the file.
  bool Read(std::string& buffer);
  // The same for the record's first `n` bytes (at most the record size)
  // into `out`: true, and the position moved on, only when the whole
  // record is in the file.
  bool ReadFirstBytes(char* out, size_t n);
  // Writes `buffer` (the record size; shorter buffers are blank padded) at
  // the position and moves to the next.
  bool Write(const std::string& buffer);
  // The file's bytes when it is read from memory (null when it is read
  // from the disk); every write of this process goes to them as well.
  const std::string* HeldBytes() const { return held_ && file_.Held() ? &held_->Bytes() : nullptr; }
  // Counts the writes made to the file through any object of this process
  // (0 when it is not open).
  uint64_t WriteCount() const { return file_.SharedWriteCount(); }

 private:
  tIdxFile file_;
  // The file's bytes in memory (null when it is read from the disk): a
  // search's probes read a record's first bytes straight from them.
  std::shared_ptr<tHeldFile> held_;
  uint32_t recordSize_ = 0;
  int64_t position_ = 0;
};

// The working state of one search.
struct tSortedSearchState {
  int32_t Current = 0;   // record number read last
  int32_t Previous = 0;  // record number read before it
  int32_t High = 0;      // upper bound of the search
  int32_t Low = 0;       // lower bound
  std::string HighKey;   // key read at the upper bound (starts as 40 bytes 0xFF)
  std::string LowKey;    // key read at the lower bound (starts as 40 bytes 0x00)
};

inline constexpr size_t kSortedKeyMax = 40;

// When the file's position is at or beyond `limit`, fills `buffer` (one
// record size) with 0xFF; otherwise reads one record. A record that cannot
// be read is also filled with 0xFF.
void ReadSortedRecord(std::string& buffer, tFixedRecordFile& file, int32_t limit);

// ReadSortedRecord into `recordBuffer`, then the record's key: its first
// `keyLength` bytes (at most 40) with bit 7 cleared.
std::string ReadSortedKey(tFixedRecordFile& file, int32_t limit, size_t keyLength, std::string& recordBuffer);

// Finds the first record whose key equals the first `targetLength`
// characters of `keyText`. Without `search` it returns false and touches
// nothing. Found: `recordBuffer` holds the record and the file stands just
// behind it. Not found in the sorted run and `noScan` false: the records
// from `sortedCount` to `recordCount` - 1 are read in turn.
bool SearchSortedFile(const std::string& keyText, tFixedRecordFile& file, bool search, int32_t sortedCount,
                      int32_t recordCount, size_t targetLength, bool noScan, tSortedSearchState& state,
                      std::string& recordBuffer);

// SearchSortedFile with a fresh state.
bool FindInSortedFile(const std::string& keyText, tFixedRecordFile& file, bool search, int32_t sortedCount,
                      int32_t recordCount, size_t targetLength, bool noScan, std::string& recordBuffer);
