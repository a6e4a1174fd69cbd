// The trailer lookup of a coverage, the extension of schedules, taking
// lines up and the comparison behind a reversal, run as a user runs them:
// vtreprobe on trailer files written by tools/bookgen.py, whose expected
// values and amounts are worked out by the generator from the schedule rules.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerreversal.h"
#include "reinsurance/trailervalue.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

using vttest::RunResult;

// The book of the lookup cases (long layout, K 15, C 2).
const char* kLookupBook = R"({"K": 15, "C": 2, "lines": [
 {"policy": "P0001", "type": "A", "decade": "1", "kind": "A", "start": 100000,
  "steps": [[1000, 5], [500, 10]], "durations": [3, 7, 16]},
 {"policy": "P0001", "type": "P", "decade": "1", "kind": "P",
  "p": {"sub": "A", "period": 10, "rates": [120, 340]}, "durations": [8, 9], "offset": 1},
 {"policy": "P0002", "type": "A", "decade": "1", "kind": "V",
  "values": [1000, 1000, 1000, 1000, 1000, 1000, 1000, -1, 500]},
 {"policy": "P0003", "type": "C", "decade": "1", "kind": "V", "values": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],
  "durations": [3, 13]},
 {"policy": "P0003", "type": "C", "decade": "2", "kind": "V",
  "values": [11, 12, 13, 14, 15, 16, 17, 18, 19, 20], "durations": [3, 13]},
 {"policy": "P0003", "type": "P", "decade": "1", "kind": "P", "decimals": "2", "reinsurer": "07",
  "p": {"sub": "A", "period": 10, "rates": [125, 250], "first": 90, "renewal": 15}, "durations": [3, 13]},
 {"policy": "P0003", "type": "P", "decade": "1", "kind": "P", "decimals": "2",
  "p": {"sub": "A", "period": 10, "rates": [100, 200], "first": 90, "renewal": 15}, "durations": [3, 13]},
 {"policy": "P0004", "type": "P", "decade": "1", "kind": "P", "p": {"sub": "A", "period": 10, "rates": [0, 0]}},
 {"policy": "P0005", "type": "A", "decade": "1", "kind": "V", "values": [1000, 1000, 1000, -1, 120000]},
 {"policy": "P0006", "type": "Q", "decade": "/", "kind": "V", "values": [5, 5, 5]},
 {"policy": "P0007", "type": "A", "decade": "1", "kind": "V", "values": [900, 900, -1, 1000]},
 {"policy": "P0007", "type": "A", "decade": "1", "kind": "V", "values": [900, 900, -1, 1000]},
 {"policy": "P0008", "type": "E", "decade": "1", "kind": "V", "decimals": "1",
  "values": [55, 55, 55, 65, 65], "durations": [4]},
 {"policy": "P0008", "type": "F", "decade": "1", "kind": "V", "decimals": "2",
  "values": [7, 7, 7, 725, 7], "durations": [4]},
 {"policy": "P0008", "type": "M", "decade": "1", "kind": "V", "decimals": "0",
  "values": [3, 3, 3, 31, 3], "durations": [4]},
 {"policy": "P0008", "type": "N", "decade": "1", "kind": "V", "decimals": "3",
  "values": [1, 1, 1, 1250, 1], "durations": [4]},
 {"policy": "P0008", "type": "Q", "decade": "1", "kind": "V", "decimals": "2",
  "values": [9, 9, 9, 1999, 9], "durations": [4]},
 {"policy": "P0008", "type": "P", "decade": "1", "kind": "P", "decimals": "2", "reinsurer": "07",
  "p": {"sub": "F", "period": 1, "rates": [10, 20, 30, 410, 50], "first": 80, "renewal": 20}, "durations": [4]}
]})";

// The generator's answers, keyed by text joined with single blanks. The line is its index in the
// JSON from 0, so "3 13" is the fourth line at duration 13, and inserting a line into a book
// shifts the keys of those behind it. The tests read with at(), which throws when a key is
// missing.
struct tBook {
  std::string path;
  std::map<std::string, std::string> value;      // "line dur" -> value or none
  std::map<std::string, std::string> amount;     // "line dur" -> coverage amount
  std::map<std::string, std::string> reinsurer;  // "line dur code" -> reinsurer amount
};

// Runs bookgen.py on the JSON and sorts its output into the three maps. The JSON is kept under the
// book's own name, so several books can share a directory.
tBook Write(const vttest::TempDir& dir, const std::string& json, const std::string& name) {
  vttest::WriteFile(dir / (name + ".json"), json);
  tBook b;
  b.path = dir / name;
  RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "trailer", dir / (name + ".json"), b.path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::istringstream in(r.out);
  std::string first;
  // The first word decides how the rest is read: "amount" and "reinsurer" announce their kind, and
  // anything else is already the line index of a plain value.
  while (in >> first) {
    std::string line, d, code, v;
    if (first == "amount") {
      in >> line >> d >> v;
      b.amount[line + " " + d] = v;
    } else if (first == "reinsurer") {
      in >> line >> d >> code >> v;
      b.reinsurer[line + " " + d + " " + code] = v;
    } else {
      in >> d >> v;
      b.value[first + " " + d] = v;
    }
  }
  return b;
}

// Runs vtreprobe and hands back exit code and both outputs unjudged, so that runs meant to fail
// can use it too.
RunResult Probe(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {vttest::BinPath("vtreprobe")};
  argv.insert(argv.end(), args.begin(), args.end());
  return vttest::Run(argv);
}

// A trailer lookup in the long layout, key 15 and coverage 2, that must end with exit code 0.
// Durations are given as a list with commas, and further options are put at the end.
RunResult Lookup(const tBook& b, const std::string& policy, const std::string& durations,
                 const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"trailer", b.path, "--key", "15", "--cov", "2", "--policy", policy, "--dur", durations};
  args.insert(args.end(), more.begin(), more.end());
  RunResult r = Probe(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r;
}

// The "dur D: ..." line of a duration and the lines under it.
std::string Block(const std::string& out, int d) {
  std::istringstream in(out);
  std::string line, block, pending;
  // The colon belongs to the search text, so that "dur 1" does not match the line of duration 13.
  const std::string head = "dur " + std::to_string(d) + ":";
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("dur ", 0) == 0) {
      // The next duration's line closes the block, and the rest of the output is not read.
      if (inside) break;
      if (line.rfind(head, 0) == 0) {
        inside = true;
        block = pending + line + "\n";
        continue;
      }
      // Lines gathered so far came before another duration's line, so they are dropped and not
      // carried into the block asked for.
      pending.clear();
      continue;
    }
    if (inside)
      block += line + "\n";
    else
      pending += line + "\n";  // messages come before their duration's line
  }
  // Empty when the duration was not printed; Field then answers "?" and the comparison fails with
  // a readable text.
  return block;
}

std::string Field(const std::string& block, const std::string& name) {
  // The blank in front keeps "PR" from matching inside "EPR=".
  const size_t at = block.find(" " + name + "=");
  if (at == std::string::npos) return "?";
  // Skips the blank, the name and the equals sign: for " AAR=97000" that is 3 + 2 = 5 characters.
  const size_t from = at + name.size() + 2;
  // The value ends at the next blank or line end. If neither follows, the length is larger than
  // the text and substr stops at its end.
  return block.substr(from, block.find_first_of(" \n", from) - from);
}

// Counts how often a message number appears, which the tests need to tell "reported once" from
// "reported".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class TrailerLookupRun : public ::testing::Test {
 protected:
  vttest::TempDir dir;
};

TEST_F(TrailerLookupRun, ValuesOfTheWorkedCasesAndTheGenerator) {
  const tBook b = Write(dir, kLookupBook, "L.TRL");
  const std::string out = Lookup(b, "P0001", "3,7,16").out;
  struct Case {
    int d;
    const char* want;
  } cases[] = {{3, "97000"}, {7, "94000"}, {16, "none"}};
  for (const Case& c : cases) {
    // Checked against the figure worked out by hand and, below, against the generator, so neither
    // can drift without notice.
    EXPECT_EQ(Field(Block(out, c.d), "AAR"), c.want) << out;
    EXPECT_EQ(Field(Block(out, c.d), "AAR"), b.value.at("0 " + std::to_string(c.d)));
  }
  // Sub-kind 'A' of a 'P' line, period 10, offset 1: the rate switches at d + o = 10.
  const std::string rates = Lookup(b, "P0001", "8,9", {"--offset", "1"}).out;
  EXPECT_EQ(Field(Block(rates, 8), "PR"), "120") << rates;  // decimals digit 0: the rate as it stands
  EXPECT_EQ(b.value.at("1 8"), "120");
  EXPECT_EQ(b.value.at("1 9"), "340");
  // 9 + 1 = 10 reaches the period. The option gives the same offset as the book's line, so the
  // generator has worked with it too.
  EXPECT_EQ(Field(Block(rates, 9), "PR"), "340") << rates;
}

TEST_F(TrailerLookupRun, ExtensionSimpleCompoundBadPercentAndTheOptionOff) {
  const tBook b = Write(dir, kLookupBook, "L.TRL");
  // 1000 at duration 7, then the end marker and an increase of 5.00 %.
  const std::string compound = Lookup(b, "P0002", "10").out;
  // The last value stands at duration 7, three years before 10: 1000 * 1.05^3 = 1157.625, shown as
  // 1158.
  EXPECT_EQ(Field(Block(compound, 10), "AAR"), "1158") << compound;
  // 0520 is the message that a value was extended; its text gives the base, the percentage, the
  // years and the method.
  EXPECT_NE(compound.find("0520"), std::string::npos) << compound;
  EXPECT_NE(compound.find("AAR Actual Dur:10 Using dur:7 LastValue:1,000 * 5.000% for 3 (compound) = 1,158"),
            std::string::npos)
      << compound;
  const std::string simple = Lookup(b, "P0002", "10", {"--simple"}).out;
  // The same three years without interest on interest: 1000 * (1 + 3 * 0.05) = 1150.
  EXPECT_EQ(Field(Block(simple, 10), "AAR"), "1150") << simple;
  // Without the extension option nothing is carried on.
  const std::string off = Lookup(b, "P0002", "10", {"--no-extension"}).out;
  EXPECT_EQ(Field(Block(off, 10), "AAR"), "none") << off;
  // The type letter is listed as missing, so the gap is visible in the output even though no
  // message is written.
  EXPECT_EQ(Field(Block(off, 10), "missing"), "A") << off;
  EXPECT_EQ(off.find("0520"), std::string::npos) << off;
  // An increase field of 120000 (1200 %): reported, and the base is kept.
  RunResult bad = Probe({"trailer", b.path, "--key", "15", "--cov", "2", "--policy", "P0005", "--dur", "8"});
  // A bad percentage is reported but does not fail the run.
  EXPECT_EQ(bad.exitCode, 0);
  // The base is the value at duration 3, just before the end marker, and it is carried to duration
  // 8 unchanged.
  EXPECT_EQ(Field(Block(bad.out, 8), "AAR"), "1000") << bad.out;
  EXPECT_NE(bad.out.find("0522"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find(" 1,200.000%"), std::string::npos) << bad.out;
  EXPECT_NE(bad.err.find("P0005"), std::string::npos) << bad.err;  // the box, unattended: on standard error
  EXPECT_NE(bad.err.find("extension value has a bad Percent Increase: 1200.00%"), std::string::npos) << bad.err;
}

// '/' is the character just before '0', so the digit works out below 1. The line is still used, as
// the tenth decade, after a message that shows it.
TEST_F(TrailerLookupRun, DecadeDigitBelowOneIsReportedAndReadAsTheTenth) {
  const tBook b = Write(dir, kLookupBook, "L.TRL");
  const std::string out = Lookup(b, "P0006", "93").out;
  EXPECT_NE(out.find("0560"), std::string::npos) << out;
  EXPECT_NE(out.find(" P0006          0000Q/"), std::string::npos) << out;  // the line as text
  // The tenth decade covers durations 91 to 100, so 93 is the third value of the line, 5.
  EXPECT_NE(Block(out, 93).find("coverage Q 5 "), std::string::npos) << out;
}

TEST_F(TrailerLookupRun, TwoCashValueDecadesZeroPremiumAndAMissingReinsurer) {
  const tBook b = Write(dir, kLookupBook, "L.TRL");
  const std::string out = Lookup(b, "P0003", "3,13", {"--rp", "05,06"}).out;
  // Each duration takes its value from the line of its own decade: 3 from the first C line and 13
  // from the second.
  EXPECT_EQ(Field(Block(out, 3), "CV"), b.value.at("3 3"));
  EXPECT_EQ(Field(Block(out, 13), "CV"), b.value.at("4 13"));
  EXPECT_EQ(b.value.at("3 3"), "3");
  EXPECT_EQ(b.value.at("4 13"), "13");
  // The first premium line belongs to reinsurer 07, which the list 05,06 does not have. That gives
  // message 503 with the list in its text, and no amount for 07.
  EXPECT_NE(Block(out, 3).find("0503"), std::string::npos) << out;
  EXPECT_NE(Block(out, 3).find(" 07 Dur:3 Face:100,000-0:05;06;"), std::string::npos) << out;
  EXPECT_EQ(Block(out, 3).find("reinsurer 07"), std::string::npos) << out;
  // A rate line of two rates past its decade keeps its second rate.
  EXPECT_EQ(Field(Block(out, 13), "PR"), b.amount.at("5 13")) << out;

  const std::string zero = Lookup(b, "P0004", "3", {"--zero-premium"}).out;
  // Both rates of P0004 are 0. With the option such a premium counts as not found; without it, as
  // the next lookup shows, the P is found.
  EXPECT_EQ(Field(Block(zero, 3), "found"), "-") << zero;
  const std::string counted = Lookup(b, "P0004", "3").out;
  EXPECT_EQ(Field(Block(counted, 3), "found"), "P") << counted;
}

TEST_F(TrailerLookupRun, MessagesOfOneLookupAreWrittenOnce) {
  const tBook b = Write(dir, kLookupBook, "L.TRL");
  // Two equal lines both extend the AAR: one message.
  const std::string out = Lookup(b, "P0007", "6").out;
  // The two lines are identical, so a message for each of them would be the same text twice.
  EXPECT_EQ(Count(out, "0520"), 1u) << out;
  EXPECT_EQ(Field(Block(out, 6), "AAR"), "1318") << out;  // 900 at duration 2, 10 % compounded 4 years
}

// The lines of P0008 carry different decimals digits, from 0 to 3, so the amounts come out right
// only if each line is scaled by its own digit.
TEST_F(TrailerLookupRun, AmountsOfTheCoverageAndItsReinsurersEqualTheGenerator) {
  const tBook b = Write(dir, kLookupBook, "L.TRL");
  const std::string out = Lookup(b, "P0008", "4", {"--rp", "07,08"}).out;
  const std::string block = Block(out, 4);
  // Line indexes of the P0008 lines in the lookup book; they have to move along when a line is
  // inserted before them.
  struct Row {
    int line;
    char type;
  } rows[] = {{12, 'E'}, {13, 'F'}, {14, 'M'}, {15, 'N'}, {16, 'Q'}, {17, 'P'}};
  for (const Row& r : rows) {
    // The blank at the end makes the amount match as a whole and not as the beginning of a longer
    // number.
    const std::string want = "coverage " + std::string(1, r.type) + " " + b.amount.at(std::to_string(r.line) + " 4") + " ";
    EXPECT_NE(block.find(want), std::string::npos) << want << "\n" << block;
  }
  EXPECT_NE(block.find("reinsurer 07 P " + b.reinsurer.at("17 4 07") + " "), std::string::npos) << block;
  EXPECT_NE(block.find("reinsurer 07 percentages 0 0.2"), std::string::npos) << block;
  // 08 has no line of its own: the saved coverage premium (none: -1) with message 504.
  EXPECT_NE(block.find("0504"), std::string::npos) << block;
  EXPECT_NE(block.find(" 08(Premium) dur  4"), std::string::npos) << block;
  EXPECT_NE(block.find("reinsurer 08 P -1 "), std::string::npos) << block;
  // The letters come in an order of their own, not in that of the lines in the file.
  EXPECT_EQ(Field(block, "found"), "QFENMP") << block;
  // The amount of the E line is also what the duration's own line shows as EPR.
  EXPECT_EQ(Field(block, "EPR"), b.amount.at("12 4"));
}

TEST_F(TrailerLookupRun, TheLastLineOfTheFileIsTakenOnce) {
  // The coverage's lines end the file: its last line (a premium of a
  // reinsurer missing from the list) gives one message 503, not two.
  const tBook b = Write(dir, R"({"K": 15, "C": 2, "lines": [
 {"policy": "Z0001", "type": "C", "decade": "1", "kind": "V", "values": [4, 4, 4]},
 {"policy": "Z0001", "type": "P", "decade": "1", "kind": "P", "decimals": "2", "reinsurer": "09",
  "p": {"sub": "A", "period": 10, "rates": [125, 250]}}]})",
                        "E.TRL");
  const std::string out = Lookup(b, "Z0001", "3", {"--rp", "05"}).out;
  // Reading on from the last record must not hand the same line out a second time, which would
  // repeat its message.
  EXPECT_EQ(Count(out, "0503"), 1u) << out;
  EXPECT_EQ(Field(Block(out, 3), "CV"), "4") << out;
}

// A book of every type for one coverage, lines taken up before (254 and
// another byte with bit 7 set), and a coverage beside it.
const char* kTakeBook = R"({"K": 15, "C": 2, "lines": [
 {"policy": "P0009", "type": "A", "decade": "1", "kind": "V", "values": [5, 5, 5, 5]},
 {"policy": "P0009", "type": "C", "decade": "1", "kind": "V", "values": [5, 5, 5, 5]},
 {"policy": "P0009", "type": "E", "decade": "1", "kind": "V", "values": [5, 5, 5, 5]},
 {"policy": "P0009", "type": "F", "decade": "1", "kind": "V", "values": [5, 5, 5, 5]},
 {"policy": "P0009", "type": "M", "decade": "1", "kind": "V", "values": [5, 5, 5, 5]},
 {"policy": "P0009", "type": "N", "decade": "1", "kind": "V", "values": [5, 5, 5, 5]},
 {"policy": "P0009", "type": "P", "decade": "1", "kind": "V", "values": [5, 5, 5, 5]},
 {"policy": "P0009", "type": "Q", "decade": "1", "kind": "V", "values": [5, 5, 5, 5]},
 {"policy": "P0009", "type": "C", "decade": "2", "kind": "V", "status": "taken", "values": [5]},
 {"policy": "P0009", "type": "Q", "decade": "2", "kind": "V", "status": "\u00c1", "values": [5]},
 {"policy": "P0010", "type": "A", "decade": "1", "kind": "V", "values": [5, 5, 5, 5]}
]})";

// The differing bytes of two files as cmp -l gives them: position (from 1), old, new (octal).
std::vector<std::array<long, 3>> CmpL(const std::string& a, const std::string& b) {
  // cmp ends with 1 when the files differ, which is the normal case here, so the exit code is not
  // checked.
  RunResult r = vttest::Run({"/usr/bin/cmp", "-l", a, b});
  std::vector<std::array<long, 3>> rows;
  std::istringstream in(r.out);
  std::string pos, from, to;
  while (in >> pos >> from >> to) rows.push_back({std::stol(pos), std::stol(from, nullptr, 8), std::stol(to, nullptr, 8)});
  return rows;
}

constexpr long kLength = 15 + 2 + 10 + 90 + 2;  // long layout record length
constexpr long kStatusColumn = 15 + 2 + 4;       // from 0

TEST_F(TrailerLookupRun, ConsumingTakesUpOnlyTheLinesTheExtractTerminates) {
  const tBook b = Write(dir, kTakeBook, "T.TRL");
  // The run writes into a copy, and the generated file stays as the state to compare with.
  const std::string copy = dir / "COPY.TRL";
  vttest::WriteFile(copy, vttest::ReadFile(b.path));
  RunResult r = Probe({"consume", copy, "--key", "15", "--cov", "2", "--policy", "P0009", "--dur", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto rows = CmpL(b.path, copy);
  const std::string data = vttest::ReadFile(b.path);
  std::string types;
  for (const auto& row : rows) {
    // cmp counts bytes from 1, the columns count from 0.
    const long at = row[0] - 1;
    // The remainder is the column within the record, so this holds for whichever line was changed:
    // it must be 21, the status.
    EXPECT_EQ(at % kLength, kStatusColumn) << "byte " << row[0];
    // Octal 376 is 254, the byte for a line taken up.
    EXPECT_EQ(row[2], 0376) << "byte " << row[0];
    // Steps back from the status to the start of the record and on to column 19, the type letter
    // of the same line.
    types += data[static_cast<size_t>(at - kStatusColumn + 15 + 2 + 2)];
  }
  // Of the eight free lines just A, E and P are taken up; C, F, M, N and Q stay as they were, and
  // so do the two lines taken up before.
  EXPECT_EQ(types, "AEP");
  // A coverage without lines changes nothing.
  r = Probe({"consume", copy, "--key", "15", "--cov", "2", "--policy", "P0099", "--dur", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The copy already holds the changes of the first run, so the number of differences must stay
  // the same.
  EXPECT_EQ(CmpL(b.path, copy).size(), rows.size());
}

TEST_F(TrailerLookupRun, MarkingRewritesTakenUpLinesWith254Only) {
  const tBook b = Write(dir, kTakeBook, "T.TRL");
  const std::string copy = dir / "COPY.TRL";
  vttest::WriteFile(copy, vttest::ReadFile(b.path));
  RunResult r = Probe({"mark", copy, "--key", "15", "--cov", "2", "--policy", "P0009"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto rows = CmpL(b.path, copy);
  ASSERT_EQ(rows.size(), 1u);  // the 0xC1 line; the 254 line is rewritten as it stood
  EXPECT_EQ((rows[0][0] - 1) % kLength, kStatusColumn);
  // Octal 301 is 0xC1, the status written by the book: not 254, but with bit 7 set, which is
  // enough to count as taken up.
  EXPECT_EQ(rows[0][1], 0301);
  EXPECT_EQ(rows[0][2], 0376);
  r = Probe({"mark", copy, "--key", "15", "--cov", "2", "--policy", "P0010"});
  // P0010 has no line that was taken up, so marking it adds no difference to the one already
  // there.
  EXPECT_EQ(CmpL(b.path, copy).size(), 1u);
}

TEST_F(TrailerLookupRun, CutAndUnreadableFiles) {
  std::string json = kTakeBook;
  // Puts the setting in place of the last brace, which ends the whole book. The file then stops 40
  // bytes short, inside the line of P0010.
  json.replace(json.rfind('}'), 1, ", \"cut\": 40}");
  const tBook b = Write(dir, json, "C.TRL");
  const std::string before = vttest::ReadFile(b.path);
  RunResult r = Probe({"consume", b.path, "--key", "15", "--cov", "2", "--policy", "P0010", "--dur", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The one line of P0010 is the cut one, so there is nothing to take up; the user is told once.
  EXPECT_EQ(Count(r.out, "the last line is cut"), 1u) << r.out;
  EXPECT_EQ(vttest::ReadFile(b.path), before);  // the cut line is never written
  // The lines of P0009 are whole and may be written, even in a file whose end is cut.
  r = Probe({"consume", b.path, "--key", "15", "--cov", "2", "--policy", "P0009", "--dur", "3"});
  const std::string after = vttest::ReadFile(b.path);
  ASSERT_EQ(after.size(), before.size());
  // 119 - 40 = 79 bytes are left of the cut line, and they must be the same after the other lines
  // were written.
  EXPECT_EQ(after.substr(after.size() - (kLength - 40)), before.substr(before.size() - (kLength - 40)));

  vttest::WriteFile(dir / "NOCR.TRL", std::string(600, 'x'));
  r = Probe({"trailer", dir / "NOCR.TRL", "--key", "15", "--cov", "2", "--policy", "P0001", "--dur", "3"});
  // Unlike a cut last line, a file without any line end stops the run, before a single duration is
  // printed.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no line ended by CR LF in its first 502 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("dur 3"), std::string::npos);
}

// Two versions of lines: the old taken up (254), the new one beside it.
const char* kReversalBook = R"({"K": 15, "C": 2, "lines": [
 {"policy": "R0001", "type": "A", "decade": "1", "kind": "V", "status": "taken", "values": [10, 20, 30, 40, 50, 60]},
 {"policy": "R0001", "type": "A", "decade": "1", "kind": "V", "values": [10, 20, 30, 40, 51, 60]},
 {"policy": "R0002", "type": "C", "decade": "1", "kind": "V", "status": "taken", "values": [1, 2, 3, 4, 5, 6]},
 {"policy": "R0002", "type": "C", "decade": "1", "kind": "V", "values": [1, 2, 3, 4, 5, 7]},
 {"policy": "R0002", "type": "A", "decade": "1", "kind": "V", "status": "taken", "values": [1, 2, 3, 4, 5, 6]},
 {"policy": "R0002", "type": "A", "decade": "1", "kind": "V", "values": [1, 2, 9, 4, 5, 6]},
 {"policy": "R0003", "type": "E", "decade": "1", "kind": "V", "status": "taken", "values": [1, 2]},
 {"policy": "R0003", "type": "E", "decade": "1", "kind": "V", "values": [1, 3]},
 {"policy": "R0004", "type": "Q", "decade": "1", "kind": "V", "status": "taken", "values": [1, 2]},
 {"policy": "R0004", "type": "Q", "decade": "1", "kind": "V", "values": [1, 2]},
 {"policy": "R0005", "type": "P", "decade": "1", "kind": "V", "status": "taken", "values": [1, 2, 3]},
 {"policy": "R0005", "type": "P", "decade": "1", "kind": "V", "values": [1, 2, 4]}
]})";

// The code follows from the type of the lines compared: A gives AR, C gives CV, E and P give PA, Q
// gives TC. The duration starts at the last one asked for and moves down to the earliest
// difference, so lines that are equal leave it at 10.
TEST_F(TrailerLookupRun, ReversalFindsTheCodeAndTheEarliestChangedDuration) {
  const tBook b = Write(dir, kReversalBook, "R.TRL");
  const std::string before = vttest::ReadFile(b.path);
  struct Case {
    const char* policy;
    const char* last;
    const char* want;
  } cases[] = {
      {"R0001", "10", "code AR duration 5"},
      {"R0001", "4", "code AR duration 4"},  // no change up to 4: the duration stays
      {"R0002", "10", "code CV duration 3"},  // A changes at 3, C at 6: the earliest stays, the last code
      {"R0003", "10", "code PA duration 2"},
      {"R0004", "10", "code TC duration 10"},
      {"R0005", "10", "code PA duration 3"},
      {"R0099", "10", "no lines"},
  };
  for (const Case& c : cases) {
    RunResult r = Probe({"reversal", b.path, "--key", "15", "--cov", "2", "--policy", c.policy, "--start", "1",
                         "--last", c.last});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole output is compared, so an additional line or message fails the case too.
    EXPECT_EQ(r.out, std::string(c.want) + "\n") << c.policy;
  }
  // Looking for a reversal reads the file and must not change a status in it.
  EXPECT_EQ(vttest::ReadFile(b.path), before);
}

// In process: the decimals digit and the older line variant.
class TrailerVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    enginetest::FreshRunInHand();
    // No file is opened in these tests, so the widths that fix the columns are set here.
    PricingInHand().Trailer.K = 15;
    PricingInHand().Trailer.C = 2;
  }
  // A long-layout line of type C in the first decade, `values` from the
  // values area's start; `older` makes the line one column shorter with
  // its CR at column 95.
  static std::string Line(char decimals, const std::vector<int>& values, bool older = false) {
    // The length without CR LF; together with them 96 bytes for the older variant and 119 for the
    // long layout.
    std::string line(older ? 94 : 117, ' ');
    line.replace(0, 5, "V0001");
    const size_t s = older ? 16 : 17;  // suffix column
    // Suffix, code, type, decade and value kind. Column s + 4, the status, stays blank, so the
    // line does not count as taken up.
    line[s] = '0', line[s + 1] = '0', line[s + 2] = 'C', line[s + 3] = '1', line[s + 5] = 'V';
    line[s + 6] = decimals;
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string v = std::to_string(values[i]);
      // Sets the number against the right edge of its nine-character field. In the long layout the
      // second value, 20, has its field from 36 to 44 and is written at 43.
      line.replace(s + 10 + 9 * i + 9 - v.size(), v.size(), v);
    }
    return line + "\r\n";
  }
};

TEST_F(TrailerVersions, DecimalsDigitsThatDifferReportAChangeWithoutComparing) {
  // A value that no comparison up to duration 10 can give, so it shows whether the field was
  // written.
  PricingInHand().TrailerDurationChanged = 77;
  EXPECT_TRUE(
      CheckDurationChanged(InHand(), PricingInHand(), RunInputs(), 1, 10, Line('0', {1, 2, 3}), Line('2', {1, 2, 3})));
  EXPECT_EQ(PricingInHand().TrailerDurationChanged, 77);  // left as it was
  // Equal digits and equal values: now the values are compared, and no change is found.
  EXPECT_FALSE(
      CheckDurationChanged(InHand(), PricingInHand(), RunInputs(), 1, 10, Line('0', {1, 2, 3}), Line('0', {1, 2, 3})));
  EXPECT_TRUE(
      CheckDurationChanged(InHand(), PricingInHand(), RunInputs(), 1, 10, Line('0', {1, 2, 3}), Line('0', {1, 5, 3})));
  // The second value differs, 2 against 5, so the duration is 2.
  EXPECT_EQ(PricingInHand().TrailerDurationChanged, 2);
}

TEST_F(TrailerVersions, OlderVariantComparesOnItsShiftedColumns) {
  const std::string a = Line('0', {1, 2, 3, 4}, true), b = Line('0', {1, 2, 3, 8}, true);
  // Makes sure the line really is the older form, whose CR stands at offset 94, before anything is
  // concluded from it.
  ASSERT_EQ(a.find('\r'), 94u);
  EXPECT_TRUE(CheckDurationChanged(InHand(), PricingInHand(), RunInputs(), 1, 10, a, b));
  // The fourth value differs, 4 against 8. The columns must be taken one to the left for it to be
  // read as the fourth.
  EXPECT_EQ(PricingInHand().TrailerDurationChanged, 4);
  // The same two lines, but the range ends at 3, before the difference, so no change is reported.
  EXPECT_FALSE(CheckDurationChanged(InHand(), PricingInHand(), RunInputs(), 1, 3, a, b));
}

}  // namespace
