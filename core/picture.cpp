// Picture masks, zoned numbers and the small numeric helpers.
#include "core/picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/decimaldigits.h"

namespace {

constexpr size_t kMaxText = 255;

// Appends the magnitude with `decimals` decimals, rounded half away from zero
// on its shortest decimal form (so 12.345 gives 12.35 with two decimals), with
// "," every three integer digits when `thousands` is set. Returns the length
// written into `out` (which holds at least kDigitCap characters).
constexpr size_t kDigitCap = 1024;

size_t DigitText(double magnitude, size_t decimals, bool thousands, char* out) {
  // The shortest fixed-notation form of a double is at most about 1100 characters
  // (denormals); the integer part at most 309 digits.
  char raw[1200];
  auto conv = std::to_chars(raw, raw + sizeof raw, magnitude, std::chars_format::fixed);
  const size_t rawLen = conv.ec == std::errc() ? static_cast<size_t>(conv.ptr - raw) : 0;
  if (rawLen == 0) {
    out[0] = '0';
    return 1;
  }
  const char* dot = static_cast<const char*>(std::memchr(raw, '.', rawLen));
  const size_t intLen = dot ? static_cast<size_t>(dot - raw) : rawLen;
  const char* frac = dot ? dot + 1 : raw + rawLen;
  const size_t fracLen = dot ? rawLen - intLen - 1 : 0;
  decimals = std::min(decimals, kMaxText);

  // Digits of the rounded number without separators: integer part, then
  // exactly `decimals` fraction digits; one spare place in front for a carry.
  char digits[1200];
  size_t n = 1;
  digits[0] = '0';
  std::memcpy(digits + n, raw, intLen);
  n += intLen;
  for (size_t i = 0; i < decimals; ++i) digits[n++] = i < fracLen ? frac[i] : '0';
  if (fracLen > decimals && frac[decimals] >= '5') {
    size_t i = n;
    while (i > 0) {
      --i;
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
    }
  }
  size_t first = digits[0] == '0' ? 1 : 0;  // the carry place, when unused
  size_t intDigits = n - decimals - first;
  // Leading zeros of the integer part (there are none from to_chars, but keep one).
  while (intDigits > 1 && digits[first] == '0') {
    ++first;
    --intDigits;
  }
  size_t len = 0;
  for (size_t i = 0; i < intDigits; ++i) {
    if (thousands && i > 0 && (intDigits - i) % 3 == 0) out[len++] = ',';
    out[len++] = digits[first + i];
  }
  if (decimals > 0) {
    out[len++] = '.';
    std::memcpy(out + len, digits + first + intDigits, decimals);
    len += decimals;
  }
  return len;
}

size_t UnsignedDigits(uint64_t v, char* out) {
  auto r = std::to_chars(out, out + 24, v);
  return static_cast<size_t>(r.ptr - out);
}

double RoundHalfEvenToDouble(double x) {
  const double f = std::floor(x);
  const double diff = x - f;
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

uint64_t Magnitude(int64_t n) { return n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n); }

// The digit an overpunched last character stands for, or -1.
int OverpunchDigit(unsigned char c, bool& negative) {
  if (c >= 'A' && c <= 'I') {
    negative = false;
    return c - 'A' + 1;
  }
  if (c >= 'J' && c <= 'R') {
    negative = true;
    return c - 'J' + 1;
  }
  if (c == '{') {
    negative = false;
    return 0;
  }
  if (c == '}') {
    negative = true;
    return 0;
  }
  return -1;
}

// Reads a zoned number: blanks around it, an optional sign (also behind
// zero fill), up to 18
// significant digits, the last one possibly overpunched. `punchAt` gets the
// index of an overpunched character (or npos) and `punchDigit` its digit.
bool ParseZoned(const char* p, size_t n, int64_t& value, size_t& punchAt, char& punchDigit) {
  value = 0;
  punchAt = std::string::npos;
  // Most fields are digits alone, perhaps after blanks: read at once.
  if (n <= 18) {
    size_t k = 0;
    while (k < n && p[k] == ' ') ++k;
    uint64_t v = 0;
    for (; k < n; ++k) {
      const unsigned d = static_cast<unsigned char>(p[k]) - static_cast<unsigned>('0');
      if (d > 9) break;
      v = v * 10 + d;
    }
    if (k == n) {
      value = static_cast<int64_t>(v);
      return true;
    }
  }
  size_t i = 0, end = n;
  while (i < end && p[i] == ' ') ++i;
  while (end > i && p[end - 1] == ' ') --end;
  if (i == end) return true;  // a blank field is 0
  // A plain minus in a zero-filled field stands behind the fill ("000-42").
  size_t zeros = i;
  while (zeros < end && p[zeros] == '0') ++zeros;
  if (zeros > i && zeros < end && (p[zeros] == '-' || p[zeros] == '+')) i = zeros;
  bool minus = false;
  if (p[i] == '-' || p[i] == '+') {
    minus = p[i] == '-';
    ++i;
  }
  bool punchNegative = false;
  int lastDigit = -1;
  const unsigned char last = static_cast<unsigned char>(p[end - 1]);
  if (last > '9') {
    lastDigit = OverpunchDigit(last, punchNegative);
    if (lastDigit < 0) return false;
  }
  if (i == end) return false;
  uint64_t v = 0;
  for (size_t k = i; k < end; ++k) {
    int d;
    if (k == end - 1 && lastDigit >= 0) {
      d = lastDigit;
    } else if (p[k] >= '0' && p[k] <= '9') {
      d = p[k] - '0';
    } else {
      return false;
    }
    v = v * 10 + static_cast<uint64_t>(d);
    if (v > 999999999999999999ULL) return false;  // more than 18 digits
  }
  int64_t s = static_cast<int64_t>(v);
  if (minus) s = -s;
  if (punchNegative) s = -s;
  value = s;
  if (lastDigit >= 0) {
    punchAt = end - 1;
    punchDigit = static_cast<char>('0' + lastDigit);
  }
  return true;
}

}  // namespace

namespace {
// The common mask of zero-filled digits only ("##", "####"): a whole number
// from 0 that fits is its digits with leading zeros. False for anything else
// (the general routine below decides those).
bool FormatZeroFilledDigits(const std::string& mask, std::string& result, double value) {
  const size_t n = mask.size();
  if (n == 0 || n > 18 || !(value >= 0) || value != std::floor(value)) return false;
  for (char c : mask)
    if (c != '#') return false;
  uint64_t limit = 1;
  for (size_t i = 0; i < n; ++i) limit *= 10;
  // Compared before the conversion: a value past the mask is never converted.
  if (value >= static_cast<double>(limit)) return false;
  const auto v = static_cast<uint64_t>(value);
  if (v >= limit) return false;
  char buf[24];
  const size_t len = UnsignedDigits(v, buf);
  result.assign(n - len, '0');
  result.append(buf, len);
  return true;
}
}  // namespace

namespace {
// The common mask of blanks and commas only ("BBB,BBB,BBB"): a whole number
// from 0 whose digits, grouped by thousands where the mask has a comma, fit
// is those digits behind blanks. False for anything else.
bool FormatBlankFilledWhole(const std::string& mask, std::string& result, double value) {
  const size_t n = mask.size();
  if (n == 0 || n > 18 || !(value >= 0) || value >= 1e15 || value != std::floor(value)) return false;
  bool comma = false, blank = false;
  for (char c : mask) {
    if (c == ',') {
      comma = true;
    } else if (c == 'B') {
      blank = true;
    } else {
      return false;
    }
  }
  if (!blank) return false;
  char buf[24];
  const size_t len = UnsignedDigits(static_cast<uint64_t>(value), buf);
  const size_t width = comma ? len + (len - 1) / 3 : len;
  if (width > n) return false;
  char text[24];
  size_t at = 0;
  for (size_t i = 0; i < len; ++i) {
    if (comma && i > 0 && (len - i) % 3 == 0) text[at++] = ',';
    text[at++] = buf[i];
  }
  result.assign(n - width, ' ');
  result.append(text, width);
  return true;
}
}  // namespace

void FormatPicture(const std::string& mask, std::string& result, double value) {
  if (FormatZeroFilledDigits(mask, result, value)) return;
  if (FormatBlankFilledWhole(mask, result, value)) return;
  result.clear();
  char m[kMaxText + 1];
  size_t L = std::min(mask.size(), kMaxText);
  std::memcpy(m, mask.data(), L);

  // Raw bytes: the value as a rounded 32-bit integer, little-endian.
  if (std::memchr(m, '@', L)) {
    const double r = RoundHalfEvenToDouble(value);
    if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) {
      result.assign(L, '?');  // NaN or beyond 32 bits
      return;
    }
    const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(r));
    for (size_t i = 0; i < std::min<size_t>(L, 4); ++i) result.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    return;
  }

  auto removeAt = [&](size_t idx) {
    std::memmove(m + idx, m + idx + 1, L - idx - 1);
    --L;
  };
  // Implied decimals: the value scaled by the places after "V".
  if (const char* v = static_cast<const char*>(std::memchr(m, 'V', L))) {
    const size_t idx = static_cast<size_t>(v - m);
    for (size_t i = idx + 1; i < L; ++i) value *= 10;
    removeAt(idx);
  }
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);

  bool overpunch = false;
  size_t signPos = 0;  // 1-based
  if (const char* s = static_cast<const char*>(std::memchr(m, 'S', L))) {
    overpunch = true;
    removeAt(static_cast<size_t>(s - m));
  } else if (const char* mi = static_cast<const char*>(std::memchr(m, '-', L))) {
    signPos = static_cast<size_t>(mi - m) + 1;
  }
  bool has9 = false, hasHash = false, hasB = false, hasZ = false, hasDollar = false, hasComma = false;
  size_t dotPos = 0;
  for (size_t i = 0; i < L; ++i) {
    switch (m[i]) {
      case '9': has9 = true; break;
      case '#': hasHash = true; break;
      case 'B': hasB = true; break;
      case 'Z': hasZ = true; break;
      case '$': hasDollar = true; break;
      case ',': hasComma = true; break;
      case '.':
        if (dotPos == 0) dotPos = i + 1;
        break;
      default: break;
    }
  }
  if (!overpunch) {
    if (hasHash) {
      signPos = 1;
    } else if (signPos == 0) {
      signPos = L;
    }
  }
  const int kinds = int(hasZ) + int(hasHash) + int(hasB);
  const bool valid = has9 || ((kinds == 1 || hasDollar) && !(hasHash && hasComma));
  if (!valid || !std::isfinite(value)) {
    result.assign(L, '?');
    return;
  }

  char digits[kDigitCap + 2];
  const size_t decimals = dotPos ? L - dotPos : 0;
  char* d = digits + 1;  // one place in front for a sign
  size_t dl = DigitText(magnitude, decimals, hasComma, d);

  const bool fixed = hasHash || hasB || hasDollar;
  if (!fixed) {
    if (negative) result.push_back('-');
    result.append(d, std::min(dl, kMaxText - result.size()));
    return;
  }

  // Fitting a number wider than the field.
  bool minusPlaced = false;
  const bool signChar = negative && !overpunch;
  if (dl + (signChar ? 1 : 0) > L) {
    if (signChar) {
      *--d = '-';
      ++dl;
      minusPlaced = true;
    }
    while (dl > L) {
      char* comma = static_cast<char*>(std::memchr(d, ',', dl));
      if (!comma) break;
      std::memmove(comma, comma + 1, dl - static_cast<size_t>(comma - d) - 1);
      --dl;
    }
    if (dl > L) {
      const char* dot = static_cast<const char*>(std::memchr(d, '.', dl));
      if (dot && dl - (dl - L) >= static_cast<size_t>(dot - d)) dl = L;
    }
    if (dl > L) {
      result.assign(m, L);
      return;
    }
  }

  // Placing: the digits end at the field's last position; the places left
  // of them are filled by their mask symbol.
  const size_t F = L - dl + 1;  // 1-based position of the first digit
  for (size_t i = 0; i + 1 < F; ++i) {
    const char c = m[i];
    switch (c) {
      case '9':
      case '#': result.push_back('0'); break;
      case '$':
      case '-':
      case 'B': result.push_back(' '); break;
      case ',':
        if (!hasZ) result.push_back(hasB || hasDollar ? ' ' : ',');
        break;
      case 'Z': break;
      default: result.push_back(c); break;
    }
  }
  const size_t newF = result.size() + 1;
  result.append(d, dl);

  if (hasDollar) {
    if (hasZ) {
      if (result.size() + 2 <= L) {
        result.insert(0, "$ ");
      } else if (result.size() + 1 == L) {
        result.insert(0, "$");
      }
    } else if (newF > 2) {
      result[newF - 3] = '$';
    } else if (newF == 2) {
      result[0] = '$';
    }
  }

  if (signChar && !minusPlaced) {
    if (newF > 1) {
      if (hasZ) {
        result.insert(0, "-");
      } else if (newF - 1 < signPos) {
        result[newF - 2] = '-';
      } else {
        result[signPos - 1] = '-';
      }
    } else {
      result[0] = '-';
    }
  }

  if (overpunch && negative && !result.empty()) {
    char& last = result.back();
    if (last == '0') {
      last = '}';
    } else if (last >= '1' && last <= '9') {
      last = static_cast<char>(last + 25);
    }
  }
  if (result.size() > kMaxText) result.resize(kMaxText);
}

void FormatPictureScaled(const std::string& mask, std::string& result, int64_t units, int decimals) {
  static constexpr int64_t kScale[] = {1, 10, 100, 1000, 10000};
  if (decimals < 0 || decimals > 4) decimals = 0;
  const auto general = [&] {
    FormatPicture(mask, result, static_cast<double>(units) / static_cast<double>(kScale[decimals]));
  };
  // Up to 15 digits a whole number over a power of ten is a double whose
  // shortest decimal form is that number's, the form the general way places.
  if (units <= -1000000000000000 || units >= 1000000000000000) return general();
  // The mask: blanks and commas, then (with decimals) "." and as many blanks.
  const size_t L = mask.size();
  const size_t places = static_cast<size_t>(decimals) + (decimals > 0 ? 1 : 0);
  if (L > 18 || places >= L) return general();
  const size_t point = L - places;
  bool comma = false, blank = false;
  for (size_t i = 0; i < point; ++i) {
    if (mask[i] == ',') {
      comma = true;
    } else if (mask[i] == 'B') {
      blank = true;
    } else {
      return general();
    }
  }
  if (!blank) return general();
  if (decimals > 0 && (mask[point] != '.' || mask.find_first_not_of('B', point + 1) != std::string::npos))
    return general();
  // The digits (grouped when the mask has a comma), the point and the
  // decimals, "-" before a negative number, right-aligned behind blanks.
  const uint64_t magnitude = Magnitude(units);
  const auto scale = static_cast<uint64_t>(kScale[decimals]);
  char digits[24];
  const size_t len = UnsignedDigits(magnitude / scale, digits);
  char text[40];
  size_t n = 0;
  if (units < 0) text[n++] = '-';
  for (size_t i = 0; i < len; ++i) {
    if (comma && i > 0 && (len - i) % 3 == 0) text[n++] = ',';
    text[n++] = digits[i];
  }
  if (decimals > 0) {
    text[n++] = '.';
    uint64_t fraction = magnitude % scale;
    for (size_t i = static_cast<size_t>(decimals); i > 0; --i, fraction /= 10)
      text[n + i - 1] = static_cast<char>('0' + fraction % 10);
    n += static_cast<size_t>(decimals);
  }
  if (n > L) return general();
  result.assign(L - n, ' ');
  result.append(text, n);
}

std::string FormatPictureText(const std::string& mask, double value) {
  std::string s;
  FormatPicture(mask, s, value);
  return s;
}

void FormatThousands(int64_t n, std::string& text) {
  char buf[32];
  const size_t len = UnsignedDigits(Magnitude(n), buf);
  text.clear();
  if (n < 0) text.push_back('-');
  for (size_t i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) text.push_back(',');
    text.push_back(buf[i]);
  }
}

std::string ThousandsText(int64_t n) {
  std::string text;
  FormatThousands(n, text);
  return text;
}

double RoundDecimals(int n, double x) {
  double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  double t = x * p + (x < 0 ? -0.500001 : 0.500001);
  return std::trunc(t) / p;
}

double PowerOf(double base, double exponent) {
  if (base <= 0) return 0;
  return std::exp(exponent * std::log(base));
}

int64_t RoundHalfEven(double x) {
  const double r = RoundHalfEvenToDouble(x);
  if (!(r > -9.2e18)) return std::numeric_limits<int64_t>::min();
  if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(r);
}

int64_t OverpunchToInt(char* field, int width, bool& ok) {
  ok = true;
  if (!field) return 0;
  if (width < 1 || width > static_cast<int>(kMaxText)) {
    ok = false;
    return 0;
  }
  int64_t value;
  size_t punchAt;
  char punchDigit;
  if (!ParseZoned(field, static_cast<size_t>(width), value, punchAt, punchDigit)) {
    ok = false;
    return 0;
  }
  if (punchAt != std::string::npos) field[punchAt] = punchDigit;
  return value;
}

int64_t OverpunchToInt(char* field, int width) {
  bool ok;
  return OverpunchToInt(field, width, ok);
}

std::optional<int64_t> ParseOverpunch(std::string_view text) {
  int64_t value;
  size_t punchAt;
  char punchDigit;
  if (!ParseZoned(text.data(), text.size(), value, punchAt, punchDigit)) return std::nullopt;
  return value;
}

size_t IntToOverpunchChars(int64_t n, char* out) {
  char buf[32];
  const size_t len = UnsignedDigits(Magnitude(n), buf);
  size_t k = 0;
  if (n < 0 && ValueOptions.PlainMinusSign) {
    out[k++] = '-';
  } else if (n < 0 && len == 1 && ValueOptions.OverpunchLeadingZero) {
    out[k++] = '0';
  }
  std::memcpy(out + k, buf, len);
  k += len;
  if (n < 0 && !ValueOptions.PlainMinusSign) {
    char& last = out[k - 1];
    last = last == '0' ? '}' : static_cast<char>(last + 25);
  }
  return k;
}

size_t NumberCharsBefore(int64_t n, bool zoned, char* end) {
  const uint64_t m = Magnitude(n);
  // Most numbers of a record fit 32 bits; the narrower division is faster.
  char* b = m <= UINT32_MAX ? PutDigitsBefore(static_cast<uint32_t>(m), end) : PutDigitsBefore(m, end);
  if (n < 0) {
    if (!zoned || ValueOptions.PlainMinusSign) {
      *--b = '-';
    } else {
      if (end - b == 1 && ValueOptions.OverpunchLeadingZero) *--b = '0';
      char& last = end[-1];
      last = last == '0' ? '}' : static_cast<char>(last + 25);
    }
  }
  return static_cast<size_t>(end - b);
}

void IntToOverpunch(int64_t n, std::string& text) {
  char buf[kOverpunchMaxChars];
  text.assign(buf, IntToOverpunchChars(n, buf));
}

std::string IntToOverpunchText(int64_t n) {
  std::string s;
  IntToOverpunch(n, s);
  return s;
}

bool RealToOverpunch(int32_t multiplier, std::string& text, double amount, int maxWidth) {
  text.clear();
  const double x = amount * multiplier;
  // Whole numbers of up to 18 digits are exact enough to be written.
  if (!std::isfinite(x) || std::fabs(x) >= 1e18) return false;
  IntToOverpunch(RoundHalfEven(x), text);
  if (static_cast<int>(text.size()) > maxWidth) {
    text.clear();
    return false;
  }
  return true;
}
