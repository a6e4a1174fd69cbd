// The indexed-file engine against SQLite on the same keys and records:
// 1,000,000 keys of 25 bytes with 392-byte records in a key file and a data
// file, added in random and in ascending order, then 1,000,000 finds.
// The engine never rebalances its tree, so ascending keys make a chain of a
// million nodes; the nodes held in memory keep each step to a logarithm.
// Both sides write without syncing to disk; SQLite adds its rows inside one
// transaction (its fastest way), the engine gathers its writes in memory
// (as the transaction run does for a policy) and writes them at the end
// or whenever 4 MiB wait. The ratios are printed at the end.
//
//   idxengine_bench [--keys=N] [--walk] [google benchmark options]
// --walk searches node by node on disk, as without the nodes in memory.
// The insert runs also give the memory the held nodes take per key.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/idxengine.h"
#include "files/newfiles.h"

namespace {

// Measures inserts and finds of the indexed-file engine and of SQLite on identical keys, and
// prints the time ratios. main reads its own options, makes a temporary folder and registers four
// benchmarks for each key order. The insert runs leave their files in that folder and the find
// runs open them, so an insert has to run before the find of the same order. RatioReporter gathers
// the seconds per run in g_seconds, from which main works out the ratios before it deletes the
// folder. The key count must be set before the first benchmark, because the key sets are built
// once and kept.
size_t g_keys = 1000000;
constexpr uint16_t kRecordLength = 392;
constexpr uint8_t kKeySize = 25;

std::string g_dir;
std::map<std::string, double> g_seconds;

// The generator has a fixed seed, so repeated runs of the program work on the same keys. The
// ascending form counts up from 1000000000: with ten digits throughout, byte order equals number
// order, which plain counting would break at 9 and 10.
std::vector<std::string> Keys(bool ascending) {
  std::vector<std::string> keys;
  keys.reserve(g_keys);
  std::mt19937_64 rng(42);
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (size_t i = 0; i < g_keys; ++i) {
    std::string k(kKeySize, ' ');
    if (ascending) {
      std::string n = std::to_string(1000000000ULL + i);
      k.replace(0, n.size(), n);
    } else {
      for (size_t j = 0; j < 15; ++j) k[j] = letters[rng() % 36];
      std::string n = std::to_string(i);
      // The index goes right-aligned into the bytes after the 15 random ones: index 42 fills bytes
      // 23 and 24. Up to ten digits fit there without touching the random part.
      k.replace(kKeySize - n.size(), n.size(), n);  // distinct
    }
    keys.push_back(k);
  }
  if (!ascending) std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

// A byte pattern that depends on the index, cut to eight bits: for index 0, byte 5 is 5 and byte
// 256 is 0 again.
std::string Record(size_t i) {
  std::string r(kRecordLength, '\0');
  for (size_t j = 0; j < r.size(); ++j) r[j] = static_cast<char>(i * 31 + j);
  return r;
}

const std::vector<std::string>& KeySet(bool ascending) {
  // Both orders are built on the first call, whichever is asked for. The benchmarks call this
  // ahead of their timed loops, so the cost stays out of the figures.
  static std::vector<std::string> random = Keys(false), up = Keys(true);
  return ascending ? up : random;
}

std::string Name(bool ascending) { return ascending ? "ascending" : "random"; }

// ---- the engine -------------------------------------------------------------

void EngineInsert(benchmark::State& state) {
  bool ascending = state.range(0) != 0;
  const auto& keys = KeySet(ascending);
  std::string rec = Record(0);
  for (auto _ : state) {
    // Creating the folder and the empty files, and switching on the gathering of writes, are left
    // out of the time.
    state.PauseTiming();
    std::string folder = g_dir + "/" + Name(ascending) + "/";
    std::filesystem::create_directories(folder);
    tIdxFile data, keyFile;
    tIndexHeader header;
    CreateEmptyExternalFile(data, keyFile, header, "PO", "C:" + folder, kKeySize, kRecordLength, "015a", "");
    data.GatherWrites();
    keyFile.GatherWrites();
    state.ResumeTiming();
    for (size_t i = 0; i < keys.size(); ++i) {
      // Changes the record from key to key at almost no cost; the value is the low byte of the
      // index, so it repeats after 256 keys.
      rec[0] = static_cast<char>(i);
      if (!WriteRecord(keys[i], 0, kKeySize, nullptr, rec, keyFile, data, header, kRecordLength))
        state.SkipWithError("write refused");
    }
    // Still inside the timing: the writes held back in memory are part of the insert cost, just as
    // the commit is for SQLite.
    FlushIndexedFile(keyFile, data);
    // Taken while the files are still open. The lower bound of 1 avoids a division by zero when
    // there are no keys.
    state.counters["held_bytes_per_key"] =
        static_cast<double>(NodeIndexMemory()) / static_cast<double>(std::max<size_t>(keys.size(), 1));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

void EngineFind(benchmark::State& state) {
  bool ascending = state.range(0) != 0;
  const auto& keys = KeySet(ascending);
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The same seed as in SqliteFind, so both sides look up the keys in the same shuffled order and
  // not in the order they were added.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::string path = g_dir + "/" + Name(ascending) + "/PO";
  size_t found = 0;
  for (auto _ : state) {
    // Opening and the first find (which reads the nodes) are timed too.
    tIdxFile data, keyFile;
    tIndexHeader header;
    OpenIndexedFile("Bench", path + ".idx", path, false, true, keyFile, data, header);
    std::string rec;
    for (size_t i : order) {
      FindAndReadData(keys[i], kKeySize, nullptr, rec, keyFile, data, header);
      // Found is shared state of the engine, so it has to be read right after the find it belongs
      // to.
      found += IndexEngine.Found;
    }
  }
  // A find that misses can take a different time from one that hits, so the run only counts if the
  // hits match the number of look-ups.
  if (found != keys.size() * state.iterations()) state.SkipWithError("keys not found");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

// ---- SQLite -----------------------------------------------------------------

sqlite3* OpenDb(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;", nullptr, nullptr, nullptr);
  return db;
}

void SqliteInsert(benchmark::State& state) {
  bool ascending = state.range(0) != 0;
  const auto& keys = KeySet(ascending);
  std::string rec = Record(0);
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = g_dir + "/" + Name(ascending) + ".db";
    // A database left by an earlier iteration would make CREATE TABLE fail and the inserts hit
    // duplicate keys.
    std::filesystem::remove(path);
    sqlite3* db = OpenDb(path);
    // A BLOB primary key is kept in an index beside the table, so each insert updates two trees,
    // comparable to the engine's key file and data file.
    sqlite3_exec(db, "CREATE TABLE po(k BLOB PRIMARY KEY, r BLOB)", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO po VALUES(?, ?)", -1, &st, nullptr);
    for (size_t i = 0; i < keys.size(); ++i) {
      rec[0] = static_cast<char>(i);
      // SQLITE_STATIC means SQLite doesn't copy the bytes, so key and record must stay unchanged
      // until the step is done. The record is altered only in the next pass, after the reset.
      sqlite3_bind_blob(st, 1, keys[i].data(), kKeySize, SQLITE_STATIC);
      sqlite3_bind_blob(st, 2, rec.data(), kRecordLength, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

void SqliteFind(benchmark::State& state) {
  bool ascending = state.range(0) != 0;
  const auto& keys = KeySet(ascending);
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  size_t found = 0;
  for (auto _ : state) {
    sqlite3* db = OpenDb(g_dir + "/" + Name(ascending) + ".db");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT r FROM po WHERE k = ?", -1, &st, nullptr);
    std::string rec;
    for (size_t i : order) {
      sqlite3_bind_blob(st, 1, keys[i].data(), kKeySize, SQLITE_STATIC);
      if (sqlite3_step(st) == SQLITE_ROW) {
        // The blob belongs to SQLite and is valid only until the statement is reset, so it is
        // copied first. The engine side hands back its record in a string as well.
        rec.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                   static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        ++found;
      }
      sqlite3_reset(st);
    }
    // The statement must go first: sqlite3_close refuses to close a database that still has one
    // open.
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  if (found != keys.size() * state.iterations()) state.SkipWithError("keys not found");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

// Collects the wall time of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Failed runs are left out, so they appear in no ratio. The results then go on to the base
  // class, which prints the usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (!r.error_occurred && r.iterations > 0) g_seconds[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--keys=", 7) == 0) g_keys = std::strtoull(argv[i] + 7, nullptr, 10);
    // Has to happen before the benchmarks run, since it changes how the engine searches for the
    // whole process.
    if (std::strcmp(argv[i], "--walk") == 0) SetNodeIndexEnabled(false);
  }
  // mkdtemp writes the final name over the X characters, so this must be an array that can be
  // changed, not a pointer to a literal.
  char tmpl[] = "/tmp/idxbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  // Benchmarks run in the order they are registered, so each insert precedes the find that needs
  // its files. A filter that picks only a find would leave it without them.
  for (int asc = 0; asc < 2; ++asc) {
    std::string n = Name(asc != 0);
    benchmark::RegisterBenchmark(("engine insert " + n).c_str(), EngineInsert)
        ->Arg(asc)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("engine find " + n).c_str(), EngineFind)
        ->Arg(asc)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("sqlite insert " + n).c_str(), SqliteInsert)
        ->Arg(asc)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("sqlite find " + n).c_str(), SqliteFind)
        ->Arg(asc)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  // The library gets the command line without the two options handled above; the program name
  // stays in first place.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (std::strncmp(argv[i], "--keys=", 7) != 0 && std::strcmp(argv[i], "--walk") != 0) args.push_back(argv[i]);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%zu keys of %d bytes, %d-byte records; time of the engine / time of SQLite:\n", g_keys, kKeySize,
              kRecordLength);
  for (const char* what : {"insert random", "insert ascending", "find random", "find ascending"}) {
    // The library adds the argument and settings to the registered name, as in "engine insert
    // random/0/...", so the search takes the prefix up to a slash. The result is -1 for a
    // benchmark that was filtered out or failed, and its line is then skipped.
    auto timeOf = [&](const std::string& prefix) {
      for (const auto& [name, seconds] : g_seconds)
        if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size() && name[prefix.size()] == '/')
          return seconds;
      return -1.0;
    };
    // A ratio below 1 means the engine was faster: 2 s against 4 s gives 0.50.
    double e = timeOf(std::string("engine ") + what), s = timeOf(std::string("sqlite ") + what);
    if (e >= 0 && s > 0)
      std::printf("  %-18s engine %8.2f s   sqlite %8.2f s   ratio %5.2f\n", what, e, s, e / s);
  }
  std::filesystem::remove_all(g_dir);
  return 0;
}
