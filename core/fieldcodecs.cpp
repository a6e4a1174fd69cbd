// Fixed and optional record fields, flag groups, letter codes and the key
// flags of old policy keys.
#include "core/fieldcodecs.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

// Positions count from 1. The width is compared with the space that is left instead of being added
// to the position, so a huge width cannot overflow. In 10 bytes, position 9 with width 2 fits and
// position 10 with width 2 does not.
bool FieldFits(size_t size, int position, size_t width) {
  return position >= 1 && static_cast<size_t>(position) - 1 <= size && width <= size - (static_cast<size_t>(position) - 1);
}

// A two-character decimal number (leading blanks allowed), or -1.
int TwoDigitNumber(std::string_view text, size_t first) {
  // Blanks may stand before the digits but not after them: " 7" gives 7, while "7 " and a text
  // that ends too early give -1.
  int v = 0, digits = 0;
  size_t i = first;
  const size_t end = first + 2;
  while (i < end && i < text.size() && text[i] == ' ') ++i;
  for (; i < end; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
    ++digits;
  }
  // Two blanks pass the loop without a digit and are no number, so they give -1 and not 0.
  return digits > 0 ? v : -1;
}

// Past the end a text reads as blank, so a short flag text takes the same defaults as one padded
// with blanks.
char CharAt(std::string_view text, size_t i) { return i < text.size() ? text[i] : ' '; }

// Characters after the tenth stay where they are; a shorter key is reversed as a whole.
void ReverseFirst10(std::string& key) { std::reverse(key.begin(), key.begin() + std::min<size_t>(10, key.size())); }

// Marks the two numbers in bit 7 of characters 10..6 and 5..3.
void MarkKeyFlags(std::string& key, uint8_t number5, uint8_t number3) {
  if (key.size() < 10) key.resize(10, ' ');
  // Bit 0 belongs to character 10 and bit 4 to character 6, so the number 5 marks characters 10
  // and 8. Higher bits of number5 are not stored.
  for (int bit = 0; bit < 5; ++bit)
    if (number5 & (1 << bit)) key[9 - bit] = static_cast<char>(static_cast<uint8_t>(key[9 - bit]) | 0x80);
  // The same scheme, one group further left: bit 0 is character 5 and bit 2 is character 3. Only
  // the low three bits of number3 are used.
  for (int bit = 0; bit < 3; ++bit)
    if (number3 & (1 << bit)) key[4 - bit] = static_cast<char>(static_cast<uint8_t>(key[4 - bit]) + 128);
}

}  // namespace

// The pointer leads into the string's own buffer and is valid only until the string is resized or
// reassigned. A field that does not fit gives null, which the optional field functions below take
// as an absent field.
void* FieldAt(std::string& image, int position, size_t width) {
  return FieldFits(image.size(), position, width) ? image.data() + (position - 1) : nullptr;
}

const void* FieldAt(const std::string& image, int position, size_t width) {
  return FieldFits(image.size(), position, width) ? image.data() + (position - 1) : nullptr;
}

// For a raw buffer, size has to be its true length; it is the only bound checked. A null buffer
// gives null like a field that does not fit.
void* FieldAt(void* data, size_t size, int position, size_t width) {
  return data && FieldFits(size, position, width) ? Bytes(data) + (position - 1) : nullptr;
}

const void* FieldAt(const void* data, size_t size, int position, size_t width) {
  return data && FieldFits(size, position, width) ? Bytes(data) + (position - 1) : nullptr;
}

// ---- Fixed fields -------------------------------------------------------------

std::string FieldToString(const void* bytes, size_t n) {
  return bytes ? std::string(static_cast<const char*>(bytes), n) : std::string();
}

// Longer text is cut and shorter text is filled with blanks, without a terminating zero: "AB" in a
// field of 4 becomes "AB" and two blanks.
void StringToField(const std::string& text, void* field, uint16_t n) {
  if (!field) return;
  const size_t k = std::min<size_t>(n, text.size());
  std::memcpy(field, text.data(), k);
  std::memset(Bytes(field) + k, ' ', n - k);
}

void MoveChars(const std::string& source, std::string& destination, uint16_t sourcePos, uint16_t count,
               uint16_t destinationPos) {
  if (sourcePos == 0 || destinationPos == 0 || sourcePos > source.size()) return;
  // The count is limited to what the source holds, and the destination grows with blanks as
  // needed. Moving 5 characters from position 4 of "ABCDE" to position 3 of "x" copies 2 and gives
  // "x DE".
  const size_t k = std::min<size_t>(count, source.size() - (sourcePos - 1));
  const size_t end = static_cast<size_t>(destinationPos - 1) + k;
  if (destination.size() < end) destination.resize(end, ' ');
  // Both data pointers are taken after the resize, and memmove allows overlap, so source and
  // destination may be the same string.
  std::memmove(destination.data() + (destinationPos - 1), source.data() + (sourcePos - 1), k);
}

// No lengths are known here, so nothing is limited: the caller must provide count bytes from the
// given position on both sides. Overlapping areas are allowed.
void MoveChars(const void* source, void* destination, uint16_t sourcePos, uint16_t count, uint16_t destinationPos) {
  if (!source || !destination || sourcePos == 0 || destinationPos == 0) return;
  std::memmove(Bytes(destination) + (destinationPos - 1), Bytes(source) + (sourcePos - 1), count);
}

// Only the letters a to z change; digits, blanks and bytes above 127 stay. The pointer must be
// valid for n bytes, as null is not checked.
void UpperCaseBytes(void* bytes, uint8_t n) {
  uint8_t* b = Bytes(bytes);
  for (size_t i = 0; i < n; ++i)
    if (b[i] >= 'a' && b[i] <= 'z') b[i] = static_cast<uint8_t>(b[i] - 32);
}

// Each byte is read before its place is written, so source and destination may be the same buffer.
void LowerCaseCopy(const void* source, void* destination, uint8_t n) {
  const uint8_t* s = Bytes(source);
  uint8_t* d = Bytes(destination);
  for (size_t i = 0; i < n; ++i) d[i] = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<uint8_t>(s[i] + 32) : s[i];
}

void DefaultIfBlank(char& cell, char defaultChar) {
  if (cell == ' ') cell = defaultChar;
}

char ChooseChar(int flag, char first, char second) { return flag != 0 ? first : second; }

void PutFieldTrimmed(void* field, uint8_t width, const std::string& text, char fill) {
  if (!field) return;
  // The whole field is filled first and the text laid over its start. Blanks inside the text stay:
  // "  AB " in a width of 5 with fill "0" gives "AB000".
  std::memset(field, static_cast<unsigned char>(fill), width);
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::memcpy(field, text.data() + b, std::min<size_t>(width, e - b));
}

void PutFieldAligned(void* field, const std::string& text, uint8_t width, bool zeroFill, uint8_t alignment) {
  if (!field) return;
  std::memset(field, zeroFill ? '0' : ' ', width);
  const size_t k = std::min<size_t>(width, text.size());
  // Right alignment shifts only text shorter than the field: "12" in a width of 5 with zero fill
  // gives "00012". Text that is too long keeps its first characters under either alignment.
  // Alignment values other than kAlignRight mean left.
  const size_t at = alignment == kAlignRight ? width - k : 0;
  std::memcpy(Bytes(field) + at, text.data(), k);
}

void PutFieldPadded(void* field, const std::string& text, uint8_t width, uint8_t alignment) {
  PutFieldAligned(field, text, width, false, alignment);
}

std::string VersionWithoutDot(const std::string& version) {
  std::string v = version;
  const size_t dot = v.find('.');
  // Only the first dot goes, and the result is brought to exactly 4 characters: "4.12" gives "412"
  // and a blank, "12.345" gives "1234".
  if (dot != std::string::npos) v.erase(dot, 1);
  v.resize(4, ' ');
  return v;
}

// ---- Optional fields ------------------------------------------------------------

uint8_t GetFieldByte(const void* field, uint8_t defaultValue) { return field ? *Bytes(field) : defaultValue; }

// An absent field is passed over silently, so callers can hand on the result of FieldAt without
// testing it.
void PutFieldByte(void* field, uint8_t value) {
  if (field) *Bytes(field) = value;
}

std::string GetFieldText(const void* field, size_t n) { return FieldToString(field, n); }

void PutFieldText(void* field, const std::string& text, size_t n) {
  if (!field) return;
  const size_t k = std::min(n, text.size());
  std::memcpy(field, text.data(), k);
  std::memset(Bytes(field) + k, ' ', n - k);
}

// The size code is not a byte count: 0 is one byte and 2 is two bytes, both unsigned, while 1 and
// 3 are four signed bytes. The low byte comes first. FF FF reads as 65535 with code 2, and four FF
// bytes read as -1. An absent field or another code gives 0.
int64_t GetFieldNumber(const void* field, int sizeCode) {
  if (!field) return 0;
  const uint8_t* b = Bytes(field);
  switch (sizeCode) {
    case 0: return b[0];
    case 1:
    case 3:
      return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                  static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    case 2: return static_cast<uint16_t>(b[0] | b[1] << 8);
    default: return 0;
  }
}

// False means the value does not fit, and then the field is left untouched. An absent field or an
// unknown size code counts as success with nothing written.
bool PutFieldNumber(void* field, int64_t value, int sizeCode) {
  if (!field) return true;
  uint8_t* b = Bytes(field);
  switch (sizeCode) {
    case 0:
      // The range covers signed and unsigned use of the byte. The sign is not kept: -1 is stored
      // as FF, which GetFieldNumber returns as 255.
      if (value < -128 || value > 255) return false;
      b[0] = static_cast<uint8_t>(value);
      return true;
    case 1:
    case 3:
      // Here too both ranges are accepted, but reading is signed: 4294967295 is stored as four FF
      // bytes and comes back as -1.
      if (value < INT32_MIN || value > static_cast<int64_t>(UINT32_MAX)) return false;
      // The value is shifted as unsigned, so a negative number gives its two's complement bytes,
      // low byte first.
      for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
      return true;
    case 2:
      if (value < -32768 || value > 65535) return false;
      b[0] = static_cast<uint8_t>(value);
      b[1] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> 8);
      return true;
    default: return true;
  }
}

// An absent field gives a group of zeros, so the caller does not keep values of a record read
// before. A present field must hold the full size of the group.
void GetFlagsField(const void* field, tFlagGroup& group) {
  if (field) {
    std::memcpy(group.data(), field, group.size());
  } else {
    group.fill(0);
  }
}

void PutFlagsField(void* field, const tFlagGroup& group) {
  if (field) std::memcpy(field, group.data(), group.size());
}

// Handled like the flag group: the block is copied as it is, or cleared when the record has no
// such field.
void GetChangeStampField(const void* field, tChangeStampBlock& block) {
  if (field) {
    std::memcpy(block.data(), field, block.size());
  } else {
    block.fill(0);
  }
}

void PutChangeStampField(void* field, const tChangeStampBlock& block) {
  if (field) std::memcpy(field, block.data(), block.size());
}

// Control characters, zero bytes included, become blanks, so a field that was never filled reads
// the same as an absent one.
void GetCode11Field(const void* field, tCode11& code) {
  if (!field) {
    code.fill(' ');
    return;
  }
  const uint8_t* b = Bytes(field);
  for (size_t i = 0; i < code.size(); ++i) code[i] = b[i] < 32 ? ' ' : b[i];
}

void PutCode11Field(void* field, const tCode11& code) {
  if (!field) return;
  uint8_t* b = Bytes(field);
  // The same replacement as on reading, so control characters held in memory do not reach the
  // record.
  for (size_t i = 0; i < code.size(); ++i) b[i] = code[i] < 32 ? ' ' : code[i];
}

// ---- Flag group text ----------------------------------------------------------------

bool GetFlagsText(std::string_view text, tFlagGroup& group) {
  // The text has 12 characters: two 2-digit numbers, five yes/no letters and three choice letters.
  // "0112PCIYJRAU" gives 1, 12, five times 1, then 1, 0, 0.
  group.fill(0);
  const int n0 = TwoDigitNumber(text, 0);
  const int n1 = TwoDigitNumber(text, 2);
  // A number that cannot be read is stored as 0, and the result tells the caller. Unknown letters
  // do not make the result false; they fall to a default.
  group[0] = static_cast<uint8_t>(n0 < 0 ? 0 : n0);
  group[1] = static_cast<uint8_t>(n1 < 0 ? 0 : n1);
  group[2] = CharAt(text, 4) == 'P';
  group[3] = CharAt(text, 5) == 'C';
  group[4] = CharAt(text, 6) == 'I';
  // This flag works the other way round from its neighbours: it is set unless the letter is "N",
  // so a blank or a missing character turns it on.
  group[5] = CharAt(text, 7) != 'N';
  group[6] = CharAt(text, 8) == 'J';
  switch (CharAt(text, 9)) {
    case 'R': group[7] = 1; break;
    case 'T': group[7] = 2; break;
    default: group[7] = 0; break;
  }
  // Here and in the next switch an unknown letter becomes 3, a value of its own, which
  // PutFlagsText shows as "?". In the switch above, unknown letters share 0 with the normal case.
  switch (CharAt(text, 10)) {
    case 'A': group[8] = 0; break;
    case 'O': group[8] = 1; break;
    case 'N': group[8] = 2; break;
    default: group[8] = 3; break;
  }
  switch (CharAt(text, 11)) {
    case 'U': group[9] = 0; break;
    case 'W': group[9] = 1; break;
    case 'P': group[9] = 2; break;
    default: group[9] = 3; break;
  }
  return n0 >= 0 && n1 >= 0;
}

// The target must have room for 12 characters; null is not checked and no terminating zero is
// added.
bool PutFlagsText(void* field12, const tFlagGroup& group) {
  char* t = static_cast<char*>(field12);
  bool fits = true;
  for (int i = 0; i < 2; ++i) {
    const uint8_t v = group[static_cast<size_t>(i)];
    // Two places cannot show more than 99, so "**" is written and the result is false, but the
    // rest of the text is still completed. GetFlagsText refuses "**" and stores 0 for it.
    if (v > 99) {
      t[2 * i] = t[2 * i + 1] = '*';
      fits = false;
    } else {
      t[2 * i] = static_cast<char>('0' + v / 10);
      t[2 * i + 1] = static_cast<char>('0' + v % 10);
    }
  }
  t[4] = group[2] ? 'P' : 'N';
  t[5] = group[3] ? 'C' : 'N';
  t[6] = group[4] ? 'I' : 'N';
  t[7] = group[5] ? 'Y' : 'N';
  t[8] = group[6] ? 'J' : 'N';
  // A value above 2 gives a blank, which reads back as 0. The two codes below give "?" instead,
  // which reads back as 3.
  t[9] = group[7] == 0 ? 'C' : group[7] == 1 ? 'R' : group[7] == 2 ? 'T' : ' ';
  t[10] = group[8] == 0 ? 'A' : group[8] == 1 ? 'O' : group[8] == 2 ? 'N' : '?';
  t[11] = group[9] == 0 ? 'U' : group[9] == 1 ? 'W' : group[9] == 2 ? 'P' : '?';
  return fits;
}

// Whether the numbers fitted is not passed on; a value above 99 is visible only as "**".
std::string FlagsText(const tFlagGroup& group) {
  std::string s(12, ' ');
  PutFlagsText(s.data(), group);
  return s;
}

// ---- Letter and digit codes ----------------------------------------------------------

char Base62Digit(int value) {
  // The order is digits, capitals, small letters: 9 is "9", 10 is "A", 35 is "Z", 36 is "a" and 61
  // is "z".
  if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
  if (value >= 10 && value <= 35) return static_cast<char>('A' + value - 10);
  if (value >= 36 && value <= 61) return static_cast<char>('a' + value - 36);
  return '*';
}

uint8_t Base62Value(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 36);
  // 62 lies just above the valid values and marks a character that is no digit of this code, the
  // "*" of Base62Digit included.
  return 62;
}

// Counts from 1 run from "J" to "Y", which is 16. Zero stays a digit, and a negative or larger
// count gives "*".
char CountToLetter(int count) {
  if (count == 0) return '0';
  if (count >= 1 && count <= 16) return static_cast<char>('J' + count - 1);
  return '*';
}

// Accepts more than CountToLetter writes: a blank is 0, plain digits stand for themselves, and "Z"
// is 17. 255 marks a character that is no count.
uint8_t LetterToCount(char c) {
  if (c == ' ') return 0;
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'J' && c <= 'Z') return static_cast<uint8_t>(c - 'J' + 1);
  return 255;
}

char IFLTLetter(uint8_t code) {
  // Bit 7 is ignored, so 81 in hexadecimal gives "F" just as 1 does.
  switch (code & 0x7F) {
    case 0: return 'I';
    case 1: return 'F';
    case 2: return 'L';
    case 3: return 'T';
    default: return '?';
  }
}

char DABLetter(uint8_t code) {
  switch (code) {
    case 0: return 'D';
    case 1: return 'A';
    case 2: return 'B';
    default: return '?';
  }
}

uint8_t FourWayCodeValue(char c) {
  switch (c) {
    case ' ':
    case '0':
    case 'N': return 0;
    case '2':
    case 'B': return 2;
    case '3':
    case 'C': return 3;
    // Whatever is not listed counts as 1, not just "A" and "1"; a small "b" is therefore 1 and not
    // 2.
    default: return 1;
  }
}

char FourWayCodeLetter(uint8_t v) {
  // The setting decides how 0 is shown: "0" with digits, blank with letters. FourWayCodeValue
  // reads both as 0, so either form can be read back whatever the setting.
  if (ValueOptions.FourWayCodesAsDigits) return v <= 3 ? static_cast<char>('0' + v) : ' ';
  switch (v) {
    case 1: return 'A';
    case 2: return 'B';
    case 3: return 'C';
    default: return ' ';
  }
}

std::string NumberToLetters(uint16_t v) {
  std::string s(3, ' ');
  // The 16 bits are dealt out without overlap: bits 3 to 7 make the first character, bits 0 to 2
  // with bits 14 and 15 the second, and bits 8 to 13 the third. 1234 in hexadecimal gives 6, 16
  // and 18, which is "GQS".
  s[0] = static_cast<char>('A' + ((v >> 3) & 31));
  s[1] = static_cast<char>('A' + (((v & 7) << 2) | ((v >> 14) & 3)));
  const int c = (v >> 8) & 63;
  s[2] = static_cast<char>(c < 26 ? 'A' + c : c < 52 ? 'a' + (c - 26) : '0' + (c - 52));
  return s;
}

// The smaller value is brought into the byte range before the cast, which would otherwise wrap:
// 300 and 400 give 255, -5 and 3 give 0.
uint8_t MinByte(int a, int b) { return static_cast<uint8_t>(std::clamp(std::min(a, b), 0, 255)); }

// ---- Key flags ----------------------------------------------------------------------

void KeySuffixToBytes(const tKeySuffix& suffix, void* bytes14) {
  uint8_t* b = Bytes(bytes14);
  // The 14 bytes are three slots of 4, each a length and up to 3 characters, followed by the two
  // key bytes. Clearing them first leaves zeros after a short form instead of old memory.
  std::memset(b, 0, kKeySuffixBytes);
  const std::string* forms[3] = {&suffix.Form1, &suffix.Form2, &suffix.Form3};
  for (size_t f = 0; f < 3; ++f) {
    const size_t len = std::min<size_t>(3, forms[f]->size());
    b[4 * f] = static_cast<uint8_t>(len);
    std::memcpy(b + 4 * f + 1, forms[f]->data(), len);
  }
  b[12] = suffix.KeyByte12;
  b[13] = suffix.KeyByte13;
}

void KeySuffixFromBytes(const void* bytes14, tKeySuffix& suffix) {
  const uint8_t* b = Bytes(bytes14);
  std::string* forms[3] = {&suffix.Form1, &suffix.Form2, &suffix.Form3};
  for (size_t f = 0; f < 3; ++f)
    forms[f]->assign(reinterpret_cast<const char*>(b + 4 * f + 1), std::min<size_t>(3, b[4 * f]));
  suffix.KeyByte12 = b[12];
  suffix.KeyByte13 = b[13];
}

std::string UnpackKeyFlags(const std::string& key, tKeySuffix& suffix) {
  std::string clean = key;
  // Positions count from 1. Characters beyond the end of a short key count as unmarked, so the key
  // needs no padding before it is unpacked.
  auto marked = [&](size_t pos) { return pos <= clean.size() && (static_cast<uint8_t>(clean[pos - 1]) & 0x80); };
  uint8_t n5 = 0, n3 = 0;
  // Collects the bits in the order MarkKeyFlags sets them: marks on characters 10 and 8 give 5.
  for (int bit = 0; bit < 5; ++bit)
    if (marked(static_cast<size_t>(10 - bit))) n5 = static_cast<uint8_t>(n5 | 1 << bit);
  for (int bit = 0; bit < 3; ++bit)
    if (marked(static_cast<size_t>(5 - bit))) n3 = static_cast<uint8_t>(n3 | 1 << bit);
  // Values above 16 are moved down by 7: 17 becomes 10 and 31 becomes 24, while 16 stays.
  if (n5 > 16) n5 = static_cast<uint8_t>(n5 - 7);
  // Bit 7 is removed from characters 3 to 10 only, the ones that can carry marks. The first two
  // and those after the tenth are returned as they came.
  for (size_t pos = 3; pos <= 10 && pos <= clean.size(); ++pos)
    clean[pos - 1] = static_cast<char>(static_cast<uint8_t>(clean[pos - 1]) & 0x7F);
  suffix.KeyByte12 = n5;
  suffix.KeyByte13 = n3;
  // The three texts are rebuilt from the numbers just found, so the suffix does not keep forms of
  // an earlier key.
  FormatKeySuffix(suffix, true);
  return clean;
}

std::string PackKeyFlags(const std::string& key, const tKeySuffix& suffix, bool reverseFirst, bool reverseAfter) {
  std::string k = key;
  if (k.size() < 10) {
    if (reverseFirst) {
      // Blanks go in front when the key is about to be reversed, so that they end up behind it:
      // "ABC" becomes "CBA" followed by 7 blanks.
      k.insert(0, 10 - k.size(), ' ');
    } else {
      k.resize(10, ' ');
    }
  }
  if (reverseFirst) ReverseFirst10(k);
  // The marks belong to positions as they are after the first reversal. The second reversal
  // carries them along with their characters.
  MarkKeyFlags(k, suffix.KeyByte12, suffix.KeyByte13);
  if (reverseAfter) ReverseFirst10(k);
  return k;
}

std::string RepackKeyFlags(const std::string& key, bool reverseFirst, bool reverseAfter) {
  tKeySuffix scratch;
  UnpackKeyFlags(key, scratch);
  return PackKeyFlags(key, scratch, reverseFirst, reverseAfter);
}

void PackKeyFlagsReversed(std::string& keyBuffer, const tKeySuffix& suffix, bool reverseFirst, bool reverseAfter) {
  // The buffer is changed in place and filled at its end even when it is reversed next, unlike in
  // PackKeyFlags: "ABC" becomes 7 blanks followed by "CBA".
  if (keyBuffer.size() < 10) keyBuffer.resize(10, ' ');
  if (reverseFirst) ReverseFirst10(keyBuffer);
  MarkKeyFlags(keyBuffer, suffix.KeyByte12, suffix.KeyByte13);
  if (reverseAfter) ReverseFirst10(keyBuffer);
}

namespace {

// Three `c`s, written over a three-character text in place.
void SetThree(std::string& text, char c) {
  if (text.size() == 3)
    text[0] = text[1] = text[2] = c;
  else
    text.assign(3, c);
}

}  // namespace

void FormatKeySuffix(tKeySuffix& suffix, bool compaction) {
  // The forms are reset to full length first, because the indexed writes below need three
  // characters and an earlier call may have shortened Form3.
  SetThree(suffix.Form1, ' ');
  SetThree(suffix.Form2, '0');
  SetThree(suffix.Form3, '0');
  const uint8_t n = suffix.KeyByte12;
  const uint8_t m = suffix.KeyByte13;
  // With number 12, count 3 and compaction, Form2 goes from "120" to " C0" and ends as " CL",
  // Form1 is " CL" as well, and Form3 is "12L". For number 0 the first two places stay blank in
  // Form1 and "00" in the others.
  if (n != 0) {
    const char d0 = n > 99 ? '*' : static_cast<char>('0' + n / 10);
    const char d1 = n > 99 ? '*' : static_cast<char>('0' + n % 10);
    suffix.Form2[0] = suffix.Form3[0] = d0;
    suffix.Form2[1] = suffix.Form3[1] = d1;
    // Has to come before the copy into Form1, which takes over the compacted places. Form3 keeps
    // both digits.
    if (compaction) CompactSuffixNumber(suffix.Form2);
    suffix.Form1[0] = suffix.Form2[0];
    suffix.Form1[1] = suffix.Form2[1];
  }
  if (m != 0) suffix.Form1[2] = suffix.Form2[2] = suffix.Form3[2] = CountToLetter(m);
  // With a width of 1, Form3 becomes two characters, one for the number and one for the count:
  // "12L" turns into "CL". A number above 61 shows as "*".
  if (ValueOptions.SuffixNumberWidth == 1) suffix.Form3 = std::string(1, Base62Digit(n)) + suffix.Form3.substr(2);
}

// KeyByte12 and KeyByte13 are not reset here; the texts are rebuilt from them without compaction.
// They come out blank and "000" only when both are 0.
void ClearKeySuffix(tKeySuffix& suffix) { FormatKeySuffix(suffix, false); }

void CompactSuffixNumber(std::string& text3) {
  const int v = TwoDigitNumber(text3, 0);
  // A text that does not start with a number stays as it is, "**" and an already compacted " C"
  // included, so a second call changes nothing. Passing this test also proves that the two places
  // written below exist.
  if (v < 0) return;
  text3[0] = ' ';
  // A number up to 9 already has its digit in this place: "07" becomes " 7". From 10 on one
  // character replaces both digits, so "12" becomes " C". The third character is not touched.
  if (v > 9) text3[1] = Base62Digit(v);
}
