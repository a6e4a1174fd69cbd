// The one file layer of the suite: every stored file is read and written
// through tFile, and every whole output file through tOutputFile. Nothing
// else opens a file with system calls.
//
// How to read a file: tFile f; auto r = f.Open(name, tOpenMode::ReadOnly);
// then r.Error == 0 or report r.Text(). Check f.Size() against the format's
// limit before sizing anything from it (ReadWhole does both), then read in
// bounded pieces with ReadAt (fewer bytes only at the end of the file) or
// ReadExactAt (all or an error). Only regular files are opened: a directory,
// FIFO, socket or device is refused at once (EISDIR, or EINVAL with the kind
// named in Text()), so an unattended run never hangs on one.
//
// How to write an output file: tOutputFile out; out.Begin(finalName) (a link,
// a hard-linked file, a non-regular file, an input of this run or an output
// another run is writing under that name is refused); Append or
// out.File().WriteAt; then out.Commit() (sync, close, rename over the final
// name). Until Commit succeeds nothing lies under the final name; on any
// failure, Abandon(), destruction, Halt() or SIGTERM/SIGINT/SIGHUP the
// temporary file is removed, and those of a run killed outright are removed
// by the next Begin of the same name.
//
// Files changed in place (indexed files, extract marks, the transaction
// database, logs and traces) use tFile with a mode that writes. Such a file
// is never reached through a symbolic link (O_NOFOLLOW), and must be a
// regular file without other hard links and no input of the run (refused
// with ELOOP, EINVAL or EISDIR, EMLINK, EEXIST and the reason in Detail;
// nothing is changed); a mode that creates, empties or appends also refuses
// (EEXIST) a file this process has open already through another tFile.
//
// Every result is a tIoResult: the operation, the path and the system error
// number (0 = done), so every caller reports a failure the same way.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

struct tIoResult {
  std::string Operation;  // "open", "read", "write", "sync", "size", "close", "rename", "lock", ...
  std::string Path;
  int Error = 0;          // the system error number; 0 when it went well
  std::string Detail;     // what was refused, when the layer refused it ("a FIFO", "a symbolic link", ...)

  bool Ok() const { return Error == 0; }
  // "write /data/ab/X.soa: No space left on device" ("... (a FIFO)").
  std::string Text() const;
};

enum class tOpenMode {
  ReadOnly,       // an existing regular file; never written
  ReadWrite,      // an existing regular file changed in place
  CreateInPlace,  // created, or emptied when it exists, then changed in place
  OpenOrCreate,   // created when missing, kept as it is when it exists; changed in place
  AppendCreate,   // created when missing; every Append goes to the end (logs, traces)
  CreateNew,      // a new file only this process writes (owner read/write): refused (EEXIST) when the
                  // name exists, a link included, so no link planted under the name is followed
};

// Identity of a file on this system (device and inode).
struct tFileIdentity {
  uint64_t Device = 0, Inode = 0;
  bool Valid = false;
  bool operator==(const tFileIdentity& o) const { return Valid && o.Valid && Device == o.Device && Inode == o.Inode; }
};

class tFile {
 public:
  tFile() = default;
  ~tFile();  // closes, ignoring the result (call Close to check it)
  tFile(const tFile&) = delete;
  tFile& operator=(const tFile&) = delete;
  tFile(tFile&& other) noexcept;
  tFile& operator=(tFile&& other) noexcept;

  // Opens `name` (stored or typed form: "\" and drive prefixes allowed; an
  // existing file is found without regard to case). Only regular files; a
  // mode that writes refuses links, hard-linked files and run inputs (above).
  tIoResult Open(std::string_view name, tOpenMode mode);
  // As Open, then an advisory lock on the file (exclusive, or shared), held
  // until Close. With `wait` false a file locked by another process gives
  // EWOULDBLOCK at once. When the name was replaced while waiting (a
  // rename over it), the new file is opened and locked instead.
  tIoResult OpenLocked(std::string_view name, tOpenMode mode, bool exclusive, bool wait);
  // Takes or drops an advisory lock on the open file.
  tIoResult Lock(bool exclusive, bool wait);
  void Unlock();
  tIoResult Close();

  bool IsOpen() const { return fd_ >= 0; }
  bool CanWrite() const { return fd_ >= 0 && writable_; }
  const std::string& Path() const { return path_; }  // as opened
  int Handle() const { return fd_; }                 // for trace lines only
  tFileIdentity Identity() const { return identity_; }

  // Bytes in the file, or -1 (see LastResult).
  int64_t Size();
  // True when the file holds at least `size` bytes. The object keeps the
  // size it last saw (at its open, by Size and by its own writes), so a
  // file that only grows while it is open, as every file changed in place
  // does, needs no system call for a position inside what it knew.
  bool AtLeast(int64_t size);
  // Last change time in nanoseconds since the epoch, or -1.
  int64_t ChangeTimeNs();

  // Reads up to n bytes at `position` into `buffer`; `got` is fewer than n
  // only at the end of the file.
  tIoResult ReadAt(int64_t position, void* buffer, size_t n, size_t& got);
  // All n bytes or an error (EIO with Detail "short" when the file ends first).
  tIoResult ReadExactAt(int64_t position, void* buffer, size_t n);
  // Writes all n bytes at `position` (interrupted and partial writes are
  // continued; a write that makes no progress is ENOSPC).
  tIoResult WriteAt(int64_t position, const void* buffer, size_t n);
  // Adds n bytes at the end of the file (AppendCreate files; the system
  // keeps appends of several processes whole).
  tIoResult Append(const void* buffer, size_t n);
  tIoResult SetSize(int64_t size);
  // Makes this file the first `bytes` bytes of `source` (read from its
  // start): written from position 0 and cut to `bytes`. The system copies
  // within the disk where it can (copy_file_range), else the bytes pass
  // through a buffer. A source shorter than `bytes` is EIO ("short").
  tIoResult CopyFrom(tFile& source, int64_t bytes);
  tIoResult Sync();
  // Asks the system to start writing n bytes from `position` to the disk
  // now, without waiting for them: a long output written in order is then
  // mostly on the disk when Sync is called. Only a hint; Sync still reports
  // what failed.
  void StartWriteBack(int64_t position, size_t n);

  // The result of the last failed call of Size/ChangeTimeNs.
  const tIoResult& LastResult() const { return last_; }

 private:
  tIoResult Fail(const char* op, int error, std::string detail = {});
  int fd_ = -1;
  bool writable_ = false;
  std::string path_;
  tFileIdentity identity_;
  int64_t sizeSeen_ = -1;  // the size last seen (-1: not known)
  tIoResult last_;
};

// Bytes for the blocks a file is read or written in, and for tables built
// from a file's records (a MiB and more). A buffer of kBlockBufferLarge
// bytes or more takes its memory straight from the system, in whole 2 MiB
// steps asked for as huge pages: filling it the first time costs one page
// fault per 2 MiB instead of one per 4 KiB (where the system gives no huge
// pages it is ordinary memory). A smaller one comes from the heap, so a
// small file never takes a large piece of memory.
//
// Size() bytes are held. Growing it (Reserve, Resize, Append) keeps the
// bytes held; the bytes that Resize adds are left as the memory holds them
// (zero in memory new to the buffer), to be written over by the caller.
// Memory that cannot be had fails as the standard containers do
// (std::bad_alloc), with the buffer unchanged. Move-only; Swap trades the
// memory of two buffers.
inline constexpr size_t kBlockBufferLarge = size_t{1} << 20;

class tBlockBuffer {
 public:
  tBlockBuffer() = default;
  ~tBlockBuffer() { Release(); }
  tBlockBuffer(const tBlockBuffer&) = delete;
  tBlockBuffer& operator=(const tBlockBuffer&) = delete;
  tBlockBuffer(tBlockBuffer&& other) noexcept { Swap(other); }
  tBlockBuffer& operator=(tBlockBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      Swap(other);
    }
    return *this;
  }

  char* Data() { return data_; }
  const char* Data() const { return data_; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return capacity_; }
  bool Empty() const { return size_ == 0; }

  // Room for at least n bytes without another allocation.
  void Reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  void Resize(size_t n) {
    Reserve(n);
    size_ = n;
  }
  void Clear() { size_ = 0; }
  // Adds n bytes at the end (the room grows by at least half of itself when
  // it must, so that appends one record at a time stay cheap).
  void Append(const void* bytes, size_t n) {
    if (n > capacity_ - size_) Grow(std::max(size_ + n, capacity_ + capacity_ / 2));
    if (n > 0) std::memcpy(data_ + size_, bytes, n);
    size_ += n;
  }
  void Swap(tBlockBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(mapped_, other.mapped_);
  }

 private:
  void Grow(size_t n);
  void Release();
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool mapped_ = false;  // taken from the system (else from the heap)
};

// An advisory lock on a folder itself (nothing is made in it), exclusive
// and without waiting: one run of a kind at a time on the folder. Held
// until Unlock or the object goes; EWOULDBLOCK while another process holds
// it.
class tFolderLock {
 public:
  tFolderLock() = default;
  ~tFolderLock() { Unlock(); }
  tFolderLock(const tFolderLock&) = delete;
  tFolderLock& operator=(const tFolderLock&) = delete;
  tIoResult Lock(std::string_view folder);
  void Unlock();

 private:
  int fd_ = -1;
};

// Reads a file from its start in order, a buffer at a time (settings,
// lists, records read one after the other). Get gives the next byte, or -1
// at the end of the file or after a failed read (Result() tells which).
class tFileReader {
 public:
  tIoResult Open(std::string_view name);  // as tFile::Open(name, ReadOnly)
  bool IsOpen() const { return file_.IsOpen(); }
  void Close();

  int Get();
  int Peek();
  // True when nothing is left to read (or no file is open).
  bool AtEnd() { return Peek() < 0; }
  // Up to n bytes; fewer only at the end of the file or on a failed read.
  size_t Read(void* buffer, size_t n);
  // One line without its "\n" (a "\r" before it is kept); false when
  // nothing was left to read.
  bool ReadLine(std::string& line);

  tFile& File() { return file_; }
  const tIoResult& Result() const { return result_; }  // the failed read, if any

 private:
  bool Fill();
  tFile file_;
  std::string buffer_;
  size_t at_ = 0;     // next byte in buffer_
  int64_t next_ = 0;  // the file position after buffer_
  tIoResult result_;
};

// Reads a whole regular file of at most `maxBytes` into `bytes`. A larger
// file is refused with EFBIG before anything is allocated; a failed
// allocation is ENOMEM. Reads in bounded pieces.
tIoResult ReadWholeFile(std::string_view name, uint64_t maxBytes, std::string& bytes);

// The run's inputs: a program notes each file it reads, and no output of the
// run may be the same file (device and inode).
void NoteRunInput(const tFileIdentity& id);
tFileIdentity IdentityOf(std::string_view name);  // Valid false when there is no such file
bool IsRunInput(const tFileIdentity& id);
// Removes the name `name` (a link itself, never what it points at); a name
// that does not exist is no error.
tIoResult RemoveFile(std::string_view name);
// Renames `from` to `to` in one step, replacing what `to` named.
tIoResult RenameFile(std::string_view from, std::string_view to);
// True when `name` is a regular file without any write permission bit.
bool IsWriteProtectedFile(std::string_view name);
void ForgetRunInputs();

class tOutputFile {
 public:
  tOutputFile() = default;
  ~tOutputFile();  // abandons an output that was not committed
  tOutputFile(const tOutputFile&) = delete;
  tOutputFile& operator=(const tOutputFile&) = delete;

  // Starts the output `finalName` (found without regard to case when it
  // exists; otherwise created as given in the folder that exists). Refused
  // (ELOOP: a symbolic link; EMLINK: a file with other hard links; EINVAL or
  // EISDIR: not a regular file; EEXIST: an input of this run; EBUSY: another
  // run is writing it) with the reason in Detail. Once the name is held, the
  // temporary files ".<name>.<process>.<n>.tmp" a stopped run left beside it
  // are removed.
  tIoResult Begin(std::string_view finalName);
  // Appends at the end of what was written so far.
  tIoResult Append(const void* buffer, size_t n);
  tFile& File() { return file_; }
  // Syncs and closes the temporary file and renames it over the final name.
  // On failure the temporary file is removed and the final name untouched.
  tIoResult Commit();
  // Removes the temporary file; the final name keeps what it held.
  void Abandon();

  bool Active() const { return tempSlot_ >= 0; }
  const std::string& FinalPath() const { return finalPath_; }
  const std::string& TemporaryPath() const { return tempPath_; }

 private:
  tFile file_;
  int lockFd_ = -1;  // the advisory lock that marks the output as being written
  std::string finalPath_, tempPath_, lockPath_;
  int64_t end_ = 0;
  int lockSlot_ = -1;  // the names the halt step and the stop signals remove
  int tempSlot_ = -1;
};

namespace faults {
// Fault injection for the file layer's own tests: the next `interrupts`
// system reads/writes fail with EINTR, each transfers at most `maxChunk`
// bytes (0: no cap), and after `failAfterBytes` written bytes (negative:
// never) writes fail with `failError`.
void InjectIoFaults(int interrupts, size_t maxChunk, int64_t failAfterBytes = -1, int failError = 0);
void ClearIoFaults();
}  // namespace faults

}  // namespace platform
