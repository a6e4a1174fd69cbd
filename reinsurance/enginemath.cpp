// Checked conversions and guarded divisions of the engine.
#include "reinsurance/enginemath.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/picture.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& value, const char* field) {
  throw tEngineRangeError(what + " = " + value + " does not fit " + field);
}

// A very large double needs more than 63 characters here; snprintf then cuts the text instead of
// running past buf.
std::string Text(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

template <class T>
T Whole(int64_t x, const std::string& what, const char* field) {
  if (x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max()) Fail(what, std::to_string(x), field);
  return static_cast<T>(x);
}

template <class T>
T Rounded(double x, const std::string& what, const char* field) {
  if (!std::isfinite(x) || x < static_cast<double>(std::numeric_limits<T>::min()) - 0.5 ||
      x > static_cast<double>(std::numeric_limits<T>::max()) + 0.5)
    Fail(what, Text(x), field);
  return Whole<T>(RoundHalfEven(x), what, field);
}

}  // namespace

int32_t ToInt32(double x, const std::string& what) { return Rounded<int32_t>(x, what, "a 32-bit field"); }
int16_t ToInt16(double x, const std::string& what) { return Rounded<int16_t>(x, what, "a 16-bit field"); }
uint8_t ToByte(double x, const std::string& what) { return Rounded<uint8_t>(x, what, "a byte"); }
int32_t ToInt32(int64_t x, const std::string& what) { return Whole<int32_t>(x, what, "a 32-bit field"); }
int16_t ToInt16(int64_t x, const std::string& what) { return Whole<int16_t>(x, what, "a 16-bit field"); }
uint8_t ToByte(int64_t x, const std::string& what) { return Whole<uint8_t>(x, what, "a byte"); }

uint8_t IncrementByte(uint8_t counter, const std::string& what) {
  // A full counter throws; adding 1 and casting would wrap it to 0.
  if (counter == 255) Fail(what, "256", "a byte");
  return static_cast<uint8_t>(counter + 1);
}

double Divide(double a, double b, const std::string& what) {
  // A NaN or infinite divisor is refused under the same text as zero. The dividend and the
  // quotient are not checked.
  if (b == 0 || !std::isfinite(b)) throw tEngineRangeError(what + ": division by zero");
  return a / b;
}

int64_t Div(int64_t a, int64_t b, const std::string& what) {
  if (b == 0) throw tEngineRangeError(what + ": division by zero");
  return a / b;
}

void MissingRoutine(const char* name) {
  throw tEngineMissingRoutine(std::string("Run-time error: the routine ") + name + " is not part of this engine");
}
