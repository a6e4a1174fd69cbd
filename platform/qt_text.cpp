/*
 * One table serves both directions: indexed by byte on the way to Qt, searched by value on the way
 * back.
 */
#include "platform/qt_text.h"

namespace platform {
namespace {
// Windows-1252 positions 0x80-0x9F; 0 marks an unassigned position.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

QString FromCp1252(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  // Unsigned, since bytes from 0x80 up would be negative in a signed char and miss the table.
  for (unsigned char c : bytes) {
    // 0x80 takes entry 0, U+20AC; the unassigned 0x81 finds 0 and passes through as U+0081.
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80]) out.append(QChar(kHigh[c - 0x80]));
    else out.append(QChar(static_cast<char16_t>(c)));
  }
  return out;
}

std::string ToCp1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar q : text) {
    char16_t u = q.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char found = '?';
    for (int i = 0; i < 32; ++i)
      if (kHigh[i] == u && u != 0) found = static_cast<char>(0x80 + i);
    out.push_back(found);
  }
  return out;
}
}  // namespace platform
