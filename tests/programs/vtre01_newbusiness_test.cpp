// A month of new business through vtre01, one policy per rule of the
// new-business path: bookgen.py writes the company (plans, treaties with a
// retention of 250,000 and two reinsurers sharing the excess, a treaty that
// cedes by ratio, rate tables) and the month's extract with the cessions
// worked out by hand; vtmkcompany and vtrefdump build the tree; vtre01 runs
// unattended on a fixed clock. The transaction database, the in-force files
// and the error file are compared with reviewed goldens
// (tests/data/vtre01/newbusiness/, expected.md beside them says what each
// policy must give and why), and vtre01_checks.py checks the dumps against
// the generator's figures.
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

class vtre01_newbusiness : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = Root();
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(root, "28", "30"));
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "newbusiness", Data(), "--month"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
      r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/" + ops});
      ASSERT_EQ(r.exitCode, 0) << ops << r.err;
    }
    fs::rename(Data() + "/EXTRACT.cnf", root + "/EXTRACT.cnf");
  }
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return dir / "tree/data/01"; }
  RunResult Vtre01(const std::string& trace = "") {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    std::vector<std::string> argv = {BinPath("vtre01"), "ABC", "01", "RUN", "20240131"};
    if (!trace.empty()) argv.push_back(trace);
    return vttest::Run(argv, env, Root());
  }
  std::string Dump(const std::vector<std::string>& argv) {
    RunResult r = vttest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  std::string TxDump() {
    return Dump({BinPath("vttxdump"), Data() + "/n7TX0124.vtx", "--keys", Data() + "/T$TX.Key"});
  }
  std::string InforceDump(const std::string& type) {
    return Dump({BinPath("vtinforcedump"), "--type", type, Data() + "/" + type});
  }
  std::string Errors() const { return ReadFile(Data() + "/t$vtRE01.ERR"); }
  void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = SourcePath("tests/data/vtre01/newbusiness/" + golden);
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
    ASSERT_TRUE(vttest::Exists(path)) << path;
    EXPECT_EQ(text, ReadFile(path)) << golden;
  }
  RunResult Check(const std::string& tx, const std::string& ri, const std::string& re, const std::string& expected) {
    vttest::WriteFile(dir / "tx.txt", tx);
    vttest::WriteFile(dir / "ri.txt", ri);
    vttest::WriteFile(dir / "re.txt", re);
    vttest::WriteFile(dir / "expected.txt", expected);
    return vttest::Run({vttest::Python(), SourcePath("tests/programs/vtre01_checks.py"), dir / "tx.txt",
                        dir / "ri.txt", dir / "re.txt", dir / "expected.txt"});
  }
  TempDir dir;
};

// Per RE record of a dump: its key text and the value after `label`.
std::map<std::string, std::string> PerCession(const std::string& dump, const std::string& label) {
  std::map<std::string, std::string> out;
  std::string key;
  for (const std::string& line : vttest::Lines(dump)) {
    if (line.rfind("  KeyText: [", 0) == 0) key = line.substr(12, line.size() - 13);
    if (line.rfind("  " + label + ": ", 0) == 0) out[key] = line.substr(label.size() + 4);
  }
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(vtre01_newbusiness, TheMonthEqualsTheReviewedGoldensAndTheGeneratorsCessions) {
  RunResult r = Vtre01();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string tx = TxDump(), ri = InforceDump("RI"), re = InforceDump("RE");
  ExpectGolden(tx, "month.txdump");
  ExpectGolden(InforceDump("PO"), "month.po");
  ExpectGolden(ri, "month.ri");
  ExpectGolden(re, "month.re");
  ExpectGolden(Errors(), "month.err");
  const std::string expected = ReadFile(Data() + "/expected.txt");
  ExpectGolden(expected, "month.expected");

  r = Check(tx, ri, re, expected);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ok\n");
  // The checker sees a wrong share of a by-ratio cession, a cession given to
  // the "N/A" rider and records of a policy that must have none.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {replaced(expected, "RATWL 1000000 Q ZZ:250000", "RATWL 1000000 Q ZZ:250001"), "N000000202 0 0: face 1000000"},
      {replaced(expected, "N/A 300000 A", "N/A 300000 A ZZ:250000:0.00"), "N000000203 0 1: face 300000"},
      {replaced(expected, "N000000210 unprocessed", "N000000201 unprocessed"), "N000000201: records of a"},
  };
  for (const auto& [text, message] : cases) {
    r = Check(tx, ri, re, text);
    EXPECT_EQ(r.exitCode, 1) << message;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  }
}

// A cession by ratio keeps 2,147,483,648 + ratio x 10,000,000 in its 32-bit
// ceded-amount field: 250,000 of 1,000,000 is 2,149,983,648, 375,000 of it
// 2,151,233,648 (stored low byte first).
TEST_F(vtre01_newbusiness, ARatioCessionStoresItsShareInTheCededAmountField) {
  ASSERT_EQ(Vtre01().exitCode, 0);
  const std::string file = ReadFile(Data() + "/RE");
  auto stored = [](uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  };
  EXPECT_EQ(Count(file, stored(2149983648u)), 1u);
  EXPECT_EQ(Count(file, stored(2151233648u)), 2u);
  const auto ratios = PerCession(InforceDump("RE"), "CededRatio");
  const std::map<std::string, std::string> want = {{"N000000202            0    0 1", "0.2500000"},
                                                   {"N000000202            0    0 2", "0.3750000"},
                                                   {"N000000202            0    0 3", "0.3750000"}};
  EXPECT_EQ(ratios, want);  // no other cession is by ratio
}

// The first-cession flag (first digit of the flags at byte 59): 1 on the base
// cessions of the policy's first insured, where nothing else is ceded on the
// life; 0 on every rider cession of a new policy. The second insured of a
// joint policy gets 0 on its base cessions too: only the treaties selected
// for the policy's base coverage look for other cessions on the life, so
// the once-per-life charges of a joint policy are taken on its first
// insured's cessions alone.
TEST_F(vtre01_newbusiness, FirstCessionFlags) {
  ASSERT_EQ(Vtre01().exitCode, 0);
  const auto flags = PerCession(InforceDump("RE"), "Byte59");
  ASSERT_EQ(flags.size(), 24u);
  for (const auto& [key, value] : flags) {
    ASSERT_EQ(value.rfind("value 3, flags ", 0), 0u) << key;
    const char first = value[15];
    const bool base = key.substr(27, 1) == "0", secondInsured = key.substr(23, 1) == "J";
    EXPECT_EQ(first, base && !secondInsured ? '1' : '0') << key;
  }
  // Every kind is there: base, rider, second insured.
  EXPECT_EQ(flags.at("N000000201            0    1 1").substr(15, 1), "0");
  EXPECT_EQ(flags.at("N000000204            0J   0 1").substr(15, 1), "0");
  EXPECT_EQ(flags.at("N000000204            0    0 1").substr(15, 1), "1");
}

// The first transaction by status, the policies that are not reinsured, and
// the joint policy's records.
TEST_F(vtre01_newbusiness, FirstTransactionsAndPoliciesLeftOut) {
  ASSERT_EQ(Vtre01("-T:N000000201:N000000210").exitCode, 0);
  const std::string trace = ReadFile(Data() + "/t$vtRE01.TRC");
  // One "PE1" per reinsured policy: the six whose status is in force.
  struct Case {
    std::string policy, text;
  };
  const std::vector<Case> first = {
      {"N000000201", "PE1 TrxCode:NB/NB"}, {"N000000202", "PE1 TrxCode:NB/NB"}, {"N000000203", "PE1 TrxCode:NB/NB"},
      {"N000000204", "PE1 TrxCode:NB/NB"}, {"N000000208", "PE1 TrxCode:NB/NP"}, {"N000000209", "PE1 TrxCode:PT/NB"},
  };
  EXPECT_EQ(Count(trace, "Transaction text  PE1"), first.size());
  for (const Case& c : first)
    EXPECT_EQ(Count(trace, "T 1 " + c.policy + "000:20111 Transaction text  " + c.text), 1u) << c.policy;

  const std::string tx = TxDump();
  // Status 21: code "NP" (reason, then code); status 81: reason "PT", and its
  // coverage is described as a preliminary term.
  EXPECT_EQ(Count(tx, "numbers 2 3 \"NB\" \"NP\""), 3u);
  EXPECT_EQ(Count(tx, "numbers 2 3 \"PT\" \"NB\""), 3u);
  EXPECT_EQ(Count(tx, "policy key \"Preliminar\""), 1u);
  // The joint policy: a PO record and an X2 record per insured.
  EXPECT_EQ(Count(InforceDump("PO"), "KeyText: [N000000204"), 2u);
  EXPECT_EQ(Count(tx, "combined key \"N000000204   \""), 1u);
  EXPECT_EQ(Count(tx, "combined key \"N000000204  J\""), 1u);

  // Left out: sequence 2 without sequence 1 (406), a missing plan (100, and
  // the face it never got: 401), no face and no rider (401), all at level 3
  // and discarded; a terminated new policy (311 at level 2) neither
  // finished nor discarded. The X9 counts the three discarded ones.
  const std::string errors = Errors();
  for (const char* line :
       {"E 3 N000000205010:0406 Sequence of the policy missing in the policy file  Need Sequence:000\r\n",
        "E 3 N0000002060:0401 Face amount of the policy is 0  Face=0\r\n",
        "E 3 N0000002070:0100 Plan not found in the plan header file  [XYZWL]\r\n",
        "W 2 N0000002100:0311 Termination status in the extract   Status:86,0\r\n"})
    EXPECT_NE(errors.find(line), std::string::npos) << line << errors;
  EXPECT_EQ(Count(tx, "three-byte numbers 6 24 16 18 3\n"), 1u) << tx;
  for (const char* policy : {"N000000205", "N000000206", "N000000207", "N000000210"}) {
    EXPECT_EQ(Count(tx, policy), 0u) << policy;
    for (const char* type : {"PO", "RI", "RE"}) EXPECT_EQ(Count(InforceDump(type), policy), 0u) << policy << type;
  }
}

}  // namespace
