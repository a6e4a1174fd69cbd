// Blocks of a MiB, many at once, freed and asked for again as the monthly
// run's waiting writes are: with the freed memory kept, the second round
// takes no new pages from the system (the C library's default hands the
// freed top of the heap back, and each round faults every page in again).
#include "platform/heap.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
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

// The flags of the mapping that holds `address` (the "VmFlags" line of
// /proc/self/smaps), or "" when none holds it.
std::string MappingFlags(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::istringstream smaps(vttest::ReadFile("/proc/self/smaps"));
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = at >= from && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

// Whether this system gives large pages to the mappings that ask for them.
bool LargePagesOnRequest() {
  const std::string mode = vttest::ReadFile("/sys/kernel/mm/transparent_hugepage/enabled");
  return mode.find("[always]") != std::string::npos || mode.find("[madvise]") != std::string::npos;
}

// A large block lies on a 2 MiB boundary, reads as zeros, takes every byte
// asked for and asks for large pages where the system offers them; a small
// one comes from the heap; a vector of them grows as any vector does.
TEST(Heap, LargeBlocksLieOnLargePages) {
  constexpr size_t kBytes = (size_t{5} << 20) + 123;
  auto* block = static_cast<unsigned char*>(platform::AllocateLarge(kBytes));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % platform::kLargeBlockBytes, 0u);
  size_t nonZero = 0;
  for (size_t i = 0; i < kBytes; i += 512) nonZero += block[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  std::memset(block, 0x5a, kBytes);
  EXPECT_EQ(block[kBytes - 1], 0x5a);
  if (LargePagesOnRequest()) {
    EXPECT_NE(MappingFlags(block).find(" hg"), std::string::npos) << MappingFlags(block);
  }
  platform::FreeLarge(block, kBytes);

  void* small = platform::AllocateLarge(1000);
  std::memset(small, 1, 1000);
  platform::FreeLarge(small, 1000);
  platform::FreeLarge(nullptr, kBytes);

  platform::tLargeVector<uint32_t> numbers;
  for (uint32_t i = 0; i < (3u << 20); ++i) numbers.push_back(i * 7);
  uint64_t sum = 0;
  for (uint32_t v : numbers) sum += v;
  EXPECT_EQ(sum, 7ull * ((3ull << 20) - 1) * (3ull << 20) / 2);
}

}  // namespace
