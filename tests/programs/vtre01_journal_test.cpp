// The month as one unit of work, as an unlucky or careless user meets it:
// vtre01 killed at a table of points of a month (SIGKILL as policies are
// marked processed, inside the in-force and database writes, as the database
// closes, while the month's before-images are kept, while the month is
// marked finished, while a stopped month is put back) or stopped by a full
// disk, and run again: the files equal those of a clean run, byte for byte.
// A month that finished is refused, or with -REPLACE runs again to the same
// files. Damaged or missing inputs are refused before anything is written.
//
// The book is the generator's bench book of 2,000 policies (month 1 of new
// business, then month 2: changes, terminations, recaptures and renewals),
// so that every kind of in-force write is in the month that is killed. The
// faults come from the fault-injection environment preloaded into the
// program (faultenv.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/scenario_tree.h"
#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;
using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;

constexpr const char* kMonth1 = "20240131";
constexpr const char* kMonth2 = "20240229";
constexpr long kPolicies = 2000;

// The files a month's run leaves that make its result.
const std::vector<std::string> kResultFiles = {"PO", "PO.idx", "RI", "RI.idx", "RE", "RE.idx", "EKRE01IN.XTR",
                                                "TRAILER.TXT", "n7TX0224.vtx", "T$TX.Key", "t$vtRE01.ERR"};

std::string Data(const std::string& root) { return root + "/data/01/"; }


// Every file of the company folder (the journal's own folder and the run log
// aside) with its bytes.
std::map<std::string, std::string> CompanyFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(Data(root))) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "log-run-01.txt") files[name] = ReadFile(entry.path().string());
  }
  return files;
}

// The names of the files that differ between two sets (size and first
// differing byte given), or that only one holds.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    const auto other = b.find(name);
    if (other == b.end()) {
      out += name + " only before; ";
    } else if (other->second != bytes) {
      size_t at = 0;
      while (at < bytes.size() && at < other->second.size() && bytes[at] == other->second[at]) ++at;
      out += name + " (" + std::to_string(bytes.size()) + " and " + std::to_string(other->second.size()) +
             " bytes, first difference at " + std::to_string(at) + "); ";
    }
  }
  for (const auto& [name, bytes] : b)
    if (a.count(name) == 0) out += name + " only after; ";
  return out;
}

class MonthJournal : public ::testing::Test {
 protected:
  // The book after month 1 with month 2's extract ("base"), and the clean
  // run of month 2 on a copy of it ("clean"), made once for all the tests.
  static void SetUpTestSuite() {
    folder_ = new vttest::TempDir;
    const std::string base = Base();
    MakeBook(base);
    ASSERT_EQ(Vtre01(base, kMonth1).exitCode, 0);
    RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "bench", Data(base),
                               "--policies", std::to_string(kPolicies), "--seed", "7", "--month", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::copy(base, Clean(), fs::copy_options::recursive);
    r = Vtre01(Clean(), kMonth2);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    if (!vttest::Exists(Data(Clean()) + "n7TX0224.vtx")) GTEST_SKIP() << "the book could not be made";
  }

  static std::string Base() { return *folder_ / "base"; }
  static std::string Clean() { return *folder_ / "clean"; }

  static void MakeBook(const std::string& root) {
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(root, "28", "30"));
    RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "bench", Data(root), "--policies",
                     std::to_string(kPolicies), "--seed", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
      r = vttest::Run({BinPath("vtrefdump"), "make", Data(root), Data(root) + ops});
      ASSERT_EQ(r.exitCode, 0) << ops << r.err;
    }
    fs::rename(Data(root) + "EXTRACT.cnf", root + "/EXTRACT.cnf");
  }

  // vtre01 on the tree `root` for `date`, with `more` arguments and, with
  // `faults`, the fault-injection environment and its settings.
  static RunResult Vtre01(const std::string& root, const std::string& date,
                          const std::map<std::string, std::string>& faults = {},
                          const std::vector<std::string>& more = {}) {
    std::map<std::string, std::string> env = vttest::RunEnvironment(folder_->path());
    if (!faults.empty()) {
      env["LD_PRELOAD"] = BinPath("libvtfaultenv.so");
      for (const auto& [name, value] : faults) env[name] = value;
    }
    std::vector<std::string> argv = {BinPath("vtre01"), "ABC", "01", "RUN", date};
    argv.insert(argv.end(), more.begin(), more.end());
    return vttest::Run(argv, env, root);
  }

  // A fresh copy of the base tree named `name`.
  std::string Copy(const std::string& name) {
    const std::string root = *folder_ / name;
    fs::remove_all(root);
    fs::copy(Base(), root, fs::copy_options::recursive);
    return root;
  }

  // The last lines of the tree's run log.
  static std::string LogTail(const std::string& root) {
    const std::string log = ReadFile(Data(root) + "log-run-01.txt");
    return log.substr(log.size() > 600 ? log.size() - 600 : 0);
  }

  // Expects the month's result files of `root` to be those of the clean run.
  void ExpectCleanResult(const std::string& root, const std::string& what) {
    for (const std::string& name : kResultFiles) {
      const std::string got = ReadFile(Data(root) + name), want = ReadFile(Data(Clean()) + name);
      EXPECT_TRUE(got == want) << what << ": " << name << " holds " << got.size() << " bytes, the clean run's "
                               << want.size();
    }
  }

  static vttest::TempDir* folder_;
};

vttest::TempDir* MonthJournal::folder_ = nullptr;

using vtre01_journal = MonthJournal;

// Killed or stopped by a full disk at each point of the table, then run
// again (as many times as the case says): the run after the faults goes
// through and the month's files equal the clean run's. A SIGKILL is exit
// 137; a full disk ends the run with exit 2 and "ABORT,INCOMPLETE".
TEST_F(vtre01_journal, AMonthStoppedAnywhereAndRunAgainEqualsTheCleanRun) {
  using tFaults = std::map<std::string, std::string>;
  struct tFaultRun {
    tFaults faults;
    int exitCode;
  };
  const std::string folder = fs::canonical(*folder_ / "").string();
  auto full = [&](const std::string& bytes) {
    return tFaults{{"VT_FAULT_FULL", bytes}, {"VT_FAULT_FOLDER", folder}};
  };
  auto kill = [](const std::string& file, const char* at, const std::string& n) {
    return tFaults{{"VT_FAULT_FILE", file}, {at, n}};
  };
  const char* write = "VT_FAULT_KILL_WRITE";
  struct tCase {
    const char* what;
    std::vector<tFaultRun> runs;
  };
  const std::vector<tCase> cases = {
      // The markers of the policies written together go as one write after
      // their in-force records (two groups in this month).
      {"killed as the first policies are marked processed", {{kill("/EKRE01IN.XTR", write, "1"), 137}}},
      {"killed as the last policies are marked processed", {{kill("/EKRE01IN.XTR", write, "2"), 137}}},
      {"killed at the last policies' last coverage write", {{kill("/RI", write, "24"), 137}}},
      {"killed inside the cession file's writes", {{kill("/RE", write, "20"), 137}}},
      // The records of the policies waiting to be written reach each file
      // together (a few writes a file in this month): the database first,
      // then its key file, then the in-force files, each key file before
      // its data file.
      {"killed inside the transaction database's writes", {{kill("/n7TX0224.vtx", write, "2"), 137}}},
      {"killed between a policy's transactions and their key records", {{kill("/T$TX.Key", write, "2"), 137}}},
      {"killed between a policy's cession keys and its cessions", {{kill("/RE.idx", write, "3"), 137}}},
      {"killed as the transaction database closes", {{kill("/n7TX0224.vtx", "VT_FAULT_KILL_CLOSE", "1"), 137}}},
      {"killed as the month is made durable", {{kill("/PO", "VT_FAULT_KILL_SYNC", "1"), 137}}},
      {"killed while the month's before-images are kept", {{kill("/MonthJournal/*", write, "4"), 137}}},
      {"killed while the month is marked finished", {{kill("MONTH.JNL*", write, "2"), 137}}},
      {"killed, then killed again while its files are put back",
       {{kill("/EKRE01IN.XTR", write, "2"), 137}, {kill("/RI", write, "1"), 137}}},
      // The month writes some 6 MB in place, 4.3 MB of them the before-images.
      {"a full disk while the before-images are kept", {{full("1000000"), 2}}},
      {"a full disk near the end of the month", {{full("5800000"), 2}}},
      {"a full disk, then killed as the next run marks its first policies",
       {{full("5000000"), 2}, {kill("/EKRE01IN.XTR", write, "2"), 137}}},
  };
  int n = 0;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = Copy("crash" + std::to_string(++n));
    for (const tFaultRun& run : c.runs) {
      const RunResult r = Vtre01(root, kMonth2, run.faults);
      ASSERT_EQ(r.exitCode, run.exitCode) << r.err;
      if (run.exitCode == 2) {
        // Said by the file system, or by the database's own check of the space.
        EXPECT_TRUE(r.err.find("No space left on device") != std::string::npos ||
                    r.err.find("not enough disk space") != std::string::npos)
            << r.err;
        EXPECT_NE(LogTail(root).find("ABORT,INCOMPLETE"), std::string::npos) << LogTail(root);
      }
    }
    const RunResult again = Vtre01(root, kMonth2);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    ExpectCleanResult(root, c.what);
    fs::remove_all(root);
  }
}
// A month that finished is not run again: the same month (on any day of
// it) and an earlier month are refused with exit 1 and nothing changed;
// -REPLACE puts the month's files back and runs it to the same files, also
// when its extract was replaced since (the new one is kept and read); a
// replace after an in-force file was changed is refused; without the
// journal a month whose database ends with its closing record is refused.
TEST_F(vtre01_journal, AFinishedMonthIsRefusedOrReplaced) {
  const std::string root = Copy("done");
  ASSERT_EQ(Vtre01(root, kMonth2).exitCode, 0);
  ExpectCleanResult(root, "the first run");

  struct tRefusal {
    const char* what;
    std::string date;
    std::vector<std::string> more;
    std::string message;
  };
  auto expectRefused = [&](const tRefusal& c) {
    SCOPED_TRACE(c.what);
    const std::map<std::string, std::string> before = CompanyFiles(root);
    const std::string state = ReadFile(Data(root) + "MonthJournal/MONTH.JNL");
    const RunResult r = Vtre01(root, c.date, {}, c.more);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Differences(before, CompanyFiles(root)), "");
    EXPECT_EQ(ReadFile(Data(root) + "MonthJournal/MONTH.JNL"), state);
  };
  const std::vector<tRefusal> refusals = {
      {"the same month again", kMonth2, {}, "The month of February 2024 (run date 20240229) was run already"},
      {"another day of the same month", "20240228", {}, "was run already; nothing is changed"},
      {"an earlier month", kMonth1, {}, "January 2024 comes before February 2024"},
      {"an earlier month to be replaced", kMonth1, {"-REPLACE"}, "only the last month run can be run again"},
  };
  for (const tRefusal& c : refusals) expectRefused(c);

  RunResult r = Vtre01(root, kMonth2, {}, {"-REPLACE"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectCleanResult(root, "replaced");
  EXPECT_NE(LogTail(root).find("The month of February 2024 is replaced"), std::string::npos) << LogTail(root);

  // The insurer's extract sent again: kept as the month's input, not put
  // back from the month's before-image.
  vttest::WriteFile(Data(root) + "EKRE01IN.XTR", ReadFile(Data(Base()) + "EKRE01IN.XTR"));
  r = Vtre01(root, kMonth2, {}, {"-REPLACE"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectCleanResult(root, "replaced with the extract sent again");
  EXPECT_NE(LogTail(root).find("EKRE01IN.XTR was replaced after the month's run; it is kept as the month's input"),
            std::string::npos)
      << LogTail(root);

  // A cession file written after the month (its bytes the same, its time
  // not): replacing the month would lose what was written.
  vttest::WriteFile(Data(root) + "RE", ReadFile(Data(root) + "RE"));
  expectRefused({"replaced after RE was written", kMonth2, {"-REPLACE"},
                 "RE was changed after the run of February 2024; replacing the month would lose that change"});

  // Without the journal the database's closing record tells the month ran.
  fs::remove_all(Data(root) + "MonthJournal");
  for (const char* more : {"", "-REPLACE"}) {
    SCOPED_TRACE(more);
    const std::map<std::string, std::string> before = CompanyFiles(root);
    r = Vtre01(root, kMonth2, {}, *more ? std::vector<std::string>{more} : std::vector<std::string>{});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("no before-images of it are kept; nothing is changed"), std::string::npos) << r.err;
    EXPECT_EQ(Differences(before, CompanyFiles(root)), "");
  }
}

// A month that did not finish comes first: another month is refused, with
// nothing changed, until it runs again.
TEST_F(vtre01_journal, AMonthThatDidNotFinishComesBeforeAnother) {
  const std::string root = Copy("stopped");
  ASSERT_EQ(Vtre01(root, kMonth2, {{"VT_FAULT_FILE", "/EKRE01IN.XTR"}, {"VT_FAULT_KILL_WRITE", "1"}}).exitCode,
            137);
  const std::map<std::string, std::string> before = CompanyFiles(root);
  const RunResult r = Vtre01(root, "20240331");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("The run of February 2024 (run date 20240229) did not finish: run that month again first"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Differences(before, CompanyFiles(root)), "");
  ASSERT_EQ(Vtre01(root, kMonth2).exitCode, 0);
  ExpectCleanResult(root, "run again");
}

// The extract's bytes that tell a policy was processed, and the in-force
// records of the policies so marked: a run killed at any write leaves no
// record marked whose policy's records are not all in the in-force files.
class MarkedPolicies {
 public:
  // The marker bytes: where the clean run's extract differs from the
  // month's input.
  MarkedPolicies(const std::string& input, const std::string& clean) : input_(input), clean_(clean) {
    length_ = input.find("\r\n") + 2;
    for (size_t at = 0; at < input.size() && at < clean.size(); ++at)
      if (input[at] != clean[at]) markers_.push_back(at);
  }
  size_t Markers() const { return markers_.size(); }
  // The policy numbers whose records `extract` marks; `problems` gets
  // every other byte that differs from the input.
  std::set<std::string> Marked(const std::string& extract, std::string& problems) const {
    std::set<std::string> policies;
    if (extract.size() != input_.size()) problems += "the extract holds " + std::to_string(extract.size()) + " bytes; ";
    size_t next = 0;
    for (size_t at = 0; at < extract.size() && at < input_.size(); ++at) {
      if (extract[at] == input_[at]) continue;
      while (next < markers_.size() && markers_[next] < at) ++next;
      if (next == markers_.size() || markers_[next] != at || extract[at] != clean_[at])
        problems += "byte " + std::to_string(at) + " is no marker of the clean run; ";
      else
        policies.insert(extract.substr(at / length_ * length_, 10));
    }
    return policies;
  }

 private:
  std::string input_, clean_;
  size_t length_ = 0;
  std::vector<size_t> markers_;
};

// The in-force records (PO, RI, RE) of the tree whose keys begin with one of
// `policies`, by file and key, as vtinforcedump shows them.
std::map<std::string, std::string> InforceRecords(const std::string& root, const std::set<std::string>& policies) {
  std::map<std::string, std::string> records;
  for (const std::string type : {"PO", "RI", "RE"}) {
    const RunResult r = vttest::Run({BinPath("vtinforcedump"), "--type", type, Data(root) + type});
    EXPECT_EQ(r.exitCode, 0) << type << ": " << r.err;
    std::string key, lines;
    auto keep = [&] {
      if (!key.empty() && policies.count(key.substr(0, 10))) records[type + " " + key] = lines;
    };
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(" key [");
      if (line.rfind("Record ", 0) == 0 && at != std::string::npos) {
        keep();
        key = line.substr(at + 6);
        lines.clear();
      } else {
        lines += line + "\n";
      }
    }
    keep();
  }
  return records;
}

// Killed at a table of writes of the month's files (inside the in-force
// writes of the first and of a later group of policies, between them and
// the markers, inside the markers' writes): every extract record marked
// processed belongs to a policy whose in-force records are those of the
// clean run, and the extract differs from the month's input in nothing
// else; run again, the month equals the clean run.
TEST_F(vtre01_journal, AKilledRunMarksOnlyPoliciesWhoseRecordsAreWritten) {
  const std::string input = ReadFile(Data(Base()) + "EKRE01IN.XTR");
  const MarkedPolicies markers(input, ReadFile(Data(Clean()) + "EKRE01IN.XTR"));
  ASSERT_GT(markers.Markers(), static_cast<size_t>(kPolicies) / 2);
  struct tCase {
    const char* what;
    const char* file;
    const char* write;
    bool someMarked;  // the first group of policies is marked before the kill
  };
  const std::vector<tCase> cases = {
      // This month writes its 2,000 policies in two groups (1,024 and the
      // rest): the first group's transactions (two writes), their keys,
      // policies (14), coverages (13), cession keys (4) and cessions (38),
      // then its markers (one write); the second group's likewise. (A run
      // killed inside the cessions leaves a file whose keys name records
      // not yet written: it is not read here.)
      {"the first group's policies", "/PO", "1", false},
      {"the first group's coverages, their last write", "/RI", "13", false},
      {"the first group's cession keys", "/RE.idx", "1", false},
      {"the first group's markers", "/EKRE01IN.XTR", "1", false},
      {"the second group's transactions", "/n7TX0224.vtx", "3", true},
      {"the second group's policies", "/PO", "15", true},
      {"the second group's coverages, their last write", "/RI", "24", true},
      {"the second group's cession keys", "/RE.idx", "5", true},
      {"the second group's markers", "/EKRE01IN.XTR", "2", true},
  };
  int n = 0;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = Copy("marks" + std::to_string(++n));
    const RunResult r = Vtre01(root, kMonth2, {{"VT_FAULT_FILE", c.file}, {"VT_FAULT_KILL_WRITE", c.write}});
    ASSERT_EQ(r.exitCode, 137) << r.err;
    std::string problems;
    const std::set<std::string> marked = markers.Marked(ReadFile(Data(root) + "EKRE01IN.XTR"), problems);
    EXPECT_EQ(problems, "");
    EXPECT_EQ(!marked.empty(), c.someMarked) << marked.size() << " policies marked";
    EXPECT_LT(marked.size(), static_cast<size_t>(kPolicies));
    const std::map<std::string, std::string> got = InforceRecords(root, marked),
                                             want = InforceRecords(Clean(), marked);
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [key, lines] : want) {
      const auto found = got.find(key);
      EXPECT_TRUE(found != got.end() && found->second == lines) << key << " is not the clean run's";
    }
    ASSERT_EQ(Vtre01(root, kMonth2).exitCode, 0);
    ExpectCleanResult(root, c.what);
    fs::remove_all(root);
  }
}

// One run of a company at a time: while another process holds the company
// folder's run lock a run is refused at once, with nothing written.
TEST_F(vtre01_journal, ASecondRunOfTheCompanyIsRefused) {
  const std::string root = Copy("busy");
  const std::map<std::string, std::string> before = CompanyFiles(root);
  const std::string state = ReadFile(Data(root) + "MonthJournal/MONTH.JNL");
  platform::tFolderLock held;
  ASSERT_TRUE(held.Lock(Data(root)).Ok());
  const RunResult r = Vtre01(root, kMonth2);
  held.Unlock();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("Another transaction run of the company in " + fs::canonical(Data(root)).string() +
                       "/ is in progress; try again later"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Differences(before, CompanyFiles(root)), "");
  EXPECT_EQ(ReadFile(Data(root) + "MonthJournal/MONTH.JNL"), state);
  ASSERT_EQ(Vtre01(root, kMonth2).exitCode, 0);
  ExpectCleanResult(root, "the run once the lock is free");
}

// Damaged or missing inputs, and outputs that cannot be made: each is
// refused before anything is written, with exit 1 and a message that names
// the file; every file of the company keeps its bytes, and the month
// journal its state.
TEST_F(vtre01_journal, DamagedInputsAreRefusedBeforeAnythingIsWritten) {
  enum class tDamage { Missing, Zeroed, Cut, Swapped, Flipped, Folder, Fifo, Symlink, HardLink };
  struct tCase {
    std::string file;
    tDamage damage;
    std::string message;  // what standard error must hold
  };
  std::vector<tCase> cases;
  for (const char* name : {"PO", "PO.idx", "RI", "RI.idx", "RE", "RE.idx", "TY", "PH", "RF", "RS"}) {
    const std::string path = "data/01/" + std::string(name);
    cases.push_back({name, tDamage::Missing, path});
    cases.push_back({name, tDamage::Zeroed, path});
    cases.push_back({name, tDamage::Cut, path});
  }
  for (const char* name : {"PO.idx", "RI.idx", "RE.idx"}) {
    cases.push_back({name, tDamage::Swapped, "data/01/" + std::string(name)});
    cases.push_back({name, tDamage::Flipped, "data/01/" + std::string(name)});
  }
  cases.push_back({"EKRE01IN.XTR", tDamage::Missing, "EKRE01IN.XTR"});
  cases.push_back({"EKRE01IN.XTR", tDamage::Zeroed, "EKRE01IN.XTR"});
  cases.push_back({"EKRE01IN.XTR", tDamage::Cut, "EKRE01IN.XTR is cut: it ends in 155 bytes of a record of 162"});
  cases.push_back({"n7TX0224.vtx", tDamage::Folder, "n7TX0224.vtx"});
  cases.push_back({"n7TX0224.vtx", tDamage::Fifo, "n7TX0224.vtx"});
  // A file the run changes in place is never reached through a link.
  // The open's box says why (the extract's, a key file's); the run's
  // message names the data file and the file refused.
  auto said = [](const std::string& name) {
    return name == "EKRE01IN.XTR"                      ? name + "]: "
           : name.find(".idx") != std::string::npos ? "ERROR opening [data/01/" + name + "]: "
                                                      : "data/01/" + name + ": ";
  };
  for (const char* name : {"PO", "RE.idx", "EKRE01IN.XTR"})
    cases.push_back({name, tDamage::Symlink, said(name) + "the name is a symbolic link; not followed"});
  for (const char* name : {"RI", "PO.idx", "EKRE01IN.XTR"})
    cases.push_back({name, tDamage::HardLink, said(name) + "the file has other (hard) links"});
  const char* kinds[] = {"missing", "zeroed",   "cut",    "another file's", "with a link bit flipped",
                         "a folder", "a FIFO", "a symbolic link to the file moved out", "hard-linked outside"};
  // The key file of the next in-force file (RE's: PO's).
  auto other = [](const std::string& name) {
    return name == "PO.idx" ? std::string("RI.idx") : name == "RI.idx" ? std::string("RE.idx") : std::string("PO.idx");
  };
  int n = 0;
  for (const tCase& c : cases) {
    const std::string what = c.file + " " + kinds[static_cast<int>(c.damage)];
    SCOPED_TRACE(what);
    const std::string root = Copy("damaged" + std::to_string(++n));
    const std::string path = Data(root) + c.file;
    const std::string bytes = vttest::Exists(path) ? ReadFile(path) : std::string();
    switch (c.damage) {
      case tDamage::Missing: fs::remove(path); break;
      case tDamage::Zeroed: vttest::WriteFile(path, std::string(bytes.size(), '\0')); break;
      case tDamage::Cut: vttest::WriteFile(path, bytes.substr(0, bytes.size() - 7)); break;
      case tDamage::Swapped:
        fs::copy_file(Data(root) + other(c.file), path, fs::copy_options::overwrite_existing);
        break;
      case tDamage::Flipped: {
        // The lowest bit of the root node's left link (after the 50-byte
        // header and the key, whose size is in byte 10).
        std::string flipped = bytes;
        flipped[50 + (bytes[10] & 0x1F) + 4] ^= 1;
        vttest::WriteFile(path, flipped);
        break;
      }
      case tDamage::Folder: fs::create_directory(path); break;
      case tDamage::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
      case tDamage::Symlink:
        fs::rename(path, root + "/moved-" + c.file);
        fs::create_symlink(root + "/moved-" + c.file, path);
        break;
      case tDamage::HardLink: fs::create_hard_link(path, root + "/also-" + c.file); break;
    }
    const std::map<std::string, std::string> before = CompanyFiles(root);
    const std::string state = ReadFile(Data(root) + "MonthJournal/MONTH.JNL");
    const RunResult r = Vtre01(root, kMonth2);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    EXPECT_EQ(Differences(before, CompanyFiles(root)), "");
    EXPECT_EQ(ReadFile(Data(root) + "MonthJournal/MONTH.JNL"), state);
    fs::remove_all(root);
  }
}

}  // namespace
