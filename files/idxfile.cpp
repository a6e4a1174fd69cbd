#include "files/idxfile.h"

#include <cerrno>

#include "files/idxnodeindex.h"

tIdxFile::tIdxFile() = default;

tIdxFile::~tIdxFile() { Close(); }

int tIdxFile::Opened(const platform::tIoResult& r) {
  lastResult_ = r;
  lastError_ = r.Error;
  position_ = 0;
  path_ = file_.Path().empty() ? path_ : file_.Path();
  return r.Error;
}

int tIdxFile::Open(const std::string& name, bool writeAccess) {
  Close();
  name_ = name;
  return Opened(file_.Open(name, writeAccess ? platform::tOpenMode::ReadWrite : platform::tOpenMode::ReadOnly));
}

int tIdxFile::Create(const std::string& name) {
  Close();
  name_ = name;
  return Opened(file_.Open(name, platform::tOpenMode::CreateInPlace));
}

int tIdxFile::Reopen(bool writeAccess) {
  if (path_.empty()) return ENOENT;
  std::string name = name_;
  std::string path = path_;
  Close();
  name_ = name;
  path_ = path;
  return Opened(file_.Open(path, writeAccess ? platform::tOpenMode::ReadWrite : platform::tOpenMode::ReadOnly));
}

void tIdxFile::Close() {
  NodeIndex.reset();
  file_.Close();
}

bool tIdxFile::SameFileAs(const tIdxFile& other) const {
  if (this == &other) return true;
  if (!IsOpen() || !other.IsOpen()) return false;
  return file_.Identity() == other.file_.Identity();
}

int64_t tIdxFile::Size() const { return file_.IsOpen() ? file_.Size() : -1; }

int64_t tIdxFile::ChangeTimeNs() const { return file_.IsOpen() ? file_.ChangeTimeNs() : -1; }

int64_t tIdxFile::ReadAt(int64_t position, void* buffer, size_t n) {
  ++readCount_;
  size_t got = 0;
  platform::tIoResult r = file_.ReadAt(position, buffer, n, got);
  if (!r.Ok()) {
    lastResult_ = r;
    lastError_ = r.Error;
    return -1;
  }
  return static_cast<int64_t>(got);
}

bool tIdxFile::WriteAt(int64_t position, const void* buffer, size_t n) {
  if (!CanWrite() || position < 0) {
    lastError_ = EBADF;
    return false;
  }
  ++writeCount_;
  platform::tIoResult r = file_.WriteAt(position, buffer, n);
  if (!r.Ok()) {
    lastResult_ = r;
    lastError_ = r.Error;
    return false;
  }
  return true;
}

int64_t tIdxFile::Read(void* buffer, size_t n) {
  int64_t r = ReadAt(position_, buffer, n);
  if (r > 0) position_ += r;
  return r;
}

bool tIdxFile::Write(const void* buffer, size_t n) {
  if (!WriteAt(position_, buffer, n)) return false;
  position_ += static_cast<int64_t>(n);
  return true;
}
