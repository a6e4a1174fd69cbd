// A coverage's face taken into its cessions, and the policy's reinsurance
// rebuilt: removed from the in-force records and made again as new
// business, or re-allocated after a trial on copies of the in-force lists.
//
// Until this unit is complete each routine ends the run with
// tEngineMissingRoutine naming itself (never a silent no-op).
#pragma once
#include <cstdint>
#include <string>
#include <array>

void UpdateFace();
void RemovePolicyFromInforce(std::array<char, 2>& reason, bool alwaysOff);
void SetUpOnTransaction();
void RebuildTreaties();
void ProcessAsNewPolicy();
void RebuildPolicyReinsurance();
void ReallocateEachCoverage();
