// Cession (RE) records: the byte rules, the read-only old layout and
// unchanged read-then-write.
#include "files/rerecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dates.h"
#include "inforce_images.h"

using inforcetest::FirstDifference;
using inforcetest::Images;

namespace {

std::string ValidRE() {
  std::string b(212, '\0');
  std::memcpy(&b[0], "POL0000001                 ", 27);
  b[26] = 3;  // cession 2
  std::memcpy(&b[27], "AB", 2);
  b[30] = 10;
  const uint32_t d = 20030105;
  std::memcpy(&b[47], &d, 4);  // little-endian host
  for (size_t i = 63; i < 88; ++i) b[i] = ' ';
  return b;
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

}  // namespace

TEST(RERecord, LayoutByVersion) {
  EXPECT_EQ(RELayoutForVersion("014v"), tRELayout::Current);
  EXPECT_EQ(RELayoutForVersion("014u"), tRELayout::Old);
}

TEST(RERecord, FieldRules) {
  std::string b = ValidRE();
  b[41] = 0x05;
  b[42] = static_cast<char>(0x80);  // 0x8005
  b[51] = static_cast<char>(0x80);  // ratio switch with 10 000 000
  const uint32_t r = 0x80000000u | 10000000u;
  std::memcpy(&b[51], &r, 4);
  b[29] = 0x0A;
  b[61] = static_cast<char>(2550 & 0xFF);
  b[62] = static_cast<char>(2550 >> 8);
  b[63] = 'X';
  b[64] = '\0';
  tREDecodedValues v;
  tRECodecContext ctx;
  ctx.CoverageNumber57 = 250000;
  ASSERT_TRUE(REDecodeValues(b, v, ctx));
  EXPECT_EQ(v.Flag41, 0);
  EXPECT_EQ(v.Value41, 1000);
  EXPECT_EQ(v.RatioSwitch, 1);
  EXPECT_DOUBLE_EQ(v.CededRatio, 1.0);
  EXPECT_EQ(v.CededAmount, 250000);  // the coverage amount times the ratio
  EXPECT_EQ(v.TypeLetter1, 'F');
  EXPECT_EQ(v.TypeLetter2, 'A');
  EXPECT_EQ(v.Amount61, 2550);
  EXPECT_EQ(v.Text63.substr(0, 2), "X ");  // NUL read as a blank
  EXPECT_EQ(v.Key.CessionNumber, 2);
  EXPECT_EQ(v.CedingCompanyCode, "AB");
  EXPECT_EQ(v.TreatyKey, "No TY Key ");
  EXPECT_EQ(v.Date47, 20030105);

  // Written back the values stay; 0x8005 and the type byte keep their bytes.
  std::string out = b;
  ASSERT_TRUE(REEncodeValues(v, out, ctx));
  EXPECT_EQ(out.substr(41, 2), b.substr(41, 2));
  EXPECT_EQ(out[29], 0x0A);
  EXPECT_EQ(U32(out, 51), r);
  EXPECT_EQ(out[64], ' ');

  // Changed values are written by the rules.
  v.TypeLetter1 = 'F';
  v.TypeLetter2 = '?';  // letter 2 '?' becomes letter 1
  v.Value41 = 7;
  v.Flag41 = 0;
  v.RatioSwitch = 0;
  v.CededAmount = 123456;
  v.Status[0] = 0;
  v.Date47 = 20030231;  // normalised
  out[29] = static_cast<char>(0xC0 | 0x0A);
  ASSERT_TRUE(REEncodeValues(v, out, ctx));
  EXPECT_EQ(static_cast<uint8_t>(out[29]), 0xC0 | (2 << 3) | 2);  // bits 6-7 left as they were
  EXPECT_EQ(static_cast<uint8_t>(out[41]) | static_cast<uint8_t>(out[42]) << 8, 0x8007);
  EXPECT_EQ(U32(out, 51), 123456u);
  EXPECT_EQ(out[30], 1);  // status 0 is written as 1
  EXPECT_EQ(v.Status[0], 1);
  EXPECT_EQ(U32(out, 47), 20030228u);
  EXPECT_EQ(v.Date47, 20030228);

  EXPECT_EQ(RETypeCode('A'), 1);
  EXPECT_EQ(RETypeCode('R'), 4);
  EXPECT_EQ(RETypeCode('Z'), 7);
  EXPECT_EQ(RETypeLetter(5), '?');
}

TEST(RERecord, AmountAndRatioWrites) {
  std::string b = ValidRE();
  tREDecodedValues v;
  tRECodecContext ctx;
  ASSERT_TRUE(REDecodeValues(b, v, ctx));
  v.Amount61 = 2550;  // 25.50
  v.RatioSwitch = 1;
  v.CededRatio = 0.125;
  ASSERT_TRUE(REEncodeValues(v, b, ctx));
  EXPECT_EQ(static_cast<uint8_t>(b[61]) | static_cast<uint8_t>(b[62]) << 8, 2550);
  EXPECT_EQ(U32(b, 51), 0x80000000u | 1250000u);
  tREDecodedValues back;
  ASSERT_TRUE(REDecodeValues(b, back, ctx));
  EXPECT_EQ(back.Amount61, 2550);

  const std::string before = b;
  for (auto set : {+[](tREDecodedValues& x) { x.Amount61 = 70000; },
                   +[](tREDecodedValues& x) { x.CededRatio = 300.0; },
                   +[](tREDecodedValues& x) {
                     x.RatioSwitch = 0;
                     x.CededAmount = -5;
                   },
                   +[](tREDecodedValues& x) { x.Value41 = 40000; }}) {
    tREDecodedValues bad = v;
    set(bad);
    EXPECT_FALSE(REEncodeValues(bad, b, ctx));
    EXPECT_EQ(b, before);
  }
}

TEST(RERecord, Status11Code) {
  std::string b = ValidRE();
  b[30] = 11;
  tREDecodedValues v;
  tRECodecContext ctx;
  ctx.PolicyNumber35 = 0x4443;  // "CD"
  ASSERT_TRUE(REDecodeValues(b, v, ctx));
  EXPECT_EQ(v.CedingCompanyCode, "CD");
  std::string out = b;
  ASSERT_TRUE(REEncodeValues(v, out, ctx));
  EXPECT_EQ(out.substr(27, 2), "AB");  // unchanged: the stored code stays
  ctx.Status11WriteCode = 0x4645;
  ASSERT_TRUE(REEncodeValues(v, out, ctx));
  EXPECT_EQ(out.substr(27, 2), "EF");
}

TEST(RERecord, OldFilesAreReadButNotWritten) {
  std::string b(76, '\0');
  std::memcpy(&b[0], "POL0000001C3", 12);  // rider 12, cession 3
  b[15] = 0;
  b[14] = 0x0A;
  b[25] = 0x05;
  b[26] = static_cast<char>(0x80);
  b[43] = static_cast<char>(0xFC);
  b[44] = static_cast<char>(0x85);
  b[45] = 10;
  tREDecodedValues v;
  tRECodecContext ctx;
  ctx.Version = "014u";
  ASSERT_TRUE(REDecodeRecord(b, v, ctx));
  EXPECT_EQ(v.Key.RiderNumber, 12);
  EXPECT_EQ(v.Key.CessionNumber, 3);
  EXPECT_EQ(v.Status[0], 1);  // 0 read as 1
  EXPECT_EQ(v.TypeLetter1, 'F');
  EXPECT_EQ(v.Value41, 1000);
  for (uint8_t f : v.Flags59) EXPECT_EQ(f, 1);
  EXPECT_EQ(v.Flag60, 0);
  EXPECT_EQ(v.Value60, 5);
  EXPECT_EQ(v.Amount61, 10);

  // The one encoder writes 212 bytes: an old file's 76-byte slot is refused.
  std::string out = b;
  EXPECT_FALSE(REEncodeRecord(v, out, ctx));
  EXPECT_EQ(out, b);
  ctx.Version = "015a";
  ctx.RecordLength = 76;
  EXPECT_FALSE(REEncodeValues(v, out, ctx));
  EXPECT_EQ(out, b);
}

TEST(RERecord, CurrentImagesReadAndWrittenUnchanged) {
  Images gen(20240621);
  for (int i = 0; i < 5000; ++i) {
    const std::string b = gen.RE();
    tREDecodedValues v;
    tRECodecContext ctx;
    ctx.CoverageNumber57 = static_cast<int32_t>(gen.Next());
    ASSERT_TRUE(REDecodeRecord(b, v, ctx));
    std::string out = b;
    ASSERT_TRUE(REEncodeRecord(v, out, ctx));
    ASSERT_EQ(FirstDifference(out, b), -1) << "image " << i;
  }
}

TEST(RERecord, OldImagesDecode) {
  Images gen(20240622);
  for (int i = 0; i < 1000; ++i) {
    const std::string b = gen.REOld();
    tREDecodedValues v;
    tRECodecContext ctx;
    ctx.Version = "010n";
    ASSERT_TRUE(REDecodeRecord(b, v, ctx));
    ASSERT_LT(v.Key.RiderNumber, 62);
    ASSERT_LT(v.Key.CessionNumber, 62);
  }
}

// The cession's treaty key survives a write and a read; a record written
// without one keeps NULs in its spare bytes and reads as the placeholder.
TEST(RERecord, TreatyKeyKeptInTheSpareBytes) {
  struct Case {
    std::string key;       // as set in the working record
    std::string stored;    // bytes 91-99 after the write
    std::string readBack;  // the working key after reading again
  };
  const std::vector<Case> cases = {
      {"RNW01AB01", "RNW01AB01", "RNW01AB01 "},
      {"No TY Key ", std::string(9, '\0'), "No TY Key "},
      {"         ", std::string(9, '\0'), "No TY Key "},
  };
  for (const Case& c : cases) {
    std::string b = ValidRE();
    tREDecodedValues v;
    tRECodecContext ctx;
    ASSERT_TRUE(REDecodeValues(b, v, ctx));
    EXPECT_EQ(v.TreatyKey, "No TY Key ");
    v.TreatyKey = c.key;
    std::string out = b;
    ASSERT_TRUE(REEncodeValues(v, out, ctx)) << c.key;
    EXPECT_EQ(out.substr(91, 9), c.stored) << c.key;
    EXPECT_EQ(out.substr(100), b.substr(100)) << c.key;
    tREDecodedValues again;
    ASSERT_TRUE(REDecodeValues(out, again, ctx));
    EXPECT_EQ(again.TreatyKey, c.readBack) << c.key;
  }
  // A real key replaced by the placeholder is cleared, not left behind.
  std::string b = ValidRE();
  b.replace(91, 9, "RNW01AB01");
  tREDecodedValues v;
  tRECodecContext ctx;
  ASSERT_TRUE(REDecodeValues(b, v, ctx));
  v.TreatyKey = "No TY Key ";
  ASSERT_TRUE(REEncodeValues(v, b, ctx));
  EXPECT_EQ(b.substr(91, 9), std::string(9, '\0'));
}

// The encoder writes over the record as read: a record of another cession
// written with these values keeps only what the layout does not hold (the
// spare bytes, the change stamp, the bits kept from the record as read),
// and reads back as the values.
TEST(RERecord, EncodeOverAnotherRecordReadsBackAsTheValues) {
  Images gen(20261220);
  for (int i = 0; i < 500; ++i) {
    const std::string b = gen.RE();
    tREDecodedValues v;
    tRECodecContext ctx;
    ASSERT_TRUE(REDecodeRecord(b, v, ctx));
    std::string other = gen.RE();
    const std::string otherAsRead = other;
    ASSERT_TRUE(REEncodeRecord(v, other, ctx));
    ASSERT_EQ(other.size(), otherAsRead.size());
    // The stamp and the unused spare bytes after the treaty key are the other record's.
    EXPECT_EQ(other.substr(100), otherAsRead.substr(100)) << "image " << i;
    tREDecodedValues back;
    ASSERT_TRUE(REDecodeRecord(other, back, ctx));
    back.ChangeStamp = v.ChangeStamp;
    if (v.TypeLetter2 == '?') back.TypeLetter2 = '?';
    EXPECT_EQ(back, v) << "image " << i;
    // Written again over itself: unchanged.
    std::string again = other;
    ASSERT_TRUE(REEncodeRecord(back, again, ctx));
    EXPECT_EQ(FirstDifference(again, other), -1) << "image " << i;
  }
}

// The field-by-field copy gives a record equal to its source, whatever the
// target held before.
TEST(RERecord, FieldCopiesEqualTheirSource) {
  Images gen(20261221);
  tREDecodedValues held;
  for (int i = 0; i < 500; ++i) {
    tREDecodedValues from;
    tRECodecContext ctx;
    ASSERT_TRUE(REDecodeRecord(gen.RE(), from, ctx));
    from.Key.StoredKey = std::string(static_cast<size_t>(i % 40), 'K');
    from.CedingCompanyCode = std::to_string(i % 100);
    CopyREDecodedValues(held, from);
    ASSERT_EQ(held, from) << "image " << i;
    tREDecodedValues fresh;
    CopyREDecodedValues(fresh, from);
    ASSERT_EQ(fresh, from) << "image " << i;
    CopyREDecodedValues(from, from);
    ASSERT_EQ(from, held) << "image " << i;
  }
}

// The date at 47 is written clamped, as ClampDate gives it, for dates of
// every kind: none, ordinary, month ends, the range's edges and outside it,
// months and days out of their ranges.
TEST(RERecord, DateWrittenClampedAsClampDateGivesIt) {
  const int32_t dates[] = {0,        20240131, 20240128, 20240229, 20230229, 20240231, 20240431, 20241301,
                           20240100, 20240001, 19000001, 19000101, 19000100, 18991231, 21000000, 20991299,
                           21000001, -20240101, 99991231, 20240132, 20241231, 20240701};
  for (int32_t date : dates) {
    SCOPED_TRACE(date);
    tREDecodedValues v;
    tRECodecContext ctx;
    std::string image = ValidRE();
    ASSERT_TRUE(REDecodeValues(image, v, ctx));
    v.Date47 = date;
    ASSERT_TRUE(REEncodeValues(v, image, ctx));
    EXPECT_EQ(v.Date47, ClampDate(date));
    EXPECT_EQ(U32(image, 47), static_cast<uint32_t>(ClampDate(date)));
  }
}

// The ceding code written over a record: kept as stored when the values'
// code is those two characters (a stored code read from the context for
// statuses 11 and 12), else the values' code written blank-filled or cut to
// two; statuses 11 and 12 with a code to write take that one. Each case
// against the rule told as text compared with text.
TEST(RERecord, CedingCodeKeptOrWritten) {
  struct Case {
    const char* stored;  // bytes 27-28
    uint8_t status;      // byte 30 and the values' status
    const char* code;    // the values' code
    bool fromContext;    // the context's policy number ("CD") for statuses 11 and 12
    bool writeCode;      // the context's code to write ("EF")
  } cases[] = {
      {"AB", 10, "AB", false, false}, {"AB", 10, "AC", false, false}, {"AB", 10, "BB", false, false},
      {"AB", 10, "A", false, false},  {"A ", 10, "A", false, false},  {"AB", 10, "", false, false},
      {"AB", 10, "ABC", false, false}, {"\0\0", 10, "", false, false}, {"A\0", 10, "A", false, false},
      {"AB", 11, "CD", true, false},  {"AB", 11, "AB", true, false},  {"AB", 12, "CD", true, false},
      {"AB", 11, "AB", false, false}, {"AB", 11, "CD", true, true},   {"AB", 12, "XY", false, true},
      {"AB", 10, "CD", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored, 2) + "/" + std::to_string(c.status) + "/" + c.code);
    std::string image = ValidRE();
    std::memcpy(&image[27], c.stored, 2);
    image[30] = static_cast<char>(c.status);
    tRECodecContext ctx;
    if (c.fromContext) ctx.PolicyNumber35 = 0x4443;  // "CD"
    if (c.writeCode) ctx.Status11WriteCode = 0x4645;  // "EF"
    tREDecodedValues v;
    ASSERT_TRUE(REDecodeValues(image, v, ctx));
    v.CedingCompanyCode = c.code;
    std::string expected = image;
    const bool status11 = c.status == 11 || c.status == 12;
    const std::string oldCode = status11 && c.fromContext ? std::string("CD") : std::string(c.stored, 2);
    if (status11 && c.writeCode) {
      expected.replace(27, 2, "EF");
    } else if (std::string_view(oldCode) != std::string_view(c.code)) {
      std::string written = std::string(c.code).substr(0, 2);
      written.resize(2, ' ');
      expected.replace(27, 2, written);
    }
    ASSERT_TRUE(REEncodeValues(v, image, ctx));
    EXPECT_EQ(image.substr(27, 2), expected.substr(27, 2));
  }
}

// A record decoded into values that held anything (texts of other lengths,
// another record's values, new values) gives the values a decode into new
// ones gives, for records of every kind the decode treats apart: a treaty
// key or its placeholder (NULs or blanks), NULs in the text, the ceding code
// of the context for statuses 11 and 12, keys of each length.
TEST(RERecord, DecodeOverAnyValuesIsADecodeIntoNewOnes) {
  using tSetUp = void (*)(std::string& image, tRECodecContext& ctx);
  struct Case {
    const char* name;
    tSetUp setUp;
  } cases[] = {
      {"as made", [](std::string&, tRECodecContext&) {}},
      {"treaty key", [](std::string& b, tRECodecContext&) { std::memcpy(&b[91], "TY0000042", 9); }},
      {"treaty key with a NUL", [](std::string& b, tRECodecContext&) { std::memcpy(&b[91], "TY\0\0\0\0\0\0Z", 9); }},
      {"treaty key blank", [](std::string& b, tRECodecContext&) { std::memset(&b[91], ' ', 9); }},
      {"text with NULs", [](std::string& b, tRECodecContext&) { std::memcpy(&b[63], "AB\0\0CD\0", 7); }},
      {"text all NULs", [](std::string& b, tRECodecContext&) { std::memset(&b[63], 0, 25); }},
      {"status 11, the context's code",
       [](std::string& b, tRECodecContext& ctx) {
         b[30] = 11;
         ctx.PolicyNumber35 = 0x4443;
       }},
      {"status 12 without the context's code", [](std::string& b, tRECodecContext&) { b[30] = 12; }},
      {"short key", [](std::string&, tRECodecContext& ctx) { ctx.KeyLength = 12; }},
      {"key of one", [](std::string&, tRECodecContext& ctx) { ctx.KeyLength = 1; }},
      {"key longer than stored", [](std::string&, tRECodecContext& ctx) { ctx.KeyLength = 40; }},
  };
  tREDecodedValues other;
  {
    tRECodecContext ctx;
    std::string image = ValidRE();
    std::memcpy(&image[91], "TY0000077", 9);
    ASSERT_TRUE(REDecodeValues(image, other, ctx));
  }
  tREDecodedValues junk;
  junk.Key.StoredKey.assign(40, 'K');
  junk.Key.PolicyNumber = "A POLICY NUMBER";
  junk.Key.KeyText = "A READABLE KEY";
  junk.Key.KeySuffix.Form1 = "F1X";
  junk.CedingCompanyCode = "ABCDE";
  junk.Text63.assign(60, 'T');
  junk.TreatyKey = "T";
  junk.Status = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  junk.CededRatio = 0.5;
  junk.ChangeStamp.fill(0x33);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = ValidRE();
    tRECodecContext ctx;
    c.setUp(image, ctx);
    tREDecodedValues fresh;
    tRECodecContext freshContext = ctx;
    ASSERT_TRUE(REDecodeValues(image, fresh, freshContext));
    for (const tREDecodedValues* start : {&other, &junk, &fresh}) {
      tREDecodedValues v = *start;
      tRECodecContext context = ctx;
      ASSERT_TRUE(REDecodeValues(image, v, context));
      EXPECT_TRUE(v == fresh);
      EXPECT_EQ(v.TreatyKey, fresh.TreatyKey);
      EXPECT_EQ(v.Text63, fresh.Text63);
      EXPECT_EQ(v.Key.StoredKey, fresh.Key.StoredKey);
    }
  }
}
