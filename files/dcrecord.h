// The claim (DC) record: one 700-byte record per claim, keyed by the policy
// number and three claim numbers (file version "000a").
//
//     0 28 claim key (stored form)       429 16 four 32-bit numbers
//    28 20 text;  48 15 text             445  4 creation date (yyyymmdd; read
//    63  3 text                                 from the change stamp)
//    66  2 text;  68 2 text;  70 2 text  449  4 32-bit number; 453 4 32-bit number
//    72  2 16-bit number \ held with     457 12 three amounts (signed 32-bit cents)
//    74  1 byte          / the text at 63 469  4 32-bit number held as a real
//    75  4 text                          473  4 32-bit number held as a real
//    79  1 byte                          477 40 five pairs (32-bit number, amount)
//    80  1 byte held as a 32-bit number  517 24 six 32-bit numbers
//    81 12 three 32-bit numbers          541 32 eight amounts
//    93  6 three 16-bit numbers          573  4 flag word: bits 0-3 four flags,
//    99 30 text                                 bits 20-31 six 2-bit values
//   129 300 three comment lines of 100   577 60 six names of 10 characters
//                                        637 36 not used;  673 27 change stamp
//
// Claim key: the policy number blank-padded to the layout's expanded length
// (31), the claim numbers C3, C2 and C1 put in at key segments 5, 4 and 3
// ("%.*d" in the segment's width), the insured's count letter at segment 2,
// the key's 5-bit number at segment 1 ("%*d"), then compressed by the file's
// key encoding to 28 stored characters. The stored key's last three
// characters hold C1 + 1, C2 and C3 + 1.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "files/idxformat.h"
#include "files/porecord.h"

inline constexpr size_t kDCRecordLength = 700;
inline constexpr size_t kDCKeyLength = 28;

// The key segments (kind, width, 1-based position; position 0: not used)
// and the expanded key length of a claim file's key layout; the default is
// the one new claim files get.
struct tDCKeyLayout {
  std::array<tKeySegment, 5> Segments{{{1, 2, 22}, {0, 1, 23}, {2, 2, 26}, {3, 2, 27}, {2, 1, 28}}};
  uint8_t ExpandedLength = 31;
};

struct tDCDecodedValues {
  std::string StoredKey;
  std::string PolicyNumber;  // the decoded key text padded or cut to 15
  std::string KeyText;       // decoded key text (up to 32)
  tKeySuffix KeySuffix;
  uint8_t C1 = 0, C2 = 0, C3 = 0;  // claim numbers
  // Texts as stored (full width).
  std::string Text28, Text48, Text63, Text66, Text68, Text70, Text75, Text99;
  int16_t Number72 = 0;
  uint8_t Byte74 = 0;
  uint8_t Byte79 = 0;
  int32_t Number80 = 0;  // 0-255
  int32_t Number81 = 0, Number85 = 0, Number89 = 0;
  int16_t Number93 = 0, Number95 = 0, Number97 = 0;
  std::array<std::string, 3> Comments;
  std::array<int32_t, 4> Numbers429{};  // 429, 433, 437, 441
  int32_t CreationDate = 0;             // 445
  int32_t Number449 = 0, Number453 = 0;
  std::array<int64_t, 3> Amounts457{};  // 457, 461, 465 (cents)
  double Value469 = 0, Value473 = 0;
  std::array<int32_t, 5> PairNumbers{};  // 477, 485, ... 509
  std::array<int64_t, 5> PairAmounts{};  // 481, 489, ... 513 (cents)
  std::array<int32_t, 6> Numbers517{};
  std::array<int64_t, 8> Amounts541{};   // cents
  std::array<uint8_t, 4> Flags573{};     // bits 0-3
  std::array<uint8_t, 6> Values573{};    // bits 20-21 ... 30-31
  std::array<std::string, 6> Names577;   // 10 characters each, as stored
  tChangeStampBlock ChangeStamp{};
};

struct tDCCodecContext {
  size_t RecordLength = 0;  // the file's record length; 0: 700
  size_t KeyLength = 0;     // the header's key size; 0: 28
  tDCKeyLayout KeyLayout;
  // Fills KeyText and the key numbers of KeySuffix (bytes 12 and 13) from
  // the stored key (the file's key decoding); unset: they stay empty.
  std::function<void(const std::string& storedKey, tDCDecodedValues& values)> UnpackKey;
  // The file's key encoding of an expanded key text; unset: the encoder
  // writes StoredKey unchanged.
  std::function<std::string(const std::string& keyText)> EncodeKey;
};

// The codec context of an open claim file: its record and key lengths, its
// key layout, and its key encoding and decoding (the decoded key text and
// the key's two numbers).
tDCCodecContext DCCodecContextFor(const tIndexHeader& header);

// Steps of the claim key before the file's key encoding: the expanded key
// text of a policy number, the key's two numbers and the claim numbers.
std::string DCKeyText(const std::string& policyNumber, uint8_t keyByte12, uint8_t keyByte13, uint8_t c3,
                      uint8_t c2, uint8_t c1, const tDCKeyLayout& layout);
// The 28-character stored key (EncodeKey of DCKeyText).
std::string DCPackKey(const std::string& policyNumber, uint8_t keyByte12, uint8_t keyByte13, uint8_t c3, uint8_t c2,
                      uint8_t c1, const tDCKeyLayout& layout,
                      const std::function<std::string(const std::string&)>& encodeKey);

tCodecResult DCDecodeValues(const std::string& image, tDCDecodedValues& values, tDCCodecContext& context);
// Writes the record into `image` (the record as read, whose change stamp
// and unused bytes 637-672 are kept). Texts are trimmed and cut (the
// 2-character texts are written as held), amounts in whole cents, the reals
// rounded half to even, the flag word's other bits zero. Refuses values that
// do not fit their fields.
tCodecResult DCEncodeValues(tDCDecodedValues& values, std::string& image, tDCCodecContext& context);
