// Checked arithmetic of the transaction engine. A value that does not fit
// the field it goes into, or a division by zero, is never stored as
// something else: the conversion throws tEngineRangeError naming what was
// being converted, and the driver turns it into a level-3 failure of the
// policy in hand (or, for a run total, a stop of the run). Rounding goes
// through RoundHalfEven and RoundDecimals (core/picture.h) only.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

struct tEngineRangeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A routine of a later engine unit that is not there: the run ends with a
// run-time error naming it.
struct tEngineMissingRoutine : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// x rounded half to even, as a 32-bit or 16-bit signed field, or a byte.
int32_t ToInt32(double x, const std::string& what);
int16_t ToInt16(double x, const std::string& what);
uint8_t ToByte(double x, const std::string& what);
// Whole numbers checked against the same fields.
int32_t ToInt32(int64_t x, const std::string& what);
int16_t ToInt16(int64_t x, const std::string& what);
uint8_t ToByte(int64_t x, const std::string& what);
// The same, naming `where` followed by `part` (the text made only for a
// value refused: these are asked on every step of a loop).
inline int16_t ToInt16(int64_t x, const std::string& where, const char* part) {
  return x >= INT16_MIN && x <= INT16_MAX ? static_cast<int16_t>(x) : ToInt16(x, where + part);
}
inline uint8_t ToByte(int64_t x, const std::string& where, const char* part) {
  return x >= 0 && x <= 255 ? static_cast<uint8_t>(x) : ToByte(x, where + part);
}
// counter + 1, for a one-byte counter (255 is full).
uint8_t IncrementByte(uint8_t counter, const std::string& what);
// a / b; a zero divisor throws.
double Divide(double a, double b, const std::string& what);
// a div b truncated toward zero; a zero divisor throws.
int64_t Div(int64_t a, int64_t b, const std::string& what);

// Ends the run with tEngineMissingRoutine naming `name`: the body of a
// routine whose unit is not yet part of this engine.
[[noreturn]] void MissingRoutine(const char* name);
