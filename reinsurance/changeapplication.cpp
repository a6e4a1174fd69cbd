// Stand-ins until the unit is complete.
#include "reinsurance/changeapplication.h"

#include "reinsurance/enginemath.h"

void ProcessChanges() { MissingRoutine("ProcessChanges"); }
void ApplyChanges() { MissingRoutine("ApplyChanges"); }
void LoadFirstCoverage() { MissingRoutine("LoadFirstCoverage"); }
