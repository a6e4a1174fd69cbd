// Disability period codes: conversions between the packed, text and record
// forms.
#include "files/disability.h"

#include <cstring>

#include "core/picture.h"

// Converts disability codes between 8-byte packed images, three-character period texts and the
// decoded record. Packed or binary fields go through FromPacked into FromPackedWithKinds, which
// works out letters, numbers and texts together; text fields enter through FromTextFields, and
// ToPacked leads back to the packed form. A period's kind travels either in bit 7 of its period
// byte or in a separate kind byte, and the kind byte wins when its own bit 7 is set. The shared
// state is PeriodsInYears: it changes how period texts and bytes are read, so it must be set
// before the first conversion.
tDisabilityOptions DisabilityOptions;
tDisabilityClass Disability;

namespace {

// Integer conversion of a short text the way the period texts have always
// been read: leading blanks skipped, an optional sign, at least one digit and
// nothing after the digits. False (value 0) otherwise.
bool ValInt(std::string_view s, int& value) {
  value = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') {
      return false;
    }
    v = v * 10 + (s[i] - '0');
    // Stops before the sum can outgrow an int, whatever the length of the text.
    if (v > 1000000000LL) return false;
  }
  value = static_cast<int>(negative ? -v : v);
  return true;
}

std::string Picture(const char* mask, double v) { return FormatPictureText(mask, v); }

// The last two characters of a picture result (blanks when shorter).
std::string LastTwo(const std::string& r) {
  if (r.size() >= 2) return r.substr(r.size() - 2);
  return std::string(2 - r.size(), ' ') + r;
}

char DisabilityUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string FixedWidth(std::string_view s, size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}

// Takes max + 1 bytes at p: the length, then the characters with blanks after them, so equal
// strings give equal bytes.
void PutShortString(uint8_t* p, const std::string& s, size_t max) {
  size_t n = s.size() < max ? s.size() : max;
  p[0] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < max; ++i) p[1 + i] = i < n ? static_cast<uint8_t>(s[i]) : ' ';
}

std::string GetShortString(const uint8_t* p, size_t max) {
  // A length byte larger than the field is cut to max, which keeps the read inside the field.
  size_t n = p[0] <= max ? p[0] : max;
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

}  // namespace

// ---- Packed form ----------------------------------------------------------

tDisabilityPacked tDisabilityPacked::FromBytes(const char* b) {
  tDisabilityPacked p;
  p.OccupationClass = {b[0], b[1]};
  p.BenefitKind1 = b[2];
  p.BenefitPeriod1 = static_cast<uint8_t>(b[3]);
  p.BenefitKind2 = b[4];
  p.BenefitPeriod2 = static_cast<uint8_t>(b[5]);
  // Both bytes are made unsigned before they are joined. With a signed char, 0xB4 would widen to a
  // negative number and its sign bits would overwrite the high byte, giving 0xFFB4 instead of 180.
  p.EliminationPeriod = static_cast<uint16_t>(static_cast<uint8_t>(b[6]) | (static_cast<uint8_t>(b[7]) << 8));
  return p;
}

void tDisabilityPacked::ToBytes(char* b) const {
  b[0] = OccupationClass[0];
  b[1] = OccupationClass[1];
  b[2] = BenefitKind1;
  b[3] = static_cast<char>(BenefitPeriod1);
  b[4] = BenefitKind2;
  b[5] = static_cast<char>(BenefitPeriod2);
  b[6] = static_cast<char>(EliminationPeriod & 0xFF);
  b[7] = static_cast<char>(EliminationPeriod >> 8);
}

// ---- Record form ----------------------------------------------------------

std::array<uint8_t, tDisabilityRecord::kSize> tDisabilityRecord::ToBytes() const {
  std::array<uint8_t, kSize> b{};
  b[0] = Present;
  b[1] = PeriodIndicator;
  PutShortString(&b[2], OccupationClass, 2);
  b[5] = static_cast<uint8_t>(BenefitKind1);
  b[6] = static_cast<uint8_t>(BenefitKind2);
  b[7] = BenefitPeriod1;
  b[8] = BenefitPeriod2;
  b[9] = static_cast<uint8_t>(EliminationPeriod & 0xFF);
  b[10] = static_cast<uint8_t>(EliminationPeriod >> 8);
  PutShortString(&b[11], BenefitText1, 3);
  PutShortString(&b[15], BenefitText2, 3);
  PutShortString(&b[19], EliminationText, 3);
  // These four characters have no length byte, unlike the texts before them; a shorter string is
  // filled with blanks.
  for (size_t i = 0; i < 4; ++i) b[23 + i] = i < EliminationDigits.size() ? static_cast<uint8_t>(EliminationDigits[i]) : ' ';
  return b;
}

tDisabilityRecord tDisabilityRecord::FromBytes(const uint8_t* b) {
  tDisabilityRecord r;
  r.Present = b[0];
  r.PeriodIndicator = b[1];
  r.OccupationClass = GetShortString(&b[2], 2);
  r.BenefitKind1 = static_cast<char>(b[5]);
  r.BenefitKind2 = static_cast<char>(b[6]);
  r.BenefitPeriod1 = b[7];
  r.BenefitPeriod2 = b[8];
  r.EliminationPeriod = static_cast<uint16_t>(b[9] | (b[10] << 8));
  r.BenefitText1 = GetShortString(&b[11], 3);
  r.BenefitText2 = GetShortString(&b[15], 3);
  r.EliminationText = GetShortString(&b[19], 3);
  r.EliminationDigits.assign(reinterpret_cast<const char*>(&b[23]), 4);
  return r;
}

// ---- Period texts ---------------------------------------------------------

void NormalizePeriodText(char* t) {
  if (t == nullptr) return;
  t[0] = DisabilityUpper(t[0]);
  int n = 0;
  const bool nOk = ValInt(std::string_view(t + 1, 2), n);
  const std::string r = Picture("###", n);
  auto set = [&](char letter, const std::string& digits) {
    const std::string two = LastTwo(digits);
    t[0] = letter;
    t[1] = two[0];
    t[2] = two[1];
  };
  // A text that already has a kind letter keeps it and only gets its digits rewritten: "a 5"
  // becomes "A05". Digits that cannot be read count as 0, so "M5 " becomes "M00".
  if (t[0] == 'A' || t[0] == 'D' || t[0] == 'L' || t[0] == 'M') {
    set(t[0], r);
    return;
  }
  // With periods in years, all three characters are read as one number of months. Below 64 it
  // stays in months ("024" becomes "M24"); from 64 up, a multiple of 12 turns into years ("120"
  // becomes "D10") and other numbers leave the text as it is.
  if (DisabilityOptions.PeriodsInYears) {
    int whole = 0;
    if (!ValInt(std::string_view(t, 3), whole)) return;
    const int m = whole & 0xFF;  // kept in one byte
    if (m == 0) return;
    if (m < 64) {
      set('M', r);
    } else if (m % 12 != 0) {
      return;
    } else {
      set('D', Picture("###", m / 12));
    }
    return;
  }
  if (!nOk) return;
  // A leading digit 1 to 9 means a real three-digit number, which a letter would destroy: "024"
  // becomes "M24", but "124" stays.
  if (n > 0 && n < 100 && !(t[0] >= '1' && t[0] <= '9')) {
    set('M', r);
  } else if (n == 0) {
    t[0] = 'D';
  }
}

void NormalizePeriodString(std::string& text) {
  // NormalizePeriodText reads and writes three characters, so the string must have them before its
  // buffer is handed over.
  if (text.size() < 3) text.resize(3, ' ');
  NormalizePeriodText(text.data());
}

uint8_t PeriodTextToByte(const char* t) {
  if (t == nullptr) return 0;
  int v = 0;
  // An age is marked by adding 128: "A65" gives 193. The letters are matched in upper case only,
  // so a text in lower case has to go through NormalizePeriodText first.
  if (t[0] == 'A') {
    ValInt(std::string_view(t + 1, 2), v);
    return static_cast<uint8_t>(v + 128);
  }
  // D, L and M all give the bare number, so "D05" and "M05" both become 5; the kind has to be kept
  // elsewhere, as in the kind byte.
  if (t[0] == 'D' || t[0] == 'L' || t[0] == 'M') {
    ValInt(std::string_view(t + 1, 2), v);
    return static_cast<uint8_t>(v);
  }
  const bool ok = ValInt(std::string_view(t, 3), v);
  uint8_t b = static_cast<uint8_t>(v);
  // With periods in years, a plain number that is not a multiple of 12 is marked as an age: "065"
  // gives 65 + 128 = 193, while "024" stays 24.
  if (DisabilityOptions.PeriodsInYears && ok && v % 12 != 0) b |= 0x80;
  return b;
}

uint8_t PeriodTextToByte(std::optional<std::string_view> text) {
  if (!text) return 0;
  const std::string t = FixedWidth(*text, 3);
  return PeriodTextToByte(t.c_str());
}

std::string PeriodByteToText(uint8_t b) {
  if (DisabilityOptions.PeriodsInYears) {
    if ((b & 0x80) != 0 && b % 12 != 0) return "A" + Picture("##", b & 127);
    // Bit 6 marks a number of years in the low six bits, shown in months: 69 is 64 + 5 and gives 5
    // x 12 = 60.
    if ((b & 0x40) != 0) return Picture("###", (b & 63) * 12);
    return Picture("###", b);
  }
  // A zero byte gives blanks only in this mode; with periods in years it goes through the number
  // picture above.
  if (b == 0) return "   ";
  if (b > 127) return "A" + Picture("##", b & 127);
  return Picture("###", b);
}

// ---- Kind letters ---------------------------------------------------------

uint8_t tDisabilityClass::PeriodKindCode(char letter) const {
  switch (letter) {
    case 'A':
      return 1;
    case 'D':
    case '0':
      return 2;
    case 'L':
      return 3;
    case 'M':
      return 4;
    default:
      return 0;
  }
}

char tDisabilityClass::PeriodKindLetter(uint8_t k, int which, uint8_t p) const {
  // Without bit 7 the kind byte carries no kinds, and the period byte's own bit 7 decides between
  // age and years.
  if ((k & 0x80) == 0) return (p & 0x80) != 0 ? 'A' : 'D';
  // The order must match the codes of PeriodKindCode. Eight entries cover every 3-bit code, so the
  // index cannot run past the table.
  static const char kLetters[] = " ADLM???";
  // For example, 194 is 128 + 16 x 4 + 2: bits 4-6 give 4, so period 2 is 'M', and bits 0-2 give
  // 2, so period 1 is 'D'.
  const uint8_t code = which == 2 ? ((k >> 4) & 7) : (k & 7);
  char letter = kLetters[code];
  // 193 and 227 are the bytes PeriodTextToByte makes of "A65" and "A99"; they are read as ages
  // even when the kind byte says months.
  if ((p == 193 || p == 227) && letter == 'M') letter = 'A';
  return letter;
}

uint8_t tDisabilityClass::PackPeriodKinds(char l1, char l2) const {
  return static_cast<uint8_t>(128 + 16 * PeriodKindCode(l2) + PeriodKindCode(l1));
}

uint8_t tDisabilityClass::PackPeriodKindsOfRecord(const tDisabilityRecord& r) const {
  return PackPeriodKinds(r.BenefitKind1, r.BenefitKind2);
}

uint8_t tDisabilityClass::PackPeriodKindsOfPacked(const tDisabilityPacked& p) const {
  return PackPeriodKinds(p.BenefitKind1, p.BenefitKind2);
}

// ---- Building records -----------------------------------------------------

void tDisabilityClass::Clear(tDisabilityRecord& r) {
  r.Present = 0;
  r.PeriodIndicator = ' ';
  r.OccupationClass = "  ";
  r.BenefitKind1 = ' ';
  r.BenefitKind2 = ' ';
  r.BenefitPeriod1 = 0;
  r.BenefitPeriod2 = 0;
  r.EliminationPeriod = 0;
  r.BenefitText1 = "   ";
  r.BenefitText2 = "   ";
  r.EliminationText = "   ";
  r.EliminationDigits = "    ";
}

namespace {

// The picture "###" (n 3) or "####" (n 4) of a whole number from 0: its
// digits zero-filled to the width, or the width in '#' when they do not fit.
void ZeroFilledDigits(unsigned value, size_t n, char* out) {
  if (value >= (n == 3 ? 1000u : 10000u)) {
    std::memset(out, '#', n);
    return;
  }
  for (size_t i = n; i-- > 0; value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

// `present` is only a gate: zero blanks the record, while for any other value Present is worked
// out again at the end from the decoded fields.
void tDisabilityClass::FromPackedWithKinds(tDisabilityRecord& r, const tDisabilityPacked& p, uint8_t present,
                                           uint8_t kindByte) const {
  // The texts are written in their own storage (they are of fixed width):
  // a record decoded again allocates nothing.
  r.Present = present;
  r.PeriodIndicator = ' ';
  r.BenefitKind1 = ' ';
  r.BenefitKind2 = ' ';
  r.BenefitPeriod1 = 0;
  r.BenefitPeriod2 = 0;
  r.EliminationPeriod = 0;
  if (present == 0) {
    r.OccupationClass.assign(2, ' ');
    r.BenefitText1.assign(3, ' ');
    r.BenefitText2.assign(3, ' ');
    r.EliminationText.assign(3, ' ');
    r.EliminationDigits.assign(4, ' ');
    return;
  }
  char occupation[2] = {p.OccupationClass[0], p.OccupationClass[1]};
  for (char& c : occupation)
    if (c == '\0') c = ' ';
  r.OccupationClass.assign(occupation, 2);
  // Tests the whole period byte, before the age bit is taken off.
  r.PeriodIndicator = p.BenefitPeriod1 == 0 ? 2 : 1;
  for (int i = 1; i <= 2; ++i) {
    const uint8_t pb = i == 1 ? p.BenefitPeriod1 : p.BenefitPeriod2;
    char letter = PeriodKindLetter(kindByte, i, pb);
    uint8_t value = pb & 127;
    if (value == 0) {
      letter = 'D';
    } else if ((pb == 193 || pb == 227) && letter == 'M') {
      letter = 'A';
    }
    // Only multiples of 12 above 64 are turned into years: 72 becomes 6 with 'D', while 60 stays
    // 60.
    if (DisabilityOptions.PeriodsInYears && value > 64 && value % 12 == 0) {
      value = static_cast<uint8_t>(value / 12);
      letter = 'D';
    }
    char text[3];
    ZeroFilledDigits(value, 3, text);
    // The letter replaces the hundreds digit. With the option off, 120 of kind 'D' shows as "D20",
    // while the numeric field keeps 120.
    text[0] = letter;
    if (i == 1) {
      r.BenefitKind1 = letter;
      r.BenefitPeriod1 = value;
      r.BenefitText1.assign(text, 3);
    } else {
      r.BenefitKind2 = letter;
      r.BenefitPeriod2 = value;
      r.BenefitText2.assign(text, 3);
    }
  }
  r.EliminationPeriod = p.EliminationPeriod;
  char digits[4];
  ZeroFilledDigits(p.EliminationPeriod, 4, digits);
  r.EliminationDigits.assign(digits, 4);
  // The first three places of the buffer are used again once the four digits are copied out. A
  // period of 1234 gives the digits "1234" but the text "###".
  ZeroFilledDigits(p.EliminationPeriod, 3, digits);
  r.EliminationText.assign(digits, 3);
  // Benefit periods alone do not make the coverage present; HasDisability counts them as well.
  r.Present = (occupation[0] != ' ' || occupation[1] != ' ' || r.EliminationPeriod > 0) ? 1 : 0;
}

void tDisabilityClass::FromPacked(tDisabilityRecord& r, const tDisabilityPacked& p, uint8_t present,
                                  std::optional<uint8_t> kindByte) const {
  // A kind byte of 0 is not the same as none: 0 is passed on and leaves the choice to bit 7 of
  // each period byte, while none packs the letters held in p.
  FromPackedWithKinds(r, p, present, kindByte ? *kindByte : PackPeriodKindsOfPacked(p));
}

void tDisabilityClass::FromBinaryFields(tDisabilityRecord& r, std::optional<std::string_view> occupationClass,
                                        std::optional<uint8_t> kindByte, uint8_t period1, uint8_t period2,
                                        std::optional<uint16_t> eliminationPeriod) const {
  if (!occupationClass || !eliminationPeriod) {
    Clear(r);
    return;
  }
  tDisabilityPacked p;
  const std::string c = FixedWidth(*occupationClass, 2);
  p.OccupationClass = {c[0], c[1]};
  // These letters matter only when no kind byte is given. Periods 193 and 24 then get 'A' and 'D',
  // packed as 128 + 32 + 1 = 161.
  p.BenefitKind1 = (period1 & 0x80) != 0 ? 'A' : 'D';
  p.BenefitPeriod1 = period1;
  p.BenefitKind2 = (period2 & 0x80) != 0 ? 'A' : 'D';
  p.BenefitPeriod2 = period2;
  p.EliminationPeriod = *eliminationPeriod;
  FromPacked(r, p, 1, kindByte);
}

void tDisabilityClass::FromTextFields(tDisabilityRecord& r, std::optional<std::string_view> occupationClass,
                                      std::string_view benefitText1, std::string_view benefitText2,
                                      std::optional<std::string_view> eliminationText) const {
  Clear(r);
  r.BenefitKind1 = '\0';
  r.BenefitKind2 = '\0';
  if (occupationClass) r.OccupationClass = FixedWidth(*occupationClass, 2);
  if (eliminationText) {
    // An elimination text that cannot be parsed counts as 0 and raises no error, unlike the
    // benefit digits below.
    const auto v = ParseOverpunch(FixedWidth(*eliminationText, 4));
    r.EliminationPeriod = static_cast<uint16_t>(v ? *v : 0);
  }
  r.EliminationText = FixedWidth(Picture("###", r.EliminationPeriod), 3);
  r.EliminationDigits = FixedWidth(Picture("####", r.EliminationPeriod), 4);
  auto period = [](std::string_view src, std::string& text, char& kind, uint8_t& value) {
    text = FixedWidth(src, 3);
    // The blank makes the kind "none"; a '0' left in place would later be packed as the code of
    // 'D'.
    if (text == "0 0") text[0] = ' ';
    kind = text[0];
    // Blank digits are allowed and leave the 0 set by Clear. A failure on other digits throws with
    // the record partly filled and Present still 0.
    if (text[1] != ' ' || text[2] != ' ') {
      int v = 0;
      if (!ValInt(std::string_view(text).substr(1, 2), v))
        throw tDisabilityConversionError("'" + text.substr(1, 2) + "' is not a valid integer value");
      value = static_cast<uint8_t>(v);
    }
  };
  period(benefitText1, r.BenefitText1, r.BenefitKind1, r.BenefitPeriod1);
  period(benefitText2, r.BenefitText2, r.BenefitKind2, r.BenefitPeriod2);
  r.Present = (r.OccupationClass != "  " || r.EliminationPeriod != 0) ? 1 : 0;
  r.PeriodIndicator = ' ';
}

bool tDisabilityClass::HasDisability(const tDisabilityRecord& r) const {
  return r.OccupationClass != "  " || r.BenefitPeriod1 != 0 || r.BenefitPeriod2 != 0 || r.EliminationPeriod != 0;
}

// The packed letters come from the texts, but the kind byte comes from the kind fields, so a
// caller changing one must change the other. Period numbers are copied without an age bit: a
// decoded "A65" is packed as 65, and its age survives only in the letter and the kind byte.
void tDisabilityClass::ToPacked(const tDisabilityRecord& r, tDisabilityPacked& p, uint8_t& kindByte) const {
  const std::string c = FixedWidth(r.OccupationClass, 2);
  p.OccupationClass = {c[0], c[1]};
  p.BenefitKind1 = r.BenefitText1.empty() ? ' ' : r.BenefitText1[0];
  p.BenefitPeriod1 = r.BenefitPeriod1;
  p.BenefitKind2 = r.BenefitText2.empty() ? ' ' : r.BenefitText2[0];
  p.BenefitPeriod2 = r.BenefitPeriod2;
  p.EliminationPeriod = r.EliminationPeriod;
  kindByte = PackPeriodKindsOfRecord(r);
}

void tDisabilityClass::ToPackedWithKinds(const tDisabilityRecord& r, tDisabilityPacked& p, uint8_t* kindByte) const {
  uint8_t k = 0;
  ToPacked(r, p, k);
  // A null pointer is accepted from callers that need only the packed form.
  if (kindByte != nullptr) *kindByte = k;
}
