// Start-up: the routines on their own, then the probe program run on
// generated installations with scripted answers, as a user starts a program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "core/filechooser.h"
#include "core/globals.h"
#include "core/picklist.h"
#include "core/reportsettings.h"
#include "core/runlog.h"
#include "core/startup.h"
#include "files/startupcf.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "signon_fixture.h"
#include "startup_fixture.h"

namespace {

using vttest::ReadFile;
using vttest::WriteFile;

// ---- Pick list, file chooser, report settings ---------------------------------------------

class PickListTest : public vttest::SignOnTest {};

// The lines are shown sorted without regard to case, while each keeps the number of its adding.
// ShowGenericMenu returns that number, not the position in the box, so callers can use it as an
// index into their own list.
TEST_F(PickListTest, SortedLinesKeepTheirNumbers) {
  ASSERT_FALSE(CreateGenericMenu());
  // Added as B = 1, a = 2 and C = 3; sorted they stand as a, B, C with the numbers 2, 1, 3.
  for (const char* t : {"B", "a", "C"}) AddToGenericMenu(t, "unused");
  const auto& lines = CurrentGenericMenu()->Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Text, "a");
  EXPECT_EQ(lines[0].Number, 2);
  EXPECT_EQ(lines[1].Number, 1);
  EXPECT_EQ(lines[2].Number, 3);
  // Three lines of 16 and the two fixed parts, 30 and 10, make 88.
  EXPECT_EQ(CurrentGenericMenu()->FormHeight(16, 30), 3 * 16 + 30 + 10);
  Answers({"1"});
  EXPECT_EQ(ShowGenericMenu("Pick"), 2);  // the first line shown is "a", added second
  // Showing the list also ends it, so a new one must be created before each further use.
  EXPECT_EQ(CurrentGenericMenu(), nullptr);
  EXPECT_EQ(Transcript(), std::vector<std::string>{"PickList|Pick|a\\nB\\nC|1"});

  // An empty list gives 0 and a single line gives 1, both without a box, so the scripted answer
  // goes unused there. From two lines on the box is shown, and the answer "0" means closed without
  // a choice.
  struct Case {
    std::vector<std::string> lines;
    std::string answer;
    int result;
    int shown;
  } cases[] = {{{}, "1", 0, 0}, {{"ONLY"}, "0", 1, 0}, {{"X", "Y"}, "0", 0, 1}, {{"X", "Y"}, "2", 2, 1}};
  for (const auto& c : cases) {
    CreateGenericMenu();
    for (const auto& l : c.lines) AddToGenericMenu(l, "");
    Answers({c.answer});
    EXPECT_EQ(ShowGenericMenu("Pick"), c.result) << c.lines.size() << c.answer;
    EXPECT_EQ(Count("PickList|"), c.shown);
  }
  // The last case has used up its list, so this call finds none and returns 0.
  EXPECT_EQ(ShowGenericMenu("none"), 0);  // no pick list
  AddToGenericMenu("ignored", "");         // nothing happens without one
}

// Works on a menu object of its own and sends it keys directly, with no scripted box between.
// Sorting is switched off after the first line, so "A" is put behind "B".
TEST_F(PickListTest, EnterWithoutSelectionAndUnsortedLines) {
  TmnuGenericMenu m;
  m.AddToMenu("B");
  m.SetSorted(false);
  m.AddToMenu("A");
  EXPECT_EQ(m.Lines()[1].Text, "A");
  int notified = 0;
  m.OnSelect = [&](int n) { notified = n; };
  // 13 is the Enter key. With no line selected it neither chooses nor closes.
  m.FormKeyPress(13);
  EXPECT_EQ(m.Chosen, 0);
  EXPECT_FALSE(m.Closed);
  // Selected counts from 0 and Chosen from 1: index 1 is the line "A", which was added second, so
  // Enter reports 2. The 'x' before it must leave the menu open.
  m.Selected = 1;
  m.FormKeyPress('x');
  EXPECT_FALSE(m.Closed);
  m.FormKeyPress(13);
  EXPECT_EQ(m.Chosen, 2);
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(m.Closed);
}

// FindOrChooseFile returns a single match at once and shows the open box for several. The last
// part checks the view switch on folder changes without any box.
TEST_F(PickListTest, FileChooser) {
  // A filter is made of pairs of name and pattern; just the patterns are kept and joined with
  // semicolons. A text without a bar is taken as the pattern itself.
  EXPECT_EQ(FilterPatterns("Text files|*.TXT|All|*.*"), "*.TXT;*.*");
  EXPECT_EQ(FilterPatterns("*.SOA"), "*.SOA");
  vttest::TempDir d;
  WriteFile(d / "ONE.SOA", "");
  WriteFile(d / "A.TXT", "");
  WriteFile(d / "B.TXT", "");
  Answers({});
  // The pattern is in small letters and the file name in capitals: the match ignores case, and the
  // result has the name as it is on disk.
  EXPECT_EQ(FindOrChooseFile(d.path() + "/*.soa", "Pick", "", false), d.path() + "/ONE.SOA");
  EXPECT_TRUE(Transcript().empty());
  // The chooser goes back to this directory when it is done, which the check after the cancelled
  // box relies on.
  ProgramInfo.StartDirectory = dir_.path();
  Answers({d / "B.TXT"});
  EXPECT_EQ(FindOrChooseFile(d.path() + "/*.TXT", "Pick a text", "", true), d / "B.TXT");
  // With an empty filter the box gets the pattern from the path, here *.TXT, and the folder apart
  // from it.
  EXPECT_EQ(Transcript(), std::vector<std::string>{"OpenFile|Pick a text|" + d.path() + "/|*.TXT|" + d / "B.TXT"});
  Answers({"<Cancel>"});
  // Cancel returns the path as it was passed in, wildcard included, so a caller can't take a
  // non-empty result as a file that was chosen.
  EXPECT_EQ(FindOrChooseFile(d.path() + "/*.TXT", "Pick", "Text|*.TXT", false), d.path() + "/*.TXT");
  EXPECT_EQ(platform::CurrentDirectory(), dir_.path() + "/");  // back in the start directory

  TvtChooseAFile c;
  c.ViewMode = true;
  c.SwitchViewOnce = true;
  // The view is switched at the first folder change and not again at the second; without ViewMode
  // it is not switched at all.
  c.vtChooseFile_OpenDialogFolderChange();
  c.vtChooseFile_OpenDialogFolderChange();
  EXPECT_EQ(c.ViewSwitches, 1);
  TvtChooseAFile plain;
  plain.SwitchViewOnce = true;
  plain.vtChooseFile_OpenDialogFolderChange();
  EXPECT_EQ(plain.ViewSwitches, 0);
}

// Reads the two global objects as the program set them up, so it holds as long as no earlier test
// in the same process changes them.
TEST(ReportSettings, FirstObjectHasItsDefaults) {
  EXPECT_EQ(VtxReport.Setting1 + VtxReport.Setting2 + VtxReport.Setting3, 0);
  EXPECT_EQ(VtxReport.Setting4, 1);
  EXPECT_EQ(VtxReport2.Setting4, 0);
}

// ---- Start-up routines ---------------------------------------------------------------------

class StartupTest : public vttest::SignOnTest {};

// One clock reading feeds the text, the weekday and both counters. The time 20:41:07.250 is chosen
// so that the afternoon form and the part below a second show up.
TEST_F(StartupTest, RunClockAndVersionLine) {
  platform::DateTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 13;
  t.hour = 20;
  t.minute = 41;
  t.second = 7;
  t.millisecond = 250;
  platform::SetFixedClock(t);
  SetRunDateTime();
  EXPECT_EQ(RunDateText, "13-Dec-2026 at 08:41:07 pm");
  EXPECT_EQ(ProgramInfo.RunWeekday, 0);  // a Sunday
  EXPECT_EQ(ProgramInfo.WeekdayName, "Sunday");
  // 20:41:07 is 74467 seconds after midnight; times 100 plus 25 for the 250 milliseconds gives
  // 7446725.
  EXPECT_EQ(ProgramInfo.RunStartHundredths, ((20 * 60 + 41) * 60 + 7) * 100 + 25);
  EXPECT_EQ(StartSecondOfDay, 20 * 3600 + 41 * 60 + 7);
  // Hour 0 must be written as 12 am, not as 0 or 00.
  t.hour = 0;
  platform::SetFixedClock(t);
  SetRunDateTime();
  EXPECT_EQ(RunDateText, "13-Dec-2026 at 12:41:07 am");

  ProgramInfo.Title = "Probe";
  ProgramInfo.DateWritten = "01 Mar 2024";
  ProgramInfo.DateRevised = "05 Mar 2024";
  std::string line = VersionFileLine();
  // Eight quoted fields. The first, the program's path, and the seventh, a date and time, depend
  // on the machine and are matched by form; the last is the run date from the fixed clock.
  std::regex eight(R"(^"[^"]*","vtXX99  ","d\.01a","Probe","01 Mar 2024","05 Mar 2024",)"
                   R"("\d\d-[A-Z][a-z][a-z]-\d{4} at \d{1,2}:\d\d:\d{1,2} [ap]m","13-Dec-2026 at 12:41:07 am"$)");
  EXPECT_TRUE(std::regex_match(line, eight)) << line;
}

// The code is the first three characters of parameter 1, filled with blanks to three. A start with
// "?", a blank or "-" gives a blank code, so the user is asked later. It is put in capitals, but
// in small letters when the program code is vtRE19.
TEST_F(StartupTest, UserCodeFromTheCommandLine) {
  struct Case {
    std::vector<std::string> params;
    std::string code;
    std::string programCode;
  } cases[] = {
      {{}, "   ", "vtXX99  "},          {{"abcdef"}, "ABC", "vtXX99  "}, {{"ab"}, "AB ", "vtXX99  "},
      {{"?AB"}, "   ", "vtXX99  "},     {{" AB"}, "   ", "vtXX99  "},   {{"-VER"}, "   ", "vtXX99  "},
      {{"MO$"}, "MO$", "vtXX99  "},     {{"ABC"}, "abc", "vtRE19  "},   {{"m0$"}, "m0$", "vtRE19  "},
  };
  for (const auto& c : cases) {
    ProgramParameters = c.params;
    ProgramInfo.ProgramCode = c.programCode;
    TakeUserCode();
    EXPECT_EQ(UserCode, c.code) << (c.params.empty() ? "" : c.params[0]);
    // The code is kept in two places, the global and ProgramInfo, and both must agree.
    EXPECT_EQ(ProgramInfo.UserCode, c.code);
  }
  // The code becomes part of folder names, so it must have exactly two characters, and dots,
  // slashes and backslashes are refused.
  EXPECT_TRUE(IsSafeCompanyCode("KW"));
  EXPECT_TRUE(IsSafeCompanyCode("a$"));
  for (const char* bad : {"..", "./", "K", "KWX", "A\\", ""}) EXPECT_FALSE(IsSafeCompanyCode(bad)) << bad;
}

// A CF key is always twelve characters: the last part of the path in capitals, filled with blanks
// or cut. The second half puts the company code in place of its marks in the data path and the
// system code.
TEST_F(StartupTest, CFKeysAndCompanyInThePaths) {
  vttest::TempDir d;
  ::mkdir((d.path() + "/conf").c_str(), 0777);
  EXPECT_EQ(CFFileKey("some\\path\\prod"), "PROD        ");
  EXPECT_EQ(CFFileKey("prod/a"), "PROD/A      ");  // no folder "prod": one key
  // The folder "conf" was made above, so here the slash divides folder and name, unlike in
  // "prod/a".
  EXPECT_EQ(CFFileKey(d.path() + "/conf/test.cnf"), "TEST.CNF    ");
  EXPECT_EQ(CFFileKey("averyveryverylongkey"), "AVERYVERYVER");

  struct Case {
    std::string dataPath, systemCode, company, wantPath, wantSystem;
  } cases[] = {
      {"D:\\OUT\\??", "KW", "KW", "D:\\OUT\\KW\\", "KW"}, {"/out/[cc]", "??X", "AA", "/out/AA/", "AAX"},
      {"/out/?" "?/x/", "", "BB", "/out/BB/x/", ""},          {"/out/", "KW", "AA", "/out/", "KW"},
      {"OUT\\??", "?" "?", ".", "OUT\\.\\", "."},
  };
  // PutCompanyIntoPaths changes the globals in place, so the marks must be set again for each
  // case; after one run they are gone.
  for (const auto& c : cases) {
    CF.Calc.DataPath = c.dataPath;
    SystemCode = c.systemCode;
    CompanyCode = c.company;
    PutCompanyIntoPaths();
    EXPECT_EQ(CF.Calc.DataPath, c.wantPath) << c.dataPath;
    EXPECT_EQ(SystemCode, c.wantSystem);
  }
}

// Runs the CF and company routines inside the test process, where their globals can be looked at.
// The steps build on each other: ChooseCompany uses the marker and data path of the CF record
// opened last.
TEST_F(StartupTest, CFRecordAndCompanyChoiceInProcess) {
  vttest::tInstallation inst;
  inst.Make();
  // Declared after inst, so the working directory is left before the installation is destroyed.
  vttest::WorkIn in(inst.root());
  MasterDirectory = inst.root() + "/";
  TemporaryDirectory = inst.root() + "/TEMP/";
  ProgramParameters = {"ABC"};
  Answers({});

  OpenCFFile("prod", false);
  EXPECT_EQ(CFKey, "PROD        ");
  // The record holds "DATA\"; it is put behind the master directory and its backslash becomes a
  // slash.
  EXPECT_EQ(CurrDir, inst.root() + "/DATA/");
  EXPECT_EQ(SysDir, inst.root() + "/SYS/");
  EXPECT_EQ(SystemCode, "KW");
  // The currency field of the record is "CAD$"; the code is its first three characters.
  EXPECT_EQ(CurrencyCode, "CAD");
  EXPECT_EQ(ProgramInfo.RunFlags, 0x90);
  EXPECT_EQ(CF.Calc.Description.substr(0, 12), "Production \xB2");  // 253 shown as superscript two
  // Fails only when the flag and the data file both say open: the record is read and the file let
  // go.
  EXPECT_FALSE(CF.tIndexFilesClass::Opened && CF.DataFile().IsOpen());

  OpenCFFile("", false);  // the first complete record: ALPHA's data root is missing
  EXPECT_EQ(CFKey, "PROD        ");
  OpenCFFile("NOSUCH", false);
  // An unknown key is not an error here: output goes to the temporary directory, and no box is
  // shown.
  EXPECT_EQ(CF.Calc.DataPath, TemporaryDirectory);
  EXPECT_TRUE(Transcript().empty());

  // Company directories: AA complete, BB not.
  OpenCFFile("PROD", false);
  std::string root = inst.root() + "/DATA/";
  // AA has SetUp.CNF and the marker file, BB lacks the marker, so AA is the one complete company.
  EXPECT_EQ(ChooseCompany(root, false), "AA");
  // A data root that does not exist gives ".", which stands for no company.
  EXPECT_EQ(ChooseCompany(inst.root() + "/NONE/", false), ".");
  ProgramParameters = {"ABC", "n/a"};
  EXPECT_EQ(ChooseCompany(root, true), "");
  ProgramParameters = {"ABC", "?"};
  // Without its marker AA is as incomplete as BB. Now the second argument decides: false takes the
  // last directory, true shows the list.
  std::remove((inst / "DATA/AA/MARKER.TXT").c_str());
  EXPECT_EQ(ChooseCompany(root, false), "BB");  // none complete: the last directory
  Answers({"2"});
  EXPECT_EQ(ChooseCompany(root, true), "BB");
  EXPECT_EQ(Transcript(), std::vector<std::string>{
                              "PickList|Companies|AA) Alpha Life Assurance\\nBB) Beta Reinsurance of the North Sea|2"});
  std::string text, name;
  ASSERT_TRUE(OpenCOFile());
  // The text for the list is cut, the name is returned whole. A code without a record, such as CC,
  // gives just the code as its text.
  FindCompanyName("BB", text, name);
  EXPECT_EQ(text, "BB) Beta Reinsurance of the North Sea");
  EXPECT_EQ(name, "Beta Reinsurance of the North Sea Company");
  FindCompanyName("CC", text, name);
  EXPECT_EQ(text, "CC");
  CloseCOFile();
  // The data root that is itself a company folder, without parameter 2.
  ProgramParameters = {"ABC"};
  // A Setup.CNF right in the data root makes the root itself the company folder, hence the empty
  // code, although AA and BB still lie below it.
  WriteFile(inst / "DATA/Setup.CNF", "");
  EXPECT_EQ(ChooseCompany(root, true), "");
}

// ---- Relative folders ------------------------------------------------------------------------

// A tree made by the fixture maker with its defaults holds relative folders
// only (the data root "data/", the system folder "./"): a program started
// in the tree's folder finds everything there, also when it signs on a
// second time after the configuration was read.
TEST(RelativeFolders, AreTakenFromTheFolderTheProgramStartsIn) {
  vttest::TempDir dir;
  WriteFile(dir / "company.txt", "systemcode XX\ncf CF1\n  datapath data/??\nend\ncompany 01 First Life\nend\n");
  // Everything after this needs the tree, so a failed maker ends the test here and shows its error
  // output.
  auto made = vttest::Run({vttest::BinPath("vtmkcompany"), dir / "company.txt", dir / "tree"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "signed on twice" : "signed on once");
    std::map<std::string, std::string> env = {{"VT_CLOCK", "20240305131500"}};
    if (again) env["STARTUP_PROBE_SIGNON_AGAIN"] = "1";
    // The probe starts inside the tree, so "data/" and "./" can be found only from there. The
    // expected values are still relative: resolving them early would change the printed text.
    auto r = vttest::Run({vttest::BinPath("startup_probe"), "ABC", "01", "CF1"}, env, dir / "tree");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("CurrDir=[data/]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SysDir=[./]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CompanyCode=[01]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DataPath=[data/01/]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("UserCode=[ABC]"), std::string::npos) << r.out;
  }
}

// ---- The probe program -----------------------------------------------------------------------

class ProbeTest : public vttest::SignOnTest {
 protected:
  // What one run of the probe left: its printed values by name, the boxes it showed and its error
  // output. values stays empty when the probe ended before printing.
  struct Outcome {
    int exitCode = -1;
    std::map<std::string, std::string> values;
    std::vector<std::string> transcript;
    std::string err;
  };
  // Starts the probe as a separate process in the installation's root. Environment variables carry
  // script, transcript and clock, because a user interface or clock set in this process does not
  // reach the child.
  Outcome RunProbe(vttest::tInstallation& inst, const std::vector<std::string>& params,
                   const std::vector<std::string>& answers, std::map<std::string, std::string> env = {}) {
    std::string script, transcript = inst / "transcript.txt";
    for (const auto& a : answers) script += a + "\n";
    WriteFile(inst / "script.txt", script);
    // Each run begins without a transcript, so Has sees the boxes of this run alone; the logs in
    // TEMP, in contrast, may stay from run to run.
    std::remove(transcript.c_str());
    env["VT_UI_SCRIPT"] = inst / "script.txt";
    env["VT_UI_TRANSCRIPT"] = transcript;
    // 5 March 2024, 13:15:00. It is set last, so it replaces a clock passed in env.
    env["VT_CLOCK"] = "20240305131500";
    std::vector<std::string> argv = {vttest::BinPath("startup_probe")};
    argv.insert(argv.end(), params.begin(), params.end());
    auto r = vttest::Run(argv, env, inst.root());
    Outcome o;
    o.exitCode = r.exitCode;
    o.err = r.err;
    std::istringstream out(r.out);
    std::string line;
    while (std::getline(out, line)) {
      // For "CurrDir=[data/]" the mark is at 7: the name is the first 7 characters, and the value
      // starts at 9 and is 15 - 7 - 3 = 5 long. Other output lines are skipped.
      auto eq = line.find("=[");
      if (eq != std::string::npos && line.back() == ']') o.values[line.substr(0, eq)] = line.substr(eq + 2, line.size() - eq - 3);
    }
    std::istringstream tr(vttest::Exists(transcript) ? ReadFile(transcript) : "");
    while (std::getline(tr, line)) o.transcript.push_back(line);
    return o;
  }
  // Everything in the temporary directory (the run logs are there).
  static std::string TempFiles(vttest::tInstallation& inst) {
    // The files come in no fixed order, so the result is good for searching but not for comparing.
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(inst / "TEMP")) all += ReadFile(e.path().string());
    return all;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& piece) {
    for (const auto& l : lines)
      if (l.find(piece) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Users() {
    // One class with level 5, three tries and no regard to case, a user ABC with a password and a
    // user JQV without one, who serves as the catch-all in some cases.
    return {Class("STAFF", '5', 'N', 'N', 3, '3', 0, 3, "STAFF RIGHTS"), User("ABC", "STAFF", "SECRET1"),
            User("JQV", "STAFF", "")};
  }
};

// The switch is found as the first or the fourth parameter, after "-", "/" or a backslash, in
// small or capital letters; a longer word such as -VERX is no match, and the program runs on as
// usual.
TEST_F(ProbeTest, VersionSwitchWritesTheVersionFileBeforeSignOn) {
  vttest::tInstallation inst;
  inst.Make();
  struct Case {
    std::vector<std::string> params;
    bool written;
  } cases[] = {
      {{"abc", "x", "y", "-ver"}, true}, {{"/VER"}, true}, {{"", "AA", "PROD", "\\Ver"}, true},
      {{"ABC", "AA", "PROD", "-VERX"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.back());
    // The installation is shared by the cases, so a file left by the one before would make the
    // last case fail.
    std::remove((inst / "TEMP/T$Ver.csv").c_str());
    auto o = RunProbe(inst, c.params, {});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(vttest::Exists(inst / "TEMP/T$Ver.csv"), c.written);
    EXPECT_EQ(o.values.empty(), c.written);  // the version switch ends the run at once
    if (c.written) {
      EXPECT_TRUE(o.transcript.empty());     // nothing was asked: no sign-on
      std::string v = ReadFile(inst / "TEMP/T$Ver.csv");
      // The probe has its own code, version and title. The run time 13:15 appears as 01:15:00 pm,
      // and the line must end with carriage return and line feed.
      std::regex eight(R"(^"[^"]*startup_probe","vtXX97  ","d\.02b","Start-up Probe","01 Mar 2024","05 Mar 2024",)"
                       R"("[^"]+ at [^"]+ [ap]m","05-Mar-2024 at 01:15:00 pm"\r\n$)");
      EXPECT_TRUE(std::regex_match(v, eight)) << v;
    }
  }
}

// The version file is written whole beside its name and renamed over it: a
// link planted under the name is refused (the run ends with the message),
// the file it points at is left alone, and nothing else stays behind.
TEST_F(ProbeTest, TheVersionFileIsNeverWrittenThroughALink) {
  vttest::tInstallation inst;
  inst.Make();
  const std::string outside = inst / "OUTSIDE.TXT";
  vttest::WriteFile(outside, "not the version file");
  std::remove((inst / "TEMP/T$Ver.csv").c_str());
  // The name now leads to a file outside TEMP. A plain open for writing would follow the link and
  // overwrite that file.
  std::filesystem::create_symlink(outside, inst / "TEMP/T$Ver.csv");
  auto o = RunProbe(inst, {"/VER"}, {});
  EXPECT_NE(o.exitCode, 0);
  EXPECT_TRUE(Has(o.transcript, "cannot be written")) << o.err;
  EXPECT_EQ(ReadFile(outside), "not the version file");
  EXPECT_TRUE(std::filesystem::is_symlink(inst / "TEMP/T$Ver.csv"));
  // rfind with start 0 returns 0 just when the name begins with ".T$Ver", the form of the file
  // written beside the final name.
  for (const auto& e : std::filesystem::directory_iterator(inst / "TEMP"))
    EXPECT_NE(e.path().filename().string().rfind(".T$Ver", 0), 0u) << "left behind: " << e.path();
}

// Parameter 2 is the company and parameter 3 the CF key. The cases cover naming them, leaving them
// out, asking with "?" and refusing them, with a separate exit code for a closed list, an unknown
// company and a code that is not allowed.
TEST_F(ProbeTest, CompanyAndConfigurationFromTheCommandLine) {
  vttest::tInstallation inst;
  inst.Make();
  struct Case {
    const char* name;
    std::vector<std::string> params;
    std::vector<std::string> answers;
    int exitCode;
    std::string company, key, dataPath;
    bool pickList;
  } cases[] = {
      {"named company and key", {"ABC", "aa", "prod"}, {}, 0, "AA", "PROD        ", "/OUT\\AA\\", false},
      {"key as a path", {"ABC", "BB", "x\\y\\prod"}, {}, 0, "BB", "PROD        ", "/OUT\\BB\\", false},
      {"first complete record", {"ABC", "AA", "?"}, {}, 0, "AA", "PROD        ", "/OUT\\AA\\", false},
      {"no key at all", {"ABC", "AA"}, {}, 0, "AA", "PROD        ", "/OUT\\AA\\", false},
      {"no company", {"ABC", "n/a", "PROD"}, {}, 0, ".", "PROD        ", "/OUT\\.\\", false},
      {"choice among two", {"ABC", "?", "PROD"}, {"2"}, 0, "BB", "PROD        ", "/OUT\\BB\\", true},
      {"choice closed without a line", {"ABC", "?", "PROD"}, {"0"}, platform::kExitAborted, "", "", "", true},
      {"unknown company stops", {"ABC", "ZZ", "PROD"}, {}, platform::kExitFatal, "", "", "", false},
      {"company code refused", {"ABC", "..", "PROD"}, {}, platform::kExitBadCommandLine, "", "", "", false},
      {"user code refused", {"../", "AA", "PROD"}, {}, platform::kExitBadCommandLine, "", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = RunProbe(inst, c.params, c.answers);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    // The piece ends inside the second name, so the test does not depend on where the list cuts
    // it.
    EXPECT_EQ(Has(o.transcript, "PickList|Companies|AA) Alpha Life Assurance\\nBB) Beta Reinsurance"), c.pickList);
    // A run that stopped has no values to compare; its expected fields are left empty.
    if (c.exitCode != 0) continue;
    EXPECT_EQ(o.values["CompanyCode"], c.company);
    EXPECT_EQ(o.values["CFKey"], c.key);
    EXPECT_EQ(o.values["UserCode"], "ABC");
    EXPECT_EQ(o.values["CurrDir"], inst.root() + "/DATA/");
    EXPECT_EQ(o.values["CurrencyCode"], "CAD");
    // 144 is 0x90, the flags of the PROD record, printed as a decimal number.
    EXPECT_EQ(o.values["RunFlags"], "144");
    EXPECT_NE(o.values["DataPath"].find(c.dataPath), std::string::npos) << o.values["DataPath"];
  }
  // Run once more for the messages: the unknown company is reported in the log under TEMP, the
  // refused code in a box.
  auto o = RunProbe(inst, {"ABC", "ZZ", "PROD"}, {});
  EXPECT_NE(TempFiles(inst).find("Company directory not found, program will HALT"), std::string::npos);
  o = RunProbe(inst, {"ABC", "..", "PROD"}, {});
  EXPECT_TRUE(Has(o.transcript, "Company code .. is not valid"));
}

TEST_F(ProbeTest, OneCompanyFolderIsChosenWithoutABox) {
  vttest::tInstallation inst;
  // Must be set before Make, which creates the folders from this list.
  inst.companies = {"AA"};
  inst.Make();
  auto o = RunProbe(inst, {"ABC", "?", "PROD"}, {});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.values["CompanyCode"], "AA");
  EXPECT_TRUE(o.transcript.empty());
  // With neither company nor key given, the single folder is taken just as with "?".
  o = RunProbe(inst, {"ABC"}, {});
  EXPECT_EQ(o.values["CompanyCode"], "AA");
}

// Three ways on when there is no CF file: a CNF file named as the key replaces it after a message,
// any other key is a fatal stop, and with reporting switched off the run goes on without a box.
TEST_F(ProbeTest, WithoutACFFile) {
  vttest::tInstallation inst;
  inst.withCF = false;
  inst.extraCnf = {"SYSTEMCODE       KW"};  // the company file's name without a CF record
  inst.Make();
  // Holds the settings a CF record would give. EUR occurs nowhere else in the installation, so
  // finding it below proves that this file was read.
  WriteFile(inst / "alt.cnf", "SYSTEMCODE       KW\r\nCURRENCY         EUR\r\nCURRDIR          DATA\\\r\nSYS DIR          SYS\\\r\n"
                              "MASTER DIR       " + inst.root() + "/\r\n");
  // A CNF file named as the key takes the CF record's place.
  auto o = RunProbe(inst, {"ABC", "AA", "alt.cnf"}, {"OK"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.values["CurrencyCode"], "EUR");
  EXPECT_TRUE(Has(o.transcript, "There is no CF File in current directory.This is not a fatal Error since the CNF file, alt.cnf, exists."));
  EXPECT_NE(TempFiles(inst).find("No CF FIle:"), std::string::npos);
  // Naming nothing: a fatal stop.
  o = RunProbe(inst, {"ABC", "AA", "PROD"}, {});
  EXPECT_EQ(o.exitCode, platform::kExitFatal);
  EXPECT_TRUE(Has(o.transcript, "This is a fatal error, program will abort operation.|Abort"));
  // Passed over silently when CF problems are not reported.
  o = RunProbe(inst, {"ABC", "AA", "PROD"}, {}, {{"STARTUP_PROBE_QUIET", "1"}});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_TRUE(o.transcript.empty());
}

// Each case leaves the user code open, so the initials are asked first. Checked are the exit code,
// the user who got in and whether vte.vtx was written; at the end all files are searched for
// passwords.
TEST_F(ProbeTest, SignOnThroughTheSecurityFile) {
  vttest::tInstallation inst;
  inst.Make();
  inst.SecurityFile(Users());
  // cnf holds extra lines for System.CNF, and fileChanged tells whether the run must rewrite
  // vte.vtx. Of these cases just the lock-out after three wrong passwords does; a plain sign-on
  // leaves the file as it was.
  struct Case {
    const char* name;
    std::vector<std::string> params;
    std::vector<std::string> answers;
    std::vector<std::string> cnf;
    int exitCode;
    std::string user;
    bool fileChanged;
  } cases[] = {
      {"right password", {"", "AA", "PROD"}, {"abc", "secret1"}, {}, 0, "ABC", false},
      {"cancel at the user code", {"?", "AA", "PROD"}, {"<Cancel>"}, {}, platform::kExitSignOnRefused, "", false},
      {"unknown user", {}, {"XYZ"}, {}, platform::kExitSignOnRefused, "", false},
      {"three wrong: locked out", {"", "AA", "PROD"}, {"ABC", "x", "y", "z"}, {}, platform::kExitSignOnRefused, "",
       true},
      {"catch-all configured", {"", "AA", "PROD"}, {"XYZ"}, {"CATCH-ALL USER   JQV"}, 0, "XYZ", false},
      {"catch-all offered as the answer", {"", "AA", "PROD"}, {"JQV"}, {"CATCH-ALL USER   JQV"}, 0, "JQV", false},
      {"program directories missing: still asked", {"", "AA", "PROD"}, {"<Cancel>"}, {"CURRDIR          NOWHERE\\"},
       platform::kExitSignOnRefused, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inst.extraCnf = c.cnf;
    // Made anew with the extra lines of this case, and the security file is stored again, since a
    // lock-out would otherwise carry over to the next case.
    inst.Make();
    inst.SecurityFile(Users());
    std::string before = ReadFile(inst / "SYS/vte.vtx");
    auto o = RunProbe(inst, c.params, c.answers);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_TRUE(Has(o.transcript, "InputBox|User Code|Enter your initials|"));
    if (c.exitCode == 0) {
      EXPECT_EQ(o.values["UserCode"], c.user);
    }
    EXPECT_EQ(ReadFile(inst / "SYS/vte.vtx") != before, c.fileChanged);
  }
  // Nothing the run wrote holds a password or a digest.
  std::vector<std::string> secrets = {"SECRET1", "secret1"};
  std::string bytes = ReadFile(inst / "SYS/vte.vtx");
  // Goes through the file in records of 80 bytes and adds the coded passwords of the user records
  // to the list of texts to look for.
  for (size_t i = 0; i + 80 <= bytes.size(); i += 80) {
    std::string t = DecodeSecurityRecord(bytes.substr(i, 80));
    // Blank fields are left out: ten blanks occur in ordinary files too and would be reported as a
    // finding.
    for (size_t at : {sec::kCurrent, sec::kPrevious1})
      if (t.compare(0, 3, "USR") == 0 && !PasswordFieldIsBlank(t.substr(at, 10))) secrets.push_back(t.substr(at, 10));
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(inst.root())) {
    // These two hold the secrets by design, one as the security file and one as the scripted
    // answers. The transcript and the logs are searched.
    if (!entry.is_regular_file() || entry.path().filename() == "vte.vtx" || entry.path().filename() == "script.txt")
      continue;
    std::string content = ReadFile(entry.path().string());
    for (const auto& s : secrets) EXPECT_EQ(content.find(s), std::string::npos) << entry.path() << " holds " << s;
  }
}

// The same sign-on rules as in SimpleSignOnTable, but through a whole program start: the initials
// are asked first, then the password of the line found. For BLK no password is scripted, as the
// blank one is refused without asking.
TEST_F(ProbeTest, SimpleSignOnWithSE) {
  vttest::tInstallation inst;
  inst.Make();
  inst.SEFile({"JQVACCESS", vttest::SELine("***", "DEFAULT", "9", "DEFAULT RIGHTS"), vttest::SELine("BLK", "", "1", "BLANK"),
               vttest::SELine("ABC", "SECRET", "5", "ABC RIGHTS")});
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    int exitCode;
    std::string user, level;
  } cases[] = {
      {"initials in small letters", {"abc", "secret"}, 0, "ABC", "5"},
      {"default entry", {"xyz", "default"}, 0, "XYZ", "9"},
      {"blank password refused", {"blk"}, platform::kExitSignOnRefused, "", ""},
      {"wrong password", {"abc", "a", "b", "c"}, platform::kExitSignOnRefused, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty first parameter makes the program ask for the initials; -S goes in as the fifth.
    auto o = RunProbe(inst, {"", "AA", "PROD", "x", "-S"}, c.answers);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(o.values["UserCode"], c.user);
      EXPECT_EQ(o.values["UserLevel"], c.level);
    }
    // Matches the answers as typed in small letters, so an echo of "secret" in a box line would be
    // found.
    EXPECT_FALSE(Has(o.transcript, "ecret"));
  }
}

// "h" alone as the first parameter is help mode: the run ends well, prints no values and leaves no
// log.
TEST_F(ProbeTest, HelpModeAndSwitches) {
  vttest::tInstallation inst;
  inst.Make();
  auto o = RunProbe(inst, {"h"}, {});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_TRUE(o.values.empty());
  // Help mode writes nothing.
  EXPECT_FALSE(vttest::Exists(inst / "log--.txt"));
  // "-nothing" sets N, so its first letter is enough, while "/RA" does not set RA: here the slash
  // does not count, although it does for the version switch. "-ra" below shows that case does not
  // matter.
  o = RunProbe(inst, {"ABC", "AA", "PROD", "/RA", "-nothing"}, {});
  EXPECT_EQ(o.values["SwitchN"], "1");
  EXPECT_EQ(o.values["SwitchRA"], "0");
  o = RunProbe(inst, {"ABC", "AA", "PROD", "-ra"}, {});
  EXPECT_EQ(o.values["SwitchRA"], "1");
  EXPECT_EQ(o.values["SwitchN"], "0");
  // Both come from the probe's version "d.02b": the text is the part after the dot, the number its
  // digits.
  EXPECT_EQ(o.values["VersionText"], "02b");
  EXPECT_EQ(o.values["VersionNumber"], "2");
  EXPECT_EQ(o.values["StartDirectory"], inst.root());
  // Under this program code the initials are kept in small letters, as in the table of
  // TakeUserCode, now seen through a full start.
  o = RunProbe(inst, {"ABC", "AA", "PROD"}, {}, {{"STARTUP_PROBE_CODE", "vtRE19  "}});
  EXPECT_EQ(o.values["UserCode"], "abc");
}

}  // namespace
