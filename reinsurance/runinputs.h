// What a run reads besides the in-force files: the company's engine
// options, the renewal file, the RNS file, the extract values the engine
// works from, and the driver's own place in the run.
// One object a run (reinsurance/enginesteps.h); RunInputs() is the run's.
#pragma once

struct tRunInputs {
};

// The inputs state of the run in hand (the idle run's outside every
// tEngineScope).
tRunInputs& RunInputs();
