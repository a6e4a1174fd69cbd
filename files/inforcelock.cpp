/*
 * Locks data files without waiting, either the existing in-force files as a group or one file for
 * an object's lifetime.
 */
#include "files/inforcelock.h"

#include <cerrno>

#include "files/indexfiles.h"
#include "platform/paths.h"

tInForceLock InForceLock;

std::string InUseByRunText(const std::string& dataFile) {
  return "The file " + dataFile +
         " is being changed by another program (the monthly transaction run holds it while it runs)";
}

bool tInForceLock::Take() {
  // Two opens of one file conflict under flock even within one process, so locks from an earlier
  // Take go first.
  Release();
  message_.clear();
  for (const char* name : {"PO", "RI", "RE"}) {
    const std::string path = platform::FindExisting(platform::ToPosixPath(DataFilePath(name, "")));
    // If none of the three exists, Take returns true though Held() is false.
    if (!platform::FileExists(path)) continue;
    platform::tFile file;
    const platform::tIoResult r = file.OpenLocked(path, platform::tOpenMode::ReadOnly, true, false);
    if (!r.Ok()) {
      // When RE is refused, say, PO and RI may already be locked; this drops them.
      Release();
      message_ = r.Error == EWOULDBLOCK ? InUseByRunText(path) + "; this run changes nothing"
                                        : "The in-force file " + path + " cannot be locked: " + r.Text();
      return false;
    }
    files_.push_back(std::move(file));
  }
  return true;
}

void tInForceLock::Release() { files_.clear(); }

tDataFileHold::tDataFileHold(const std::string& dataFile) {
  result_ = file_.OpenLocked(dataFile, platform::tOpenMode::ReadOnly, true, false);
}
