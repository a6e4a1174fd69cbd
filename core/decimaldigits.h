// Decimal digits written two at a time, for the number formatting of the
// pictures and of the record fields.
//   PutDigitsBefore(m, end)  writes the digits of m ending just before `end`
//                            and returns where they begin (one digit for 0);
//                            the caller provides room for 20 digits.
#pragma once
#include <array>
#include <cstddef>
#include <cstring>

// "00", "01" ... "99", two characters each.
inline constexpr std::array<char, 200> kDigitPairChars = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// (Made in place at every call, each pair of digits moved as one: a record
// writes many number fields.)
template <class tUnsigned>
[[gnu::always_inline]] inline char* PutDigitsBefore(tUnsigned m, char* end) {
  while (m >= 100) {
    const tUnsigned rest = m / 100;
    const auto pair = static_cast<size_t>(m - rest * 100) * 2;
    m = rest;
    end -= 2;
    std::memcpy(end, kDigitPairChars.data() + pair, 2);
  }
  if (m >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairChars.data() + static_cast<size_t>(m) * 2, 2);
  } else {
    *--end = static_cast<char>('0' + m);
  }
  return end;
}
