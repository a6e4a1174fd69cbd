#include "platform/heap.h"

#include <malloc.h>

namespace platform {

bool KeepFreedMemory() {
  constexpr int kFromHeap = 32 << 20;  // the C library's largest mapping threshold on 64-bit systems
  constexpr int kKeptTop = 64 << 20;
  return ::mallopt(M_MMAP_THRESHOLD, kFromHeap) == 1 && ::mallopt(M_TRIM_THRESHOLD, kKeptTop) == 1;
}

}  // namespace platform
