// The in-force key builders and splits against the plain string forms they
// were first written in (kept here as the reference): over a table of key
// layouts (the kinds' default layouts of old and current versions, and
// layouts with segments moved, widened, narrowed or missing, other folding
// and check counts, other key modes), policy numbers, key numbers, riders,
// cessions and policy-number widths, edge values included. Also the keys
// made over a used string, the splits made over a used split, the kept
// splits of many keys, and check characters taken again for a shared front.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/fieldcodecs.h"
#include "core/textutil.h"
#include "files/idxformat.h"
#include "files/inforcekeys.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"

namespace inforcekeybuild_test {

// ---- The reference: keys built as plain strings -------------------------------------------

std::string Fit(const std::string& text, size_t n) {
  // Cuts, then pads, so the result has exactly n characters: "C1000" gives "C10" for 3 and "C1000"
  // with three blanks for 8.
  std::string s = text.substr(0, std::min(text.size(), n));
  s.resize(n, ' ');
  return s;
}

// Takes off blanks only, not zero bytes or tabs; a text of nothing but blanks becomes empty.
std::string TrimRightBlanks(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// Positions count from 1, and 0 means the layout has no such place, so nothing is done. A position
// past the end first pads with blanks: 'X' at 4 in "AB" gives "AB X".
void PutAt(std::string& t, size_t pos, char c) {
  if (pos == 0) return;
  if (t.size() < pos) t.resize(pos, ' ');
  t[pos - 1] = c;
}

// A position outside the text is ignored and the count is clipped to what is left: five characters
// from position 3 of "ABCD" leave "AB".
void DeleteAt(std::string& t, size_t pos, size_t count = 1) {
  if (pos == 0 || pos > t.size()) return;
  t.erase(pos - 1, std::min(count, t.size() - (pos - 1)));
}

// Pads to just before the position, then pushes the rest to the right: "9" at 5 in "AB" gives "AB
// 9". A position one past the end simply appends.
void InsertAt(std::string& t, size_t pos, const std::string& s) {
  if (pos == 0) return;
  if (t.size() < pos - 1) t.resize(pos - 1, ' ');
  t.insert(pos - 1, s);
}

// Both ends are included. The text is not made longer, and a start past the end, or past `to`,
// changes nothing; the builders use that when d is large.
void BlankRange(std::string& t, size_t from, size_t to) {
  for (size_t p = from; p <= to && p <= t.size(); ++p)
    if (p >= 1) t[p - 1] = ' ';
}

// Works like "%*d": 7 in width 2 is " 7", but 100 in width 2 stays "100". A number too wide
// therefore pushes the rest of the key text along instead of being cut.
std::string Blank(int number, int width) {
  std::string text = std::to_string(number);
  if (width > 0 && text.size() < static_cast<size_t>(width))
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

// Works like "%.*d": 7 in two digits is "07", the sign is not counted, and zero in no digits is an
// empty text. The wider type lets the lowest int be negated without overflow.
std::string Zero(int number, int digits) {
  if (number == 0 && digits == 0) return std::string();
  const long long value = number;
  std::string text = std::to_string(value < 0 ? -value : value);
  if (digits > 0 && text.size() < static_cast<size_t>(digits))
    text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  if (value < 0) text.insert(0, 1, '-');
  return text;
}

// Keeps the low eight bits, so a number of 255 stored one up becomes the byte 0.
char Raw(int v) { return static_cast<char>(static_cast<uint8_t>(v)); }
char LetterOrBlank(uint8_t count) { return count == 0 ? ' ' : CountToLetter(count); }

// Numbers above 9 move up by seven, the gap between '9' and 'A' in ASCII: 10 becomes 17, and '0' +
// 17 is 'A'. The sum is kept in eight bits, so 255 becomes 6.
tKeySuffix OldFormSuffix(const tKeySuffix& suffix) {
  tKeySuffix s = suffix;
  if (s.KeyByte12 > 9) s.KeyByte12 = static_cast<uint8_t>(s.KeyByte12 + 7);
  return s;
}

// Segments are numbered from 1 to 5 here, while the array starts at 0; n must lie in that range.
const tKeySegment& Seg(const tIndexHeader& h, int n) { return h.Segments[static_cast<size_t>(n - 1)]; }

// Returns false when a current layout lacks segment 1 or 2, leaving out as 25 zero bytes. Versions
// up to "014z" take the packed, reversed form and need no segments.
bool PlainPOKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber, const tKeySuffix& suffix,
                std::string& out) {
  out.assign(25, '\0');
  const size_t keySize = std::min<size_t>(h.KeySize, 25);
  std::string t = Fit(TrimRightBlanks(policyNumber), keySize);
  std::string stored;
  if (CompareVersions(h.Version, "014z") > 0) {
    const size_t p1 = Seg(h, 1).Position, p2 = Seg(h, 2).Position;
    if (p1 == 0 || p2 == 0) return false;
    // The policy number keeps positions 1 to d + 1: with d = 20 and a 25-byte key, 22 to 25 are
    // blanked. Large values of d blank nothing.
    BlankRange(t, static_cast<size_t>(d) + 2, t.size());
    // These two bytes go to fixed places whatever the layout says. Where the segments lie
    // elsewhere they remain in the text, so they affect the key.
    PutAt(t, 22, Raw(suffix.KeyByte12 + 1));
    PutAt(t, 23, Raw(suffix.KeyByte13 + 1));
    // The letter must go in before segment 1 is widened: p2 counts in the text as it is now, and
    // the insertion below moves everything after p1.
    PutAt(t, p2, LetterOrBlank(suffix.KeyByte13));
    // One character gives way to Width of them, so the text grows by Width - 1: for width 2, one
    // character is replaced by " 7".
    DeleteAt(t, p1);
    InsertAt(t, p1, Blank(suffix.KeyByte12, Seg(h, 1).Width));
    const size_t textLength = TextLengthOf(h);
    if (t.size() < textLength) t.resize(textLength, ' ');
    stored = EncodeKey(t, h);
  } else {
    stored = PackKeyFlags(t, OldFormSuffix(suffix), false, true);
  }
  // Copies no more than the key size; the rest of the 25 bytes stays zero, unlike the RI and RE
  // keys, which are filled with blanks.
  for (size_t i = 0; i < keySize && i < stored.size(); ++i) out[i] = stored[i];
  return true;
}

// Makes the key in one of three ways: the packed old form with the rider as digits at the end, the
// text with raw number bytes for versions up to "014s", or that text with readable numbers passed
// through EncodeKey. The result is 26 characters long for any key size.
std::string PlainRIKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber, const tKeySuffix& suffix,
                       uint8_t rider) {
  std::string out(26, ' ');
  const size_t keySize = std::min<size_t>(h.KeySize, 26);
  const size_t textLength = TextLengthOf(h);
  std::string stored;
  const bool oldForm = CompareVersions(h.Version, "014o") <= 0 || h.KeySize < 15;
  if (oldForm) {
    std::string p = PackKeyFlags(Fit(policyNumber, textLength), OldFormSuffix(suffix), false, true);
    // The rider is written without a limit, but the copy at the end stops at keySize, so rider 10
    // leaves just its '1' in the key.
    stored = Fit(p, keySize > 0 ? keySize - 1 : 0) + Zero(rider, 1);
  } else {
    std::string t = Fit(TrimRightBlanks(policyNumber), textLength);
    BlankRange(t, static_cast<size_t>(d) + 2, keySize > 0 ? keySize - 1 : 0);
    // Here the segment's Kind decides which number goes in, whatever its place in the list. The
    // later steps for readable numbers go by the place in the list instead, so a layout with
    // changed kinds gives different results from the two.
    for (int n = 1; n <= 5; ++n) {
      const tKeySegment& s = Seg(h, n);
      if (s.Position == 0) continue;
      if (s.Kind == 0) {
        PutAt(t, s.Position, Raw(suffix.KeyByte13 + 1));
      } else if (s.Kind == 1 || s.Kind == 2) {
        // Closes the text up to one byte per number: position 24 and width 2 remove the character
        // at 22, and the byte then goes in at 24. For width 0 the unsigned count wraps to a huge
        // value, which DeleteAt clips, so everything from the position on is removed.
        if (s.Position > s.Width) DeleteAt(t, static_cast<size_t>(s.Position - s.Width), s.Width - 1u);
        PutAt(t, s.Position, Raw((s.Kind == 1 ? suffix.KeyByte12 : rider) + 1));
      }
    }
    if (CompareVersions(h.Version, "014s") <= 0) {
      // These versions store the text as it stands, raw number bytes included, without EncodeKey.
      stored = t;
    } else {
      if (t.size() < textLength) t.resize(textLength, ' ');
      // Works from segment 3 back to segment 1. Where positions rise with the segment number, each
      // widening moves only text already dealt with, so the positions still to be used hold good.
      if (Seg(h, 3).Position != 0) {
        DeleteAt(t, Seg(h, 3).Position);
        InsertAt(t, Seg(h, 3).Position, Blank(rider, Seg(h, 3).Width));
      }
      // Needs no test for a missing segment, since PutAt ignores position 0.
      PutAt(t, Seg(h, 2).Position, LetterOrBlank(suffix.KeyByte13));
      if (Seg(h, 1).Position != 0) {
        DeleteAt(t, Seg(h, 1).Position);
        InsertAt(t, Seg(h, 1).Position, Blank(suffix.KeyByte12, Seg(h, 1).Width));
      }
      stored = EncodeKey(t, h);
    }
  }
  // The old form fills only keySize characters and leaves the rest blank. The others copy up to 26
  // even when the header's key size is smaller.
  const size_t n = oldForm ? keySize : 26;
  for (size_t i = 0; i < n && i < stored.size(); ++i) out[i] = stored[i];
  return out;
}

// The old form is chosen by version alone, up to "010n"; unlike the RI builder, a short key size
// does not lead to it. The result is 27 characters, filled with blanks.
std::string PlainREKey(const tIndexHeader& h, uint8_t d, const std::string& policyNumber, const tKeySuffix& suffix,
                       uint8_t rider, uint8_t cession) {
  std::string out(27, ' ');
  const size_t keySize = std::min<size_t>(h.KeySize, 27);
  const size_t textLength = TextLengthOf(h);
  std::string stored;
  size_t n = 27;
  if (CompareVersions(h.Version, "010n") <= 0) {
    std::string p = PackKeyFlags(Fit(policyNumber, textLength), OldFormSuffix(suffix), false, true);
    // Rider and cession take one base-62 digit each at the end of the key. With a key size of 1
    // the policy part is empty and just the rider's digit is copied.
    stored = Fit(p, keySize > 1 ? keySize - 2 : 0) + Base62Digit(rider) + Base62Digit(cession);
    n = keySize;
  } else {
    std::string t = Fit(policyNumber, textLength);
    // Stops three short of the key size, where the RI builder stops one short: for 27 bytes and d
    // = 20 this blanks 22 to 24.
    BlankRange(t, static_cast<size_t>(d) + 2, keySize > 2 ? keySize - 3 : 0);
    for (int k = 1; k <= 5; ++k) {
      const tKeySegment& s = Seg(h, k);
      if (s.Position == 0) continue;
      if (s.Kind == 0) {
        PutAt(t, s.Position, Raw(suffix.KeyByte13 + 1));
      } else if (s.Kind >= 1 && s.Kind <= 3) {
        // Removes the character at the place and then overwrites the one that slid into it, so the
        // text after it ends up one to the left: 'X' at 2 in "ABCD" gives "AXD". The RI builder
        // does not do this, so the two loops cannot be merged.
        DeleteAt(t, s.Position);
        // The cession goes in as it is, while the other numbers are stored one up. PlainSplit
        // reads them back by the same rule.
        const int v = s.Kind == 1 ? suffix.KeyByte12 + 1 : s.Kind == 2 ? rider + 1 : cession;
        PutAt(t, s.Position, Raw(v));
      }
    }
    if (CompareVersions(h.Version, "014s") <= 0) {
      stored = t;
    } else {
      // From the last segment to the first, as in the RI builder, so that a widening does not
      // spoil a position still to be used. The rider is filled with zeros here, "01", where the RI
      // key has " 1".
      if (Seg(h, 4).Position != 0) {
        DeleteAt(t, Seg(h, 4).Position);
        InsertAt(t, Seg(h, 4).Position, Zero(cession, Seg(h, 4).Width));
      }
      if (Seg(h, 3).Position != 0) {
        DeleteAt(t, Seg(h, 3).Position);
        InsertAt(t, Seg(h, 3).Position, Zero(rider, Seg(h, 3).Width));
      }
      PutAt(t, Seg(h, 2).Position, LetterOrBlank(suffix.KeyByte13));
      if (Seg(h, 1).Position != 0) {
        DeleteAt(t, Seg(h, 1).Position);
        InsertAt(t, Seg(h, 1).Position, Blank(suffix.KeyByte12, Seg(h, 1).Width));
      }
      stored = EncodeKey(t, h);
    }
  }
  for (size_t i = 0; i < n && i < stored.size(); ++i) out[i] = stored[i];
  return out;
}

// The numbers of a key in the old 10-character form.
tKeySuffix OldKeyNumbers(const std::string& storedKey) {
  // The old form is stored reversed, so the ten characters are turned round before the flags are
  // unpacked; shorter keys are padded with blanks first.
  std::string k = ReverseText(Fit(storedKey, 10), 10);
  tKeySuffix s;
  UnpackKeyFlags(k, s);
  return s;
}

// Undoes the one-up storing: byte 3 gives 2. A missing segment, one past the key's end and a zero
// byte all leave the result as it was, 0 at first. With several segments of the kind, the last one
// with a nonzero byte wins.
uint8_t KeyNumberOfKind(const std::string& storedKey, const tIndexHeader& h, uint8_t kind) {
  uint8_t result = 0;
  for (const tKeySegment& s : h.Segments) {
    if (s.Kind != kind || s.Position == 0 || s.Position > storedKey.size()) continue;
    const auto c = static_cast<uint8_t>(storedKey[s.Position - 1u]);
    if (c != 0) result = static_cast<uint8_t>(c - 1);
  }
  return result;
}

// Takes a stored key apart without the code under test's SplitInforceKey. Key sizes from 15 up
// read the numbers from the segments, smaller ones from the packed flags. KeyText and PolicyNumber
// come from DecodeKey in both cases.
tSplitKey PlainSplit(tInforceKind kind, const tIndexHeader& h, const std::string& storedKey) {
  tSplitKey r;
  const std::string key = storedKey.substr(0, std::min<size_t>(storedKey.size(), h.KeySize));
  r.Suffix.KeyByte12 = h.KeySize >= 15 ? KeyNumberOfKind(key, h, 1) : OldKeyNumbers(key).KeyByte12;
  r.Suffix.KeyByte13 = h.KeySize >= 15 ? KeyNumberOfKind(key, h, 0) : OldKeyNumbers(key).KeyByte13;
  FormatKeySuffix(r.Suffix, h.KeySize < 15);
  r.KeyText = DecodeKey(key, h);
  // The policy number keeps its padding blanks. A FoldedLength beyond the text, as in the "folded
  // past the text" layout, gives the whole text.
  r.PolicyNumber = r.KeyText.substr(0, std::min<size_t>(r.KeyText.size(), h.FoldedLength));
  // For other kinds, and for RE without a key mode, the rider and cession keep their defaults and
  // both Has flags stay false.
  if (kind == tInforceKind::RE && h.KeyMode != tKeyMode::None) {
    const tKeySegment& rider = Seg(h, 3);
    const tKeySegment& cession = Seg(h, 4);
    if (rider.Position != 0 && rider.Position <= key.size()) {
      r.HasRider = true;
      // Read one down, in eight bits: a byte of 1 is rider 0, and a byte of 0 comes out as 255.
      // HasRider depends on the position alone, not on the byte.
      r.Rider = static_cast<uint8_t>(static_cast<uint8_t>(key[rider.Position - 1u]) - 1);
    }
    if (cession.Position != 0 && cession.Position <= key.size()) {
      r.HasCession = true;
      r.Cession = static_cast<uint8_t>(key[cession.Position - 1u]);
    }
  }
  return r;
}

// ---- The table --------------------------------------------------------------------------------

std::string Hex(const std::string& bytes) {
  // Keys hold bytes that do not print, so comparisons go through this to keep failure messages
  // readable. Two strings are equal exactly when their hex texts are.
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Numbers are kept in eight bits. FormatKeySuffix then fills in the suffix's forms from them, so
// it has to run after both are set.
tKeySuffix Suffix(int n5, int n3) {
  tKeySuffix s;
  s.KeyByte12 = static_cast<uint8_t>(n5);
  s.KeyByte13 = static_cast<uint8_t>(n3);
  FormatKeySuffix(s, false);
  return s;
}

// The name serves just to say in a failure message which layout was at work.
struct tLayoutCase {
  std::string name;
  tInforceKind kind;
  tIndexHeader header;
};

// A key size under 15 goes with the record length of the old form. TextLength is worked out last
// because it depends on the finished layout.
tIndexHeader DefaultHeader(tInforceKind kind, const std::string& version, uint8_t keySize) {
  tIndexHeader h = ClearedHeader();
  h.KeySize = keySize;
  h.KeySizeLessCount = keySize;
  h.Version = version;
  const bool old = keySize < 15;
  const char* name = kind == tInforceKind::PO ? "PO" : kind == tInforceKind::RI ? "RI" : "RE";
  const uint16_t length = kind == tInforceKind::PO ? (old ? 120 : 392)
                          : kind == tInforceKind::RI ? (old ? 94 : 258)
                                                     : (old ? 76 : 212);
  SetDefaultKeyLayout(h, ExternalFileKindOf(name), length);
  h.TextLength = TextLengthOf(h);
  return h;
}

// Every kind's default layouts of old and current versions and key sizes,
// and the current ones changed one way at a time.
std::vector<tLayoutCase> Layouts() {
  std::vector<tLayoutCase> out;
  // The versions stand on both sides of the builders' turning points: "010n" for RE, "014o" for
  // RI, "014s" for the encoded text and "014z" for PO.
  const std::vector<std::string> versions = {"010m", "010n", "010o", "014o", "014p", "014q",
                                             "014s", "014t", "014z", "015a", "015"};
  for (tInforceKind kind : {tInforceKind::PO, tInforceKind::RI, tInforceKind::RE}) {
    const uint8_t full = kind == tInforceKind::PO ? 25 : kind == tInforceKind::RI ? 26 : 27;
    const std::string k = kind == tInforceKind::PO ? "PO" : kind == tInforceKind::RI ? "RI" : "RE";
    for (const std::string& v : versions)
      for (uint8_t size : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{10}, uint8_t{12}, uint8_t{14}, uint8_t{15}, full})
        out.push_back({k + " " + v + " size " + std::to_string(size), kind, DefaultHeader(kind, v, size)});
    for (const std::string& v : {std::string("014q"), std::string("015a")}) {
      const tIndexHeader base = DefaultHeader(kind, v, full);
      // Starts from a fresh copy of base, so changes do not add up from one case to the next.
      // TextLength is taken again because a changed segment can change it.
      auto add = [&](const std::string& what, auto change) {
        tIndexHeader h = base;
        change(h);
        h.TextLength = TextLengthOf(h);
        out.push_back({k + " " + v + " " + what, kind, h});
      };
      for (size_t s = 0; s < 5; ++s) {
        const std::string n = std::to_string(s + 1);
        add("segment " + n + " missing", [s](tIndexHeader& h) { h.Segments[s] = tKeySegment{}; });
        add("segment " + n + " one wide", [s](tIndexHeader& h) { h.Segments[s].Width = 1; });
        add("segment " + n + " two wide", [s](tIndexHeader& h) { h.Segments[s].Width = 2; });
        add("segment " + n + " three wide", [s](tIndexHeader& h) { h.Segments[s].Width = 3; });
        add("segment " + n + " at 1", [s](tIndexHeader& h) { h.Segments[s].Position = 1; });
        add("segment " + n + " at 5", [s](tIndexHeader& h) { h.Segments[s].Position = 5; });
        // For a PO key this is position 28 of 25, so the builders have to extend the text and the
        // splits have to ignore the segment.
        add("segment " + n + " past the key", [s, full](tIndexHeader& h) {
          h.Segments[s].Position = static_cast<uint8_t>(full + 3);
        });
        for (uint8_t kindOf = 0; kindOf <= 4; ++kindOf)
          add("segment " + n + " of kind " + std::to_string(kindOf), [s, kindOf](tIndexHeader& h) {
            h.Segments[s].Kind = kindOf;
            // The builders skip a segment without a position, so an unused one is given a place
            // (10 to 14); otherwise its new kind would test nothing.
            if (h.Segments[s].Position == 0) h.Segments[s].Position = static_cast<uint8_t>(10 + s);
          });
      }
      add("folded", [](tIndexHeader& h) { h.KeyMode = tKeyMode::Folded; });
      add("no key mode", [](tIndexHeader& h) { h.KeyMode = tKeyMode::None; });
      add("plain mode", [](tIndexHeader& h) { h.KeyMode = tKeyMode::Plain; });
      add("no check characters", [](tIndexHeader& h) { h.CheckCharacters = 0; });
      add("five check characters", [](tIndexHeader& h) { h.CheckCharacters = 5; });
      add("folded at 10", [](tIndexHeader& h) { h.FoldedLength = 10; });
      add("folded at 0", [](tIndexHeader& h) { h.FoldedLength = 0; });
      add("folded past the text", [](tIndexHeader& h) { h.FoldedLength = 200; });
      add("key of 40", [](tIndexHeader& h) { h.KeySize = 40; });
    }
  }
  // Gives 678 layouts: for each of three kinds, 11 versions by 8 key sizes, and two versions with
  // 60 segment changes and 9 other changes.
  return out;
}

// n5 and n3 become KeyByte12 and KeyByte13 of the suffix. d is the width given to the builders,
// which keep d + 1 characters of the policy number.
struct tNumbers {
  int n5, n3, rider, cession, d;
};

const std::vector<std::string>& Policies() {
  // Covers empty, blank-ended, blank-led and overlong numbers, and bytes outside plain text. The
  // "9" is joined on separately because, written right after \xff, it would be read as part of the
  // hex escape.
  static const std::vector<std::string> p = {"",
                                             "C1000",
                                             "C1000     ",
                                             "A B  C",
                                             "   LEADING",
                                             "N000000204",
                                             "ABCDEFGHIJKLMNOPQRST",
                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
                                             std::string("\x01\x7f\x80\xff", 4) + "9",
                                             "12345678901234567890123456789012345678901234567890"};
  return p;
}

const std::vector<tNumbers>& Numbers() {
  // The values sit at the edges: 9 and 10 where a second digit starts, 31 and 7 as the most five
  // and three bits hold, 61 and 62 around the last base-62 digit, 99 and 100 where a two-wide
  // number overflows, and 254 and 255 where storing one up wraps to zero.
  static const std::vector<tNumbers> n = {
      {0, 0, 0, 0, 20},   {1, 1, 1, 1, 20},    {9, 7, 9, 9, 9},      {10, 2, 10, 10, 10},  {31, 7, 61, 61, 5},
      {12, 1, 62, 62, 0}, {99, 3, 99, 99, 19}, {100, 0, 100, 100, 1}, {255, 255, 255, 255, 255}, {5, 4, 0, 255, 24},
      {0, 0, 254, 0, 25}, {7, 0, 3, 1, 254}};
  return n;
}

// Names the case in full, with the policy number in hex, so a failure among many thousands can be
// run again alone.
std::string What(const tLayoutCase& l, const std::string& policy, const tNumbers& n) {
  return l.name + " [" + Hex(policy) + "] " + std::to_string(n.n5) + " " + std::to_string(n.n3) + " " +
         std::to_string(n.rider) + " " + std::to_string(n.cession) + " d=" + std::to_string(n.d);
}

// The key of the case from the builders in hand: through the returning form
// and the form over a used string, which must agree.
std::string Built(const tLayoutCase& l, const std::string& policy, const tNumbers& n, bool* made) {
  const auto d = static_cast<uint8_t>(n.d);
  const tKeySuffix s = Suffix(n.n5, n.n3);
  const auto rider = static_cast<uint8_t>(n.rider);
  const auto cession = static_cast<uint8_t>(n.cession);
  // Longer than any key, so a builder that writes over the string without cutting it to length
  // leaves an end that the comparison sees.
  std::string used = "a used key string longer than any key, to be made over";
  if (l.kind == tInforceKind::PO) {
    *made = MakePOKey(l.header, d, policy, s, used);
    return used;
  }
  *made = true;
  if (l.kind == tInforceKind::RI) {
    MakeRIKey(l.header, d, policy, s, rider, used);
    EXPECT_EQ(Hex(MakeRIKey(l.header, d, policy, s, rider)), Hex(used)) << What(l, policy, n);
    return used;
  }
  MakeREKey(l.header, d, policy, s, rider, cession, used);
  EXPECT_EQ(Hex(MakeREKey(l.header, d, policy, s, rider, cession)), Hex(used)) << What(l, policy, n);
  return used;
}

// The plain builders' counterpart of Built, with the same arguments and the same meaning of made:
// only a PO key can fail to be made.
std::string Reference(const tLayoutCase& l, const std::string& policy, const tNumbers& n, bool* made) {
  const auto d = static_cast<uint8_t>(n.d);
  const tKeySuffix s = Suffix(n.n5, n.n3);
  if (l.kind == tInforceKind::PO) {
    std::string out;
    *made = PlainPOKey(l.header, d, policy, s, out);
    return out;
  }
  *made = true;
  if (l.kind == tInforceKind::RI) return PlainRIKey(l.header, d, policy, s, static_cast<uint8_t>(n.rider));
  return PlainREKey(l.header, d, policy, s, static_cast<uint8_t>(n.rider), static_cast<uint8_t>(n.cession));
}

// Rider and cession are compared even when the Has flags are false, so a split must also leave
// them at their defaults.
void ExpectSameSplit(const tSplitKey& got, const tSplitKey& want, const std::string& what) {
  EXPECT_TRUE(got.Suffix == want.Suffix) << what;
  EXPECT_EQ(Hex(got.KeyText), Hex(want.KeyText)) << what;
  EXPECT_EQ(Hex(got.PolicyNumber), Hex(want.PolicyNumber)) << what;
  EXPECT_EQ(got.HasRider, want.HasRider) << what;
  EXPECT_EQ(got.Rider, want.Rider) << what;
  EXPECT_EQ(got.HasCession, want.HasCession) << what;
  EXPECT_EQ(got.Cession, want.Cession) << what;
}

TEST(InforceKeyBuilders, KeysAreThoseOfThePlainStringBuilders) {
  const std::vector<tLayoutCase> layouts = Layouts();
  // Guards against a table that has shrunk by mistake: with few layouts the loops below would pass
  // while checking little.
  ASSERT_GT(layouts.size(), 300u);
  size_t compared = 0;
  for (const tLayoutCase& l : layouts)
    for (const std::string& policy : Policies())
      for (const tNumbers& n : Numbers()) {
        bool made = false, madeBefore = false;
        const std::string got = Built(l, policy, n, &made);
        const std::string want = Reference(l, policy, n, &madeBefore);
        // A refused PO key must be refused by both builders, and the bytes left behind are
        // compared as well.
        EXPECT_EQ(made, madeBefore) << What(l, policy, n);
        EXPECT_EQ(Hex(got), Hex(want)) << What(l, policy, n);
        ++compared;
      }
  EXPECT_GT(compared, 30000u);
}

// Keys whose numbers are put in at the widest a segment can ask (255
// characters each) at the farthest positions, and texts at the longest:
// the key text in the making grows to its most, and the keys are still
// those of the plain builders.
TEST(InforceKeyBuilders, WidestNumbersAndFarthestSegments) {
  // Each change alters a default layout in place. Functions without captures are enough here, as
  // none needs a value from outside.
  struct tChange {
    const char* what;
    void (*apply)(tIndexHeader& h);
  };
  const tChange changes[] = {
      {"every segment 255 wide", [](tIndexHeader& h) {
         for (tKeySegment& s : h.Segments) s.Width = 255;
       }},
      {"every segment 255 wide at 255", [](tIndexHeader& h) {
         for (tKeySegment& s : h.Segments) s.Width = 255, s.Position = 255;
       }},
      {"every segment 255 wide at 1", [](tIndexHeader& h) {
         for (tKeySegment& s : h.Segments) s.Width = 255, s.Position = 1;
       }},
      {"segments 2 wide, key of 255", [](tIndexHeader& h) {
         h.KeySize = 255;
         for (tKeySegment& s : h.Segments) s.Width = 2;
       }},
      {"segments 255 wide at the end of a key of 255", [](tIndexHeader& h) {
         h.KeySize = 255;
         // The five segments take 251 to 255. The step after the last one wraps the eight-bit
         // counter to 0, which is not used.
         uint8_t at = 251;
         for (tKeySegment& s : h.Segments) s.Width = 255, s.Position = at++;
       }},
  };
  // Longer than 255, the largest key size a header can hold, so the policy number has to be cut in
  // every layout.
  const std::string longPolicy(300, 'Q');
  size_t compared = 0;
  for (tInforceKind kind : {tInforceKind::PO, tInforceKind::RI, tInforceKind::RE})
    for (const tChange& c : changes)
      for (tKeyMode mode : {tKeyMode::Checked, tKeyMode::Folded, tKeyMode::None}) {
        const uint8_t full = kind == tInforceKind::PO ? 25 : kind == tInforceKind::RI ? 26 : 27;
        tIndexHeader h = DefaultHeader(kind, "015a", full);
        c.apply(h);
        h.KeyMode = mode;
        // Must follow both the change and the key mode, so that the header agrees with itself when
        // the builders read it.
        h.TextLength = TextLengthOf(h);
        const tLayoutCase l{std::string(c.what) + " mode " + std::to_string(static_cast<int>(mode)), kind, h};
        for (const std::string& policy : {std::string("C1000"), longPolicy})
          for (const tNumbers& n : Numbers()) {
            bool made = false, madeBefore = false;
            const std::string got = Built(l, policy, n, &made);
            const std::string want = Reference(l, policy, n, &madeBefore);
            EXPECT_EQ(made, madeBefore) << What(l, policy, n);
            EXPECT_EQ(Hex(got), Hex(want)) << What(l, policy, n);
            ++compared;
          }
      }
  // 3 kinds, 5 changes, 3 modes, 2 policy numbers and 12 sets of numbers make 1080 keys, not far
  // above this bound: dropping one change or mode would fail it.
  EXPECT_GT(compared, 1000u);
}

// Every key splits as the plain split does, into a fresh split and over a
// split of another key (none of that key's values may stay).
TEST(InforceKeyBuilders, SplitsAreThoseOfThePlainSplit) {
  // Filled by hand so that even the first split finds old values to replace. It is then reused
  // throughout, so each later split is made over the one before it, often of another kind.
  tSplitKey used;
  used.KeyText = "a readable key of another policy, long";
  used.PolicyNumber = "ANOTHER POLICY NUMBER";
  used.HasRider = used.HasCession = true;
  used.Rider = used.Cession = 77;
  used.Suffix = Suffix(31, 7);
  for (const tLayoutCase& l : Layouts())
    for (const std::string& policy : Policies())
      for (const tNumbers& n : Numbers()) {
        bool made = false;
        // The keys come from the plain builders, so an error in the builders under test cannot
        // hide one in the splits. For a PO layout that is refused, the key is 25 zero bytes, and
        // it is split all the same.
        const std::string key = Reference(l, policy, n, &made);
        const tSplitKey want = PlainSplit(l.kind, l.header, key);
        ExpectSameSplit(SplitInforceKey(l.kind, l.header, key), want, What(l, policy, n));
        SplitInforceKey(l.kind, l.header, key, used);
        ExpectSameSplit(used, want, What(l, policy, n));
      }
}

// The kept splits: more keys than are kept, asked again in an order that
// finds some kept and some given way; RI and RE keys through one memo; a
// layout change in between. Each is the plain split of its key.
TEST(InforceKeyBuilders, KeptSplitsAreThePlainSplits) {
  struct tAsk {
    tInforceKind kind;
    tIndexHeader header;
    std::string key;
  };
  std::vector<tAsk> asks;
  const tIndexHeader ri = DefaultHeader(tInforceKind::RI, "015a", 26);
  const tIndexHeader re = DefaultHeader(tInforceKind::RE, "015a", 27);
  tIndexHeader reOther = re;
  // Index 3 is segment 4, the cession. Narrowing it changes the key text while kind, version and
  // key size stay the same.
  reOther.Segments[3].Width = 1;
  reOther.TextLength = TextLengthOf(reOther);
  for (int policy = 0; policy < 30; ++policy)
    for (int rider = 0; rider < 3; ++rider) {
      const std::string number = "P" + std::to_string(1000 + policy);
      asks.push_back({tInforceKind::RI, ri, MakeRIKey(ri, 20, number, Suffix(policy % 4, 0), static_cast<uint8_t>(rider))});
      for (int cession = 1; cession <= 2; ++cession) {
        // Policies 6, 13, 20 and 27 use the other layout, so the header changes several times
        // within one memo.
        const tIndexHeader& h = policy % 7 == 6 ? reOther : re;
        asks.push_back({tInforceKind::RE, h,
                        MakeREKey(h, 20, number, Suffix(policy % 4, 1), static_cast<uint8_t>(rider),
                                  static_cast<uint8_t>(cession))});
      }
    }
  // The same RE bytes read as an RI key: a kept split of the other kind is
  // not taken.
  asks.push_back({tInforceKind::RI, re, asks[1].key});
  asks.push_back({tInforceKind::RE, re, asks[1].key});
  tPolicyKeyMemo memo;
  const size_t n = asks.size();
  // There are 272 asks, 30 policies by 3 riders by 3 keys and two more. Since 272 and 7 have no
  // common factor, the second pass also reaches each ask exactly once, in a scattered order.
  for (size_t step = 0; step < 3 * n; ++step) {
    // Forwards, then every seventh, then backwards.
    const size_t i = step < n ? step : step < 2 * n ? (step * 7) % n : 3 * n - 1 - step;
    const tAsk& a = asks[i];
    ExpectSameSplit(memo.Split(a.kind, a.header, a.key), PlainSplit(a.kind, a.header, a.key),
                    "ask " + std::to_string(i) + " at step " + std::to_string(step));
  }
}

// The check characters of a checked key are taken again for a key whose
// front (the characters they weigh) is the last one's: whatever key came
// before, a key's stored form is the same.
TEST(InforceKeyBuilders, CheckCharactersWhateverKeyCameBefore) {
  const tIndexHeader h = DefaultHeader(tInforceKind::RE, "015a", 27);
  tIndexHeader shorter = h;
  // A shorter folded length and another count of check characters: two headers for which the same
  // text must not take over the check characters worked out under h.
  shorter.FoldedLength = 12;
  tIndexHeader moreChecks = h;
  moreChecks.CheckCharacters = 4;
  const std::vector<std::pair<const tIndexHeader*, std::string>> keys = {
      {&h, "C1000                 0   1 1"},  {&h, "C1000                 0   1 2"},
      {&h, "C1001                 0   1 1"},  {&h, "C100                  0   1 1"},
      {&h, "C1000"},                          {&h, ""},
      {&shorter, "C1000                 0   1 1"}, {&moreChecks, "C1000                 0   1 1"},
      {&h, "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"}, {&h, "C1000      X          0   1 1"}};
  // Each key alone, after a key of another front.
  std::vector<std::string> alone;
  for (const auto& k : keys) {
    // Puts a front of its own in between, so that each key's reference form is not made straight
    // after a key it might share check characters with.
    EncodeKey("a front of no other key", h);
    alone.push_back(EncodeKey(k.second, *k.first));
  }
  // All 100 ordered pairs are tried, a key after itself included, which is where check characters
  // may be taken again.
  for (size_t before = 0; before < keys.size(); ++before)
    for (size_t i = 0; i < keys.size(); ++i) {
      EncodeKey(keys[before].second, *keys[before].first);
      EXPECT_EQ(Hex(EncodeKey(keys[i].second, *keys[i].first)), Hex(alone[i])) << before << " then " << i;
    }
  // The sums against those written out for one key: "C1000" in a 20-character
  // front of 17 weighed characters.
  const std::string stored = EncodeKey(keys[0].second, h);
  // In the stored form the policy number starts after three characters, since 20 - 17 = 3.
  EXPECT_EQ(stored.substr(3, 5), "C1000");
  // Encodes a key with another front, C1001, and then the first one again, which must give the
  // same bytes as before.
  EncodeKey(keys[2].second, h);
  EXPECT_EQ(Hex(EncodeKey(keys[0].second, h)), Hex(stored));
}

// The RI and RE keys a memo makes from the shapes of keys made before: one
// memo over every RI and RE layout of the table (each change of layout or version
// starts the shapes afresh), every policy number (shapes taken from short
// numbers serve long ones and the other way) and the numbers, then many
// numbers (more shapes than are kept). Each key is the plain builder's.
TEST(InforceKeyBuilders, KeysMadeFromKeptShapesAreThePlainKeys) {
  tPolicyKeyMemo memo;
  std::vector<std::string> policies = Policies();
  std::vector<std::string> backwards(policies.rbegin(), policies.rend());
  size_t compared = 0;
  // Shared by all the comparisons below and not reset, so each key is made over the one before it.
  std::string used = "a used key string longer than any key, to be made over";
  auto compareKind = [&](tInforceKind kind, const tIndexHeader& h, const std::string& name,
                         const std::string& policy, const tNumbers& n) {
    const auto d = static_cast<uint8_t>(n.d);
    const tKeySuffix s = Suffix(n.n5, n.n3);
    const auto rider = static_cast<uint8_t>(n.rider);
    const auto cession = static_cast<uint8_t>(n.cession);
    const tLayoutCase l{name, kind, h};
    // The memo's key is held against both the plain builder and the builder without a memo, so a
    // failure shows which of them it departs from.
    if (kind == tInforceKind::RI) {
      memo.MakeRIKey(h, d, policy, s, rider, used);
      EXPECT_EQ(Hex(used), Hex(PlainRIKey(h, d, policy, s, rider))) << What(l, policy, n);
      EXPECT_EQ(Hex(used), Hex(MakeRIKey(h, d, policy, s, rider))) << What(l, policy, n);
    } else {
      memo.MakeREKey(h, d, policy, s, rider, cession, used);
      EXPECT_EQ(Hex(used), Hex(PlainREKey(h, d, policy, s, rider, cession))) << What(l, policy, n);
      EXPECT_EQ(Hex(used), Hex(MakeREKey(h, d, policy, s, rider, cession))) << What(l, policy, n);
    }
    ++compared;
  };
  auto compare = [&](const tIndexHeader& h, const std::string& name, const std::string& policy, const tNumbers& n) {
    compareKind(tInforceKind::RE, h, name, policy, n);
  };
  // RI and RE keys through one memo: the shapes of one kind are not the other's.
  for (const tLayoutCase& l : Layouts()) {
    // The memo makes RI and RE keys here; PO layouts have no part in this test.
    if (l.kind == tInforceKind::PO) continue;
    for (const auto* order : {&policies, &backwards})
      for (const std::string& policy : *order)
        for (const tNumbers& n : Numbers()) {
          compareKind(l.kind, l.header, l.name, policy, n);
          // For an RE layout this asks the same memo for the other kind under an equal header. For
          // an RI layout it repeats the ask just made, which can be served from a shape kept a
          // moment ago.
          compareKind(tInforceKind::RI, l.header, l.name + " as RI", policy, n);
        }
  }
  // Headers that differ in a segment, in the version past the four
  // characters compared, or in the widest segments at the farthest
  // places, between keys of the same numbers.
  tIndexHeader h = DefaultHeader(tInforceKind::RE, "015a", 27);
  tIndexHeader other = h;
  other.Segments[3].Width = 1;
  other.TextLength = TextLengthOf(other);
  tIndexHeader longer = h;
  // Differs from h in the fifth character of the version alone, so a comparison of four characters
  // takes the two headers for the same version.
  longer.Version = "015ab";
  tIndexHeader widest = h;
  for (tKeySegment& s : widest.Segments) s.Width = 255, s.Position = 255;
  widest.TextLength = TextLengthOf(widest);
  const std::string longPolicy(300, 'Q');
  for (int round = 0; round < 3; ++round)
    for (const std::string& policy : policies) {
      // The headers take turns between calls with the same numbers, so a shape kept for one would
      // be offered to the next. The fourth call returns to h with another d, 11 for 20, which
      // changes how much of the policy number is kept.
      compare(h, "015a", policy, tNumbers{1, 1, 1, 1, 20});
      compare(other, "015a cession one wide", policy, tNumbers{1, 1, 1, 1, 20});
      compare(longer, "015ab", policy, tNumbers{1, 1, 1, 1, 20});
      compare(h, "015a", policy, tNumbers{1, 1, 1, 1, 11});
      compare(widest, "widest", policy, tNumbers{255, 3, 255, 255, 20});
      compare(widest, "widest", longPolicy, tNumbers{255, 3, 255, 255, 20});
    }
  // More numbers than shapes are kept, asked twice over.
  for (int round = 0; round < 2; ++round)
    for (int rider = 0; rider < 90; ++rider)
      for (const std::string& policy :
           {std::string("C1000"), std::string("N000000204"), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ")})
        compare(h, "015a", policy, tNumbers{rider % 32, rider % 8, rider, 90 - rider, 20});
  EXPECT_GT(compared, 10000u);
}

// Key texts decoded through kept shapes: one set of shapes over every
// layout of the table, the keys the builders make and keys of other bytes
// (every byte value at the segments, lengths from none to past the
// longest shaped), in an order that finds shapes kept and made afresh and
// more shapes than are kept. Each text is DecodeKey's.
TEST(InforceKeyBuilders, KeyTextsDecodedThroughShapesAreDecodeKeys) {
  tKeyDecodeShapes shapes;
  std::string text = "a used text longer than most key texts, to be decoded over";
  size_t compared = 0;
  auto compare = [&](const tIndexHeader& h, const std::string& key, const std::string& what) {
    // Decodes into the same text throughout, so what is left of a longer text before it would
    // show.
    shapes.Decode(key, h, text);
    EXPECT_EQ(Hex(text), Hex(DecodeKey(key, h))) << what << " key " << Hex(key);
    ++compared;
  };
  const std::vector<tLayoutCase> layouts = Layouts();
  for (int round = 0; round < 2; ++round)
    for (const tLayoutCase& l : layouts)
      for (const std::string& policy : Policies())
        for (const tNumbers& n : Numbers()) {
          bool made = false;
          const std::string key = Built(l, policy, n, &made);
          // The builders return 25 to 27 characters even for smaller key sizes, so the key is cut
          // to what the header says is stored.
          compare(l.header, key.substr(0, std::min<size_t>(key.size(), l.header.KeySize)), What(l, policy, n));
        }
  const tIndexHeader re = DefaultHeader(tInforceKind::RE, "015a", 27);
  for (int byte = 0; byte < 256; ++byte)
    for (size_t length : {size_t{0}, size_t{1}, size_t{5}, size_t{12}, size_t{27}, size_t{40}, size_t{117},
                          size_t{118}, size_t{200}}) {
      std::string key(length, static_cast<char>('A' + length % 26));
      // Fills the whole key with values from 1 to 251: zero does not occur here, so it reaches the
      // key just through the segment bytes set next.
      for (size_t i = 0; i < length; ++i) key[i] = static_cast<char>((i * 37 + length) % 251 + 1);
      for (const tKeySegment& seg : re.Segments)
        if (seg.Position != 0 && seg.Position <= length) key[seg.Position - 1u] = static_cast<char>(byte);
      compare(re, key, "byte " + std::to_string(byte));
      std::string other = key;
      // Changes all the bytes, after which the segments get the tested byte again. The two keys
      // then differ only outside the segments, so a shape kept from the first must not carry over
      // its other characters.
      for (char& c : other) c = static_cast<char>(c ^ 0x55);
      for (const tKeySegment& seg : re.Segments)
        if (seg.Position != 0 && seg.Position <= length) other[seg.Position - 1u] = static_cast<char>(byte);
      compare(re, other, "other bytes, byte " + std::to_string(byte));
    }
  EXPECT_GT(compared, 100000u);
}

}  // namespace inforcekeybuild_test
