// Stored layouts of the in-force policy (PO) records, with their decode
// (stored image -> working values) and encode (working values -> stored
// image) routines, and the pieces the coverage (RI), cession (RE) and claim
// (DC) codecs share with them.
//
// The PO file holds one record per insured. Two layouts exist, chosen by the
// file version in header bytes 28-31 (versions compare as 4-character texts):
//
//   current  versions above "014z"      392 bytes, key 25
//   old      "014z" and below           120 bytes, key 10
//
// Numbers are little-endian; a packed date is 3 bytes holding
// year * 512 + month * 32 + day; texts are blank-padded and left-aligned; the
// last 27 bytes are the change stamp.
//
// Current layout (offsets from 0):
//     0 25 stored key            111  3 date 1 (packed) \ statuses 60-69:
//    25  4 32-bit number         114  3 date 2          | the 9-byte block
//    29  4 32-bit number         117  3 date 3          / at 111-119
//    33  2 16-bit number         120  3 date 4
//    35  2 16-bit number         123  3 date 5
//    37  2 16-bit number         126  8 disability codes (packed form)
//    39  1 status (0 reads 1)    134  1 byte
//    40  1 status sub-code       135  1 byte
//    41  1 byte                  136  2 16-bit number
//    42  1 byte                  138 25 text   163 10 text   173 25 text
//    43  1 byte                  198 10 text   208 20 text   228 20 text
//    44  1 byte (bit 7 dropped)  248  5 text   253 10 text
//    45  1 year offset (signed)  263 50 long text
//    46  1 code character        313 50 text (zero-filled after the text)
//    47  1 disability kind byte  363  2 zero
//    48  2 zero                  365 27 change stamp
//    50  1 value V in bits 0-6, bit 7 set (clear: V is in bits 3-4 of byte 53)
//    51  1 sex bits 0-1 (M F U J), class letter bits 5-7 (A S Q M P 0 ? ?)
//    52  1 byte
//    53  1 flags 1-3 bits 0-2, flag 4 bit 5, a value 0-3 in bits 6-7
//    54  1 flag (the whole byte, 0 or 1)
//    55  2 16-bit number;  57 1 byte;  58 1 blank
//    59 15 first name;  74 10 middle name;  84 20 last name;  104 5 suffix
//   109  2 16-bit number
//
// Old layout:
//     0 10 key (10 characters, two numbers in bit 7)
//    10 10 the numbers of current 25-34      47 20 last name
//    20  2 current 35;  22 2 current 37      67 12 first name
//    24  1 status (no sub-code)              79  2 current 109 (blanks read 0)
//    25  1 current 41; 26 current 42; 27 current 43
//    28  1 current 44 (bit 7 dropped)        81  3 date 1 \ or the 9-byte
//    29  1 current 45 (bit 7 dropped)        84  3 date 2 | block of statuses
//    30  2 zero                              87  3 date 3 / 60-69 at 81-89
//    32  1 value V + 128 (see below)         90  3 date 4 (date 5 is 0)
//    33  1 value V + 128 in some files       93 27 change stamp
//    34  1 disability kind byte
//    35  1 sex bits 0-1, code letter bits 2-4 (N S A 0 1 2 T C), class bits 5-7
//    36  1 current 52 in bits 0-6, bit 7 the value of current 53 bits 6-7
//    37  1 flags as current 53 (bits 3-4: V in the oldest files)
//    38  6 disability: class (2), benefit period 1, benefit period 2,
//          elimination period (16-bit)
//    44  3 current 55-57
//
// Every encoder keeps what a decode read: a value that is unchanged since
// the decode keeps its stored bits, so that reading and writing a record
// changes nothing but the normalisations listed with each routine.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytecodec.h"
#include "core/fieldcodecs.h"
#include "core/names.h"
#include "files/disability.h"

// ---- Shared by the in-force codecs -----------------------------------------

// What an encoder or decoder reports. `Ok` false: nothing usable was
// produced (the encoder has left the image as it was). `Message`: a text for
// the operator (a decoder may give one with Ok true).
struct tCodecResult {
  bool Ok = true;
  std::string Message;
  explicit operator bool() const { return Ok; }
  static tCodecResult Error(std::string text) { return {false, std::move(text)}; }
};

// True when the 4-character file version `version` is above `than`
// (byte-wise comparison of the texts blank-padded to 4).
bool VersionAbove(std::string_view version, std::string_view than);

// The key of an in-force record and what the file object reads out of it.
struct tInforceKey {
  std::string StoredKey;     // the stored key, key-length bytes
  std::string PolicyNumber;  // up to 25 characters
  std::string KeyText;       // the readable key
  tKeySuffix KeySuffix;      // the two small key numbers and their texts
  uint8_t RiderNumber = 0;   // RI and RE records: the coverage's number in the policy
  uint8_t CessionNumber = 0; // RE records: the cession's number in the coverage
  bool operator==(const tInforceKey&) const = default;
};

// The key services of a file object (key layout, folding and check
// characters of its header). Without them a decode leaves the key's texts
// empty and an encode writes StoredKey unchanged.
struct tKeyServices {
  // Fills PolicyNumber, KeyText and KeySuffix (and for RE the cession
  // number when the key layout carries it) from key.StoredKey.
  std::function<void(tInforceKey& key)> SplitKey;
  // The stored key of key's policy number, key-suffix numbers, rider and
  // cession numbers.
  std::function<std::string(const tInforceKey& key)> MakeKey;
  // The same into `out` (its storage kept); taken before MakeKey when set.
  // `out` may be key.StoredKey itself.
  std::function<void(const tInforceKey& key, std::string& out)> MakeKeyInto;
};

// Routines of the status tests and the transaction flags that the codecs
// call. They belong to higher units, which set them at start-up; each is
// optional.
struct tInforceServices {
  // Copies the status (0 becomes 1) and sets the status record's flag bytes
  // from the status and two dates. Unset: the status record keeps the
  // status, the sub-code and zero flags.
  void (*SetTransactionFlags)(const tFlagGroup& status, tFlagGroup& out, int32_t date1, int32_t date2) = nullptr;
  // True for the in-force statuses. Unset: no record is taken as in force
  // (the PO bad-data test never fires).
  bool (*IsInforceStatus)(const tFlagGroup& status) = nullptr;
  // True when the PO status is to be written as 1 (status 51, or a changed
  // coverage) in the current layout; the old layout keeps its stored
  // status. Unset: never.
  bool (*IsStatus51OrRIChanged)(const tFlagGroup& status) = nullptr;
  // A message of a decoder for the operator (the PO bad-data warning).
  // Unset: the run window's message lines when it exists; the message is
  // also returned in the decoder's result.
  void (*ReportMessage)(const std::string& text) = nullptr;
};
extern tInforceServices InforceServices;

// Bytes shared by all layouts.
inline constexpr size_t kChangeStampLength = 27;

// ---- PO working values -------------------------------------------------------

inline constexpr size_t kPORecordLength = 392;
inline constexpr size_t kPOOldRecordLength = 120;
inline constexpr size_t kPOKeyLength = 25;
inline constexpr size_t kPOOldKeyLength = 10;

enum class tPOLayout { Current, Old };
// Current for versions above "014z".
tPOLayout POLayoutForVersion(std::string_view version);

// The 9-byte block that statuses 60 to 69 keep in place of dates 1 to 3.
struct tPOBlock60 {
  int16_t Number1 = 0;
  uint8_t Value = 0;  // bits 0-6 of the marker byte (bit 7 is set when written)
  int16_t Number2 = 0;
  std::array<uint8_t, 3> Bytes{};
  char Code = ' ';    // '0'..'Z'; others read as a blank (old layout: '?')
  bool operator==(const tPOBlock60&) const = default;
};

struct tPODecodedValues {
  tInforceKey Key;
  int32_t Number25 = 0;
  int32_t Number29 = 0;
  int16_t Number33 = 0;
  int16_t Number35 = 0;
  int16_t Number37 = 0;
  tFlagGroup Status{};  // [0] status number, [1] sub-code, [2..9] flag bytes
  uint8_t Byte41 = 0;
  uint8_t Byte42 = 0;
  uint8_t Byte43 = 0;
  uint8_t Byte44 = 0;      // bits 0-6
  int8_t YearOffset = 0;   // byte 45
  char CodeCharacter = ' ';  // byte 46
  uint8_t ValueV = 0;      // 0-127
  char SexCode = 'M';      // M F U J
  char ClassLetter = 'A';  // A S Q M P 0 ?
  uint8_t Byte52 = 0;
  uint8_t Flag1 = 0, Flag2 = 0, Flag3 = 0, Flag4 = 0;  // byte 53
  uint8_t Value53 = 0;     // byte 53 bits 6-7 (0-3; the old layout keeps 0-1)
  uint8_t Flag54 = 0;
  int16_t Number55 = 0;
  uint8_t Byte57 = 0;
  tNameRecord Name;        // stored widths 15, 10, 20, 5; trailing blanks removed
  std::string FullName;    // FormatFullName of Name
  int16_t Number109 = 0;
  int32_t Date1 = 0, Date2 = 0, Date3 = 0, Date4 = 0, Date5 = 0;  // yyyymmdd
  tPOBlock60 Block60;      // statuses 60 to 69 only
  tDisabilityRecord Disability;
  uint8_t DisabilityKindByte = 0;  // byte 47 as read
  uint8_t Byte134 = 0;
  uint8_t Byte135 = 0;
  int16_t Number136 = 0;
  // Texts at 138 (25), 163 (10), 173 (25), 198 (10), 208 (20), 228 (20),
  // 248 (5) and 253 (10), trimmed.
  std::array<std::string, 8> Texts;
  std::string LongText;    // 263, 50 characters as stored
  std::string Text313;     // trimmed
  tChangeStampBlock ChangeStamp{};  // as read (the encoder keeps the image's own)
  // The insured's waiver flag: set while its coverage is in its waiver
  // duration (the transaction writer's waiver check). Held with the record
  // while the policy is in hand, not one of the stored bytes: a record read
  // from the file starts with it clear.
  uint8_t WaiverFlag = 0;
  bool operator==(const tPODecodedValues&) const = default;
};

// `to` := `from`, field by field: a text of the same length takes the
// characters in its own storage (AssignText), so that a working record
// loaded again from a node allocates nothing.
void CopyPODecodedValues(tPODecodedValues& to, const tPODecodedValues& from);

// Makes `values` those of a new record (equal to tPODecodedValues{}) while
// its texts keep their storage: the decoders start from it, so that a record
// read into values held from one policy to the next allocates nothing.
void ClearPODecodedValues(tPODecodedValues& values);

// Offsets and widths of the eight short texts of the current layout.
inline constexpr std::array<std::pair<uint16_t, uint8_t>, 8> kPOTextFields{
    {{138, 25}, {163, 10}, {173, 25}, {198, 10}, {208, 20}, {228, 20}, {248, 5}, {253, 10}}};

// Everything a PO codec reads besides the record itself, and what it
// leaves for the file object.
struct tPOCodecContext {
  std::string Version = "015a";  // the file version (header bytes 28-31)
  size_t RecordLength = 0;       // the file's record length; 0: the layout's
  const tKeyServices* Keys = nullptr;
  // The 9-byte block's code character: the stored one when the working
  // record's version text is above "49z"; otherwise the caller's (the
  // working record's field when its flag is set, else the current coverage's).
  std::optional<char> BlockCodeOverride;
  // The extract's code character, taken for statuses other than 60-69 when
  // a flag of the working record is set (otherwise '0').
  std::optional<char> ExtractCodeCharacter;
  // The extract switch that makes policy disability codes present.
  bool ExtractDisabilityPresent = false;
  // The global option that reads old files below "014q" with kind byte 0.
  bool OldKindByteZero = false;
  // Left by the encoders: the longest trimmed policy number written so far.
  size_t MaxPolicyNumberLength = 0;
  // The encoders' output buffer: a record is built here and swapped with
  // the image it replaces, so the image's old storage serves the next one.
  std::string SpareImage;
  // The disability record the last decode of the current layout built, and
  // what it was built of (the 8 packed bytes, the kind byte, whether codes
  // are present, the periods-in-years option): a decode of the same takes
  // it instead of building it again (PODecodeDisability).
  struct tDisabilityMade {
    bool Valid = false;
    std::array<char, 8> Packed{};
    uint8_t KindByte = 0;
    uint8_t Present = 0;
    bool InYears = false;
    tDisabilityRecord Record;
  };
  mutable tDisabilityMade LastDisability;
};

// Set by the PO decoders when a record of an in-force status holds a date 1
// to 3 beyond the year 2999 (cleared at the start of every decode).
extern bool POFileBadData;

// Current layout. `image` holds at least 392 bytes.
tCodecResult PODecodeValues(const std::string& image, tPODecodedValues& values, tPOCodecContext& context);
// Writes the current layout into `image` (made 392 bytes long when
// shorter). `image` holds the record as read (or nothing for a new record):
// its change stamp is kept, and unchanged values keep their stored bits.
// Normalisations: zero bytes 48-49 and 363-364, blank byte 58, byte 44
// without bit 7, byte 50 with bit 7 (V then no longer in byte 53), bits 2-4
// of byte 51 and 3-4 of byte 53 zero, byte 54 holds only its flag, status 0
// written 1, the texts trimmed (blank-filled; the text at 313 zero-filled).
// Refuses (image and values unchanged) a value that does not fit its field
// or a record longer than the file's record length.
tCodecResult POEncodeValues(tPODecodedValues& values, std::string& image, tPOCodecContext& context);
// Old layout (120 bytes).
tCodecResult PODecodeOldValues(const std::string& image, tPODecodedValues& values, tPOCodecContext& context);
tCodecResult POEncodeOldValues(tPODecodedValues& values, std::string& image, tPOCodecContext& context);
// The layout of context.Version.
tCodecResult PODecodeRecord(const std::string& image, tPODecodedValues& values, tPOCodecContext& context);
tCodecResult POEncodeRecord(tPODecodedValues& values, std::string& image, tPOCodecContext& context);

// Disability codes of the current layout: the packed form at 126 and the
// kind byte at 47.
void PODecodeDisability(const std::string& image, tPODecodedValues& values, const tPOCodecContext& context);
void POEncodeDisability(const tPODecodedValues& values, const std::string& asRead, std::string& image,
                        const tPOCodecContext& context);

// Letter codes of byte 51 (and old byte 35).
char POSexLetter(uint8_t code);                  // 0 M, 1 F, 2 U, 3 J
std::optional<uint8_t> POSexCode(char letter);   // none for other letters
char POClassLetter(uint8_t code);                // 0 A 1 S 2 Q 3 M 4 P 5 '0', 6-7 '?'
uint8_t POClassCode(char letter);                // '?' 7, other unknown letters 6
uint8_t POOldClassCode(char letter);             // S 1 Q 2 M 3 P 4 '0' 5, others 0
char POOldCodeLetter(uint8_t code);              // N S A 0 1 2 T C
uint8_t POOldCodeValue(char letter);             // others 0

// ---- Small helpers the in-force codecs share ---------------------------------
namespace inforce {
// Little-endian numbers at an offset of a byte image (bounds are the
// caller's: images are sized to the layout before use).
// They are kept in line: the codecs call them for every field.
inline uint8_t U8(const std::string& b, size_t at) { return static_cast<uint8_t>(b[at]); }
inline uint16_t U16(const std::string& b, size_t at) { return GetUInt16LE(&b[at]); }
inline int16_t S16(const std::string& b, size_t at) { return static_cast<int16_t>(U16(b, at)); }
inline uint32_t U32(const std::string& b, size_t at) { return GetUInt32LE(&b[at]); }
inline int32_t S32(const std::string& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }
inline void PutU8(std::string& b, size_t at, uint8_t v) { b[at] = static_cast<char>(v); }
inline void PutU16(std::string& b, size_t at, uint16_t v) { PutUInt16LE(&b[at], v); }
inline void PutU32(std::string& b, size_t at, uint32_t v) { PutUInt32LE(&b[at], v); }
// Packed dates of 3 bytes (year * 512 + month * 32 + day; a date written
// takes the low 24 bits of that number).
inline int32_t Packed3(const std::string& b, size_t at) {
  const uint32_t v = static_cast<uint32_t>(U8(b, at)) | static_cast<uint32_t>(U8(b, at + 1)) << 8 |
                     static_cast<uint32_t>(U8(b, at + 2)) << 16;
  return static_cast<int32_t>((v >> 9) & 32767) * 10000 + static_cast<int32_t>((v >> 5) & 15) * 100 +
         static_cast<int32_t>(v & 31);
}
// False when the date cannot be packed (month above 15, day above 31,
// year above 32767 or a negative date).
inline bool PackedFits(int32_t date) {
  if (date < 0) return false;
  const int32_t y = date / 10000, m = (date / 100) % 100, d = date % 100;
  return y <= 32767 && m <= 15 && d <= 31;
}
inline void PutPacked3(std::string& b, size_t at, int32_t date) {
  const int32_t y = date / 10000, m = (date / 100) % 100, d = date % 100;
  const uint32_t v = static_cast<uint32_t>(y) * 512u + static_cast<uint32_t>(m) * 32u + static_cast<uint32_t>(d);
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  b[at + 2] = static_cast<char>((v >> 16) & 0xFF);
}
std::string Text(const std::string& b, size_t at, size_t n);          // as stored
std::string TextTrimmed(const std::string& b, size_t at, size_t n);   // codes 0-32 trimmed
std::string TextRightTrimmed(const std::string& b, size_t at, size_t n);  // trailing blanks removed
// Copies n bytes between two texts' storage, kept in line: the in-force
// records' texts are short, and moving them word by word costs about as
// much as one call. Every byte is read before any is written, so `to` may
// be `from`.
[[gnu::always_inline]] inline void CopyTextBytes(char* to, const char* from, size_t n) {
  if (n > 32) {
    std::memmove(to, from, n);
  } else if (n >= 16) {
    uint64_t a, b, c, d;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + 8, 8);
    std::memcpy(&c, from + n - 16, 8);
    std::memcpy(&d, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + 8, &b, 8);
    std::memcpy(to + n - 16, &c, 8);
    std::memcpy(to + n - 8, &d, 8);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    const char a = from[0], b = from[n / 2], c = from[n - 1];
    to[0] = a;
    to[n / 2] = b;
    to[n - 1] = c;
  }
}
// Whether two texts hold the same characters, compared in line as
// CopyTextBytes copies (the keys, numbers and codes compared are short).
[[gnu::always_inline]] inline bool SameChars(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n > 32) return std::memcmp(p, q, n) == 0;
  if (n >= 16) {
    uint64_t a0, a1, a2, a3, b0, b1, b2, b3;
    std::memcpy(&a0, p, 8);
    std::memcpy(&a1, p + 8, 8);
    std::memcpy(&a2, p + n - 16, 8);
    std::memcpy(&a3, p + n - 8, 8);
    std::memcpy(&b0, q, 8);
    std::memcpy(&b1, q + 8, 8);
    std::memcpy(&b2, q + n - 16, 8);
    std::memcpy(&b3, q + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2) | (a3 ^ b3)) == 0;
  }
  if (n >= 8) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, p, 8);
    std::memcpy(&a1, p + n - 8, 8);
    std::memcpy(&b0, q, 8);
    std::memcpy(&b1, q + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (n >= 4) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, p, 4);
    std::memcpy(&a1, p + n - 4, 4);
    std::memcpy(&b0, q, 4);
    std::memcpy(&b1, q + n - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}
// Whether a text's storage always holds at least kShortTextRoom characters
// from data() on, whatever its length: true with the standard library this
// is built with, whose texts keep up to 15 characters and their terminator
// in a 16-character room of their own and take storage elsewhere only for
// more than 15.
#if defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
inline constexpr bool kShortTextRoomKept = true;
#else
inline constexpr bool kShortTextRoomKept = false;
#endif
inline constexpr size_t kShortTextRoom = 16;
// `to` := `from`. A text already of the same length takes the characters
// in its own storage (copying them costs what comparing them would);
// another length is assigned. A short text (below kShortTextRoom) moves
// with its terminator and the room after it as one 16-byte block: the
// terminator stays where it was, and the room past it holds nothing
// either text reads.
[[gnu::always_inline]] inline void AssignText(std::string& to, const std::string& from) {
  const size_t n = from.size();
  if (to.size() != n) {
    to.assign(from);
    return;
  }
  if constexpr (kShortTextRoomKept) {
    if (n < kShortTextRoom) {
      char block[kShortTextRoom];
      std::memcpy(block, from.data(), kShortTextRoom);
      std::memcpy(to.data(), block, kShortTextRoom);
      return;
    }
  }
  CopyTextBytes(to.data(), from.data(), n);
}
// `to` := `from`, the suffix's texts by AssignText.
[[gnu::always_inline]] inline void CopyKeySuffix(tKeySuffix& to, const tKeySuffix& from) {
  static_assert(sizeof(tKeySuffix) == 3 * sizeof(std::string) + 8, "a suffix field was added: copy it here");
  AssignText(to.Form1, from.Form1);
  AssignText(to.Form2, from.Form2);
  AssignText(to.Form3, from.Form3);
  to.KeyByte12 = from.KeyByte12;
  to.KeyByte13 = from.KeyByte13;
}
// `to` := `from`, field by field (in line: every copy of a record's values
// takes its key with it).
[[gnu::always_inline]] inline void CopyKey(tInforceKey& to, const tInforceKey& from) {
  static_assert(sizeof(tInforceKey) == 3 * sizeof(std::string) + sizeof(tKeySuffix) + 8,
                "a field of tInforceKey is not copied by CopyKey");
  AssignText(to.StoredKey, from.StoredKey);
  AssignText(to.PolicyNumber, from.PolicyNumber);
  AssignText(to.KeyText, from.KeyText);
  CopyKeySuffix(to.KeySuffix, from.KeySuffix);
  to.RiderNumber = from.RiderNumber;
  to.CessionNumber = from.CessionNumber;
}
// `key` := tInforceKey{}, its texts keeping their room.
void ClearKey(tInforceKey& key);
// The same for all but the stored key, which stays as it is.
void ClearKeyParts(tInforceKey& key);
// The same three into `out`, whose storage is reused.
void TextInto(const std::string& b, size_t at, size_t n, std::string& out);
void TextTrimmedInto(const std::string& b, size_t at, size_t n, std::string& out);
void TextRightTrimmedInto(const std::string& b, size_t at, size_t n, std::string& out);
// `text` without its leading and trailing codes 0-32. A text that starts
// and ends with other codes (as the values' texts, trimmed when read) is
// taken whole in line; another is trimmed by TrimmedEnds.
std::string_view TrimmedEnds(std::string_view text);
[[gnu::always_inline]] inline std::string_view TrimmedView(std::string_view text) {
  if (text.empty() || (static_cast<uint8_t>(text.front()) > ' ' && static_cast<uint8_t>(text.back()) > ' '))
    return text;
  return TrimmedEnds(text);
}
// The length of TrimmedView(text).
size_t TrimmedLength(std::string_view text);
// n bytes of `fill` from p, in words (the fields filled are short; most
// have a width known where they are filled).
[[gnu::always_inline]] inline void FillTextBytes(char* p, size_t n, char fill) {
  if (n >= 8) {
    const uint64_t word = 0x0101010101010101ull * static_cast<uint8_t>(fill);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(p + i, &word, 8);
    if (i < n) std::memcpy(p + n - 8, &word, 8);
  } else if (n >= 4) {
    const uint32_t word = 0x01010101u * static_cast<uint8_t>(fill);
    std::memcpy(p, &word, 4);
    std::memcpy(p + n - 4, &word, 4);
  } else {
    for (size_t i = 0; i < n; ++i) p[i] = fill;
  }
}
// Fills the field [at, at + n) of `b` with `fill`, then copies the text
// (cut to n) over its start. `b` holds the field (the caller sizes the
// image first) and `text` does not lie in it. In line: the codecs put
// every text field with it, their widths known where they are put.
[[gnu::always_inline]] inline void PutText(std::string& b, size_t at, size_t n, std::string_view text,
                                           char fill = ' ') {
  char* field = b.data() + at;
  FillTextBytes(field, n, fill);
  CopyTextBytes(field, text.data(), std::min(n, text.size()));
}
// The same with the text's leading and trailing codes 0-32 left out.
[[gnu::always_inline]] inline void PutTextTrimmed(std::string& b, size_t at, size_t n, std::string_view text) {
  PutText(b, at, n, TrimmedView(text));
}
tChangeStampBlock Stamp(const std::string& b, size_t at);
// The rider and other key numbers carried as "value + 1" characters.
uint8_t KeyCharMinusOne(char c);
}  // namespace inforce
