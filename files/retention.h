// The retention schedule file (file code "RS", version "000r" for the
// current layout): the amounts the ceding company keeps for its own
// account, by schedule, date range, age range, rating class, plan, benefit
// and an optional flag pattern.
//
// Stored record (150 bytes; texts blank-padded; integers little-endian):
//     0  10  key; characters 1-3 the schedule ("?" in a record matches any)
//    10  30  description (NUL bytes read as blanks)
//    40   1  flag (bit 0)
//    41   4  retention amount, signed
//    45   4  signed value
//    49   4  first date the record applies to (yyyymmdd)
//    53   4  last date
//    57   1  lowest age          58  1  highest age (99 or more: no limit)
//    59   1  lowest rating class 60  1  highest rating class
//    61   2  benefit code (two blanks: any)
//    63   1  packed period kinds (low four bits the lowest period's kind,
//            high four bits the highest's, bit 7 set)
//    64   1  lowest period       65  1  highest period
//    66   2  lowest amount       68  2  highest amount (unsigned 16-bit)
//    70  10  flag pattern (characters below blank or above 127 read as blanks)
//    80   4  plan filter (blanks: any plan)
//    84   1  byte
//    85 5x2  five unsigned 16-bit values in hundredths
//    95   2  two-character code ("000r" and later; earlier files: blanks)
//    97  26  not decoded
//   123  27  change stamp
//
// The disability record of a coverage (27 bytes, files/disability.h) as the
// search reads it: byte 0 non-zero when the coverage has disability terms;
// byte 1 the period to test (1: byte 7, 2: byte 8); bytes 2-4 the benefit
// code as a length-prefixed text of 2; bytes 9-10 the unsigned 16-bit amount.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/disability.h"
#include "files/indexfiles.h"
#include "files/refcopy.h"

inline constexpr uint16_t kRSRecordLength = 150;
inline constexpr size_t kRSKeyLength = 10;
inline constexpr size_t kRSScheduleLength = 3;
inline constexpr size_t kRSPatternLength = 10;
inline const std::string kRSCodeVersion = "000r";  // the first version with the code at 95

using tDisabilityBytes = std::array<uint8_t, tDisabilityRecord::kSize>;

// The working values of a retention record, in their order.
struct tRSValues {
  std::string Key = std::string(kRSKeyLength, ' ');
  int32_t Amount = 0;
  int32_t FirstDate = 0;
  int32_t LastDate = 0;
  uint8_t LowAge = 0;
  uint8_t HighAge = 0;
  uint16_t ClassBytes = 0;   // lowest class (low byte), highest class (high byte)
  uint16_t BenefitCode = 0;  // the two characters (first in the low byte)
  char LowKind = ' ';
  uint8_t LowPeriod = 0;
  uint16_t LowAmount = 0;
  char HighKind = ' ';
  uint8_t HighPeriod = 0;
  uint16_t HighAmount = 0;
  std::string Pattern = std::string(kRSPatternLength, ' ');
  std::string Description = std::string(30, ' ');
  int32_t Value45 = 0;
  bool Flag = false;
  std::string PlanFilter = "   ";  // the first 3 characters of the stored 4
  std::string Code = "  ";
  uint8_t Byte84 = 0;
  std::array<double, 5> Values{};  // stored hundredths / 100
  std::array<uint8_t, kChangeStampSize> ChangeStamp{};

  uint8_t LowClass() const { return static_cast<uint8_t>(ClassBytes & 0xFF); }
  uint8_t HighClass() const { return static_cast<uint8_t>(ClassBytes >> 8); }
  std::string BenefitCodeText() const;
};

// Decodes a stored record (shorter images read as zero beyond their end).
// `version` is the file's; below "000r" the code reads as two blanks.
void DecodeRetentionRecord(std::string_view record, const std::string& version, tRSValues& values);
// Writes the working values back at their offsets (the record brought to
// 150 bytes; undecoded bytes stay). A value that does not fit its field
// (a hundredths value outside 0..65535) is not written: false, with one
// line per value in `problems`.
bool EncodeRetentionRecord(const tRSValues& values, const std::string& version, std::string& record,
                           std::vector<std::string>* problems = nullptr);

// What a search asks for.
struct tRetentionQuery {
  int32_t Date = 0;
  uint8_t Age = 0;
  std::string Schedule;    // 3 characters
  char RatingClass = ' ';
  std::string PlanFilter;  // blanks or empty: any plan
  std::string Pattern;     // 10 characters (blank-padded)
  tDisabilityBytes Disability{};
};

// The first three characters of a node's key against the schedule key:
// each equal, or "?" in the node's key.
bool RetentionScheduleMatches(std::string_view nodeKey, std::string_view schedule);
// Whether a record applies to the query. `storedPlanFilter` is the
// record's 4-character plan filter as stored.
bool RetentionRecordMatches(const tRSValues& record, std::string_view storedPlanFilter, const tRetentionQuery& q);

class tRSClass : public tIndexFilesClass {
 public:
  // Registers the decode and encode routines.
  tRSClass();

  std::string Record;  // the stored record
  tRSValues Values;    // the last record read; after a search the match (or the last record examined)

  // Keeps the file's keys and decoded records in memory after the first
  // search (on by default), taken again when the file changes. Both ways
  // give the same first match.
  bool UseMemoryCopy = true;

  // SearchRetention with a blank plan filter.
  bool FindRetention(int32_t date, uint8_t age, int32_t& amount, const tDisabilityBytes& disability,
                     const std::string& pattern, char ratingClass, const std::string& schedule);
  bool FindRetention(int32_t date, uint8_t age, int32_t& amount, const tDisabilityRecord& disability,
                     const std::string& pattern, char ratingClass, const std::string& schedule);

  // The first record in key-node order (the order in which the keys were
  // added, not key order) whose schedule key and values match; when none
  // matches and the pattern holds a non-blank character, the scan is made
  // once more with a blank pattern. The amount is that record's retention
  // amount, or 0. False at once (amount 0) when the file is not open or the
  // last find left the not-found flag set. A record whose key differs from
  // its node's is reported (message 33, file code "RS", not fatal) and
  // passed over.
  bool SearchRetention(int32_t date, uint8_t age, const std::string& schedule, char ratingClass,
                       const std::string& planFilter, const std::string& pattern, const tDisabilityBytes& disability,
                       int32_t& amount);

  static void DecodeValues(tIndexFilesClass& file);
  static void EncodeValues(tIndexFilesClass& file);

 private:
  struct tEntry {
    std::string NodeKey;
    tRSValues Values;
    std::string PlanFilter4;
  };
  bool Scan(const tRetentionQuery& q, int32_t& amount);
  bool LoadCopy();
  std::vector<tEntry> copy_;
  // Entries by their schedule (first 3 key characters) and those holding
  // "?" there, each in node order.
  std::unordered_map<std::string, std::vector<uint32_t>> bySchedule_;
  std::vector<uint32_t> wildcards_;
  tFileSnapshot copyOf_;
};

// Message 33 for a retention record whose key differs from its node's
// (shown with an OK button; the search goes on).
void ReportRetentionKeyMismatch(const std::string& nodeKey, const std::string& recordKey);
