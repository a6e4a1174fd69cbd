/*
 * Checks the path helpers and the clock of the platform layer. The path cases create files with
 * mixed-case names in a temporary folder and compare lookups and listings with the exact names on
 * disk, so they need a file system that keeps "Data/AB" and "Data/ab" apart. The clock case sets a
 * fixed time, moves it on and clears it again before it ends.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/paths.h"
#include "support/test_util.h"

using namespace platform;

TEST(Paths, StoredNamesBecomePosixNames) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\DATA\\AB\\SetUp.CNF", "/DATA/AB/SetUp.CNF"},
      {"c:DATA", "/DATA"},
      {"data\\ab\\x.txt", "data/ab/x.txt"},
      {"/already/posix", "/already/posix"},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(ToPosixPath(c.in), c.out) << c.in;
}

TEST(Paths, ExistingFilesAreFoundWithoutRegardToCase) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "Data/AB/SetUp.CNF", "x");
  vttest::WriteFile(dir / "Data/ab/other", "y");  // a second folder that matches "AB" without case
  EXPECT_EQ(FindExisting(dir.path() + "\\DATA\\AB\\SETUP.cnf"), dir.path() + "/Data/AB/SetUp.CNF");
  // Not found: the folders that exist keep their case, the name is as given.
  EXPECT_EQ(FindExisting(dir.path() + "/DATA/AB/other"), dir.path() + "/Data/AB/other");
  EXPECT_EQ(FindExisting(dir.path() + "/DATA/new/x"), dir.path() + "/Data/new/x");
  // Of two folders that differ in case only, the first in byte order is taken.
  EXPECT_EQ(FindExisting(dir.path() + "/DATA/ab/other"), dir.path() + "/Data/AB/other");
  EXPECT_TRUE(FileExists(dir.path() + "/data/ab/setup.cnf"));
  EXPECT_TRUE(DirectoryExists(dir.path() + "/DATA"));
  EXPECT_FALSE(FileExists(dir.path() + "/DATA"));
}

TEST(Paths, ListingsAreSortedAndFiltered) {
  vttest::TempDir dir;
  for (auto n : {"b.TXT", "a.txt", "c.val", "A.VAL"}) vttest::WriteFile(dir / n, "");
  // Byte order puts capitals first, so "A.VAL" comes before "a.txt", while the "*.txt" filter
  // ignores case and still takes "b.TXT".
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"A.VAL", "a.txt", "b.TXT", "c.val"}));
  EXPECT_EQ(ListDirectory(dir.path(), "*.txt"), (std::vector<std::string>{"a.txt", "b.TXT"}));
  // Each "?" takes exactly one character: two cover "06", but with one the pattern wants "1" where
  // the name has "6".
  EXPECT_TRUE(MatchesWildcard("SOA0612.TXT", "soa??12.*"));
  EXPECT_FALSE(MatchesWildcard("SOA0612.TXT", "soa?12.*"));
}

TEST(Clock, FixedClockAndAdvance) {
  // 2024 is a leap year, so 1000 ms after 23:59:59.500 on 28 February is 00:00:00.500 on the 29th,
  // not 1 March.
  SetFixedClock({2024, 2, 28, 23, 59, 59, 500, 0});
  AdvanceClock(1000);
  auto t = Now();
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.millisecond, 500);
  EXPECT_EQ(t.weekday, 4);  // Thursday
  ClearFixedClock();
  EXPECT_GE(Now().year, 2024);
}
