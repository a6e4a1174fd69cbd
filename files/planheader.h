// The plan header file (file code "PH", "Plan Header"): one record per
// insurance plan, keyed by a 10-character plan key. A stored record is
// decoded into an 852-byte plan image (with a 16-bit value after it) that
// the reinsurance calculations and the treaty band search read.
//
// Stored records differ by file version. The decode reads them through a
// field table (74 fields, each at a position of the stored record or absent
// from the version); an absent field leaves its image bytes as they are or
// takes its default. The versions and their layouts are in
// docs/formats.md; PHLayoutFor gives the table of a version. Two stored
// bytes are read at fixed offsets in every version: the band field's fifth
// 32-bit value at 130 (its sign bit set: the bands come from a rate table)
// and the byte at 155 (bits 0-6 to image byte 372).
//
// The plan's amount bands are five stored lower bounds or, in table mode, a
// rate table named in the record (type letter and 10-character name; 11
// characters at the start of the band field) read through the rate file:
// up to 20 bounds, each rate x 1000. Image offsets 268 + 4 x (i - 1) hold
// bound i (i = 1 .. 20).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/indexfiles.h"
#include "files/ratefile.h"
#include "files/refcopy.h"

inline constexpr size_t kPlanImageSize = 852;
inline constexpr size_t kPHFieldCount = 74;
inline constexpr size_t kPHKeyLength = 10;
inline constexpr size_t kPHMaxBands = 20;

// Image positions the rest of the system reads by name.
inline constexpr size_t kPHImageCodeGroup1Last = 36;  // 225 here: the treaty's fixed band does not apply
inline constexpr size_t kPHImageEndAge = 129;
inline constexpr size_t kPHImageKey = 130;
inline constexpr size_t kPHImageAlternateKey = 140;
inline constexpr size_t kPHImageDescription = 162;
inline constexpr size_t kPHImagePeriodWord = 214;  // period (214) and its age flag (215)
inline constexpr size_t kPHImageBands = 268;       // 20 lower bounds, 32-bit
inline constexpr size_t kPHImageStamp = 793;

// The plan values the engine's coverage list reads (image positions and
// the fields that fill them):
//   9  waiver flag (field 7, bit 2)
//  11  monthly values: the face comes from the monthly-face trailer (field 7, bit 5)
// 388, 399, 410  benefit plan codes of ADB, CIR and WP (fields 56-58, the
//              first 10 of their 11 characters)
// 422, 497, 572, 647  user benefit plan codes 1-4 (the first 10 characters
//              of the four 75-byte entries of field 48)
//  48  unit-amount table letter, 49 its 10-character name (field 68)
// 203  plan letter, "O" by default; "W" a waiver plan (field 6)
// 204  minimum issue age  205 maximum issue age (fields 8, 9; 0: no limit)
// 206  lower waiver limit 207 upper waiver limit (fields 10, 11; 0: none)
// 208  age basis letter, "?" by default (field 12)
// 210  benefit years (field 20)
// 216, 224, 232, 240  premium mode factors of the modes M, P, Q, S (field 22)
inline constexpr size_t kPHImageWaiverFlag = 9;
inline constexpr size_t kPHImageMonthlyValues = 11;
inline constexpr size_t kPHImageUnitTableLetter = 48;
inline constexpr size_t kPHImageUnitTableName = 49;
inline constexpr size_t kPHImagePlanLetter = 203;
inline constexpr size_t kPHImageMinIssueAge = 204;
inline constexpr size_t kPHImageMaxIssueAge = 205;
inline constexpr size_t kPHImageWaiverLower = 206;
inline constexpr size_t kPHImageWaiverUpper = 207;
inline constexpr size_t kPHImageAgeBasis = 208;
inline constexpr size_t kPHImageBenefitYears = 210;
inline constexpr size_t kPHImageModeFactors = 216;  // four doubles: M, P, Q, S

// The benefits whose plan codes a base plan names.
enum class tPlanBenefit : uint8_t { ADB, CIR, WP, User1, User2, User3, User4 };
inline constexpr std::array<size_t, 7> kPHImageBenefitPlans{388, 399, 410, 422, 497, 572, 647};

// The plan's premium terms (docs/formats.md gives each with its reason).
// A premium period is 14 image bytes: its table reference (the 11-byte
// code group of fields 51-54: table kind letter and 10-character key), its
// length in years (fields 15, 17; the ultimate and the alternative period
// have none), its index code (bits 0-6 of a byte of field 27) and its flag
// (bit 7 of that byte).
// The initial, secondary, ultimate and alternative secondary periods.
inline constexpr std::array<size_t, 4> kPHImagePeriods{59, 73, 87, 101};
inline constexpr size_t kPHPeriodLength = 11;     // offsets within a period
inline constexpr size_t kPHPeriodIndexCode = 12;
inline constexpr size_t kPHPeriodFlag = 13;
inline constexpr size_t kPHImageOverrideSpec = 26;    // field 49; its last character is byte 36
inline constexpr size_t kPHImageAllowanceOverride = 37;  // field 50
inline constexpr size_t kPHImagePolicyFeeSpec = 115;  // field 55
inline constexpr size_t kPHImageResetFlag = 12;       // field 7, bit 1: the secondary period starts afresh
inline constexpr size_t kPHImagePremiumOnFace = 15;   // field 7, bit 4
inline constexpr size_t kPHImageBlended = 18;         // field 43, bit 1: direct rates blended over the bands
inline constexpr size_t kPHImageAgeShift = 19;        // field 43, bit 4
inline constexpr size_t kPHImageMinimumAge = 211;     // field 13: the sex setback never goes below it
inline constexpr size_t kPHImageSetbackYears = 212;   // field 14
inline constexpr size_t kPHImageRateNote = 373;       // field 42, 10 characters

// Stored offsets read in every version.
inline constexpr size_t kPHStoredBandFlag = 130;
inline constexpr size_t kPHStoredFixedByte = 155;

// `text` with its control characters (the zeros of an image or record that
// no writer filled) as blanks.
std::string PlainText(std::string text);

// The plan image and the 16-bit value after it (bytes 852-853).
struct tPlanImage {
  std::array<uint8_t, kPlanImageSize + 2> Bytes{};

  uint8_t Byte(size_t offset) const { return offset < Bytes.size() ? Bytes[offset] : 0; }
  int32_t Int32(size_t offset) const;
  uint16_t Word(size_t offset) const;
  double Double(size_t offset) const;
  std::string Text(size_t offset, size_t width) const;
  std::string Key() const { return Text(kPHImageKey, kPHKeyLength); }
  // The 11-byte table reference at `offset` (kind letter and table key)
  // and a text whose control characters (the zeros of an image no record
  // filled) read as blanks.
  tRateSpec RateRef(size_t offset) const { return tRateSpec::FromText(PlainText(offset, 11)); }
  std::string PlainText(size_t offset, size_t width) const;
  uint16_t Value() const { return Word(kPlanImageSize); }
  // Lower bound of band b (1 .. 20).
  int32_t BandBound(int b) const { return b >= 1 && b <= 20 ? Int32(kPHImageBands + 4 * (b - 1)) : 0; }
  bool operator==(const tPlanImage&) const = default;

  // The plan values the coverage list reads (positions above).
  uint8_t MinIssueAge() const { return Byte(kPHImageMinIssueAge); }
  uint8_t MaxIssueAge() const { return Byte(kPHImageMaxIssueAge); }
  // Whether an issue age lies within the plan's limits (a limit of 0 does
  // not apply).
  bool AgeWithinLimits(uint8_t age) const {
    return age >= MinIssueAge() && (MaxIssueAge() == 0 || age <= MaxIssueAge());
  }
  uint8_t BenefitYears() const { return Byte(kPHImageBenefitYears); }
  char AgeBasis() const { return static_cast<char>(Byte(kPHImageAgeBasis)); }
  char PlanLetter() const { return static_cast<char>(Byte(kPHImagePlanLetter)); }
  bool WaiverFlag() const { return Byte(kPHImageWaiverFlag) != 0; }
  uint8_t WaiverLower() const { return Byte(kPHImageWaiverLower); }
  uint8_t WaiverUpper() const { return Byte(kPHImageWaiverUpper); }
  bool HasMonthlyValues() const { return Byte(kPHImageMonthlyValues) != 0; }
  char UnitTableLetter() const { return static_cast<char>(Byte(kPHImageUnitTableLetter)); }
  std::string UnitTableName() const { return Text(kPHImageUnitTableName, 10); }
  std::string BenefitPlan(tPlanBenefit b) const {
    return Text(kPHImageBenefitPlans[static_cast<size_t>(b)], kPHKeyLength);
  }
  // The premium factor of a mode letter: M, P, Q and S the plan's own,
  // any other letter (annual) 1.0.
  double ModeFactor(char mode) const;
};

// One field of the table: its stored offset (-1: absent from the version)
// and, for the number fields, its size code (0 byte, 1 and 3 signed 32-bit,
// 2 unsigned 16-bit).
struct tPHField {
  int16_t Offset = -1;
  uint8_t SizeCode = 0;
  bool operator==(const tPHField&) const = default;
};
using tPHFieldTable = std::array<tPHField, kPHFieldCount>;

// A stored layout: the file version it belongs to and its record length.
struct tPHLayout {
  std::string Version;
  uint16_t RecordLength = 0;
  tPHFieldTable Fields{};
};
const tPHLayout& PHLayoutFirst();    // version "000a"
const tPHLayout& PHLayoutCurrent();  // version "000b" and later
// The layout of a file version: "000b" and later the current one, earlier
// versions the first.
const tPHLayout& PHLayoutFor(const std::string& version);
// Stored width of field i under a size code.
size_t PHFieldWidth(size_t field, uint8_t sizeCode);

// The band table of the plan last decoded.
struct tBandTable {
  bool TableMode = false;
  std::string Text = std::string(11, ' ');  // type letter and table name
  std::array<int32_t, kPHMaxBands> Bounds{};
  uint8_t Count = 0;
};

// What the decode of one stored record gives, kept for the next read of the
// same bytes: the image bytes the decode writes (Written 0xFF; the others
// keep what the image held before), their values and the band table. A
// record whose decode reads the image it overwrites or the rate file is
// never kept (Kept false).
struct tPlanDecoded {
  std::string Stored;
  bool Kept = false;
  std::array<uint8_t, kPlanImageSize + 2> Written{};
  std::array<uint8_t, kPlanImageSize + 2> Values{};
  tBandTable Bands;
  // The runs of image bytes the decode writes (first byte, length), from
  // Written: a decode given again copies them alone.
  std::vector<std::pair<uint16_t, uint16_t>> WrittenRuns;
};

class tPHClass : public tIndexFilesClass {
 public:
  // Registers the decode and encode routines; the field table starts as
  // the current layout's.
  tPHClass();

  tPlanImage Image;
  std::string StoredRecord;
  tPHFieldTable Fields{};
  tBandTable Bands;
  // The rate file the band tables are read from (the global RF2).
  tRFClass* BandRateFile = nullptr;

  // Opens the plan header file (OpenFile with "Plan Header", the first
  // version as the one required) and takes the field table of its version.
  bool OpenPlanFile(const std::string& name, const std::string& folder, bool writeAccess, bool reportMissing);
  void SetFieldTable(const std::string& version);

  // As the file object's own, dropping the records held by key (below).
  bool OpenFile(const std::string& name, const std::string& folder, const std::string& messageName,
                const std::string& requiredVersion, uint16_t defaultRecordLength, bool writeAccess,
                bool reportMissing);
  bool Reopen(bool writeAccess);
  void CloseFile();

  // The base class search into StoredRecord (a record found before comes
  // from the records held by key, files/refcopy.h), then the decode (found
  // or not).
  bool FindRecord(const std::string& key);
  size_t HeldRecordCount() const { return held_.Count(); }
  // Trace tag "IN PH FindAndReadRecord"; FindRecord; the decode once more;
  // the image copied to `destination`; a record found is checked against
  // the key (message 33, file code "PH").
  bool FindAndReadRecord(const std::string& key, tPlanImage& destination);
  // FindAndReadRecord, then the end age for the issue age into image byte
  // 129 of both the object's image and the destination.
  bool FindPlan(const std::string& key, tPlanImage& destination, uint8_t issueAge);

  static uint8_t GetEndAge(const tPlanImage& plan, uint8_t issueAge);
  // High byte 0: issue age + low byte; otherwise the low byte; 128 or more
  // becomes 127.
  static uint8_t EndAge(uint16_t word, uint8_t issueAge);

  // The band part of the decode and of the encode.
  void LoadBandTable();
  void StoreBandTable();

  // The decode of StoredRecord into Image and Bands (DecodePlanRecord). The
  // plans read again and again take the decode kept for their stored bytes
  // and field table, which gives the same image and bands: a record changed
  // in the file has other bytes and is decoded afresh.
  void DecodeStored();
  // The stored records whose decode is kept.
  size_t KeptDecodes() const { return decoded_.size(); }

  static void DecodeValues(tIndexFilesClass& file);
  static void EncodeValues(tIndexFilesClass& file);

 private:
  // By the record's stored key field.
  std::unordered_map<std::string, tPlanDecoded> decoded_;
  tPHFieldTable decodedFields_{};
  // Changes whenever an entry of decoded_ is dropped or made again.
  uint64_t decodedEpoch_ = 0;
  // The kept decode the last DecodeStored gave, or null.
  const tPlanDecoded* lastKept_ = nullptr;
  tHeldRecords held_;
  // The kept decode of a held record's bytes, while decoded_ keeps it.
  struct tHeldDecode {
    const tPlanDecoded* Decoded = nullptr;
    uint64_t Epoch = 0;
  };
  tHeldDecodes<tHeldDecode> heldDecodes_;
  // The decode of StoredRecord, just found at held place `at`, from the
  // decode kept for it: false (nothing done) when there is none to take.
  bool TakeKeptDecode(size_t at);
  // The written bytes of a kept decode into Image, its bands into Bands.
  void ApplyKept(const tPlanDecoded& d);
};

// The decode of a stored record through a field table into an image and a
// band table. `bandFile` reads table-mode bands (null or closed, or a table
// it does not hold: the bounds stay 0 and the loss is written to the run
// log once per plan).
void DecodePlanRecord(std::string_view stored, const tPHFieldTable& fields, tPlanImage& image, tBandTable& bands,
                      tRFClass* bandFile);
// The encode: each present field written back from its image position (the
// record brought to `recordLength`); a number that does not fit its stored
// size is not written (false, a line per value in `problems`).
bool EncodePlanRecord(const tPlanImage& image, const tBandTable& bands, const tPHFieldTable& fields,
                      uint16_t recordLength, std::string& stored, std::vector<std::string>* problems = nullptr);
// The band table of a stored record (the band part of the decode).
void LoadBandTableFrom(std::string_view stored, const tPHFieldTable& fields, tBandTable& bands, tRFClass* bandFile,
                       const std::string& planKey);

// The plans whose lost band table was already written to the run log.
void ResetBandTableWarnings();
