// The monthly runs over the main menu's units, with the stand-ins of the
// run fixture (tests/programs/vtre05_runfixture.h).
#include <QTimer>

#include <functional>

#include "programs/vtre05_runfixture.h"

namespace {

namespace fs = std::filesystem;
using vtre05test::FileSize;
using vtre05test::ReplaceAll;
using vtre05test::Sequencer;

using Names = std::vector<std::string>;

TEST_F(Sequencer, FullRunCallsEveryStepInOrder) {
  RunCurrentCompany();
  const std::string golden = vttest::SourcePath("tests/data/vtre05/fullrun-calls.txt");
  // With VT_UPDATE_GOLDEN set the recorded calls become the new golden file, so the comparison
  // below then passes whatever the run did. The changed file has to be read through before it is
  // kept.
  if (std::getenv("VT_UPDATE_GOLDEN")) vttest::WriteFile(golden, Calls());
  EXPECT_EQ(Calls(), vttest::ReadFile(golden));
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back(), "Box||Transactions Valuation  completed|OK");
  EXPECT_EQ(Boxes().size(), 1u);
  const std::string log = RunLogText();
  // Each search starts where the last line was found, so the lines must appear in this order. A
  // missing line leaves the position alone and does not make the later ones fail as well.
  size_t at = 0;
  for (const char* line : {"Sorted the REFile", "CheckRE01: Final Record is type 9 (as expected).",
                           "Successful Processing of RE01.", "After check of Processing completion after Sort"}) {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
  // This message belongs to a key file dated differently from the run; here both dates are 31
  // January 2024.
  EXPECT_EQ(log.find("N7FileDate"), std::string::npos);
  EXPECT_NE(log.find("Seeking location 20240131 on file " + dataDir + "N7TX0124.VTX on file dated 31-Jan-2024"),
            std::string::npos);
  EXPECT_NE(log.find("After  TX.Readrecord.  Record type is  73"), std::string::npos);
  EXPECT_FALSE(fs::exists(dataDir + "T$POOut.IDX"));
  // The sorted index holds one 16-byte key for each of the 500 policies: 500 * 16 = 8000. The
  // unsorted extract it was made from must be gone by the end of the run.
  EXPECT_EQ(FileSize(dataDir + "T$POSrt.IDX"), 8000);
  EXPECT_EQ(fs::current_path().string() + "/", work + "/");
}

struct RunCase {
  std::string title;
  std::function<void(Sequencer&)> prepare;
  // The programs that really started, in order. One that is missing from disk leaves no entry here
  // and shows up in the box text instead.
  Names programs;
  Names boxes;  // the folders written as <tree>, <dir> and <bin> (beside the test program)
  std::vector<std::string> logLines;
  std::vector<std::string> absentLines = {};
};

// The run log's line and the box's reason for a step that stopped the run.
const std::string kLog = "<tree>/data/01/log-cf1-01.txt";
// Used for programs that are looked for in several folders. The sort and EKXX02 are expected in
// the master folder alone, so their messages name just <tree>/.
const std::string kNotBeside = " is not in <tree>/ (the master folder), <bin> (beside the main menu) and the folders of PATH.";

TEST_F(Sequencer, RunsThatStopOrSkipSteps) {
  // The same sort program serves both halves: it sorts the transactions as the third call and the
  // policy index as the sixth. The second name marks which of the two a list means.
  const std::string sortPO = "vtXX04p";
  const Names full = {"EKRE03", "EKRE01", "vtXX04p", "EKRE02", "EKXX02", sortPO, "EKVL01", "EKVL03", "EKVL02"};
  // Ends in a line break because the reason follows in the same box. A stopped run shows one box
  // with both parts, not two boxes.
  const std::string trxFailed = "Box||Transactions  failed to complete\n";
  // Left open after "ended " so that each case can add the status found in the log, such as
  // "Aborted" or "Processing Incomplete".
  const std::string ekre01Stopped = "Step 2 of the transaction run (the transactions) stopped the run: <dir>/bin/EKRE01 "
                                    "(for EKRE01.EXE) ended ";
  const std::string sortMissing =
      "Step 3 of the transaction run (the sort) could not be started: vtXX04p.EXE is not in <tree>/.";
  // Step 1 is the one step whose failure does not end the run. This reason is kept until the end
  // and then turns an otherwise complete run into a failed one.
  const std::string ekre03Missing = "Step 1 of the transaction run could not be started: EKRE03.EXE" + kNotBeside;
  // The same sentence is expected in the box and in the run log, so both must come from one text.
  const std::string notX9 =
      "Step 4 of the transaction run (the check of the transaction database) found that the transaction database "
      "<tree>/data/01/N7TX0124.VTX does not end with its closing record (type 9): the transactions did not complete.";
  std::vector<RunCase> cases = {
      // A step that stops the run: one box, no later step, the log says which step and why.
      {"EKRE01 aborted", [](Sequencer&) { setenv("VT_ABORT", "EKRE01", 1); }, {"EKRE03", "EKRE01"},
       {trxFailed + ekre01Stopped + "\"Aborted\" in " + kLog + ".|OK"}, {ekre01Stopped + "\"Aborted\""}},
      {"EKRE01 incomplete", [](Sequencer&) { setenv("VT_INCOMPLETE", "EKRE01", 1); }, {"EKRE03", "EKRE01"},
       {trxFailed + ekre01Stopped + "\"Processing Incomplete\" in " + kLog + ".|OK"}, {}},
      // A fatal message writes its text after the closing line: the closing line decides.
      {"EKRE01 incomplete, its message after the closing line",
       [](Sequencer&) {
         setenv("VT_INCOMPLETE", "EKRE01", 1);
         // Both variables are needed: the first makes the closing line say incomplete, the second
         // adds text after it. A test that looked at just the last line of the log would miss the
         // failure.
         setenv("VT_LATE_MESSAGE", "EKRE01", 1);
       },
       {"EKRE03", "EKRE01"}, {trxFailed + ekre01Stopped + "\"Processing Incomplete\" in " + kLog + ".|OK"}, {}},
      // A clean closing line with a message after it that holds "ABORT": the run goes on.
      {"EKRE01 clean, its message after the closing line", [](Sequencer&) { setenv("VT_LATE_MESSAGE", "EKRE01", 1); },
       full, {"Box||Transactions Valuation  completed|OK"}, {}},
      // A program a signal ends writes no closing line: the run stops all the same.
      {"EKRE01 ended by a signal", [](Sequencer&) { setenv("VT_CRASH", "EKRE01", 1); }, {"EKRE03", "EKRE01"},
       {trxFailed + "Step 2 of the transaction run (the transactions) stopped the run: <dir>/bin/EKRE01 was ended by "
                    "signal 6 before it finished.|OK"},
       {}},
      {"EKRE01 missing", [](Sequencer& s) { fs::remove(s.bin + "/EKRE01"); }, {"EKRE03"},
       {trxFailed + "Step 2 of the transaction run (the transactions) could not be started: EKRE01.EXE" + kNotBeside +
        "|OK"},
       {"Step 2 of the transaction run (the transactions) could not be started"}},
      // The run does not wait on step 1: it goes on, and ends failed naming it.
      {"EKRE03 missing", [](Sequencer& s) { fs::remove(s.bin + "/EKRE03"); },
       {"EKRE01", "vtXX04p", "EKRE02", "EKXX02", sortPO, "EKVL01", "EKVL03", "EKVL02"},
       {"Box||Transactions Valuation  failed to complete\n" + ekre03Missing + "|OK"}, {ekre03Missing}},
      // As in the demo: nothing but the suite's own programs.
      {"EKRE03 and the sort missing",
       [](Sequencer& s) {
         // Two failures meet in one box: the missing sort, which stopped the run, comes first, and
         // the step 1 failure noted earlier follows on its own line.
         fs::remove(s.bin + "/EKRE03");
         fs::remove(SysDir + "vtXX04p");
       },
       {"EKRE01"}, {trxFailed + sortMissing + "\n" + ekre03Missing + "|OK"}, {sortMissing}, {"Sorted the REFile"}},
      {"sort missing", [](Sequencer&) { fs::remove(SysDir + "vtXX04p"); }, {"EKRE03", "EKRE01"},
       {trxFailed + sortMissing + "|OK"}, {sortMissing},
       {"Sorted the REFile", "CheckRE01", "RunTimeError after RE01."}},
      {"sort aborted", [](Sequencer&) { setenv("VT_ABORT", "vtXX04p", 1); }, {"EKRE03", "EKRE01", "vtXX04p"},
       {trxFailed +
        "Step 3 of the transaction run (the sort) stopped the run: <tree>/vtXX04p (for vtXX04p.EXE) ended "
        "\"Aborted\" in " + kLog + ".|OK"},
       {"Step 3 of the transaction run (the sort) stopped the run"}, {"Sorted the REFile"}},
      // The sort ran but left no sorted key file: the same box, not a fatal stop.
      {"no sorted key file", [](Sequencer& s) { fs::remove_all(s.txdb); },
       {"EKRE03", "EKRE01", "vtXX04p"},
       {trxFailed +
        "Step 4 of the transaction run (the check of the transaction database) found no sorted transaction key file "
        "M$TX.KEY in <tree>/data/01/.|OK"},
       {"Sorted the REFile", "found no sorted transaction key file"}},
      {"EKRE02 missing", [](Sequencer& s) { fs::remove(s.bin + "/EKRE02"); }, {"EKRE03", "EKRE01", "vtXX04p"},
       {trxFailed + "Step 5 of the transaction run could not be started: EKRE02.EXE" + kNotBeside + "|OK"},
       {"Successful Processing of RE01."}},
      {"reprint",
       [](Sequencer& s) {
         // The database of the month's earlier run is there.
         for (const auto& f : fs::directory_iterator(s.txdb))
           fs::copy_file(f.path(), s.dataDir + f.path().filename().string());
         // Mode 3 skips EKRE03, EKRE01 and the sort and starts at the check of the database, which
         // is why the month's files are copied in first. Valuation mode 1 leaves the valuation
         // out, so EKRE02 is the sole program started.
         MenuRun.RunOptions.TrxMode = 3;
         MenuRun.RunOptions.ValMode = 1;
       },
       {"EKRE02"}, {"Box||Transactions  completed|OK"},
       {"CheckRE01: Final Record is type 9 (as expected).", "Successful Processing of RE01.",
        "ProcessingIsIncomplete after sort! This is a problem."}},
      // A reprint with no database of the month: the box, not a fatal stop.
      {"reprint without a database",
       [](Sequencer&) {
         // The same modes as the reprint above, but without the copied database. The check of step
         // 4 still runs when steps 1 to 3 are skipped, so the run ends there with no program
         // started.
         MenuRun.RunOptions.TrxMode = 3;
         MenuRun.RunOptions.ValMode = 1;
       },
       {}, {trxFailed + "Step 4 of the transaction run (the check of the transaction database) found no sorted "
                        "transaction key file M$TX.KEY in <tree>/data/01/.|OK"},
       {}},
      {"nothing to run",
       [](Sequencer&) {
         // Transaction mode 2 and valuation mode 1 each switch their half off. The run still ends
         // with a completed box, whose text then names neither half.
         MenuRun.RunOptions.TrxMode = 2;
         MenuRun.RunOptions.ValMode = 1;
       },
       {}, {"Box|| completed|OK"}, {}},
      {"last record not an X9", [](Sequencer& s) { s.MakeDatabase("notx9", 20240131, "N7TX0124.VTX"); },
       {"EKRE03", "EKRE01", "vtXX04p"}, {trxFailed + notX9 + "|OK"},
       {"CheckRE01: Final record is not type 9.  RE01 did not complete.",
        "RunTimeError after RE01.  This is a problem!", notX9}},
      // The reader reports the lone X9's numbers as a version it does not know.
      {"only an X9", [](Sequencer& s) { s.MakeDatabase("onlyx9", 20240131, "N7TX0124.VTX"); },
       {"EKRE03", "EKRE01", "vtXX04p"},
       {"Box||The CF.TransactionFileVersion is currently defined through Version 4.  CF is coded as 10.  Running "
        "as if Version 4|OK",
        trxFailed + notX9 + "|OK"},
       {"CheckRE01: Final record is not type 9.  RE01 did not complete."}},
      {"old key file", [](Sequencer& s) { s.MakeDatabase("oldkey", 20240131, "N7TX0124.VTX"); }, full,
       {"Box||Transactions Valuation  completed|OK"}, {"CheckRE01: Final Record is type 9 (as expected)."}},
      {"key file of another date", [](Sequencer& s) { s.MakeDatabase("good", 20231231, "N7TX1223.VTX"); }, full,
       {"Box||Transactions Valuation  completed|OK"},
       {"CheckRE01: N7FileDate <> Input ReportDate <31-Dec-23><31-Jan-24",
        "Seeking location 20231231 on file", "CheckRE01: Final Record is type 9 (as expected)."}},
      {"EKVL01 aborted", [](Sequencer&) { setenv("VT_ABORT", "EKVL01", 1); },
       {"EKRE03", "EKRE01", "vtXX04p", "EKRE02", "EKXX02", sortPO, "EKVL01"},
       {"Box||Valuation  failed to complete\nStep 3 of the valuation run (the valuation) stopped the run: "
        "<dir>/bin/EKVL01 (for EKVL01.EXE) ended \"Aborted\" in " + kLog + ".|OK"},
       {}},
      {"EKXX02 missing", [](Sequencer&) { fs::remove(SysDir + "EKXX02"); }, {"EKRE03", "EKRE01", "vtXX04p", "EKRE02"},
       {"Box||Valuation  failed to complete\nStep 1 of the valuation run (the policy index extract) could not be "
        "started: EKXX02.EXE is not in <tree>/.|OK"},
       {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The framework has already called SetUp once and will call TearDown once more at the end, so
    // the pair is called in this order to keep them balanced. The pair must also clear the
    // variables a case sets: the clean EKRE01 case follows one that set VT_INCOMPLETE.
    TearDown();
    SetUp();
    c.prepare(*this);
    RunCurrentCompany();
    EXPECT_EQ(Programs(), c.programs);
    EXPECT_EQ(Boxes(), c.boxes);
    std::string log = RunLogText();
    // The log is read raw, so its real paths are turned into the placeholders of the table here.
    // The boxes are compared directly, which means Boxes() must already deliver them with
    // placeholders.
    ReplaceAll(log, tree, "<tree>");
    ReplaceAll(log, dir.path(), "<dir>");
    ReplaceAll(log, platform::ProgramDirectory(), "<bin>");
    // The whole log is printed when a line is missing, since the reason is usually found in what
    // was written in its place.
    for (const auto& line : c.logLines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    for (const auto& line : c.absentLines) EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    // The transaction half always ends in the start directory.
    EXPECT_EQ(fs::current_path().string() + "/", work + "/");
  }
}

// The answer goes to the report step's fourth letter and, as "-REPLACE", to
// the transaction run, which otherwise refuses a month that finished.
TEST_F(Sequencer, SameDateAsTheLastRunAsksToReplaceHistory) {
  for (const std::string answer : {"No", "Yes"}) {
    SCOPED_TRACE(answer);
    TearDown();
    SetUp();
    // Equal prior and run dates are what brings up the question. Valuation mode 1 keeps the run to
    // the transaction half, where the answer is used.
    MenuRun.PriorDate = MenuRun.RunDate;
    MenuRun.RunOptions.ValMode = 1;
    ui->answers = {answer};
    RunCurrentCompany();
    ASSERT_GE(ui->log.size(), 1u);
    // The question must be the first box, before any step has started, because EKRE01 already
    // needs the answer among its arguments.
    EXPECT_EQ(ui->log.front(), "Box||Replace History?|" + answer);
    const std::string text = vttest::ReadFile(calls);
    // The letters are NYYNS for No and NYYYS for Yes. The other four must not change with the
    // answer.
    EXPECT_NE(text.find("EKRE02\n" + tree + "\nABC\n01\nCF1\nNYY" + (answer == "No" ? "N" : "Y") + "S\n--"),
              std::string::npos)
        << text;
    // The closing "--" ends the argument list, so the pattern also proves an absence: for No
    // nothing may follow the date 20240131, for Yes exactly one "-REPLACE" line does.
    EXPECT_NE(text.find("EKRE01\n" + tree + "\nABC\n01\nCF1\n20240131\n" + (answer == "No" ? "" : "-REPLACE\n") + "--"),
              std::string::npos)
        << text;
  }
}

TEST_F(Sequencer, PreferredProgramInTheMasterDirectory) {
  fs::copy_file(vttest::SourcePath("tests/programs/vtre05runstandin"), tree + "/vtRE01P");
  MenuRun.RunOptions.ValMode = 1;
  RunCurrentCompany();
  EXPECT_EQ(Programs(), (Names{"EKRE03", "vtRE01P", "vtXX04p", "EKRE02"}));
  // The replacement gets the same arguments in the same order as EKRE01 would.
  EXPECT_NE(vttest::ReadFile(calls).find("vtRE01P\n" + tree + "\nABC\n01\nCF1\n20240131\n--"), std::string::npos);
  EXPECT_EQ(Boxes().back(), "Box||Transactions  completed|OK");
  // There is no such replacement for EKRE03 in the folder, so the answer is an empty string and
  // the normal program is used.
  EXPECT_EQ(PreferredProgram("EKRE03.EXE"), "");
  EXPECT_EQ(PreferredProgram("EKRE01.EXE"), tree + "/vtRE01P");
}

TEST_F(Sequencer, HaltDuringAStepSkipsTheLaterOnes) {
  MenuRun.RunOptions.TrxMode = 2;
  // Keeps EKVL01 running for a while so that the halt arrives during the step and not between two
  // steps.
  setenv("VT_SLEEP_NAME", "EKVL01", 1);
  setenv("VT_SLEEP", "1", 1);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!fs::exists(calls + ".EKVL01.pid")) return;
    poll.stop();
    CancelRun();  // the "HALT!" item
  });
  poll.start(20);
  RunCurrentCompany();
  EXPECT_EQ(Programs(), (Names{"EKXX02", "vtXX04p", "EKVL01"}));
  // A halt by the user gives the failed box without a reason line, unlike a step that stopped by
  // itself.
  EXPECT_EQ(Boxes(), (Names{"Box||Valuation  failed to complete|OK"}));
}

TEST_F(Sequencer, ThePolicyIndexSortRunsOnlyWhenOutOfDate) {
  const std::string companyDir = dataDir;
  // The index has a 50-byte header and 500 entries of 22 bytes, 11050 bytes in all. With 16-byte
  // keys a complete sorted file is therefore 500 * 16 = 8000 bytes.
  EXPECT_EQ(FileSize(dataDir + "PO.idx"), 50 + 22 * 500);
  EXPECT_EQ(PolicyKeyLength(), 16);
  // The content is just zero bytes, so the file counts as up to date by its size and not by what
  // it holds.
  vttest::WriteFile(dataDir + "T$POSrt.IDX", std::string(8000, '\0'));
  EXPECT_TRUE(SortedIndexMatches(companyDir, "T$POSrt.IDX"));
  // No such file exists at this point, and a missing file must count as out of date.
  EXPECT_FALSE(SortedIndexMatches(companyDir, "T$POOut.IDX"));
  MenuRun.RunOptions.TrxMode = 2;
  RunCurrentCompany();
  // With a matching sorted index both the extract EKXX02 and the sort are skipped, and the
  // valuation starts at once with EKVL01.
  EXPECT_EQ(Programs(), (Names{"EKVL01", "EKVL03", "EKVL02"}));
  // The valuation's arguments: the run date, " YIY", the letters.
  const std::string text = vttest::ReadFile(calls);
  EXPECT_NE(text.find("EKVL03\n" + work + "\nABC\n01\nCF1\n20240131\nYIY\n--"), std::string::npos) << text;
  EXPECT_NE(text.find("EKVL02\n" + work + "\nABC\n01\nCF1\n20240131\nNYRSS\n--"), std::string::npos) << text;

  // Sizes that differ by more than a byte write a closing entry.
  struct SizeCase {
    int64_t in, out;
    bool message;
  };
  // The tolerance works in both directions: 10000 to 10001 and 10001 to 10000 are quiet, 10000 to
  // 10002 is reported. An empty input is no exception: 0 to 0 is quiet, 0 to 2 is not.
  for (const SizeCase& c : {SizeCase{10000, 10001, false}, SizeCase{10000, 10002, true},
                            SizeCase{10001, 10000, false}, SizeCase{0, 0, false}, SizeCase{0, 2, true}}) {
    SCOPED_TRACE(std::to_string(c.in) + " " + std::to_string(c.out));
    // The log is removed for each case so that the search below can find just the entry written by
    // this call.
    fs::remove(runLog);
    vttest::WriteFile(companyDir + "T$POOut.IDX", std::string(c.in, 'x'));
    vttest::WriteFile(companyDir + "T$POSrt.IDX", std::string(c.out, 'y'));
    CheckSortSizes("T$POOut.IDX", "T$POSrt.IDX", companyDir);
    const std::string expected = "Sort of T$POOut.IDX size:" + std::to_string(c.in) + " to T$POSrt.IDX size:" +
                                 std::to_string(c.out) + " did not complete properly.";
    EXPECT_EQ(RunLogText().find(expected) != std::string::npos, c.message);
  }
}

TEST_F(Sequencer, ASortThatLosesRecordsFailsTheValuation) {
  MenuRun.RunOptions.TrxMode = 2;
  // The sorted file becomes 8000 + 16 = 8016 bytes, or 501 keys for 500 policies. That is beyond
  // the one-byte tolerance, and the valuation must not start on such an index.
  setenv("VT_SORT_EXTRA", "16", 1);  // one record more than the extract
  RunCurrentCompany();
  EXPECT_EQ(Programs(), (Names{"EKXX02", "vtXX04p"}));
  EXPECT_NE(RunLogText().find("Sort of T$POOut.IDX size:8000 to T$POSrt.IDX size:8016 did not complete properly."),
            std::string::npos);
  // The extract is deleted even though the sort failed, so no half-finished input is left for the
  // next run.
  EXPECT_FALSE(fs::exists(dataDir + "T$POOut.IDX"));
  EXPECT_EQ(Boxes(), (Names{"Box||Valuation  failed to complete\nStep 2 of the valuation run (the sort of the policy "
                             "index) did not complete: <tree>/data/01/T$POSrt.IDX does not hold one record for each "
                             "key of PO.IDX.|OK"}));
  const std::string text = vttest::ReadFile(calls);
  // The record length given to the sort, 16, is the policy key length. If the two differed, the
  // size check after the sort would compare against the wrong total.
  EXPECT_NE(text.find("vtXX04p\n" + work + "\nABC\n01\nCF1\n-i:T$POOut.IDX\n-o:T$POSrt.IDX\n-r:16\n-x:T$\n-c:1:12:a\n--"),
            std::string::npos)
      << text;
}

TEST_F(Sequencer, RetentionRun) {
  struct Case {
    bool sameAsProposed;
    std::string capacity;
    std::string calls;
  };
  // The first argument of EKRM01 depends on the flag: "1" when it is true, the run date 20240131
  // when it is false. A capacity name of blanks counts as none, and the sort then gets the default
  // name pattern.
  const std::vector<Case> cases = {
      {true, "CAPACITY.TXT",
       "vtXX04p\n<work>\nABC\n01\nCF1\n-i:CAPACITY.TXT\n-f:PolSPJ\n--\n"
       "EKRM01\n<work>\nABC\n01\nCF1\n1\n--\nEKRM02\n<work>\nABC\n01\nCF1\n20240131\n--\n"},
      {false, "   ",
       "vtXX04p\n<work>\nABC\n01\nCF1\n-i:N\xFD--MMYY.VTX\n-f:PolSPJ\n--\n"
       "EKRM01\n<work>\nABC\n01\nCF1\n20240131\n--\nEKRM02\n<work>\nABC\n01\nCF1\n20240131\n--\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    TearDown();
    SetUp();
    Log.Open(dataDir + "Log.VTX");
    CF.Calc.CapacityFileName = c.capacity;
    // One switch for each of the three programs: the sort, EKRM01 and EKRM02. With all three on,
    // the test sees the complete sequence.
    MenuRun.RunOptions.RMSortFile = 1;
    MenuRun.RunOptions.RMCreateDatabase = 1;
    MenuRun.RunOptions.RMReports = 1;
    ProcessRetention(c.sameAsProposed);
    std::string expected = c.calls;
    ReplaceAll(expected, "<work>", work);
    // The whole call file is compared, so an extra program or argument fails the test just as a
    // missing one does.
    EXPECT_EQ(vttest::ReadFile(calls), expected);
    EXPECT_EQ(Boxes(), (Names{"Box||Retention Management  completed|OK"}));
  }
  // A capacity sort that cannot start stops the retention run.
  TearDown();
  SetUp();
  fs::remove(SysDir + "vtXX04p");
  MenuRun.RunOptions.RMSortFile = 1;
  MenuRun.RunOptions.RMCreateDatabase = 1;
  MenuRun.RunOptions.RMReports = 1;
  ProcessRetention(true);
  // The sort is the first step, and EKRM01 must not build its database from an unsorted capacity
  // file, so nothing at all is started.
  EXPECT_EQ(Programs(), Names{});
  EXPECT_EQ(Boxes(), (Names{"Box||Retention Management  failed to complete\nStep 1 of the retention run (the sort of "
                             "the capacity file) could not be started: vtXX04p.EXE is not in <tree>/.|OK"}));
}

// ---- The abort test on the run log -------------------------------------------------------

// The closing line of the newest entry decides; without one, the last line.
TEST(SearchLog, TheNewestClosingLineDecides) {
  vttest::TempDir dir;
  const std::string saveKey = CFKey;
  // The key contains a slash and trailing blanks, yet the log names below contain "cf_1". The
  // search has to cut the blanks, replace the slash and ignore case before it compares names.
  CFKey = "CF/1        ";
  struct Case {
    std::string title;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    bool expected;
  };
  // The entry header followed by an ordinary end line. It holds neither search word, so cases put
  // it before or after a failing line to show which of the two counts.
  const std::string clean = "\xC4\xC4\x10 vtRE01 started\r\n  EKRE01 ended at 10:00:00 am\r\n";
  // The 4095 letters put the carriage return at offset 4095 and the line feed at 4096, on either
  // side of a 4096-byte boundary. Some literals are split, as in "\xFE" "0030", because a hex
  // escape would otherwise swallow the digits that follow. The long line starting with ABORT
  // counts as aborted: it is the last line, and its beginning must be searched too.
  const std::vector<Case> cases = {
      {"aborted last line", {{"log-cf_1-01.txt", clean + "  EKRE02 ended Aborted\r\n"}}, true},
      {"incomplete last line", {{"log-cf_1-01.txt", clean + "  EKRE02 ended Processing Incomplete"}}, true},
      {"abort only earlier", {{"log-cf_1-01.txt", "  EKRE01 ended ABORTED\r\n" + clean}}, false},
      {"bare LF endings", {{"log-cf_1-01.txt", "a\nb\n  x aborted\n"}}, true},
      {"line break pieces apart",
       {{"log-cf_1-01.txt", std::string(4095, 'a') + "\r\n" + std::string(5000, 'b') + " Aborted\r\n"}}, true},
      {"one long clean line", {{"log-cf_1-01.txt", "ABORT" + std::string(10000, 'c') + "\r\n"}}, true},
      {"empty", {{"log-cf_1-01.txt", ""}}, false},
      {"first by name with the key",
       {{"log-other.txt", "x Aborted\r\n"}, {"log-cf_1-01.txt", clean}, {"log-cf_1-02.txt", "x Aborted\r\n"}},
       false},
      {"second file holds the key", {{"log-a.txt", clean}, {"log-b-cf_1.txt", "y Aborted\r\n"}}, true},
      {"none holds the key", {{"log-a.txt", "y Aborted\r\n"}}, false},
      {"no log", {}, false},
      // Entries as the programs write them: header, messages, closing line.
      {"message lines after an incomplete closing line",
       {{"log-cf_1-01.txt", clean + "\xFA Run Time   0: 0: 1  Processing Incomplete\r\n   \xFE" "0030 ~0030~Cannot "
                                    "find the file:\r\n~Policy File~\r\n~data/01/PO DOSERROR: 2~  0  127,184\r\n"}},
       true},
      {"a message holding INCOMPLETE after a clean closing line",
       {{"log-cf_1-01.txt", clean + "\xFA Run Time   0: 0: 1 \r\n  \xF9 ProcessingIsIncomplete after sort!\r\n"}},
       false},
      {"the newest closing line is clean, an older one aborted",
       {{"log-cf_1-01.txt", clean + "\xFA Run Time   0: 0: 1  Aborted\r\n" + clean + "\xFA Run Time   0: 0: 2 \r\n"}},
       false},
      {"the newest entry has no closing line: its last line",
       {{"log-cf_1-01.txt", clean + "\xFA Run Time   0: 0: 1  Aborted\r\n\xC4\xC4\x10 vtRE05 by ABC\r\n  \xFE Memory\r\n"}},
       false},
      {"the closing line continues the first line of a new log",
       {{"log-cf_1-01.txt", "\x1b" "E\xC4\xC4\x10 EKRE01 \xFA Run Time   0: 0: 1  Processing Incomplete\r\n"}}, true},
  };
  // This log is never opened, so SearchLog has to choose a file from the folder it is given.
  TLogObject log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The folder is emptied for each case, since a log left from the case before could be picked
    // first by name.
    fs::remove_all(dir / "d");
    fs::create_directories(dir / "d");
    for (const auto& f : c.files) vttest::WriteFile(dir / ("d/" + f.first), f.second);
    // The words are given in capitals and separated by a comma, while the logs hold "Aborted" and
    // "aborted", so the match ignores case.
    EXPECT_EQ(log.SearchLog(dir / "d/", "ABORT,INCOMPLETE"), c.expected);
  }
  CFKey = saveKey;
}

TEST(SearchLog, TheOpenLogIsReadAndAnUnreadableOneCountsAsAborted) {
  vttest::TempDir dir;
  const std::string saveTemporary = TemporaryDirectory;
  TemporaryDirectory = dir.path() + "/";
  TLogObject log;
  log.Open(dir / "log.txt");
  // The folder named here does not exist. The result can therefore come from the open log alone,
  // which has no failing line yet.
  EXPECT_FALSE(log.SearchLog(dir / "elsewhere/", "ABORT,INCOMPLETE"));
  {
    // The line is added through a separate stream, as another program would do it. SearchLog must
    // read the file again from disk and not rely on what the log object wrote.
    std::ofstream out(dir / "log.txt", std::ios::app | std::ios::binary);
    out << "  EKVL01 ended Aborted\r\n";
  }
  EXPECT_TRUE(log.SearchLog(dir / "elsewhere/", "ABORT,INCOMPLETE"));
  fs::remove(dir / "log.txt");
  // A directory under the log's name makes reading fail. Such a failure must count as aborted,
  // because otherwise a run with a lost log would go on as if its step had succeeded.
  fs::create_directory(dir / "log.txt");  // not a file any more
  EXPECT_TRUE(log.SearchLog(dir / "elsewhere/", "ABORT,INCOMPLETE"));
  TemporaryDirectory = saveTemporary;
}

}  // namespace

namespace {

TEST_F(Sequencer, BatchFilesAroundEachStep) {
  struct Case {
    std::string title;
    // Controls the Xtra batch file alone; the Pre_ and Post files run whenever they are present.
    uint8_t valXtra;
    std::string abort;
    Names programs;
  };
  // The batch names differ in the case of their extensions and are found all the same. After an
  // aborted EKVL01 neither its Post nor its Xtra file runs, and the later steps are dropped with
  // their Pre_ files.
  const std::vector<Case> cases = {
      {"Xtra on", 1, "",
       {"Pre_VL01.Bat", "EKVL01", "PostVL01.bat", "XtraVL01.BAT", "EKVL03", "Pre_VL02.bat", "EKVL02"}},
      {"Xtra off", 0, "", {"Pre_VL01.Bat", "EKVL01", "PostVL01.bat", "EKVL03", "Pre_VL02.bat", "EKVL02"}},
      {"EKVL01 aborted", 1, "EKVL01", {"Pre_VL01.Bat", "EKVL01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TearDown();
    SetUp();
    // A sorted index of the right size keeps EKXX02 and the sort out of the run, so the expected
    // lists begin with the first batch file.
    vttest::WriteFile(dataDir + "T$POSrt.IDX", std::string(8000, '\0'));
    const std::string standin = vttest::SourcePath("tests/programs/vtre05runstandin");
    for (const char* name : {"Pre_VL01.Bat", "PostVL01.bat", "XtraVL01.BAT", "Pre_VL02.bat"})
      fs::copy_file(standin, work + "/" + name);
    if (!c.abort.empty()) setenv("VT_ABORT", c.abort.c_str(), 1);
    MenuRun.RunOptions.TrxMode = 2;
    MenuRun.RunOptions.ValXtra = c.valXtra;
    RunCurrentCompany();
    EXPECT_EQ(Programs(), c.programs);
  }
}

}  // namespace
