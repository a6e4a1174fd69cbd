// The monthly runs' fixture: stand-ins (tests/programs/vtre05runstandin)
// take the place of the batch programs, record their calls and write the
// run log's closing line; the transaction database comes from
// tests/programs/vtre05txdb.py, the policy index from tools/idxgen.py.
// Questions are answered through the recording interface.
#pragma once
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/runlog.h"
#include "core/textutil.h"
#include "files/polist.h"
#include "platform/paths.h"
#include "programs/vtre05/runstate.h"
#include "programs/vtre05/sequencer.h"
#include "programs/vtre05/startmenu.h"
#include "programs/vtre05_fixture.h"
#include "records/policyexhibit.h"
#include "records/txreader.h"

namespace vtre05test {

namespace fs = std::filesystem;

// Rehearses the monthly run with no real batch program: one script is copied under each program's
// name, put first on PATH and told through environment variables where to write. Sequencer::SetUp
// builds on the menu fixture, then sets run options, policy index and database; a test starts the
// run and reads it back through Calls, Programs, Boxes and RunLogText. App gives the process its
// single QApplication, whose argument count and list are static because Qt refers to them for as
// long as the application lives.
inline QApplication* App() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  return qobject_cast<QApplication*>(QApplication::instance());
}

// Unset before and after each test. A new switch belongs in this list, or its value would carry
// over into the next test of the process.
inline const char* kRunEnv[] = {"VT_ABORT",      "VT_INCOMPLETE", "VT_LATE_MESSAGE", "VT_CRASH",
                                "VT_SLEEP_NAME", "VT_SLEEP",      "VT_SORT_EXTRA",   "VT_POOUT_SIZE"};

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Read as unsigned, since a negative char would give a negative index. The byte 0xFD becomes
  // "fd".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // -1 marks a size that cannot be read, which keeps a missing file apart from an empty one, whose
  // size is 0.
  return ec ? -1 : static_cast<int64_t>(size);
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, as it would be found everywhere
  // and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

class Sequencer : public MenuFixture {
 public:
  std::string bin, work, calls, oldPath, oldCwd, dataDir, txdb, runLog;

  void SetUp() override {
    // A second SetUp in one test (the tables) starts from an empty folder.
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    // Comes after the emptying, since it builds the tree in that folder, and before the copies
    // below, which need tree and SysDir.
    MenuFixture::SetUp();
    App();
    bin = dir / "bin";
    work = dir / "work";
    txdb = dir / "txdb";
    fs::create_directories(bin);
    fs::create_directories(work);
    dataDir = tree + "/data/01/";
    fs::create_directories(dataDir);
    const std::string standin = vttest::SourcePath("tests/programs/vtre05runstandin");
    for (const char* name : {"EKRE01", "EKRE02", "EKRE03", "EKVL01", "EKVL02", "EKVL03", "EKRM01", "EKRM02"})
      fs::copy_file(standin, bin + "/" + name);
    // These two go to the system folder instead of the PATH folder.
    for (const char* name : {"EKXX02", "vtXX04p"}) fs::copy_file(standin, SysDir + name);
    calls = work + "/calls.txt";
    oldPath = std::getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    setenv("VT_CALLS", calls.c_str(), 1);
    setenv("VT_DATADIR", dataDir.c_str(), 1);
    setenv("VT_COMPANYDIR", dataDir.c_str(), 1);
    setenv("VT_TXDB", txdb.c_str(), 1);
    for (const char* name : kRunEnv) unsetenv(name);
    oldCwd = fs::current_path().string();
    fs::current_path(work);
    ProgramInfo.StartDirectory = work + "/";
    ProgramInfo.RunFlags = 0;
    ProgramInfo.RunYear = 2024;

    CF.Used.Text[kCFUsedDataPath] = dataDir;
    CF.Used.Text[kCFUsedTXDatabaseName] = "N\xFD--MMYY.VTX";
    CF.Calc.TXDatabaseVersion = 4;
    CF.Calc.CapacityFileName = "CAPACITY.TXT";
    CF.Calc.TXDatabaseTemplate = "N\xFD--MMYY.VTX";
    MessageOptions.CFDataPath = dataDir;
    runLog = LogFileName(dataDir + "Log.VTX");
    setenv("VT_RUNLOG", runLog.c_str(), 1);
    SortProgramName = "vtXX04p";
    ForgetPolicyKeyLength();
    PO.Header.Version = "015a";

    // The run state is global; a fresh value removes what an earlier test left in it before the
    // dates and options are set.
    MenuRun = tMenuRunState();
    MenuRun.RunDate = 20240131;
    MenuRun.PriorDate = 20231231;
    auto& o = MenuRun.RunOptions;
    o.TrxMode = 1;
    o.TrxDetail = 1;
    o.TrxSOAFile = 1;
    o.TrxPrinter = 2;
    o.ValMode = 2;
    o.ValDetail = 1;
    o.ValSOAFile = 1;
    o.ValPrinter = 2;
    CurrentMenuItem = nullptr;
    // The run log of the company, opened before (as by an earlier run of
    // this program).
    Log.Open(dataDir + "Log.VTX");
    MakePolicyIndex(500);
    // Uses the same date as MenuRun.RunDate, and 0124 in the name is its month and year.
    MakeDatabase("good", 20240131, "N7TX0124.VTX");
  }
  void TearDown() override {
    N7TX.CloseFiles();
    // Leaves the work folder, which lies inside the test's temporary folder, for the directory the
    // process started in.
    fs::current_path(oldCwd);
    setenv("PATH", oldPath.c_str(), 1);
    for (const char* name : kRunEnv) unsetenv(name);
    MenuFixture::TearDown();
  }

  // The company's policy index "PO" / "PO.idx" of `keys` 10-character keys
  // (made once, then copied).
  void MakePolicyIndex(int keys) {
    static vttest::TempDir made;
    // The kept index does not depend on keys: the first call in the process fixes the number for
    // all later ones. For another size call MakePolicyIndexIn directly.
    if (!fs::exists(made / "PO.idx")) {
      MakePolicyIndexIn(made.path() + "/", keys);
      ASSERT_TRUE(fs::exists(made / "PO.idx"));
    }
    fs::copy_file(made / "PO", dataDir + "PO", fs::copy_options::overwrite_existing);
    fs::copy_file(made / "PO.idx", dataDir + "PO.idx", fs::copy_options::overwrite_existing);
  }
  void MakePolicyIndexIn(const std::string& folder, int keys) {
    std::string ops;
    for (int i = 0; i < keys; ++i) {
      // Ten digits and the closing zero byte. Padding with zeros keeps the keys in ascending
      // order: 7 becomes "0000000007".
      char key[11];
      std::snprintf(key, sizeof key, "%010d", i);
      ops += "W " + Hex(key) + " " + Hex(std::string(120, 'R')) + "\n";
    }
    vttest::WriteFile(dir / "po-ops.txt", ops);
    // Key size 10 and record length 120 must match the keys and records written to the operations
    // file above.
    auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/idxgen.py"), "--out", folder + "PO", "--type",
                          "PO", "--key-size", "10", "--record-length", "120", "--version", "014l", "--pair",
                          dir / "po-ops.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // The database EKRE01's stand-in leaves behind.
  // Each kind is made once, then copied.
  void MakeDatabase(const std::string& variant, int32_t date, const std::string& name) {
    static vttest::TempDir made;
    // Variant, date and name together identify a kept database, for example
    // "good-20240131-N7TX0124.VTX".
    const std::string kept = made / (variant + "-" + std::to_string(date) + "-" + name);
    if (!fs::exists(kept)) {
      // Made under a temporary name and renamed only on success, so a failed attempt is never
      // taken for a finished database by the check above.
      const std::string fresh = kept + ".new";
      fs::remove_all(fresh);
      auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tests/programs/vtre05txdb.py"), fresh, variant,
                            std::to_string(date), name});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      fs::rename(fresh, kept);
    }
    // Emptied first, or files of a variant copied earlier would mix with the new ones.
    fs::remove_all(txdb);
    fs::copy(kept, txdb, fs::copy_options::recursive);
  }

  // The calls file with the test's folders written as <tree> and <dir>.
  std::string Calls() const {
    std::string text = fs::exists(calls) ? vttest::ReadFile(calls) : std::string();
    // The tree lies inside dir, so it has to be replaced first; the other way round its paths
    // would come out as "<dir>/tree".
    ReplaceAll(text, tree, "<tree>");
    ReplaceAll(text, dir.path(), "<dir>");
    return text;
  }
  // The programs called, in order.
  std::vector<std::string> Programs() const {
    std::vector<std::string> names;
    std::istringstream in(fs::exists(calls) ? vttest::ReadFile(calls) : std::string());
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      // The calls file consists of blocks closed by a "--" line, and a block's first line names
      // the program unless it starts with "done ". From the lines EKRE01, x, --, done EKRE01, --,
      // EKRE02 the result is EKRE01, EKRE02.
      if (first && line.rfind("done ", 0) != 0) names.push_back(line);
      first = line == "--";
    }
    return names;
  }
  // The boxes shown, the test's folders written as <tree> and <dir>, the
  // test program's own as <bin>.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    // Each entry is copied, so shortening the paths leaves the interface's own log as recorded.
    for (std::string l : ui->log) {
      if (l.rfind("Box|", 0) != 0) continue;
      ReplaceAll(l, tree, "<tree>");
      ReplaceAll(l, dir.path(), "<dir>");
      ReplaceAll(l, platform::ProgramDirectory(), "<bin>");
      out.push_back(l);
    }
    return out;
  }
  std::string RunLogText() const { return fs::exists(runLog) ? vttest::ReadFile(runLog) : std::string(); }
};

}  // namespace vtre05test
