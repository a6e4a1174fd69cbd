// Disability period codes: packed, text and record forms, with and without
// the option that keeps periods in years.
#include "files/disability.h"

#include <gtest/gtest.h>

#include "core/picture.h"

#include <cstring>
#include <string>

namespace {

// Sets the years option for the life of one test.
struct YearsOption {
  explicit YearsOption(bool on) : saved(DisabilityOptions.PeriodsInYears) { DisabilityOptions.PeriodsInYears = on; }
  ~YearsOption() { DisabilityOptions.PeriodsInYears = saved; }
  bool saved;
};

tDisabilityPacked Packed(const char* cls, uint8_t p1, uint8_t p2, uint16_t elim, char k1 = ' ', char k2 = ' ') {
  tDisabilityPacked p;
  p.OccupationClass = {cls[0], cls[1]};
  p.BenefitKind1 = k1;
  p.BenefitPeriod1 = p1;
  p.BenefitKind2 = k2;
  p.BenefitPeriod2 = p2;
  p.EliminationPeriod = elim;
  return p;
}

uint8_t Kinds(int code1, int code2) { return static_cast<uint8_t>(128 + 16 * code2 + code1); }

}  // namespace

TEST(DisabilityCodes, KindLetters) {
  struct {
    uint8_t kind;
    int which;
    uint8_t period;
    char letter;
  } cases[] = {
      {0, 1, 0x85, 'A'},            // no kinds recorded: bit 7 of the period marks an age
      {0, 2, 0x05, 'D'},
      {Kinds(4, 0), 1, 18, 'M'},
      {Kinds(4, 4), 1, 193, 'A'},   // 65 with the age mark reads as an age even when the kind says months
      {Kinds(4, 4), 2, 227, 'A'},
      {Kinds(4, 4), 2, 226, 'M'},
      {Kinds(0, 3), 2, 5, 'L'},
      {Kinds(0, 3), 1, 5, ' '},
      {Kinds(5, 7), 1, 5, '?'},
      {Kinds(5, 7), 2, 5, '?'},
      {Kinds(2, 1), 1, 5, 'D'},
  };
  for (auto& c : cases)
    EXPECT_EQ(Disability.PeriodKindLetter(c.kind, c.which, c.period), c.letter)
        << int(c.kind) << " " << c.which << " " << int(c.period);
}

TEST(DisabilityCodes, KindCodesAndPacking) {
  EXPECT_EQ(Disability.PeriodKindCode(' '), 0);
  EXPECT_EQ(Disability.PeriodKindCode('A'), 1);
  EXPECT_EQ(Disability.PeriodKindCode('D'), 2);
  EXPECT_EQ(Disability.PeriodKindCode('0'), 2);  // the digit zero counts as years
  EXPECT_EQ(Disability.PeriodKindCode('L'), 3);
  EXPECT_EQ(Disability.PeriodKindCode('M'), 4);
  EXPECT_EQ(Disability.PeriodKindCode('m'), 0);
  EXPECT_EQ(Disability.PackPeriodKinds('A', 'M'), 128 + 64 + 1);
  EXPECT_EQ(Disability.PackPeriodKinds('?', ' '), 128);
  EXPECT_EQ(Disability.PackPeriodKindsOfPacked(Packed("  ", 0, 0, 0, 'D', 'L')), 128 + 48 + 2);
}

TEST(DisabilityCodes, PackedBytes) {
  const char bytes[8] = {'0', '3', 'M', 18, 'A', static_cast<char>(193), 0x5A, 0x01};
  const tDisabilityPacked p = tDisabilityPacked::FromBytes(bytes);
  EXPECT_EQ(p.OccupationClass[0], '0');
  EXPECT_EQ(p.BenefitKind1, 'M');
  EXPECT_EQ(p.BenefitPeriod2, 193);
  EXPECT_EQ(p.EliminationPeriod, 0x015A);
  char back[8];
  p.ToBytes(back);
  EXPECT_EQ(std::memcmp(back, bytes, 8), 0);
}

TEST(DisabilityCodes, FromPackedWithKinds) {
  struct Case {
    bool years;
    tDisabilityPacked packed;
    uint8_t kind;
    char k1, k2;
    uint8_t p1, p2;
    const char* t1;
    const char* t2;
    uint8_t present, indicator;
  } cases[] = {
      // value 0 always gets the letter D
      {false, Packed("3A", 0, 24, 90), Kinds(4, 4), 'D', 'M', 0, 24, "D00", "M24", 1, 2},
      // years option: 120 months become 10 years; 60 months stay (not above 64); 66 stays months
      {true, Packed("3A", 120, 60, 30), Kinds(4, 4), 'D', 'M', 10, 60, "D10", "M60", 1, 1},
      {true, Packed("3A", 66, 0, 30), Kinds(4, 0), 'M', 'D', 66, 0, "M66", "D00", 1, 1},
      // without it 120 months keep only their last two digits in the text
      {false, Packed("3A", 120, 0, 30), Kinds(4, 0), 'M', 'D', 120, 0, "M20", "D00", 1, 1},
      // no kinds recorded (older files): bit 7 of the period byte marks an age
      {false, Packed("3A", 0x80 | 65, 5, 30), 0, 'A', 'D', 65, 5, "A65", "D05", 1, 1},
      // an age of 65 or 99 with the kind M reads as an age
      {false, Packed("3A", 193, 227, 30), Kinds(4, 4), 'A', 'A', 65, 99, "A65", "A99", 1, 1},
      // NUL in the class reads as a blank; class blank and elimination 0: not present
      {false, Packed("\0\0", 5, 5, 0), Kinds(2, 2), 'D', 'D', 5, 5, "D05", "D05", 0, 1},
  };
  for (auto& c : cases) {
    YearsOption years(c.years);
    tDisabilityRecord r;
    Disability.FromPackedWithKinds(r, c.packed, 1, c.kind);
    SCOPED_TRACE(std::string(c.t1) + "/" + c.t2);
    EXPECT_EQ(r.BenefitKind1, c.k1);
    EXPECT_EQ(r.BenefitKind2, c.k2);
    EXPECT_EQ(r.BenefitPeriod1, c.p1);
    EXPECT_EQ(r.BenefitPeriod2, c.p2);
    EXPECT_EQ(r.BenefitText1, c.t1);
    EXPECT_EQ(r.BenefitText2, c.t2);
    EXPECT_EQ(r.Present, c.present);
    EXPECT_EQ(r.PeriodIndicator, c.indicator);
  }
}

TEST(DisabilityCodes, PresenceAndElimination) {
  tDisabilityRecord r;
  Disability.FromPackedWithKinds(r, Packed("  ", 24, 5, 0), 1, Kinds(4, 2));
  EXPECT_EQ(r.Present, 0);                  // blank class, elimination 0
  EXPECT_TRUE(Disability.HasDisability(r));  // yet the periods are set
  EXPECT_EQ(r.OccupationClass, "  ");
  EXPECT_EQ(r.EliminationText, "000");
  EXPECT_EQ(r.EliminationDigits, "0000");

  Disability.FromPackedWithKinds(r, Packed("4B", 24, 5, 90), 0, Kinds(4, 2));
  EXPECT_EQ(r.Present, 0);  // present flag 0: the rest stays blank and zero
  EXPECT_EQ(r.OccupationClass, "  ");
  EXPECT_EQ(r.BenefitPeriod1, 0);
  EXPECT_EQ(r.BenefitKind1, ' ');
  EXPECT_FALSE(Disability.HasDisability(r));

  Disability.FromPackedWithKinds(r, Packed("4B", 24, 5, 90), 1, Kinds(4, 2));
  EXPECT_EQ(r.EliminationText, "090");
  EXPECT_EQ(r.EliminationDigits, "0090");
  EXPECT_EQ(r.OccupationClass, "4B");
}

// The record's texts as the pictures "###" and "####" give them, against
// every period byte, kind byte and a spread of elimination periods (those of
// four and five digits overflow "###"), both ways of the years option; each
// decode goes into one record reused over the last, so that nothing of an
// earlier record is left behind.
TEST(DisabilityCodes, FromPackedTextsAreThePictures) {
  auto picture = [](const char* mask, unsigned v, size_t n) {
    std::string t = FormatPictureText(mask, v);
    t.resize(n, ' ');
    return t.substr(0, n);
  };
  tDisabilityRecord reused;
  for (bool years : {false, true}) {
    YearsOption option(years);
    for (unsigned kind = 0; kind < 256; kind += 3) {
      for (unsigned period = 0; period < 256; ++period) {
        const uint16_t elimination = static_cast<uint16_t>((period * 257u + kind * 31u) % 65536u);
        const tDisabilityPacked p = Packed(period % 5 == 0 ? "\0B" : "  ", static_cast<uint8_t>(period),
                                           static_cast<uint8_t>(255 - period), period % 7 == 0 ? 0 : elimination);
        const uint8_t present = period % 11 == 0 ? 0 : 1;
        Disability.FromPackedWithKinds(reused, p, present, static_cast<uint8_t>(kind));
        tDisabilityRecord fresh;
        Disability.FromPackedWithKinds(fresh, p, present, static_cast<uint8_t>(kind));
        ASSERT_EQ(reused, fresh) << kind << " " << period;
        if (present == 0) {
          EXPECT_EQ(fresh, tDisabilityRecord{});
          continue;
        }
        ASSERT_EQ(fresh.BenefitText1, fresh.BenefitKind1 + picture("###", fresh.BenefitPeriod1, 3).substr(1));
        ASSERT_EQ(fresh.BenefitText2, fresh.BenefitKind2 + picture("###", fresh.BenefitPeriod2, 3).substr(1));
        ASSERT_EQ(fresh.EliminationText, picture("###", p.EliminationPeriod, 3)) << p.EliminationPeriod;
        ASSERT_EQ(fresh.EliminationDigits, picture("####", p.EliminationPeriod, 4)) << p.EliminationPeriod;
        ASSERT_EQ(fresh.OccupationClass, period % 5 == 0 ? " B" : "  ");
        ASSERT_EQ(fresh.Present, (period % 5 == 0 || fresh.EliminationPeriod > 0) ? 1 : 0);
      }
    }
  }
}

TEST(DisabilityCodes, FromPackedWithoutKindByte) {
  tDisabilityRecord r;
  Disability.FromPacked(r, Packed("4B", 18, 65, 30, 'M', 'A'), 1, std::nullopt);
  EXPECT_EQ(r.BenefitText1, "M18");
  EXPECT_EQ(r.BenefitText2, "A65");
}

TEST(DisabilityCodes, FromBinaryFields) {
  tDisabilityRecord r;
  Disability.FromBinaryFields(r, std::string_view("2C"), std::nullopt, 0x80 | 65, 24, uint16_t(30));
  EXPECT_EQ(r.BenefitText1, "A65");
  EXPECT_EQ(r.BenefitText2, "D24");
  EXPECT_EQ(r.Present, 1);
  Disability.FromBinaryFields(r, std::string_view("2C"), Kinds(4, 4), 24, 18, uint16_t(30));
  EXPECT_EQ(r.BenefitText1, "M24");
  EXPECT_EQ(r.BenefitText2, "M18");
  // A layout without the class or the elimination period: only cleared.
  Disability.FromBinaryFields(r, std::nullopt, Kinds(4, 4), 24, 18, uint16_t(30));
  EXPECT_EQ(r.Present, 0);
  EXPECT_EQ(r.BenefitPeriod1, 0);
  EXPECT_EQ(r.BenefitKind1, ' ');
}

TEST(DisabilityCodes, FromTextFields) {
  tDisabilityRecord r;
  Disability.FromTextFields(r, std::string_view("3A"), "M24", "A65", std::string_view("003{"));
  EXPECT_EQ(r.BenefitKind1, 'M');
  EXPECT_EQ(r.BenefitPeriod1, 24);
  EXPECT_EQ(r.BenefitKind2, 'A');
  EXPECT_EQ(r.BenefitPeriod2, 65);
  EXPECT_EQ(r.EliminationPeriod, 30);  // "003{": overpunched 30
  EXPECT_EQ(r.PeriodIndicator, ' ');

  Disability.FromTextFields(r, std::string_view("3A"), "0 0", "D05", std::string_view("0090"));
  EXPECT_EQ(r.BenefitText1, "  0");
  EXPECT_EQ(r.BenefitKind1, ' ');  // "0 0" gives a blank kind letter
  EXPECT_EQ(r.BenefitPeriod1, 0);
  EXPECT_EQ(r.EliminationPeriod, 90);
  EXPECT_EQ(r.EliminationText, "090");
  EXPECT_EQ(r.EliminationDigits, "0090");
  EXPECT_EQ(r.Present, 1);

  Disability.FromTextFields(r, std::nullopt, "   ", "   ", std::nullopt);
  EXPECT_EQ(r.Present, 0);
  EXPECT_EQ(r.EliminationText, "000");
  EXPECT_EQ(r.EliminationDigits, "0000");

  EXPECT_THROW(Disability.FromTextFields(r, std::nullopt, "MXX", "   ", std::nullopt), tDisabilityConversionError);
}

TEST(DisabilityCodes, NormalizePeriodText) {
  struct {
    bool years;
    const char* in;
    const char* out;
  } cases[] = {
      {false, "a05", "A05"}, {false, "m 5", "M05"}, {false, "024", "M24"}, {false, "000", "D00"},
      {false, "124", "124"}, {false, "0XY", "0XY"}, {false, "x05", "M05"},
      {true, "a05", "A05"},  {true, "024", "M24"},  {true, "120", "D10"},  {true, "066", "066"},
      {true, "000", "000"},  {true, "ABC", "A00"},
  };
  for (auto& c : cases) {
    YearsOption years(c.years);
    std::string t = c.in;
    NormalizePeriodText(t.data());
    EXPECT_EQ(t, c.out) << c.in << (c.years ? " years" : "");
  }
  NormalizePeriodText(nullptr);  // nothing happens
  std::string s = "24";
  NormalizePeriodString(s);  // short texts are blank-padded first
  EXPECT_EQ(s, "24 ");
}

TEST(DisabilityCodes, PeriodTextAndByte) {
  struct {
    bool years;
    const char* text;
    uint8_t byte;
  } toByte[] = {
      {false, "A65", 193}, {false, "M18", 18}, {false, "D05", 5}, {false, "L07", 7},
      {false, "024", 24},  {false, "030", 30}, {true, "030", 158}, {true, "120", 120}, {false, "X??", 0},
  };
  for (auto& c : toByte) {
    YearsOption years(c.years);
    EXPECT_EQ(PeriodTextToByte(c.text), c.byte) << c.text;
  }
  EXPECT_EQ(PeriodTextToByte(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(PeriodTextToByte(std::optional<std::string_view>()), 0);

  struct {
    bool years;
    uint8_t byte;
    const char* text;
  } toText[] = {
      {false, 0, "   "}, {true, 0, "000"},   {false, 193, "A65"}, {false, 24, "024"},
      {true, 193, "A65"}, {true, 0x40 | 5, "060"}, {true, 24, "024"},  {true, 0x80 | 0x40 | 0, "000"},
  };
  for (auto& c : toText) {
    YearsOption years(c.years);
    EXPECT_EQ(PeriodByteToText(c.byte), c.text) << int(c.byte) << (c.years ? " years" : "");
  }
}

TEST(DisabilityCodes, ToPackedGivesTheKindsInTheKindByte) {
  tDisabilityRecord r;
  Disability.FromPackedWithKinds(r, Packed("4B", 0x80 | 65, 18, 90), 0 /*unused*/ + 1, 0);
  tDisabilityPacked p;
  uint8_t kind = 0;
  Disability.ToPacked(r, p, kind);
  EXPECT_EQ(p.BenefitKind1, 'A');
  EXPECT_EQ(p.BenefitPeriod1, 65);  // the age mark is not put back; the kind byte carries it
  EXPECT_EQ(p.BenefitKind2, 'D');
  EXPECT_EQ(kind, Kinds(1, 2));
  EXPECT_EQ(p.EliminationPeriod, 90);
  uint8_t other = 7;
  Disability.ToPackedWithKinds(r, p, nullptr);
  Disability.ToPackedWithKinds(r, p, &other);
  EXPECT_EQ(other, kind);
  // Read back with its kind byte, the record is the same.
  tDisabilityRecord again;
  Disability.FromPackedWithKinds(again, p, 1, kind);
  EXPECT_EQ(again, r);
}

TEST(DisabilityCodes, RecordBytes) {
  tDisabilityRecord r;
  Disability.FromPackedWithKinds(r, Packed("4B", 24, 65, 90), 1, Kinds(4, 1));
  const auto b = r.ToBytes();
  ASSERT_EQ(b.size(), 27u);
  const uint8_t expected[27] = {1, 1, 2, '4', 'B', 'M', 'A', 24, 65, 90, 0, 3, 'M', '2', '4', 3, 'A', '6', '5',
                                3, '0', '9', '0', '0', '0', '9', '0'};
  for (size_t i = 0; i < 27; ++i) EXPECT_EQ(b[i], expected[i]) << i;
  EXPECT_EQ(tDisabilityRecord::FromBytes(b.data()), r);
}
