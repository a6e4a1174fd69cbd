// Extract files written by the independent generator (tools/extractgen.py):
// the dump of each matches its reviewed golden, rewriting a canonical file
// changes no byte, rewriting the other file gives exactly the expected
// normalisations, and the monthly-face trailers are found and marked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

#include "records/monthlyface.h"
#include "support/test_util.h"

namespace {

struct Fixtures {
  vttest::TempDir dir;
  Fixtures() {
    auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/extractgen.py"), dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  vttest::RunResult Dump(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {vttest::BinPath("vtxtrdump")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vttest::Run(argv, {}, dir.path());
  }
  std::string Read(const std::string& name) { return vttest::ReadFile(dir / name); }
};

tKeySuffix Parts(uint8_t sequence, uint8_t insured) {
  tKeySuffix k;
  k.KeyByte12 = sequence;
  k.KeyByte13 = insured;
  return k;
}

}  // namespace

TEST(ExtractFixtures, DumpsMatchTheReviewedGoldens) {
  Fixtures f;
  struct Case {
    std::vector<std::string> args;
    const char* golden;
  } cases[] = {
      {{"--split-combined-last-name", "--retained-from-face", "CANON.XTR"}, "canon.dump"},
      {{"NORMAL.XTR"}, "normal.dump"},
      {{"--split-suffix", "NAMES.XTR"}, "names.dump"},
      {{"TRAILER.XTR"}, "trailer.dump"},
      {{"LONG.XTR"}, "long.dump"},
  };
  for (const auto& c : cases) {
    auto r = f.Dump(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.golden << r.err;
    EXPECT_EQ(r.out, vttest::ReadFile(vttest::SourcePath(std::string("tests/data/extract/") + c.golden)))
        << c.golden;
  }
}

TEST(ExtractFixtures, RewritingACanonicalFileChangesNoByte) {
  Fixtures f;
  const std::string before = f.Read("CANON.XTR");
  auto r = f.Dump({"--rewrite", "CANON.XTR"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "rewritten: 6 records\n") << "the end marker is not a record";
  EXPECT_EQ(f.Read("CANON.XTR"), before);
}

TEST(ExtractFixtures, RewritingGivesExactlyTheDocumentedNormalisations) {
  Fixtures f;
  ASSERT_NE(f.Read("NORMAL.XTR"), f.Read("NORMAL.EXPECTED"));
  auto r = f.Dump({"--rewrite", "--user", "ABC", "--clock", "201504151307", "NORMAL.XTR"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string got = f.Read("NORMAL.XTR"), want = f.Read("NORMAL.EXPECTED");
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], want[i]) << "record " << i / 400 << ", position " << i % 400 + 1;
}

TEST(ExtractFixtures, MonthlyFaceIsFoundByPolicyCoverageAndMonth) {
  Fixtures f;
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(f.dir.path());
  tTrailer_MonthlyFace t;
  ASSERT_TRUE(t.OpenFile("TRAILER.XTR", true, false));
  std::filesystem::current_path(cwd);
  ASSERT_FALSE(t.ReadOnly());

  struct Case {
    const char* policy;
    uint8_t sequence, insured;
    bool yForm;
    int month;
    int32_t face;
  } cases[] = {
      {"POL0001", 1, 0, true, 1, 1001},    {"POL0001", 1, 0, true, 12, 1012},
      {"POL0001", 1, 0, true, 13, 2001},   {"POL0001", 1, 0, true, 24, 2012},
      {"POL0002", 1, 1, true, 14, 5002},   {"POL0003", 1, 0, true, 7, 6007},
      {"POL0001", 1, 0, false, 1, 0},      // available records have "Y" keys only
      {"POL0001", 1, 0, true, 25, 0},      // no third year
      {"POL0004", 1, 0, true, 1, 0},       {"POL0001", 1, 0, true, 0, 0},
      {"POL0001", 1, 0, true, 1200, 0},    // year 100 does not fit the key
  };
  for (const auto& c : cases)
    EXPECT_EQ(t.GetMonthlyFace(c.policy, Parts(c.sequence, c.insured), c.yForm, c.month), c.face)
        << c.policy << " month " << c.month;

  // A used record is still found in the "Y" form: the search falls back to
  // the "N" form, which does not set the year to mark.
  t.ResetLastKey();
  EXPECT_EQ(t.GetMonthlyFace("POL0001", Parts(2, 0), true, 3), 3003);
  EXPECT_EQ(t.YearToMark, 255);
  EXPECT_EQ(t.LastYear, 1);
  EXPECT_EQ(t.LastKey, "POL0001        020001VN");

  // A record appended after the open is found by the forward scan.
  std::string added = vttest::ReadFile(f.dir / "TRAILER.XTR").substr(5 * 120, 120);
  added.replace(0, 7, "POL0000");  // sorts first, but lies beyond the sorted part
  {
    std::string all = vttest::ReadFile(f.dir / "TRAILER.XTR") + added;
    vttest::WriteFile(f.dir / "TRAILER.XTR", all);
  }
  t.CountRecords();
  EXPECT_EQ(t.RecordCount, 7);
  EXPECT_EQ(t.CountAtOpen, 6);
  EXPECT_EQ(t.GetMonthlyFace("POL0000", Parts(1, 0), true, 2), 6002);
}

TEST(ExtractFixtures, MarkingUsedChangesOnlyTheUsedFlagColumn) {
  Fixtures f;
  const std::string before = f.Read("TRAILER.XTR");
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(f.dir.path());
  tTrailer_MonthlyFace t;
  ASSERT_TRUE(t.OpenFile("TRAILER.XTR", true, false));
  std::filesystem::current_path(cwd);

  t.ResetLastKey();
  ASSERT_EQ(t.GetMonthlyFace("POL0001", Parts(1, 0), true, 14), 2002);
  EXPECT_EQ(t.YearToMark, 2);
  t.MarkUsedTrailers();
  // Year 2 of POL0001 and every later record of the policy's run.
  std::string after = f.Read("TRAILER.XTR");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    const size_t rec = i / 120, col = i % 120 + 1;
    const bool marked = col == 20 && rec == 1;
    if (marked)
      EXPECT_EQ(static_cast<unsigned char>(after[i]), 0xD9) << "record " << rec;
    else
      EXPECT_EQ(after[i], before[i]) << "record " << rec << ", column " << col;
  }
  // The marked record now has an "N" key: a "Y" search falls back.
  t.ResetLastKey();
  EXPECT_EQ(t.GetMonthlyFace("POL0001", Parts(1, 0), true, 13), 2001);
  EXPECT_EQ(t.YearToMark, 255);

  // The last record of the file is marked when it belongs to the policy.
  t.ResetLastKey();
  ASSERT_EQ(t.GetMonthlyFace("POL0003", Parts(1, 0), true, 1), 6001);
  t.MarkUsedTrailers();
  after = f.Read("TRAILER.XTR");
  EXPECT_EQ(static_cast<unsigned char>(after[5 * 120 + 19]), 0xD9);
  EXPECT_EQ(after.substr(0, 5 * 120 + 19), [&] {
    std::string b = before;
    b[1 * 120 + 19] = static_cast<char>(0xD9);
    return b.substr(0, 5 * 120 + 19);
  }());

  // Without a search that found something, nothing is marked.
  const std::string now = f.Read("TRAILER.XTR");
  t.ResetLastKey();
  t.MarkUsedTrailers();
  EXPECT_EQ(f.Read("TRAILER.XTR"), now);
}
