// What the rate and premium tests share: the rate state at rest, rate files
// written through the index-file writer and read back through the rate file,
// and the error object writing into the test's folder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "engine_fixture.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/ratelookup.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace ratetest {

// The clock fixed, a fresh run in hand (no policy errors, an empty rate
// cache in use) and a coverage of reinsurer "XY" under treaty "ABC01XY01".
inline void ResetRates() {
  reftest::FixClock();
  enginetest::FreshRunInHand();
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

// What a rate test leaves: `company` closed, no rate files or policy in
// hand that point into the test, the error object closed. The rest of the
// pricing state goes with the test's run.
inline void CloseRates(tRFClass& company) {
  company.CloseFile();
  PricingInHand().RateFiles = tRateFiles{};
  ErrorObject.Close();
  ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
  InHand().BasePolicy = InHand().Rider = nullptr;
}

}  // namespace ratetest
