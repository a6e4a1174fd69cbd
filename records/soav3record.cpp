// The V3 coverage of a valuation: its layouts and both encodings.
#include "records/soavlrecords.h"

#include <algorithm>
#include <cstring>
#include <optional>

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

bool tSOAV3Fields::operator==(const tSOAV3Fields& o) const {
  auto same = [](const tKeySuffix& a, const tKeySuffix& b) {
    return a.KeyByte12 == b.KeyByte12 && a.KeyByte13 == b.KeyByte13 && a.Form1 == b.Form1 && a.Form2 == b.Form2 &&
           a.Form3 == b.Form3;
  };
  return RecordType == o.RecordType && PolicyNumber == o.PolicyNumber && same(KeySuffix, o.KeySuffix) &&
         InsuredSequence == o.InsuredSequence && PlanCode == o.PlanCode && CoverageSequence == o.CoverageSequence &&
         CoverageRiskType == o.CoverageRiskType && ValuationIssueDate == o.ValuationIssueDate &&
         IssueAge == o.IssueAge && JointIssueAge == o.JointIssueAge && ValuationIssueAge == o.ValuationIssueAge &&
         ValuationDuration == o.ValuationDuration && SmokerRateIndicator == o.SmokerRateIndicator &&
         ReinsuranceMethod == o.ReinsuranceMethod && RateBand == o.RateBand && TableRating == o.TableRating &&
         FlatExtra1Years == o.FlatExtra1Years && FlatExtra1Amount == o.FlatExtra1Amount &&
         FlatExtra2Years == o.FlatExtra2Years && FlatExtra2Amount == o.FlatExtra2Amount &&
         DirectFaceAmount == o.DirectFaceAmount && ReinsuredFaceAmount == o.ReinsuredFaceAmount &&
         ReinsuredAmountAtRisk == o.ReinsuredAmountAtRisk && ReinsurancePremiumMode == o.ReinsurancePremiumMode &&
         GrossStandardPremium == o.GrossStandardPremium && GrossSubstandardPremium == o.GrossSubstandardPremium &&
         GrossFlatExtraPremium == o.GrossFlatExtraPremium &&
         ReinsuranceValuationNetPremium == o.ReinsuranceValuationNetPremium &&
         StandardMortalityTable == o.StandardMortalityTable && StandardInterestRate == o.StandardInterestRate &&
         StandardFunctionCode == o.StandardFunctionCode && StandardMethodCode == o.StandardMethodCode &&
         SubstandardMethodCode == o.SubstandardMethodCode && StandardReserve == o.StandardReserve &&
         SubstandardReserve == o.SubstandardReserve && DeficiencyReserve == o.DeficiencyReserve &&
         DeferredNetPremium == o.DeferredNetPremium && CoverageID == o.CoverageID &&
         InsuranceType == o.InsuranceType && InsuranceSubType == o.InsuranceSubType && StatusCode == o.StatusCode &&
         StatusSubCode == o.StatusSubCode && MaturityExpiryType == o.MaturityExpiryType &&
         MaturityExpiryValue == o.MaturityExpiryValue && ReinsurancePaidToDate == o.ReinsurancePaidToDate &&
         TerminationFlag == o.TerminationFlag && DIOccupationClass == o.DIOccupationClass &&
         EliminationPeriod == o.EliminationPeriod && BenefitPeriod == o.BenefitPeriod &&
         DisabilityNumber == o.DisabilityNumber && EliminationKindLetter == o.EliminationKindLetter &&
         BenefitKindLetter == o.BenefitKindLetter && Filler == o.Filler && FunctionText == o.FunctionText &&
         StandardMethodText == o.StandardMethodText && SubstandardMethodText == o.SubstandardMethodText &&
         TreatyKey == o.TreatyKey && OriginalPolicy == o.OriginalPolicy &&
         OriginalPolicyDate == o.OriginalPolicyDate && YearsSinceUnderwriting == o.YearsSinceUnderwriting;
}

void tSOAV3Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  C().Start();
  if (!IsText()) {
    LayOutBinary(version);
  } else {
    LayOutText(version);
  }
  LayoutLength = C().LayoutLength();
}

void tSOAV3Class::LayOutBinary(uint16_t version) {
  auto& r = Ref;
  SetUnpack(UnpackBinary);
  SetPack(PackBinary);
  LineEndRef = kNoField;
  r.RecordType = F(1);
  if (version <= 1) {
    PolicyWidth = 10;
    r.PolicyNumber = F(version == 0 ? 10 : 15);
    r.InsuredSequence = F(1);
    r.PlanCode = F(10);
    r.CoverageSequence = F(1);
    r.CoverageRiskType = F(1);
    r.ValuationIssueDate = F(4);
    r.IssueAge = F(1);
    if (version == 0) {
      r.JointIssueAge = F(1);
    } else {
      r.ValuationIssueAge = F(1);
    }
    r.ValuationDuration = F(1);
    r.StatusByte = F(1);
    r.TableRating = F(2);
    r.DirectFaceAmount = F(4);
    r.ReinsuredFaceAmount = F(4);
    r.ReinsuredAmountAtRisk = F(4);
    r.ReinsurancePremiumMode = F(1);
    r.GrossStandardPremium = F(4);
    r.GrossSubstandardPremium = F(4);
    r.GrossFlatExtraPremium = F(4);
    r.FlatExtra1 = F(3);
    r.FlatExtra2 = F(3);
    r.ReinsuranceValuationNetPremium = F(4);
    r.StandardMortalityTable = F(8);
    InterestWidth = version == 0 ? 2 : 4;
    r.StandardInterestRate = F(InterestWidth);
    r.StandardFunctionCode = F(1);
    r.StandardMethodCode = F(1);
    r.SubstandardMethodCode = F(1);
    r.StandardReserve = F(4);
    r.SubstandardReserve = F(4);
    r.DeficiencyReserve = F(4);
    r.DeferredNetPremium = F(4);
  } else {
    PolicyWidth = 15;
    r.PolicyNumber = F(15);
    r.SuffixNumber = F(1);
    r.SuffixCount = F(1);
    r.InsuredSequence = F(1);
    r.PlanCode = F(10);
    r.CoverageSequence = F(1);
    r.CoverageRiskType = F(1);
    r.ValuationIssueDate = F(4);
    r.IssueAge = F(1);
    r.JointIssueAge = F(1);
    r.ValuationIssueAge = F(1);
    r.ValuationDuration = F(1);
    r.SmokerRateIndicator = F(1);
    r.ReinsuranceMethod = F(1);
    r.RateBand = F(1);
    r.RatingBlock = F(8);
    r.DirectFaceAmount = F(4);
    r.ReinsuredFaceAmount = F(4);
    r.ReinsuredAmountAtRisk = F(4);
    r.ReinsurancePremiumMode = F(1);
    r.GrossStandardPremium = F(4);
    r.GrossSubstandardPremium = F(4);
    r.GrossFlatExtraPremium = F(4);
    r.ReinsuranceValuationNetPremium = F(4);
    r.StandardMortalityTable = F(8);
    InterestWidth = 4;
    r.StandardInterestRate = F(4);
    r.StandardFunctionCode = F(1);
    r.StandardMethodCode = F(1);
    r.SubstandardMethodCode = F(1);
    r.StandardReserve = F(4);
    r.SubstandardReserve = F(4);
    r.DeficiencyReserve = F(4);
    r.DeferredNetPremium = F(4);
    r.CoverageID = F(50);
    r.InsuranceType = F(1);
    r.InsuranceSubType = F(1);
    r.StatusCode = F(1);
    r.StatusSubCode = F(1);
    r.MaturityExpiryType = F(1);
    r.MaturityExpiryValue = F(3);
    r.ReinsurancePaidToDate = F(4);
    r.TerminationFlag = F(1);
    r.DIOccupationClass = F(2);
    r.EliminationPeriod = F(3);
    r.BenefitPeriod = F(3);
    r.DisabilityNumber = F(4);
    r.TreatyKey = F(9);
    if (version >= 3) {
      r.OriginalPolicy = F(15);
      r.OriginalPolicyDate = F(4);
      r.YearsSinceUnderwriting = F(1);
    }
  }
  r.Filler = F(50);
}

namespace {

// ---- The coverage's text tables ----------------------------------------------------
using tV3Refs = decltype(tSOAV3Class::Ref);
using tV3Field = tRecordField<tSOAV3Fields, tV3Refs>;
using D = tSOAV3Fields;
using R = tV3Refs;
using enum tFieldForm;
using enum tReadRule;
using enum tAbsentRule;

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

constexpr tV3Field kV3TextEnd[] = {
    {Jump, 351},
    {Own, 50, &R::Filler},
};

}  // namespace

void tSOAV3Class::LayOutText(uint16_t version) {
  SetUnpack(UnpackText);
  SetPack(PackText);
  InterestWidth = 4;
  PolicyWidth = version <= 1 ? 10 : 15;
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

uint8_t V3StatusByte(char smoker, char method, uint8_t rateBand) {
  static const char kSmokers[] = "NCSTAJ";
  static const char kMethods[] = "YCMN";
  uint8_t s = 6;
  for (uint8_t i = 0; i < 6; ++i)
    if (kSmokers[i] == smoker) s = i;
  uint8_t m = 0;
  for (uint8_t i = 0; i < 4; ++i)
    if (kMethods[i] == method) m = i;
  return static_cast<uint8_t>((s << 5) | (m << 3) | (rateBand & 7));
}

void V3FromStatusByte(uint8_t b, char& smoker, char& method, uint8_t& rateBand) {
  static const char kSmokers[] = "NCSTAJ??";
  static const char kMethods[] = "YCMN";
  smoker = kSmokers[(b >> 5) & 7];
  method = kMethods[(b >> 3) & 3];
  rateBand = b & 7;
}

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
  static const char* const kTexts[] = {nullptr, "NL", "CRVM", "FPT", "NJSTD", "GR 15NL", "GR 10NL", "UP", "Other"};
  if (code >= 1 && code <= 8) return kTexts[code];
  return FormatPictureText("##", code);
}

std::string SubstandardMethodBasisText(uint8_t code) {
  if (code == 1) return "Pct Base";
  if (code == 2) return "Mult qx";
  return FormatPictureText("##", code);
}

void tSOAV3Class::SetBasisTexts() {
  Data.FunctionText = FunctionBasisText(Data.StandardFunctionCode);
  Data.StandardMethodText = StandardMethodBasisText(Data.StandardMethodCode);
  Data.SubstandardMethodText = SubstandardMethodBasisText(Data.SubstandardMethodCode);
}

void tSOAV3Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  t.GetTextInto(r.PolicyNumber, narrow && t.LayoutVersion == 0 ? 10 : 15, d.PolicyNumber);
  if (r.SuffixNumber || r.SuffixCount) {
    d.KeySuffix.KeyByte12 = r.SuffixNumber ? t.GetByte(r.SuffixNumber) : SOAVLLastInsuredKeySuffix.KeyByte12;
    d.KeySuffix.KeyByte13 = r.SuffixCount ? t.GetByte(r.SuffixCount) : SOAVLLastInsuredKeySuffix.KeyByte13;
    FormatKeySuffix(d.KeySuffix, narrow);
  } else {
    d.KeySuffix = SOAVLLastInsuredKeySuffix;
  }
  if (narrow) d.PolicyNumber = FirstChars(d.PolicyNumber, 10);
  d.InsuredSequence = t.GetByte(r.InsuredSequence);
  d.PlanCode = PadRight(TrimBoth(t.GetText(r.PlanCode, 10)), 10);
  d.CoverageSequence = t.GetByte(r.CoverageSequence);
  d.CoverageRiskType = t.GetByte(r.CoverageRiskType);
  d.ValuationIssueDate = static_cast<int32_t>(t.GetInt32(r.ValuationIssueDate));
  d.IssueAge = t.GetByte(r.IssueAge);
  d.JointIssueAge = r.JointIssueAge ? t.GetByte(r.JointIssueAge) : d.IssueAge;
  d.ValuationIssueAge = r.ValuationIssueAge ? t.GetByte(r.ValuationIssueAge) : d.IssueAge;
  d.ValuationDuration = t.GetByte(r.ValuationDuration);
  if (r.StatusByte) {
    V3FromStatusByte(t.GetByte(r.StatusByte), d.SmokerRateIndicator, d.ReinsuranceMethod, d.RateBand);
  } else {
    d.SmokerRateIndicator = t.GetChar(r.SmokerRateIndicator, '?');
    d.ReinsuranceMethod = t.GetChar(r.ReinsuranceMethod, '?');
    d.RateBand = t.GetByte(r.RateBand);
  }
  if (narrow) {
    d.TableRating = static_cast<uint16_t>(t.GetUInt16(r.TableRating));
    if (r.FlatExtra1) {
      d.FlatExtra1Amount = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra1));
      d.FlatExtra1Years = t.GetByte(static_cast<tFieldRef>(r.FlatExtra1 + 2));
    }
    if (r.FlatExtra2) {
      d.FlatExtra2Amount = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra2));
      d.FlatExtra2Years = t.GetByte(static_cast<tFieldRef>(r.FlatExtra2 + 2));
    }
  } else if (r.RatingBlock) {
    const tFieldRef b = r.RatingBlock;
    d.TableRating = static_cast<uint16_t>(t.GetUInt16(b));
    d.FlatExtra1Years = t.GetByte(static_cast<tFieldRef>(b + 2));
    d.FlatExtra1Amount = static_cast<uint16_t>(t.GetUInt16(static_cast<tFieldRef>(b + 3)));
    d.FlatExtra2Years = t.GetByte(static_cast<tFieldRef>(b + 5));
    d.FlatExtra2Amount = static_cast<uint16_t>(t.GetUInt16(static_cast<tFieldRef>(b + 6)));
  }
  d.DirectFaceAmount = static_cast<int32_t>(t.GetInt32(r.DirectFaceAmount));
  d.ReinsuredFaceAmount = static_cast<int32_t>(t.GetInt32(r.ReinsuredFaceAmount));
  d.ReinsuredAmountAtRisk = static_cast<int32_t>(t.GetInt32(r.ReinsuredAmountAtRisk));
  d.ReinsurancePremiumMode = t.GetChar(r.ReinsurancePremiumMode, '?');
  d.GrossStandardPremium = static_cast<int32_t>(t.GetInt32(r.GrossStandardPremium));
  d.GrossSubstandardPremium = static_cast<int32_t>(t.GetInt32(r.GrossSubstandardPremium));
  d.GrossFlatExtraPremium = static_cast<int32_t>(t.GetInt32(r.GrossFlatExtraPremium));
  d.ReinsuranceValuationNetPremium = static_cast<int32_t>(t.GetInt32(r.ReinsuranceValuationNetPremium));
  t.GetTrimmedTextInto(r.StandardMortalityTable, 8, d.StandardMortalityTable);
  d.StandardInterestRate = static_cast<int32_t>(narrow ? t.GetUInt16(r.StandardInterestRate)
                                                       : t.GetInt32(r.StandardInterestRate));
  const uint8_t function = t.GetByte(r.StandardFunctionCode);
  // The old forms may hold the code as a digit character.
  d.StandardFunctionCode = narrow && function >= 33
                               ? static_cast<uint8_t>(t.Fit(function - 48, 0, 255, "Standard function code", 1))
                               : function;
  d.StandardMethodCode = t.GetByte(r.StandardMethodCode);
  d.SubstandardMethodCode = t.GetByte(r.SubstandardMethodCode);
  d.StandardReserve = static_cast<double>(t.GetInt32(r.StandardReserve));
  d.SubstandardReserve = static_cast<double>(t.GetInt32(r.SubstandardReserve));
  d.DeficiencyReserve = static_cast<double>(t.GetInt32(r.DeficiencyReserve));
  d.DeferredNetPremium = static_cast<double>(t.GetInt32(r.DeferredNetPremium));
  t.GetTrimmedTextInto(r.CoverageID, 50, d.CoverageID);
  d.InsuranceType = t.GetChar(r.InsuranceType, ' ');
  d.InsuranceSubType = t.GetChar(r.InsuranceSubType, ' ');
  d.StatusCode = t.GetByte(r.StatusCode);
  d.StatusSubCode = t.GetByte(r.StatusSubCode);
  d.MaturityExpiryType = t.GetChar(r.MaturityExpiryType, ' ');
  if (r.MaturityExpiryValue)
    d.MaturityExpiryValue = static_cast<uint8_t>(
        t.Fit(DecimalValue(t.GetText(r.MaturityExpiryValue, 3)), 0, 255, "Maturity/expiry value", 3));
  d.ReinsurancePaidToDate = static_cast<int32_t>(t.GetInt32(r.ReinsurancePaidToDate));
  d.TerminationFlag = t.GetChar(r.TerminationFlag, ' ');
  d.DIOccupationClass = r.DIOccupationClass ? t.GetText(r.DIOccupationClass, 2) : std::string(2, ' ');
  const char* elimination = t.Field(r.EliminationPeriod, 3);
  const char* benefit = t.Field(r.BenefitPeriod, 3);
  d.EliminationPeriod = PeriodTextToByte(elimination);
  d.BenefitPeriod = PeriodTextToByte(benefit);
  d.EliminationKindLetter = elimination ? elimination[0] : ' ';
  d.BenefitKindLetter = benefit ? benefit[0] : ' ';
  if (r.DisabilityNumber)
    d.DisabilityNumber = static_cast<uint16_t>(
        t.Fit(DecimalValue(t.GetText(r.DisabilityNumber, 4)), 0, 65535, "Disability number", 4));
  d.TreatyKey = PadRight(TrimBoth(t.GetText(r.TreatyKey, 9)), 9);
  t.GetTrimmedTextInto(r.OriginalPolicy, 15, d.OriginalPolicy);
  d.OriginalPolicyDate = static_cast<int32_t>(t.GetInt32(r.OriginalPolicyDate));
  d.YearsSinceUnderwriting = t.GetByte(r.YearsSinceUnderwriting);
  t.GetTrimmedTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
  t.SetBasisTexts();
}

namespace {

// The 3-character text of a period byte, its first character replaced by
// the kind letter when the writer's format asks for it.
std::string PeriodText(uint8_t period, char kindLetter) {
  std::string text = PeriodByteToText(period);
  text.resize(3, ' ');
  if (SOAOptions.ValuationWriterFormat > 1 && kindLetter != ' ') text[0] = kindLetter;
  return text;
}

}  // namespace

void tSOAV3Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTypeByte(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, t.LayoutVersion == 0 ? 10 : 15);
  t.PutByte(r.SuffixNumber, d.KeySuffix.KeyByte12, "Suffix number");
  t.PutByte(r.SuffixCount, d.KeySuffix.KeyByte13, "Suffix count");
  t.PutByte(r.InsuredSequence, d.InsuredSequence, "Insured sequence");
  t.PutByte(r.CoverageSequence, d.CoverageSequence, "Coverage sequence");
  t.PutByte(r.CoverageRiskType, d.CoverageRiskType, "Coverage risk type");
  t.PutByte(r.IssueAge, d.IssueAge, "Issue age");
  t.PutByte(r.JointIssueAge, d.JointIssueAge, "Joint issue age");
  t.PutByte(r.ValuationIssueAge, d.ValuationIssueAge, "Valuation issue age");
  t.PutByte(r.ValuationDuration, d.ValuationDuration, "Valuation duration");
  t.PutByte(r.RateBand, d.RateBand, "Rate band");
  t.PutByte(r.StandardFunctionCode, d.StandardFunctionCode, "Standard function code");
  t.PutByte(r.StandardMethodCode, d.StandardMethodCode, "Standard method code");
  t.PutByte(r.SubstandardMethodCode, d.SubstandardMethodCode, "Substandard method code");
  t.PutText(r.PlanCode, d.PlanCode, 10);
  t.PutInt32(r.ValuationIssueDate, d.ValuationIssueDate, "Valuation issue date");
  if (r.StatusByte) {
    uint8_t band = d.RateBand;
    if (band > 7) {
      t.ReportUnfit("Rate band", std::to_string(band), 1);
      band = 0;
    }
    if (std::string("NCSTAJ?").find(d.SmokerRateIndicator) == std::string::npos)
      t.ReportUnfit("Smoker rate indicator", std::string(1, d.SmokerRateIndicator), 1);
    if (std::string("YCMN").find(d.ReinsuranceMethod) == std::string::npos)
      t.ReportUnfit("Reinsurance method", std::string(1, d.ReinsuranceMethod), 1);
    t.PutByte(r.StatusByte, V3StatusByte(d.SmokerRateIndicator, d.ReinsuranceMethod, band), "Status byte");
  }
  t.PutChar(r.SmokerRateIndicator, d.SmokerRateIndicator);
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  t.PutUInt16(r.TableRating, d.TableRating, "Table rating");
  if (const tFieldRef b = r.RatingBlock) {
    t.PutUInt16(b, d.TableRating, "Table rating");
    t.PutByte(static_cast<tFieldRef>(b + 2), d.FlatExtra1Years, "Flat extra 1 years");
    t.PutUInt16(static_cast<tFieldRef>(b + 3), d.FlatExtra1Amount, "Flat extra 1 amount");
    t.PutByte(static_cast<tFieldRef>(b + 5), d.FlatExtra2Years, "Flat extra 2 years");
    t.PutUInt16(static_cast<tFieldRef>(b + 6), d.FlatExtra2Amount, "Flat extra 2 amount");
  }
  if (r.FlatExtra1) {
    t.PutUInt16(r.FlatExtra1, d.FlatExtra1Amount, "Flat extra 1 amount");
    t.PutByte(static_cast<tFieldRef>(r.FlatExtra1 + 2), d.FlatExtra1Years, "Flat extra 1 years");
  }
  if (r.FlatExtra2) {
    t.PutUInt16(r.FlatExtra2, d.FlatExtra2Amount, "Flat extra 2 amount");
    t.PutByte(static_cast<tFieldRef>(r.FlatExtra2 + 2), d.FlatExtra2Years, "Flat extra 2 years");
  }
  t.PutInt32(r.DirectFaceAmount, d.DirectFaceAmount, "Direct face amount");
  t.PutInt32(r.ReinsuredFaceAmount, d.ReinsuredFaceAmount, "Reinsured face amount");
  t.PutInt32(r.ReinsuredAmountAtRisk, d.ReinsuredAmountAtRisk, "Reinsured amount at risk");
  t.PutInt32(r.GrossStandardPremium, d.GrossStandardPremium, "Gross standard premium");
  t.PutInt32(r.GrossSubstandardPremium, d.GrossSubstandardPremium, "Gross substandard premium");
  t.PutInt32(r.GrossFlatExtraPremium, d.GrossFlatExtraPremium, "Gross flat extra premium");
  t.PutInt32(r.ReinsuranceValuationNetPremium, d.ReinsuranceValuationNetPremium,
             "Reinsurance valuation net premium");
  t.PutInt32(r.ReinsurancePaidToDate, d.ReinsurancePaidToDate, "Reinsurance paid-to date");
  t.PutInt32(r.StandardReserve, RoundHalfEven(d.StandardReserve), "Standard reserve");
  t.PutInt32(r.SubstandardReserve, RoundHalfEven(d.SubstandardReserve), "Substandard reserve");
  t.PutInt32(r.DeficiencyReserve, RoundHalfEven(d.DeficiencyReserve), "Deficiency reserve");
  t.PutInt32(r.DeferredNetPremium, RoundHalfEven(d.DeferredNetPremium), "Deferred net premium");
  t.PutChar(r.ReinsurancePremiumMode, d.ReinsurancePremiumMode);
  t.PutChar(r.InsuranceType, d.InsuranceType);
  t.PutChar(r.InsuranceSubType, d.InsuranceSubType);
  t.PutChar(r.MaturityExpiryType, d.MaturityExpiryType);
  t.PutChar(r.TerminationFlag, d.TerminationFlag);
  // The interest rate takes its field's width (two bytes in version 0).
  if (t.InterestWidth == 2) {
    t.PutUInt16(r.StandardInterestRate, d.StandardInterestRate, "Standard interest rate");
  } else {
    t.PutInt32(r.StandardInterestRate, d.StandardInterestRate, "Standard interest rate");
  }
  t.PutTextHeld(r.StandardMortalityTable, d.StandardMortalityTable, 8);
  t.PutTextHeld(r.CoverageID, d.CoverageID, 50);
  t.PutByte(r.StatusCode, d.StatusCode, "Status code");
  t.PutByte(r.StatusSubCode, d.StatusSubCode, "Status sub-code");
  t.PutDigits(r.MaturityExpiryValue, 3, d.MaturityExpiryValue, "Maturity/expiry value");
  t.PutRightText(r.DIOccupationClass, d.DIOccupationClass, 2);
  {
    // A writer format above 2 writes the periods without the years option,
    // for this record only.
    std::optional<tScopedPeriodsInYears> noYears;
    if (SOAOptions.ValuationWriterFormat > 2) noYears.emplace(false);
    t.PutText(r.EliminationPeriod, PeriodText(d.EliminationPeriod, d.EliminationKindLetter), 3);
    t.PutText(r.BenefitPeriod, PeriodText(d.BenefitPeriod, d.BenefitKindLetter), 3);
  }
  t.PutDigitsPicture(r.DisabilityNumber, "####", d.DisabilityNumber, "Disability number");
  t.PutText(r.TreatyKey, d.TreatyKey, 9);
  t.PutText(r.OriginalPolicy, d.OriginalPolicy, 15);
  t.PutInt32(r.OriginalPolicyDate, d.OriginalPolicyDate, "Original policy date");
  t.PutByte(r.YearsSinceUnderwriting, d.YearsSinceUnderwriting, "Years since underwriting");
  t.PutText(r.Filler, d.Filler, 50);
}

void tSOAV3Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  d.RecordType = t.GetTextType(r.RecordType);
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  if (narrow) d.PolicyNumber = FirstChars(d.PolicyNumber, 10);
  ReadFields<kV3TextCoverage>(t, r, d);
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
  FormatKeySuffix(d.KeySuffix, narrow);
  ReadFields<kV3TextAmounts>(t, r, d);
  d.StandardReserve = static_cast<double>(t.GetNumber(r.StandardReserve, 7));
  d.SubstandardReserve = static_cast<double>(t.GetNumber(r.SubstandardReserve, 7));
  d.DeficiencyReserve = static_cast<double>(t.GetNumber(r.DeficiencyReserve, 7));
  d.DeferredNetPremium = static_cast<double>(t.GetNumber(r.DeferredNetPremium, 7));
  ReadFields<kV3Text2Later>(t, r, d);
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
  d.OriginalPolicyDate = static_cast<int32_t>(t.GetNumber(r.OriginalPolicyDate, 8));
  d.YearsSinceUnderwriting =
      static_cast<uint8_t>(t.Fit(t.GetNumber(r.YearsSinceUnderwriting, 3), 0, 255, "Years since underwriting", 3));
  t.GetTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
  t.SetBasisTexts();
}

void tSOAV3Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, t.PolicyWidth);
  WriteFields<kV3TextCoverage>(t, r, d);
  PutSequenceSuffix(t, r.SuffixNumber, d.KeySuffix.KeyByte12);
  if (r.SuffixCount) {
    const char letter = CountToLetter(d.KeySuffix.KeyByte13);
    if (letter == '*') t.ReportUnfit("Suffix count", std::to_string(d.KeySuffix.KeyByte13), 1);
    t.PutChar(r.SuffixCount, letter);
  }
  WriteFields<kV3TextAmounts>(t, r, d);
  t.PutFlagPadded(r.StandardReserve, 7, RoundHalfEven(d.StandardReserve), "Standard reserve");
  t.PutFlagPadded(r.SubstandardReserve, 7, RoundHalfEven(d.SubstandardReserve), "Substandard reserve");
  t.PutFlagPadded(r.DeficiencyReserve, 7, RoundHalfEven(d.DeficiencyReserve), "Deficiency reserve");
  t.PutFlagPadded(r.DeferredNetPremium, 7, RoundHalfEven(d.DeferredNetPremium), "Deferred net premium");
  WriteFields<kV3Text2Later>(t, r, d);
  t.PutText(r.EliminationPeriod, PeriodText(d.EliminationPeriod, d.EliminationKindLetter), 3);
  t.PutText(r.BenefitPeriod, PeriodText(d.BenefitPeriod, d.BenefitKindLetter), 3);
  t.PutDigitsPicture(r.OriginalPolicyDate, "BBBBBBBB", d.OriginalPolicyDate, "Original policy date");
  t.PutDigitsPicture(r.YearsSinceUnderwriting, "BBB", d.YearsSinceUnderwriting, "Years since underwriting");
  t.PutText(r.Filler, d.Filler, 50);
  t.PutLineEnd();
}
