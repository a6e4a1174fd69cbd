// The X3 transaction record of the transaction database: layout and codec.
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

// ---- X3 --------------------------------------------------------------------------

void tX3Class::SetLayout(uint16_t version, uint8_t keyWidth) {
  if (version > kTXNewestVersion) version = kTXNewestVersion;
  Version = version;
  // Version 0 ignores the caller's key width, since the positions below are fixed: a key at 41
  // with width 10 ends at 50, just before number 8 at 51.
  KeyWidth = version == 0 ? 10 : keyWidth;
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  if (version == 0) {
    Ref.Type = c.At(1, 1);
    Ref.Group = c.At(2, 10);
    Ref.Byte[2] = c.At(12, 1);
    Ref.Number[2] = c.At(13, 4);
    Ref.Number[3] = c.At(17, 4);
    Ref.Number[4] = c.At(21, 4);
    Ref.Number[5] = c.At(25, 4);
    Ref.Byte[7] = c.At(29, 1);
    Ref.Byte[8] = c.At(30, 1);
    Ref.Byte[6] = c.At(31, 1);
    Ref.InsuredByte = c.At(32, 1);
    Ref.Byte[10] = c.At(33, 1);
    Ref.Number[7] = c.At(34, 2);
    Ref.OldClass = c.At(36, 2);
    Ref.OldPeriod1 = c.At(38, 1);
    Ref.OldElimination = c.At(39, 2);
    Ref.PolicyKey = c.At(41, KeyWidth);
    Ref.Number[8] = c.At(51, 4);
    Ref.Number[6] = c.At(55, 4);
    Ref.Byte[5] = c.At(59, 1);
    Ref.CodeByte = c.At(60, 1);
    Ref.Byte[9] = c.At(61, 1);
    Ref.Number[1] = c.At(62, 4);
    Ref.SuffixByte = c.At(66, 1);
    Ref.Byte[1] = c.At(67, 1);
    Ref.OldPeriod2 = c.At(68, 1);
    Ref.Date1 = c.At(69, 3);
    Ref.Byte[4] = c.At(72, 1);
    Ref.Text = c.At(73, 28);
    // The text takes 73-100; stepping back four puts date 2 at 97-99 and the period type at 100,
    // over the last four characters of the text. Unpack blanks these characters, and Pack writes
    // the text first.
    c.StepBack(4);
    Ref.Date2 = c.Next(3);
    Ref.PeriodType = c.Next(1);
  } else if (version <= 2) {
    Ref.Type = c.Next(1);
    Ref.Group = c.Next(10);
    Ref.Byte[2] = c.Next(1);
    Ref.Byte[3] = c.Next(1);
    Ref.Number[2] = c.Next(4);
    Ref.Number[3] = c.Next(4);
    Ref.Number[4] = c.Next(4);
    Ref.Number[5] = c.Next(4);
    Ref.Byte[7] = c.Next(1);
    Ref.Byte[8] = c.Next(1);
    Ref.Byte[6] = c.Next(1);
    Ref.InsuredByte = c.Next(1);
    Ref.Tobacco = c.Next(1);
    Ref.Byte[10] = c.Next(1);
    Ref.Number[7] = c.Next(2);
    // Versions 1 and 2 carry the old class, period and elimination fields as well as the packed
    // period. Unpack and Pack both try the packed period first, so the old fields matter only
    // where that one cannot be had.
    Ref.OldClass = c.Next(2);
    Ref.OldPeriod1 = c.Next(1);
    Ref.OldElimination = c.Next(2);
    Ref.PolicyKey = c.Next(KeyWidth);
    Ref.Number[8] = c.Next(4);
    Ref.Number[6] = c.Next(4);
    Ref.Byte[5] = c.Next(1);
    Ref.CodeByte = c.Next(1);
    Ref.Byte[9] = c.Next(1);
    Ref.Number[1] = c.Next(4);
    // With a key width of 25, number 1 takes 79-82. Version 1 then has the suffix at 83 and byte 1
    // at 84, while version 2 has byte 1 at 82 and its two-byte suffix at the very end of the
    // record.
    if (version == 1)
      Ref.SuffixByte = c.Next(1);
    else
      c.StepBack(1);  // the fields after the one-byte suffix move one before its place
    Ref.Byte[1] = c.Next(1);
    Ref.OldPeriod2 = c.Next(1);
    Ref.Date1 = c.Next(3);
    Ref.Byte[4] = c.Next(1);
    Ref.Period = c.Next(8);
    Ref.Text = c.Next(28);
    Ref.Text50 = c.Next(50);
    Ref.Count = c.Next(1);
    if (version == 2) Ref.SuffixTwo = c.Next(2);
  } else {
    // The key stands late in this order, so its width shifts only number 8, the period and the two
    // texts that follow it.
    Ref.Type = c.Next(1);
    Ref.SuffixTwo = c.Next(2);
    Ref.Byte[1] = c.Next(1);
    Ref.Group = c.Next(10);
    Ref.CodeByte = c.Next(1);
    Ref.InsuredByte = c.Next(1);
    Ref.Number[1] = c.Next(4);
    Ref.Byte[2] = c.Next(1);
    Ref.Byte[3] = c.Next(1);
    Ref.Byte[4] = c.Next(1);
    Ref.Number[2] = c.Next(4);
    Ref.Number[3] = c.Next(4);
    Ref.Date1 = c.Next(3);
    Ref.Date2 = c.Next(3);
    Ref.Number[4] = c.Next(4);
    Ref.Byte[5] = c.Next(1);
    Ref.Count = c.Next(1);
    Ref.Number[5] = c.Next(4);
    Ref.Byte[6] = c.Next(1);
    Ref.Number[6] = c.Next(4);
    Ref.Byte[9] = c.Next(1);
    Ref.Byte[7] = c.Next(1);
    Ref.Number[7] = c.Next(2);
    Ref.Byte[8] = c.Next(1);
    Ref.Byte[10] = c.Next(1);
    Ref.Tobacco = c.Next(1);
    Ref.PolicyKey = c.Next(KeyWidth);
    Ref.Number[8] = c.Next(4);
    Ref.Period = c.Next(8);
    Ref.Text = c.Next(28);
    Ref.Text50 = c.Next(50);
  }
  LayoutLength = c.Length();
}

// For version 2 the key suffix, and for version 0 the count, can depend on CurrentX2. The X2
// record that this X3 belongs to therefore has to be unpacked and current before this call.
void tX3Class::Unpack() {
  GetGroup(At(Ref.Group, 10), V.Group);
  // The arrays are used from index 1, to match the field numbers. Byte 3 falls back to a blank
  // instead of 0, which applies in version 0, where the layout has no byte 3.
  for (int i = 1; i <= 10; ++i) V.Byte[i] = GetByte(Ref.Byte[i], i == 3 ? ' ' : 0);
  // Number 7 is the one number stored in two bytes; reading it as 32 bits would take in its
  // neighbours.
  for (int i = 1; i <= 8; ++i) V.Number[i] = i == 7 ? GetU16(Ref.Number[7]) : GetI32(Ref.Number[i]);

  const uint8_t insured = GetByte(Ref.InsuredByte);
  V.Sex = SexOfBits(insured);
  // Bits 1-2 hold a class from 0 to 3. Unless the option asks for digits, 1 to 3 become 'A' to 'C'
  // and 0 stays '0': a byte of 0x04 gives '2' and then 'B'. Pack accepts both forms, so the option
  // may differ between reading and writing.
  V.ClassCode = static_cast<char>('0' + ((insured >> 1) & 3));
  if (!TXOptions.FourWayCodesAsDigits && V.ClassCode >= '1' && V.ClassCode <= '3')
    V.ClassCode = static_cast<char>('A' + (V.ClassCode - '1'));
  if (Ref.Tobacco)
    V.TobaccoClass = static_cast<char>(GetByte(Ref.Tobacco));
  else if (Version == 0)
    V.TobaccoClass = tX2Class::OldTobaccoClass(insured);
  else
    V.TobaccoClass = 'N';

  const uint8_t code = GetByte(Ref.CodeByte);
  // Bits 5-7 mean the same in each version, but the low five bits do not. A byte of 0x2D has flag
  // 5 on; version 0 reads the rest as 'A' with number 13, later versions as 'D' with number 3.
  V.CodeFlag7 = (code >> 7) & 1;
  V.CodeFlag6 = (code >> 6) & 1;
  V.CodeFlag5 = (code >> 5) & 1;
  if (Version == 0) {
    V.KindLetter = (code & 0x10) ? 'D' : 'A';
    V.CodeNumber = code & 15;
  } else {
    static const char kLetters[4] = {'A', 'D', 'B', '?'};
    V.KindLetter = kLetters[code & 3];
    V.CodeNumber = (code >> 2) & 7;
  }

  V.KeySuffix = {};
  if (Ref.SuffixByte)
    KeySuffixFromByte(GetByte(Ref.SuffixByte), V.KeySuffix);
  else if (const uint8_t* p = At(Ref.SuffixTwo, 2))
    ReadTwoSuffix(p, V.KeySuffix);
  // When byte 12 differs from that of the current X2, the record's own suffix is dropped. It is
  // rebuilt from the X2's bytes with the character '0' at indexes 3, 7 and 11 and a zero at index
  // 13. Pack later writes the suffix as it stands after this change.
  if (Version == 2 && CurrentX2 && V.KeySuffix.KeyByte12 != CurrentX2->V.KeySuffix.KeyByte12) {
    uint8_t bytes[kKeySuffixBytes];
    KeySuffixToBytes(CurrentX2->V.KeySuffix, bytes);
    for (size_t i : {size_t{3}, size_t{7}, size_t{11}}) bytes[i] = '0';
    bytes[13] = 0;
    KeySuffixFromBytes(bytes, V.KeySuffix);
  }

  if (Ref.PolicyKey) {
    std::string key;
    for (size_t i = 0; i < 25 && Ref.PolicyKey - 1 + i < Raw.size(); ++i) key += Raw[Ref.PolicyKey - 1 + i];
    // Up to 25 bytes are read whatever the field's width, so the text is first fitted to the
    // width, which takes off bytes of the next field. At most 15 characters are then kept.
    key = Fit(key, KeyWidth);
    V.PolicyKey = key.substr(0, 15);
  } else {
    V.PolicyKey.clear();
  }

  V.Date1 = GetDate3(Ref.Date1);
  V.Date2 = GetDate3(Ref.Date2);

  V.PeriodType = GetByte(Ref.PeriodType);
  if (const uint8_t* p = At(Ref.Period, 8)) {
    Disability.FromPacked(V.Disability, tDisabilityPacked::FromBytes(reinterpret_cast<const char*>(p)), 1,
                          std::nullopt);
  } else if (Ref.OldClass) {
    const std::string occupation = GetText(Ref.OldClass, 2);
    // The kind stays empty when the layout has no period type field, so that FromBinaryFields can
    // tell an absent kind from a stored 0.
    std::optional<uint8_t> kind;
    if (Ref.PeriodType) kind = V.PeriodType;
    Disability.FromBinaryFields(V.Disability, occupation, kind, GetByte(Ref.OldPeriod1), GetByte(Ref.OldPeriod2),
                                GetU16(Ref.OldElimination));
  } else {
    // V is used again for one record after another, so the values of the last one have to be
    // cleared when this record holds none.
    tDisabilityClass::Clear(V.Disability);
  }

  V.TransactionText = GetText(Ref.Text, 28);
  // Offsets 24-27 of the text are positions 97-100, where version 0 keeps date 2 and the period
  // type; left alone, their binary bytes would show up as characters.
  if (Version == 0 && V.TransactionText.size() == 28) V.TransactionText.replace(24, 4, "    ");

  if (Ref.Count) {
    V.Count = GetByte(Ref.Count);
  } else if (CurrentX2) {
    // Without a count field the count is worked out from the X2 suffix. With byte 12 at 2 and byte
    // 13 not zero it is 3 when the option is on and 5 when it is off; with byte 13 at zero it is
    // 2.
    const tKeySuffix& s = CurrentX2->V.KeySuffix;
    int v = 1;
    if (!TXOptions.X3CountFromOne) v = s.KeyByte12 + 1;
    if (s.KeyByte13 == 0) v = 0;
    V.Count = static_cast<uint8_t>(v + s.KeyByte12);
  } else {
    V.Count = 0;
  }
  V.Text50 = Trim(GetText(Ref.Text50, 50));
}

void tX3Class::Pack() {
  const tPutter put = Putter();
  put.Byte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X3)), "type");
  PutGroup(put.At(Ref.Group, 10), V.Group);
  // The numbers first: in version 2 byte 1 lies on the last byte of number 1.
  for (int i = 1; i <= 8; ++i) {
    if (i == 7)
      PutU16(Ref.Number[7], V.Number[7], "number 7");
    else
      put.I32(Ref.Number[i], V.Number[i], "number");
  }
  for (int i = 1; i <= 10; ++i) put.Byte(Ref.Byte[i], V.Byte[i], "byte");

  // Code byte.
  if (V.CodeNumber > (Version == 0 ? 15 : 7)) RangeError("X3", "code number", V.CodeNumber);
  uint8_t code = static_cast<uint8_t>((V.CodeFlag7 ? 0x80 : 0) | (V.CodeFlag6 ? 0x40 : 0) | (V.CodeFlag5 ? 0x20 : 0));
  if (Version == 0) {
    code = static_cast<uint8_t>(code | (V.KindLetter == 'D' ? 0x10 : 0) | V.CodeNumber);
  } else {
    code = static_cast<uint8_t>(code | V.CodeNumber << 2);
    // The kind is the letter's index in Unpack's table: 'D' is 1, 'B' is 2 and '?' is both bits,
    // 3. Any other letter leaves 0 and reads back as 'A'.
    if (V.KindLetter == '?' || V.KindLetter == 'B') code |= 2;
    if (V.KindLetter == '?' || V.KindLetter == 'D') code |= 1;
  }
  put.Byte(Ref.CodeByte, code, "code byte");

  // Insured byte.
  int classValue = V.ClassCode - '0';
  // Letters 'A' to 'C' and digits '1' to '3' stand for the same values. Any character that is
  // neither one of these nor '0' ends in the range error, as 'D' does with 20.
  if (V.ClassCode >= 'A' && V.ClassCode <= 'C') classValue = V.ClassCode - 'A' + 1;
  if (classValue < 0 || classValue > 3) RangeError("X3", "class", classValue);
  uint8_t insured = static_cast<uint8_t>(SexBits(V.Sex) | classValue << 1);
  if (Version == 0) insured = static_cast<uint8_t>(insured | tX2Class::OldTobaccoBits(V.TobaccoClass));
  put.Byte(Ref.InsuredByte, insured, "insured byte");
  // Date 1 is written only when code flag 5 is on; otherwise Pack leaves its three bytes as they
  // are. Unpack reads the date whatever the flag says.
  if (V.CodeFlag5) PutDate3(Ref.Date1, V.Date1);
  put.Byte(Ref.Count, V.Count, "count");
  put.Byte(Ref.Tobacco, static_cast<uint8_t>(V.TobaccoClass), "tobacco class");
  put.Text(Ref.PolicyKey, V.PolicyKey, KeyWidth);

  if (uint8_t* p = put.At(Ref.Period, 8)) {
    tDisabilityPacked packed;
    Disability.ToPackedWithKinds(V.Disability, packed, nullptr);
    packed.ToBytes(reinterpret_cast<char*>(p));
  } else if (Ref.OldClass) {
    put.Text(Ref.OldClass, V.Disability.OccupationClass, 2);
    put.Byte(Ref.OldPeriod1, V.Disability.BenefitPeriod1, "benefit period 1");
    put.Byte(Ref.OldPeriod2, V.Disability.BenefitPeriod2, "benefit period 2");
    PutU16(Ref.OldElimination, V.Disability.EliminationPeriod, "elimination period");
  }

  if (Ref.SuffixByte) put.Byte(Ref.SuffixByte, KeySuffixToByte(V.KeySuffix), "key suffix");
  if (uint8_t* p = put.At(Ref.SuffixTwo, 2)) {
    p[0] = V.KeySuffix.KeyByte12;
    p[1] = V.KeySuffix.KeyByte13;
  }
  put.Text(Ref.Text, V.TransactionText, 28);
  // Version 0: date 2 and the period type lie over the end of the text.
  PutDate3(Ref.Date2, V.Date2);
  put.Byte(Ref.PeriodType, V.PeriodType, "period type");
  // The text of 50 is written with 35 characters; the rest of the field is
  // blanked so that nothing of an earlier record stays in it.
  if (Ref.Text50) put.Text(Ref.Text50, std::string_view(V.Text50).substr(0, 35), 50);
}
