// A fault-injection environment for the program tests: preloaded into a
// program (LD_PRELOAD), it stands between the program and the system's file
// calls and ends the program, or fills its disk, at a chosen point, so that
// a test can show what a run leaves when it is killed or the disk is full
// there. Set by the environment:
//
//   VT_FAULT_FILE=<text>      the files the faults below watch: those whose
//                             path ends in <text>, or, when <text> ends in
//                             "*", holds the text before it
//   VT_FAULT_KILL_WRITE=<n>   SIGKILL as the n-th write to such a file begins
//                             (pwrite, write and copy_file_range count)
//   VT_FAULT_KILL_SYNC=<n>    SIGKILL as the n-th fsync/fdatasync of one begins
//   VT_FAULT_KILL_CLOSE=<n>   SIGKILL as the n-th close of one begins
//   VT_FAULT_FULL=<bytes>     the disk is full once that many bytes have been
//                             written in place (pwrite, copy_file_range) to
//                             the files under VT_FAULT_FOLDER: the write
//                             that passes it is cut short, later ones fail
//                             with ENOSPC. Appends (write: the run log, the
//                             error file) still go through, as the last
//                             block of a log often has room.
//   VT_FAULT_FOLDER=<path>    the folder the full disk holds (a path prefix)
//
// The paths are the system's own for the open file (/proc/self/fd).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct tFaults {
  const char* file = nullptr;
  const char* folder = nullptr;
  long killWrite = 0, killSync = 0, killClose = 0;
  long long full = -1;
  long writes = 0, syncs = 0, closes = 0;
  long long written = 0;
  bool read = false;
};
tFaults g;

long Number(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atol(v) : 0;
}

void ReadSettings() {
  if (g.read) return;
  g.read = true;
  g.file = std::getenv("VT_FAULT_FILE");
  g.folder = std::getenv("VT_FAULT_FOLDER");
  g.killWrite = Number("VT_FAULT_KILL_WRITE");
  g.killSync = Number("VT_FAULT_KILL_SYNC");
  g.killClose = Number("VT_FAULT_KILL_CLOSE");
  if (const char* v = std::getenv("VT_FAULT_FULL")) g.full = std::atoll(v);
}

// The path of the open file `fd` (empty when it has none).
bool PathOf(int fd, char* path, size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, size - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return true;
}

bool Watched(int fd) {
  ReadSettings();
  char path[4096];
  if (!g.file || !PathOf(fd, path, sizeof path)) return false;
  const size_t n = std::strlen(g.file), length = std::strlen(path);
  if (n > 0 && g.file[n - 1] == '*') {
    const char* at = path;
    for (; (at = std::strchr(at, g.file[0])) != nullptr; ++at)
      if (std::strncmp(at, g.file, n - 1) == 0) return true;
    return false;
  }
  return length >= n && std::strcmp(path + length - n, g.file) == 0;
}

bool OnFullDisk(int fd) {
  ReadSettings();
  char path[4096];
  return g.full >= 0 && g.folder && PathOf(fd, path, sizeof path) &&
         std::strncmp(path, g.folder, std::strlen(g.folder)) == 0;
}

void Kill() { ::raise(SIGKILL); }

void CountWrite(int fd) {
  if (g.killWrite > 0 && Watched(fd) && ++g.writes == g.killWrite) Kill();
}

// How much of a write of n bytes to `fd` the disk takes: n, fewer when it
// fills, -1 (ENOSPC) when it is full.
ssize_t Room(int fd, size_t n) {
  if (!OnFullDisk(fd)) return static_cast<ssize_t>(n);
  const long long left = g.full - g.written;
  if (left <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(static_cast<long long>(n) < left ? static_cast<long long>(n) : left);
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t pwrite64(int fd, const void* buffer, size_t n, off64_t at) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  CountWrite(fd);
  const ssize_t room = Room(fd, n);
  if (room < 0) return -1;
  const ssize_t r = real(fd, buffer, static_cast<size_t>(room), at);
  if (r > 0 && OnFullDisk(fd)) g.written += r;
  return r;
}

ssize_t pwrite(int fd, const void* buffer, size_t n, off_t at) { return pwrite64(fd, buffer, n, at); }

ssize_t write(int fd, const void* buffer, size_t n) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  CountWrite(fd);
  return real(fd, buffer, n);
}

ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t n, unsigned flags) {
  static auto real = Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
  CountWrite(out);
  const ssize_t room = Room(out, n);
  if (room < 0) return -1;
  const ssize_t r = real(in, inAt, out, outAt, static_cast<size_t>(room), flags);
  if (r > 0 && OnFullDisk(out)) g.written += r;
  return r;
}

int fsync(int fd) {
  static auto real = Next<int (*)(int)>("fsync");
  ReadSettings();
  if (g.killSync > 0 && Watched(fd) && ++g.syncs == g.killSync) Kill();
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = Next<int (*)(int)>("fdatasync");
  ReadSettings();
  if (g.killSync > 0 && Watched(fd) && ++g.syncs == g.killSync) Kill();
  return real(fd);
}

int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  ReadSettings();
  if (g.killClose > 0 && Watched(fd) && ++g.closes == g.killClose) Kill();
  return real(fd);
}

}  // extern "C"
