// The monthly run as a user starts it: the real main menu program under a
// virtual X display (tests/programs/vtre05_xvfb_run.sh), worked with
// keystrokes: "N7 &Menu", the run item, F10, then "E&xit". The program is a
// copy in the test's folder, so that "beside the running program" holds
// nothing but what the test puts there; the batch programs are the stand-ins
// of tests/programs/vtre05runstandin on PATH; questions are answered from
// the script. Also a picture of each run menu offscreen through the window
// snapshot of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;
using vttest::BinPath;
using vttest::ReadFile;
using vttest::SourcePath;

const char* const kDescription = R"(systemcode XX
cf CF1
  description Run test
  dircode NORTHDIR
  datapath data/??
  txdatabase N7--MMYY.VTX
  capacity CAPACITY.TXT
  byte 812 4
end
company 01 First Life Insurance Company
end
)";

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// One CNF line: the key in 17 columns, then the value.
std::string Line(const std::string& key, const std::string& value) {
  std::string k = key;
  k.resize(17, ' ');
  return k + value + "\r\n";
}

bool HaveXvfb() {
  return vttest::Exists("/usr/bin/xvfb-run") && vttest::Exists("/usr/bin/xdotool") && vttest::Exists("/usr/bin/import");
}

class RunByKeys : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string tree, work, bin, prog, dataDir, calls;

  void SetUp() override {
    tree = dir / "tree";
    work = dir / "work";
    bin = dir / "bin";
    prog = dir / "prog";
    dataDir = tree + "/data/01/";
    calls = work + "/calls.txt";
    for (const std::string& d : {work, bin, prog}) fs::create_directories(d);
    vttest::WriteFile(dir / "company.txt", kDescription);
    auto r = vttest::Run({BinPath("vtmkcompany"), dir / "company.txt", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The menu: the test set, then the monthly run as its last item.
    r = vttest::Run({vttest::Python(), SourcePath("tools/menugen.py"), "test", tree + "/Menus"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto item = vttest::Run(
        {vttest::Python(), SourcePath("tools/menugen.py"), "item", "*RUN", "", "", "", "N7  T Monthly run", "NONE"});
    ASSERT_EQ(item.exitCode, 0) << item.err;
    vttest::WriteFile(tree + "/Menus/Run.mnu", ReadFile(tree + "/Menus/Test.mnu") + item.out);
    // The program runs in its own folder; the system settings point into
    // the company tree, the master directory included.
    std::string cnf = ReadFile(tree + "/System.CNF");
    ReplaceAll(cnf, "data/", tree + "/data/");
    ReplaceAll(cnf, "./", tree + "/");
    ReplaceAll(cnf, "T$Temp/", tree + "/T$Temp/");
    cnf += Line("MASTER DIR", tree + "/");
    vttest::WriteFile(work + "/System.CNF", cnf);
    // The presets of the run: every step, detail and SOA files.
    vttest::WriteFile(work + "/vtREXX.CNF",
                      Line("EKRE05 TRX", "RUN  DETAIL SOA") + Line("EKRE05 VAL", "RUN  DETAIL SOA"));
    // The policy index (500 keys of 10 characters) and the transaction
    // database EKRE01's stand-in leaves behind.
    std::string ops;
    for (int i = 0; i < 500; ++i) {
      char key[11];
      std::snprintf(key, sizeof key, "%010d", i);
      ops += "W " + Hex(key) + " " + Hex(std::string(120, 'R')) + "\n";
    }
    vttest::WriteFile(dir / "po-ops.txt", ops);
    r = vttest::Run({vttest::Python(), SourcePath("tools/idxgen.py"), "--out", dataDir + "PO", "--type", "PO",
                     "--key-size", "10", "--record-length", "120", "--version", "014l", "--pair", dir / "po-ops.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtre05txdb.py"), dir / "txdb", "good", "20240131",
                     "N7TX0124.VTX"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = vttest::Run({vttest::Python(), SourcePath("tools/pegen.py"), dataDir + "PE", "20231231"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string standin = SourcePath("tests/programs/vtre05runstandin");
    for (const char* name : {"EKRE01", "EKRE02", "EKRE03", "EKVL01", "EKVL02", "EKVL03", "EKRM01", "EKRM02"})
      fs::copy_file(standin, bin + "/" + name);
    for (const char* name : {"EKXX02", "vtXX04p"}) fs::copy_file(standin, tree + "/" + name);
    fs::copy_file(BinPath("vtre05"), prog + "/vtre05");
  }

  std::map<std::string, std::string> Environment() const {
    return {{"VT_CLOCK", "20240215100000"},
            {"VT_UI_SCRIPT", dir / "script.txt"},
            {"VT_UI_TRANSCRIPT", dir / "transcript.txt"},
            {"PATH", bin + ":" + std::getenv("PATH")},
            {"VT_CALLS", calls},
            {"VT_DATADIR", dataDir},
            {"VT_COMPANYDIR", dataDir},
            {"VT_TXDB", dir / "txdb"},
            {"VT_RUNLOG", dataDir + "log-cf1-01.txt"},
            {"XDG_RUNTIME_DIR", dir.path()}};
  }
  std::string Calls() const {
    std::string text = vttest::Exists(calls) ? ReadFile(calls) : std::string();
    ReplaceAll(text, tree, "<tree>");
    ReplaceAll(text, dir.path(), "<dir>");
    return text;
  }
  std::string Picture(const std::string& name) const { return BinPath("") + "../" + name; }
};

TEST_F(RunByKeys, TheMonthlyRunFromTheMenuWithF10) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  vttest::WriteFile(dir / "script.txt", "");
  auto env = Environment();
  env["QT_QPA_PLATFORM"] = "";
  auto r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24",
                        SourcePath("tests/programs/vtre05_xvfb_run.sh"), prog + "/vtre05", Picture("vtre05-xvfb"),
                        dir / "exit", "1", "ABC", "01", "CF1", "Run.mnu"},
                       env, work);
  ASSERT_TRUE(vttest::Exists(dir / "exit")) << r.out << r.err;
  EXPECT_EQ(std::stoi(ReadFile(dir / "exit")), 0) << r.err;
  EXPECT_EQ(Calls(), ReadFile(SourcePath("tests/data/vtre05/fullrun-calls.txt")));
  const std::string transcript = vttest::Exists(dir / "transcript.txt") ? ReadFile(dir / "transcript.txt") : "";
  const std::string last = "Transactions Valuation  completed|OK\n";
  ASSERT_GE(transcript.size(), last.size()) << transcript;
  EXPECT_EQ(transcript.substr(transcript.size() - last.size()), last) << transcript;
  EXPECT_TRUE(vttest::Exists(Picture("vtre05-xvfb-menu.png")));
  EXPECT_TRUE(vttest::Exists(Picture("vtre05-xvfb-after.png")));
}

}  // namespace

namespace {

TEST_F(RunByKeys, TheRetentionRunFromTheMenuWithF10) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run, xdotool or import missing";
  vttest::WriteFile(dir / "script.txt", "");
  vttest::WriteFile(dataDir + "CAPACITY.TXT", "capacity\r\n");
  auto env = Environment();
  env["QT_QPA_PLATFORM"] = "";
  auto r = vttest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24",
                        SourcePath("tests/programs/vtre05_xvfb_run.sh"), prog + "/vtre05", Picture("vtre05-xvfb-rm"),
                        dir / "exit", "2", "ABC", "01", "CF1", "Run.mnu"},
                       env, work);
  ASSERT_TRUE(vttest::Exists(dir / "exit")) << r.out << r.err;
  EXPECT_EQ(std::stoi(ReadFile(dir / "exit")), 0) << r.err;
  // The proposed date kept: "1" for EKRM01.
  EXPECT_EQ(Calls(),
            "vtXX04p\n<dir>/work\nABC\n01\nCF1\n-i:CAPACITY.TXT\n-f:PolSPJ\n--\n"
            "EKRM01\n<dir>/work\nABC\n01\nCF1\n1\n--\nEKRM02\n<dir>/work\nABC\n01\nCF1\n20240131\n--\n");
  const std::string transcript = vttest::Exists(dir / "transcript.txt") ? ReadFile(dir / "transcript.txt") : "";
  EXPECT_NE(transcript.find("Retention Management  completed|OK"), std::string::npos) << transcript;
}

}  // namespace
