// The run sequencer's reads of big files, each against the plain floor:
// - the abort test on a 500 MB run log whose last line ends " Aborted",
//   against `tail -n 1` of the same file;
// - the check of a sparse 5 GB transaction database (X1 at record 0, X9
//   last), against `tail -c 244`;
// - the key length of a policy index of 1,000,000 keys, against reading its
//   50-byte header alone.
// The files are made in a temporary folder (sparse where they can be) and
// removed at the end. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "files/globalfiles.h"
#include "files/idxengine.h"
#include "files/newfiles.h"
#include "files/polist.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "programs/vtre05/runstate.h"
#include "programs/vtre05/sequencer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string g_dir, g_data, g_logDir, g_bigLog, g_database;
std::map<std::string, double> g_ms;  // mean per call

// Runs a program with its output thrown away; its exit code.
int RunQuiet(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WriteAt(const std::string& path, int64_t at, const std::string& bytes, bool create) {
  const int fd = ::open(path.c_str(), O_WRONLY | (create ? O_CREAT | O_TRUNC : 0), 0644);
  if (fd < 0) return false;
  const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

std::string ReadAll(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

void MakeFiles() {
  char templ[] = "/tmp/vtre05seq.XXXXXX";
  g_dir = mkdtemp(templ);
  g_data = g_dir + "/data/01/";
  g_logDir = g_dir + "/logs/";
  fs::create_directories(g_data);
  fs::create_directories(g_logDir);
  CreateGlobalFileObjects();
  platform::SetUi(platform::MakeUnattendedUi());
  ProgramInfo.ProgramCode = "vtRE05  ";
  ProgramInfo.Version = "D.24y";
  MasterDirectory = g_dir + "/";
  CurrDir = g_dir + "/data/";
  SysDir = g_dir + "/";
  TemporaryDirectory = g_dir + "/";
  CompanyCode = "01";
  UserCode = "ABC";
  CFKey = "CF1         ";
  CF.Used.Text[kCFUsedDataPath] = g_data;
  CF.Used.Text[kCFUsedTXDatabaseName] = "N\xFD--MMYY.VTX";
  CF.Calc.TXDatabaseVersion = 4;
  PO.Header.Version = "015a";
  MenuRun.RunDate = 20240131;

  // The run log: 500 MB (sparse), clean lines, then the aborted one.
  g_bigLog = g_logDir + "log-cf1-01.txt";
  WriteAt(g_bigLog, 0, "\x1b" "E header line\r\n", true);
  fs::resize_file(g_bigLog, 500LL * 1000 * 1000);
  const int64_t end = static_cast<int64_t>(fs::file_size(g_bigLog));
  WriteAt(g_bigLog, end, "\r\n  EKRE01 ended at 10:00:00 am\r\n  EKRE02 ended at 10:00:05 am Aborted\r\n", false);

  // The transaction database: a small one from the generator, then its X1
  // at record 0 and its X9 at the end of a sparse 5 GB file.
  RunQuiet({"python3", std::string(VT_SOURCE_DIR) + "/tests/programs/vtre05txdb.py", g_data, "good", "20240131",
            "N7TX0124.VTX"});
  g_database = g_data + "N7TX0124.VTX";
  const std::string small = ReadAll(g_database);
  const int64_t records = 5000000000LL / 244;
  WriteAt(g_database, 0, small.substr(0, 244), true);
  WriteAt(g_database, (records - 1) * 244, small.substr(244, 244), false);
  Log.Open(g_data + "Log.VTX");

  // The policy index: 1,000,000 keys of 10 characters, added in random order.
  tIdxFile data, keyFile;
  tIndexHeader header;
  CreateEmptyExternalFile(data, keyFile, header, "PO", "C:" + g_data, 10, 120, "014l", "");
  std::vector<int> order(1000000);
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::string record(120, 'R');
  for (int i : order) {
    char key[11];
    std::snprintf(key, sizeof key, "%010d", i);
    WriteRecord(std::string(key, 10), 0, 10, nullptr, record, keyFile, data, header, 120);
  }
}

template <typename F>
void Timed(benchmark::State& state, const std::string& name, F&& body) {
  const auto start = std::chrono::steady_clock::now();
  int64_t n = 0;
  for (auto _ : state) {
    body();
    ++n;
  }
  g_ms[name] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
}

void BM_RunWasAborted(benchmark::State& state) {
  TLogObject log;  // never opened: the folder's log is searched
  bool aborted = false;
  Timed(state, "abort test", [&] { aborted = log.SearchLog(g_logDir, "ABORT,INCOMPLETE"); });
  if (!aborted) state.SkipWithError("the last line was not found aborted");
}
BENCHMARK(BM_RunWasAborted)->Unit(benchmark::kMillisecond);

void BM_TailLastLine(benchmark::State& state) {
  Timed(state, "tail -n 1", [] { RunQuiet({"tail", "-n", "1", g_bigLog}); });
}
BENCHMARK(BM_TailLastLine)->Unit(benchmark::kMillisecond);

void BM_CheckRE01(benchmark::State& state) {
  bool passed = false;
  Timed(state, "CheckRE01", [&] { passed = CheckRE01(); });
  if (!passed) state.SkipWithError("the check failed");
}
BENCHMARK(BM_CheckRE01)->Unit(benchmark::kMillisecond);

void BM_TailLastRecord(benchmark::State& state) {
  Timed(state, "tail -c 244", [] { RunQuiet({"tail", "-c", "244", g_database}); });
}
BENCHMARK(BM_TailLastRecord)->Unit(benchmark::kMillisecond);

void BM_PolicyKeyLength(benchmark::State& state) {
  uint8_t length = 0;
  Timed(state, "PolicyKeyLength", [&] {
    ForgetPolicyKeyLength();
    length = PolicyKeyLength();
  });
  if (length != 16) state.SkipWithError("not a 10-character key index");
}
BENCHMARK(BM_PolicyKeyLength)->Unit(benchmark::kMicrosecond);

void BM_ReadIndexHeader(benchmark::State& state) {
  char header[50];
  Timed(state, "50-byte header", [&] {
    platform::tFile f;
    if (f.Open(g_data + "PO.idx", platform::tOpenMode::ReadOnly).Error == 0) f.ReadExactAt(0, header, 50);
  });
}
BENCHMARK(BM_ReadIndexHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  MakeFiles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto ratio = [](const std::string& a, const std::string& b) {
    if (g_ms.count(a) && g_ms.count(b) && g_ms[b] > 0)
      std::printf("%s %.4f ms, %s %.4f ms, ratio %.4g\n", a.c_str(), g_ms[a], b.c_str(), g_ms[b], g_ms[a] / g_ms[b]);
  };
  ratio("abort test", "tail -n 1");
  ratio("CheckRE01", "tail -c 244");
  ratio("PolicyKeyLength", "50-byte header");
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  return 0;
}
