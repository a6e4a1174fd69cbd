// An untyped file of record size 1, as the indexed data files are opened:
// every position is a byte offset. Reads and writes are positioned
// (pread/pwrite) and report how they went; nothing is written to a file
// opened read-only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class tNodeIndex;  // the key tree held in memory (files/idxengine.cpp)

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

  bool IsOpen() const { return fd_ >= 0; }
  bool CanWrite() const { return fd_ >= 0 && writable_; }
  const std::string& Name() const { return name_; }  // as given
  const std::string& Path() const { return path_; }  // as opened
  int Handle() const { return fd_; }
  int LastError() const { return lastError_; }
  // True when both are open on the same file.
  bool SameFileAs(const tIdxFile& other) const;

  int64_t Size() const;  // -1 when closed
  int64_t Position() const { return position_; }
  void Seek(int64_t position) { position_ = position; }

  // Bytes read at `position` (fewer at the end of the file), or -1.
  int64_t ReadAt(int64_t position, void* buffer, size_t n);
  // True when all n bytes were written.
  bool WriteAt(int64_t position, const void* buffer, size_t n);
  // The same at the current position, which moves past what was read or written.
  int64_t Read(void* buffer, size_t n);
  bool Write(const void* buffer, size_t n);

  // Counts the writes made through this object (the key tree held in
  // memory uses it to notice writes it did not make itself).
  uint64_t WriteCount() const { return writeCount_; }
  // Counts the reads made through this object.
  uint64_t ReadCount() const { return readCount_; }

  // The key tree of this file held in memory by the engine (files/idxengine.h).
  std::unique_ptr<tNodeIndex> NodeIndex;

 private:
  int fd_ = -1;
  bool writable_ = false;
  int lastError_ = 0;
  int64_t position_ = 0;
  uint64_t writeCount_ = 0;
  uint64_t device_ = 0, inode_ = 0;
  uint64_t readCount_ = 0;
  std::string name_;
  std::string path_;
};
