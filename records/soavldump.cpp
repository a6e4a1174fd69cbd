/*
 * Turns decoded valuation records into text lines and connects the valuation file to the dump
 * routine DumpSOAFile. One table per record type pairs a printed name with a formatter bound to a
 * field, and the Describe functions run a table over a field struct. For a whole file,
 * DumpSOAVLFile passes callbacks that work on the process-wide SOAVL object: opening decodes the
 * V1, resetting goes back to the first record, and DescribeRecordOfKind takes its fields from
 * SOAVL's record objects. A dump therefore replaces whatever SOAVL held before.
 */
#include "records/soavldump.h"

#include "records/dumpforms.h"
#include "records/soafiledump.h"
#include "records/soavl.h"

namespace {

using namespace dumpform;

namespace header {
using D = tSOAV1Fields;
// Row order is output order and follows tSOAV1Fields, so a field added to the struct stays out of
// the dump until it gets a row. The formatter goes with the field's type: Whole for uint8_t,
// Number for wider integers, Letter for a single char, Quoted for strings. The other three tables
// keep the same pairing.
constexpr tDumpRow<D> kRows[] = {
    {"RecordType", Whole<&D::RecordType>},
    {"FormatVersion", Number<&D::FormatVersion>},
    {"FileRecordLength", Number<&D::FileRecordLength>},
    {"RunType", Letter<&D::RunType>},
    {"RunDate", Number<&D::RunDate>},
    {"ValuationDate", Number<&D::ValuationDate>},
    {"ReinsurerFEIN", Quoted<&D::ReinsurerFEIN>},
    {"CompanyFEIN", Quoted<&D::CompanyFEIN>},
    {"TreatyCode", Quoted<&D::TreatyCode>},
    {"CurrencyIdentifier", Quoted<&D::CurrencyIdentifier>},
    {"CurrencyScale", Letter<&D::CurrencyScale>},
    {"CedingCompanyCode", Quoted<&D::CedingCompanyCode>},
    {"ReinsurerCode", Quoted<&D::ReinsurerCode>},
    {"VL01Version", Quoted<&D::VL01Version>},
    {"VL02Version", Quoted<&D::VL02Version>},
    {"UserID", Quoted<&D::UserID>},
    {"ProcessingOffice", Quoted<&D::ProcessingOffice>},
    {"Region", Quoted<&D::Region>},
    {"ProcessingType", Whole<&D::ProcessingType>},
    {"CFKey", Quoted<&D::CFKey>},
    {"RegionAndCompanyKey", Quoted<&D::RegionAndCompanyKey>},
    {"Filler", Quoted<&D::Filler>},
};
}  // namespace header

namespace insured {
using D = tSOAV2Fields;
using N = tNameRecord;
// The name parts sit in a nested tNameRecord, so their rows take two member pointers: D::Name,
// then the part inside it. FullName is a field of its own beside them and has a separate row.
constexpr tDumpRow<D> kRows[] = {
    {"RecordType", Whole<&D::RecordType>},
    {"PolicyNumber", Quoted<&D::PolicyNumber>},
    {"KeySuffix", Suffix<&D::KeySuffix>},
    {"InsuredSequence", Whole<&D::InsuredSequence>},
    {"ReinsuranceMethod", Letter<&D::ReinsuranceMethod>},
    {"ReinsuranceStatus", Whole<&D::ReinsuranceStatus>},
    {"JointIndicator", Letter<&D::JointIndicator>},
    {"FirstName", Quoted<&D::Name, &N::FirstName>},
    {"MiddleName", Quoted<&D::Name, &N::MiddleName>},
    {"LastName", Quoted<&D::Name, &N::LastName>},
    {"NameSuffix", Quoted<&D::Name, &N::NameSuffix>},
    {"FullName", Quoted<&D::FullName>},
    {"BirthDate", Number<&D::BirthDate>},
    {"Sex", Letter<&D::Sex>},
    {"PlaceOfResidence", Quoted<&D::PlaceOfResidence>},
    {"FourCharacterCode", Quoted<&D::FourCharacterCode>},
    {"CanadianIndicator", Letter<&D::CanadianIndicator>},
    {"AgeBasis", Letter<&D::AgeBasis>},
    {"AutoFacOblig", Letter<&D::AutoFacOblig>},
    {"ClassCode", Letter<&D::ClassCode>},
    {"AssumedTreaty", Quoted<&D::AssumedTreaty>},
    {"LifeIndexNumber", Quoted<&D::LifeIndexNumber>},
    {"AliasID", Quoted<&D::AliasID>},
    {"CessionNumber", Quoted<&D::CessionNumber>},
    {"ReinsurancePaidToDate", Number<&D::ReinsurancePaidToDate>},
    {"SmokerCode", Letter<&D::SmokerCode>},
    {"Filler", Quoted<&D::Filler>},
};
}  // namespace insured

namespace coverage {
using D = tSOAV3Fields;
// Only the four double fields go through Decimals. The integer amounts have no scale in their rows
// and keep the unit of the struct: a FlatExtra1Amount of 250 stands for 2.50, a
// StandardInterestRate of 450 for 4.50 percent. EliminationPeriod and BenefitPeriod are the packed
// bytes, with their kind letters in later rows. The table is the same for every format version,
// including those whose layout lacks some of these fields.
constexpr tDumpRow<D> kRows[] = {
    {"RecordType", Whole<&D::RecordType>},
    {"PolicyNumber", Quoted<&D::PolicyNumber>},
    {"KeySuffix", Suffix<&D::KeySuffix>},
    {"InsuredSequence", Whole<&D::InsuredSequence>},
    {"PlanCode", Quoted<&D::PlanCode>},
    {"CoverageSequence", Whole<&D::CoverageSequence>},
    {"CoverageRiskType", Whole<&D::CoverageRiskType>},
    {"ValuationIssueDate", Number<&D::ValuationIssueDate>},
    {"IssueAge", Whole<&D::IssueAge>},
    {"JointIssueAge", Whole<&D::JointIssueAge>},
    {"ValuationIssueAge", Whole<&D::ValuationIssueAge>},
    {"ValuationDuration", Whole<&D::ValuationDuration>},
    {"SmokerRateIndicator", Letter<&D::SmokerRateIndicator>},
    {"ReinsuranceMethod", Letter<&D::ReinsuranceMethod>},
    {"RateBand", Whole<&D::RateBand>},
    {"TableRating", Number<&D::TableRating>},
    {"FlatExtra1Years", Whole<&D::FlatExtra1Years>},
    {"FlatExtra1Amount", Number<&D::FlatExtra1Amount>},
    {"FlatExtra2Years", Whole<&D::FlatExtra2Years>},
    {"FlatExtra2Amount", Number<&D::FlatExtra2Amount>},
    {"DirectFaceAmount", Number<&D::DirectFaceAmount>},
    {"ReinsuredFaceAmount", Number<&D::ReinsuredFaceAmount>},
    {"ReinsuredAmountAtRisk", Number<&D::ReinsuredAmountAtRisk>},
    {"ReinsurancePremiumMode", Letter<&D::ReinsurancePremiumMode>},
    {"GrossStandardPremium", Number<&D::GrossStandardPremium>},
    {"GrossSubstandardPremium", Number<&D::GrossSubstandardPremium>},
    {"GrossFlatExtraPremium", Number<&D::GrossFlatExtraPremium>},
    {"ReinsuranceValuationNetPremium", Number<&D::ReinsuranceValuationNetPremium>},
    {"StandardMortalityTable", Quoted<&D::StandardMortalityTable>},
    {"StandardInterestRate", Number<&D::StandardInterestRate>},
    {"StandardFunctionCode", Whole<&D::StandardFunctionCode>},
    {"StandardMethodCode", Whole<&D::StandardMethodCode>},
    {"SubstandardMethodCode", Whole<&D::SubstandardMethodCode>},
    {"StandardReserve", Decimals<2, &D::StandardReserve>},
    {"SubstandardReserve", Decimals<2, &D::SubstandardReserve>},
    {"DeficiencyReserve", Decimals<2, &D::DeficiencyReserve>},
    {"DeferredNetPremium", Decimals<2, &D::DeferredNetPremium>},
    {"CoverageID", Quoted<&D::CoverageID>},
    {"InsuranceType", Letter<&D::InsuranceType>},
    {"InsuranceSubType", Letter<&D::InsuranceSubType>},
    {"StatusCode", Whole<&D::StatusCode>},
    {"StatusSubCode", Whole<&D::StatusSubCode>},
    {"MaturityExpiryType", Letter<&D::MaturityExpiryType>},
    {"MaturityExpiryValue", Whole<&D::MaturityExpiryValue>},
    {"ReinsurancePaidToDate", Number<&D::ReinsurancePaidToDate>},
    {"TerminationFlag", Letter<&D::TerminationFlag>},
    {"DIOccupationClass", Quoted<&D::DIOccupationClass>},
    {"EliminationPeriod", Whole<&D::EliminationPeriod>},
    {"BenefitPeriod", Whole<&D::BenefitPeriod>},
    {"DisabilityNumber", Number<&D::DisabilityNumber>},
    {"EliminationKindLetter", Letter<&D::EliminationKindLetter>},
    {"BenefitKindLetter", Letter<&D::BenefitKindLetter>},
    {"Filler", Quoted<&D::Filler>},
    {"FunctionText", Quoted<&D::FunctionText>},
    {"StandardMethodText", Quoted<&D::StandardMethodText>},
    {"SubstandardMethodText", Quoted<&D::SubstandardMethodText>},
    {"TreatyKey", Quoted<&D::TreatyKey>},
    {"OriginalPolicy", Quoted<&D::OriginalPolicy>},
    {"OriginalPolicyDate", Number<&D::OriginalPolicyDate>},
    {"YearsSinceUnderwriting", Whole<&D::YearsSinceUnderwriting>},
};
}  // namespace coverage

namespace trailer {
using D = tSOAV9Fields;
// ValuationDate comes after TreatyCode, as in tSOAV9Fields, and not after RunDate as in the header
// table. RecordCount is the number held in the trailer's field, not one counted during the dump.
constexpr tDumpRow<D> kRows[] = {
    {"RecordType", Whole<&D::RecordType>},
    {"RunType", Letter<&D::RunType>},
    {"RunDate", Number<&D::RunDate>},
    {"ReinsurerFEIN", Quoted<&D::ReinsurerFEIN>},
    {"CompanyFEIN", Quoted<&D::CompanyFEIN>},
    {"TreatyCode", Quoted<&D::TreatyCode>},
    {"ValuationDate", Number<&D::ValuationDate>},
    {"CurrencyIdentifier", Quoted<&D::CurrencyIdentifier>},
    {"CurrencyScale", Letter<&D::CurrencyScale>},
    {"RecordCount", Number<&D::RecordCount>},
    {"Filler", Quoted<&D::Filler>},
};
}  // namespace trailer

// Works on the record objects of SOAVL, not on a record passed in, so the kind must be that of the
// record decoded last. With another kind the lines would show fields left over from an earlier
// record.
std::vector<std::string> DescribeRecordOfKind(tSOARecordKind kind) {
  switch (kind) {
    case tSOARecordKind::Header: return DescribeV1(SOAVL.V1->Data);
    case tSOARecordKind::Insured: return DescribeV2(SOAVL.V2->Data);
    case tSOARecordKind::Detail: return DescribeV3(SOAVL.V3->Data);
    case tSOARecordKind::Trailer: return DescribeV9(SOAVL.V9->Data);
    // Other kinds have no field struct here and give no field lines.
    default: return {};
  }
}

// Same order as the result of tN7SOAVLClass::RecordTypeOf, which is an index and not the type
// number: a V9 is 3, and 4 stands for whatever is not one of the four records.
constexpr const char* kKindNames[5] = {"V1", "V2", "V3", "V9", "other"};

}  // namespace

// Takes the plain field struct, so a caller can describe fields it filled itself, with no file
// open.
std::vector<std::string> DescribeV1(const tSOAV1Fields& d) { return DescribeByRows<tSOAV1Fields>({header::kRows}, d); }

std::vector<std::string> DescribeV2(const tSOAV2Fields& d) { return DescribeByRows<tSOAV2Fields>({insured::kRows}, d); }

std::vector<std::string> DescribeV3(const tSOAV3Fields& d) {
  return DescribeByRows<tSOAV3Fields>({coverage::kRows}, d);
}

std::vector<std::string> DescribeV9(const tSOAV9Fields& d) { return DescribeByRows<tSOAV9Fields>({trailer::kRows}, d); }

bool IsValuationFile(const std::string& path) {
  const std::string first = ReadFileStart(path, 1);
  // The cast matters where char is signed: the byte 0x81 would then be -127 and could not equal
  // 0x81. Only a V1 start counts in binary, 128 + 1; a file beginning with 0x82 gives false, and
  // so does an empty read.
  return !first.empty() && (first[0] == 'V' || static_cast<unsigned char>(first[0]) == 0x81);
}

int DumpSOAVLFile(const std::string& path, std::ostream& out) {
  // The members are filled by position. The version and length callbacks have the same signature,
  // so swapping them would still compile and exchange the two figures. Both are callbacks because
  // V1 holds the values of this file only after the open callback has run. The reset is needed
  // because OpenVLFiles leaves record 2 as the last one read.
  const tSOADumpFamily family{
      SOAVL,
      kKindNames,
      [](const std::string& posix) { SOAVL.OpenVLFiles(false, true, 0, posix); },
      [] { return int64_t(SOAVL.V1->Data.FormatVersion); },
      [] { return int64_t(SOAVL.RecordLength()); },
      [] { SOAVL.ResetFile(); },
      DescribeRecordOfKind,
  };
  return DumpSOAFile(family, path, out);
}
