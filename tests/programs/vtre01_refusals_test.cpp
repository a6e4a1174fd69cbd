// vtre01 run as a user runs it on names where something other than its own
// file lies: a symbolic link or a hard link to a file outside, a FIFO, a
// folder, under every name the run writes (the transaction database and its
// key file, the error file, the detail trace, the run log, the "Files"
// trace). Nothing outside changes, nothing planted is followed or emptied,
// and each is said. And the lock between programs on the in-force files:
// a run finds them held by another program and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/globals.h"
#include "files/inforcelock.h"
#include "support/planted_files.h"
#include "support/scenario_tree.h"
#include "support/test_util.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
using vttest::TempDir;
namespace fs = std::filesystem;

int64_t ModifiedNs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

class Refusals : public ::testing::Test {
 protected:
  // One company tree with the program book, copied afresh for every run.
  static void SetUpTestSuite() {
    made = new TempDir;
    const std::string root = (*made) / "tree";
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(root, "28", "30"));
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "program", root + "/data/01"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::rename(root + "/data/01/EXTRACT.cnf", root + "/EXTRACT.cnf");
  }
  static void TearDownTestSuite() {
    delete made;
    made = nullptr;
  }
  void Fresh() {
    fs::remove_all(Root());
    fs::copy((*made) / "tree", Root(), fs::copy_options::recursive);
    // The configuration names the tree's system folder: the copy's own (of
    // the same length).
    std::string cf = ReadFile(Root() + "/CF");
    const std::string from = (*made) / "tree/", to = Root() + "/";
    ASSERT_EQ(from.size(), to.size());
    for (size_t at = cf.find(from); at != std::string::npos; at = cf.find(from, at + 1)) cf.replace(at, from.size(), to);
    vttest::WriteFile(Root() + "/CF", cf);
  }
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return Root() + "/data/01/"; }
  RunResult Vtre01(const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {BinPath("vtre01"), "ABC", "01", "RUN", "20240331"};
    argv.insert(argv.end(), more.begin(), more.end());
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    return vttest::Run(argv, env, Root());
  }
  static TempDir* made;
  TempDir dir;
};
TempDir* Refusals::made = nullptr;

// How the run deals with a name it may not write.
enum class tOutcome {
  Stops,       // the run ends non-zero and says why
  GoesOn,      // said; the run goes on without the file
  NextName,    // said; the file is written under the next name
  Replaced,    // a link is removed and the run's own file made (never followed)
};

TEST_F(Refusals, EveryNameTheRunWritesRefusesWhatIsNotItsOwnFile) {
  struct tName {
    const char* name;  // below the tree
    std::vector<std::string> params;
    const char* said;     // the run's words before the reason
    bool linksReplaced;   // the file is made anew: a link under its name is removed, not followed
  };
  const std::vector<tName> names = {
      {"data/01/n7TX0324.vtx", {}, "n7TX0324.vtx", false},
      {"data/01/T$TX.Key", {}, "T$TX.Key", false},
      {"data/01/log-run-01.txt", {}, "ERROR opening the run log [", false},
      {"T$Temp/T$Files.ABC", {}, "Access denied: ~T$Temp/T$Files.ABC (", false},
      {"data/01/t$vtRE01.ERR", {}, "ERROR creating [", true},
      {"data/01/t$vtRE01.TRC", {"-T:P000000010000:P000000090000"}, "ERROR creating [", true},
  };
  for (const tName& n : names)
    for (const vttest::tPlanted& p : vttest::PlantedKinds()) {
      SCOPED_TRACE(std::string(n.name) + ", " + p.what);
      Fresh();
      const std::string outside = dir / "outside.dat";
      vttest::WriteFile(outside, "outside bytes");
      const int64_t outsideTime = ModifiedNs(outside);
      const std::string name = Root() + "/" + n.name;
      p.make(name, outside);
      const bool isLink = fs::is_symlink(name) || (fs::is_regular_file(name) && fs::hard_link_count(name) > 1);
      const tOutcome outcome = std::string(n.name).find("T$TX.Key") != std::string::npos ||
                                       std::string(n.name).find(".vtx") != std::string::npos
                                   ? tOutcome::Stops
                               : !n.linksReplaced ? tOutcome::GoesOn
                               : isLink           ? tOutcome::Replaced
                                                  : tOutcome::NextName;
      RunResult r = Vtre01(n.params);
      // Nothing outside changed, nothing was made where a link points.
      EXPECT_EQ(ReadFile(outside), "outside bytes");
      EXPECT_EQ(ModifiedNs(outside), outsideTime);
      switch (outcome) {
        case tOutcome::Stops:
          EXPECT_NE(r.exitCode, 0) << r.err;
          EXPECT_NE(r.err.find(n.said), std::string::npos) << r.err;
          EXPECT_NE(r.err.find(p.says), std::string::npos) << r.err;
          break;
        case tOutcome::GoesOn:
          EXPECT_EQ(r.exitCode, 0) << r.err;
          EXPECT_NE(r.err.find(n.said), std::string::npos) << r.err;
          EXPECT_NE(r.err.find(p.says), std::string::npos) << r.err;
          break;
        case tOutcome::NextName: {
          EXPECT_EQ(r.exitCode, 0) << r.err;
          std::string next = name;
          next[next.size() - 5] = '2';  // t$vtRE01 -> t$vtRE02
          EXPECT_NE(r.err.find(std::string(n.said) + name + "]: " + p.says + "; written to [" + next + "] instead"),
                    std::string::npos)
              << r.err;
          EXPECT_TRUE(fs::is_regular_file(next));
          break;
        }
        case tOutcome::Replaced:
          EXPECT_EQ(r.exitCode, 0) << r.err;
          EXPECT_FALSE(fs::is_symlink(name));
          EXPECT_EQ(fs::hard_link_count(name), 1u);
          break;
      }
      // What was planted is still there as it was (a link the run replaced
      // is gone, its target untouched).
      if (outcome != tOutcome::Replaced) vttest::ExpectStillPlanted(p, name);
    }
}

// The database under the name of a file the run has open (here the policy
// file) is not emptied: the run stops and says so; the file keeps its bytes.
TEST_F(Refusals, TheDatabaseIsNeverAFileTheRunReads) {
  Fresh();
  // The configuration's database name, changed in place to "PO": the CF
  // file holds it blank-padded after the template's marker.
  std::string cf = ReadFile(Root() + "/CF");
  const std::string from = "n7--MMYY.vtx";
  const size_t at = cf.find(from);
  ASSERT_NE(at, std::string::npos);
  cf.replace(at, from.size(), std::string("PO") + std::string(from.size() - 2, ' '));
  vttest::WriteFile(Root() + "/CF", cf);
  const std::string policies = ReadFile(Data() + "PO");
  RunResult r = Vtre01();
  EXPECT_NE(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("a file this run has open already; not emptied"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(Data() + "PO"), policies);
}

// Another program holds the in-force files (a run of the same company, the
// file manager writing): the run says which file and changes nothing.
TEST_F(Refusals, InForceFilesHeldByAnotherProgramStopTheRunBeforeAnyChange) {
  Fresh();
  std::map<std::string, std::string> before;
  for (const char* f : {"PO", "PO.idx", "RI", "RI.idx", "RE", "RE.idx", "EKRE01IN.XTR"})
    before[f] = ReadFile(Data() + f);
  {
    tDataFileHold other(Data() + "RI");
    ASSERT_TRUE(other.Held());
    RunResult r = Vtre01();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("The file data/01/RI is being changed by another program (the monthly transaction "
                         "run holds it while it runs); this run changes nothing"),
              std::string::npos)
        << r.err;
    for (const auto& [f, bytes] : before) EXPECT_EQ(ReadFile(Data() + f), bytes) << f;
    EXPECT_FALSE(vttest::Exists(Data() + "n7TX0324.vtx"));
    EXPECT_FALSE(vttest::Exists(Data() + "T$TX.Key"));
    EXPECT_NE(ReadFile(Data() + "log-run-01.txt").find("this run changes nothing"), std::string::npos);
  }
  // Let go, the month runs.
  RunResult r = Vtre01();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(vttest::Exists(Data() + "n7TX0324.vtx"));
}

}  // namespace
