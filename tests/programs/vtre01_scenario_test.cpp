// A month of new business through vtre01 as a user runs it: bookgen.py
// writes a small company (plans, treaties, retention, rate tables, the month's
// extract and the cessions worked out by hand), vtmkcompany and vtrefdump
// build the tree, vtre01 runs unattended on a fixed clock. The transaction
// database, the in-force files, the error file and the run log are compared
// with reviewed goldens, and vtre01_checks.py checks the dumps against the
// generator's own figures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_util.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
using vttest::TempDir;
namespace fs = std::filesystem;

class ScenarioRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string description = "systemcode XX\n"
                                    "cf RUN\n"
                                    "  description Transaction run\n"
                                    "  datapath data/??\n"
                                    "  dataroot data/\n"
                                    "  sysdir " + Root() + "/\n"
                                    "  txdatabase n7--MMYY.vtx\n"
                                    "end\n"
                                    "company 01 First Life Insurance Company\n"
                                    "  datafile PO PO 25 392 015a external\n"
                                    "  datafile RI RI 28 258 015a external\n"
                                    "  datafile RE RE 30 212 015a external\n"
                                    "end\n";
    vttest::WriteFile(dir / "company.txt", description);
    RunResult r = vttest::Run({BinPath("vtmkcompany"), dir / "company.txt", Root()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "scenario", Data(), "--month", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
      r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/" + ops});
      ASSERT_EQ(r.exitCode, 0) << ops << r.err;
    }
    fs::rename(Data() + "/EXTRACT.cnf", Root() + "/EXTRACT.cnf");
  }
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return dir / "tree/data/01"; }
  RunResult Vtre01(const std::string& date) {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    return vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", date}, env, Root());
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
  // The run log's closing line, its run time masked.
  std::string ClosingLine() const {
    std::string log = ReadFile(Data() + "/log-run-01.txt");
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
    const size_t at = log.find_last_of('\n');
    std::string last = at == std::string::npos ? log : log.substr(at + 1);
    // Memory, disk space and run time vary: each run of digits, commas,
    // colons and blanks that holds a digit becomes one '#'.
    std::string masked;
    for (size_t i = 0; i < last.size();) {
      size_t j = i;
      bool digit = false;
      while (j < last.size() && std::string_view("0123456789,: ").find(last[j]) != std::string_view::npos) {
        digit = digit || (last[j] >= '0' && last[j] <= '9');
        ++j;
      }
      if (j > i && digit) {
        masked += '#';
        i = j;
      } else if (j > i) {
        masked.append(last, i, j - i);
        i = j;
      } else {
        masked += last[i++];
      }
    }
    return masked + "\n";
  }
  void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = SourcePath("tests/data/vtre01/" + golden);
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
    ASSERT_TRUE(vttest::Exists(path)) << path;
    EXPECT_EQ(text, ReadFile(path)) << golden;
  }
  TempDir dir;
};

TEST_F(ScenarioRun, MonthOneNewBusinessEqualsTheReviewedGoldens) {
  RunResult r = Vtre01("20240131");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::string tx = TxDump();
  const std::string ri = InforceDump("RI");
  const std::string re = InforceDump("RE");
  ExpectGolden(tx, "scenario1.txdump");
  ExpectGolden(InforceDump("PO"), "scenario1.po");
  ExpectGolden(ri, "scenario1.ri");
  ExpectGolden(re, "scenario1.re");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "scenario1.err");
  ExpectGolden(ClosingLine(), "scenario1.log");
  EXPECT_EQ(ClosingLine().find("Incomplete"), std::string::npos);

  // The dumps against the generator's figures.
  vttest::WriteFile(dir / "tx.txt", tx);
  vttest::WriteFile(dir / "ri.txt", ri);
  vttest::WriteFile(dir / "re.txt", re);
  r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtre01_checks.py"), dir / "tx.txt", dir / "ri.txt",
                   dir / "re.txt", Data() + "/expected.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ok\n");
}

// The checker finds what it is there to find: a changed cession and a
// changed X9 count each fail it.
TEST_F(ScenarioRun, TheCheckerRejectsAChangedCessionOrCount) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  const std::string tx = TxDump();
  const std::string ri = InforceDump("RI");
  const std::string re = InforceDump("RE");
  const std::string expected = ReadFile(Data() + "/expected.txt");
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  struct Case {
    std::string tx, expected, message;
  };
  const std::vector<Case> cases = {
      {tx, replaced(expected, "AA:375000", "AA:375001"), "S000000110 0 0: face 1000000"},
      {replaced(tx, "numbers 1-3 8 9 23", "numbers 1-3 8 9 22"), expected, "X9 count of X4 22, records 23"},
  };
  for (const Case& c : cases) {
    vttest::WriteFile(dir / "tx.txt", c.tx);
    vttest::WriteFile(dir / "ri.txt", ri);
    vttest::WriteFile(dir / "re.txt", re);
    vttest::WriteFile(dir / "expected.txt", c.expected);
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtre01_checks.py"), dir / "tx.txt",
                               dir / "ri.txt", dir / "re.txt", dir / "expected.txt"});
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

}  // namespace
