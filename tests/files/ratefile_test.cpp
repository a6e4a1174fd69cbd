// Rate tables: keys, the rates of a record, select rows and every table type.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <random>

#include "files/cfrecord.h"
#include "files/ratefile.h"
#include "idx_test_util.h"
#include "ref_test_util.h"
#include "support/test_util.h"

using reftest::Pad;
using reftest::RateTable;

namespace {

std::vector<int32_t> Ramp(int n, int32_t start, int32_t step) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(start + step * i);
  return v;
}

// A table stored under the key VOT builds for `name` with the default code.
RateTable Table(const std::string& name, std::vector<int32_t> values, uint8_t decimals = 2, char defaultCode = 'M') {
  RateTable t;
  const std::string n = Pad(name, 10);
  t.Key = MakeRateKey(n, n[5], defaultCode, n[7], nullptr, 10);
  t.Values = std::move(values);
  t.Decimals = decimals;
  return t;
}

class RateFileTest : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  tRFClass rf;
  uint8_t keySize = 10;

  // Rate records: the 625-byte table block and the change stamp.
  void Make(const std::vector<RateTable>& tables, uint16_t recordLength = 652) {
    reftest::FixClock();
    reftest::tRecords records;
    for (const auto& t : tables) records.push_back({t.Key.substr(0, keySize), t.Record(recordLength)});
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "RF", keySize, recordLength, "000a", records));
    ASSERT_TRUE(rf.OpenFile("RF", dir.path() + "/", "Rate File", "000a", recordLength, false, true));
  }

  // VOT with the common arguments.
  void Vot(const std::string& name, char type, uint8_t b = 0, uint8_t startAge = 0, double divisor = 1,
           char defaultCode = 'M', const tRateDescriptor* d = nullptr) {
    bool hasSelect = false;
    rf.VOT(name, divisor, hasSelect, b, startAge, defaultCode, type, d, "test");
    lastHasSelect = hasSelect;
  }
  bool lastHasSelect = false;
};

TEST(RateKey, NameDefaultsAndDescriptor) {
  // Position 7 takes the default code when blank; 6 and 8 take their defaults.
  EXPECT_EQ(MakeRateKey("ABCDE  H90", 'x', 'M', 'y', nullptr, 10), Pad("ABCDExMH90", 24));
  EXPECT_EQ(MakeRateKey("ABCDEFGH90", 'x', 'M', 'y', nullptr, 10), Pad("ABCDEFGH90", 24));
  // The disability record: class "OC", selector 2, period texts "D05"/"A65", third "M03".
  tRateDescriptor d{};
  d[1] = 2;
  d[2] = 2, d[3] = 'O', d[4] = 'C';
  d[11] = 3, d[12] = 'D', d[13] = '0', d[14] = '5';
  d[15] = 3, d[16] = 'A', d[17] = '6', d[18] = '5';
  d[19] = 3, d[20] = 'M', d[21] = '0', d[22] = '3';
  EXPECT_EQ(MakeRateKey("DI01SMNS00", ' ', 'M', ' ', &d, 18), Pad("DI01SMNS00OCA65M03", 24));
  d[1] = 1;
  EXPECT_EQ(MakeRateKey("DI01SMNS00", ' ', 'M', ' ', &d, 18), Pad("DI01SMNS00OCD05M03", 24));
  // Short keys and a blank class leave the descriptor out.
  EXPECT_EQ(MakeRateKey("DI01SMNS00", ' ', 'M', ' ', &d, 12), Pad("DI01SMNS00", 24));
  d[3] = d[4] = ' ';
  EXPECT_EQ(MakeRateKey("DI01SMNS00", ' ', 'M', ' ', &d, 18), Pad("DI01SMNS00", 24));
  // A selector whose entry would lie outside the record gives blanks.
  d[3] = 'O';
  d[1] = 9;
  EXPECT_EQ(MakeRateKey("DI01SMNS00", ' ', 'M', ' ', &d, 18), Pad("DI01SMNS00O    M03", 24));
}

TEST_F(RateFileTest, DescriptorKeysInALongKeyFile) {
  keySize = 18;
  tRateDescriptor d{};
  d[1] = 1;
  d[2] = 2, d[3] = 'O', d[4] = 'C';
  d[11] = 3, d[12] = 'D', d[13] = '0', d[14] = '5';
  d[19] = 3, d[20] = 'M', d[21] = '0', d[22] = '3';
  auto special = Table("DI01SMNS00", {500});
  special.Key = Pad("DI01SMNS00OCD05M03", 24);
  Make({special, Table("DI01SMNS00", {700})});
  Vot("DI01SMNS00", 'D', 0, 0, 1, 'M', &d);
  ASSERT_FALSE(rf.NotFound);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 5);
  Vot("DI01SMNS00", 'D');
  ASSERT_FALSE(rf.NotFound);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 7);
}

TEST_F(RateFileTest, DecimalsAndTheUltimateRates) {
  Make({Table("TWODEC", {100, 250, 375, 400, 525}, 2), Table("ZERODEC", {150000, 2}, 0),
        Table("THREEDEC", {1234, 5678}, 3)});
  // Type D: unshifted, the rest repeats the last age held.
  Vot("TWODEC", 'D');
  ASSERT_FALSE(rf.NotFound);
  const double want[] = {1, 2.5, 3.75, 4, 5.25};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(rf.Rates[i], want[i]) << i;
  for (int i = 5; i <= 120; ++i) EXPECT_DOUBLE_EQ(rf.Rates[i], 5.25) << i;
  EXPECT_EQ(rf.Decimals(), 2);
  // A decimals byte of 0 reads 5 implied decimals and marks the author's count 2.
  Vot("ZERODEC", 'D');
  EXPECT_DOUBLE_EQ(rf.Rates[0], 1.5);
  EXPECT_DOUBLE_EQ(rf.Rates[1], 0.00002);
  EXPECT_EQ(rf.RateRecord[33], 133);
  EXPECT_EQ(rf.RateRecord[31], 2);
  EXPECT_EQ(rf.Decimals(), 5);
  Vot("THREEDEC", 'D');
  EXPECT_DOUBLE_EQ(rf.Rates[0], 1.234);
  EXPECT_DOUBLE_EQ(rf.Rates[1], 5.678);
  // Divided by the divisor.
  Vot("TWODEC", 'D', 0, 0, 100);
  EXPECT_DOUBLE_EQ(rf.Rates[1], 0.025);
}

// Tables read again and again, with other start ages in between, give what
// a rate file object reading each for the first time gives; a file whose
// records changed at the same places gives the new rates.
TEST_F(RateFileTest, TablesReadAgainGiveTheRatesOfAFirstRead) {
  struct tLookup {
    const char* Name;
    char Type;
    uint8_t B, StartAge;
  };
  const tLookup lookups[] = {{"FIVEXXA", 'S', 0, 3}, {"FULLXXA", 'S', 0, 2}, {"FIVEXXA", 'S', 0, 0},
                             {"FIVEXXA", 'S', 0, 3}, {"FULLXXA", 'D', 0, 0}, {"FULLXXA", 'S', 0, 2},
                             {"MISSING", 'S', 0, 1}, {"FIVEXXA", 'D', 0, 0}};
  auto expectFirstReads = [&](const std::string& when) {
    for (const tLookup& l : lookups) {
      Vot(l.Name, l.Type, l.B, l.StartAge);
      tRFClass first;
      ASSERT_TRUE(first.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, false, true));
      bool hasSelect = false;
      first.VOT(l.Name, 1, hasSelect, l.B, l.StartAge, 'M', l.Type, nullptr, "test");
      EXPECT_EQ(rf.NotFound, first.NotFound) << when << l.Name;
      EXPECT_EQ(rf.Rates, first.Rates) << when << l.Name << " start " << int(l.StartAge);
    }
  };
  Make({Table("FIVEXXA", {100, 200, 300, 400, 500}), Table("FULLXXA", Ramp(121, 1000, 100))});
  expectFirstReads("as made: ");
  const double before = rf.Rates[1];
  rf.CloseFile();
  ASSERT_EQ(::unlink((dir.path() + "/RF").c_str()), 0);
  Make({Table("FIVEXXA", {900, 800, 700, 600, 500}), Table("FULLXXA", Ramp(121, 5000, 10))});
  expectFirstReads("made again: ");
  EXPECT_DOUBLE_EQ(rf.Rates[1], 8);
  EXPECT_NE(rf.Rates[1], before);
}

TEST_F(RateFileTest, NotFoundAndNoTable) {
  Make({Table("TWODEC", {100, 200})});
  Vot("MISSING", 'S');
  EXPECT_TRUE(rf.NotFound);
  for (double r : rf.Rates) EXPECT_EQ(r, 0);
  EXPECT_EQ(rf.TableText, Pad("MISSING", 18));
  // "N/A" and "0": zeros without touching the file. VOT clears the flag
  // first; the table read itself leaves it as it was.
  for (bool before : {true, false}) {
    Vot("TWODEC", 'D');
    rf.NotFound = before;
    const uint64_t reads = rf.DataFile().ReadCount();
    Vot("N/A", 'S');
    EXPECT_FALSE(rf.NotFound);
    EXPECT_EQ(rf.DataFile().ReadCount(), reads);
    for (double r : rf.Rates) EXPECT_EQ(r, 0);
    Vot("TWODEC", 'D');
    rf.NotFound = before;
    const uint64_t reads2 = rf.DataFile().ReadCount();
    rf.GetTable(0, ' ', 'M', ' ', true, nullptr, 0, "N/A");
    EXPECT_EQ(rf.NotFound, before);
    for (double r : rf.Rates) EXPECT_EQ(r, 0);
    rf.GetTable(0, ' ', 'M', ' ', true, nullptr, 0, "0");
    EXPECT_EQ(rf.NotFound, before);
    EXPECT_EQ(rf.DataFile().ReadCount(), reads2);
  }
  // A type letter not in the list.
  Vot("TWODEC", 'Q');
  EXPECT_TRUE(rf.NotFound);
  EXPECT_EQ(rf.TableText, Pad("Q:TWODEC", 18));
}

TEST_F(RateFileTest, ShiftedTables) {
  auto t121 = Table("FULL", Ramp(121, 1000, 100));
  Make({Table("FIVE", {100, 200, 300, 400, 500}), t121, Table("CSO01TBL", {100, 200, 300, 400, 500})});
  struct Case {
    std::string name;
    char type;
    uint8_t b;
    std::vector<std::pair<int, double>> expect;  // entry, value
  } cases[] = {
      // S: entries 0.. take the ages from b on; past the table the last rate repeats.
      {"FIVE", 'S', 2, {{0, 3}, {1, 4}, {2, 5}, {3, 5}, {120, 5}}},
      {"FIVE", 'P', 0, {{0, 1}, {4, 5}, {5, 5}, {120, 5}}},
      {"FIVE", '%', 4, {{0, 5}, {1, 5}}},
      // b at or past the table's ages: nothing to shift in.
      {"FIVE", 'S', 7, {{0, 0}, {120, 0}}},
      // All 121 ages: the tail repeats age 120's rate.
      {"FULL", 'S', 10, {{0, 20}, {110, 130}, {111, 130}, {120, 130}}},
      // A: like S without select rows.
      {"FIVE", 'A', 2, {{0, 3}, {2, 5}, {3, 5}, {120, 5}}},
      {"FIVE", 'A', 5, {{0, 0}, {120, 0}}},
      // I: one value everywhere.
      {"FULL", 'I', 35, {{0, 45}, {60, 45}, {120, 45}}},
      // CSO01 tables stay as read.
      {"CSO01TBL", 'S', 2, {{0, 1}, {2, 3}, {4, 5}, {5, 0}}},
  };
  for (const auto& c : cases) {
    Vot(c.name, c.type, c.b);
    ASSERT_FALSE(rf.NotFound) << c.name << c.type;
    for (const auto& [entry, value] : c.expect)
      EXPECT_DOUBLE_EQ(rf.Rates[static_cast<size_t>(entry)], value) << c.name << " " << c.type << " b=" << int(c.b)
                                                                    << " entry " << entry;
  }
}

TEST_F(RateFileTest, StartAgeAndAgeCount) {
  // Names with a character at position 7 other than the default code keep the start age.
  auto full = Table("FULLXXA", Ramp(121, 1000, 100));
  auto low120 = Table("LOW120", Ramp(121, 1000, 100));
  low120.Values[120] = 5;  // below age 119's: raised to it
  Make({Table("FIVEXXA", {100, 200, 300, 400, 500}), full, low120, Table("MFIVEX", {100, 200, 300}, 2, ' ')});
  // Start age 3 (type D reads with start age 0, so use S with b = 0):
  // entries 0..3 take stored age 0, then the ages follow.
  Vot("FIVEXXA", 'S', 0, 3);
  // n = 5: entries 5.. are 0 before the shift; S then repeats entry 4.
  const double want[] = {1, 1, 1, 1, 2, 2, 2};
  for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(rf.Rates[i], want[i]) << i;
  // 121 ages with a start age: entries s..120 take stored ages 0..120 - s.
  Vot("FULLXXA", 'S', 0, 2);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 10);
  EXPECT_DOUBLE_EQ(rf.Rates[2], 10);
  EXPECT_DOUBLE_EQ(rf.Rates[3], 11);
  EXPECT_DOUBLE_EQ(rf.Rates[120], 10 + 118);
  // Stored age 120 below 119 is raised to it.
  Vot("LOW120", 'D');
  EXPECT_DOUBLE_EQ(rf.Rates[120], rf.Rates[119]);
  // A default code equal to key position 7 starts at age 0.
  Vot("MFIVEX", 'S', 0, 2, 1, ' ');
  EXPECT_DOUBLE_EQ(rf.Rates[1], 2);
}

TEST_F(RateFileTest, SelectRows) {
  auto sel = Table("SELECT", Ramp(10, 100, 100));
  sel.Period = 3;
  sel.FirstSelect = 1;
  sel.LastSelect = 4;
  sel.Distance = 34;
  for (int r = 0; r < 4; ++r) sel.Rows.push_back({-1, 1000 * (r + 1) + 1, 1000 * (r + 1) + 2, 1000 * (r + 1) + 3});
  // Rows that pass the table block's end (625 bytes; then comes the change stamp) are passed over.
  auto edge = Table("EDGE", Ramp(10, 100, 100));
  edge.Period = 5;
  edge.FirstSelect = 0;
  edge.LastSelect = 3;
  edge.Distance = 600;  // row 0 ends at 624, row 1 would end at 648
  edge.Rows.push_back({0, 7100, 7200, 7300, 7400, 7500});
  auto bad = Table("BADDIST", {100});
  bad.Distance = 700;
  auto wide = Table("WIDE", {100});
  wide.Period = 41;
  Make({sel, edge, bad, wide});

  // Type D (select wanted, start age 0), select issue age 3: row 2 goes to entries 3..5.
  Vot("SELECT", 'D', 3);
  EXPECT_TRUE(lastHasSelect);
  EXPECT_DOUBLE_EQ(rf.Rates[2], 3);
  EXPECT_DOUBLE_EQ(rf.Rates[3], 30.01);
  EXPECT_DOUBLE_EQ(rf.Rates[4], 30.02);
  EXPECT_DOUBLE_EQ(rf.Rates[5], 30.03);
  EXPECT_DOUBLE_EQ(rf.Rates[6], 7);
  // Outside the select ages: the ultimate rates.
  Vot("SELECT", 'D', 5);
  EXPECT_DOUBLE_EQ(rf.Rates[5], 6);
  // Type A does not want select rows.
  Vot("SELECT", 'A', 3);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 4);
  // Type U with a select period: the period's values from b on, then the last repeats.
  Vot("SELECT", 'U', 3);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 30.01);
  EXPECT_DOUBLE_EQ(rf.Rates[2], 30.03);
  EXPECT_DOUBLE_EQ(rf.Rates[3], 30.03);
  EXPECT_DOUBLE_EQ(rf.Rates[120], 30.03);
  // Type S shifts the select rates down to entry 0.
  Vot("SELECT", 'S', 2);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 20.01);
  EXPECT_DOUBLE_EQ(rf.Rates[2], 20.03);
  EXPECT_DOUBLE_EQ(rf.Rates[3], 6);

  Vot("EDGE", 'D', 0);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 71);
  EXPECT_DOUBLE_EQ(rf.Rates[3], 74);
  Vot("EDGE", 'D', 1);  // row 1 lies past the record: the ultimate rates stay
  EXPECT_DOUBLE_EQ(rf.Rates[1], 2);
  EXPECT_DOUBLE_EQ(rf.Rates[4], 5);

  Vot("BADDIST", 'D');
  EXPECT_TRUE(rf.NotFound);
  Vot("WIDE", 'D');
  EXPECT_TRUE(rf.NotFound);
}

TEST_F(RateFileTest, LongerRecordsHoldRowsPastTheFirst625Bytes) {
  auto t = Table("LONG", Ramp(10, 100, 100));
  t.Period = 2;
  t.FirstSelect = 0;
  t.LastSelect = 1;
  t.Distance = 625;
  t.Rows = {{0, 5000, 5100}, {0, 6000, 6100}};
  Make({t}, 700);  // 673 bytes before the change stamp
  Vot("LONG", 'D', 1);
  EXPECT_DOUBLE_EQ(rf.Rates[1], 60);
  EXPECT_DOUBLE_EQ(rf.Rates[2], 61);
}

TEST_F(RateFileTest, TypeD) {
  Make({Table("EMPTY", {}), Table("FIVE", {100, 200, 300, 400, 500})});
  Vot("EMPTY", 'D');
  EXPECT_TRUE(rf.NotFound);  // an age count of 0
  Vot("FIVE", 'D', 0, 9);    // start age is ignored by type D
  EXPECT_DOUBLE_EQ(rf.Rates[0], 1);
  EXPECT_DOUBLE_EQ(rf.Rates[120], 5);
}

TEST_F(RateFileTest, TypeU) {
  Make({Table("FIVE", {100, 200, 300, 400, 500}), Table("EMPTY", {})});
  Vot("FIVE", 'U', 2);  // no select period: unshifted, the last repeats
  EXPECT_DOUBLE_EQ(rf.Rates[0], 1);
  EXPECT_DOUBLE_EQ(rf.Rates[4], 5);
  EXPECT_DOUBLE_EQ(rf.Rates[100], 5);
  Vot("EMPTY", 'U');
  for (double r : rf.Rates) EXPECT_EQ(r, 0);
}

TEST_F(RateFileTest, InlineTypesC) {
  Make({Table("FIVE", {100})});
  CFRateOptions.MinimumDecimals = 2;
  struct Case {
    std::string name;
    double divisor;
    std::vector<double> first;  // entries 0..
    double rest;                // every later entry
    int decimals;
  } cases[] = {
      {"1.5;2;2.25", 1, {1.5, 2, 2.25}, 2.25, 2},
      {"", 1, {0}, 0, 2},
      {"3", 1, {3}, 3, 2},
      {"0.12345", 1, {0.12345}, 0.12345, 5},
      {"10;20", 10, {1, 2}, 2, 2},
      {" 1; 2", 1, {1, 2}, 2, 2},
  };
  for (char type : {'C', 'M'}) {
    for (const auto& c : cases) {
      rf.NotFound = true;
      const uint64_t reads = rf.DataFile().ReadCount();
      Vot(c.name, type, 0, 0, c.divisor);
      EXPECT_FALSE(rf.NotFound) << c.name;
      EXPECT_EQ(rf.DataFile().ReadCount(), reads) << c.name;
      EXPECT_EQ(rf.TableText, Pad("C:" + Pad(c.name, 10), 18));
      for (size_t i = 0; i < c.first.size(); ++i) EXPECT_DOUBLE_EQ(rf.Rates[i], c.first[i]) << c.name;
      for (size_t i = c.first.size(); i < 121; ++i) EXPECT_DOUBLE_EQ(rf.Rates[i], c.rest) << c.name << " " << i;
      EXPECT_EQ(rf.RateRecord[26], 120);
      EXPECT_EQ(rf.RateRecord[28], 0);
      EXPECT_EQ(rf.RateRecord[31], c.decimals) << c.name;
    }
  }
  // The minimum decimal count of 0 (configuration flag 825.1 clear).
  CFRateOptions.MinimumDecimals = 0;
  Vot("7", 'C');
  EXPECT_EQ(rf.RateRecord[31], 1);  // the length of a value without "."
  CFRateOptions.MinimumDecimals = 2;
  // A value that does not convert: the name is read as a type S table.
  Vot("1.5;x", 'C');
  EXPECT_TRUE(rf.NotFound);
  EXPECT_EQ(rf.TableText, Pad("1.5;x M", 18));
  Vot("FIVE", 'C');
  EXPECT_FALSE(rf.NotFound);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 1);
}

TEST_F(RateFileTest, TypeVPieces) {
  // Each piece holds `period` select rates for issue ages 0 and 1 (rows
  // {lead, rates...}); its ultimate rates are 99.
  auto piece = [](const std::string& name, std::vector<int32_t> row0, std::vector<int32_t> row1) {
    auto t = Table(name, std::vector<int32_t>(10, 9900));
    t.Period = static_cast<uint8_t>(row0.size());
    t.FirstSelect = 0;
    t.LastSelect = 1;
    row0.insert(row0.begin(), 0);
    row1.insert(row1.begin(), 0);
    t.Rows = {row0, row1};
    return t;
  };
  Make({piece("ABC0VTAB", {100, 200, 300}, {110, 210, 310}), piece("ABC1VTAB", {400, 500}, {410, 510}),
        piece("ABC2VTAB", {600}, {610}), piece("XYZVTAB03", {700, 800}, {0, 0}),
        piece("XYZVTAB04", {900}, {0})});
  // "*" at position 4: pieces 0, 1, 2 until piece 3 is missing.
  Vot("ABC*VTAB", 'V');
  ASSERT_FALSE(rf.NotFound);
  const double want[] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(rf.Rates[i], want[i]) << i;
  EXPECT_DOUBLE_EQ(rf.Rates[120], 6);
  EXPECT_EQ(rf.LastKey.substr(0, 8), "ABC*VTAB");
  EXPECT_TRUE(lastHasSelect);
  // Issue age 1: each piece's row for age 1 (entries 1.. of its table).
  Vot("ABC*VTAB", 'V', 1);
  const double want1[] = {1.1, 2.1, 3.1, 4.1, 5.1, 6.1};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(rf.Rates[i], want1[i]) << i;
  // Divided by the divisor.
  Vot("ABC*VTAB", 'V', 0, 0, 10);
  EXPECT_DOUBLE_EQ(rf.Rates[5], 0.6);
  // Without "*": position 9 varies, from its own digit.
  Vot("XYZVTAB03", 'V');
  ASSERT_FALSE(rf.NotFound);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 7);
  EXPECT_DOUBLE_EQ(rf.Rates[1], 8);
  EXPECT_DOUBLE_EQ(rf.Rates[2], 9);
  EXPECT_DOUBLE_EQ(rf.Rates[3], 9);
  EXPECT_EQ(rf.LastKey.substr(0, 9), "XYZVTAB0*");
  // No piece at all.
  Vot("QQQ*", 'V');
  EXPECT_TRUE(rf.NotFound);
}

TEST_F(RateFileTest, TruncatedFileReadsZerosPastItsEnd) {
  Make({Table("FIVE", {100, 200, 300, 400, 500}), Table("LAST", Ramp(121, 100, 100))});
  // Cut the file inside the last record's rates (written last: at the end).
  const int64_t size = rf.DataFile().Size();
  ASSERT_EQ(::truncate(rf.Path().c_str(), size - 400), 0);
  rf.CloseFile();
  ASSERT_TRUE(rf.Reopen(false));
  Vot("LAST", 'D');
  ASSERT_FALSE(rf.NotFound);
  EXPECT_DOUBLE_EQ(rf.Rates[0], 1);
  EXPECT_DOUBLE_EQ(rf.Rates[20], 21);
  EXPECT_DOUBLE_EQ(rf.Rates[120], 0);  // beyond the cut
}

TEST_F(RateFileTest, ShortNodeReadsEndAsNotFound) {
  Make({Table("MMM", {100}), Table("ZZZ", {200})});
  // Point the root's right link past the end of the file.
  {
    tIdxFile f;
    ASSERT_EQ(f.Open(rf.Path(), true), 0);
    uint8_t link[4];
    PutInt32LE(link, 1 << 24);
    ASSERT_TRUE(f.WriteAt(rf.Header.TreeTop + keySize + 8, link, 4));
  }
  testing::internal::CaptureStdout();
  Vot("ZZZ", 'D');
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(rf.NotFound);
  size_t lines = 0;
  for (size_t at = out.find("MF/RF Read Error...Closing and Reopening"); at != std::string::npos;
       at = out.find("MF/RF Read Error", at + 1))
    ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(kRateReadRetries));
  // The left side of the tree still works.
  Vot("MMM", 'D');
  EXPECT_FALSE(rf.NotFound);
}

TEST_F(RateFileTest, LoopingTreeEndsAsNotFound) {
  Make({Table("MMM", {100}), Table("ZZZ", {200})});
  {
    tIdxFile f;
    ASSERT_EQ(f.Open(rf.Path(), true), 0);
    uint8_t link[4];
    // The second node's right link back to the root.
    PutInt32LE(link, rf.Header.TreeTop);
    ASSERT_TRUE(f.WriteAt(rf.Header.TreeTop + (keySize + 12) + keySize + 8, link, 4));
  }
  Vot("ZZZZ", 'D');
  EXPECT_TRUE(rf.NotFound);
}

// A look-up goes on from the header reading the file gives: the object's
// header changed in any field since the last look-up is read again.
TEST_F(RateFileTest, LookUpsWorkUnderTheHeaderTheFileHolds) {
  Make({Table("FIVEXXA", {100, 200, 300, 400, 500}), Table("FULLXXA", Ramp(121, 1000, 100))});
  const struct {
    const char* What;
    void (*Change)(tIndexHeader&);
  } changes[] = {
      {"no keys", [](tIndexHeader& h) { h.NumberOfKeys = 0; }},
      {"another tree top", [](tIndexHeader& h) { h.TreeTop += 1; }},
      {"another key size", [](tIndexHeader& h) { h.KeySize = 4; }},
      {"a byte of the image", [](tIndexHeader& h) { h.Image[0] ^= 1; }},
      {"the version", [](tIndexHeader& h) { h.Version = "0009"; }},
      {"the record length", [](tIndexHeader& h) { h.RecordLength = 625; }},
      {"the header length", [](tIndexHeader& h) { h.HeaderLength = 32; }},
      {"a segment", [](tIndexHeader& h) { h.Segments[0].Kind = 3; }},
      {"nothing", [](tIndexHeader&) {}},
  };
  // Read from memory (read-only), and from the disk (open for writing).
  for (bool writeAccess : {false, true}) {
    rf.CloseFile();
    ASSERT_TRUE(rf.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, writeAccess, true));
    Vot("FULLXXA", 'D');
    ASSERT_FALSE(rf.NotFound);
    const tIndexHeader read = rf.Header;
    const tRateArray rates = rf.Rates;
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.What) + (writeAccess ? " (write access)" : ""));
      c.Change(rf.Header);
      Vot("FIVEXXA", 'D');
      EXPECT_FALSE(rf.NotFound);
      EXPECT_DOUBLE_EQ(rf.Rates[4], 5);
      Vot("FULLXXA", 'D');
      EXPECT_FALSE(rf.NotFound);
      EXPECT_EQ(rf.Rates, rates);
      EXPECT_EQ(rf.Header.Image, read.Image);
      EXPECT_EQ(rf.Header.NumberOfKeys, read.NumberOfKeys);
      EXPECT_EQ(rf.Header.TreeTop, read.TreeTop);
      EXPECT_EQ(rf.Header.KeySize, read.KeySize);
      EXPECT_EQ(rf.Header.Version, read.Version);
      EXPECT_EQ(rf.Header.RecordLength, read.RecordLength);
      EXPECT_EQ(rf.Header.HeaderLength, read.HeaderLength);
      EXPECT_EQ(rf.Header.Segments[0].Kind, read.Segments[0].Kind);
    }
  }
}

// Reads asked again are answered from what the first read left: the same
// as a read from the file, for every table type and name, until the object
// or the file holds something else.
TEST_F(RateFileTest, KeptReadsGiveWhatTheFileGives) {
  auto sel = Table("SELECT", Ramp(10, 100, 100));
  sel.Period = 3;
  sel.FirstSelect = 1;
  sel.LastSelect = 4;
  for (int r = 0; r < 4; ++r) sel.Rows.push_back({-1, 1000 * (r + 1) + 1, 1000 * (r + 1) + 2, 1000 * (r + 1) + 3});
  auto piece = Table("ABC0VTAB", std::vector<int32_t>(10, 9900));
  piece.Period = 2;
  piece.LastSelect = 1;
  piece.Rows = {{0, 100, 200}, {0, 110, 210}};
  Make({Table("FIVEXXA", {100, 200, 300, 400, 500}), Table("FULLXXA", Ramp(121, 1000, 100)), sel, piece});
  tRateDescriptor descriptor{};
  descriptor[2] = 2;
  descriptor[3] = 'W';
  descriptor[4] = 'P';
  struct tRequest {
    const char* Name;
    char Type;
    uint8_t B, StartAge;
    double Divisor;
    char DefaultCode;
    bool Descriptor;
  };
  const tRequest requests[] = {
      {"FIVEXXA", 'S', 0, 3, 1, 'M', false}, {"FIVEXXA", 'S', 2, 3, 1, 'M', false},
      {"FULLXXA", 'D', 0, 0, 100, 'M', false}, {"FULLXXA", 'D', 0, 0, 100, 'M', true},
      {"FULLXXA", 'A', 4, 0, 1, 'M', false}, {"SELECT", 'D', 3, 0, 1, 'M', false},
      {"SELECT", 'D', 4, 0, 1, 'M', false}, {"SELECT", 'U', 2, 0, 1, 'M', false},
      {"SELECT", 'I', 2, 0, 1, 'M', false}, {"ABC*VTAB", 'V', 1, 0, 1, 'M', false},
      {"MISSING", 'S', 0, 1, 1, 'M', false}, {"FIVEXXA", 'S', 0, 3, 1, 'F', false},
      {"N/A", 'S', 0, 0, 1, 'M', false}, {"1;2;3", 'C', 0, 0, 1, 'M', false},
      {"FIVEXXA", 'Z', 0, 0, 1, 'M', false},
  };
  tRFClass fresh;
  ASSERT_TRUE(fresh.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, false, true));
  auto expectAsRead = [&](const std::string& when) {
    for (int round = 0; round < 2; ++round)
      for (const tRequest& q : requests) {
        SCOPED_TRACE(when + q.Name + " " + q.Type + " b " + std::to_string(q.B));
        const tRateDescriptor* d = q.Descriptor ? &descriptor : nullptr;
        bool keptSelect = true, readSelect = false;
        rf.VOT(q.Name, q.Divisor, keptSelect, q.B, q.StartAge, q.DefaultCode, q.Type, d, "test");
        fresh.ReadVOT(q.Name, q.Divisor, readSelect, q.B, q.StartAge, q.DefaultCode, q.Type, d, "test");
        EXPECT_EQ(rf.NotFound, fresh.NotFound);
        EXPECT_EQ(rf.Rates, fresh.Rates);
        EXPECT_EQ(rf.RateRecord, fresh.RateRecord);
        EXPECT_EQ(rf.LastKey, fresh.LastKey);
        EXPECT_EQ(rf.TableText, fresh.TableText);
        EXPECT_EQ(keptSelect, readSelect);
      }
  };
  expectAsRead("as made: ");
  EXPECT_GT(rf.KeptReadCount(), 0u);
  EXPECT_EQ(fresh.KeptReadCount(), 0u);
  // The object's header changed: read again under the file's.
  const tIndexHeader read = rf.Header;
  rf.Header.NumberOfKeys = 0;
  expectAsRead("header changed: ");
  EXPECT_EQ(rf.Header.NumberOfKeys, read.NumberOfKeys);
  // Other bytes in the file.
  rf.CloseFile();
  fresh.CloseFile();
  ASSERT_EQ(::unlink((dir.path() + "/RF").c_str()), 0);
  Make({Table("FIVEXXA", {900, 800, 700, 600, 500}), Table("FULLXXA", Ramp(121, 5000, 10)), sel, piece});
  ASSERT_TRUE(fresh.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, false, true));
  expectAsRead("made again: ");
  // Open for writing, or with the kept reads off: every read from the file.
  rf.CloseFile();
  ASSERT_TRUE(rf.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, true, true));
  const size_t kept = rf.KeptReadCount();
  expectAsRead("open for writing: ");
  EXPECT_EQ(rf.KeptReadCount(), kept);
  rf.CloseFile();
  ASSERT_TRUE(rf.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, false, true));
  rf.KeepReads = false;
  expectAsRead("kept reads off: ");
  EXPECT_EQ(rf.KeptReadCount(), kept);
}

TEST_F(RateFileTest, ClosedFileIsNotFound) {
  Make({Table("FIVE", {100})});
  rf.CloseFile();
  Vot("FIVE", 'S');
  EXPECT_TRUE(rf.NotFound);
  Vot("1;2", 'C');  // in-line tables need no file
  EXPECT_FALSE(rf.NotFound);
}

}  // namespace

namespace {

// The nodes held in memory give the search of the nodes on disk, also after
// another writer added tables.
TEST(RateFileNodes, CopyFindsWhatTheWalkFinds) {
  vttest::TempDir dir;
  reftest::FixClock();
  std::mt19937 rng(3);
  reftest::tRecords records;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "T" + std::to_string(100000 + rng() % 900000);
    auto t = Table(name, Ramp(5 + static_cast<int>(rng() % 50), i, 3));
    records.push_back({t.Key.substr(0, 10), t.Record(652)});
    names.push_back(name);
  }
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "RF", 10, 652, "000a", records));
  tRFClass walk, copy;
  for (tRFClass* rf : {&walk, &copy})
    ASSERT_TRUE(rf->OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, false, true));
  walk.UseNodeCopy = false;
  // Every read searches the tree (a kept read leaves the node of the last search).
  walk.KeepReads = copy.KeepReads = false;
  auto compare = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      const std::string name = rng() % 5 ? names[rng() % names.size()] : "MISSING" + std::to_string(i);
      bool s1 = false, s2 = false;
      walk.VOT(name, 1, s1, 0, 0, 'M', 'D', nullptr, "");
      copy.VOT(name, 1, s2, 0, 0, 'M', 'D', nullptr, "");
      ASSERT_EQ(walk.NotFound, copy.NotFound) << name;
      ASSERT_EQ(walk.Rates, copy.Rates) << name;
      ASSERT_EQ(walk.Node.DataPosition, copy.Node.DataPosition) << name;
      // The node the search ended on, found again or walked anew.
      ASSERT_EQ(walk.Node.Key, copy.Node.Key) << name;
      ASSERT_EQ(walk.Node.LeftLink, copy.Node.LeftLink) << name;
      ASSERT_EQ(walk.Node.RightLink, copy.Node.RightLink) << name;
    }
  };
  compare(500);
  // Another writer adds a table: both see it.
  {
    tIdxFile data;
    tIndexHeader header;
    ASSERT_TRUE(OpenIndexedFile("Rate File", dir / "RF", dir / "RF", true, true, data, data, header));
    header.RecordLength = 652;
    auto t = Table("ADDED", {4200});
    std::string r = t.Record(652);
    ASSERT_TRUE(WriteRecord(t.Key.substr(0, 10), 0, 10, nullptr, r, data, data, header, 652));
    names.push_back("ADDED");
  }
  bool s = false;
  copy.VOT("ADDED", 1, s, 0, 0, 'M', 'D', nullptr, "");
  EXPECT_FALSE(copy.NotFound);
  EXPECT_DOUBLE_EQ(copy.Rates[0], 42);
  compare(500);
}

}  // namespace
