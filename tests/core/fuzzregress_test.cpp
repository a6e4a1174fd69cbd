// Every kept input of the core and sign-on reader targets (seeds and the
// inputs of findings once fixed) read again without libFuzzer: a reader may
// halt on a damaged file, but never crash, overrun or hang.
#include "fuzz/core_targets.h"
#include "fuzz/signon_targets.h"
#include "fuzz/replay.h"

VT_FUZZ_REPLAY_TESTS(CoreReaders, vtfuzz::kCoreTargets);
VT_FUZZ_REPLAY_TESTS(SignOnReaders, vtfuzz::kSignOnTargets);
