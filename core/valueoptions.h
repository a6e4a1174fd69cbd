// Switches of the value routines (overpunch writer, four-way codes, key
// suffixes) that come from the CF record. The CF record code sets them when
// it reads the record; until then the defaults below hold.
#pragma once
#include <cstdint>

struct tValueOptions {
  // CF flag 81.1: negative numbers go into zoned fields as "-" and digits
  // instead of an overpunched last digit.
  bool PlainMinusSign = false;
  // CF flag 800.9: four-way codes are written as the digits "0" .. "3".
  bool FourWayCodesAsDigits = false;
  // A one-character overpunched number gets a leading "0" ("0N" for -5).
  // The SOA viewer and report program clears it ("N" for -5).
  bool OverpunchLeadingZero = true;
  // Width of the suffix number in the third key-suffix form (1 or 2).
  uint8_t SuffixNumberWidth = 2;
};

extern tValueOptions ValueOptions;
