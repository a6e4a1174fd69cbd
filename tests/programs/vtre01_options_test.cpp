// The engine options as a company sets them, through vtre01 as a user runs
// it: a flag of the configuration record (vtmkcompany's "option" in the cf
// block) or a line of the company's ENGINE.CNF.
//
//   * every option set to its default, where the company keeps it, gives
//     the month of the scenario company as its reviewed goldens hold it
//     (tests/data/vtre01/scenario1.*);
//   * an option set otherwise changes the month of a book that reaches its
//     path: the lines of the dumps (transaction database, PO/RI/RE files,
//     error file) that differ from the same run without the option are a
//     reviewed golden, tests/data/vtre01/options/<KEY>.diff (what each one
//     shows and why is in tests/data/vtre01/options/expected.md);
//   * a malformed ENGINE.CNF line stops the run before anything is written,
//     with a message naming the key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "reinsurance/engineoptions.h"
#include "support/scenario_tree.h"
#include "support/test_util.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
namespace fs = std::filesystem;

// The books the options run on.
enum class tBook {
  Scenario,     // bookgen scenario, month 1 (with month 2's book) and month 2
  NewBusiness,  // bookgen newbusiness: a month of one policy per new-business rule
  Statuses,     // the scenario's month 1, then February and March with status changes
};

// An option value, and further options the case needs beside it.
struct tSetting {
  std::string key, value;
};

// The dumps of a run of a book: "<month>.<kind>" -> text.
using tDumps = std::map<std::string, std::string>;

class OptionRun {
 public:
  OptionRun(const std::string& root, tBook book) : root_(root), book_(book) {}

  // Makes the tree with `settings` in their places and runs the book's
  // months (its first alone with `firstOnly`); a step that fails fails the
  // test (ASSERT).
  void Run(const std::vector<tSetting>& settings, const std::string& firstDate, tDumps& dumps,
           bool firstOnly = false) {
    std::string cfLines, engineLines;
    for (const tSetting& s : settings) {
      const tEngineOption* o = FindEngineOption(s.key);
      ASSERT_TRUE(o) << s.key;
      const std::string line = "option " + s.key + " = " + s.value + "\n";
      if (o->Place == tOptionPlace::EngineCnf) {
        engineLines += (s.key + std::string(17, ' ')).substr(0, 17) + s.value + "\r\n";
      } else {
        cfLines += "  " + line;
      }
    }
    const bool wide = book_ == tBook::NewBusiness;
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(root_, wide ? "28" : "26", wide ? "30" : "27", cfLines));
    std::vector<std::string> generator = {vttest::Python(), SourcePath("tools/bookgen.py")};
    if (book_ == tBook::NewBusiness) {
      generator.insert(generator.end(), {"newbusiness", Data(), "--month"});
    } else {
      generator.insert(generator.end(), {"scenario", Data(), "--month", "1"});
      if (book_ == tBook::Scenario) generator.push_back("--month2-book");
    }
    RunResult r = vttest::Run(generator);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
      r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/" + ops});
      ASSERT_EQ(r.exitCode, 0) << ops << r.err;
    }
    fs::rename(Data() + "/EXTRACT.cnf", root_ + "/EXTRACT.cnf");
    // The options of ENGINE.CNF after the generator's own lines.
    vttest::WriteFile(Data() + "/ENGINE.CNF",
                      (vttest::Exists(Data() + "/ENGINE.CNF") ? ReadFile(Data() + "/ENGINE.CNF") : "") + engineLines);

    ASSERT_NO_FATAL_FAILURE(Month("1", firstDate, "n7TX0124.vtx", "20240315103000", dumps));
    if (firstOnly) return;
    if (book_ == tBook::Scenario) {
      r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "scenario", Data(), "--month", "2"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      ASSERT_NO_FATAL_FAILURE(Month("2", "20240229", "n7TX0224.vtx", "20240315103000", dumps));
    }
    if (book_ == tBook::Statuses) {
      ASSERT_NO_FATAL_FAILURE(NextMonth("february.json"));
      ASSERT_NO_FATAL_FAILURE(Month("2", "20240229", "n7TX0224.vtx", "20240315103000", dumps));
      ASSERT_NO_FATAL_FAILURE(NextMonth("march.json"));
      ASSERT_NO_FATAL_FAILURE(Month("3", "20240331", "n7TX0324.vtx", "20240415103000", dumps));
    }
  }

 private:
  std::string Data() const { return root_ + "/data/01"; }

  void NextMonth(const std::string& statuses) {
    const std::string extract = Data() + "/EKRE01IN.XTR", next = root_ + "/next.xtr";
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "inforce", root_, extract, next,
                               SourcePath("tests/data/vtre01/statuses/" + statuses)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::copy_file(next, extract, fs::copy_options::overwrite_existing);
  }

  void Month(const std::string& month, const std::string& date, const std::string& file, const std::string& clock,
             tDumps& dumps) {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", clock},       {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},  {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", root_}};
    RunResult r = vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", date}, env, root_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    dumps[month + ".txdump"] = Dump({BinPath("vttxdump"), Data() + "/" + file, "--keys", Data() + "/T$TX.Key"});
    for (const char* type : {"PO", "RI", "RE"})
      dumps[month + "." + type] = Dump({BinPath("vtinforcedump"), "--type", type, Data() + "/" + type});
    dumps[month + ".err"] = ReadFile(Data() + "/t$vtRE01.ERR");
  }

  static std::string Dump(const std::vector<std::string>& argv) {
    RunResult r = vttest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  std::string root_;
  tBook book_;
};

// The lines of `after` that differ from `before`: the common head and tail
// are left out, the lines between given as "-" old and "+" new, each run of
// them behind "@@ <line number in before>".
std::string ChangedLines(const std::string& before, const std::string& after) {
  const std::vector<std::string> a = vttest::Lines(before), b = vttest::Lines(after);
  // Longest common subsequence of the two, then the runs that differ.
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::string out;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      ++i, ++j;
      continue;
    }
    out += "@@ " + std::to_string(i + 1) + "\n";
    while ((i < n || j < m) && !(i < n && j < m && a[i] == b[j])) {
      if (j >= m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
        out += "- " + a[i++] + "\n";
      } else {
        out += "+ " + b[j++] + "\n";
      }
    }
  }
  return out;
}

std::string Slug(const std::string& key) {
  std::string s;
  for (char c : key) s += (c == ' ' ? '_' : c);
  return s;
}

// ---- Every option at its default -------------------------------------------------------

class vtre01_option_default : public ::testing::TestWithParam<std::string> {};

TEST_P(vtre01_option_default, GivesTheMonthOfTheReviewedGoldens) {
  const tEngineOption* o = FindEngineOption(GetParam());
  ASSERT_TRUE(o);
  vttest::TempDir dir;
  tDumps dumps;
  OptionRun run(dir / "tree", tBook::Scenario);
  ASSERT_NO_FATAL_FAILURE(run.Run({{o->Key, o->Default}}, "20240131", dumps, true));
  for (const auto& [golden, dump] : std::map<std::string, std::string>{
           {"txdump", "1.txdump"}, {"po", "1.PO"}, {"ri", "1.RI"}, {"re", "1.RE"}, {"err", "1.err"}})
    EXPECT_EQ(dumps.at(dump), ReadFile(SourcePath("tests/data/vtre01/scenario1." + golden))) << golden;
}

std::vector<std::string> AllKeys() {
  std::vector<std::string> keys;
  for (const tEngineOption& o : EngineOptionTable()) keys.push_back(o.Key);
  return keys;
}

INSTANTIATE_TEST_SUITE_P(EveryOption, vtre01_option_default, ::testing::ValuesIn(AllKeys()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// ---- An option set: what it changes ----------------------------------------------------

struct tOptionCase {
  std::string key, value;
  tBook book;
  std::vector<tSetting> with;       // further settings of both runs
  std::string firstDate = "20240131";
};

void PrintTo(const tOptionCase& c, std::ostream* os) { *os << c.key << " = " << c.value; }

class vtre01_option_set : public ::testing::TestWithParam<tOptionCase> {};

TEST_P(vtre01_option_set, ChangesTheMonthAsReviewed) {
  const tOptionCase& c = GetParam();
  vttest::TempDir dir;
  tDumps without, with;
  std::vector<tSetting> settings = c.with;
  ASSERT_NO_FATAL_FAILURE(OptionRun(dir / "without", c.book).Run(settings, c.firstDate, without));
  settings.push_back({c.key, c.value});
  ASSERT_NO_FATAL_FAILURE(OptionRun(dir / "with", c.book).Run(settings, c.firstDate, with));
  std::string changes;
  for (const auto& [name, text] : without) {
    const std::string diff = ChangedLines(text, with.at(name));
    if (!diff.empty()) changes += "=== " + name + "\n" + diff;
  }
  const std::string golden = SourcePath("tests/data/vtre01/options/" + Slug(c.key) + ".diff");
  if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(golden, changes);
  ASSERT_TRUE(vttest::Exists(golden)) << golden;
  EXPECT_EQ(changes, ReadFile(golden));
}

const std::vector<tOptionCase> kCases = {
    {"CEDED TOTAL", "YES", tBook::Scenario},
    {"KEEP USER CODES", "YES", tBook::Scenario},
    {"MAXIMUM MONTHS", "1", tBook::Scenario},
    {"FOLLOW SPECIFIED", "YES", tBook::Scenario},
    {"DAY COUNT", "YES", tBook::Scenario},
    {"RIDER RATES", "YES", tBook::Scenario},
    {"TREATY COPY", "NO", tBook::Scenario},
    {"NO SEQUENCE CHK", "YES", tBook::NewBusiness},
    {"PROCESS ANY STAT", "YES", tBook::NewBusiness},
    {"DEFAULT STATUS", "2", tBook::NewBusiness, {{"PROCESS ANY STAT", "YES"}}},
    {"AGE CHANGE DATE", "YES", tBook::Statuses},
    {"REVERSE AT DEATH", "1", tBook::Statuses},
    {"FUTURE DATED", "YES", tBook::Scenario, {}, "20240115"},
};

INSTANTIATE_TEST_SUITE_P(Options, vtre01_option_set, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tOptionCase>& info) {
                           std::string name;
                           for (char c : info.param.key) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// ---- A malformed ENGINE.CNF ------------------------------------------------------------

TEST(vtre01_option_refused, AMalformedLineStopsTheRunNamingItsKey) {
  struct Case {
    std::string line, message;
  };
  for (const Case& c : {Case{"ALLOCATION       MAYBE\r\n", "ENGINE.CNF: ALLOCATION: bad value \"MAYBE\" (YES or NO)"},
                        Case{"CEDED TOTAL      YES\r\n", "ENGINE.CNF: CEDED TOTAL: kept in the configuration flag 52.8"},
                        Case{"TRAILER MODE     9\r\n", "ENGINE.CNF: TRAILER MODE: bad value \"9\""}}) {
    SCOPED_TRACE(c.line);
    vttest::TempDir dir;
    const std::string root = dir / "tree";
    ASSERT_NO_FATAL_FAILURE(vttest::MakeScenarioTree(root, {}, "26", "27"));
    const std::string data = root + "/data/01";
    vttest::WriteFile(data + "/ENGINE.CNF", c.line);
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    const RunResult r = vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", "20240131"}, env, root);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(vttest::Exists(data + "/n7TX0124.vtx"));
    EXPECT_NE(ReadFile(data + "/log-run-01.txt").find(c.message), std::string::npos);
  }
}

}  // namespace
