// The T1 statement header: its layouts, both encodings and the header fill.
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
#include "records/soafieldtable.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soatxlayout.h"

using namespace soatxlayout;

namespace {

// ---- The header's tables --------------------------------------------------------
using tT1Field = tFieldOf<tSOAT1Class>;
using D = tSOAT1Fields;
using R = decltype(tSOAT1Class::Ref);
using namespace fieldtable;

// The type leads both binary layouts as a one-byte number. The text layout marks it Own instead,
// because there it is two characters that GetTextType and PutTextType handle.
constexpr tT1Field kT1BinaryType[] = {{Byte, 1, &R::RecordType, &D::RecordType, "Record type"}};
// Binary, every version: the treaty, the period and the currency.
constexpr tT1Field kT1BinaryTreaty[] = {
    {Text, 9, &R::ReinsFEIN, &D::ReinsFEIN},
    {Text, 9, &R::CompanyFEIN, &D::CompanyFEIN},
    {Text, 10, &R::TreatyCode, &D::TreatyCode},
    {Int32, 4, &R::BeginningDate, &D::BeginningDate, "Beginning Date"},
    {Int32, 4, &R::EndingDate, &D::EndingDate, "Ending Date"},
    {Text, 3, &R::CurrencyIdentifier, &D::CurrencyIdentifier},
    {Char, 1, &R::CurrencyScale, &D::CurrencyScale},
    {Text, 2, &R::CedingCompanyCode, &D::CedingCompanyCode},
    {Text, 2, &R::ReinsurerCode, &D::ReinsurerCode},
};

// Binary, version 0 (a 255-byte record): the run date only, the filler at 101.
constexpr tT1Field kT1Binary0Run[] = {{Int32, 4, &R::RunDate, &D::RunDate, "Run Date"}};
// The fields ahead of the jump add up to 49 bytes: type 1, run date 4, treaty block 44. The jump
// therefore leaves a gap, and the 50-byte filler covers positions 101 to 150 of the 255.
constexpr tT1Field kT1Binary0End[] = {
    {Jump, 101},
    {HeldText, 50, &R::ReinsuranceFiller, &D::ReinsuranceFiller, "", TrimmedBlanked},
};
// Table order is byte order, so the sequence of the joined parts is the file format. The shared
// treaty block follows 5 bytes here and 13 bytes in kT1Binary1; a change to it moves fields in
// both layouts.
constexpr auto kT1Binary0 = JoinFields(kT1BinaryType, kT1Binary0Run, kT1BinaryTreaty, kT1Binary0End);

// Binary, versions 1 and 2. The record length is written, never taken back.
constexpr tT1Field kT1Binary1Run[] = {
    {UInt16, 2, &R::FormatVersion, &D::FormatVersion, "Format version"},
    {UInt16, 2, &R::RecordLength, &D::RecordLength, "Record length", WriteOnly},
    {Int32, 4, &R::RunDate, &D::RunDate, "Run Date"},
    {Int32, 4, &R::RunTime, &D::RunTime, "Run Time"},
};
// Own entries reserve their bytes and set the Ref, but name no Data member. UnpackBinary and
// PackBinary must convert each of them by hand, so a new Own entry needs code in both.
constexpr tT1Field kT1Binary1End[] = {
    {HeldText, 4, &R::SourceProgramVersion, &D::SourceProgramVersion},
    {HeldText, 4, &R::SOAProgramVersion, &D::SOAProgramVersion},
    {HeldText, 3, &R::User, &D::User},
    {HeldText, 8, &R::ProgramCode, &D::ProgramCode},
    {HeldText, 10, &R::ProcessingOffice, &D::ProcessingOffice},
    {HeldText, 8, &R::ProcessingRegion, &D::ProcessingRegion},
    {Own, 9, &R::CFKey},           // the packed CF key
    {Own, 1, &R::ProcessingType},  // business type bits
    {HeldText, 50, &R::ReinsuranceFiller, &D::ReinsuranceFiller, "", TrimmedBlanked},
    {Own, 16, &R::ConfigurationValues},  // four Int32
};
// The widths add up to 170 bytes: type 1, run block 12, treaty block 44, and 113 for this tail.
constexpr auto kT1Binary1 = JoinFields(kT1BinaryType, kT1Binary1Run, kT1BinaryTreaty, kT1Binary1End);

// Text, every version.
constexpr tT1Field kT1Text[] = {
    {Own, 2, &R::RecordType},
    {Jump, 51},
    {ZeroDigits, 8, &R::RunDate, &D::RunDate, "Run Date"},
    {RightText, 9, &R::ReinsFEIN, &D::ReinsFEIN, "", Unpadded},
    {RightText, 9, &R::CompanyFEIN, &D::CompanyFEIN, "", Unpadded},
    {Text, 10, &R::TreatyCode, &D::TreatyCode},
    {Digits, 8, &R::BeginningDate, &D::BeginningDate, "Beginning Date"},
    {Digits, 8, &R::EndingDate, &D::EndingDate, "Ending Date"},
    {RightText, 3, &R::CurrencyIdentifier, &D::CurrencyIdentifier, "", Unpadded},
    {Char, 1, &R::CurrencyScale, &D::CurrencyScale},
    {Text, 2, &R::CedingCompanyCode, &D::CedingCompanyCode},
    {Text, 2, &R::ReinsurerCode, &D::ReinsurerCode},
    {Text, 4, &R::SourceProgramVersion, &D::SourceProgramVersion},
    {Text, 4, &R::SOAProgramVersion, &D::SOAProgramVersion},
    {Text, 3, &R::User, &D::User},
    {Text, 10, &R::ProcessingOffice, &D::ProcessingOffice},
    {Text, 8, &R::ProcessingRegion, &D::ProcessingRegion},
    {Own, 1, &R::ProcessingType},  // the business type letter
    {Digits, 1, &R::FormatVersion, &D::FormatVersion, "Format version"},
    {Jump, 451},
    {HeldText, 50, &R::ReinsuranceFiller, &D::ReinsuranceFiller, "", TrimmedBlanked},
};

}  // namespace

// ---- T1 ----------------------------------------------------------------------------

void tSOAT1Class::SetLayout(uint16_t version) {
  StartLayout(*this, version);
  // A version above 2 is logged but not refused: in binary it falls through to the layout of
  // versions 1 and 2, and in text the version makes no difference to the table chosen.
  if (version > 2) LogUnsupportedVersion(Mode, version);
  if (!IsText()) {
    if (version == 0) {
      C().Start(255);
      LayOutFields<tSOAT1Fields>(C(), Ref, kT1Binary0);
    } else {
      C().Start();
      LayOutFields<tSOAT1Fields>(C(), Ref, kT1Binary1);
    }
  } else {
    C().Start();
    LayOutFields<tSOAT1Fields>(C(), Ref, kT1Text);
  }
  // Taken last, since the length is known once the chosen table has been laid out.
  LayoutLength = C().LayoutLength();
}

// The cast is unchecked, so the caller must pass a T1 whose layout is already set. The table reads
// the plain fields; the Own fields follow by hand. A Ref of zero means the layout in use lacks
// that field.
void tSOAT1Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT1Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  ReadFieldsOfVersion<kT1Binary0, kT1Binary1>(t);
  if (const char* p = t.Field(r.CFKey, 9)) d.CFKey = UnpackCFKey(reinterpret_cast<const uint8_t*>(p));
  // Version 0 has no place for the business type, so such a record gets 3, the same value PackText
  // writes as a blank.
  d.ProcessingType = r.ProcessingType ? BusinessTypeOfBits(t.GetByte(r.ProcessingType)) : 3;
  // The four values share one Ref and lie 4 bytes apart, at offsets 0, 4, 8 and 12 from it.
  // Version 0 lacks them, and Data then keeps what it held.
  if (r.ConfigurationValues)
    for (int i = 0; i < 4; ++i)
      d.ConfigurationValues[i] = static_cast<int32_t>(t.GetInt32(static_cast<tFieldRef>(r.ConfigurationValues + 4 * i)));
}

void tSOAT1Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT1Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  WriteFieldsOfVersion<kT1Binary0, kT1Binary1>(t);
  // PackCFKey is given just the destination, so Data.CFKey plays no part in the bytes written.
  // Unpacking a record and packing it again does not by itself carry its key over.
  if (char* p = t.Field(r.CFKey, 9)) PackCFKey(reinterpret_cast<uint8_t*>(p));  // the CF record in hand
  t.PutByte(r.ProcessingType, BusinessTypeCode(BusinessTypeLetter(d.ProcessingType)), "ProcessingType");
  if (r.ConfigurationValues)
    for (int i = 0; i < 4; ++i)
      t.PutInt32(static_cast<tFieldRef>(r.ConfigurationValues + 4 * i), d.ConfigurationValues[i],
                 "Configuration values");
}

// The text table has no run time, program code, CF key or configuration values, so those Data
// members keep their earlier contents after a text read.
void tSOAT1Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT1Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  ReadFields<kT1Text>(t, r, d);
  d.ProcessingType = BusinessTypeCode(static_cast<char>(t.GetByte(r.ProcessingType, ' ')));
}

void tSOAT1Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT1Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  WriteFields<kT1Text>(t, r, d);
  // Type 3 is written as a blank rather than a letter; other types go out as the letter that
  // UnpackText turns back with BusinessTypeCode.
  t.PutChar(r.ProcessingType, d.ProcessingType == 3 ? ' ' : BusinessTypeLetter(d.ProcessingType));
  // The line end must come after the fields, as it closes the text record.
  t.PutLineEnd();
}

// Fills Data from the statement source, the options and the company setup; encoding is left to the
// Pack methods. FirstChars cuts strings to their widths in the layout tables, so a width changed
// there must be changed here too.
void tSOAT1Class::ProcessData() {
  ShowProcedureName("T1 ProcessData");
  auto& d = Data;
  const tSOATXSource& x = SOATXSource;
  d.RecordType = 1;
  d.FormatVersion = SOAOptions.TransactionFileVersion;
  d.RunDate = x.RunDate;
  d.RunTime = x.RunTime;
  d.ReinsFEIN = FirstChars(x.CompanyNumber, 9);
  d.CompanyFEIN = FirstChars(x.CompanyFEIN, 9);
  d.TreatyCode = FirstChars(x.TreatyCode, 10);
  d.BeginningDate = x.BeginningDate;
  // The period ends on the statement date, which also feeds the macros in the header text below.
  d.EndingDate = x.StatementDate;
  d.CurrencyIdentifier = FirstChars(x.CurrencyText, 3);
  // An empty option must be caught before its first character is taken; the scale is then the
  // character '0', not the number zero.
  d.CurrencyScale = CurrencyOption.empty() ? '0' : CurrencyOption[0];
  d.CedingCompanyCode = FirstChars(CompanySetUp.CedingCompanyCode, 2);
  d.ReinsurerCode = FirstChars(x.ReinsurerCode, 2);
  d.SourceProgramVersion = FirstChars(x.ProgramVersion, 4);
  d.SOAProgramVersion = VersionWithoutDot(ProgramInfo.Version);
  const std::string header = ExpandFileNameMacros(SOAOptions.StatementHeader, x.StatementDate);
  // The expanded text replaces the option itself, so later readers, including another call of this
  // method, see the result and no longer the macros.
  SOAOptions.StatementHeader = header;
  CF.Used.Text[kCFUsedStatementHeader] = header;
  // With an empty header the filler is left alone, so text already in Data survives.
  if (!header.empty()) d.ReinsuranceFiller = FirstChars(header, 50);
  // The trailer starts afresh.
  if (Owner) {
    // Filling a header also resets the T9 of the same owner, so this must run before the
    // statement's other records are counted or totalled. The count restarts at 1, not 0. A T1
    // without an owner skips this.
    tSOAT9Class& t9 = *Owner->T9;
    t9.RecordsSinceLastT3 = 0;
    t9.Data.RecordCount = 1;
    t9.Data.FinalReinsPremTotal = t9.Data.OtherTotAmts1 = t9.Data.OtherTotAmts2 = t9.Data.OtherTotAmts3 = 0;
  }
  d.ProgramCode = ProgramInfo.ProgramCode;
  // Data holds the key as up to 12 characters, whereas the binary record has 9 bytes for its
  // packed form.
  d.CFKey = FirstChars(x.CFKey, 12);
  for (int i = 0; i < 4; ++i) d.ConfigurationValues[i] = x.ConfigurationValues[i];
  d.ProcessingOffice = FirstChars(x.ProcessingOffice, 10);
  d.ProcessingRegion = FirstChars(x.ProcessingRegion, 8);
  d.User = FirstChars(x.UserCode, 3);
  d.ProcessingType = x.BusinessType;
}
