// Premium table lookups of the cessions: 1,000,000 reads over 300 tables of
// the kinds D, S, %, P, I, A and U, a fifth of them only in the master rate
// file, against the same rows read by key from a SQLite table in the same
// program, with and without the per-run cache of table reads. Prints
// lookups per second of each and the time ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "files/idxengine.h"
#include "files/newfiles.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "tools/enginehand/enginehand.h"

namespace {

// Compares premium rate look-ups, with and without the cache, against reading the same records by
// key from SQLite. Prepare writes two rate files, one for the company and one master, opens them
// and hangs them into the shared pricing state, where GetPremRates finds them. Lookups then sends
// a fixed pattern of requests, and BM_SqliteRows reads equal records from a table in memory. The
// reporter in main stores the seconds of each run for the closing summary. The file objects and
// the base record are global because the shared state points to them until main clears up.
constexpr int kTables = 300;
constexpr int kLookups = 1000000;
// Indexed by table number modulo 7, so a table is always asked for with the same kind: table 8
// gives S and the reference ST008.
const char kKinds[] = {'D', 'S', '%', 'P', 'I', 'A', 'U'};

// Creates the folder and its master subfolder on the first call. The path has no slash at the end,
// so callers add one.
std::string Folder() {
  static const std::string f = [] {
    const auto p = std::filesystem::temp_directory_path() / ("vt_premrates_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p / "master");
    return p.string();
  }();
  return f;
}

std::string TableName(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "T%03d", i);
  return b;
}
// Four characters of name, two blanks and four more characters make the 10 bytes that the rate
// files are created with as key size.
std::string StoredKey(int i) { return TableName(i) + "  MN01"; }

// Builds a 652-byte record with the key, padded with blanks, in the first 24 bytes. The seed
// shifts the rates, so tables differ in their contents.
std::string RateRecord(const std::string& key, int seed) {
  std::string r(652, '\0');
  for (size_t i = 0; i < 24; ++i) r[i] = i < key.size() ? key[i] : ' ';
  r[24] = 34;
  r[26] = static_cast<char>(121);
  r[31] = 2;
  r[33] = 2;
  for (int a = 0; a < 121; ++a) {
    const int32_t v = 100 + seed + 7 * a;
    // Stores the rate as four bytes, lowest first, from offset 141 on. With seed 5 and a = 10 the
    // value is 175, at bytes 181 to 184; the last rate ends at byte 624, inside the record.
    for (int b = 0; b < 4; ++b) r[static_cast<size_t>(141 + 4 * a + b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
  }
  return r;
}

// Writes one of the two files. Index and records share a single file here, which is why data is
// passed for both.
bool MakeRates(const std::string& folder, bool master) {
  tIdxFile data;
  tIndexHeader header;
  if (!CreateNewFile(data, header, "RF", "C:" + folder + "/", 10, 652, "000a", "")) return false;
  header.RecordLength = 652;
  if (!WriteHeader(header, data, data)) return false;
  for (int i = 0; i < kTables; ++i) {
    // Tables 0, 5, 10 and so on, 60 of the 300, go only into the master file and the other 240
    // only into the company file.
    const bool onlyMaster = i % 5 == 0;
    if (onlyMaster != master) continue;
    const std::string key = StoredKey(i);
    std::string record = RateRecord(key, i);
    if (!WriteRecord(key, 0, 10, nullptr, record, data, data, header, 652)) return false;
  }
  // Closed here because Prepare opens the same file again through another object.
  data.Close();
  return true;
}

tRFClass company, master;
tRiderRecord base;

void Prepare() {
  // The setup is shared by the benchmarks and must run only once, whichever of them comes first.
  static bool done = false;
  if (done) return;
  done = true;
  // Without the files the figures would mean nothing, so a failure ends the program.
  if (!MakeRates(Folder(), false) || !MakeRates(Folder() + "/master", true)) std::abort();
  if (!company.OpenFile("RF", Folder() + "/", "Rate File", "000a", 652, false, false)) std::abort();
  if (!master.OpenFile("RF", Folder() + "/master/", "Rate File", "000a", 652, false, false)) std::abort();
  // Four entries but only two files: the company and master pair is given twice.
  PricingInHand().RateFiles = tRateFiles{&company, &master, &company, &master};
  base.PlanCode = "WL        ";
  base.UnitAmount = 1000;
  // The base policy and the rider are the same record here; main resets both pointers at the end.
  InHand().BasePolicy = InHand().Rider = &base;
  PricingInHand().RateCoverage.IssueAge = 35;
}

double lookupSeconds = 0, uncachedSeconds = 0, sqliteSeconds = 0;

void Lookups(benchmark::State& state, bool cached) {
  Prepare();
  // Starts from an empty cache, so neither run profits from tables read by the one before it.
  ClearRateCache(PricingInHand());
  PricingInHand().RateCacheEnabled = cached;
  double sum = 0;
  for (auto _ : state) {
    for (int n = 0; n < kLookups; ++n) {
      // Table, age and duration repeat together after 300 look-ups: n = 7 and n = 307 both ask for
      // table 7, age 27, duration 7. The cached run therefore sees 300 different requests, over
      // and over.
      const int i = n % kTables;
      tPremTableRequest q;
      q.Description = "YRT Rate Scale";
      q.RateRef = tRateSpec::FromText(std::string(1, kKinds[i % 7]) + TableName(i));
      q.Age = static_cast<uint8_t>(20 + n % 50);
      q.Duration = n % 10;
      tRateBlock rates;
      bool notFound = false;
      GetPremRates(InHand(), PricingInHand(), q, rates, notFound);
      // Adding up one rate per look-up gives the results a use, so the compiler can't remove the
      // calls.
      sum += rates.Rates[1];
    }
  }
  benchmark::DoNotOptimize(sum);
  // Puts the shared switch back on for whatever runs next.
  PricingInHand().RateCacheEnabled = true;
}

void BM_PremiumTableLookups(benchmark::State& state) { Lookups(state, true); }
void BM_UncachedLookups(benchmark::State& state) { Lookups(state, false); }

void BM_SqliteRows(benchmark::State& state) {
  Prepare();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // WITHOUT ROWID keeps the record in the key's own tree, so a read takes one search. The table
  // holds the records of both rate files.
  sqlite3_exec(db, "CREATE TABLE rates(key TEXT PRIMARY KEY, rec BLOB) WITHOUT ROWID;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO rates VALUES(?, ?)", -1, &insert, nullptr);
  std::vector<std::string> keys;
  for (int i = 0; i < kTables; ++i) {
    keys.push_back(StoredKey(i));
    const std::string rec = RateRecord(keys.back(), i);
    // SQLITE_TRANSIENT makes SQLite copy the bytes: rec ends with this pass, and a growing vector
    // may move its strings.
    sqlite3_bind_text(insert, 1, keys.back().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, rec.data(), static_cast<int>(rec.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT rec FROM rates WHERE key = ?", -1, &select, nullptr);
  size_t bytes = 0;
  for (auto _ : state) {
    for (int n = 0; n < kLookups; ++n) {
      // No copy is needed here, because the list of keys no longer changes.
      sqlite3_bind_text(select, 1, keys[static_cast<size_t>(n % kTables)].c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(select) == SQLITE_ROW) bytes += static_cast<size_t>(sqlite3_column_bytes(select, 0));
      sqlite3_reset(select);
    }
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(select);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Reporter : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const auto& r : runs) {
        // One iteration covers the full million look-ups, so this is the time for all of them, not
        // for one. The fallback to 1 avoids dividing by zero.
        const double s = r.real_accumulated_time / static_cast<double>(r.iterations ? r.iterations : 1);
        // The function name comes without the settings the library adds to the full name, so a
        // plain comparison is enough.
        if (r.run_name.function_name == "BM_PremiumTableLookups") lookupSeconds = s;
        if (r.run_name.function_name == "BM_SqliteRows") sqliteSeconds = s;
        if (r.run_name.function_name == "BM_UncachedLookups") uncachedSeconds = s;
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RegisterBenchmark("BM_PremiumTableLookups", BM_PremiumTableLookups)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_UncachedLookups", BM_UncachedLookups)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_SqliteRows", BM_SqliteRows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A time still at zero means that benchmark didn't run, for example because of a filter, and the
  // summary is skipped. A time of 0.5 s prints as 2,000,000 look-ups per second.
  if (lookupSeconds > 0 && uncachedSeconds > 0 && sqliteSeconds > 0)
    std::printf("premium table lookups %.0f/s (without the run cache %.0f/s), SQLite rows by key %.0f/s, "
                "time ratio to SQLite %.2f (%.2f without the cache)\n",
                kLookups / lookupSeconds, kLookups / uncachedSeconds, kLookups / sqliteSeconds,
                lookupSeconds / sqliteSeconds, uncachedSeconds / sqliteSeconds);
  // The files are closed before their folder is deleted, and the shared pointers are cleared so
  // that they don't outlast the record they point to.
  company.CloseFile();
  master.CloseFile();
  InHand().BasePolicy = InHand().Rider = nullptr;
  std::filesystem::remove_all(Folder());
  return 0;
}
