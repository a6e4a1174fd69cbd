// The treaty file (file code "TY", "Treaty"): one record per reinsurance
// treaty, keyed by a 9-character treaty key. The reinsurance calculations
// and the transaction database writer work on the decoded 860-byte treaty
// image and the 16-bit record-version word after it.
//
// Stored record (version "000a", 898 bytes):
//     0    9  treaty key (the record's key; the image's key field gets it)
//     9    2  record-version word (16-bit)
//    11  860  the treaty image, byte for byte (stored offset = image offset + 11)
//   871   27  change stamp
// Length-prefixed texts of the image (name at 501, currency at 60,
// residence at 65) keep their length byte; a length above the field's
// width is read as the width.
//
// Image fields read here (the others are listed in docs/formats.md):
//   174   9  treaty key
//   501  11  length-prefixed name of at most 10 characters ("NOT FOUND " for
//            the placeholder record)
//   539 + 26 x (b - 1)  band b (1-5): signed 32-bit lower bound, then the
//            standard and the substandard rate reference (11 bytes each)
//   544   1  band source: blank, the plan's own band bounds are used
//   768   1  fixed band: blank, or a digit "1" to "5" giving the band
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bytecodec.h"
#include "files/indexfiles.h"
#include "files/planheader.h"
#include "files/refcopy.h"

inline constexpr size_t kTreatyImageSize = 860;
inline constexpr uint16_t kTreatyRecordLength = 898;
inline constexpr size_t kTreatyKeyLength = 9;
inline constexpr size_t kTreatyStoredImage = 11;  // stored offset of image byte 0
inline const std::string kTreatyVersion = "000a";
inline const std::string kNoTreatyKey = "No TY Key";

// Image positions.
inline constexpr size_t kTYImageKey = 174;
inline constexpr size_t kTYImageName = 501;
inline constexpr size_t kTYImageBands = 539;  // five 26-byte band entries
inline constexpr size_t kTYImageBandSource = 544;
inline constexpr size_t kTYImageFixedBand = 768;
inline constexpr size_t kTYImageCurrency = 60;
inline constexpr size_t kTYImageResidence = 65;

// The treaty's pricing terms (docs/formats.md gives each with its reason):
// the premium terms of its rate scale, its policy fee, premium charge, stamp
// duty and commission, its allowances, its charge-back and its waiver
// codes. Table references are 11 bytes: the table kind letter and the
// 10-character table key; rates are 32-bit numbers in 1/100000.
inline constexpr size_t kTYImagePremiumMode = 221;       // "P": the policy's mode, followed when it changes
inline constexpr size_t kTYImagePremiumBasis = 222;      // "F" face, "P" as the plan says, other: amount at risk
inline constexpr size_t kTYImageAmountBasis = 223;       // band of 0 the face, 1 ceded, 2 ceded to reinsurers
inline constexpr size_t kTYImageBlendedBands = 224;
inline constexpr size_t kTYImageMinimumAge = 225;        // the sex setback never goes below it
inline constexpr size_t kTYImageSetbackCode = 226;       // signed; negative: the plan's setback years
inline constexpr size_t kTYImageTableMultiple = 227;
inline constexpr size_t kTYImageMergeMode = 228;
inline constexpr size_t kTYImageProrateFee = 229;
inline constexpr size_t kTYImageChargesFee = 230;        // the treaty charges its own policy fee
inline constexpr size_t kTYImagePolicyFeeSpec = 231;     // 11
inline constexpr size_t kTYImageKeepsFee = 242;
inline constexpr size_t kTYImageFeeOnBaseOnly = 243;
// Image byte 244 (stored 255) is left unused: a record template reads a
// field offset of 255 as 0, so the file manager could not show a field there.
inline constexpr size_t kTYImagePremiumChargeOnNet = 245;
inline constexpr size_t kTYImageStampDutyOnNet = 246;
inline constexpr size_t kTYImageIgnoreExtractPremiums = 247;
inline constexpr size_t kTYImagePremiumsOnNonForfeiture = 248;
inline constexpr size_t kTYImagePremiumsOnPaidUp = 249;
inline constexpr size_t kTYImagePremiumChargeRate = 250;  // 32-bit, 1/100000
inline constexpr size_t kTYImageStampDutyPerAmount = 254;
inline constexpr size_t kTYImageStampDutyPerPremium = 258;
inline constexpr size_t kTYImageStampDutyPerPolicy = 262;  // 32-bit cents
inline constexpr size_t kTYImageCommissionRate = 266;
inline constexpr size_t kTYImageAllowanceSpec = 270;       // 11
inline constexpr size_t kTYImageAlternativeAllowanceSpec = 281;
inline constexpr size_t kTYImageFlatExtraAllowanceSpec = 292;
inline constexpr size_t kTYImageFlatExtraYearLimit = 303;
inline constexpr size_t kTYImageNoPaidUpAllowances = 304;
inline constexpr size_t kTYImageAllowanceOnCessionBase = 305;
inline constexpr size_t kTYImageCARule = 306;
inline constexpr size_t kTYImageChargeBackMethod = 307;    // a digit: by years; a letter: by tables
inline constexpr size_t kTYImageChargeBackSpec = 308;      // 11
inline constexpr size_t kTYImageChargeBackCodes = 319;     // 5: standard, policy fee, substandard, flat extra 1 and 2
inline constexpr size_t kTYImageNoChargeBack = 324;
inline constexpr size_t kTYImageChargeBackFee = 325;
inline constexpr size_t kTYImageChargeBackAfter = 326;     // 4: lapse, surrender, conversion, non-forfeiture
inline constexpr size_t kTYImageWaiverBenefit = 330;       // 2
inline constexpr size_t kTYImageWaiverPeriod = 332;        // 3
inline constexpr size_t kTYImageWaiverNumber = 335;        // 3
inline constexpr size_t kTYImageFeeInCharges = 338;        // the fee counts in the premium charge and stamp duty
// Six allowance table codes: standard, substandard, policy fee, flat extra
// 1, flat extra 2 and the substitute substandard code (237: no table).
inline constexpr size_t kTYImageAllowanceCodes = 532;
inline constexpr size_t kTYAllowanceCodeCount = 6;
inline constexpr size_t kTYChargeBackCodeCount = 5;
inline constexpr uint8_t kTYNoTable = 237;

// The treaty image and the record-version word after it (bytes 860-861).
struct tTreatyImage {
  std::array<uint8_t, kTreatyImageSize + 2> Bytes{};

  uint8_t Byte(size_t offset) const { return offset < Bytes.size() ? Bytes[offset] : 0; }
  // Read in place on every use: kept in line with their callers.
  int32_t Int32(size_t offset) const { return offset + 4 <= Bytes.size() ? GetInt32LE(&Bytes[offset]) : 0; }
  uint16_t Word(size_t offset) const { return offset + 2 <= Bytes.size() ? GetUInt16LE(&Bytes[offset]) : 0; }
  std::string Text(size_t offset, size_t width) const;
  // A length-prefixed text of at most `width` characters.
  std::string PrefixedText(size_t offset, size_t width) const;
  std::string Key() const { return Text(kTYImageKey, kTreatyKeyLength); }
  std::string Name() const { return PrefixedText(kTYImageName, 10); }
  uint16_t VersionWord() const { return Word(kTreatyImageSize); }
  // Lower bound of band b (1-5).
  int32_t BandBound(int b) const { return b >= 1 && b <= 5 ? Int32(kTYImageBands + 26 * (b - 1)) : 0; }
  // The 11-byte table reference at `offset` (kind letter and table key;
  // control characters, such as the zeros of a record written before the
  // field was, read as blanks).
  tRateSpec RateRef(size_t offset) const;
  // A table code letter (allowance or charge-back): 0 or a blank reads as
  // 237, no table.
  uint8_t TableCode(size_t offset) const;
  // A letter field: 0 reads as a blank.
  char Letter(size_t offset) const;

  void SetText(size_t offset, const std::string& text, size_t width);
  void SetPrefixedText(size_t offset, const std::string& text, size_t width);
  void SetInt32(size_t offset, int32_t v);
  void SetWord(size_t offset, uint16_t v);
  bool operator==(const tTreatyImage&) const = default;
};

// The stored record (shorter images read as zero beyond their end) into an
// image; the key comes from the record's first 9 bytes.
void DecodeTreatyRecord(std::string_view stored, tTreatyImage& image);
// The image back into a stored record of 898 bytes (the change stamp, when
// the record already has one, stays).
void EncodeTreatyRecord(const tTreatyImage& image, std::string& stored);

// The amount band (1-5) of `amount` for a treaty and a plan:
//  - a fixed band "1" to "5" at image 768 is the band, unless the plan's
//    byte 36 is 225; any other non-blank byte there is reported (run log,
//    once per treaty and byte) and the band is found from the amount;
//  - otherwise the bounds are the plan's when the treaty's band source
//    (544) is blank, else the treaty's; from band 1 the band goes up while
//    the next band's lower bound is not 0 and the amount reaches it (a
//    zero bound marks the bands from there on as unused).
int FindTreatyBand(const tTreatyImage& treaty, int32_t amount, const tPlanImage& plan);
// The treaties whose bad fixed band was already reported.
void ResetTreatyBandWarnings();

class tTYClass : public tIndexFilesClass {
 public:
  // Registers the decode and encode routines of the stored layout above.
  tTYClass();

  // As the file object's own, dropping the records held by key (below).
  bool OpenFile(const std::string& name, const std::string& folder, const std::string& messageName,
                const std::string& requiredVersion, uint16_t defaultRecordLength, bool writeAccess,
                bool reportMissing);
  bool Reopen(bool writeAccess);
  void CloseFile();

  tTreatyImage Image;
  tIndexNode LastNode;  // the last key node read
  std::string StoredRecord;

  // Trace tag "IN TY FindAndReadRecord". The key "No TY Key" gives the
  // placeholder (image key "No TY Key", name "NOT FOUND "), false, with
  // nothing read or copied. Otherwise the search and, when found, the
  // decode; the image is copied to `destination` found or not; a record
  // found is checked against the key (message 33, file code "TY").
  bool FindAndReadRecord(const std::string& key, tTreatyImage& destination);
  // The same in the ".off" companion when `useCompanion` and it is open
  // (the trace text gets the companion's name and key); the decode runs
  // found or not; no key check.
  bool FindAndReadRecordOrOff(const std::string& key, tTreatyImage& destination, std::string& traceText,
                              bool useCompanion);
  // The same leaving the image in Image only.
  bool FindAndReadRecordOrOff(const std::string& key, std::string& traceText, bool useCompanion);
  // The image FindAndReadRecordOrOff(key, traceText, false) would leave in
  // Image when a held record (below) answers it: true and `image` set.
  // False when that search would read the file. Nothing of the object
  // changes either way.
  bool PeekHeld(const std::string& key, tTreatyImage& image);
  // The next key node at the current position into LastNode; its key goes
  // into the image's key field.
  bool ReadNextKey();
  // Seeks the data file to the data position of the last node read.
  void SeekKeyPosition();
  // Trace tag "IN TY ReadRecord"; the record at the current position and
  // the decode.
  bool ReadRecord();
  int FindBand(int32_t amount, const tPlanImage& plan) const { return FindTreatyBand(Image, amount, plan); }

  static void DecodeValues(tIndexFilesClass& file);
  static void EncodeValues(tIndexFilesClass& file);

  // The records found by key in the data file, held for the run
  // (files/refcopy.h); dropped when the file is opened, reopened or closed.
  size_t HeldRecordCount() const { return held_.Count(); }

 private:
  tHeldRecords held_;
};
