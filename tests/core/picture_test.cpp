// Picture masks, zoned numbers and the numeric helpers.
#include "core/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

struct MaskCase {
  const char* mask;
  double value;
  const char* expected;
};

// "#" fills with zeros, "B" with blanks, and "Z" takes no more room than the number needs. A
// number too wide for "#" or "B" gives back the mask, but commas and decimals yield their places
// first: 1234567890 has 10 digits for 11 places, so one comma is dropped, and 12345.67 in
// "BBBB.BB" loses its last decimal without rounding. "S" puts the sign into the last digit as the
// overpunch tests do. Mask mixtures that are not supported come out as question marks.
TEST(FormatPicture, MaskTable) {
  const MaskCase cases[] = {
      {"##", 5, "05"},
      // Zero-filled digits at the edges of their quick path.
      {"##", 0, "00"},
      {"##", 99, "99"},
      {"##", 100, "##"},
      {"##", -5, "-5"},
      {"###", 2.5, "003"},
      {"####", 99.75, "0100"},
      {"####", 2015, "2015"},
      {"####", 12345, "####"},
      {"BB", 5, " 5"},
      {"BB", 0, " 0"},
      {"BBB", -5, " -5"},
      {"BB", 123, "BB"},
      {"BBB,BBB,BBB", 1234567, "  1,234,567"},
      {"BBB,BBB,BBB", -1234, "     -1,234"},
      {"BBB,BBB,BBB", 1234567890, "1234567,890"},
      {"BBBB.BB", 12.346, "  12.35"},
      {"BBBB.BB", 12345.67, "12345.6"},
      {"BBBBBB9.99", 0.5, "      0.50"},
      {"BBBBBB9.99", -0.05, "     -0.05"},
      {"ZZZ,ZZZ,ZZZ", 1234567, "1,234,567"},
      {"ZZZ,ZZZ,ZZZ", -5, "-5"},
      {"ZZZ.ZZZZ", 12.34567, "12.3457"},
      {"###", -5, "-05"},
      {"-BBB", -5, "-  5"},
      {"B,BB-,BBB", -12, "    -  12"},
      {"S####", -123, "012L"},
      {"S####", -120, "012}"},
      {"S####", 123, "0123"},
      {"$BBB.BB", 5.5, " $ 5.50"},
      {"$ZZZ.ZZ", 5.5, "$  5.50"},
      {"#,###", 1, "?????"},
      {"ZZB", 1, "???"},
      {"999V99", 12.34, "1234"},
      // Further cases of the same rules.
      {"B99", 5, " 05"},
      {"BB9", 5, "  5"},
      {"BBB,BBB,BBB", -1234567890, "-1234567890"},
      {"BBB.BB", 9.999, " 10.00"},
      {"BBBB", 2.5, "   3"},
      {"BBBB", -2.5, "  -3"},
      {"9.99", 12.345, "12.35"},
      {"", 1, ""},
      {"..", 1, "??"},
      {"BBB,BBB", 999999.5, "1000000"},
      {"SBBB", -7, "  P"},
      {"$$$,$$$", 1234, "$ 1,234"},
      // Blanks and commas with a whole number from 0: at the edges of their quick path.
      {"BBB,BBB,BBB", 0, "          0"},
      {"BBB,BBB,BBB", 999999999, "999,999,999"},
      {"BBB,BBB,BBB", 1000000000, "1000000,000"},
      {"BBB,BBB,BBB", 0.5, "          1"},
      {"B,BBB", 1000, "1,000"},
      {"B,BBB", 10000, "10000"},
      {"BB,", 100, "100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPictureText(c.mask, c.value), c.expected) << "mask [" << c.mask << "] value " << c.value;
  }
}

// "@" writes the number as bytes, low byte first, so 0x4142 gives 42 41. Its halves go to the even
// neighbour, unlike "###", which turns 2.5 into 003. A value with no 32-bit form, or one that is
// no number, gives question marks.
TEST(FormatPicture, RawBytesAndOddValues) {
  EXPECT_EQ(FormatPictureText("@@", 0x4142), std::string("\x42\x41", 2));
  EXPECT_EQ(FormatPictureText("@@@@", -1), std::string("\xff\xff\xff\xff", 4));
  EXPECT_EQ(FormatPictureText("@", 2.5), std::string("\x02", 1));  // halves to the even neighbour
  EXPECT_EQ(FormatPictureText("@@@@", 1e12), "????");               // beyond 32 bits
  EXPECT_EQ(FormatPictureText("BBB", std::nan("")), "???");
  EXPECT_EQ(FormatPictureText("BBBB", 1e300), "BBBB");
  EXPECT_EQ(FormatPictureText("ZZZ", 1e20), "100000000000000000000");
}

// The second result is shorter than the first, so anything kept from the old text would show.
TEST(FormatPicture, ReusesTheCallersText) {
  std::string out;
  FormatPicture("BBB,BBB.BB", out, 1234.5);
  EXPECT_EQ(out, "  1,234.50");
  FormatPicture("##", out, 7);
  EXPECT_EQ(out, "07");
}

// Whole units over a power of ten: the report's cents. Literal texts at the
// edges of the quick path, and the same text as the general way for a
// sweep of numbers and masks (also masks the quick path leaves alone).
TEST(FormatPictureScaled, CentsAndOtherUnits) {
  // The value is units divided by 10 to the power of decimals: 123456 with 2 is 1,234.56. The
  // units are 64 bits wide, and the cases go past both ends of the 32-bit range.
  struct {
    const char* mask;
    int64_t units;
    int decimals;
    const char* expected;
  } cases[] = {
      {"BBB,BBB,BBB.BB", 0, 2, "          0.00"},
      {"BBB,BBB,BBB.BB", 5, 2, "          0.05"},
      {"BBB,BBB,BBB.BB", -5, 2, "         -0.05"},
      {"BBB,BBB,BBB.BB", 123456, 2, "      1,234.56"},
      {"BBB,BBB,BBB.BB", -205800, 2, "     -2,058.00"},
      {"BBB,BBB,BBB.BB", 2147483647, 2, " 21,474,836.47"},
      {"BBB,BBB,BBB.BB", -2147483648, 2, "-21,474,836.48"},
      {"BBB,BBB,BBB.BB", 99999999999, 2, "999,999,999.99"},
      {"BBB,BBB,BBB.BB", 999999999999, 2, "9999999,999.99"},  // wider than the mask: commas dropped
      {"BB.BBB", 1500, 3, " 1.500"},
      {"BBB,BBB,BBB", -150000, 0, "   -150,000"},
      {"BBBB", 7, 0, "   7"},
      {"ZZZ.ZZ", 123, 2, "1.23"},  // no quick path
      {"BBB.B", 123, 2, "  1.2"},  // fewer places than the units: rounded the general way
  };
  for (const auto& c : cases) {
    std::string out = "kept storage";
    FormatPictureScaled(c.mask, out, c.units, c.decimals);
    EXPECT_EQ(out, c.expected) << c.mask << " " << c.units << "/10^" << c.decimals;
  }
  const char* masks[] = {"BBB,BBB,BBB.BB", "BBBB.BB", "B.B", "BBB,BBB,BBB", "BB.BBB", "BBBBBBBBBBBBBBBBBB.B",
                         "B,BB.BBBB", "9.99", "BBB.BB-"};
  // Indexed by the number of decimals, so it needs an entry for each value from 0 to 4 that the
  // sweep draws.
  const int64_t scale[] = {1, 10, 100, 1000, 10000};
  // A fixed start gives the same sequence in every run, so a failing number comes up again.
  uint64_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const int digits = static_cast<int>(seed >> 60);  // 0..15
    // Stays below 10^15 and so below 2^53, which lets the comparison turn the units into a double
    // without loss.
    int64_t units = static_cast<int64_t>((seed >> 8) % 1000000000000000ULL);
    // Dividing by ten once for each missing digit spreads the sweep over short and long numbers.
    // With digits at 3 at most 999 is left, and with 0 the result is zero.
    for (int k = digits; k < 15; ++k) units /= 10;
    if (seed & 1) units = -units;
    const int decimals = static_cast<int>((seed >> 4) % 5);
    const char* mask = masks[(seed >> 20) % std::size(masks)];
    std::string quick;
    FormatPictureScaled(mask, quick, units, decimals);
    // The general formatter, fed with the divided value, serves as the reference for the quick
    // path.
    EXPECT_EQ(quick, FormatPictureText(mask, static_cast<double>(units) / static_cast<double>(scale[decimals])))
        << mask << " " << units << "/10^" << decimals;
  }
}

// RoundDecimals takes a value a hair below the half as a half, so 2.4999995 becomes 3, and it
// treats a negative number of places like none. PowerOf gives 0 for a base of zero or less, even
// for -2 squared. RoundHalfEven breaks ties only: -2.6 simply goes to the nearer -3.
TEST(NumericHelpers, RoundingPowersThousands) {
  EXPECT_DOUBLE_EQ(RoundDecimals(2, 2.345), 2.35);
  EXPECT_DOUBLE_EQ(RoundDecimals(2, -2.345), -2.35);
  EXPECT_DOUBLE_EQ(RoundDecimals(0, 2.4999995), 3);
  EXPECT_DOUBLE_EQ(RoundDecimals(-1, 2.4), 2);
  EXPECT_DOUBLE_EQ(PowerOf(2, 10), 1024);
  EXPECT_DOUBLE_EQ(PowerOf(0, 3), 0);
  EXPECT_DOUBLE_EQ(PowerOf(-2, 2), 0);
  std::string t;
  FormatThousands(1234567, t);
  EXPECT_EQ(t, "1,234,567");
  // The sign is not counted as a digit; otherwise a comma would follow it.
  FormatThousands(-999, t);
  EXPECT_EQ(t, "-999");
  FormatThousands(-1000, t);
  EXPECT_EQ(t, "-1,000");
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(-2.6), -3);
}

// The width may be smaller than the field, and the value is 0 wherever reading is refused.
struct ReadCase {
  const char* field;
  int width;
  int64_t value;
  bool ok;
  const char* after;  // the field after reading
};

// The last character may carry both a digit and the sign: "L" is a negative 3, so "0012L" reads as
// -123. The letter in the field is then replaced by its digit, so the sign survives only in the
// returned value, and reading the same field again gives 123. A refused field stays as it was. Up
// to 18 digits are accepted, not counting leading zeros; blanks may stand around the number but
// not inside it.
TEST(Overpunch, Reading) {
  const ReadCase cases[] = {
      {"0012L", 5, -123, true, "00123"},
      {"0012}", 5, -120, true, "00120"},
      {"12", 2, 12, true, "12"},
      {"0N", 2, -5, true, "05"},  // a two-character overpunch is read too
      {"N", 1, -5, true, "5"},
      {"0012C", 5, 123, true, "00123"},  // "A".."I" and "{" are positive
      {"0012{", 5, 120, true, "00120"},
      {"   42", 5, 42, true, "   42"},
      {"42   ", 5, 42, true, "42   "},
      {"  12L  ", 7, -123, true, "  123  "},
      {"     ", 5, 0, true, "     "},
      {"-0042", 5, -42, true, "-0042"},
      {"000-42", 6, -42, true, "000-42"},  // plain minus in a zero-filled field
      {"0-0-1", 5, 0, false, "0-0-1"},
      {"12345678901234567", 17, 12345678901234567, true, "12345678901234567"},
      {"12345678901234567R", 18, -123456789012345679, true, "123456789012345679"},
      {"0000000000000000000012", 22, 12, true, "0000000000000000000012"},
      {"1234567890123456789", 19, 0, false, "1234567890123456789"},
      {"12A4", 4, 0, false, "12A4"},
      {"12Z", 3, 0, false, "12Z"},  // not an overpunch letter: nothing changed
      {"1 2", 3, 0, false, "1 2"},
      {"-", 1, 0, false, "-"},
      {"123456", 3, 123, true, "123456"},  // only the first width characters
      {"123456789012345678", 18, 123456789012345678, true, "123456789012345678"},
      {"999999999999999999", 18, 999999999999999999, true, "999999999999999999"},
      {"  000100000", 11, 100000, true, "  000100000"},
      {"12 ", 3, 12, true, "12 "},
  };
  for (const auto& c : cases) {
    std::string field = c.field;
    // Starts as the opposite of the wanted result, so the check fails if the function never sets
    // it.
    bool ok = !c.ok;
    EXPECT_EQ(OverpunchToInt(field.data(), c.width, ok), c.value) << c.field;
    EXPECT_EQ(ok, c.ok) << c.field;
    EXPECT_EQ(field, c.after) << c.field;
    // Reads the original literal, because the copy has been rewritten by now, and must accept
    // exactly the same fields.
    EXPECT_EQ(ParseOverpunch(std::string_view(c.field, c.width)).has_value(), c.ok) << c.field;
  }
  bool ok = false;
  // A null field reads as a valid zero, while a width of 0 is refused.
  EXPECT_EQ(OverpunchToInt(nullptr, 5, ok), 0);
  EXPECT_TRUE(ok);
  char f[] = "12";
  EXPECT_EQ(OverpunchToInt(f, 0, ok), 0);
  EXPECT_FALSE(ok);
}

// A negative number of one digit gets a leading zero, so -7 is "0P", while longer ones do not.
// INT64_MIN is listed because its positive counterpart does not fit in int64_t, so simply changing
// the sign would overflow.
TEST(Overpunch, Writing) {
  const struct {
    int64_t n;
    const char* text;
  } cases[] = {{-7, "0P"}, {7, "7"}, {-5, "0N"}, {-10, "1}"}, {-123, "12L"}, {0, "0"}, {-120, "12}"},
               {INT64_MIN, "922337203685477580Q"}};
  for (const auto& c : cases) EXPECT_EQ(IntToOverpunchText(c.n), c.text) << c.n;

  // The options are global; they are put back at the end so that later tests write numbers as
  // before.
  const tValueOptions saved = ValueOptions;
  ValueOptions.OverpunchLeadingZero = false;
  EXPECT_EQ(IntToOverpunchText(-5), "N");
  EXPECT_EQ(IntToOverpunchText(-15), "1N");
  // The plain sign replaces the overpunch letter altogether, and positive numbers look the same
  // either way.
  ValueOptions.PlainMinusSign = true;
  EXPECT_EQ(IntToOverpunchText(-5), "-5");
  EXPECT_EQ(IntToOverpunchText(5), "5");
  ValueOptions = saved;
}

// The numbers stop at 18 digits because the reader refuses 19. The text needs its own writable
// copy, since reading changes its last character.
TEST(Overpunch, RoundTripThroughTheReader) {
  for (int64_t n : {int64_t{0}, int64_t{-1}, int64_t{9}, int64_t{-9}, int64_t{-10}, int64_t{123456789},
                    int64_t{-987654321012345678}, int64_t{999999999999999999}}) {
    std::string t = IntToOverpunchText(n);
    bool ok = false;
    EXPECT_EQ(OverpunchToInt(t.data(), static_cast<int>(t.size()), ok), n);
    EXPECT_TRUE(ok);
  }
}

// The first argument is the scale: with 100 the amount 12.34 is written as 1234 cents. The sign
// goes into the last digit, so -0.05 becomes "0N".
TEST(Overpunch, Amounts) {
  std::string t;
  EXPECT_TRUE(RealToOverpunch(100, t, 12.34, 18));
  EXPECT_EQ(t, "1234");
  EXPECT_TRUE(RealToOverpunch(100, t, -0.05));
  EXPECT_EQ(t, "0N");
  // Amounts above 21,474,836 are written in full, not as "0".
  EXPECT_TRUE(RealToOverpunch(100, t, 30000000));
  EXPECT_EQ(t, "3000000000");
  EXPECT_TRUE(RealToOverpunch(100, t, -123456789.01));
  EXPECT_EQ(t, "1234567890J");
  // A value too wide for its field is refused, not cut.
  EXPECT_FALSE(RealToOverpunch(100, t, 30000000, 9));
  EXPECT_EQ(t, "");
  EXPECT_TRUE(RealToOverpunch(100, t, 9999999.99, 9));
  EXPECT_EQ(t, "999999999");
  // Neither a number beyond the 64-bit range nor one that is no number can be written, so both are
  // refused.
  EXPECT_FALSE(RealToOverpunch(100, t, 1e20));
  EXPECT_FALSE(RealToOverpunch(100, t, std::nan("")));
  // Halves go to the even neighbour.
  EXPECT_TRUE(RealToOverpunch(1, t, 2.5));
  EXPECT_EQ(t, "2");
  EXPECT_TRUE(RealToOverpunch(1, t, -3.5));
  EXPECT_EQ(t, "0M");
}

}  // namespace
