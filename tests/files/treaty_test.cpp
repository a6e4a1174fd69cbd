// Treaties: the stored layout, the lookups, the walk in file order and the
// amount band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <tuple>

#include "core/globals.h"
#include "core/runlog.h"
#include "files/idxengine.h"
#include "files/treaty.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "ref_test_util.h"
#include "support/test_util.h"

namespace {

tTreatyImage Treaty(const std::string& key, const std::string& name) {
  tTreatyImage t;
  t.SetText(kTYImageKey, key, kTreatyKeyLength);
  t.SetPrefixedText(kTYImageName, name, 10);
  t.SetText(kTYImageBandSource, " ", 1);
  t.SetText(kTYImageFixedBand, " ", 1);
  t.SetPrefixedText(kTYImageCurrency, "USD", 4);
  t.SetWord(kTreatyImageSize, 7);
  return t;
}

std::string Stored(const tTreatyImage& t) {
  std::string s;
  EncodeTreatyRecord(t, s);
  return s;
}

// A plan image with band bounds 2-5 (band 1's is 0).
tPlanImage Plan(int32_t b2, int32_t b3, int32_t b4, int32_t b5) {
  tPlanImage p;
  const int32_t bounds[5] = {0, b2, b3, b4, b5};
  for (int i = 0; i < 5; ++i) PutInt32LE(&p.Bytes[kPHImageBands + 4 * i], bounds[i]);
  return p;
}

TEST(TreatyRecord, StoredLayout) {
  tTreatyImage t = Treaty("ABC01XY01", "TREATY ONE");
  t.Bytes[6] = 1;
  t.SetInt32(86 + 8, 250000);
  std::string s = Stored(t);
  ASSERT_EQ(s.size(), kTreatyRecordLength);
  EXPECT_EQ(s.substr(0, 9), "ABC01XY01");
  EXPECT_EQ(static_cast<uint8_t>(s[9]), 7);
  EXPECT_EQ(static_cast<uint8_t>(s[11 + 6]), 1);
  EXPECT_EQ(s.substr(11 + kTYImageKey, 9), "ABC01XY01");
  EXPECT_EQ(static_cast<uint8_t>(s[11 + kTYImageName]), 10);
  tTreatyImage back;
  DecodeTreatyRecord(s, back);
  EXPECT_EQ(back, t);
  EXPECT_EQ(back.Name(), "TREATY ONE");
  EXPECT_EQ(back.PrefixedText(kTYImageCurrency, 4), "USD");
  EXPECT_EQ(back.VersionWord(), 7);
  // The record's key wins over the image's copy; text lengths are held to their fields.
  s.replace(0, 9, "ZZZ99QQ99");
  s[11 + kTYImageName] = 40;
  DecodeTreatyRecord(s, back);
  EXPECT_EQ(back.Key(), "ZZZ99QQ99");
  EXPECT_EQ(back.Byte(kTYImageName), 10);
  // A short record reads zeros past its end.
  DecodeTreatyRecord(std::string_view(s).substr(0, 20), back);
  EXPECT_EQ(back.Key(), "ZZZ99QQ99");
  EXPECT_EQ(back.Byte(kTYImageName), 0);
}

TEST(TreatyBand, Table) {
  const tPlanImage bounds = Plan(100, 200, 300, 400);
  const tPlanImage zero = Plan(0, 0, 0, 0);
  const tPlanImage partial = Plan(100, 200, 0, 0);
  tPlanImage noFixed = bounds;
  noFixed.Bytes[kPHImageCodeGroup1Last] = 225;
  tTreatyImage plain = Treaty("AAA", "A");
  tTreatyImage fixed3 = plain;
  fixed3.Bytes[kTYImageFixedBand] = '3';
  tTreatyImage own = plain;  // the treaty's own bounds
  own.Bytes[kTYImageBandSource] = 'T';
  for (int b = 2; b <= 5; ++b) own.SetInt32(kTYImageBands + 26 * (b - 1), 1000 * b);
  struct Case {
    const char* what;
    const tTreatyImage* treaty;
    const tPlanImage* plan;
    int32_t amount;
    int band;
  } cases[] = {
      {"below band 2", &plain, &bounds, 99, 1},
      {"at band 2", &plain, &bounds, 100, 2},
      {"inside band 4", &plain, &bounds, 399, 4},
      {"at band 5", &plain, &bounds, 400, 5},
      {"above band 5", &plain, &bounds, 100000000, 5},
      {"negative", &plain, &bounds, -5, 1},
      {"all bounds 0", &plain, &zero, 0, 1},
      {"all bounds 0, large", &plain, &zero, 5000000, 1},
      {"unused upper bands, inside 2", &plain, &partial, 150, 2},
      {"unused upper bands, top used band", &plain, &partial, 250, 3},
      {"fixed band", &fixed3, &bounds, 5, 3},
      {"fixed band, large", &fixed3, &bounds, 100000, 3},
      {"fixed band off for the plan", &fixed3, &noFixed, 250, 3},
      {"fixed band off for the plan, low", &fixed3, &noFixed, 50, 1},
      {"treaty bounds", &own, &bounds, 2500, 2},
      {"treaty bounds, top", &own, &bounds, 5000, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(FindTreatyBand(*c.treaty, c.amount, *c.plan), c.band) << c.what;
}

TEST(TreatyBand, FixedBandThatIsNotABandIsReportedOnce) {
  vttest::TempDir dir;
  reftest::FixClock();
  ResetTreatyBandWarnings();
  const std::string log = dir / "run.txt";
  Log.Open(log);
  const tPlanImage bounds = Plan(100, 200, 300, 400);
  for (char c : {'0', '6', 'X', '\0'}) {
    tTreatyImage t = Treaty("BADBAND", "B");
    t.Bytes[kTYImageFixedBand] = static_cast<uint8_t>(c);
    EXPECT_EQ(FindTreatyBand(t, 250, bounds), 3) << c;  // from the amount
    EXPECT_EQ(FindTreatyBand(t, 50, bounds), 1) << c;
  }
  const std::string text = vttest::ReadFile(log);
  size_t lines = 0;
  for (size_t at = text.find("TY BADBAND   fixed band byte"); at != std::string::npos;
       at = text.find("TY BADBAND   fixed band byte", at + 1))
    ++lines;
  EXPECT_EQ(lines, 4u) << text;
  // The run log was this test's: later tests find none open.
  Log.CloseFile();
  Log.Opened = 0;
}

class TreatyFileTest : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  tTYClass ty;

  void SetUp() override {
    reftest::FixClock();
    // Added out of key order: the walk follows the order of adding.
    std::vector<std::pair<std::string, std::string>> records;
    for (const char* key : {"XYZ01AA01", "ABC01BB01", "ABC02CC01", "MMM01AA02"})
      records.push_back({key, Stored(Treaty(key, std::string("T-") + key))});
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
    // The ".off" companion holds an older copy of one treaty.
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "TYoff", 9, kTreatyRecordLength, kTreatyVersion,
                                  {{"ABC01BB01", Stored(Treaty("ABC01BB01", "OLD COPY"))}}));
    ASSERT_EQ(std::rename((dir / "TYoff").c_str(), (dir / "TY.off").c_str()), 0);
    ASSERT_TRUE(ty.OpenFile("TY", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, false, true));
  }
};

TEST_F(TreatyFileTest, FindAndReadRecord) {
  tTreatyImage out;
  ASSERT_TRUE(ty.FindAndReadRecord("ABC02CC01", out));
  EXPECT_EQ(out.Key(), "ABC02CC01");
  EXPECT_EQ(out.Name(), "T-ABC02CC0");
  EXPECT_EQ(out.VersionWord(), 7);
  EXPECT_EQ(out, ty.Image);
  // Not found: the image is copied as it stands.
  EXPECT_FALSE(ty.FindAndReadRecord("NOPE00000", out));
  EXPECT_EQ(out.Key(), "ABC02CC01");
}

// A record found is checked against the key asked: one whose own key is
// another, or a key reading "NOT FOUND", ends the run with message 33; the
// key found as asked goes on.
TEST(TreatyKeyCheckDeathTest, OtherKeysEndTheRunWithMessage33) {
  GTEST_FLAG_SET(death_test_style, "fast");
  vttest::TempDir dir, logs;
  const std::string savedTemporaryDirectory = TemporaryDirectory;
  TemporaryDirectory = logs.path() + "/";
  reftest::FixClock();
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion,
                                {{"ABC03DD01", Stored(Treaty("ZZZ03DD01", "OTHER"))},
                                 {"GOOD00001", Stored(Treaty("GOOD00001", "GOOD"))},
                                 {"NOT FOUND", Stored(Treaty("NOT FOUND", "NONE"))},
                                 {"ABC04    ", Stored(Treaty("ABC04    ", "SHORT"))}}));
  tTYClass ty;
  ASSERT_TRUE(ty.OpenFile("TY", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, false, true));
  const struct {
    const char* Asked;
    bool Stops;
  } cases[] = {{"ABC03DD01", true}, {"NOT FOUND", true}, {"GOOD00001", false}, {"ABC04    ", false}};
  for (const auto& c : cases) {
    tTreatyImage out;
    if (c.Stops) {
      EXPECT_EXIT(
          {
            platform::SetUi(platform::MakeUnattendedUi());
            ty.FindAndReadRecord(c.Asked, out);
            ty.FindAndReadRecord(c.Asked, out);  // answered by the records held
            std::exit(0);
          },
          ::testing::ExitedWithCode(platform::kExitFatal), "TY")
          << c.Asked;
    } else {
      for (int time = 0; time < 2; ++time) {
        EXPECT_TRUE(ty.FindAndReadRecord(c.Asked, out)) << c.Asked;
        EXPECT_EQ(out.Key(), c.Asked);
      }
    }
  }
  TemporaryDirectory = savedTemporaryDirectory;
}

TEST_F(TreatyFileTest, PlaceholderTouchesNothing) {
  tTreatyImage out = Treaty("UNTOUCHED", "KEEP");
  const tTreatyImage before = out;
  const uint64_t reads = ty.DataFile().ReadCount();
  EXPECT_FALSE(ty.FindAndReadRecord(kNoTreatyKey, out));
  EXPECT_EQ(out, before);
  EXPECT_EQ(ty.DataFile().ReadCount(), reads);
  EXPECT_EQ(ty.Image.Key(), "No TY Key");
  EXPECT_EQ(ty.Image.Name(), "NOT FOUND ");
}

TEST_F(TreatyFileTest, CompanionFile) {
  tTreatyImage out;
  std::string trace = "FindTreaty";
  ASSERT_TRUE(ty.FindAndReadRecordOrOff("ABC01BB01", out, trace, true));
  EXPECT_EQ(out.Name(), "OLD COPY");
  EXPECT_NE(trace.find(";TY.off:ABC01BB01"), std::string::npos) << trace;
  trace = "FindTreaty";
  ASSERT_TRUE(ty.FindAndReadRecordOrOff("ABC01BB01", out, trace, false));
  EXPECT_EQ(out.Name(), "T-ABC01BB0");
  EXPECT_EQ(trace, "FindTreaty");
  EXPECT_FALSE(ty.FindAndReadRecordOrOff("XYZ01AA01", out, trace, true));  // not in the companion
}

// What a search left behind, for comparing a held answer with the file's.
struct tSearchResult {
  bool Found;
  tTreatyImage Image;
  std::string Stored, BeforeImage;
  bool NotFound;
  std::string Stamp;
  bool EngineFound;
  int32_t LastDataPosition, LastNodePosition;
  std::string NodeKey;
  int32_t NodeData, NodeLeft, NodeRight;
  int64_t Position;
  bool operator==(const tSearchResult&) const = default;
};

// `start`: what the caller's image held before the search.
tSearchResult Search(tTYClass& ty, const std::string& key, bool orOff, const tTreatyImage& start = {}) {
  tSearchResult r{};
  r.Image = start;
  std::string trace;
  r.Found = orOff ? ty.FindAndReadRecordOrOff(key, r.Image, trace, false) : ty.FindAndReadRecord(key, r.Image);
  r.Stored = ty.StoredRecord;
  r.BeforeImage = ty.BeforeImage;
  r.NotFound = ty.NotFound;
  r.Stamp = ty.Stamp();
  r.EngineFound = IndexEngine.Found;
  r.LastDataPosition = IndexEngine.LastDataPosition;
  r.LastNodePosition = IndexEngine.LastNodePosition;
  r.NodeKey = IndexEngine.CurrentNode.Key;
  r.NodeData = IndexEngine.CurrentNode.DataPosition;
  r.NodeLeft = IndexEngine.CurrentNode.LeftLink;
  r.NodeRight = IndexEngine.CurrentNode.RightLink;
  r.Position = ty.DataFile().Position();
  return r;
}

TEST_F(TreatyFileTest, HeldRecordsAnswerAsTheFileDoes) {
  // Each key searched again is answered from the records held by key; all
  // the search leaves behind is what a first search of the file leaves.
  const char* keys[] = {"ABC02CC01", "XYZ01AA01", "ABC02CC01", "NOPE00000", "ABC02CC01",
                        "MMM01AA02", "XYZ01AA01", "ABC01BB01", "MMM01AA02"};
  int step = 0;
  for (const char* key : keys) {
    for (bool orOff : {false, true}) {
      SCOPED_TRACE(std::string(key) + (orOff ? " or off" : "") + " step " + std::to_string(step++));
      tTYClass fresh;
      ASSERT_TRUE(fresh.OpenFile("TY", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, false, true));
      // The fresh object starts from the state the held one left.
      fresh.StoredRecord = ty.StoredRecord;
      fresh.Image = ty.Image;
      fresh.BeforeImage = ty.BeforeImage;
      fresh.StampBytes = ty.StampBytes;
      fresh.DataFile().Seek(ty.DataFile().Position());
      const tSearchResult expected = Search(fresh, key, orOff);
      EXPECT_EQ(Search(ty, key, orOff), expected);
    }
  }
  EXPECT_EQ(ty.HeldRecordCount(), 4u);  // the keys found
}

// Many keys held (the table of held keys made again as it grows), keys
// alike but for one byte at either end, asked as stored, with a trailing
// blank, cut short or missing: each answer, held or not, is what a search
// of the file leaves; a copy of the object answers alike once its source
// is gone.
TEST_F(TreatyFileTest, ManyHeldRecordsAnswerAsTheFileDoes) {
  std::vector<std::pair<std::string, std::string>> records;
  std::vector<std::string> stored;
  for (int i = 0; i < 150; ++i) {
    char key[32];
    // Runs of keys with the same first eight bytes, and keys that differ in their first byte only.
    std::snprintf(key, sizeof key, "%cBC%02dCC0%d", 'A' + i % 3, i / 30, i % 10);
    if (std::find(stored.begin(), stored.end(), key) != stored.end()) continue;
    stored.push_back(key);
    records.push_back({key, Stored(Treaty(key, std::string("M-") + key))});
  }
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "TYMANY", 9, kTreatyRecordLength, kTreatyVersion, records));
  auto many = std::make_unique<tTYClass>();
  ASSERT_TRUE(many->OpenFile("TYMANY", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, false, true));
  std::vector<std::string> asked;
  for (size_t i = 0; i < stored.size(); ++i) {
    asked.push_back(stored[i]);
    if (i % 7 == 0) asked.push_back(stored[i] + " ");          // found, held as a key of its own
    if (i % 11 == 0) asked.push_back(stored[i].substr(0, 8));  // not found
  }
  asked.push_back("ZZZ99ZZ99");
  asked.push_back("");
  const auto inFile = [](const std::string& key) { return key.size() > 8 && key != "ZZZ99ZZ99"; };
  const size_t found = static_cast<size_t>(std::count_if(asked.begin(), asked.end(), inFile));
  ASSERT_GT(found, 128u);
  const auto searchBoth = [&](tTYClass& held, const std::string& key, bool orOff) {
    tTYClass fresh;
    ASSERT_TRUE(fresh.OpenFile("TYMANY", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, false, true));
    fresh.StoredRecord = held.StoredRecord;
    fresh.Image = held.Image;
    fresh.BeforeImage = held.BeforeImage;
    fresh.StampBytes = held.StampBytes;
    fresh.DataFile().Seek(held.DataFile().Position());
    const tSearchResult expected = Search(fresh, key, orOff);
    EXPECT_EQ(expected.Found, inFile(key)) << key;
    EXPECT_EQ(Search(held, key, orOff), expected) << key;
  };
  // Three rounds, each in another order: the first finds, the others are held.
  const size_t n = asked.size();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (size_t i = 0; i < n; ++i) {
      const size_t at = round == 0 ? i : round == 1 ? n - 1 - i : (i * 37) % n;
      searchBoth(*many, asked[at], (i + static_cast<size_t>(round)) % 2 == 1);
    }
    EXPECT_EQ(many->HeldRecordCount(), found);
  }
  auto copy = std::make_unique<tTYClass>(*many);
  many.reset();
  ASSERT_TRUE(static_cast<tIndexFilesClass&>(*copy).Reopen(false));
  EXPECT_EQ(copy->HeldRecordCount(), found);
  for (size_t i = 0; i < n; i += 3) searchBoth(*copy, asked[i], false);
  EXPECT_EQ(copy->HeldRecordCount(), found);
}

// A held record gives the image its decode gives, from every way in and
// over whatever the object's image held: records with text lengths past
// their fields, an image key other than the record's, zeros and 0xFF, the
// version word at its ends; each answer against DecodeTreatyRecord of the
// stored bytes, also once one of them is written anew.
TEST_F(TreatyFileTest, HeldDecodesGiveWhatTheDecodeGives) {
  std::vector<std::pair<std::string, std::string>> records;
  const auto add = [&records](const std::string& key, tTreatyImage t, const std::function<void(std::string&)>& fix) {
    t.SetText(kTYImageKey, key, kTreatyKeyLength);
    std::string s = Stored(t);
    if (fix) fix(s);
    records.push_back({key, s});
  };
  add("PLAIN0001", Treaty("PLAIN0001", "PLAIN"), nullptr);
  add("LONGTEXTS", Treaty("LONGTEXTS", "LONG"), [](std::string& s) {
    s[kTreatyStoredImage + kTYImageName] = static_cast<char>(200);
    s[kTreatyStoredImage + kTYImageCurrency] = static_cast<char>(255);
    s[kTreatyStoredImage + kTYImageResidence] = 3;
  });
  add("OTHERKEY1", Treaty("OTHERKEY1", "OTHER"),
      [](std::string& s) { std::memcpy(&s[kTreatyStoredImage + kTYImageKey], "ZZZZZZZZZ", 9); });
  tTreatyImage zeros;
  add("ZEROS0000", zeros, [](std::string& s) { s[9] = s[10] = 0; });
  tTreatyImage ones;
  ones.Bytes.fill(0xFF);
  add("ONES00000", ones, [](std::string& s) { s[9] = s[10] = static_cast<char>(0xFF); });
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "TYDEC", 9, kTreatyRecordLength, kTreatyVersion, records));
  ASSERT_TRUE(ty.OpenFile("TYDEC", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, false, true));
  const auto expectedOf = [&records](const std::string& key) {
    tTreatyImage t;
    t.Bytes.fill(0xA5);
    for (const auto& [k, s] : records)
      if (k == key) DecodeTreatyRecord(s, t);
    return t;
  };
  enum class Way { Find, OrOff, OrOffInto, Peek };
  const Way ways[] = {Way::Find, Way::OrOff, Way::OrOffInto, Way::Peek};
  uint8_t fill = 0;
  for (int round = 0; round < 4; ++round) {
    if (round == 2) {
      // One record written anew through another object: its new bytes are decoded.
      tTYClass writer;
      ASSERT_TRUE(
          writer.OpenFile("TYDEC", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, true, true));
      ASSERT_TRUE(writer.FindAndReadRecord("LONGTEXTS", writer.Image));
      writer.Image.SetPrefixedText(kTYImageName, "REWRITTEN", 10);
      writer.Image.SetWord(kTreatyImageSize, 0x1234);
      writer.EncodeRecord();
      ASSERT_TRUE(writer.WriteRecord("LONGTEXTS", writer.StoredRecord));
      records[1].second = writer.StoredRecord;
      writer.CloseFile();
    }
    for (size_t i = 0; i < records.size(); ++i) {
      const std::string& key = records[(i + static_cast<size_t>(round) * 2) % records.size()].first;
      for (Way way : ways) {
        SCOPED_TRACE(key + " round " + std::to_string(round) + " way " + std::to_string(static_cast<int>(way)));
        const tTreatyImage expected = expectedOf(key);
        ty.Image.Bytes.fill(++fill);
        tTreatyImage out;
        out.Bytes.fill(static_cast<uint8_t>(fill ^ 0x55));
        std::string trace;
        switch (way) {
          case Way::Find:
            ASSERT_TRUE(ty.FindAndReadRecord(key, out));
            EXPECT_EQ(out, expected);
            break;
          case Way::OrOff:
            ASSERT_TRUE(ty.FindAndReadRecordOrOff(key, trace, false));
            break;
          case Way::OrOffInto:
            ASSERT_TRUE(ty.FindAndReadRecordOrOff(key, out, trace, false));
            EXPECT_EQ(out, expected);
            break;
          case Way::Peek: {
            const tTreatyImage before = ty.Image;
            // Held by the searches just made.
            ASSERT_TRUE(ty.PeekHeld(key, out));
            EXPECT_EQ(out, expected);
            EXPECT_EQ(ty.Image, before);
            continue;
          }
        }
        EXPECT_EQ(ty.Image, expected);
        EXPECT_EQ(ty.StoredRecord, records[(i + static_cast<size_t>(round) * 2) % records.size()].second);
      }
    }
    EXPECT_EQ(ty.HeldRecordCount(), records.size());
  }
  EXPECT_EQ(expectedOf("LONGTEXTS").Name(), "REWRITTEN");
}

// A held answer leaves what a search of the file leaves, whatever the
// record, the before-image and the caller's image held before: the same
// treaty, the same but for one byte at either end or in the middle, another
// treaty, a shorter or a longer text, nothing.
TEST_F(TreatyFileTest, HeldAnswerWhateverTheCallerHeldBefore) {
  std::string trace;
  ASSERT_TRUE(ty.FindAndReadRecord("XYZ01AA01", ty.Image));
  const std::string other = ty.StoredRecord;
  const tTreatyImage otherImage = ty.Image;
  ASSERT_TRUE(ty.FindAndReadRecordOrOff("ABC02CC01", trace, false));
  const std::string same = ty.StoredRecord;
  const tTreatyImage sameImage = ty.Image;
  ASSERT_EQ(same.size(), kTreatyRecordLength);
  const auto flipped = [](std::string s, size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x20);
    return s;
  };
  const auto flippedImage = [](tTreatyImage t, size_t at) {
    t.Bytes[at] ^= 0x20;
    return t;
  };
  const struct {
    const char* what;
    std::string held;
    tTreatyImage image;
  } cases[] = {
      {"the same treaty", same, sameImage},
      {"the last byte differs", flipped(same, same.size() - 1), flippedImage(sameImage, kTreatyImageSize + 1)},
      {"the first byte differs", flipped(same, 0), flippedImage(sameImage, 0)},
      {"a middle byte differs", flipped(same, 450), flippedImage(sameImage, kTYImageName + 1)},
      {"another treaty", other, otherImage},
      {"one byte shorter", same.substr(0, same.size() - 1), sameImage},
      {"one byte longer", same + "x", tTreatyImage{}},
      {"nothing", std::string(), tTreatyImage{}},
  };
  const size_t heldCount = ty.HeldRecordCount();
  for (const auto& c : cases) {
    for (bool orOff : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (orOff ? " or off" : ""));
      tTYClass fresh;
      ASSERT_TRUE(fresh.OpenFile("TY", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, false, true));
      for (tTYClass* t : {&ty, &fresh}) {
        t->StoredRecord = c.held;
        t->BeforeImage = c.held;
        t->Image = c.image;
        t->DataFile().Seek(0);
      }
      const tSearchResult expected = Search(fresh, "ABC02CC01", orOff, c.image);
      EXPECT_EQ(Search(ty, "ABC02CC01", orOff, c.image), expected);
      EXPECT_EQ(expected.Stored, same);
      EXPECT_EQ(expected.BeforeImage, same);
      EXPECT_EQ(expected.Image, sameImage);
    }
  }
  EXPECT_EQ(ty.HeldRecordCount(), heldCount);  // the key was held from the start
}

// A held record read without setting anything (PeekHeld) is the image the
// search leaves; the peek says no where the search reads the file (the key
// not held yet, a missing key, searches traced, the records dropped since
// the file was opened again) and changes nothing either way.
TEST_F(TreatyFileTest, PeekHeldGivesTheImageTheSearchLeaves) {
  static int tags = 0;
  const struct {
    const char* what;
    const char* key;
    bool searchedBefore;
    bool traced;
    bool reopened;
    bool peeked;
  } cases[] = {
      {"held", "ABC02CC01", true, false, false, true},
      {"held, another key", "MMM01AA02", true, false, false, true},
      {"not held yet", "XYZ01AA01", false, false, false, false},
      {"missing", "NOPE00000", true, false, false, false},
      {"traced", "ABC02CC01", true, true, false, false},
      {"opened again since", "ABC02CC01", true, false, true, false},
  };
  const uint16_t keptFlags = ProgramInfo.RunFlags;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ty.Reopen(false));
    std::string trace;
    if (c.searchedBefore) ty.FindAndReadRecordOrOff(c.key, trace, false);
    if (c.reopened) {
      ASSERT_TRUE(ty.Reopen(false));
    }
    ASSERT_TRUE(ty.FindAndReadRecordOrOff("ABC01BB01", trace, false));  // another treaty in hand
    if (c.traced) {
      ProgramInfo.RunFlags = kRunTestMode;
      ProcedureNameHook = [](std::string_view) { ++tags; };
    }
    const auto state = [this] {
      return std::make_tuple(ty.Image, ty.StoredRecord, ty.BeforeImage, ty.NotFound, ty.Stamp(), IndexEngine.Found,
                             IndexEngine.LastDataPosition, IndexEngine.LastNodePosition, IndexEngine.CurrentNode.Key,
                             IndexEngine.CacheDepthReached, ty.DataFile().Position());
    };
    const auto before = state();
    const size_t held = ty.HeldRecordCount();
    tTreatyImage peeked;
    peeked.Bytes.fill(0xEE);
    const tTreatyImage untouched = peeked;
    EXPECT_EQ(ty.PeekHeld(c.key, peeked), c.peeked);
    EXPECT_TRUE(state() == before);
    EXPECT_EQ(ty.HeldRecordCount(), held);
    ProcedureNameHook = nullptr;
    ProgramInfo.RunFlags = keptFlags;
    const tSearchResult searched = Search(ty, c.key, true);
    if (c.peeked) {
      EXPECT_TRUE(searched.Found);
      EXPECT_EQ(peeked, ty.Image);
    } else {
      EXPECT_EQ(peeked, untouched);
    }
  }
}

// A record held by key is not given once the file may hold another: written
// by this process, or changed while closed, whether opened again or reopened.
TEST_F(TreatyFileTest, HeldRecordsDroppedWhenTheFileChanges) {
  enum class How { WrittenThroughAnother, RewrittenWhileClosedThenReopened, RewrittenWhileClosedThenOpened };
  const struct {
    const char* what;
    How how;
  } cases[] = {
      {"written through another object", How::WrittenThroughAnother},
      {"rewritten while closed, reopened", How::RewrittenWhileClosedThenReopened},
      {"rewritten while closed, opened again", How::RewrittenWhileClosedThenOpened},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "NEW " + std::to_string(round++);
    tTreatyImage out;
    ASSERT_TRUE(ty.FindAndReadRecord("ABC02CC01", out));
    ASSERT_TRUE(ty.FindAndReadRecord("ABC02CC01", out));
    ASSERT_EQ(ty.HeldRecordCount(), 1u);
    auto rewrite = [&] {
      tTYClass writer;
      ASSERT_TRUE(
          writer.OpenFile("TY", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, true, true));
      ASSERT_TRUE(writer.FindAndReadRecord("ABC02CC01", writer.Image));
      writer.Image.SetPrefixedText(kTYImageName, name, 10);
      writer.EncodeRecord();
      ASSERT_TRUE(writer.WriteRecord("ABC02CC01", writer.StoredRecord));
      writer.CloseFile();
    };
    switch (c.how) {
      case How::WrittenThroughAnother:
        rewrite();
        break;
      case How::RewrittenWhileClosedThenReopened:
        ty.CloseFile();
        EXPECT_EQ(ty.HeldRecordCount(), 0u);
        rewrite();
        ASSERT_TRUE(ty.Reopen(false));
        break;
      case How::RewrittenWhileClosedThenOpened:
        ty.CloseFile();
        rewrite();
        ASSERT_TRUE(ty.OpenFile("TY", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, false, true));
        break;
    }
    std::string trace;
    ASSERT_TRUE(ty.FindAndReadRecordOrOff("ABC02CC01", out, trace, false));
    EXPECT_EQ(out.Name(), name);
    ASSERT_TRUE(ty.FindAndReadRecord("ABC02CC01", out));
    EXPECT_EQ(out.Name(), name);
  }
}

// A copy of the file object answers from its own records, also once the
// object it was taken from is gone.
TEST_F(TreatyFileTest, CopiedObjectAnswersFromItsOwnRecords) {
  auto source = std::make_unique<tTYClass>();
  ASSERT_TRUE(source->OpenFile("TY", dir.path() + "/", "Treaty", kTreatyVersion, kTreatyRecordLength, false, true));
  tTreatyImage out;
  for (const char* key : {"ABC02CC01", "ABC02CC01", "XYZ01AA01", "XYZ01AA01"})
    ASSERT_TRUE(source->FindAndReadRecord(key, out));
  tTYClass copy(*source);
  tTYClass assigned;
  assigned = *source;
  source.reset();
  for (tTYClass* other : {&copy, &assigned}) {
    // Opened again as any file object is, keeping the records it holds.
    ASSERT_TRUE(static_cast<tIndexFilesClass&>(*other).Reopen(false));
    for (const char* key : {"XYZ01AA01", "XYZ01AA01", "ABC02CC01", "MMM01AA02", "ABC02CC01"}) {
      ASSERT_TRUE(other->FindAndReadRecord(key, out)) << key;
      EXPECT_EQ(out.Key(), key);
      EXPECT_EQ(out.Name(), "T-" + std::string(key).substr(0, 8));
      EXPECT_EQ(other->StoredRecord.substr(0, 9), key);
    }
    EXPECT_EQ(other->HeldRecordCount(), 3u);
    other->CloseFile();
  }
}

TEST_F(TreatyFileTest, ReopenDropsHeldRecords) {
  tTreatyImage out;
  ASSERT_TRUE(ty.FindAndReadRecord("XYZ01AA01", out));
  ASSERT_EQ(ty.HeldRecordCount(), 1u);
  ASSERT_TRUE(ty.Reopen(false));
  EXPECT_EQ(ty.HeldRecordCount(), 0u);
  ASSERT_TRUE(ty.FindAndReadRecord("XYZ01AA01", out));
  ty.CloseFile();
  EXPECT_EQ(ty.HeldRecordCount(), 0u);
}

TEST_F(TreatyFileTest, WalkInFileOrder) {
  std::vector<std::string> keys, names;
  for (int32_t i = 0; i < ty.Header.NumberOfKeys; ++i) {
    ty.SeekPosition(ty.Header.HeaderLength + static_cast<int64_t>(i) * ty.NodeSize);
    ASSERT_TRUE(ty.ReadNextKey());
    keys.push_back(ty.Image.Key());
    ty.SeekKeyPosition();
    ASSERT_TRUE(ty.ReadRecord());
    names.push_back(ty.Image.Name());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"XYZ01AA01", "ABC01BB01", "ABC02CC01", "MMM01AA02"}));
  EXPECT_EQ(names, (std::vector<std::string>{"T-XYZ01AA0", "T-ABC01BB0", "T-ABC02CC0", "T-MMM01AA0"}));
  EXPECT_EQ(ty.CurrentNode, 4);
}

}  // namespace
