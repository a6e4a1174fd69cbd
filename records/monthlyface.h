// Monthly-face trailer file: an extract file (same framing and layout file)
// sorted by a search key, giving for a policy coverage and a policy year the
// face amount of each of the twelve months. Each record carries a used
// flag, "Y" while available; a used record has bit 7 of that byte set (the
// byte 217).
//
// Search key (22 bytes, compared byte by byte): the policy text, trailing
// blanks removed, padded or cut to 15; the policy sequence and the insured
// number of the key parts and the policy year, two digits each; "V"; "Y"
// for an available record or "N".
#pragma once
#include <cstdint>
#include <string>

#include "core/fieldcodecs.h"
#include "records/extract.h"

class tTrailer_MonthlyFace : public tXtrClass {
 public:
  tTrailer_MonthlyFace();

  // The face of month `monthIndex` (counted from 1 over the coverage's
  // life) of the coverage; 0 when no record has it. With `yForm` an
  // available record is looked for first, then any record.
  int32_t GetMonthlyFace(const std::string& policy, const tKeySuffix& keyParts, bool yForm, int monthIndex);
  // Positions the file just behind the record with the key (its values
  // decoded) and remembers the key; false when no record has it.
  bool FindKey(const std::string& policy, const tKeySuffix& keyParts, bool retryForbidden, bool yForm,
               uint8_t policyYear);
  // The search key; empty for a policy year above 99, which the key cannot hold.
  static std::string BuildKey(const std::string& policy, const tKeySuffix& keyParts, bool yForm,
                              uint8_t policyYear);
  // Reads and decodes record n and returns its key.
  std::string ReadKeyAt(int32_t n);
  void ResetLastKey();
  // Marks the available records of the last policy found used, from the
  // record found to the end of the policy's run.
  void MarkUsedTrailers();
  // Sets bit 7 of the current record's used flag when it is "Y" and writes
  // the record back (without encoding; the update stamp is refreshed).
  void MarkRecordUsed();

  std::string LastPolicy;
  tKeySuffix LastKeyParts;
  std::string LastKey;
  uint8_t LastYear = 255;    // year of the last record found that was not available
  uint8_t YearToMark = 255;  // year of the last record found in the "Y" form

 private:
  std::string KeyOfCurrent() const;
};

extern tTrailer_MonthlyFace MonthlyFace;
