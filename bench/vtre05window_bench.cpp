// The main menu's start to its first shown window with 20 nested menu
// files of 255 items each (tools/menugen.py, under the temporary folder),
// offscreen: the menu file read, the window made, its N7 menu and toolbars
// built (reading the nested files) and shown; against a QMenu built directly
// from the same 5,100 captions in the same program (the floor). The ratio
// is printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "files/globalfiles.h"
#include "programs/vtre05/mainform.h"
#include "programs/vtre05/menufiles.h"
#include "programs/vtre05/startmenu.h"
#include "records/zipcontrol.h"

namespace {

namespace fs = std::filesystem;

fs::path MenuFolder() {
  static fs::path dir;
  if (dir.empty()) {
    dir = fs::temp_directory_path() / ("vtre05wbench." + std::to_string(::getpid()));
    fs::create_directories(dir / "Menus");
    const std::string command = std::string("python3 '") + VT_SOURCE_DIR + "/tools/menugen.py' nested '" +
                                (dir / "Menus").string() + "' 20 255";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "menugen.py failed\n");
  }
  return dir;
}

double g_window = 0, g_floor = 0;

void BM_StartToWindow(benchmark::State& state) {
  MasterDirectory = MenuFolder().string() + "/";
  SysDir = MasterDirectory;
  DefaultDirectory = MasterDirectory;
  CompanyCode = ".";  // no company file to look the name up in
  UserCode = "ABC";
  CFKey = "CF1";
  UserLevel = '4';
  ZipPresenceCode = 2;
  int64_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ClearMenus();
    InitializeMenus("Menu00.mnu");
    auto* form = new Tfrmvtre05mf();
    SetUpMainWindow();
    form->show();
    QApplication::processEvents();
    state.PauseTiming();
    delete form;
    frmvtre05mf = nullptr;
    state.ResumeTiming();
    ++n;
  }
  g_window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
  state.counters["records"] = static_cast<double>(MenuList.Count);
}
BENCHMARK(BM_StartToWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainQMenuFloor(benchmark::State& state) {
  std::vector<QString> captions;
  for (int k = 0; k < 20; ++k)
    for (int i = 0; i < 255; ++i) captions.push_back(QString("Item %1.%2").arg(k).arg(i));
  int64_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto* window = new QMainWindow();
    QMenu* menu = window->menuBar()->addMenu("N7 &Menu");
    QMenu* current = menu;
    for (size_t i = 0; i < captions.size(); ++i) {
      if (i % 255 == 0 && i > 0) current = current->addMenu(captions[i]);
      else current->addAction(captions[i]);
    }
    window->show();
    QApplication::processEvents();
    state.PauseTiming();
    delete window;
    state.ResumeTiming();
    ++n;
  }
  g_floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
}
BENCHMARK(BM_PlainQMenuFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  CreateGlobalFileObjects();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_floor > 0)
    std::printf("start to window: %.1f ms, plain QMenu floor: %.1f ms, ratio %.1f\n", g_window * 1e3, g_floor * 1e3,
                g_window / g_floor);
  std::error_code ec;
  fs::remove_all(MenuFolder(), ec);
  benchmark::Shutdown();
  return 0;
}
