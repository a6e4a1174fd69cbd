// A renewal-only month through vtre01 as a user runs it: the scenario's
// January (bookgen.py scenario --month 1) is run, then a year later the
// month's extract holds no policy (its header and trailer only) and the
// renewal file lists the two monthly policies. Their renewals bring every
// cession's paid-to date to the first monthly date on or after the
// processing date; a second run on the same date finds nothing due and
// writes the database's opening and closing records only. The in-force
// cessions and the transactions are compared with goldens checked by hand
// (tests/data/vtre01/renewal/expected.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scenario_tree.h"
#include "support/test_util.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
namespace fs = std::filesystem;

class vtre01_renewal : public ::testing::Test {
 protected:
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return dir / "tree/data/01"; }

  // The company tree with the scenario's January run on it.
  void BuildJanuary() {
    ASSERT_NO_FATAL_FAILURE(vttest::MakeScenarioTree(Root(), {}, "26", "27"));
    // The next months' extract: the header and trailer of this one, no policy.
    const std::string extract = ReadFile(Data() + "/EKRE01IN.XTR");
    const size_t length = 142;  // the scenario's record, CR LF included
    ASSERT_EQ(extract.size() % length, 0u);
    ASSERT_EQ(extract.substr(1, 6), "HEADER");
    ASSERT_EQ(extract.substr(extract.size() - length + 1, 7), "TRAILER");
    empty_ = extract.substr(0, length) + extract.substr(extract.size() - length);
    RunResult r = Vtre01("20240131", "20240315103000");
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  }
  // The renewal file of the two monthly policies, and ENGINE.CNF naming it.
  void PrepareRenewals() {
    vttest::WriteFile(dir / "renewals.json",
                      R"({"extract": "UNUSED.XTR", "records": [], "renewal": "RENEW.REN",
                          "renewals": [{"number": "S000000130"}, {"number": "S000000160"}]})");
    fs::create_directories(dir / "gen");
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "json", dir / "renewals.json",
                               dir / "gen"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::copy_file(dir / "gen/RENEW.REN", Data() + "/RENEW.REN", fs::copy_options::overwrite_existing);
    vttest::WriteFile(Data() + "/ENGINE.CNF", "RENEWAL          RENEW.REN\r\n");
    vttest::WriteFile(Data() + "/EKRE01IN.XTR", empty_);
  }
  RunResult Vtre01(const std::string& date, const std::string& clock) {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", clock},        {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},    {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    return vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", date}, env, Root());
  }
  std::string Dump(const std::vector<std::string>& argv) {
    RunResult r = vttest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  std::string TxDump() {
    return Dump({BinPath("vttxdump"), Data() + "/n7TX0125.vtx", "--keys", Data() + "/T$TX.Key"});
  }
  void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = SourcePath("tests/data/vtre01/renewal/" + golden);
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
    ASSERT_TRUE(vttest::Exists(path)) << path;
    EXPECT_EQ(text, ReadFile(path)) << golden;
  }
  static std::vector<std::string> Kinds(const std::string& dump) {
    std::vector<std::string> kinds;
    for (size_t at = dump.find("\nrecord "); at != std::string::npos; at = dump.find("\nrecord ", at + 1)) {
      const size_t space = dump.find(' ', at + 8);
      kinds.push_back(dump.substr(space + 1, 2));
    }
    return kinds;
  }
  vttest::TempDir dir;
  std::string empty_;
};

TEST_F(vtre01_renewal, ARenewalOnlyMonthBringsEveryCessionToDateOnce) {
  ASSERT_NO_FATAL_FAILURE(BuildJanuary());
  ASSERT_NO_FATAL_FAILURE(PrepareRenewals());

  RunResult r = Vtre01("20250131", "20250215103000");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  ExpectGolden(Dump({BinPath("vtinforcedump"), "--type", "RE", Data() + "/RE"}), "renewal.RE");
  const std::string dump = TxDump();
  ExpectGolden(dump, "renewal.txdump");
  // S000000130: 12 monthly renewals, each X2, X3, X4, X5; S000000160 (two
  // insureds, three cessions on each coverage): 12, each two X2, then per
  // coverage an X3 and three X4/X5 pairs.
  const std::vector<std::string> kinds = Kinds(dump);
  std::map<std::string, int> counts;
  for (const std::string& k : kinds) ++counts[k];
  EXPECT_EQ(counts, (std::map<std::string, int>{{"X1", 1}, {"X2", 36}, {"X3", 36}, {"X4", 84}, {"X5", 84}, {"X9", 1}}));
  // Every cession of the two policies paid to the first monthly date on or
  // after 31 January 2025.
  const std::string re = Dump({BinPath("vtinforcedump"), "--type", "RE", Data() + "/RE"});
  for (const std::string key : {"S000000130            0    0 1", "S000000160            0    0 1",
                                 "S000000160            0    0 2", "S000000160            0    0 3",
                                 "S000000160            0J   0 1", "S000000160            0J   0 2",
                                 "S000000160            0J   0 3"}) {
    const size_t at = re.find("key [" + key);
    ASSERT_NE(at, std::string::npos) << key;
    const size_t paid = re.find("Date47: ", at);
    EXPECT_EQ(re.substr(paid + 8, 8), key.rfind("S000000130", 0) == 0 ? "20250210" : "20250218") << key;
  }

  // The same date again: nothing is due, the database holds X1 and X9 only.
  // A finished month is not run again; the engine runs again on the files
  // it left.
  ASSERT_EQ(Vtre01("20250131", "20250215113000").exitCode, 1);
  vttest::ForgetTheMonthsRun(Data(), "n7TX0125.vtx");
  r = Vtre01("20250131", "20250215113000");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  EXPECT_EQ(Kinds(TxDump()), (std::vector<std::string>{"X1", "X9"}));
  EXPECT_EQ(Dump({BinPath("vtinforcedump"), "--type", "RE", Data() + "/RE"}), re);
}

}  // namespace
