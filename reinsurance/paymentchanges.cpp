// Payment reversal, catch-up, renewals and recapture (not yet part of this
// engine: each routine ends the run naming itself).
#include "reinsurance/paymentchanges.h"

#include "reinsurance/enginemath.h"

void ReversePayments(int32_t&, const std::string&, const std::string&, bool) { MissingRoutine("ReversePayments"); }
bool AdjustPayments(const std::string&, const std::string&, bool) { MissingRoutine("AdjustPayments"); }
void CheckRenewal(bool) { MissingRoutine("CheckRenewal"); }
void RenewToDate(int32_t) { MissingRoutine("RenewToDate"); }
void RenewBeforeReversal(int32_t) { MissingRoutine("RenewBeforeReversal"); }
void RecapturePolicyForReinsurer() { MissingRoutine("RecapturePolicyForReinsurer"); }
