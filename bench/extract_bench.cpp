// Decoding and encoding of 1,500-byte extract records through a layout of
// about a hundred fields: one million records each, in memory, and a
// read-rewrite pass over a file of 20,000 records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "records/extract.h"

namespace {

// Times decoding, encoding and file rewriting of fixed-width text records. One table of fields
// drives the whole setup: Bench turns it into a layout text and a matching record, Data builds
// that pair once, and Prepare loads both into a tXtrClass object. The first two benchmarks then
// work on one record in memory, while the third writes layout and records to a temporary folder
// and goes through the open, read, update and close calls. Layout and record must agree on the
// positions, so both come from the same loop.
constexpr int kLength = 1500;

// The table gives no positions: a field starts where the one before it ends, so inserting,
// removing or resizing an entry moves the fields after it. The widths may add up to 1498 at most,
// because the line end takes the last two bytes of the record.
struct Field {
  const char* name;
  int width;
  const char* value;
};

// Names as a client layout would give them; values in the written form.
const Field kFields[] = {
    {"POLICY NUMBER", 20, "AB1234567"},  {"POLICY SEQ", 1, "3"},          {"JOINT", 1, "J"},
    {"SO", 1, "Z"},                      {"INSURED NAME", 32, "SMITH JR            JOHN Q"},
    {"I------B", 8, "19500101"},         {"I------D", 8, "19991231"},     {"PO----D", 8, "20000101"},
    {"CH", 8, "20100601"},               {"SET", 8, "        "},          {"PA", 8, "20240315"},
    {"CONV---D", 8, "19991231"},         {"ST--U", 2, "81"},              {"ST--U--U", 2, "00"},
    {"DU", 2, " 5"},                     {"DB-OR", 2, " 0"},              {"A--X", 2, "45"},
    {"R--I---Z", 2, "45"},               {"A--UA-I", 2, "45"},            {"PAY", 2, "10"},
    {"R--OA", 2, "00"},                  {"CONV---I--A", 2, "33"},        {"FA-EX", 9, "   100000"},
    {"CE---AM", 9, "    60000"},         {"R--A", 9, "    40000"},        {"CA-------", 9, "    12345"},
    {"CA-------D", 11, "      54321"},   {"MAX", 9, "        0"},         {"A--O", 11, "      -1250"},
    {"PRE-----O", 11, "     123456"},    {"OV-------P---ST", 11, "          0"},
    {"OV-------P---SU", 11, "        100"}, {"OV-------A---ST", 11, "        200"},
    {"L----R-M", 2, "03"},               {"E-----", 2, " 2"},             {"A--UA", 8, "20000101"},
    {"TA---R", 1, "B"},                  {"F--------Y", 2, " 5"},         {"F--------X", 5, "  250"},
    {"F--------2", 2, "10"},             {"F--------2X", 5, " 1500"},     {"MOD", 1, "Q"},
    {"E-----I", 1, "D"},                 {"SEX", 1, "M"},                 {"B", 1, "0"},
    {"CE---O-T", 1, "A"},                {"DB-OP", 1, "B"},               {"O----T-----------1", 1, "X"},
    {"O----T-----------2", 1, "Y"},      {"MAR", 1, "S"},                 {"A-TA", 1, "Y"},
    {"R-VE", 1, "Y"},                    {"PO----F", 1, "N"},             {"PL", 10, "PLAN10"},
    {"CU", 3, "USD"},                    {"TR-----EY", 9, "NEWBUS"},      {"RATEPLANCODE", 3, "R01"},
    {"CC", 10, "COMPANY"},               {"ST", 2, "ON"},                 {"A--P----P", 6, "   PC1"},
    {"R--C", 10, "AB CD EF"},            {"U--------A--------1", 10, "HELLOWORLD"},
    {"U--------A--------2", 10, "PART TWO"}, {"ADBAL---T", 1, "Y"},       {"ADBC", 3, "  1"},
    {"ADBPL", 6, "ADB01"},               {"ADBI", 1, "Y"},                {"ADBRA", 3, "150"},
    {"ADBAO", 9, "   500000"},           {"ADBF", 9, "    50000"},        {"W-----I", 1, "N"},
    {"W-----PL", 6, "WP"},               {"CI-PL", 6, "CIR"},             {"CI-AO", 9, "     2000"},
    {"MV-A-----01", 7, "   1000"},       {"MV-A-----02", 7, "   2000"},    {"MV-A-----03", 7, "   3000"},
    {"MV-A-----12", 7, "  12000"},       {"MV-C", 9, "      999"},        {"DC-R-P--Y------11", 5, "    1"},
    {"DC-A-T---------1", 9, "      100"}, {"DC-R-P--Y------55", 5, "    5"},
    {"DC-A-T---------5", 9, "      500"}, {"DC-N", 12, "DISABLED"},      {"DC-R-M", 1, "Y"},
    {"PY-R", 7, "      3"},              {"PY-P", 9, "      250"},       {"PY-C", 9, "      -75"},
    {"OC", 2, "03"},                     {"B------P", 3, "M24"},          {"B------P------2", 3, "A65"},
    {"EL----A", 3, "090"},               {"E-----T", 1, "F"},             {"I------I", 15, "ID-1"},
    {"A--NC", 10, "NC"},                 {"L----N", 20, "LN"},            {"COV", 50, "COVERAGE TEXT"},
    {"A-IA", 20, "IA"},                  {"FA-P", 25, "FA P TEXT"},       {"BA-----F", 9, "       10"},
    {"EX----A", 9, "       20"},         {"SCA", 5, "   30"},             {"CE---AA", 9, "      40"},
};

// Builds layout and record side by side. The first three fields, 20, 1 and 1 wide, get positions
// 1, 21 and 22 in the layout and fill offsets 0, 20 and 21 of the record.
struct Bench {
  std::string layout;
  std::string record;
  Bench() {
    int pos = 1;
    std::string n = std::to_string(kLength);
    // The heading line is a star padded to 25 columns, the width of the name column below,
    // followed by the record length.
    layout = "*" + std::string(24, ' ') + n + "\r\n";
    record.assign(kLength - 2, ' ');
    for (const Field& f : kFields) {
      std::string name = f.name;
      name.resize(25, ' ');
      std::string p = std::to_string(pos);
      // Right-aligns the position in four columns, so 21 becomes two blanks and 21. A position of
      // five digits would make the unsigned count wrap around, which the 1500-byte length rules
      // out.
      p.insert(0, 4 - p.size(), ' ');
      layout += name + p + "," + std::to_string(f.width) + ",\"field\"\r\n";
      std::string v = f.value;
      // Pads a short value with blanks and would cut a long one, so the replacement has exactly
      // the field's width and the record keeps its size.
      v.resize(static_cast<size_t>(f.width), ' ');
      // Positions in the layout count from 1, offsets in the string from 0.
      record.replace(static_cast<size_t>(pos - 1), v.size(), v);
      pos += f.width;
    }
    // Brings the 1498 bytes up to the full 1500, so records written one after another need no
    // separator.
    record += "\r\n";
  }
};

// Built at the first call and shared afterwards. The benchmarks make that call before their timed
// loops, so building the texts is not measured.
const Bench& Data() {
  static Bench b;
  return b;
}

void Prepare(tXtrClass& x) {
  x.RecordLength = kLength;
  x.LoadLayoutText(Data().layout, "bench");
  x.RecordBuffer = Data().record;
  // The buffer is larger than one record; the rest is filled with blanks after the record has been
  // copied in.
  x.RecordBuffer.resize(kXtrBufferSize, ' ');
}

void BM_DecodeRecord(benchmark::State& state) {
  tXtrClass x;
  Prepare(x);
  for (auto _ : state) {
    x.DecodeValues();
    // Marks a decoded value as used, so the compiler can't drop the work as having no effect.
    benchmark::DoNotOptimize(x.V.FaceAmount);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * kLength);
}
BENCHMARK(BM_DecodeRecord)->Iterations(1000000)->Unit(benchmark::kMillisecond);

void BM_EncodeRecord(benchmark::State& state) {
  tXtrClass x;
  Prepare(x);
  // Fills the values once from the sample record, outside the timing, so that the loop encodes
  // real contents instead of the fields of a fresh object.
  x.DecodeValues();
  for (auto _ : state) {
    x.EncodeValues();
    benchmark::DoNotOptimize(x.RecordBuffer.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * kLength);
}
BENCHMARK(BM_EncodeRecord)->Iterations(1000000)->Unit(benchmark::kMillisecond);

// Read, decode, encode and rewrite every record of a file.
void BM_RewriteFile(benchmark::State& state) {
  platform::SetUi(platform::MakeUnattendedUi());
  // The process number keeps two runs at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("xtrbench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "BENCH.XTR").string();
  const int records = static_cast<int>(state.range(0));
  {
    // The inner block closes both streams before the file is opened for the benchmark; otherwise
    // part of the data could still sit in their buffers. With 20,000 records the file has
    // 30,000,000 bytes.
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < records; ++i) out << Data().record;
    std::ofstream lay((dir / "EXTRACT.cnf").string(), std::ios::binary);
    lay << Data().layout;
  }
  const std::filesystem::path cwd = std::filesystem::current_path();
  // OpenFile is given only the extract file's path, not the layout's, so the folder holding
  // EXTRACT.cnf is made the working directory for the run.
  std::filesystem::current_path(dir);
  tXtrClass x;
  for (auto _ : state) {
    x.OpenFile(file, true, true);
    // The loop itself doesn't advance CurrentRecord; it relies on the read and update calls to do
    // so. Opening and closing the file count towards the time.
    while (x.CurrentRecord < x.RecordCount) {
      x.ReadRecord();
      x.UpdateRecord();
    }
    x.CloseFile();
  }
  // Goes back before the folder is deleted, so the process isn't left in a directory that no
  // longer exists.
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * records);
  state.SetBytesProcessed(state.iterations() * records * kLength);
}
BENCHMARK(BM_RewriteFile)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
