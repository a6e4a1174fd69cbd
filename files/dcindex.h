// The claim file object: the DC data file with its ".idx" key file, one
// 700-byte record per claim (files/dcrecord.h holds the record's codec and
// key packing). Only the file manager opens claim files; the object finds,
// reads and writes records by stored key through its base class.
#pragma once
#include <cstdint>
#include <string>

#include "files/dcrecord.h"
#include "files/inforcekeys.h"

// The file code of claim files, and the version new claim files are made with.
inline const std::string kDCFileCode = "DC";
inline const std::string kDCVersion = "000a";

class tDCIndexClass : public tExternalIndexFilesClass {
 public:
  // Opens the claim file (and its ".idx" key file). The name is normally
  // the file code, "DC". A header that does not record its record length
  // takes the 700 bytes of the one claim layout.
  bool OpenDCFile(const std::string& name, const std::string& folder, bool writeAccess, bool reportMissing);
};

// The record length of the claim layout, whatever the version.
uint16_t DCLayoutLength(const std::string& version);

extern tDCIndexClass& DC;
