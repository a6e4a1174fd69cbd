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

// ---- The binary coverage record's tables -------------------------------------------
using enum tReadRule;

// Version 0 up to the plan code: the policy in 10 bytes, then the packed
// beginning paid-to date, the disability kinds, the fee's high part, and the
// premium tax early.
constexpr tT3Field kT3Binary0Head[] = {
    {Own, 1, &R::RecordType},
    {Own, 10, &R::PolicyNumber},
    {Own, 3, &R::BeginningPaidToDate},  // packed date
    {Own, 1, &R::DisabilityKind},
    {Own, 1, &R::FeeHigh},  // bits 16-22 of the policy fee and its sign
    {Byte, 1, &R::InsuredSequenceNumber, &D::InsuredSequenceNumber, "Insured Sequence Number"},
    {Text, 10, &R::PlanCode, &D::PlanCode},
    {Int32, 4, &R::PremiumTaxReimbursement, &D::PremiumTaxReimbursement, "Premium Tax Reimbursement"},
    {Own, 1, &R::DisabilityBenefit},
};

// Later versions up to the plan code: the 15-byte policy and the key numbers.
constexpr tT3Field kT3Binary1Head[] = {
    {Own, 1, &R::RecordType},
    {Own, 15, &R::PolicyNumber},
    {Own, 1, &R::KeyNumber5},
    {Own, 1, &R::KeyNumber3},
    {Byte, 1, &R::InsuredSequenceNumber, &D::InsuredSequenceNumber, "Insured Sequence Number"},
    {Text, 10, &R::PlanCode, &D::PlanCode},
};

// Sixteen bytes shared by both version families: they begin at byte 33 in version 0 and at byte 30
// later, because the heads before them are 32 and 29 bytes long. The effective date is marked
// WriteOnly because UnpackBinary reads it itself through ValidDate; a plain read here would do the
// work twice.
constexpr tT3Field kT3BinaryTransaction[] = {
    {Byte, 1, &R::CoverageSequenceNumber, &D::CoverageSequenceNumber, "Coverage Sequence Number"},
    {Byte, 1, &R::CoverageRiskType, &D::CoverageRiskType, "Coverage Risk Type"},
    {Int32, 4, &R::TransactionProcessDate, &D::TransactionProcessDate, "Transaction Process Date"},
    {Text, 2, &R::TransactionCode, &D::TransactionCode},
    {Int32, 4, &R::TransactionEffectiveDate, &D::TransactionEffectiveDate, "Transaction Effective Date",
     WriteOnly},  // read as a valid date
    {Char, 1, &R::ReinsuranceMethod, &D::ReinsuranceMethod},
    {Char, 1, &R::ULDBOption, &D::ULDBOption},
    {UInt16, 2, &R::TableRating, &D::TableRating, "Table Rating"},
};

// The flat extras: version 0 amount before years, later versions years first.
constexpr tT3Field kT3Binary0FlatExtras[] = {
    {UInt16, 2, &R::FlatExtra1, &D::FlatExtra1, "Flat Extra 1"},
    {Byte, 1, &R::FlatExtra1Years, &D::FlatExtra1Years, "Flat Extra 1 years"},
    {UInt16, 2, &R::FlatExtra2, &D::FlatExtra2, "Flat Extra 2"},
    {Byte, 1, &R::FlatExtra2Years, &D::FlatExtra2Years, "Flat Extra 2 years"},
};
// Six bytes, the same as the version 0 table, so picking the wrong one would not shift any later
// field. It would show only as wrong amounts and wrong years.
constexpr tT3Field kT3Binary1FlatExtras[] = {
    {Byte, 1, &R::FlatExtra1Years, &D::FlatExtra1Years, "Flat Extra 1 years"},
    {UInt16, 2, &R::FlatExtra1, &D::FlatExtra1, "Flat Extra 1"},
    {Byte, 1, &R::FlatExtra2Years, &D::FlatExtra2Years, "Flat Extra 2 years"},
    {UInt16, 2, &R::FlatExtra2, &D::FlatExtra2, "Flat Extra 2"},
};

// The joint issue age (not in version 0, which keeps the value).
constexpr tT3Field kT3BinaryAges[] = {
    {Char, 1, &R::SmokerRateIndicator, &D::SmokerRateIndicator},
    {Byte, 1, &R::IssueAge, &D::IssueAge, "Issue Age"},
};
// Kept apart from kT3BinaryAges so that table can serve both version families. This one byte moves
// everything after it, and the amounts table that follows is the same for both.
constexpr tT3Field kT3Binary1JointAge[] = {
    {Byte, 1, &R::JointIssueAge, &D::JointIssueAge, "Joint Issue Age"},
};

// From the policy date to the policy loan interest. The policy fee is
// written by the record's own code (with a high part in version 0).
constexpr tT3Field kT3BinaryAmounts[] = {
    {Int32, 4, &R::PolicyDate, &D::PolicyDate, "Policy Date"},
    {Byte, 1, &R::AttainedAge, &D::AttainedAge, "Attained Age"},
    {Byte, 1, &R::ReinsuranceDuration, &D::ReinsuranceDuration, "Reinsurance Duration"},
    {Int32, 4, &R::DirectFaceAmount, &D::DirectFaceAmount, "Direct Face Amount"},
    {Int32, 4, &R::ReinsuredFaceAmount, &D::ReinsuredFaceAmount, "Reinsured Face Amount"},
    {Int32, 4, &R::ReinsuredAmountAtRisk, &D::ReinsuredAmountAtRisk, "Reinsured Amount At Risk"},
    {Char, 1, &R::RetentionIndicator, &D::RetentionIndicator},
    {Char, 1, &R::ReinsurancePremiumType, &D::ReinsurancePremiumType},
    {Char, 1, &R::ReinsurancePremiumMode, &D::ReinsurancePremiumMode},
    {Int32, 4, &R::AnnualTotalGrossPremium, &D::AnnualTotalGrossPremium, "Annual Total Gross Premium"},
    {Int32, 4, &R::ModalGrossStandardPremium, &D::ModalGrossStandardPremium, "Modal Gross Standard Premium"},
    {Int32, 4, &R::ModalGrossSubstandardPremium, &D::ModalGrossSubstandardPremium,
     "Modal Gross Substandard Premium"},
    {Int32, 4, &R::ModalGrossFlatExtraPremium, &D::ModalGrossFlatExtraPremium, "Modal Gross Flat Extra Premium"},
    {Int32, 4, &R::ModalStandardAllowance, &D::ModalStandardAllowance, "Modal Standard Allowance or Discount"},
    {Int32, 4, &R::ModalSubstandardAllowance, &D::ModalSubstandardAllowance,
     "Modal Substandard Allowance or Discount"},
    {Int32, 4, &R::ModalFlatExtraAllowance, &D::ModalFlatExtraAllowance, "Modal Flat Extra Allowance or Discount"},
    {Own, 2, &R::ReinsurancePolicyFee},
    {Int16, 2, &R::AdministrativeFee, &D::AdministrativeFee, "Administrative Fee"},
    {Int32, 4, &R::LifeCashValue, &D::LifeCashValue, "Life Cash Value"},
    {Int32, 4, &R::LifeDividends, &D::LifeDividends, "Life Dividends"},
    {Int32, 4, &R::LifeLapseChargeBack, &D::LifeLapseChargeBack, "Life Lapse Charge Back"},
    {Int32, 4, &R::PolicyLoanInterest, &D::PolicyLoanInterest, "Policy Loan Interest"},
};
// Version 0 holds this amount in its head, before the transaction. Later versions put it directly
// after the policy loan interest, which is why it is not part of the shared amounts table.
constexpr tT3Field kT3Binary1PremiumTax[] = {
    {Int32, 4, &R::PremiumTaxReimbursement, &D::PremiumTaxReimbursement, "Premium Tax Reimbursement"},
};

// The dates and the previous policy (as wide as the policy).
constexpr tT3Field kT3Binary0Dates[] = {
    {Int32, 4, &R::ReinsurancePaidToDate, &D::ReinsurancePaidToDate, "Reinsurance Paid-To Date", WriteOnly},
    {Int32, 4, &R::OriginalPolicyDate, &D::OriginalPolicyDate, "Original Policy Date"},
    {Text, 10, &R::PreviousPolicyNumber, &D::PreviousPolicyNumber},
};
// Differs from the version 0 table only in the width of the previous policy, 15 instead of 10. The
// paid-to date is WriteOnly here too, since UnpackBinary reads it through ValidDate with its own
// remembered date.
constexpr tT3Field kT3Binary1Dates[] = {
    {Int32, 4, &R::ReinsurancePaidToDate, &D::ReinsurancePaidToDate, "Reinsurance Paid-To Date", WriteOnly},
    {Int32, 4, &R::OriginalPolicyDate, &D::OriginalPolicyDate, "Original Policy Date"},
    {Text, 15, &R::PreviousPolicyNumber, &D::PreviousPolicyNumber},
};

// The disability fields, read and written with the disability record.
constexpr tT3Field kT3Binary0Disability[] = {
    {Own, 2, &R::DisabilityCode},
    {Own, 1, &R::DisabilityElimination},
    {Own, 2, &R::DisabilityNumber},
};
// Eight bytes that the table only places: their form is Own, so UnpackDisability, UnpackBinary and
// PackBinary handle them by hand. The benefit byte stands here, whereas version 0 has it in the
// head; the kind byte comes much later, in the tail.
constexpr tT3Field kT3Binary1Disability[] = {
    {Own, 2, &R::DisabilityCode},
    {Own, 1, &R::DisabilityElimination},
    {Own, 1, &R::DisabilityBenefit},
    {Own, 2, &R::DisabilityNumber},
    {Own, 1, &R::FlagByte},            // binary flag, reentry
    {Own, 1, &R::MaturityExpiryCode},  // control characters read as a blank
};

// These two bytes follow the disability fields in both version families. In version 0 they are
// bytes 149 and 150 and close the record.
constexpr tT3Field kT3BinarySequences[] = {
    {Byte, 1, &R::MaturityExpiryAge, &D::MaturityExpiryAge, "Maturity/Expiry Age"},
    {Byte, 1, &R::ReinsuranceSequence, &D::ReinsuranceSequence, "Reinsurance Sequence"},
};

// The later versions' closing fields; version 0 keeps the values.
constexpr tT3Field kT3Binary1Tail[] = {
    {Text, 50, &R::ClientCoverageID, &D::ClientCoverageID, "", Trimmed},
    {Own, 1, &R::InsuranceType1},
    {Own, 1, &R::InsuranceType2},
    {Text, 9, &R::TreatyKey, &D::TreatyKey},
    {Text, 50, &R::ReinsuranceFiller, &D::ReinsuranceFiller, "", TrimmedBlanked},
    {Own, 1, &R::DisabilityKind},
};
// The packed beginning paid-to date returns in version 2, at bytes 273-275. Version 0 has it in
// the head and version 1 has no place for it, so UnpackBinary sets the date to 0 there.
constexpr tT3Field kT3Binary2Tail[] = {
    {Own, 3, &R::BeginningPaidToDate},
};

}  // namespace

// ---- T3 ----------------------------------------------------------------------------

void tSOAT3Class::SetLayout(uint16_t version) {
  // Gives each field its position for one file version. The pack and unpack methods take positions
  // from Ref and choose their tables by LayoutVersion, so this must have run for the right version
  // before any of them.
  StartLayout(*this, version);
  // The data keeps the version in one byte. Without the limit, version 300 would wrap round to 44;
  // with it the value stays at 255, still a late version.
  Data.LayoutVersion = static_cast<uint8_t>(version > 255 ? 255 : version);
  C().Start();
  if (!IsText()) {
    LayOutBinary(version);
  } else {
    LayOutText(version);
  }
  // Taken after the last field is placed, as the length depends on what the chosen layout laid
  // out.
  LayoutLength = C().LayoutLength();
  // Must follow the layout call, because LayOutBinary and LayOutText are what set
  // LayoutPolicyWidth.
  Data.PolicyNumberWidth = LayoutPolicyWidth;
}

// Lays the tables one behind the other, so the order of the calls is the record format: a table
// moved or a width changed shifts each field behind it. UnpackBinary and PackBinary go through the
// same tables, and they test references such as FeeHigh, KeyNumber5 and FlagByte to learn whether
// this version has the field.
void tSOAT3Class::LayOutBinary(uint16_t version) {
  LayoutPolicyWidth = version == 0 ? 10 : 15;
  if (version == 0) {
    // Version 0 adds up to 150 bytes: head 32, transaction 16, flat extras 6, ages 2, amounts 69,
    // dates 18, disability 5 and sequences 2. A change to a shared table breaks this sum.
    LayOutFields<D>(C(), Ref, kT3Binary0Head);
    LayOutFields<D>(C(), Ref, kT3BinaryTransaction);
    LayOutFields<D>(C(), Ref, kT3Binary0FlatExtras);
    LayOutFields<D>(C(), Ref, kT3BinaryAges);
    LayOutFields<D>(C(), Ref, kT3BinaryAmounts);
    LayOutFields<D>(C(), Ref, kT3Binary0Dates);
    LayOutFields<D>(C(), Ref, kT3Binary0Disability);
    LayOutFields<D>(C(), Ref, kT3BinarySequences);
  } else {
    // Versions from 1 on add up to 272 bytes before the version 2 tail. The joint age, the premium
    // tax and the closing fields are the tables with no counterpart at that place in version 0.
    LayOutFields<D>(C(), Ref, kT3Binary1Head);
    LayOutFields<D>(C(), Ref, kT3BinaryTransaction);
    LayOutFields<D>(C(), Ref, kT3Binary1FlatExtras);
    LayOutFields<D>(C(), Ref, kT3BinaryAges);
    LayOutFields<D>(C(), Ref, kT3Binary1JointAge);
    LayOutFields<D>(C(), Ref, kT3BinaryAmounts);
    LayOutFields<D>(C(), Ref, kT3Binary1PremiumTax);
    LayOutFields<D>(C(), Ref, kT3Binary1Dates);
    LayOutFields<D>(C(), Ref, kT3Binary1Disability);
    LayOutFields<D>(C(), Ref, kT3BinarySequences);
    LayOutFields<D>(C(), Ref, kT3Binary1Tail);
    // Appended at the very end, so the fields of versions 1 and 2 share the same positions up to
    // byte 272.
    if (version >= 2) LayOutFields<D>(C(), Ref, kT3Binary2Tail);
  }
}

// Places the fields of the text line, counted from position 1. Tables cover the parts that are
// alike in each version; the rest is placed by hand because the versions differ in order and
// place. Jumps may go backwards, so some fields deliberately lie over others.
void tSOAT3Class::LayOutText(uint16_t version) {
  auto& r = Ref;
  // Fifteen in version 0 as well, unlike the binary layout and the insured record, which use 10
  // there.
  LayoutPolicyWidth = 15;
  // The key numbers stand where the file's version puts them, as in the
  // insured record: inside the policy field in version 0, at 48 after it. A
  // writer lays out the version it writes, so both sides agree whatever the
  // setting of the process that reads.
  const bool keysInPolicy = version == 0;
  r.RecordType = F(2);
  r.PolicyNumber = F(15);
  if (keysInPolicy) {
    // The policy fills positions 3-17. Going back to 15 lays the key numbers over its last three
    // characters, and leaves the next free position at 18, the same as in later versions, so the
    // insured table that follows starts alike in both.
    C().JumpTo(15);
    r.KeyNumber5 = F(2);
    r.KeyNumber3 = F(1);
  }
  LayOutFields<tSOAT3Fields>(C(), r, kT3TextInsured);
  if (!keysInPolicy) {
    // The insured table ends at 46, so position 47 stays unused and the key numbers take 48-50,
    // directly before the coverage table at 51.
    C().JumpTo(48);
    r.KeyNumber5 = F(2);
    r.KeyNumber3 = F(1);
  }
  // The table starts with its own jump to 51, so it lands in the same place whichever branch
  // placed the key numbers.
  LayOutFields<tSOAT3Fields>(C(), r, kT3TextCoverage);
  // The coverage table ends at 338. The sequence takes 369-374 and the client's coverage ID
  // 375-424, so in later versions the disability fields go on at 425 without a jump.
  C().JumpTo(369);
  r.ReinsuranceSequence = F(6);
  r.ClientCoverageID = F(50);
  if (version == 0) {
    // Version 0 puts these fields at 451-467, on top of the filler's first characters. The
    // maturity age stands before its code here; in later versions the code comes first.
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
    // Two positions, 444 and 445, are left free so that the second copy of the sequence falls at
    // 446-448.
    C().Skip(2);
    r.ReinsuranceSequence446 = F(3);
    // The treaty key shares positions 451-459 with the filler laid out below. PackText therefore
    // writes it after the filler, or the filler would wipe it out.
    if (SOAOptions.TreatyKeyInText) {
      C().JumpTo(451);
      r.TreatyKey = F(9);
    }
  }
  // In version 0 this gives the filler the same position as DisabilityCode. PackText compares the
  // two references to decide whether the filler may be written.
  C().JumpTo(451);
  r.ReinsuranceFiller = F(50);
}

namespace {

// Whether two decoded disability records are the same (as their operator==
// finds them), their short texts compared in place rather than through a
// library call each: a binary coverage is compared with the record before
// it at every read.
static_assert(sizeof(tDisabilityRecord) == 5 * sizeof(std::string) + 16,
              "a member added to the disability record is compared here too");
// A member left out of this comparison would let UnpackDisability keep a stale value, because it
// skips the copy when this returns true. The size check above catches additions that change the
// size of the record.
bool SameDisability(const tDisabilityRecord& a, const tDisabilityRecord& b) {
  auto sameText = [](const std::string& x, const std::string& y) {
    // Lengths are compared first, so neither the loop nor memcmp can run past the end of the
    // shorter text. Texts of up to 8 characters go through the loop, longer ones through memcmp;
    // two empty texts are equal.
    const size_t n = x.size();
    if (n != y.size()) return false;
    if (n > 8) return std::memcmp(x.data(), y.data(), n) == 0;
    for (size_t i = 0; i < n; ++i)
      if (x[i] != y[i]) return false;
    return true;
  };
  // The plain values come before the texts, so a difference in one of them ends the comparison
  // without looking at any string.
  return a.Present == b.Present && a.PeriodIndicator == b.PeriodIndicator && a.BenefitKind1 == b.BenefitKind1 &&
         a.BenefitKind2 == b.BenefitKind2 && a.BenefitPeriod1 == b.BenefitPeriod1 &&
         a.BenefitPeriod2 == b.BenefitPeriod2 && a.EliminationPeriod == b.EliminationPeriod &&
         sameText(a.OccupationClass, b.OccupationClass) && sameText(a.BenefitText1, b.BenefitText1) &&
         sameText(a.BenefitText2, b.BenefitText2) && sameText(a.EliminationText, b.EliminationText) &&
         sameText(a.EliminationDigits, b.EliminationDigits);
}

}  // namespace

// Decodes the disability fields of a binary record, reusing the last result when nothing it
// depends on has changed. The inputs are gathered into an eight-byte key; a new key means a new
// decode into disabilityDecoded_, which is then copied to Data only where it differs. Anything
// further that the decode comes to depend on must also go into the key.
void tSOAT3Class::UnpackDisability() {
  const auto& r = Ref;
  // What the decode depends on: the fields present, their bytes and the
  // option of periods in years.
  const char* code = Field(r.DisabilityCode, 2);
  const uint8_t kind = GetByte(r.DisabilityKind);
  const auto number = static_cast<uint16_t>(GetUInt16(r.DisabilityNumber));
  // The first byte tells which fields exist and how periods are counted: code 1, kind 2, number 4,
  // periods in years 8. With the three fields present and the option on it is 15. It keeps a
  // missing field apart from one that holds zero, and makes a change of the option force a new
  // decode. The number is split into its low and high bytes.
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
  // The known flag is needed for the first record, when the stored key does not yet belong to any
  // decode.
  if (!disabilityKnown_ || key != disabilityKey_) {
    // Empty optionals tell the decoder that a field is missing from the layout, which is not the
    // same as a field holding zero or blanks.
    std::optional<std::string_view> codeText;
    if (code) codeText = std::string_view(code, 2);
    std::optional<uint8_t> kindByte;
    if (r.DisabilityKind) kindByte = kind;
    std::optional<uint16_t> numberValue;
    if (r.DisabilityNumber) numberValue = number;
    Disability.FromBinaryFields(disabilityDecoded_, codeText, kindByte, key[4], key[5], numberValue);
    // The key, the flag and disabilityDecoded_ describe one decode and must change together, or a
    // later record with the same key would be given the wrong result.
    disabilityKey_ = key;
    disabilityKnown_ = true;
  }
  // (Mostly the same as the record before: its texts are not copied again.)
  if (!SameDisability(Data.Disability, disabilityDecoded_)) Data.Disability = disabilityDecoded_;
}

// Remembers the last date seen and its checked form, since neighbouring records often repeat a
// date. AddMonths with zero months gives the checked form. The flag covers the first call, when
// seen.Date holds nothing meaningful. Each date field passes its own tDateSeen, so one field does
// not push out the other's date.
int32_t tSOAT3Class::ValidDate(tDateSeen& seen, int32_t date) {
  if (!seen.Known || date != seen.Date) {
    seen.Date = date;
    seen.Valid = AddMonths(date, 0);
    seen.Known = true;
  }
  return seen.Valid;
}

// Reads a binary coverage into Data: first the fields with rules of their own, then the tables of
// the version, then the values that need checking or joining. In version 0 it also relies on the
// insured record having been unpacked before it, for the key numbers.
void tSOAT3Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool first = t.LayoutVersion == 0;
  const tImageView image = t.View();
  d.RecordType = image.GetByte(r.RecordType, d.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  image.GetTextInto(r.PolicyNumber, t.LayoutPolicyWidth, d.PolicyNumber);
  // Version 1 has no such field. The explicit 0 keeps the date of an earlier record from staying
  // in Data.
  d.BeginningReinsurancePaidToDate = r.BeginningPaidToDate ? t.GetPackedDate3(r.BeginningPaidToDate) : 0;
  if (r.KeyNumber5) {
    d.KeyNumber5 = image.GetByte(r.KeyNumber5);
    d.KeyNumber3 = image.GetByte(r.KeyNumber3);
  } else {
    // Version 0 coverages carry no key numbers, so they take those of the insured read last, which
    // tSOAT2Class::UnpackBinary leaves in SOATXLastInsured. Reading coverages out of file order
    // would attach them to the wrong insured.
    d.KeyNumber5 = SOATXLastInsured.KeyNumber5;
    d.KeyNumber3 = SOATXLastInsured.KeyNumber3;
  }
  if (first) {
    // The tables must match those LayOutBinary used for this version. The disability table is
    // missing from both branches on purpose: its fields are read by UnpackDisability and by the
    // code below.
    ReadFields<kT3Binary0Head>(t, r, d);
    ReadFields<kT3BinaryTransaction>(t, r, d);
    ReadFields<kT3Binary0FlatExtras>(t, r, d);
    ReadFields<kT3BinaryAges>(t, r, d);
    ReadFields<kT3BinaryAmounts>(t, r, d);
    ReadFields<kT3Binary0Dates>(t, r, d);
    ReadFields<kT3BinarySequences>(t, r, d);
  } else {
    ReadFields<kT3Binary1Head>(t, r, d);
    ReadFields<kT3BinaryTransaction>(t, r, d);
    ReadFields<kT3Binary1FlatExtras>(t, r, d);
    ReadFields<kT3BinaryAges>(t, r, d);
    ReadFields<kT3Binary1JointAge>(t, r, d);
    ReadFields<kT3BinaryAmounts>(t, r, d);
    ReadFields<kT3Binary1PremiumTax>(t, r, d);
    ReadFields<kT3Binary1Dates>(t, r, d);
    ReadFields<kT3BinarySequences>(t, r, d);
    ReadFields<kT3Binary1Tail>(t, r, d);
  }
  // The top bit is cleared before the check, so a stored 0x80000001 is checked as 1. The paid-to
  // date further down goes to ValidDate with its bits unchanged.
  d.TransactionEffectiveDate =
      ValidDate(t.effectiveDateSeen_, static_cast<int32_t>(image.GetInt32(r.TransactionEffectiveDate)) & 0x7FFFFFFF);
  if (r.FeeHigh) {
    const uint8_t high = image.GetByte(r.FeeHigh);
    // The high byte holds bits 16-22 and the sign. High 0x02 with low 1000 gives 2 * 65536 + 1000
    // = 132072; high 0x82 with the same low gives -132072. The low half must be read unsigned, or
    // values from 32768 up would be subtracted instead of added.
    int32_t fee = (high & 0x7F) * 65536 + static_cast<int32_t>(image.GetUInt16(r.ReinsurancePolicyFee));
    d.ReinsurancePolicyFee = (high & 0x80) ? -fee : fee;
  } else {
    // Without a high byte the fee is a plain signed 16-bit number, from -32768 to 32767.
    d.ReinsurancePolicyFee = static_cast<int32_t>(image.GetInt16(r.ReinsurancePolicyFee));
  }
  // Cleared so that a fee left in Data by an earlier record is not taken for this one's.
  d.LifeRecaptureFee = 0;  // no binary field
  d.ReinsurancePaidToDate = ValidDate(t.paidToDateSeen_, static_cast<int32_t>(image.GetInt32(r.ReinsurancePaidToDate)));
  t.UnpackDisability();
  // Version 0 has no flag byte, and both values then stay as they were in Data.
  if (r.FlagByte) {
    const uint8_t flags = image.GetByte(r.FlagByte);
    d.BinaryFlag = (flags & 0x80) != 0;
    // Bits 5 and 6 count only when bit 7 is set: 0xC0 gives Reentry 2, while 0x40 gives 0.
    d.Reentry = d.BinaryFlag ? static_cast<uint8_t>((flags >> 5) & 3) : 0;
  }
  {
    const char mc = r.MaturityExpiryCode ? static_cast<char>(image.GetByte(r.MaturityExpiryCode)) : ' ';
    // The comparison is made unsigned so that characters from 0x80 up are not mistaken for control
    // characters where char is signed.
    d.MaturityExpiryCode = static_cast<unsigned char>(mc) < ' ' ? ' ' : mc;
  }
  // (Two characters record after record: set in place.)
  if (d.InsuranceType.size() != 2) d.InsuranceType.assign(2, ' ');
  // Where the version has no insurance type the two characters become blanks, so the text keeps
  // its length of two.
  d.InsuranceType[0] = r.InsuranceType1 ? static_cast<char>(image.GetByte(r.InsuranceType1)) : ' ';
  d.InsuranceType[1] = r.InsuranceType2 ? static_cast<char>(image.GetByte(r.InsuranceType2)) : ' ';
}

// Writes the record in the layout that SetLayout prepared. The order matters at the start: the
// policy is written first because its 25 characters run over the fields behind it, and those must
// then be written on top.
void tSOAT3Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  const auto& d = t.PackData();
  const auto& r = t.Ref;
  const bool first = t.LayoutVersion == 0;
  t.PutByte(r.RecordType, d.RecordType, "Record type");
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  // Has to come after the policy: in version 0 the date stands at bytes 12-14, inside the 25
  // characters just written.
  t.PutPackedDate3(r.BeginningPaidToDate, d.BeginningReinsurancePaidToDate, "Beginning Reinsurance Paid-To Date");
  // The same holds for the key numbers, at bytes 17 and 18 in the versions that have them.
  t.PutByte(r.KeyNumber5, d.KeyNumber5, "5-bit key number");
  t.PutByte(r.KeyNumber3, d.KeyNumber3, "3-bit key number");
  if (first) {
    WriteFields<kT3Binary0Head>(t, r, d);
    WriteFields<kT3BinaryTransaction>(t, r, d);
    WriteFields<kT3Binary0FlatExtras>(t, r, d);
    WriteFields<kT3BinaryAges>(t, r, d);
    WriteFields<kT3BinaryAmounts>(t, r, d);
  } else {
    // Own fields inside these tables, such as the policy fee and the disability kind, are written
    // by separate calls in this method. A new Own field needs such a call too.
    WriteFields<kT3Binary1Head>(t, r, d);
    WriteFields<kT3BinaryTransaction>(t, r, d);
    WriteFields<kT3Binary1FlatExtras>(t, r, d);
    WriteFields<kT3BinaryAges>(t, r, d);
    WriteFields<kT3Binary1JointAge>(t, r, d);
    WriteFields<kT3BinaryAmounts>(t, r, d);
    WriteFields<kT3Binary1PremiumTax>(t, r, d);
  }
  if (r.FeeHigh) {
    // 23 bits of magnitude: the low 16 at the fee field, bits 16-22 and the
    // sign (bit 7) at position 16.
    const int64_t fee = d.ReinsurancePolicyFee;
    // Worked out in 64 bits, so that turning the smallest 32-bit fee positive does not overflow.
    const int64_t magnitude = fee < 0 ? -fee : fee;
    // The limit is 8388607. A larger fee is reported and both of its parts are written as zero,
    // rather than leaving a cut-off amount in the record.
    if (magnitude > 0x7FFFFF) {
      t.ReportUnfit("Reinsurance Policy Fee", std::to_string(fee), 3);
      t.PutByte(r.FeeHigh, 0, "Reinsurance Policy Fee");
      t.PutUInt16(r.ReinsurancePolicyFee, 0, "Reinsurance Policy Fee");
    } else {
      // A fee of -70000 has the magnitude 1 * 65536 + 4464, so the high byte becomes 0x81 and the
      // low half 4464. UnpackBinary joins them in the same way.
      t.PutByte(r.FeeHigh, ((magnitude >> 16) & 0x7F) | (fee < 0 ? 0x80 : 0), "Reinsurance Policy Fee");
      t.PutUInt16(r.ReinsurancePolicyFee, magnitude & 0xFFFF, "Reinsurance Policy Fee");
    }
  } else {
    t.PutInt16(r.ReinsurancePolicyFee, d.ReinsurancePolicyFee, "Reinsurance Policy Fee");
  }
  if (first) WriteFields<kT3Binary0Dates>(t, r, d);
  else WriteFields<kT3Binary1Dates>(t, r, d);
  // The record's members and the layout's names do not match one to one: BenefitPeriod1 goes to
  // the elimination byte, BenefitPeriod2 to the benefit byte and EliminationPeriod to the number
  // field. PackText uses the same pairing.
  t.PutText(r.DisabilityCode, d.Disability.OccupationClass, 2);
  t.PutByte(r.DisabilityElimination, d.Disability.BenefitPeriod1, "disability elimination period");
  t.PutByte(r.DisabilityBenefit, d.Disability.BenefitPeriod2, "disability benefit period");
  t.PutUInt16(r.DisabilityNumber, d.Disability.EliminationPeriod, "disability number");
  // The kind byte is worked out from the whole disability record, not copied from a member. It
  // lies in the head in version 0 and in the tail later.
  t.PutByte(r.DisabilityKind, Disability.PackPeriodKindsOfRecord(d.Disability), "disability kind");
  if (r.FlagByte) {
    // Two bits are available. A larger value is reported, yet its low two bits are still written:
    // 5 goes out as 1.
    if (d.Reentry > 3) t.ReportUnfit("Reentry", std::to_string(d.Reentry), 1);
    t.PutByte(r.FlagByte, (d.BinaryFlag ? 0x80 : 0) | ((d.Reentry & 3) << 5), "flag byte");
  }
  t.PutChar(r.MaturityExpiryCode, d.MaturityExpiryCode);
  WriteFields<kT3BinarySequences>(t, r, d);
  if (!first) WriteFields<kT3Binary1Tail>(t, r, d);
  // An insurance type shorter than two characters is filled up with blanks, so neither index
  // reaches past the text.
  t.PutChar(r.InsuranceType1, d.InsuranceType.size() > 0 ? d.InsuranceType[0] : ' ');
  t.PutChar(r.InsuranceType2, d.InsuranceType.size() > 1 ? d.InsuranceType[1] : ' ');
}

namespace {
// A number of 0-255 in three characters, right-aligned, with at least
// `minDigits` digits (leading zeros) and blanks before them.
void PutThreeDigits(char* p, uint8_t value, int minDigits) {
  // With minDigits 2, the value 7 becomes " 07" and 123 becomes "123"; with minDigits 3, 7 becomes
  // "007".
  const char digits[3] = {static_cast<char>('0' + value / 100), static_cast<char>('0' + value / 10 % 10),
                          static_cast<char>('0' + value % 10)};
  // At least one digit is counted even for zero, so the last position is never blank.
  const int used = std::max(value >= 100 ? 3 : value >= 10 ? 2 : 1, minDigits);
  for (int i = 0; i < 3; ++i) p[i] = i < 3 - used ? ' ' : digits[i];
}
}  // namespace

namespace {
// The period text over the 3 characters at p: the kind letter, then the
// period's last two digits right-aligned (a blank before a single digit).
inline void PutPeriodChars(char* p, uint8_t value, char kind) {
  // With kind K, 5 gives "K 5" and 65 gives "K65". The hundreds are dropped, so 105 gives "K05".
  p[0] = kind;
  p[1] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
  p[2] = static_cast<char>('0' + value % 10);
}
}  // namespace

// Period 1 goes to the elimination field; any other number means the second period and the benefit
// field. Nothing is written when the layout has no such field. PackText does the same work
// directly on its image, so the two must stay alike.
void tSOAT3Class::PutPeriodText(int period) {
  const tFieldRef ref = period == 1 ? Ref.DisabilityElimination : Ref.DisabilityBenefit;
  char* p = Field(ref, 3);
  if (!p) return;
  const tDisabilityRecord& disability = PackData().Disability;
  const uint8_t value = period == 1 ? disability.BenefitPeriod1 : disability.BenefitPeriod2;
  const char kind = period == 1 ? disability.BenefitKind1 : disability.BenefitKind2;
  PutPeriodChars(p, value, kind);
}

// Reads a text line into Data, limited to the wanted fields if a selection is set. Fields passed
// over keep the values Data already held, so a caller using a selection must not rely on the
// others belonging to this line.
void tSOAT3Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const tRefs* wanted = t.Wanted;
  // With no selection everything is wanted. Otherwise the selection is a second set of references
  // in which any value but kNoField means yes; the position it holds is not used here, as
  // positions come from Ref.
  auto want = [wanted](tFieldRef tRefs::*field) { return !wanted || wanted->*field != kNoField; };
  auto u8 = [&](tFieldRef ref, int width, const char* field) { return FitByte(t, t.GetNumber(ref, width), field, width); };
  auto ch = [&](tFieldRef ref) { return static_cast<char>(t.GetByte(ref, ' ')); };
  d.RecordType = t.GetTextType(r.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  if (want(&tRefs::PolicyNumber)) d.PolicyNumber = FirstChars(t.GetText(r.PolicyNumber, 25), t.LayoutPolicyWidth);
  if (want(&tRefs::KeyNumber5)) d.KeyNumber5 = t.GetTextKeyNumber5(r.KeyNumber5);
  if (want(&tRefs::KeyNumber3)) {
    const char k3 = ch(r.KeyNumber3);
    d.KeyNumber3 = k3 > 'I' ? LetterToCount(k3) : DigitValue(k3);
  }
  ReadFields<kT3TextInsured>(t, r, d, wanted);
  // Must follow the table read above, which takes the plan code at its full 15 characters; this
  // second read leaves the first 10.
  if (want(&tRefs::PlanCode)) t.GetTextInto(r.PlanCode, 10, d.PlanCode);
  ReadFields<kT3TextCoverage>(t, r, d, wanted);
  // The sequence comes from the three characters at 446. PackText also writes it in six characters
  // at 369, but that copy is not read here, so in version 0 the value in Data stays as it was.
  if (r.ReinsuranceSequence446 && want(&tRefs::ReinsuranceSequence))
    d.ReinsuranceSequence = u8(r.ReinsuranceSequence446, 3, "Reinsurance Sequence");
  if (want(&tRefs::ClientCoverageID)) t.GetTextInto(r.ClientCoverageID, 50, d.ClientCoverageID);
  // The wish for the code decides for the whole disability group, since the decoder needs its four
  // fields together.
  if (want(&tRefs::DisabilityCode)) {
    auto text = [&](tFieldRef ref, size_t n) -> std::optional<std::string_view> {
      if (const char* p = t.Field(ref, n)) return std::string_view(p, n);
      return std::nullopt;
    };
    const auto b1 = text(r.DisabilityElimination, 3);
    const auto b2 = text(r.DisabilityBenefit, 3);
    // Reset first, so that the second period of an earlier record cannot remain if the decoder
    // leaves it alone.
    d.Disability.BenefitPeriod2 = 0;
    try {
      // Missing period fields are passed as three blanks, while a missing code or number is passed
      // as an empty optional.
      Disability.FromTextFields(d.Disability, text(r.DisabilityCode, 2), b1.value_or("   "), b2.value_or("   "),
                                text(r.DisabilityNumber, 4));
    } catch (const tDisabilityConversionError&) {
      // A period text that cannot be converted does not stop the line: it is reported with both
      // texts, the disability record is cleared and the remaining fields are still read. Other
      // exceptions pass through to the caller.
      t.ReportUnfit("disability period", std::string(b1.value_or("")) + " " + std::string(b2.value_or("")), 3);
      tDisabilityClass::Clear(d.Disability);
    }
  }
  if (want(&tRefs::MaturityExpiryCode)) d.MaturityExpiryCode = r.MaturityExpiryCode ? ch(r.MaturityExpiryCode) : ' ';
  if (want(&tRefs::MaturityExpiryAge)) d.MaturityExpiryAge = u8(r.MaturityExpiryAge, 3, "Maturity/Expiry Age");
  // The wish for the first type character covers both. The text is set to two blanks first, so a
  // character missing from the layout reads as a blank.
  if (want(&tRefs::InsuranceType1)) {
    d.InsuranceType.assign(2, ' ');
    if (r.InsuranceType1) d.InsuranceType[0] = ch(r.InsuranceType1);
    if (r.InsuranceType2) d.InsuranceType[1] = ch(r.InsuranceType2);
  }
  if (want(&tRefs::Reentry)) d.Reentry = u8(r.Reentry, 1, "Reentry");
  if (want(&tRefs::ReinsuranceFiller)) {
    // These 50 characters begin at 451, so they also take in the disability fields in version 0,
    // and the treaty key where the layout has one.
    t.GetTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
    BlankControlChars(d.ReinsuranceFiller);
  }
  // Without a treaty key in the layout, the value already in Data is kept.
  if (r.TreatyKey && want(&tRefs::TreatyKey)) t.GetTextInto(r.TreatyKey, 9, d.TreatyKey);
}

// Writes the text line. Since some fields lie over others, the order decides what the line finally
// holds: the policy goes before the key numbers and insured fields, the filler before the treaty
// key, and the line end comes last.
void tSOAT3Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  const auto& d = t.PackData();
  const auto& r = t.Ref;
  const tImageView image = t.View();
  if (char* p = image.Field(r.RecordType, 2)) {
    // "T" and the type digit (as PutTextType writes them).
    p[0] = 'T';
    // One digit is all there is room for, so the type is taken modulo 10; type 3 gives "T3".
    p[1] = static_cast<char>('0' + d.RecordType % 10);
  }
  PutTextField<25>(image, r.PolicyNumber, d.PolicyNumber);  // the fields written after it cover the rest
  // Position 15 occurs only in the version 0 layout, which makes it the test for key numbers
  // inside the policy field. These writes replace the policy's last three characters and so must
  // come after it.
  if (r.KeyNumber5 == 15) {
    // Inside the policy field: a blank and the base-62 digit.
    image.PutChar(r.KeyNumber5, ' ');
    image.PutChar(static_cast<tFieldRef>(r.KeyNumber5 + 1), Base62Digit(d.KeyNumber5));
  } else {
    PutNumberField<2, tNegativeForm::Routine>(image, r.KeyNumber5, d.KeyNumber5, '0', [&] {
      t.PutZeroDigits(r.KeyNumber5, 2, d.KeyNumber5, "5-bit key number");
    });
  }
  image.PutChar(r.KeyNumber3, CountToLetter(d.KeyNumber3));
  // The policy's 25 characters reach from position 3 to 27, over the insured's sequence and part
  // of the plan code. This table puts the right values back.
  WriteFields<kT3TextInsured>(t, r, d);
  WriteFields<kT3TextCoverage>(t, r, d);
  // The number is filled on the left with zeros or blanks as the ZeroPaddedNumbers option says.
  PutNumberField<6, tNegativeForm::Minus>(image, r.ReinsuranceSequence, d.ReinsuranceSequence,
                                         SOAOptions.ZeroPaddedNumbers ? '0' : ' ', [&] {
                                           t.PutFlagPadded(r.ReinsuranceSequence, 6, d.ReinsuranceSequence,
                                                           "Reinsurance Sequence");
                                         });
  PutTextField<50>(image, r.ClientCoverageID, d.ClientCoverageID);
  PutTextField<2>(image, r.DisabilityCode, d.Disability.OccupationClass);
  // The period texts (as PutPeriodText writes them).
  if (char* p = image.Field(r.DisabilityElimination, 3))
    PutPeriodChars(p, d.Disability.BenefitPeriod1, d.Disability.BenefitKind1);
  if (char* p = image.Field(r.DisabilityBenefit, 3))
    PutPeriodChars(p, d.Disability.BenefitPeriod2, d.Disability.BenefitKind2);
  PutNumberField<4, tNegativeForm::Routine>(image, r.DisabilityNumber, d.Disability.EliminationPeriod, '0', [&] {
    t.PutZeroDigits(r.DisabilityNumber, 4, d.Disability.EliminationPeriod, "disability number");
  });
  image.PutChar(r.MaturityExpiryCode, d.MaturityExpiryCode);
  if (char* p = image.Field(r.MaturityExpiryAge, 3)) {
    // An age of zero is written as three blanks, not as a number. Other ages have at least two
    // digits: 65 gives " 65" and 5 gives " 05".
    if (d.MaturityExpiryAge == 0) {
      std::memset(p, ' ', 3);
    } else {
      PutThreeDigits(p, d.MaturityExpiryAge, 2);
    }
  }
  // The second copy of the sequence, in three digits with leading zeros, so 7 gives "007". This is
  // the copy UnpackText reads.
  if (char* p = image.Field(r.ReinsuranceSequence446, 3)) PutThreeDigits(p, d.ReinsuranceSequence, 3);
  image.PutChar(r.InsuranceType1, d.InsuranceType.size() > 0 ? d.InsuranceType[0] : ' ');
  image.PutChar(r.InsuranceType2, d.InsuranceType.size() > 1 ? d.InsuranceType[1] : ' ');
  PutNumberField<1, tNegativeForm::Minus>(image, r.Reentry, d.Reentry, ' ',
                                         [&] { t.PutDigits(r.Reentry, 1, d.Reentry, "Reentry"); });
  // In version 0 the disability fields stand at the filler's place.
  if (r.ReinsuranceFiller != r.DisabilityCode) PutTextField<50>(image, r.ReinsuranceFiller, d.ReinsuranceFiller);
  // Comes after the filler because both start at 451; written earlier, the key would be
  // overwritten.
  PutTextField<9>(image, r.TreatyKey, d.TreatyKey);
  t.PutLineEnd();
}
