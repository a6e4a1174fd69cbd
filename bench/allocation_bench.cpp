// The allocation of coverages over a generated candidate list of 200
// treaties whose band limits differ (aligned to ten bands per coverage),
// and the search for other cessions on the same life over insureds with
// five earlier sequences, set against the same rows read by key from
// SQLite in this program.
//
// ALLOCATION_BENCH_COVERAGES sets the number of coverages allocated
// (default 100,000; the alignment is quadratic in treaties, so a smaller
// count gives the time per coverage sooner).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "files/companysetup.h"
#include "platform/ui.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationsamelife.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "tools/enginehand/enginehand.h"

namespace {

// Key tells indexes below 676 apart by its two letters, so the 200 treaties have distinct keys.
// The same 200 is the modulus that keeps the earlier cessions' keys within the list.
constexpr int kTreaties = 200;
constexpr int kInsureds = 100000;
constexpr int kSequences = 5;
constexpr int kCessionsPerSequence = 3;

// Text that holds no positive number gives the default, since atoi returns 0 for it. The
// environment is read at each call, so the benchmark loop and the figures printed by main use the
// same count.
int Coverages() {
  const char* v = std::getenv("ALLOCATION_BENCH_COVERAGES");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 100000;
}

// Seconds per iteration: slot 0 the allocation, 1 the search on the same life, 2 the SQLite reads.
// A slot stays 0 when its benchmark did not run, and main then leaves its line out.
double g_seconds[3] = {0, 0, 0};

// Nine characters: Key(27) is "ABC27BB01", from 27 % 100, then 27 / 26 = 1 and 27 % 26 = 1 as the
// letters B and B. Template takes those letters, at offset 5, as the reinsurer.
std::string Key(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "ABC%02d%c%c01", i % 100, 'A' + i / 26 % 26, 'A' + i % 26);
  return text;
}

// The candidate list: the company's treaty first, then 199 reinsurers,
// each with five of ten band limits.
std::vector<tTYPRecord> Template() {
  const int32_t limits[] = {0, 100000, 250000, 500000, 1000000, 2000000, 3000000, 5000000, 7500000, 10000000};
  std::vector<tTYPRecord> list(kTreaties);
  // The fixed seed gives the same treaties in each run, so times from different runs compare like
  // with like.
  std::mt19937 random(46);
  for (int i = 0; i < kTreaties; ++i) {
    tTYPRecord& n = list[static_cast<size_t>(i)];
    n.Treaty.SetText(kTYImageKey, i == 0 ? "ABC00ZZ01" : Key(i), 9);
    n.Treaty.SetText(typos::kReinsurer, i == 0 ? "ZZ" : Key(i).substr(5, 2), 2);
    int at = 0;
    for (int b = 1; b <= 5; ++b) {
      // A step of one or two keeps the five limits rising without repeats. Steps 1, 2, 1, 2 pick
      // indexes 0, 1, 3, 4, 6, that is limits 0, 100000, 500000, 1000000 and 3000000.
      at = b == 1 ? 0 : at + 1 + static_cast<int>(random() % 2);
      if (at > 9) at = 9;
      n.Treaty.SetInt32(typos::BandLimit(b), limits[at]);
      n.Treaty.SetInt32(typos::BandShare(b), 1000 + static_cast<int32_t>(random() % 100000));
    }
    // Must equal the number of bands filled by the loop above.
    n.Treaty.Bytes[alpos::kBandCount] = 5;
    // Both limits lie well above the largest amount BM_Allocation draws, 20,049,999.
    n.Treaty.SetInt32(typos::kMaxAuto, 99999999);
    n.LargestAutoLimit = 99999999;
  }
  return list;
}

void BM_Allocation(benchmark::State& state) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& selection = SelectionInHand();
  auto& rns = RunInputs().Rns;
  const std::vector<tTYPRecord> list = Template();
  // The engine state holds a plain pointer to this local, so the pointers are cleared again before
  // the function returns.
  tRiderRecord base;
  base.PlanCode = "BENCH     ";
  InHand().BasePolicy = InHand().Rider = &base;
  std::mt19937 random(7);
  int64_t placed = 0;
  for (auto _ : state) {
    for (int c = 0; c < Coverages(); ++c) {
      // tail points at the link to fill next, first the list head and then the last node's Next,
      // so nodes are appended in template order with no special case for the first. This copying
      // is part of the measured time.
      tTYPRecord** tail = &SelectionInHand().Typ0;
      for (const tTYPRecord& t : list) {
        auto* n = new tTYPRecord(t);
        n->Next = nullptr;
        *tail = n;
        tail = &n->Next;
      }
      // Draws 50,000 to 20,049,999. The generator is seeded once outside the loop, so amounts
      // differ between coverages but repeat from run to run.
      AllocationInHand().AmountToCede = 50000 + static_cast<int32_t>(random() % 20000000);
      AllocationInHand().AllocationInput.ExtractFace = AllocationInHand().AmountToCede;
      AllocateToTreaties(policy, allocation, selection, rns, false);
      // Read before DisposeAllocation clears up, and summed so that the result is used.
      placed += AllocationInHand().AmountPlaced;
      DisposeAllocation(policy, allocation, selection);
    }
  }
  benchmark::DoNotOptimize(placed);
  InHand().BasePolicy = InHand().Rider = nullptr;
}

// The insured's cessions: five earlier sequences of three cessions each;
// the working cession matches none, so every one is compared.
tLifeView View(int insured) {
  tLifeView v;
  // Reinsurer and type letter equal those of the earlier cessions; the treaty key and the name are
  // what differ. Key gives ABC99DV01 and ABC99HR01 for 99 and 199, so ABC99QQ01 does not occur.
  tLifeCession working;
  working.TreatyKey = "ABC99QQ01";
  working.Reinsurer = "QQ";
  working.TreatyName = "NONE";
  working.TypeLetter = 'A';
  v.Current = {working};
  v.OwnSequence = kSequences;
  v.EarlierSequencesField = true;
  v.EarlierSequences = kSequences;
  for (int s = 0; s < kSequences; ++s) {
    tLifeSequence seq;
    seq.Sequence = static_cast<uint8_t>(s);
    for (int c = 0; c < kCessionsPerSequence; ++c) {
      tLifeCession other;
      // Fifteen consecutive keys per insured, wrapping at 200: insured 190 gets 190 to 199 and
      // then 0 to 4. The 3 is the number of cessions per sequence, and BM_SameLifeSqlite uses the
      // same formula so that both sides hold the same rows.
      other.TreatyKey = Key((insured + s * 3 + c) % kTreaties);
      other.Reinsurer = "QQ";
      other.TreatyName = "T" + std::to_string(c);
      other.TypeLetter = 'A';
      seq.Cessions.push_back(other);
    }
    v.Sequences.push_back(seq);
  }
  return v;
}

void BM_SameLife(benchmark::State& state) {
  auto& allocation = AllocationInHand();
  std::vector<tLifeView> views;
  views.reserve(kInsureds);
  // The views are built before the timed loop, so only the search is measured.
  for (int i = 0; i < kInsureds; ++i) views.push_back(View(i));
  int64_t first = 0;
  for (auto _ : state)
    for (tLifeView& v : views) {
      FindOtherCessionsOnLife(allocation, v, false);
      first += v.Current[0].FirstCession;
    }
  benchmark::DoNotOptimize(first);
}

void BM_SameLifeSqlite(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "allocation_bench.sqlite").string();
  // A file left by an interrupted run would already hold the table and its keys.
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // A negative cache size counts KiB, so this is 256 MiB. Journal and syncing can be off because
  // the database is deleted at the end.
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE re(key TEXT PRIMARY KEY, treaty TEXT, reinsurer TEXT, name TEXT, type TEXT) WITHOUT ROWID;",
               nullptr, nullptr, nullptr);
  // One transaction spans all 1,500,000 inserts; otherwise each insert would be committed on its
  // own.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO re VALUES(?, ?, ?, ?, ?)", -1, &insert, nullptr);
  // rowKey(42, 3, 1) is "P00000420301". The zero padding makes text order follow the loop order,
  // so rows are inserted in key order.
  auto rowKey = [](int insured, int s, int c) {
    char text[32];
    std::snprintf(text, sizeof text, "P%07d%02d%02d", insured, s, c);
    return std::string(text);
  };
  for (int i = 0; i < kInsureds; ++i)
    for (int s = 0; s < kSequences; ++s)
      for (int c = 0; c < kCessionsPerSequence; ++c) {
        const std::string key = rowKey(i, s, c), treaty = Key((i + s * 3 + c) % kTreaties), name = "T" + std::to_string(c);
        // SQLITE_TRANSIENT makes SQLite copy the text, as these strings end with the loop body;
        // the literals can be bound as static.
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, treaty.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "QQ", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, "A", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT treaty, reinsurer, name, type FROM re WHERE key = ?", -1, &select, nullptr);
  int64_t rows = 0;
  for (auto _ : state)
    for (int i = 0; i < kInsureds; ++i)
      for (int s = 0; s < kSequences; ++s)
        for (int c = 0; c < kCessionsPerSequence; ++c) {
          // Building the key, binding, stepping and resetting are all timed; the columns are not
          // fetched.
          const std::string key = rowKey(i, s, c);
          sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
          if (sqlite3_step(select) == SQLITE_ROW) ++rows;
          sqlite3_reset(select);
        }
  // Statements are finalized before the close, which SQLite refuses while one is still open.
  sqlite3_finalize(select);
  sqlite3_close(db);
  std::filesystem::remove(path);
  benchmark::DoNotOptimize(rows);
}

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // The accumulated time is in seconds whatever unit the console shows, so the slots need no
      // conversion.
      const double s = r.iterations ? r.real_accumulated_time / static_cast<double>(r.iterations) : 0;
      const std::string name = r.run_name.function_name;
      if (name == "BM_Allocation") g_seconds[0] = s;
      if (name == "BM_SameLife") g_seconds[1] = s;
      if (name == "BM_SameLifeSqlite") g_seconds[2] = s;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// One iteration is enough, as each benchmark loops over its whole workload itself.
BENCHMARK(BM_Allocation)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SameLife)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SameLifeSqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  platform::SetUi(platform::MakeUnattendedUi());
  // Equals the reinsurer that Template gives the first treaty, which makes that one the company's
  // own.
  CompanySetUp.CedingCompanyCode = "ZZ";
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // With 100,000 coverages in 50 s this prints 2000 allocations/s and 0.500 ms per coverage.
  if (g_seconds[0] > 0)
    std::printf("allocation: %d coverages over %d treaties: %.0f allocations/s, %.3f ms per coverage\n", Coverages(),
                kTreaties, Coverages() / g_seconds[0], g_seconds[0] * 1000.0 / Coverages());
  // Needs both times, since the ratio divides by the SQLite one; below 1 the search was faster.
  if (g_seconds[1] > 0 && g_seconds[2] > 0)
    std::printf("same life: %d insureds x %d sequences x %d cessions: search %.3f s, SQLite by key %.3f s, ratio %.3f\n",
                kInsureds, kSequences, kCessionsPerSequence, g_seconds[1], g_seconds[2], g_seconds[1] / g_seconds[2]);
  return 0;
}
