// One libFuzzer program per reader target: VT_FUZZ_TARGET names the target
// (fuzz/all_targets.h) this program runs.
#include <cstdio>
#include <cstdlib>

#include "fuzz/all_targets.h"

#ifndef VT_FUZZ_TARGET
#error "VT_FUZZ_TARGET must name the target"
#endif

namespace {
const vtfuzz::tTarget& Target() {
  static const vtfuzz::tTarget* target = [] {
    const vtfuzz::tTarget* t = vtfuzz::FindTarget(VT_FUZZ_TARGET);
    if (!t) {
      std::fprintf(stderr, "no fuzz target named %s\n", VT_FUZZ_TARGET);
      std::abort();
    }
    return t;
  }();
  return *target;
}
}  // namespace

// The program is linked with --wrap for platform::Halt: every call of the
// halt routine from the library comes here, and a controlled stop goes back
// to the target's entry instead of ending the process.
extern "C" [[noreturn]] void __wrap__ZN8platform4HaltEi(int code) { throw vtfuzz::tHaltStop{code}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return Target().entry(data, size); }
