// Months of the transaction run on a generated company ("bookgen.py bench"):
// vtre01 runs each month as the user starts it (unattended, no display, so
// with the plain run window), as a child process, so that its CPU time,
// peak resident memory and the bytes and read and write calls of its files
// come from the kernel's accounting of that process alone (wait4 and
// /proc/<pid>/io read before the process is reaped).
//
// Each month is set against its file floor, measured in this program right
// after the run: the extract and the in-force files read whole at the sizes
// the run found them (1 MiB reads), and as many bytes as the run wrote
// written to a new file beside them (1 MiB writes) - what the month costs
// when nothing but its bytes is moved (the quickest of three). The ratios
// are the run's CPU and wall seconds over the floor's. The same bytes are
// also moved as a user would at the shell, `cat` of the inputs and `head -c`
// into a new file (two programs, their own buffer sizes), and the run's wall
// time is set against that too; and once more with `head -c` of only the
// bytes the month changed (the 4 KiB pages of the company folder's files
// that are new or different after the run), the floor that does not grow
// when a run rewrites unchanged bytes to save calls.
//
//   BM_Month1      100,000 new policies (base and up to two riders, 1-3
//                  cessions, 50 treaties, 300 rate tables, 5,000 trailer lines)
//   BM_Month2      the next month: 5 % changed, 2 % terminated, 0.5 %
//                  recaptured, the rest renewed
//   BM_Month2None  the same month with no policy changed (renewals only:
//                  every policy one month behind)
//   BM_MonthJournal  month 2 again, and what the month as one unit of work
//                  adds to it: the check of the in-force files before
//                  anything is written, the before-images kept and the
//                  month marked finished, measured in this program on the
//                  same files (the share of the month they take)
//   BM_ChangeKind  10,000 policies, one change each of one kind, against the
//                  same policies with no change
//   BM_Behind40    1,000 monthly policies 40 years behind (caught up as new
//                  business)
//   BM_TreatyCopy  months 1 and 2 of 100,000 policies with the treaty file
//                  scanned literally against the copy held for the run (the
//                  same files, compared byte for byte)
//   BM_Pricing     100,000 new policies, a rider on every third, under
//                  treaties with allowances, charges and a commission and
//                  rider plans with their own premium periods, against the
//                  same policies under treaties and plans without them
//   BM_Month1Million  (only with VT_BENCH_MILLION=1) 1,000,000 new policies
//
// VT_BENCH_SCALE (a fraction, e.g. 0.01) shrinks every size for a smoke run;
// VT_BENCH_BIN names another folder of the programs (see BinDir).
// Prints per run: policies, CPU seconds and the system's share of them, CPU
// seconds per 1,000 policies, policies per CPU second, peak resident
// memory, X records, read and write calls per policy, the minor page
// faults per policy, and the floor with the ratios. The trees are made in the temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_run.h"
#include "core/bytecodec.h"
#include "files/idxcheck.h"
#include "files/idxengine.h"
#include "files/idxfile.h"
#include "files/idxformat.h"
#include "files/monthjournal.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/txfiles.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

double Scale() {
  const char* s = std::getenv("VT_BENCH_SCALE");
  const double v = s ? std::atof(s) : 1.0;
  return v > 0 && v <= 1.0 ? v : 1.0;
}

long Scaled(long n) { return std::max(20L, std::lround(static_cast<double>(n) * Scale())); }

// The programs run: the build's own, or those of the folder VT_BENCH_BIN
// names (another build's, to set two builds against one floor).
fs::path BinDir() {
  static const fs::path bin = [] {
    if (const char* other = std::getenv("VT_BENCH_BIN"); other && *other) return fs::path(other);
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
  }();
  return bin;
}

const fs::path& Scratch() {
  static const fs::path f = vtbench::ScratchFolder("vt_engine_month_bench");
  return f;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// A child run: its exit code, wall, user and system seconds, peak resident
// memory and what the kernel counted of its file input and output.
struct tChildRun {
  int ExitCode = -1;
  double Wall = 0, User = 0, System = 0;
  long PeakKb = 0;
  long MinorFaults = 0;
  int64_t ReadBytes = 0, WrittenBytes = 0, ReadCalls = 0, WriteCalls = 0;
  double Cpu() const { return User + System; }
};

// The counters of /proc/<pid>/io (rchar, wchar, syscr, syscw) of a child
// that has ended and is not reaped yet.
void ReadIoCounters(pid_t pid, tChildRun& run) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") run.ReadBytes = value;
    if (name == "wchar:") run.WrittenBytes = value;
    if (name == "syscr:") run.ReadCalls = value;
    if (name == "syscw:") run.WriteCalls = value;
  }
}

// `quiet`: the child's standard output goes to /dev/null, or to `stdoutTo`
// when one is named (made anew).
tChildRun Spawn(const std::vector<std::string>& argv, const fs::path& folder,
                const std::map<std::string, std::string>& env, bool quiet, const std::string& stdoutTo = "") {
  tChildRun run;
  const auto start = vtbench::Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (quiet) {
      std::FILE* sink = std::freopen(stdoutTo.empty() ? "/dev/null" : stdoutTo.c_str(), "w", stdout);
      if (!sink) ::_exit(127);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) ReadIoCounters(pid, run);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) == pid) {
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.User = Seconds(usage.ru_utime);
    run.System = Seconds(usage.ru_stime);
    run.PeakKb = usage.ru_maxrss;
    run.MinorFaults = usage.ru_minflt;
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

int64_t FileSize(const fs::path& name) {
  std::error_code e;
  const auto n = fs::file_size(name, e);
  return e ? 0 : static_cast<int64_t>(n);
}

// The files a month reads: the extract and the in-force files.
const char* const kInputs[] = {"EKRE01IN.XTR", "PO", "PO.idx", "RI", "RI.idx", "RE", "RE.idx"};

std::map<std::string, int64_t> InputSizes(const fs::path& root) {
  std::map<std::string, int64_t> sizes;
  for (const char* name : kInputs) sizes[name] = FileSize(fs::path(DataOf(root)) / name);
  return sizes;
}

double SelfCpu() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return Seconds(r.ru_utime) + Seconds(r.ru_stime);
}

struct tFloorSeconds {
  double Cpu = 0, Wall = 0;
  int64_t ReadBytes = 0, WrittenBytes = 0;
};

// Reads the inputs at the sizes the run found them and writes `bytes`
// bytes to a new file in the same folder, 1 MiB at a time, through the
// file layer.
tFloorSeconds FloorOnce(const fs::path& root, const std::map<std::string, int64_t>& sizes, int64_t bytes) {
  constexpr size_t kPiece = size_t{1} << 20;
  std::string buffer(kPiece, 'x');
  tFloorSeconds f;
  const fs::path out = fs::path(DataOf(root)) / "floor.out";
  const double cpu = SelfCpu();
  const auto start = vtbench::Clock::now();
  for (const auto& [name, size] : sizes) {
    platform::tFile in;
    if (!in.Open((fs::path(DataOf(root)) / name).string(), platform::tOpenMode::ReadOnly).Ok()) continue;
    for (int64_t at = 0; at < size;) {
      size_t got = 0;
      const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), size - at));
      if (!in.ReadAt(at, buffer.data(), want, got).Ok() || got == 0) break;
      at += static_cast<int64_t>(got);
      f.ReadBytes += static_cast<int64_t>(got);
    }
  }
  platform::tFile sink;
  if (sink.Open(out.string(), platform::tOpenMode::CreateInPlace).Ok()) {
    for (int64_t at = 0; at < bytes;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), bytes - at));
      if (!sink.WriteAt(at, buffer.data(), n).Ok()) break;
      at += static_cast<int64_t>(n);
      f.WrittenBytes += static_cast<int64_t>(n);
    }
    sink.Close();
  }
  f.Wall = vtbench::Seconds(start, vtbench::Clock::now());
  f.Cpu = SelfCpu() - cpu;
  fs::remove(out);
  return f;
}

// The same floor as a user measures it at the shell: `cat` of the inputs to
// /dev/null, then `head -c` of as many bytes as the run wrote from /dev/zero
// into a new file beside them, two programs of their own (their start-up
// and buffer sizes included). Wall and CPU seconds are the two children's.
tFloorSeconds ToolFloorOnce(const fs::path& root, const std::map<std::string, int64_t>& sizes, int64_t bytes) {
  tFloorSeconds f;
  std::vector<std::string> cat = {"cat"};
  for (const auto& [name, size] : sizes) {
    if (size <= 0) continue;
    cat.push_back((fs::path(DataOf(root)) / name).string());
    f.ReadBytes += size;
  }
  const fs::path out = fs::path(DataOf(root)) / "floor.out";
  const tChildRun reading = Spawn(cat, "", {}, true);
  const tChildRun writing = Spawn({"head", "-c", std::to_string(bytes), "/dev/zero"}, "", {}, true, out.string());
  f.WrittenBytes = FileSize(out);
  fs::remove(out);
  if (reading.ExitCode != 0 || writing.ExitCode != 0) return {};
  f.Wall = reading.Wall + writing.Wall;
  f.Cpu = reading.Cpu() + writing.Cpu();
  return f;
}

// A floor three times over, the quickest kept: on a shared machine a
// floor this short is easily slowed by others.
template <typename Once>
tFloorSeconds Quickest(Once once) {
  tFloorSeconds best = once();
  for (int i = 0; i < 2; ++i) {
    const tFloorSeconds f = once();
    if (f.Cpu < best.Cpu) best.Cpu = f.Cpu;
    if (f.Wall < best.Wall) best.Wall = f.Wall;
  }
  return best;
}

tFloorSeconds Floor(const fs::path& root, const std::map<std::string, int64_t>& sizes, int64_t bytes) {
  return Quickest([&] { return FloorOnce(root, sizes, bytes); });
}

tFloorSeconds ToolFloor(const fs::path& root, const std::map<std::string, int64_t>& sizes, int64_t bytes) {
  return Quickest([&] { return ToolFloorOnce(root, sizes, bytes); });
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

// ---- Reporting --------------------------------------------------------------------

// The files a month leaves in the company folder (the run log aside: it
// names the memory and disk space of the machine), each with the FNV-1a
// 64-bit checksum of its bytes, so that two builds' runs can be compared.
std::string Checksums(const fs::path& root) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::directory_iterator(DataOf(root))) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.rfind("log-", 0) == 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    uint64_t h = 1469598103934665603ull;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ static_cast<uint8_t>(buffer[i])) * 1099511628211ull;
    }
    char text[96];
    std::snprintf(text, sizeof text, "      %016llx  %s", static_cast<unsigned long long>(h), name.c_str());
    lines.push_back(text);
  }
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.substr(24) < b.substr(24);
  });
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// ---- The bytes a month changes ------------------------------------------------------

// The run's own written bytes are not a fair size for the floor's writes:
// a program that rewrites bytes it did not change (to save calls) raises its
// own floor. The bytes any program must write are those that differ after
// the month: the company folder's files are cut into 4 KiB pages, each page
// hashed before the run and after it, and the pages new or changed counted
// (a file's last page at its length).
constexpr int64_t kPage = 4096;

using tPageHashes = std::map<std::string, std::vector<uint64_t>>;

uint64_t HashPage(const char* p, size_t n) {
  uint64_t h = 1469598103934665603ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 1099511628211ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ static_cast<uint8_t>(p[i])) * 1099511628211ull;
  return h;
}

tPageHashes PageHashes(const fs::path& root) {
  tPageHashes all;
  std::string buffer(size_t{1} << 20, '\0');
  for (const auto& entry : fs::directory_iterator(DataOf(root))) {
    if (!entry.is_regular_file()) continue;
    platform::tFile in;
    if (!in.Open(entry.path().string(), platform::tOpenMode::ReadOnly).Ok()) continue;
    std::vector<uint64_t>& pages = all[entry.path().filename().string()];
    for (int64_t at = 0;;) {
      size_t got = 0;
      if (!in.ReadAt(at, buffer.data(), buffer.size(), got).Ok() || got == 0) break;
      for (size_t i = 0; i < got; i += kPage)
        pages.push_back(HashPage(buffer.data() + i, std::min<size_t>(kPage, got - i)));
      at += static_cast<int64_t>(got);
      if (got < buffer.size()) break;
    }
  }
  return all;
}

// The bytes of the pages that are new or differ in `after` against `before`.
int64_t ChangedBytes(const fs::path& root, const tPageHashes& before, const tPageHashes& after) {
  int64_t bytes = 0;
  for (const auto& [name, pages] : after) {
    const auto was = before.find(name);
    const int64_t size = FileSize(fs::path(DataOf(root)) / name);
    for (size_t i = 0; i < pages.size(); ++i) {
      if (was != before.end() && i < was->second.size() && was->second[i] == pages[i]) continue;
      bytes += std::min<int64_t>(kPage, size - static_cast<int64_t>(i) * kPage);
    }
  }
  return bytes;
}

struct tMonthFigures {
  std::string Name;
  std::string Checksums;
  long Policies = 0;
  tChildRun Engine;
  tFloorSeconds FloorSeconds;
  tFloorSeconds ToolFloorSeconds;  // the same bytes through cat and head
  int64_t ChangedBytes = 0;         // the bytes of the pages the month changed
  tFloorSeconds ChangedFloorSeconds;  // cat of the inputs, head -c of the changed bytes
  int64_t TxBytes = 0, TxRecords = 0;
  double CpuRatio() const { return FloorSeconds.Cpu > 0 ? Engine.Cpu() / FloorSeconds.Cpu : 0; }
  double WallRatio() const { return FloorSeconds.Wall > 0 ? Engine.Wall / FloorSeconds.Wall : 0; }
  double ToolWallRatio() const { return ToolFloorSeconds.Wall > 0 ? Engine.Wall / ToolFloorSeconds.Wall : 0; }
  double ChangedWallRatio() const {
    return ChangedFloorSeconds.Wall > 0 ? Engine.Wall / ChangedFloorSeconds.Wall : 0;
  }
};
std::vector<tMonthFigures> g_figures;

// `fatalAtEnd`: a closing fatal message (exit 1: a total of the run passes a
// field of the closing record, after every policy was written) is reported
// with the figures, not as an error.
void Report(benchmark::State& state, tMonthFigures f, bool fatalAtEnd = false) {
  const double p = static_cast<double>(f.Policies);
  state.counters["policies"] = p;
  state.counters["cpu_s_per_1000"] = 1000.0 * f.Engine.Cpu() / p;
  state.counters["policies_per_cpu_s"] = p / f.Engine.Cpu();
  state.counters["system_share"] = f.Engine.Cpu() > 0 ? f.Engine.System / f.Engine.Cpu() : 0;
  state.counters["peak_MiB"] = static_cast<double>(f.Engine.PeakKb) / 1024.0;
  state.counters["x_records"] = static_cast<double>(f.TxRecords);
  state.counters["rw_calls_per_policy"] = static_cast<double>(f.Engine.ReadCalls + f.Engine.WriteCalls) / p;
  state.counters["minor_faults_per_policy"] = static_cast<double>(f.Engine.MinorFaults) / p;
  state.counters["cpu_over_floor"] = f.CpuRatio();
  state.counters["wall_over_floor"] = f.WallRatio();
  state.counters["wall_over_tool_floor"] = f.ToolWallRatio();
  state.counters["wall_over_changed_floor"] = f.ChangedWallRatio();
  if (fatalAtEnd && f.Engine.ExitCode == 1) {
    state.SetLabel("closing fatal message (exit 1)");
    f.Name += " [exit 1]";
  } else if (f.Engine.ExitCode != 0) {
    state.SkipWithError(("vtre01 exit " + std::to_string(f.Engine.ExitCode)).c_str());
  }
  g_figures.push_back(std::move(f));
}

tMonthFigures Measure(const std::string& name, const fs::path& root, long policies, const std::string& date,
                      const std::string& txName) {
  tMonthFigures f;
  f.Name = name;
  f.Policies = policies;
  const std::map<std::string, int64_t> sizes = InputSizes(root);
  const tPageHashes before = PageHashes(root);
  f.Engine = RunVtre01(root, date);
  f.ChangedBytes = ChangedBytes(root, before, PageHashes(root));
  const std::string tx = DataOf(root) + "/" + txName;
  f.TxBytes = FileSize(tx);
  const uint16_t l = TxRecordLength(tx);
  f.TxRecords = l ? f.TxBytes / l : 0;
  f.FloorSeconds = Floor(root, sizes, f.Engine.WrittenBytes);
  f.ToolFloorSeconds = ToolFloor(root, sizes, f.Engine.WrittenBytes);
  f.ChangedFloorSeconds = ToolFloor(root, sizes, f.ChangedBytes);
  f.Checksums = Checksums(root);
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
    tMonthFigures f = Measure("month 1 (new business)", g_month1, n, "20240131", "n7TX0124.vtx");
    state.SetIterationTime(f.Engine.Wall);
    Report(state, f);
  }
}

// A copy of month 1's tree at `root` with month 2's extract (`more`:
// bookgen options); false (the benchmark skipped) when it cannot be made.
bool MonthTwoTree(benchmark::State& state, const fs::path& root, long n, const std::vector<std::string>& more) {
  if (g_month1.empty()) {
    state.SkipWithError("month 1 did not run");
    return false;
  }
  fs::remove_all(root);
  fs::copy(g_month1, root, fs::copy_options::recursive);
  fs::copy(g_month1.string() + ".txt", root.string() + ".txt", fs::copy_options::overwrite_existing);
  if (!NextMonth(root, n, more)) {
    state.SkipWithError("the next month's extract could not be made");
    return false;
  }
  return true;
}

// Month 2 runs twice on copies of month 1's tree: the mixed month, and the
// month with nothing changed.
void Month2(benchmark::State& state, const std::string& name, const std::vector<std::string>& more) {
  const long n = Scaled(100000);
  for (auto _ : state) {
    const fs::path root = Scratch() / "month2";
    if (!MonthTwoTree(state, root, n, more)) return;
    tMonthFigures f = Measure(name, root, n, "20240229", "n7TX0224.vtx");
    state.SetIterationTime(f.Engine.Wall);
    Report(state, f);
    fs::remove_all(root);
  }
}

void BM_Month2(benchmark::State& state) { Month2(state, "month 2 (5 % changed, 2 % ended, 0.5 % recaptured)", {}); }
void BM_Month2None(benchmark::State& state) { Month2(state, "month 2 (nothing changed)", {"--kind", "none"}); }

// The CPU seconds of the checks the run makes of PO, RI and RE (data file
// against key file) before it writes anything.
double CheckInforce(const std::string& data) {
  const double start = SelfCpu();
  for (const std::string type : {"PO", "RI", "RE"}) {
    tIdxFile file, keys;
    tIndexHeader header, keyHeader;
    if (!OpenIndexedFile(type, data + "/" + type, data + "/" + type, false, true, file, file, header) ||
        !OpenIndexedFile(type, data + "/" + type + ".idx", data + "/" + type + ".idx", false, true, keys, keys,
                         keyHeader) ||
        !CheckBeforeRun(keys, file, header).empty())
      return -1;
  }
  return SelfCpu() - start;
}

void BM_MonthJournal(benchmark::State& state) {
  const long n = Scaled(100000);
  for (auto _ : state) {
    const fs::path root = Scratch() / "journal";
    if (!MonthTwoTree(state, root, n, {})) return;
    // The month's own work on its files, as the run does it; then the
    // journal is taken away again and the run does it all once more.
    const std::string data = DataOf(root);
    const double checks = CheckInforce(data);
    std::vector<tJournalFile> files;
    for (const char* name : {"PO", "PO.idx", "RI", "RI.idx", "RE", "RE.idx"})
      files.push_back({tJournalKind::Copy, data + "/" + name});
    for (const char* name : {"EKRE01IN.XTR", "TRAILER.TXT"}) files.push_back({tJournalKind::Input, data + "/" + name});
    tMonthJournal journal(data);
    std::string problem;
    const double start = SelfCpu();
    if (checks < 0 || !journal.Begin(20240229, files, problem) || !journal.MarkDone({}, problem)) {
      state.SkipWithError(("the month journal: " + problem).c_str());
      return;
    }
    const double kept = SelfCpu() - start;
    fs::remove_all(data + "/MonthJournal");
    tMonthFigures f = Measure("month 2 (as BM_Month2), the month as a unit", root, n, "20240229", "n7TX0224.vtx");
    state.SetIterationTime(f.Engine.Wall);
    state.counters["checks_cpu_s"] = checks;
    state.counters["journal_cpu_s"] = kept;
    state.counters["with_over_without"] = f.Engine.Cpu() / (f.Engine.Cpu() - checks - kept);
    Report(state, f, true);
    fs::remove_all(root);
  }
}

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
    tMonthFigures f = Measure("change " + kind, root, n, "20240229", "n7TX0224.vtx");
    state.SetIterationTime(f.Engine.Wall);
    Report(state, f);
    fs::remove_all(root);
    fs::remove(root.string() + ".txt");
  }
  state.SetLabel(kind);
}

// A month-1 book made with the generator's options `more`, run once: its
// figures reported, its tree removed.
void RunNewBook(benchmark::State& state, const std::string& name, const std::string& folder, long n,
                const std::vector<std::string>& more) {
  for (auto _ : state) {
    const fs::path root = Scratch() / folder;
    if (!MakeBook(root, n, more)) {
      state.SkipWithError("the book could not be made");
      return;
    }
    tMonthFigures f = Measure(name, root, n, "20240131", "n7TX0124.vtx");
    state.SetIterationTime(f.Engine.Wall);
    // The run's sums may pass the closing record's fields (the run says so
    // at its end, after every policy was written).
    Report(state, f, true);
    fs::remove_all(root);
    fs::remove(root.string() + ".txt");
  }
}

void BM_Behind40(benchmark::State& state) {
  RunNewBook(state, "monthly policies 40 years behind", "behind", Scaled(1000), {"--behind", "40"});
}

void BM_Pricing(benchmark::State& state) {
  const std::string pricing = state.range(0) ? "on" : "off";
  RunNewBook(state, "month 1, pricing terms " + pricing, "p" + pricing, Scaled(100000), {"--pricing", pricing});
  state.SetLabel("pricing terms " + pricing);
}

void BM_Month1Million(benchmark::State& state) {
  RunNewBook(state, "month 1, 1,000,000 policies", "million", Scaled(1000000), {});
}

// The same months with the treaty file scanned literally for every coverage
// (ENGINE.CNF "TREATY COPY NO") against the copy held for the run (the
// default), on two copies of one tree: the CPU time of each run, and every
// file the runs write compared byte for byte.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameFiles(const fs::path& a, const fs::path& b, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (Bytes(fs::path(DataOf(a)) / name) != Bytes(fs::path(DataOf(b)) / name)) {
      std::fprintf(stderr, "%s differs\n", name.c_str());
      return false;
    }
  return true;
}

void BM_TreatyCopy(benchmark::State& state) {
  const long n = Scaled(100000);
  for (auto _ : state) {
    const fs::path copy = Scratch() / "copy", literal = Scratch() / "literal";
    if (!MakeBook(copy, n, {})) {
      state.SkipWithError("the book could not be made");
      return;
    }
    fs::copy(copy, literal, fs::copy_options::recursive);
    std::ofstream(DataOf(literal) + "/ENGINE.CNF", std::ios::app) << "TREATY COPY      NO\r\n";
    const std::vector<std::string> inforce = {"PO", "PO.idx", "RI", "RI.idx", "RE", "RE.idx", "T$TX.Key"};
    struct Month {
      const char* name;
      const char* date;
      const char* tx;
    };
    for (const Month& m : {Month{"month 1", "20240131", "n7TX0124.vtx"}, Month{"month 2", "20240229", "n7TX0224.vtx"}}) {
      if (std::string(m.name) == "month 2" && (!NextMonth(copy, n, {}) || !NextMonth(literal, n, {}))) {
        state.SkipWithError("the next month's extract could not be made");
        return;
      }
      tMonthFigures withCopy = Measure(std::string(m.name) + ", treaty copy", copy, n, m.date, m.tx);
      tMonthFigures scanned = Measure(std::string(m.name) + ", literal treaty scan", literal, n, m.date, m.tx);
      std::vector<std::string> files = inforce;
      files.push_back(m.tx);
      if (!SameFiles(copy, literal, files)) state.SkipWithError("the two runs wrote different files");
      state.counters[std::string(m.name) + " literal_over_copy"] = scanned.Engine.Cpu() / withCopy.Engine.Cpu();
      Report(state, withCopy, true);
      Report(state, scanned, true);
    }
    state.SetIterationTime(1);
    fs::remove_all(copy);
    fs::remove_all(literal);
  }
}

BENCHMARK(BM_Month1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Month2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Month2None)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MonthJournal)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ChangeKind)->DenseRange(0, 6)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Behind40)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TreatyCopy)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Pricing)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void PrintTable() {
  std::printf("\n%-52s %8s %8s %6s %8s %8s %8s %8s %6s %8s %8s %8s %8s %6s %6s\n", "run", "policies", "cpu s", "sys %",
              "wall s", "s/1000", "pol/cpu", "peak MiB", "X/pol", "rw/pol", "flt/pol", "floor c", "floor w", "cpu x",
              "wall x");
  for (const tMonthFigures& f : g_figures) {
    const double p = static_cast<double>(f.Policies);
    const double cpu = f.Engine.Cpu();
    std::printf("%-52s %8ld %8.2f %6.1f %8.2f %8.3f %8.0f %8.1f %6.2f %8.1f %8.3f %8.3f %8.3f %6.1f %6.1f\n",
                f.Name.c_str(), f.Policies, cpu, cpu > 0 ? 100.0 * f.Engine.System / cpu : 0.0, f.Engine.Wall,
                1000.0 * cpu / p, p / cpu, static_cast<double>(f.Engine.PeakKb) / 1024.0,
                static_cast<double>(f.TxRecords) / p, static_cast<double>(f.Engine.ReadCalls + f.Engine.WriteCalls) / p,
                static_cast<double>(f.Engine.MinorFaults) / p, f.FloorSeconds.Cpu,
                f.FloorSeconds.Wall, f.CpuRatio(), f.WallRatio());
    std::printf("    files: the run read %.1f MB in %lld calls and wrote %.1f MB in %lld calls; "
                "the floor read %.1f MB and wrote %.1f MB\n",
                static_cast<double>(f.Engine.ReadBytes) / 1e6, static_cast<long long>(f.Engine.ReadCalls),
                static_cast<double>(f.Engine.WrittenBytes) / 1e6, static_cast<long long>(f.Engine.WriteCalls),
                static_cast<double>(f.FloorSeconds.ReadBytes) / 1e6,
                static_cast<double>(f.FloorSeconds.WrittenBytes) / 1e6);
    std::printf("    the same bytes through cat and head -c: %.3f s wall, %.3f s CPU; the run %.1f times that in wall "
                "time\n",
                f.ToolFloorSeconds.Wall, f.ToolFloorSeconds.Cpu, f.ToolWallRatio());
    std::printf("    the bytes the month changed (4 KiB pages new or different after it): %.1f MB; cat of the "
                "inputs and head -c of those: %.3f s wall; the run %.1f times that\n",
                static_cast<double>(f.ChangedBytes) / 1e6, f.ChangedFloorSeconds.Wall, f.ChangedWallRatio());
    std::printf("%s", f.Checksums.c_str());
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
    const double unchanged = none->Engine.Cpu() / static_cast<double>(none->Policies);
    const double changedCount = 0.075 * static_cast<double>(mixed->Policies);
    const double changed =
        (mixed->Engine.Cpu() - unchanged * (static_cast<double>(mixed->Policies) - changedCount)) / changedCount;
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
    const double off = static_cast<double>(pricingOff->Policies) / pricingOff->Engine.Cpu();
    const double on = static_cast<double>(pricingOn->Policies) / pricingOn->Engine.Cpu();
    std::printf("\npricing terms: %.0f policies per CPU second without, %.0f with; ratio %.2f\n", off, on, off / on);
  }
  if (kindNone)
    for (const tMonthFigures& f : g_figures)
      if (f.Name.rfind("change ", 0) == 0 && &f != kindNone)
        std::printf("%-28s %8.0f policies per CPU second, %5.2f X records per policy, %.2f x no change\n",
                    f.Name.c_str(), static_cast<double>(f.Policies) / f.Engine.Cpu(),
                    static_cast<double>(f.TxRecords) / static_cast<double>(f.Policies),
                    f.Engine.Cpu() / kindNone->Engine.Cpu());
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
