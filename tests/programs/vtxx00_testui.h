// What the file manager's tests share: the company a test tree is made with,
// a question interface that answers from queues and records what was asked
// ("type|text", "Input|prompt", "Pick|caption"), the tree and template
// makers and the policy keys of the test files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/startup.h"
#include "files/companysetup.h"
#include "platform/ui.h"
#include "programs/vtxx00/vtxx00.h"
#include "support/silent_ui.h"
#include "support/test_util.h"

namespace vtxx00test {

inline constexpr const char* kCompany =
    "systemcode XX\ncf TESTCF\n  description File manager\nend\ncompany 01 First Life\nend\n";

// Buttons, input texts and chosen files are taken in order; an input of
// "<cancel>" or an empty queue cancels; a pick list is always cancelled.
class QueueUi : public vttest::SilentUi {
 public:
  std::deque<platform::Button> buttons;
  std::deque<std::string> inputs;
  std::deque<std::string> files;
  std::vector<std::string> asked;
  platform::Button MessageBox(platform::MsgType type, unsigned offered, const std::string&,
                              const std::string& text) override {
    asked.push_back(platform::MsgTypeName(type) + "|" + text);
    if (!buttons.empty()) {
      platform::Button b = buttons.front();
      buttons.pop_front();
      if (offered & b) return b;
    }
    return platform::SafeAnswer(offered);
  }
  bool InputBox(const std::string&, const std::string& prompt, std::string& value) override {
    asked.push_back("Input|" + prompt);
    if (inputs.empty()) return false;
    value = inputs.front();
    inputs.pop_front();
    return value != "<cancel>";
  }
  bool OpenFileDialog(const std::string& caption, const std::string& directory, const std::string&,
                      std::string& path) override {
    asked.push_back("OpenFile|" + caption + "|" + directory + "|" + path);
    if (files.empty()) return false;
    path = files.front();
    files.pop_front();
    return true;
  }
  int PickList(const std::string& caption, const std::vector<std::string>&) override {
    asked.push_back("Pick|" + caption);
    return -1;
  }
};

// Answers every box with one button when it is offered, and records the texts.
class AnsweringUi : public vttest::SilentUi {
 public:
  AnsweringUi(std::vector<std::string>* texts, platform::Button answer) : texts_(texts), answer_(answer) {}
  platform::Button MessageBox(platform::MsgType, unsigned buttons, const std::string&, const std::string& text) override {
    texts_->push_back(text);
    return (buttons & answer_) ? answer_ : platform::SafeAnswer(buttons);
  }

 private:
  std::vector<std::string>* texts_;
  platform::Button answer_;
};

// The application made and a QueueUi answering every question; returns it.
inline QueueUi* InstallQueueUi() {
  platform::EnsureApplication();
  auto q = std::make_unique<QueueUi>();
  QueueUi* installed = q.get();
  platform::SetUi(std::move(q));
  return installed;
}

// A company tree of kCompany at `root`, made by vtmkcompany from a
// description written into `scratch`.
inline void MakeCompanyTree(const std::string& scratch, const std::string& root) {
  vttest::WriteFile(scratch + "/company.txt", kCompany);
  const vttest::RunResult r = vttest::Run({vttest::BinPath("vtmkcompany"), scratch + "/company.txt", root});
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Writes `description` to `source` and makes the record template `target`
// from it with tools/vttgen.py.
inline void MakeTemplate(const std::string& source, const std::string& target, const std::string& description) {
  vttest::WriteFile(source, description);
  const vttest::RunResult r =
      vttest::Run({vttest::Python(), vttest::SourcePath("tools/vttgen.py"), source, target});
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The key of test policy `n`: "POL" and seven digits.
inline std::string PolicyKey(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "POL%07d", n);
  return text;
}

// The settings the shared start-up leaves for a run of the file manager with
// these parameters (the program name is put in front) on the tree at `root`,
// company "01" of configuration "TESTCF", user "USR"; the window is made by
// the caller.
inline void StartSettings(const std::string& root, std::vector<std::string> params) {
  params.insert(params.begin(), "vtxx00");
  std::vector<char*> argv;
  for (std::string& p : params) argv.push_back(p.data());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  ReadSwitches();
  CurrDir = root + "/data/";
  SysDir = root + "/";
  MasterDirectory = root + "/";
  TemporaryDirectory = root + "/T$Temp/";
  CompanyCode = "01";
  SystemCode = "XX";
  CompanyName = "First Life";
  CFKey = "TESTCF      ";
  UserCode = "USR";
  SetProgramIdentity();
  ReadAccessLevel();
  ConfigurationPending = true;
  CompanyDataRoot.clear();
}

}  // namespace vtxx00test
