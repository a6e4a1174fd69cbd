// Random but well-formed record images of the in-force files, built field
// by field from the byte tables, for the read-then-write tests.
//
// Well-formed means: what every program writing these files writes (texts
// left-aligned and blank-padded, zero areas zero, flag bits that are always
// set set), so that a decode followed by an encode must give the same bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace inforcetest {

class Images {
 public:
  explicit Images(uint32_t seed) : rng_(seed) {}

  uint32_t Next() { return static_cast<uint32_t>(rng_()); }
  uint32_t Below(uint32_t n) { return Next() % n; }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }

  void Random(std::string& b, size_t at, size_t n) {
    for (size_t i = 0; i < n; ++i) b[at + i] = static_cast<char>(Byte());
  }
  // A left-aligned printable text of 0..n characters without leading or
  // trailing blanks, blank-padded (or `fill`-padded) to n.
  void Text(std::string& b, size_t at, size_t n, char fill = ' ') {
    const size_t len = Below(static_cast<uint32_t>(n + 1));
    for (size_t i = 0; i < n; ++i) {
      char c = fill;
      if (i < len) {
        c = static_cast<char>('!' + Below(94));  // printable, not a blank
        if (i > 0 && i + 1 < len && Below(5) == 0) c = ' ';
      }
      b[at + i] = c;
    }
  }
  void U16(std::string& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  }
  void U32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  }
  // A calendar date between 1900 and 2099 (whole days of the month).
  int32_t CalendarDate() {
    const int32_t y = 1900 + static_cast<int32_t>(Below(200));
    const int32_t m = 1 + static_cast<int32_t>(Below(12));
    const int32_t d = 1 + static_cast<int32_t>(Below(28));
    return y * 10000 + m * 100 + d;
  }
  // A status byte of 1..255, now and then one of 60-69.
  uint8_t Status() {
    if (Below(4) == 0) return static_cast<uint8_t>(60 + Below(10));
    return static_cast<uint8_t>(1 + Below(255));
  }
  char BlockCode() { return static_cast<char>('0' + Below('Z' - '0' + 1)); }

  // Current PO record (392 bytes).
  std::string PO() {
    std::string b(392, '\0');
    Random(b, 0, 392);
    const uint8_t status = Status();
    b[39] = static_cast<char>(status);
    b[44] = static_cast<char>(Byte() & 0x7F);
    b[48] = b[49] = 0;
    b[50] = static_cast<char>(Byte() | 0x80);
    b[51] = static_cast<char>(Byte() & 0xE3);
    b[53] = static_cast<char>(Byte() & 0xE7);
    b[54] = static_cast<char>(Below(2));
    b[58] = ' ';
    if (status >= 60 && status <= 69) {
      b[113] = static_cast<char>(b[113] | 0x80);
      b[119] = BlockCode();
    }
    static const size_t texts[8][2] = {{138, 25}, {163, 10}, {173, 25}, {198, 10},
                                       {208, 20}, {228, 20}, {248, 5},  {253, 10}};
    for (auto& t : texts) Text(b, t[0], t[1]);
    Text(b, 313, 50, '\0');
    b[363] = b[364] = 0;
    return b;
  }

  // Old PO record (120 bytes).
  std::string POOld() {
    std::string b(120, '\0');
    Random(b, 0, 120);
    const uint8_t status = Status();
    b[24] = static_cast<char>(status);
    b[28] = static_cast<char>(Byte() & 0x7F);
    b[29] = static_cast<char>(Byte() & 0x7F);
    b[30] = b[31] = 0;
    const char v = static_cast<char>(Byte() | 0x80);
    if (Below(2) == 0) {
      b[32] = v;
      b[33] = 0;
    } else {
      b[32] = 0;
      b[33] = v;
    }
    b[37] = static_cast<char>(Byte() & 0x27);
    if (status >= 60 && status <= 69) {
      b[83] = static_cast<char>(b[83] | 0x80);
      b[89] = BlockCode();
    }
    return b;
  }

  // Current RI record (258 bytes).
  std::string RI() {
    std::string b(258, '\0');
    Random(b, 0, 258);
    Text(b, 84, 50);
    b[229] = b[230] = 0;
    return b;
  }

  // Old RI record (94 bytes): every byte is read back as it was.
  std::string RIOld() {
    std::string b(94, '\0');
    Random(b, 0, 94);
    b[10] = static_cast<char>('0' + Below(10));
    return b;
  }

  // Current RE record (212 bytes).
  std::string RE() {
    std::string b(212, '\0');
    Random(b, 0, 212);
    b[30] = static_cast<char>(1 + Below(255));
    b[46] = 0;
    U32(b, 47, static_cast<uint32_t>(CalendarDate()));
    for (size_t i = 63; i < 88; ++i)
      if (b[i] == '\0') b[i] = ' ';
    return b;
  }

  // Old RE record (76 bytes).
  std::string REOld() {
    std::string b(76, '\0');
    Random(b, 0, 76);
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    b[10] = digits[Below(62)];
    b[11] = digits[Below(62)];
    return b;
  }

  // DC record (700 bytes); the creation date at 445 is the stamp's.
  std::string DC() {
    std::string b(700, '\0');
    Random(b, 0, 700);
    static const size_t texts[][2] = {{28, 20}, {48, 15}, {63, 3}, {75, 4}, {99, 30}, {129, 100}, {229, 100},
                                      {329, 100}, {577, 10}, {587, 10}, {597, 10}, {607, 10}, {617, 10}, {627, 10}};
    for (auto& t : texts) Text(b, t[0], t[1]);
    uint32_t flags = Next();
    flags &= 0xFFF0000Fu;
    U32(b, 573, flags);
    // Created time of the change stamp (stamp bytes 3-10): second, minute,
    // hour, day, month - 1, year - 1900, weekday, hundredths.
    const uint8_t day = static_cast<uint8_t>(1 + Below(28)), month0 = static_cast<uint8_t>(Below(12));
    const uint8_t year = static_cast<uint8_t>(80 + Below(60));
    b[673 + 3] = static_cast<char>(Below(60));
    b[673 + 4] = static_cast<char>(Below(60));
    b[673 + 5] = static_cast<char>(Below(24));
    b[673 + 6] = static_cast<char>(day);
    b[673 + 7] = static_cast<char>(month0);
    b[673 + 8] = static_cast<char>(year);
    b[673 + 9] = static_cast<char>(Below(7));
    U32(b, 445, static_cast<uint32_t>((1900 + year) * 10000 + (month0 + 1) * 100 + day));
    return b;
  }

 private:
  std::mt19937 rng_;
};

// The first differing offset, or -1.
inline int FirstDifference(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return a.size() == b.size() ? -1 : static_cast<int>(n);
}

}  // namespace inforcetest
