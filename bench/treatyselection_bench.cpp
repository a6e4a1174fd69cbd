// Treaty selection and the specified reinsurance file at volume.
//
// Selection: 2,000 generated treaties (four key prefixes, twenty
// reinsurers, the company's own among them, mixed dates, ages, table
// letters, cession types and currencies) and generated coverages
// (VT_BENCH_COVERAGES, 100,000 by default). Each coverage's candidate list
// is built by the literal scan (every key node read for every coverage) and
// through the decoded copy held for the run (TreatyCopy); a hash of every
// list (keys and sort keys in order) must be the same for both. Prints the
// selections per second and the ratio.
//
// RNS: 1,000,000 coverage lookups (FindInto, a binary search with a read
// per step) in a generated 5,000,000-record second-layout file, against
// the one-pass awk key filter a user would run for the same keys (the
// fixed-length records cut into lines by fold first). Each part can be
// run alone with --benchmark_filter, so a whole-process timer can pair
// them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "files/companysetup.h"
#include "files/idxengine.h"
#include "files/newfiles.h"
#include "files/referenceglobals.h"
#include "platform/ui.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"
#include "tools/enginehand/enginehand.h"

namespace {

constexpr int kTreaties = 2000;
constexpr int kRnsPolicies = 1250000;  // four coverages each: 5,000,000 records
constexpr int kRnsLookups = 1000000;
// Used for both treaties and coverages, so each coverage's prefix is shared by a quarter of the
// treaties, 500 of 2,000.
const char* const kPrefixes[] = {"WLA", "WLB", "TRM", "UL1"};

std::string Folder() {
  static const std::string f = std::filesystem::temp_directory_path().string() + "/vt_treatysel_bench";
  return f;
}

long Coverages() {
  const char* n = std::getenv("VT_BENCH_COVERAGES");
  // atol gives 0 for text that is not a number, so that, a zero and a negative count all fall back
  // to 100,000.
  return n && std::atol(n) > 0 ? std::atol(n) : 100000;
}

// ---- Treaties ------------------------------------------------------------------------

tTreatyImage TreatyImage(int i, std::mt19937& random) {
  // Both bounds are included: pick(0, 4) has five outcomes.
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  char key[16];
  const int reinsurer = i % 20;
  // Reinsurer 0 gets ZZ, the code Select sets as the ceding company's own; 1 to 19 give BR to TR.
  const std::string code = reinsurer == 0 ? "ZZ" : std::string{static_cast<char>('A' + reinsurer), 'R'};
  // The parts taken from i keep the nine-character keys unique: 1234 gives prefix TRM, number 308
  // % 100 = 08, reinsurer 14 as OR, and 1234 / 400 = 03, so TRM08OR03.
  std::snprintf(key, sizeof key, "%s%02d%s%02d", kPrefixes[i % 4], (i / 4) % 100, code.c_str(), (i / 400) % 100);
  tTreatyImage t;
  t.SetText(kTYImageKey, key, kTreatyKeyLength);
  t.SetPrefixedText(kTYImageName, std::string("T-") + key, 10);
  t.SetText(typos::kReinsurer, code, 2);
  // Each flag is on for about four treaties in five, as only a drawn 0 turns it off.
  for (size_t p : {typos::kAllowA, typos::kAllowF, typos::kAllowO, typos::kAllowS}) t.Bytes[p] = pick(0, 4) ? 1 : 0;
  // First dates fall in 1990 to 2010 and last dates in 2020 to 2040, so a range is never reversed.
  // Coverages are dated 1995 to 2025, so some fall outside at either end.
  t.SetInt32(typos::kFirstDate, 19900101 + 10000 * pick(0, 20));
  t.SetInt32(typos::kLastDate, 20200101 + 10000 * pick(0, 20));
  // The range 0 to 255 takes in the whole byte, so these bounds exclude no letter.
  t.Bytes[typos::kLowAlpha] = 0;
  t.Bytes[typos::kHighAlpha] = 255;
  // Coverages have ages 0 to 90. Those from 30 to 60 fit all the treaties' ranges; younger and
  // older ones fit some.
  t.Bytes[typos::kLowAge] = static_cast<uint8_t>(pick(0, 30));
  t.Bytes[typos::kHighAge] = static_cast<uint8_t>(pick(60, 99));
  t.Bytes[typos::kLowTable] = ' ';
  t.Bytes[typos::kHighTable] = static_cast<uint8_t>(pick(0, 3) ? 'Z' : 'D');
  // One treaty in six has CAD, one in six USD, and the other four have a blank currency.
  const int currency = pick(0, 5);
  t.SetPrefixedText(kTYImageCurrency, currency == 0 ? "CAD" : currency == 1 ? "USD" : "", 4);
  t.SetText(typos::kSelectionCodes, "          ", 10);
  // The company's own treaties get limits of 100,000 to 5,000,000, the others 5,000 to 1,000,000.
  t.SetInt32(typos::BandLimit(1), reinsurer == 0 ? pick(1, 50) * 100000 : pick(1, 200) * 5000);
  t.SetInt32(typos::BandShare(1), 10000000);
  t.SetInt32(typos::kMaxAuto, pick(1, 100) * 100000);
  return t;
}

bool MakeTreatyFile() {
  std::filesystem::create_directories(Folder());
  // Any earlier file is removed and a new one built from a fixed seed, so both selection
  // benchmarks read the same treaties; their hashes could not be compared otherwise.
  std::filesystem::remove(Folder() + "/TY");
  tIdxFile data;
  tIndexHeader header;
  if (!CreateNewFile(data, header, "TY", "C:" + Folder() + "/", 9, kTreatyRecordLength, kTreatyVersion, ""))
    return false;
  header.RecordLength = kTreatyRecordLength;
  if (!WriteHeader(header, data, data)) return false;
  std::mt19937 random(7);
  for (int i = 0; i < kTreaties; ++i) {
    const tTreatyImage t = TreatyImage(i, random);
    std::string stored;
    EncodeTreatyRecord(t, stored);
    // The encoded record is brought to the full record length before it is written.
    stored.resize(kTreatyRecordLength, '\0');
    if (!WriteRecord(t.Key(), 0, 9, nullptr, stored, data, data, header, kTreatyRecordLength)) return false;
  }
  // The handle used for writing is closed before TY opens the same file for reading.
  data.Close();
  return TY.OpenFile("TY", Folder() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true);
}

// Prefix and Currency point at string constants, so a coverage can be copied freely and owns
// nothing.
struct tCoverage {
  int32_t Date;
  uint8_t Age;
  char Alpha, Table, Type;
  const char* Prefix;
  const char* Currency;
};

std::vector<tCoverage> MakeCoverages() {
  // The fixed seed gives both ways of selecting the same coverages in the same order, which the
  // hash depends on.
  std::mt19937 random(11);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<tCoverage> out(static_cast<size_t>(Coverages()));
  for (tCoverage& c : out) {
    // The first of a month from 1995 to 2025: 19950101 + 10000 * 30 + 100 * 11 = 20251201.
    c.Date = 19950101 + 10000 * pick(0, 30) + 100 * pick(0, 11);
    c.Age = static_cast<uint8_t>(pick(0, 90));
    c.Alpha = static_cast<char>('A' + pick(0, 25));
    c.Table = pick(0, 3) ? ' ' : static_cast<char>('A' + pick(0, 8));
    c.Type = "AFOS"[pick(0, 3)];
    c.Prefix = kPrefixes[pick(0, 3)];
    c.Currency = pick(0, 1) ? "USD" : "CAD";
  }
  return out;
}

// Slot 0 is the scan and slot 1 the copy; main compares the two after the run.
uint64_t g_hash[2] = {0, 0};
int64_t g_nodes[2] = {0, 0};

// Every coverage's list: FNV-1a over its keys and sort keys.
void Select(benchmark::State& state, bool copy, int slot) {
  if (!MakeTreatyFile()) {
    state.SkipWithError("the treaty file could not be made");
    return;
  }
  const std::vector<tCoverage> coverages = MakeCoverages();
  tRiderRecord coverage;
  coverage.Face = 100000;
  InHand().BasePolicy = InHand().Rider = &coverage;
  // Matches the code given to reinsurer 0 in TreatyImage, so those treaties count as the company's
  // own.
  CompanySetUp.CedingCompanyCode = "ZZ";
  // Emptied before the switch is set, so no treaties decoded from an earlier file are used. The
  // copy is therefore filled within the timed run.
  SelectionInHand().TreatyCopy.Clear();
  SelectionInHand().TreatyCopy.Enabled = copy;
  // Both runs start from the same value, and the products wrap at 64 bits; the hash serves only to
  // compare the two runs.
  uint64_t hash = 1469598103934665603ull;
  int64_t nodes = 0;
  for (auto _ : state) {
    for (const tCoverage& c : coverages) {
      // Set again for each coverage, as the selection works on this shared extract; the cession
      // type is passed as an argument too.
      SelectionInHand().SelectionExtract.Face = 100000;
      SelectionInHand().SelectionExtract.CessionType = c.Type;
      tTYPRecord* head = nullptr;
      SelectTreaties(InHand(), SelectionInHand(), AllocationInHand().MO0, c.Date, c.Age, c.Alpha, c.Prefix, c.Table,
                     c.Type, ' ', c.Currency, "  ", head);
      for (const tTYPRecord* n = head; n; n = n->Next, ++nodes) {
        // The semicolon ends a node and the '|' below ends a list, so a node that moves from one
        // coverage's list to the next changes the hash even when the sequence of nodes is the
        // same.
        const std::string k = n->Key() + std::to_string(n->SortKey) + ";";
        for (unsigned char ch : k) hash = (hash ^ ch) * 1099511628211ull;
      }
      hash = (hash ^ '|') * 1099511628211ull;
      // The list is released after it has been hashed, and head must not be used past this point.
      // Hashing and release are timed in both runs alike.
      DisposeTYPointers(SelectionInHand());
    }
  }
  g_hash[slot] = hash;
  g_nodes[slot] = nodes;
  state.counters["selections/s"] =
      benchmark::Counter(static_cast<double>(coverages.size()), benchmark::Counter::kIsRate);
  state.counters["nodes"] = static_cast<double>(nodes);
  // The copy is switched off and emptied and TY closed, so that the next benchmark can rebuild the
  // file and open it anew.
  SelectionInHand().TreatyCopy.Enabled = false;
  SelectionInHand().TreatyCopy.Clear();
  TY.CloseFile();
  InHand().BasePolicy = InHand().Rider = nullptr;
}

void BM_SelectLiteralScan(benchmark::State& state) { Select(state, false, 0); }
void BM_SelectTreatyCopy(benchmark::State& state) { Select(state, true, 1); }

// ---- The RNS file --------------------------------------------------------------------

std::string RnsKey(int policy, int sequence) {
  char text[24];
  // Fourteen characters, with the sequence counted from 1: policy 7, sequence 2 gives
  // P0000000070003. Zero padding makes text order follow the numbers.
  std::snprintf(text, sizeof text, "P%09d000%c", policy, static_cast<char>('1' + sequence));
  return text;
}

std::string RnsPath() { return Folder() + "/RNS"; }

void MakeRnsFile() {
  std::filesystem::create_directories(Folder());
  // The 64-bit factor comes first so that the whole product is computed in 64 bits. A file of
  // exactly this size is reused.
  const uint64_t size = uint64_t{kRnsSecondRecordLength} * kRnsPolicies * 4;
  if (std::filesystem::exists(RnsPath()) && std::filesystem::file_size(RnsPath()) == size) return;
  std::FILE* f = std::fopen(RnsPath().c_str(), "wb");
  if (!f) return;
  std::string record(kRnsSecondRecordLength, ' ');
  // Policies ascend and the four sequences ascend within each, so the records lie in key order, as
  // the binary search needs.
  for (int p = 0; p < kRnsPolicies; ++p)
    for (int s = 0; s < 4; ++s) {
      std::fill(record.begin(), record.end(), ' ');
      record.replace(0, 14, RnsKey(p, s));
      record[14] = 'O';
      record[15] = 'A';
      char slot[32];
      std::snprintf(slot, sizeof slot, "AR%-10s%9dO", "ID", 1000 * (s + 1));
      // The slot is 2 + 10 + 9 + 1 = 22 characters and replaces as many blanks, so the record
      // keeps its fixed length.
      record.replace(18, std::string(slot).size(), slot);
      std::fwrite(record.data(), 1, record.size(), f);
    }
  std::fclose(f);
}

std::vector<int> RnsLookups() {
  std::mt19937 random(42);
  // Draws a record number from 0 to 4,999,999. The callers split it into policy k / 4 and sequence
  // k % 4: 4,999,999 is policy 1,249,999, sequence 3, whose key ends in 4.
  std::uniform_int_distribution<int> pick(0, kRnsPolicies * 4 - 1);
  std::vector<int> keys(kRnsLookups);
  for (int& k : keys) k = pick(random);
  return keys;
}

void BM_RnsLookups(benchmark::State& state) {
  MakeRnsFile();
  std::string problem;
  if (!RunInputs().Rns.Open(RnsPath(), 10, 2, true, problem)) {
    state.SkipWithError("the RNS file could not be opened");
    return;
  }
  const std::vector<int> keys = RnsLookups();
  int64_t found = 0;
  for (auto _ : state)
    for (int k : keys) found += RunInputs().Rns.FindInto(RnsKey(k / 4, k % 4), kRnsSecondArea) ? 1 : 0;
  // The keys are made from records in the file, so each lookup must succeed; a lower count means
  // the timing is of failed searches.
  if (found != kRnsLookups) state.SkipWithError("a lookup did not find its record");
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(kRnsLookups), benchmark::Counter::kIsRate);
  RunInputs().Rns.Close();
}

void BM_RnsAwkFilter(benchmark::State& state) {
  MakeRnsFile();
  const std::string keysPath = Folder() + "/keys.txt";
  {
    std::FILE* f = std::fopen(keysPath.c_str(), "wb");
    if (!f) {
      state.SkipWithError("the key list could not be written");
      return;
    }
    // The same seeded keys as in BM_RnsLookups, written in full since awk compares all 14
    // characters.
    for (int k : RnsLookups()) std::fprintf(f, "%s\n", RnsKey(k / 4, k % 4).c_str());
    std::fclose(f);
  }
  // The records have no line ends, so fold cuts them by bytes (-b) into lines. awk reads the key
  // file first, then the folded records from standard input, named by the dash.
  const std::string command = "fold -b -w " + std::to_string(kRnsSecondRecordLength) + " " + RnsPath() +
                              " | awk 'NR==FNR{k[$0];next} (substr($0,1,14) in k)' " + keysPath + " - > " +
                              Folder() + "/awk.out";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("awk failed");
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(kRnsLookups), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  platform::SetUi(platform::MakeUnattendedUi());
  benchmark::Initialize(&argc, argv);
  // These names are also the keys looked up in seconds and given to PrintRatios below, so a rename
  // has to be made in all the places.
  vtbench::RegisterOnce("BM_SelectLiteralScan", BM_SelectLiteralScan);
  vtbench::RegisterOnce("BM_SelectTreatyCopy", BM_SelectTreatyCopy);
  vtbench::RegisterOnce("BM_RnsLookups", BM_RnsLookups);
  vtbench::RegisterOnce("BM_RnsAwkFilter", BM_RnsAwkFilter);
  vtbench::tSeconds seconds;
  vtbench::SecondsReporter reporter(seconds);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The lists are compared only when both selections ran; one left out by --benchmark_filter has
  // no entry in seconds.
  if (seconds.count("BM_SelectLiteralScan") && seconds.count("BM_SelectTreatyCopy"))
    std::printf("lists %s (%" PRId64 " nodes by the scan, %" PRId64 " through the copy)\n",
                g_hash[0] == g_hash[1] && g_nodes[0] == g_nodes[1] ? "equal" : "DIFFER", g_nodes[0], g_nodes[1]);
  vtbench::PrintRatios(seconds,
                       {{"BM_SelectLiteralScan", "BM_SelectTreatyCopy"}, {"BM_RnsLookups", "BM_RnsAwkFilter"}});
  return g_hash[0] == g_hash[1] ? 0 : 1;
}
