// An untyped file of record size 1, as the indexed data files are opened:
// every position is a byte offset. Reads and writes are positioned (through
// the file layer, platform/file.h) and report how they went; nothing is
// written to a file opened read-only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"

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

  bool IsOpen() const { return file_.IsOpen(); }
  bool CanWrite() const { return file_.CanWrite(); }
  const std::string& Name() const { return name_; }  // as given
  const std::string& Path() const { return path_; }  // as opened
  int Handle() const { return file_.Handle(); }
  int LastError() const { return lastError_; }
  // True when both are open on the same file.
  bool SameFileAs(const tIdxFile& other) const;

  int64_t Size() const;  // -1 when closed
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

  // Counts the writes made through this object (the key tree held in
  // memory uses it to notice writes it did not make itself).
  uint64_t WriteCount() const { return writeCount_; }
  // Counts the reads made through this object.
  uint64_t ReadCount() const { return readCount_; }

  // The key tree of this file held in memory by the engine (files/idxengine.h).
  std::unique_ptr<tNodeIndex> NodeIndex;

 private:
  int Opened(const platform::tIoResult& r);
  mutable platform::tFile file_;
  platform::tIoResult lastResult_;
  int lastError_ = 0;
  int64_t position_ = 0;
  uint64_t writeCount_ = 0;
  uint64_t readCount_ = 0;
  std::string name_;
  std::string path_;
};
