// What the allocation steps keep between calls: the amounts being placed, the
// bands, the priors and specified amounts, the amount-at-risk inputs, the
// face reductions, the participation and cession lists' working heads, and
// the company options these steps read.
// One object a run (reinsurance/enginesteps.h); AllocationInHand() is the run's.
#pragma once

struct tAllocationState {
};

// The allocation state of the run in hand (the idle run's outside every
// tEngineScope).
tAllocationState& AllocationInHand();
