// The file manager's edit screen, offscreen, with a generated template of
// 300 fields on 5 pages over a 1,000-record file (records read once through
// the key index):
//   the screen built once (model and widgets);
//   every record shown in turn (RedisplayRecord: every field's text from the
//   record, visibility, the page refilled and painted)
//                 vs a plain widget holding 300 line edits whose texts are set
//                    to the same strings (the Qt floor), painted the same way.
//
//   vtxx00_editscreen_bench [google benchmark options]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/globals.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtxx00/editscreen.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00/lib/recordtemplate.h"

namespace {

// The set-up in main generates and loads the template, then writes the record file and reads it
// back into g_records, so the timed loops do no reading of their own. The redisplay benchmark
// passes each record to the screen through g_record and keeps the strings shown in g_texts. The
// plain line edits replay those strings, so that benchmark has to run after the redisplay one. The
// reporter collects the times in g_seconds for the ratio and the per-record figures.
constexpr int kFields = 300, kPages = 5, kRecords = 1000;
constexpr int kRecordLength = 2100;
std::string g_dir;
vtbench::tSeconds g_seconds;
std::vector<std::string> g_records;
std::vector<std::vector<QString>> g_texts;  // the strings the screen showed, per record

// 60 fields a page in three columns: texts, whole numbers, packed dates and cents.
bool MakeTemplate() {
  std::ofstream out(g_dir + "/po.txt");
  out << "header PO 015a .IDX 25 " << kRecordLength << "\n";
  const int types[4] = {0, 12, 24, 31}, lengths[4] = {10, 4, 3, 4};
  int offset = 40;
  for (int i = 0; i < kFields; ++i) {
    // With 60 fields a page, field 85 falls on page 1, slot 25: its line is 1 + 25 % 20 = 6 and
    // its column 12 + 1 * 26 = 38. Every four fields take 10 + 4 + 3 + 4 = 21 bytes, so 300 fields
    // from offset 40 end at 1615, inside the 2100-byte record.
    int page = i / (kFields / kPages), slot = i % (kFields / kPages);
    int kind = i % 4;
    out << "field " << types[kind] << " " << page << " " << 1 + slot % 20 << " " << 12 + (slot / 20) * 26 << " 1 "
        << lengths[kind] << " " << lengths[kind] << " " << offset << " | F" << i << ":\n";
    offset += lengths[kind];
  }
  // Closed here so that the whole text is on disk before the script reads it.
  out.close();
  std::string command = "python3 '" + std::string(VT_BUILT_FROM) + "/tools/vttgen.py' '" + g_dir + "/po.txt' '" + g_dir +
                        "/PO.xxx'";
  return std::system(command.c_str()) == 0;
}

bool MakeFile() {
  {
    tIdxFile data, keys;
    tIndexHeader h;
    if (!CreateEmptyExternalFile(data, keys, h, "PO", "C:" + g_dir + "/data/01/", 25, kRecordLength, "015a", ""))
      return false;
  }
  tKeyClass ki;
  // The record length and key size must agree with those the empty pair was created with above.
  ki.Template = {kRecordLength, true, 25};
  if (!ki.OpenFile(g_dir + "/data/01/PO")) return false;
  for (int i = 0; i < kRecords; ++i) {
    std::string r(kRecordLength, '\0');
    // Each record is the alphabet shifted by one from the record before, so every byte changes
    // between neighbours and a redisplay has new contents to show.
    for (int j = 0; j < kRecordLength; ++j) r[static_cast<size_t>(j)] = static_cast<char>('A' + (i + j) % 26);
    ki.Record = r;
    char key[16];
    std::snprintf(key, sizeof key, "POL%07d", i + 1);
    if (!ki.AddKey(EncodeKey(key, ki.Header), false, false)) return false;
  }
  // Read back through the index, in node order.
  for (int i = 0; i < kRecords; ++i) {
    // Nodes count from 1, hence i + 1.
    if (!ki.SelectNode(i + 1)) return false;
    g_records.push_back(ki.Record);
  }
  ki.CloseFiles();
  return true;
}

// RedisplayRecord takes no argument, so assigning to this string is how the next record reaches
// the screen.
std::string g_record;

void BuildScreen(benchmark::State& state) {
  for (auto _ : state) {
    // Editor and screen are local to the iteration, so their destruction is timed along with the
    // build.
    tRecordEditor editor(VTT);
    g_record = g_records[0];
    editor.Build(g_record);
    TEditScreen screen(editor, g_record);
    screen.resize(1000, 640);
    screen.show();
    screen.BuildEditScreen();
    QApplication::processEvents();
    state.counters["boxes"] = static_cast<double>(editor.Fields.size());
  }
}

void RedisplayEveryRecord(benchmark::State& state) {
  tRecordEditor editor(VTT);
  g_record = g_records[0];
  editor.Build(g_record);
  TEditScreen screen(editor, g_record);
  screen.resize(1000, 640);
  screen.show();
  screen.BuildEditScreen();
  QApplication::processEvents();
  for (auto _ : state) {
    // Cleared on each pass so that g_texts ends with one entry per record.
    g_texts.clear();
    for (const std::string& r : g_records) {
      g_record = r;
      screen.RedisplayRecord();
      QApplication::processEvents();
      // Copying the strings out serves only the later comparison, so it is kept off the clock.
      state.PauseTiming();
      std::vector<QString> shown;
      for (size_t f = 0; f < editor.Fields.size(); ++f) shown.push_back(screen.Box(static_cast<int>(f))->text());
      g_texts.push_back(std::move(shown));
      state.ResumeTiming();
    }
  }
}

void PlainLineEdits(benchmark::State& state) {
  QWidget plain;
  plain.resize(1000, 640);
  std::vector<QLineEdit*> edits;
  // Without strings from the redisplay run no edits are made. Otherwise the first record's count
  // sizes the set, and the loop below relies on the other records having no more.
  const size_t n = g_texts.empty() ? 0 : g_texts[0].size();
  for (size_t i = 0; i < n; ++i) {
    auto* e = new QLineEdit(&plain);
    e->setFrame(false);
    // Three columns of 20 rows, after which the places repeat: edit 61 gets x = 10 + 1 * 300 = 310
    // and y = 10, exactly over edit 1. The parent widget owns the edits and deletes them.
    e->setGeometry(static_cast<int>(10 + (i % 3) * 300), static_cast<int>(10 + (i / 3) % 20 * 28), 120, 20);
    edits.push_back(e);
  }
  plain.show();
  QApplication::processEvents();
  for (auto _ : state) {
    for (const std::vector<QString>& texts : g_texts) {
      for (size_t i = 0; i < texts.size(); ++i) edits[i]->setText(texts[i]);
      QApplication::processEvents();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the application is created, since Qt picks its platform then; a value given by the
  // caller is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char tmpl[] = "/tmp/vtxx00editbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  std::filesystem::create_directories(g_dir + "/data/01");
  TemporaryDirectory = g_dir + "/";
  MasterDirectory = g_dir + "/";
  SysDir = g_dir + "/";
  CurrDir = g_dir + "/data/";
  platform::EnsureApplication();
  // The order matters: the template is generated before it is loaded, and a failed step stops the
  // ones after it.
  if (!MakeTemplate() || !VTT.LoadTemplate(g_dir + "/data/01/PO") || !MakeFile()) {
    std::fprintf(stderr, "cannot make the bench files\n");
    return 1;
  }
  vtbench::RegisterOnce("edit screen built", BuildScreen);
  vtbench::RegisterOnce("every record redisplayed", RedisplayEveryRecord);
  vtbench::RegisterOnce("plain line edits set", PlainLineEdits);
  benchmark::Initialize(&argc, argv);
  vtbench::SecondsReporter reporter(g_seconds);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%d fields on %d pages, %d records; edit screen / plain line edits:\n", kFields, kPages, kRecords);
  vtbench::PrintRatios(g_seconds, {{"every record redisplayed", "plain line edits set"}});
  auto built = g_seconds.find("edit screen built"), shown = g_seconds.find("every record redisplayed"),
       plain = g_seconds.find("plain line edits set");
  if (built != g_seconds.end()) std::printf("  screen built once        %9.3f ms\n", built->second * 1000);
  // One pass covers all 1000 records, so a pass of 2.5 s prints as 2.500 ms per record.
  if (shown != g_seconds.end()) std::printf("  per record (edit screen) %9.3f ms\n", shown->second * 1000 / kRecords);
  if (plain != g_seconds.end()) std::printf("  per record (plain edits) %9.3f ms\n", plain->second * 1000 / kRecords);
  VTT.Clear();
  std::filesystem::remove_all(g_dir);
  return 0;
}
