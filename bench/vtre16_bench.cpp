// The statement conversion program on a one-million-record binary
// transaction file (T1, then insured and coverage records in turn, T9; 275
// bytes each), run as a user runs it, against the I/O floor of the job:
// `cat` of the input into a file plus `cat` of the converted output into
// another file, in the same folder; and the same conversion with the
// insureds' names from a one-million-record in-force extract (every second
// extract record names an insured of the statement), against its floor
// with the `cat` of the extract added. The checksum of the text each
// conversion wrote is printed at the end, to compare the output of one build
// with another's. Beside them, the record codecs
// alone: decode and encode of each statement record kind, in records per
// second.
//
// The data is made once by the independent generator
// (tests/programs/vtre16_gen.py big) in a company tree of the fixture
// maker, under the temporary folder. VT_BENCH_RECORDS changes the number of
// records. Every timed run, the program's and the floor's, writes a new
// file (the last run's is removed first, untimed). At the end the ratios of
// the times are printed: against the floor of plain copies, and against
// the durable floor, whose copy of the output is synced to the disk as the
// conversion's output is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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
#include <vector>

#include "platform/file.h"
#include "records/soatxrecords.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The source tree the build was made from (compiled in, never the working
// folder).
const fs::path kSourceRoot = VT_BUILT_FROM;

fs::path BinaryDirectory() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "bin";
}

long Records() {
  const char* n = std::getenv("VT_BENCH_RECORDS");
  return n && std::atol(n) > 2 ? std::atol(n) : 1000000;
}

// Runs a program with extra environment settings (an empty value removes
// one), in `workDir`, its standard output into `outPath` (or /dev/null).
int Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const std::string& workDir, const std::string& outPath = "/dev/null") {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    const size_t eq = s.find('=');
    if (eq != std::string::npos) merged[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) merged.erase(k);
    else merged[k] = v;
  }
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const fs::path saved = fs::current_path();
  fs::current_path(workDir);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  fs::current_path(saved);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The company tree with the statement and the in-force extract.
struct tBenchTree {
  fs::path root;
  fs::path data;
  std::string error;
  tBenchTree() {
    char pattern[] = "/tmp/vtre16_bench_XXXXXX";
    if (!::mkdtemp(pattern)) {
      error = "no temporary folder";
      return;
    }
    root = pattern;
    data = root / "tree/data/01";
    std::ofstream(root / "company.txt") << "systemcode XX\ncf TESTCF\n  flag 81.0 1\n  datapath data/??\nend\n"
                                           "company 01 Bench Life\nend\n";
    if (Run({(BinaryDirectory() / "vtmkcompany").string(), (root / "company.txt").string(), (root / "tree").string()},
            {}, root.string()) != 0) {
      error = "vtmkcompany failed";
      return;
    }
    const std::string generator = (kSourceRoot / "tests/programs/vtre16_gen.py").string();
    if (Run({"/usr/bin/env", "python3", "-B", generator, "big", data.string(), std::to_string(Records())}, {},
            root.string()) != 0)
      error = "the generator failed";
  }
  ~tBenchTree() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

tBenchTree& Tree() {
  static tBenchTree tree;
  return tree;
}

std::map<std::string, double> g_seconds;

// Runs `run` once per iteration, timed; `target` (the file the run writes),
// when named, is removed before each run and outside its time, so that every
// run writes a new file: what it costs to free the last run's blocks is no
// part of either the program's time or the floor's.
template <typename F>
void Timed(benchmark::State& state, const std::string& name, const fs::path& target, F run) {
  if (!Tree().error.empty()) {
    state.SkipWithError(Tree().error.c_str());
    return;
  }
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (!target.empty()) {
      std::error_code gone;
      fs::remove(target, gone);
    }
    const auto start = std::chrono::steady_clock::now();
    const int rc = run();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    if (rc != 0) {
      state.SkipWithError("the program failed");
      return;
    }
    total += s;
    ++n;
  }
  if (n > 0) g_seconds[name] = total / static_cast<double>(n);
  state.counters["records"] = static_cast<double>(Records());
}

// The FNV-1a checksum of a file's bytes and its size ("unreadable" when
// it cannot be read).
std::string Checksum(const fs::path& path) {
  platform::tFile file;
  if (!file.Open(path.string(), platform::tOpenMode::ReadOnly).Ok()) return "unreadable";
  uint64_t hash = 14695981039346656037ull;
  std::string block(size_t{1} << 20, '\0');
  int64_t offset = 0;
  for (;;) {
    size_t got = 0;
    if (!file.ReadAt(offset, block.data(), block.size(), got).Ok()) return "unreadable";
    for (size_t i = 0; i < got; ++i) hash = (hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ull;
    offset += static_cast<int64_t>(got);
    if (got < block.size()) break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%016llx, %lld bytes", static_cast<unsigned long long>(hash),
                static_cast<long long>(offset));
  return text;
}

// The checksum of the output of the last conversion run, by benchmark.
std::map<std::string, std::string> g_checksums;

int Convert(bool names) {
  std::vector<std::string> argv = {(BinaryDirectory() / "vtre16").string(), "ABC", "01", "TESTCF", "T"};
  if (names) argv.push_back("-X");
  const int rc = Run(argv,
                     {{"DISPLAY", ""},
                      {"WAYLAND_DISPLAY", ""},
                      {"VT_UI_SCRIPT", ""},
                      {"QT_QPA_PLATFORM", "offscreen"},
                      {"XDG_RUNTIME_DIR", Tree().root.string()}},
                     (Tree().root / "tree").string());
  std::error_code ec;
  const auto size = fs::file_size(Tree().data / "n7TXbig.soa", ec);
  if (rc == 0 && (ec || size != static_cast<uintmax_t>(Records()) * 500)) return 99;
  return rc;
}

// `cat` of a file of the company folder into a copy beside it, timed under
// `name`; the copy is removed afterwards.
void CatCopy(benchmark::State& state, const std::string& name, const std::string& file) {
  const fs::path copy = Tree().data / ("catcopy." + name);
  Timed(state, name, copy, [&] {
    return Run({"/bin/cat", (Tree().data / file).string()}, {}, Tree().root.string(), copy.string());
  });
  std::error_code ec;
  fs::remove(copy, ec);
}

void BM_CatOfTheInput(benchmark::State& state) { CatCopy(state, "cat", "n7TXbig.VTX"); }
BENCHMARK(BM_CatOfTheInput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The in-force extract the names are taken from, copied the same way.
void BM_CatOfTheExtract(benchmark::State& state) { CatCopy(state, "catextract", "EKRE01IN.XTR"); }
BENCHMARK(BM_CatOfTheExtract)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The converted output (made by a conversion run first) copied the same way.
void BM_CatOfTheOutput(benchmark::State& state) {
  if (!fs::exists(Tree().data / "n7TXbig.soa") && Convert(false) != 0) {
    state.SkipWithError("the conversion failed");
    return;
  }
  CatCopy(state, "catout", "n7TXbig.soa");
}
BENCHMARK(BM_CatOfTheOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same copy of the output made durable, as the conversion makes its
// output: `cat` into the copy, then the copy synced to the disk, timed
// together.
void BM_CatOfTheOutputSynced(benchmark::State& state) {
  if (!fs::exists(Tree().data / "n7TXbig.soa") && Convert(false) != 0) {
    state.SkipWithError("the conversion failed");
    return;
  }
  const fs::path copy = Tree().data / "catcopy.catoutsynced";
  Timed(state, "catoutsynced", copy, [&] {
    const int rc = Run({"/bin/cat", (Tree().data / "n7TXbig.soa").string()}, {}, Tree().root.string(), copy.string());
    if (rc != 0) return rc;
    platform::tFile file;
    if (!file.Open(copy.string(), platform::tOpenMode::ReadWrite).Ok() || !file.Sync().Ok()) return 98;
    return 0;
  });
  std::error_code ec;
  fs::remove(copy, ec);
}
BENCHMARK(BM_CatOfTheOutputSynced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConversionWithoutNames(benchmark::State& state) {
  Timed(state, "plain", Tree().data / "n7TXbig.soa", [] { return Convert(false); });
  g_checksums["plain"] = Checksum(Tree().data / "n7TXbig.soa");
}
BENCHMARK(BM_ConversionWithoutNames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConversionWithNames(benchmark::State& state) {
  Timed(state, "names", Tree().data / "n7TXbig.soa", [] { return Convert(true); });
  g_checksums["names"] = Checksum(Tree().data / "n7TXbig.soa");
}
BENCHMARK(BM_ConversionWithNames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The record codecs alone ------------------------------------------------------
// A record of each kind with every field set, its binary image (version 2)
// decoded, and its text image encoded, over and over.
template <class tRecord>
void DecodeAndEncode(benchmark::State& state, bool decode, void (*fill)(tRecord&)) {
  tRecord binary("Tn", nullptr);
  binary.Mode = kSOABinaryTransaction;
  binary.SetLayout(2);
  fill(binary);
  binary.Pack();
  tRecord text("Tn", nullptr);
  text.Mode = kSOATextTransaction;
  text.SetLayout(2);
  text.Data = binary.Data;
  for (auto _ : state) {
    if (decode) {
      binary.Unpack();
      benchmark::DoNotOptimize(binary.Data);
    } else {
      text.Pack();
      benchmark::DoNotOptimize(text.Image.data());
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void FillT1(tSOAT1Class& r) {
  r.Data.RunDate = 20260131;
  r.Data.TreatyCode = "TREATY0001";
  r.Data.CurrencyIdentifier = "USD";
  r.Data.ReinsFEIN = "123456789";
  r.Data.CompanyFEIN = "987654321";
}
void FillT2(tSOAT2Class& r) {
  r.Data.PolicyNumber = "P000000123";
  r.Data.Name.LastName = "VAN DYKE";
  r.Data.Name.FirstName = "MARY";
  r.Data.Name.MiddleName = "ANN";
  r.Data.Birthdate = 19600229;
  r.Data.Sex = 'F';
}
void FillT3(tSOAT3Class& r) {
  r.Data.PolicyNumber = "P000000123";
  r.Data.PlanCode = "UL100";
  r.Data.TransactionCode = "NB";
  r.Data.TransactionEffectiveDate = 20260115;
  r.Data.DirectFaceAmount = 250000;
  r.Data.ReinsuredFaceAmount = 150000;
  r.Data.ModalGrossStandardPremium = -1234;
  r.Data.AnnualTotalGrossPremium = 18000;
}
void FillT9(tSOAT9Class& r) { r.Data.RecordCount = 1000000; }

void BM_DecodeT1(benchmark::State& s) { DecodeAndEncode<tSOAT1Class>(s, true, FillT1); }
void BM_EncodeT1(benchmark::State& s) { DecodeAndEncode<tSOAT1Class>(s, false, FillT1); }
void BM_DecodeT2(benchmark::State& s) { DecodeAndEncode<tSOAT2Class>(s, true, FillT2); }
void BM_EncodeT2(benchmark::State& s) { DecodeAndEncode<tSOAT2Class>(s, false, FillT2); }
void BM_DecodeT3(benchmark::State& s) { DecodeAndEncode<tSOAT3Class>(s, true, FillT3); }
void BM_EncodeT3(benchmark::State& s) { DecodeAndEncode<tSOAT3Class>(s, false, FillT3); }
void BM_DecodeT9(benchmark::State& s) { DecodeAndEncode<tSOAT9Class>(s, true, FillT9); }
void BM_EncodeT9(benchmark::State& s) { DecodeAndEncode<tSOAT9Class>(s, false, FillT9); }
BENCHMARK(BM_DecodeT1);
BENCHMARK(BM_EncodeT1);
BENCHMARK(BM_DecodeT2);
BENCHMARK(BM_EncodeT2);
BENCHMARK(BM_DecodeT3);
BENCHMARK(BM_EncodeT3);
BENCHMARK(BM_DecodeT9);
BENCHMARK(BM_EncodeT9);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_seconds.count("cat") && g_seconds.count("plain"))
    std::printf("conversion / cat of the input: %.1f\n", g_seconds["plain"] / g_seconds["cat"]);
  if (g_seconds.count("cat") && g_seconds.count("catout")) {
    const double floor = g_seconds["cat"] + g_seconds["catout"];
    if (g_seconds.count("plain"))
      std::printf("conversion / I/O floor (cat of the input + cat of the output): %.2f\n", g_seconds["plain"] / floor);
    if (g_seconds.count("names"))
      std::printf("conversion with names / I/O floor: %.2f\n", g_seconds["names"] / floor);
    if (g_seconds.count("names") && g_seconds.count("catextract"))
      std::printf("conversion with names / its I/O floor (the extract's cat added): %.2f\n",
                  g_seconds["names"] / (floor + g_seconds["catextract"]));
  }
  // Beside them, the floors with the output's copy made durable (synced), as
  // the conversion's output is.
  if (g_seconds.count("cat") && g_seconds.count("catoutsynced")) {
    const double floor = g_seconds["cat"] + g_seconds["catoutsynced"];
    if (g_seconds.count("plain"))
      std::printf("conversion / durable I/O floor (cat of the input + synced cat of the output): %.2f\n",
                  g_seconds["plain"] / floor);
    if (g_seconds.count("names") && g_seconds.count("catextract"))
      std::printf("conversion with names / its durable I/O floor (the extract's cat added): %.2f\n",
                  g_seconds["names"] / (floor + g_seconds["catextract"]));
  }
  if (g_seconds.count("plain") && g_seconds.count("names"))
    std::printf("conversion with names / without: %.2f\n", g_seconds["names"] / g_seconds["plain"]);
  for (const auto& [name, sum] : g_checksums) std::printf("checksum of the output (%s): %s\n", name.c_str(), sum.c_str());
  benchmark::Shutdown();
  return 0;
}
