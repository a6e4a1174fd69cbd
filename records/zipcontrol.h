// The optional zip control some menu items need. No such control exists on
// this platform: the presence test records that it could not be created,
// and the menu reader disables the items flagged for it.
#pragma once
#include <cstdint>
#include <string>

// Zip presence code: 0 not tested, 1 the control could be created,
// 2 creating it failed.
inline uint8_t ZipPresenceCode = 0;

class TZipClass {
 public:
  bool Available = false;
  std::string Comment;  // at most 255 characters

  // The presence test: sets ZipPresenceCode (2 here, as no control can be
  // made) and the available flag. With a zip file name it would go on to
  // set up the control's events; without one it ends after the test.
  void AssignXCeedEvents(const std::string& zipFileName = "");
};

extern TZipClass ZipControl;
