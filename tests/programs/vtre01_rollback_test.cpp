// A policy discarded after its reinsurance was made again, through vtre01:
// a currency change reverses the policy to its policy date and makes its
// cessions again as new business; a rate table missing for its cessions
// fails it at level 3, and it is discarded after the rebuild.
// The month's transaction database is then the one of the same month without
// the change, record for record, but for the closing record's counts that a
// roll-back keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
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

class RollBackRun : public ::testing::Test {
 protected:
  // The scenario company without its joint policy, the extract laid out
  // with a currency field (S000000170 in "USD").
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(Root()));
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "scenario", Data(), "--month", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Edit(R"({"extract": "EKRE01IN.XTR", "out": "EKRE01IN.XTR", "expected": "month1.expected",
             "drop": ["S000000160"], "fields": [["CU", 3]],
             "changes": [{"policy": "S000000170", "kind": "currency", "value": "USD"}]})");
    for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
      r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/" + ops});
      ASSERT_EQ(r.exitCode, 0) << ops << r.err;
    }
    fs::copy_file(Data() + "/EXTRACT.cnf", Root() + "/EXTRACT.cnf");
  }
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return dir / "tree/data/01"; }
  void Edit(const std::string& description) {
    vttest::WriteFile(Data() + "/changes.json", description);
    RunResult r = vttest::Run(
        {vttest::Python(), SourcePath("tools/bookgen.py"), "changes", Data() + "/changes.json", Data()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // February's extract with `changes` (a JSON list) in place of January's.
  void February(const std::string& changes) {
    Edit(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected", "changes": )" + changes +
         "}");
    fs::copy_file(Data() + "/NEXT.XTR", Data() + "/EKRE01IN.XTR", fs::copy_options::overwrite_existing);
  }
  RunResult Vtre01(const std::string& date) {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    return vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", date}, env, Root());
  }
  std::vector<std::string> TxDumpLines() {
    RunResult r = vttest::Run(
        {BinPath("vttxdump"), Data() + "/n7TX0224.vtx", "--keys", Data() + "/T$TX.Key"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  vttest::TempDir dir;
};

using vtre01_rollback = RollBackRun;

TEST_F(vtre01_rollback, APolicyFailingAfterItsRebuildChangesOnlyTheClosingCounts) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  ASSERT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  // The rate table the new cessions of S000000170 are priced from goes.
  std::string rates;
  std::istringstream lines(ReadFile(Data() + "/rf.ops"));
  for (std::string line; std::getline(lines, line);)
    if (line.find("W 5952543031204d4e3031 ") != 0) rates += line + "\n";
  vttest::WriteFile(Data() + "/rf.ops", rates);
  RunResult r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/rf.ops"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string january = dir / "january";
  fs::copy(Data(), january, fs::copy_options::recursive);

  February(R"([{"policy": "S000000170", "kind": "currency", "value": "CAD"}])");
  ASSERT_EQ(Vtre01("20240229").exitCode, 0);
  const std::string errors = ReadFile(Data() + "/t$vtRE01.ERR");
  // Level 3 in the reversal to the policy date ("-"): the changes are
  // applied all the same, so the rebuild marks the records unused and places
  // the policy again before the policy is discarded.
  ASSERT_NE(errors.find("E 3 S0000001700-"), std::string::npos) << errors;
  const std::vector<std::string> failed = TxDumpLines();

  fs::remove_all(Data());
  fs::copy(january, Data(), fs::copy_options::recursive);
  February("[]");
  ASSERT_EQ(Vtre01("20240229").exitCode, 0);
  const std::vector<std::string> clean = TxDumpLines();

  // Every record and key the same; the closing record counts one policy
  // rolled back, with the shares and key records it had written.
  ASSERT_EQ(failed.size(), clean.size());
  std::vector<std::string> differing;
  for (size_t i = 0; i < failed.size(); ++i)
    if (failed[i] != clean[i]) differing.push_back(failed[i] + " | " + clean[i]);
  ASSERT_EQ(differing.size(), 1u) << ::testing::PrintToString(differing);
  // Policies, shares set up, shares ceded elsewhere, key records, rolled
  // back: February writes no policy of this book (S000000130's renewal
  // fails for the same missing table, the others are paid ahead), and
  // S000000170 failed in its reversal before it wrote a share.
  EXPECT_EQ(differing[0], "  three-byte numbers 0 0 0 0 2 |   three-byte numbers 0 0 0 0 1");
}

}  // namespace
