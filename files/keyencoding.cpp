#include "files/keyencoding.h"

#include <algorithm>

#include "core/fieldcodecs.h"
#include "core/textutil.h"

namespace {

std::string KeyFit(const std::string& text, size_t n) {
  std::string s = text.substr(0, std::min(text.size(), n));
  s.resize(n, ' ');
  return s;
}

// Value of a one- or two-character digit segment: blanks removed and "0" put
// in front, so that a blank segment is 0; a segment holding anything but
// digits and blanks counts as 0.
int SegmentValue(const std::string& text) {
  int value = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Compresses the key segments of the encoded key S in place (positions
// are stored-key positions; a two-character segment leaves one byte).
void CompressSegments(std::string& s, const tIndexHeader& h) {
  for (const auto& seg : h.Segments) {
    if (seg.Position == 0) continue;
    size_t p = seg.Position - 1u;
    if (p >= s.size()) continue;
    if (seg.Kind >= 1 && seg.Kind <= 3) {
      size_t width = seg.Width == 2 && p + 1 < s.size() ? 2 : 1;
      int v = SegmentValue(s.substr(p, width));
      s[p] = static_cast<char>(seg.Kind == 3 ? v : v + 1);
      if (width == 2) s.erase(p + 1, 1);
    } else if (seg.Kind == 0) {
      auto c = static_cast<unsigned char>(s[p]);
      s[p] = static_cast<char>(c <= 'I' ? 1 : static_cast<uint8_t>(LetterToCount(static_cast<char>(c)) + 1));
    }
  }
}

// The front of a folded or checked key: positions 1..B left for the check
// characters, text 1..A-B at B+1..A, the rest unchanged.
std::string Rearranged(const std::string& text, int a, int b) {
  std::string s(text.size(), ' ');
  for (int i = 1; i <= a - b; ++i) s[static_cast<size_t>(b + i - 1)] = text[static_cast<size_t>(i - 1)];
  for (size_t i = static_cast<size_t>(a); i < text.size(); ++i) s[i] = text[i];
  return s;
}

std::string FinishEncoded(std::string s, const tIndexHeader& h) {
  CompressSegments(s, h);
  if (h.KeySize > 0) s.resize(h.KeySize, ' ');
  return s;
}

}  // namespace

std::string EncodeKeyPlain(const std::string& keyText, const tIndexHeader& h) {
  return keyText.substr(0, std::min<size_t>(keyText.size(), h.TextLength));
}

std::string EncodeKeyFolded(const std::string& keyText, const tIndexHeader& h) {
  std::string text = KeyFit(keyText, h.TextLength);
  int a = std::min<int>(h.FoldedLength, static_cast<int>(text.size()));
  int b = std::min<int>(h.CheckCharacters, a);
  std::string s = Rearranged(text, a, b);
  if (b > 0) {
    int r = (a - b) / b;
    for (int i = 0; i < b; ++i) {
      unsigned sum = 0;
      for (int j = i * r; j < i * r + r; ++j) sum += static_cast<unsigned char>(text[static_cast<size_t>(j)]);
      sum &= 0xFF;
      s[static_cast<size_t>(b - i - 1)] = static_cast<char>(sum % 96 + 32);
    }
  }
  return FinishEncoded(s, h);
}

std::string EncodeKeyChecked(const std::string& keyText, const tIndexHeader& h) {
  std::string text = KeyFit(keyText, h.TextLength);
  int a = std::min<int>(h.FoldedLength, static_cast<int>(text.size()));
  int b = std::min<int>(h.CheckCharacters, a);
  std::string s = Rearranged(text, a, b);
  uint8_t s1 = 0, s2 = 0, s3 = 0, w = 1;
  for (int p = a - b; p >= 1; --p) {
    w = static_cast<uint8_t>(w * 249u);  // w x -7 modulo 256
    auto d = static_cast<uint8_t>(static_cast<unsigned char>(text[static_cast<size_t>(p - 1)]) - 48u);
    const unsigned v = unsigned{w} * d;  // never negative: unsigned remainders are cheaper
    s1 = static_cast<uint8_t>(s1 - v % 109u);
    s2 = static_cast<uint8_t>(s2 + v % 83u);
    s3 = static_cast<uint8_t>(s3 - v % 47u);
  }
  const uint8_t sums[3] = {s1, s2, s3};
  for (size_t i = 0; i < 3 && i < s.size(); ++i) s[i] = static_cast<char>(sums[i] % 96 + 32);
  return FinishEncoded(s, h);
}

std::string DecodeKeyPlain(const std::string& storedKey, const tIndexHeader& h) {
  std::string key = storedKey.substr(0, std::min<size_t>(storedKey.size(), h.KeySize));
  key = ReverseText(key, 10);
  tKeySuffix suffix;
  return UnpackKeyFlags(key, suffix);
}

std::string DecodeKeyFolded(const std::string& storedKey, const tIndexHeader& h) {
  const std::string& stored = storedKey;
  int n = static_cast<int>(stored.size());
  int a = std::min<int>(h.FoldedLength, n);
  int b = std::min<int>(h.CheckCharacters, a);
  std::string r(static_cast<size_t>(n), ' ');
  for (int i = 0; i < a - b; ++i) r[static_cast<size_t>(i)] = stored[static_cast<size_t>(b + i)];
  for (int i = a; i < n; ++i) r[static_cast<size_t>(i)] = stored[static_cast<size_t>(i)];
  for (int k = 4; k >= 0; --k) {
    const auto& seg = h.Segments[static_cast<size_t>(k)];
    if (seg.Position == 0 || seg.Position > n) continue;
    size_t p = seg.Position - 1u;
    if (p >= r.size()) continue;
    auto byte = static_cast<unsigned char>(stored[p]);
    if (seg.Kind >= 1 && seg.Kind <= 3) {
      int v = seg.Kind == 3 ? byte : byte - 1;
      std::string digits = std::to_string(v);  // "%*d": right-aligned, blank-padded
      if (digits.size() < seg.Width) digits.insert(0, seg.Width - digits.size(), ' ');
      r.replace(p, 1, digits);
    } else if (seg.Kind == 0) {
      r[p] = byte > 1 ? CountToLetter(byte - 1) : ' ';
    }
  }
  return r;
}

std::string EncodeKey(const std::string& keyText, const tIndexHeader& h) {
  switch (h.KeyMode) {
    case tKeyMode::Plain: return EncodeKeyPlain(keyText, h);
    case tKeyMode::Folded: return EncodeKeyFolded(keyText, h);
    case tKeyMode::Checked: return EncodeKeyChecked(keyText, h);
    case tKeyMode::None: break;
  }
  return keyText;
}

std::string DecodeKey(const std::string& storedKey, const tIndexHeader& h) {
  switch (h.KeyMode) {
    case tKeyMode::Plain: return DecodeKeyPlain(storedKey, h);
    case tKeyMode::Folded:
    case tKeyMode::Checked: return DecodeKeyFolded(storedKey, h);
    case tKeyMode::None: break;
  }
  return storedKey;
}
