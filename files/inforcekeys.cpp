// The in-force files' key file and their stored keys.
#include "files/inforcekeys.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/textutil.h"
#include "files/extractview.h"
#include "files/keyencoding.h"
#include "files/porecord.h"
#include "files/rerecord.h"
#include "files/rirecord.h"

namespace {

constexpr uint8_t kCacheDepth = 4;

std::string Fit(const std::string& text, size_t n) {
  std::string s = text.substr(0, std::min(text.size(), n));
  s.resize(n, ' ');
  return s;
}

char Raw(int v) { return static_cast<char>(static_cast<uint8_t>(v)); }

char LetterOrBlank(uint8_t count) { return count == 0 ? ' ' : CountToLetter(count); }

// The suffix of the old key forms: a 5-bit number above 9 raised by 7.
tKeySuffix OldFormSuffix(const tKeySuffix& suffix) {
  tKeySuffix s = suffix;
  if (s.KeyByte12 > 9) s.KeyByte12 = static_cast<uint8_t>(s.KeyByte12 + 7);
  return s;
}

const tKeySegment& Seg(const tIndexHeader& h, int n) { return h.Segments[static_cast<size_t>(n - 1)]; }

uint8_t KeyNumberOfKind(const std::string& storedKey, const tIndexHeader& h, uint8_t kind) {
  uint8_t result = 0;
  for (const tKeySegment& s : h.Segments) {
    if (s.Kind != kind || s.Position == 0 || s.Position > storedKey.size()) continue;
    const auto c = static_cast<uint8_t>(storedKey[s.Position - 1u]);
    if (c != 0) result = static_cast<uint8_t>(c - 1);
  }
  return result;
}

// KeyNumberOfKind for kinds 1 and 0 at once: one pass over the segments.
void KeyNumbersOfKinds(const std::string& storedKey, const tIndexHeader& h, uint8_t& kind1, uint8_t& kind0) {
  kind1 = kind0 = 0;
  for (const tKeySegment& s : h.Segments) {
    if (s.Kind > 1 || s.Position == 0 || s.Position > storedKey.size()) continue;
    const auto c = static_cast<uint8_t>(storedKey[s.Position - 1u]);
    if (c == 0) continue;
    (s.Kind == 1 ? kind1 : kind0) = static_cast<uint8_t>(c - 1);
  }
}

tKeySuffix OldKeyNumbers(const std::string& storedKey) {
  std::string k = ReverseText(Fit(storedKey, 10), 10);
  tKeySuffix s;
  UnpackKeyFlags(k, s);
  return s;
}

}  // namespace

// ---- Key numbers -----------------------------------------------------------------------

uint8_t KeyByte12Of(const std::string& storedKey, const tIndexHeader& header) {
  if (header.KeySize >= 15) return KeyNumberOfKind(storedKey, header, 1);
  return OldKeyNumbers(storedKey).KeyByte12;
}

uint8_t KeyByte13Of(const std::string& storedKey, const tIndexHeader& header) {
  if (header.KeySize >= 15) return KeyNumberOfKind(storedKey, header, 0);
  return OldKeyNumbers(storedKey).KeyByte13;
}

// ---- Key builders ------------------------------------------------------------------------

namespace {

// Versions the key forms turn on, made once.
const std::string kVersion010n = "010n";
const std::string kVersion014o = "014o";
const std::string kVersion014s = "014s";
const std::string kVersion014z = "014z";

// The key text in the making: one string per thread, kept with its room,
// so that building a key allocates nothing but the key it ends as.
std::string& KeyWork() {
  static thread_local std::string work;
  return work;
}

// The text cut or blank-padded to `n` characters, in place of `t`'s.
void FitInto(std::string& t, const char* text, size_t size, size_t n) {
  t.assign(text, std::min(size, n));
  t.resize(n, ' ');
}

// The length of the text without its trailing blanks.
size_t TrimmedLength(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return e;
}

// A number formatted into `buffer` (room for 255 characters and a sign
// and ten digits); the count of characters comes back.
constexpr size_t kNumberRoom = 272;

// "%*d": the number right-aligned in `width` characters.
size_t BlankInto(char* buffer, int number, int width) {
  // The numbers of keys: below 100, in one or two characters.
  if (number >= 0 && number < 100 && width >= 0 && width <= 2) {
    if (number >= 10) {
      buffer[0] = static_cast<char>('0' + number / 10);
      buffer[1] = static_cast<char>('0' + number % 10);
      return 2;
    }
    if (width == 2) {
      buffer[0] = ' ';
      buffer[1] = static_cast<char>('0' + number);
      return 2;
    }
    buffer[0] = static_cast<char>('0' + number);
    return 1;
  }
  char digits[12];
  size_t count = 0;
  const bool negative = number < 0;
  unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(number))
                                     : static_cast<unsigned long long>(number);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  if (negative) digits[count++] = '-';
  size_t at = 0;
  if (width > 0 && count < static_cast<size_t>(width)) {
    std::memset(buffer, ' ', static_cast<size_t>(width) - count);
    at = static_cast<size_t>(width) - count;
  }
  for (size_t i = 0; i < count; ++i) buffer[at + i] = digits[count - 1 - i];
  return at + count;
}

// "%.*d": at least `digits` digits, zeros before them (no digit at all for
// 0 with none asked).
size_t ZeroInto(char* buffer, int number, int digitCount) {
  if (number == 0 && digitCount == 0) return 0;
  // The numbers of keys: below 100, in one or two characters.
  if (number >= 0 && number < 100 && digitCount >= 0 && digitCount <= 2) {
    if (number >= 10 || digitCount == 2) {
      buffer[0] = static_cast<char>('0' + number / 10);
      buffer[1] = static_cast<char>('0' + number % 10);
      return 2;
    }
    buffer[0] = static_cast<char>('0' + number);
    return 1;
  }
  const long long value = number;
  unsigned long long rest = static_cast<unsigned long long>(value < 0 ? -value : value);
  char digits[12];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  size_t at = 0;
  if (value < 0) buffer[at++] = '-';
  if (digitCount > 0 && count < static_cast<size_t>(digitCount)) {
    std::memset(buffer + at, '0', static_cast<size_t>(digitCount) - count);
    at += static_cast<size_t>(digitCount) - count;
  }
  for (size_t i = 0; i < count; ++i) buffer[at + i] = digits[count - 1 - i];
  return at + count;
}

// `out` := n `c`s, in its own room when it has that length already.
void FillText(std::string& out, size_t n, char c) {
  if (out.size() == n)
    std::memset(out.data(), c, n);
  else
    out.assign(n, c);
}

// A key text in the making, on the stack. It starts as the policy number
// fitted to a length of at most 255 characters; characters are put at
// positions of at most 255 and deleted, and at most three numbers (each
// at most kNumberRoom - 16 characters) put in place of one character
// each: it never grows past its room.
// Tracked, it also keeps where each character came from (Source): the
// place in the fitted policy number, or kMade for a character the
// building put there. What the building does to the text depends on the
// key layout and the numbers alone, never on the policy number's
// characters, so one policy's sources give any other policy's text.
template <bool kTracked>
struct tKeyTextOf {
  static constexpr size_t kRoom = 1280;
  static constexpr int16_t kMade = -1;
  char Chars[kRoom];
  size_t Size = 0;
  struct tNone {};
  [[no_unique_address]] std::conditional_t<kTracked, int16_t[kRoom], tNone> Source;

  // The text cut or blank-padded to `n` characters.
  void Fit(const char* text, size_t size, size_t n) {
    const size_t kept = std::min(size, n);
    std::memcpy(Chars, text, kept);
    std::memset(Chars + kept, ' ', n - kept);
    Size = n;
    if constexpr (kTracked)
      for (size_t i = 0; i < n; ++i) Source[i] = static_cast<int16_t>(i);
  }
  // Blank-padded to at least `n` characters.
  void Grow(size_t n) {
    if (Size >= n) return;
    std::memset(Chars + Size, ' ', n - Size);
    if constexpr (kTracked) std::fill(Source + Size, Source + n, kMade);
    Size = n;
  }
  // Blanks characters `from` to `to` (1-based, inclusive) that the text has.
  void BlankRange(size_t from, size_t to) {
    if (from == 0) from = 1;
    to = std::min(to, Size);
    if (from <= to) {
      std::memset(Chars + from - 1, ' ', to - from + 1);
      if constexpr (kTracked) std::fill(Source + from - 1, Source + to, kMade);
    }
  }
  // The character at 1-based `pos`, the text grown with blanks to reach it.
  void PutAt(size_t pos, char c) {
    if (pos == 0) return;
    Grow(pos);
    Chars[pos - 1] = c;
    if constexpr (kTracked) Source[pos - 1] = kMade;
  }
  // Deletes `count` characters from 1-based `pos` (nothing beyond the text).
  void DeleteAt(size_t pos, size_t count = 1) {
    if (pos == 0 || pos > Size) return;
    const size_t gone = std::min(count, Size - (pos - 1));
    std::memmove(Chars + pos - 1, Chars + pos - 1 + gone, Size - (pos - 1) - gone);
    if constexpr (kTracked)
      std::memmove(Source + pos - 1, Source + pos - 1 + gone, (Size - (pos - 1) - gone) * sizeof(int16_t));
    Size -= gone;
  }
  // The character at 1-based `pos` replaced by `size` characters (the text
  // grown with blanks to reach it).
  void ReplaceAtWith(size_t pos, const char* text, size_t size) {
    if (pos == 0) return;
    if (pos <= Size) {
      if (size != 1) {
        std::memmove(Chars + pos - 1 + size, Chars + pos, Size - pos);
        if constexpr (kTracked) std::memmove(Source + pos - 1 + size, Source + pos, (Size - pos) * sizeof(int16_t));
        Size = Size + size - 1;
      }
      std::memcpy(Chars + pos - 1, text, size);
      if constexpr (kTracked) std::fill(Source + pos - 1, Source + pos - 1 + size, kMade);
      return;
    }
    Grow(pos - 1);
    std::memcpy(Chars + Size, text, size);
    if constexpr (kTracked) std::fill(Source + Size, Source + Size + size, kMade);
    Size += size;
  }
};
using tKeyText = tKeyTextOf<false>;

// The text of a stored RI key of the segment form (versions above "014o",
// keys of 15 bytes or more; the policy number, `size` characters at
// `policyNumber`, fitted to the text length), built in `t`: true when the
// key is then encoded (versions above "014s"), false when the text's bytes
// are the key.
template <class tText>
bool BuildRISegmentText(const tIndexHeader& h, uint8_t d, const char* policyNumber, size_t size,
                        const tKeySuffix& suffix, uint8_t rider, tText& k) {
  const size_t keySize = std::min<size_t>(h.KeySize, 26);
  const size_t textLength = TextLengthOf(h);
  k.Fit(policyNumber, size, textLength);
  k.BlankRange(static_cast<size_t>(d) + 2, keySize > 0 ? keySize - 1 : 0);
  for (int n = 1; n <= 5; ++n) {
    const tKeySegment& s = Seg(h, n);
    if (s.Position == 0) continue;
    if (s.Kind == 0) {
      k.PutAt(s.Position, Raw(suffix.KeyByte13 + 1));
    } else if (s.Kind == 1 || s.Kind == 2) {
      if (s.Position > s.Width) k.DeleteAt(static_cast<size_t>(s.Position - s.Width), s.Width - 1u);
      k.PutAt(s.Position, Raw((s.Kind == 1 ? suffix.KeyByte12 : rider) + 1));
    }
  }
  if (CompareVersions(h.Version, kVersion014s) <= 0) return false;
  k.Grow(textLength);
  char number[kNumberRoom];
  if (Seg(h, 3).Position != 0) k.ReplaceAtWith(Seg(h, 3).Position, number, BlankInto(number, rider, Seg(h, 3).Width));
  k.PutAt(Seg(h, 2).Position, LetterOrBlank(suffix.KeyByte13));
  if (Seg(h, 1).Position != 0)
    k.ReplaceAtWith(Seg(h, 1).Position, number, BlankInto(number, suffix.KeyByte12, Seg(h, 1).Width));
  return true;
}

// The text of a stored RE key of a version above "010n" (the policy number,
// `size` characters at `policyNumber`, fitted to the text length), built in
// `t`: true when the key is then encoded (versions above "014s"), false when
// the text's bytes are the key.
template <class tText>
bool BuildRESegmentText(const tIndexHeader& h, uint8_t d, const char* policyNumber, size_t size,
                        const tKeySuffix& suffix, uint8_t rider, uint8_t cession, tText& t) {
  const size_t keySize = std::min<size_t>(h.KeySize, 27);
  t.Fit(policyNumber, size, TextLengthOf(h));
  t.BlankRange(static_cast<size_t>(d) + 2, keySize > 2 ? keySize - 3 : 0);
  for (int k = 1; k <= 5; ++k) {
    const tKeySegment& s = Seg(h, k);
    if (s.Position == 0) continue;
    if (s.Kind == 0) {
      t.PutAt(s.Position, Raw(suffix.KeyByte13 + 1));
    } else if (s.Kind >= 1 && s.Kind <= 3) {
      t.DeleteAt(s.Position);
      const int v = s.Kind == 1 ? suffix.KeyByte12 + 1 : s.Kind == 2 ? rider + 1 : cession;
      t.PutAt(s.Position, Raw(v));
    }
  }
  if (CompareVersions(h.Version, kVersion014s) <= 0) return false;
  char number[kNumberRoom];
  if (Seg(h, 4).Position != 0)
    t.ReplaceAtWith(Seg(h, 4).Position, number, ZeroInto(number, cession, Seg(h, 4).Width));
  if (Seg(h, 3).Position != 0)
    t.ReplaceAtWith(Seg(h, 3).Position, number, ZeroInto(number, rider, Seg(h, 3).Width));
  t.PutAt(Seg(h, 2).Position, LetterOrBlank(suffix.KeyByte13));
  if (Seg(h, 1).Position != 0)
    t.ReplaceAtWith(Seg(h, 1).Position, number, BlankInto(number, suffix.KeyByte12, Seg(h, 1).Width));
  return true;
}

// The stored RI or RE key (`width` characters, 26 or 27, `out` made so
// beforehand) from the text BuildRISegmentText or BuildRESegmentText built.
void FinishShapedKey(const tIndexHeader& h, const char* text, size_t size, bool encoded, size_t width,
                     std::string& out) {
  if (!encoded) {
    std::memcpy(out.data(), text, std::min(width, size));
    return;
  }
  EncodeKey(text, size, h, out, width, ' ');
}

}  // namespace

bool MakePOKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber, const tKeySuffix& suffix,
               std::string& out) {
  FillText(out, 25, '\0');
  const size_t keySize = std::min<size_t>(h.KeySize, 25);
  if (CompareVersions(h.Version, kVersion014z) > 0) {
    const size_t p1 = Seg(h, 1).Position, p2 = Seg(h, 2).Position;
    if (p1 == 0 || p2 == 0) return false;
    tKeyText t;
    t.Fit(policyNumber.data(), TrimmedLength(policyNumber), keySize);
    t.BlankRange(static_cast<size_t>(d) + 2, t.Size);
    t.PutAt(22, Raw(suffix.KeyByte12 + 1));
    t.PutAt(23, Raw(suffix.KeyByte13 + 1));
    t.PutAt(p2, LetterOrBlank(suffix.KeyByte13));
    char number[kNumberRoom];
    t.ReplaceAtWith(p1, number, BlankInto(number, suffix.KeyByte12, Seg(h, 1).Width));
    t.Grow(TextLengthOf(h));
    EncodeKey(t.Chars, t.Size, h, out);
    if (out.size() > keySize) out.resize(keySize);
    out.resize(25, '\0');
  } else {
    std::string& t = KeyWork();
    FitInto(t, policyNumber.data(), TrimmedLength(policyNumber), keySize);
    const std::string stored = PackKeyFlags(t, OldFormSuffix(suffix), false, true);
    std::memcpy(out.data(), stored.data(), std::min(keySize, stored.size()));
  }
  return true;
}

void MakeRIKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber, const tKeySuffix& suffix,
               uint8_t rider, std::string& out) {
  FillText(out, 26, ' ');
  const size_t keySize = std::min<size_t>(h.KeySize, 26);
  const size_t textLength = TextLengthOf(h);
  // Keys shorter than 15 bytes (the old record layout, up to "014r") have
  // the old form whatever the version: the raw segment form would need more
  // room than they have.
  const bool oldForm = CompareVersions(h.Version, kVersion014o) <= 0 || h.KeySize < 15;
  if (oldForm) {
    std::string& t = KeyWork();
    FitInto(t, policyNumber.data(), policyNumber.size(), textLength);
    const std::string p = PackKeyFlags(t, OldFormSuffix(suffix), false, true);
    // The packed key cut or blank-padded to one short of the key size, then
    // the rider digit; the key's bytes as far as the key size.
    const size_t front = keySize > 0 ? keySize - 1 : 0;
    const size_t copied = std::min({front, p.size(), keySize});
    std::memcpy(out.data(), p.data(), copied);
    char digit[kNumberRoom];
    const size_t digits = ZeroInto(digit, rider, 1);
    for (size_t i = 0; i < digits && front + i < keySize; ++i) out[front + i] = digit[i];
    return;
  }
  tKeyText k;
  const bool encoded = BuildRISegmentText(h, d, policyNumber.data(), TrimmedLength(policyNumber), suffix, rider, k);
  FinishShapedKey(h, k.Chars, k.Size, encoded, 26, out);
}

std::string MakeRIKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber, const tKeySuffix& suffix,
                      uint8_t rider) {
  std::string out;
  MakeRIKey(h, d, policyNumber, suffix, rider, out);
  return out;
}

void MakeREKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber, const tKeySuffix& suffix,
               uint8_t rider, uint8_t cession, std::string& out) {
  FillText(out, 27, ' ');
  const size_t keySize = std::min<size_t>(h.KeySize, 27);
  const size_t textLength = TextLengthOf(h);
  if (CompareVersions(h.Version, kVersion010n) <= 0) {
    std::string& t = KeyWork();
    FitInto(t, policyNumber.data(), policyNumber.size(), textLength);
    const std::string p = PackKeyFlags(t, OldFormSuffix(suffix), false, true);
    // The packed key cut or blank-padded to two short of the key size, then
    // the rider and the cession as base-62 digits; as far as the key size.
    const size_t front = keySize > 1 ? keySize - 2 : 0;
    std::memcpy(out.data(), p.data(), std::min({front, p.size(), keySize}));
    if (front < keySize) out[front] = Base62Digit(rider);
    if (front + 1 < keySize) out[front + 1] = Base62Digit(cession);
    return;
  }
  tKeyText t;
  const bool encoded = BuildRESegmentText(h, d, policyNumber.data(), policyNumber.size(), suffix, rider, cession, t);
  FinishShapedKey(h, t.Chars, t.Size, encoded, 27, out);
}

std::string MakeREKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber, const tKeySuffix& suffix,
                      uint8_t rider, uint8_t cession) {
  std::string out;
  MakeREKey(h, d, policyNumber, suffix, rider, cession, out);
  return out;
}

void SplitInforceKey(tInforceKind kind, const tIndexHeader& h, const std::string& storedKey, tSplitKey& r,
                     tKeyDecodeShapes* shapes) {
  // The stored key cut to the key size, in a kept string; a key no longer
  // than that is read where it is, unless it is one of the texts made here.
  static thread_local std::string key;
  const bool copied = storedKey.size() > h.KeySize || &storedKey == &r.KeyText || &storedKey == &r.PolicyNumber;
  if (copied) key.assign(storedKey, 0, std::min<size_t>(storedKey.size(), h.KeySize));
  const std::string& k = copied ? key : storedKey;
  // KeyByte12Of and KeyByte13Of, the key read once.
  if (h.KeySize >= 15) {
    KeyNumbersOfKinds(k, h, r.Suffix.KeyByte12, r.Suffix.KeyByte13);
  } else {
    const tKeySuffix old = OldKeyNumbers(k);
    r.Suffix.KeyByte12 = old.KeyByte12;
    r.Suffix.KeyByte13 = old.KeyByte13;
  }
  FormatKeySuffix(r.Suffix, h.KeySize < 15);
  if (shapes)
    shapes->Decode(k, h, r.KeyText);
  else
    DecodeKey(k, h, r.KeyText);
  const size_t policyLength = std::min<size_t>(r.KeyText.size(), h.FoldedLength);
  if (r.PolicyNumber.size() == policyLength)
    inforce::CopyTextBytes(r.PolicyNumber.data(), r.KeyText.data(), policyLength);
  else
    r.PolicyNumber.assign(r.KeyText, 0, policyLength);
  r.HasRider = r.HasCession = false;
  r.Rider = r.Cession = 0;
  if (kind == tInforceKind::RE && h.KeyMode != tKeyMode::None) {
    const tKeySegment& rider = Seg(h, 3);
    const tKeySegment& cession = Seg(h, 4);
    if (rider.Position != 0 && rider.Position <= k.size()) {
      r.HasRider = true;
      r.Rider = static_cast<uint8_t>(static_cast<uint8_t>(k[rider.Position - 1u]) - 1);
    }
    if (cession.Position != 0 && cession.Position <= k.size()) {
      r.HasCession = true;
      r.Cession = static_cast<uint8_t>(k[cession.Position - 1u]);
    }
  }
}

tSplitKey SplitInforceKey(tInforceKind kind, const tIndexHeader& h, const std::string& storedKey) {
  tSplitKey r;
  SplitInforceKey(kind, h, storedKey, r);
  return r;
}

// ---- The keys of the policy in hand -----------------------------------------------------------

namespace {

// The header's bytes from the folded length through the segments (the
// folded length, the check characters, the node overhead, the text length
// and the five segments: 19 bytes, one after another in the header) as
// three words, at bytes 0, 8 and 11 of the run.
[[gnu::always_inline]] inline void RunOf(const tIndexHeader& h, uint64_t (&run)[3]) {
  static_assert(sizeof(tKeySegment) == 3 && sizeof(h.Segments) == 15, "segments are three bytes each");
  const auto* whole = reinterpret_cast<const unsigned char*>(&h);
  const auto* folded = reinterpret_cast<const unsigned char*>(&h.FoldedLength);
  if (reinterpret_cast<const unsigned char*>(&h.CheckCharacters) == folded + 1 &&
      reinterpret_cast<const unsigned char*>(&h.NodeOverhead) == folded + 2 &&
      reinterpret_cast<const unsigned char*>(&h.TextLength) == folded + 3 &&
      reinterpret_cast<const unsigned char*>(h.Segments.data()) == folded + 4) {
    const auto at = static_cast<size_t>(folded - whole);
    std::memcpy(&run[0], whole + at, 8);
    std::memcpy(&run[1], whole + at + 8, 8);
    std::memcpy(&run[2], whole + at + 11, 8);
    return;
  }
  // (Not so laid out: the same bytes gathered one by one.)
  unsigned char bytes[19];
  bytes[0] = h.FoldedLength;
  bytes[1] = h.CheckCharacters;
  bytes[2] = h.NodeOverhead;
  bytes[3] = h.TextLength;
  std::memcpy(bytes + 4, h.Segments.data(), 15);
  std::memcpy(&run[0], bytes, 8);
  std::memcpy(&run[1], bytes + 8, 8);
  std::memcpy(&run[2], bytes + 11, 8);
}

// The first four bytes of the version, zeros for those it lacks.
[[gnu::always_inline]] inline uint32_t VersionWord(const std::string& version) {
  uint32_t word = 0;
  std::memcpy(&word, version.data(), std::min<size_t>(version.size(), 4));
  return word;
}

}  // namespace

tPolicyKeyMemo::tLayout tPolicyKeyMemo::LayoutOf(const tIndexHeader& h, uint8_t policyNumberWidth) {
  tLayout l;
  RunOf(h, l.Run);
  l.Version = VersionWord(h.Version);
  l.KeySize = h.KeySize;
  l.KeyMode = static_cast<uint8_t>(h.KeyMode);
  l.Width = policyNumberWidth;
  return l;
}

// Asked for every key the memo is asked for: kept in line with its callers,
// and the bytes compared a word at a time.
[[gnu::always_inline]] inline bool tPolicyKeyMemo::SameLayout(const tLayout& l, const tIndexHeader& h,
                                                              uint8_t policyNumberWidth) {
  uint64_t run[3];
  RunOf(h, run);
  uint32_t version;
  if (h.Version.size() >= 4)
    std::memcpy(&version, h.Version.data(), 4);
  else
    version = VersionWord(h.Version);
  return ((run[0] ^ l.Run[0]) | (run[1] ^ l.Run[1]) | (run[2] ^ l.Run[2]) | (version ^ l.Version) |
          static_cast<unsigned>(h.KeySize ^ l.KeySize) |
          static_cast<unsigned>(static_cast<uint8_t>(h.KeyMode) ^ l.KeyMode) |
          static_cast<unsigned>(policyNumberWidth ^ l.Width)) == 0;
}

namespace {

// The numbers of a key, one word: kept keys are looked for by it. The
// suffix's texts are not part of it: every key form is made of the policy
// number and these numbers alone, so a suffix whose texts are not (yet)
// formatted finds the keys made for its numbers.
uint32_t KeyNumbersOf(const tKeySuffix& suffix, uint8_t rider, uint8_t cession) {
  return static_cast<uint32_t>(rider) | static_cast<uint32_t>(cession) << 8 |
         static_cast<uint32_t>(suffix.KeyByte12) << 16 | static_cast<uint32_t>(suffix.KeyByte13) << 24;
}

}  // namespace

tPolicyKeyMemo::tKeys& tPolicyKeyMemo::For(const tIndexHeader& header, uint8_t policyNumberWidth,
                                           const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                                           uint8_t cession) {
  // A policy has a few coverages and cessions; far more keys than any
  // policy makes start the memo afresh rather than grow it.
  constexpr size_t kMostKeys = 256;
  if (!SameLayout(layout_, header, policyNumberWidth) || !inforce::SameChars(policyNumber, policyNumber_)) {
    layout_ = LayoutOf(header, policyNumberWidth);
    policyNumber_ = policyNumber;
    used_ = 0;
  }
  const uint32_t numbers = KeyNumbersOf(suffix, rider, cession);
  // The key given last is mostly the one asked for again; then the others.
  const size_t used = used_;
  const uint32_t* kept = numbers_.data();
  if (last_ < used && kept[last_] == numbers) return entries_[last_].Keys;
  for (size_t i = 0; i < used; ++i) {
    if (kept[i] == numbers) {
      last_ = i;
      return entries_[i].Keys;
    }
  }
  if (used_ >= kMostKeys) used_ = 0;
  // An entry past those in use is taken again with its strings' room.
  if (used_ == entries_.size()) {
    entries_.emplace_back();
    numbers_.push_back(0);
  }
  numbers_[used_] = numbers;
  last_ = used_;
  tEntry& e = entries_[used_++];
  e.Keys.Stored.clear();
  e.Keys.Text.clear();
  e.HasSplit = false;
  return e.Keys;
}

namespace {

// A quick sum of a stored key's bytes, eight at a time, to pass over kept
// splits of other keys without comparing them.
uint64_t KeySum(const std::string& key) {
  uint64_t sum = key.size();
  size_t at = 0;
  for (; at + 8 <= key.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, key.data() + at, 8);
    sum = (sum ^ word) * 0x100000001B3ULL;
  }
  for (; at < key.size(); ++at) sum = (sum ^ static_cast<uint8_t>(key[at])) * 0x100000001B3ULL;
  return sum;
}

}  // namespace

const tSplitKey& tPolicyKeyMemo::Split(tInforceKind kind, const tIndexHeader& header, const std::string& storedKey) {
  constexpr size_t kMostSplits = 64;
  // The key For gave last, made under this key layout (a split does not
  // depend on the policy-number width): its split is kept with it.
  if (last_ < used_ && SameLayout(layout_, header, layout_.Width)) {
    tEntry& made = entries_[last_];
    if (inforce::SameChars(made.Keys.Stored, storedKey)) {
      if (!made.HasSplit || made.SplitKind != kind || !inforce::SameChars(made.SplitOf, storedKey)) {
        SplitInforceKey(kind, header, storedKey, made.Split, &decodeShapes_);
        inforce::AssignText(made.SplitOf, storedKey);
        made.SplitKind = kind;
        made.HasSplit = true;
      }
      return made.Split;
    }
  }
  if (!SameLayout(splitLayout_, header, 0)) {
    splitLayout_ = LayoutOf(header, 0);
    splitsUsed_ = nextSplit_ = 0;
    splitBuckets_.fill(kNoSplit);
  }
  const uint64_t sum = KeySum(storedKey);
  // The kept split a bucket names may since have been made over by another
  // key's: it serves only when its key is this one.
  uint8_t& bucket = splitBuckets_[SplitBucketOf(sum, kind)];
  if (bucket != kNoSplit) {
    const tSplitEntry& e = splits_[bucket];
    if (e.Sum == sum && e.Kind == kind && inforce::SameChars(e.StoredKey, storedKey)) return e.Split;
  }
  // The oldest kept split gives way once there are as many as kept; the
  // entries are taken again with their strings' room.
  if (nextSplit_ == splits_.size()) splits_.emplace_back();
  tSplitEntry& e = splits_[nextSplit_];
  e.Sum = sum;
  e.Kind = kind;
  inforce::AssignText(e.StoredKey, storedKey);
  SplitInforceKey(kind, header, storedKey, e.Split, &decodeShapes_);
  bucket = static_cast<uint8_t>(nextSplit_);
  nextSplit_ = (nextSplit_ + 1) % kMostSplits;
  if (splitsUsed_ < kMostSplits) ++splitsUsed_;
  return e.Split;
}

bool tPolicyKeyMemo::FromShape(const tIndexHeader& h, uint8_t d, uint8_t kind, uint32_t numbers,
                               const std::string& policyNumber, size_t width, std::string& out) {
  if (!SameLayout(shapeLayout_, h, d) || !inforce::SameChars(h.Version, shapeVersion_)) {
    shapeLayout_ = LayoutOf(h, d);
    shapeVersion_ = h.Version;
    shapes_.clear();
    return false;
  }
  for (const tKeyShape& shape : shapes_) {
    if (shape.Numbers != numbers || shape.Kind != kind) continue;
    // The text: the characters the building made, and the runs of the
    // policy number fitted to the text length (blanks past its end).
    char text[tKeyText::kRoom];
    const size_t size = shape.Chars.size();
    std::memcpy(text, shape.Chars.data(), size);
    const size_t have = policyNumber.size();
    for (const tTextRun& run : shape.Runs) {
      const size_t kept = run.From < have ? std::min<size_t>(run.Count, have - run.From) : 0;
      std::memcpy(text + run.At, policyNumber.data() + run.From, kept);
      std::memset(text + run.At + kept, ' ', run.Count - kept);
    }
    // An encoded key is written whole over what `out` held.
    if (!shape.Encoded) FillText(out, width, ' ');
    FinishShapedKey(h, text, size, shape.Encoded, width, out);
    return true;
  }
  return false;
}

void tPolicyKeyMemo::KeepShape(uint8_t kind, uint32_t numbers, bool encoded, const char* chars,
                               const int16_t* source, size_t size) {
  // Far more shapes than a run's keys have start them afresh.
  constexpr size_t kMostShapes = 64;
  if (shapes_.size() >= kMostShapes) shapes_.clear();
  shapes_.push_back(tKeyShape{numbers, kind, encoded, std::string(chars, size), TextRunsOf(source, size)});
}

void tPolicyKeyMemo::MakeREKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber,
                               const tKeySuffix& suffix, uint8_t rider, uint8_t cession, std::string& out) {
  constexpr uint8_t kRE = 2;
  if (CompareVersions(h.Version, kVersion010n) <= 0) {
    ::MakeREKey(h, d, policyNumber, suffix, rider, cession, out);
    return;
  }
  const uint32_t numbers = KeyNumbersOf(suffix, rider, cession);
  if (FromShape(h, d, kRE, numbers, policyNumber, 27, out)) return;
  FillText(out, 27, ' ');
  tKeyTextOf<true> t;
  const bool encoded = BuildRESegmentText(h, d, policyNumber.data(), policyNumber.size(), suffix, rider, cession, t);
  KeepShape(kRE, numbers, encoded, t.Chars, t.Source, t.Size);
  FinishShapedKey(h, t.Chars, t.Size, encoded, 27, out);
}

void tPolicyKeyMemo::MakeRIKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber,
                               const tKeySuffix& suffix, uint8_t rider, std::string& out) {
  constexpr uint8_t kRI = 1;
  if (CompareVersions(h.Version, kVersion014o) <= 0 || h.KeySize < 15) {
    ::MakeRIKey(h, d, policyNumber, suffix, rider, out);
    return;
  }
  const uint32_t numbers = KeyNumbersOf(suffix, rider, 0);
  if (FromShape(h, d, kRI, numbers, policyNumber, 26, out)) return;
  FillText(out, 26, ' ');
  tKeyTextOf<true> t;
  const bool encoded =
      BuildRISegmentText(h, d, policyNumber.data(), TrimmedLength(policyNumber), suffix, rider, t);
  KeepShape(kRI, numbers, encoded, t.Chars, t.Source, t.Size);
  FinishShapedKey(h, t.Chars, t.Size, encoded, 26, out);
}

// ---- The file object -------------------------------------------------------------------------

tExternalIndexFilesClass::tExternalIndexFilesClass() : keyFile_(std::make_unique<tIdxFile>()) {}

uint8_t tExternalIndexFilesClass::PolicyNumberWidth() { return CurrentPolicyNumberWidth(); }

bool tExternalIndexFilesClass::OpenExternalFile(const std::string& name, const std::string& folder,
                                                const std::string& messageName, const std::string& requiredVersion,
                                                uint16_t (*layoutLength)(const std::string& version),
                                                bool writeAccess, bool reportMissing) {
  CloseExternalFile();
  const uint16_t guess = layoutLength ? layoutLength(requiredVersion) : 0;
  if (!OpenFile(name, folder, messageName, requiredVersion, guess, writeAccess, reportMissing)) return false;
  // The data file's nodes are in the key file: a record length the header
  // does not record comes from the stored layout of the file's version.
  const uint16_t onDisk = GetUInt16LE(Header.Image.data() + 39);
  if (!RecordLengthRecorded(onDisk) && layoutLength) Header.RecordLength = layoutLength(Header.Version);
  tIndexHeader keyHeader;
  tIdxFile& data = DataFile();
  if (!OpenIndexedFile(messageName, data.Path() + ".idx", data.Path(), writeAccess, reportMissing, *keyFile_,
                       *keyFile_, keyHeader)) {
    CloseFile();
    Opened = false;
    NotOpened = true;
    return false;
  }
  Header.ExternalKeyFile = true;
  NodeSize = static_cast<uint16_t>(Header.KeySize + 12);
  OpenArchive();
  LoadTreeCache(cache_, Header, *keyFile_, kCacheDepth, Header.KeySize);
  TreeCache = &cache_;
  return true;
}

void tExternalIndexFilesClass::CloseExternalFile() {
  if (keyFile_->IsOpen()) keyFile_->Close();
  CloseFile();
  TreeCache = nullptr;
}

void tExternalIndexFilesClass::GatherWrites() {
  keyFile_->GatherWrites();
  DataFile().GatherWrites();
}

namespace {
// LastKey := the key searched, cut to 27 characters (in its own room when
// it has the key's length already).
void TakeLastKey(std::string& lastKey, const std::string& key) {
  if (key.size() <= 27)
    inforce::AssignText(lastKey, key);
  else
    lastKey.assign(key, 0, 27);
}
}  // namespace

bool tExternalIndexFilesClass::FindRecord(const std::string& key, std::string& buffer) {
  TakeLastKey(LastKey, key);
  FindAndReadData(key, Header.KeySize, &BeforeImage, buffer, *keyFile_, DataFile(), Header);
  NotFound = !IndexEngine.Found;
  return IndexEngine.Found;
}

bool tExternalIndexFilesClass::FindRecordCached(const std::string& key, std::string& buffer, std::string* copy) {
  TakeLastKey(LastKey, key);
  // The record is read straight into the buffer: a key not found leaves it
  // as it was, and a failed read ends the run.
  FindCachedAndReadData(key, Header.KeySize, RecordLength(), TreeCache, &buffer, *keyFile_, DataFile(), Header);
  NotFound = !IndexEngine.Found;
  if (IndexEngine.Found) {
    if (copy) inforce::AssignText(*copy, buffer);
    DecodeChangeStamp(buffer);
  }
  return IndexEngine.Found;
}

bool tExternalIndexFilesClass::WriteRecord(const std::string& key, int32_t& dataPosition, std::string& record) {
  if (!WriteRecordThrough(*keyFile_, TreeCache, key, dataPosition, record, false)) return false;
  if (dataPosition <= 0) dataPosition = IndexEngine.CurrentNode.DataPosition;
  return true;
}

uint16_t POLayoutLength(const std::string& version) {
  return static_cast<uint16_t>(POLayoutForVersion(version) == tPOLayout::Current ? kPORecordLength
                                                                                 : kPOOldRecordLength);
}
uint16_t RILayoutLength(const std::string& version) {
  return static_cast<uint16_t>(RILayoutForVersion(version) == tRILayout::Current ? kRIRecordLength
                                                                                 : kRIOldRecordLength);
}
uint16_t RELayoutLength(const std::string& version) {
  return static_cast<uint16_t>(RELayoutForVersion(version) == tRELayout::Current ? kRERecordLength
                                                                                 : kREOldRecordLength);
}

void TakeSplit(tInforceKey& key, const tSplitKey& split) {
  inforce::AssignText(key.KeySuffix.Form1, split.Suffix.Form1);
  inforce::AssignText(key.KeySuffix.Form2, split.Suffix.Form2);
  inforce::AssignText(key.KeySuffix.Form3, split.Suffix.Form3);
  key.KeySuffix.KeyByte12 = split.Suffix.KeyByte12;
  key.KeySuffix.KeyByte13 = split.Suffix.KeyByte13;
  inforce::AssignText(key.KeyText, split.KeyText);
  inforce::AssignText(key.PolicyNumber, split.PolicyNumber);
}
