// vtre01 as a user runs it: no display, a fixed clock, a company tree made
// by vtmkcompany and books made by bookgen.py; exit codes, the transaction
// database (through vttxdump), the error file and the run log checked.
#include <gtest/gtest.h>
#include <unistd.h>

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
using vttest::TempDir;
namespace fs = std::filesystem;

// Builds a fresh company folder for each test, runs the transaction program in it as a child
// process and judges the run by what it leaves behind. Unless missing input is the point, a test
// calls Book first, may then change files or settings, calls Vtre01, and last reads the dump, the
// error file or the run log. The expected exit codes are 0 for a finished run, 1 when an input
// file cannot be used, 2 for an incomplete run and 4 for a bad command line. Five tests share the
// golden skipped.txdump, so a change to it touches them all.
class TransactionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(Root(), "28", "30"));
  }
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return dir / "tree/data/01"; }
  void Book(const std::string& book) {
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), book, Data()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // bookgen.py leaves EXTRACT.cnf in the data folder with the book, but Vtre01 starts the
    // program in Root(), so the file is moved up there.
    fs::rename(Data() + "/EXTRACT.cnf", Root() + "/EXTRACT.cnf");
    // The reference files a run checks before it starts (treaties, plans,
    // rates, retention schedules): the scenario book's.
    const std::string scenario = dir / "scenario";
    // A fatal assertion inside a helper returns from that helper only; the macro makes Book stop
    // as well, before it copies from a half-made scenario tree.
    ASSERT_NO_FATAL_FAILURE(vttest::MakeScenarioTree(scenario));
    for (const char* name : {"TY", "PH", "RF", "RS"})
      fs::copy_file(scenario + "/data/01/" + name, Data() + "/" + name, fs::copy_options::overwrite_existing);
  }
  RunResult Vtre01(const std::vector<std::string>& params, const std::string& program = "vtre01") {
    std::vector<std::string> argv = {BinPath(program)};
    argv.insert(argv.end(), params.begin(), params.end());
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    return vttest::Run(argv, env, Root());
  }
  std::string RunLog() const { return ReadFile(Data() + "/log-run-01.txt"); }
  std::string LastLogLine() const {
    // Both line-end bytes are stripped first, or the text after the last newline would be empty:
    // "a\r\nb\r\n" gives "b". A log of one line has no newline left and is returned whole.
    std::string log = RunLog();
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
    const size_t at = log.find_last_of('\n');
    return at == std::string::npos ? log : log.substr(at + 1);
  }
  std::string TxDump() {
    // The name carries month and year, 0324 for the run date 20240331 that the tests pass; a test
    // for another month would need another name.
    RunResult r = vttest::Run({BinPath("vttxdump"), Data() + "/n7TX0324.vtx", "--keys", Data() + "/T$TX.Key"});
    // EXPECT rather than ASSERT, because a GoogleTest ASSERT can only be used in a function that
    // returns void.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = SourcePath("tests/data/vtre01/" + golden);
    // Setting the variable to anything, even an empty value, rewrites the golden in the source
    // tree before the comparison, which then only compares the text with itself. Leave it unset
    // for a real check.
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
    ASSERT_TRUE(vttest::Exists(path)) << path;
    EXPECT_EQ(text, ReadFile(path)) << golden;
  }
  TempDir dir;
};

TEST_F(TransactionRun, BadCommandLineExitsFour) {
  Book("program");
  // February 2024 has 29 days, the second value is a digit short, the third is not a number and
  // the last names month 13.
  for (const char* date : {"20240231", "2024033", "abcdefgh", "20241301"}) {
    RunResult r = Vtre01({"ABC", "01", "RUN", date});
    EXPECT_EQ(r.exitCode, 4) << date << r.err;
    EXPECT_NE(r.err.find("is not a date"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Vtre01({"ABC", "01", "RUN"}).exitCode, 4);
  EXPECT_EQ(Vtre01({"ABC", "01", "RUN", "20240331", "-X"}).exitCode, 4);
  // Holds after all six refused runs: the command line is judged before the key file is created.
  EXPECT_FALSE(vttest::Exists(Data() + "/T$TX.Key"));
}

TEST_F(TransactionRun, MissingExtractIsFatal) {
  // Book is not called, so the company has no extract, while the command line itself is valid.
  // That separates exit code 1 from 4.
  RunResult r = Vtre01({"ABC", "01", "RUN", "20240331"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(RunLog().find("0201"), std::string::npos) << RunLog();
  EXPECT_FALSE(vttest::Exists(Data() + "/n7TX0324.vtx"));
  EXPECT_FALSE(vttest::Exists(Data() + "/T$TX.Key"));
}

TEST_F(TransactionRun, HeaderTrailerAndSkippedRecordsGiveX1AndX9) {
  Book("program");
  const std::string before = ReadFile(Data() + "/EKRE01IN.XTR");
  RunResult r = Vtre01({"ABC", "01", "RUN", "20240331"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectGolden(TxDump(), "skipped.txdump");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "skipped.err");
  const std::string last = LastLogLine();
  EXPECT_NE(last.find("Run Time"), std::string::npos) << last;
  // The incomplete run's test looks for these same two texts and expects them present, so keep the
  // wording in both tests alike.
  EXPECT_EQ(last.find("Processing Incomplete"), std::string::npos) << last;
  EXPECT_EQ(RunLog().find("ABORT,INCOMPLETE"), std::string::npos);
  EXPECT_EQ(ReadFile(Data() + "/EKRE01IN.XTR"), before);  // no policy was finished
}

TEST_F(TransactionRun, RecordWithoutItsCarriageReturnLeavesTheRunIncomplete) {
  Book("nocr");
  RunResult r = Vtre01({"ABC", "01", "RUN", "20240331"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  const std::string err = ReadFile(Data() + "/t$vtRE01.ERR");
  // The error file has to name the policy of the damaged record, not merely report that something
  // failed.
  EXPECT_NE(err.find("E 5 P000000045000:0200"), std::string::npos) << err;
  EXPECT_NE(RunLog().find(" Processing Incomplete"), std::string::npos);
  EXPECT_NE(LastLogLine().find("ABORT,INCOMPLETE"), std::string::npos) << LastLogLine();
  const std::string dump = TxDump();
  EXPECT_NE(dump.find("X1"), std::string::npos);
  // X1 is written and X9 is not, so a database without X9 is the trace of a run that broke off.
  EXPECT_EQ(dump.find("X9"), std::string::npos) << dump;
}

TEST_F(TransactionRun, PreferredNameRunsTheSameProgram) {
  Book("program");
  // is_symlink looks at the link itself, so a separate copy of the program under this name would
  // fail the test.
  ASSERT_TRUE(fs::is_symlink(BinPath("vtre01p")));
  RunResult r = Vtre01({"ABC", "01", "RUN", "20240331"}, "vtre01p");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectGolden(TxDump(), "skipped.txdump");
}

TEST_F(TransactionRun, EngineSettingsNameOnlyFilesOfTheCompanyFolder) {
  Book("program");
  // From the data folder this path leads back to the existing extract, so the run is refused for
  // the form of the name and not because a file is missing. In these settings the value starts in
  // column 18, after the padded name.
  vttest::WriteFile(Data() + "/ENGINE.CNF", "EXTRACT          ../01/EKRE01IN.XTR\r\n");
  RunResult r = Vtre01({"ABC", "01", "RUN", "20240331"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not a plain file name"), std::string::npos) << r.err;
  EXPECT_FALSE(vttest::Exists(Data() + "/T$TX.Key"));

  // A renamed extract and a renewal file, both named in ENGINE.CNF.
  fs::rename(Data() + "/EKRE01IN.XTR", Data() + "/MONTH.XTR");
  // An empty renewal file is accepted and leaves the dump unchanged.
  vttest::WriteFile(Data() + "/RENEWALS", "");
  vttest::WriteFile(Data() + "/ENGINE.CNF", "EXTRACT          MONTH.XTR\r\nRENEWAL          RENEWALS\r\n");
  r = Vtre01({"ABC", "01", "RUN", "20240331"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ExpectGolden(TxDump(), "skipped.txdump");
}

TEST_F(TransactionRun, TrailerFileNamedInTheEngineSettings) {
  Book("program");
  // Two whole lines and a line cut short, written by bookgen.py.
  vttest::WriteFile(dir / "t.json",
                    R"({"K": 15, "C": 2, "cut": 30, "lines": [)"
                    R"({"policy": "P0001", "type": "A", "decade": "1", "kind": "V", "values": [5]},)"
                    R"({"policy": "P0002", "type": "C", "decade": "1", "kind": "V", "values": [5]},)"
                    R"({"policy": "P0003", "type": "C", "decade": "1", "kind": "V", "values": [5]}]})");
  RunResult g = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "trailer", dir / "t.json", Data() + "/TRAILERS"});
  ASSERT_EQ(g.exitCode, 0) << g.err;
  const std::string trailers = ReadFile(Data() + "/TRAILERS");
  vttest::WriteFile(Data() + "/ENGINE.CNF", "TRAILER          TRAILERS\r\nTRAILER K        15\r\nTRAILER C        2\r\n");
  RunResult r = Vtre01({"ABC", "01", "RUN", "20240331"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectGolden(TxDump(), "skipped.txdump");
  const std::string cut = "The last line of the trailer file TRAILERS is cut short";
  EXPECT_NE(r.err.find(cut), std::string::npos) << r.err;
  // First and last position agree only if the text occurs once. They would also agree if it were
  // absent, which is why its presence is checked before.
  EXPECT_EQ(r.err.find(cut), r.err.rfind(cut)) << r.err;  // once
  const std::string log = RunLog();
  EXPECT_NE(log.find(cut), std::string::npos);
  EXPECT_EQ(log.find(cut), log.rfind(cut));
  EXPECT_EQ(ReadFile(Data() + "/TRAILERS"), trailers);  // no policy finished: nothing taken up

  // A file without a line end in its first 502 bytes stops the run before anything is written.
  fs::remove(Data() + "/T$TX.Key");
  // The first run succeeded and left its results; they are cleared so that exit code 1 can only
  // come from the bad trailer file.
  vttest::ForgetTheMonthsRun(Data(), "n7TX0324.vtx");  // the month is run again on its files
  // 600 bytes without a line end are more than the 502 that are searched, so the search ends
  // without a match.
  vttest::WriteFile(Data() + "/TRAILERS", std::string(600, 'x'));
  r = Vtre01({"ABC", "01", "RUN", "20240331"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no line ended by CR LF in its first 502 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(Data() + "/TRAILERS"), std::string(600, 'x'));
}

TEST_F(TransactionRun, SpecifiedReinsuranceFileNamedInTheEngineSettings) {
  Book("program");
  // Two second-layout records written by bookgen.py, and three bytes of a cut third.
  vttest::WriteFile(dir / "r.json",
                    R"({"layout": 2, "records": [)"
                    R"({"key": "P0001     0000", "slots": [{"reinsurer": "AA", "amount": 100}]},)"
                    R"({"key": "P0002     0000", "slots": [{"reinsurer": "BB", "amount": 200}]}]})");
  RunResult g = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "rns", dir / "r.json", Data() + "/RNS.DAT"});
  ASSERT_EQ(g.exitCode, 0) << g.err;
  // With 149 bytes to a record, two records and three more bytes make 301, which is not a multiple
  // of 149.
  const std::string rns = ReadFile(Data() + "/RNS.DAT") + "abc";
  vttest::WriteFile(Data() + "/RNS.DAT", rns);
  vttest::WriteFile(Data() + "/ENGINE.CNF",
                    "RNS              RNS.DAT\r\nRNS KEY LENGTH   10\r\nRNS SUFFIX WIDTH 2\r\nRNS LAYOUT       1\r\n");
  RunResult r = Vtre01({"ABC", "01", "RUN", "20240331"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectGolden(TxDump(), "skipped.txdump");
  const std::string cut = "does not hold a whole number of 149-byte records";
  // The odd bytes bring a message on the error output and in the run log, but the run still ends
  // with 0 and leaves the file as it was.
  EXPECT_NE(r.err.find(cut), std::string::npos) << r.err;
  EXPECT_NE(RunLog().find(cut), std::string::npos);
  EXPECT_EQ(ReadFile(Data() + "/RNS.DAT"), rns);

  // A file that cannot be opened stops the run with a message.
  fs::remove(Data() + "/T$TX.Key");
  vttest::ForgetTheMonthsRun(Data(), "n7TX0324.vtx");  // the month is run again on its files
  // ENGINE.CNF still names the file. A named file that is gone stops the run, unlike one with a
  // cut last record.
  fs::remove(Data() + "/RNS.DAT");
  r = Vtre01({"ABC", "01", "RUN", "20240331"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("The specified-reinsurance file cannot be used"), std::string::npos) << r.err;
}

}  // namespace
