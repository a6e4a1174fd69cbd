// The reference files written by tools/refgen.py (a generator made from the
// byte tables alone): our record codecs give its bytes back, and the files
// made from its records through the engine read back through vtrefdump as
// the reviewed dumps in tests/data/reffiles/ say.
// VT_WRITE_GOLDEN=1 rewrites those dumps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/eprecord.h"
#include "files/planheader.h"
#include "files/planrates.h"
#include "files/retention.h"
#include "files/treaty.h"
#include "support/test_util.h"

namespace {

// One generated .ops file in memory: the header's type, key size, record length and version, then
// each key and record as raw bytes in the order written.
struct Ops {
  std::string type, version;
  int keySize = 0, length = 0;
  std::vector<std::pair<std::string, std::string>> records;
};

// Two digits make one byte, so "4142" gives "AB". The loop stops when no full pair is left, which
// drops an odd last digit; a pair holding no number, such as "zz", makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The first word of a line chooses how the rest is read: H fills the header values, W adds a
// record, and a line of another kind, or an empty one, is passed over.
Ops ReadOps(const std::string& path) {
  Ops ops;
  std::istringstream in(vttest::ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string op;
    w >> op;
    if (op == "H") {
      w >> ops.type >> ops.keySize >> ops.length >> ops.version;
    } else if (op == "W") {
      std::string k, r;
      w >> k >> r;
      // Keys and records travel as hex, so blanks and NULs inside them survive the word-wise
      // reading above.
      ops.records.push_back({FromHex(k), FromHex(r)});
    }
  }
  return ops;
}

// The generator runs once for the suite and its .ops files are shared by the tests, which only
// read them; data files made from them go into subfolders.
class RefGenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new vttest::TempDir;
    auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/refgen.py"), dir->path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // Static because the suite's set-up runs before a fixture object exists. Valid only between
  // set-up and tear-down.
  static vttest::TempDir* dir;

  Ops Load(const std::string& kind) { return ReadOps((*dir) / (kind + ".ops")); }

  // Makes the data file of a kind in its own folder; returns its path.
  std::string MakeFile(const std::string& kind) {
    // The data file is named by the header's type, not by the kind, so a folder per kind keeps two
    // kinds of one type from overwriting each other.
    const std::string folder = (*dir) / kind;
    std::filesystem::create_directories(folder);
    auto r = vttest::Run({vttest::BinPath("vtrefdump"), "make", folder, (*dir) / (kind + ".ops")});
    // EXPECT rather than ASSERT: gtest's fatal checks return without a value and can't stand in a
    // function that returns one. The path is therefore returned even after a failed run.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return folder + "/" + Load(kind).type;
  }

  void CompareGolden(const std::string& name, const std::string& text) {
    const std::string golden = vttest::SourcePath("tests/data/reffiles/" + name);
    // Only the variable's presence counts, so even "0" turns rewriting on. Nothing is compared in
    // that mode.
    if (std::getenv("VT_WRITE_GOLDEN")) {
      vttest::WriteFile(golden, text);
      return;
    }
    EXPECT_EQ(text, vttest::ReadFile(golden)) << name;
  }
};
vttest::TempDir* RefGenTest::dir = nullptr;

TEST_F(RefGenTest, TreatyRecordsComeBackByteForByte) {
  const Ops ops = Load("ty");
  // Without a fixed count, an empty list would pass the loop below with nothing tested.
  ASSERT_EQ(ops.records.size(), 4u);
  for (const auto& [key, record] : ops.records) {
    tTreatyImage image;
    DecodeTreatyRecord(record, image);
    EXPECT_EQ(image.Key(), key);
    // The encoder writes over a copy of the record, so this shows wrong writes, but not bytes the
    // encoder leaves alone.
    std::string back = record;
    EncodeTreatyRecord(image, back);
    EXPECT_EQ(back, record) << key;
  }
}

TEST_F(RefGenTest, PlanHeaderRecordsComeBackByteForByte) {
  for (const char* kind : {"ph000a", "ph000b"}) {
    const Ops ops = Load(kind);
    const tPHLayout& layout = PHLayoutFor(ops.version);
    ASSERT_EQ(layout.RecordLength, ops.length);
    for (const auto& [key, record] : ops.records) {
      tPlanImage image;
      tBandTable bands;
      DecodePlanRecord(record, layout.Fields, image, bands, nullptr);
      EXPECT_EQ(image.Key(), key);
      // Starting from NULs, unlike the treaty test, makes a byte the encoder fails to write show
      // up. The bits it can't restore are therefore put in by hand first.
      std::string back(record.size(), '\0');
      back[kPHStoredFixedByte] = static_cast<char>(record[kPHStoredFixedByte] & 0x80);  // bit 7 is kept, not decoded
      // Fields 63 and 70 are seeded only where their offset isn't negative, as it would otherwise
      // index outside the record.
      const tPHField& f63 = layout.Fields[63];
      if (f63.Offset >= 0) back[static_cast<size_t>(f63.Offset)] = record[static_cast<size_t>(f63.Offset)];  // not kept
      const tPHField& f43 = layout.Fields[43];
      // Only the top bit is seeded; the lower seven must come from the encoder.
      back[static_cast<size_t>(f43.Offset)] = static_cast<char>(record[static_cast<size_t>(f43.Offset)] & 0x80);
      const tPHField& f70 = layout.Fields[70];
      if (f70.Offset >= 0)
        back[static_cast<size_t>(f70.Offset)] = static_cast<char>(record[static_cast<size_t>(f70.Offset)] & 0x03);
      std::vector<std::string> problems;
      EXPECT_TRUE(EncodePlanRecord(image, bands, layout.Fields, layout.RecordLength, back, &problems));
      EXPECT_EQ(back, record) << kind << " " << key;
    }
  }
}

TEST_F(RefGenTest, RetentionExpressionAndPlanRatesRecordsComeBack) {
  // The loop's reference to the member keeps the whole temporary Ops alive until the loop ends.
  for (const auto& [key, record] : Load("rs").records) {
    tRSValues v;
    DecodeRetentionRecord(record, "000r", v);
    EXPECT_EQ(v.Key, key);
    std::string back(record.size(), '\0');
    for (size_t i = 97; i < 123; ++i) back[i] = record[i];  // not decoded
    // Bit 0 is left clear for the encoder to set: a stored 0x0F starts as 0x0E.
    back[40] = static_cast<char>(record[40] & 0xFE);
    EXPECT_TRUE(EncodeRetentionRecord(v, "000r", back));
    EXPECT_EQ(back, record) << key;
  }
  for (const auto& [key, record] : Load("ep").records) {
    // The buffer for the encoded record starts empty, so the encoder must supply its length as
    // well as its bytes.
    std::string w, back;
    DecodeEPRecord(record, w);
    EncodeEPRecord(w, back);
    EXPECT_EQ(back, record) << key;
  }
  for (const auto& [key, record] : Load("pr").records) {
    tPRBlock b;
    DecodePlanRatesRecord(record, b);
    EXPECT_EQ(PRBlockKey(b), key);
    std::string back(record);
    // Bytes 0-17 and those from 473 on are cleared and must be restored by the encoder. Bytes
    // 18-472 start as stored, so one left unwritten there goes unnoticed.
    std::fill(back.begin(), back.begin() + 18, '\0');
    std::fill(back.begin() + 473, back.end(), '\0');
    EncodePlanRatesRecord(b, back);
    EXPECT_EQ(back, record) << key;
  }
}

TEST_F(RefGenTest, DumpsOfTheFilesMadeThroughTheEngine) {
  // Made before the loop because both plan header dumps take the rate file as an extra argument;
  // the "rf" turn reuses it.
  const std::string rates = MakeFile("rf");
  for (const char* kind : {"ty", "ph000a", "ph000b", "ep", "rf", "rs", "pr"}) {
    const std::string file = std::string(kind) == "rf" ? rates : MakeFile(kind);
    std::vector<std::string> argv = {vttest::BinPath("vtrefdump"), "dump", file};
    if (std::string(kind).rfind("ph", 0) == 0) argv.push_back(rates);
    auto r = vttest::Run(argv);
    ASSERT_EQ(r.exitCode, 0) << kind << r.err;
    CompareGolden(std::string(kind) + ".txt", r.out);
  }
}

TEST_F(RefGenTest, LookupsOnTheGeneratedFiles) {
  const std::string rates = MakeFile("rf");
  const std::string retention = MakeFile("rs");
  const std::string planRates = MakeFile("pr");
  const std::string treaties = MakeFile("ty");
  const std::string plans = MakeFile("ph000b");
  // The rows' order is the order of the answers in the one golden text, so moving a row changes
  // that file. Neighbouring amounts such as 99999 and 100000 show on which side of a band's edge
  // each falls.
  const std::vector<std::vector<std::string>> queries = {
      {"rf", rates, "TWODEC", "D"},
      {"rf", rates, "ZERODEC", "S", "1"},
      {"rf", rates, "SELECT", "S", "2"},
      {"rf", rates, "SELECT", "U", "3"},
      {"rf", rates, "FULL", "A", "10", "0", "100"},
      {"rf", rates, "FULL", "I", "35"},
      {"rf", rates, "ABC*VTAB", "V", "1"},
      {"rf", rates, "1.5;2;2.25", "C"},
      {"rf", rates, "NOTABLE", "S"},
      {"rs", retention, "20200601", "40", "AB0", "C"},
      {"rs", retention, "20200601", "99", "AB0", "C"},
      {"rs", retention, "20200601", "40", "AB0", "C", "Y"},
      {"rs", retention, "20200601", "40", "AB0", "C", "N"},
      {"rs", retention, "20200601", "40", "XY9", " "},
      {"rs", retention, "20200601", "40", "XY8", " "},
      {"rs", retention, "20200601", "40", "AB0", "C", "", "WL"},
      {"pr", planRates, "WL100", "20130601", "19900101"},
      {"pr", planRates, "UL200", "20120401", "19900615"},
      {"pr", planRates, "UL200", "20120615", "19900615"},
      {"pr", planRates, "NOPLAN", "20120615", "19900615"},
      {"band", treaties, plans, "XYZ01QQ01", "WL100", "99999"},
      {"band", treaties, plans, "XYZ01QQ01", "WL100", "100000"},
      {"band", treaties, plans, "XYZ01QQ01", "WL100", "999999"},
      {"band", treaties, plans, "XYZ01QQ01", "WL100", "1000000"},
      {"band", treaties, plans, "ABC01XY01", "WL100", "5"},
      {"band", treaties, plans, "ABC01XY01", "UL200", "999999"},
      {"band", treaties, plans, "ABC02ZZ01", "WL100", "300"},
      {"band", treaties, plans, "XYZ01QQ01", "TBL100", "2000", rates},
      {"band", treaties, plans, "XYZ01QQ01", "TBL100", "20000", rates},
  };
  // One run of the dump tool: the queries as a script, with the folder of
  // the generated files as the working directory.
  std::string script;
  for (const auto& q : queries) {
    std::string line;
    for (const auto& a : q) {
      // Cuts the temporary folder and the slash after it, leaving paths such as "rf/..." that are
      // the same on each run.
      std::string w = a.rfind(dir->path(), 0) == 0 ? a.substr(dir->path().size() + 1) : a;
      // Words are parted by blanks, so an empty or blank argument would vanish and shift those
      // after it. With "_" in its place, "C", "", "WL" becomes "C _ WL".
      line += (line.empty() ? "" : " ") + ((w == " " || w.empty()) ? std::string("_") : w);
    }
    script += line + "\n";
  }
  vttest::WriteFile((*dir) / "lookups.script", script);
  auto r = vttest::Run({vttest::BinPath("vtrefdump"), "script", "lookups.script"}, {}, dir->path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = r.out;
  CompareGolden("lookups.txt", text);
}

}  // namespace
