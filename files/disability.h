// Disability period codes of a disability-income coverage: an occupation
// class (two characters), two benefit periods and an elimination period.
//
// Three forms are used:
//  - the packed form, 8 bytes in binary statement files and record images:
//      occupation class (2 characters), kind letter 1, period byte 1,
//      kind letter 2, period byte 2, elimination period (16-bit, little-endian);
//  - period texts of three characters (a kind letter and two digits such as
//    "A65", "M18", "D05", or three digits "024") in text files and screens;
//  - the decoded record tDisabilityRecord, 27 bytes when laid out as bytes
//    (ToBytes / FromBytes), holding both the numbers and ready-made texts.
//
// A benefit period is a kind letter and a number:
//   ' ' 0 no kind, 'A' 1 to an age, 'D' 2 years ('0' counts as 'D'),
//   'L' 3 carried through, 'M' 4 months; codes 5-7 read back as '?'.
// The kind byte carries both kinds: 128 + 16 x code(period 2) + code(period 1).
//
// The one global object is Disability; it keeps no state between calls.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The configuration option that keeps disability periods in years (the CF
// record's third option word, bit 14). Whoever reads the CF record sets it;
// it is off until then.
struct tDisabilityOptions {
  bool PeriodsInYears = false;
};
extern tDisabilityOptions DisabilityOptions;

// Raised by tDisabilityClass::FromTextFields when the digits of a benefit
// period text are not a number.
class tDisabilityConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The packed form (8 bytes).
struct tDisabilityPacked {
  static constexpr size_t kSize = 8;
  std::array<char, 2> OccupationClass{' ', ' '};
  char BenefitKind1 = ' ';
  uint8_t BenefitPeriod1 = 0;  // with no kind byte, bit 7 marks an age
  char BenefitKind2 = ' ';
  uint8_t BenefitPeriod2 = 0;
  uint16_t EliminationPeriod = 0;

  // `bytes` holds at least kSize bytes.
  static tDisabilityPacked FromBytes(const char* bytes);
  void ToBytes(char* bytes) const;
  bool operator==(const tDisabilityPacked&) const = default;
};

// The decoded record. In memory the texts are std::string of their full
// width (2, 3, 3, 3 and 4 characters once a record has been built).
struct tDisabilityRecord {
  static constexpr size_t kSize = 27;
  uint8_t Present = 0;            // 1 when the coverage has disability codes
  uint8_t PeriodIndicator = ' ';  // 1: benefit period 1 not zero, 2: zero; ' ' when built from texts
  std::string OccupationClass = "  ";
  char BenefitKind1 = ' ';
  char BenefitKind2 = ' ';
  uint8_t BenefitPeriod1 = 0;
  uint8_t BenefitPeriod2 = 0;
  uint16_t EliminationPeriod = 0;
  std::string BenefitText1 = "   ";     // kind letter + last two digits of BenefitPeriod1
  std::string BenefitText2 = "   ";
  std::string EliminationText = "   ";  // EliminationPeriod by the picture "###"
  std::string EliminationDigits = "    ";  // EliminationPeriod by the picture "####"

  // The 27-byte layout: Present, PeriodIndicator, OccupationClass (length
  // byte + 2), BenefitKind1, BenefitKind2, BenefitPeriod1, BenefitPeriod2,
  // EliminationPeriod (16-bit LE), BenefitText1, BenefitText2 and
  // EliminationText (length byte + 3 each), EliminationDigits (4).
  std::array<uint8_t, kSize> ToBytes() const;
  static tDisabilityRecord FromBytes(const uint8_t* bytes);
  bool operator==(const tDisabilityRecord&) const = default;
};

// Plain routines.
// Rewrites the three characters at `text` in place; nothing for a null pointer.
void NormalizePeriodText(char* text);
// NormalizePeriodText on the first three characters (a shorter text is first
// blank-padded to three).
void NormalizePeriodString(std::string& text);
// The period byte of a 3-character text; 0 for no text.
uint8_t PeriodTextToByte(const char* text);
uint8_t PeriodTextToByte(std::optional<std::string_view> text);
// The 3-character text of a period byte.
std::string PeriodByteToText(uint8_t periodByte);

class tDisabilityClass {
 public:
  // Kind code 0-4 of a kind letter; any other character gives 0.
  uint8_t PeriodKindCode(char letter) const;
  // Kind letter of period `which` (1 or 2) from a kind byte and the period byte.
  char PeriodKindLetter(uint8_t kindByte, int which, uint8_t periodByte) const;
  uint8_t PackPeriodKinds(char letter1, char letter2) const;
  uint8_t PackPeriodKindsOfRecord(const tDisabilityRecord& r) const;
  uint8_t PackPeriodKindsOfPacked(const tDisabilityPacked& p) const;

  void FromPackedWithKinds(tDisabilityRecord& r, const tDisabilityPacked& p, uint8_t present,
                           uint8_t kindByte) const;
  // Without a kind byte the kinds are packed from the packed form's letters.
  void FromPacked(tDisabilityRecord& r, const tDisabilityPacked& p, uint8_t present,
                  std::optional<uint8_t> kindByte) const;
  // From the fields of a binary record image; a missing occupation class or
  // elimination period leaves the record cleared.
  void FromBinaryFields(tDisabilityRecord& r, std::optional<std::string_view> occupationClass,
                        std::optional<uint8_t> kindByte, uint8_t period1, uint8_t period2,
                        std::optional<uint16_t> eliminationPeriod) const;
  // From the fields of a text record: class (2) or none, benefit texts (3
  // each), elimination text (4, overpunched) or none. Throws
  // tDisabilityConversionError when a benefit period's digits are not a number.
  void FromTextFields(tDisabilityRecord& r, std::optional<std::string_view> occupationClass,
                      std::string_view benefitText1, std::string_view benefitText2,
                      std::optional<std::string_view> eliminationText) const;
  bool HasDisability(const tDisabilityRecord& r) const;
  void ToPacked(const tDisabilityRecord& r, tDisabilityPacked& p, uint8_t& kindByte) const;
  void ToPackedWithKinds(const tDisabilityRecord& r, tDisabilityPacked& p, uint8_t* kindByte) const;

  // The cleared record: blanks, the numbers zero, Present 0, blank kind letters.
  static void Clear(tDisabilityRecord& r);
};

extern tDisabilityClass Disability;
