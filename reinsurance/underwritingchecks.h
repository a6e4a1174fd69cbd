// The underwriting checks of an in-force policy: ages and rating ages,
// smoker code, class, table ratings and flat extras, and the ratings of
// joint insureds, and the saved extract position and policy cursors the
// read-aheads of these checks put back.
//
// Until this unit is complete each routine ends the run with
// tEngineMissingRoutine naming itself (never a silent no-op).
#pragma once
#include <cstdint>
#include <string>

void CheckAge();
void CheckClass();
void CheckSmokerCode();
// The smoker code check that writes the extract's codes into the records.
void UpdateSmokerCode();
void ChangeRatings();
void RecalculateInsuredAges();
void SetTableRatingCodes();
void SaveExtractAndPointers();
void RestoreExtractAndPointers();
