// A text record's fields as one table: for each field, in layout order, the
// width it takes (or a jump of the layout counter), the form it is written
// in, the label its reports name, where its position is kept and which
// decoded value it holds. The one table lays the fields out, reads them and
// writes them, so a field is described once.
//
// Reading takes the decoded value's type from the table: a number of the
// field's width (zoned last digit allowed) that must fit the value's type (a
// number that does not is reported and read as 0), a character (blank when
// the field is absent), or the field's text as it stands. Writing takes the
// form: see tTextForm.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "records/soaframework.h"

enum class tTextForm : uint8_t {
  Jump,         // no field: the layout counter goes to the position in Width
  Digits,       // right-aligned, blank-padded, plain minus (PutDigits)
  ZeroDigits,   // right-aligned, zero-padded (PutZeroDigits)
  FlagPadded,   // digits padded as the zoned numbers are (PutFlagPadded)
  Overpunch,    // zoned number (PutOverpunch)
  DateOrBlank,  // a date as digits; blanks for a date before 1900-00-01
  Char,         // one character (PutChar)
  Text,         // blank-padded or cut to the width (PutText)
};

template <class tFields, class tRefs>
struct tTextField {
  using tValue = std::variant<int32_t tFields::*, int16_t tFields::*, uint16_t tFields::*, uint8_t tFields::*,
                              char tFields::*, std::string tFields::*>;
  tTextForm Form;
  uint16_t Width;  // characters; for a jump the position the layout goes on at
  tFieldRef tRefs::*Ref = nullptr;
  tValue Value{};
  const char* Label = "";
};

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
void LayOutTextFields(tLayoutCounter& counter, tRefs& refs, const tTable& table) {
  for (const tTextField<tFields, tRefs>& f : table) {
    if (f.Form == tTextForm::Jump) counter.JumpTo(f.Width);
    else refs.*f.Ref = counter.NextFieldPosition(static_cast<uint8_t>(f.Width));
  }
}

// The routines below run per record: a table given as a template argument
// is unrolled at compile time, each field becoming the one call of its form,
// as fast as the calls written out.
template <auto& kTable, size_t kIndex, class tFields, class tRefs>
void ReadTextField(tSOARecord& record, const tRefs& refs, tFields& data) {
  constexpr const auto& f = kTable[kIndex];
  if constexpr (f.Form != tTextForm::Jump) {
    constexpr auto member = std::get<f.Value.index()>(f.Value);
    constexpr int width = f.Width;
    const tFieldRef ref = refs.*(f.Ref);
    auto& value = data.*member;
    using T = std::remove_reference_t<decltype(value)>;
    if constexpr (std::is_same_v<T, std::string>) {
      record.GetTextInto(ref, width, value);
    } else if constexpr (std::is_same_v<T, char>) {
      value = static_cast<char>(record.GetByte(ref, ' '));
    } else {
      value = FitDecoded<T>(record, record.GetNumber(ref, width), f.Label, width);
    }
  }
}

template <auto& kTable, size_t kIndex, class tFields, class tRefs>
void WriteTextField(tSOARecord& record, const tRefs& refs, const tFields& data) {
  constexpr const auto& f = kTable[kIndex];
  if constexpr (f.Form != tTextForm::Jump) {
    constexpr auto member = std::get<f.Value.index()>(f.Value);
    constexpr int width = f.Width;
    const tFieldRef ref = refs.*(f.Ref);
    const auto& value = data.*member;
    using T = std::remove_cv_t<std::remove_reference_t<decltype(value)>>;
    if constexpr (std::is_same_v<T, std::string>) {
      record.PutText(ref, value, width);
    } else if constexpr (std::is_same_v<T, char>) {
      record.PutChar(ref, value);
    } else if constexpr (f.Form == tTextForm::ZeroDigits) {
      record.PutZeroDigits(ref, width, value, f.Label);
    } else if constexpr (f.Form == tTextForm::FlagPadded) {
      record.PutFlagPadded(ref, width, value, f.Label);
    } else if constexpr (f.Form == tTextForm::Overpunch) {
      record.PutOverpunch(ref, width, value, f.Label);
    } else if constexpr (f.Form == tTextForm::DateOrBlank) {
      if (value < 19000001) record.PutText(ref, std::string(), width);
      else record.PutDigits(ref, width, value, f.Label);
    } else {
      record.PutDigits(ref, width, value, f.Label);
    }
  }
}

// Reads every field of the table into the decoded values.
template <auto& kTable, class tFields, class tRefs>
void ReadTextFields(tSOARecord& record, const tRefs& refs, tFields& data) {
  [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
    (ReadTextField<kTable, kIndex>(record, refs, data), ...);
  }(std::make_index_sequence<std::size(kTable)>{});
}

// Writes every field of the table from the decoded values.
template <auto& kTable, class tFields, class tRefs>
void WriteTextFields(tSOARecord& record, const tRefs& refs, const tFields& data) {
  [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
    (WriteTextField<kTable, kIndex>(record, refs, data), ...);
  }(std::make_index_sequence<std::size(kTable)>{});
}
