// The records of the transaction database key file: layout and codec.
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

// ---- Key file records ----------------------------------------------------------------

void tN7TXFileDefClass::Make(int32_t date, uint16_t keyRecordLength) {
  V = {};
  V.ReportDate = date;
  // Both length fields are single bytes, so a key record length must lie in 8 .. 255 to come back
  // unchanged.
  V.LengthLess8 = static_cast<uint8_t>(keyRecordLength - 8);
  V.KeyRecordLength = static_cast<uint8_t>(keyRecordLength);
  // Only room is made here. The fields reach Raw in Pack, which writes up to byte 19, hence the
  // minimum of 20 bytes.
  Raw.assign(std::max<uint16_t>(keyRecordLength, 20), '\0');
}

void tN7TXFileDefClass::Unpack() {
  if (Raw.size() < 20) Raw.resize(20, '\0');
  V.Blanks = Raw.substr(0, 2);
  int32_t date = 0;
  // Blanks are skipped and the first other non-digit ends the date: "20240131" gives 20240131,
  // eight blanks give 0.
  for (size_t i = 2; i < 10; ++i) {
    const char ch = Raw[i];
    if (ch >= '0' && ch <= '9') date = date * 10 + (ch - '0');
    else if (ch != ' ') break;
  }
  V.ReportDate = date;
  V.LengthLess8 = static_cast<uint8_t>(Raw[10]);
  V.Byte11 = static_cast<uint8_t>(Raw[11]);
  V.FileCode = Raw.substr(12, 2);
  V.KeyRecordLength = static_cast<uint8_t>(Raw[14]);
  // A length byte of 0 or 32 is taken as the old key record length, so OpenKeyFile never resets
  // the file with a record size of 0.
  if (V.KeyRecordLength == 0 || V.KeyRecordLength == 32) V.KeyRecordLength = kTXOldKeyRecordLength;
  V.Byte15 = static_cast<uint8_t>(Raw[15]);
  V.Version = Raw.substr(16, 4);
}

void tN7TXFileDefClass::Pack() {
  if (Raw.size() < 20) Raw.resize(20, '\0');
  // The field holds eight digits; a date outside them is refused before a byte of Raw is
  // overwritten.
  if (V.ReportDate < 0 || V.ReportDate > 99999999) RangeError("key file", "report date", V.ReportDate);
  const std::string date = FormatPictureText("########", V.ReportDate);
  // Each text is fitted to the exact width it replaces, since another width would shift the bytes
  // behind it.
  Raw.replace(0, 2, Fit(V.Blanks, 2));
  Raw.replace(2, 8, Fit(date, 8, '0'));
  Raw[10] = static_cast<char>(V.LengthLess8);
  Raw[11] = static_cast<char>(V.Byte11);
  Raw.replace(12, 2, Fit(V.FileCode, 2));
  Raw[14] = static_cast<char>(V.KeyRecordLength);
  Raw[15] = static_cast<char>(V.Byte15);
  Raw.replace(16, 4, Fit(V.Version, 4));
}

void tTXKeyRecord::SetLayout(uint16_t length) {
  // Any length but the old one gets the new layout. Raw takes the larger of the two lengths, so a
  // longer record still fits.
  Length = length == kTXOldKeyRecordLength ? kTXOldKeyRecordLength : kTXKeyRecordLength;
  Raw.assign(std::max<uint16_t>(length, Length), '\0');
}

void tTXKeyRecord::Unpack(uint8_t keyLength) {
  if (Raw.size() < Length) Raw.resize(Length, '\0');
  const auto* b = reinterpret_cast<const uint8_t*>(Raw.data());
  V.ShareCode = Raw.substr(0, 2);
  V.TreatyCode = Raw.substr(2, 10);
  V.InsuredRef = {static_cast<uint16_t>(b[12] | b[13] << 8), b[14]};
  V.Reason = Raw.substr(15, 2);
  V.BaseRef = {static_cast<uint16_t>(b[17] | b[18] << 8), b[19]};
  V.CoverageByte1 = b[20];
  V.CoverageByte2 = b[21];
  V.CoverageByte3 = b[22];
  const bool old = Length == kTXOldKeyRecordLength;
  V.PolicyKey = Raw.substr(23, old ? 10 : 25);
  // New layout: key in bytes 23-47, sequence 48, first X2 in 49-52. Old layout: key in 23-32, flag
  // 33, sequence 34, first X2 in 35-38.
  size_t at = old ? 33 : 48;
  if (old) {
    V.OldFlag = b[at++];
    // Only the old layout heeds keyLength.
    V.PolicyKey = V.PolicyKey.substr(0, std::min<size_t>(keyLength, V.PolicyKey.size()));
  }
  V.PolicyKey = TrimRight(V.PolicyKey);
  V.X3Sequence = b[at++];
  V.FirstX2Record = uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  V.Reserved = old ? 0 : b[53];
}

void tTXKeyRecord::Pack() {
  if (Raw.size() < Length) Raw.resize(Length, '\0');
  auto* b = reinterpret_cast<uint8_t*>(Raw.data());
  const bool old = Length == kTXOldKeyRecordLength;
  PutFit(b, V.ShareCode, 2);
  PutFit(b + 2, V.TreatyCode, 10);
  b[12] = static_cast<uint8_t>(V.InsuredRef.Number);
  b[13] = static_cast<uint8_t>(V.InsuredRef.Number >> 8);
  b[14] = V.InsuredRef.Byte;
  PutFit(b + 15, V.Reason, 2);
  b[17] = static_cast<uint8_t>(V.BaseRef.Number);
  b[18] = static_cast<uint8_t>(V.BaseRef.Number >> 8);
  b[19] = V.BaseRef.Byte;
  b[20] = V.CoverageByte1;
  b[21] = V.CoverageByte2;
  b[22] = V.CoverageByte3;
  PutFit(b + 23, V.PolicyKey, old ? 10 : 25);
  size_t at = old ? 33 : 48;
  if (old) b[at++] = V.OldFlag;
  b[at++] = V.X3Sequence;
  // This test comes after the earlier fields are stored, so a throw leaves Raw partly packed.
  if (V.FirstX2Record < 0 || V.FirstX2Record > 0xFFFFFFFFll) RangeError("key record", "first X2", V.FirstX2Record);
  const auto n = static_cast<uint32_t>(V.FirstX2Record);
  // Lowest byte first, as Unpack reads it: 0x12345 is stored as 45 23 01 00.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(n >> (8 * i));
  if (!old) b[53] = V.Reserved;
}
