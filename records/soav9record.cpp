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
#include "records/soavlrows.h"

using namespace soavllayout;

namespace {

// ---- The valuation trailer's tables ------------------------------------------------
using tV9Field = tFieldOf<tSOAV9Class>;
using D = tSOAV9Fields;
using R = decltype(tSOAV9Class::Ref);
using VL = tValuationRows<tSOAV9Class>;
using namespace fieldtable;

// Own entries name a Ref but no Data member: the table gives them their place in the record, and
// the pack and unpack methods below move their content by hand.
constexpr tV9Field kV9Type[] = {{Own, 1, &R::RecordType}};  // type byte with the high bit
constexpr tV9Field kV9Count[] = {{Int32, 4, &R::RecordCount, &D::RecordCount, "Record count"}};
constexpr tV9Field kV9Filler46[] = {{Own, 46, &R::Filler}};
constexpr tV9Field kV9Filler50[] = {{Own, 50, &R::Filler}};

// Binary, version 0: the count follows the filler.
constexpr auto kV9Binary0 =
    JoinFields(kV9Type, VL::kBinaryRun, VL::kBinary0Gap, VL::kBinaryCurrency, kV9Filler46, kV9Count);

// Binary, versions 1 and later: the valuation date after the treaty.
constexpr tV9Field kV9Binary1Run[] = {
    {Char, 1, &R::RunType, &D::RunType},
    {Int32, 4, &R::RunDate, &D::RunDate, "Run date"},
    {Text, 9, &R::ReinsurerFEIN, &D::ReinsurerFEIN, "", Trimmed},
    {Text, 9, &R::CompanyFEIN, &D::CompanyFEIN, "", Trimmed},
    {Text, 10, &R::TreatyCode, &D::TreatyCode, "", Trimmed},
    {Int32, 4, &R::ValuationDate, &D::ValuationDate, "Valuation date"},
};
// Version 1: the count follows the filler; version 2 and later: it comes before.
constexpr auto kV9Binary1 = JoinFields(kV9Type, kV9Binary1Run, VL::kBinaryCurrency, kV9Filler50, kV9Count);
// Version 2 has the same fields and widths as version 1, so the length is equal, but the count
// lies 50 bytes earlier. Reading one with the other's table would take the count from filler
// bytes.
constexpr auto kV9Binary2 = JoinFields(kV9Type, kV9Binary1Run, VL::kBinaryCurrency, kV9Count, kV9Filler50);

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
  StartLayout(*this, version);
  C().Start();
  if (!IsText()) {
    // The container lays out the same object again when the encoding changes, so a line end place
    // left by a text layout has to be cleared here.
    LineEndRef = kNoField;
    // Must equal the width of the filler entry in the table chosen below, because PackBinary
    // writes this many characters.
    FillerWidth = version == 0 ? 46 : 50;
    if (version == 0) {
      LayOutFields<D>(C(), Ref, kV9Binary0);
    } else if (version == 1) {
      LayOutFields<D>(C(), Ref, kV9Binary1);
    } else {
      LayOutFields<D>(C(), Ref, kV9Binary2);
    }
  } else {
    FillerWidth = 50;
    LayOutFields<D>(C(), Ref, kV9Text);
    LayOutLineEnd();
  }
  // Taken after the last field and, in text, after the line end, so that it covers them. The
  // container uses the longest of its four records' lengths for a new file.
  LayoutLength = C().LayoutLength();
}

void tSOAV9Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  // Clears the high bit, so a stored 0x89 becomes 9 in Data.
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  // The tables stand in version order, 0, 1, then 2 and later, and must agree with the choice in
  // SetLayout, which set the offsets in Ref.
  ReadFieldsOfVersion<kV9Binary0, kV9Binary1, kV9Binary2>(t);
  // The filler is read in 46 characters whatever its width.
  t.GetTrimmedTextInto(r.Filler, 46, d.Filler);
  BlankSpecialChars(d.Filler, 46);
}

// Copies Data into the image at the offsets in Ref, so SetLayout must have run first. The cast is
// unchecked: record must be a tSOAV9Class.
void tSOAV9Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTypeByte(r.RecordType, d.RecordType);
  WriteFieldsOfVersion<kV9Binary0, kV9Binary1, kV9Binary2>(t);
  // The filler takes its own field only: in versions 0 and 1 the record count follows it.
  t.PutText(r.Filler, d.Filler, t.FillerWidth);
}

void tSOAV9Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV9Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  // One table serves all text versions, so nothing is chosen by version here and the filler width
  // can be the constant 50.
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
