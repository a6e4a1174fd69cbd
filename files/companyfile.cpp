// The company file and the small reference files.
#include "files/companyfile.h"

#include <cstring>

#include "core/globals.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "core/trace.h"

namespace {

// Turns fixed-width company records into working values and back, and wraps the search of the EP
// file. GetCompanyName opens the company file on first use, searches into Record, puts a
// substitute there when the code is missing, and then decodes through the callback registered with
// the base class, which leads to DecodeValues and fills Values. Values therefore follows Record
// only after a decode.
std::string Field(const std::string& record, size_t offset, size_t width) {
  if (offset >= record.size()) return std::string(width, ' ');
  std::string s = record.substr(offset, width);
  s.resize(width, ' ');
  return s;
}

std::string TrimRight(std::string s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  s.resize(n);
  return s;
}

// The text is cut or padded to exactly the width, so the record keeps its length and later fields
// their offsets. The offset must not lie beyond the record's end, or replace throws.
void Put(std::string& record, size_t offset, size_t width, const std::string& text) {
  std::string t = text.substr(0, width);
  t.resize(width, ' ');
  record.replace(offset, width, t);
}

// The cast is unchecked, so this routine may be registered only on tCOClass objects.
void DecodeCORecord(tIndexFilesClass& file) { static_cast<tCOClass&>(file).DecodeValues(); }

}  // namespace

std::string tCOValues::CodeText() const {
  std::string s(2, ' ');
  s[0] = static_cast<char>(Code & 0xFF);
  s[1] = static_cast<char>(Code >> 8);
  return s;
}

// ---- The company file ------------------------------------------------------------

tCOClass::tCOClass() : Record(kCORecordLength, ' ') { SetDecodeCallback(DecodeCORecord); }

void tCOClass::DecodeValues() {
  // Works on a full-length copy, so the direct indexing below stays in range for a short Record,
  // and Record itself is unchanged.
  std::string r = Record;
  r.resize(kCORecordLength, ' ');
  tCOValues& v = Values;
  // The uint8_t casts prevent sign extension of bytes above 0x7F. "AB" gives 0x4241, which
  // CodeText turns back into "AB".
  v.Code = static_cast<uint16_t>(static_cast<uint8_t>(r[0]) | (static_cast<uint8_t>(r[1]) << 8));
  v.Name = Field(r, 14, 50);
  for (size_t i = 0; i < 3; ++i) v.Lines[i] = Field(r, 64 + 40 * i, 40);
  v.Text184 = Field(r, 184, 25);
  v.Text224 = Field(r, 224, 2);
  v.Text226 = Field(r, 226, 13);
  v.Text239 = Field(r, 239, 12);
  v.Text251 = Field(r, 251, 10);
  v.Text261 = Field(r, 261, 25);
  for (size_t i = 0; i < 3; ++i) v.Texts286[i] = Field(r, 286 + 50 * i, 50);
  for (size_t i = 0; i < 6; ++i) v.Texts436[i] = Field(r, 436 + 72 * i, 72);
  v.Block868 = r.substr(868, 340);
  v.Text1208 = Field(r, 1208, 10);
  v.Language = Field(r, kCOLanguageOffset, 8);
  const auto flags = static_cast<uint8_t>(r[kCOFlagOffset]);
  v.Flag3 = (flags & 0x08) != 0;
  v.Flag2 = (flags & 0x04) != 0;
  v.Flag1 = (flags & 0x02) != 0;
  v.Flag0 = (flags & 0x01) != 0;
  v.Number = GetInt32LE(reinterpret_cast<const uint8_t*>(r.data()) + 1227);
  v.ChangeStamp = r.substr(1244, kChangeStampSize);
}

bool tCOClass::OpenCompanyFile(bool writeAccess, bool reportMissing) {
  const bool opened = OpenFile("CO", SystemCode, "Company", "0010", kCORecordLength, writeAccess, reportMissing);
  if (Header.RecordLength > kCORecordLength) Header.RecordLength = kCORecordLength;
  return opened;
}

std::string tCOClass::GetCompanyName(const std::string& code) {
  // Returns before any search, so Record, Values and the result of LastFound still belong to the
  // previous call.
  if (code == "." || code == "..") return "*";
  const std::string wanted = UpperAscii(code);
  if (!DataFile().IsOpen()) OpenCompanyFile(false, wanted == UpperAscii(CompanyCode));
  // Repeated here because the file may already have been open without passing through
  // OpenCompanyFile.
  if (Header.RecordLength > kCORecordLength) Header.RecordLength = kCORecordLength;

  if (!FindRecord(wanted, Record)) {
    NotFound = true;
    Record.assign(kCORecordLength, '?');
    Put(Record, kCOLanguageOffset, 8, "ENGLISH ");
    Put(Record, kCONameOffset, kCONameWidth, "");
    Put(Record, 0, 2, wanted);
    Put(Record, kCONameOffset, kCONameWidth, wanted + " Not in Company File " + FileRecName(Path()));
    // The fill character '?' is 0x3F with its low four bits set, so without this all four flags
    // would decode as true.
    Record[kCOFlagOffset] = '\0';
  }
  Record.resize(kCORecordLength, ' ');
  SetDecodeCallback(DecodeCORecord);
  DecodeRecord();
  return TrimRight(Values.Name);
}

std::string MakeCompanyRecord(const std::string& code, const std::string& name, const std::string& language,
                              const std::array<std::string, 3>& lines) {
  std::string r(kCORecordLength, ' ');
  Put(r, 0, 2, code);
  Put(r, kCONameOffset, kCONameWidth, name);
  for (size_t i = 0; i < 3; ++i) Put(r, 64 + 40 * i, 40, lines[i]);
  std::memset(&r[868], 0, 340);
  Put(r, kCOLanguageOffset, 8, language);
  // Five bytes cover the flag byte at 1226 and the number at 1227-1230; left blank, the number
  // would decode as 0x20202020 instead of 0.
  std::memset(&r[kCOFlagOffset], 0, 5);
  std::memset(&r[1244], 0, kChangeStampSize);
  return r;
}

// ---- EP --------------------------------------------------------------------------------

tEPClass::tEPClass() : Working(kEPWorkingLength, '\0') {}

// The base class must be named, since this one-argument version hides its FindRecord.
bool tEPClass::FindRecord(const std::string& key) { return tIndexFilesClass::FindRecord(key, Record); }

bool tEPClass::FindAndReadRecordInto(const std::string& key, std::string& destination) {
  ShowProcedureName("IN EP FindAndReadRecord");
  const bool found = FindRecord(key);
  DecodeRecord();
  // Restores the fixed length whatever the decode left, so the key can be taken from offset 3
  // below.
  Working.resize(kEPWorkingLength, '\0');
  // FindAndReadRecord passes Working itself, which needs no copy.
  if (&destination != &Working) destination = Working;
  if (found) CheckFoundKey(key, Working.substr(3, 10), "EP");
  return found;
}
