// The X4 share record of the transaction database: layout, codec and totals.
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

// ---- X4 --------------------------------------------------------------------------

void tX4Class::SetLayout(uint16_t version, uint8_t keyWidth) {
  if (version > kTXNewestVersion) version = kTXNewestVersion;
  Version = version;
  // The caller's key width counts in version 0 only; later versions always use 25. This is the
  // reverse of the rule for X3.
  KeyWidth = version == 0 ? keyWidth : 25;
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  Ref.Number1 = c.Next(2);
  Ref.Text10 = c.Next(10);
  Ref.PolicyKey = c.Next(KeyWidth);
  Ref.Byte1 = c.Next(1);
  Ref.Number2 = c.Next(2);
  Ref.Number3 = c.Next(2);
  Ref.Flags = c.Next(version == 0 ? 1 : 4);
  // Amounts and numbers share one numbering: 1-11 go to Amount and 12-17 to Number, each at the
  // index that is its field number.
  for (int i = 1; i <= 6; ++i) Ref.Amount[i] = c.Next(4);
  // The share byte and the three bytes after it have to stay next to each other, because the old
  // share form reads and writes them as one 32-bit number.
  Ref.ShareByte = c.Next(1);
  Ref.ShareAmount = c.Next(3);
  for (int i = 7; i <= 11; ++i) Ref.Amount[i] = c.Next(4);
  Ref.Status = c.Next(1);
  for (int i = 12; i <= 16; ++i) Ref.Number[i] = c.Next(4);
  Ref.LastByte = c.Next(1);
  if (version >= 1) Ref.Number[17] = c.Next(4);
  if (version >= 3) Ref.Duration1 = c.Next(1);
  // Version 4 widens the duration to two bytes from the same start. The one-byte reference is
  // cleared because Unpack tests it first when it looks for the duration.
  if (version >= 4) {
    c.StepBack(1);
    Ref.Duration1 = 0;
    Ref.Duration2 = c.Next(2);
  }
  LayoutLength = c.Length();
}

namespace {

// Program versions whose characters 2-3 are below "37" keep the share
// amount as a 32-bit number over the share byte and the three bytes after it.
[[gnu::always_inline]] inline bool OldShareForm(std::string_view programVersion) {
  // The start is limited to the string's length because substr throws when it lies beyond the end.
  // This is a text comparison: "A36" gives "36" and the old form, "A40" the new one, and a version
  // of fewer than two characters gives an empty text, which also sorts below "37".
  return programVersion.substr(std::min<size_t>(1, programVersion.size()), 2) < std::string_view("37");
}

// The low six bits plus 32 give the characters from blank to '_': 33 becomes 'A'. The value 31
// would be '?' and is shown as 'c', which lies outside that range and so cannot clash with another
// code.
char ShareCodeCharOf(uint8_t shareByte) {
  const char c = static_cast<char>((shareByte & 63) + 32);
  return c == '?' ? 'c' : c;
}

// Inverse of ShareCodeCharOf. Both 'c' and '?' give 31, and other characters above '_', such as
// small letters, raise the range error.
uint8_t ShareCodeBits(char c) {
  if (c == 'c') c = '?';
  const int v = static_cast<unsigned char>(c) - 32;
  if (v < 0 || v > 63) RangeError("X4", "share code", static_cast<unsigned char>(c));
  return static_cast<uint8_t>(v);
}

std::string ControlToBlank(std::string s) {
  // The unsigned cast keeps bytes from 128 up: as signed characters they would be negative and be
  // blanked too. The length does not change.
  for (char& ch : s)
    if (static_cast<unsigned char>(ch) < 32) ch = ' ';
  return s;
}

}  // namespace

// The working values are built from CurrentX2 and CurrentX3, so the records this share belongs to
// have to be unpacked first. Without them zeros are used.
void tX4Class::Unpack() {
  V.CodeText = "..";
  V.ShareCode = GetText(Ref.Number1, 2);
  V.Text10 = ControlToBlank(GetText(Ref.Text10, 10));
  V.PolicyKey = TrimRight(GetText(Ref.PolicyKey, KeyWidth));
  V.Byte1 = GetByte(Ref.Byte1);
  V.Number2Text = GetText(Ref.Number2, 2);
  V.Number3Text = GetText(Ref.Number3, 2);
  for (int i = 1; i <= 11; ++i) V.Amount[i] = GetI32(Ref.Amount[i]);
  for (int i = 12; i <= 17; ++i) V.Number[i] = GetI32(Ref.Number[i]);
  V.LastByte = GetByte(Ref.LastByte);
  V.Duration = Ref.Duration2 ? GetU16(Ref.Duration2) : GetByte(Ref.Duration1);

  // Flags.
  const uint32_t flags = Version == 0 ? GetByte(Ref.Flags) : static_cast<uint32_t>(GetI32(Ref.Flags));
  // Version 0 has this flag in bit 7 of the last byte, which Pack writes back whole from
  // V.LastByte; later versions have it in bit 8 of the wider flags.
  V.FlagE = Version == 0 ? (V.LastByte >> 7) & 1 : (flags >> 8) & 1;
  V.FlagF = (flags >> 7) & 1;
  V.FlagG = (flags >> 6) & 1;
  V.FlagH = (flags >> 5) & 1;
  V.FlagJ = (flags >> 2) & 1;
  V.Multiplicity = (flags & 8) ? 2 : 1;
  // Bits 3-4 hold the split code, with 0 and 1 changing places in version 0. The multiplicity
  // above looks at bit 3 of the same pair, so Pack stores the split code alone.
  switch ((flags >> 3) & 3) {
    case 0: V.SplitCode = Version == 0 ? 1 : 0; break;
    case 1: V.SplitCode = Version == 0 ? 0 : 1; break;
    case 2: V.SplitCode = 2; break;
    default: V.SplitCode = 3; break;
  }

  // Share byte and share amount.
  const uint8_t shareByte = GetByte(Ref.ShareByte);
  V.FlagP = (shareByte >> 7) & 1;
  V.FlagQ = (shareByte >> 6) & 1;
  V.ShareCodeChar = ShareCodeCharOf(shareByte);
  int64_t share = OldShareForm(ProgramVersion) ? GetI32(Ref.ShareByte) : Get24(Ref.ShareAmount);
  // The field has 24 bits, so flag bit 1 serves as a 25th: a share of 20000000 is stored as
  // 3222784 with this bit on.
  if (flags & 2) share += 16777216;
  V.SignFlag = 0;
  // The sign comes from flag bit 0, or follows from a negative amount 2 or from a negative amount
  // 5 with a positive share. Pack writes the size of V.ShareAmount and takes the sign bit from
  // V.SignFlag, so code that changes one has to keep the other in step.
  if ((flags & 1) || V.Amount[2] < 0 || (V.Amount[5] < 0 && share > 0)) {
    V.SignFlag = 1;
    share = -share;
  }
  V.ShareAmount = share;

  // Working values from the current X2 and X3.
  uint8_t w[8] = {};
  {
    const uint32_t a = CurrentX2 ? static_cast<uint32_t>(CurrentX2->V.Number3) : 0;
    const uint32_t b = CurrentX2 ? static_cast<uint32_t>(CurrentX2->V.Number4) : 0;
    for (int i = 0; i < 4; ++i) {
      w[i] = static_cast<uint8_t>(a >> (8 * i));
      w[4 + i] = static_cast<uint8_t>(b >> (8 * i));
    }
  }
  uint32_t duration = CurrentX3 ? static_cast<uint32_t>(CurrentX3->V.Number[7]) : 0;
  // With flag P the share has its own duration in place of the one from X3. Where the layout has
  // no duration field it comes from the top byte of number 12 in steps of 50: a 3 there gives
  // 1150.
  if (V.FlagP) {
    if (Ref.Duration1)
      duration = GetByte(Ref.Duration1);
    else if (Ref.Duration2)
      duration = GetU16(Ref.Duration2);
    else
      duration = static_cast<uint32_t>((V.Number[12] / 16777216) * 50 + 1000);
  }
  w[0] = static_cast<uint8_t>(duration);
  w[1] = static_cast<uint8_t>(duration >> 8);
  if (V.FlagQ) {
    w[2] = static_cast<uint8_t>(V.ShareCodeChar);
    // All divisions are whole: an amount 1 of 250000 gives a base of 250, and a share of 1500 then
    // a ratio of 6. An amount below 1000 gives base 0, and the test keeps it from being divided
    // by. The ratio's two bytes fall across both working values.
    const int64_t base = (V.Amount[1] < 0 ? -int64_t{V.Amount[1]} : int64_t{V.Amount[1]}) / 1000;
    const int64_t ratio = base > 0 ? (share < 0 ? -share : share) / base : 0;
    w[3] = static_cast<uint8_t>(ratio);
    w[4] = static_cast<uint8_t>(ratio >> 8);
  }
  V.WorkingValue1 = static_cast<int32_t>(uint32_t{w[0]} | uint32_t{w[1]} << 8 | uint32_t{w[2]} << 16 |
                                         uint32_t{w[3]} << 24);
  V.WorkingValue2 = static_cast<int32_t>(uint32_t{w[4]} | uint32_t{w[5]} << 8 | uint32_t{w[6]} << 16 |
                                         uint32_t{w[7]} << 24);

  // Status byte.
  const uint8_t s = GetByte(Ref.Status);
  // Bit 7 has the opposite sense in version 0. A status byte of 0 means direction 2 in every
  // version.
  V.Direction = s == 0 ? 2 : static_cast<uint8_t>((Version == 0 ? 1 : 0) ^ ((s >> 7) & 1));
  V.RateClass = (s >> 2) & 31;
  // Bit 0 counts as plus and bit 1 as minus, so 1 gives +1, 2 gives -1, and none or both give 0.
  V.Sign = static_cast<int8_t>((s & 1) - ((s >> 1) & 1));
  const int32_t n12 = V.Number[12];
  // The top byte of number 12 can carry a duration, so it is masked off a number that is not
  // negative: 0x03000064 gives a rate of 100. A negative number is taken whole.
  V.Rate = V.RateClass != 0 ? (n12 >= 0 ? (n12 & 0x7FFFFF) : n12) : 0;
  if (V.Sign == 0 && V.Rate == 0) {
    V.Direction = 2;
    V.RateClass = 0;
  }

  // Derived totals.
  V.TotalA = int64_t{V.Amount[5]} + V.Number[13];
  V.TotalB = int64_t{V.Amount[6]} + V.ShareAmount;
  V.TotalC = int64_t{V.Amount[7]} + V.Number[14];
  if (TXOptions.X4TotalCTakesAmount11) V.TotalC += V.Amount[11];
  V.TotalD = int64_t{V.Amount[8]} + V.Amount[9];
  V.TotalE = int64_t{V.Amount[10]} - V.Number[15] + V.Number[16];
  // The option only moves amount 10 from total E to total A. Both enter the net with a plus, so
  // the net stays the same.
  if (TXOptions.X4Amount10InTotalA) {
    V.TotalE -= V.Amount[10];
    V.TotalA += V.Amount[10];
  }
  V.Net = V.TotalA + V.TotalB - V.TotalC - V.TotalD + V.TotalE;

  // The copy is taken once all values are set, and Pack does not read it. With flag E, total C is
  // taken off A and D off B: 1000, 400, 300 and 100 become 700, 300, 0 and 0, which leaves the net
  // as it was.
  Adjusted = V;
  if (V.FlagE) {
    Adjusted.TotalA -= V.TotalC;
    Adjusted.TotalB -= V.TotalD;
    Adjusted.TotalC = 0;
    Adjusted.TotalD = 0;
    Adjusted.Amount[5] -= V.Amount[7];
    Adjusted.Amount[7] = 0;
  }
}

void tX4Class::Pack() {
  const tPutter put = Putter();
  put.Byte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X4)), "type");
  put.Text(Ref.Number1, V.ShareCode, 2);
  put.Text(Ref.Text10, V.Text10, 10);
  put.Text(Ref.PolicyKey, V.PolicyKey, KeyWidth);
  put.Byte(Ref.Byte1, V.Byte1, "byte 1");
  put.Text(Ref.Number2, V.Number2Text, 2);
  put.Text(Ref.Number3, V.Number3Text, 2);

  const int64_t share = V.ShareAmount < 0 ? -V.ShareAmount : V.ShareAmount;
  if (V.SplitCode > 3) RangeError("X4", "split code", V.SplitCode);
  uint8_t split = V.SplitCode;
  // Undoes the exchange of 0 and 1 that Unpack makes for version 0.
  if (Version == 0 && split <= 1) split = static_cast<uint8_t>(1 - split);
  uint32_t flags = (V.FlagF ? 0x80u : 0u) | (V.FlagG ? 0x40u : 0u) | (V.FlagH ? 0x20u : 0u) |
                   static_cast<uint32_t>(split) << 3 | (V.FlagJ ? 4u : 0u) | (V.SignFlag ? 1u : 0u);
  const bool oldShare = OldShareForm(ProgramVersion);
  if (!oldShare && share > 16777215) flags |= 2;
  if (Version == 0) {
    put.Byte(Ref.Flags, flags, "flags");
  } else {
    if (V.FlagE) flags |= 0x100;
    put.I32(Ref.Flags, flags, "flags");
  }
  for (int i = 1; i <= 11; ++i) put.I32(Ref.Amount[i], V.Amount[i], "amount");

  if (oldShare) {
    put.I32(Ref.ShareByte, share, "share amount");
  } else {
    // 33554431 is the most that 24 bits and the extra flag bit can hold.
    if (share > 33554431) RangeError("X4", "share amount", V.ShareAmount);
    put.Byte(Ref.ShareByte, (V.FlagP ? 0x80 : 0) | (V.FlagQ ? 0x40 : 0) | ShareCodeBits(V.ShareCodeChar), "share byte");
    Put24(Ref.ShareAmount, share & 0xFFFFFF);
  }

  // Five bits are free for the class; a 32 shifted by two would be 0x80, the direction bit.
  if (V.RateClass > 31) RangeError("X4", "rate class", V.RateClass);
  const bool bit7 = (Version > 0 && V.Direction == 1) || (Version == 0 && V.Direction != 1);
  put.Byte(Ref.Status,
          (bit7 ? 0x80 : 0) | (V.RateClass << 2) | (V.Sign < 0 ? 2 : 0) | (V.Sign > 0 ? 1 : 0), "status byte");

  // Number 12 is built anew from V.Rate, so a change to V.Number[12] alone is not written. The
  // duration is the low half of working value 1, where Unpack puts it.
  int64_t n12 = V.Rate;
  const uint32_t duration = static_cast<uint32_t>(V.WorkingValue1) & 0xFFFF;
  if (!V.FlagP) {
    const int64_t top = (static_cast<int64_t>(duration) - 1000) / 50;
    n12 = static_cast<int32_t>((static_cast<uint32_t>(V.Rate) & 0x00FFFFFFu) | (static_cast<uint32_t>(top) & 0xFF) << 24);
  } else {
    if (Ref.Duration1) put.Byte(Ref.Duration1, duration, "duration");
    if (Ref.Duration2) PutU16(Ref.Duration2, duration, "duration");
  }
  put.I32(Ref.Number[12], n12, "number 12");
  for (int i = 13; i <= 17; ++i) put.I32(Ref.Number[i], V.Number[i], "number");
  put.Byte(Ref.LastByte, V.LastByte, "last byte");
}
