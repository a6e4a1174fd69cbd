// Six-bit text packing.
#include "core/sixbit.h"

namespace {

// Positions past the end of the text read as a blank (code 10), which is what pads short input for
// both pack routines.
uint8_t CodeAt(std::string_view text, size_t i) { return CharToCode6(i < text.size() ? text[i] : ' '); }

bool HasLowerCase(std::string_view text, size_t n) {
  for (size_t i = 0; i < n && i < text.size(); ++i)
    if (text[i] >= 'a' && text[i] <= 'z') return true;
  return false;
}

// Lays four 6-bit codes end to end, highest bits first. "AB12" has codes 11, 12, 1, 2 and gives
// the bytes 44, 192, 66. A code above 63 would spill into its neighbour's bits.
void PackCodes(uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4, uint8_t* out) {
  out[0] = static_cast<uint8_t>(c1 * 4 + (c2 >> 4));
  out[1] = static_cast<uint8_t>((c2 & 15) * 16 + (c3 >> 2));
  out[2] = static_cast<uint8_t>((c3 & 3) * 64 + c4);
}

void UnpackCodes(const uint8_t* in, bool lowerCase, char* out) {
  out[0] = Code6ToChar(in[0] >> 2, lowerCase);
  out[1] = Code6ToChar(static_cast<uint8_t>((in[0] & 3) << 4 | in[1] >> 4), lowerCase);
  out[2] = Code6ToChar(static_cast<uint8_t>((in[1] & 15) << 2 | in[2] >> 6), lowerCase);
  out[3] = Code6ToChar(in[2] & 63, lowerCase);
}

}  // namespace

uint8_t CharToCode6(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c == ' ') return 10;
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 11);
  // "!".."/" become 37-51 and ":".."@" 52-58, the range that "a".."z" (37-62) also uses. Code 37
  // is therefore "!" or "a", and only the flag given when unpacking decides which.
  if (c >= '!' && c <= '/') return static_cast<uint8_t>(c + 4);
  if (c >= ':' && c <= '@') return static_cast<uint8_t>(c - 6);
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 60);
  return 63;
}

char Code6ToChar(uint8_t code, bool lowerCase) {
  code &= 63;
  if (code <= 9) return static_cast<char>('0' + code);
  if (code == 10) return ' ';
  if (code <= 36) return static_cast<char>('A' + code - 11);
  if (code == 63) return '?';
  if (lowerCase) return static_cast<char>('a' + code - 37);
  if (code <= 51) return static_cast<char>(code - 4);  // "!" .. "/"
  return static_cast<char>(code + 6);                  // ":" .. "@", then "A" .. "D"
}

// Three bytes are filled by the four codes, so there is no room for a lower-case flag; the caller
// has to know it when calling Unpack4Chars.
void Pack4Chars(std::string_view four, void* out3) {
  PackCodes(CodeAt(four, 0), CodeAt(four, 1), CodeAt(four, 2), CodeAt(four, 3), static_cast<uint8_t*>(out3));
}

std::string Unpack4Chars(const void* in3, bool lowerCase) {
  std::string s(4, ' ');
  UnpackCodes(static_cast<const uint8_t*>(in3), lowerCase, s.data());
  return s;
}

void PackText10(std::string_view text, void* out8) {
  auto* out = static_cast<uint8_t*>(out8);
  PackCodes(CodeAt(text, 0), CodeAt(text, 1), CodeAt(text, 2), CodeAt(text, 3), out);
  PackCodes(CodeAt(text, 4), CodeAt(text, 5), CodeAt(text, 6), CodeAt(text, 7), out + 3);
  const uint8_t c9 = CodeAt(text, 8), c10 = CodeAt(text, 9);
  out[6] = static_cast<uint8_t>(c9 * 4 + (c10 >> 4));
  // The tenth code ends in the upper half of this byte, which leaves bit 3 for the flag; bits 0-2
  // stay zero.
  out[7] = static_cast<uint8_t>((c10 & 15) * 16 + (HasLowerCase(text, 10) ? 8 : 0));
}

std::string UnpackText10(const void* in8) {
  const auto* in = static_cast<const uint8_t*>(in8);
  // The flag sits in the last byte but governs all ten characters, so it is read before any are
  // decoded.
  const bool lowerCase = (in[7] & 8) != 0;
  std::string s(10, ' ');
  UnpackCodes(in, lowerCase, s.data());
  UnpackCodes(in + 3, lowerCase, s.data() + 4);
  s[8] = Code6ToChar(in[6] >> 2, lowerCase);
  s[9] = Code6ToChar(static_cast<uint8_t>((in[6] & 3) << 4 | in[7] >> 4), lowerCase);
  return s;
}
