// A month of new business through vtre01 as a user runs it: bookgen.py
// writes a small company (plans, treaties, retention, rate tables, the month's
// extract and the cessions worked out by hand), vtmkcompany and vtrefdump
// build the tree, vtre01 runs unattended on a fixed clock. The transaction
// database, the in-force files, the error file and the run log are compared
// with reviewed goldens, and vtre01_checks.py checks the dumps against the
// generator's own figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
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

class ScenarioRun : public ::testing::Test {
 protected:
  // Month 1 also issues the policies of month 2's recapture and
  // renewal-only cases.
  void SetUp() override { Build(Root(), {"--month2-book"}); }
  // A company tree at `root`: vtmkcompany, the generator (with `more`
  // arguments), the reference files made from its operations files.
  void Build(const std::string& root, const std::vector<std::string>& more) {
    const std::string data = root + "/data/01";
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(root));
    RunResult r;
    std::vector<std::string> argv = {vttest::Python(), SourcePath("tools/bookgen.py"), "scenario", data, "--month", "1"};
    argv.insert(argv.end(), more.begin(), more.end());
    r = vttest::Run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
      r = vttest::Run({BinPath("vtrefdump"), "make", data, data + "/" + ops});
      ASSERT_EQ(r.exitCode, 0) << ops << r.err;
    }
    fs::rename(data + "/EXTRACT.cnf", root + "/EXTRACT.cnf");
  }
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return dir / "tree/data/01"; }
  RunResult Vtre01(const std::string& date, const std::string& root = "", const std::string& trace = "") {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    std::vector<std::string> argv = {BinPath("vtre01"), "ABC", "01", "RUN", date};
    if (!trace.empty()) argv.push_back(trace);
    return vttest::Run(argv, env, root.empty() ? Root() : root);
  }
  std::string Dump(const std::vector<std::string>& argv) {
    RunResult r = vttest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  std::string TxDump(const std::string& data = "", const std::string& file = "n7TX0124.vtx") {
    const std::string d = data.empty() ? Data() : data;
    return Dump({BinPath("vttxdump"), d + "/" + file, "--keys", d + "/T$TX.Key"});
  }
  std::string InforceDump(const std::string& type, const std::string& data = "") {
    const std::string d = data.empty() ? Data() : data;
    return Dump({BinPath("vtinforcedump"), "--type", type, d + "/" + type});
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
  // Every byte of `after` that differs from `before`, one line each: its
  // offset from 0, the old and the new value in hex (a size change is a
  // line of its own).
  static std::string ChangedBytes(const std::string& before, const std::string& after) {
    std::string out;
    char line[64];
    if (before.size() != after.size()) {
      std::snprintf(line, sizeof line, "size %zu %zu\n", before.size(), after.size());
      out += line;
    }
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
      if (after[i] != before[i]) {
        std::snprintf(line, sizeof line, "%zu %02X %02X\n", i, static_cast<unsigned char>(before[i]),
                      static_cast<unsigned char>(after[i]));
        out += line;
      }
    return out;
  }
  // The status bytes the run left in the trailer and RNS files, against the
  // files as they stood before it.
  struct StatusFiles {
    std::string trailer, rns;
  };
  StatusFiles ReadStatusFiles() const { return {ReadFile(Data() + "/TRAILER.TXT"), ReadFile(Data() + "/RNS.DAT")}; }
  void ExpectStatusBytes(const StatusFiles& before, const std::string& month) {
    const StatusFiles after = ReadStatusFiles();
    ExpectGolden(ChangedBytes(before.trailer, after.trailer), "scenario" + month + ".trailer");
    ExpectGolden(ChangedBytes(before.rns, after.rns), "scenario" + month + ".rns");
  }
  void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = SourcePath("tests/data/vtre01/" + golden);
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
    ASSERT_TRUE(vttest::Exists(path)) << path;
    EXPECT_EQ(text, ReadFile(path)) << golden;
  }
  // The dump's blocks, each from a line starting with `start` to the next
  // (the text before the first left out), their first line without the
  // record number.
  static std::vector<std::string> Blocks(const std::string& dump, const std::string& start) {
    std::vector<std::string> out;
    for (size_t from = 0, to; from < dump.size(); from = to + 1) {
      to = dump.find('\n', from);
      if (to == std::string::npos) to = dump.size();
      const std::string line = dump.substr(from, to - from);
      if (line.rfind(start, 0) == 0) {
        const size_t kind = line.find(' ', start.size());
        out.push_back(start + (kind == std::string::npos ? "" : line.substr(kind + 1)) + "\n");
      } else if (line.rfind("key file ", 0) == 0) {
        break;  // the key records follow the transaction records
      } else if (!out.empty()) {
        out.back() += line + "\n";
      }
    }
    return out;
  }
  // The transaction records of `policy`: its X2 records and what follows
  // each up to the next policy's X2 or the closing record.
  static std::vector<std::string> PolicyBlocks(const std::string& dump, const std::string& start,
                                               const std::string& policy) {
    std::vector<std::string> out;
    bool mine = false;
    for (const std::string& b : Blocks(dump, start)) {
      if (b.rfind(start + "X2\n", 0) == 0) mine = b.find("policy key \"" + policy + "\"") != std::string::npos;
      if (b.rfind(start + "X9\n", 0) == 0 || b.rfind(start + "X1\n", 0) == 0) mine = false;
      if (mine) out.push_back(b);
    }
    return out;
  }
  // An in-force dump without the records of `policy`.
  static std::string WithoutPolicy(const std::string& dump, const std::string& policy) {
    std::string out;
    for (const std::string& b : Blocks(dump, "Record "))
      if (b.find("key [" + policy) == std::string::npos) out += b;
    return out;
  }
  // A run with a policy that failed (in `data`) against the same run without
  // it (in `plainData`): the key files byte-equal; the transaction files
  // `file` byte-equal up to the X9, whose dumps differ only in the one line
  // `differing` ("line of the run with it | line of the run without it");
  // the in-force files alike, nothing of the policy in them.
  void ExpectTheRunWithoutIt(const std::string& data, const std::string& plainData, const std::string& file,
                             const std::string& differing) {
    EXPECT_EQ(ReadFile(data + "/T$TX.Key"), ReadFile(plainData + "/T$TX.Key"));
    const std::string mine = ReadFile(data + "/" + file), plain = ReadFile(plainData + "/" + file);
    const std::string dump = TxDump(data, file), plainDump = TxDump(plainData, file);
    const size_t at = dump.find("record length "), length = std::stoul(dump.substr(at + 14));
    ASSERT_EQ(mine.size(), plain.size());
    ASSERT_GT(mine.size(), length);
    EXPECT_EQ(mine.substr(0, mine.size() - length), plain.substr(0, plain.size() - length));
    EXPECT_NE(mine.substr(mine.size() - length), plain.substr(plain.size() - length));
    const std::vector<std::string> a = vttest::Lines(dump), b = vttest::Lines(plainDump);
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::string> found;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) found.push_back(a[i] + " | " + b[i]);
    ASSERT_EQ(found.size(), 1u) << found.size();
    EXPECT_EQ(found[0], differing);
    for (const char* type : {"PO", "RI", "RE"})
      EXPECT_EQ(InforceDump(type, data), InforceDump(type, plainData)) << type;
  }
  TempDir dir;
};

// The tests run under the name `ctest -R vtre01_scenario` selects.
using vtre01_scenario = ScenarioRun;

TEST_F(vtre01_scenario, MonthOneNewBusinessEqualsTheReviewedGoldens) {
  const StatusFiles before = ReadStatusFiles();
  ASSERT_FALSE(before.trailer.empty());
  ASSERT_FALSE(before.rns.empty());
  RunResult r = Vtre01("20240131");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectStatusBytes(before, "1");

  const std::string tx = TxDump();
  const std::string ri = InforceDump("RI");
  const std::string re = InforceDump("RE");
  ExpectGolden(tx, "scenario1.txdump");
  ExpectGolden(InforceDump("PO"), "scenario1.po");
  ExpectGolden(ri, "scenario1.ri");
  ExpectGolden(re, "scenario1.re");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "scenario1.err");
  ExpectGolden(ClosingLine(), "scenario1.log");
  ExpectGolden(ReadFile(Data() + "/expected.txt"), "scenario1.expected");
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

// The second month on the in-force files the first left: the unchanged
// policies write only the monthly premiums due (S000000130 on 10 February,
// both insureds of the joint policy S000000160 on 18 February), the new
// policy its cessions, the face decrease of S000000150 the reversal of its
// paid quarter and the quarter again at the scaled cessions, the lapse of
// S000000120 the reversal of its paid quarter, the reverse-to date of
// S000000110 a reversal at no premium and the renewal again, the renewal of
// S000000190's second policy year the recapture of the third reinsurer's
// cession and the company's retention record, and the renewal file the
// renewal of S000000200, which the extract leaves out; run again on its own
// output the month writes nothing more (the paid-to dates are current, the
// lapse and the recapture are in the records) but the reverse-to date's
// repeat.
TEST_F(vtre01_scenario, MonthTwoOnMonthOnesFilesEqualsTheReviewedGoldensAndARerunWritesNothing) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  const std::string month1 = ReadFile(Data() + "/n7TX0124.vtx");
  vttest::WriteFile(dir / "tx1.txt", TxDump());
  RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "scenario", Data(), "--month", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string extract = Data() + "/EKRE01IN.XTR";
  const std::string extractBefore = ReadFile(extract);
  const std::vector<std::string> xtrDump = {BinPath("vtxtrdump"), "--currdir", Root() + "/", extract};
  const std::string decodedBefore = Dump(xtrDump);
  const StatusFiles statusBefore = ReadStatusFiles();
  r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // The run leaves its processed marker in the extract and nothing else:
  // every byte that changed, as offset, old and new value.
  const std::string extractAfter = ReadFile(extract);
  ASSERT_EQ(extractAfter.size(), extractBefore.size());
  ExpectGolden(ChangedBytes(extractBefore, extractAfter), "scenario2.marks");
  ExpectStatusBytes(statusBefore, "2");
  EXPECT_EQ(Dump(xtrDump), decodedBefore);

  ExpectGolden(TxDump("", "n7TX0224.vtx"), "scenario2.txdump");
  ExpectGolden(InforceDump("PO"), "scenario2.po");
  ExpectGolden(InforceDump("RI"), "scenario2.ri");
  ExpectGolden(InforceDump("RE"), "scenario2.re");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "scenario2.err");
  ExpectGolden(ClosingLine(), "scenario2.log");
  ExpectGolden(ReadFile(Data() + "/expected2.txt"), "scenario2.expected");

  // The dumps against both months' figures; a premium due with another code
  // or amount fails the checker.
  const std::string tx = TxDump("", "n7TX0224.vtx");
  vttest::WriteFile(dir / "tx.txt", tx);
  vttest::WriteFile(dir / "ri.txt", InforceDump("RI"));
  vttest::WriteFile(dir / "re.txt", InforceDump("RE"));
  const std::string expected2 = ReadFile(Data() + "/expected2.txt");
  struct Case {
    std::string expected2, output;
  };
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::vector<Case> cases = {
      {expected2, "ok\n"},
      {replaced(expected2, "20240210 FO", "20240210 RL"),
       "S000000130 ZZ 150000: X4 FO premium 3240, expected first 3240 RL 3240\n"},
      {replaced(expected2, "ZZ:150000:32.40", "ZZ:150000:32.41"),
       "S000000130 ZZ 150000: X4 FO premium 3240, expected first 3240 FO 3241\n"},
      // The decreased coverage's cessions and the reversal's amounts.
      {replaced(expected2, "AA:656250:1575.00", "AA:656251:1575.00"),
       "S000000150 0 0: face 1500000 cessions [('AA', 656250), ('BB', 656250), ('ZZ', 187500)]\n"},
      {replaced(expected2, "BB:-875000:-546.00", "BB:-875000:-546.01"),
       "S000000150 BB -875000: X4 DC premium -54600, expected DC -54601\n"},
      // The recapture and the renewal-only policy's renewal, each under another code.
      {replaced(expected2, "RC CC:-250000:0.00", "RL CC:-250000:0.00"),
       "S000000190 CC -250000: X4 RC premium 0, expected RL 0\n"
       "S000000190 ZZ 250000: X4 RC premium 0, expected first 60000 first 60000 first 60000 RL 0\n"},
      {replaced(expected2, "20240220 RL", "20240220 FO"),
       "S000000200 ZZ 250000: X4 RL premium 60000, expected first 60000 FO 60000\n"
       "S000000200 AA 75000: X4 RL premium 18000, expected first 18000 FO 18000\n"
       "S000000200 BB 75000: X4 RL premium 18000, expected first 18000 FO 18000\n"},
      // The reversal to the reverse-to date takes back no premium.
      {replaced(expected2, "CC ZZ:-250000:0.00", "CC ZZ:-250000:-550.00"),
       "S000000110 ZZ -250000: X4 CC premium 0, expected CC -55000\n"},
      // A policy said to be discarded that left records.
      {replaced(expected2, "S000000210 discarded", "S000000180 discarded"),
       "S000000180: records of a discarded policy\n"},
      // The key records a roll-back keeps in the X9, miscounted.
      {replaced(expected2, "S000000210 discarded 3", "S000000210 discarded 2"),
       "X9 key records 33, key file 30, kept by roll-backs 2\n"},
      // The joint policy's second insured, priced per unit of 1 instead of 1,000.
      {replaced(expected2, "S000000160 1 20240218 FO ZZ:250000:54.00", "S000000160 1 20240218 FO ZZ:250000:54000.00"),
       "S000000160 ZZ 250000: X4 FO premium 5400, expected first 5400 first 5400 FO 5400000\n"},
  };
  for (const Case& c : cases) {
    vttest::WriteFile(dir / "expected2.txt", c.expected2);
    r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtre01_checks.py"), "--previous", dir / "tx1.txt",
                     dir / "tx.txt", dir / "ri.txt", dir / "re.txt", Data() + "/expected.txt", dir / "expected2.txt"});
    EXPECT_EQ(r.exitCode, c.output == "ok\n" ? 0 : 1) << r.out << r.err;
    EXPECT_EQ(r.out, c.output);
  }
  // A reversal larger than the piece it takes back, and key records that
  // point at the X2 of another policy.
  auto all = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
    return text;
  };
  const std::string month1Dump = ReadFile(dir / "tx1.txt");
  struct Broken {
    std::string previous, tx, output;
  };
  const std::vector<Broken> broken = {
      {all(month1Dump, "amounts 1-11 54600 ", "amounts 1-11 50000 "), tx,
       "S000000150 AA DC -875000: reversal premium -54600 reverses none of [50000]\n"
       "S000000150 BB DC -875000: reversal premium -54600 reverses none of [50000]\n"},
      {month1Dump, all(tx, "X3 sequence 1 first X2 29", "X3 sequence 1 first X2 25"),
       "key of S000000150: first X2 25 is S000000130\nkey of S000000150: first X2 25 is S000000130\n"
       "key of S000000150: first X2 25 is S000000130\n"},
  };
  ASSERT_NE(tx.find("X3 sequence 1 first X2 29"), std::string::npos);
  for (const Broken& b : broken) {
    vttest::WriteFile(dir / "tx1b.txt", b.previous);
    vttest::WriteFile(dir / "txb.txt", b.tx);
    r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtre01_checks.py"), "--previous", dir / "tx1b.txt",
                     dir / "txb.txt", dir / "ri.txt", dir / "re.txt", Data() + "/expected.txt",
                     Data() + "/expected2.txt"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.out, b.output);
  }
  // Month 1's transaction database is left as it was.
  EXPECT_EQ(ReadFile(Data() + "/n7TX0124.vtx"), month1);

  // The same month again: no transaction but those of the policy whose
  // extract still carries its reverse-to date, which repeats its reversal
  // and renewals as they were; any other transaction is a fault. A finished
  // month is not run again; the engine runs again on the files it left.
  const std::string reverseTo = "S000000110";
  const std::string ri = InforceDump("RI"), re = InforceDump("RE");
  const StatusFiles statusAgain = ReadStatusFiles();
  ASSERT_EQ(Vtre01("20240229").exitCode, 1);
  vttest::ForgetTheMonthsRun(Data(), "n7TX0224.vtx");
  r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string again = TxDump("", "n7TX0224.vtx");
  const std::vector<std::string> repeated = PolicyBlocks(again, "record ", reverseTo);
  EXPECT_FALSE(repeated.empty()) << again;
  EXPECT_EQ(repeated, PolicyBlocks(tx, "record ", reverseTo));
  // The records but the X1, the X9 and the repeat.
  EXPECT_EQ(Blocks(again, "record ").size(), repeated.size() + 2) << again;
  EXPECT_EQ(WithoutPolicy(InforceDump("RI"), reverseTo), WithoutPolicy(ri, reverseTo));
  EXPECT_EQ(WithoutPolicy(InforceDump("RE"), reverseTo), WithoutPolicy(re, reverseTo));
  // Its 1051 for each of its three cessions and its 1064, and the failing
  // policy's 0010 again (it failed, so its extract records are not marked).
  const std::string errors = ReadFile(Data() + "/t$vtRE01.ERR");
  const std::string failing = "E 3 S000000210A:0010 ";
  size_t lines = 0;
  for (size_t from = 0, to; (to = errors.find('\n', from)) != std::string::npos; from = to + 1, ++lines)
    EXPECT_TRUE(errors.substr(from, to - from).find(reverseTo) != std::string::npos ||
                errors.substr(from, to - from).rfind(failing, 0) == 0)
        << errors;
  EXPECT_EQ(lines, 5u) << errors;
  EXPECT_EQ(ChangedBytes(statusAgain.trailer, ReadStatusFiles().trailer), "");
  EXPECT_EQ(ChangedBytes(statusAgain.rns, ReadStatusFiles().rns), "");
}

// The recapture by term with the extract's change date on the renewal's
// start instead of its date: the cession is recaptured all the same, but no
// retention record of the company follows and the cession keeps its
// reinsurer's code.
TEST_F(vtre01_scenario, ARecaptureOffTheExtractsChangeDateWritesNoRetentionRecord) {
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "scenario", Data(), "--month", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const size_t length = 142;  // the scenario's record, CR LF included
  std::string extract = ReadFile(Data() + "/EKRE01IN.XTR");
  const size_t at = extract.find("S000000190");
  ASSERT_NE(at, std::string::npos);
  const size_t date = extract.find("20250215", at);
  ASSERT_LT(date, at + length);
  extract.replace(date, 8, "20240215");
  vttest::WriteFile(Data() + "/EKRE01IN.XTR", extract);
  r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::vector<std::string> pieces;  // reinsurer, reason and code of the policy's X4s
  const std::string tx = TxDump("", "n7TX0224.vtx");
  for (size_t x4 = tx.find(" X4\n"); x4 != std::string::npos; x4 = tx.find(" X4\n", x4 + 1)) {
    const size_t end = tx.find("\nrecord ", x4);
    const std::string record = tx.substr(x4, end - x4);
    if (record.find("policy key \"S000000190\"") == std::string::npos) continue;
    const size_t number = record.find("number 1 \""), codes = record.find("numbers 2 3 ");
    pieces.push_back(record.substr(number + 10, 2) + " " + record.substr(codes + 12, 9));
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"ZZ \"RL\" \"RL\"", "CC \"TR\" \"RC\""}));
  EXPECT_NE(ReadFile(Data() + "/t$vtRE01.ERR").find("S000000190000:1122 Recapture by term"), std::string::npos);
  const std::string re = InforceDump("RE");
  const size_t cession = re.find("key [S000000190            0    0 2]");
  ASSERT_NE(cession, std::string::npos);
  EXPECT_EQ(re.substr(re.find("CedingCompanyCode: ", cession), 23), "CedingCompanyCode: [CC]");
  EXPECT_EQ(re.substr(re.find("Status: ", cession), 10), "Status: 0B");
}

// The checker finds what it is there to find: a changed cession and a
// changed X9 count each fail it.
TEST_F(vtre01_scenario, TheCheckerRejectsAChangedCessionOrCount) {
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
      {replaced(tx, "numbers 1-3 10 11 28", "numbers 1-3 10 11 27"), expected, "X9 count of X4 27, records 28"},
      // A quarterly cession's premium: 60.00 a year x 0.26.
      {tx, replaced(expected, "AA:25000:60.00", "AA:25000:61.00"),
       "S000000120 AA 25000: X4 NB premium 1560, expected first 1586"},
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

// A policy that fails after its base coverage's records were written (its
// rider's amount at risk runs past the trailer: 0502 at level 3) is rolled
// back: the run equals a run without it, but for the X9 counts a roll-back
// keeps.
TEST_F(vtre01_scenario, AFailingPolicyIsRolledBackToTheRunWithoutIt) {
  const std::string failing = dir / "failing";
  const std::string data = failing + "/data/01";
  Build(failing, {"--failing", "--month2-book"});
  const std::string trailer = ReadFile(data + "/TRAILER.TXT");
  ASSERT_EQ(Vtre01("20240131", failing, "-T:S000000131:S000000139").exitCode, 0);
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);

  const std::string errors = ReadFile(data + "/t$vtRE01.ERR");
  EXPECT_NE(errors.find("E 3 S000000135000:0502 Amount at risk extended past the trailer"), std::string::npos)
      << errors;
  // The policy's base coverage had been written before it failed.
  const std::string trace = ReadFile(data + "/t$vtRE01.TRC");
  EXPECT_NE(trace.find("S0000001350:20999 Cession transaction [ABCWL     ] NB|NB|BB"), std::string::npos) << trace;
  // Policies, shares set up, shares ceded elsewhere, key records, rolled back.
  ExpectTheRunWithoutIt(data, Data(), "n7TX0124.vtx",
                        "  three-byte numbers 9 31 19 25 1 |   three-byte numbers 9 28 17 22 0");

  // Its trailer line not taken up.
  EXPECT_EQ(ReadFile(data + "/TRAILER.TXT"), trailer);
}

// A month whose sums pass 32 bits: 80 annual policies of 30,000,000 cede
// 2,400,000,000 of face in all. The run completes (exit 0) and ends with its
// X9, whose 32-bit field for that sum (bytes 42-45) holds its low 32 bits;
// the error file has one warning for the sum and the run log its full
// value.
TEST_F(vtre01_scenario, SumsPast32BitsStillEndWithTheClosingRecord) {
  const std::string large = dir / "large";
  const std::string data = large + "/data/01";
  ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(large));
  RunResult r = vttest::Run(
      {vttest::Python(), SourcePath("tools/bookgen.py"), "largefaces", data, "--policies", "80", "--face", "30000000"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
    r = vttest::Run({BinPath("vtrefdump"), "make", data, data + "/" + ops});
    ASSERT_EQ(r.exitCode, 0) << ops << r.err;
  }
  fs::rename(data + "/EXTRACT.cnf", large + "/EXTRACT.cnf");
  EXPECT_EQ(ReadFile(data + "/sums.txt"), "face 2400000000\n");

  r = Vtre01("20240131", large);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string tx = ReadFile(data + "/n7TX0124.vtx");
  const std::string dump = TxDump(data);
  const size_t at = dump.find("record length "), length = std::stoul(dump.substr(at + 14));
  ASSERT_GT(tx.size(), length);
  ASSERT_EQ(tx.size() % length, 0u);
  const std::string x9 = tx.substr(tx.size() - length);
  EXPECT_EQ(x9[0], 'I');
  uint32_t stored = 0;
  for (int k = 3; k >= 0; --k) stored = (stored << 8) | static_cast<uint8_t>(x9[static_cast<size_t>(41 + k)]);
  EXPECT_EQ(static_cast<int32_t>(stored), static_cast<int32_t>(int64_t{2400000000} - (int64_t{1} << 32)));
  // X2, X3 and X4 records; policies, shares, ceded elsewhere, key records.
  EXPECT_NE(dump.find("  numbers 1-3 80 80 240\n  number 4 " + std::to_string(tx.size() / length - 1) + "\n"),
            std::string::npos)
      << dump.substr(dump.rfind("record "));
  EXPECT_NE(dump.find("  three-byte numbers 80 240 160 240 0\n"), std::string::npos);

  ExpectGolden(ReadFile(data + "/t$vtRE01.ERR"), "largefaces.err");
  const std::string log = ReadFile(data + "/log-run-01.txt");
  EXPECT_NE(log.find("Closing record number 5 (X4 transaction amount 1): the run's sum 2400000000 does not fit 32 "
                     "bits; its low 32 bits stored, -1894967296"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("ABORT"), std::string::npos) << log;
  EXPECT_EQ(log.find("Incomplete"), std::string::npos) << log;
}

// Month 2 with a new joint policy that fails at level 3 after both
// insureds' base coverages were written (the second insured's rider names a
// premium table the rate file lacks: 0010) equals month 2 without it, but
// for the counts the roll-back keeps (shares, shares ceded elsewhere, key
// records, policies rolled back); the checker of the month-2 goldens checks
// that it left no record.
TEST_F(vtre01_scenario, AFailingPolicyOfMonthTwoIsDiscardedToTheMonthWithoutIt) {
  const std::string plain = dir / "plain";
  const std::string plainData = plain + "/data/01";
  Build(plain, {"--month2-book"});
  ASSERT_EQ(Vtre01("20240131").exitCode, 0);
  ASSERT_EQ(Vtre01("20240131", plain).exitCode, 0);
  for (const auto& [data, more] : {std::pair<std::string, std::string>{Data(), ""}, {plainData, "--without-failing"}}) {
    std::vector<std::string> argv = {vttest::Python(), SourcePath("tools/bookgen.py"), "scenario", data, "--month", "2"};
    if (!more.empty()) argv.push_back(more);
    RunResult r = vttest::Run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  ASSERT_NE(ReadFile(Data() + "/EKRE01IN.XTR").find("S000000210"), std::string::npos);
  ASSERT_EQ(ReadFile(plainData + "/EKRE01IN.XTR").find("S000000210"), std::string::npos);
  ASSERT_EQ(Vtre01("20240229").exitCode, 0);
  ASSERT_EQ(Vtre01("20240229", plain).exitCode, 0);

  const std::string errors = ReadFile(Data() + "/t$vtRE01.ERR");
  EXPECT_NE(errors.find("E 3 S000000210A:0010 Value corrected: [MISADB    ] <NOYRT MN01        > TY=[MIS00ZZ01] "
                        "Premium Table:YRT Rate Scale"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("S000000210", errors.find("S000000210") + 1), std::string::npos) << errors;
  // Policies, shares set up, shares ceded elsewhere, key records, rolled back.
  ExpectTheRunWithoutIt(Data(), plainData, "n7TX0224.vtx",
                        "  three-byte numbers 9 39 23 33 1 |   three-byte numbers 9 33 19 30 0");
}

}  // namespace
