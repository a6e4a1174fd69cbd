// The per-change updates of the in-force records: ages, birth dates,
// class, sex, names, residence, rating ages, the policy date, re-entry,
// new and ended benefits and cession types.
//
// Until this unit is complete each routine ends the run with
// tEngineMissingRoutine naming itself (never a silent no-op).
#pragma once
#include <cstdint>
#include <string>

void UpdateAge();
void UpdateActuallIssueAge();
void UpdateBirthDates();
void UpdateClassCode();
void UpdateSexCodes();
void UpdateNameText();
void UpdateResidenceCode();
void UpdateRatingAges();
void PolicyDateChange(int32_t& notedPolicyDate);
void UpdateAllRIRecords(int32_t months);
void ReEntryChanges();
void CheckForPlanChange();
void ProcessBenefitChanges();
void KeepFirstCessionOnly();
void SetCessionTypes();
void SetConversionFields();
