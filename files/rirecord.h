// Stored layouts of the in-force coverage (RI) records, one record per
// coverage (rider) of a policy, with their decode and encode routines.
//
//   current  versions above "014r"   258 bytes, key 26 (last character = rider + 1)
//   old      "014r" and below        94 bytes, key 11 (policy key + rider digit)
//
// Amounts are whole cents (signed 32-bit, signed 16-bit or unsigned 16-bit
// fields) and are held as 64-bit cents.
//
// Current layout:
//     0 26 stored key              61  4 amount (signed 32-bit cents)
//    26  4 32-bit number           65  2 amount (signed 16-bit cents)
//    30  4 32-bit number           67  2 unsigned 16-bit number
//    34  2 16-bit number           69  4 amount (signed 32-bit cents)
//    36  1 byte; 37 byte; 38 byte  73  2 16-bit number
//    39  1 status                  75  1 byte
//    40  1 status sub-code         76  2 amount (unsigned 16-bit cents)
//    41  1 byte; 42 byte           78  1 byte
//    43  1 byte B; 44 byte A       79  2 amount (unsigned 16-bit cents)
//    45  1 bits 0-1 value, bits 2-3 flag 1, bit 3 flag 2, bits 4-5 letter
//          (N L X ?), bits 6-7 flag 3
//    46  4 32-bit number           81  1 byte
//    50  3 packed date             82  1 codes 1 (bits 6-7), 3, 9, 5 (bits 0-1)
//    53  4 32-bit number           83  1 codes 2 (bits 6-7), 4, 6, 7 (bits 0-1)
//    57  4 32-bit number           84 50 text (trimmed)
//   134 45 text; 179 50 text; 229 2 zero; 231 27 change stamp
//
// Old layout:
//     0 11 key                      36  3 packed date (current 50)
//    11 10 current 26-35            39  4 current 53
//    21  1 current 36; 22 current 37; 23 current 38
//    24  1 current 81               43  4 current 57 (bits 4-5 of byte 45 read
//    25  1 status                         as the letter of current 45)
//    26  1 current 41; 27 current 42  47 4 amount (current 61)
//    28  1 current 75               51  2 amount (current 65)
//    29  1 bytes A and B (written from B)  53 2 current 67
//    30  1 as current 45 without the letter   55 4 amount (current 69)
//    31  4 current 46               59  2 amount (current 76); 61 2 amount (current 79)
//    35  1 codes 2, 4, 6, 7 as current 83     63 2 current 73
//    65  1 codes as current 82;  66 1 current 78;  67 27 change stamp
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "core/bytecodec.h"
#include "files/porecord.h"

inline constexpr size_t kRIRecordLength = 258;
inline constexpr size_t kRIOldRecordLength = 94;
inline constexpr size_t kRIKeyLength = 26;
inline constexpr size_t kRIOldKeyLength = 11;

enum class tRILayout { Current, Old };
tRILayout RILayoutForVersion(std::string_view version);  // current above "014r"

struct tRIDecodedValues {
  tInforceKey Key;  // Key.RiderNumber from the key's last character
  // The numbers, bytes and codes lie together, widest first with no room
  // between them (Amount61 to ChangeStamp): they are copied, compared and
  // cleared as one block of bytes.
  int64_t Amount61 = 0;  // cents
  int64_t Amount65 = 0;
  int64_t Amount69 = 0;
  int64_t Amount76 = 0;
  int64_t Amount79 = 0;
  int32_t Number26 = 0;
  int32_t Number30 = 0;
  int32_t Number46 = 0;
  int32_t Date50 = 0;   // yyyymmdd
  int32_t Number53 = 0;
  int32_t Number57 = 0;  // the coverage amount the cessions are figured from
  int16_t Number34 = 0;
  uint16_t Number67 = 0;
  int16_t Number73 = 0;
  uint8_t Byte36 = 0, Byte37 = 0, Byte38 = 0;
  tFlagGroup Status{};
  uint8_t Byte41 = 0, Byte42 = 0;
  uint8_t ByteB = 0;  // 43
  uint8_t ByteA = 0;  // 44
  // Byte 45.
  uint8_t Value45 = 0;  // 0-3
  uint8_t Flag1 = 0;    // bits 2-3 read together (0-3)
  uint8_t Flag2 = 0;    // bit 3
  uint8_t Flag3 = 0;    // bits 6-7 read together (0-3)
  char Letter = 'N';    // N L X ?
  uint8_t Byte75 = 0;
  uint8_t Byte78 = 0;
  uint8_t Byte81 = 0;
  // Two-bit codes by their number (1 to 7 and 9; index 0 and 8 unused).
  // A code outside 0-3 leaves its stored bits as they were.
  std::array<uint8_t, 10> Codes{};
  tChangeStampBlock ChangeStamp{};
  std::string Text84;   // trimmed
  std::string Text134;  // 45 characters as stored
  std::string Text179;  // 50 characters as stored
  bool operator==(const tRIDecodedValues&) const = default;
};

// `to` := `from`, field by field; texts that already hold the same
// characters are not copied again.
void CopyRIDecodedValues(tRIDecodedValues& to, const tRIDecodedValues& from);
// `v` := tRIDecodedValues{}, its texts keeping their room.
void ClearRIDecodedValues(tRIDecodedValues& v);
// `a` == `b`, the texts compared in line (the key texts are short).
bool SameRIDecodedValues(const tRIDecodedValues& a, const tRIDecodedValues& b);

struct tRICodecContext {
  std::string Version = "015a";
  size_t RecordLength = 0;  // the file's record length; 0: the layout's
  size_t KeyLength = 0;     // the header's key size; 0: the layout's
  const tKeyServices* Keys = nullptr;
  // The policy's first two dates, for the status flags.
  int32_t PolicyDate1 = 0;
  int32_t PolicyDate2 = 0;
  // When set (and Keys too), the encode's key is made and split again
  // through it instead of through Keys directly (the file object's own
  // routine, which makes and splits it with Keys and notes whether the
  // key came back as it was).
  std::function<void(tInforceKey& key)> RemakeKey;
};

// Byte 45 letters.
char RILetter(uint8_t code);    // 0 N, 1 L, 2 X, 3 ?
uint8_t RILetterCode(char c);   // L 1, N 0, X 2, others 3
// The 2-bit code at `shift` of a byte, and setting it: 0 clears the two
// bits, 1-3 set them, any other code leaves them as they were.
inline uint8_t GetTwoBitCode(uint8_t byte, int shift) { return static_cast<uint8_t>((byte >> shift) & 3); }
inline void SetTwoBitCode(uint8_t code, uint8_t& byte, int shift) {
  if (code > 3) return;
  byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (code << shift));
}

tCodecResult RIDecodeValues(const std::string& image, tRIDecodedValues& values, tRICodecContext& context);
// `image` holds the record as read (or nothing). Normalisations: zero bytes
// 229-230, the text at 84 trimmed and blank-filled. Refuses amounts that do
// not fit their fields and a record longer than the file's record length.
tCodecResult RIEncodeValues(tRIDecodedValues& values, std::string& image, tRICodecContext& context);
tCodecResult RIDecodeOldValues(const std::string& image, tRIDecodedValues& values, tRICodecContext& context);
// Writes the old layout over the record as read (bytes the layout does not
// use, the change stamp among them, stay as they are).
tCodecResult RIEncodeOldValues(tRIDecodedValues& values, std::string& image, tRICodecContext& context);
tCodecResult RIDecodeRecord(const std::string& image, tRIDecodedValues& values, tRICodecContext& context);
tCodecResult RIEncodeRecord(tRIDecodedValues& values, std::string& image, tRICodecContext& context);

// Amount helpers shared by the RI, RE and DC codecs: false when the cents do
// not fit the stored field.
namespace inforce {
inline bool FitsS32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
inline bool FitsS16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
inline bool FitsU16(int64_t v) { return v >= 0 && v <= UINT16_MAX; }
// PutU8, PutU16 and PutU32 where the codecs write a record's numbers, made
// in place (the same little-endian bytes).
inline void StoreU8(std::string& b, size_t at, uint8_t v) { b[at] = static_cast<char>(v); }
inline void StoreU16(std::string& b, size_t at, uint16_t v) { PutUInt16LE(&b[at], v); }
inline void StoreU32(std::string& b, size_t at, uint32_t v) { PutUInt32LE(&b[at], v); }
// VersionAbove for a four-character `than`, the version compared where it
// stands (blank-padded to four characters), nothing made: the codecs ask
// it for every record they read and write.
bool VersionAboveFour(std::string_view version, const char (&than)[5]);
}  // namespace inforce
