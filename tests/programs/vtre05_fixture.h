// The main menu's in-process tests: a company tree made by the fixture
// maker, menu files from tools/menugen.py, the process-wide settings set as
// start-up leaves them, and a question interface that answers from a list
// and records every question (with the text an input box starts with).
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/cfrecord.h"
#include "files/globalfiles.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "programs/vtre05/menufiles.h"
#include "records/zipcontrol.h"
#include "support/test_util.h"

namespace vtre05test {

// Lets menu code run inside the test process without a person at the screen. MenuFixture builds a
// company tree with the external tools, points the global settings at it and installs a
// RecordingUi; a test queues replies in answers, calls the menu code and then searches log or the
// trace. Because the settings, clock, interface and menus are process-wide, SetUp sets them for
// each test and TearDown takes back the interface, clock and menus.
class RecordingUi : public platform::Ui {
 public:
  std::deque<std::string> answers;
  std::vector<std::string> log;
  platform::UiMode Mode() const override { return platform::UiMode::Scripted; }
  // Takes one answer per question, in order. When the list is empty it returns false and leaves a
  // unchanged, and each caller has its own fallback.
  bool Next(std::string& a) {
    if (answers.empty()) return false;
    a = answers.front();
    answers.pop_front();
    return true;
  }
  platform::Button MessageBox(platform::MsgType, unsigned buttons, const std::string& caption,
                              const std::string& text) override {
    std::string a;
    platform::Button b = Next(a) ? platform::ButtonFromName(a) : platform::btnNone;
    // A reply naming a button that is not offered is used up all the same, and the safe answer
    // takes its place, so a wrong entry does not shift the later answers.
    if (b == platform::btnNone || !(buttons & b)) b = platform::SafeAnswer(buttons);
    log.push_back("Box|" + caption + "|" + text + "|" + platform::ButtonName(b));
    return b;
  }
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override {
    std::string a;
    // Kept before the answer overwrites value, so that the log shows both the proposed and the
    // final text.
    const std::string initial = value;
    const bool ok = Next(a);
    if (ok) value = a;
    log.push_back("Input|" + caption + "|" + prompt + "|" + initial + "|" + (ok ? value : "<none>"));
    return ok;
  }
  // Refused without taking an answer or adding to the log, as are PickList and FontDialog.
  bool PasswordBox(const std::string&, const std::string&, std::string&) override { return false; }
  int PickList(const std::string&, const std::vector<std::string>&) override { return -1; }
  bool OpenFileDialog(const std::string& caption, const std::string& directory, const std::string&,
                      std::string& path) override {
    std::string a;
    // An empty answer counts as a cancelled dialog, whereas InputBox accepts it as an empty text.
    const bool ok = Next(a) && !a.empty();
    if (ok) path = a;
    log.push_back("Open|" + caption + "|" + directory + "|" + (ok ? path : "<none>"));
    return ok;
  }
  bool FontDialog(const std::string&, platform::FontSpec&) override { return false; }
  bool Has(const std::string& piece) const {
    for (const auto& l : log)
      if (l.find(piece) != std::string::npos) return true;
    return false;
  }
};

// Input for vtmkcompany. XX, CF1, NORTHDIR and company 01 appear again in the globals set by SetUp
// and must be changed together.
inline const char* kCompanyDescription = R"(systemcode XX
cf CF1
  description Menu test
  dircode NORTHDIR
  datapath data/??
end
company 01 First Life Insurance Company
end
)";

class MenuFixture : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string tree;
  // Not owned: SetUi takes the object over, so the pointer must not be used after TearDown.
  RecordingUi* ui = nullptr;

  void SetUp() override {
    // The global file objects last for the whole process, so only the first test creates them.
    static bool created = false;
    if (!created) {
      CreateGlobalFileObjects();
      created = true;
    }
    tree = dir / "tree";
    vttest::WriteFile(dir / "company.txt", kCompanyDescription);
    auto r = vttest::Run({vttest::BinPath("vtmkcompany"), dir / "company.txt", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/menugen.py"), "test", tree + "/Menus"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ProgramInfo.ProgramCode = "vtRE05  ";
    ProgramInfo.Version = "D.24y";
    // Folder settings end in a slash because file names are appended to them directly.
    MasterDirectory = tree + "/";
    CurrDir = tree + "/data/";
    SysDir = tree + "/";
    TemporaryDirectory = tree + "/T$Temp/";
    CompanyCode = "01";
    UserCode = "ABC";
    CFKey = "CF1         ";
    CF.Calc.Key = CFKey;
    CF.Calc.DirectoryCode = "NORTHDIR";
    SystemCode = "XX";
    OSPlatform = 0;
    UserLevel = '4';
    UserFileCodes = "PO;RI;RE;PH;PM;TY;CO;SS;TR;SR;MF;RF;X1;X2;RS;PR;DC;Y4;Y3;Y2;Y1;";
    // Twelve digits and eighteen zeros, 30 characters in all.
    UserFileLevels = "123456789012" + std::string(18, '0');
    ZipPresenceCode = 2;
    platform::SetFixedClock({2024, 3, 15, 10, 0, 0});
    auto owned = std::make_unique<RecordingUi>();
    ui = owned.get();
    platform::SetUi(std::move(owned));
    ClearMenus();
    TraceObject.Close();
    TraceObject.OpenTrace();
  }
  void TearDown() override {
    TraceObject.Close();
    platform::SetUi(nullptr);
    platform::ClearFixedClock();
    ClearMenus();
  }
  std::string Trace() const { return vttest::ReadFile(TraceObject.FileName()); }
};

}  // namespace vtre05test
