// Plan headers: the decode through a version's field table, end ages and
// the plan's band table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <iterator>

#include "core/runlog.h"
#include "core/sixbit.h"
#include "files/planheader.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "ref_test_util.h"
#include "support/test_util.h"

using reftest::Pad;
using reftest::PutI32;
using reftest::PutText;

namespace {

// A current-layout record (docs/formats.md) with a few fields set; its
// code groups and the two-byte field 30 hold blanks, as the decode leaves them.
std::string CurrentRecord(const std::string& key) {
  std::string r(PHLayoutCurrent().RecordLength, '\0');
  PutText(r, 0, key, 10);
  PutText(r, 10, "Whole life plan", 40);
  for (size_t f = 49; f <= 58; ++f) PutText(r, static_cast<size_t>(PHLayoutCurrent().Fields[f].Offset), "", 11);
  PutText(r, static_cast<size_t>(PHLayoutCurrent().Fields[30].Offset), "", 2);
  return r;
}

size_t Off(size_t field, const tPHLayout& l = PHLayoutCurrent()) {
  return static_cast<size_t>(l.Fields[field].Offset);
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PlanHeader, EndAge) {
  struct Case {
    uint16_t word;
    uint8_t issueAge;
    uint8_t want;
  } cases[] = {
      {10, 35, 45},        // years added to the issue age
      {0x0141, 20, 65},    // an age: the low byte
      {100, 40, 127},      // 140 is held to 127
      {0, 50, 50},         // no years
      {0x01FF, 0, 127},    // an age of 255
      {0x0050, 200, 127},  // the sum passes 255: still 127
      {0x0080, 0, 127},    // 128
      {0x007F, 0, 127},
  };
  for (const auto& c : cases) EXPECT_EQ(tPHClass::EndAge(c.word, c.issueAge), c.want) << c.word;
  tPlanImage plan;
  plan.Bytes[kPHImagePeriodWord] = 65;
  plan.Bytes[kPHImagePeriodWord + 1] = 1;
  EXPECT_EQ(tPHClass::GetEndAge(plan, 30), 65);
  plan.Bytes[kPHImagePeriodWord + 1] = 0;
  EXPECT_EQ(tPHClass::GetEndAge(plan, 30), 95);
}

TEST(PlanHeader, LayoutsAreConsistent) {
  for (const tPHLayout* l : {&PHLayoutFirst(), &PHLayoutCurrent()}) {
    // Fields lie inside the record, do not overlap, and keep clear of the fixed bytes.
    std::vector<int> owner(l->RecordLength, -1);
    for (size_t f = 0; f < kPHFieldCount; ++f) {
      const tPHField& d = l->Fields[f];
      if (d.Offset < 0) continue;
      const size_t w = PHFieldWidth(f, d.SizeCode);
      ASSERT_GT(w, 0u) << f;
      ASSERT_LE(d.Offset + w, l->RecordLength) << f;
      for (size_t i = 0; i < w; ++i) {
        EXPECT_EQ(owner[d.Offset + i], -1) << "field " << f << " overlaps field " << owner[d.Offset + i];
        owner[d.Offset + i] = static_cast<int>(f);
      }
    }
    EXPECT_EQ(owner[kPHStoredFixedByte], -1);
    EXPECT_EQ(l->Fields[28].Offset + 16, static_cast<int>(kPHStoredBandFlag));  // the band field's fifth value
    EXPECT_EQ(l->Fields[73].Offset + kChangeStampSize, l->RecordLength);        // the stamp ends the record
  }
  EXPECT_EQ(&PHLayoutFor("000a"), &PHLayoutFirst());
  EXPECT_EQ(&PHLayoutFor("0009"), &PHLayoutFirst());
  EXPECT_EQ(&PHLayoutFor("000b"), &PHLayoutCurrent());
  EXPECT_EQ(&PHLayoutFor("001a"), &PHLayoutCurrent());
}

TEST(PlanHeader, FieldsIntoTheImage) {
  std::string r = CurrentRecord("WL100     ");
  r[Off(5)] = 2;
  r[Off(7)] = static_cast<char>(0b11101011);  // bits 0, 1, 3, 5; value 3
  r[Off(19)] = static_cast<char>(0x80 | 65);  // to age 65
  r[Off(8)] = 17;
  PutI32(r, Off(1), -5);
  r[Off(3)] = 0x34, r[Off(3) + 1] = 0x12;  // 16-bit
  PutI32(r, Off(22), 150000);               // 1.5
  r[Off(27) + 2] = static_cast<char>(0x80 | 7);
  r[Off(43)] = static_cast<char>(0b10000101);  // bits 0 and 2 (bit 7 not a flag)
  r[Off(70)] = static_cast<char>(0b00001000);  // bit 3 set; bits 2 and 7 clear
  PutI32(r, Off(59), 12345);                   // 123.45
  r[kPHStoredFixedByte] = static_cast<char>(0x80 | 9);
  PutText(r, Off(49), "A\x01" "BCDEFGHI\xE1", 11);
  PackText10("Rate Note", reinterpret_cast<uint8_t*>(r.data()) + Off(68) + 1);
  r[Off(68)] = 'Q';
  r[Off(30)] = 'X', r[Off(30) + 1] = 5;
  for (size_t i = 0; i < 5; ++i) PutI32(r, Off(28) + 4 * i, 100 * static_cast<int32_t>(i));

  tPlanImage image;
  tBandTable bands;
  DecodePlanRecord(r, PHLayoutCurrent().Fields, image, bands, nullptr);
  EXPECT_EQ(image.Key(), "WL100     ");
  EXPECT_EQ(image.Text(kPHImageDescription, 40), Pad("Whole life plan", 40));
  EXPECT_EQ(image.Byte(202), 2);
  const std::pair<size_t, int> flags[] = {{23, 1}, {12, 1}, {9, 0}, {10, 1}, {13, 1}, {15, 0}, {11, 1}, {25, 3},
                                          {22, 1}, {18, 0}, {8, 1},  {21, 0}, {19, 0}, {20, 0}, {24, 0},
                                          {828, 1}, {827, 1}, {826, 0}, {825, 0}, {14, 0}, {820, 1}};
  for (const auto& [pos, v] : flags) EXPECT_EQ(image.Byte(pos), v) << pos;
  EXPECT_EQ(image.Byte(214), 65);
  EXPECT_EQ(image.Byte(215), 1);
  EXPECT_EQ(tPHClass::GetEndAge(image, 30), 65);
  EXPECT_EQ(image.Byte(204), 17);
  EXPECT_EQ(image.Int32(842), -5);
  EXPECT_EQ(image.Int32(850), 0x1234);
  EXPECT_DOUBLE_EQ(image.Double(216), 1.5);
  EXPECT_EQ(image.Byte(100), 1);  // field 27, third byte: flag
  EXPECT_EQ(image.Byte(99), 7);   // and number
  EXPECT_DOUBLE_EQ(image.Double(725), 123.45);
  EXPECT_EQ(image.Byte(372), 9);
  EXPECT_EQ(image.Text(26, 11), "A BCDEFGHI\xE1");
  EXPECT_EQ(image.Byte(kPHImageCodeGroup1Last), 225);
  EXPECT_EQ(image.Byte(48), 'Q');
  EXPECT_EQ(image.Text(49, 10), "Rate Note ");
  EXPECT_EQ(image.Text(350, 2), "X ");
  // Byte fields with defaults, present as stored.
  EXPECT_EQ(image.Byte(203), 0);
  // Bands: five stored bounds.
  EXPECT_FALSE(bands.TableMode);
  EXPECT_EQ(bands.Count, 5);
  for (int b = 1; b <= 5; ++b) EXPECT_EQ(image.BandBound(b), 100 * (b - 1));
  EXPECT_EQ(image.BandBound(6), 0);
}

TEST(PlanHeader, AbsentFieldsTakeTheirDefaults) {
  tPHFieldTable fields = PHLayoutCurrent().Fields;
  for (size_t f : {6, 12, 29, 8, 4, 40}) fields[f].Offset = -1;
  std::string r = CurrentRecord("ABSENT    ");
  tPlanImage image;
  image.Bytes[204] = 99;                   // a number: becomes 0
  image.Bytes[743] = 'k';                  // a raw copy: stays
  image.Bytes[kPHImageDescription] = 'd';  // the description: stays
  tBandTable bands;
  DecodePlanRecord(r, fields, image, bands, nullptr);
  EXPECT_EQ(image.Byte(203), 'O');
  EXPECT_EQ(image.Byte(208), '?');
  EXPECT_EQ(image.Byte(349), ' ');
  EXPECT_EQ(image.Byte(204), 0);
  EXPECT_EQ(image.Byte(743), 'k');
  EXPECT_EQ(image.Byte(kPHImageDescription), 'd');
  // A first-layout record: the later fields are absent.
  std::string old(PHLayoutFirst().RecordLength, '\0');
  PutText(old, 0, "OLDPLAN", 10);
  image.Bytes[833] = 5;
  DecodePlanRecord(old, PHLayoutFirst().Fields, image, bands, nullptr);
  EXPECT_EQ(image.Key(), "OLDPLAN   ");
  EXPECT_EQ(image.Byte(833), 0);
  EXPECT_DOUBLE_EQ(image.Double(725), 0);
  // Its change stamp ends the shorter record.
  std::string stamped = old;
  for (size_t i = 0; i < kChangeStampSize; ++i) stamped[601 + i] = static_cast<char>('a' + i);
  DecodePlanRecord(stamped, PHLayoutFirst().Fields, image, bands, nullptr);
  EXPECT_EQ(image.Text(kPHImageStamp, 3), "abc");
  // A record shorter than its layout: the fields past its end are absent.
  DecodePlanRecord(std::string_view(stamped).substr(0, 100), PHLayoutFirst().Fields, image, bands, nullptr);
  EXPECT_EQ(image.Byte(kPHImageStamp), 0);
}

TEST(PlanHeader, KeyFromTheAlternatePlace) {
  std::string r = CurrentRecord("");
  std::memset(r.data(), 0, 10);
  r[3] = 'x';
  tPlanImage image;
  tBandTable bands;
  // With blanks at image 140 the stored key stays (its control bytes blanked).
  std::memset(&image.Bytes[kPHImageAlternateKey], ' ', 10);
  DecodePlanRecord(r, PHLayoutCurrent().Fields, image, bands, nullptr);
  EXPECT_EQ(image.Key(), "   x      ");
  // Non-blank characters there replace a key whose first byte is 0.
  std::memcpy(&image.Bytes[kPHImageAlternateKey], "ALTKEY\x01   ", 10);
  DecodePlanRecord(r, PHLayoutCurrent().Fields, image, bands, nullptr);
  EXPECT_EQ(image.Key(), "ALTKEY    ");
}

class PlanHeaderFileTest : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  tRFClass rf;
  tPHClass ph;

  void SetUp() override {
    reftest::FixClock();
    ResetBandTableWarnings();
    // A rate file with one table (not needed by type C, which reads none).
    std::string rate(652, '\0');
    PutText(rate, 0, "BANDS M   ", 24);
    rate[26] = 3;
    rate[33] = 2;
    PutI32(rate, 141, 50000);  // 500.00 -> 500000
    PutI32(rate, 145, 100000);
    PutI32(rate, 149, 250050);
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "RF", 10, 652, "000a", {{"BANDS M   ", rate}}));
  }

  std::string TableModeRecord(const std::string& key, const std::string& bandText) {
    std::string r = CurrentRecord(key);
    PutText(r, Off(28), bandText, 11);
    PutI32(r, Off(28) + 16, INT32_MIN);
    return r;
  }
};

TEST_F(PlanHeaderFileTest, BandTableFromARateTable) {
  ASSERT_TRUE(rf.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, false, true));
  tPlanImage image;
  tBandTable bands;
  // Type C "1.5;2.5;10": 20 bounds, the last value repeated.
  DecodePlanRecord(TableModeRecord("TBL1", "C1.5;2.5;10"), PHLayoutCurrent().Fields, image, bands, &rf);
  EXPECT_TRUE(bands.TableMode);
  EXPECT_EQ(bands.Text, "C1.5;2.5;10");
  EXPECT_EQ(bands.Count, 20);
  EXPECT_EQ(bands.Bounds[0], 1500);
  EXPECT_EQ(bands.Bounds[1], 2500);
  for (size_t i = 2; i < 20; ++i) EXPECT_EQ(bands.Bounds[i], 10000) << i;
  for (int b = 1; b <= 20; ++b) EXPECT_EQ(image.BandBound(b), bands.Bounds[static_cast<size_t>(b - 1)]);
  // A stored table (type D): its age count of 3 gives 3 bounds.
  DecodePlanRecord(TableModeRecord("TBL2", "DBANDS"), PHLayoutCurrent().Fields, image, bands, &rf);
  EXPECT_EQ(bands.Count, 3);
  EXPECT_EQ(bands.Bounds[0], 500000);
  EXPECT_EQ(bands.Bounds[1], 1000000);
  EXPECT_EQ(bands.Bounds[2], 2500500);
  EXPECT_EQ(bands.Bounds[3], 0);
}

TEST_F(PlanHeaderFileTest, ClosedRateFileReportsTheLostBandTableOncePerPlan) {
  const std::string log = dir / "run.txt";
  Log.Open(log);
  tPlanImage image;
  tBandTable bands;
  for (int i = 0; i < 3; ++i)
    DecodePlanRecord(TableModeRecord("PLANA", "C1;2"), PHLayoutCurrent().Fields, image, bands, &rf);
  EXPECT_TRUE(bands.TableMode);
  EXPECT_EQ(bands.Count, 0);
  for (int b = 1; b <= 20; ++b) EXPECT_EQ(image.BandBound(b), 0);
  DecodePlanRecord(TableModeRecord("PLANB", "C1;2"), PHLayoutCurrent().Fields, image, bands, nullptr);
  // A table the rate file does not hold.
  ASSERT_TRUE(rf.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, false, true));
  for (int i = 0; i < 2; ++i)
    DecodePlanRecord(TableModeRecord("PLANC", "DNOSUCH"), PHLayoutCurrent().Fields, image, bands, &rf);
  EXPECT_EQ(bands.Count, 0);
  const std::string text = vttest::ReadFile(log);
  EXPECT_EQ(CountOf(text, "PH PLANA      band table C1;2"), 1u) << text;
  EXPECT_EQ(CountOf(text, "PH PLANB"), 1u);
  EXPECT_EQ(CountOf(text, "PH PLANC      band table DNOSUCH     not read: no such table"), 1u) << text;
  // The run log was this test's: later tests find none open.
  Log.CloseFile();
  Log.Opened = 0;
}

TEST_F(PlanHeaderFileTest, FindPlanAndTheEncode) {
  std::string table = TableModeRecord("TABLEPLAN", "C1.5;2.5;10");
  std::string plain = CurrentRecord("PLAINPLAN");
  plain[Off(19)] = 10;  // 10 years
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "PH", 10, PHLayoutCurrent().RecordLength, "000b",
                                {{"TABLEPLAN ", table}, {"PLAINPLAN ", plain}}));
  ASSERT_TRUE(rf.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, false, true));
  ph.BandRateFile = &rf;
  ASSERT_TRUE(ph.OpenPlanFile("PH", dir.path() + "/", true, true));
  tPlanImage out;
  ASSERT_TRUE(ph.FindPlan("PLAINPLAN", out, 40));
  EXPECT_EQ(out.Byte(kPHImageEndAge), 50);
  EXPECT_EQ(ph.Image.Byte(kPHImageEndAge), 50);
  EXPECT_EQ(out.Key(), "PLAINPLAN ");
  ASSERT_TRUE(ph.FindAndReadRecord("TABLEPLAN", out));
  EXPECT_EQ(out.BandBound(20), 10000);
  // The encode gives back the stored record: the band field in table mode.
  std::string before = ph.StoredRecord;
  ph.EncodeRecord();
  EXPECT_EQ(ph.StoredRecord, before);
  // A plan not in the file.
  EXPECT_FALSE(ph.FindPlan("NOSUCH", out, 40));
  EXPECT_TRUE(ph.NotFound);
}

// A plan found is checked against the key asked: one whose own key is
// another, or a key reading "NOT FOUND", ends the run with message 33; the
// key found as asked (or as asked without its trailing blanks) goes on.
TEST(PlanKeyCheckDeathTest, OtherKeysEndTheRunWithMessage33) {
  GTEST_FLAG_SET(death_test_style, "fast");
  vttest::TempDir dir, logs;
  const std::string savedTemporaryDirectory = TemporaryDirectory;
  TemporaryDirectory = logs.path() + "/";
  reftest::FixClock();
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "PH", 10, PHLayoutCurrent().RecordLength, "000b",
                                {{"ABC03DD01 ", CurrentRecord("ZZZ03DD01 ")},
                                 {"GOODPLAN01", CurrentRecord("GOODPLAN01")},
                                 {"NOT FOUND ", CurrentRecord("NOT FOUND ")},
                                 {"SHORT     ", CurrentRecord("SHORT     ")}}));
  tPHClass ph;
  ASSERT_TRUE(ph.OpenPlanFile("PH", dir.path() + "/", false, true));
  const struct {
    const char* Asked;
    bool Stops;
  } cases[] = {{"ABC03DD01 ", true}, {"NOT FOUND ", true}, {"GOODPLAN01", false}, {"SHORT", false}};
  for (const auto& c : cases) {
    tPlanImage out;
    if (c.Stops) {
      EXPECT_EXIT(
          {
            platform::SetUi(platform::MakeUnattendedUi());
            ph.FindAndReadRecord(c.Asked, out);
            ph.FindAndReadRecord(c.Asked, out);  // answered by the records held
            std::exit(0);
          },
          ::testing::ExitedWithCode(platform::kExitFatal), "PH")
          << c.Asked;
    } else {
      for (int time = 0; time < 2; ++time) EXPECT_TRUE(ph.FindAndReadRecord(c.Asked, out)) << c.Asked;
    }
  }
  TemporaryDirectory = savedTemporaryDirectory;
}

// A plan read decodes its record twice where the second decode can give
// another image: a key beginning with a zero byte takes the alternate key
// of the image before it.
TEST_F(PlanHeaderFileTest, APlanReadIsItsRecordDecodedTwice) {
  std::string zero = CurrentRecord("");
  std::memset(zero.data(), 0, 10);
  zero[3] = 'z';
  const std::string plain = CurrentRecord("PLAINPLAN");
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "PH", 10, PHLayoutCurrent().RecordLength, "000b",
                                {{"ALTKEY    ", zero}, {"PLAINPLAN ", plain}}));
  ASSERT_TRUE(ph.OpenPlanFile("PH", dir.path() + "/", false, true));
  for (const char* key : {"ALTKEY", "PLAINPLAN", "ALTKEY"}) {
    tPlanImage expected = ph.Image;
    std::memcpy(&expected.Bytes[kPHImageAlternateKey], "ALTKEY    ", 10);
    ph.Image = expected;
    const std::string& stored = std::string(key) == "ALTKEY" ? zero : plain;
    tBandTable bands;
    for (int i = 0; i < 2; ++i) DecodePlanRecord(stored, ph.Fields, expected, bands, nullptr);
    tPlanImage out;
    ASSERT_TRUE(ph.FindAndReadRecord(key, out)) << key;
    EXPECT_EQ(out.Bytes, expected.Bytes) << key;
    EXPECT_EQ(ph.Image.Bytes, expected.Bytes) << key;
  }
}

// The decode kept for a record's bytes gives what the decode gives, over
// any image it finds: the records of several layouts and field tables,
// read again over other images, each against DecodePlanRecord itself.
TEST(PlanHeader, AKeptDecodeGivesTheDecodeOverAnyImage) {
  tPHFieldTable noDescription = PHLayoutCurrent().Fields;
  for (size_t f : {4, 6, 12, 40, 48}) noDescription[f].Offset = -1;
  std::string random(PHLayoutCurrent().RecordLength, '\0');
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (char& c : random) c = static_cast<char>(next());
  random[0] = 'R';
  random[kPHStoredBandFlag + 3] = 0x12;  // bands held in the record
  std::string smallCode = CurrentRecord("CODE2");
  smallCode[Off(5)] = 2;  // field 5 of at most 3 reaches image 202
  std::string bigCode = CurrentRecord("CODE2");
  bigCode[Off(5)] = 9;  // above 3: image 202 keeps what it held
  std::string old(PHLayoutFirst().RecordLength, '\0');
  PutText(old, 0, "OLDPLAN", 10);
  const struct {
    const char* Name;
    std::string Stored;
    tPHFieldTable Fields;
  } cases[] = {
      {"current", CurrentRecord("PLAIN"), PHLayoutCurrent().Fields},
      {"random bytes", random, PHLayoutCurrent().Fields},
      {"fields absent", CurrentRecord("ABSENT"), noDescription},
      {"field 5 of 2", smallCode, PHLayoutCurrent().Fields},
      {"field 5 of 9", bigCode, PHLayoutCurrent().Fields},
      {"first layout", old, PHLayoutFirst().Fields},
      {"cut short", CurrentRecord("SHORT").substr(0, 120), PHLayoutCurrent().Fields},
  };
  tPHClass ph;
  for (const auto& c : cases) {
    ph.Fields = c.Fields;
    ph.StoredRecord = c.Stored;
    for (int round = 0; round < 4; ++round) {
      tPlanImage image;
      for (uint8_t& b : image.Bytes) b = next();
      tPlanImage expected = image;
      tBandTable expectedBands;
      DecodePlanRecord(c.Stored, c.Fields, expected, expectedBands, nullptr);
      ph.Image = image;
      ph.Bands.Count = 99;
      ph.DecodeRecord();
      EXPECT_EQ(ph.Image.Bytes, expected.Bytes) << c.Name << " round " << round;
      EXPECT_EQ(ph.Bands.Bounds, expectedBands.Bounds) << c.Name;
      EXPECT_EQ(ph.Bands.Count, expectedBands.Count) << c.Name;
      EXPECT_EQ(ph.Bands.TableMode, expectedBands.TableMode) << c.Name;
    }
  }
  EXPECT_GE(ph.KeptDecodes(), 1u);
}

// A plan changed in the file, written through the file object or the file
// replaced and opened again, is read with its new values.
TEST_F(PlanHeaderFileTest, AChangedPlanIsReadWithItsNewValues) {
  std::string plain = CurrentRecord("PLAINPLAN");
  plain[Off(8)] = 20;  // minimum issue age
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "PH", 10, PHLayoutCurrent().RecordLength, "000b",
                                {{"PLAINPLAN ", plain}}));
  ASSERT_TRUE(ph.OpenPlanFile("PH", dir.path() + "/", true, true));
  tPlanImage out;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ph.FindPlan("PLAINPLAN", out, 40));
    EXPECT_EQ(out.MinIssueAge(), 20);
  }
  // Written through the file object.
  ph.Image.Bytes[kPHImageMinIssueAge] = 30;
  ph.EncodeRecord();
  ASSERT_TRUE(ph.WriteRecord("PLAINPLAN ", ph.StoredRecord));
  ph.Image.Bytes[kPHImageMinIssueAge] = 0;
  ASSERT_TRUE(ph.FindPlan("PLAINPLAN", out, 40));
  EXPECT_EQ(out.MinIssueAge(), 30);
  EXPECT_EQ(ph.Image.MinIssueAge(), 30);
  // The file replaced while closed and opened again.
  ph.CloseFile();
  plain[Off(8)] = 45;
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "PH", 10, PHLayoutCurrent().RecordLength, "000b",
                                {{"PLAINPLAN ", plain}}));
  ASSERT_TRUE(ph.OpenPlanFile("PH", dir.path() + "/", false, true));
  ASSERT_TRUE(ph.FindPlan("PLAINPLAN", out, 40));
  EXPECT_EQ(out.MinIssueAge(), 45);
  // Opened again under the first layout: the other field table decodes it.
  ph.SetFieldTable(PHLayoutFirst().Version);
  ph.DecodeRecord();
  tPlanImage expected = out;
  tBandTable bands;
  DecodePlanRecord(ph.StoredRecord, PHLayoutFirst().Fields, expected, bands, nullptr);
  EXPECT_EQ(ph.Image.Bytes, expected.Bytes);
}

// A plan read again from a file opened for reading comes from the records
// held by key; a write through another object of the file, or a reopen,
// brings its new values.
TEST_F(PlanHeaderFileTest, AHeldPlanGivesWayToItsNewValues) {
  std::string plain = CurrentRecord("PLAINPLAN");
  plain[Off(8)] = 20;
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "PH", 10, PHLayoutCurrent().RecordLength, "000b",
                                {{"PLAINPLAN ", plain}}));
  ASSERT_TRUE(ph.OpenPlanFile("PH", dir.path() + "/", false, true));
  tPlanImage out;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ph.FindPlan("PLAINPLAN", out, 40));
    EXPECT_EQ(out.MinIssueAge(), 20);
  }
  EXPECT_EQ(ph.HeldRecordCount(), 1u);
  for (int age : {31, 32}) {
    tPHClass writer;
    ASSERT_TRUE(writer.OpenPlanFile("PH", dir.path() + "/", true, true));
    ASSERT_TRUE(writer.FindPlan("PLAINPLAN", out, 40));
    writer.Image.Bytes[kPHImageMinIssueAge] = static_cast<uint8_t>(age);
    writer.EncodeRecord();
    ASSERT_TRUE(writer.WriteRecord("PLAINPLAN ", writer.StoredRecord));
    writer.CloseFile();
    if (age == 32) {
      ASSERT_TRUE(ph.Reopen(false));
      EXPECT_EQ(ph.HeldRecordCount(), 0u);
    }
    ASSERT_TRUE(ph.FindPlan("PLAINPLAN", out, 40));
    EXPECT_EQ(out.MinIssueAge(), age);
    ASSERT_TRUE(ph.FindPlan("PLAINPLAN", out, 40));
    EXPECT_EQ(out.MinIssueAge(), age);
  }
}

// A plan held by key and found again takes the decode kept for its bytes:
// over any image the object holds, under either field table, and after
// another record with the same key field was decoded in between, each
// answer is what a fresh object (nothing held, nothing kept) gives from the
// same image: plain plans, a plan of random bytes, a plan whose key begins
// with a zero byte and one whose bands come from a rate table (decoded
// afresh each time).
TEST_F(PlanHeaderFileTest, AHeldPlanGivesWhatAFreshDecodeGives) {
  std::string random(PHLayoutCurrent().RecordLength, '\0');
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (char& c : random) c = static_cast<char>(next());
  PutText(random, 0, "RANDOM", 10);
  random[kPHStoredBandFlag + 3] = 0x12;  // bands held in the record
  std::string zero = CurrentRecord("");
  std::memset(zero.data(), 0, 10);
  zero[3] = 'z';
  std::string aged = CurrentRecord("AGEDPLAN");
  aged[Off(8)] = 20;
  aged[Off(19)] = 10;
  const std::vector<std::pair<std::string, std::string>> records = {
      {"PLAINPLAN ", CurrentRecord("PLAINPLAN")}, {"AGEDPLAN  ", aged},
      {"RANDOM    ", random},
      {"ALTKEY    ", zero},
      {"TABLEPLAN ", TableModeRecord("TABLEPLAN", "C1.5;2.5;10")}};
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "PH", 10, PHLayoutCurrent().RecordLength, "000b", records));
  ASSERT_TRUE(rf.OpenFile("RF", dir.path() + "/", "Rate File", "000a", 652, false, true));
  ph.BandRateFile = &rf;
  ASSERT_TRUE(ph.OpenPlanFile("PH", dir.path() + "/", false, true));
  const char* asked[] = {"PLAINPLAN", "AGEDPLAN", "RANDOM", "ALTKEY", "TABLEPLAN"};
  enum class Between { Nothing, FirstLayout, SameKeyOtherBytes };
  const struct {
    const char* what;
    Between between;
  } rounds[] = {
      {"first reads", Between::Nothing},
      {"held", Between::Nothing},
      {"held again", Between::Nothing},
      {"the first layout's field table", Between::FirstLayout},
      {"held under the first layout", Between::Nothing},
      {"another record of the same key decoded between", Between::SameKeyOtherBytes},
  };
  for (const auto& r : rounds) {
    if (r.between == Between::FirstLayout) ph.SetFieldTable(PHLayoutFirst().Version);
    for (size_t k = 0; k < std::size(asked); ++k) {
      const std::string key = asked[k];
      SCOPED_TRACE(std::string(r.what) + ", " + key);
      if (r.between == Between::SameKeyOtherBytes) {
        // The same key field, other bytes: decoded (and kept) in place of
        // the held plan's own decode.
        std::string other = records[k].second;
        other[Off(8)] = static_cast<char>(other[Off(8)] + 7);
        other[Off(10)] = static_cast<char>(other[Off(10)] ^ 0x5A);
        ph.StoredRecord = other;
        ph.DecodeRecord();
      }
      tPlanImage start;
      for (uint8_t& b : start.Bytes) b = next();
      std::memcpy(&start.Bytes[kPHImageAlternateKey], "ALTKEY    ", 10);
      tPHClass fresh;
      fresh.BandRateFile = &rf;
      ASSERT_TRUE(fresh.OpenPlanFile("PH", dir.path() + "/", false, true));
      fresh.Fields = ph.Fields;
      for (tPHClass* o : {&ph, &fresh}) {
        o->Image = start;
        o->Bands.Count = 99;
        o->Bands.Text = "XXXXXXXXXXX";
      }
      tPlanImage out, freshOut;
      const bool found = (k % 2 == 0) ? ph.FindPlan(key, out, 40) : ph.FindAndReadRecord(key, out);
      const bool freshFound = (k % 2 == 0) ? fresh.FindPlan(key, freshOut, 40) : fresh.FindAndReadRecord(key, freshOut);
      ASSERT_TRUE(found);
      ASSERT_TRUE(freshFound);
      EXPECT_EQ(out.Bytes, freshOut.Bytes);
      EXPECT_EQ(ph.Image.Bytes, fresh.Image.Bytes);
      EXPECT_EQ(ph.StoredRecord, fresh.StoredRecord);
      // The file's own record, but for the change stamp at its end.
      const size_t body = records[k].second.size() - kChangeStampSize;
      EXPECT_EQ(ph.StoredRecord.substr(0, body), records[k].second.substr(0, body));
      EXPECT_EQ(ph.Bands.TableMode, fresh.Bands.TableMode);
      EXPECT_EQ(ph.Bands.Text, fresh.Bands.Text);
      EXPECT_EQ(ph.Bands.Bounds, fresh.Bands.Bounds);
      EXPECT_EQ(ph.Bands.Count, fresh.Bands.Count);
      EXPECT_EQ(ph.BeforeImage, fresh.BeforeImage);
      // FindRecord alone, from another image.
      for (uint8_t& b : start.Bytes) b = next();
      std::memcpy(&start.Bytes[kPHImageAlternateKey], "ALTKEY    ", 10);
      ph.Image = start;
      fresh.Image = start;
      ASSERT_TRUE(ph.FindRecord(key));
      ASSERT_TRUE(fresh.FindRecord(key));
      EXPECT_EQ(ph.Image.Bytes, fresh.Image.Bytes);
      EXPECT_EQ(ph.Bands.Bounds, fresh.Bands.Bounds);
      EXPECT_EQ(ph.Bands.Count, fresh.Bands.Count);
    }
    EXPECT_EQ(ph.HeldRecordCount(), std::size(asked));
  }
  EXPECT_GE(ph.KeptDecodes(), 3u);
}

TEST(PlanHeader, EncodeReportsNumbersThatDoNotFit) {
  std::string r = CurrentRecord("FIT");
  tPlanImage image;
  tBandTable bands;
  DecodePlanRecord(r, PHLayoutCurrent().Fields, image, bands, nullptr);
  // Field 3 is 16-bit in the current layout.
  PutInt32LE(&image.Bytes[850], 70000);
  std::vector<std::string> problems;
  std::string out = r;
  EXPECT_FALSE(EncodePlanRecord(image, bands, PHLayoutCurrent().Fields, PHLayoutCurrent().RecordLength, out, &problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(out.substr(Off(3), 2), r.substr(Off(3), 2));  // not written
}

}  // namespace
