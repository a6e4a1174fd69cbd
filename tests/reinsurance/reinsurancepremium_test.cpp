// Reinsurance premiums of a cession: the treaty's rate scale of the amount
// band, single or blended over the bands, substandard premiums by the
// treaty's table or as a table multiple, the premium override, the
// extract's own premium and riders priced by a percentage of premium. The
// rate files are written here and read back through the rate file.
#include "reinsurance/reinsurancepremium.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errorobject.h"
#include "files/ref_test_util.h"
#include "rate_fixture.h"
#include "reinsurance/directpremium.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

using reftest::Pad;
using reftest::TableNamed;
using reftest::Ramp;

namespace reinsurancepremiumtest {

// Prices one cession at a time against rate files built in a temporary directory and checks the
// premiums, rate keys and error levels that come out. The inputs and the results both live in the
// shared run and pricing state reached through InHand() and PricingInHand(), not in return values.
// SetUp therefore fills that state first, a test changes the few fields it is about, calls the
// pricing routine, and reads the answer back from the same state. The run state points at records
// the fixture owns, so TearDown closes the rate file and clears the participation cursor before
// they go away.
class CessionPremium : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  tRFClass company;
  tRFClass master;
  tRiderRecord base;
  tRiderRecord rider;
  tRPRecord participation;

  void SetUp() override {
    ratetest::ResetRates();
    InHand().OverrideAmounts = {1, 1, 0};
    InHand().RPCursor = InHand().RP0 = nullptr;
    PricingInHand().RateCoverage.Face = 100000;
    PricingInHand().RateCoverage.TrxFace = 100000;
    PricingInHand().RateCoverage.TrxAmountAtRisk = 100000;
    PricingInHand().RateCoverage.IssueAge = 35;
    PricingInHand().RateCoverage.Rating = 1500;
    PricingInHand().RateCoverage.PolicyFee = 50;
    PricingInHand().RateCoverage.FlatExtra1 = 2.00;
    PricingInHand().RateCoverage.FlatExtra1Years = 3;
    PricingInHand().PremiumPlan.Periods[0].Length = 100;
    PricingInHand().PremiumPlan.Periods[0].IndexCode = 1;
    // The copy is taken after the period is filled in, so both plans carry it. TableEndAge is set
    // on the base plan's copy alone, and a later change to PremiumPlan does not reach
    // BasePremiumPlan.
    PricingInHand().BasePremiumPlan = PricingInHand().PremiumPlan;
    PricingInHand().BasePremiumPlan.TableEndAge = 100;
    PricingInHand().TreatyPremium.Bands[0].Standard = tRateSpec::FromText("SYRT01");
    PricingInHand().TreatyPremium.Bands[0].Substandard = tRateSpec::FromText("SSUB01");
    ClearRateBlocks(PricingInHand());
    base = tRiderRecord{};
    base.PlanCode = "WL        ";
    base.UnitAmount = 1000;
    // With a unit amount of 1,000 this face makes 100 units, the factor behind the expected
    // premiums: a rate of 4.50 gives 450.00.
    base.Face = 100000;
    base.BenefitPeriod = 100;
    // The rider is copied before base.Next is set, so it ends the chain. Copied afterwards, it
    // would be its own successor and a walk along Next would not end.
    rider = base;
    rider.PlanCode = "TERM10    ";
    base.Next = &rider;
    InHand().BasePolicy = InHand().Rider = &base;
    // YRT01: 1.00 + 0.10 x age; YRT02: 1.00; SUB01: 2.00.
    ASSERT_NO_FATAL_FAILURE(ratetest::MakeRateFile(company, dir.path() + "/co",
                                                   {TableNamed("YRT01 MN01", Ramp(121, 100, 10)),
                                                    TableNamed("YRT02 MN01", Ramp(121, 100, 0)),
                                                    TableNamed("SUB01 MN01", Ramp(121, 200, 0))}));
    // The tables are all written to company; master is handed over without a rate file being made
    // for it, so a key has to be found in company.
    PricingInHand().RateFiles = tRateFiles{&company, &master, &company, &master};
    ASSERT_NO_FATAL_FAILURE(ratetest::OpenErrors(dir / "t$REP.ERR"));
  }
  void TearDown() override {
    ratetest::CloseRates(company);
    InHand().OverrideAmounts = {};
    InHand().RPCursor = nullptr;
  }
  std::string Errors() { return ratetest::ErrorsIn(dir / "t$REP.ERR"); }
};

// The rate follows the attained age: issue age 35 gives 4.50 in year 1, 4.60 in year 2 and 4.80 in
// year 4, each times 100 units. The substandard rate of 2.00 is weighted by the rating above 1000.
// Multiple 0 counts 1500 as 2000, so 2.00 x 100 x 1.0 = 200. Multiple 3 keeps the 0.5 and triples
// the rate, so 2.00 x 3 x 100 x 0.5 = 300. The flat extra of 2.00 runs for three years and is gone
// in year 4.
TEST_F(CessionPremium, TreatyRatesAndTheTableMultiple) {
  struct Case {
    const char* name;
    uint8_t multiple;
    int16_t rating;
    int policyYear;
    double direct, substandard, flatExtra1;
  };
  // 100,000 per 1,000 at 1.00 + 0.10 x attained age; substandard table 2.00.
  const std::vector<Case> cases{
      {"multiple 0: rating 1500 as 2000", 0, 1500, 1, 450.00, 200.00, 200.00},
      {"multiple 3: rating as is, rates x 3", 3, 1500, 1, 450.00, 300.00, 200.00},
      {"standard: no substandard", 0, 1000, 2, 460.00, 0, 200.00},
      {"after the flat extra's years", 0, 1000, 4, 480.00, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp does not run between the cases, so each one sets both the multiple and the rating;
    // otherwise it would inherit those of the case before.
    PricingInHand().TreatyPremium.TableMultiple = c.multiple;
    PricingInHand().RateCoverage.Rating = c.rating;
    GetReinsurancePremiums(InHand(), PricingInHand(), 35, c.policyYear);
    EXPECT_TRUE(PricingInHand().TreatyTableFlags[0]);
    EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Direct, c.direct);
    EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Substandard, c.substandard);
    EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.FlatExtra1, c.flatExtra1);
    EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.PolicyFee, 50);
    EXPECT_EQ(base.StandardRateKey, Pad("YRT01 MN01", 12));
    EXPECT_EQ(PricingInHand().RateSources.Base, 2);
  }
  EXPECT_EQ(InHand().PolicyErrorLevel, 0);
}

// A lower limit belongs to its own band: 250,000 falls in band 2, not band 1. Bands 4 and 5 get no
// limit here, so 10,000,000 stays in band 3. Only band 1 has tables in this fixture, which is why
// the band number is checked and not the rates.
TEST_F(CessionPremium, TheBandOfTheAmount) {
  PricingInHand().TreatyPremium.Bands[0].LowerLimit = 150000;  // above the amount: band 1 all the same
  PricingInHand().TreatyPremium.Bands[1].LowerLimit = 250000;
  PricingInHand().TreatyPremium.Bands[2].LowerLimit = 500000;
  struct Case {
    int32_t face;
    int band;
  };
  for (const Case c : {Case{100000, 1}, Case{250000, 2}, Case{600000, 3}, Case{10000000, 3}}) {
    SCOPED_TRACE(c.face);
    PricingInHand().RateCoverage.Face = c.face;
    GetRates(InHand(), PricingInHand(), 35, 1, c.face);
    EXPECT_EQ(PricingInHand().BandNumber, c.band);
  }
}

// A blended rate weights each band's rate by the part of the amount inside that band. For 150,000
// with band 2 starting at 100,000 this is (450,000 + 50,000) / 150,000, about 3.3333.
TEST_F(CessionPremium, BlendedBands) {
  PricingInHand().TreatyPremium.BlendedBands = true;
  PricingInHand().TreatyPremium.Bands[1].Standard = tRateSpec::FromText("SYRT02");
  PricingInHand().TreatyPremium.Bands[4].Standard = tRateSpec::FromText("SYRT02");
  struct Case {
    const char* name;
    std::array<int32_t, 5> limits;
    int32_t amount;
    double rate;
    uint8_t level;
  };
  const std::vector<Case> cases{
      // 100,000 at 4.50 and 50,000 at 1.00; the band after band 2 has no limit: band 2 reaches the amount.
      {"two bands", {0, 100000, 0, 0, 0}, 150000, (100000 * 4.50 + 50000 * 1.00) / 150000, 0},
      {"all in band 1", {0, 200000, 0, 0, 0}, 150000, 4.50, 0},
      // Bands 1-4 limited, band 5 without a limit: message 112 and band 5's rate on the whole amount.
      {"fifth band without a limit", {0, 100, 200, 300, 0}, 1000, 1.00, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the error block makes the level checked below this case's own.
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    for (size_t b = 0; b < 5; ++b) PricingInHand().TreatyPremium.Bands[b].LowerLimit = c.limits[b];
    tRateBlock rates;
    std::string key;
    uint8_t source = 0;
    // The band routine is called directly here, not through GetRates, so the test itself puts band
    // 1's table in the merged spec beforehand.
    PricingInHand().MergedSpec = PricingInHand().TreatyPremium.Bands[0].Standard;
    EXPECT_TRUE(ReinsurancePremiumByBand(InHand(), PricingInHand(), rates, key, source, true, 35, 1, c.amount, true));
    // The tolerance proves that the blended rate is not rounded to the 8 decimals reported:
    // 3.33333333 would be off by about 3e-9 and fail.
    EXPECT_NEAR(rates.Rates[0], c.rate, 1e-12);
    EXPECT_EQ(rates.Decimals, 8);
    EXPECT_EQ(InHand().PolicyErrorLevel, c.level);
  }
  // The error file is read once, after the loop, and the plan code stands in the message at its
  // full ten characters, blanks included.
  EXPECT_NE(Errors().find("0112 [WL        ] <ABC01XY01> "), std::string::npos) << Errors();
}

// The extract's 900 is taken as a whole premium, not as a rate per unit, which would give 90,000.
// The rating of 1500, the flat extra and the policy fee of 50 are still set by SetUp, so the zeros
// show that the extract premium displaces them.
TEST_F(CessionPremium, AnExtractPremiumZeroesTheOtherPieces) {
  base.ExtractPremium.Annual = 900;
  GetReinsurancePremiums(InHand(), PricingInHand(), 35, 1);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Direct, 900.00);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Substandard, 0);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.FlatExtra1, 0);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.PolicyFee, 0);
  EXPECT_EQ(PricingInHand().RateSources.Base, 4);
}

TEST_F(CessionPremium, ARiderWithoutItsOwnRatesKeepsTheDirectRates) {
  InHand().Rider = &rider;
  PricingInHand().RateCoverage.Rating = 1000;
  // These rates stand for what direct pricing left behind. The rider has to use them although the
  // treaty's band 1 has a table: 3.25 x 100 units = 325.00, against 450.00 from the treaty.
  PricingInHand().DirectRates.Rates.fill(3.25);
  PricingInHand().DirectRates.Decimals = 2;
  GetReinsurancePremiums(InHand(), PricingInHand(), 35, 1);
  EXPECT_FALSE(PricingInHand().TreatyTableFlags[0]);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Direct, 325.00);
  // A percent-of-premium rider has only its direct and substandard premiums (both 0: no totals).
  rider.PercentOfPremium = 1;
  // The participation is a default-built record, so the percentage has no totals to work on. The
  // policy fee of 50 is dropped as well.
  InHand().RPCursor = &participation;
  GetReinsurancePremiums(InHand(), PricingInHand(), 35, 1);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Direct, 0);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Substandard, 0);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.FlatExtra1, 0);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.PolicyFee, 0);
}

TEST_F(CessionPremium, APremiumOverrideGivesTheExtraPremiumFromTheRating) {
  tTrailerAmount& over = base.TrailerAmounts[2];
  over.Amount = 3.00;
  over.Flag1 = 0;
  over.Flag2 = 1;
  GetReinsurancePremiums(InHand(), PricingInHand(), 35, 1);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Direct, 0);  // no rate-table premium
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Substandard,
                   200);  // the treaty's substandard table still prices the rating
  PricingInHand().PremiumOptions.OverridePremium = true;
  GetReinsurancePremiums(InHand(), PricingInHand(), 35, 1);
  EXPECT_DOUBLE_EQ(PricingInHand().CoveragePremium.Substandard, 150.00);  // 3.00 x 100 units x 0.5
  EXPECT_EQ(PricingInHand().RateSources.Table, 6);
}

TEST_F(CessionPremium, TheBandsTablesAreTheMergeOfTheBandInHand) {
  // Each band its own tables; the band found prices on its tables merged
  // with the plan's override (mode 0) or over the current table (mode 1),
  // the same as merging that band's tables afresh.
  auto& bands = PricingInHand().TreatyPremium.Bands;
  bands[1].LowerLimit = 250000;
  bands[2].LowerLimit = 500000;
  bands[1].Standard = tRateSpec::FromText("SYRT02");
  bands[1].Substandard = tRateSpec::FromText("SSUB02");
  bands[2].Standard = tRateSpec::FromText("SYRT03");
  bands[2].Substandard = tRateSpec::FromText("SSUB03");
  // The rate file made below has no CURR1 table. The test can still use it because it compares the
  // text of the merged spec, not a rate.
  base.CurrentPremiumSpec = tRateSpec::FromText("SCURR1 MN01");
  // SetUp left company open on its three-table file, so it is closed before being opened on the
  // larger one; TearDown then closes that one.
  ratetest::CloseRates(company);
  ASSERT_NO_FATAL_FAILURE(ratetest::MakeRateFile(
      company, dir.path() + "/bands",
      {TableNamed("YRT01 MN01", Ramp(121, 100, 10)), TableNamed("YRT02 MN01", Ramp(121, 100, 0)),
       TableNamed("YRT03 MN01", Ramp(121, 90, 0)), TableNamed("SUB01 MN01", Ramp(121, 200, 0)),
       TableNamed("SUB02 MN01", Ramp(121, 210, 0)), TableNamed("SUB03 MN01", Ramp(121, 220, 0))}));
  int compared = 0;
  int substandardRead = 0;
  for (uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{2}})
    for (const char* over : {"", " ", "  Q       7", "D"})
      for (int32_t face : {100000, 250000, 600000})
        for (int16_t rating : {int16_t{1000}, int16_t{1500}}) {
          SCOPED_TRACE(std::to_string(mode) + " [" + over + "] " + std::to_string(face) + " " + std::to_string(rating));
          PricingInHand().TreatyPremium.MergeMode = mode;
          PricingInHand().PremiumPlan.OverrideSpec = tRateSpec::FromText(over);
          PricingInHand().RateCoverage.Face = face;
          PricingInHand().RateCoverage.Rating = rating;
          // Emptying the spec keeps a case from passing on the text the case before it left.
          PricingInHand().MergedSpec = tRateSpec{};
          InHand().PolicyErrorLevel = 0;  // a table missing here stops no later case
          GetRates(InHand(), PricingInHand(), 35, 1, face);
          // BandNumber counts from 1 and the array from 0.
          const tTreatyBand& band = bands[static_cast<size_t>(PricingInHand().BandNumber - 1)];
          // A standard table missing (an override's key no file holds) fails
          // the policy before the substandard one is read.
          const bool substandard = rating > 1000 && InHand().PolicyErrorLevel <= 2;
          tRateSpec expected;
          MergeRateSpec(InHand(), PricingInHand(), substandard ? band.Substandard : band.Standard, expected);
          EXPECT_EQ(PricingInHand().MergedSpec.Text(), expected.Text());
          ++compared;
          if (substandard) ++substandardRead;
        }
  EXPECT_EQ(compared, 3 * 4 * 3 * 2);
  // Half of the 72 cases have a rating of 1500, and those stopped by a missing standard table
  // never reach the substandard one. The floor of 12 keeps the substandard comparison from
  // dropping out unnoticed.
  EXPECT_GE(substandardRead, 12);
}

}  // namespace reinsurancepremiumtest
