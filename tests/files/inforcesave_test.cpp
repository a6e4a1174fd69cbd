// In-force files read and saved again keep every key and every value: a
// file of 300 records per kind and version is made (the sample record of
// the independent generator tests/files/inforcegen.py, each copy with its
// own key and status), every record is read, decoded, encoded and written
// into a new file through the key builders of the file objects, and every
// key of the first file must hold the same bytes in the second.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "files/dcrecord.h"
#include "files/idxengine.h"
#include "files/inforcekeys.h"
#include "files/newfiles.h"
#include "files/porecord.h"
#include "files/rerecord.h"
#include "files/rirecord.h"
#include "support/test_util.h"

namespace {

constexpr int kRecords = 300;
constexpr uint8_t kPolicyNumberWidth = 20;

struct tCase {
  std::string kind, version;
  uint8_t keyLength;
  uint16_t recordLength;
  std::string sample;  // the generator's file
};

std::string Policy(int i, bool old) {
  char buf[32];
  std::snprintf(buf, sizeof buf, old ? "P%07d" : "POLICY%06d", i / 3);
  return buf;
}

tKeySuffix SaveSuffix(int i) {
  tKeySuffix s;
  s.KeyByte12 = static_cast<uint8_t>((i * 7) % 20);
  s.KeyByte13 = static_cast<uint8_t>(i % 3 + (i % 5 == 0 ? 4 : 0));
  FormatKeySuffix(s, false);
  return s;
}

class InforceSave : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tests/files/inforcegen.py"), gen.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    savedHook = InforceServices.IsStatus51OrRIChanged;
    InforceServices.IsStatus51OrRIChanged = [](const tFlagGroup& s) { return s[0] == 51; };
  }
  void TearDown() override { InforceServices.IsStatus51OrRIChanged = savedHook; }

  // Key services as the file objects have them, for a header.
  tKeyServices Keys(const std::string& kind, const tIndexHeader* h) {
    tKeyServices k;
    const tInforceKind which = kind == "PO" ? tInforceKind::PO : kind == "RI" ? tInforceKind::RI : tInforceKind::RE;
    k.SplitKey = [h, which](tInforceKey& key) {
      tSplitKey s = SplitInforceKey(which, *h, key.StoredKey);
      key.KeySuffix = s.Suffix;
      key.KeyText = s.KeyText;
      key.PolicyNumber = s.PolicyNumber;
      if (s.HasRider) key.RiderNumber = s.Rider;
      if (s.HasCession) key.CessionNumber = s.Cession;
    };
    k.MakeKey = [h, which](const tInforceKey& key) {
      if (which == tInforceKind::PO) {
        std::string out;
        MakePOKey(*h, kPolicyNumberWidth, key.PolicyNumber, key.KeySuffix, out);
        return out;
      }
      if (which == tInforceKind::RI) return MakeRIKey(*h, kPolicyNumberWidth, key.PolicyNumber, key.KeySuffix, key.RiderNumber);
      return MakeREKey(*h, kPolicyNumberWidth, key.PolicyNumber, key.KeySuffix, key.RiderNumber, key.CessionNumber);
    };
    return k;
  }

  // Decodes an image of the case's kind and encodes it again (with new key
  // parts and status when `i` >= 0); false when a codec refuses.
  bool Recode(const tCase& c, const tIndexHeader& h, const std::string& in, std::string& out, int i,
              std::string& why) {
    const bool old = c.keyLength < 15;
    const tKeyServices keys = Keys(c.kind, &h);
    out = in;
    auto fail = [&](const tCodecResult& r) {
      why = r.Message;
      return false;
    };
    if (c.kind == "PO") {
      tPOCodecContext ctx;
      ctx.Version = c.version;
      ctx.RecordLength = c.recordLength;
      ctx.Keys = i >= 0 ? nullptr : &keys;
      tPODecodedValues v;
      if (auto r = PODecodeRecord(in, v, ctx); !r) return fail(r);
      if (i >= 0) {
        v.Key.PolicyNumber = Policy(i, old);
        v.Key.KeySuffix = SaveSuffix(i);
        v.Status[0] = static_cast<uint8_t>(i % 4 == 0 ? 51 : 10 + i % 40);
      }
      ctx.Keys = &keys;
      if (auto r = POEncodeRecord(v, out, ctx); !r) return fail(r);
      return true;
    }
    if (c.kind == "RI") {
      tRICodecContext ctx;
      ctx.Version = c.version;
      ctx.RecordLength = c.recordLength;
      ctx.KeyLength = c.keyLength;
      ctx.Keys = i >= 0 ? nullptr : &keys;
      tRIDecodedValues v;
      if (auto r = RIDecodeRecord(in, v, ctx); !r) return fail(r);
      if (i >= 0) {
        v.Key.PolicyNumber = Policy(i, old);
        v.Key.KeySuffix = SaveSuffix(i);
        v.Key.RiderNumber = static_cast<uint8_t>(i % 3 + (old ? 0 : 7));
        v.Status[0] = static_cast<uint8_t>(10 + i % 40);
      }
      ctx.Keys = &keys;
      if (auto r = RIEncodeRecord(v, out, ctx); !r) return fail(r);
      return true;
    }
    if (c.kind == "RE") {
      tRECodecContext ctx;
      ctx.Version = c.version;
      ctx.RecordLength = c.recordLength;
      ctx.KeyLength = c.keyLength;
      ctx.Keys = i >= 0 ? nullptr : &keys;
      tREDecodedValues v;
      if (auto r = REDecodeRecord(in, v, ctx); !r) return fail(r);
      if (i >= 0) {
        v.Key.PolicyNumber = Policy(i, old);
        v.Key.KeySuffix = SaveSuffix(i);
        v.Key.RiderNumber = static_cast<uint8_t>(i % 3);
        v.Key.CessionNumber = static_cast<uint8_t>(i % 7);
        v.Status[0] = static_cast<uint8_t>(10 + i % 40);
      }
      ctx.Keys = &keys;
      if (auto r = REEncodeRecord(v, out, ctx); !r) return fail(r);
      return true;
    }
    tDCCodecContext ctx = DCCodecContextFor(h);
    tDCDecodedValues v;
    if (i >= 0) ctx.UnpackKey = nullptr;
    if (auto r = DCDecodeValues(in, v, ctx); !r) return fail(r);
    if (i >= 0) {
      ctx = DCCodecContextFor(h);
      v.PolicyNumber = Policy(i, false);
      v.KeySuffix = SaveSuffix(i);
      v.C1 = static_cast<uint8_t>(i % 3 + 1);
      v.C2 = static_cast<uint8_t>('0' + i % 2);
      v.C3 = static_cast<uint8_t>(i % 2);
    }
    if (auto r = DCEncodeValues(v, out, ctx); !r) return fail(r);
    return true;
  }

  vttest::TempDir gen, dir;
  bool (*savedHook)(const tFlagGroup&) = nullptr;
};

TEST_F(InforceSave, EveryRecordKeepsItsKeyAndValues) {
  const std::vector<tCase> cases = {
      {"PO", "015a", 25, 392, "po"},   {"PO", "014z", 10, 120, "poold"}, {"RI", "015a", 26, 258, "ri"},
      {"RI", "014t", 26, 258, "ri"},   {"RI", "014r", 11, 94, "riold"},  {"RI", "014q", 11, 94, "riold"},
      {"RI", "014p", 11, 94, "riold"}, {"RI", "014o", 11, 94, "riold"},  {"RE", "015a", 27, 212, "re"},
      {"DC", "000a", 28, 700, "dc"},
  };
  const std::string savedCurrDir = CurrDir;
  CurrDir = dir.path() + "/";
  int n = 0;
  for (const tCase& c : cases) {
    const std::string what = c.kind + " " + c.version;
    SCOPED_TRACE(what);
    const std::string sample = vttest::ReadFile(gen / (c.sample + ".bin"));
    ASSERT_EQ(sample.size(), c.recordLength);
    const std::string first = "a" + std::to_string(n), second = "b" + std::to_string(n);
    ++n;
    // The file as saved by the suite: every record with its own key.
    std::filesystem::create_directories(dir / first);
    std::filesystem::create_directories(dir / second);
    tIdxFile data, keys, data2, keys2;
    tIndexHeader header, header2;
    ASSERT_TRUE(CreateEmptyExternalFile(data, keys, header, c.kind, first + "/", c.keyLength, c.recordLength,
                                        c.version, ""));
    ASSERT_TRUE(CreateEmptyExternalFile(data2, keys2, header2, c.kind, second + "/", c.keyLength, c.recordLength,
                                        c.version, ""));
    std::vector<std::string> images;
    std::set<std::string> storedKeys;
    for (int i = 0; i < kRecords; ++i) {
      std::string image, why;
      ASSERT_TRUE(Recode(c, header, sample, image, i, why)) << why;
      // Old policy records as stored hold status 51 too (the current layout
      // writes it as 1).
      if (c.kind == "PO" && c.keyLength < 15 && i % 4 == 0) image[24] = 51;
      const std::string key = image.substr(0, c.keyLength);
      ASSERT_TRUE(WriteRecord(key, 0, c.keyLength, nullptr, image, keys, data, header, c.recordLength));
      storedKeys.insert(key);
      images.push_back(image);
    }
    // Every record has a key of its own.
    EXPECT_EQ(storedKeys.size(), static_cast<size_t>(kRecords));
    EXPECT_EQ(header.NumberOfKeys, kRecords);
    // Read, decode, encode, save into the second file.
    for (const std::string& key : storedKeys) {
      std::string record;
      FindAndReadData(key, header.KeySize, nullptr, record, keys, data, header);
      ASSERT_TRUE(IndexEngine.Found);
      std::string again, why;
      ASSERT_TRUE(Recode(c, header, record, again, -1, why)) << why;
      ASSERT_TRUE(WriteRecord(again.substr(0, c.keyLength), 0, c.keyLength, nullptr, again, keys2, data2, header2,
                              c.recordLength));
    }
    EXPECT_EQ(header2.NumberOfKeys, kRecords);
    // Every key found again with the same bytes.
    int same = 0;
    for (const std::string& image : images) {
      std::string record;
      FindAndReadData(image.substr(0, c.keyLength), header2.KeySize, nullptr, record, keys2, data2, header2);
      if (IndexEngine.Found && record.substr(0, c.recordLength) == image.substr(0, c.recordLength)) ++same;
    }
    EXPECT_EQ(same, kRecords);
  }
  CurrDir = savedCurrDir;
}

}  // namespace
