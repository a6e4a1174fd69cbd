// Record field codecs, flag groups, letter codes, key flags and six-bit packing.
#include "core/fieldcodecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/sixbit.h"

namespace {

// Puts one blank between bytes and none at either end, high nibble first, so the result can be
// compared directly with literals such as "28 A2 8A".
std::string Hex(const uint8_t* b, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

// The packed text laid out independently: ten 6-bit codes high bits first,
// then 4 bits, of which bit 3 is the lower-case flag.
std::string ReferencePack10(const std::string& text) {
  uint64_t v = 0;
  bool lower = false;
  for (size_t i = 0; i < 10; ++i) {
    // A text shorter than ten characters is filled out with blanks, so "XYZ" must pack as "XYZ"
    // followed by seven blanks.
    const char c = i < text.size() ? text[i] : ' ';
    lower = lower || (c >= 'a' && c <= 'z');
    v = v << 6 | CharToCode6(c);
  }
  // Ten codes fill 60 bits, and this shift makes room for the last four. Ten blanks, code 10
  // (001010) each, give 28 A2 8A 28 A2 8A 28 A0, whose final 0 is the empty flag nibble.
  v = v << 4 | (lower ? 8 : 0);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
  return Hex(b, 8);
}

TEST(SixBit, PackedTexts) {
  uint8_t b[8];
  PackText10("          ", b);
  EXPECT_EQ(Hex(b, 8), "28 A2 8A 28 A2 8A 28 A0");
  struct {
    const char* text;
    const char* back;
  } cases[] = {
      {"ABC-123   ", "ABC-123   "},
      {"abc-123   ", "abcm123   "},  // punctuation is lost under the lower-case flag
      {"Smith, J.", "Smithl Jn "},
      {"A[B]^_`{~", "A?B?????? "},
      {"XYZ", "XYZ       "},
      {"0123456789", "0123456789"},
      {"!/:@", "!/:@      "},
  };
  // Each text is checked twice: the bytes against the independent layout, then the text they
  // unpack to. The second may differ from the input because one flag serves all ten characters: in
  // "Smith, J." the comma shares its code with "l" and the full stop with "n", so both come back
  // as letters.
  for (const auto& c : cases) {
    PackText10(c.text, b);
    EXPECT_EQ(Hex(b, 8), ReferencePack10(c.text)) << c.text;
    EXPECT_EQ(UnpackText10(b), c.back) << c.text;
  }
}

TEST(SixBit, EveryCode) {
  for (uint8_t code = 0; code < 64; ++code) {
    const char plain = Code6ToChar(code, false);
    const char lower = Code6ToChar(code, true);
    // Without the flag, codes 59 to 62 come out as A to D, which have codes of their own, so the
    // round trip holds up to 58. With the flag it holds up to 62. Code 63 stands for characters
    // that cannot be packed.
    if (code <= 58) {
      EXPECT_EQ(CharToCode6(plain), code) << int(code);
    }
    if (code <= 62) {
      EXPECT_EQ(CharToCode6(lower), code) << int(code);
    }
  }
  EXPECT_EQ(Code6ToChar(63, false), '?');
  EXPECT_EQ(Code6ToChar(59, false), 'A');
  EXPECT_EQ(Code6ToChar(62, false), 'D');
  EXPECT_EQ(CharToCode6('\x01'), 63);
  EXPECT_EQ(CharToCode6('\xE9'), 63);
  // Four 6-bit codes fill exactly three bytes and leave no room for a flag, so the caller has to
  // supply it on unpacking. The same last code 62 reads as "z" with the flag and as "D" without
  // it.
  uint8_t b[3];
  Pack4Chars("    ", b);
  EXPECT_EQ(Hex(b, 3), "28 A2 8A");
  Pack4Chars("AB9z", b);
  EXPECT_EQ(Unpack4Chars(b, true), "AB9z");
  EXPECT_EQ(Unpack4Chars(b, false), "AB9D");
}

TEST(Fields, OptionalFields) {
  std::string image = "ABCDEFGHIJ";
  // Positions count from 1, so 0 is no field. In this ten-character image, two characters at 10
  // would run past the end, while two at 9 just fit. A field of no length may stand directly
  // behind the last character.
  EXPECT_EQ(FieldAt(image, 0, 1), nullptr);
  EXPECT_EQ(FieldAt(image, 10, 2), nullptr);
  EXPECT_EQ(FieldAt(image, 11, 0), image.data() + 10);
  ASSERT_NE(FieldAt(image, 9, 2), nullptr);
  EXPECT_EQ(GetFieldText(FieldAt(image, 3, 4), 4), "CDEF");
  // A null pointer stands for an absent field: reading gives an empty text, the caller's default
  // or zero, and writing does nothing.
  EXPECT_EQ(GetFieldText(nullptr, 4), "");
  EXPECT_EQ(GetFieldByte(nullptr, 7), 7);
  EXPECT_EQ(GetFieldByte(FieldAt(image, 1, 1), 7), 'A');
  PutFieldText(FieldAt(image, 1, 4), "xy", 4);
  EXPECT_EQ(image, "xy  EFGHIJ");
  PutFieldText(nullptr, "xy", 4);

  // Numbers lie low byte first, and the size code decides how much is read: code 0 takes FE as
  // 254, code 2 takes FE FF as 65534, code 1 takes the signed value -2. An unknown code such as 4
  // reads as 0.
  uint8_t n[4] = {0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(GetFieldNumber(n, 0), 254);
  EXPECT_EQ(GetFieldNumber(n, 1), -2);
  EXPECT_EQ(GetFieldNumber(n, 3), -2);  // size code 3 reads 32 bits
  EXPECT_EQ(GetFieldNumber(n, 2), 65534);
  EXPECT_EQ(GetFieldNumber(n, 4), 0);
  EXPECT_EQ(GetFieldNumber(nullptr, 1), 0);

  struct {
    int64_t value;
    int size;
    bool ok;
    const char* bytes;
  } puts[] = {
      {200, 0, true, "C8 00 00 00"},        {-1, 0, true, "FF 00 00 00"},       {256, 0, false, "00 00 00 00"},
      {0x1234, 2, true, "34 12 00 00"},     {70000, 2, false, "00 00 00 00"},   {-2, 1, true, "FE FF FF FF"},
      {123456789, 3, true, "15 CD 5B 07"},  {5000000000, 1, false, "00 00 00 00"}, {9, 7, true, "00 00 00 00"},
  };
  // A value that does not fit is refused rather than cut: 70000 is 0x11170 and would otherwise
  // leave 70 11 in the two bytes. The unknown size code 7 also writes nothing, yet it reports
  // success. Code 0 takes -1 as FF as well as unsigned values up to 255.
  for (const auto& p : puts) {
    uint8_t f[4] = {0, 0, 0, 0};
    EXPECT_EQ(PutFieldNumber(f, p.value, p.size), p.ok) << p.value;
    EXPECT_EQ(Hex(f, 4), p.bytes) << p.value;
  }
  EXPECT_TRUE(PutFieldNumber(nullptr, 5, 1));

  tFlagGroup g;
  // Filled with 9 beforehand, so that the zeroes afterwards prove that an absent field overwrites
  // the caller's old contents.
  g.fill(9);
  GetFlagsField(nullptr, g);
  EXPECT_EQ(g, tFlagGroup{});
  tChangeStampBlock s;
  s.fill(9);
  GetChangeStampField(nullptr, s);
  EXPECT_EQ(s, tChangeStampBlock{});

  // Bytes below 32 are read as blanks, whereas 32 and above are kept, 200 included. The eleven
  // positions therefore stay aligned whatever the field holds.
  const uint8_t raw[11] = {1, 'A', 0, 'B', 31, 32, 'C', 200, 10, 'D', 'E'};
  tCode11 code;
  GetCode11Field(raw, code);
  EXPECT_EQ(std::string(code.begin(), code.end()), std::string(" A B  C\xC8 DE"));
  GetCode11Field(nullptr, code);
  EXPECT_EQ(std::string(code.begin(), code.end()), std::string(11, ' '));
  uint8_t out[11];
  // Eleven zero bytes, to show that writing replaces control characters by blanks just as reading
  // does.
  tCode11 withControls{};
  PutCode11Field(out, withControls);
  EXPECT_EQ(std::string(out, out + 11), std::string(11, ' '));
}

TEST(Fields, FixedTextFields) {
  char f[8];
  // The "x" filling shows where a write stops: "Smith" with one "." takes the six positions of the
  // field, and the last two bytes must remain "xx".
  std::memset(f, 'x', 8);
  PutFieldTrimmed(f, 6, "  Smith  ", '.');
  EXPECT_EQ(std::string(f, 8), "Smith.xx");
  PutFieldTrimmed(f, 3, "Smithers", ' ');
  EXPECT_EQ(std::string(f, 3), "Smi");
  PutFieldAligned(f, "42", 5, true, kAlignRight);
  EXPECT_EQ(std::string(f, 5), "00042");
  PutFieldAligned(f, "123456", 5, true, kAlignRight);  // a longer text keeps its first characters
  EXPECT_EQ(std::string(f, 5), "12345");
  PutFieldPadded(f, "ab", 5, 0);
  EXPECT_EQ(std::string(f, 5), "ab   ");
  StringToField("abc", f, 5);
  EXPECT_EQ(std::string(f, 5), "abc  ");
  EXPECT_EQ(FieldToString("hello", 3), "hel");

  std::string dst = "0123456789";
  // The numbers are source start, count and destination start, with both starts counted from 1.
  // Here three characters from position 2, "BCD", replace those from position 5 on.
  MoveChars("ABCDEF", dst, 2, 3, 5);
  EXPECT_EQ(dst, "0123BCD789");
  MoveChars("AB", dst, 1, 5, 10);  // only what the source has; the destination grows
  EXPECT_EQ(dst, "0123BCD78AB");
  char raw[6] = "abcde";
  MoveChars("XYZ", raw, 1, 2, 4);
  EXPECT_EQ(std::string(raw), "abcXY");

  // "{" follows "z" in the character set and "[" follows "Z", so these inputs catch a range test
  // that reaches one character too far.
  char u[6] = "aBz{1";
  UpperCaseBytes(u, 5);
  EXPECT_EQ(std::string(u), "ABZ{1");
  char l[6] = {};
  LowerCaseCopy("AbZ[9", l, 5);
  EXPECT_EQ(std::string(l), "abz[9");
  char cell = ' ';
  DefaultIfBlank(cell, 'N');
  EXPECT_EQ(cell, 'N');
  DefaultIfBlank(cell, 'Y');
  EXPECT_EQ(cell, 'N');
  EXPECT_EQ(ChooseChar(2, 'Y', 'N'), 'Y');
  EXPECT_EQ(ChooseChar(0, 'Y', 'N'), 'N');
  EXPECT_EQ(VersionWithoutDot("D.13g"), "D13g");
  EXPECT_EQ(VersionWithoutDot("A.1"), "A1  ");
  // The smaller value is capped at 255 to fit a byte: of 300 and 400 the smaller is 300, which
  // gives 255.
  EXPECT_EQ(MinByte(300, 7), 7);
  EXPECT_EQ(MinByte(300, 400), 255);
}

TEST(FlagGroups, Texts) {
  tFlagGroup g{};
  // The first two entries take two digits each and the other eight one letter each, twelve
  // characters in all. A zero is written as N in entries 2 to 6 and as C, A and U in entries 7 to
  // 9.
  g[0] = 5;
  g[1] = 12;
  EXPECT_EQ(FlagsText(g), "0512NNNNNCAU");
  tFlagGroup back;
  EXPECT_TRUE(GetFlagsText("0512NNNNNCAU", back));
  EXPECT_EQ(back, g);

  const tFlagGroup all = {99, 1, 1, 1, 1, 1, 1, 2, 2, 2};
  EXPECT_EQ(FlagsText(all), "9901PCIYJTNP");
  EXPECT_TRUE(GetFlagsText("9901PCIYJTNP", back));
  EXPECT_EQ(back, all);

  EXPECT_TRUE(GetFlagsText("0307    X?? ", back));  // other letters give the defaults
  // The default depends on the entry: a blank gives 1 in entry 5 but 0 in entries 2 to 4, and the
  // last two entries become 3.
  const tFlagGroup others = {3, 7, 0, 0, 0, 1, 0, 0, 3, 3};
  EXPECT_EQ(back, others);
  EXPECT_EQ(FlagsText({0, 0, 0, 0, 0, 0, 0, 3, 3, 7}), "0000NNNNN ??");

  // A pair that is no number is read as 0 and reported; the rest is read.
  EXPECT_FALSE(GetFlagsText("X512PNNNNRAU", back));
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], 12);
  EXPECT_EQ(back[2], 1);
  EXPECT_EQ(back[7], 1);
  EXPECT_FALSE(GetFlagsText("", back));
  // Even an empty text fills the group, so a caller who ignores the false result still finds the
  // defaults, such as 3 here.
  EXPECT_EQ(back[8], 3);

  // A number that does not fit two digits is not written as another number.
  char t[12];
  EXPECT_FALSE(PutFlagsText(t, {150, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::string(t, 4), "**01");
}

TEST(LetterCodes, Table) {
  for (int v = 0; v < 62; ++v) EXPECT_EQ(Base62Value(Base62Digit(v)), v);
  EXPECT_EQ(Base62Digit(10), 'A');
  EXPECT_EQ(Base62Digit(36), 'a');
  EXPECT_EQ(Base62Digit(62), '*');
  EXPECT_EQ(Base62Digit(-1), '*');
  // A character that is no digit gives 62, one more than the largest digit value, so it cannot be
  // confused with a real one.
  EXPECT_EQ(Base62Value('-'), 62);
  // Counts 1 to 16 run from J to Y. Reading accepts more than writing produces: Z is read as 17
  // although 17 is written as "*", and plain digits are read as themselves. 255 marks a letter
  // outside the code.
  EXPECT_EQ(CountToLetter(0), '0');
  EXPECT_EQ(CountToLetter(1), 'J');
  EXPECT_EQ(CountToLetter(16), 'Y');
  EXPECT_EQ(CountToLetter(17), '*');
  EXPECT_EQ(LetterToCount('Z'), 17);
  EXPECT_EQ(LetterToCount(' '), 0);
  EXPECT_EQ(LetterToCount('7'), 7);
  EXPECT_EQ(LetterToCount('A'), 255);
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(LetterToCount(CountToLetter(c)), c);
  // 0x81 gives the same letter as 1 would, F, so the top bit plays no part in the choice.
  EXPECT_EQ(std::string({IFLTLetter(0), IFLTLetter(0x81), IFLTLetter(2), IFLTLetter(3), IFLTLetter(4)}), "IFLT?");
  EXPECT_EQ(std::string({DABLetter(0), DABLetter(1), DABLetter(2), DABLetter(3)}), "DAB?");
  const char values[] = " 0N2B3C1AZ";
  const int expected[] = {0, 0, 0, 2, 2, 3, 3, 1, 1, 1};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(FourWayCodeValue(values[i]), expected[i]) << values[i];
  // ValueOptions is shared by the whole program, so it is put back after the digit form has been
  // tried; otherwise later tests would see digits.
  const tValueOptions saved = ValueOptions;
  EXPECT_EQ(std::string({FourWayCodeLetter(0), FourWayCodeLetter(1), FourWayCodeLetter(2), FourWayCodeLetter(3),
                         FourWayCodeLetter(4)}),
            " ABC ");
  ValueOptions.FourWayCodesAsDigits = true;
  EXPECT_EQ(std::string({FourWayCodeLetter(0), FourWayCodeLetter(1), FourWayCodeLetter(2), FourWayCodeLetter(3),
                         FourWayCodeLetter(4)}),
            "0123 ");
  ValueOptions = saved;
  EXPECT_EQ(NumberToLetters(115 * 256), "ABz");
  EXPECT_EQ(NumberToLetters(0), "AAA");
  EXPECT_EQ(NumberToLetters(0xFFFF), "``;");
}

// Positions count from 1 and must lie within the key, since they index it directly.
std::string WithBit7(std::string key, std::initializer_list<int> positions) {
  for (int p : positions) key[static_cast<size_t>(p - 1)] = static_cast<char>(key[static_cast<size_t>(p - 1)] | 0x80);
  return key;
}

TEST(KeyFlags, UnpackAndPack) {
  tKeySuffix s;
  // Positions 10 down to 6 carry 1, 2, 4, 8 and 16 of the first number; positions 5 down to 3
  // carry 1, 2 and 4 of the second. So 10 and 6 make 17, and 5 and 3 make 5.
  const std::string clean = UnpackKeyFlags(WithBit7("POL1234567", {10, 6, 5, 3}), s);
  EXPECT_EQ(clean, "POL1234567");
  EXPECT_EQ(s.KeyByte12, 10);  // 17 lowered by 7
  EXPECT_EQ(s.KeyByte13, 5);
  EXPECT_EQ(s.Form2, " AN");  // the suffix forms are formatted with compaction
  // A key too short to carry the flags comes back unchanged, and the numbers left in s from the
  // call before are cleared.
  EXPECT_EQ(UnpackKeyFlags("AB", s), "AB");
  EXPECT_EQ(s.KeyByte12, 0);

  for (uint8_t n5 = 0; n5 <= 16; ++n5)
    for (uint8_t n3 = 0; n3 <= 7; ++n3)
      for (int rev = 0; rev < 4; ++rev) {
        tKeySuffix in;
        in.KeyByte12 = n5;
        in.KeyByte13 = n3;
        const bool rf = rev & 1, ra = rev & 2;
        std::string packed = PackKeyFlags("X12345", in, rf, ra);
        ASSERT_EQ(packed.size(), 10u);
        // The second reversal is applied to the packed text, flags included, so it must be undone
        // before unpacking. The first one turned the bare key before packing and is undone
        // afterwards.
        if (ra) std::reverse(packed.begin(), packed.end());
        tKeySuffix out;
        std::string key = UnpackKeyFlags(packed, out);
        EXPECT_EQ(out.KeyByte12, n5);
        EXPECT_EQ(out.KeyByte13, n3);
        if (rf) std::reverse(key.begin(), key.end());
        // The key is turned before it is filled out to ten: "54321X" plus four blanks, turned
        // back, puts those blanks in front.
        EXPECT_EQ(key, rf ? "    X12345" : "X12345    ");
      }

  tKeySuffix in;
  in.KeyByte12 = 3;
  in.KeyByte13 = 1;
  EXPECT_EQ(PackKeyFlags("ABCDEFGHIJ", in, false, false), WithBit7("ABCDEFGHIJ", {10, 9, 5}));
  // The buffer is longer than a key; the fifteen blanks behind the first ten characters must
  // survive the packing in place.
  std::string buffer = "ABCDEFGHIJ" + std::string(15, ' ');
  PackKeyFlagsReversed(buffer, in, false, false);
  EXPECT_EQ(buffer, WithBit7("ABCDEFGHIJ", {10, 9, 5}) + std::string(15, ' '));
  EXPECT_EQ(RepackKeyFlags("ABC", false, false), "ABC       ");
  EXPECT_EQ(RepackKeyFlags("ABC", true, false), "CBA       ");
}

TEST(KeyFlags, SuffixForms) {
  struct {
    uint8_t n, m;
    bool compaction;
    const char *f1, *f2, *f3;
  } cases[] = {
      {12, 2, true, " CK", " CK", "12K"},
      {12, 2, false, "12K", "12K", "12K"},
      {5, 0, true, " 5 ", " 50", "050"},
      {0, 3, true, "  L", "00L", "00L"},
      {0, 0, true, "   ", "000", "000"},
  };
  // Compaction turns 12 into the single digit "C" behind a blank, and in the first form a zero
  // part becomes blank. The third form is the same with and without compaction.
  for (const auto& c : cases) {
    tKeySuffix s;
    s.KeyByte12 = c.n;
    s.KeyByte13 = c.m;
    FormatKeySuffix(s, c.compaction);
    EXPECT_EQ(s.Form1, c.f1);
    EXPECT_EQ(s.Form2, c.f2);
    EXPECT_EQ(s.Form3, c.f3);
  }
  tKeySuffix s;
  s.KeyByte12 = 12;
  ClearKeySuffix(s);
  // The number 12 survives ClearKeySuffix, and the forms are written from it without compaction.
  // In the bytes below, each form is a length 3 and three characters, and the two numbers close
  // the 14 bytes.
  EXPECT_EQ(s.Form2, "120");
  uint8_t bytes[kKeySuffixBytes];
  KeySuffixToBytes(s, bytes);
  EXPECT_EQ(Hex(bytes, kKeySuffixBytes), "03 31 32 20 03 31 32 30 03 31 32 30 0C 00");
  tKeySuffix back;
  KeySuffixFromBytes(bytes, back);
  EXPECT_EQ(back.Form1, s.Form1);
  EXPECT_EQ(back.Form3, s.Form3);
  EXPECT_EQ(back.KeyByte12, 12);

  std::string t = "05K";
  CompactSuffixNumber(t);
  EXPECT_EQ(t, " 5K");
  // 61 is the highest number one base-62 digit can hold. A text that does not start with a number,
  // as "AB1" below, is left alone.
  t = "61K";
  CompactSuffixNumber(t);
  EXPECT_EQ(t, " zK");
  t = "AB1";
  CompactSuffixNumber(t);
  EXPECT_EQ(t, "AB1");
}

}  // namespace
