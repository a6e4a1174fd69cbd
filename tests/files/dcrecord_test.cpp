// Claim (DC) records: the claim key, the field rules and unchanged
// read-then-write.
#include "files/dcrecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "inforce_images.h"

using inforcetest::FirstDifference;
using inforcetest::Images;

namespace {

std::string ValidDC() {
  std::string b(700, '\0');
  std::memcpy(&b[0], "CLM0000001                  ", 28);
  b[25] = 3;  // C1 = 2
  b[26] = 7;  // C2 = 7
  b[27] = 1;  // C3 = 0
  for (size_t i = 28; i < 129; ++i) b[i] = ' ';
  for (size_t i = 129; i < 429; ++i) b[i] = ' ';
  for (size_t i = 577; i < 637; ++i) b[i] = ' ';
  // Created 15 Apr 2015, 13:07:09 (second, minute, hour, day, month-1, year-1900, weekday, hundredths).
  const uint8_t created[8] = {9, 7, 13, 15, 3, 115, 3, 0};
  std::memcpy(&b[673 + 3], created, 8);
  return b;
}

void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

TEST(DCRecord, KeyText) {
  // Default layout: C3 put in at 28, C2 at 27 (two digits), C1 at 26 (two
  // digits), the insured letter at 23 and the 5-bit number at 22 (two
  // characters, blank-filled); each insertion moves what follows.
  const std::string t = DCKeyText("ABC123", 5, 2, 4, 7, 3, tDCKeyLayout{});
  EXPECT_EQ(t, std::string("ABC123") + std::string(15, ' ') + " 5K  03074   ");
  const std::string plain = DCPackKey("ABC123", 5, 2, 4, 7, 3, tDCKeyLayout{}, nullptr);
  EXPECT_EQ(plain.size(), 28u);
  EXPECT_EQ(plain, t.substr(0, 28));
  const std::string encoded = DCPackKey("ABC123", 0, 0, 4, 7, 3, tDCKeyLayout{},
                                        [](const std::string& s) { return "#" + s; });
  EXPECT_EQ(encoded.substr(0, 7), "#ABC123");
}

TEST(DCRecord, FieldRules) {
  std::string b = ValidDC();
  Put32(b, 573, 0xC0000001u);
  Put32(b, 457, static_cast<uint32_t>(-1234));
  Put32(b, 469, static_cast<uint32_t>(-7));
  Put32(b, 445, 19990101);  // replaced by the stamp's creation date
  b[80] = static_cast<char>(200);
  std::memcpy(&b[28], "  LEAD", 6);
  tDCDecodedValues v;
  tDCCodecContext ctx;
  ASSERT_TRUE(DCDecodeValues(b, v, ctx));
  EXPECT_EQ(v.Flags573[0], 1);
  EXPECT_EQ(v.Flags573[1], 0);
  EXPECT_EQ(v.Values573[5], 3);
  EXPECT_EQ(v.Values573[0], 0);
  EXPECT_EQ(v.Amounts457[0], -1234);  // -12.34
  EXPECT_EQ(v.Value469, -7.0);
  EXPECT_EQ(v.CreationDate, 20150415);
  EXPECT_EQ(v.Number80, 200);
  EXPECT_EQ(v.C1, 2);
  EXPECT_EQ(v.C2, 7);
  EXPECT_EQ(v.C3, 0);
  EXPECT_EQ(v.Text28.substr(0, 6), "  LEAD");  // texts are held as stored

  v.Comments[1] = std::string(120, 'x');  // cut to 100 on writing
  v.Amounts457[1] = -1234;
  v.Value473 = 2.5;  // rounded half to even
  v.Flags573 = {0, 1, 0, 1};
  v.Values573 = {1, 0, 0, 0, 0, 2};
  std::string out = b;
  ASSERT_TRUE(DCEncodeValues(v, out, ctx));
  EXPECT_EQ(out.substr(229, 100), std::string(100, 'x'));
  EXPECT_EQ(out[329], ' ');
  EXPECT_EQ(out.substr(28, 6), "LEAD  ");  // trimmed on writing
  uint32_t stored = 0;
  std::memcpy(&stored, &out[461], 4);
  EXPECT_EQ(static_cast<int32_t>(stored), -1234);
  std::memcpy(&stored, &out[473], 4);
  EXPECT_EQ(stored, 2u);
  std::memcpy(&stored, &out[573], 4);
  EXPECT_EQ(stored, 0x8000000Au | (1u << 20));
  std::memcpy(&stored, &out[445], 4);
  EXPECT_EQ(stored, 20150415u);
  EXPECT_EQ(out.substr(673), b.substr(673));  // the change stamp as read

  const std::string before = out;
  for (auto set : {+[](tDCDecodedValues& x) { x.Number80 = 256; },
                   +[](tDCDecodedValues& x) { x.Amounts541[7] = 1LL << 40; },
                   +[](tDCDecodedValues& x) { x.Value469 = 1e12; }}) {
    tDCDecodedValues bad = v;
    set(bad);
    EXPECT_FALSE(DCEncodeValues(bad, out, ctx));
    EXPECT_EQ(out, before);
  }
}

TEST(DCRecord, CreationDateOfAnEmptyStamp) {
  std::string b = ValidDC();
  std::memset(&b[673], 0, 27);  // never stamped: day 0 of January 1900
  Put32(b, 445, 20010203);
  tDCDecodedValues v;
  tDCCodecContext ctx;
  ASSERT_TRUE(DCDecodeValues(b, v, ctx));
  EXPECT_EQ(v.CreationDate, 19000101);
}

TEST(DCRecord, KeyHooks) {
  std::string b = ValidDC();
  tDCDecodedValues v;
  tDCCodecContext ctx;
  ctx.UnpackKey = [](const std::string& stored, tDCDecodedValues& x) {
    x.KeyText = stored.substr(0, 10);
    x.KeySuffix.KeyByte13 = 1;
  };
  ctx.EncodeKey = [](const std::string& s) { return s; };
  ASSERT_TRUE(DCDecodeValues(b, v, ctx));
  EXPECT_EQ(v.PolicyNumber, "CLM0000001     ");
  EXPECT_EQ(v.KeySuffix.KeyByte13, 1);
  v.C1 = 4;
  std::string out = b;
  ASSERT_TRUE(DCEncodeValues(v, out, ctx));
  EXPECT_EQ(out.substr(0, 15), "CLM0000001     ");
  EXPECT_EQ(out.substr(22, 6), "0J  04");
}

TEST(DCRecord, ImagesReadAndWrittenUnchanged) {
  Images gen(20240631);
  for (int i = 0; i < 3000; ++i) {
    const std::string b = gen.DC();
    tDCDecodedValues v;
    tDCCodecContext ctx;
    ASSERT_TRUE(DCDecodeValues(b, v, ctx));
    std::string out = b;
    ASSERT_TRUE(DCEncodeValues(v, out, ctx));
    ASSERT_EQ(FirstDifference(out, b), -1) << "image " << i;
  }
}
