// Change detection and change application of an in-force policy: the
// checks that compare the extract record with the in-force records field by
// field (each sets its change flags, ChangeMask bits and pending codes) and
// ProcessChanges, which applies what they found. The in-force path calls
// them in a fixed order.
//
// Until their units are part of this engine each of these ends the run with
// tEngineMissingRoutine naming itself (never a silent no-op).
#pragma once

void CheckStatusCode();
void CheckBenefitOption();
void CheckCurrency();
void CheckPlanCode();
void CheckPolicyDate();
void CheckCessionType();
void CheckSex();
void CheckClass();
void CheckReinsurance();
void CheckName();
void CheckBirthDate();
void CheckAge();
void CheckFace();
// The termination-status handling of an in-force policy.
void StatusCheck8_FA();
// Reverses the policy's transactions back to the extract's reverse-to date.
void ReverseToXtrDate();
// Applies the detected changes.
void ProcessChanges();
