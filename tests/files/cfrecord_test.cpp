// The configuration record: flag words by polarity, multi-bit codes, texts
// and templates, encoding back into the image, and the options the chosen
// record hands on. Images are built here byte by byte from the record layout,
// not through the record class.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

#include "core/globals.h"
#include "core/names.h"
#include "core/settings_guard.h"
#include "core/valueoptions.h"
#include "files/cfrecord.h"
#include "files/disability.h"

namespace {

// The decoded flags of every flag word, written as the record layout lists
// them: "c" marks a flag that is true when its bit is clear.
struct LayoutWord {
  // Byte offset of the word in the record image.
  uint16_t offset;
  int width;
  // Bit numbers separated by blanks. A bit missing here gives no flag: word 73 stops at bit 7
  // because bits 8 and 9 together hold BusinessType.
  const char* bits;
};
// The expected layout, kept apart from the class's own table CFBitFields so that the two check
// each other. A flag added to the class or given another polarity has to be changed here as well.
const LayoutWord kLayout[] = {
    {52, 2, "15 14 13 12 11 10 9 8 7c 6 5 4c 3c 2 1 0c"},
    {54, 2, "15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0"},
    {56, 2, "15 14 13 12c 11c 10 9 8 7c 6c 5 4c 3 2 1 0"},
    {60, 2, "7 6 5 4c"},
    {62, 1, "7 6 5"},
    {63, 2, "4c 3 0c"},
    {65, 2, "7 6c 5 4"},
    {67, 2, "4 3 2 1 0"},
    {69, 2, "2 1 0c"},
    {71, 2, "8 7 6c 5 4 3 2 1 0"},
    {73, 2, "7 6 5 4 3 2 1 0"},
    {75, 2, "9 8 7 6 5 4 3 2 1 0"},
    {77, 2, "15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0"},
    {79, 2, "15 14c 11 9 8 7 6 5 4 3 2 1 0c"},
    {81, 1, "4 3 2 1 0c"},
    {83, 2, "15c 14 13 12 10 9 8 6 5 4 1c 0"},
    {85, 2, "10c 9 8 7 6 5 4"},
    {800, 2, "13 12 9 8 7 6 5 4"},
    {825, 2, "3 2 1 0"},
};

// One flag of kLayout taken apart: the word it lives in, its bit, and whether a clear bit means
// true.
struct LayoutFlag {
  uint16_t word;
  int width;
  int bit;
  bool trueWhenClear;
};

// Turns the texts of kLayout into single flags. The token "7c" of word 52 loses its "c" and
// becomes bit 7 with trueWhenClear set; "15" becomes bit 15 with it unset.
std::vector<LayoutFlag> LayoutFlags() {
  std::vector<LayoutFlag> flags;
  for (const LayoutWord& w : kLayout) {
    std::istringstream in(w.bits);
    std::string token;
    while (in >> token) {
      bool clear = token.back() == 'c';
      if (clear) token.pop_back();
      flags.push_back({w.offset, w.width, std::stoi(token), clear});
    }
  }
  return flags;
}

// Tells whether a bit is a flag by the layout. 83.2 is not, as bits 2 and 3 of that word form
// Code83.
bool Listed(uint16_t word, int bit) {
  for (const LayoutFlag& f : LayoutFlags())
    if (f.word == word && f.bit == bit) return true;
  return false;
}

// A blank record with every flag word and byte zero.
std::string BlankImage() {
  // The length is that of a whole record, so Decode returns true for it. The flag words must be
  // zeroed afterwards: a blank is 0x20 and would leave bit 5 of each byte set.
  std::string image(2500, ' ');
  for (const LayoutWord& w : kLayout)
    for (int i = 0; i < w.width; ++i) image[w.offset + i] = 0;
  // Single bytes that kLayout does not cover; left blank they would decode as 32 instead of 0.
  for (int o : {58, 59, 82, 575, 812, 813, 814, 815, 816, 817, 818, 819, 824}) image[o] = 0;
  return image;
}

// Stores the low byte first: 0x4000 at 79 puts 0x00 at 79 and 0x40 at 80. With width 1 the high
// byte of the value is dropped.
void PutWord(std::string& image, uint16_t offset, int width, uint16_t value) {
  image[offset] = static_cast<char>(value & 0xFF);
  if (width == 2) image[offset + 1] = static_cast<char>(value >> 8);
}
// The inverse of PutWord. The casts to unsigned char keep a byte of 0x80 or more from being
// sign-extended into the upper bits.
uint16_t GetWord(const std::string& image, uint16_t offset, int width) {
  uint16_t v = static_cast<unsigned char>(image[offset]);
  if (width == 2) v |= static_cast<uint16_t>(static_cast<unsigned char>(image[offset + 1]) << 8);
  return v;
}
// Pads with blanks or cuts to exactly the field width, so the image keeps its length and the
// following fields stay at their offsets.
void PutCfText(std::string& image, size_t offset, size_t width, const std::string& text) {
  image.replace(offset, width, (text + std::string(width, ' ')).substr(0, width));
}

// The working flag of (word, bit), writable, through the class's table.
uint8_t& WorkingFlag(tCFCalculatedType& calc, uint16_t word, int bit) {
  // Rows without Flags describe two-bit values and are passed over. The reference returned points
  // into calc, so assigning to it changes the working record.
  for (const tCFBitField& f : CFBitFields())
    if (f.Offset == word && f.Bit == bit && f.Flags) return (calc.*f.Flags).Bit[bit];
  ADD_FAILURE() << "no row for " << word << "." << bit;
  // Static, so that the reference returned after a failed search still refers to a living object.
  static uint8_t dummy;
  return dummy;
}

// Sets the globals the path templates are expanded with. CFKey gets a value that no image here
// contains, so a decode that touched it would show.
class CFRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    MasterDirectory = "/srv/suite/";
    CompanyCode = "AB";
    CFKey = "OLDKEY      ";
  }
  vttest::SettingsGuard guard;
  // A separate object for the decode and encode tests. The options test works on the global CF
  // instead, because ApplyCFOptions takes its switches from there.
  tCFClass cf;
};

}  // namespace

// Each listed flag alone: with its bit clear the flag has its "clear" value,
// with the bit set the other one; no other flag moves. Bits the layout does
// not list never give a flag.
TEST_F(CFRecord, EveryFlagFollowsItsBitWithItsPolarity) {
  const std::string blank = BlankImage();
  ASSERT_TRUE(cf.Decode(blank));
  const tCFCalculatedType base = cf.Calc;
  for (const LayoutFlag& f : LayoutFlags()) {
    SCOPED_TRACE(std::to_string(f.word) + "." + std::to_string(f.bit));
    // With every flag word zero, a flag is true exactly when it is marked "c".
    EXPECT_EQ(base.Flag(f.word, f.bit), f.trueWhenClear);
  }
  for (const LayoutWord& w : kLayout) {
    for (int bit = 0; bit < 8 * w.width; ++bit) {
      SCOPED_TRACE(std::to_string(w.offset) + "." + std::to_string(bit));
      std::string image = blank;
      // One bit at a time over the full width, unlisted bits included: 8 passes for a one-byte
      // word, 16 for the others.
      PutWord(image, w.offset, w.width, static_cast<uint16_t>(1u << bit));
      cf.Decode(image);
      for (const LayoutFlag& f : LayoutFlags()) {
        const bool thisOne = f.word == w.offset && f.bit == bit;
        // For the image with only 52.7 set, flag 52.7 must turn false, since it is true when
        // clear, and each other flag must keep the value it had for the blank image.
        EXPECT_EQ(cf.Calc.Flag(f.word, f.bit), thisOne ? !f.trueWhenClear : f.trueWhenClear)
            << "flag " << f.word << "." << f.bit;
      }
      // The bit is set in this image and must still read as false; 73.8, for example, counts only
      // towards BusinessType.
      if (!Listed(w.offset, bit)) {
        EXPECT_FALSE(cf.Calc.Flag(w.offset, bit));
      }
    }
  }
}

// One record with chosen bits in every flag word decodes to the switches
// the layout gives and encodes back to the same bytes.
TEST_F(CFRecord, ChosenBitsInEveryWordDecodeAndEncodeBack) {
  std::string image = BlankImage();
  // A fixed seed gives the same words on each run, so a failure can be repeated.
  std::mt19937 rng(20240229);
  std::map<uint16_t, uint16_t> words;
  for (const LayoutWord& w : kLayout) {
    // The words are masked to their width because they are compared below with the decoded copies;
    // Byte81 could not equal a value above 0xFF.
    uint16_t v = static_cast<uint16_t>(rng() & (w.width == 1 ? 0xFFu : 0xFFFFu));
    words[w.offset] = v;
    PutWord(image, w.offset, w.width, v);
  }
  ASSERT_TRUE(cf.Decode(image));
  for (const LayoutFlag& f : LayoutFlags()) {
    const bool set = (words[f.word] >> f.bit) & 1u;
    EXPECT_EQ(cf.Calc.Flag(f.word, f.bit), f.trueWhenClear ? !set : set) << f.word << "." << f.bit;
  }
  EXPECT_EQ(cf.Calc.Word52, words[52]);
  EXPECT_EQ(cf.Calc.Word54, words[54]);
  EXPECT_EQ(cf.Calc.Word77, words[77]);
  EXPECT_EQ(cf.Calc.Word83, words[83]);
  EXPECT_EQ(cf.Calc.Word800, words[800]);
  EXPECT_EQ(cf.Calc.Word825, words[825]);
  EXPECT_EQ(cf.Calc.Word56, words[56]);
  EXPECT_EQ(cf.Calc.Word79, words[79]);
  EXPECT_EQ(cf.Calc.Word63, words[63]);
  EXPECT_EQ(cf.Calc.Word73, words[73]);
  EXPECT_EQ(cf.Calc.Byte81, words[81]);
  // Bits 8 and 9 form the number: a word of 0x0390 gives 3.
  EXPECT_EQ(cf.Calc.BusinessType, (words[73] >> 8) & 3);
  EXPECT_EQ(cf.Calc.Flag800Extra, 0);

  std::string out;
  EXPECT_TRUE(cf.Encode(out));
  // The random words also set bits that no flag stands for, such as bits 0 to 3 of word 60. They
  // must come back too, so encoding has to start from the stored record and not from the flags
  // alone.
  EXPECT_EQ(out, image);
}

TEST_F(CFRecord, NamedSwitchesReadTheirBits) {
  struct Case {
    const char* name;
    uint16_t word;
    int width;
    uint16_t value;
    // A pointer to the accessor, so that one loop can call each of them on the decoded record.
    bool (tCFCalculatedType::*get)() const;
    bool expected;
  };
  // CleanNames (79.14) and SOAWritersFlag (81.0) are true when their bit is clear, which is why
  // the set bit expects false for them.
  const Case cases[] = {
      {"TestMode", 73, 2, 0x80, &tCFCalculatedType::TestMode, true},
      {"Trace", 73, 2, 0x40, &tCFCalculatedType::Trace, true},
      {"Minimized", 73, 2, 0x20, &tCFCalculatedType::Minimized, true},
      {"TurboMode", 73, 2, 0x10, &tCFCalculatedType::TurboMode, true},
      {"DisplayMemoryMode", 73, 2, 0x08, &tCFCalculatedType::DisplayMemoryMode, true},
      {"UnlimitedLog", 73, 2, 0x04, &tCFCalculatedType::UnlimitedLog, true},
      {"StartMaximized", 73, 2, 0x02, &tCFCalculatedType::StartMaximized, true},
      {"StatusAgreementCheck", 52, 2, 0x4000, &tCFCalculatedType::StatusAgreementCheck, true},
      {"AssumedBusiness", 54, 2, 0x0008, &tCFCalculatedType::AssumedBusiness, true},
      {"DisabilityPeriodsInYears", 77, 2, 0x4000, &tCFCalculatedType::DisabilityPeriodsInYears, true},
      {"CleanNames set bit", 79, 2, 0x4000, &tCFCalculatedType::CleanNames, false},
      {"CleanNames clear bit", 79, 2, 0x0000, &tCFCalculatedType::CleanNames, true},
      {"SOAWritersFlag set bit", 81, 1, 0x01, &tCFCalculatedType::SOAWritersFlag, false},
      {"PlainMinusSign", 81, 1, 0x02, &tCFCalculatedType::PlainMinusSign, true},
      {"ConversionTakesFileVersion", 81, 1, 0x08, &tCFCalculatedType::ConversionTakesFileVersion, true},
      {"ZeroPaddedNumbers", 81, 1, 0x10, &tCFCalculatedType::ZeroPaddedNumbers, true},
      {"FourWayCodesAsDigits", 800, 2, 0x0200, &tCFCalculatedType::FourWayCodesAsDigits, true},
      {"RateTablesKeepDecimals", 825, 2, 0x0002, &tCFCalculatedType::RateTablesKeepDecimals, true},
      {"RateTablesKeepDecimals clear", 825, 2, 0x0000, &tCFCalculatedType::RateTablesKeepDecimals, false},
  };
  for (const Case& c : cases) {
    // A new blank image for each case, so no bit of the case before is left in it.
    std::string image = BlankImage();
    PutWord(image, c.word, c.width, c.value);
    cf.Decode(image);
    EXPECT_EQ((cf.Calc.*c.get)(), c.expected) << c.name;
  }
}

// The two-bit values and codes.
TEST_F(CFRecord, MultiBitValuesAndCodes) {
  struct Case {
    uint16_t word;
    // The lower of the two bits; the stored value is shifted left by this much.
    int low;
    uint8_t tCFCalculatedType::*target;
    std::array<uint8_t, 4> byStoredBits;  // decoded value for stored 00, 01, 10, 11
  };
  using T = tCFCalculatedType;
  // Four-entry lists in plain order are numbers stored as they are. The codes differ: Code83 reads
  // 11 as 0, Code85 reads 11 as 4, and Code800 swaps 01 and 10.
  const Case cases[] = {
      {73, 8, &T::BusinessType, {0, 1, 2, 3}}, {79, 12, &T::Value79, {0, 1, 2, 3}},
      {83, 2, &T::Code83, {0, 1, 2, 0}},       {85, 0, &T::Code85, {0, 1, 2, 4}},
      {85, 2, &T::Value85, {0, 1, 2, 3}},      {800, 0, &T::Value800Low, {0, 1, 2, 3}},
      {800, 2, &T::Code800, {0, 2, 1, 3}},     {800, 10, &T::Value800Mid, {0, 1, 2, 3}},
      {800, 14, &T::Value800High, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    for (unsigned stored = 0; stored < 4; ++stored) {
      std::string image = BlankImage();
      // Stored 3 at bit 14 gives 0xC000, which still fits the word.
      PutWord(image, c.word, 2, static_cast<uint16_t>(stored << c.low));
      cf.Decode(image);
      EXPECT_EQ(cf.Calc.*c.target, c.byStoredBits[stored]) << c.word << " bits " << c.low << " stored " << stored;
      EXPECT_EQ(cf.Calc.Flag800Extra, 0);
      std::string out;
      EXPECT_TRUE(cf.Encode(out));
      // Code83 decodes both 00 and 11 to 0, yet 11 must come back as 11. A value that was not
      // changed therefore has to keep its stored bits; rebuilding them from the 0 would write 00.
      EXPECT_EQ(out, image);
    }
  }
}

// Changing one working flag and encoding changes exactly its bit, with the
// polarity of the decode; decoding the result gives the new value.
TEST_F(CFRecord, EncodeWritesEachChangedFlagIntoItsBit) {
  std::mt19937 rng(7);
  std::string image = BlankImage();
  for (const LayoutWord& w : kLayout) PutWord(image, w.offset, w.width, static_cast<uint16_t>(rng()));
  for (const LayoutFlag& f : LayoutFlags()) {
    SCOPED_TRACE(std::to_string(f.word) + "." + std::to_string(f.bit));
    // Decoding again on each pass undoes the change made for the flag before, so exactly one flag
    // differs when Encode runs.
    cf.Decode(image);
    // A reference into cf.Calc: the assignment below is the change that Encode has to find.
    uint8_t& flag = WorkingFlag(cf.Calc, f.word, f.bit);
    const uint8_t wanted = flag ? 0 : 1;
    flag = wanted;
    std::string out;
    ASSERT_TRUE(cf.Encode(out));
    const uint16_t before = GetWord(image, f.word, f.width), after = GetWord(out, f.word, f.width);
    // The exclusive or leaves the bits that differ. For bit 7 it must be 0x80 alone, whatever else
    // the random word holds.
    EXPECT_EQ(before ^ after, 1u << f.bit);
    // For a flag that is true when clear, wanted 0 means the bit must now be set; for the others,
    // wanted 1 does.
    EXPECT_EQ(((after >> f.bit) & 1u) != 0, f.trueWhenClear ? wanted == 0 : wanted == 1);
    for (size_t i = 0; i < image.size(); ++i) {
      if (i != f.word && i != size_t(f.word) + 1) {
        // An assertion here ends the test at the first wrong byte, where an expectation could
        // report thousands of them.
        ASSERT_EQ(out[i], image[i]) << "byte " << i;
      }
    }
    tCFClass again;
    again.Decode(out);
    // A fresh object decodes the output, so the value cannot be one left over in cf.
    EXPECT_EQ(again.Calc.Flag(f.word, f.bit), wanted == 1);
  }
}

TEST_F(CFRecord, EncodeWritesCodesAndRefusesValuesWithoutStoredForm) {
  using T = tCFCalculatedType;
  struct Case {
    uint16_t word;
    int low;
    uint8_t T::*target;
    uint8_t value;
    int storedBits;  // -1: refused
  };
  // Codes are written through the inverse of their decoding: Code85 value 4 is stored as 11, and
  // Code800 value 1 as 10. Values that no stored pair decodes to are refused: 3 for Code83 and
  // Code85, and 4 for a plain two-bit number.
  const Case cases[] = {
      {83, 2, &T::Code83, 1, 1},   {83, 2, &T::Code83, 2, 2},   {83, 2, &T::Code83, 3, -1},
      {85, 0, &T::Code85, 4, 3},   {85, 0, &T::Code85, 3, -1},  {85, 0, &T::Code85, 2, 2},
      {800, 2, &T::Code800, 1, 2}, {800, 2, &T::Code800, 2, 1}, {800, 2, &T::Code800, 3, 3},
      {73, 8, &T::BusinessType, 3, 3}, {73, 8, &T::BusinessType, 4, -1}, {800, 14, &T::Value800High, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.word) + " bits " + std::to_string(c.low) + " value " + std::to_string(c.value));
    const std::string image = BlankImage();
    cf.Decode(image);
    cf.Calc.*c.target = c.value;
    std::string out;
    std::vector<std::string> problems;
    const bool ok = cf.Encode(out, &problems);
    // A refused value makes Encode return false and adds one problem, but the image is still
    // produced, with the old bits in that field.
    if (c.storedBits < 0) {
      EXPECT_FALSE(ok);
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(out, image);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(GetWord(out, c.word, 2), c.storedBits << c.low);
    }
  }
  // A flag other than 0 or 1 has no bit form either.
  cf.Decode(BlankImage());
  // Flags are held as bytes, so a value of 2 can be assigned; Encode has to reject it instead of
  // taking it for true.
  cf.Calc.F52.Bit[2] = 2;
  std::vector<std::string> problems;
  std::string out;
  EXPECT_FALSE(cf.Encode(out, &problems));
  EXPECT_EQ(out, BlankImage());
  ASSERT_EQ(problems.size(), 1u);
  // The problem text must name the word and bit, so that the field can be found.
  EXPECT_NE(problems[0].find("52.2"), std::string::npos);
}

// Word copies: a changed copy writes its whole word; a changed flag of the
// same word is written on top of it.
TEST_F(CFRecord, EncodeWritesChangedWordCopiesUnderChangedFlags) {
  cf.Decode(BlankImage());
  cf.Calc.Word73 = 0x0390;  // TestMode, TurboMode, business type 3
  std::string out;
  ASSERT_TRUE(cf.Encode(out));
  // The flags in F73 are still 0 here, as decoded. Being unchanged, they must not pull the bits of
  // the new word back to 0.
  EXPECT_EQ(GetWord(out, 73, 2), 0x0390);

  std::string turbo = BlankImage();
  PutWord(turbo, 73, 2, 0x0010);
  cf.Decode(turbo);
  // Traced: stored 0x0010, the copy makes it 0x0090, flag 4 going from 1 to 0 clears 0x10, and
  // flag 2 going from 0 to 1 adds 0x04, which gives 0x0084. Flag 7 still holds its decoded 0, but
  // as it was not changed the 0x80 of the copy stays.
  cf.Calc.Word73 = 0x0090;
  cf.Calc.F73.Bit[4] = 0;  // TurboMode off wins over the copy
  cf.Calc.F73.Bit[2] = 1;
  ASSERT_TRUE(cf.Encode(out));
  EXPECT_EQ(GetWord(out, 73, 2), 0x0084);

  cf.Decode(BlankImage());
  // Sets bits 0 to 4. Flag 81.0 still holds true, meaning a clear bit, but it is unchanged, so the
  // copy decides.
  cf.Calc.Byte81 = 0x1F;
  ASSERT_TRUE(cf.Encode(out));
  EXPECT_EQ(GetWord(out, 81, 1), 0x1F);

  cf.Decode(BlankImage());
  cf.Calc.Word52 = 0x10000;  // wider than the stored word
  std::vector<std::string> problems;
  EXPECT_FALSE(cf.Encode(out, &problems));
  // The refused copy leaves the stored word at 0.
  EXPECT_EQ(GetWord(out, 52, 2), 0);
}

TEST_F(CFRecord, TextsAndBytesDecodeFromTheirOffsets) {
  std::string image = BlankImage();
  PutCfText(image, 0, 12, "PROD");
  PutCfText(image, 12, 40, "Prod uction");
  // Character 4 is the gap in "Prod uction" and character 39 the last of the field, so one NUL
  // lies inside the text and one at its end.
  image[12 + 4] = '\0';
  image[12 + 39] = '\0';
  PutCfText(image, 87, 40, "DATA\\");
  PutCfText(image, 127, 40, "SYS\\");
  PutCfText(image, 167, 80, "120;4711;");
  // The tab is part of the stored field and is followed by blanks, so the decoding has to strip
  // both kinds from the end.
  PutCfText(image, 247, 40, "MARKER.DAT\t");
  PutCfText(image, 287, 40, "ekRE@@TX@@.DAT");
  // The last byte is above 0x7F. It has to survive the trimming, which it would not if it were
  // compared as a negative char.
  PutCfText(image, 327, 40, "TX??MMYY.\xFD");
  PutCfText(image, 407, 40, "TEXT407");
  PutCfText(image, 447, 40, "Quarterly");
  PutCfText(image, 487, 40, "Statement MMYY");
  PutCfText(image, 527, 40, "SORTIT");
  PutCfText(image, 567, 8, "DIRCODE1");
  image[575] = 9;
  PutCfText(image, 576, 8, "XX??");
  PutCfText(image, 584, 4, "CAD$");
  PutCfText(image, 588, 12, "BoF");
  PutCfText(image, 600, 40, "COMMISSION");
  PutCfText(image, 640, 40, "CAPACITY.DAT");
  PutCfText(image, 680, 40, "TEXT680");
  PutCfText(image, 760, 40, "TEXT760");
  // The length is given because a plain literal would end at the NUL and store only "AB".
  PutCfText(image, 802, 10, std::string("AB\0CD", 5));
  // Eight different values in a row, so two fields read from each other's offset would show.
  for (int i = 0; i < 8; ++i) image[812 + i] = static_cast<char>(i + 1);
  image[824] = 42;
  PutCfText(image, 2473, 27, std::string("abc\x01\x02stamp", 10));

  cf.Decode(image);
  const tCFCalculatedType& c = cf.Calc;
  EXPECT_EQ(c.Key, "PROD        ");
  // The description keeps its full width: 11 characters, 28 blanks and the blank made from the
  // last NUL are 40.
  EXPECT_EQ(c.Description, "Prod uction" + std::string(28, ' ') + " ");
  EXPECT_EQ(cf.Record.substr(12, 40), c.Description);  // the record holds blanks as well
  EXPECT_EQ(c.DataRoot, "DATA\\");
  EXPECT_EQ(c.SystemDirectory, "SYS\\");
  EXPECT_EQ(c.SuppressedMessages, "120;4711;");
  EXPECT_EQ(c.MarkerFileName, "MARKER.DAT");  // trailing control character removed
  // Only the first "@@" is replaced; the second one stays in the name.
  EXPECT_EQ(c.TXDatabaseTemplate, "vtRE[RR]TX@@.DAT");
  EXPECT_EQ(c.TransactionTemplate, "TX??MMYY.\xFD");
  EXPECT_EQ(c.Text407, "TEXT407");
  EXPECT_EQ(c.RunModeText, "Quarterly");
  EXPECT_EQ(c.StatementHeader, "Statement MMYY");
  EXPECT_EQ(c.SortProgram, "SORTIT");
  EXPECT_EQ(c.DirectoryCode, "DIRCODE1");
  EXPECT_EQ(c.Byte575, 9);
  EXPECT_EQ(c.SystemCode, "XX??");
  EXPECT_EQ(c.Currency, "CAD$");
  EXPECT_EQ(c.SOAFileTemplate, "BoF");
  EXPECT_EQ(c.CommissionText, "COMMISSION");
  EXPECT_EQ(c.CapacityFileName, "CAPACITY.DAT");
  EXPECT_EQ(c.Text680, "TEXT680");
  EXPECT_EQ(c.Text760, "TEXT760");
  // Kept at its full 10 characters with the NUL turned into a blank, while texts such as
  // SystemCode lose their trailing blanks.
  EXPECT_EQ(c.ConvertedPrefix, "AB CD     ");
  EXPECT_EQ(cf.Record.substr(802, 10), "AB CD     ");
  EXPECT_EQ(c.TXDatabaseVersion, 1);
  EXPECT_EQ(c.TransactionFileVersion, 2);
  EXPECT_EQ(c.ValuationWriterFormat, 3);
  EXPECT_EQ(c.ValuationFileVersion, 4);
  EXPECT_EQ(c.Byte816, 5);
  EXPECT_EQ(c.Byte817, 6);
  EXPECT_EQ(c.Byte818, 7);
  EXPECT_EQ(c.Byte819, 8);
  EXPECT_EQ(c.Byte824, 42);
  // The stamp is taken over byte for byte, control characters and padding included.
  EXPECT_EQ(c.ChangeStamp, image.substr(2473, 27));
  EXPECT_EQ(c.DataPath, "/srv/suite/");  // empty template: the master directory

  // The used block.
  EXPECT_EQ(cf.Used.DirectoryCode, "DIRCODE1");
  EXPECT_EQ(cf.Used.Text[kCFUsedMarkerFile], "MARKER.DAT");
  EXPECT_EQ(cf.Used.Text[kCFUsedRegionPath], c.RegionPath);
  EXPECT_EQ(cf.Used.Text[kCFUsedTXDatabaseTemplate], "vtRE[RR]TX@@.DAT");
  EXPECT_EQ(cf.Used.Text[kCFUsedTransactionTemplate], "TX??MMYY.\xFD");
  EXPECT_EQ(cf.Used.Text[kCFUsedTXDatabaseName], "");
  EXPECT_EQ(cf.Used.Text[kCFUsedText407], "TEXT407");
  EXPECT_EQ(cf.Used.Text[kCFUsedStatementHeader], "Statement MMYY");
  EXPECT_EQ(cf.Used.Text[kCFUsedDataPath], "/srv/suite/");

  // Decoding then encoding gives the image back but for the NULs, now blanks.
  std::string expected = image;
  // The two NULs of the description and the one at 802 + 2. The tab in the marker name stays,
  // because an unchanged text is not written again in its trimmed form.
  expected[12 + 4] = expected[12 + 39] = expected[804] = ' ';
  std::string out;
  EXPECT_TRUE(cf.Encode(out));
  EXPECT_EQ(out, expected);
}

// The transaction database template: the first "@@" becomes "[RR]" and a
// leading "ek" in any case becomes "vt".
TEST_F(CFRecord, TransactionDatabaseTemplateRewrites) {
  struct Case {
    const char* stored;
    const char* decoded;
  };
  // "XEK" does not begin with "ek" and keeps its letters, and "E" is too short to match. In the
  // last case 36 characters and "[RR]" make 40, so the "XY" behind them is cut off.
  const Case cases[] = {
      {"ekRE@@.DAT", "vtRE[RR].DAT"},
      {"EKXX", "vtXX"},
      {"Ek@@@@", "vt[RR]@@"},
      {"XEK@@", "XEK[RR]"},
      {"E", "E"},
      {"", ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@@XY", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789[RR]"},
  };
  for (const Case& c : cases) {
    std::string image = BlankImage();
    PutCfText(image, 287, 40, c.stored);
    cf.Decode(image);
    EXPECT_EQ(cf.Calc.TXDatabaseTemplate, c.decoded) << c.stored;
    EXPECT_EQ(cf.Used.Text[kCFUsedTXDatabaseTemplate], c.decoded) << c.stored;
    std::string out;
    cf.Encode(out);
    EXPECT_EQ(out.substr(287, 40), image.substr(287, 40)) << "an unchanged template keeps its stored form";
  }
}

// The data directory template (367) and the path template (720).
TEST_F(CFRecord, DataDirectoryTemplates) {
  struct Case {
    const char* stored;
    const char* dataPath;
  };
  // [CC] becomes the company code in either case of letters, [CF] the key of the record itself
  // without its blanks, and [RR] stays for later. A path with a drive or a leading slash stands
  // alone; others are put behind the master directory. There ".." takes away DATA together with
  // the separator before it, which leaves "/srv/suite\OUT\".
  const Case cases[] = {
      {"", "/srv/suite/"},
      {"C:\\DATA\\[CC]\\[RR]\\   ", "C:\\DATA\\AB\\[RR]\\"},
      {"c:\\data\\[cc]\\", "c:\\data\\AB\\"},
      {"DATA\\..\\OUT\\", "/srv/suite\\OUT\\"},
      {"/abs/[CC]/", "/abs/AB/"},
      {"out/[CF]/", "/srv/suite/out/PROD/"},
  };
  for (const Case& c : cases) {
    std::string image = BlankImage();
    PutCfText(image, 0, 12, "PROD");
    PutCfText(image, 367, 40, c.stored);
    PutCfText(image, 720, 40, c.stored);
    cf.Decode(image);
    EXPECT_EQ(cf.Calc.DataPath, c.dataPath) << c.stored;
    EXPECT_EQ(cf.Used.Text[kCFUsedDataPath], c.dataPath) << c.stored;
    // The same template is stored at 720, so the two results may differ only by the cut to 40
    // characters.
    EXPECT_EQ(cf.Calc.RegionPath, std::string(c.dataPath).substr(0, 40)) << c.stored;
    EXPECT_EQ(CFKey, "OLDKEY      ") << "decoding leaves the selected key alone";
  }
  // The path template is cut to 40 characters, the data path is not.
  MasterDirectory = "/a/very/long/master/directory/of/the/suite/";
  std::string image = BlankImage();
  PutCfText(image, 367, 40, "DATA/");
  PutCfText(image, 720, 40, "DATA/");
  cf.Decode(image);
  // The master directory has 43 characters, so this path has 48. The cut to 40 below ends inside
  // the directory name and loses "DATA/" altogether.
  EXPECT_EQ(cf.Calc.DataPath, "/a/very/long/master/directory/of/the/suite/DATA/");
  EXPECT_EQ(cf.Calc.RegionPath, cf.Calc.DataPath.substr(0, 40));
  std::string out;
  EXPECT_TRUE(cf.Encode(out));
  EXPECT_EQ(out.substr(367, 40), image.substr(367, 40)) << "an unchanged template is not replaced by its expansion";
  // A changed data path is written as it stands.
  cf.Calc.DataPath = "[CC]/NEW/";
  EXPECT_TRUE(cf.Encode(out));
  // The placeholder is stored unexpanded and the rest of the field is filled with blanks.
  EXPECT_EQ(out.substr(367, 40), (std::string("[CC]/NEW/") + std::string(40, ' ')).substr(0, 40));
}

TEST_F(CFRecord, EncodeWritesChangedTextsAndRefusesTooLongOnes) {
  cf.Decode(BlankImage());
  // Shorter than its field: Encode has to pad it with blanks to 12 characters.
  cf.Calc.Key = "TEST";
  cf.Calc.SystemCode = "XX";
  cf.Calc.Currency = "USD0";
  cf.Calc.ConvertedPrefix = "PFX";
  cf.Calc.TransactionFileVersion = 3;
  std::string out;
  ASSERT_TRUE(cf.Encode(out));
  EXPECT_EQ(out.substr(0, 12), "TEST        ");
  EXPECT_EQ(out.substr(576, 8), "XX      ");
  EXPECT_EQ(out.substr(584, 4), "USD0");
  EXPECT_EQ(out.substr(802, 10), "PFX       ");
  EXPECT_EQ(out[813], 3);

  cf.Decode(BlankImage());
  cf.Calc.Currency = "DOLLAR";
  // Refused although it is short: the stamp covers 27 bytes and is not padded as the texts above
  // are.
  cf.Calc.ChangeStamp = "short";
  std::vector<std::string> problems;
  EXPECT_FALSE(cf.Encode(out, &problems));
  EXPECT_EQ(problems.size(), 2u);
  // Both fields keep their stored bytes when their new values are refused.
  EXPECT_EQ(out, BlankImage());
}

// SetRunModeText writes over the first characters and leaves the rest of the field, so "Q" on
// "Annual run text" gives "Qnnual run text". Record and Calc must both show the result.
TEST_F(CFRecord, RunModeTextIsOverwrittenFromItsStart) {
  std::string image = BlankImage();
  PutCfText(image, 447, 40, "Annual run text");
  cf.Decode(image);
  cf.SetRunModeText("Q");
  EXPECT_EQ(cf.Record.substr(447, 40), (std::string("Qnnual run text") + std::string(40, ' ')).substr(0, 40));
  EXPECT_EQ(cf.Calc.RunModeText, "Qnnual run text");
  // Sixty characters for a field of 40: writing has to stop at byte 486, or it would run into the
  // statement header at 487.
  cf.SetRunModeText(std::string(60, 'M'));
  EXPECT_EQ(cf.Record.substr(447, 40), std::string(40, 'M'));
  EXPECT_EQ(cf.Record.substr(487, 1), " ") << "the next field is not touched";
  std::string out;
  EXPECT_TRUE(cf.Encode(out));
  // The new text must reach the encoded image without a further change to Calc.
  EXPECT_EQ(out.substr(447, 40), std::string(40, 'M'));
}

// False reports the wrong length only; the record is decoded all the same. A caller that ignores
// the result works on an image filled up with blanks or cut to 2500 bytes.
TEST_F(CFRecord, ImagesOfAnotherLengthArePaddedOrCut) {
  EXPECT_FALSE(cf.Decode("SHORT"));
  EXPECT_EQ(cf.Record.size(), 2500u);
  EXPECT_EQ(cf.Calc.Key, "SHORT       ");
  EXPECT_FALSE(cf.Decode(std::string(3000, 'x')));
  EXPECT_EQ(cf.Record.size(), 2500u);
}

// Random images decode and encode to the same bytes, but for the NUL bytes
// of the description and of the converted-statement prefix, which the
// decoding turns into blanks. Decoding the result gives the same values.
TEST_F(CFRecord, RandomImagesRoundTrip) {
  std::mt19937 rng(1234);
  // The distribution runs over int because the standard does not allow it for char types. Its
  // mapping is left to the library, so the images can differ from one standard library to another
  // despite the fixed seed.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 300; ++n) {
    std::string image(2500, ' ');
    for (char& ch : image) ch = static_cast<char>(byte(rng));
    // Every third image gets a template, since random bytes would hardly ever form one. n = 3
    // takes the drive path, n = 0 the relative one.
    if (n % 3 == 0)  // texts that look like templates
      PutCfText(image, 367, 40, n % 2 ? "X:\\[cc]\\" : "[CC]/[rr]/@@");
    std::string expected = image;
    // The 40 bytes from 12 and the 10 bytes from 802; NULs elsewhere must come back as NULs.
    for (size_t i : {size_t(12), size_t(802)})
      for (size_t k = i; k < i + (i == 12 ? 40 : 10); ++k)
        if (expected[k] == '\0') expected[k] = ' ';
    ASSERT_TRUE(cf.Decode(image));
    const tCFCalculatedType first = cf.Calc;
    std::string out;
    ASSERT_TRUE(cf.Encode(out));
    ASSERT_EQ(out, expected) << "image " << n;
    tCFClass again;
    again.Decode(out);
    // The blanks now stored in place of NULs decode to the same texts, so the whole decoded record
    // can be compared.
    ASSERT_EQ(again.Calc, first) << "image " << n;
  }
}

// Random changes of the working flags and values survive encoding and
// decoding.
TEST_F(CFRecord, RandomWorkingValuesRoundTrip) {
  std::mt19937 rng(99);
  for (int n = 0; n < 200; ++n) {
    std::string image(2500, ' ');
    for (char& ch : image) ch = static_cast<char>(rng());
    cf.Decode(image);
    for (const tCFBitField& f : CFBitFields()) {
      // About half of the rows keep their decoded value, so changed and unchanged fields meet
      // within the same word.
      if (rng() % 2) continue;
      if (f.Flags) {
        (cf.Calc.*f.Flags).Bit[f.Bit] = rng() % 2;
      } else {
        // The values that have a stored form under each rule; a 3 for kCode83 or kCode85 would
        // make Encode refuse the record. A rule missing here makes at() throw, so a new one needs
        // its own entry.
        static const std::map<tCFBitRule, std::vector<uint8_t>> allowed = {
            {tCFBitRule::kValue, {0, 1, 2, 3}},
            {tCFBitRule::kCode83, {0, 1, 2}},
            {tCFBitRule::kCode85, {0, 1, 2, 4}},
            {tCFBitRule::kCode800, {0, 1, 2, 3}}};
        const auto& values = allowed.at(f.Rule);
        cf.Calc.*f.Value = values[rng() % values.size()];
      }
    }
    const tCFCalculatedType wanted = cf.Calc;
    std::string out;
    ASSERT_TRUE(cf.Encode(out));
    tCFClass again;
    again.Decode(out);
    // Compared field by field, not as a whole: the word copies in wanted still hold the old bits,
    // while those in again come from the new image.
    for (const tCFBitField& f : CFBitFields()) {
      const uint8_t want = f.Flags ? (wanted.*f.Flags).Bit[f.Bit] : wanted.*f.Value;
      const uint8_t got = f.Flags ? (again.Calc.*f.Flags).Bit[f.Bit] : again.Calc.*f.Value;
      ASSERT_EQ(got, want) << "image " << n << " field " << f.Offset << "." << int(f.Bit);
    }
  }
}

// Decoding changes nothing outside the record object; choosing the record
// hands its switches on, and the last chosen record's switches stay while
// other records are read.
TEST_F(CFRecord, OptionsFollowTheChosenRecordOnly) {
  // This test works on the global options and puts them back at its end. It uses only
  // expectations, since a failed assertion would return before that and leave them changed.
  const tValueOptions savedValues = ValueOptions;
  const tTextOptions savedText = TextOptions;
  const tDisabilityOptions savedDisability = DisabilityOptions;
  const tCFRateOptions savedRate = CFRateOptions;
  // Known defaults to start from: the checks after Decode rely on PlainMinusSign and CleanNames
  // being false and on 2 decimals.
  ValueOptions = tValueOptions();
  TextOptions = tTextOptions();
  DisabilityOptions = tDisabilityOptions();
  CFRateOptions = tCFRateOptions();

  std::string chosen = BlankImage();
  PutCfText(chosen, 0, 12, "CHOSEN");
  PutWord(chosen, 81, 1, 0x02);       // plain minus sign
  PutWord(chosen, 800, 2, 0x0200);    // four-way codes as digits
  PutWord(chosen, 79, 2, 0x0000);     // clean names (true when clear)
  PutWord(chosen, 77, 2, 0x4000);     // disability periods in years
  PutWord(chosen, 825, 2, 0x0000);    // 825.1 clear: rate decimals 0

  // The record asks for the opposite of those defaults, so an option set by the decoding alone
  // would be noticed.
  CF.Decode(chosen);
  EXPECT_FALSE(ValueOptions.PlainMinusSign);
  EXPECT_FALSE(TextOptions.CleanNames);
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 2);
  EXPECT_EQ(CFKey, "OLDKEY      ");

  // It takes no record: what counts is whatever CF decoded last, here CHOSEN.
  ApplyCFOptions();
  EXPECT_TRUE(ValueOptions.PlainMinusSign);
  EXPECT_TRUE(ValueOptions.FourWayCodesAsDigits);
  EXPECT_TRUE(TextOptions.CleanNames);
  EXPECT_TRUE(DisabilityOptions.PeriodsInYears);
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 0);
  EXPECT_EQ(CFKey, "CHOSEN      ");

  // Walking the other records of the file (a choice list) changes nothing.
  std::string other = BlankImage();
  PutCfText(other, 0, 12, "OTHER");
  PutWord(other, 79, 2, 0x4000);
  PutWord(other, 825, 2, 0x0002);
  CF.Decode(other);
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 0);
  EXPECT_TRUE(TextOptions.CleanNames);
  EXPECT_EQ(CFKey, "CHOSEN      ");

  // Choosing it does.
  ApplyCFOptions();
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 2);
  EXPECT_FALSE(TextOptions.CleanNames);
  // OTHER has word 81 at zero, so the option must go back to false; switches are replaced and do
  // not add up over the records chosen.
  EXPECT_FALSE(ValueOptions.PlainMinusSign);
  EXPECT_EQ(CFKey, "OTHER       ");

  // Loaders of the folders above run after the record's own options.
  static int runs = 0;
  static std::string keySeen;
  // The plus turns the lambda into a plain function pointer. Such a function cannot capture, so it
  // reports through the two statics, which also outlive the test.
  auto loader = +[] {
    ++runs;
    keySeen = CFKey;
  };
  AddCFOptionsLoader(loader);
  // Adding the same function again must not register it twice, as the single run counted below
  // shows.
  AddCFOptionsLoader(loader);
  ApplyCFOptions();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(keySeen, "OTHER       ");

  // A run's loaders run after those while the run holds them, each on its
  // own state, and no more once the run is over; one may end its own scope.
  {
    std::vector<std::string> order;
    std::string first, second;
    {
      tCFOptionsLoaderScope a([&] { order.push_back("a"); first = CFKey; });
      // A scope without a function: it must be passed over when the loaders run, not called.
      auto b = std::make_unique<tCFOptionsLoaderScope>(nullptr);
      // Declared before it is filled, so that the lambda can capture the pointer and reset it.
      std::unique_ptr<tCFOptionsLoaderScope> c;
      c = std::make_unique<tCFOptionsLoaderScope>([&] {
        order.push_back("c");
        second = CFKey;
        // Ends the scope while its own function is still running, so ApplyCFOptions must cope with
        // its list shrinking during the walk. It comes last because the captures may be gone
        // afterwards.
        c.reset();
      });
      ApplyCFOptions();
      EXPECT_EQ(runs, 2);
      EXPECT_EQ((std::vector<std::string>{"a", "c"}), order);
      EXPECT_EQ(first, "OTHER       ");
      EXPECT_EQ(second, "OTHER       ");
      EXPECT_EQ(c, nullptr);
      ApplyCFOptions();
      // The second call finds only the first scope left and adds one more "a".
      EXPECT_EQ((std::vector<std::string>{"a", "c", "a"}), order);
    }
    ApplyCFOptions();
    // The block has ended the remaining scope, so this call adds nothing. The plain loader still
    // runs: once before the block, twice inside it and once here make 4.
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(runs, 4);
  }

  ValueOptions = savedValues;
  TextOptions = savedText;
  DisabilityOptions = savedDisability;
  CFRateOptions = savedRate;
}

TEST(CFHelpers, BitIsSetAndPackCFText) {
  EXPECT_TRUE(BitIsSet(0x8000, 15));
  EXPECT_FALSE(BitIsSet(0x8000, 14));
  EXPECT_TRUE(BitIsSet(0x0001, 0));
  // A bit number beyond the 16-bit word gives false, even with every bit of it set.
  EXPECT_FALSE(BitIsSet(0xFFFF, 16));
  // PackCFText fills exactly the given width and adds no terminating NUL, so the strings below are
  // built with an explicit length.
  char field[8];
  PackCFText("ABC", field, 6);
  EXPECT_EQ(std::string(field, 6), "ABC   ");
  PackCFText("ABCDEFGH", field, 6);
  EXPECT_EQ(std::string(field, 6), "ABCDEF");
}
