// The small text helpers the files of the transaction database records
// share, and the range error of a value that does not fit its field.
#pragma once
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "core/bytecodec.h"
#include "records/txrecords.h"

namespace txlayout {

// The same text of `n` characters as Fit (below), put straight into `out`
// (its buffer kept) or compared with `want` (of `n` characters), with no
// text made on the way.
[[gnu::always_inline]] inline void FitInto(std::string& out, std::string_view text, size_t n, char fill = ' ') {
  const size_t take = std::min(text.size(), n);
  if (out.size() == n) {
    // The usual case, a field that has its width already: overwritten in
    // place, a character at a time (a field is a few characters; a text
    // that is a part of it never starts before it).
    char* to = out.data();
    const char* from = text.data();
    for (size_t i = 0; i < take; ++i) to[i] = from[i];
    for (size_t i = take; i < n; ++i) to[i] = fill;
    return;
  }
  out.assign(text.data(), take);
  out.resize(n, fill);
}

// The first `n` characters of `text`, filled out to `n` with `fill`.
inline std::string Fit(const std::string& text, size_t n, char fill = ' ') {
  std::string t(n, fill);
  const size_t take = std::min(text.size(), n);
  char* to = t.data();
  for (size_t i = 0; i < take; ++i) to[i] = text[i];
  return t;
}

// Whether `want` is the text of `n` characters Fit makes of `text`; the
// characters compared in line (a code or key of a few characters).
inline bool FitEquals(std::string_view text, size_t n, std::string_view want) {
  if (want.size() != n) return false;
  const size_t take = std::min(text.size(), n);
  const char* w = want.data();
  const char* t = text.data();
  for (size_t i = 0; i < take; ++i)
    if (w[i] != t[i]) return false;
  for (size_t i = take; i < n; ++i)
    if (w[i] != ' ') return false;
  return true;
}

// A literal code a text is compared with ("NB"_code): the size test and a
// compare of its few bytes, made in place (the engine tests a transaction's
// codes many times per cession).
struct tCodeLiteral {
  const char* text;
  size_t size;
};
[[gnu::always_inline]] inline bool operator==(const std::string& text, tCodeLiteral code) {
  return text.size() == code.size && std::memcmp(text.data(), code.text, code.size) == 0;
}
inline namespace literals {
constexpr tCodeLiteral operator""_code(const char* text, size_t size) { return {text, size}; }
}  // namespace literals

// The text of `n` characters as Fit makes it, appended to `out` (no fill
// appended when the text fills the width).
inline void AppendFit(std::string& out, std::string_view text, size_t n, char fill = ' ') {
  const size_t take = std::min(text.size(), n);
  out.append(text.data(), take);
  if (n > take) out.append(n - take, fill);
}

// The text of `n` characters as Fit makes it, written into `n` bytes at `p`.
inline void PutFit(uint8_t* p, std::string_view text, size_t n, char fill = ' ') {
  const size_t take = std::min(text.size(), n);
  if (take) std::memcpy(p, text.data(), take);
  if (n > take) std::memset(p + take, static_cast<unsigned char>(fill), n - take);
}

inline std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

inline std::string Trim(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return TrimRight(s.substr(b));
}

[[noreturn]] inline void RangeError(const char* record, const char* field, int64_t value) {
  throw tTXRangeError(std::string(record) + " " + field + " " + std::to_string(value) + " does not fit its field");
}

// The two key-suffix bytes of an X2 or X3 record.
inline void ReadTwoSuffix(const uint8_t* p, tKeySuffix& s) {
  s.KeyByte12 = p[0];
  s.KeyByte13 = p[1];
  ClearKeySuffix(s);
}

// A number group: two 32-bit numbers and a 16-bit one (10 bytes); an absent
// field reads as zeros and is not written.
inline void GetGroup(const uint8_t* p, tTXNumberGroup& g) {
  if (!p) {
    g = {};
    return;
  }
  g.First = GetInt32LE(p);
  g.Second = GetInt32LE(p + 4);
  g.Third = GetUInt16LE(p + 8);
}

inline void PutGroup(uint8_t* p, const tTXNumberGroup& g) {
  if (!p) return;
  PutInt32LE(p, g.First);
  PutInt32LE(p + 4, g.Second);
  PutUInt16LE(p + 8, g.Third);
}

// The sex in bits 4-5 of an insured byte: U F M J.
inline char SexOfBits(uint8_t b) {
  static const char kSex[4] = {'U', 'F', 'M', 'J'};
  return kSex[(b >> 4) & 3];
}

inline uint8_t SexBits(char sex) {
  switch (sex) {
    case 'F': return 0x10;
    case 'M': return 0x20;
    case 'J': return 0x30;
    default: return 0;
  }
}

}  // namespace txlayout
