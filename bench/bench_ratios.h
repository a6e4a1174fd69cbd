// What the benches that compare themselves with a floor share: each
// benchmark's wall seconds per iteration kept by name while the console
// report runs, and the ratio lines printed from them after the run.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vtbench {

using tSeconds = std::map<std::string, double>;

// The console report, with every benchmark's seconds per iteration kept in
// `into` under the name it was registered with.
class SecondsReporter : public benchmark::ConsoleReporter {
 public:
  explicit SecondsReporter(tSeconds& into) : into_(into) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (!r.error_occurred && r.iterations > 0) into_[r.run_name.function_name] = r.real_accumulated_time / r.iterations;
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  tSeconds& into_;
};

// A benchmark run once, timed by the wall clock, shown in milliseconds.
inline void RegisterOnce(const char* name, void (*fn)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, fn)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// One line per pair (ours, the floor) that both ran, with ours / floor.
inline void PrintRatios(const tSeconds& seconds, const std::vector<std::pair<const char*, const char*>>& pairs) {
  int width = 0;
  for (const auto& [ours, floor] : pairs)
    width = std::max<int>(width, static_cast<int>(std::max(std::string(ours).size(), std::string(floor).size())));
  for (const auto& [ours, floor] : pairs) {
    auto a = seconds.find(ours), b = seconds.find(floor);
    if (a != seconds.end() && b != seconds.end() && b->second > 0)
      std::printf("  %-*s %9.3f s  vs %-*s %9.3f s  ratio %7.2f\n", width, ours, a->second, width, floor, b->second,
                  a->second / b->second);
  }
}

}  // namespace vtbench
