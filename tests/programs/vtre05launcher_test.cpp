// The program launcher over the main menu's units: programs found by name,
// file kinds, menu items started with their arguments as the stand-in
// (tests/programs/standin) records them, the batch files around them, and
// aborting a wait. Questions are answered through the recording interface.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/textutil.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "programs/vtre05/launcher.h"
#include "programs/vtre05/runstate.h"
#include "programs/vtre05_fixture.h"

namespace {

namespace fs = std::filesystem;
using vtre05test::MenuFixture;

// Starts menu items and program files through the launcher, with copies of a recording script in
// place of the real programs, and reads back what they recorded. Launcher's SetUp puts a temporary
// bin folder first in PATH, makes a work folder current and names the calls file in VT_CALLS; the
// copies append their name, folder and arguments there and leave a pid file beside it. The abort
// tests poll for that pid file with Qt timers that fire during the launcher's wait, so an
// application object must exist first. It is made once per process, with static argc and argv
// because Qt keeps referring to them.
QApplication* App() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  return qobject_cast<QApplication*>(QApplication::instance());
}

// A process that has ended but was not reaped yet shows as "Z" in /proc.
bool Zombie(pid_t pid) {
  // The line reads "42 (Long.Bat) Z ...", with the state letter two places after the closing
  // bracket. The last bracket is searched for because the program name may hold brackets or blanks
  // itself.
  std::string stat = vttest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Running: there and not ended (an orphan's end is reaped by whoever
// adopted it, which may take a while).
bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0 && !Zombie(pid); }

// Working directory, PATH and the VT_ variables belong to the process, and the menu globals
// outlive a test too, so SetUp gives them known values and TearDown puts the directory and PATH
// back.
class Launcher : public MenuFixture {
 protected:
  std::string bin, work, calls, oldPath, oldCwd;
  void SetUp() override {
    MenuFixture::SetUp();
    App();
    bin = dir / "bin";
    work = dir / "work";
    fs::create_directories(bin);
    fs::create_directories(work);
    calls = work + "/calls.txt";
    oldPath = std::getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    setenv("VT_CALLS", calls.c_str(), 1);
    unsetenv("VT_STANDIN_SLEEP");
    unsetenv("VT_STANDIN_CHILD");
    oldCwd = fs::current_path().string();
    fs::current_path(work);
    UseSecurityFile = 1;
    MenuRun = tMenuRunState();
    CurrentMenuItem = nullptr;
    ProgramInfo.RunFlags = 0;
    ProgramInfo.RunYear = 2024;
  }
  void TearDown() override {
    fs::current_path(oldCwd);
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("VT_STANDIN_SLEEP");
    unsetenv("VT_STANDIN_CHILD");
    MenuFixture::TearDown();
  }
  // A copy of the stand-in under `name` in `folder`.
  std::string StandIn(const std::string& folder, const std::string& name) {
    // The name matters beyond finding the file: the script records it, and the launcher derives
    // file kinds and batch names from it.
    const std::string path = folder + "/" + name;
    fs::copy_file(vttest::SourcePath("tests/programs/standin"), path, fs::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::string Calls() { return vttest::ReadFile(calls); }
  // Text without a number gives 0, which Alive reports as not running.
  pid_t PidOf(const std::string& name) { return std::atoi(vttest::ReadFile(calls + "." + name + ".pid").c_str()); }
  MenuRecord Item(const std::string& program, const std::string& parameters) {
    MenuRecord r;
    r.ProgramName = program;
    r.Parameters = parameters;
    r.Visible = r.Enabled = true;
    return r;
  }
};

TEST_F(Launcher, FindProgramTable) {
  StandIn(bin, "ekre01");
  fs::create_directories(dir / "Tools/Sub");
  StandIn(dir / "Tools/Sub", "Viewer");
  // A directory may carry execute bits too, so this entry shows that being found in PATH under the
  // right name is not enough.
  fs::create_directories(bin + "/ekdir");
  StandIn(work, "Pre_RE19.Bat");
  // Written without the execute bit, so the lookup must pass it over.
  vttest::WriteFile(bin + "/noexec", "#!/bin/sh\n");
  struct Case {
    std::string name, found;
  } cases[] = {
      {"EKRE01.EXE", bin + "/ekre01"},
      {"ekre01", bin + "/ekre01"},
      {"EKRE01", bin + "/ekre01"},
      {dir / "TOOLS\\sub\\VIEWER.EXE", dir / "Tools/Sub/Viewer"},
      {dir / "tools/SUB/viewer", dir / "Tools/Sub/Viewer"},
      {"EKDIR.EXE", ""},
      {"ekdir", ""},
      {"noexec", ""},
      {"Missing.EXE", ""},
      {work + "/pre_re19.bat", work + "/Pre_RE19.Bat"},
  };
  // The .EXE ending and the case of letters do not count, so EKRE01.EXE finds ekre01. In a path
  // the folders are matched the same way and backslashes count as separators: TOOLS\sub\VIEWER.EXE
  // finds Tools/Sub/Viewer. The result carries the spelling on disk.
  for (const auto& c : cases) EXPECT_EQ(platform::FindProgram(c.name), c.found) << c.name;
  // A batch file runs as a shell script.
  int error = 0;
  // "a b" is one element of the argument list and must arrive as one argument; it is recorded
  // below on one line.
  pid_t pid = platform::StartProcess({work + "/Pre_RE19.Bat", "a b"}, nullptr, {}, error);
  ASSERT_GT(pid, 0);
  int code = -1;
  // WaitSlice returns after at most a short wait, so it is called until the process has ended and
  // code is filled in.
  while (platform::WaitSlice(pid, 100, code) == platform::WaitOutcome::Running) {
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Calls(), "Pre_RE19.Bat\n" + fs::canonical(work).string() + "\na b\n--\ndone Pre_RE19.Bat\n");
  // Quotes group words, a run of blanks separates once, "" yields an empty argument, and a
  // semicolon is an ordinary character.
  EXPECT_EQ(platform::SplitArguments(R"(a "b c" ;rm  -rf x "")"),
            (std::vector<std::string>{"a", "b c", ";rm", "-rf", "x", ""}));
}

TEST_F(Launcher, FileFormatTable) {
  // Builds a 256-byte image whose bytes 60 and 61 hold the signature's offset, low byte first: 128
  // is stored as 0x80, 0x00. The signature must fit between that offset and the end.
  auto mz = [](uint32_t at, const std::string& sig) {
    std::string b(256, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    b[60] = static_cast<char>(at & 0xFF);
    b[61] = static_cast<char>(at >> 8);
    b.replace(at, sig.size(), sig);
    return b;
  };
  // The explicit length 4 keeps the two zero bytes, which a plain literal would lose at the first
  // one.
  vttest::WriteFile(work + "/win32.exe", mz(128, std::string("PE\0\0", 4)));
  vttest::WriteFile(work + "/win16.exe", mz(128, "NE"));
  vttest::WriteFile(work + "/dos.exe", mz(128, "XX"));
  vttest::WriteFile(work + "/run.BAT", "echo\n");
  vttest::WriteFile(work + "/pif.bat", "echo\n");
  // An empty file is enough: its presence beside pif.bat alone changes the kind from 0 to 1.
  vttest::WriteFile(work + "/pif.pif", "");
  // The literal is split after \x7f because the E of ELF is a hex digit and would be read as part
  // of the escape.
  vttest::WriteFile(work + "/elf", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(57, '\0'));
  struct Case {
    std::string file;
    int kind;
    std::string text;
  } cases[] = {
      {"win32.exe", 4, " 32-bit Windows Portable Executable."},
      {"win16.exe", 3, " 16-bit Windows Portable Executable."},
      {"dos.exe", 2, " is a a DOS executable."},
      {"run.BAT", 0, " is a 16-bit Batch File."},
      {"pif.bat", 1, " is a 16-bit Batch File with a PIF File."},
      {"elf", 5, " unknown format."},
  };
  for (const auto& c : cases) {
    FileFormat(c.file);
    EXPECT_EQ(ProgramFileKind, c.kind) << c.file;
    EXPECT_NE(Trace().find("FileFormat: " + c.file + c.text), std::string::npos) << c.file;
  }
  // A missing file is not examined: the kind stays.
  FileFormat("nothing.exe");
  // 5 is what the table's last row, elf, left behind; a row added after it changes the number
  // expected here.
  EXPECT_EQ(ProgramFileKind, 5);
  EXPECT_EQ(Trace().find("FileFormat: nothing.exe"), std::string::npos);
}

TEST_F(Launcher, TypedTextReachesTheProgramAsLiteralArguments) {
  StandIn(bin, "testprog");
  // The file is called x and lies in the working directory, so it would be gone if a shell ever
  // ran the typed "rm -rf x".
  vttest::WriteFile(work + "/x", "keep me");
  MenuRecord r = Item("TESTPROG.EXE", "[PROMPT,Words,S,TEXT]");
  ui->answers = {R"(a "b c" ;rm -rf x)"};
  ExecuteMenuOption(&r);
  EXPECT_EQ(Calls(), "testprog\n" + fs::canonical(work).string() + "\na\nb c\n;rm\n-rf\nx\n--\ndone testprog\n");
  EXPECT_EQ(vttest::ReadFile(work + "/x"), "keep me");
  EXPECT_NE(Trace().find("ExecuteAndWait_wNT :\"" + bin + "/testprog\" a \"b c\" ;rm -rf x"), std::string::npos)
      << Trace();
  // The expansion works on a copy, so the menu item keeps its macro and asks again the next time
  // it is chosen.
  EXPECT_EQ(r.Parameters, "[PROMPT,Words,S,TEXT]");
}

TEST_F(Launcher, ViewerGetsPlaceholdersAndReadOnlySwitch) {
  StandIn(bin, "vtxx03p");
  UserFileLevels = "000000000000300" + std::string(15, '0');  // X1 at '3'
  // The two words become ABC and 01, three question marks fill them up to five, and -R follows.
  MenuRecord r = Item("vtXX03P.EXE", "### ??");
  ExecuteMenuOption(&r);
  EXPECT_EQ(Calls(), "vtxx03p\n" + fs::canonical(work).string() + "\nABC\n01\n?\n?\n?\n-R\n--\ndone vtxx03p\n");
  std::string args = "  ABC 01  ";
  // Without the security file the read-only switch is not added; the blanks around the text are
  // trimmed and the fill-up to five words stays.
  UseSecurityFile = 0;
  AddViewerParameters(args, 255);
  EXPECT_EQ(args, "ABC 01 ? ? ?");
  UseSecurityFile = 1;
  UserFileLevels = std::string(13, '0') + "2" + std::string(16, '0');  // X2 at '2'
  // Seven words would need no filling, and neither do these six: text of five words or more only
  // gets the switch.
  args = "N7 A B C D E";
  AddViewerParameters(args, 255);
  EXPECT_EQ(args, "N7 A B C D E -R");
  args = "A B C D E";
  AddViewerParameters(args, 255);
  EXPECT_EQ(args, "A B C D E -R");  // X1 at '0'
}

TEST_F(Launcher, ExtractProgramsAskFirst) {
  StandIn(bin, "vtre19p");
  // The fifth word decides: Q leads to the question, T further down runs without one, and a line
  // with no fifth word is treated like Q.
  MenuRecord q = Item("vtRE19P.EXE", "### ?? [CF] 20240131 Q");
  ui->answers = {"No"};
  ExecuteMenuOption(&q);
  EXPECT_TRUE(ui->Has("Box||This procedure will overwrite your Extract File.  Do you want to proceed?|No"));
  EXPECT_TRUE(ui->Has("Box||No Preprocessing or Pre_RE19.bat or PostRE19.bat files were run.|OK"));
  EXPECT_FALSE(vttest::Exists(calls));
  EXPECT_EQ(q.Parameters, "### ?? [CF] 20240131 Q");
  ui->log.clear();
  MenuRecord t = Item("vtRE19P.EXE", "### ?? [CF] 20240131 T");
  ExecuteMenuOption(&t);
  EXPECT_TRUE(ui->log.empty());
  EXPECT_NE(Calls().find("vtre19p\n"), std::string::npos);
  MenuRecord four = Item("vtRE19P.EXE", "### ?? [CF] 20240131");
  // No answer is queued, which counts as a refusal. The same parameters pass for vtRE18P.EXE, as
  // that program is not asked about.
  EXPECT_FALSE(AskToProceed("vtRE19P.EXE", four));
  EXPECT_TRUE(AskToProceed("vtRE18P.EXE", four));
}

TEST_F(Launcher, BatchFilesAroundTheProgram) {
  StandIn(bin, "vtre19p");
  StandIn(work, "Pre_RE19.Bat");
  StandIn(work, "PostRE19.Bat");
  MenuRecord r = Item("vtRE19P.EXE", "### ?? [CF] 20240131 T");
  ExecuteMenuOption(&r);
  const std::string cwd = fs::canonical(work).string();
  const std::string company = CurrDir + "01/";
  // 0124 is the month and year of 20240131, the item's fourth word, and the full date comes once
  // more as the last argument. Both batch files get the same list; the program gets only its own
  // five words.
  const std::string batch = "ABC\n01\nCF1\n0124\n" + company + "\n/Wait\nNORTHDIR\n?\n20240131\n--\n";
  EXPECT_EQ(Calls(), "Pre_RE19.Bat\n" + cwd + "\n" + batch + "done Pre_RE19.Bat\n" + "vtre19p\n" + cwd +
                         "\nABC\n01\nCF1\n20240131\nT\n--\ndone vtre19p\n" + "PostRE19.Bat\n" + cwd + "\n" + batch +
                         "done PostRE19.Bat\n");

  // A prompted date reaches the Post batch; the Pre_ batch ran before it
  // was asked.
  fs::remove(calls);
  // RunDate supplies the batch files' month word. Cleared here, it gives 0000 to the Pre_ batch,
  // and once the prompt has set June 2024 the Post batch gets 0624. The first run's date would
  // otherwise hide that order.
  MenuRun.RunDate = 0;
  MenuRecord p = Item("vtRE19P.EXE", "### ?? [CF] [PROMPT,Report Date,D,MMYY] T");
  ui->answers = {"30-Jun-2024", "Yes"};
  ExecuteMenuOption(&p);
  const std::string c = Calls();
  EXPECT_NE(c.find("Pre_RE19.Bat\n" + cwd + "\nABC\n01\nCF1\n0000\n" + company + "\n/Wait\nNORTHDIR\n?\n--\n"),
            std::string::npos)
      << c;
  EXPECT_NE(c.find("vtre19p\n" + cwd + "\nABC\n01\nCF1\n0624\nT\n--\n"), std::string::npos) << c;
  EXPECT_NE(c.find("PostRE19.Bat\n" + cwd + "\nABC\n01\nCF1\n0624\n" + company + "\n/Wait\nNORTHDIR\n?\n--\n"),
            std::string::npos)
      << c;

  // A company folder holding a blank stays one argument.
  fs::remove(calls);
  fs::create_directories(dir / "da ta/01");
  CurrDir = dir / "da ta/";
  MenuRun.RunDate = 20240131;
  RunBatchFile("Pre_RE19");
  EXPECT_NE(Calls().find("\n0124\n" + dir / "da ta/01/" + "\n/Wait\n"), std::string::npos) << Calls();
}

TEST_F(Launcher, MonthArgumentDateTable) {
  struct Case {
    const char* text;
    int32_t date;
  } cases[] = {{"0", 0},           {"7", 0},         {"1299", 20991231}, {"0124 x", 20240131},    {"124", 20240131},
               {"11800", 18000131}, {"022024", 20240229},   {"22024", 20240229}, {"20240131", 20240131},
               {"-3", -3},          {"99", 0},        {"13", 0},          {"abc", 0},      {"  1224", 20241231},
               {"1285", 20851231},  {"123001", 0}};
  // This table has to run before the PE file is made. Month and year give the month's last day:
  // 124 and 0124 are January 2024, 022024 is 29 February 2024, and two-digit years fall in 20xx,
  // so 1285 is 2085. An eight-digit date and a negative number come back unchanged, while small
  // counts such as 7 have no prior run to start from and give 0.
  for (const auto& c : cases) EXPECT_EQ(MonthArgumentDate(c.text), c.date) << c.text;
  // With a prior run: months after it; a word that is no number is read
  // as the number 0 ("POLICY.XTR" gives the prior run's month).
  auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/pegen.py"), CurrDir + "01/PE", "20240131"});
  ASSERT_EQ(r.exitCode, 0);
  // Small numbers now count months from 20240131 and land on month ends: 1 gives 20240229 and 12
  // gives 20250131. Leading digits are enough, so 2x counts as 2.
  const Case afterPrior[] = {{"0", 20240131},   {"1", 20240229},          {"12", 20250131},
                             {"abc", 20240131}, {"POLICY.XTR", 20240131}, {"-", 20240131},
                             {"", 20240131},    {"2x", 20240331}};
  for (const auto& c : afterPrior) EXPECT_EQ(MonthArgumentDate(c.text), c.date) << c.text;
}

TEST_F(Launcher, ProgramsThatCannotStart) {
  vttest::WriteFile(work + "/noexec", "#!/bin/sh\n");
  // Only the letters M and Z are set. Together with the execute bit this makes the start fail on
  // the format, not on permission, so the three files give three different system errors.
  std::string mz(128, '\0');
  mz[0] = 'M';
  mz[1] = 'Z';
  vttest::WriteFile(work + "/dos.exe", mz);
  ::chmod((work + "/dos.exe").c_str(), 0755);
  EXPECT_FALSE(ExecuteProgramFile(work + "/missing.exe", "a"));
  EXPECT_FALSE(ExecuteProgramFile(work + "/noexec", "a"));
  EXPECT_FALSE(ExecuteProgramFile(work + "/dos.exe", "a"));
  const std::string t = Trace();
  EXPECT_NE(t.find("vtpm00xx.h1446:No such file or directory"), std::string::npos) << t;
  EXPECT_NE(t.find("vtpm00xx.h1446:Permission denied"), std::string::npos) << t;
  EXPECT_NE(t.find("vtpm00xx.h1446:Exec format error"), std::string::npos) << t;
  // The menu action goes on: the Post batch still runs.
  StandIn(work, "PostNO01.Bat");
  // No program of this name exists, yet its characters NO01 still select PostNO01.Bat.
  MenuRecord r = Item("xxNO01P.EXE", "### ?? [CF] 5");
  ExecuteMenuOption(&r);
  EXPECT_NE(Calls().find("PostNO01.Bat\n"), std::string::npos);
}

TEST_F(Launcher, AbortLeavesABatchRunningAndReapsIt) {
  ProgramInfo.RunFlags = kRunMinimized;
  QWidget window;
  window.resize(640, 400);
  window.setWindowTitle("Main Menu");
  WaitPanelParent = &window;
  window.show();
  StandIn(work, "Long.Bat");
  setenv("VT_STANDIN_SLEEP", "2", 1);
  bool panelSeen = false;
  // Abort once the batch is under way (its process id written).
  QTimer poll;
  // The timer fires while ExecuteProgramFile below is still waiting, because that wait processes
  // Qt events. The panel is looked at before AbortClick, since it is gone once the wait ends.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!vttest::Exists(calls + ".Long.Bat.pid")) return;
    poll.stop();
    panelSeen = WaitPanel != nullptr && WaitPanel->isVisible();
    window.grab().save(QString::fromStdString(vttest::BinPath("") + "../vtre05-waitpanel.png"));
    AbortClick();
  });
  poll.start(50);
  EXPECT_TRUE(ExecuteProgramFile(work + "/Long.Bat", "x"));
  EXPECT_TRUE(panelSeen);
  EXPECT_EQ(WaitPanel, nullptr);
  const pid_t pid = PidOf("Long.Bat");
  EXPECT_TRUE(Alive(pid)) << "the batch goes on after Abort";
  // Allows up to 10 seconds for a batch that sleeps 2. An ended process keeps its /proc entry
  // until it is reaped, so the entry's disappearance shows that both have happened.
  for (int i = 0; i < 200 && vttest::Exists("/proc/" + std::to_string(pid)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Zombie(pid));
  EXPECT_FALSE(Alive(pid));
  EXPECT_NE(Calls().find("done Long.Bat"), std::string::npos);
  // window is a local object, so the global pointer must be cleared before it is destroyed.
  WaitPanelParent = nullptr;
}

TEST_F(Launcher, AbortEndsAProgramAndItsChildren) {
  StandIn(work, "longprog");
  // The sleep is longer than the 15 seconds allowed below, so returning in time proves that the
  // program was ended and did not finish by itself.
  setenv("VT_STANDIN_SLEEP", "20", 1);
  setenv("VT_STANDIN_CHILD", (work + "/child.pid").c_str(), 1);
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "Abort" : "window closed");
    fs::remove(calls);
    // Set beforehand to tell the two ways apart: AbortClick leaves it true, while EndAllWaits
    // makes it false.
    MenuRun.RunSucceeded = true;
    // A pid file left from the first round would make the poll act before the new program has
    // started.
    fs::remove(calls + ".longprog.pid");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&, way] {
      if (!vttest::Exists(calls + ".longprog.pid")) return;
      poll.stop();
      if (way == 0) AbortClick();
      else EndAllWaits();
    });
    poll.start(50);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ExecuteProgramFile(work + "/longprog", ""));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    const pid_t pid = PidOf("longprog");
    const pid_t child = std::atoi(vttest::ReadFile(work + "/child.pid").c_str());
    for (int i = 0; i < 100 && (Alive(pid) || Alive(child)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Alive(pid));
    EXPECT_FALSE(Alive(child));
    EXPECT_EQ(Calls().find("done longprog"), std::string::npos);
    EXPECT_EQ(MenuRun.RunSucceeded, way == 0);
  }
}

TEST_F(Launcher, NestedAbortEndsOnlyTheInnerWait) {
  StandIn(work, "outer");
  StandIn(work, "inner");
  setenv("VT_STANDIN_SLEEP", "1", 1);
  bool innerStarted = false;
  // Fires inside the outer program's wait, so the inner start is nested in it and WaitDepth is
  // already 1.
  QTimer::singleShot(200, [&] {
    innerStarted = true;
    EXPECT_EQ(WaitDepth(), 1);
    // The outer program is running with its own copy of the environment, so the longer sleep
    // reaches only the inner one.
    setenv("VT_STANDIN_SLEEP", "20", 1);
    QTimer::singleShot(300, [] { AbortClick(); });
    ExecuteProgramFile(work + "/inner", "");
    // Back to 1, not 0: the abort took away the inner level, and the outer program goes on to
    // write its done line.
    EXPECT_EQ(WaitDepth(), 1);
  });
  EXPECT_TRUE(ExecuteProgramFile(work + "/outer", ""));
  EXPECT_TRUE(innerStarted);
  const std::string c = Calls();
  EXPECT_NE(c.find("done outer"), std::string::npos) << c;
  EXPECT_EQ(c.find("done inner"), std::string::npos) << c;
  EXPECT_EQ(WaitDepth(), 0);
}

}  // namespace
