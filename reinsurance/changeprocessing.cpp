// The change checks and change application, as far as this engine has them.
#include "reinsurance/changeprocessing.h"

#include "reinsurance/enginemath.h"

// Each function here only passes its own name to MissingRoutine; none of them compares a field or
// sets a flag itself. The ProcessChanges without parameters is a separate overload from the one
// taking the run's objects, so the argument list alone decides which of the two a call reaches.
void CheckStatusCode() { MissingRoutine("CheckStatusCode"); }
void CheckBenefitOption() { MissingRoutine("CheckBenefitOption"); }
void CheckCurrency() { MissingRoutine("CheckCurrency"); }
void CheckPlanCode() { MissingRoutine("CheckPlanCode"); }
void CheckPolicyDate() { MissingRoutine("CheckPolicyDate"); }
void CheckCessionType() { MissingRoutine("CheckCessionType"); }
void CheckSex() { MissingRoutine("CheckSex"); }
void CheckClass() { MissingRoutine("CheckClass"); }
void CheckReinsurance() { MissingRoutine("CheckReinsurance"); }
void CheckName() { MissingRoutine("CheckName"); }
void CheckBirthDate() { MissingRoutine("CheckBirthDate"); }
void CheckAge() { MissingRoutine("CheckAge"); }
void CheckFace() { MissingRoutine("CheckFace"); }
void StatusCheck8_FA() { MissingRoutine("StatusCheck8_FA"); }
void ReverseToXtrDate() { MissingRoutine("ReverseToXtrDate"); }
void ProcessChanges() { MissingRoutine("ProcessChanges"); }
