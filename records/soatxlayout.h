// The shortcuts the files of the transaction records share: the layout
// counter of the transaction records, the next field of a layout, and the
// fitting of a decoded value into a narrower field.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "records/soatxrecords.h"

namespace soatxlayout {

inline tLayoutCounter& C() { return SOATXLayoutCounter; }
inline tFieldRef F(uint8_t width) { return C().NextFieldPosition(width); }

inline std::string FirstChars(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

// The digit of a character ("0" .. "9"), 0 for anything else.
inline uint8_t DigitValue(char c) { return c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0; }

// A value read into a narrower decoded field: reported and 0 when it does not fit.
template <class T>
T Fit(const tSOARecord& r, int64_t v, int64_t lo, int64_t hi, const char* field, int width) {
  if (v < lo || v > hi) {
    r.ReportUnfit(field, std::to_string(v), width);
    return 0;
  }
  return static_cast<T>(v);
}

inline uint8_t FitByte(const tSOARecord& r, int64_t v, const char* field, int width) {
  return Fit<uint8_t>(r, v, 0, 255, field, width);
}

}  // namespace soatxlayout
