// A record's fields as one table: for each field, in layout order, the form
// it is stored in, its width (or a jump of the layout counter), where its
// position is kept, which decoded value it holds and the label its reports
// name. The one table lays the fields out, reads them and writes them, so a
// field is described once. A record kind has one table per encoding (and
// per layout version where the versions differ in more than a field or two).
//
// Reading takes the decoded value's type from the table: a number of the
// field's width (zoned last digit allowed) that must fit the value's type (a
// number that does not is reported and read as 0), a character (blank when
// the field is absent), or the field's text as it stands (a right-aligned
// text keeps the blanks that pad it on the left unless its row says
// Unpadded). Binary fields read as their form says. A field the layout leaves out is not read: its value
// stays as it stands, or is cleared where the row says so. Writing takes the
// form: see tFieldForm.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/decimaldigits.h"
#include "core/valueoptions.h"
#include "records/soaframework.h"

enum class tFieldForm : uint8_t {
  Jump,         // no field: the layout counter goes to the position in Width
  Own,          // laid out here, read and written by the record's own code
  // Text forms
  Digits,       // right-aligned, blank-padded, plain minus (PutDigits)
  ZeroDigits,   // right-aligned, zero-padded (PutZeroDigits)
  FitDigits,    // zero-padded digits of a value from 0 that fits; otherwise reported, the field "?"s
  FlagPadded,   // digits padded as the zoned numbers are (PutFlagPadded)
  Overpunch,    // zoned number (PutOverpunch)
  DateOrBlank,  // a date as digits; blanks for a date before 1900-00-01
  Cents,        // an amount as whole cents, zoned (PutAmountCents)
  Char,         // one character (PutChar)
  Text,         // blank-padded or cut to the width (PutText)
  RightText,    // right-aligned, blank-padded (PutRightText)
  HeldText,     // the text's own length, the rest left as a new image has it (PutTextHeld)
  // Binary forms (little-endian)
  Byte,
  UInt16,
  Int16,
  Int32,
  Real48,
};

// How a value is taken from its field.
enum class tReadRule : uint8_t {
  AsIs,            // as the form reads it; a text as its characters stand
  Trimmed,         // a text without trailing blanks
  Blanked,         // a text with line ends and NULs made blanks
  TrimmedBlanked,  // the same, without trailing blanks
  Unpadded,        // a right-aligned text without the blanks that pad it on the left
  WriteOnly,       // not read: the decoded value comes from elsewhere
};

// What reading does with a value whose field the layout leaves out.
enum class tAbsentRule : uint8_t {
  Kept,     // the value stays as it stands
  Cleared,  // the value becomes empty (a text) or 0
};

template <class tFields, class tRefs>
struct tRecordField {
  using tData = tFields;
  using tPlaces = tRefs;
  using tValue = std::variant<int32_t tFields::*, int16_t tFields::*, uint16_t tFields::*, uint8_t tFields::*,
                              char tFields::*, std::string tFields::*, double tFields::*>;
  tFieldForm Form;
  uint16_t Width;  // characters or bytes; for a jump the position the layout goes on at
  tFieldRef tRefs::*Ref = nullptr;
  tValue Value{};
  const char* Label = "";
  tReadRule Read = tReadRule::AsIs;
  tAbsentRule Absent = tAbsentRule::Kept;
};

// The row of a record class's tables.
template <class tRecord>
using tFieldOf = tRecordField<decltype(tRecord::Data), decltype(tRecord::Ref)>;

// The forms and rules by their bare names, for the files that write tables.
namespace fieldtable {
using enum tFieldForm;
using enum tReadRule;
using enum tAbsentRule;
}  // namespace fieldtable

// Registers the unpack and pack routines of the record's encoding.
template <class tRecord>
void UseEncodingRoutines(tRecord& record) {
  if (record.IsText()) {
    record.SetUnpack(tRecord::UnpackText);
    record.SetPack(tRecord::PackText);
  } else {
    record.SetUnpack(tRecord::UnpackBinary);
    record.SetPack(tRecord::PackBinary);
  }
}

// Starts a layout for `version`: no field placed yet, the version noted and
// the unpack and pack routines of the record's encoding registered.
template <class tRecord>
void StartLayout(tRecord& record, uint16_t version) {
  record.Ref = {};
  record.LayoutVersion = version;
  UseEncodingRoutines(record);
}

// One table made of pieces, in order: the rows that several layouts (or
// several record kinds) share stand once, in a piece of their own.
template <class tField, size_t... kSizes>
constexpr std::array<tField, (kSizes + ...)> JoinFields(const tField (&... pieces)[kSizes]) {
  std::array<tField, (kSizes + ...)> table{};
  size_t at = 0;
  ((std::copy(std::begin(pieces), std::end(pieces), table.begin() + at), at += kSizes), ...);
  return table;
}

// A decoded number that must fit its value's type; reported and 0 when not.
template <class T>
T FitDecoded(const tSOARecord& record, int64_t value, const char* label, int width) {
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
    record.ReportUnfit(label, std::to_string(value), width);
    return 0;
  }
  return static_cast<T>(value);
}

// Gives each field of the table the next position of the counter.
template <class tFields, class tRefs, class tTable>
void LayOutFields(tLayoutCounter& counter, tRefs& refs, const tTable& table) {
  for (const tRecordField<tFields, tRefs>& f : table) {
    if (f.Form == tFieldForm::Jump) counter.JumpTo(f.Width);
    else refs.*f.Ref = counter.NextFieldPosition(static_cast<uint8_t>(f.Width));
  }
}

// ---- Text fields made in place ----------------------------------------------------
// (Per field of every record: made here, each with the width of its table
// row as a constant, rather than through the record's general routines.)

// Copies n bytes (any number) with fixed-size moves up to 64 bytes.
inline void CopyFieldBytes(char* to, const char* from, size_t n) {
  if (n <= kSOAFewBytes) {
    CopyFewBytes(to, from, n);
  } else if (n <= 2 * kSOAFewBytes) {
    std::memcpy(to, from, kSOAFewBytes);
    std::memcpy(to + n - kSOAFewBytes, from + n - kSOAFewBytes, kSOAFewBytes);
  } else {
    std::memcpy(to, from, n);
  }
}

// The n bytes at p into `text`, its storage reused: a text of that length
// already (the same field read record after record) takes them over its own.
inline void AssignFieldBytes(std::string& text, const char* p, size_t n) {
  if (text.size() == n) CopyFieldBytes(text.data(), p, n);
  else text.assign(p, n);
}

// The length of the n bytes at p without their trailing blanks: the bytes
// are taken 8 at a time from the end, and in the last 8 that hold anything
// else the blanks after it are counted at once.
inline size_t TrimmedFieldLength(const char* p, size_t n) {
  constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
  if constexpr (std::endian::native == std::endian::little) {
    for (; n >= 8; n -= 8) {
      uint64_t v;
      std::memcpy(&v, p + n - 8, 8);
      // The field's last byte is the highest: the blanks that end the
      // block are the zero bytes at the top of the difference.
      if (const uint64_t other = v ^ kEightBlanks) return n - static_cast<size_t>(std::countl_zero(other) / 8);
    }
  } else {
    for (uint64_t v; n >= 8 && (std::memcpy(&v, p + n - 8, 8), v == kEightBlanks);) n -= 8;
  }
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}

// The bytes of v equal to c (c repeated in every byte) as 0x80 in each,
// the others 0.
inline uint64_t BytesEqual(uint64_t v, uint64_t c) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t x = v ^ c;
  return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

// Every NUL, line feed and carriage return of the n bytes at p becomes a
// blank (as BlankControlChars does to a text). Blocks of 8 bytes with no
// byte below 14 (none of the three) are passed over whole; in the others
// the three are found and blanked in all 8 bytes at once.
inline void BlankControlBytes(char* p, size_t n) {
  constexpr uint64_t kEvery = 0x0101010101010101ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    if (((v - 0x0E0E0E0E0E0E0E0Eull) & ~v & 0x8080808080808080ull) == 0) continue;
    const uint64_t found = BytesEqual(v, 0) | BytesEqual(v, '\n' * kEvery) | BytesEqual(v, '\r' * kEvery);
    const uint64_t mask = (found >> 7) * 0xFF;
    v = (v & ~mask) | (' ' * kEvery & mask);
    std::memcpy(p + i, &v, 8);
  }
  for (; i < n; ++i)
    if (p[i] == '\n' || p[i] == '\r' || p[i] == '\0') p[i] = ' ';
}

// A text field of kWidth characters, read as its rule says: the bytes as
// they stand, without trailing blanks (Trimmed), with control characters
// blanked (Blanked), both, or without the blanks that pad it on the left
// (Unpadded); empty when the field is absent or does not lie inside the image.
template <size_t kWidth, tReadRule kRule>
inline void ReadTextField(tImageView image, tFieldRef ref, std::string& text) {
  if (!image.Fits(ref, kWidth)) {
    text.clear();
    return;
  }
  const char* p = image.At(ref);
  size_t n = kWidth;
  if constexpr (kRule == tReadRule::Trimmed || kRule == tReadRule::TrimmedBlanked) n = TrimmedFieldLength(p, n);
  AssignFieldBytes(text, p, n);
  if constexpr (kRule == tReadRule::Blanked || kRule == tReadRule::TrimmedBlanked)
    BlankControlBytes(text.data(), text.size());
  if constexpr (kRule == tReadRule::Unpadded) DropLeftPadding(text);
}

// The text blank-padded (or cut) to kWidth characters over its field (as
// tImageView::PutText gives it); nothing when the field is absent or does
// not lie inside the image.
template <size_t kWidth>
[[gnu::always_inline]] inline void PutTextField(tImageView image, tFieldRef ref, const std::string& text) {
  if (!image.Fits(ref, kWidth)) return;
  char* p = image.At(ref);
  if (text.size() >= kWidth) {
    std::memcpy(p, text.data(), kWidth);
    return;
  }
  std::memset(p, ' ', kWidth);
  CopyFieldBytes(p, text.data(), text.size());
}

// The routines below run per record: a table given as a template argument
// is unrolled at compile time, each field becoming the one call of its form,
// as fast as the calls written out.
//
// A reader that needs a few of a record's fields names them in `wanted`, a
// value of the record's position type whose places are not 0 for the fields
// wanted (null: every field): the others are not read and keep their values.
//
// The fields of a table are read and written through one view of the image
// (see tImageView), taken when the table's run starts.
template <auto& kTable, size_t kIndex, class tFields, class tRefs>
[[gnu::always_inline]] inline void ReadField(tSOARecord& record, tImageView image, const tRefs& refs, tFields& data, const tRefs* wanted) {
  using enum tFieldForm;
  constexpr const auto& f = kTable[kIndex];
  if constexpr (f.Form != Jump && f.Form != Own && f.Read != tReadRule::WriteOnly) {
    if (wanted && wanted->*(f.Ref) == kNoField) return;
    constexpr auto member = std::get<f.Value.index()>(f.Value);
    constexpr int width = f.Width;
    const tFieldRef ref = refs.*(f.Ref);
    auto& value = data.*member;
    using T = std::remove_reference_t<decltype(value)>;
    if (ref == kNoField) {
      if constexpr (f.Absent == tAbsentRule::Cleared) value = T{};
      return;
    }
    if constexpr (std::is_same_v<T, std::string>) {
      ReadTextField<static_cast<size_t>(width), f.Read>(image, ref, value);
    } else if constexpr (std::is_same_v<T, char>) {
      value = static_cast<char>(image.GetByte(ref, ' '));
    } else if constexpr (f.Form == Byte) {
      value = image.GetByte(ref);
    } else if constexpr (f.Form == UInt16) {
      value = static_cast<T>(image.GetUInt16(ref));
    } else if constexpr (f.Form == Int16) {
      value = static_cast<T>(image.GetInt16(ref));
    } else if constexpr (f.Form == Int32) {
      value = static_cast<T>(image.GetInt32(ref));
    } else if constexpr (f.Form == Real48) {
      value = record.GetReal48(ref);
    } else if constexpr (f.Form == Cents) {
      value = static_cast<double>(record.GetNumber(ref, width)) / 100.0;
    } else {
      value = FitDecoded<T>(record, record.GetNumber(ref, width), f.Label, width);
    }
  }
}

// 10 to the power n.
constexpr int64_t PowerOfTen(int n) { return n <= 0 ? 1 : 10 * PowerOfTen(n - 1); }

// What a number field does with a negative number.
enum class tNegativeForm : uint8_t {
  Routine,  // the record's routine writes it (zero-padded digits: the picture's)
  Minus,    // a minus sign before the digits (before the padding zeros)
  Zoned,    // an overpunched last digit, or a minus sign as ValueOptions say
};

// A number of at most kWidth characters put right-aligned over the kWidth
// characters at p, padded with `pad`: the characters the record's number
// routines give it, made in place. False (nothing written) for a number the
// field cannot hold, or a negative one of the form Routine, which those
// routines write (or report).
// (Made inline at each field: a record has many number fields.)
template <int kWidth, tNegativeForm kNegative>
[[gnu::always_inline]] inline bool PutWholeNumberInPlace(char* p, int64_t value, char pad) {
  static_assert(kWidth >= 1 && kWidth <= 18);
  if (value >= 0) {
    if (value >= PowerOfTen(kWidth)) return false;
    std::memset(p, pad, kWidth);
    if (value <= std::numeric_limits<uint32_t>::max()) PutDigitsBefore(static_cast<uint32_t>(value), p + kWidth);
    else PutDigitsBefore(static_cast<uint64_t>(value), p + kWidth);
    return true;
  }
  if constexpr (kNegative == tNegativeForm::Routine) {
    return false;
  } else {
    if (value <= -PowerOfTen(kWidth)) return false;
    // (A field of 9 characters or fewer holds a magnitude of 32 bits.)
    using tMagnitude = std::conditional_t<(kWidth <= 9), uint32_t, uint64_t>;
    const auto magnitude = static_cast<tMagnitude>(-value);
    const bool minus = kNegative == tNegativeForm::Minus || ValueOptions.PlainMinusSign;
    if (minus) {
      // The sign takes a character of the field.
      if (kWidth < 2 || magnitude >= static_cast<tMagnitude>(PowerOfTen(kWidth - 1))) return false;
      std::memset(p, pad, kWidth);
      char* digits = PutDigitsBefore(magnitude, p + kWidth);
      // Zeros pad after the sign, so that the field reads back as the number.
      if (pad == '0') p[0] = '-';
      else digits[-1] = '-';
      return true;
    }
    // A one-digit number may get a zero before its overpunched digit.
    const bool leadingZero = magnitude < 10 && ValueOptions.OverpunchLeadingZero;
    if (leadingZero && kWidth < 2) return false;
    std::memset(p, pad, kWidth);
    char* digits = PutDigitsBefore(magnitude, p + kWidth);
    if (leadingZero) digits[-1] = '0';
    char& last = p[kWidth - 1];
    last = last == '0' ? '}' : static_cast<char>(last + 25);
    return true;
  }
}

// A number field of the text forms with its width known here: a number
// that fits is made in place; anything else (and an absent field) goes
// through the record's routine `put`.
template <int kWidth, tNegativeForm kNegative, class tPut>
[[gnu::always_inline]] inline void PutNumberField(tImageView image, tFieldRef ref, int64_t value, char pad, tPut put) {
  if constexpr (kWidth >= 1 && kWidth <= 18) {
    if (image.Fits(ref, static_cast<size_t>(kWidth)) &&
        PutWholeNumberInPlace<kWidth, kNegative>(image.At(ref), value, pad))
      return;
  }
  put();
}
template <int kWidth, tNegativeForm kNegative, class tPut>
inline void PutNumberField(tSOARecord& record, tFieldRef ref, int64_t value, char pad, tPut put) {
  PutNumberField<kWidth, kNegative>(record.View(), ref, value, pad, put);
}

// (Each field's code made in place in the table's run: as a call of its
// own a field costs more in moving its arguments than in its writing.)
template <auto& kTable, size_t kIndex, class tFields, class tRefs>
[[gnu::always_inline]] inline void WriteField(tSOARecord& record, tImageView image, const tRefs& refs, const tFields& data, char numberPad) {
  using enum tFieldForm;
  constexpr const auto& f = kTable[kIndex];
  if constexpr (f.Form != Jump && f.Form != Own) {
    constexpr auto member = std::get<f.Value.index()>(f.Value);
    constexpr int width = f.Width;
    const tFieldRef ref = refs.*(f.Ref);
    const auto& value = data.*member;
    if constexpr (f.Form == Text) {
      PutTextField<static_cast<size_t>(width)>(image, ref, value);
    } else if constexpr (f.Form == RightText) {
      record.PutRightText(ref, value, width);
    } else if constexpr (f.Form == HeldText) {
      // (What PutTextHeld writes, made here.)
      if (image.Fits(ref, static_cast<size_t>(width))) {
        char* p = image.At(ref);
        std::memset(p, record.FillByte(), static_cast<size_t>(width));
        CopyFieldBytes(p, value.data(), std::min(static_cast<size_t>(width), value.size()));
      }
    } else if constexpr (f.Form == Char) {
      image.PutChar(ref, value);
    } else if constexpr (f.Form == ZeroDigits) {
      PutNumberField<width, tNegativeForm::Routine>(image, ref, value, '0',
                                                    [&] { record.PutZeroDigits(ref, width, value, f.Label); });
    } else if constexpr (f.Form == FitDigits) {
      if (image.Fits(ref, static_cast<size_t>(width))) {
        char* p = image.At(ref);
        const int64_t v = static_cast<int64_t>(value);
        int64_t limit = 1;
        for (int i = 0; i < width; ++i) limit *= 10;
        if (v < 0 || v >= limit) {
          record.ReportUnfit(f.Label, std::to_string(v), width);
          std::memset(p, '?', static_cast<size_t>(width));
        } else {
          record.PutZeroDigits(ref, width, v, f.Label);
        }
      }
    } else if constexpr (f.Form == FlagPadded) {
      PutNumberField<width, tNegativeForm::Minus>(image, ref, value, numberPad,
                                                  [&] { record.PutFlagPadded(ref, width, value, f.Label); });
    } else if constexpr (f.Form == Overpunch) {
      PutNumberField<width, tNegativeForm::Zoned>(image, ref, value, numberPad,
                                                  [&] { record.PutOverpunch(ref, width, value, f.Label); });
    } else if constexpr (f.Form == DateOrBlank) {
      if (value < 19000001) image.PutBlanks(ref, width);
      else
        PutNumberField<width, tNegativeForm::Minus>(image, ref, value, ' ',
                                                    [&] { record.PutDigits(ref, width, value, f.Label); });
    } else if constexpr (f.Form == Cents) {
      record.PutAmountCents(ref, width, value, f.Label);
    } else if constexpr (f.Form == Byte) {
      record.PutByte(ref, value, f.Label);
    } else if constexpr (f.Form == UInt16) {
      record.PutUInt16(ref, value, f.Label);
    } else if constexpr (f.Form == Int16) {
      record.PutInt16(ref, value, f.Label);
    } else if constexpr (f.Form == Int32) {
      record.PutInt32(ref, value, f.Label);
    } else if constexpr (f.Form == Real48) {
      record.PutReal48(ref, value, f.Label);
    } else {
      static_assert(f.Form == Digits);
      PutNumberField<width, tNegativeForm::Minus>(image, ref, value, ' ',
                                                  [&] { record.PutDigits(ref, width, value, f.Label); });
    }
  }
}

// Reads every field of the table (every one `wanted` names) into the decoded values.
template <auto& kTable, class tFields, class tRefs>
void ReadFields(tSOARecord& record, const tRefs& refs, tFields& data, const tRefs* wanted = nullptr) {
  // (Everything handed on as arguments, not captured: a byte stored cannot
  // change a value held in a register, as it could one in the closure.)
  []<size_t... kIndex>(tSOARecord& record, tImageView image, const tRefs& refs, tFields& data, const tRefs* wanted,
                       std::index_sequence<kIndex...>) {
    (ReadField<kTable, kIndex>(record, image, refs, data, wanted), ...);
  }(record, record.View(), refs, data, wanted, std::make_index_sequence<std::size(kTable)>{});
}

// Writes every field of the table from the decoded values.
template <auto& kTable, class tFields, class tRefs>
void WriteFields(tSOARecord& record, const tRefs& refs, const tFields& data) {
  // (Everything handed on as arguments, not captured, and the padding of
  // the zoned numbers taken once: a byte stored cannot change a value held
  // in a register, as it could one in the closure or in the options.)
  []<size_t... kIndex>(tSOARecord& record, tImageView image, const tRefs& refs, const tFields& data, char numberPad,
                       std::index_sequence<kIndex...>) {
    (WriteField<kTable, kIndex>(record, image, refs, data, numberPad), ...);
  }(record, record.View(), refs, data, SOAOptions.ZeroPaddedNumbers ? '0' : ' ',
    std::make_index_sequence<std::size(kTable)>{});
}

// Reads every field with the table of the record's layout version: the first
// table for version 0, the next for version 1 and so on, the last for every
// later version.
template <auto&... kTables, class tRecord>
void ReadFieldsOfVersion(tRecord& record) {
  const size_t chosen = std::min<size_t>(record.LayoutVersion, sizeof...(kTables) - 1);
  size_t i = 0;
  ((i++ == chosen ? ReadFields<kTables>(record, record.Ref, record.Data) : void()), ...);
}

// Writes every field the same way (from `data`, the record's own values
// unless another's are given).
template <auto&... kTables, class tRecord, class tFields>
void WriteFieldsOfVersion(tRecord& record, const tFields& data) {
  const size_t chosen = std::min<size_t>(record.LayoutVersion, sizeof...(kTables) - 1);
  size_t i = 0;
  ((i++ == chosen ? WriteFields<kTables>(record, record.Ref, data) : void()), ...);
}
template <auto&... kTables, class tRecord>
void WriteFieldsOfVersion(tRecord& record) {
  WriteFieldsOfVersion<kTables...>(record, record.Data);
}
