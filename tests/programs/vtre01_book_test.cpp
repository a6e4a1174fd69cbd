// A generated book of a few hundred policies through vtre01: the bench
// company of tools/bookgen.py with three reinsurers sharing the excess 4:3:4
// (tests/programs/vtre01_shares.py), whose rounded shares of a coverage can
// add up to a unit more than its excess.
//
//   * no policy fails for the allocation's own rounding (message 612) and
//     every coverage's cessions add up to its face;
//   * the key records count each policy's X3 records from the start: a key
//     record's X3 sequence names the X3 of its own policy that its share is
//     written under, the first of every policy 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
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

std::string After(const std::string& line, const std::string& label) {
  const size_t at = line.find(label);
  return at == std::string::npos ? "" : line.substr(at + label.size());
}

std::string Quoted(const std::string& text) {
  const size_t a = text.find('"');
  return a == std::string::npos ? "" : text.substr(a + 1, text.find('"', a + 1) - a - 1);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(vtre01_book, ThreeHundredPoliciesPlaceEveryFaceAndCountTheirOwnX3Records) {
  vttest::TempDir dir;
  const std::string root = dir / "tree", data = root + "/data/01";
  ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(root));
  RunResult r = vttest::Run(
      {vttest::Python(), SourcePath("tools/bookgen.py"), "bench", data, "--policies", "300", "--seed", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtre01_shares.py"), data});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
    r = vttest::Run({BinPath("vtrefdump"), "make", data, data + "/" + ops});
    ASSERT_EQ(r.exitCode, 0) << ops << r.err;
  }
  fs::rename(data + "/EXTRACT.cnf", root + "/EXTRACT.cnf");
  const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                  {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                  {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
  r = vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", "20240131"}, env, root);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(data + "/t$vtRE01.ERR").find(":0612"), std::string::npos);

  // Every coverage's cessions add up to its face; CC takes part.
  auto dump = [](const std::vector<std::string>& argv) {
    const RunResult d = vttest::Run(argv);
    EXPECT_EQ(d.exitCode, 0) << d.err;
    return vttest::Lines(d.out);
  };
  std::map<std::string, int64_t> faces, ceded;
  std::string key;
  for (const std::string& line : dump({BinPath("vtinforcedump"), "--type", "RI", data + "/RI"})) {
    if (line.rfind("  KeyText: [", 0) == 0) key = Trimmed(line.substr(12, line.size() - 13));
    if (line.rfind("  Number57: ", 0) == 0) faces[key] = std::stoll(line.substr(12));
  }
  std::set<std::string> reinsurers;
  for (const std::string& line : dump({BinPath("vtinforcedump"), "--type", "RE", data + "/RE"})) {
    if (line.rfind("  KeyText: [", 0) == 0) {
      key = line.substr(12, line.size() - 13);
      key = Trimmed(key.substr(0, key.find_last_of(' ')));
    }
    if (line.rfind("  CedingCompanyCode: [", 0) == 0) reinsurers.insert(line.substr(22, 2));
    if (line.rfind("  CededAmount: ", 0) == 0) ceded[key] += std::stoll(line.substr(15));
  }
  EXPECT_EQ(faces.size(), 437u);
  EXPECT_EQ(ceded, faces);
  EXPECT_EQ(reinsurers, (std::set<std::string>{"AA", "BB", "CC", "ZZ"}));

  // The shares of each X3 of each policy, numbered from 1 within the policy.
  std::map<std::string, std::vector<std::set<std::string>>> shares;
  std::string policy, kind;
  size_t keys = 0;
  bool inKeys = false;
  for (const std::string& line :
       dump({BinPath("vttxdump"), data + "/n7TX0124.vtx", "--keys", data + "/T$TX.Key"})) {
    if (line.rfind("key file ", 0) == 0) inKeys = true;
    if (!inKeys) {
      if (line.rfind("record ", 0) == 0) kind = line.substr(line.rfind(' ') + 1);
      if (kind == "X2" && line.rfind("  policy key ", 0) == 0) policy = Trimmed(Quoted(line));
      if (kind == "X3" && line.rfind("  key suffix ", 0) == 0) shares[policy].emplace_back();
      if (kind == "X4" && line.rfind("  number 1 ", 0) == 0) shares[policy].back().insert(Quoted(line));
      continue;
    }
    if (line.rfind("  share code ", 0) == 0) kind = Quoted(line);  // the key record's share
    const std::string sequence = After(line, "X3 sequence ");
    if (sequence.empty()) continue;
    ++keys;
    const std::string owner = Trimmed(Quoted(line));
    const int s = std::stoi(sequence);
    ASSERT_TRUE(shares.count(owner)) << line;
    ASSERT_GE(s, 1) << line;
    ASSERT_LE(static_cast<size_t>(s), shares[owner].size()) << line;
    EXPECT_TRUE(shares[owner][static_cast<size_t>(s) - 1].count(kind)) << line << " share " << kind;
  }
  EXPECT_GT(keys, 300u);
}

}  // namespace
