// Message look-ups, run-log lines and error-file lines per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/runlog.h"

namespace {

// A message file of 250 records (numbers 10, 17, 24, ...) in a fresh folder.
const std::string& Folder() {
  // The message file is written on the first call only, which Prepare makes before any timing
  // starts.
  static std::string folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("vtmsgbench" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<tMessageSource> messages;
    for (int i = 0; i < 250; ++i)
      messages.push_back({static_cast<uint16_t>(10 + 7 * i), "Message ~1 of the file ~2`second line"});
    std::string bytes, error;
    BuildErrorsFile(messages, bytes, error);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a look-up can read the file.
    std::ofstream(dir / "ERRORS.VTX", std::ios::binary) << bytes;
    // atexit takes a plain function without captured values, so the path is put together again
    // from the process number.
    std::atexit([] { std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                 ("vtmsgbench" + std::to_string(::getpid()))); });
    // Ends in a slash because callers append file names directly.
    return dir.string() + "/";
  }();
  return folder;
}

void Prepare() {
  SysDir = Folder();
  ProgramInfo.ProgramCode = "vtXX99  ";
  // Drops messages held from an earlier benchmark, so each one starts from the file in this
  // folder.
  ErrorsFile.Forget();
}

// Held in memory after the first read.
void BM_GetErrorText(benchmark::State& state) {
  Prepare();
  int32_t n = 0;
  for (auto _ : state) {
    // Odd values of n add 1 and so ask for a number between two records: n = 0 looks up 10, which
    // exists, and n = 1 looks up 18, which doesn't. Half of the look-ups are therefore misses.
    benchmark::DoNotOptimize(GetErrorText(10 + 7 * (n % 250) + (n & 1), "ACCOUNTS.DAT~DATA"));
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetErrorText)->Iterations(1000000);

// The literal way: the file read again for every look-up.
void BM_GetErrorTextFileEachTime(benchmark::State& state) {
  Prepare();
  int32_t n = 0;
  for (auto _ : state) {
    // Inside the timed loop on purpose, as the repeated reading is what is measured.
    ErrorsFile.Forget();
    benchmark::DoNotOptimize(GetErrorText(10 + 7 * (n % 250), "ACCOUNTS.DAT~DATA"));
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetErrorTextFileEachTime)->Iterations(20000);

void BM_ErrorMessage(benchmark::State& state) {
  Prepare();
  int32_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ErrorMessage(static_cast<uint16_t>(10 + 7 * (n++ % 250))));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ErrorMessage)->Iterations(1000000);

// Run-log message lines: the file is opened, appended to and closed per line.
void BM_LogWriteMessage(benchmark::State& state) {
  Prepare();
  CFKey = "BENCH";
  CompanyCode = "KW";
  ProgramInfo.RunFlags = kRunTurboMode;  // no "Files" trace line per open
  Log.Open(Folder() + "Log.VTX");
  for (auto _ : state) Log.WriteMessage("policy 0000012345 processed with 3 cessions");
  state.SetItemsProcessed(state.iterations());
  // Placed after the loop, so finishing the log isn't part of the time per line.
  Log.Finish("");
}
BENCHMARK(BM_LogWriteMessage)->Iterations(100000);

// Error-file lines (buffered), enabled writer, level 3.
void BM_ErrorObjectWriteLine(benchmark::State& state) {
  Prepare();
  ProgramInfo.RunFlags = kRunTurboMode;
  MessageOptions.CFDataPath = Folder();
  // None of the numbers passed to WriteLine below is in this list.
  MessageOptions.SuppressedMessages = "122;305;1002;";
  EngineMessageState.PolicyKeyText = "POL0000001";
  tErrorObject writer;
  writer.IsEnabled = true;
  for (auto _ : state) writer.WriteLine('E', 3, 24, 0, "Face=1,000,000", nullptr);
  // Runs after the timing has ended, so output still waiting in the buffer at that point isn't
  // counted.
  writer.Close();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ErrorObjectWriteLine)->Iterations(1000000);

void BM_ShowProcedureNameOff(benchmark::State& state) {
  // Clears the turbo flag that the earlier benchmarks leave in this shared field.
  ProgramInfo.RunFlags = 0;
  for (auto _ : state) ShowProcedureName("IN CF FindAndReadRecord");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowProcedureNameOff);

}  // namespace

BENCHMARK_MAIN();
