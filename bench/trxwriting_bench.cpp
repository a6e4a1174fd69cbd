// The transaction writer's record path: renewal transactions of a policy
// (one insured, a base coverage and a rider, two cessions each) written
// through WriteTransaction until VT_TRX_RECORDS X records (default
// 10,000,000) are in the transaction database, against writing the same
// number of bytes with write() in 64 KiB blocks in the same program. The
// coverage step here writes the X3 and each cession's X4/X5 pair (the
// pricing of the real coverage step is not part of this figure). Prints
// records and bytes per second, the ratio to the floor, and the time spent
// building the participation list per transaction.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/txwriter.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/participation.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"
#include "tools/enginehand/enginehand.h"

namespace {

// A value without a leading number reads as 0, and the writer loop then ends before its first
// transaction.
int64_t Target() {
  const char* v = std::getenv("VT_TRX_RECORDS");
  return v ? std::atoll(v) : 10000000;
}

// The path ends in a slash because file names are appended to it directly, as in Folder() +
// "floor.bin". The static keeps one string for the whole run.
std::string Folder() {
  static const std::string f = std::filesystem::temp_directory_path().string() + "/vt_trxwriting_bench/";
  return f;
}

// The policy tree lives in globals because the nodes are joined by plain pointers and the engine
// keeps using them after SetUpPolicy returns. The cessions at g_re[0] and g_re[1] belong to the
// first coverage, g_re[2] and g_re[3] to the second.
tPORecord g_po;
tRINode g_ri[2];
tRENode g_re[4];
tRiderRecord g_cover[2];
// Set by BM_WriterRenewals and read by BM_WriteFloor as the amount to write, so the writer has to
// run first. With 0 bytes the floor loop writes nothing.
int64_t g_bytes = 0;
int64_t g_records = 0;
double g_writerSeconds = 0, g_floorSeconds = 0, g_listSeconds = 0;
int64_t g_transactions = 0;

// Makes up an image for whatever key it is given, so no treaty file is needed. The name comes from
// the first two characters of the key: T1AA00001 gives "N-T1".
bool TreatyLookup(const std::string& key, tTreatyImage& image) {
  image = tTreatyImage{};
  image.SetText(kTYImageKey, key, 9);
  image.SetPrefixedText(kTYImageName, "N-" + key.substr(0, 2), 10);
  return true;
}

// SetUpPolicy installs this as the coverage step, so WriteTransaction reaches it through that
// hook. It relies on RI.Current standing on the coverage being written, since the cessions are
// taken from there and not from the rider argument. The X3 goes out before the loop, which puts it
// ahead of its cessions' records.
void Coverage(const tEngineRun&, tPolicyInHand& p, tTransactionState& t, tAllocationState&, tPricingState& pricing,
              tSelectionState&, const tRunInputs&, int, tRiderRecord* rider,
              const std::string& code, const std::string& reason, bool, int32_t date) {
  LoadTXCoverageView(t.TXBlocks.TXCoverage);
  N7TX.X3.ProcessData(t.TXBlocks, date, date, code, reason);
  N7TX.WriteX3();
  for (tRENode* c = RI.Current->Cessions; c; c = c->Next) {
    RE.Current = c;
    RE.LoadRecord(c);
    p.CurrentTrx.ShareCode = REReinsurer(c->Values);
    p.CurrentTrx.Amount1 = 50000;
    p.CurrentTrx.Amount2 = 49000;
    // The rider number makes the two coverages differ: 120.5 for the base (0) and 121.5 for the
    // rider (1).
    p.PremiumPieces.Pieces[0] = 120.5 + rider->RiderNumber;
    WriteCessionAmounts(p, t.TXBlocks, "", "", pricing.TrxFactors, true, false);
    SaveLastTransaction(p);
  }
}

// Builds the whole engine state from nothing: an emptied folder, the globals that would otherwise
// come from set-up files, and the policy tree. It runs again for each call of a benchmark that
// uses it, so it deletes whatever an earlier benchmark left in the folder. BM_WriteFloor doesn't
// call it and depends on the folder made here.
void SetUpPolicy() {
  auto& t = TransactionsInHand();
  std::filesystem::remove_all(Folder());
  std::filesystem::create_directories(Folder());
  platform::SetUi(platform::MakeUnattendedUi());
  TemporaryDirectory = Folder();
  ProgramInfo.ProgramCode = "vtRE01  ";
  ProgramInfo.Version = "D.45a";
  UserCode = "ABC";
  CF.Calc = tCFCalculatedType{};
  CF.Calc.TXDatabaseVersion = 4;
  CF.Used = tCFUsedType{};
  CF.Used.Text[kCFUsedDataPath] = Folder();
  CF.Used.Text[6] = "N\xFD--MMYY.VTX";
  CF.Record.assign(kCFRecordLength, ' ');
  CompanySetUp.CedingCompanyCode = "ZZ";
  PO.Header.Version = "015a";
  Xtr.PolicyNumberWidth = 25;
  StatusNumbers = DefaultStatusNumbers();
  t.TXBlocks.TXTreatyLookup = TreatyLookup;
  EnsureEngineStateConnected();
  ErrorObject.Close();
  ErrorObject.IsEnabled = false;
  PolicyKey = "BENCH00000000001";
  // T1AA00001 stands on both coverages, so four cessions carry three different treaty keys. The
  // ceding company is cut from positions 2 and 3 of the key, "AA" in this case.
  static const char* const keys[4] = {"T1AA00001", "T2BB00001", "T1AA00001", "T3CC00001"};
  for (int i = 0; i < 4; ++i) {
    g_re[i] = tRENode{};
    g_re[i].Values.CedingCompanyCode = std::string(keys[i]).substr(2, 2);
    g_re[i].Values.TreatyKey = keys[i];
    g_re[i].Values.Status[0] = 1;
    g_re[i].Values.Date47 = 20150301;
  }
  // The links are set after the loop because assigning a fresh tRENode clears Next.
  g_re[0].Next = &g_re[1];
  g_re[2].Next = &g_re[3];
  for (int i = 0; i < 2; ++i) {
    g_ri[i] = tRINode{};
    g_ri[i].KeyText = "BENCH " + std::to_string(i);
    g_ri[i].Values.Key.RiderNumber = static_cast<uint8_t>(i);
    RIFace(g_ri[i].Values) = 100000;
    g_ri[i].Cessions = &g_re[2 * i];
    g_cover[i] = tRiderRecord{};
    g_cover[i].RiderNumber = static_cast<uint8_t>(i);
    g_cover[i].Face = 100000;
  }
  g_ri[0].Next = &g_ri[1];
  g_cover[0].Next = &g_cover[1];
  g_po = tPORecord{};
  g_po.KeyText = "BENCH";
  g_po.Values.Key.PolicyNumber = PolicyKey;
  g_po.Values.Status[0] = 1;
  g_po.Coverages = &g_ri[0];
  PO.Head = PO.Current = &g_po;
  // Working receives the policy only now, once key, status and coverages are filled in, so it
  // matches the node in the list.
  PO.Working = g_po;
  InHand().BasePolicy = InHand().Rider = &g_cover[0];
  InstallCoverageStep(t, Coverage);
}

// Writes whole transactions until the target is reached, so the final count can pass it by part of
// a transaction. The clock starts after the database is opened and stops before it is closed,
// which leaves both out of the figure.
void BM_WriterRenewals(benchmark::State& state) {
  auto& t = TransactionsInHand();
  SetUpPolicy();
  const int64_t target = Target();
  for (auto _ : state) {
    if (!N7TX.OpenTXFiles(true, false, 20150331)) {
      state.SkipWithError("cannot create the transaction database");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    int64_t records = 0;
    int year = 1;
    while (records < target) {
      // The policy totals must start at zero for each transaction because the record count below
      // adds them up. Otherwise the records of earlier transactions would be counted again.
      N7TX.X9.ClearPolicyTotals();
      N7TX.BeginPolicy();
      N7TX.SavePolicyCheckpoint(N7TX.PolicyCheckpoint);
      InHand().PolicyErrorLevel = 0;
      WriteTransaction(t, "RP1", year, "RL", "RL", false, 1.0, 1, 20150331);
      // CountX4 is doubled because each X4 is written with an X5. With 2 X3 and 4 X4 this adds 10,
      // besides the X2 count.
      records += N7TX.X9.Policy.CountX2 + N7TX.X9.Policy.CountX3 + 2 * N7TX.X9.Policy.CountX4;
      ++g_transactions;
      // Runs through 1 to 100 and then starts over: 100 % 100 + 1 is 1.
      year = year % 100 + 1;
    }
    g_writerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_records = records;
    g_bytes = static_cast<int64_t>(std::filesystem::file_size(Folder() + N7TX.CurrentFileName));
    N7TX.CloseFiles();
  }
  state.counters["records/s"] = static_cast<double>(g_records) / g_writerSeconds;
  state.counters["bytes/s"] = static_cast<double>(g_bytes) / g_writerSeconds;
}

// The time covers open, the writes and close. There is no fsync, so this is the cost of handing
// the bytes to the kernel, not of getting them onto the disk.
void BM_WriteFloor(benchmark::State& state) {
  const std::string path = Folder() + "floor.bin";
  std::string block(64 * 1024, 'x');
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
      state.SkipWithError("cannot create the floor file");
      return;
    }
    int64_t left = g_bytes;
    while (left > 0) {
      // The last block is cut to what is left: 100,000 bytes go out as 65,536 and 34,464.
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
      if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
      left -= static_cast<int64_t>(n);
    }
    ::close(fd);
    g_floorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["bytes/s"] = static_cast<double>(g_bytes) / g_floorSeconds;
}

// Times building the list together with disposing of it, which keeps lists from piling up over the
// iterations. The library may call this several times with growing iteration counts, and
// g_listSeconds keeps the mean of the last call.
void BM_ParticipationList(benchmark::State& state) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  SetUpPolicy();
  int64_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    IdentifyAllReinsurers(policy, allocation, PricingInHand(), SelectionInHand(), "RL");
    DisposeReinsurerList(policy, allocation, InHand().RP0);
    ++n;
  }
  g_listSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / std::max<int64_t>(n, 1);
}

}  // namespace

// One iteration is enough because a single pass already writes the full target. Benchmarks run in
// the order they are registered, which gives the floor its byte count and its folder.
BENCHMARK(BM_WriterRenewals)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParticipationList);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both times must be set before they are divided; a command-line filter can leave either
  // benchmark out.
  if (g_writerSeconds > 0 && g_floorSeconds > 0) {
    std::printf("X records written: %lld in %lld transactions, %lld bytes\n", static_cast<long long>(g_records),
                static_cast<long long>(g_transactions), static_cast<long long>(g_bytes));
    std::printf("writer: %.0f records/s, %.1f MB/s; write() floor: %.1f MB/s; writer / floor time: %.1f\n",
                g_records / g_writerSeconds, g_bytes / g_writerSeconds / 1e6, g_bytes / g_floorSeconds / 1e6,
                g_writerSeconds / g_floorSeconds);
  }
  if (g_listSeconds > 0)
    std::printf("participation list per transaction (2 coverages, 4 cessions): %.2f us\n", g_listSeconds * 1e6);
  std::filesystem::remove_all(Folder());
  return 0;
}
