// What the transaction steps keep between calls: the coverage and cession
// transactions being written, the status changes and recaptures, the
// change application, the in-force record updates and field checks, and
// the company options these steps read.
// One object a run (reinsurance/enginesteps.h); TransactionsInHand() is the run's.
#pragma once

struct tTransactionState {
};

// The transactions state of the run in hand (the idle run's outside every
// tEngineScope).
tTransactionState& TransactionsInHand();
