// The directory settings (declared in core/globals.h) and the values they
// hold before any configuration file is read.
#pragma once

inline constexpr const char* kBuiltInCurrDir = "../veltra/";
inline constexpr const char* kBuiltInSysDir = "../veltra/";
inline constexpr const char* kBuiltInMasterDirectory = "";
inline constexpr const char* kBuiltInSecurityPath = "";
inline constexpr const char* kBuiltInTemporaryDirectory = "T$temp/";
inline constexpr const char* kBuiltInDefaultDirectory = "Default/";
inline constexpr const char* kBuiltInHelpDirectory = "Help/";
inline constexpr const char* kBuiltInDataDirectory = "Data/";
inline constexpr const char* kBuiltInCurrencyCode = "USD";
inline constexpr const char* kBuiltInCurrencyOption = "0";

// Puts the built-in values into the eight directory settings, the currency
// (USD, 0) and the archive flags (0, 0). Start-up calls it first, before
// anything reads a directory.
void SetBuiltInSettings();
// Sets the built-in values unless they were set already (ReadSystemCNF
// calls it, so the values are in place even when start-up did not).
void EnsureBuiltInSettings();
