// The cessions of a coverage after a face change: reduced (in proportion,
// by the extract's amounts or by a fresh allocation), increased through
// the new-business allocation, checked against the face, and the cessions
// a re-allocation dropped written off; a recaptured policy reinstated; a
// coverage renewed up to the base coverage's paid-to date.
//
// Until this unit is complete each routine ends the run with
// tEngineMissingRoutine naming itself (never a silent no-op).
#pragma once
#include <cstdint>
#include <string>

struct tRiderRecord;
void ReduceREAmounts(tRiderRecord* coverage);
void IncreaseREAmounts(tRiderRecord* coverage);
void WriteDroppedCessions(tRiderRecord* coverage);
void VerifyReinsuranceAmounts();
void UndoRecapture();
void BringBenefitToDate(const std::string& code, const std::string& reason);
