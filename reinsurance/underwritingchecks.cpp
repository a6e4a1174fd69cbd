// Stand-ins until the unit is complete.
#include "reinsurance/underwritingchecks.h"

#include "reinsurance/enginemath.h"

void CheckAge() { MissingRoutine("CheckAge"); }
void CheckClass() { MissingRoutine("CheckClass"); }
void CheckSmokerCode() { MissingRoutine("CheckSmokerCode"); }
void UpdateSmokerCode() { MissingRoutine("UpdateSmokerCode"); }
void ChangeRatings() { MissingRoutine("ChangeRatings"); }
void RecalculateInsuredAges() { MissingRoutine("RecalculateInsuredAges"); }
void SetTableRatingCodes() { MissingRoutine("SetTableRatingCodes"); }
void SaveExtractAndPointers() { MissingRoutine("SaveExtractAndPointers"); }
void RestoreExtractAndPointers() { MissingRoutine("RestoreExtractAndPointers"); }
