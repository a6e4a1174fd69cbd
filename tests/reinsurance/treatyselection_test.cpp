// Treaty selection on treaty files made here: candidate order, the pruning
// by currency and selection codes, retention references, the messages of
// an empty list and a key that names another reinsurer, the treaty lookup
// placeholder, the table-rating letter and the retention limit by year.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/errorobject.h"
#include "core/fieldcodecs.h"
#include "files/companysetup.h"
#include "files/idxengine.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"
#include "support/test_util.h"

#include "engine_fixture.h"

namespace {

using reftest::PutI32;
using reftest::PutText;
using reftest::PutU16;

// A treaty open to every policy: all dates, ages, letters and cession types.
struct Treaty {
  std::string key;
  std::string reinsurer;  // empty: characters 6 and 7 of the key
  int32_t band1 = 0;
  int32_t share1 = 10000000;
  std::string currency;
  std::string codes = "          ";
  int32_t maxAuto = 0;
  int32_t minCess = 0;
  bool cumulative = false;
  std::vector<int32_t> bands;  // bands 2..5

  tTreatyImage Image() const {
    tTreatyImage t;
    t.SetText(kTYImageKey, key, kTreatyKeyLength);
    t.SetPrefixedText(kTYImageName, "T-" + key, 10);
    t.SetText(typos::kReinsurer, reinsurer.empty() ? key.substr(5, 2) : reinsurer, 2);
    for (size_t p : {typos::kAllowA, typos::kAllowF, typos::kAllowO, typos::kAllowS}) t.Bytes[p] = 1;
    t.SetInt32(typos::kFirstDate, 19000101);
    t.SetInt32(typos::kLastDate, 29991231);
    t.Bytes[typos::kLowAlpha] = 0;
    t.Bytes[typos::kHighAlpha] = 255;
    t.Bytes[typos::kLowAge] = 0;
    t.Bytes[typos::kHighAge] = 255;
    t.Bytes[typos::kLowTable] = 0;
    t.Bytes[typos::kHighTable] = 255;
    t.SetPrefixedText(kTYImageCurrency, currency, 4);
    t.SetText(typos::kSelectionCodes, codes, 10);
    t.SetInt32(typos::BandLimit(1), band1);
    t.SetInt32(typos::BandShare(1), share1);
    for (size_t i = 0; i < bands.size(); ++i) t.SetInt32(typos::BandLimit(static_cast<int>(i) + 2), bands[i]);
    t.SetInt32(typos::kMaxAuto, maxAuto);
    t.SetInt32(typos::kMinCess, minCess);
    t.Bytes[typos::kCumulative] = cumulative ? 1 : 0;
    return t;
  }
  std::string Stored() const {
    std::string s;
    EncodeTreatyRecord(Image(), s);
    return s;
  }
};

// A limit that refers to retention schedule `schedule` with a factor in thousandths.
int32_t Reference(const std::string& schedule, uint16_t high) {
  for (uint32_t v = 0; v <= 0xFFFF; ++v)
    if (NumberToLetters(static_cast<uint16_t>(v)) == schedule)
      return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | v);
  ADD_FAILURE() << "no packing for " << schedule;
  return 0;
}

std::string RetentionRecord(const std::string& key, int32_t amount) {
  std::string r(kRSRecordLength, '\0');
  PutText(r, 0, key, 10);
  PutText(r, 10, "Retention " + key, 30);
  PutI32(r, 41, amount);
  PutI32(r, 49, 19000101);
  PutI32(r, 53, 29991231);
  r[57] = 0;
  r[58] = 99;
  r[59] = 0;
  r[60] = static_cast<char>(255);
  PutText(r, 61, "  ", 2);
  r[63] = static_cast<char>(0x80 | (2 << 4) | 2);
  r[64] = 0;
  r[65] = static_cast<char>(255);
  PutU16(r, 66, 0);
  PutU16(r, 68, 65535);
  PutText(r, 70, "", 10);
  PutText(r, 80, "", 4);
  return r;
}

class Selection : public ::testing::Test, public enginetest::tFreshRun {
 protected:
  vttest::TempDir dir;
  tRiderRecord base;

  void SetUp() override {
    reftest::FixClock();
    CompanySetUp.CedingCompanyCode = "ZZ";
    s.SelectionExtract = tSelectionExtract{};
    s.SelectionExtract.Face = 100000;
    s.SelectionOptions = tSelectionOptions{};
    s.SelectionParameters = tSelectionParameters{};
    s.CoverageSelectionFlags = tCoverageSelectionFlags{};
    base = tRiderRecord{};
    base.PlanCode = "WL        ";
    base.Face = 100000;
    p.BasePolicy = p.Rider = &base;
    a.MO0 = nullptr;
    // The messages name no policy and no change.
    EngineMessageState.PolicyKeyText.clear();
    EngineMessageState.PolicyKey.clear();
    EngineMessageState.CoverageId.clear();
    ChangeMask = 0;
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$SEL.ERR", true));
  }
  void TearDown() override {
    s.TreatyCopy.Enabled = false;
    s.TreatyCopy.Clear();
    DisposeTYPointers(s);
    DisposeMOPointers(a);
    TY.CloseFile();
    RS.CloseFile();
    ErrorObject.Close();
    ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
    p.BasePolicy = p.Rider = nullptr;
  }

  void Write(const std::vector<Treaty>& treaties) {
    reftest::tRecords records;
    for (const Treaty& t : treaties) records.push_back({t.key, t.Stored()});
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
    ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  }
  void WriteRetention(const reftest::tRecords& records) {
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "RS", 10, kRSRecordLength, kRSCodeVersion, records));
    ASSERT_TRUE(RS.OpenFile("RS", dir.path() + "/", "RS", kRSCodeVersion, kRSRecordLength, false, true));
  }

  // Runs the selection and gives "key sortkey" per node.
  std::vector<std::string> Select(const std::string& currency = "USD") {
    DisposeTYPointers(s);
    tTYPRecord* head = nullptr;
    SelectTreaties(p, s, a.MO0, 20240101, 40, 'A', "ABC", ' ', 'O', ' ', currency, "  ", head);
    std::vector<std::string> out;
    for (const tTYPRecord* n = head; n; n = n->Next) out.push_back(n->Key() + " " + std::to_string(n->SortKey));
    return out;
  }

  std::string Errors() {
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "t$SEL.ERR");
  }
};

TEST_F(Selection, OwnTreatiesFirstAndEqualLimitsKeepFileOrder) {
  Write({{"ABC01AA01", "", 1000}, {"ABC02BB01", "", 2000}, {"ABC03CC01", "", 2000}, {"ABC04ZZ01", "", 5000000},
         {"XYZ01AA01", "", 1}});
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC04ZZ01 5000000", "ABC01AA01 100001000", "ABC02BB01 100002000",
                                                "ABC03CC01 100002000"}));
}

TEST_F(Selection, SortKeyTakesTheFirstBandWithAShare) {
  Treaty t{"ABC01AA01", "", 7000};
  t.share1 = 0;
  t.bands = {300, 0, 0, 0};  // band 2 has no share either: band 5 (0) is taken
  Write({t});
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC01AA01 100000000"}));
}

TEST_F(Selection, CurrencyBlankThenMatchThenBlank) {
  s.SelectionExtract.ReinsurerCode = "AA";
  Write({{"ABC01AA01", "", 100, 10000000, ""}, {"ABC02AA01", "", 200, 10000000, "CAD"},
         {"ABC03AA01", "", 300, 10000000, ""}});
  EXPECT_EQ(Select("CAD"), (std::vector<std::string>{"ABC02AA01 100000200"}));
}

TEST_F(Selection, UserCodeThreeCases) {
  // A policy without user code 3: a general treaty in the list turns away one that requires code 3.
  s.SelectionExtract.UserCodeDefined[2] = true;
  Write({{"ABC01AA01", "", 100}, {"ABC02AA01", "", 200, 10000000, "", "  Q       "}});
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC01AA01 100000100"}));
  TY.CloseFile();
  // With the list still empty the code-3 treaty is taken.
  Write({{"ABC02AA01", "", 200, 10000000, "", "  Q       "}});
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC02AA01 100000200"}));
}

TEST_F(Selection, OwnTreatyMatchingCodeThreeRemovesTheEarlierOwnNodes) {
  s.SelectionExtract.ReinsurerCode = "AA";  // another reinsurer than the company
  s.SelectionExtract.UserCodeDefined[2] = true;
  s.SelectionExtract.UserCodes[2] = 'Q';
  Write({{"ABC01ZZ01", "", 100}, {"ABC02ZZ01", "", 200}, {"ABC03ZZ01", "", 300},
         {"ABC04ZZ01", "", 400, 10000000, "", "  Q       "}});
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC04ZZ01 400"}));
}

TEST_F(Selection, RetentionReferencesResolveByTheirFactor) {
  WriteRetention({{"AB0", RetentionRecord("AB0", 250000)}});
  Treaty whole{"ABC01AA01", "", Reference("AB0", 0x83E8)};
  Treaty half{"ABC02BB01", "", Reference("AB0", 0x81F4)};
  half.maxAuto = Reference("AB0", 0x81F4);
  Write({whole, half});
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC01AA01 100000000", "ABC02BB01 100000000"}));
  ASSERT_TRUE(s.Typ0 && s.Typ0->Next);
  EXPECT_EQ(s.Typ0->Limit(1), 250000);
  EXPECT_EQ(s.Typ0->Next->Limit(1), 125000);
  EXPECT_EQ(s.Typ0->Next->Treaty.Int32(typos::kMaxAuto), 125000);
  EXPECT_EQ(s.Typ0->Next->LargestAutoLimit, 125000);
}

TEST_F(Selection, UnresolvedReferenceStaysNegativeWith620) {
  WriteRetention({{"XX0", RetentionRecord("XX0", 1)}});
  Write({{"ABC01AA01", "", Reference("AB0", 0x83E8)}});
  Select();
  ASSERT_TRUE(s.Typ0);
  EXPECT_LT(s.Typ0->Limit(1), 0);
  EXPECT_NE(Errors().find("620"), std::string::npos) << Errors();
}

// Every limit that may refer to the retention schedule is looked at, one
// at a time, whatever its other bytes hold: a negative one is resolved (or
// reported with 620 and left as it is), any other value is left untouched,
// and the largest automatic limit is taken from the fields as they end up.
TEST_F(Selection, EachLimitFieldIsResolvedOnlyWhenNegative) {
  WriteRetention({{"AB0", RetentionRecord("AB0", 250000)}});
  const size_t fields[] = {typos::kMinCess,     typos::kMaxAuto,      typos::kMaxAutoAll,   typos::BandLimit(1),
                           typos::BandLimit(2), typos::BandLimit(3), typos::BandLimit(4), typos::BandLimit(5)};
  struct Value {
    int32_t stored;
    int32_t after;
    bool reported;  // 620
  };
  const Value values[] = {
      {0, 0, false},
      {1, 1, false},
      {128, 128, false},
      {0x8000, 0x8000, false},
      {0x00800000, 0x00800000, false},
      {0x7FFFFFFF, 0x7FFFFFFF, false},
      {Reference("AB0", 0x83E8), 250000, false},
      {Reference("AB0", 0x81F4), 125000, false},
      {Reference("XY0", 0x83E8), Reference("XY0", 0x83E8), true},
      {-1, -1, true},
      {INT32_MIN, INT32_MIN, true},
  };
  int reports = 0;
  for (size_t f : fields)
    for (const Value& v : values) {
      SCOPED_TRACE(std::to_string(f) + " " + std::to_string(v.stored));
      DisposeTYPointers(s);
      Treaty shape{"ABC01AA01", "", 1000};
      shape.maxAuto = 40000;
      tTreatyImage image = shape.Image();
      image.SetInt32(typos::kMaxAutoAll, 30000);
      image.SetInt32(f, v.stored);
      s.Typ0 = s.Typ = new tTYPRecord(image);
      s.Typ->LargestAutoLimit = -7;
      ResolveTYPCapacities(s, 20240101);
      tTreatyImage expected = image;
      expected.SetInt32(f, v.after);
      EXPECT_TRUE(s.Typ->Treaty.Bytes == expected.Bytes);
      EXPECT_EQ(s.Typ->LargestAutoLimit,
                std::max(expected.Int32(typos::kMaxAutoAll), expected.Int32(typos::kMaxAuto)));
      if (v.reported) ++reports;
      const std::string errors = Errors();
      int found = 0;
      for (size_t at = errors.find("620"); at != std::string::npos; at = errors.find("620", at + 1)) ++found;
      EXPECT_EQ(found, reports) << errors;
    }
}

TEST_F(Selection, EmptyListGives110AndTheNoTreatyFlag) {
  Write({{"XYZ01AA01", "", 100}});
  EXPECT_TRUE(Select().empty());
  EXPECT_TRUE(s.NoTreatyFlag);
  EXPECT_NE(Errors().find("110"), std::string::npos) << Errors();
}

TEST_F(Selection, KeyAndReinsurerMismatchGives113AndKeepsTheTreaty) {
  Write({{"ABC01AA01", "BB", 100}});
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC01AA01 100000100"}));
  EXPECT_NE(Errors().find("TY:ABC01AA01; TY.Reinsurer:BB"), std::string::npos) << Errors();
  EXPECT_FALSE(s.NoTreatyFlag);
}

TEST_F(Selection, BandsBecomeCumulative) {
  Treaty t{"ABC01AA01", "", 100};
  t.bands = {200, 300, 0, 0};
  Treaty c = t;
  c.key = "ABC02BB01";
  c.cumulative = true;
  Write({t, c});
  Select();
  ASSERT_TRUE(s.Typ0 && s.Typ0->Next);
  EXPECT_EQ(s.Typ0->Limit(2), 300);
  EXPECT_EQ(s.Typ0->Limit(3), 600);
  EXPECT_EQ(s.Typ0->Limit(5), 600);
  EXPECT_EQ(s.Typ0->Next->Limit(3), 300);
}

TEST_F(Selection, NodeAllocationFailureIsError20AndTheScanGoesOn) {
  Write({{"ABC01AA01", "", 100}});
  s.SimulateNodeAllocationFailure = true;
  const auto list = Select();
  s.SimulateNodeAllocationFailure = false;
  EXPECT_TRUE(list.empty());
  EXPECT_NE(Errors().find("E 3 0:0020"), std::string::npos) << Errors();
}

TEST_F(Selection, FindTreatyPlaceholder) {
  Write({{"ABC01AA01", "", 100}});
  EXPECT_FALSE(FindTreaty(s, "ABC01AA01", 0, false));
  EXPECT_EQ(TY.Image.Key(), "ABC01AA01");
  EXPECT_TRUE(FindTreaty(s, "No TY Key", 0, false));
  EXPECT_EQ(TY.Image.Key(), "No TY Key");
  EXPECT_EQ(TY.Image.Int32(539), 99999999);
  EXPECT_EQ(TY.Image.Text(767, 2), "01");
  EXPECT_EQ(TY.Image.Text(typos::kReinsurer, 2), "ZZ");
  EXPECT_EQ(TY.Image.Byte(532), 237);
  EXPECT_EQ(TY.Image.Byte(535), 0);
  EXPECT_EQ(TY.Image.Byte(723), 'c');
  EXPECT_EQ(TY.Image.Byte(typos::kQuestion), '?');
  EXPECT_EQ(TY.Image.Byte(600), ' ');
  EXPECT_TRUE(FindTreaty(s, "NOTTHERE1", 0, false));
}

// A treaty read without setting anything (PeekTreaty) is the image
// FindTreaty leaves in TY, over the lookups a peek answers and those it
// leaves to a file: a treaty held (with residence switches or without), one
// not held yet, a missing key, the placeholder, the ".off" companion in use.
// A peek changes nothing of TY or of the engine's state.
TEST_F(Selection, PeekedTreatyIsTheImageFindTreatyLeaves) {
  // The companion holds an older copy of one treaty.
  Treaty older{"ABC01AA01", "", 999};
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "TYoff", 9, kTreatyRecordLength, kTreatyVersion,
                                {{older.key, older.Stored()}}));
  ASSERT_EQ(std::rename((dir / "TYoff").c_str(), (dir / "TY.off").c_str()), 0);
  tTreatyImage switched = Treaty{"ABC03CC01", "", 300}.Image();
  switched.Bytes[typos::kResValueSwitch] = 1;
  switched.SetWord(typos::kResValue, 0x8123);
  switched.Bytes[typos::kResPairSwitch] = 1;
  switched.SetWord(typos::kPairDefault, 77);
  std::string switchedStored;
  EncodeTreatyRecord(switched, switchedStored);
  reftest::tRecords records;
  for (const Treaty& t : {Treaty{"ABC01AA01", "", 100}, Treaty{"ABC02BB01", "", 200}})
    records.push_back({t.key, t.Stored()});
  records.push_back({"ABC03CC01", switchedStored});
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));

  struct tState {
    tTreatyImage Image;
    std::string Stored, BeforeImage, Stamp;
    bool NotFound, Found;
    int32_t LastData, LastNode;
    std::string NodeKey;
    uint8_t Depth;
    int64_t Position;
    bool operator==(const tState&) const = default;
  };
  const auto state = [] {
    return tState{TY.Image,         TY.StoredRecord,
                  TY.BeforeImage,   TY.Stamp(),
                  TY.NotFound,      IndexEngine.Found,
                  IndexEngine.LastDataPosition, IndexEngine.LastNodePosition,
                  IndexEngine.CurrentNode.Key,  IndexEngine.CacheDepthReached,
                  TY.DataFile().Position()};
  };
  const struct {
    const char* what;
    std::string key;
    bool readBefore;  // looked up once before: held when found
    bool companion;   // reversal of an 'F' extract
    bool peeked;
  } cases[] = {
      {"held", "ABC01AA01", true, false, true},
      {"held, residence switches", "ABC03CC01", true, false, true},
      {"not held yet", "ABC02BB01", false, false, false},
      {"missing", "NOTTHERE1", true, false, false},
      {"placeholder", "No TY Key", true, false, false},
      {"companion in use", "ABC01AA01", true, true, false},
  };
  const uint8_t keptReversal = ReversalMode;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TY.CloseFile();
    ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
    ASSERT_TRUE(TY.CompanionOpened);
    ReversalMode = c.companion ? 1 : 0;
    s.SelectionExtract.ActionLetter = c.companion ? 'F' : ' ';
    if (c.readBefore) FindTreaty(s, c.key, 3, false);
    // Another treaty in hand when the peek comes.
    FindTreaty(s, c.key == "ABC03CC01" ? "ABC01AA01" : "ABC03CC01", 3, false);
    const tState before = state();
    tTreatyImage peeked;
    peeked.Bytes.fill(0xEE);
    const tTreatyImage untouched = peeked;
    EXPECT_EQ(PeekTreaty(s, c.key, 3, peeked), c.peeked);
    EXPECT_EQ(state(), before);
    const bool missing = FindTreaty(s, c.key, 3, false);
    if (c.peeked) {
      EXPECT_FALSE(missing);
      EXPECT_EQ(peeked, TY.Image);
    } else {
      EXPECT_EQ(peeked, untouched);
    }
  }
  ReversalMode = keptReversal;
  s.SelectionExtract.ActionLetter = ' ';
}

TEST(TableRating, Letters) {
  const struct {
    uint16_t rating;
    char letter;
  } cases[] = {{1000, ' '}, {1100, '@'}, {1250, 'A'}, {1500, 'B'}, {7500, 'Z'}, {8000, 'Z'}, {999, ' '}, {0, 28}};
  for (const auto& c : cases) EXPECT_EQ(TableRatingLetterOf(c.rating), c.letter) << c.rating;
}

TEST_F(Selection, RetentionLimitByYearAndTheAgeLimit) {
  CompanyCode = "AB";
  WriteRetention({{"AB0", RetentionRecord("AB0", 400000)}});
  base.IssueAge = 40;
  s.SelectionExtract.PolicyDate = 20200101;
  EXPECT_EQ(GetRetentionLimit(p, s, 5), 400000);
  base.IssueAge = 250;
  EXPECT_EQ(GetRetentionLimit(p, s, 6), 0);
  EXPECT_NE(Errors().find("above 255"), std::string::npos) << Errors();
}

// The decoded copy of the treaty file gives every list and message the
// literal scan gives, pruning included.
TEST_F(Selection, TreatyCopyGivesTheScansListsAndMessages) {
  struct Case {
    const char* name;
    std::vector<Treaty> treaties;
    std::string currency;
    std::string extractReinsurer;
    char code3;  // 0: the layout has no user code 3
    std::vector<std::string> expected;
    std::string message = "";  // found in the messages of both
  };
  const std::vector<Case> cases = {
      {"order",
       {{"ABC01AA01", "", 1000}, {"ABC02BB01", "", 2000}, {"ABC03CC01", "", 2000}, {"ABC04ZZ01", "", 5000000},
        {"XYZ01AA01", "", 1}},
       "USD", "  ", 0,
       {"ABC04ZZ01 5000000", "ABC01AA01 100001000", "ABC02BB01 100002000", "ABC03CC01 100002000"}},
      {"currency",
       {{"ABC01AA01", "", 100, 10000000, ""}, {"ABC02AA01", "", 200, 10000000, "CAD"},
        {"ABC03AA01", "", 300, 10000000, ""}},
       "CAD", "AA", 0, {"ABC02AA01 100000200"}},
      {"own code 3",
       {{"ABC01ZZ01", "", 100}, {"ABC02ZZ01", "", 200}, {"ABC03ZZ01", "", 300},
        {"ABC04ZZ01", "", 400, 10000000, "", "  Q       "}},
       "USD", "AA", 'Q', {"ABC04ZZ01 400"}},
      {"113", {{"ABC01AA01", "BB", 100}}, "USD", "  ", 0, {"ABC01AA01 100000100"},
       "TY:ABC01AA01; TY.Reinsurer:BB"},
      {"110", {{"XYZ01AA01", "", 100}}, "USD", "  ", 0, {}, "0110"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.treaties);
    std::vector<std::string> lists[2];
    std::string messages[2];
    std::string treatyLeft[2];  // the treaty record the scan leaves in TY
    for (int copy = 0; copy < 2; ++copy) {
      s.SelectionExtract = tSelectionExtract{};
      s.SelectionExtract.Face = 100000;
      s.SelectionExtract.ReinsurerCode = c.extractReinsurer;
      if (c.code3) {
        s.SelectionExtract.UserCodeDefined[2] = true;
        s.SelectionExtract.UserCodes[2] = c.code3;
      }
      s.TreatyCopy.Enabled = copy == 1;
      const size_t before = Errors().size();
      lists[copy] = Select(c.currency);
      messages[copy] = Errors().substr(before);
      treatyLeft[copy] = std::string(TY.Image.Bytes.begin(), TY.Image.Bytes.end());
    }
    EXPECT_EQ(lists[0], c.expected);
    EXPECT_EQ(lists[1], lists[0]);
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(treatyLeft[1], treatyLeft[0]);
    EXPECT_NE(messages[1].find(c.message), std::string::npos) << messages[1];
    EXPECT_TRUE(s.TreatyCopy.Loaded);
    TY.CloseFile();
  }
}

// The copy is read once for the run: a later scan reads only the header,
// and a file changed since is read again.
TEST_F(Selection, TreatyCopyIsReadOnceAndAgainWhenTheFileChanges) {
  s.TreatyCopy.Enabled = true;
  Write({{"ABC01AA01", "", 100}, {"ABC02BB01", "", 200}});
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC01AA01 100000100", "ABC02BB01 100000200"}));
  const uint64_t reads = TY.DataFile().ReadCount();
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC01AA01 100000100", "ABC02BB01 100000200"}));
  EXPECT_EQ(TY.DataFile().ReadCount(), reads + 1);  // the header only
  TY.CloseFile();
  Write({{"ABC03CC01", "", 300}, {"ABC04DD01", "", 50}, {"ABC05EE01", "", 70}});
  EXPECT_EQ(Select(), (std::vector<std::string>{"ABC04DD01 100000050", "ABC05EE01 100000070", "ABC03CC01 100000300"}));
  EXPECT_EQ(s.TreatyCopy.Images.size(), 3u);
  // Closed: nothing is loaded and the list is empty, as the scan gives.
  TY.CloseFile();
  EXPECT_TRUE(Select().empty());
}

// The places of a prefix are those of its own entry, whichever prefix was
// asked before, also once the entries were made again in another order or
// left out.
TEST(TreatyCopyPlaces, EachPrefixGetsItsOwnPlacesWhateverWasAskedBefore) {
  tTreatyCopy copy;
  using tPlaces = std::vector<std::pair<std::string, std::vector<size_t>>>;
  // The places as a walk over every entry finds them (none: an empty list).
  const auto walk = [&copy](std::string_view prefix) {
    for (const auto& places : copy.PlacesByPrefix)
      if (places.first == prefix) return places.second;
    return std::vector<size_t>{};
  };
  const tPlaces first = {{"ABC", {0, 2}}, {"XYZ", {1}}, {"MMM", {3, 4, 5}}};
  const tPlaces again = {{"MMM", {0}}, {"ABC", {1, 2}}};
  const struct {
    const tPlaces* entries;  // null: the copy cleared
    std::vector<std::string> asked;
  } rounds[] = {
      {&first, {"ABC", "ABC", "XYZ", "ABC", "MMM", "MMM", "QQQ", "MMM", "", "AB", "ABCD", "XYZ"}},
      {&again, {"XYZ", "MMM", "ABC", "ABC", "MMM", "XYZ"}},
      {nullptr, {"MMM", "ABC"}},
      {&first, {"MMM", "XYZ", "XYZ", "ABC"}},
  };
  for (const auto& round : rounds) {
    copy.Clear();
    if (round.entries) copy.PlacesByPrefix = *round.entries;
    for (const std::string& prefix : round.asked) {
      SCOPED_TRACE("prefix [" + prefix + "]");
      EXPECT_EQ(copy.PlacesOf(prefix), walk(prefix));
    }
  }
}

}  // namespace
