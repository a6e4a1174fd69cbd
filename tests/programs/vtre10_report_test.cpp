// The policy report as a user gets it: the real viewer started unattended
// with "-A -L<key>" on a company tree (statements written by the suite's own
// writers, layouts files by tools/deffilegen.py), its report compared byte
// for byte with the goldens of tools/vtre10reportgen.py; the document opener
// is a recorder script standing first on PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/textutil.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "support/planted_files.h"
#include "support/test_names.h"
#include "support/test_util.h"
#include "vtre10_fixture.h"

namespace {

using namespace vttest::names;
using vtre10fixture::Count;
using vtre10fixture::Has;

const std::string kDescription = std::string(vtre10fixture::kViewerFamilies) +
                                 R"(company 01 First Life Insurance Company
end
company 14 Northern Reinsurance Company
end
)";

const std::string& Staging() { return vtre10fixture::ViewerSetFolder(); }

std::string Golden(const std::string& name) { return ReadFile(vttest::SourcePath("tests/data/vtre10/report/" + name)); }

class tTree : public vtre10fixture::tViewerTree {
 public:
  explicit tTree(const std::string& description = kDescription) : tViewerTree(description) {
    // The document opener: records its arguments, one line each.
    fs::create_directories(dir_ / "bin");
    vttest::WriteFile(dir_ / "bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" +
                                                 (dir_ / "opened") + "\"; done\n");
    fs::permissions(dir_ / "bin/xdg-open", fs::perms::owner_all);
  }
  // What the opener recorded; it runs on its own, so a line is waited for
  // (at most 5 seconds) when `expectLine` is set.
  std::string Opened(bool expectLine = false) const {
    // The opener makes the file before it writes its line: a whole line is waited for.
    const auto read = [&] { return vttest::Exists(dir_ / "opened") ? ReadFile(dir_ / "opened") : std::string(); };
    std::string text = read();
    for (int i = 0; expectLine && i < 250 && (text.empty() || text.back() != '\n'); ++i) {
      usleep(20000);
      text = read();
    }
    return text;
  }
  // The layouts file of user ABC with one layout.
  void Layout(const std::string& key, const std::string& kind, unsigned prefs, const std::string& options) {
    RunResult g = vttest::Run({vttest::Python(), vttest::SourcePath("tools/deffilegen.py"), "layout",
                               Root() + "/vtRE10.ABC.def", key, kind, std::to_string(prefs), options});
    ASSERT_EQ(g.exitCode, 0) << g.err;
  }
  RunResult Vtre10(const std::vector<std::string>& params, const std::string& answers = "",
                   const std::map<std::string, std::string>& extra = {}) {
    return RunViewer(params, answers, extra);
  }
  std::string Report(const std::string& name) const {
    const std::string path = Data() + "/" + name;
    return vttest::Exists(path) ? ReadFile(path) : std::string("<missing>");
  }
  // The report with the tree's own folder replaced by "<DATA>".
  std::string Normalised(const std::string& name) const {
    std::string text = Report(name);
    for (size_t at = text.find(Data()); at != std::string::npos; at = text.find(Data()))
      text.replace(at, Data().size(), "<DATA>");
    return text;
  }
};

TEST(Vtre10Report, CutAtLastBlank) {
  struct {
    const char* text;
    int n;
    const char* expected;
  } cases[] = {{"HELLO WORLD", 11, "HELLO"}, {"HELLO WORLD", 20, "HELLO WORLD"}, {"ABCDEFGHIJ", 5, ""},
               {"HELLO WORLD   ", 11, "HELLO"}, {"A B C D", 4, "A B"},          {"", 3, ""}};
  for (const auto& c : cases) EXPECT_EQ(CutAtLastBlank(c.text, c.n), c.expected) << c.text << " " << c.n;
}

TEST(Vtre10Report, AllFieldsAutomatic) {
  struct {
    const char* cf;
    const char* kind;
    const char* key;
    const char* statement;
    const char* ext;
    unsigned prefs;
    const char* report;
    const char* golden;
  } cases[] = {
      {"TESTCF", "TRX", "ALLTX", "TXAB0114.SOA", "-ESOA", 0x200, "TXAB0114.TXT", "tx_all.txt"},
      {"TESTCF", "TRX", "ALLTX", "TXAB0114.VTX", "-EVTX", 0x202, "TXAB0114.CSV", "tx_all.csv"},
      {"VLCF", "VAL", "ALLVAL", "VLAB0114.SOA", "-ESOA", 0x200, "VLAB0114.TXT", "vl_all.txt"},
      {"VLCF", "VAL", "ALLVAL", "VLAB0114.VTX", "-EVTX", 0x202, "VLAB0114.CSV", "vl_all.csv"},
  };
  for (const auto& c : cases) {
    tTree tree;
    tree.Add(c.statement);
    tree.Layout(c.key, c.kind, c.prefs, "all");
    RunResult r = tree.Vtre10({"ABC", "01", c.cf, "AB", "-A", std::string("-L") + c.key, c.ext});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(tree.Transcript(), "");
    EXPECT_EQ(tree.Normalised(c.report), Golden(c.golden)) << c.golden;
    EXPECT_EQ(tree.Opened(), "") << "bit 9 set: nothing opened";
    EXPECT_TRUE(Has(tree.RunLog(), "Run Time"));
  }
}

// The goldens are the generator's output (a changed generator or golden shows here).
TEST(Vtre10Report, GoldensAreTheGeneratorsOutput) {
  TempDir out;
  RunResult g = vttest::Run({vttest::Python(), vttest::SourcePath("tools/vtre10reportgen.py"), out.path()});
  ASSERT_EQ(g.exitCode, 0) << g.err;
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(out.path())) {
    ++n;
    EXPECT_EQ(ReadFile(e.path().string()), Golden(e.path().filename().string())) << e.path();
  }
  EXPECT_EQ(n, 14u);
}

// Layouts of a few entries: which lines a group gives, the header cells
// before the policy lines, the headings without the blocks above them, the
// company's spreadsheet setting, the valuation preferences.
TEST(Vtre10Report, LayoutCases) {
  struct {
    const char* cf;
    const char* kind;
    const char* statement;
    unsigned prefs;
    const char* options;
    bool sheet;
    const char* key;
    const char* golden;
  } cases[] = {
      {"TESTCF", "TRX", "TXAB0114.SOA", 0x200, "18-20,24", false, "T2ONLY", "tx_t2only.txt"},
      {"TESTCF", "TRX", "TXAB0114.SOA", 0x200, "19,44,55,60,61", false, "T3", "tx_t3.txt"},
      {"TESTCF", "TRX", "TXAB0114.SOA", 0x300, "1,13,19,44", false, "COMB", "tx_combine.txt"},
      {"TESTCF", "TRX", "TXAB0114.SOA", 0x300, "19,44,91", false, "COMB", "tx_combine_not1.txt"},
      {"TESTCF", "TRX", "TXAB0114.SOA", 0xA00, "19,23,44", false, "NOHEAD", "tx_noheadings.txt"},
      {"TESTCF", "TRX", "TXAB0114.SOA", 0x200, "2,19,23,44", true, "SHEET", "tx_sheet.txt"},
      {"TESTCF", "TRX", "TXHT0114.SOA", 0x200, "19,44", false, "EMPTY", "tx_empty.txt"},
      {"VLCF", "VAL", "VLAB0114.SOA", 0x1200, "20,46,47,57", false, "VLC", "vl_combine.txt"},
      {"VLCF", "VAL", "VLAB0114.SOA", 0x208, "20,46,47,57", false, "VLF", "vl_first.txt"},
      {"VLCF", "VAL", "VLAB0114.SOA", 0x200, "20,45,46,47,57", false, "VLL", "vl_lines.txt"},
  };
  for (const auto& c : cases) {
    std::string description = kDescription;
    if (c.sheet) description.replace(description.find("company 01 First Life Insurance Company\n"), 40,
                                     "company 01 First Life Insurance Company\n  setup VL10 SPREADSHEET = D\n");
    tTree tree(description);
    tree.Add(c.statement);
    tree.Layout(c.key, c.kind, c.prefs, c.options);
    const std::string name = std::string(c.statement).substr(0, 9) + "TXT";
    RunResult r = tree.Vtre10({"ABC", "01", c.cf, std::string(c.statement).substr(2, 2), "-A",
                               std::string("-L") + c.key, "-ESOA"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(tree.Normalised(name), Golden(c.golden)) << c.golden;
  }
}

// The statement of the tests written as text and as binary gives the same
// report, byte for byte (the input file's name aside), in both report
// forms: every field but the three the two forms store differently (the
// record size, the treaty key a text record carries only with the
// company's switch, and the disability fields of a coverage without
// disability).
TEST(Vtre10Report, TextAndBinaryStatementsReportTheSame) {
  tTree tree;
  tree.Add("TXAB0114.SOA");
  tree.Add("TXAB0114.VTX");
  for (const unsigned prefs : {0x200u, 0x202u}) {
    tree.Layout("SAME", "TRX", prefs, "1-11,13-86,88,90-93");
    const std::string report = prefs & 2 ? "TXAB0114.CSV" : "TXAB0114.TXT";
    std::string reports[2];
    const char* extensions[] = {"-ESOA", "-EVTX"};
    for (int k = 0; k < 2; ++k) {
      RunResult r = tree.Vtre10({"ABC", "01", "TESTCF", "AB", "-A", "-LSAME", extensions[k]});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      reports[k] = tree.Normalised(report);
    }
    const size_t name = reports[0].find("<DATA>/TXAB0114.SOA");
    ASSERT_NE(name, std::string::npos) << report;
    reports[0].replace(name, 19, "<DATA>/TXAB0114.VTX");
    EXPECT_EQ(reports[0], reports[1]) << report;
    EXPECT_TRUE(Has(reports[0], "PLANB")) << report;
  }
}

// A version-0 statement: the insured sequence as two blanks and a base-62
// digit, the last two policy characters blank; "Version" gives three cells.
TEST(Vtre10Report, VersionZeroStatement) {
  tTree tree;
  tree.Add("TXV00114.VTX");
  tree.Layout("V0", "TRX", 0x200, "13,19,20,42");
  RunResult r = tree.Vtre10({"ABC", "01", "TESTCF", "V0", "-A", "-LV0", "-EVTX"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string report = tree.Report("TXV00114.TXT");
  EXPECT_TRUE(Has(report, "- Version - \r\n")) << report;
  // Version 0 and two empty version texts of 4.
  EXPECT_TRUE(Has(report, "\r\n0           \r\n")) << report;
  EXPECT_TRUE(Has(report, "\r\nA1234     XYZ     1   1 0 A1234           \r\n")) << report;
  EXPECT_TRUE(Has(report, "\r\nB77               1   1 0 B77             \r\n")) << report;
}

// The report of a statement without policies: with "Delete Empty Out File"
// (bit 0) nothing remains and nothing is opened; without it the report holds
// the echo twice and 0 policies (golden tx_empty.txt) and is opened. The
// runs have a desktop to open the report on (a display named; the viewer
// itself draws offscreen).
TEST(Vtre10Report, EmptyReportAndTheOpener) {
  tTree tree;
  tree.Add("TXHT0114.SOA");
  tree.Layout("E", "TRX", 0x001, "19,44");
  const std::map<std::string, std::string> desktop = {{"DISPLAY", ":99"}};
  RunResult r = tree.Vtre10({"ABC", "01", "TESTCF", "HT", "-A", "-LE", "-ESOA"}, "", desktop);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tree.Report("TXHT0114.TXT"), "<missing>");
  EXPECT_EQ(tree.Opened(), "");
  tree.Layout("E", "TRX", 0x000, "19,44");
  r = tree.Vtre10({"ABC", "01", "TESTCF", "HT", "-A", "-LE", "-ESOA"}, "", desktop);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string report = tree.Report("TXHT0114.TXT");
  EXPECT_NE(report.find("Selection Criteria"), report.rfind("Selection Criteria"));
  EXPECT_TRUE(Has(report, "Total Policies Found     =                0")) << report;
  EXPECT_EQ(tree.Opened(true), tree.Data() + "/TXHT0114.TXT\n");
  // A report that has policies is opened also with bit 0.
  tree.Add("TXAB0114.SOA");
  tree.Layout("E", "TRX", 0x001, "19,44");
  r = tree.Vtre10({"ABC", "01", "TESTCF", "AB", "-A", "-LE", "-ESOA"}, "", desktop);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (int i = 0; i < 250 && !Has(tree.Opened(), "TXAB0114"); ++i) usleep(20000);
  EXPECT_TRUE(Has(tree.Opened(), tree.Data() + "/TXAB0114.TXT\n")) << tree.Opened();
}

// A valuation statement whose header carries short FEINs and whose trailer
// a short company FEIN and treaty code, in the form its name gives.
void WriteShortFeinStatement(const std::string& folder, const std::string& name) {
  const tSOAOptions kept = SOAOptions;
  SOAOptions.DataPath = folder + "/";
  SOAOptions.ValuationFileVersion = 3;
  SOAOptions.LineEnds = true;
  tN7SOAVLClass vl;
  ASSERT_TRUE(vl.OpenVLFiles(true, false, 0, name));
  tSOAV1Fields& v1 = vl.V1->Data;
  v1.RunType = 'S';
  v1.RunDate = 20140131;
  v1.ValuationDate = 20131231;
  v1.ReinsurerFEIN = "1234";
  v1.CompanyFEIN = "98765";
  v1.TreatyCode = "TR-9";
  v1.CurrencyIdentifier = "USD";
  v1.CurrencyScale = '0';
  vl.WriteV1();
  vl.V2->Data.PolicyNumber = "S1";
  vl.WriteV2Record();
  vl.V3->Data.PolicyNumber = "S1";
  vl.WriteV3();
  vl.V9->Data.RunType = 'S';
  vl.V9->Data.CompanyFEIN = "555";
  vl.V9->Data.TreatyCode = "TR-9";
  vl.V9->Data.RecordCount = 4;
  vl.DiskTrailer();
  vl.CloseFile();
  SOAOptions = kept;
}

// The header block of a valuation report gives the header's FEINs as they
// are read: from the binary form without trailing blanks, from the text form
// as stored (right-aligned, the blanks on the left kept). The header's and
// the trailer's FEIN and treaty cells are the same values in their columns.
TEST(Vtre10Report, ValuationHeaderBlock) {
  struct {
    const char* statement;
    const char* ext;
    std::vector<std::string> lines;
  } cases[] = {
      {"VLSF0114.VTX", "-EVTX",
       {"Reins FEIN      1234\r\n", "Ceding FEIN     98765\r\n", "\r\n1234      98765     \r\n",
        "\r\n555       TR-9       \r\n"}},
      {"VLSF0114.SOA", "-ESOA",
       {"Reins FEIN           1234\r\n", "Ceding FEIN         98765\r\n", "\r\n     1234     98765 \r\n",
        "\r\n      555       TR-9 \r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    tTree tree;
    ASSERT_NO_FATAL_FAILURE(WriteShortFeinStatement(tree.Data(), c.statement));
    // V1 Reins FEIN and Company FEIN, V2 ID, V9 Company FEIN and Treaty Code.
    tree.Layout("FEIN", "VAL", 0x200, "5,6,19,93,94");
    RunResult r = tree.Vtre10({"ABC", "01", "VLCF", "SF", "-A", "-LFEIN", c.ext});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string report = tree.Report("VLSF0114.TXT");
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(report, line)) << line << "\n" << report;
  }
}

// Automatic mode overwrites an earlier report without a question; a
// directory or a link standing under the report's name is told, nothing is
// written, and the run ends with a non-zero exit code.
TEST(Vtre10Report, AutomaticOverwriteAndUnwritableName) {
  tTree tree;
  tree.Add("TXAB0114.SOA");
  tree.Layout("K", "TRX", 0x200, "19");
  vttest::WriteFile(tree.Data() + "/TXAB0114.TXT", "OLD REPORT\r\n");
  RunResult r = tree.Vtre10({"ABC", "01", "TESTCF", "AB", "-A", "-LK", "-ESOA"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tree.Report("TXAB0114.TXT").rfind("Editor", 0), 0u);
  const std::string name = tree.Data() + "/TXAB0114.TXT", target = tree.Dir() + "/elsewhere.txt";
  for (const char* what : {"folder", "link"}) {
    SCOPED_TRACE(what);
    fs::remove_all(name);
    if (std::string(what) == "folder") {
      fs::create_directory(name);
    } else {
      vttest::WriteFile(target, "NOT A REPORT\r\n");
      fs::create_symlink(target, name);
    }
    r = tree.Vtre10({"ABC", "01", "TESTCF", "AB", "-A", "-LK", "-ESOA"}, "OK\n");
    EXPECT_NE(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(tree.Transcript(), "The Output File " + name +
                                           " has been opened by another application, please close it first!"))
        << tree.Transcript();
    EXPECT_EQ(tree.Opened(), "");
  }
  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_EQ(ReadFile(target), "NOT A REPORT\r\n");
}

// An unattended automatic run (no display, no script) starts no process,
// not even the document opener when the report is to be opened (bit 9
// clear): the system calls of the run hold one program start, the viewer's
// own. The run log says where the report is.
TEST(Vtre10Report, UnattendedRunStartsNoProcess) {
  if (!vttest::Exists("/usr/bin/strace")) GTEST_SKIP() << "strace missing";
  tTree tree;
  tree.Add("TXAB0114.SOA");
  tree.Layout("K", "TRX", 0x000, "19,44");
  const std::string calls = tree.Dir() + "/calls";
  const std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=execve,execveat", "-o", calls,
                                         BinPath("vtre10"), "ABC", "01", "TESTCF", "AB", "-A", "-LK", "-ESOA"};
  const char* path = std::getenv("PATH");
  RunResult r = vttest::Run(argv,
                            {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                             {"VT_UI_SCRIPT", ""}, {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", tree.Dir()},
                             {"PATH", tree.Dir() + "/bin:" + (path ? path : "/usr/bin")}},
                            tree.Root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string report = tree.Data() + "/TXAB0114.TXT";
  EXPECT_TRUE(vttest::Exists(report));
  ASSERT_TRUE(vttest::Exists(calls)) << r.err;
  EXPECT_EQ(Count(ReadFile(calls), "execve"), 1u) << ReadFile(calls);
  EXPECT_TRUE(Has(ReadFile(calls), BinPath("vtre10")));
  usleep(300000);
  EXPECT_EQ(tree.Opened(), "");
  EXPECT_TRUE(Has(tree.RunLog(), "Report " + report)) << tree.RunLog();
}

// Under the report's name and under the user's layouts store lies
// something other than the viewer's own file: a symbolic link or a hard
// link to a file outside, a FIFO, a folder. Nothing is followed, nothing
// outside changes, and the refusal names why (a folder where the user's
// store would be is no store: the shared one is used).
TEST(Vtre10Report, NamesTheViewerWritesRefuseWhatIsNotItsOwnFile) {
  for (const bool store : {false, true})
    for (const vttest::tPlanted& k : vttest::PlantedKinds()) {
      SCOPED_TRACE(std::string(store ? "layouts store, " : "report, ") + k.what);
      tTree tree;
      tree.Add("TXAB0114.SOA");
      tree.Layout("K", "TRX", 0x200, "19");
      const std::string outside = tree.Dir() + "/outside.dat";
      // Outside: for the store, the user's store itself, moved there.
      const std::string name = store ? tree.Root() + "/vtRE10.ABC.def" : tree.Data() + "/TXAB0114.TXT";
      if (store) fs::rename(name, outside);
      else vttest::WriteFile(outside, "outside bytes");
      const std::string bytes = ReadFile(outside);
      k.make(name, outside);
      RunResult r = tree.Vtre10({"ABC", "01", "TESTCF", "AB", "-A", "-LK", "-ESOA"}, "OK\n");
      EXPECT_EQ(ReadFile(outside), bytes);
      const std::string what = k.what;
      const bool link = what == "a symbolic link" || what == "a hard link";
      if (!store) {
        EXPECT_EQ(tree.Opened(), "");
        EXPECT_TRUE(Has(tree.Transcript(), "The Output File " + name + " has been opened by another application, "
                                           "please close it first! (" + k.says))
            << tree.Transcript();
      } else if (link) {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(tree.Opened(), "");
        EXPECT_TRUE(Has(tree.Transcript(), "Report layouts file open failed: vtRE10.ABC.def (" + std::string(k.says)))
            << tree.Transcript();
      } else {
        // No file of the user's: the shared store serves, made beside it.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(vttest::Exists(tree.Root() + "/vtRE10.def"));
      }
      vttest::ExpectStillPlanted(k, name);
    }
}

// The opener gets the path as one argument, whatever blanks, quotes or ";"
// it holds; no shell sees it.
TEST(Vtre10Report, OpenDocumentPassesOneArgument) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  vttest::WriteFile(dir / "bin/xdg-open",
                    "#!/bin/sh\necho \"$#:$1\" >> \"" + (dir / "args") + "\"\n");
  fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
  const std::string keptPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
  setenv("PATH", ((dir / "bin") + ":" + keptPath).c_str(), 1);
  const std::vector<std::string> names = {dir / "plain.txt", dir / "a b;touch pwned;'x\".csv"};
  for (const std::string& name : names) {
    int error = 0;
    EXPECT_TRUE(platform::OpenDocument(name, error)) << error;
  }
  setenv("PATH", keptPath.c_str(), 1);
  std::string got;
  for (int i = 0; i < 200 && Count(got = vttest::Exists(dir / "args") ? ReadFile(dir / "args") : "", "\n") < 2; ++i)
    usleep(20000);
  EXPECT_TRUE(Has(got, "1:" + names[0] + "\n")) << got;
  EXPECT_TRUE(Has(got, "1:" + names[1] + "\n")) << got;
  EXPECT_FALSE(vttest::Exists("pwned"));
  // Without an opener on the path the start fails and says so.
  setenv("PATH", (dir / "none").c_str(), 1);
  int error = 0;
  EXPECT_FALSE(platform::OpenDocument(names[0], error));
  EXPECT_NE(error, 0);
  setenv("PATH", keptPath.c_str(), 1);
}

// The finished report reaches the desktop's program for its kind through the
// real xdg-open at a virtual display: a private desktop entry, chosen for
// text/plain and text/csv by the test's own mimeapps.list, records the path
// it is given, also for a name holding a blank and ";". With "Don't Open in
// Windows" (bit 9) nothing is recorded.
TEST(Vtre10Report, OpenedThroughXdgOpenAtAVirtualDisplay) {
  if (!vttest::Exists("/usr/bin/xvfb-run") || !vttest::Exists("/usr/bin/xdg-open"))
    GTEST_SKIP() << "xvfb-run or xdg-open missing";
  tTree tree;
  const std::string desk = tree.Dir() + "/desk";
  fs::create_directories(desk + "/config");
  fs::create_directories(desk + "/data/applications");
  vttest::WriteFile(desk + "/record.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + desk + "/recorded\"\n");
  fs::permissions(desk + "/record.sh", fs::perms::owner_all);
  vttest::WriteFile(desk + "/config/mimeapps.list",
                    "[Default Applications]\ntext/plain=recorder.desktop\ntext/csv=recorder.desktop\n");
  vttest::WriteFile(desk + "/data/applications/recorder.desktop",
                    "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + desk +
                        "/record.sh %f\nMimeType=text/plain;text/csv;\n");
  fs::copy_file(Staging() + "/TXAB0114.SOA", tree.Data() + "/TXAB 1;4.SOA");
  auto run = [&](unsigned prefs) {
    tree.Layout("K", "TRX", prefs, "19,44");
    std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"},
                                              {"QT_QPA_PLATFORM", "offscreen"},
                                              {"VT_UI_SCRIPT", tree.Dir() + "/script"},
                                              {"VT_UI_TRANSCRIPT", tree.Dir() + "/transcript"},
                                              {"XDG_RUNTIME_DIR", tree.Dir()},
                                              {"XDG_CONFIG_HOME", desk + "/config"},
                                              {"XDG_DATA_HOME", desk + "/data"},
                                              {"XDG_DATA_DIRS", desk + "/data:/usr/share"}};
    vttest::WriteFile(tree.Dir() + "/script", "");
    return vttest::Run({"/usr/bin/xvfb-run", "-a", BinPath("vtre10"), "ABC", "01", "TESTCF", "AB", "-A", "-LK",
                        "-ESOA"},
                       env, tree.Root());
  };
  RunResult r = run(0x000);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string report = tree.Data() + "/TXAB 1;4.TXT";
  EXPECT_TRUE(vttest::Exists(report));
  std::string recorded;
  for (int i = 0; i < 1500 && recorded.empty(); ++i) {
    if (vttest::Exists(desk + "/recorded")) recorded = ReadFile(desk + "/recorded");
    if (recorded.empty()) usleep(20000);
  }
  EXPECT_EQ(recorded, report + "\n");
  fs::remove(desk + "/recorded");
  r = run(0x200);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  usleep(500000);
  EXPECT_FALSE(vttest::Exists(desk + "/recorded"));
}

}  // namespace
