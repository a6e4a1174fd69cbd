// Damaged files reach the user as the operator messages and the
// corrupted-file box, and an unattended run ends with a non-zero exit code;
// nothing crashes and nothing more is written.
#include <gtest/gtest.h>

#include <cstring>

#include "files/idxengine.h"
#include "files/newfiles.h"
#include "idx_pair.h"
#include "support/test_util.h"

using idxtest::MakeRecord;
using idxtest::tPair;

namespace {

// `nodeBudgetMib`: the held nodes' memory budget ("" the default; "0" every
// file searched on disk through the bounded node cache).
vttest::RunResult Probe(const std::vector<std::string>& args, const std::string& workDir,
                        const std::string& nodeBudgetMib = "") {
  std::vector<std::string> argv = {vttest::BinPath("idxprobe")};
  argv.insert(argv.end(), args.begin(), args.end());
  // Unattended: no display, no script.
  return vttest::Run(argv,
                     {{"QT_QPA_PLATFORM", "offscreen"},
                      {"VT_UI_SCRIPT", ""},
                      {"DISPLAY", ""},
                      {"VT_NODE_INDEX_MIB", nodeBudgetMib}},
                     workDir);
}

// A one-file file of 20 keys A..T (a chain) and a pair of 20 random keys.
void MakeFiles(const vttest::TempDir& dir) {
  tPair one, two;
  ASSERT_TRUE(one.Create(dir.path(), "CO", 2, 40, false));
  for (char c = 'A'; c < 'U'; ++c) ASSERT_TRUE(one.Write(std::string(1, c) + "1", MakeRecord("x", 40)));
  ASSERT_TRUE(two.Create(dir.path(), "PO", 25, 392, true));
  for (const auto& k : idxtest::RandomKeys(20, 25, 'K', 8)) ASSERT_TRUE(two.Write(k, MakeRecord(k, 392)));
}

void Patch(const std::string& path, size_t at, int32_t value) {
  std::string b = vttest::ReadFile(path);
  uint8_t v[4];
  PutInt32LE(v, value);
  b.replace(at, 4, reinterpret_cast<const char*>(v), 4);
  vttest::WriteFile(path, b);
}

void PatchByte(const std::string& path, size_t at, uint8_t value) {
  std::string b = vttest::ReadFile(path);
  b[at] = static_cast<char>(value);
  vttest::WriteFile(path, b);
}

}  // namespace

TEST(DamagedFiles, SoundFilesAreReadAndWritten) {
  vttest::TempDir dir;
  MakeFiles(dir);
  auto r = Probe({"find", dir / "CO", "one", "T1"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("found"), std::string::npos);
  r = Probe({"add", dir / "PO", "two", std::string(25, 'N'), "392"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("written"), std::string::npos);
}

TEST(DamagedFiles, HeaderFaultsGiveMessage31) {
  struct {
    const char* name;
    void (*damage)(const std::string& path);
  } cases[] = {
      {"truncated header", [](const std::string& p) { vttest::WriteFile(p, vttest::ReadFile(p).substr(0, 20)); }},
      {"node overhead 90", [](const std::string& p) { PatchByte(p, 33, 90); }},
      {"header length 100", [](const std::string& p) { PatchByte(p, 26, 100); }},
      {"segment beyond the key", [](const std::string& p) { PatchByte(p, 34, 0x1F); }},
      {"more keys than nodes", [](const std::string& p) { Patch(p, 0, 5000); }},
      {"negative key count", [](const std::string& p) { Patch(p, 0, -3); }},
  };
  for (const auto& c : cases) {
    vttest::TempDir dir;
    MakeFiles(dir);
    c.damage(dir / "CO");
    auto r = Probe({"open", dir / "CO", "one"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.out << r.err;
    EXPECT_NE(r.err.find("0031"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("CO"), std::string::npos) << c.name;
    EXPECT_EQ(r.out.find("opened"), std::string::npos) << c.name;
  }
}

TEST(DamagedFiles, AMissingFileGivesMessage30) {
  vttest::TempDir dir;
  auto r = Probe({"open", dir / "NOFILE", "one"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("0030"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("DOSERROR: 2"), std::string::npos) << r.err;
}

TEST(DamagedFiles, BadLinksGiveTheCorruptedFileBox) {
  // Node n of CO lies at 50 + 14n; its right link at + 10. Node 0 is A1.
  struct {
    const char* name;
    const char* file;
    const char* mode;
    void (*damage)(const std::string& dir);
    const char* key;
    bool addStops;
  } cases[] = {
      {"link beyond the end of the file", "CO", "one",
       [](const std::string& d) { Patch(d + "/CO", 50 + 10, 999999); }, "T1", true},
      {"link into the header", "CO", "one", [](const std::string& d) { Patch(d + "/CO", 50 + 10, 20); }, "T1", true},
      {"link between two nodes", "CO", "one", [](const std::string& d) { Patch(d + "/CO", 50 + 10, 57); }, "T1",
       true},
      {"a loop in the tree", "CO", "one",
       [](const std::string& d) { Patch(d + "/CO", 50 + 14 * 5 + 10, 50); }, "T1", true},
      // (an add does not read that record and goes on)
      {"record beyond the end of the data", "CO", "one",
       [](const std::string& d) { Patch(d + "/CO", 50 + 2, 1 << 30); }, "A1", false},
      {"key file link beyond its end", "PO", "two",
       [](const std::string& d) {
         // Every node of the pair points past the end on both sides.
         for (int n = 0; n < 20; ++n) {
           Patch(d + "/PO.idx", 50 + 37 * n + 29, 123456);
           Patch(d + "/PO.idx", 50 + 37 * n + 33, 123456);
         }
       },
       "ZZZZ", true},
  };
  for (const std::string budget : {"", "0"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(budget.empty() ? "nodes held" : "nodes on disk through the bounded cache");
      vttest::TempDir dir;
      MakeFiles(dir);
      c.damage(dir.path());
      std::string before = vttest::ReadFile(dir / c.file);
      auto r = Probe({"find", dir / c.file, c.mode, c.key}, dir.path(), budget);
      EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.out << r.err;
      std::string named = std::string(c.file) + (std::string(c.mode) == "two" && c.key[0] == 'Z' ? ".idx" : "");
      EXPECT_NE(r.err.find(named + " is corrupted + ["), std::string::npos) << c.name << ": " << r.err;
      EXPECT_EQ(r.out.find("found"), std::string::npos) << c.name;
      if (!c.addStops) continue;
      // An add stops the same way before it writes anything.
      r = Probe({"add", dir / c.file, c.mode, c.key[0] == 'Z' ? "ZZZZ" : "U1", c.file[0] == 'P' ? "392" : "40"},
                dir.path(), budget);
      EXPECT_EQ(r.exitCode, 1) << c.name;
      EXPECT_EQ(vttest::ReadFile(dir / c.file), before) << c.name;
    }
  }
}

TEST(DamagedFiles, AFileIsNeverWrittenPastTwoGigabytes) {
  vttest::TempDir dir;
  MakeFiles(dir);
  for (const char* name : {"PO", "PO.idx"}) Patch(dir / name, 12, 0x7FFFFF00);  // last data location
  auto r = Probe({"add", dir / "PO", "two", std::string(25, 'N'), "392"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("2 GiB"), std::string::npos) << r.err;
  EXPECT_LT(vttest::ReadFile(dir / "PO").size(), 100000u);
}

TEST(DamagedFiles, ANodeStillLinkedBeyondTheKeyCountIsNotOverwritten) {
  // 20 keys, then the count lowered to 19 as if the last node had been
  // deleted without being unlinked: the next key would take its slot.
  vttest::TempDir dir;
  MakeFiles(dir);
  Patch(dir / "CO", 0, 19);
  PatchByte(dir / "CO", 8, 1);  // one deleted
  std::string before = vttest::ReadFile(dir / "CO");
  auto r = Probe({"add", dir / "CO", "one", "U1", "40"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("CO is corrupted"), std::string::npos) << r.err;
  EXPECT_EQ(vttest::ReadFile(dir / "CO"), before);
}

// The check a run makes before it writes anything: a pair of 20 keys is
// sound, and each damage below is found, with what was found. Each file is
// opened alone, as the in-force files are (their own headers read apart).
TEST(DamagedFiles, TheCheckBeforeARunFindsWhatTheOpenLetsThrough) {
  struct {
    const char* what;
    const char* file;  // "PO" or "PO.idx"
    void (*damage)(const std::string& path);
    const char* problem;  // "" when sound
  } cases[] = {
      {"sound", "PO", [](const std::string&) {}, ""},
      {"a key count changed in the key file", "PO.idx", [](const std::string& p) { Patch(p, 0, 19); },
       "the key file's header differs from the data file's"},
      {"the key file zeroed", "PO.idx",
       [](const std::string& p) { vttest::WriteFile(p, std::string(vttest::ReadFile(p).size(), '\0')); },
       "the key file's header differs from the data file's"},
      {"the data file's header zeroed", "PO",
       [](const std::string& p) { vttest::WriteFile(p, std::string(50, '\0') + vttest::ReadFile(p).substr(50)); },
       "header: no key size (an emptied or zeroed header)"},
      {"the data file cut", "PO",
       [](const std::string& p) {
         const std::string b = vttest::ReadFile(p);
         vttest::WriteFile(p, b.substr(0, b.size() - 7));
       },
       "after the end of the data file"},
      {"the root's right link one byte off", "PO.idx",
       [](const std::string& p) {
         const std::string b = vttest::ReadFile(p);
         int32_t right = 0;
         std::memcpy(&right, b.data() + 50 + 25 + 8, 4);
         Patch(p, 50 + 25 + 8, right + 1);
       },
       "is not a node slot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vttest::TempDir dir;
    MakeFiles(dir);
    c.damage(dir / c.file);
    tIdxFile data, keys;
    tIndexHeader header, keyHeader;
    ASSERT_TRUE(OpenIndexedFile("PO", dir / "PO", dir / "PO", false, true, data, data, header));
    ASSERT_TRUE(OpenIndexedFile("PO", dir / "PO.idx", dir / "PO.idx", false, true, keys, keys, keyHeader));
    const std::string problem = CheckBeforeRun(keys, data, header);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}
