/*
 * Turns the bytes of a fixed-layout record into editable text boxes and stores edited text back,
 * following a template that gives each field's type, offset, length and conditions. Build lays out
 * the headings and boxes first, then the fields, then the links between fields, because fields
 * look up their box among the headings and links are indices into the finished field list.
 * Afterwards an edit goes through FieldChanged, which checks the text against the allowable set,
 * stores it in the record and refreshes the fields and headings that depend on it. The caller owns
 * the record and passes it in; the editor keeps the text of the boxes, comparing Text with Shown
 * to detect an edit. Building also finds the stamp fields, through which the key index, once its
 * hooks are connected, marks records before they are written and tells who last changed them.
 */
#include "programs/vtxx00/lib/recordeditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "core/picture.h"
#include "core/sixbit.h"
#include "core/textutil.h"
#include "files/datetext.h"
#include "files/idxformat.h"
#include "platform/ui.h"

namespace {

// Control characters count as blanks too. The cast to unsigned keeps characters above 127, which
// may be negative as plain char, from being cut off.
std::string TrimRight(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
  return s;
}

std::string TrimBoth(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32) ++b;
  return TrimRight(s.substr(b));
}

// Cuts or pads with blanks to exactly n characters, so that a replacement in a record keeps the
// record's length.
std::string Fit(const std::string& s, size_t n) {
  std::string t = s.substr(0, std::min(s.size(), n));
  t.resize(n, ' ');
  return t;
}

std::string LeftPad(const std::string& s, size_t n) { return s.size() >= n ? s : std::string(n - s.size(), ' ') + s; }

std::string Upper(const std::string& s) { return UpperAscii(s); }

// A number with thousands separators and `decimals` decimals.
std::string Grouped(double v, int decimals) {
  char buf[64];
  // The absolute value is formatted so that the digit grouping below never meets a sign; the sign
  // is put back at the end.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  std::string s = buf;
  size_t point = s.find('.');
  std::string whole = s.substr(0, point), frac = point == std::string::npos ? "" : s.substr(point);
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes where the digits still to come are a multiple of three: in 1234567 before the 2
    // (six left) and the 5 (three left), giving 1,234,567.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  std::string r = out + frac;
  // The sign is decided on the rounded text, so -0.004 with two decimals gives 0.00 and not -0.00.
  bool negative = v < 0 && std::strtod(buf, nullptr) != 0;
  return negative ? "-" + r : r;
}

// These byte accessors do not check the position; callers test it against the record size first.
// Numbers of several bytes are stored low byte first.
uint8_t U8(const std::string& r, int p) { return static_cast<uint8_t>(r[static_cast<size_t>(p)]); }
uint16_t U16(const std::string& r, int p) { return static_cast<uint16_t>(U8(r, p) | U8(r, p + 1) << 8); }
int32_t S32(const std::string& r, int p) {
  return GetInt32LE(reinterpret_cast<const uint8_t*>(r.data()) + p);
}
void Put8(std::string& r, int p, unsigned v) { r[static_cast<size_t>(p)] = static_cast<char>(v & 0xFF); }
void Put16(std::string& r, int p, unsigned v) {
  Put8(r, p, v);
  Put8(r, p + 1, v >> 8);
}
void Put32(std::string& r, int p, int32_t v) { PutInt32LE(reinterpret_cast<uint8_t*>(r.data()) + p, v); }

bool Contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// Code-page swaps of the text types: records hold the older code page.
std::string ToScreen(std::string s) {
  if (!s.empty()) {
    if (U8(s, 0) == 224) s[0] = static_cast<char>(223);
    else if (U8(s, 0) == 237) s[0] = static_cast<char>(216);
  }
  if (s.size() > 1 && U8(s, 1) == 253) s[1] = static_cast<char>(178);
  return s;
}

// The reverse of ToScreen for the swapped characters. Only the first two positions are converted,
// with different pairs for each, so both functions must be changed together.
std::string ToRecord(std::string s) {
  if (!s.empty()) {
    if (U8(s, 0) == 223) s[0] = static_cast<char>(224);
    else if (U8(s, 0) == 216) s[0] = static_cast<char>(237);
  }
  if (s.size() > 1 && U8(s, 1) == 178) s[1] = static_cast<char>(253);
  return s;
}

bool IsTextType(uint8_t t) { return t == 0 || t == 6 || t == 14 || t == 15 || t == 16; }
bool IsSignedType(uint8_t t) { return t == 2 || t == 12 || t == 13 || (t >= 31 && t <= 35); }

// A field counts as a key when its hint starts with character 3, or has KEY at index 1 or 2 in any
// case and no ALLOWANCE. A hint that begins with KEY itself does not match. Key fields show as
// empty and are not stored from here when their type is 9.
bool KeyField(const tTemplateItem& it) {
  if (!it.Hint.empty() && it.Hint[0] == 3) return true;
  std::string h = Upper(it.Hint);
  size_t at = h.find("KEY");
  return (at == 1 || at == 2) && !Contains(h, "ALLOWANCE");
}

// The decimals are in the high four bits of the length byte. With the percent bit two fewer are
// shown, because the value is displayed times one hundred: length 64 gives 4 decimals, or 2 as a
// percentage.
int Decimals35(const tTemplateItem& it) { return it.Length / 16 - ((it.Type & 0x80) ? 2 : 0); }

// Drops as many places from the front as it adds after the point, so the picture stays 9
// characters wide: two decimals give BBBBBB.BB.
std::string Picture35(int d) {
  std::string p = "BBBBBBBB." + std::string(static_cast<size_t>(std::max(d, 0)), 'B');
  return p.substr(static_cast<size_t>(std::max(d, 0)));
}

// The bits of a bit group: codes (the allowed set reversed), position, width.
struct tBitGroup {
  std::string codes;
  int position = 0, width = 1;
};
// The allowed characters are listed from the highest code down, so reversing them makes the index
// equal the stored value: YN becomes NY, with N as 0 and Y as 1. The width is the fewest bits that
// hold all codes, at least one; three codes take two bits. The low seven bits of the length give
// the position counted from 1, so length 3 means bit 2, and length 0 is taken as 1.
tBitGroup BitGroupOf(const tTemplateItem& it) {
  tBitGroup g;
  g.codes.assign(it.Allowed.rbegin(), it.Allowed.rend());
  int len = it.Length == 0 ? 1 : it.Length;
  g.position = ((len & 127) - 1) & 7;
  while ((1u << g.width) < g.codes.size()) ++g.width;
  return g;
}

}  // namespace

// Reads a number leniently: characters other than digits and points are skipped, and text without
// digits gives 0. A minus counts before or after the number, but only for a signed type, so
// 1,234.50- gives -1234.5 there and 1234.5 otherwise. A percent sign divides by 100 only when the
// caller asks: 12.5% gives 0.125 or 12.5.
double ReadFieldNumber(const std::string& text, bool signedType, bool percentDivides) {
  std::string t = TrimBoth(text);
  bool negative = signedType && !t.empty() && (t.front() == '-' || t.back() == '-');
  bool percent = t.find('%') != std::string::npos;
  std::string kept;
  for (char c : t)
    if ((c >= '0' && c <= '9') || c == '.') kept += c;
  double v = 0;
  if (!kept.empty()) {
    // Anything from a second point on is cut, so 1.2.3 reads as 1.2. Without a point, npos + 1
    // wraps to 0 and the search simply finds nothing again.
    size_t second = kept.find('.', kept.find('.') + 1);
    if (kept.find('.') != std::string::npos && second != std::string::npos) kept.resize(second);
    v = std::strtod(kept.c_str(), nullptr);
  }
  if (percent && percentDivides) v /= 100;
  return negative ? -v : v;
}

void tRecordEditor::Clear() {
  Fields.clear();
  Headings.clear();
  // These are indices into Fields, so they must be reset together with it; the stamping methods
  // take a negative time stamp index as nothing to stamp.
  TimeStampField = UserField = CounterField = -1;
  built_ = false;
}

// The high bit of the tab is not part of the page number. A tab beyond the page count falls back
// to page 0, so the field still has a page to appear on.
int tRecordEditor::PageOf(uint8_t tab) const {
  int t = tab & 127;
  return t < vtt_.PageCount ? t : 0;
}

// Reads the field's bytes by type and gives the text of its box; the record is not changed. When
// the bytes do not lie wholly inside the record, the text already in the box is returned. Scales
// and suffixes here must match StoreFieldValue, or storing an edited value would change its size.
std::string tRecordEditor::DisplayFieldValue(const tFieldEntry& f, const std::string& record) const {
  const tTemplateItem& it = ItemOf(f);
  int p = f.RecordPosition;
  // The sign of p is tested first, because a negative sum would become a huge size_t.
  auto has = [&](int n) { return p >= 0 && n >= 0 && static_cast<size_t>(p + n) <= record.size(); };
  std::string text;
  uint8_t t = f.Type;
  if (IsTextType(t)) {
    if (!has(it.Length)) return f.Text;
    text = ToScreen(record.substr(static_cast<size_t>(p), it.Length));
    // A read-only policy number with this hint is shown without its first three characters and
    // filled to 15; text of three characters or fewer becomes blank.
    if (f.ReadOnly && it.Hint.compare(0, 15, "Policy ********") == 0 && it.Hint.size() >= 15)
      text = Fit(text.size() > 3 ? text.substr(3) : std::string(), 15);
  } else if (t == 9) {
    if (KeyField(it)) return std::string();
    int w = f.PartWidth ? f.PartWidth : f.DisplayWidth;
    if (!has(w)) return f.Text;
    text = record.substr(static_cast<size_t>(p), static_cast<size_t>(w));
  } else if (t == 8) {
    if (!has(8)) return f.Text;
    text = UnpackText10(record.data() + p);
  } else if (t == 1 || t == 10 || t == 5) {
    if (!has(1)) return f.Text;
    uint8_t b = U8(record, p);
    if (t != 5 && Contains(it.Heading, "Status"))
      text = (b & 0x80 ? "!" : "") + std::to_string(b & 0x7F);
    else
      text = std::to_string(b);
  } else if (t == 25) {
    if (!has(1)) return f.Text;
    text = FormatPictureText("###", U8(record, p));
  } else if (t == 18) {
    if (!has(1)) return f.Text;
    text = std::to_string(U8(record, p) & 0x7F);
  } else if (t == 2) {
    if (!has(4)) return f.Text;
    text = std::to_string(S32(record, p));
  } else if (t == 4) {
    if (!has(4)) return f.Text;
    text = DateToText(S32(record, p), 4);
  } else if (t == 11) {
    if (!has(2)) return f.Text;
    text = std::to_string(U16(record, p));
  } else if (t == 12) {
    if (!has(4)) return f.Text;
    text = FormatPictureText("BB,BBB,BBB", S32(record, p));
  } else if (t == 13) {
    if (!has(2)) return f.Text;
    text = LeftPad(Grouped(static_cast<int16_t>(U16(record, p)) / 100.0, 2), 7);
  } else if (t == 17 || t == 61) {
    if (!has(1)) return f.Text;
    tBitGroup g = BitGroupOf(it);
    // Shifts the group down to bit 0 and masks its width. A two-bit group at position 2 in byte
    // 0x0C gives 3; with only three codes that value has no character and shows as a blank.
    unsigned v = (U8(record, p) >> g.position) & ((1u << g.width) - 1);
    text = v < g.codes.size() ? std::string(1, g.codes[v]) : std::string(" ");
    text = Upper(text);
  } else if (t == 19) {
    if (!has(2)) return f.Text;
    uint16_t v = U16(record, p);
    std::string h = Upper(it.Hint);
    if (Contains(h, "TABLE")) text = LeftPad(Grouped(v / 1000.0, 3), 6);
    else if (Contains(h, "FLAT")) text = LeftPad(Grouped((v & 0x7FFF) / 1000.0, 2), 4);
    else text = LeftPad(Grouped((v & 0x7FFF) / 1000.0, 3), 6) + "%";
  } else if (t == 20) {
    if (!has(8)) return f.Text;
    text = TimeStampToText(record.data() + p);
  } else if (t == 24) {
    if (!has(3)) return f.Text;
    uint8_t b[4] = {U8(record, p), U8(record, p + 1), U8(record, p + 2), 0};
    text = DateToText(PackedToDate(b), 4);
  } else if (t == 30) {
    if (!has(4)) return f.Text;
    text = FormatPictureText("B,BBB.BBB", S32(record, p) / 1000.0) + "%";
  } else if (t == 31) {
    if (!has(4)) return f.Text;
    double v = S32(record, p) / 100.0;
    size_t w = 9;
    // From 10,000 on the width is estimated from the digits plus the separators: 1234567.89 gives
    // 6 + 4 + 2 = 12, the length of 1,234,567.89.
    if (std::fabs(v) >= 10000)
      w = static_cast<size_t>(RoundHalfEven(std::log10(std::fabs(v))) + 4 +
                              RoundHalfEven(std::log(std::fabs(v)) / std::log(1000.0)));
    text = LeftPad(Grouped(v, 2), w);
  } else if (t == 32) {
    if (!has(4)) return f.Text;
    text = FormatPictureText("BBBB.BBB", S32(record, p) / 1000.0);
  } else if (t == 33) {
    if (!has(4)) return f.Text;
    text = FormatPictureText("BBBB.B", S32(record, p) / 10.0) + "%";
  } else if (t == 34) {
    if (!has(4)) return f.Text;
    text = FormatPictureText("BBBB", S32(record, p) * 100.0) + "%";
  } else if (t == 35 || t == 36) {
    if (!has(4)) return f.Text;
    int d = Decimals35(it);
    // The top bit is masked off because type 36 stores it as a mark on top of the value.
    uint32_t raw = static_cast<uint32_t>(S32(record, p)) & 0x7FFFFFFFu;
    text = FormatPictureText(Picture35(d), raw / std::pow(10.0, d));
    if (it.Type & 0x80) text += "%";
  } else if (t == 56) {
    if (!has(2)) return f.Text;
    text = FormatPictureText("B,BBB.B", U16(record, p) / 10.0);
  } else if (t == 57) {
    if (!has(2)) return f.Text;
    unsigned v = U16(record, p);
    if (it.Type & 0x80) v ^= 32768;
    text = FormatPictureText("BBBB.BBB", v / 1000.0);
  } else if (t == 60) {
    if (!has(1)) return f.Text;
    uint8_t b = U8(record, p);
    char on = it.Allowed.size() > 0 ? it.Allowed[0] : 'Y', off = it.Allowed.size() > 1 ? it.Allowed[1] : 'N';
    if (it.Length & 0x80) {
      int bit = ((it.Length & 0x7F) - 1) & 7;
      text = std::string(1, (b >> bit) & 1 ? on : off);
    } else {
      // Shows all eight bits with bit 0 leftmost, so byte 5 with the default characters reads
      // YNYNNNNN. StoreFieldValue reads the text in the same order.
      for (int k = 0; k < 8; ++k) text += (b >> k) & 1 ? on : off;
    }
  } else if (t == 91) {
    if (!has(2)) return f.Text;
    text = NumberToLetters(U16(record, p));
  } else if (t == 92) {
    if (!has(2)) return f.Text;
    uint8_t n = U8(record, p);
    // The first byte gives two digits and the second a letter counted from a, so bytes 42 and 1
    // show as 42b.
    text = std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10) +
           static_cast<char>('a' + U8(record, p + 1));
  } else {
    text = "Don't know how to interpret";
  }
  text = TrimRight(text);
  // A blank value over a blank box returns the box's own text, so a difference in blanks alone
  // does not replace it.
  if (text.empty() && TrimBoth(f.Text).empty()) return f.Text;
  return text;
}

// Converts the box text to the field's bytes and returns whether the field counts as changed,
// which FieldChanged uses to refresh dependent fields. It may also rewrite f.Text, to the normal
// form of a date or to 0 after a refused number.
bool tRecordEditor::StoreFieldValue(tFieldEntry& f, std::string& record) const {
  const tTemplateItem& it = ItemOf(f);
  int p = f.RecordPosition;
  uint8_t t = f.Type;
  auto has = [&](int n) { return p >= 0 && static_cast<size_t>(p + n) <= record.size(); };
  // The width in the record is not the width of the box: a part of a split field uses its own run
  // of characters, and type 8 takes eight bytes however many characters it shows.
  int width = IsTextType(t) ? it.Length : (t == 9 ? (f.PartWidth ? f.PartWidth : f.DisplayWidth) : FieldByteWidth(it));
  if (t == 8) width = 8;
  if (width > 0 && !has(width)) return false;  // checked at load; never written outside
  const std::string& text = f.Text;
  bool sign = IsSignedType(t);
  auto number = [&](bool percentDivides = true) { return ReadFieldNumber(text, sign, percentDivides); };
  auto store32 = [&](double v) {
    int32_t old = S32(record, p);
    int64_t n = RoundHalfEven(v);
    // A value outside 32 bits leaves the record as it was and, unlike store16, also leaves the
    // typed text in the box.
    if (n > INT32_MAX || n < INT32_MIN) return false;
    Put32(record, p, static_cast<int32_t>(n));
    return old != static_cast<int32_t>(n);
  };
  auto store16 = [&](double v) {
    uint16_t old = U16(record, p);
    int64_t n = RoundHalfEven(v);
    if (n >= 65536 || n < 0) {
      f.Text = "0";  // refused: the record keeps its value
      return false;
    }
    Put16(record, p, static_cast<unsigned>(n));
    return old != n;
  };
  auto store8 = [&](double v, uint8_t keepBits) {
    uint8_t old = U8(record, p);
    int64_t n = RoundHalfEven(v);
    // A value outside 0 to 255 is stored as 0 and not refused. The bits in keepBits survive from
    // the old byte: with 0x80 kept, typing 3 over 0x85 stores 0x83.
    uint8_t b = n >= 256 || n < 0 ? 0 : static_cast<uint8_t>(n);
    b = static_cast<uint8_t>(b | (old & keepBits));
    Put8(record, p, b);
    return old != b;
  };
  if (IsTextType(t)) {
    if (f.ReadOnly) return false;
    std::string old = record.substr(static_cast<size_t>(p), it.Length);
    std::string neu = ToRecord(Fit(text, it.Length));
    bool changed = old != neu;
    if (it.Length == 1 && changed) {
      // Characters 216 and 237 count as the same value in a one-character field. The converted
      // byte is still written, but the field is not reported as changed.
      auto same = [](uint8_t a, uint8_t b) { return (a == 216 || a == 237) && (b == 216 || b == 237); };
      if (same(U8(old, 0), U8(neu, 0))) changed = false;
    }
    record.replace(static_cast<size_t>(p), it.Length, neu);
    return changed;
  }
  switch (t) {
    case 9: {
      if (KeyField(it)) return false;
      std::string old = record.substr(static_cast<size_t>(p), static_cast<size_t>(std::min(width, 26)));
      record.replace(static_cast<size_t>(p), static_cast<size_t>(width), Fit(text, static_cast<size_t>(width)));
      return TrimRight(old) != text;
    }
    case 8: {
      std::string old = TrimRight(UnpackText10(record.data() + p));
      PackText10(Fit(text, static_cast<size_t>(std::max(f.DisplayWidth, 0))), record.data() + p);
      return old != text;
    }
    case 1: case 5: case 10: case 25: return store8(number(), 0);
    case 18: return store8(number(), U8(record, p) & 0x80);
    case 2: case 12: return store32(number());
    case 4: {
      int32_t old = S32(record, p), date = old;
      if (!ParseDateText(text, date)) return false;  // refused: the old value stays
      Put32(record, p, date);
      f.Text = DateToText(date, 4);
      // Replacing one invalid date by another is not a change, even when the stored numbers
      // differ.
      return date != old && (!IsInvalidDate(date) || !IsInvalidDate(old));
    }
    case 11: return store16(number());
    case 13: {
      std::string h = Upper(it.Hint);
      bool scaled = Contains(h, "TABLE") || Contains(h, "FLAT");
      int16_t old = static_cast<int16_t>(U16(record, p));
      // For TABLE and FLAT hints a percent sign divides by 100, so 12% is taken as 0.12; for
      // others it is ignored and the number stays 12. Two decimals are kept as whole hundredths.
      int64_t n = RoundHalfEven(number(scaled) * 100);
      if (n > INT16_MAX || n < INT16_MIN) {
        f.Text = "0";
        return false;
      }
      Put16(record, p, static_cast<unsigned>(static_cast<uint16_t>(static_cast<int16_t>(n))));
      return old != n;
    }
    case 17: case 61: {
      tBitGroup g = BitGroupOf(it);
      uint8_t old = U8(record, p);
      unsigned mask = ((1u << g.width) - 1) << g.position;
      size_t c = text.empty() ? std::string::npos : g.codes.find(text[0]);
      // Empty text or a character outside the codes stores 0, the last allowed character: with YN
      // a blank box stores N. The other bits of the byte are kept.
      unsigned v = c == std::string::npos ? 0 : static_cast<unsigned>(c);
      uint8_t b = static_cast<uint8_t>((old & ~mask) | ((v << g.position) & mask));
      Put8(record, p, b);
      return b != old;
    }
    case 19: {
      std::string h = Upper(it.Hint);
      bool scaled = Contains(h, "TABLE") || Contains(h, "FLAT");
      // Without TABLE or FLAT the percent sign that the display adds must not divide: 5.000% is
      // stored as 5000, which shows as 5.000% again.
      return store16(number(scaled) * 1000);
    }
    case 20: return false;
    case 24: {
      uint8_t b[4] = {U8(record, p), U8(record, p + 1), U8(record, p + 2), 0};
      int32_t old = PackedToDate(b);
      // An empty packed date is taken as 18000000 both as the starting value for the parser and in
      // the comparison, so a result equal to it is not a change.
      if (old == 0) old = 18000000;
      int32_t date = old;
      if (!ParseDateText(text, date)) return false;
      uint8_t packed[4];
      DateToPacked(date, packed);
      for (int i = 0; i < 3; ++i) Put8(record, p + i, packed[i]);
      f.Text = DateToText(date, 4);
      return date != old;
    }
    case 30: {
      double v = number();
      // A number above 1 is taken as a percentage even without the sign, so 5 and 5% both become
      // 0.05 and are stored as 5000, shown as 5.000%.
      if (v > 1) v /= 100;
      return store32(v * 100000);
    }
    case 31: return store32(number() * 100);
    case 32: return store32(number() * 1000);
    // The display divides by 10 and adds a percent sign, which ReadFieldNumber turns into a
    // division by 100, hence 1000 here: 12.5% becomes 0.125, is stored as 125 and shows as 12.5%.
    case 33: return store32(number() * 1000);
    case 34: return store32(number());
    case 35: case 36: {
      int d = Decimals35(it);
      bool percentShown = (it.Type & 0x80) != 0;
      int32_t old = S32(record, p);
      // When the type has the percent bit, Decimals35 has already taken off two decimals, so the
      // sign must not divide again: length 64 and 5.25% give 5.25 times 100, stored as 525.
      int64_t n = RoundHalfEven(number(!percentShown) * std::pow(10.0, d));
      if (n > INT32_MAX || n < INT32_MIN) return false;
      uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(n));
      if (t == 36) v |= 0x80000000u;
      Put32(record, p, static_cast<int32_t>(v));
      return static_cast<int32_t>(v) != old;
    }
    case 56: return store16(number() * 10);
    case 57: {
      uint16_t old = U16(record, p);
      int64_t n = RoundHalfEven(number() * 1000);
      if (n >= 65536 || n < 0) {
        f.Text = "0";
        return false;
      }
      unsigned v = static_cast<unsigned>(n);
      // The display flips this same bit, so 1.5 is stored as 1500 + 32768 = 34268 and shows as 1.5
      // again.
      if (it.Type & 0x80) v |= 32768;
      Put16(record, p, v);
      return old != (v & 0xFFFF);
    }
    case 60: {
      uint8_t old = U8(record, p);
      char on = it.Allowed.size() > 0 ? it.Allowed[0] : 'Y';
      uint8_t b = old;
      if (it.Length & 0x80) {
        int bit = ((it.Length & 0x7F) - 1) & 7;
        // Changes the one bit the length names. Any text that does not start with the on
        // character, including empty text, clears it.
        b = static_cast<uint8_t>(!text.empty() && text[0] == on ? (b | 1u << bit) : (b & ~(1u << bit)));
      } else {
        // The byte is built anew from the text, so positions missing from a short text become 0
        // bits.
        b = 0;
        for (int k = 0; k < 8; ++k)
          if (static_cast<size_t>(k) < text.size() && text[static_cast<size_t>(k)] == on) b = static_cast<uint8_t>(b | 1u << k);
      }
      Put8(record, p, b);
      return b != old;
    }
    case 91: {
      uint16_t old = U16(record, p);
      std::string l = Fit(text, 3);
      uint16_t v = LettersToNumber(l[0], l[1], l[2]);
      Put16(record, p, v);
      return v != old;
    }
    default: return true;  // 92 and unknown types: never written, counted as changed
  }
}

// Gives the allowed characters as they may appear in a box: control codes are taken out, and the
// characters that ToScreen and ToRecord swap in first position are exchanged for their partners.
std::string tRecordEditor::ExpandAllowableSet(const tFieldEntry& f) const {
  std::string set = ItemOf(f).Allowed;
  for (size_t i = 0; i < set.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(set[i]);
    if (c < 32) {
      set.erase(i, 1);  // the character after a removed one is not examined
      continue;
    }
    // The at sign stands for itself, characters 178 and 253 and the letters, with small letters
    // left out for upper-case fields.
    if (c == '@') {
      std::string with = "@";
      with += static_cast<char>(178);
      with += static_cast<char>(253);
      for (char l = 'A'; l <= 'Z'; ++l) with += l;
      if (!f.UpperCaseOnly)
        for (char l = 'a'; l <= 'z'; ++l) with += l;
      set.replace(i, 1, with);
      // Steps over the inserted text. It begins with an at sign, so examining it again would
      // expand it without end.
      i += with.size() - 1;
    } else if (c == 216) {
      set[i] = static_cast<char>(237);
    } else if (c == 237) {
      set[i] = static_cast<char>(216);
    } else if (c == 223) {
      set[i] = static_cast<char>(224);
    } else if (c == 224) {
      set[i] = static_cast<char>(223);
    }
  }
  return set;
}

// Checks types 0 and 17 only, and an empty set allows everything. Blanks pass whatever the set.
// The first character outside the set shows the message and ends the check.
bool tRecordEditor::CheckAllowable(const tFieldEntry& f) const {
  if (f.Type != 0 && f.Type != 17) return true;
  if (ItemOf(f).Allowed.empty()) return true;
  std::string set = ExpandAllowableSet(f);
  for (char c : f.Text)
    if (c != ' ' && set.find(c) == std::string::npos) {
      platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK | platform::btnCancel, "",
                                " Allowable Values are [" + set + "]" + "...Field contains [" + f.Text + "]");
      return false;
    }
  return true;
}

// Takes over the text of a box into the record and returns whether the record field changed. An
// index outside the list does nothing. When focusBack is given it is set to -1, or to this field's
// index if the focus should return here.
bool tRecordEditor::FieldChanged(int index, std::string& record, int* focusBack) {
  if (focusBack) *focusBack = -1;
  if (index < 0 || index >= static_cast<int>(Fields.size())) return false;
  tFieldEntry& f = Fields[static_cast<size_t>(index)];
  // An unedited box stores nothing.
  if (f.Text == f.Shown) return false;
  if (!CheckAllowable(f)) {
    // The refused text is replaced by the stored value, and Shown with it, so that the next call
    // does not take the box as edited.
    f.Text = DisplayFieldValue(f, record);
    f.Shown = f.Text;
    return false;
  }
  bool changed = StoreFieldValue(f, record);
  // Copied after storing, because StoreFieldValue may have put the text into another form.
  f.Shown = f.Text;
  if (changed && f.UpdateFlag) UpdateDependentFields(index, record, focusBack);
  return changed;
}

// Runs after the record has the new value. Boxes over the same bytes are read again, and these and
// the fields this one controls get their visibility anew, with this field's item as the
// controlling one.
void tRecordEditor::UpdateDependentFields(int index, const std::string& record, int* focusBack) {
  const tFieldEntry& c = Fields[static_cast<size_t>(index)];
  const tTemplateItem& ci = ItemOf(c);
  int remembered = -1;
  for (size_t i = 0; i < Fields.size(); ++i) {
    tFieldEntry& f = Fields[i];
    const tTemplateItem& fi = ItemOf(f);
    bool samePosition = static_cast<int>(i) != index && f.RecordPosition == c.RecordPosition;
    bool controlled = fi.ControlOffset == ci.Offset;
    if (!samePosition && !controlled) continue;
    if (samePosition) {
      f.Text = DisplayFieldValue(f, record);
      f.Shown = f.Text;
    }
    f.Visible = ItemVisible(fi, record, ci);
    if (controlled && f.Visible) remembered = static_cast<int>(i);
  }
  UpdateHeadingVisibility(index, record);
  // The focus returns only if the last controlled field now visible is on the same tab as the
  // changed field, that tab is not 255, and the changed field is itself visible.
  if (focusBack && remembered >= 0 && ci.Tab == ItemOf(Fields[static_cast<size_t>(remembered)]).Tab && ci.Tab != 255 &&
      c.Visible)
    *focusBack = index;
}

// Sets headings without a control offset visible, and decides the others only when the given field
// is the one that controls them; the rest keep their state. An index of -1 therefore settles just
// the uncontrolled headings.
void tRecordEditor::UpdateHeadingVisibility(int current, const std::string& record) {
  const tFieldEntry* c = current >= 0 && current < static_cast<int>(Fields.size()) ? &Fields[static_cast<size_t>(current)] : nullptr;
  for (tHeadingEntry& h : Headings) {
    if (h.IsBox) continue;
    const tTemplateItem& hi = vtt_.ScreenItems[static_cast<size_t>(h.ItemIndex)];
    if (hi.ControlOffset == 0) {
      h.Visible = true;
      continue;
    }
    if (!c || !c->UpdateFlag || ItemOf(*c).Offset != hi.ControlOffset || hi.ControlOffset >= record.size()) continue;
    const tTemplateItem& ci = ItemOf(*c);
    uint8_t b = U8(record, hi.ControlOffset);
    // The controlling field's high bits choose the test. With the tab bit clear the masked byte
    // must equal the compare value: byte 0x23 with mask 0x0F and compare 3 shows the heading. With
    // it set the whole byte is compared, for inequality if the type bit is clear and for equality
    // if it is set.
    if (!(ci.Tab & 0x80)) h.Visible = (b & hi.Mask) == hi.Compare;
    else if (!(ci.Type & 0x80)) h.Visible = b != hi.Compare;
    else h.Visible = b == hi.Compare;
  }
}

void tRecordEditor::BuildHeadings() {
  for (size_t i = 0; i < vtt_.ScreenItems.size(); ++i) {
    const tTemplateItem& it = vtt_.ScreenItems[i];
    if (it.Bad) continue;
    tHeadingEntry h;
    h.ItemIndex = static_cast<int>(i);
    h.Tab = it.Tab & 127;
    h.Page = PageOf(it.Tab);
    h.Column = it.Column;
    h.Row = it.Row;
    h.Width = it.Width;
    h.Height = it.Height;
    h.IsBox = it.TypeCode() == 5 || it.TypeCode() == 6;
    h.Text = it.Heading;
    if (!h.IsBox) {
      // Only boxes already in the list are searched, so a box must come before its headings in the
      // template. The first box on the same tab that contains the position wins, borders included.
      for (size_t b = 0; b < Headings.size(); ++b) {
        const tHeadingEntry& box = Headings[b];
        if (box.IsBox && box.Tab == h.Tab && box.Row <= h.Row && h.Row <= box.Row + box.Height &&
            box.Column <= h.Column && h.Column <= box.Column + box.Width) {
          h.InBox = static_cast<int>(b);
          // From here on the heading's position counts from the corner of its box. Fields differ:
          // they keep their own position and carry the box's row and column beside it.
          h.Column -= box.Column;
          h.Row -= box.Row;
          break;
        }
      }
    }
    Headings.push_back(std::move(h));
  }
}

// Adds one box for a field or a part of it. A page outside the range, such as -1, means the page
// of the field's tab. columnOffset moves the box on the screen, while partOffset moves its place
// in the record.
void tRecordEditor::CreateFieldEdit(int item, int page, int columnOffset, bool readOnly, int width,
                                    const std::string& label, int partOffset, const std::string& record) {
  const tTemplateItem& it = vtt_.DataFields[static_cast<size_t>(item)];
  tFieldEntry f;
  f.ItemIndex = item;
  f.Type = it.TypeCode();
  f.Page = page >= 0 && page < vtt_.PageCount ? page : PageOf(it.Tab);
  f.RecordPosition = it.Offset + partOffset;
  f.Row = it.Row;
  f.Column = it.Column + columnOffset;
  for (size_t b = 0; b < Headings.size(); ++b) {
    const tHeadingEntry& box = Headings[b];
    if (box.IsBox && box.Tab == (it.Tab & 127) && box.Row <= f.Row && f.Row <= box.Row + box.Height &&
        box.Column <= f.Column && f.Column <= box.Column + box.Width) {
      f.BoxEntry = static_cast<int>(b);
      f.BoxRow = box.Row;
      f.BoxColumn = box.Column;
      break;
    }
  }
  f.UpperCaseOnly = it.Allowed.find('\x18') != std::string::npos || f.Type == 17;
  f.Hint = it.Hint;
  if (!it.HelpKey.empty()) f.Hint += " (F1 for help)";
  f.ReadOnly = readOnly;
  f.Label = label;
  // Display width corrections.
  int w = width;
  uint8_t full = it.Type, t = f.Type;
  // These two tests use the full type byte: 185 is type 57 with the high bit (128 + 57), and 35
  // here is the form without that bit.
  if (full == 185 && w > 8) w = 8;
  if (full == 35 && w > 10) w = 10;
  if (t == 10) w += 1;
  if (t == 4 || t == 24) w = 12;
  if (t == 20) w = 25;
  if (t == 17 || t == 61) w = 1;
  if (t == 30 || t == 33 || t == 34) w += 1;
  if (t == 60) w = 8;
  if ((t == 1 || t == 10) && Contains(it.Heading, "Status")) w = 3;
  if (t == 12) w = std::max(w, 10);
  f.DisplayWidth = w;
  // Must be set before the text is read below, since DisplayFieldValue takes the byte count of
  // type 9 from it.
  if (t == 8 || t == 9) f.PartWidth = width;
  f.Visible = ItemVisible(it, record, it);
  f.Text = DisplayFieldValue(f, record);
  f.Shown = f.Text;
  Fields.push_back(std::move(f));
}

// Makes one box per run of stars in the heading, with the text before the run as its label. For
// the heading No ***-** the first box has label No, width 3 and offset 0; the second has an empty
// label, width 2, record offset 3 and column offset 4. The separator takes a screen column but no
// byte in the record.
void tRecordEditor::SplitStarFields(int item, int page, bool readOnly, const std::string& label,
                                    const std::string& record) {
  const tTemplateItem& it = vtt_.DataFields[static_cast<size_t>(item)];
  const std::string& heading = it.Heading;
  if (heading.empty()) return;  // no heading: no box
  if (heading.find('*') == std::string::npos) {
    // Text without a run of stars: one box of the field's full length.
    CreateFieldEdit(item, page, 0, readOnly, it.Length, label, 0, record);
    return;
  }
  size_t pos = 0, firstRun = std::string::npos;
  int partOffset = 0;
  while (pos < heading.size()) {
    size_t run = heading.find('*', pos);
    if (run == std::string::npos) break;
    size_t end = run;
    while (end < heading.size() && heading[end] == '*') ++end;
    if (firstRun == std::string::npos) firstRun = run;
    int width = static_cast<int>(end - run);
    std::string partLabel = heading.substr(pos, run - pos);
    // The parts stay inside the record.
    if (it.Offset + partOffset + width <= vtt_.RecordLength)
      CreateFieldEdit(item, page, static_cast<int>(run - firstRun), readOnly, width, partLabel, partOffset, record);
    // Advances even when the part was left out for lying beyond the record, so later parts keep
    // their offsets.
    partOffset += width;
    // The character right after a run is a separator and goes into no label.
    pos = end + 1;
  }
}

void tRecordEditor::MarkControllingFields() {
  for (const tTemplateItem& it : vtt_.DataFields) {
    if (it.IfText.empty() || it.Bad) continue;
    std::string text = it.IfText;
    size_t at = text.find("IF");
    if (at != std::string::npos) text.erase(at, 2);
    unsigned n = 0;
    // Reads the digits that follow IF as a byte position counted from 1, kept to 8 bits. The last
    // character of the text is not read as a digit. A text without leading digits gives 0, which
    // matches no field.
    for (size_t i = 0; i + 1 < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = (n * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFF;
    for (tFieldEntry& f : Fields) {
      int len = ItemOf(f).Length;
      // A field is marked when the position falls on one of its bytes: IF12=3 gives 12, which
      // marks a one-byte field at offset 11. FieldChanged refreshes dependent fields only for
      // marked ones.
      if (static_cast<int>(f.RecordPosition) + 1 <= static_cast<int>(n) && static_cast<int>(n) <= f.RecordPosition + len)
        f.UpdateFlag = true;
    }
  }
}

void tRecordEditor::LinkFields(const std::string& record) {
  for (size_t e = 0; e < Fields.size(); ++e) {
    tFieldEntry& f = Fields[e];
    const tTemplateItem& it = ItemOf(f);
    // The first field with the wanted number is taken, so of several boxes of one template item
    // the earliest in the list is the neighbour.
    for (size_t r = 0; r < Fields.size(); ++r)
      if (ItemOf(Fields[r]).Number == it.Key[0]) {
        f.RightNeighbour = static_cast<int>(r);
        break;
      }
    // Stamp fields, when their bytes (and those 12 before) lie in the record.
    bool stampRoom = f.RecordPosition >= 12 && static_cast<size_t>(f.RecordPosition) + 8 <= record.size();
    // Stamping a new record writes 12 bytes before this position, hence the room required on both
    // sides. If several fields qualify, the last one is used.
    if (f.Type == 20 && stampRoom) TimeStampField = static_cast<int>(e);
    // The user field is recognised by its place: an item of type 6 directly followed in the list
    // by a time stamp. The order in which Build adds fields therefore matters.
    if (it.Type == 6 && e + 1 < Fields.size() && ItemOf(Fields[e + 1]).Type == 20 && stampRoom) UserField = static_cast<int>(e);
    if (it.Hint == "Times Updated" && f.Page == 0 && static_cast<size_t>(f.RecordPosition) < record.size())
      CounterField = static_cast<int>(e);
    for (const tFieldEntry& g : Fields)
      if (ItemOf(g).Offset == it.ControlOffset) {
        f.UpdateFlag = true;
        break;
      }
  }
  UpdateHeadingVisibility(-1, record);
}

void tRecordEditor::Build(const std::string& record) {
  Clear();
  BuildHeadings();
  // At least one pass is made even when the template has no pages; PageOf then puts the fields on
  // page 0.
  int pages = std::max<int>(1, vtt_.PageCount);
  for (int p = 0; p < pages; ++p) {
    for (size_t i = 0; i < vtt_.DataFields.size(); ++i) {
      const tTemplateItem& it = vtt_.DataFields[i];
      if (it.Bad) continue;
      bool every = it.Tab == 255;
      // Fields are added page by page. A field with tab 255 belongs to all pages and is handled
      // once, in the first pass.
      if (every ? p != 0 : PageOf(it.Tab) != p) continue;
      if (!it.IfText.empty() && !ItemVisible(it, record, it)) continue;
      std::string label = it.Heading;
      if (every && !label.empty() && static_cast<uint8_t>(label[0]) > 128) label.clear();
      // The template's editable fields come first, so the position in its list decides.
      bool readOnly = static_cast<int>(i) >= vtt_.EditableCount;
      int item = static_cast<int>(i);
      if (it.TypeCode() == 8 || it.TypeCode() == 9)
        SplitStarFields(item, -1, readOnly, label, record);
      else
        CreateFieldEdit(item, -1, 0, readOnly, it.Length, label, 0, record);
      // The copies on the other pages are read-only and show the same bytes, so the value is
      // edited in one place only.
      if (every)
        for (int q = 1; q < pages; ++q) CreateFieldEdit(item, q, 0, true, it.Length, label, 0, record);
    }
  }
  MarkControllingFields();
  LinkFields(record);
  built_ = true;
}

// Shows another record, or a changed one, in the boxes already built, and drops text not yet
// stored. It adds no boxes: a conditional field that Build left out stays out until the next
// Build.
void tRecordEditor::Redisplay(const std::string& record) {
  for (tFieldEntry& f : Fields) {
    f.Visible = ItemVisible(ItemOf(f), record, ItemOf(f));
    f.Text = DisplayFieldValue(f, record);
    f.Shown = f.Text;
  }
  for (tHeadingEntry& h : Headings) {
    if (h.IsBox) continue;
    const tTemplateItem& hi = vtt_.ScreenItems[static_cast<size_t>(h.ItemIndex)];
    h.Visible = ItemVisible(hi, record, hi);
  }
}

// Writes the creation stamp, which lies 12 bytes before the change stamp, and starts the update
// counter at 0. LinkFields has checked the room for these bytes against the record given to Build,
// so this record must not be shorter.
void tRecordEditor::StampNewRecord(std::string& record) const {
  if (TimeStampField < 0) return;
  const tFieldEntry& t = Fields[static_cast<size_t>(TimeStampField)];
  if (UserField >= 0) {
    const tFieldEntry& u = Fields[static_cast<size_t>(UserField)];
    StampUserAndTime(record.data() + u.RecordPosition - 12, record.data() + t.RecordPosition - 12, true);
  } else {
    MakeTimeStamp(record.data() + t.RecordPosition - 12);
  }
  if (CounterField >= 0) record[static_cast<size_t>(Fields[static_cast<size_t>(CounterField)].RecordPosition)] = 0;
}

// Writes the change stamp at the fields' own positions and counts the update. The creation stamp
// 12 bytes before is left alone.
void tRecordEditor::StampSavedRecord(std::string& record) const {
  if (TimeStampField < 0) return;
  const tFieldEntry& t = Fields[static_cast<size_t>(TimeStampField)];
  if (UserField >= 0) {
    const tFieldEntry& u = Fields[static_cast<size_t>(UserField)];
    StampUserAndTime(record.data() + u.RecordPosition, record.data() + t.RecordPosition, true);
  } else {
    MakeTimeStamp(record.data() + t.RecordPosition);
  }
  if (CounterField >= 0) {
    auto& c = reinterpret_cast<uint8_t&>(record[static_cast<size_t>(Fields[static_cast<size_t>(CounterField)].RecordPosition)]);
    if (c != 255) ++c;  // the counter stays at 255
  }
}

// Gives the user's three characters in upper case, then on and the time; without a user field the
// text starts with on. It is empty when the template has no time stamp field.
std::string tRecordEditor::ChangedBy(const std::string& record) const {
  if (TimeStampField < 0) return "";
  const tFieldEntry& t = Fields[static_cast<size_t>(TimeStampField)];
  std::string who;
  if (UserField >= 0) who = Upper(TrimBlanks(record.substr(static_cast<size_t>(Fields[static_cast<size_t>(UserField)].RecordPosition), 3))) + " ";
  return who + "on " + TimeStampToText(record.data() + t.RecordPosition);
}

// The hooks keep a reference to the editor, so it must live as long as the index can call them.
// They ask Built at each call: while no template is laid out nothing is stamped and no name is
// given, and after a new Build they use its fields without being connected again.
void ConnectStampHooks(tKeyClass& index, tRecordEditor& editor) {
  index.ChangedByHook = [&editor](const std::string& record) {
    return editor.Built() ? editor.ChangedBy(record) : std::string();
  };
  index.StampSavedHook = [&editor](std::string& record) {
    if (editor.Built()) editor.StampSavedRecord(record);
  };
  index.StampNewHook = [&editor](std::string& record) {
    if (editor.Built()) editor.StampNewRecord(record);
  };
}
