// What the pricing steps keep between calls: the treaty's pricing terms and
// the cession being priced, the rate blocks and rate sources of the
// coverage, the rate lookup's files, the trailer file and its lookups, and
// the company options these steps read.
// One object a run (reinsurance/enginesteps.h); PricingInHand() is the run's.
#pragma once

struct tPricingState {
};

// The pricing state of the run in hand (the idle run's outside every
// tEngineScope).
tPricingState& PricingInHand();
