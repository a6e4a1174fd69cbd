// Premiums run as a user runs them: a premium book written by
// tests/data/premiums/premiumgen.py (rate tables through tools/refgen.py's
// record writer, made into files by vtrefdump), priced by "vtreprobe
// premiums", and the output compared with the premiums the generator
// computed and with the reviewed output kept beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace premiumprobetest {

class PremiumProbe : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string folder() const { return dir.path(); }

  void Make() {
    vttest::RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tests/data/premiums/premiumgen.py"),
                                       folder()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::filesystem::create_directories(folder() + "/master");
    r = vttest::Run({vttest::BinPath("vtrefdump"), "make", folder(), folder() + "/company.ops"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = vttest::Run({vttest::BinPath("vtrefdump"), "make", folder() + "/master", folder() + "/master.ops"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
};

TEST_F(PremiumProbe, PremiumsAreThoseTheGeneratorComputedAndTheFilesAreNotTouched) {
  Make();
  const std::string before = vttest::ReadFile(folder() + "/RF") + vttest::ReadFile(folder() + "/master/RF");
  vttest::RunResult r =
      vttest::Run({vttest::BinPath("vtreprobe"), "premiums", folder(), "--cases", folder() + "/cases.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, vttest::ReadFile(folder() + "/expected.txt"));
  EXPECT_EQ(r.out, vttest::ReadFile(vttest::SourcePath("tests/data/premiums/premiums.golden")));
  EXPECT_EQ(vttest::ReadFile(folder() + "/RF") + vttest::ReadFile(folder() + "/master/RF"), before);
}

TEST_F(PremiumProbe, AFolderWithoutRatesIsRefused) {
  vttest::RunResult r =
      vttest::Run({vttest::BinPath("vtreprobe"), "premiums", folder(), "--cases", folder() + "/cases.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no rate file"), std::string::npos) << r.err;
}

}  // namespace premiumprobetest
