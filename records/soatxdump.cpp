#include "records/soatxdump.h"

#include "platform/paths.h"
#include "records/soatx.h"

namespace {

void DumpT1(tFieldLines& p, const tSOAT1Fields& d) {
  p("RecordType", int(d.RecordType));
  p("RecordLength", d.RecordLength);
  p("FormatVersion", d.FormatVersion);
  p("ProgramCode", QuoteBytes(d.ProgramCode));
  p("ConfigurationValues", std::to_string(d.ConfigurationValues[0]) + " " + std::to_string(d.ConfigurationValues[1]) +
                               " " + std::to_string(d.ConfigurationValues[2]) + " " +
                               std::to_string(d.ConfigurationValues[3]));
  p("RunDate", d.RunDate);
  p("RunTime", d.RunTime);
  p("ReinsFEIN", QuoteBytes(d.ReinsFEIN));
  p("CompanyFEIN", QuoteBytes(d.CompanyFEIN));
  p("TreatyCode", QuoteBytes(d.TreatyCode));
  p("BeginningDate", d.BeginningDate);
  p("EndingDate", d.EndingDate);
  p("ProcessingType", int(d.ProcessingType));
  p("CurrencyIdentifier", QuoteBytes(d.CurrencyIdentifier));
  p("CurrencyScale", QuoteChar(d.CurrencyScale));
  p("CedingCompanyCode", QuoteBytes(d.CedingCompanyCode));
  p("ReinsurerCode", QuoteBytes(d.ReinsurerCode));
  p("SourceProgramVersion", QuoteBytes(d.SourceProgramVersion));
  p("SOAProgramVersion", QuoteBytes(d.SOAProgramVersion));
  p("ReinsuranceFiller", QuoteBytes(d.ReinsuranceFiller));
  p("CFKey", QuoteBytes(d.CFKey));
  p("User", QuoteBytes(d.User));
  p("ProcessingOffice", QuoteBytes(d.ProcessingOffice));
  p("ProcessingRegion", QuoteBytes(d.ProcessingRegion));
}

void DumpT2(tFieldLines& p, const tSOAT2Fields& d) {
  p("RecordType", int(d.RecordType));
  p("PolicyNumber", QuoteBytes(d.PolicyNumber));
  p("KeyNumber5", int(d.KeySuffix.KeyByte12));
  p("KeyNumber3", int(d.KeySuffix.KeyByte13));
  p("KeySuffixForms", QuoteBytes(d.KeySuffix.Form1) + " " + QuoteBytes(d.KeySuffix.Form2) + " " + QuoteBytes(d.KeySuffix.Form3));
  p("PolicyNumberWidth", int(d.PolicyNumberWidth));
  p("InsuredSequenceNumber", int(d.InsuredSequenceNumber));
  p("JointIndicator", d.JointIndicator ? "true" : "false");
  p("NamePrefix", QuoteBytes(d.NamePrefix));
  p("FirstName", QuoteBytes(d.Name.FirstName));
  p("MiddleName", QuoteBytes(d.Name.MiddleName));
  p("LastName", QuoteBytes(d.Name.LastName));
  p("NameSuffix", QuoteBytes(d.Name.NameSuffix));
  p("FullName", QuoteBytes(d.FullName));
  p("Birthdate", d.Birthdate);
  p("Sex", QuoteChar(d.Sex));
  p("PlaceOfBirth", QuoteBytes(d.PlaceOfBirth));
  p("PlaceOfResidence", QuoteBytes(d.PlaceOfResidence));
  p("CanadianIndicator", QuoteChar(d.CanadianIndicator));
  p("SocialSecurityNumber", QuoteBytes(d.SocialSecurityNumber));
  p("CedingCompanyControl", QuoteBytes(d.CedingCompanyControl));
  p("ProductionBonusEligibility", QuoteChar(d.ProductionBonusEligibility));
  p("AgeBasis", QuoteChar(d.AgeBasis));
  p("UnderwritingClass", QuoteChar(d.UnderwritingClass));
  p("SmokerHabit", QuoteChar(d.SmokerHabit));
  p("MedicalNonMed", QuoteChar(d.MedicalNonMed));
  p("IssueType", QuoteBytes(d.IssueType));
  p("AutoFacOblig", QuoteChar(d.AutoFacOblig));
  p("ReinsuranceFiller", QuoteBytes(d.ReinsuranceFiller));
  p("AssumedTreaty", QuoteBytes(d.AssumedTreaty));
  p("AliasID", QuoteBytes(d.AliasID));
  p("LifeIndexNumber", QuoteBytes(d.LifeIndexNumber));
  std::string flags;
  for (uint8_t b : d.StatusFlags) flags += (flags.empty() ? "" : " ") + std::to_string(b);
  p("StatusFlags", flags + " " + QuoteBytes(FlagsText(d.StatusFlags)));
}

void DumpDisability(tFieldLines& p, const tDisabilityRecord& r) {
  p("Disability.Present", int(r.Present));
  p("Disability.PeriodIndicator", int(r.PeriodIndicator));
  p("Disability.OccupationClass", QuoteBytes(r.OccupationClass));
  p("Disability.BenefitKind1", QuoteChar(r.BenefitKind1));
  p("Disability.BenefitKind2", QuoteChar(r.BenefitKind2));
  p("Disability.BenefitPeriod1", int(r.BenefitPeriod1));
  p("Disability.BenefitPeriod2", int(r.BenefitPeriod2));
  p("Disability.EliminationPeriod", r.EliminationPeriod);
  p("Disability.BenefitText1", QuoteBytes(r.BenefitText1));
  p("Disability.BenefitText2", QuoteBytes(r.BenefitText2));
  p("Disability.EliminationText", QuoteBytes(r.EliminationText));
  p("Disability.EliminationDigits", QuoteBytes(r.EliminationDigits));
}

void DumpT3(tFieldLines& p, const tSOAT3Fields& d) {
  p("RecordType", int(d.RecordType));
  p("LayoutVersion", int(d.LayoutVersion));
  p("PolicyNumber", QuoteBytes(d.PolicyNumber));
  p("KeyNumber5", int(d.KeyNumber5));
  p("KeyNumber3", int(d.KeyNumber3));
  p("PolicyNumberWidth", int(d.PolicyNumberWidth));
  p("BinaryFlag", d.BinaryFlag ? "true" : "false");
  p("InsuredSequenceNumber", int(d.InsuredSequenceNumber));
  p("PlanCode", QuoteBytes(d.PlanCode));
  p("PremiumTaxReimbursement", d.PremiumTaxReimbursement);
  p("CoverageSequenceNumber", int(d.CoverageSequenceNumber));
  p("CoverageRiskType", int(d.CoverageRiskType));
  p("TransactionProcessDate", d.TransactionProcessDate);
  p("TransactionCode", QuoteBytes(d.TransactionCode));
  p("TransactionEffectiveDate", d.TransactionEffectiveDate);
  p("ReinsuranceMethod", QuoteChar(d.ReinsuranceMethod));
  p("ULDBOption", QuoteChar(d.ULDBOption));
  p("TableRating", d.TableRating);
  p("FlatExtra1Years", int(d.FlatExtra1Years));
  p("FlatExtra1", d.FlatExtra1);
  p("FlatExtra2Years", int(d.FlatExtra2Years));
  p("FlatExtra2", d.FlatExtra2);
  p("SmokerRateIndicator", QuoteChar(d.SmokerRateIndicator));
  p("IssueAge", int(d.IssueAge));
  p("JointIssueAge", int(d.JointIssueAge));
  p("PolicyDate", d.PolicyDate);
  p("AttainedAge", int(d.AttainedAge));
  p("ReinsuranceDuration", int(d.ReinsuranceDuration));
  p("DirectFaceAmount", d.DirectFaceAmount);
  p("ReinsuredFaceAmount", d.ReinsuredFaceAmount);
  p("ReinsuredAmountAtRisk", d.ReinsuredAmountAtRisk);
  p("RetentionIndicator", QuoteChar(d.RetentionIndicator));
  p("ReinsurancePremiumType", QuoteChar(d.ReinsurancePremiumType));
  p("ReinsurancePremiumMode", QuoteChar(d.ReinsurancePremiumMode));
  p("AnnualTotalGrossPremium", d.AnnualTotalGrossPremium);
  p("ModalGrossStandardPremium", d.ModalGrossStandardPremium);
  p("ModalGrossSubstandardPremium", d.ModalGrossSubstandardPremium);
  p("ModalGrossFlatExtraPremium", d.ModalGrossFlatExtraPremium);
  p("ModalStandardAllowance", d.ModalStandardAllowance);
  p("ModalSubstandardAllowance", d.ModalSubstandardAllowance);
  p("ModalFlatExtraAllowance", d.ModalFlatExtraAllowance);
  p("ReinsurancePolicyFee", d.ReinsurancePolicyFee);
  p("AdministrativeFee", d.AdministrativeFee);
  p("LifeCashValue", d.LifeCashValue);
  p("LifeDividends", d.LifeDividends);
  p("LifeLapseChargeBack", d.LifeLapseChargeBack);
  p("LifeRecaptureFee", d.LifeRecaptureFee);
  p("PolicyLoanInterest", d.PolicyLoanInterest);
  p("BeginningReinsurancePaidToDate", d.BeginningReinsurancePaidToDate);
  p("ReinsurancePaidToDate", d.ReinsurancePaidToDate);
  p("OriginalPolicyDate", d.OriginalPolicyDate);
  p("PreviousPolicyNumber", QuoteBytes(d.PreviousPolicyNumber));
  DumpDisability(p, d.Disability);
  p("MaturityExpiryCode", QuoteChar(d.MaturityExpiryCode));
  p("MaturityExpiryAge", int(d.MaturityExpiryAge));
  p("ReinsuranceSequence", int(d.ReinsuranceSequence));
  p("ClientCoverageID", QuoteBytes(d.ClientCoverageID));
  p("InsuranceType", QuoteBytes(d.InsuranceType));
  p("TreatyKey", QuoteBytes(d.TreatyKey));
  p("Reentry", int(d.Reentry));
  p("ReinsuranceFiller", QuoteBytes(d.ReinsuranceFiller));
}

void DumpT9(tFieldLines& p, const tSOAT9Fields& d) {
  p("RecordType", int(d.RecordType));
  p("RecordCount", d.RecordCount);
  p("FinalReinsPremTotal", FixedDecimals(d.FinalReinsPremTotal, 6));
  p("OtherTotAmts1", FixedDecimals(d.OtherTotAmts1, 6));
  p("OtherTotAmts2", FixedDecimals(d.OtherTotAmts2, 6));
  p("OtherTotAmts3", FixedDecimals(d.OtherTotAmts3, 6));
  p("FinalReinsTotalAmtDue", FixedDecimals(d.FinalReinsTotalAmtDue, 6));
  p("RunDate", d.RunDate);
  p("RunTime", d.RunTime);
  p("ReinsFEIN", QuoteBytes(d.ReinsFEIN));
  p("CompanyFEIN", QuoteBytes(d.CompanyFEIN));
  p("TreatyCode", QuoteBytes(d.TreatyCode));
  p("BeginningDate", d.BeginningDate);
  p("EndingDate", d.EndingDate);
  p("CurrencyIdentifier", QuoteBytes(d.CurrencyIdentifier));
  p("CurrencyScale", QuoteChar(d.CurrencyScale));
  p("CedingCompanyCode", QuoteBytes(d.CedingCompanyCode));
  p("ReinsurerCode", QuoteBytes(d.ReinsurerCode));
  p("ReinsuranceFiller", QuoteBytes(d.ReinsuranceFiller));
}

}  // namespace

std::vector<std::string> DescribeT1(const tSOAT1Fields& d) { return DescribeWith(DumpT1, d); }

std::vector<std::string> DescribeT2(const tSOAT2Fields& d) { return DescribeWith(DumpT2, d); }

std::vector<std::string> DescribeT3(const tSOAT3Fields& d) { return DescribeWith(DumpT3, d); }

std::vector<std::string> DescribeT9(const tSOAT9Fields& d) { return DescribeWith(DumpT9, d); }

int DumpSOATXFile(const std::string& path, std::ostream& out) {
  const std::string posix = platform::ToPosixPath(path);
  const size_t slash = posix.find_last_of('/');
  SOAOptions.DataPath = slash == std::string::npos ? std::string() : posix.substr(0, slash + 1);
  // Only what this dump finds is counted, not what the process met before.
  const int64_t unfitBefore = SOAUnfitValueCount();
  tN7SOATXClass& soa = SOATX;
  soa.OpenTXFiles(false, true, 0, posix);
  out << "file " << BareFileName(posix) << " kind " << int(soa.Kind) << " (" << SOAFileKindText(soa.Kind)
      << ") version " << soa.T1->Data.FormatVersion << " record length " << soa.RecordLength() << " records "
      << soa.File->RecordCount() << '\n';
  soa.ResetFile();
  int64_t n = 0;
  while (!soa.File->EndOfFile) {
    const tSOARecordKind kind = soa.ReadNextRecord();
    ++n;
    static const char* const kNames[] = {"T1", "T2", "T3", "T9", "other"};
    out << "record " << n << ' ' << kNames[SOAIndexOf(kind)] << '\n';
    std::vector<std::string> lines;
    switch (kind) {
      case tSOARecordKind::Header:
        lines = DescribeT1(soa.T1->Data);
        break;
      case tSOARecordKind::Insured:
        lines = DescribeT2(soa.T2->Data);
        break;
      case tSOARecordKind::Detail:
        lines = DescribeT3(soa.T3->Data);
        break;
      case tSOARecordKind::Trailer:
        lines = DescribeT9(soa.T9->Data);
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
