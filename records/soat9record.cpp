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
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soatxlayout.h"

using namespace soatxlayout;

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
