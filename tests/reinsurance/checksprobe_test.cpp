// The change checks run as a user runs them: in-force files written by
// "vtreprobe put", next month's extract written by tools/bookgen.py with one
// change per policy (name, birth date, policy date, a termination), and
// "vtreprobe checks" printing what the checks of the in-force path record,
// compared with reviewed output. The in-force files are never touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_util.h"

namespace checksprobetest {

class ChecksProbe : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string folder() const { return dir.path(); }
  vttest::RunResult Probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {vttest::BinPath("vtreprobe")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vttest::Run(argv);
  }
  void Make() {
    vttest::WriteFile(folder() + "/book.json", vttest::ReadFile(vttest::SourcePath("tests/data/checks/book.json")));
    vttest::RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "json",
                                       folder() + "/book.json", folder()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Probe({"put", vttest::SourcePath("tests/data/checks/inforce.txt"), "--out", folder()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "put 5 insured records, 5 coverages, 5 cessions\n");
  }
  std::string Files() const {
    std::string all;
    for (const char* f : {"PO", "PO.idx", "RI", "RI.idx", "RE", "RE.idx", "BOOK.XTR"})
      all += vttest::ReadFile(folder() + "/" + f);
    return all;
  }
  std::string Golden(const std::string& name) {
    return vttest::ReadFile(vttest::SourcePath("tests/data/checks/" + name));
  }
};

// The whole check sequence of the in-force path: a check that is not part
// of the engine yet is named and the next policy follows.
TEST_F(ChecksProbe, TheInforceSequenceAsReviewed) {
  Make();
  const std::string before = Files();
  vttest::RunResult r = Probe({"checks", folder(), "--extract", folder() + "/BOOK.XTR", "--date", "20240115"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Golden("sequence.golden"));
  EXPECT_EQ(Files(), before);
}

// The name, birth date and policy date checks and the termination alone:
// one change per policy, the termination's transaction printed, not written.
TEST_F(ChecksProbe, NameAndDateChecksFindTheirChanges) {
  Make();
  const std::string before = Files();
  vttest::RunResult r = Probe({"checks", folder(), "--extract", folder() + "/BOOK.XTR", "--date", "20240115",
                               "--checks", "CheckPolicyDate,CheckName,CheckBirthDate,StatusCheck8_FA"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Golden("namedates.golden"));
  EXPECT_EQ(Files(), before);
}

TEST_F(ChecksProbe, AFolderWithoutInforceFilesIsRefused) {
  vttest::RunResult r = Probe({"checks", folder(), "--extract", folder() + "/BOOK.XTR"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Policy File"), std::string::npos) << r.err;
}

}  // namespace checksprobetest
