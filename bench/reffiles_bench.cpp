// Reference file look-ups at the scale of a monthly run:
//  - 1,000,000 rate table look-ups (VOT) over a rate file of 500 tables,
//    mixed table types, a quarter with select rows (the key nodes held in
//    memory between look-ups, the header and the records read every time),
//    and a smaller number walking the nodes on disk;
//  - 1,000,000 retention look-ups over a retention schedule of 1,000 records
//    (20 schedules), with the records held in memory, and a smaller number
//    scanning the file node by node as the records lie on disk;
//  - 1,000,000 plan rates look-ups over 1,000 records, held in memory, and a
//    smaller number scanning the file.
// Before timing, the in-memory copies are checked against the file scans on
// random queries: the same first match (retention) and the same last match
// (plan rates), or the program stops.
//
//   reffiles_bench [--lookups=N] [google benchmark options]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "files/idxengine.h"
#include "files/newfiles.h"
#include "files/planrates.h"
#include "files/ratefile.h"
#include "files/retention.h"

namespace {

// Set by --lookups. The runs against the disk take a tenth or a two-hundredth of it, but at least
// 1.
size_t g_lookups = 1000000;
std::string g_dir;

// These helpers write at a byte offset and check no bounds, so the caller must size the record
// first.
void PutI32(std::string& r, size_t at, int32_t v) { PutInt32LE(reinterpret_cast<uint8_t*>(r.data()) + at, v); }
void PutU16(std::string& r, size_t at, uint16_t v) { PutUInt16LE(reinterpret_cast<uint8_t*>(r.data()) + at, v); }
// Fills exactly n bytes: longer text is cut and shorter text is padded with spaces, so "Y" with n
// = 10 becomes Y and nine spaces.
void PutText(std::string& r, size_t at, const std::string& t, size_t n) {
  for (size_t i = 0; i < n; ++i) r[at + i] = i < t.size() ? t[i] : ' ';
}

// Builds a file by inserting the records one at a time in the order given, and stops at the first
// step that fails. The caller's key texts go to WriteRecord unpadded.
bool MakeFile(const std::string& type, uint8_t keySize, uint16_t length, const std::string& version,
              const std::vector<std::pair<std::string, std::string>>& records) {
  tIdxFile data;
  tIndexHeader header;
  if (!CreateNewFile(data, header, type, "C:" + g_dir + "/", keySize, length, version, "")) return false;
  // The record length goes into the header, and the header to disk, before the first record is
  // written.
  header.RecordLength = length;
  if (!WriteHeader(header, data, data)) return false;
  for (const auto& [key, rec] : records) {
    std::string r = rec;
    // Brings a record to the full length with zero bytes; a longer one would be cut.
    r.resize(length, '\0');
    if (!WriteRecord(key, 0, keySize, nullptr, r, data, data, header, length)) return false;
  }
  return true;
}

// ---- rate tables -------------------------------------------------------------------

std::string TableName(int i) {
  char name[11];
  // Nine characters, the last being the number's final digit: 23 gives T0023SXN3. RateLookups
  // builds its names here too, so they match the stored keys.
  std::snprintf(name, sizeof name, "T%04dSXN%c", i, static_cast<char>('0' + i % 10));
  return name;
}

bool MakeRateFile() {
  std::vector<std::pair<std::string, std::string>> records;
  // The fixed seed gives the same tables in each run, so timings can be compared.
  std::mt19937 rng(5);
  for (int i = 0; i < 500; ++i) {
    std::string r(652, '\0');
    const std::string name = TableName(i);
    PutText(r, 0, name, 24);
    // Gives 60 to 121 ages. With 121 the last rate ends at byte 141 + 4 * 121 = 625, inside the
    // 652-byte record.
    const int ages = 60 + static_cast<int>(rng() % 62);
    r[26] = static_cast<char>(ages);
    r[33] = 4;
    r[31] = 4;
    // The rate depends on both age and table, so tables differ: table 3 at age 10 holds 1000 + 370
    // + 3 = 1373.
    for (int a = 0; a < ages; ++a) PutI32(r, 141 + 4 * static_cast<size_t>(a), 1000 + a * 37 + i);
    if (i % 4 == 0) {  // select rows: period 5, issue ages 0-4
      PutU16(r, 24, 34);
      r[28] = 5;
      r[30] = 0;
      r[32] = 3;
      // Four rows of six values. The last starts at 34 + 4 * 23 = 126 and ends at byte 130, short
      // of the rates at 141.
      for (int row = 0; row < 4; ++row)
        for (int k = 0; k <= 5; ++k) PutI32(r, 34 + 4 * static_cast<size_t>(row * 6 + k), 500 + row * 10 + k);
    }
    records.push_back({name, r});
  }
  // Shuffled so that the index is built from keys arriving out of order, not from an ascending
  // run.
  std::shuffle(records.begin(), records.end(), rng);
  return MakeFile("RF", 10, 652, "000a", records);
}

void RateLookups(benchmark::State& state) {
  tRFClass rf;
  if (!rf.OpenFile("RF", g_dir + "/", "Rate File", "000a", 652, false, true)) {
    state.SkipWithError("rate file");
    return;
  }
  // The switch is set after the file is open and before the first look-up: 1 keeps the nodes in
  // memory, 0 walks them on disk.
  rf.UseNodeCopy = state.range(0) != 0;
  const size_t lookups = rf.UseNodeCopy ? g_lookups : std::max<size_t>(1, g_lookups / 10);
  static const char kTypes[] = {'D', 'S', 'A', 'I', 'U', 'P'};
  std::mt19937 rng(9);
  // The queries are drawn before the timing starts, so the random generator is not measured. The
  // size is a power of two, which lets i & 4095 wrap round: look-up 4096 uses entry 0 again.
  std::vector<std::pair<int, int>> plan(4096);
  // Tables 500 to 519 do not exist, so about 20 in 520 look-ups, near 4%, ask for a missing name.
  for (auto& p : plan) p = {static_cast<int>(rng() % 520), static_cast<int>(rng() % 6)};  // some names missing
  double checksum = 0;
  size_t missing = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < lookups; ++i) {
      const auto& [t, type] = plan[i & 4095];
      bool hasSelect = false;
      rf.VOT(TableName(t), 1.0, hasSelect, static_cast<uint8_t>(i % 4), 0, 'M', kTypes[type], nullptr, "bench");
      // Summing a rate from each look-up, with DoNotOptimize below, keeps the results in use so
      // the compiler cannot drop the work.
      checksum += rf.Rates[i % 121];
      missing += rf.NotFound;
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["lookups"] = static_cast<double>(lookups);
  state.counters["not found"] = static_cast<double>(missing);
  // kIsRate divides by the measured time. The count covers one pass, which is right because the
  // benchmarks are registered with one iteration.
  state.counters["per second"] = benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate);
}

// ---- retention ---------------------------------------------------------------------

struct tRetentionQueryArgs {
  int32_t date;
  uint8_t age;
  char cls;
  std::string schedule;
  std::string pattern;
};

bool MakeRetentionFile() {
  std::vector<std::pair<std::string, std::string>> records;
  std::mt19937 rng(3);
  for (int i = 0; i < 1000; ++i) {
    std::string r(kRSRecordLength, '\0');
    char key[11];
    // The schedule comes first and then a serial number: record 123 gets S03000123. Twenty
    // schedules share the 1,000 records, 50 each.
    std::snprintf(key, sizeof key, "S%02d%06d", i % 20, i);
    PutText(r, 0, key, 10);
    // The amount is different in each record, from 10,000 to 10,000,000, so comparing amounts in
    // CheckCopies also shows which record was matched.
    PutI32(r, 41, 10000 * (i + 1));
    // Adding 10000 to a yyyymmdd date moves it one year. The range opens on 1 January of 1990 to
    // 2019 and closes 5 to 34 years later, so it is never reversed.
    const int32_t first = 19900101 + static_cast<int32_t>(rng() % 30) * 10000;
    PutI32(r, 49, first);
    PutI32(r, 53, first + static_cast<int32_t>(5 + rng() % 30) * 10000);
    // The low age is 0 to 69 and the high age 10 to 49 above it, at most 118, which still fits a
    // signed byte.
    const auto low = static_cast<uint8_t>(rng() % 70);
    r[57] = static_cast<char>(low);
    r[58] = static_cast<char>(low + 10 + rng() % 40);
    // The class range starts at A, B or C and runs up to four letters on, so G is the highest.
    // Queries go up to H, which lies outside all the ranges.
    r[59] = static_cast<char>('A' + rng() % 3);
    r[60] = static_cast<char>(r[59] + rng() % 5);
    PutText(r, 61, "  ", 2);
    PutText(r, 70, rng() % 5 == 0 ? "Y" : "", 10);
    PutText(r, 80, "", 4);
    records.push_back({key, r});
  }
  return MakeFile("RS", 10, kRSRecordLength, "000r", records);
}

// The seed is a parameter so that the timed look-ups and the check use different queries, each
// repeatable.
std::vector<tRetentionQueryArgs> RetentionQueries(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<tRetentionQueryArgs> q(n);
  for (auto& x : q) {
    // The offset 615 is added to 0101, so the date is 16 July: 19900101 + 615 = 19900716. It falls
    // inside a year, never on the 1 January bounds the records use.
    x.date = 19900101 + static_cast<int32_t>(rng() % 40) * 10000 + 615;
    x.age = static_cast<uint8_t>(rng() % 100);
    x.cls = static_cast<char>('A' + rng() % 8);
    char s[4];
    // Schedules run from S00 to S20 while the file stops at S19, so about one query in 21 names a
    // schedule that has no records. The buffer holds exactly three characters and the end zero.
    std::snprintf(s, sizeof s, "S%02d", static_cast<int>(rng() % 21));
    x.schedule = s;
    x.pattern = rng() % 3 == 0 ? "Y" : "";
  }
  return q;
}

// Opens the file and then picks the mode, so a benchmark and the check set up their objects in the
// same way.
bool OpenRetention(tRSClass& rs, bool copy) {
  if (!rs.OpenFile("RS", g_dir + "/", "Retention", "000a", kRSRecordLength, false, true)) return false;
  rs.UseMemoryCopy = copy;
  return true;
}

void RetentionLookups(benchmark::State& state) {
  const bool copy = state.range(0) != 0;
  // The scan gets 1/200 of the look-ups, 5,000 by default, to keep its run short; max keeps a
  // small --lookups from giving none.
  const size_t n = copy ? g_lookups : std::max<size_t>(1, g_lookups / 200);
  tRSClass rs;
  if (!OpenRetention(rs, copy)) {
    state.SkipWithError("retention file");
    return;
  }
  const auto queries = RetentionQueries(4096, 21);
  int64_t total = 0;
  size_t found = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      const auto& q = queries[i & 4095];
      // Starts at 0 for each query, so an amount from the query before cannot be counted twice.
      int32_t amount = 0;
      found += rs.FindRetention(q.date, q.age, amount, tDisabilityBytes{}, q.pattern, q.cls, q.schedule);
      total += amount;
    }
  }
  benchmark::DoNotOptimize(total);
  state.counters["lookups"] = static_cast<double>(n);
  state.counters["found"] = static_cast<double>(found);
  state.counters["per second"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

// ---- plan rates ---------------------------------------------------------------------

bool MakePlanRatesFile() {
  std::vector<std::pair<std::string, std::string>> records;
  std::mt19937 rng(13);
  for (int i = 0; i < 1000; ++i) {
    std::string r(kPRRecordLength, '\0');
    char key[19];
    // Eighteen characters, as long as the key: the plan padded to ten and an eight-digit serial
    // number. Record 123 becomes PLAN023, three spaces and 00000123, so ten records share each
    // plan but no key repeats.
    std::snprintf(key, sizeof key, "PLAN%03d   %08d", i % 100, i);
    PutText(r, 0, key, 18);
    r[58] = static_cast<char>(rng() % 2);
    // The first day of a random month from 1990 to 2019.
    const int32_t eff = 19900101 + static_cast<int32_t>(rng() % 30) * 10000 + static_cast<int32_t>(rng() % 12) * 100;
    PutI32(r, 64, eff);
    // About two records in three hold 0 here; the others hold a date ten years after the first,
    // such as 20050301 for 19950301.
    PutI32(r, 68, rng() % 3 ? 0 : eff + 100000);
    PutI32(r, 90, i);
    records.push_back({key, r});
  }
  return MakeFile("PR", 18, kPRRecordLength, "000a", records);
}

void PlanRatesLookups(benchmark::State& state) {
  const bool copy = state.range(0) != 0;
  const size_t n = copy ? g_lookups : std::max<size_t>(1, g_lookups / 200);
  tPRClass pr;
  if (!pr.OpenFile("PR", g_dir + "/", "Plan Rates", "000a", kPRRecordLength, false, true)) {
    state.SkipWithError("plan rates file");
    return;
  }
  pr.UseMemoryCopy = copy;
  std::mt19937 rng(17);
  std::vector<std::pair<std::string, int32_t>> queries(4096);
  for (auto& q : queries) {
    char plan[11];
    // Plans 100 to 109 are not in the file, so about one query in eleven finds no plan.
    std::snprintf(plan, sizeof plan, "PLAN%03d", static_cast<int>(rng() % 110));
    q = {plan, 19900101 + static_cast<int32_t>(rng() % 40) * 10000};
  }
  size_t found = 0;
  // The third argument stays fixed here; CheckCopies is where it varies.
  for (auto _ : state)
    for (size_t i = 0; i < n; ++i) found += pr.FindCurrentRates(queries[i & 4095].first, queries[i & 4095].second, 19700615);
  state.counters["lookups"] = static_cast<double>(n);
  state.counters["found"] = static_cast<double>(found);
  state.counters["per second"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

// The in-memory copies give what the file scans give.
bool CheckCopies() {
  // Two objects open the same file, one for each mode, so neither search can disturb the position
  // or values of the other.
  tRSClass literal, copy;
  if (!OpenRetention(literal, false) || !OpenRetention(copy, true)) return false;
  for (const auto& q : RetentionQueries(5000, 77)) {
    // Both start at -1, so a miss that leaves the amount alone compares equal, while a miss on
    // which just one of the two writes an amount shows up.
    int32_t a = -1, b = -1;
    const bool fa = literal.FindRetention(q.date, q.age, a, tDisabilityBytes{}, q.pattern, q.cls, q.schedule);
    const bool fb = copy.FindRetention(q.date, q.age, b, tDisabilityBytes{}, q.pattern, q.cls, q.schedule);
    // The key is compared as well as the result, because the copy must also leave the object
    // holding the same record as the scan.
    if (fa != fb || a != b || literal.Values.Key != copy.Values.Key) {
      std::fprintf(stderr, "retention copy differs for %s %d %d\n", q.schedule.c_str(), q.date, q.age);
      return false;
    }
  }
  tPRClass prLiteral, prCopy;
  for (tPRClass* p : {&prLiteral, &prCopy})
    if (!p->OpenFile("PR", g_dir + "/", "Plan Rates", "000a", kPRRecordLength, false, true)) return false;
  prLiteral.UseMemoryCopy = false;
  std::mt19937 rng(99);
  for (int i = 0; i < 5000; ++i) {
    char plan[11];
    std::snprintf(plan, sizeof plan, "PLAN%03d", static_cast<int>(rng() % 110));
    const int32_t date = 19900101 + static_cast<int32_t>(rng() % 40) * 10000;
    // Gives the 16th of a month in 1970: with 5 drawn, 19700101 + 500 + 15 = 19700616.
    const int32_t anniversary = 19700101 + static_cast<int32_t>(rng() % 12) * 100 + 15;
    // Both searches run before the rate blocks are compared, since the left side of || is
    // evaluated first; the blocks then belong to this query.
    if (prLiteral.FindCurrentRates(plan, date, anniversary) != prCopy.FindCurrentRates(plan, date, anniversary) ||
        prLiteral.RateBlock != prCopy.RateBlock) {
      std::fprintf(stderr, "plan rates copy differs for %s %d\n", plan, date);
      return false;
    }
  }
  std::printf("in-memory copies checked: 5000 retention and 5000 plan rates queries give the file scans' results\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own option is taken out here, and the library receives just the remaining
  // arguments.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--lookups=", 10) == 0)
      g_lookups = std::strtoull(argv[i] + 10, nullptr, 10);
    else
      args.push_back(argv[i]);
  }
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal. g_dir has to be set before the files are made.
  char tmpl[] = "/tmp/refbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  UserCode = "BEN";
  if (!MakeRateFile() || !MakeRetentionFile() || !MakePlanRatesFile()) {
    std::fprintf(stderr, "cannot make the files in %s\n", g_dir.c_str());
    return 1;
  }
  if (!CheckCopies()) return 1;
  // The Arg value reaches the function as state.range(0): 1 for memory, 0 for disk. UseRealTime
  // makes the rates use wall-clock time, because time spent waiting for the disk is not processor
  // time.
  benchmark::RegisterBenchmark("rate tables: VOT, nodes in memory", RateLookups)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("rate tables: VOT, nodes on disk (1/10 of the look-ups)", RateLookups)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("retention: in memory", RetentionLookups)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("retention: file scan (1/200 of the look-ups)", RetentionLookups)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("plan rates: in memory", PlanRatesLookups)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("plan rates: file scan (1/200 of the look-ups)", PlanRatesLookups)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  // The directory goes last, since each benchmark opens its file anew when it runs.
  std::filesystem::remove_all(g_dir);
  return 0;
}
