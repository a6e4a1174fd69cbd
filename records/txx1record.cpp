// The X1 header record of the transaction database: layout and codec.
#include "records/txrecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/sixbit.h"
#include "core/dates.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/packhelpers.h"
#include "records/soafile.h"
#include "records/txlayout.h"

using namespace txlayout;

// ---- X1 --------------------------------------------------------------------------

void tX1Class::SetLayout(uint16_t version) {
  // The clamp changes the parameter itself before it is copied to Version, so both the layout
  // chosen below and the file version that Pack writes are the clamped number, not the one
  // configured.
  if (version > kTXNewestVersion) {
    const std::string text = "The CF.TransactionFileVersion is currently defined through Version 4.  CF is coded as " +
                             std::to_string(version) + ".  Running as if Version 4";
    TraceObject.TraceLine(text);
    Log.WriteMessage(text);
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "", text);
    version = kTXNewestVersion;
  }
  Version = version;
  // Clearing the places first means a field the chosen version lacks, such as Number4 in version
  // 0, keeps no position from an earlier call.
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  if (version == 0) {
    // Version 0 has no file version or record length field, so the report date starts at byte 2.
    // The order of the Next calls is the record format: the fields end at byte 64, and the jump to
    // 101 leaves the rest as filler.
    Ref.ReportDate = c.Next(4);
    Ref.RunDate = c.Next(4);
    Ref.RunTime = c.Next(4);
    Ref.ProgramCode = c.Next(8);
    Ref.ProgramVersion = c.Next(4);
    Ref.UserCode = c.Next(3);
    Ref.Flags = c.Next(1);
    Ref.CFNumber1 = c.Next(4);
    Ref.CFNameText = c.Next(8);
    Ref.CFKey = c.Next(9);
    Ref.CFNumber2 = c.Next(4);
    c.Skip(2);  // 55-56 not used
    Ref.CFNumber3 = c.Next(4);
    Ref.Unused = c.Next(4);
    c.JumpTo(101);
  } else {
    // Here the named fields end at byte 88. The jump then sets the size, which is larger for
    // version 4 than for versions 1 to 3.
    Ref.FileVersion = c.Next(2);
    Ref.RecordLength = c.Next(2);
    Ref.ReportDate = c.Next(4);
    Ref.RunDate = c.Next(4);
    Ref.RunTime = c.Next(4);
    Ref.ProgramCode = c.Next(8);
    Ref.ProgramVersion = c.Next(4);
    Ref.Reserved = c.Next(4);
    Ref.CFNumber1 = c.Next(4);
    Ref.CFNumber2 = c.Next(4);
    Ref.CFNumber3 = c.Next(4);
    Ref.Number4 = c.Next(4);
    Ref.UserCode = c.Next(3);
    Ref.Flags = c.Next(1);
    Ref.CFNameText = c.Next(8);
    Ref.CFKey = c.Next(9);
    Ref.ProcessingOffice = c.Next(10);
    Ref.CFText8 = c.Next(8);
    c.JumpTo(version == 4 ? 245 : 201);
  }
  LayoutLength = c.Length();
  // This is the default that Pack writes; Unpack replaces it only when the record carries a
  // nonzero length.
  V.RecordLength = LayoutLength;
}

// When the second character sorts after "9", as a letter does, it moves to the end: "5A12" becomes
// "512A". Other values pass unchanged.
std::string tX1Class::ProgramVersionFromStored(const std::string& stored4) {
  std::string s = Fit(stored4, 4);
  if (s[1] > '9') return std::string{s[0], s[2], s[3], s[1]};
  return s;
}

// Only a point in second position is dropped, with at most three characters kept after it: "5.12A"
// becomes "512A". Text already in this form comes out the same, so converting twice does no harm.
std::string tX1Class::ProgramVersionToStored(const std::string& version) {
  std::string t = Trim(version);
  if (t.size() >= 2 && t[1] == '.') t = t.substr(0, 1) + t.substr(2, 3);
  return Fit(t, 4);
}

void tX1Class::Unpack() {
  const uint16_t length = GetU16(Ref.RecordLength);
  if (length != 0) V.RecordLength = length;
  V.ReportDate = GetI32(Ref.ReportDate);
  V.RunDate = GetI32(Ref.RunDate);
  V.RunTime = GetI32(Ref.RunTime);
  V.ProgramCode = GetText(Ref.ProgramCode, 8);
  V.ProgramVersion = ProgramVersionFromStored(GetText(Ref.ProgramVersion, 4));
  V.Reserved = GetText(Ref.Reserved, 4);
  V.CFNumber = {GetI32(Ref.CFNumber1), GetI32(Ref.CFNumber2), GetI32(Ref.CFNumber3)};
  V.Number4 = GetI32(Ref.Number4);
  V.UserCode = GetText(Ref.UserCode, 3);
  // Bits 7 and 6 are the two flags and the low two bits the business type: 0x82 gives Flag1 = 1,
  // Flag2 = 0 and type 2.
  const uint8_t flags = GetByte(Ref.Flags);
  V.Flag1 = (flags >> 7) & 1;
  V.Flag2 = (flags >> 6) & 1;
  V.BusinessType = flags & 3;
  if (const uint8_t* p = At(Ref.CFNameText, 8)) V.CFNameText = UnpackText10(p);
  // Twelve characters share 9 bytes, six bits each, so this field cannot be read as plain text.
  if (const uint8_t* p = At(Ref.CFKey, 9)) V.CFKey = UnpackText12(p, false);
  V.ProcessingOffice = GetText(Ref.ProcessingOffice, 10);
  V.CFText8 = GetText(Ref.CFText8, 8);
}

void tX1Class::Pack() {
  PutByte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X1)), "type");
  PutU16(Ref.FileVersion, Version, "file version");
  PutU16(Ref.RecordLength, V.RecordLength, "record length");
  PutI32(Ref.ReportDate, V.ReportDate, "report date");
  PutI32(Ref.RunDate, V.RunDate, "run date");
  PutI32(Ref.RunTime, V.RunTime, "run time");
  PutText(Ref.ProgramCode, V.ProgramCode, 8);
  PutText(Ref.ProgramVersion, ProgramVersionToStored(V.ProgramVersion), 4);
  PutText(Ref.Reserved, V.Reserved, 4);
  PutI32(Ref.CFNumber1, V.CFNumber[0], "CF number 1");
  PutI32(Ref.CFNumber2, V.CFNumber[1], "CF number 2");
  PutI32(Ref.CFNumber3, V.CFNumber[2], "CF number 3");
  PutI32(Ref.Number4, V.Number4, "number 4");
  PutText(Ref.UserCode, V.UserCode, 3);
  // The check comes before the masking below, which would otherwise turn a 4 into 0 without
  // notice.
  if (V.BusinessType > 3) RangeError("X1", "business type", V.BusinessType);
  const uint8_t business = BusinessTypeCode(BusinessTypeLetter(V.BusinessType));
  PutByte(Ref.Flags, (V.Flag1 ? 0x80 : 0) | (V.Flag2 ? 0x40 : 0) | (business & 3), "flags");
  if (uint8_t* p = At(Ref.CFNameText, 8)) PackText10(V.CFNameText, p);
  if (uint8_t* p = At(Ref.CFKey, 9)) PackText12(V.CFKey, p);
  PutText(Ref.ProcessingOffice, V.ProcessingOffice, 10);
  PutText(Ref.CFText8, V.CFText8, 8);
}

namespace {

// Bytes of the CF record in hand, zero bytes read as blanks; blanks beyond
// the record.
std::string CFRecordText(size_t offset, size_t n) {
  std::string out(n, ' ');
  for (size_t i = 0; i < n; ++i)
    if (offset + i < CF.Record.size() && CF.Record[offset + i] != '\0') out[i] = CF.Record[offset + i];
  return out;
}

// Reads four bytes, lowest first: 01 02 00 00 gives 513. A field that runs even partly past the
// record counts as 0.
int64_t CFRecordInt32(size_t offset) {
  if (offset + 4 > CF.Record.size()) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(CF.Record[offset + i]);
  return static_cast<int32_t>(v);
}

}  // namespace

// Fills V from the run's globals, leaving V.RecordLength as SetLayout set it; SetLayout therefore
// has to run before Pack.
void tX1Class::ProcessData(int32_t reportDate) {
  ShowProcedureName("X1 ProcessData");
  V.ReportDate = reportDate;
  // Date and time become decimal digits: 5 March 2024 is 20240305, and 14:05:09 is 140509.
  V.RunDate = ProgramInfo.RunYear * 10000 + ProgramInfo.RunMonth * 100 + ProgramInfo.RunDay;
  V.RunTime = ProgramInfo.RunHour * 10000 + ProgramInfo.RunMinute * 100 + ProgramInfo.RunSecond;
  V.ProgramCode = Fit(ProgramInfo.ProgramCode, 8);
  V.ProgramVersion = ProgramVersionToStored(ProgramInfo.Version);
  V.Reserved = "    ";
  V.UserCode = Fit(UserCode, 3);
  V.BusinessType = CF.Calc.BusinessType & 3;
  // Three configuration values, each from a pair of 32-bit fields taken as
  // second x 65536 + first in 32-bit arithmetic.
  static constexpr size_t kPairs[3][2] = {{2465, 2469}, {2473, 2477}, {2481, 2485}};
  for (int i = 0; i < 3; ++i) {
    // Unsigned arithmetic lets the product wrap at 32 bits, where signed overflow would be
    // undefined. First 5 and second 2 give 131077.
    const uint32_t v = static_cast<uint32_t>(CFRecordInt32(kPairs[i][1])) * 65536u +
                       static_cast<uint32_t>(CFRecordInt32(kPairs[i][0]));
    V.CFNumber[i] = static_cast<int32_t>(v);
  }
  V.CFText8 = CFRecordText(480, 8);
  // Eight characters of name plus two of company code make the ten that PackText10 takes; CFText8
  // must be set first.
  V.CFNameText = Fit(Trim(V.CFText8), 8) + Fit(CompanySetUp.CedingCompanyCode, 2);
  V.ProcessingOffice = CFRecordText(715, 10);
  // CF.Calc.Key serves only when CFKey is empty.
  V.CFKey = Fit(CFKey.empty() ? CF.Calc.Key : CFKey, 12);
  V.Number4 = 0;
  V.Flag1 = V.Flag2 = 0;
}
