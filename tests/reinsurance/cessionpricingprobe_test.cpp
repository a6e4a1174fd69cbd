// The premium pieces of cessions as a user sees them: a pricing book written
// by tools/bookgen.py (rate tables, treaty terms and cessions, with the
// pieces worked out by hand in the generator), made into a rate file by
// vtrefdump, priced by "vtreprobe pieces", and the output compared with the
// generator's pieces and with the reviewed output kept beside the tests.
#include <gtest/gtest.h>

#include <string>

#include "support/test_util.h"

namespace cessionpricingprobetest {

class PiecesProbe : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string folder() const { return dir.path(); }
};

TEST_F(PiecesProbe, ThePiecesAreThoseTheGeneratorWorkedOutAndTheRatesAreNotTouched) {
  vttest::RunResult r =
      vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "pricing", folder()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = vttest::Run({vttest::BinPath("vtrefdump"), "make", folder(), folder() + "/company.ops"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string rates = vttest::ReadFile(folder() + "/RF");
  r = vttest::Run({vttest::BinPath("vtreprobe"), "pieces", folder(), "--cases", folder() + "/cases.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, vttest::ReadFile(folder() + "/expected.txt"));
  EXPECT_EQ(r.out, vttest::ReadFile(vttest::SourcePath("tests/data/pieces/pieces.golden")));
  EXPECT_EQ(vttest::ReadFile(folder() + "/RF"), rates);
}

TEST_F(PiecesProbe, AFolderWithoutRatesOrABadLineIsRefused) {
  vttest::RunResult r =
      vttest::Run({vttest::BinPath("vtreprobe"), "pieces", folder(), "--cases", folder() + "/cases.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no rate file"), std::string::npos) << r.err;
  r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "pricing", folder()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = vttest::Run({vttest::BinPath("vtrefdump"), "make", folder(), folder() + "/company.ops"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  vttest::WriteFile(folder() + "/bad.txt", "one face=100000 year\n");
  r = vttest::Run({vttest::BinPath("vtreprobe"), "pieces", folder(), "--cases", folder() + "/bad.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("year is not key=value"), std::string::npos) << r.err;
}

}  // namespace cessionpricingprobetest
