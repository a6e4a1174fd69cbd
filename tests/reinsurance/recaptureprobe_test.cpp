// A recapture written on real files: in-force records made by `vtreprobe
// put`, the recapture of part of a cession run through the transaction
// writer by `vtreprobe recapture`, the in-force records read back with
// vtinforcedump and the transactions with vttxdump, each against a golden
// checked by hand (tests/data/recapture/expected.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "probe_books.h"
#include "support/test_util.h"

namespace recaptureprobe {

const char* const kBook = R"({"extract": "BOOK.XTR", "records": [
 {"POLICY NUMBER": "P000000070", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20010301", "INSUREDBIRTH": "19610101", "FACEX": "200000", "CASHVALUE": "0",
  "AGEXISSUE": "40", "PLAN": "BASE"}
]})";

const char* const kTreaties = R"({"treaties": [
 {"key": "RCP01AB01", "name": "YRT-AB", "reinsurer": "AB", "capacity": [[0, 1]], "max_auto": 9999999},
 {"key": "RCP02R101", "name": "YRT-R1", "reinsurer": "R1", "capacity": [[0, 1]], "max_auto": 9999999}
]})";

using probetest::kRecaptureInforce;

class RecaptureProbe : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  vttest::RunResult Run(const std::vector<std::string>& argv) { return vttest::Run(argv); }
  void MakeBook() {
    vttest::WriteFile(dir / "book.json", kBook);
    vttest::RunResult r =
        Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "json", dir / "book.json", dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    vttest::WriteFile(dir / "treaties.json", kTreaties);
    r = Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "treaties", dir / "treaties.json",
             dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({vttest::BinPath("vtrefdump"), "make", dir.path(), dir / "ty.ops"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    vttest::WriteFile(dir / "inforce.txt", kRecaptureInforce);
    r = Run({vttest::BinPath("vtreprobe"), "put", dir / "inforce.txt", "--out", dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  void ExpectGolden(const std::string& name, const std::string& text) {
    const std::string golden = vttest::SourcePath("tests/data/recapture/" + name);
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(golden, text);
    ASSERT_TRUE(vttest::Exists(golden)) << golden;
    EXPECT_EQ(text, vttest::ReadFile(golden)) << name;
  }
};

// 40000 of R1's 100000 recaptured from 1 March 2012: R1 keeps 60000 in
// cession 2, the 40000 taken back becomes cession 3 (the next number), the
// company's own under the recapture status; the premiums reported to R1
// from 2012 to 2015 are reversed and paid again under the company's code.
TEST_F(RecaptureProbe, APartRecapturedIsSplitOffAndPaidAgainForTheCompany) {
  ASSERT_NO_FATAL_FAILURE(MakeBook());
  vttest::RunResult r = Run({vttest::BinPath("vtreprobe"), "recapture", dir.path(), "--extract", dir / "BOOK.XTR",
                             "--reinsurer", "R1", "--amount", "40000", "--recapture-date", "20120301", "--date",
                             "20150315", "--company", "CO"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("  written, level 2\n  X2 5 X3 6 X4 6\n  coverage 0 cessions 3\n"
                       "    RE 1 AB status 1 amount 100000 aar 100000 paid-to 20150301\n"
                       "    RE 2 R1 status 1 amount 60000 aar 60000 paid-to 20150301\n"
                       "    RE 3 CO status 11 amount 40000 aar 40000 paid-to 20150301\n"),
            std::string::npos)
      << r.out;

  // The in-force records as written back.
  r = Run({vttest::BinPath("vtinforcedump"), "--type", "RE", dir / "RE"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectGolden("split.redump", r.out);
  r = Run({vttest::BinPath("vtinforcedump"), "--type", "RI", dir / "RI"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  Byte75: 3\n"), std::string::npos) << r.out;  // three cessions

  // The transactions: the policy's X2, three reversal pieces for R1, then
  // three pay pieces (each with its X2) for the company.
  r = Run({vttest::BinPath("vttxdump"), dir / "N7TX0315.VTX", "--keys", dir / "T$TX.Key"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> kinds, shares;
  for (size_t at = r.out.find("\nrecord "); at != std::string::npos; at = r.out.find("\nrecord ", at + 1)) {
    const size_t space = r.out.find(' ', at + 8);
    kinds.push_back(r.out.substr(space + 1, 2));
  }
  for (size_t at = r.out.find("\n  number 1 \""); at != std::string::npos; at = r.out.find("\n  number 1 \"", at + 1))
    shares.push_back(r.out.substr(at + 13, 2));
  EXPECT_EQ(kinds, (std::vector<std::string>{"X1", "X2", "X3", "X4", "X5", "X3", "X4", "X5", "X3", "X4", "X5", "X2",
                                             "X3", "X4", "X5", "X2", "X3", "X4", "X5", "X2", "X3", "X4", "X5",
                                             "X9"}));
  EXPECT_EQ(shares, (std::vector<std::string>{"R1", "R1", "R1", "CO", "CO", "CO"}));
  ExpectGolden("split.txdump", r.out);
}

// A reinsurer with no cession on the base coverage: refused, nothing written back.
TEST_F(RecaptureProbe, NoCessionOfTheReinsurerIsRefused) {
  ASSERT_NO_FATAL_FAILURE(MakeBook());
  const std::string before = vttest::ReadFile(dir / "RE");
  vttest::RunResult r = Run({vttest::BinPath("vtreprobe"), "recapture", dir.path(), "--extract", dir / "BOOK.XTR",
                             "--reinsurer", "ZZ", "--amount", "40000", "--recapture-date", "20120301"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.err.find("no cession to ZZ"), std::string::npos) << r.err;
  EXPECT_EQ(vttest::ReadFile(dir / "RE"), before);
}

}  // namespace recaptureprobe
