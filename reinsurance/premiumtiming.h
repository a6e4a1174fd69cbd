// Premium timing: the policy's mode, its policy day, the modal dates and the
// pro-rata factor of a stretch between two dates. Dates are yyyymmdd
// integers whose day is not clamped (day 31 in February, day 00 and day 32
// are meant); a result of 0 means a date outside the range the date helpers
// accept, and the caller stops.
//
// The routines read the working PO record (policy date, years since
// underwriting), the working RE record (its paid-to date) and the engine
// state (files/enginestate.h: PolicyState's policy day and months per
// mode, ModesPerYear, ModeDivisor, REModeLetter, ReversalMode). A loop over
// modal dates that would leave 19000001..21000000 or stop moving throws
// tEngineRangeError naming the date: the driver fails the policy at level 3.
#pragma once
#include <cstdint>
#include <string>

struct tPolicyInHand;
struct tPricingState;
struct tSelectionState;
struct tTransactionState;

// Company options the premium timing routines read (reinsurance/
// engineoptions.h); all off by default.
struct tPremiumTimingOptions {
  bool DayCount = false;           // pro-rata factors by days, not whole months
  bool ModalPeriod = false;        // a day-count period is the modal period that ends at the anchor
  bool CatchUpNotInforce = false;  // catch up a policy not in force although paid beyond the processing date
  bool InitialDate = false;        // no reversal reaches back before the company's initial date
};

// The mode letter from the transaction writer (GetMode) into the working
// cession and the policy state, with the modes per year, months per mode
// and mode divisor; the treaty of the letter is looked up in the
// selection's treaties.
void SetModeVariables(tPolicyInHand& inHand, const tPricingState& pricing, const tSelectionState& s);
// The same for a given letter: '0' single premium (0 modes, 12 months,
// divisor 1), 'M' 12, 'Q' 4, 'S' 2, any other letter 1.
void SetModeVariablesFor(tPolicyInHand& inHand, char letter);
// The date's year and month with the policy day (not clamped).
int32_t SetPolicyDay(const tPolicyInHand& inHand, int32_t date);
// SetPolicyDay of AddMonths(date, months); 0 when AddMonths refuses the date.
int32_t AddMonthsOnPolicyDay(const tPolicyInHand& inHand, int32_t date, int16_t months);
// The policy-day date nearest to `date`, within 15 days either way; 0 for
// a date outside the range.
int32_t NearestPolicyDay(const tPolicyInHand& inHand, int32_t date);
// NearestPolicyDay(date), with message 700 when the paid-to date's month
// holds the policy day (the paid-to date is off it).
int32_t AlignToPolicyDay(const tPolicyInHand& inHand, int32_t date);
// The fraction of a modal period between d1 and d2 (0.0 after a failed date
// check, with message 422 at level 3, or 2 while reversing). `anchor` moves
// to the modal date that brackets d1; `periodStart` is the start of the
// modal period the day count measures against.
double ProRataFactor(const tPolicyInHand& inHand, const tPricingState& pricing, int32_t d1, int32_t d2, int sign,
                     const std::string& label1, const std::string& label2, bool check1, bool check2, bool noClamp,
                     int32_t& anchor, int32_t periodStart);
// (RE.PaidToDate - PO.PolicyDate) div 10000 + PO.YSU.
int PaidToPolicyYear();
// The last modal due date before the paid-to date counted from the
// anniversary that starts `policyYear` (one year earlier while reversing);
// the anniversary itself when it is not before the paid-to date.
int32_t LastModalDateInYear(const tPolicyInHand& inHand, int policyYear);
int32_t LastModalDate(const tPolicyInHand& inHand);
// The paid-to date moved by one mode (with the several-periods switch: by
// as many modes as reach past `limit`).
int32_t NextRenewalDate(const tPolicyInHand& inHand, const tTransactionState& transactions, int32_t limit);
// The RE cursor on the first cession with status 1 of the policy's first
// coverage (its last cession when none has it).
void FirstActiveCession();
void SetPremiumChangeFlags(tPolicyInHand& inHand, bool on);
// Every insured's first coverage: amount-at-risk ratio := AAR / face (face not 0).
void ResetRIAAR();
// Trace line of the policy year a stretch is written for.
void TracePolicyYear(int policyYear, const std::string& label, int extra, int32_t date);

// ---- Shared with the reversal, catch-up, renewal and recapture units ----

// The working cession's paid-to date.
int32_t& WorkingPaidToDate();
// The PO working record's years since underwriting (YSU).
int YSU();
// A whole number as its decimal digits (the texts of trace and message lines).
std::string Num(int64_t n);
// RE's working record back into the list, created (`create`, or the policy
// not in force) or rewritten.
void EncodeCession(const tPolicyInHand& p, bool create = false);
// AddMonths(date, months) for a loop that steps modal dates: a result
// outside 19000001..21000000, or one that does not move, throws
// tEngineRangeError naming `where` and the date.
int32_t StepModalDate(int32_t date, int64_t months, const std::string& where);
// A policy year for a one-byte field; above 255 (or below 0) throws
// tEngineRangeError naming `where` and the value.
int CheckedPolicyYear(int64_t year, const std::string& where);
