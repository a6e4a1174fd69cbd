// The V1 valuation header: its layouts and both encodings.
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

// ---- V1 ---------------------------------------------------------------------------

void tSOAV1Class::SetLayout() {
  Ref = {};
  const uint16_t version = Data.FormatVersion;
  LayoutVersion = version;
  auto& r = Ref;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    LineEndRef = kNoField;
    r.RecordType = F(1);
    if (version == 0) {
      r.RunType = F(1);
      r.RunDate = F(4);
      r.ValuationDate = F(4);
      r.ReinsurerFEIN = F(9);
      r.CompanyFEIN = F(9);
      r.TreatyCode = F(10);
      C().Skip(8);  // 39-46 hold no field
      r.CurrencyIdentifier = F(3);
      r.CurrencyScale = F(1);
      r.CedingCompanyCode = F(2);
      r.ReinsurerCode = F(2);
      FillerWidth = 46;
      r.Filler = F(46);
    } else {
      r.FormatVersion = F(2);
      r.FileRecordLength = F(2);
      r.RunType = F(1);
      r.RunDate = F(4);
      r.ValuationDate = F(4);
      r.ReinsurerFEIN = F(9);
      r.CompanyFEIN = F(9);
      r.TreatyCode = F(10);
      r.CurrencyIdentifier = F(3);
      r.CurrencyScale = F(1);
      r.CedingCompanyCode = F(2);
      r.ReinsurerCode = F(2);
      r.VL01Version = F(4);
      r.VL02Version = F(4);
      r.UserID = F(3);
      r.ProcessingOffice = F(10);
      if (version == 1) {
        r.CFKey = F(9);
        r.ProcessingType = F(1);
        r.RegionAndCompanyKey = F(8);
        r.Region = F(8);
      } else {
        r.Region = F(8);
        r.ProcessingType = F(1);
        r.CFKey = F(9);
        r.RegionAndCompanyKey = F(8);
      }
      FillerWidth = 50;
      r.Filler = F(50);
    }
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
    r.RecordType = F(2);
    r.RunType = F(1);
    C().JumpTo(51);
    r.RunDate = F(8);
    r.ReinsurerFEIN = F(9);
    r.CompanyFEIN = F(9);
    r.TreatyCode = F(10);
    r.ValuationDate = F(8);
    r.CurrencyIdentifier = F(3);
    r.CurrencyScale = F(1);
    r.CedingCompanyCode = F(2);
    r.ReinsurerCode = F(2);
    r.FormatVersion = F(1);
    if (version <= 1) {
      C().JumpTo(350);
    } else {
      r.VL01Version = F(4);
      r.VL02Version = F(4);
      r.UserID = F(3);
      r.ProcessingOffice = F(10);
      r.Region = F(8);
      r.ProcessingType = F(1);
      r.CFKey = F(12);
      r.RegionAndCompanyKey = F(10);
      C().JumpTo(351);
    }
    FillerWidth = 50;
    r.Filler = F(50);
    LayOutLineEnd();
  }
  LayoutLength = C().LayoutLength();
  Data.FileRecordLength = LayoutLength;
}

void tSOAV1Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV1Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  if (r.FormatVersion) d.FormatVersion = static_cast<uint16_t>(t.GetUInt16(r.FormatVersion));
  d.RunType = static_cast<char>(t.GetByte(r.RunType));
  d.RunDate = static_cast<int32_t>(t.GetInt32(r.RunDate));
  d.ValuationDate = static_cast<int32_t>(t.GetInt32(r.ValuationDate));
  t.GetTrimmedTextInto(r.ReinsurerFEIN, 9, d.ReinsurerFEIN);
  t.GetTrimmedTextInto(r.CompanyFEIN, 9, d.CompanyFEIN);
  t.GetTrimmedTextInto(r.TreatyCode, 10, d.TreatyCode);
  t.GetTextInto(r.CurrencyIdentifier, 3, d.CurrencyIdentifier);
  d.CurrencyScale = static_cast<char>(t.GetByte(r.CurrencyScale));
  t.GetTextInto(r.CedingCompanyCode, 2, d.CedingCompanyCode);
  t.GetTextInto(r.ReinsurerCode, 2, d.ReinsurerCode);
  t.GetTextInto(r.VL01Version, 4, d.VL01Version);
  t.GetTextInto(r.VL02Version, 4, d.VL02Version);
  t.GetTextInto(r.UserID, 3, d.UserID);
  t.GetTextInto(r.ProcessingOffice, 10, d.ProcessingOffice);
  t.GetTextInto(r.Region, 8, d.Region);
  d.ProcessingType = r.ProcessingType ? BusinessTypeOfBits(t.GetByte(r.ProcessingType)) : 3;
  if (const char* p = t.Field(r.CFKey, 9)) d.CFKey = UnpackCFKey(reinterpret_cast<const uint8_t*>(p));
  else d.CFKey.clear();
  if (const char* p = t.Field(r.RegionAndCompanyKey, 8)) d.RegionAndCompanyKey = UnpackText10(p);
  else d.RegionAndCompanyKey.clear();
  t.GetTrimmedTextInto(r.Filler, t.FillerWidth, d.Filler);
  BlankSpecialChars(d.Filler, 50);
}

void tSOAV1Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV1Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTypeByte(r.RecordType, d.RecordType);
  t.PutUInt16(r.FormatVersion, d.FormatVersion, "Format version");
  t.PutUInt16(r.FileRecordLength, d.FileRecordLength, "File record length");
  t.PutChar(r.RunType, d.RunType);
  t.PutInt32(r.RunDate, d.RunDate, "Run date");
  t.PutInt32(r.ValuationDate, d.ValuationDate, "Valuation date");
  t.PutText(r.ReinsurerFEIN, d.ReinsurerFEIN, 9);
  t.PutText(r.CompanyFEIN, d.CompanyFEIN, 9);
  t.PutText(r.TreatyCode, d.TreatyCode, 10);
  t.PutText(r.CurrencyIdentifier, d.CurrencyIdentifier, 3);
  t.PutChar(r.CurrencyScale, d.CurrencyScale);
  t.PutText(r.CedingCompanyCode, d.CedingCompanyCode, 2);
  t.PutText(r.ReinsurerCode, d.ReinsurerCode, 2);
  t.PutText(r.VL01Version, VersionWithoutDot(d.VL01Version), 4);
  t.PutText(r.VL02Version, VersionWithoutDot(d.VL02Version), 4);
  t.PutText(r.UserID, d.UserID, 3);
  t.PutText(r.ProcessingOffice, d.ProcessingOffice, 10);
  t.PutText(r.Region, d.Region, 8);
  t.PutByte(r.ProcessingType, BusinessTypeCode(BusinessTypeLetter(d.ProcessingType)), "Processing type");
  if (char* p = t.Field(r.CFKey, 9)) PackCFKey(reinterpret_cast<uint8_t*>(p));  // the CF record in use
  if (char* p = t.Field(r.RegionAndCompanyKey, 8)) PackText10(Width(d.RegionAndCompanyKey, 10), p);
  t.PutTextHeld(r.Filler, d.Filler, t.FillerWidth);
}

void tSOAV1Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV1Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  d.RunType = t.GetChar(r.RunType, d.RunType);
  d.RunDate = static_cast<int32_t>(t.GetNumber(r.RunDate, 8));
  d.ValuationDate = static_cast<int32_t>(t.GetNumber(r.ValuationDate, 8));
  // The FEINs, the currency and the CF key are written right-aligned: they
  // read back without their left padding.
  t.GetTrimmedTextInto(r.ReinsurerFEIN, 9, d.ReinsurerFEIN);
  DropLeftPadding(d.ReinsurerFEIN);
  t.GetTrimmedTextInto(r.CompanyFEIN, 9, d.CompanyFEIN);
  DropLeftPadding(d.CompanyFEIN);
  t.GetTrimmedTextInto(r.TreatyCode, 10, d.TreatyCode);
  t.GetTextInto(r.CurrencyIdentifier, 3, d.CurrencyIdentifier);
  DropLeftPadding(d.CurrencyIdentifier);
  d.CurrencyScale = t.GetChar(r.CurrencyScale, d.CurrencyScale);
  t.GetTextInto(r.CedingCompanyCode, 2, d.CedingCompanyCode);
  t.GetTextInto(r.ReinsurerCode, 2, d.ReinsurerCode);
  t.GetTrimmedTextInto(r.VL01Version, 4, d.VL01Version);
  t.GetTrimmedTextInto(r.VL02Version, 4, d.VL02Version);
  t.GetTextInto(r.UserID, 3, d.UserID);
  t.GetTrimmedTextInto(r.ProcessingOffice, 10, d.ProcessingOffice);
  t.GetTrimmedTextInto(r.Region, 8, d.Region);
  d.ProcessingType =
      r.ProcessingType ? BusinessTypeOfBits(BusinessTypeCode(t.GetChar(r.ProcessingType, ' '))) : 3;
  t.GetTextInto(r.CFKey, 12, d.CFKey);
  DropLeftPadding(d.CFKey);
  t.GetTextInto(r.RegionAndCompanyKey, 10, d.RegionAndCompanyKey);
  t.GetTrimmedTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
}

void tSOAV1Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV1Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutChar(r.RunType, d.RunType);
  t.PutZeroDigits(r.RunDate, 8, d.RunDate, "Run date");
  t.PutRightText(r.ReinsurerFEIN, d.ReinsurerFEIN, 9);
  t.PutRightText(r.CompanyFEIN, d.CompanyFEIN, 9);
  t.PutText(r.TreatyCode, d.TreatyCode, 10);
  t.PutDigits(r.ValuationDate, 8, d.ValuationDate, "Valuation date");
  t.PutRightText(r.CurrencyIdentifier, d.CurrencyIdentifier, 3);
  t.PutChar(r.CurrencyScale, d.CurrencyScale);
  t.PutText(r.CedingCompanyCode, d.CedingCompanyCode, 2);
  t.PutText(r.ReinsurerCode, d.ReinsurerCode, 2);
  t.PutDigits(r.FormatVersion, 1, d.FormatVersion, "Format version");
  t.PutText(r.VL01Version, VersionWithoutDot(d.VL01Version), 4);
  t.PutText(r.VL02Version, VersionWithoutDot(d.VL02Version), 4);
  t.PutText(r.UserID, d.UserID, 3);
  t.PutText(r.ProcessingOffice, d.ProcessingOffice, 10);
  t.PutText(r.Region, d.Region, 8);
  t.PutChar(r.ProcessingType, BusinessTypeLetter(d.ProcessingType));
  t.PutRightText(r.CFKey, d.CFKey, 12);
  t.PutText(r.RegionAndCompanyKey, d.RegionAndCompanyKey, 10);
  t.PutText(r.Filler, d.Filler, 50);
  t.PutLineEnd();
}

void tSOAV1Class::ProcessData() {
  ShowProcedureName("V1 ProcessData");
  auto& d = Data;
  const tN7VLClass& vl = N7VL;
  d.RecordType = 0x81;
  d.FormatVersion = tN7SOAVLClass::NewFileVersion();
  d.RunType = vl.TaxRun ? 'T' : 'S';
  d.RunDate = ProgramInfo.RunYear * 10000 + ProgramInfo.RunMonth * 100 + ProgramInfo.RunDay;
  d.ValuationDate = vl.R1.ValuationDate;
  d.CompanyFEIN = TrimBoth(vl.R1.CompanyFEIN);
  // The company record's text loses its first "-" (in the company file
  // object's working copy).
  std::string& fein = CO.Values.Text1208;
  const size_t dash = fein.find('-');
  if (dash != std::string::npos) fein.erase(dash, 1);
  d.ReinsurerFEIN = FirstChars(TrimBoth(fein), 9);
  d.TreatyCode = FirstChars(vl.R4.TreatyCode, 10);
  d.CurrencyIdentifier = FirstChars(vl.R2.CurrencyIdentifier, 3);
  d.CurrencyScale = vl.R1.CurrencyScale;
  d.CedingCompanyCode = FirstChars(CompanyCode, 2);
  d.ReinsurerCode = CO.Values.CodeText();
  d.VL01Version = vl.R1.VL01Version;
  d.VL02Version = UpperAscii(TrimBoth(ProgramInfo.ProgramCode)) == "VTVL02" ? ProgramInfo.Version : vl.R1.VL02Version;
  d.UserID = FirstChars(vl.R1.UserID, 3);
  d.ProcessingOffice = FirstChars(CF.Calc.ConvertedPrefix, 10);
  d.Region = Width(CF.Calc.DirectoryCode, 8);
  d.ProcessingType = CF.Calc.BusinessType;
  d.CFKey = Width(CFKey.empty() ? CF.Calc.Key : CFKey, 12);
  d.RegionAndCompanyKey = PadRight(d.Region, 8) + d.CedingCompanyCode;
  // The statement header template with its first "??" replaced by the company code.
  std::string header = CF.Calc.StatementHeader;
  const size_t marks = header.find("??");
  if (marks != std::string::npos) header.replace(marks, 2, CompanyCode);
  CF.Used.Text[kCFUsedStatementHeader] = header;
  SOAOptions.StatementHeader = header;
  if (!TrimBoth(header).empty()) d.Filler = FirstChars(header, 50);
}
