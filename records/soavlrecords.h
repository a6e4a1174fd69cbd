// The four records of the SOA valuation file: V1 header, V2 insured, V3
// coverage (valuation values and reserves), V9 trailer. Each record object
// holds its decoded fields (one plain struct, copied whole from an input
// object to an output object by the conversion program), its record image,
// one field reference per field and the layout of its version and encoding.
//
// Binary encoding (positions from 1; little-endian numbers; the first byte
// of every record is the type number + 128: 0x81, 0x82, 0x83, 0x89):
//   V1 v0 (100): run type 2, run date 3, valuation date 7, FEINs 11 and 20,
//      treaty 29, currency 47, scale 50, codes 51 and 53, filler 55-100.
//   V1 v1 (147): version 2, record length 4, run type 6, run date 7,
//      valuation date 11, FEINs 15 and 24, treaty 33, currency 43, scale 46,
//      codes 47 and 49, VL01 51, VL02 55, user 59, office 62, packed CF key
//      72, business type 81, packed region-and-company key 82, region 90,
//      filler 98-147. V1 v2 and higher (147): region 72, business type 80,
//      packed CF key 81, packed region-and-company key 90.
//   V2 v0 and v1 (137): policy 2-16 (characters 14 and 15 the key suffix),
//      56-character name block at 21, filler 88-137; v2 and higher (209):
//      key suffix 17-18, 51-character name block at 24, filler 160-209.
//   V3 v0 (148), v1 (155): status byte (smoker, method, rate band);
//      v2 (244), v3 and higher (264): separate codes, rating block, coverage
//      id, disability periods, treaty key; v3 the original policy.
//   V9 v0 (100): count 97; v1 (96): count 93; v2 and higher (96): count 43.
// Text encoding: records of 400 characters, "V1" .. "V9" in positions 1-2,
// CR LF in 399-400 when the layout was built with SOAOptions.LineEnds.
// The layout routines below give every position.
#pragma once
#include <cstdint>
#include <string>

#include "core/fieldcodecs.h"
#include "core/names.h"
#include "records/soaframework.h"

class tN7SOAVLClass;

// The layout position counter of the valuation records.
extern tLayoutCounter SOAVLLayoutCounter;

// ---- What the valuation writer reads of the valuation run ---------------------
// The valuation batch programs fill these record objects before they write a
// valuation file; in this system the object is created empty and nothing
// fills it. Only the values the valuation records take are declared.
struct tR1Class {
  int32_t ValuationDate = 0;  // yyyymmdd
  std::string CompanyFEIN;    // 9 characters
  char CurrencyScale = ' ';
  std::string VL01Version;    // version texts such as "D.13g"
  std::string VL02Version;
  std::string UserID;         // 3 characters
};
struct tR2Class {
  std::string CurrencyIdentifier;  // 3 characters
};
struct tR4Class {
  std::string Text25;        // 25 characters, carried into the insured filler
  std::string FileNameCode;  // 2 characters, for "*." in the file-name template
  std::string TreatyCode;    // up to 10 characters
};
struct tR5Class {
  std::string Text9;  // 9 characters, carried into the insured filler of versions below 2
};
class tN7VLClass {
 public:
  tR1Class R1;
  tR2Class R2;
  tR4Class R4;
  tR5Class R5;
  // Set by a valuation run for tax reserves; files written here say "S".
  bool TaxRun = false;
};
// The valuation file object of the process.
extern tN7VLClass N7VL;

// The key suffix of the binary V2 unpacked last (one for the whole process):
// binary V3 records of versions 0 and 1 carry none of their own.
extern tKeySuffix SOAVLLastInsuredKeySuffix;

// Every NUL, line feed, carriage return and character 160 of the text
// becomes a blank (at most maximumLength characters are looked at).
void BlankSpecialChars(std::string& text, size_t maximumLength = 255);

// ---- Base of the four record classes ------------------------------------------------
class tSOAVLClass : public tSOARecord {
 public:
  tSOAVLClass(const char* recordName, tN7SOAVLClass* owner) : tSOARecord(recordName), Owner(owner) {}
  tN7SOAVLClass* Owner;
  // The CR LF field that closes a text layout when it was built with line ends.
  tFieldRef LineEndRef = kNoField;

  // "V" + the type number in a text record's first two positions.
  void PutTextType(tFieldRef ref, uint8_t type);
  // The numeric value of the second character (0 for a non-digit).
  uint8_t GetTextType(tFieldRef ref) const;
  // The type byte of a binary record: the type number + 128.
  void PutTypeByte(tFieldRef ref, uint8_t type);
  // CR LF in the closing field, when the layout has it.
  void PutLineEnd();
  // The conditional last step of every text layout.
  void LayOutLineEnd();

  // A number read into a narrower decoded field: reported and 0 when it
  // does not fit.
  int64_t Fit(int64_t v, int64_t lo, int64_t hi, const char* field, int width) const;
  // A picture of "B"s or "#"s for a value that must fit its digits; reported
  // (field filled with "?") when it does not.
  void PutDigitsPicture(tFieldRef ref, const std::string& mask, int64_t value, const char* field);
  // The first character of a field, or `absent` when the layout lacks it.
  char GetChar(tFieldRef ref, char absent) const;
};

// The decimal value of a text: leading blanks, an optional sign and digits
// to the end; anything else gives 0.
int64_t DecimalValue(const std::string& text);

// Writes the suffix number into a 2-character text field: with the CF's
// valuation file version (SOAOptions.ValuationFileVersion) not 0 the number
// as two digits; with version 0 only the field's second character changes,
// to the base-62 digit of the number. Nothing when the field is absent.
void PutSequenceSuffix(tSOARecord& record, tFieldRef ref, uint8_t n);

// ---- V1 header ------------------------------------------------------------------------
struct tSOAV1Fields {
  uint8_t RecordType = 0;       // 0x81 when preset, 1 after an unpack
  uint16_t FormatVersion = 0;
  int32_t FileRecordLength = 0;  // L
  char RunType = ' ';           // "S" statutory, "T" tax
  int32_t RunDate = 0;
  int32_t ValuationDate = 0;
  std::string ReinsurerFEIN;    // 9
  std::string CompanyFEIN;      // 9
  std::string TreatyCode;       // 10
  std::string CurrencyIdentifier;  // 3
  char CurrencyScale = ' ';
  std::string CedingCompanyCode;  // 2
  std::string ReinsurerCode;      // 2
  std::string VL01Version;
  std::string VL02Version;
  std::string UserID;             // 3
  std::string ProcessingOffice;
  std::string Region;
  uint8_t ProcessingType = 3;     // business type 0-3
  std::string CFKey;              // 12
  std::string RegionAndCompanyKey;  // region (8) + ceding company code (2)
  std::string Filler;             // 50
  bool operator==(const tSOAV1Fields&) const = default;
};

class tSOAV1Class : public tSOAVLClass {
 public:
  using tSOAVLClass::tSOAVLClass;
  tSOAV1Fields Data;
  struct {
    tFieldRef RecordType, FormatVersion, FileRecordLength, RunType, RunDate, ValuationDate, ReinsurerFEIN,
        CompanyFEIN, TreatyCode, CurrencyIdentifier, CurrencyScale, CedingCompanyCode, ReinsurerCode, VL01Version,
        VL02Version, UserID, ProcessingOffice, Region, ProcessingType, CFKey, RegionAndCompanyKey, Filler;
  } Ref{};
  uint8_t FillerWidth = 50;

  // Lays out the record for its own format version and encoding; the layout
  // length becomes the file record length.
  void SetLayout();
  // Fills the header of a new file from the valuation run, the company, the
  // configuration and the program.
  void ProcessData();
  static void UnpackBinary(tSOARecord& record);
  static void PackBinary(tSOARecord& record);
  static void UnpackText(tSOARecord& record);
  static void PackText(tSOARecord& record);
};

// ---- V2 insured -------------------------------------------------------------------------
struct tSOAV2Fields {
  uint8_t RecordType = 0;  // 0x82 when preset, 2 after an unpack
  std::string PolicyNumber;  // 15
  tKeySuffix KeySuffix;      // KeyByte12 the suffix number, KeyByte13 the suffix count
  uint8_t InsuredSequence = 0;
  char ReinsuranceMethod = ' ';
  uint8_t ReinsuranceStatus = 0;
  char JointIndicator = ' ';
  tNameRecord Name;          // first 15, middle 10, last 20, suffix 5
  std::string FullName;      // 50
  int32_t BirthDate = 0;
  char Sex = ' ';
  std::string PlaceOfResidence;  // 2
  std::string FourCharacterCode;  // 4
  char CanadianIndicator = ' ';
  char AgeBasis = ' ';
  char AutoFacOblig = ' ';
  char ClassCode = ' ';
  std::string AssumedTreaty;    // 10
  std::string LifeIndexNumber;  // 20
  std::string AliasID;          // 20
  std::string CessionNumber;    // 15
  int32_t ReinsurancePaidToDate = 0;
  char SmokerCode = ' ';
  std::string Filler;  // 50
  bool operator==(const tSOAV2Fields&) const = default;
};

class tSOAV2Class : public tSOAVLClass {
 public:
  using tSOAVLClass::tSOAVLClass;
  tSOAV2Fields Data;
  uint8_t PolicyWidth = 15;  // 10 for binary versions 0 and 1 and text version 1
  bool LongNameBlock = true;  // the 56-character name block (false: 51 characters)
  struct {
    tFieldRef RecordType, PolicyNumber, SuffixNumber, SuffixCount, InsuredSequence, ReinsuranceMethod,
        ReinsuranceStatus, JointIndicator, NameBlock, BirthDate, Sex, PlaceOfResidence, FourCharacterCode,
        CanadianIndicator, AgeBasis, AutoFacOblig, ClassCode, AssumedTreaty, LifeIndexNumber, AliasID,
        CessionNumber, ReinsurancePaidToDate, SmokerCode, Filler;
  } Ref{};
  uint8_t FillerWidth = 50;

  void SetLayout(uint16_t version);
  // An empty filler gets its content before a binary pack.
  void PrepareFiller();
  static void UnpackBinary(tSOARecord& record);
  static void PackBinary(tSOARecord& record);
  static void UnpackText(tSOARecord& record);
  static void PackText(tSOARecord& record);
};

// ---- V3 coverage ----------------------------------------------------------------------
struct tSOAV3Fields {
  uint8_t RecordType = 0;  // 0x83 when preset, 3 after an unpack
  std::string PolicyNumber;  // 15; 10 after an unpack with policy-number width 10
  tKeySuffix KeySuffix;
  uint8_t InsuredSequence = 0;
  std::string PlanCode;  // 10
  uint8_t CoverageSequence = 0;
  uint8_t CoverageRiskType = 0;
  int32_t ValuationIssueDate = 0;
  uint8_t IssueAge = 0;
  uint8_t JointIssueAge = 0;
  uint8_t ValuationIssueAge = 0;
  uint8_t ValuationDuration = 0;
  char SmokerRateIndicator = ' ';
  char ReinsuranceMethod = ' ';
  uint8_t RateBand = 0;
  uint16_t TableRating = 0;
  uint8_t FlatExtra1Years = 0;
  uint16_t FlatExtra1Amount = 0;  // hundredths
  uint8_t FlatExtra2Years = 0;
  uint16_t FlatExtra2Amount = 0;
  int32_t DirectFaceAmount = 0;
  int32_t ReinsuredFaceAmount = 0;
  int32_t ReinsuredAmountAtRisk = 0;
  char ReinsurancePremiumMode = ' ';
  int32_t GrossStandardPremium = 0;
  int32_t GrossSubstandardPremium = 0;
  int32_t GrossFlatExtraPremium = 0;
  int32_t ReinsuranceValuationNetPremium = 0;
  std::string StandardMortalityTable;  // 8
  int32_t StandardInterestRate = 0;    // hundredths of a percent
  uint8_t StandardFunctionCode = 0;
  uint8_t StandardMethodCode = 0;
  uint8_t SubstandardMethodCode = 0;
  double StandardReserve = 0;
  double SubstandardReserve = 0;
  double DeficiencyReserve = 0;
  double DeferredNetPremium = 0;
  std::string CoverageID;  // 50
  char InsuranceType = ' ';
  char InsuranceSubType = ' ';
  uint8_t StatusCode = 0;
  uint8_t StatusSubCode = 0;
  char MaturityExpiryType = ' ';
  uint8_t MaturityExpiryValue = 0;
  int32_t ReinsurancePaidToDate = 0;
  char TerminationFlag = ' ';
  std::string DIOccupationClass;  // 2
  uint8_t EliminationPeriod = 0;  // packed period bytes
  uint8_t BenefitPeriod = 0;
  uint16_t DisabilityNumber = 0;
  char EliminationKindLetter = ' ';
  char BenefitKindLetter = ' ';
  std::string Filler;  // 50
  std::string FunctionText;             // 12
  std::string StandardMethodText;       // 12
  std::string SubstandardMethodText;    // 12
  std::string TreatyKey;       // 9
  std::string OriginalPolicy;  // 15
  int32_t OriginalPolicyDate = 0;
  uint8_t YearsSinceUnderwriting = 0;
  bool operator==(const tSOAV3Fields&) const = default;
};

class tSOAV3Class : public tSOAVLClass {
 public:
  using tSOAVLClass::tSOAVLClass;
  tSOAV3Fields Data;
  uint8_t PolicyWidth = 15;  // 10 for binary versions 0 and 1 and text version 1
  struct {
    tFieldRef RecordType, PolicyNumber, SuffixNumber, SuffixCount, InsuredSequence, PlanCode, CoverageSequence,
        CoverageRiskType, ValuationIssueDate, IssueAge, JointIssueAge, ValuationIssueAge, ValuationDuration,
        StatusByte, TableRating, SmokerRateIndicator, ReinsuranceMethod, RateBand, RatingBlock, DirectFaceAmount,
        ReinsuredFaceAmount, ReinsuredAmountAtRisk, ReinsurancePremiumMode, GrossStandardPremium,
        GrossSubstandardPremium, GrossFlatExtraPremium, FlatExtra1, FlatExtra2, FlatExtra1Amount,
        FlatExtra1Years, FlatExtra2Amount, FlatExtra2Years, ReinsuranceValuationNetPremium,
        StandardMortalityTable, StandardInterestRate, StandardFunctionCode, StandardMethodCode,
        SubstandardMethodCode, StandardReserve, SubstandardReserve, DeficiencyReserve, DeferredNetPremium,
        CoverageID, InsuranceType, InsuranceSubType, StatusCode, StatusSubCode, MaturityExpiryType,
        MaturityExpiryValue, ReinsurancePaidToDate, TerminationFlag, DIOccupationClass, EliminationPeriod,
        BenefitPeriod, DisabilityNumber, TreatyKey, OriginalPolicy, OriginalPolicyDate, YearsSinceUnderwriting,
        Filler;
  } Ref{};
  uint8_t InterestWidth = 4;  // 2 in binary version 0

  void SetLayout(uint16_t version);
  // The positions of the binary and the text layout of a version.
  void LayOutBinary(uint16_t version);
  void LayOutText(uint16_t version);
  // The three basis texts from the three basis codes.
  void SetBasisTexts();
  static void UnpackBinary(tSOARecord& record);
  static void PackBinary(tSOARecord& record);
  static void UnpackText(tSOARecord& record);
  static void PackText(tSOARecord& record);
};

// The status byte of binary versions 0 and 1: bits 7-5 the smoker rate
// indicator (N C S T A J; "?" for 110 and 111), bits 4-3 the reinsurance
// method (Y C M N), bits 2-0 the rate band.
uint8_t V3StatusByte(char smoker, char method, uint8_t rateBand);
void V3FromStatusByte(uint8_t b, char& smoker, char& method, uint8_t& rateBand);
// Basis texts of the standard function, standard method and substandard
// method codes ("CRVM", "Mult qx", ... or the code as two digits).
std::string FunctionBasisText(uint8_t code);
std::string StandardMethodBasisText(uint8_t code);
std::string SubstandardMethodBasisText(uint8_t code);

// ---- V9 trailer -------------------------------------------------------------------------
struct tSOAV9Fields {
  uint8_t RecordType = 0;  // 0x89 when preset, 9 after an unpack
  char RunType = ' ';
  int32_t RunDate = 0;
  std::string ReinsurerFEIN;  // 9
  std::string CompanyFEIN;    // 9
  std::string TreatyCode;     // 10
  int32_t ValuationDate = 0;
  std::string CurrencyIdentifier;  // 3
  char CurrencyScale = ' ';
  int32_t RecordCount = 0;
  std::string Filler;  // 50
  bool operator==(const tSOAV9Fields&) const = default;
};

class tSOAV9Class : public tSOAVLClass {
 public:
  using tSOAVLClass::tSOAVLClass;
  tSOAV9Fields Data;
  struct {
    tFieldRef RecordType, RunType, RunDate, ValuationDate, ReinsurerFEIN, CompanyFEIN, TreatyCode,
        CurrencyIdentifier, CurrencyScale, RecordCount, Filler;
  } Ref{};
  uint8_t FillerWidth = 50;

  void SetLayout(uint16_t version);
  static void UnpackBinary(tSOARecord& record);
  static void PackBinary(tSOARecord& record);
  static void UnpackText(tSOARecord& record);
  static void PackText(tSOARecord& record);
};
