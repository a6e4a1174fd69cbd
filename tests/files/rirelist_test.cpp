// The coverage and cession lists' nodes: a node the lists make after others
// were freed is a new one, whatever those held; a cession written is the
// working record's as encoded, and one refused is left as it was.
#include "files/rirelist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basefile_fixture.h"
#include "core/fieldcodecs.h"
#include "files/newfiles.h"
#include "files/polist.h"

namespace {

size_t LengthOr(uint16_t recordLength, size_t layout) { return recordLength ? recordLength : layout; }

// Every field of a node set to something a new node never holds.
void Fill(tRENode& n, int seed) {
  n.Image.assign(300, static_cast<char>('A' + seed));
  n.Values.Key.StoredKey.assign(40, static_cast<char>('0' + seed));
  n.Values.Key.PolicyNumber = "POLICY NUMBER OF SOME LENGTH " + std::to_string(seed);
  n.Values.Key.KeyText = "A READABLE KEY LONGER THAN A SHORT TEXT " + std::to_string(seed);
  n.Values.Key.KeySuffix.Form1 = "FORM ONE OF SOME LENGTH";
  n.Values.Key.KeySuffix.Form2 = "FORM TWO OF SOME LENGTH";
  n.Values.Key.KeySuffix.Form3 = "FORM THREE OF SOME LENGTH";
  n.Values.Key.KeySuffix.KeyByte12 = 7;
  n.Values.Key.KeySuffix.KeyByte13 = 9;
  n.Values.Key.RiderNumber = 3;
  n.Values.Key.CessionNumber = 4;
  n.Values.CedingCompanyCode = "ZZ";
  n.Values.TypeLetter1 = n.Values.TypeLetter2 = 'R';
  n.Values.Status = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  n.Values.Number32 = n.Values.Number36 = n.Values.Number55 = 77;
  n.Values.Byte40 = n.Values.Flag41 = n.Values.Value59 = n.Values.Flag60 = n.Values.Value60 = 1;
  n.Values.Value41 = 5;
  n.Values.Date43 = n.Values.Date47 = n.Values.Date88 = 20240131;
  n.Values.RatioSwitch = 1;
  n.Values.CededRatio = 0.25;
  n.Values.CededAmount = n.Values.Amount61 = 123456;
  n.Values.Flags59 = {1, 1, 1, 1, 1, 1};
  n.Values.Text63 = "A TEXT OF TWENTY-FIVE CHARACTERS AND MORE";
  n.Values.TreatyKey = "TREATY KEY LONGER THAN ROOM";
  n.Values.ChangeStamp.fill(0x5A);
  n.KeyText = "THE READABLE KEY OF THE CESSION";
  n.ExtraByte = 9;
  n.New = n.Changed = 0;
  n.DataPosition = 4242;
  n.BeforeImage.assign(212, 'B');
}

void Fill(tRINode& n, int seed) {
  n.Image.assign(300, static_cast<char>('a' + seed));
  n.BeforeImage.assign(258, 'b');
  n.Values.Key.StoredKey.assign(40, static_cast<char>('0' + seed));
  n.Values.Key.PolicyNumber = "POLICY NUMBER OF SOME LENGTH";
  n.Values.Key.KeyText = "A READABLE KEY LONGER THAN A SHORT TEXT";
  n.Values.Key.KeySuffix.Form1 = n.Values.Key.KeySuffix.Form2 = n.Values.Key.KeySuffix.Form3 = "A FORM OF SOME LENGTH";
  n.Values.Key.RiderNumber = 6;
  n.Values.Number26 = n.Values.Number46 = n.Values.Number53 = n.Values.Number57 = 99;
  n.Values.Status = {21, 1};
  n.Values.Letter = 'X';
  n.Values.Amount61 = n.Values.Amount69 = 5000;
  n.Values.Codes.fill(2);
  n.Values.Text84 = "A COVERAGE TEXT OF SOME LENGTH, LONGER THAN ROOM";
  n.Values.Text134 = std::string(45, 'T');
  n.Values.Text179 = std::string(50, 'U');
  n.Values.ChangeStamp.fill(0x33);
  n.KeyText = "THE READABLE KEY OF THE COVERAGE";
  n.CoverageRatio = 0.5;
  n.RecaptureFlag = 1;
  n.AmountCopy = 17;
  n.Date = 20240131;
  n.FlagChar = 'F';
  n.New = n.Changed = 1;
  n.DataPosition = 2424;
}

void ExpectSame(const tRENode& a, const tRENode& b) {
  EXPECT_EQ(a.Image, b.Image);
  EXPECT_TRUE(a.Values == b.Values);
  EXPECT_EQ(a.KeyText, b.KeyText);
  EXPECT_EQ(a.ExtraByte, b.ExtraByte);
  EXPECT_EQ(a.New, b.New);
  EXPECT_EQ(a.Changed, b.Changed);
  EXPECT_EQ(a.DataPosition, b.DataPosition);
  EXPECT_EQ(a.BeforeImage, b.BeforeImage);
}

void ExpectSame(const tRINode& a, const tRINode& b) {
  EXPECT_EQ(a.Image, b.Image);
  EXPECT_EQ(a.BeforeImage, b.BeforeImage);
  EXPECT_EQ(a.Cessions, b.Cessions);
  EXPECT_TRUE(a.Values == b.Values);
  EXPECT_EQ(a.KeyText, b.KeyText);
  EXPECT_EQ(a.CoverageRatio, b.CoverageRatio);
  EXPECT_EQ(a.RecaptureFlag, b.RecaptureFlag);
  EXPECT_EQ(a.AmountCopy, b.AmountCopy);
  EXPECT_EQ(a.Date, b.Date);
  EXPECT_EQ(a.FlagChar, b.FlagChar);
  EXPECT_EQ(a.New, b.New);
  EXPECT_EQ(a.Changed, b.Changed);
  EXPECT_EQ(a.DataPosition, b.DataPosition);
}

}  // namespace

// Lists of several sizes are made, every field of their nodes set, and
// freed; the nodes of the next lists are each what a new node is: the
// record all NULs, the key suffix formatted, nothing of the nodes before.
TEST(InforceListNodes, ANodeMadeAfterOthersWereFreedIsANewOne) {
  RI.ForgetPolicy();
  RE.ForgetPolicy();
  tRENode newCession;
  newCession.Image.assign(LengthOr(RE.RecordLength(), kRERecordLength), '\0');
  FormatKeySuffix(newCession.Values.Key.KeySuffix, RE.Header.KeySize < 15);
  newCession.New = newCession.Changed = 1;
  tRINode newCoverage;
  newCoverage.Image.assign(LengthOr(RI.RecordLength(), kRIRecordLength), '\0');
  newCoverage.Image[0] = '.';
  FormatKeySuffix(newCoverage.Values.Key.KeySuffix, RI.Header.KeySize < 15);
  newCoverage.Values.Key.KeySuffix.Form2.clear();

  for (int coverages : {1, 3, 2, 5}) {
    SCOPED_TRACE(coverages);
    tRINode* list = nullptr;
    for (int c = 0; c < coverages; ++c) {
      RI.Working = tRINode{};
      RI.NewPointer(&list);
      SCOPED_TRACE(c);
      ExpectSame(*RI.Current, newCoverage);
      // Two cessions the more per coverage.
      for (int e = 0; e < c + 2; ++e) {
        RE.NewPointer(&RI.Current->Cessions);
        ExpectSame(*RE.Current, newCession);
      }
    }
    int seed = 0;
    for (tRINode* n = list; n; n = n->Next) {
      tRINode* next = n->Next;
      tRENode* cessions = n->Cessions;
      Fill(*n, seed++);
      n->Next = next;
      n->Cessions = cessions;
      for (tRENode* e = cessions; e; e = e->Next) {
        tRENode* after = e->Next;
        Fill(*e, seed++);
        e->Next = after;
      }
    }
    RI.DisposeList(&list, true);
    EXPECT_EQ(list, nullptr);
  }
  RI.ForgetPolicy();
  RE.ForgetPolicy();
}

namespace {

class CessionWrites : public basefile::BaseFileTest {
 protected:
  void SetUp() override {
    BaseFileTest::SetUp();
    ASSERT_EQ(std::system(("mkdir -p '" + root + "AB'").c_str()), 0);
    for (const char* type : {"RI", "RE"}) {
      tIdxFile data, keys;
      tIndexHeader header;
      const bool ri = std::string(type) == "RI";
      ASSERT_TRUE(CreateEmptyExternalFile(data, keys, header, type, "C:" + root + "AB/", ri ? 26 : 27,
                                          ri ? 258 : 212, "015a", ""));
    }
    ASSERT_TRUE(RI.OpenRIFile("RI", "", true, true));
    ASSERT_TRUE(RE.OpenREFile("RE", "", true, true));
    RI.ForgetPolicy();
    RE.ForgetPolicy();
  }
  void TearDown() override {
    RE.ReclaimMemory(&coverage.Cessions);
    RI.ForgetPolicy();
    RE.ForgetPolicy();
    RI.CloseExternalFile();
    RE.CloseExternalFile();
    BaseFileTest::TearDown();
  }
  tRINode coverage;
};

// What a fresh encode of the working cession gives (its node, the codec
// context the file's own encode uses, the result and the cession number
// after it), the cession number 77 before it.
struct tFreshEncode {
  tRENode node;
  tRECodecContext context;
  tCodecResult result;
  uint8_t cession = 0;
};
tFreshEncode FreshEncodeOfWorking() {
  tFreshEncode f{RE.Working, RE.Context, {}, 0};
  inforce::AssignText(f.context.Version, RE.Header.Version);
  f.context.RecordLength = RE.RecordLength();
  f.context.KeyLength = RE.Header.KeySize;
  f.context.PolicyNumber35 = PO.Working.Values.Number35;
  RE.CessionNumber = 77;
  f.result = REEncodeRecord(f.node.Values, f.node.Image, f.context);
  f.cession = RE.CessionNumber;
  return f;
}

}  // namespace

// WriteCurrent encodes the cession where it stands: the file then holds the
// record the working record shows (the values normalised as written); an
// encode that refuses the values leaves the cession's values and record (but
// for its change stamp) as they were, and the working record a copy of it.
TEST_F(CessionWrites, TheWorkingRecordIsTheCessionAsWritten) {
  struct Case {
    const char* name;
    uint16_t value41;
    bool written;
  } cases[] = {{"fits", 700, true}, {"refused", 0x8000, false}};
  tKeySuffix suffix;
  FormatKeySuffix(suffix, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RE.NewPointer(&coverage.Cessions);
    tRENode& node = *RE.Current;
    node.Values.Key.PolicyNumber = "POL0000042";
    node.Values.Key.KeySuffix = suffix;
    node.Values.Key.RiderNumber = 1;
    node.Values.Key.CessionNumber = c.written ? 2 : 3;
    node.Values.Status[0] = 0;  // written 1
    node.Values.CedingCompanyCode = "AB";
    node.Values.CededAmount = 12345;
    node.Values.Value41 = c.value41;
    node.Values.Text63 = "CESSION TEXT";
    node.KeyText = c.name;
    node.ExtraByte = 5;
    // A working record of another cession, which the write replaces.
    Fill(RE.Working, 3);
    const tREDecodedValues values = node.Values;
    const std::string image = node.Image;

    EXPECT_EQ(RE.WriteCurrent(false), c.written);
    EXPECT_EQ(RE.LastEncode.Ok, c.written);
    EXPECT_TRUE(RE.Working.Values == node.Values);
    EXPECT_EQ(RE.Working.KeyText, node.KeyText);
    EXPECT_EQ(RE.Working.ExtraByte, node.ExtraByte);
    EXPECT_EQ(RE.Working.BeforeImage, node.BeforeImage);
    // The record's body between the key and the change stamp, which the
    // write itself moves on.
    constexpr size_t kBody = kRERecordLength - kChangeStampLength - kREKeyLength;
    EXPECT_EQ(RE.Working.Image.substr(kREKeyLength, kBody), node.Image.substr(kREKeyLength, kBody));
    if (c.written) {
      EXPECT_EQ(node.Values.Status[0], 1);
      EXPECT_EQ(node.Values.Value41, 700);
      // The file holds the key the working record shows; the cession keeps
      // the key bytes it had.
      tRENode stored;
      ASSERT_TRUE(RE.FindReadAndDecodeRecord("POL0000042", suffix, stored, 1, 2));
      EXPECT_EQ(stored.Image.substr(0, kREKeyLength), RE.Working.Image.substr(0, kREKeyLength));
      EXPECT_EQ(stored.Image.substr(kREKeyLength), node.Image.substr(kREKeyLength));
      EXPECT_TRUE(stored.Values.Text63.starts_with("CESSION TEXT"));
    } else {
      EXPECT_TRUE(node.Values == values);
      EXPECT_EQ(node.Image.substr(0, kRERecordLength - kChangeStampLength),
                image.substr(0, kRERecordLength - kChangeStampLength));
      EXPECT_EQ(RE.Working.Image, node.Image);
    }
  }
}

// A coverage encoded again, after each kind of change to its values, its
// record or the header's key layout (or none), is what an encode of it
// afresh gives: values, record and result alike.
TEST_F(CessionWrites, ACoverageEncodedAgainIsWhatAFreshEncodeGives) {
  struct Case {
    const char* name;
    void (*change)(tRINode& working, tIndexHeader& header);
  } cases[] = {
      {"none", [](tRINode&, tIndexHeader&) {}},
      {"change stamp", [](tRINode& w, tIndexHeader&) { w.Image[kRIRecordLength - 3] ^= 0x55; }},
      {"amount", [](tRINode& w, tIndexHeader&) { w.Values.Amount61 += 1; }},
      {"amount too large", [](tRINode& w, tIndexHeader&) { w.Values.Amount65 = 40000; }},
      {"text", [](tRINode& w, tIndexHeader&) { w.Values.Text84 = "ANOTHER TEXT"; }},
      {"record text byte", [](tRINode& w, tIndexHeader&) { w.Image[100] = 'Q'; }},
      {"codes byte", [](tRINode& w, tIndexHeader&) { w.Image[82] = static_cast<char>(0xFF); }},
      {"key number", [](tRINode& w, tIndexHeader&) { w.Values.Key.RiderNumber = 2; }},
      {"key text", [](tRINode& w, tIndexHeader&) { w.Values.Key.KeyText = "ELSE"; }},
      {"stored key", [](tRINode& w, tIndexHeader&) { w.Values.Key.StoredKey.clear(); }},
      {"key mode", [](tRINode&, tIndexHeader& h) { h.KeyMode = tKeyMode::Folded; }},
      {"version", [](tRINode&, tIndexHeader& h) { h.Version = "014q"; }},
  };
  tKeySuffix suffix;
  FormatKeySuffix(suffix, false);
  const tIndexHeader header = RI.Header;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RI.Header = header;
    RI.Working = tRINode{};
    RI.Working.Image.assign(kRIRecordLength, '\0');
    tRIDecodedValues& v = RI.Working.Values;
    v.Key.PolicyNumber = "pol0000042";
    v.Key.KeySuffix = suffix;
    v.Key.RiderNumber = 1;
    v.Status = {21, 1};
    v.Amount61 = 5000;
    v.Text84 = "  A COVERAGE TEXT  ";
    v.Codes = {0, 1, 2, 3, 7, 9, 2, 1, 0, 3};  // code 4 outside 0-3: its bits stay
    // Encoded twice (the second time over what the first gave).
    for (int round = 0; round < 2; ++round) {
      RI.tIndexFilesClass::EncodeRecord();
      ASSERT_TRUE(RI.LastEncode.Ok) << RI.LastEncode.Message;
    }
    c.change(RI.Working, RI.Header);
    tRINode fresh = RI.Working;
    tRICodecContext context = RI.Context;
    context.RemakeKey = nullptr;
    inforce::AssignText(context.Version, RI.Header.Version);
    const tCodecResult expected = RIEncodeRecord(fresh.Values, fresh.Image, context);

    RI.tIndexFilesClass::EncodeRecord();
    EXPECT_EQ(RI.LastEncode.Ok, expected.Ok);
    EXPECT_EQ(RI.LastEncode.Message, expected.Message);
    EXPECT_EQ(RI.Working.Image, fresh.Image);
    EXPECT_TRUE(SameRIDecodedValues(RI.Working.Values, fresh.Values));
    EXPECT_TRUE(RI.Working.Values == fresh.Values);
  }
  RI.Header = header;
}

// A cession encoded again, after each kind of change to its values, its
// record, the context the encode reads or the header's key layout (or
// none), is what an encode of it afresh gives: values, record, result and
// the cession number the key's split leaves alike. Some cases set the
// cession up first (a status whose code comes from the context, a date the
// clamp moves twice, a ceding code its bytes do not hold).
TEST_F(CessionWrites, ACessionEncodedAgainIsWhatAFreshEncodeGives) {
  using tChange = void (*)(tRENode& working, tIndexHeader& header);
  const tChange none = [](tRENode&, tIndexHeader&) {};
  struct Case {
    const char* name;
    tChange before;
    tChange change;
  } cases[] = {
      {"none", none, none},
      {"change stamp", none, [](tRENode& w, tIndexHeader&) { w.Image[kRERecordLength - 3] ^= 0x55; }},
      {"spare byte", none, [](tRENode& w, tIndexHeader&) { w.Image[150] = 'Q'; }},
      {"treaty key byte", none, [](tRENode& w, tIndexHeader&) { w.Image[95] = 'Q'; }},
      {"byte after the treaty key", none, [](tRENode& w, tIndexHeader&) { w.Image[100] = 'Q'; }},
      {"code byte", none, [](tRENode& w, tIndexHeader&) { w.Image[28] = 'Z'; }},
      {"kept type bits", none,
       [](tRENode& w, tIndexHeader&) { w.Image[29] = static_cast<char>(w.Image[29] ^ 0xC0); }},
      {"flag bytes", none, [](tRENode& w, tIndexHeader&) { w.Image[42] = static_cast<char>(0x80); }},
      {"status byte", none, [](tRENode& w, tIndexHeader&) { w.Image[30] = 11; }},
      {"amount", none, [](tRENode& w, tIndexHeader&) { w.Values.CededAmount += 1; }},
      {"amount too large", none, [](tRENode& w, tIndexHeader&) { w.Values.Amount61 = 70000; }},
      {"ratio", none, [](tRENode& w, tIndexHeader&) { w.Values.RatioSwitch = 1; w.Values.CededRatio = 0.125; }},
      {"text", none, [](tRENode& w, tIndexHeader&) { w.Values.Text63 = "ANOTHER TEXT"; }},
      {"treaty key", none, [](tRENode& w, tIndexHeader&) { w.Values.TreatyKey = "TY0000042 "; }},
      {"status 0", none, [](tRENode& w, tIndexHeader&) { w.Values.Status[0] = 0; }},
      {"type letter", none, [](tRENode& w, tIndexHeader&) { w.Values.TypeLetter1 = 'X'; }},
      {"ceding code", none, [](tRENode& w, tIndexHeader&) { w.Values.CedingCompanyCode = "C"; }},
      {"key number", none, [](tRENode& w, tIndexHeader&) { w.Values.Key.RiderNumber = 2; }},
      {"cession number", none, [](tRENode& w, tIndexHeader&) { w.Values.Key.CessionNumber = 3; }},
      {"key text", none, [](tRENode& w, tIndexHeader&) { w.Values.Key.KeyText = "ELSE"; }},
      {"key suffix form", none, [](tRENode& w, tIndexHeader&) { w.Values.Key.KeySuffix.Form2 = "9"; }},
      {"stored key", none, [](tRENode& w, tIndexHeader&) { w.Values.Key.StoredKey.clear(); }},
      {"key mode", none, [](tRENode&, tIndexHeader& h) { h.KeyMode = tKeyMode::Folded; }},
      {"version", none, [](tRENode&, tIndexHeader& h) { h.Version = "014q"; }},
      {"policy number of the context", none,
       [](tRENode&, tIndexHeader&) { PO.Working.Values.Number35 = 0x5857; }},
      {"status 11, policy number of the context",
       [](tRENode& w, tIndexHeader&) { w.Values.Status[0] = 11; },
       [](tRENode&, tIndexHeader&) { PO.Working.Values.Number35 = 0x5857; }},
      {"status 11, its code as the context's",
       [](tRENode& w, tIndexHeader&) {
         w.Values.Status[0] = 11;
         w.Values.CedingCompanyCode = "AB";
         w.Image[27] = 'X';
         w.Image[28] = 'Y';
         w.Image[30] = 11;
       },
       [](tRENode& w, tIndexHeader&) { w.Values.Status[0] = 5; }},
      {"status 12 left", [](tRENode& w, tIndexHeader&) { w.Values.Status[0] = 12; }, none},
      {"date the clamp moves twice", [](tRENode& w, tIndexHeader&) { w.Values.Date47 = 20991301; }, none},
      {"date the clamp moves once", [](tRENode& w, tIndexHeader&) { w.Values.Date47 = 20240231; }, none},
      {"stored key byte", none, [](tRENode& w, tIndexHeader&) { w.Image[5] = 'Q'; }},
      {"change stamp byte next to the text", none, [](tRENode& w, tIndexHeader&) { w.Image[185] = 'Q'; }},
      {"code of one character left", [](tRENode& w, tIndexHeader&) { w.Values.CedingCompanyCode = "C"; }, none},
      {"type letters not stored left",
       [](tRENode& w, tIndexHeader&) {
         w.Values.TypeLetter1 = 'X';
         w.Values.TypeLetter2 = '?';
       },
       none},
      {"flag word clear left",
       [](tRENode& w, tIndexHeader&) {
         w.Values.Flag41 = 0;
         w.Values.Value41 = 5;
       },
       none},
      {"placeholder over spare bytes left",
       [](tRENode& w, tIndexHeader&) { std::memset(&w.Image[91], 'Q', 9); }, none},
      {"status 12 with a code to write left",
       [](tRENode& w, tIndexHeader&) {
         w.Values.Status[0] = 12;
         RE.Context.Status11WriteCode = 0x4645;
       },
       none},
      {"status 12, the code to write dropped",
       [](tRENode& w, tIndexHeader&) {
         w.Values.Status[0] = 12;
         RE.Context.Status11WriteCode = 0x4645;
       },
       [](tRENode&, tIndexHeader&) { RE.Context.Status11WriteCode.reset(); }},
      {"status 11 stored, the status changed, the code the context's",
       [](tRENode& w, tIndexHeader&) {
         w.Values.Status[0] = 11;
         w.Values.CedingCompanyCode = "AB";
       },
       [](tRENode& w, tIndexHeader&) { w.Values.Status[0] = 4; }},
  };
  tKeySuffix suffix;
  FormatKeySuffix(suffix, false);
  const tIndexHeader header = RE.Header;
  const int16_t number35 = PO.Working.Values.Number35;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RE.Header = header;
    RE.Context.Status11WriteCode.reset();
    PO.Working.Values.Number35 = 0x4241;  // "AB"
    RE.Working = tRENode{};
    RE.Working.Image.assign(kRERecordLength, '\0');
    tREDecodedValues& v = RE.Working.Values;
    v.Key.PolicyNumber = "pol0000042";
    v.Key.KeySuffix = suffix;
    v.Key.RiderNumber = 1;
    v.Key.CessionNumber = 2;
    v.Status = {1, 2};
    v.CedingCompanyCode = "AB";
    v.CededAmount = 12345;
    v.Value41 = 700;
    v.Flag41 = 1;
    v.Date47 = 20240115;
    v.Text63 = "  A CESSION TEXT  ";
    c.before(RE.Working, RE.Header);
    // Encoded twice (the second time over what the first gave).
    for (int round = 0; round < 2; ++round) {
      RE.tIndexFilesClass::EncodeRecord();
      ASSERT_TRUE(RE.LastEncode.Ok) << RE.LastEncode.Message;
    }
    c.change(RE.Working, RE.Header);
    auto [fresh, context, expected, expectedCession] = FreshEncodeOfWorking();

    RE.CessionNumber = 77;
    RE.tIndexFilesClass::EncodeRecord();
    EXPECT_EQ(RE.LastEncode.Ok, expected.Ok);
    EXPECT_EQ(RE.LastEncode.Message, expected.Message);
    EXPECT_EQ(RE.Working.Image, fresh.Image);
    EXPECT_TRUE(RE.Working.Values == fresh.Values);
    EXPECT_EQ(RE.CessionNumber, expectedCession);
    // And once more, over what that gave.
    fresh = RE.Working;
    const tCodecResult again = REEncodeRecord(fresh.Values, fresh.Image, context);
    RE.tIndexFilesClass::EncodeRecord();
    EXPECT_EQ(RE.LastEncode.Ok, again.Ok);
    EXPECT_EQ(RE.Working.Image, fresh.Image);
    EXPECT_TRUE(RE.Working.Values == fresh.Values);
  }
  RE.Header = header;
  RE.Context.Status11WriteCode.reset();
  PO.Working.Values.Number35 = number35;
}

// The cessions of a coverage encoded in turn, each again (its amount changed
// in one round), then written, some changed in place before: each encode
// gives what an encode afresh gives, and each write the record an encode
// afresh of the cession gives (its key bytes left as they were).
TEST_F(CessionWrites, CessionsEncodedInTurnAreWrittenAsEncodedAfresh) {
  tKeySuffix suffix;
  FormatKeySuffix(suffix, false);
  constexpr int kCessions = 20;
  std::vector<tRENode> nodes(kCessions);
  for (tRENode& node : nodes) node.Image.assign(kRERecordLength, '\0');
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kCessions; ++i) {
      SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(i));
      tRENode& node = nodes[static_cast<size_t>(i)];
      RE.LoadRecord(&node);
      tREDecodedValues& v = RE.Working.Values;
      if (round == 0) {
        v.Key.PolicyNumber = "pol0000042";
        v.Key.KeySuffix = suffix;
        v.Key.RiderNumber = static_cast<uint8_t>(1 + i % 3);
        v.Key.CessionNumber = static_cast<uint8_t>(1 + i);
        v.CedingCompanyCode = "AB";
        v.Status[0] = 1;
        v.Text63 = "CESSION " + std::to_string(i);
      }
      v.CededAmount = 1000 * (i + 1) + (round == 1 ? 7 : 0);
      tRENode fresh = RE.Working;
      tRECodecContext context = RE.Context;
      ASSERT_TRUE(REEncodeRecord(fresh.Values, fresh.Image, context).Ok);
      RE.tIndexFilesClass::EncodeRecord();
      ASSERT_TRUE(RE.LastEncode.Ok) << RE.LastEncode.Message;
      EXPECT_EQ(RE.Working.Image, fresh.Image);
      EXPECT_TRUE(RE.Working.Values == fresh.Values);
      CopyRENode(node, RE.Working);
      node.Next = nullptr;
    }
  }
  constexpr size_t kStamp = kRERecordLength - kChangeStampLength;
  for (int i = 0; i < kCessions; ++i) {
    SCOPED_TRACE(i);
    tRENode& node = nodes[static_cast<size_t>(i)];
    if (i % 2) node.Values.Status[0] = static_cast<uint8_t>(node.Values.Status[0] | 0x80);
    if (i % 3 == 0) node.Values.Text63 = "CHANGED IN PLACE";
    node.Changed = 1;
    tRENode fresh = node;
    tRECodecContext context = RE.Context;
    ASSERT_TRUE(REEncodeRecord(fresh.Values, fresh.Image, context).Ok);
    const std::string keyBytes = node.Image.substr(0, kREKeyLength);
    RE.Current = &node;
    ASSERT_TRUE(RE.WriteCurrent(false));
    EXPECT_EQ(node.Image.substr(0, kREKeyLength), keyBytes);
    EXPECT_EQ(node.Image.substr(kREKeyLength, kStamp - kREKeyLength),
              fresh.Image.substr(kREKeyLength, kStamp - kREKeyLength));
    EXPECT_TRUE(node.Values == fresh.Values);
  }
  RE.Current = nullptr;
}

// A cession encoded through its coverage's list (the key it is found under
// made once, the encode's make taking that key) is what an encode of it
// afresh gives, over keys of other policies, coverages, cessions, suffixes
// and key layouts, and encodes that refuse the values: values, record,
// result and the cession number the key's split leaves alike. The node of
// another cession written next makes its own key.
TEST_F(CessionWrites, ACessionEncodedInItsListIsWhatAFreshEncodeGives) {
  struct Case {
    const char* name;
    const char* policy;
    uint8_t rider;
    uint8_t cession;
    bool compaction;
    bool folded;
    uint16_t value41;
  } cases[] = {
      {"first cession", "pol0000042", 1, 1, false, false, 700},
      {"the same again", "pol0000042", 1, 1, false, false, 700},
      {"another cession", "pol0000042", 1, 9, false, false, 700},
      {"another coverage", "pol0000042", 3, 2, false, false, 700},
      {"another policy", "POL0000777", 1, 1, false, false, 700},
      {"long policy number", "ABCDEFGHIJKLMNOPQRSTUVWXY", 2, 200, false, false, 700},
      {"short policy number", "7", 1, 0, false, false, 700},
      {"cession 255", "pol0000042", 16, 255, false, false, 700},
      {"compacted suffix", "pol0000042", 1, 3, true, false, 700},
      {"folded keys", "pol0000042", 2, 4, false, true, 700},
      {"refused", "pol0000042", 1, 5, false, false, 0x8000},
      {"after a refusal", "pol0000042", 1, 6, false, false, 700},
  };
  const tIndexHeader header = RE.Header;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RE.Header = header;
    if (c.folded) RE.Header.KeyMode = tKeyMode::Folded;
    tKeySuffix suffix;
    FormatKeySuffix(suffix, c.compaction);
    coverage.Values.Key.RiderNumber = c.rider;
    RI.Head = RI.Current = &coverage;
    RE.Working = tRENode{};
    RE.Working.Image.assign(kRERecordLength, '\0');
    tREDecodedValues& v = RE.Working.Values;
    v.Key.PolicyNumber = c.policy;
    v.Key.KeySuffix = suffix;
    v.Key.RiderNumber = c.rider;
    v.Key.CessionNumber = c.cession;
    v.Status = {1, 2};
    v.CedingCompanyCode = "AB";
    v.CededAmount = 1000 + c.cession;
    v.Value41 = c.value41;
    v.Flag41 = 1;
    v.Text63 = std::string("CESSION ") + c.name;
    auto [fresh, context, expected, expectedCession] = FreshEncodeOfWorking();

    RE.CessionNumber = 77;
    RE.EncodeRecord(false);
    EXPECT_EQ(RE.LastEncode.Ok, expected.Ok);
    EXPECT_EQ(RE.LastEncode.Message, expected.Message);
    EXPECT_EQ(RE.Working.Image, fresh.Image);
    EXPECT_TRUE(RE.Working.Values == fresh.Values);
    EXPECT_EQ(RE.CessionNumber, expectedCession);
    const tRENode* node = nullptr;
    for (const tRENode* n = coverage.Cessions; n; n = n->Next)
      if (n->KeyText == RE.Working.KeyText) node = n;
    ASSERT_NE(node, nullptr);
    if (expected.Ok) {
      EXPECT_EQ(node->Image, fresh.Image);
      EXPECT_TRUE(node->Values == fresh.Values);
    }

    // The working cession encoded again by itself, under another key: that
    // key made.
    v.Key.CessionNumber = static_cast<uint8_t>(c.cession + 2);
    v.Value41 = 700;
    tRENode again = RE.Working;
    ASSERT_TRUE(REEncodeRecord(again.Values, again.Image, context).Ok);
    RE.tIndexFilesClass::EncodeRecord();
    ASSERT_TRUE(RE.LastEncode.Ok) << RE.LastEncode.Message;
    EXPECT_EQ(RE.Working.Image, again.Image);
    EXPECT_TRUE(RE.Working.Values == again.Values);

    // Another cession of the list written next: its own key.
    RE.NewPointer(&coverage.Cessions);
    tRENode& other = *RE.Current;
    other.Values.Key.PolicyNumber = "OTHER00001";
    other.Values.Key.KeySuffix = suffix;
    other.Values.Key.RiderNumber = c.rider;
    other.Values.Key.CessionNumber = static_cast<uint8_t>(c.cession + 1);
    other.Values.CedingCompanyCode = "CD";
    other.KeyText = std::string("other ") + c.name;
    tRENode otherFresh = other;
    ASSERT_TRUE(REEncodeRecord(otherFresh.Values, otherFresh.Image, context).Ok);
    ASSERT_TRUE(RE.WriteCurrent(false));
    EXPECT_TRUE(other.Values == otherFresh.Values);
    EXPECT_EQ(RE.Working.Image.substr(0, kREKeyLength), otherFresh.Image.substr(0, kREKeyLength));
  }
  RE.Header = header;
  RE.Current = nullptr;
}

// The in-line comparison of coverage values answers as the field-wise one
// for a change to any one field.
TEST(CoverageValues, SameValuesAnswersAsEquality) {
  tRINode base;
  Fill(base, 1);
  std::vector<void (*)(tRIDecodedValues&)> changes = {
      [](tRIDecodedValues&) {},
      [](tRIDecodedValues& v) { v.Key.StoredKey.back() ^= 1; },
      [](tRIDecodedValues& v) { v.Key.PolicyNumber += ' '; },
      [](tRIDecodedValues& v) { v.Key.KeyText[3] = '#'; },
      [](tRIDecodedValues& v) { v.Key.KeySuffix.Form1[0] = '#'; },
      [](tRIDecodedValues& v) { v.Key.KeySuffix.Form2.clear(); },
      [](tRIDecodedValues& v) { v.Key.KeySuffix.Form3.back() = '#'; },
      [](tRIDecodedValues& v) { ++v.Key.KeySuffix.KeyByte12; },
      [](tRIDecodedValues& v) { ++v.Key.KeySuffix.KeyByte13; },
      [](tRIDecodedValues& v) { ++v.Key.RiderNumber; },
      [](tRIDecodedValues& v) { ++v.Key.CessionNumber; },
      [](tRIDecodedValues& v) { ++v.Number26; },
      [](tRIDecodedValues& v) { ++v.Number30; },
      [](tRIDecodedValues& v) { ++v.Number34; },
      [](tRIDecodedValues& v) { ++v.Byte36; },
      [](tRIDecodedValues& v) { ++v.Byte37; },
      [](tRIDecodedValues& v) { ++v.Byte38; },
      [](tRIDecodedValues& v) { ++v.Status[9]; },
      [](tRIDecodedValues& v) { ++v.Byte41; },
      [](tRIDecodedValues& v) { ++v.Byte42; },
      [](tRIDecodedValues& v) { ++v.ByteB; },
      [](tRIDecodedValues& v) { ++v.ByteA; },
      [](tRIDecodedValues& v) { ++v.Value45; },
      [](tRIDecodedValues& v) { ++v.Flag1; },
      [](tRIDecodedValues& v) { ++v.Flag2; },
      [](tRIDecodedValues& v) { ++v.Flag3; },
      [](tRIDecodedValues& v) { v.Letter = 'L'; },
      [](tRIDecodedValues& v) { ++v.Number46; },
      [](tRIDecodedValues& v) { ++v.Date50; },
      [](tRIDecodedValues& v) { ++v.Number53; },
      [](tRIDecodedValues& v) { ++v.Number57; },
      [](tRIDecodedValues& v) { ++v.Amount61; },
      [](tRIDecodedValues& v) { ++v.Amount65; },
      [](tRIDecodedValues& v) { ++v.Number67; },
      [](tRIDecodedValues& v) { ++v.Amount69; },
      [](tRIDecodedValues& v) { ++v.Number73; },
      [](tRIDecodedValues& v) { ++v.Byte75; },
      [](tRIDecodedValues& v) { ++v.Amount76; },
      [](tRIDecodedValues& v) { ++v.Byte78; },
      [](tRIDecodedValues& v) { ++v.Amount79; },
      [](tRIDecodedValues& v) { ++v.Byte81; },
      [](tRIDecodedValues& v) { ++v.Codes[8]; },
      [](tRIDecodedValues& v) { v.Text84[10] = '#'; },
      [](tRIDecodedValues& v) { v.Text134[44] = '#'; },
      [](tRIDecodedValues& v) { v.Text179[0] = '#'; },
      [](tRIDecodedValues& v) { ++v.ChangeStamp[26]; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    tRIDecodedValues other = base.Values;
    changes[i](other);
    EXPECT_EQ(SameRIDecodedValues(base.Values, other), base.Values == other);
    EXPECT_EQ(SameRIDecodedValues(other, base.Values), i == 0);
  }
}

// Values cleared where they stand are new values, whatever they held.
TEST(InforceValues, ClearedValuesAreNewOnes) {
  tRINode coverage;
  Fill(coverage, 2);
  ClearRIDecodedValues(coverage.Values);
  EXPECT_TRUE(coverage.Values == tRIDecodedValues{});
  tRENode cession;
  Fill(cession, 2);
  ClearREDecodedValues(cession.Values);
  EXPECT_TRUE(cession.Values == tREDecodedValues{});
  tInforceKey key = cession.Values.Key;
  Fill(cession, 3);
  key = cession.Values.Key;
  inforce::ClearKey(key);
  EXPECT_TRUE(key == tInforceKey{});
}
