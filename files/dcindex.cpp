// The claim file object.
#include "files/dcindex.h"

// Opens claim files through the base class, handing it DCLayoutLength, which gives the one record
// length whatever the version.
uint16_t DCLayoutLength(const std::string& /*version*/) { return static_cast<uint16_t>(kDCRecordLength); }

bool tDCIndexClass::OpenDCFile(const std::string& name, const std::string& folder, bool writeAccess,
                               bool reportMissing) {
  return OpenExternalFile(name, folder, "Claim File", kDCVersion, DCLayoutLength, writeAccess, reportMissing);
}
