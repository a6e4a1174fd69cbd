// The forms the record dumps share: "Name=value" lines gathered by a
// printer, texts in double quotes with the bytes outside printable ASCII
// (and the quote and backslash) as \xNN, single characters the same way, and
// numbers with a fixed count of decimals.
#pragma once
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

// Gathers "Name=value" lines.
struct tFieldLines {
  std::vector<std::string> Lines;
  template <class T>
  void operator()(const char* name, const T& value) {
    std::ostringstream s;
    s << name << '=' << value;
    Lines.push_back(s.str());
  }
};

// The lines of a record's fields by its dump routine.
template <class tFields>
std::vector<std::string> DescribeWith(void (*dump)(tFieldLines&, const tFields&), const tFields& fields) {
  tFieldLines p;
  dump(p, fields);
  return std::move(p.Lines);
}
