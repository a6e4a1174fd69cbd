// The V1 valuation header: its layouts and both encodings.
#include "records/soavlrecords.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/disability.h"
#include "files/globalfiles.h"
#include "records/soafieldtable.h"
#include "records/soafile.h"
#include "records/soavl.h"
#include "records/soavllayout.h"
#include "records/soavlrows.h"

using namespace soavllayout;

namespace {

// ---- The valuation header's tables -------------------------------------------------
using tV1Field = tFieldOf<tSOAV1Class>;
using tV1Table = std::span<const tV1Field>;
using D = tSOAV1Fields;
using R = decltype(tSOAV1Class::Ref);
using VL = tValuationRows<tSOAV1Class>;
using namespace fieldtable;

constexpr tV1Field kV1Type[] = {{Own, 1, &R::RecordType}};  // type byte with the high bit
constexpr tV1Field kV1Codes[] = {
    {Text, 2, &R::CedingCompanyCode, &D::CedingCompanyCode},
    {Text, 2, &R::ReinsurerCode, &D::ReinsurerCode},
};

// Binary, version 0 (100 bytes).
constexpr tV1Field kV1Binary0Filler[] = {{Own, 46, &R::Filler}};
// The parts are joined in the order their bytes stand in the record, so moving a part changes the
// file format. Own entries name no Data member; the tables give them a place, and UnpackBinary and
// PackBinary convert them.
constexpr auto kV1Binary0 =
    JoinFields(kV1Type, VL::kBinaryRun, VL::kBinary0Gap, VL::kBinaryCurrency, kV1Codes, kV1Binary0Filler);

// Binary, versions 1 and 2, up to the processing office. The record length
// is written, never taken back. The fields of this version's layout that a
// version-0 record lacks are cleared when one is read.
constexpr tV1Field kV1Binary1Lengths[] = {
    {UInt16, 2, &R::FormatVersion, &D::FormatVersion, "Format version"},
    {UInt16, 2, &R::FileRecordLength, &D::FileRecordLength, "File record length", WriteOnly},
};
constexpr tV1Field kV1Binary1Texts[] = {
    {Own, 4, &R::VL01Version},  // written without its dot
    {Own, 4, &R::VL02Version},
    {Text, 3, &R::UserID, &D::UserID, "", AsIs, Cleared},
    {Text, 10, &R::ProcessingOffice, &D::ProcessingOffice, "", AsIs, Cleared},
};
constexpr auto kV1Binary1Start =
    JoinFields(kV1Type, kV1Binary1Lengths, VL::kBinaryRun, VL::kBinaryCurrency, kV1Codes, kV1Binary1Texts);

// Version 1 goes on with the CF key, version 2 with the region.
constexpr tV1Field kV1Binary1End[] = {
    {Own, 9, &R::CFKey},  // packed
    {Own, 1, &R::ProcessingType},
    {Own, 8, &R::RegionAndCompanyKey},  // packed
    {Text, 8, &R::Region, &D::Region, "", AsIs, Cleared},
    {Own, 50, &R::Filler},
};
// The same five members at the same widths as version 1's table, 76 bytes in either order.
// UnpackBinary and PackBinary use this table for version 1 too, so a field added to one table must
// be added to the other.
constexpr tV1Field kV1Binary2End[] = {
    {Text, 8, &R::Region, &D::Region, "", AsIs, Cleared},
    {Own, 1, &R::ProcessingType},
    {Own, 9, &R::CFKey},
    {Own, 8, &R::RegionAndCompanyKey},
    {Own, 50, &R::Filler},
};

// Text, every version, up to the format version digit (written, not read).
constexpr tV1Field kV1TextStart[] = {
    {Own, 2, &R::RecordType},
    {Char, 1, &R::RunType, &D::RunType},
    {Jump, 51},
    {ZeroDigits, 8, &R::RunDate, &D::RunDate, "Run date"},
    {RightText, 9, &R::ReinsurerFEIN, &D::ReinsurerFEIN, "", Trimmed},
    {RightText, 9, &R::CompanyFEIN, &D::CompanyFEIN, "", Trimmed},
    {Text, 10, &R::TreatyCode, &D::TreatyCode, "", Trimmed},
    {Digits, 8, &R::ValuationDate, &D::ValuationDate, "Valuation date"},
    {RightText, 3, &R::CurrencyIdentifier, &D::CurrencyIdentifier},
    {Char, 1, &R::CurrencyScale, &D::CurrencyScale},
    {Text, 2, &R::CedingCompanyCode, &D::CedingCompanyCode},
    {Text, 2, &R::ReinsurerCode, &D::ReinsurerCode},
    {Digits, 1, &R::FormatVersion, &D::FormatVersion, "Format version", WriteOnly},
};

// Text, versions 0 and 1: the filler at 350.
constexpr tV1Field kV1Text1End[] = {
    {Jump, 350},
    {Own, 50, &R::Filler},
};

// Text, version 2: the run's and the company's texts, the filler at 351.
constexpr tV1Field kV1Text2End[] = {
    {Own, 4, &R::VL01Version},
    {Own, 4, &R::VL02Version},
    {Text, 3, &R::UserID, &D::UserID, "", AsIs, Cleared},
    {Text, 10, &R::ProcessingOffice, &D::ProcessingOffice, "", Trimmed, Cleared},
    {Text, 8, &R::Region, &D::Region, "", Trimmed, Cleared},
    {Own, 1, &R::ProcessingType},  // the business type letter
    {RightText, 12, &R::CFKey, &D::CFKey, "", AsIs, Cleared},
    {Text, 10, &R::RegionAndCompanyKey, &D::RegionAndCompanyKey, "", AsIs, Cleared},
    {Jump, 351},
    {Own, 50, &R::Filler},
};

// The texts that only the later layouts carry: a record whose layout lacks
// them (binary version 0, text versions 0 and 1) reads them as empty.
constexpr tV1Field kV1LaterTextsCleared[] = {
    {Text, 3, &R::UserID, &D::UserID, "", AsIs, Cleared},
    {Text, 10, &R::ProcessingOffice, &D::ProcessingOffice, "", AsIs, Cleared},
    {Text, 8, &R::Region, &D::Region, "", AsIs, Cleared},
    {Text, 12, &R::CFKey, &D::CFKey, "", AsIs, Cleared},
    {Text, 10, &R::RegionAndCompanyKey, &D::RegionAndCompanyKey, "", AsIs, Cleared},
};

}  // namespace

// ---- V1 ---------------------------------------------------------------------------

void tSOAV1Class::SetLayout() {
  // The version comes from the header's own data, so Data.FormatVersion must be set before this is
  // called.
  const uint16_t version = Data.FormatVersion;
  StartLayout(*this, version);
  C().Start();
  if (!IsText()) {
    LineEndRef = kNoField;
    if (version == 0) {
      // The version 0 filler is 4 bytes shorter than the others. The binary routines take its
      // width from FillerWidth, so it must agree with the table laid out below.
      FillerWidth = 46;
      LayOutFields<D>(C(), Ref, kV1Binary0);
    } else {
      FillerWidth = 50;
      LayOutFields<D>(C(), Ref, kV1Binary1Start);
      // Any version other than 0 and 1 gets the version 2 order.
      LayOutFields<D>(C(), Ref, version == 1 ? tV1Table(kV1Binary1End) : tV1Table(kV1Binary2End));
    }
  } else {
    FillerWidth = 50;
    LayOutFields<D>(C(), Ref, kV1TextStart);
    // The two tables differ in length, so both are turned into spans to give the conditional one
    // type.
    LayOutFields<D>(C(), Ref, version <= 1 ? tV1Table(kV1Text1End) : tV1Table(kV1Text2End));
    LayOutLineEnd();
  }
  LayoutLength = C().LayoutLength();
  // The header carries the length of its own layout. The table marks this field WriteOnly, so a
  // length found in a file doesn't replace the computed one.
  Data.FileRecordLength = LayoutLength;
}

// The cast isn't checked at run time, so the record must really be a tSOAV1Class. SetLayout must
// have run first: the positions come from Ref and the branch from LayoutVersion.
void tSOAV1Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV1Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  // The high bit marks the type byte in the file and is dropped here: 0x81 becomes 1.
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  if (t.LayoutVersion == 0) {
    ReadFields<kV1Binary0>(t, r, d);
    ReadFields<kV1LaterTextsCleared>(t, r, d);
  } else {
    ReadFields<kV1Binary1Start>(t, r, d);
    ReadFields<kV1Binary2End>(t, r, d);  // the same fields as version 1's, in another order
  }
  t.GetTextInto(r.VL01Version, 4, d.VL01Version);
  t.GetTextInto(r.VL02Version, 4, d.VL02Version);
  // A layout without this field, such as binary version 0, gives business type 3.
  d.ProcessingType = r.ProcessingType ? BusinessTypeOfBits(t.GetByte(r.ProcessingType)) : 3;
  // The tables only reserve these packed fields. The key is unpacked from 9 bytes and the region
  // and company text from 8; when the layout has no such field the text is cleared, so nothing
  // stays from a record read earlier.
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
  if (t.LayoutVersion == 0) {
    WriteFields<kV1Binary0>(t, r, d);
  } else {
    WriteFields<kV1Binary1Start>(t, r, d);
    WriteFields<kV1Binary2End>(t, r, d);
  }
  t.PutText(r.VL01Version, VersionWithoutDot(d.VL01Version), 4);
  t.PutText(r.VL02Version, VersionWithoutDot(d.VL02Version), 4);
  // The number goes through its letter to reach the stored code; BusinessTypeOfBits turns that
  // code back into the number in UnpackBinary.
  t.PutByte(r.ProcessingType, BusinessTypeCode(BusinessTypeLetter(d.ProcessingType)), "Processing type");
  // PackCFKey is given just the destination, so Data.CFKey plays no part in the bytes written
  // here.
  if (char* p = t.Field(r.CFKey, 9)) PackCFKey(reinterpret_cast<uint8_t*>(p));  // the CF record in use
  // Width brings the text to exactly 10 characters before it is packed into 8 bytes.
  if (char* p = t.Field(r.RegionAndCompanyKey, 8)) PackText10(Width(d.RegionAndCompanyKey, 10), p);
  t.PutTextHeld(r.Filler, d.Filler, t.FillerWidth);
}

void tSOAV1Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV1Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  ReadFields<kV1TextStart>(t, r, d);
  if (t.LayoutVersion <= 1) {
    ReadFields<kV1LaterTextsCleared>(t, r, d);
  } else {
    ReadFields<kV1Text2End>(t, r, d);
  }
  t.GetTrimmedTextInto(r.VL01Version, 4, d.VL01Version);
  t.GetTrimmedTextInto(r.VL02Version, 4, d.VL02Version);
  // The text form stores a letter, so it is first turned into the binary form's code and then into
  // the number. Without the field the type is 3, as in UnpackBinary.
  d.ProcessingType =
      r.ProcessingType ? BusinessTypeOfBits(BusinessTypeCode(t.GetChar(r.ProcessingType, ' '))) : 3;
  t.GetTrimmedTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
}

void tSOAV1Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV1Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  WriteFields<kV1TextStart>(t, r, d);
  // Versions 0 and 1 have no place for these texts; UnpackText clears them for those versions.
  if (t.LayoutVersion > 1) WriteFields<kV1Text2End>(t, r, d);
  t.PutText(r.VL01Version, VersionWithoutDot(d.VL01Version), 4);
  t.PutText(r.VL02Version, VersionWithoutDot(d.VL02Version), 4);
  t.PutChar(r.ProcessingType, BusinessTypeLetter(d.ProcessingType));
  t.PutText(r.Filler, d.Filler, 50);
  // The line end belongs to the text form alone; the binary layout sets LineEndRef to kNoField.
  t.PutLineEnd();
}

// Fills the header from the current run, company and CF record. FormatVersion set here decides the
// layout, so SetLayout has to follow for the positions to match; it also supplies
// FileRecordLength, which isn't set here.
void tSOAV1Class::ProcessData() {
  ShowProcedureName("V1 ProcessData");
  auto& d = Data;
  const tN7VLClass& vl = N7VL;
  d.RecordType = 0x81;
  d.FormatVersion = tN7SOAVLClass::NewFileVersion();
  d.RunType = vl.TaxRun ? 'T' : 'S';
  // Builds the date as one number, year first: 2024, 3 and 5 give 20240305.
  d.RunDate = ProgramInfo.RunYear * 10000 + ProgramInfo.RunMonth * 100 + ProgramInfo.RunDay;
  d.ValuationDate = vl.R1.ValuationDate;
  d.CompanyFEIN = TrimBoth(vl.R1.CompanyFEIN);
  // The company record's text loses its first "-" (in the company file
  // object's working copy).
  std::string& fein = CO.Values.Text1208;
  // The dash has to go before the cut to 9 characters: "12-3456789" becomes "123456789", while
  // with the dash kept the last digit would be lost. As fein is a reference, the erase changes
  // CO.Values.Text1208 itself.
  const size_t dash = fein.find('-');
  if (dash != std::string::npos) fein.erase(dash, 1);
  d.ReinsurerFEIN = FirstChars(TrimBoth(fein), 9);
  d.TreatyCode = FirstChars(vl.R4.TreatyCode, 10);
  d.CurrencyIdentifier = FirstChars(vl.R2.CurrencyIdentifier, 3);
  d.CurrencyScale = vl.R1.CurrencyScale;
  d.CedingCompanyCode = FirstChars(CompanyCode, 2);
  d.ReinsurerCode = CO.Values.CodeText();
  d.VL01Version = vl.R1.VL01Version;
  // Program VTVL02 stamps its own version here; other programs pass on the one held in the
  // valuation data.
  d.VL02Version = UpperAscii(TrimBoth(ProgramInfo.ProgramCode)) == "VTVL02" ? ProgramInfo.Version : vl.R1.VL02Version;
  d.UserID = FirstChars(vl.R1.UserID, 3);
  d.ProcessingOffice = FirstChars(CF.Calc.ConvertedPrefix, 10);
  d.Region = Width(CF.Calc.DirectoryCode, 8);
  d.ProcessingType = CF.Calc.BusinessType;
  // The global CFKey wins when it is set; otherwise the key of the calculated CF record is used.
  d.CFKey = Width(CFKey.empty() ? CF.Calc.Key : CFKey, 12);
  // Eight characters of region and two of company code make the 10-character key, so both members
  // must be filled before this line.
  d.RegionAndCompanyKey = PadRight(d.Region, 8) + d.CedingCompanyCode;
  // The statement header template with its first "??" replaced by the company code.
  std::string header = CF.Calc.StatementHeader;
  const size_t marks = header.find("??");
  if (marks != std::string::npos) header.replace(marks, 2, CompanyCode);
  CF.Used.Text[kCFUsedStatementHeader] = header;
  SOAOptions.StatementHeader = header;
  // The header is stored in CF.Used and SOAOptions even when blank, but a blank one leaves the
  // filler as it was.
  if (!TrimBoth(header).empty()) d.Filler = FirstChars(header, 50);
}
