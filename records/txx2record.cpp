// The X2 insured record of the transaction database: layout and codec.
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

// ---- X2 --------------------------------------------------------------------------

char tX2Class::ModeLetterOf(uint8_t bits) {
  // Only the low four bits choose the letter, so 0x83 gives 'Q' just as 3 does, and a value
  // without a case of its own, such as 2 or 12, gives 'A'. Pack does not write this letter back;
  // it stores V.Interval instead.
  switch (bits & 15) {
    case 0: return '0';
    case 1: return 'M';
    case 3: return 'Q';
    case 6: return 'S';
    default: return 'A';
  }
}

// The class is spread over bits 3, 6 and 7, which the mask 200 (128 + 64 + 8) picks out; the other
// bits may hold anything. A byte of 0x4B leaves 72 and gives '1'. The X3 codec reads its version 0
// insured byte through the same table.
char tX2Class::OldTobaccoClass(uint8_t flags) {
  switch (flags & 200) {
    case 0: return 'A';
    case 8: return '0';
    case 64: return 'S';
    case 72: return '1';
    case 128: return 'N';
    case 136: return '2';
    case 192: return 'T';
    default: return 'C';  // 200
  }
}

// Inverse of OldTobaccoClass, returning bits ready to be or-ed into a flags byte. The two tables
// have to change together, or a class would not read back as it was written. An unknown letter
// packs as 0 and so comes back as 'A'.
uint8_t tX2Class::OldTobaccoBits(char c) {
  switch (c) {
    case '0': return 8;
    case 'S': return 64;
    case '1': return 72;
    case 'N': return 128;
    case '2': return 136;
    case 'T': return 192;
    case 'C': return 200;
    default: return 0;  // "A" and anything else
  }
}

// Positions count from 1, and a zero in Ref means that the version has no such field. Unpack and
// Pack both go by these references, so the layout has to be set before either runs. A version
// above the newest one is treated as the newest.
void tX2Class::SetLayout(uint16_t version) {
  if (version > kTXNewestVersion) version = kTXNewestVersion;
  Version = version;
  KeyWidth = version == 0 ? 10 : 25;
  // Clearing first matters when an object changes version: a position left from the earlier layout
  // would make an absent field look present.
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  Ref.Identifier = c.Next(4);
  Ref.PolicyKey = c.Next(KeyWidth);
  if (version == 0) {
    Ref.SuffixByte = c.Next(1);
    Ref.OldName = c.Next(32);
    Ref.Number1 = c.Next(2);
    Ref.Number2 = c.Next(4);
    Ref.Flags = c.Next(1);
    Ref.Byte1 = c.Next(1);
    Ref.Status = c.Next(1);
    Ref.OldNumbers34a = c.Next(6);
    Ref.Pair1 = c.Next(3);
    Ref.Pair2 = c.Next(3);
    Ref.Number5 = c.Next(4);
    Ref.Group = c.Next(10);
    Ref.Byte4 = c.Next(1);
    Ref.OldNumbers34b = c.Next(2);
    Ref.Byte5 = c.Next(1);
    Ref.Byte6 = c.Next(1);
    Ref.Byte7 = c.Next(1);
    Ref.Code1 = c.Next(1);
    Ref.PackedText = c.Next(10);
    // The fraction starts on the last two bytes of the packed text: the text lies at 91-100 and
    // the fraction at 99-102. Pack therefore has to write the fraction after the text, and Unpack
    // keeps fewer characters of the text.
    c.StepBack(2);
    Ref.Fraction = c.Next(4);
  } else {
    // From version 2 on the suffix takes two bytes, which moves the later fields one position on
    // from where version 1 has them.
    if (version == 1)
      Ref.SuffixByte = c.Next(1);
    else
      Ref.SuffixTwo = c.Next(2);
    Ref.Name = c.Next(51);
    Ref.Number1 = c.Next(2);
    Ref.Number2 = c.Next(4);
    Ref.Byte1 = c.Next(1);
    Ref.Byte2 = c.Next(1);
    Ref.Status = c.Next(1);
    Ref.Flags = c.Next(1);
    Ref.Tobacco = c.Next(1);
    Ref.Numbers34 = c.Next(8);
    Ref.Pair1 = c.Next(3);
    Ref.Pair2 = c.Next(3);
    Ref.Number5 = c.Next(4);
    Ref.Group = c.Next(10);
    Ref.Byte3 = c.Next(1);
    Ref.Byte4 = c.Next(1);
    Ref.Byte5 = c.Next(1);
    Ref.Byte6 = c.Next(1);
    Ref.Byte7 = c.Next(1);
    Ref.Code1 = c.Next(1);
    Ref.PackedText = c.Next(10);
    Ref.TextA = c.Next(20);
    Ref.TextB = c.Next(20);
    Ref.Text10 = c.Next(10);
    Ref.Fraction = c.Next(4);
    if (version >= 4) {
      // Byte 8 takes the place of code 1; both codes follow the fraction.
      Ref.Byte8 = Ref.Code1;
      // With the old reference cleared, Unpack takes code 1 from the two-byte field, and Pack does
      // not write code 1 into the byte that now belongs to byte 8.
      Ref.Code1 = 0;
      Ref.Codes12 = c.Next(2);
      Ref.Text50 = c.Next(50);
    }
  }
  LayoutLength = c.Length();
}

namespace {

std::string KeepLettersAndDigits(const std::string& s) {
  std::string out;
  for (char ch : s)
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) out += ch;
  return out;
}

// The width comes from the global extract, so the key that Unpack yields depends on what Xtr holds
// at that moment and not on the record alone.
uint8_t ExtractKeyLength() { return Xtr.PolicyNumberWidth; }

}  // namespace

void tX2Class::Unpack() {
  // Flag A is bit 7, the letter bits 5-6, flag B bit 4 and the number bits 2-3. A byte of 0xB8
  // gives flag A 1, 'L', flag B 1 and number 2. Bits 0-1 are not read, and Pack writes them as 0.
  const uint8_t status = GetByte(Ref.Status);
  V.FlagA = (status >> 7) & 1;
  V.FlagB = (status >> 4) & 1;
  V.StatusNumber = (status >> 2) & 3;
  static const char kLetters[4] = {'N', 'L', 'X', '?'};
  V.StatusLetter = kLetters[(status >> 5) & 3];

  const uint8_t flags = GetByte(Ref.Flags);
  V.Interval = flags % 7;
  V.Sex = SexOfBits(flags);
  V.ModeLetter = ModeLetterOf(flags);
  V.FlagD = (flags >> 7) & 1;
  if (Ref.Tobacco)
    V.TobaccoClass = static_cast<char>(GetByte(Ref.Tobacco));
  else
    V.TobaccoClass = OldTobaccoClass(flags);

  V.KeySuffix = {};
  if (Ref.SuffixByte)
    KeySuffixFromByte(GetByte(Ref.SuffixByte), V.KeySuffix);
  else if (const uint8_t* p = At(Ref.SuffixTwo, 2))
    ReadTwoSuffix(p, V.KeySuffix);
  else
    ClearKeySuffix(V.KeySuffix);
  // In version 0 flag A can also follow from the key suffix while its status bit is off.
  // V.FlagAFromKey remembers that case, so that the identifier is still read as a number and Pack
  // writes the status bit back as 0.
  V.FlagAFromKey = Version == 0 && !V.FlagA && V.KeySuffix.KeyByte13 != 0;
  if (V.FlagAFromKey) V.FlagA = 1;
  // Without a tobacco byte, bit 7 of the flags belongs to the tobacco class, so the value read
  // above is not flag D and is replaced by flag A. This has to come after flag A has been settled
  // from the key.
  if (!Ref.Tobacco) V.FlagD = V.FlagA;

  // The identifier's form follows the stored bit.
  if (V.FlagA && !V.FlagAFromKey) {
    const std::string id = GetText(Ref.Identifier, 4);
    V.IdentifierText = id.substr(0, 2);
    V.Identifier = 0;
  } else {
    V.IdentifierText.clear();
    V.Identifier = GetI32(Ref.Identifier);
  }

  // The policy key: 25 characters from the field's start, kept to the
  // extract's key length (at most 10 in version 0).
  {
    const size_t keep = std::min<size_t>(ExtractKeyLength(), Version == 0 ? 10 : 25);
    std::string key;
    // The position counts from 1, hence the minus 1. The test against Raw.size() makes a short
    // record yield a shorter key instead of reading past its end.
    if (Ref.PolicyKey)
      for (size_t i = 0; i < 25 && Ref.PolicyKey - 1 + i < Raw.size(); ++i) key += Raw[Ref.PolicyKey - 1 + i];
    V.PolicyKey = key.substr(0, std::min(keep, key.size()));
  }

  if (Ref.OldName) {
    const std::string name = GetText(Ref.OldName, 32);
    V.LastName = TrimRight(name.substr(0, 20));
    V.FirstName = TrimRight(name.substr(20, 12));
    V.MiddleName.clear();
    V.NameSuffix.clear();
    SplitMiddleName(V.FirstName, V.MiddleName, 3);
    if (TXOptions.CleanNames) SplitNameSuffix(V.LastName, V.NameSuffix);
  } else if (Ref.Name) {
    const std::string name = GetText(Ref.Name, 51);
    // The 51 bytes are one lead byte, which is skipped here and written as 0 by Pack, then 15 for
    // the first name, 10 for the middle name, 20 for the last name and 5 for the suffix.
    V.FirstName = TrimRight(name.substr(1, 15));
    V.MiddleName = TrimRight(name.substr(16, 10));
    V.LastName = TrimRight(name.substr(26, 20));
    V.NameSuffix = TrimRight(name.substr(46, 5));
    if (TXOptions.CleanNames) {
      // Blanks and punctuation go, so "DE LA-X" becomes "DELAX". The stripped names replace the
      // stored ones in V, so a later Pack writes them in this form.
      V.LastName = KeepLettersAndDigits(V.LastName);
      V.FirstName = KeepLettersAndDigits(V.FirstName);
    }
  }
  tNameRecord full{V.FirstName, V.MiddleName, V.LastName, V.NameSuffix};
  V.FullName = FormatFullName(full, 50);
  // The full name and this text are derived values that Pack does not write. The cut is at 27
  // characters in all: a 25-character key leaves room for two characters of the suffix form.
  V.CombinedKeyText = (TrimRight(V.PolicyKey) + V.KeySuffix.Form1).substr(0, 27);

  V.Number1 = GetU16(Ref.Number1);
  V.Number2 = GetI32(Ref.Number2);
  V.Byte1 = GetByte(Ref.Byte1);
  V.Byte2 = GetByte(Ref.Byte2);
  if (Ref.Numbers34) {
    V.Number3 = GetI32(Ref.Numbers34);
    V.Number4 = GetI32(static_cast<tTXRef>(Ref.Numbers34 + 4));
  } else if (const uint8_t* a = At(Ref.OldNumbers34a, 6)) {
    const uint8_t* b = At(Ref.OldNumbers34b, 2);
    // Version 0 scatters the eight bytes of numbers 3 and 4 over two fields. They are gathered
    // here lowest byte first: a number 3 of 0x04030201 has 01 and 02 in b[0] and b[1], 03 in a[2]
    // and 04 in a[0]. Pack holds the same mapping in reverse, so both have to agree.
    const uint8_t bytes[8] = {b ? b[0] : uint8_t{0}, b ? b[1] : uint8_t{0}, a[2], a[0], a[1], a[5], a[3], a[4]};
    V.Number3 = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                     uint32_t{bytes[3]} << 24);
    V.Number4 = static_cast<int32_t>(uint32_t{bytes[4]} | uint32_t{bytes[5]} << 8 | uint32_t{bytes[6]} << 16 |
                                     uint32_t{bytes[7]} << 24);
  }
  V.Pair1 = {GetU16(Ref.Pair1), GetByte(Ref.Pair1 ? static_cast<tTXRef>(Ref.Pair1 + 2) : 0)};
  V.Pair2 = {GetU16(Ref.Pair2), GetByte(Ref.Pair2 ? static_cast<tTXRef>(Ref.Pair2 + 2) : 0)};
  V.Number5 = GetI32(Ref.Number5);
  GetGroup(At(Ref.Group, 10), V.Group);
  V.Byte3 = GetByte(Ref.Byte3);
  // Bit 7 is flag C and the low seven bits are the number: 0x85 gives flag 1 and number 5.
  const uint8_t b4 = GetByte(Ref.Byte4);
  V.FlagC = (b4 >> 7) & 1;
  V.Byte4Number = b4 & 127;
  V.Byte5 = GetByte(Ref.Byte5);
  V.Byte6 = GetByte(Ref.Byte6);
  V.Byte7 = GetByte(Ref.Byte7);
  V.Byte8 = GetByte(Ref.Byte8);
  if (Ref.Codes12) {
    V.Code1 = GetByte(Ref.Codes12);
    V.Code2 = GetByte(static_cast<tTXRef>(Ref.Codes12 + 1));
  } else {
    V.Code1 = GetByte(Ref.Code1);
    V.Code2 = 0;
  }
  if (const uint8_t* p = At(Ref.PackedText, 10)) {
    V.PackedText = UnpackText12Flagged(p);
    // Twelve characters in nine bytes are six bits each, so the eight bytes not shared with the
    // fraction hold ten whole characters. The last two would be made from fraction bits.
    if (Version == 0) V.PackedText.resize(10);
    V.PackedTenthByte = p[9];
  } else {
    V.PackedText.clear();
    V.PackedTenthByte = 0;
  }
  V.TextA = GetText(Ref.TextA, 20);
  V.TextB = TrimRight(GetText(Ref.TextB, 20));
  V.Text10 = GetText(Ref.Text10, 10);
  // The stored integer is the value times 32767, so 32767 reads as 1.0. The field has 32 bits, so
  // values above 1 and below 0 can occur as well.
  V.Fraction = Ref.Fraction ? GetI32(Ref.Fraction) / 32767.0 : 0.0;
  V.Text50 = GetText(Ref.Text50, 50);
}

void tX2Class::Pack() {
  // Many calls below pass the reference of a field that some versions lack; they count on the
  // putter taking a zero reference as nothing to write.
  const tPutter put = Putter();
  put.Byte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X2)), "type");
  // The status bit and the identifier's form have to go by the same value, since Unpack chooses
  // between text and number by that bit. A flag A that came from the key counts as off here.
  const bool storedFlagA = V.FlagA && !V.FlagAFromKey;
  if (storedFlagA) {
    std::string id = Fit(V.IdentifierText, 2);
    id += std::string(2, '\0');
    PutRaw(Ref.Identifier, id, 4);
  } else {
    put.I32(Ref.Identifier, V.Identifier, "identifier");
  }
  put.Text(Ref.PolicyKey, V.PolicyKey, KeyWidth);
  if (Ref.SuffixByte) put.Byte(Ref.SuffixByte, KeySuffixToByte(V.KeySuffix), "key suffix");
  if (uint8_t* p = put.At(Ref.SuffixTwo, 2)) {
    p[0] = V.KeySuffix.KeyByte12;
    p[1] = V.KeySuffix.KeyByte13;
  }
  if (uint8_t* p = put.At(Ref.OldName, 32)) {
    // The last name in 20 characters, then the first name and the middle
    // name after a blank (when there is one) in 12, laid in place.
    PutFit(p, V.LastName, 20);
    uint8_t* first = p + 20;
    constexpr size_t kFirstWidth = 12;
    size_t at = 0;
    // Within this block the name put means this lambda and not the putter. The count of characters
    // laid never passes 12: a first name of 7 leaves room for the blank and 4 characters of the
    // middle name, and one of 11 leaves room for the blank alone.
    auto put = [&](std::string_view part) {
      const size_t take = std::min(part.size(), kFirstWidth - at);
      if (take) std::memcpy(first + at, part.data(), take);
      at += take;
    };
    put(V.FirstName);
    if (!V.MiddleName.empty()) {
      put(" ");
      put(V.MiddleName);
    }
    if (at < kFirstWidth) std::memset(first + at, ' ', kFirstWidth - at);
  }
  if (uint8_t* p = put.At(Ref.Name, 51)) {
    p[0] = 0;
    PutFit(p + 1, V.FirstName, 15);
    PutFit(p + 16, V.MiddleName, 10);
    PutFit(p + 26, V.LastName, 20);
    PutFit(p + 46, V.NameSuffix, 5);
  }
  PutU16(Ref.Number1, V.Number1, "number 1");
  put.I32(Ref.Number2, V.Number2, "number 2");
  uint8_t flags = static_cast<uint8_t>(V.Interval % 7) | SexBits(V.Sex);
  // Bit 7 has two uses. With a separate tobacco byte it is flag D; without one it is part of the
  // tobacco class, and flag D itself is not stored.
  if (Ref.Tobacco)
    flags = static_cast<uint8_t>(flags | (V.FlagD ? 0x80 : 0));
  else
    flags = static_cast<uint8_t>(flags | OldTobaccoBits(V.TobaccoClass));
  put.Byte(Ref.Flags, flags, "flags");
  put.Byte(Ref.Byte1, V.Byte1, "byte 1");
  // The number has two bits of room. A 4 shifted by two would be 0x10, which is flag B.
  if (V.StatusNumber > 3) RangeError("X2", "status number", V.StatusNumber);
  uint8_t letter = 0;
  // 'N' and any letter not listed leave both bits at 0, which reads back as 'N'.
  switch (V.StatusLetter) {
    case 'L': letter = 0x20; break;
    case 'X': letter = 0x40; break;
    case '?': letter = 0x60; break;
    default: break;
  }
  put.Byte(Ref.Status, (storedFlagA ? 0x80 : 0) | (V.FlagB ? 0x10 : 0) | (V.StatusNumber << 2) | letter, "status");
  put.Byte(Ref.Byte2, V.Byte2, "byte 2");
  put.Byte(Ref.Tobacco, static_cast<uint8_t>(V.TobaccoClass), "tobacco class");
  if (Ref.Numbers34) {
    put.I32(Ref.Numbers34, V.Number3, "number 3");
    put.I32(static_cast<tTXRef>(Ref.Numbers34 + 4), V.Number4, "number 4");
  } else if (uint8_t* a = put.At(Ref.OldNumbers34a, 6)) {
    uint8_t bytes[8];
    const auto n3 = static_cast<uint32_t>(V.Number3), n4 = static_cast<uint32_t>(V.Number4);
    for (int i = 0; i < 4; ++i) {
      bytes[i] = static_cast<uint8_t>(n3 >> (8 * i));
      bytes[4 + i] = static_cast<uint8_t>(n4 >> (8 * i));
    }
    if (uint8_t* b = put.At(Ref.OldNumbers34b, 2)) {
      b[0] = bytes[0];
      b[1] = bytes[1];
    }
    a[2] = bytes[2];
    a[0] = bytes[3];
    a[1] = bytes[4];
    a[5] = bytes[5];
    a[3] = bytes[6];
    a[4] = bytes[7];
  }
  PutU16(Ref.Pair1, V.Pair1.Number, "value pair 1");
  if (Ref.Pair1) put.Byte(static_cast<tTXRef>(Ref.Pair1 + 2), V.Pair1.Byte, "value pair 1");
  PutU16(Ref.Pair2, V.Pair2.Number, "value pair 2");
  if (Ref.Pair2) put.Byte(static_cast<tTXRef>(Ref.Pair2 + 2), V.Pair2.Byte, "value pair 2");
  put.I32(Ref.Number5, V.Number5, "number 5");
  PutGroup(put.At(Ref.Group, 10), V.Group);
  put.Byte(Ref.Byte3, V.Byte3, "byte 3");
  // A number of 128 or more would run into bit 7 and be read back as flag C.
  if (V.Byte4Number > 127) RangeError("X2", "byte 4", V.Byte4Number);
  put.Byte(Ref.Byte4, (V.FlagC ? 0x80 : 0) | V.Byte4Number, "byte 4");
  put.Byte(Ref.Byte5, V.Byte5, "byte 5");
  put.Byte(Ref.Byte6, V.Byte6, "byte 6");
  put.Byte(Ref.Byte7, V.Byte7, "byte 7");
  put.Byte(Ref.Code1, V.Code1, "code 1");
  put.Byte(Ref.Byte8, V.Byte8, "byte 8");
  if (uint8_t* p = put.At(Ref.Codes12, 2)) {
    p[0] = V.Code1;
    p[1] = V.Code2;
  }
  if (uint8_t* p = put.At(Ref.PackedText, 10)) {
    // Insured after insured the same text is packed again: its nine bytes
    // are taken from the last packing.
    if (!packedTextKnown_ || packedText_ != V.PackedText) {
      std::array<uint8_t, 9> bytes;
      PackText12(V.PackedText, bytes.data());
      packedTextBytes_ = bytes;
      packedText_ = V.PackedText;
      packedTextKnown_ = true;
    }
    std::memcpy(p, packedTextBytes_.data(), 9);
    p[9] = V.PackedTenthByte;
  }
  put.Text(Ref.TextA, V.TextA, 20);
  put.Text(Ref.TextB, V.TextB, 20);
  put.Text(Ref.Text10, V.Text10, 10);
  if (Ref.Fraction) {
    const double scaled = V.Fraction * 32767.0;
    // The limits lie half a unit outside the 32-bit range because rounding follows: 2147483647.4
    // still rounds to the largest value, while 2147483647.5 would go to the even 2147483648. A
    // fraction of 0.5 scales to 16383.5 and is stored as 16384.
    if (!(scaled > -2147483648.5 && scaled < 2147483647.5)) RangeError("X2", "fraction", static_cast<int64_t>(scaled));
    put.I32(Ref.Fraction, RoundHalfEven(scaled), "fraction");
  }
  put.Text(Ref.Text50, V.Text50, 50);
}
