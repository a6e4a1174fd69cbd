/*
 * Checks how the 50-byte index header is unpacked into fields, judged valid and packed back.
 * CurrentImage builds a consistent image, a test changes a few of its bytes, and FromImage stores
 * it and lets UnpackHeader derive the fields. PackHeader goes the other way and writes the fields
 * over h.Image, so a test can compare that image with what went in. The tests share no state and
 * may run in any order.
 */
#include "files/idxformat.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The image must be stored before UnpackHeader runs, since the fields are read from it. With the
// default size of -1 the header length comes from bytes 26 and 27 alone.
tIndexHeader FromImage(std::array<uint8_t, 50> image, int64_t fileSize = -1) {
  tIndexHeader h;
  h.Image = image;
  UnpackHeader(h, fileSize);
  return h;
}

// The numbers depend on each other: a node takes 25 + 12 = 37 bytes, so nodes start at 50, 87, 124
// and 161, one for each of the three keys and the deleted one. Likewise 1226 is 50 + 3 * 392.
// Changing one value here can make the whole header invalid.
std::array<uint8_t, 50> CurrentImage() {
  std::array<uint8_t, 50> im{};
  PutInt32LE(&im[0], 3);      // keys
  PutInt32LE(&im[4], 50);     // tree top
  PutInt16LE(&im[8], 1);      // deleted
  // The key size has the low five bits and the count the top three, giving 25 + 64 = 89.
  im[10] = 25 | (2 << 5);     // key size 25, count 2
  im[11] = 0x80;              // append flag
  PutInt32LE(&im[12], 1226);  // last data
  PutInt32LE(&im[16], 161);   // last key
  std::memcpy(&im[20], ".IDXPO", 6);
  im[26] = 50;
  std::memcpy(&im[28], "015a", 4);
  im[32] = 116;  // A 20, B 3
  im[33] = 12;
  // 118 is 64 + 32 + 22: kind 1 in the top two bits, bit 5 set for width 2, and position 22 in the
  // low five bits. The next byte, 23, has kind 0 and bit 5 clear.
  im[34] = 118;
  im[35] = 23;
  PutUInt16LE(&im[39], 392);
  PutUInt16LE(&im[41], 0x1234);
  im[43] = 3;
  // Bytes 44 and 49 are the two ends of the tail that no field owns; they show that packing leaves
  // it alone.
  im[44] = 'x';
  im[49] = 'y';
  return im;
}

}  // namespace

TEST(IndexHeader, CurrentHeaderUnpacksAndPacksBackUnchanged) {
  auto im = CurrentImage();
  tIndexHeader h = FromImage(im);
  EXPECT_EQ(h.NumberOfKeys, 3);
  EXPECT_EQ(h.TreeTop, 50);
  EXPECT_EQ(h.NumberDeleted, 1);
  EXPECT_EQ(h.KeySize, 25);
  EXPECT_EQ(h.Count, 2);
  EXPECT_EQ(h.KeySizeLessCount, 23);
  EXPECT_EQ(h.AppendFlag, 1);
  EXPECT_EQ(h.LastDataLocation, 1226);
  EXPECT_EQ(h.LastKeyLocation, 161);
  EXPECT_TRUE(h.ExternalKeyFile);
  EXPECT_EQ(h.FileType, "PO");
  EXPECT_EQ(h.HeaderLength, 50);
  EXPECT_EQ(h.Version, "015a");
  EXPECT_EQ(h.FoldedLength, 20);
  EXPECT_EQ(h.CheckCharacters, 3);
  EXPECT_EQ(h.NodeSize, 37);
  EXPECT_EQ(h.TextLength, 26);
  EXPECT_EQ(h.Segments[0].Kind, 1);
  EXPECT_EQ(h.Segments[0].Width, 2);
  EXPECT_EQ(h.Segments[0].Position, 22);
  EXPECT_EQ(h.Segments[1].Kind, 0);
  EXPECT_EQ(h.Segments[1].Position, 23);
  EXPECT_EQ(h.RecordLength, 392);
  EXPECT_EQ(h.Reserved, 0x1234);
  EXPECT_EQ(h.KeyMode, tKeyMode::Checked);
  EXPECT_TRUE(HeaderIsValid(h));
  // Overwriting the image proves that PackHeader rebuilds these bytes from the fields and does not
  // just keep the old ones. Byte 27 is skipped because no field would restore it.
  for (size_t i = 0; i < 44; ++i)
    if (i != 27) h.Image[i] = 0xEE;  // every byte the fields own
  PackHeader(h);
  EXPECT_EQ(h.Image, im);
}

TEST(IndexHeader, HeaderLengthRules) {
  struct {
    const char* name;
    // The character '0' is 48 and a blank is 32, so both are plain lengths too. Only a second byte
    // of '0' or higher turns the 48 into an old 32-byte header.
    uint8_t b26, b27;
    int64_t fileSize;
    int length;
  } cases[] = {
      {"byte 26 zero reads as 50", 0, 0, 100, 50},
      {"\"0\" then \"0\" is an old 32-byte header", '0', '0', 100, 32},
      {"\"0\" then a higher byte is old too", '0', 'A', 100, 32},
      {"a blank is 32", ' ', 0, 100, 32},
      {"a 40-byte file whose byte 26 is 50 reads 32", 50, 0, 40, 32},
      {"\"0\" before a byte below \"0\" is 48", '0', ' ', 100, 48},
  };
  for (const auto& c : cases) {
    tIndexHeader h;
    h.Image[26] = c.b26;
    h.Image[27] = c.b27;
    EXPECT_EQ(HeaderLength(h, c.fileSize), c.length) << c.name;
  }
  tIndexHeader cleared = ClearedHeader();
  EXPECT_EQ(cleared.HeaderLength, 50);
  // The character '2' is 50, the header length itself.
  EXPECT_EQ(cleared.Image[26], '2');
}

TEST(IndexHeader, OldHeaderReadsItsTailAsZeroAndIsWrittenBackWithABlank) {
  auto im = CurrentImage();
  // The bytes from 32 on still hold the record length 392 and key mode 3, so the zeros expected
  // below show that a 32-byte header's tail is ignored, not that it was empty.
  im[26] = '0';
  im[27] = '0';
  tIndexHeader h = FromImage(im);
  EXPECT_EQ(h.HeaderLength, 32);
  EXPECT_EQ(h.NodeOverhead, 12);
  EXPECT_EQ(h.KeyMode, tKeyMode::None);
  EXPECT_EQ(h.RecordLength, 0);
  for (auto& s : h.Segments) EXPECT_EQ(s.Position, 0);
  PackHeader(h);
  EXPECT_EQ(h.Image[26], ' ');
  // Unpacking the packed image again shows that the blank alone, being 32, keeps the short length,
  // with the key count intact.
  tIndexHeader again = FromImage(h.Image);
  EXPECT_EQ(again.HeaderLength, 32);
  EXPECT_EQ(again.NumberOfKeys, 3);
}

TEST(IndexHeader, AFortyEightByteHeaderStaysFortyEight) {
  auto im = CurrentImage();
  im[26] = '0';
  // A zero byte is below '0', so the 48 in byte 26 is taken as a length.
  im[27] = 0;
  tIndexHeader h = FromImage(im);
  ASSERT_EQ(h.HeaderLength, 48);
  PackHeader(h);  // written as 48 bytes, and the nodes stay behind them
  EXPECT_EQ(h.HeaderLength, 48);
  EXPECT_EQ(FromImage(h.Image).HeaderLength, 48);
}

TEST(IndexHeader, DerivedKeyModes) {
  struct {
    uint8_t b32;
    int32_t keys;
    tKeyMode mode;
  } cases[] = {
      {0, 5, tKeyMode::None},         {10, 5, tKeyMode::Plain},   {32, 0, tKeyMode::Plain},
      {0x75, 5, tKeyMode::Folded},    {0x75, 0, tKeyMode::Checked},
  };
  for (const auto& c : cases) {
    auto im = CurrentImage();
    // A zero in byte 43 means no mode is stored, so it is derived from byte 32 and the key count.
    // For example 0x75 is 21 + 3 * 32: with keys in the file it reads as folded, without them as
    // checked.
    im[43] = 0;
    im[32] = c.b32;
    for (int i = 34; i < 39; ++i) im[static_cast<size_t>(i)] = 0;
    PutInt32LE(&im[0], c.keys);
    EXPECT_EQ(FromImage(im).KeyMode, c.mode) << int(c.b32) << " keys " << c.keys;
  }
  auto im = CurrentImage();
  im[43] = 7;  // 4 and above read as checked
  EXPECT_EQ(FromImage(im).KeyMode, tKeyMode::Checked);
  // Written back, the mode goes to byte 43 by its own number.
  for (auto [mode, byte] : {std::pair{tKeyMode::Plain, 1}, {tKeyMode::Folded, 2}, {tKeyMode::Checked, 3},
                            {tKeyMode::None, 0}}) {
    tIndexHeader h = FromImage(CurrentImage());
    h.KeyMode = mode;
    PackHeader(h);
    EXPECT_EQ(h.Image[43], byte);
  }
}

TEST(IndexHeader, RecordSizeOfTwoBlanksIsNotRecorded) {
  auto im = CurrentImage();
  // Two blanks read as the number 8224, which counts as no length at all, just as 0 does.
  PutUInt16LE(&im[39], 0x2020);
  tIndexHeader h = FromImage(im);
  EXPECT_FALSE(RecordLengthRecorded(h.RecordLength));
  EXPECT_EQ(EffectiveRecordLength(h), 0);
  EXPECT_FALSE(RecordLengthRecorded(0));
  EXPECT_TRUE(RecordLengthRecorded(392));
}

TEST(IndexHeader, DamagedHeadersAreRefused) {
  struct {
    const char* name;
    // Each function damages a valid image in one respect. A node size of 25 + 90 = 115 exceeds
    // 100, and a tree top of 60 falls between the nodes at 50 and 87.
    void (*damage)(std::array<uint8_t, 50>&);
  } cases[] = {
      {"header length 64", [](auto& im) { im[26] = 64; }},
      {"header length 20", [](auto& im) { im[26] = 20; }},
      {"key size 0 with keys", [](auto& im) { im[10] = 0; }},
      {"count above key size", [](auto& im) { im[10] = 3 | (5 << 5); }},
      {"node of more than 100 bytes", [](auto& im) { im[33] = 90; }},
      {"node overhead below 12", [](auto& im) { im[33] = 8; }},
      {"negative key count", [](auto& im) { PutInt32LE(&im[0], -1); }},
      {"tree top inside the header", [](auto& im) { PutInt32LE(&im[4], 10); }},
      {"tree top between nodes", [](auto& im) { PutInt32LE(&im[4], 60); }},
      {"negative last data location", [](auto& im) { PutInt32LE(&im[12], -5); }},
      {"segment beyond the key", [](auto& im) { im[36] = 30; }},
      {"folded length beyond the key", [](auto& im) {
         im[10] = 10;
         // Segments at 22 and 23 would lie beyond a 10-byte key, so they are cleared to leave the
         // folded length of 31 as the damage meant here.
         im[34] = im[35] = 0;
         im[32] = 31 | (3 << 5);
       }},
  };
  for (const auto& c : cases) {
    auto im = CurrentImage();
    c.damage(im);
    std::string why;
    EXPECT_FALSE(HeaderIsValid(FromImage(im), &why)) << c.name;
    // A refusal must also give its reason.
    EXPECT_FALSE(why.empty()) << c.name;
  }
  // An empty file may still have no key size (the file manager sets it with the first key).
  auto im = CurrentImage();
  // The tree top and both last locations keep their values from CurrentImage; with no keys and no
  // deleted ones they do not make the header invalid.
  PutInt32LE(&im[0], 0);
  PutInt16LE(&im[8], 0);
  im[10] = 0;
  std::memset(&im[32], 0, 7);
  im[43] = 0;
  EXPECT_TRUE(HeaderIsValid(FromImage(im)));
}

TEST(IndexHeader, VersionsCompareAsBytes) {
  // The third byte decides, '4' before '5', although 'z' is above 'a'.
  EXPECT_LT(CompareVersions("014z", "015a"), 0);
  EXPECT_GT(CompareVersions("014t", "014l"), 0);
  EXPECT_EQ(CompareVersions("000a", "000a"), 0);
  EXPECT_GT(CompareVersions("014z", "0149"), 0);
}

// The text fields of a packed header are their texts blank-padded or cut
// to the field, and nothing beside them moves.
TEST(IndexHeader, TextFieldsArePaddedOrCutToTheirWidth) {
  struct tCase {
    const char* marker;
    const char* type;
    const char* version;
    const char* bytes20to31;  // bytes 20-31 with byte 26 shown as '#', 27 as '$'
  };
  const tCase cases[] = {
      {".IDX", "PO", "015a", ".IDXPO#$015a"}, {"", "", "", "      #$    "},
      {".I", "P", "01", ".I  P #$01  "},      {".IDXEXTRA", "POX", "015ab", ".IDXPO#$015a"},
  };
  for (const tCase& c : cases) {
    tIndexHeader h = FromImage(CurrentImage());
    h.KeyFileMarker = c.marker;
    h.FileType = c.type;
    h.Version = c.version;
    PackHeader(h);
    // The length is given because the fields have no terminating zero.
    std::string got(reinterpret_cast<const char*>(&h.Image[20]), 12);
    got[6] = '#';
    got[7] = '$';
    EXPECT_EQ(got, c.bytes20to31) << c.marker << "|" << c.type << "|" << c.version;
    EXPECT_EQ(h.Image[26], 50);
    EXPECT_EQ(h.Image[27], CurrentImage()[27]);
    // The last key location ends at byte 19 and the folding byte is 32, so these two are the
    // direct neighbours of the text fields.
    EXPECT_EQ(GetInt32LE(&h.Image[16]), 161);
    EXPECT_EQ(h.Image[32], 116);
  }
}

// The key segments are packed into bytes 34-38 as SegmentByte gives them:
// every byte read back packs to itself, and fields out of their range keep
// only the bits the byte has room for.
TEST(IndexHeader, KeySegmentsPackAsTheirBytes) {
  for (int b = 0; b < 256; ++b) {
    tIndexHeader h = FromImage(CurrentImage());
    // The step of 37 gives the five segments different bytes for each b, wrapping at 256, so a
    // segment packed into the wrong place is noticed.
    for (size_t i = 0; i < 5; ++i) h.Segments[i] = SegmentFromByte(static_cast<uint8_t>(b + 37 * static_cast<int>(i)));
    PackHeader(h);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(h.Image[34 + i], static_cast<uint8_t>(b + 37 * static_cast<int>(i))) << b << " segment " << i;
      EXPECT_EQ(h.Image[34 + i], SegmentByte(h.Segments[i]));
    }
  }
  // Kind keeps its low two bits and position its low five: {7, 3, 40} becomes kind 3 and position
  // 8. Bit 5 is set for width 2, and widths 0, 1 and 3 leave it clear.
  const tKeySegment odd[] = {{7, 3, 40}, {4, 2, 32}, {255, 0, 255}, {3, 1, 31}, {0, 2, 0}};
  tIndexHeader h = FromImage(CurrentImage());
  for (size_t i = 0; i < 5; ++i) h.Segments[i] = odd[i];
  PackHeader(h);
  const uint8_t expected[] = {0xC0 | 8, 0x20, 0xC0 | 31, 0xC0 | 31, 0x20};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(h.Image[34 + i], expected[i]) << "segment " << i;
    EXPECT_EQ(h.Image[34 + i], SegmentByte(odd[i])) << "segment " << i;
  }
}
