/*
 * Converts small record fields to and from their packed bytes with shifts and masks, and makes
 * today's date a number. Values too wide for their bytes are cut or, for the key byte, may become
 * 0, without any report. The routines keep no state of their own, and callers supply buffers of
 * the full packed size.
 */
#include "records/packhelpers.h"

#include <cstring>

#include "core/sixbit.h"
#include "platform/clock.h"

void KeySuffixFromByte(uint8_t b, tKeySuffix& suffix) {
  suffix.KeyByte12 = static_cast<uint8_t>(b & 31);
  suffix.KeyByte13 = static_cast<uint8_t>(b >> 5);
  ClearKeySuffix(suffix);
}

uint8_t KeySuffixToByte(const tKeySuffix& suffix) {
  // KeyByte13 has three bits, so 8 and above give 0, the same byte as the pair 0 and 0. KeyByte12
  // = 5 with KeyByte13 = 2 gives 64 + 5 = 69.
  if (suffix.KeyByte13 >= 8) return 0;
  return static_cast<uint8_t>((suffix.KeyByte13 << 5) | (suffix.KeyByte12 & 31));
}

void Put3ByteInteger(void* destination, int64_t value) {
  auto* d = static_cast<uint8_t*>(destination);
  const uint64_t v = static_cast<uint64_t>(value);
  d[0] = static_cast<uint8_t>(v);
  d[1] = static_cast<uint8_t>(v >> 8);
  d[2] = static_cast<uint8_t>(v >> 16);
}

int32_t Get3ByteInteger(const void* bytes3, bool isSigned) {
  const auto* b = static_cast<const uint8_t*>(bytes3);
  uint32_t v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16;
  // Extends the sign: FF FF FF gives -1 here, but 16777215 when unsigned.
  if (isSigned && (b[2] & 0x80)) v |= 0xFF000000u;
  return static_cast<int32_t>(v);
}

void PackText12(std::string_view text, void* destination9) {
  std::string t(text.substr(0, 12));
  t.resize(12, ' ');
  auto* d = static_cast<uint8_t*>(destination9);
  for (size_t g = 0; g < 3; ++g) Pack4Chars(std::string_view(t).substr(g * 4, 4), d + g * 3);
}

std::string UnpackText12(const void* bytes9, bool lowerCase) {
  const auto* b = static_cast<const uint8_t*>(bytes9);
  std::string out;
  for (size_t g = 0; g < 3; ++g) out += Unpack4Chars(b + g * 3, lowerCase).substr(0, 4);
  out.resize(12, ' ');
  return out;
}

std::string UnpackText12Flagged(const void* bytes9) {
  const auto* b = static_cast<const uint8_t*>(bytes9);
  return UnpackText12(bytes9, (b[7] & 0x08) != 0);
}

int32_t TodayNumber() {
  const platform::DateTime t = platform::Now();
  return t.year * 10000 + t.month * 100 + t.day;
}
