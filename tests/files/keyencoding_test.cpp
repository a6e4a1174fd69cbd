#include "files/keyencoding.h"

#include <gtest/gtest.h>

#include "idx_test_util.h"

using idxtest::Bytes;
using idxtest::KeyHeader;

namespace {

struct tKeyCase {
  const char* name;
  tIndexHeader header;
  std::string text;
  std::string stored;
  std::string decoded;
};

std::vector<tKeyCase> Cases() {
  auto folded10 = KeyHeader(10, tKeyMode::Folded, 8, 2);
  auto checked10 = KeyHeader(10, tKeyMode::Checked, 8, 3);
  auto folded12 = KeyHeader(12, tKeyMode::Folded, 8, 2, {{1, 2, 11}, {0, 1, 12}});
  auto kind3 = KeyHeader(12, tKeyMode::Folded, 8, 2, {{3, 2, 11}});
  auto kind1 = KeyHeader(12, tKeyMode::Folded, 8, 2, {{1, 2, 11}});
  auto kind0 = KeyHeader(11, tKeyMode::Folded, 8, 2, {{0, 1, 11}});
  auto none = KeyHeader(6, tKeyMode::None, 0, 0);
  return {
      {"folded: the SMI and THS runs give I and O", folded10, "SMITHSON12", "OISMITHS12", "SMITHS  12"},
      {"checked: FiL", checked10, "12345     ", "FiL12345  ", "12345     "},
      {"folded with a number and a count segment", folded12, "SMITHSON12 7K", "OISMITHS12" + Bytes({8, 3}),
       "SMITHS  12 7K"},
      {"kind 3 segment 00 is byte 0", kind3, "SMITHSON1200", "OISMITHS12" + Bytes({0, ' '}), "SMITHS  12 0 "},
      {"kind 1 segment of blanks is byte 1", kind1, "SMITHSON12  ", "OISMITHS12" + Bytes({1, ' '}),
       "SMITHS  12 0 "},
      {"kind 0 Z is 18 and reads back as *", kind0, "SMITHSON12Z", "OISMITHS12" + Bytes({18}), "SMITHS  12*"},
      {"kind 0 J is 2", kind0, "SMITHSON12J", "OISMITHS12" + Bytes({2}), "SMITHS  12J"},
      {"kind 0 digit or blank is 1 and reads back blank", kind0, "SMITHSON127", "OISMITHS12" + Bytes({1}),
       "SMITHS  12 "},
      {"no key mode keeps the text", none, "AB 12", "AB 12", "AB 12"},

  };
}

}  // namespace

TEST(KeyEncoding, TableOfCases) {
  for (const auto& c : Cases()) {
    EXPECT_EQ(EncodeKey(c.text, c.header), c.stored) << c.name;
    EXPECT_EQ(DecodeKey(c.stored, c.header), c.decoded) << c.name;
  }
}

TEST(KeyEncoding, CheckCharactersAreNotVerifiedOnDecoding) {
  auto h = KeyHeader(10, tKeyMode::Checked, 8, 3);
  EXPECT_EQ(DecodeKey("###12345  ", h), "12345     ");
  auto f = KeyHeader(10, tKeyMode::Folded, 8, 2);
  EXPECT_EQ(DecodeKey("zzSMITHS12", f), "SMITHS  12");
}

TEST(KeyEncoding, NumbersWiderThanTheirSegmentReadBackWhole) {
  // No text encodes to these bytes, but a damaged or foreign key holds them:
  // the number keeps all its characters and the rest of the key moves along.
  auto kind3 = KeyHeader(12, tKeyMode::Folded, 8, 2, {{3, 2, 11}});
  auto kind1 = KeyHeader(12, tKeyMode::Folded, 8, 2, {{1, 2, 11}});
  auto narrow = KeyHeader(12, tKeyMode::Folded, 8, 2, {{3, 1, 11}, {3, 1, 12}});
  EXPECT_EQ(DecodeKey("OISMITHS12" + Bytes({255, 'X'}), kind3), "SMITHS  12255X");
  EXPECT_EQ(DecodeKey("OISMITHS12" + Bytes({0, 'X'}), kind1), "SMITHS  12-1X");
  EXPECT_EQ(DecodeKey("OISMITHS12" + Bytes({7, 42}), narrow), "SMITHS  12742");
}

TEST(KeyEncoding, PolicyKeysKeepTheirSegmentsAndCompareByStoredBytes) {
  auto policy = KeyHeader(25, tKeyMode::Checked, 20, 3, {{1, 2, 22}, {0, 1, 23}});
  EXPECT_EQ(policy.TextLength, 26);
  std::string text = "P1234567890         " + std::string(" ") + "12J" + "  ";
  ASSERT_EQ(text.size(), 26u);
  std::string stored = EncodeKey(text, policy);
  ASSERT_EQ(stored.size(), 25u);
  EXPECT_EQ(stored.substr(3, 17), "P1234567890      ");  // text 1..17 after the check characters
  EXPECT_EQ(stored[21], 13);                          // "12" + 1
  EXPECT_EQ(stored[22], 2);                           // J
  // The last three characters of the folded front (text 18-20) are not kept.
  EXPECT_EQ(DecodeKey(stored, policy), "P1234567890         " + std::string(" ") + "12J" + "  ");
  // Changing only the dropped characters gives the same stored key.
  std::string other = text;
  other[18] = 'X';
  EXPECT_EQ(EncodeKey(other, policy), stored);
}

TEST(KeyEncoding, PlainKeysAreReversedAndLoseTheirFlagBits) {
  auto plain = KeyHeader(10, tKeyMode::Plain, 10, 0);
  // Stored form: characters 1-10 reversed, bit 7 set on some of 3-10.
  std::string stored = "0987654321";
  stored[2] = static_cast<char>(stored[2] | 0x80);
  stored[0] = static_cast<char>(stored[0] | 0x80);
  EXPECT_EQ(DecodeKey(stored, plain), "1234567890");
  EXPECT_EQ(EncodeKey("ABCDEFGHIJKL", plain), "ABCDEFGHIJ");  // cut to the text length
}

TEST(KeyEncoding, DamagedLayoutsNeverReachOutsideTheKey) {
  // Segment positions past the key, A past the text, B above A: no crash,
  // and the stored key keeps its length.
  auto odd = KeyHeader(5, tKeyMode::Folded, 31, 7, {{1, 2, 31}, {0, 1, 30}, {3, 2, 5}});
  std::string stored = EncodeKey("ABCDEFG", odd);
  EXPECT_EQ(stored.size(), 5u);
  EXPECT_NO_THROW(DecodeKey(stored, odd));
  EXPECT_NO_THROW(DecodeKey("", odd));
  auto checked = KeyHeader(2, tKeyMode::Checked, 2, 3);
  EXPECT_EQ(EncodeKey("AB", checked).size(), 2u);
}

// A key encoded over a used string (shorter, as long, longer, holding
// other characters) and fitted to a width with a fill is the key encoded
// afresh and then resized; a key decoded over a used text is the key
// decoded afresh.
TEST(KeyEncoding, KeysOverUsedStringsAndFittedAreTheFreshKeys) {
  std::vector<std::pair<std::string, tIndexHeader>> headers;
  for (const auto& c : Cases()) headers.emplace_back(c.text, c.header);
  headers.emplace_back("ABCDEFG", KeyHeader(5, tKeyMode::Folded, 31, 7, {{1, 2, 31}, {0, 1, 30}, {3, 2, 5}}));
  headers.emplace_back("AB", KeyHeader(2, tKeyMode::Checked, 2, 3));
  headers.emplace_back("SMITHSON12 7K", KeyHeader(0, tKeyMode::Checked, 8, 3, {{1, 2, 11}, {0, 1, 12}}));
  headers.emplace_back("SMITHSON12 7K", KeyHeader(12, tKeyMode::Plain, 8, 2));
  const std::vector<std::string> used = {"", "xyz", std::string(12, '#'), std::string(13, '\0'),
                                         "a used string longer than any key here"};
  for (const auto& [text, h] : headers) {
    const std::string fresh = EncodeKey(text, h);
    for (const std::string& before : used) {
      std::string out = before;
      EncodeKey(text.data(), text.size(), h, out);
      EXPECT_EQ(out, fresh) << text << " over [" << before << "]";
      for (size_t width : {size_t{0}, size_t{3}, fresh.size(), size_t{27}, size_t{40}})
        for (char fill : {' ', '\0'}) {
          std::string want = fresh;
          want.resize(width, fill);
          out = before;
          EncodeKey(text.data(), text.size(), h, out, width, fill);
          EXPECT_EQ(out, want) << text << " over [" << before << "] to " << width;
        }
      if (h.KeyMode == tKeyMode::Plain) continue;
      std::string decoded = before;
      DecodeKey(fresh, h, decoded);
      EXPECT_EQ(decoded, DecodeKey(fresh, h)) << text << " over [" << before << "]";
      decoded.assign(DecodeKey(fresh, h).size(), '%');
      DecodeKey(fresh, h, decoded);
      EXPECT_EQ(decoded, DecodeKey(fresh, h)) << text << " over a text of its length";
    }
  }
}
