// The insured's name in an extract record: one combined name field (in one
// of three name formats), separate name-part fields, or both.
//
// Combined field by format (positions inside the field, from 1):
//   format 0: 7-26 last name, 27-46 first name (15 read, 20 written),
//             47-56 middle name, 57-62 suffix; 1-6 are left alone;
//   format 1: 1-20 last name (possibly followed by the suffix), 21-32 first
//             name (possibly followed by the middle name);
//   format 2: the combined field carries no parts; the separate fields do.
#pragma once
#include <cstdint>
#include <string>

#include "records/extractlayout.h"

struct tInsuredName {
  std::string NamePrefix;  // 15
  std::string FirstName;   // 15
  std::string MiddleName;  // 10
  std::string LastName;    // 20
  std::string NameSuffix;  // 20
  std::string FullName;    // 50: last name and suffix, ", ", first and middle name
  bool operator==(const tInsuredName&) const = default;
};

// Fills the parts from the combined field of `record` (the record buffer,
// byte 1 first) and builds FullName. Without a combined field the last name
// is "Not Set" and nothing else changes. With `splitLastName` a format-1
// last name is split at its first blank: at position 5 or later the rest is
// the suffix; at 1-4 the blank is removed (VAN DYKE becomes VANDYKE).
void CalculateName(uint8_t nameFormat, const XtrLocator& field, const std::string& record, bool splitLastName,
                   tInsuredName& name);

// Reads the separate name fields (IxxxxxxDotP/F/M/L/D) when the layout has
// the last-name field, over what CalculateName found. Without a suffix
// field and with `splitSuffix` a trailing suffix word moves out of the last
// name; without a middle-name field the last word of the first name
// becomes the middle name. Then FullName is rebuilt.
void ReadSeparateNameParts(const tXtrLocators& loc, const std::string& record, bool splitSuffix,
                           tInsuredName& name);

// Writes the parts into the combined field of `record`. In format 1 the
// suffix joins the last name when the layout has no suffix field, and the
// middle name joins the first name when it has no middle-name field (the
// parts in `name` change accordingly).
void EncodeName(uint8_t nameFormat, const XtrLocator& field, bool hasSuffixField, bool hasMiddleField,
                tInsuredName& name, std::string& record);

// FormatFullName of the parts, cut to 50 characters.
std::string InsuredFullName(const tInsuredName& name);
