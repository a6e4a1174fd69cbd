// The forms the record dumps share: "Name=value" lines gathered by a
// printer, texts in double quotes with the bytes outside printable ASCII
// (and the quote and backslash) as \xNN, single characters the same way, and
// numbers with a fixed count of decimals.
#pragma once
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/fieldcodecs.h"

// A text in double quotes with \xNN for other bytes.
std::string QuoteBytes(const std::string& s);
// One character quoted the same way.
std::string QuoteChar(char c);
// The number with `decimals` decimals ("%.*f").
std::string FixedDecimals(double v, int decimals);
// The key suffix: both key numbers and the three quoted forms.
std::string KeySuffixText(const tKeySuffix& k);

// One line of a record's dump: its caption and the text of its value.
template <class tFields>
struct tDumpRow {
  const char* Caption;
  std::string (*Text)(const tFields&);
};

// The "Caption=value" lines of a record, one per row, from the rows of each
// table in turn.
template <class tFields>
std::vector<std::string> DescribeByRows(std::initializer_list<std::span<const tDumpRow<tFields>>> tables,
                                        const tFields& fields) {
  std::vector<std::string> lines;
  for (const auto& table : tables)
    for (const tDumpRow<tFields>& row : table) lines.push_back(std::string(row.Caption) + '=' + row.Text(fields));
  return lines;
}

// The value forms of the rows. A form is given the path to its field: a
// member of the record, then members of that member (`&D::Name,
// &tNameRecord::FirstName`).
namespace dumpform {

template <class tMember>
struct tOwner;
template <class tClass, class tValue>
struct tOwner<tValue tClass::*> {
  using Type = tClass;
};
template <auto kFirst, auto...>
struct tPathOwner {
  using Type = typename tOwner<decltype(kFirst)>::Type;
};
template <auto... kPath>
using tOwnerOf = typename tPathOwner<kPath...>::Type;

template <auto... kPath>
const auto& At(const tOwnerOf<kPath...>& fields) {
  return (fields .* ... .* kPath);
}

// The value as a stream writes it.
template <auto... kPath>
std::string Number(const tOwnerOf<kPath...>& d) {
  std::ostringstream s;
  s << At<kPath...>(d);
  return s.str();
}
// The value as a whole number (a byte as its number, not its character).
template <auto... kPath>
std::string Whole(const tOwnerOf<kPath...>& d) {
  return std::to_string(int(At<kPath...>(d)));
}
// A text in double quotes (QuoteBytes).
template <auto... kPath>
std::string Quoted(const tOwnerOf<kPath...>& d) {
  return QuoteBytes(At<kPath...>(d));
}
// One character in double quotes (QuoteChar).
template <auto... kPath>
std::string Letter(const tOwnerOf<kPath...>& d) {
  return QuoteChar(At<kPath...>(d));
}
// "true" or "false".
template <auto... kPath>
std::string YesNo(const tOwnerOf<kPath...>& d) {
  return At<kPath...>(d) ? "true" : "false";
}
// The number with a fixed count of decimals (FixedDecimals).
template <int kDecimals, auto... kPath>
std::string Decimals(const tOwnerOf<kPath...>& d) {
  return FixedDecimals(At<kPath...>(d), kDecimals);
}
// A key suffix (KeySuffixText).
template <auto... kPath>
std::string Suffix(const tOwnerOf<kPath...>& d) {
  return KeySuffixText(At<kPath...>(d));
}

}  // namespace dumpform
