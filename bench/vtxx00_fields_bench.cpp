// Redisplay of the record editor: every field of a generated 700-byte claim
// template (120 fields of the common types) shown from the record and stored
// back, for 100,000 records, against formatting the same values with
// snprintf into the same buffers (the floor). The ratio is printed at the end.
//
//   vtxx00_fields_bench [--records=N] [google benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/idxformat.h"
#include "programs/vtxx00/lib/recordeditor.h"
#include "programs/vtxx00/lib/recordtemplate.h"

namespace {

// Times two loops over the same template and the same record bytes: one takes each field through
// the editor's display and store, the other formats one 32-bit value per field and parses it back.
// MakeTemplate lays out the fields and hands back their byte offsets, which the second loop reads
// from. RatioReporter copies both times into globals as the results come in, and main divides them
// after the runs.
size_t g_records = 100000;
double g_ours = 0, g_floor = 0;

// length goes into the template item, while bytes moves the offset of the next field. They differ
// for some kinds: type 35 has length 64 in 4 bytes, type 60 has length 0 in 1 byte.
struct tKind {
  uint8_t type;
  uint8_t length;
  int bytes;
};
// One round of these 15 kinds takes 48 bytes, so 120 fields make 8 rounds and 384 bytes, which
// must stay within the 700-byte record.
const tKind kKinds[] = {{0, 10, 10}, {2, 4, 4},  {4, 4, 4},  {12, 4, 4}, {13, 2, 2}, {19, 2, 2},
                        {24, 3, 3},  {31, 4, 4}, {32, 4, 4}, {35, 64, 4}, {56, 2, 2}, {1, 1, 1},
                        {17, 1, 1},  {60, 0, 1}, {91, 2, 2}};

tVTTClass MakeTemplate(std::vector<int>& offsets) {
  tVTTClass vtt;
  vtt.RecordLength = 700;
  int offset = 0;
  for (int i = 0; i < 120; ++i) {
    const tKind& k = kKinds[static_cast<size_t>(i) % (sizeof kKinds / sizeof kKinds[0])];
    tTemplateItem it;
    it.Number = static_cast<uint16_t>(i);
    it.Type = k.type;
    // Each tab holds two columns of 20 rows. The integer division comes before the multiplication,
    // so field 65 gets tab 1, row 5 and column 25 / 20 * 40 = 40.
    it.Tab = static_cast<uint8_t>(i / 40);
    it.Row = static_cast<uint8_t>(i % 20);
    it.Column = static_cast<uint8_t>((i % 40) / 20 * 40);
    it.Length = k.length;
    it.Width = 10;
    it.Heading = "Field " + std::to_string(i);
    if (k.type == 17) it.Allowed = "NY";
    if (k.type == 60) it.Allowed = "YN";
    it.Offset = static_cast<uint16_t>(offset);
    offsets.push_back(offset);
    offset += k.bytes;
    vtt.DataFields.push_back(it);
  }
  // The two counts add up to the 120 fields, and the pages match tabs 0 to 2.
  vtt.EditableCount = 119;
  vtt.ReadOnlyCount = 1;
  vtt.PageCount = 3;
  vtt.Loaded = true;
  return vtt;
}

std::vector<std::string> Records(size_t n) {
  // The fixed seed gives both benchmarks identical records.
  std::mt19937_64 rng(1);
  std::vector<std::string> records(n, std::string(700, '\0'));
  for (std::string& r : records)
    for (char& c : r) c = static_cast<char>(rng() % 64 + 32);
  return records;
}

void Redisplay(benchmark::State& state) {
  std::vector<int> offsets;
  tVTTClass vtt = MakeTemplate(offsets);
  std::vector<std::string> records = Records(1000);
  tRecordEditor ed(vtt);
  ed.Build(records[0]);
  for (auto _ : state) {
    // The 1000 records are used in turn, so r = 1000 is record 0 again, as the earlier store left
    // it.
    for (size_t r = 0; r < g_records; ++r) {
      std::string& record = records[r % records.size()];
      for (tFieldEntry& f : ed.Fields) {
        f.Text = ed.DisplayFieldValue(f, record);
        benchmark::DoNotOptimize(ed.StoreFieldValue(f, record));
      }
    }
  }
}

void SnprintfFloor(benchmark::State& state) {
  std::vector<int> offsets;
  tVTTClass vtt = MakeTemplate(offsets);
  std::vector<std::string> records = Records(1000);
  std::vector<std::string> texts(vtt.DataFields.size(), std::string(32, ' '));
  for (auto _ : state) {
    for (size_t r = 0; r < g_records; ++r) {
      std::string& record = records[r % records.size()];
      for (size_t i = 0; i < vtt.DataFields.size(); ++i) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(record.data()) + offsets[i];
        char* out = texts[i].data();
        // Four bytes are read whatever the kind of field. The last field starts at 382, so the
        // read ends inside the record. Bytes of 32 to 95 give at most 1600085855, printed as
        // 16000858.55, which fits the 32-byte buffer.
        int32_t v = GetInt32LE(p);
        int n = std::snprintf(out, 32, "%.2f", v / 100.0);
        // Read back, as a store would.
        double back = std::strtod(out, nullptr);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(back);
      }
    }
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Also keeps the division below from dividing by zero.
      if (r.error_occurred || r.iterations == 0) continue;
      double s = r.real_accumulated_time / static_cast<double>(r.iterations);
      // function_name is the registered name without the iteration and real-time suffixes, so
      // these strings must equal those in main.
      if (r.run_name.function_name == "redisplay") g_ours = s;
      if (r.run_name.function_name == "snprintf floor") g_floor = s;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) == 0)
      g_records = std::strtoull(argv[i] + 10, nullptr, 10);
    else
      args.push_back(argv[i]);
  }
  // One iteration is already a full pass over g_records.
  benchmark::RegisterBenchmark("redisplay", Redisplay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("snprintf floor", SnprintfFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark filter can leave the floor out, and then there is nothing to divide by.
  if (g_floor > 0)
    std::printf("\n%zu records of 120 fields shown and stored: %.3f s; snprintf floor %.3f s; ratio %.2f\n", g_records,
                g_ours, g_floor, g_ours / g_floor);
  return 0;
}
