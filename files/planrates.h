// The plan rates file (file code "PR"): per plan, dated sets of
// reinsurance rate parameters in 500-byte records keyed by an 18-character
// key whose first 10 characters name the plan ("?" in a stored key matches
// any character). A record is decoded into a 453-byte rate block that the
// reinsurance calculations read.
//
// Stored record (500 bytes; integers little-endian, signed) and where each
// value goes in the rate block:
//     0  18  key (1-10 the plan)                       -> 40 (18 characters)
//    18  40  description                                -> 0  (40 characters)
//    58   1  bit 0 clear: effective date follows the anniversary -> 66
//    59   1  bit 1                                      -> 67
//    60   1  bit 0 clear -> 276, bit 6 clear -> 277, bits 3-4 -> 274,
//            bit 5 -> 280, bit 1 -> 281
//    61   1  bit 7                                      -> 273
//    62   1  bit 2 -> 278, bit 1 -> 279
//    63   1  bits 6-7: 00 "P", 01 "F", 10 "A", 11 "?"   -> 275
//    64   4  effective date (yyyymmdd)                  -> 58
//    68   4  end date (0 or less: open)                 -> 62
//    72   1  byte (low 7 bits)                          -> 180 and 295
//    73   1  byte                                       -> 181
//    74 4x4  four rates x 100000                        -> 182, 190, 198, 206 (doubles)
//    90   4  rate x 100000                              -> 214 (double)
//    94   1  byte                                       -> 222 and 294
//    95   1  byte -> 120;  96  1 byte -> 134;  97  1 not decoded
//    98, 102, 106, 110  4 each: low 7 bits a number, bit 7 a flag
//                                                       -> 121/122, 135/136, 149/150, 163/164
//   114 5x4  five 32-bit values                         -> 241, 245, 249, 253, 257
//   134  11  group                                      -> 76
//   145  11  group                                      -> 87 and 283
//   156, 167, 178, 189, 200  11 each: groups            -> 109, 123, 137, 151, 165
//   211  33  not decoded
//   244   1  byte                                       -> 98
//   245   8  ten characters in six-bit packing          -> 99 (10 characters)
//   253   1  byte                                       -> 282
//   254 5x26 five band entries (lower limit and two rate references)
//                                                       -> 296, 322, 348, 374, 400
//   384  89  not decoded
//   473  27  change stamp                               -> 426
// Flags go into the block as bytes 0 or 1; every block byte not listed is 0.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/indexfiles.h"
#include "files/refcopy.h"

inline constexpr uint16_t kPRRecordLength = 500;
inline constexpr size_t kPRBlockLength = 453;
inline constexpr size_t kPRKeyLength = 18;
inline constexpr size_t kPRPlanLength = 10;

using tPRBlock = std::array<uint8_t, kPRBlockLength>;

// Block positions the lookup and its callers read.
inline constexpr size_t kPRBlockDescription = 0;
inline constexpr size_t kPRBlockKey = 40;
inline constexpr size_t kPRBlockEffective = 58;
inline constexpr size_t kPRBlockEnd = 62;
inline constexpr size_t kPRBlockAnniversary = 66;
inline constexpr size_t kPRBlockBands = 296;  // five 26-byte entries
inline constexpr size_t kPRBlockStamp = 426;

// The 500-byte record (shorter images read as zero beyond their end) into a
// rate block; block bytes no stored value reaches are zero.
void DecodePlanRatesRecord(std::string_view record, tPRBlock& block);
// Writes the key and the change stamp of the block back into the record
// (brought to 500 bytes); every other byte stays as it is.
void EncodePlanRatesRecord(const tPRBlock& block, std::string& record);

// Values of a rate block.
std::string PRBlockKey(const tPRBlock& block);          // 18 characters
std::string PRBlockDescription(const tPRBlock& block);  // 40 characters
int32_t PRBlockEffectiveDate(const tPRBlock& block);
int32_t PRBlockEndDate(const tPRBlock& block);
bool PRBlockFollowsAnniversary(const tPRBlock& block);
double PRBlockDouble(const tPRBlock& block, size_t position);
int32_t PRBlockInt32(const tPRBlock& block, size_t position);

// The effective date moved to the anniversary: the effective date's year
// with the anniversary's month and day, one year later when that month and
// day come before the effective date's.
int32_t AnniversaryEffectiveDate(int32_t effective, int32_t anniversary);
// The first 10 characters of a node's key against the requested key's
// (blank-padded): each equal, or "?" in the node's key.
bool PlanRatesKeyMatches(std::string_view nodeKey, std::string_view requestedKey);
// Whether the rate set applies at `date`: date >= effective date (moved to
// the anniversary when the record says so) and (end date <= 0 or date <=
// end date).
bool PlanRatesDateMatches(const tPRBlock& block, int32_t date, int32_t anniversary);

class tPRClass : public tIndexFilesClass {
 public:
  // Registers the decode and encode routines.
  tPRClass();

  std::string Record;   // the stored record
  tPRBlock RateBlock{};  // the rate set of the last record decoded (or found)

  // An in-memory list of rate blocks searched in place of the file when
  // given (nothing in the system builds one).
  const std::vector<tPRBlock>* RateList = nullptr;

  // Keeps a copy of the file's keys and decoded records after the first
  // search (on by default); the copy is taken again when the file changes.
  // Both ways give the same result.
  bool UseMemoryCopy = true;

  // The rate set of the plan (first 10 characters of `key`) in force at
  // `date`: every key node is examined in file order; each record whose
  // plan matches and whose dates apply replaces the result, so the last
  // one wins. True when one applied; RateBlock is then that rate set, and
  // cleared otherwise. False at once when the file is not open or the last
  // find left the not-found flag set.
  bool FindCurrentRates(const std::string& key, int32_t date, int32_t anniversary);

  static void DecodeValues(tIndexFilesClass& file);
  static void EncodeValues(tIndexFilesClass& file);

 private:
  struct tEntry {
    std::string Key;
    tPRBlock Block;
  };
  bool LoadCopy();
  std::vector<tEntry> copy_;
  // Entries by their plan (first 10 characters) and those holding "?"
  // there, each in file order.
  std::unordered_map<std::string, std::vector<uint32_t>> byPlan_;
  std::vector<uint32_t> wildcards_;
  tFileSnapshot copyOf_;
};
