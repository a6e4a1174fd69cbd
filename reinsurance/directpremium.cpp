/*
 * Works out the direct premium of a coverage from its plan's rate tables or from a premium
 * supplied by the extract, along with its policy fee, flat extras and substandard part.
 * CalculateDirectPremiums drives the work: it settles the fee, has GetDirectPremiumRates pick the
 * premium period and read the rate, turns the rate into amounts and hands them to SetRIPremiums.
 * The functions pass results through the shared pricing state, where CurrentRates holds the block
 * last read and RateIndex the place in it. For that reason the rate blocks have to be cleared
 * between coverages. A table that is not found is marked in the policy's error block, and the
 * premium calculation stops on such a mark.
 */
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

std::string CessionText(const tPricingState& pricing) {
  return " " + pricing.RateCoverage.Reinsurer + ":" + pricing.RateCoverage.TreatyKey;
}



constexpr std::array<const char*, 3> kTableNames{"Initial Premium Table", "Secondary Premium Table",
                                                 "Ultimate Premium Table"};

}  // namespace

// Empties the two blocks that pricing a coverage fills. The policy fee rates and the saved direct
// rates stay.
void ClearRateBlocks(tPricingState& pricing) {
  pricing.CurrentRates = tRateBlock{};
  pricing.SubstandardRates = tRateBlock{};
}

// Gives the age at which the benefits end. Without a coverage it is 255, the highest age the
// period starts can take, so that no period is cut short.
int BenefitEnd(const tPolicyInHand& inHand, const tPricingState& pricing, int age) {
  if (!inHand.Rider) return 255;
  int end = inHand.Rider->BenefitPeriod;
  // For a coverage issued later than the policy the end moves by the difference in ages: issue age
  // 45, policy issue age 40 and a benefit period of 65 give 70.
  if (pricing.RateCoverage.POIssueAge < pricing.RateCoverage.IssueAge && inHand.Rider->Byte14 == 0)
    end = pricing.RateCoverage.IssueAge - pricing.RateCoverage.POIssueAge + inHand.Rider->BenefitPeriod;
  // Kind 0 counts the benefit period in years from `age`, so 45 and 20 give 65. It comes last and
  // replaces the moved end above.
  if (inHand.Rider->BenefitPeriodKind == 0) end = age + inHand.Rider->BenefitPeriod;
  return end;
}

// Cuts a premium period off at the end of the benefits. A start of 45, a length of 30 and an end
// of 65 give 20; a start beyond the end gives 0.
int PeriodLength(const tPricingState& pricing, const tPremiumPeriod& period, const tPremiumPeriod& next, int start,
                 uint16_t messageNumber, const tPeriodContext& c) {
  const int n = period.Length;
  if (start + n <= c.BenefitEnd) return n;
  // The benefits are over, the policy year lies beyond this period and no table follows it. That
  // is reported, and the full length is returned: with age 45, year 21, start 50, length 20 and
  // end 65 the result is 20, not 15.
  if (c.Age + c.PolicyYear >= c.BenefitEnd && next.RateRef.Blank() && c.PolicyYear > n) {
    EngineMessage('E', 2, messageNumber, 1, tMessageAbout::RiderSlot,
                  ":Age:" + std::to_string(c.Age) + ":dur=" + std::to_string(c.PolicyYear) + ":" +
                      std::to_string(c.BenefitEnd) + (c.Cession ? CessionText(pricing) : std::string()),
                  kMessageTraced);
    return n;
  }
  return start > c.BenefitEnd ? 0 : c.BenefitEnd - start;
}

// Returns the ages at which the initial, secondary and ultimate periods start. Age 45 with two
// uncut lengths of 10 gives 45, 55 and 65. Sums are capped at 255.
std::array<int, 3> PremiumPeriods(const tPolicyInHand& inHand, const tPricingState& pricing,
                                  const tPlanPremiumTerms& plan, int age, int policyYear, bool cession) {
  const tPeriodContext c{age, policyYear, BenefitEnd(inHand, pricing, age), cession};
  std::array<int, 3> s{};
  s[0] = age;
  s[1] = std::min(255, s[0] + PeriodLength(pricing, plan.Periods[0], plan.Periods[1], s[0], 161, c));
  const tPremiumPeriod& next = plan.ResetAtSecondary ? plan.AlternateSecondary : plan.Periods[2];
  s[2] = std::min(255, s[1] + PeriodLength(pricing, plan.Periods[1], next, s[1], plan.ResetAtSecondary ? 163 : 162, c));
  const int benefitPeriod = inHand.Rider ? inHand.Rider->BenefitPeriod : 0;
  // With a reset at the secondary period, that period runs up to the benefit period's value
  // instead of its own length, provided it starts no later than that.
  if (plan.ResetAtSecondary && !pricing.RateCoverage.Status41 && s[1] <= benefitPeriod) s[2] = benefitPeriod;
  // Past the age in IndexCode the initial period is closed by letting the secondary one start at
  // the attained age. Age 60, year 7 and code 65 give 67 > 65, so the starts become 0 and 66.
  if (plan.Periods[0].Flag && age + policyYear > plan.Periods[0].IndexCode) {
    s[0] = 0;
    s[1] = std::min(255, age + policyYear - 1);
  }
  return s;
}

// Turns the period's index code into the place in the rate block. Code 0 stays at the first rate
// and is reported as an error when the table has a key.
void SelectIndex(tPricingState& pricing, uint8_t code, int attainedAge, int start, const tRateSpec& key) {
  int index = 0;
  if (code == 0) {
    if (!key.Blank())
      EngineMessage('E', 2, 108, 1, tMessageAbout::RiderSlot,
                    " Premium Table:" + key.KeyText() + ":" + pricing.RateCoverage.Reinsurer + ":" +
                        pricing.RateCoverage.TreatyKey,
                    kMessageTraced);
  } else if (code < 128) {
    // The rate holds for steps of `code` years: attained age 52, start 45 and code 5 give 7 years,
    // hence index 5.
    index = static_cast<int>(Div(attainedAge - start, code, "premium index")) * code;
  } else {
    // From 128 on the code carries an age. Code 188 means 60: at attained age 62 with start 45 the
    // index stays at 15, and up to age 60 it is 0.
    const int c = code - 128;
    index = c < attainedAge ? c - start : 0;
  }
  pricing.RateIndex = {index, index};
  // A treaty table flag replaces the coded index by the plain years since the start.
  // GetDirectPremiumRates turns both flags off beforehand, so this does not touch direct rates.
  for (size_t i = 0; i < 2; ++i)
    if (pricing.TreatyTableFlags[i]) pricing.RateIndex[i] = attainedAge - start;
  // An attained age below the start would give a negative index, so it is raised to 0.
  for (int& i : pricing.RateIndex) i = std::max(i, 0);
  if (pricing.RateIndex[1] == 0 && pricing.TreatyTableFlags[0]) pricing.RateIndex[1] = pricing.RateIndex[0];
}

// Derives a rate from the extract's annual premium. False means that there is none to use and the
// tables must be read; `rate` is then unchanged.
bool OverridePremiumRate(const tPolicyInHand& inHand, tPricingState& pricing, double& rate, int index) {
  if (!inHand.Rider || inHand.Rider->ExtractPremium.Annual == 0) return false;
  if (pricing.RateCoverage.Face == 0) {
    EngineMessage('E', 3, 302, 1, tMessageAbout::RiderSlot, "Extract premium with a face amount of 0", kMessageTraced);
    return false;
  }
  const double amount =
      pricing.PremiumOptions.CededAmount ? pricing.RateCoverage.CededAmount : pricing.RateCoverage.Face;
  if (index < 0 || index >= kRateCount)
    throw tEngineRangeError("extract premium rate: index " + std::to_string(index) + " outside 0 to 120");
  // A unit of 1000, an amount of 250000 and an annual premium of 500 give a rate of 2 per unit.
  rate = Divide(inHand.Rider->UnitAmount, amount, "extract premium rate of " + inHand.Rider->PlanCode) *
         inHand.Rider->ExtractPremium.Annual;
  // Stored in the block as well, so that callers can read it with RateAt as they would a table
  // rate.
  pricing.CurrentRates.Rates[static_cast<size_t>(index)] = rate;
  pricing.CurrentRates.Decimals = 2;
  pricing.RateSources.Base = 4;
  return true;
}

double GetDirectPremiumRates(tPolicyInHand& inHand, tPricingState& pricing, const tPlanPremiumTerms& plan,
                             char classCode, int age, int policyYear) {
  ShowProcedureName("PR GetDirectPremiumRates");
  PremiumRateFile(pricing).NotFound = false;
  pricing.RateIndex = {0, 0};
  if (OverrideValuesUnset() || policyYear > 99 || !inHand.Rider) return 0;
  pricing.TreatyTableFlags = {false, false};
  const std::array<int, 3> starts = PremiumPeriods(inHand, pricing, plan, age, policyYear, false);
  // The attained age counts from the start of the policy year: age 45 in year 3 is 47.
  const int attained = std::min(age + policyYear - 1, 255);
  // The latest period is tested first, so a period cut to length 0, which shares its start with
  // the next one, is passed over.
  const size_t p = attained >= starts[2] ? 2 : attained >= starts[1] ? 1 : 0;
  const tPremiumPeriod& period = plan.Periods[p];
  inHand.Rider->CurrentPremiumSpec = period.RateRef;
  double rate = 0;
  // The index is still 0 here, so a supplied premium takes the first place in the block and
  // SelectIndex is not needed.
  if (OverridePremiumRate(inHand, pricing, rate, pricing.RateIndex[0])) {
    rate = RateAt(pricing.CurrentRates, pricing.RateIndex[0]);
    inHand.Rider->DirectRate = rate;
    if (IsBaseCoverage(inHand)) pricing.BaseRate = rate;
    return rate;
  }
  // In the ultimate period from TableEndAge on no table is read. The rate then comes from the
  // block as the caller left it, which WriteRider has cleared.
  if (p < 2 || attained < plan.TableEndAge) {
    const char sex = period.RateRef.Key[6];
    tPremTableRequest q;
    q.Description = kTableNames[p];
    q.RateRef = period.RateRef;
    q.Band = pricing.RateCoverage.Band;
    q.SetSource = true;
    q.SourceCode = 1;
    q.Source = &pricing.RateSources.Base;
    q.KeyOut = &inHand.Rider->PremiumKey;
    // A class letter in the table key goes before the coverage's own class.
    q.ClassCode = period.RateRef.Key[5] != ' ' ? period.RateRef.Key[5] : classCode;
    q.MinimumAge = plan.MinimumAge;
    // The setback applies when the key names a sex other than the insured's; a blank in the key
    // means none.
    q.AgeSetback = sex != ' ' && sex != pricing.RateCoverage.Sex ? plan.SetbackYears : 0;
    int start = starts[p];
    SelectIndex(pricing, period.IndexCode, attained, start, period.RateRef);
    // With a reset the secondary table is read from the issue age instead of the period's start:
    // age 45 in year 12 uses start 45 and index 11.
    if (p == 1 && plan.ResetAtSecondary) {
      start = age;
      pricing.RateIndex = {policyYear - 1, policyYear - 1};
    }
    q.Age = static_cast<uint8_t>(std::clamp(start, 0, 255));
    q.Duration = pricing.RateIndex[0];
    bool missing = false;
    BlendedPremiumRates(inHand, pricing, q, pricing.CurrentRates, missing);
    // Written on success too, so that an earlier mark for the same period is removed.
    inHand.PolicyErrorBlock.MissingTable[kMissingInitial + p] = missing ? 1 : 0;
    if (missing) return 0;
  }
  rate = RateAt(pricing.CurrentRates, pricing.RateIndex[0]);
  inHand.Rider->DirectRate = rate;
  if (IsBaseCoverage(inHand)) pricing.BaseRate = rate;
  inHand.Rider->RateIndex = {static_cast<int8_t>(pricing.RateIndex[0]), static_cast<int8_t>(pricing.RateIndex[1])};
  return rate;
}

double CalculatePolicyFee(const tPolicyInHand& inHand, const tPricingState& pricing, const tRateBlock& rates,
                          double face, double amountAtRisk, bool clamp) {
  const bool onFace = pricing.TreatyPremium.PremiumBasis == 'F' ||
                      (pricing.TreatyPremium.PremiumBasis == 'P' && pricing.PremiumPlan.PremiumOnFace);
  const double r0 = rates.Rates[0], r1 = rates.Rates[1], r2 = rates.Rates[2];
  // The first rate is the fee per unit, the second its lower and the third its upper limit. Rates
  // 0.50, 20 and 100 with unit 1000 and face 250000 give 125, which clamping brings down to 100.
  double fee = (onFace ? face : amountAtRisk) * Divide(r0, UnitAmount(inHand), "policy fee");
  // Three equal rates are not read as limits, so the fee is left as calculated.
  if (clamp && !(r0 == r1 && r1 == r2)) {
    fee = std::max(fee, r1);
    fee = std::min(fee, r2);
  }
  return fee;
}

void SetPolicyFee(const tPolicyInHand& inHand, tPricingState& pricing, double face, double amountAtRisk, bool clamp) {
  const double fee = CalculatePolicyFee(inHand, pricing, pricing.PolicyFeeRates, face, amountAtRisk, clamp);
  pricing.RateCoverage.PolicyFee = fee;
  pricing.CoveragePremium.PolicyFee = fee;
}

void CalculateDirectPremiums(tPolicyInHand& inHand, tPricingState& pricing, int issueAge, int policyYear) {
  ShowProcedureName("PR CalculateDirectPremiums");
  // Cleared before the early return, so a call without a coverage or with a year below 1 leaves no
  // premium of an earlier one.
  pricing.CoveragePremium = tCoveragePremium{};
  if (policyYear < 1 || !inHand.Rider) return;
  // The number of units: a face of 250000 at 1000 a unit gives 250.
  const double perUnit =
      Divide(pricing.RateCoverage.Face, inHand.Rider->UnitAmount, "direct premium of " + inHand.Rider->PlanCode);
  // The base coverage works out the policy fee; another coverage takes over the one RateCoverage
  // already holds.
  if (IsBaseCoverage(inHand)) {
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
      q.KeyOut = &inHand.Rider->PolicyFeeKey;
      q.ClassCode = pricing.RateCoverage.ClassCode;
      q.MinimumAge = pricing.PremiumPlan.MinimumAge;
      q.AgeSetback = fee.Key[6] != ' ' && fee.Key[6] != pricing.RateCoverage.Sex ? pricing.PremiumPlan.SetbackYears : 0;
      q.Duration = policyYear - 1;
      q.Age = pricing.RateCoverage.IssueAge;
      bool missing = false;
      GetPremRates(inHand, pricing, q, pricing.PolicyFeeRates, missing);
    }
    if (pricing.PremiumPlan.PolicyFeeSpec.Kind == 'M') {
      SetPolicyFee(inHand, pricing, inHand.Rider->Face, inHand.Rider->AmtAtRisk, false);
    } else {
      // The block is indexed from 0, so year 1 reads the first rate. A year beyond the block has
      // no fee.
      const double fee =
          policyYear - 1 < kRateCount ? pricing.PolicyFeeRates.Rates[static_cast<size_t>(policyYear - 1)] : 0;
      pricing.RateCoverage.PolicyFee = fee;
      pricing.CoveragePremium.PolicyFee = fee;
    }
    // The flat extra is charged through its last year: with 5 years, year 5 still has it and year
    // 6 does not.
    if (policyYear <= pricing.RateCoverage.FlatExtra1Years)
      pricing.CoveragePremium.FlatExtra1 = Cents(perUnit * pricing.RateCoverage.FlatExtra1);
    if (policyYear <= pricing.RateCoverage.FlatExtra2Years)
      pricing.CoveragePremium.FlatExtra2 = Cents(perUnit * pricing.RateCoverage.FlatExtra2);
    pricing.PremiumFactor = inHand.Rider->PremiumFactor;
  } else {
    pricing.CoveragePremium.PolicyFee = pricing.RateCoverage.PolicyFee;
  }
  const double rate =
      GetDirectPremiumRates(inHand, pricing, pricing.PremiumPlan, pricing.RateCoverage.ClassCode, issueAge, policyYear);
  // Copies are kept because CurrentRates is cleared and filled again by later pricing.
  pricing.DirectRates = pricing.CurrentRates;
  inHand.Rider->DirectRateBlock = pricing.CurrentRates;
  // A mark for any table ends the calculation. The direct premium stays 0 and SetRIPremiums is not
  // reached.
  for (uint8_t f : inHand.PolicyErrorBlock.MissingTable)
    if (f) return;
  pricing.CoveragePremium.Direct = Cents(perUnit * rate);
  // The extra is rounded per unit before it is multiplied. Rating 1250 and rate 1.23 give 0.3075,
  // rounded to 0.31, and 250 units make 77.50; rounding at the end alone would give 76.88.
  pricing.CoveragePremium.Substandard = Cents(Cents((pricing.RateCoverage.Rating - 1000) * rate / 1000) * perUnit);
  pricing.CoveragePremium.Rating = pricing.RateCoverage.Rating;
  pricing.RateSources.Table = 6;
  SetRIPremiums(inHand, pricing, "PR", 1);
}

void SetRIPremiums(const tPolicyInHand& inHand, tPricingState& pricing, const std::string& name, double factor) {
  ShowProcedureName("PR " + name + " SetRIPremiums");
  // A premium this large is reported and replaced by 0, so the totals below are made without it.
  if (pricing.CoveragePremium.Direct > 9999999) {
    EngineMessage('E', 2, 410, 1, tMessageAbout::RiderSlot,
                  name + ":" + RateSourceText(pricing.RateSources.Base) + ":" +
                      FormatPictureText("BBB,BBB,BBB", pricing.CoveragePremium.Direct),
                  kMessageTraced);
    pricing.CoveragePremium.Direct = 0;
  }
  const double annual = (pricing.CoveragePremium.Direct + pricing.CoveragePremium.Substandard) * factor;
  const double fee = pricing.CoveragePremium.PolicyFee * factor;
  // The modal premium includes the fee, the annual one does not. Direct 300, substandard 150, fee
  // 60 and factor 1 give 450 a year; a premium factor of 0.25 makes 127.50.
  const double modal = (annual + fee) * (inHand.Rider ? inHand.Rider->PremiumFactor : 1.0);
  if (pricing.RateCoverage.AnnualPremium == annual && pricing.RateCoverage.ModalPremium == modal &&
      pricing.RateCoverage.PolicyFee == fee)
    return;
  pricing.RateCoverage.AnnualPremium = annual;
  pricing.RateCoverage.ModalPremium = modal;
  // A fee of kind 'M' was set from the face or amount at risk by SetPolicyFee and is kept.
  if (pricing.PremiumPlan.PolicyFeeSpec.Kind == 'M') return;
  const int64_t cents = RoundHalfEven(fee * 100);
  // A fee of 327.66 is still stored, one of 327.67 is not. The annual and modal premiums are
  // already in place by then.
  if (cents <= -32767 || cents >= 32767) return;
  // Under another factor the unscaled fee is stored, and only when a premium was found.
  if (factor == 1)
    pricing.RateCoverage.PolicyFee = fee;
  else if (pricing.RateCoverage.PremiumFound)
    pricing.RateCoverage.PolicyFee = pricing.CoveragePremium.PolicyFee;
}
