// The T3 coverage transaction: its layouts and both encodings.
#include "records/soatxrecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/globals.h"
#include "core/dates.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "records/soafile.h"
#include "records/soafieldtable.h"
#include "records/soatx.h"
#include "records/soatxlayout.h"

using namespace soatxlayout;

namespace {

// ---- The text coverage record's table ----------------------------------------------
using tT3Refs = decltype(tSOAT3Class::Ref);
using tT3Field = tRecordField<tSOAT3Fields, tT3Refs>;
using D = tSOAT3Fields;
using R = tT3Refs;
using enum tFieldForm;

// From the insured sequence number to the process date (the key numbers
// follow them, or stand inside the policy field).
constexpr tT3Field kT3TextInsured[] = {
    {ZeroDigits, 2, &R::InsuredSequenceNumber, &D::InsuredSequenceNumber, "Insured Sequence Number"},
    {Text, 15, &R::PlanCode, &D::PlanCode},  // read in 10 characters (UnpackText)
    {ZeroDigits, 2, &R::CoverageSequenceNumber, &D::CoverageSequenceNumber, "Coverage Sequence Number"},
    {ZeroDigits, 2, &R::CoverageRiskType, &D::CoverageRiskType, "Coverage Risk Type"},
    {Digits, 8, &R::TransactionProcessDate, &D::TransactionProcessDate, "Transaction Process Date"},
};

// From position 51, the transaction to the previous policy number.
constexpr tT3Field kT3TextCoverage[] = {
    {Jump, 51},
    {Text, 2, &R::TransactionCode, &D::TransactionCode},
    {Digits, 8, &R::TransactionEffectiveDate, &D::TransactionEffectiveDate, "Transaction Effective Date"},
    {Char, 1, &R::ReinsuranceMethod, &D::ReinsuranceMethod},
    {Char, 1, &R::ULDBOption, &D::ULDBOption},
    {FlagPadded, 5, &R::TableRating, &D::TableRating, "Table Rating"},
    {FlagPadded, 5, &R::FlatExtra1, &D::FlatExtra1, "Flat Extra 1"},
    {FlagPadded, 2, &R::FlatExtra1Years, &D::FlatExtra1Years, "Flat Extra 1 years"},
    {FlagPadded, 5, &R::FlatExtra2, &D::FlatExtra2, "Flat Extra 2"},
    {FlagPadded, 2, &R::FlatExtra2Years, &D::FlatExtra2Years, "Flat Extra 2 years"},
    {Char, 1, &R::SmokerRateIndicator, &D::SmokerRateIndicator},
    {FlagPadded, 3, &R::IssueAge, &D::IssueAge, "Issue Age"},
    {FlagPadded, 3, &R::JointIssueAge, &D::JointIssueAge, "Joint Issue Age"},
    {FlagPadded, 8, &R::PolicyDate, &D::PolicyDate, "Policy Date"},
    {FlagPadded, 3, &R::AttainedAge, &D::AttainedAge, "Attained Age"},
    {FlagPadded, 2, &R::ReinsuranceDuration, &D::ReinsuranceDuration, "Reinsurance Duration"},
    {Overpunch, 9, &R::DirectFaceAmount, &D::DirectFaceAmount, "Direct Face Amount"},
    {Overpunch, 9, &R::ReinsuredFaceAmount, &D::ReinsuredFaceAmount, "Reinsured Face Amount"},
    {Overpunch, 9, &R::ReinsuredAmountAtRisk, &D::ReinsuredAmountAtRisk, "Reinsured Amount At Risk"},
    {Char, 1, &R::RetentionIndicator, &D::RetentionIndicator},
    {Char, 1, &R::ReinsurancePremiumType, &D::ReinsurancePremiumType},
    {Char, 1, &R::ReinsurancePremiumMode, &D::ReinsurancePremiumMode},
    {Overpunch, 9, &R::AnnualTotalGrossPremium, &D::AnnualTotalGrossPremium, "Annual Total Gross Premium"},
    {Overpunch, 9, &R::ModalGrossStandardPremium, &D::ModalGrossStandardPremium, "Modal Gross Standard Premium"},
    {Overpunch, 9, &R::ModalGrossSubstandardPremium, &D::ModalGrossSubstandardPremium,
     "Modal Gross Substandard Premium"},
    {Overpunch, 9, &R::ModalGrossFlatExtraPremium, &D::ModalGrossFlatExtraPremium, "Modal Gross Flat Extra Premium"},
    {Overpunch, 9, &R::ModalStandardAllowance, &D::ModalStandardAllowance, "Modal Standard Allowance or Discount"},
    {Overpunch, 9, &R::ModalSubstandardAllowance, &D::ModalSubstandardAllowance,
     "Modal Substandard Allowance or Discount"},
    {Overpunch, 9, &R::ModalFlatExtraAllowance, &D::ModalFlatExtraAllowance, "Modal Flat Extra Allowance or Discount"},
    {Jump, 222},
    {Overpunch, 7, &R::ReinsurancePolicyFee, &D::ReinsurancePolicyFee, "Reinsurance Policy Fee"},
    {Overpunch, 7, &R::AdministrativeFee, &D::AdministrativeFee, "Administrative Fee"},
    {Overpunch, 9, &R::LifeCashValue, &D::LifeCashValue, "Life Cash Value"},
    {Overpunch, 9, &R::LifeDividends, &D::LifeDividends, "Life Dividends"},
    {Overpunch, 9, &R::LifeLapseChargeBack, &D::LifeLapseChargeBack, "Life Lapse Charge Back"},
    {Overpunch, 9, &R::LifeRecaptureFee, &D::LifeRecaptureFee, "Life Recapture Fee"},
    {Overpunch, 9, &R::PolicyLoanInterest, &D::PolicyLoanInterest, "Policy Loan Interest"},
    {Overpunch, 9, &R::PremiumTaxReimbursement, &D::PremiumTaxReimbursement, "Premium Tax Reimbursement"},
    {Jump, 300},
    {Digits, 8, &R::BeginningPaidToDate, &D::BeginningReinsurancePaidToDate, "Beginning Reinsurance Paid-To Date"},
    {Digits, 8, &R::ReinsurancePaidToDate, &D::ReinsurancePaidToDate, "Reinsurance Paid-To Date"},
    {DateOrBlank, 8, &R::OriginalPolicyDate, &D::OriginalPolicyDate, "Original Policy Date"},
    {Text, 15, &R::PreviousPolicyNumber, &D::PreviousPolicyNumber},
};

}  // namespace

// ---- T3 ----------------------------------------------------------------------------

void tSOAT3Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  Data.LayoutVersion = static_cast<uint8_t>(version > 255 ? 255 : version);
  C().Start();
  if (!IsText()) {
    LayOutBinary(version);
  } else {
    LayOutText(version);
  }
  LayoutLength = C().LayoutLength();
  Data.PolicyNumberWidth = LayoutPolicyWidth;
}

void tSOAT3Class::LayOutBinary(uint16_t version) {
  auto& r = Ref;
  SetUnpack(UnpackBinary);
  SetPack(PackBinary);
  r.RecordType = F(1);
  if (version == 0) {
    LayoutPolicyWidth = 10;
    r.PolicyNumber = F(10);
    r.BeginningPaidToDate = F(3);
    r.DisabilityKind = F(1);
    r.FeeHigh = F(1);
    r.InsuredSequenceNumber = F(1);
    r.PlanCode = F(10);
    r.PremiumTaxReimbursement = F(4);
    r.DisabilityBenefit = F(1);
  } else {
    LayoutPolicyWidth = 15;
    r.PolicyNumber = F(15);
    r.KeyNumber5 = F(1);
    r.KeyNumber3 = F(1);
    r.InsuredSequenceNumber = F(1);
    r.PlanCode = F(10);
  }
  r.CoverageSequenceNumber = F(1);
  r.CoverageRiskType = F(1);
  r.TransactionProcessDate = F(4);
  r.TransactionCode = F(2);
  r.TransactionEffectiveDate = F(4);
  r.ReinsuranceMethod = F(1);
  r.ULDBOption = F(1);
  r.TableRating = F(2);
  if (version == 0) {
    r.FlatExtra1 = F(2);
    r.FlatExtra1Years = F(1);
    r.FlatExtra2 = F(2);
    r.FlatExtra2Years = F(1);
  } else {
    r.FlatExtra1Years = F(1);
    r.FlatExtra1 = F(2);
    r.FlatExtra2Years = F(1);
    r.FlatExtra2 = F(2);
  }
  r.SmokerRateIndicator = F(1);
  r.IssueAge = F(1);
  if (version > 0) r.JointIssueAge = F(1);
  r.PolicyDate = F(4);
  r.AttainedAge = F(1);
  r.ReinsuranceDuration = F(1);
  r.DirectFaceAmount = F(4);
  r.ReinsuredFaceAmount = F(4);
  r.ReinsuredAmountAtRisk = F(4);
  r.RetentionIndicator = F(1);
  r.ReinsurancePremiumType = F(1);
  r.ReinsurancePremiumMode = F(1);
  r.AnnualTotalGrossPremium = F(4);
  r.ModalGrossStandardPremium = F(4);
  r.ModalGrossSubstandardPremium = F(4);
  r.ModalGrossFlatExtraPremium = F(4);
  r.ModalStandardAllowance = F(4);
  r.ModalSubstandardAllowance = F(4);
  r.ModalFlatExtraAllowance = F(4);
  r.ReinsurancePolicyFee = F(2);
  r.AdministrativeFee = F(2);
  r.LifeCashValue = F(4);
  r.LifeDividends = F(4);
  r.LifeLapseChargeBack = F(4);
  r.PolicyLoanInterest = F(4);
  if (version > 0) r.PremiumTaxReimbursement = F(4);
  r.ReinsurancePaidToDate = F(4);
  r.OriginalPolicyDate = F(4);
  r.PreviousPolicyNumber = F(LayoutPolicyWidth);
  r.DisabilityCode = F(2);
  r.DisabilityElimination = F(1);
  if (version > 0) r.DisabilityBenefit = F(1);
  r.DisabilityNumber = F(2);
  if (version > 0) {
    r.FlagByte = F(1);
    r.MaturityExpiryCode = F(1);
  }
  r.MaturityExpiryAge = F(1);
  r.ReinsuranceSequence = F(1);
  if (version > 0) {
    r.ClientCoverageID = F(50);
    r.InsuranceType1 = F(1);
    r.InsuranceType2 = F(1);
    r.TreatyKey = F(9);
    r.ReinsuranceFiller = F(50);
    r.DisabilityKind = F(1);
  }
  if (version >= 2) r.BeginningPaidToDate = F(3);
}

void tSOAT3Class::LayOutText(uint16_t version) {
  auto& r = Ref;
  SetUnpack(UnpackText);
  SetPack(PackText);
  LayoutPolicyWidth = 15;
  // The key numbers stand where the file's version puts them, as in the
  // insured record: inside the policy field in version 0, at 48 after it. A
  // writer lays out the version it writes, so both sides agree whatever the
  // setting of the process that reads.
  const bool keysInPolicy = version == 0;
  r.RecordType = F(2);
  r.PolicyNumber = F(15);
  if (keysInPolicy) {
    C().JumpTo(15);
    r.KeyNumber5 = F(2);
    r.KeyNumber3 = F(1);
  }
  LayOutFields<tSOAT3Fields>(C(), r, kT3TextInsured);
  if (!keysInPolicy) {
    C().JumpTo(48);
    r.KeyNumber5 = F(2);
    r.KeyNumber3 = F(1);
  }
  LayOutFields<tSOAT3Fields>(C(), r, kT3TextCoverage);
  C().JumpTo(369);
  r.ReinsuranceSequence = F(6);
  r.ClientCoverageID = F(50);
  if (version == 0) {
    C().JumpTo(451);
    r.DisabilityCode = F(2);
    r.DisabilityElimination = F(3);
    r.DisabilityBenefit = F(3);
    r.DisabilityNumber = F(4);
    r.MaturityExpiryAge = F(3);
    r.MaturityExpiryCode = F(1);
    r.Reentry = F(1);
  } else {
    r.DisabilityCode = F(2);
    r.DisabilityElimination = F(3);
    r.DisabilityBenefit = F(3);
    r.DisabilityNumber = F(4);
    r.MaturityExpiryCode = F(1);
    r.MaturityExpiryAge = F(3);
    r.InsuranceType1 = F(1);
    r.InsuranceType2 = F(1);
    r.Reentry = F(1);
    C().Skip(2);
    r.ReinsuranceSequence446 = F(3);
    if (SOAOptions.TreatyKeyInText) {
      C().JumpTo(451);
      r.TreatyKey = F(9);
    }
  }
  C().JumpTo(451);
  r.ReinsuranceFiller = F(50);
}

void tSOAT3Class::UnpackDisability() {
  const auto& r = Ref;
  // What the decode depends on: the fields present, their bytes and the
  // option of periods in years.
  const char* code = Field(r.DisabilityCode, 2);
  const uint8_t kind = GetByte(r.DisabilityKind);
  const auto number = static_cast<uint16_t>(GetUInt16(r.DisabilityNumber));
  const tDisabilityKey key = {
      static_cast<uint8_t>((code ? 1 : 0) | (r.DisabilityKind ? 2 : 0) | (r.DisabilityNumber ? 4 : 0) |
                           (DisabilityOptions.PeriodsInYears ? 8 : 0)),
      static_cast<uint8_t>(code ? code[0] : 0),
      static_cast<uint8_t>(code ? code[1] : 0),
      kind,
      GetByte(r.DisabilityElimination),
      GetByte(r.DisabilityBenefit),
      static_cast<uint8_t>(number & 0xFF),
      static_cast<uint8_t>(number >> 8)};
  if (!disabilityKnown_ || key != disabilityKey_) {
    std::optional<std::string_view> codeText;
    if (code) codeText = std::string_view(code, 2);
    std::optional<uint8_t> kindByte;
    if (r.DisabilityKind) kindByte = kind;
    std::optional<uint16_t> numberValue;
    if (r.DisabilityNumber) numberValue = number;
    Disability.FromBinaryFields(disabilityDecoded_, codeText, kindByte, key[4], key[5], numberValue);
    disabilityKey_ = key;
    disabilityKnown_ = true;
  }
  Data.Disability = disabilityDecoded_;
}

void tSOAT3Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  auto i32 = [&](tFieldRef ref) { return static_cast<int32_t>(t.GetInt32(ref)); };
  d.RecordType = t.GetByte(r.RecordType, d.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  t.GetTextInto(r.PolicyNumber, t.LayoutPolicyWidth, d.PolicyNumber);
  d.BeginningReinsurancePaidToDate = r.BeginningPaidToDate ? t.GetPackedDate3(r.BeginningPaidToDate) : 0;
  if (r.KeyNumber5) {
    d.KeyNumber5 = t.GetByte(r.KeyNumber5);
    d.KeyNumber3 = t.GetByte(r.KeyNumber3);
  } else {
    d.KeyNumber5 = SOATXLastInsured.KeyNumber5;
    d.KeyNumber3 = SOATXLastInsured.KeyNumber3;
  }
  d.InsuredSequenceNumber = t.GetByte(r.InsuredSequenceNumber);
  t.GetTextInto(r.PlanCode, 10, d.PlanCode);
  d.PremiumTaxReimbursement = i32(r.PremiumTaxReimbursement);
  d.CoverageSequenceNumber = t.GetByte(r.CoverageSequenceNumber);
  d.CoverageRiskType = t.GetByte(r.CoverageRiskType);
  d.TransactionProcessDate = i32(r.TransactionProcessDate);
  t.GetTextInto(r.TransactionCode, 2, d.TransactionCode);
  d.TransactionEffectiveDate = AddMonths(i32(r.TransactionEffectiveDate) & 0x7FFFFFFF, 0);
  if (r.ReinsuranceMethod) d.ReinsuranceMethod = static_cast<char>(t.GetByte(r.ReinsuranceMethod));
  d.ULDBOption = static_cast<char>(t.GetByte(r.ULDBOption));
  d.TableRating = static_cast<uint16_t>(t.GetUInt16(r.TableRating));
  d.FlatExtra1Years = t.GetByte(r.FlatExtra1Years);
  d.FlatExtra1 = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra1));
  d.FlatExtra2Years = t.GetByte(r.FlatExtra2Years);
  d.FlatExtra2 = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra2));
  d.SmokerRateIndicator = static_cast<char>(t.GetByte(r.SmokerRateIndicator));
  d.IssueAge = t.GetByte(r.IssueAge);
  if (r.JointIssueAge) d.JointIssueAge = t.GetByte(r.JointIssueAge);
  d.PolicyDate = i32(r.PolicyDate);
  d.AttainedAge = t.GetByte(r.AttainedAge);
  d.ReinsuranceDuration = t.GetByte(r.ReinsuranceDuration);
  d.DirectFaceAmount = i32(r.DirectFaceAmount);
  d.ReinsuredFaceAmount = i32(r.ReinsuredFaceAmount);
  d.ReinsuredAmountAtRisk = i32(r.ReinsuredAmountAtRisk);
  d.RetentionIndicator = r.RetentionIndicator ? static_cast<char>(t.GetByte(r.RetentionIndicator)) : ' ';
  d.ReinsurancePremiumType = static_cast<char>(t.GetByte(r.ReinsurancePremiumType));
  d.ReinsurancePremiumMode = static_cast<char>(t.GetByte(r.ReinsurancePremiumMode));
  d.AnnualTotalGrossPremium = i32(r.AnnualTotalGrossPremium);
  d.ModalGrossStandardPremium = i32(r.ModalGrossStandardPremium);
  d.ModalGrossSubstandardPremium = i32(r.ModalGrossSubstandardPremium);
  d.ModalGrossFlatExtraPremium = i32(r.ModalGrossFlatExtraPremium);
  d.ModalStandardAllowance = i32(r.ModalStandardAllowance);
  d.ModalSubstandardAllowance = i32(r.ModalSubstandardAllowance);
  d.ModalFlatExtraAllowance = i32(r.ModalFlatExtraAllowance);
  if (r.FeeHigh) {
    const uint8_t high = t.GetByte(r.FeeHigh);
    int32_t fee = (high & 0x7F) * 65536 + static_cast<int32_t>(t.GetUInt16(r.ReinsurancePolicyFee));
    d.ReinsurancePolicyFee = (high & 0x80) ? -fee : fee;
  } else {
    d.ReinsurancePolicyFee = static_cast<int32_t>(t.GetInt16(r.ReinsurancePolicyFee));
  }
  d.AdministrativeFee = static_cast<int16_t>(t.GetInt16(r.AdministrativeFee));
  d.LifeCashValue = i32(r.LifeCashValue);
  d.LifeDividends = i32(r.LifeDividends);
  d.LifeLapseChargeBack = i32(r.LifeLapseChargeBack);
  d.LifeRecaptureFee = 0;  // no binary field
  d.PolicyLoanInterest = i32(r.PolicyLoanInterest);
  d.ReinsurancePaidToDate = AddMonths(i32(r.ReinsurancePaidToDate), 0);
  d.OriginalPolicyDate = i32(r.OriginalPolicyDate);
  t.GetTextInto(r.PreviousPolicyNumber, t.LayoutPolicyWidth, d.PreviousPolicyNumber);
  t.UnpackDisability();
  if (r.FlagByte) {
    const uint8_t flags = t.GetByte(r.FlagByte);
    d.BinaryFlag = (flags & 0x80) != 0;
    d.Reentry = d.BinaryFlag ? static_cast<uint8_t>((flags >> 5) & 3) : 0;
  }
  {
    const char mc = r.MaturityExpiryCode ? static_cast<char>(t.GetByte(r.MaturityExpiryCode)) : ' ';
    d.MaturityExpiryCode = static_cast<unsigned char>(mc) < ' ' ? ' ' : mc;
  }
  d.MaturityExpiryAge = t.GetByte(r.MaturityExpiryAge);
  d.ReinsuranceSequence = t.GetByte(r.ReinsuranceSequence);
  if (r.ClientCoverageID) t.GetTrimmedTextInto(r.ClientCoverageID, 50, d.ClientCoverageID);
  d.InsuranceType.assign(2, ' ');
  if (r.InsuranceType1) d.InsuranceType[0] = static_cast<char>(t.GetByte(r.InsuranceType1));
  if (r.InsuranceType2) d.InsuranceType[1] = static_cast<char>(t.GetByte(r.InsuranceType2));
  if (r.TreatyKey) t.GetTextInto(r.TreatyKey, 9, d.TreatyKey);
  if (r.ReinsuranceFiller) {
    t.GetTrimmedTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
    BlankControlChars(d.ReinsuranceFiller);
  }
}

void tSOAT3Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutByte(r.RecordType, d.RecordType, "Record type");
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  t.PutPackedDate3(r.BeginningPaidToDate, d.BeginningReinsurancePaidToDate, "Beginning Reinsurance Paid-To Date");
  t.PutByte(r.KeyNumber5, d.KeyNumber5, "5-bit key number");
  t.PutByte(r.KeyNumber3, d.KeyNumber3, "3-bit key number");
  t.PutByte(r.InsuredSequenceNumber, d.InsuredSequenceNumber, "Insured Sequence Number");
  t.PutText(r.PlanCode, d.PlanCode, 10);
  t.PutInt32(r.PremiumTaxReimbursement, d.PremiumTaxReimbursement, "Premium Tax Reimbursement");
  t.PutByte(r.CoverageSequenceNumber, d.CoverageSequenceNumber, "Coverage Sequence Number");
  t.PutByte(r.CoverageRiskType, d.CoverageRiskType, "Coverage Risk Type");
  t.PutInt32(r.TransactionProcessDate, d.TransactionProcessDate, "Transaction Process Date");
  t.PutText(r.TransactionCode, d.TransactionCode, 2);
  t.PutInt32(r.TransactionEffectiveDate, d.TransactionEffectiveDate, "Transaction Effective Date");
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  t.PutChar(r.ULDBOption, d.ULDBOption);
  t.PutUInt16(r.TableRating, d.TableRating, "Table Rating");
  t.PutByte(r.FlatExtra1Years, d.FlatExtra1Years, "Flat Extra 1 years");
  t.PutUInt16(r.FlatExtra1, d.FlatExtra1, "Flat Extra 1");
  t.PutByte(r.FlatExtra2Years, d.FlatExtra2Years, "Flat Extra 2 years");
  t.PutUInt16(r.FlatExtra2, d.FlatExtra2, "Flat Extra 2");
  t.PutChar(r.SmokerRateIndicator, d.SmokerRateIndicator);
  t.PutByte(r.IssueAge, d.IssueAge, "Issue Age");
  t.PutByte(r.JointIssueAge, d.JointIssueAge, "Joint Issue Age");
  t.PutInt32(r.PolicyDate, d.PolicyDate, "Policy Date");
  t.PutByte(r.AttainedAge, d.AttainedAge, "Attained Age");
  t.PutByte(r.ReinsuranceDuration, d.ReinsuranceDuration, "Reinsurance Duration");
  t.PutInt32(r.DirectFaceAmount, d.DirectFaceAmount, "Direct Face Amount");
  t.PutInt32(r.ReinsuredFaceAmount, d.ReinsuredFaceAmount, "Reinsured Face Amount");
  t.PutInt32(r.ReinsuredAmountAtRisk, d.ReinsuredAmountAtRisk, "Reinsured Amount At Risk");
  t.PutChar(r.RetentionIndicator, d.RetentionIndicator);
  t.PutChar(r.ReinsurancePremiumType, d.ReinsurancePremiumType);
  t.PutChar(r.ReinsurancePremiumMode, d.ReinsurancePremiumMode);
  t.PutInt32(r.AnnualTotalGrossPremium, d.AnnualTotalGrossPremium, "Annual Total Gross Premium");
  t.PutInt32(r.ModalGrossStandardPremium, d.ModalGrossStandardPremium, "Modal Gross Standard Premium");
  t.PutInt32(r.ModalGrossSubstandardPremium, d.ModalGrossSubstandardPremium, "Modal Gross Substandard Premium");
  t.PutInt32(r.ModalGrossFlatExtraPremium, d.ModalGrossFlatExtraPremium, "Modal Gross Flat Extra Premium");
  t.PutInt32(r.ModalStandardAllowance, d.ModalStandardAllowance, "Modal Standard Allowance or Discount");
  t.PutInt32(r.ModalSubstandardAllowance, d.ModalSubstandardAllowance, "Modal Substandard Allowance or Discount");
  t.PutInt32(r.ModalFlatExtraAllowance, d.ModalFlatExtraAllowance, "Modal Flat Extra Allowance or Discount");
  if (r.FeeHigh) {
    // 23 bits of magnitude: the low 16 at the fee field, bits 16-22 and the
    // sign (bit 7) at position 16.
    const int64_t fee = d.ReinsurancePolicyFee;
    const int64_t magnitude = fee < 0 ? -fee : fee;
    if (magnitude > 0x7FFFFF) {
      t.ReportUnfit("Reinsurance Policy Fee", std::to_string(fee), 3);
      t.PutByte(r.FeeHigh, 0, "Reinsurance Policy Fee");
      t.PutUInt16(r.ReinsurancePolicyFee, 0, "Reinsurance Policy Fee");
    } else {
      t.PutByte(r.FeeHigh, ((magnitude >> 16) & 0x7F) | (fee < 0 ? 0x80 : 0), "Reinsurance Policy Fee");
      t.PutUInt16(r.ReinsurancePolicyFee, magnitude & 0xFFFF, "Reinsurance Policy Fee");
    }
  } else {
    t.PutInt16(r.ReinsurancePolicyFee, d.ReinsurancePolicyFee, "Reinsurance Policy Fee");
  }
  t.PutInt16(r.AdministrativeFee, d.AdministrativeFee, "Administrative Fee");
  t.PutInt32(r.LifeCashValue, d.LifeCashValue, "Life Cash Value");
  t.PutInt32(r.LifeDividends, d.LifeDividends, "Life Dividends");
  t.PutInt32(r.LifeLapseChargeBack, d.LifeLapseChargeBack, "Life Lapse Charge Back");
  t.PutInt32(r.PolicyLoanInterest, d.PolicyLoanInterest, "Policy Loan Interest");
  t.PutInt32(r.ReinsurancePaidToDate, d.ReinsurancePaidToDate, "Reinsurance Paid-To Date");
  t.PutInt32(r.OriginalPolicyDate, d.OriginalPolicyDate, "Original Policy Date");
  t.PutText(r.PreviousPolicyNumber, d.PreviousPolicyNumber, t.LayoutPolicyWidth);
  t.PutText(r.DisabilityCode, d.Disability.OccupationClass, 2);
  t.PutByte(r.DisabilityElimination, d.Disability.BenefitPeriod1, "disability elimination period");
  t.PutByte(r.DisabilityBenefit, d.Disability.BenefitPeriod2, "disability benefit period");
  t.PutUInt16(r.DisabilityNumber, d.Disability.EliminationPeriod, "disability number");
  t.PutByte(r.DisabilityKind, Disability.PackPeriodKindsOfRecord(d.Disability), "disability kind");
  if (r.FlagByte) {
    if (d.Reentry > 3) t.ReportUnfit("Reentry", std::to_string(d.Reentry), 1);
    t.PutByte(r.FlagByte, (d.BinaryFlag ? 0x80 : 0) | ((d.Reentry & 3) << 5), "flag byte");
  }
  t.PutChar(r.MaturityExpiryCode, d.MaturityExpiryCode);
  t.PutByte(r.MaturityExpiryAge, d.MaturityExpiryAge, "Maturity/Expiry Age");
  t.PutByte(r.ReinsuranceSequence, d.ReinsuranceSequence, "Reinsurance Sequence");
  t.PutText(r.ClientCoverageID, d.ClientCoverageID, 50);
  t.PutChar(r.InsuranceType1, d.InsuranceType.size() > 0 ? d.InsuranceType[0] : ' ');
  t.PutChar(r.InsuranceType2, d.InsuranceType.size() > 1 ? d.InsuranceType[1] : ' ');
  t.PutText(r.TreatyKey, d.TreatyKey, 9);
  t.PutText(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
}

namespace {
// A number of 0-255 in three characters, right-aligned, with at least
// `minDigits` digits (leading zeros) and blanks before them.
void PutThreeDigits(char* p, uint8_t value, int minDigits) {
  const char digits[3] = {static_cast<char>('0' + value / 100), static_cast<char>('0' + value / 10 % 10),
                          static_cast<char>('0' + value % 10)};
  const int used = std::max(value >= 100 ? 3 : value >= 10 ? 2 : 1, minDigits);
  for (int i = 0; i < 3; ++i) p[i] = i < 3 - used ? ' ' : digits[i];
}
}  // namespace

void tSOAT3Class::PutPeriodText(int period) {
  const tFieldRef ref = period == 1 ? Ref.DisabilityElimination : Ref.DisabilityBenefit;
  char* p = Field(ref, 3);
  if (!p) return;
  const uint8_t value = period == 1 ? Data.Disability.BenefitPeriod1 : Data.Disability.BenefitPeriod2;
  const char kind = period == 1 ? Data.Disability.BenefitKind1 : Data.Disability.BenefitKind2;
  PutThreeDigits(p, value, 1);
  p[0] = kind;
}

void tSOAT3Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  auto u8 = [&](tFieldRef ref, int width, const char* field) { return FitByte(t, t.GetNumber(ref, width), field, width); };
  auto ch = [&](tFieldRef ref) { return static_cast<char>(t.GetByte(ref, ' ')); };
  d.Disability.BenefitPeriod2 = 0;
  d.RecordType = t.GetTextType(r.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  d.PolicyNumber = FirstChars(t.GetText(r.PolicyNumber, 25), t.LayoutPolicyWidth);
  d.KeyNumber5 = t.GetTextKeyNumber5(r.KeyNumber5);
  {
    const char k3 = ch(r.KeyNumber3);
    d.KeyNumber3 = k3 > 'I' ? LetterToCount(k3) : DigitValue(k3);
  }
  ReadFields<kT3TextInsured>(t, r, d);
  t.GetTextInto(r.PlanCode, 10, d.PlanCode);
  ReadFields<kT3TextCoverage>(t, r, d);
  if (r.ReinsuranceSequence446) d.ReinsuranceSequence = u8(r.ReinsuranceSequence446, 3, "Reinsurance Sequence");
  t.GetTextInto(r.ClientCoverageID, 50, d.ClientCoverageID);
  {
    auto text = [&](tFieldRef ref, size_t n) -> std::optional<std::string_view> {
      if (const char* p = t.Field(ref, n)) return std::string_view(p, n);
      return std::nullopt;
    };
    const auto b1 = text(r.DisabilityElimination, 3);
    const auto b2 = text(r.DisabilityBenefit, 3);
    try {
      Disability.FromTextFields(d.Disability, text(r.DisabilityCode, 2), b1.value_or("   "), b2.value_or("   "),
                                text(r.DisabilityNumber, 4));
    } catch (const tDisabilityConversionError&) {
      t.ReportUnfit("disability period", std::string(b1.value_or("")) + " " + std::string(b2.value_or("")), 3);
      tDisabilityClass::Clear(d.Disability);
    }
  }
  d.MaturityExpiryCode = r.MaturityExpiryCode ? ch(r.MaturityExpiryCode) : ' ';
  d.MaturityExpiryAge = u8(r.MaturityExpiryAge, 3, "Maturity/Expiry Age");
  d.InsuranceType.assign(2, ' ');
  if (r.InsuranceType1) d.InsuranceType[0] = ch(r.InsuranceType1);
  if (r.InsuranceType2) d.InsuranceType[1] = ch(r.InsuranceType2);
  d.Reentry = u8(r.Reentry, 1, "Reentry");
  t.GetTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
  BlankControlChars(d.ReinsuranceFiller);
  if (r.TreatyKey) t.GetTextInto(r.TreatyKey, 9, d.TreatyKey);
}

void tSOAT3Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  if (r.KeyNumber5 == 15) {
    // Inside the policy field: a blank and the base-62 digit.
    t.PutChar(r.KeyNumber5, ' ');
    t.PutChar(static_cast<tFieldRef>(r.KeyNumber5 + 1), Base62Digit(d.KeyNumber5));
  } else {
    t.PutZeroDigits(r.KeyNumber5, 2, d.KeyNumber5, "5-bit key number");
  }
  t.PutChar(r.KeyNumber3, CountToLetter(d.KeyNumber3));
  WriteFields<kT3TextInsured>(t, r, d);
  WriteFields<kT3TextCoverage>(t, r, d);
  t.PutFlagPadded(r.ReinsuranceSequence, 6, d.ReinsuranceSequence, "Reinsurance Sequence");
  t.PutText(r.ClientCoverageID, d.ClientCoverageID, 50);
  t.PutText(r.DisabilityCode, d.Disability.OccupationClass, 2);
  t.PutPeriodText(1);
  t.PutPeriodText(2);
  t.PutZeroDigits(r.DisabilityNumber, 4, d.Disability.EliminationPeriod, "disability number");
  t.PutChar(r.MaturityExpiryCode, d.MaturityExpiryCode);
  if (char* p = t.Field(r.MaturityExpiryAge, 3)) {
    if (d.MaturityExpiryAge == 0) {
      std::memset(p, ' ', 3);
    } else {
      PutThreeDigits(p, d.MaturityExpiryAge, 2);
    }
  }
  if (char* p = t.Field(r.ReinsuranceSequence446, 3)) PutThreeDigits(p, d.ReinsuranceSequence, 3);
  t.PutChar(r.InsuranceType1, d.InsuranceType.size() > 0 ? d.InsuranceType[0] : ' ');
  t.PutChar(r.InsuranceType2, d.InsuranceType.size() > 1 ? d.InsuranceType[1] : ' ');
  t.PutDigits(r.Reentry, 1, d.Reentry, "Reentry");
  // In version 0 the disability fields stand at the filler's place.
  if (r.ReinsuranceFiller != r.DisabilityCode) t.PutText(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
  t.PutText(r.TreatyKey, d.TreatyKey, 9);
  t.PutLineEnd();
}
