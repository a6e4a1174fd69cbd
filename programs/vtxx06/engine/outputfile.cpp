#include "programs/vtxx06/engine/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vtxx06 {

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Create(const std::string& path, std::string& error) {
  Abandon();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      error = path + " is a link";
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      error = path + " is a directory";
      return false;
    }
  }
  std::vector<char> templ(path.begin(), path.end());
  const char suffix[] = ".tmpXXXXXX";
  templ.insert(templ.end(), suffix, suffix + sizeof suffix);
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // The permissions a newly created file gets (mkostemp makes it 0600).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  fd_ = fd;
  path_ = path;
  tempPath_ = templ.data();
  return true;
}

bool OutputFile::Write(std::string_view bytes, std::string& error) {
  if (fd_ < 0) {
    error = "no output file is open";
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool OutputFile::Finish(std::string& error) {
  if (fd_ < 0) return true;
  bool ok = ::fsync(fd_) == 0;
  if (!ok) error = "cannot write " + path_ + ": " + std::strerror(errno);
  if (::close(fd_) != 0 && ok) {
    ok = false;
    error = "cannot write " + path_ + ": " + std::strerror(errno);
  }
  fd_ = -1;
  if (ok) {
    struct stat st {};
    // The final name may have become a link since the file was started.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      ok = false;
      error = path_ + " is a link";
    } else if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
      ok = false;
      error = "cannot write " + path_ + ": " + std::strerror(errno);
    }
  }
  if (!ok) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  return ok;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(tempPath_.c_str());
  }
  tempPath_.clear();
}

}  // namespace vtxx06
