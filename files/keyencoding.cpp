#include "files/keyencoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/fieldcodecs.h"
#include "core/textutil.h"

namespace {

// A key being encoded: at most 255 characters (the header's text length is
// one byte), worked on in place so that a key costs one allocation, the
// string it ends as.
struct tKeyWork {
  char Chars[256];
  size_t Size = 0;
};

// Value of a one- or two-character digit segment: blanks removed and "0" put
// in front, so that a blank segment is 0; a segment holding anything but
// digits and blanks counts as 0.
int SegmentValue(const char* text, size_t width) {
  int value = 0;
  for (size_t i = 0; i < width; ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Compresses the key segments of the encoded key S in place (positions
// are stored-key positions; a two-character segment leaves one byte).
void CompressSegments(tKeyWork& s, const tIndexHeader& h) {
  for (const auto& seg : h.Segments) {
    if (seg.Position == 0) continue;
    size_t p = seg.Position - 1u;
    if (p >= s.Size) continue;
    if (seg.Kind >= 1 && seg.Kind <= 3) {
      size_t width = seg.Width == 2 && p + 1 < s.Size ? 2 : 1;
      int v = SegmentValue(s.Chars + p, width);
      s.Chars[p] = static_cast<char>(seg.Kind == 3 ? v : v + 1);
      if (width == 2) {
        std::memmove(s.Chars + p + 1, s.Chars + p + 2, s.Size - p - 2);
        --s.Size;
      }
    } else if (seg.Kind == 0) {
      auto c = static_cast<unsigned char>(s.Chars[p]);
      s.Chars[p] = static_cast<char>(c <= 'I' ? 1 : static_cast<uint8_t>(LetterToCount(static_cast<char>(c)) + 1));
    }
  }
}

// `count` characters from `from` on of the text (`size` characters at
// `text`) blank-padded past its end, to `to`.
void CopyPadded(char* to, const char* text, size_t size, size_t from, size_t count) {
  const size_t kept = from < size ? std::min(count, size - from) : 0;
  std::memcpy(to, text + from, kept);
  if (kept < count) std::memset(to + kept, ' ', count - kept);
}

// The front of a folded or checked key, made from the text cut or
// blank-padded to `n` characters: positions 1..B left for the check
// characters, text 1..A-B at B+1..A, the rest unchanged. The text's
// characters 1..A-B (the front the check characters weigh) are those at
// B+1..A of the result.
void Rearranged(const char* text, size_t size, size_t n, int a, int b, tKeyWork& s) {
  s.Size = n;
  std::memset(s.Chars, ' ', static_cast<size_t>(b));
  CopyPadded(s.Chars + b, text, size, 0, static_cast<size_t>(a - b));
  CopyPadded(s.Chars + a, text, size, static_cast<size_t>(a), n - static_cast<size_t>(a));
}

// What the stored key is made to: as long as the key (kAsKey), or cut or
// padded with `Fill` to `Width` characters.
struct tKeyFit {
  size_t Width;
  char Fill;
};
constexpr size_t kAsKey = static_cast<size_t>(-1);
constexpr tKeyFit kKeyAsItIs{kAsKey, ' '};

void FinishEncoded(tKeyWork& s, const tIndexHeader& h, std::string& key, tKeyFit fit) {
  CompressSegments(s, h);
  // The key: cut or blank-padded to the key size (none: as long as it is);
  // then fitted. It is written in the room the string has (the last key
  // made there is mostly of the same length).
  const size_t size = h.KeySize > 0 ? h.KeySize : s.Size;
  const size_t width = fit.Width == kAsKey ? size : fit.Width;
  if (key.size() != width) key.resize(width);
  const size_t chars = std::min({size, s.Size, width});
  std::memcpy(key.data(), s.Chars, chars);
  const size_t blankTo = std::min(size, width);
  if (chars < blankTo) std::memset(key.data() + chars, ' ', blankTo - chars);
  if (blankTo < width) std::memset(key.data() + blankTo, fit.Fill, width - blankTo);
}

}  // namespace

// The encodings and the decoding over the caller's string.
static void EncodeFoldedInto(const char* keyText, size_t size, const tIndexHeader& h, std::string& key, tKeyFit fit);
static void EncodeCheckedInto(const char* keyText, size_t size, const tIndexHeader& h, std::string& key, tKeyFit fit);
static void DecodeFoldedInto(const std::string& storedKey, const tIndexHeader& h, std::string& r);

std::string EncodeKeyPlain(const std::string& keyText, const tIndexHeader& h) {
  return keyText.substr(0, std::min<size_t>(keyText.size(), h.TextLength));
}

std::string EncodeKeyFolded(const std::string& keyText, const tIndexHeader& h) {
  std::string key;
  EncodeFoldedInto(keyText.data(), keyText.size(), h, key, kKeyAsItIs);
  return key;
}

static void EncodeFoldedInto(const char* keyText, size_t size, const tIndexHeader& h, std::string& key, tKeyFit fit) {
  const size_t n = h.TextLength;
  int a = std::min<int>(h.FoldedLength, static_cast<int>(n));
  int b = std::min<int>(h.CheckCharacters, a);
  tKeyWork s;
  Rearranged(keyText, size, n, a, b, s);
  const char* front = s.Chars + b;
  if (b > 0) {
    int r = (a - b) / b;
    for (int i = 0; i < b; ++i) {
      unsigned sum = 0;
      for (int j = i * r; j < i * r + r; ++j) sum += static_cast<unsigned char>(front[j]);
      sum &= 0xFF;
      s.Chars[b - i - 1] = static_cast<char>(sum % 96 + 32);
    }
  }
  FinishEncoded(s, h, key, fit);
}

std::string EncodeKeyChecked(const std::string& keyText, const tIndexHeader& h) {
  std::string key;
  EncodeCheckedInto(keyText.data(), keyText.size(), h, key, kKeyAsItIs);
  return key;
}

static void EncodeCheckedInto(const char* keyText, size_t size, const tIndexHeader& h, std::string& key, tKeyFit fit) {
  const size_t n = h.TextLength;
  int a = std::min<int>(h.FoldedLength, static_cast<int>(n));
  int b = std::min<int>(h.CheckCharacters, a);
  tKeyWork s;
  Rearranged(keyText, size, n, a, b, s);
  // The text's characters 1 to A - B.
  const char* text = s.Chars + b;
  // The check characters weigh only the front the key keeps (characters 1
  // to A - B); the keys of one policy share it, so the sums of the last
  // front are kept and taken again for the same front.
  struct tLastFront {
    char Chars[256];
    int Length = -1;
    char Checks[3] = {0, 0, 0};  // the check characters of the sums
  };
  static thread_local tLastFront last;
  const int front = a - b;
  if (front != last.Length || std::memcmp(last.Chars, text, static_cast<size_t>(std::max(front, 0))) != 0) {
    uint8_t s1 = 0, s2 = 0, s3 = 0, w = 1;
    for (int p = front; p >= 1; --p) {
      w = static_cast<uint8_t>(w * 249u);  // w x -7 modulo 256
      auto d = static_cast<uint8_t>(static_cast<unsigned char>(text[p - 1]) - 48u);
      const unsigned v = unsigned{w} * d;  // never negative: unsigned remainders are cheaper
      s1 = static_cast<uint8_t>(s1 - v % 109u);
      s2 = static_cast<uint8_t>(s2 + v % 83u);
      s3 = static_cast<uint8_t>(s3 - v % 47u);
    }
    if (front > 0) std::memcpy(last.Chars, text, static_cast<size_t>(front));
    last.Length = front;
    last.Checks[0] = static_cast<char>(s1 % 96 + 32);
    last.Checks[1] = static_cast<char>(s2 % 96 + 32);
    last.Checks[2] = static_cast<char>(s3 % 96 + 32);
  }
  for (size_t i = 0; i < 3 && i < s.Size; ++i) s.Chars[i] = last.Checks[i];
  FinishEncoded(s, h, key, fit);
}

std::string DecodeKeyPlain(const std::string& storedKey, const tIndexHeader& h) {
  std::string key = storedKey.substr(0, std::min<size_t>(storedKey.size(), h.KeySize));
  key = ReverseText(key, 10);
  tKeySuffix suffix;
  return UnpackKeyFlags(key, suffix);
}

std::string DecodeKeyFolded(const std::string& storedKey, const tIndexHeader& h) {
  std::string r;
  DecodeFoldedInto(storedKey, h, r);
  return r;
}

namespace {

// The decode of a folded or checked key into `t` (room for the key's
// length + 10 characters); its length comes back. Tracked, `source` gets
// for each character the place of the stored byte it is (kMadeChar for
// one the decode made). What the decode does to the text depends on the
// key layout, the key's length and the bytes at its segments alone: two
// keys alike in these decode the other bytes to the same places.
constexpr int16_t kMadeChar = -1;
template <bool kTracked>
size_t DecodeFoldedText(const std::string& stored, const tIndexHeader& h, char* t, int16_t* source) {
  int n = static_cast<int>(stored.size());
  int a = std::min<int>(h.FoldedLength, n);
  int b = std::min<int>(h.CheckCharacters, a);
  size_t length = static_cast<size_t>(n);
  // Characters A - B + 1 to A are not kept: blanks.
  std::memset(t + (a - b), ' ', static_cast<size_t>(b));
  std::memcpy(t, stored.data() + b, static_cast<size_t>(a - b));
  std::memcpy(t + a, stored.data() + a, static_cast<size_t>(n - a));
  if constexpr (kTracked) {
    for (int i = 0; i < a - b; ++i) source[i] = static_cast<int16_t>(b + i);
    for (int i = a - b; i < a; ++i) source[i] = kMadeChar;
    for (int i = a; i < n; ++i) source[i] = static_cast<int16_t>(i);
  }
  for (int k = 4; k >= 0; --k) {
    const auto& seg = h.Segments[static_cast<size_t>(k)];
    if (seg.Position == 0 || seg.Position > n) continue;
    size_t p = seg.Position - 1u;
    auto byte = static_cast<unsigned char>(stored[p]);
    if (seg.Kind >= 1 && seg.Kind <= 3) {
      // "%*d": right-aligned, blank-padded to the segment's width; a wider
      // number keeps all its characters.
      const int v = seg.Kind == 3 ? byte : byte - 1;
      char digits[3];
      size_t count = 0;
      for (int rest = v < 0 ? -v : v; count == 0 || rest > 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
      if (v < 0) digits[count++] = '-';
      const size_t width = std::max<size_t>(count, seg.Width);
      const size_t tail = length - p - 1;
      std::memmove(t + p + width, t + p + 1, tail);
      for (size_t i = 0; i < width; ++i) t[p + i] = i < width - count ? ' ' : digits[width - 1 - i];
      if constexpr (kTracked) {
        std::memmove(source + p + width, source + p + 1, tail * sizeof(int16_t));
        std::fill(source + p, source + p + width, kMadeChar);
      }
      length += width - 1;
    } else if (seg.Kind == 0) {
      t[p] = byte > 1 ? CountToLetter(byte - 1) : ' ';
      if constexpr (kTracked) source[p] = kMadeChar;
    }
  }
  return length;
}

// `r` := the `length` characters at `t` (in r's own room when it has that
// length already).
void TakeText(std::string& r, const char* t, size_t length) {
  if (r.size() == length)
    std::memcpy(r.data(), t, length);
  else
    r.assign(t, length);
}

}  // namespace

static void DecodeFoldedInto(const std::string& storedKey, const tIndexHeader& h, std::string& r) {
  // Each of the five segments may widen one byte to three characters. The
  // text is made in a buffer on the stack (one for a key of any length
  // beside it) and copied out once.
  std::array<char, 128> room;
  std::string wide;
  const size_t most = storedKey.size() + 10;
  char* t = room.data();
  if (most > room.size()) {
    wide.assign(most, ' ');
    t = wide.data();
  }
  const size_t length = DecodeFoldedText<false>(storedKey, h, t, nullptr);
  TakeText(r, t, length);
}

std::vector<tTextRun> TextRunsOf(const int16_t* source, size_t size) {
  std::vector<tTextRun> runs;
  for (size_t i = 0; i < size; ++i) {
    if (source[i] < 0) continue;
    const auto from = static_cast<uint16_t>(source[i]);
    if (!runs.empty()) {
      tTextRun& last = runs.back();
      if (last.At + last.Count == i && last.From + last.Count == from) {
        ++last.Count;
        continue;
      }
    }
    runs.push_back(tTextRun{static_cast<uint16_t>(i), from, 1});
  }
  return runs;
}

void tKeyDecodeShapes::Decode(const std::string& storedKey, const tIndexHeader& h, std::string& keyText) {
  // Far more shapes than the keys of a run have start them afresh.
  constexpr size_t kMostShapes = 64;
  constexpr size_t kLongest = 117;  // longer keys are decoded as they come
  // (A segment's number takes at most three characters, or its width.)
  bool narrow = true;
  for (const tKeySegment& seg : h.Segments) narrow = narrow && seg.Width <= 3;
  if ((h.KeyMode != tKeyMode::Folded && h.KeyMode != tKeyMode::Checked) || storedKey.size() > kLongest || !narrow) {
    DecodeKey(storedKey, h, keyText);
    return;
  }
  const size_t n = storedKey.size();
  uint64_t tag = n | static_cast<uint64_t>(h.FoldedLength) << 8 | static_cast<uint64_t>(h.CheckCharacters) << 16;
  for (size_t k = 0; k < 5; ++k) {
    const tKeySegment& seg = h.Segments[k];
    const uint8_t byte =
        seg.Position != 0 && seg.Position <= n ? static_cast<uint8_t>(storedKey[seg.Position - 1u]) : 0;
    tag |= static_cast<uint64_t>(byte) << (24 + 8 * k);
  }
  // The shape that served last first, then the others.
  const size_t count = shapes_.size();
  for (size_t i = 0; i < count; ++i) {
    const size_t at = i == 0 ? last_ : i - (i <= last_ ? 1 : 0);
    if (at >= count) continue;
    const tShape& shape = shapes_[at];
    if (!shape.SameAs(tag, h.Segments)) continue;
    last_ = at;
    // The decoded text, its runs of stored bytes taken from this key.
    const size_t length = shape.Chars.size();
    if (keyText.size() != length) keyText.resize(length);
    char* t = keyText.data();
    std::memcpy(t, shape.Chars.data(), length);
    for (const tTextRun& run : shape.Runs) std::memcpy(t + run.At, storedKey.data() + run.From, run.Count);
    return;
  }
  char t[kLongest + 10];
  int16_t source[kLongest + 10];
  const size_t length = DecodeFoldedText<true>(storedKey, h, t, source);
  if (shapes_.size() >= kMostShapes) shapes_.clear();
  last_ = shapes_.size();
  tShape made;
  made.Tag = tag;
  made.Segments = h.Segments;
  made.Chars.assign(t, length);
  made.Runs = TextRunsOf(source, length);
  shapes_.push_back(std::move(made));
  TakeText(keyText, t, length);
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

void EncodeKey(const std::string& keyText, const tIndexHeader& h, std::string& key) {
  switch (h.KeyMode) {
    case tKeyMode::Plain: key.assign(keyText, 0, std::min<size_t>(keyText.size(), h.TextLength)); return;
    case tKeyMode::Folded: EncodeFoldedInto(keyText.data(), keyText.size(), h, key, kKeyAsItIs); return;
    case tKeyMode::Checked: EncodeCheckedInto(keyText.data(), keyText.size(), h, key, kKeyAsItIs); return;
    case tKeyMode::None: break;
  }
  key = keyText;
}

void EncodeKey(const char* keyText, size_t size, const tIndexHeader& h, std::string& key) {
  switch (h.KeyMode) {
    case tKeyMode::Plain: key.assign(keyText, std::min<size_t>(size, h.TextLength)); return;
    case tKeyMode::Folded: EncodeFoldedInto(keyText, size, h, key, kKeyAsItIs); return;
    case tKeyMode::Checked: EncodeCheckedInto(keyText, size, h, key, kKeyAsItIs); return;
    case tKeyMode::None: break;
  }
  key.assign(keyText, size);
}

void EncodeKey(const char* keyText, size_t size, const tIndexHeader& h, std::string& key, size_t width,
               char fill) {
  switch (h.KeyMode) {
    case tKeyMode::Folded: EncodeFoldedInto(keyText, size, h, key, tKeyFit{width, fill}); return;
    case tKeyMode::Checked: EncodeCheckedInto(keyText, size, h, key, tKeyFit{width, fill}); return;
    case tKeyMode::Plain:
    case tKeyMode::None: break;
  }
  EncodeKey(keyText, size, h, key);
  key.resize(width, fill);
}

void DecodeKey(const std::string& storedKey, const tIndexHeader& h, std::string& keyText) {
  switch (h.KeyMode) {
    case tKeyMode::Plain: keyText = DecodeKeyPlain(storedKey, h); return;
    case tKeyMode::Folded:
    case tKeyMode::Checked: DecodeFoldedInto(storedKey, h, keyText); return;
    case tKeyMode::None: break;
  }
  keyText = storedKey;
}
