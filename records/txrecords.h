// The records of the transaction database: X1 header, X2 insured, X3
// transaction, X4 reinsurer share, X5 rate sources, X9 counts and totals,
// and the key file's definition record and key record.
//
// Every record object holds a 500-byte raw buffer, the file version it is
// laid out for, one field reference per field (the 1-based position of the
// field in the raw buffer, 0 when the version has no such field) and its
// decoded working values. SetLayout builds the references with a position
// counter: each field takes the counter's position and advances it by the
// field's width; some layouts step back, jump to an absolute position or
// take an earlier version's layout and change it. The layout length is the
// counter less 1. Unpack reads the raw buffer into the values, Pack writes
// the values into the raw buffer; a field the version lacks reads as zero
// (or its default) and is not written.
//
// Stored forms: numbers little-endian (16-bit numbers read unsigned, 32-bit
// signed); 3-byte numbers either 24-bit (read without sign extension,
// written as the low 24 bits) or a 16-bit number and a byte; texts
// blank-padded; packed dates year x 512 + month x 32 + day in 3 bytes;
// packed texts of six-bit codes (10 characters in 8 bytes, 12 in 9).
//
// Record lengths (layout lengths) by version 0 / 1 / 2 / 3 / 4:
//   X1  100 / 200 / 200 / 200 / 244
//   X2  102 / 191 / 192 / 192 / 244   (X2 version 0 runs past the 100-byte record)
//   X3  100 / 176 / 176 / 174 / 174
//   X4   99 / 121 / 121 / 122 / 123
//   X5  100 /  96 /  96 /  96 /  96   (100 also when the X1 program version's
//                                      characters 2-4 are "55p")
//   X9  100 in every version
// A database's record length is the largest of X1..X9 for its version.
//
// What the transaction writer puts into each field is listed in
// records/txwriter.h.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/fieldcodecs.h"
#include "files/disability.h"

inline constexpr size_t kTXRawSize = 500;
inline constexpr uint16_t kTXMaxLayoutPosition = 255;
inline constexpr uint16_t kTXNewestVersion = 4;

// A value that does not fit its stored field, a field laid out outside
// positions 1-255, or a count or sum that overflows: nothing is written.
// The blocks of the policy in hand the writer's fills read
// (records/txengineview.h).
struct tTXBlocks;
struct tTXExtractView;

struct tTXRangeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Switches of the configuration record that the codecs read. Loaded from the
// CF in hand by LoadTXOptionsFromCF; tests set them directly.
struct tTXOptions {
  // X3: the insured byte's class digits "1".."3" stay digits (CF flag 800.9).
  bool FourWayCodesAsDigits = false;
  // X2: names are cleaned (CF flag 79.14): last and first names keep letters
  // and digits only; the old name form gives up a trailing name suffix.
  bool CleanNames = false;
  // X3 without a stored count: the count starts from 1 instead of the X2's
  // first key number + 1.
  bool X3CountFromOne = false;
  // X4 totals: total C also takes amount 11.
  bool X4TotalCTakesAmount11 = false;
  // X4 totals: amount 10 moves from total E to total A.
  bool X4Amount10InTotalA = false;
};
extern tTXOptions TXOptions;
void LoadTXOptionsFromCF();

// The kinds of transaction database records. A record's first byte holds
// its type letter: "A" X1 header, "B" X2 insured, "C" X3 transaction, "D" X4
// share, "E" X5 detail, "I" X9 trailer; the low four bits of the byte (1-5,
// 9) give the kind. TXRecordKindOfByte and TXTypeLetterOf are the one
// mapping between the two.
enum class tTXRecordKind : uint8_t {
  X1 = 0,
  X2 = 1,
  X3 = 2,
  X4 = 3,
  X5 = 4,
  X9 = 5,
  None = 6,     // nothing was read
  Unknown = 7,  // a record of no known kind
};
// The kind of a record by its first byte; None for another byte.
tTXRecordKind TXRecordKindOfByte(uint8_t firstByte);
// The type letter a record of the kind is written with ("A" .. "E", "I");
// NUL for None and Unknown.
inline constexpr char kTXTypeLetters[] = {'A', 'B', 'C', 'D', 'E', 'I'};
constexpr char TXTypeLetterOf(tTXRecordKind kind) {
  const auto k = static_cast<size_t>(kind);
  return k < sizeof kTXTypeLetters ? kTXTypeLetters[k] : '\0';
}

// A field reference: 1-based position in the raw buffer, 0 when absent.
using tTXRef = uint16_t;

// The position counter of the layout routines.
class tTXLayoutCounter {
 public:
  void Start() { counter_ = 1; }
  // The current position, then the counter advances by `width`. A field
  // that would not lie within positions 1-255 is a range error.
  tTXRef Next(uint16_t width);
  void StepBack(uint16_t n);
  void Skip(uint16_t n) { counter_ += n; }
  void JumpTo(uint16_t position) { counter_ = position; }
  // A field at an absolute position; the counter ends after it.
  tTXRef At(uint16_t position, uint16_t width);
  uint16_t Length() const { return static_cast<uint16_t>(counter_ - 1); }

 private:
  int32_t counter_ = 1;
};

// Base of the record objects: the raw buffer and the field forms.
class tTXClass {
 public:
  tTXClass() : Raw(kTXRawSize, '\0') {}
  std::string Raw;            // kTXRawSize bytes; position 1 is Raw[0]
  uint16_t Version = 0;       // the file version the layout was chosen for
  uint16_t LayoutLength = 0;  // the end position of the layout

  void ClearRaw() { Raw.assign(kTXRawSize, '\0'); }
  // The record's first byte (its type letter).
  uint8_t TypeByte() const { return static_cast<uint8_t>(Raw[0]); }

 protected:
  // The field's bytes; none for an absent field or one past the buffer.
  const uint8_t* At(tTXRef ref, size_t width) const {
    if (ref == 0 || ref - 1 + width > Raw.size()) return nullptr;
    return reinterpret_cast<const uint8_t*>(Raw.data()) + (ref - 1);
  }
  uint8_t* At(tTXRef ref, size_t width) {
    if (ref == 0 || ref - 1 + width > Raw.size()) return nullptr;
    return reinterpret_cast<uint8_t*>(Raw.data()) + (ref - 1);
  }
  uint8_t GetByte(tTXRef ref, uint8_t defaultValue = 0) const;
  uint16_t GetU16(tTXRef ref) const;
  int32_t GetI32(tTXRef ref) const;
  int64_t GetI64(tTXRef ref) const;  // two 32-bit halves, low first
  int32_t Get24(tTXRef ref) const;
  std::string GetText(tTXRef ref, size_t n) const;  // empty when absent
  int32_t GetDate3(tTXRef ref) const;               // packed date; 0 when absent or blank
  // Puts raise tTXRangeError (naming `field`) for a value that does not fit.
  void PutByte(tTXRef ref, int64_t value, const char* field) {
    if (uint8_t* p = At(ref, 1)) StoreByte(p, value, field);
  }
  void PutU16(tTXRef ref, int64_t value, const char* field);  // -32768 .. 65535
  void PutI32(tTXRef ref, int64_t value, const char* field) {
    if (uint8_t* p = At(ref, 4)) StoreI32(p, value, field);
  }
  void PutI64(tTXRef ref, int64_t value);
  void Put24(tTXRef ref, int64_t value);  // the low 24 bits
  // The text's first `n` bytes, blank padded (PutText) or zero padded
  // (PutRaw); put in place, no text made on the way.
  void PutText(tTXRef ref, std::string_view text, size_t n) { PutFilled(ref, text, n, ' '); }
  void PutRaw(tTXRef ref, std::string_view bytes, size_t n) { PutFilled(ref, bytes, n, '\0'); }
  void PutDate3(tTXRef ref, int32_t date);

  // The puts above over the buffer's start and size taken once: a packer
  // that puts many fields through it does not read the buffer's string
  // again after every byte it stores. At gives no bytes for an absent field
  // or one past the buffer (nothing is put there); a value that does not fit
  // raises tTXRangeError. Valid while the buffer keeps its place and size.
  class tPutter {
   public:
    explicit tPutter(std::string& raw) : base_(reinterpret_cast<uint8_t*>(raw.data())), size_(raw.size()) {}
    uint8_t* At(tTXRef ref, size_t width) const {
      if (ref == 0 || ref - 1 + width > size_) return nullptr;
      return base_ + (ref - 1);
    }
    void Byte(tTXRef ref, int64_t value, const char* field) const {
      if (uint8_t* p = At(ref, 1)) StoreByte(p, value, field);
    }
    void I32(tTXRef ref, int64_t value, const char* field) const {
      if (uint8_t* p = At(ref, 4)) StoreI32(p, value, field);
    }
    void Text(tTXRef ref, std::string_view text, size_t n) const {
      if (uint8_t* p = At(ref, n)) StoreFilled(p, text, n, ' ');
    }
    void RawBytes(tTXRef ref, std::string_view bytes, size_t n) const {
      if (uint8_t* p = At(ref, n)) StoreFilled(p, bytes, n, '\0');
    }

   private:
    uint8_t* base_;
    size_t size_;
  };
  tPutter Putter() { return tPutter(Raw); }

 private:
  // The range error of a put ("TX <field> <value> does not fit its field").
  [[noreturn]] static void PutRangeError(const char* field, int64_t value);
  // The stores of the puts, at a field's first byte.
  static void StoreByte(uint8_t* p, int64_t value, const char* field) {
    if (value < -128 || value > 255) PutRangeError(field, value);
    p[0] = static_cast<uint8_t>(value);
  }
  static void StoreI32(uint8_t* p, int64_t value, const char* field) {
    if (value < INT32_MIN || value > INT32_MAX) PutRangeError(field, value);
    const auto v = static_cast<uint32_t>(static_cast<int32_t>(value));
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
  // The text's first n bytes, `fill` after a shorter one.
  static void StoreFilled(uint8_t* p, std::string_view text, size_t n, char fill) {
    const size_t take = text.size() < n ? text.size() : n;
    if (take) std::memcpy(p, text.data(), take);
    if (n > take) std::memset(p + take, static_cast<unsigned char>(fill), n - take);
  }
  void PutFilled(tTXRef ref, std::string_view text, size_t n, char fill) {
    if (uint8_t* p = At(ref, n)) StoreFilled(p, text, n, fill);
  }
};

// The 16-bit number and byte of a 3-byte value pair.
struct tTXValuePair {
  uint16_t Number = 0;
  uint8_t Byte = 0;
  bool operator==(const tTXValuePair&) const = default;
};

// Two 32-bit numbers and a 16-bit number (10 bytes).
struct tTXNumberGroup {
  int32_t First = 0;
  int32_t Second = 0;
  uint16_t Third = 0;
  bool operator==(const tTXNumberGroup&) const = default;
};

// ---- X1 header --------------------------------------------------------------
struct tX1Values {
  uint16_t FileVersion = 0;   // written only
  uint16_t RecordLength = 0;  // the database's record length
  int32_t ReportDate = 0;     // yyyymmdd
  int32_t RunDate = 0;        // yyyymmdd
  int32_t RunTime = 0;        // hhmmss
  std::string ProgramCode;    // 8
  std::string ProgramVersion; // 4, without the dot ("D13g")
  std::string Reserved;       // 4, written as blanks by the fill
  std::array<int64_t, 3> CFNumber{};  // stored as 32-bit numbers
  int32_t Number4 = 0;
  std::string UserCode;       // 3
  uint8_t Flag1 = 0;
  uint8_t Flag2 = 0;
  uint8_t BusinessType = 0;   // 0 direct, 1 assumed, 2 retro, 3 other
  std::string CFNameText;     // 10 (packed)
  std::string CFKey;          // 12 (packed)
  std::string ProcessingOffice;  // 10
  std::string CFText8;        // 8 (the processing region of the statement header)
  // Not stored: the first byte of the policy block of the last X3 filled.
  uint8_t PolicyBlockByte = 0;
  bool operator==(const tX1Values&) const = default;
};

class tX1Class : public tTXClass {
 public:
  tX1Values V;
  struct {
    tTXRef Type, FileVersion, RecordLength, ReportDate, RunDate, RunTime, ProgramCode, ProgramVersion, Reserved,
        CFNumber1, CFNumber2, CFNumber3, Number4, UserCode, Flags, CFNameText, CFKey, ProcessingOffice, CFText8,
        Unused;
  } Ref{};
  // Lays out the version (0, 1-3, 4; a version above 4 is reported and laid
  // out as 4) and sets V.RecordLength to the layout length.
  void SetLayout(uint16_t version);
  void Unpack();
  void Pack();
  // Fills a new header: the report date, the run clock, the program, the
  // user and the CF values (trace tag "X1 ProcessData").
  void ProcessData(int32_t reportDate);
  // "D.13g" or "D13g" as stored: the first character, then characters 3-5
  // when the second is "."; a stored second character above "9" reads as
  // characters 1, 3, 4, 2.
  static std::string ProgramVersionFromStored(const std::string& stored4);
  static std::string ProgramVersionToStored(const std::string& version);
};

// ---- X2 insured ------------------------------------------------------------------
struct tX2Values {
  int32_t Identifier = 0;      // a 32-bit number, or (flag A) two characters:
  std::string IdentifierText;  //   IdentifierText (2)
  std::string PolicyKey;       // 10 in version 0, 25 otherwise
  tKeySuffix KeySuffix;        // KeyByte12 the first, KeyByte13 the second number
  std::string FirstName;       // 15 (old form: 12 with the middle name split off)
  std::string MiddleName;      // 10
  std::string LastName;        // 20
  std::string NameSuffix;      // 5 stored
  std::string FullName;        // built on unpack (50)
  std::string CombinedKeyText; // policy key + suffix text, at most 27 (unpack)
  uint16_t Number1 = 0;
  int32_t Number2 = 0;
  // Flags byte: the interval in bits 0-2 (stored modulo 7); sex bits 4-5;
  // flag D bit 7; the mode letter is read from bits 0-3.
  uint8_t Interval = 0;
  char Sex = 'U';              // U F M J
  char ModeLetter = '0';       // read only: 0 "0", 1 "M", 3 "Q", 6 "S", other "A"
  uint8_t FlagD = 0;
  char TobaccoClass = ' ';     // version 0: from the flags byte
  uint8_t Byte1 = 0;
  // Status byte: flag A bit 7, flag B bit 4, a number in bits 2-3, a letter
  // in bits 5-6 ("N", "L", "X", "?").
  uint8_t FlagA = 0;
  // Set by unpack when flag A comes from the version-0 rule (the second key
  // number) and not from the stored bit: the identifier then is a number,
  // and pack writes the bit and the identifier as they were stored.
  uint8_t FlagAFromKey = 0;
  uint8_t FlagB = 0;
  uint8_t StatusNumber = 0;
  char StatusLetter = 'N';
  uint8_t Byte2 = 0;
  int32_t Number3 = 0;
  int32_t Number4 = 0;
  tTXValuePair Pair1;
  tTXValuePair Pair2;
  int32_t Number5 = 0;
  tTXNumberGroup Group;
  uint8_t Byte3 = 0;
  uint8_t FlagC = 0;           // byte 4 bit 7
  uint8_t Byte4Number = 0;     // byte 4 bits 0-6
  uint8_t Byte5 = 0, Byte6 = 0, Byte7 = 0;
  uint8_t Code1 = 0;           // a byte in versions 0-3, a character in 4
  uint8_t Code2 = 0;           // version 4 only
  uint8_t Byte8 = 0;           // version 4 only
  std::string PackedText;      // 12 characters in a 20-character value (10 in version 0)
  uint8_t PackedTenthByte = 0; // the packed field's tenth byte
  std::string TextA;           // 20
  std::string TextB;           // 20, trimmed on unpack
  std::string Text10;          // 10
  double Fraction = 0;         // stored x 32767
  std::string Text50;          // 50 (version 4)
  // Not stored: the first-record flag that FlagFirstX2Record sets, and the
  // values of the fill that have no field (see records/txwriter.h).
  uint8_t FirstRecordFlag = 0;
  std::string NamePrefix;
  tFlagGroup Status{};
  uint8_t JointSequence = 0;
  uint8_t ExtractByte = 0;
  bool operator==(const tX2Values&) const = default;
};

class tX2Class : public tTXClass {
 public:
  tX2Values V;
  uint8_t KeyWidth = 25;  // 10 in version 0
  struct {
    tTXRef Type, Identifier, PolicyKey, SuffixByte, SuffixTwo, OldName, Name, Number1, Number2, Flags, Byte1, Status,
        Byte2, Tobacco, OldNumbers34a, OldNumbers34b, Numbers34, Pair1, Pair2, Number5, Group, Byte3, Byte4, Byte5,
        Byte6, Byte7, Code1, Byte8, PackedText, TextA, TextB, Text10, Fraction, Codes12, Text50;
  } Ref{};
  void SetLayout(uint16_t version);
  void Unpack();
  void Pack();
  // Mode letter of the low four bits of a flags byte.
  static char ModeLetterOf(uint8_t bits);
  // Version-0 tobacco class of bits 3, 6 and 7 of a flags byte, and back.
  static char OldTobaccoClass(uint8_t flags);
  static uint8_t OldTobaccoBits(char tobaccoClass);
  // The writer's fill for insured `index` of the policy in hand
  // (blocks.TXPolicy) with the walk's option byte (records/txwriter.cpp).
  void FillFromInsured(const tTXBlocks& blocks, size_t index, uint8_t option);
  // The extract's continuation fields one after the other, held to 20
  // characters and blank-padded to 20.
  static std::string BuildCodesText(const tTXExtractView& extract);
  // The same text put into `out` (its buffer kept when it has its 20
  // characters already).
  static void BuildCodesTextInto(const tTXExtractView& extract, std::string& out);

 private:
  // The packed text last packed and its nine bytes.
  std::string packedText_;
  std::array<uint8_t, 9> packedTextBytes_{};
  bool packedTextKnown_ = false;
};

// ---- X3 transaction -----------------------------------------------------------
struct tX3Values {
  tKeySuffix KeySuffix;
  std::array<uint8_t, 11> Byte{};  // bytes 1 .. 10 (index 0 unused); byte 3 a character
  tTXNumberGroup Group;
  // Code byte: three flags in bits 7, 6, 5 (flag 5: date 1 is written), a
  // number in bits 2-4, the kind letter in bits 0-1 ("A", "D", "B", "?").
  uint8_t CodeFlag7 = 0, CodeFlag6 = 0, CodeFlag5 = 0;
  uint8_t CodeNumber = 0;
  char KindLetter = 'A';
  // Insured byte: sex in bits 4-5, the class digit "0" + bits 1-2 ("1".."3"
  // read as "A".."C" unless four-way codes are digits).
  char Sex = 'U';
  char ClassCode = '0';
  char TobaccoClass = 'N';
  std::array<int32_t, 9> Number{};  // numbers 1 .. 8 (index 0 unused); number 7 is 16-bit
  int32_t Date1 = 0;  // yyyymmdd
  int32_t Date2 = 0;
  uint8_t Count = 0;
  std::string PolicyKey;  // the description field: at most 15 characters are kept
  tDisabilityRecord Disability;
  uint8_t PeriodType = 0;  // version 0
  std::string TransactionText;  // 28
  std::string Text50;           // written with 35 characters
  // Not stored (see records/txwriter.h).
  int32_t EffectiveDate = 0;
  int32_t CessionDate = 0;
  uint16_t CoverageAmountsThird = 0;
  uint8_t LastCoverageByte = 0;
  uint8_t RiderFlag = 0;  // the X4 fill reads it
  bool operator==(const tX3Values&) const = default;
};

class tX2Class;
class tX3Class : public tTXClass {
 public:
  tX3Values V;
  uint8_t KeyWidth = 25;
  std::string ProgramVersion;  // the X1's, 4 characters
  // The X2 record read or written last (key numbers, count).
  const tX2Class* CurrentX2 = nullptr;
  struct {
    tTXRef Type, SuffixTwo, SuffixByte, Byte[11], Group, CodeByte, InsuredByte, Number[9], Date1, Date2, Count,
        Tobacco, PolicyKey, Period, OldClass, OldPeriod1, OldElimination, OldPeriod2, PeriodType, Text, Text50;
  } Ref{};
  void SetLayout(uint16_t version, uint8_t keyWidth);
  void Unpack();
  void Pack();
  // The writer's fill for a transaction of the coverage in hand (trace tag
  // "D1 X3.ProcessData"): two dates of the engine, the transaction code and
  // the reason (records/txwriter.cpp).
  void ProcessData(const tTXBlocks& blocks, int32_t date1, int32_t date2, const std::string& code,
                   const std::string& reason);
};

// The three factors handed to the X4 fill: two that the partial-share trace
// shows, then the share factor.
struct tTXFactorBlock {
  double ModeFactor = 1;
  double PeriodFactor = 1;
  double ShareFactor = 1;
};

// ---- X4 reinsurer share ----------------------------------------------------------
struct tX4Values {
  std::string CodeText = "..";  // not stored: the cession code of the fill
  std::string ShareCode;        // number 1: two characters (a 16-bit number)
  std::string Text10;           // control characters read as blanks
  std::string PolicyKey;
  uint8_t Byte1 = 0;
  std::string Number2Text;      // number 2: two characters
  std::string Number3Text;      // number 3: two characters
  // Flags: E bit 8 (version 0: bit 7 of the last byte), F G H bits 7 6 5,
  // the split code bits 3-4, J bit 2, bit 1 share amount above 16777215,
  // bit 0 the sign.
  uint8_t FlagE = 0, FlagF = 0, FlagG = 0, FlagH = 0, FlagJ = 0;
  uint8_t SplitCode = 0;
  uint8_t Multiplicity = 1;  // read only: 2 when bit 3 is set
  uint8_t SignFlag = 0;
  std::array<int32_t, 12> Amount{};  // amounts 1 .. 11 (index 0 unused)
  // Share byte: flag P bit 7, flag Q bit 6, the share code character in
  // bits 0-5 (stored as the character less 32; "c" is stored as "?").
  uint8_t FlagP = 0, FlagQ = 0;
  char ShareCodeChar = ' ';
  int64_t ShareAmount = 0;  // signed
  // Status byte: bit 7 the direction (inverted in version 0), the rate class
  // in bits 2-6, bit 1 a negative and bit 0 a positive sign.
  uint8_t Direction = 2;
  uint8_t RateClass = 0;
  int8_t Sign = 0;
  int32_t Rate = 0;  // number 12
  std::array<int32_t, 18> Number{};  // numbers 12 .. 17 (index 12 the stored number 12)
  uint8_t LastByte = 0;
  uint16_t Duration = 0;  // version 3 one byte, version 4 two bytes
  // Working values from the X2 and X3 records (read) or for the duration
  // (written): the first 16 bits of WorkingValue1 are the duration.
  int32_t WorkingValue1 = 0;
  int32_t WorkingValue2 = 0;
  // Derived on unpack.
  int64_t TotalA = 0, TotalB = 0, TotalC = 0, TotalD = 0, TotalE = 0, Net = 0;
  // A flag byte the codec does not fill (read by the old X5 source codes).
  uint8_t OldSourceFlags = 0;
  // Not stored: the fill's values without a field (see records/txwriter.h).
  uint8_t WrittenFlag = 0;
  char FacCode = ' ';
  std::string Reason;
  std::string TransactionCode;
  int32_t CessionDate = 0;
  int32_t ExtractAmount = 0;
  std::array<int32_t, 13> FillAmount{};  // amounts 1 .. 12 of the fill
  std::array<int32_t, 4> TrxAmount{};    // transaction amounts 1 .. 3
  uint8_t RatioSwitch = 0;
  uint16_t Ratio = 0;
  uint8_t TreatyBasis = 3;
  uint8_t TreatyByte = 0;
  uint8_t CededElsewhere = 0;
  uint8_t REFlag = 0;
  std::array<uint8_t, 4> REValues{};  // byte, 16-bit (two bytes), byte
  tFlagGroup Status{};
  bool operator==(const tX4Values&) const = default;
};

class tX4Class : public tTXClass {
 public:
  tX4Values V;
  // Values after the flag E adjustment (total A less total C, total B less
  // total D, totals C and D zero, amount 5 less amount 7, amount 7 zero).
  tX4Values Adjusted;
  uint8_t KeyWidth = 25;
  std::string ProgramVersion;  // the X1's
  const tX2Class* CurrentX2 = nullptr;
  const class tX3Class* CurrentX3 = nullptr;
  struct {
    tTXRef Type, Number1, Text10, PolicyKey, Byte1, Number2, Number3, Flags, Amount[12], ShareByte, ShareAmount,
        Status, Number[18], LastByte, Duration1, Duration2;
  } Ref{};
  void SetLayout(uint16_t version, uint8_t keyWidth);
  void Unpack();
  void Pack();
  // The writer's fill for one reinsurer's share of the transaction (trace
  // tag "TX ReinsurerSetUp"): the factor block, the premium flag and the two
  // option bytes; it looks up the share's treaty into blocks.TXTreatyImage
  // and sets blocks.TXShareFactor (records/txwriter.cpp).
  void ReinsurerSetUp(tTXBlocks& blocks, const tTXFactorBlock& factors, uint8_t premiumFlag, uint8_t option1,
                      uint8_t option2);
};

// ---- X5 rate sources ---------------------------------------------------------------
struct tX5Values {
  std::string TreatyKey;  // the 9-byte numbers field as characters
  int32_t Number1 = 0;    // the same 9 bytes as numbers
  int32_t Number2 = 0;
  uint8_t Number3 = 0;
  std::array<uint8_t, 12> SourceCode{};  // codes 1 .. 11 (0-15)
  std::array<std::string, 10> RateText;   // 12 characters each (10 stored)
  bool operator==(const tX5Values&) const = default;
};

class tX5Class : public tTXClass {
 public:
  tX5Values V;
  std::string ProgramVersion;  // the X1's characters 2-4 (3 characters)
  // The X1 version's series letter (upper case; blank: none). The old form
  // of the source codes belongs to the numbers of the series before "D";
  // this program's versions ("D.13g") restart the numbering and always
  // keep the codes in the X5 itself.
  char Series = ' ';
  tX4Class* CurrentX4 = nullptr;
  struct {
    tTXRef Type, Numbers, Sources, Skipped, RateTexts;
  } Ref{};
  void SetLayout(uint16_t version);
  void Unpack();
  void Pack();
  // The two-letter text of a source code: 0 blanks, 1 "PH", 2 "TY", 3 "Tr",
  // 4 "XT", 5 "RI", 6 "%B", 7 "??", 8 "mF", 9 "f1", 10 "ph", 11 "ty", 12
  // "f2", 13 "f3", 14 "f4", 15 "f5"; any other "..".
  static std::string SourceCodeText(int code);
  // Stored 4-bit value -> code (9 -> 10, 10 -> 11, 11 -> 9), and back.
  static uint8_t CodeOfNibble(uint8_t nibble) {
    switch (nibble & 15) {
      case 9: return 10;
      case 10: return 11;
      case 11: return 9;
      default: return nibble & 15;
    }
  }
  static uint8_t NibbleOfCode(uint8_t code) {
    switch (code) {
      case 10: return 9;
      case 11: return 10;
      case 9: return 11;
      default: return code;
    }
  }

 private:
  // The rate text each slot last packed and its eight bytes: share after
  // share the same texts are written again.
  std::array<std::string, 10> packedText_;
  std::array<std::array<uint8_t, 8>, 10> packedBytes_{};
  std::array<bool, 10> packedKnown_{};
};

// ---- X9 counts and totals ---------------------------------------------------------
// The policy part (cleared per policy) and the run's grand part. Every sum is
// held in 64 bits while the run adds; only the closing record's fields are
// 32 bits wide (see tX9Class::FillFromTotals).
struct tX9Totals {
  int64_t CountX2 = 0, CountX3 = 0, CountX4 = 0, CountAll = 0;
  int64_t Policies = 0;  // policies whose totals were added
  std::array<int64_t, 3> Sum64{};   // transaction amounts 1-3 (numbers 5-7)
  std::array<int64_t, 11> Sum32{};  // sums 1-11 of the share amounts (numbers 8-18)
  bool operator==(const tX9Totals&) const = default;
};

// A grand sum that its 32-bit field of the closing record cannot hold: the
// field keeps the sum's low 32 bits (the sum modulo 2^32, two's complement),
// so that a reader adding the X4 amounts in 32 bits finds the same figure.
struct tX9SumNotFitting {
  int Field = 0;      // the X9 number, 5 to 18
  std::string Name;   // what the sum adds, e.g. "X4 transaction amount 1"
  int64_t Value = 0;  // the full sum of the run
  int32_t Stored = 0; // what the field holds
  bool operator==(const tX9SumNotFitting&) const = default;
};

// The low 32 bits of `value` read as a signed number.
int32_t Low32Bits(int64_t value);

struct tX9Values {
  int32_t Number1 = 0, Number2 = 0, Number3 = 0;  // grand counts of X2, X3, X4
  int64_t Number4 = 0;                            // records in the file before the X9
  std::string Text7;                              // program version (4) + user code (3)
  std::array<int32_t, 6> Three{};                 // three-byte numbers 1 .. 5
  std::array<int64_t, 4> Wide{};                  // numbers 5 .. 7 (32-bit fields)
  std::array<int32_t, 19> Number{};               // numbers 8 .. 18
  bool operator==(const tX9Values&) const = default;
};

class tX9Class : public tTXClass {
 public:
  tX9Values V;
  tX9Totals Policy;
  tX9Totals Grand;
  int64_t SharesSetUp = 0;        // shares filled by the X4 fill
  int64_t SharesCededElsewhere = 0;
  int64_t KeyRecords = 0;         // key records written
  int64_t PoliciesRolledBack = 0;
  // The sums the last FillFromTotals stored as their low 32 bits, in field
  // order; empty when every sum fitted.
  std::vector<tX9SumNotFitting> SumsNotFitting;
  struct {
    tTXRef Type, Number1, Number2, Number3, Number4, Text4, Text3, Byte29, Three[6], Wide[4], Number[19];
  } Ref{};
  void SetLayout(uint16_t version);
  void Unpack();
  void Pack();
  // Zeroes the policy part.
  void ClearPolicyTotals();
  // Adds the policy sums and counts (not the count of all records) to the
  // grand ones (trace tag "X9 AddPolicyToGrandTotals"). A count that passes
  // 2^31 - 1 or a sum that passes 64 bits throws tTXRangeError and changes
  // nothing.
  void AddPolicyToGrandTotals();
  // Fills the stored fields from the grand part and the run. A count that
  // does not fit its field throws tTXRangeError; a sum that does not fit its
  // 32-bit field is stored as its low 32 bits and listed in SumsNotFitting.
  void FillFromTotals(int64_t recordsInFile, const std::string& programVersion, const std::string& userCode);
};

// ---- Key file --------------------------------------------------------------------
inline constexpr uint16_t kTXKeyRecordLength = 54;
inline constexpr uint16_t kTXOldKeyRecordLength = 39;

// Record 0 of the key file (its first 20 bytes; the rest is zero).
struct tTXFileDefValues {
  std::string Blanks = "  ";
  int32_t ReportDate = 0;  // 8 digits
  uint8_t LengthLess8 = 0;
  uint8_t Byte11 = 0;
  std::string FileCode = "TX";
  uint8_t KeyRecordLength = kTXKeyRecordLength;  // 0 and 32 read as 39
  uint8_t Byte15 = 0;
  std::string Version = "000a";
  bool operator==(const tTXFileDefValues&) const = default;
};

class tN7TXFileDefClass {
 public:
  tTXFileDefValues V;
  std::string Raw;  // the key record length's bytes
  // A new definition record for `date` and a key record length.
  void Make(int32_t date, uint16_t keyRecordLength);
  void Unpack();
  void Pack();
};

// Key record (offsets from 0; the old 39-byte layout in brackets):
//    0  2  share code of the X4 (read as a 16-bit number)
//    2 10  treaty code ("NOT FOUND " when the treaty is missing)
//   12  3  insured reference: 16-bit number and byte (from the X2 fill)
//   15  2  reason of the transaction
//   17  3  base coverage reference: 16-bit number and byte (from the X2 fill)
//   20  1  coverage byte 1, 21 coverage byte 2, 22 coverage byte 3 (X3 fill)
//   23 25  policy key [10]
//  [33  1  flag byte]
//   48  1  X3 sequence 1-255 [34]
//   49  4  record number of the policy's first X2 [35]
//   53  1  reserved (current layout only)
struct tTXKeyValues {
  std::string ShareCode = "  ";
  std::string TreatyCode;
  tTXValuePair InsuredRef;
  std::string Reason = "  ";
  tTXValuePair BaseRef;
  uint8_t CoverageByte1 = 0, CoverageByte2 = 0, CoverageByte3 = 0;
  std::string PolicyKey;
  uint8_t OldFlag = 0;
  uint8_t X3Sequence = 0;
  int64_t FirstX2Record = 0;
  uint8_t Reserved = 0;
  bool operator==(const tTXKeyValues&) const = default;
};

class tTXKeyRecord {
 public:
  tTXKeyValues V;
  std::string Raw = std::string(kTXKeyRecordLength, '\0');
  uint16_t Length = kTXKeyRecordLength;  // 54, or 39 in the old layout
  uint8_t KeyWidth() const { return Length == kTXOldKeyRecordLength ? 10 : 25; }
  // 54 or 39 (any other length is laid out as 54 and kept as the buffer size).
  void SetLayout(uint16_t length);
  // `keyLength`: the extract's key length; the old layout cuts the policy
  // key to it.
  void Unpack(uint8_t keyLength);
  void Pack();
};

// The X3 sequence step: 0 becomes 1, 255 becomes 1, otherwise + 1.
inline uint8_t NextX3Sequence(uint8_t s) { return static_cast<uint8_t>(s % 255 + 1); }
