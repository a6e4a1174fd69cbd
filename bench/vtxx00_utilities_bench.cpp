// The file manager's key utilities on a 1,000,000-key policy file pair
// (392-byte records, 25-byte checked keys, the tree rebuilt balanced once
// before the runs), through their forms (offscreen):
//   Technical Information: page 0 shown, the last page shown;
//   Copy Records from another File: 10,000 records of a 10,000-key source
//   under the same key names, no stamp (the tree rebuilt whenever the list
//   of keys reaches a multiple of 100 entries, bytes as the literal
//   algorithm writes them)       vs SQLite INSERT ... SELECT of the same
//                                   10,000 rows into a million-row table
//                                   keyed by its primary key, in this program;
//   Delete Records from File: 10,000 of the first block's keys
//                                vs SQLite DELETE of 10,000 keys of that table.
// The ratios are printed at the end.
//
//   vtxx00_utilities_bench [--keys=N] [--copies=N] [google benchmark options]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QItemSelection>
#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/globals.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00/utilityforms.h"
#include "vtxx00_bulkfile.h"

namespace {

size_t g_keys = 1000000;
size_t g_copies = 10000;
constexpr size_t kDeletes = 10000;

std::string g_dir;
vtbench::tSeconds g_seconds;

// The copy form's answers: the source file, then the buttons in order.
class BenchUi : public platform::Ui {
 public:
  std::string file;
  std::deque<platform::Button> buttons;
  platform::UiMode Mode() const override { return platform::UiMode::Scripted; }
  platform::Button MessageBox(platform::MsgType, unsigned offered, const std::string&, const std::string&) override {
    platform::Button b = platform::SafeAnswer(offered);
    if (!buttons.empty()) {
      if (offered & buttons.front()) b = buttons.front();
      buttons.pop_front();
    }
    return b;
  }
  bool InputBox(const std::string&, const std::string&, std::string&) override { return false; }
  bool PasswordBox(const std::string&, const std::string&, std::string&) override { return false; }
  int PickList(const std::string&, const std::vector<std::string>&) override { return -1; }
  bool OpenFileDialog(const std::string&, const std::string&, const std::string&, std::string& path) override {
    path = file;
    return !file.empty();
  }
  bool FontDialog(const std::string&, platform::FontSpec&) override { return false; }
};
BenchUi* g_ui = nullptr;

void OpenTarget() {
  KeyIndex.CloseFiles();
  KeyIndex.Template = {vtbench::kBulkRecordLength, true, 0};
  KeyIndex.ReadOnlyMode = false;
  if (!KeyIndex.OpenFile(g_dir + "/PO")) std::abort();
}

void TechnicalInformation(benchmark::State& state, bool lastPage) {
  for (auto _ : state) {
    state.PauseTiming();
    OpenTarget();
    TfrmTechnicalInformation form(KeyIndex);
    form.resize(696, 480);
    form.show();
    const int page = lastPage ? form.PageCount() - 1 : 0;
    state.ResumeTiming();
    form.DisplayPage(page);
    state.PauseTiming();
    if (form.Rows().empty()) state.SkipWithError("no rows shown");
    state.ResumeTiming();
  }
}
void FirstPage(benchmark::State& state) { TechnicalInformation(state, false); }
void LastPage(benchmark::State& state) { TechnicalInformation(state, true); }

void CopyRecords(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    OpenTarget();
    // As the menu command leaves it: the key list emptied, then grown by
    // the copy, the tree rebuilt at every 100th entry.
    KeyIndex.List.Clear();
    KeyIndex.HasList = true;
    const int32_t before = KeyIndex.KeyCount();
    g_ui->file = g_dir + "/source/PO";
    g_ui->buttons = {platform::btnYes, platform::btnNo};
    state.ResumeTiming();
    TfrmCopyRecordsFromFile form(KeyIndex);
    if (!form.Prepare()) state.SkipWithError("the source was not opened");
    form.List()->selectAll();
    form.ButtonClick();
    form.ButtonClick();
    state.PauseTiming();
    if (KeyIndex.KeyCount() != before + static_cast<int32_t>(g_copies)) state.SkipWithError("not every record copied");
    state.ResumeTiming();
  }
}

void DeleteRecords(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    OpenTarget();
    const int32_t before = KeyIndex.KeyCount();
    TfrmDeleteRecords form(KeyIndex);
    QItemSelection every;
    for (int i = 0; i < form.List()->count() && i < static_cast<int>(2 * kDeletes); i += 2)
      every.select(form.List()->model()->index(i, 0), form.List()->model()->index(i, 0));
    form.List()->selectionModel()->select(every, QItemSelectionModel::Select);
    state.ResumeTiming();
    form.ButtonClick();
    form.ButtonClick();
    state.PauseTiming();
    if (KeyIndex.KeyCount() != before - static_cast<int32_t>(kDeletes)) state.SkipWithError("not every key deleted");
    state.ResumeTiming();
  }
}

// ---- the same work in SQLite ---------------------------------------------------------

sqlite3* g_db = nullptr;

void Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(g_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
    std::abort();
  }
}

// A table of `count` rows (entries first ..) keyed by the key text.
void FillTable(const char* table, size_t first, size_t count, uint64_t seed) {
  std::string sql = std::string("INSERT INTO ") + table + " VALUES(?, ?)";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(g_db, sql.c_str(), -1, &st, nullptr);
  std::mt19937_64 rng(seed);
  Exec("BEGIN");
  for (size_t i = first; i < first + count; ++i) {
    const std::string k = vtbench::BulkKeyText(rng, i).substr(0, vtbench::kBulkKeySize);
    const std::string r = vtbench::BulkRecord(i);
    sqlite3_bind_blob(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  Exec("COMMIT");
  sqlite3_finalize(st);
}

void SqliteInsertSelect(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Exec("DELETE FROM r WHERE key IN (SELECT key FROM src)");
    state.ResumeTiming();
    Exec("INSERT INTO r SELECT key, rec FROM src");
  }
}

void SqliteDelete(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Exec("INSERT OR IGNORE INTO r SELECT key, rec FROM gone");
    state.ResumeTiming();
    Exec("DELETE FROM r WHERE key IN (SELECT key FROM gone)");
  }
}

bool MakeFiles() {
  std::filesystem::create_directories(g_dir + "/source");
  if (!vtbench::MakeBulkPolicyFile(g_dir + "/", 0, g_keys, 42, nullptr)) return false;
  if (!vtbench::MakeBulkPolicyFile(g_dir + "/source/", g_keys, g_copies, 7, nullptr)) return false;
  OpenTarget();
  const bool built = KeyIndex.Rebalance();
  KeyIndex.CloseFiles();
  if (!built) return false;
  sqlite3_open((g_dir + "/rows.db").c_str(), &g_db);
  Exec("PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;");
  Exec("CREATE TABLE r(key BLOB PRIMARY KEY, rec BLOB); CREATE TABLE src(key BLOB, rec BLOB);");
  Exec("CREATE TABLE gone(key BLOB, rec BLOB);");
  FillTable("r", 0, g_keys, 42);
  FillTable("src", g_keys, g_copies, 7);
  Exec("INSERT INTO gone SELECT key, rec FROM r WHERE rowid % 2 = 0 LIMIT 10000");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--keys=", 7) == 0) g_keys = std::strtoull(argv[i] + 7, nullptr, 10);
    else if (std::strncmp(argv[i], "--copies=", 9) == 0) g_copies = std::strtoull(argv[i] + 9, nullptr, 10);
    else args.push_back(argv[i]);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char tmpl[] = "/tmp/vtxx00utilitiesbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  TemporaryDirectory = g_dir + "/";
  platform::EnsureApplication();
  auto ui = std::make_unique<BenchUi>();
  g_ui = ui.get();
  platform::SetUi(std::move(ui));
  if (!MakeFiles()) {
    std::fprintf(stderr, "cannot make the bench files\n");
    std::filesystem::remove_all(g_dir);
    return 1;
  }
  vtbench::RegisterOnce("technical information page 0", FirstPage);
  vtbench::RegisterOnce("technical information last page", LastPage);
  vtbench::RegisterOnce("copy records, same names", CopyRecords);
  vtbench::RegisterOnce("sqlite insert select", SqliteInsertSelect);
  vtbench::RegisterOnce("delete records", DeleteRecords);
  vtbench::RegisterOnce("sqlite delete", SqliteDelete);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  vtbench::SecondsReporter reporter(g_seconds);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%zu keys, %zu records copied, %zu keys deleted; key utilities / SQLite:\n", g_keys, g_copies, kDeletes);
  vtbench::PrintRatios(g_seconds, {
      {"copy records, same names", "sqlite insert select"},
      {"delete records", "sqlite delete"},
  });
  KeyIndex.CloseFiles();
  sqlite3_close(g_db);
  platform::SetUi(nullptr);
  std::filesystem::remove_all(g_dir);
  return 0;
}
