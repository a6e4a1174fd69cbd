// How the process's heap treats the memory it frees. The monthly run
// allocates and frees blocks of some hundred KiB to a few MiB over and over
// (the writes of the policies waiting to go to the disk, their transaction
// records). By default the C library maps each such block from the system
// and unmaps it when freed, and hands the heap's free top back: every new
// block then costs system calls and the page faults of fresh memory.
#pragma once
#include <cstddef>
#include <new>
#include <vector>

namespace platform {

// From now on blocks up to 32 MiB come from the heap, and up to 64 MiB
// freed at the heap's top are kept for the next blocks instead of being
// handed back: the process keeps what it used at its peak until it ends.
// False when the C library refused (nothing changed then).
bool KeepFreedMemory();

// Memory for large blocks a program keeps a while (the key nodes of an
// indexed file, read whole). A block of kLargeBlockBytes or more is mapped
// from the system on its own, on a 2 MiB boundary, and asked to be backed
// by large pages where the system offers them on request: its first use
// then costs a page fault for each 2 MiB instead of each 4 KiB (a fault is
// dear in a virtual machine). Such a block takes whole 2 MiB steps of
// memory. Smaller blocks come from the heap. A fresh block reads as zeros
// only when mapped; callers fill what they use. Throws std::bad_alloc when
// there is no memory, as new does.
inline constexpr size_t kLargeBlockBytes = size_t{2} << 20;
void* AllocateLarge(size_t bytes);
// Gives back a block of AllocateLarge with the size it was asked for.
void FreeLarge(void* block, size_t bytes) noexcept;

// AllocateLarge as a standard allocator, and a vector of it.
template <class T>
struct tLargeAllocator {
  using value_type = T;
  tLargeAllocator() = default;
  template <class U>
  tLargeAllocator(const tLargeAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const tLargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using tLargeVector = std::vector<T, tLargeAllocator<T>>;

}  // namespace platform
