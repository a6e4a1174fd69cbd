// The indexed file object's gathered writes against writes made at once:
// random writes that overlap, join and leave gaps, read back between them
// through the gathering object and through another object of the same file.
#include "files/idxfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "support/test_util.h"

namespace {

TEST(IdxFile, GatheredWritesReadAndLandAsWritesMadeAtOnce) {
  vttest::TempDir dir;
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    const std::string base(static_cast<size_t>(rng() % 3000), 'b');
    vttest::WriteFile(dir / "G", base);
    vttest::WriteFile(dir / "D", base);
    tIdxFile gathered, direct, other;
    ASSERT_EQ(gathered.Open(dir / "G", true), 0);
    ASSERT_EQ(direct.Open(dir / "D", true), 0);
    gathered.GatherWrites();
    for (int step = 0; step < 200; ++step) {
      const int64_t size = direct.Size();
      const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(size + 200));
      const size_t n = 1 + rng() % 120;
      const std::string bytes(n, static_cast<char>('A' + step % 26));
      switch (rng() % 8) {
        case 0:
          ASSERT_TRUE(gathered.Flush());
          break;
        case 1: {  // another object of the file reads: the gathered bytes are written first
          ASSERT_EQ(other.Open(dir / "G", false), 0);
          std::string a(n, '\0'), b(n, '\0');
          ASSERT_EQ(other.ReadAt(at, a.data(), n), direct.ReadAt(at, b.data(), n));
          ASSERT_EQ(a, b) << "round " << round << " step " << step;
          EXPECT_FALSE(gathered.HasGathered());
          other.Close();
          break;
        }
        case 2:
        case 3: {
          std::string a(n, '\0'), b(n, '\0');
          ASSERT_EQ(gathered.ReadAt(at, a.data(), n), direct.ReadAt(at, b.data(), n));
          ASSERT_EQ(a, b) << "round " << round << " step " << step;
          break;
        }
        default:
          ASSERT_TRUE(gathered.WriteAt(at, bytes.data(), n));
          ASSERT_TRUE(direct.WriteAt(at, bytes.data(), n));
          ASSERT_EQ(gathered.Size(), direct.Size());
          ASSERT_EQ(gathered.AtLeast(direct.Size()), true);
          ASSERT_EQ(gathered.AtLeast(direct.Size() + 1), false);
      }
    }
    gathered.Close();
    direct.Close();
    ASSERT_EQ(vttest::ReadFile(dir / "G"), vttest::ReadFile(dir / "D")) << "round " << round;
  }
}

// A gathering object reads ahead of reads that walk forward: records read
// in order, now and then a jump forward or back, between its own gathered
// writes and flushes and the writes another object of the file makes at
// once. Every read answers what a file written at once holds.
TEST(IdxFile, ReadsAheadAnswerWhatTheFileHolds) {
  vttest::TempDir dir;
  std::mt19937 rng(23);
  std::string base(3 * tReadAhead::kBytes + 777, '\0');
  for (char& c : base) c = static_cast<char>('a' + rng() % 26);
  vttest::WriteFile(dir / "G", base);
  vttest::WriteFile(dir / "D", base);
  tIdxFile gathered, direct, other;
  ASSERT_EQ(gathered.Open(dir / "G", true), 0);
  ASSERT_EQ(direct.Open(dir / "D", true), 0);
  ASSERT_EQ(other.Open(dir / "G", true), 0);
  gathered.GatherWrites();
  int64_t cursor = 0;
  for (int step = 0; step < 4000; ++step) {
    const size_t n = 100 + rng() % 300;
    const std::string bytes(n, static_cast<char>('A' + step % 26));
    const int64_t near = cursor + static_cast<int64_t>(rng() % 2000) - 1000;
    const int64_t at = std::max<int64_t>(0, near);
    switch (rng() % 16) {
      case 0:
        cursor = static_cast<int64_t>(rng() % static_cast<uint32_t>(direct.Size() + 500));
        break;
      case 1:
        ASSERT_TRUE(gathered.Flush());
        break;
      case 2:  // another object writes at once: what was read ahead is no longer current
        ASSERT_TRUE(other.WriteAt(at, bytes.data(), n));
        ASSERT_TRUE(direct.WriteAt(at, bytes.data(), n));
        break;
      case 3:
      case 4:
        ASSERT_TRUE(gathered.WriteAt(at, bytes.data(), n));
        ASSERT_TRUE(direct.WriteAt(at, bytes.data(), n));
        break;
      default: {
        std::string a(n, '\0'), b(n, '\0');
        ASSERT_EQ(gathered.ReadAt(cursor, a.data(), n), direct.ReadAt(cursor, b.data(), n)) << "step " << step;
        ASSERT_EQ(a, b) << "step " << step << " at " << cursor;
        cursor += static_cast<int64_t>(n);
      }
    }
  }
  gathered.Close();
  other.Close();
  direct.Close();
  EXPECT_EQ(vttest::ReadFile(dir / "G"), vttest::ReadFile(dir / "D"));
}

}  // namespace
