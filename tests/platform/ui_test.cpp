/*
 * Checks message boxes and dialogs that are answered without a person, from a script with one
 * answer per line or, failing that, with the safe answer. The first tests call the scripted
 * interface in this process and compare its return values and transcript. The last two start the
 * ui_probe program, hand it the script through the environment and read the answer back from its
 * exit code.
 */
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "support/test_util.h"

using namespace platform;
using vttest::TempDir;

TEST(ScriptedUi, AnswersInOrderAndWritesTranscript) {
  TempDir dir;
  // The first answer ends in CR LF and the others in LF; both must be read without their line end.
  vttest::WriteFile(dir / "script", "No\r\nABC\nsecret\n2\n<Cancel>\n");
  auto ui = MakeScriptedUi(dir / "script", dir / "transcript");
  // The line break inside the message is written to the transcript as the two characters \n, which
  // keeps one call on one line.
  EXPECT_EQ(ui->MessageBox(MsgType::Confirmation, btnYes | btnNo, "vtRE16", "Overwrite?\r\nReally"), btnNo);
  std::string v = "old";
  EXPECT_TRUE(ui->InputBox("Sign on", "User:", v));
  EXPECT_EQ(v, "ABC");
  std::string pw;
  EXPECT_TRUE(ui->PasswordBox("Sign on", "Password:", pw));
  EXPECT_EQ(pw, "secret");
  // The script counts entries from 1 and the call returns an index from 0, so "2" gives 1 while
  // the transcript keeps the 2.
  EXPECT_EQ(ui->PickList("Company", {"AA First", "BB Second"}), 1);
  std::string path;
  EXPECT_FALSE(ui->OpenFileDialog("Open", "/data", "*.TXT", path));
  // Script exhausted: the safe answer.
  EXPECT_EQ(ui->MessageBox(MsgType::Error, btnOK | btnCancel, "x", "y"), btnCancel);

  std::string t = vttest::ReadFile(dir / "transcript");
  EXPECT_EQ(t,
            "MessageBox|Confirmation|vtRE16|Overwrite?\\nReally|No\n"
            "InputBox|Sign on|User:|ABC\n"
            "PasswordBox|Sign on|Password:|<entered>\n"
            "PickList|Company|AA First\\nBB Second|2\n"
            "OpenFile|Open|/data|*.TXT|<Cancel>\n"
            "MessageBox|Error|x|y|Cancel\n");
  EXPECT_EQ(t.find("secret"), std::string::npos);
}

TEST(ScriptedUi, AnswerNotOfferedFallsBackToSafeAnswer) {
  TempDir dir;
  vttest::WriteFile(dir / "script", "Yes\n");
  auto ui = MakeScriptedUi(dir / "script", "");
  // "Yes" is in the script, but the box offers Abort alone, so the scripted answer is not used.
  EXPECT_EQ(ui->MessageBox(MsgType::Error, btnAbort, "", "fatal"), btnAbort);
}

TEST(SafeAnswer, PrefersCancelAbortNo) {
  EXPECT_EQ(SafeAnswer(btnOK | btnCancel), btnCancel);
  EXPECT_EQ(SafeAnswer(btnYes | btnNo), btnNo);
  EXPECT_EQ(SafeAnswer(btnAbort | btnRetry | btnIgnore), btnAbort);
  // With nothing to refuse by, the only button there is has to be the answer.
  EXPECT_EQ(SafeAnswer(btnOK), btnOK);
}

TEST(UnattendedProgram, DoesNotBlockAndExitsWithItsCode) {
  auto r = vttest::Run({vttest::BinPath("ui_probe")},
                       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"VT_UI_SCRIPT", ""}, {"QT_QPA_PLATFORM", ""}});
  EXPECT_EQ(r.exitCode, 2);  // the safe answer No
  EXPECT_NE(r.err.find("vtProbe: Go on with the run?"), std::string::npos) << r.err;
}

TEST(ScriptedProgram, TakesTheScriptedAnswer) {
  TempDir dir;
  vttest::WriteFile(dir / "script", "Yes\n");
  auto r = vttest::Run({vttest::BinPath("ui_probe")},
                       {{"VT_UI_SCRIPT", dir / "script"}, {"VT_UI_TRANSCRIPT", dir / "t"}});
  // Yes ends the probe with 0 and No with 2, so the code shows that the script was read.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(vttest::ReadFile(dir / "t"), "MessageBox|Confirmation|vtProbe|Go on with the run?|Yes\n");
}
