// The change checks run as a user runs them: in-force files written by
// "vtreprobe put", next month's extract written by tools/bookgen.py with one
// change per policy (name, birth date, policy date, a termination), and
// "vtreprobe checks" printing what the checks of the in-force path record,
// compared with reviewed output. The in-force files are never touched.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_util.h"
#include "probe_fixture.h"

namespace checksprobetest {

class ChecksProbe : public probetest::ProbeTest {
 protected:
  void Make() {
    ASSERT_NO_FATAL_FAILURE(MakeBook(vttest::ReadFile(vttest::SourcePath("tests/data/checks/book.json"))));
    vttest::RunResult r = Probe({"put", vttest::SourcePath("tests/data/checks/inforce.txt"), "--out", folder()});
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

// The whole check sequence of the in-force path, one change per policy:
// none, a name, a birth date (with the rating age it moves), a policy date
// and a termination.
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

// A month that agrees with the in-force files, edited by
// "bookgen.py changes" with one change per policy: the checks record
// exactly what the generator wrote beside the extract, and the unedited
// month records nothing.
TEST_F(ChecksProbe, EachGeneratedChangeIsRecordedAsTheGeneratorExpects) {
  const std::string data = "tests/data/checks/";
  vttest::WriteFile(folder() + "/book.json", vttest::ReadFile(vttest::SourcePath(data + "month.json")));
  vttest::WriteFile(folder() + "/changes.json", vttest::ReadFile(vttest::SourcePath(data + "month_changes.json")));
  vttest::RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "json",
                                     folder() + "/book.json", folder()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Probe({"put", vttest::SourcePath(data + "month_inforce.txt"), "--out", folder()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "changes", folder() + "/changes.json",
                   folder()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string checks = "CheckPolicyDate,CheckName,CheckBirthDate";
  // The month as it was: nothing changed.
  r = Probe({"checks", folder(), "--extract", folder() + "/BOOK.XTR", "--checks", checks});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("changes mask 0 ()"), r.out.find("changes mask"));
  EXPECT_EQ(r.out.find("changes mask 1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("changes mask 2"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("changes mask 6"), std::string::npos) << r.out;
  // The edited month: per policy the message, the code, the bit and the date.
  r = Probe({"checks", folder(), "--extract", folder() + "/NEXT.XTR", "--checks", checks});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream expected(vttest::ReadFile(folder() + "/NEXT.expected"));
  std::string policy, code;
  int message = 0, bit = 0, count = 0;
  int32_t date = 0;
  while (expected >> policy >> message >> code >> bit >> date) {
    SCOPED_TRACE(policy);
    ++count;
    const size_t from = r.out.find("policy " + policy + "\n");
    ASSERT_NE(from, std::string::npos) << r.out;
    const size_t to = r.out.find("\npolicy ", from + 1);
    const std::string block = r.out.substr(from, to == std::string::npos ? std::string::npos : to - from);
    EXPECT_NE(block.find(policy + "000" + std::to_string(message)), std::string::npos) << block;
    const std::string line = "changes mask " + std::to_string(int64_t{1} << bit) + " (" + code +
                             ") status-mask 0 pending " + code + " CH working .. change-date " + std::to_string(date);
    EXPECT_NE(block.find(line), std::string::npos) << block;
  }
  EXPECT_EQ(count, 3);
}

}  // namespace checksprobetest
