// Shared set-up of the data file object tests: a temporary folder as the
// data root, a fixed run clock for the change stamps, a user and program,
// and every box recorded instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "core/settings_guard.h"
#include "files/idxformat.h"
#include "files/indexfiles.h"
#include "files/newfiles.h"
#include "support/test_util.h"

namespace basefile {

// The time stamp of the fixed run clock: 15 March 2024 (a Friday),
// 13:07:09.50 -> second, minute, hour, day, month - 1, year - 1900,
// weekday, hundredths.
inline const uint8_t kStamp[8] = {9, 7, 13, 15, 2, 124, 5, 50};

inline void SetFixedRunClock() {
  ProgramInfo.RunYear = 2024;
  ProgramInfo.RunMonth = 3;
  ProgramInfo.RunDay = 15;
  ProgramInfo.RunWeekday = 5;
  ProgramInfo.RunHour = 13;
  ProgramInfo.RunMinute = 7;
  ProgramInfo.RunSecond = 9;
  ProgramInfo.RunMillisecond = 500;
}

class BaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() + "/";
    CurrDir = root;
    MasterDirectory = root;
    SysDir = root + "sys/";  // no ERRORS.VTX: messages show their number and arguments
    TemporaryDirectory = root;
    CompanyCode = "AB";
    SystemCode = "XX";
    UserCode = "ABC";
    ProgramInfo.ProgramCode = "vtXX00";
    ProgramInfo.Version = "D.13g";
    ProgramInfo.VersionNumber = 13;
    ProgramInfo.VersionLetter = 6;
    ProgramInfo.RunFlags = kRunTurboMode;
    ArchiveFlags[0] = ArchiveFlags[1] = 0;
    RunErrorLevel = 0;
    TemplateRecordLengthHook = nullptr;
    SetFixedRunClock();
    ResetChangeStampTemplate();
  }
  void TearDown() override {
    RunErrorLevel = 0;
    TemplateRecordLengthHook = nullptr;
  }

  // A new empty one-file data file `name` (the file type) in `folder` of the
  // data root ("" for the root itself).
  void MakeFile(const std::string& folder, const std::string& type, uint8_t keyLength, uint16_t recordLength,
                const std::string& version) {
    tIdxFile file;
    tIndexHeader header;
    ASSERT_TRUE(CreateNewFile(file, header, type, "C:" + root + folder, keyLength, recordLength, version, ""));
  }

  // Its folder as OpenFile takes it.
  std::string Folder(const std::string& folder = "") const { return "C:" + root + folder; }

  vttest::SettingsGuard guard;
  vttest::TempDir dir;
  vttest::RecordBoxes boxes;
  std::string root;
};

}  // namespace basefile
