/*
 * Byte-wise helpers for texts kept in fixed-width fields. They hold no state and use explicit byte
 * ranges instead of the locale's character functions, so results do not depend on language
 * settings. Most return a new text, while RemoveQuotes and KeepAlphaNumeric change their argument
 * in place.
 */
#include "core/textutil.h"

#include <algorithm>

namespace {
bool IsAlphaNumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
}  // namespace

std::string PadRight(const std::string& text, int n) {
  size_t width = static_cast<size_t>(std::clamp(n, 0, 255));
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  std::string out(text, 0, std::min(end, width));
  out.resize(width, ' ');
  return out;
}

int CompareBytes(std::string_view a, std::string_view b, uint8_t n) {
  for (size_t i = 0; i < n; ++i) {
    bool aEnds = i >= a.size(), bEnds = i >= b.size();
    // With "AB" and "ABC", n = 2 gives 0 because the loop stops before the ends differ, and n = 3
    // gives -1.
    if (aEnds || bEnds) return aEnds == bEnds ? 0 : (aEnds ? -1 : 1);
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string ReverseText(const std::string& text, uint8_t n) {
  std::string out = text;
  size_t k = std::min<size_t>(n, out.size());
  std::reverse(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(k));
  return out;
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Upper1252(std::string text) {
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    unsigned char u = b;
    // Capitals mostly lie 0x20 lower, so 0xE9 becomes 0xC9. 0xF7 is the division sign and must be
    // left out, or it would turn into the multiplication sign 0xD7.
    if (b >= 'a' && b <= 'z')
      u = static_cast<unsigned char>(b - 0x20);
    else if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
      u = static_cast<unsigned char>(b - 0x20);
    else if (b == 0x9A || b == 0x9C || b == 0x9E)
      u = static_cast<unsigned char>(b - 0x10);
    else if (b == 0xFF)
      u = 0x9F;
    c = static_cast<char>(u);
  }
  return text;
}

std::string TrimBlanks(std::string_view text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(b, text.find_last_not_of(' ') - b + 1));
}

void RemoveQuotes(std::string& text) { text.erase(std::remove(text.begin(), text.end(), '"'), text.end()); }

void KeepAlphaNumeric(std::string& text, bool upperCase) {
  // The cut comes before the filtering, so letters beyond byte 255 are lost even when many earlier
  // characters are removed.
  if (text.size() > 255) text.resize(255);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (upperCase && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (IsAlphaNumeric(c)) out.push_back(static_cast<char>(c));
  }
  text = std::move(out);
}

std::string EscapeBytes(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  // Taking the bytes as unsigned keeps values from 128 up from becoming negative indexes into the
  // digits. Escaping the backslash too, as "\x5C", keeps the output unambiguous.
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      s += static_cast<char>(c);
    } else {
      s += "\\x";
      s += digits[c >> 4];
      s += digits[c & 15];
    }
  }
  return s;
}

std::string FirstWord(std::string_view text) {
  const size_t blank = text.find(' ');
  return std::string(blank == std::string_view::npos ? text : text.substr(0, blank));
}

std::string CutAtLastBlank(const std::string& text, int n) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  std::string t = text.substr(0, end);
  // A text of exactly n characters is still cut: "HELLO WORLD" stays whole only from n = 12. A
  // negative n never cuts.
  if (n < 0 || t.size() < static_cast<size_t>(n)) return t;
  const size_t blank = t.substr(0, static_cast<size_t>(n)).find_last_of(' ');
  return blank == std::string::npos ? std::string() : t.substr(0, blank);
}
