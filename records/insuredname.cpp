/*
 * Moves an insured's name between the fixed positions of an extract record and its separate parts.
 * On reading, CalculateName goes first and ReadSeparateNameParts second, because the latter
 * overwrites the parts when the layout has a separate last-name field. EncodeName goes the other
 * way: it writes the combined field and leaves FullName as it was, even when it joins parts.
 * Record bytes pass through Bytes and PutBytes, so a field reaching past the end of the record
 * neither fails nor lengthens it.
 */
#include "records/insuredname.h"

#include "core/names.h"
#include "core/runlog.h"
#include "core/textutil.h"

namespace {

// `n` bytes of the record at 1-based `position`; blanks beyond its end.
std::string Bytes(const std::string& record, size_t position, size_t n) {
  std::string out(n, ' ');
  for (size_t i = 0; i < n; ++i) {
    const size_t at = position + i - 1;
    // The index is unsigned: with position 0 it would wrap round at i = 0 and hit the first byte
    // at i = 1, so the position is tested too.
    if (position >= 1 && at < record.size()) out[i] = record[at];
  }
  return out;
}

void PutBytes(std::string& record, size_t position, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t at = position + i - 1;
    if (position >= 1 && at < record.size()) record[at] = bytes[i];
  }
}

std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

std::string TrimTrailing(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

tNameRecord AsNameRecord(const tInsuredName& n) {
  tNameRecord r;
  r.FirstName = n.FirstName;
  r.MiddleName = n.MiddleName;
  r.LastName = n.LastName;
  r.NameSuffix = n.NameSuffix;
  return r;
}

}  // namespace

std::string InsuredFullName(const tInsuredName& name) { return Cut(FormatFullName(AsNameRecord(name), 0), 50); }

void CalculateName(uint8_t nameFormat, const XtrLocator& field, const std::string& record, bool splitLastName,
                   tInsuredName& name) {
  ShowProcedureName("02tp CalculateName");
  if (!field.Defined()) {
    name.LastName = "Not Set";
    return;
  }
  const size_t at = field.Position;  // position 1 of the combined field
  if (nameFormat == 0) {
    name.LastName = Bytes(record, at + 6, 20);
    name.FirstName = Bytes(record, at + 26, 15);
    name.MiddleName = Bytes(record, at + 46, 10);
    name.NameSuffix = Bytes(record, at + 56, 6);
  } else if (nameFormat == 1) {
    const std::string first = Bytes(record, at + 20, 12);
    size_t b = first.find(' ');
    // "JOHN A" gives b = 5: the first name keeps its blank ("JOHN ") and the middle name starts at
    // "A". Without a blank b is 12, and substr(12) of the 12 bytes is empty.
    b = b == std::string::npos ? 12 : b + 1;  // 1-based position of the first blank
    name.FirstName = first.substr(0, b);
    name.MiddleName = Cut(first.substr(b), 10);
    const std::string last = Bytes(record, at, 20);
    name.LastName = last;
    if (splitLastName) {
      const size_t blank = last.find(' ');
      if (blank != std::string::npos) {
        const size_t c = blank + 1;
        // "SMITH JR" has its blank at position 6, so the last name becomes "SMITH " and the suffix
        // "JR" with the blanks behind it.
        if (c >= 5) {
          name.LastName = last.substr(0, c);
          name.NameSuffix = last.substr(c);
        } else {
          // A short prefix (DE, VAN) is joined to the name.
          name.LastName = last.substr(0, blank) + last.substr(c);
        }
      }
    }
  }
  // Format 2: the combined field carries no parts.
  name.FullName = InsuredFullName(name);
}

void ReadSeparateNameParts(const tXtrLocators& loc, const std::string& record, bool splitSuffix,
                           tInsuredName& name) {
  if (!loc[IxxxxxxDotL].Defined()) return;
  // An undefined field gives an empty text, which also clears what CalculateName had put into that
  // part.
  auto text = [&](uint16_t f, size_t max) {
    const XtrLocator& l = loc[f];
    if (!l.Defined()) return std::string();
    return Cut(TrimTrailing(Bytes(record, l.Position, l.Width)), max);
  };
  name.NamePrefix = text(IxxxxxxDotP, 15);
  name.FirstName = text(IxxxxxxDotF, 15);
  name.MiddleName = text(IxxxxxxDotM, 10);
  name.LastName = text(IxxxxxxDotL, 20);
  name.NameSuffix = text(IxxxxxxDotD, 20);
  if (splitSuffix && !loc[IxxxxxxDotD].Defined()) SplitNameSuffix(name.LastName, name.NameSuffix);
  if (!loc[IxxxxxxDotM].Defined()) SplitMiddleName(name.FirstName, name.MiddleName, 3);
  name.FullName = InsuredFullName(name);
}

void EncodeName(uint8_t nameFormat, const XtrLocator& field, bool hasSuffixField, bool hasMiddleField,
                tInsuredName& name, std::string& record) {
  ShowProcedureName("02tp EncodeName");
  if (!field.Defined()) return;
  const size_t at = field.Position;
  if (nameFormat == 0) {
    PutBytes(record, at + 6, PadRight(name.LastName, 20));
    // Writing 20 bytes fills the whole stretch up to the middle name, so nothing of an older first
    // name stays behind.
    PutBytes(record, at + 26, PadRight(name.FirstName, 20));
    PutBytes(record, at + 46, PadRight(name.MiddleName, 10));
    PutBytes(record, at + 56, PadRight(name.NameSuffix, 6));
  } else if (nameFormat == 1) {
    if (!hasSuffixField) {
      // "SMITH" and "JR" become "SMITH JR". The suffix is then cleared so that a second call does
      // not append it again.
      name.LastName = Cut(TrimBlanks(name.LastName) + " " + TrimBlanks(name.NameSuffix), 20);
      name.NameSuffix.clear();
    }
    PutBytes(record, at, PadRight(name.LastName, 20));
    if (!hasMiddleField) {
      name.FirstName = Cut(TrimBlanks(name.FirstName) + " " + TrimBlanks(name.MiddleName), 15);
      name.MiddleName.clear();
    }
    PutBytes(record, at + 20, PadRight(name.FirstName, 12));
  }
  // Format 2: nothing is written into the combined field.
}
