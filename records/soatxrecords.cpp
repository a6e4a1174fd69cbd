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

tLayoutCounter SOATXLayoutCounter;
tSOATXSource SOATXSource;
tSOATXLastInsured SOATXLastInsured;

namespace {

tLayoutCounter& C() { return SOATXLayoutCounter; }
tFieldRef F(uint8_t width) { return C().NextFieldPosition(width); }

std::string FirstChars(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

// The digit of a character ("0" .. "9"), 0 for anything else.
uint8_t DigitValue(char c) { return c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0; }

// A value read into a narrower decoded field: reported and 0 when it does not fit.
template <class T>
T Fit(const tSOARecord& r, int64_t v, int64_t lo, int64_t hi, const char* field, int width) {
  if (v < lo || v > hi) {
    r.ReportUnfit(field, std::to_string(v), width);
    return 0;
  }
  return static_cast<T>(v);
}

uint8_t FitByte(const tSOARecord& r, int64_t v, const char* field, int width) {
  return Fit<uint8_t>(r, v, 0, 255, field, width);
}

}  // namespace

// ---- Shared pieces ----------------------------------------------------------------

void tSOATXClass::PutTextType(tFieldRef ref, uint8_t type) {
  if (char* p = Field(ref, 2)) {
    p[0] = 'T';
    p[1] = static_cast<char>('0' + (type % 10));
  }
}

uint8_t tSOATXClass::GetTextType(tFieldRef ref) const {
  const char* p = Field(ref, 2);
  return p ? DigitValue(p[1]) : 0;
}

void tSOATXClass::PutLineEnd() {
  if (!SOAOptions.LineEnds) return;
  Image[498] = '\r';
  Image[499] = '\n';
}

void LogUnsupportedVersion(uint8_t kind, uint16_t version) {
  std::string line = "Invalid filetype or version for Electronic files.  FileType:" + SOAFileKindText(kind) +
                     " Version:" + std::to_string(version) +
                     " Please consult your Veltra liaison for an updated version of " + ProgramInfo.ProgramCode +
                     ", " + " or change the value in \"Output\" box CF:Tab 2 under column \"ef\" (electronic files)";
  if (line.size() > 255) line.resize(255);
  SOALog(line);
}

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

// ---- T2 ----------------------------------------------------------------------------

bool tSOAT2Fields::operator==(const tSOAT2Fields& o) const {
  auto nameEq = [](const tNameRecord& a, const tNameRecord& b) {
    return a.FirstName == b.FirstName && a.MiddleName == b.MiddleName && a.LastName == b.LastName &&
           a.NameSuffix == b.NameSuffix;
  };
  return RecordType == o.RecordType && PolicyNumber == o.PolicyNumber &&
         KeySuffix.KeyByte12 == o.KeySuffix.KeyByte12 && KeySuffix.KeyByte13 == o.KeySuffix.KeyByte13 &&
         KeySuffix.Form1 == o.KeySuffix.Form1 && KeySuffix.Form2 == o.KeySuffix.Form2 &&
         KeySuffix.Form3 == o.KeySuffix.Form3 && PolicyNumberWidth == o.PolicyNumberWidth &&
         InsuredSequenceNumber == o.InsuredSequenceNumber && JointIndicator == o.JointIndicator &&
         NamePrefix == o.NamePrefix && nameEq(Name, o.Name) && FullName == o.FullName && Birthdate == o.Birthdate &&
         Sex == o.Sex && PlaceOfBirth == o.PlaceOfBirth && PlaceOfResidence == o.PlaceOfResidence &&
         CanadianIndicator == o.CanadianIndicator && SocialSecurityNumber == o.SocialSecurityNumber &&
         CedingCompanyControl == o.CedingCompanyControl && ProductionBonusEligibility == o.ProductionBonusEligibility &&
         AgeBasis == o.AgeBasis && UnderwritingClass == o.UnderwritingClass && SmokerHabit == o.SmokerHabit &&
         MedicalNonMed == o.MedicalNonMed && IssueType == o.IssueType && AutoFacOblig == o.AutoFacOblig &&
         ReinsuranceFiller == o.ReinsuranceFiller && AssumedTreaty == o.AssumedTreaty && AliasID == o.AliasID &&
         LifeIndexNumber == o.LifeIndexNumber && StatusFlags == o.StatusFlags;
}

void tSOAT2Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  auto& r = Ref;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    r.RecordType = F(1);
    if (version == 0) {
      LayoutPolicyWidth = 10;
      LastNameWidth = 26;
      CedingControlWidth = 10;
      r.PolicyNumber = F(13);
      r.KeyNumber5 = F(1);
      r.KeyNumber3 = F(1);
      r.InsuredSequenceNumber = F(1);
      r.JointIndicator = F(1);
      r.LastName = F(26);
      r.FirstName = F(15);
      r.MiddleName = F(10);
      r.NameSuffix = F(5);
    } else {
      LayoutPolicyWidth = 15;
      LastNameWidth = 20;
      CedingControlWidth = 15;
      r.PolicyNumber = F(15);
      r.KeyNumber5 = F(1);
      r.KeyNumber3 = F(1);
      r.InsuredSequenceNumber = F(1);
      r.JointIndicator = F(1);
      r.NameZero = F(1);
      r.FirstName = F(15);
      r.MiddleName = F(10);
      r.LastName = F(20);
      r.NameSuffix = F(5);
    }
    r.Birthdate = F(4);
    r.Sex = F(1);
    r.PlaceOfBirth = F(2);
    r.PlaceOfResidence = F(2);
    r.CanadianIndicator = F(1);
    r.SocialSecurityNumber = F(9);
    r.CedingCompanyControl = F(CedingControlWidth);
    if (version == 0) C().Skip(5);
    r.ProductionBonusEligibility = F(1);
    r.AgeBasis = F(1);
    r.UnderwritingClass = F(1);
    r.SmokerHabit = F(1);
    r.MedicalNonMed = F(1);
    r.IssueType = F(2);
    r.AutoFacOblig = F(1);
    if (version > 0) {
      r.AssumedTreaty = F(10);
      r.LifeIndexNumber = F(20);
      r.AliasID = F(20);
    }
    r.ReinsuranceFiller = F(50);
    if (version == 0) C().JumpTo(151);  // the filler runs past the 150-byte record
    if (version >= 2) r.StatusFlags = F(10);
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
    LastNameWidth = 26;
    r.RecordType = F(2);
    if (version == 0) {
      LayoutPolicyWidth = 10;
      CedingControlWidth = 10;
      r.PolicyNumber = F(10);
      C().JumpTo(15);
      r.KeyNumber5 = F(2);
      r.KeyNumber3 = F(1);
      r.InsuredSequenceNumber = F(2);
    } else {
      LayoutPolicyWidth = 15;
      CedingControlWidth = 15;
      r.PolicyNumber = F(15);
      r.InsuredSequenceNumber = F(2);
      C().JumpTo(48);
      r.KeyNumber5 = F(2);
      r.KeyNumber3 = F(1);
    }
    C().JumpTo(51);
    r.JointIndicator = F(1);
    r.LastName = F(26);
    r.FirstName = F(15);
    r.MiddleName = F(10);
    r.NameSuffix = F(5);
    r.Birthdate = F(8);
    r.Sex = F(1);
    r.PlaceOfBirth = F(2);
    C().Skip(4);
    r.PlaceOfResidence = F(2);
    C().Skip(4);
    r.CanadianIndicator = F(1);
    r.SocialSecurityNumber = F(9);
    r.CedingCompanyControl = F(CedingControlWidth);
    if (version == 0) C().Skip(5);
    r.ProductionBonusEligibility = F(1);
    r.AgeBasis = F(1);
    r.UnderwritingClass = F(1);
    r.SmokerHabit = F(1);
    r.MedicalNonMed = F(1);
    r.IssueType = F(2);
    r.AutoFacOblig = F(1);
    if (version > 0) {
      r.AssumedTreaty = F(10);
      r.LifeIndexNumber = F(20);
      r.AliasID = F(20);
    }
    C().JumpTo(451);
    r.ReinsuranceFiller = F(50);
    if (version >= 2) {
      C().JumpTo(212);
      r.StatusFlags = F(14);
    }
  }
  LayoutLength = C().LayoutLength();
}

namespace {

// The parts and the full name of an insured, read from the name fields.
void ReadNameParts(tSOAT2Class& t) {
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.Name.LastName = FirstChars(t.GetText(r.LastName, t.LastNameWidth), 20);
  t.GetTextInto(r.FirstName, 15, d.Name.FirstName);
  t.GetTextInto(r.MiddleName, 10, d.Name.MiddleName);
  t.GetTextInto(r.NameSuffix, 5, d.Name.NameSuffix);
  d.FullName = FirstChars(FormatFullName(d.Name, 0), 50);
}

void WriteNameParts(tSOAT2Class& t) {
  const auto& d = t.Data;
  const auto& r = t.Ref;
  auto put = [&](tFieldRef ref, uint8_t width, const std::string& text) {
    if (char* p = t.Field(ref, width)) PutFieldTrimmed(p, width, text, ' ');
  };
  put(r.LastName, t.LastNameWidth, d.Name.LastName);
  put(r.FirstName, 15, d.Name.FirstName);
  put(r.MiddleName, 10, d.Name.MiddleName);
  put(r.NameSuffix, 5, d.Name.NameSuffix);
}

// A key number of a text record: blank is 0, two digits their number, else
// the base-62 digit in its second character (the form of 10-character
// policy numbers).
uint8_t TextKeyNumber5(tSOATXClass& t, tFieldRef ref) {
  const char* p = t.Field(ref, 2);
  if (!p || (p[0] == ' ' && p[1] == ' ')) return 0;
  const bool digits = (p[0] == ' ' || (p[0] >= '0' && p[0] <= '9')) && p[1] >= '0' && p[1] <= '9';
  if (digits) return static_cast<uint8_t>(DigitValue(p[0]) * 10 + DigitValue(p[1]));
  return Base62Value(p[1]);
}

}  // namespace

void tSOAT2Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  if (t.LayoutVersion == 0) {
    d.KeySuffix.KeyByte12 = Base62Value(static_cast<char>(t.GetByte(r.KeyNumber5)));
    d.KeySuffix.KeyByte13 = LetterToCount(static_cast<char>(t.GetByte(r.KeyNumber3)));
  } else {
    d.KeySuffix.KeyByte12 = t.GetByte(r.KeyNumber5);
    d.KeySuffix.KeyByte13 = t.GetByte(r.KeyNumber3);
  }
  ClearKeySuffix(d.KeySuffix);
  d.InsuredSequenceNumber = t.GetByte(r.InsuredSequenceNumber);
  d.JointIndicator = t.GetByte(r.JointIndicator) == 'Y';
  ReadNameParts(t);
  d.Birthdate = static_cast<int32_t>(t.GetInt32(r.Birthdate));
  d.Sex = static_cast<char>(t.GetByte(r.Sex));
  t.GetTextInto(r.PlaceOfBirth, 2, d.PlaceOfBirth);
  t.GetTextInto(r.PlaceOfResidence, 2, d.PlaceOfResidence);
  d.CanadianIndicator = static_cast<char>(t.GetByte(r.CanadianIndicator));
  t.GetTextInto(r.SocialSecurityNumber, 9, d.SocialSecurityNumber);
  d.CedingCompanyControl = TrimBlanksAndControls(t.GetText(r.CedingCompanyControl, 15));
  d.ProductionBonusEligibility = static_cast<char>(t.GetByte(r.ProductionBonusEligibility));
  d.AgeBasis = static_cast<char>(t.GetByte(r.AgeBasis));
  char uw = static_cast<char>(t.GetByte(r.UnderwritingClass));
  if (static_cast<unsigned char>(uw) < ' ') uw = ' ';
  if (uw == ' ' && d.KeySuffix.KeyByte13 > 0) uw = SOATXLastInsured.UnderwritingClass;
  d.UnderwritingClass = uw;
  d.SmokerHabit = static_cast<char>(t.GetByte(r.SmokerHabit));
  d.MedicalNonMed = static_cast<char>(t.GetByte(r.MedicalNonMed));
  t.GetTextInto(r.IssueType, 2, d.IssueType);
  d.AutoFacOblig = static_cast<char>(t.GetByte(r.AutoFacOblig));
  if (r.AssumedTreaty) t.GetTextInto(r.AssumedTreaty, 10, d.AssumedTreaty);
  if (r.LifeIndexNumber) t.GetTextInto(r.LifeIndexNumber, 20, d.LifeIndexNumber);
  if (r.AliasID) t.GetTextInto(r.AliasID, 20, d.AliasID);
  t.GetTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
  BlankControlChars(d.ReinsuranceFiller);
  if (r.StatusFlags) GetFlagsField(t.Field(r.StatusFlags, 10), d.StatusFlags);
  SOATXLastInsured.KeyNumber5 = d.KeySuffix.KeyByte12;
  SOATXLastInsured.KeyNumber3 = d.KeySuffix.KeyByte13;
  SOATXLastInsured.UnderwritingClass = d.UnderwritingClass;
}

void tSOAT2Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutByte(r.RecordType, d.RecordType, "Record type");
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  if (t.LayoutVersion == 0) {
    t.PutChar(r.KeyNumber5, Base62Digit(d.KeySuffix.KeyByte12));
    t.PutChar(r.KeyNumber3, CountToLetter(d.KeySuffix.KeyByte13));
  } else {
    t.PutByte(r.KeyNumber5, d.KeySuffix.KeyByte12, "5-bit key number");
    t.PutByte(r.KeyNumber3, d.KeySuffix.KeyByte13, "3-bit key number");
  }
  t.PutByte(r.InsuredSequenceNumber, d.InsuredSequenceNumber, "Insured Sequence Number");
  t.PutChar(r.JointIndicator, d.JointIndicator ? 'Y' : 'N');
  t.PutByte(r.NameZero, 0, "name");
  WriteNameParts(t);
  t.PutInt32(r.Birthdate, d.Birthdate, "Birthdate");
  t.PutChar(r.Sex, d.Sex);
  t.PutText(r.PlaceOfBirth, d.PlaceOfBirth, 2);
  t.PutText(r.PlaceOfResidence, d.PlaceOfResidence, 2);
  t.PutChar(r.CanadianIndicator, d.CanadianIndicator);
  t.PutText(r.SocialSecurityNumber, d.SocialSecurityNumber, 9);
  t.PutText(r.CedingCompanyControl, d.CedingCompanyControl, t.CedingControlWidth);
  t.PutChar(r.ProductionBonusEligibility, d.ProductionBonusEligibility);
  t.PutChar(r.AgeBasis, d.AgeBasis);
  t.PutChar(r.UnderwritingClass, d.UnderwritingClass);
  t.PutChar(r.SmokerHabit, d.SmokerHabit);
  t.PutChar(r.MedicalNonMed, d.MedicalNonMed);
  t.PutText(r.IssueType, d.IssueType, 2);
  t.PutChar(r.AutoFacOblig, d.AutoFacOblig);
  t.PutText(r.AssumedTreaty, d.AssumedTreaty, 10);
  t.PutText(r.LifeIndexNumber, d.LifeIndexNumber, 20);
  t.PutText(r.AliasID, d.AliasID, 20);
  t.PutText(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
  if (char* p = t.Field(r.StatusFlags, 10)) PutFlagsField(p, d.StatusFlags);
}

void tSOAT2Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  t.GetTextInto(r.PolicyNumber, t.LayoutPolicyWidth, d.PolicyNumber);
  d.KeySuffix.KeyByte12 = TextKeyNumber5(t, r.KeyNumber5);
  const char k3 = static_cast<char>(t.GetByte(r.KeyNumber3, ' '));
  d.KeySuffix.KeyByte13 = k3 == ' ' ? 0 : LetterToCount(k3);
  ClearKeySuffix(d.KeySuffix);
  d.InsuredSequenceNumber = FitByte(t, t.GetNumber(r.InsuredSequenceNumber, 2), "Insured Sequence Number", 2);
  d.JointIndicator = t.GetByte(r.JointIndicator) == 'Y';
  ReadNameParts(t);
  d.Birthdate = static_cast<int32_t>(t.GetNumber(r.Birthdate, 8));
  d.Sex = static_cast<char>(t.GetByte(r.Sex));
  t.GetTextInto(r.PlaceOfBirth, 2, d.PlaceOfBirth);
  t.GetTextInto(r.PlaceOfResidence, 2, d.PlaceOfResidence);
  d.CanadianIndicator = static_cast<char>(t.GetByte(r.CanadianIndicator));
  t.GetTextInto(r.SocialSecurityNumber, 9, d.SocialSecurityNumber);
  t.GetTextInto(r.CedingCompanyControl, 15, d.CedingCompanyControl);
  d.ProductionBonusEligibility = static_cast<char>(t.GetByte(r.ProductionBonusEligibility));
  d.AgeBasis = static_cast<char>(t.GetByte(r.AgeBasis));
  d.UnderwritingClass = static_cast<char>(t.GetByte(r.UnderwritingClass));
  d.SmokerHabit = static_cast<char>(t.GetByte(r.SmokerHabit));
  d.MedicalNonMed = static_cast<char>(t.GetByte(r.MedicalNonMed));
  t.GetTextInto(r.IssueType, 2, d.IssueType);
  d.AutoFacOblig = static_cast<char>(t.GetByte(r.AutoFacOblig));
  if (r.AssumedTreaty) t.GetTextInto(r.AssumedTreaty, 10, d.AssumedTreaty);
  if (r.LifeIndexNumber) t.GetTextInto(r.LifeIndexNumber, 20, d.LifeIndexNumber);
  if (r.AliasID) t.GetTextInto(r.AliasID, 20, d.AliasID);
  t.GetTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
  BlankControlChars(d.ReinsuranceFiller);
  if (r.StatusFlags) GetFlagsText(t.GetText(r.StatusFlags, 12), d.StatusFlags);
}

void tSOAT2Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  if (SOAOptions.TransactionFileVersion != 0) {
    t.PutPicture(r.KeyNumber5, "##", d.KeySuffix.KeyByte12, "5-bit key number");
    t.PutChar(r.KeyNumber3, CountToLetter(d.KeySuffix.KeyByte13));
  }
  t.PutPicture(r.InsuredSequenceNumber, "##", d.InsuredSequenceNumber, "Insured Sequence Number");
  t.PutChar(r.JointIndicator, d.JointIndicator ? 'Y' : 'N');
  WriteNameParts(t);
  t.PutPicture(r.Birthdate, "########", d.Birthdate, "Birthdate");
  t.PutChar(r.Sex, d.Sex);
  t.PutText(r.PlaceOfBirth, d.PlaceOfBirth, 2);
  t.PutText(r.PlaceOfResidence, d.PlaceOfResidence, 2);
  t.PutChar(r.CanadianIndicator, d.CanadianIndicator);
  t.PutText(r.SocialSecurityNumber, d.SocialSecurityNumber, 9);
  t.PutText(r.CedingCompanyControl, d.CedingCompanyControl, 15);
  t.PutChar(r.ProductionBonusEligibility, d.ProductionBonusEligibility);
  t.PutChar(r.AgeBasis, d.AgeBasis);
  t.PutChar(r.UnderwritingClass, d.UnderwritingClass);
  t.PutChar(r.SmokerHabit, d.SmokerHabit);
  t.PutChar(r.MedicalNonMed, d.MedicalNonMed);
  t.PutText(r.IssueType, d.IssueType, 2);
  t.PutChar(r.AutoFacOblig, d.AutoFacOblig);
  t.PutText(r.AssumedTreaty, d.AssumedTreaty, 10);
  t.PutText(r.LifeIndexNumber, d.LifeIndexNumber, 20);
  t.PutText(r.AliasID, d.AliasID, 20);
  t.PutTextHeld(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
  if (char* p = t.Field(r.StatusFlags, 14)) {
    PutFlagsText(p, d.StatusFlags);
    // Before format version 4 only the two status numbers are written.
    if (t.Owner && t.Owner->T1->Data.FormatVersion < 4) std::memset(p + 4, ' ', 10);
  }
  t.PutLineEnd();
}

// ---- T3 ----------------------------------------------------------------------------

void tSOAT3Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  Data.LayoutVersion = static_cast<uint8_t>(version > 255 ? 255 : version);
  auto& r = Ref;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    r.RecordType = F(1);
    if (version == 0) {
      LayoutPolicyWidth = 10;
      r.PolicyNumber = F(10);
      r.BeginningPaidToDate = F(3);
      r.DisabilityKind = F(1);
      r.FeeHigh = F(1);
      r.InsuredSequenceNumber = F(1);
      r.PlanCode = F(10);
      r.PremiumTaxReimbursement = F(4);
      r.DisabilityBenefit = F(1);
    } else {
      LayoutPolicyWidth = 15;
      r.PolicyNumber = F(15);
      r.KeyNumber5 = F(1);
      r.KeyNumber3 = F(1);
      r.InsuredSequenceNumber = F(1);
      r.PlanCode = F(10);
    }
    r.CoverageSequenceNumber = F(1);
    r.CoverageRiskType = F(1);
    r.TransactionProcessDate = F(4);
    r.TransactionCode = F(2);
    r.TransactionEffectiveDate = F(4);
    r.ReinsuranceMethod = F(1);
    r.ULDBOption = F(1);
    r.TableRating = F(2);
    if (version == 0) {
      r.FlatExtra1 = F(2);
      r.FlatExtra1Years = F(1);
      r.FlatExtra2 = F(2);
      r.FlatExtra2Years = F(1);
    } else {
      r.FlatExtra1Years = F(1);
      r.FlatExtra1 = F(2);
      r.FlatExtra2Years = F(1);
      r.FlatExtra2 = F(2);
    }
    r.SmokerRateIndicator = F(1);
    r.IssueAge = F(1);
    if (version > 0) r.JointIssueAge = F(1);
    r.PolicyDate = F(4);
    r.AttainedAge = F(1);
    r.ReinsuranceDuration = F(1);
    r.DirectFaceAmount = F(4);
    r.ReinsuredFaceAmount = F(4);
    r.ReinsuredAmountAtRisk = F(4);
    r.RetentionIndicator = F(1);
    r.ReinsurancePremiumType = F(1);
    r.ReinsurancePremiumMode = F(1);
    r.AnnualTotalGrossPremium = F(4);
    r.ModalGrossStandardPremium = F(4);
    r.ModalGrossSubstandardPremium = F(4);
    r.ModalGrossFlatExtraPremium = F(4);
    r.ModalStandardAllowance = F(4);
    r.ModalSubstandardAllowance = F(4);
    r.ModalFlatExtraAllowance = F(4);
    r.ReinsurancePolicyFee = F(2);
    r.AdministrativeFee = F(2);
    r.LifeCashValue = F(4);
    r.LifeDividends = F(4);
    r.LifeLapseChargeBack = F(4);
    r.PolicyLoanInterest = F(4);
    if (version > 0) r.PremiumTaxReimbursement = F(4);
    r.ReinsurancePaidToDate = F(4);
    r.OriginalPolicyDate = F(4);
    r.PreviousPolicyNumber = F(LayoutPolicyWidth);
    r.DisabilityCode = F(2);
    r.DisabilityElimination = F(1);
    if (version > 0) r.DisabilityBenefit = F(1);
    r.DisabilityNumber = F(2);
    if (version > 0) {
      r.FlagByte = F(1);
      r.MaturityExpiryCode = F(1);
    }
    r.MaturityExpiryAge = F(1);
    r.ReinsuranceSequence = F(1);
    if (version > 0) {
      r.ClientCoverageID = F(50);
      r.InsuranceType1 = F(1);
      r.InsuranceType2 = F(1);
      r.TreatyKey = F(9);
      r.ReinsuranceFiller = F(50);
      r.DisabilityKind = F(1);
    }
    if (version >= 2) r.BeginningPaidToDate = F(3);
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
    LayoutPolicyWidth = 15;
    // Where the key numbers go follows the CF's format version at layout time.
    const bool keysInPolicy = SOAOptions.TransactionFileVersion == 0;
    r.RecordType = F(2);
    r.PolicyNumber = F(15);
    if (keysInPolicy) {
      C().JumpTo(15);
      r.KeyNumber5 = F(2);
      r.KeyNumber3 = F(1);
    }
    r.InsuredSequenceNumber = F(2);
    r.PlanCode = F(15);
    r.CoverageSequenceNumber = F(2);
    r.CoverageRiskType = F(2);
    r.TransactionProcessDate = F(8);
    if (!keysInPolicy) {
      C().JumpTo(48);
      r.KeyNumber5 = F(2);
      r.KeyNumber3 = F(1);
    }
    C().JumpTo(51);
    r.TransactionCode = F(2);
    r.TransactionEffectiveDate = F(8);
    r.ReinsuranceMethod = F(1);
    r.ULDBOption = F(1);
    r.TableRating = F(5);
    r.FlatExtra1 = F(5);
    r.FlatExtra1Years = F(2);
    r.FlatExtra2 = F(5);
    r.FlatExtra2Years = F(2);
    r.SmokerRateIndicator = F(1);
    r.IssueAge = F(3);
    r.JointIssueAge = F(3);
    r.PolicyDate = F(8);
    r.AttainedAge = F(3);
    r.ReinsuranceDuration = F(2);
    r.DirectFaceAmount = F(9);
    r.ReinsuredFaceAmount = F(9);
    r.ReinsuredAmountAtRisk = F(9);
    r.RetentionIndicator = F(1);
    r.ReinsurancePremiumType = F(1);
    r.ReinsurancePremiumMode = F(1);
    r.AnnualTotalGrossPremium = F(9);
    r.ModalGrossStandardPremium = F(9);
    r.ModalGrossSubstandardPremium = F(9);
    r.ModalGrossFlatExtraPremium = F(9);
    r.ModalStandardAllowance = F(9);
    r.ModalSubstandardAllowance = F(9);
    r.ModalFlatExtraAllowance = F(9);
    C().JumpTo(222);
    r.ReinsurancePolicyFee = F(7);
    r.AdministrativeFee = F(7);
    r.LifeCashValue = F(9);
    r.LifeDividends = F(9);
    r.LifeLapseChargeBack = F(9);
    r.LifeRecaptureFee = F(9);
    r.PolicyLoanInterest = F(9);
    r.PremiumTaxReimbursement = F(9);
    C().JumpTo(300);
    r.BeginningPaidToDate = F(8);
    r.ReinsurancePaidToDate = F(8);
    r.OriginalPolicyDate = F(8);
    r.PreviousPolicyNumber = F(15);
    C().JumpTo(369);
    r.ReinsuranceSequence = F(6);
    r.ClientCoverageID = F(50);
    if (version == 0) {
      C().JumpTo(451);
      r.DisabilityCode = F(2);
      r.DisabilityElimination = F(3);
      r.DisabilityBenefit = F(3);
      r.DisabilityNumber = F(4);
      r.MaturityExpiryAge = F(3);
      r.MaturityExpiryCode = F(1);
      r.Reentry = F(1);
    } else {
      r.DisabilityCode = F(2);
      r.DisabilityElimination = F(3);
      r.DisabilityBenefit = F(3);
      r.DisabilityNumber = F(4);
      r.MaturityExpiryCode = F(1);
      r.MaturityExpiryAge = F(3);
      r.InsuranceType1 = F(1);
      r.InsuranceType2 = F(1);
      r.Reentry = F(1);
      C().Skip(2);
      r.ReinsuranceSequence446 = F(3);
      if (SOAOptions.TreatyKeyInText) {
        C().JumpTo(451);
        r.TreatyKey = F(9);
      }
    }
    C().JumpTo(451);
    r.ReinsuranceFiller = F(50);
  }
  LayoutLength = C().LayoutLength();
  Data.PolicyNumberWidth = LayoutPolicyWidth;
}

void tSOAT3Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  auto i32 = [&](tFieldRef ref) { return static_cast<int32_t>(t.GetInt32(ref)); };
  d.RecordType = t.GetByte(r.RecordType, d.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  t.GetTextInto(r.PolicyNumber, t.LayoutPolicyWidth, d.PolicyNumber);
  d.BeginningReinsurancePaidToDate = r.BeginningPaidToDate ? t.GetPackedDate3(r.BeginningPaidToDate) : 0;
  if (r.KeyNumber5) {
    d.KeyNumber5 = t.GetByte(r.KeyNumber5);
    d.KeyNumber3 = t.GetByte(r.KeyNumber3);
  } else {
    d.KeyNumber5 = SOATXLastInsured.KeyNumber5;
    d.KeyNumber3 = SOATXLastInsured.KeyNumber3;
  }
  d.InsuredSequenceNumber = t.GetByte(r.InsuredSequenceNumber);
  t.GetTextInto(r.PlanCode, 10, d.PlanCode);
  d.PremiumTaxReimbursement = i32(r.PremiumTaxReimbursement);
  d.CoverageSequenceNumber = t.GetByte(r.CoverageSequenceNumber);
  d.CoverageRiskType = t.GetByte(r.CoverageRiskType);
  d.TransactionProcessDate = i32(r.TransactionProcessDate);
  t.GetTextInto(r.TransactionCode, 2, d.TransactionCode);
  d.TransactionEffectiveDate = AddMonths(i32(r.TransactionEffectiveDate) & 0x7FFFFFFF, 0);
  if (r.ReinsuranceMethod) d.ReinsuranceMethod = static_cast<char>(t.GetByte(r.ReinsuranceMethod));
  d.ULDBOption = static_cast<char>(t.GetByte(r.ULDBOption));
  d.TableRating = static_cast<uint16_t>(t.GetUInt16(r.TableRating));
  d.FlatExtra1Years = t.GetByte(r.FlatExtra1Years);
  d.FlatExtra1 = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra1));
  d.FlatExtra2Years = t.GetByte(r.FlatExtra2Years);
  d.FlatExtra2 = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra2));
  d.SmokerRateIndicator = static_cast<char>(t.GetByte(r.SmokerRateIndicator));
  d.IssueAge = t.GetByte(r.IssueAge);
  if (r.JointIssueAge) d.JointIssueAge = t.GetByte(r.JointIssueAge);
  d.PolicyDate = i32(r.PolicyDate);
  d.AttainedAge = t.GetByte(r.AttainedAge);
  d.ReinsuranceDuration = t.GetByte(r.ReinsuranceDuration);
  d.DirectFaceAmount = i32(r.DirectFaceAmount);
  d.ReinsuredFaceAmount = i32(r.ReinsuredFaceAmount);
  d.ReinsuredAmountAtRisk = i32(r.ReinsuredAmountAtRisk);
  d.RetentionIndicator = r.RetentionIndicator ? static_cast<char>(t.GetByte(r.RetentionIndicator)) : ' ';
  d.ReinsurancePremiumType = static_cast<char>(t.GetByte(r.ReinsurancePremiumType));
  d.ReinsurancePremiumMode = static_cast<char>(t.GetByte(r.ReinsurancePremiumMode));
  d.AnnualTotalGrossPremium = i32(r.AnnualTotalGrossPremium);
  d.ModalGrossStandardPremium = i32(r.ModalGrossStandardPremium);
  d.ModalGrossSubstandardPremium = i32(r.ModalGrossSubstandardPremium);
  d.ModalGrossFlatExtraPremium = i32(r.ModalGrossFlatExtraPremium);
  d.ModalStandardAllowance = i32(r.ModalStandardAllowance);
  d.ModalSubstandardAllowance = i32(r.ModalSubstandardAllowance);
  d.ModalFlatExtraAllowance = i32(r.ModalFlatExtraAllowance);
  if (r.FeeHigh) {
    const uint8_t high = t.GetByte(r.FeeHigh);
    int32_t fee = (high & 0x7F) * 65536 + static_cast<int32_t>(t.GetUInt16(r.ReinsurancePolicyFee));
    d.ReinsurancePolicyFee = (high & 0x80) ? -fee : fee;
  } else {
    d.ReinsurancePolicyFee = static_cast<int32_t>(t.GetInt16(r.ReinsurancePolicyFee));
  }
  d.AdministrativeFee = static_cast<int16_t>(t.GetInt16(r.AdministrativeFee));
  d.LifeCashValue = i32(r.LifeCashValue);
  d.LifeDividends = i32(r.LifeDividends);
  d.LifeLapseChargeBack = i32(r.LifeLapseChargeBack);
  d.LifeRecaptureFee = 0;  // no binary field
  d.PolicyLoanInterest = i32(r.PolicyLoanInterest);
  d.ReinsurancePaidToDate = AddMonths(i32(r.ReinsurancePaidToDate), 0);
  d.OriginalPolicyDate = i32(r.OriginalPolicyDate);
  t.GetTextInto(r.PreviousPolicyNumber, t.LayoutPolicyWidth, d.PreviousPolicyNumber);
  {
    std::optional<std::string_view> code;
    std::string codeText;
    if (const char* p = t.Field(r.DisabilityCode, 2)) {
      codeText.assign(p, 2);
      code = codeText;
    }
    std::optional<uint8_t> kind;
    if (r.DisabilityKind) kind = t.GetByte(r.DisabilityKind);
    std::optional<uint16_t> number;
    if (r.DisabilityNumber) number = static_cast<uint16_t>(t.GetUInt16(r.DisabilityNumber));
    Disability.FromBinaryFields(d.Disability, code, kind, t.GetByte(r.DisabilityElimination),
                                t.GetByte(r.DisabilityBenefit), number);
  }
  if (r.FlagByte) {
    const uint8_t flags = t.GetByte(r.FlagByte);
    d.BinaryFlag = (flags & 0x80) != 0;
    d.Reentry = d.BinaryFlag ? static_cast<uint8_t>((flags >> 5) & 3) : 0;
  }
  {
    const char mc = r.MaturityExpiryCode ? static_cast<char>(t.GetByte(r.MaturityExpiryCode)) : ' ';
    d.MaturityExpiryCode = static_cast<unsigned char>(mc) < ' ' ? ' ' : mc;
  }
  d.MaturityExpiryAge = t.GetByte(r.MaturityExpiryAge);
  d.ReinsuranceSequence = t.GetByte(r.ReinsuranceSequence);
  if (r.ClientCoverageID) t.GetTrimmedTextInto(r.ClientCoverageID, 50, d.ClientCoverageID);
  d.InsuranceType.assign(2, ' ');
  if (r.InsuranceType1) d.InsuranceType[0] = static_cast<char>(t.GetByte(r.InsuranceType1));
  if (r.InsuranceType2) d.InsuranceType[1] = static_cast<char>(t.GetByte(r.InsuranceType2));
  if (r.TreatyKey) t.GetTextInto(r.TreatyKey, 9, d.TreatyKey);
  if (r.ReinsuranceFiller) {
    t.GetTrimmedTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
    BlankControlChars(d.ReinsuranceFiller);
  }
}

void tSOAT3Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutByte(r.RecordType, d.RecordType, "Record type");
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  t.PutPackedDate3(r.BeginningPaidToDate, d.BeginningReinsurancePaidToDate, "Beginning Reinsurance Paid-To Date");
  t.PutByte(r.KeyNumber5, d.KeyNumber5, "5-bit key number");
  t.PutByte(r.KeyNumber3, d.KeyNumber3, "3-bit key number");
  t.PutByte(r.InsuredSequenceNumber, d.InsuredSequenceNumber, "Insured Sequence Number");
  t.PutText(r.PlanCode, d.PlanCode, 10);
  t.PutInt32(r.PremiumTaxReimbursement, d.PremiumTaxReimbursement, "Premium Tax Reimbursement");
  t.PutByte(r.CoverageSequenceNumber, d.CoverageSequenceNumber, "Coverage Sequence Number");
  t.PutByte(r.CoverageRiskType, d.CoverageRiskType, "Coverage Risk Type");
  t.PutInt32(r.TransactionProcessDate, d.TransactionProcessDate, "Transaction Process Date");
  t.PutText(r.TransactionCode, d.TransactionCode, 2);
  t.PutInt32(r.TransactionEffectiveDate, d.TransactionEffectiveDate, "Transaction Effective Date");
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  t.PutChar(r.ULDBOption, d.ULDBOption);
  t.PutUInt16(r.TableRating, d.TableRating, "Table Rating");
  t.PutByte(r.FlatExtra1Years, d.FlatExtra1Years, "Flat Extra 1 years");
  t.PutUInt16(r.FlatExtra1, d.FlatExtra1, "Flat Extra 1");
  t.PutByte(r.FlatExtra2Years, d.FlatExtra2Years, "Flat Extra 2 years");
  t.PutUInt16(r.FlatExtra2, d.FlatExtra2, "Flat Extra 2");
  t.PutChar(r.SmokerRateIndicator, d.SmokerRateIndicator);
  t.PutByte(r.IssueAge, d.IssueAge, "Issue Age");
  t.PutByte(r.JointIssueAge, d.JointIssueAge, "Joint Issue Age");
  t.PutInt32(r.PolicyDate, d.PolicyDate, "Policy Date");
  t.PutByte(r.AttainedAge, d.AttainedAge, "Attained Age");
  t.PutByte(r.ReinsuranceDuration, d.ReinsuranceDuration, "Reinsurance Duration");
  t.PutInt32(r.DirectFaceAmount, d.DirectFaceAmount, "Direct Face Amount");
  t.PutInt32(r.ReinsuredFaceAmount, d.ReinsuredFaceAmount, "Reinsured Face Amount");
  t.PutInt32(r.ReinsuredAmountAtRisk, d.ReinsuredAmountAtRisk, "Reinsured Amount At Risk");
  t.PutChar(r.RetentionIndicator, d.RetentionIndicator);
  t.PutChar(r.ReinsurancePremiumType, d.ReinsurancePremiumType);
  t.PutChar(r.ReinsurancePremiumMode, d.ReinsurancePremiumMode);
  t.PutInt32(r.AnnualTotalGrossPremium, d.AnnualTotalGrossPremium, "Annual Total Gross Premium");
  t.PutInt32(r.ModalGrossStandardPremium, d.ModalGrossStandardPremium, "Modal Gross Standard Premium");
  t.PutInt32(r.ModalGrossSubstandardPremium, d.ModalGrossSubstandardPremium, "Modal Gross Substandard Premium");
  t.PutInt32(r.ModalGrossFlatExtraPremium, d.ModalGrossFlatExtraPremium, "Modal Gross Flat Extra Premium");
  t.PutInt32(r.ModalStandardAllowance, d.ModalStandardAllowance, "Modal Standard Allowance or Discount");
  t.PutInt32(r.ModalSubstandardAllowance, d.ModalSubstandardAllowance, "Modal Substandard Allowance or Discount");
  t.PutInt32(r.ModalFlatExtraAllowance, d.ModalFlatExtraAllowance, "Modal Flat Extra Allowance or Discount");
  if (r.FeeHigh) {
    // 23 bits of magnitude: the low 16 at the fee field, bits 16-22 and the
    // sign (bit 7) at position 16.
    const int64_t fee = d.ReinsurancePolicyFee;
    const int64_t magnitude = fee < 0 ? -fee : fee;
    if (magnitude > 0x7FFFFF) {
      t.ReportUnfit("Reinsurance Policy Fee", std::to_string(fee), 3);
      t.PutByte(r.FeeHigh, 0, "Reinsurance Policy Fee");
      t.PutUInt16(r.ReinsurancePolicyFee, 0, "Reinsurance Policy Fee");
    } else {
      t.PutByte(r.FeeHigh, ((magnitude >> 16) & 0x7F) | (fee < 0 ? 0x80 : 0), "Reinsurance Policy Fee");
      t.PutUInt16(r.ReinsurancePolicyFee, magnitude & 0xFFFF, "Reinsurance Policy Fee");
    }
  } else {
    t.PutInt16(r.ReinsurancePolicyFee, d.ReinsurancePolicyFee, "Reinsurance Policy Fee");
  }
  t.PutInt16(r.AdministrativeFee, d.AdministrativeFee, "Administrative Fee");
  t.PutInt32(r.LifeCashValue, d.LifeCashValue, "Life Cash Value");
  t.PutInt32(r.LifeDividends, d.LifeDividends, "Life Dividends");
  t.PutInt32(r.LifeLapseChargeBack, d.LifeLapseChargeBack, "Life Lapse Charge Back");
  t.PutInt32(r.PolicyLoanInterest, d.PolicyLoanInterest, "Policy Loan Interest");
  t.PutInt32(r.ReinsurancePaidToDate, d.ReinsurancePaidToDate, "Reinsurance Paid-To Date");
  t.PutInt32(r.OriginalPolicyDate, d.OriginalPolicyDate, "Original Policy Date");
  t.PutText(r.PreviousPolicyNumber, d.PreviousPolicyNumber, t.LayoutPolicyWidth);
  t.PutText(r.DisabilityCode, d.Disability.OccupationClass, 2);
  t.PutByte(r.DisabilityElimination, d.Disability.BenefitPeriod1, "disability elimination period");
  t.PutByte(r.DisabilityBenefit, d.Disability.BenefitPeriod2, "disability benefit period");
  t.PutUInt16(r.DisabilityNumber, d.Disability.EliminationPeriod, "disability number");
  t.PutByte(r.DisabilityKind, Disability.PackPeriodKindsOfRecord(d.Disability), "disability kind");
  if (r.FlagByte) {
    if (d.Reentry > 3) t.ReportUnfit("Reentry", std::to_string(d.Reentry), 1);
    t.PutByte(r.FlagByte, (d.BinaryFlag ? 0x80 : 0) | ((d.Reentry & 3) << 5), "flag byte");
  }
  t.PutChar(r.MaturityExpiryCode, d.MaturityExpiryCode);
  t.PutByte(r.MaturityExpiryAge, d.MaturityExpiryAge, "Maturity/Expiry Age");
  t.PutByte(r.ReinsuranceSequence, d.ReinsuranceSequence, "Reinsurance Sequence");
  t.PutText(r.ClientCoverageID, d.ClientCoverageID, 50);
  t.PutChar(r.InsuranceType1, d.InsuranceType.size() > 0 ? d.InsuranceType[0] : ' ');
  t.PutChar(r.InsuranceType2, d.InsuranceType.size() > 1 ? d.InsuranceType[1] : ' ');
  t.PutText(r.TreatyKey, d.TreatyKey, 9);
  t.PutText(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
}

void tSOAT3Class::PutPeriodText(int period) {
  const tFieldRef ref = period == 1 ? Ref.DisabilityElimination : Ref.DisabilityBenefit;
  char* p = Field(ref, 3);
  if (!p) return;
  const uint8_t value = period == 1 ? Data.Disability.BenefitPeriod1 : Data.Disability.BenefitPeriod2;
  const char kind = period == 1 ? Data.Disability.BenefitKind1 : Data.Disability.BenefitKind2;
  char text[8];
  std::snprintf(text, sizeof text, "%3u", static_cast<unsigned>(value));
  text[0] = kind;
  std::memcpy(p, text, 3);
}

void tSOAT3Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  auto i32 = [&](tFieldRef ref, int width, const char* field) {
    return Fit<int32_t>(t, t.GetNumber(ref, width), INT32_MIN, INT32_MAX, field, width);
  };
  auto u8 = [&](tFieldRef ref, int width, const char* field) { return FitByte(t, t.GetNumber(ref, width), field, width); };
  auto u16 = [&](tFieldRef ref, int width, const char* field) {
    return Fit<uint16_t>(t, t.GetNumber(ref, width), 0, 0xFFFF, field, width);
  };
  auto ch = [&](tFieldRef ref) { return static_cast<char>(t.GetByte(ref, ' ')); };
  d.PremiumTaxReimbursement = 0;
  d.Disability.BenefitPeriod2 = 0;
  d.RecordType = t.GetTextType(r.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  d.PolicyNumber = FirstChars(t.GetText(r.PolicyNumber, 25), t.LayoutPolicyWidth);
  d.KeyNumber5 = TextKeyNumber5(t, r.KeyNumber5);
  {
    const char k3 = ch(r.KeyNumber3);
    d.KeyNumber3 = k3 > 'I' ? LetterToCount(k3) : DigitValue(k3);
  }
  d.InsuredSequenceNumber = u8(r.InsuredSequenceNumber, 2, "Insured Sequence Number");
  t.GetTextInto(r.PlanCode, 10, d.PlanCode);
  d.CoverageSequenceNumber = u8(r.CoverageSequenceNumber, 2, "Coverage Sequence Number");
  d.CoverageRiskType = u8(r.CoverageRiskType, 2, "Coverage Risk Type");
  d.TransactionProcessDate = i32(r.TransactionProcessDate, 8, "Transaction Process Date");
  t.GetTextInto(r.TransactionCode, 2, d.TransactionCode);
  d.TransactionEffectiveDate = i32(r.TransactionEffectiveDate, 8, "Transaction Effective Date");
  d.ReinsuranceMethod = ch(r.ReinsuranceMethod);
  d.ULDBOption = ch(r.ULDBOption);
  d.TableRating = u16(r.TableRating, 5, "Table Rating");
  d.FlatExtra1 = u16(r.FlatExtra1, 5, "Flat Extra 1");
  d.FlatExtra1Years = u8(r.FlatExtra1Years, 2, "Flat Extra 1 years");
  d.FlatExtra2 = u16(r.FlatExtra2, 5, "Flat Extra 2");
  d.FlatExtra2Years = u8(r.FlatExtra2Years, 2, "Flat Extra 2 years");
  d.SmokerRateIndicator = ch(r.SmokerRateIndicator);
  d.IssueAge = u8(r.IssueAge, 3, "Issue Age");
  d.JointIssueAge = u8(r.JointIssueAge, 3, "Joint Issue Age");
  d.PolicyDate = i32(r.PolicyDate, 8, "Policy Date");
  d.AttainedAge = u8(r.AttainedAge, 3, "Attained Age");
  d.ReinsuranceDuration = u8(r.ReinsuranceDuration, 2, "Reinsurance Duration");
  d.DirectFaceAmount = i32(r.DirectFaceAmount, 9, "Direct Face Amount");
  d.ReinsuredFaceAmount = i32(r.ReinsuredFaceAmount, 9, "Reinsured Face Amount");
  d.ReinsuredAmountAtRisk = i32(r.ReinsuredAmountAtRisk, 9, "Reinsured Amount At Risk");
  d.RetentionIndicator = ch(r.RetentionIndicator);
  d.ReinsurancePremiumType = ch(r.ReinsurancePremiumType);
  d.ReinsurancePremiumMode = ch(r.ReinsurancePremiumMode);
  d.AnnualTotalGrossPremium = i32(r.AnnualTotalGrossPremium, 9, "Annual Total Gross Premium");
  d.ModalGrossStandardPremium = i32(r.ModalGrossStandardPremium, 9, "Modal Gross Standard Premium");
  d.ModalGrossSubstandardPremium = i32(r.ModalGrossSubstandardPremium, 9, "Modal Gross Substandard Premium");
  d.ModalGrossFlatExtraPremium = i32(r.ModalGrossFlatExtraPremium, 9, "Modal Gross Flat Extra Premium");
  d.ModalStandardAllowance = i32(r.ModalStandardAllowance, 9, "Modal Standard Allowance or Discount");
  d.ModalSubstandardAllowance = i32(r.ModalSubstandardAllowance, 9, "Modal Substandard Allowance or Discount");
  d.ModalFlatExtraAllowance = i32(r.ModalFlatExtraAllowance, 9, "Modal Flat Extra Allowance or Discount");
  d.ReinsurancePolicyFee = i32(r.ReinsurancePolicyFee, 7, "Reinsurance Policy Fee");
  d.AdministrativeFee = Fit<int16_t>(t, t.GetNumber(r.AdministrativeFee, 7), INT16_MIN, INT16_MAX,
                                     "Administrative Fee", 7);
  d.LifeCashValue = i32(r.LifeCashValue, 9, "Life Cash Value");
  d.LifeDividends = i32(r.LifeDividends, 9, "Life Dividends");
  d.LifeLapseChargeBack = i32(r.LifeLapseChargeBack, 9, "Life Lapse Charge Back");
  d.LifeRecaptureFee = i32(r.LifeRecaptureFee, 9, "Life Recapture Fee");
  d.PolicyLoanInterest = i32(r.PolicyLoanInterest, 9, "Policy Loan Interest");
  d.PremiumTaxReimbursement = i32(r.PremiumTaxReimbursement, 9, "Premium Tax Reimbursement");
  d.BeginningReinsurancePaidToDate = i32(r.BeginningPaidToDate, 8, "Beginning Reinsurance Paid-To Date");
  d.ReinsurancePaidToDate = i32(r.ReinsurancePaidToDate, 8, "Reinsurance Paid-To Date");
  d.OriginalPolicyDate = i32(r.OriginalPolicyDate, 8, "Original Policy Date");
  t.GetTextInto(r.PreviousPolicyNumber, 15, d.PreviousPolicyNumber);
  if (r.ReinsuranceSequence446) d.ReinsuranceSequence = u8(r.ReinsuranceSequence446, 3, "Reinsurance Sequence");
  t.GetTextInto(r.ClientCoverageID, 50, d.ClientCoverageID);
  {
    auto text = [&](tFieldRef ref, size_t n) -> std::optional<std::string_view> {
      if (const char* p = t.Field(ref, n)) return std::string_view(p, n);
      return std::nullopt;
    };
    const auto b1 = text(r.DisabilityElimination, 3);
    const auto b2 = text(r.DisabilityBenefit, 3);
    try {
      Disability.FromTextFields(d.Disability, text(r.DisabilityCode, 2), b1.value_or("   "), b2.value_or("   "),
                                text(r.DisabilityNumber, 4));
    } catch (const tDisabilityConversionError&) {
      t.ReportUnfit("disability period", std::string(b1.value_or("")) + " " + std::string(b2.value_or("")), 3);
      tDisabilityClass::Clear(d.Disability);
    }
  }
  d.MaturityExpiryCode = r.MaturityExpiryCode ? ch(r.MaturityExpiryCode) : ' ';
  d.MaturityExpiryAge = u8(r.MaturityExpiryAge, 3, "Maturity/Expiry Age");
  d.InsuranceType.assign(2, ' ');
  if (r.InsuranceType1) d.InsuranceType[0] = ch(r.InsuranceType1);
  if (r.InsuranceType2) d.InsuranceType[1] = ch(r.InsuranceType2);
  d.Reentry = u8(r.Reentry, 1, "Reentry");
  t.GetTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
  BlankControlChars(d.ReinsuranceFiller);
  if (r.TreatyKey) t.GetTextInto(r.TreatyKey, 9, d.TreatyKey);
}

void tSOAT3Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  if (r.KeyNumber5 == 15) {
    // Inside the policy field: a blank and the base-62 digit.
    t.PutChar(r.KeyNumber5, ' ');
    t.PutChar(static_cast<tFieldRef>(r.KeyNumber5 + 1), Base62Digit(d.KeyNumber5));
  } else {
    t.PutPicture(r.KeyNumber5, "##", d.KeyNumber5, "5-bit key number");
  }
  t.PutChar(r.KeyNumber3, CountToLetter(d.KeyNumber3));
  t.PutPicture(r.InsuredSequenceNumber, "##", d.InsuredSequenceNumber, "Insured Sequence Number");
  t.PutText(r.PlanCode, d.PlanCode, 15);
  t.PutPicture(r.CoverageSequenceNumber, "##", d.CoverageSequenceNumber, "Coverage Sequence Number");
  t.PutPicture(r.CoverageRiskType, "##", d.CoverageRiskType, "Coverage Risk Type");
  t.PutDigits(r.TransactionProcessDate, 8, d.TransactionProcessDate, "Transaction Process Date");
  t.PutText(r.TransactionCode, d.TransactionCode, 2);
  t.PutDigits(r.TransactionEffectiveDate, 8, d.TransactionEffectiveDate, "Transaction Effective Date");
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  t.PutChar(r.ULDBOption, d.ULDBOption);
  t.PutFlagPadded(r.TableRating, 5, d.TableRating, "Table Rating");
  t.PutFlagPadded(r.FlatExtra1, 5, d.FlatExtra1, "Flat Extra 1");
  t.PutFlagPadded(r.FlatExtra1Years, 2, d.FlatExtra1Years, "Flat Extra 1 years");
  t.PutFlagPadded(r.FlatExtra2, 5, d.FlatExtra2, "Flat Extra 2");
  t.PutFlagPadded(r.FlatExtra2Years, 2, d.FlatExtra2Years, "Flat Extra 2 years");
  t.PutChar(r.SmokerRateIndicator, d.SmokerRateIndicator);
  t.PutFlagPadded(r.IssueAge, 3, d.IssueAge, "Issue Age");
  t.PutFlagPadded(r.JointIssueAge, 3, d.JointIssueAge, "Joint Issue Age");
  t.PutFlagPadded(r.PolicyDate, 8, d.PolicyDate, "Policy Date");
  t.PutFlagPadded(r.AttainedAge, 3, d.AttainedAge, "Attained Age");
  t.PutFlagPadded(r.ReinsuranceDuration, 2, d.ReinsuranceDuration, "Reinsurance Duration");
  t.PutOverpunch(r.DirectFaceAmount, 9, d.DirectFaceAmount, "Direct Face Amount");
  t.PutOverpunch(r.ReinsuredFaceAmount, 9, d.ReinsuredFaceAmount, "Reinsured Face Amount");
  t.PutOverpunch(r.ReinsuredAmountAtRisk, 9, d.ReinsuredAmountAtRisk, "Reinsured Amount At Risk");
  t.PutChar(r.RetentionIndicator, d.RetentionIndicator);
  t.PutChar(r.ReinsurancePremiumType, d.ReinsurancePremiumType);
  t.PutChar(r.ReinsurancePremiumMode, d.ReinsurancePremiumMode);
  t.PutDigits(r.BeginningPaidToDate, 8, d.BeginningReinsurancePaidToDate, "Beginning Reinsurance Paid-To Date");
  t.PutDigits(r.ReinsurancePaidToDate, 8, d.ReinsurancePaidToDate, "Reinsurance Paid-To Date");
  if (d.OriginalPolicyDate < 19000001) {
    t.PutText(r.OriginalPolicyDate, "", 8);
  } else {
    t.PutDigits(r.OriginalPolicyDate, 8, d.OriginalPolicyDate, "Original Policy Date");
  }
  t.PutOverpunch(r.AnnualTotalGrossPremium, 9, d.AnnualTotalGrossPremium, "Annual Total Gross Premium");
  t.PutOverpunch(r.ModalGrossStandardPremium, 9, d.ModalGrossStandardPremium, "Modal Gross Standard Premium");
  t.PutOverpunch(r.ModalGrossSubstandardPremium, 9, d.ModalGrossSubstandardPremium,
                 "Modal Gross Substandard Premium");
  t.PutOverpunch(r.ModalGrossFlatExtraPremium, 9, d.ModalGrossFlatExtraPremium, "Modal Gross Flat Extra Premium");
  t.PutOverpunch(r.ModalStandardAllowance, 9, d.ModalStandardAllowance, "Modal Standard Allowance or Discount");
  t.PutOverpunch(r.ModalSubstandardAllowance, 9, d.ModalSubstandardAllowance,
                 "Modal Substandard Allowance or Discount");
  t.PutOverpunch(r.ModalFlatExtraAllowance, 9, d.ModalFlatExtraAllowance, "Modal Flat Extra Allowance or Discount");
  t.PutOverpunch(r.ReinsurancePolicyFee, 7, d.ReinsurancePolicyFee, "Reinsurance Policy Fee");
  t.PutOverpunch(r.AdministrativeFee, 7, d.AdministrativeFee, "Administrative Fee");
  t.PutOverpunch(r.LifeCashValue, 9, d.LifeCashValue, "Life Cash Value");
  t.PutOverpunch(r.LifeDividends, 9, d.LifeDividends, "Life Dividends");
  t.PutOverpunch(r.LifeLapseChargeBack, 9, d.LifeLapseChargeBack, "Life Lapse Charge Back");
  t.PutOverpunch(r.LifeRecaptureFee, 9, d.LifeRecaptureFee, "Life Recapture Fee");
  t.PutOverpunch(r.PolicyLoanInterest, 9, d.PolicyLoanInterest, "Policy Loan Interest");
  t.PutText(r.PreviousPolicyNumber, d.PreviousPolicyNumber, t.LayoutPolicyWidth);
  t.PutOverpunch(r.PremiumTaxReimbursement, 9, d.PremiumTaxReimbursement, "Premium Tax Reimbursement");
  t.PutFlagPadded(r.ReinsuranceSequence, 6, d.ReinsuranceSequence, "Reinsurance Sequence");
  t.PutText(r.ClientCoverageID, d.ClientCoverageID, 50);
  t.PutText(r.DisabilityCode, d.Disability.OccupationClass, 2);
  t.PutPeriodText(1);
  t.PutPeriodText(2);
  t.PutPicture(r.DisabilityNumber, "####", d.Disability.EliminationPeriod, "disability number");
  t.PutChar(r.MaturityExpiryCode, d.MaturityExpiryCode);
  if (char* p = t.Field(r.MaturityExpiryAge, 3)) {
    char digits[8];
    char text[8];
    std::snprintf(digits, sizeof digits, "%02u", static_cast<unsigned>(d.MaturityExpiryAge));
    std::snprintf(text, sizeof text, "%3s", d.MaturityExpiryAge == 0 ? "" : digits);
    std::memcpy(p, text, 3);
  }
  if (char* p = t.Field(r.ReinsuranceSequence446, 3)) {
    char text[8];
    std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(d.ReinsuranceSequence));
    std::memcpy(p, text, 3);
  }
  t.PutChar(r.InsuranceType1, d.InsuranceType.size() > 0 ? d.InsuranceType[0] : ' ');
  t.PutChar(r.InsuranceType2, d.InsuranceType.size() > 1 ? d.InsuranceType[1] : ' ');
  t.PutDigits(r.Reentry, 1, d.Reentry, "Reentry");
  // In version 0 the disability fields stand at the filler's place.
  if (r.ReinsuranceFiller != r.DisabilityCode) t.PutText(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
  t.PutText(r.TreatyKey, d.TreatyKey, 9);
  t.PutLineEnd();
}

// ---- T9 ----------------------------------------------------------------------------

void tSOAT9Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  auto& r = Ref;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    r.RecordType = F(1);
    if (version == 0) C().JumpTo(102);
    r.RecordCount = F(4);
    r.FinalReinsPremTotal = F(6);
    r.OtherTotAmts1 = F(6);
    r.OtherTotAmts2 = F(6);
    r.OtherTotAmts3 = F(6);
    r.FinalReinsTotalAmtDue = F(6);
    if (version > 0) r.ReinsuranceFiller = F(50);
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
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
    r.RecordCount = F(7);
    r.FinalReinsPremTotal = F(17);
    r.OtherTotAmts1 = F(17);
    r.OtherTotAmts2 = F(17);
    r.OtherTotAmts3 = F(17);
    r.FinalReinsTotalAmtDue = F(17);
    C().JumpTo(451);
    r.ReinsuranceFiller = F(50);
  }
  LayoutLength = C().LayoutLength();
}

void tSOAT9Class::CopyHeaderFromT1() {
  if (!Owner) return;
  const tSOAT1Fields& h = Owner->T1->Data;
  auto& d = Data;
  d.RunDate = h.RunDate;
  d.RunTime = h.RunTime;
  d.ReinsFEIN = h.ReinsFEIN;
  d.CompanyFEIN = h.CompanyFEIN;
  d.TreatyCode = h.TreatyCode;
  d.BeginningDate = h.BeginningDate;
  d.EndingDate = h.EndingDate;
  d.CurrencyIdentifier = h.CurrencyIdentifier;
  d.CurrencyScale = h.CurrencyScale;
  d.CedingCompanyCode = h.CedingCompanyCode;
  d.ReinsurerCode = h.ReinsurerCode;
}

void tSOAT9Class::AddPolicyToGrandTotals(const tSOAT3Fields& t3) {
  ShowProcedureName("SOAT9 AddPolicyToGrandTotals");
  auto& d = Data;
  const int64_t cents = int64_t{t3.ModalGrossStandardPremium} + t3.ModalGrossSubstandardPremium +
                        t3.ModalGrossFlatExtraPremium - t3.ModalStandardAllowance - t3.ModalSubstandardAllowance -
                        t3.ModalFlatExtraAllowance + t3.ReinsurancePolicyFee;
  d.FinalReinsPremTotal += static_cast<double>(cents) / 100.0;
  const int64_t count = int64_t{d.RecordCount} + RecordsSinceLastT3;
  if (count > INT32_MAX) {
    ReportUnfit("Record Count", std::to_string(count), 4);
  } else {
    d.RecordCount = static_cast<int32_t>(count);
  }
  RecordsSinceLastT3 = 0;
  d.OtherTotAmts1 -= SOATXSource.Amount8 / 100.0;
  d.OtherTotAmts2 -= SOATXSource.Amount11 / 100.0;
  d.FinalReinsTotalAmtDue = d.FinalReinsPremTotal + d.OtherTotAmts1 + d.OtherTotAmts2 + d.OtherTotAmts3;
}

void tSOAT9Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT9Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType);
  d.RecordCount = static_cast<int32_t>(t.GetInt32(r.RecordCount));
  d.FinalReinsPremTotal = t.GetReal48(r.FinalReinsPremTotal);
  d.OtherTotAmts1 = t.GetReal48(r.OtherTotAmts1);
  d.OtherTotAmts2 = t.GetReal48(r.OtherTotAmts2);
  d.OtherTotAmts3 = t.GetReal48(r.OtherTotAmts3);
  d.FinalReinsTotalAmtDue = t.GetReal48(r.FinalReinsTotalAmtDue);
  if (r.ReinsuranceFiller) {
    t.GetTrimmedTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
    BlankControlChars(d.ReinsuranceFiller);
  }
  t.CopyHeaderFromT1();
}

void tSOAT9Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT9Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutByte(r.RecordType, d.RecordType, "Record type");
  t.PutInt32(r.RecordCount, d.RecordCount, "Record Count");
  t.PutReal48(r.FinalReinsPremTotal, d.FinalReinsPremTotal, "Final Reins Prem Total");
  t.PutReal48(r.OtherTotAmts1, d.OtherTotAmts1, "Other Tot Amts 1");
  t.PutReal48(r.OtherTotAmts2, d.OtherTotAmts2, "Other Tot Amts 2");
  t.PutReal48(r.OtherTotAmts3, d.OtherTotAmts3, "Other Tot Amts 3");
  t.PutReal48(r.FinalReinsTotalAmtDue, d.FinalReinsTotalAmtDue, "Final Reins Total Amt Due");
  t.PutText(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
}

void tSOAT9Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT9Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  d.RecordCount = Fit<int32_t>(t, t.GetNumber(r.RecordCount, 7), INT32_MIN, INT32_MAX, "Record Count", 7);
  // Totals are whole cents in 17 characters, read in 64 bits.
  d.FinalReinsPremTotal = static_cast<double>(t.GetNumber(r.FinalReinsPremTotal, 17)) / 100.0;
  d.OtherTotAmts1 = static_cast<double>(t.GetNumber(r.OtherTotAmts1, 17)) / 100.0;
  d.OtherTotAmts2 = static_cast<double>(t.GetNumber(r.OtherTotAmts2, 17)) / 100.0;
  d.OtherTotAmts3 = static_cast<double>(t.GetNumber(r.OtherTotAmts3, 17)) / 100.0;
  d.FinalReinsTotalAmtDue = static_cast<double>(t.GetNumber(r.FinalReinsTotalAmtDue, 17)) / 100.0;
  t.GetTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
  BlankControlChars(d.ReinsuranceFiller);
}

void tSOAT9Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT9Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutZeroDigits(r.RunDate, 8, d.RunDate, "Run Date");
  t.PutRightText(r.ReinsFEIN, d.ReinsFEIN, 9);
  t.PutRightText(r.CompanyFEIN, d.CompanyFEIN, 9);
  t.PutRightText(r.TreatyCode, d.TreatyCode, 10);
  t.PutDigits(r.BeginningDate, 8, d.BeginningDate, "Beginning Date");
  t.PutDigits(r.EndingDate, 8, d.EndingDate, "Ending Date");
  t.PutRightText(r.CurrencyIdentifier, d.CurrencyIdentifier, 3);
  t.PutChar(r.CurrencyScale, d.CurrencyScale);
  t.PutDigits(r.RecordCount, 7, d.RecordCount, "Record Count");
  t.PutAmountCents(r.FinalReinsPremTotal, 17, d.FinalReinsPremTotal, "Final Reins Prem Total");
  t.PutAmountCents(r.OtherTotAmts1, 17, d.OtherTotAmts1, "Other Tot Amts 1");
  t.PutAmountCents(r.OtherTotAmts2, 17, d.OtherTotAmts2, "Other Tot Amts 2");
  t.PutAmountCents(r.OtherTotAmts3, 17, d.OtherTotAmts3, "Other Tot Amts 3");
  t.PutAmountCents(r.FinalReinsTotalAmtDue, 17, d.FinalReinsTotalAmtDue, "Final Reins Total Amt Due");
  t.PutText(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
  t.PutLineEnd();
}
