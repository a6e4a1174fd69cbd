// The merge of a treaty's table reference with the plan's override,
// compared over a table of references, notes, overrides, current tables and
// merge modes with a plain character-by-character merge written here as the
// rule reads; the rounding of a piece that is most often 0 compared bit for
// bit with the rounding it stands for; the band bounds of a plan image
// compared with the image's own reading of each bound.
#include "reinsurance/premiumrates.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "tools/enginehand/enginehand.h"

namespace premiumratestest {

// The merge as the rule reads, one character at a time over the kind and
// the ten key characters.
tRateSpec PlainMerge(const tRiderRecord* rider, const std::string& note, uint8_t mode, const tRateSpec& over,
                     const tRateSpec& rateRef) {
  std::string upper = note;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper.find("N/A") != std::string::npos) return rateRef;
  if (rateRef.Kind == 'C' || rateRef.Kind == 'M') return rateRef;
  auto at = [](tRateSpec& s, size_t i) -> char& { return i == 0 ? s.Kind : s.Key[i - 1]; };
  tRateSpec result = rateRef;
  if (mode == 0) {
    tRateSpec o = over;
    for (size_t i = 0; i < 11; ++i)
      if (at(o, i) != ' ') at(result, i) = at(o, i);
  } else if (mode == 1) {
    result = rider ? rider->CurrentPremiumSpec : tRateSpec{};
    tRateSpec treaty = rateRef;
    const bool mayBlank = treaty.Kind == ' ' && (result.Kind == 'C' || result.Kind == 'M');
    for (size_t i = 0; i < 11; ++i) {
      const char c = at(treaty, i);
      if (mayBlank && static_cast<uint8_t>(c) == 0xE1)
        at(result, i) = ' ';
      else if (c != ' ')
        at(result, i) = c;
    }
  }
  return result;
}

class MergeRateSpecTable : public ::testing::Test {
 protected:
  tRiderRecord rider;
  void SetUp() override {
    rider = tRiderRecord{};
    InHand().Rider = &rider;
  }
  void TearDown() override {
    InHand().Rider = nullptr;
    PricingInHand().PremiumPlan = tPlanPremiumTerms{};
    PricingInHand().TreatyPremium = tTreatyPremiumTerms{};
  }
};

TEST_F(MergeRateSpecTable, EqualsTheCharacterByCharacterMerge) {
  std::string e1(1, static_cast<char>(0xE1));
  const std::vector<std::string> refs{"           ", "DTREATY 001", "SYRT01", "C1.5;2", "M0.10",     " TR" + e1,
                                      " " + e1 + "R " + e1 + "     " + e1, "%PCT01 MN01", "XEXPR1",
                                      "DTREATY*001", " " + e1 + e1 + e1 + e1 + e1 + e1 + e1 + e1 + e1 + e1};
  const std::vector<std::string> notes{"          ", "rates n/a ", "       N/a", "N A N/ /A ", "n/A", "N/",
                                       "/A        ", "", "N/AN/AN/A ", "x/a", "nn//aa    "};
  const std::vector<std::string> overrides{"           ", " OV       9", "Z", "PABCDEFGHIJ", " " + e1 + "       ",
                                           "    *    Q "};
  const std::vector<std::string> currents{"SCURR1 MN01", "CCURR1 MN01", "MCURR2", "           ", "C"};
  int compared = 0;
  for (uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{7}})
    for (const std::string& note : notes)
      for (const std::string& over : overrides)
        for (const std::string& current : currents)
          for (const std::string& ref : refs)
            for (bool withRider : {true, false}) {
              PricingInHand().TreatyPremium.MergeMode = mode;
              PricingInHand().PremiumPlan.RateNote = note;
              PricingInHand().PremiumPlan.OverrideSpec = tRateSpec::FromText(over);
              rider.CurrentPremiumSpec = tRateSpec::FromText(current);
              InHand().Rider = withRider ? &rider : nullptr;
              const tRateSpec rateRef = tRateSpec::FromText(ref);
              const tRateSpec expected = PlainMerge(InHand().Rider, note, mode,
                                                    PricingInHand().PremiumPlan.OverrideSpec, rateRef);
              tRateSpec result;
              MergeRateSpec(InHand(), PricingInHand(), rateRef, result);
              ASSERT_EQ(result.Text(), expected.Text())
                  << "mode " << int{mode} << " note [" << note << "] override [" << over << "] current [" << current
                  << "] ref [" << ref << "] rider " << withRider;
              // The result may be the reference itself.
              tRateSpec same = rateRef;
              MergeRateSpec(InHand(), PricingInHand(), same, same);
              ASSERT_EQ(same.Text(), expected.Text()) << "in place: mode " << int{mode} << " ref [" << ref << "]";
              ++compared;
            }
  EXPECT_EQ(compared, 4 * 11 * 6 * 5 * 11 * 2);
}

TEST(RoundedOrZero, EqualsTheRoundingBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values{0.0,   -0.0,     0.004999, 0.005,   -0.005,  0.0049999999, 1e-300, -1e-300,
                                   4.9e-324, 123.455, -123.455, 0.125,  2.5e15,  -7.77777, 1e300,  inf,
                                   -inf,  std::numeric_limits<double>::quiet_NaN()};
  for (int n : {0, 1, 2, 4, 8, 16, -1})
    for (double x : values) {
      const double expected = RoundDecimals(n, x);
      const double got = RoundedOrZero(n, x);
      EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << n << " " << x;
      if (n == 2) {
        EXPECT_EQ(std::bit_cast<uint64_t>(CentsOrZero(x)), std::bit_cast<uint64_t>(expected)) << x;
      }
    }
}

TEST(PlanBandBounds, EqualTheImagesOwnBounds) {
  // Images of several byte patterns: zeros, a run of counting bytes, all
  // ones (negative bounds) and bounds set one by one at both ends.
  std::vector<tPlanImage> images(4);
  for (size_t i = 0; i < images[1].Bytes.size(); ++i) images[1].Bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  images[2].Bytes.fill(0xFF);
  for (size_t b = 0; b < kPHMaxBands; ++b) {
    const int32_t bound = b % 2 ? std::numeric_limits<int32_t>::max() - static_cast<int32_t>(b)
                                : std::numeric_limits<int32_t>::min() + static_cast<int32_t>(b * 1000);
    for (size_t k = 0; k < 4; ++k)
      images[3].Bytes[kPHImageBands + 4 * b + k] = static_cast<uint8_t>(static_cast<uint32_t>(bound) >> (8 * k));
  }
  for (const tPlanImage& image : images) {
    const auto bounds = PlanBandBounds(image);
    for (int b = 1; b <= static_cast<int>(kPHMaxBands); ++b)
      EXPECT_EQ(bounds[static_cast<size_t>(b - 1)], image.BandBound(b)) << "band " << b;
  }
  EXPECT_EQ(PlanBandBounds(images[3])[0], std::numeric_limits<int32_t>::min());
}

}  // namespace premiumratestest
