// How the process's heap treats the memory it frees. The monthly run
// allocates and frees blocks of some hundred KiB to a few MiB over and over
// (the writes of the policies waiting to go to the disk, their transaction
// records). By default the C library maps each such block from the system
// and unmaps it when freed, and hands the heap's free top back: every new
// block then costs system calls and the page faults of fresh memory.
#pragma once

namespace platform {

// From now on blocks up to 32 MiB come from the heap, and up to 64 MiB
// freed at the heap's top are kept for the next blocks instead of being
// handed back: the process keeps what it used at its peak until it ends.
// False when the C library refused (nothing changed then).
bool KeepFreedMemory();

}  // namespace platform
