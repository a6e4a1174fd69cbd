// Where two versions of a coverage's trailer lines begin to differ: used
// when a policy is reversed and processed again, to find the first policy
// duration whose trailer values changed.
#pragma once
#include "reinsurance/trailervalue.h"

#include <cstdint>
#include <string>

struct tPolicyInHand;
struct tPricingState;
struct tRunInputs;

// True when the two versions of a line give different values for some
// duration from max(start, the line's first duration) to `last`;
// TrailerDurationChanged then holds the first such duration. Two long-
// layout versions whose decimals digits differ are changed without a
// comparison of values (the duration is left as it was). False when the old
// type letter is not valid, the decade digits differ, or the line's decade
// begins at or after `last`. The current line is kept.
bool CheckDurationChanged(const tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, int start,
                          int last, const std::string& oldLine, const std::string& newLine);

// Compares every taken-up line of a coverage (`key`, its search key as
// BuildTrailerKey makes it) with its other version in the file (same long
// key, different status byte). `duration` is on entry the last duration to
// compare and on return the earliest changed one; `code` is "TC", or by the
// type of the last counterpart found: "AR" (A), "CV" (C), "PA" (E or P).
// Returns false (nothing changed) when the key has no lines. The file's
// position after the coverage's lines is left as a plain walk leaves it.
bool TrailerReversal(const tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs,
                     const std::string& key, int start, uint8_t& duration, std::string& code);
