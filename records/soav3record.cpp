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

void tSOAV3Class::LayOutText(uint16_t version) {
  auto& r = Ref;
  SetUnpack(UnpackText);
  SetPack(PackText);
  InterestWidth = 4;
  r.RecordType = F(2);
  if (version <= 1) {
    PolicyWidth = 10;
    r.PolicyNumber = F(10);
    C().Skip(2);  // 13-14 hold no field
    r.SuffixNumber = F(2);
    r.SuffixCount = F(1);
  } else {
    PolicyWidth = 15;
    r.PolicyNumber = F(15);
  }
  r.InsuredSequence = F(2);
  r.PlanCode = F(10);
  C().Skip(5);  // 30-34 hold no field
  r.CoverageSequence = F(2);
  r.CoverageRiskType = F(2);
  if (version >= 2) {
    C().JumpTo(48);
    r.SuffixNumber = F(2);
    r.SuffixCount = F(1);
  }
  C().JumpTo(51);
  r.ValuationIssueDate = F(8);
  r.IssueAge = F(3);
  r.JointIssueAge = F(3);
  r.ValuationIssueAge = F(3);
  r.ValuationDuration = F(2);
  r.SmokerRateIndicator = F(1);
  r.ReinsuranceMethod = F(1);
  r.RateBand = F(1);
  r.TableRating = F(5);
  r.DirectFaceAmount = F(9);
  r.ReinsuredFaceAmount = F(9);
  r.ReinsuredAmountAtRisk = F(9);
  r.ReinsurancePremiumMode = F(1);
  r.GrossStandardPremium = F(9);
  r.GrossSubstandardPremium = F(9);
  r.GrossFlatExtraPremium = F(9);
  r.FlatExtra1Amount = F(5);
  r.FlatExtra1Years = F(2);
  r.FlatExtra2Amount = F(5);
  r.FlatExtra2Years = F(2);
  r.ReinsuranceValuationNetPremium = F(9);
  r.StandardMortalityTable = F(8);
  r.StandardInterestRate = F(4);
  r.StandardFunctionCode = F(1);
  r.StandardMethodCode = F(2);
  r.SubstandardMethodCode = F(2);
  C().JumpTo(193);  // 173-192 hold no field
  r.StandardReserve = F(7);
  r.SubstandardReserve = F(7);
  r.DeficiencyReserve = F(7);
  r.DeferredNetPremium = F(7);
  if (version >= 2) {
    r.CoverageID = F(50);
    r.InsuranceType = F(1);
    r.InsuranceSubType = F(1);
    r.StatusCode = F(2);
    r.StatusSubCode = F(2);
    r.MaturityExpiryType = F(1);
    r.MaturityExpiryValue = F(3);
    r.ReinsurancePaidToDate = F(8);
    r.TerminationFlag = F(1);
    r.DIOccupationClass = F(2);
    r.EliminationPeriod = F(3);
    r.BenefitPeriod = F(3);
    r.DisabilityNumber = F(4);
    r.TreatyKey = F(9);
    r.OriginalPolicy = F(15);
    r.OriginalPolicyDate = F(8);
    r.YearsSinceUnderwriting = F(3);
  }
  C().JumpTo(351);
  r.Filler = F(50);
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
  auto num = [&](tFieldRef ref, int width) { return t.GetNumber(ref, width); };
  auto byteOf = [&](tFieldRef ref, int width, const char* field) {
    return static_cast<uint8_t>(t.Fit(num(ref, width), 0, 255, field, width));
  };
  auto u16Of = [&](tFieldRef ref, int width, const char* field) {
    return static_cast<uint16_t>(t.Fit(num(ref, width), 0, 65535, field, width));
  };
  d.RecordType = t.GetTextType(r.RecordType);
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  if (narrow) d.PolicyNumber = FirstChars(d.PolicyNumber, 10);
  d.InsuredSequence = byteOf(r.InsuredSequence, 2, "Insured sequence");
  t.GetTextInto(r.PlanCode, 10, d.PlanCode);
  d.CoverageSequence = byteOf(r.CoverageSequence, 2, "Coverage sequence");
  d.CoverageRiskType = byteOf(r.CoverageRiskType, 2, "Coverage risk type");
  if (const char* p = t.Field(r.SuffixNumber, 2)) {
    d.KeySuffix.KeyByte12 = narrow ? Base62Value(p[1]) : byteOf(r.SuffixNumber, 2, "Suffix number");
  }
  if (r.SuffixCount) {
    d.KeySuffix.KeyByte13 = LetterToCount(t.GetChar(r.SuffixCount, ' '));
  } else {
    d.KeySuffix.KeyByte12 = Base62Value(PolicyCharacter(d.PolicyNumber, 14));
    d.KeySuffix.KeyByte13 = LetterToCount(PolicyCharacter(d.PolicyNumber, 15));
  }
  FormatKeySuffix(d.KeySuffix, narrow);
  d.ValuationIssueDate = static_cast<int32_t>(num(r.ValuationIssueDate, 8));
  d.IssueAge = byteOf(r.IssueAge, 3, "Issue age");
  d.JointIssueAge = byteOf(r.JointIssueAge, 3, "Joint issue age");
  d.ValuationIssueAge = byteOf(r.ValuationIssueAge, 3, "Valuation issue age");
  d.ValuationDuration = byteOf(r.ValuationDuration, 2, "Valuation duration");
  d.SmokerRateIndicator = t.GetChar(r.SmokerRateIndicator, '?');
  d.ReinsuranceMethod = t.GetChar(r.ReinsuranceMethod, '?');
  d.RateBand = byteOf(r.RateBand, 1, "Rate band");
  d.TableRating = u16Of(r.TableRating, 5, "Table rating");
  d.DirectFaceAmount = static_cast<int32_t>(num(r.DirectFaceAmount, 9));
  d.ReinsuredFaceAmount = static_cast<int32_t>(num(r.ReinsuredFaceAmount, 9));
  d.ReinsuredAmountAtRisk = static_cast<int32_t>(num(r.ReinsuredAmountAtRisk, 9));
  d.GrossStandardPremium = static_cast<int32_t>(num(r.GrossStandardPremium, 9));
  d.GrossSubstandardPremium = static_cast<int32_t>(num(r.GrossSubstandardPremium, 9));
  d.GrossFlatExtraPremium = static_cast<int32_t>(num(r.GrossFlatExtraPremium, 9));
  d.ReinsuranceValuationNetPremium = static_cast<int32_t>(num(r.ReinsuranceValuationNetPremium, 9));
  d.ReinsurancePremiumMode = t.GetChar(r.ReinsurancePremiumMode, '?');
  d.FlatExtra1Amount = u16Of(r.FlatExtra1Amount, 5, "Flat extra 1 amount");
  d.FlatExtra1Years = byteOf(r.FlatExtra1Years, 2, "Flat extra 1 years");
  d.FlatExtra2Amount = u16Of(r.FlatExtra2Amount, 5, "Flat extra 2 amount");
  d.FlatExtra2Years = byteOf(r.FlatExtra2Years, 2, "Flat extra 2 years");
  t.GetTextInto(r.StandardMortalityTable, 8, d.StandardMortalityTable);
  d.StandardInterestRate = static_cast<int32_t>(num(r.StandardInterestRate, 4));
  d.StandardFunctionCode = byteOf(r.StandardFunctionCode, 1, "Standard function code");
  d.StandardMethodCode = byteOf(r.StandardMethodCode, 2, "Standard method code");
  d.SubstandardMethodCode = byteOf(r.SubstandardMethodCode, 2, "Substandard method code");
  d.StandardReserve = static_cast<double>(num(r.StandardReserve, 7));
  d.SubstandardReserve = static_cast<double>(num(r.SubstandardReserve, 7));
  d.DeficiencyReserve = static_cast<double>(num(r.DeficiencyReserve, 7));
  d.DeferredNetPremium = static_cast<double>(num(r.DeferredNetPremium, 7));
  t.GetTextInto(r.CoverageID, 50, d.CoverageID);
  d.InsuranceType = t.GetChar(r.InsuranceType, '?');
  d.InsuranceSubType = t.GetChar(r.InsuranceSubType, '?');
  d.StatusCode = byteOf(r.StatusCode, 2, "Status code");
  d.StatusSubCode = byteOf(r.StatusSubCode, 2, "Status sub-code");
  d.MaturityExpiryType = t.GetChar(r.MaturityExpiryType, ' ');
  d.MaturityExpiryValue = byteOf(r.MaturityExpiryValue, 3, "Maturity/expiry value");
  d.ReinsurancePaidToDate = static_cast<int32_t>(num(r.ReinsurancePaidToDate, 8));
  d.TerminationFlag = t.GetChar(r.TerminationFlag, ' ');
  t.GetTextInto(r.DIOccupationClass, 2, d.DIOccupationClass);
  const char* elimination = t.Field(r.EliminationPeriod, 3);
  const char* benefit = t.Field(r.BenefitPeriod, 3);
  d.EliminationPeriod = PeriodTextToByte(elimination);
  d.BenefitPeriod = PeriodTextToByte(benefit);
  if (elimination) d.EliminationKindLetter = elimination[0];
  if (benefit) d.BenefitKindLetter = benefit[0];
  d.DisabilityNumber = u16Of(r.DisabilityNumber, 4, "Disability number");
  t.GetTextInto(r.TreatyKey, 9, d.TreatyKey);
  t.GetTrimmedTextInto(r.OriginalPolicy, 15, d.OriginalPolicy);
  d.OriginalPolicyDate = static_cast<int32_t>(num(r.OriginalPolicyDate, 8));
  d.YearsSinceUnderwriting = byteOf(r.YearsSinceUnderwriting, 3, "Years since underwriting");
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
  t.PutDigitsPicture(r.InsuredSequence, "##", d.InsuredSequence, "Insured sequence");
  t.PutText(r.PlanCode, d.PlanCode, 10);
  t.PutDigitsPicture(r.CoverageSequence, "##", d.CoverageSequence, "Coverage sequence");
  t.PutDigitsPicture(r.CoverageRiskType, "##", d.CoverageRiskType, "Coverage risk type");
  PutSequenceSuffix(t, r.SuffixNumber, d.KeySuffix.KeyByte12);
  if (r.SuffixCount) {
    const char letter = CountToLetter(d.KeySuffix.KeyByte13);
    if (letter == '*') t.ReportUnfit("Suffix count", std::to_string(d.KeySuffix.KeyByte13), 1);
    t.PutChar(r.SuffixCount, letter);
  }
  t.PutDigits(r.ValuationIssueDate, 8, d.ValuationIssueDate, "Valuation issue date");
  t.PutFlagPadded(r.IssueAge, 3, d.IssueAge, "Issue age");
  t.PutFlagPadded(r.JointIssueAge, 3, d.JointIssueAge, "Joint issue age");
  t.PutFlagPadded(r.ValuationIssueAge, 3, d.ValuationIssueAge, "Valuation issue age");
  t.PutDigits(r.ValuationDuration, 2, d.ValuationDuration, "Valuation duration");
  t.PutChar(r.SmokerRateIndicator, d.SmokerRateIndicator);
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  t.PutDigits(r.RateBand, 1, d.RateBand, "Rate band");
  t.PutFlagPadded(r.TableRating, 5, d.TableRating, "Table rating");
  t.PutOverpunch(r.DirectFaceAmount, 9, d.DirectFaceAmount, "Direct face amount");
  t.PutOverpunch(r.ReinsuredFaceAmount, 9, d.ReinsuredFaceAmount, "Reinsured face amount");
  t.PutOverpunch(r.ReinsuredAmountAtRisk, 9, d.ReinsuredAmountAtRisk, "Reinsured amount at risk");
  t.PutOverpunch(r.GrossStandardPremium, 9, d.GrossStandardPremium, "Gross standard premium");
  t.PutOverpunch(r.GrossSubstandardPremium, 9, d.GrossSubstandardPremium, "Gross substandard premium");
  t.PutOverpunch(r.GrossFlatExtraPremium, 9, d.GrossFlatExtraPremium, "Gross flat extra premium");
  t.PutChar(r.ReinsurancePremiumMode, d.ReinsurancePremiumMode);
  t.PutOverpunch(r.FlatExtra1Amount, 5, d.FlatExtra1Amount, "Flat extra 1 amount");
  t.PutOverpunch(r.FlatExtra1Years, 2, d.FlatExtra1Years, "Flat extra 1 years");
  t.PutOverpunch(r.FlatExtra2Amount, 5, d.FlatExtra2Amount, "Flat extra 2 amount");
  t.PutOverpunch(r.FlatExtra2Years, 2, d.FlatExtra2Years, "Flat extra 2 years");
  t.PutFlagPadded(r.ReinsuranceValuationNetPremium, 9, d.ReinsuranceValuationNetPremium,
                  "Reinsurance valuation net premium");
  t.PutText(r.StandardMortalityTable, d.StandardMortalityTable, 8);
  t.PutFlagPadded(r.StandardInterestRate, 4, d.StandardInterestRate, "Standard interest rate");
  t.PutDigits(r.StandardFunctionCode, 1, d.StandardFunctionCode, "Standard function code");
  t.PutDigitsPicture(r.StandardMethodCode, "##", d.StandardMethodCode, "Standard method code");
  t.PutDigitsPicture(r.SubstandardMethodCode, "##", d.SubstandardMethodCode, "Substandard method code");
  t.PutFlagPadded(r.StandardReserve, 7, RoundHalfEven(d.StandardReserve), "Standard reserve");
  t.PutFlagPadded(r.SubstandardReserve, 7, RoundHalfEven(d.SubstandardReserve), "Substandard reserve");
  t.PutFlagPadded(r.DeficiencyReserve, 7, RoundHalfEven(d.DeficiencyReserve), "Deficiency reserve");
  t.PutFlagPadded(r.DeferredNetPremium, 7, RoundHalfEven(d.DeferredNetPremium), "Deferred net premium");
  t.PutText(r.CoverageID, d.CoverageID, 50);
  t.PutChar(r.InsuranceType, d.InsuranceType);
  t.PutChar(r.InsuranceSubType, d.InsuranceSubType);
  t.PutDigits(r.StatusCode, 2, d.StatusCode, "Status code");
  t.PutDigits(r.StatusSubCode, 2, d.StatusSubCode, "Status sub-code");
  t.PutChar(r.MaturityExpiryType, d.MaturityExpiryType);
  t.PutDigits(r.MaturityExpiryValue, 3, d.MaturityExpiryValue, "Maturity/expiry value");
  t.PutDigits(r.ReinsurancePaidToDate, 8, d.ReinsurancePaidToDate, "Reinsurance paid-to date");
  t.PutChar(r.TerminationFlag, d.TerminationFlag);
  t.PutRightText(r.DIOccupationClass, d.DIOccupationClass, 2);
  t.PutText(r.EliminationPeriod, PeriodText(d.EliminationPeriod, d.EliminationKindLetter), 3);
  t.PutText(r.BenefitPeriod, PeriodText(d.BenefitPeriod, d.BenefitKindLetter), 3);
  t.PutDigitsPicture(r.DisabilityNumber, "####", d.DisabilityNumber, "Disability number");
  t.PutText(r.TreatyKey, d.TreatyKey, 9);
  t.PutText(r.OriginalPolicy, d.OriginalPolicy, 15);
  t.PutDigitsPicture(r.OriginalPolicyDate, "BBBBBBBB", d.OriginalPolicyDate, "Original policy date");
  t.PutDigitsPicture(r.YearsSinceUnderwriting, "BBB", d.YearsSinceUnderwriting, "Years since underwriting");
  t.PutText(r.Filler, d.Filler, 50);
  t.PutLineEnd();
}
