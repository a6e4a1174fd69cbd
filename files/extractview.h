// The values of the extract record in hand that the in-force lists, the
// status tests and the policy date routines read. The extract object lives
// above this folder; it fills this view (through the refresh hook, or by
// writing ExtractView directly) and takes back the change date that
// SetChangeDate settles.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/fieldcodecs.h"

struct tExtractView {
  // The policy number's width in the extract key (the in-force key builders
  // blank the key text from two characters past it).
  uint8_t PolicyNumberWidth = 20;
  std::string PolicyNumber;  // the extract's policy key (25 characters at most)
  tKeySuffix KeyParts;       // KeyByte12 the policy sequence, KeyByte13 the insured number
  // The decoded status record: [0] the status, [1] the transaction code
  // (sub-status), [2..9] flag bytes.
  tFlagGroup Status{};
  int32_t ChangeDate = 0;  // CH
  int32_t PaidToDate = 0;  // PA
  int32_t PolicyDate = 0;  // PO????D
  std::string PlanCode;    // PL, 10 characters
  // The action letters as they stand in the record buffer (the engine may
  // overwrite the first one); a letter whose field the layout does not
  // define makes every test on it false.
  bool ActionDefined = false;
  char ActionLetter = ' ';
  bool SecondActionDefined = false;
  char SecondActionLetter = ' ';
  char SecondActionDecoded = ' ';  // the decoded second letter
  // The three values a PO node's extract block takes when its record is read.
  std::array<int32_t, 3> POBlockValues{};

  uint8_t TransactionCode() const { return Status[1]; }
};

// The view the lower folders read. Tests and programs without an extract
// may fill it directly.
extern tExtractView ExtractView;

// What a refresh fills: the whole view; only the policy number's width
// (read for every in-force key made, where nothing else of the view is); or
// the values without the texts (the policy number, the key parts and the
// plan code keep what the last whole refresh put there), for the many
// readers of the status, the dates, the action letters and the ages alone.
enum class tExtractViewPart : uint8_t { Whole, PolicyNumberWidth, Values };

// Set by the extract object's unit: refreshes `part` of ExtractView from the
// extract record in hand. Called before every read of the view.
extern void (*ExtractViewRefresh)(tExtractView& view, tExtractViewPart part);
// Set by the extract object's unit: stores a change date into the
// extract's decoded values (SetChangeDate settles the CH date).
extern void (*ExtractChangeDateStore)(int32_t date);

// ExtractView after the refresh hook has run.
const tExtractView& CurrentExtract();
// ExtractView after the refresh hook has run for its values: its status,
// dates, action letters and ages are the record's; its texts are read
// through CurrentExtract only.
const tExtractView& CurrentExtractValues();
// ExtractView's policy number width after the refresh hook has run for it.
uint8_t CurrentPolicyNumberWidth();
