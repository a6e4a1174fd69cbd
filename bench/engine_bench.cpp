// The extract driver's frame per record: a 1,000,000-record extract taken
// through do-nothing policy paths (every record a new-business policy that
// is finished and marked processed), once with the plain run window and
// once with the Qt run window offscreen, against reading the same file
// to the end ("cat" to /dev/null) in the same program. Prints records per
// second and the two ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/runwindow_iface.h"
#include "files/polist.h"
#include "forms/runwindow.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/extractviewlink.h"
#include "reinsurance/driver.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/enginesteps.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policypaths.h"
#include "tools/enginehand/enginehand.h"

namespace {

// Scales both the extract that is written and the records-per-second counters, so the two stay in
// step.
constexpr int kRecords = 1000000;
// Counts the closing CR LF, leaving 118 data bytes. The layout header in MakeExtract spells 120
// out as text and must change with it.
constexpr int kLength = 120;
// Seconds by slot: 0 plain window, 1 Qt window, 2 cat. A slot still at zero means that benchmark
// did not run, which main checks.
double g_seconds[3] = {0, 0, 0};

std::string Folder() {
  static const std::string f = std::filesystem::temp_directory_path().string() + "/vt_engine_bench";
  return f;
}

// Builds one layout line from a name padded to 25 characters, a position padded to 4, the width
// and the quoted name. STATUS at 14 with width 2 becomes STATUS and 19 spaces, then "14  ,2," and
// the name in quotes. A name over 25 characters would be cut in the first column only.
std::string Line(const std::string& name, int pos, int width) {
  std::string n = name;
  n.resize(25, ' ');
  std::string p = std::to_string(pos);
  p.resize(4, ' ');
  return n + p + "," + std::to_string(width) + ",\"" + name + "\"\r\n";
}

void MakeExtract() {
  std::filesystem::create_directories(Folder());
  std::ofstream layout(Folder() + "/EXTRACT.cnf", std::ios::binary | std::ios::trunc);
  layout << "*" << std::string(24, ' ') << " 120\r\n"
         << Line("POLICY NUMBER", 1, 10) << Line("POLICY SEQ", 11, 2) << Line("JOINT SEQUENCE", 13, 1)
         << Line("STATUS", 14, 2) << Line("POLICYDATE", 16, 8) << Line("INSUREDBIRTH", 24, 8)
         << Line("PRI MARKER", 56, 1) << Line("TABLERATING", 57, 1);
  layout.close();
  std::string record(kLength, ' ');
  // Layout positions count from 1 and string offsets from 0, so JOINT SEQUENCE at 13 is offset 12.
  record.replace(12, 1, "0");
  // STATUS covers offsets 13 and 14; the digit goes in the second, giving " 1".
  record.replace(14, 1, "1");
  record.replace(15, 8, "20200115");
  record.replace(23, 8, "19700101");
  record[kLength - 2] = '\r';
  record[kLength - 1] = '\n';
  std::string all;
  // Reserves the full 120,000,000 bytes at once, so appending never reallocates.
  all.reserve(static_cast<size_t>(kRecords) * kLength);
  char number[16];
  for (int i = 0; i < kRecords; ++i) {
    // Always ten characters, the width of POLICY NUMBER: record 0 is P000000000 and the last
    // P000999999, so no two records share a policy.
    std::snprintf(number, sizeof number, "P%09d", i);
    record.replace(0, 10, number);
    all += record;
  }
  std::ofstream out(Folder() + "/BENCH.XTR", std::ios::binary | std::ios::trunc);
  out << all;
}

class tQuietPaths : public tPolicyPaths {
 public:
  // Stands in for the in-force lookup: flagging the policy as not in force is what makes each
  // record new business.
  void GetPORecords() override { InHand().PolicyState.NotInforce = 1; }
  void ProcessNewBusiness() override {}
  void CheckRenewal(uint8_t) override {}
  void MarkUsedRecords(tRiderRecord*, bool) override {}
};

double RunEngine() {
  // Both engine benchmarks run in one process, so error level, error block and stop flag are reset
  // before each run.
  RunErrorLevel = 0;
  InHand().PolicyErrorBlock = tPolicyErrorBlock{};
  StopRequested = 0;
  ProcessingDate = 20240331;
  ErrorObject.OpenFile(Folder() + "/t$BENCH.ERR", true);
  Xtr.OpenFile(Folder() + "/BENCH.XTR", true, false);
  Xtr.LoadLayoutText([] {
    std::ifstream in(Folder() + "/EXTRACT.cnf", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }(), "EXTRACT.cnf");
  Xtr.SeekRecord(0);
  ConnectExtractView();
  InstallPolicyPaths(Engine(), Steps(), std::make_unique<tQuietPaths>());
  if (!PO.Head) PO.Initialize();
  // The clock starts after files, layout and policy paths are set up, so the returned seconds
  // cover ProcessExtract alone.
  const auto start = std::chrono::steady_clock::now();
  ProcessExtract(Engine(), Steps());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!Engine().Outcome.Completed) std::fprintf(stderr, "run incomplete: %s\n", Engine().Outcome.StopReason.c_str());
  Xtr.CloseFile();
  ErrorObject.Close();
  return s;
}

void BM_EnginePlainWindow(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    MakeExtract();
    auto window = std::make_unique<tRunWindow>();
    window->Attach();
    state.ResumeTiming();
    g_seconds[0] = RunEngine();
    window->Detach();
  }
  // Uses RunEngine's own seconds, not the library's time, which also includes opening the files
  // and detaching the window.
  state.counters["records_per_s"] = kRecords / g_seconds[0];
}

void BM_EngineQtWindow(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    MakeExtract();
    // Qt needs its application object before any widget is created.
    platform::EnsureApplication();
    TVTXForm* form = CreateVTXForm();
    state.ResumeTiming();
    g_seconds[1] = RunEngine();
    state.PauseTiming();
    ProcessingComplete = 1;
    form->Close();
    state.ResumeTiming();
  }
  state.counters["records_per_s"] = kRecords / g_seconds[1];
}

void BM_CatExtract(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    MakeExtract();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int in = ::open((Folder() + "/BENCH.XTR").c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    std::string buffer(1 << 16, '\0');
    ssize_t n;
    // A 64 KiB buffer takes about 1,832 full reads for the extract; zero at the end of the file,
    // or a negative result, ends the loop.
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
      if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) break;
    ::close(in);
    ::close(out);
    g_seconds[2] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["records_per_s"] = kRecords / g_seconds[2];
}

// One iteration each, since every pass rewrites the extract and overwrites its g_seconds slot.
BENCHMARK(BM_EnginePlainWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineQtWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatExtract)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With a benchmark filtered out its slot stays zero, and the ratios are skipped rather than
  // divided by zero.
  if (g_seconds[0] > 0 && g_seconds[1] > 0 && g_seconds[2] > 0) {
    std::printf("plain window / cat: %.1f\n", g_seconds[0] / g_seconds[2]);
    std::printf("Qt window / cat:    %.1f\n", g_seconds[1] / g_seconds[2]);
    // For example, 2.2 s against 2.0 s prints +10.0 %.
    std::printf("Qt over plain:      %+.1f %%\n", 100.0 * (g_seconds[1] / g_seconds[0] - 1.0));
  }
  std::filesystem::remove_all(Folder());
  return 0;
}
