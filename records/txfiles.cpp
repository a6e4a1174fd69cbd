#include "records/txfiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errorobject.h"
#include "core/trace.h"
#include "files/enginestate.h"
#include "platform/paths.h"

namespace {

std::string ErrnoText(int e) { return std::string(std::strerror(e)); }

}  // namespace

tN7TXFileClass::~tN7TXFileClass() { Close(); }

bool tN7TXFileClass::Create(const std::string& name, uint16_t recordSize) {
  Close();
  Name = name;
  RecordSize = recordSize ? recordSize : 1;
  fd_ = ::open(platform::ToPosixPath(name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    LastError = errno;
    throw tTXIOError("cannot create " + name + ": " + ErrnoText(LastError));
  }
  ReadOnly = false;
  position_ = 0;
  RecordsAtOpen = 0;
  EndOfFile = false;
  CurrentRecord = 0;
  HasLastType = false;
  TraceFile(fd_, name);
  return true;
}

bool tN7TXFileClass::Open(const std::string& name, uint16_t recordSize, bool readOnly) {
  Close();
  Name = name;
  RecordSize = recordSize ? recordSize : 1;
  const std::string path = platform::ToPosixPath(name);
  fd_ = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0) {
    LastError = errno;
    return false;
  }
  ReadOnly = readOnly;
  position_ = 0;
  RecordsAtOpen = RecordCount();
  EndOfFile = false;
  CurrentRecord = 0;
  HasLastType = false;
  return true;
}

void tN7TXFileClass::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
}

void tN7TXFileClass::Reset(uint16_t recordSize) {
  RecordSize = recordSize ? recordSize : 1;
  position_ = 0;
  RecordsAtOpen = RecordCount();
  EndOfFile = false;
  CurrentRecord = 0;
  if (fd_ >= 0) TraceFile(fd_, Name);
}

int64_t tN7TXFileClass::FileSize64() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t tN7TXFileClass::RecordCount() const {
  const int64_t size = FileSize64();
  return size > 0 ? size / RecordSize : 0;
}

void tN7TXFileClass::SeekRecord(int64_t n) {
  const int64_t count = RecordCount();
  if (n < 0 || n > count) {
    const tMessageRecord record = MessageRecordOf(Rider);
    ErrorObject.WriteLine('W', 2, 22, 1,
                          "Seeking:" + std::to_string(n) + " FileSize=" + std::to_string(FileSize64()),
                          Rider ? &record : nullptr);
    n = count;
  }
  const int64_t target = n * RecordSize;
  if (fd_ < 0 || ::lseek(fd_, target, SEEK_SET) < 0) {
    LastError = fd_ < 0 ? EBADF : errno;
    const tMessageRecord record = MessageRecordOf(Rider);
    ErrorObject.WriteLine('E', 3, 999, 1, std::to_string(LastError), Rider ? &record : nullptr);
    return;
  }
  position_ = target;
  EndOfFile = n >= count;
}

bool tN7TXFileClass::ReadRecord(void* buffer) {
  if (fd_ < 0) return false;
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < RecordSize) {
    const ssize_t got = ::pread(fd_, out + done, RecordSize - done, position_ + static_cast<int64_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      LastError = errno;
      throw tTXIOError("read failed in " + Name + ": " + ErrnoText(LastError));
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (done == 0) {
    EndOfFile = true;
    return false;
  }
  if (done < RecordSize) {
    LastError = 0;
    throw tTXIOError("the last record of " + Name + " is shorter than " + std::to_string(RecordSize) + " bytes");
  }
  position_ += RecordSize;
  CurrentRecord = position_ / RecordSize;
  // The end comes after the last byte: a record cut short at the end of the
  // file is still read (and reported).
  EndOfFile = position_ >= FileSize64();
  return true;
}

void tN7TXFileClass::WriteRecord(const void* buffer) {
  if (fd_ < 0) return;
  if (ReadOnly) throw tTXIOError(Name + " is open read-only");
  size_t done = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (done < RecordSize) {
    const ssize_t put = ::pwrite(fd_, in + done, RecordSize - done, position_ + static_cast<int64_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      LastError = errno;
      throw tTXIOError("write failed in " + Name + ": " + ErrnoText(LastError));
    }
    if (put == 0) {
      LastError = ENOSPC;
      throw tTXIOError("write failed in " + Name + ": " + ErrnoText(LastError));
    }
    done += static_cast<size_t>(put);
  }
  position_ += RecordSize;
}

void tN7TXFileClass::WriteTypedRecord(const void* buffer) {
  if (fd_ < 0) return;
  WriteRecord(buffer);
  LastType = *static_cast<const uint8_t*>(buffer);
  HasLastType = true;
}

bool tN7TXFileClass::Truncate(int64_t n) {
  if (fd_ < 0) return false;
  SeekRecord(n);
  if (::ftruncate(fd_, position_) != 0) {
    LastError = errno;
    const tMessageRecord record = MessageRecordOf(Rider);
    ErrorObject.WriteLine('E', 3, 999, 1, std::to_string(LastError), Rider ? &record : nullptr);
    return false;
  }
  EndOfFile = true;
  return true;
}

void tN7TXKeyClass::PutKeyRecord() {
  if (!IsOpen()) return;
  Key.Pack();
  std::string record = Key.Raw;
  record.resize(RecordSize, '\0');
  WriteRecord(record.data());
}
