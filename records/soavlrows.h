// Rows that the valuation header (V1) and trailer (V9) tables share: the
// run, the valuation date and the treaty as the binary layouts hold them,
// and the currency.
#pragma once
#include "records/soafieldtable.h"

template <class tRecord>
struct tValuationRows {
  using D = decltype(tRecord::Data);
  using R = decltype(tRecord::Ref);
  using enum tFieldForm;
  using enum tReadRule;

  // Binary: the run type and date, the valuation date and the treaty.
  static constexpr tFieldOf<tRecord> kBinaryRun[] = {
      {Char, 1, &R::RunType, &D::RunType},
      {Int32, 4, &R::RunDate, &D::RunDate, "Run date"},
      {Int32, 4, &R::ValuationDate, &D::ValuationDate, "Valuation date"},
      {Text, 9, &R::ReinsurerFEIN, &D::ReinsurerFEIN, "", Trimmed},
      {Text, 9, &R::CompanyFEIN, &D::CompanyFEIN, "", Trimmed},
      {Text, 10, &R::TreatyCode, &D::TreatyCode, "", Trimmed},
  };
  // Binary version 0: positions 39-46 hold no field.
  static constexpr tFieldOf<tRecord> kBinary0Gap[] = {{Jump, 47}};
  static constexpr tFieldOf<tRecord> kBinaryCurrency[] = {
      {Text, 3, &R::CurrencyIdentifier, &D::CurrencyIdentifier},
      {Char, 1, &R::CurrencyScale, &D::CurrencyScale},
  };
};
