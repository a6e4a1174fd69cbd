/*
 * Turns the raw bytes of a transaction record into values and back, the base the record objects
 * build on. A layout counter hands out 1-based field positions, and the get and put forms later
 * find their bytes through those references. A reference of 0, or a field running past the buffer,
 * reads as zero, empty or the caller's default, and a put to it does nothing.
 */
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

tTXOptions TXOptions;

// Sets two of the switches; the X3 count and X4 total switches keep the values they had.
void LoadTXOptionsFromCF() {
  TXOptions.FourWayCodesAsDigits = CF.Calc.FourWayCodesAsDigits();
  TXOptions.CleanNames = CF.Calc.CleanNames();
}


tTXRecordKind TXRecordKindOfByte(uint8_t firstByte) {
  const uint8_t low = firstByte & 15;
  // Only the low four bits are compared: "I" is 0x49, so low bits 9 match index 5, X9.
  for (uint8_t k = 0; k < sizeof kTXTypeLetters; ++k)
    if ((kTXTypeLetters[k] & 15) == low) return static_cast<tTXRecordKind>(k);
  return tTXRecordKind::None;
}



// ---- Layout counter ------------------------------------------------------------

tTXRef tTXLayoutCounter::Next(uint16_t width) {
  const int32_t position = counter_;
  // The last byte counts: width 2 at position 254 ends at 255 and fits, width 3 throws. The
  // counter has not moved yet when this throws.
  if (position < 1 || position + width - 1 > kTXMaxLayoutPosition || width == 0)
    throw tTXRangeError("field position " + std::to_string(position) + " outside 1-255");
  counter_ += width;
  return static_cast<tTXRef>(position);
}

// Not checked here; a step back below position 1 is caught by the next call of Next.
void tTXLayoutCounter::StepBack(uint16_t n) { counter_ -= n; }

tTXRef tTXLayoutCounter::At(uint16_t position, uint16_t width) {
  counter_ = position;
  return Next(width);
}

// ---- Field forms ----------------------------------------------------------------

void tTXClass::PutRangeError(const char* field, int64_t value) { RangeError("TX", field, value); }

uint8_t tTXClass::GetByte(tTXRef ref, uint8_t defaultValue) const {
  const uint8_t* p = At(ref, 1);
  return p ? p[0] : defaultValue;
}

uint16_t tTXClass::GetU16(tTXRef ref) const {
  const uint8_t* p = At(ref, 2);
  return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}

int32_t tTXClass::GetI32(tTXRef ref) const {
  const uint8_t* p = At(ref, 4);
  if (!p) return 0;
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

int64_t tTXClass::GetI64(tTXRef ref) const {
  const uint8_t* p = At(ref, 8);
  if (!p) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

int32_t tTXClass::Get24(tTXRef ref) const {
  const uint8_t* p = At(ref, 3);
  return p ? Get3ByteInteger(p, false) : 0;
}

std::string tTXClass::GetText(tTXRef ref, size_t n) const {
  const uint8_t* p = At(ref, n);
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

int32_t tTXClass::GetDate3(tTXRef ref) const {
  const uint8_t* p = At(ref, 3);
  if (!p) return 0;
  // Three blanks mean no date and must be caught before decoding, which would take 0x20 bytes as
  // date bits.
  if (p[0] == ' ' && p[1] == ' ' && p[2] == ' ') return 0;
  uint8_t four[4] = {p[0], p[1], p[2], 0};
  return PackedToDate(four);
}

void tTXClass::PutU16(tTXRef ref, int64_t value, const char* field) {
  uint8_t* p = At(ref, 2);
  if (!p) return;
  // Signed and unsigned values share the field: -1 and 65535 both store FF FF, and GetU16 reads
  // 65535 for either. An absent field has already returned, so its value is never checked.
  if (value < -32768 || value > 65535) RangeError("TX", field, value);
  const auto v = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void tTXClass::PutI64(tTXRef ref, int64_t value) {
  uint8_t* p = At(ref, 8);
  if (!p) return;
  const auto v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The sign is lost: -1 is stored as FF FF FF and Get24 returns 16777215.
void tTXClass::Put24(tTXRef ref, int64_t value) {
  uint8_t* p = At(ref, 3);
  if (p) Put3ByteInteger(p, value);
}

void tTXClass::PutDate3(tTXRef ref, int32_t date) {
  uint8_t* p = At(ref, 3);
  if (!p) return;
  uint8_t four[4];
  DateToPacked(date, four);
  // The fourth byte is dropped; GetDate3 puts a zero in its place.
  std::memcpy(p, four, 3);
}
