// Small pieces shared by the reference-file tests: one-file data files
// made through the engine from (key, record) lists, rate records built from
// their fields, and a fixed clock for the change stamps.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "files/idxengine.h"
#include "files/idxformat.h"
#include "files/newfiles.h"
#include "files/ratefile.h"
#include "platform/clock.h"

namespace reftest {

inline void FixClock() {
  platform::SetFixedClock({2024, 5, 17, 13, 7, 9, 250, 0});
  auto t = platform::Now();
  ProgramInfo.RunYear = static_cast<uint16_t>(t.year);
  ProgramInfo.RunMonth = static_cast<uint16_t>(t.month);
  ProgramInfo.RunDay = static_cast<uint16_t>(t.day);
  ProgramInfo.RunHour = static_cast<uint16_t>(t.hour);
  ProgramInfo.RunMinute = static_cast<uint16_t>(t.minute);
  ProgramInfo.RunSecond = static_cast<uint16_t>(t.second);
  ProgramInfo.RunMillisecond = static_cast<uint16_t>(t.millisecond);
  ProgramInfo.RunWeekday = static_cast<uint16_t>(t.weekday);
  UserCode = "JQP";
}

using tRecords = std::vector<std::pair<std::string, std::string>>;

// Makes `dir`/`type` (one-file mode) and writes the records in the order
// given, each under its key; the header records the record length.
inline bool MakeFile(const std::string& dir, const std::string& type, uint8_t keySize, uint16_t recordLength,
                     const std::string& version, const tRecords& records) {
  tIdxFile data;
  tIndexHeader header;
  if (!CreateNewFile(data, header, type, "C:" + dir + "/", keySize, recordLength, version, "")) return false;
  header.RecordLength = recordLength;
  if (!WriteHeader(header, data, data)) return false;
  for (const auto& [key, rec] : records) {
    std::string r = rec;
    r.resize(recordLength, '\0');
    if (!WriteRecord(key, 0, keySize, nullptr, r, data, data, header, recordLength)) return false;
  }
  data.Close();
  return true;
}

inline void PutI32(std::string& r, size_t offset, int32_t v) {
  PutInt32LE(reinterpret_cast<uint8_t*>(r.data()) + offset, v);
}
inline void PutU16(std::string& r, size_t offset, uint16_t v) {
  PutUInt16LE(reinterpret_cast<uint8_t*>(r.data()) + offset, v);
}
inline void PutText(std::string& r, size_t offset, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) r[offset + i] = i < text.size() ? text[i] : ' ';
}

// A rate record: key, stored values by age, decimals byte, and select rows
// (each row: leading value, then `period` values) at `distance`.
struct RateTable {
  std::string Key;  // 24 characters (blank-padded)
  std::vector<int32_t> Values;
  uint8_t AgeCount = 0;  // 0: the number of values
  uint8_t Decimals = 2;
  uint8_t AuthorDecimals = 2;
  int16_t Distance = 34;
  uint8_t Period = 0;
  uint8_t FirstSelect = 0;
  uint8_t LastSelect = 0;
  std::vector<std::vector<int32_t>> Rows;  // each period + 1 values

  std::string Record(size_t length = 625) const {
    std::string r(length, '\0');
    PutText(r, 0, Key, 24);
    PutU16(r, 24, static_cast<uint16_t>(Distance));
    r[26] = static_cast<char>(AgeCount ? AgeCount : Values.size());
    r[28] = static_cast<char>(Period);
    r[30] = static_cast<char>(FirstSelect);
    r[31] = static_cast<char>(AuthorDecimals);
    r[32] = static_cast<char>(LastSelect);
    r[33] = static_cast<char>(Decimals);
    for (size_t i = 0; i < Values.size() && i < 121; ++i) PutI32(r, 141 + 4 * i, Values[i]);
    size_t at = static_cast<size_t>(Distance);
    for (const auto& row : Rows)
      for (int32_t v : row) {
        if (at + 4 <= r.size()) PutI32(r, at, v);
        at += 4;
      }
    return r;
  }
};

inline std::string Pad(const std::string& s, size_t n) {
  std::string t = s.substr(0, n);
  t.resize(n, ' ');
  return t;
}


// n values from start, step apart: the rows of a made-up rate table.
inline std::vector<int32_t> Ramp(int n, int32_t start, int32_t step) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(start + step * i);
  return v;
}

// A table stored under the complete key of `name` (characters 6 to 8 are its
// codes), with a disability record's codes when the key is longer than 12.
inline RateTable TableNamed(const std::string& name, std::vector<int32_t> values, uint8_t decimals = 2,
                            const tRateDescriptor* d = nullptr, uint8_t keyLength = 10) {
  RateTable t;
  const std::string n = Pad(name, 10);
  t.Key = MakeRateKey(n, n[5], n[6], n[7], d, keyLength);
  t.Values = std::move(values);
  t.Decimals = decimals;
  return t;
}

}  // namespace reftest
