// Values of the current trailer line by policy duration, and the yearly
// increase that carries a schedule past its last value.
//
// Value kinds of a line: 'A' a starting amount less up to six yearly
// decrements; 'P' a rate schedule (sub-kind 'A': a first rate until the
// period ends, then a second; sub-kind 'F': ten rates, one per period);
// any other kind ten values, one per duration of the line's decade.
// Numbers read as far as their text converts (" 12x" is 12, "abc" is 0).
#pragma once
#include "files/enginestate.h"
#include "reinsurance/trailerfile.h"

#include <cstdint>
#include <string>

// The integer or real the leading text of `text` converts to.
int32_t TrailerNumber(const std::string& text);
double TrailerReal(const std::string& text);

// Position in the values area of the end-of-schedule marker (" -1", or
// "-0" followed in its field by zeros up to a '1') within its first 90
// characters; -1 when there is none. `fieldWidth` bounds the "-0" form.
int EndMarkerPosition(const tTrailerFieldMap& line, size_t fieldWidth);

// The current line's value for duration `d` (offset `o` is added to d for
// the rate switch of a 'P' line of sub-kind 'A'). `rider`, when given,
// takes the first-year and renewal percentages of a 'P' line. A decade
// digit '0' is the tenth decade; another digit below '1' is reported
// (message 560 naming the line) and read as the tenth decade. Remembers
// the durations reached by 'A' and 'P' lines in Trailer.DurationArea.
// Schedules that end before d are not extended here.
int32_t TrailerValueForDuration(int d, int o, bool& found, tRiderRecord* rider = nullptr);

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
bool TrailerExtensionCompound();

// A rate turned into a premium piece: kinds '%', '0', '1', '2' give
// rate x factor; otherwise round2(rate x amount / unit amount of `rider` x
// factor). A unit amount of 0 throws tEngineRangeError naming the coverage
// (the driver fails the policy at level 3).
double ApplyRatePerUnit(const tTrailerAmount& rate, int32_t amount, const tRiderRecord& rider, double factor);
