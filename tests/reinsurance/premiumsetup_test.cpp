// The premium terms a coverage and a cession are priced under: the plan
// header image gives PremiumPlan / BasePremiumPlan their band bounds and
// table end age, and the treaty read for a cession gives TreatyPremium its
// bands and TreatyTerms its key.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/planheader.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/treaty.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

// Stores the bound as four bytes, low byte first, the order in which the plan image keeps it:
// 250000 is 0x0003D090 and goes in as 90 D0 03 00. The cast to uint32_t lets the shifts work on
// the plain bit pattern, so a negative bound is split the same way. The caller must leave room for
// at + 3.
void PutPlanBound(tPlanImage& plan, size_t at, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (size_t i = 0; i < 4; ++i) plan.Bytes[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

// A plan image with the given band lower bounds (band 1 first) and end age.
tPlanImage PlanImageWith(const std::vector<int32_t>& bounds, uint8_t endAge) {
  tPlanImage plan;
  // Bound i belongs to band i + 1 and takes four bytes, so 1000000 as the third bound starts 8
  // bytes into the band area. Bounds that are not given stay as a new image has them. The list
  // must not be longer than kPHMaxBands, or it runs on into whatever follows the bands.
  for (size_t i = 0; i < bounds.size(); ++i) PutPlanBound(plan, kPHImageBands + 4 * i, bounds[i]);
  plan.Bytes[kPHImageEndAge] = endAge;
  return plan;
}

// One treaty band: lower limit, standard and substandard table (kind + key).
struct tTreatyBandText {
  int32_t lower;
  // The first character is the kind and the rest the key: "DYRT03" is kind D with key YRT03. An
  // empty text gives a blank table.
  std::string standard, substandard;
};

// The name is cut from the sixth and seventh characters of the key, so the key needs all nine:
// "ABC01AA01" gives "RE AA", which the cession tests later expect back from GetTYName.
tTreatyImage TreatyImageWith(const std::string& key, const std::vector<tTreatyBandText>& bands) {
  tTreatyImage t;
  t.SetText(kTYImageKey, key, kTreatyKeyLength);
  t.SetPrefixedText(kTYImageName, "RE " + key.substr(5, 2), 10);
  // Every band entry blank, then the bands given.
  for (size_t at = kTYImageBands; at < kTYImageBands + 5 * 26; ++at) t.Bytes[at] = ' ';
  // The blanks just written also cover the limits, and four blanks read as a number are
  // 0x20202020, not 0. Each limit is therefore set to 0 after the blanking, so that a band not
  // given has no limit as well as no tables.
  for (size_t b = 0; b < 5; ++b) t.SetInt32(kTYImageBands + 26 * b, 0);
  for (size_t b = 0; b < bands.size(); ++b) {
    // An entry is 26 bytes: the limit in the first 4, the standard table in the next 11 and the
    // substandard one in the last 11. Band 2 thus has its limit at offset 26, its tables at 30 and
    // 41. There is room for five entries, so callers may pass no more than five bands.
    const size_t at = kTYImageBands + 26 * b;
    t.SetInt32(at, bands[b].lower);
    t.SetText(at + 4, bands[b].standard, 11);
    t.SetText(at + 15, bands[b].substandard, 11);
  }
  return t;
}

TEST(PremiumSetup, APlanHeaderGivesItsBandBoundsAndTableEndAge) {
  struct Case {
    const char* name;
    std::vector<int32_t> bounds;
    uint8_t endAge;
  };
  // The cases run from an empty band table through a partly filled one to a full one, whose last
  // bound is the largest int32_t, so a byte lost or put in the wrong place at the end of the table
  // shows up.
  const Case cases[] = {
      {"no bands, no end age", {}, 0},
      {"three bands", {0, 250000, 1000000}, 95},
      {"all twenty bands", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 2147483647}, 127},
  };
  for (const Case& c : cases) {
    const tPlanPremiumTerms terms = PlanPremiumTermsOf(PlanImageWith(c.bounds, c.endAge));
    // Starts as all zeros, so the comparison also demands 0 for each band the case leaves out:
    // with three bounds given, the fourth band and those after it must read 0.
    std::array<int32_t, kPHMaxBands> expected{};
    for (size_t i = 0; i < c.bounds.size(); ++i) expected[i] = c.bounds[i];
    EXPECT_EQ(terms.BandBounds, expected) << c.name;
    EXPECT_EQ(terms.TableEndAge, c.endAge) << c.name;
    // What the image does not carry keeps its default.
    const tPlanPremiumTerms defaults;
    EXPECT_EQ(terms.Periods[0].RateRef, defaults.Periods[0].RateRef) << c.name;
    EXPECT_EQ(terms.Blended, defaults.Blended) << c.name;
    EXPECT_EQ(terms.RateNote, defaults.RateNote) << c.name;
  }
}

TEST(PremiumSetup, TheCoverageAndTheBaseCoverageEachGetTheirOwnPlan) {
  // An end age of 1 is in neither image, so finding 70 and 99 afterwards proves that the set-up
  // wrote both plans.
  PricingInHand().PremiumPlan.TableEndAge = PricingInHand().BasePremiumPlan.TableEndAge = 1;
  PricingInHand().PremiumPlan.Blended = true;  // left from a coverage before: the set-up starts afresh
  SetUpCoveragePricing(InHand(), PricingInHand(), PlanImageWith({0, 100000}, 70),
                       PlanImageWith({0, 500000, 2000000}, 99));
  EXPECT_EQ(PricingInHand().PremiumPlan.TableEndAge, 70);
  EXPECT_EQ(PricingInHand().PremiumPlan.BandBounds[1], 100000);
  // The coverage's image stops at two bounds while the base coverage's has 2000000 in this place,
  // so a 0 here shows that the two plans were not mixed.
  EXPECT_EQ(PricingInHand().PremiumPlan.BandBounds[2], 0);
  EXPECT_FALSE(PricingInHand().PremiumPlan.Blended);
  EXPECT_EQ(PricingInHand().BasePremiumPlan.TableEndAge, 99);
  EXPECT_EQ(PricingInHand().BasePremiumPlan.BandBounds[2], 2000000);
  // The pricing state outlives the test, so both plans go back to their defaults for the tests
  // that run after it.
  PricingInHand().PremiumPlan = PricingInHand().BasePremiumPlan = tPlanPremiumTerms{};
}

// The terms of a plan are those of the image in hand, byte for byte: the
// same plan key with another image (its end age, a band bound, its rate
// note, its blending) gives that image's terms, and the first image its own
// again; the coverage's and the base coverage's plans stay apart.
TEST(PremiumSetup, APlanImageChangedUnderTheSameKeyGivesItsOwnTerms) {
  // Takes the image by value and returns a copy with the key written in. The variants below are
  // copied from such an image, so they share its key and differ from it only in the bytes changed
  // on purpose.
  auto keyed = [](tPlanImage plan) {
    const std::string key = "WL10      ";
    for (size_t i = 0; i < key.size(); ++i) plan.Bytes[kPHImageKey + i] = static_cast<uint8_t>(key[i]);
    return plan;
  };
  const tPlanImage first = keyed(PlanImageWith({0, 100000}, 70));
  tPlanImage older = first;
  older.Bytes[kPHImageEndAge] = 71;
  tPlanImage bands = first;
  // Four bytes into the band area is the second bound, which goes from 100000 to 100001: the
  // smallest change a bound can have.
  PutPlanBound(bands, kPHImageBands + 4, 100001);
  tPlanImage note = first;
  for (size_t i = 0; i < 3; ++i) note.Bytes[kPHImageRateNote + i] = static_cast<uint8_t>("N/A"[i]);
  tPlanImage blended = first;
  blended.Bytes[kPHImageBlended] = 1;
  const tPlanImage other = keyed(PlanImageWith({0, 500000, 2000000}, 99));
  // Each pair is the coverage's image and the base coverage's. The order matters: step 1 changes
  // only the coverage's plan, step 2 both, and steps 4 and 5 bring the first image back on either
  // side after others have been in hand, so terms held over by key alone would be caught.
  const std::vector<std::pair<const tPlanImage*, const tPlanImage*>> steps = {
      {&first, &first}, {&older, &first}, {&bands, &bands}, {&note, &other}, {&blended, &first}, {&first, &other}};
  for (size_t i = 0; i < steps.size(); ++i) {
    SetUpCoveragePricing(InHand(), PricingInHand(), *steps[i].first, *steps[i].second);
    EXPECT_EQ(PricingInHand().PremiumPlan, PlanPremiumTermsOf(*steps[i].first)) << "step " << i;
    EXPECT_EQ(PricingInHand().BasePremiumPlan, PlanPremiumTermsOf(*steps[i].second)) << "step " << i;
  }
  // The loop compares the set-up with PlanPremiumTermsOf, and would pass if both overlooked a
  // changed byte. These three lines make sure that the end age, the note and the blending really
  // reach the terms.
  EXPECT_EQ(PlanPremiumTermsOf(older).TableEndAge, 71);
  EXPECT_NE(PlanPremiumTermsOf(note).RateNote, PlanPremiumTermsOf(first).RateNote);
  EXPECT_TRUE(PlanPremiumTermsOf(blended).Blended);
  PricingInHand().PremiumPlan = PricingInHand().BasePremiumPlan = tPlanPremiumTerms{};
}

// The terms' table references and rate note are the plan image's own
// reading of its bytes (control characters and bytes past the image as
// blanks), whatever bytes the image holds.
TEST(PremiumSetup, ThePlanTermsReadTheTableReferencesAsThePlanImageDoes) {
  std::vector<tPlanImage> images(4);
  for (size_t i = 0; i < images[1].Bytes.size(); ++i) {
    // Because 37 is odd, the values do not repeat within any 256 bytes in a row.
    images[1].Bytes[i] = static_cast<uint8_t>(i * 37 + 11);  // every byte value, controls and high ones
    images[2].Bytes[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 'A' + i % 26);
    // Alternates the blank with 0x1F, the control character just below it, to test the edge
    // between what is kept and what is turned into a blank.
    images[3].Bytes[i] = static_cast<uint8_t>(i % 2 ? 0x1F : 0x20);
  }
  for (size_t k = 0; k < images.size(); ++k) {
    SCOPED_TRACE("image " + std::to_string(k));
    const tPlanImage& plan = images[k];
    const tPlanPremiumTerms terms = PlanPremiumTermsOf(plan);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(terms.Periods[i].RateRef, plan.RateRef(kPHImagePeriods[i])) << i;
    // The image has four period offsets, but the terms hold only the first three in Periods; the
    // fourth is the alternate secondary period.
    EXPECT_EQ(terms.AlternateSecondary.RateRef, plan.RateRef(kPHImagePeriods[3]));
    EXPECT_EQ(terms.PolicyFeeSpec, plan.RateRef(kPHImagePolicyFeeSpec));
    EXPECT_EQ(terms.OverrideSpec, plan.RateRef(kPHImageOverrideSpec));
    EXPECT_EQ(terms.AllowanceOverride, plan.RateRef(kPHImageAllowanceOverride));
    EXPECT_EQ(terms.RateNote, plan.PlainText(kPHImageRateNote, 10));
  }
}

TEST(PremiumSetup, ATreatyImageGivesItsFiveBands) {
  const tTreatyImage t = TreatyImageWith("ABC01AA01", {{0, "SYRT01", "STAB01"}, {1000000, "SYRT02", ""}, {5000000, "DYRT03", ""}});
  const tTreatyPremiumTerms terms = TreatyPremiumTermsOf(t);
  EXPECT_EQ(terms.Bands[0].LowerLimit, 0);
  EXPECT_EQ(terms.Bands[0].Standard, tRateSpec::FromText("SYRT01"));
  EXPECT_EQ(terms.Bands[0].Substandard, tRateSpec::FromText("STAB01"));
  EXPECT_EQ(terms.Bands[1].LowerLimit, 1000000);
  EXPECT_EQ(terms.Bands[1].Standard, tRateSpec::FromText("SYRT02"));
  EXPECT_TRUE(terms.Bands[1].Substandard.Blank());
  EXPECT_EQ(terms.Bands[2].Standard.Kind, 'D');
  // Bands 4 and 5 were not given, so they come out with limit 0 and blank tables.
  EXPECT_EQ(terms.Bands[3].LowerLimit, 0);
  EXPECT_TRUE(terms.Bands[3].Standard.Blank());
  EXPECT_EQ(terms.PremiumBasis, tTreatyPremiumTerms{}.PremiumBasis);
}

// The records tools/refgen.py and tools/bookgen_plans.py write from the
// byte tables (an independent writer), keyed by their record keys.
std::map<std::string, std::string> GeneratedRecords(const std::string& script) {
  // PYTHONPATH lets the script import the generators from tools, and PYTHONDONTWRITEBYTECODE keeps
  // Python from leaving cache folders in the source tree.
  const auto r = vttest::Run({vttest::Python(), "-c", script}, {{"PYTHONPATH", vttest::SourcePath("tools")},
                                                             {"PYTHONDONTWRITEBYTECODE", "1"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> out;
  std::istringstream in(r.out);
  // Reads pairs of key and hex text split at white space, so a key with a blank inside would upset
  // the pairing; the scripts strip the padding before they print.
  for (std::string key, hex; in >> key >> hex;) {
    std::string record;
    // Two hex digits make one byte, so "4a30" becomes the characters J and 0.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      record += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    out[key] = record;
  }
  return out;
}

TEST(PremiumSetup, TheTreatyRecordsPricingTermsAsTheGeneratorWroteThem) {
  const auto records = GeneratedRecords(
      "import refgen\n"
      "for k, r in refgen.ty_records(): print(k.decode().strip(), r.hex())\n");
  // Stops the test here if the generator no longer writes this treaty, since records.at would
  // otherwise throw.
  ASSERT_EQ(records.count("ABC03AL01"), 1u);
  tTreatyImage priced;
  DecodeTreatyRecord(records.at("ABC03AL01"), priced);
  tPricingTerms t;
  t.Key = "ABC03AL01";
  t.PremiumMode = 'P';
  t.AllowanceSpec = tRateSpec::FromText("DAL00*");
  t.AlternativeAllowanceSpec = tRateSpec::FromText("DAB#0*");
  t.FlatExtraAllowanceSpec = tRateSpec::FromText("DFE00*");
  t.AllowanceCodes = {'S', 'T', 'F', '#', '2', 'U'};
  t.FlatExtraYearLimit = 5;
  t.ChargeBackMethod = 'T';
  t.ChargeBackSpec = tRateSpec::FromText("DCB00*");
  t.ChargeBackCodes = {'C', kNoTableCode, 'D', kNoTableCode, kNoTableCode};  // written blank: no table
  t.ChargeBackOnLapse = t.ChargeBackOnSurrender = t.ChargeBackOnNonForfeiture = true;
  t.ChargeBackFee = true;
  t.PremiumChargeRate = 2000;
  t.StampDutyPerAmount = 100;
  t.StampDutyPerPremium = 500;
  t.StampDutyPerPolicy = 2.50;
  t.CommissionRate = 0.015;
  t.PremiumChargeOnNet = t.StampDutyOnNet = t.FeeInCharges = t.ChargesFee = true;
  t.PolicyFeeSpec = tRateSpec::FromText("MFEE01");
  t.KeepsFee = t.FeeOnBaseOnly = true;
  t.AllowancesOnPaidUp = false;
  t.AllowanceOnCessionBase = t.IgnoreExtractPremiums = t.PremiumsOnNonForfeiture = t.PremiumsOnPaidUp = true;
  t.CARule = true;
  // Compares the whole structure, so a field not set above must have come out of the record with
  // its default value.
  EXPECT_EQ(TreatyTermsOf(priced), t);
  const tTreatyPremiumTerms p = TreatyPremiumTermsOf(priced);
  EXPECT_EQ(p.PremiumBasis, 'F');
  EXPECT_EQ(p.AmountBasis, 1);
  EXPECT_TRUE(p.BlendedBands);
  EXPECT_EQ(p.MinimumAge, 18);
  EXPECT_EQ(p.SetbackCode, -3);
  EXPECT_EQ(p.TableMultiple, 2);
  EXPECT_EQ(p.MergeMode, 1);
  EXPECT_TRUE(p.ProrateFee);
  // The last argument says that the treaty was found. The waiver codes are checked in
  // RateCoverage, where this call puts them, and not in the two sets of terms.
  SetUpTreatyPremiumTerms(PricingInHand(), priced, true);
  EXPECT_EQ(PricingInHand().RateCoverage.TreatyWaiverBenefit, "WP");
  EXPECT_EQ(PricingInHand().RateCoverage.TreatyWaiverPeriod, "E09");
  EXPECT_EQ(PricingInHand().RateCoverage.TreatyWaiverNumber, "M03");

  // A record written before these fields were (zeros there) reads as no
  // allowance, no charge-back, no fee, no charge and no waiver codes.
  tTreatyImage old;
  DecodeTreatyRecord(records.at("XYZ01QQ01"), old);
  tPricingTerms none;
  none.Key = "XYZ01QQ01";
  EXPECT_EQ(TreatyTermsOf(old), none);
  tTreatyPremiumTerms plain = TreatyPremiumTermsOf(old);
  // The record may name rate tables of its own, so the bands are cleared and only the other terms
  // are held against the defaults.
  plain.Bands = {};
  EXPECT_EQ(plain, tTreatyPremiumTerms{});
  SetUpTreatyPremiumTerms(PricingInHand(), old, true);
  // No waiver code is two blanks, not an empty string.
  EXPECT_EQ(PricingInHand().RateCoverage.TreatyWaiverBenefit, "  ");
  PricingInHand().TreatyPremium = tTreatyPremiumTerms{};
  PricingInHand().TreatyTerms = tPricingTerms{};
  PricingInHand().RateCoverage = tRateCoverage{};
}

// The terms kept for a treaty follow its record: the same key with other
// bytes is decoded again, and going back to the first bytes gives the
// first terms.
TEST(PremiumSetup, ATreatyRecordChangedUnderItsKeyGivesItsOwnTerms) {
  tTreatyImage first;
  first.SetText(kTYImageKey, "KEEPTERMS", kTreatyKeyLength);
  first.SetText(kTYImageWaiverBenefit, "WP", 2);
  first.Bytes[kTYImagePremiumMode] = 'P';
  tTreatyImage changed = first;
  changed.SetText(kTYImageWaiverBenefit, "WX", 2);
  changed.Bytes[kTYImagePremiumMode] = 'A';
  tPricingState& pricing = PricingInHand();
  // The first image comes twice running, to cover a repeat with the same bytes, then the changed
  // one, then the first again, which must not keep WX or mode A from the step before.
  const struct {
    const tTreatyImage* Treaty;
    const char* Waiver;
    char Mode;
  } cases[] = {{&first, "WP", 'P'}, {&first, "WP", 'P'}, {&changed, "WX", 'A'}, {&first, "WP", 'P'}};
  for (const auto& c : cases) {
    SetUpTreatyPremiumTerms(pricing, *c.Treaty, true);
    EXPECT_EQ(pricing.RateCoverage.TreatyWaiverBenefit, c.Waiver);
    EXPECT_EQ(pricing.TreatyTerms.PremiumMode, c.Mode);
    EXPECT_EQ(pricing.TreatyTerms, TreatyTermsOf(*c.Treaty));
  }
  // A treaty not found prices with none of the terms kept.
  SetUpTreatyPremiumTerms(pricing, first, false);
  EXPECT_EQ(pricing.TreatyTerms, tPricingTerms{});
  EXPECT_EQ(pricing.RateCoverage.TreatyWaiverBenefit, "  ");
  pricing.TreatyPremium = tTreatyPremiumTerms{};
  pricing.RateCoverage = tRateCoverage{};
  // TreatyTerms needs no reset, as the call for a treaty not found has just left it at its
  // defaults. DecodedTreaties is emptied so that nothing held there reaches a later test.
  pricing.DecodedTreaties.clear();
}

TEST(PremiumSetup, ThePlanRecordsPremiumTermsAsTheGeneratorWroteThem) {
  // The script prints a plan with its premium terms filled in, one with only a code, and plans in
  // the older layout marked with OLD: so that their keys stay apart. The doubled backslash leaves
  // the escape for Python to read, which makes it the single character 0xE1.
  const auto records = GeneratedRecords(
      "import bookgen_plans, refgen\n"
      "p = {'code': 'TERMS', 'reset': True, 'on_face': True, 'blended': True, 'age_shift': True,\n"
      "     'monthly': True, 'minimum_age': 20, 'setback': 3, 'fee': 'MPFEE', 'rate_note': 'N/A rates',\n"
      "     'override': 'S    *   \\xe1', 'allowance_override': 'DPH',\n"
      "     'periods': [{'table': 'SINIT', 'length': 10, 'index': 1},\n"
      "                 {'table': 'SSEC', 'length': 20, 'index': 5, 'flag': True},\n"
      "                 {'table': 'SULT', 'index': 60, 'flag': True}, {'table': 'SALT', 'index': 2}]}\n"
      "for k, r in [bookgen_plans.plan_header(p), bookgen_plans.plan_header({'code': 'PLAIN'})]:\n"
      "    print(k.decode().strip(), r.hex())\n"
      "for k, r in refgen.ph_records('000a')[1:]: print('OLD:' + k.decode().strip(), r.hex())\n");
  ASSERT_EQ(records.size(), 3u);
  // The layout must be the one the record was written in, since its field list tells the decoder
  // where each value lies. The band table is filled because the call asks for it and is not looked
  // at here.
  auto decode = [&](const std::string& key, const tPHLayout& layout) {
    tPlanImage image;
    tBandTable bands;
    DecodePlanRecord(records.at(key), layout.Fields, image, bands, nullptr);
    return PlanPremiumTermsOf(image);
  };
  const tPlanPremiumTerms t = decode("TERMS", PHLayoutCurrent());
  // The values stand in the order table, length, index, flag. What the script leaves out reads as
  // 0, so SULT has length 0 and SINIT has flag 0.
  const tPremiumPeriod expected[4] = {{tRateSpec::FromText("SINIT"), 10, 1, 0},
                                      {tRateSpec::FromText("SSEC"), 20, 5, 1},
                                      {tRateSpec::FromText("SULT"), 0, 60, 1},
                                      {tRateSpec::FromText("SALT"), 0, 2, 0}};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.Periods[i], expected[i]) << i;
  EXPECT_EQ(t.AlternateSecondary, expected[3]);
  EXPECT_TRUE(t.ResetAtSecondary);
  EXPECT_TRUE(t.PremiumOnFace);
  EXPECT_TRUE(t.Blended);
  EXPECT_TRUE(t.AgeShift);
  EXPECT_TRUE(t.MonthlyFace);
  EXPECT_EQ(t.MinimumAge, 20);
  EXPECT_EQ(t.SetbackYears, 3);
  EXPECT_EQ(t.PolicyFeeSpec, tRateSpec::FromText("MPFEE"));
  // The note has nine characters and is kept ten wide, hence the blank at the end.
  EXPECT_EQ(t.RateNote, "N/A rates ");
  EXPECT_EQ(t.OverrideSpec, tRateSpec::FromText("S    *   \xE1"));
  EXPECT_EQ(t.AllowanceOverride, tRateSpec::FromText("DPH"));

  // A plan without them, in either layout, has the defaults.
  for (const auto& [key, layout] : {std::pair<std::string, const tPHLayout*>{"PLAIN", &PHLayoutCurrent()},
                                    {"OLD:OLD200", &PHLayoutFirst()}}) {
    tPlanPremiumTerms plain = decode(key, *layout);
    // The end age is left out of the comparison, so whatever the generator writes there does not
    // matter.
    plain.TableEndAge = 0;
    EXPECT_EQ(plain, tPlanPremiumTerms{}) << key;
  }
}

// Puts two treaties into a real TY file in a temporary folder and opens it through the global TY,
// so that GetTYName looks them up by key as it does in a run.
class TreatyOfTheCession : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  void SetUp() override {
    const std::vector<tTreatyImage> treaties = {
        TreatyImageWith("ABC01AA01", {{0, "SYRT01", "STAB01"}, {1000000, "SYRT02", ""}}),
        TreatyImageWith("ABC02BB01", {{0, "SBBRATES", ""}}),
    };
    reftest::tRecords records;
    for (const tTreatyImage& t : treaties) {
      std::string stored;
      EncodeTreatyRecord(t, stored);
      records.push_back({t.Key(), stored});
    }
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
    // The version and record length must match those given to MakeFile. A failed ASSERT in SetUp
    // keeps the test body from running on a file that is not open.
    ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
    InHand().RP0 = nullptr;
    ReversalMode = 0;
    InHand().CurrentTrx.PolicyYear = 1;
  }
  void TearDown() override {
    // TearDown runs before dir is destroyed, so the file is closed while its folder still exists.
    TY.CloseFile();
    PricingInHand().TreatyPremium = tTreatyPremiumTerms{};
    PricingInHand().TreatyTerms = tPricingTerms{};
  }
};

TEST_F(TreatyOfTheCession, EachCessionsTreatyReplacesTheTermsOfTheOneBefore) {
  // Terms left from another treaty do not reach the next cession.
  PricingInHand().TreatyTerms.ChargeBackMethod = 'T';
  PricingInHand().TreatyPremium.TableMultiple = 4;

  EXPECT_EQ(GetTYName(InHand(), PricingInHand(), SelectionInHand(), "ABC01AA01"), "RE AA");
  EXPECT_EQ(PricingInHand().TreatyTerms.Key, "ABC01AA01");
  EXPECT_EQ(PricingInHand().TreatyTerms.ChargeBackMethod, ' ');
  EXPECT_EQ(PricingInHand().TreatyPremium.TableMultiple, 0);
  EXPECT_EQ(PricingInHand().TreatyPremium.Bands[0].Standard, tRateSpec::FromText("SYRT01"));
  EXPECT_EQ(PricingInHand().TreatyPremium.Bands[0].Substandard, tRateSpec::FromText("STAB01"));
  // Sets up the check after the second treaty, which has a single band: this 1000000 must then
  // have gone back to 0.
  EXPECT_EQ(PricingInHand().TreatyPremium.Bands[1].LowerLimit, 1000000);

  EXPECT_EQ(GetTYName(InHand(), PricingInHand(), SelectionInHand(), "ABC02BB01"), "RE BB");
  EXPECT_EQ(PricingInHand().TreatyTerms.Key, "ABC02BB01");
  EXPECT_EQ(PricingInHand().TreatyPremium.Bands[0].Standard, tRateSpec::FromText("SBBRATES"));
  EXPECT_TRUE(PricingInHand().TreatyPremium.Bands[0].Substandard.Blank());
  EXPECT_EQ(PricingInHand().TreatyPremium.Bands[1].LowerLimit, 0);
}

TEST_F(TreatyOfTheCession, ATreatyNotFoundPricesUnderNoTreaty) {
  // Reads a treaty that exists first, so that there are terms and bands which could wrongly carry
  // over to the failed lookups.
  GetTYName(InHand(), PricingInHand(), SelectionInHand(), "ABC01AA01");
  // The text for a missing treaty keeps its blank at the end, while the names found above come
  // back without padding.
  EXPECT_EQ(GetTYName(InHand(), PricingInHand(), SelectionInHand(), "ABC09XX01"), "NOT FOUND ");
  EXPECT_EQ(PricingInHand().TreatyTerms.Key, kNoTreatyKey);
  // TY still holds the treaty read before; its bands do not price this cession.
  for (const tTreatyBand& band : PricingInHand().TreatyPremium.Bands) {
    EXPECT_TRUE(band.Standard.Blank());
    EXPECT_TRUE(band.Substandard.Blank());
  }
  EXPECT_EQ(GetTYName(InHand(), PricingInHand(), SelectionInHand(), "No TY Key"), "NOT FOUND ");
  EXPECT_EQ(PricingInHand().TreatyTerms.Key, kNoTreatyKey);
  EXPECT_TRUE(PricingInHand().TreatyPremium.Bands[0].Standard.Blank());
}

}  // namespace
