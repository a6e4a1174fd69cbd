// Months of the transaction run on a generated company ("bookgen.py bench"):
// vtre01 runs each month as the user starts it (unattended, no display, so
// with the plain run window), as a child process, so that its CPU time and
// peak resident memory come from the kernel's accounting of that process
// alone (wait4). Each month is set against its file floor, measured in this
// program: the same extract read through the extract reader, the same
// PO/RI/RE records written through the indexed-file writer into empty files
// and the same X records written through the transaction file writer.
//
//   BM_Month1      100,000 new policies (base and up to two riders, 1-3
//                  cessions, 50 treaties, 300 rate tables, 5,000 trailer lines)
//   BM_Month2      the next month: 5 % changed, 2 % terminated, 0.5 %
//                  recaptured, the rest renewed
//   BM_Month2None  the same month with no policy changed (renewals only:
//                  every policy one month behind)
//   BM_ChangeKind  10,000 policies, one change each of one kind, against the
//                  same policies with no change
//   BM_Behind40    1,000 monthly policies 40 years behind (caught up as new
//                  business)
//   BM_Pricing     100,000 new policies, a rider on every third, under
//                  treaties with allowances, charges and a commission and
//                  rider plans with their own premium periods, against the
//                  same policies under treaties and plans without them
//   BM_Month1Million  (only with VT_BENCH_MILLION=1) 1,000,000 new policies
//
// VT_BENCH_SCALE (a fraction, e.g. 0.01) shrinks every size for a smoke run.
// Prints per run: policies, CPU seconds per 1,000 policies, policies per CPU
// second, peak resident memory, X records and bytes, and the ratio of the
// engine's CPU time to the floor's. The trees are made in the temporary
// folder and removed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_run.h"
#include "core/bytecodec.h"
#include "files/idxengine.h"
#include "files/idxfile.h"
#include "files/idxformat.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/txfiles.h"

namespace fs = std::filesystem;

namespace {

double Scale() {
  const char* s = std::getenv("VT_BENCH_SCALE");
  const double v = s ? std::atof(s) : 1.0;
  return v > 0 && v <= 1.0 ? v : 1.0;
}

long Scaled(long n) { return std::max(20L, std::lround(static_cast<double>(n) * Scale())); }

fs::path BinDir() {
  static const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
  return bin;
}

const fs::path& Scratch() {
  static const fs::path f = vtbench::ScratchFolder("vt_engine_month_bench");
  return f;
}

double CpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// A child run: its exit code, wall and CPU seconds and peak resident memory.
struct tChildRun {
  int ExitCode = -1;
  double Wall = 0, Cpu = 0;
  long PeakKb = 0;
};

tChildRun Spawn(const std::vector<std::string>& argv, const fs::path& folder,
                const std::map<std::string, std::string>& env, bool quiet) {
  tChildRun run;
  const auto start = vtbench::Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (quiet) {
      std::FILE* null = std::freopen("/dev/null", "w", stdout);
      (void)null;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) == pid) {
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Cpu = CpuSeconds(usage);
    run.PeakKb = usage.ru_maxrss;
  }
  run.Wall = vtbench::Seconds(start, vtbench::Clock::now());
  return run;
}

std::string DataOf(const fs::path& root) { return (root / "data/01").string(); }

// An empty company tree at `root` (vtmkcompany).
bool MakeCompany(const fs::path& root) {
  fs::remove_all(root);
  const std::string description = "systemcode XX\ncf RUN\n  description Transaction run\n  datapath data/??\n"
                                  "  dataroot data/\n  sysdir " + root.string() + "/\n  txdatabase n7--MMYY.vtx\n"
                                  "end\ncompany 01 First Life Insurance Company\n"
                                  "  datafile PO PO 25 392 015a external\n"
                                  "  datafile RI RI 28 258 015a external\n"
                                  "  datafile RE RE 30 212 015a external\nend\n";
  std::ofstream(root.string() + ".txt") << description;
  return Spawn({(BinDir() / "vtmkcompany").string(), root.string() + ".txt", root.string()}, "", {}, true)
             .ExitCode == 0;
}

// A generated company: the tree, the month-1 book (`more`: bookgen options)
// and its reference files.
bool MakeBook(const fs::path& root, long policies, const std::vector<std::string>& more) {
  if (!MakeCompany(root)) return false;
  const std::string data = DataOf(root);
  std::vector<std::string> argv = {"python3", std::string(VT_BUILT_FROM) + "/tools/bookgen.py", "bench", data,
                                   "--policies", std::to_string(policies), "--seed", "7"};
  argv.insert(argv.end(), more.begin(), more.end());
  if (Spawn(argv, "", {}, true).ExitCode != 0) return false;
  for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"})
    if (Spawn({(BinDir() / "vtrefdump").string(), "make", data, data + "/" + ops}, "", {}, true).ExitCode != 0)
      return false;
  fs::rename(data + "/EXTRACT.cnf", root / "EXTRACT.cnf");
  return true;
}

bool NextMonth(const fs::path& root, long policies, const std::vector<std::string>& more) {
  std::vector<std::string> argv = {"python3", std::string(VT_BUILT_FROM) + "/tools/bookgen.py", "bench",
                                   DataOf(root), "--policies", std::to_string(policies), "--seed", "7",
                                   "--month", "2"};
  argv.insert(argv.end(), more.begin(), more.end());
  // The layout went up to the tree; the generator reads none.
  return Spawn(argv, "", {}, true).ExitCode == 0;
}

tChildRun RunVtre01(const fs::path& root, const std::string& date) {
  return Spawn({(BinDir() / "vtre01").string(), "ABC", "01", "RUN", date}, root,
               {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"VT_UI_SCRIPT", ""},
                {"QT_QPA_PLATFORM", "offscreen"}},
               true);
}

// ---- The file floor ---------------------------------------------------------------

int64_t FileSize(const std::string& name) {
  std::error_code e;
  const auto n = fs::file_size(name, e);
  return e ? 0 : static_cast<int64_t>(n);
}

// The transaction database's record length: the one at which the second
// record is an insured record (X2, "B") and the last an X9.
uint16_t TxRecordLength(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::string head(512, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  const int64_t size = FileSize(name);
  for (uint16_t l : {100, 200, 244, 96, 500})
    if (size % l == 0 && size > l && static_cast<size_t>(l) < head.size() && head[l] >= 'B' && head[l] <= 'I')
      return l;
  return 0;
}

struct tFloorSeconds {
  double Extract = 0, Inforce = 0, Tx = 0;
  int64_t InforceRecords = 0, TxRecords = 0;
  double Total() const { return Extract + Inforce + Tx; }
};

double SelfCpu() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return CpuSeconds(r);
}

// Reads the whole extract through the extract reader, decoding every record.
double ReadExtract(const fs::path& root) {
  // The reader finds the layout file in the working folder, as the run does.
  const fs::path here = fs::current_path();
  fs::current_path(root);
  const double start = SelfCpu();
  tXtrClass xtr;
  const bool opened = xtr.OpenFile(DataOf(root) + "/EKRE01IN.XTR", false, true);
  fs::current_path(here);
  if (!opened) return 0;
  xtr.SeekRecord(0);
  int64_t sum = 0;
  while (xtr.CurrentRecord < xtr.RecordCount) {
    if (!xtr.ReadRecord()) break;
    sum += xtr.V.FaceAmount > 0;
  }
  xtr.CloseFile();
  benchmark::DoNotOptimize(sum);
  return SelfCpu() - start;
}

// Copies the records of the in-force file `type` of `from` into the empty
// file of `to` in the order the engine added them (the key file's node
// order), through the indexed-file writer.
double CopyInforce(const std::string& from, const std::string& to, const std::string& type, uint16_t length,
                   int64_t& records) {
  tIdxFile srcKey, srcData, dstKey, dstData;
  tIndexHeader src, dst;
  if (!OpenIndexedFile(type, from + "/" + type + ".idx", from + "/" + type, false, true, srcKey, srcData, src))
    return 0;
  // Reading the source is not part of the floor: the records are taken first.
  std::vector<std::pair<std::string, std::string>> all;
  std::string node(src.NodeSize, '\0');
  for (int64_t at = src.HeaderLength; at + src.NodeSize <= srcKey.Size(); at += src.NodeSize) {
    if (srcKey.ReadAt(at, node.data(), node.size()) != static_cast<int64_t>(node.size())) break;
    const int32_t position = GetInt32LE(reinterpret_cast<const uint8_t*>(node.data()) + src.KeySize);
    std::string record(length, '\0');
    if (position <= 0 || srcData.ReadAt(position, record.data(), length) != length) continue;
    all.emplace_back(node.substr(0, src.KeySize), std::move(record));
  }
  const double start = SelfCpu();
  if (!OpenIndexedFile(type, to + "/" + type + ".idx", to + "/" + type, true, true, dstKey, dstData, dst)) return 0;
  for (auto& [key, record] : all)
    if (WriteRecord(key, 0, dst.KeySize, nullptr, record, dstKey, dstData, dst, length)) ++records;
  WriteHeader(dst, dstData, dstKey);
  dstKey.Close();
  dstData.Close();
  return SelfCpu() - start;
}

// Writes the X records (and key records) of the month's database again
// through the transaction file writer.
double CopyTx(const std::string& from, const std::string& to, const std::string& name, int64_t& records) {
  const uint16_t length = TxRecordLength(from + "/" + name);
  if (length == 0) return 0;
  std::vector<std::string> all;
  tN7TXFileClass in;
  if (!in.Open(from + "/" + name, length, true)) return 0;
  std::string record(length, '\0');
  while (in.ReadRecord(record.data())) all.push_back(record);
  in.Close();
  const double start = SelfCpu();
  tN7TXFileClass out;
  if (!out.Create(to + "/" + name, length)) return 0;
  for (const std::string& r : all) out.WriteTypedRecord(r.data());
  out.Close();
  records = static_cast<int64_t>(all.size());
  return SelfCpu() - start;
}

tFloorSeconds Floor(const fs::path& root, const std::string& txName) {
  tFloorSeconds f;
  const fs::path empty = Scratch() / "floor";
  if (!MakeCompany(empty)) return f;
  f.Extract = ReadExtract(root);
  const std::string from = DataOf(root), to = DataOf(empty);
  f.Inforce = CopyInforce(from, to, "PO", 392, f.InforceRecords) +
              CopyInforce(from, to, "RI", 258, f.InforceRecords) + CopyInforce(from, to, "RE", 212, f.InforceRecords);
  int64_t keys = 0;
  f.Tx = CopyTx(from, to, txName, f.TxRecords);
  // The key file beside it (54-byte key records).
  tN7TXFileClass in, out;
  if (in.Open(from + "/T$TX.Key", 54, true) && out.Create(to + "/T$TX.Key", 54)) {
    std::vector<std::string> all;
    std::string r(54, '\0');
    while (in.ReadRecord(r.data())) all.push_back(r);
    const double start = SelfCpu();
    for (const std::string& k : all) out.WriteRecord(k.data());
    out.Close();
    f.Tx += SelfCpu() - start;
    keys = static_cast<int64_t>(all.size());
  }
  benchmark::DoNotOptimize(keys);
  fs::remove_all(empty);
  return f;
}

// ---- Reporting --------------------------------------------------------------------

struct tMonthFigures {
  std::string Name;
  long Policies = 0;
  tChildRun Engine;
  tFloorSeconds FloorSeconds;
  int64_t TxBytes = 0, TxRecords = 0;
};
std::vector<tMonthFigures> g_figures;

// `fatalAtEnd`: a closing fatal message (exit 1: a total of the run passes a
// field of the closing record, after every policy was written) is reported
// with the figures, not as an error.
void Report(benchmark::State& state, tMonthFigures f, bool fatalAtEnd = false) {
  state.counters["policies"] = static_cast<double>(f.Policies);
  state.counters["cpu_s_per_1000"] = 1000.0 * f.Engine.Cpu / static_cast<double>(f.Policies);
  state.counters["policies_per_cpu_s"] = static_cast<double>(f.Policies) / f.Engine.Cpu;
  state.counters["peak_MiB"] = static_cast<double>(f.Engine.PeakKb) / 1024.0;
  state.counters["x_records"] = static_cast<double>(f.TxRecords);
  state.counters["x_MB"] = static_cast<double>(f.TxBytes) / 1e6;
  if (f.FloorSeconds.Total() > 0) state.counters["engine_over_floor"] = f.Engine.Cpu / f.FloorSeconds.Total();
  if (fatalAtEnd && f.Engine.ExitCode == 1) {
    state.SetLabel("closing fatal message (exit 1)");
    f.Name += " [exit 1]";
  } else if (f.Engine.ExitCode != 0) {
    state.SkipWithError(("vtre01 exit " + std::to_string(f.Engine.ExitCode)).c_str());
  }
  g_figures.push_back(std::move(f));
}

tMonthFigures Measure(const std::string& name, const fs::path& root, long policies, const std::string& date,
                      const std::string& txName, bool floor) {
  tMonthFigures f;
  f.Name = name;
  f.Policies = policies;
  f.Engine = RunVtre01(root, date);
  const std::string tx = DataOf(root) + "/" + txName;
  f.TxBytes = FileSize(tx);
  const uint16_t l = TxRecordLength(tx);
  f.TxRecords = l ? f.TxBytes / l : 0;
  if (floor) f.FloorSeconds = Floor(root, txName);
  return f;
}

const std::vector<std::string> kKinds = {"none", "face-decrease", "face-increase", "sex",
                                         "plan", "new-benefit", "ended-benefit"};

fs::path g_month1;  // the 100,000-policy tree after month 1

void BM_Month1(benchmark::State& state) {
  const long n = Scaled(100000);
  for (auto _ : state) {
    g_month1 = Scratch() / "book";
    if (!MakeBook(g_month1, n, {})) {
      state.SkipWithError("the book could not be made");
      return;
    }
    tMonthFigures f = Measure("month 1 (new business)", g_month1, n, "20240131", "n7TX0124.vtx", true);
    state.SetIterationTime(f.Engine.Wall);
    Report(state, f, true);
  }
}

// Month 2 runs twice on copies of month 1's tree: the mixed month, and the
// month with nothing changed.
void Month2(benchmark::State& state, const std::string& name, const std::vector<std::string>& more) {
  const long n = Scaled(100000);
  for (auto _ : state) {
    if (g_month1.empty()) {
      state.SkipWithError("month 1 did not run");
      return;
    }
    const fs::path root = Scratch() / "month2";
    fs::remove_all(root);
    fs::copy(g_month1, root, fs::copy_options::recursive);
    fs::copy(g_month1.string() + ".txt", root.string() + ".txt", fs::copy_options::overwrite_existing);
    if (!NextMonth(root, n, more)) {
      state.SkipWithError("the next month's extract could not be made");
      return;
    }
    tMonthFigures f = Measure(name, root, n, "20240229", "n7TX0224.vtx", true);
    state.SetIterationTime(f.Engine.Wall);
    Report(state, f, true);
    fs::remove_all(root);
  }
}

void BM_Month2(benchmark::State& state) { Month2(state, "month 2 (5 % changed, 2 % ended, 0.5 % recaptured)", {}); }
void BM_Month2None(benchmark::State& state) { Month2(state, "month 2 (nothing changed)", {"--kind", "none"}); }

void BM_ChangeKind(benchmark::State& state) {
  const std::string kind = kKinds[static_cast<size_t>(state.range(0))];
  const long n = Scaled(10000);
  for (auto _ : state) {
    fs::path root = Scratch() / "k";
    root += std::to_string(state.range(0));
    if (!MakeBook(root, n, {"--kind", kind}) || RunVtre01(root, "20240131").ExitCode > 1 ||
        !NextMonth(root, n, {"--kind", kind})) {
      state.SkipWithError("month 1 could not be made");
      return;
    }
    tMonthFigures f = Measure("change " + kind, root, n, "20240229", "n7TX0224.vtx", false);
    state.SetIterationTime(f.Engine.Wall);
    Report(state, f, true);
    fs::remove_all(root);
    fs::remove(root.string() + ".txt");
  }
  state.SetLabel(kind);
}

// A month-1 book made with the generator's options `more`, run once: its
// figures reported, its tree removed.
void RunNewBook(benchmark::State& state, const std::string& name, const std::string& folder, long n,
                const std::vector<std::string>& more, bool floor) {
  for (auto _ : state) {
    const fs::path root = Scratch() / folder;
    if (!MakeBook(root, n, more)) {
      state.SkipWithError("the book could not be made");
      return;
    }
    tMonthFigures f = Measure(name, root, n, "20240131", "n7TX0124.vtx", floor);
    state.SetIterationTime(f.Engine.Wall);
    // The run's sums may pass the closing record's fields (the run says so
    // at its end, after every policy was written).
    Report(state, f, true);
    fs::remove_all(root);
    fs::remove(root.string() + ".txt");
  }
}

void BM_Behind40(benchmark::State& state) {
  RunNewBook(state, "monthly policies 40 years behind", "behind", Scaled(1000), {"--behind", "40"}, true);
}

void BM_Pricing(benchmark::State& state) {
  const std::string pricing = state.range(0) ? "on" : "off";
  RunNewBook(state, "month 1, pricing terms " + pricing, "p" + pricing, Scaled(100000), {"--pricing", pricing},
             false);
  state.SetLabel("pricing terms " + pricing);
}

void BM_Month1Million(benchmark::State& state) {
  RunNewBook(state, "month 1, 1,000,000 policies", "million", Scaled(1000000), {}, false);
}

BENCHMARK(BM_Month1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Month2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Month2None)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ChangeKind)->DenseRange(0, 6)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Behind40)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Pricing)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void PrintTable() {
  std::printf("\n%-52s %9s %9s %10s %9s %10s %9s %8s %8s %8s %7s\n", "run", "policies", "cpu s", "s/1000",
              "pol/cpu-s", "peak MiB", "X recs", "X/pol", "X MB", "floor s", "ratio");
  for (const tMonthFigures& f : g_figures) {
    const double p = static_cast<double>(f.Policies);
    std::printf("%-52s %9ld %9.2f %10.3f %9.0f %10.1f %9lld %8.2f %8.1f %8.3f %7.1f\n", f.Name.c_str(), f.Policies,
                f.Engine.Cpu, 1000.0 * f.Engine.Cpu / p, p / f.Engine.Cpu, static_cast<double>(f.Engine.PeakKb) / 1024.0,
                static_cast<long long>(f.TxRecords), static_cast<double>(f.TxRecords) / p,
                static_cast<double>(f.TxBytes) / 1e6, f.FloorSeconds.Total(),
                f.FloorSeconds.Total() > 0 ? f.Engine.Cpu / f.FloorSeconds.Total() : 0.0);
    if (f.FloorSeconds.Total() > 0)
      std::printf("    floor: extract %.3f s, PO/RI/RE %lld records %.3f s, X records %lld %.3f s; "
                  "engine over X writing alone %.1f\n",
                  f.FloorSeconds.Extract, static_cast<long long>(f.FloorSeconds.InforceRecords),
                  f.FloorSeconds.Inforce, static_cast<long long>(f.FloorSeconds.TxRecords), f.FloorSeconds.Tx,
                  f.FloorSeconds.Tx > 0 ? f.Engine.Cpu / f.FloorSeconds.Tx : 0.0);
  }
  // Issue figures derived from the runs: the changed policies' cost from the
  // mixed month less the unchanged ones' (from the month with no change), and
  // each change kind against no change.
  const tMonthFigures* mixed = nullptr;
  const tMonthFigures* none = nullptr;
  const tMonthFigures* kindNone = nullptr;
  for (const tMonthFigures& f : g_figures) {
    if (f.Name.rfind("month 2 (5", 0) == 0) mixed = &f;
    // (a name may carry " [exit 1]")
    if (f.Name.rfind("month 2 (nothing changed)", 0) == 0) none = &f;
    if (f.Name.rfind("change none", 0) == 0) kindNone = &f;
  }
  if (mixed && none) {
    const double unchanged = none->Engine.Cpu / static_cast<double>(none->Policies);
    const double changedCount = 0.075 * static_cast<double>(mixed->Policies);
    const double changed =
        (mixed->Engine.Cpu - unchanged * (static_cast<double>(mixed->Policies) - changedCount)) / changedCount;
    std::printf("\nmonth 2: unchanged %.0f policies per CPU second, changed/ended/recaptured %.0f (about 7.5 %%)\n",
                1.0 / unchanged, changed > 0 ? 1.0 / changed : 0.0);
  }
  const tMonthFigures* pricingOff = nullptr;
  const tMonthFigures* pricingOn = nullptr;
  for (const tMonthFigures& f : g_figures) {
    if (f.Name.rfind("month 1, pricing terms off", 0) == 0) pricingOff = &f;
    if (f.Name.rfind("month 1, pricing terms on", 0) == 0) pricingOn = &f;
  }
  if (pricingOff && pricingOn) {
    const double off = static_cast<double>(pricingOff->Policies) / pricingOff->Engine.Cpu;
    const double on = static_cast<double>(pricingOn->Policies) / pricingOn->Engine.Cpu;
    std::printf("\npricing terms: %.0f policies per CPU second without, %.0f with; ratio %.2f\n", off, on, off / on);
  }
  if (kindNone)
    for (const tMonthFigures& f : g_figures)
      if (f.Name.rfind("change ", 0) == 0 && &f != kindNone)
        std::printf("%-28s %8.0f policies per CPU second, %5.2f X records per policy, %.2f x no change\n",
                    f.Name.c_str(), static_cast<double>(f.Policies) / f.Engine.Cpu,
                    static_cast<double>(f.TxRecords) / static_cast<double>(f.Policies),
                    f.Engine.Cpu / kindNone->Engine.Cpu);
}

}  // namespace

int main(int argc, char** argv) {
  BinDir();
  if (std::getenv("VT_BENCH_MILLION"))
    benchmark::RegisterBenchmark("BM_Month1Million", BM_Month1Million)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  fs::remove_all(Scratch());
  if (!g_month1.empty()) fs::remove(g_month1.string() + ".txt");
  return 0;
}
