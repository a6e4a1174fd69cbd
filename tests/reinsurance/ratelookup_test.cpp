// Rate tables by completed key: allowance tables (company file, master
// file, missing keys), premium tables (defaults, blank keys, percentage
// tables, age limits), the blended read over amount bands and the merge of
// a treaty's table with the plan's override. Every rate file is written
// here through the index-file writer and read back through the rate file.
#include "reinsurance/ratelookup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <optional>

#include "core/errorobject.h"
#include "files/planheader.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "platform/file.h"
#include "rate_fixture.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/treatyselection.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

using reftest::Pad;
using reftest::TableNamed;
using reftest::Ramp;

namespace ratelookuptest {

class RateTables : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  tRFClass company;
  tRFClass master;
  tRiderRecord base;
  tRiderRecord rider;

  void SetUp() override {
    ratetest::ResetRates();
    PricingInHand().RateCoverage.CompanyCode = "ZZ";
    PricingInHand().RateCoverage.Face = 100000;
    InHand().TreatyInHand = nullptr;
    base = tRiderRecord{};
    base.PlanCode = "WL        ";
    base.UnitAmount = 1000;
    base.Face = 100000;
    base.AmtAtRisk = 100000;
    rider = base;
    rider.PlanCode = "TERM10    ";
    base.Next = &rider;
    InHand().BasePolicy = InHand().Rider = &base;
    PricingInHand().RateFiles = tRateFiles{&company, &master, &company, &master};
    ASSERT_NO_FATAL_FAILURE(ratetest::OpenErrors(dir / "t$RATE.ERR"));
  }
  void TearDown() override {
    ratetest::CloseRates(company);
    master.CloseFile();
  }

  void Make(tRFClass& rf, const std::string& name, const std::vector<reftest::RateTable>& tables,
            uint8_t keySize = 10) {
    ratetest::MakeRateFile(rf, dir.path() + "/" + name, tables, keySize);
  }

  std::string Errors() { return ratetest::ErrorsIn(dir / "t$RATE.ERR"); }
};

// ---- Allowance tables ------------------------------------------------------------

TEST_F(RateTables, AllowanceKeysAreCompletedAndReadFromTheCompanyOrMasterFile) {
  Make(company, "co", {TableNamed("ALW001MN01", {1000, 2000, 3000}), TableNamed("ALW001FS01", {4000}),
                       TableNamed("ALXY01MN01", {500}), TableNamed("ALW001MN02", {700})});
  Make(master, "ms", {TableNamed("MST001MN01", {9900, 9800})});
  struct Case {
    char kind;
    std::string key;
    std::string keyOut;
    double rate0;
    uint8_t source;  // given as 3
  };
  const std::vector<Case> cases{
      {' ', "ALW001", "ALW001MN01", 0.10, 3},      // a blank kind reads as D; 7-10 from the coverage
      {'D', "ALW001FS", "ALW001FS01", 0.40, 3},    // characters given are kept
      {'D', "ALW001  02", "ALW001MN02", 0.07, 3},  // the band digit given is kept
      {'D', "AL??01", "ALXY01MN01", 0.05, 3},      // "??" is the cession's reinsurer
      {'C', "25;50", "25;50", 0.25, 3},            // kind C keeps 7-10 as given
      {'D', "MST001", "MST001MN01", 0.99, 8},      // only in the master file: source 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string key = c.key;
    tRateArray rates{};
    uint8_t source = 3;
    std::string keyOut;
    GetRF(InHand(), PricingInHand(), c.kind, key, 0, rates, "[ABC01XY01] Allowance Tbl", 'S', source, keyOut);
    EXPECT_EQ(keyOut, Pad(c.keyOut, 12));
    EXPECT_NEAR(rates[0], c.rate0, 1e-12);
    EXPECT_EQ(source, c.source);
    EXPECT_FALSE(company.NotFound);
  }
  EXPECT_EQ(InHand().PolicyErrorLevel, 0);
  EXPECT_EQ(Errors().find("0010"), std::string::npos);
}

// A table the treaty names and neither file holds: the item it prices is 0
// and the policy goes on (level 2); the message names the key, the treaty's
// table and its code.
TEST_F(RateTables, AMissingAllowanceKeyIsReportedAndTheSourceTellsWhetherTheMasterWasSearched) {
  Make(company, "co", {TableNamed("ALW001MN01", {1000})});
  Make(master, "ms", {TableNamed("MST001MN01", {9900})});
  struct Case {
    bool masterOpen;
    uint8_t source;
  };
  for (const Case c : {Case{true, 8}, Case{false, 3}}) {
    SCOPED_TRACE(c.masterOpen);
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    if (!c.masterOpen) master.CloseFile();
    std::string key = "NONE01";
    tRateArray rates{};
    rates.fill(7);
    uint8_t source = 3;
    std::string keyOut;
    GetRF(InHand(), PricingInHand(), 'D', key, 0, rates, "[ABC01XY01] Flat Extra Allowance Tbl", 'E', source, keyOut);
    EXPECT_TRUE(company.NotFound);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(rates, tRateArray{});
    EXPECT_EQ(InHand().PolicyErrorLevel, 2);
    EXPECT_EQ(InHand().PolicyErrorBlock.MissingTable[0], 0);
  }
  const std::string errors = Errors();
  EXPECT_NE(errors.find("<NONE01MN01 plan=WL        > for [ABC01XY01] Flat Extra Allowance Tbl code E. Correct "
                        "..\\veltra\\ZZ\\TY; priced at 0"),
            std::string::npos)
      << errors;
  // The company file stays open and usable after the master was searched.
  std::string key = "ALW001";
  tRateArray rates{};
  uint8_t source = 0;
  std::string keyOut;
  GetRF(InHand(), PricingInHand(), 'D', key, 0, rates, "t", 'S', source, keyOut);
  EXPECT_NEAR(rates[0], 0.10, 1e-12);
}

TEST_F(RateTables, WaiverCodesOfTheTreatyGoIntoLongKeys) {
  // The PO's disability record: class "OC", period selector 1, periods "D05"/"A65", number "M03".
  tRateDescriptor po{};
  po[1] = 1;
  po[2] = 2, po[3] = 'O', po[4] = 'C';
  po[11] = 3, po[12] = 'D', po[13] = '0', po[14] = '5';
  po[15] = 3, po[16] = 'A', po[17] = '6', po[18] = '5';
  po[19] = 3, po[20] = 'M', po[21] = '0', po[22] = '3';
  tRateDescriptor waiver = po;
  waiver[3] = 'W', waiver[4] = 'P';
  waiver[12] = 'E', waiver[13] = '0', waiver[14] = '9';  // "E 9" over "D05": the blank keeps the 0
  waiver[21] = '1';                                      // " 1 " over "M03"
  Make(company, "co",
       {TableNamed("DI0001MN01", {1000}, 2, &po, 18), TableNamed("DI0002MN01", {2000}, 2, &waiver, 18)}, 18);
  PricingInHand().RateCoverage.Disability = po;
  PricingInHand().RateCoverage.TreatyWaiverBenefit = "WP";
  PricingInHand().RateCoverage.TreatyWaiverPeriod = "E 9";
  PricingInHand().RateCoverage.TreatyWaiverNumber = " 1 ";
  struct Case {
    std::string key;
    int32_t waiverValue;
    const tRateDescriptor* expected;
    double rate0;
  };
  for (const Case& c : {Case{"DI0001", 0, &po, 0.10}, Case{"DI0002", 5, &waiver, 0.20}}) {
    SCOPED_TRACE(c.key);
    PricingInHand().RateCoverage.ExtractWaiver = c.waiverValue;
    std::string key = c.key;
    tRateArray rates{};
    uint8_t source = 0;
    std::string keyOut;
    GetRF(InHand(), PricingInHand(), 'D', key, 0, rates, "t", 'S', source, keyOut);
    EXPECT_EQ(PricingInHand().LookupDisability, *c.expected);
    EXPECT_NEAR(rates[0], c.rate0, 1e-12);
  }
  // A period selector outside 1-2 is a range error of the policy.
  PricingInHand().RateCoverage.Disability[1] = 3;
  PricingInHand().RateCoverage.ExtractWaiver = 5;
  bool mark = false;
  EXPECT_THROW(SetWaiverRateCodes(PricingInHand(), mark), tEngineRangeError);
}

TEST_F(RateTables, ShortKeysTakeTheDisabilityRecordAsStored) {
  Make(company, "co", {TableNamed("ALW001MN01", {1000})});
  PricingInHand().RateCoverage.Disability[1] = 1;
  PricingInHand().RateCoverage.Disability[3] = 'O';
  PricingInHand().RateCoverage.TreatyWaiverBenefit = "WP";
  PricingInHand().RateCoverage.ExtractWaiver = 5;
  bool mark = true;
  SetWaiverRateCodes(PricingInHand(), mark);
  EXPECT_FALSE(mark);
  EXPECT_EQ(PricingInHand().LookupDisability, PricingInHand().RateCoverage.Disability);
}

// ---- Premium tables --------------------------------------------------------------

struct PremCase {
  const char* name;
  std::string rateRef;  // kind + key
  int band;
  char classCode;
  std::string keyOut;
  double rate0;
  bool notFound;
  uint8_t source;  // given 0, code 1
};

TEST_F(RateTables, PremiumKeysAreCompletedFromTheCoverage) {
  PricingInHand().RateCoverage.Rating = 1500;  // table rating letter "B"
  Make(company, "co", {TableNamed("PRM01SFN03", {120, 130}), TableNamed("PRMXY FN03", {140}), TableNamed("PRMB  FN01", {150}),
                       TableNamed("PRM02 MS01", {160})});
  Make(master, "ms", {TableNamed("MST01SFN01", {170})});
  PricingInHand().RateCoverage.Sex = 'F';
  const std::vector<PremCase> cases{
      {"defaults 6-10", "DPRM01", 3, 'S', "PRM01SFN03", 1.20, false, 1},
      {"reinsurer", "DPRM??", 3, ' ', "PRMXY FN03", 1.40, false, 1},
      {"rating letter", "DPRM@", 1, ' ', "PRMB  FN01", 1.50, false, 1},
      {"characters kept", "DPRM02 MS", 1, ' ', "PRM02 MS01", 1.60, false, 1},
      {"master", "DMST01", 1, 'S', "MST01SFN01", 1.70, false, 8},
      {"kind C as given", "C2.5;3", 7, 'S', "2.5;3", 2.5, false, 1},
      {"blank key", "D", 1, 'S', "Blank", 0, false, 0x81},
      {"missing", "DNONE", 1, 'S', "NONE SFN01", 0, true, 0},
  };
  for (const PremCase& c : cases) {
    SCOPED_TRACE(c.name);
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    tPremTableRequest q;
    q.Description = "Initial Premium Table";
    q.RateRef = tRateSpec::FromText(c.rateRef);
    q.Band = c.band;
    q.SetSource = true;
    q.SourceCode = 1;
    uint8_t source = 0;
    q.Source = &source;
    std::string keyOut;
    q.KeyOut = &keyOut;
    q.ClassCode = c.classCode;
    q.Age = 0;
    tRateBlock rates;
    rates.Rates.fill(9);
    bool notFound = false;
    EXPECT_EQ(GetPremRates(InHand(), PricingInHand(), q, rates, notFound), c.notFound);
    EXPECT_EQ(notFound, c.notFound);
    EXPECT_EQ(keyOut, Pad(c.keyOut, 12));
    EXPECT_NEAR(rates.Rates[0], c.rate0, 1e-12);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(InHand().PolicyErrorLevel, c.notFound ? 3 : 0);
  }
  // The completed reference is the coverage's current premium table.
  EXPECT_EQ(base.CurrentPremiumSpec, tRateSpec::FromText("DNONE SFN01"));
  EXPECT_NE(Errors().find("<NONE SFN01        > TY=[ABC01XY01] Premium Table:Initial Premium Table"),
            std::string::npos);
}

TEST_F(RateTables, MissingPremiumTableUnderATerminationStatusIsLevelTwo) {
  Make(company, "co", {TableNamed("PRM01 MN01", {120})});
  master.CloseFile();
  PricingInHand().RateCoverage.TerminationStatus = true;
  tPremTableRequest q;
  q.Description = "Ultimate Premium Table";
  q.RateRef = tRateSpec::FromText("DNONE");
  tRateBlock rates;
  bool notFound = false;
  EXPECT_TRUE(GetPremRates(InHand(), PricingInHand(), q, rates, notFound));
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

TEST_F(RateTables, RiderPercentageTablesAndAgeLimits) {
  Make(company, "co", {TableNamed("PCT01 MN01", Ramp(10, 5000, 100)), TableNamed("AGE01 MN01", Ramp(50, 100, 1)),
                       TableNamed("BIG01 MN01", {100, 200000})});
  // Kind P on a rider: the rate at the duration index is a percentage of the base coverage's rate.
  InHand().Rider = &rider;
  PricingInHand().BaseRate = 4.0;
  tPremTableRequest q;
  q.Description = "Initial Premium Table";
  q.RateRef = tRateSpec::FromText("PPCT01");
  q.Duration = 2;
  q.Age = 0;
  tRateBlock rates;
  bool notFound = true;
  GetPremRates(InHand(), PricingInHand(), q, rates, notFound);
  EXPECT_FALSE(notFound);
  EXPECT_NEAR(rates.Rates[2], 52.0 / 100 * 4.0, 1e-12);
  EXPECT_NEAR(rates.Rates[1], 51.0, 1e-12);
  EXPECT_EQ(rider.PercentOfPremium, 0);
  // Kind % on a rider marks it as priced by a percentage of premium; on the base it does not.
  q.RateRef = tRateSpec::FromText("%PCT01");
  GetPremRates(InHand(), PricingInHand(), q, rates, notFound);
  EXPECT_EQ(rider.PercentOfPremium, 1);
  InHand().Rider = &base;
  q.RateRef = tRateSpec::FromText("%PCT01");
  GetPremRates(InHand(), PricingInHand(), q, rates, notFound);
  EXPECT_EQ(base.PercentOfPremium, 0);
  // A duration index outside the block is a range error.
  InHand().Rider = &rider;
  q.RateRef = tRateSpec::FromText("PPCT01");
  q.Duration = 121;
  EXPECT_THROW(GetPremRates(InHand(), PricingInHand(), q, rates, notFound), tEngineRangeError);
  // Kinds A, S and U: an age beyond the table's highest is message 121 and not found.
  InHand().Rider = &base;
  q.Duration = 0;
  q.RateRef = tRateSpec::FromText("SAGE01");
  q.Age = 49;
  EXPECT_FALSE(GetPremRates(InHand(), PricingInHand(), q, rates, notFound));
  q.RateRef = tRateSpec::FromText("SAGE01");
  q.Age = 50;
  EXPECT_TRUE(GetPremRates(InHand(), PricingInHand(), q, rates, notFound));
  EXPECT_EQ(InHand().PolicyErrorLevel, 3);
  // A rate above the unit amount only warns (122, level 2).
  InHand().PolicyErrorBlock = tPolicyErrorBlock{};
  q.RateRef = tRateSpec::FromText("DBIG01");
  q.Age = 0;
  EXPECT_FALSE(GetPremRates(InHand(), PricingInHand(), q, rates, notFound));
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
  const std::string errors = Errors();
  EXPECT_NE(errors.find("for age 50 Table:AGE01 MN01]"), std::string::npos) << errors;
  EXPECT_NE(errors.find("<BIG01 MN01        > TY=[ABC01XY01] Premium Table:Initial Premium Table"),
            std::string::npos);
}

TEST_F(RateTables, BlendedRatesWeighTheBandsByTheirShareOfTheAmount) {
  Make(company, "co", {TableNamed("BLD01 MN01", {300, 310}), TableNamed("BLD01 MN02", {150, 160}),
                       TableNamed("BLD01 MN03", {100, 110})});
  auto read = [&](tRateBlock& rates) {
    tPremTableRequest q;
    q.Description = "Initial Premium Table";
    q.RateRef = tRateSpec::FromText("DBLD01");
    q.Band = 1;
    bool notFound = false;
    return BlendedPremiumRates(InHand(), PricingInHand(), q, rates, notFound);
  };
  tRateBlock single;
  ASSERT_FALSE(read(single));  // not blended: one read
  EXPECT_EQ(single.Decimals, 2);
  PricingInHand().PremiumPlan.Blended = true;
  PricingInHand().PremiumPlan.PremiumOnFace = true;
  struct Case {
    const char* name;
    std::vector<int32_t> bounds;
    int32_t face;
    double rate0;
  };
  const std::vector<Case> cases{
      {"one band covers all", {0, 500000}, 100000, 3.00},
      {"two bands, next bound 0 ends the bands", {0, 100000}, 150000, 3.00 * 2 / 3 + 1.50 / 3},
      {"three bands", {0, 50000, 100000, 0}, 200000, 3.00 / 4 + 1.50 / 4 + 1.00 / 2},
      {"bounds not rising end the bands", {0, 100000, 50000}, 200000, 3.00 / 2 + 1.50 / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PricingInHand().PremiumPlan.BandBounds = {};
    for (size_t i = 0; i < c.bounds.size(); ++i) PricingInHand().PremiumPlan.BandBounds[i] = c.bounds[i];
    base.Face = c.face;
    tRateBlock blended;
    EXPECT_FALSE(read(blended));
    EXPECT_NEAR(blended.Rates[0], c.rate0, 1e-12);
    EXPECT_EQ(blended.Decimals, 4);
  }
  // One band: the unblended block with twice the decimals.
  PricingInHand().PremiumPlan.BandBounds = {0, 500000};
  base.Face = 100000;
  tRateBlock blended;
  read(blended);
  EXPECT_EQ(blended.Rates, single.Rates);
  // A zero amount at risk under premiums on the amount at risk cannot be shared out.
  PricingInHand().PremiumPlan.PremiumOnFace = false;
  base.AmtAtRisk = 0;
  EXPECT_THROW(read(blended), tEngineRangeError);
}

TEST_F(RateTables, TreatyTablesMergeWithThePlansOverride) {
  base.CurrentPremiumSpec = tRateSpec::FromText("SCURR1 MN01");
  PricingInHand().PremiumPlan.OverrideSpec = tRateSpec::FromText(" OV       9");
  struct Case {
    const char* name;
    uint8_t mode;
    std::string note;
    std::string rateRef;
    std::string result;
  };
  std::string blanking = " ";
  blanking += "TR";
  blanking += static_cast<char>(0xE1);
  const std::vector<Case> cases{
      {"mode 0: the override's characters", 0, "", "DTREATY 001", "DOVEATY 009"},
      {"rate note N/A", 0, "rates n/a ", "DTREATY 001", "DTREATY 001"},
      {"rate note N/A at its end", 0, "       N/a", "DTREATY 001", "DTREATY 001"},
      {"rate note with no N/A: merged", 0, "N A N/ /A ", "DTREATY 001", "DOVEATY 009"},
      {"kind C untouched", 0, "", "C1.5;2", "C1.5;2"},
      {"mode 1: the treaty's over the current", 1, "", " TR", "STRRR1 MN01"},
      {"mode 1: E1 blanks under kind C", 1, "", blanking, "CTR R1 MN01"},
      {"mode 2: as given", 2, "", "DTREATY 001", "DTREATY 001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PricingInHand().TreatyPremium.MergeMode = c.mode;
    PricingInHand().PremiumPlan.RateNote = Pad(c.note, 10);
    base.CurrentPremiumSpec = tRateSpec::FromText(std::string(c.name).find("kind C") != std::string::npos
                                                      ? "CCURR1 MN01"
                                                      : (std::string(c.name).find("E1") != std::string::npos
                                                             ? "CCURR1 MN01"
                                                             : "SCURR1 MN01"));
    tRateSpec result;
    MergeRateSpec(InHand(), PricingInHand(), tRateSpec::FromText(c.rateRef), result);
    EXPECT_EQ(result.Text(), Pad(c.result, 11));
  }
}

TEST_F(RateTables, ReinsuranceTablesTakeTheSetbackOfTheBasePlanWhenTheSexesDiffer) {
  Make(company, "co", {TableNamed("YRT01SFN01", Ramp(80, 100, 10))});
  PricingInHand().RateCoverage.Sex = 'M';
  PricingInHand().RateCoverage.ClassCode = 'S';
  PricingInHand().BasePremiumPlan.SetbackYears = 3;
  struct Case {
    int8_t code;
    uint8_t setback;
  };
  for (const Case c : {Case{-1, 3}, Case{2, 2}}) {
    tPremTableRequest q;
    q.Description = "YRT Rate Scale";
    q.RateRef = tRateSpec::FromText("DYRT01 FN01");
    q.Age = 40;
    tRateBlock rates;
    bool notFound = true;
    GetREPremRates(InHand(), PricingInHand(), q, c.code, rates, notFound);
    EXPECT_FALSE(notFound);
    EXPECT_EQ(q.AgeSetback, c.setback);
    EXPECT_EQ(q.RateRef.KeyText(), "YRT01SFN01");
  }
}

TEST_F(RateTables, BlendedRatesOverThePlanHeadersBandTable) {
  // A plan header record whose bands come from an in-line table: 0, 100,000, 250,000, then the last
  // bound repeated up to band 20.
  const tPHLayout& layout = PHLayoutCurrent();
  std::string stored(layout.RecordLength, '\0');
  auto put = [&](size_t at, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) stored[at + i] = i < text.size() ? text[i] : ' ';
  };
  put(0, "BLENDED", 10);
  put(10, "Blended premium plan", 40);
  for (size_t f = 49; f <= 58; ++f) put(static_cast<size_t>(layout.Fields[f].Offset), "", 11);
  put(static_cast<size_t>(layout.Fields[30].Offset), "", 2);
  const size_t bandField = static_cast<size_t>(layout.Fields[28].Offset);
  put(bandField, "C0;100;250", 11);
  reftest::PutI32(stored, bandField + 16, INT32_MIN);
  Make(company, "co", {TableNamed("BLD01 MN01", {300}), TableNamed("BLD01 MN02", {150}), TableNamed("BLD01 MN03", {100})});
  tPlanImage image;
  tBandTable bands;
  DecodePlanRecord(stored, layout.Fields, image, bands, &company);
  std::string again;
  ASSERT_TRUE(EncodePlanRecord(image, bands, layout.Fields, layout.RecordLength, again));
  EXPECT_EQ(again, stored);  // the plan record through our writer, byte for byte
  PricingInHand().PremiumPlan.BandBounds = PlanBandBounds(image);
  EXPECT_EQ(PricingInHand().PremiumPlan.BandBounds[1], 100000);
  EXPECT_EQ(PricingInHand().PremiumPlan.BandBounds[19], 250000);
  PricingInHand().PremiumPlan.Blended = PricingInHand().PremiumPlan.PremiumOnFace = true;
  base.Face = 400000;  // 100,000 at 3.00, 150,000 at 1.50, 150,000 at 1.00: equal bounds end the bands
  tPremTableRequest q;
  q.Description = "Initial Premium Table";
  q.RateRef = tRateSpec::FromText("DBLD01");
  tRateBlock rates;
  bool notFound = true;
  EXPECT_FALSE(BlendedPremiumRates(InHand(), PricingInHand(), q, rates, notFound));
  EXPECT_NEAR(rates.Rates[0], (100000 * 3.00 + 150000 * 1.50 + 150000 * 1.00) / 400000, 1e-12);
}

// What a run of lookups leaves: per lookup the block, the table record,
// the flags, the source byte, the key, the policy's level and missing flags.
struct LookupResult {
  tRateArray rates{};
  tRateRecord record{};
  bool notFound = false;
  uint8_t source = 0;
  std::string key;
  uint8_t level = 0;
  std::array<uint8_t, 5> missing{};
  bool operator==(const LookupResult&) const = default;
};

TEST_F(RateTables, CachedLookupsGiveWhatTheFilesGive) {
  Make(company, "co", {TableNamed("PRM01 MN01", Ramp(60, 100, 5)), TableNamed("ALW001MN01", {1000, 2000})});
  Make(master, "ms", {TableNamed("MST01 MN01", Ramp(60, 300, 5)), TableNamed("MST001MN01", {9900})});
  auto run = [&]() {
    std::vector<LookupResult> out;
    for (const char* rateRef : {"SPRM01", "SMST01", "SNONE", "D", "SPRM01", "SNONE"}) {
      for (uint8_t age : {30, 31}) {
        InHand().PolicyErrorBlock = tPolicyErrorBlock{};
        tPremTableRequest q;
        q.Description = "Initial Premium Table";
        q.RateRef = tRateSpec::FromText(rateRef);
        q.SetSource = true;
        q.SourceCode = 1;
        LookupResult r;
        q.Source = &r.source;
        q.KeyOut = &r.key;
        q.Age = age;
        tRateBlock block;
        GetPremRates(InHand(), PricingInHand(), q, block, r.notFound);
        r.rates = block.Rates;
        r.record = company.RateRecord;
        r.level = InHand().PolicyErrorLevel;
        r.missing = InHand().PolicyErrorBlock.MissingTable;
        out.push_back(r);
      }
    }
    for (const char* key : {"ALW001", "MST001", "NONE01", "ALW001"}) {
      InHand().PolicyErrorBlock = tPolicyErrorBlock{};
      LookupResult r;
      r.source = 3;
      std::string k = key;
      GetRF(InHand(), PricingInHand(), 'D', k, 1, r.rates, "t", 'S', r.source, r.key);
      r.record = company.RateRecord;
      r.notFound = company.NotFound;
      r.level = InHand().PolicyErrorLevel;
      r.missing = InHand().PolicyErrorBlock.MissingTable;
      out.push_back(r);
    }
    return out;
  };
  PricingInHand().RateCacheEnabled = false;
  const std::vector<LookupResult> files = run();
  EXPECT_EQ(RateCacheSize(PricingInHand()), 0u);
  PricingInHand().RateCacheEnabled = true;
  const std::vector<LookupResult> first = run();
  EXPECT_GT(RateCacheSize(PricingInHand()), 0u);
  const std::vector<LookupResult> cached = run();
  EXPECT_EQ(first, files);
  EXPECT_EQ(cached, files);
  // The missing table still fails the policy when it comes from the cache.
  EXPECT_EQ(cached[4].level, 3);
  EXPECT_EQ(cached[4].missing, files[4].missing);
  EXPECT_TRUE(cached[4].notFound);
}


// ---- The read cache answers as the file does ----------------------------------------

// What a read leaves in the file object.
struct ReadLeft {
  tRateArray rates{};
  tRateRecord record{};
  bool notFound = false;
  std::string lastKey;
  std::string tableText;
  bool operator==(const ReadLeft&) const = default;
};

ReadLeft Read(tRFClass& file, const std::string& key, char kind = 'S', uint8_t age = 30) {
  ReadRateTable(PricingInHand(), file, key, 100, age, 0, 'M', kind, nullptr, "t");
  return {file.Rates, file.RateRecord, file.NotFound, file.LastKey, file.TableText};
}

// Rewrites the rate file of `folder` (closed) with `tables`.
void Rewrite(const std::string& folder, const std::vector<reftest::RateTable>& tables) {
  reftest::tRecords records;
  for (const auto& t : tables) records.push_back({t.Key.substr(0, 10), t.Record(652)});
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(reftest::MakeFile(folder, "RF", 10, 652, "000a", records));
}

// Writes `tables` over the rate file of `folder` in place while this
// process has it open, as another program would: this process's file layer
// refuses to write a file it has open, so the bytes go around it. The
// tables must take as many bytes as the file's.
void WriteFromAnotherProgram(const std::string& folder, const std::vector<reftest::RateTable>& tables) {
  const std::string made = folder + "-made";
  ASSERT_NO_FATAL_FAILURE(Rewrite(made, tables));
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(made)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(files[0].string(), 1 << 20, bytes).Ok());
  const std::filesystem::path target = std::filesystem::path(folder) / files[0].filename();
  ASSERT_EQ(std::filesystem::file_size(target), bytes.size());
  const int fd = ::open(target.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const ssize_t wrote = ::pwrite(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  ASSERT_EQ(wrote, static_cast<ssize_t>(bytes.size()));
}

// A file read from memory gives its bytes as read at its open, whoever
// writes the disk since: so does the cache.
TEST_F(RateTables, CachedReadsOfAFileReadFromMemoryGiveWhatTheFileGives) {
  Make(company, "co", {TableNamed("PRM01 MN01", Ramp(60, 100, 5))});
  const ReadLeft before = Read(company, "PRM01 MN01");
  ASSERT_FALSE(before.notFound);
  ASSERT_NO_FATAL_FAILURE(WriteFromAnotherProgram(dir.path() + "/co", {TableNamed("PRM01 MN01", Ramp(60, 700, 5))}));
  const ReadLeft after = Read(company, "PRM01 MN01");
  PricingInHand().RateCacheEnabled = false;
  const ReadLeft files = Read(company, "PRM01 MN01");
  EXPECT_EQ(after, files);
}

TEST_F(RateTables, CachedReadsFollowTheFileReopenedOnOtherTables) {
  Make(company, "co", {TableNamed("PRM01 MN01", Ramp(60, 100, 5))});
  const ReadLeft before = Read(company, "PRM01 MN01");
  company.CloseFile();
  // Same object, same path, other tables.
  Make(company, "co", {TableNamed("PRM01 MN01", Ramp(60, 700, 5)), TableNamed("PRM02 MN01", Ramp(60, 1, 1))});
  const ReadLeft after = Read(company, "PRM01 MN01");
  PricingInHand().RateCacheEnabled = false;
  const ReadLeft files = Read(company, "PRM01 MN01");
  EXPECT_NE(files.rates, before.rates);
  EXPECT_EQ(after, files);
}

TEST_F(RateTables, CachedReadsOfANewFileObjectAtTheAddressOfAnOldOne) {
  std::optional<tRFClass> file;
  file.emplace();
  const tRFClass* const address = &*file;
  Make(*file, "co", {TableNamed("PRM01 MN01", Ramp(60, 100, 5))});
  const ReadLeft before = Read(*file, "PRM01 MN01");
  file->CloseFile();
  file.reset();
  ASSERT_NO_FATAL_FAILURE(Rewrite(dir.path() + "/co", {TableNamed("PRM01 MN01", Ramp(60, 700, 5))}));
  file.emplace();
  ASSERT_EQ(&*file, address);
  ASSERT_TRUE(file->OpenFile("RF", dir.path() + "/co/", "Rate File", "000a", 652, false, true));
  const ReadLeft after = Read(*file, "PRM01 MN01");
  PricingInHand().RateCacheEnabled = false;
  const ReadLeft files = Read(*file, "PRM01 MN01");
  file->CloseFile();
  EXPECT_NE(files.rates, before.rates);
  EXPECT_EQ(after, files);
}

TEST_F(RateTables, CachedReadsOfAFileReadFromTheDisk) {
  // A file too big for the memory of held files is read from the disk:
  // another program's write is seen by the next read.
  const size_t budget = HeldFileBudget();
  SetHeldFileBudget(0);
  Make(company, "co", {TableNamed("PRM01 MN01", Ramp(60, 100, 5))});
  SetHeldFileBudget(budget);
  const ReadLeft before = Read(company, "PRM01 MN01");
  ASSERT_FALSE(before.notFound);
  ASSERT_NO_FATAL_FAILURE(WriteFromAnotherProgram(dir.path() + "/co", {TableNamed("PRM01 MN01", Ramp(60, 700, 5))}));
  const ReadLeft after = Read(company, "PRM01 MN01");
  PricingInHand().RateCacheEnabled = false;
  const ReadLeft files = Read(company, "PRM01 MN01");
  EXPECT_NE(files.rates, before.rates);
  EXPECT_EQ(after, files);
}

// A table named "N/A" or "0", an in-line table ("C", "M") and a kind the
// file does not know leave the last key (and some the table text) as the
// read before left them: the cache gives the same over any order of reads.
TEST_F(RateTables, CachedReadsThatKeepWhatTheReadBeforeLeft) {
  Make(company, "co",
       {TableNamed("PRM01 MN01", Ramp(60, 100, 5)), TableNamed("PRM02 MN01", Ramp(60, 300, 5)),
        TableNamed("PRM03 MN01", {500})});
  struct Step {
    const char* key;
    char kind;
    uint8_t age;
  };
  const std::vector<Step> steps = {
      {"PRM01 MN01", 'S', 30}, {"N/A", 'S', 30},        {"PRM02 MN01", 'S', 30}, {"N/A", 'S', 30},
      {"0", 'D', 30},          {"PRM01 MN01", 'D', 30}, {"0", 'D', 30},          {"1.5;2", 'C', 30},
      {"PRM02 MN01", 'A', 3},  {"1.5;2", 'C', 30},      {"2;3", 'M', 30},        {"PRM03 MN01", 'I', 0},
      {"2;3", 'M', 30},        {"PRM01 MN01", 'Q', 30}, {"PRM02 MN01", 'U', 30}, {"PRM01 MN01", 'Q', 30},
      {"N/A", 'V', 30},        {"PRM01 MN01", 'V', 30}, {"N/A", 'V', 30},        {"*", 'V', 30},
      {"PRM02 MN01", 'P', 30}, {"*", 'V', 30},          {"NONE", 'S', 30},       {"N/A", 'S', 30}};
  auto run = [&] {
    std::vector<ReadLeft> out;
    for (const Step& s : steps) out.push_back(Read(company, s.key, s.kind, s.age));
    return out;
  };
  PricingInHand().RateCacheEnabled = false;
  const std::vector<ReadLeft> files = run();
  PricingInHand().RateCacheEnabled = true;
  const std::vector<ReadLeft> first = run();
  const std::vector<ReadLeft> again = run();
  ASSERT_EQ(first.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(first[i], files[i]) << "step " << i << " " << steps[i].key << " " << steps[i].kind;
    EXPECT_EQ(again[i], files[i]) << "step " << i << " " << steps[i].key << " " << steps[i].kind;
  }
}

}  // namespace ratelookuptest
