/*
 * Holds the process-wide state of the valuation records and the field helpers their pack, unpack
 * and layout routines share. The Put helpers fetch a field's place in the record image through
 * Field and write nothing when the layout lacks it, so callers need not test for the version. A
 * value that does not fit is reported and processing goes on, with 0 in a decoded field or "?" in
 * a written one.
 */
#include "records/soavlrecords.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/disability.h"
#include "files/globalfiles.h"
#include "records/soafile.h"
#include "records/soavl.h"
#include "records/soavllayout.h"

using namespace soavllayout;

tLayoutCounter SOAVLLayoutCounter;
tN7VLClass N7VL;
tKeySuffix SOAVLLastInsuredKeySuffix;


// ---- Shared pieces ---------------------------------------------------------------

void BlankSpecialChars(std::string& text, size_t maximumLength) {
  const size_t n = std::min(text.size(), maximumLength);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0 || c == '\n' || c == '\r' || c == 160) text[i] = ' ';
  }
}

int64_t DecimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size()) return 0;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    // Checked before the multiplication: the largest result is 10^18 + 9, which still fits in
    // int64_t.
    if (v > 100000000000000000LL) return 0;
    v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

void tSOAVLClass::PutTextType(tFieldRef ref, uint8_t type) {
  if (char* p = Field(ref, 2)) {
    p[0] = 'V';
    // The mask lets callers pass the number or the type byte: 0x89 and 9 both give "9".
    p[1] = static_cast<char>('0' + ((type & 0x0F) % 10));
  }
}

uint8_t tSOAVLClass::GetTextType(tFieldRef ref) const {
  const char* p = Field(ref, 2);
  return p ? DigitValue(p[1]) : 0;
}

void tSOAVLClass::PutTypeByte(tFieldRef ref, uint8_t type) {
  if (char* p = Field(ref, 1)) *p = static_cast<char>(0x80 | (type & 0x0F));
}

void tSOAVLClass::PutLineEnd() {
  if (char* p = Field(LineEndRef, 2)) {
    p[0] = '\r';
    p[1] = '\n';
  }
}

void tSOAVLClass::LayOutLineEnd() {
  // Cleared first, so that a new layout without line ends drops the old field and PutLineEnd
  // writes nothing.
  LineEndRef = kNoField;
  if (!SOAOptions.LineEnds) return;
  C().JumpTo(399);
  LineEndRef = F(2);
}

int64_t tSOAVLClass::Fit(int64_t v, int64_t lo, int64_t hi, const char* field, int width) const {
  if (v < lo || v > hi) {
    ReportUnfit(field, std::to_string(v), width);
    return 0;
  }
  return v;
}

void tSOAVLClass::PutDigitsPicture(tFieldRef ref, const std::string& mask, int64_t value, const char* field) {
  if (!Field(ref, mask.size())) return;
  int64_t limit = 1;
  for (size_t i = 0; i < mask.size(); ++i) limit *= 10;
  if (value < 0 || value >= limit) {
    ReportUnfit(field, std::to_string(value), static_cast<int>(mask.size()));
    std::memset(Field(ref, mask.size()), '?', mask.size());
    return;
  }
  PutPicture(ref, mask, value, field);
}

char tSOAVLClass::GetChar(tFieldRef ref, char absent) const {
  const char* p = Field(ref, 1);
  return p ? *p : absent;
}

void PutSequenceSuffix(tSOARecord& record, tFieldRef ref, uint8_t n) {
  char* p = record.Field(ref, 2);
  if (!p) return;
  if (SOAOptions.ValuationFileVersion != 0) {
    if (n > 99) {
      record.ReportUnfit("Suffix number", std::to_string(n), 2);
      std::memset(p, '?', 2);
      return;
    }
    p[0] = static_cast<char>('0' + n / 10);
    p[1] = static_cast<char>('0' + n % 10);
  } else {
    // One base-62 digit ends at 61; p[0] stays untouched in this branch, even on a misfit.
    if (n > 61) {
      record.ReportUnfit("Suffix number", std::to_string(n), 1);
      p[1] = '?';
      return;
    }
    p[1] = Base62Digit(n);
  }
}
