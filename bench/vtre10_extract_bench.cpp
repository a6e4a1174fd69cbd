// The viewer's "Create Extract file" over a large statement: 1,000,000
// policies of 3 coverages (4,000,002 records) of a binary transaction file
// into an extract of 250-byte records, against an awk program that writes
// the same number of 250-byte records from the text form of the same
// statement, in the same run. The viewer's extract object reads every
// record back after writing it, as in the program. Printed: both times,
// their ratio and the viewer's records per second.
//
// The statements are written with the suite's statement writer (a header,
// one policy, the trailer) and their policy records repeated byte for byte;
// they lie in a folder under the temporary folder, removed at the end.
// VT_BENCH_POLICIES changes the number of policies.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_run.h"
#include "core/globals.h"
#include "files/cfrecord.h"
#include "platform/ui.h"
#include "programs/vtre10/extractwriter.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soavl.h"

namespace {

namespace fs = std::filesystem;
using vtbench::Clock;
using vtbench::Seconds;

long Policies() { return vtbench::PoliciesFromEnvironment(); }

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path f = vtbench::ScratchFolder("vtre10-extract-bench-");
    fs::create_directories(f / "KW");
    return f;
  }();
  return folder;
}

int Run(const std::vector<std::string>& argv) { return vtbench::RunProgram(argv, false); }

// One policy of three coverages with the suite's writer; the record length.
size_t WriteSmall(const std::string& name) {
  SOAOptions.DataPath = Folder().string() + "/";
  SOAOptions.TransactionFileVersion = 2;
  SOAOptions.LineEnds = true;
  tN7SOATXClass tx;
  if (!tx.OpenTXFiles(true, false, 0, name)) std::abort();
  tx.WriteT1();
  tx.T2->Data.PolicyNumber = "P000000001";
  tx.T2->Data.Name = {"MARY", "Q", "SURNAME", "JR"};
  tx.T2->Data.Birthdate = 19600229;
  tx.WriteT2();
  for (int i = 0; i < 3; ++i) {
    tx.T3->Data.PolicyNumber = "P000000001";
    tx.T3->Data.CoverageSequenceNumber = static_cast<uint8_t>(i + 1);
    tx.T3->Data.DirectFaceAmount = 100000 + i;
    tx.T3->Data.ReinsuredFaceAmount = 50000 + i;
    tx.T3->Data.ModalGrossStandardPremium = 12345;
    tx.T3->Data.PolicyDate = 20100101;
    tx.T3->Data.PlanCode = "PLANA";
    tx.T3->Data.TransactionCode = "RN";
    tx.WriteT3();
  }
  tx.WriteT9();
  const size_t length = tx.RecordLength();
  tx.CloseFile();
  return length;
}

// The header, `policies` times the policy records of the small statement,
// the trailer. The text form's records are its lines.
void WriteLarge(const std::string& small, const std::string& large, long policies) {
  WriteSmall(small);
  std::ifstream in(Folder() / small, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t length = bytes.size() / 6;  // header, insured, 3 coverages, trailer
  const std::string header = bytes.substr(0, length);
  const std::string policy = bytes.substr(length, 4 * length);
  const std::string trailer = bytes.substr(bytes.size() - length);
  std::ofstream out(Folder() / large, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::string block;
  for (int i = 0; i < 256; ++i) block += policy;
  long written = 0;
  for (; written + 256 <= policies; written += 256) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  for (; written < policies; ++written) out.write(policy.data(), static_cast<std::streamsize>(policy.size()));
  out.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
  if (!out) std::abort();
}

void Prepare() {
  if (!fs::exists(Folder() / "TXBX0314.VTX")) WriteLarge("TXBS0314.VTX", "TXBX0314.VTX", Policies());
  if (!fs::exists(Folder() / "TXTX0314.SOA")) WriteLarge("TXTS0314.SOA", "TXTX0314.SOA", Policies());
  std::ofstream(Folder() / "KW/SetUp.CNF") << "INPUT EXTRACT    BENCH.XTR\r\nKWRE10 EXTRACT   250\r\n";
  fs::copy_file(fs::path(VT_BUILT_FROM) / "tests/data/vtre10/extract/EXTRACT.cnf", Folder() / "KW/EXTRACT.cnf",
                fs::copy_options::overwrite_existing);
  CurrDir = Folder().string() + "/";
  CompanyCode = "KW";
  SystemCode = "TST";
  ExtractOption = true;
  platform::SetUi(platform::MakeUnattendedUi());
  RegisterValuationCodec(&SOAVL);
  SOA.CloseFile();
  SOAOptions.DataPath = Folder().string() + "/";
  SOAFileName = (Folder() / "TXBX0314.VTX").string();
  if (!SOA.OpenFile(false, SOAFileName)) std::abort();
  InitialiseGroupList();
}

void CreateExtract250(benchmark::State& state) {
  Prepare();
  const std::string awk =
      "substr($0,1,2)==\"T2\" { printf \"%-248.248s\\r\\n\", $0 > \"" + (Folder() / "AWK.XTR").string() + "\" }";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    fs::remove(Folder() / "KW/BENCH.XTR");
    const auto a = Clock::now();
    CreateExtractFile();
    const auto b = Clock::now();
    Run({"awk", awk, (Folder() / "TXTX0314.SOA").string()});
    const auto c = Clock::now();
    if (fs::file_size(Folder() / "KW/BENCH.XTR") != static_cast<uintmax_t>(Policies()) * 250 ||
        fs::file_size(Folder() / "AWK.XTR") != static_cast<uintmax_t>(Policies()) * 250)
      state.SkipWithError("the extracts do not hold one 250-byte record per policy");
    ours += Seconds(a, b);
    theirs += Seconds(b, c);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["policies"] = static_cast<double>(Policies());
  state.counters["viewer_s"] = ours / n;
  state.counters["awk_s"] = theirs / n;
  state.counters["ratio"] = ours / theirs;
  state.counters["records_per_s"] = static_cast<double>(Policies()) / (ours / n);
}

// The part of the run that reads the statement: the group reads alone.
void GroupReadsAlone(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    int64_t n = 1, groups = 0;
    const int64_t count = SOA.RecordCount();
    while (count > n) {
      ReadPolicyGroup(n);
      const int64_t next = SOA.CurrentRecord();
      n = (count > next && GroupList.Used > 1) ? next - 1 : next;
      ++groups;
    }
    benchmark::DoNotOptimize(groups);
  }
}

BENCHMARK(CreateExtract250)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(GroupReadsAlone)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SOA.CloseFile();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return 0;
}
