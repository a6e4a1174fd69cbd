// The trailer lookup of a coverage: every line of the coverage is read for
// one policy duration and its value taken over. The AAR, cash value,
// premium and extra-premium rates go to the lookup's targets; every
// schedule sets its found flag in Trailer.Found; real-valued schedules fill
// the coverage's trailer amounts; lines naming a reinsurer fill that
// reinsurer's amounts in the participation (RP) list; an A, E or P line
// whose type the extract terminates is taken up at once (status 254).
// Messages about extended values are queued and written at the end.
//
// Failures: a coverage without lines changes nothing but the cleared flags;
// a read or write failure throws tEngineIOError (the driver stops the run).
#pragma once
#include "reinsurance/trailervalue.h"

#include <array>

struct tPolicyInHand;
struct tPricingState;
struct tRunInputs;

// Coverage-level amounts saved by a lookup for the reinsurers without
// their own line (Allowance, ExtraAllowance, Premium, Extra Premium,
// MiscellaneousAllowance, MiscellaneousPremium) and the two premium
// percentages. Only the Premium amount and percentages are ever filled
// from a line: Extra Premium stays -1 and the others 0.
struct tTrailerSaved {
  std::array<tTrailerAmount, 6> Amounts = [] {
    std::array<tTrailerAmount, 6> a{};
    for (tTrailerAmount& t : a) t.Amount = 0;
    return a;
  }();
  std::array<double, 2> PremiumPercentages{};
};

// Index of a type letter in a coverage's (and an RP entry's) TrailerAmounts:
// Q0 F1 P2 E3 N4 M5; 6 for another letter.
size_t TrailerAmountIndex(char type);
// Index of a type letter in Trailer.Found: A0 Q1 C2 F3 E4 N5 M6 P7.
size_t TrailerFoundIndex(char type);

// Looks up every line of coverage Rider (policy key, key suffix, trailer
// code) for lookup.D with offset lookup.O; the targets in `lookup` take
// the values found. Stops at once when the file is not open.
void FindPolicy(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, const std::string& policyKey,
                const tKeySuffix& suffix, char trailerCode, tTrailerLookup& lookup);
// Takes over the current line (TrailerLine).
void CheckValues(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, tTrailerLookup& lookup);
// Fills a coverage trailer amount from the current value and line (only
// when `found`); a line naming a reinsurer also fills its RP entry.
void StoreTrailerAmount(tPolicyInHand& inHand, const tPricingState& pricing, tTrailerAmount& amount,
                        tTrailerLookup& lookup, bool found);
// Copies the saved coverage amounts into the RP entries that took no value
// of their own (message 504 for each).
void ApplyTrailerToReinsurers(tPolicyInHand& inHand, const tPricingState& pricing, const tRunInputs& inputs,
                              tTrailerLookup& lookup);
// False only when the amount is -1 and the extension option is on.
bool TrailerAmountUsable(const tRunInputs& inputs, const tTrailerAmount& amount);

// The per-type entries after a line's value: integer (A, C) and real.
void SetTrailerValue(tPricingState& pricing, const tRunInputs& inputs, int32_t& target, uint8_t& found, uint8_t bit,
                     const std::string& name);
void SetTrailerValueReal(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, double& target,
                         uint8_t& found, uint8_t bit, const std::string& name);
void CheckForExtension(tPricingState& pricing, const tRunInputs& inputs, int32_t& target, uint8_t& found, uint8_t bit,
                       const std::string& name);
void CheckForExtensionReal(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, double& target,
                           uint8_t& found, uint8_t bit, const std::string& name);
