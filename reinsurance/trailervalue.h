// Values of the current trailer line by policy duration, and the extension
// of a schedule that ends before the duration wanted.
//
// Value kinds of a line: 'A' a starting amount less up to six yearly
// decrements; 'P' a rate schedule (sub-kind 'A': a first rate until the
// period ends, then a second; sub-kind 'F': ten rates, one per period);
// any other kind ten values, one per duration of the line's decade.
// Numbers read as far as their text converts (" 12x" is 12, "abc" is 0).
//
// Extension (on unless the engine option NoTrailerExtension is set): a
// schedule ends at its end marker (" -1" or a zero-padded -1). Integer
// schedules (A, C) carry their last value on by the yearly increase in the
// field after the marker (hundredths of a percent), simply or compounded;
// real-valued schedules (E, F, M, N, P, Q) repeat their last rate. One
// extension state per type letter carries the last value from one line of
// a coverage to the next, once for lines not yet taken up (pending) and
// once for lines already taken up (taken, used when a policy is reversed
// and processed again). Messages about extended values are queued during
// one coverage lookup and written at its end (TrailerMessages).
#pragma once
#include "reinsurance/enginerun.h"
#include "reinsurance/trailerfile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct tPricingState;
struct tRunInputs;

// The integer or real the leading text of `text` converts to.
int32_t TrailerNumber(const std::string& text);
double TrailerReal(const std::string& text);

// Position in the values area of the end-of-schedule marker (" -1", or
// "-0" followed in its field by zeros up to a '1') within its first 90
// characters; -1 when there is none. `fieldWidth` bounds the "-0" form.
int EndMarkerPosition(const tTrailerFieldMap& line, size_t fieldWidth);

// One schedule's extension state (types in the order A, Q, C, E, F, M, N, P).
struct tTrailerExtensionState {
  int32_t PendingBase = 0, TakenBase = 0;
  double PendingIncrease = 0, TakenIncrease = 0;  // fractions: 0.05 is 5 %
  uint8_t TakenCompound = 0, PendingCompound = 0;
  uint8_t PendingValueDuration = 0, TakenValueDuration = 0;  // first + r of the line that set the base
  uint8_t PendingLastDuration = 0, TakenLastDuration = 0;    // last duration with a value
  uint8_t PendingIncreaseZero = 0, TakenIncreaseZero = 0;
  uint8_t TakenValid = 0;
  uint8_t Extend = 0;  // the line's schedule ends before the duration wanted
};
size_t TrailerExtensionIndex(char type);  // A0 Q1 C2 E3 F4 M5 N6 P7; 8 for another letter

// The coverage lookup in hand: what the caller asks for and gets back, and
// the work values of the current line. FindPolicy fills it; the value
// routines below read it (a test may fill it directly).
struct tTrailerLookup {
  int D = 0;                 // policy duration
  int O = 0;                 // offset added to d for the rate switch of 'P' sub-kind 'A'
  int32_t AAR = 0;           // targets: left as they are when no line gives a value
  int32_t CashValue = 0;
  double PremiumRate = 0;
  double ExtraPremiumRate = 0;
  bool ZeroPremium = false;  // a premium of 0 does not count as found
  int PolicyYear = 0;        // the transaction's policy year (messages)
  std::string Key;           // the coverage's search key
  tRiderRecord* Coverage = nullptr;  // the coverage of the current line
  uint8_t Marker = 255;      // read by the transaction writer
  // Set when a line names a reinsurer: Allowance, Premium, ExtraAllowance,
  // Extra Premium, MiscellaneousAllowance, MiscellaneousPremium.
  std::array<uint8_t, 6> ReinsurerFlags{};
  // The current line.
  int32_t Value = 0;         // the current trailer value
  bool LineFound = false;    // the line gave a value for the duration
  int32_t LastValue = 0;
  int32_t RoundedPercent = 0;  // the renewal percentage of a 'P' line, rounded
  int First = 0, R = 10;     // the line's first duration and number of values
};

bool TrailerExtensionOn(const tRunInputs& inputs);
// "Extra Premium" for E, "unknown" for any other letter.
std::string TrailerTypeName(char type);
// The schedule name of a type letter ("AAR", "CashValue", "Premium" ...).
std::string TrailerScheduleName(char type);

// The current line's value for duration `d` (offset `o` is added to d for
// the rate switch of a 'P' line of sub-kind 'A'). `rider`, when given,
// takes the first-year and renewal percentages of a 'P' line. A decade
// digit '0' is the tenth decade; any other character but '1' to '9' is reported
// (message 560 naming the line) and read as the tenth decade. Remembers
// the durations reached by 'A' and 'P' lines in Trailer.DurationArea and
// prepares the line's extension state.
int32_t TrailerValueForDuration(const tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, int d,
                                int o, bool& found, tRiderRecord* rider = nullptr);

// Reads the extension data of the current line into the state of its type
// (A and C integer, the others real); nothing without the extension option.
void PrepareIntegerExtension(tPricingState& pricing, const tRunInputs& inputs, tTrailerExtensionState& state, int first,
                             int d);
void PrepareRealExtension(const tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs,
                          tTrailerExtensionState& state, int first, int d);
// Stores a base and the increase field x (hundredths of a percent) in the
// pending or taken part (by the current line); |x| above 1000 is reported
// (522, level 3 above 50000).
void SetExtensionBase(const tPricingState& pricing, tTrailerExtensionState& state, int32_t value, int32_t x, int first,
                      int d);
void ResetTakenExtension(tPricingState& pricing, tTrailerExtensionState& state, char type);
// Only for a taken-up line: whether the coverage still holds its values.
bool TrailerTakenUpStillValid(const tPricingState& pricing, const tTrailerExtensionState& state, char type, int d,
                              const tRiderRecord* rider);

// The yearly increase of an integer schedule: base b, fraction p (0.05 is
// 5 %), n years. p above 10 (more than 1000 %) is a bad percent: `policy`
// and the percent go to the question interface (an unattended run writes
// them to standard error and goes on) and to the error object, and the
// base is kept. p = 0 keeps the base. Simple: round((n p + 1) b);
// compound: round((1 + p)^n b), halves to even. `calc` receives the
// calculation text (at most 50 characters).
int32_t ExtendTrailerValue(int32_t b, double p, int n, bool compound, const std::string& policy, std::string& calc);

// Simple or compound: the status byte of the line in the trailer's second
// buffer (bit 7 cleared, upper-cased) 'S' gives simple, anything else
// compound. Before a reversal scan has loaded a line that buffer holds
// blanks, so the choice is compound.
bool TrailerExtensionCompound(const tPricingState& pricing);

// ---- Messages of one lookup ----------------------------------------------------------

struct tTrailerMessage {
  char Kind = 'E';
  uint8_t Level = 0;
  uint16_t Number = 0;
  std::string Text;  // at most 125 characters
  bool Write = true;
  char Type = ' ';
  tRiderRecord* Coverage = nullptr;
  bool TakenUp = false;
};
// What an extension used: the schedule name, the duration and base taken,
// and the calculation text.
struct tExtensionFrame {
  std::string Name;
  int UsedDuration = 0;
  int32_t Base = 0;
  std::string Calculation;
};
// Queues a message for the current line: a text equal to the last queued
// one is dropped; a node with the same number is reused.
void AddToTrailerMessages(tPricingState& pricing, char kind, uint8_t level, uint16_t number,
                          const tExtensionFrame& frame);
// Writes every queued message whose write flag is set and empties the list.
void TrailerMessages(tPricingState& pricing);
void ClearTrailerMessages(tPricingState& pricing);
const std::vector<tTrailerMessage>& QueuedTrailerMessages(const tPricingState& pricing);

// A rate turned into a premium piece: kinds '%', '0', '1', '2' give
// rate x factor; otherwise round2(rate x amount / unit amount of `rider` x
// factor). A unit amount of 0 throws tEngineRangeError naming the coverage
// (the driver fails the policy at level 3).
double ApplyRatePerUnit(const tTrailerAmount& rate, int32_t amount, const tRiderRecord& rider, double factor);

// The coverage's override amounts (a rider's TrailerAmounts) by role.
inline constexpr size_t kAllowanceTrailer = 0;
inline constexpr size_t kExtraAllowanceTrailer = 1;
inline constexpr size_t kPremiumTrailer = 2;
inline constexpr size_t kExtraPremiumTrailer = 3;
inline constexpr size_t kMiscAllowanceTrailer = 4;
inline constexpr size_t kMiscPremiumTrailer = 5;
