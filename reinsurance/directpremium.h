// Direct (the company's own) premiums of the coverage in hand (Rider, with
// RateCoverage): the premium table of the policy year chosen by attained
// age among the plan's initial, secondary and ultimate periods, the rate
// index within it, and the annual direct, substandard, flat extra and
// policy-fee pieces left in CoveragePremium and stored back through
// RateCoverage. The shared working values are in premiumrates.h.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "reinsurance/premiumrates.h"

struct tPolicyInHand;
struct tPricingState;

// Zeroes CurrentRates and SubstandardRates.
void ClearRateBlocks(tPricingState& pricing);

// What the period rules read besides the plan: the age the periods start
// at, the policy year, the coverage's benefit end age and whether a cession
// is being priced (its reinsurer and treaty then join the messages).
struct tPeriodContext {
  int Age = 0;
  int PolicyYear = 0;
  int BenefitEnd = 0;
  bool Cession = false;
};

// The attained ages at which the initial, secondary and ultimate periods
// start (messages 161, 162, 163 for a period cut by the benefit end).
std::array<int, 3> PremiumPeriods(const tPolicyInHand& inHand, const tPricingState& pricing,
                                  const tPlanPremiumTerms& plan, int age, int policyYear, bool cession);
// A period's length from `start`: its years while they fit the benefit
// end, else what remains (0 beyond it); message `messageNumber` (level 2)
// when the coverage has run past its end with no next table.
int PeriodLength(const tPricingState& pricing, const tPremiumPeriod& period, const tPremiumPeriod& next, int start,
                 uint16_t messageNumber, const tPeriodContext& context);
// The coverage's benefit end age for periods starting at `age`.
int BenefitEnd(const tPolicyInHand& inHand, const tPricingState& pricing, int age);

// RateIndex from a period's index code (see the header of premiumrates.h).
void SelectIndex(tPricingState& pricing, uint8_t code, int attainedAge, int start, const tRateSpec& key);

// A rate at `index` of CurrentRates from the extract's annual premium
// (decimals 2, base source 4 "XT"); false when the extract gives none, or
// when the face is 0 (message 302, level 3).
bool OverridePremiumRate(const tPolicyInHand& inHand, tPricingState& pricing, double& rate, int index);

// The direct rate of the policy year for the coverage in hand (0 when the
// factors are unset, the policy year is above 99 or a table is missing).
double GetDirectPremiumRates(tPolicyInHand& inHand, tPricingState& pricing, const tPlanPremiumTerms& plan,
                             char classCode, int age, int policyYear);

// The fee of a fee table on the face (treaty premiums on face) or the
// amount at risk, per unit amount; clamped between rates 1 and 2 unless
// rates 0 to 2 are all equal.
double CalculatePolicyFee(const tPolicyInHand& inHand, const tPricingState& pricing, const tRateBlock& rates,
                          double face, double amountAtRisk, bool clamp);
void SetPolicyFee(const tPolicyInHand& inHand, tPricingState& pricing, double face, double amountAtRisk, bool clamp);

// The coverage's direct premiums for a policy year (nothing below year 1);
// stored through SetRIPremiums when every table was found.
void CalculateDirectPremiums(tPolicyInHand& inHand, tPricingState& pricing, int issueAge, int policyYear);

// CoveragePremium times `factor` stored as the coverage's annual and modal
// premium and policy fee when any of them differs (a direct premium above
// 9,999,999 becomes 0 with message 410; a fee whose cents do not fit 16
// bits is not stored).
void SetRIPremiums(const tPolicyInHand& inHand, tPricingState& pricing, const std::string& name, double factor);
