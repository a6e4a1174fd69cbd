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
#include "records/soafieldtable.h"
#include "records/soafile.h"
#include "records/soavl.h"
#include "records/soavllayout.h"

using namespace soavllayout;

namespace {

// ---- The valuation trailer's tables ------------------------------------------------
using tV9Refs = decltype(tSOAV9Class::Ref);
using tV9Field = tRecordField<tSOAV9Fields, tV9Refs>;
using D = tSOAV9Fields;
using R = tV9Refs;
using enum tFieldForm;
using enum tReadRule;

// Binary, version 0: positions 39-46 hold no field; the count follows the filler.
constexpr tV9Field kV9Binary0[] = {
    {Own, 1, &R::RecordType},  // type byte with the high bit
    {Char, 1, &R::RunType, &D::RunType},
    {Int32, 4, &R::RunDate, &D::RunDate, "Run date"},
    {Int32, 4, &R::ValuationDate, &D::ValuationDate, "Valuation date"},
    {Text, 9, &R::ReinsurerFEIN, &D::ReinsurerFEIN, "", Trimmed},
    {Text, 9, &R::CompanyFEIN, &D::CompanyFEIN, "", Trimmed},
    {Text, 10, &R::TreatyCode, &D::TreatyCode, "", Trimmed},
    {Jump, 47},
    {Text, 3, &R::CurrencyIdentifier, &D::CurrencyIdentifier},
    {Char, 1, &R::CurrencyScale, &D::CurrencyScale},
    {Own, 46, &R::Filler},
    {Int32, 4, &R::RecordCount, &D::RecordCount, "Record count"},
};

// Binary, version 1: the valuation date after the treaty; the count follows the filler.
constexpr tV9Field kV9Binary1[] = {
    {Own, 1, &R::RecordType},
    {Char, 1, &R::RunType, &D::RunType},
    {Int32, 4, &R::RunDate, &D::RunDate, "Run date"},
    {Text, 9, &R::ReinsurerFEIN, &D::ReinsurerFEIN, "", Trimmed},
    {Text, 9, &R::CompanyFEIN, &D::CompanyFEIN, "", Trimmed},
    {Text, 10, &R::TreatyCode, &D::TreatyCode, "", Trimmed},
    {Int32, 4, &R::ValuationDate, &D::ValuationDate, "Valuation date"},
    {Text, 3, &R::CurrencyIdentifier, &D::CurrencyIdentifier},
    {Char, 1, &R::CurrencyScale, &D::CurrencyScale},
    {Own, 50, &R::Filler},
    {Int32, 4, &R::RecordCount, &D::RecordCount, "Record count"},
};

// Binary, version 2 and later: the count before the filler.
constexpr tV9Field kV9Binary2[] = {
    {Own, 1, &R::RecordType},
    {Char, 1, &R::RunType, &D::RunType},
    {Int32, 4, &R::RunDate, &D::RunDate, "Run date"},
    {Text, 9, &R::ReinsurerFEIN, &D::ReinsurerFEIN, "", Trimmed},
    {Text, 9, &R::CompanyFEIN, &D::CompanyFEIN, "", Trimmed},
    {Text, 10, &R::TreatyCode, &D::TreatyCode, "", Trimmed},
    {Int32, 4, &R::ValuationDate, &D::ValuationDate, "Valuation date"},
    {Text, 3, &R::CurrencyIdentifier, &D::CurrencyIdentifier},
    {Char, 1, &R::CurrencyScale, &D::CurrencyScale},
    {Int32, 4, &R::RecordCount, &D::RecordCount, "Record count"},
    {Own, 50, &R::Filler},
};

// Text, every version; the line end follows the filler.
constexpr tV9Field kV9Text[] = {
    {Own, 2, &R::RecordType},
    {Char, 1, &R::RunType, &D::RunType},
    {Jump, 51},
    {ZeroDigits, 8, &R::RunDate, &D::RunDate, "Run date"},
    {Text, 9, &R::ReinsurerFEIN, &D::ReinsurerFEIN},
    {RightText, 9, &R::CompanyFEIN, &D::CompanyFEIN},
    {RightText, 10, &R::TreatyCode, &D::TreatyCode},
    {Digits, 8, &R::ValuationDate, &D::ValuationDate, "Valuation date"},
    {Text, 3, &R::CurrencyIdentifier, &D::CurrencyIdentifier},
    {Char, 1, &R::CurrencyScale, &D::CurrencyScale},
    {Digits, 7, &R::RecordCount, &D::RecordCount, "Record count"},
    {Jump, 351},
    {Own, 50, &R::Filler},
};

}  // namespace

// ---- V9 ---------------------------------------------------------------------------

void tSOAV9Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    LineEndRef = kNoField;
    FillerWidth = version == 0 ? 46 : 50;
    if (version == 0) {
      LayOutFields<D>(C(), Ref, kV9Binary0);
    } else if (version == 1) {
      LayOutFields<D>(C(), Ref, kV9Binary1);
    } else {
      LayOutFields<D>(C(), Ref, kV9Binary2);
    }
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
    FillerWidth = 50;
    LayOutFields<D>(C(), Ref, kV9Text);
    LayOutLineEnd();
  }
  LayoutLength = C().LayoutLength();
}

void tSOAV9Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  if (t.LayoutVersion == 0) {
    ReadFields<kV9Binary0>(t, r, d);
  } else if (t.LayoutVersion == 1) {
    ReadFields<kV9Binary1>(t, r, d);
  } else {
    ReadFields<kV9Binary2>(t, r, d);
  }
  // The filler is read in 46 characters whatever its width.
  t.GetTrimmedTextInto(r.Filler, 46, d.Filler);
  BlankSpecialChars(d.Filler, 46);
}

void tSOAV9Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTypeByte(r.RecordType, d.RecordType);
  if (t.LayoutVersion == 0) {
    WriteFields<kV9Binary0>(t, r, d);
  } else if (t.LayoutVersion == 1) {
    WriteFields<kV9Binary1>(t, r, d);
  } else {
    WriteFields<kV9Binary2>(t, r, d);
  }
  // The filler takes its own field only: in versions 0 and 1 the record count follows it.
  t.PutText(r.Filler, d.Filler, t.FillerWidth);
}

void tSOAV9Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  ReadFields<kV9Text>(t, r, d);
  t.GetTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
}

void tSOAV9Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  WriteFields<kV9Text>(t, r, d);
  t.PutText(r.Filler, d.Filler, 50);
  t.PutLineEnd();
}
