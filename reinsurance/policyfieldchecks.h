// The policy field checks of an in-force policy: the extract's currency,
// plan, sex, cession type, ceded total, benefit option and face against the
// in-force records. Each difference is recorded (message, two-letter code,
// ChangeMask bit, ChangeFlags position, change date) for change
// application; a few act at once (a rider's face change, a rebuild of the
// cessions, a direct correction).
//
// Until this unit is complete each routine ends the run with
// tEngineMissingRoutine naming itself (never a silent no-op).
#pragma once
#include <cstdint>
#include <string>

void CheckCurrency();
void CheckPlanCode();
void CheckSex();
void CheckCessionType();
void CheckReinsurance();
void CheckBenefitOption();
void CheckFace();
bool FaceThousandsChanged();
