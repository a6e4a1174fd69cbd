// Status-code changes of an in-force policy: the extract's status against
// the in-force status (lapse, death, joint death, conversion, not taken,
// non-forfeiture, paid-up, reinstatement, recapture). Status changes write
// their own transactions; the others are recorded for change application.
//
// Until this unit is complete each routine ends the run with
// tEngineMissingRoutine naming itself (never a silent no-op).
#pragma once
#include <cstdint>
#include <string>

void CheckStatusCode();
