// Reader targets of the data files: the indexed-file engine on an arbitrary
// file, the configuration (CF) and company files, and the in-force record
// decoders (policy, coverage, cession, claim).
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/cfrecord.h"
#include "files/companyfile.h"
#include "files/dcrecord.h"
#include "files/idxcheck.h"
#include "files/idxengine.h"
#include "files/idxfile.h"
#include "files/idxformat.h"
#include "files/indexfiles.h"
#include "files/keyencoding.h"
#include "files/porecord.h"
#include "files/rerecord.h"
#include "files/rirecord.h"
#include "fuzz/fuzz_support.h"

namespace vtfuzz {

namespace detail {

// Node i of a one-file data file, then the record it points at, as the
// choice boxes list a file; the stored keys met come back (at most `cap`).
inline std::vector<std::string> WalkNodes(tIndexFilesClass& file, int32_t cap,
                                          void (*onRecord)(tIndexFilesClass&, const std::string&) = nullptr) {
  std::vector<std::string> keys;
  if (!file.DataFile().IsOpen() || file.NodeSize <= kNodeOverhead) return keys;
  const size_t keySize = static_cast<size_t>(file.NodeSize - kNodeOverhead);
  for (int32_t i = 0; i < file.Header.NumberOfKeys && i < cap; ++i) {
    file.SeekPosition(static_cast<int64_t>(file.Header.HeaderLength) + static_cast<int64_t>(i) * file.NodeSize);
    std::string node;
    if (!file.ReadNextKey(node) || node.size() < keySize + 4) break;
    keys.push_back(node.substr(0, keySize));
    file.SeekPosition(GetInt32LE(reinterpret_cast<const uint8_t*>(node.data()) + keySize));
    std::string record;
    if (file.ReadRecord(record) && onRecord) onRecord(file, record);
  }
  return keys;
}

// Stored keys taken straight from the node area of the bytes (whatever the
// header says is the node size), a few of them.
inline std::vector<std::string> RawKeys(const uint8_t* data, size_t size, const tIndexHeader& h, size_t cap) {
  std::vector<std::string> keys;
  if (h.NodeSize <= kNodeOverhead) return keys;
  for (size_t at = h.HeaderLength; at + h.NodeSize <= size && keys.size() < cap; at += h.NodeSize)
    keys.emplace_back(reinterpret_cast<const char*>(data + at), h.NodeSize - kNodeOverhead);
  return keys;
}

}  // namespace detail

// The indexed-file engine over an arbitrary one-file data file: opened,
// checked, walked in key order and in node order, searched for the keys it
// holds (plain, through the tree cache, with and without the node index),
// records read.
inline int FuzzIdxEngine(const uint8_t* data, size_t size) {
  Prepare();
  const std::string path = WriteInput("FUZZIDX", data, size);
  for (bool nodeIndex : {true, false}) {
    SetNodeIndexEnabled(nodeIndex);
    tIdxFile file;
    RunGuarded([&] {
      tIndexHeader h;
      if (!OpenIndexedFile("Fuzz File", path, path, false, false, file, file, h)) return;
      std::vector<std::string> keys;
      for (const auto& e : KeysInOrder(file, h)) {
        if (keys.size() >= 24) break;
        keys.push_back(e.Key);
      }
      for (const auto& k : detail::RawKeys(data, size, h, 8)) keys.push_back(k);
      keys.push_back(std::string(h.KeySize, ' '));
      keys.push_back(std::string(h.KeySize, '\xFF'));
      (void)CheckIndexedFile(file, file, h, 0, {}, 4);
      std::string record, before;
      for (const auto& k : keys) {
        (void)FindKey(k, h, h.KeySize, file, file);
        FindAndReadData(k, h.KeySize, &before, record, file, file, h);
      }
      tTreeCache cache;
      LoadTreeCache(cache, h, file, 4, h.KeySize);
      for (const auto& k : keys) {
        (void)FindKeyCached(k, h, h.KeySize, &cache, file, file);
        FindCachedAndReadData(k, h.KeySize, EffectiveRecordLength(h), &cache, &record, file, file, h);
      }
    }, [&] { file.Close(); });
  }
  SetNodeIndexEnabled(true);

  // The same bytes through the data file object: opened with the version
  // and record length checks, listed node by node, searched.
  tIndexFilesClass object;
  RunGuarded([&] {
    if (!object.OpenFile("FUZZIDX", "./", "Fuzz File", "000a", 100, false, false)) return;
    std::vector<std::string> keys = detail::WalkNodes(object, 32);
    std::string record;
    for (const auto& k : keys) (void)object.FindRecord(k, record);
    (void)object.ProbeRecordLength();
  }, [&] { object.CloseFile(); });
  return 0;
}

// Two-file mode: a key file and the data file it indexes, as one input: the
// key file's bytes, a line "#IDX#", then the data file's bytes (without the
// line both files hold the whole input). Opened, checked, walked in key
// order and searched as above.
inline constexpr const char* kPairSeparator = "\n#IDX#\n";

inline int FuzzIdxPair(const uint8_t* data, size_t size) {
  Prepare();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find(kPairSeparator);
  const std::string keyBytes = cut == std::string::npos ? input : input.substr(0, cut);
  const std::string dataBytes = cut == std::string::npos ? input : input.substr(cut + std::strlen(kPairSeparator));
  const std::string dataPath = WriteInput("FUZZPAIR", dataBytes);
  const std::string keyPath = WriteInput("FUZZPAIR.idx", keyBytes);
  tIdxFile keyFile, dataFile;
  RunGuarded([&] {
    tIndexHeader h;
    if (!OpenIndexedFile("Fuzz Pair", keyPath, dataPath, false, false, keyFile, dataFile, h)) return;
    std::vector<std::string> keys;
    for (const auto& e : KeysInOrder(keyFile, h)) {
      if (keys.size() >= 24) break;
      keys.push_back(e.Key);
    }
    keys.push_back(std::string(h.KeySize, ' '));
    (void)CheckIndexedFile(keyFile, dataFile, h, 0, {}, 4);
    std::string record, before;
    for (const auto& k : keys) FindAndReadData(k, h.KeySize, &before, record, keyFile, dataFile, h);
    tTreeCache cache;
    LoadTreeCache(cache, h, keyFile, 3, h.KeySize);
    for (const auto& k : keys)
      FindCachedAndReadData(k, h.KeySize, EffectiveRecordLength(h), &cache, &record, keyFile, dataFile, h);
  }, [&] {
    keyFile.Close();
    dataFile.Close();
  });
  return 0;
}

namespace detail {
inline void ReencodeCF(tIndexFilesClass& file, const std::string& record) {
  auto& cf = static_cast<tCFClass&>(file);
  (void)cf.Decode(record);
  std::string image;
  std::vector<std::string> problems;
  (void)cf.Encode(image, &problems);
}
}  // namespace detail

// The configuration file "CF": listed record by record (decoded and encoded
// back), every key found and used as the configuration in use.
inline int FuzzCFRecord(const uint8_t* data, size_t size) {
  Prepare();
  WriteInput("CF", data, size);
  RunGuarded([&] {
    if (!CF.OpenFile("./")) return;
    std::vector<std::string> keys = detail::WalkNodes(CF, 24, detail::ReencodeCF);
    keys.push_back("NOT THERE");
    for (const auto& k : keys) {
      tCFCalculatedType calc;
      (void)CF.FindAndReadRecord(k, &calc);
      std::string image;
      (void)CF.Encode(image);
    }
    // A record image of any length through the decoder alone.
    tCFClass other;
    (void)other.Decode(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4000)));
    (void)other.EncodeValues();
  }, [] { CF.CloseFile(); });
  return 0;
}

namespace detail {
inline void DecodeCO(tIndexFilesClass& file, const std::string& record) {
  auto& co = static_cast<tCOClass&>(file);
  co.Record = record;
  co.DecodeValues();
  (void)co.Values.CodeText();
}
}  // namespace detail

// The company file: listed record by record and decoded, company names
// looked up by the codes it holds and by some it does not.
inline int FuzzCompanyFile(const uint8_t* data, size_t size) {
  Prepare();
  SystemCode = "VT";
  WriteInput("VTCO", data, size);
  tCOClass co;
  RunGuarded([&] {
    std::vector<std::string> codes = {"AA", "zz", ".", "..", "", "A"};
    (void)co.GetCompanyName(CompanyCode);
    if (co.DataFile().IsOpen() || co.OpenCompanyFile(false, false)) {
      for (const auto& k : detail::WalkNodes(co, 24, detail::DecodeCO)) codes.push_back(k);
    }
    for (const auto& c : codes) {
      (void)co.GetCompanyName(c);
      (void)co.LastFound();
    }
  }, [&] { co.CloseFile(); });
  return 0;
}

// ---- In-force records ----------------------------------------------------------
//
// Input: the 50-byte header of the file the records come from (its version
// chooses the layout, its key layout the key decoding, its record size the
// record length when recorded), then record images one after another; a
// short last image is passed on as it is.

namespace detail {

struct tRecordInput {
  tIndexHeader Header;
  bool HeaderValid = false;
  std::vector<std::string> Images;
  tKeyServices Keys;
};

inline tRecordInput SplitRecords(const uint8_t* data, size_t size, size_t (*layoutLength)(const std::string&)) {
  tRecordInput in;
  if (size < static_cast<size_t>(kIndexHeaderSize)) return in;
  std::copy(data, data + kIndexHeaderSize, in.Header.Image.begin());
  UnpackHeader(in.Header);
  in.HeaderValid = HeaderIsValid(in.Header);
  size_t length = EffectiveRecordLength(in.Header);
  if (length == 0 || length > 4096) length = layoutLength(in.Header.Version);
  for (size_t at = kIndexHeaderSize; at < size && in.Images.size() < 16; at += length)
    in.Images.emplace_back(reinterpret_cast<const char*>(data + at), std::min(length, size - at));
  if (in.HeaderValid) {
    const tIndexHeader h = in.Header;
    in.Keys.SplitKey = [h](tInforceKey& key) { key.KeyText = DecodeKey(key.StoredKey, h); };
    in.Keys.MakeKey = [h](const tInforceKey& key) {
      return EncodeKey(key.KeyText.empty() ? key.PolicyNumber : key.KeyText, h);
    };
  }
  return in;
}

inline size_t POLength(const std::string& v) {
  return POLayoutForVersion(v) == tPOLayout::Current ? kPORecordLength : kPOOldRecordLength;
}
inline size_t RILength(const std::string& v) {
  return RILayoutForVersion(v) == tRILayout::Current ? kRIRecordLength : kRIOldRecordLength;
}
inline size_t RELength(const std::string& v) {
  return RELayoutForVersion(v) == tRELayout::Current ? kRERecordLength : kREOldRecordLength;
}
inline size_t DCLength(const std::string&) { return kDCRecordLength; }

}  // namespace detail

// Policy records: decoded by the file's layout and by both layouts, then
// encoded back over the image as read.
inline int FuzzPORecord(const uint8_t* data, size_t size) {
  Prepare();
  detail::tRecordInput in = detail::SplitRecords(data, size, detail::POLength);
  RunGuarded([&] {
    for (const std::string& image : in.Images) {
      for (const char* version : {"", "015a", "0140"}) {
        tPOCodecContext ctx;
        ctx.Version = *version ? std::string(version) : in.Header.Version;
        ctx.RecordLength = image.size();
        ctx.Keys = in.HeaderValid ? &in.Keys : nullptr;
        ctx.ExtractDisabilityPresent = image.size() % 2 == 1;
        tPODecodedValues v;
        if (!PODecodeRecord(image, v, ctx)) continue;
        std::string out = image;
        (void)POEncodeRecord(v, out, ctx);
      }
    }
  });
  return 0;
}

inline int FuzzRIRecord(const uint8_t* data, size_t size) {
  Prepare();
  detail::tRecordInput in = detail::SplitRecords(data, size, detail::RILength);
  RunGuarded([&] {
    for (const std::string& image : in.Images) {
      for (const char* version : {"", "015a", "0140"}) {
        tRICodecContext ctx;
        ctx.Version = *version ? std::string(version) : in.Header.Version;
        ctx.RecordLength = image.size();
        ctx.KeyLength = in.Header.KeySize;
        ctx.Keys = in.HeaderValid ? &in.Keys : nullptr;
        ctx.PolicyDate1 = 20200101;
        ctx.PolicyDate2 = 20210101;
        tRIDecodedValues v;
        if (!RIDecodeRecord(image, v, ctx)) continue;
        std::string out = image;
        (void)RIEncodeRecord(v, out, ctx);
      }
    }
  });
  return 0;
}

inline int FuzzRERecord(const uint8_t* data, size_t size) {
  Prepare();
  detail::tRecordInput in = detail::SplitRecords(data, size, detail::RELength);
  RunGuarded([&] {
    for (const std::string& image : in.Images) {
      for (const char* version : {"", "015a", "0140"}) {
        tRECodecContext ctx;
        ctx.Version = *version ? std::string(version) : in.Header.Version;
        ctx.RecordLength = image.size();
        ctx.KeyLength = in.Header.KeySize;
        ctx.Keys = in.HeaderValid ? &in.Keys : nullptr;
        ctx.CoverageNumber57 = 100000;
        if (image.size() % 2) {
          ctx.PolicyNumber35 = 12;
          ctx.Status11WriteCode = 7;
        }
        tREDecodedValues v;
        if (!REDecodeRecord(image, v, ctx)) continue;
        (void)RECededAmount(v, 123456789);
        std::string out = image;
        (void)REEncodeRecord(v, out, ctx);
      }
    }
  });
  return 0;
}

inline int FuzzDCRecord(const uint8_t* data, size_t size) {
  Prepare();
  detail::tRecordInput in = detail::SplitRecords(data, size, detail::DCLength);
  RunGuarded([&] {
    for (const std::string& image : in.Images) {
      tDCCodecContext ctx = in.HeaderValid ? DCCodecContextFor(in.Header) : tDCCodecContext{};
      ctx.RecordLength = image.size();
      tDCDecodedValues v;
      if (!DCDecodeValues(image, v, ctx)) continue;
      std::string out = image;
      (void)DCEncodeValues(v, out, ctx);
    }
  });
  return 0;
}

inline const tTarget kFilesTargets[] = {
    {"idxengine", FuzzIdxEngine}, {"idxpair", FuzzIdxPair},   {"cfrecord", FuzzCFRecord},
    {"companyfile", FuzzCompanyFile},
    {"porecord", FuzzPORecord},   {"rirecord", FuzzRIRecord}, {"rerecord", FuzzRERecord},
    {"dcrecord", FuzzDCRecord},
};

}  // namespace vtfuzz
