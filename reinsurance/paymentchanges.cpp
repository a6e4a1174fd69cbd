// Recapture for a reinsurer (not yet part of this engine: the routine ends
// the run naming itself).
#include "reinsurance/paymentchanges.h"

#include "reinsurance/enginemath.h"

void RecapturePolicyForReinsurer() { MissingRoutine("RecapturePolicyForReinsurer"); }
