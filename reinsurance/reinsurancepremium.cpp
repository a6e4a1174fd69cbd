#include "reinsurance/reinsurancepremium.h"

#include <algorithm>

#include "core/errorobject.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/policydates.h"
#include "files/referenceglobals.h"
#include "reinsurance/directpremium.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/trailervalue.h"

namespace {

bool IsBaseCoverage() { return InHand().Rider == nullptr || InHand().Rider == InHand().BasePolicy; }
double UnitAmount() { return InHand().Rider ? InHand().Rider->UnitAmount : 1.0; }
double BaseUnitAmount() { return InHand().BasePolicy ? InHand().BasePolicy->UnitAmount : UnitAmount(); }
double Cents(double x) { return RoundDecimals(2, x); }

int16_t RatingOfCession() {
  return PricingInHand().RateCoverage.OwnRating ? PricingInHand().RateCoverage.OwnRatingValue
                                                : PricingInHand().RateCoverage.Rating;
}

constexpr size_t kPremiumTrailer = 2;       // the coverage's premium override
constexpr size_t kExtraPremiumTrailer = 3;  // its extra premium override

tPremTableRequest ScaleRequest(uint8_t& source, std::string& keyOut, bool setSource, int age, int policyYear,
                               int band) {
  tPremTableRequest q;
  q.Description = "YRT Rate Scale";
  q.RateRef = PricingInHand().MergedSpec;
  q.Band = band;
  q.SetSource = setSource;
  q.SourceCode = 2;
  q.Source = &source;
  q.KeyOut = &keyOut;
  q.MinimumAge = PricingInHand().TreatyPremium.MinimumAge;
  q.Duration = policyYear - 1;
  q.Age = static_cast<uint8_t>(std::clamp(age, 0, 255));
  return q;
}

}  // namespace

bool PremiumOnFace() {
  tPricingState& pricing = PricingInHand();
  return pricing.TreatyPremium.PremiumBasis == 'F' ||
         (pricing.TreatyPremium.PremiumBasis == 'P' && pricing.PremiumPlan.PremiumOnFace);
}

int32_t PremiumBasisAmount() {
  return PremiumOnFace() ? PricingInHand().RateCoverage.TrxFace : PricingInHand().RateCoverage.TrxAmountAtRisk;
}

bool PremiumOverrideApplies() {
  return InHand().Rider && RPFlagForCode(InHand().Rider->TrailerAmounts[kPremiumTrailer]) != 0;
}
bool ExtraPremiumOverrideApplies() {
  return InHand().Rider && RPFlagForCode(InHand().Rider->TrailerAmounts[kExtraPremiumTrailer]) != 0;
}

void GetReinsurancePremiums(int age, int policyYear) {
  tPricingState& pricing = PricingInHand();
  ShowProcedureName("PR GetReinsurancePremiums");
  pricing.CurrentRates = pricing.DirectRates;
  pricing.TreatyTableFlags = {false, false};
  pricing.BandNumber = 1;
  const int32_t amount = PremiumBasisAmount();
  if (IsBaseCoverage() || pricing.PremiumOptions.RiderRates || (InHand().Rider && InHand().Rider->InsuredNumber != 0))
    GetRates(age, policyYear, amount);
  if (InHand().PolicyErrorLevel <= 2) ReinsuranceCalculations(age, policyYear, amount);
}

void TreatyRatesFromPR() {
  tPricingState& pricing = PricingInHand();
  const std::string key = pricing.TreatyPremium.Bands[0].Standard.KeyText();
  if (PR.FindCurrentRates(key, pricing.RateCoverage.RateDate, pricing.RateCoverage.PolicyDate)) {
    const tPRBlock& block = PR.RateBlock;
    if (TraceObject.IsEnabled)
      EngineTrace(20007, 1, tMessageAbout::RiderSlot,
                  pricing.RateCoverage.Reinsurer + " TY:" + pricing.RateCoverage.TreatyKey +
                      " PR:" + PRBlockKey(block) + " " + std::to_string(PRBlockEffectiveDate(block)));
    for (size_t b = 0; b < 5; ++b) {
      const size_t at = kPRBlockBands + 26 * b;
      tTreatyBand& band = pricing.TreatyPremium.Bands[b];
      band.LowerLimit = PRBlockInt32(block, at);
      band.Standard = tRateSpec::FromText(std::string(reinterpret_cast<const char*>(block.data() + at + 4), 11));
      band.Substandard = tRateSpec::FromText(std::string(reinterpret_cast<const char*>(block.data() + at + 15), 11));
    }
  } else {
    EngineMessage('E', 3, 130, 1, tMessageAbout::RiderSlot,
                  pricing.RateCoverage.Reinsurer + ":" + pricing.RateCoverage.TreatyKey, kMessageTraced);
  }
}

void GetRates(int age, int policyYear, int32_t amount) {
  tPricingState& pricing = PricingInHand();
  ShowProcedureName("PR GetRates");
  if (OverrideValuesUnset()) return;
  PremiumPeriods(pricing.PremiumPlan, age, policyYear, true);
  pricing.TreatyTableFlags = {false, false};
  auto& bands = pricing.TreatyPremium.Bands;
  if (bands[0].Standard.Kind == 'E') TreatyRatesFromPR();
  tRateSpec merged;
  MergeRateSpec(bands[0].Standard, merged);
  pricing.TreatyTableFlags[0] = !merged.Blank();
  MergeRateSpec(bands[0].Substandard, merged);
  pricing.TreatyTableFlags[1] = !merged.Blank();
  if (!pricing.TreatyTableFlags[0] && !pricing.TreatyTableFlags[1]) return;
  int32_t bandAmount = pricing.RateCoverage.Face;
  if (pricing.TreatyPremium.AmountBasis == 1) bandAmount = pricing.RateCoverage.CededAmount;
  if (pricing.TreatyPremium.AmountBasis == 2) bandAmount = pricing.RateCoverage.CededToReinsurers;
  pricing.BandNumber = 1;
  while (pricing.BandNumber < 5 && bands[static_cast<size_t>(pricing.BandNumber)].LowerLimit != 0 &&
         bandAmount >= bands[static_cast<size_t>(pricing.BandNumber)].LowerLimit)
    ++pricing.BandNumber;
  const tTreatyBand& band = bands[static_cast<size_t>(pricing.BandNumber - 1)];
  const bool premium = PremiumOverrideApplies();
  const bool extra = ExtraPremiumOverrideApplies();
  if ((!premium || (pricing.RateCoverage.OwnRating && !extra)) && pricing.TreatyTableFlags[0]) {
    MergeRateSpec(band.Standard, pricing.MergedSpec);
    GetBandRates(pricing.RateSources.Base, pricing.CurrentRates, age, policyYear, amount, !band.Standard.Blank(), true);
  }
  const bool rated = pricing.RateCoverage.Rating > 1000 ||
                     (pricing.RateCoverage.OwnRating && pricing.RateCoverage.OwnRatingValue > 1000);
  if (InHand().PolicyErrorLevel <= 2 && pricing.TreatyTableFlags[1] && rated && !extra) {
    MergeRateSpec(band.Substandard, pricing.MergedSpec);
    GetBandRates(pricing.RateSources.Table, pricing.SubstandardRates, age, policyYear, amount,
                 !band.Substandard.Blank(), false);
    if (pricing.TreatyPremium.TableMultiple != 0)
      for (double& r : pricing.SubstandardRates.Rates) r *= pricing.TreatyPremium.TableMultiple;
  }
}

bool GetBandRates(uint8_t& source, tRateBlock& rates, int age, int policyYear, int32_t amount, bool setSource,
                  bool standard) {
  std::string unused;  // no coverage in hand: the key goes nowhere
  std::string& keyOut =
      InHand().Rider ? (standard ? InHand().Rider->StandardRateKey : InHand().Rider->SubstandardRateKey) : unused;
  const bool found = PricingInHand().TreatyPremium.BlendedBands
                         ? ReinsurancePremiumByBand(rates, keyOut, source, setSource, age, policyYear, amount, standard)
                         : SingleBandRates(rates, keyOut, source, setSource, age, policyYear);
  if (found) source = 2;
  return false;
}

bool SingleBandRates(tRateBlock& rates, std::string& keyOut, uint8_t& source, bool setSource, int age,
                     int policyYear) {
  tPricingState& pricing = PricingInHand();
  tPremTableRequest q = ScaleRequest(source, keyOut, setSource, age, policyYear,
                                     pricing.PremiumOptions.BandDigit ? pricing.RateCoverage.Band : 1);
  bool missing = false;
  GetREPremRates(q, pricing.TreatyPremium.SetbackCode, rates, missing);
  InHand().PolicyErrorBlock.MissingTable[kMissingReinsurance] = missing ? 1 : 0;
  return !missing;
}

bool ReinsurancePremiumByBand(tRateBlock& rates, std::string& keyOut, uint8_t& source, bool setSource, int age,
                              int policyYear, int32_t amount, bool standard) {
  tPricingState& pricing = PricingInHand();
  const auto& bands = pricing.TreatyPremium.Bands;
  bool found = true;
  double sum = 0;
  for (int b = 1; b <= 5 && found && bands[static_cast<size_t>(b - 1)].LowerLimit < amount; ++b) {
    const tTreatyBand& band = bands[static_cast<size_t>(b - 1)];
    MergeRateSpec(standard ? band.Standard : band.Substandard, pricing.MergedSpec);
    tPremTableRequest q = ScaleRequest(source, keyOut, setSource, age, policyYear, 1);
    bool missing = false;
    GetREPremRates(q, pricing.TreatyPremium.SetbackCode, rates, missing);
    InHand().PolicyErrorBlock.MissingTable[kMissingReinsurance] = missing ? 1 : 0;
    found = !missing;
    // A next band without a lower limit is no band: this one reaches the amount.
    const int32_t next = b < 5 ? bands[static_cast<size_t>(b)].LowerLimit : 0;
    int64_t upper = next > 0 ? std::min(amount, next) : amount;
    int64_t width = upper - band.LowerLimit;
    bool last = b < 4 && next <= 0;
    if (b == 5 && band.LowerLimit == 0) {
      EngineMessage('E', 2, 112, 1, tMessageAbout::RiderSlot, "<" + pricing.RateCoverage.TreatyKey + "> ",
                    kMessageTraced);
      sum = 0;
      width = amount;
    }
    const double rate = RateAt(rates, policyYear - 1);
    sum += rate * static_cast<double>(width);
    if (TraceObject.IsEnabled)
      EngineTrace(20210, 1, tMessageAbout::RiderSlot,
                  pricing.RateCoverage.Reinsurer + "|" + std::string(1, pricing.MergedSpec.Kind) + ":" +
                      pricing.MergedSpec.KeyText() + "|Band:" + FormatPictureText("ZZ", b) +
                      "- AmountInBand=" + FormatPictureText("ZZZ,ZZZ", static_cast<double>(width)) +
                      " rate=" + FormatPictureText("ZZZ.ZZZZ", rate));
    if (last) break;
  }
  if (amount != 0) {
    rates.Rates[static_cast<size_t>(std::clamp(policyYear - 1, 0, kRateCount - 1))] = sum / amount;
    rates.Decimals = 8;
  }
  return found;
}

void ReinsurancePolicyFee(int32_t amount) {
  tPricingState& pricing = PricingInHand();
  double fee = pricing.RateCoverage.PolicyFee;
  if (pricing.TreatyPremium.ProrateFee)
    fee = pricing.RateCoverage.Face == 0
              ? 0
              : Cents(static_cast<double>(amount) / pricing.RateCoverage.Face * pricing.RateCoverage.PolicyFee);
  pricing.CoveragePremium.PolicyFee = fee;
  if (pricing.PremiumPlan.PolicyFeeSpec.Kind == 'M')
    SetPolicyFee(pricing.RateCoverage.TrxFace, pricing.RateCoverage.TrxAmountAtRisk, true);
}

void CalculateSubstandardPremium(const tRateBlock& rates, int32_t amount) {
  tPricingState& pricing = PricingInHand();
  ShowProcedureName("PR CalculateSubstandardPremium");
  const double rate = RateAt(rates, pricing.RateIndex[1]);
  if (pricing.RateCoverage.OwnRating)
    EngineTrace(20003, 1, tMessageAbout::RiderSlot,
                pricing.RateCoverage.Reinsurer + "|" + pricing.RateCoverage.TreatyKey + "|" +
                    FormatPictureText("ZZZZZ", pricing.RateCoverage.OwnRatingValue) +
                    FormatPictureText("ZZ", pricing.RateIndex[1]) + "|" + FormatPictureText("ZZZ.ZZZZ", rate) + ";");
  if (pricing.TreatyPremium.TableMultiple == 0 && pricing.RateCoverage.Rating > 1000)
    pricing.CoveragePremium.Rating = 2000;
  const double perUnit =
      Divide(amount, UnitAmount(), "substandard premium of " + (InHand().Rider ? InHand().Rider->PlanCode : ""));
  const double extra = RoundDecimals(rates.Decimals, (pricing.CoveragePremium.Rating - 1000) *
                                                         rates.Rates[static_cast<size_t>(pricing.RateIndex[1])] / 1000);
  pricing.CoveragePremium.Substandard = Cents(extra * perUnit);
  if (TraceObject.IsEnabled)
    EngineTrace(20004, 1, tMessageAbout::RiderSlot,
                FormatPictureText("ZZ", pricing.RateIndex[1]) + ";" +
                    FormatPictureText("B.BBB", pricing.CoveragePremium.Rating / 1000.0) + ";" +
                    FormatPictureText("ZZ,ZZZ,ZZZ", amount) + ";" + FormatPictureText("ZZ.ZZZ", rate) + "=" +
                    FormatPictureText("BB,BBB,BBB.BB", pricing.CoveragePremium.Substandard));
}

void PercentOfPremium() {
  tPricingState& pricing = PricingInHand();
  if (!InHand().RPCursor) return;
  pricing.CoveragePremium = tCoveragePremium{};
  // The participation entries keep no premium totals of their own: the sum is 0.
  const double sum = 0;
  const double x = (InHand().Rider ? InHand().Rider->DirectRate : 0) / 100 * sum;
  int16_t rating = pricing.RateCoverage.Rating;
  if (pricing.TreatyPremium.TableMultiple == 0 && rating > 1000) rating = 2000;
  pricing.CoveragePremium.Rating = rating;
  pricing.CoveragePremium.Substandard = Cents((rating - 1000) * x / 1000);
  if (TraceObject.IsEnabled)
    EngineTrace(20014, 1, tMessageAbout::RiderSlot,
                pricing.RateCoverage.Reinsurer + " " + FormatPictureText("ZZZ,ZZZ,ZZZ", sum) + "/" +
                    FormatPictureText("ZZZ,ZZZ", InHand().Rider ? InHand().Rider->DirectRate : 0) + "%=" +
                    FormatPictureText("ZZ,ZZZ.ZZ", x) + " (Dur=" + FormatPictureText("BBB", pricing.RateIndex[0]) +
                    ") (Substandard= " + FormatPictureText("Z,ZZZ.ZZZ", pricing.CoveragePremium.Substandard) + ")");
  pricing.CoveragePremium.Direct = Cents(x);
}

void ApplyReinsuranceRate(int age, int32_t amount) {
  tPricingState& pricing = PricingInHand();
  const double rate = RateAt(pricing.CurrentRates, pricing.RateIndex[0]);
  if (!IsBaseCoverage() && InHand().Rider->PercentOfPremium) {
    PercentOfPremium();
  } else {
    pricing.CoveragePremium.Direct = Cents(
        Divide(amount, UnitAmount(), "reinsurance premium of " + (InHand().Rider ? InHand().Rider->PlanCode : "")) *
        rate);
    const tRFClass& file = PremiumRateFile();
    const int selectRates = file.RateRecord[28];
    const int rateCount = file.RateRecord[26];
    if (rate == 0 && pricing.RateIndex[0] > selectRates && pricing.RateIndex[0] + age >= rateCount) {
      pricing.RatesExhausted = true;
      pricing.RatesExhaustedNote =
          file.LastKey.substr(0, 18) + " Age:" + std::to_string(age) + " Dur:" + std::to_string(pricing.RateIndex[0]) +
          " NumberOfSelectRates:" + std::to_string(selectRates) + " NumberOfRates:" + std::to_string(rateCount);
    }
    if (TraceObject.IsEnabled)
      EngineTrace(20000, 1, tMessageAbout::RiderSlot,
                  pricing.RateCoverage.Reinsurer + " " + FormatPictureText("ZZZ,ZZZ,ZZZ", amount) + "/" +
                      FormatPictureText("ZZZ,ZZZ", UnitAmount()) + "*" + FormatPictureText("ZZZ.ZZZZ", rate) + "=" +
                      FormatPictureText("ZZ,ZZZ.ZZ", pricing.CoveragePremium.Direct) +
                      " (Dur=" + FormatPictureText("BBB", pricing.RateIndex[0]) + ")");
  }
  if (IsBaseCoverage()) pricing.BaseRate = pricing.CurrentRates.Rates[static_cast<size_t>(pricing.RateIndex[0])];
  if (!ExtraPremiumOverrideApplies()) CalculateSubstandardPremium(pricing.CurrentRates, amount);
}

void ExtraPremiumFromRating(int32_t amount) {
  tPricingState& pricing = PricingInHand();
  if (!InHand().Rider || !PremiumOverrideApplies() || ExtraPremiumOverrideApplies() || pricing.RateCoverage.Face == 0)
    return;
  if (pricing.CoveragePremium.Rating <= 1000) return;
  pricing.CoveragePremium.Substandard =
      ApplyRatePerUnit(InHand().Rider->TrailerAmounts[kPremiumTrailer], amount, *InHand().Rider,
                       (pricing.CoveragePremium.Rating - 1000) / 1000.0);
  pricing.RateSources.Table = 6;
}

void ReinsuranceCalculations(int age, int policyYear, int32_t amount) {
  tPricingState& pricing = PricingInHand();
  ShowProcedureName("PR ReinsuranceCalculations");
  pricing.CoveragePremium = tCoveragePremium{};
  pricing.CoveragePremium.Rating = RatingOfCession();
  double rate = 0;
  if (policyYear >= 0 && policyYear < kRateCount && OverridePremiumRate(rate, policyYear)) {
    pricing.CoveragePremium.Direct = RoundDecimals(
        pricing.CurrentRates.Decimals,
        Divide(amount, UnitAmount(), "extract premium of " + (InHand().Rider ? InHand().Rider->PlanCode : "")) *
            pricing.CurrentRates.Rates[static_cast<size_t>(policyYear)]);
    return;
  }
  const double facePerUnit = Divide(pricing.RateCoverage.TrxFace, BaseUnitAmount(), "flat extras of the cession");
  if (!pricing.RateCoverage.OwnFlatExtra) {
    if (policyYear <= pricing.RateCoverage.FlatExtra1Years)
      pricing.CoveragePremium.FlatExtra1 = Cents(facePerUnit * pricing.RateCoverage.FlatExtra1);
    if (policyYear <= pricing.RateCoverage.FlatExtra2Years)
      pricing.CoveragePremium.FlatExtra2 = Cents(facePerUnit * pricing.RateCoverage.FlatExtra2);
  } else if (policyYear <= pricing.RateCoverage.OwnFlatExtraYears) {
    pricing.CoveragePremium.FlatExtra1 = Cents(pricing.RateCoverage.OwnFlatExtraPercent / 100 * facePerUnit);
  }
  ReinsurancePolicyFee(amount);
  // The periods by attained age.
  const int attained = std::min(age + policyYear - 1, 255);
  std::array<int, 3> start{age, 0, 0};
  const int benefitPeriod = InHand().Rider ? InHand().Rider->BenefitPeriod : 0;
  const int baseBenefitPeriod = InHand().BasePolicy ? InHand().BasePolicy->BenefitPeriod : benefitPeriod;
  if (pricing.TreatyTableFlags[0]) {
    start[1] = start[2] = pricing.BasePremiumPlan.TableEndAge;
    if (pricing.BasePremiumPlan.ResetAtSecondary && !pricing.RateCoverage.Status41) start[2] = baseBenefitPeriod;
  } else {
    start[1] = std::min(age + pricing.PremiumPlan.Periods[0].Length, 255);
    start[2] = std::min(start[1] + pricing.PremiumPlan.Periods[1].Length, 255);
    if (pricing.PremiumPlan.ResetAtSecondary && !pricing.RateCoverage.Status41 && benefitPeriod >= start[1])
      start[2] = benefitPeriod;
  }
  const bool premiumOverride = PremiumOverrideApplies();
  int p = -1;
  if (attained >= start[2]) {
    if (attained < pricing.BasePremiumPlan.TableEndAge) p = 2;
  } else {
    p = attained >= start[1] ? 1 : 0;
  }
  if (p >= 0) {
    const tPremiumPeriod& period = pricing.PremiumPlan.Periods[static_cast<size_t>(p)];
    SelectIndex(period.IndexCode, attained, start[static_cast<size_t>(p)], period.RateRef);
    if (p == 1 && pricing.PremiumPlan.ResetAtSecondary) pricing.RateIndex = {policyYear - 1, policyYear - 1};
    if (!premiumOverride) ApplyReinsuranceRate(age, amount);
  }
  ExtraPremiumFromRating(amount);
  if (ExtraPremiumOverrideApplies() || (premiumOverride && pricing.PremiumOptions.OverridePremium)) return;
  MergeRateSpec(pricing.TreatyPremium.Bands[static_cast<size_t>(std::clamp(pricing.BandNumber, 1, 5) - 1)].Substandard,
                pricing.MergedSpec);
  pricing.TreatyTableFlags[1] = !pricing.MergedSpec.Blank();
  if (pricing.TreatyTableFlags[1] && RatingOfCession() > 1000) {
    CalculateSubstandardPremium(pricing.SubstandardRates, amount);
    pricing.RateSources.Table = 2;
  }
}
