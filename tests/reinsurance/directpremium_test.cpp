// Direct premiums of a coverage: the premium table of the policy year, its
// rate index, the direct, substandard, flat extra and fee pieces, the
// extract's own premium and the limits of what is stored. The rate files
// are written here and read back through the rate file.
#include "reinsurance/directpremium.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errorobject.h"
#include "files/ref_test_util.h"
#include "rate_fixture.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

using reftest::Pad;
using reftest::TableNamed;
using reftest::Ramp;

namespace directpremiumtest {

// The code under test works on the objects behind InHand() and PricingInHand(), so SetUp refills
// them before a test changes the fields it is about. base is both the base policy and the rider in
// hand, which is why DirectRate, PremiumKey and CurrentPremiumSpec are read back from it.
class DirectPremium : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  tRFClass company;
  tRFClass master;
  tRiderRecord base;

  // ResetRates comes first because the lines after it fill in the coverage and the plan.
  // PremiumPlan is complete before it is assigned to BasePremiumPlan, so both start with the same
  // table, index code and fee.
  void SetUp() override {
    ratetest::ResetRates();
    InHand().OverrideAmounts = {1, 1, 0};
    PricingInHand().RateCoverage.Face = 250000;
    PricingInHand().RateCoverage.IssueAge = 35;
    PricingInHand().RateCoverage.POIssueAge = 35;
    PricingInHand().RateCoverage.Rating = 1500;
    PricingInHand().RateCoverage.FlatExtra1 = 2.50;
    PricingInHand().RateCoverage.FlatExtra1Years = 3;
    PricingInHand().PremiumPlan.Periods[0].RateRef = tRateSpec::FromText("SDIR01");
    PricingInHand().PremiumPlan.Periods[0].Length = 100;
    PricingInHand().PremiumPlan.Periods[0].IndexCode = 1;
    PricingInHand().PremiumPlan.PolicyFeeSpec = tRateSpec::FromText("C75");
    PricingInHand().BasePremiumPlan = PricingInHand().PremiumPlan;
    ClearRateBlocks(PricingInHand());
    base = tRiderRecord{};
    base.PlanCode = "WL        ";
    base.UnitAmount = 1000;
    base.Face = 250000;
    base.AmtAtRisk = 250000;
    base.BenefitPeriod = 100;
    base.BenefitPeriodKind = 0;
    InHand().BasePolicy = InHand().Rider = &base;
    // Rates by age: 1.00 + 0.10 x age.
    ASSERT_NO_FATAL_FAILURE(ratetest::MakeRateFile(
        company, dir.path() + "/co",
        {TableNamed("DIR01 MN01", Ramp(121, 100, 10)), TableNamed("ULT01 MN01", Ramp(121, 1000, 0))}));
    // company and master each take two of the four places. A rate file is written for company
    // alone, so DIR01 and ULT01 are found there.
    PricingInHand().RateFiles = tRateFiles{&company, &master, &company, &master};
    ASSERT_NO_FATAL_FAILURE(ratetest::OpenErrors(dir / "t$DIR.ERR"));
  }
  void TearDown() override {
    ratetest::CloseRates(company);
    InHand().OverrideAmounts = {};
  }
  std::string Errors() { return ratetest::ErrorsIn(dir / "t$DIR.ERR"); }
};

// Year 1 traced: age 35 reads 1.00 + 0.10 x 35 = 4.50, and 250 units of 1,000 give 1,125.00.
// Rating 1500 adds half of that, 562.50, and the flat extra is 2.50 x 250 = 625.00. Year 4 is age
// 38 with rate 4.80, and the 3 years of flat extra are over.
TEST_F(DirectPremium, PiecesOfThePolicyYear) {
  struct Case {
    int policyYear;
    double rate, direct, substandard, flatExtra1, fee;
  };
  // Face 250,000 per 1,000; rating 1500; flat extra 2.50 a unit for 3 years; fee 75.
  const std::vector<Case> cases{
      {1, 4.50, 1125.00, 562.50, 625.00, 75},
      {3, 4.70, 1175.00, 587.50, 625.00, 75},
      {4, 4.80, 1200.00, 600.00, 0, 75},
      {0, 0, 0, 0, 0, 0},        // no premiums before the first year
      {100, 0, 0, 0, 0, 75},     // no rate from year 100 on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policyYear);
    PricingInHand().RateCoverage.AnnualPremium = PricingInHand().RateCoverage.ModalPremium =
        PricingInHand().RateCoverage.PolicyFee = -1;
    CalculateDirectPremiums(InHand(), PricingInHand(), 35, c.policyYear);
    EXPECT_NEAR(base.DirectRate, c.rate, 1e-9);
    EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Direct, c.direct);
    EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Substandard, c.substandard);
    EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.FlatExtra1, c.flatExtra1);
    EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.PolicyFee, c.fee);
    if (c.policyYear >= 1) {
      // The annual premium holds the direct and substandard pieces, 1,687.50 in year 1, and the
      // modal premium adds the fee to make 1,762.50. The flat extra is in neither.
      EXPECT_DOUBLE_EQ(PricingInHand().RateCoverage.AnnualPremium, c.direct + c.substandard);
      EXPECT_DOUBLE_EQ(PricingInHand().RateCoverage.ModalPremium, c.direct + c.substandard + c.fee);
      EXPECT_DOUBLE_EQ(PricingInHand().RateCoverage.PolicyFee, c.fee);
    }
    base.DirectRate = 0;
  }
  EXPECT_EQ(base.PremiumKey, Pad("DIR01 MN01", 12));
  EXPECT_EQ(PricingInHand().RateSources.Base, 1);
  EXPECT_EQ(PricingInHand().RateSources.Table, 6);
  // Still the rate of year 4: the cases for years 0 and 100 ran after it without replacing it.
  EXPECT_DOUBLE_EQ(PricingInHand().BaseRate, 4.80);
}

// 1,234.56 / 250 units is 4.93824, which becomes 4.94, and the direct premium is worked out again
// from the rounded rate: 4.94 x 250 = 1,235.00. The table would have given 4.60 for year 2, so the
// extract's amount goes before the table; RateSources.Base shows 4 for it and 1 for the table.
TEST_F(DirectPremium, TheExtractsAnnualPremiumGivesTheRate) {
  base.ExtractPremium.Annual = 1234.56;
  CalculateDirectPremiums(InHand(), PricingInHand(), 35, 2);
  EXPECT_DOUBLE_EQ(base.DirectRate, 4.94);  // 1,000 / 250,000 x 1,234.56 at 2 decimals
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Direct, 1235.00);
  EXPECT_EQ(PricingInHand().RateSources.Base, 4);
  // A face of 0 cannot carry it: message 302 at level 3.
  PricingInHand().RateCoverage.Face = 0;
  // The face is the divisor when the amount is turned into a rate, so with 0 there is no rate to
  // return.
  double rate = 0;
  EXPECT_FALSE(OverridePremiumRate(InHand(), PricingInHand(), rate, 0));
  EXPECT_EQ(InHand().PolicyErrorLevel, 3);
}

TEST_F(DirectPremium, UltimateTableOnlyBelowTheTableEndAge) {
  PricingInHand().PremiumPlan.Periods[0].Length = 5;
  // Copied after Length is set, so both periods run 5 years, 35 to 40 and 40 to 45. Year 11 is
  // attained age 45 and falls into the third period with its ULT01 table.
  PricingInHand().PremiumPlan.Periods[1] = PricingInHand().PremiumPlan.Periods[0];
  PricingInHand().PremiumPlan.Periods[2].RateRef = tRateSpec::FromText("SULT01");
  PricingInHand().PremiumPlan.Periods[2].IndexCode = 1;
  PricingInHand().PremiumPlan.TableEndAge = 46;
  struct Case {
    int policyYear;
    double rate;
  };
  for (const Case c : {Case{11, 10.00}, Case{12, 0}}) {  // attained 45 reads the table, 46 does not
    SCOPED_TRACE(c.policyYear);
    ClearRateBlocks(PricingInHand());
    EXPECT_DOUBLE_EQ(
        GetDirectPremiumRates(InHand(), PricingInHand(), PricingInHand().PremiumPlan, ' ', 35, c.policyYear), c.rate);
    // The third period's table is chosen in both cases; at attained 46 it is named here although
    // the rate is 0.
    EXPECT_EQ(base.CurrentPremiumSpec.KeyText().substr(0, 5), "ULT01");
  }
}

TEST_F(DirectPremium, AMissingTableStoresNothing) {
  PricingInHand().PremiumPlan.Periods[0].RateRef = tRateSpec::FromText("SNONE");
  // A stored premium of 0 would replace the -1, so the last check tells a skipped store from a
  // premium of 0.
  PricingInHand().RateCoverage.AnnualPremium = -1;
  CalculateDirectPremiums(InHand(), PricingInHand(), 35, 1);
  EXPECT_EQ(InHand().PolicyErrorBlock.MissingTable[1], 1);
  EXPECT_EQ(InHand().PolicyErrorLevel, 3);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Direct, 0);
  EXPECT_DOUBLE_EQ(PricingInHand().RateCoverage.AnnualPremium, -1);
}

// The duration is attained less start, 42 - 35 = 7. Code 5 brings it down to 5, code 1 leaves it
// at 7, and a flag in TreatyTableFlags gives its entry the plain duration instead. Code 128 + 60
// gives 0 at attained 60 and 25, which is 60 - 35, at 61. An attained age below the start, 30 - 35
// = -5, gives 0 even with both flags set.
TEST_F(DirectPremium, RateIndexByTheIndexCode) {
  struct Case {
    uint8_t code;
    int attained, start;
    bool flag1, flag2;
    int index1, index2;
  };
  const std::vector<Case> cases{
      {5, 42, 35, false, false, 5, 5},          // duration 7 down to a multiple of 5
      {1, 42, 35, false, false, 7, 7},
      {128 + 60, 61, 35, false, false, 25, 25},  // the years after age 60
      {128 + 60, 60, 35, false, false, 0, 0},
      {0, 50, 35, false, false, 0, 0},
      {5, 42, 35, false, true, 5, 7},           // the treaty's own substandard table: the duration
      {5, 42, 35, true, false, 7, 5},
      {0, 42, 35, true, false, 7, 7},           // entry 2 of 0 follows entry 1
      {5, 30, 35, true, true, 0, 0},            // never negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.code) << " " << c.attained);
    PricingInHand().TreatyTableFlags = {c.flag1, c.flag2};
    SelectIndex(PricingInHand(), c.code, c.attained, c.start, tRateSpec{});
    EXPECT_EQ(PricingInHand().RateIndex[0], c.index1);
    EXPECT_EQ(PricingInHand().RateIndex[1], c.index2);
  }
  PricingInHand().TreatyTableFlags = {false, false};
  // Code 0 with a table named warns (108, level 2).
  SelectIndex(PricingInHand(), 0, 40, 35, tRateSpec::FromText("SDIR01"));
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

TEST_F(DirectPremium, PolicyFeeClamping) {
  struct Case {
    // r0 is the rate per 1,000, r1 the lowest and r2 the highest fee. Basis 'F' gives 0.30 x 250 =
    // 75 on the face, 'A' gives 0.30 x 200 = 60 on the amount at risk. Three equal values switch
    // the limits off; otherwise the last case would be cut from 125 to 0.50.
    double r0, r1, r2;
    char basis;
    double fee;
  };
  // Face 250,000, amount at risk 200,000, per 1,000.
  const std::vector<Case> cases{
      {0.50, 60, 100, 'F', 100},   // 125 lowered to 100
      {0.10, 60, 100, 'F', 60},    // 25 raised to 60
      {0.30, 60, 100, 'F', 75},
      {0.30, 60, 100, 'A', 60},    // on the amount at risk: 60
      {0.50, 0.50, 0.50, 'F', 125},  // equal rates: not clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r0);
    PricingInHand().TreatyPremium.PremiumBasis = c.basis;
    tRateBlock rates;
    rates.Rates[0] = c.r0, rates.Rates[1] = c.r1, rates.Rates[2] = c.r2;
    EXPECT_DOUBLE_EQ(CalculatePolicyFee(InHand(), PricingInHand(), rates, 250000, 200000, true), c.fee);
  }
  tRateBlock rates;
  rates.Rates = {0.50, 60, 100};
  PricingInHand().TreatyPremium.PremiumBasis = 'A';
  EXPECT_DOUBLE_EQ(CalculatePolicyFee(InHand(), PricingInHand(), rates, 250000, 200000, false),
                   100);  // on the amount at risk
}

TEST_F(DirectPremium, StoredPremiumLimits) {
  struct Case {
    double direct;
    double stored;
    uint8_t level;
  };
  // One cent past 9,999,999.00 the premium is not held at the limit: 0 is stored and the policy
  // goes to level 2.
  for (const Case c : {Case{9999999.00, 9999999.00, 0}, Case{9999999.01, 0, 2}}) {
    SCOPED_TRACE(c.direct);
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    PricingInHand().CoveragePremium = tCoveragePremium{};
    PricingInHand().CoveragePremium.Direct = c.direct;
    PricingInHand().RateCoverage.AnnualPremium = -1;
    SetRIPremiums(InHand(), PricingInHand(), "PR", 1);
    EXPECT_DOUBLE_EQ(PricingInHand().RateCoverage.AnnualPremium, c.stored);
    EXPECT_EQ(InHand().PolicyErrorLevel, c.level);
  }
  EXPECT_NE(Errors().find("0410 [WL        ] PR:  :  9,999,999"), std::string::npos) << Errors();
  // A fee whose cents do not fit 16 bits is not stored.
  PricingInHand().CoveragePremium = tCoveragePremium{};
  // 327.67 is 32,767 cents and is already refused; 327.66 is the largest fee that passes. A
  // refused fee leaves the old value, here 5, in place, unlike the annual premium above, which
  // becomes 0.
  PricingInHand().CoveragePremium.PolicyFee = 327.67;
  PricingInHand().RateCoverage.PolicyFee = 5;
  SetRIPremiums(InHand(), PricingInHand(), "PR", 1);
  EXPECT_DOUBLE_EQ(PricingInHand().RateCoverage.PolicyFee, 5);
  PricingInHand().CoveragePremium.PolicyFee = 327.66;
  SetRIPremiums(InHand(), PricingInHand(), "PR", 1);
  EXPECT_DOUBLE_EQ(PricingInHand().RateCoverage.PolicyFee, 327.66);
  // Nothing differs: nothing stored.
  PricingInHand().RateCoverage.PolicyFee = 327.66;
  SetRIPremiums(InHand(), PricingInHand(), "PR", 1);
  EXPECT_DOUBLE_EQ(PricingInHand().RateCoverage.ModalPremium, 327.66);
}

TEST_F(DirectPremium, PeriodsEndWithTheBenefit) {
  PricingInHand().PremiumPlan.Periods[0].Length = 10;
  PricingInHand().PremiumPlan.Periods[1].Length = 10;
  PricingInHand().PremiumPlan.Periods[1].RateRef = tRateSpec::FromText("SDIR01");
  base.BenefitPeriod = 15;  // years from issue: ends at 50
  // The three ages are the start, the end of the first period and the end of the second. Two
  // periods of 10 years would end at 45 and 55, but the benefit ends at 35 + 15 = 50 and cuts the
  // second.
  EXPECT_EQ(PremiumPeriods(InHand(), PricingInHand(), PricingInHand().PremiumPlan, 35, 1, false),
            (std::array<int, 3>{35, 45, 50}));
  base.BenefitPeriod = 8;   // ends at 43: the initial period is cut
  EXPECT_EQ(PremiumPeriods(InHand(), PricingInHand(), PricingInHand().PremiumPlan, 35, 1, false),
            (std::array<int, 3>{35, 43, 43}));
  // Past the end with no next table: message 161 and the full length.
  PricingInHand().PremiumPlan.Periods[1].RateRef = tRateSpec{};
  // Year 12 is attained age 46, past the benefit end of 43 still set from above. The first period
  // then keeps its 10 years, to 45.
  EXPECT_EQ(PremiumPeriods(InHand(), PricingInHand(), PricingInHand().PremiumPlan, 35, 12, false)[1], 45);
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

}  // namespace directpremiumtest
