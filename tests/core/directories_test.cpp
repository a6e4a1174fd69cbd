/*
 * Checks the values SetBuiltInSettings gives the global settings, starting from changed ones so
 * that a skipped assignment would show. EnsureBuiltInSettings must then leave a later change
 * alone, because the settings have already been made once.
 */
#include <gtest/gtest.h>

#include "core/directories.h"
#include "core/globals.h"
#include "settings_guard.h"

TEST(BuiltInSettings, ValuesBeforeAnyConfigurationFile) {
  vttest::SettingsGuard guard;
  CurrDir = "changed";
  ArchiveFlags[0] = 1;
  SetBuiltInSettings();
  EXPECT_EQ(CurrDir, "../veltra/");
  EXPECT_EQ(SysDir, "../veltra/");
  EXPECT_EQ(MasterDirectory, "");
  EXPECT_EQ(SecurityPath, "");
  EXPECT_EQ(TemporaryDirectory, "T$temp/");
  EXPECT_EQ(DefaultDirectory, "Default/");
  EXPECT_EQ(HelpDirectory, "Help/");
  EXPECT_EQ(DataDirectory, "Data/");
  EXPECT_EQ(CurrencyCode, "USD");
  EXPECT_EQ(CurrencyOption, "0");
  EXPECT_EQ(ArchiveFlags[0], 0);
  EXPECT_EQ(ArchiveFlags[1], 0);
  // Once set, the guard against a second setting keeps later changes.
  CurrDir = "kept";
  EnsureBuiltInSettings();
  EXPECT_EQ(CurrDir, "kept");
}
