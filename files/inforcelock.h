// The lock between programs on a company's in-force files. While the
// monthly transaction run may change them it holds an advisory, exclusive
// lock (flock) on each of the policy, coverage and cession data files (PO,
// RI, RE). A program that writes a data file in place otherwise (the file
// manager) holds the same lock of that file for the moment of each write,
// and tests it when it opens the file: while a run holds it, the file is
// opened read-only and the user is told why. A second run of the company
// finds the lock held and stops before it changes anything. The lock
// changes no byte of any file; it ends with the process that holds it.
#pragma once
#include <cerrno>
#include <string>
#include <vector>

#include "platform/file.h"

class tInForceLock {
 public:
  // Locks PO, RI and RE at the paths the in-force file objects open
  // (DataFilePath with no folder), without waiting. A file that does not
  // exist is passed over (its open reports it). False when a lock is held
  // by another program or cannot be taken: then nothing stays locked and
  // Message() says which file and why.
  bool Take();
  void Release();
  bool Held() const { return !files_.empty(); }
  const std::string& Message() const { return message_; }

 private:
  std::vector<platform::tFile> files_;
  std::string message_;
};

// The in-force lock of the transaction run.
extern tInForceLock InForceLock;

// The lock of one data file, held from construction to destruction while
// a program writes the file; taken without waiting. Not held while another
// program holds it (a run changing the file): InUse() is then true.
class tDataFileHold {
 public:
  explicit tDataFileHold(const std::string& dataFile);
  bool Held() const { return file_.IsOpen(); }
  // Another program holds the lock: a run is changing the file.
  bool InUse() const { return result_.Error == EWOULDBLOCK; }
  const platform::tIoResult& Result() const { return result_; }

 private:
  platform::tFile file_;
  platform::tIoResult result_;
};

// The text that tells the user a run is changing `dataFile`.
std::string InUseByRunText(const std::string& dataFile);
