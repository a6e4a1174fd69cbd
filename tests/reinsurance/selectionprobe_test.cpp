// Treaty selection and the cession list as a user runs them: books written
// by tools/bookgen.py (treaties and retention schedules made into files by
// vtrefdump, specified-reinsurance files in both layouts), the probe's
// output compared with the reviewed files in tests/data/selection.
#include <gtest/gtest.h>

#include "support/test_util.h"

namespace {

struct Case {
  const char* golden;   // tests/data/selection/<golden>.txt
  const char* command;  // "select" or "molist"
  const char* book;     // the JSON description
  std::vector<std::string> args;
};

std::string Data(const std::string& name) { return vttest::SourcePath("tests/data/selection/" + name); }

class SelectionProbe : public ::testing::Test {
 protected:
  vttest::TempDir dir;

  void Book(const std::string& kind, const std::string& json, const std::string& out) {
    auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), kind, Data(json), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (kind == "treaties")
      for (const char* ops : {"ty.ops", "rs.ops"}) {
        auto m = vttest::Run({vttest::BinPath("vtrefdump"), "make", out, out + "/" + ops});
        ASSERT_EQ(m.exitCode, 0) << m.err;
      }
  }

  std::string Probe(std::vector<std::string> args) {
    args.insert(args.begin(), vttest::BinPath("vtreprobe"));
    auto r = vttest::Run(args, {{"QT_QPA_PLATFORM", "offscreen"}}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
};

TEST_F(SelectionProbe, OutputsMatchTheReviewedFiles) {
  const std::vector<Case> cases = {
      // Own treaty first; equal limits of other reinsurers in file order; 113 keeps
      // the treaty; references 0x83E8 (x 1.000) and 0x81F4 (x 0.500); other prefix left out.
      {"select_order", "select", "treaties_order.json", {"--prefix", "ABC"}},
      // Blank, CAD, blank of the extract's reinsurer: the first added then removed, the third rejected.
      {"select_currency", "select", "treaties_currency.json", {"--prefix", "ABC", "--cur", "CAD", "--reinsurer", "AA"}},
      // No user code 3: the general treaty turns away the code-3 one...
      {"select_code3_general", "select", "treaties_code3.json", {"--prefix", "ABC", "--defined", "3"}},
      // ... which an empty list takes.
      {"select_code3_alone", "select", "treaties_code3.json", {"--prefix", "DEF", "--defined", "3"}},
      // Another reinsurer named, code 3 given: the own code-3 treaty removes the three own ones.
      {"select_code3_own", "select", "treaties_code3own.json",
       {"--prefix", "ABC", "--defined", "3", "--codes", "  Q", "--reinsurer", "AA"}},
      // Nothing to select: 110 and the no-treaty flag.
      {"select_empty", "select", "treaties_order.json", {"--prefix", "QRS"}},
      // First layout: slots up to a blank reinsurer, a continuation, equal entries merged
      // (identifiers differing in surrounding blanks), own entry first, 'P' dropped.
      {"molist_first", "molist", "rns_first.json", {"--policy", "POL1", "--face", "2000"}},
      // Only 'P' entries: kept.
      {"molist_ponly", "molist", "rns_ponly.json", {"--policy", "POL1"}},
      // An 'I' record: the in-force cessions 300 and 700 scaled to the face of 1500.
      {"molist_inforce", "molist", "rns_inforce.json",
       {"--policy", "POL1", "--face", "1500", "--inforce", "AA:ABC01AA01:300,BB:ABC02BB01:700"}},
      // Second layout: a used record skipped, 'P' dropped, a T slot's treaty key.
      {"molist_second", "molist", "rns_second.json", {"--policy", "POL1", "--layout", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::string input;
    if (std::string(c.command) == "select") {
      input = dir / (std::string(c.golden) + "_files");
      Book("treaties", c.book, input);
    } else {
      input = dir / (std::string(c.golden) + ".dat");
      Book("rns", c.book, input);
    }
    std::vector<std::string> args = {c.command, input};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Probe(args), vttest::ReadFile(Data(std::string(c.golden) + ".txt")));
  }
}

TEST_F(SelectionProbe, EarlierSuffixesAreVisitedOnceEach) {
  EXPECT_EQ(Probe({"molist", "-", "--suffix", "2", "--prior"}), "suffixes visited: 1,0\n");
  EXPECT_EQ(Probe({"molist", "-", "--suffix", "0", "--prior"}), "suffixes visited: none\n");
}

TEST_F(SelectionProbe, InforceCessionsAndExtractAmounts) {
  EXPECT_EQ(Probe({"molist", "-", "--face", "1500", "--inforce", "AA:ABC01AA01:300,BB:ABC02BB01:700"}),
            vttest::ReadFile(Data("molist_scaled.txt")));
}

TEST_F(SelectionProbe, MarkingChangesOnlyTheUsedBitOfMatchingRecords) {
  const std::string second = dir / "second.dat", first = dir / "first.dat";
  Book("rns", "rns_second.json", second);
  Book("rns", "rns_first.json", first);
  const std::string secondBefore = vttest::ReadFile(second), firstBefore = vttest::ReadFile(first);
  vttest::WriteFile(dir / "copy2.dat", secondBefore);
  vttest::WriteFile(dir / "copy1.dat", firstBefore);
  EXPECT_EQ(Probe({"rns-mark", dir / "copy2.dat", "--key", "POL1      0000", "--layout", "2"}), "marked\n");
  auto cmp = vttest::Run({"/usr/bin/cmp", "-l", second, dir / "copy2.dat"});
  // Records 1 and 4 (the second 'O' record and the 'T' one): status byte 18 of each,
  // blank (octal 40) to blank with bit 7 (octal 240); the 'P' record and the used one stay.
  EXPECT_EQ(cmp.out, "167  40 240\n614  40 240\n");
  // The flag clear (first layout): nothing is marked.
  EXPECT_EQ(Probe({"rns-mark", dir / "copy1.dat", "--key", "POL1      0000", "--layout", "1"}), "marked\n");
  EXPECT_EQ(vttest::ReadFile(dir / "copy1.dat"), firstBefore);
}

}  // namespace
