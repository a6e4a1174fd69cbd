// Premium timing (not yet part of this engine: each routine ends the run
// naming itself).
#include "reinsurance/premiumtiming.h"

#include "reinsurance/enginemath.h"

void SetModeVariables() { MissingRoutine("SetModeVariables"); }
int32_t SetPolicyDay(int32_t) { MissingRoutine("SetPolicyDay"); }
int32_t AddMonthsOnPolicyDay(int32_t, int16_t) { MissingRoutine("AddMonthsOnPolicyDay"); }
int32_t NearestPolicyDay(int32_t) { MissingRoutine("NearestPolicyDay"); }
int32_t AlignToPolicyDay(int32_t) { MissingRoutine("AlignToPolicyDay"); }
double ProRataFactor(int32_t, int32_t, int, const std::string&, const std::string&, bool, bool, bool, int32_t&,
                     int32_t) {
  MissingRoutine("ProRataFactor");
}
int PaidToPolicyYear() { MissingRoutine("PaidToPolicyYear"); }
int32_t LastModalDateInYear(int) { MissingRoutine("LastModalDateInYear"); }
int32_t LastModalDate() { MissingRoutine("LastModalDate"); }
int32_t NextRenewalDate(int32_t) { MissingRoutine("NextRenewalDate"); }
void FirstActiveCession() { MissingRoutine("FirstActiveCession"); }
void SetPremiumChangeFlags(bool) { MissingRoutine("SetPremiumChangeFlags"); }
void ResetRIAAR() { MissingRoutine("ResetRIAAR"); }
