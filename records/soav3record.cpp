// The V3 coverage of a valuation: its layouts and both encodings.
#include "records/soavlrecords.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/disability.h"
#include "files/globalfiles.h"
#include "records/soafieldtable.h"
#include "records/soafile.h"
#include "records/soavl.h"
#include "records/soavllayout.h"

using namespace soavllayout;

// ---- V3 ---------------------------------------------------------------------------

void tSOAV3Class::SetLayout(uint16_t version) {
  // The version is passed in by the caller, not taken from this record's data as in V1. The pack
  // and unpack routines find their fields through the positions set here, so they must run after
  // it and with the same text or binary form.
  StartLayout(*this, version);
  C().Start();
  if (!IsText()) {
    LayOutBinary(version);
  } else {
    LayOutText(version);
  }
  // Taken after the last table, so that it covers every field laid out above.
  LayoutLength = C().LayoutLength();
}

namespace {

// ---- The coverage's text tables ----------------------------------------------------
using tV3Field = tFieldOf<tSOAV3Class>;
using tV3Table = std::span<const tV3Field>;
using D = tSOAV3Fields;
using R = decltype(tSOAV3Class::Ref);
using namespace fieldtable;

// Versions 0 and 1: the 10-character policy, the suffix at 15. The policy is
// read as 15 characters, over the suffix.
constexpr tV3Field kV3Text1Start[] = {
    {Own, 2, &R::RecordType},
    {Own, 10, &R::PolicyNumber},
    {Jump, 15},
    {Own, 2, &R::SuffixNumber},
    {Own, 1, &R::SuffixCount},
};

// Version 2: the 15-character policy; the suffix follows at 48.
constexpr tV3Field kV3Text2Start[] = {
    {Own, 2, &R::RecordType},
    {Own, 15, &R::PolicyNumber},
};

// Every version, from 18 (30-34 hold no field).
constexpr tV3Field kV3TextCoverage[] = {
    {Jump, 18},
    {FitDigits, 2, &R::InsuredSequence, &D::InsuredSequence, "Insured sequence"},
    {Text, 10, &R::PlanCode, &D::PlanCode},
    {Jump, 35},
    {FitDigits, 2, &R::CoverageSequence, &D::CoverageSequence, "Coverage sequence"},
    {FitDigits, 2, &R::CoverageRiskType, &D::CoverageRiskType, "Coverage risk type"},
};

// Takes 48 to 50, right up to the amounts at 51. In this layout 39 to 47 hold no field, because
// the risk type ends at 38.
constexpr tV3Field kV3Text2Suffix[] = {
    {Jump, 48},
    {Own, 2, &R::SuffixNumber},
    {Own, 1, &R::SuffixCount},
};

// Every version, from 51 to the method codes (173-192 hold no field).
constexpr tV3Field kV3TextAmounts[] = {
    {Jump, 51},
    {Digits, 8, &R::ValuationIssueDate, &D::ValuationIssueDate, "Valuation issue date"},
    {FlagPadded, 3, &R::IssueAge, &D::IssueAge, "Issue age"},
    {FlagPadded, 3, &R::JointIssueAge, &D::JointIssueAge, "Joint issue age"},
    {FlagPadded, 3, &R::ValuationIssueAge, &D::ValuationIssueAge, "Valuation issue age"},
    {Digits, 2, &R::ValuationDuration, &D::ValuationDuration, "Valuation duration"},
    {Char, 1, &R::SmokerRateIndicator, &D::SmokerRateIndicator},
    {Char, 1, &R::ReinsuranceMethod, &D::ReinsuranceMethod},
    {Digits, 1, &R::RateBand, &D::RateBand, "Rate band"},
    {FlagPadded, 5, &R::TableRating, &D::TableRating, "Table rating"},
    {Overpunch, 9, &R::DirectFaceAmount, &D::DirectFaceAmount, "Direct face amount"},
    {Overpunch, 9, &R::ReinsuredFaceAmount, &D::ReinsuredFaceAmount, "Reinsured face amount"},
    {Overpunch, 9, &R::ReinsuredAmountAtRisk, &D::ReinsuredAmountAtRisk, "Reinsured amount at risk"},
    {Char, 1, &R::ReinsurancePremiumMode, &D::ReinsurancePremiumMode},
    {Overpunch, 9, &R::GrossStandardPremium, &D::GrossStandardPremium, "Gross standard premium"},
    {Overpunch, 9, &R::GrossSubstandardPremium, &D::GrossSubstandardPremium, "Gross substandard premium"},
    {Overpunch, 9, &R::GrossFlatExtraPremium, &D::GrossFlatExtraPremium, "Gross flat extra premium"},
    {Overpunch, 5, &R::FlatExtra1Amount, &D::FlatExtra1Amount, "Flat extra 1 amount"},
    {Overpunch, 2, &R::FlatExtra1Years, &D::FlatExtra1Years, "Flat extra 1 years"},
    {Overpunch, 5, &R::FlatExtra2Amount, &D::FlatExtra2Amount, "Flat extra 2 amount"},
    {Overpunch, 2, &R::FlatExtra2Years, &D::FlatExtra2Years, "Flat extra 2 years"},
    {FlagPadded, 9, &R::ReinsuranceValuationNetPremium, &D::ReinsuranceValuationNetPremium,
     "Reinsurance valuation net premium"},
    {Text, 8, &R::StandardMortalityTable, &D::StandardMortalityTable},
    {FlagPadded, 4, &R::StandardInterestRate, &D::StandardInterestRate, "Standard interest rate"},
    {Digits, 1, &R::StandardFunctionCode, &D::StandardFunctionCode, "Standard function code"},
    {FitDigits, 2, &R::StandardMethodCode, &D::StandardMethodCode, "Standard method code"},
    {FitDigits, 2, &R::SubstandardMethodCode, &D::SubstandardMethodCode, "Substandard method code"},
};

// The reserves, whole units, rounded half to even when written.
constexpr tV3Field kV3TextReserves[] = {
    {Jump, 193},
    {Own, 7, &R::StandardReserve},
    {Own, 7, &R::SubstandardReserve},
    {Own, 7, &R::DeficiencyReserve},
    {Own, 7, &R::DeferredNetPremium},
};

// Version 2 goes on with these; an earlier version reads the texts as
// empty and the numbers as 0 (the letters by the record's own code).
constexpr tV3Field kV3Text2Later[] = {
    {Text, 50, &R::CoverageID, &D::CoverageID, "", AsIs, Cleared},
    {Char, 1, &R::InsuranceType, &D::InsuranceType, "", WriteOnly},  // "?" when absent
    {Char, 1, &R::InsuranceSubType, &D::InsuranceSubType, "", WriteOnly},
    {Digits, 2, &R::StatusCode, &D::StatusCode, "Status code", AsIs, Cleared},
    {Digits, 2, &R::StatusSubCode, &D::StatusSubCode, "Status sub-code", AsIs, Cleared},
    {Char, 1, &R::MaturityExpiryType, &D::MaturityExpiryType, "", WriteOnly},  // blank when absent
    {Digits, 3, &R::MaturityExpiryValue, &D::MaturityExpiryValue, "Maturity/expiry value", AsIs, Cleared},
    {Digits, 8, &R::ReinsurancePaidToDate, &D::ReinsurancePaidToDate, "Reinsurance paid-to date", AsIs, Cleared},
    {Char, 1, &R::TerminationFlag, &D::TerminationFlag, "", WriteOnly},
    {RightText, 2, &R::DIOccupationClass, &D::DIOccupationClass, "", WriteOnly},  // read as it stands
    {Own, 3, &R::EliminationPeriod},
    {Own, 3, &R::BenefitPeriod},
    {FitDigits, 4, &R::DisabilityNumber, &D::DisabilityNumber, "Disability number", AsIs, Cleared},
    {Text, 9, &R::TreatyKey, &D::TreatyKey, "", AsIs, Cleared},
    {Text, 15, &R::OriginalPolicy, &D::OriginalPolicy, "", Trimmed, Cleared},
    {Own, 8, &R::OriginalPolicyDate},      // blank-padded picture
    {Own, 3, &R::YearsSinceUnderwriting},  // blank-padded picture
};

// The reserves end at 220 and version 2's later fields add 116 characters, up to 336. That leaves
// 337 to 350 free, so at most 14 more characters fit before the filler, which keeps the same place
// in every version.
constexpr tV3Field kV3TextEnd[] = {
    {Jump, 351},
    {Own, 50, &R::Filler},
};

// ---- The coverage's binary tables ---------------------------------------------------
constexpr tV3Field kV3BinaryType[] = {
    {Own, 1, &R::RecordType},
};

// The policy: 10 bytes in version 0, 15 in version 1, 15 and the suffix
// bytes from version 2.
constexpr tV3Field kV3Binary0Policy[] = {
    {Own, 10, &R::PolicyNumber},
};
// The field has 15 bytes although PolicyWidth is 10 for this version. UnpackBinary reads all 15
// and then keeps the first 10.
constexpr tV3Field kV3Binary1Policy[] = {
    {Own, 15, &R::PolicyNumber},
};
// Serves every version from 2 on. The suffix bytes have places here alone; records of versions 0
// and 1 take their suffix from the insured read before them.
constexpr tV3Field kV3Binary2Policy[] = {
    {Own, 15, &R::PolicyNumber},
    {Own, 1, &R::SuffixNumber},
    {Own, 1, &R::SuffixCount},
};

constexpr tV3Field kV3BinaryCoverage[] = {
    {Byte, 1, &R::InsuredSequence, &D::InsuredSequence, "Insured sequence"},
    {Text, 10, &R::PlanCode, &D::PlanCode, "", WriteOnly},  // read trimmed and padded
    {Byte, 1, &R::CoverageSequence, &D::CoverageSequence, "Coverage sequence"},
    {Byte, 1, &R::CoverageRiskType, &D::CoverageRiskType, "Coverage risk type"},
    {Int32, 4, &R::ValuationIssueDate, &D::ValuationIssueDate, "Valuation issue date"},
    {Byte, 1, &R::IssueAge, &D::IssueAge, "Issue age"},
};

// The second age: version 0 the joint issue age, version 1 the valuation
// issue age, version 2 both. An age the layout lacks reads as the issue age.
constexpr tV3Field kV3Binary0Age[] = {
    {Byte, 1, &R::JointIssueAge, &D::JointIssueAge, "Joint issue age", WriteOnly},
};
constexpr tV3Field kV3Binary1Age[] = {
    {Byte, 1, &R::ValuationIssueAge, &D::ValuationIssueAge, "Valuation issue age", WriteOnly},
};
// PackBinary writes with this table whatever the version. The ages are WriteOnly because
// UnpackBinary reads them itself, falling back on the issue age.
constexpr tV3Field kV3Binary2Ages[] = {
    {Byte, 1, &R::JointIssueAge, &D::JointIssueAge, "Joint issue age", WriteOnly},
    {Byte, 1, &R::ValuationIssueAge, &D::ValuationIssueAge, "Valuation issue age", WriteOnly},
};

// The amounts and premiums of every binary version.
constexpr tV3Field kV3BinaryPremiums[] = {
    {Int32, 4, &R::DirectFaceAmount, &D::DirectFaceAmount, "Direct face amount"},
    {Int32, 4, &R::ReinsuredFaceAmount, &D::ReinsuredFaceAmount, "Reinsured face amount"},
    {Int32, 4, &R::ReinsuredAmountAtRisk, &D::ReinsuredAmountAtRisk, "Reinsured amount at risk"},
    {Char, 1, &R::ReinsurancePremiumMode, &D::ReinsurancePremiumMode},
    {Int32, 4, &R::GrossStandardPremium, &D::GrossStandardPremium, "Gross standard premium"},
    {Int32, 4, &R::GrossSubstandardPremium, &D::GrossSubstandardPremium, "Gross substandard premium"},
    {Int32, 4, &R::GrossFlatExtraPremium, &D::GrossFlatExtraPremium, "Gross flat extra premium"},
};
// Kept apart from the premiums above because versions 0 and 1 have the flat extras between the
// two.
constexpr tV3Field kV3BinaryNetPremium[] = {
    {Int32, 4, &R::ReinsuranceValuationNetPremium, &D::ReinsuranceValuationNetPremium,
     "Reinsurance valuation net premium"},
    {HeldText, 8, &R::StandardMortalityTable, &D::StandardMortalityTable, "", Trimmed},
};

// Versions 0 and 1: smoker, method and rate band packed in the status byte;
// each flat extra an amount and its years.
constexpr tV3Field kV3Binary1Rating[] = {
    {Byte, 1, &R::ValuationDuration, &D::ValuationDuration, "Valuation duration"},
    {Own, 1, &R::StatusByte},
    {UInt16, 2, &R::TableRating, &D::TableRating, "Table rating"},
};
// Each is a two-byte amount followed by one byte of years.
constexpr tV3Field kV3Binary1FlatExtras[] = {
    {Own, 3, &R::FlatExtra1},
    {Own, 3, &R::FlatExtra2},
};
constexpr auto kV3Binary1Amounts =
    JoinFields(kV3Binary1Rating, kV3BinaryPremiums, kV3Binary1FlatExtras, kV3BinaryNetPremium);

// Version 2 and later: the three as fields of their own; the table rating
// and flat extras in one 8-byte block.
constexpr tV3Field kV3Binary2Rating[] = {
    {Byte, 1, &R::ValuationDuration, &D::ValuationDuration, "Valuation duration"},
    {Char, 1, &R::SmokerRateIndicator, &D::SmokerRateIndicator},
    {Char, 1, &R::ReinsuranceMethod, &D::ReinsuranceMethod},
    {Byte, 1, &R::RateBand, &D::RateBand, "Rate band"},
    {Own, 8, &R::RatingBlock},
};
// No flat extra table appears here: the 8-byte rating block already holds the table rating (2
// bytes) and two pairs of years and amount (3 bytes each).
constexpr auto kV3Binary2Amounts = JoinFields(kV3Binary2Rating, kV3BinaryPremiums, kV3BinaryNetPremium);

// The interest rate: two bytes in version 0, four from version 1.
constexpr tV3Field kV3Binary0Interest[] = {
    {Own, 2, &R::StandardInterestRate},
};
constexpr tV3Field kV3BinaryInterest[] = {
    {Own, 4, &R::StandardInterestRate},
};

// The basis codes (the function code may be a digit in the old forms) and
// the reserves (whole units, rounded half to even when written).
constexpr tV3Field kV3BinaryCodes[] = {
    {Own, 1, &R::StandardFunctionCode},
    {Byte, 1, &R::StandardMethodCode, &D::StandardMethodCode, "Standard method code"},
    {Byte, 1, &R::SubstandardMethodCode, &D::SubstandardMethodCode, "Substandard method code"},
    {Own, 4, &R::StandardReserve},
    {Own, 4, &R::SubstandardReserve},
    {Own, 4, &R::DeficiencyReserve},
    {Own, 4, &R::DeferredNetPremium},
};

// Versions 2 and later go on with these; an earlier version reads the texts
// as empty and the numbers as 0 (the letters, the occupation class, the
// periods and the numbers kept as text by the record's own code).
constexpr tV3Field kV3Binary2Later[] = {
    {HeldText, 50, &R::CoverageID, &D::CoverageID, "", Trimmed, Cleared},
    {Char, 1, &R::InsuranceType, &D::InsuranceType, "", WriteOnly},
    {Char, 1, &R::InsuranceSubType, &D::InsuranceSubType, "", WriteOnly},
    {Byte, 1, &R::StatusCode, &D::StatusCode, "Status code", AsIs, Cleared},
    {Byte, 1, &R::StatusSubCode, &D::StatusSubCode, "Status sub-code", AsIs, Cleared},
    {Char, 1, &R::MaturityExpiryType, &D::MaturityExpiryType, "", WriteOnly},
    {Digits, 3, &R::MaturityExpiryValue, &D::MaturityExpiryValue, "Maturity/expiry value", WriteOnly},
    {Int32, 4, &R::ReinsurancePaidToDate, &D::ReinsurancePaidToDate, "Reinsurance paid-to date", AsIs, Cleared},
    {Char, 1, &R::TerminationFlag, &D::TerminationFlag, "", WriteOnly},
    {RightText, 2, &R::DIOccupationClass, &D::DIOccupationClass, "", WriteOnly},
    {Own, 3, &R::EliminationPeriod},
    {Own, 3, &R::BenefitPeriod},
    {FitDigits, 4, &R::DisabilityNumber, &D::DisabilityNumber, "Disability number", WriteOnly},
    {Text, 9, &R::TreatyKey, &D::TreatyKey, "", WriteOnly},
};

// Version 3 and later: the original policy.
constexpr tV3Field kV3Binary3Later[] = {
    {Text, 15, &R::OriginalPolicy, &D::OriginalPolicy, "", Trimmed, Cleared},
    {Int32, 4, &R::OriginalPolicyDate, &D::OriginalPolicyDate, "Original policy date", AsIs, Cleared},
    {Byte, 1, &R::YearsSinceUnderwriting, &D::YearsSinceUnderwriting, "Years since underwriting", AsIs, Cleared},
};

constexpr tV3Field kV3BinaryEnd[] = {
    {Own, 50, &R::Filler},
};

}  // namespace

// Lays the fields out in byte order, so the sequence of calls is the record format. The table
// widths add up to 148 bytes for version 0, 155 for version 1, 244 for version 2 and 264 from
// version 3.
void tSOAV3Class::LayOutBinary(uint16_t version) {
  LineEndRef = kNoField;
  // The width also tells the old forms apart: the unpack routines treat a PolicyWidth of 10 as
  // versions 0 and 1.
  PolicyWidth = version <= 1 ? 10 : 15;
  // PackBinary picks the two-byte or four-byte write from this width, so it must agree with the
  // interest table chosen below.
  InterestWidth = version == 0 ? 2 : 4;
  LayOutFields<D>(C(), Ref, kV3BinaryType);
  // The coverage table is the same in each branch; the policy before it and the ages after it
  // differ.
  if (version == 0) {
    LayOutFields<D>(C(), Ref, kV3Binary0Policy);
    LayOutFields<D>(C(), Ref, kV3BinaryCoverage);
    LayOutFields<D>(C(), Ref, kV3Binary0Age);
  } else if (version == 1) {
    LayOutFields<D>(C(), Ref, kV3Binary1Policy);
    LayOutFields<D>(C(), Ref, kV3BinaryCoverage);
    LayOutFields<D>(C(), Ref, kV3Binary1Age);
  } else {
    LayOutFields<D>(C(), Ref, kV3Binary2Policy);
    LayOutFields<D>(C(), Ref, kV3BinaryCoverage);
    LayOutFields<D>(C(), Ref, kV3Binary2Ages);
  }
  LayOutFields<D>(C(), Ref, version <= 1 ? tV3Table(kV3Binary1Amounts) : tV3Table(kV3Binary2Amounts));
  LayOutFields<D>(C(), Ref, version == 0 ? tV3Table(kV3Binary0Interest) : tV3Table(kV3BinaryInterest));
  LayOutFields<D>(C(), Ref, kV3BinaryCodes);
  // The additions build on each other: version 3 has version 2's later fields followed by its own
  // 20 bytes.
  if (version >= 2) LayOutFields<D>(C(), Ref, kV3Binary2Later);
  if (version >= 3) LayOutFields<D>(C(), Ref, kV3Binary3Later);
  LayOutFields<D>(C(), Ref, kV3BinaryEnd);
}

// Versions above 2 use the version 2 text layout, which already holds the original policy fields
// that the binary form gains in version 3.
void tSOAV3Class::LayOutText(uint16_t version) {
  InterestWidth = 4;
  PolicyWidth = version <= 1 ? 10 : 15;
  // The tables are placed in ascending position. The old suffix at 15 comes before the coverage at
  // 18, the newer one at 48 after it.
  if (version <= 1) {
    LayOutFields<D>(C(), Ref, kV3Text1Start);
    LayOutFields<D>(C(), Ref, kV3TextCoverage);
  } else {
    LayOutFields<D>(C(), Ref, kV3Text2Start);
    LayOutFields<D>(C(), Ref, kV3TextCoverage);
    LayOutFields<D>(C(), Ref, kV3Text2Suffix);
  }
  LayOutFields<D>(C(), Ref, kV3TextAmounts);
  LayOutFields<D>(C(), Ref, kV3TextReserves);
  if (version >= 2) LayOutFields<D>(C(), Ref, kV3Text2Later);
  LayOutFields<D>(C(), Ref, kV3TextEnd);
  LayOutLineEnd();
}

// Packs three values into one byte: smoker in the top three bits, method in the next two, rate
// band in the low three. For 'S', 'C' and 5 the positions are 2 and 1, so the byte is 64 + 8 + 5 =
// 77, or 0x4D.
uint8_t V3StatusByte(char smoker, char method, uint8_t rateBand) {
  static const char kSmokers[] = "NCSTAJ";
  static const char kMethods[] = "YCMN";
  // A letter not in the list keeps 6, which V3FromStatusByte turns into '?'.
  uint8_t s = 6;
  for (uint8_t i = 0; i < 6; ++i)
    if (kSmokers[i] == smoker) s = i;
  // An unknown method keeps 0, the same code as 'Y', so the byte can't show the difference.
  // PackBinary reports such a method before it calls this.
  uint8_t m = 0;
  for (uint8_t i = 0; i < 4; ++i)
    if (kMethods[i] == method) m = i;
  // The mask keeps a large band from spilling into the method bits, but it would turn 9 into 1.
  // PackBinary therefore replaces a band above 7 with 0 first.
  return static_cast<uint8_t>((s << 5) | (m << 3) | (rateBand & 7));
}

// The reverse of V3StatusByte: 0x4D gives 77 >> 5 = 2 for 'S', (77 >> 3) & 3 = 1 for 'C', and 77 &
// 7 = 5 for the band.
void V3FromStatusByte(uint8_t b, char& smoker, char& method, uint8_t& rateBand) {
  // Three bits can give 0 to 7, so the string needs eight letters; 6 and 7 both read as '?'. The
  // order of the first six must match V3StatusByte.
  static const char kSmokers[] = "NCSTAJ??";
  static const char kMethods[] = "YCMN";
  smoker = kSmokers[(b >> 5) & 7];
  method = kMethods[(b >> 3) & 3];
  rateBand = b & 7;
}

// A code without a name is shown as its number.
std::string FunctionBasisText(uint8_t code) {
  switch (code) {
    case 0:
      return "NotApplicble";
    case 1:
      return "Curtate";
    case 2:
      return "Continous";
    case 3:
      return "IPC";
    case 4:
      return "Full Disc";
    default:
      return FormatPictureText("##", code);
  }
}

std::string StandardMethodBasisText(uint8_t code) {
  // The empty first entry lets the code serve as the index. The range test below must keep 0 away
  // from it, since a std::string can't be made from a null pointer.
  static const char* const kTexts[] = {nullptr, "NL", "CRVM", "FPT", "NJSTD", "GR 15NL", "GR 10NL", "UP", "Other"};
  if (code >= 1 && code <= 8) return kTexts[code];
  return FormatPictureText("##", code);
}

std::string SubstandardMethodBasisText(uint8_t code) {
  if (code == 1) return "Pct Base";
  if (code == 2) return "Mult qx";
  return FormatPictureText("##", code);
}

// The texts are derived from the three codes and don't follow later changes to them. Both unpack
// routines call this at their end, once the codes are read.
void tSOAV3Class::SetBasisTexts() {
  Data.FunctionText = FunctionBasisText(Data.StandardFunctionCode);
  Data.StandardMethodText = StandardMethodBasisText(Data.StandardMethodCode);
  Data.SubstandardMethodText = SubstandardMethodBasisText(Data.SubstandardMethodCode);
}

// Reads a coverage of any binary version. The tables take the plain fields; the code between them
// handles fields whose form or fallback depends on the version. The layout must already be set for
// the record's version.
void tSOAV3Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  // In version 0 the policy has just 10 bytes; reading 15 would take in the insured sequence and
  // the start of the plan code.
  t.GetTextInto(r.PolicyNumber, narrow && t.LayoutVersion == 0 ? 10 : 15, d.PolicyNumber);
  // Versions 0 and 1 have no suffix bytes, so the suffix is the one left by the last insured that
  // tSOAV2Class::UnpackBinary read. Records must therefore be read in file order, each insured
  // ahead of its coverages.
  if (r.SuffixNumber || r.SuffixCount) {
    d.KeySuffix.KeyByte12 = r.SuffixNumber ? t.GetByte(r.SuffixNumber) : SOAVLLastInsuredKeySuffix.KeyByte12;
    d.KeySuffix.KeyByte13 = r.SuffixCount ? t.GetByte(r.SuffixCount) : SOAVLLastInsuredKeySuffix.KeyByte13;
    FormatKeySuffix(d.KeySuffix, narrow);
  } else {
    d.KeySuffix = SOAVLLastInsuredKeySuffix;
  }
  // Cuts version 1's 15 bytes to the 10-character policy; version 0 already has that length.
  if (narrow) d.PolicyNumber = FirstChars(d.PolicyNumber, 10);
  ReadFields<kV3BinaryCoverage>(t, r, d);
  // Trimming before padding moves the code to the left edge: "  ABC" becomes "ABC" with seven
  // blanks after it.
  d.PlanCode = PadRight(TrimBoth(t.GetText(r.PlanCode, 10)), 10);
  // Both fallbacks need IssueAge, which the coverage table has read just above. Version 0 lacks
  // the valuation issue age and version 1 the joint issue age.
  d.JointIssueAge = r.JointIssueAge ? t.GetByte(r.JointIssueAge) : d.IssueAge;
  d.ValuationIssueAge = r.ValuationIssueAge ? t.GetByte(r.ValuationIssueAge) : d.IssueAge;
  if (narrow) {
    ReadFields<kV3Binary1Amounts>(t, r, d);
    // The old forms have no separate fields for these three, so they are taken out of the status
    // byte.
    V3FromStatusByte(t.GetByte(r.StatusByte), d.SmokerRateIndicator, d.ReinsuranceMethod, d.RateBand);
    // The amount is in the first two bytes of each group and the years in the third.
    d.FlatExtra1Amount = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra1));
    d.FlatExtra1Years = t.GetByte(static_cast<tFieldRef>(r.FlatExtra1 + 2));
    d.FlatExtra2Amount = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra2));
    d.FlatExtra2Years = t.GetByte(static_cast<tFieldRef>(r.FlatExtra2 + 2));
    d.StandardInterestRate = static_cast<int32_t>(t.GetUInt16(r.StandardInterestRate));
  } else {
    ReadFields<kV3Binary2Amounts>(t, r, d);
    // Offsets within the block: table rating at 0, first years at 2, first amount at 3, second
    // years at 5, second amount at 6. The years come before the amount here, the other way round
    // from the old forms. PackBinary must use the same offsets.
    const tFieldRef b = r.RatingBlock;
    d.TableRating = static_cast<uint16_t>(t.GetUInt16(b));
    d.FlatExtra1Years = t.GetByte(static_cast<tFieldRef>(b + 2));
    d.FlatExtra1Amount = static_cast<uint16_t>(t.GetUInt16(static_cast<tFieldRef>(b + 3)));
    d.FlatExtra2Years = t.GetByte(static_cast<tFieldRef>(b + 5));
    d.FlatExtra2Amount = static_cast<uint16_t>(t.GetUInt16(static_cast<tFieldRef>(b + 6)));
    d.StandardInterestRate = static_cast<int32_t>(t.GetInt32(r.StandardInterestRate));
  }
  ReadFields<kV3BinaryCodes>(t, r, d);
  // In the old forms a byte of 33 or more is taken as a character: '2' is 50 and gives 2. Smaller
  // values are the code itself. The result goes through Fit because 33 to 47 would come out
  // negative.
  const uint8_t function = t.GetByte(r.StandardFunctionCode);
  // The old forms may hold the code as a digit character.
  d.StandardFunctionCode = narrow && function >= 33
                               ? static_cast<uint8_t>(t.Fit(function - 48, 0, 255, "Standard function code", 1))
                               : function;
  // The file holds whole units while the members are doubles, so a fraction rounded off by
  // PackBinary doesn't come back.
  d.StandardReserve = static_cast<double>(t.GetInt32(r.StandardReserve));
  d.SubstandardReserve = static_cast<double>(t.GetInt32(r.SubstandardReserve));
  d.DeficiencyReserve = static_cast<double>(t.GetInt32(r.DeficiencyReserve));
  d.DeferredNetPremium = static_cast<double>(t.GetInt32(r.DeferredNetPremium));
  // Both tables are read for every version. Where the layout lacks a field, its Cleared entry
  // empties the member, so an old record doesn't keep values from a newer one.
  ReadFields<kV3Binary2Later>(t, r, d);
  ReadFields<kV3Binary3Later>(t, r, d);
  // An absent letter becomes a blank here, whereas UnpackText uses '?' for the two insurance
  // types.
  d.InsuranceType = t.GetChar(r.InsuranceType, ' ');
  d.InsuranceSubType = t.GetChar(r.InsuranceSubType, ' ');
  d.MaturityExpiryType = t.GetChar(r.MaturityExpiryType, ' ');
  // Three digits can reach 999 but the member is one byte, so the value is fitted to 0 to 255.
  if (r.MaturityExpiryValue)
    d.MaturityExpiryValue = static_cast<uint8_t>(
        t.Fit(DecimalValue(t.GetText(r.MaturityExpiryValue, 3)), 0, 255, "Maturity/expiry value", 3));
  d.TerminationFlag = t.GetChar(r.TerminationFlag, ' ');
  d.DIOccupationClass = r.DIOccupationClass ? t.GetText(r.DIOccupationClass, 2) : std::string(2, ' ');
  const char* elimination = t.Field(r.EliminationPeriod, 3);
  const char* benefit = t.Field(r.BenefitPeriod, 3);
  // The three characters become one byte, and their first character is also kept as the kind
  // letter. PeriodText needs that letter to put it back when the record is written.
  d.EliminationPeriod = PeriodTextToByte(elimination);
  d.BenefitPeriod = PeriodTextToByte(benefit);
  d.EliminationKindLetter = elimination ? elimination[0] : ' ';
  d.BenefitKindLetter = benefit ? benefit[0] : ' ';
  if (r.DisabilityNumber)
    d.DisabilityNumber = static_cast<uint16_t>(
        t.Fit(DecimalValue(t.GetText(r.DisabilityNumber, 4)), 0, 65535, "Disability number", 4));
  d.TreatyKey = PadRight(TrimBoth(t.GetText(r.TreatyKey, 9)), 9);
  // The filler is stored trimmed here, but UnpackText keeps its blanks.
  t.GetTrimmedTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
  t.SetBasisTexts();
}

namespace {

// The 3-character text of a period byte, its first character replaced by
// the kind letter when the writer's format asks for it.
std::string PeriodText(uint8_t period, char kindLetter) {
  // Resizing to 3 fills the field's width and ensures that text[0] exists for the assignment
  // below.
  std::string text = PeriodByteToText(period);
  text.resize(3, ' ');
  // Formats 0 and 1 leave the text as converted. Above that a nonblank letter replaces the first
  // character: "X12" with the letter 'A' becomes "A12".
  if (SOAOptions.ValuationWriterFormat > 1 && kindLetter != ' ') text[0] = kindLetter;
  return text;
}

}  // namespace

// The mirror of UnpackBinary, so a change to a width, offset or conversion in one has to be made
// in the other.
void tSOAV3Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTypeByte(r.RecordType, d.RecordType);
  // The width is that of the field, not PolicyWidth, which is 10 for version 1 although its field
  // has 15 bytes.
  t.PutText(r.PolicyNumber, d.PolicyNumber, t.LayoutVersion == 0 ? 10 : 15);
  t.PutByte(r.SuffixNumber, d.KeySuffix.KeyByte12, "Suffix number");
  t.PutByte(r.SuffixCount, d.KeySuffix.KeyByte13, "Suffix count");
  WriteFields<kV3BinaryCoverage>(t, r, d);
  WriteFields<kV3Binary2Ages>(t, r, d);  // the ages this version's layout has
  // Versions 0 and 1 alone give the status byte a place, so its position tells which form to
  // write.
  if (r.StatusByte) {
    WriteFields<kV3Binary1Amounts>(t, r, d);
    // A band above 7 doesn't fit three bits. It is reported and written as 0, because masking
    // would silently turn it into another band.
    uint8_t band = d.RateBand;
    if (band > 7) {
      t.ReportUnfit("Rate band", std::to_string(band), 1);
      band = 0;
    }
    // '?' is accepted since it has a code of its own in the byte. The method has no such code, so
    // '?' is reported there.
    if (std::string("NCSTAJ?").find(d.SmokerRateIndicator) == std::string::npos)
      t.ReportUnfit("Smoker rate indicator", std::string(1, d.SmokerRateIndicator), 1);
    if (std::string("YCMN").find(d.ReinsuranceMethod) == std::string::npos)
      t.ReportUnfit("Reinsurance method", std::string(1, d.ReinsuranceMethod), 1);
    t.PutByte(r.StatusByte, V3StatusByte(d.SmokerRateIndicator, d.ReinsuranceMethod, band), "Status byte");
    // Same three bytes as in UnpackBinary: the amount, then its years two bytes further on.
    t.PutUInt16(r.FlatExtra1, d.FlatExtra1Amount, "Flat extra 1 amount");
    t.PutByte(static_cast<tFieldRef>(r.FlatExtra1 + 2), d.FlatExtra1Years, "Flat extra 1 years");
    t.PutUInt16(r.FlatExtra2, d.FlatExtra2Amount, "Flat extra 2 amount");
    t.PutByte(static_cast<tFieldRef>(r.FlatExtra2 + 2), d.FlatExtra2Years, "Flat extra 2 years");
  } else {
    WriteFields<kV3Binary2Amounts>(t, r, d);
    // The block is an Own field, so the table write above leaves it to these lines, with the
    // offsets used in UnpackBinary.
    const tFieldRef b = r.RatingBlock;
    t.PutUInt16(b, d.TableRating, "Table rating");
    t.PutByte(static_cast<tFieldRef>(b + 2), d.FlatExtra1Years, "Flat extra 1 years");
    t.PutUInt16(static_cast<tFieldRef>(b + 3), d.FlatExtra1Amount, "Flat extra 1 amount");
    t.PutByte(static_cast<tFieldRef>(b + 5), d.FlatExtra2Years, "Flat extra 2 years");
    t.PutUInt16(static_cast<tFieldRef>(b + 6), d.FlatExtra2Amount, "Flat extra 2 amount");
  }
  WriteFields<kV3BinaryCodes>(t, r, d);
  // Written as a plain number in every version, never as the digit character that UnpackBinary
  // also accepts in the old forms.
  t.PutByte(r.StandardFunctionCode, d.StandardFunctionCode, "Standard function code");
  // Half to even means that 2.5 is written as 2 and 3.5 as 4, so halves don't push totals in one
  // direction.
  t.PutInt32(r.StandardReserve, RoundHalfEven(d.StandardReserve), "Standard reserve");
  t.PutInt32(r.SubstandardReserve, RoundHalfEven(d.SubstandardReserve), "Substandard reserve");
  t.PutInt32(r.DeficiencyReserve, RoundHalfEven(d.DeficiencyReserve), "Deficiency reserve");
  t.PutInt32(r.DeferredNetPremium, RoundHalfEven(d.DeferredNetPremium), "Deferred net premium");
  // The interest rate takes its field's width (two bytes in version 0).
  if (t.InterestWidth == 2) {
    t.PutUInt16(r.StandardInterestRate, d.StandardInterestRate, "Standard interest rate");
  } else {
    t.PutInt32(r.StandardInterestRate, d.StandardInterestRate, "Standard interest rate");
  }
  WriteFields<kV3Binary2Later>(t, r, d);
  {
    // A writer format above 2 writes the periods without the years option,
    // for this record only.
    std::optional<tScopedPeriodsInYears> noYears;
    // The option object lives until the closing brace, so both period texts have to be written
    // inside this block.
    if (SOAOptions.ValuationWriterFormat > 2) noYears.emplace(false);
    t.PutText(r.EliminationPeriod, PeriodText(d.EliminationPeriod, d.EliminationKindLetter), 3);
    t.PutText(r.BenefitPeriod, PeriodText(d.BenefitPeriod, d.BenefitKindLetter), 3);
  }
  WriteFields<kV3Binary3Later>(t, r, d);
  t.PutText(r.Filler, d.Filler, 50);
}

// Reads a coverage from its text form. As in UnpackBinary, the tables read the plain fields, and
// the code around them reads those that are Own or WriteOnly.
void tSOAV3Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  d.RecordType = t.GetTextType(r.RecordType);
  // In the old layout these 15 characters cover 3 to 17 and so include the suffix at 15 to 17. The
  // next line cuts them off again.
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  if (narrow) d.PolicyNumber = FirstChars(d.PolicyNumber, 10);
  ReadFields<kV3TextCoverage>(t, r, d);
  // The old layout keeps the number as one base-62 digit in the second of the two characters;
  // version 2 has two decimal digits.
  if (const char* p = t.Field(r.SuffixNumber, 2)) {
    d.KeySuffix.KeyByte12 =
        narrow ? Base62Value(p[1]) : static_cast<uint8_t>(t.Fit(t.GetNumber(r.SuffixNumber, 2), 0, 255,
                                                                "Suffix number", 2));
  }
  if (r.SuffixCount) {
    d.KeySuffix.KeyByte13 = LetterToCount(t.GetChar(r.SuffixCount, ' '));
  } else {
    d.KeySuffix.KeyByte12 = Base62Value(PolicyCharacter(d.PolicyNumber, 14));
    d.KeySuffix.KeyByte13 = LetterToCount(PolicyCharacter(d.PolicyNumber, 15));
  }
  // Must follow the reading of both suffix bytes, from which the formatted suffix is made.
  FormatKeySuffix(d.KeySuffix, narrow);
  ReadFields<kV3TextAmounts>(t, r, d);
  // The reserves are Own fields, so the amounts table doesn't read them. They are whole units here
  // as in the binary form.
  d.StandardReserve = static_cast<double>(t.GetNumber(r.StandardReserve, 7));
  d.SubstandardReserve = static_cast<double>(t.GetNumber(r.SubstandardReserve, 7));
  d.DeficiencyReserve = static_cast<double>(t.GetNumber(r.DeficiencyReserve, 7));
  d.DeferredNetPremium = static_cast<double>(t.GetNumber(r.DeferredNetPremium, 7));
  ReadFields<kV3Text2Later>(t, r, d);
  // The text form marks an absent insurance type with '?', while the maturity type and termination
  // flag become blanks.
  d.InsuranceType = t.GetChar(r.InsuranceType, '?');
  d.InsuranceSubType = t.GetChar(r.InsuranceSubType, '?');
  d.MaturityExpiryType = t.GetChar(r.MaturityExpiryType, ' ');
  d.TerminationFlag = t.GetChar(r.TerminationFlag, ' ');
  t.GetTextInto(r.DIOccupationClass, 2, d.DIOccupationClass);
  const char* elimination = t.Field(r.EliminationPeriod, 3);
  const char* benefit = t.Field(r.BenefitPeriod, 3);
  d.EliminationPeriod = PeriodTextToByte(elimination);
  d.BenefitPeriod = PeriodTextToByte(benefit);
  if (elimination) d.EliminationKindLetter = elimination[0];
  if (benefit) d.BenefitKindLetter = benefit[0];
  // The date and the years are written with blank-padding pictures, so they are Own fields and are
  // read as numbers here, outside the table.
  d.OriginalPolicyDate = static_cast<int32_t>(t.GetNumber(r.OriginalPolicyDate, 8));
  // Three characters can hold up to 999, but the member is a single byte.
  d.YearsSinceUnderwriting =
      static_cast<uint8_t>(t.Fit(t.GetNumber(r.YearsSinceUnderwriting, 3), 0, 255, "Years since underwriting", 3));
  t.GetTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
  t.SetBasisTexts();
}

// Writes the text form that UnpackText reads. Text version 2 and above share one layout, so
// PolicyWidth is the only width that varies here.
void tSOAV3Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  // With the old layout 10 characters end at 12, clear of the suffix at 15. A fixed width of 15
  // would write into the suffix field.
  t.PutText(r.PolicyNumber, d.PolicyNumber, t.PolicyWidth);
  WriteFields<kV3TextCoverage>(t, r, d);
  PutSequenceSuffix(t, r.SuffixNumber, d.KeySuffix.KeyByte12);
  if (r.SuffixCount) {
    // A count that has no letter gives '*'. It is reported, and the '*' still goes into the field.
    const char letter = CountToLetter(d.KeySuffix.KeyByte13);
    if (letter == '*') t.ReportUnfit("Suffix count", std::to_string(d.KeySuffix.KeyByte13), 1);
    t.PutChar(r.SuffixCount, letter);
  }
  WriteFields<kV3TextAmounts>(t, r, d);
  // Each reserve has seven characters here against four bytes in the binary form, so a large value
  // can fit one form and not the other.
  t.PutFlagPadded(r.StandardReserve, 7, RoundHalfEven(d.StandardReserve), "Standard reserve");
  t.PutFlagPadded(r.SubstandardReserve, 7, RoundHalfEven(d.SubstandardReserve), "Substandard reserve");
  t.PutFlagPadded(r.DeficiencyReserve, 7, RoundHalfEven(d.DeficiencyReserve), "Deficiency reserve");
  t.PutFlagPadded(r.DeferredNetPremium, 7, RoundHalfEven(d.DeferredNetPremium), "Deferred net premium");
  WriteFields<kV3Text2Later>(t, r, d);
  // The periods follow whatever years option is in force; the override for formats above 2 is made
  // in PackBinary alone.
  t.PutText(r.EliminationPeriod, PeriodText(d.EliminationPeriod, d.EliminationKindLetter), 3);
  t.PutText(r.BenefitPeriod, PeriodText(d.BenefitPeriod, d.BenefitKindLetter), 3);
  // The pictures are as wide as the fields, 8 and 3, and must change with them.
  t.PutDigitsPicture(r.OriginalPolicyDate, "BBBBBBBB", d.OriginalPolicyDate, "Original policy date");
  t.PutDigitsPicture(r.YearsSinceUnderwriting, "BBB", d.YearsSinceUnderwriting, "Years since underwriting");
  t.PutText(r.Filler, d.Filler, 50);
  // Fills the line end that LayOutText placed after the filler; binary records have none.
  t.PutLineEnd();
}
