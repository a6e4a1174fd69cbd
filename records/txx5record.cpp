// The X5 detail record of the transaction database: layout and codec.
#include "records/txrecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/sixbit.h"
#include "core/dates.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/packhelpers.h"
#include "records/soafile.h"
#include "records/txlayout.h"

using namespace txlayout;

// ---- X5 --------------------------------------------------------------------------

std::string tX5Class::SourceCodeText(int code) {
  // The code is the four-bit value stored in the record and indexes the 16 texts directly; a
  // number outside 0 to 15 gives "..".
  static const char* const kTexts[16] = {"  ", "PH", "TY", "Tr", "XT", "RI", "%B", "??",
                                         "mF", "f1", "ph", "ty", "f2", "f3", "f4", "f5"};
  return code >= 0 && code < 16 ? kTexts[code] : "..";
}

void tX5Class::SetLayout(uint16_t version) {
  if (version > kTXNewestVersion) version = kTXNewestVersion;
  Version = version;
  // An old layout has four more bytes between the source codes and the rate texts, so its fields
  // take 1 + 9 + 6 + 4 + 80 = 100 bytes instead of 96. The order of the Next calls is the order of
  // the fields in the record.
  const bool old = version == 0 || ProgramVersion == "55p";
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  Ref.Numbers = c.Next(9);
  Ref.Sources = c.Next(6);
  if (old) Ref.Skipped = c.Next(4);
  Ref.RateTexts = c.Next(80);
  LayoutLength = c.Length();
}

void tX5Class::Unpack() {
  // The same nine bytes are read twice, as the key text and as two four-byte numbers and a byte.
  // Pack writes back only TreatyKey, so a change to the numbers alone does not reach the record.
  V.TreatyKey = GetText(Ref.Numbers, 9);
  V.Number1 = GetI32(Ref.Numbers);
  // Reference 0 marks an absent field; adding 4 to it would look like a real position, so it is
  // tested first.
  V.Number2 = Ref.Numbers ? GetI32(static_cast<tTXRef>(Ref.Numbers + 4)) : 0;
  V.Number3 = Ref.Numbers ? GetByte(static_cast<tTXRef>(Ref.Numbers + 8)) : 0;
  V.SourceCode = {};
  if (uint8_t* p = At(Ref.Sources, 6)) {
    uint8_t b[6];
    std::memcpy(b, p, 6);
    if (ProgramVersion < "41l" && Series < 'D' && CurrentX4) {
      // Old files keep five of the code bytes in the X4's number 16 and a
      // flag byte; the X4's amount 10 then sits in its number 16.
      const uint32_t W = static_cast<uint32_t>(CurrentX4->V.Number[16]);
      const uint8_t B = CurrentX4->V.OldSourceFlags;
      // W bits 31 to 17 give the lower three bits of the high nibbles, bits 16 to 2 those of the
      // low ones. B bits 4 to 0 are the top bits of the low nibbles. For k = 1 the high nibble
      // takes W bits 28 to 26 and, as its top bit, W bit 0.
      for (int k = 0; k < 5; ++k) {
        uint8_t low = static_cast<uint8_t>((W >> (14 - 3 * k)) & 7);
        if ((B >> (4 - k)) & 1) low |= 8;
        uint8_t high = static_cast<uint8_t>((W >> (29 - 3 * k)) & 7);
        bool bit3 = false;
        if (k == 0) bit3 = W & 2;
        else if (k == 1) bit3 = W & 1;
        else bit3 = (B >> (9 - k)) & 1;  // B bits 7, 6, 5 for k = 2, 3, 4
        if (bit3) high |= 8;
        b[k] = static_cast<uint8_t>(high << 4 | low);
      }
      // This must follow the reading of W, and happen once per unpacked X4: a second run would
      // take the amount for code bits.
      CurrentX4->V.Number[16] = CurrentX4->V.Amount[10];
      CurrentX4->V.Amount[10] = 0;
    }
    // Codes count from 1, high nibble first: b[0] holds codes 1 and 2. The low nibble of b[5] is
    // not decoded.
    V.SourceCode[1] = CodeOfNibble(b[0] >> 4);
    for (int i = 0; i <= 3; ++i) {
      V.SourceCode[2 + 2 * i] = CodeOfNibble(b[i] & 15);
      V.SourceCode[3 + 2 * i] = CodeOfNibble(b[i + 1] >> 4);
    }
    V.SourceCode[10] = CodeOfNibble(b[4] & 15);
    V.SourceCode[11] = CodeOfNibble(b[5] >> 4);
  }
  for (int k = 0; k < 10; ++k) {
    std::string text;
    if (const uint8_t* p = At(Ref.RateTexts ? static_cast<tTXRef>(Ref.RateTexts + 8 * k) : 0, 8)) {
      const std::string raw = UnpackText10(p);
      text = raw;
      std::replace(text.begin(), text.end(), '0', ' ');
      // Zeros show as blanks, but a text of nothing but zeros and blanks keeps its zeros.
      if (Trim(text).empty()) text = raw;
    }
    V.RateText[k] = Fit(text, 12);
  }
}

namespace {
// Whether two texts are the same; a rate text's 12 characters compared in
// two loads each.
inline bool SameText(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n == 0) return true;
  if (n != 12) return std::memcmp(a.data(), b.data(), n) == 0;
  uint64_t a8, b8;
  uint32_t a4, b4;
  std::memcpy(&a8, a.data(), 8);
  std::memcpy(&b8, b.data(), 8);
  std::memcpy(&a4, a.data() + 8, 4);
  std::memcpy(&b4, b.data() + 8, 4);
  return a8 == b8 && a4 == b4;
}
}  // namespace

void tX5Class::Pack() {
  const tPutter put = Putter();
  put.Byte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X5)), "type");
  put.RawBytes(Ref.Numbers, V.TreatyKey, 9);
  if (uint8_t* p = put.At(Ref.Sources, 6)) {
    uint8_t n[12] = {};
    for (int i = 1; i <= 11; ++i) {
      if (V.SourceCode[i] > 15) RangeError("X5", "source code", V.SourceCode[i]);
      n[i] = NibbleOfCode(V.SourceCode[i]);
    }
    p[0] = static_cast<uint8_t>(n[1] << 4 | n[2]);
    p[1] = static_cast<uint8_t>(n[3] << 4 | n[4]);
    p[2] = static_cast<uint8_t>(n[5] << 4 | n[6]);
    p[3] = static_cast<uint8_t>(n[7] << 4 | n[8]);
    p[4] = static_cast<uint8_t>(n[9] << 4 | n[10]);
    // The low nibble that Unpack does not decode is kept as it stands in the record.
    p[5] = static_cast<uint8_t>(n[11] << 4 | (p[5] & 15));
  }
  if (!Ref.RateTexts) return;
  for (size_t k = 0; k < 10; ++k) {
    uint8_t* p = put.At(static_cast<tTXRef>(Ref.RateTexts + 8 * k), 8);
    if (!p) continue;
    const std::string& text = V.RateText[k];
    // Packing is repeated only when the text differs from the one last packed. Ten of the 12
    // characters are stored, so a change in the last two repacks to the same bytes.
    if (!packedKnown_[k] || !SameText(packedText_[k], text)) {
      char ten[10];
      PutFit(reinterpret_cast<uint8_t*>(ten), text, 10);
      std::array<uint8_t, 8> bytes;
      PackText10(std::string_view(ten, 10), bytes.data());
      packedBytes_[k] = bytes;
      packedText_[k] = text;
      packedKnown_[k] = true;
    }
    std::memcpy(p, packedBytes_[k].data(), 8);
  }
}
