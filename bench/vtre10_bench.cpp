// The statement viewer's walks over large statement files, against the
// plain tools on the same bytes, and its page build against a table view:
//   Open         a 2 GB binary transaction file: open, count, first group
//   Search       a NOT FOUND policy-number search over a text transaction
//                file of 1,000,000 policies of 3 coverages (4,000,002
//                records), against `grep -c` of the same text
//   ShiftEnd     Shift+End on an 8,000,000-record binary transaction file,
//                against `cat` of the file to /dev/null
//   BackStep     the up-down button's back step over a group of 10,000
//                coverages, against the record-by-record walk
//   CollectPlans the plan codes of every coverage of the text file of the
//                search, gathered for the criteria's pick list, against
//                `cut` of the plan-code columns piped into `sort -u`
//   PageBuild    the page of a group of 100, 1,000 and 10,000 coverages,
//                offscreen, against a QStandardItemModel in a QTableView
//                with the same texts (one row per record)
//   Report       the automatic policy report of a binary transaction file
//                of 1,000,000 policies of 3 coverages, all 93 fields, CSV,
//                without criteria (0) and with five criteria every policy
//                passes (5), against an awk program that writes as many
//                quoted cells per coverage from the text form of the same
//                policies; coverages per second and the ratio
//   BigGroup     the automatic report (all 93 fields, CSV) of one policy
//                of 17,500, 70,000 and 140,000 coverages: CPU seconds per
//                1,000 coverages (the same for every size when the cost is
//                linear) and the peak resident memory
//   TextSums     the automatic report of the policy number and four
//                amounts of every coverage of a text transaction file of
//                1,000,002 records (250,000 policies of 3 coverages),
//                against an awk pass that sums the same four amounts:
//                CPU seconds of each (getrusage) and their ratio
//
// "vtre10_bench --write-statements <folder>" writes the two statements of
// the report bench there (TXAB0114.VTX binary, TXAB0114.SOA text) and ends,
// so the real program and awk can be timed on them as whole processes.
// The files are written with the suite's statement writers (a header, one
// policy, the trailer); the large ones repeat the written policy records
// byte for byte. They lie in a folder under the temporary folder and are
// removed at the end. VT_BENCH_POLICIES scales the two large files
// (default 1,000,000 and 2,000,000 policies). The ratios are printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "bench_run.h"
#include "platform/ui.h"
#include "core/globals.h"
#include "programs/vtre10/criteria.h"
#include "programs/vtre10/criteriaform.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/mainwindow.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/pages.h"
#include "programs/vtre10/report.h"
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
  static const fs::path folder = vtbench::ScratchFolder("vtre10-bench-");
  return folder;
}

// Runs a program with its standard output to /dev/null; the exit code.
int Run(const std::vector<std::string>& argv) { return vtbench::RunProgram(argv, true); }

// A statement of one policy with `coverages` coverage records, written with
// the suite's writer; returns the record length.
size_t WriteSmall(const std::string& name, int coverages) {
  SOAOptions.DataPath = Folder().string() + "/";
  SOAOptions.TransactionFileVersion = 2;
  SOAOptions.LineEnds = true;
  tN7SOATXClass tx;
  if (!tx.OpenTXFiles(true, false, 0, name)) std::abort();
  tx.WriteT1();
  tx.T2->Data.PolicyNumber = "P000000001";
  tx.T2->Data.Name.LastName = "SURNAME";
  tx.WriteT2();
  for (int i = 0; i < coverages; ++i) {
    tx.T3->Data.PolicyNumber = "P000000001";
    tx.T3->Data.CoverageSequenceNumber = static_cast<uint8_t>(i % 250 + 1);
    tx.T3->Data.DirectFaceAmount = 100000 + i;
    tx.T3->Data.PlanCode = "PLANA";
    tx.WriteT3();
  }
  tx.WriteT9();
  const size_t length = tx.RecordLength();
  tx.CloseFile();
  return name.size() > 4 && name.substr(name.size() - 4) == ".SOA" ? 500 : length;
}

// A large statement: the header, `policies` times the policy records of the
// small statement, the trailer.
void WriteLarge(const std::string& small, const std::string& large, long policies, int coverages) {
  const size_t length = WriteSmall(small, coverages);
  std::ifstream in(Folder() / small, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header = bytes.substr(0, length);
  const std::string policy = bytes.substr(length, (1 + coverages) * length);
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

void Open(const std::string& name) {
  RegisterValuationCodec(&SOAVL);
  SOA.CloseFile();
  SOAOptions.DataPath = Folder().string() + "/";
  if (!SOA.OpenFile(false, (Folder() / name).string())) std::abort();
  InitialiseGroupList();
}

void Open2GB(benchmark::State& state) {
  if (!fs::exists(Folder() / "TXBG0114.VTX")) WriteLarge("TXBS0114.VTX", "TXBG0114.VTX", 2 * Policies(), 3);
  for (auto _ : state) {
    Open("TXBG0114.VTX");
    ReadPolicyGroup(0);
    ReadPolicyGroup(1);
    benchmark::DoNotOptimize(SOA.RecordCount());
  }
  state.counters["records"] = static_cast<double>(SOA.RecordCount());
  state.counters["GB"] = static_cast<double>(fs::file_size(Folder() / "TXBG0114.VTX")) / 1e9;
}

void ShiftEnd(benchmark::State& state) {
  if (!fs::exists(Folder() / "TXBG0114.VTX")) WriteLarge("TXBS0114.VTX", "TXBG0114.VTX", 2 * Policies(), 3);
  Open("TXBG0114.VTX");
  double ours = 0, cat = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    const int64_t last = StepToFileEnd(0);
    const auto b = Clock::now();
    Run({"cat", (Folder() / "TXBG0114.VTX").string()});
    const auto c = Clock::now();
    if (last != SOA.RecordCount() - 1) state.SkipWithError("Shift+End did not reach the trailer");
    ours += Seconds(a, b);
    cat += Seconds(b, c);
  }
  state.counters["records"] = static_cast<double>(SOA.RecordCount());
  state.counters["viewer_s"] = ours / static_cast<double>(state.iterations());
  state.counters["cat_s"] = cat / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / cat;
}

void SearchNotFound(benchmark::State& state) {
  if (!fs::exists(Folder() / "TXST0114.SOA")) WriteLarge("TXSS0114.SOA", "TXST0114.SOA", Policies(), 3);
  Open("TXST0114.SOA");
  platform::SetUi(platform::MakeUnattendedUi());
  double ours = 0, grep = 0;
  for (auto _ : state) {
    SearchText = "ZZZ";
    LastNameMode = CriteriaMode = false;
    BrowsePosition = 0;
    const auto a = Clock::now();
    const bool found = Search();
    const auto b = Clock::now();
    Run({"grep", "-c", "ZZZ", (Folder() / "TXST0114.SOA").string()});
    const auto c = Clock::now();
    if (found) state.SkipWithError("found");
    ours += Seconds(a, b);
    grep += Seconds(b, c);
  }
  state.counters["records"] = static_cast<double>(SOA.RecordCount());
  state.counters["viewer_s"] = ours / static_cast<double>(state.iterations());
  state.counters["grep_s"] = grep / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / grep;
}

void CollectPlans(benchmark::State& state) {
  if (!fs::exists(Folder() / "TXST0114.SOA")) WriteLarge("TXSS0114.SOA", "TXST0114.SOA", Policies(), 3);
  // The plan code's columns, from the first coverage line.
  std::ifstream in(Folder() / "TXSS0114.SOA", std::ios::binary);
  std::string line;
  size_t column = std::string::npos;
  while (column == std::string::npos && std::getline(in, line)) column = line.find("PLANA");
  if (column == std::string::npos) return state.SkipWithError("no plan code in the small file");
  const std::string cut = "cut -c " + std::to_string(column + 1) + "-" + std::to_string(column + 10) + " '" +
                          (Folder() / "TXST0114.SOA").string() + "' | sort -u";
  Open("TXST0114.SOA");
  SOA.Opened = true;
  double ours = 0, tools = 0;
  for (auto _ : state) {
    ClearCriteria();
    const auto a = Clock::now();
    CollectValues(true, Criteria.PlanList);
    const auto b = Clock::now();
    Run({"sh", "-c", cut});
    const auto c = Clock::now();
    if (Criteria.PlanList.size() != 1) state.SkipWithError("plan codes not collected");
    ours += Seconds(a, b);
    tools += Seconds(b, c);
  }
  state.counters["records"] = static_cast<double>(SOA.RecordCount());
  state.counters["viewer_s"] = ours / static_cast<double>(state.iterations());
  state.counters["cut_sort_s"] = tools / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / tools;
}

// The literal walk back: record by record, each read and decoded.
int64_t LiteralStepBack(int64_t firstRecord) {
  int64_t p = firstRecord > 0 ? firstRecord - 1 : SOA.RecordCount() - 1;
  if (p < 2) return p;
  do {
    --p;
    SOA.SeekAndRead(p);
  } while (p > 0 && !IsInsuredRecord());
  const int64_t c = p;
  if (!IsInsuredRecord()) return p;
  while (p > 0 && IsInsuredRecord()) {
    --p;
    SOA.SeekAndRead(p);
  }
  if (p < c) ++p;
  return p;
}

void BackStep(benchmark::State& state) {
  WriteSmall("TXBK0114.VTX", 10000);
  Open("TXBK0114.VTX");
  // The page set after the group starts at the trailer.
  const int64_t trailer = SOA.RecordCount() - 1;
  double ours = 0, literal = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    const int64_t p = StepBackToPreviousPolicy(trailer);
    const auto b = Clock::now();
    const int64_t q = LiteralStepBack(trailer);
    const auto c = Clock::now();
    if (p != q || p != 1) state.SkipWithError("different result");
    ours += Seconds(a, b);
    literal += Seconds(b, c);
  }
  state.counters["blocks_ms"] = 1000 * ours / static_cast<double>(state.iterations());
  state.counters["records_ms"] = 1000 * literal / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / literal;
}

void PageBuild(benchmark::State& state) {
  platform::EnsureApplication();
  const int coverages = static_cast<int>(state.range(0));
  const std::string name = "TXP" + std::to_string(coverages) + ".VTX";
  WriteSmall(name, coverages);
  Open(name);
  Tfrmvtre10f3 window;
  window.resize(1200, 800);
  window.show();
  window.RefreshMainWindow();
  double ours = 0, table = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    window.SetUpDownBase(2);
    window.BuildDatabaseTabs();
    QApplication::processEvents();
    const auto b = Clock::now();
    // The same texts in a table: one row per record, 40 cells per row.
    std::vector<std::string> texts;
    for (const auto& page : PageBuilder.Pages)
      for (const auto& box : page->Boxes)
        for (const auto& f : box.Fields) texts.push_back(f.Text);
    const auto c = Clock::now();
    auto* model = new QStandardItemModel(static_cast<int>(PageBuilder.Pages.size()), 40);
    size_t t = 0;
    for (int r = 0; r < model->rowCount(); ++r)
      for (int col = 0; col < 40 && t < texts.size(); ++col, ++t)
        model->setItem(r, col, new QStandardItem(QString::fromLatin1(texts[t].c_str())));
    QTableView view;
    view.setModel(model);
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    const auto d = Clock::now();
    delete model;
    ours += Seconds(a, b);
    table += Seconds(c, d);
  }
  state.counters["pages"] = static_cast<double>(PageBuilder.Pages.size());
  state.counters["viewer_ms"] = 1000 * ours / static_cast<double>(state.iterations());
  state.counters["table_ms"] = 1000 * table / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / table;
}

// The awk program of the report bench: for each coverage record of the text
// statement ("T3" in its first two columns), `cells` quoted cells of `width`
// characters taken round the record, separated by commas, one line each.
std::string AwkProgram(int cells, int width) {
  return "substr($0,1,2)==\"T3\" { line = \"\"; for (i = 0; i < " + std::to_string(cells) +
         "; i++) line = line \"\\\"\" substr($0, (i * 7) % 240 + 1, " + std::to_string(width) +
         ") \"\\\",\"; print line }";
}

// The quoted cells of the report's last coverage line and their mean width.
std::pair<int, int> CellsPerLine(const fs::path& report) {
  std::ifstream in(report, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line))
    if (line.find("P000000001") != std::string::npos) last = line;
  int quotes = 0;
  for (char c : last) quotes += c == '"';
  const int cells = quotes / 2;
  const int text = static_cast<int>(last.size()) - 3 * cells;
  return {cells, cells > 0 ? std::max(1, (text + cells / 2) / cells) : 1};
}

// Moves a written file to `to` (copied when `to` lies on another file system).
void MoveTo(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::remove(from);
  }
}

// The statements of the report bench: TXAB0114.VTX (binary) and
// TXAB0114.SOA (text) in `folder`.
void WriteReportStatements(const fs::path& folder) {
  WriteLarge("TXRS0114.VTX", "TXRB0114.VTX", Policies(), 3);
  MoveTo(Folder() / "TXRB0114.VTX", folder / "TXAB0114.VTX");
  WriteLarge("TXRS0114.SOA", "TXRT0114.SOA", Policies(), 3);
  MoveTo(Folder() / "TXRT0114.SOA", folder / "TXAB0114.SOA");
}

// CPU seconds of this process (user and system) and of its waited children.
double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The automatic report's set-up: layout `key` of user ABC with `options`
// (deffilegen's form) and preferences `prefs`, the statement `name` open.
bool PrepareReport(const std::string& key, unsigned prefs, const std::string& options, const std::string& name) {
  fs::create_directories(Folder() / "Default");
  const std::string generator = std::string(VT_BUILT_FROM) + "/tools/deffilegen.py";
  if (Run({"python3", "-B", generator, "layout", (Folder() / "Default/vtRE10.ABC.def").string(), key,
           "TRX", std::to_string(prefs), options}) != 0)
    return false;
  DefaultDirectory = (Folder() / "Default").string() + "/";
  MasterDirectory = Folder().string() + "/";
  UserCode = "ABC";
  ProgramInfo.ProgramCode = "vtRE10  ";
  AutomaticMode = true;
  ReportDefaults = tVL10DefaultClass();
  ReportDefaults.CommandLineKey = key;
  Open(name);
  SOA.Opened = true;
  SOAFileName = (Folder() / name).string();
  ClearCriteria();
  Criteria = tCriteria{};
  return true;
}

// The report run as the automatic mode does it: layout ALLTX of user ABC
// with all 93 fields, CSV, the document not opened.
void Report(benchmark::State& state) {
  if (!fs::exists(Folder() / "TXAB0114.VTX")) WriteReportStatements(Folder());
  if (!PrepareReport("ALLTX", 0x202, "all", "TXAB0114.VTX"))
    return state.SkipWithError("the layouts file could not be written");
  if (state.range(0) == 5) {
    auto& f = Criteria.Flags;
    f[kIssueAge] = 1, Criteria.LowAge = 0, Criteria.HighAge = 99;
    f[kDirectAmount] = 1, Criteria.DirectAmount = 100000, Criteria.DirectComparison = 0;
    f[kCededAmount] = 1, Criteria.CededAmount = 0, Criteria.CededComparison = 0;
    f[kSurnames] = 1, Criteria.SurnameCount = 1, Criteria.SurnamePatterns[0] = "SUR*";
    f[kPlanCodes] = 1, Criteria.PlanList = {{"PLANA     ", true}};
  }
  const fs::path report = Folder() / "TXAB0114.CSV";
  const fs::path awkOut = Folder() / "awk.csv";
  double ours = 0, awk = 0;
  int cells = 0, width = 1;
  for (auto _ : state) {
    ReportFileName = SOAFileName;
    const auto a = Clock::now();
    RunReport();
    const auto b = Clock::now();
    if (ReportExitCode() != 0 || !fs::exists(report)) return state.SkipWithError("no report");
    if (cells == 0) std::tie(cells, width) = CellsPerLine(report);
    if (PoliciesSelected != Policies()) return state.SkipWithError("not every policy passed");
    const auto c = Clock::now();
    Run({"sh", "-c", "exec awk '" + AwkProgram(cells, width) + "' '" + (Folder() / "TXAB0114.SOA").string() + "' > '" +
                         awkOut.string() + "'"});
    const auto d = Clock::now();
    ours += Seconds(a, b);
    awk += Seconds(c, d);
  }
  const double n = static_cast<double>(state.iterations());
  const double coverages = 3.0 * static_cast<double>(Policies());
  state.counters["cells"] = cells;
  state.counters["cell_width"] = width;
  state.counters["report_s"] = ours / n;
  state.counters["awk_s"] = awk / n;
  state.counters["coverages_per_s"] = coverages / (ours / n);
  state.counters["ratio"] = ours / awk;
  state.counters["report_MB"] = static_cast<double>(fs::file_size(report)) / 1e6;
  state.counters["awk_MB"] = static_cast<double>(fs::file_size(awkOut)) / 1e6;
  ClearCriteria();
  Criteria = tCriteria{};
  AutomaticMode = false;
}

// One policy of state.range(0) coverages, all fields, CSV.
void BigGroup(benchmark::State& state) {
  const int coverages = static_cast<int>(state.range(0));
  const std::string name = "TXGR" + std::to_string(coverages) + ".VTX";
  WriteSmall(name, coverages);
  if (!PrepareReport("ALLTX", 0x202, "all", name)) return state.SkipWithError("the layouts file could not be written");
  double cpu = 0;
  for (auto _ : state) {
    ReportFileName = SOAFileName;
    const double a = CpuSeconds(RUSAGE_SELF);
    RunReport();
    cpu += CpuSeconds(RUSAGE_SELF) - a;
    if (ReportExitCode() != 0) return state.SkipWithError("no report");
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_s"] = cpu / n;
  state.counters["cpu_ms_per_1000"] = 1e6 * cpu / n / coverages;
  state.counters["peak_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  AutomaticMode = false;
}

// The text statement of the sums bench: 250,000 policies (VT_BENCH_POLICIES
// / 4) of 3 coverages whose amounts stand in known columns.
void TextSums(benchmark::State& state) {
  const long policies = std::max(1L, Policies() / 4);
  if (!fs::exists(Folder() / "TXSU0114.SOA")) WriteLarge("TXSV0114.SOA", "TXSU0114.SOA", policies, 3);
  // The four amounts' 9-character columns, from the small file's first
  // coverage line (direct amount 100000; the others 0, beside it).
  std::ifstream in(Folder() / "TXSV0114.SOA", std::ios::binary);
  std::string line;
  size_t direct = std::string::npos;
  while (direct == std::string::npos && std::getline(in, line))
    if (line.rfind("T3", 0) == 0) direct = line.find("100000");
  if (direct == std::string::npos) return state.SkipWithError("no direct amount in the small file");
  const size_t first = direct + 6 - 9 + 1;  // 1-based start of the direct amount's field
  // Direct, ceded and at-risk amounts side by side; the annual premium
  // after the three one-character codes that follow them.
  const size_t columns[] = {first, first + 9, first + 18, first + 30};
  std::string sums;
  for (int k = 0; k < 4; ++k)
    sums += "a" + std::to_string(k) + " += substr($0, " + std::to_string(columns[k]) + ", 9); ";
  const std::string awk = "substr($0,1,2)==\"T3\" { " + sums + "n++ } END { print n, a0, a1, a2, a3 }";
  // Policy number, direct, ceded and at-risk amounts, annual premium; plain text.
  if (!PrepareReport("SUMS", 0x200, "42,60,61,62,66", "TXSU0114.SOA"))
    return state.SkipWithError("the layouts file could not be written");
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ReportFileName = SOAFileName;
    const double a = CpuSeconds(RUSAGE_SELF);
    RunReport();
    const double b = CpuSeconds(RUSAGE_SELF);
    if (ReportExitCode() != 0) return state.SkipWithError("no report");
    const double c = CpuSeconds(RUSAGE_CHILDREN);
    Run({"awk", awk, (Folder() / "TXSU0114.SOA").string()});
    const double d = CpuSeconds(RUSAGE_CHILDREN);
    ours += b - a;
    theirs += d - c;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["records"] = static_cast<double>(SOA.RecordCount());
  state.counters["report_cpu_s"] = ours / n;
  state.counters["awk_cpu_s"] = theirs / n;
  state.counters["ratio"] = ours / theirs;
  AutomaticMode = false;
}

}  // namespace

BENCHMARK(BigGroup)->Arg(17500)->Arg(70000)->Arg(140000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(TextSums)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Open2GB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ShiftEnd)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(SearchNotFound)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(CollectPlans)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BackStep)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(PageBuild)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Report)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::SetUi(platform::MakeUnattendedUi());
  if (argc == 3 && std::string(argv[1]) == "--write-statements") {
    fs::create_directories(argv[2]);
    WriteReportStatements(argv[2]);
    fs::remove_all(Folder());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SOA.CloseFile();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return 0;
}
