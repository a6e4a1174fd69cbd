/*
 * Gives the directory, currency and archive settings their built-in values, with a flag recording
 * that this was done.
 */
#include "core/directories.h"

#include "core/globals.h"

namespace {
bool g_builtInsSet = false;
}  // namespace

void SetBuiltInSettings() {
  CurrDir = kBuiltInCurrDir;
  SysDir = kBuiltInSysDir;
  MasterDirectory = kBuiltInMasterDirectory;
  SecurityPath = kBuiltInSecurityPath;
  TemporaryDirectory = kBuiltInTemporaryDirectory;
  DefaultDirectory = kBuiltInDefaultDirectory;
  HelpDirectory = kBuiltInHelpDirectory;
  DataDirectory = kBuiltInDataDirectory;
  CurrencyCode = kBuiltInCurrencyCode;
  CurrencyOption = kBuiltInCurrencyOption;
  ArchiveFlags[0] = ArchiveFlags[1] = 0;
  // Set only here, so EnsureBuiltInSettings leaves settings changed since then alone, while a
  // direct call overwrites them.
  g_builtInsSet = true;
}

void EnsureBuiltInSettings() {
  if (!g_builtInsSet) SetBuiltInSettings();
}
