// A question interface for tests that answers nothing: every input, pick
// list and file question is cancelled. Tests derive from it and record or
// answer the message boxes they look at.
#pragma once
#include <string>
#include <vector>

#include "platform/ui.h"

namespace vttest {

class SilentUi : public platform::Ui {
 public:
  platform::UiMode Mode() const override { return platform::UiMode::Scripted; }
  platform::Button MessageBox(platform::MsgType, unsigned buttons, const std::string&, const std::string&) override {
    return platform::SafeAnswer(buttons);
  }
  bool InputBox(const std::string&, const std::string&, std::string&) override { return false; }
  bool PasswordBox(const std::string&, const std::string&, std::string&) override { return false; }
  int PickList(const std::string&, const std::vector<std::string>&) override { return -1; }
  bool OpenFileDialog(const std::string&, const std::string&, const std::string&, std::string&) override {
    return false;
  }
  bool FontDialog(const std::string&, platform::FontSpec&) override { return false; }
};

}  // namespace vttest
