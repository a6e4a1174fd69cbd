// vtre01 started the way the main menu's transaction run starts it, on the
// generated scenario book (month 1): a process started with posix_spawn
// from the run prefix and the run date, in the tree as its working
// directory, and the run log's last line read by the main menu's abort
// test afterwards. Also: the main menu's own transaction run on the tree,
// a run stopped by a file-size limit (no closing record, whole policies
// only), a second run refused while the first holds the extract, and the
// run window on a display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "files/globalfiles.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "programs/vtre05/runstate.h"
#include "programs/vtre05/sequencer.h"
#include "programs/vtre05/startmenu.h"
#include "programs/vtre05_fixture.h"
#include "support/scenario_tree.h"
#include "support/test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vttest::BinPath;
using vttest::ReadFile;
using vttest::ScenarioData;

constexpr const char* kRunDate = "20240131";

using vttest::RunEnvironment;

// This process's environment with `changes` applied (an empty value
// removes the variable).
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (changes.count(name) == 0) out.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) out.push_back(name + "=" + value);
  return out;
}

struct tSpawned {
  bool started = false;
  int exitCode = -1;
};

// Starts `argv` with posix_spawn in `workDir` and waits for it. With
// `fileSizeLimit` above 0 the child inherits that limit on the size of the
// files it writes, with SIGXFSZ ignored (a write past it fails with EFBIG).
tSpawned Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& workDir, rlim_t fileSizeLimit = 0) {
  std::vector<std::string> args = argv, envs = Environment(env);
  std::vector<char*> cargv, cenv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  // The limit and the ignored signal are this process's while the child
  // starts (both are inherited), and are put back at once.
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  struct sigaction oldAction {};
  if (fileSizeLimit > 0) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction);
    rlimit limited = before;
    limited.rlim_cur = fileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  if (fileSizeLimit > 0) {
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &oldAction, nullptr);
  }
  posix_spawn_file_actions_destroy(&actions);
  tSpawned out;
  if (rc != 0) return out;
  out.started = true;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return out;
}

// vttttdump's text split into its records ("record N ..." up to the next
// one) and, separately, the key file's keys.
struct tTxDump {
  std::vector<std::string> records;
  std::vector<std::string> keys;
};
tTxDump SplitDump(const std::string& text) {
  tTxDump out;
  std::vector<std::string>* into = nullptr;
  size_t from = 0;
  for (size_t to; (to = text.find('\n', from)) != std::string::npos; from = to + 1) {
    const std::string line = text.substr(from, to - from + 1);
    if (line.rfind("record ", 0) == 0) {
      out.records.push_back("");
      into = &out.records;
    } else if (line.rfind("key ", 0) == 0 && line.rfind("key file", 0) != 0) {
      out.keys.push_back("");
      into = &out.keys;
    } else if (line.rfind("key file", 0) == 0 || line.rfind("file ", 0) == 0) {
      into = nullptr;
      continue;
    }
    if (into) into->back() += line;
  }
  return out;
}

// The kind of a dumped record ("X2", "X9", ...).
std::string KindOf(const std::string& record) {
  const size_t end = record.find('\n');
  const std::string head = record.substr(0, end);
  return head.substr(head.find_last_of(' ') + 1);
}

// The label lines of a run window's texts file, but those that show the
// machine's memory figures, which differ from run to run.
std::string CounterTexts(const std::string& texts) {
  std::string out;
  size_t from = 0;
  for (size_t to; (to = texts.find('\n', from)) != std::string::npos; from = to + 1) {
    const std::string line = texts.substr(from, to - from + 1);
    if (line.rfind("lblResourcesAvailable=", 0) != 0) out += line;
  }
  return out;
}

class StartFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool created = false;
    if (!created) {
      CreateGlobalFileObjects();
      created = true;
    }
  }
  // A fresh scenario tree named `name` in the test's folder (`more`: further
  // words for the generator's month 1).
  std::string MakeTree(const std::string& name, const std::vector<std::string>& more = {}) {
    const std::string root = dir / name;
    vttest::MakeScenarioTree(root, more);
    return root;
  }
  // The words the main menu's step 2 gives the program: the run prefix
  // (user, company, CF key, each followed by a blank) and the run date,
  // split as the launcher splits them.
  std::vector<std::string> StepTwoArguments(const std::string& runDate = kRunDate) {
    UserCode = "ABC";
    CompanyCode = "01";
    CFKey = "RUN         ";
    SetRunPrefix(CompanyCode);
    MenuRun.RunDateText = runDate;
    std::vector<std::string> argv = {BinPath("vtre01p")};
    for (const std::string& word : platform::SplitArguments(MenuRun.RunPrefix + MenuRun.RunDateText))
      argv.push_back(word);
    return argv;
  }
  tSpawned StartAsTheMenuDoes(const std::string& root, rlim_t fileSizeLimit = 0,
                              std::map<std::string, std::string> more = {}) {
    std::map<std::string, std::string> env = RunEnvironment(dir.path());
    for (const auto& [name, value] : more) env[name] = value;
    return Spawn(StepTwoArguments(), env, root, fileSizeLimit);
  }
  // The main menu's abort test on the tree's run log, as the sequencer
  // makes it after each step.
  bool Aborted(const std::string& root) {
    CF.Used.Text[kCFUsedDataPath] = ScenarioData(root);
    CFKey = "RUN         ";
    return RunWasAborted();
  }
  std::string LastLogLines(const std::string& root, int lines) {
    std::string log = ReadFile(ScenarioData(root) + "log-run-01.txt");
    size_t at = log.size();
    for (int n = 0; n <= lines && at != std::string::npos && at > 0; ++n) at = log.find_last_of('\n', at - 1);
    return at == std::string::npos ? log : log.substr(at + 1);
  }
  std::string TxDump(const std::string& root, const std::string& file = "n7TX0124.vtx") {
    const std::string data = ScenarioData(root);
    vttest::RunResult r = vttest::Run({BinPath("vttxdump"), data + file, "--keys", data + "T$TX.Key"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  // The run of `date` on the tree `plain` without a display, then on the
  // tree `shown` in the run window on a virtual display (`xvfb`: xvfb-run):
  // both go through, the plain one leaves no picture, the window's picture
  // is kept at `png` (a PNG) and its labels hold what the plain window's
  // do. `shownTexts` gets the window's texts. Fails the calling test
  // (ASSERT): call it through ASSERT_NO_FATAL_FAILURE.
  void RunPlainAndInTheWindow(const std::string& xvfb, const std::string& plain, const std::string& shown,
                              const std::string& date, const std::string& png, std::string& shownTexts) {
    std::map<std::string, std::string> env = RunEnvironment(dir.path());
    env["VT_SNAPSHOT"] = plain + ".png";
    vttest::RunResult r = vttest::Run(StepTwoArguments(date), env, plain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(vttest::Exists(plain + ".png"));  // no window, no picture
    const std::string plainTexts = ReadFile(plain + ".png.txt");

    fs::remove(png);
    env["VT_SNAPSHOT"] = png;
    env["QT_QPA_PLATFORM"] = "";
    std::vector<std::string> argv = {xvfb, "-a"};
    for (const std::string& word : StepTwoArguments(date)) argv.push_back(word);
    r = vttest::Run(argv, env, shown);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::printf("run window picture: %s\n", png.c_str());
    const std::string picture = ReadFile(png);
    ASSERT_GT(picture.size(), 1000u);
    EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
    shownTexts = ReadFile(png + ".txt");
    EXPECT_EQ(CounterTexts(shownTexts), CounterTexts(plainTexts));
  }
  vttest::TempDir dir;
};

using vtre01_start = StartFixture;

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The program the menu starts, with the words it gives it: a good month
// leaves a log whose last line the abort test passes; an extract record
// without its final carriage return stops the run and the test finds
// "ABORT,INCOMPLETE".
TEST_F(vtre01_start, TheMenusStartAndItsAbortTest) {
  const std::string good = MakeTree("good");
  const std::vector<std::string> argv = StepTwoArguments();
  EXPECT_EQ(argv, (std::vector<std::string>{BinPath("vtre01p"), "ABC", "01", "RUN", kRunDate}));
  tSpawned s = StartAsTheMenuDoes(good);
  ASSERT_TRUE(s.started);
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_FALSE(Aborted(good)) << LastLogLines(good, 2);
  // The run log's header line names the program and the words it got.
  const std::string log = ReadFile(ScenarioData(good) + "log-run-01.txt");
  EXPECT_NE(log.find("vtre01p\xFA" "ABC\xFA" "01\xFA" "RUN\xFA" "20240131"), std::string::npos) << log;
  EXPECT_EQ(KindOf(SplitDump(TxDump(good)).records.back()), "X9");

  // The fifth record (policy S000000140) loses its carriage return.
  const std::string cut = MakeTree("cut");
  const std::string extract = ScenarioData(cut) + "EKRE01IN.XTR";
  std::string bytes = ReadFile(extract);
  const size_t length = bytes.find('\r') + 2;
  ASSERT_EQ(bytes.substr(5 * length - 2, 2), "\r\n");
  bytes[5 * length - 2] = ' ';
  vttest::WriteFile(extract, bytes);
  s = StartAsTheMenuDoes(cut);
  ASSERT_TRUE(s.started);
  EXPECT_EQ(s.exitCode, 2);
  EXPECT_TRUE(Aborted(cut));
  const std::string last = LastLogLines(cut, 2);
  EXPECT_NE(last.find(" Processing Incomplete\r\n"), std::string::npos) << last;
  EXPECT_NE(last.find("ABORT,INCOMPLETE"), std::string::npos) << last;
  EXPECT_NE(ReadFile(ScenarioData(cut) + "t$vtRE01.ERR")
                .find("E 5 S000000140000:0200 Extract record without its final carriage return"),
            std::string::npos);
  // No closing record: the check after the sort would stop the run.
  const tTxDump dump = SplitDump(TxDump(cut));
  ASSERT_FALSE(dump.records.empty());
  EXPECT_NE(KindOf(dump.records.back()), "X9");
}

// The main menu's transaction run on the tree, its questions answered by
// the recording interface: step 2 starts the suite's program in place of
// "EKRE01.EXE" (the other steps' programs, outside the suite, are stand-ins
// that do nothing), the check of the transaction database finds the closing
// record, and the database equals that of the program started directly.
TEST_F(vtre01_start, TheMenusTransactionRunEqualsADirectRun) {
  // The book of the reviewed scenario: month 1 with the policies month 2's
  // recapture and renewal-only cases run on.
  const std::string direct = MakeTree("direct", {"--month2-book"});
  ASSERT_EQ(StartAsTheMenuDoes(direct).exitCode, 0);

  const std::string root = MakeTree("menu", {"--month2-book"});
  fs::create_symlink(BinPath("vtre01"), root + "/vtRE01P");
  // The sort of step 3 is a program outside the suite; the run's keys come
  // in policy order already, so a copy into the sorted key file stands in.
  vttest::WriteFile(root + "/vtXX04p", "#!/bin/sh\n[ \"$4\" = -TX ] && cp 'data/01/T$TX.Key' 'data/01/M$TX.Key'\n");
  fs::permissions(root + "/vtXX04p", fs::perms::owner_all);
  // The report programs before and after the run, found on PATH.
  const std::string outside = dir.path() + "/outside";
  fs::create_directories(outside);
  for (const char* name : {"EKRE03", "EKRE02"}) {
    vttest::WriteFile(outside + "/" + name, "#!/bin/sh\nexit 0\n");
    fs::permissions(outside + "/" + name, fs::perms::owner_all);
  }
  const std::string oldPath = std::getenv("PATH");
  setenv("PATH", (outside + ":" + oldPath).c_str(), 1);
  auto owned = std::make_unique<vtre05test::RecordingUi>();
  vtre05test::RecordingUi* ui = owned.get();
  platform::SetUi(std::move(owned));
  const std::string oldCwd = fs::current_path().string();
  ProgramInfo.StartDirectory = oldCwd + "/";
  MasterDirectory = root + "/";
  SysDir = root + "/";
  CurrDir = root + "/data/";
  TemporaryDirectory = dir.path() + "/";
  UserCode = "ABC";
  CompanyCode = "01";
  CFKey = "RUN         ";
  CF.Used.Text[kCFUsedDataPath] = ScenarioData(root);
  CF.Calc.TXDatabaseTemplate = "n7--MMYY.vtx";
  CF.Used.Text[kCFUsedTXDatabaseName] = "n7--MMYY.vtx";
  SortProgramName = "vtXX04p";
  EXPECT_EQ(PreferredProgram("EKRE01.EXE"), root + "/vtRE01P");
  MenuRun = tMenuRunState();
  MenuRun.RunDate = 20240131;
  MenuRun.PriorDate = 20231231;
  MenuRun.RunOptions.TrxMode = 1;
  MenuRun.RunOptions.ValMode = 1;
  for (const auto& [name, value] : RunEnvironment(dir.path())) {
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  RunCurrentCompany();
  setenv("PATH", oldPath.c_str(), 1);
  fs::current_path(oldCwd);
  // The run log as the process began with it: the later tests' abort tests
  // look for their own tree's log, not the one this run opened.
  Log.Restart();

  EXPECT_TRUE(MenuRun.RunSucceeded);
  EXPECT_TRUE(ui->Has("Box||Transactions  completed|OK")) << ui->log.size();
  const std::string log = ReadFile(ScenarioData(root) + "log-run-01.txt");
  EXPECT_NE(log.find(root + "/vtRE01P\xFA" "ABC\xFA" "01\xFA" "RUN\xFA" "20240131"), std::string::npos) << log;
  EXPECT_NE(log.find("Sorted the REFile"), std::string::npos) << log;
  EXPECT_EQ(log.find("CheckRE01: N7FileDate <> Input ReportDate"), std::string::npos) << log;
  EXPECT_NE(log.find("CheckRE01: Final Record is type 9 (as expected)."), std::string::npos) << log;
  EXPECT_NE(log.find("Successful Processing of RE01."), std::string::npos) << log;
  EXPECT_EQ(TxDump(root), TxDump(direct));
  // The same database as the reviewed month 1 of the scenario.
  EXPECT_EQ(TxDump(root), ReadFile(vttest::SourcePath("tests/data/vtre01/scenario1.txdump")));
  platform::SetUi(nullptr);
}

// A run whose writes the file system refuses (a limit on the size of the
// files it writes, set for the child as the test starts it): the run stops
// at the policy in hand, exit 2, its closing line " Processing Incomplete"
// and "ABORT,INCOMPLETE" after it, so that the menu stops the month; the
// transaction database has no closing record and, like its key file, ends
// with a whole policy: the records and keys are those the complete run
// wrote first, up to where its next policy (or its X9) begins.
TEST_F(vtre01_start, ARunStoppedByAFileSizeLimitEndsWithAWholePolicy) {
  const std::string full = MakeTree("full");
  ASSERT_EQ(StartAsTheMenuDoes(full).exitCode, 0);
  const tTxDump whole = SplitDump(TxDump(full));
  ASSERT_EQ(KindOf(whole.records.back()), "X9");
  const int64_t recordLength = 100;
  ASSERT_EQ(static_cast<int64_t>(fs::file_size(ScenarioData(full) + "n7TX0124.vtx")),
            recordLength * static_cast<int64_t>(whole.records.size()));
  // Where each policy's first record (its X2 after another policy's
  // records) stands.
  std::vector<size_t> policyStarts;
  for (size_t i = 1; i < whole.records.size(); ++i)
    if (KindOf(whole.records[i]) == "X2" && KindOf(whole.records[i - 1]) != "X2") policyStarts.push_back(i);
  ASSERT_GE(policyStarts.size(), 5u);

  struct Case {
    const char* what;
    int64_t limit;  // bytes
  };
  const std::vector<Case> cases = {
      {"inside the third policy", recordLength * static_cast<int64_t>(policyStarts[2]) + 150},
      {"inside the fifth policy", recordLength * static_cast<int64_t>(policyStarts[4]) + 50},
      {"half of the closing record", recordLength * static_cast<int64_t>(whole.records.size()) - 50},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = MakeTree("limited" + std::to_string(++n));
    const tSpawned s = StartAsTheMenuDoes(root, static_cast<rlim_t>(c.limit));
    ASSERT_TRUE(s.started);
    EXPECT_EQ(s.exitCode, 2);
    EXPECT_TRUE(Aborted(root));
    const std::string last = LastLogLines(root, 2);
    EXPECT_NE(last.find(" Processing Incomplete\r\n"), std::string::npos) << last;
    EXPECT_NE(last.find("ABORT,INCOMPLETE"), std::string::npos) << last;
    EXPECT_NE(last.find("File too large"), std::string::npos) << last;
    // The reason is written once, where the run stopped.
    const std::string log = ReadFile(ScenarioData(root) + "log-run-01.txt");
    EXPECT_EQ(Occurrences(log, "File too large"), 1u) << log;

    const std::string data = ReadFile(ScenarioData(root) + "n7TX0124.vtx");
    EXPECT_EQ(data.size() % recordLength, 0u);
    EXPECT_LE(static_cast<int64_t>(data.size()), c.limit);
    const tTxDump cut = SplitDump(TxDump(root));
    ASSERT_GT(cut.records.size(), 1u);
    ASSERT_LT(cut.records.size(), whole.records.size());
    EXPECT_NE(KindOf(cut.records.back()), "X9");
    // Its records are the complete run's first ones (the X1 as well), and
    // the complete run's next record starts a policy or closes the file.
    for (size_t i = 0; i < cut.records.size(); ++i) EXPECT_EQ(cut.records[i], whole.records[i]) << i;
    const std::string next = KindOf(whole.records[cut.records.size()]);
    EXPECT_TRUE(next == "X9" || (next == "X2" && KindOf(cut.records.back()) != "X2")) << next;
    // The key file: the complete run's keys of those policies.
    ASSERT_FALSE(cut.keys.empty());
    ASSERT_LE(cut.keys.size(), whole.keys.size());
    for (size_t i = 0; i < cut.keys.size(); ++i) EXPECT_EQ(cut.keys[i], whole.keys[i]) << i;
    if (cut.keys.size() < whole.keys.size()) {
      const std::string& following = whole.keys[cut.keys.size()];
      const std::string policy = following.substr(following.find("policy key"), 23);
      EXPECT_EQ(cut.records.back().find(policy.substr(11)), std::string::npos) << policy;
    }
  }
}

// Every file of a tree with its bytes, but the run log and the temporary
// folder (the run log is shared with the main menu and every run).
std::map<std::string, std::string> TreeFiles(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), root).string();
    if (name.rfind("T$Temp/", 0) == 0 || name == "data/01/log-run-01.txt") continue;
    out[name] = ReadFile(e.path().string());
  }
  return out;
}

// One run per company at a time: while another process holds the company's
// extract (a running vtre01 holds it locked for writing, a reader holds it
// shared) a second vtre01 is refused by the extract's in-use test: exit 1,
// a message naming the extract, nothing written, and a run log whose last
// line stops the menu's run.
TEST_F(vtre01_start, ASecondRunOnTheSameCompanyIsRefused) {
  struct Case {
    const char* what;
    bool exclusive;
  };
  for (const Case& c : {Case{"a run holds the extract", true}, Case{"a reader holds the extract", false}}) {
    SCOPED_TRACE(c.what);
    const std::string root = MakeTree(c.exclusive ? "held" : "read");
    const std::string extract = ScenarioData(root) + "EKRE01IN.XTR";
    const std::map<std::string, std::string> before = TreeFiles(root);
    platform::tFile holder;
    ASSERT_TRUE(holder.Open(extract, c.exclusive ? platform::tOpenMode::ReadWrite : platform::tOpenMode::ReadOnly).Ok());
    ASSERT_TRUE(holder.Lock(c.exclusive, false).Ok());
    std::map<std::string, std::string> env = RunEnvironment(dir.path());
    const vttest::RunResult r = vttest::Run(StepTwoArguments(), env, root);
    holder.Close();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(extract + " is IN USE; try again later"), std::string::npos) << r.err;
    EXPECT_EQ(TreeFiles(root), before);
    EXPECT_FALSE(vttest::Exists(ScenarioData(root) + "n7TX0124.vtx"));
    EXPECT_TRUE(Aborted(root)) << LastLogLines(root, 1);
    // The run log says why, just before its closing line, once.
    const std::string log = ReadFile(ScenarioData(root) + "log-run-01.txt");
    const std::string reason = extract + " is IN USE; try again later <";
    EXPECT_EQ(Occurrences(log, reason), 1u) << log;
    EXPECT_NE(LastLogLines(root, 2).find(reason), std::string::npos) << LastLogLines(root, 2);

    // Once the extract is free again the same run goes through.
    EXPECT_EQ(StartAsTheMenuDoes(root).exitCode, 0);
    EXPECT_FALSE(Aborted(root));
  }
}

// With a display (a virtual X server) the run shows the Qt run window; the
// picture it leaves is kept in the build tree, and its labels say what the
// plain window of a run without a display holds.
TEST_F(vtre01_start, TheRunWindowOnADisplayShowsThePlainRunsCounters) {
  const std::string xvfb = platform::FindProgram("xvfb-run");
  if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string plain = MakeTree("plain");
  const std::string shown = MakeTree("shown");
  std::string shownTexts;
  ASSERT_NO_FATAL_FAILURE(RunPlainAndInTheWindow(xvfb, plain, shown, kRunDate,
                                                 BinPath("") + "../vtre01-runwindow.png", shownTexts));
  // The counters of the month: nine extract records read, no messages.
  for (const char* line : {"lblReportDate=31-Jan-2024\n", "TotalsHeading1=Extract Records\n", "TotalsSpecial1b=9\n",
                           "TotalsData3=0\n", "RunOptionsHeading1=New Business\n", "lblPercentCompleted=Percent Completed 100%\n"})
    EXPECT_NE(shownTexts.find(line), std::string::npos) << line << shownTexts;
  // The window ends with the counts the closing record holds: seven new
  // policies, seven keyed (the last one counted too).
  for (const char* line : {"TotalsData2=7\n", "RunOptionsData1=7\n"})
    EXPECT_NE(shownTexts.find(line), std::string::npos) << line << shownTexts;
  // Both runs wrote the same database.
  EXPECT_EQ(TxDump(shown), TxDump(plain));
}

// Month 2 of the book (a new policy, a face decrease, a lapse, a sex
// correction and the renewals due, on month 1's in-force files) in the run
// window on a display: the picture is kept in the build tree beside month
// 1's, and the window's labels say what the plain window of the same month
// holds.
TEST_F(vtre01_start, MonthTwoInTheRunWindowShowsThePlainRunsCounters) {
  const std::string xvfb = platform::FindProgram("xvfb-run");
  if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed";
  // Month 1 run plain, then month 2's extract written over its files.
  const auto monthTwoTree = [&](const std::string& name) {
    const std::string root = MakeTree(name);
    vttest::RunResult r = vttest::Run(StepTwoArguments(), RunEnvironment(dir.path()), root);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "scenario", ScenarioData(root),
                     "--month", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return root;
  };
  const std::string plain = monthTwoTree("plain2");
  const std::string shown = monthTwoTree("shown2");
  ASSERT_FALSE(HasFailure());

  std::string shownTexts;
  ASSERT_NO_FATAL_FAILURE(RunPlainAndInTheWindow(xvfb, plain, shown, "20240229",
                                                 BinPath("") + "../vtre01-runwindow-month2.png", shownTexts));
  for (const char* line : {"lblReportDate=29-Feb-2024\n", "lblPercentCompleted=Percent Completed 100%\n"})
    EXPECT_NE(shownTexts.find(line), std::string::npos) << line << shownTexts;
  // Both runs wrote the same database for February.
  const std::string february = TxDump(shown, "n7TX0224.vtx");
  EXPECT_NE(february.find("record "), std::string::npos);
  EXPECT_EQ(february, TxDump(plain, "n7TX0224.vtx"));
}

}  // namespace
