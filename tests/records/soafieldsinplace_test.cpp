// The field code a record's tables make in place: decimal digits, text
// fields read and written at their table width, blanks and control
// characters found 8 bytes at a time, and the coverage record's period and
// key texts; each against the general routine it stands for, over the
// cases at its edges.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/decimaldigits.h"
#include "records/soafieldtable.h"
#include "records/soaframework.h"
#include "records/soatxrecords.h"

namespace {

// Unsigned values on both sides of every power of ten and of 32 and 64 bits.
std::vector<uint64_t> EdgeValues() {
  std::vector<uint64_t> values = {0, 1, 9, 255, 256, 65535, 65536, UINT32_MAX, uint64_t{UINT32_MAX} + 1, UINT64_MAX,
                                  UINT64_MAX - 1, 12345678, 20150401, 987654321};
  uint64_t power = 1;
  for (int digits = 1; digits <= 19; ++digits) {
    power *= 10;
    for (const uint64_t v : {power - 1, power, power + 1, power * 5 - 1}) values.push_back(v);
  }
  return values;
}

template <class tUnsigned>
void ExpectDigitsOf(tUnsigned m) {
  char expected[32];
  const auto made = std::to_chars(expected, expected + sizeof expected, m);
  const std::string want(expected, made.ptr);
  std::string buffer(24, '*');
  char* end = buffer.data() + 22;
  char* begin = PutDigitsBefore(m, end);
  EXPECT_EQ(std::string(begin, end), want) << m;
  // Nothing before the digits nor after them is touched.
  EXPECT_EQ(buffer.substr(0, static_cast<size_t>(begin - buffer.data())),
            std::string(static_cast<size_t>(begin - buffer.data()), '*'))
      << m;
  EXPECT_EQ(buffer.substr(22), "**") << m;
}

TEST(SoaFieldsInPlace, DigitsAreThoseOfThePlainConversion) {
  for (const uint64_t v : EdgeValues()) {
    ExpectDigitsOf(v);
    if (v <= UINT32_MAX) ExpectDigitsOf(static_cast<uint32_t>(v));
  }
  // Every value up to a few ten thousands (each 1 to 5 digits, each pair).
  for (uint32_t v = 0; v < 120000; ++v) ExpectDigitsOf(v);
}

// Byte patterns of every length up to 70: blanks ending them in every
// length, the three control characters (and others that stay) at every
// place, bytes with the high bit set.
std::vector<std::string> BytePatterns() {
  std::vector<std::string> patterns;
  const char kinds[] = {'\0', '\n', '\r', '\t', '\x0D', '\x0E', '\x1F', ' ', 'A', '\x80', '\xA0', '\xFF', '\x8D'};
  for (size_t n = 0; n <= 70; ++n) {
    for (size_t text = 0; text <= n; text += (n > 20 ? 3 : 1)) {
      std::string s(n, ' ');
      for (size_t i = 0; i < text; ++i) s[i] = static_cast<char>('A' + i % 26);
      patterns.push_back(s);
      if (text > 0) {
        s[text - 1] = ' ';  // a blank inside, not at the end
        if (text > 1) s[text - 2] = 'x';
        patterns.push_back(s);
      }
    }
    for (size_t at = 0; at < n; ++at) {
      for (const char k : kinds) {
        std::string s(n, 'b');
        s[at] = k;
        patterns.push_back(s);
        std::string blanks(n, ' ');
        blanks[at] = k;
        patterns.push_back(blanks);
      }
    }
    patterns.push_back(std::string(n, '\0'));
    patterns.push_back(std::string(n, '\n'));
  }
  return patterns;
}

TEST(SoaFieldsInPlace, BlanksAndControlCharactersFoundEightAtATime) {
  for (const std::string& s : BytePatterns()) {
    size_t trimmed = s.size();
    while (trimmed > 0 && s[trimmed - 1] == ' ') --trimmed;
    EXPECT_EQ(TrimmedFieldLength(s.data(), s.size()), trimmed) << '"' << s << '"';
    std::string routine = s;
    BlankControlChars(routine);
    std::string inPlace = s;
    BlankControlBytes(inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, routine) << s.size();
  }
}

// A text field of kWidth read with the table's rule against the record's
// routines: the same text, whatever the text held before (the same length,
// another length), for a field present, absent or past the image's end.
template <size_t kWidth, tReadRule kRule>
void ExpectTextReadAsTheRoutines(tSOARecord& record, const std::vector<std::string>& patterns) {
  for (const std::string& s : patterns) {
    if (s.size() != kWidth) continue;
    record.Image.assign(kSOAImageSize, '#');
    record.Image.replace(9, kWidth, s);
    for (const tFieldRef ref : {tFieldRef{10}, tFieldRef{0}, static_cast<tFieldRef>(kSOAImageSize - kWidth + 2)}) {
      std::string routine;
      if constexpr (kRule == tReadRule::Trimmed || kRule == tReadRule::TrimmedBlanked) {
        record.GetTrimmedTextInto(ref, kWidth, routine);
      } else {
        record.GetTextInto(ref, kWidth, routine);
      }
      if constexpr (kRule == tReadRule::Blanked || kRule == tReadRule::TrimmedBlanked) BlankControlChars(routine);
      if constexpr (kRule == tReadRule::Unpadded) DropLeftPadding(routine);
      for (const std::string& before : {std::string(), routine, std::string(kWidth, 'z'), std::string(200, 'y')}) {
        std::string text = before;
        ReadTextField<kWidth, kRule>(record.View(), ref, text);
        EXPECT_EQ(text, routine) << "width " << kWidth << " rule " << static_cast<int>(kRule) << " ref " << ref;
      }
    }
  }
}

template <size_t kWidth>
void ExpectTextReadInEveryRule(tSOARecord& record, const std::vector<std::string>& patterns) {
  ExpectTextReadAsTheRoutines<kWidth, tReadRule::AsIs>(record, patterns);
  ExpectTextReadAsTheRoutines<kWidth, tReadRule::Trimmed>(record, patterns);
  ExpectTextReadAsTheRoutines<kWidth, tReadRule::Blanked>(record, patterns);
  ExpectTextReadAsTheRoutines<kWidth, tReadRule::TrimmedBlanked>(record, patterns);
  ExpectTextReadAsTheRoutines<kWidth, tReadRule::Unpadded>(record, patterns);
}

TEST(SoaFieldsInPlace, TextFieldsReadAsTheRecordRoutinesReadThem) {
  tSOARecord record("T3");
  record.Mode = kSOABinaryTransaction;
  const std::vector<std::string> patterns = BytePatterns();
  ExpectTextReadInEveryRule<1>(record, patterns);
  ExpectTextReadInEveryRule<2>(record, patterns);
  ExpectTextReadInEveryRule<9>(record, patterns);
  ExpectTextReadInEveryRule<15>(record, patterns);
  ExpectTextReadInEveryRule<32>(record, patterns);
  ExpectTextReadInEveryRule<33>(record, patterns);
  ExpectTextReadInEveryRule<50>(record, patterns);
  ExpectTextReadInEveryRule<64>(record, patterns);
  ExpectTextReadInEveryRule<65>(record, patterns);
  ExpectTextReadInEveryRule<70>(record, patterns);
}

// A text field of kWidth written in place against the view's routine:
// texts shorter, as long and longer, at a field present, absent and past the
// image's end; nothing beside the field.
template <size_t kWidth>
void ExpectTextWrittenAsTheRoutine() {
  tSOARecord inPlace("T3"), routine("T3");
  for (size_t length = 0; length <= kWidth + 3; ++length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    for (const tFieldRef ref : {tFieldRef{10}, tFieldRef{0}, static_cast<tFieldRef>(kSOAImageSize - kWidth + 2),
                                static_cast<tFieldRef>(kSOAImageSize - kWidth + 1)}) {
      inPlace.Image.assign(kSOAImageSize, '#');
      routine.Image.assign(kSOAImageSize, '#');
      PutTextField<kWidth>(inPlace.View(), ref, text);
      routine.View().PutText(ref, text, kWidth);
      EXPECT_EQ(inPlace.Image, routine.Image) << "width " << kWidth << " length " << length << " ref " << ref;
    }
  }
}

TEST(SoaFieldsInPlace, TextFieldsWrittenAsTheViewWritesThem) {
  ExpectTextWrittenAsTheRoutine<1>();
  ExpectTextWrittenAsTheRoutine<2>();
  ExpectTextWrittenAsTheRoutine<9>();
  ExpectTextWrittenAsTheRoutine<25>();
  ExpectTextWrittenAsTheRoutine<32>();
  ExpectTextWrittenAsTheRoutine<33>();
  ExpectTextWrittenAsTheRoutine<50>();
  ExpectTextWrittenAsTheRoutine<64>();
  ExpectTextWrittenAsTheRoutine<65>();
  ExpectTextWrittenAsTheRoutine<100>();
}

// The text coverage record's period texts and key number, written by its
// pack: the period texts as the member routine writes them (the kind letter,
// then the period right-aligned in the 2 characters after it, a blank
// before a single digit), the key number as the zero-digits routine.
std::vector<std::string> g_reports;
void CaptureReport(const std::string& line) { g_reports.push_back(line); }

TEST(SoaFieldsInPlace, CoveragePeriodTextsAndKeyNumberAsTheirRoutines) {
  // (The numbers too wide for their fields are reported: kept here.)
  const tSOAOptions savedOptions = SOAOptions;
  SOAOptions = tSOAOptions{};
  SOALogWriter = CaptureReport;
  g_reports.clear();
  tSOAT3Class packed("T3", nullptr), routine("T3", nullptr);
  for (tSOAT3Class* r : {&packed, &routine}) {
    r->Mode = kSOATextTransaction;
    r->SetLayout(2);
  }
  for (int value = 0; value <= 255; ++value) {
    for (const char kind : {'A', 'M', ' '}) {
      tDisabilityRecord& d = packed.Data.Disability;
      d.BenefitPeriod1 = static_cast<uint8_t>(value);
      d.BenefitPeriod2 = static_cast<uint8_t>(255 - value);
      d.BenefitKind1 = kind;
      d.BenefitKind2 = static_cast<char>(kind == ' ' ? 'Y' : kind + 1);
      packed.Data.KeyNumber5 = static_cast<uint8_t>(value);
      packed.Data.Disability.EliminationPeriod = static_cast<uint16_t>(value * 41);
      packed.Image.assign(kSOAImageSize, ' ');
      packed.Pack();
      routine.Data = packed.Data;
      routine.Image = packed.Image;
      routine.PutPeriodText(1);
      routine.PutPeriodText(2);
      routine.PutZeroDigits(routine.Ref.KeyNumber5, 2, routine.Data.KeyNumber5, "5-bit key number");
      routine.PutZeroDigits(routine.Ref.DisabilityNumber, 4, routine.Data.Disability.EliminationPeriod,
                            "disability number");
      EXPECT_EQ(packed.Image, routine.Image) << value << " " << kind;
      // Independently: the kind and the period's last two digits.
      char expected[8];
      std::snprintf(expected, sizeof expected, "%c%2d", kind, value % 100);
      if (value >= 10 && value % 100 < 10) expected[1] = '0';
      EXPECT_EQ(packed.Image.substr(packed.Ref.DisabilityElimination - 1u, 3), std::string(expected, 3)) << value;
    }
  }
  // Key numbers from 100 and elimination periods from 10000 are reported,
  // by the pack as by the routine.
  EXPECT_EQ(g_reports.size(), size_t{2} * 3 * (156 + 12));
  SOALogWriter = nullptr;
  SOAOptions = savedOptions;
}

}  // namespace
