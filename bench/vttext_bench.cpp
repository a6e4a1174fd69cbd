// The raw printer on a generated 1 GiB print file (VT_BENCH_BYTES changes
// the size) sent to a queue of a private spooler (tests/support/testprinter.py,
// root only): `vtText -P<queue> -F<name>` against `lp -d <queue> -o raw` of
// the same file, each timed until the queue's port holds the last byte; and
// the two-pass manual-duplex run against `cat` of the file twice into
// /dev/null. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

// A print run starts its program through Spawn and stops the clock only when the spooler's job
// folder holds the expected number of files, so delivery counts as well as the program's own time.
// The first benchmark to call S() builds the company tree, the print file and the spooler, which
// later ones share. Delivered ends each print run by emptying the job folder for the next. Mean
// seconds go by name into g_seconds, from which main forms the ratios.
extern char** environ;

namespace {

namespace fs = std::filesystem;
std::map<std::string, double> g_seconds;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starts args[0], a full path because posix_spawn does not search PATH, and returns its exit code,
// or -1 when it could not start or a signal ended it. With `wait` false it returns 0 at once, and
// the caller must reap the process through `child`. `out` must already exist, as it is opened
// without O_CREAT.
int Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv, bool wait = true,
          pid_t* child = nullptr, const std::string& out = "/dev/null") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs(extraEnv);
  // The extra settings stand ahead of the inherited ones, so a lookup from the front, as in
  // glibc's getenv, finds them before the caller's values.
  for (char** e = environ; *e; ++e) envs.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  if (child) *child = pid;
  if (!wait) return 0;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Setup {
  std::string dir, data, file, server, jobs;
  // Stays -1 until the spooler has started; the destructor tests it because kill with pid -1 would
  // signal every process it may reach.
  pid_t spooler = -1;
  bool ok = false;
  int64_t size = 0;

  Setup() {
    dir = (fs::temp_directory_path() / "vttext_bench").string();
    // The folder name is fixed, so a ready file left by an earlier run must go before the wait
    // below looks for one.
    fs::remove_all(dir);
    fs::create_directories(dir + "/spool");
    {
      std::ofstream d(dir + "/company.txt");
      d << "systemcode XX\ncf TESTCF\n  datapath data/??\nend\ncompany 01 Bench Life\nend\n";
    }
    if (Spawn({VT_BINARY_DIR "/bin/vtmkcompany", dir + "/company.txt", dir + "/tree"}, {}) != 0) return;
    data = dir + "/tree/data/01";
    const char* bytes = std::getenv("VT_BENCH_BYTES");
    // An empty variable counts as unset. The default then passes 1073741824 / 5000 = 214748, by
    // integer division, ahead of the size.
    const std::string total = bytes && *bytes ? bytes : "1073741824";
    if (Spawn({"/usr/bin/python3", VT_SOURCE_DIR "/tests/programs/vtxx06_gen.py", "big", data,
               std::to_string(std::stoll(total) / 5000), total},
              {}) != 0)
      return;
    file = data + "/big.prn";
    size = static_cast<int64_t>(fs::file_size(file));
    Spawn({"/usr/bin/python3", VT_SOURCE_DIR "/tests/support/testprinter.py", dir + "/spool", "VTBENCH"}, {}, false,
          &spooler);
    // 400 waits of 50 ms allow about 20 seconds for the ready file, whose first line becomes
    // CUPS_SERVER for the print commands. Without it `ok` stays false and the benchmarks are
    // skipped.
    for (int i = 0; i < 400 && !fs::exists(dir + "/spool/ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(dir + "/spool/ready")) return;
    std::ifstream in(dir + "/spool/ready");
    std::getline(in, server);
    jobs = dir + "/spool/jobs/VTBENCH";
    ok = true;
  }
  ~Setup() {
    if (spooler > 0) {
      ::kill(spooler, SIGTERM);
      int status = 0;
      ::waitpid(spooler, &status, 0);
    }
    fs::remove_all(dir);
  }
  // Waits for `count` complete jobs, then removes them.
  void Delivered(size_t count) {
    for (;;) {
      size_t n = 0;
      for (auto& e : fs::directory_iterator(jobs))
        if (e.path().extension() == ".bin") ++n;
      if (n >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Old jobs left here would satisfy the next run's count at once and stop its clock early.
    for (auto& e : fs::directory_iterator(jobs))
      if (e.path().extension() == ".bin") fs::remove(e.path());
  }
};

Setup& S() {
  static Setup s;
  return s;
}

void Vt(benchmark::State& state, const std::string& name, std::vector<std::string> switches, size_t jobs) {
  auto& s = S();
  if (!s.ok) {
    state.SkipWithError("no test spooler (needs root and cups)");
    return;
  }
  double t = 0;
  for (auto _ : state) {
    const double start = Now();
    std::vector<std::string> argv = {VT_BINARY_DIR "/bin/vtText", "USR", "01", "TESTCF", "-PVTBENCH", "-Fbig.prn"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    // The program runs in its tree, with no display and no script.
    const std::string cwd = fs::current_path().string();
    // Spawn has no parameter for the working folder and the child inherits this process's, so the
    // process itself moves to the tree and back.
    fs::current_path(s.dir + "/tree");
    Spawn(argv, {"CUPS_SERVER=" + s.server, "DISPLAY=", "WAYLAND_DISPLAY=", "VT_UI_SCRIPT=", "QT_QPA_PLATFORM=offscreen"});
    fs::current_path(cwd);
    s.Delivered(jobs);
    t += Now() - start;
  }
  g_seconds[name] = t / static_cast<double>(state.iterations());
  // Decimal megabytes, the file counted once even where two jobs are awaited: 1073741824 bytes in
  // 2 s give 536.9.
  state.counters["MB/s"] = static_cast<double>(s.size) / g_seconds[name] / 1e6;
}

void BM_VtText(benchmark::State& state) { Vt(state, "vttext", {}, 1); }
void BM_VtTextDuplex(benchmark::State& state) { Vt(state, "duplex", {"-D"}, 2); }

void BM_Lp(benchmark::State& state) {
  auto& s = S();
  if (!s.ok) {
    state.SkipWithError("no test spooler (needs root and cups)");
    return;
  }
  double t = 0;
  for (auto _ : state) {
    const double start = Now();
    Spawn({"/usr/bin/lp", "-d", "VTBENCH", "-o", "raw", s.file}, {"CUPS_SERVER=" + s.server});
    s.Delivered(1);
    t += Now() - start;
  }
  g_seconds["lp"] = t / static_cast<double>(state.iterations());
  state.counters["MB/s"] = static_cast<double>(s.size) / g_seconds["lp"] / 1e6;
}

void BM_CatTwice(benchmark::State& state) {
  auto& s = S();
  if (!s.ok) {
    state.SkipWithError("no test spooler (needs root and cups)");
    return;
  }
  double t = 0;
  for (auto _ : state) {
    const double start = Now();
    Spawn({"/bin/cat", s.file}, {});
    Spawn({"/bin/cat", s.file}, {});
    t += Now() - start;
  }
  g_seconds["cat2"] = t / static_cast<double>(state.iterations());
}

// Real time is reported because the work is done in child processes, whose CPU time is not charged
// to this one.
BENCHMARK(BM_VtText)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Lp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_VtTextDuplex)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CatTwice)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // A filtered or skipped benchmark leaves no entry, and operator[] would insert a zero for it,
  // hence the count tests.
  if (g_seconds.count("vttext") && g_seconds.count("lp"))
    std::printf("vtText / lp -o raw time: %.2f\n", g_seconds["vttext"] / g_seconds["lp"]);
  if (g_seconds.count("duplex") && g_seconds.count("cat2"))
    std::printf("vtText -D / cat twice time: %.2f\n", g_seconds["duplex"] / g_seconds["cat2"]);
  benchmark::Shutdown();
  return 0;
}
