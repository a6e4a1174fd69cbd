// What the file manager's tests share: the company a test tree is made with,
// and a question interface that answers from queues and records what was
// asked ("type|text", "Input|prompt", "Pick|caption").
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "support/silent_ui.h"

namespace vtxx00test {

inline constexpr const char* kCompany =
    "systemcode XX\ncf TESTCF\n  description File manager\nend\ncompany 01 First Life\nend\n";

// Buttons and input texts are taken in order; an input of "<cancel>" or an
// empty queue cancels; a pick list is always cancelled.
class QueueUi : public vttest::SilentUi {
 public:
  std::deque<platform::Button> buttons;
  std::deque<std::string> inputs;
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
  int PickList(const std::string& caption, const std::vector<std::string>&) override {
    asked.push_back("Pick|" + caption);
    return -1;
  }
};

}  // namespace vtxx00test
