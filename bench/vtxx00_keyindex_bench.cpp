// The file manager's key index at scale: a 1,000,000-key policy file pair
// (392-byte records, 25-byte checked keys) made by a bulk generator that
// appends nodes and records in insertion order, then:
//   the balanced rebuild from insertion order   vs SQLite CREATE INDEX on the same keys;
//   open and the first block of display keys, the whole key list (and its memory);
//   10,000 adds with the rebuild at every 100th list entry (the file manager's
//   own rule, bytes as the literal algorithm writes them)
//                                              vs SQLite inserting the rows into an indexed table;
//   100,000 adds into a new one-file treaty file (898-byte records, records
//   moving out of the node area)               vs SQLite inserting the same rows;
//   the node listing of the million keys       vs cat of a file of the same size.
// The ratios are printed at the end.
//
//   vtxx00_keyindex_bench [--keys=N] [--adds=N] [--ty=N] [google benchmark options]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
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

#include "bench_ratios.h"
#include "vtxx00_bulkfile.h"
#include "core/globals.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "programs/vtxx00/lib/keyindex.h"

extern char** environ;

namespace {

size_t g_keys = 1000000;
size_t g_adds = 10000;
size_t g_tyAdds = 100000;
constexpr uint16_t kRecordLength = vtbench::kBulkRecordLength;
constexpr uint8_t kKeySize = vtbench::kBulkKeySize;
constexpr uint16_t kTyRecordLength = 898;

std::string g_dir;
std::string g_po;               // the bulk-made pair, nodes in insertion order
std::string g_insertionNodes;   // its node area as made
vtbench::tSeconds g_seconds;
std::map<std::string, std::string> g_notes;

std::string KeyText(std::mt19937_64& rng, size_t i) { return vtbench::BulkKeyText(rng, i); }
std::string Record(size_t i) { return vtbench::BulkRecord(i); }

// Appends the nodes and records of g_keys keys in insertion order (no tree
// links yet); the rebuild makes the tree.
bool MakeBulkFile() { return vtbench::MakeBulkPolicyFile(g_dir + "/", 0, g_keys, 42, &g_insertionNodes); }

void RestoreInsertionOrder() {
  tIdxFile keys, data;
  keys.Open(g_po + ".idx", true);
  data.Open(g_po, true);
  keys.WriteAt(0, g_insertionNodes.data(), g_insertionNodes.size());
  data.WriteAt(0, g_insertionNodes.data(), kIndexHeaderSize);
}

void Open(tKeyClass& ki, const std::string& path, bool pair, uint16_t recordLength) {
  ki.Template = {recordLength, pair, pair ? kKeySize : static_cast<uint8_t>(0)};
  if (!ki.OpenFile(path)) std::abort();
}

void Rebalance(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    RestoreInsertionOrder();
    tKeyClass ki;
    Open(ki, g_po, true, kRecordLength);
    state.ResumeTiming();
    if (!ki.Rebalance()) state.SkipWithError("rebuild failed");
  }
}

// The same keys (and positions) into a table, then the index built.
void SqliteCreateIndex(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string db = g_dir + "/index.db";
    std::filesystem::remove(db);
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; CREATE TABLE k(key BLOB, pos INTEGER);", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, "INSERT INTO k VALUES(?, ?)", -1, &st, nullptr);
    size_t ns = kKeySize + 12;
    for (size_t i = 0; i < g_keys; ++i) {
      const char* node = g_insertionNodes.data() + kIndexHeaderSize + i * ns;
      sqlite3_bind_blob(st, 1, node, kKeySize, SQLITE_STATIC);
      sqlite3_bind_int(st, 2, GetInt32LE(reinterpret_cast<const uint8_t*>(node) + kKeySize));
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(s, "CREATE INDEX kk ON k(key)", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(s);
    state.ResumeTiming();
  }
}

void OpenFirstBlock(benchmark::State& state) {
  for (auto _ : state) {
    tKeyClass ki;
    Open(ki, g_po, true, kRecordLength);
    ki.ShowKeyList();
    benchmark::DoNotOptimize(ki.List.Size());
  }
}

void WholeList(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    tKeyClass ki;
    Open(ki, g_po, true, kRecordLength);
    ki.LoadAllKeys();
    state.PauseTiming();
    bytes = ki.List.Texts.capacity() * sizeof(std::string) + ki.List.Nodes.capacity() * sizeof(int32_t);
    for (const std::string& t : ki.List.Texts) bytes += t.capacity() > 15 ? t.capacity() + 1 : 0;
    state.ResumeTiming();
  }
  state.counters["list MB"] = static_cast<double>(bytes) / 1e6;
  g_notes["list memory"] = std::to_string(bytes / 1000000) + " MB for " + std::to_string(g_keys) + " entries";
}

void AddsWithRebuilds(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    tKeyClass ki;
    Open(ki, g_po, true, kRecordLength);
    ki.LoadAllKeys();
    std::mt19937_64 rng(7);
    std::vector<std::string> keys;
    for (size_t i = 0; i < g_adds; ++i) keys.push_back(EncodeKey(KeyText(rng, g_keys + i), ki.Header).substr(0, kKeySize));
    state.ResumeTiming();
    for (size_t i = 0; i < keys.size(); ++i) {
      ki.Record = Record(i);
      if (!ki.AddKey(keys[i], false, false)) state.SkipWithError("add failed");
    }
  }
}

void SqliteInserts(benchmark::State& state, size_t preload, size_t adds, uint16_t recordLength) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string db = g_dir + "/rows.db";
    std::filesystem::remove(db);
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; CREATE TABLE r(key BLOB PRIMARY KEY, rec BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, "INSERT INTO r VALUES(?, ?)", -1, &st, nullptr);
    std::mt19937_64 rng(42);
    tIndexHeader h = ClearedHeader();
    std::string rec(recordLength, 'r');
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    for (size_t i = 0; i < preload; ++i) {
      std::string k = KeyText(rng, i);
      sqlite3_bind_blob(st, 1, k.data(), kKeySize, SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 2, rec.data(), static_cast<int>(rec.size()), SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    std::mt19937_64 rng2(7);
    state.ResumeTiming();
    // Every add is its own statement, as every add of the file manager is
    // written when it is made.
    for (size_t i = 0; i < adds; ++i) {
      std::string k = KeyText(rng2, preload + i);
      sqlite3_bind_blob(st, 1, k.data(), kKeySize, SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 2, rec.data(), static_cast<int>(rec.size()), SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    state.PauseTiming();
    sqlite3_finalize(st);
    sqlite3_close(s);
    (void)h;
    state.ResumeTiming();
  }
}

void SqliteInsertsIntoTheMillion(benchmark::State& state) { SqliteInserts(state, g_keys, g_adds, kRecordLength); }
void SqliteInsertsIntoNew(benchmark::State& state) { SqliteInserts(state, 0, g_tyAdds, kTyRecordLength); }

void TreatyAdds(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = g_dir + "/TY";
    {
      tIdxFile f;
      tIndexHeader h;
      if (!CreateNewFile(f, h, "TY", "C:" + g_dir + "/", 9, kTyRecordLength, "000a", "")) std::abort();
    }
    tKeyClass ki;
    Open(ki, path, false, kTyRecordLength);
    ki.ShowKeyList();
    std::mt19937_64 rng(3);
    std::vector<std::string> keys;
    for (size_t i = 0; i < g_tyAdds; ++i) keys.push_back(KeyText(rng, i).substr(0, 3) + std::to_string(100000 + i));
    state.ResumeTiming();
    for (const std::string& k : keys) {
      ki.Record.assign(kTyRecordLength, 't');
      if (!ki.AddKey(k, false, false)) state.SkipWithError("add failed");
    }
  }
}

void NodeListing(benchmark::State& state) {
  for (auto _ : state) {
    tKeyClass ki;
    Open(ki, g_po, true, kRecordLength);
    if (!ki.WriteTechnicalInformation()) state.SkipWithError("listing failed");
  }
}

void CatFloor(benchmark::State& state) {
  std::string path = g_po + ".idx.TXT";
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = g_dir + "/same-size";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (g_dir + "/cat-out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char cat[] = "cat";
    std::vector<char> name(copy.begin(), copy.end());
    name.push_back('\0');
    char* argv[] = {cat, name.data(), nullptr};
    state.ResumeTiming();
    pid_t pid;
    if (posix_spawnp(&pid, "cat", &fa, nullptr, argv, environ) == 0) waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&fa);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--keys=", 7) == 0) {
      g_keys = std::strtoull(argv[i] + 7, nullptr, 10);
    } else if (std::strncmp(argv[i], "--adds=", 7) == 0) {
      g_adds = std::strtoull(argv[i] + 7, nullptr, 10);
    } else if (std::strncmp(argv[i], "--ty=", 5) == 0) {
      g_tyAdds = std::strtoull(argv[i] + 5, nullptr, 10);
    } else {
      args.push_back(argv[i]);
    }
  }
  char tmpl[] = "/tmp/vtxx00bench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  TemporaryDirectory = g_dir + "/";
  g_po = g_dir + "/PO";
  if (!MakeBulkFile()) {
    std::fprintf(stderr, "cannot make the bulk file\n");
    return 1;
  }
  vtbench::RegisterOnce("rebuild from insertion order", Rebalance);
  vtbench::RegisterOnce("sqlite create index", SqliteCreateIndex);
  vtbench::RegisterOnce("open and first block", OpenFirstBlock);
  vtbench::RegisterOnce("whole key list", WholeList);
  vtbench::RegisterOnce("adds with a rebuild every 100", AddsWithRebuilds);
  vtbench::RegisterOnce("sqlite inserts into the million", SqliteInsertsIntoTheMillion);
  vtbench::RegisterOnce("treaty file adds", TreatyAdds);
  vtbench::RegisterOnce("sqlite inserts into a new table", SqliteInsertsIntoNew);
  vtbench::RegisterOnce("node listing", NodeListing);
  vtbench::RegisterOnce("cat of the same size", CatFloor);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  vtbench::SecondsReporter reporter(g_seconds);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%zu keys of %d bytes, %d-byte records; key index / comparison:\n", g_keys, kKeySize, kRecordLength);
  vtbench::PrintRatios(g_seconds, {
      {"rebuild from insertion order", "sqlite create index"},
      {"adds with a rebuild every 100", "sqlite inserts into the million"},
      {"treaty file adds", "sqlite inserts into a new table"},
      {"node listing", "cat of the same size"},
  });
  for (const auto& [what, note] : g_notes) std::printf("  %s: %s\n", what.c_str(), note.c_str());
  std::filesystem::remove_all(g_dir);
  return 0;
}
