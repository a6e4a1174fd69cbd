/*
 * Does file work through POSIX calls and reports each outcome as a tIoResult. tFile checks what a
 * name leads to before and after opening it, then reads and writes at given positions; tFileReader
 * and ReadWholeFile build on it. tOutputFile writes a temporary file beside the target under a
 * lock file, and Commit renames it into place. Run inputs and open files are remembered by device
 * and inode, so WriteRefusal knows a file under another name. Temporary and lock names also stand
 * in fixed slots, from which a halt step and a signal handler remove them if the run stops early.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "platform/halt.h"
#include "platform/paths.h"

namespace platform {
namespace {

// ---- Fault injection (the layer's own tests) ------------------------------------

struct tFaults {
  // How many coming calls fail with EINTR before they reach the system.
  int interrupts = 0;
  // The longest single transfer in bytes, which forces short reads and writes; 0 sets no limit.
  size_t maxChunk = 0;
  // Bytes SysPwrite may still write before it fails with failError; a negative value switches this
  // off.
  int64_t failAfter = -1;
  int failError = 0;
  bool active = false;
};
tFaults g_faults;

size_t Capped(size_t n) { return g_faults.active && g_faults.maxChunk > 0 && n > g_faults.maxChunk ? g_faults.maxChunk : n; }

// Sets errno as a real interrupted call would, so the callers' ordinary retry loops are what gets
// exercised. The count goes down each time, so those loops come to an end.
bool InjectedInterrupt() {
  if (!g_faults.active || g_faults.interrupts <= 0) return false;
  --g_faults.interrupts;
  errno = EINTR;
  return true;
}

ssize_t SysPread(int fd, void* p, size_t n, int64_t at) {
  if (InjectedInterrupt()) return -1;
  return ::pread(fd, p, Capped(n), static_cast<off_t>(at));
}

ssize_t SysPwrite(int fd, const void* p, size_t n, int64_t at) {
  if (InjectedInterrupt()) return -1;
  n = Capped(n);
  if (g_faults.active && g_faults.failAfter >= 0) {
    if (g_faults.failAfter == 0) {
      errno = g_faults.failError;
      return -1;
    }
    // Cuts the write at the budget, so the failure comes at an exact byte. With failAfter 10, a
    // 16-byte write stores 10 bytes, and the caller's next try for the other 6 fails with
    // failError.
    if (static_cast<int64_t>(n) > g_faults.failAfter) n = static_cast<size_t>(g_faults.failAfter);
    ssize_t r = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (r > 0) g_faults.failAfter -= r;
    return r;
  }
  return ::pwrite(fd, p, n, static_cast<off_t>(at));
}

const char* KindOf(mode_t m) {
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISSOCK(m)) return "a socket";
  if (S_ISCHR(m)) return "a character device";
  if (S_ISBLK(m)) return "a block device";
  if (S_ISDIR(m)) return "a directory";
  if (S_ISLNK(m)) return "a symbolic link";
  return "not a regular file";
}

// Device and inode together name a file whatever path led to it, which is what lets hard links and
// differing spellings of a path be recognised.
tFileIdentity IdentityOfStat(const struct stat& st) {
  tFileIdentity id;
  id.Device = static_cast<uint64_t>(st.st_dev);
  id.Inode = static_cast<uint64_t>(st.st_ino);
  id.Valid = true;
  return id;
}

// ---- Temporary and lock files the halt step and the signal handler remove --------

constexpr int kSlots = 64;
// Fixed storage, because a signal handler may not allocate. Index 0 of a slot is the temporary
// file and index 1 the lock file; an empty string means there is none.
char g_slotPaths[kSlots][2][PATH_MAX];
volatile sig_atomic_t g_slotUsed[kSlots];
bool g_cleanupInstalled = false;

// Unlinks the slot's files and frees it. An index out of range or a free slot is ignored, so the
// halt step can simply run over the whole table.
void RemoveSlot(int i) {
  if (i < 0 || i >= kSlots || !g_slotUsed[i]) return;
  g_slotUsed[i] = 0;
  for (int k = 0; k < 2; ++k)
    if (g_slotPaths[i][k][0]) ::unlink(g_slotPaths[i][k]);
}

extern "C" void OnStopSignal(int sig) {
  // Only async-signal-safe calls: unlink, then the signal's own end.
  for (int i = 0; i < kSlots; ++i)
    if (g_slotUsed[i]) {
      g_slotUsed[i] = 0;
      for (int k = 0; k < 2; ++k)
        if (g_slotPaths[i][k][0]) ::unlink(g_slotPaths[i][k]);
    }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Runs its body once per process, at the first tOutputFile::Begin, so a program that writes no
// output through tOutputFile keeps its signal settings untouched.
void InstallCleanup() {
  if (g_cleanupInstalled) return;
  g_cleanupInstalled = true;
  AtEveryHalt([](int) {
    for (int i = 0; i < kSlots; ++i) RemoveSlot(i);
  });
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    if (old.sa_handler != SIG_DFL) continue;  // someone else handles it (or it is ignored)
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

// Returns the slot's index, or -1 when a path with its terminator does not fit or the table is
// full. Callers must treat -1 as a failure, since the file would then not be cleaned up on a stop.
int TakeSlot(const std::string& temp, const std::string& lock) {
  if (temp.size() >= PATH_MAX || lock.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i)
    if (!g_slotUsed[i]) {
      std::memcpy(g_slotPaths[i][0], temp.c_str(), temp.size() + 1);
      std::memcpy(g_slotPaths[i][1], lock.c_str(), lock.size() + 1);
      // Set after both paths are copied, because the signal handler takes the paths of a used slot
      // as complete.
      g_slotUsed[i] = 1;
      return i;
    }
  return -1;
}

// Frees the slot without touching the files, unlike RemoveSlot. It accepts -1, so Abandon can call
// it whether or not a slot was taken.
void ReleaseSlot(int i) {
  if (i >= 0 && i < kSlots) g_slotUsed[i] = 0;
}

std::set<std::pair<uint64_t, uint64_t>>& RunInputs() {
  // Allocated and not freed, so the set can still be used while static objects are being destroyed
  // at exit.
  static auto* inputs = new std::set<std::pair<uint64_t, uint64_t>>;
  return *inputs;
}

// Keeps the slash, so folder and name can be joined again as they are: "out/a.txt" gives "out/",
// and "a.txt" gives an empty string. Callers that open the folder itself must turn the empty
// string into ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files this process holds open through the layer, by identity, with
// the number of opens of each.
struct tOpenFiles {
  std::mutex lock;
  std::map<std::pair<uint64_t, uint64_t>, int> count;
};
tOpenFiles& OpenFiles() {
  static auto* files = new tOpenFiles;
  return *files;
}

// Counts opens instead of keeping a flag, as the same file may be held by several tFile objects at
// once.
void NoteOpen(const tFileIdentity& id) {
  if (!id.Valid) return;
  tOpenFiles& f = OpenFiles();
  std::lock_guard<std::mutex> hold(f.lock);
  ++f.count[{id.Device, id.Inode}];
}

void NoteClosed(const tFileIdentity& id) {
  if (!id.Valid) return;
  tOpenFiles& f = OpenFiles();
  std::lock_guard<std::mutex> hold(f.lock);
  auto at = f.count.find({id.Device, id.Inode});
  // The entry goes with the last close. Two opens need two closes before OpenInThisProcess answers
  // false.
  if (at != f.count.end() && --at->second <= 0) f.count.erase(at);
}

bool OpenInThisProcess(const tFileIdentity& id) {
  if (!id.Valid) return false;
  tOpenFiles& f = OpenFiles();
  std::lock_guard<std::mutex> hold(f.lock);
  return f.count.count({id.Device, id.Inode}) > 0;
}

// Why the file found under a name (lstat, or fstat of what was opened) may
// not be written: a symbolic link, no regular file, a file with other hard
// links (writing it would change the others too), an input of this run, or
// (with `openHere`) a file this process has open already. Error 0 when it
// may. `outcome` ends the reason: "not replaced", "not changed".
tIoResult WriteRefusal(const char* op, const std::string& path, const struct stat& st, const std::string& outcome,
                       bool openHere) {
  // Binds operation and path, so that each refusal below states just its error and reason.
  auto refuse = [&](int error, std::string detail) { return tIoResult{op, path, error, std::move(detail)}; };
  if (S_ISLNK(st.st_mode)) return refuse(ELOOP, "the name is a symbolic link; not followed, " + outcome);
  if (!S_ISREG(st.st_mode))
    return refuse(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::string(KindOf(st.st_mode)) + ", not a regular file");
  if (st.st_nlink > 1) return refuse(EMLINK, "the file has other (hard) links; " + outcome);
  const tFileIdentity id = IdentityOfStat(st);
  if (IsRunInput(id)) return refuse(EEXIST, "the same file as an input of this run; " + outcome);
  if (openHere && OpenInThisProcess(id)) return refuse(EEXIST, "a file this run has open already; " + outcome);
  return tIoResult{op, path, 0, {}};
}

// The temporary files of an output that a stopped run left beside it
// (".<name>.<process>.<n>.tmp"): removed by the next run that holds the
// output's lock, which no other writer of that name can hold meanwhile.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  // A folder that cannot be listed is skipped quietly; leftovers do not hinder the new output.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const std::string head = "." + name + ".";
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    // The entry must have at least one character between the head and ".tmp", which also keeps the
    // lengths in the substr below from wrapping round.
    if (entry.size() <= head.size() + 4 || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - 4, 4, ".tmp") != 0)
      continue;
    // Between the name and ".tmp": digits, a point, digits.
    const std::string middle = entry.substr(head.size(), entry.size() - head.size() - 4);
    const size_t point = middle.find('.');
    auto digits = [](const std::string& t) {
      return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    // For the output "out", the entry ".out.812.0.tmp" has the middle "812.0" and is taken. The
    // entry ".out.txt.812.0.tmp" belongs to the output "out.txt"; its middle "txt.812.0" does not
    // start with a number, so it stays.
    if (point != std::string::npos && digits(middle.substr(0, point)) && digits(middle.substr(point + 1)))
      stale.push_back(folder + entry);
  }
  ::closedir(dir);
  // Deleted after the listing is closed, so the folder does not change while it is being read.
  for (const std::string& path : stale) ::unlink(path.c_str());
}

}  // namespace

// ---- tIoResult -------------------------------------------------------------------

std::string tIoResult::Text() const {
  std::string t = Operation + " " + Path + ": ";
  if (!Detail.empty()) {
    t += Detail;
    if (Error != 0 && Error != EINVAL) t += std::string(" (") + std::strerror(Error) + ")";
    return t;
  }
  return t + (Error != 0 ? std::strerror(Error) : "done");
}

// ---- tFile -----------------------------------------------------------------------

tFile::~tFile() {
  if (fd_ >= 0) {
    NoteClosed(identity_);
    ::close(fd_);
  }
}

// The assignment closes whatever this object holds, so it relies on fd_ starting out negative in a
// new object.
tFile::tFile(tFile&& other) noexcept { *this = std::move(other); }

tFile& tFile::operator=(tFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      NoteClosed(identity_);
      ::close(fd_);
    }
    // The source is left closed, so the descriptor has one owner. The entry in the open-files
    // table moves along with it and is not counted again.
    fd_ = std::exchange(other.fd_, -1);
    writable_ = std::exchange(other.writable_, false);
    path_ = std::move(other.path_);
    identity_ = std::exchange(other.identity_, tFileIdentity{});
    sizeSeen_ = std::exchange(other.sizeSeen_, -1);
    last_ = std::move(other.last_);
  }
  return *this;
}

// Keeps the failure in last_ as well, for methods such as Size that can return just -1. Successful
// calls do not clear last_, so it is worth reading only after a failure.
tIoResult tFile::Fail(const char* op, int error, std::string detail) {
  last_ = tIoResult{op, path_, error, std::move(detail)};
  return last_;
}

// Looks at the name first, opens it, then looks again at what was really opened. The object takes
// over the descriptor after all checks have passed, so a failed Open leaves the tFile closed.
tIoResult tFile::Open(std::string_view name, tOpenMode mode) {
  if (fd_ >= 0) Close();
  path_ = FindExisting(name);
  writable_ = false;
  identity_ = {};
  // A file written is never reached through a link, and a file this run
  // has open already is not opened a second time to be emptied or added to.
  const bool writes = mode != tOpenMode::ReadOnly;
  const bool makes = mode == tOpenMode::CreateInPlace || mode == tOpenMode::OpenOrCreate ||
                     mode == tOpenMode::AppendCreate;
  const std::string outcome = mode == tOpenMode::CreateInPlace ? "not emptied" : "not changed";
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO must not block the open
  switch (mode) {
    case tOpenMode::ReadOnly: flags |= O_RDONLY; break;
    case tOpenMode::ReadWrite: flags |= O_RDWR; break;
    // No O_TRUNC here: the file is emptied further down, once it is known that it may be written.
    case tOpenMode::CreateInPlace: flags |= O_RDWR | O_CREAT; break;
    case tOpenMode::OpenOrCreate: flags |= O_RDWR | O_CREAT; break;
    case tOpenMode::AppendCreate: flags |= O_RDWR | O_CREAT | O_APPEND; break;
    case tOpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  // Catches a symbolic link put under the name after the lstat below; open then fails with ELOOP.
  if (writes) flags |= O_NOFOLLOW;
  struct stat st {};
  // Refuse what is not a regular file before opening it (a socket cannot be
  // opened at all, a device might do something on open).
  if ((writes ? ::lstat(path_.c_str(), &st) : ::stat(path_.c_str(), &st)) == 0) {
    if (S_ISLNK(st.st_mode)) {
      struct stat target {};
      // Nothing to change in place behind a link to a missing file.
      if (mode == tOpenMode::ReadWrite && ::stat(path_.c_str(), &target) != 0 && errno == ENOENT)
        return Fail("open", ENOENT, "a symbolic link to a missing file");
      // CreateNew goes on to the open, where O_EXCL reports the existing name as EEXIST, whether
      // it is a link or a file.
      if (mode != tOpenMode::CreateNew) {
        tIoResult r = WriteRefusal("open", path_, st, outcome, false);
        last_ = r;
        return r;
      }
    } else if (!S_ISREG(st.st_mode)) {
      return Fail("open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::string(KindOf(st.st_mode)) + ", not a regular file");
    }
  }
  int fd;
  do {
    // A CreateNew file is private to its owner from the start; the other modes leave the
    // permissions to the umask.
    fd = ::open(path_.c_str(), flags, mode == tOpenMode::CreateNew ? 0600 : 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved because the lstat below may overwrite errno.
    const int err = errno;
    struct stat lst {};
    if (err == ENOENT && ::lstat(path_.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
      return Fail("open", err, "a symbolic link to a missing file");
    if (err == ELOOP && writes) return Fail("open", err, "the name is a symbolic link; not followed, " + outcome);
    return Fail("open", err);
  }
  // Another file may have taken the name since the first look, so the test is repeated on the
  // descriptor, which can no longer change its target.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    if (!S_ISREG(st.st_mode) && st.st_mode != 0)
      return Fail("open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::string(KindOf(st.st_mode)) + ", not a regular file");
    return Fail("open", err);
  }
  if (writes) {
    // The creating modes also refuse a file this process has open. ReadWrite and CreateNew do not
    // ask for that, so a second ReadWrite open of the same file is possible.
    tIoResult r = WriteRefusal("open", path_, st, outcome, makes);
    if (!r.Ok()) {
      ::close(fd);
      last_ = r;
      return r;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Placed after the refusals, so a file that may not be written keeps its content.
  if (mode == tOpenMode::CreateInPlace && st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    return Fail("empty", err);
  }
  fd_ = fd;
  writable_ = writes;
  identity_ = IdentityOfStat(st);
  // The file was just emptied for CreateInPlace, so the size in st is out of date there.
  sizeSeen_ = mode == tOpenMode::CreateInPlace ? 0 : static_cast<int64_t>(st.st_size);
  NoteOpen(identity_);
  return tIoResult{"open", path_, 0, {}};
}

// Opens and locks in a loop until the locked file is still the one under the name. Without that
// check a run could hold a lock on a file that had been replaced while it waited, and its changes
// would go to a file no longer reachable by that name.
tIoResult tFile::OpenLocked(std::string_view name, tOpenMode mode, bool exclusive, bool wait) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tIoResult r = Open(name, mode);
    if (!r.Ok()) return r;
    r = Lock(exclusive, wait);
    if (!r.Ok()) {
      Close();
      return r;
    }
    // The name may have been replaced while this waited: then lock the new file.
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && IdentityOfStat(st) == identity_) return r;
    Close();
  }
  // Reached when the name led to another file after each of 100 locks; the file is closed by then.
  return Fail("lock", EAGAIN);
}

// The lock is an flock, which belongs to the open file and not to the process. A second tFile on
// the same file in this process therefore competes for it like another run. Closing the file gives
// the lock up.
tIoResult tFile::Lock(bool exclusive, bool wait) {
  if (fd_ < 0) return Fail("lock", EBADF);
  int op = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  int r;
  do {
    r = ::flock(fd_, op);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return Fail("lock", errno == EWOULDBLOCK ? EWOULDBLOCK : errno, errno == EWOULDBLOCK ? "in use by another run" : "");
  return tIoResult{"lock", path_, 0, {}};
}

void tFile::Unlock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

// Closing a closed file succeeds. The path and identity stay readable afterwards, and errors can
// still name the file.
tIoResult tFile::Close() {
  if (fd_ < 0) return tIoResult{"close", path_, 0, {}};
  // Forgotten before the close, so that no later call, the destructor included, can close the same
  // number again after it was given to another file.
  const int fd = std::exchange(fd_, -1);
  writable_ = false;
  sizeSeen_ = -1;
  NoteClosed(identity_);
  // close is not retried: on Linux the descriptor is gone even after EINTR.
  if (::close(fd) != 0 && errno != EINTR) return Fail("close", errno);
  return tIoResult{"close", path_, 0, {}};
}

int64_t tFile::Size() {
  struct stat st {};
  if (fd_ < 0) {
    Fail("size", EBADF);
    return -1;
  }
  if (::fstat(fd_, &st) != 0) {
    Fail("size", errno);
    return -1;
  }
  sizeSeen_ = static_cast<int64_t>(st.st_size);
  return sizeSeen_;
}

// Saves a system call when the last size seen is already enough: after 1000 was seen, 800 is
// answered at once and 1200 asks the system. The quick answer is as old as that last look.
bool tFile::AtLeast(int64_t size) {
  if (fd_ >= 0 && size <= sizeSeen_) return true;
  return Size() >= size;
}

// Gives the time of the last change to the content (st_mtim) in nanoseconds since 1970, or -1 with
// the reason in last_. The size comes with the same fstat, so it is remembered too.
int64_t tFile::ChangeTimeNs() {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    Fail("size", fd_ < 0 ? EBADF : errno);
    return -1;
  }
  sizeSeen_ = static_cast<int64_t>(st.st_size);
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Repeats short reads until n bytes or the end of the file. Success with got below n therefore
// means the end was reached; after a failure, got still counts the bytes that arrived before it.
tIoResult tFile::ReadAt(int64_t position, void* buffer, size_t n, size_t& got) {
  got = 0;
  if (fd_ < 0) return Fail("read", EBADF);
  if (position < 0) return Fail("read", EINVAL);
  auto* p = static_cast<char*>(buffer);
  while (got < n) {
    const ssize_t r = SysPread(fd_, p + got, n - got, position + static_cast<int64_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail("read", errno);
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return tIoResult{"read", path_, 0, {}};
}

// For callers to whom an early end is an error: if 100 bytes were asked for and 60 came, it fails
// with EIO and "40 bytes short".
tIoResult tFile::ReadExactAt(int64_t position, void* buffer, size_t n) {
  size_t got = 0;
  tIoResult r = ReadAt(position, buffer, n, got);
  if (r.Ok() && got < n) return Fail("read", EIO, "the file ends " + std::to_string(n - got) + " bytes short");
  return r;
}

// Repeats short writes until all n bytes are taken. After a failure, part of the data may already
// be in the file, and the result does not say how much.
tIoResult tFile::WriteAt(int64_t position, const void* buffer, size_t n) {
  if (fd_ < 0 || !writable_) return Fail("write", EBADF);
  if (position < 0) return Fail("write", EINVAL);
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = SysPwrite(fd_, p + done, n - done, position + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail("write", errno);
    }
    // No progress is treated as a full disk; otherwise this loop could turn forever.
    if (r == 0) return Fail("write", ENOSPC);
    done += static_cast<size_t>(r);
  }
  // A write inside the file does not make it shorter: with 100 seen, 10 bytes at 20 leave 100, and
  // 10 bytes at 95 give 105.
  sizeSeen_ = std::max(sizeSeen_, position + static_cast<int64_t>(n));
  return tIoResult{"write", path_, 0, {}};
}

// Writes at the end of the file when it was opened with AppendCreate. In other modes the data goes
// to the descriptor's own offset, which ReadAt and WriteAt do not move.
tIoResult tFile::Append(const void* buffer, size_t n) {
  if (fd_ < 0 || !writable_) return Fail("write", EBADF);
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    if (InjectedInterrupt()) continue;
    const ssize_t r = ::write(fd_, p + done, Capped(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail("write", errno);
    }
    if (r == 0) return Fail("write", ENOSPC);
    done += static_cast<size_t>(r);
  }
  // sizeSeen_ is not raised here; a value that is too low merely costs AtLeast a call to Size.
  return tIoResult{"write", path_, 0, {}};
}

// Cuts the file, or lengthens it with zero bytes.
tIoResult tFile::SetSize(int64_t size) {
  if (fd_ < 0 || !writable_) return Fail("resize", EBADF);
  int r;
  do {
    r = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  if (r != 0) return Fail("resize", errno);
  sizeSeen_ = size;
  return tIoResult{"resize", path_, 0, {}};
}

// Copies the first bytes of the source over the start of this file and leaves this file exactly
// that long. A failure midway leaves a partial copy.
tIoResult tFile::CopyFrom(tFile& source, int64_t bytes) {
  if (fd_ < 0 || !writable_) return Fail("write", EBADF);
  if (source.fd_ < 0) return Fail("read", EBADF);
  if (bytes < 0) return Fail("write", EINVAL);
  int64_t done = 0;
  // The system's copy first; the layer's fault injection goes through the
  // buffer, like every other read and write.
  bool inKernel = !g_faults.active;
  while (inKernel && done < bytes) {
    // Explicit offsets, so the file positions of both descriptors stay where they are.
    loff_t in = done, out = done;
    const ssize_t r = ::copy_file_range(source.fd_, &in, fd_, &out, static_cast<size_t>(bytes - done), 0);
    if (r < 0 && errno == EINTR) continue;
    // These errors mean that the system cannot copy between these two files, so the buffer takes
    // over. That is done just at the start; a later error is reported.
    if (r < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) && done == 0) {
      inKernel = false;
      break;
    }
    if (r < 0) return Fail("write", errno);
    if (r == 0) return Fail("read", EIO, "the source ends " + std::to_string(bytes - done) + " bytes short");
    done += r;
  }
  if (!inKernel) {
    // At most 1 MiB, and no more than the copy needs.
    std::string buffer(static_cast<size_t>(std::min<int64_t>(bytes, int64_t{1} << 20)), '\0');
    while (done < bytes) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(bytes - done, static_cast<int64_t>(buffer.size())));
      tIoResult r = source.ReadExactAt(done, buffer.data(), n);
      if (!r.Ok()) return r;
      r = WriteAt(done, buffer.data(), n);
      if (!r.Ok()) return r;
      done += static_cast<int64_t>(n);
    }
  }
  // Cuts off what an older, longer content left behind: 300 bytes copied over a file of 500 leave
  // 300.
  return SetSize(bytes);
}

tIoResult tFile::Sync() {
  if (fd_ < 0) return Fail("sync", EBADF);
  int r;
  do {
    r = ::fsync(fd_);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return Fail("sync", errno);
  return tIoResult{"sync", path_, 0, {}};
}

void tFile::StartWriteBack(int64_t position, size_t n) {
  // A length of 0 would mean "to the end of the file" to sync_file_range, so it is stopped here.
  if (fd_ < 0 || n == 0) return;
  // A failure here shows again, and is reported, at the sync.
  (void)::sync_file_range(fd_, position, static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
}

// ---- Block buffers ---------------------------------------------------------------

namespace {
// Must stay a power of two, because Grow aligns addresses with a mask.
constexpr size_t kHugePage = size_t{2} << 20;
}

// Moves the held bytes to a new block of at least n bytes. n must not be below size_, as all held
// bytes are copied. Both ways of allocating throw bad_alloc before the old block is touched, so a
// failed Grow leaves the buffer as it was.
void tBlockBuffer::Grow(size_t n) {
  char* data = nullptr;
  size_t capacity = n;
  bool mapped = false;
  if (n >= kBlockBufferLarge) {
    // Keeps the rounding up and the extra huge page below from overflowing size_t.
    if (n > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
    // Rounds up to whole huge pages; 5 MiB becomes 6 MiB.
    capacity = (n + kHugePage - 1) / kHugePage * kHugePage;
    // A huge page is only given for a whole aligned 2 MiB: the mapping is
    // taken a huge page longer, and cut to an aligned start.
    const size_t length = capacity + kHugePage;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    // With a capacity of 4 MiB, 6 MiB are mapped. If they start at address 3 MiB, the aligned
    // start is 4 MiB; 1 MiB is given back in front and 1 MiB behind.
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > start) ::munmap(p, aligned - start);
    const size_t after = length - (aligned - start) - capacity;
    if (after > 0) ::munmap(reinterpret_cast<char*>(aligned) + capacity, after);
    data = reinterpret_cast<char*>(aligned);
    // Only a hint: without huge pages the memory is ordinary memory.
    (void)::madvise(data, capacity, MADV_HUGEPAGE);
    mapped = true;
  } else {
    data = static_cast<char*>(std::malloc(capacity));
    if (!data) throw std::bad_alloc();
  }
  // Kept aside because Release sets size_ to 0.
  const size_t held = size_;
  if (held > 0) std::memcpy(data, data_, held);
  Release();
  data_ = data;
  size_ = held;
  capacity_ = capacity;
  mapped_ = mapped;
}

// mapped_ tells which allocator the block came from, and capacity_ must be the exact length still
// mapped, since munmap needs it. A second call does nothing.
void tBlockBuffer::Release() {
  if (data_) {
    if (mapped_) ::munmap(data_, capacity_);
    else std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  mapped_ = false;
}

// ---- Folder locks ------------------------------------------------------------------

tIoResult tFolderLock::Lock(std::string_view folder) {
  Unlock();
  const std::string path = FindExisting(folder);
  int fd;
  do {
    fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return tIoResult{"open", path, errno, {}};
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    ::close(fd);
    return tIoResult{"lock", path, err, err == EWOULDBLOCK ? "in use by another run" : ""};
  }
  fd_ = fd;
  return tIoResult{"lock", path, 0, {}};
}

// Closing the descriptor releases the flock with it.
void tFolderLock::Unlock() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

// ---- Reading in order ------------------------------------------------------------

tIoResult tFileReader::Open(std::string_view name) {
  Close();
  result_ = file_.Open(name, tOpenMode::ReadOnly);
  return result_;
}

void tFileReader::Close() {
  file_.Close();
  buffer_.clear();
  at_ = 0;
  next_ = 0;
  result_ = {};
}

// Makes sure there is at least one unread byte at at_, and returns false at the end or after a
// failure. next_ is the file position just behind the buffer. The other reading methods go through
// here before they touch buffer_.
bool tFileReader::Fill() {
  if (at_ < buffer_.size()) return true;
  if (!file_.IsOpen() || !result_.Ok()) return false;
  buffer_.resize(65536);
  size_t got = 0;
  tIoResult r = file_.ReadAt(next_, buffer_.data(), buffer_.size(), got);
  // Bytes that came before the failure are still handed out; the kept result stops the next
  // refill.
  if (!r.Ok()) result_ = r;
  buffer_.resize(got);
  at_ = 0;
  next_ += static_cast<int64_t>(got);
  return got > 0;
}

// The cast to unsigned char keeps byte 255 apart from the -1 that marks the end.
int tFileReader::Get() {
  if (!Fill()) return -1;
  return static_cast<unsigned char>(buffer_[at_++]);
}

int tFileReader::Peek() {
  if (!Fill()) return -1;
  return static_cast<unsigned char>(buffer_[at_]);
}

// A count below n means the end or a failure, which result_ tells apart.
size_t tFileReader::Read(void* buffer, size_t n) {
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n && Fill()) {
    const size_t take = std::min(n - done, buffer_.size() - at_);
    std::memcpy(p + done, buffer_.data() + at_, take);
    at_ += take;
    done += take;
  }
  return done;
}

// The line comes without its newline, while a carriage return stays in it. "a\nb" gives "a", "b"
// and then false; a newline at the very end does not add an empty line.
bool tFileReader::ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  while (Fill()) {
    any = true;
    const char* from = buffer_.data() + at_;
    const auto* end = static_cast<const char*>(std::memchr(from, '\n', buffer_.size() - at_));
    if (end) {
      line.append(from, end);
      at_ += static_cast<size_t>(end - from) + 1;
      return true;
    }
    // No newline in the rest of the buffer, so the line goes on in the next one.
    line.append(from, buffer_.size() - at_);
    at_ = buffer_.size();
  }
  return any;
}

// ---- Whole files -----------------------------------------------------------------

tIoResult ReadWholeFile(std::string_view name, uint64_t maxBytes, std::string& bytes) {
  bytes.clear();
  tFile f;
  tIoResult r = f.Open(name, tOpenMode::ReadOnly);
  if (!r.Ok()) return r;
  const int64_t size = f.Size();
  if (size < 0) return f.LastResult();
  if (static_cast<uint64_t>(size) > maxBytes)
    return tIoResult{"read", f.Path(), EFBIG,
                     "too big (" + std::to_string(size) + " bytes; at most " + std::to_string(maxBytes) + ")"};
  try {
    bytes.reserve(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return tIoResult{"read", f.Path(), ENOMEM, {}};
  }
  constexpr size_t kPiece = size_t{1} << 20;
  char piece[65536];
  int64_t at = 0;
  for (;;) {
    size_t got = 0;
    r = f.ReadAt(at, piece, sizeof piece, got);
    if (!r.Ok()) return r;
    if (got == 0) break;
    // The file may have grown since it was sized: the limit still holds.
    if (bytes.size() + got > maxBytes)
      return tIoResult{"read", f.Path(), EFBIG, "too big (more than " + std::to_string(maxBytes) + " bytes)"};
    bytes.append(piece, got);
    at += static_cast<int64_t>(got);
    (void)kPiece;
  }
  return f.Close();
}

// ---- Inputs of the run -----------------------------------------------------------

void NoteRunInput(const tFileIdentity& id) {
  if (id.Valid) RunInputs().insert({id.Device, id.Inode});
}

// Follows symbolic links, so the identity is that of the file behind the name. A name that cannot
// be reached gives an empty identity.
tFileIdentity IdentityOf(std::string_view name) {
  struct stat st {};
  if (::stat(FindExisting(name).c_str(), &st) != 0) return {};
  return IdentityOfStat(st);
}

tIoResult RemoveFile(std::string_view name) {
  const std::string path = FindExisting(name);
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return tIoResult{"delete", path, errno, {}};
  return tIoResult{"delete", path, 0, {}};
}

// An existing target is replaced, without the checks of WriteRefusal. A failure names the source
// path.
tIoResult RenameFile(std::string_view from, std::string_view to) {
  const std::string source = FindExisting(from), target = FindExisting(to);
  if (::rename(source.c_str(), target.c_str()) != 0) return tIoResult{"rename", source, errno, {}};
  return tIoResult{"rename", source, 0, {}};
}

// Looks at the permission bits, not at what this process may do: mode 0444 is protected, while
// 0644 has the owner's write bit and is not.
bool IsWriteProtectedFile(std::string_view name) {
  struct stat st {};
  return ::stat(FindExisting(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

bool IsRunInput(const tFileIdentity& id) { return id.Valid && RunInputs().count({id.Device, id.Inode}) > 0; }

void ForgetRunInputs() { RunInputs().clear(); }

// ---- tOutputFile -----------------------------------------------------------------

tOutputFile::~tOutputFile() { Abandon(); }

// Takes the lock, registers it for cleanup, clears old leftovers and then creates the temporary
// file. The final name is not touched until Commit. An output begun earlier on this object is
// abandoned first.
tIoResult tOutputFile::Begin(std::string_view finalName) {
  Abandon();
  finalPath_ = FindExisting(finalName);
  end_ = 0;
  auto refuse = [&](int error, std::string detail) { return tIoResult{"create", finalPath_, error, std::move(detail)}; };
  struct stat st {};
  if (::lstat(finalPath_.c_str(), &st) == 0) {
    tIoResult r = WriteRefusal("create", finalPath_, st, "not replaced", false);
    if (!r.Ok()) return r;
  }
  InstallCleanup();
  const std::string folder = FolderOf(finalPath_);
  const std::string name = NameOf(finalPath_);
  lockPath_ = folder + "." + name + ".lock";
  // The lock file marks the output as being written: created if missing,
  // never followed, locked without waiting. A lock file removed and made
  // again by another run between open and lock is opened again.
  for (int attempt = 0; attempt < 100 && lockFd_ < 0; ++attempt) {
    int fd;
    do {
      fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int err = errno;
      const std::string lockPath = lockPath_;
      lockPath_.clear();
      return tIoResult{"lock", lockPath, err, err == ELOOP ? "the lock name is a symbolic link" : ""};
    }
    struct stat fst {}, pst {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      // The lock file itself is left in place, as it belongs to the run that holds it.
      lockPath_.clear();
      if (err == EWOULDBLOCK) return refuse(EBUSY, "another run is writing this file; try again later");
      return refuse(err, "");
    }
    // Abandon unlinks the lock file before closing it, so this run may have locked a file that has
    // just lost its name. Such a lock would keep nobody out, since the next run would make a new
    // file; hence both must be the same file.
    if (::fstat(fd, &fst) == 0 && ::lstat(lockPath_.c_str(), &pst) == 0 && fst.st_dev == pst.st_dev &&
        fst.st_ino == pst.st_ino) {
      lockFd_ = fd;
      break;
    }
    ::close(fd);
  }
  if (lockFd_ < 0) {
    lockPath_.clear();
    return refuse(EBUSY, "another run is writing this file; try again later");
  }
  // Registered at once, so a stop signal from here on removes the lock file.
  lockSlot_ = TakeSlot(std::string(), lockPath_);
  if (lockSlot_ < 0) {
    Abandon();
    return refuse(EMFILE, "too many outputs open at once");
  }
  RemoveStaleTemporaries(folder, name);
  // Shared by all outputs of the process, so two of them get different numbers.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // For "out.txt" in process 812 the first name is ".out.txt.812.0.tmp", the pattern
    // RemoveStaleTemporaries looks for. It lies in the target's folder because rename cannot cross
    // file systems.
    tempPath_ = folder + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    // The name carries this process's number, so it is registered before the
    // file exists: a stop signal between the two leaves nothing behind.
    tempSlot_ = TakeSlot(tempPath_, std::string());
    if (tempSlot_ < 0) {
      // Cleared before Abandon, which would otherwise unlink a file this object did not create.
      tempPath_.clear();
      Abandon();
      return refuse(EMFILE, "too many outputs open at once");
    }
    int fd;
    do {
      fd = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) {
      // The name belongs to an existing file, so the slot is freed without removing anything, and
      // the next number is tried.
      ReleaseSlot(tempSlot_);
      tempSlot_ = -1;
      continue;
    }
    if (fd < 0) {
      const int err = errno;
      tempPath_.clear();
      Abandon();
      return refuse(err, "");
    }
    ::close(fd);
    // Opened again through tFile so that writes get its checks, its short-write handling and its
    // entry among the open files.
    tIoResult r = file_.Open(tempPath_, tOpenMode::ReadWrite);
    if (!r.Ok()) {
      Abandon();
      return r;
    }
    return tIoResult{"create", finalPath_, 0, {}};
  }
  return refuse(EEXIST, "no free temporary name");
}

// end_ moves on after a complete write. After a failed one the next Append starts at the same
// place and overwrites the partial piece.
tIoResult tOutputFile::Append(const void* buffer, size_t n) {
  if (!Active()) return tIoResult{"write", finalPath_, EBADF, {}};
  tIoResult r = file_.WriteAt(end_, buffer, n);
  if (r.Ok()) end_ += static_cast<int64_t>(n);
  return r;
}

tIoResult tOutputFile::Commit() {
  if (!Active()) return tIoResult{"write", finalPath_, EBADF, {}};
  // The data must be on disk before the rename; otherwise a crash could leave the final name on an
  // incomplete file.
  tIoResult r = file_.Sync();
  if (r.Ok()) r = file_.Close();
  if (r.Ok()) {
    // Checked again at the last moment: a link placed while the run wrote.
    struct stat st {};
    if (::lstat(finalPath_.c_str(), &st) == 0) r = WriteRefusal("rename", finalPath_, st, "not replaced", false);
  }
  // Replaces the old file in one step, so a reader finds either the old content or the whole new
  // one.
  if (r.Ok() && ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) r = tIoResult{"rename", finalPath_, errno, {}};
  if (!r.Ok()) {
    Abandon();
    return r;
  }
  // The temporary file is now the output, so Abandon must have no name left to remove.
  tempPath_.clear();
  // The folder's entry is made durable as well.
  std::string folder = FolderOf(finalPath_);
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The output is already in place, so a folder that cannot be opened does not turn the commit
  // into a failure.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  Abandon();  // releases the lock and the slot; the output stays
  return tIoResult{"rename", finalPath_, 0, {}};
}

// Undoes whatever Begin got done, from any stage, and may be called repeatedly. Commit uses it
// too, for the release of the lock.
void tOutputFile::Abandon() {
  if (file_.IsOpen()) file_.Close();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  // Unlinked while the lock is still held. In the other order, another run could take the lock in
  // between and lose its lock file.
  if (lockFd_ >= 0) {
    ::unlink(lockPath_.c_str());
    ::close(lockFd_);
    lockFd_ = -1;
  }
  lockPath_.clear();
  // The slots are freed after the files are removed, so a stop signal midway still finds their
  // names.
  ReleaseSlot(tempSlot_);
  tempSlot_ = -1;
  ReleaseSlot(lockSlot_);
  lockSlot_ = -1;
}

namespace faults {
// Setting active also sends tFile::CopyFrom through its buffer, where these faults take effect.
void InjectIoFaults(int interrupts, size_t maxChunk, int64_t failAfterBytes, int failError) {
  g_faults = tFaults{interrupts, maxChunk, failAfterBytes, failError, true};
}
void ClearIoFaults() { g_faults = tFaults{}; }
}  // namespace faults

}  // namespace platform
