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

tLayoutCounter SOAVLLayoutCounter;
tN7VLClass N7VL;
tKeySuffix SOAVLLastInsuredKeySuffix;

namespace {

tLayoutCounter& C() { return SOAVLLayoutCounter; }
tFieldRef F(uint8_t width) { return C().NextFieldPosition(width); }

std::string FirstChars(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

std::string TrimBoth(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// The text blank-padded or cut to exactly n characters, keeping its
// trailing blanks as they are.
std::string Width(const std::string& s, size_t n) {
  std::string out = FirstChars(s, n);
  out.resize(n, ' ');
  return out;
}

uint8_t DigitValue(char c) { return c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0; }

// Keeps a process-wide switch at a value for one call and restores it.
class tScopedPeriodsInYears {
 public:
  explicit tScopedPeriodsInYears(bool value) : saved_(DisabilityOptions.PeriodsInYears) {
    DisabilityOptions.PeriodsInYears = value;
  }
  ~tScopedPeriodsInYears() { DisabilityOptions.PeriodsInYears = saved_; }
  tScopedPeriodsInYears(const tScopedPeriodsInYears&) = delete;
  tScopedPeriodsInYears& operator=(const tScopedPeriodsInYears&) = delete;

 private:
  bool saved_;
};

}  // namespace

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
    if (v > 100000000000000000LL) return 0;
    v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

void tSOAVLClass::PutTextType(tFieldRef ref, uint8_t type) {
  if (char* p = Field(ref, 2)) {
    p[0] = 'V';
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
    if (n > 61) {
      record.ReportUnfit("Suffix number", std::to_string(n), 1);
      p[1] = '?';
      return;
    }
    p[1] = Base62Digit(n);
  }
}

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
  t.GetTrimmedTextInto(r.ReinsurerFEIN, 9, d.ReinsurerFEIN);
  t.GetTrimmedTextInto(r.CompanyFEIN, 9, d.CompanyFEIN);
  t.GetTrimmedTextInto(r.TreatyCode, 10, d.TreatyCode);
  t.GetTextInto(r.CurrencyIdentifier, 3, d.CurrencyIdentifier);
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

// ---- V2 ---------------------------------------------------------------------------

bool tSOAV2Fields::operator==(const tSOAV2Fields& o) const {
  auto nameEq = [](const tNameRecord& a, const tNameRecord& b) {
    return a.FirstName == b.FirstName && a.MiddleName == b.MiddleName && a.LastName == b.LastName &&
           a.NameSuffix == b.NameSuffix;
  };
  return RecordType == o.RecordType && PolicyNumber == o.PolicyNumber &&
         KeySuffix.KeyByte12 == o.KeySuffix.KeyByte12 && KeySuffix.KeyByte13 == o.KeySuffix.KeyByte13 &&
         KeySuffix.Form1 == o.KeySuffix.Form1 && KeySuffix.Form2 == o.KeySuffix.Form2 &&
         KeySuffix.Form3 == o.KeySuffix.Form3 && InsuredSequence == o.InsuredSequence &&
         ReinsuranceMethod == o.ReinsuranceMethod && ReinsuranceStatus == o.ReinsuranceStatus &&
         JointIndicator == o.JointIndicator && nameEq(Name, o.Name) && FullName == o.FullName &&
         BirthDate == o.BirthDate && Sex == o.Sex && PlaceOfResidence == o.PlaceOfResidence &&
         FourCharacterCode == o.FourCharacterCode && CanadianIndicator == o.CanadianIndicator &&
         AgeBasis == o.AgeBasis && AutoFacOblig == o.AutoFacOblig && ClassCode == o.ClassCode &&
         AssumedTreaty == o.AssumedTreaty && LifeIndexNumber == o.LifeIndexNumber && AliasID == o.AliasID &&
         CessionNumber == o.CessionNumber && ReinsurancePaidToDate == o.ReinsurancePaidToDate &&
         SmokerCode == o.SmokerCode && Filler == o.Filler;
}

void tSOAV2Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  auto& r = Ref;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    LineEndRef = kNoField;
    r.RecordType = F(1);
    r.PolicyNumber = F(15);
    if (version <= 1) {
      PolicyWidth = 10;
      LongNameBlock = true;
      r.InsuredSequence = F(1);
      r.ReinsuranceMethod = F(1);
      r.ReinsuranceStatus = F(1);
      r.JointIndicator = F(1);
      r.NameBlock = F(56);
      r.BirthDate = F(4);
      r.Sex = F(1);
      r.PlaceOfResidence = F(2);
      r.CanadianIndicator = F(1);
      r.AgeBasis = F(1);
      r.AutoFacOblig = F(1);
      r.ClassCode = F(1);
    } else {
      PolicyWidth = 15;
      LongNameBlock = false;
      r.SuffixNumber = F(1);
      r.SuffixCount = F(1);
      r.InsuredSequence = F(1);
      r.ReinsuranceMethod = F(1);
      r.ReinsuranceStatus = F(2);
      r.JointIndicator = F(1);
      r.NameBlock = F(51);
      r.BirthDate = F(4);
      r.Sex = F(1);
      r.PlaceOfResidence = F(2);
      r.FourCharacterCode = F(4);
      r.CanadianIndicator = F(1);
      r.AgeBasis = F(1);
      r.AutoFacOblig = F(1);
      r.ClassCode = F(1);
      r.AssumedTreaty = F(10);
      r.LifeIndexNumber = F(20);
      r.AliasID = F(20);
      r.CessionNumber = F(15);
      r.ReinsurancePaidToDate = F(4);
      r.SmokerCode = F(1);
    }
    FillerWidth = 50;
    r.Filler = F(50);
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
    LongNameBlock = true;
    r.RecordType = F(2);
    if (version <= 1) {
      PolicyWidth = 10;
      r.PolicyNumber = F(12);
      r.SuffixNumber = F(2);
      r.SuffixCount = F(1);
      r.InsuredSequence = F(2);
    } else {
      PolicyWidth = 15;
      r.PolicyNumber = F(15);
      r.InsuredSequence = F(2);
      C().JumpTo(48);
      r.SuffixNumber = F(2);
      r.SuffixCount = F(1);
    }
    C().JumpTo(51);
    r.ReinsuranceStatus = F(2);
    r.JointIndicator = F(1);
    r.NameBlock = F(56);
    r.BirthDate = F(8);
    r.Sex = F(1);
    r.PlaceOfResidence = F(2);
    r.FourCharacterCode = F(4);
    r.CanadianIndicator = F(1);
    r.AgeBasis = F(1);
    r.AutoFacOblig = F(1);
    if (version >= 2) {
      r.AssumedTreaty = F(10);
      r.LifeIndexNumber = F(20);
      r.AliasID = F(20);
      r.CessionNumber = F(15);
      r.ReinsurancePaidToDate = F(8);
      r.SmokerCode = F(1);
      r.ReinsuranceMethod = F(1);
    }
    C().JumpTo(351);
    r.ClassCode = F(1);
    FillerWidth = 49;
    r.Filler = F(49);
    LayOutLineEnd();
  }
  LayoutLength = C().LayoutLength();
  Data.JointIndicator = 'N';
  Data.CanadianIndicator = 'N';
}

namespace {

// Name parts within the name block (1-based offsets inside the block).
struct tNamePlaces {
  int Last, LastWidth, First, Middle, Suffix;
};
constexpr tNamePlaces kLongBlock{1, 26, 27, 42, 52};
constexpr tNamePlaces kShortBlock{27, 20, 2, 17, 47};

void ReadName(tSOAV2Class& t) {
  auto& d = t.Data;
  const tNamePlaces& n = t.LongNameBlock ? kLongBlock : kShortBlock;
  const tFieldRef block = t.Ref.NameBlock;
  auto part = [&](int offset, size_t width) {
    return block ? t.GetText(static_cast<tFieldRef>(block + offset - 1), width) : std::string();
  };
  d.Name.LastName = FirstChars(part(n.Last, static_cast<size_t>(n.LastWidth)), 20);
  d.Name.FirstName = part(n.First, 15);
  d.Name.MiddleName = part(n.Middle, 10);
  d.Name.NameSuffix = part(n.Suffix, 5);
  d.FullName = FormatFullName(d.Name, 50);
}

void WriteName(tSOAV2Class& t) {
  const auto& d = t.Data;
  const tNamePlaces& n = t.LongNameBlock ? kLongBlock : kShortBlock;
  const tFieldRef block = t.Ref.NameBlock;
  if (!block) return;
  auto put = [&](int offset, int width, const std::string& text) {
    if (char* p = t.Field(static_cast<tFieldRef>(block + offset - 1), static_cast<size_t>(width)))
      PutFieldTrimmed(p, static_cast<uint8_t>(width), text, ' ');
  };
  if (!t.LongNameBlock) t.PutByte(block, 0, "Name");
  put(n.Last, n.LastWidth, d.Name.LastName);
  put(n.First, 15, d.Name.FirstName);
  put(n.Middle, 10, d.Name.MiddleName);
  put(n.Suffix, 5, d.Name.NameSuffix);
}

// The suffix count of character 15 of an old policy number.
uint8_t CountOfPolicyCharacter(char c) {
  if (c >= '0' && c <= 'I') return static_cast<uint8_t>(c - 48);
  if (c >= 'J' && c <= 'z') return static_cast<uint8_t>(c - 73);
  return 0;
}

char PolicyCharacter(const std::string& policy, size_t position) {
  return policy.size() >= position ? policy[position - 1] : ' ';
}

}  // namespace

void tSOAV2Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  d.KeySuffix.KeyByte12 =
      r.SuffixNumber ? t.GetByte(r.SuffixNumber) : Base62Value(PolicyCharacter(d.PolicyNumber, 14));
  d.KeySuffix.KeyByte13 =
      r.SuffixCount ? t.GetByte(r.SuffixCount) : CountOfPolicyCharacter(PolicyCharacter(d.PolicyNumber, 15));
  FormatKeySuffix(d.KeySuffix, narrow);
  d.InsuredSequence = t.GetByte(r.InsuredSequence);
  d.ReinsuranceMethod = static_cast<char>(t.GetByte(r.ReinsuranceMethod));
  if (narrow) {
    d.ReinsuranceStatus = t.GetByte(r.ReinsuranceStatus);
  } else {
    d.ReinsuranceStatus = static_cast<uint8_t>(
        t.Fit(DecimalValue(t.GetText(r.ReinsuranceStatus, 2)), 0, 255, "Reinsurance status", 2));
  }
  d.JointIndicator = static_cast<char>(t.GetByte(r.JointIndicator));
  if (!narrow && d.JointIndicator == 'J') d.JointIndicator = 'Y';
  ReadName(t);
  d.BirthDate = static_cast<int32_t>(t.GetInt32(r.BirthDate));
  d.Sex = static_cast<char>(t.GetByte(r.Sex));
  t.GetTextInto(r.PlaceOfResidence, 2, d.PlaceOfResidence);
  d.FourCharacterCode = r.FourCharacterCode ? t.GetText(r.FourCharacterCode, 4) : std::string(4, ' ');
  const char canadian = t.GetChar(r.CanadianIndicator, ' ');
  d.CanadianIndicator = canadian == ' ' ? 'N' : canadian;
  d.AgeBasis = static_cast<char>(t.GetByte(r.AgeBasis));
  d.AutoFacOblig = static_cast<char>(t.GetByte(r.AutoFacOblig));
  d.ClassCode = t.GetChar(r.ClassCode, ' ');
  t.GetTextInto(r.AssumedTreaty, 10, d.AssumedTreaty);
  t.GetTextInto(r.LifeIndexNumber, 20, d.LifeIndexNumber);
  d.AliasID = PadRight(TrimBoth(t.GetText(r.AliasID, 20)), 20);
  d.CessionNumber = PadRight(TrimBoth(t.GetText(r.CessionNumber, 15)), 15);
  d.ReinsurancePaidToDate = static_cast<int32_t>(t.GetInt32(r.ReinsurancePaidToDate));
  d.SmokerCode = t.GetChar(r.SmokerCode, d.SmokerCode);
  t.GetTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
  if (narrow && !d.Filler.empty()) d.SmokerCode = d.Filler[0];
  SOAVLLastInsuredKeySuffix = d.KeySuffix;
}

void tSOAV2Class::PrepareFiller() {
  auto& d = Data;
  if (!TrimBoth(d.Filler).empty()) return;
  auto append = [&](const std::string& s) { d.Filler = FirstChars(d.Filler + s, 50); };
  d.Filler = "     ";
  if (SystemCode == "HOV") {
    if (CompanyCode == "ZP") d.Filler = " ZPA1";
    if (CompanyCode == "EK") d.Filler = " EKC1";
  }
  if (Ref.ReinsurancePaidToDate || d.ReinsurancePaidToDate < 19000102) {
    append(std::string(8, ' '));
  } else {
    append(FormatPictureText("BBBBBBBB", d.ReinsurancePaidToDate));
  }
  append(PadRight(N7VL.R4.Text25, 10));
  if (SOAVL.V1->Data.FormatVersion < 2) append(PadRight(N7VL.R5.Text9, 9));
}

void tSOAV2Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  t.PutTypeByte(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, 15);
  t.PutByte(r.SuffixNumber, d.KeySuffix.KeyByte12, "Suffix number");
  t.PutByte(r.SuffixCount, d.KeySuffix.KeyByte13, "Suffix count");
  if (narrow) {
    if (char* p = t.Field(r.PolicyNumber, 15)) {
      const char digit = Base62Digit(d.KeySuffix.KeyByte12);
      if (digit == '*') t.ReportUnfit("Suffix number", std::to_string(d.KeySuffix.KeyByte12), 1);
      p[13] = digit;
      p[14] = std::to_string(d.KeySuffix.KeyByte13)[0];
    }
  }
  t.PutByte(r.InsuredSequence, d.InsuredSequence, "Insured sequence");
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  if (narrow) {
    t.PutByte(r.ReinsuranceStatus, d.ReinsuranceStatus, "Reinsurance status");
  } else {
    t.PutDigitsPicture(r.ReinsuranceStatus, "##", d.ReinsuranceStatus, "Reinsurance status");
  }
  t.PutChar(r.JointIndicator, d.JointIndicator);
  if (TrimBoth(d.Name.MiddleName).empty()) SplitAtComma(d.Name.FirstName, 15, d.Name.MiddleName, 10);
  WriteName(t);
  t.PutInt32(r.ReinsurancePaidToDate, d.ReinsurancePaidToDate, "Reinsurance paid-to date");
  t.PutInt32(r.BirthDate, d.BirthDate, "Birth date");
  t.PutChar(r.Sex, d.Sex);
  t.PutText(r.PlaceOfResidence, d.PlaceOfResidence, 2);
  t.PutText(r.FourCharacterCode, d.FourCharacterCode, 4);
  t.PutChar(r.CanadianIndicator, d.CanadianIndicator);
  t.PutChar(r.AgeBasis, d.AgeBasis);
  t.PutChar(r.AutoFacOblig, d.AutoFacOblig);
  t.PutChar(r.ClassCode, d.ClassCode);
  t.PutText(r.AssumedTreaty, d.AssumedTreaty, 10);
  t.PutText(r.LifeIndexNumber, d.LifeIndexNumber, 20);
  t.PutText(r.AliasID, d.AliasID, 20);
  t.PutText(r.CessionNumber, d.CessionNumber, 15);
  t.PutChar(r.SmokerCode, d.SmokerCode);
  t.PrepareFiller();
  t.PutText(r.Filler, d.Filler, 50);
}

void tSOAV2Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  d.RecordType = t.GetTextType(r.RecordType);
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  d.InsuredSequence = static_cast<uint8_t>(
      t.Fit(t.GetNumber(r.InsuredSequence, 2), 0, 255, "Insured sequence", 2));
  if (const char* p = t.Field(r.SuffixNumber, 2)) {
    d.KeySuffix.KeyByte12 = narrow ? Base62Value(p[1])
                                   : static_cast<uint8_t>(t.Fit(DecimalValue(std::string(p, 2)), 0, 255,
                                                                "Suffix number", 2));
  } else {
    const char c = PolicyCharacter(d.PolicyNumber, 14);
    d.KeySuffix.KeyByte12 = c == ' ' ? 0 : DigitValue(c);
  }
  d.KeySuffix.KeyByte13 =
      LetterToCount(r.SuffixCount ? t.GetChar(r.SuffixCount, ' ') : PolicyCharacter(d.PolicyNumber, 15));
  FormatKeySuffix(d.KeySuffix, narrow);
  d.ReinsuranceStatus =
      static_cast<uint8_t>(t.Fit(t.GetNumber(r.ReinsuranceStatus, 2), 0, 255, "Reinsurance status", 2));
  d.JointIndicator = t.GetChar(r.JointIndicator, d.JointIndicator);
  ReadName(t);
  d.BirthDate = static_cast<int32_t>(t.GetNumber(r.BirthDate, 8));
  d.Sex = t.GetChar(r.Sex, d.Sex);
  t.GetTextInto(r.PlaceOfResidence, 2, d.PlaceOfResidence);
  if (r.FourCharacterCode) t.GetTextInto(r.FourCharacterCode, 4, d.FourCharacterCode);
  d.CanadianIndicator = t.GetChar(r.CanadianIndicator, d.CanadianIndicator);
  d.AgeBasis = t.GetChar(r.AgeBasis, d.AgeBasis);
  d.AutoFacOblig = t.GetChar(r.AutoFacOblig, d.AutoFacOblig);
  t.GetTextInto(r.AssumedTreaty, 10, d.AssumedTreaty);
  t.GetTextInto(r.LifeIndexNumber, 20, d.LifeIndexNumber);
  d.AliasID = PadRight(TrimBoth(t.GetText(r.AliasID, 20)), 20);
  d.CessionNumber = PadRight(TrimBoth(t.GetText(r.CessionNumber, 15)), 15);
  d.ReinsurancePaidToDate = static_cast<int32_t>(t.GetNumber(r.ReinsurancePaidToDate, 8));
  d.SmokerCode = t.GetChar(r.SmokerCode, ' ');
  d.ReinsuranceMethod = t.GetChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  d.ClassCode = t.GetChar(r.ClassCode, d.ClassCode);
  t.GetTextInto(r.Filler, 49, d.Filler);
  BlankSpecialChars(d.Filler, 49);
}

void tSOAV2Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV2Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, 15);  // the suffix fields of version 1 follow over its end
  t.PutDigitsPicture(r.InsuredSequence, "##", d.InsuredSequence, "Insured sequence");
  PutSequenceSuffix(t, r.SuffixNumber, d.KeySuffix.KeyByte12);
  if (r.SuffixCount) {
    const char letter = CountToLetter(d.KeySuffix.KeyByte13);
    if (letter == '*') t.ReportUnfit("Suffix count", std::to_string(d.KeySuffix.KeyByte13), 1);
    t.PutChar(r.SuffixCount, letter);
  }
  t.PutDigitsPicture(r.ReinsuranceStatus, "##", d.ReinsuranceStatus, "Reinsurance status");
  t.PutChar(r.JointIndicator, d.JointIndicator);
  WriteName(t);
  t.PutDigitsPicture(r.BirthDate, "########", d.BirthDate, "Birth date");
  t.PutChar(r.Sex, d.Sex);
  t.PutText(r.PlaceOfResidence, d.PlaceOfResidence, 2);
  t.PutText(r.FourCharacterCode, d.FourCharacterCode, 4);
  t.PutChar(r.CanadianIndicator, d.CanadianIndicator);
  t.PutChar(r.AgeBasis, d.AgeBasis);
  t.PutChar(r.AutoFacOblig, d.AutoFacOblig);
  t.PutText(r.AssumedTreaty, d.AssumedTreaty, 10);
  t.PutText(r.LifeIndexNumber, d.LifeIndexNumber, 20);
  t.PutText(r.AliasID, d.AliasID, 20);
  t.PutText(r.CessionNumber, d.CessionNumber, 15);
  t.PutDigitsPicture(r.ReinsurancePaidToDate, "########", d.ReinsurancePaidToDate, "Reinsurance paid-to date");
  t.PutChar(r.SmokerCode, d.SmokerCode);
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  t.PutChar(r.ClassCode, d.ClassCode);
  t.PutText(r.Filler, d.Filler, t.FillerWidth);
  t.PutLineEnd();
}

// ---- V3 ---------------------------------------------------------------------------

bool tSOAV3Fields::operator==(const tSOAV3Fields& o) const {
  auto same = [](const tKeySuffix& a, const tKeySuffix& b) {
    return a.KeyByte12 == b.KeyByte12 && a.KeyByte13 == b.KeyByte13 && a.Form1 == b.Form1 && a.Form2 == b.Form2 &&
           a.Form3 == b.Form3;
  };
  return RecordType == o.RecordType && PolicyNumber == o.PolicyNumber && same(KeySuffix, o.KeySuffix) &&
         InsuredSequence == o.InsuredSequence && PlanCode == o.PlanCode && CoverageSequence == o.CoverageSequence &&
         CoverageRiskType == o.CoverageRiskType && ValuationIssueDate == o.ValuationIssueDate &&
         IssueAge == o.IssueAge && JointIssueAge == o.JointIssueAge && ValuationIssueAge == o.ValuationIssueAge &&
         ValuationDuration == o.ValuationDuration && SmokerRateIndicator == o.SmokerRateIndicator &&
         ReinsuranceMethod == o.ReinsuranceMethod && RateBand == o.RateBand && TableRating == o.TableRating &&
         FlatExtra1Years == o.FlatExtra1Years && FlatExtra1Amount == o.FlatExtra1Amount &&
         FlatExtra2Years == o.FlatExtra2Years && FlatExtra2Amount == o.FlatExtra2Amount &&
         DirectFaceAmount == o.DirectFaceAmount && ReinsuredFaceAmount == o.ReinsuredFaceAmount &&
         ReinsuredAmountAtRisk == o.ReinsuredAmountAtRisk && ReinsurancePremiumMode == o.ReinsurancePremiumMode &&
         GrossStandardPremium == o.GrossStandardPremium && GrossSubstandardPremium == o.GrossSubstandardPremium &&
         GrossFlatExtraPremium == o.GrossFlatExtraPremium &&
         ReinsuranceValuationNetPremium == o.ReinsuranceValuationNetPremium &&
         StandardMortalityTable == o.StandardMortalityTable && StandardInterestRate == o.StandardInterestRate &&
         StandardFunctionCode == o.StandardFunctionCode && StandardMethodCode == o.StandardMethodCode &&
         SubstandardMethodCode == o.SubstandardMethodCode && StandardReserve == o.StandardReserve &&
         SubstandardReserve == o.SubstandardReserve && DeficiencyReserve == o.DeficiencyReserve &&
         DeferredNetPremium == o.DeferredNetPremium && CoverageID == o.CoverageID &&
         InsuranceType == o.InsuranceType && InsuranceSubType == o.InsuranceSubType && StatusCode == o.StatusCode &&
         StatusSubCode == o.StatusSubCode && MaturityExpiryType == o.MaturityExpiryType &&
         MaturityExpiryValue == o.MaturityExpiryValue && ReinsurancePaidToDate == o.ReinsurancePaidToDate &&
         TerminationFlag == o.TerminationFlag && DIOccupationClass == o.DIOccupationClass &&
         EliminationPeriod == o.EliminationPeriod && BenefitPeriod == o.BenefitPeriod &&
         DisabilityNumber == o.DisabilityNumber && EliminationKindLetter == o.EliminationKindLetter &&
         BenefitKindLetter == o.BenefitKindLetter && Filler == o.Filler && FunctionText == o.FunctionText &&
         StandardMethodText == o.StandardMethodText && SubstandardMethodText == o.SubstandardMethodText &&
         TreatyKey == o.TreatyKey && OriginalPolicy == o.OriginalPolicy &&
         OriginalPolicyDate == o.OriginalPolicyDate && YearsSinceUnderwriting == o.YearsSinceUnderwriting;
}

void tSOAV3Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  auto& r = Ref;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    LineEndRef = kNoField;
    r.RecordType = F(1);
    if (version <= 1) {
      PolicyWidth = 10;
      r.PolicyNumber = F(version == 0 ? 10 : 15);
      r.InsuredSequence = F(1);
      r.PlanCode = F(10);
      r.CoverageSequence = F(1);
      r.CoverageRiskType = F(1);
      r.ValuationIssueDate = F(4);
      r.IssueAge = F(1);
      if (version == 0) {
        r.JointIssueAge = F(1);
      } else {
        r.ValuationIssueAge = F(1);
      }
      r.ValuationDuration = F(1);
      r.StatusByte = F(1);
      r.TableRating = F(2);
      r.DirectFaceAmount = F(4);
      r.ReinsuredFaceAmount = F(4);
      r.ReinsuredAmountAtRisk = F(4);
      r.ReinsurancePremiumMode = F(1);
      r.GrossStandardPremium = F(4);
      r.GrossSubstandardPremium = F(4);
      r.GrossFlatExtraPremium = F(4);
      r.FlatExtra1 = F(3);
      r.FlatExtra2 = F(3);
      r.ReinsuranceValuationNetPremium = F(4);
      r.StandardMortalityTable = F(8);
      InterestWidth = version == 0 ? 2 : 4;
      r.StandardInterestRate = F(InterestWidth);
      r.StandardFunctionCode = F(1);
      r.StandardMethodCode = F(1);
      r.SubstandardMethodCode = F(1);
      r.StandardReserve = F(4);
      r.SubstandardReserve = F(4);
      r.DeficiencyReserve = F(4);
      r.DeferredNetPremium = F(4);
    } else {
      PolicyWidth = 15;
      r.PolicyNumber = F(15);
      r.SuffixNumber = F(1);
      r.SuffixCount = F(1);
      r.InsuredSequence = F(1);
      r.PlanCode = F(10);
      r.CoverageSequence = F(1);
      r.CoverageRiskType = F(1);
      r.ValuationIssueDate = F(4);
      r.IssueAge = F(1);
      r.JointIssueAge = F(1);
      r.ValuationIssueAge = F(1);
      r.ValuationDuration = F(1);
      r.SmokerRateIndicator = F(1);
      r.ReinsuranceMethod = F(1);
      r.RateBand = F(1);
      r.RatingBlock = F(8);
      r.DirectFaceAmount = F(4);
      r.ReinsuredFaceAmount = F(4);
      r.ReinsuredAmountAtRisk = F(4);
      r.ReinsurancePremiumMode = F(1);
      r.GrossStandardPremium = F(4);
      r.GrossSubstandardPremium = F(4);
      r.GrossFlatExtraPremium = F(4);
      r.ReinsuranceValuationNetPremium = F(4);
      r.StandardMortalityTable = F(8);
      InterestWidth = 4;
      r.StandardInterestRate = F(4);
      r.StandardFunctionCode = F(1);
      r.StandardMethodCode = F(1);
      r.SubstandardMethodCode = F(1);
      r.StandardReserve = F(4);
      r.SubstandardReserve = F(4);
      r.DeficiencyReserve = F(4);
      r.DeferredNetPremium = F(4);
      r.CoverageID = F(50);
      r.InsuranceType = F(1);
      r.InsuranceSubType = F(1);
      r.StatusCode = F(1);
      r.StatusSubCode = F(1);
      r.MaturityExpiryType = F(1);
      r.MaturityExpiryValue = F(3);
      r.ReinsurancePaidToDate = F(4);
      r.TerminationFlag = F(1);
      r.DIOccupationClass = F(2);
      r.EliminationPeriod = F(3);
      r.BenefitPeriod = F(3);
      r.DisabilityNumber = F(4);
      r.TreatyKey = F(9);
      if (version >= 3) {
        r.OriginalPolicy = F(15);
        r.OriginalPolicyDate = F(4);
        r.YearsSinceUnderwriting = F(1);
      }
    }
    r.Filler = F(50);
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
    InterestWidth = 4;
    r.RecordType = F(2);
    if (version <= 1) {
      PolicyWidth = 10;
      r.PolicyNumber = F(10);
      C().Skip(2);  // 13-14 hold no field
      r.SuffixNumber = F(2);
      r.SuffixCount = F(1);
    } else {
      PolicyWidth = 15;
      r.PolicyNumber = F(15);
    }
    r.InsuredSequence = F(2);
    r.PlanCode = F(10);
    C().Skip(5);  // 30-34 hold no field
    r.CoverageSequence = F(2);
    r.CoverageRiskType = F(2);
    if (version >= 2) {
      C().JumpTo(48);
      r.SuffixNumber = F(2);
      r.SuffixCount = F(1);
    }
    C().JumpTo(51);
    r.ValuationIssueDate = F(8);
    r.IssueAge = F(3);
    r.JointIssueAge = F(3);
    r.ValuationIssueAge = F(3);
    r.ValuationDuration = F(2);
    r.SmokerRateIndicator = F(1);
    r.ReinsuranceMethod = F(1);
    r.RateBand = F(1);
    r.TableRating = F(5);
    r.DirectFaceAmount = F(9);
    r.ReinsuredFaceAmount = F(9);
    r.ReinsuredAmountAtRisk = F(9);
    r.ReinsurancePremiumMode = F(1);
    r.GrossStandardPremium = F(9);
    r.GrossSubstandardPremium = F(9);
    r.GrossFlatExtraPremium = F(9);
    r.FlatExtra1Amount = F(5);
    r.FlatExtra1Years = F(2);
    r.FlatExtra2Amount = F(5);
    r.FlatExtra2Years = F(2);
    r.ReinsuranceValuationNetPremium = F(9);
    r.StandardMortalityTable = F(8);
    r.StandardInterestRate = F(4);
    r.StandardFunctionCode = F(1);
    r.StandardMethodCode = F(2);
    r.SubstandardMethodCode = F(2);
    C().JumpTo(193);  // 173-192 hold no field
    r.StandardReserve = F(7);
    r.SubstandardReserve = F(7);
    r.DeficiencyReserve = F(7);
    r.DeferredNetPremium = F(7);
    if (version >= 2) {
      r.CoverageID = F(50);
      r.InsuranceType = F(1);
      r.InsuranceSubType = F(1);
      r.StatusCode = F(2);
      r.StatusSubCode = F(2);
      r.MaturityExpiryType = F(1);
      r.MaturityExpiryValue = F(3);
      r.ReinsurancePaidToDate = F(8);
      r.TerminationFlag = F(1);
      r.DIOccupationClass = F(2);
      r.EliminationPeriod = F(3);
      r.BenefitPeriod = F(3);
      r.DisabilityNumber = F(4);
      r.TreatyKey = F(9);
      r.OriginalPolicy = F(15);
      r.OriginalPolicyDate = F(8);
      r.YearsSinceUnderwriting = F(3);
    }
    C().JumpTo(351);
    r.Filler = F(50);
    LayOutLineEnd();
  }
  LayoutLength = C().LayoutLength();
}

uint8_t V3StatusByte(char smoker, char method, uint8_t rateBand) {
  static const char kSmokers[] = "NCSTAJ";
  static const char kMethods[] = "YCMN";
  uint8_t s = 6;
  for (uint8_t i = 0; i < 6; ++i)
    if (kSmokers[i] == smoker) s = i;
  uint8_t m = 0;
  for (uint8_t i = 0; i < 4; ++i)
    if (kMethods[i] == method) m = i;
  return static_cast<uint8_t>((s << 5) | (m << 3) | (rateBand & 7));
}

void V3FromStatusByte(uint8_t b, char& smoker, char& method, uint8_t& rateBand) {
  static const char kSmokers[] = "NCSTAJ??";
  static const char kMethods[] = "YCMN";
  smoker = kSmokers[(b >> 5) & 7];
  method = kMethods[(b >> 3) & 3];
  rateBand = b & 7;
}

std::string FunctionBasisText(uint8_t code) {
  switch (code) {
    case 0:
      return "NotApplicble";
    case 1:
      return "Curtate";
    case 2:
      return "Continous";
    case 3:
      return "IPC";
    case 4:
      return "Full Disc";
    default:
      return FormatPictureText("##", code);
  }
}

std::string StandardMethodBasisText(uint8_t code) {
  static const char* const kTexts[] = {nullptr, "NL", "CRVM", "FPT", "NJSTD", "GR 15NL", "GR 10NL", "UP", "Other"};
  if (code >= 1 && code <= 8) return kTexts[code];
  return FormatPictureText("##", code);
}

std::string SubstandardMethodBasisText(uint8_t code) {
  if (code == 1) return "Pct Base";
  if (code == 2) return "Mult qx";
  return FormatPictureText("##", code);
}

void tSOAV3Class::SetBasisTexts() {
  Data.FunctionText = FunctionBasisText(Data.StandardFunctionCode);
  Data.StandardMethodText = StandardMethodBasisText(Data.StandardMethodCode);
  Data.SubstandardMethodText = SubstandardMethodBasisText(Data.SubstandardMethodCode);
}

void tSOAV3Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  t.GetTextInto(r.PolicyNumber, narrow && t.LayoutVersion == 0 ? 10 : 15, d.PolicyNumber);
  if (r.SuffixNumber || r.SuffixCount) {
    d.KeySuffix.KeyByte12 = r.SuffixNumber ? t.GetByte(r.SuffixNumber) : SOAVLLastInsuredKeySuffix.KeyByte12;
    d.KeySuffix.KeyByte13 = r.SuffixCount ? t.GetByte(r.SuffixCount) : SOAVLLastInsuredKeySuffix.KeyByte13;
    FormatKeySuffix(d.KeySuffix, narrow);
  } else {
    d.KeySuffix = SOAVLLastInsuredKeySuffix;
  }
  if (narrow) d.PolicyNumber = FirstChars(d.PolicyNumber, 10);
  d.InsuredSequence = t.GetByte(r.InsuredSequence);
  d.PlanCode = PadRight(TrimBoth(t.GetText(r.PlanCode, 10)), 10);
  d.CoverageSequence = t.GetByte(r.CoverageSequence);
  d.CoverageRiskType = t.GetByte(r.CoverageRiskType);
  d.ValuationIssueDate = static_cast<int32_t>(t.GetInt32(r.ValuationIssueDate));
  d.IssueAge = t.GetByte(r.IssueAge);
  d.JointIssueAge = r.JointIssueAge ? t.GetByte(r.JointIssueAge) : d.IssueAge;
  d.ValuationIssueAge = r.ValuationIssueAge ? t.GetByte(r.ValuationIssueAge) : d.IssueAge;
  d.ValuationDuration = t.GetByte(r.ValuationDuration);
  if (r.StatusByte) {
    V3FromStatusByte(t.GetByte(r.StatusByte), d.SmokerRateIndicator, d.ReinsuranceMethod, d.RateBand);
  } else {
    d.SmokerRateIndicator = t.GetChar(r.SmokerRateIndicator, '?');
    d.ReinsuranceMethod = t.GetChar(r.ReinsuranceMethod, '?');
    d.RateBand = t.GetByte(r.RateBand);
  }
  if (narrow) {
    d.TableRating = static_cast<uint16_t>(t.GetUInt16(r.TableRating));
    if (r.FlatExtra1) {
      d.FlatExtra1Amount = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra1));
      d.FlatExtra1Years = t.GetByte(static_cast<tFieldRef>(r.FlatExtra1 + 2));
    }
    if (r.FlatExtra2) {
      d.FlatExtra2Amount = static_cast<uint16_t>(t.GetUInt16(r.FlatExtra2));
      d.FlatExtra2Years = t.GetByte(static_cast<tFieldRef>(r.FlatExtra2 + 2));
    }
  } else if (r.RatingBlock) {
    const tFieldRef b = r.RatingBlock;
    d.TableRating = static_cast<uint16_t>(t.GetUInt16(b));
    d.FlatExtra1Years = t.GetByte(static_cast<tFieldRef>(b + 2));
    d.FlatExtra1Amount = static_cast<uint16_t>(t.GetUInt16(static_cast<tFieldRef>(b + 3)));
    d.FlatExtra2Years = t.GetByte(static_cast<tFieldRef>(b + 5));
    d.FlatExtra2Amount = static_cast<uint16_t>(t.GetUInt16(static_cast<tFieldRef>(b + 6)));
  }
  d.DirectFaceAmount = static_cast<int32_t>(t.GetInt32(r.DirectFaceAmount));
  d.ReinsuredFaceAmount = static_cast<int32_t>(t.GetInt32(r.ReinsuredFaceAmount));
  d.ReinsuredAmountAtRisk = static_cast<int32_t>(t.GetInt32(r.ReinsuredAmountAtRisk));
  d.ReinsurancePremiumMode = t.GetChar(r.ReinsurancePremiumMode, '?');
  d.GrossStandardPremium = static_cast<int32_t>(t.GetInt32(r.GrossStandardPremium));
  d.GrossSubstandardPremium = static_cast<int32_t>(t.GetInt32(r.GrossSubstandardPremium));
  d.GrossFlatExtraPremium = static_cast<int32_t>(t.GetInt32(r.GrossFlatExtraPremium));
  d.ReinsuranceValuationNetPremium = static_cast<int32_t>(t.GetInt32(r.ReinsuranceValuationNetPremium));
  t.GetTrimmedTextInto(r.StandardMortalityTable, 8, d.StandardMortalityTable);
  d.StandardInterestRate = static_cast<int32_t>(narrow ? t.GetUInt16(r.StandardInterestRate)
                                                       : t.GetInt32(r.StandardInterestRate));
  const uint8_t function = t.GetByte(r.StandardFunctionCode);
  // The old forms may hold the code as a digit character.
  d.StandardFunctionCode = narrow && function >= 33
                               ? static_cast<uint8_t>(t.Fit(function - 48, 0, 255, "Standard function code", 1))
                               : function;
  d.StandardMethodCode = t.GetByte(r.StandardMethodCode);
  d.SubstandardMethodCode = t.GetByte(r.SubstandardMethodCode);
  d.StandardReserve = static_cast<double>(t.GetInt32(r.StandardReserve));
  d.SubstandardReserve = static_cast<double>(t.GetInt32(r.SubstandardReserve));
  d.DeficiencyReserve = static_cast<double>(t.GetInt32(r.DeficiencyReserve));
  d.DeferredNetPremium = static_cast<double>(t.GetInt32(r.DeferredNetPremium));
  t.GetTrimmedTextInto(r.CoverageID, 50, d.CoverageID);
  d.InsuranceType = t.GetChar(r.InsuranceType, ' ');
  d.InsuranceSubType = t.GetChar(r.InsuranceSubType, ' ');
  d.StatusCode = t.GetByte(r.StatusCode);
  d.StatusSubCode = t.GetByte(r.StatusSubCode);
  d.MaturityExpiryType = t.GetChar(r.MaturityExpiryType, ' ');
  if (r.MaturityExpiryValue)
    d.MaturityExpiryValue = static_cast<uint8_t>(
        t.Fit(DecimalValue(t.GetText(r.MaturityExpiryValue, 3)), 0, 255, "Maturity/expiry value", 3));
  d.ReinsurancePaidToDate = static_cast<int32_t>(t.GetInt32(r.ReinsurancePaidToDate));
  d.TerminationFlag = t.GetChar(r.TerminationFlag, ' ');
  d.DIOccupationClass = r.DIOccupationClass ? t.GetText(r.DIOccupationClass, 2) : std::string(2, ' ');
  const char* elimination = t.Field(r.EliminationPeriod, 3);
  const char* benefit = t.Field(r.BenefitPeriod, 3);
  d.EliminationPeriod = PeriodTextToByte(elimination);
  d.BenefitPeriod = PeriodTextToByte(benefit);
  d.EliminationKindLetter = elimination ? elimination[0] : ' ';
  d.BenefitKindLetter = benefit ? benefit[0] : ' ';
  if (r.DisabilityNumber)
    d.DisabilityNumber = static_cast<uint16_t>(
        t.Fit(DecimalValue(t.GetText(r.DisabilityNumber, 4)), 0, 65535, "Disability number", 4));
  d.TreatyKey = PadRight(TrimBoth(t.GetText(r.TreatyKey, 9)), 9);
  t.GetTrimmedTextInto(r.OriginalPolicy, 15, d.OriginalPolicy);
  d.OriginalPolicyDate = static_cast<int32_t>(t.GetInt32(r.OriginalPolicyDate));
  d.YearsSinceUnderwriting = t.GetByte(r.YearsSinceUnderwriting);
  t.GetTrimmedTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
  t.SetBasisTexts();
}

namespace {

// The 3-character text of a period byte, its first character replaced by
// the kind letter when the writer's format asks for it.
std::string PeriodText(uint8_t period, char kindLetter) {
  std::string text = PeriodByteToText(period);
  text.resize(3, ' ');
  if (SOAOptions.ValuationWriterFormat > 1 && kindLetter != ' ') text[0] = kindLetter;
  return text;
}

}  // namespace

void tSOAV3Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTypeByte(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, t.LayoutVersion == 0 ? 10 : 15);
  t.PutByte(r.SuffixNumber, d.KeySuffix.KeyByte12, "Suffix number");
  t.PutByte(r.SuffixCount, d.KeySuffix.KeyByte13, "Suffix count");
  t.PutByte(r.InsuredSequence, d.InsuredSequence, "Insured sequence");
  t.PutByte(r.CoverageSequence, d.CoverageSequence, "Coverage sequence");
  t.PutByte(r.CoverageRiskType, d.CoverageRiskType, "Coverage risk type");
  t.PutByte(r.IssueAge, d.IssueAge, "Issue age");
  t.PutByte(r.JointIssueAge, d.JointIssueAge, "Joint issue age");
  t.PutByte(r.ValuationIssueAge, d.ValuationIssueAge, "Valuation issue age");
  t.PutByte(r.ValuationDuration, d.ValuationDuration, "Valuation duration");
  t.PutByte(r.RateBand, d.RateBand, "Rate band");
  t.PutByte(r.StandardFunctionCode, d.StandardFunctionCode, "Standard function code");
  t.PutByte(r.StandardMethodCode, d.StandardMethodCode, "Standard method code");
  t.PutByte(r.SubstandardMethodCode, d.SubstandardMethodCode, "Substandard method code");
  t.PutText(r.PlanCode, d.PlanCode, 10);
  t.PutInt32(r.ValuationIssueDate, d.ValuationIssueDate, "Valuation issue date");
  if (r.StatusByte) {
    uint8_t band = d.RateBand;
    if (band > 7) {
      t.ReportUnfit("Rate band", std::to_string(band), 1);
      band = 0;
    }
    if (std::string("NCSTAJ?").find(d.SmokerRateIndicator) == std::string::npos)
      t.ReportUnfit("Smoker rate indicator", std::string(1, d.SmokerRateIndicator), 1);
    if (std::string("YCMN").find(d.ReinsuranceMethod) == std::string::npos)
      t.ReportUnfit("Reinsurance method", std::string(1, d.ReinsuranceMethod), 1);
    t.PutByte(r.StatusByte, V3StatusByte(d.SmokerRateIndicator, d.ReinsuranceMethod, band), "Status byte");
  }
  t.PutChar(r.SmokerRateIndicator, d.SmokerRateIndicator);
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  t.PutUInt16(r.TableRating, d.TableRating, "Table rating");
  if (const tFieldRef b = r.RatingBlock) {
    t.PutUInt16(b, d.TableRating, "Table rating");
    t.PutByte(static_cast<tFieldRef>(b + 2), d.FlatExtra1Years, "Flat extra 1 years");
    t.PutUInt16(static_cast<tFieldRef>(b + 3), d.FlatExtra1Amount, "Flat extra 1 amount");
    t.PutByte(static_cast<tFieldRef>(b + 5), d.FlatExtra2Years, "Flat extra 2 years");
    t.PutUInt16(static_cast<tFieldRef>(b + 6), d.FlatExtra2Amount, "Flat extra 2 amount");
  }
  if (r.FlatExtra1) {
    t.PutUInt16(r.FlatExtra1, d.FlatExtra1Amount, "Flat extra 1 amount");
    t.PutByte(static_cast<tFieldRef>(r.FlatExtra1 + 2), d.FlatExtra1Years, "Flat extra 1 years");
  }
  if (r.FlatExtra2) {
    t.PutUInt16(r.FlatExtra2, d.FlatExtra2Amount, "Flat extra 2 amount");
    t.PutByte(static_cast<tFieldRef>(r.FlatExtra2 + 2), d.FlatExtra2Years, "Flat extra 2 years");
  }
  t.PutInt32(r.DirectFaceAmount, d.DirectFaceAmount, "Direct face amount");
  t.PutInt32(r.ReinsuredFaceAmount, d.ReinsuredFaceAmount, "Reinsured face amount");
  t.PutInt32(r.ReinsuredAmountAtRisk, d.ReinsuredAmountAtRisk, "Reinsured amount at risk");
  t.PutInt32(r.GrossStandardPremium, d.GrossStandardPremium, "Gross standard premium");
  t.PutInt32(r.GrossSubstandardPremium, d.GrossSubstandardPremium, "Gross substandard premium");
  t.PutInt32(r.GrossFlatExtraPremium, d.GrossFlatExtraPremium, "Gross flat extra premium");
  t.PutInt32(r.ReinsuranceValuationNetPremium, d.ReinsuranceValuationNetPremium,
             "Reinsurance valuation net premium");
  t.PutInt32(r.ReinsurancePaidToDate, d.ReinsurancePaidToDate, "Reinsurance paid-to date");
  t.PutInt32(r.StandardReserve, RoundHalfEven(d.StandardReserve), "Standard reserve");
  t.PutInt32(r.SubstandardReserve, RoundHalfEven(d.SubstandardReserve), "Substandard reserve");
  t.PutInt32(r.DeficiencyReserve, RoundHalfEven(d.DeficiencyReserve), "Deficiency reserve");
  t.PutInt32(r.DeferredNetPremium, RoundHalfEven(d.DeferredNetPremium), "Deferred net premium");
  t.PutChar(r.ReinsurancePremiumMode, d.ReinsurancePremiumMode);
  t.PutChar(r.InsuranceType, d.InsuranceType);
  t.PutChar(r.InsuranceSubType, d.InsuranceSubType);
  t.PutChar(r.MaturityExpiryType, d.MaturityExpiryType);
  t.PutChar(r.TerminationFlag, d.TerminationFlag);
  // The interest rate takes its field's width (two bytes in version 0).
  if (t.InterestWidth == 2) {
    t.PutUInt16(r.StandardInterestRate, d.StandardInterestRate, "Standard interest rate");
  } else {
    t.PutInt32(r.StandardInterestRate, d.StandardInterestRate, "Standard interest rate");
  }
  t.PutTextHeld(r.StandardMortalityTable, d.StandardMortalityTable, 8);
  t.PutTextHeld(r.CoverageID, d.CoverageID, 50);
  t.PutByte(r.StatusCode, d.StatusCode, "Status code");
  t.PutByte(r.StatusSubCode, d.StatusSubCode, "Status sub-code");
  t.PutDigits(r.MaturityExpiryValue, 3, d.MaturityExpiryValue, "Maturity/expiry value");
  t.PutRightText(r.DIOccupationClass, d.DIOccupationClass, 2);
  {
    // A writer format above 2 writes the periods without the years option,
    // for this record only.
    std::optional<tScopedPeriodsInYears> noYears;
    if (SOAOptions.ValuationWriterFormat > 2) noYears.emplace(false);
    t.PutText(r.EliminationPeriod, PeriodText(d.EliminationPeriod, d.EliminationKindLetter), 3);
    t.PutText(r.BenefitPeriod, PeriodText(d.BenefitPeriod, d.BenefitKindLetter), 3);
  }
  t.PutDigitsPicture(r.DisabilityNumber, "####", d.DisabilityNumber, "Disability number");
  t.PutText(r.TreatyKey, d.TreatyKey, 9);
  t.PutText(r.OriginalPolicy, d.OriginalPolicy, 15);
  t.PutInt32(r.OriginalPolicyDate, d.OriginalPolicyDate, "Original policy date");
  t.PutByte(r.YearsSinceUnderwriting, d.YearsSinceUnderwriting, "Years since underwriting");
  t.PutText(r.Filler, d.Filler, 50);
}

void tSOAV3Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  auto num = [&](tFieldRef ref, int width) { return t.GetNumber(ref, width); };
  auto byteOf = [&](tFieldRef ref, int width, const char* field) {
    return static_cast<uint8_t>(t.Fit(num(ref, width), 0, 255, field, width));
  };
  auto u16Of = [&](tFieldRef ref, int width, const char* field) {
    return static_cast<uint16_t>(t.Fit(num(ref, width), 0, 65535, field, width));
  };
  d.RecordType = t.GetTextType(r.RecordType);
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  if (narrow) d.PolicyNumber = FirstChars(d.PolicyNumber, 10);
  d.InsuredSequence = byteOf(r.InsuredSequence, 2, "Insured sequence");
  t.GetTextInto(r.PlanCode, 10, d.PlanCode);
  d.CoverageSequence = byteOf(r.CoverageSequence, 2, "Coverage sequence");
  d.CoverageRiskType = byteOf(r.CoverageRiskType, 2, "Coverage risk type");
  if (const char* p = t.Field(r.SuffixNumber, 2)) {
    d.KeySuffix.KeyByte12 = narrow ? Base62Value(p[1]) : byteOf(r.SuffixNumber, 2, "Suffix number");
  }
  if (r.SuffixCount) {
    d.KeySuffix.KeyByte13 = LetterToCount(t.GetChar(r.SuffixCount, ' '));
  } else {
    d.KeySuffix.KeyByte12 = Base62Value(PolicyCharacter(d.PolicyNumber, 14));
    d.KeySuffix.KeyByte13 = LetterToCount(PolicyCharacter(d.PolicyNumber, 15));
  }
  FormatKeySuffix(d.KeySuffix, narrow);
  d.ValuationIssueDate = static_cast<int32_t>(num(r.ValuationIssueDate, 8));
  d.IssueAge = byteOf(r.IssueAge, 3, "Issue age");
  d.JointIssueAge = byteOf(r.JointIssueAge, 3, "Joint issue age");
  d.ValuationIssueAge = byteOf(r.ValuationIssueAge, 3, "Valuation issue age");
  d.ValuationDuration = byteOf(r.ValuationDuration, 2, "Valuation duration");
  d.SmokerRateIndicator = t.GetChar(r.SmokerRateIndicator, '?');
  d.ReinsuranceMethod = t.GetChar(r.ReinsuranceMethod, '?');
  d.RateBand = byteOf(r.RateBand, 1, "Rate band");
  d.TableRating = u16Of(r.TableRating, 5, "Table rating");
  d.DirectFaceAmount = static_cast<int32_t>(num(r.DirectFaceAmount, 9));
  d.ReinsuredFaceAmount = static_cast<int32_t>(num(r.ReinsuredFaceAmount, 9));
  d.ReinsuredAmountAtRisk = static_cast<int32_t>(num(r.ReinsuredAmountAtRisk, 9));
  d.GrossStandardPremium = static_cast<int32_t>(num(r.GrossStandardPremium, 9));
  d.GrossSubstandardPremium = static_cast<int32_t>(num(r.GrossSubstandardPremium, 9));
  d.GrossFlatExtraPremium = static_cast<int32_t>(num(r.GrossFlatExtraPremium, 9));
  d.ReinsuranceValuationNetPremium = static_cast<int32_t>(num(r.ReinsuranceValuationNetPremium, 9));
  d.ReinsurancePremiumMode = t.GetChar(r.ReinsurancePremiumMode, '?');
  d.FlatExtra1Amount = u16Of(r.FlatExtra1Amount, 5, "Flat extra 1 amount");
  d.FlatExtra1Years = byteOf(r.FlatExtra1Years, 2, "Flat extra 1 years");
  d.FlatExtra2Amount = u16Of(r.FlatExtra2Amount, 5, "Flat extra 2 amount");
  d.FlatExtra2Years = byteOf(r.FlatExtra2Years, 2, "Flat extra 2 years");
  t.GetTextInto(r.StandardMortalityTable, 8, d.StandardMortalityTable);
  d.StandardInterestRate = static_cast<int32_t>(num(r.StandardInterestRate, 4));
  d.StandardFunctionCode = byteOf(r.StandardFunctionCode, 1, "Standard function code");
  d.StandardMethodCode = byteOf(r.StandardMethodCode, 2, "Standard method code");
  d.SubstandardMethodCode = byteOf(r.SubstandardMethodCode, 2, "Substandard method code");
  d.StandardReserve = static_cast<double>(num(r.StandardReserve, 7));
  d.SubstandardReserve = static_cast<double>(num(r.SubstandardReserve, 7));
  d.DeficiencyReserve = static_cast<double>(num(r.DeficiencyReserve, 7));
  d.DeferredNetPremium = static_cast<double>(num(r.DeferredNetPremium, 7));
  t.GetTextInto(r.CoverageID, 50, d.CoverageID);
  d.InsuranceType = t.GetChar(r.InsuranceType, '?');
  d.InsuranceSubType = t.GetChar(r.InsuranceSubType, '?');
  d.StatusCode = byteOf(r.StatusCode, 2, "Status code");
  d.StatusSubCode = byteOf(r.StatusSubCode, 2, "Status sub-code");
  d.MaturityExpiryType = t.GetChar(r.MaturityExpiryType, ' ');
  d.MaturityExpiryValue = byteOf(r.MaturityExpiryValue, 3, "Maturity/expiry value");
  d.ReinsurancePaidToDate = static_cast<int32_t>(num(r.ReinsurancePaidToDate, 8));
  d.TerminationFlag = t.GetChar(r.TerminationFlag, ' ');
  t.GetTextInto(r.DIOccupationClass, 2, d.DIOccupationClass);
  const char* elimination = t.Field(r.EliminationPeriod, 3);
  const char* benefit = t.Field(r.BenefitPeriod, 3);
  d.EliminationPeriod = PeriodTextToByte(elimination);
  d.BenefitPeriod = PeriodTextToByte(benefit);
  if (elimination) d.EliminationKindLetter = elimination[0];
  if (benefit) d.BenefitKindLetter = benefit[0];
  d.DisabilityNumber = u16Of(r.DisabilityNumber, 4, "Disability number");
  t.GetTextInto(r.TreatyKey, 9, d.TreatyKey);
  t.GetTrimmedTextInto(r.OriginalPolicy, 15, d.OriginalPolicy);
  d.OriginalPolicyDate = static_cast<int32_t>(num(r.OriginalPolicyDate, 8));
  d.YearsSinceUnderwriting = byteOf(r.YearsSinceUnderwriting, 3, "Years since underwriting");
  t.GetTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
  t.SetBasisTexts();
}

void tSOAV3Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV3Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, t.PolicyWidth);
  t.PutDigitsPicture(r.InsuredSequence, "##", d.InsuredSequence, "Insured sequence");
  t.PutText(r.PlanCode, d.PlanCode, 10);
  t.PutDigitsPicture(r.CoverageSequence, "##", d.CoverageSequence, "Coverage sequence");
  t.PutDigitsPicture(r.CoverageRiskType, "##", d.CoverageRiskType, "Coverage risk type");
  PutSequenceSuffix(t, r.SuffixNumber, d.KeySuffix.KeyByte12);
  if (r.SuffixCount) {
    const char letter = CountToLetter(d.KeySuffix.KeyByte13);
    if (letter == '*') t.ReportUnfit("Suffix count", std::to_string(d.KeySuffix.KeyByte13), 1);
    t.PutChar(r.SuffixCount, letter);
  }
  t.PutDigits(r.ValuationIssueDate, 8, d.ValuationIssueDate, "Valuation issue date");
  t.PutFlagPadded(r.IssueAge, 3, d.IssueAge, "Issue age");
  t.PutFlagPadded(r.JointIssueAge, 3, d.JointIssueAge, "Joint issue age");
  t.PutFlagPadded(r.ValuationIssueAge, 3, d.ValuationIssueAge, "Valuation issue age");
  t.PutDigits(r.ValuationDuration, 2, d.ValuationDuration, "Valuation duration");
  t.PutChar(r.SmokerRateIndicator, d.SmokerRateIndicator);
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  t.PutDigits(r.RateBand, 1, d.RateBand, "Rate band");
  t.PutFlagPadded(r.TableRating, 5, d.TableRating, "Table rating");
  t.PutOverpunch(r.DirectFaceAmount, 9, d.DirectFaceAmount, "Direct face amount");
  t.PutOverpunch(r.ReinsuredFaceAmount, 9, d.ReinsuredFaceAmount, "Reinsured face amount");
  t.PutOverpunch(r.ReinsuredAmountAtRisk, 9, d.ReinsuredAmountAtRisk, "Reinsured amount at risk");
  t.PutOverpunch(r.GrossStandardPremium, 9, d.GrossStandardPremium, "Gross standard premium");
  t.PutOverpunch(r.GrossSubstandardPremium, 9, d.GrossSubstandardPremium, "Gross substandard premium");
  t.PutOverpunch(r.GrossFlatExtraPremium, 9, d.GrossFlatExtraPremium, "Gross flat extra premium");
  t.PutChar(r.ReinsurancePremiumMode, d.ReinsurancePremiumMode);
  t.PutOverpunch(r.FlatExtra1Amount, 5, d.FlatExtra1Amount, "Flat extra 1 amount");
  t.PutOverpunch(r.FlatExtra1Years, 2, d.FlatExtra1Years, "Flat extra 1 years");
  t.PutOverpunch(r.FlatExtra2Amount, 5, d.FlatExtra2Amount, "Flat extra 2 amount");
  t.PutOverpunch(r.FlatExtra2Years, 2, d.FlatExtra2Years, "Flat extra 2 years");
  t.PutFlagPadded(r.ReinsuranceValuationNetPremium, 9, d.ReinsuranceValuationNetPremium,
                  "Reinsurance valuation net premium");
  t.PutText(r.StandardMortalityTable, d.StandardMortalityTable, 8);
  t.PutFlagPadded(r.StandardInterestRate, 4, d.StandardInterestRate, "Standard interest rate");
  t.PutDigits(r.StandardFunctionCode, 1, d.StandardFunctionCode, "Standard function code");
  t.PutDigitsPicture(r.StandardMethodCode, "##", d.StandardMethodCode, "Standard method code");
  t.PutDigitsPicture(r.SubstandardMethodCode, "##", d.SubstandardMethodCode, "Substandard method code");
  t.PutFlagPadded(r.StandardReserve, 7, RoundHalfEven(d.StandardReserve), "Standard reserve");
  t.PutFlagPadded(r.SubstandardReserve, 7, RoundHalfEven(d.SubstandardReserve), "Substandard reserve");
  t.PutFlagPadded(r.DeficiencyReserve, 7, RoundHalfEven(d.DeficiencyReserve), "Deficiency reserve");
  t.PutFlagPadded(r.DeferredNetPremium, 7, RoundHalfEven(d.DeferredNetPremium), "Deferred net premium");
  t.PutText(r.CoverageID, d.CoverageID, 50);
  t.PutChar(r.InsuranceType, d.InsuranceType);
  t.PutChar(r.InsuranceSubType, d.InsuranceSubType);
  t.PutDigits(r.StatusCode, 2, d.StatusCode, "Status code");
  t.PutDigits(r.StatusSubCode, 2, d.StatusSubCode, "Status sub-code");
  t.PutChar(r.MaturityExpiryType, d.MaturityExpiryType);
  t.PutDigits(r.MaturityExpiryValue, 3, d.MaturityExpiryValue, "Maturity/expiry value");
  t.PutDigits(r.ReinsurancePaidToDate, 8, d.ReinsurancePaidToDate, "Reinsurance paid-to date");
  t.PutChar(r.TerminationFlag, d.TerminationFlag);
  t.PutRightText(r.DIOccupationClass, d.DIOccupationClass, 2);
  t.PutText(r.EliminationPeriod, PeriodText(d.EliminationPeriod, d.EliminationKindLetter), 3);
  t.PutText(r.BenefitPeriod, PeriodText(d.BenefitPeriod, d.BenefitKindLetter), 3);
  t.PutDigitsPicture(r.DisabilityNumber, "####", d.DisabilityNumber, "Disability number");
  t.PutText(r.TreatyKey, d.TreatyKey, 9);
  t.PutText(r.OriginalPolicy, d.OriginalPolicy, 15);
  t.PutDigitsPicture(r.OriginalPolicyDate, "BBBBBBBB", d.OriginalPolicyDate, "Original policy date");
  t.PutDigitsPicture(r.YearsSinceUnderwriting, "BBB", d.YearsSinceUnderwriting, "Years since underwriting");
  t.PutText(r.Filler, d.Filler, 50);
  t.PutLineEnd();
}

// ---- V9 ---------------------------------------------------------------------------

void tSOAV9Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  auto& r = Ref;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    LineEndRef = kNoField;
    r.RecordType = F(1);
    r.RunType = F(1);
    r.RunDate = F(4);
    if (version == 0) {
      r.ValuationDate = F(4);
      r.ReinsurerFEIN = F(9);
      r.CompanyFEIN = F(9);
      r.TreatyCode = F(10);
      C().Skip(8);  // 39-46 hold no field
      r.CurrencyIdentifier = F(3);
      r.CurrencyScale = F(1);
      FillerWidth = 46;
      r.Filler = F(46);
      r.RecordCount = F(4);
    } else {
      r.ReinsurerFEIN = F(9);
      r.CompanyFEIN = F(9);
      r.TreatyCode = F(10);
      r.ValuationDate = F(4);
      r.CurrencyIdentifier = F(3);
      r.CurrencyScale = F(1);
      FillerWidth = 50;
      if (version == 1) {
        r.Filler = F(50);
        r.RecordCount = F(4);
      } else {
        r.RecordCount = F(4);
        r.Filler = F(50);
      }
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
    r.RecordCount = F(7);
    C().JumpTo(351);
    FillerWidth = 50;
    r.Filler = F(50);
    LayOutLineEnd();
  }
  LayoutLength = C().LayoutLength();
}

void tSOAV9Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  d.RunType = t.GetChar(r.RunType, d.RunType);
  d.RunDate = static_cast<int32_t>(t.GetInt32(r.RunDate));
  d.ValuationDate = static_cast<int32_t>(t.GetInt32(r.ValuationDate));
  t.GetTrimmedTextInto(r.ReinsurerFEIN, 9, d.ReinsurerFEIN);
  t.GetTrimmedTextInto(r.CompanyFEIN, 9, d.CompanyFEIN);
  t.GetTrimmedTextInto(r.TreatyCode, 10, d.TreatyCode);
  t.GetTextInto(r.CurrencyIdentifier, 3, d.CurrencyIdentifier);
  d.CurrencyScale = t.GetChar(r.CurrencyScale, d.CurrencyScale);
  d.RecordCount = static_cast<int32_t>(t.GetInt32(r.RecordCount));
  t.GetTrimmedTextInto(r.Filler, 46, d.Filler);
  BlankSpecialChars(d.Filler, 46);
}

void tSOAV9Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTypeByte(r.RecordType, d.RecordType);
  t.PutChar(r.RunType, d.RunType);
  t.PutInt32(r.RunDate, d.RunDate, "Run date");
  t.PutInt32(r.ValuationDate, d.ValuationDate, "Valuation date");
  t.PutText(r.ReinsurerFEIN, d.ReinsurerFEIN, 9);
  t.PutText(r.CompanyFEIN, d.CompanyFEIN, 9);
  t.PutText(r.TreatyCode, d.TreatyCode, 10);
  t.PutText(r.CurrencyIdentifier, d.CurrencyIdentifier, 3);
  t.PutChar(r.CurrencyScale, d.CurrencyScale);
  // The filler takes its own field only: in version 0 the record count follows it.
  t.PutText(r.Filler, d.Filler, t.FillerWidth);
  t.PutInt32(r.RecordCount, d.RecordCount, "Record count");
}

void tSOAV9Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  d.RunType = t.GetChar(r.RunType, d.RunType);
  d.RunDate = static_cast<int32_t>(t.GetNumber(r.RunDate, 8));
  t.GetTextInto(r.ReinsurerFEIN, 9, d.ReinsurerFEIN);
  t.GetTextInto(r.CompanyFEIN, 9, d.CompanyFEIN);
  t.GetTextInto(r.TreatyCode, 10, d.TreatyCode);
  d.ValuationDate = static_cast<int32_t>(t.GetNumber(r.ValuationDate, 8));
  t.GetTextInto(r.CurrencyIdentifier, 3, d.CurrencyIdentifier);
  d.CurrencyScale = t.GetChar(r.CurrencyScale, d.CurrencyScale);
  d.RecordCount = static_cast<int32_t>(t.GetNumber(r.RecordCount, 7));
  t.GetTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
}

void tSOAV9Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutChar(r.RunType, d.RunType);
  t.PutZeroDigits(r.RunDate, 8, d.RunDate, "Run date");
  t.PutText(r.ReinsurerFEIN, d.ReinsurerFEIN, 9);
  t.PutRightText(r.CompanyFEIN, d.CompanyFEIN, 9);
  t.PutRightText(r.TreatyCode, d.TreatyCode, 10);
  t.PutDigits(r.ValuationDate, 8, d.ValuationDate, "Valuation date");
  t.PutText(r.CurrencyIdentifier, d.CurrencyIdentifier, 3);
  t.PutChar(r.CurrencyScale, d.CurrencyScale);
  t.PutDigits(r.RecordCount, 7, d.RecordCount, "Record count");
  t.PutText(r.Filler, d.Filler, 50);
  t.PutLineEnd();
}
