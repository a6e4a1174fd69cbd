// The file manager benches' policy file pair at scale: `count` keys of 25
// checked characters (distinct, in a mixed order), 392-byte records, nodes
// and records appended in insertion order without tree links (the balanced
// rebuild makes the tree). Written in chunks straight through the file
// layer; the node area as made is returned for restoring it.
#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"

namespace vtbench {

inline constexpr uint16_t kBulkRecordLength = 392;
inline constexpr uint8_t kBulkKeySize = 25;

// The key text of entry i (its number makes it distinct).
inline std::string BulkKeyText(std::mt19937_64& rng, size_t i) {
  static const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string t(26, ' ');
  for (size_t j = 0; j < 12; ++j) t[j] = letters[rng() % 36];
  std::string n = std::to_string(10000000 + i);
  t.replace(12, n.size(), n);  // distinct
  t[21] = static_cast<char>('0' + rng() % 10);
  t[22] = static_cast<char>('J' + rng() % 10);
  return t;
}

inline std::string BulkRecord(size_t i) {
  std::string r(kBulkRecordLength, '\0');
  for (size_t j = 0; j < r.size(); ++j) r[j] = static_cast<char>(i * 31 + j);
  return r;
}

// Makes the pair `folder` + "PO" (and ".idx") with the keys of entries
// first .. first + count - 1 of the generator seeded with `seed`. False when
// a write failed. `nodes` receives the key file's bytes as made.
inline bool MakeBulkPolicyFile(const std::string& folder, size_t first, size_t count, uint64_t seed, std::string* nodes) {
  tIdxFile data, keys;
  tIndexHeader h;
  if (!CreateEmptyExternalFile(data, keys, h, "PO", "C:" + folder, kBulkKeySize, kBulkRecordLength, "015a", ""))
    return false;
  std::mt19937_64 rng(seed);
  std::string nodeChunk, records;
  const size_t chunk = 20000;
  int64_t nodePos = h.HeaderLength, dataPos = h.HeaderLength;
  for (size_t i = first; i < first + count; ++i) {
    std::string stored = EncodeKey(BulkKeyText(rng, i), h).substr(0, kBulkKeySize);
    stored.resize(kBulkKeySize, ' ');
    std::string node(h.NodeSize, '\0');
    node.replace(0, kBulkKeySize, stored);
    PutInt32LE(reinterpret_cast<uint8_t*>(node.data()) + kBulkKeySize,
               static_cast<int32_t>(dataPos + static_cast<int64_t>(records.size())));
    nodeChunk += node;
    records += BulkRecord(i);
    if (records.size() >= chunk * kBulkRecordLength || i + 1 == first + count) {
      if (!keys.WriteAt(nodePos, nodeChunk.data(), nodeChunk.size()) ||
          !data.WriteAt(dataPos, records.data(), records.size()))
        return false;
      nodePos += static_cast<int64_t>(nodeChunk.size());
      dataPos += static_cast<int64_t>(records.size());
      nodeChunk.clear();
      records.clear();
    }
  }
  h.NumberOfKeys = static_cast<int32_t>(count);
  h.LastKeyLocation = static_cast<int32_t>(nodePos);
  h.LastDataLocation = static_cast<int32_t>(dataPos);
  if (!WriteHeader(h, data, keys)) return false;
  if (!nodes) return true;
  nodes->resize(static_cast<size_t>(nodePos));
  return keys.ReadAt(0, nodes->data(), nodes->size()) == nodePos;
}

}  // namespace vtbench
