// Change recording: every difference the engine's checks find between a
// policy's extract record and its in-force records leaves three things at
// once: a numbered note for the operator, a two-letter code in the code
// variable the caller names, and a bit in ChangeMask (bits 0-30) or
// StatusChangeMask (bits 0-15). Both masks and the pending code start at
// zero with every policy (ResetChangeFlags). A message suppressed by the
// configuration drops only the note; the code and the bit are recorded.
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct tPolicyInHand;

// The change-code table: bit i of ChangeMask is the code at characters
// 2i+1 and 2i+2 (bit 31 is ".." and never set).
inline constexpr const char* kChangeCodeTable = "PATBSCNSMFCCPDPCNCFCDICUSPAFBDACBAARCVTRBTRERFICBCmc<>CNJTTTPM..";
// The two-letter code of a ChangeMask bit ("" outside 0..31).
std::string ChangeCode(int bit);

// Message `number` (kind "M", level 0, `text`) to the error object; `code`
// into `target`; bit `bit` (0..30) into ChangeMask. A bit outside 0..30 is
// a fault of the caller and throws std::out_of_range.
void RecordChange(uint16_t number, const std::string& text, const std::array<char, 2>& code,
                  std::array<char, 2>& target, int bit);
// Message `number` (kind "M", `level`, `text`) to the error object and, as
// a trace line, to the trace object; the first two characters of `code`
// (blank-padded) into `target`; bit `bit` (0..15) into StatusChangeMask.
void RecordStatusChange(tPolicyInHand& p, uint16_t number, const std::string& text, uint8_t level,
                        const std::string& code, std::array<char, 2>& target, int bit);
// The extract's cession type letter := `letter`; message 1008 (kind "M",
// level 0).
void SetXtrCessionType(char letter);

// Stores the letter as the extract's origin code.
void StoreXtrCessionType(char letter);

// Two characters as a code text.
inline std::array<char, 2> Code2(const char* text) { return {text[0], text[0] ? text[1] : ' '}; }
inline std::string CodeText(const std::array<char, 2>& code) { return std::string(code.data(), 2); }
