// The renewal file: the policies whose reinsurance premiums fall due, sorted
// like the extract. Each record holds a 25-character policy key, a flag
// byte 26 (bit 7: a trailer reversal is pending), byte 27 and byte 28 (not
// 0: five extension bytes follow the record). The reader reads one record
// at a time and decodes its key into a policy number and a sort key that
// compare with the extract's.
//
// A closed reader reads nothing: its counts stay 0, so the driver merges no
// renewals. The end-of-file flag is set by the call after the last record
// (ProcessExtract's NextRenewalRecord then fills the key with 255s).
// A failed read throws tEngineIOError.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/fieldcodecs.h"
#include "core/messages.h"

struct tEngineIOError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class tRenewalClass {
 public:
  // Opens `path` read-only with these settings; the record limit is the
  // file size divided by the record length (1 to 28). False when the file
  // cannot be opened.
  bool Open(const std::string& path, uint8_t recordLength, uint8_t keyLength, uint8_t policyNumberLength,
            bool textKey);
  // Closes the file and forgets the record in hand (nothing read, no
  // trailer reversal pending); the settings stay.
  void Close();
  // Reads and decodes the next record (see the .cpp for the steps).
  void ReadNext();

  // The 25 key characters of the record buffer.
  std::string KeyText() const { return std::string(reinterpret_cast<const char*>(Buffer.data()), 25); }
  bool TrailerReversalPending() const { return (Buffer[25] & 0x80) != 0; }
  // Fills the key characters with 255 (the end of the renewals).
  void MarkEnd() { Buffer.fill(0xFF); }

  std::string SortKey;         // policy number + the second suffix form (25 at most)
  tKeySuffix KeyParts;         // the suffix number and count of the key
  uint8_t KeyLength = 20;      // the configured policy-number length
  std::array<uint8_t, 28> Buffer{};
  std::string PolicyNumber;
  tKeySuffix UnpackedKey;      // the numbers of an old packed key
  std::array<uint8_t, 5> Extension{};
  int32_t RecordLimit = 0;
  uint8_t PolicyNumberLength = 20;
  uint8_t RecordLength = 28;
  bool TextKey = true;         // false: an old packed key
  int32_t RecordsRead = 0;
  bool EndOfFile = false;
  bool OpenFlag = false;
  // The last text key's characters 22-23 were not a number: the record
  // cannot be matched to a policy (its suffix number is left 0).
  bool BadKey = false;
  std::string FileName;

 private:
  void Read(void* into, size_t n);
  tUntypedFile file_;
};
