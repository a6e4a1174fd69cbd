// The in-force record writers against records written by an independent
// generator straight from the byte tables (tests/files/inforcegen.py), and the
// dump tool's text of those records against reviewed golden texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "files/dcrecord.h"
#include "files/porecord.h"
#include "files/rerecord.h"
#include "files/rirecord.h"
#include "inforce_images.h"
#include "support/test_util.h"

using inforcetest::FirstDifference;

namespace {

// Runs the generator anew for each test into a folder of its own. The values in the functions
// below must agree with those in the script: a change on one side alone makes the byte comparisons
// fail.
class InforceGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tests/files/inforcegen.py"), dir.path()});
    // A fatal failure in SetUp keeps the test body from running, so a missing script or
    // interpreter shows as this error and not as empty records.
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::string File(const std::string& name) { return vttest::ReadFile(dir / (name + ".bin")); }
  vttest::TempDir dir;
};

// Reads the first two characters of cls, so it needs a text of at least two, such as "4B".
tDisabilityRecord DisabilityOf(const char* cls, uint8_t p1, uint8_t p2, uint16_t elim, uint8_t kinds) {
  tDisabilityPacked p;
  p.OccupationClass = {cls[0], cls[1]};
  p.BenefitPeriod1 = p1;
  p.BenefitPeriod2 = p2;
  p.EliminationPeriod = elim;
  tDisabilityRecord r;
  Disability.FromPackedWithKinds(r, p, 1, kinds);
  return r;
}

tPODecodedValues POValues() {
  tPODecodedValues v;
  // Ten characters and 15 blanks fill the 25-byte current key; the old form below uses the ten
  // characters alone.
  v.Key.StoredKey = "POL0000001" + std::string(15, ' ');
  v.Number25 = 123456;
  v.Number29 = -7;
  v.Number33 = 300;
  v.Number35 = -2;
  v.Number37 = 77;
  v.Status[0] = 10;
  v.Status[1] = 3;
  v.Byte41 = 1;
  v.Byte42 = 2;
  v.Byte43 = 3;
  v.Byte44 = 0x44;
  v.YearOffset = -3;
  v.CodeCharacter = 'S';
  v.ValueV = 17;
  v.SexCode = 'F';
  v.ClassLetter = 'P';
  v.Byte52 = 9;
  v.Flag1 = 1;
  v.Flag3 = 1;
  v.Flag4 = 1;
  v.Value53 = 2;
  v.Flag54 = 1;
  v.Number55 = 555;
  v.Byte57 = 57;
  v.Name = {"JOHN", "Q", "SMITH", "JR"};
  v.FullName = "SMITH JR, JOHN Q";
  v.Number109 = 109;
  v.Date1 = 20030105;
  v.Date2 = 19991231;
  v.Date3 = 20100228;
  v.Date4 = 20200101;
  // Month and day are zero here, so this is no calendar date; the test expects the number back
  // unchanged.
  v.Date5 = 18000000;
  v.Block60.Code = '0';
  v.Disability = DisabilityOf("4B", 24, 65, 90, 128 + 16 * 1 + 4);
  // The same 128 + 16 + 4 = 148 goes into the disability record above and into this byte. The two
  // must be changed together.
  v.DisabilityKindByte = 128 + 16 * 1 + 4;
  v.Byte134 = 1;
  v.Byte135 = 2;
  v.Number136 = -136;
  // Each text is made from the number of its own entry in kPOTextFields, so a text put in another
  // field's place shows in the comparison.
  for (size_t i = 0; i < kPOTextFields.size(); ++i) v.Texts[i] = "T" + std::to_string(kPOTextFields[i].first);
  v.LongText = "LONG TEXT";
  v.Text313 = "TEXT313";
  return v;
}

tPODecodedValues POOldValues() {
  tPODecodedValues v;
  v.Key.StoredKey = "POL0000002";
  v.Number25 = 654321;
  v.Number29 = 8;
  v.Number33 = 18;
  v.Number35 = -20;
  v.Number37 = 22;
  v.Status[0] = 20;
  v.Byte41 = 25;
  v.Byte42 = 26;
  v.Byte43 = 27;
  v.Byte44 = 0x30;
  v.YearOffset = 5;
  // Tied to two fields above: Byte44 less YearOffset, 48 - 5 = 43. The old decoder is expected to
  // give this value back, so the three must be kept in step.
  v.Byte135 = 0x30 - 5;
  v.ValueV = 9;
  v.Disability = DisabilityOf("2C", 5, 10, 30, 128 + 16 * 2 + 2);
  v.DisabilityKindByte = 128 + 16 * 2 + 2;
  v.SexCode = 'U';
  v.CodeCharacter = 'T';
  v.ClassLetter = 'Q';
  v.Byte52 = 0x11;
  v.Value53 = 1;
  v.Flag1 = 1;
  v.Flag2 = 1;
  v.Number55 = -5;
  v.Byte57 = 7;
  v.Name.LastName = "SMITH";
  v.Name.FirstName = "JANE";
  v.FullName = "SMITH, JANE";
  v.Number109 = 1;
  v.Date1 = 20030105;
  v.Date2 = 20040105;
  v.Date3 = 20050105;
  v.Date4 = 20060105;
  v.Block60.Code = '0';
  return v;
}

// One set of values serves both record forms; the branches hold what differs between them. The
// texts at the end are set for the current form alone.
tRIDecodedValues RIValues(bool old) {
  tRIDecodedValues v;
  // The old key is 11 characters and ends in the rider as a digit, '3'. The current one is 10 + 15
  // + 1 = 26 and ends in a byte one above the rider, so 3 stands for rider 2.
  v.Key.StoredKey = old ? "POL00000023" : "POL0000001" + std::string(15, ' ') + "\x03";
  v.Key.RiderNumber = old ? 3 : 2;
  v.Number26 = 26;
  v.Number30 = -30;
  v.Number34 = 34;
  v.Byte36 = 36;
  v.Byte37 = 37;
  v.Byte38 = 38;
  v.Status[0] = old ? 20 : 10;
  v.Byte41 = 41;
  v.Byte42 = 42;
  v.ByteB = 43;
  v.ByteA = old ? 43 : 44;
  if (old) {
    v.Value45 = 2;
    v.Flag1 = 3;
    v.Flag2 = 1;
    v.Flag3 = 2;
    v.Letter = 'N';  // read from the number at 43
  } else {
    v.Value45 = 1;
    v.Flag1 = 1;
    v.Flag3 = 1;
    v.Letter = 'X';
  }
  v.Number46 = 46;
  v.Date50 = 20030105;
  v.Number53 = 53;
  v.Number57 = 250000;
  v.Amount61 = -123456;
  v.Amount65 = -250;
  v.Number67 = 40000;
  v.Amount69 = 99999;
  v.Number73 = -73;
  v.Byte75 = 75;
  v.Amount76 = 12345;
  v.Byte78 = 78;
  v.Amount79 = 2550;
  v.Byte81 = 81;
  v.Codes[1] = 3;
  v.Codes[3] = 2;
  v.Codes[9] = 1;
  v.Codes[2] = 1;
  v.Codes[4] = 2;
  v.Codes[6] = 3;
  if (!old) {
    v.Text84 = "COVERAGE TEXT";
    // Padded to full width: 7 + 38 = 45 characters here, and 7 + 43 = 50 in the next text.
    v.Text134 = "TEXT134" + std::string(38, ' ');
    v.Text179 = "TEXT179" + std::string(43, ' ');
  }
  return v;
}

tREDecodedValues REValues() {
  tREDecodedValues v;
  // 10 + 16 + 1 = 27 bytes. The last byte is 4 for cession 3, and the decoded record must give 3.
  v.Key.StoredKey = "POL0000001" + std::string(16, ' ') + "\x04";
  v.Key.CessionNumber = 3;
  v.CedingCompanyCode = "AB";
  v.TypeLetter1 = 'F';
  v.TypeLetter2 = 'A';
  v.Status[0] = 10;
  v.Status[1] = 1;
  v.Number32 = 32;
  v.Number36 = -36;
  v.Byte40 = 40;
  v.Flag41 = 1;
  v.Value41 = 250;
  v.Date43 = 20030105;
  v.Date47 = 20030131;
  v.RatioSwitch = 1;
  // CededAmount is left unset: with the switch on, the decoder is expected to work it out from
  // this ratio and the coverage number in the context.
  v.CededRatio = 0.25;
  v.Number55 = 55;
  v.Value59 = 2;
  v.Flags59 = {1, 0, 1, 0, 1, 0};
  v.Flag60 = 0;
  v.Value60 = 5;
  v.Amount61 = 2550;
  v.Text63 = "RE TEXT" + std::string(18, ' ');
  v.Date88 = 20101231;
  return v;
}

tDCDecodedValues DCValues() {
  tDCDecodedValues v;
  // 10 + 15 + 3 = 28 bytes. The last three hold C1, C2 and C3: the first and third are one above
  // their values (3 for 2, 1 for 0), while the middle one is 7 as it stands.
  v.StoredKey = "CLM0000001" + std::string(15, ' ') + std::string("\x03\x07\x01", 3);
  v.C1 = 2;
  v.C2 = 7;
  v.C3 = 0;
  v.PolicyNumber = std::string(15, ' ');
  v.KeySuffix.Form1 = v.KeySuffix.Form2 = v.KeySuffix.Form3 = "";
  v.Text28 = "CLAIMANT" + std::string(12, ' ');
  v.Text48 = "CAUSE" + std::string(10, ' ');
  v.Text63 = "ABC";
  v.Text66 = "XY";
  v.Text68 = "Z1";
  v.Text70 = "  ";
  v.Number72 = -72;
  v.Byte74 = 74;
  v.Text75 = "T75 ";
  v.Byte79 = 79;
  v.Number80 = 200;
  v.Number81 = 81;
  v.Number85 = -85;
  v.Number89 = 89;
  v.Number93 = 93;
  v.Number95 = -95;
  v.Number97 = 97;
  v.Text99 = "DESCRIPTION" + std::string(19, ' ');
  // Each comment is padded to 100 characters (13 + 87, 14 + 86), because the test compares the
  // decoded comments whole.
  v.Comments = {"FIRST COMMENT" + std::string(87, ' '), "SECOND COMMENT" + std::string(86, ' '), std::string(100, ' ')};
  v.Numbers429 = {429, 433, 437, 441};
  v.CreationDate = 20150415;
  v.Number449 = 449;
  v.Number453 = -453;
  v.Amounts457 = {-1234, 500000, 0};
  v.Value469 = -7;
  v.Value473 = 12;
  // The runs of numbers from here on differ from slot to slot, so a record shifted by one slot
  // cannot pass: the pairs run from 1000 and -100 to 1004 and -500.
  for (int i = 0; i < 5; ++i) {
    v.PairNumbers[i] = 1000 + i;
    v.PairAmounts[i] = -100 * (i + 1);
  }
  for (int i = 0; i < 6; ++i) v.Numbers517[i] = 517 + i;
  for (int i = 0; i < 8; ++i) v.Amounts541[i] = 10000 * (i + 1);
  v.Flags573 = {1, 0, 0, 1};
  v.Values573 = {1, 0, 0, 0, 0, 3};
  for (int i = 0; i < 6; ++i) v.Names577[i] = "NAME" + std::to_string(i + 1) + std::string(5, ' ');
  return v;
}

}  // namespace

TEST_F(InforceGenerator, PolicyRecords) {
  auto v = POValues();
  tPOCodecContext ctx;
  std::string image;
  ASSERT_TRUE(POEncodeValues(v, image, ctx));
  const std::string expected = File("po");
  // FirstDifference gives -1 when the two strings agree; any other result is a failure.
  EXPECT_EQ(FirstDifference(image, expected), -1);
  tPODecodedValues back;
  // Decodes the generator's bytes and not the image just made, so an error shared by encoder and
  // decoder cannot cancel itself out.
  ASSERT_TRUE(PODecodeValues(expected, back, ctx));
  EXPECT_EQ(back.Disability, v.Disability);
  EXPECT_EQ(back.FullName, v.FullName);
  EXPECT_EQ(back.Texts, v.Texts);
  EXPECT_EQ(back.Date5, 18000000);
  // The field comes back at its full 50 characters: 9 of text and 41 zero bytes, not blanks.
  EXPECT_EQ(back.LongText, std::string("LONG TEXT") + std::string(41, '\0'));

  auto o = POOldValues();
  tPOCodecContext oldCtx;
  oldCtx.Version = "014z";
  image.clear();
  ASSERT_TRUE(POEncodeOldValues(o, image, oldCtx));
  const std::string oldExpected = File("poold");
  EXPECT_EQ(FirstDifference(image, oldExpected), -1);
  // back still holds the current record here. Its ValueV was 17, so the check for 9 below also
  // shows that the old decoder replaces it.
  ASSERT_TRUE(PODecodeOldValues(oldExpected, back, oldCtx));
  EXPECT_EQ(back.Disability, o.Disability);
  EXPECT_EQ(back.ValueV, 9);
  EXPECT_EQ(back.Byte135, o.Byte135);
  EXPECT_EQ(back.CodeCharacter, 'T');
}

TEST_F(InforceGenerator, CoverageRecords) {
  for (bool old : {false, true}) {
    auto v = RIValues(old);
    tRICodecContext ctx;
    // The version alone selects the old form; without it the context's default gives the current
    // one.
    if (old) ctx.Version = "014r";
    std::string image;
    ASSERT_TRUE(RIEncodeRecord(v, image, ctx));
    const std::string expected = File(old ? "riold" : "ri");
    EXPECT_EQ(FirstDifference(image, expected), -1) << (old ? "old" : "current");
    tRIDecodedValues back;
    ASSERT_TRUE(RIDecodeRecord(expected, back, ctx));
    EXPECT_EQ(back.Key.RiderNumber, v.Key.RiderNumber);
    EXPECT_EQ(back.Flag1, v.Flag1);
    EXPECT_EQ(back.Flag3, v.Flag3);
    EXPECT_EQ(back.Letter, v.Letter);
    EXPECT_EQ(back.Codes, v.Codes);
    EXPECT_EQ(back.Amount61, -123456);
  }
}

TEST_F(InforceGenerator, CessionRecords) {
  auto v = REValues();
  tRECodecContext ctx;
  // The ceded amount depends on a number of the coverage, which the cession record is not given in
  // its values: 0.25 * 250000 = 62500, as checked below.
  ctx.CoverageNumber57 = 250000;
  std::string image;
  ASSERT_TRUE(REEncodeRecord(v, image, ctx));
  const std::string expected = File("re");
  EXPECT_EQ(FirstDifference(image, expected), -1);
  tREDecodedValues back;
  ASSERT_TRUE(REDecodeRecord(expected, back, ctx));
  EXPECT_EQ(back.CededAmount, 62500);
  EXPECT_EQ(back.Key.CessionNumber, 3);
  EXPECT_EQ(back.Flags59, v.Flags59);
}

TEST_F(InforceGenerator, ClaimRecords) {
  auto v = DCValues();
  tDCCodecContext ctx;
  std::string image;
  ASSERT_TRUE(DCEncodeValues(v, image, ctx));
  const std::string expected = File("dc");
  EXPECT_EQ(FirstDifference(image, expected), -1);
  tDCDecodedValues back;
  ASSERT_TRUE(DCDecodeValues(expected, back, ctx));
  EXPECT_EQ(back.C1, 2);
  EXPECT_EQ(back.C2, 7);
  EXPECT_EQ(back.C3, 0);
  EXPECT_EQ(back.Comments, v.Comments);
  // The values asked for 20150415, yet this date comes back: the image equals the generator's
  // bytes, and in those the decoder finds no 2015 date.
  EXPECT_EQ(back.CreationDate, 19000101);  // this record was never stamped
}

TEST_F(InforceGenerator, DumpTexts) {
  struct {
    const char* file;
    std::vector<std::string> options;
  } cases[] = {
      {"po", {"--raw", "--type", "PO"}},
      {"poold", {"--raw", "--type", "PO", "--version", "014z"}},
      {"ri", {"--raw", "--type", "RI"}},
      {"riold", {"--raw", "--type", "RI", "--version", "014r"}},
      {"re", {"--raw", "--type", "RE"}},
      {"dc", {"--raw", "--type", "DC"}},
  };
  // The options go ahead of the file name. The old forms need their version spelled out; the
  // current ones pass none. Unlike the in-force file tests, this one just reads its goldens and
  // cannot rewrite them.
  for (auto& c : cases) {
    std::vector<std::string> argv = {vttest::BinPath("vtinforcedump")};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(dir / (std::string(c.file) + ".bin"));
    auto r = vttest::Run(argv);
    ASSERT_EQ(r.exitCode, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out, vttest::ReadFile(vttest::SourcePath(std::string("tests/data/inforce/") + c.file + ".txt")))
        << c.file;
  }
}
