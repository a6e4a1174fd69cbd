// Premium timing: the policy's mode, its policy day, the modal dates and the
// pro-rata factor of a stretch between two dates. Dates are yyyymmdd
// integers whose day is not clamped (day 31 in February, day 00 and day 32
// are meant); a result of 0 means a date outside the range the date helpers
// accept, and the caller stops.
#pragma once
#include <cstdint>
#include <string>

// The mode letter from the transaction writer (GetMode) into the working
// cession and the policy state, with the modes per year, months per mode
// and mode divisor.
void SetModeVariables();
// The date's year and month with the policy day (not clamped).
int32_t SetPolicyDay(int32_t date);
int32_t AddMonthsOnPolicyDay(int32_t date, int16_t months);
// The policy-day date nearest to `date`, within 15 days either way.
int32_t NearestPolicyDay(int32_t date);
int32_t AlignToPolicyDay(int32_t date);
// The fraction of a modal period between d1 and d2 (0.0 after a failed date check).
double ProRataFactor(int32_t d1, int32_t d2, int sign, const std::string& label1, const std::string& label2,
                     bool check1, bool check2, bool noClamp, int32_t& anchor, int32_t periodStart);
int PaidToPolicyYear();
int32_t LastModalDateInYear(int policyYear);
int32_t LastModalDate();
int32_t NextRenewalDate(int32_t limit);
// The RE cursor on the first cession with status 1 of the policy's first
// coverage (its last cession when none has it).
void FirstActiveCession();
void SetPremiumChangeFlags(bool on);
// Every insured's first coverage: amount-at-risk ratio := AAR / face (face not 0).
void ResetRIAAR();
