// Trailer file: opening, key search, values by duration, taking lines up,
// on files written by tools/bookgen.py from the column
// tables, whose expected values are worked out by the generator.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "engine_fixture.h"
#include "platform/ui.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailervalue.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

// What the generator promised for one written file. The outer key is the index of the line in the
// JSON, counted from 0, and the values stay text because "none" has to stand beside numbers;
// ValueOf answers in the same form, so the two compare as strings.
struct tGenerated {
  std::string path;
  // line index -> duration -> expected value text ("none" or a number)
  std::map<int, std::map<int, std::string>> expected;
};

// Writes the JSON, lets bookgen.py turn it into a trailer file and reads the expected values from
// its standard output, as triples of line, duration and value. The JSON goes to t.json whatever
// the trailer's name is, so a second call in the same directory replaces it.
tGenerated Generate(const vttest::TempDir& dir, const std::string& json, const std::string& name = "T.TRL") {
  vttest::WriteFile(dir.path() + "/t.json", json);
  tGenerated g;
  g.path = dir.path() + "/" + name;
  vttest::RunResult r =
      vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "trailer", dir.path() + "/t.json", g.path});
  // EXPECT rather than ASSERT, since the ASSERT macros need a function that returns void and this
  // one returns the book. The generator's error text is added to the failure.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::istringstream in(r.out);
  int line = 0, d = 0;
  std::string value;
  while (in >> line >> d >> value) g.expected[line][d] = value;
  return g;
}

// Opens the file into the run state that PricingInHand() hands out, where the later calls of a
// test look for it. k and c are the widths of the policy key and coverage part, 15 and 2 for the
// long layout. A file with a cut last line also opens, but fails the check on partial here, so the
// test of cut files calls Open itself.
void OpenTrailer(const std::string& path, uint8_t k, uint8_t c) {
  std::string problem;
  bool partial = false;
  ASSERT_TRUE(PricingInHand().Trailer.Open(PricingInHand().TrailerLine, path, k, c, problem, partial)) << problem;
  EXPECT_FALSE(partial);
}

// Fills Form3 alone and leaves the other members as the type sets them up. The "010" passed by the
// tests goes with lines written with cov 01 and suffix 0.
tKeySuffix Suffix(const std::string& form3) {
  tKeySuffix s;
  s.Form3 = form3;
  return s;
}

// The value of the first line of a coverage with the given type letter.
std::string ValueOf(const std::string& policy, const std::string& form3, char code, char type, int d, int o = 0) {
  // The file must be open already, because the key is built from the open trailer as well as from
  // the arguments.
  const std::string key = BuildTrailerKey(PricingInHand().Trailer, policy, Suffix(form3), code);
  // "nokey", "notype" and "none" are kept apart so that a failed comparison tells whether the
  // search, the type letter or the duration went wrong.
  if (!PricingInHand().Trailer.SearchKey(key, PricingInHand().TrailerLine)) return "nokey";
  // Walks the lines that share the key, starting at the one the search left in TrailerLine. The
  // walk also ends after the last record: reading on fills the line with 0xFF bytes, and no key
  // built from these policies equals that.
  while (TrailerRecordKey(PricingInHand().Trailer, PricingInHand().TrailerLine, false) == key) {
    if (PricingInHand().TrailerLine.TypeLetter() == type) {
      // Cleared before the value is worked out, so that the answer does not depend on what an
      // earlier call in the same test left in the area.
      PricingInHand().Trailer.DurationArea.fill(0);
      bool found = false;
      const int32_t v = TrailerValueForDuration(InHand(), PricingInHand(), RunInputs(), d, o, found);
      // The number counts when found is set; otherwise the text is the generator's own word for a
      // duration without a value.
      return found ? std::to_string(v) : "none";
    }
    ReadNextTrailer(PricingInHand().Trailer, PricingInHand().TrailerLine);
  }
  return "notype";
}

std::string Bytes(const std::string& path) { return vttest::ReadFile(path); }

class TrailerTest : public ::testing::Test {
 protected:
  // A fresh run: no coverage in hand, the values are read for the file's
  // lines alone.
  void SetUp() override { enginetest::FreshRunInHand(); }
  // The trailer belongs to the shared run state and not to the fixture, so it is closed here,
  // while the temporary directory that holds its file still exists.
  void TearDown() override { PricingInHand().Trailer.Close(); }
  vttest::TempDir dir;
};

// The lines stand in key order already, so an index into this list is also the record number in
// the file: P0002 has records 2 and 3, P0004 has records 5 and 6. The listed durations choose what
// the generator reports, mostly at the edges of a line, such as 10 and 11 for a first decade or
// 10, 11, 20 and 21 for a second one.
const char* kBook = R"({"K": 15, "C": 2, "lines": [
 {"policy": "P0001", "cov": "01", "suffix": "0", "code": "0", "type": "A", "decade": "1", "kind": "A",
  "start": 100000, "steps": [[1000, 5], [500, 10]], "durations": [1, 3, 5, 7, 15, 16]},
 {"policy": "P0001", "cov": "01", "suffix": "0", "code": "0", "type": "P", "decade": "1", "kind": "P",
  "p": {"sub": "A", "period": 10, "rates": [120, 340], "first": 90, "renewal": 10}, "durations": [1, 9, 10, 11]},
 {"policy": "P0002", "cov": "01", "suffix": "0", "code": " ", "type": "C", "decade": "1", "kind": "V",
  "values": [10, 20, 30, 40, 50, 60, 70, 80, 90, 100], "durations": [1, 2, 10, 11]},
 {"policy": "P0002", "cov": "01", "suffix": "0", "code": "0", "type": "Q", "decade": "2", "kind": "V",
  "values": [11, 12, 13, 14, 15, 16, 17, 18, 19, 20], "durations": [10, 11, 20, 21]},
 {"policy": "P0003", "cov": "01", "suffix": "0", "code": "1", "type": "P", "decade": "1", "kind": "P",
  "p": {"sub": "F", "period": 2, "rates": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}, "durations": [1, 2, 3, 4, 20]},
 {"policy": "P0004", "cov": "01", "suffix": "0", "code": "0", "type": "M", "decade": "1", "kind": "V",
  "status": "taken", "values": [5, 5, 5]},
 {"policy": "P0004", "cov": "01", "suffix": "0", "code": "0", "type": "N", "decade": "1", "kind": "V",
  "values": [6, 6, 6]}
]})";

// Compares each line that lists durations with the generator, then repeats a few figures as
// literals, so that a mistake shared by generator and engine would still show.
TEST_F(TrailerTest, ValuesByDurationEqualTheGenerator) {
  const tGenerated g = Generate(dir, kBook);
  OpenTrailer(g.path, 15, 2);
  EXPECT_EQ(PricingInHand().Trailer.RecordCount, 7);
  // 15 for the policy key, 2 for the coverage part, 10 single columns, 90 for the values and 2 for
  // CR LF make 119. The length is found from the file when it is opened.
  EXPECT_EQ(PricingInHand().Trailer.RecordLength(), 15u + 2 + 10 + 90 + 2);
  struct Case {
    int line;
    const char* policy;
    char code, type;
    int o;
  } cases[] = {{0, "P0001", '0', 'A', 0}, {1, "P0001", '0', 'P', 0}, {2, "P0002", '0', 'C', 0},
               {3, "P0002", '0', 'Q', 0}, {4, "P0003", '1', 'P', 0}};
  for (const Case& c : cases)
    for (const auto& [d, want] : g.expected.at(c.line))
      EXPECT_EQ(ValueOf(c.policy, "010", c.code, c.type, d, c.o), want) << "line " << c.line << " dur " << d;
  // The figures of the worked example, independent of the generator.
  EXPECT_EQ(ValueOf("P0001", "010", '0', 'A', 3), "97000");
  // Five steps of 1000 and then two of 500 are taken off: 100000 - 5000 - 1000 = 94000.
  EXPECT_EQ(ValueOf("P0001", "010", '0', 'A', 7), "94000");
  // The steps cover 5 + 10 = 15 durations, so 16 is the first one without a value.
  EXPECT_EQ(ValueOf("P0001", "010", '0', 'A', 16), "none");
  // Sub-kind 'A' switches rate at d + o = 10.
  EXPECT_EQ(ValueOf("P0001", "010", '0', 'P', 8, 1), "120");
  // 9 + 1 reaches the period of 10, which already gives the second rate; at 8 + 1 = 9 the first
  // one still held.
  EXPECT_EQ(ValueOf("P0001", "010", '0', 'P', 9, 1), "340");
}

// A blank code and '0' count as the same code, both in the search and in what the line reports
// about itself.
TEST_F(TrailerTest, BlankTrailerCodeMatchesZeroAndMissingCoverageFindsNothing) {
  const tGenerated g = Generate(dir, kBook);
  OpenTrailer(g.path, 15, 2);
  const std::string key = BuildTrailerKey(PricingInHand().Trailer, "P0002", Suffix("010"), '0');
  ASSERT_TRUE(PricingInHand().Trailer.SearchKey(key, PricingInHand().TrailerLine));
  // The blank sorts before '0', so the C line comes ahead of the Q line of the same coverage and
  // is the first one found.
  EXPECT_EQ(PricingInHand().TrailerLine.TypeLetter(), 'C');  // its code is blank in the file
  EXPECT_EQ(PricingInHand().TrailerLine.CodeChar(), '0');
  // Two ways of not finding: a policy that is not in the file at all, and below it a policy that
  // is there but has no line with code '7'.
  EXPECT_FALSE(PricingInHand().Trailer.SearchKey(BuildTrailerKey(PricingInHand().Trailer, "P0009", Suffix("010"), '0'),
                                                 PricingInHand().TrailerLine));
  EXPECT_FALSE(PricingInHand().Trailer.SearchKey(BuildTrailerKey(PricingInHand().Trailer, "P0001", Suffix("010"), '7'),
                                                 PricingInHand().TrailerLine));
  PricingInHand().Trailer.Close();
  // The same key was found a moment ago. After Close the answer must be no, and not the remembered
  // end of the earlier search.
  EXPECT_FALSE(PricingInHand().Trailer.SearchKey(key, PricingInHand().TrailerLine));
}

TEST_F(TrailerTest, ReadingPastTheEndFillsTheLineWithFF) {
  const tGenerated g = Generate(dir, kBook);
  OpenTrailer(g.path, 15, 2);
  // Records count from 0, so RecordCount is the place just behind the last one.
  SeekTrailerRecord(PricingInHand().Trailer, PricingInHand().Trailer.RecordCount);
  ReadNextTrailer(PricingInHand().Trailer, PricingInHand().TrailerLine);
  // The whole buffer is filled, not just the 119 bytes of a record. Loops over a coverage rely on
  // this, since the key of such a line differs from theirs and ends them.
  EXPECT_EQ(PricingInHand().TrailerLine.Line, std::string(kTrailerLineMax, static_cast<char>(0xFF)));
}

// Compares the file byte by byte before and after, so that a write in a wrong place shows up as
// well as a missing one.
TEST_F(TrailerTest, ConsumeAndMarkChangeOnlyStatusBytes) {
  const tGenerated g = Generate(dir, kBook);
  const std::string before = Bytes(g.path);
  OpenTrailer(g.path, 15, 2);
  // Consume the cash-value line of P0002 (its code is blank in the file).
  ASSERT_TRUE(PricingInHand().Trailer.SearchKey(BuildTrailerKey(PricingInHand().Trailer, "P0002", Suffix("010"), '0'),
                                                PricingInHand().TrailerLine));
  // Works on the record the search has just read, so nothing may move the trailer to another line
  // between the two calls.
  PricingInHand().Trailer.ConsumeRecord(PricingInHand().TrailerLine);
  // Mark P0004: its taken-up line is written again with 254, the other not.
  PricingInHand().Trailer.MarkPolicyTrailers(PricingInHand().TrailerLine, "P0004", Suffix("010"), '0');
  // A coverage without lines changes nothing.
  PricingInHand().Trailer.MarkPolicyTrailers(PricingInHand().TrailerLine, "P0009", Suffix("010"), '0');
  // Closed before the bytes are read back, so that the comparison sees the file after its writes
  // are finished.
  PricingInHand().Trailer.Close();
  const std::string after = Bytes(g.path);
  ASSERT_EQ(before.size(), after.size());
  // 119 bytes to a record, with the status at offset 21: behind the key, the coverage part,
  // suffix, code, type and decade.
  const size_t length = 15 + 2 + 10 + 90 + 2, status = 15 + 2 + 4;
  std::vector<size_t> changed;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) changed.push_back(i);
  // Record 2 is the P0002 'C' line (sorted: blank code before '0').
  ASSERT_EQ(changed.size(), 1u);
  // 2 * 119 + 21 = 259, the status byte of the third record.
  EXPECT_EQ(changed[0], 2 * length + status);
  EXPECT_EQ(static_cast<uint8_t>(after[changed[0]]), 254);
  // P0004's taken-up line already held 254: it is rewritten byte-equal.
  EXPECT_EQ(static_cast<uint8_t>(after[5 * length + status]), 254);
  // The second P0004 line had not been taken up, and marking leaves such a line alone.
  EXPECT_EQ(static_cast<uint8_t>(after[6 * length + status]), ' ');
}

// A key searched again ends as its search ended before only while the file
// has had no write: a write (through the trailer's own file or another
// object on the same file) that adds or moves a key's lines makes the next
// search find them where they are now. Found, not found on a line of the
// coverage's prefix, and not found by the binary search alike.
TEST_F(TrailerTest, KeySearchedAgainFollowsWritesToTheFile) {
  const tGenerated g = Generate(dir, kBook);
  const std::string bytes = Bytes(g.path);
  const size_t length = 15 + 2 + 10 + 90 + 2;
  // Cuts a whole record out of the unchanged bytes, CR LF included, so that it can be written back
  // at any record number.
  auto line = [&](int record) { return bytes.substr(static_cast<size_t>(record) * length, length); };
  // A copy of line `record` under another policy key and trailer code.
  auto renamed = [&](int record, const std::string& policy, char code) {
    std::string l = line(record);
    l.replace(0, 5, policy);
    // Offset 18, the trailer code, which comes right after the suffix column.
    l[15 + 2 + 1] = code;
    return l;
  };
  tTrailerClass& trailer = PricingInHand().Trailer;
  tTrailerFieldMap& current = PricingInHand().TrailerLine;
  // LineBefore shows how far the first search went. For P0003 with code 0 it is 5: record 4 has
  // the prefix but another code, and record 5 already belongs to P0004.
  const struct {
    const char* Name;
    const char* Policy;
    char Code;
    int Record;          // the line written
    std::string Written;  // keeping the file sorted
    bool FoundBefore, FoundAfter;
    int32_t LineBefore, LineAfter;  // the line read last (-1: none)
  } cases[] = {
      // P0002's first line (record 2) becomes a copy of P0001's last: P0002 starts at record 3.
      {"found, first line moved", "P0002", '0', 2, line(1), true, true, 2, 3},
      // P0003 has a line of code 1 only; record 4 becomes one of code 0.
      {"not found on the prefix, then added", "P0003", '0', 4, renamed(4, "P0003", '0'), false, true, 5, 4},
      // No P0009 line; the last line becomes one.
      {"not found by the search, then added", "P0009", '0', 6, renamed(6, "P0009", '0'), false, true, -1, 6},
  };
  // Writing through the trailer's own file and through a second object are separate cases, because
  // a remembered search has to notice both.
  for (const bool ownFile : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (ownFile ? ", own file" : ", another object"));
      // Each case starts from the same bytes, since the one before it has overwritten a record.
      vttest::WriteFile(g.path, bytes);
      OpenTrailer(g.path, 15, 2);
      const std::string key = BuildTrailerKey(trailer, c.Policy, Suffix("010"), c.Code);
      // Set to a value no record has, so that a search which reads no line can be told from one
      // that does.
      trailer.LastRecord = -1;
      ASSERT_EQ(trailer.SearchKey(key, current), c.FoundBefore);
      const int64_t position = trailer.File.Position();
      const std::string lineRead = current.Line;
      EXPECT_EQ(trailer.LastRecord, c.LineBefore);
      // Failed searches are remembered too; the count is 1 in all three cases.
      EXPECT_EQ(trailer.KeptSearches(), 1u);
      // Unchanged: the same end, the file standing where it stood.
      current.Line.assign(kTrailerLineMax, 'x');
      // The file is moved away and the line overwritten with 'x' on purpose. The repeated search
      // must put back position, record number and line by itself.
      trailer.File.Seek(1);
      trailer.LastRecord = -1;
      ASSERT_EQ(trailer.SearchKey(key, current), c.FoundBefore);
      EXPECT_EQ(trailer.File.Position(), position);
      EXPECT_EQ(trailer.LastRecord, c.LineBefore);
      // When the first search read no line, the repeated one must leave the buffer untouched, so
      // the 'x' filling is still there.
      EXPECT_EQ(current.Line, c.LineBefore < 0 ? std::string(kTrailerLineMax, 'x') : lineRead);
      tFixedRecordFile other;
      if (ownFile) {
        trailer.File.Seek(c.Record);
        ASSERT_TRUE(trailer.File.Write(c.Written));
      } else {
        ASSERT_TRUE(other.Open(g.path, static_cast<uint32_t>(length), true));
        other.Seek(c.Record);
        ASSERT_TRUE(other.Write(c.Written));
      }
      // No reopening in between: the search itself has to see that the file was written and look
      // again.
      ASSERT_EQ(trailer.SearchKey(key, current), c.FoundAfter);
      EXPECT_EQ(trailer.LastRecord, c.LineAfter);
      EXPECT_EQ(current.Line.substr(0, 5), c.Policy);
      other.Close();
      trailer.Close();
      // Closing drops the remembered searches, so none of them can answer for the next file opened
      // in the same object.
      EXPECT_EQ(trailer.KeptSearches(), 0u);
    }
  }
}

// The status of a line and the TakenUpMet flag are separate things: the flag stops the values even
// when the line in hand is not taken up itself.
TEST_F(TrailerTest, TakenUpLineStopsTheValuesOutsideAReversal) {
  const tGenerated g = Generate(dir, kBook);
  OpenTrailer(g.path, 15, 2);
  ASSERT_TRUE(PricingInHand().Trailer.SearchKey(BuildTrailerKey(PricingInHand().Trailer, "P0004", Suffix("010"), '0'),
                                                PricingInHand().TrailerLine));
  EXPECT_TRUE(TrailerRecordUsed(PricingInHand().TrailerLine));
  // Moves from the taken M line to the free N line, so the missing value below is due to the flag
  // alone.
  ReadNextTrailer(PricingInHand().Trailer, PricingInHand().TrailerLine);
  EXPECT_FALSE(TrailerRecordUsed(PricingInHand().TrailerLine));
  bool found = false;
  PricingInHand().Trailer.TakenUpMet = 1;
  TrailerValueForDuration(InHand(), PricingInHand(), RunInputs(), 2, 0, found);
  EXPECT_FALSE(found);
  PricingInHand().Trailer.TakenUpMet = 0;
  // The same line and duration as before, with the flag cleared: the second value of the N line,
  // 6.
  EXPECT_EQ(TrailerValueForDuration(InHand(), PricingInHand(), RunInputs(), 2, 0, found), 6);
  EXPECT_TRUE(found);
}

TEST_F(TrailerTest, ShortLayoutReadsReinsurerAndKindWhereTheyStand) {
  // K 10, C 2: values from column 17 in eight-character fields; the
  // reinsurer code (69) and value kind (72) fall inside field 7.
  const tGenerated g = Generate(dir, R"({"K": 10, "C": 2, "lines": [
   {"policy": "S01", "cov": "01", "suffix": "0", "code": "0", "type": "C", "decade": "1", "kind": "V",
    "reinsurer": "R1", "values": [1, 2, 3, 4, 5, 6, 7777777, 8, 9, 10], "durations": [1, 6, 8]}]})");
  OpenTrailer(g.path, 10, 2);
  // The short layout has its own record length; the sum used for the long layout does not apply to
  // it.
  EXPECT_EQ(PricingInHand().Trailer.RecordLength(), 90u);
  ASSERT_TRUE(PricingInHand().Trailer.SearchKey(BuildTrailerKey(PricingInHand().Trailer, "S01", Suffix("010"), '0'),
                                                PricingInHand().TrailerLine));
  EXPECT_EQ(PricingInHand().TrailerLine.ReinsurerCode(), "R1");
  EXPECT_EQ(PricingInHand().TrailerLine.ValueKind(), 'V');
  bool found = false;
  // Durations 1 and 8 lie on either side of the overlapped field and must read as if nothing were
  // wrong with it.
  EXPECT_EQ(TrailerValueForDuration(InHand(), PricingInHand(), RunInputs(), 1, 0, found), 1);
  EXPECT_EQ(TrailerValueForDuration(InHand(), PricingInHand(), RunInputs(), 8, 0, found), 8);
  // Field 7 spans columns 65-72: " 777R17V" reads as 777 up to the code.
  EXPECT_EQ(TrailerValueForDuration(InHand(), PricingInHand(), RunInputs(), 7, 0, found), 777);
  EXPECT_EQ(ValueOf("S01", "010", '0', 'C', 6), g.expected.at(0).at(6));
}

TEST_F(TrailerTest, OlderVariantLinesAreReadOneColumnLeft) {
  const tGenerated g = Generate(dir, R"({"K": 15, "C": 2, "older": true, "lines": [
   {"policy": "V01", "cov": "01", "suffix": "0", "code": "0", "type": "C", "decade": "1", "kind": "V",
    "values": [11, 22, 33, 44, 55, 66, 77], "durations": [1, 2, 7]}]})");
  OpenTrailer(g.path, 15, 2);
  // Six bytes shorter than 15 + 2 + 10 + 68 + 7 would suggest at first sight: 94 characters and CR
  // LF, against 117 and CR LF in the long layout.
  EXPECT_EQ(PricingInHand().Trailer.RecordLength(), 96u);
  // The search key is built as for any line; the variant's suffix column
  // overlaps the coverage part's last character.
  SeekTrailerRecord(PricingInHand().Trailer, 0);
  // Read by record number and not by key. Reading a line is also what sets its variant and column
  // positions.
  ReadNextTrailer(PricingInHand().Trailer, PricingInHand().TrailerLine);
  EXPECT_TRUE(PricingInHand().TrailerLine.OlderVariant);
  // One less than the 15 + 2 + 10 = 27 of a line in the long layout.
  EXPECT_EQ(PricingInHand().TrailerLine.Values, 26u);
  EXPECT_EQ(PricingInHand().TrailerLine.TypeLetter(), 'C');
  bool found = false;
  for (int d : {1, 2, 7})
    EXPECT_EQ(std::to_string(TrailerValueForDuration(InHand(), PricingInHand(), RunInputs(), d, 0, found)),
              g.expected.at(0).at(d));
}

TEST_F(TrailerTest, CutFileIsReportedAndItsWholeLinesRead) {
  std::string json = kBook;
  // The last closing brace ends the outermost object, so "cut" becomes a setting of the whole book
  // and not of one line.
  json.insert(json.rfind('}'), R"(, "cut": 30)");
  const tGenerated g = Generate(dir, json);
  std::string problem;
  bool partial = false;
  // Opening succeeds even though the last line is incomplete; partial is what tells the caller.
  ASSERT_TRUE(PricingInHand().Trailer.Open(PricingInHand().TrailerLine, g.path, 15, 2, problem, partial));
  EXPECT_TRUE(partial);
  // Seven lines were written, and the cut one is not counted, so reading never reaches it.
  EXPECT_EQ(PricingInHand().Trailer.RecordCount, 6);
  EXPECT_EQ(ValueOf("P0001", "010", '0', 'A', 3), "97000");
  PricingInHand().Trailer.Close();
  // Without a CR LF the record length cannot be found, so Open has to refuse the file, say why and
  // stay closed.
  vttest::WriteFile(dir.path() + "/NOLINE.TRL", std::string(600, 'x'));
  EXPECT_FALSE(
      PricingInHand().Trailer.Open(PricingInHand().TrailerLine, dir.path() + "/NOLINE.TRL", 15, 2, problem, partial));
  EXPECT_NE(problem.find("CR LF"), std::string::npos) << problem;
  EXPECT_FALSE(PricingInHand().Trailer.IsOpen());
  EXPECT_FALSE(
      PricingInHand().Trailer.Open(PricingInHand().TrailerLine, dir.path() + "/MISSING.TRL", 15, 2, problem, partial));
}

// The marker is the number -1 in the values area, with blanks or zeros in front of its digit.
TEST_F(TrailerTest, EndMarkers) {
  tTrailerFieldMap m;
  // No file is opened here, so the widths from which MapPointers works out the columns are set by
  // hand.
  PricingInHand().Trailer.K = 15;
  PricingInHand().Trailer.C = 2;
  MapPointers(PricingInHand().Trailer, m, std::string(117, ' '));
  // Blanks the whole values area before each try, so that nothing of a longer earlier text is left
  // behind the new one.
  auto at = [&](const std::string& area, size_t w) {
    m.Line.replace(m.Values, 90, std::string(90, ' '));
    m.Line.replace(m.Values, area.size(), area);
    return EndMarkerPosition(m, w);
  };
  // The result counts from the start of the values area. With fields of 9 the second field runs
  // from 9 to 17, so 15 is a place inside it and not its start.
  EXPECT_EQ(at("      100       -1", 9), 15);
  EXPECT_EQ(at("      100-00000001", 9), 9);
  // Another negative number is no marker, and neither is a plain second value; both give -1 for
  // "not there".
  EXPECT_EQ(at("      100-00000002", 9), -1);
  EXPECT_EQ(at("      100      200", 9), -1);
}

// Stands in for the user interface and keeps the text of each message box, so that a test can
// check both that a box came and that none did. The other dialogs answer as if cancelled.
class tRecordingUi : public platform::Ui {
 public:
  platform::UiMode Mode() const override { return platform::UiMode::Unattended; }
  platform::Button MessageBox(platform::MsgType, unsigned, const std::string&, const std::string& text) override {
    boxes.push_back(text);
    // Answers OK at once, so the code that shows the box goes on without waiting.
    return platform::btnOK;
  }
  bool InputBox(const std::string&, const std::string&, std::string&) override { return false; }
  bool PasswordBox(const std::string&, const std::string&, std::string&) override { return false; }
  int PickList(const std::string&, const std::vector<std::string>&) override { return -1; }
  bool OpenFileDialog(const std::string&, const std::string&, const std::string&, std::string&) override {
    return false;
  }
  bool FontDialog(const std::string&, platform::FontSpec&) override { return false; }
  std::vector<std::string> boxes;
};

TEST(TrailerExtension, SimpleCompoundAndBadPercent) {
  auto ui = std::make_unique<tRecordingUi>();
  // Taken before the pointer is moved away. It may be used until SetUi(nullptr) at the end of the
  // test replaces the object.
  tRecordingUi* seen = ui.get();
  platform::SetUi(std::move(ui));
  std::string calc;
  // Simple: 1000 * (1 + 3 * 0.05) = 1150.
  EXPECT_EQ(ExtendTrailerValue(1000, 0.05, 3, false, "P1", calc), 1150);
  EXPECT_NE(calc.find("simple"), std::string::npos);
  // Compound: 1000 * 1.05^3 = 1157.625, rounded to 1158.
  EXPECT_EQ(ExtendTrailerValue(1000, 0.05, 3, true, "P1", calc), 1158);
  EXPECT_EQ(ExtendTrailerValue(1000, 0, 3, true, "P1", calc), 1000);
  EXPECT_TRUE(seen->boxes.empty());
  // 120000 / 10000 = 12, which is 1200 %. Such an increase is not applied: the base value comes
  // back and one box names the policy and the percentage.
  EXPECT_EQ(ExtendTrailerValue(1000, 120000 / 10000.0, 3, true, "P1", calc), 1000);
  ASSERT_EQ(seen->boxes.size(), 1u);
  EXPECT_NE(seen->boxes[0].find("P1 extension value has a bad Percent Increase: 1200.00%"), std::string::npos)
      << seen->boxes[0];
  platform::SetUi(nullptr);
}

TEST(TrailerExtension, SecondBufferStatusChoosesSimpleOrCompound) {
  PricingInHand().Trailer.Second.Line.assign(kTrailerLineMax, ' ');
  EXPECT_TRUE(TrailerExtensionCompound(PricingInHand()));  // nothing loaded yet: compound
  // Lower case counts as well, and so does 'S' with bit 7 set further down, so a status byte that
  // was marked still chooses simple.
  PricingInHand().Trailer.Second.Line[PricingInHand().Trailer.Second.Status] = 's';
  EXPECT_FALSE(TrailerExtensionCompound(PricingInHand()));
  PricingInHand().Trailer.Second.Line[PricingInHand().Trailer.Second.Status] = static_cast<char>('S' | 0x80);
  EXPECT_FALSE(TrailerExtensionCompound(PricingInHand()));
  // The run state outlives this test, so the status is blanked again and does not leave later
  // extensions set to simple.
  PricingInHand().Trailer.Second.Line[PricingInHand().Trailer.Second.Status] = ' ';
}

TEST(TrailerRates, RatePerUnitGuardsAZeroUnitAmount) {
  tRiderRecord rider;
  rider.PlanCode = "PLAN1     ";
  tTrailerAmount rate;
  rate.Amount = 2.5;
  rate.Kind = '%';
  // Kind '%' multiplies the rate by the last argument, 2.5 * 2.0 = 5; the amount of 1000 does not
  // enter.
  EXPECT_DOUBLE_EQ(ApplyRatePerUnit(rate, 1000, rider, 2.0), 5.0);
  rate.Kind = 'U';
  rider.UnitAmount = 1000;
  // Kind 'U' counts units: 50000 / 1000 = 50 units at 2.5 make 125.
  EXPECT_DOUBLE_EQ(ApplyRatePerUnit(rate, 50000, rider, 1.0), 125.0);
  rider.UnitAmount = 0;
  // Caught by hand because the text matters too: the error has to name the plan whose unit amount
  // is zero.
  try {
    ApplyRatePerUnit(rate, 50000, rider, 1.0);
    FAIL() << "no error";
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("PLAN1"), std::string::npos);
  }
}

// Leading blanks are skipped and reading stops at the first character that does not fit. A field
// without any number gives 0, so callers cannot tell it from a real zero.
TEST(TrailerNumbers, PartialConversion) {
  EXPECT_EQ(TrailerNumber("    -1"), -1);
  EXPECT_EQ(TrailerNumber("  12x4"), 12);
  EXPECT_EQ(TrailerNumber("abc"), 0);
  EXPECT_EQ(TrailerNumber("        "), 0);
  EXPECT_DOUBLE_EQ(TrailerReal(" 12.5 "), 12.5);
}

}  // namespace
