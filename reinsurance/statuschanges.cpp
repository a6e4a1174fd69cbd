// Stand-ins until the unit is complete.
#include "reinsurance/statuschanges.h"

#include "reinsurance/enginemath.h"

void CheckStatusCode() { MissingRoutine("CheckStatusCode"); }
