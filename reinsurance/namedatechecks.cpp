// Stand-ins until the unit is complete.
#include "reinsurance/namedatechecks.h"

#include "reinsurance/enginemath.h"

void CheckName() { MissingRoutine("CheckName"); }
void CheckBirthDate() { MissingRoutine("CheckBirthDate"); }
void CheckPolicyDate() { MissingRoutine("CheckPolicyDate"); }
void StatusCheck8_FA() { MissingRoutine("StatusCheck8_FA"); }
void ReverseToXtrDate() { MissingRoutine("ReverseToXtrDate"); }
void WriteRecaptureTrailer() { MissingRoutine("WriteRecaptureTrailer"); }
void ProcessTrailerReversal() { MissingRoutine("ProcessTrailerReversal"); }
