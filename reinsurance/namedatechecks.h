// Name, birth date and policy date checks of an in-force policy, the
// terminations the extract reports, the recapture trailer, the trailer
// reversal behind paid premiums and the reversal to the extract's
// reverse-to date.
//
// Until this unit is complete each routine ends the run with
// tEngineMissingRoutine naming itself (never a silent no-op).
#pragma once
#include <cstdint>
#include <string>

void CheckName();
void CheckBirthDate();
void CheckPolicyDate();
void StatusCheck8_FA();
void ReverseToXtrDate();
void WriteRecaptureTrailer();
void ProcessTrailerReversal();
