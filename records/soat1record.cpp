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
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soatxlayout.h"

using namespace soatxlayout;

// ---- T1 ----------------------------------------------------------------------------

void tSOAT1Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  if (version > 2) LogUnsupportedVersion(Mode, version);
  auto& r = Ref;
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    if (version == 0) {
      C().Start(255);
      r.RecordType = F(1);
      r.RunDate = F(4);
      r.ReinsFEIN = F(9);
      r.CompanyFEIN = F(9);
      r.TreatyCode = F(10);
      r.BeginningDate = F(4);
      r.EndingDate = F(4);
      r.CurrencyIdentifier = F(3);
      r.CurrencyScale = F(1);
      r.CedingCompanyCode = F(2);
      r.ReinsurerCode = F(2);
      C().JumpTo(101);
      r.ReinsuranceFiller = F(50);
    } else {
      C().Start();
      r.RecordType = F(1);
      r.FormatVersion = F(2);
      r.RecordLength = F(2);
      r.RunDate = F(4);
      r.RunTime = F(4);
      r.ReinsFEIN = F(9);
      r.CompanyFEIN = F(9);
      r.TreatyCode = F(10);
      r.BeginningDate = F(4);
      r.EndingDate = F(4);
      r.CurrencyIdentifier = F(3);
      r.CurrencyScale = F(1);
      r.CedingCompanyCode = F(2);
      r.ReinsurerCode = F(2);
      r.SourceProgramVersion = F(4);
      r.SOAProgramVersion = F(4);
      r.User = F(3);
      r.ProgramCode = F(8);
      r.ProcessingOffice = F(10);
      r.ProcessingRegion = F(8);
      r.CFKey = F(9);
      r.ProcessingType = F(1);
      r.ReinsuranceFiller = F(50);
      r.ConfigurationValues = F(16);
    }
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
    C().Start();
    r.RecordType = F(2);
    C().JumpTo(51);
    r.RunDate = F(8);
    r.ReinsFEIN = F(9);
    r.CompanyFEIN = F(9);
    r.TreatyCode = F(10);
    r.BeginningDate = F(8);
    r.EndingDate = F(8);
    r.CurrencyIdentifier = F(3);
    r.CurrencyScale = F(1);
    r.CedingCompanyCode = F(2);
    r.ReinsurerCode = F(2);
    r.SourceProgramVersion = F(4);
    r.SOAProgramVersion = F(4);
    r.User = F(3);
    r.ProcessingOffice = F(10);
    r.ProcessingRegion = F(8);
    r.ProcessingType = F(1);
    r.FormatVersion = F(1);
    C().JumpTo(451);
    r.ReinsuranceFiller = F(50);
  }
  LayoutLength = C().LayoutLength();
}

void tSOAT1Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT1Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType);
  if (r.FormatVersion) d.FormatVersion = static_cast<uint16_t>(t.GetUInt16(r.FormatVersion));
  if (r.RunDate) d.RunDate = static_cast<int32_t>(t.GetInt32(r.RunDate));
  if (r.RunTime) d.RunTime = static_cast<int32_t>(t.GetInt32(r.RunTime));
  if (r.ReinsFEIN) t.GetTextInto(r.ReinsFEIN, 9, d.ReinsFEIN);
  if (r.CompanyFEIN) t.GetTextInto(r.CompanyFEIN, 9, d.CompanyFEIN);
  if (r.TreatyCode) t.GetTextInto(r.TreatyCode, 10, d.TreatyCode);
  if (r.BeginningDate) d.BeginningDate = static_cast<int32_t>(t.GetInt32(r.BeginningDate));
  if (r.EndingDate) d.EndingDate = static_cast<int32_t>(t.GetInt32(r.EndingDate));
  if (r.CurrencyIdentifier) t.GetTextInto(r.CurrencyIdentifier, 3, d.CurrencyIdentifier);
  if (r.CurrencyScale) d.CurrencyScale = static_cast<char>(t.GetByte(r.CurrencyScale));
  if (r.CedingCompanyCode) t.GetTextInto(r.CedingCompanyCode, 2, d.CedingCompanyCode);
  if (r.ReinsurerCode) t.GetTextInto(r.ReinsurerCode, 2, d.ReinsurerCode);
  if (r.SourceProgramVersion) t.GetTextInto(r.SourceProgramVersion, 4, d.SourceProgramVersion);
  if (r.SOAProgramVersion) t.GetTextInto(r.SOAProgramVersion, 4, d.SOAProgramVersion);
  if (r.User) t.GetTextInto(r.User, 3, d.User);
  if (r.ProgramCode) t.GetTextInto(r.ProgramCode, 8, d.ProgramCode);
  if (r.ProcessingOffice) t.GetTextInto(r.ProcessingOffice, 10, d.ProcessingOffice);
  if (r.ProcessingRegion) t.GetTextInto(r.ProcessingRegion, 8, d.ProcessingRegion);
  if (const char* p = t.Field(r.CFKey, 9)) d.CFKey = UnpackCFKey(reinterpret_cast<const uint8_t*>(p));
  d.ProcessingType = r.ProcessingType ? BusinessTypeOfBits(t.GetByte(r.ProcessingType)) : 3;
  if (r.ReinsuranceFiller) {
    t.GetTrimmedTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
    BlankControlChars(d.ReinsuranceFiller);
  }
  if (r.ConfigurationValues)
    for (int i = 0; i < 4; ++i)
      d.ConfigurationValues[i] = static_cast<int32_t>(t.GetInt32(static_cast<tFieldRef>(r.ConfigurationValues + 4 * i)));
}

void tSOAT1Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT1Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutByte(r.RecordType, d.RecordType, "Record type");
  t.PutUInt16(r.FormatVersion, d.FormatVersion, "Format version");
  t.PutUInt16(r.RecordLength, d.RecordLength, "Record length");
  t.PutInt32(r.RunDate, d.RunDate, "Run Date");
  t.PutInt32(r.RunTime, d.RunTime, "Run Time");
  t.PutText(r.ReinsFEIN, d.ReinsFEIN, 9);
  t.PutText(r.CompanyFEIN, d.CompanyFEIN, 9);
  t.PutText(r.TreatyCode, d.TreatyCode, 10);
  t.PutInt32(r.BeginningDate, d.BeginningDate, "Beginning Date");
  t.PutInt32(r.EndingDate, d.EndingDate, "Ending Date");
  t.PutText(r.CurrencyIdentifier, d.CurrencyIdentifier, 3);
  t.PutChar(r.CurrencyScale, d.CurrencyScale);
  t.PutText(r.CedingCompanyCode, d.CedingCompanyCode, 2);
  t.PutText(r.ReinsurerCode, d.ReinsurerCode, 2);
  t.PutTextHeld(r.SourceProgramVersion, d.SourceProgramVersion, 4);
  t.PutTextHeld(r.SOAProgramVersion, d.SOAProgramVersion, 4);
  t.PutTextHeld(r.User, d.User, 3);
  t.PutTextHeld(r.ProgramCode, d.ProgramCode, 8);
  t.PutTextHeld(r.ProcessingOffice, d.ProcessingOffice, 10);
  t.PutTextHeld(r.ProcessingRegion, d.ProcessingRegion, 8);
  if (char* p = t.Field(r.CFKey, 9)) PackCFKey(reinterpret_cast<uint8_t*>(p));  // the CF record in hand
  t.PutByte(r.ProcessingType, BusinessTypeCode(BusinessTypeLetter(d.ProcessingType)), "ProcessingType");
  t.PutTextHeld(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
  if (r.ConfigurationValues)
    for (int i = 0; i < 4; ++i)
      t.PutInt32(static_cast<tFieldRef>(r.ConfigurationValues + 4 * i), d.ConfigurationValues[i],
                 "Configuration values");
}

void tSOAT1Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT1Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  d.RunDate = static_cast<int32_t>(t.GetNumber(r.RunDate, 8));
  t.GetTextInto(r.ReinsFEIN, 9, d.ReinsFEIN);
  t.GetTextInto(r.CompanyFEIN, 9, d.CompanyFEIN);
  t.GetTextInto(r.TreatyCode, 10, d.TreatyCode);
  d.BeginningDate = static_cast<int32_t>(t.GetNumber(r.BeginningDate, 8));
  d.EndingDate = static_cast<int32_t>(t.GetNumber(r.EndingDate, 8));
  t.GetTextInto(r.CurrencyIdentifier, 3, d.CurrencyIdentifier);
  d.CurrencyScale = r.CurrencyScale ? static_cast<char>(t.GetByte(r.CurrencyScale)) : '0';
  t.GetTextInto(r.CedingCompanyCode, 2, d.CedingCompanyCode);
  t.GetTextInto(r.ReinsurerCode, 2, d.ReinsurerCode);
  t.GetTextInto(r.SourceProgramVersion, 4, d.SourceProgramVersion);
  t.GetTextInto(r.SOAProgramVersion, 4, d.SOAProgramVersion);
  t.GetTextInto(r.User, 3, d.User);
  t.GetTextInto(r.ProcessingOffice, 10, d.ProcessingOffice);
  t.GetTextInto(r.ProcessingRegion, 8, d.ProcessingRegion);
  d.ProcessingType = BusinessTypeCode(static_cast<char>(t.GetByte(r.ProcessingType, ' ')));
  d.FormatVersion = static_cast<uint16_t>(t.GetNumber(r.FormatVersion, 1));
  t.GetTrimmedTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
  BlankControlChars(d.ReinsuranceFiller);
}

void tSOAT1Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT1Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutZeroDigits(r.RunDate, 8, d.RunDate, "Run Date");
  t.PutRightText(r.ReinsFEIN, d.ReinsFEIN, 9);
  t.PutRightText(r.CompanyFEIN, d.CompanyFEIN, 9);
  t.PutText(r.TreatyCode, d.TreatyCode, 10);
  t.PutDigits(r.BeginningDate, 8, d.BeginningDate, "Beginning Date");
  t.PutDigits(r.EndingDate, 8, d.EndingDate, "Ending Date");
  t.PutRightText(r.CurrencyIdentifier, d.CurrencyIdentifier, 3);
  t.PutChar(r.CurrencyScale, d.CurrencyScale);
  t.PutText(r.CedingCompanyCode, d.CedingCompanyCode, 2);
  t.PutText(r.ReinsurerCode, d.ReinsurerCode, 2);
  t.PutText(r.SourceProgramVersion, d.SourceProgramVersion, 4);
  t.PutText(r.SOAProgramVersion, d.SOAProgramVersion, 4);
  t.PutText(r.User, d.User, 3);
  t.PutText(r.ProcessingOffice, d.ProcessingOffice, 10);
  t.PutText(r.ProcessingRegion, d.ProcessingRegion, 8);
  t.PutChar(r.ProcessingType, d.ProcessingType == 3 ? ' ' : BusinessTypeLetter(d.ProcessingType));
  t.PutDigits(r.FormatVersion, 1, d.FormatVersion, "Format version");
  t.PutTextHeld(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
  t.PutLineEnd();
}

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
  d.EndingDate = x.StatementDate;
  d.CurrencyIdentifier = FirstChars(x.CurrencyText, 3);
  d.CurrencyScale = CurrencyOption.empty() ? '0' : CurrencyOption[0];
  d.CedingCompanyCode = FirstChars(CompanySetUp.CedingCompanyCode, 2);
  d.ReinsurerCode = FirstChars(x.ReinsurerCode, 2);
  d.SourceProgramVersion = FirstChars(x.ProgramVersion, 4);
  d.SOAProgramVersion = VersionWithoutDot(ProgramInfo.Version);
  const std::string header = ExpandFileNameMacros(SOAOptions.StatementHeader, x.StatementDate);
  SOAOptions.StatementHeader = header;
  CF.Used.Text[kCFUsedStatementHeader] = header;
  if (!header.empty()) d.ReinsuranceFiller = FirstChars(header, 50);
  // The trailer starts afresh.
  if (Owner) {
    tSOAT9Class& t9 = *Owner->T9;
    t9.RecordsSinceLastT3 = 0;
    t9.Data.RecordCount = 1;
    t9.Data.FinalReinsPremTotal = t9.Data.OtherTotAmts1 = t9.Data.OtherTotAmts2 = t9.Data.OtherTotAmts3 = 0;
  }
  d.ProgramCode = ProgramInfo.ProgramCode;
  d.CFKey = FirstChars(x.CFKey, 12);
  for (int i = 0; i < 4; ++i) d.ConfigurationValues[i] = x.ConfigurationValues[i];
  d.ProcessingOffice = FirstChars(x.ProcessingOffice, 10);
  d.ProcessingRegion = FirstChars(x.ProcessingRegion, 8);
  d.User = FirstChars(x.UserCode, 3);
  d.ProcessingType = x.BusinessType;
}
