// The raw printer vtText run as a user runs it: a company tree from the
// fixture maker, print files from the independent generator
// (tests/programs/vtxx06_gen.py duplex), a private spooler whose queues
// deliver every job's bytes to a file (tests/support/testprinter.py), and
// the answers of the scripted question interface. Skipped with the reason
// when the spooler cannot be started (it needs root).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_util.h"
#include "support/testprinter.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
using vttest::TempDir;
using vttest::TestPrinter;
using vttest::WriteFile;
namespace fs = std::filesystem;

const char* const kDescription = R"(systemcode XX
cf TESTCF
  description Printing test
  datapath data/??
end
company 01 First Life Insurance Company
end
)";

// Runs the generator on the first call only; every later call just joins a name to the same
// directory, which lives until the process ends. The flag is set before the run, so a failed
// generator is reported once and not retried, and later tests then fail on the files they read.
std::string Duplex(const std::string& name) {
  static TempDir dir;
  static bool made = false;
  if (!made) {
    made = true;
    const auto r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtxx06_gen.py"), "duplex", dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  return dir / name;
}

// A company tree in a temporary directory of its own, so that each test starts without print
// files. The constructor checks with EXPECT because the ASSERT macros cannot be used in a
// constructor; a failed vtmkcompany therefore does not stop the test at once.
class Tree {
 public:
  Tree() {
    WriteFile(dir_ / "company.txt", kDescription);
    const RunResult r = vttest::Run({BinPath("vtmkcompany"), dir_ / "company.txt", Root()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  std::string Root() const { return dir_ / "tree"; }
  std::string Data() const { return dir_ / "tree/data/01"; }
  // An absent transcript reads as "", which is how the tests check that a run asked and showed
  // nothing.
  std::string Transcript() const { return vttest::Exists(dir_ / "transcript") ? ReadFile(dir_ / "transcript") : ""; }

  // Runs vtText once against the private spooler, named by CUPS_SERVER. The answers go into the
  // script file one per line, in the order the questions are expected; with none given the script
  // is empty.
  RunResult VtText(const std::vector<std::string>& params, const TestPrinter& printer,
                   const std::vector<std::string>& answers = {}) {
    std::string script;
    for (const auto& a : answers) script += a + "\n";
    WriteFile(dir_ / "script", script);
    // Without this, a run that asks nothing would show the transcript of the run before it.
    // Removing a file that is not there is no error, so the first run needs no special case.
    fs::remove(dir_ / "transcript");
    std::vector<std::string> argv = {BinPath("vtText"), "USR", "01", "TESTCF"};
    argv.insert(argv.end(), params.begin(), params.end());
    std::map<std::string, std::string> env = {{"DISPLAY", ""},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"QT_QPA_PLATFORM", "offscreen"},
                                              {"XDG_RUNTIME_DIR", dir_.path()},
                                              {"VT_UI_SCRIPT", dir_ / "script"},
                                              {"VT_UI_TRANSCRIPT", dir_ / "transcript"},
                                              {"CUPS_SERVER", printer.Server()}};
    return vttest::Run(argv, env, Root());
  }

 private:
  TempDir dir_;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and so has
// to be expanded in the test body itself.
#define NEED_PRINTER(p) \
  if (!(p).Available()) GTEST_SKIP() << "no test spooler: " << (p).Reason()

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(VtText, MaskPrintsEachFileAsItsOwnJobInNameOrder) {
  TestPrinter printer({"VTRAW1"});
  NEED_PRINTER(printer);
  Tree tree;
  // The literal is split before the E because E is a hex digit and would otherwise be read as part
  // of the \x1b escape. The length 13 is ten letters and blanks, the form feed, the escape
  // character and the E.
  WriteFile(tree.Data() + "/A.PRN", std::string("first file\x0c\x1b" "E", 13));
  WriteFile(tree.Data() + "/b.prn", std::string(200000, 'b') + "\x0c");
  WriteFile(tree.Data() + "/C.txt", "not printed");
  // The upper-case mask has to find b.prn as well, and to leave out C.txt.
  const RunResult r = tree.VtText({"-PVTRAW1", "-F*.PRN"}, printer);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto jobs = printer.Jobs("VTRAW1", 2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_TRUE(jobs[0] == ReadFile(tree.Data() + "/A.PRN"));
  // Compared inside EXPECT_TRUE, so a mismatch does not print 200,001 bytes twice.
  EXPECT_TRUE(jobs[1] == ReadFile(tree.Data() + "/b.prn"));
  EXPECT_EQ(tree.Transcript(), "");
}

TEST(VtText, ManualDuplexWithPageNumbers) {
  TestPrinter printer({"VTRAW1"});
  NEED_PRINTER(printer);
  Tree tree;
  // Jobs add up on the queue over all runs of this test, so this is the running total and the
  // newest jobs are at the end of the list.
  size_t expected = 0;
  for (const char* name : {"dup_final.prn", "dup_nofinal.prn", "dup_plain.prn"}) {
    SCOPED_TRACE(name);
    fs::copy_file(Duplex(name), tree.Data() + "/" + name);
    const RunResult r = tree.VtText({"-D", "-N", "-PVTRAW1", std::string("-F") + name}, printer);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each duplex run delivers two jobs. After the second file the total is 4, and its two halves
    // are jobs[2] and jobs[3].
    expected += 2;
    const auto jobs = printer.Jobs("VTRAW1", expected);
    ASSERT_EQ(jobs.size(), expected);
    EXPECT_TRUE(jobs[expected - 2] == ReadFile(Duplex(std::string(name) + ".job1")));
    EXPECT_TRUE(jobs[expected - 1] == ReadFile(Duplex(std::string(name) + ".job2")));
    // One request to turn the paper per run; the count does not add up over the files because
    // VtText starts a new transcript each time.
    EXPECT_EQ(Count(tree.Transcript(),
                    "MessageBox|Information|Information|Finished printing even page, put paper back in "
                    "Printer...Press OK when ready|OK"),
              1u);
  }
  // Without page numbers the pages keep their form feeds.
  const RunResult r = tree.VtText({"-D", "-PVTRAW1", "-Fdup_final.prn"}, printer);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto jobs = printer.Jobs("VTRAW1", expected + 2);
  ASSERT_EQ(jobs.size(), expected + 2);
  // The total is still 6 from the loop, so these are the seventh and eighth jobs.
  EXPECT_TRUE(jobs[expected] == ReadFile(Duplex("dup_final.prn.plain1")));
  EXPECT_TRUE(jobs[expected + 1] == ReadFile(Duplex("dup_final.prn.plain2")));
  // Page numbers without duplex: the file unchanged.
  const RunResult n = tree.VtText({"-N", "-PVTRAW1", "-Fdup_final.prn"}, printer);
  EXPECT_EQ(n.exitCode, 0) << n.err;
  // A run without -D adds a single job, the ninth.
  const auto all = printer.Jobs("VTRAW1", expected + 3);
  ASSERT_EQ(all.size(), expected + 3);
  EXPECT_TRUE(all.back() == ReadFile(Duplex("dup_final.prn")));
}

TEST(VtText, PrinterChoice) {
  // The second argument makes VTRAW3 the default queue, deliberately not the first in the list, so
  // that taking the first queue would not pass for taking the default.
  TestPrinter printer({"VTRAW1", "VTRAW2", "VTRAW3"}, "VTRAW3");
  NEED_PRINTER(printer);
  Tree tree;
  WriteFile(tree.Data() + "/one.prn", "one");
  // -P alone: the default queue, no list.
  RunResult r = tree.VtText({"-P", "-Fone.prn"}, printer);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(printer.Jobs("VTRAW3", 1).size(), 1u);
  EXPECT_EQ(tree.Transcript(), "");
  // -Pvtraw2: upper-cased, blank-free comparison.
  r = tree.VtText({"-Pvtraw2", "-Fone.prn"}, printer);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(printer.Jobs("VTRAW2", 1).size(), 1u);
  // No -P, three queues: the list; the answer "2" prints on the second.
  r = tree.VtText({"-Fone.prn"}, printer, {"2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(printer.Jobs("VTRAW2", 2).size(), 2u);
  // The list's entries stand on one transcript line, separated by a backslash and an n, not by
  // real line breaks; the answer given follows the last bar.
  EXPECT_EQ(tree.Transcript(), "PickList|Choose a Printer|VTRAW1\\nVTRAW2\\nVTRAW3|2\n");
  // -T: the printer count, the list, then per file its name and the printer.
  r = tree.VtText({"-T", "-Fone.prn"}, printer, {"OK", "1", "OK", "OK"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(printer.Jobs("VTRAW1", 1).size(), 1u);
  const std::string t = tree.Transcript();
  const size_t a = t.find("<3>< Printers available>"), b = t.find("Choose a Printer"),
               c = t.find("<1><" + tree.Data() + "/one.prn>"), d = t.find("<2><VTRAW1>");
  // The four positions must be checked before they are compared: npos is the largest size_t, so a
  // missing last text would still satisfy c < d.
  ASSERT_NE(a, std::string::npos) << t;
  ASSERT_NE(b, std::string::npos) << t;
  ASSERT_NE(c, std::string::npos) << t;
  ASSERT_NE(d, std::string::npos) << t;
  EXPECT_TRUE(a < b && b < c && c < d) << t;
}

TEST(VtText, OneQueueShowsNoList) {
  TestPrinter printer({"ONLY"});
  NEED_PRINTER(printer);
  Tree tree;
  WriteFile(tree.Data() + "/one.prn", "one");
  const RunResult r = tree.VtText({"-Fone.prn"}, printer);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(printer.Jobs("ONLY", 1).size(), 1u);
  EXPECT_EQ(tree.Transcript(), "");
}

TEST(VtText, FailuresAreReportedAndTheRestPrints) {
  TestPrinter printer({"VTRAW1", "REFUSE"});
  NEED_PRINTER(printer);
  Tree tree;
  WriteFile(tree.Data() + "/A.PRN", "a");
  WriteFile(tree.Data() + "/C.PRN", "c");
  // The link's target is never created, so D.PRN matches the mask but cannot be opened.
  fs::create_symlink(tree.Data() + "/nowhere.prn", tree.Data() + "/D.PRN");
  ASSERT_EQ(printer.Admin({"/usr/sbin/cupsreject", "REFUSE"}), 0);
  // A queue that refuses jobs: "error " and the code for each file, nothing
  // delivered, no duplex question, a non-zero exit code.
  RunResult r = tree.VtText({"-D", "-PREFUSE", "-FA.PRN", "-FC.PRN"}, printer);
  EXPECT_NE(r.exitCode, 0);
  const std::string t = tree.Transcript();
  // One message for each of the two -F files: the first refusal does not end the run.
  EXPECT_EQ(Count(t, "MessageBox|Error|vtText|error "), 2u) << t;
  EXPECT_EQ(t.find("put paper back"), std::string::npos) << t;
  EXPECT_TRUE(printer.JobsNow("REFUSE").empty());
  // A dangling link and a FIFO among the mask's files: each reported by name
  // (the FIFO at once, never waited on); the others print.
  ASSERT_EQ(::mkfifo((tree.Data() + "/E.PRN").c_str(), 0600), 0);
  r = tree.VtText({"-PVTRAW1", "-F*.PRN"}, printer);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(tree.Transcript().find("Cannot open " + tree.Data() + "/D.PRN"), std::string::npos) << tree.Transcript();
  EXPECT_NE(tree.Transcript().find("Cannot open " + tree.Data() + "/E.PRN: a FIFO, not a regular file"),
            std::string::npos)
      << tree.Transcript();
  const auto jobs = printer.Jobs("VTRAW1", 2);
  // Four names match the mask, A, C, D and E; only the two regular files become jobs, yet the exit
  // code is still non-zero.
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], "a");
  EXPECT_EQ(jobs[1], "c");
}

TEST(VtText, NoPrinterAtAll) {
  // The spooler itself still has to start; it just has no queue.
  TestPrinter printer({});
  NEED_PRINTER(printer);
  Tree tree;
  WriteFile(tree.Data() + "/one.prn", "one");
  const RunResult r = tree.VtText({"-Fone.prn"}, printer);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(tree.Transcript().find("No Printers are available"), std::string::npos) << tree.Transcript();
}

TEST(VtText, OpenDialogWithThreeNames) {
  TestPrinter printer({"VTRAW1"});
  NEED_PRINTER(printer);
  Tree tree;
  WriteFile(tree.Data() + "/x1.prn", "first");
  WriteFile(tree.Data() + "/x2.prn", "second");
  WriteFile(tree.Data() + "/x3.prn", "third");
  // Without -F the names come from the dialog, whose one answer holds all three, separated by
  // semicolons. They print in the order given, x3, x1, x2, and not in name order as with a mask.
  const RunResult r = tree.VtText({"-PVTRAW1"}, printer, {"x3.prn;x1.prn;x2.prn"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto jobs = printer.Jobs("VTRAW1", 3);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0], "third");
  EXPECT_EQ(jobs[1], "first");
  EXPECT_EQ(jobs[2], "second");
  EXPECT_NE(tree.Transcript().find("OpenFiles|Choose File|"), std::string::npos);
}

}  // namespace
