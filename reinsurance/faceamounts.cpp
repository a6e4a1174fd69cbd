// Stand-ins until the unit is complete.
#include "reinsurance/faceamounts.h"

#include "reinsurance/enginemath.h"

void ReduceREAmounts(tRiderRecord*) { MissingRoutine("ReduceREAmounts"); }
void IncreaseREAmounts(tRiderRecord*) { MissingRoutine("IncreaseREAmounts"); }
void WriteDroppedCessions(tRiderRecord*) { MissingRoutine("WriteDroppedCessions"); }
void VerifyReinsuranceAmounts() { MissingRoutine("VerifyReinsuranceAmounts"); }
void UndoRecapture() { MissingRoutine("UndoRecapture"); }
void BringBenefitToDate(const std::string&, const std::string&) { MissingRoutine("BringBenefitToDate"); }
