// Stored keys of the policy, coverage and reinsurance files against keys
// built by an independent generator straight from the key rules
// (tests/files/inforcekeygen.py), over file versions, policy numbers, key
// numbers, riders and cessions; and the split of each key joined again.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/fieldcodecs.h"
#include "files/idxformat.h"
#include "files/inforcekeys.h"
#include "files/newfiles.h"
#include "support/test_util.h"

namespace {

std::string KeyHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

std::string Fit(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(s.size(), n));
  r.resize(n, ' ');
  return r;
}

// The default key layout of a new file of the kind (the old layout for old
// key sizes), as the file manager makes it.
tIndexHeader HeaderFor(const std::string& kind, const std::string& version, uint8_t keySize) {
  tIndexHeader h = ClearedHeader();
  h.KeySize = keySize;
  h.KeySizeLessCount = keySize;
  h.Version = version;
  const bool old = keySize < 15;
  uint16_t length = kind == "PO" ? (old ? 120 : 392) : kind == "RI" ? (old ? 94 : 258) : (old ? 76 : 212);
  SetDefaultKeyLayout(h, ExternalFileKindOf(kind), length);
  h.TextLength = TextLengthOf(h);
  return h;
}

tKeySuffix Suffix(int n5, int n3) {
  tKeySuffix s;
  s.KeyByte12 = static_cast<uint8_t>(n5);
  s.KeyByte13 = static_cast<uint8_t>(n3);
  FormatKeySuffix(s, false);
  return s;
}

struct KeyCase {
  std::string kind, version, policy, hex;
  int keySize = 0, n5 = 0, n3 = 0, rider = 0, cession = 0, d = 0;
};

std::vector<KeyCase> GeneratedCases() {
  auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tests/files/inforcekeygen.py")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<KeyCase> cases;
  std::istringstream in(r.out);
  KeyCase c;
  while (in >> c.kind >> c.version >> c.keySize >> c.policy >> c.n5 >> c.n3 >> c.rider >> c.cession >> c.d >> c.hex) {
    for (char& ch : c.policy)
      if (ch == '_') ch = ' ';
    cases.push_back(c);
  }
  return cases;
}

std::string Make(const KeyCase& c, const tIndexHeader& h) {
  const auto d = static_cast<uint8_t>(c.d);
  const tKeySuffix s = Suffix(c.n5, c.n3);
  if (c.kind == "PO") {
    std::string out;
    EXPECT_TRUE(MakePOKey(h, d, c.policy, s, out));
    return out;
  }
  if (c.kind == "RI") return MakeRIKey(h, d, c.policy, s, static_cast<uint8_t>(c.rider));
  return MakeREKey(h, d, c.policy, s, static_cast<uint8_t>(c.rider), static_cast<uint8_t>(c.cession));
}

tInforceKind KindOf(const std::string& kind) {
  return kind == "PO" ? tInforceKind::PO : kind == "RI" ? tInforceKind::RI : tInforceKind::RE;
}

bool Raw(const KeyCase& c) { return (c.version == "014q" || c.version == "014s") && c.keySize >= 15; }

}  // namespace

TEST(InforceKeys, StoredKeysMatchTheIndependentBuilder) {
  const std::vector<KeyCase> cases = GeneratedCases();
  ASSERT_GT(cases.size(), 1000u);
  for (const KeyCase& c : cases) {
    const tIndexHeader h = HeaderFor(c.kind, c.version, static_cast<uint8_t>(c.keySize));
    EXPECT_EQ(KeyHex(Make(c, h)), c.hex) << c.kind << " " << c.version << " [" << c.policy << "] " << c.n5 << " "
                                      << c.n3 << " " << c.rider << " " << c.cession << " d=" << c.d;
  }
}

// Every key gives back its numbers; keys through the key encoding give
// back a policy number, rider and cession that make the same key again.
TEST(InforceKeys, SplitAndRejoin) {
  for (const KeyCase& c : GeneratedCases()) {
    const tIndexHeader h = HeaderFor(c.kind, c.version, static_cast<uint8_t>(c.keySize));
    const std::string key = Make(c, h);
    const tSplitKey s = SplitInforceKey(KindOf(c.kind), h, key);
    const std::string what = c.kind + " " + c.version + " [" + c.policy + "] " + std::to_string(c.n5) + " " +
                             std::to_string(c.n3) + " " + std::to_string(c.rider) + " " + std::to_string(c.cession);
    EXPECT_EQ(s.Suffix.KeyByte12, c.n5) << what;
    EXPECT_EQ(s.Suffix.KeyByte13, c.n3) << what;
    if (c.kind == "RE" && c.keySize >= 15) {
      EXPECT_TRUE(s.HasRider && s.HasCession) << what;
      EXPECT_EQ(s.Rider, c.rider) << what;
      EXPECT_EQ(s.Cession, c.cession) << what;
    }
    if (Raw(c)) continue;
    // The policy number comes back cut to the folded length; keys of a
    // policy number that fits it are made again byte for byte.
    const size_t kept = c.keySize >= 15 ? std::min<size_t>(c.d + 1, 20) : 10;
    if (c.policy.find_last_not_of(' ') + 1 > kept) continue;
    const tKeySuffix again = s.Suffix;
    std::string rejoined;
    const auto d = static_cast<uint8_t>(c.d);
    if (c.kind == "PO") {
      ASSERT_TRUE(MakePOKey(h, d, s.PolicyNumber, again, rejoined));
    } else if (c.kind == "RI") {
      rejoined = MakeRIKey(h, d, s.PolicyNumber, again, static_cast<uint8_t>(c.rider));
    } else {
      rejoined = MakeREKey(h, d, s.PolicyNumber, again, static_cast<uint8_t>(c.rider), static_cast<uint8_t>(c.cession));
    }
    EXPECT_EQ(KeyHex(rejoined), KeyHex(key)) << what;
  }
}

TEST(InforceKeys, ReadableKeyTexts) {
  // The readable keys: the policy number, the policy sequence in two, the
  // insured's count letter, two blanks, then the rider (RI) or the rider and
  // the cession (RE), each number blank-filled as the key decoding writes it.
  const tIndexHeader po = HeaderFor("PO", "015a", 25), ri = HeaderFor("RI", "015a", 26),
                     re = HeaderFor("RE", "015a", 27);
  std::string k;
  ASSERT_TRUE(MakePOKey(po, 20, "C1000", Suffix(3, 2), k));
  EXPECT_EQ(SplitInforceKey(tInforceKind::PO, po, k).KeyText, Fit("C1000", 21) + " 3K  ");
  EXPECT_EQ(SplitInforceKey(tInforceKind::PO, po, k).PolicyNumber, Fit("C1000", 20));
  EXPECT_EQ(SplitInforceKey(tInforceKind::RI, ri, MakeRIKey(ri, 20, "C1000", Suffix(0, 0), 7)).KeyText,
            Fit("C1000", 21) + " 0" + "   " + " 7");
  EXPECT_EQ(SplitInforceKey(tInforceKind::RE, re, MakeREKey(re, 20, "C1000", Suffix(12, 1), 7, 3)).KeyText,
            Fit("C1000", 21) + "12J  " + " 7 3");
}

TEST(InforceKeys, OldAndCurrentPolicyKeyForms) {
  // "014z" keeps the old 10-character key (zero-filled to 25); "015a" the
  // segment form through the key encoding.
  std::string old, current;
  ASSERT_TRUE(MakePOKey(HeaderFor("PO", "014z", 10), 20, "OLD0000001", Suffix(3, 2), old));
  EXPECT_EQ(old.substr(10), std::string(15, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(old[0]), static_cast<uint8_t>('1' | 0x80));  // reversed, 5-bit bit 0
  ASSERT_TRUE(MakePOKey(HeaderFor("PO", "015a", 25), 20, "OLD0000001", Suffix(3, 2), current));
  EXPECT_EQ(current.substr(3, 10), "OLD0000001");  // after three check characters
}

TEST(InforceKeys, KeyNumbersFromStoredKeys) {
  const tIndexHeader po = HeaderFor("PO", "015a", 25);
  std::string key(25, ' ');
  key[22] = 3;  // position 23: the insured's count letter segment
  EXPECT_EQ(KeyByte13Of(key, po), 2);
  key[21] = 0;  // a zero byte at the policy sequence segment counts as none
  EXPECT_EQ(KeyByte12Of(key, po), 0);
  key[21] = 13;
  EXPECT_EQ(KeyByte12Of(key, po), 12);

  // A key shorter than 15 is read in the old form even when the header has
  // key segments.
  tIndexHeader shortKeys = HeaderFor("PO", "014z", 10);
  shortKeys.Segments[0] = {1, 1, 5};
  tKeySuffix s = Suffix(6, 1);
  const std::string oldKey = PackKeyFlags("ABCDEFGHIJ", s, false, true);
  EXPECT_EQ(KeyByte12Of(oldKey, shortKeys), 6);
  EXPECT_EQ(KeyByte13Of(oldKey, shortKeys), 1);
}

// The split takes both key numbers in one pass over the key segments: the
// same numbers KeyByte12Of and KeyByte13Of read, over layouts with a kind
// at more than one segment, segments past the key or at none, zero bytes
// (no number) and the old short keys.
TEST(InforceKeys, SplitKeyNumbersAreThoseReadOneByOne) {
  struct tLayoutCase {
    const char* what;
    tIndexHeader header;
    tInforceKind kind;
  };
  std::vector<tLayoutCase> layouts = {
      {"policy", HeaderFor("PO", "015a", 25), tInforceKind::PO},
      {"coverage", HeaderFor("RI", "015a", 26), tInforceKind::RI},
      {"reinsurance", HeaderFor("RE", "015a", 27), tInforceKind::RE},
      {"old policy", HeaderFor("PO", "014z", 10), tInforceKind::PO},
      {"old reinsurance", HeaderFor("RE", "010n", 12), tInforceKind::RE},
  };
  {
    tIndexHeader twice = HeaderFor("RE", "015a", 27);
    twice.Segments[4] = {1, 1, 3};  // kind 1 again, after the first
    layouts.push_back({"kind 1 at two segments", twice, tInforceKind::RE});
    tIndexHeader past = HeaderFor("RI", "015a", 26);
    past.Segments[4] = {0, 1, 40};  // past the key
    layouts.push_back({"a segment past the key", past, tInforceKind::RI});
    tIndexHeader none = HeaderFor("PO", "015a", 25);
    none.Segments[0].Position = 0;
    layouts.push_back({"kind 1 at no segment", none, tInforceKind::PO});
  }
  std::mt19937 random(11);
  for (const tLayoutCase& c : layouts) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < 200; ++round) {
      std::string key(c.header.KeySize, ' ');
      for (char& ch : key) {
        const unsigned r = random() % 8;
        ch = r == 0 ? '\0' : r == 1 ? static_cast<char>(random() % 32) : static_cast<char>('A' + random() % 26);
      }
      if (round % 5 == 0) key.resize(c.header.KeySize / 2);  // shorter than the key size
      const tSplitKey split = SplitInforceKey(c.kind, c.header, key);
      const std::string cut = key.substr(0, std::min<size_t>(key.size(), c.header.KeySize));
      EXPECT_EQ(split.Suffix.KeyByte12, KeyByte12Of(cut, c.header)) << KeyHex(key);
      EXPECT_EQ(split.Suffix.KeyByte13, KeyByte13Of(cut, c.header)) << KeyHex(key);
    }
  }
}

TEST(InforceKeys, RawAndEncodedCoverageKeys) {
  // 014q keeps the raw segment bytes (the policy number from the first
  // character, no check characters); 014t goes through the key encoding.
  const std::string raw = MakeRIKey(HeaderFor("RI", "014q", 26), 20, "C1000", Suffix(0, 0), 1);
  const std::string encoded = MakeRIKey(HeaderFor("RI", "014t", 26), 20, "C1000", Suffix(0, 0), 1);
  EXPECT_EQ(raw.substr(0, 5), "C1000");
  EXPECT_EQ(raw[25], 2);  // rider 1 + 1
  EXPECT_EQ(encoded.substr(3, 5), "C1000");
  EXPECT_EQ(encoded[25], 2);
}

TEST(InforceKeys, OldReinsuranceKeyEndsInBase62Digits) {
  const std::string key = MakeREKey(HeaderFor("RE", "010n", 12), 20, "OLD0000001", Suffix(0, 0), 12, 3);
  EXPECT_EQ(key.substr(10, 2), "C3");
  EXPECT_EQ(key.substr(12), std::string(15, ' '));
}

TEST(InforceKeys, CurrentPolicyFileWithoutSegmentsHasNoKeyForm) {
  tIndexHeader h = HeaderFor("PO", "015a", 25);
  h.Segments[1] = tKeySegment{};
  std::string out = "x";
  EXPECT_FALSE(MakePOKey(h, 20, "C1000", Suffix(0, 0), out));
  EXPECT_EQ(out, std::string(25, '\0'));
  h = HeaderFor("PO", "015a", 25);
  h.Segments[0] = tKeySegment{};
  EXPECT_FALSE(MakePOKey(h, 20, "C1000", Suffix(0, 0), out));
}

// The keys kept for the policy in hand (tPolicyKeyMemo), asked for every
// generated key and again for the key before it (another layout, policy
// number or numbers as often as not): each is the key made afresh, and
// each split is the split made afresh.
TEST(InforceKeys, KeptKeysAreTheKeysMadeAgain) {
  const std::vector<KeyCase> cases = GeneratedCases();
  tPolicyKeyMemo memo;
  size_t kept = 0;
  auto ask = [&](const KeyCase& c) {
    const tIndexHeader h = HeaderFor(c.kind, c.version, static_cast<uint8_t>(c.keySize));
    const std::string made = Make(c, h);
    tPolicyKeyMemo::tKeys& keys = memo.For(h, static_cast<uint8_t>(c.d), c.policy, Suffix(c.n5, c.n3),
                                           static_cast<uint8_t>(c.rider), static_cast<uint8_t>(c.cession));
    if (keys.Stored.empty())
      keys.Stored = made;
    else
      ++kept;
    const std::string what = c.kind + " " + c.version + " [" + c.policy + "] " + std::to_string(c.rider);
    EXPECT_EQ(KeyHex(keys.Stored), KeyHex(made)) << what;
    const tSplitKey fresh = SplitInforceKey(KindOf(c.kind), h, made);
    const tSplitKey& split = memo.Split(KindOf(c.kind), h, made);
    EXPECT_EQ(split.KeyText, fresh.KeyText) << what;
    EXPECT_EQ(split.PolicyNumber, fresh.PolicyNumber) << what;
    EXPECT_TRUE(split.Suffix == fresh.Suffix) << what;
    EXPECT_EQ(split.Rider, fresh.Rider) << what;
    EXPECT_EQ(split.Cession, fresh.Cession) << what;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].kind == "PO") continue;
    ask(cases[i]);
    ask(cases[i > 0 ? i - 1 : i]);
  }
  EXPECT_GT(kept, 0u);
}

// A header changed in any one thing that shapes a key (or another policy
// number width) starts the memo afresh: no key kept under the old header is
// handed out, and a key split under it is split again.
TEST(InforceKeys, MemoStartsAfreshWhenTheKeyLayoutChanges) {
  struct tChange {
    const char* what;
    void (*apply)(tIndexHeader&, uint8_t& width);
  };
  const tChange changes[] = {
      {"version", [](tIndexHeader& h, uint8_t&) { h.Version = "015a"; }},
      {"version length", [](tIndexHeader& h, uint8_t&) { h.Version = "015"; }},
      {"key size", [](tIndexHeader& h, uint8_t&) { h.KeySize = static_cast<uint8_t>(h.KeySize - 1); }},
      {"key mode", [](tIndexHeader& h, uint8_t&) { h.KeyMode = tKeyMode::Plain; }},
      {"folded length", [](tIndexHeader& h, uint8_t&) { h.FoldedLength = static_cast<uint8_t>(h.FoldedLength + 1); }},
      {"check characters",
       [](tIndexHeader& h, uint8_t&) { h.CheckCharacters = static_cast<uint8_t>(h.CheckCharacters + 1); }},
      {"text length", [](tIndexHeader& h, uint8_t&) { h.TextLength = static_cast<uint8_t>(h.TextLength + 1); }},
      {"segment position",
       [](tIndexHeader& h, uint8_t&) { h.Segments[2].Position = static_cast<uint8_t>(h.Segments[2].Position + 1); }},
      {"segment width", [](tIndexHeader& h, uint8_t&) { h.Segments[0].Width = h.Segments[0].Width == 1 ? 2 : 1; }},
      {"segment kind", [](tIndexHeader& h, uint8_t&) { h.Segments[4].Kind = h.Segments[4].Kind == 3 ? 2 : 3; }},
      {"policy number width", [](tIndexHeader&, uint8_t& width) { width = 12; }},
  };
  const std::string policy = "AB1234567";
  const tKeySuffix suffix = Suffix(3, 2);
  for (const tChange& change : changes) {
    SCOPED_TRACE(change.what);
    tIndexHeader h = HeaderFor("RE", "014z", 27);
    uint8_t width = 10;
    tPolicyKeyMemo memo;
    memo.For(h, width, policy, suffix, 1, 2).Stored = "kept";
    const std::string stored = MakeREKey(h, width, policy, suffix, 1, 2);
    const std::string text = memo.Split(tInforceKind::RE, h, stored).KeyText;
    EXPECT_EQ(memo.For(h, width, policy, suffix, 1, 2).Stored, "kept");
    change.apply(h, width);
    EXPECT_EQ(memo.For(h, width, policy, suffix, 1, 2).Stored, "");
    const tSplitKey fresh = SplitInforceKey(tInforceKind::RE, h, stored);
    const tSplitKey& split = memo.Split(tInforceKind::RE, h, stored);
    EXPECT_EQ(split.KeyText, fresh.KeyText);
    EXPECT_EQ(split.PolicyNumber, fresh.PolicyNumber);
    EXPECT_EQ(split.HasRider, fresh.HasRider);
    EXPECT_EQ(split.Rider, fresh.Rider);
    EXPECT_EQ(split.Cession, fresh.Cession);
  }
}

// Splits asked over many more keys than the memo keeps, each key asked
// again near and far from its first split, under RI and RE: every split is
// the key's own.
TEST(InforceKeys, MemoSplitsOfManyKeysAreEachKeysOwn) {
  const tIndexHeader ri = HeaderFor("RI", "014z", 26);
  const tIndexHeader re = HeaderFor("RE", "014z", 27);
  struct tAsked {
    tInforceKind kind;
    std::string stored;
  };
  std::vector<tAsked> asked;
  for (int policy = 0; policy < 12; ++policy) {
    const std::string number = "PN" + std::to_string(1000 + policy * 37);
    for (int rider = 0; rider < 5; ++rider) {
      asked.push_back({tInforceKind::RI, MakeRIKey(ri, 10, number, Suffix(policy % 4, 1), static_cast<uint8_t>(rider))});
      for (int cession = 1; cession < 4; ++cession)
        asked.push_back({tInforceKind::RE, MakeREKey(re, 10, number, Suffix(policy % 4, 1), static_cast<uint8_t>(rider),
                                                     static_cast<uint8_t>(cession))});
    }
  }
  ASSERT_GT(asked.size(), 200u);
  tPolicyKeyMemo memo;
  const size_t steps[] = {1, 7, 63, 64, 65, 199};
  for (size_t step : steps) {
    for (size_t i = 0; i < asked.size() * 2; ++i) {
      const tAsked& a = asked[(i * step + i / asked.size()) % asked.size()];
      const tIndexHeader& h = a.kind == tInforceKind::RI ? ri : re;
      const tSplitKey fresh = SplitInforceKey(a.kind, h, a.stored);
      const tSplitKey& split = memo.Split(a.kind, h, a.stored);
      ASSERT_EQ(split.KeyText, fresh.KeyText) << step << " " << i;
      ASSERT_TRUE(split.Suffix == fresh.Suffix) << step << " " << i;
      ASSERT_EQ(split.Rider, fresh.Rider) << step << " " << i;
      ASSERT_EQ(split.Cession, fresh.Cession) << step << " " << i;
    }
  }
}

// Kept keys are told apart by every number of the key suffix, the rider
// and the cession: a key differing in any one is not the kept one. The
// suffix's texts make no key form, so a suffix differing in them alone
// finds the kept key.
TEST(InforceKeys, MemoKeepsAKeyPerSuffixRiderAndCession) {
  const tIndexHeader h = HeaderFor("RE", "014z", 27);
  const tKeySuffix base = Suffix(3, 2);
  struct tVariant {
    const char* what;
    void (*apply)(tKeySuffix&, uint8_t& rider, uint8_t& cession);
  };
  const tVariant variants[] = {
      {"key byte 12", [](tKeySuffix& s, uint8_t&, uint8_t&) { s.KeyByte12 = 4; }},
      {"key byte 13", [](tKeySuffix& s, uint8_t&, uint8_t&) { s.KeyByte13 = 3; }},
      {"rider", [](tKeySuffix&, uint8_t& rider, uint8_t&) { rider = 2; }},
      {"cession", [](tKeySuffix&, uint8_t&, uint8_t& cession) { cession = 5; }},
  };
  tPolicyKeyMemo memo;
  memo.For(h, 10, "AB1234567", base, 1, 1).Stored = "base";
  for (const tVariant& v : variants) {
    SCOPED_TRACE(v.what);
    tKeySuffix suffix = base;
    uint8_t rider = 1, cession = 1;
    v.apply(suffix, rider, cession);
    tPolicyKeyMemo::tKeys& keys = memo.For(h, 10, "AB1234567", suffix, rider, cession);
    EXPECT_EQ(keys.Stored, "");
    keys.Stored = v.what;
    EXPECT_EQ(memo.For(h, 10, "AB1234567", base, 1, 1).Stored, "base");
    EXPECT_EQ(memo.For(h, 10, "AB1234567", suffix, rider, cession).Stored, v.what);
  }
  const tVariant texts[] = {
      {"form 1", [](tKeySuffix& s, uint8_t&, uint8_t&) { s.Form1 = "x"; }},
      {"form 2", [](tKeySuffix& s, uint8_t&, uint8_t&) { s.Form2 += "9"; }},
      {"form 3", [](tKeySuffix& s, uint8_t&, uint8_t&) { s.Form3[0] = '#'; }},
      {"no texts", [](tKeySuffix& s, uint8_t&, uint8_t&) { s.Form1 = s.Form2 = s.Form3 = ""; }},
  };
  for (const tVariant& v : texts) {
    SCOPED_TRACE(v.what);
    tKeySuffix suffix = base;
    uint8_t rider = 1, cession = 1;
    v.apply(suffix, rider, cession);
    EXPECT_EQ(memo.For(h, 10, "AB1234567", suffix, rider, cession).Stored, "base");
  }
  // Another policy number, of the same length, starts the memo afresh.
  EXPECT_EQ(memo.For(h, 10, "AB1234568", base, 1, 1).Stored, "");
}

// Every key form is made of the policy number and the suffix's numbers
// alone: over the generated keys of every kind and version, a suffix whose
// texts are empty, unformatted or stray makes the key the formatted suffix
// makes, so the memo that finds keys by the numbers hands out the key made
// afresh for any of them.
TEST(InforceKeys, KeysDoNotDependOnTheSuffixTexts) {
  const std::vector<KeyCase> cases = GeneratedCases();
  ASSERT_FALSE(cases.empty());
  // A memo per kind, as each file object keeps its own.
  tPolicyKeyMemo memos[3];
  for (const KeyCase& c : cases) {
    tPolicyKeyMemo& memo = memos[static_cast<size_t>(KindOf(c.kind))];
    const tIndexHeader h = HeaderFor(c.kind, c.version, static_cast<uint8_t>(c.keySize));
    const std::string made = Make(c, h);
    const std::string what = c.kind + " " + c.version + " [" + c.policy + "] " + std::to_string(c.rider);
    const tKeySuffix formatted = Suffix(c.n5, c.n3);
    tKeySuffix empty;
    empty.KeyByte12 = formatted.KeyByte12;
    empty.KeyByte13 = formatted.KeyByte13;
    tKeySuffix stray = formatted;
    stray.Form1 = "#";
    stray.Form2 = "ZZZZ";
    stray.Form3.clear();
    const tKeySuffix* const suffixes[] = {&formatted, &empty, &stray};
    for (const tKeySuffix* s : suffixes) {
      std::string again;
      const auto d = static_cast<uint8_t>(c.d);
      const auto rider = static_cast<uint8_t>(c.rider);
      const auto cession = static_cast<uint8_t>(c.cession);
      if (c.kind == "PO") {
        MakePOKey(h, d, c.policy, *s, again);
      } else if (c.kind == "RI") {
        again = MakeRIKey(h, d, c.policy, *s, rider);
      } else {
        again = MakeREKey(h, d, c.policy, *s, rider, cession);
      }
      EXPECT_EQ(KeyHex(again), KeyHex(made)) << what;
      tPolicyKeyMemo::tKeys& keys = memo.For(h, d, c.policy, *s, rider, cession);
      if (keys.Stored.empty()) keys.Stored = again;
      EXPECT_EQ(KeyHex(keys.Stored), KeyHex(made)) << what;
    }
  }
}

// A key just made is split again from the memo entry that holds it. The
// split kept there is the key's own only while the key, its kind and the
// key layout are those it was made for: each step below changes one of
// them after a split was kept, and the split asked for then is the split
// made afresh.
TEST(InforceKeys, SplitOfAKeyJustMadeFollowsTheKeyKindAndLayout) {
  const std::string policy = "AB1234567";
  const tKeySuffix suffix = Suffix(3, 2);
  struct tStep {
    const char* what;
    // Asks the memo (and may change the header or the kept key); gives the
    // stored key and kind to split next.
    void (*apply)(tPolicyKeyMemo& memo, tIndexHeader& h, std::string& stored, tInforceKind& kind);
  };
  const tStep steps[] = {
      {"the key made", [](tPolicyKeyMemo&, tIndexHeader&, std::string&, tInforceKind&) {}},
      {"asked again", [](tPolicyKeyMemo&, tIndexHeader&, std::string&, tInforceKind&) {}},
      {"split as another kind", [](tPolicyKeyMemo&, tIndexHeader&, std::string&, tInforceKind& kind) {
         kind = tInforceKind::RI;
       }},
      {"the kept key made over by another",
       [](tPolicyKeyMemo& memo, tIndexHeader& h, std::string& stored, tInforceKind&) {
         stored = MakeREKey(h, 10, "AB1234567", Suffix(3, 2), 4, 7);
         memo.For(h, 10, "AB1234567", Suffix(3, 2), 1, 2).Stored = stored;
       }},
      {"another folded length, the same key bytes",
       [](tPolicyKeyMemo&, tIndexHeader& h, std::string&, tInforceKind&) {
         h.FoldedLength = static_cast<uint8_t>(h.FoldedLength - 2);
       }},
      {"another key size, the entry made again with the same bytes",
       [](tPolicyKeyMemo& memo, tIndexHeader& h, std::string& stored, tInforceKind&) {
         h.KeySize = static_cast<uint8_t>(h.KeySize - 3);
         memo.For(h, 10, "AB1234567", Suffix(3, 2), 1, 2).Stored = stored;
       }},
      {"another policy number width", [](tPolicyKeyMemo& memo, tIndexHeader& h, std::string& stored, tInforceKind&) {
         memo.For(h, 12, "AB1234567", Suffix(3, 2), 1, 2).Stored = stored;
       }},
  };
  tIndexHeader h = HeaderFor("RE", "014z", 27);
  tPolicyKeyMemo memo;
  std::string stored = MakeREKey(h, 10, policy, suffix, 1, 2);
  memo.For(h, 10, policy, suffix, 1, 2).Stored = stored;
  tInforceKind kind = tInforceKind::RE;
  for (const tStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.apply(memo, h, stored, kind);
    const tSplitKey fresh = SplitInforceKey(kind, h, stored);
    const tSplitKey& split = memo.Split(kind, h, stored);
    EXPECT_EQ(split.KeyText, fresh.KeyText);
    EXPECT_EQ(split.PolicyNumber, fresh.PolicyNumber);
    EXPECT_TRUE(split.Suffix == fresh.Suffix);
    EXPECT_EQ(split.HasRider, fresh.HasRider);
    EXPECT_EQ(split.Rider, fresh.Rider);
    EXPECT_EQ(split.HasCession, fresh.HasCession);
    EXPECT_EQ(split.Cession, fresh.Cession);
  }
}
