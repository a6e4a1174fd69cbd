// An untyped file of record size 1, as the indexed data files are opened:
// every position is a byte offset. Reads and writes are positioned (through
// the file layer, platform/file.h) and report how they went; nothing is
// written to a file opened read-only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "files/readahead.h"
#include "platform/file.h"

class tNodeIndex;  // the key tree held in memory (files/idxengine.cpp)
class tIdxFile;

// A file's bytes read once into memory (tIdxFile::HoldInMemory). Every
// object of this process that holds the file reads them instead of the
// disk; a write made through any object of this process goes to the disk
// and to these bytes alike, so they stay what the disk holds as long as no
// other program changes the file.
class tHeldFile {
 public:
  tHeldFile(std::string bytes, platform::tFileIdentity identity, int64_t changeTime);
  ~tHeldFile();
  tHeldFile(const tHeldFile&) = delete;
  tHeldFile& operator=(const tHeldFile&) = delete;

  const std::string& Bytes() const { return bytes_; }
  const platform::tFileIdentity Identity;
  // The file's change time as held; -1 after a write of this process (the
  // file is asked again when the time is wanted).
  int64_t ChangeTime;

 private:
  friend class tIdxFile;
  // Bytes [position, position + n) written (null: the file was emptied).
  void Write(int64_t position, const void* buffer, size_t n);
  std::string bytes_;
  size_t charged_ = 0;  // counted in HeldFileMemory
};

// The memory all held files may take together (bytes): a file that would
// pass it is read from the disk as before. VT_HELD_FILES_MIB (whole MiB)
// sets it for a program unless it sets its own.
inline constexpr size_t kDefaultHeldFileBudget = size_t{256} << 20;
void SetHeldFileBudget(size_t bytes);
size_t HeldFileBudget();
// The bytes held now.
size_t HeldFileMemory();

// The bytes of gathered writes an indexed file keeps before it writes them
// out by itself.
inline constexpr size_t kGatherLimit = size_t{4} << 20;
// The most bytes between two gathered runs that are written again, as the
// file holds them, to join the two into one write: a system call costs
// more than copying a few pages (records rewritten here and there as a
// month walks through its in-force files).
inline constexpr size_t kBridgeBytes = 4096;
// The fewest runs, each at most kBridgeBytes after the one before, that a
// flush writes as one: the bytes between read from the disk in one read
// and the whole stretch written in one write (two system calls for them
// all; a node split rewrites a few bytes in many nodes near each other).
// Bytes between that the key nodes held in memory hold (tNodeIndex) need
// no read: two runs are then joined as well.
inline constexpr size_t kJoinedRuns = 3;
// The most bytes between two gathered runs of a key file that the key
// nodes held in memory hold, written again to join the two: nothing is
// read for them, and a write call costs the system as much as copying
// some ten thousand bytes more.
inline constexpr size_t kHeldBridgeBytes = size_t{16} << 10;

// What the open objects of one file (one device and inode) share in this
// process: the writes made through any of them and the bytes one of them
// holds in memory.
struct tSharedFile {
  uint64_t writes = 0;
  std::weak_ptr<tHeldFile> held;  // while `holders` objects read it
  int holders = 0;
  tIdxFile* gatherer = nullptr;  // the object whose gathered writes are not on the disk yet
};

class tIdxFile {
 public:
  tIdxFile();
  ~tIdxFile();
  tIdxFile(const tIdxFile&) = delete;
  tIdxFile& operator=(const tIdxFile&) = delete;

  // Opens an existing file: the exact name, then a case-insensitive match
  // ("\" separators and drive prefixes allowed). Returns 0, or the system
  // error number (ENOENT when there is no such file).
  int Open(const std::string& name, bool writeAccess);
  // Creates the file, replacing one of the same name; read-write.
  int Create(const std::string& name);
  // Opens the same file again, read-only or read-write.
  int Reopen(bool writeAccess);
  void Close();

  bool IsOpen() const { return file_.IsOpen(); }
  bool CanWrite() const { return file_.CanWrite(); }
  const std::string& Name() const { return name_; }  // as given
  const std::string& Path() const { return path_; }  // as opened
  int Handle() const { return file_.Handle(); }
  int LastError() const { return lastError_; }
  // True when both are open on the same file.
  bool SameFileAs(const tIdxFile& other) const;

  int64_t Size() const;  // -1 when closed
  // True when the file holds at least `size` bytes (the size seen last
  // answers when it is large enough: no system call).
  bool AtLeast(int64_t size) const;
  // Last change time in nanoseconds, or -1.
  int64_t ChangeTimeNs() const;
  // The last failure with its operation and path.
  const platform::tIoResult& LastResult() const { return lastResult_; }
  int64_t Position() const { return position_; }
  void Seek(int64_t position) { position_ = position; }

  // Bytes read at `position` (fewer at the end of the file), or -1.
  int64_t ReadAt(int64_t position, void* buffer, size_t n);
  // True when all n bytes were written.
  bool WriteAt(int64_t position, const void* buffer, size_t n);
  // The same at the current position, which moves past what was read or written.
  int64_t Read(void* buffer, size_t n);
  bool Write(const void* buffer, size_t n);

  // Gathered writes: from GatherWrites on, what is written is kept in
  // memory, adjacent and overlapping writes joined, and reaches the disk at
  // Flush (one write per run of adjacent bytes; two runs with at most
  // kBridgeBytes between them that were read ahead, as the disk holds them,
  // go as one write with those bytes between), at Close, or once more
  // than kGatherLimit bytes are waiting. Every read, size and write of the
  // file in this process sees the bytes kept: another object of the same
  // file writes them first. Without it each write goes to the disk at once.
  void GatherWrites() { gather_ = true; }
  bool HasGathered() const { return !gathered_.empty(); }
  // Writes the gathered bytes (runs close together as one write: see
  // JoinNearRuns). False when a write failed (LastResult tells which); the
  // bytes not written stay gathered. A file that gathers its
  // writes is also read ahead (tReadAhead: the run reads the in-force
  // records of each policy in key order, mostly the order they lie in);
  // another object's write of the file drops what was read ahead.
  bool Flush();
  // Drops the gathered bytes unwritten: the file stays as the disk holds
  // it, as when the process ends before a flush.
  void DropGathered();

  // A write of bytes that lie inside the first gathered run (a header
  // written again after each key added): copied there and counted as
  // WriteAt counts it, while that is all WriteAt would do (no other object
  // holds the file's bytes in memory, what was read ahead is current).
  // True when made; false when the write is not of that kind (nothing
  // done: WriteAt makes it).
  bool RewriteGathered(int64_t position, const void* buffer, size_t n);

  // Counts the writes made through this object.
  uint64_t WriteCount() const { return writeCount_; }
  // Counts the writes made to this file through any object of this process
  // (the key tree held in memory uses it to notice writes it did not make
  // itself).
  uint64_t SharedWriteCount() const { return shared_ ? shared_->writes : 0; }
  // Counts the reads asked of this object (from the disk or the held bytes).
  uint64_t ReadCount() const { return readCount_; }

  // Reads this file from memory from now on: the bytes another object of
  // this process holds for it; else `kept` when that is this file's bytes
  // and the file is unchanged (the same file, size and change time: a file
  // closed and opened again is not read again); else the whole file, read
  // once, when it fits the budget. Returns the bytes in use; null when the
  // file stays on disk (not open, too big, or unreadable).
  std::shared_ptr<tHeldFile> HoldInMemory(const std::shared_ptr<tHeldFile>& kept);
  bool Held() const { return held_ != nullptr; }
  // The bytes this object reads (null: it reads the disk).
  const std::shared_ptr<tHeldFile>& HeldBytes() const { return held_; }

  // The key tree of this file held in memory by the engine (files/idxengine.h).
  std::unique_ptr<tNodeIndex> NodeIndex;
  // The engine's room for a key blank-padded or cut to the key size, kept
  // with the key file: a search or write of a key of another length makes
  // no text of its own. Only the engine writes it, before every use.
  std::string KeyRoom;

 private:
  int Opened(const platform::tIoResult& r);
  // Notes a write of `n` bytes at `position` for the other objects of the file.
  void Written(int64_t position, const void* buffer, size_t n);
  // Reads from the disk again (the held bytes stay with their other holders).
  void ReleaseHeld();
  using tRuns = std::map<int64_t, std::string>;
  // Adds a write to the gathered bytes.
  void Gather(int64_t position, const uint8_t* bytes, size_t n);
  // Joins `run` with the runs before and after it across the bytes
  // between them, when those are few and read ahead (kBridgeBytes);
  // returns the run that now holds it.
  tRuns::iterator Bridge(tRuns::iterator run);
  // Joins kJoinedRuns or more gathered runs, each at most kBridgeBytes
  // after the one before, into one run with the disk's bytes between them
  // read in one read; or two or more, each at most kHeldBridgeBytes after
  // the one before, whose bytes between the key nodes held in memory hold
  // (nothing read). Only the last may reach past the disk's end; runs it
  // cannot read between stay apart.
  void JoinNearRuns();
  // True when the key nodes the engine holds in memory (NodeIndex) hold
  // bytes [position, position + n) of the file as it is now.
  bool NodesHold(int64_t position, size_t n) const;
  // Bytes [position, position + n) of the file from the key nodes the
  // engine holds in memory (NodeIndex), when it holds all of them and has
  // taken in every write made to the file; false leaves `to` unspecified.
  bool HeldNodeBytes(int64_t position, char* to, size_t n) const;
  // Makes room for `more` bytes at the end of a gathered run.
  static void RoomFor(std::string& run, size_t more);
  // The end of the last gathered run (0: none).
  int64_t GatheredEnd() const;
  // Copies the gathered bytes over [position, position + n) of `buffer`,
  // of which `got` were read from the file; returns the bytes now known.
  size_t Overlay(int64_t position, uint8_t* buffer, size_t n, size_t got) const;
  // Another object of this file gathers writes: they go to the disk first.
  void FlushOthers() const;
  // Bytes [position, position + n) from the disk, through the bytes read
  // ahead; the bytes read, or the failure.
  platform::tIoResult ReadFromDisk(int64_t position, uint8_t* buffer, size_t n, size_t& got);
  // A write of this object (Written for the others); `toDisk`: the bytes
  // reached the disk, and are copied over what was read ahead of them.
  void WrittenHere(int64_t position, const void* buffer, size_t n, bool toDisk);
  mutable platform::tFile file_;
  std::shared_ptr<tSharedFile> shared_;
  std::shared_ptr<tHeldFile> held_;
  platform::tIoResult lastResult_;
  int lastError_ = 0;
  int64_t position_ = 0;
  uint64_t writeCount_ = 0;
  uint64_t readCount_ = 0;
  bool gather_ = false;
  tRuns gathered_;  // runs of bytes by position, apart from each other
  // The run the last gathered write went to (end: none): the next write
  // mostly goes to it again (the record after the last, the header).
  tRuns::iterator lastRun_ = gathered_.end();
  // Where the run after lastRun_ starts and where the one before it ends
  // (none: the largest position, -1), taken whenever lastRun_ is set by
  // the search: a write that only grows lastRun_ leaves them as they are
  // (one that grows the run before it moves the end kept).
  int64_t lastRunNext_ = 0;
  int64_t lastRunPrevEnd_ = 0;
  // Sets lastRun_ and the bounds of its neighbours.
  void NoteLastRun(tRuns::iterator run);
  // A write that lies inside lastRun_ or the first run or grows one at its
  // end, before the next run and too far from both neighbours to be joined
  // to them: made without a search. False leaves it to Gather.
  bool GatherInPlace(int64_t position, const uint8_t* bytes, size_t n);
  size_t gatheredBytes_ = 0;
  tReadAhead ahead_;
  uint64_t aheadWrites_ = 0;  // the file's write count what was read ahead is current for
  std::string name_;
  std::string path_;
};
