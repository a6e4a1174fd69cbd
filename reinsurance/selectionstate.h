// What the policy's own steps keep between calls: the assembly of the
// policy's records, the new-policy path, the policy routes, the treaty
// selection and the treaty rebuild.
// One object a run (reinsurance/enginesteps.h); SelectionInHand() is the run's.
#pragma once

struct tSelectionState {
};

// The selection state of the run in hand (the idle run's outside every
// tEngineScope).
tSelectionState& SelectionInHand();
