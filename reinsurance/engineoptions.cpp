// The role -> flag table of the engine's configuration switches.
#include "reinsurance/engineoptions.h"

#include "files/cfrecord.h"

tEngineOptions EngineOptions;

const std::array<tEngineOptionBit, kEngineRoleCount>& EngineOptionTable() {
  using R = tEngineRole;
  static const std::array<tEngineOptionBit, kEngineRoleCount> table = {{
      {R::ProcessFutureDated, "process policies dated after the processing date", 52, 1},
      {R::RefreshEveryN, "refresh the run window every n records", 52, 5},
      {R::SkipSequenceCheck, "skip the insured-sequence check", 52, 6},
      {R::CededTotal, "ceded-total check", 52, 8},
      {R::DeriveBirthDate, "derive a missing birth date", 52, 9},
      {R::ConvertBenefitMonths, "convert benefit months to years", 52, 10},
      {R::DateChangesFromInitial, "date changes from the initial date", 52, 11},
      {R::KeepUserCodes, "keep the records' user codes", 52, 14},
      {R::KeepOptionBCashValue, "keep option-B cash values", 54, 2},
      {R::NoTrailerExtension, "no trailer extension", 73, 1},
      {R::NoReinsurerTrailerCopy, "no copy of trailer amounts to other reinsurers", 73, 12},
  }};
  return table;
}

void LoadEngineOptionsFromCF() {
  for (const tEngineOptionBit& row : EngineOptionTable()) EngineOptions.Set(row.Role, CF.Calc.Flag(row.Word, row.Bit));
}

void RegisterEngineOptionsLoader() { AddCFOptionsLoader(LoadEngineOptionsFromCF); }
