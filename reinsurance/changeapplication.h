// Change application: what the checks recorded is applied in one fixed
// order between a reversal to the change date and a catch-up of the
// premiums.
//
// Until this unit is complete each routine ends the run with
// tEngineMissingRoutine naming itself (never a silent no-op).
#pragma once
#include <cstdint>
#include <string>

void ProcessChanges();
void ApplyChanges();
void LoadFirstCoverage();
