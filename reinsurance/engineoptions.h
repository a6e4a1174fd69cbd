// The company options of the transaction engine, one table for all of them.
//
// A company sets each option in one place: a flag of its configuration
// record (W.B: bit B of the flag word at offset W, as the record decodes
// it), a bit of a stored flag word the record does not decode, or a key of
// the company's ENGINE.CNF (reinsurance/enginecnf.h). Each row says where
// the option is kept, the form of its value (YES or NO, a whole number in a
// range, a text), its value when nothing is set and which switches of the
// engine it sets. docs/engine.md lists the table; vtmkcompany's
// "option KEY = VALUE" sets any row.
//
// The rows kept in the configuration record are applied whenever a
// configuration is chosen (the loader registered with AddCFOptionsLoader);
// the ENGINE.CNF rows when that file is read (ReadEngineSettings), which
// first gives every one of them its default.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct tEngineSteps;

// The switches of the configuration record read through EngineOptions.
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

struct tEngineOptions {
  std::array<bool, kEngineRoleCount> On{};
  bool operator[](tEngineRole r) const { return On[static_cast<size_t>(r)]; }
  void Set(tEngineRole r, bool on) { On[static_cast<size_t>(r)] = on; }
};

// Where a company keeps an option.
enum class tOptionPlace : uint8_t {
  ConfigurationFlag,  // flag Word.Bit of the configuration record, as decoded
  ConfigurationBit,   // bit Bit of the stored word at Word (not decoded as a flag)
  EngineCnf,          // the key of the company's ENGINE.CNF
};

// The form of an option's value as ENGINE.CNF (and vtmkcompany) write it.
enum class tOptionForm : uint8_t {
  Switch,  // YES or NO (any case)
  Number,  // a whole number from Low to High
  Text,    // up to High characters, kept as written
};

struct tOptionValue {
  bool On = false;
  int32_t Number = 0;
  std::string Text;
};

// Sets the switches a row sets, in `steps`, from the row's value.
using tApplyOption = void (*)(tEngineSteps& steps, const tOptionValue& value);

struct tEngineOption {
  const char* Key;   // the ENGINE.CNF key (at most 17 characters); names every row
  const char* Role;  // what the option does, as docs/engine.md lists it
  tOptionPlace Place;
  uint16_t Word;     // the configuration places: the word's offset and the bit
  uint8_t Bit;
  bool OnWhenClear;  // a configuration bit that turns the option on when clear
  tOptionForm Form;
  int32_t Low, High;
  const char* Default;  // the value when the company sets nothing
  // Sets the engine's switches in the run's steps' state from the value;
  // none for an option that the files read straight from the configuration
  // record.
  tApplyOption Apply;
};

// The whole table, configuration rows first, keys unique.
const std::vector<tEngineOption>& EngineOptionTable();
// The row of a key (blanks around it and case do not count); none when unknown.
const tEngineOption* FindEngineOption(const std::string& key);
// "configuration flag 52.1", "configuration word 73 bit 12" or "ENGINE.CNF".
std::string OptionPlaceText(const tEngineOption& option);

// Reads `text` in the option's form. False with `error` naming the key and
// the form expected when it is not one.
bool ParseOptionValue(const tEngineOption& option, const std::string& text, tOptionValue& value,
                      std::string& error);

// The configuration rows from the configuration record in hand (CF): reads
// CF, changes the switches of `steps` the rows set.
void LoadEngineOptionsFromCF(tEngineSteps& steps);
// Every ENGINE.CNF row takes its default: changes the switches of `steps`
// the rows set.
void ApplyEngineCnfDefaults(tEngineSteps& steps);
// An ENGINE.CNF line: the row's switches in `steps` take the value. False
// with `error` for a malformed value or a key the configuration record
// keeps (`steps` unchanged).
bool ApplyEngineCnfOption(tEngineSteps& steps, const tEngineOption& option, const std::string& text,
                          std::string& error);
