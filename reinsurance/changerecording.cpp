// The three recording operations of the change checks.
#include "reinsurance/changerecording.h"

#include <stdexcept>

#include "core/errorobject.h"
#include "core/messages.h"
#include "records/extract.h"
#include "reinsurance/enginerun.h"

// Turns a difference found by a check into a message, a two-letter code in the caller's variable
// and a mask bit. RecordChange marks the global ChangeMask, RecordStatusChange the mask held in
// the policy. Both test the bit before anything else, so a rejected one leaves no trace.
void StoreXtrCessionType(char letter) { Xtr.V.OriginCode = letter; }

std::string ChangeCode(int bit) {
  if (bit < 0 || bit > 31) return "";
  // Bit 3 starts at character 6 of the table and gives "NS".
  return std::string(kChangeCodeTable + 2 * bit, 2);
}

void RecordChange(uint16_t number, const std::string& text, const std::array<char, 2>& code,
                  std::array<char, 2>& target, int bit) {
  if (bit < 0 || bit > 30) throw std::out_of_range("RecordChange: bit " + std::to_string(bit));
  ErrorObject.WriteLine('M', 0, number, 0, text, nullptr);
  target = code;
  ChangeMask |= int64_t{1} << bit;
}

void RecordStatusChange(tPolicyInHand& p, uint16_t number, const std::string& text, uint8_t level,
                        const std::string& code, std::array<char, 2>& target, int bit) {
  if (bit < 0 || bit > 15) throw std::out_of_range("RecordStatusChange: bit " + std::to_string(bit));
  WriteErrorAndTrace('M', level, number, 0, text, nullptr);
  // Two blanks are appended before cutting, so "A" becomes "A " and an empty code two blanks.
  const std::string two = (code + "  ").substr(0, 2);
  target = {two[0], two[1]};
  p.ChangeFlags.StatusChangeMask = static_cast<uint16_t>(p.ChangeFlags.StatusChangeMask | (1u << bit));
}

void SetXtrCessionType(char letter) {
  StoreXtrCessionType(letter);
  ErrorObject.WriteLine('M', 0, 1008, 0, "", nullptr);
}
