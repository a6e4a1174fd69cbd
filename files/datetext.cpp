// Date texts, packed initials and byte comparison of the record editor.
#include "files/datetext.h"

#include <cstring>

#include "core/dates.h"

// Turns date texts into yyyymmdd integers, packs three initials into 16 bits and compares buffers.
// ParseDateText settles the fixed forms first, then uses NextRun to pick the numbers out of the
// text one after the other, with the month taken from DateTextOptions when the text has a letter.
// Each call clears DateTextAdjusted, so the flag speaks for the latest parse only and must be read
// before the next one.
tDateTextOptions DateTextOptions;
bool DateTextAdjusted = false;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimControls(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// The whole text as a signed integer (an optional sign and digits only).
bool WholeNumber(std::string_view s, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    // A digit text above 2147483647 is no whole number here; ParseDateText then reads it as a
    // month, which is above 12, and rejects it.
    if (v > 0x7FFFFFFFLL) return false;
  }
  value = negative ? -v : v;
  return true;
}

// Finds the next run of digits at or after `from` (not beyond `limit`);
// its value (capped) goes to `value`, and the position after the run is
// returned; npos when there is none.
size_t NextRun(std::string_view s, size_t from, size_t limit, int64_t& value) {
  value = 0;
  size_t i = from;
  while (i < s.size() && i < limit && !IsDigit(s[i])) ++i;
  if (i >= s.size() || i >= limit) return std::string_view::npos;
  while (i < s.size() && IsDigit(s[i])) {
    // The value stops growing at nine digits, but the run is still skipped to its end so that the
    // next search starts behind it.
    if (value < 100000000) value = value * 10 + (s[i] - '0');
    ++i;
  }
  return i;
}

char DateUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool ParseDateText(std::string_view text, int32_t& date) {
  DateTextAdjusted = false;
  const std::string_view t = TrimControls(text);
  if (t == "NOT SET") {
    date = 0;
    return true;
  }
  int64_t whole = 0;
  if (WholeNumber(t, whole)) {
    // Taken as it stands, without a calendar check: "20031399" gives 20031399.
    date = static_cast<int32_t>(whole);
    return true;
  }
  if (t.empty()) {
    date = kDateNotSet;
    return true;
  }
  size_t letter = std::string_view::npos;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] >= 'A' && t[i] <= 'z') {
      letter = i;
      break;
    }
  }
  int64_t month = 0, day = 0, year = 0;
  const size_t npos = std::string_view::npos;
  if (letter == npos) {
    size_t p = NextRun(t, 0, npos, month);
    if (p != npos) p = NextRun(t, p, npos, day);
    if (p != npos) NextRun(t, p, npos, year);
  } else {
    std::string three;
    for (size_t i = letter; i < letter + 3 && i < t.size(); ++i) three += DateUpper(t[i]);
    std::string names;
    for (char c : DateTextOptions.MonthNames) names += DateUpper(c);
    const size_t found = three.size() == 3 ? names.find(three) : npos;
    const int64_t position = found == npos ? 0 : static_cast<int64_t>(found) + 1;
    // "Feb" is found at index 3, so position is 4 and 4 / 3 + 1 gives month 2.
    month = position / 3 + 1;
    if (letter == 0) {
      size_t p = NextRun(t, 1, 20, day);
      if (p != npos) NextRun(t, p, npos, year);
    } else {
      size_t p = 0;
      // "05-Jan-2003" has its day in front; without a leading digit the day stays 0 and becomes 1
      // below.
      if (IsDigit(t[0])) {
        p = NextRun(t, 0, npos, day);
      }
      NextRun(t, p, npos, year);
    }
  }
  if (month < 1 || month > 12) return false;
  if (year < 100) year = WidenYear(static_cast<int32_t>(year));
  if (year > 9999) return false;
  // The year must be widened by now, since February's length depends on it: 29 February 2003
  // becomes 28 and sets the flag.
  const int64_t last = DaysInMonth(static_cast<uint8_t>(month), static_cast<int32_t>(year));
  if (day > last) {
    day = last;
    DateTextAdjusted = true;
  }
  if (day == 0) {
    day = 1;
    DateTextAdjusted = true;
  }
  date = static_cast<int32_t>(year * 10000 + month * 100 + day);
  return true;
}

int32_t ParseDateText(std::string_view text) {
  int32_t date = kDateNotSet;
  ParseDateText(text, date);
  return date;
}

uint16_t LettersToNumber(char c1, char c2, char c3) {
  const uint8_t a = static_cast<uint8_t>(DateUpper(c1) - 'A') & 31;
  const uint8_t b = static_cast<uint8_t>(DateUpper(c2) - 'A') & 31;
  uint8_t c = 63;
  if (c3 >= 'A' && c3 <= 'Z') c = static_cast<uint8_t>(c3 - 'A');
  else if (c3 >= 'a' && c3 <= 'z') c = static_cast<uint8_t>(26 + c3 - 'a');
  else if (c3 >= '0' && c3 <= '9') c = static_cast<uint8_t>(52 + c3 - '0');
  // "JSb" has codes 9, 18 and 27: low is 72 + 4 = 76 and high is 128 + 27 = 155, together 39756. A
  // blank packs as 31 in the first two places and as 63 in the third.
  const uint8_t low = static_cast<uint8_t>((a << 3) | (b >> 2));
  const uint8_t high = static_cast<uint8_t>(((b & 3) << 6) | c);
  return static_cast<uint16_t>(low | (high << 8));
}

void LettersToNumber(void* field2, char c1, char c2, char c3) {
  const uint16_t v = LettersToNumber(c1, c2, c3);
  auto* f = static_cast<uint8_t*>(field2);
  f[0] = static_cast<uint8_t>(v & 0xFF);
  f[1] = static_cast<uint8_t>(v >> 8);
}

// memcmp is not called for n = 0, so null pointers are allowed then.
bool CompareBytesEqual(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }
