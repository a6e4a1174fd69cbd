// Questions answered from a script for as long as the object lives: the
// answers are written to a file of a fresh folder and the scripted question
// interface reads them; the transcript of what was asked is kept beside
// them. The unattended interface is put back at the end.
#pragma once
#include <string>

#include "platform/ui.h"
#include "support/test_util.h"

namespace vttest {

class ScriptedAnswers {
 public:
  explicit ScriptedAnswers(const std::string& answers) {
    WriteFile(dir_ / "script", answers);
    platform::SetUi(platform::MakeScriptedUi(dir_ / "script", dir_ / "transcript"));
  }
  ~ScriptedAnswers() { platform::SetUi(platform::MakeUnattendedUi()); }
  ScriptedAnswers(const ScriptedAnswers&) = delete;
  ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

  // What was asked and answered so far ("" before the first question).
  std::string Transcript() const { return Exists(TranscriptPath()) ? ReadFile(TranscriptPath()) : ""; }
  std::string TranscriptPath() const { return dir_ / "transcript"; }

 private:
  TempDir dir_;
};

}  // namespace vttest
