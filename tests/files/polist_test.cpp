// The policy in hand read from a real PO file: what the list's nodes, the
// working record and the look-ups into another record hold after a read is
// what a decode of the stored bytes gives, whatever the records held before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "basefile_fixture.h"
#include "files/engineview.h"
#include "files/extractview.h"
#include "files/newfiles.h"
#include "files/polist.h"
#include "files/rirelist.h"

namespace {

constexpr const char* kListPolicy = "POL0067890";
constexpr int kListInsureds = 3;

tKeySuffix InsuredSuffix(int insured) {
  tKeySuffix s;
  s.KeyByte13 = static_cast<uint8_t>(insured);
  FormatKeySuffix(s, false);
  return s;
}

class POListReads : public basefile::BaseFileTest {
 protected:
  void SetUp() override {
    BaseFileTest::SetUp();
    ASSERT_EQ(std::system(("mkdir -p '" + root + "AB'").c_str()), 0);
    tIdxFile data, keys;
    tIndexHeader header;
    ASSERT_TRUE(CreateEmptyExternalFile(data, keys, header, "PO", "C:" + root + "AB/", 25, 392, "015a", ""));
    ExtractView = tExtractView{};
    EngineView().Policy.PolicyErrorLevel = 0;
    ASSERT_TRUE(PO.OpenPOFile("PO", "", true, true));
    PO.ReclaimMemory(PO.Head);
    WritePolicy();
  }
  void TearDown() override {
    PO.ReclaimMemory(PO.Head);
    PO.CloseExternalFile();
    PO.Working = tPORecord{};
    ExtractView = tExtractView{};
    EngineView().Policy.PolicyErrorLevel = 0;
    BaseFileTest::TearDown();
  }

  // A policy of three insureds, each record with texts long enough to live
  // outside the strings themselves; the images written, by insured.
  void WritePolicy() {
    for (int i = 0; i < kListInsureds; ++i) {
      ASSERT_EQ(PO.FindOrReadRecord(kListPolicy, InsuredSuffix(i), false), 1);
      PO.LoadCurrent();
      tPODecodedValues& v = PO.Working.Values;
      v.Status[0] = 10;
      v.Date1 = 20100316 + i;
      v.Date3 = 20110316;
      v.Byte42 = i + 1 < kListInsureds ? 1 : 0;
      v.Name = {"FIRSTNAME" + std::to_string(i), "MIDDLE", "A LONG LAST NAME " + std::to_string(i), "JR"};
      for (size_t t = 0; t < v.Texts.size(); ++t) v.Texts[t] = "TEXT " + std::to_string(i * 10 + t) + " OF A RECORD";
      v.LongText = std::string(50, static_cast<char>('A' + i));
      v.Text313 = "THE TEXT AT 313 OF INSURED " + std::to_string(i);
      PO.EncodeRecord(*PO.Current);
      ASSERT_TRUE(PO.LastEncode.Ok) << PO.LastEncode.Message;
    }
    PO.FirstPointer();
    ASSERT_TRUE(PO.WriteChanged(true, true));
    for (const tPORecord* n = PO.Head; n; n = n->Next) written[n->Values.Key.KeySuffix.KeyByte13] = n->Image;
    ASSERT_EQ(written.size(), static_cast<size_t>(kListInsureds));
    PO.ReclaimMemory(PO.Head);
  }

  // The values a decode of `image` into new values gives.
  static tPODecodedValues Fresh(const std::string& image) {
    tPODecodedValues v;
    tPOCodecContext ctx = PO.Context;
    EXPECT_TRUE(PODecodeRecord(image, v, ctx));
    return v;
  }

  std::map<int, std::string> written;
};

void FillNode(tPORecord& r, int seed);
void ExpectSameNode(const tPORecord& r, const tPORecord& as);

}  // namespace

TEST_F(POListReads, NodesAndWorkingRecordHoldWhatTheFileHolds) {
  // Working values from another policy first: nothing of them may remain.
  PO.Working.Values = Fresh(written.at(2));
  PO.Working.Values.WaiverFlag = 1;
  ASSERT_EQ(PO.ReadPolicy(kListPolicy, InsuredSuffix(0)), 0);
  int insured = 0;
  for (const tPORecord* n = PO.Head; n; n = n->Next, ++insured) {
    SCOPED_TRACE(insured);
    const std::string& stored = written.at(insured);
    EXPECT_EQ(n->Image, stored);
    EXPECT_EQ(n->BeforeImage, stored);
    EXPECT_TRUE(n->Values == Fresh(stored));
    EXPECT_EQ(n->KeyText, stored.substr(0, 25));
    EXPECT_EQ(n->New, 0);
  }
  EXPECT_EQ(insured, kListInsureds);
  EXPECT_EQ(PO.BeforeImage, written.at(kListInsureds - 1));  // the last record read
  EXPECT_EQ(PO.Working.Image, PO.Head->Image);
  EXPECT_TRUE(PO.Working.Values == PO.Head->Values);

  // A record in the list decoded again over values the engine changed.
  PO.Head->Next->Values.Name.LastName = "CHANGED WITHOUT AN ENCODE";
  PO.Head->Next->Values.Status[0] = 77;
  ASSERT_EQ(PO.FindOrReadRecord(kListPolicy, InsuredSuffix(1), false), 0);
  EXPECT_EQ(PO.Current, PO.Head->Next);
  EXPECT_TRUE(PO.Current->Values == Fresh(written.at(1)));
  EXPECT_TRUE(PO.Working.Values == PO.Current->Values);
  EXPECT_EQ(PO.Working.Image, written.at(1));
}

// A record not in the file starts from a new record's values whatever the
// working record held before: the node made for a missing insured after
// working values of another record equals the one made after new values.
TEST_F(POListReads, AMissingRecordStartsFromANewRecord) {
  tPODecodedValues made[2];
  std::string image[2];
  for (int dirty = 0; dirty < 2; ++dirty) {
    SCOPED_TRACE(dirty);
    PO.ReclaimMemory(PO.Head);
    ASSERT_EQ(PO.ReadPolicy(kListPolicy, InsuredSuffix(0)), 0);
    PO.Working.Values = tPODecodedValues{};
    if (dirty) {
      PO.Working.Values = Fresh(written.at(2));
      PO.Working.Values.WaiverFlag = 1;
      PO.Working.Values.Name.LastName = "LEFT OVER FROM ANOTHER RECORD";
    }
    PO.Current = PO.Head->Next->Next;
    ASSERT_EQ(PO.FindOrReadRecord(kListPolicy, InsuredSuffix(5), false), 1);
    ASSERT_EQ(PO.Current->New, 1);
    made[dirty] = PO.Current->Values;
    image[dirty] = PO.Current->Image;
    EXPECT_TRUE(PO.Working.Values == made[dirty]);
  }
  EXPECT_TRUE(made[1] == made[0]);
  EXPECT_EQ(made[0].Name.LastName, "");
  EXPECT_EQ(made[0].WaiverFlag, 0);
  // The images alike but for the change stamp the new record gets.
  ASSERT_EQ(image[0].size(), image[1].size());
  const size_t stamp = image[0].size() - kChangeStampLength;
  EXPECT_EQ(image[1].substr(0, stamp), image[0].substr(0, stamp));
}

// Whatever the working record held, a policy read leaves it holding every
// field of the first node: a policy of three insureds, of one (the working
// record loaded last from that node) and one not in the file.
TEST_F(POListReads, APolicyReadLeavesTheFirstNodeLoaded) {
  struct Case {
    const char* what;
    const char* policy;
    tKeySuffix suffix;
    int result;
  } cases[] = {
      {"three insureds", kListPolicy, InsuredSuffix(0), 0},
      {"one insured", "POL0011111", InsuredSuffix(0), 0},
      {"not in the file", "POL0099999", InsuredSuffix(0), 1},
  };
  // The policy of one insured.
  ASSERT_EQ(PO.FindOrReadRecord("POL0011111", InsuredSuffix(0), false), 1);
  PO.LoadCurrent();
  PO.Working.Values.Status[0] = 10;
  PO.Working.Values.Name.LastName = "THE ONE INSURED OF THE POLICY";
  PO.EncodeRecord(*PO.Current);
  ASSERT_TRUE(PO.WriteChanged(true, true));
  const std::string single = PO.Head->Image;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int seed : {0, 7}) {
      PO.ReclaimMemory(PO.Head);
      if (seed) {
        FillNode(PO.Working, seed);
        PO.Working.Coverages = nullptr;
        PO.Working.Next = nullptr;
        PO.Working.Values = Fresh(written.at(1));
      }
      ASSERT_EQ(PO.ReadPolicy(c.policy, c.suffix), c.result);
      ASSERT_TRUE(PO.Head);
      EXPECT_EQ(PO.Current, PO.Head);
      ExpectSameNode(PO.Working, *PO.Head);
      if (c.result == 0) {
        EXPECT_EQ(PO.Head->Image, c.policy == kListPolicy ? written.at(0) : single);
        EXPECT_EQ(PO.Head->Next != nullptr, c.policy == kListPolicy);
      }
    }
  }
}

// A write encodes the node's values into its image and leaves the working
// record holding the node; a record the encoder refuses is not written and
// its node keeps its values and image.
TEST_F(POListReads, WritesLeaveTheNodeWrittenLoaded) {
  ASSERT_EQ(PO.ReadPolicy(kListPolicy, InsuredSuffix(0)), 0);
  tPORecord* second = PO.Head->Next;
  ASSERT_TRUE(second);
  second->Values.Name.LastName = "CHANGED IN THE NODE";
  second->Changed = 1;
  FillNode(PO.Working, 5);  // nothing of it may remain
  PO.Current = second;
  ASSERT_TRUE(PO.WriteCurrent(true));
  // The working record as the node was before its write (the write moved
  // the node's change stamp on, and its key text and position).
  const size_t stampAt = second->Image.size() - kChangeStampLength;
  EXPECT_EQ(PO.Working.Image.substr(0, stampAt), second->Image.substr(0, stampAt));
  EXPECT_TRUE(PO.Working.Values == second->Values);
  EXPECT_EQ(PO.Working.Extract.Text, second->Extract.Text);
  EXPECT_EQ(PO.Working.BeforeImage, second->BeforeImage);
  EXPECT_EQ(second->Image.substr(84, 20), "CHANGED IN THE NODE ");
  tPODecodedValues read = Fresh(second->Image);
  // The values keep the stamp as read and the full name made by the read.
  read.ChangeStamp = second->Values.ChangeStamp;
  EXPECT_EQ(read.Name.LastName, "CHANGED IN THE NODE");
  read.FullName = second->Values.FullName;
  EXPECT_TRUE(second->Values == read);
  std::string stored;
  ASSERT_TRUE(PO.FindRecord(second->Image.substr(0, PO.Header.KeySize), stored));
  EXPECT_EQ(stored, second->Image);

  // A block value that does not fit: refused, the node as it was.
  tPORecord* third = second->Next;
  ASSERT_TRUE(third);
  third->Values.Status[0] = 65;
  third->Values.Block60.Value = 200;
  third->Values.Key.PolicyNumber = "POL0067890   ";
  const tPODecodedValues values = third->Values;
  const std::string image = third->Image;
  PO.Current = third;
  EXPECT_FALSE(PO.WriteCurrent(true));
  EXPECT_TRUE(third->Values == values);
  const size_t stamp = image.size() - kChangeStampLength;
  EXPECT_EQ(third->Image.substr(0, stamp), image.substr(0, stamp));
  EXPECT_TRUE(PO.Working.Values == values);
  ASSERT_TRUE(PO.FindRecord(image.substr(0, PO.Header.KeySize), stored));
  EXPECT_EQ(stored, written.at(2));
  EngineView().Policy.PolicyErrorLevel = 0;
}

// Moving to the first insured for a caller that names the node the working
// record was loaded from (with nothing changed since) leaves the cursor, the
// working record and the list as FirstPointer does, whichever node that is:
// the head (not copied again), a further insured, none, or the head loaded
// before the cursor moved on without a load; and over a list that holds no
// policy.
TEST_F(POListReads, FirstInsuredOfAKnownLoadEqualsTheFirstInsured) {
  enum Load { HeadLoaded, SecondLoaded, NoneKnown, HeadLoadedCursorMoved, NoPolicy };
  struct Case {
    const char* what;
    Load load;
  } cases[] = {
      {"the head loaded", HeadLoaded},
      {"the second insured loaded", SecondLoaded},
      {"no load known", NoneKnown},
      {"the head loaded, the cursor moved on", HeadLoadedCursorMoved},
      {"no policy in hand", NoPolicy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same list and working record for both ways; the node named.
    auto prepare = [&]() -> const tPORecord* {
      PO.ReclaimMemory(PO.Head);
      FillNode(PO.Working, 9);
      PO.Working.Coverages = nullptr;
      PO.Working.Next = nullptr;
      if (c.load == NoPolicy) {
        PO.Current = PO.Head;
        PO.LoadCurrent();
        return PO.Head;
      }
      EXPECT_EQ(PO.ReadPolicy(kListPolicy, InsuredSuffix(0)), 0);
      tPORecord* second = PO.Head->Next;
      EXPECT_TRUE(second);
      switch (c.load) {
        case HeadLoaded:
          PO.Current = PO.Head;
          PO.LoadCurrent();
          return PO.Head;
        case SecondLoaded:
          PO.Current = second;
          PO.LoadCurrent();
          return second;
        case HeadLoadedCursorMoved:
          PO.Current = PO.Head;
          PO.LoadCurrent();
          PO.Current = second;
          return PO.Head;
        default:
          PO.Current = second;
          FillNode(PO.Working, 11);
          PO.Working.Coverages = nullptr;
          PO.Working.Next = nullptr;
          return nullptr;
      }
    };
    prepare();
    tPORecord* const slowHead = PO.FirstPointer();
    const tPORecord slow = PO.Working;
    const bool slowAtHead = PO.Current == PO.Head && slowHead == PO.Head;
    std::vector<std::string> slowImages;
    for (const tPORecord* n = PO.Head; n; n = n->Next) slowImages.push_back(n->Image);

    const tPORecord* loaded = prepare();
    tPORecord* const fastHead = PO.FirstPointerLoadedFrom(loaded);
    EXPECT_EQ(fastHead, PO.Head);
    EXPECT_EQ(PO.Current, PO.Head);
    EXPECT_TRUE(slowAtHead);
    // The nodes' pointers differ between the two lists: the rest is the same.
    tPORecord fast = PO.Working;
    EXPECT_EQ(fast.Next != nullptr, slow.Next != nullptr);
    fast.Next = slow.Next;
    fast.Coverages = slow.Coverages;
    ExpectSameNode(fast, slow);
    ExpectSameNode(PO.Working, *PO.Head);
    std::vector<std::string> fastImages;
    for (const tPORecord* n = PO.Head; n; n = n->Next) fastImages.push_back(n->Image);
    EXPECT_EQ(fastImages, slowImages);
  }
}

TEST_F(POListReads, LookUpsIntoAnotherRecordLeaveTheWorkingRecord) {
  ASSERT_EQ(PO.ReadPolicy(kListPolicy, InsuredSuffix(0)), 0);
  PO.Working.Extract.Text = "THE EXTRACT TEXT OF THE WORKING RECORD";
  PO.Working.Values.WaiverFlag = 1;
  PO.Working.ProcessingStamp.User[1] = 7;
  PO.Working.WorkArea[3] = 9;
  PO.Working.Extract.Values[5] = 11;
  PO.Working.Changed = 1;
  const tPORecord before = PO.Working;
  auto same = [](const tPORecord& r, const tPORecord& as, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(r.Image, as.Image);
    EXPECT_TRUE(r.Values == as.Values);
    EXPECT_EQ(r.KeyText, as.KeyText);
    EXPECT_EQ(r.BeforeImage, as.BeforeImage);
    EXPECT_EQ(r.Extract.Text, as.Extract.Text);
    EXPECT_EQ(r.Next, as.Next);
  };

  struct Case {
    const char* what;
    int insured;
    bool found;
  } cases[] = {
      {"the third insured", 2, true},
      {"the second insured", 1, true},
      {"an insured the file does not hold", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A target that held another record: none of its fields may remain.
    tPORecord target;
    FillNode(target, 7 + c.insured);
    target.Image = "AN OLD IMAGE";
    target.Values = Fresh(written.at(0));
    EXPECT_EQ(PO.FindReadAndDecodeRecordInto(kListPolicy, InsuredSuffix(c.insured), target), c.found);
    same(PO.Working, before, "working record");
    if (c.found) {
      // The working record with the record read and decoded into it.
      tPORecord expected = before;
      expected.Image = written.at(c.insured);
      expected.Values = Fresh(written.at(c.insured));
      ExpectSameNode(target, expected);
      EXPECT_EQ(PO.Stamp(), written.at(c.insured).substr(392 - 27));
    } else {
      // The working record with the suffix asked for.
      tPORecord expected = before;
      expected.Values.Key.KeySuffix = InsuredSuffix(c.insured);
      ExpectSameNode(target, expected);
      EXPECT_TRUE(PO.NotFound);
    }
  }

  // The policy number and suffix taken from the target itself.
  tPORecord own;
  own.Values = Fresh(written.at(1));
  ASSERT_TRUE(PO.FindReadAndDecodeRecordInto(own.Values.Key.PolicyNumber, own.Values.Key.KeySuffix, own));
  EXPECT_EQ(own.Image, written.at(1));
  EXPECT_TRUE(own.Values == Fresh(written.at(1)));
  same(PO.Working, before, "working record");

  // Into the working record itself.
  ASSERT_TRUE(PO.FindReadAndDecodeRecordInto(kListPolicy, InsuredSuffix(2), PO.Working));
  EXPECT_EQ(PO.Working.Image, written.at(2));
  EXPECT_TRUE(PO.Working.Values == Fresh(written.at(2)));
  EXPECT_EQ(PO.Working.Extract.Text, before.Extract.Text);
}

// The keys the list makes are looked up among those it made before by the
// policy number without trailing blanks and the suffix's two numbers: each
// is the key made afresh for its number and suffix, whatever was asked before.
TEST_F(POListReads, KeysMadeAgainEqualKeysMadeAfresh) {
  auto suffix = [](int sequence, int insured, bool formatted) {
    tKeySuffix s;
    s.KeyByte12 = static_cast<uint8_t>(sequence);
    s.KeyByte13 = static_cast<uint8_t>(insured);
    if (formatted) FormatKeySuffix(s, false);
    return s;
  };
  struct Case {
    const char* what;
    std::string number;
    tKeySuffix suffix;
  } cases[] = {
      {"first insured", kListPolicy, suffix(0, 0, true)},
      {"the number blank-padded", std::string(kListPolicy) + "          ", suffix(0, 0, true)},
      {"the suffix's texts not formatted", kListPolicy, suffix(0, 0, false)},
      {"second insured", std::string(kListPolicy) + " ", suffix(0, 1, false)},
      {"another sequence", kListPolicy, suffix(3, 1, true)},
      {"another sequence, first insured", kListPolicy, suffix(3, 0, true)},
      {"another policy", "POL0067891", suffix(0, 0, true)},
      {"a number with a leading blank", std::string(" ") + kListPolicy, suffix(0, 0, true)},
      {"the first insured again", std::string(kListPolicy) + "   ", suffix(0, 0, false)},
      {"the second insured again", kListPolicy, suffix(0, 1, true)},
  };
  std::map<std::string, std::string> made;  // key by what it was made of
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string fresh;
    ASSERT_TRUE(MakePOKey(PO.Header, PO.PolicyNumberWidth(), c.number, c.suffix, fresh));
    std::string key = "A KEY LEFT FROM BEFORE";
    ASSERT_TRUE(PO.MakeKey(c.number, c.suffix, key));
    EXPECT_EQ(key, fresh);
    made[key] = c.what;
  }
  EXPECT_EQ(made.size(), 6u);  // six numbers and suffixes, six keys
}

namespace {

// Every field of a list node set to a value that depends on `seed`.
void FillNode(tPORecord& r, int seed) {
  r.Image = std::string(392, static_cast<char>('A' + seed % 26));
  r.Values.Key.PolicyNumber = "POLICY " + std::to_string(seed);
  r.Values.Texts[seed % 8] = std::string(static_cast<size_t>(seed % 25), 'T');
  r.Values.Date3 = 20000101 + seed;
  r.KeyText = std::string(25, static_cast<char>('0' + seed % 10));
  r.ProcessingStamp.User[seed % 3] = static_cast<uint8_t>(seed);
  r.ProcessingStamp.Time[seed % 8] = static_cast<uint8_t>(seed + 1);
  r.WorkArea[seed % 20] = static_cast<uint8_t>(seed + 2);
  r.BeforeImage = std::string(static_cast<size_t>(seed % 400), 'B');
  r.Extract.Values[seed % 79] = seed;
  r.Extract.Text = "EXTRACT TEXT " + std::to_string(seed);
  r.Coverages = reinterpret_cast<tRINode*>(static_cast<uintptr_t>(8 * (seed + 1)));
  r.New = static_cast<uint8_t>(seed & 1);
  r.Changed = static_cast<uint8_t>((seed >> 1) & 1);
  r.DataPosition = seed * 392;
  r.Next = reinterpret_cast<tPORecord*>(static_cast<uintptr_t>(16 * (seed + 1)));
}

void ExpectSameNode(const tPORecord& r, const tPORecord& as) {
  EXPECT_EQ(r.Image, as.Image);
  EXPECT_TRUE(r.Values == as.Values);
  EXPECT_EQ(r.KeyText, as.KeyText);
  EXPECT_EQ(r.ProcessingStamp.User, as.ProcessingStamp.User);
  EXPECT_EQ(r.ProcessingStamp.Time, as.ProcessingStamp.Time);
  EXPECT_EQ(r.WorkArea, as.WorkArea);
  EXPECT_EQ(r.BeforeImage, as.BeforeImage);
  EXPECT_EQ(r.Extract.Values, as.Extract.Values);
  EXPECT_EQ(r.Extract.Text, as.Extract.Text);
  EXPECT_EQ(r.Coverages, as.Coverages);
  EXPECT_EQ(r.New, as.New);
  EXPECT_EQ(r.Changed, as.Changed);
  EXPECT_EQ(r.DataPosition, as.DataPosition);
  EXPECT_EQ(r.Next, as.Next);
}

}  // namespace

// The node copy the working record is loaded with gives every field of its
// source, over a new record, over another node and over itself.
TEST(POListNodes, CopiesGiveEveryField) {
  struct Case {
    int from, over;
  } cases[] = {{1, -1}, {2, 1}, {3, 3}, {27, 4}, {400, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    tPORecord from, to;
    FillNode(from, c.from);
    if (c.over >= 0) FillNode(to, c.over);
    CopyPORecord(to, from);
    ExpectSameNode(to, from);
    const tPORecord kept = from;
    CopyPORecord(from, from);
    ExpectSameNode(from, kept);
  }
}

namespace {

// Every text of a node, in one order.
template <typename Node, typename Visit>
void ForEachText(Node& r, Visit visit) {
  auto& v = r.Values;
  for (auto* t : {&r.Image, &r.KeyText, &r.BeforeImage, &r.Extract.Text, &v.Key.StoredKey, &v.Key.PolicyNumber,
                  &v.Key.KeyText, &v.Key.KeySuffix.Form1, &v.Key.KeySuffix.Form2, &v.Key.KeySuffix.Form3,
                  &v.Name.FirstName, &v.Name.MiddleName, &v.Name.LastName, &v.Name.NameSuffix, &v.FullName,
                  &v.Disability.OccupationClass, &v.Disability.BenefitText1, &v.Disability.BenefitText2,
                  &v.Disability.EliminationText, &v.Disability.EliminationDigits, &v.LongText, &v.Text313})
    visit(*t);
  for (auto& t : v.Texts) visit(t);
}

}  // namespace

// The copy over a node whose texts have the lengths of the source's but
// other characters (the copy then writes in place, short texts as one
// block), held in their own room or in storage kept from longer texts,
// against the plain copy of the record.
TEST(POListNodes, CopiesOverTextsOfTheSameLengths) {
  for (int seed : {1, 2, 7, 9, 14, 15, 16, 17, 24, 31, 400}) {
    for (bool longerBefore : {false, true}) {
      SCOPED_TRACE(std::to_string(seed) + (longerBefore ? " kept storage" : " own room"));
      tPORecord from;
      FillNode(from, seed);
      from.Values.Name.FirstName = std::string(static_cast<size_t>(seed % 17), 'F');
      from.Values.Key.KeySuffix.Form1 = std::string(static_cast<size_t>(seed % 4), 'S');
      std::vector<size_t> lengths;
      ForEachText(from, [&](const std::string& t) { lengths.push_back(t.size()); });
      tPORecord to;
      FillNode(to, seed + 1);
      size_t i = 0;
      ForEachText(to, [&](std::string& t) {
        if (longerBefore) t.assign(48, '%');
        t.assign(lengths[i++], '?');
      });
      const tPORecord plain = from;  // the plain copy
      CopyPORecord(to, from);
      ExpectSameNode(to, plain);
      ForEachText(to, [](const std::string& t) { ASSERT_EQ(t.c_str()[t.size()], '\0'); });
    }
  }
}
