// The lock between programs on the in-force files: a run holds PO, RI and
// RE of its company; a second run (another lock object: flock locks of two
// opens exclude each other even within one process) is refused and holds
// nothing afterwards; a writer's hold of one file says it is in use; no
// byte of any file changes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/globals.h"
#include "core/settings_guard.h"
#include "files/inforcelock.h"
#include "support/test_util.h"

namespace {

class InForceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrDir = dir.path() + "/";
    CompanyCode = "01";
    std::filesystem::create_directories(dir / "01");
    for (const char* name : {"PO", "PO.idx", "RI", "RI.idx"}) vttest::WriteFile(File(name), name);
  }
  std::string File(const std::string& name) const { return dir / ("01/" + name); }
  vttest::SettingsGuard settings;
  vttest::TempDir dir;
};

int64_t ChangeTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

TEST_F(InForceLockTest, ASecondRunIsRefusedAndHoldsNothing) {
  const int64_t before = ChangeTime(File("PO"));
  tInForceLock run;
  ASSERT_TRUE(run.Take()) << run.Message();
  EXPECT_TRUE(run.Held());
  // Every data file present is held; RE does not exist and is passed over.
  for (const char* name : {"PO", "RI"}) EXPECT_TRUE(tDataFileHold(File(name)).InUse()) << name;
  EXPECT_FALSE(tDataFileHold(File("PO.idx")).InUse());

  tInForceLock second;
  EXPECT_FALSE(second.Take());
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(second.Message(), "The file " + File("PO") +
                                  " is being changed by another program (the monthly transaction run holds it while "
                                  "it runs); this run changes nothing");
  // A writer of RI alone is refused the same way.
  run.Release();
  {
    tDataFileHold writer(File("RI"));
    ASSERT_TRUE(writer.Held());
    EXPECT_FALSE(second.Take());
    EXPECT_NE(second.Message().find(File("RI")), std::string::npos) << second.Message();
    // The refused run left PO free.
    EXPECT_FALSE(tDataFileHold(File("PO")).InUse());
  }
  EXPECT_TRUE(second.Take()) << second.Message();
  second.Release();
  EXPECT_TRUE(run.Take());
  run.Release();
  for (const char* name : {"PO", "PO.idx", "RI", "RI.idx"}) EXPECT_EQ(vttest::ReadFile(File(name)), name);
  EXPECT_EQ(ChangeTime(File("PO")), before);
}

}  // namespace
