// The viewer window offscreen on a generated print file of 100,000 pages
// (tests/programs/vtxx06_gen.py big; VT_BENCH_PAGES changes it): the time from
// the window's start to the first page shown against the engine's index
// alone; Go To the last page through the window; one zoom step and one
// scroll step on a dense page at zoom 3 against the engine's drawing of that
// page alone. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/globals.h"
#include "platform/ui.h"
#include "programs/vtxx06/engine/printfile.h"
#include "programs/vtxx06/ui/mfxx06.h"
#include "programs/vtxx06/ui/viewer.h"
#include "programs/vtxx06/ui/vtxx06CB.h"

namespace {

namespace fs = std::filesystem;
// Mean seconds of one round by short name; each benchmark stores its own after its loop, and main
// forms the ratios from them.
std::map<std::string, double> g_seconds;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Everything is done in the initializer of the static, so both print files are ready after the
// first call and later calls cost nothing.
const std::string& Folder() {
  static const std::string dir = [] {
    const std::string d = (fs::temp_directory_path() / "vtxx06_window_bench").string();
    fs::create_directories(d);
    const char* p = std::getenv("VT_BENCH_PAGES");
    const std::string pages = p && *p ? p : "100000";
    // The size asked for grows with the pages, 2000 bytes each: 100,000 pages make 200,000,000
    // bytes. A page count that is not a number makes stoll throw.
    const std::string cmd = "python3 '" VT_SOURCE_DIR "/tests/programs/vtxx06_gen.py' big '" + d + "' " + pages +
                            " " + std::to_string(std::stoll(pages) * 2000);
    if (!fs::exists(d + "/big.prn") && std::system(cmd.c_str()) != 0) std::abort();
    // A dense page: 10,000 tokens of runs, rules and font changes.
    std::string page = "\x1b&l1O";
    // Five tokens a line from a start of 1 give 2000 lines, placed on 120 heights that are used
    // again and again.
    for (int line = 0, tokens = 1; tokens < 10000; ++line, tokens += 5)
      page += "\x1b*p100x" + std::to_string(60 + (line % 120) * 20) + "Y" + ((line % 2) ? "\x1b(s0p12h10V" : "\x1b(s1B") +
              "Line " + std::to_string(line) + " amount 1,234,567.89\x1b*c300a2b0P\r\n";
    std::FILE* f = std::fopen((d + "/dense.prn").c_str(), "wb");
    std::fwrite(page.data(), 1, page.size(), f);
    std::fclose(f);
    return d;
  }();
  return dir;
}

// Destroys the shared viewer and builds a new one in the same storage, so each window starts from
// default settings while the address stays valid. No other window may be using the viewer at that
// moment.
void ResetViewer(const std::string& file) {
  auto& v = Viewer();
  v.~PrintFileViewer();
  new (&v) vtxx06::PrintFileViewer();
  v.Settings.dataPath = Folder() + "/";
  v.PrintToPrinter = true;
  v.PrintFileName = file;
  // Answers success without sending anything, so no benchmark reaches a printer.
  v.Hooks.sendPrinterJob = [](const std::string&, std::string&) { return true; };
}

// The window gets a plain pointer to the search form. The form is declared first, hence built
// before the window and destroyed after it.
struct Window {
  std::unique_ptr<TfrmvtXX06CB> search = std::make_unique<TfrmvtXX06CB>();
  std::unique_ptr<TfrmVtxx06> window;
  explicit Window(const std::string& file) {
    // The viewer must hold the new file name before the window is built on it.
    ResetViewer(file);
    window = std::make_unique<TfrmVtxx06>(search.get());
    window->resize(1280, 1000);
    window->show();
    // Called directly, as the benchmarks do not run the event loop themselves.
    window->FormResize();
  }
};

// Times building, showing and sizing the window. Its destruction comes at the end of the round,
// after the clock has been read. Fewer than two pages counts as a file that did not open.
void BM_WindowFirstPage(benchmark::State& state) {
  Folder();
  double t = 0;
  for (auto _ : state) {
    const double s = Now();
    Window w("big.prn");
    t += Now() - s;
    if (Viewer().PageCount < 2) state.SkipWithError("not opened");
  }
  g_seconds["first"] = t / static_cast<double>(state.iterations());
}

void BM_EngineIndex(benchmark::State& state) {
  const std::string path = Folder() + "/big.prn";
  platform::tFile file;
  file.Open(path, platform::tOpenMode::ReadOnly);
  double t = 0;
  for (auto _ : state) {
    const double s = Now();
    auto offsets = vtxx06::IndexPages(file, static_cast<int64_t>(fs::file_size(path)));
    t += Now() - s;
    benchmark::DoNotOptimize(offsets.data());
  }
  g_seconds["index"] = t / static_cast<double>(state.iterations());
}

// HomeClick before EndClick gives every round a real jump to the end; the time covers both clicks
// and enters no ratio.
void BM_WindowGoToLast(benchmark::State& state) {
  Window w("big.prn");
  for (auto _ : state) {
    w.window->HomeClick();
    w.window->EndClick();
  }
}

// Only the click that leaves zoom 2 is timed. The clicks that bring the zoom round to 2 again come
// before the clock starts, and that loop ends only if the button really passes through 2.
void BM_ZoomStepDense(benchmark::State& state) {
  Window w("dense.prn");
  double t = 0;
  for (auto _ : state) {
    // From zoom 2 to zoom 3: one step.
    while (Viewer().Zoom != 2) w.window->btnZoomClick();
    const double s = Now();
    w.window->btnZoomClick();
    t += Now() - s;
  }
  g_seconds["zoom"] = t / static_cast<double>(state.iterations());
}

void BM_ScrollStepDense(benchmark::State& state) {
  Window w("dense.prn");
  while (Viewer().Zoom != 3) w.window->btnZoomClick();
  double t = 0;
  int pos = 0;
  for (auto _ : state) {
    // Runs 1, 2 and so on to 90, then 0. The value must differ each time, because a Qt scroll bar
    // signals only a change; it also cuts values above its maximum, so a bar with a smaller range
    // would leave some rounds without work.
    pos = pos >= 90 ? 0 : pos + 1;
    const double s = Now();
    w.window->HorizontalBar()->setValue(pos);
    t += Now() - s;
  }
  g_seconds["scroll"] = t / static_cast<double>(state.iterations());
}

// Draws through the viewer that a real window has set up, at the same zoom as the scroll step, so
// the ratios show what the window adds to the drawing.
void BM_EngineRenderDense(benchmark::State& state) {
  Window w("dense.prn");
  while (Viewer().Zoom != 3) w.window->btnZoomClick();
  double t = 0;
  for (auto _ : state) {
    const double s = Now();
    Viewer().ShowPage(0, 0);
    t += Now() - s;
  }
  g_seconds["render"] = t / static_cast<double>(state.iterations());
}

BENCHMARK(BM_WindowFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowGoToLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomStepDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStepDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRenderDense)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::SetUi(platform::MakeUnattendedUi());
  // Widgets may be built only after the application object exists, and the platform variable above
  // has to be set before it.
  platform::EnsureApplication();
  UserCode = "BEN";
  // This first call of Folder() also generates the print files, so their making falls into no
  // measured time.
  DefaultDirectory = Folder() + "/";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto ratio = [](const char* a, const char* b) {
    // Both names must have been measured and the divisor be above zero, so a filtered run prints
    // only the ratios it can form.
    if (g_seconds.count(a) && g_seconds.count(b) && g_seconds[b] > 0)
      std::printf("%s / %s time: %.2f\n", a, b, g_seconds[a] / g_seconds[b]);
  };
  ratio("first", "index");
  ratio("zoom", "render");
  ratio("scroll", "render");
  benchmark::Shutdown();
  return 0;
}
