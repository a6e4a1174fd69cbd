// Policy assembly over generated in-force files: N policies (base and two
// riders, three cessions each; N = VT_ASSEMBLY_POLICIES, default 100,000)
// written through the PO, RI and RE writers, then every policy assembled
// (GetPORecords and ReadRIRERecords, the lists released), against reading
// the same rows by key from a SQLite database of the same records in the
// same program. Prints policies per second for both and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/companysetup.h"
#include "files/extractview.h"
#include "files/newfiles.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/extract.h"
#include "reinsurance/assembly.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/policyreset.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "tools/enginehand/enginehand.h"

namespace {

int Policies() {
  const char* n = std::getenv("VT_ASSEMBLY_POLICIES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

// Ends in a slash because callers append file and folder names directly. Setup and BM_Assembly
// delete this whole folder, so nothing else may be kept in it.
std::string Root() {
  static const std::string f = std::filesystem::temp_directory_path().string() + "/vt_assembly_bench/";
  return f;
}

// Ten characters, for example P000000042 for 42. WriteBook and AssembleAll both build the number
// here, so the policies asked for are the ones written.
std::string PolicyNumber(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "P%09d", i);
  return text;
}

// Used for writing and for assembling alike; the two must match for the records to be found.
tKeySuffix Suffix0() {
  tKeySuffix s;
  FormatKeySuffix(s, false);
  return s;
}

struct tRows {
  // Parallel lists: keys[i] belongs to images[i], so the two are always appended together.
  std::vector<std::string> keys, images;
};

void Setup() {
  // Starts from an empty folder, so records of an earlier run cannot mix with the new book. The
  // company folder must exist before the files are created in it.
  std::filesystem::remove_all(Root());
  std::filesystem::create_directories(Root() + "AB");
  CurrDir = Root();
  MasterDirectory = Root();
  SysDir = Root() + "sys/";
  TemporaryDirectory = Root();
  CompanyCode = "AB";
  UserCode = "ABC";
  ProgramInfo.ProgramCode = "vtRE01";
  ProgramInfo.RunFlags = kRunTurboMode;
  ExtractView = tExtractView{};
  EnsureEngineStateConnected();
  CompanySetUp.CedingCompanyCode = "AB";
  for (const char* type : {"PO", "RI", "RE"}) {
    tIdxFile data, keys;
    tIndexHeader header;
    const uint8_t keyLength = type[1] == 'O' ? 25 : type[1] == 'I' ? 26 : 27;
    const uint16_t length = type[1] == 'O' ? 392 : type[1] == 'I' ? 258 : 212;
    CreateEmptyExternalFile(data, keys, header, type, "C:" + Root() + "AB/", keyLength, length, "015a", "");
  }
  PO.OpenPOFile("PO", "", true, true);
  RI.OpenRIFile("RI", "", true, true);
  RE.OpenREFile("RE", "", true, true);
}

// Writes the book and keeps every stored record with its key.
void WriteBook(int n, tRows& rows) {
  const tKeySuffix s = Suffix0();
  for (int i = 0; i < n; ++i) {
    // Releases the previous policy's records, so the lists hold one policy at a time and the walk
    // below collects just that policy.
    PO.ReclaimMemory(PO.Head);
    const std::string policy = PolicyNumber(i);
    PO.FindOrReadRecord(policy, s, false);
    PO.LoadCurrent();
    tPODecodedValues& v = PO.Working.Values;
    v.Date1 = v.Date2 = 20100316;
    v.Status[0] = 1;
    // Two bits for two riders, matching r = 1 and r = 2 below; r = 0 is the base coverage.
    SetPORiderMask(v, 0b11);
    PO.EncodeRecord(*PO.Current);
    for (uint8_t r = 0; r < 3; ++r) {
      RI.FindOrReadRecord(policy, s, r, false);
      tRIDecodedValues& c = RI.Working.Values;
      c.Status[0] = 1;
      SetRIPlanCode(c, r == 0 ? "BASE" : "RIDER" + std::to_string(r));
      RIFace(c) = 300000;
      RIAmountAtRisk(c) = 290000;
      RIRatingFactor(c) = 1000;
      // Must agree with the cession loop below, which writes numbers 1 to 3. Their ceded amounts,
      // 3 x 100000, add up to the face of 300000.
      RICessionCount(c) = 3;
      RI.EncodeRecord();
      for (uint8_t e = 1; e <= 3; ++e) {
        RE.FindOrReadRecord(policy, s, r, e, false);
        tREDecodedValues& x = RE.Working.Values;
        // The first cession carries the ceding company's own code AB; the others go to R2 and R3.
        REReinsurer(x) = e == 1 ? "AB" : "R" + std::to_string(e);
        x.Status[0] = 1;
        x.CededAmount = 100000;
        REAmountAtRisk(x) = 96000;
        RE.EncodeRecord(false);
      }
    }
    // The work above moved through the list, so the current record is set back to the head before
    // writing.
    PO.Current = PO.Head;
    PO.WriteChanged(false, true);
    // Keys and images are taken after the write and before the next release. A policy gives 1 + 3
    // + 9 = 13 records, so 100,000 policies keep 1,300,000 in memory for the SQLite side.
    for (tPORecord* p = PO.Head; p; p = p->Next) {
      rows.keys.push_back(p->KeyText);
      rows.images.push_back(p->Image);
      for (tRINode* c = p->Coverages; c; c = c->Next) {
        rows.keys.push_back(c->KeyText);
        rows.images.push_back(c->Image);
        for (tRENode* e = c->Cessions; e; e = e->Next) {
          rows.keys.push_back(e->KeyText);
          rows.images.push_back(e->Image);
        }
      }
    }
  }
  PO.ReclaimMemory(PO.Head);
}

double AssembleAll(int n) {
  auto& policy = InHand();
  auto& pricing = PricingInHand();
  auto& inputs = RunInputs();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    Xtr.V.PolicyKey = PolicyNumber(i);
    Xtr.V.KeyParts = Suffix0();
    Xtr.V.StatusRecord[0] = 1;
    // Each policy starts from a new base coverage, to which the reads attach the riders;
    // ReleaseMemory ends the round before the next one is created.
    InHand().BasePolicy = InHand().Rider = new tRiderRecord;
    GetPORecords(Engine(), InHand(), SelectionInHand(), RunInputs());
    ReadRIRERecords(Engine(), InHand(), SelectionInHand(), TransactionsInHand(), RunInputs(), false);
    // The base must be followed by two riders. The tests run left to right, so the second Next is
    // followed only when the first exists. A policy that fails ends the program, so a partly
    // assembled book yields no time.
    if (InHand().PolicyState.NotInforce || !InHand().BasePolicy->Next || !InHand().BasePolicy->Next->Next) {
      std::fprintf(stderr, "policy %d not assembled\n", i);
      std::exit(1);
    }
    ReleaseMemory(policy, pricing, inputs);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double SqliteAll(const tRows& rows) {
  sqlite3* db = nullptr;
  const std::string path = Root() + "inforce.db";
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  // WITHOUT ROWID keeps the record in the primary key's own tree, so a read by key needs a single
  // search.
  sqlite3_exec(db, "CREATE TABLE inforce(key BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO inforce VALUES(?, ?)", -1, &insert, nullptr);
  for (size_t i = 0; i < rows.keys.size(); ++i) {
    // Static binding avoids a copy: rows outlives both statements and is not changed while they
    // run.
    sqlite3_bind_blob(insert, 1, rows.keys[i].data(), static_cast<int>(rows.keys[i].size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, rows.images[i].data(), static_cast<int>(rows.images[i].size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT rec FROM inforce WHERE key = ?", -1, &select, nullptr);
  size_t bytes = 0;
  // The clock starts after the load and the prepare, so only the reads by key count.
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < rows.keys.size(); ++i) {
    sqlite3_bind_blob(select, 1, rows.keys[i].data(), static_cast<int>(rows.keys[i].size()), SQLITE_STATIC);
    // The size must be asked for before the reset, which ends access to the row.
    if (sqlite3_step(select) == SQLITE_ROW) bytes += static_cast<size_t>(sqlite3_column_bytes(select, 0));
    sqlite3_reset(select);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sqlite3_finalize(select);
  sqlite3_close(db);
  // Only a warning; the time is still returned and used in the ratio.
  if (bytes == 0) std::fprintf(stderr, "no rows read from SQLite\n");
  return seconds;
}

void BM_Assembly(benchmark::State& state) {
  const int n = Policies();
  Setup();
  tRows rows;
  // Writing the book is outside the timed loop. rows carries the same records over to SqliteAll.
  WriteBook(n, rows);
  double assembly = 0, sqlite = 0;
  for (auto _ : state) {
    assembly = AssembleAll(n);
    sqlite = SqliteAll(rows);
  }
  state.counters["policies"] = n;
  // The printed figures come from the two functions' own clocks. The time on the benchmark's
  // console line also includes loading the SQLite database.
  std::printf("assembly: %d policies (%zu records) in %.2f s = %.0f policies/s\n", n, rows.keys.size(), assembly,
              n / assembly);
  std::printf("sqlite:   the same rows by key in %.2f s = %.0f policies/s\n", sqlite, n / sqlite);
  // Above 1 the assembly took longer than the reads by key.
  std::printf("ratio assembly / sqlite time: %.2f\n", assembly / sqlite);
  // The files are closed before their folder is removed.
  PO.CloseExternalFile();
  RI.CloseExternalFile();
  RE.CloseExternalFile();
  std::filesystem::remove_all(Root());
}
// Keep this at one iteration: SqliteAll creates its table in a folder that only Setup clears, and
// Setup runs before the loop.
BENCHMARK(BM_Assembly)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
