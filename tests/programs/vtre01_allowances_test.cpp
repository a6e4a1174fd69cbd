// A month whose treaties and plans carry their pricing terms, through
// vtre01: bookgen.py allowances writes the company (treaties with
// allowance codes for the standard, substandard, policy-fee and flat-extra
// premiums, a treaty policy fee, premium charges, stamp duties, a
// commission and a charge-back key; a rider plan whose own three premium
// periods price it, and one with the reset flag and a sex setback) and the
// month's extract, with every X4 amount worked out by hand
// (tests/data/vtre01/allowances/expected.md is that table); vtmkcompany and
// vtrefdump build the tree; vtre01 runs unattended on a fixed clock.
#include <gtest/gtest.h>

#include <cstdlib>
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
using vttest::TempDir;
namespace fs = std::filesystem;

class vtre01_allowances : public ::testing::Test {
 protected:
  // The company tree at `root`, its month extract and reference files.
  static void Build(const std::string& root) {
    const std::string data = root + "/data/01";
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(root, "28", "30"));
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "allowances", data});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
      r = vttest::Run({BinPath("vtrefdump"), "make", data, data + "/" + ops});
      ASSERT_EQ(r.exitCode, 0) << ops << r.err;
    }
    fs::rename(data + "/EXTRACT.cnf", root + "/EXTRACT.cnf");
  }
  RunResult Run(const std::string& program, const std::string& root) {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    return vttest::Run({BinPath(program), "ABC", "01", "RUN", "20240131"}, env, root);
  }
  static std::string Dump(const std::vector<std::string>& argv) {
    RunResult r = vttest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  static std::string TxDump(const std::string& data) {
    return Dump({BinPath("vttxdump"), data + "/n7TX0124.vtx", "--keys", data + "/T$TX.Key"});
  }
  static void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = SourcePath("tests/data/vtre01/allowances/" + golden);
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
    ASSERT_TRUE(vttest::Exists(path)) << path;
    EXPECT_EQ(text, ReadFile(path)) << golden;
  }
  TempDir dir;
};

// The X4 records of a transaction dump as the generator writes its lines:
// "policy code reinsurer amount1 ... amount11", the flat extra (which the
// X4 keeps in its share amount) in place of amount 3 (the extract amount).
std::vector<std::string> X4Lines(const std::string& dump, std::vector<int64_t>& sums) {
  std::vector<std::string> out;
  std::string policy, reinsurer, codes, amounts, kind;
  sums.assign(11, 0);
  for (const std::string& line : vttest::Lines(dump)) {
    if (line.rfind("record ", 0) == 0) kind = line.substr(line.rfind(' ') + 1);
    if (kind == "X2" && line.rfind("  policy key \"", 0) == 0) policy = line.substr(14, line.find('"', 14) - 14);
    if (kind != "X4") continue;
    if (line.rfind("  number 1 \"", 0) == 0) reinsurer = line.substr(12, 2);
    if (line.rfind("  numbers 2 3 \"", 0) == 0) codes = line.substr(15, 2);
    if (line.rfind("  amounts 1-11 ", 0) == 0) amounts = line.substr(15);
    if (line.rfind("  share amount ", 0) == 0) {
      std::istringstream in(amounts);
      std::vector<std::string> a;
      for (std::string v; in >> v;) a.push_back(v);
      if (a.size() != 11) {
        ADD_FAILURE() << "X4 amounts: " << amounts;
        continue;
      }
      a[2] = line.substr(15);
      std::string text = policy + " " + codes + " " + reinsurer;
      for (size_t i = 0; i < a.size(); ++i) {
        text += " " + a[i];
        sums[i] += std::stoll(a[i]);
      }
      out.push_back(text);
    }
  }
  return out;
}

// The generator's lines in the same form, and its sums.
std::vector<std::string> ExpectedLines(const std::string& expected, std::vector<std::string>& x9) {
  std::vector<std::string> out;
  for (const std::string& line : vttest::Lines(expected)) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string v; in >> v;) w.push_back(v);
    if (w.empty()) continue;
    if (w[0] == "X9") {
      x9.assign(w.begin() + 1, w.end());
      continue;
    }
    std::string text = w[0] + " " + w[3] + " " + w[4];  // policy, code, reinsurer
    for (size_t i = 5; i < w.size(); ++i) text += " " + w[i];
    out.push_back(text);
  }
  return out;
}

// The closing record's sums 8-18 of a dump.
std::vector<std::string> ClosingSums(const std::string& dump) {
  const size_t at = dump.find("  numbers 8-18 ");
  if (at == std::string::npos) return {};
  std::istringstream in(dump.substr(at + 15, dump.find('\n', at) - at - 15));
  std::vector<std::string> out;
  for (std::string v; in >> v;) out.push_back(v);
  return out;
}

TEST_F(vtre01_allowances, EveryAmountIsTheHandWorkedOneAndTheClosingSumsAddThem) {
  const std::string root = dir / "tree", data = root + "/data/01";
  ASSERT_NO_FATAL_FAILURE(Build(root));
  RunResult r = Run("vtre01", root);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string tx = TxDump(data);
  ExpectGolden(tx, "month.txdump");
  // Every table the treaties and plans name is there: not one message.
  EXPECT_EQ(ReadFile(data + "/t$vtRE01.ERR"), "");

  std::vector<int64_t> sums;
  std::vector<std::string> x9;
  const std::vector<std::string> got = X4Lines(tx, sums);
  const std::vector<std::string> want = ExpectedLines(ReadFile(data + "/expected.txt"), x9);
  ASSERT_EQ(got.size(), 53u);
  EXPECT_EQ(got, want);
  // The closing record's sums are the sums of the X4 amounts (amount 12,
  // the charge-back, is 0 in a month of new business), and the generator's.
  std::vector<std::string> added;
  for (int64_t s : sums) added.push_back(std::to_string(s));
  EXPECT_EQ(ClosingSums(tx), added);
  EXPECT_EQ(x9, added);
  // Allowances, charges, duties, fees and commission all appear.
  for (size_t i : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) EXPECT_NE(sums[i], 0) << "amount " << i + 1;

  // The hand-worked table beside the golden is the generator's.
  r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "allowances", "--table"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string table = ReadFile(SourcePath("tests/data/vtre01/allowances/expected.md"));
  EXPECT_NE(table.find(r.out), std::string::npos) << "expected.md does not hold the generator's table";
}

// The main menu's transaction run starts the same program as vtre01p: the
// same book through it leaves the same files.
TEST_F(vtre01_allowances, TheMenusProgramNameGivesTheSameFiles) {
  const std::string direct = dir / "direct", menu = dir / "menu";
  ASSERT_NO_FATAL_FAILURE(Build(direct));
  ASSERT_NO_FATAL_FAILURE(Build(menu));
  ASSERT_EQ(Run("vtre01", direct).exitCode, 0);
  ASSERT_EQ(Run("vtre01p", menu).exitCode, 0);
  for (const char* file : {"n7TX0124.vtx", "T$TX.Key", "PO", "RI", "RE", "t$vtRE01.ERR"})
    EXPECT_EQ(ReadFile(direct + "/data/01/" + file), ReadFile(menu + "/data/01/" + file)) << file;
}

}  // namespace
