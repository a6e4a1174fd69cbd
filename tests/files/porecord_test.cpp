// Policy (PO) records: the byte rules of both layouts, and that reading and
// writing a record back changes no byte.
#include "files/porecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "inforce_images.h"

using inforcetest::FirstDifference;
using inforcetest::Images;

namespace {

std::string Blank392() { return std::string(392, '\0'); }

std::string ValidPO() {
  std::string b = Blank392();
  std::memcpy(&b[0], "POL0000001               ", 25);
  b[39] = 10;
  b[50] = static_cast<char>(0x80);
  b[58] = ' ';
  for (size_t i = 59; i < 109; ++i) b[i] = ' ';
  for (size_t i = 138; i < 313; ++i) b[i] = ' ';
  return b;
}

// Services swapped in for one test.
struct Services {
  Services() : saved(InforceServices) {}
  ~Services() { InforceServices = saved; }
  tInforceServices saved;
};

tPOCodecContext Current() { return tPOCodecContext{}; }
tPOCodecContext Old() {
  tPOCodecContext c;
  c.Version = "014z";
  return c;
}

void PutPacked(std::string& b, size_t at, int32_t date) {
  const uint32_t v = static_cast<uint32_t>((date / 10000) * 512 + ((date / 100) % 100) * 32 + date % 100);
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  b[at + 2] = static_cast<char>((v >> 16) & 0xFF);
}

}  // namespace

TEST(PORecord, LayoutByVersion) {
  EXPECT_EQ(POLayoutForVersion("015a"), tPOLayout::Current);
  EXPECT_EQ(POLayoutForVersion("014z"), tPOLayout::Old);
  EXPECT_EQ(POLayoutForVersion("014q"), tPOLayout::Old);
  EXPECT_TRUE(VersionAbove("015a", "014z"));
  EXPECT_FALSE(VersionAbove("014z", "014z"));
}

TEST(PORecord, CurrentFieldRules) {
  struct Case {
    const char* what;
    void (*set)(std::string&);
    void (*check)(const tPODecodedValues&);
  } cases[] = {
      {"status 0 reads as 1", [](std::string& b) { b[39] = 0; },
       [](const tPODecodedValues& v) { EXPECT_EQ(v.Status[0], 1); }},
      {"byte 50 = 0x85 gives V 5", [](std::string& b) { b[50] = static_cast<char>(0x85); },
       [](const tPODecodedValues& v) { EXPECT_EQ(v.ValueV, 5); }},
      {"byte 50 = 0x05 takes V from byte 53 bits 3-4",
       [](std::string& b) {
         b[50] = 0x05;
         b[53] = 0x18;
       },
       [](const tPODecodedValues& v) { EXPECT_EQ(v.ValueV, 3); }},
      {"byte 51 = 0x61: F and M", [](std::string& b) { b[51] = 0x61; },
       [](const tPODecodedValues& v) {
         EXPECT_EQ(v.SexCode, 'F');
         EXPECT_EQ(v.ClassLetter, 'M');
       }},
      {"class codes 6 and 7 read as ?", [](std::string& b) { b[51] = static_cast<char>(0xC3); },
       [](const tPODecodedValues& v) {
         EXPECT_EQ(v.SexCode, 'J');
         EXPECT_EQ(v.ClassLetter, '?');
       }},
      {"byte 44 drops bit 7", [](std::string& b) { b[44] = static_cast<char>(0xFF); },
       [](const tPODecodedValues& v) { EXPECT_EQ(v.Byte44, 0x7F); }},
      {"year offset is signed", [](std::string& b) { b[45] = static_cast<char>(0xFE); },
       [](const tPODecodedValues& v) { EXPECT_EQ(v.YearOffset, -2); }},
      {"byte 53 flags and value",
       [](std::string& b) { b[53] = static_cast<char>(0x80 | 0x20 | 0x05); },
       [](const tPODecodedValues& v) {
         EXPECT_EQ(v.Flag1, 1);
         EXPECT_EQ(v.Flag2, 0);
         EXPECT_EQ(v.Flag3, 1);
         EXPECT_EQ(v.Flag4, 1);
         EXPECT_EQ(v.Value53, 2);
       }},
      {"names", [](std::string& b) {
         std::memcpy(&b[59], "JOHN", 4);
         std::memcpy(&b[74], "Q", 1);
         std::memcpy(&b[84], "SMITH", 5);
         std::memcpy(&b[104], "JR", 2);
       },
       [](const tPODecodedValues& v) {
         EXPECT_EQ(v.Name.FirstName, "JOHN");
         EXPECT_EQ(v.Name.LastName, "SMITH");
         EXPECT_EQ(v.FullName, "SMITH JR, JOHN Q");
       }},
      {"dates", [](std::string& b) {
         PutPacked(b, 111, 20030105);
         PutPacked(b, 123, 19991231);
       },
       [](const tPODecodedValues& v) {
         EXPECT_EQ(v.Date1, 20030105);
         EXPECT_EQ(v.Date5, 19991231);
         EXPECT_EQ(v.Block60.Code, '0');
       }},
      {"texts are trimmed", [](std::string& b) { std::memcpy(&b[138], "  ABC", 5); },
       [](const tPODecodedValues& v) { EXPECT_EQ(v.Texts[0], "ABC"); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = ValidPO();
    c.set(b);
    tPODecodedValues v;
    auto ctx = Current();
    ASSERT_TRUE(PODecodeValues(b, v, ctx));
    c.check(v);
  }
}

TEST(PORecord, LettersWriteBack) {
  std::string b = ValidPO();
  tPODecodedValues v;
  auto ctx = Current();
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  v.SexCode = 'F';
  v.ClassLetter = 'M';
  ASSERT_TRUE(POEncodeValues(v, b, ctx));
  EXPECT_EQ(static_cast<uint8_t>(b[51]), 0x61);
  v.ClassLetter = 'X';  // an unknown letter is written as code 6
  ASSERT_TRUE(POEncodeValues(v, b, ctx));
  EXPECT_EQ(static_cast<uint8_t>(b[51]) >> 5, 6);
  v.SexCode = 'Z';
  const std::string before = b;
  EXPECT_FALSE(POEncodeValues(v, b, ctx));
  EXPECT_EQ(b, before);  // refused: the image is left as it was
}

TEST(PORecord, ValueVMovesToByte50) {
  std::string b = ValidPO();
  b[50] = 0x05;
  b[53] = 0x18 | 0x01;
  tPODecodedValues v;
  auto ctx = Current();
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  ASSERT_TRUE(POEncodeValues(v, b, ctx));
  EXPECT_EQ(static_cast<uint8_t>(b[50]), 0x83);
  EXPECT_EQ(static_cast<uint8_t>(b[53]), 0x01);
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  EXPECT_EQ(v.ValueV, 3);
}

TEST(PORecord, Status60BlockKeepsItsBytes) {
  std::string b = ValidPO();
  b[39] = 65;
  const char block[9] = {0x12, 0x34, static_cast<char>(0x85), 0x56, 0x78, 1, 2, 3, 'Q'};
  std::memcpy(&b[111], block, 9);
  tPODecodedValues v;
  auto ctx = Current();
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  EXPECT_EQ(v.Date1, 0);
  EXPECT_EQ(v.Block60.Value, 5);
  EXPECT_EQ(v.Block60.Code, 'Q');
  std::string out = b;
  ASSERT_TRUE(POEncodeValues(v, out, ctx));
  EXPECT_EQ(out.substr(111, 9), b.substr(111, 9));

  // A code taken from elsewhere leaves the stored byte as it was when unchanged.
  ctx.BlockCodeOverride = 'C';
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  EXPECT_EQ(v.Block60.Code, 'C');
  out = b;
  ASSERT_TRUE(POEncodeValues(v, out, ctx));
  EXPECT_EQ(out[119], 'Q');
  v.Block60.Code = 'D';
  ASSERT_TRUE(POEncodeValues(v, out, ctx));
  EXPECT_EQ(out[119], 'D');

  // Outside '0'..'Z' the code reads as a blank.
  b[119] = 'a';
  ctx.BlockCodeOverride.reset();
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  EXPECT_EQ(v.Block60.Code, ' ');
}

TEST(PORecord, BadDataOfAnInforcePolicy) {
  Services services;
  static std::string reported;
  reported.clear();
  InforceServices.IsInforceStatus = [](const tFlagGroup& s) { return s[0] == 10; };
  InforceServices.ReportMessage = [](const std::string& text) { reported = text; };
  const std::string savedCode = ProgramInfo.ProgramCode;

  std::string b = ValidPO();
  PutPacked(b, 111, 30010101);
  tPODecodedValues v;
  auto ctx = Current();
  ProgramInfo.ProgramCode = "vtXX00  ";
  auto r = PODecodeValues(b, v, ctx);
  EXPECT_TRUE(r.Ok);
  EXPECT_TRUE(POFileBadData);
  EXPECT_NE(r.Message.find("PO File has bad data for policy POL0000001"), std::string::npos) << r.Message;
  EXPECT_NE(r.Message.find(".  Possibly a Joint record with bad status."), std::string::npos);
  EXPECT_EQ(reported, r.Message);

  // The transaction run does not show it, but the flag is set.
  reported.clear();
  ProgramInfo.ProgramCode = "vtRE01P ";
  r = PODecodeValues(b, v, ctx);
  EXPECT_TRUE(POFileBadData);
  EXPECT_TRUE(r.Message.empty());
  EXPECT_TRUE(reported.empty());

  // Marked unused, or not in force: no bad data.
  ProgramInfo.ProgramCode = "vtXX00  ";
  b[39] = static_cast<char>(0x80 | 10);
  PODecodeValues(b, v, ctx);
  EXPECT_FALSE(POFileBadData);
  b[39] = 20;
  PODecodeValues(b, v, ctx);
  EXPECT_FALSE(POFileBadData);
  b[39] = 10;
  PutPacked(b, 111, 29991231);
  PODecodeValues(b, v, ctx);
  EXPECT_FALSE(POFileBadData);
  ProgramInfo.ProgramCode = savedCode;
}

TEST(PORecord, StatusWrittenAsOneForChangedCoverages) {
  Services services;
  InforceServices.IsStatus51OrRIChanged = [](const tFlagGroup& s) { return s[0] == 51; };
  std::string b = ValidPO();
  b[39] = 51;
  tPODecodedValues v;
  auto ctx = Current();
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  ASSERT_TRUE(POEncodeValues(v, b, ctx));
  EXPECT_EQ(b[39], 1);
  EXPECT_EQ(v.Status[0], 1);
}

TEST(PORecord, DisabilityCodes) {
  std::string b = ValidPO();
  const char packed[8] = {'4', 'B', 'M', 24, 'A', 65, 90, 0};
  std::memcpy(&b[126], packed, 8);
  b[47] = static_cast<char>(128 + 16 * 1 + 4);
  tPODecodedValues v;
  auto ctx = Current();
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  EXPECT_EQ(v.Disability.Present, 1);
  EXPECT_EQ(v.Disability.BenefitText1, "M24");
  EXPECT_EQ(v.Disability.BenefitText2, "A65");
  EXPECT_EQ(v.Disability.EliminationPeriod, 90);

  // No class and elimination 65535: not present unless the extract says so.
  std::memcpy(&b[126], "  M\x18" "A\x41\xFF\xFF", 8);
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  EXPECT_EQ(v.Disability.Present, 0);
  ctx.ExtractDisabilityPresent = true;
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  EXPECT_EQ(v.Disability.Present, 1);
  ctx.ExtractDisabilityPresent = false;

  // Read and written unchanged, the bytes stay (even those a record
  // without disability codes carries).
  std::string out = b;
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  ASSERT_TRUE(POEncodeValues(v, out, ctx));
  EXPECT_EQ(out.substr(126, 8), b.substr(126, 8));
  EXPECT_EQ(out[47], b[47]);

  // A changed period is written through the packed form with its kind byte.
  std::memcpy(&b[126], packed, 8);
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  v.Disability.BenefitPeriod1 = 18;
  v.Disability.BenefitText1 = "M18";
  ASSERT_TRUE(POEncodeValues(v, out, ctx));
  EXPECT_EQ(static_cast<uint8_t>(out[129]), 18);
  EXPECT_EQ(out[128], 'M');
  EXPECT_EQ(static_cast<uint8_t>(out[47]), 128 + 16 * 1 + 4);
}

TEST(PORecord, EncoderRefusals) {
  std::string b = ValidPO();
  tPODecodedValues v;
  auto ctx = Current();
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  const std::string before = b;

  auto small = ctx;
  small.RecordLength = 120;  // a 392-byte record into a 120-byte file
  EXPECT_FALSE(POEncodeValues(v, b, small));
  auto d = v;
  d.Date2 = 20031605;  // month 16 cannot be packed
  EXPECT_FALSE(POEncodeValues(d, b, ctx));
  d = v;
  d.ValueV = 200;
  EXPECT_FALSE(POEncodeValues(d, b, ctx));
  d = v;
  d.Value53 = 4;
  EXPECT_FALSE(POEncodeValues(d, b, ctx));
  EXPECT_EQ(b, before);
}

TEST(PORecord, MaximumPolicyNumberLength) {
  std::string b = ValidPO();
  tPODecodedValues v;
  auto ctx = Current();
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  v.Key.PolicyNumber = "  ABC1234   ";
  ASSERT_TRUE(POEncodeValues(v, b, ctx));
  v.Key.PolicyNumber = "AB";
  ASSERT_TRUE(POEncodeValues(v, b, ctx));
  EXPECT_EQ(ctx.MaxPolicyNumberLength, 7u);
}

TEST(PORecord, KeyServices) {
  tKeyServices keys;
  keys.SplitKey = [](tInforceKey& k) {
    k.PolicyNumber = k.StoredKey.substr(0, 10);
    k.KeyText = k.StoredKey;
  };
  keys.MakeKey = [](const tInforceKey& k) { return (k.PolicyNumber + std::string(25, ' ')).substr(0, 25); };
  std::string b = ValidPO();
  tPODecodedValues v;
  auto ctx = Current();
  ctx.Keys = &keys;
  ASSERT_TRUE(PODecodeValues(b, v, ctx));
  EXPECT_EQ(v.Key.PolicyNumber, "POL0000001");
  v.Key.PolicyNumber = "NEW0000002";
  ASSERT_TRUE(POEncodeValues(v, b, ctx));
  EXPECT_EQ(b.substr(0, 10), "NEW0000002");
  EXPECT_EQ(v.Key.KeyText.substr(0, 10), "NEW0000002");  // refreshed from the new key
}

// ---- Old layout ----------------------------------------------------------------

namespace {
std::string ValidOld() {
  std::string b(120, '\0');
  std::memcpy(&b[0], "POL0000001", 10);
  b[24] = 10;
  b[32] = static_cast<char>(0x80);
  for (size_t i = 47; i < 79; ++i) b[i] = ' ';
  return b;
}
}  // namespace

TEST(PORecord, OldFieldRules) {
  std::string b = ValidOld();
  b[79] = b[80] = ' ';
  b[28] = static_cast<char>(0x85);
  b[29] = 3;
  b[35] = static_cast<char>((3 << 5) | (6 << 2) | 1);  // class M, code T, sex F
  b[36] = static_cast<char>(0x80 | 0x11);
  std::memcpy(&b[47], "SMITH", 5);
  std::memcpy(&b[67], "JOHN", 4);
  tPODecodedValues v;
  auto ctx = Old();
  ASSERT_TRUE(PODecodeOldValues(b, v, ctx));
  EXPECT_EQ(v.Number109, 0);  // two blanks read as 0
  EXPECT_EQ(v.Byte44, 5);
  EXPECT_EQ(v.YearOffset, 3);
  EXPECT_EQ(v.Byte135, 2);  // byte 28 - byte 29
  EXPECT_EQ(v.ClassLetter, 'M');
  EXPECT_EQ(v.CodeCharacter, 'T');
  EXPECT_EQ(v.SexCode, 'F');
  EXPECT_EQ(v.Byte52, 0x11);
  EXPECT_EQ(v.Value53, 1);
  EXPECT_EQ(v.FullName, "SMITH, JOHN");
  EXPECT_EQ(v.Date5, 0);

  // Written back: the two blanks stay, and so does everything else but the
  // dropped bit 7 of byte 28.
  std::string out = b;
  ASSERT_TRUE(POEncodeOldValues(v, out, ctx));
  std::string expected = b;
  expected[28] = 5;
  EXPECT_EQ(FirstDifference(out, expected), -1);
  v.Number109 = 7;
  ASSERT_TRUE(POEncodeOldValues(v, out, ctx));
  EXPECT_EQ(out[79], 7);
  EXPECT_EQ(out[80], 0);
}

TEST(PORecord, OldValueVAndKindByteAreKept) {
  struct {
    uint8_t b32, b33, b37;
    uint8_t v;
    uint8_t out32, out33;
  } cases[] = {
      {0x85, 0x00, 0x00, 5, 0x85, 0x00},  // V in byte 32
      {0x00, 0x86, 0x00, 6, 0x00, 0x86},  // V in byte 33
      {0x00, 0x00, 0x10, 2, 0x82, 0x00},  // V in bits 3-4 of byte 37 (oldest files): moves to byte 32
  };
  for (auto& c : cases) {
    std::string b = ValidOld();
    b[32] = static_cast<char>(c.b32);
    b[33] = static_cast<char>(c.b33);
    b[37] = static_cast<char>(c.b37);
    b[34] = static_cast<char>(128 + 16 * 2 + 4);
    tPODecodedValues v;
    auto ctx = Old();
    ASSERT_TRUE(PODecodeOldValues(b, v, ctx));
    EXPECT_EQ(v.ValueV, c.v);
    std::string out = b;
    ASSERT_TRUE(POEncodeOldValues(v, out, ctx));
    EXPECT_EQ(static_cast<uint8_t>(out[32]), c.out32);
    EXPECT_EQ(static_cast<uint8_t>(out[33]), c.out33);
    EXPECT_EQ(static_cast<uint8_t>(out[34]), 128 + 16 * 2 + 4);
    EXPECT_EQ(out[37] & 0x18, 0);
    ASSERT_TRUE(PODecodeOldValues(out, v, ctx));
    EXPECT_EQ(v.ValueV, c.v);
  }
}

TEST(PORecord, OldKindByteOption) {
  std::string b = ValidOld();
  b[34] = static_cast<char>(128 + 4);
  b[38] = '4';
  b[39] = 'B';
  b[40] = 24;
  tPODecodedValues v;
  auto ctx = Old();
  ctx.Version = "014p";
  ASSERT_TRUE(PODecodeOldValues(b, v, ctx));
  EXPECT_EQ(v.Disability.BenefitKind1, 'M');
  ctx.OldKindByteZero = true;  // files below 014q read without kinds
  ASSERT_TRUE(PODecodeOldValues(b, v, ctx));
  EXPECT_EQ(v.Disability.BenefitKind1, 'D');
  std::string out = b;
  ASSERT_TRUE(POEncodeOldValues(v, out, ctx));
  EXPECT_EQ(out[34], b[34]);  // the stored kind byte stays
}

TEST(PORecord, OldClassQuestionMarkKept) {
  std::string b = ValidOld();
  b[35] = static_cast<char>(7 << 5);
  tPODecodedValues v;
  auto ctx = Old();
  ASSERT_TRUE(PODecodeOldValues(b, v, ctx));
  EXPECT_EQ(v.ClassLetter, '?');
  std::string out = b;
  ASSERT_TRUE(POEncodeOldValues(v, out, ctx));
  EXPECT_EQ(out[35], b[35]);
  v.ClassLetter = 'Q';
  ASSERT_TRUE(POEncodeOldValues(v, out, ctx));
  EXPECT_EQ(static_cast<uint8_t>(out[35]) >> 5, 2);
}

TEST(PORecord, OldBlockCodeOutsideRangeReadsAsQuestionMark) {
  std::string b = ValidOld();
  b[24] = 61;
  b[83] = static_cast<char>(0x81);
  b[89] = 'a';
  tPODecodedValues v;
  auto ctx = Old();
  ASSERT_TRUE(PODecodeOldValues(b, v, ctx));
  EXPECT_EQ(v.Block60.Code, '?');
  std::string out = b;
  ASSERT_TRUE(POEncodeOldValues(v, out, ctx));
  EXPECT_EQ(out.substr(81, 9), b.substr(81, 9));
}

// ---- Read then write gives the same bytes ------------------------------------------

TEST(PORecord, CurrentImagesReadAndWrittenUnchanged) {
  // Without the status services: with them a status 51 is written as 1
  // (whichever program links the status unit sets them at start-up).
  Services services;
  InforceServices = tInforceServices{};
  Images gen(20240601);
  for (int i = 0; i < 5000; ++i) {
    const std::string b = gen.PO();
    tPODecodedValues v;
    auto ctx = Current();
    ASSERT_TRUE(PODecodeValues(b, v, ctx));
    std::string out = b;
    ASSERT_TRUE(POEncodeValues(v, out, ctx));
    ASSERT_EQ(FirstDifference(out, b), -1) << "image " << i;
  }
}

TEST(PORecord, OldImagesReadAndWrittenUnchanged) {
  // Without the status services: with them a status 51 is written as 1
  // (whichever program links the status unit sets them at start-up).
  Services services;
  InforceServices = tInforceServices{};
  Images gen(20240602);
  for (int i = 0; i < 5000; ++i) {
    const std::string b = gen.POOld();
    tPODecodedValues v;
    auto ctx = Old();
    ASSERT_TRUE(PODecodeOldValues(b, v, ctx));
    std::string out = b;
    ASSERT_TRUE(POEncodeOldValues(v, out, ctx));
    ASSERT_EQ(FirstDifference(out, b), -1) << "image " << i;
  }
}

TEST(PORecord, DispatchByVersion) {
  Images gen(7);
  const std::string cur = gen.PO(), old = gen.POOld();
  tPODecodedValues v;
  auto ctx = Current();
  ASSERT_TRUE(PODecodeRecord(cur, v, ctx));
  std::string out = cur;
  ASSERT_TRUE(POEncodeRecord(v, out, ctx));
  EXPECT_EQ(out, cur);
  ctx = Old();
  ASSERT_TRUE(PODecodeRecord(old, v, ctx));
  out = old;
  ASSERT_TRUE(POEncodeRecord(v, out, ctx));
  EXPECT_EQ(out, old);
  EXPECT_FALSE(PODecodeRecord(std::string(100, '\0'), v, ctx));  // too short
}

// ---- Values and images held from one record to the next ----------------------------

namespace {

// Every field away from its default, as a record in hand may leave it.
void Dirty(tPODecodedValues& v) {
  v.Key = {"K", "P", "T", {"1", "2", "3", 4, 5}, 6, 7};
  v.Number25 = v.Number29 = 9;
  v.Number33 = v.Number35 = v.Number37 = 9;
  v.Status.fill(9);
  v.Byte41 = v.Byte42 = v.Byte43 = v.Byte44 = 9;
  v.YearOffset = -9;
  v.CodeCharacter = 'X';
  v.ValueV = 9;
  v.SexCode = 'F';
  v.ClassLetter = 'P';
  v.Byte52 = 9;
  v.Flag1 = v.Flag2 = v.Flag3 = v.Flag4 = 1;
  v.Value53 = 3;
  v.Flag54 = 1;
  v.Number55 = 9;
  v.Byte57 = 9;
  v.Name = {"A LONG FIRST NAME", "MIDDLE", "A LONGER LAST NAME", "III"};
  v.FullName = "A LONGER LAST NAME III, A LONG FIRST NAME MIDDLE";
  v.Number109 = 9;
  v.Date1 = v.Date2 = v.Date3 = v.Date4 = v.Date5 = 20240101;
  v.Block60 = {1, 2, 3, {4, 5, 6}, 'Z'};
  v.Disability.Present = 1;
  v.Disability.PeriodIndicator = 2;
  v.Disability.OccupationClass = "4A";
  v.Disability.BenefitKind1 = 'A';
  v.Disability.BenefitKind2 = 'B';
  v.Disability.BenefitPeriod1 = 24;
  v.Disability.BenefitPeriod2 = 12;
  v.Disability.BenefitText1 = "A24";
  v.Disability.BenefitText2 = "B12";
  v.Disability.EliminationPeriod = 90;
  v.Disability.EliminationText = " 90";
  v.Disability.EliminationDigits = "  90";
  v.DisabilityKindByte = 9;
  v.Byte134 = v.Byte135 = 9;
  v.Number136 = 9;
  for (std::string& t : v.Texts) t = "A TEXT OF MORE THAN FIFTEEN CHARACTERS";
  v.LongText = std::string(50, 'L');
  v.Text313 = "TEXT";
  v.ChangeStamp.fill(9);
  v.WaiverFlag = 1;
}

tKeyServices SplittingKeys() {
  tKeyServices keys;
  keys.SplitKey = [](tInforceKey& k) {
    k.PolicyNumber = k.StoredKey.substr(0, 7);
    k.KeyText = k.StoredKey;
    k.KeySuffix.Form1 = k.StoredKey.substr(7, 3);
  };
  keys.MakeKey = [](const tInforceKey& k) { return (k.PolicyNumber + std::string(25, '\0')).substr(0, 25); };
  return keys;
}

}  // namespace

// A record the encoders refuse keeps its values as well as its image, even
// where the key would be made again and the status written as 1: a block
// value that does not fit, in both layouts.
TEST(PORecord, RefusedEncodesLeaveTheValues) {
  Services services;
  InforceServices = tInforceServices{};
  InforceServices.IsStatus51OrRIChanged = [](const tFlagGroup&) { return true; };
  const tKeyServices keys = SplittingKeys();
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "old" : "current");
    Images gen(old ? 41 : 42);
    tPOCodecContext ctx = old ? Old() : Current();
    ctx.Keys = &keys;
    for (int i = 0; i < 50; ++i) {
      std::string image = old ? gen.POOld() : gen.PO();
      tPODecodedValues v;
      ASSERT_TRUE(PODecodeRecord(image, v, ctx));
      v.Status[0] = static_cast<uint8_t>(60 + i % 10);
      v.Block60.Value = static_cast<uint8_t>(128 + i);
      v.Key.PolicyNumber = "ANOTHER NUMBER " + std::to_string(i);
      const tPODecodedValues before = v;
      const std::string imageBefore = image;
      EXPECT_FALSE(POEncodeRecord(v, image, ctx));
      ASSERT_TRUE(v == before) << i;
      ASSERT_EQ(image, imageBefore) << i;
      v.Block60.Value = 127;  // fits: written, the key made and the status 1
      EXPECT_TRUE(POEncodeRecord(v, image, ctx));
      EXPECT_EQ(v.Key.PolicyNumber, "ANOTHER");
      if (!old) {
        EXPECT_EQ(v.Status[0], 1);
      }
    }
  }
}

TEST(PORecord, ClearingGivesTheValuesOfANewRecord) {
  tPODecodedValues v;
  Dirty(v);
  ASSERT_FALSE(v == tPODecodedValues{});
  ClearPODecodedValues(v);
  EXPECT_TRUE(v == tPODecodedValues{});
}

// A decode into values that held another record gives what a decode into
// new values gives, for both layouts, block statuses, key services and the
// code characters taken from elsewhere.
TEST(PORecord, DecodeIntoHeldValuesEqualsAFreshDecode) {
  Services services;
  InforceServices = tInforceServices{};
  const tKeyServices keys = SplittingKeys();
  struct Case {
    const char* what;
    bool old;
    bool withKeys;
    std::optional<char> blockCode, extractCode;
  } cases[] = {
      {"current", false, false, {}, {}},
      {"current, key services", false, true, {}, {}},
      {"current, codes from elsewhere", false, true, 'C', 'E'},
      {"old", true, false, {}, {}},
      {"old, key services and codes", true, true, 'C', 'E'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Images gen(c.old ? 31 : 32);
    tPOCodecContext ctx = c.old ? Old() : Current();
    if (c.withKeys) ctx.Keys = &keys;
    ctx.BlockCodeOverride = c.blockCode;
    ctx.ExtractCodeCharacter = c.extractCode;
    tPODecodedValues held;
    Dirty(held);
    for (int i = 0; i < 500; ++i) {
      const std::string b = c.old ? gen.POOld() : gen.PO();
      tPODecodedValues fresh;
      tPOCodecContext freshCtx = ctx;
      ASSERT_TRUE(PODecodeRecord(b, fresh, freshCtx));
      if (i % 7 == 0) Dirty(held);
      ASSERT_TRUE(PODecodeRecord(b, held, ctx));
      ASSERT_TRUE(held == fresh) << "image " << i;
    }
  }
}

// The encoders build into the context's spare image: a run of encodes with
// one context writes what encodes with new contexts write, the spare never
// shows through a refused encode, and bytes beyond the layout (a file with a
// longer record length) are kept.
TEST(PORecord, EncodesWithOneContextEqualEncodesWithNewOnes) {
  Services services;
  InforceServices = tInforceServices{};
  struct Case {
    const char* what;
    bool old;
    size_t extra;  // bytes beyond the layout
  } cases[] = {
      {"current", false, 0},
      {"current, longer records", false, 16},
      {"old", true, 0},
      {"old, longer records", true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Images gen(c.old ? 41 : 42);
    tPOCodecContext held = c.old ? Old() : Current();
    const size_t layout = c.old ? kPOOldRecordLength : kPORecordLength;
    held.RecordLength = layout + c.extra;
    for (int i = 0; i < 500; ++i) {
      std::string b = c.old ? gen.POOld() : gen.PO();
      for (size_t x = 0; x < c.extra; ++x) b.push_back(static_cast<char>(gen.Byte()));
      tPODecodedValues v;
      ASSERT_TRUE(PODecodeRecord(b, v, held));
      // A changed value, so that the image is built anew.
      v.Number25 = static_cast<int32_t>(gen.Next());
      v.Name.LastName = i % 2 ? "SHORT" : "";

      tPOCodecContext fresh = held;
      fresh.SpareImage.clear();
      std::string expected = b;
      ASSERT_TRUE(POEncodeRecord(v, expected, fresh));
      std::string out = b;
      ASSERT_TRUE(POEncodeRecord(v, out, held));
      ASSERT_EQ(FirstDifference(out, expected), -1) << "image " << i;
      ASSERT_EQ(out.size(), b.size());
      EXPECT_EQ(out.substr(layout), b.substr(layout));

      // A refused encode leaves the image as it was.
      tPODecodedValues bad = v;
      bad.Date4 = 20031605;  // month 16 cannot be packed
      const std::string before = out;
      ASSERT_FALSE(POEncodeRecord(bad, out, held));
      ASSERT_EQ(out, before);
    }
    EXPECT_EQ(held.MaxPolicyNumberLength, 0u);  // no key services: no policy numbers
  }
}

// The field-by-field copy gives a record equal to its source, whatever the
// target held before (a record of another image, a new record, longer or
// shorter texts), and copying a record onto itself changes nothing.
TEST(PORecord, FieldCopiesEqualTheirSource) {
  Images gen(20261217);
  tPODecodedValues held;
  for (int i = 0; i < 500; ++i) {
    tPODecodedValues from;
    tPOCodecContext ctx;
    ASSERT_TRUE(PODecodeRecord(gen.PO(), from, ctx));
    from.WaiverFlag = static_cast<uint8_t>(i & 1);
    from.Name.NameSuffix = std::string(static_cast<size_t>(i % 23), 'S');
    from.Disability.BenefitText1 = std::to_string(i);
    from.Key.RiderNumber = static_cast<uint8_t>(i);
    from.Key.CessionNumber = static_cast<uint8_t>(i + 1);
    // Into the record copied last, into a new one and into itself.
    CopyPODecodedValues(held, from);
    ASSERT_EQ(held, from) << "image " << i;
    tPODecodedValues fresh;
    CopyPODecodedValues(fresh, from);
    ASSERT_EQ(fresh, from) << "image " << i;
    CopyPODecodedValues(from, from);
    ASSERT_EQ(from, held) << "image " << i;
  }
  // A text of the same length but other characters is copied.
  tPODecodedValues a, b;
  a.Texts[3] = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  b.Texts[3] = "ABCDEFGHIJKLMNOPQRSTUVWXZ";
  CopyPODecodedValues(a, b);
  EXPECT_EQ(a.Texts[3], b.Texts[3]);
}

// The text assignment the record copies use: for every length up to past
// the in-line limit, a text of the same length that differs in any one
// place takes every character (first, middle and last included), a longer
// or shorter text is assigned, and a text assigned to itself stays.
// A text put into a field fills the field's every byte, the text cut to the
// field and the rest filled, and leaves the bytes around the field; texts
// read back from an image come whole, trimmed as asked, into texts that held
// anything before.
TEST(PORecord, FieldTextsPutAndRead) {
  for (size_t n = 0; n <= 60; ++n) {
    for (size_t length : {size_t{0}, size_t{1}, n / 2, n > 0 ? n - 1 : 0, n, n + 3}) {
      for (char fill : {' ', '\0'}) {
        SCOPED_TRACE(std::to_string(n) + " " + std::to_string(length) + " " + std::to_string(fill));
        std::string text(length, ' ');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 5) % 26);
        std::string b(n + 6, '#');
        inforce::PutText(b, 3, n, text, fill);
        std::string expected = "###" + text.substr(0, n) + std::string(n - std::min(n, length), fill) + "###";
        ASSERT_EQ(b, expected);
        std::string read = "A TEXT HELD BEFORE THE READ";
        inforce::TextInto(b, 3, n, read);
        ASSERT_EQ(read, b.substr(3, n));
        if (fill == ' ') {
          read.assign(n, 'x');
          inforce::TextRightTrimmedInto(b, 3, n, read);
          ASSERT_EQ(read, text.substr(0, std::min(n, length)));
          inforce::TextTrimmedInto(b, 3, n, read);
          ASSERT_EQ(read, text.substr(0, std::min(n, length)));
        }
      }
    }
  }
}

TEST(PORecord, TextAssignmentCopiesEveryCharacter) {
  for (size_t n = 0; n <= 70; ++n) {
    SCOPED_TRACE(n);
    std::string from(n, ' ');
    for (size_t i = 0; i < n; ++i) from[i] = static_cast<char>('A' + (i * 7) % 26);
    for (size_t at = 0; at < n; ++at) {
      std::string to = from;
      to[at] = '#';
      inforce::AssignText(to, from);
      ASSERT_EQ(to, from) << "differing at " << at;
    }
    for (size_t other : {size_t{0}, n / 2, n + 1, n + 17}) {
      std::string to(other, '#');
      inforce::AssignText(to, from);
      ASSERT_EQ(to, from) << "from length " << other;
    }
    std::string self = from;
    inforce::AssignText(self, self);
    ASSERT_EQ(self, from);
    // A shorter text over a longer one leaves nothing of the longer.
    std::string longer = from + "TAIL";
    inforce::AssignText(longer, from);
    ASSERT_EQ(longer.size(), n);
  }
}

// The in-line comparison: for every length, equal texts compare equal and a
// text that differs in any one place, or in its length, does not.
TEST(PORecord, TextComparisonSeesEveryCharacter) {
  for (size_t n = 0; n <= 70; ++n) {
    SCOPED_TRACE(n);
    std::string a(n, ' ');
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>('A' + (i * 5) % 26);
    const std::string same = a;
    ASSERT_TRUE(inforce::SameChars(a, same));
    ASSERT_TRUE(inforce::SameChars(a, a));
    for (size_t at = 0; at < n; ++at) {
      std::string other = a;
      other[at] = static_cast<char>(other[at] ^ 0x01);
      ASSERT_FALSE(inforce::SameChars(a, other)) << "differing at " << at;
      ASSERT_FALSE(inforce::SameChars(other, a)) << "differing at " << at;
    }
    ASSERT_FALSE(inforce::SameChars(a, a + ' '));
    if (n > 0) {
      ASSERT_FALSE(inforce::SameChars(a, a.substr(0, n - 1)));
    }
  }
}

namespace {

// A text of n characters held as `how` says: 0 in its own short room, 1 in
// storage taken for a longer text and kept after it was cut back, 2 in
// storage reserved ahead.
std::string HeldText(size_t n, int how, char first) {
  std::string s;
  if (how == 1) s.assign(40, '%');
  if (how == 2) s.reserve(64);
  s.assign(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + (i * 3) % 26);
  return s;
}

}  // namespace

// The short texts' block copy against the plain assignment: every length up
// to past the short room, the source and the target each held in their own
// room, in storage kept from a longer text or in reserved storage. The
// target takes every character, keeps its storage (no new storage taken),
// its terminator stays in place, and a text copied onto itself stays.
TEST(PORecord, ShortTextCopyMatchesPlainAssignment) {
  for (size_t n = 0; n <= inforce::kShortTextRoom + 4; ++n) {
    for (int fromHow = 0; fromHow < 3; ++fromHow) {
      for (int toHow = 0; toHow < 3; ++toHow) {
        SCOPED_TRACE(std::to_string(n) + " " + std::to_string(fromHow) + " " + std::to_string(toHow));
        const std::string from = HeldText(n, fromHow, 'A');
        std::string to = HeldText(n, toHow, 'a');
        std::string expected = to;
        expected = from;  // the slow path
        const char* storage = to.data();
        const size_t capacity = to.capacity();
        inforce::AssignText(to, from);
        ASSERT_EQ(to, expected);
        ASSERT_EQ(to.size(), n);
        ASSERT_EQ(to.c_str()[n], '\0');
        ASSERT_EQ(to.data(), storage);
        ASSERT_EQ(to.capacity(), capacity);
        ASSERT_EQ(from, HeldText(n, fromHow, 'A'));  // the source is only read
        // Onto itself.
        std::string self = HeldText(n, fromHow, 'K');
        inforce::AssignText(self, self);
        ASSERT_EQ(self, HeldText(n, fromHow, 'K'));
        ASSERT_EQ(self.c_str()[n], '\0');
        // The text grown afterwards shows nothing of the room copied past
        // the terminator.
        to.push_back('#');
        ASSERT_EQ(to, from + "#");
      }
    }
  }
}

namespace {

// The field as a plain reading of the rule: the text cut to the field, the
// rest filled.
std::string SlowField(std::string_view text, size_t n, char fill) {
  std::string f(text.substr(0, std::min(n, text.size())));
  f.resize(n, fill);
  return f;
}

std::string SlowTrimmed(std::string_view text) {
  size_t s = 0, e = text.size();
  while (s < e && static_cast<uint8_t>(text[s]) <= ' ') ++s;
  while (e > s && static_cast<uint8_t>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(s, e - s));
}

// PutText and PutTextTrimmed with the width known where they are put, as
// the codecs put their fields, compared with the plain rule.
template <size_t N>
void CheckFieldWidth(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    for (char fill : {' ', '\0'}) {
      SCOPED_TRACE(std::to_string(N) + " [" + text + "] " + std::to_string(fill));
      std::string b(N + 9, '#');
      inforce::PutText(b, 4, N, text, fill);
      ASSERT_EQ(b, "####" + SlowField(text, N, fill) + "#####");
    }
    std::string b(N + 9, '#');
    inforce::PutTextTrimmed(b, 4, N, text);
    ASSERT_EQ(b, "####" + SlowField(SlowTrimmed(text), N, ' ') + "#####");
  }
}

}  // namespace

TEST(PORecord, FieldsOfKnownWidthMatchThePlainRule) {
  std::vector<std::string> texts = {"", " ", "A", std::string("\0\0X\t", 4), "  SMITH  ", "\x01\x1f" "ABC\x20\x7f"};
  for (size_t n : {2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 25u, 33u, 51u, 60u}) {
    std::string t(n, ' ');
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<char>('A' + (i * 11) % 26);
    texts.push_back(t);
    texts.push_back(" " + t + " ");
  }
  CheckFieldWidth<2>(texts);
  CheckFieldWidth<3>(texts);
  CheckFieldWidth<5>(texts);
  CheckFieldWidth<10>(texts);
  CheckFieldWidth<12>(texts);
  CheckFieldWidth<15>(texts);
  CheckFieldWidth<20>(texts);
  CheckFieldWidth<25>(texts);
  CheckFieldWidth<45>(texts);
  CheckFieldWidth<50>(texts);
  CheckFieldWidth<51>(texts);
}

namespace {

// The trimming rules as plain byte loops.
std::string SlowTrimmedField(const std::string& b, size_t at, size_t n) {
  size_t s = at, e = at + n;
  while (s < e && static_cast<uint8_t>(b[s]) <= ' ') ++s;
  while (e > s && static_cast<uint8_t>(b[e - 1]) <= ' ') --e;
  return b.substr(s, e - s);
}

std::string SlowRightTrimmedField(const std::string& b, size_t at, size_t n) {
  size_t e = at + n;
  while (e > at && b[e - 1] == ' ') --e;
  return b.substr(at, e - at);
}

}  // namespace

// The trims that pass over runs of blanks and control codes a word at a
// time, against the byte loops: fields of every length up to past five
// words, blank, zero- or tab-filled, with one byte of each kind that
// matters (the codes either side of the blank, of bit 7 and of the carry
// bound 160/161, and 255) at every place, and with two such bytes at the
// field's ends; each field also lies at an offset within a longer image.
TEST(PORecord, WordTrimsMatchTheByteLoops) {
  const uint8_t kinds[] = {0, 9, 31, 32, 33, 'A', 126, 127, 128, 160, 161, 200, 255};
  const char fills[] = {' ', '\0', '\t'};
  size_t cases = 0;
  for (size_t n = 0; n <= 44; ++n) {
    for (char fill : fills) {
      for (size_t place = 0; place <= n; ++place) {
        for (uint8_t kind : kinds) {
          std::string field(n, fill);
          if (place < n) field[place] = static_cast<char>(kind);
          if (place == n && n >= 2) {
            field.front() = static_cast<char>(kind);
            field.back() = static_cast<char>(kind);
          }
          for (size_t offset : {size_t{0}, size_t{3}}) {
            const std::string image = std::string(offset, 'X') + field + "YZ";
            SCOPED_TRACE(std::to_string(n) + " " + std::to_string(place) + " " + std::to_string(kind) + " " +
                         std::to_string(static_cast<int>(fill)) + " " + std::to_string(offset));
            std::string out = "HELD";
            inforce::TextTrimmedInto(image, offset, n, out);
            ASSERT_EQ(out, SlowTrimmedField(image, offset, n));
            ASSERT_EQ(inforce::TextTrimmed(image, offset, n), out);
            ASSERT_EQ(inforce::TrimmedLength(field), out.size());
            ASSERT_EQ(std::string(inforce::TrimmedView(field)), out);
            ASSERT_EQ(std::string(inforce::TrimmedEnds(field)), out);
            inforce::TextRightTrimmedInto(image, offset, n, out);
            ASSERT_EQ(out, SlowRightTrimmedField(image, offset, n));
            ASSERT_EQ(inforce::TextRightTrimmed(image, offset, n), out);
            std::string put(n + 4, '#');
            inforce::PutTextTrimmed(put, 2, n, field);
            ASSERT_EQ(put, "##" + SlowField(SlowTrimmedField(field, 0, n), n, ' ') + "##");
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_GT(cases, 10000u);
}

// The version comparison against the texts blank-padded to 4 and compared
// byte-wise: versions shorter and longer than 4, with blanks, zero bytes
// and bytes above 127 (compared as unsigned) in every place.
TEST(PORecord, VersionComparisonMatchesPaddedTexts) {
  auto padded = [](std::string_view v) {
    std::string t(v.substr(0, 4));
    t.resize(4, ' ');
    return t;
  };
  const std::vector<std::string> versions = {"",     "0",     "01",    "014",   "014z",  "015a",  "014z ",
                                             "015a9", " 15a", "014 ",  "014\x7f", "014\x80", "\xff",  "01\xe9z",
                                             std::string("014\0", 4), std::string("\0", 1), "ZZZZ", "abcd"};
  for (const std::string& a : versions) {
    for (const std::string& b : versions) {
      SCOPED_TRACE("[" + a + "] [" + b + "]");
      const bool expected = std::memcmp(padded(a).data(), padded(b).data(), 4) > 0;
      ASSERT_EQ(VersionAbove(a, b), expected);
    }
  }
  EXPECT_EQ(POLayoutForVersion("015a"), tPOLayout::Current);
  EXPECT_EQ(POLayoutForVersion("014z"), tPOLayout::Old);
  EXPECT_EQ(POLayoutForVersion("1"), tPOLayout::Current);
}

// A decode takes the disability record the last decode of the same packed
// form built: a run of decodes with one context gives what decodes with new
// contexts give, through repeated and changed forms, kind bytes, the
// extract's presence switch and the periods-in-years option, and whatever
// the values decoded into held before (a record changed by hand in between).
TEST(PORecord, DisabilityBuiltAgainEqualsOneBuiltAfresh) {
  const bool years = DisabilityOptions.PeriodsInYears;
  struct Step {
    const char* packed;  // 8 bytes
    uint8_t kind;
    bool extractPresent, inYears, changeByHand;
  } steps[] = {
      {"4BM\x18" "A\x41\x5A\x00", 128 + 16 + 4, false, false, false},
      {"4BM\x18" "A\x41\x5A\x00", 128 + 16 + 4, false, false, false},
      {"4BM\x18" "A\x41\x5A\x00", 128 + 16 + 4, false, false, true},
      {"4BM\x18" "A\x41\x5A\x00", 128 + 16 + 3, false, false, false},
      {"4BM\x18" "A\x42\x5A\x00", 128 + 16 + 3, false, false, false},
      {"  M\x18" "A\x41\xFF\xFF", 0, false, false, false},
      {"  M\x18" "A\x41\xFF\xFF", 0, true, false, false},
      {"  M\x18" "A\x41\xFF\xFF", 0, false, false, false},
      {"7C \x48 \x60\x1E\x00", 0, false, false, false},
      {"7C \x48 \x60\x1E\x00", 0, false, true, false},
      {"7C \x48 \x60\x1E\x00", 0, false, false, false},
      {"\0\0\0\0\0\0\0\0", 0, false, false, false},
      {"\0\0\0\0\0\0\0\0", 0, false, false, true},
  };
  auto held = Current();
  tPODecodedValues v;
  Dirty(v);
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    std::string b = ValidPO();
    std::memcpy(&b[126], s.packed, 8);
    b[47] = static_cast<char>(s.kind);
    DisabilityOptions.PeriodsInYears = s.inYears;
    held.ExtractDisabilityPresent = s.extractPresent;
    if (s.changeByHand) {
      v.Disability.BenefitText1 = "X99";
      v.Disability.Present = 7;
    }
    ASSERT_TRUE(PODecodeValues(b, v, held));
    auto fresh = Current();
    fresh.ExtractDisabilityPresent = s.extractPresent;
    tPODecodedValues expected;
    ASSERT_TRUE(PODecodeValues(b, expected, fresh));
    EXPECT_TRUE(v.Disability == expected.Disability);
    EXPECT_EQ(v.DisabilityKindByte, expected.DisabilityKindByte);
    EXPECT_TRUE(v == expected);
  }
  DisabilityOptions.PeriodsInYears = years;
}
