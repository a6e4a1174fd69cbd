// vtre01's run as a routine (RunTransactionMonth): runs one after the
// other in this test's process give the files of as many vtre01 processes.
// Each case makes its companies (the generated scenario book), runs its
// sequence once as processes and once through the entry on fresh copies at
// the same paths, and compares every file of each company tree byte for
// byte (the run log with its memory and run-time figures masked).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/vtre01/transactionmonth.h"
#include "support/scenario_tree.h"
#include "support/test_util.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
namespace fs = std::filesystem;

// One step of a sequence: the month generator's next extract written into
// `company` (`nextMonth`), or a run of vtre01 on it with `params` after the
// user, company and configuration, which ends with `exitCode`.
struct tStep {
  std::string company;
  std::vector<std::string> params;
  int exitCode = 0;
  bool nextMonth = false;
};

// The run log's figures that differ between any two runs (memory, disk
// space, run time): on its lines that carry them (the memory lines, marked
// 0xFE, and the closing line), each run of digits, commas, colons and
// blanks holding a digit becomes one '#'.
std::string MaskedRunLog(const std::string& log) {
  std::string out;
  for (const std::string& line : vttest::Lines(log)) {
    const bool figures = line.find("Run Time") != std::string::npos || line.find('\xFE') != std::string::npos;
    if (!figures) {
      out += line + "\n";
      continue;
    }
    for (size_t i = 0; i < line.size();) {
      size_t j = i;
      bool digit = false;
      while (j < line.size() && std::string_view("0123456789,: ").find(line[j]) != std::string_view::npos) {
        digit = digit || (line[j] >= '0' && line[j] <= '9');
        ++j;
      }
      if (j > i && digit) {
        out += '#';
        i = j;
      } else {
        out.append(line, i, j > i ? j - i : 1);
        i = j > i ? j : i + 1;
      }
    }
    out += "\n";
  }
  return out;
}

// The line of `text` that holds byte `at`.
std::string LineAt(const std::string& text, size_t at) {
  const size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
  return text.substr(from, text.find('\n', at) - from);
}

// The month journal's state file with the change times of the files as
// the run left them (the third field of its "AFTER size time name" lines)
// masked: they are the times of the disk, not of the run's clock.
std::string MaskedJournalState(const std::string& state) {
  std::string out;
  for (const std::string& line : vttest::Lines(state)) {
    if (line.rfind("AFTER ", 0) != 0) {
      out += line + "\n";
      continue;
    }
    const size_t time = line.find(' ', 6) + 1, name = line.find(' ', time);
    out += line.substr(0, time) + "#" + line.substr(name) + "\n";
  }
  return out;
}

// Every regular file under `root` by its path below it, with its bytes.
std::map<std::string, std::string> TreeFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), root).string();
    const std::string bytes = ReadFile(entry.path().string());
    files[name] = name.rfind("data/01/log-", 0) == 0            ? MaskedRunLog(bytes)
                  : name == "data/01/MonthJournal/MONTH.JNL" ? MaskedJournalState(bytes)
                                                               : bytes;
  }
  return files;
}

// The environment of a test run of vtre01 (vttest::RunEnvironment), set in
// this process for the runs through the entry; an empty value removes the
// variable, as for the processes.
class tRunEnvironment {
 public:
  explicit tRunEnvironment(const std::string& runtimeDir) {
    for (const auto& [name, value] : vttest::RunEnvironment(runtimeDir)) {
      const char* old = std::getenv(name.c_str());
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
  }
  ~tRunEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class EntryRuns : public ::testing::Test {
 protected:
  std::string Root(const std::string& company) const { return dir / company; }

  // The scenario company `company` (the generator's `more` arguments);
  // `damage` changes its files before the runs.
  void MakeCompany(const std::string& company, const std::vector<std::string>& more,
                   void (*damage)(const std::string& data) = nullptr) {
    ASSERT_NO_FATAL_FAILURE(vttest::MakeScenarioTree(Root(company), more));
    if (damage) damage(vttest::ScenarioData(Root(company)));
    fs::copy(Root(company), dir / ("made-" + company), fs::copy_options::recursive);
  }

  void NextMonth(const std::string& company) {
    const vttest::RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "scenario",
                                             vttest::ScenarioData(Root(company)), "--month", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  std::vector<std::string> CommandLine(const tStep& step) const {
    std::vector<std::string> line = {BinPath("vtre01"), "ABC", "01", "RUN"};
    line.insert(line.end(), step.params.begin(), step.params.end());
    return line;
  }

  static std::string What(const tStep& step) {
    std::string text = step.company;
    for (const std::string& p : step.params) text += " " + p;
    return text;
  }

  // Runs `steps` as processes, keeps their trees, runs them again through
  // the entry in this process on the companies as made, and compares.
  void ExpectEntryGivesTheProcessesFiles(const std::vector<std::string>& companies, const std::vector<tStep>& steps) {
    for (const tStep& step : steps) {
      if (step.nextMonth) {
        ASSERT_NO_FATAL_FAILURE(NextMonth(step.company));
        continue;
      }
      const vttest::RunResult r =
          vttest::Run(CommandLine(step), vttest::RunEnvironment(dir.path()), Root(step.company));
      ASSERT_EQ(r.exitCode, step.exitCode) << What(step) << ": " << r.err;
    }
    for (const std::string& company : companies) {
      fs::rename(Root(company), dir / ("process-" + company));
      fs::copy(dir / ("made-" + company), Root(company), fs::copy_options::recursive);
    }
    {
      const tRunEnvironment environment(dir.path());
      const fs::path started = fs::current_path();
      for (const tStep& step : steps) {
        if (step.nextMonth) {
          ASSERT_NO_FATAL_FAILURE(NextMonth(step.company));
          continue;
        }
        fs::current_path(Root(step.company));
        const int exitCode = RunTransactionMonth(CommandLine(step));
        fs::current_path(started);
        ASSERT_EQ(exitCode, step.exitCode) << What(step);
      }
    }
    for (const std::string& company : companies) {
      const auto byEntry = TreeFiles(Root(company)), byProcess = TreeFiles(dir / ("process-" + company));
      for (const auto& [name, bytes] : byProcess) {
        const auto other = byEntry.find(name);
        if (other == byEntry.end()) {
          ADD_FAILURE() << company << ": " << name << " only after the processes";
          continue;
        }
        size_t at = 0;
        while (at < bytes.size() && at < other->second.size() && bytes[at] == other->second[at]) ++at;
        EXPECT_TRUE(bytes == other->second) << company << ": " << name << " differs at byte " << at << " of "
                                            << bytes.size() << " (" << other->second.size() << " by the entry): \""
                                            << LineAt(bytes, at) << "\" by the processes, \""
                                            << LineAt(other->second, at) << "\" by the entry";
      }
      for (const auto& [name, bytes] : byEntry)
        EXPECT_TRUE(byProcess.count(name)) << company << ": " << name << " only after the entry";
    }
  }

  vttest::TempDir dir;
};

TEST_F(EntryRuns, TwoCompaniesOneAfterTheOther) {
  ASSERT_NO_FATAL_FAILURE(MakeCompany("first", {"--month2-book"}));
  ASSERT_NO_FATAL_FAILURE(MakeCompany("second", {"--failing"}));
  ExpectEntryGivesTheProcessesFiles({"first", "second"},
                                    {{"first", {"20240131"}, 0}, {"second", {"20240131", "-M"}, 0}});
}

// Month 1, month 2 on its files, month 2 replaced: each run reads what the
// one before it left.
TEST_F(EntryRuns, OneCompanyMonthAfterMonth) {
  ASSERT_NO_FATAL_FAILURE(MakeCompany("company", {"--month2-book"}));
  ExpectEntryGivesTheProcessesFiles({"company"}, {{"company", {"20240131"}, 0},
                                                  {"company", {}, 0, true},
                                                  {"company", {"20240229"}, 0},
                                                  {"company", {"20240229", "-REPLACE"}, 0}});
}

// An extract record whose carriage return is gone stops the run inside the
// month (exit 2); a month run already is refused (exit 1); each time the
// next run starts clean.
TEST_F(EntryRuns, RunsAfterAHaltStartClean) {
  ASSERT_NO_FATAL_FAILURE(MakeCompany("stopped", {"--month2-book"}, [](const std::string& data) {
    std::string extract = ReadFile(data + "EKRE01IN.XTR");
    size_t at = 0;
    for (int record = 0; record < 5; ++record) at = extract.find('\r', at) + 1;
    extract[at - 1] = ' ';
    vttest::WriteFile(data + "EKRE01IN.XTR", extract);
  }));
  ASSERT_NO_FATAL_FAILURE(MakeCompany("clean", {"--month2-book"}));
  ExpectEntryGivesTheProcessesFiles({"stopped", "clean"}, {{"stopped", {"20240131"}, 2},
                                                           {"clean", {"20240131"}, 0},
                                                           {"stopped", {"20240131"}, 2},
                                                           {"clean", {"20240131"}, 1},
                                                           {"clean", {}, 0, true},
                                                           {"clean", {"20240229"}, 0},
                                                           {"clean", {"2024022"}, 4}});
}

}  // namespace
