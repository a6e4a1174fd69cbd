// The four records of the SOA transaction file: T1 statement header, T2
// insured, T3 coverage transaction, T9 trailer. Each record object holds its
// decoded fields (one plain struct, copied whole from an input object to an
// output object by the conversion program), its record image, one field
// reference per field and the layout of its version and encoding.
//
// Binary encoding (positions from 1; little-endian numbers):
//   T1 v0 (150): type 1, run date 2, reins FEIN 6, company FEIN 15, treaty 24,
//      beginning 34, ending 38, currency 42, scale 45, ceding code 46,
//      reinsurer code 48, filler 101-150.
//   T1 v1, v2 (170): type 1, version 2, record length 4, run date 6, run time
//      10, FEINs 14 and 23, treaty 32, dates 42 and 46, currency 50, scale 53,
//      codes 54 and 56, program versions 58 and 62, user 66, program code 69,
//      office 77, region 87, packed CF key 95, business type 104, filler 105,
//      four configuration values 155-170.
//   T2 v0 (150), v1 (213), v2 (223: status flags 214-223); T3 v0 (150),
//   v1 (272), v2 (275: packed beginning paid-to date 273-275); T9 v0 (135:
//   count 102, five 6-byte reals 106-135), v1 and higher (85: count 2, reals
//   6-35, filler 36-85). The layout routines below give every position.
// Text encoding: lines of 500 characters, "T1" .. "T9" in positions 1-2, CR LF
// in 499-500 when SOAOptions.LineEnds is set; the T1 version digit at 141.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/fieldcodecs.h"
#include "core/names.h"
#include "files/disability.h"
#include "records/soaframework.h"

class tN7SOATXClass;

// The layout position counter of the transaction records.
extern tLayoutCounter SOATXLayoutCounter;

// What the header fill and the trailer totals read of the transaction
// database's records (X1 header, X2 insured, X4 share) and of the selected
// company. The transaction database writer fills it; in programs without
// one it stays empty.
struct tSOATXSource {
  // X1 header record.
  int32_t StatementDate = 0;
  int32_t RunDate = 0;           // yyyymmdd
  int32_t RunTime = 0;           // hhmmss
  std::string ProgramVersion;    // 4 characters, without the dot
  std::string UserCode;          // 3 characters
  uint8_t BusinessType = 0;      // 0-3
  std::string ProcessingOffice;  // 10 characters
  std::string ProcessingRegion;  // 8 characters
  std::string CFKey;             // 12 characters
  int32_t ConfigurationValues[4] = {0, 0, 0, 0};
  // X2 insured record.
  std::string CurrencyText;
  // X4 share record (the current one).
  std::string TreatyCode;     // 10 characters
  std::string ReinsurerCode;  // 2 characters
  int32_t Amount8 = 0;        // share of premium piece 11, whole cents
  int32_t Amount9 = 0;        // share of premium piece 4, whole cents
  int32_t Amount11 = 0;       // share of premium piece 12, whole cents
  // The selected company's 9-character company number (the reinsurer's
  // FEIN), the run's company FEIN and beginning date (never set here).
  std::string CompanyNumber;
  std::string CompanyFEIN;
  int32_t BeginningDate = 0;
};
extern tSOATXSource SOATXSource;

// Kept from the last binary T2 read, for the records that follow it (one set
// for the whole process).
struct tSOATXLastInsured {
  uint8_t KeyNumber5 = 0;
  uint8_t KeyNumber3 = 0;
  char UnderwritingClass = ' ';
};
extern tSOATXLastInsured SOATXLastInsured;

// Base of the four record classes.
class tSOATXClass : public tSOARecord {
 public:
  tSOATXClass(const char* recordName, tN7SOATXClass* owner) : tSOARecord(recordName), Owner(owner) {}
  tN7SOATXClass* Owner;
  // "T" + the type digit in a text record's first two positions.
  void PutTextType(tFieldRef ref, uint8_t type);
  // The type digit of a text record.
  uint8_t GetTextType(tFieldRef ref) const;
  // CR LF at positions 499-500 when SOAOptions.LineEnds is set.
  void PutLineEnd();
  // The 5-bit key number of a text record: blank is 0, two digits their
  // number, else the base-62 digit in the second character (the form of
  // 10-character policy numbers).
  uint8_t GetTextKeyNumber5(tFieldRef ref) const;
};

// ---- T1 statement header ------------------------------------------------------
struct tSOAT1Fields {
  uint8_t RecordType = 1;
  uint16_t RecordLength = 0;   // the file record length
  uint16_t FormatVersion = 0;
  std::string ProgramCode;     // 8
  int32_t ConfigurationValues[4] = {0, 0, 0, 0};
  int32_t RunDate = 0;
  int32_t RunTime = 0;         // hhmmss
  std::string ReinsFEIN;       // 9
  std::string CompanyFEIN;     // 9
  std::string TreatyCode;      // 10
  int32_t BeginningDate = 0;
  int32_t EndingDate = 0;
  uint8_t ProcessingType = 3;  // business type 0-3
  std::string CurrencyIdentifier;  // 3
  char CurrencyScale = '0';
  std::string CedingCompanyCode;   // 2
  std::string ReinsurerCode;       // 2
  std::string SourceProgramVersion;  // 4
  std::string SOAProgramVersion;     // 4
  std::string ReinsuranceFiller;     // 50
  std::string CFKey;                 // 12
  std::string User;                  // 3
  std::string ProcessingOffice;      // 10
  std::string ProcessingRegion;      // 8
  bool operator==(const tSOAT1Fields&) const = default;
};

class tSOAT1Class : public tSOATXClass {
 public:
  using tSOATXClass::tSOATXClass;
  tSOAT1Fields Data;
  struct {
    tFieldRef RecordType, FormatVersion, RecordLength, RunDate, RunTime, ReinsFEIN, CompanyFEIN, TreatyCode,
        BeginningDate, EndingDate, CurrencyIdentifier, CurrencyScale, CedingCompanyCode, ReinsurerCode,
        SourceProgramVersion, SOAProgramVersion, User, ProgramCode, ProcessingOffice, ProcessingRegion, CFKey,
        ProcessingType, ReinsuranceFiller, ConfigurationValues;
  } Ref{};

  // Registers the routines of the encoding and lays out the version; a
  // version above 2 is written to the log and gets the newest layout.
  void SetLayout(uint16_t version);
  // Fills a new header from the transaction database's records, the company
  // and the program (SOATXSource, SOAOptions, ProgramInfo).
  void ProcessData();
  static void UnpackBinary(tSOARecord& record);
  static void PackBinary(tSOARecord& record);
  static void UnpackText(tSOARecord& record);
  static void PackText(tSOARecord& record);
};

// ---- T2 insured ------------------------------------------------------------------
struct tSOAT2Fields {
  uint8_t RecordType = 2;
  std::string PolicyNumber;  // 15
  tKeySuffix KeySuffix;      // KeyByte12 the 5-bit, KeyByte13 the 3-bit key number
  uint8_t PolicyNumberWidth = 15;
  uint8_t InsuredSequenceNumber = 0;
  bool JointIndicator = false;
  std::string NamePrefix;  // 15
  tNameRecord Name;        // first 15, middle 10, last 20, suffix 20
  std::string FullName;    // 50
  int32_t Birthdate = 0;
  char Sex = ' ';
  std::string PlaceOfBirth;      // 2
  std::string PlaceOfResidence;  // 2
  char CanadianIndicator = ' ';
  std::string SocialSecurityNumber;  // 9
  std::string CedingCompanyControl;  // 25
  char ProductionBonusEligibility = ' ';
  char AgeBasis = ' ';
  char UnderwritingClass = ' ';
  char SmokerHabit = ' ';
  char MedicalNonMed = ' ';
  std::string IssueType;  // 2
  char AutoFacOblig = ' ';
  std::string ReinsuranceFiller;  // 50
  std::string AssumedTreaty;      // 10
  std::string AliasID;            // 20
  std::string LifeIndexNumber;    // 20
  tFlagGroup StatusFlags{};       // status code and sub-code
  bool operator==(const tSOAT2Fields&) const = default;
};

class tSOAT2Class : public tSOATXClass {
 public:
  using tSOATXClass::tSOATXClass;
  tSOAT2Fields Data;
  uint8_t LayoutPolicyWidth = 15;  // 10 in the version 0 layouts, 15 otherwise
  struct {
    tFieldRef RecordType, PolicyNumber, KeyNumber5, KeyNumber3, InsuredSequenceNumber, JointIndicator, NameZero,
        LastName, FirstName, MiddleName, NameSuffix, Birthdate, Sex, PlaceOfBirth, PlaceOfResidence,
        CanadianIndicator, SocialSecurityNumber, CedingCompanyControl, ProductionBonusEligibility, AgeBasis,
        UnderwritingClass, SmokerHabit, MedicalNonMed, IssueType, AutoFacOblig, AssumedTreaty, LifeIndexNumber,
        AliasID, ReinsuranceFiller, StatusFlags;
  } Ref{};
  uint8_t LastNameWidth = 20;
  uint8_t CedingControlWidth = 15;
  // Whether a read makes FullName from the name parts (what the viewer and
  // the reports show); a reader that never looks at it (the conversion,
  // which writes the parts) turns it off.
  bool MakesFullName = true;
  // The values Pack writes: Data, or those of another insured record named
  // here (a copy of a statement packs straight from the record it read,
  // without copying the values first).
  const tSOAT2Fields* PackSource = nullptr;
  const tSOAT2Fields& PackData() const { return PackSource ? *PackSource : Data; }

  void SetLayout(uint16_t version);
  static void UnpackBinary(tSOARecord& record);
  static void PackBinary(tSOARecord& record);
  static void UnpackText(tSOARecord& record);
  static void PackText(tSOARecord& record);
};

// ---- T3 coverage transaction ---------------------------------------------------------
struct tSOAT3Fields {
  uint8_t RecordType = 3;
  uint8_t LayoutVersion = 0;
  std::string PolicyNumber;  // 25
  uint8_t KeyNumber5 = 0;
  uint8_t KeyNumber3 = 0;
  uint8_t PolicyNumberWidth = 15;
  bool BinaryFlag = false;
  uint8_t InsuredSequenceNumber = 0;
  std::string PlanCode;                 // 10
  int32_t PremiumTaxReimbursement = 0;  // cents
  uint8_t CoverageSequenceNumber = 0;
  uint8_t CoverageRiskType = 0;
  int32_t TransactionProcessDate = 0;
  std::string TransactionCode;  // 2
  int32_t TransactionEffectiveDate = 0;
  char ReinsuranceMethod = ' ';
  char ULDBOption = ' ';
  uint16_t TableRating = 0;
  uint8_t FlatExtra1Years = 0;
  uint16_t FlatExtra1 = 0;  // hundredths
  uint8_t FlatExtra2Years = 0;
  uint16_t FlatExtra2 = 0;
  char SmokerRateIndicator = ' ';
  uint8_t IssueAge = 0;
  uint8_t JointIssueAge = 0;
  int32_t PolicyDate = 0;
  uint8_t AttainedAge = 0;
  uint8_t ReinsuranceDuration = 0;
  int32_t DirectFaceAmount = 0;
  int32_t ReinsuredFaceAmount = 0;  // negative for a reversal
  int32_t ReinsuredAmountAtRisk = 0;
  char RetentionIndicator = ' ';
  char ReinsurancePremiumType = ' ';
  char ReinsurancePremiumMode = ' ';
  int32_t AnnualTotalGrossPremium = 0;  // cents, as all amounts below
  int32_t ModalGrossStandardPremium = 0;
  int32_t ModalGrossSubstandardPremium = 0;
  int32_t ModalGrossFlatExtraPremium = 0;
  int32_t ModalStandardAllowance = 0;
  int32_t ModalSubstandardAllowance = 0;
  int32_t ModalFlatExtraAllowance = 0;
  int32_t ReinsurancePolicyFee = 0;
  int16_t AdministrativeFee = 0;
  int32_t LifeCashValue = 0;
  int32_t LifeDividends = 0;
  int32_t LifeLapseChargeBack = 0;
  int32_t LifeRecaptureFee = 0;
  int32_t PolicyLoanInterest = 0;
  int32_t BeginningReinsurancePaidToDate = 0;
  int32_t ReinsurancePaidToDate = 0;
  int32_t OriginalPolicyDate = 0;
  std::string PreviousPolicyNumber;  // 25
  tDisabilityRecord Disability;
  char MaturityExpiryCode = ' ';
  uint8_t MaturityExpiryAge = 0;
  uint8_t ReinsuranceSequence = 0;
  std::string ClientCoverageID;  // 50
  std::string InsuranceType = "  ";
  std::string TreatyKey;  // 9
  uint8_t Reentry = 0;    // 0-3
  std::string ReinsuranceFiller;  // 50
  bool operator==(const tSOAT3Fields&) const = default;
};

class tSOAT3Class : public tSOATXClass {
 public:
  using tSOATXClass::tSOATXClass;
  tSOAT3Fields Data;
  uint8_t LayoutPolicyWidth = 15;  // taken from the T2 layout for binary files
  struct tRefs {
    tFieldRef RecordType, PolicyNumber, BeginningPaidToDate, DisabilityKind, FeeHigh, KeyNumber5, KeyNumber3,
        InsuredSequenceNumber, PlanCode, PremiumTaxReimbursement, DisabilityBenefit, CoverageSequenceNumber,
        CoverageRiskType, TransactionProcessDate, TransactionCode, TransactionEffectiveDate, ReinsuranceMethod,
        ULDBOption, TableRating, FlatExtra1, FlatExtra1Years, FlatExtra2, FlatExtra2Years, SmokerRateIndicator,
        IssueAge, JointIssueAge, PolicyDate, AttainedAge, ReinsuranceDuration, DirectFaceAmount,
        ReinsuredFaceAmount, ReinsuredAmountAtRisk, RetentionIndicator, ReinsurancePremiumType,
        ReinsurancePremiumMode, AnnualTotalGrossPremium, ModalGrossStandardPremium, ModalGrossSubstandardPremium,
        ModalGrossFlatExtraPremium, ModalStandardAllowance, ModalSubstandardAllowance, ModalFlatExtraAllowance,
        ReinsurancePolicyFee, AdministrativeFee, LifeCashValue, LifeDividends, LifeLapseChargeBack,
        LifeRecaptureFee, PolicyLoanInterest, ReinsurancePaidToDate, OriginalPolicyDate, PreviousPolicyNumber,
        DisabilityCode, DisabilityElimination, DisabilityNumber, FlagByte, MaturityExpiryCode, MaturityExpiryAge,
        ReinsuranceSequence, ReinsuranceSequence446, ClientCoverageID, InsuranceType1, InsuranceType2, TreatyKey,
        Reentry, ReinsuranceFiller;
  } Ref{};
  // The fields a text record's decode reads, for a reader that shows a few
  // of them: those whose place here is not 0 (the disability fields as one,
  // by DisabilityCode); every field when null. The others keep the values
  // they hold. A binary record is always decoded whole (its fields cost
  // next to nothing).
  const tRefs* Wanted = nullptr;
  // The values Pack writes: Data, or those of another coverage record named
  // here (as the insured record's PackSource).
  const tSOAT3Fields* PackSource = nullptr;
  const tSOAT3Fields& PackData() const { return PackSource ? *PackSource : Data; }

  void SetLayout(uint16_t version);
  // The positions of the binary and the text layout of a version.
  void LayOutBinary(uint16_t version);
  void LayOutText(uint16_t version);
  // The 3-character period text of period 1 or 2 of the disability record:
  // the period right-aligned in 3 characters, its first character replaced
  // by the period's kind letter.
  void PutPeriodText(int period);
  static void UnpackBinary(tSOARecord& record);
  static void PackBinary(tSOARecord& record);
  static void UnpackText(tSOARecord& record);
  static void PackText(tSOARecord& record);

 private:
  // Decodes the binary disability fields into Data.Disability. Records in a
  // row mostly carry the same ones: the last fields read and what they gave
  // are kept, and the same fields again give the same record.
  void UnpackDisability();
  using tDisabilityKey = std::array<uint8_t, 8>;
  tDisabilityKey disabilityKey_{};
  bool disabilityKnown_ = false;
  tDisabilityRecord disabilityDecoded_;
  // A binary date as AddMonths(date, 0) makes it valid. A statement's dates
  // repeat from record to record: the last effective and paid-to dates read
  // are kept with the valid dates made of them.
  struct tDateSeen {
    bool Known = false;
    int32_t Date = 0;
    int32_t Valid = 0;
  };
  static int32_t ValidDate(tDateSeen& seen, int32_t date);
  tDateSeen effectiveDateSeen_;
  tDateSeen paidToDateSeen_;
};

// ---- T9 trailer -----------------------------------------------------------------------
struct tSOAT9Fields {
  uint8_t RecordType = 9;
  int32_t RecordCount = 0;
  double FinalReinsPremTotal = 0;  // currency units
  double OtherTotAmts1 = 0;
  double OtherTotAmts2 = 0;
  double OtherTotAmts3 = 0;
  double FinalReinsTotalAmtDue = 0;
  // Copies of the T1 fields of the same names.
  int32_t RunDate = 0;
  int32_t RunTime = 0;
  std::string ReinsFEIN, CompanyFEIN, TreatyCode;
  int32_t BeginningDate = 0;
  int32_t EndingDate = 0;
  std::string CurrencyIdentifier;
  char CurrencyScale = '0';
  std::string CedingCompanyCode, ReinsurerCode;
  std::string ReinsuranceFiller;  // 50
  bool operator==(const tSOAT9Fields&) const = default;
};

class tSOAT9Class : public tSOATXClass {
 public:
  using tSOATXClass::tSOATXClass;
  tSOAT9Fields Data;
  // Records written since the last T3 (kept outside the decoded fields).
  int64_t RecordsSinceLastT3 = 0;
  struct {
    tFieldRef RecordType, RecordCount, FinalReinsPremTotal, OtherTotAmts1, OtherTotAmts2, OtherTotAmts3,
        FinalReinsTotalAmtDue, RunDate, ReinsFEIN, CompanyFEIN, TreatyCode, BeginningDate, EndingDate,
        CurrencyIdentifier, CurrencyScale, ReinsuranceFiller;
  } Ref{};

  void SetLayout(uint16_t version);
  // Adds a written T3's premiums less allowances plus the fee (whole cents,
  // 64-bit) to the totals, moves the records written since the last T3 into
  // the record count, and takes the X4 shares of premium pieces 11 and 12
  // from the other totals.
  void AddPolicyToGrandTotals(const tSOAT3Fields& t3);
  // Run date, time, FEINs, treaty, dates, currency and codes from the T1 of
  // the same container.
  void CopyHeaderFromT1();
  static void UnpackBinary(tSOARecord& record);
  static void PackBinary(tSOARecord& record);
  static void UnpackText(tSOARecord& record);
  static void PackText(tSOARecord& record);
};

// Writes the version message to the log: "Invalid filetype or version for
// Electronic files.  FileType:" + kind text + " Version:" + version + ...
void LogUnsupportedVersion(uint8_t kind, uint16_t version);
