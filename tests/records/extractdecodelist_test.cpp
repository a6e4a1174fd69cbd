// The extract decoding reads the fields the layout defines through a list
// made once per layout. These tests hold it to the decoding that reads every
// field, defined or not, over a table of layouts and records: no field, a
// few, all of them, fields past the record's end, overlapping fields, blank,
// numeric, bad and binary bytes, headers and trailers, and layouts changed
// by hand between two records.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "records/extract.h"
#include "records/extractlayout.h"

namespace {

constexpr uint16_t kListLength = 400;

// The record bytes (the buffer's room behind them blank) and CR LF.
std::string ListBuffer(std::string record) {
  record.resize(kListLength - 2, ' ');
  record += "\r\n";
  record.resize(kXtrBufferSize, ' ');
  return record;
}

// A layout with every locator at a place of the record drawn from `seed`
// (a third of them undefined when `some`), or none when `seed` is 0.
tXtrLayoutSettings DrawnLayout(unsigned seed, bool some) {
  tXtrLayoutSettings s;
  if (seed == 0) return s;
  std::mt19937 draw(seed);
  for (XtrLocator& l : s.Loc) {
    if (some && draw() % 3 == 0) continue;
    // Mostly inside the record, some past its end (read as blanks).
    l.Position = static_cast<uint16_t>(1 + draw() % (draw() % 8 == 0 ? 2000 : kListLength - 2));
    l.Width = static_cast<uint16_t>(1 + draw() % 30);
  }
  s.EightDigitDates = seed % 2 == 0;
  s.FourCharacterRate = seed % 3 == 0;
  s.KeptWidthE = static_cast<uint8_t>(1 + seed % 3);
  s.KeptWidthEL = static_cast<uint8_t>(3 + seed % 2);
  return s;
}

// The layout of a small book: a policy key and a few fields, the rest undefined.
tXtrLayoutSettings SmallBookLayout() {
  tXtrLayoutSettings s;
  auto at = [&](uint16_t field, uint16_t position, uint16_t width) { s.Loc[field] = {position, width}; };
  at(POxxxx_, 1, 10);
  at(POxxxx_S, 11, 2);
  at(J, 13, 1);
  at(STxxU, 14, 2);
  at(POxxxxD, 16, 8);
  at(IxxxxxxB, 24, 8);
  at(AxxX, 32, 2);
  at(RxxI, 34, 2);
  at(FAxEX, 36, 9);
  at(PL, 45, 10);
  at(MANxxxxxxxxxxx_, 55, 1);
  at(PRI, 56, 1);
  at(TAxxxRxxxxxx_, 57, 1);
  at(SO, 58, 1);
  at(BxxxxxxP, 59, 3);
  at(OC, 62, 2);
  at(BxxxxxxPxxxxxx2, 64, 3);
  at(CExxxAM, 69, 9);
  at(RxxOA, 78, 9);
  at(CAxxxxxxx_, 87, 9);
  at(B, 96, 1);
  at(CH, 97, 8);
  at(AxxIT, 105, 1);
  at(GroupField(kGroupDC, 40), 106, 20);
  at(GroupField(kGroupMV, 3), 126, 9);
  at(CoverageField(kCovCI, CodePL), 135, 10);
  at(CoverageField(kCovCI, AmountO), 145, 9);
  return s;
}

// Records of every kind of byte.
std::vector<std::string> ListRecords() {
  std::vector<std::string> out = {
      "",
      std::string(kListLength - 2, '0'),
      std::string(kListLength - 2, '9'),
      std::string(kListLength - 2, 'Y'),
      std::string(kListLength - 2, '-'),
      std::string(kListLength - 2, '\0'),
      "\x01HEADER",
      "\xFETRAILER",
      "P000000001 0 5019700101202001155050   100000WL        ****",
      "P0000002  A1 88201901012019010170  -12345678CI-TERM   YN?AB123Y",
  };
  std::mt19937 draw(11);
  const std::string letters = " 0123456789-+YNABCDEFPW?*.";
  for (int n = 0; n < 24; ++n) {
    std::string r(kListLength - 2, ' ');
    for (char& c : r) c = n % 3 == 0 ? static_cast<char>(draw() % 256) : letters[draw() % letters.size()];
    if (n % 4 == 1) r[0] = 'Q';  // not a header
    out.push_back(r);
  }
  return out;
}

// Two extract objects of one layout: `listed` decodes through the list,
// `every` reads every field.
struct DecodePair {
  std::unique_ptr<tXtrClass> listed = std::make_unique<tXtrClass>();
  std::unique_ptr<tXtrClass> every = std::make_unique<tXtrClass>();

  void Use(const tXtrLayoutSettings& layout, uint8_t policyWidth, uint8_t nameFormat) {
    for (tXtrClass* x : {listed.get(), every.get()}) {
      x->Layout = layout;
      x->RecordLength = kListLength;
      x->EightDigitDates = layout.EightDigitDates;
      x->PolicyNumberWidth = policyWidth;
      x->NameFormat = nameFormat;
    }
  }

  // Decodes `record` both ways; the values, the kept values and the mended
  // buffer are the same.
  void Check(const std::string& record, const std::string& what) {
    listed->RecordBuffer = every->RecordBuffer = ListBuffer(record);
    listed->DecodeValues();
    every->DecodeValuesEveryField();
    EXPECT_TRUE(listed->V == every->V) << what;
    EXPECT_EQ(listed->V.PolicyKey, every->V.PolicyKey) << what;
    EXPECT_EQ(listed->V.FaceAmount, every->V.FaceAmount) << what;
    EXPECT_EQ(listed->V.DCText, every->V.DCText) << what;
    EXPECT_EQ(listed->ReadIssueAge, every->ReadIssueAge) << what;
    EXPECT_EQ(listed->ReadActualIssueAge, every->ReadActualIssueAge) << what;
    EXPECT_EQ(listed->ReadRatingAge, every->ReadRatingAge) << what;
    EXPECT_EQ(listed->ReadRetainedAmount, every->ReadRetainedAmount) << what;
    EXPECT_EQ(listed->RecordBuffer, every->RecordBuffer) << what;
  }
};

}  // namespace

TEST(ExtractDecodeList, EqualsReadingEveryFieldOverLayoutsAndRecords) {
  struct LayoutCase {
    const char* name;
    tXtrLayoutSettings settings;
  };
  const std::vector<LayoutCase> layouts = {
      {"no field", DrawnLayout(0, false)}, {"small book", SmallBookLayout()},     {"every field 1", DrawnLayout(1, false)},
      {"every field 2", DrawnLayout(2, false)}, {"some fields 3", DrawnLayout(3, true)}, {"some fields 4", DrawnLayout(4, true)},
      {"some fields 5", DrawnLayout(5, true)}, {"some fields 6", DrawnLayout(6, true)},
  };
  const std::vector<std::string> records = ListRecords();
  for (const LayoutCase& layout : layouts) {
    for (const auto& [width, format] : {std::pair<uint8_t, uint8_t>{10, 1}, {20, 2}, {25, 3}}) {
      // One pair per layout: every record decoded over what the one before
      // left in the values.
      DecodePair pair;
      pair.Use(layout.settings, width, format);
      for (size_t n = 0; n < records.size(); ++n)
        pair.Check(records[n], std::string(layout.name) + ", width " + std::to_string(width) + ", record " +
                                   std::to_string(n));
    }
  }
}

TEST(ExtractDecodeList, FollowsALayoutChangedBetweenRecords) {
  DecodePair pair;
  pair.Use(SmallBookLayout(), 10, 1);
  const std::string record = "P000000001 0 5019700101202001155050   100000WL        *A**12345  123 1234567";
  pair.Check(record, "small book");

  // A field defined by hand after a record was decoded.
  for (tXtrClass* x : {pair.listed.get(), pair.every.get()}) x->Layout.Loc[MAX] = {37, 8};
  pair.Check(record, "MAX defined");
  EXPECT_EQ(pair.listed->V.MAX, 100000);

  // Moved, narrowed, and undefined again.
  for (tXtrClass* x : {pair.listed.get(), pair.every.get()}) x->Layout.Loc[FAxEX] = {39, 3};
  pair.Check(record, "face moved");
  EXPECT_EQ(pair.listed->V.FaceAmount, 100);
  for (tXtrClass* x : {pair.listed.get(), pair.every.get()}) x->Layout.Loc[FAxEX] = {};
  pair.Check(record, "face undefined");
  EXPECT_EQ(pair.listed->V.FaceAmount, 0);

  // A whole other layout, then the first again.
  pair.Use(DrawnLayout(7, true), 20, 2);
  pair.Check(record, "drawn layout");
  pair.Use(SmallBookLayout(), 10, 1);
  pair.Check(record, "small book again");
  EXPECT_EQ(pair.listed->V.PL, "WL");
}

TEST(ExtractDecodeList, AnUndefinedFieldKeepsTheValueReadingItGives) {
  // Every value left by a record whose fields were all defined is cleared
  // for the next record of a layout that defines none.
  DecodePair pair;
  pair.Use(DrawnLayout(8, false), 20, 1);
  pair.Check(std::string(kListLength - 2, '7'), "all defined");
  pair.Use(DrawnLayout(0, false), 20, 1);
  pair.Check(std::string(kListLength - 2, '7'), "none defined");
  EXPECT_EQ(pair.listed->V.FaceAmount, 0);
  EXPECT_EQ(pair.listed->V.B, '0');
  EXPECT_EQ(pair.listed->V.MonthlyCode, ' ');
  EXPECT_EQ(pair.listed->V.UxxxxxxxxIN, ' ');
  EXPECT_TRUE(pair.listed->V.PL.empty());
  EXPECT_DOUBLE_EQ(pair.listed->V.Coverage[kCovCI].CoverageRating, 1.0);
}
