#include "files/idxfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/idxnodeindex.h"
#include "platform/paths.h"

tIdxFile::tIdxFile() = default;

tIdxFile::~tIdxFile() { Close(); }

int tIdxFile::Open(const std::string& name, bool writeAccess) {
  Close();
  name_ = name;
  path_ = platform::FindExisting(name);
  int fd = ::open(path_.c_str(), (writeAccess ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = errno;
    return lastError_;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    lastError_ = EISDIR;
    return lastError_;
  }
  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  writable_ = writeAccess;
  position_ = 0;
  lastError_ = 0;
  return 0;
}

int tIdxFile::Create(const std::string& name) {
  Close();
  name_ = name;
  path_ = platform::FindExisting(name);
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    lastError_ = errno;
    return lastError_;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  fd_ = fd;
  writable_ = true;
  position_ = 0;
  lastError_ = 0;
  return 0;
}

int tIdxFile::Reopen(bool writeAccess) {
  if (path_.empty()) return ENOENT;
  std::string name = name_;
  std::string path = path_;
  Close();
  int fd = ::open(path.c_str(), (writeAccess ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  name_ = name;
  path_ = path;
  if (fd < 0) {
    lastError_ = errno;
    return lastError_;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  fd_ = fd;
  writable_ = writeAccess;
  position_ = 0;
  lastError_ = 0;
  return 0;
}

void tIdxFile::Close() {
  NodeIndex.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
}

bool tIdxFile::SameFileAs(const tIdxFile& other) const {
  if (this == &other) return true;
  if (fd_ < 0 || other.fd_ < 0) return false;
  return device_ == other.device_ && inode_ == other.inode_;
}

int64_t tIdxFile::Size() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t tIdxFile::ReadAt(int64_t position, void* buffer, size_t n) {
  if (fd_ < 0 || position < 0) {
    lastError_ = EBADF;
    return -1;
  }
  ++readCount_;
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < n) {
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

bool tIdxFile::WriteAt(int64_t position, const void* buffer, size_t n) {
  if (fd_ < 0 || !writable_ || position < 0) {
    lastError_ = EBADF;
    return false;
  }
  ++writeCount_;
  size_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      return false;
    }
    if (r == 0) {
      lastError_ = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(r);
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
