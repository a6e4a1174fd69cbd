// The indexed file object's gathered writes against writes made at once:
// random writes that overlap, join and leave gaps, read back between them
// through the gathering object and through another object of the same file.
#include "files/idxfile.h"

#include <gtest/gtest.h>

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

}  // namespace
