// The name tests of the EXTRACT layout file as data tables (used by the
// layout loader only).
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/extractlayout.h"

// What a matching line sets.
enum XtrRowKind : uint8_t {
  kPos,             // the position only; the width is fixed where the field is read
  kPosWidth,        // position and width
  kPosTrailer,      // coverage element: the position, and the group's trailer code
  kGroupTable,      // Target is a reference group; its own table decides
  kCoverageGroup,   // Target is a coverage group; the coverage table decides
  kUserGroup,       // USR1-USR6 by the digit in column 10
  kNameField,       // the combined insured name; column 9 sets the name format
  kPolicyKey,       // the policy key; its width becomes the policy-number width
  kKeptE,           // Exxxxx_: only with a width of 3 or less; the width is kept
  kKeptEL,          // ELxxxxA: the width is kept
  kWidthOne,        // only with a width of 1
  kFlatRateX,       // sets the four-character switch when 4 wide
  kDateRule,        // a width of 7 switches the layout to seven-digit dates
  kCodeField,       // column 18 "1".."9", ":" selects one of ten code fields
  kTextPart,        // column 19 "1".."8" selects one of eight text parts
  kMonthlyAmount,   // MV?A: the month from columns 10-11
};

struct tXtrLayoutRow {
  const char* Mask;
  const char* Conditions;
  uint16_t Target;
  uint8_t Kind;
};

struct tXtrRowTable {
  const tXtrLayoutRow* Rows;
  size_t Count;
};

tXtrRowTable MainLayoutRows();
tXtrRowTable CoverageLayoutRows();
tXtrRowTable GroupLayoutRows(XtrGroup g);
