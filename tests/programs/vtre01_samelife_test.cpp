// An insured with two policies (the two policy sequences of L000000301,
// tests/programs/vtre01_samelife.py) whose plan covers a second life,
// through vtre01 as a user runs it.
//
//   * January: the cessions of sequence 1 find their treaties' cessions on
//     sequence 0, the insured's other policy in the in-force files: their
//     first-cession flag is 0 (sequence 0's stay 1);
//   * February: sequence 1 lapses; its first insured (the one whose record
//     says another follows) reverses its cessions with reason "TR", and
//     AdditionalCoverages finds each one's cession on sequence 0: those
//     are marked as additional coverages and written back in place, the
//     lapsed ones keep their own records.
// The dumps are reviewed goldens (tests/data/vtre01/samelife/).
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

class vtre01_samelife : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(Root()));
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtre01_samelife.py"), Data()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
      r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/" + ops});
      ASSERT_EQ(r.exitCode, 0) << ops << r.err;
    }
    fs::rename(Data() + "/EXTRACT.cnf", Root() + "/EXTRACT.cnf");
  }
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return dir / "tree/data/01"; }
  void Vtre01(const std::string& date) {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    const RunResult r = vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", date}, env, Root());
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::string Dump(const std::vector<std::string>& argv) {
    const RunResult r = vttest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  std::string RE() { return Dump({BinPath("vtinforcedump"), "--type", "RE", Data() + "/RE"}); }
  std::string TX(const std::string& file) {
    return Dump({BinPath("vttxdump"), Data() + "/" + file, "--keys", Data() + "/T$TX.Key"});
  }
  void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = SourcePath("tests/data/vtre01/samelife/" + golden);
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
    ASSERT_TRUE(vttest::Exists(path)) << path;
    EXPECT_EQ(text, ReadFile(path)) << golden;
  }
  // Per cession of an RE dump: its key text -> "<status byte> <flags>".
  static std::map<std::string, std::string> Cessions(const std::string& dump) {
    std::map<std::string, std::string> out;
    std::string key, status;
    for (const std::string& line : vttest::Lines(dump)) {
      if (line.rfind("  KeyText: [", 0) == 0) key = line.substr(12, line.size() - 13);
      if (line.rfind("  Status: ", 0) == 0) status = line.substr(10, 2);
      if (line.rfind("  Byte59: ", 0) == 0) out[key] = status + " " + line.substr(line.rfind(' ') + 1);
    }
    return out;
  }
  vttest::TempDir dir;
};

TEST_F(vtre01_samelife, TheInsuredsOtherPolicyTakesPartInTheSameLifeSearches) {
  ASSERT_NO_FATAL_FAILURE(Vtre01("20240131"));
  const std::string january = RE();
  ExpectGolden(january, "january.re");
  ExpectGolden(TX("n7TX0124.vtx"), "january.txdump");
  // Status, then the flags: first cession, plan, two treaty flags, the
  // additional-coverage mark and a spare.
  const std::map<std::string, std::string> first = {
      {"L000000301            0    0 1", "01 100000"}, {"L000000301            0    0 2", "01 100000"},
      {"L000000301            0    0 3", "01 100000"}, {"L000000301            1    0 1", "01 000000"},
      {"L000000301            1    0 2", "01 000000"}, {"L000000301            1    0 3", "01 000000"},
      {"L000000301            1J   0 1", "01 000000"}, {"L000000301            1J   0 2", "01 000000"},
      {"L000000301            1J   0 3", "01 000000"}};
  EXPECT_EQ(Cessions(january), first);

  const RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "inforce", Root(),
                                   Data() + "/EKRE01IN.XTR", dir / "next.xtr",
                                   SourcePath("tests/data/vtre01/samelife/lapse.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  fs::copy_file(dir / "next.xtr", Data() + "/EKRE01IN.XTR", fs::copy_options::overwrite_existing);
  ASSERT_NO_FATAL_FAILURE(Vtre01("20240229"));
  const std::string february = RE();
  ExpectGolden(february, "february.re");
  ExpectGolden(TX("n7TX0224.vtx"), "february.txdump");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "february.err");
  std::map<std::string, std::string> second = first;
  for (const char* cession : {"1", "2", "3"}) {
    second[std::string("L000000301            0    0 ") + cession] = "01 100010";
    second[std::string("L000000301            1    0 ") + cession] = "02 000000";
    second[std::string("L000000301            1J   0 ") + cession] = "02 000000";
  }
  EXPECT_EQ(Cessions(february), second);
}

}  // namespace
