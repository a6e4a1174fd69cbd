// A data file with its key file (or alone) for the engine tests, with
// records made from their keys.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/globals.h"
#include "files/idxcheck.h"
#include "files/idxengine.h"
#include "files/newfiles.h"

namespace idxtest {

// The tests open many files: no "Files" trace for them (Turbo Mode). The
// folder's tests are one program, so this holds for every test of it.
class QuietTraces : public ::testing::Environment {
 public:
  void SetUp() override { ProgramInfo.RunFlags |= kRunTurboMode; }
};
inline ::testing::Environment* const quietTraces = ::testing::AddGlobalTestEnvironment(new QuietTraces);

// A record of `length` bytes made from the key; its change stamp (the last
// 27 bytes) already has created = changed and counter 0, as a new record
// is written.
inline std::string MakeRecord(const std::string& key, uint16_t length, uint32_t salt = 0) {
  uint32_t seed = salt * 2654435761u;
  for (unsigned char c : key) seed = seed * 131u + c;
  std::string r(length, '\0');
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>((seed >> (i % 24)) + i * 7u);
  if (length >= kChangeStampSize) {
    size_t s = length - kChangeStampSize;
    for (size_t i = 0; i < 11; ++i) r[s + i] = r[s + 12 + i];
    r[s + 11] = 0;
    r[s + 23] = r[s + 25];
    r[s + 24] = r[s + 26];
  }
  return r;
}

struct tPair {
  tIdxFile data;
  tIdxFile keys;
  tIndexHeader header;
  bool twoFile = false;
  uint16_t recordLength = 0;
  tTreeCache cache;
  bool useCache = false;

  tIdxFile& KeyFile() { return twoFile ? keys : data; }

  // A new file "<dir>/<type>" (with "<dir>/<type>.idx" when twoFile).
  bool Create(const std::string& dir, const std::string& type, uint8_t keySize, uint16_t recLen, bool two,
              const std::string& version = "") {
    twoFile = two;
    recordLength = recLen;
    std::string folder = "C:" + dir + "/";
    return two ? CreateEmptyExternalFile(data, keys, header, type, folder, keySize, recLen,
                                         version.empty() ? "015a" : version, "")
               : CreateNewFile(data, header, type, folder, keySize, recLen, version.empty() ? "000a" : version, "");
  }
  bool Open(const std::string& path, bool two, bool write, uint16_t recLen) {
    twoFile = two;
    recordLength = recLen;
    bool ok = two ? OpenIndexedFile("Test", path + ".idx", path, write, true, keys, data, header)
                  : OpenIndexedFile("Test", path, path, write, true, data, data, header);
    if (ok && !RecordLengthRecorded(header.RecordLength)) header.RecordLength = recLen;
    return ok;
  }
  bool Write(const std::string& key, std::string record) {
    return WriteRecord(key, 0, header.KeySize, useCache ? &cache : nullptr, record, KeyFile(), data, header,
                       recordLength);
  }
  bool Find(const std::string& key, std::string& record) {
    if (useCache) {
      FindCachedAndReadData(key, header.KeySize, recordLength, &cache, &record, KeyFile(), data, header);
    } else {
      FindAndReadData(key, header.KeySize, nullptr, record, KeyFile(), data, header);
    }
    return IndexEngine.Found;
  }
  tIndexCheckReport Check(const std::function<bool(const std::string&, const std::string&)>& visit = {}) {
    return CheckIndexedFile(KeyFile(), data, header, recordLength, visit);
  }
};

// Distinct keys of `size` bytes: `prefix`, then a pseudo-random text.
inline std::vector<std::string> RandomKeys(size_t n, size_t size, char prefix, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> keys;
  keys.reserve(n);
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string k(size, ' ');
  for (size_t i = 0; i < n; ++i) {
    k[0] = prefix;
    for (size_t j = 1; j < size; ++j) k[j] = letters[rng() % 36];
    // the number keeps them distinct
    std::string num = std::to_string(i);
    for (size_t j = 0; j < num.size() && j + 1 < size; ++j) k[size - 1 - j] = num[num.size() - 1 - j];
    keys.push_back(k);
  }
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

// Keys of `size` bytes in ascending order, all above keys starting below `prefix`.
inline std::vector<std::string> AscendingKeys(size_t n, size_t size, char prefix) {
  std::vector<std::string> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::string num = std::to_string(1000000000 + i);
    std::string k = std::string(1, prefix) + num;
    k.resize(size, '.');
    keys.push_back(k.substr(0, size));
  }
  return keys;
}

}  // namespace idxtest
