// The change log of a data file open for writing: the file's folder +
// "Archive/" + the data file's name + ".vta", one entry per record written,
// appended one after the other. Nothing in the suite reads it back; it is
// the audit trail of the changes.
//
// Entry (integers little-endian):
//    0   3  current user code (upper case)
//    3   8  date-time the log was opened (8-byte time stamp)
//   11   8  program code, zero-filled
//   19   2  program version number and letter index
//   21   4  file version from the header
//   25   2  record length, unsigned
//   27   2  bitmap length = record length / 8, plus 1 when it does not divide
//   29  21  zero
//   50   n  before-image: the record as it was before this write (all zero
//           for a record that was added)
//   50+n b  bitmap: bit i % 8 of byte i / 8 set where byte i of the written
//           record differs from the before-image
// The 50-byte head is made once when the log is opened and repeated in
// front of every entry.
//
// A log that cannot be opened or written is reported in the run log (and
// on standard error while no run log is open); the record itself is still
// written.
#pragma once
#include <cstdint>
#include <string>

#include "platform/file.h"

inline constexpr size_t kChangeLogHeadLength = 50;

// The bitmap length of a record length.
uint16_t ChangeLogBitmapLength(uint16_t recordLength);

// The 50-byte head from its parts (user code upper-cased and blank-padded
// to 3; program code cut to 8 and zero-filled).
std::string ChangeLogHead(const std::string& userCode, const uint8_t timeStamp8[8], const std::string& programCode,
                          uint8_t versionNumber, uint8_t versionLetter, const std::string& fileVersion,
                          uint16_t recordLength);

// The bitmap of the bytes in which `written` differs from `before` (both
// taken at `recordLength` bytes, missing bytes zero).
std::string ChangeLogBitmap(const std::string& before, const std::string& written, uint16_t recordLength);

// A whole entry: head, before-image and bitmap.
std::string ChangeLogEntry(const std::string& head, const std::string& before, const std::string& written,
                           uint16_t recordLength);

class tChangeLog {
 public:
  tChangeLog() = default;
  ~tChangeLog();
  // Copies are closed logs with the same head.
  tChangeLog(const tChangeLog& other) : head_(other.head_), recordLength_(other.recordLength_) {}
  tChangeLog& operator=(const tChangeLog& other);

  // Opens (creating it when missing) `folder` + `logName` for appending;
  // the folder is created when missing. `head` is repeated before every
  // entry. A failure is reported and leaves the log closed.
  bool Open(const std::string& folder, const std::string& logName, const std::string& head, uint16_t recordLength);
  bool IsOpen() const { return file_.IsOpen(); }
  // Appends one entry; a failed write is reported (once per open log).
  bool Write(const std::string& before, const std::string& written);
  void Close();
  // Drops the head as well (the log of a file without a record length).
  void Clear();

  const std::string& Head() const { return head_; }
  const std::string& FileName() const { return name_; }
  uint16_t RecordLength() const { return recordLength_; }

 private:
  void Report(const std::string& text);
  platform::tFile file_;
  std::string head_;
  std::string name_;
  uint16_t recordLength_ = 0;
  bool writeFailureReported_ = false;
};
