#include "platform/heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace platform {

bool KeepFreedMemory() {
  constexpr int kFromHeap = 32 << 20;  // the C library's largest mapping threshold on 64-bit systems
  constexpr int kKeptTop = 64 << 20;
  return ::mallopt(M_MMAP_THRESHOLD, kFromHeap) == 1 && ::mallopt(M_TRIM_THRESHOLD, kKeptTop) == 1;
}

namespace {

size_t LargeSpan(size_t bytes) { return (bytes + kLargeBlockBytes - 1) & ~(kLargeBlockBytes - 1); }

}  // namespace

void* AllocateLarge(size_t bytes) {
  if (bytes < kLargeBlockBytes) return ::operator new(bytes);
  const size_t span = LargeSpan(bytes);
  if (span < bytes || span + kLargeBlockBytes < span) throw std::bad_alloc();
  // Mapped with a 2 MiB step to spare, the block starts on the first 2 MiB
  // boundary inside and what lies before and after is given back.
  const size_t mapped = span + kLargeBlockBytes;
  void* m = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(m);
  const uintptr_t aligned = (start + kLargeBlockBytes - 1) & ~(uintptr_t{kLargeBlockBytes} - 1);
  if (aligned > start) ::munmap(m, aligned - start);
  const size_t after = mapped - (aligned - start) - span;
  if (after > 0) ::munmap(reinterpret_cast<void*>(aligned + span), after);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE);  // a request: refused, the block is as good
#endif
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (bytes < kLargeBlockBytes) {
    ::operator delete(block);
    return;
  }
  ::munmap(block, LargeSpan(bytes));
}

}  // namespace platform
