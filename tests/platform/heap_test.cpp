// Blocks of a MiB, many at once, freed and asked for again as the monthly
// run's waiting writes are: with the freed memory kept, the second round
// takes no new pages from the system (the C library's default hands the
// freed top of the heap back, and each round faults every page in again).
#include "platform/heap.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/test_util.h"

namespace {

long MinorFaults() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return r.ru_minflt;
}

// Makes `count` blocks of `bytes`, touches every page, frees them all; the
// page faults that took.
long FaultsOfRound(size_t count, size_t bytes) {
  const long before = MinorFaults();
  {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t i = 0; i < count; ++i) {
      blocks.emplace_back(new char[bytes]);
      std::memset(blocks.back().get(), static_cast<int>(i), bytes);
      asm volatile("" : : "r"(blocks.back().get()) : "memory");
    }
  }
  return MinorFaults() - before;
}

TEST(Heap, MemoryFreedIsTakenAgainWithoutNewPages) {
  if (vttest::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator has no such settings";
  ASSERT_TRUE(platform::KeepFreedMemory());
  constexpr size_t kBlocks = 16, kBytes = size_t{1} << 20;
  const long pages = static_cast<long>(kBlocks * kBytes / 4096);
  EXPECT_GT(FaultsOfRound(kBlocks, kBytes), pages / 2);  // fresh memory: its pages fault in
  // (The C library's default faults nearly every page in again each round.)
  for (int round = 0; round < 3; ++round) EXPECT_LT(FaultsOfRound(kBlocks, kBytes), pages / 8) << "round " << round;
}

}  // namespace
