// Shared set-up of the sign-on tests: a temporary system directory as the
// current directory, a fixed clock, scripted answers for the questions and
// small makers of security-file records and SE.vtx lines.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/login.h"
#include "core/runlog.h"
#include "core/security.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "settings_guard.h"
#include "support/test_util.h"

namespace vttest {

// Base of the sign-on, start-up and probe tests: each test runs with its own temporary directory
// as system, current and temporary directory, so the vte.vtx and SE.vtx it writes there are the
// ones the code under test finds. A test first writes its files with Store or WriteFile, then
// calls Answers, then runs the code, and last reads Transcript, Count or StoredTexts.
class SignOnTest : public ::testing::Test {
 protected:
  // Level, rights, sign-on settings, security file and log flag are not saved by SettingsGuard, so
  // they have to be set here or a test would start with what the one before it left.
  void SetUp() override {
    ProgramInfo.ProgramCode = "vtXX99  ";
    ProgramInfo.Version = "d.01a";
    SysDir = dir_.path() + "/";
    CurrDir = SysDir;
    TemporaryDirectory = SysDir;
    MasterDirectory.clear();
    SecurityPath.clear();
    UserCode = "ABC";
    UserLevel = 0;
    UserRights.clear();
    PasswordCancelled = 0;
    SignOnSettings = tSignOnSettings{};
    SecurityFile.Clear();
    Log.Opened = 0;  // this run's log is not open yet (a test before may have opened one)
    platform::DateTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 5;
    t.hour = 13;
    platform::SetFixedClock(t);
  }
  void TearDown() override {
    platform::SetUi(nullptr);
    platform::ClearFixedClock();
    SignOnSettings = tSignOnSettings{};
    SecurityFile.Clear();
    SecurityFile.FileName.clear();
  }

  // Scripted answers, one per question.
  void Answers(const std::vector<std::string>& answers) {
    // One line per answer. The old transcript goes first, so Count and Transcript see just the
    // boxes shown since the latest call of Answers.
    std::string s;
    for (const auto& a : answers) s += a + "\n";
    WriteFile(dir_ / "script.txt", s);
    std::remove((dir_ / "transcript.txt").c_str());
    platform::SetUi(platform::MakeScriptedUi(dir_ / "script.txt", dir_ / "transcript.txt"));
  }
  std::vector<std::string> Transcript() const {
    std::vector<std::string> lines;
    // No transcript file counts as an empty one: a test that expects no box gets an empty list
    // instead of a failed read.
    std::istringstream in(Exists(dir_ / "transcript.txt") ? ReadFile(dir_ / "transcript.txt") : "");
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
  }
  int Count(const std::string& piece) const {
    // Counts lines, not occurrences; a line that holds the piece twice adds one.
    int n = 0;
    for (const auto& l : Transcript())
      if (l.find(piece) != std::string::npos) ++n;
    return n;
  }

  static std::string Blank(const std::string& start) {
    std::string t = start;
    // Gives the text its full length before fields are set at their offsets; a longer start would
    // be cut.
    t.resize(kSecurityTextLength, ' ');
    return t;
  }
  // A class record: level, letters-and-digits, case, months, history depth
  // character, minimum length, tries, rights.
  static std::string Class(const std::string& key, char level, char letters, char caseSensitive, int months,
                           char depth, int minLength, int tries, const std::string& rights = "RIGHTS") {
    tSecurityNode n;
    n.Text = Blank("CLS");
    n.SetField(sec::kClassKey, 5, key);
    n.SetField(sec::kLevel, 1, std::string(1, level));
    n.SetField(sec::kLettersAndDigits, 1, std::string(1, letters));
    n.SetField(sec::kCaseSensitive, 1, std::string(1, caseSensitive));
    // Two digits with a leading zero: 3 becomes "03" and 12 stays "12".
    n.SetField(sec::kMonthsValid, 2, (months < 10 ? "0" : "") + std::to_string(months));
    n.SetField(sec::kHistoryDepth, 1, std::string(1, depth));
    // The field is one character wide, so pass a length from 0 to 9; the same holds for the tries
    // below.
    n.SetField(sec::kMinimumLength, 1, std::to_string(minLength));
    n.SetField(sec::kUnusedDigits, 2, "00");
    n.SetField(sec::kTries, 1, std::to_string(tries));
    n.SetField(sec::kRights, sec::kRightsWidth, rights);
    return n.Text;
  }
  // A user record; passwords are given in the clear ("" for none).
  static std::string User(const std::string& code, const std::string& cls, const std::string& password,
                          const std::vector<std::string>& previous = {}, const std::string& expiry = "29990101",
                          const std::string& count = "     7") {
    tSecurityNode n;
    n.Text = Blank("USR");
    n.SetField(sec::kUserCode, 3, code);
    n.SetField(sec::kCurrent, 10, Field(password, code));
    const size_t at[] = {sec::kPrevious1, sec::kPrevious2, sec::kPrevious3};
    // Previous passwords after the third are dropped, and places without one stay blank.
    for (size_t i = 0; i < previous.size() && i < 3; ++i) n.SetField(at[i], 10, Field(previous[i], code));
    n.SetField(sec::kChangeDate, 8, "20231201");
    n.SetField(sec::kExpiryDate, 8, expiry);
    n.SetField(sec::kUpdateDate, 8, "20231201");
    n.SetField(sec::kChangeCount, 6, count);
    n.SetField(sec::kUserClass, 5, cls);
    n.SetField(sec::kProgramCode, 8, "vtsecadm");
    n.SetField(sec::kVersion, 4, "T01a");
    n.SetField(sec::kUserEnd, 7, "XXXXXXX");  // must not survive a write
    return n.Text;
  }
  static std::string History(const char* kind, const std::string& code, const std::vector<std::string>& pws) {
    tSecurityNode n;
    n.Text = Blank(kind);
    n.SetField(sec::kUserCode, 3, code);
    // Entries lie ten characters apart, so the third starts at kHistoryEntries + 20; at most nine
    // are written.
    for (size_t e = 0; e < pws.size() && e < 9; ++e) n.SetField(sec::kHistoryEntries + 10 * e, 10, Field(pws[e], code));
    return n.Text;
  }
  static std::string Field(const std::string& pw, const std::string& code) {
    // No password means ten blanks, not the coded form of an empty text.
    return pw.empty() ? std::string(10, ' ') : MakePasswordField(pw, code);
  }

  void Store(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const auto& t : texts) bytes += EncodeSecurityRecord(t);
    WriteFile(dir_ / "vte.vtx", bytes);
  }
  std::vector<std::string> StoredTexts() const {
    std::string bytes = ReadFile(dir_ / "vte.vtx");
    std::vector<std::string> out;
    // Steps by whole records; a shorter rest at the end of the file is left out.
    for (size_t i = 0; i + kSecurityRecordBytes <= bytes.size(); i += kSecurityRecordBytes)
      out.push_back(DecodeSecurityRecord(bytes.substr(i, kSecurityRecordBytes)));
    return out;
  }

  // Members are built in this order and destroyed in reverse: the settings are saved before SetUp
  // changes them, and the old working directory is back before dir_ goes away.
  SettingsGuard guard_;
  TempDir dir_;
  WorkIn in_{dir_.path()};
};

}  // namespace vttest
