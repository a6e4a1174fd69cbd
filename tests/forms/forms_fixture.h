// Shared set-up of the form tests: a known identity record and run clock,
// the run flags cleared, scripted answers for the modal questions, and
// everything put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <filesystem>
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/runlog.h"
#include "core/runwindow_iface.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "support/test_util.h"

namespace vttest {

// Runs in `dir` and goes back afterwards.
class InDirectory {
 public:
  // The old directory is taken in the initialiser list, before the body changes it. If `dir`
  // cannot be entered, the constructor throws and the destructor does not run.
  explicit InDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() {
    // With an error code the call does not throw, so a failure to go back cannot end the program
    // from inside a destructor.
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }

 private:
  std::filesystem::path old_;
};

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    info_ = ProgramInfo;
    // TearDown puts these strings back by index, so a string added here needs its address at the
    // same position in `targets`.
    saved_ = {UserCode, CompanyCode, CFKey, CompanyName, RunDateText, TemporaryDirectory, MasterDirectory,
              CurrDir,  SystemCode, SysDir, DefaultDirectory};
    savedDate_ = ProcessingDate;
    savedStart_ = StartSecondOfDay;
    savedCF_ = CF;
    // Qt needs an application object before the first widget is made, and the tests make widgets
    // straight away.
    platform::EnsureApplication();

    ProgramInfo.ProgramCode = "vtXX99  ";
    ProgramInfo.Version = "d.01a";
    ProgramInfo.Title = "Forms Test";
    ProgramInfo.Author = "A. Tester ";
    ProgramInfo.DateWritten = "01 Mar 2024";
    ProgramInfo.DateRevised = "05 Mar 2024";
    ProgramInfo.RunFlags = 0;
    SetRunClock(2024, 3, 5, 13, 5, 9);
    UserCode = "ABC";
    CompanyCode = "KW";
    CompanyName = "Kestrel Life Assurance";
    CFKey = "PROD        ";
    RunDateText = "05-Mar-2024 at  1:05:09 pm";
    ProcessingDate = 0;
    StopRequested = ProcessingComplete = AbortFlag = 0;
    ProcessExtractHook = nullptr;
    ResetRunProgress();
  }

  void TearDown() override {
    // Windows waiting in deleteLater are freed here, while the test's globals and answers still
    // stand, and not during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetUi(nullptr);
    platform::ClearFixedClock();
    ProgramInfo = info_;
    // Same order as the list saved in SetUp.
    std::string* targets[] = {&UserCode,    &CompanyCode,        &CFKey,           &CompanyName, &RunDateText,
                              &TemporaryDirectory, &MasterDirectory, &CurrDir,     &SystemCode,
                              &SysDir,      &DefaultDirectory};
    for (size_t i = 0; i < saved_.size(); ++i) *targets[i] = saved_[i];
    ProcessingDate = savedDate_;
    StartSecondOfDay = savedStart_;
    CF = savedCF_;
    ProcessExtractHook = nullptr;
    ResetRunProgress();
  }

  // The run started at this moment; the clock stands there until moved.
  void SetRunClock(int y, int mo, int d, int h, int mi, int s) {
    platform::DateTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    platform::SetFixedClock(t);
    ProgramInfo.RunYear = static_cast<uint16_t>(y);
    ProgramInfo.RunMonth = static_cast<uint16_t>(mo);
    ProgramInfo.RunDay = static_cast<uint16_t>(d);
    ProgramInfo.RunHour = static_cast<uint16_t>(h);
    ProgramInfo.RunMinute = static_cast<uint16_t>(mi);
    ProgramInfo.RunSecond = static_cast<uint16_t>(s);
    ProgramInfo.RunMillisecond = 0;
    // 13:05:09 gives (13 * 60 + 5) * 60 + 9 = 47109 seconds, so 4710900 hundredths.
    ProgramInfo.RunStartHundredths = ((h * 60 + mi) * 60 + s) * 100;
    StartSecondOfDay = (h * 60 + mi) * 60 + s;
  }

  // Answers the modal questions from `answers` (one per line); returns the
  // transcript's path.
  std::string Script(const std::string& answers) {
    // The transcript starts out empty, so a test that expects no question can compare the file
    // with an empty string. Call this before the action that asks, because the scripted interface
    // replaces the one in place.
    std::string script = dir_ / "answers.txt";
    std::string transcript = dir_ / "transcript.txt";
    WriteFile(script, answers);
    WriteFile(transcript, "");
    platform::SetUi(platform::MakeScriptedUi(script, transcript));
    return transcript;
  }

  // GoogleTest makes a new fixture object for each test, so each has its own directory.
  TempDir dir_;

 private:
  tProgramInfo info_;
  std::vector<std::string> saved_;
  int32_t savedDate_ = 0;
  int32_t savedStart_ = 0;
  tCFClass savedCF_;
};

}  // namespace vttest
