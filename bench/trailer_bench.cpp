// The trailer lookup of a coverage (FindPolicy: a binary search with a read
// per step, then the coverage's lines) on a generated 10,000,000-line
// long-layout trailer file: 1,000,000 lookups in random and in sorted key
// order, against the one-pass awk filter a user would run to pick the same
// coverages' lines (leading K + C + 2 characters among the keys), timed in
// the same program. Prints lookups per second and the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "platform/ui.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerlookup.h"
#include "tools/enginehand/enginehand.h"

namespace {

constexpr int kPolicies = 2000000;  // five lines each: 10,000,000 lines
constexpr int kLookups = 1000000;
// The awk filter compares the first 15 + 2 + 2 = 19 characters of a line: the padded policy and
// the four characters 0000 after it.
constexpr int kK = 15, kC = 2;
// One letter for each of a policy's five lines. They ascend, so the lines of a policy are written
// in sorted order.
const char kTypes[] = "ACEPQ";

std::string Folder() {
  static const std::string f = std::filesystem::temp_directory_path().string() + "/vt_trailer_bench";
  return f;
}

std::string Policy(int i) {
  char text[16];
  // The number is padded with zeros so that text order equals number order: 42 gives T000000042.
  // The binary search needs the file sorted, and sorting the numbers in Keys sorts the keys as
  // well.
  std::snprintf(text, sizeof text, "T%09d", i);
  return text;
}

// Long layout, four nine-character values: 65 bytes with CR LF.
void MakeFile() {
  std::filesystem::create_directories(Folder());
  const std::string path = Folder() + "/TRAILERS";
  // A file of the expected size, 65 * 10,000,000 = 650,000,000 bytes, is reused by the later
  // benchmarks. Just the size is compared, so changed contents of equal length call for deleting
  // the old file.
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == uint64_t{65} * kPolicies * 5) return;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::string line(65, ' ');
  for (int i = 0; i < kPolicies; ++i) {
    std::string key = Policy(i);
    key.resize(kK, ' ');
    for (int t = 0; t < 5; ++t) {
      std::fill(line.begin(), line.end(), ' ');
      line.replace(0, kK, key);
      line.replace(kK, 4, "0000");
      line[kK + 4] = kTypes[t];
      line[kK + 5] = '1';
      line[kK + 7] = 'V';
      line[kK + 8] = '0';
      for (int v = 0; v < 4; ++v) {
        char value[16];
        std::snprintf(value, sizeof value, "%9d", 1000 + v + t);
        line.replace(static_cast<size_t>(kK + 12 + 9 * v), 9, value);
      }
      line[63] = '\r';
      line[64] = '\n';
      std::fwrite(line.data(), 1, line.size(), f);
    }
  }
  std::fclose(f);
}

std::vector<int> Keys(bool sorted) {
  // The fixed seed gives the random, the sorted and the awk run the same keys. They are drawn with
  // replacement, so a policy can occur more than once.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> pick(0, kPolicies - 1);
  std::vector<int> keys(kLookups);
  for (int& k : keys) k = pick(random);
  if (sorted) std::sort(keys.begin(), keys.end());
  return keys;
}

// A slot stays 0 when its benchmark did not run, which main tests before it divides.
double g_seconds[3] = {0, 0, 0};  // random, sorted, awk

void Lookups(benchmark::State& state, bool sorted, int slot) {
  MakeFile();
  std::string problem;
  bool partial = false;
  if (!PricingInHand().Trailer.Open(PricingInHand().TrailerLine, Folder() + "/TRAILERS", kK, kC, problem, partial)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const std::vector<int> keys = Keys(sorted);
  tRiderRecord coverage;
  // Points the engine at a local record for the length of the run; the pointers are cleared at the
  // end, before it is destroyed.
  InHand().BasePolicy = InHand().Rider = &coverage;
  tKeySuffix suffix;
  suffix.Form3 = "000";
  int64_t found = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int k : keys) {
      // A new lookup object for each key, so an AAR left by the key before cannot count as found.
      tTrailerLookup lookup;
      lookup.D = 3;
      FindPolicy(InHand(), PricingInHand(), RunInputs(), Policy(k), suffix, '0', lookup);
      found += lookup.AAR == 1002 ? 1 : 0;
    }
    // Timed by hand as well as by the library, because main needs the seconds for its ratios after
    // the benchmarks are over.
    g_seconds[slot] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The keys come from policies in the file, and their lines carry the same values, so one
  // expected AAR serves for all and anything below the full count is an error.
  if (found != kLookups) state.SkipWithError("a lookup did not find its AAR");
  state.counters["lookups/s"] = kLookups / g_seconds[slot];
  PricingInHand().Trailer.Close();
  InHand().BasePolicy = InHand().Rider = nullptr;
}

void BM_FindPolicyRandom(benchmark::State& state) { Lookups(state, false, 0); }
void BM_FindPolicySorted(benchmark::State& state) { Lookups(state, true, 1); }

void BM_AwkFilter(benchmark::State& state) {
  MakeFile();
  const std::string keysPath = Folder() + "/keys.txt";
  {
    std::FILE* f = std::fopen(keysPath.c_str(), "wb");
    // Writes 19 characters a line, the length awk cuts from each trailer line. The file is closed
    // before the command starts, so awk sees all of it.
    for (int k : Keys(false)) {
      std::string key = Policy(k);
      key.resize(kK, ' ');
      std::fprintf(f, "%s0000\n", key.c_str());
    }
    std::fclose(f);
  }
  // NR==FNR holds while awk reads the first file, the keys, which it stores in k; after that it
  // prints the trailer lines whose first 19 characters are in k.
  const std::string command = "awk 'NR==FNR{k[$0];next} (substr($0,1," + std::to_string(kK + kC + 2) +
                              ") in k)' " + keysPath + " " + Folder() + "/TRAILERS > " + Folder() + "/awk.out";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("awk failed");
    g_seconds[2] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // One pass answers all the lookups, so the rate is the number of keys over the time of the whole
  // command.
  state.counters["lookups/s"] = kLookups / g_seconds[2];
}

BENCHMARK(BM_FindPolicyRandom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FindPolicySorted)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AwkFilter)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  platform::SetUi(platform::MakeUnattendedUi());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With --benchmark_filter a slot can still be 0, and the ratios would divide by it, so the
  // summary needs all three.
  if (g_seconds[0] > 0 && g_seconds[1] > 0 && g_seconds[2] > 0) {
    std::printf("10,000,000 lines, 1,000,000 coverage lookups\n");
    std::printf("FindPolicy random: %.0f lookups/s (%.2f s)\n", kLookups / g_seconds[0], g_seconds[0]);
    std::printf("FindPolicy sorted: %.0f lookups/s (%.2f s)\n", kLookups / g_seconds[1], g_seconds[1]);
    std::printf("awk one-pass filter: %.2f s\n", g_seconds[2]);
    std::printf("random / awk time: %.2f   sorted / awk time: %.2f\n", g_seconds[0] / g_seconds[2],
                g_seconds[1] / g_seconds[2]);
  }
  // The overload with an error code does not throw if the folder cannot be removed.
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
