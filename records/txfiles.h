// The two files of the transaction database: the data file of fixed-length
// X records and the key file (a definition record, then key records of the
// key record length). Both are untyped files read and written a record at a
// time; sizes and positions are 64-bit.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/file.h"
#include "records/txrecords.h"

// An input or output failure of the transaction database (reading, writing,
// creating, a last record shorter than the record length).
struct tTXIOError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// True when the transaction database `path` exists and its last record is
// the closing record (X9): the run of its month finished. The record length
// is the X1 header's (bytes 3-4); 100 when that is 0 or the header is of
// version 0 (the run date in bytes 1-4).
bool TXDatabaseFinished(const std::string& path);

// The bytes a created transaction file keeps before it writes them by itself.
inline constexpr size_t kTXGatherLimit = size_t{1} << 20;

class tN7TXFileClass {
 public:
  tN7TXFileClass() = default;
  tN7TXFileClass(const tN7TXFileClass&) = delete;
  tN7TXFileClass& operator=(const tN7TXFileClass&) = delete;
  virtual ~tN7TXFileClass();

  std::string Name;          // the file as opened
  uint16_t RecordSize = 1;
  int64_t RecordsAtOpen = 0;  // the number of records when the file was reset
  bool EndOfFile = false;
  bool ReadOnly = false;
  int64_t CurrentRecord = 0;  // the record number after the last read
  // The first byte of the last record written through WriteTypedRecord
  // (HasLastType false once forgotten).
  uint8_t LastType = 0;
  bool HasLastType = false;

  bool IsOpen() const { return file_.IsOpen(); }
  // Creates (or empties) the file, read-write, at position 0.
  bool Create(const std::string& name, uint16_t recordSize);
  // Opens an existing file; false when it does not exist or cannot be opened.
  bool Open(const std::string& name, uint16_t recordSize, bool readOnly);
  void Close();
  // Record size := `recordSize`, position 0, the records counted, the end
  // flag cleared.
  void Reset(uint16_t recordSize);

  int64_t FileSize64() const;  // -1 when not open
  int64_t RecordCount() const;
  // The current record number (byte position / record size).
  int64_t Position() const { return RecordSize ? position_ / RecordSize : 0; }
  int64_t BytePosition() const { return position_; }
  // Positions at record `n`: outside 0 .. the record count gives warning 22
  // ("Seeking:" n " FileSize=" size) and the end of the file; a failing
  // positioning gives error 999. The end flag is set at or past the end.
  void SeekRecord(int64_t n);
  // Reads one record into `buffer` (RecordSize bytes); false at the end of
  // the file. A record cut short by the end of the file is an input/output
  // failure (tTXIOError).
  bool ReadRecord(void* buffer);
  // Writes one record when the file is open; a failed or short write is an
  // input/output failure (tTXIOError).
  void WriteRecord(const void* buffer);
  // WriteRecord, remembering the record's first byte.
  void WriteTypedRecord(const void* buffer);
  // Positions at record `n` and cuts the file there; false when the cut
  // failed (reported as error 999).
  bool Truncate(int64_t n);
  // From now on (until Close) the records written at the end of the file
  // are kept in memory (reads and sizes see them) until Flush, or until
  // more than kTXGatherLimit bytes wait: a run writes each policy's
  // records in one write at the policy's end.
  void GatherWrites();
  // Writes the records kept in memory. A failed write is an input/output
  // failure (tTXIOError): the file is cut back to what it held before, the
  // records stay in memory (Truncate cuts them off).
  void Flush();
  // The same for the records kept in memory before record `records`.
  void FlushTo(int64_t records);
  // Forgets the first byte of the last record written.
  void ForgetLastType() { HasLastType = false; }
  // errno of the last failure.
  int LastError = 0;

 private:
  mutable platform::tFile file_;
  int64_t position_ = 0;  // in bytes
  // Gathering writes: the file's size on the disk and the bytes written
  // after it, kept in memory until Flush.
  bool gather_ = false;
  int64_t written_ = 0;
  std::string tail_;
};

// The key file: the definition record and the key record with its fields.
class tN7TXKeyClass : public tN7TXFileClass {
 public:
  tTXKeyRecord Key;
  // Packs the key record and writes it at the current position, when the
  // file is open.
  void PutKeyRecord();
};
