/*
 * Defines the process-wide settings and resets them as a group. RestoreProgramSettings covers the
 * variables defined here and the inline ones of the header, so a new setting must be added there
 * too, or its value carries over into the next run in the same process.
 */
#include "core/globals.h"

tProgramInfo ProgramInfo;

std::string UserCode;
uint8_t OSPlatform = 0;
std::string CurrDir;
std::string SysDir;
std::string MasterDirectory;
std::string TemporaryDirectory;
std::string DefaultDirectory;
std::string HelpDirectory;
std::string DataDirectory;
std::string SecurityPath;
std::string SystemCode;
std::string CompanyCode;
std::string CurrencyCode;
std::string CurrencyOption;
uint8_t ArchiveFlags[2] = {0, 0};
std::string RunDateText;
int32_t StartSecondOfDay = 0;
uint8_t SwitchN = 0;
uint8_t SwitchRA = 0;
uint8_t UseSecurityFile = kStartUseSecurityFile;
uint8_t UserLevel = kStartUserLevel;
std::string UserRights;

uint8_t StopRequested = 0;
uint8_t ProcessingComplete = 0;
uint8_t AbortFlag = 0;

void RestoreProgramSettings() {
  ProgramInfo = tProgramInfo{};
  for (std::string* text : {&UserCode, &CurrDir, &SysDir, &MasterDirectory, &TemporaryDirectory, &DefaultDirectory,
                            &HelpDirectory, &DataDirectory, &SecurityPath, &SystemCode, &CompanyCode, &CurrencyCode,
                            &CurrencyOption, &RunDateText, &UserRights, &CFKey, &ProgramPath})
    text->clear();
  for (uint8_t* flag : {&OSPlatform, &ArchiveFlags[0], &ArchiveFlags[1], &SwitchN, &SwitchRA, &StopRequested,
                        &ProcessingComplete, &AbortFlag})
    *flag = 0;
  // These two start at non-zero values, so they cannot join the zeroing loop above.
  UseSecurityFile = kStartUseSecurityFile;
  UserLevel = kStartUserLevel;
  StartSecondOfDay = 0;
  ProcessingDate = 0;
  ProgramParameters.clear();
  UserFileCodes = kStartUserFileCodes;
  // The 21 file codes use the first 21 digits; the other nine are spare.
  UserFileLevels = std::string(30, kStartUserFileLevel);
}
