// The print-file viewer's engine on a generated 1 GiB print file of 200,000
// pages (tests/programs/vtxx06_gen.py big; VT_BENCH_BYTES and VT_BENCH_PAGES
// change the size): the page index against a memchr scan with the same
// block size, Go To the last page and a hit on it, the search for an absent
// text against `grep -c -i -F` of the same file and against memmem, and the
// drawing of a dense page at zoom 3 against drawing its text runs with
// QPainter alone. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QFontMetrics>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "programs/vtxx06/engine/canvas.h"
#include "programs/vtxx06/engine/printfile.h"

// posix_spawn hands this environment on to grep, so the child runs with the same settings as the
// benchmark.
extern char** environ;

namespace {

namespace fs = std::filesystem;
// Mean seconds of one round by benchmark name. Record writes it and main reads it after the run; a
// benchmark left out by a filter has no entry, and its ratios are then not printed.
std::map<std::string, double> g_seconds;
// BM_MemmemAbsent passes the length 8 as a number, so a text of another length needs a change
// there too.
const char kAbsent[] = "ZQXJZQXJ";

// A variable that is set but empty counts as unset and gives the fallback.
std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// The directory is made on the first call only; later calls return the same string, so the
// reference may be kept.
const std::string& Folder() {
  static const std::string dir = [] {
    const std::string d = (fs::temp_directory_path() / "vtxx06_bench").string();
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The big file, made once per size.
const std::string& BigFile() {
  static const std::string path = [] {
    const std::string bytes = Env("VT_BENCH_BYTES", "1073741824");
    const std::string pages = Env("VT_BENCH_PAGES", "200000");
    const std::string p = Folder() + "/big.prn";
    const std::string stamp = Folder() + "/big." + pages + "." + bytes;
    if (!fs::exists(stamp) || !fs::exists(p)) {
      // VT_SOURCE_DIR has to be a macro holding a string literal, because it is joined to its
      // neighbours at compile time. The single quotes let the shell accept blanks in both paths.
      const std::string cmd = "python3 '" VT_SOURCE_DIR "/tests/programs/vtxx06_gen.py' big '" + Folder() + "' " +
                              pages + " " + bytes;
      if (std::system(cmd.c_str()) != 0) std::abort();
      // The empty stamp is created only after the generator has returned 0; a failed run ends the
      // program before this point.
      std::FILE* f = std::fopen(stamp.c_str(), "w");
      if (f) std::fclose(f);
    }
    return p;
  }();
  return path;
}

int64_t SizeOf(const std::string& p) { return static_cast<int64_t>(fs::file_size(p)); }

// `seconds` is the sum over all rounds, `bytes` the amount handled in one round. A round of 0.5 s
// over 1,073,741,824 bytes shows about 2147 MB/s, with a million bytes to the MB. Zero bytes
// leaves the rate out, as the two drawing benchmarks do.
void Record(benchmark::State& state, const std::string& name, double seconds, int64_t bytes) {
  const double per = seconds / static_cast<double>(state.iterations());
  g_seconds[name] = per;
  if (bytes > 0) state.counters["MB/s"] = static_cast<double>(bytes) / per / 1e6;
}

// The steady clock cannot be set back, so a difference of two calls is never negative.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The file is opened once, before the loop, so the recorded time holds only the indexing. Freeing
// the offsets also falls outside it, because the clock is read before they go out of scope.
void BM_BuildPageIndex(benchmark::State& state) {
  const std::string& path = BigFile();
  platform::tFile file;
  file.Open(path, platform::tOpenMode::ReadOnly);
  const int64_t size = SizeOf(path);
  double t = 0;
  size_t pages = 0;
  for (auto _ : state) {
    const double s = Now();
    auto offsets = vtxx06::IndexPages(file, size);
    t += Now() - s;
    pages = offsets.size();
    benchmark::DoNotOptimize(offsets.data());
  }
  state.counters["pages"] = static_cast<double>(pages);
  // Eight bytes an offset: 200,000 offsets make 1,600,000 bytes.
  state.counters["index_bytes"] = static_cast<double>(pages * sizeof(int64_t));
  Record(state, "index", t, size);
}

// The lower bound for the index: it reads blocks of the same size and looks for the same form feed
// (byte 12), but only counts and stores no offsets.
void BM_MemchrScan(benchmark::State& state) {
  const std::string& path = BigFile();
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> block(vtxx06::kBlockSize);
  double t = 0;
  for (auto _ : state) {
    const double s = Now();
    int64_t count = 0, pos = 0;
    ssize_t n;
    // pread gives 0 at the end of the file and -1 on an error, and both end the loop. A short read
    // does no harm, as the position moves on by what was really read.
    while ((n = ::pread(fd, block.data(), block.size(), pos)) > 0) {
      const char* p = block.data();
      const char* end = p + n;
      while ((p = static_cast<const char*>(std::memchr(p, 12, static_cast<size_t>(end - p)))) != nullptr) {
        ++count;
        // Without this step memchr would find the same byte again and the loop would not end.
        // After a hit on the last byte the remaining length is 0, which gives null.
        ++p;
      }
      pos += n;
    }
    t += Now() - s;
    benchmark::DoNotOptimize(count);
  }
  ::close(fd);
  Record(state, "memchr", t, SizeOf(path));
}

// Members are destroyed in reverse order, so the canvas, declared first, outlives the viewer that
// holds its address.
struct Opened {
  vtxx06::RecordingCanvas canvas{1100, 850};
  vtxx06::PrintFileViewer viewer;
  Opened() {
    viewer.Settings.dataPath = Folder() + "/";
    viewer.PrintToPrinter = true;  // no output file
    viewer.Canvas = &canvas;
    viewer.PrintFileName = "big.prn";
    if (!viewer.OpenPrintFile()) std::abort();
    viewer.BuildPageIndex();
  }
};

// One viewer shared by the Go To, hit and find benchmarks, opened and indexed on first use. The
// file must exist by then, or the constructor aborts; that is why those benchmarks call BigFile()
// first.
Opened& Big() {
  static Opened o;
  return o;
}

void BM_GoToLastPage(benchmark::State& state) {
  BigFile();
  auto& o = Big();
  for (auto _ : state) {
    o.canvas.Clear();
    // Going back to page 1 makes the next call a real jump in every round; the reported time
    // covers both moves.
    o.viewer.GoToPage(1);
    o.viewer.GoToPage(o.viewer.PageCount);
  }
}

void BM_HitOnLastPage(benchmark::State& state) {
  BigFile();
  auto& o = Big();
  // For 200,000 pages the text is "page 200000 ", with the blank closing the number.
  const std::string text = "page " + std::to_string(o.viewer.PageCount) + " ";
  o.viewer.Hooks.askSearchText = [&](std::string& t) {
    t = text;
    return true;
  };
  for (auto _ : state) {
    o.canvas.Clear();
    // Each round starts from the last page again, whatever page the search before it left as the
    // current one.
    o.viewer.CurrentPage = o.viewer.PageCount;
    o.viewer.FindInPrintFile(true);
    if (!o.viewer.HitFound) state.SkipWithError("no hit");
  }
}

// A text that is not there forces a search to the end of the file. A hit would stop early and make
// the time meaningless, so it is reported as an error.
void BM_FindAbsent(benchmark::State& state) {
  BigFile();
  auto& o = Big();
  double t = 0;
  for (auto _ : state) {
    const double s = Now();
    auto hit = o.viewer.FindText(0, kAbsent);
    t += Now() - s;
    if (hit) state.SkipWithError("found");
  }
  Record(state, "find", t, o.viewer.FileSize());
}

// The time includes starting the process and waiting for its end, not just the search.
void BM_GrepAbsent(benchmark::State& state) {
  const std::string& path = BigFile();
  double t = 0;
  for (auto _ : state) {
    const double s = Now();
    std::vector<std::string> args = {"/usr/bin/grep", "-c", "-i", "-F", kAbsent, path};
    std::vector<char*> argv;
    // argv holds pointers into the strings of `args`, so `args` must stay alive and unchanged
    // until the spawn. The list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptor 1 of the child goes to /dev/null, so the count grep prints does not mix with the
    // benchmark's own report.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) state.SkipWithError("no grep");
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ::waitpid(pid, &status, 0);
    t += Now() - s;
  }
  Record(state, "grep", t, SizeOf(path));
}

// A bare search of exact bytes in blocks of 1 MiB, without the case folding that grep does with
// -i.
void BM_MemmemAbsent(benchmark::State& state) {
  const std::string& path = BigFile();
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> block(1 << 20);
  double t = 0;
  for (auto _ : state) {
    const double s = Now();
    int64_t pos = 0;
    ssize_t n;
    bool found = false;
    while ((n = ::pread(fd, block.data(), block.size(), pos)) > 0) {
      // The |= evaluates the search for every block even after a hit, so each round does the same
      // work.
      found |= ::memmem(block.data(), static_cast<size_t>(n), kAbsent, 8) != nullptr;
      pos += n;
    }
    t += Now() - s;
    benchmark::DoNotOptimize(found);
  }
  ::close(fd);
  Record(state, "memmem", t, SizeOf(path));
}

// A dense page: 10,000 tokens of text runs, rules, cursor moves and font changes.
std::string DensePage() {
  // In C++ a \x escape takes in all hex digits that follow it. Every ESC here is followed by &, *
  // or (, which ends the escape; a letter from a to f or a digit would be swallowed.
  std::string page = "\x1b&l1O";
  int tokens = 1;
  for (int line = 0; tokens < 10000; ++line) {
    const int y = 60 + (line % 120) * 20;
    page += "\x1b*p100x" + std::to_string(y) + "Y";
    // Odd and even lines send different font sequences, so no line can keep the font of the one
    // before.
    page += (line % 2) ? "\x1b(s0p12h10V" : "\x1b(s1B";
    page += "Line " + std::to_string(line) + " amount 1,234,567.89 ceded 98,765.43";
    page += "\x1b*c300a2b0P";
    page += "\r\n";
    tokens += 5;
  }
  return page + "\x0c";
}

// The text runs the engine draws, with their places and fonts.
struct Run {
  int x, y;
  vtxx06::CanvasFont font;
  std::string text;
};
// Notes each text run and then passes the call on to ImageCanvas, so the real drawing is still
// done and timed, with the copying of the run on top.
class CapturingCanvas : public vtxx06::ImageCanvas {
 public:
  using ImageCanvas::ImageCanvas;
  std::vector<Run> runs;
  // The font set last. TextOut is not told the font, so each run takes its copy from here.
  vtxx06::CanvasFont font;
  void SetFont(const vtxx06::CanvasFont& f) override {
    font = f;
    ImageCanvas::SetFont(f);
  }
  void TextOut(int x, int y, std::string_view text, vtxx06::CanvasColor color,
               std::optional<vtxx06::CanvasColor> background) override {
    // The text is copied because a string_view does not own its characters, which may be gone
    // after the call.
    runs.push_back({x, y, font, std::string(text)});
    ImageCanvas::TextOut(x, y, text, color, background);
  }
};

// Filled by BM_RenderDensePage and read by BM_QPainterFloor, so the render benchmark must be
// registered first. If it is filtered out, the floor draws only the white background.
std::vector<Run> g_runs;

void BM_RenderDensePage(benchmark::State& state) {
  // Qt needs its application object before fonts are used, and main of this program does not
  // create one.
  platform::EnsureApplication();
  const std::string path = Folder() + "/dense.prn";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const std::string page = DensePage();
  std::fwrite(page.data(), 1, page.size(), f);
  std::fclose(f);
  CapturingCanvas canvas(1100, 850, vtxx06::DefaultViewerFamily());
  vtxx06::PrintFileViewer v;
  v.Settings.dataPath = Folder() + "/";
  v.PrintToPrinter = true;
  v.Canvas = &canvas;
  v.PrintFileName = "dense.prn";
  if (!v.OpenPrintFile()) std::abort();
  v.BuildPageIndex();
  v.Zoom = 3;
  double t = 0;
  for (auto _ : state) {
    // Emptied before each drawing and outside the timed part, so after the loop the list holds the
    // runs of one drawing only.
    canvas.runs.clear();
    const double s = Now();
    v.ShowPage(0, 0);
    t += Now() - s;
  }
  g_runs = canvas.runs;
  state.counters["runs_drawn"] = static_cast<double>(g_runs.size());
  Record(state, "render", t, 0);
}

// The same runs drawn with QPainter, no reading of the page.
void BM_QPainterFloor(benchmark::State& state) {
  platform::EnsureApplication();
  QImage image(1100, 850, QImage::Format_RGB32);
  QFont font(vtxx06::DefaultViewerFamily());
  font.setStyleStrategy(QFont::NoAntialias);
  std::vector<std::pair<QFont, std::pair<QPoint, QString>>> texts;
  for (auto& r : g_runs) {
    QFont f = font;
    // Size times 96/72 in whole numbers: 12 gives 16 pixels and 10 gives 13. At least 1 is kept,
    // because Qt does not accept a pixel size of 0.
    f.setPixelSize(std::max(1, r.font.size * 96 / 72));
    f.setBold(r.font.bold);
    // drawText places the baseline, so the font's ascent is added to the run's y. Fonts and
    // strings are prepared here so that the timed loop only draws.
    texts.push_back({f, {QPoint(r.x, r.y + QFontMetrics(f).ascent()), QString::fromLatin1(r.text.c_str())}});
  }
  double t = 0;
  for (auto _ : state) {
    const double s = Now();
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::blue);
    for (auto& [f, pt] : texts) {
      painter.setFont(f);
      painter.drawText(pt.first, pt.second);
    }
    // Ended inside the timed part, so that drawing still pending in the painter is counted.
    painter.end();
    t += Now() - s;
  }
  Record(state, "qpainter", t, 0);
}

// The passes over the whole file are fixed at three rounds; for the others the library chooses the
// number itself.
BENCHMARK(BM_BuildPageIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GoToLastPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitOnLastPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindAbsent)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrepAbsent)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemmemAbsent)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RenderDensePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt requires this attribute to be set before the application object exists.
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Also needed before the application is created. A platform already chosen in the environment is
  // kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::SetUi(platform::MakeUnattendedUi());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto ratio = [](const char* a, const char* b) {
    // The count checks come first because operator[] would add a missing name with 0. With 0.9 s
    // for index and 0.3 s for memchr the line printed is "index / memchr time: 3.00".
    if (g_seconds.count(a) && g_seconds.count(b) && g_seconds[b] > 0)
      std::printf("%s / %s time: %.2f\n", a, b, g_seconds[a] / g_seconds[b]);
  };
  ratio("index", "memchr");
  ratio("find", "grep");
  ratio("find", "memmem");
  ratio("render", "qpainter");
  benchmark::Shutdown();
  return 0;
}
