// Reading menu files: 20 nested menu files of 255 items each (written by
// tools/menugen.py under the temporary folder), read with the main menu's
// reader and every record's parameters expanded, against reading the same
// files line by line with std::getline (the floor). The ratio is printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/globals.h"
#include "files/globalfiles.h"
#include "platform/ui.h"
#include "programs/vtre05/menufiles.h"
#include "records/zipcontrol.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = VT_SOURCE_DIR;

fs::path MenuFolder() {
  static fs::path dir;
  if (dir.empty()) {
    dir = fs::temp_directory_path() / ("vtre05bench." + std::to_string(::getpid()));
    fs::create_directories(dir / "Menus");
    const std::string command = "python3 '" + (kSourceRoot / "tools/menugen.py").string() + "' nested '" +
                                (dir / "Menus").string() + "' 20 255";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "menugen.py failed\n");
  }
  return dir;
}

double g_reader = 0, g_floor = 0;

void ReadAllMenus() {
  ClearMenus();
  InitializeMenus("Menu00.mnu");
  // Each file's first item names the next file in its fourth word.
  for (MenuRecord* r = MenuList.First; r; r = r->Next) {
    if (r->ProgramName[0] == '#') {
      std::string name = SkipParameterWords(4, r->Parameters);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      InitializeMenus(name);
    }
  }
  for (MenuRecord* r = MenuList.First; r; r = r->Next) {
    std::string parameters = r->Parameters;
    ExpandMenuMacros(parameters, kMacroTextLength, r);
    benchmark::DoNotOptimize(parameters);
  }
}

void BM_MenuReader(benchmark::State& state) {
  MasterDirectory = MenuFolder().string() + "/";
  CompanyCode = ".";  // no company file to look the name up in
  UserCode = "ABC";
  CFKey = "CF1";
  UserLevel = '4';
  ZipPresenceCode = 2;
  auto start = std::chrono::steady_clock::now();
  int64_t n = 0;
  for (auto _ : state) {
    ReadAllMenus();
    ++n;
  }
  g_reader = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
  state.counters["records"] = static_cast<double>(MenuList.Count);
}
BENCHMARK(BM_MenuReader)->Unit(benchmark::kMillisecond);

void BM_GetlineFloor(benchmark::State& state) {
  const fs::path dir = MenuFolder() / "Menus";
  auto start = std::chrono::steady_clock::now();
  int64_t n = 0;
  for (auto _ : state) {
    size_t lines = 0;
    for (int k = 0; k < 20; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "Menu%02d.mnu", k);
      std::ifstream in(dir / name, std::ios::binary);
      std::string line;
      while (std::getline(in, line)) ++lines;
    }
    benchmark::DoNotOptimize(lines);
    ++n;
  }
  g_floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
}
BENCHMARK(BM_GetlineFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  CreateGlobalFileObjects();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_floor > 0)
    std::printf("menu reading: %.3f ms, getline floor: %.3f ms, ratio %.1f\n", g_reader * 1e3, g_floor * 1e3,
                g_reader / g_floor);
  std::error_code ec;
  fs::remove_all(MenuFolder(), ec);
  benchmark::Shutdown();
  return 0;
}
