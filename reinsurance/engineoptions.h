// The configuration switches the transaction engine reads, by role. The
// configuration record keeps them as bits of its flag words (W.B: bit B of
// the word at offset W); which bit plays which role is fixed once, in the
// table below, and nowhere else. A loader registered with the configuration
// record (AddCFOptionsLoader) copies them into EngineOptions whenever a
// configuration is chosen; the engine reads only EngineOptions.
//
// docs/formats.md lists the table; vtmkcompany's "flag W.B 1" sets a role.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

enum class tEngineRole : uint8_t {
  ProcessFutureDated,       // process policies dated after the processing date
  RefreshEveryN,            // refresh the run window every n records
  SkipSequenceCheck,        // skip the insured-sequence check of new business
  CededTotal,               // ceded-total check: the extract's reinsurer code is the company's
  DeriveBirthDate,          // a missing birth date is derived from the policy date and age
  ConvertBenefitMonths,     // benefit periods of 64 months or more become years
  DateChangesFromInitial,   // change dates before the company's initial date move to it
  KeepUserCodes,            // rewritten in-force records keep their own user codes
  KeepOptionBCashValue,     // option-B cash values are kept as cash values
  NoTrailerExtension,       // trailer schedules that end early are not extended
  NoReinsurerTrailerCopy,   // other reinsurers do not take a coverage's trailer amounts
  Count
};
inline constexpr int kEngineRoleCount = static_cast<int>(tEngineRole::Count);

struct tEngineOptionBit {
  tEngineRole Role;
  const char* Name;  // the role as docs/formats.md lists it
  uint16_t Word;     // offset of the flag word in the configuration record
  uint8_t Bit;
};

// The whole table, one row per role, in role order.
const std::array<tEngineOptionBit, kEngineRoleCount>& EngineOptionTable();

struct tEngineOptions {
  std::array<bool, kEngineRoleCount> On{};
  bool operator[](tEngineRole r) const { return On[static_cast<size_t>(r)]; }
  void Set(tEngineRole r, bool on) { On[static_cast<size_t>(r)] = on; }
};
extern tEngineOptions EngineOptions;

// EngineOptions := the roles' flags of the configuration record in hand.
void LoadEngineOptionsFromCF();
// Registers LoadEngineOptionsFromCF with the configuration record (once).
void RegisterEngineOptionsLoader();
