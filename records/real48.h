// The 6-byte real of the binary statement files: byte 1 the exponent biased
// by 129 (0 means the value 0), bytes 2-6 the 39-bit mantissa from the least
// to the most significant byte with an implied leading 1 bit, and the sign
// in bit 7 of byte 6. 1.0 is 81 00 00 00 00 00; -2.5 is 82 00 00 00 00 A0.
#pragma once
#include <cstdint>

inline constexpr int kReal48Size = 6;

// The value of the 6 bytes at `bytes` (exact in a double).
double Real48ToDouble(const uint8_t* bytes);

// Writes `value` into 6 bytes, rounding the mantissa to the nearest (halves
// to even). Values too small for the form become 0. Returns false, writing
// nothing, for a value too large for the form (magnitude 2^127 or more after
// rounding) or one that is not a finite number.
bool DoubleToReal48(double value, uint8_t* bytes);
