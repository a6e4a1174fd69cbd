// The SOA record framework: the 6-byte real, layouts, the field forms with
// their checks, file names and the file object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/picture.h"
#include "core/valueoptions.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "records/real48.h"
#include "records/soafieldtable.h"
#include "records/soaframework.h"
#include "support/test_util.h"

namespace {

std::vector<std::string> g_frameworkLog;
void CaptureFrameworkLog(const std::string& line) { g_frameworkLog.push_back(line); }

std::string Hex(const uint8_t* b, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", b[i]);
    s += buf;
  }
  return s;
}

class SoaFramework : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetUi(platform::MakeUnattendedUi());
    SOAOptions = tSOAOptions{};
    ValueOptions = tValueOptions{};
    SOALogWriter = CaptureFrameworkLog;
    g_frameworkLog.clear();
  }
  void TearDown() override { SOALogWriter = nullptr; }
};

namespace {

// The run log that a stopped run writes goes into a folder of the test,
// not into the build tree.
struct tFrameworkLogsInTestFolder {
  vttest::TempDir dir;
  std::string saved = TemporaryDirectory;
  tFrameworkLogsInTestFolder() { TemporaryDirectory = dir.path() + "/"; }
  ~tFrameworkLogsInTestFolder() { TemporaryDirectory = saved; }
  tFrameworkLogsInTestFolder(const tFrameworkLogsInTestFolder&) = delete;
  tFrameworkLogsInTestFolder& operator=(const tFrameworkLogsInTestFolder&) = delete;
};

}  // namespace

TEST_F(SoaFramework, Real48KnownBytes) {
  struct Case {
    double value;
    const char* bytes;
  };
  const Case cases[] = {
      {0.0, "00 00 00 00 00 00"},  {1.0, "81 00 00 00 00 00"},  {-1.0, "81 00 00 00 00 80"},
      {0.5, "80 00 00 00 00 00"},  {-2.5, "82 00 00 00 00 A0"}, {100.0, "87 00 00 00 00 48"},
      {0.1, "7D CD CC CC CC 4C"},
  };
  for (const Case& c : cases) {
    uint8_t b[6];
    ASSERT_TRUE(DoubleToReal48(c.value, b));
    EXPECT_EQ(Hex(b, 6), c.bytes) << c.value;
    if (c.value != 0.1) {
      EXPECT_EQ(Real48ToDouble(b), c.value);
    }
  }
}

TEST_F(SoaFramework, Real48RoundTripAndLimits) {
  for (double v : {1234.56, -10.5, 25000000.0, 25055020.75, 1e-30, -1.5e38, 123456789.01}) {
    uint8_t b[6];
    ASSERT_TRUE(DoubleToReal48(v, b)) << v;
    EXPECT_NEAR(Real48ToDouble(b), v, std::fabs(v) * 1e-11) << v;
    // Decoding and encoding again gives the same bytes.
    uint8_t again[6];
    ASSERT_TRUE(DoubleToReal48(Real48ToDouble(b), again));
    EXPECT_EQ(Hex(b, 6), Hex(again, 6));
  }
  uint8_t b[6];
  EXPECT_FALSE(DoubleToReal48(1e39, b));
  EXPECT_FALSE(DoubleToReal48(std::nan(""), b));
  EXPECT_TRUE(DoubleToReal48(1e-40, b));  // below the form's range: 0
  EXPECT_EQ(Real48ToDouble(b), 0.0);
}

TEST_F(SoaFramework, LayoutCounter) {
  tLayoutCounter c;
  c.Start();
  EXPECT_EQ(c.NextFieldPosition(2), 1);
  EXPECT_EQ(c.NextFieldPosition(4), 3);
  c.Skip(3);
  EXPECT_EQ(c.NextFieldPosition(1), 10);
  c.StepBack(2);
  EXPECT_EQ(c.NextFieldPosition(5), 9);
  c.JumpTo(451);
  EXPECT_EQ(c.NextFieldPosition(50), 451);
  EXPECT_EQ(c.LayoutLength(), 500);
  c.JumpTo(751);
  EXPECT_THROW(c.NextFieldPosition(1), tLayoutRangeError);
  c.Start(255);
  c.JumpTo(256);
  EXPECT_THROW(c.NextFieldPosition(1), tLayoutRangeError);
}

TEST_F(SoaFramework, TextFieldForms) {
  tSOARecord r("T3");
  r.Mode = kSOATextTransaction;
  r.Image.assign(kSOAImageSize, ' ');
  auto at = [&](int pos, int width) { return r.Image.substr(size_t(pos - 1), size_t(width)); };

  const int64_t unfitBefore = SOAUnfitValueCount();
  r.PutOverpunch(10, 7, -12, "fee");
  EXPECT_EQ(at(10, 7), "     1K");
  r.PutOverpunch(10, 7, -5, "fee");
  EXPECT_EQ(at(10, 7), "     0N");
  EXPECT_EQ(r.GetNumber(10, 7), -5);
  SOAOptions.ZeroPaddedNumbers = true;
  r.PutOverpunch(10, 7, -12, "fee");
  EXPECT_EQ(at(10, 7), "000001K");
  ValueOptions.PlainMinusSign = true;
  r.PutOverpunch(10, 7, -12, "fee");
  EXPECT_EQ(at(10, 7), "-000012");  // the sign before the zeros reads back
  EXPECT_EQ(r.GetNumber(10, 7), -12);
  r.PutFlagPadded(20, 5, 7, "age");
  EXPECT_EQ(at(20, 5), "00007");
  SOAOptions.ZeroPaddedNumbers = false;
  r.PutFlagPadded(20, 5, 7, "age");
  EXPECT_EQ(at(20, 5), "    7");
  r.PutDigits(30, 8, 20150415, "date");
  EXPECT_EQ(at(30, 8), "20150415");
  r.PutZeroDigits(30, 8, 415, "date");
  EXPECT_EQ(at(30, 8), "00000415");
  r.PutPicture(40, "##", 7, "seq");
  EXPECT_EQ(at(40, 2), "07");
  r.PutAmountCents(50, 17, 25000000.0, "total");
  EXPECT_EQ(at(50, 17), "       2500000000");
  EXPECT_EQ(r.GetNumber(50, 17), 2500000000);
  r.PutRightText(70, "AB", 5);
  EXPECT_EQ(at(70, 5), "   AB");
  EXPECT_EQ(g_frameworkLog.size(), 0u);
  EXPECT_EQ(SOAUnfitValueCount(), unfitBefore);

  // Values that do not fit: reported with the record and field, the field
  // filled with "?", never cut to other digits.
  struct Unfit {
    int pos, width;
    std::function<void()> put;
  };
  const std::vector<Unfit> unfit = {
      {80, 9, [&] { r.PutOverpunch(80, 9, 1500000000, "Direct Face Amount"); }},
      {90, 2, [&] { r.PutPicture(90, "##", 123, "Insured Sequence Number"); }},
      {95, 2, [&] { r.PutFlagPadded(95, 2, 100, "Reinsurance Duration"); }},
      {100, 17, [&] { r.PutAmountCents(100, 17, 1e17, "Other Tot Amts 3"); }},
      {120, 1, [&] { r.PutDigits(120, 1, 10, "Format version"); }},
  };
  for (size_t i = 0; i < unfit.size(); ++i) {
    unfit[i].put();
    EXPECT_EQ(at(unfit[i].pos, unfit[i].width), std::string(size_t(unfit[i].width), '?'));
    EXPECT_EQ(SOAUnfitValueCount(), unfitBefore + int64_t(i + 1));
  }
  ASSERT_EQ(g_frameworkLog.size(), unfit.size());
  EXPECT_EQ(g_frameworkLog[0], "T3 Direct Face Amount 1500000000 does not fit its 9-character field");
}

// The number forms built in place give, for every value, width and
// setting, the characters of the number's text aligned in the field, and
// touch nothing beside the field.
TEST_F(SoaFramework, NumberFieldsBuiltInPlaceAsTheirText) {
  tSOARecord built("T3"), aligned("T3");
  for (tSOARecord* r : {&built, &aligned}) {
    r->Mode = kSOATextTransaction;
    r->Image.assign(kSOAImageSize, '*');
  }
  // Every count of digits (the digits are made two at a time), on both
  // sides of 32 bits.
  const int64_t values[] = {0,          7,           -1,          -5,         9,          -10,
                            12,         -12,         99,          100,        -100,       1000,
                            -4321,      10000,       -99999,      654321,     7654321,    -87654321,
                            123456789,  -123456789,  4294967295,  4294967296, -4294967296, INT32_MIN,
                            INT32_MAX,  10000000000, -99999999999, 999999999999, INT64_MAX, INT64_MIN,
                            -INT64_MAX};
  const int64_t unfitBefore = SOAUnfitValueCount();
  int64_t unfitSeen = 0;
  for (const bool plainMinus : {false, true}) {
    for (const bool leadingZero : {true, false}) {
      ValueOptions.PlainMinusSign = plainMinus;
      ValueOptions.OverpunchLeadingZero = leadingZero;
      for (const bool zeroFill : {false, true}) {
        for (const bool zoned : {false, true}) {
          for (const int width : {1, 2, 3, 5, 7, 9, 11, 15, 16, 17, 20, 24, 33}) {
            for (const int64_t v : values) {
              char text[kOverpunchMaxChars];
              size_t n = 0;
              if (zoned) {
                n = IntToOverpunchChars(v, text);
              } else {
                const std::string d = std::to_string(v);
                n = d.copy(text, sizeof text);
              }
              built.Image.assign(kSOAImageSize, '*');
              aligned.Image.assign(kSOAImageSize, '*');
              aligned.PutAligned(100, std::string_view(text, n), width, zeroFill, "n");
              built.PutNumber(100, width, v, zeroFill, zoned, "n");
              if (n > static_cast<size_t>(width)) unfitSeen += 2;
              EXPECT_EQ(built.Image.substr(98, size_t(width) + 2), aligned.Image.substr(98, size_t(width) + 2))
                  << v << " width " << width << (zeroFill ? " zeros" : " blanks") << (zoned ? " zoned" : " plain")
                  << (plainMinus ? " minus" : "") << (leadingZero ? " lead" : "");
              EXPECT_EQ(built.Image[98], '*');
              EXPECT_EQ(built.Image[size_t(99 + width)], '*');
            }
          }
        }
      }
    }
  }
  // A value too wide is reported by both forms, the field filled with "?".
  EXPECT_EQ(SOAUnfitValueCount(), unfitBefore + unfitSeen);
  EXPECT_GT(unfitSeen, 0);
}

// The number fields a record's table writes (their width known where the
// table is made): a number that fits is made in place, anything else goes
// to the record's routine; the field holds the characters the routine alone
// gives, in every padding, zoned or plain, with a minus sign or an
// overpunched digit, and nothing beside it.
template <int kWidth>
void CheckTableNumberField(const std::vector<int64_t>& values) {
  tSOARecord table("T3"), routine("T3");
  for (const bool zeroFill : {false, true}) {
    for (const bool zoned : {false, true}) {
      for (const int64_t v : values) {
        for (tSOARecord* r : {&table, &routine}) {
          r->Mode = kSOATextTransaction;
          r->Image.assign(kSOAImageSize, '*');
        }
        const int64_t before = SOAUnfitValueCount();
        const auto put = [&] { table.PutNumber(100, kWidth, v, zeroFill, zoned, "n"); };
        if (zoned) PutNumberField<kWidth, tNegativeForm::Zoned>(table, 100, v, zeroFill ? '0' : ' ', put);
        else PutNumberField<kWidth, tNegativeForm::Minus>(table, 100, v, zeroFill ? '0' : ' ', put);
        const int64_t between = SOAUnfitValueCount();
        routine.PutNumber(100, kWidth, v, zeroFill, zoned, "n");
        EXPECT_EQ(table.Image.substr(98, size_t{kWidth} + 2), routine.Image.substr(98, size_t{kWidth} + 2))
            << v << " width " << kWidth << (zeroFill ? " zeros" : " blanks") << (zoned ? " zoned" : " plain");
        EXPECT_EQ(between - before, SOAUnfitValueCount() - between) << v << " width " << kWidth;
        // Zero-padded digits: the same through their own routine.
        table.Image.assign(kSOAImageSize, '*');
        routine.Image.assign(kSOAImageSize, '*');
        PutNumberField<kWidth, tNegativeForm::Routine>(table, 100, v, '0',
                                                       [&] { table.PutZeroDigits(100, kWidth, v, "n"); });
        routine.PutZeroDigits(100, kWidth, v, "n");
        EXPECT_EQ(table.Image.substr(98, size_t{kWidth} + 2), routine.Image.substr(98, size_t{kWidth} + 2))
            << v << " zero digits, width " << kWidth;
      }
    }
  }
  // A field past the image's end is not written.
  table.Image.assign(kSOAImageSize, '*');
  PutNumberField<kWidth, tNegativeForm::Minus>(table, static_cast<tFieldRef>(kSOAImageSize - kWidth + 2), 1, ' ',
                         [&] { table.PutDigits(static_cast<tFieldRef>(kSOAImageSize - kWidth + 2), kWidth, 1, "n"); });
  EXPECT_EQ(table.Image, std::string(kSOAImageSize, '*')) << "width " << kWidth;
}

TEST_F(SoaFramework, TableNumberFieldsMadeInPlaceAsTheRoutinesMakeThem) {
  // Values on both sides of each power of ten and of 32 bits, negatives.
  std::vector<int64_t> values = {0, 1, 9, -1, -7, -10, -99, INT32_MAX, INT32_MIN, 4294967295, 4294967296,
                                 INT64_MAX, INT64_MIN};
  int64_t power = 1;
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;
    for (const int64_t v : {power - 1, power, power + 1, -power, 1 - power, -(power / 10)}) values.push_back(v);
  }
  for (const bool plainMinus : {false, true}) {
    for (const bool leadingZero : {true, false}) {
      ValueOptions.PlainMinusSign = plainMinus;
      ValueOptions.OverpunchLeadingZero = leadingZero;
      CheckTableNumberField<1>(values);
      CheckTableNumberField<2>(values);
      CheckTableNumberField<3>(values);
      CheckTableNumberField<5>(values);
      CheckTableNumberField<7>(values);
      CheckTableNumberField<8>(values);
      CheckTableNumberField<9>(values);
      CheckTableNumberField<10>(values);
      CheckTableNumberField<18>(values);
      CheckTableNumberField<20>(values);
    }
  }
}

// Zero-padded digits: a value from 0 that fits its width (up to 18) is its
// exact digits with zeros in front, the characters the picture of as many
// "#" gives wherever the picture is exact (up to 2^53); anything else is the
// picture's (a negative or too wide value reported by both, the field filled
// with "?"). Every width, values on both sides of each power of ten, the
// number's digit count taken from its bit length; nothing written beside
// the field.
TEST_F(SoaFramework, ZeroDigitsAreThePictureOfTheirWidth) {
  tSOARecord built("T3"), pictured("T3");
  std::vector<int64_t> values = {0, 1, 9, -1, -7, -10, INT32_MAX, INT64_MAX, int64_t{1} << 53};
  int64_t power = 1;
  for (int digits = 1; digits <= 18; ++digits) {  // up to 10^18, which fits
    power *= 10;
    for (const int64_t v : {power - 1, power, power + 1}) values.push_back(v);
  }
  for (int width = 1; width <= 20; ++width) {
    const std::string mask(static_cast<size_t>(width), '#');
    for (const int64_t v : values) {
      for (tSOARecord* r : {&built, &pictured}) {
        r->Mode = kSOATextTransaction;
        r->Image.assign(kSOAImageSize, '*');
      }
      const int64_t before = SOAUnfitValueCount();
      built.PutZeroDigits(100, width, v, "n");
      const int64_t between = SOAUnfitValueCount();
      pictured.PutPicture(100, mask, v, "n");
      const std::string field = built.Image.substr(99, size_t(width));
      const std::string digits = std::to_string(v);
      const bool fits = v >= 0 && digits.size() <= static_cast<size_t>(width) && width <= 18;
      if (fits) {
        EXPECT_EQ(field, std::string(size_t(width) - digits.size(), '0') + digits) << v << " width " << width;
        EXPECT_EQ(between, before) << v << " width " << width;
      }
      if (!fits || v <= int64_t{1} << 53) {
        EXPECT_EQ(field, pictured.Image.substr(99, size_t(width))) << v << " width " << width;
        EXPECT_EQ(between - before, SOAUnfitValueCount() - between) << v << " width " << width;
      }
      EXPECT_EQ(built.Image[98], '*');
      EXPECT_EQ(built.Image[size_t(99 + width)], '*');
    }
  }
  // The last field of the image, and a field past it (nothing written).
  built.Image.assign(kSOAImageSize, '*');
  built.PutZeroDigits(kSOAImageSize - 3, 4, 42, "n");
  EXPECT_EQ(built.Image.substr(kSOAImageSize - 4), "0042");
  built.PutZeroDigits(kSOAImageSize - 2, 4, 42, "n");
  EXPECT_EQ(built.Image.size(), kSOAImageSize);
  EXPECT_EQ(built.Image.substr(kSOAImageSize - 4), "0042");
}

// Texts read from a field: trailing blanks left out, and line ends and NULs
// made blanks, wherever they stand (the long fields are tested 8
// characters at a time).
TEST_F(SoaFramework, TrimmedAndBlankedTexts) {
  const std::string nul(1, '\0');
  const struct {
    std::string field, trimmed, blanked;
  } cases[] = {
      {"", "", ""},
      {"A", "A", "A"},
      {"        ", "", "        "},
      {"ABCDEFGH", "ABCDEFGH", "ABCDEFGH"},
      {"ABCDEFG ", "ABCDEFG", "ABCDEFG "},
      {"A       B", "A       B", "A       B"},
      {"NAME" + std::string(46, ' '), "NAME", "NAME" + std::string(46, ' ')},
      {std::string(49, ' ') + "Z", std::string(49, ' ') + "Z", std::string(49, ' ') + "Z"},
      {" LEADING  ", " LEADING", " LEADING  "},
      {"AB\r\nCD" + std::string(9, ' '), "AB\r\nCD", "AB  CD" + std::string(9, ' ')},
      {std::string(9, '\0'), std::string(9, '\0'), std::string(9, ' ')},
      {"\nABCDEFGHIJKLMNO\r", "\nABCDEFGHIJKLMNO\r", " ABCDEFGHIJKLMNO "},
      {"1234567" + nul + "8 \t\x0b\x8a\xff", "1234567" + nul + "8 \t\x0b\x8a\xff", "1234567 8 \t\x0b\x8a\xff"},
  };
  for (const auto& c : cases) {
    tSOARecord r("T3");
    r.Mode = kSOABinaryTransaction;
    r.Image.replace(99, c.field.size(), c.field);
    std::string text = "old";
    r.GetTrimmedTextInto(100, c.field.size(), text);
    EXPECT_EQ(text, c.trimmed) << c.field;
    std::string blanked = c.field;
    BlankControlChars(blanked);
    EXPECT_EQ(blanked, c.blanked) << c.field;
  }
}

// Every byte value at every place of a text longer than two blocks of 8:
// only NUL, line feed and carriage return become blanks.
TEST_F(SoaFramework, BlankControlCharsChangesOnlyNulLineFeedAndReturn) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool blanked = b == 0 || b == '\n' || b == '\r';
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'A');
      text[at] = c;
      std::string expected = text;
      if (blanked) expected[at] = ' ';
      BlankControlChars(text);
      ASSERT_EQ(text, expected) << "byte " << b << " at " << at;
    }
  }
}

TEST_F(SoaFramework, BinaryFieldForms) {
  tSOARecord r("T3");
  r.Mode = kSOABinaryTransaction;
  const int64_t unfitBefore = SOAUnfitValueCount();
  r.PutInt16(10, -12, "fee");
  EXPECT_EQ(r.GetInt16(10), -12);
  EXPECT_EQ(r.GetUInt16(10), 65524);
  r.PutInt32(20, -250000, "face");
  EXPECT_EQ(r.GetInt32(20), -250000);
  r.PutPackedDate3(30, 20150415, "date");
  EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(r.Image.data()) + 29, 3), "8F BE 0F");
  EXPECT_EQ(r.GetPackedDate3(30), 20150415);
  r.PutTextHeld(40, "AB", 4);
  EXPECT_EQ(r.Image.substr(39, 4), std::string("AB\0\0", 4));
  r.PutReal48(50, 100.0, "total");
  EXPECT_EQ(r.GetReal48(50), 100.0);
  // Absent fields: defaults on reading, nothing written.
  const std::string before = r.Image;
  EXPECT_EQ(r.GetByte(kNoField, 7), 7);
  EXPECT_EQ(r.GetText(kNoField, 5), "");
  r.PutInt32(kNoField, 1, "x");
  r.PutText(kNoField, "x", 1);
  EXPECT_EQ(r.Image, before);
  // Fields that would pass the image's end are absent too.
  EXPECT_EQ(r.Field(998, 4), nullptr);
  // Values too large for their binary field: reported, the field left zero.
  r.PutInt16(10, 40000, "Reinsurance Policy Fee");
  EXPECT_EQ(r.GetInt16(10), 0);
  r.PutByte(60, 256, "Issue Age");
  EXPECT_EQ(r.GetByte(60), 0);
  r.PutReal48(50, 1e40, "total");
  EXPECT_EQ(r.GetReal48(50), 0.0);
  EXPECT_EQ(SOAUnfitValueCount(), unfitBefore + 3);
}

// The image view a field table works through answers as the record's own
// routines do at every edge of the image: an absent field, the first and
// the last field that fits, one byte past the end, the largest position.
// Writing through it leaves the bytes beside the field alone; a text read
// into a string that held another field's (longer, shorter, the same
// length) holds this field's alone.
TEST_F(SoaFramework, ImageViewAnswersAsTheRecordDoes) {
  struct tCase {
    tFieldRef ref;
    size_t width;
  };
  const size_t size = kSOAImageSize;
  const auto last = static_cast<tFieldRef>(size);
  const std::vector<tCase> cases = {
      {kNoField, 1}, {kNoField, 0}, {1, 1},        {1, 4},         {1, size},          {1, size + 1},
      {last, 1},     {last, 2},     {last, 0},     {static_cast<tFieldRef>(last - 3), 4},
      {static_cast<tFieldRef>(last - 3), 5},       {static_cast<tFieldRef>(last + 1), 0},
      {static_cast<tFieldRef>(last + 1), 1},       {UINT16_MAX, 1},   {500, 32},         {500, 33},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.ref) + " width " + std::to_string(c.width));
    tSOARecord r("T3");
    r.Mode = kSOATextTransaction;
    for (size_t i = 0; i < size; ++i) r.Image[i] = static_cast<char>('A' + i % 26);
    const std::string filled = r.Image;
    const tImageView view = r.View();
    EXPECT_EQ(view.Field(c.ref, c.width), r.Field(c.ref, c.width));
    EXPECT_EQ(view.Fits(c.ref, c.width), r.Field(c.ref, c.width) != nullptr);
    EXPECT_EQ(view.GetByte(c.ref, 7), r.GetByte(c.ref, 7));
    EXPECT_EQ(view.GetUInt16(c.ref), r.GetUInt16(c.ref));
    EXPECT_EQ(view.GetInt16(c.ref), r.GetInt16(c.ref));
    EXPECT_EQ(view.GetInt32(c.ref), r.GetInt32(c.ref));
    for (const std::string& held : {std::string(40, 'x'), std::string(c.width, 'y'), std::string("z")}) {
      std::string byView = held;
      std::string byRecord = held;
      view.GetTextInto(c.ref, c.width, byView);
      r.GetTextInto(c.ref, c.width, byRecord);
      EXPECT_EQ(byView, byRecord);
    }
    // Written through the view and through the record: the same image.
    tSOARecord other("T3");
    other.Mode = kSOATextTransaction;
    for (const std::string& text : {std::string("PAYS"), std::string(40, 'Q'), std::string()}) {
      r.Image = filled;
      other.Image = filled;
      r.PutText(c.ref, text, c.width);
      other.View().PutText(c.ref, text, c.width);
      EXPECT_EQ(other.Image, r.Image);
    }
    r.Image = filled;
    other.Image = filled;
    r.PutChar(c.ref, '#');
    other.View().PutChar(c.ref, '#');
    EXPECT_EQ(other.Image, r.Image);
    r.Image = filled;
    other.Image = filled;
    r.PutText(c.ref, std::string(), c.width);
    other.View().PutBlanks(c.ref, c.width);
    EXPECT_EQ(other.Image, r.Image);
  }
}

TEST_F(SoaFramework, FileNames) {
  EXPECT_EQ(BareFileName("C:\\DATA\\AB\\n7TX0415.VTX"), "n7TX0415.VTX");
  EXPECT_EQ(BareFileName("/data/ab/n7TX0415.vtx"), "n7TX0415.vtx");
  EXPECT_EQ(BareFileName("C:n7.vtx"), "n7.vtx");
  EXPECT_EQ(UpperExtension("dir.x/n7TX0415.soa"), ".SOA");
  EXPECT_EQ(UpperExtension("n7TX0415"), "");
  EXPECT_EQ(SafeNamePart("A/\\:\x01"), "A____");

  SOAOptions.SOAFileTemplate = "  n7--*.vtx ";
  EXPECT_EQ(SOANameFromTemplate(1, 20150415, "TX", "AB", 0), "n7TXAB.vtx");
  EXPECT_EQ(SOANameFromTemplate(1, 20150415, "TX", "../", 0), "n7TX.._.vtx");
  SOAOptions.SOAFileTemplate = "n7--MMYY.*";
  SOAOptions.CurrentSOAFileName = "n7TX0315.soa";
  EXPECT_EQ(SOANameFromTemplate(1, 20150415, "TX", "AB", 0), "n7TX0415.soa");
  EXPECT_EQ(SOANameFromTemplate(1, 0, "VL", "AB", 0), "n7VL????.soa");
}

TEST_F(SoaFramework, FileObjectSeeksAndCounts) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "f.vtx", std::string(30, 'x'));
  tSOAFile f;
  f.ReadOnly = true;
  f.Assign(dir / "f.vtx");
  f.Reset(10);
  EXPECT_EQ(f.RecordCount(), 3);
  EXPECT_EQ(f.FileSize64(), 30);
  char buf[10];
  f.SeekRecord64(2);
  EXPECT_FALSE(f.EndOfFile);
  EXPECT_TRUE(f.ReadRecord(buf));
  EXPECT_TRUE(f.EndOfFile);
  EXPECT_FALSE(f.ReadRecord(buf));
  EXPECT_TRUE(g_frameworkLog.empty());
  for (int64_t n : {int64_t{-1}, int64_t{4}, int64_t{29}}) {
    g_frameworkLog.clear();
    f.SeekRecord64(n);
    EXPECT_EQ(f.Position, 3) << n;
    EXPECT_TRUE(f.EndOfFile) << n;
    ASSERT_EQ(g_frameworkLog.size(), 1u) << n;
    EXPECT_EQ(g_frameworkLog[0], "W 2 22 Seeking:" + std::to_string(n) + " FileSize=30");
  }
  f.SeekRecord64(3);  // the end itself is no error
  EXPECT_TRUE(f.EndOfFile);
}

TEST_F(SoaFramework, FailedWriteEndsTheRun) {
  const tFrameworkLogsInTestFolder logs;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The disk is full from the first byte on.
        vttest::TempDir dir;
        platform::faults::InjectIoFaults(0, 0, 0, ENOSPC);
        tSOAFile f;
        f.Assign(dir / "full.soa");
        f.Rewrite(10);
        f.WriteRecord("0123456789");
        f.Close();
      },
      ::testing::ExitedWithCode(1), "0112");
}

// ---- Big files: blocks written behind and read ahead by the helper thread -------------

// The bytes of record n of a file of `size`-byte records: its number and
// filler that differs from record to record.
std::string BlockTestRecord(int64_t n, size_t size, char salt = 'a') {
  std::string r(size, '\0');
  for (size_t i = 0; i < size; ++i) r[i] = static_cast<char>(salt + (n * 7 + static_cast<int64_t>(i)) % 23);
  const std::string number = std::to_string(n);
  r.replace(0, std::min(number.size(), size), number, 0, std::min(number.size(), size));
  return r;
}

// Record sizes that do and do not divide the block, over files of a few
// blocks, a file just one record past a whole block, and a small one.
struct tBlockCase {
  size_t recordSize;
  int64_t records;
};
const tBlockCase kBlockCases[] = {
    {275, static_cast<int64_t>(3 * kSOAFileBlockSize / 275 + 101)},
    {500, static_cast<int64_t>(2 * kSOAFileBlockSize / 500 + 1)},
    {1024, static_cast<int64_t>(kSOAFileBlockSize / 1024 + 1)},
    {7, static_cast<int64_t>(5 * kSOAFileBlockSize / 7 / 2)},
    {275, 40},
    // A first block that outgrows the room it starts with, one that just
    // fills a block, and one a record past it.
    {500, static_cast<int64_t>((64 << 10) / 500 + 1)},
    {1000, static_cast<int64_t>(kSOAFileBlockSize / 1000)},
    {1000, static_cast<int64_t>(kSOAFileBlockSize / 1000 + 1)},
    {1, static_cast<int64_t>(kSOAFileBlockSize + 3)},
};

TEST_F(SoaFramework, BigFilesWrittenBehindAndReadAheadKeepEveryRecord) {
  for (const tBlockCase& c : kBlockCases) {
    SCOPED_TRACE("record size " + std::to_string(c.recordSize) + ", " + std::to_string(c.records) + " records");
    vttest::TempDir dir;
    const std::string name = dir / "big.soa";
    std::string expected;
    {
      tSOAFile out;
      out.Assign(name);
      out.Rewrite(c.recordSize);
      for (int64_t n = 0; n < c.records; ++n) {
        const std::string r = BlockTestRecord(n, c.recordSize);
        out.WriteRecord(r.data());
        expected += r;
      }
      EXPECT_EQ(out.RecordCount(), c.records);
      // Nothing under the name before the close.
      EXPECT_FALSE(vttest::Exists(name));
      out.Close();
    }
    ASSERT_EQ(vttest::ReadFile(name), expected);
    EXPECT_EQ(platform::ListDirectory(dir.path()).size(), 1u);

    tSOAFile in;
    in.ReadOnly = true;
    in.Assign(name);
    in.Reset(c.recordSize);
    std::string record(c.recordSize, '\0');
    // Onward through the whole file.
    for (int64_t n = 0; n < c.records; ++n) {
      ASSERT_TRUE(in.ReadRecord(record.data())) << n;
      ASSERT_EQ(record, expected.substr(static_cast<size_t>(n) * c.recordSize, c.recordSize)) << n;
    }
    EXPECT_TRUE(in.EndOfFile);
    EXPECT_FALSE(in.ReadRecord(record.data()));
    // Back, in jumps, and onward again from places a block read ahead does
    // not start at.
    for (int64_t n : {int64_t{0}, c.records - 1, c.records / 2, int64_t{1}, c.records / 3, c.records / 3 + 1,
                      c.records - 2}) {
      if (n < 0 || n >= c.records) continue;
      in.SeekRecord(n);
      for (int64_t k = n; k < std::min(c.records, n + 5000); ++k) {
        ASSERT_TRUE(in.ReadRecord(record.data())) << n << " " << k;
        ASSERT_EQ(record, expected.substr(static_cast<size_t>(k) * c.recordSize, c.recordSize)) << n << " " << k;
      }
    }
    // Bytes read at an offset while a block may be on its way.
    std::string bytes(100, '\0');
    const int64_t middle = static_cast<int64_t>(expected.size() / 2);
    EXPECT_EQ(in.ReadAt(middle, bytes.data(), bytes.size()), std::min<size_t>(100, expected.size() - middle));
    EXPECT_EQ(bytes.substr(0, std::min<size_t>(100, expected.size() - middle)),
              expected.substr(static_cast<size_t>(middle), 100));
    // Closed halfway through a block.
    in.SeekRecord(0);
    ASSERT_TRUE(in.ReadRecord(record.data()));
    in.Close();
    EXPECT_FALSE(in.IsOpen());
  }
}

TEST_F(SoaFramework, ABlockReadAheadIsNotUsedAfterTheRecordsWereChanged) {
  // A big file changed in place: the records of the block after the one in
  // hand are read ahead, then written; reading on gives the written records.
  vttest::TempDir dir;
  const std::string name = dir / "inplace.vtx";
  const size_t size = 275;
  const int64_t records = static_cast<int64_t>(3 * kSOAFileBlockSize / size);
  std::string bytes;
  for (int64_t n = 0; n < records; ++n) bytes += BlockTestRecord(n, size);
  vttest::WriteFile(name, bytes);
  const int64_t perBlock = static_cast<int64_t>(kSOAFileBlockSize / size);
  tSOAFile f;
  f.Assign(name);
  f.Reset(size);
  std::string record(size, '\0');
  // (The first block holds perBlock whole records: the block after it is
  // read ahead from record perBlock.)
  for (const int64_t from : {perBlock, perBlock / 2}) {
    SCOPED_TRACE(from);
    f.SeekRecord(0);
    for (int64_t n = 0; n < perBlock / 2; ++n) ASSERT_TRUE(f.ReadRecord(record.data()));
    // Records of the block read ahead, and of this one, written over.
    for (int64_t n : {perBlock + 3, perBlock - 1, perBlock, perBlock + 10}) {
      f.SeekRecord(n);
      const std::string changed = BlockTestRecord(n, size, from == perBlock ? 'A' : 'B');
      f.WriteRecord(changed.data());
      bytes.replace(static_cast<size_t>(n) * size, size, changed);
    }
    f.SeekRecord(from);
    for (int64_t n = from; n < records; ++n) {
      ASSERT_TRUE(f.ReadRecord(record.data())) << n;
      ASSERT_EQ(record, bytes.substr(static_cast<size_t>(n) * size, size)) << n;
    }
  }
  f.Close();
  EXPECT_EQ(vttest::ReadFile(name), bytes);
}

TEST_F(SoaFramework, ABigFileAbandonedLeavesNothing) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "kept.soa", "what the name held");
  tSOAFile out;
  out.Assign(dir / "kept.soa");
  out.Rewrite(500);
  for (int64_t n = 0; n < static_cast<int64_t>(3 * kSOAFileBlockSize / 500); ++n)
    out.WriteRecord(BlockTestRecord(n, 500).data());
  out.Abandon();
  EXPECT_EQ(vttest::ReadFile(dir / "kept.soa"), "what the name held");
  EXPECT_EQ(platform::ListDirectory(dir.path()), std::vector<std::string>{"kept.soa"});
}

TEST_F(SoaFramework, AFailedWriteBehindEndsTheRun) {
  const tFrameworkLogsInTestFolder logs;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The disk fills in the second block, written while the third fills; the
  // run ends at a later write or at the close, as a failed write does.
  for (const bool closeEarly : {false, true}) {
    EXPECT_EXIT(
        {
          vttest::TempDir dir;
          platform::faults::InjectIoFaults(0, 0, static_cast<int64_t>(kSOAFileBlockSize + 1000), ENOSPC);
          tSOAFile f;
          f.Assign(dir / "full.soa");
          f.Rewrite(275);
          const int64_t records = static_cast<int64_t>((closeEarly ? 2 : 5) * kSOAFileBlockSize / 275);
          for (int64_t n = 0; n < records; ++n) f.WriteRecord(BlockTestRecord(n, 275).data());
          f.Close();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "0112")
        << closeEarly;
  }
}

}  // namespace
