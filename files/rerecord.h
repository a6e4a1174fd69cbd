// Stored layouts of the in-force reinsurance (RE, cession) records: one
// record per cession of a coverage to a treaty and reinsurer.
//
//   current  versions above "014u"   212 bytes, key 27 (last character = cession + 1)
//   old      "014u" and below        76 bytes, key 12, read only
//
// Current layout:
//     0 27 stored key
//    27  2 ceding company code (status 11 and 12: the policy's 16-bit number)
//    29  1 cession type letters: bits 0-2 letter 1, bits 3-5 letter 2
//          (O A F S R, others ?), bits 6-7 kept
//    30  1 status (0 is written 1)       31  1 status sub-code
//    32  4 32-bit number                 36  4 32-bit number
//    40  1 byte
//    41  2 bit 15 clear: flag set and a value in bits 0-14; set: flag clear,
//          value 1000
//    43  3 packed date 1                 46  1 zero
//    47  4 32-bit date (written normalised)
//    51  4 bit 31 ratio switch; bits 0-30 ratio x 10 000 000 (switch on) or
//          the fixed ceded amount (off)
//    55  4 32-bit number
//    59  1 bits 0-1 a value, bits 2-7 six flags
//    60  1 bit 7 clear: flag set; bits 0-6 a value
//    61  2 amount (unsigned 16-bit cents)
//    63 25 text (NULs read as blanks)    88  3 packed date 2
//    91 94 not used (kept)              185 27 change stamp
//
// Old layout (read only):
//     0 12 key: policy key, rider and cession numbers as base-62 digits
//    12  2 ceding company code           14  1 type letters
//    15  1 status (0 reads 1)            16  9 current 32-40
//    25  2 current 41-42                 27  3 packed date 1
//    31  4 current 47                    35  4 current 51
//    39  4 current 55                    43  1 bits 2-7 the flags of current 59
//    44  3 current 60-62                 49 27 change stamp
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "files/porecord.h"

inline constexpr size_t kRERecordLength = 212;
inline constexpr size_t kREOldRecordLength = 76;
inline constexpr size_t kREKeyLength = 27;
inline constexpr size_t kREOldKeyLength = 12;

enum class tRELayout { Current, Old };
tRELayout RELayoutForVersion(std::string_view version);  // current above "014u"

struct tREDecodedValues {
  // Key.RiderNumber is the treaty number, Key.CessionNumber the reinsurer
  // number of the cession. Without key services the cession number is the
  // key's last character - 1; with them, what their SplitKey gives.
  tInforceKey Key;
  std::string CedingCompanyCode = "  ";  // 2 characters (also a 16-bit number)
  // The numbers, letters and flags lie together, widest first with no room
  // between them (CededRatio to ChangeStamp): they are copied and cleared
  // as one block of bytes.
  double CededRatio = 0;  // with the ratio switch on
  int64_t CededAmount = 0;  // the fixed amount, or the coverage amount x ratio
  int64_t Amount61 = 0;   // cents
  int32_t Number32 = 0;
  int32_t Number36 = 0;
  int32_t Date43 = 0;     // yyyymmdd
  int32_t Date47 = 0;
  int32_t Number55 = 0;
  int32_t Date88 = 0;
  uint16_t Value41 = 0;   // 0-32767; 1000 when the flag is clear
  char TypeLetter1 = 'O';
  char TypeLetter2 = 'O';
  tFlagGroup Status{};
  uint8_t Byte40 = 0;
  uint8_t Flag41 = 0;     // 1 when bit 15 is clear
  uint8_t RatioSwitch = 0;
  uint8_t Value59 = 0;
  std::array<uint8_t, 6> Flags59{};  // bits 2 to 7
  uint8_t Flag60 = 0;     // 1 when bit 7 is clear
  uint8_t Value60 = 0;    // 0-127
  tChangeStampBlock ChangeStamp{};
  std::string Text63;     // 25 characters, NULs as blanks
  std::string TreatyKey = "No TY Key ";  // kept in spare bytes 91-99; NULs there read as this placeholder
  bool operator==(const tREDecodedValues&) const = default;
};

// `to` := `from`, field by field; texts that already hold the same
// characters are not copied again.
void CopyREDecodedValues(tREDecodedValues& to, const tREDecodedValues& from);
// `v` := tREDecodedValues{}, its texts keeping their room.
void ClearREDecodedValues(tREDecodedValues& v);

struct tRECodecContext {
  std::string Version = "015a";
  size_t RecordLength = 0;  // the file's record length; 0: the layout's
  size_t KeyLength = 0;     // the header's key size; 0: the layout's
  const tKeyServices* Keys = nullptr;
  int32_t PolicyDate1 = 0;  // the policy's first two dates (status flags)
  int32_t PolicyDate2 = 0;
  // The coverage's 32-bit number at RI bytes 57-60, from which a ratio
  // cession's ceded amount is figured.
  int32_t CoverageNumber57 = 0;
  // Statuses 11 and 12: the policy's 16-bit number at PO bytes 35-36 read in
  // place of the stored code, and the working value written in its place.
  std::optional<int16_t> PolicyNumber35;
  std::optional<int16_t> Status11WriteCode;
};

char RETypeLetter(uint8_t code);  // 0 O, 1 A, 2 F, 3 S, 4 R, others ?
uint8_t RETypeCode(char letter);  // A 1, F 2, O 0, R 4, S 3, others 7
// Fixed amount, or the coverage amount x ratio rounded half to even.
int64_t RECededAmount(const tREDecodedValues& values, int64_t coverageAmount);

tCodecResult REDecodeValues(const std::string& image, tREDecodedValues& values, tRECodecContext& context);
tCodecResult REDecodeOldValues(const std::string& image, tREDecodedValues& values, tRECodecContext& context);
// Writes the current layout over `image` (the record as read; not cleared,
// so bytes 91-184 and the change stamp stay). Normalisations: status 0
// written 1, byte 46 zero, the date at 47 through ClampDate (also put back
// into the values), the text blank-filled. Refuses values that do not fit
// and files whose record length is below 212 (old RE files).
tCodecResult REEncodeValues(tREDecodedValues& values, std::string& image, tRECodecContext& context);
tCodecResult REDecodeRecord(const std::string& image, tREDecodedValues& values, tRECodecContext& context);
// Refuses old-layout files (version "014u" and below).
tCodecResult REEncodeRecord(tREDecodedValues& values, std::string& image, tRECodecContext& context);
