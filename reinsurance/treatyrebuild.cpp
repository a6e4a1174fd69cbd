// Stand-ins until the unit is complete.
#include "reinsurance/treatyrebuild.h"

#include "reinsurance/enginemath.h"

void UpdateFace() { MissingRoutine("UpdateFace"); }
void RemovePolicyFromInforce(std::array<char, 2>&, bool) { MissingRoutine("RemovePolicyFromInforce"); }
void SetUpOnTransaction() { MissingRoutine("SetUpOnTransaction"); }
void RebuildTreaties() { MissingRoutine("RebuildTreaties"); }
void ProcessAsNewPolicy() { MissingRoutine("ProcessAsNewPolicy"); }
void RebuildPolicyReinsurance() { MissingRoutine("RebuildPolicyReinsurance"); }
void ReallocateEachCoverage() { MissingRoutine("ReallocateEachCoverage"); }
