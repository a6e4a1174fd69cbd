/*
 * Reads facts about the machine from system calls, /proc and the C library's allocator, and fills
 * buffers with random bytes. The functions share no state, and each call asks the system afresh.
 */
#include "platform/sysinfo.h"

#include <malloc.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/paths.h"

namespace platform {
namespace {
// `key` must include the colon, since it is matched as a prefix and the number is read right after
// it. The file counts in units of 1024 bytes, so 2048 there gives 2097152.
int64_t MemInfo(const char* key) {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) {
      std::istringstream s(line.substr(std::string(key).size()));
      int64_t kb = -1;
      s >> kb;
      return kb < 0 ? -1 : kb * 1024;
    }
  }
  return -1;
}
}  // namespace

std::string HostName() {
  char buf[256] = {};
  // One byte is held back so that the zeroed buffer stays terminated even when the name fills it.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

int64_t FreeDiskBytes(const std::string& path) {
  struct statvfs s;
  if (::statvfs(FindExisting(path).c_str(), &s) != 0) return -1;
  // f_bavail leaves out blocks reserved for the superuser; block counts are in units of f_frsize.
  return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

int64_t TotalDiskBytes(const std::string& path) {
  struct statvfs s;
  if (::statvfs(FindExisting(path).c_str(), &s) != 0) return -1;
  return static_cast<int64_t>(s.f_blocks) * static_cast<int64_t>(s.f_frsize);
}

int64_t FreeMemoryBytes() { return MemInfo("MemAvailable:"); }
int64_t TotalMemoryBytes() { return MemInfo("MemTotal:"); }

HeapFree HeapFreeBytes() {
  HeapFree h;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 m = ::mallinfo2();
  h.Total = static_cast<int64_t>(m.fordblks);
  h.SmallBlocks = static_cast<int64_t>(m.fsmblks);
  h.Releasable = static_cast<int64_t>(m.keepcost);
#endif
  return h;
}

std::string LoginName() {
  if (passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  return "";
}

}  // namespace platform

namespace platform {
void SecureRandomBytes(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::getrandom(out + done, n - done, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // getrandom may deliver fewer bytes than asked for, so the loop goes on from where it stopped.
    done += static_cast<size_t>(r);
  }
  if (done < n) {
    std::random_device dev;  // the kernel's source as well, by another way in
    for (; done < n; ++done) out[done] = static_cast<uint8_t>(dev());
  }
}
}  // namespace platform

namespace platform {
std::string OsRelease() {
  std::ifstream in("/proc/sys/kernel/osrelease");
  std::string release;
  in >> release;
  return release;
}
}  // namespace platform
