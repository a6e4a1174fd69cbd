/*
 * Prints decoded transaction records by way of constant tables, in which a row pairs a label with
 * a function that formats one field. The four Describe functions hand one or more of these tables
 * to DescribeByRows, so the order of the tables, and of the rows in them, is the order of the
 * output. The file dump wraps SOATX in a set of callbacks for DumpSOAFile. Those callbacks and
 * DescribeRecordOfKind work on that one global container, so a record must be described before the
 * next one of its kind is read over it.
 */
#include "records/soatxdump.h"

#include "records/soafiledump.h"
#include "records/soatx.h"

namespace {

using namespace dumpform;

// The run and the treaty, which the header and the trailer both carry.
template <class D>
constexpr tDumpRow<D> kRunAndTreaty[] = {
    {"RunDate", Number<&D::RunDate>},
    {"RunTime", Number<&D::RunTime>},
    {"ReinsFEIN", Quoted<&D::ReinsFEIN>},
    {"CompanyFEIN", Quoted<&D::CompanyFEIN>},
    {"TreatyCode", Quoted<&D::TreatyCode>},
    {"BeginningDate", Number<&D::BeginningDate>},
    {"EndingDate", Number<&D::EndingDate>},
};

// The currency and the two company codes, in both as well.
template <class D>
constexpr tDumpRow<D> kCurrencyAndCodes[] = {
    {"CurrencyIdentifier", Quoted<&D::CurrencyIdentifier>},
    {"CurrencyScale", Letter<&D::CurrencyScale>},
    {"CedingCompanyCode", Quoted<&D::CedingCompanyCode>},
    {"ReinsurerCode", Quoted<&D::ReinsurerCode>},
};

// The row for an array field, which needs a function of its own. The values are joined by single
// blanks, zeros included, so a header that never had any set gives "0 0 0 0".
std::string ConfigurationValuesText(const tSOAT1Fields& d) {
  std::string text;
  // The parentheses matter: + binds tighter than ?:, so without them the first pass would add only
  // "", the text would stay empty, and every later pass would do the same.
  for (int32_t v : d.ConfigurationValues) text += (text.empty() ? "" : " ") + std::to_string(v);
  return text;
}

namespace header {
using D = tSOAT1Fields;
// The header's rows are split over three tables because the tables shared with the trailer come
// between them; DescribeT1 puts the pieces together.
constexpr tDumpRow<D> kStart[] = {
    {"RecordType", Whole<&D::RecordType>},
    {"RecordLength", Number<&D::RecordLength>},
    {"FormatVersion", Number<&D::FormatVersion>},
    {"ProgramCode", Quoted<&D::ProgramCode>},
    {"ConfigurationValues", ConfigurationValuesText},
};
// A table of one row, since this field stands between the two shared tables.
constexpr tDumpRow<D> kBusiness[] = {{"ProcessingType", Whole<&D::ProcessingType>}};
constexpr tDumpRow<D> kEnd[] = {
    {"SourceProgramVersion", Quoted<&D::SourceProgramVersion>},
    {"SOAProgramVersion", Quoted<&D::SOAProgramVersion>},
    {"ReinsuranceFiller", Quoted<&D::ReinsuranceFiller>},
    {"CFKey", Quoted<&D::CFKey>},
    {"User", Quoted<&D::User>},
    {"ProcessingOffice", Quoted<&D::ProcessingOffice>},
    {"ProcessingRegion", Quoted<&D::ProcessingRegion>},
};
}  // namespace header

// Each form is quoted separately, so blanks at the end of one form can't be confused with the
// blank that separates it from the next.
std::string KeySuffixFormsText(const tSOAT2Fields& d) {
  return QuoteBytes(d.KeySuffix.Form1) + " " + QuoteBytes(d.KeySuffix.Form2) + " " + QuoteBytes(d.KeySuffix.Form3);
}

// Gives the status flags twice: first each byte as a decimal number, then the whole group as
// quoted text.
std::string StatusFlagsText(const tSOAT2Fields& d) {
  std::string flags;
  // to_string takes the byte as an integer, so a flag holding the character 'A' appears here as
  // 65; the letter itself can only show in the quoted part.
  for (uint8_t b : d.StatusFlags) flags += (flags.empty() ? "" : " ") + std::to_string(b);
  return flags + " " + QuoteBytes(FlagsText(d.StatusFlags));
}

namespace insured {
using D = tSOAT2Fields;
using K = tKeySuffix;
using N = tNameRecord;
// Rows with two member pointers reach through a nested struct to one of its members. The key
// numbers lie in the key suffix under other names: KeyNumber5 prints KeyByte12 and KeyNumber3
// prints KeyByte13.
constexpr tDumpRow<D> kRows[] = {
    {"RecordType", Whole<&D::RecordType>},
    {"PolicyNumber", Quoted<&D::PolicyNumber>},
    {"KeyNumber5", Whole<&D::KeySuffix, &K::KeyByte12>},
    {"KeyNumber3", Whole<&D::KeySuffix, &K::KeyByte13>},
    {"KeySuffixForms", KeySuffixFormsText},
    {"PolicyNumberWidth", Whole<&D::PolicyNumberWidth>},
    {"InsuredSequenceNumber", Whole<&D::InsuredSequenceNumber>},
    {"JointIndicator", YesNo<&D::JointIndicator>},
    {"NamePrefix", Quoted<&D::NamePrefix>},
    {"FirstName", Quoted<&D::Name, &N::FirstName>},
    {"MiddleName", Quoted<&D::Name, &N::MiddleName>},
    {"LastName", Quoted<&D::Name, &N::LastName>},
    {"NameSuffix", Quoted<&D::Name, &N::NameSuffix>},
    {"FullName", Quoted<&D::FullName>},
    {"Birthdate", Number<&D::Birthdate>},
    {"Sex", Letter<&D::Sex>},
    {"PlaceOfBirth", Quoted<&D::PlaceOfBirth>},
    {"PlaceOfResidence", Quoted<&D::PlaceOfResidence>},
    {"CanadianIndicator", Letter<&D::CanadianIndicator>},
    {"SocialSecurityNumber", Quoted<&D::SocialSecurityNumber>},
    {"CedingCompanyControl", Quoted<&D::CedingCompanyControl>},
    {"ProductionBonusEligibility", Letter<&D::ProductionBonusEligibility>},
    {"AgeBasis", Letter<&D::AgeBasis>},
    {"UnderwritingClass", Letter<&D::UnderwritingClass>},
    {"SmokerHabit", Letter<&D::SmokerHabit>},
    {"MedicalNonMed", Letter<&D::MedicalNonMed>},
    {"IssueType", Quoted<&D::IssueType>},
    {"AutoFacOblig", Letter<&D::AutoFacOblig>},
    {"ReinsuranceFiller", Quoted<&D::ReinsuranceFiller>},
    {"AssumedTreaty", Quoted<&D::AssumedTreaty>},
    {"AliasID", Quoted<&D::AliasID>},
    {"LifeIndexNumber", Quoted<&D::LifeIndexNumber>},
    {"StatusFlags", StatusFlagsText},
};
}  // namespace insured

namespace coverage {
using D = tSOAT3Fields;
using Dis = tDisabilityRecord;
// Here the key numbers are plain fields, unlike those of the insured record. Amounts are whole
// cents and flat extras hundredths, held as integers, so they take Number and not the Decimals
// form of the trailer totals. The "Disability." prefix marks members of the nested disability
// record.
constexpr tDumpRow<D> kRows[] = {
    {"RecordType", Whole<&D::RecordType>},
    {"LayoutVersion", Whole<&D::LayoutVersion>},
    {"PolicyNumber", Quoted<&D::PolicyNumber>},
    {"KeyNumber5", Whole<&D::KeyNumber5>},
    {"KeyNumber3", Whole<&D::KeyNumber3>},
    {"PolicyNumberWidth", Whole<&D::PolicyNumberWidth>},
    {"BinaryFlag", YesNo<&D::BinaryFlag>},
    {"InsuredSequenceNumber", Whole<&D::InsuredSequenceNumber>},
    {"PlanCode", Quoted<&D::PlanCode>},
    {"PremiumTaxReimbursement", Number<&D::PremiumTaxReimbursement>},
    {"CoverageSequenceNumber", Whole<&D::CoverageSequenceNumber>},
    {"CoverageRiskType", Whole<&D::CoverageRiskType>},
    {"TransactionProcessDate", Number<&D::TransactionProcessDate>},
    {"TransactionCode", Quoted<&D::TransactionCode>},
    {"TransactionEffectiveDate", Number<&D::TransactionEffectiveDate>},
    {"ReinsuranceMethod", Letter<&D::ReinsuranceMethod>},
    {"ULDBOption", Letter<&D::ULDBOption>},
    {"TableRating", Number<&D::TableRating>},
    {"FlatExtra1Years", Whole<&D::FlatExtra1Years>},
    {"FlatExtra1", Number<&D::FlatExtra1>},
    {"FlatExtra2Years", Whole<&D::FlatExtra2Years>},
    {"FlatExtra2", Number<&D::FlatExtra2>},
    {"SmokerRateIndicator", Letter<&D::SmokerRateIndicator>},
    {"IssueAge", Whole<&D::IssueAge>},
    {"JointIssueAge", Whole<&D::JointIssueAge>},
    {"PolicyDate", Number<&D::PolicyDate>},
    {"AttainedAge", Whole<&D::AttainedAge>},
    {"ReinsuranceDuration", Whole<&D::ReinsuranceDuration>},
    {"DirectFaceAmount", Number<&D::DirectFaceAmount>},
    {"ReinsuredFaceAmount", Number<&D::ReinsuredFaceAmount>},
    {"ReinsuredAmountAtRisk", Number<&D::ReinsuredAmountAtRisk>},
    {"RetentionIndicator", Letter<&D::RetentionIndicator>},
    {"ReinsurancePremiumType", Letter<&D::ReinsurancePremiumType>},
    {"ReinsurancePremiumMode", Letter<&D::ReinsurancePremiumMode>},
    {"AnnualTotalGrossPremium", Number<&D::AnnualTotalGrossPremium>},
    {"ModalGrossStandardPremium", Number<&D::ModalGrossStandardPremium>},
    {"ModalGrossSubstandardPremium", Number<&D::ModalGrossSubstandardPremium>},
    {"ModalGrossFlatExtraPremium", Number<&D::ModalGrossFlatExtraPremium>},
    {"ModalStandardAllowance", Number<&D::ModalStandardAllowance>},
    {"ModalSubstandardAllowance", Number<&D::ModalSubstandardAllowance>},
    {"ModalFlatExtraAllowance", Number<&D::ModalFlatExtraAllowance>},
    {"ReinsurancePolicyFee", Number<&D::ReinsurancePolicyFee>},
    {"AdministrativeFee", Number<&D::AdministrativeFee>},
    {"LifeCashValue", Number<&D::LifeCashValue>},
    {"LifeDividends", Number<&D::LifeDividends>},
    {"LifeLapseChargeBack", Number<&D::LifeLapseChargeBack>},
    {"LifeRecaptureFee", Number<&D::LifeRecaptureFee>},
    {"PolicyLoanInterest", Number<&D::PolicyLoanInterest>},
    {"BeginningReinsurancePaidToDate", Number<&D::BeginningReinsurancePaidToDate>},
    {"ReinsurancePaidToDate", Number<&D::ReinsurancePaidToDate>},
    {"OriginalPolicyDate", Number<&D::OriginalPolicyDate>},
    {"PreviousPolicyNumber", Quoted<&D::PreviousPolicyNumber>},
    {"Disability.Present", Whole<&D::Disability, &Dis::Present>},
    {"Disability.PeriodIndicator", Whole<&D::Disability, &Dis::PeriodIndicator>},
    {"Disability.OccupationClass", Quoted<&D::Disability, &Dis::OccupationClass>},
    {"Disability.BenefitKind1", Letter<&D::Disability, &Dis::BenefitKind1>},
    {"Disability.BenefitKind2", Letter<&D::Disability, &Dis::BenefitKind2>},
    {"Disability.BenefitPeriod1", Whole<&D::Disability, &Dis::BenefitPeriod1>},
    {"Disability.BenefitPeriod2", Whole<&D::Disability, &Dis::BenefitPeriod2>},
    {"Disability.EliminationPeriod", Number<&D::Disability, &Dis::EliminationPeriod>},
    {"Disability.BenefitText1", Quoted<&D::Disability, &Dis::BenefitText1>},
    {"Disability.BenefitText2", Quoted<&D::Disability, &Dis::BenefitText2>},
    {"Disability.EliminationText", Quoted<&D::Disability, &Dis::EliminationText>},
    {"Disability.EliminationDigits", Quoted<&D::Disability, &Dis::EliminationDigits>},
    {"MaturityExpiryCode", Letter<&D::MaturityExpiryCode>},
    {"MaturityExpiryAge", Whole<&D::MaturityExpiryAge>},
    {"ReinsuranceSequence", Whole<&D::ReinsuranceSequence>},
    {"ClientCoverageID", Quoted<&D::ClientCoverageID>},
    {"InsuranceType", Quoted<&D::InsuranceType>},
    {"TreatyKey", Quoted<&D::TreatyKey>},
    {"Reentry", Whole<&D::Reentry>},
    {"ReinsuranceFiller", Quoted<&D::ReinsuranceFiller>},
};
}  // namespace coverage

namespace trailer {
using D = tSOAT9Fields;
constexpr tDumpRow<D> kTotals[] = {
    {"RecordType", Whole<&D::RecordType>},
    {"RecordCount", Number<&D::RecordCount>},
    {"FinalReinsPremTotal", Decimals<6, &D::FinalReinsPremTotal>},
    {"OtherTotAmts1", Decimals<6, &D::OtherTotAmts1>},
    {"OtherTotAmts2", Decimals<6, &D::OtherTotAmts2>},
    {"OtherTotAmts3", Decimals<6, &D::OtherTotAmts3>},
    {"FinalReinsTotalAmtDue", Decimals<6, &D::FinalReinsTotalAmtDue>},
};
// Kept apart from the totals because the shared tables come before the filler.
constexpr tDumpRow<D> kEnd[] = {{"ReinsuranceFiller", Quoted<&D::ReinsuranceFiller>}};
}  // namespace trailer

// Takes the fields from the record object that belongs to the kind, so the kind must be that of
// the record just read; another one would print values left from an earlier record. Any other kind
// gives an empty list, and so no field lines.
std::vector<std::string> DescribeRecordOfKind(tSOARecordKind kind) {
  switch (kind) {
    case tSOARecordKind::Header: return DescribeT1(SOATX.T1->Data);
    case tSOARecordKind::Insured: return DescribeT2(SOATX.T2->Data);
    case tSOARecordKind::Detail: return DescribeT3(SOATX.T3->Data);
    case tSOARecordKind::Trailer: return DescribeT9(SOATX.T9->Data);
    default: return {};
  }
}

// In the order header, insured, detail, trailer, with the last name for anything else. The
// position is not the record's type digit: "T9" is at index 3, and 9 would lie outside the array.
constexpr const char* kKindNames[5] = {"T1", "T2", "T3", "T9", "other"};

}  // namespace

// Five tables make 24 lines, one for each member of tSOAT1Fields. A member added to the struct
// does not show until a row is added, and a shared row needs a member of the same name in both the
// header and the trailer.
std::vector<std::string> DescribeT1(const tSOAT1Fields& d) {
  return DescribeByRows<tSOAT1Fields>({header::kStart, kRunAndTreaty<tSOAT1Fields>, header::kBusiness,
                                       kCurrencyAndCodes<tSOAT1Fields>, header::kEnd},
                                      d);
}

// One table covers the whole record, as nothing in it is shared with another record type.
std::vector<std::string> DescribeT2(const tSOAT2Fields& d) { return DescribeByRows<tSOAT2Fields>({insured::kRows}, d); }

std::vector<std::string> DescribeT3(const tSOAT3Fields& d) {
  return DescribeByRows<tSOAT3Fields>({coverage::kRows}, d);
}

// The record type, count and totals come first, then the two shared tables, which hold the values
// copied from the header, and last the filler: 19 lines in all.
std::vector<std::string> DescribeT9(const tSOAT9Fields& d) {
  return DescribeByRows<tSOAT9Fields>(
      {trailer::kTotals, kRunAndTreaty<tSOAT9Fields>, kCurrencyAndCodes<tSOAT9Fields>, trailer::kEnd}, d);
}

int DumpSOATXFile(const std::string& path, std::ostream& out) {
  // The members are filled by position, so their order must follow the declaration of
  // tSOADumpFamily. The lambdas capture nothing and read SOATX when they are called, not when the
  // family is built, so the version is that of the file's own header only after that header has
  // been read.
  const tSOADumpFamily family{
      SOATX,
      kKindNames,
      [](const std::string& posix) { SOATX.OpenTXFiles(false, true, 0, posix); },
      [] { return int64_t(SOATX.T1->Data.FormatVersion); },
      [] { return int64_t(SOATX.RecordLength()); },
      [] { SOATX.ResetFile(); },
      DescribeRecordOfKind,
  };
  // The family is a local object, so it can serve only while this call runs.
  return DumpSOAFile(family, path, out);
}
