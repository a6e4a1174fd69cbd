// The V9 valuation trailer: its layouts and both encodings.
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
