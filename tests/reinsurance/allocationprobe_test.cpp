// The allocation as a user runs it: a treaty book written by
// tools/bookgen.py and made into files by vtrefdump, the candidates selected
// and the coverage allocated by vtreprobe, its output compared with the
// reviewed files in tests/data/allocation.
#include <gtest/gtest.h>

#include "support/test_util.h"

namespace {

std::string Data(const std::string& name) { return vttest::SourcePath("tests/data/allocation/" + name); }

TEST(AllocationProbe, OutputsMatchTheReviewedFiles) {
  vttest::TempDir dir;
  const std::string book = dir / "book";
  auto made = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "treaties", Data("treaties.json"), book});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  for (const char* ops : {"ty.ops", "rs.ops"}) {
    auto m = vttest::Run({vttest::BinPath("vtrefdump"), "make", book, book + "/" + ops});
    ASSERT_EQ(m.exitCode, 0) << m.err;
  }
  struct Case {
    const char* golden;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      // Shares 1 and 3: 2,500,000 and 7,500,000 of a whole; 250 and 750 of 1,000.
      {"shares", {"--prefix", "SHA", "--face", "1000"}},
      // Three equal shares: 333 each, the remaining 1 on the first treaty.
      {"remainder", {"--prefix", "EQU", "--face", "1000"}},
      // 4,000 is below the minimum of 5,000: to the retention treaty with 604 ...
      {"minimum", {"--prefix", "MIN", "--face", "40000"}},
      // ... and without the warning when the allocation is repeated for a change.
      {"minimum_repeat", {"--prefix", "MIN", "--face", "40000", "--repeat", "1"}},
      // Capacities of 49,999 and 19,999 exhausted: the shortfall of 2 makes them 50,000 and 20,000.
      {"shortfall", {"--prefix", "SHO", "--face", "70000"}},
      // Band limits of 500,000 and 1,000,000 aligned (111), three bands each.
      {"aligned", {"--prefix", "ALI", "--face", "2000000"}},
      // A prior of 100,000 on a capacity of 250,000: actual capacity 150,000 (facultative 608).
      {"prior", {"--prefix", "PRI", "--face", "200000", "--mo", "P:AA:PRI01AA01:100000"}},
      // A prior of 0 leaves the capacity whole.
      {"prior_zero", {"--prefix", "PRI", "--face", "200000", "--mo", "P:AA:PRI01AA01:0"}},
      // A prior without a reinsurer fills band 1 (100,000) and takes 50,000 of band 2 (613).
      {"prior_unnamed", {"--prefix", "PNR", "--face", "300000", "--mo", "P:  ::150000"}},
      // Specified amounts of an in-force policy that sum to 0: the policy fails, nothing is placed.
      {"zero_total",
       {"--prefix", "DIV", "--face", "100000", "--mo", "O:AA:DIV01AA01:250000,O:BB:DIV02BB01:-250000", "--inforce", "1"}},
      // No candidate: 110 from the selection, 607 and no cession.
      {"empty", {"--prefix", "QRS", "--face", "100000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::vector<std::string> args = {vttest::BinPath("vtreprobe"), "allocate", book};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = vttest::Run(args, {{"QT_QPA_PLATFORM", "offscreen"}}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, vttest::ReadFile(Data(std::string(c.golden) + ".txt")));
  }
}

}  // namespace
