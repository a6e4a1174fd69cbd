// The file manager's window on a 1,000,000-key policy file pair (392-byte
// records, 25-byte checked keys), offscreen:
//   the first block of keys shown (template, open, 20,000 keys, the list
//   painted) and the whole key list loaded and painted
//                          vs a QStringListModel filled with the same million
//                             display texts in the same kind of list view;
//   the memory each adds to the process;
//   Search for Key, worst case (a text no key holds: both passes over the
//   million nodes)         vs SQLite running LIKE '%text%' over the same keys.
//
//   vtxx00_window_bench [--keys=N] [google benchmark options]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/globals.h"
#include "core/startup.h"
#include "files/companysetup.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00/lib/recordtemplate.h"
#include "programs/vtxx00/mainform.h"
#include "programs/vtxx00/vtxx00.h"

namespace {

// Builds a key file pair and a template in a temporary directory, then drives the real main form
// over them and times a plain Qt list view and an SQLite scan on the same texts. StartWindow gives
// each form benchmark a new window with closed files, and Paint makes the drawing part of the
// measured work. The benchmarks depend on their order: WholeListShown leaves the display texts in
// g_texts, and StringListModel and SqliteLike work from that copy. Times and memory figures
// collect in globals that main prints at the end.
size_t g_keys = 1000000;
constexpr uint16_t kRecordLength = 392;
constexpr uint8_t kKeySize = 25;
std::string g_dir;
vtbench::tSeconds g_seconds;
std::map<std::string, double> g_megabytes;
// Stays empty when the whole-list benchmark is filtered out, and the comparisons then run on no
// texts.
std::vector<std::string> g_texts;  // the display texts, for the comparisons

// The second number in statm counts resident pages, taken here as 4096 bytes each: 25600 pages
// give 100 MB.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Twelve random characters, then an eight-digit number, then four spaces. The number for i = 5 is
// 10000005, and since it always starts at position 12, two different entries cannot get the same
// text even if their random parts agree.
std::string KeyText(std::mt19937_64& rng, size_t i) {
  static const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string t(24, ' ');
  for (size_t j = 0; j < 12; ++j) t[j] = letters[rng() % 36];
  std::string n = std::to_string(10000000 + i);
  t.replace(12, n.size(), n);
  return t;
}

// Writes nodes and records in batches, and the header last, when the final counts and positions
// are known. The directory data/01 must exist before the call. Positions are stored in 32 bits,
// which limits the 392-byte records to roughly 5.4 million keys.
bool MakeBulkFile() {
  tIdxFile data, keys;
  tIndexHeader h;
  if (!CreateEmptyExternalFile(data, keys, h, "PO", "C:" + g_dir + "/data/01/", kKeySize, kRecordLength, "015a", ""))
    return false;
  std::mt19937_64 rng(42);
  std::string nodes, records;
  int64_t nodePos = h.HeaderLength, dataPos = h.HeaderLength;
  for (size_t i = 0; i < g_keys; ++i) {
    std::string stored = EncodeKey(KeyText(rng, i), h).substr(0, kKeySize);
    // The key must be exactly kKeySize bytes: a shorter one would shrink the node in the replace
    // below and shift everything after it.
    stored.resize(kKeySize, ' ');
    std::string node(h.NodeSize, '\0');
    node.replace(0, kKeySize, stored);
    // The record is not appended yet, so the file position of the batch plus the bytes already
    // waiting is where it will start. The third record of a batch lies 784 bytes after dataPos.
    // The node bytes after this position stay zero.
    PutInt32LE(reinterpret_cast<uint8_t*>(node.data()) + kKeySize,
               static_cast<int32_t>(dataPos + static_cast<int64_t>(records.size())));
    nodes += node;
    records += std::string(kRecordLength, static_cast<char>('A' + i % 26));
    // Flushes every 20000 records (7,840,000 bytes), and at the last key whatever is left of a
    // shorter batch.
    if (records.size() >= 20000u * kRecordLength || i + 1 == g_keys) {
      if (!keys.WriteAt(nodePos, nodes.data(), nodes.size()) || !data.WriteAt(dataPos, records.data(), records.size()))
        return false;
      nodePos += static_cast<int64_t>(nodes.size());
      dataPos += static_cast<int64_t>(records.size());
      nodes.clear();
      records.clear();
    }
  }
  h.NumberOfKeys = static_cast<int32_t>(g_keys);
  // The first node written is named as the top of the tree. The two Last locations are the
  // positions just past the final node and the final record.
  h.TreeTop = h.HeaderLength;
  h.LastKeyLocation = static_cast<int32_t>(nodePos);
  h.LastDataLocation = static_cast<int32_t>(dataPos);
  return WriteHeader(h, data, keys);
}

bool MakeTemplate() {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the command reads it. The 25 and 392 in the text must agree with kKeySize and
  // kRecordLength.
  std::ofstream(g_dir + "/po.txt") << "header PO 015a .IDX 25 392\nfield 0 0 2 12 1 20 20 30 | Name:\n";
  // Needs python3 and the source tree the program was built from. The result goes to g_dir, which
  // StartWindow sets as the system and master directory.
  std::string command = "python3 '" + std::string(VT_BUILT_FROM) + "/tools/vttgen.py' '" + g_dir + "/po.txt' '" + g_dir +
                        "/PO.xxx'";
  return std::system(command.c_str()) == 0;
}

// The answers of the search: the text no key holds, then OK.
class SearchUi : public platform::Ui {
 public:
  platform::UiMode Mode() const override { return platform::UiMode::Scripted; }
  platform::Button MessageBox(platform::MsgType, unsigned buttons, const std::string&, const std::string&) override {
    // Answers at once, since nobody is there to press a button.
    return (buttons & platform::btnOK) ? platform::btnOK : platform::SafeAnswer(buttons);
  }
  bool InputBox(const std::string&, const std::string&, std::string& value) override {
    // Thirteen letters in a row cannot occur in a KeyText, where the digits begin after twelve
    // characters. SqliteLike has to look for the same text.
    value = "QQQQNOSUCHKEY";
    return true;
  }
  bool PasswordBox(const std::string&, const std::string&, std::string&) override { return false; }
  int PickList(const std::string&, const std::vector<std::string>&) override { return -1; }
  bool OpenFileDialog(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  bool FontDialog(const std::string&, platform::FontSpec&) override { return false; }
};

// Outlives the benchmark that made it, so memory can be read while the window still exists. main
// resets it rather than leaving a widget to static destruction.
std::unique_ptr<TfrmVtxx00> g_form;

// Sets the command line and the program's globals to the same user, company and file, then builds
// the window. CurrDir and CompanyCode together lead to data/01, where MakeBulkFile put the pair.
void StartWindow() {
  std::vector<std::string> params = {"vtxx00", "USR", "01", "TESTCF", "PO", "3"};
  std::vector<char*> argv;
  for (std::string& p : params) argv.push_back(p.data());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  CurrDir = g_dir + "/data/";
  SysDir = g_dir + "/";
  MasterDirectory = g_dir + "/";
  TemporaryDirectory = g_dir + "/";
  CompanyCode = "01";
  CFKey = "TESTCF      ";
  UserCode = "USR";
  SetProgramIdentity();
  ReadAccessLevel();
  ConfigurationPending = false;
  CompanyDataRoot.clear();
  // Drops the state of the previous run, so that the next activation has to open the files and
  // load the keys again.
  KeyIndex.CloseFiles();
  VTT.Clear();
  // Without this reset the old form would still exist while the new one is constructed, because
  // the assignment destroys it only afterwards.
  g_form.reset();
  g_form = std::make_unique<TfrmVtxx00>();
  g_form->resize(1000, 700);
  g_form->show();
}

// Handles the pending events first, then grab renders the widget into a pixmap, which forces a
// full drawing even offscreen. The picture is thrown away.
void Paint(QWidget* w) {
  QApplication::processEvents();
  (void)w->grab();
}

void FirstBlockShown(benchmark::State& state) {
  for (auto _ : state) {
    // Building the window is timed here, unlike in WholeListShown, where the timer is paused for
    // it.
    StartWindow();
    g_form->FormActivate();
    Paint(g_form.get());
  }
  state.counters["keys"] = static_cast<double>(KeyIndex.List.Size());
}

void WholeListShown(benchmark::State& state) {
  double before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StartWindow();
    // Read after the window is built, so the difference covers loading and painting the keys but
    // not the form itself.
    before = ResidentMegabytes();
    state.ResumeTiming();
    g_form->FormActivate();
    while (KeyIndex.List.Size() < g_keys) g_form->LoadNextBlock();
    Paint(g_form.get());
  }
  // Must come before the copy into g_texts, which would otherwise count as memory of the key list.
  g_megabytes["whole key list"] = ResidentMegabytes() - before;
  state.counters["keys"] = static_cast<double>(KeyIndex.List.Size());
  g_texts = KeyIndex.List.Texts;
}

void StringListModel(benchmark::State& state) {
  double before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The file manager's window and files go first, so the starting figure does not include a live
    // key list.
    g_form.reset();
    KeyIndex.CloseFiles();
    before = ResidentMegabytes();
    state.ResumeTiming();
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(g_texts.size()));
    // The conversion to QString is part of the timed work.
    for (const std::string& t : g_texts) texts.push_back(platform::FromCp1252(t));
    auto* model = new QStringListModel(texts);
    QListView view;
    view.setFlow(QListView::TopToBottom);
    view.setWrapping(true);
    view.setUniformItemSizes(true);
    view.setLayoutMode(QListView::Batched);
    view.setModel(model);
    view.resize(1000, 640);
    view.show();
    Paint(&view);
    state.PauseTiming();
    // Taken while the model and the view are both alive, with the timer stopped.
    g_megabytes["string list model"] = ResidentMegabytes() - before;
    // The model has no parent and is deleted by hand, so the view lets go of it first.
    view.setModel(nullptr);
    delete model;
    state.ResumeTiming();
  }
}

void SearchWorstCase(benchmark::State& state) {
  platform::SetUi(std::make_unique<SearchUi>());
  for (auto _ : state) {
    state.PauseTiming();
    StartWindow();
    g_form->FormActivate();
    // Activation and this call are preparation, outside the timing; SearchKey alone is measured.
    g_form->Rebuild100(1);
    state.ResumeTiming();
    g_form->SearchKey();
  }
  platform::SetUi(nullptr);
}

void SqliteLike(benchmark::State& state) {
  sqlite3* s = nullptr;
  sqlite3_open(":memory:", &s);
  sqlite3_exec(s, "CREATE TABLE k(key TEXT);", nullptr, nullptr, nullptr);
  sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(s, "INSERT INTO k VALUES(?)", -1, &ins, nullptr);
  for (const std::string& t : g_texts) {
    // SQLITE_STATIC makes SQLite use the bytes in place, which holds because g_texts is not
    // changed while the statement runs.
    sqlite3_bind_text(ins, 1, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* q = nullptr;
    // The leading % rules out an index lookup, so every row is compared. count(*) returns a single
    // row, so the one step below does the whole scan.
    sqlite3_prepare_v2(s, "SELECT count(*) FROM k WHERE key LIKE '%QQQQNOSUCHKEY%'", -1, &q, nullptr);
    sqlite3_step(q);
    benchmark::DoNotOptimize(sqlite3_column_int(q, 0));
    sqlite3_finalize(q);
  }
  sqlite3_close(s);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--keys=", 7) == 0) g_keys = std::strtoull(argv[i] + 7, nullptr, 10);
    else args.push_back(argv[i]);
  }
  // Qt chooses its platform when the application object is made, so this has to come before
  // EnsureApplication. A value already set by the caller is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char tmpl[] = "/tmp/vtxx00windowbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  std::filesystem::create_directories(g_dir + "/data/01");
  TemporaryDirectory = g_dir + "/";
  platform::EnsureApplication();
  if (!MakeBulkFile() || !MakeTemplate()) {
    std::fprintf(stderr, "cannot make the bench files\n");
    return 1;
  }
  // This order matters: the whole key list has to run before the string list model and the SQLite
  // search, which use its texts.
  vtbench::RegisterOnce("first block shown", FirstBlockShown);
  vtbench::RegisterOnce("whole key list shown", WholeListShown);
  vtbench::RegisterOnce("string list model shown", StringListModel);
  vtbench::RegisterOnce("search worst case", SearchWorstCase);
  vtbench::RegisterOnce("sqlite like", SqliteLike);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  vtbench::SecondsReporter reporter(g_seconds);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The form is destroyed before the key files it shows are closed, and both before the directory
  // is removed.
  g_form.reset();
  KeyIndex.CloseFiles();
  std::printf("\n%zu keys; file manager / comparison:\n", g_keys);
  vtbench::PrintRatios(g_seconds, {
      {"whole key list shown", "string list model shown"},
      {"search worst case", "sqlite like"},
  });
  // Has no comparison to form a ratio with, so its time is printed alone, if a filter did not
  // leave it out.
  auto first = g_seconds.find("first block shown");
  if (first != g_seconds.end()) std::printf("  first block shown        %9.3f s\n", first->second);
  for (const auto& [what, mb] : g_megabytes) std::printf("  memory of the %-24s %8.1f MB\n", what.c_str(), mb);
  std::filesystem::remove_all(g_dir);
  return 0;
}
