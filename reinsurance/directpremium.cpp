#include "reinsurance/directpremium.h"

#include <algorithm>
#include <cmath>

#include "core/errorobject.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/policydates.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"

namespace {

std::string CessionText() {
  return " " + PricingInHand().RateCoverage.Reinsurer + ":" + PricingInHand().RateCoverage.TreatyKey;
}

bool IsBaseCoverage() { return InHand().Rider == nullptr || InHand().Rider == InHand().BasePolicy; }

double UnitAmount() { return InHand().Rider ? InHand().Rider->UnitAmount : 1.0; }

double Cents(double x) { return RoundDecimals(2, x); }

constexpr std::array<const char*, 3> kTableNames{"Initial Premium Table", "Secondary Premium Table",
                                                 "Ultimate Premium Table"};

}  // namespace

void ClearRateBlocks() {
  PricingInHand().CurrentRates = tRateBlock{};
  PricingInHand().SubstandardRates = tRateBlock{};
}

int BenefitEnd(int age) {
  tPricingState& pricing = PricingInHand();
  if (!InHand().Rider) return 255;
  int end = InHand().Rider->BenefitPeriod;
  if (pricing.RateCoverage.POIssueAge < pricing.RateCoverage.IssueAge && InHand().Rider->Byte14 == 0)
    end = pricing.RateCoverage.IssueAge - pricing.RateCoverage.POIssueAge + InHand().Rider->BenefitPeriod;
  if (InHand().Rider->BenefitPeriodKind == 0) end = age + InHand().Rider->BenefitPeriod;
  return end;
}

int PeriodLength(const tPremiumPeriod& period, const tPremiumPeriod& next, int start, uint16_t messageNumber,
                 const tPeriodContext& c) {
  const int n = period.Length;
  if (start + n <= c.BenefitEnd) return n;
  if (c.Age + c.PolicyYear >= c.BenefitEnd && next.RateRef.Blank() && c.PolicyYear > n) {
    EngineMessage('E', 2, messageNumber, 1, tMessageAbout::RiderSlot,
                  ":Age:" + std::to_string(c.Age) + ":dur=" + std::to_string(c.PolicyYear) + ":" +
                      std::to_string(c.BenefitEnd) + (c.Cession ? CessionText() : std::string()),
                  kMessageTraced);
    return n;
  }
  return start > c.BenefitEnd ? 0 : c.BenefitEnd - start;
}

std::array<int, 3> PremiumPeriods(const tPlanPremiumTerms& plan, int age, int policyYear, bool cession) {
  const tPeriodContext c{age, policyYear, BenefitEnd(age), cession};
  std::array<int, 3> s{};
  s[0] = age;
  s[1] = std::min(255, s[0] + PeriodLength(plan.Periods[0], plan.Periods[1], s[0], 161, c));
  const tPremiumPeriod& next = plan.ResetAtSecondary ? plan.AlternateSecondary : plan.Periods[2];
  s[2] = std::min(255, s[1] + PeriodLength(plan.Periods[1], next, s[1], plan.ResetAtSecondary ? 163 : 162, c));
  const int benefitPeriod = InHand().Rider ? InHand().Rider->BenefitPeriod : 0;
  if (plan.ResetAtSecondary && !PricingInHand().RateCoverage.Status41 && s[1] <= benefitPeriod) s[2] = benefitPeriod;
  if (plan.Periods[0].Flag && age + policyYear > plan.Periods[0].IndexCode) {
    s[0] = 0;
    s[1] = std::min(255, age + policyYear - 1);
  }
  return s;
}

void SelectIndex(uint8_t code, int attainedAge, int start, const tRateSpec& key) {
  tPricingState& pricing = PricingInHand();
  int index = 0;
  if (code == 0) {
    if (!key.Blank())
      EngineMessage('E', 2, 108, 1, tMessageAbout::RiderSlot,
                    " Premium Table:" + key.KeyText() + ":" + pricing.RateCoverage.Reinsurer + ":" +
                        pricing.RateCoverage.TreatyKey,
                    kMessageTraced);
  } else if (code < 128) {
    index = static_cast<int>(Div(attainedAge - start, code, "premium index")) * code;
  } else {
    const int c = code - 128;
    index = c < attainedAge ? c - start : 0;
  }
  pricing.RateIndex = {index, index};
  for (size_t i = 0; i < 2; ++i)
    if (pricing.TreatyTableFlags[i]) pricing.RateIndex[i] = attainedAge - start;
  for (int& i : pricing.RateIndex) i = std::max(i, 0);
  if (pricing.RateIndex[1] == 0 && pricing.TreatyTableFlags[0]) pricing.RateIndex[1] = pricing.RateIndex[0];
}

bool OverridePremiumRate(double& rate, int index) {
  if (!InHand().Rider || InHand().Rider->ExtractPremium.Annual == 0) return false;
  if (PricingInHand().RateCoverage.Face == 0) {
    EngineMessage('E', 3, 302, 1, tMessageAbout::RiderSlot, "Extract premium with a face amount of 0", kMessageTraced);
    return false;
  }
  const double amount = PricingInHand().PremiumOptions.CededAmount ? PricingInHand().RateCoverage.CededAmount
                                                                   : PricingInHand().RateCoverage.Face;
  if (index < 0 || index >= kRateCount)
    throw tEngineRangeError("extract premium rate: index " + std::to_string(index) + " outside 0 to 120");
  rate = Divide(InHand().Rider->UnitAmount, amount, "extract premium rate of " + InHand().Rider->PlanCode) *
         InHand().Rider->ExtractPremium.Annual;
  PricingInHand().CurrentRates.Rates[static_cast<size_t>(index)] = rate;
  PricingInHand().CurrentRates.Decimals = 2;
  PricingInHand().RateSources.Base = 4;
  return true;
}

double GetDirectPremiumRates(const tPlanPremiumTerms& plan, char classCode, int age, int policyYear) {
  tPricingState& pricing = PricingInHand();
  ShowProcedureName("PR GetDirectPremiumRates");
  PremiumRateFile().NotFound = false;
  pricing.RateIndex = {0, 0};
  if (OverrideValuesUnset() || policyYear > 99 || !InHand().Rider) return 0;
  pricing.TreatyTableFlags = {false, false};
  const std::array<int, 3> starts = PremiumPeriods(plan, age, policyYear, false);
  const int attained = std::min(age + policyYear - 1, 255);
  const size_t p = attained >= starts[2] ? 2 : attained >= starts[1] ? 1 : 0;
  const tPremiumPeriod& period = plan.Periods[p];
  InHand().Rider->CurrentPremiumSpec = period.RateRef;
  double rate = 0;
  if (OverridePremiumRate(rate, pricing.RateIndex[0])) {
    rate = RateAt(pricing.CurrentRates, pricing.RateIndex[0]);
    InHand().Rider->DirectRate = rate;
    if (IsBaseCoverage()) pricing.BaseRate = rate;
    return rate;
  }
  if (p < 2 || attained < plan.TableEndAge) {
    const char sex = period.RateRef.Key[6];
    tPremTableRequest q;
    q.Description = kTableNames[p];
    q.RateRef = period.RateRef;
    q.Band = pricing.RateCoverage.Band;
    q.SetSource = true;
    q.SourceCode = 1;
    q.Source = &pricing.RateSources.Base;
    q.KeyOut = &InHand().Rider->PremiumKey;
    q.ClassCode = period.RateRef.Key[5] != ' ' ? period.RateRef.Key[5] : classCode;
    q.MinimumAge = plan.MinimumAge;
    q.AgeSetback = sex != ' ' && sex != pricing.RateCoverage.Sex ? plan.SetbackYears : 0;
    int start = starts[p];
    SelectIndex(period.IndexCode, attained, start, period.RateRef);
    if (p == 1 && plan.ResetAtSecondary) {
      start = age;
      pricing.RateIndex = {policyYear - 1, policyYear - 1};
    }
    q.Age = static_cast<uint8_t>(std::clamp(start, 0, 255));
    q.Duration = pricing.RateIndex[0];
    bool missing = false;
    BlendedPremiumRates(q, pricing.CurrentRates, missing);
    InHand().PolicyErrorBlock.MissingTable[kMissingInitial + p] = missing ? 1 : 0;
    if (missing) return 0;
  }
  rate = RateAt(pricing.CurrentRates, pricing.RateIndex[0]);
  InHand().Rider->DirectRate = rate;
  if (IsBaseCoverage()) pricing.BaseRate = rate;
  InHand().Rider->RateIndex = {static_cast<int8_t>(pricing.RateIndex[0]), static_cast<int8_t>(pricing.RateIndex[1])};
  return rate;
}

double CalculatePolicyFee(const tRateBlock& rates, double face, double amountAtRisk, bool clamp) {
  tPricingState& pricing = PricingInHand();
  const bool onFace = pricing.TreatyPremium.PremiumBasis == 'F' ||
                      (pricing.TreatyPremium.PremiumBasis == 'P' && pricing.PremiumPlan.PremiumOnFace);
  const double r0 = rates.Rates[0], r1 = rates.Rates[1], r2 = rates.Rates[2];
  double fee = (onFace ? face : amountAtRisk) * Divide(r0, UnitAmount(), "policy fee");
  if (clamp && !(r0 == r1 && r1 == r2)) {
    fee = std::max(fee, r1);
    fee = std::min(fee, r2);
  }
  return fee;
}

void SetPolicyFee(double face, double amountAtRisk, bool clamp) {
  tPricingState& pricing = PricingInHand();
  const double fee = CalculatePolicyFee(pricing.PolicyFeeRates, face, amountAtRisk, clamp);
  pricing.RateCoverage.PolicyFee = fee;
  pricing.CoveragePremium.PolicyFee = fee;
}

void CalculateDirectPremiums(int issueAge, int policyYear) {
  tPricingState& pricing = PricingInHand();
  ShowProcedureName("PR CalculateDirectPremiums");
  pricing.CoveragePremium = tCoveragePremium{};
  if (policyYear < 1 || !InHand().Rider) return;
  const double perUnit =
      Divide(pricing.RateCoverage.Face, InHand().Rider->UnitAmount, "direct premium of " + InHand().Rider->PlanCode);
  if (IsBaseCoverage()) {
    if (OverrideValuesUnset()) {
      pricing.PolicyFeeRates = tRateBlock{};
    } else {
      const tRateSpec& fee = pricing.PremiumPlan.PolicyFeeSpec;
      tPremTableRequest q;
      q.Description = "Policy Fee";
      q.RateRef = fee;
      q.Band = pricing.RateCoverage.Band;
      q.SetSource = true;
      q.SourceCode = 1;
      q.Source = &pricing.RateSources.PolicyFee;
      q.KeyOut = &InHand().Rider->PolicyFeeKey;
      q.ClassCode = pricing.RateCoverage.ClassCode;
      q.MinimumAge = pricing.PremiumPlan.MinimumAge;
      q.AgeSetback = fee.Key[6] != ' ' && fee.Key[6] != pricing.RateCoverage.Sex ? pricing.PremiumPlan.SetbackYears : 0;
      q.Duration = policyYear - 1;
      q.Age = pricing.RateCoverage.IssueAge;
      bool missing = false;
      GetPremRates(q, pricing.PolicyFeeRates, missing);
    }
    if (pricing.PremiumPlan.PolicyFeeSpec.Kind == 'M') {
      SetPolicyFee(InHand().Rider->Face, InHand().Rider->AmtAtRisk, false);
    } else {
      const double fee =
          policyYear - 1 < kRateCount ? pricing.PolicyFeeRates.Rates[static_cast<size_t>(policyYear - 1)] : 0;
      pricing.RateCoverage.PolicyFee = fee;
      pricing.CoveragePremium.PolicyFee = fee;
    }
    if (policyYear <= pricing.RateCoverage.FlatExtra1Years)
      pricing.CoveragePremium.FlatExtra1 = Cents(perUnit * pricing.RateCoverage.FlatExtra1);
    if (policyYear <= pricing.RateCoverage.FlatExtra2Years)
      pricing.CoveragePremium.FlatExtra2 = Cents(perUnit * pricing.RateCoverage.FlatExtra2);
    pricing.PremiumFactor = InHand().Rider->PremiumFactor;
  } else {
    pricing.CoveragePremium.PolicyFee = pricing.RateCoverage.PolicyFee;
  }
  const double rate = GetDirectPremiumRates(pricing.PremiumPlan, pricing.RateCoverage.ClassCode, issueAge, policyYear);
  pricing.DirectRates = pricing.CurrentRates;
  InHand().Rider->DirectRateBlock = pricing.CurrentRates;
  for (uint8_t f : InHand().PolicyErrorBlock.MissingTable)
    if (f) return;
  pricing.CoveragePremium.Direct = Cents(perUnit * rate);
  pricing.CoveragePremium.Substandard = Cents(Cents((pricing.RateCoverage.Rating - 1000) * rate / 1000) * perUnit);
  pricing.CoveragePremium.Rating = pricing.RateCoverage.Rating;
  pricing.RateSources.Table = 6;
  SetRIPremiums("PR", 1);
}

void SetRIPremiums(const std::string& name, double factor) {
  tPricingState& pricing = PricingInHand();
  ShowProcedureName("PR " + name + " SetRIPremiums");
  if (pricing.CoveragePremium.Direct > 9999999) {
    EngineMessage('E', 2, 410, 1, tMessageAbout::RiderSlot,
                  name + ":" + RateSourceText(pricing.RateSources.Base) + ":" +
                      FormatPictureText("BBB,BBB,BBB", pricing.CoveragePremium.Direct),
                  kMessageTraced);
    pricing.CoveragePremium.Direct = 0;
  }
  const double annual = (pricing.CoveragePremium.Direct + pricing.CoveragePremium.Substandard) * factor;
  const double fee = pricing.CoveragePremium.PolicyFee * factor;
  const double modal = (annual + fee) * (InHand().Rider ? InHand().Rider->PremiumFactor : 1.0);
  if (pricing.RateCoverage.AnnualPremium == annual && pricing.RateCoverage.ModalPremium == modal &&
      pricing.RateCoverage.PolicyFee == fee)
    return;
  pricing.RateCoverage.AnnualPremium = annual;
  pricing.RateCoverage.ModalPremium = modal;
  if (pricing.PremiumPlan.PolicyFeeSpec.Kind == 'M') return;
  const int64_t cents = RoundHalfEven(fee * 100);
  if (cents <= -32767 || cents >= 32767) return;
  if (factor == 1)
    pricing.RateCoverage.PolicyFee = fee;
  else if (pricing.RateCoverage.PremiumFound)
    pricing.RateCoverage.PolicyFee = pricing.CoveragePremium.PolicyFee;
}
