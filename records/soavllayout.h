// The shortcuts the files of the valuation records share: the layout
// counter of the valuation records, the next field of a layout, and the
// small text helpers of their fields.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "files/disability.h"
#include "records/soavlrecords.h"

namespace soavllayout {

inline tLayoutCounter& C() { return SOAVLLayoutCounter; }
inline tFieldRef F(uint8_t width) { return C().NextFieldPosition(width); }

inline std::string FirstChars(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

inline std::string TrimBoth(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// The text blank-padded or cut to exactly n characters, keeping its
// trailing blanks as they are.
inline std::string Width(const std::string& s, size_t n) {
  std::string out = FirstChars(s, n);
  out.resize(n, ' ');
  return out;
}

// Character `position` (from 1) of a policy number; blank past its end.
inline char PolicyCharacter(const std::string& policy, size_t position) {
  return policy.size() >= position ? policy[position - 1] : ' ';
}

inline uint8_t DigitValue(char c) { return c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0; }

// Keeps a process-wide switch at a value for one call and restores it.
class tScopedPeriodsInYears {
 public:
  explicit tScopedPeriodsInYears(bool value) : saved_(DisabilityOptions.PeriodsInYears) {
    DisabilityOptions.PeriodsInYears = value;
  }
  ~tScopedPeriodsInYears() { DisabilityOptions.PeriodsInYears = saved_; }
  tScopedPeriodsInYears(const tScopedPeriodsInYears&) = delete;
  tScopedPeriodsInYears& operator=(const tScopedPeriodsInYears&) = delete;

 private:
  bool saved_;
};

}  // namespace soavllayout
