// What the rate and premium tests share: the rate state at rest, rate files
// written through the index-file writer and read back through the rate file,
// and the error object writing into the test's folder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "files/enginestate.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/ratelookup.h"
#include "support/test_util.h"

namespace ratetest {

// The clock fixed, no policy errors, the engine state connected, an empty
// rate cache in use and a fresh coverage of reinsurer "XY" under treaty
// "ABC01XY01".
inline void ResetRates() {
  reftest::FixClock();
  InHand().PolicyErrorBlock = tPolicyErrorBlock{};
  EnsureEngineStateConnected();
  ClearRateCache();
  PricingInHand().RateCacheEnabled = true;
  PricingInHand().RateCoverage = tRateCoverage{};
  PricingInHand().RateCoverage.Reinsurer = "XY";
  PricingInHand().RateCoverage.TreatyKey = "ABC01XY01";
}

// Writes `tables` as the rate file "RF" of `folder` (made when missing), its
// keys the first `keySize` characters of the table keys, and opens `rf` on
// it.
inline void MakeRateFile(tRFClass& rf, const std::string& folder, const std::vector<reftest::RateTable>& tables,
                         uint8_t keySize = 10) {
  reftest::tRecords records;
  for (const auto& t : tables) records.push_back({t.Key.substr(0, keySize), t.Record(652)});
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(reftest::MakeFile(folder, "RF", keySize, 652, "000a", records));
  ASSERT_TRUE(rf.OpenFile("RF", folder + "/", "Rate File", "000a", 652, false, true));
}

// The error object writing afresh into `file`.
inline void OpenErrors(const std::string& file) {
  ErrorObject.Close();
  ASSERT_TRUE(ErrorObject.OpenFile(file, true));
}

// What the error object wrote into `file`.
inline std::string ErrorsIn(const std::string& file) {
  ErrorObject.Flush();
  return vttest::ReadFile(file);
}

// What a rate test leaves: the rate cache emptied, `company` closed, no
// rate files, no treaty, coverage or cession terms to price by, the error
// object closed and no policy in hand.
inline void CloseRates(tRFClass& company) {
  ClearRateCache();
  company.CloseFile();
  PricingInHand().RateFiles = tRateFiles{};
  PricingInHand().RateCoverage = tRateCoverage{};
  PricingInHand().PremiumPlan = PricingInHand().BasePremiumPlan = tPlanPremiumTerms{};
  PricingInHand().TreatyPremium = tTreatyPremiumTerms{};
  PricingInHand().PremiumOptions = tPremiumOptions{};
  PricingInHand().CoveragePremium = tCoveragePremium{};
  PricingInHand().DirectRates = PricingInHand().CurrentRates = tRateBlock{};
  PricingInHand().TreatyTerms = tPricingTerms{};
  PricingInHand().PricingCession = tPricingCession{};
  PricingInHand().PricingOptions = tPricingOptions{};
  PricingInHand().PricingFrame = tPricingFrame{};
  PricingInHand().ZeroPremiumList.clear();
  PricingInHand().SavedRateSources.fill(0);
  ErrorObject.Close();
  ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
  InHand().BasePolicy = InHand().Rider = nullptr;
}

}  // namespace ratetest
