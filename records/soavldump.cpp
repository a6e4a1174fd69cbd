#include "records/soavldump.h"

#include "platform/paths.h"
#include "records/dumpforms.h"
#include "records/soavl.h"

std::vector<std::string> DescribeV1(const tSOAV1Fields& d) {
  tFieldLines p;
  p("RecordType", int(d.RecordType));
  p("FormatVersion", d.FormatVersion);
  p("FileRecordLength", d.FileRecordLength);
  p("RunType", QuoteChar(d.RunType));
  p("RunDate", d.RunDate);
  p("ValuationDate", d.ValuationDate);
  p("ReinsurerFEIN", QuoteBytes(d.ReinsurerFEIN));
  p("CompanyFEIN", QuoteBytes(d.CompanyFEIN));
  p("TreatyCode", QuoteBytes(d.TreatyCode));
  p("CurrencyIdentifier", QuoteBytes(d.CurrencyIdentifier));
  p("CurrencyScale", QuoteChar(d.CurrencyScale));
  p("CedingCompanyCode", QuoteBytes(d.CedingCompanyCode));
  p("ReinsurerCode", QuoteBytes(d.ReinsurerCode));
  p("VL01Version", QuoteBytes(d.VL01Version));
  p("VL02Version", QuoteBytes(d.VL02Version));
  p("UserID", QuoteBytes(d.UserID));
  p("ProcessingOffice", QuoteBytes(d.ProcessingOffice));
  p("Region", QuoteBytes(d.Region));
  p("ProcessingType", int(d.ProcessingType));
  p("CFKey", QuoteBytes(d.CFKey));
  p("RegionAndCompanyKey", QuoteBytes(d.RegionAndCompanyKey));
  p("Filler", QuoteBytes(d.Filler));
  return std::move(p.Lines);
}

std::vector<std::string> DescribeV2(const tSOAV2Fields& d) {
  tFieldLines p;
  p("RecordType", int(d.RecordType));
  p("PolicyNumber", QuoteBytes(d.PolicyNumber));
  p("KeySuffix", KeySuffixText(d.KeySuffix));
  p("InsuredSequence", int(d.InsuredSequence));
  p("ReinsuranceMethod", QuoteChar(d.ReinsuranceMethod));
  p("ReinsuranceStatus", int(d.ReinsuranceStatus));
  p("JointIndicator", QuoteChar(d.JointIndicator));
  p("FirstName", QuoteBytes(d.Name.FirstName));
  p("MiddleName", QuoteBytes(d.Name.MiddleName));
  p("LastName", QuoteBytes(d.Name.LastName));
  p("NameSuffix", QuoteBytes(d.Name.NameSuffix));
  p("FullName", QuoteBytes(d.FullName));
  p("BirthDate", d.BirthDate);
  p("Sex", QuoteChar(d.Sex));
  p("PlaceOfResidence", QuoteBytes(d.PlaceOfResidence));
  p("FourCharacterCode", QuoteBytes(d.FourCharacterCode));
  p("CanadianIndicator", QuoteChar(d.CanadianIndicator));
  p("AgeBasis", QuoteChar(d.AgeBasis));
  p("AutoFacOblig", QuoteChar(d.AutoFacOblig));
  p("ClassCode", QuoteChar(d.ClassCode));
  p("AssumedTreaty", QuoteBytes(d.AssumedTreaty));
  p("LifeIndexNumber", QuoteBytes(d.LifeIndexNumber));
  p("AliasID", QuoteBytes(d.AliasID));
  p("CessionNumber", QuoteBytes(d.CessionNumber));
  p("ReinsurancePaidToDate", d.ReinsurancePaidToDate);
  p("SmokerCode", QuoteChar(d.SmokerCode));
  p("Filler", QuoteBytes(d.Filler));
  return std::move(p.Lines);
}

std::vector<std::string> DescribeV3(const tSOAV3Fields& d) {
  tFieldLines p;
  p("RecordType", int(d.RecordType));
  p("PolicyNumber", QuoteBytes(d.PolicyNumber));
  p("KeySuffix", KeySuffixText(d.KeySuffix));
  p("InsuredSequence", int(d.InsuredSequence));
  p("PlanCode", QuoteBytes(d.PlanCode));
  p("CoverageSequence", int(d.CoverageSequence));
  p("CoverageRiskType", int(d.CoverageRiskType));
  p("ValuationIssueDate", d.ValuationIssueDate);
  p("IssueAge", int(d.IssueAge));
  p("JointIssueAge", int(d.JointIssueAge));
  p("ValuationIssueAge", int(d.ValuationIssueAge));
  p("ValuationDuration", int(d.ValuationDuration));
  p("SmokerRateIndicator", QuoteChar(d.SmokerRateIndicator));
  p("ReinsuranceMethod", QuoteChar(d.ReinsuranceMethod));
  p("RateBand", int(d.RateBand));
  p("TableRating", d.TableRating);
  p("FlatExtra1Years", int(d.FlatExtra1Years));
  p("FlatExtra1Amount", d.FlatExtra1Amount);
  p("FlatExtra2Years", int(d.FlatExtra2Years));
  p("FlatExtra2Amount", d.FlatExtra2Amount);
  p("DirectFaceAmount", d.DirectFaceAmount);
  p("ReinsuredFaceAmount", d.ReinsuredFaceAmount);
  p("ReinsuredAmountAtRisk", d.ReinsuredAmountAtRisk);
  p("ReinsurancePremiumMode", QuoteChar(d.ReinsurancePremiumMode));
  p("GrossStandardPremium", d.GrossStandardPremium);
  p("GrossSubstandardPremium", d.GrossSubstandardPremium);
  p("GrossFlatExtraPremium", d.GrossFlatExtraPremium);
  p("ReinsuranceValuationNetPremium", d.ReinsuranceValuationNetPremium);
  p("StandardMortalityTable", QuoteBytes(d.StandardMortalityTable));
  p("StandardInterestRate", d.StandardInterestRate);
  p("StandardFunctionCode", int(d.StandardFunctionCode));
  p("StandardMethodCode", int(d.StandardMethodCode));
  p("SubstandardMethodCode", int(d.SubstandardMethodCode));
  p("StandardReserve", FixedDecimals(d.StandardReserve, 2));
  p("SubstandardReserve", FixedDecimals(d.SubstandardReserve, 2));
  p("DeficiencyReserve", FixedDecimals(d.DeficiencyReserve, 2));
  p("DeferredNetPremium", FixedDecimals(d.DeferredNetPremium, 2));
  p("CoverageID", QuoteBytes(d.CoverageID));
  p("InsuranceType", QuoteChar(d.InsuranceType));
  p("InsuranceSubType", QuoteChar(d.InsuranceSubType));
  p("StatusCode", int(d.StatusCode));
  p("StatusSubCode", int(d.StatusSubCode));
  p("MaturityExpiryType", QuoteChar(d.MaturityExpiryType));
  p("MaturityExpiryValue", int(d.MaturityExpiryValue));
  p("ReinsurancePaidToDate", d.ReinsurancePaidToDate);
  p("TerminationFlag", QuoteChar(d.TerminationFlag));
  p("DIOccupationClass", QuoteBytes(d.DIOccupationClass));
  p("EliminationPeriod", int(d.EliminationPeriod));
  p("BenefitPeriod", int(d.BenefitPeriod));
  p("DisabilityNumber", d.DisabilityNumber);
  p("EliminationKindLetter", QuoteChar(d.EliminationKindLetter));
  p("BenefitKindLetter", QuoteChar(d.BenefitKindLetter));
  p("Filler", QuoteBytes(d.Filler));
  p("FunctionText", QuoteBytes(d.FunctionText));
  p("StandardMethodText", QuoteBytes(d.StandardMethodText));
  p("SubstandardMethodText", QuoteBytes(d.SubstandardMethodText));
  p("TreatyKey", QuoteBytes(d.TreatyKey));
  p("OriginalPolicy", QuoteBytes(d.OriginalPolicy));
  p("OriginalPolicyDate", d.OriginalPolicyDate);
  p("YearsSinceUnderwriting", int(d.YearsSinceUnderwriting));
  return std::move(p.Lines);
}

std::vector<std::string> DescribeV9(const tSOAV9Fields& d) {
  tFieldLines p;
  p("RecordType", int(d.RecordType));
  p("RunType", QuoteChar(d.RunType));
  p("RunDate", d.RunDate);
  p("ReinsurerFEIN", QuoteBytes(d.ReinsurerFEIN));
  p("CompanyFEIN", QuoteBytes(d.CompanyFEIN));
  p("TreatyCode", QuoteBytes(d.TreatyCode));
  p("ValuationDate", d.ValuationDate);
  p("CurrencyIdentifier", QuoteBytes(d.CurrencyIdentifier));
  p("CurrencyScale", QuoteChar(d.CurrencyScale));
  p("RecordCount", d.RecordCount);
  p("Filler", QuoteBytes(d.Filler));
  return std::move(p.Lines);
}

bool IsValuationFile(const std::string& path) {
  const std::string first = ReadFileStart(path, 1);
  return !first.empty() && (first[0] == 'V' || static_cast<unsigned char>(first[0]) == 0x81);
}

int DumpSOAVLFile(const std::string& path, std::ostream& out) {
  const std::string posix = platform::ToPosixPath(path);
  const size_t slash = posix.find_last_of('/');
  SOAOptions.DataPath = slash == std::string::npos ? std::string() : posix.substr(0, slash + 1);
  // Only what this dump finds is counted, not what the process met before.
  const int64_t unfitBefore = SOAUnfitValueCount();
  tN7SOAVLClass& soa = SOAVL;
  soa.OpenVLFiles(false, true, 0, posix);
  out << "file " << BareFileName(posix) << " kind " << int(soa.Kind) << " (" << SOAFileKindText(soa.Kind)
      << ") version " << soa.V1->Data.FormatVersion << " record length " << soa.RecordLength() << " records "
      << soa.File->RecordCount() << '\n';
  soa.ResetFile();
  int64_t n = 0;
  while (!soa.File->EndOfFile) {
    const tSOARecordKind kind = soa.ReadNextRecord();
    ++n;
    static const char* const kNames[] = {"V1", "V2", "V3", "V9", "other"};
    out << "record " << n << ' ' << kNames[SOAIndexOf(kind)] << '\n';
    std::vector<std::string> lines;
    switch (kind) {
      case tSOARecordKind::Header:
        lines = DescribeV1(soa.V1->Data);
        break;
      case tSOARecordKind::Insured:
        lines = DescribeV2(soa.V2->Data);
        break;
      case tSOARecordKind::Detail:
        lines = DescribeV3(soa.V3->Data);
        break;
      case tSOARecordKind::Trailer:
        lines = DescribeV9(soa.V9->Data);
        break;
      default:
        break;
    }
    for (const std::string& l : lines) out << "  " << l << '\n';
  }
  soa.CloseFile();
  const int64_t unfit = SOAUnfitValueCount() - unfitBefore;
  if (unfit > 0) out << "values that did not fit: " << unfit << '\n';
  return 0;
}
