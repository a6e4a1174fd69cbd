// Every kept input of the files reader targets (seeds and the inputs of
// findings once fixed) read again without libFuzzer: a reader may halt on a
// damaged file, but never crash, overrun or hang.
#include "fuzz/files_targets.h"
#include "fuzz/replay.h"

VT_FUZZ_REPLAY_TESTS(FilesReaders, vtfuzz::kFilesTargets);
