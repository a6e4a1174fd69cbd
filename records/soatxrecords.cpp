/*
 * Holds the process-wide objects of the transaction records and the helpers their text forms
 * share. The helpers reach a field through Field and do nothing, or return 0, when it gives null;
 * the line end is written straight into the image.
 */
#include "records/soatxrecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/globals.h"
#include "core/dates.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soatxlayout.h"

using namespace soatxlayout;

tLayoutCounter SOATXLayoutCounter;
tSOATXSource SOATXSource;
tSOATXLastInsured SOATXLastInsured;


// ---- Shared pieces ----------------------------------------------------------------

void tSOATXClass::PutTextType(tFieldRef ref, uint8_t type) {
  if (char* p = Field(ref, 2)) {
    p[0] = 'T';
    // The remainder keeps the type to one digit: 9 gives "T9", 12 would give "T2".
    p[1] = static_cast<char>('0' + (type % 10));
  }
}

uint8_t tSOATXClass::GetTextType(tFieldRef ref) const {
  const char* p = Field(ref, 2);
  // Only the second character counts; a non-digit gives 0.
  return p ? DigitValue(p[1]) : 0;
}

uint8_t tSOATXClass::GetTextKeyNumber5(tFieldRef ref) const {
  const char* p = Field(ref, 2);
  if (!p || (p[0] == ' ' && p[1] == ' ')) return 0;
  const bool digits = (p[0] == ' ' || (p[0] >= '0' && p[0] <= '9')) && p[1] >= '0' && p[1] <= '9';
  // A leading blank counts as 0, so " 7" gives 7 and "31" gives 31.
  if (digits) return static_cast<uint8_t>(DigitValue(p[0]) * 10 + DigitValue(p[1]));
  return Base62Value(p[1]);
}

void tSOATXClass::PutLineEnd() {
  if (!SOAOptions.LineEnds) return;
  // Image counts from 0, so these are positions 499 and 500.
  Image[498] = '\r';
  Image[499] = '\n';
}

void LogUnsupportedVersion(uint8_t kind, uint16_t version) {
  std::string line = "Invalid filetype or version for Electronic files.  FileType:" + SOAFileKindText(kind) +
                     " Version:" + std::to_string(version) +
                     " Please consult your Veltra liaison for an updated version of " + ProgramInfo.ProgramCode +
                     ", " + " or change the value in \"Output\" box CF:Tab 2 under column \"ef\" (electronic files)";
  // Cuts from the end, so the advice goes first.
  if (line.size() > 255) line.resize(255);
  SOALog(line);
}
