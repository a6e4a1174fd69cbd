#include "records/real48.h"

#include <cmath>

namespace {
constexpr int kBias = 129;
constexpr int kMantissaBits = 39;
}  // namespace

double Real48ToDouble(const uint8_t* b) {
  if (b[0] == 0) return 0.0;
  uint64_t mantissa = 0;
  for (int i = 5; i >= 1; --i) mantissa = (mantissa << 8) | b[i];
  bool negative = (mantissa >> 39) & 1;
  mantissa &= (uint64_t{1} << kMantissaBits) - 1;
  // 1.m x 2^(e - 129)
  double value = std::ldexp(static_cast<double>(mantissa | (uint64_t{1} << kMantissaBits)),
                            static_cast<int>(b[0]) - kBias - kMantissaBits);
  return negative ? -value : value;
}

bool DoubleToReal48(double value, uint8_t* b) {
  if (!std::isfinite(value)) return false;
  if (value == 0.0) {
    for (int i = 0; i < kReal48Size; ++i) b[i] = 0;
    return true;
  }
  bool negative = value < 0;
  int exponent = 0;
  // |value| = f x 2^exponent with f in [0.5, 1): 1.x form has exponent - 1.
  double fraction = std::frexp(std::fabs(value), &exponent);
  // f x 2^40 is the 40-bit significand with the leading 1 at bit 39.
  double scaled = std::ldexp(fraction, kMantissaBits + 1);
  double rounded = std::nearbyint(scaled);  // default rounding: halves to even
  uint64_t significand = static_cast<uint64_t>(rounded);
  if (significand >> (kMantissaBits + 1)) {  // rounding carried to 2^40
    significand >>= 1;
    ++exponent;
  }
  int biased = exponent - 1 + kBias;
  if (biased > 255) return false;
  if (biased < 1) {
    for (int i = 0; i < kReal48Size; ++i) b[i] = 0;
    return true;
  }
  uint64_t mantissa = significand & ((uint64_t{1} << kMantissaBits) - 1);
  if (negative) mantissa |= uint64_t{1} << kMantissaBits;
  b[0] = static_cast<uint8_t>(biased);
  for (int i = 1; i <= 5; ++i) {
    b[i] = static_cast<uint8_t>(mantissa & 0xFF);
    mantissa >>= 8;
  }
  return true;
}
