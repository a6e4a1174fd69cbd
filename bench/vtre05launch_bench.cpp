// The program launcher: the CPU time the launcher spends while it waits for
// a program that sleeps (VT_BENCH_WAIT seconds, default 10) against a plain
// blocking waitpid of the same program (the floor); the time from Abort to
// the program's end; and 1,000 launches of a program that ends at once
// against QProcess start and waitForFinished of the same program. The
// figures are printed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "programs/vtre05/launcher.h"

namespace {

using Clock = std::chrono::steady_clock;

// User plus system time of this process alone. RUSAGE_SELF leaves out child processes, so the
// started program's own CPU time doesn't enter the difference between two calls.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int WaitSeconds() {
  const char* v = std::getenv("VT_BENCH_WAIT");
  return v ? std::atoi(v) : 10;
}

// Results are kept here so that main can print them after the benchmarks have run. g_launches and
// g_qprocess are seconds for all kLaunches starts together, not for one.
double g_launcherCpu = 0, g_waitpidCpu = 0, g_abortMs = 0, g_launches = 0, g_qprocess = 0;
constexpr int kLaunches = 1000;

void BM_LauncherWaitCpu(benchmark::State& state) {
  for (auto _ : state) {
    const double before = CpuSeconds();
    ExecuteProgramFile("/bin/sleep", std::to_string(WaitSeconds()));
    g_launcherCpu = CpuSeconds() - before;
  }
  state.counters["cpu_s"] = g_launcherCpu;
}
BENCHMARK(BM_LauncherWaitCpu)->Iterations(1)->Unit(benchmark::kSecond);

// The parent sleeps in the kernel until the child ends, so what remains is little more than the
// cost of starting it. It waits as long as BM_LauncherWaitCpu, which makes the two figures
// comparable.
void BM_WaitpidFloorCpu(benchmark::State& state) {
  for (auto _ : state) {
    const double before = CpuSeconds();
    int error = 0;
    pid_t pid = platform::StartProcess({"/bin/sleep", std::to_string(WaitSeconds())}, nullptr, {}, error);
    waitpid(pid, nullptr, 0);
    g_waitpidCpu = CpuSeconds() - before;
  }
  state.counters["cpu_s"] = g_waitpidCpu;
}
BENCHMARK(BM_WaitpidFloorCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_AbortToEnd(benchmark::State& state) {
  for (auto _ : state) {
    Clock::time_point abortAt;
    // The timer can fire only while Qt events are being processed, so the click has to arrive from
    // inside the ExecuteProgramFile call below. Capturing abortAt by reference is sound because
    // that call returns before the variable goes out of scope.
    QTimer::singleShot(300, [&] {
      abortAt = Clock::now();
      AbortClick();
    });
    // 30 seconds is far beyond the 300 ms timer, so the program is still running when the abort
    // comes.
    ExecuteProgramFile("/bin/sleep", "30");
    g_abortMs = std::chrono::duration<double, std::milli>(Clock::now() - abortAt).count();
  }
  state.counters["abort_ms"] = g_abortMs;
}
BENCHMARK(BM_AbortToEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Launches(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kLaunches; ++i) ExecuteProgramFile("/bin/true", "");
    g_launches = std::chrono::duration<double>(Clock::now() - start).count();
  }
}
BENCHMARK(BM_Launches)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QProcessLaunches(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kLaunches; ++i) {
      // A new object for each start puts its construction and destruction into the QProcess figure
      // as well.
      QProcess p;
      p.start("/bin/true", {});
      p.waitForFinished();
    }
    g_qprocess = std::chrono::duration<double>(Clock::now() - start).count();
  }
}
BENCHMARK(BM_QProcessLaunches)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The application object must exist before the benchmarks run, because QTimer needs its event
  // dispatcher.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("waiting %d s: launcher CPU %.4f s, blocking waitpid CPU %.4f s\n", WaitSeconds(), g_launcherCpu,
              g_waitpidCpu);
  std::printf("Abort to the program's end: %.1f ms\n", g_abortMs);
  // Zero means the QProcess benchmark was filtered out, and the ratio would divide by it.
  if (g_qprocess > 0)
    std::printf("%d launches: %.3f s, QProcess %.3f s, ratio %.2f\n", kLaunches, g_launches, g_qprocess,
                g_launches / g_qprocess);
  benchmark::Shutdown();
  return 0;
}
