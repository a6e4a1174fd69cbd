#include "core/runlog.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "core/errorobject.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sysinfo.h"
#include "support/test_util.h"

using vttest::TempDir;

namespace {

const std::string kEsc = "\x1b" "E" "\x1b" "&l1S" "\x1b" "(10U" "\x1b" "(s17H";

// Runs the probe program in `dir` with the fixed clock of 15 April 2015, 13:07:09.
vttest::RunResult RunProbe(const std::string& dir, std::map<std::string, std::string> env,
                           std::vector<std::string> params = {"ABC", "KW", "PROD"}) {
  env["VT_CLOCK"] = "20150415130709";
  env["VT_UI_SCRIPT"] = "";
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  std::vector<std::string> argv = {vttest::BinPath("messages_probe")};
  argv.insert(argv.end(), params.begin(), params.end());
  return vttest::Run(argv, env, dir);
}

// The header line and the memory line of a probe run: returns the length
// they take at `at` after checking them (the free memory and disk figures
// are checked for their width and characters only).
size_t CheckHeader(const std::string& log, size_t at, const std::string& params) {
  std::string host = platform::HostName().substr(0, 15);
  std::string header = "\xC4\xC4\x10 vtXX99   d.01a by ABC at 13: 7: 9. 0 on 15-Apr-2015 <" +
                       vttest::BinPath("messages_probe") + "\xFA" + params + ">" + host + "\r\n";
  EXPECT_EQ(log.substr(at, header.size()), header);
  at += header.size();
  std::string memory = "  \xFE Memory ";
  EXPECT_EQ(log.substr(at, memory.size()), memory);
  at += memory.size();
  std::string figure = log.substr(at, 9);
  // The heap's own figure fits its mask: digits, never the mask text.
  EXPECT_EQ(figure.find_first_not_of("0123456789, "), std::string::npos) << figure;
  EXPECT_NE(figure.find_first_of("0123456789"), std::string::npos) << figure;
  at += 9;
  std::string disk = "\xFA Disk Free ";
  EXPECT_EQ(log.substr(at, disk.size()), disk);
  at += disk.size();
  figure = log.substr(at, 15);
  EXPECT_EQ(figure.find_first_not_of("0123456789, B"), std::string::npos) << figure;
  at += 15;
  EXPECT_EQ(log.substr(at, 2), "\r\n");
  return at + 2;
}

class RunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = {TemporaryDirectory, MasterDirectory, CFKey, CompanyCode, MessageOptions.CFDataPath};
    MessageOptions.CFDataPath.clear();
    ProgramInfo.RunFlags = 0;
  }
  void TearDown() override {
    MessageOptions.CFDataPath = saved[4];
    TemporaryDirectory = saved[0];
    MasterDirectory = saved[1];
    CFKey = saved[2];
    CompanyCode = saved[3];
    ProgramInfo.RunFlags = 0;
    platform::ClearFixedClock();
  }
  std::vector<std::string> saved;
  TempDir dir;
};

}  // namespace

TEST_F(RunLog, FileNames) {
  // A company whose data directory is there, and one whose is not.
  const std::string company = dir / "data/KW/";
  std::filesystem::create_directories(company);
  struct Case {
    std::string temp, master, key, company, data, name, expected;
  } cases[] = {
      {"", "", "PROD/A      ", "KW", "", "D:\\RUN\\Log.VTX", "D:\\RUN\\log-prod_a-KW.txt"},
      {"", "", " A:B\\C ", "KW", "", "/run/LOG.VTX", "/run/log-a_b_c-KW.txt"},
      // The default name before the company is set up: the temporary
      // directory, with the master directory in front when it is not part of it.
      {"C:\\SUITE\\T$Temp\\", "C:\\SUITE\\", "", "", "", "", "C:\\SUITE\\T$Temp\\log--.txt"},
      {"T$Temp\\", "C:\\SUITE\\", "", "", "", "", "C:\\SUITE\\T$Temp\\log--.txt"},
      {"T$Temp/", "", "PROD", "KW", "", "", "T$Temp/log-prod-KW.txt"},
      // Once the company is set up: the company's log in its data directory,
      // the one its run steps are read from.
      {"T$Temp/", "", "PROD", "KW", company, "", company + "log-prod-KW.txt"},
      // A data directory still holding the company macro, or not there: the
      // temporary directory.
      {"T$Temp/", "", "PROD", "KW", dir / "data/?" "?/", "", "T$Temp/log-prod-KW.txt"},
      {"T$Temp/", "", "PROD", "KW", dir / "data/XY/", "", "T$Temp/log-prod-KW.txt"},
      // A name given stays where it is named.
      {"T$Temp/", "", "PROD", "KW", company, "/run/Log.VTX", "/run/log-prod-KW.txt"},
      // Names without "LOG.VTX" stay; "??" is removed.
      {"", "", "PROD", "KW", "", "/run/my.log", "/run/my.log"},
      {"", "", "PROD", "??", "", "/run/log.vtx", "/run/log-prod-.txt"},
      {"", "", "PROD", "KW", "", "/run/?" "?/x.txt", "/run//x.txt"},
  };
  for (const auto& c : cases) {
    TemporaryDirectory = c.temp;
    MasterDirectory = c.master;
    CFKey = c.key;
    CompanyCode = c.company;
    MessageOptions.CFDataPath = c.data;
    EXPECT_EQ(LogFileName(c.name), c.expected) << c.name << " " << c.data;
  }
}

TEST(RunLogWords, InTheirOrder) {
  EXPECT_EQ(LogModeWords(0x90, true, false), " TestMode TurboMode Aborted Processing Incomplete");
  EXPECT_EQ(LogModeWords(0xFC, false, true), " TestMode Trace Minimized TurboMode DisplayMemoryMode UnlimitedLog");
  EXPECT_EQ(LogModeWords(0x03, false, true), "");
}

TEST_F(RunLog, TwoRunsByteForByte) {
  auto r1 = RunProbe(dir.path(), {{"PROBE_MESSAGES", "first message|second message"}});
  ASSERT_EQ(r1.exitCode, 0) << r1.err;
  auto r2 = RunProbe(dir.path(), {{"PROBE_MESSAGES", "third"}}, {"ABC", "KW", "PROD", "-X"});
  ASSERT_EQ(r2.exitCode, 0) << r2.err;

  std::string log = vttest::ReadFile(dir / "log-prod-KW.txt");
  ASSERT_EQ(log.substr(0, 18), kEsc);  // the printer set-up string once, no line end
  size_t at = CheckHeader(log, 18, "ABC\xFAKW\xFAPROD\xFA");
  std::string run1 = "  \xF9 first message\r\n  \xF9 second message\xFA Run Time   0: 0: 0 \r\n";
  EXPECT_EQ(log.substr(at, run1.size()), run1);
  at += run1.size();
  at = CheckHeader(log, at, "ABC\xFAKW\xFAPROD\xFA-X\xFA");
  std::string run2 = "  \xF9 third\xFA Run Time   0: 0: 0 \r\n";
  EXPECT_EQ(log.substr(at), run2);
  EXPECT_EQ(log.find(kEsc, 1), std::string::npos);
}

TEST_F(RunLog, ClosingWordsAbortsAndHalts) {
  // Run modes, abort and an incomplete run: the words in their order; the
  // closing entry continues the memory line.
  auto r = RunProbe(dir.path(), {{"PROBE_FLAGS", "144"}, {"PROBE_ABORT", "1"}, {"PROBE_COMPLETE", "0"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string log = vttest::ReadFile(dir / "log-prod-KW.txt");
  std::string words = "\xFA Run Time   0: 0: 0  TestMode TurboMode Aborted Processing Incomplete\r\n";
  ASSERT_GT(log.size(), words.size());
  EXPECT_EQ(log.substr(log.size() - words.size()), words);

  // A program that halts without finishing: the halt routine closes the log.
  std::filesystem::remove(dir / "log-prod-KW.txt");
  r = RunProbe(dir.path(), {{"PROBE_MODE", "halt"}});
  EXPECT_EQ(r.exitCode, 2);
  log = vttest::ReadFile(dir / "log-prod-KW.txt");
  std::string closing = "\xFA Run Time   0: 0: 0 \r\n";
  EXPECT_EQ(log.substr(log.size() - closing.size()), closing);

  // A fatal message after the log was opened: the closing line, the closing
  // text with the message, a non-zero exit code.
  std::filesystem::remove(dir / "log-prod-KW.txt");
  r = RunProbe(dir.path(), {{"PROBE_MODE", "fatal"}});
  EXPECT_EQ(r.exitCode, 1);
  log = vttest::ReadFile(dir / "log-prod-KW.txt");
  // ERRORS.VTX is missing here: the raw number and arguments.
  closing = "\xFA Run Time   0: 0: 0 \r\n   \xFE" "0030 0030:ACCOUNTS.DAT~Data File ";
  size_t at = log.find(closing);
  ASSERT_NE(at, std::string::npos) << log;
  std::string figures = log.substr(at + closing.size());
  ASSERT_EQ(figures.size(), 8u + 1 + 10 + 2);
  // The allocator's free small-block bytes: what they are depends on what
  // the run allocated before (its environment, its locale), only the mask
  // is fixed.
  EXPECT_TRUE(std::regex_match(figures.substr(0, 8), std::regex(" *[0-9][0-9,]*"))) << figures;
  EXPECT_EQ(figures.substr(figures.size() - 2), "\r\n");
  EXPECT_EQ(r.err, "vtXX99  :ERROR 0030:ACCOUNTS.DAT~Data File\n");
}

TEST_F(RunLog, LongLogIsCutAtALineStartUnlessUnlimited) {
  std::string old;
  for (int i = 0; old.size() < 40000; ++i) old += "old line " + std::to_string(100000 + i) + " of an earlier run\r\n";
  vttest::WriteFile(dir / "log-prod-KW.txt", old);
  auto r = RunProbe(dir.path(), {{"PROBE_MESSAGES", "new"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string log = vttest::ReadFile(dir / "log-prod-KW.txt");
  EXPECT_LE(log.size(), 32767u);
  EXPECT_GT(log.size(), 32767u - 100);
  EXPECT_EQ(log.substr(0, 9), "old line ");  // a whole line
  EXPECT_NE(old.find("\r\n" + log.substr(0, 40)), std::string::npos);
  std::string tail = "  \xF9 new\xFA Run Time   0: 0: 0 \r\n";
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);

  vttest::WriteFile(dir / "log-prod-KW.txt", old);
  r = RunProbe(dir.path(), {{"PROBE_MESSAGES", "new"}, {"PROBE_FLAGS", "4"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  log = vttest::ReadFile(dir / "log-prod-KW.txt");
  EXPECT_EQ(log.substr(0, old.size()), old);
  tail = "  \xF9 new\xFA Run Time   0: 0: 0  UnlimitedLog\r\n";
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(RunLog, TrimmingRules) {
  CFKey = "T";
  CompanyCode = "";
  std::string path = dir / "log-t-.txt";
  Log.Open(dir / "log.vtx");
  ASSERT_TRUE(vttest::Exists(path));
  struct Case {
    std::string content, kept;
  } cases[] = {
      // A CR within the first 100 of the last 32767 bytes: the kept part
      // starts after its line end.
      {std::string(10000, 'a') + std::string(50, 'b') + "\r\n" + std::string(32767 - 52, 'c'),
       std::string(32767 - 52, 'c')},
      {std::string(10000, 'a') + "\r\n" + std::string(32767, 'e'), std::string(32767 - 101, 'e')},
      // No CR there: from index 101.
      {std::string(40000, 'd'), std::string(32767 - 101, 'd')},
      // 32767 bytes or less stay as they are.
      {std::string(32767, 'f'), std::string(32767, 'f')},
      {"short\r\n", "short\r\n"},
  };
  for (const auto& c : cases) {
    vttest::WriteFile(path, c.content);
    Log.RemoveTop();
    EXPECT_EQ(vttest::ReadFile(path), c.kept) << c.content.size();
  }
  ProgramInfo.RunFlags = kRunUnlimitedLog;
  vttest::WriteFile(path, cases[2].content);
  Log.RemoveTop();
  EXPECT_EQ(vttest::ReadFile(path), cases[2].content);
  Log.Finish("");
}

TEST_F(RunLog, LastLineEndIsCutOnlyWhenThere) {
  CFKey = "T";
  CompanyCode = "";
  std::string name = dir / "log.vtx";
  std::string path = dir / "log-t-.txt";
  Log.Open(name);
  Log.WriteMessage("message");
  // Someone left the file without its final CR LF: nothing of it is lost.
  std::string content = vttest::ReadFile(path);
  content.resize(content.size() - 2);
  content += "tail";
  vttest::WriteFile(path, content);
  Log.Finish("");
  std::string log = vttest::ReadFile(path);
  EXPECT_NE(log.find("messagetail\xFA Run Time"), std::string::npos);
}

TEST_F(RunLog, ElapsedTimeAcrossMidnightAndMonthEnd) {
  struct Case {
    platform::DateTime start, now;
    int hours, minutes, seconds, hundredths;
    std::string text;
  } cases[] = {
      {{2015, 4, 15, 13, 7, 9, 500}, {2015, 4, 15, 14, 8, 10, 750}, 1, 1, 1, 25, " 2:08:10 pm"},
      {{2015, 4, 15, 23, 0, 0, 0}, {2015, 4, 16, 1, 0, 0, 0}, 2, 0, 0, 0, " 1:00:00 am"},
      // April has 30 days, but every month counts as 31.
      {{2015, 4, 30, 23, 0, 0, 0}, {2015, 5, 1, 1, 0, 0, 0}, 26, 0, 0, 0, " 1:00:00 am"},
      // A clock set back: no negative time.
      {{2015, 4, 15, 13, 0, 0, 0}, {2015, 4, 15, 12, 0, 0, 0}, 0, 0, 0, 0, "12:00:00 pm"},
  };
  for (const auto& c : cases) {
    ProgramInfo.RunYear = static_cast<uint16_t>(c.start.year);
    ProgramInfo.RunMonth = static_cast<uint16_t>(c.start.month);
    ProgramInfo.RunDay = static_cast<uint16_t>(c.start.day);
    ProgramInfo.RunStartHundredths =
        ((c.start.hour * 60 + c.start.minute) * 60 + c.start.second) * 100 + c.start.millisecond / 10;
    platform::SetFixedClock(c.now);
    uint16_t h, m, s, hs;
    std::string text;
    ElapsedTime(h, m, s, hs, text);
    EXPECT_EQ(h, c.hours);
    EXPECT_EQ(m, c.minutes);
    EXPECT_EQ(s, c.seconds);
    EXPECT_EQ(hs, c.hundredths);
    EXPECT_EQ(text, c.text);
  }
}

namespace {
int g_pumps = 0;
std::vector<tRunProgressView> g_views;
std::vector<std::string> g_tags;
}  // namespace

TEST_F(RunLog, MessagesArePumpedAtMostOncePerSecond) {
  ProgramInfo.RunYear = 2015;
  ProgramInfo.RunMonth = 4;
  ProgramInfo.RunDay = 15;
  ProgramInfo.RunStartHundredths = 0;
  platform::SetFixedClock({2015, 4, 15, 10, 0, 0, 0});
  ProcessMessagesHook = [] { ++g_pumps; };
  uint16_t h, m, s, hs;
  std::string text;
  ElapsedTime(h, m, s, hs, text);
  g_pumps = 0;
  for (int i = 0; i < 5; ++i) ElapsedTime(h, m, s, hs, text);
  platform::AdvanceClock(900);
  ElapsedTime(h, m, s, hs, text);
  EXPECT_EQ(g_pumps, 0);
  platform::AdvanceClock(200);
  ElapsedTime(h, m, s, hs, text);
  EXPECT_EQ(g_pumps, 1);
  ProcessMessagesHook = nullptr;
}

TEST_F(RunLog, ProgressTexts) {
  ProgramInfo.ProgramCode = "vtXX99  ";
  ProgramInfo.Version = "d.01a";
  CompanyCode = "KW";
  ProgramInfo.RunYear = 2015;
  ProgramInfo.RunMonth = 4;
  ProgramInfo.RunDay = 15;
  ProgramInfo.RunStartHundredths = 13 * 360000;
  StartSecondOfDay = 13 * 3600;
  RunProgressHook = [](const tRunProgressView& v) { g_views.push_back(v); };

  // Nothing to do: 100 percent.
  ResetRunProgress();
  g_views.clear();
  platform::SetFixedClock({2015, 4, 15, 13, 0, 0, 0});
  ShowRunProgress(0, 0, 1000);
  ASSERT_EQ(g_views.size(), 1u);
  EXPECT_EQ(g_views[0].PercentLabel, "Percent Completed 100%");

  // The estimate from the rate since the last estimate (every 1000 records).
  ResetRunProgress();
  g_views.clear();
  ShowRunProgress(1, 2002, 1000);
  platform::AdvanceClock(10 * 60 * 1000);
  ShowRunProgress(1001, 2002, 1000);
  ASSERT_EQ(g_views.size(), 2u);
  EXPECT_FALSE(g_views[0].EstimateUpdated);
  const auto& v = g_views[1];
  EXPECT_EQ(v.CurrentTime, " 1:10:00 pm");
  EXPECT_EQ(v.ElapsedText, "Elapsed Time 0:10: 0");
  ASSERT_TRUE(v.EstimateUpdated);
  EXPECT_EQ(v.EstimateText, "Estimated Completion Time 1:20:00 pm");
  EXPECT_EQ(v.ProgressPosition, 50);
  EXPECT_EQ(v.PercentText, " 50%");
  EXPECT_EQ(v.TrayTip, "vtXX99 d.01a  50% KW");
  EXPECT_EQ(v.MinimizedCaption, " 50% KW ");

  // Step 0: the whole run at the average rate; nothing done keeps the estimate.
  ResetRunProgress();
  g_views.clear();
  platform::SetFixedClock({2015, 4, 15, 13, 0, 0, 0});
  ShowRunProgress(0, 100, 0);
  platform::AdvanceClock(10 * 60 * 1000);
  ShowRunProgress(25, 100, 0);
  ASSERT_EQ(g_views.size(), 2u);
  EXPECT_EQ(g_views[0].EstimateText, "Estimated Completion Time 12:00:00 am");
  EXPECT_EQ(g_views[1].EstimateText, "Estimated Completion Time 1:40:00 pm");
  RunProgressHook = nullptr;
}

TEST_F(RunLog, ProcedureNameOnlyInTestModeWithoutTurbo) {
  ProcedureNameHook = [](std::string_view tag) { g_tags.emplace_back(tag); };
  g_tags.clear();
  for (uint16_t flags : {0x00, 0x80, 0x90, 0x10, 0xC0}) {
    ProgramInfo.RunFlags = flags;
    ShowProcedureName("IN CF FindAndReadRecord");
  }
  EXPECT_EQ(g_tags, (std::vector<std::string>{"IN CF FindAndReadRecord", "IN CF FindAndReadRecord"}));
  ProcedureNameHook = nullptr;
  ProgramInfo.RunFlags = 0x80;
  ShowProcedureName("no window");  // nothing happens without the run window
  EXPECT_EQ(g_tags.size(), 2u);
}

// Runs at once: appends and trims of one log are made under its lock, so no
// run loses another's lines and the trimmed log is whole lines.
TEST_F(RunLog, RunsAtOnceKeepEachOthersLines) {
  for (bool unlimited : {true, false}) {
    TempDir here;
    CFKey = "T";
    CompanyCode = "";
    const std::string path = here / "log-t-.txt";
    std::vector<pid_t> children;
    for (int run = 0; run < 4; ++run) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ProgramInfo.RunFlags = unlimited ? kRunUnlimitedLog : 0;
        Log.Open(here / "log.vtx");
        for (int n = 0; n < 150; ++n) {
          Log.WriteMessage("run " + std::to_string(run) + " line " + std::to_string(1000 + n));
          Log.Finish("");
          Log.Open(here / "log.vtx");
        }
        Log.Finish("");
        _exit(0);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (!unlimited) {
      // Under a heavy load a run's trim can lose the lock to the others'
      // renames every time and leave the trim to a later run: one more run,
      // alone, brings the log back within its size.
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ProgramInfo.RunFlags = 0;
        Log.Open(here / "log.vtx");
        Log.WriteMessage("run 4 line 1000");
        Log.Finish("");
        _exit(0);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string log = vttest::ReadFile(path);
    size_t messages = 0;
    for (size_t at = log.find("\xF9 run "); at != std::string::npos; at = log.find("\xF9 run ", at + 1)) ++messages;
    if (unlimited) {
      EXPECT_EQ(messages, 600u);
      for (int run = 0; run < 4; ++run)
        for (int n = 0; n < 150; ++n)
          EXPECT_NE(log.find("run " + std::to_string(run) + " line " + std::to_string(1000 + n)), std::string::npos);
    } else {
      EXPECT_LE(log.size(), 32767u);
      EXPECT_GT(messages, 0u);
      // Whole lines only, each of a kind the runs write, none torn or lost
      // in the middle of another.
      ASSERT_GE(log.size(), 2u);
      EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
      // The first line may be the end of a line the last trim cut through:
      // a cut with no line break in its first 100 bytes keeps the log from
      // its byte 101 (a closing line that joined a run's header line makes
      // such a line). Every later line is whole.
      size_t start = log.find("\r\n");
      ASSERT_NE(start, std::string::npos);
      start += 2;
      for (size_t end = log.find("\r\n", start); end != std::string::npos; end = log.find("\r\n", start)) {
        const std::string line = log.substr(start, end - start);
        // (The closing line joins the log's last line, whichever run wrote it.)
        const bool known = line.rfind("\xC4\xC4\x10 ", 0) == 0 || line.rfind("  \xFE Memory", 0) == 0 ||
                           line.rfind("  \xF9 run ", 0) == 0 || line.rfind("\xFA Run Time", 0) == 0;
        EXPECT_TRUE(known) << line;
        start = end + 2;
      }
    }
    EXPECT_EQ(platform::ListDirectory(here.path()).size(), 1u);
  }
}
