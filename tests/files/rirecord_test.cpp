// Coverage (RI) records: byte rules of both layouts and unchanged
// read-then-write.
#include "files/rirecord.h"
#include "files/rerecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "inforce_images.h"

using inforcetest::FirstDifference;
using inforcetest::Images;

namespace {

// A current-layout image that decodes without error: a blank-padded key, three blank texts and
// zeros elsewhere, so each test changes just the bytes it is about.
std::string ValidRI() {
  std::string b(258, '\0');
  std::memcpy(&b[0], "POL0000001                ", 26);
  // Must follow the copy above, which also puts a blank in byte 25. The stored number is one more
  // than the decoded one.
  b[25] = 1;  // rider 0
  for (size_t i = 84; i < 229; ++i) b[i] = ' ';
  return b;
}

// 014r is the highest version that still selects the old layout; a default context selects the
// current one.
tRICodecContext OldRIContext() {
  tRICodecContext c;
  c.Version = "014r";
  return c;
}

}  // namespace

TEST(RIRecord, LayoutByVersion) {
  EXPECT_EQ(RILayoutForVersion("014s"), tRILayout::Current);
  EXPECT_EQ(RILayoutForVersion("014r"), tRILayout::Old);
}

// The codecs' version test answers as VersionAbove does, over versions
// short, long, blank-padded, of high bytes and next to each bound; the RI
// and RE layouts follow it.
TEST(RIRecord, FourCharacterVersionTestIsVersionAbove) {
  // The last but one entry is built with an explicit length because a plain literal would end at
  // its NUL.
  const std::string versions[] = {"",     "0",     "014",   "014 ",  "014r", "014r ", "014rz", "014s", "014t",
                                  "014u", "014u!", "014v",  "014R",  "014U", "015",   "015a",  "0140", "1",
                                  "999z", "\xff",  "014\xff", "\x7f\x80\xff ", std::string("014\0", 4), " 14u"};
  const char* bounds[] = {"014r", "014u", "014z", "0000", "\xff\xff\xff\xff"};
  for (const std::string& v : versions)
    for (const char* bound : bounds) {
      // Room for four characters and the terminating NUL; each bound is exactly four characters
      // long, so copying five bytes stays inside the literal.
      char than[5];
      std::memcpy(than, bound, 5);
      EXPECT_EQ(inforce::VersionAboveFour(v, than), VersionAbove(v, bound)) << "[" << v << "] " << bound;
    }
  for (const std::string& v : versions) {
    // The two record types change layout at different versions: for 014s the RI layout is already
    // current while the RE layout is still old.
    EXPECT_EQ(RILayoutForVersion(v) == tRILayout::Current, VersionAbove(v, "014r")) << v;
    EXPECT_EQ(RELayoutForVersion(v) == tRELayout::Current, VersionAbove(v, "014u")) << v;
  }
}

TEST(RIRecord, Byte45) {
  // Bits 0-1 hold the value, bits 2-3 flag 1, bits 4-5 the letter's code and bits 6-7 flag 3. Flag
  // 2 is bit 3 read a second time, so it is set whenever flag 1 is 2 or 3. For example 0x23 is 00
  // 10 00 11: value 3, letter code 2 ('X'), flags zero.
  struct {
    uint8_t byte;
    uint8_t value, flag1, flag2, flag3;
    char letter;
  } cases[] = {
      {0x14, 0, 1, 0, 0, 'L'},
      {0x18, 0, 2, 1, 0, 'L'},  // bits 2-3 read together as flag 1
      {0x0C, 0, 3, 1, 0, 'N'},
      {0xC0, 0, 0, 0, 3, 'N'},
      {0x23, 3, 0, 0, 0, 'X'},
      {0x70, 0, 0, 0, 1, '?'},
  };
  for (auto& c : cases) {
    std::string b = ValidRI();
    b[45] = static_cast<char>(c.byte);
    tRIDecodedValues v;
    tRICodecContext ctx;
    ASSERT_TRUE(RIDecodeValues(b, v, ctx));
    EXPECT_EQ(v.Value45, c.value) << int(c.byte);
    EXPECT_EQ(v.Flag1, c.flag1) << int(c.byte);
    EXPECT_EQ(v.Flag2, c.flag2) << int(c.byte);
    EXPECT_EQ(v.Flag3, c.flag3) << int(c.byte);
    EXPECT_EQ(v.Letter, c.letter) << int(c.byte);
    std::string out = b;
    ASSERT_TRUE(RIEncodeValues(v, out, ctx));
    EXPECT_EQ(static_cast<uint8_t>(out[45]), c.byte);  // the same byte again
  }
  EXPECT_EQ(RILetterCode('L'), 1);
  EXPECT_EQ(RILetterCode('N'), 0);
  EXPECT_EQ(RILetterCode('X'), 2);
  // A letter other than L, N and X gets code 3, which is the code that decodes as '?'; that is how
  // 0x70 above survives a read and a write.
  EXPECT_EQ(RILetterCode('Q'), 3);
}

TEST(RIRecord, AmountsInCents) {
  std::string b = ValidRI();
  // Low byte first: 12345 is 0x3039, so byte 76 gets 0x39 and byte 77 gets 0x30.
  b[76] = static_cast<char>(12345 & 0xFF);
  b[77] = static_cast<char>(12345 >> 8);
  // Bytes 65-66 are a signed 16-bit number: 0xFFFE reads as -2, where the unsigned field at 76
  // would give 65534.
  b[65] = static_cast<char>(0xFE);  // -2 cents
  b[66] = static_cast<char>(0xFF);
  tRIDecodedValues v;
  tRICodecContext ctx;
  ASSERT_TRUE(RIDecodeValues(b, v, ctx));
  EXPECT_EQ(v.Amount76, 12345);  // 123.45
  EXPECT_EQ(v.Amount65, -2);
  v.Amount76 = 2550;
  std::string out = b;
  ASSERT_TRUE(RIEncodeValues(v, out, ctx));
  EXPECT_EQ(static_cast<uint8_t>(out[76]) | static_cast<uint8_t>(out[77]) << 8, 2550);

  // Amounts that do not fit their fields are refused, the image unchanged.
  const std::string before = out;
  // One value past the range of each kind of field: above 65535, negative in an unsigned field,
  // above 32767, above 2147483647, and a date whose month is 16. The unary plus turns each lambda
  // into a plain function pointer, giving the list the single element type the loop needs.
  for (auto set : {+[](tRIDecodedValues& x) { x.Amount76 = 65536; }, +[](tRIDecodedValues& x) { x.Amount79 = -1; },
                   +[](tRIDecodedValues& x) { x.Amount65 = 40000; },
                   +[](tRIDecodedValues& x) { x.Amount61 = 3000000000LL; },
                   +[](tRIDecodedValues& x) { x.Date50 = 20031305 + 300; }}) {
    // Starting again from the good values leaves one bad field per case, so a refusal can only
    // come from that field.
    tRIDecodedValues bad = v;
    set(bad);
    EXPECT_FALSE(RIEncodeValues(bad, out, ctx));
    EXPECT_EQ(out, before);
  }
}

TEST(RIRecord, TwoBitCodes) {
  uint8_t byte = 0xFF;
  // The arguments are code, byte and lowest bit. 0xFF with code 2 at bits 4-5 goes from 11 11 11
  // 11 to 11 10 11 11.
  SetTwoBitCode(2, byte, 4);
  EXPECT_EQ(byte, 0xEF);  // the other six bits unchanged
  SetTwoBitCode(0, byte, 6);
  EXPECT_EQ(byte, 0x2F);
  SetTwoBitCode(9, byte, 0);  // not a code: left as it was
  EXPECT_EQ(byte, 0x2F);
  EXPECT_EQ(GetTwoBitCode(0x2F, 4), 2);

  std::string b = ValidRI();
  // The pairs are listed from the high bits down: code 1 sits in bits 6-7 and code 5 in bits 0-1.
  b[82] = static_cast<char>(0b11'10'01'00);  // codes 1, 3, 9, 5
  b[83] = static_cast<char>(0b00'01'10'11);  // codes 2, 4, 6, 7
  tRIDecodedValues v;
  tRICodecContext ctx;
  ASSERT_TRUE(RIDecodeValues(b, v, ctx));
  EXPECT_EQ(v.Codes[1], 3);
  EXPECT_EQ(v.Codes[3], 2);
  EXPECT_EQ(v.Codes[9], 1);
  EXPECT_EQ(v.Codes[5], 0);
  EXPECT_EQ(v.Codes[2], 0);
  EXPECT_EQ(v.Codes[7], 3);
  // Unlike an amount out of range, this does not make the encode fail. Code 3 keeps its 10 from
  // the image while code 5 changes from 00 to 10.
  v.Codes[3] = 7;  // not a code: its bits stay as read
  v.Codes[5] = 2;
  std::string out = b;
  ASSERT_TRUE(RIEncodeValues(v, out, ctx));
  EXPECT_EQ(static_cast<uint8_t>(out[82]), 0b11'10'01'10);
}

TEST(RIRecord, RiderNumberAndTexts) {
  std::string b = ValidRI();
  b[25] = 4;
  std::memcpy(&b[84], "   COVER TEXT", 13);
  std::memcpy(&b[134], "not decoded", 11);
  tRIDecodedValues v;
  tRICodecContext ctx;
  ASSERT_TRUE(RIDecodeValues(b, v, ctx));
  EXPECT_EQ(v.Key.RiderNumber, 3);
  EXPECT_EQ(v.Text84, "COVER TEXT");
  std::string out = b;
  ASSERT_TRUE(RIEncodeValues(v, out, ctx));
  // An image whose text has leading blanks therefore does not come back byte for byte.
  EXPECT_EQ(out.substr(84, 13), "COVER TEXT   ");  // trimmed and left-aligned
  EXPECT_EQ(out.substr(134, 11), "not decoded");  // texts carried through a read and a write
  b[25] = 1;
  ASSERT_TRUE(RIDecodeValues(b, v, ctx));
  EXPECT_EQ(v.Key.RiderNumber, 0);
}

TEST(RIRecord, StatusFlagsFromThePolicyDates) {
  // Static because the lambda below captures nothing and can still reach these.
  static int32_t seen1 = 0, seen2 = 0;
  const tInforceServices saved = InforceServices;
  // The stub copies the stored flags first, so entry 0 keeps the 63 of byte 39, then marks entry 6
  // to show that its output is what the decode returns.
  InforceServices.SetTransactionFlags = [](const tFlagGroup& s, tFlagGroup& out, int32_t d1, int32_t d2) {
    out = s;
    out[6] = 1;
    seen1 = d1;
    seen2 = d2;
  };
  std::string b = ValidRI();
  b[39] = 63;
  tRIDecodedValues v;
  tRICodecContext ctx;
  // The two dates differ so that passing them in the wrong order would show.
  ctx.PolicyDate1 = 20030105;
  ctx.PolicyDate2 = 20040105;
  ASSERT_TRUE(RIDecodeValues(b, v, ctx));
  EXPECT_EQ(v.Status[0], 63);
  EXPECT_EQ(v.Status[6], 1);
  EXPECT_EQ(seen1, 20030105);
  EXPECT_EQ(seen2, 20040105);
  InforceServices = saved;
}

TEST(RIRecord, RecordLengthIsRespected) {
  std::string b = ValidRI();
  tRIDecodedValues v;
  tRICodecContext ctx;
  ASSERT_TRUE(RIDecodeValues(b, v, ctx));
  // The image still has 258 bytes; the declared length alone makes the encode refuse, and it must
  // do so before touching the image.
  ctx.RecordLength = 94;
  const std::string before = b;
  EXPECT_FALSE(RIEncodeValues(v, b, ctx));
  EXPECT_EQ(b, before);
  EXPECT_FALSE(RIDecodeValues(std::string(94, '\0'), v, ctx));
}

TEST(RIRecord, OldFlagsCodesAndLetterAreKept) {
  std::string b(94, '\0');
  // In the old key the rider is the digit after the policy number, here 3, with no offset of one.
  std::memcpy(&b[0], "POL00000013", 11);
  b[29] = 9;                                  // bytes A and B
  // The byte is 0xCE, or 11 00 11 10. Bits 4-5 are clear here because the old layout takes the
  // letter from byte 45, where 0x20 gives code 2, 'X'.
  b[30] = static_cast<char>(0xC0 | 0x0C | 2);  // flag 3 = 3, flags 1 and 2, value 2
  b[35] = static_cast<char>(0b01'10'11'00);    // codes 2, 4, 6, 7
  b[45] = static_cast<char>(0x20);             // the letter's bits inside the number at 43
  // Same order as byte 82 of the current layout: code 1 is 3 and code 5 is 1.
  b[65] = static_cast<char>(0b11'00'00'01);
  tRIDecodedValues v;
  auto ctx = OldRIContext();
  ASSERT_TRUE(RIDecodeOldValues(b, v, ctx));
  EXPECT_EQ(v.Key.RiderNumber, 3);
  // Both values come from the single byte 29, and the write must give that byte back.
  EXPECT_EQ(v.ByteA, 9);
  EXPECT_EQ(v.ByteB, 9);
  EXPECT_EQ(v.Value45, 2);
  EXPECT_EQ(v.Flag1, 3);
  EXPECT_EQ(v.Flag2, 1);
  EXPECT_EQ(v.Flag3, 3);
  EXPECT_EQ(v.Codes[2], 1);
  EXPECT_EQ(v.Codes[4], 2);
  EXPECT_EQ(v.Codes[6], 3);
  EXPECT_EQ(v.Codes[7], 0);
  EXPECT_EQ(v.Codes[1], 3);
  EXPECT_EQ(v.Codes[5], 1);
  EXPECT_EQ(v.Letter, 'X');
  std::string out = b;
  ASSERT_TRUE(RIEncodeOldValues(v, out, ctx));
  EXPECT_EQ(FirstDifference(out, b), -1);
  ASSERT_TRUE(RIDecodeOldValues(out, v, ctx));
  EXPECT_EQ(v.Flag3, 3);
  EXPECT_EQ(v.Codes[6], 3);
}

TEST(RIRecord, CurrentImagesReadAndWrittenUnchanged) {
  Images gen(20240611);
  for (int i = 0; i < 5000; ++i) {
    const std::string b = gen.RI();
    tRIDecodedValues v;
    tRICodecContext ctx;
    ASSERT_TRUE(RIDecodeRecord(b, v, ctx));
    // The encode works over a copy of the image it was read from, and FirstDifference gives -1
    // when the two are equal.
    std::string out = b;
    ASSERT_TRUE(RIEncodeRecord(v, out, ctx));
    ASSERT_EQ(FirstDifference(out, b), -1) << "image " << i;
  }
}

TEST(RIRecord, OldImagesReadAndWrittenUnchanged) {
  Images gen(20240612);
  for (int i = 0; i < 5000; ++i) {
    const std::string b = gen.RIOld();
    tRIDecodedValues v;
    auto ctx = OldRIContext();
    ASSERT_TRUE(RIDecodeRecord(b, v, ctx));
    std::string out = b;
    ASSERT_TRUE(RIEncodeRecord(v, out, ctx));
    ASSERT_EQ(FirstDifference(out, b), -1) << "image " << i;
  }
}

// A record that is not yet stored (no image, or one shorter than the
// layout) is written from the values alone: zero change stamp and zero
// bytes 229-230, whatever the shorter image held.
TEST(RIRecord, EncodeOverAShorterImageWritesTheValuesAlone) {
  Images gen(20261218);
  for (int i = 0; i < 200; ++i) {
    const std::string b = gen.RI();
    tRIDecodedValues v;
    tRICodecContext ctx;
    ASSERT_TRUE(RIDecodeRecord(b, v, ctx));
    std::string fromNothing;
    ASSERT_TRUE(RIEncodeRecord(v, fromNothing, ctx));
    ASSERT_EQ(fromNothing.size(), kRIRecordLength);
    // Nearly empty, partly filled and one byte short: even the last counts as no stored image.
    for (const size_t shorter : {size_t{1}, size_t{100}, kRIRecordLength - 1}) {
      std::string out = gen.RI().substr(0, shorter);
      // Setting these bits makes each byte nonzero, so a byte left over from the short image
      // cannot pass for the zeros expected.
      for (char& c : out) c = static_cast<char>(c | 0x41);
      ASSERT_TRUE(RIEncodeRecord(v, out, ctx));
      ASSERT_EQ(FirstDifference(out, fromNothing), -1) << "image " << i << ", " << shorter << " bytes";
    }
    EXPECT_EQ(fromNothing.substr(229), std::string(2 + kChangeStampLength, '\0'));
    // Bytes beyond the layout stay as they were.
    std::string longer = b + "TAIL";
    // Here the image is long enough, so its bytes 229-230 and change stamp are kept rather than
    // zeroed.
    ASSERT_TRUE(RIEncodeRecord(v, longer, ctx));
    ASSERT_EQ(FirstDifference(longer, b + "TAIL"), -1) << "image " << i;
  }
}

// The field-by-field copy gives a record equal to its source, whatever the
// target held before.
TEST(RIRecord, FieldCopiesEqualTheirSource) {
  Images gen(20261219);
  // Declared outside the loop on purpose: each copy lands on the values of the round before.
  tRIDecodedValues held;
  for (int i = 0; i < 500; ++i) {
    tRIDecodedValues from;
    // Rounds 0, 5, 10 and so on use the old layout; the image chosen on the next line must follow
    // the same condition as the context.
    tRICodecContext ctx = i % 5 ? tRICodecContext{} : OldRIContext();
    ASSERT_TRUE(RIDecodeRecord(i % 5 ? gen.RI() : gen.RIOld(), from, ctx)) << "image " << i;
    // Lengths run from 0 to 29 and start over, so the target's text must grow, shrink and become
    // empty.
    from.Key.PolicyNumber = std::string(static_cast<size_t>(i % 30), 'P');
    from.Key.KeySuffix.Form2 = std::to_string(i % 1000);
    CopyRIDecodedValues(held, from);
    ASSERT_EQ(held, from) << "image " << i;
    tRIDecodedValues fresh;
    CopyRIDecodedValues(fresh, from);
    ASSERT_EQ(fresh, from) << "image " << i;
    // Copying a record onto itself must leave it intact, so the copy may not clear its target
    // before reading the source.
    CopyRIDecodedValues(from, from);
    ASSERT_EQ(from, held) << "image " << i;
  }
}
