#include "records/soatxdump.h"

#include <cstdio>
#include <sstream>

namespace {

std::string Quote(const std::string& s) { return QuoteBytes(s); }

std::string Char(char c) { return Quote(std::string(1, c)); }

std::string Real(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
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

void DumpT1(Printer& p, const tSOAT1Fields& d) {
  p("RecordType", int(d.RecordType));
  p("RecordLength", d.RecordLength);
  p("FormatVersion", d.FormatVersion);
  p("ProgramCode", Quote(d.ProgramCode));
  p("ConfigurationValues", std::to_string(d.ConfigurationValues[0]) + " " + std::to_string(d.ConfigurationValues[1]) +
                               " " + std::to_string(d.ConfigurationValues[2]) + " " +
                               std::to_string(d.ConfigurationValues[3]));
  p("RunDate", d.RunDate);
  p("RunTime", d.RunTime);
  p("ReinsFEIN", Quote(d.ReinsFEIN));
  p("CompanyFEIN", Quote(d.CompanyFEIN));
  p("TreatyCode", Quote(d.TreatyCode));
  p("BeginningDate", d.BeginningDate);
  p("EndingDate", d.EndingDate);
  p("ProcessingType", int(d.ProcessingType));
  p("CurrencyIdentifier", Quote(d.CurrencyIdentifier));
  p("CurrencyScale", Char(d.CurrencyScale));
  p("CedingCompanyCode", Quote(d.CedingCompanyCode));
  p("ReinsurerCode", Quote(d.ReinsurerCode));
  p("SourceProgramVersion", Quote(d.SourceProgramVersion));
  p("SOAProgramVersion", Quote(d.SOAProgramVersion));
  p("ReinsuranceFiller", Quote(d.ReinsuranceFiller));
  p("CFKey", Quote(d.CFKey));
  p("User", Quote(d.User));
  p("ProcessingOffice", Quote(d.ProcessingOffice));
  p("ProcessingRegion", Quote(d.ProcessingRegion));
}

void DumpT2(Printer& p, const tSOAT2Fields& d) {
  p("RecordType", int(d.RecordType));
  p("PolicyNumber", Quote(d.PolicyNumber));
  p("KeyNumber5", int(d.KeySuffix.KeyByte12));
  p("KeyNumber3", int(d.KeySuffix.KeyByte13));
  p("KeySuffixForms", Quote(d.KeySuffix.Form1) + " " + Quote(d.KeySuffix.Form2) + " " + Quote(d.KeySuffix.Form3));
  p("PolicyNumberWidth", int(d.PolicyNumberWidth));
  p("InsuredSequenceNumber", int(d.InsuredSequenceNumber));
  p("JointIndicator", d.JointIndicator ? "true" : "false");
  p("NamePrefix", Quote(d.NamePrefix));
  p("FirstName", Quote(d.Name.FirstName));
  p("MiddleName", Quote(d.Name.MiddleName));
  p("LastName", Quote(d.Name.LastName));
  p("NameSuffix", Quote(d.Name.NameSuffix));
  p("FullName", Quote(d.FullName));
  p("Birthdate", d.Birthdate);
  p("Sex", Char(d.Sex));
  p("PlaceOfBirth", Quote(d.PlaceOfBirth));
  p("PlaceOfResidence", Quote(d.PlaceOfResidence));
  p("CanadianIndicator", Char(d.CanadianIndicator));
  p("SocialSecurityNumber", Quote(d.SocialSecurityNumber));
  p("CedingCompanyControl", Quote(d.CedingCompanyControl));
  p("ProductionBonusEligibility", Char(d.ProductionBonusEligibility));
  p("AgeBasis", Char(d.AgeBasis));
  p("UnderwritingClass", Char(d.UnderwritingClass));
  p("SmokerHabit", Char(d.SmokerHabit));
  p("MedicalNonMed", Char(d.MedicalNonMed));
  p("IssueType", Quote(d.IssueType));
  p("AutoFacOblig", Char(d.AutoFacOblig));
  p("ReinsuranceFiller", Quote(d.ReinsuranceFiller));
  p("AssumedTreaty", Quote(d.AssumedTreaty));
  p("AliasID", Quote(d.AliasID));
  p("LifeIndexNumber", Quote(d.LifeIndexNumber));
  std::string flags;
  for (uint8_t b : d.StatusFlags) flags += (flags.empty() ? "" : " ") + std::to_string(b);
  p("StatusFlags", flags + " " + Quote(FlagsText(d.StatusFlags)));
}

void DumpDisability(Printer& p, const tDisabilityRecord& r) {
  p("Disability.Present", int(r.Present));
  p("Disability.PeriodIndicator", int(r.PeriodIndicator));
  p("Disability.OccupationClass", Quote(r.OccupationClass));
  p("Disability.BenefitKind1", Char(r.BenefitKind1));
  p("Disability.BenefitKind2", Char(r.BenefitKind2));
  p("Disability.BenefitPeriod1", int(r.BenefitPeriod1));
  p("Disability.BenefitPeriod2", int(r.BenefitPeriod2));
  p("Disability.EliminationPeriod", r.EliminationPeriod);
  p("Disability.BenefitText1", Quote(r.BenefitText1));
  p("Disability.BenefitText2", Quote(r.BenefitText2));
  p("Disability.EliminationText", Quote(r.EliminationText));
  p("Disability.EliminationDigits", Quote(r.EliminationDigits));
}

void DumpT3(Printer& p, const tSOAT3Fields& d) {
  p("RecordType", int(d.RecordType));
  p("LayoutVersion", int(d.LayoutVersion));
  p("PolicyNumber", Quote(d.PolicyNumber));
  p("KeyNumber5", int(d.KeyNumber5));
  p("KeyNumber3", int(d.KeyNumber3));
  p("PolicyNumberWidth", int(d.PolicyNumberWidth));
  p("BinaryFlag", d.BinaryFlag ? "true" : "false");
  p("InsuredSequenceNumber", int(d.InsuredSequenceNumber));
  p("PlanCode", Quote(d.PlanCode));
  p("PremiumTaxReimbursement", d.PremiumTaxReimbursement);
  p("CoverageSequenceNumber", int(d.CoverageSequenceNumber));
  p("CoverageRiskType", int(d.CoverageRiskType));
  p("TransactionProcessDate", d.TransactionProcessDate);
  p("TransactionCode", Quote(d.TransactionCode));
  p("TransactionEffectiveDate", d.TransactionEffectiveDate);
  p("ReinsuranceMethod", Char(d.ReinsuranceMethod));
  p("ULDBOption", Char(d.ULDBOption));
  p("TableRating", d.TableRating);
  p("FlatExtra1Years", int(d.FlatExtra1Years));
  p("FlatExtra1", d.FlatExtra1);
  p("FlatExtra2Years", int(d.FlatExtra2Years));
  p("FlatExtra2", d.FlatExtra2);
  p("SmokerRateIndicator", Char(d.SmokerRateIndicator));
  p("IssueAge", int(d.IssueAge));
  p("JointIssueAge", int(d.JointIssueAge));
  p("PolicyDate", d.PolicyDate);
  p("AttainedAge", int(d.AttainedAge));
  p("ReinsuranceDuration", int(d.ReinsuranceDuration));
  p("DirectFaceAmount", d.DirectFaceAmount);
  p("ReinsuredFaceAmount", d.ReinsuredFaceAmount);
  p("ReinsuredAmountAtRisk", d.ReinsuredAmountAtRisk);
  p("RetentionIndicator", Char(d.RetentionIndicator));
  p("ReinsurancePremiumType", Char(d.ReinsurancePremiumType));
  p("ReinsurancePremiumMode", Char(d.ReinsurancePremiumMode));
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
  p("PreviousPolicyNumber", Quote(d.PreviousPolicyNumber));
  DumpDisability(p, d.Disability);
  p("MaturityExpiryCode", Char(d.MaturityExpiryCode));
  p("MaturityExpiryAge", int(d.MaturityExpiryAge));
  p("ReinsuranceSequence", int(d.ReinsuranceSequence));
  p("ClientCoverageID", Quote(d.ClientCoverageID));
  p("InsuranceType", Quote(d.InsuranceType));
  p("TreatyKey", Quote(d.TreatyKey));
  p("Reentry", int(d.Reentry));
  p("ReinsuranceFiller", Quote(d.ReinsuranceFiller));
}

void DumpT9(Printer& p, const tSOAT9Fields& d) {
  p("RecordType", int(d.RecordType));
  p("RecordCount", d.RecordCount);
  p("FinalReinsPremTotal", Real(d.FinalReinsPremTotal));
  p("OtherTotAmts1", Real(d.OtherTotAmts1));
  p("OtherTotAmts2", Real(d.OtherTotAmts2));
  p("OtherTotAmts3", Real(d.OtherTotAmts3));
  p("FinalReinsTotalAmtDue", Real(d.FinalReinsTotalAmtDue));
  p("RunDate", d.RunDate);
  p("RunTime", d.RunTime);
  p("ReinsFEIN", Quote(d.ReinsFEIN));
  p("CompanyFEIN", Quote(d.CompanyFEIN));
  p("TreatyCode", Quote(d.TreatyCode));
  p("BeginningDate", d.BeginningDate);
  p("EndingDate", d.EndingDate);
  p("CurrencyIdentifier", Quote(d.CurrencyIdentifier));
  p("CurrencyScale", Char(d.CurrencyScale));
  p("CedingCompanyCode", Quote(d.CedingCompanyCode));
  p("ReinsurerCode", Quote(d.ReinsurerCode));
  p("ReinsuranceFiller", Quote(d.ReinsuranceFiller));
}

}  // namespace

std::string QuoteBytes(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::vector<std::string> DescribeT1(const tSOAT1Fields& d) {
  std::vector<std::string> lines;
  Printer p{lines};
  DumpT1(p, d);
  return lines;
}

std::vector<std::string> DescribeT2(const tSOAT2Fields& d) {
  std::vector<std::string> lines;
  Printer p{lines};
  DumpT2(p, d);
  return lines;
}

std::vector<std::string> DescribeT3(const tSOAT3Fields& d) {
  std::vector<std::string> lines;
  Printer p{lines};
  DumpT3(p, d);
  return lines;
}

std::vector<std::string> DescribeT9(const tSOAT9Fields& d) {
  std::vector<std::string> lines;
  Printer p{lines};
  DumpT9(p, d);
  return lines;
}
