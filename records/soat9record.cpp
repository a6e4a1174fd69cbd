// The T9 trailer: its layouts, both encodings and the statement totals.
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

// ---- The trailer's tables -------------------------------------------------------
using tT9Field = tFieldOf<tSOAT9Class>;
using D = tSOAT9Fields;
using R = decltype(tSOAT9Class::Ref);
using namespace fieldtable;

// The type byte has a table of its own because version 0 puts a jump between it and the totals.
constexpr tT9Field kT9BinaryType[] = {{Byte, 1, &R::RecordType, &D::RecordType, "Record type"}};
// Binary, every version: the record count and the totals.
constexpr tT9Field kT9BinaryTotals[] = {
    {Int32, 4, &R::RecordCount, &D::RecordCount, "Record Count"},
    {Real48, 6, &R::FinalReinsPremTotal, &D::FinalReinsPremTotal, "Final Reins Prem Total"},
    {Real48, 6, &R::OtherTotAmts1, &D::OtherTotAmts1, "Other Tot Amts 1"},
    {Real48, 6, &R::OtherTotAmts2, &D::OtherTotAmts2, "Other Tot Amts 2"},
    {Real48, 6, &R::OtherTotAmts3, &D::OtherTotAmts3, "Other Tot Amts 3"},
    {Real48, 6, &R::FinalReinsTotalAmtDue, &D::FinalReinsTotalAmtDue, "Final Reins Total Amt Due"},
};

// Binary, version 0: the counts stand at 102 and there is no filler.
constexpr tT9Field kT9Binary0Gap[] = {{Jump, 102}};
// A count of 4 bytes and five totals of 6 make 34, so from position 102 this layout ends at 135,
// inside the 150-byte record of version 0.
constexpr auto kT9Binary0 = JoinFields(kT9BinaryType, kT9Binary0Gap, kT9BinaryTotals);

// Binary, versions 1 and 2: the filler follows the totals.
constexpr tT9Field kT9Binary1Filler[] = {
    {Text, 50, &R::ReinsuranceFiller, &D::ReinsuranceFiller, "", TrimmedBlanked},
};
// Type 1, totals 34 and filler 50 add up to 85 bytes. The fields adjoin, so changing one width
// moves those behind it.
constexpr auto kT9Binary1 = JoinFields(kT9BinaryType, kT9BinaryTotals, kT9Binary1Filler);

// Text, every version. The header's fields are repeated from the header
// record when written and not read back; the totals are whole cents.
constexpr tT9Field kT9Text[] = {
    {Own, 2, &R::RecordType},
    {Jump, 51},
    {ZeroDigits, 8, &R::RunDate, &D::RunDate, "Run Date", WriteOnly},
    {RightText, 9, &R::ReinsFEIN, &D::ReinsFEIN, "", WriteOnly},
    {RightText, 9, &R::CompanyFEIN, &D::CompanyFEIN, "", WriteOnly},
    {RightText, 10, &R::TreatyCode, &D::TreatyCode, "", WriteOnly},
    {Digits, 8, &R::BeginningDate, &D::BeginningDate, "Beginning Date", WriteOnly},
    {Digits, 8, &R::EndingDate, &D::EndingDate, "Ending Date", WriteOnly},
    {RightText, 3, &R::CurrencyIdentifier, &D::CurrencyIdentifier, "", WriteOnly},
    {Char, 1, &R::CurrencyScale, &D::CurrencyScale, "", WriteOnly},
    {Digits, 7, &R::RecordCount, &D::RecordCount, "Record Count"},
    {Cents, 17, &R::FinalReinsPremTotal, &D::FinalReinsPremTotal, "Final Reins Prem Total"},
    {Cents, 17, &R::OtherTotAmts1, &D::OtherTotAmts1, "Other Tot Amts 1"},
    {Cents, 17, &R::OtherTotAmts2, &D::OtherTotAmts2, "Other Tot Amts 2"},
    {Cents, 17, &R::OtherTotAmts3, &D::OtherTotAmts3, "Other Tot Amts 3"},
    {Cents, 17, &R::FinalReinsTotalAmtDue, &D::FinalReinsTotalAmtDue, "Final Reins Total Amt Due"},
    {Jump, 451},
    {Text, 50, &R::ReinsuranceFiller, &D::ReinsuranceFiller, "", Blanked},
};

}  // namespace

// ---- T9 ----------------------------------------------------------------------------

void tSOAT9Class::SetLayout(uint16_t version) {
  StartLayout(*this, version);
  C().Start();
  if (!IsText()) {
    if (version == 0) {
      LayOutFields<tSOAT9Fields>(C(), Ref, kT9Binary0);
    } else {
      LayOutFields<tSOAT9Fields>(C(), Ref, kT9Binary1);
    }
  } else {
    // The version plays no part in choosing the text table. Jump positions count from 1: 50
    // characters from 451 end at 500, the length of a text line.
    LayOutFields<tSOAT9Fields>(C(), Ref, kT9Text);
  }
  LayoutLength = C().LayoutLength();
}

// The binary trailer does not carry these fields, so they come from the owning container's T1,
// which must be decoded first. Without an Owner, Data stays as it is.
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

// Must run after the T3 is written, because WriteRecord counts that T3 in RecordsSinceLastT3.
// SOATXSource must still hold the amounts of the same policy, as two totals are taken from there
// and not from the T3.
void tSOAT9Class::AddPolicyToGrandTotals(const tSOAT3Fields& t3) {
  ShowProcedureName("SOAT9 AddPolicyToGrandTotals");
  auto& d = Data;
  // Widening the first term makes the whole sum 64-bit. Premiums of 10000 and 2000, allowances of
  // 1500 and 300 and a fee of 500 give 10700 cents, which adds 107.00.
  const int64_t cents = int64_t{t3.ModalGrossStandardPremium} + t3.ModalGrossSubstandardPremium +
                        t3.ModalGrossFlatExtraPremium - t3.ModalStandardAllowance - t3.ModalSubstandardAllowance -
                        t3.ModalFlatExtraAllowance + t3.ReinsurancePolicyFee;
  d.FinalReinsPremTotal += static_cast<double>(cents) / 100.0;
  // From a count of 10, a T2 and its first T3 give 12, and a second T3 gives 13. A sum above
  // INT32_MAX is reported and the old count kept.
  const int64_t count = int64_t{d.RecordCount} + RecordsSinceLastT3;
  if (count > INT32_MAX) {
    ReportUnfit("Record Count", std::to_string(count), 4);
  } else {
    d.RecordCount = static_cast<int32_t>(count);
  }
  RecordsSinceLastT3 = 0;
  d.OtherTotAmts1 -= SOATXSource.Amount8 / 100.0;
  d.OtherTotAmts2 -= SOATXSource.Amount11 / 100.0;
  // Rebuilt from its parts each time, so it also takes in OtherTotAmts3, which this method leaves
  // unchanged.
  d.FinalReinsTotalAmtDue = d.FinalReinsPremTotal + d.OtherTotAmts1 + d.OtherTotAmts2 + d.OtherTotAmts3;
}

// The record must really be a T9, as the cast is unchecked. The header fields are filled from T1
// after the stored ones are read.
void tSOAT9Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT9Class&>(record);
  ReadFieldsOfVersion<kT9Binary0, kT9Binary1>(t);
  t.CopyHeaderFromT1();
}

void tSOAT9Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT9Class&>(record);
  WriteFieldsOfVersion<kT9Binary0, kT9Binary1>(t);
}

void tSOAT9Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT9Class&>(record);
  t.Data.RecordType = t.GetTextType(t.Ref.RecordType);
  ReadFields<kT9Text>(t, t.Ref, t.Data);
}

void tSOAT9Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT9Class&>(record);
  // The table marks the type as Own, so it is put separately here, just as UnpackText fetches it
  // separately.
  t.PutTextType(t.Ref.RecordType, t.Data.RecordType);
  WriteFields<kT9Text>(t, t.Ref, t.Data);
  t.PutLineEnd();
}
