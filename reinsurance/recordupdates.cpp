// Stand-ins until the unit is complete.
#include "reinsurance/recordupdates.h"

#include "reinsurance/enginemath.h"

void UpdateAge() { MissingRoutine("UpdateAge"); }
void UpdateActuallIssueAge() { MissingRoutine("UpdateActuallIssueAge"); }
void UpdateBirthDates() { MissingRoutine("UpdateBirthDates"); }
void UpdateClassCode() { MissingRoutine("UpdateClassCode"); }
void UpdateSexCodes() { MissingRoutine("UpdateSexCodes"); }
void UpdateNameText() { MissingRoutine("UpdateNameText"); }
void UpdateResidenceCode() { MissingRoutine("UpdateResidenceCode"); }
void UpdateRatingAges() { MissingRoutine("UpdateRatingAges"); }
void PolicyDateChange(int32_t&) { MissingRoutine("PolicyDateChange"); }
void UpdateAllRIRecords(int32_t) { MissingRoutine("UpdateAllRIRecords"); }
void ReEntryChanges() { MissingRoutine("ReEntryChanges"); }
void CheckForPlanChange() { MissingRoutine("CheckForPlanChange"); }
void ProcessBenefitChanges() { MissingRoutine("ProcessBenefitChanges"); }
void KeepFirstCessionOnly() { MissingRoutine("KeepFirstCessionOnly"); }
void SetCessionTypes() { MissingRoutine("SetCessionTypes"); }
void SetConversionFields() { MissingRoutine("SetConversionFields"); }
