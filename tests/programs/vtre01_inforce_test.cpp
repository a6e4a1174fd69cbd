// The in-force path of vtre01 as a user runs it, month after month: the
// small company of bookgen.py scenario runs its month of new business on
// 31 January 2024, then bookgen.py inforce writes February's extract of the
// same book (the insurer sends the whole book again; nothing marks a policy
// as new, the in-force files alone say it is known) and vtre01 runs
// 29 February 2024 on it. The transaction database, the in-force files and
// the error file of February are compared with reviewed goldens (the
// renewals due are worked out by hand in tests/data/vtre01/inforce/
// expected.md).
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

class InforceRun : public ::testing::Test {
 protected:
  void SetUp() override { Build(); }
  // The company of the new-business scenario. The in-force files have the
  // key sizes of their kinds: 25 (PO), 26 (RI) and 27 (RE).
  void Build() {
    ASSERT_NO_FATAL_FAILURE(vttest::MakeScenarioTree(Root(), {}, "26", "27"));
  }
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return dir / "tree/data/01"; }
  RunResult Vtre01(const std::string& date, const std::string& clock = "20240315103000") {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", clock},       {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},  {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    return vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", date}, env, Root());
  }
  // Next month's extract of the book in the data folder (with `statuses`,
  // a description of status changes, when given).
  void NextMonth(const std::string& statuses = "") {
    const std::string extract = Data() + "/EKRE01IN.XTR", next = dir / "next.xtr";
    std::vector<std::string> argv = {vttest::Python(), SourcePath("tools/bookgen.py"), "inforce", Root(), extract,
                                     next};
    if (!statuses.empty()) argv.push_back(statuses);
    RunResult r = vttest::Run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::copy_file(next, extract, fs::copy_options::overwrite_existing);
  }
  std::string Dump(const std::vector<std::string>& argv) {
    RunResult r = vttest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  std::string TxDump(const std::string& file) {
    return Dump({BinPath("vttxdump"), Data() + "/" + file, "--keys", Data() + "/T$TX.Key"});
  }
  std::string InforceDump(const std::string& type) {
    return Dump({BinPath("vtinforcedump"), "--type", type, Data() + "/" + type});
  }
  void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = SourcePath("tests/data/vtre01/" + golden);
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
    ASSERT_TRUE(vttest::Exists(path)) << path;
    EXPECT_EQ(text, ReadFile(path)) << golden;
  }
  // The record types of a dump, in order ("X1 X2 X3 ...").
  static std::string RecordTypes(const std::string& dump) {
    std::string types;
    for (size_t at = dump.find("\nrecord "); at != std::string::npos; at = dump.find("\nrecord ", at + 1)) {
      const size_t x = dump.find(' ', at + 8);
      types += (types.empty() ? "" : " ") + dump.substr(x + 1, dump.find('\n', x) - x - 1);
    }
    return types;
  }
  // The lines of `b` that are not in `a` at the same place (the dumps of
  // one file before and after a run).
  static std::vector<std::string> Changed(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = vttest::Lines(a), y = vttest::Lines(b);
    std::vector<std::string> out;
    if (x.size() != y.size()) return {"line counts " + std::to_string(x.size()) + " " + std::to_string(y.size())};
    std::string record;
    for (size_t i = 0; i < y.size(); ++i) {
      if (y[i].rfind("Record ", 0) == 0) record = y[i];
      if (x[i] != y[i]) out.push_back(record + " |" + y[i]);
    }
    return out;
  }
  TempDir dir;
};

// The tests run under the name `ctest -R vtre01_inforce` selects.
using vtre01_inforce = InforceRun;

TEST_F(vtre01_inforce, AnUnchangedMonthWritesOnlyTheRenewalsDue) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  std::map<std::string, std::string> january;
  for (const char* type : {"PO", "RI", "RE"}) january[type] = InforceDump(type);
  NextMonth();

  RunResult r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string tx = TxDump("n7TX0224.vtx");
  ExpectGolden(tx, "inforce/month2.txdump");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "inforce/month2.err");
  // Only the two monthly policies renew: S000000130 (one cession) and
  // S000000160 (two insureds of three cessions each).
  EXPECT_EQ(RecordTypes(tx), "X1 X2 X3 X4 X5 X2 X2 X3 X4 X5 X4 X5 X4 X5 X3 X4 X5 X4 X5 X4 X5 X9");
  std::map<std::string, std::string> february;
  for (const char* type : {"PO", "RI", "RE"}) {
    february[type] = InforceDump(type);
    ExpectGolden(february[type], std::string("inforce/month2.") + type);
  }
  // What the renewals change, and nothing else: the change stamps of the
  // records written, the last-processed month of their PO records (and the
  // joint insured's rating factor, taken from its RI record), the paid-to
  // dates of the renewed cessions.
  ExpectGolden([&] {
    std::string text;
    for (const char* type : {"PO", "RI", "RE"})
      for (const std::string& line : Changed(january[type], february[type])) text += std::string(type) + " " + line + "\n";
    return text;
  }(), "inforce/month2.changes");

  // February again, on its own output: nothing is due, nothing changes. A
  // finished month is not run again; the engine runs again on the files it
  // left.
  NextMonth();
  ASSERT_EQ(Vtre01("20240229", "20240315113000").exitCode, 1);
  vttest::ForgetTheMonthsRun(Data(), "n7TX0224.vtx");
  r = Vtre01("20240229", "20240315113000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(RecordTypes(TxDump("n7TX0224.vtx")), "X1 X9");
  EXPECT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  for (const char* type : {"PO", "RI", "RE"}) {
    const std::vector<std::string> changed = Changed(february[type], InforceDump(type));
    for (const std::string& line : changed) EXPECT_NE(line.find("ChangeStamp"), std::string::npos) << type << line;
  }
}

}  // namespace

namespace {

// One status change per policy in February (tests/data/vtre01/statuses/
// february.json), a death in March (march.json); the generator writes the
// changes it made beside the extract, with the outcome expected of each.
TEST_F(vtre01_inforce, StatusChangesWriteTheirTransactionsAndMessages) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  std::map<std::string, std::string> january;
  for (const char* type : {"PO", "RI", "RE"}) january[type] = InforceDump(type);
  NextMonth(SourcePath("tests/data/vtre01/statuses/february.json"));
  ExpectGolden(ReadFile(dir / "statuses.expected"), "statuses/february.expected");

  RunResult r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string errors = ReadFile(Data() + "/t$vtRE01.ERR");
  const std::string february = TxDump("n7TX0224.vtx");
  ExpectGolden(february, "statuses/february.txdump");
  // A policy whose first transaction is a reversal (S000000110's lapse,
  // S000000130's re-entry) has its X2 too: no key record points at the X1.
  EXPECT_EQ(february.find("first X2 0\n"), std::string::npos);
  ExpectGolden(errors, "statuses/february.err");
  // The policies that fail at level 3 leave no transaction behind.
  EXPECT_NE(errors.find("E 3 S000000140A:0306 "), std::string::npos);
  EXPECT_NE(errors.find("E 3 S0000001500:1126 "), std::string::npos);
  ExpectGolden([&] {
    std::string text;
    for (const char* type : {"PO", "RI", "RE"})
      for (const std::string& line : Changed(january[type], InforceDump(type)))
        if (line.find("ChangeStamp") == std::string::npos) text += std::string(type) + " " + line + "\n";
    return text;
  }(), "statuses/february.changes");

  NextMonth(SourcePath("tests/data/vtre01/statuses/march.json"));
  ExpectGolden(ReadFile(dir / "march.expected"), "statuses/march.expected");
  r = Vtre01("20240331", "20240415103000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string march = TxDump("n7TX0324.vtx");
  const std::string marchErrors = ReadFile(Data() + "/t$vtRE01.ERR");
  ExpectGolden(march, "statuses/march.txdump");
  ExpectGolden(marchErrors, "statuses/march.err");
  // A lapse and a non-forfeiture option reach the PO record with the
  // coverages and cessions: March finds no change of S000000110 (no second
  // lapse reversal) and no policy whose PO and RI statuses disagree.
  EXPECT_EQ(march.find("policy key \"S000000110\""), std::string::npos);
  EXPECT_EQ(march.find("first X2 0\n"), std::string::npos);
  EXPECT_EQ(marchErrors.find(":0703 "), std::string::npos);
  EXPECT_NE(march.find("numbers 2 3 \"TR\" \"DH\""), std::string::npos);
}

}  // namespace

namespace {

// Each X3 of a dump with the policy key of the X4 that follows it.
std::vector<std::pair<std::string, std::string>> X3DatesByPolicy(const std::string& dump) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(dump);
  std::string line, kind, dates;
  while (std::getline(in, line)) {
    if (line.rfind("record ", 0) == 0) kind = line.substr(line.rfind(' ') + 1);
    if (kind == "X3" && line.rfind("  dates ", 0) == 0) dates = line.substr(2);
    if (kind == "X4" && line.rfind("  policy key ", 0) == 0 && !dates.empty()) {
      out.emplace_back(line.substr(13), dates);
      dates.clear();
    }
  }
  return out;
}

// A null transaction (S000000110 takes a non-forfeiture option on its policy
// date) and then the renewals of the policies after it: each renewal's X3
// carries its own coverage's date, never the one of the policy before.
TEST_F(vtre01_inforce, ARenewalAfterANullTransactionKeepsItsOwnCoverageDate) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  NextMonth(SourcePath("tests/data/vtre01/statuses/nullfirst.json"));
  RunResult r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string dump = TxDump("n7TX0224.vtx");
  ExpectGolden(dump, "statuses/nullfirst.txdump");
  std::string seen;
  for (const auto& [policy, dates] : X3DatesByPolicy(dump)) seen += policy + " " + dates + "\n";
  EXPECT_EQ(seen,
            "\"S000000110\" dates 20240105 0\n"
            "\"S000000130\" dates 20240310 0\n"
            "\"S000000160\" dates 20240318 0\n"
            "\"S000000160\" dates 20240318 0\n");
}

}  // namespace

namespace {

// The change checks on February's extract of the January book, printed by
// `vtreprobe checks` and never applied: a sex change, a rider new in the
// extract and one dropped from it, ceded totals just outside and just
// inside the tolerance of one unit per cession (tests/data/vtre01/statuses/
// checks.json).
TEST_F(vtre01_inforce, TheChangeChecksOfANextMonthExtract) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  NextMonth(SourcePath("tests/data/vtre01/statuses/checks.json"));
  ExpectGolden(ReadFile(dir / "checks.expected"), "statuses/checks.expected");
  fs::copy_file(Root() + "/EXTRACT.cnf", Data() + "/EXTRACT.cnf");
  const std::string probe = Dump({BinPath("vtreprobe"), "checks", Data(), "--extract", Data() + "/EKRE01IN.XTR",
                                  "--date", "20240229"});
  ExpectGolden(probe, "statuses/checks.probe");
  // Bit 4 (16) and bit 14 (16384) for the sex of the first insured.
  EXPECT_NE(probe.find("changes mask 16400 (MF BD)"), std::string::npos) << probe;
  EXPECT_NE(probe.find("changes mask 65536 (BA)"), std::string::npos) << probe;
  EXPECT_NE(probe.find("changes mask 1048576 (BT)"), std::string::npos) << probe;
  const size_t within = probe.find("policy S000000150");
  ASSERT_NE(within, std::string::npos);
  EXPECT_NE(probe.find("changes mask 0 ()", within), std::string::npos) << probe;
  EXPECT_LT(probe.find("changes mask 0 ()", within), probe.find("policy S000000160"));
}

// What the checks make of each status change of February before anything is
// applied: the messages, the change and status masks and the codes, policy
// by policy, as `vtreprobe checks` shows them; what the run then writes for
// them is the golden of StatusChangesWriteTheirTransactionsAndMessages.
TEST_F(vtre01_inforce, TheChecksOfEachStatusChange) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  NextMonth(SourcePath("tests/data/vtre01/statuses/february.json"));
  fs::copy_file(Root() + "/EXTRACT.cnf", Data() + "/EXTRACT.cnf");
  const std::string probe = Dump({BinPath("vtreprobe"), "checks", Data(), "--extract", Data() + "/EKRE01IN.XTR",
                                  "--date", "20240229"});
  ExpectGolden(probe, "statuses/february.probe");
}

// A joint death (status 62) on the second insured of the joint policy: only
// status 66 records a joint death, so the change records nothing and fails
// nothing; the dead insured's coverage is not assembled, so February holds
// the unchanged month's renewals less that insured's (S000000130's and the
// first insured's of S000000160).
TEST_F(vtre01_inforce, AJointDeathOnTheSecondInsuredWritesNothing) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  NextMonth(SourcePath("tests/data/vtre01/statuses/joint62.json"));
  ExpectGolden(ReadFile(dir / "joint62.expected"), "statuses/joint62.expected");
  RunResult r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string errors = ReadFile(Data() + "/t$vtRE01.ERR");
  EXPECT_EQ(errors.find("S000000160"), std::string::npos) << errors;
  ExpectGolden(TxDump("n7TX0224.vtx"), "statuses/joint62.txdump");
}

}  // namespace
