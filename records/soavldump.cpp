#include "records/soavldump.h"

#include <cstdio>
#include <sstream>

#include "platform/paths.h"
#include "records/soatxdump.h"
#include "records/soavl.h"

namespace {

std::string Quote(const std::string& s) { return QuoteBytes(s); }
std::string Char(char c) { return Quote(std::string(1, c)); }

std::string Amount(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string Suffix(const tKeySuffix& k) {
  return std::to_string(k.KeyByte12) + " " + std::to_string(k.KeyByte13) + " " + Quote(k.Form1) + " " +
         Quote(k.Form2) + " " + Quote(k.Form3);
}

struct Printer {
  std::vector<std::string>& lines;
  template <class T>
  void operator()(const char* name, const T& value) {
    std::ostringstream s;
    s << name << '=' << value;
    lines.push_back(s.str());
  }
};

}  // namespace

std::vector<std::string> DescribeV1(const tSOAV1Fields& d) {
  std::vector<std::string> lines;
  Printer p{lines};
  p("RecordType", int(d.RecordType));
  p("FormatVersion", d.FormatVersion);
  p("FileRecordLength", d.FileRecordLength);
  p("RunType", Char(d.RunType));
  p("RunDate", d.RunDate);
  p("ValuationDate", d.ValuationDate);
  p("ReinsurerFEIN", Quote(d.ReinsurerFEIN));
  p("CompanyFEIN", Quote(d.CompanyFEIN));
  p("TreatyCode", Quote(d.TreatyCode));
  p("CurrencyIdentifier", Quote(d.CurrencyIdentifier));
  p("CurrencyScale", Char(d.CurrencyScale));
  p("CedingCompanyCode", Quote(d.CedingCompanyCode));
  p("ReinsurerCode", Quote(d.ReinsurerCode));
  p("VL01Version", Quote(d.VL01Version));
  p("VL02Version", Quote(d.VL02Version));
  p("UserID", Quote(d.UserID));
  p("ProcessingOffice", Quote(d.ProcessingOffice));
  p("Region", Quote(d.Region));
  p("ProcessingType", int(d.ProcessingType));
  p("CFKey", Quote(d.CFKey));
  p("RegionAndCompanyKey", Quote(d.RegionAndCompanyKey));
  p("Filler", Quote(d.Filler));
  return lines;
}

std::vector<std::string> DescribeV2(const tSOAV2Fields& d) {
  std::vector<std::string> lines;
  Printer p{lines};
  p("RecordType", int(d.RecordType));
  p("PolicyNumber", Quote(d.PolicyNumber));
  p("KeySuffix", Suffix(d.KeySuffix));
  p("InsuredSequence", int(d.InsuredSequence));
  p("ReinsuranceMethod", Char(d.ReinsuranceMethod));
  p("ReinsuranceStatus", int(d.ReinsuranceStatus));
  p("JointIndicator", Char(d.JointIndicator));
  p("FirstName", Quote(d.Name.FirstName));
  p("MiddleName", Quote(d.Name.MiddleName));
  p("LastName", Quote(d.Name.LastName));
  p("NameSuffix", Quote(d.Name.NameSuffix));
  p("FullName", Quote(d.FullName));
  p("BirthDate", d.BirthDate);
  p("Sex", Char(d.Sex));
  p("PlaceOfResidence", Quote(d.PlaceOfResidence));
  p("FourCharacterCode", Quote(d.FourCharacterCode));
  p("CanadianIndicator", Char(d.CanadianIndicator));
  p("AgeBasis", Char(d.AgeBasis));
  p("AutoFacOblig", Char(d.AutoFacOblig));
  p("ClassCode", Char(d.ClassCode));
  p("AssumedTreaty", Quote(d.AssumedTreaty));
  p("LifeIndexNumber", Quote(d.LifeIndexNumber));
  p("AliasID", Quote(d.AliasID));
  p("CessionNumber", Quote(d.CessionNumber));
  p("ReinsurancePaidToDate", d.ReinsurancePaidToDate);
  p("SmokerCode", Char(d.SmokerCode));
  p("Filler", Quote(d.Filler));
  return lines;
}

std::vector<std::string> DescribeV3(const tSOAV3Fields& d) {
  std::vector<std::string> lines;
  Printer p{lines};
  p("RecordType", int(d.RecordType));
  p("PolicyNumber", Quote(d.PolicyNumber));
  p("KeySuffix", Suffix(d.KeySuffix));
  p("InsuredSequence", int(d.InsuredSequence));
  p("PlanCode", Quote(d.PlanCode));
  p("CoverageSequence", int(d.CoverageSequence));
  p("CoverageRiskType", int(d.CoverageRiskType));
  p("ValuationIssueDate", d.ValuationIssueDate);
  p("IssueAge", int(d.IssueAge));
  p("JointIssueAge", int(d.JointIssueAge));
  p("ValuationIssueAge", int(d.ValuationIssueAge));
  p("ValuationDuration", int(d.ValuationDuration));
  p("SmokerRateIndicator", Char(d.SmokerRateIndicator));
  p("ReinsuranceMethod", Char(d.ReinsuranceMethod));
  p("RateBand", int(d.RateBand));
  p("TableRating", d.TableRating);
  p("FlatExtra1Years", int(d.FlatExtra1Years));
  p("FlatExtra1Amount", d.FlatExtra1Amount);
  p("FlatExtra2Years", int(d.FlatExtra2Years));
  p("FlatExtra2Amount", d.FlatExtra2Amount);
  p("DirectFaceAmount", d.DirectFaceAmount);
  p("ReinsuredFaceAmount", d.ReinsuredFaceAmount);
  p("ReinsuredAmountAtRisk", d.ReinsuredAmountAtRisk);
  p("ReinsurancePremiumMode", Char(d.ReinsurancePremiumMode));
  p("GrossStandardPremium", d.GrossStandardPremium);
  p("GrossSubstandardPremium", d.GrossSubstandardPremium);
  p("GrossFlatExtraPremium", d.GrossFlatExtraPremium);
  p("ReinsuranceValuationNetPremium", d.ReinsuranceValuationNetPremium);
  p("StandardMortalityTable", Quote(d.StandardMortalityTable));
  p("StandardInterestRate", d.StandardInterestRate);
  p("StandardFunctionCode", int(d.StandardFunctionCode));
  p("StandardMethodCode", int(d.StandardMethodCode));
  p("SubstandardMethodCode", int(d.SubstandardMethodCode));
  p("StandardReserve", Amount(d.StandardReserve));
  p("SubstandardReserve", Amount(d.SubstandardReserve));
  p("DeficiencyReserve", Amount(d.DeficiencyReserve));
  p("DeferredNetPremium", Amount(d.DeferredNetPremium));
  p("CoverageID", Quote(d.CoverageID));
  p("InsuranceType", Char(d.InsuranceType));
  p("InsuranceSubType", Char(d.InsuranceSubType));
  p("StatusCode", int(d.StatusCode));
  p("StatusSubCode", int(d.StatusSubCode));
  p("MaturityExpiryType", Char(d.MaturityExpiryType));
  p("MaturityExpiryValue", int(d.MaturityExpiryValue));
  p("ReinsurancePaidToDate", d.ReinsurancePaidToDate);
  p("TerminationFlag", Char(d.TerminationFlag));
  p("DIOccupationClass", Quote(d.DIOccupationClass));
  p("EliminationPeriod", int(d.EliminationPeriod));
  p("BenefitPeriod", int(d.BenefitPeriod));
  p("DisabilityNumber", d.DisabilityNumber);
  p("EliminationKindLetter", Char(d.EliminationKindLetter));
  p("BenefitKindLetter", Char(d.BenefitKindLetter));
  p("Filler", Quote(d.Filler));
  p("FunctionText", Quote(d.FunctionText));
  p("StandardMethodText", Quote(d.StandardMethodText));
  p("SubstandardMethodText", Quote(d.SubstandardMethodText));
  p("TreatyKey", Quote(d.TreatyKey));
  p("OriginalPolicy", Quote(d.OriginalPolicy));
  p("OriginalPolicyDate", d.OriginalPolicyDate);
  p("YearsSinceUnderwriting", int(d.YearsSinceUnderwriting));
  return lines;
}

std::vector<std::string> DescribeV9(const tSOAV9Fields& d) {
  std::vector<std::string> lines;
  Printer p{lines};
  p("RecordType", int(d.RecordType));
  p("RunType", Char(d.RunType));
  p("RunDate", d.RunDate);
  p("ReinsurerFEIN", Quote(d.ReinsurerFEIN));
  p("CompanyFEIN", Quote(d.CompanyFEIN));
  p("TreatyCode", Quote(d.TreatyCode));
  p("ValuationDate", d.ValuationDate);
  p("CurrencyIdentifier", Quote(d.CurrencyIdentifier));
  p("CurrencyScale", Char(d.CurrencyScale));
  p("RecordCount", d.RecordCount);
  p("Filler", Quote(d.Filler));
  return lines;
}

bool IsValuationFile(const std::string& path) {
  const std::string first = ReadFileStart(path, 1);
  return !first.empty() && (first[0] == 'V' || static_cast<unsigned char>(first[0]) == 0x81);
}

int DumpSOAVLFile(const std::string& path, std::ostream& out) {
  const std::string posix = platform::ToPosixPath(path);
  const size_t slash = posix.find_last_of('/');
  SOAOptions.DataPath = slash == std::string::npos ? std::string() : posix.substr(0, slash + 1);
  tN7SOAVLClass& soa = SOAVL;
  soa.OpenVLFiles(false, true, 0, posix);
  out << "file " << BareFileName(posix) << " kind " << int(soa.Kind) << " (" << SOAFileKindText(soa.Kind)
      << ") version " << soa.V1->Data.FormatVersion << " record length " << soa.RecordLength() << " records "
      << soa.File->RecordCount() << '\n';
  soa.ResetFile();
  int64_t n = 0;
  while (!soa.File->EndOfFile) {
    const tSOARecordKind kind = SOARecordKindOfIndex(soa.ReadNextRecord());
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
  if (SOAUnfitValueCount() > 0) out << "values that did not fit: " << SOAUnfitValueCount() << '\n';
  return 0;
}
