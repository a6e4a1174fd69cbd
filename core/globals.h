// The program identity record and the process-wide settings that start-up
// leaves for all later code. All are global and live until the process ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct tProgramInfo {
  // Filled by each program's start-up unit before ProgramInitialization.
  std::string ProgramCode;  // 8 characters, blank padded ("vtRE16  ")
  std::string Version;      // "D.13g"; a lower-case first letter marks a test build
  uint8_t VersionNumber = 0;
  uint8_t VersionLetter = 0;
  std::string VersionText;  // characters 3 to 5 of Version ("13g")
  std::string Author;       // 10 characters
  std::string Title;        // up to 40 characters
  std::string DateWritten;  // "dd Mmm yyyy"
  std::string DateRevised;
  // Filled by the start-up routines.
  std::string StartDirectory;
  double RunStart = 0;
  uint16_t RunMonth = 0, RunDay = 0, RunYear = 0, RunWeekday = 0;
  uint16_t RunHour = 0, RunMinute = 0, RunSecond = 0, RunMillisecond = 0;
  int32_t RunStartHundredths = 0;
  std::string WeekdayName;
  uint16_t RunFlags = 0;  // the CF record's run-mode word
  std::string UserCode;   // 3 characters, upper case
  uint8_t OSPlatform = 0;
};

extern tProgramInfo ProgramInfo;

// Run-mode bits of ProgramInfo.RunFlags (the CF record's word at offset 73).
enum : uint16_t {
  kRunTestMode = 0x80,
  kRunTrace = 0x40,
  kRunMinimized = 0x20,
  kRunTurboMode = 0x10,
  kRunDisplayMemory = 0x08,
  kRunUnlimitedLog = 0x04,
  kRunMaximized = 0x02,
};

// Process-wide settings.
extern std::string UserCode;
extern uint8_t OSPlatform;
extern std::string CurrDir;
extern std::string SysDir;
extern std::string MasterDirectory;
extern std::string TemporaryDirectory;
extern std::string DefaultDirectory;
extern std::string HelpDirectory;
extern std::string DataDirectory;
extern std::string SecurityPath;
extern std::string SystemCode;
extern std::string CompanyCode;
extern std::string CurrencyCode;
extern std::string CurrencyOption;
extern uint8_t ArchiveFlags[2];
extern std::string RunDateText;
extern int32_t StartSecondOfDay;
extern uint8_t SwitchN;
extern uint8_t SwitchRA;
extern uint8_t UseSecurityFile;
extern uint8_t UserLevel;
extern std::string UserRights;

// Run flags, one byte each.
extern uint8_t StopRequested;
extern uint8_t ProcessingComplete;
extern uint8_t AbortFlag;

// The key of the selected CF record (12 characters, blank padded).
inline std::string CFKey;
// The date (yyyymmdd) up to which the run brings the policies; 0 when not set.
inline int32_t ProcessingDate = 0;
// The command line's parameters 1 .. n (the program name left out).
inline std::vector<std::string> ProgramParameters;
// Parameter 0 of the command line: the path the program was started by.
inline std::string ProgramPath;
// The signed-on user's file rights: two-letter file codes, each followed by
// ";", and one level digit per code (the n-th digit for the n-th code).
inline constexpr const char* kStartUserFileCodes = "PO;RI;RE;PH;PM;TY;CO;SS;TR;SR;MF;RF;X1;X2;RS;PR;DC;Y4;Y3;Y2;Y1;";
inline constexpr char kStartUserFileLevel = '0';
inline constexpr uint8_t kStartUseSecurityFile = 1;
inline constexpr uint8_t kStartUserLevel = '4';
inline std::string UserFileCodes = kStartUserFileCodes;
inline std::string UserFileLevels = std::string(30, kStartUserFileLevel);

// Puts ProgramInfo and every setting above back to what the process starts
// with, so that a program run taken as a routine in a longer process (a
// program's library entry) begins as a fresh process does.
void RestoreProgramSettings();
