// Decimal digits written two at a time, for the number formatting of the
// pictures and of the record fields.
//   PutDigitsBefore(m, end)  writes the digits of m ending just before `end`
//                            and returns where they begin (one digit for 0);
//                            the caller provides room for 20 digits.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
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

// (Made in place at every call, four digits a step and each pair of digits
// moved as one: a record writes many number fields.)
template <class tUnsigned>
[[gnu::always_inline]] inline char* PutDigitsBefore(tUnsigned m, char* end) {
  auto putPair = [](char* at, uint32_t pair) { std::memcpy(at, kDigitPairChars.data() + pair * 2, 2); };
  while (m >= 10000) {
    const tUnsigned rest = m / 10000;
    const auto four = static_cast<uint32_t>(m - rest * 10000);
    const uint32_t high = four / 100;
    m = rest;
    end -= 4;
    putPair(end, high);
    putPair(end + 2, four - high * 100);
  }
  // The last 1 to 4 digits.
  auto small = static_cast<uint32_t>(m);
  if (small >= 100) {
    const uint32_t high = small / 100;
    end -= 2;
    putPair(end, small - high * 100);
    small = high;
  }
  if (small >= 10) {
    end -= 2;
    putPair(end, small);
  } else {
    *--end = static_cast<char>('0' + small);
  }
  return end;
}
