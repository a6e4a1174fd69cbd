// Test helpers for the core settings: a guard that puts the process-wide
// settings back after a test, a working directory switch, and a question
// interface that records every box instead of showing it.
#pragma once
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/directories.h"
#include "core/globals.h"
#include "platform/ui.h"
#include "support/silent_ui.h"

namespace vttest {

class SettingsGuard {
 public:
  SettingsGuard()
      : info_(ProgramInfo),
        strings_{UserCode,     CurrDir,    SysDir,       MasterDirectory, TemporaryDirectory, DefaultDirectory,
                 HelpDirectory, DataDirectory, SecurityPath, SystemCode,   CompanyCode,        CurrencyCode,
                 CurrencyOption, RunDateText, CFKey},
        os_(OSPlatform),
        archive_{ArchiveFlags[0], ArchiveFlags[1]},
        date_(ProcessingDate),
        params_(ProgramParameters) {}
  ~SettingsGuard() {
    ProgramInfo = info_;
    std::string* targets[] = {&UserCode,       &CurrDir,      &SysDir,          &MasterDirectory, &TemporaryDirectory,
                              &DefaultDirectory, &HelpDirectory, &DataDirectory, &SecurityPath,    &SystemCode,
                              &CompanyCode,    &CurrencyCode, &CurrencyOption,  &RunDateText,     &CFKey};
    for (size_t i = 0; i < strings_.size(); ++i) *targets[i] = strings_[i];
    OSPlatform = os_;
    ArchiveFlags[0] = archive_[0];
    ArchiveFlags[1] = archive_[1];
    ProcessingDate = date_;
    ProgramParameters = params_;
  }

 private:
  tProgramInfo info_;
  std::vector<std::string> strings_;
  uint8_t os_;
  uint8_t archive_[2];
  int32_t date_;
  std::vector<std::string> params_;
};

// Runs the test in `dir` and goes back afterwards.
class WorkIn {
 public:
  explicit WorkIn(const std::string& dir) {
    char buf[4096];
    old_ = ::getcwd(buf, sizeof buf) ? buf : "/";
    if (::chdir(dir.c_str()) != 0) old_.clear();
  }
  ~WorkIn() {
    if (!old_.empty()) (void)::chdir(old_.c_str());
  }

 private:
  std::string old_;
};

struct RecordedBox {
  platform::MsgType type;
  std::string caption, text;
};

// Answers every box with its safe answer and keeps what was asked.
class RecordingUi : public vttest::SilentUi {
 public:
  explicit RecordingUi(std::vector<RecordedBox>* boxes) : boxes_(boxes) {}
  platform::Button MessageBox(platform::MsgType type, unsigned buttons, const std::string& caption,
                              const std::string& text) override {
    boxes_->push_back({type, caption, text});
    return platform::SafeAnswer(buttons);
  }

 private:
  std::vector<RecordedBox>* boxes_;
};

// Installs a RecordingUi for the scope of a test.
class RecordBoxes {
 public:
  RecordBoxes() { platform::SetUi(std::make_unique<RecordingUi>(&boxes)); }
  ~RecordBoxes() { platform::SetUi(nullptr); }
  std::vector<RecordedBox> boxes;
};

}  // namespace vttest
