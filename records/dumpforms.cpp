/*
 * Turns record values into plain ASCII text for dumps, with QuoteBytes as the base of the
 * character and key suffix forms.
 */
#include "records/dumpforms.h"

#include <cstdio>

std::string QuoteBytes(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that a byte such as E9 is written as \xE9 and not sign-extended to a negative
  // number.
  for (unsigned char c : s) {
    if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string QuoteChar(char c) { return QuoteBytes(std::string(1, c)); }

std::string FixedDecimals(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string KeySuffixText(const tKeySuffix& k) {
  return std::to_string(k.KeyByte12) + " " + std::to_string(k.KeyByte13) + " " + QuoteBytes(k.Form1) + " " +
         QuoteBytes(k.Form2) + " " + QuoteBytes(k.Form3);
}
