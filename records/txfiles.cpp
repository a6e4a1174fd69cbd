/*
 * Reads and writes files of fixed-length records, and can gather writes in memory to save disk
 * calls. While it gathers, the file is the bytes on disk up to written_ followed by those in
 * tail_, and sizes, reads, writes and cuts treat the two as one. Reads and writes work at
 * position_ and move it on by a record; SeekRecord sets it. GatherWrites has to follow each
 * opening, and Flush puts whole records on the disk. Failed reads and writes throw tTXIOError,
 * while Open and Truncate return false.
 */
#include "records/txfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/errorobject.h"
#include "core/trace.h"
#include "files/engineview.h"
#include "platform/paths.h"

namespace {

std::string ErrnoText(int e) { return std::string(std::strerror(e)); }

}  // namespace

// Judges a database by its shape alone: at least two records, no part of a record left over, and a
// last record whose first byte ends in the four bits 9. A file that cannot be opened or is shorter
// than five bytes is not finished.
bool TXDatabaseFinished(const std::string& path) {
  platform::tFile f;
  if (!f.Open(platform::ToPosixPath(path), platform::tOpenMode::ReadOnly).Ok()) return false;
  uint8_t head[5] = {};
  if (!f.ReadExactAt(0, head, sizeof head).Ok()) return false;
  // The header's record length; a version-0 header holds the run date in
  // its place and has 100-byte records.
  const int64_t date = head[1] | head[2] << 8 | head[3] << 16 | int64_t{head[4]} << 24;
  // Low byte first: 2C 01 is 300. In a version-0 header these are the upper bytes of the date:
  // 20240131 is stored as 03 D7 34 01 and would give a length of 308, so the date test below sets
  // 100 instead.
  int64_t length = head[3] | head[4] << 8;
  if (length == 0 || (date > 19800000 && date < 21000000)) length = 100;
  const int64_t size = f.Size();
  uint8_t last = 0;
  return size >= 2 * length && size % length == 0 && f.ReadExactAt(size - length, &last, 1).Ok() &&
         (last & 0x0F) == 9;
}

tN7TXFileClass::~tN7TXFileClass() { Close(); }

bool tN7TXFileClass::Create(const std::string& name, uint16_t recordSize) {
  Close();
  Name = name;
  // A size of 0 becomes 1, because RecordCount divides by it.
  RecordSize = recordSize ? recordSize : 1;
  const platform::tIoResult r = file_.Open(platform::ToPosixPath(name), platform::tOpenMode::CreateInPlace);
  if (!r.Ok()) {
    LastError = r.Error;
    // Unlike Open, a failure here throws, so true is the only value returned.
    throw tTXIOError("cannot create " + name + ": " + r.Text());
  }
  ReadOnly = false;
  position_ = 0;
  RecordsAtOpen = 0;
  EndOfFile = false;
  CurrentRecord = 0;
  HasLastType = false;
  TraceFile(file_.Handle(), name);
  return true;
}

bool tN7TXFileClass::Open(const std::string& name, uint16_t recordSize, bool readOnly) {
  Close();
  Name = name;
  RecordSize = recordSize ? recordSize : 1;
  const std::string path = platform::ToPosixPath(name);
  const platform::tIoResult r =
      file_.Open(path, readOnly ? platform::tOpenMode::ReadOnly : platform::tOpenMode::ReadWrite);
  if (!r.Ok()) {
    LastError = r.Error;
    return false;
  }
  ReadOnly = readOnly;
  position_ = 0;
  // Counted after the record size is set, in whole records: 250 bytes at a size of 100 give 2.
  RecordsAtOpen = RecordCount();
  EndOfFile = false;
  CurrentRecord = 0;
  HasLastType = false;
  return true;
}

void tN7TXFileClass::Close() {
  // A run flushes at each policy's end and after its closing record; what
  // is left here is written when it can be, else none of it.
  if (!tail_.empty() && !file_.WriteAt(written_, tail_.data(), tail_.size()).Ok()) (void)file_.SetSize(written_);
  // Gathering ends with the file, so the next one opened writes directly until GatherWrites is
  // called again.
  tail_.clear();
  gather_ = false;
  file_.Close();
  position_ = 0;
}

// What the file already holds counts as written. If its size cannot be read, gathering stays off
// and records go straight to the disk.
void tN7TXFileClass::GatherWrites() {
  if (!file_.IsOpen() || ReadOnly || gather_) return;
  written_ = file_.Size();
  gather_ = written_ >= 0;
}

void tN7TXFileClass::Flush() { FlushTo(RecordCount()); }

// Writes the gathered bytes up to the given record count and keeps the rest. With 100-byte
// records, 500 bytes on disk and 300 in memory, FlushTo(7) writes 200, and 100 stay in tail_.
void tN7TXFileClass::FlushTo(int64_t records) {
  const int64_t end = std::min(records, RecordCount()) * static_cast<int64_t>(RecordSize);
  if (tail_.empty() || end <= written_) return;
  const size_t n = static_cast<size_t>(end - written_);
  const platform::tIoResult r = file_.WriteAt(written_, tail_.data(), n);
  if (!r.Ok()) {
    LastError = r.Error;
    // No part of them stays on the disk: the file ends where it did, and
    // the records stay in memory for the caller to cut off or write again.
    (void)file_.SetSize(written_);
    throw tTXIOError("write failed in " + Name + ": " + ErrnoText(LastError));
  }
  written_ = end;
  tail_.erase(0, n);
}

void tN7TXFileClass::Reset(uint16_t recordSize) {
  RecordSize = recordSize ? recordSize : 1;
  position_ = 0;
  RecordsAtOpen = RecordCount();
  EndOfFile = false;
  CurrentRecord = 0;
  if (file_.IsOpen()) TraceFile(file_.Handle(), Name);
}

int64_t tN7TXFileClass::FileSize64() const {
  if (!file_.IsOpen()) return -1;
  return gather_ ? written_ + static_cast<int64_t>(tail_.size()) : file_.Size();
}

// A closed file, whose size is -1, counts as empty, and a part of a record at the end is not
// counted.
int64_t tN7TXFileClass::RecordCount() const {
  const int64_t size = FileSize64();
  return size > 0 ? size / RecordSize : 0;
}

void tN7TXFileClass::SeekRecord(int64_t n) {
  tPolicyInHand& policy = EngineView().Policy;
  const int64_t count = RecordCount();
  // n equal to the count is allowed, being the place where the next record is appended. Any other
  // n outside the file, negative ones too, is reported and moved to the end.
  if (n < 0 || n > count) {
    const tMessageRecord record = MessageRecordOf(policy.Rider);
    ErrorObject.WriteLine('W', 2, 22, 1, "Seeking:" + std::to_string(n) + " FileSize=" + std::to_string(FileSize64()),
                          policy.Rider ? &record : nullptr);
    n = count;
  }
  const int64_t target = n * RecordSize;
  if (!file_.IsOpen()) {
    LastError = EBADF;
    const tMessageRecord record = MessageRecordOf(policy.Rider);
    ErrorObject.WriteLine('E', 3, 999, 1, std::to_string(LastError), policy.Rider ? &record : nullptr);
    return;
  }
  position_ = target;
  EndOfFile = n >= count;
}

bool tN7TXFileClass::ReadRecord(void* buffer) {
  if (!file_.IsOpen()) return false;
  // A record that begins on disk and ends in memory is flushed first, so that one source can
  // supply it whole. With written_ at 250 and 100-byte records, this is the one at 200.
  if (gather_ && position_ < written_ && position_ + RecordSize > written_) Flush();
  size_t done = 0;
  platform::tIoResult r;
  if (gather_ && position_ >= written_) {
    const size_t at = static_cast<size_t>(position_ - written_);
    done = at < tail_.size() ? std::min<size_t>(RecordSize, tail_.size() - at) : 0;
    if (done) std::memcpy(buffer, tail_.data() + at, done);
  } else {
    r = file_.ReadAt(position_, buffer, RecordSize, done);
  }
  if (!r.Ok()) {
    LastError = r.Error;
    throw tTXIOError("read failed in " + Name + ": " + ErrnoText(LastError));
  }
  if (done == 0) {
    EndOfFile = true;
    return false;
  }
  if (done < RecordSize) {
    // No system call failed, so no error number is left behind. The position stays at the start of
    // the short record.
    LastError = 0;
    throw tTXIOError("the last record of " + Name + " is shorter than " + std::to_string(RecordSize) + " bytes");
  }
  position_ += RecordSize;
  // Counts the records up to the new position: 1 after the first record, which SeekRecord calls 0.
  CurrentRecord = position_ / RecordSize;
  // The end comes after the last byte: a record cut short at the end of the
  // file is still read (and reported).
  EndOfFile = position_ >= FileSize64();
  return true;
}

void tN7TXFileClass::WriteRecord(const void* buffer) {
  if (!file_.IsOpen()) return;
  if (ReadOnly) throw tTXIOError(Name + " is open read-only");
  const int64_t tailEnd = written_ + static_cast<int64_t>(tail_.size());
  if (gather_ && position_ >= written_ && position_ <= tailEnd) {
    const size_t at = static_cast<size_t>(position_ - written_);
    if (at == tail_.size()) {
      // At the end (the writer's every record but a rewrite): appended.
      tail_.append(static_cast<const char*>(buffer), RecordSize);
    } else {
      // A rewrite that begins inside the gathered bytes may reach past their end, so they grow
      // before the copy.
      if (at + RecordSize > tail_.size()) tail_.resize(at + RecordSize);
      std::memcpy(tail_.data() + at, buffer, RecordSize);
    }
    position_ += RecordSize;
    if (tail_.size() > kTXGatherLimit) Flush();
    return;
  }
  // The place lies outside the gathered bytes, so these go to disk first and the direct write
  // lands on top of them.
  if (gather_) Flush();
  const platform::tIoResult r = file_.WriteAt(position_, buffer, RecordSize);
  if (!r.Ok()) {
    LastError = r.Error;
    throw tTXIOError("write failed in " + Name + ": " + ErrnoText(LastError));
  }
  position_ += RecordSize;
  // Moves only forward: rewriting an early record must not make the end of the disk part fall back
  // to it.
  if (gather_) written_ = std::max(written_, position_);
}

void tN7TXFileClass::WriteTypedRecord(const void* buffer) {
  if (!file_.IsOpen()) return;
  WriteRecord(buffer);
  // Taken after the write, so a write that throws leaves the earlier type in place.
  LastType = *static_cast<const uint8_t*>(buffer);
  HasLastType = true;
}

bool tN7TXFileClass::Truncate(int64_t n) {
  tPolicyInHand& policy = EngineView().Policy;
  if (!file_.IsOpen()) return false;
  // Checks n as well: a count past the end is brought back to the number of whole records.
  SeekRecord(n);
  if (gather_ && position_ >= written_) {
    tail_.resize(static_cast<size_t>(position_ - written_));
    EndOfFile = true;
    return true;
  }
  // The cut falls within the disk part, so all gathered bytes lie behind it and are dropped.
  tail_.clear();
  if (const platform::tIoResult r = file_.SetSize(position_); !r.Ok()) {
    LastError = r.Error;
    const tMessageRecord record = MessageRecordOf(policy.Rider);
    ErrorObject.WriteLine('E', 3, 999, 1, std::to_string(LastError), policy.Rider ? &record : nullptr);
    return false;
  }
  if (gather_) written_ = position_;
  EndOfFile = true;
  return true;
}

// Packs the key's values and writes them at the current position. WriteRecord takes RecordSize
// bytes from the pointer it is given, so a shorter packed record is padded in a copy.
void tN7TXKeyClass::PutKeyRecord() {
  if (!IsOpen()) return;
  Key.Pack();
  // The packed record is written from its own bytes when it holds a whole
  // record; a shorter one is filled out with zeros first.
  if (Key.Raw.size() >= static_cast<size_t>(RecordSize)) {
    WriteRecord(Key.Raw.data());
    return;
  }
  std::string record = Key.Raw;
  record.resize(RecordSize, '\0');
  WriteRecord(record.data());
}
