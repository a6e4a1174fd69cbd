// In-force files made as the file manager makes them (an empty file with its
// ".idx" key file, then records written by key), their records written by
// the in-force encoders: read back through the engine they decode to the
// values written, and the dump tool's text matches the reviewed goldens.
//
// VT_WRITE_GOLDEN=1 rewrites the goldens in tests/data/inforce/.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/fieldcodecs.h"
#include "core/globals.h"
#include "files/dcrecord.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "files/porecord.h"
#include "files/rerecord.h"
#include "files/rirecord.h"
#include "support/test_util.h"

namespace {

// CurrDir is a global shared with the rest of the process. The guard takes its value on
// construction, before SetUp changes it, and puts it back when the fixture is destroyed, so one
// test's folder does not leak into the next.
struct CurrDirGuard {
  CurrDirGuard() : saved(CurrDir) {}
  ~CurrDirGuard() { CurrDir = saved; }
  std::string saved;
};

// Gives exactly n characters: "C1000" padded to 21 gets 16 blanks, and a longer text loses its
// end. The key texts below rely on this, as their later parts stand at fixed places.
std::string Pad(const std::string& s, size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  return r;
}

// Key texts of the default layouts: the policy number in 21 characters, the
// 5-bit number in two digits, the insured's count letter, then the rider
// ("%*d") and cession ("%.*d") numbers where the layout has them.
std::string POKeyText(const std::string& policy) { return Pad(policy, 21) + " 0" + " " + "  "; }
// The rider is filled with blanks to two places, so the text is 21 + 2 + 1 + 2 + 2 = 28
// characters, which EncodeKey turns into the 26-byte RI key.
std::string RIKeyText(const std::string& policy, int rider) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%2d", rider);
  return Pad(policy, 21) + " 0" + " " + "  " + buf;
}
// Here both numbers are filled with zeros, unlike the rider of the RI text: rider 1, cession 2
// gives "0102", and the whole text has 30 characters for a 27-byte key.
std::string REKeyText(const std::string& policy, int rider, int cession) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2d%.2d", rider, cession);
  return Pad(policy, 21) + " 0" + " " + "  " + buf;
}

class InforceFiles : public ::testing::Test {
 protected:
  // Make hands the engine only a relative folder such as "cur/", while the tests open the files by
  // their full path. Both meet only while CurrDir is the temporary folder with its closing slash.
  void SetUp() override { CurrDir = dir.path() + "/"; }

  // Creates an empty file of `type` in folder `sub` and writes the records.
  void Make(const std::string& sub, const std::string& type, uint8_t keyLength, uint16_t recordLength,
            const std::string& version, const std::vector<std::string>& records) {
    // The -p lets a second Make in the same folder pass, as with RI and then RE in "cur". A failed
    // ASSERT here leaves only this helper; the calling test runs on.
    ASSERT_EQ(std::system(("mkdir -p '" + dir.path() + "/" + sub + "'").c_str()), 0);
    tIdxFile data, keys;
    tIndexHeader header;
    ASSERT_TRUE(CreateEmptyExternalFile(data, keys, header, type, sub + "/", keyLength, recordLength, version, ""));
    // The key is the first keyLength bytes of the record itself. The loop works on a copy, so the
    // caller's images stay as encoded and can be compared with what is read back.
    for (std::string record : records)
      ASSERT_TRUE(WriteRecord(record.substr(0, keyLength), 0, keyLength, nullptr, record, keys, data, header,
                              recordLength));
  }

  // Opens a made file and reads the record of `storedKey`.
  std::string Read(const std::string& path, const std::string& storedKey, tIndexHeader& header) {
    // The header is filled from the file, and the search uses its KeySize, so a key length stored
    // wrongly at creation would show up here too.
    tIdxFile data, keys;
    EXPECT_TRUE(OpenIndexedFile(path, path + ".idx", path, false, true, keys, data, header));
    std::string record;
    // Found is state of the shared engine, so it is checked straight after this search, before
    // another call can change it. A miss marks the test failed, but the record is still returned.
    FindAndReadData(storedKey, header.KeySize, nullptr, record, keys, data, header);
    EXPECT_TRUE(IndexEngine.Found) << path;
    return record;
  }

  void CompareDump(const std::string& path, const std::string& golden) {
    auto r = vttest::Run({vttest::BinPath("vtinforcedump"), path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string goldenPath = vttest::SourcePath("tests/data/inforce/" + golden);
    // The golden is written before it is read below, so in a rewriting run the comparison holds by
    // itself and proves nothing about the text.
    if (const char* w = std::getenv("VT_WRITE_GOLDEN"); w && std::string(w) == "1") vttest::WriteFile(goldenPath, r.out);
    EXPECT_EQ(r.out, vttest::ReadFile(goldenPath)) << golden;
  }

  // Declared ahead of guard because members are destroyed in reverse order: CurrDir is put back
  // first, then the temporary folder object goes.
  vttest::TempDir dir;
  CurrDirGuard guard;
};

// Builds in memory the layout for a key of this type, so that a test can encode keys before the
// file exists. The arguments must match those given to Make, or the keys would not fit the file's
// own layout.
tIndexHeader HeaderOf(const std::string& type, uint8_t keyLength, uint16_t recordLength, const std::string& version) {
  tIndexHeader h = ClearedHeader();
  h.KeySize = keyLength;
  h.KeySizeLessCount = keyLength;
  h.Version = version;
  SetDefaultKeyLayout(h, ExternalFileKindOf(type), recordLength);
  return h;
}

tPODecodedValues Policy(const std::string& policy, uint8_t status, int32_t date1, const char* last) {
  tPODecodedValues v;
  v.Key.PolicyNumber = policy;
  v.Status[0] = status;
  v.ValueV = 3;
  v.SexCode = 'F';
  v.ClassLetter = 'S';
  v.Name.FirstName = "MARY";
  v.Name.LastName = last;
  v.Date1 = date1;
  // Dates are numbers of the form yyyymmdd, so adding 10000 moves the year by one: 20030105
  // becomes 20040105.
  v.Date2 = date1 + 10000;
  v.Date4 = 20240101;
  v.Block60.Code = 'K';
  v.Block60.Value = 9;
  v.Texts[0] = "PLAN " + policy;
  tDisabilityPacked p;
  p.OccupationClass = {'3', 'A'};
  p.BenefitPeriod1 = 24;
  p.BenefitPeriod2 = 65;
  p.EliminationPeriod = 90;
  Disability.FromPackedWithKinds(v.Disability, p, 1, 128 + 16 * 1 + 4);
  return v;
}

}  // namespace

TEST_F(InforceFiles, PolicyFile) {
  const tIndexHeader h = HeaderOf("PO", 25, 392, "015a");
  // Policy sets no stored key, so the encoder gets it from MakeKey, which uses the policy number
  // alone. Both functions hold h by reference; h must outlive keys and ctx.
  tKeyServices keys;
  keys.MakeKey = [&h](const tInforceKey& k) { return EncodeKey(POKeyText(k.PolicyNumber), h); };
  keys.SplitKey = [&h](tInforceKey& k) { k.KeyText = DecodeKey(k.StoredKey, h); };
  tPOCodecContext ctx;
  ctx.Keys = &keys;
  std::vector<tPODecodedValues> values = {Policy("C1000", 10, 20030105, "SMITH"), Policy("A2000", 65, 0, "JONES"),
                                          Policy("B3000", 20, 19991231, "BROWN")};
  std::vector<std::string> records;
  for (auto& v : values) {
    std::string image;
    ASSERT_TRUE(POEncodeValues(v, image, ctx));
    records.push_back(image);
  }
  Make("cur", "PO", 25, 392, "015a", records);

  const std::string path = dir.path() + "/cur/PO";
  // The records went in as C, A, B, not in key order, so finding each one by key also checks that
  // the index placed them rightly. The bytes are compared before decoding.
  for (size_t i = 0; i < values.size(); ++i) {
    tIndexHeader header;
    const std::string record = Read(path, records[i].substr(0, 25), header);
    EXPECT_EQ(record, records[i]);
    tPODecodedValues back;
    ASSERT_TRUE(PODecodeValues(record, back, ctx));
    EXPECT_EQ(back.Name.LastName, values[i].Name.LastName);
    EXPECT_EQ(back.Disability, values[i].Disability);
    // SplitKey above fills only KeyText, which is padded with blanks, so the first five characters
    // are compared; all three policy numbers are five long.
    EXPECT_EQ(back.Key.KeyText.substr(0, 5), values[i].Key.PolicyNumber);
  }
  CompareDump(path, "file_po.txt");
}

TEST_F(InforceFiles, OldPolicyFile) {
  tPOCodecContext ctx;
  ctx.Version = "014z";
  std::vector<std::string> records;
  for (const char* policy : {"OLD0000002", "OLD0000001"}) {
    tPODecodedValues v = Policy(policy, 10, 20000101, "OLDNAME");
    tKeySuffix suffix;
    // This context has no key services, so the key is supplied ready made. The ten-character
    // policy number fills the ten-byte key exactly.
    v.Key.StoredKey = PackKeyFlags(policy, suffix, false, true);  // the old form, reversed
    std::string image;
    ASSERT_TRUE(POEncodeOldValues(v, image, ctx));
    records.push_back(image);
  }
  Make("old", "PO", 10, 120, "014z", records);
  CompareDump(dir.path() + "/old/PO", "file_poold.txt");
}

TEST_F(InforceFiles, CoverageAndCessionFiles) {
  const tIndexHeader ri = HeaderOf("RI", 26, 258, "015a");
  const tIndexHeader re = HeaderOf("RE", 27, 212, "015a");
  std::vector<std::string> coverages, cessions;
  // Two riders with two cessions each give two coverage records and four cession records, each
  // list in rising key order.
  for (int rider = 1; rider <= 2; ++rider) {
    tRIDecodedValues v;
    v.Key.StoredKey = EncodeKey(RIKeyText("C1000", rider), ri);
    v.Status[0] = 10;
    v.Number57 = 100000 * rider;
    v.Amount61 = 12345 * rider;
    v.Amount76 = 2550;
    v.Letter = rider == 1 ? 'L' : 'X';
    v.Flag1 = 1;
    v.Codes[1] = 2;
    v.Text84 = "COVERAGE " + std::to_string(rider);
    v.Date50 = 20030105;
    tRICodecContext ctx;
    ctx.KeyLength = 26;
    std::string image;
    ASSERT_TRUE(RIEncodeValues(v, image, ctx));
    coverages.push_back(image);
    for (int cession = 1; cession <= 2; ++cession) {
      tREDecodedValues c;
      c.Key.StoredKey = EncodeKey(REKeyText("C1000", rider, cession), re);
      c.CedingCompanyCode = "AB";
      c.TypeLetter1 = 'A';
      c.TypeLetter2 = 'F';
      c.Status[0] = 10;
      c.Flag41 = 1;
      c.Value41 = 100;
      c.Date43 = 20030105;
      c.Date47 = 20030105;
      // Both cessions carry the same ratio and amount, so beyond the cession number only this
      // switch differs between them in the golden.
      c.RatioSwitch = cession == 1;
      c.CededRatio = 0.5;
      c.CededAmount = 40000;
      c.Amount61 = 150;
      c.Text63 = "CESSION";
      tRECodecContext rctx;
      rctx.KeyLength = 27;
      std::string rimage;
      ASSERT_TRUE(REEncodeValues(c, rimage, rctx));
      cessions.push_back(rimage);
    }
  }
  Make("cur", "RI", 26, 258, "015a", coverages);
  Make("cur", "RE", 27, 212, "015a", cessions);
  tIndexHeader header;
  tRIDecodedValues back;
  tRICodecContext ctx;
  // coverages[1] is rider 2. The rider number was never set in the values, so it must come out of
  // the key; the amount is 12345 * 2 = 24690.
  ASSERT_TRUE(RIDecodeValues(Read(dir.path() + "/cur/RI", coverages[1].substr(0, 26), header), back, ctx));
  EXPECT_EQ(back.Key.RiderNumber, 2);
  EXPECT_EQ(back.Amount61, 24690);
  CompareDump(dir.path() + "/cur/RI", "file_ri.txt");
  CompareDump(dir.path() + "/cur/RE", "file_re.txt");
}

TEST_F(InforceFiles, ClaimFile) {
  const tIndexHeader h = HeaderOf("DC", 28, 700, "000a");
  tDCCodecContext ctx = DCCodecContextFor(h);
  // The 28-byte claim key opens out to a text of 31 characters.
  EXPECT_EQ(ctx.KeyLayout.ExpandedLength, 31);
  std::vector<std::string> records;
  for (uint8_t claim = 1; claim <= 3; ++claim) {
    tDCDecodedValues v;
    v.PolicyNumber = "C1000";
    v.C1 = claim;
    v.C2 = '0';
    v.C3 = 0;
    v.Text28 = "CLAIMANT " + std::to_string(claim);
    v.Comments[0] = "FIRST COMMENT";
    v.Amounts457[0] = -1234 * claim;
    v.CreationDate = 20150415;
    v.Flags573 = {1, 0, 0, 0};
    v.Values573 = {0, 0, 0, 0, 0, 3};
    std::string image;
    ASSERT_TRUE(DCEncodeValues(v, image, ctx));
    records.push_back(image);
  }
  Make("cur", "DC", 28, 700, "000a", records);
  tIndexHeader header;
  tDCDecodedValues back;
  // records[2] is claim 3, whose first amount is -1234 * 3 = -3702; this also shows that the sign
  // survives the file.
  ASSERT_TRUE(DCDecodeValues(Read(dir.path() + "/cur/DC", records[2].substr(0, 28), header), back, ctx));
  EXPECT_EQ(back.C1, 3);
  EXPECT_EQ(back.PolicyNumber.substr(0, 5), "C1000");
  EXPECT_EQ(back.Amounts457[0], -3702);
  CompareDump(dir.path() + "/cur/DC", "file_dc.txt");
}
