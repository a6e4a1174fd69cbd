// Stand-ins until the unit is complete.
#include "reinsurance/policyfieldchecks.h"

#include "reinsurance/enginemath.h"

void CheckCurrency() { MissingRoutine("CheckCurrency"); }
void CheckPlanCode() { MissingRoutine("CheckPlanCode"); }
void CheckSex() { MissingRoutine("CheckSex"); }
void CheckCessionType() { MissingRoutine("CheckCessionType"); }
void CheckReinsurance() { MissingRoutine("CheckReinsurance"); }
void CheckBenefitOption() { MissingRoutine("CheckBenefitOption"); }
void CheckFace() { MissingRoutine("CheckFace"); }
bool FaceThousandsChanged() { MissingRoutine("FaceThousandsChanged"); }
