#include "core/errorobject.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "core/messages.h"
#include "support/test_util.h"

using vttest::TempDir;

namespace {

std::vector<std::string> g_screen;
std::vector<int> g_raised;
uint8_t g_policyLevel = 0;

class ErrorObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    SysDir = dir.path() + "/";
    std::string bytes, error;
    ASSERT_TRUE(BuildErrorsFile({{10, "Value corrected:"}, {22, "Seek outside the file:"}, {440, "Out of order"}},
                                bytes, error));
    vttest::WriteFile(dir / "ERRORS.VTX", bytes);
    ErrorsFile.Forget();
    ProgramInfo.ProgramCode = "vtXX99  ";
    ProgramInfo.Version = "d.01a";
    ProgramInfo.RunFlags = 0;
    MessageOptions = tMessageOptions{};
    MessageOptions.CFDataPath = dir.path() + "/";
    EngineMessageState = tEngineMessageState{};
    EngineMessageState.PolicyKeyText = "POL0000001";
    EngineMessageState.RaiseErrorLevel = [](uint8_t level) { g_raised.push_back(level); };
    EngineMessageState.PolicyErrorLevel = []() { return g_policyLevel; };
    RunWindowMessageHook = [](const std::string& line) { g_screen.push_back(line); };
    g_screen.clear();
    g_raised.clear();
    g_policyLevel = 0;
    ErrorObject = tErrorObject{};
    TraceObject = tErrorObject{};
  }
  void TearDown() override {
    ErrorObject.Close();
    TraceObject.Close();
    ErrorObject = tErrorObject{};
    TraceObject = tErrorObject{};
    RunWindowMessageHook = nullptr;
    EngineMessageState = tEngineMessageState{};
    MessageOptions = tMessageOptions{};
    ErrorsFile.Forget();
  }
  std::string ErrorFile() {
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "t$vtXX99.ERR");
  }
  TempDir dir;
};

}  // namespace

TEST(MessageSuppression, WholeNumbersBelowLevelThree) {
  struct Case {
    std::string list;
    uint16_t number;
    uint8_t level;
    bool suppressed;
  } cases[] = {
      {"122;", 22, 2, false},  // "122;" holds "22;" but names another number
      {"122;", 122, 2, true},  {"122;", 122, 3, false}, {"22;", 22, 0, true},   {"5;22;", 22, 2, true},
      {"5; 22;", 22, 1, true}, {"5;22", 22, 2, false},  {"1022;22;", 22, 2, true}, {"1022;", 22, 2, false},
      {"", 22, 0, false},      {"1002;", 1002, 0, true}, {"1002;", 2, 0, false},
  };
  for (const auto& c : cases) {
    MessageOptions.SuppressedMessages = c.list;
    EXPECT_EQ(IsMessageSuppressed(c.number, c.level), c.suppressed) << c.list << " " << c.number << "/" << int(c.level);
  }
  MessageOptions = tMessageOptions{};
}

TEST(FileCodes, ChangeMaskAsCodes) {
  struct Case {
    int64_t mask;
    std::string excluded, expected;
  } cases[] = {
      {0, "  ", ""},
      {(1 << 1) | (1 << 4), "  ", " (TB MF)"},
      {(1 << 2) | (1 << 30), "  ", " (SC PM)"},
      {(1 << 1) | (1 << 4), "TB", " (MF)"},
      {1 << 1, "TB", ""},
      {int64_t{1} << 31, "  ", " (..)"},  // bit 31 shows too
      {-1, "  ", " (PA TB SC NS MF CC PD PC NC FC DI CU SP AF BD AC BA AR CV TR BT RE RF IC BC mc <> CN JT TT PM ..)"},
      {int64_t{1} << 40, "  ", ""},  // only the low 32 bits count
  };
  for (const auto& c : cases) EXPECT_EQ(FileCodeText(c.mask, c.excluded), c.expected) << c.mask;
}

TEST_F(ErrorObjects, MessageTextAndSuffix) {
  EXPECT_EQ(ErrorMessage(22), "0022 Seek outside the file:");
  EXPECT_EQ(ErrorMessage(12345), "12345 unknown error message");
  tMessageRecord rider{"KEY0000001XYZ", 'B', 1, 18, 65};
  EXPECT_EQ(BitMessage(3, &rider), "[KEY0000001] Age Range [18-65]");
  rider.LowAge = 5;
  EXPECT_EQ(BitMessage(2, &rider), " Age Range [ 5-65]");
  EXPECT_EQ(BitMessage(3, nullptr), "");
  EXPECT_EQ(BitMessage(0, &rider), "");
  EXPECT_EQ(BitMessage(4, nullptr).rfind(" MEMORY:", 0), 0u);
  std::filesystem::remove(dir / "ERRORS.VTX");
  ErrorsFile.Forget();
  EXPECT_EQ(ErrorMessage(22), "0022");
}

TEST_F(ErrorObjects, ErrorFileAndScreenLines) {
  // Not enabled: nothing at all.
  ErrorObject.WriteLine('W', 2, 22, 0, "extra", nullptr);
  EXPECT_FALSE(vttest::Exists(dir / "t$vtXX99.ERR"));
  EXPECT_TRUE(g_screen.empty());

  ErrorObject.IsEnabled = true;
  ErrorObject.WriteLine('W', 2, 22, 0, "extra", nullptr);
  // Without flag bits the message ends in a blank: two blanks before the text
  // in the file, one on the screen, which trims the message.
  EXPECT_EQ(ErrorFile(), "W 2 POL0000001:0022 Seek outside the file:  extra\r\n");
  ASSERT_EQ(g_screen.size(), 1u);
  EXPECT_EQ(g_screen[0], "W 2 POL00000010022 Seek outside the file: extra");
  EXPECT_EQ(g_raised, std::vector<int>{2});

  // Level 3 adds the change codes; reversal mode uses "-"; a flagged
  // coverage names the policy key, two characters of the coverage id and its code.
  EngineMessageState.ChangeMask = (1 << 2) | (1 << 30);
  EngineMessageState.ReversalMode = 1;
  EngineMessageState.PolicyKey = "POLICYKEY";
  EngineMessageState.CoverageId = "abcdEFghijklmn";
  tMessageRecord rider{"RIDERKEY01", 'C', 1, 18, 65};
  ErrorObject.WriteLine('E', 3, 22, 1, "x", &rider);
  EXPECT_EQ(ErrorFile(),
            "W 2 POL0000001:0022 Seek outside the file:  extra\r\n"
            "E 3 POLICYKEYEFC-0022 Seek outside the file: [RIDERKEY01] x (SC PM)\r\n");

  // Level 0 is shown but not written; kind T is written but neither shown nor
  // raising the levels.
  g_screen.clear();
  g_raised.clear();
  ErrorObject.WriteLine('M', 0, 22, 0, "note", nullptr);
  ErrorObject.WriteLine('T', 1, 22, 0, "trace", nullptr);
  EXPECT_EQ(g_screen, std::vector<std::string>{"M 0 POL00000010022 Seek outside the file: note"});
  EXPECT_TRUE(g_raised.empty());
  EXPECT_NE(ErrorFile().find("T 1 POL0000001-0022 Seek outside the file:  trace\r\n"), std::string::npos);

  // Turbo Mode: nothing on the screen.
  g_screen.clear();
  ProgramInfo.RunFlags = kRunTurboMode;
  ErrorObject.WriteLine('E', 2, 22, 0, "quiet", nullptr);
  EXPECT_TRUE(g_screen.empty());
  ProgramInfo.RunFlags = 0;

  // Suppressed below level 3 only.
  MessageOptions.SuppressedMessages = "22;";
  size_t before = ErrorFile().size();
  ErrorObject.WriteLine('E', 2, 22, 0, "hidden", nullptr);
  EXPECT_EQ(ErrorFile().size(), before);
  ErrorObject.WriteLine('E', 3, 22, 0, "shown", nullptr);
  EXPECT_GT(ErrorFile().size(), before);
}

TEST_F(ErrorObjects, ExistingErrorFileIsContinued) {
  vttest::WriteFile(dir / "t$vtXX99.ERR", "E 3 an earlier run\r\n");
  ErrorObject.IsEnabled = true;
  ErrorObject.WriteLine('E', 3, 22, 0, "now", nullptr);
  EXPECT_EQ(ErrorFile(), "E 3 an earlier run\r\nE 3 POL0000001:0022 Seek outside the file:  now\r\n");
}

TEST_F(ErrorObjects, EngineShortcuts) {
  ErrorObject.IsEnabled = true;
  ASSERT_TRUE(TraceObject.OpenFile(dir / "detail.txt", true));
  WriteErrorAndTrace('E', 2, 22, 0, "both", nullptr);
  TraceObject.Flush();
  EXPECT_EQ(vttest::ReadFile(dir / "detail.txt"), "T 2 POL0000001:0022 Seek outside the file:  both\r\n");
  EXPECT_EQ(ErrorFile(), "E 2 POL0000001:0022 Seek outside the file:  both\r\n");

  g_raised.clear();
  ReportCorrection("POL0000001", "the extract", "Face");
  EXPECT_EQ(g_raised, (std::vector<int>{3, 3}));
  EXPECT_NE(ErrorFile().find("E 3 POL0000001:0010 Value corrected:  <Face> for POL0000001. Correct the extract\r\n"),
            std::string::npos);

  // Sort sequence: only with the sort check off; the state is cleared when
  // the keys differ; the message needs a policy level above 2.
  struct Case {
    uint8_t check;
    std::string extractKey, engineKey, order;
    uint8_t level;
    bool cleared, written;
  } cases[] = {
      {1, "A", "B", "X", 3, false, false}, {0, "A", "A", "X", 2, false, false}, {0, "A", "B", "X", 2, true, false},
      {0, "A", "A", "X", 3, false, true},  {0, "A", "A", "", 3, false, true},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> state(19, 7);
    g_policyLevel = c.level;
    size_t before = ErrorFile().size();
    ReportSortSequence(state, {c.check, c.extractKey, c.engineKey, c.order});
    EXPECT_EQ(state[0] == 0, c.cleared);
    std::string file = ErrorFile();
    EXPECT_EQ(file.size() > before, c.written);
    if (c.written) {
      EXPECT_EQ(file.substr(before), "E 3 POL0000001:0440 Out of order  Sort Sequence=" + c.order.substr(0, 1) + "\r\n");
    }
  }
}

TEST_F(ErrorObjects, TraceFileHeaderAndRetries) {
  std::filesystem::create_directory(dir / "T$Temp");
  TemporaryDirectory = dir.path() + "/T$Temp/";
  UserCode = "ABC";
  CompanyCode = "KW";
  CFKey = "PROD";
  CurrDir = "/data/";
  MasterDirectory = "/suite/";
  RunDateText = "15 Apr 2015";
  ProgramParameters = {"ABC", "KW", "PROD"};
  // A directory holds the first name, and a link to another file holds the
  // second: the trace goes to the third and the linked file stays untouched.
  std::filesystem::create_directory(dir / "T$Temp/t$vtXX99.ABC.txt");
  vttest::WriteFile(dir / "victim", "keep");
  std::filesystem::create_symlink(dir / "victim", dir / "T$Temp/t$vtXX99.ABC0.txt");
  TraceObject.OpenTrace();
  ASSERT_TRUE(TraceObject.IsOpen);
  EXPECT_TRUE(TraceObject.IsEnabled);
  EXPECT_EQ(TraceObject.FileName(), dir / "T$Temp/t$vtXX99.ABC0.txt");
  EXPECT_EQ(vttest::ReadFile(dir / "victim"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "T$Temp/t$vtXX99.ABC0.txt"));
  auto perms = std::filesystem::status(TraceObject.FileName()).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);

  std::string trace = vttest::ReadFile(TraceObject.FileName());
  std::string os = trace.substr(trace.find("O/S Platform="));
  os = os.substr(0, os.find("\r\n"));
  EXPECT_EQ(trace,
            "***vtXX99  d.01a 15 Apr 2015\r\n"
            "ABC KW PROD \r\n" +
                os +
                "\r\n"
                "CF                 =[PROD        ]\r\n"
                "CurrDir            =[/data/]\r\n"
                "SysDir             =[" +
                SysDir +
                "]\r\n"
                "Company            =[KW]\r\n"
                "MasterDirectory    =[/suite/]\r\n"
                "TemporaryDirectory =[" +
                TemporaryDirectory + "]\r\n");
  EXPECT_EQ(TraceObject.LastLine, "TemporaryDirectory =[" + TemporaryDirectory + "]");
  EXPECT_EQ(g_screen.size(), 6u);  // the setting lines go to the run window too

  // A folder where nothing can be made: the tries end and the file is not open.
  tErrorObject other;
  EXPECT_FALSE(other.OpenFile("/proc/t$vtXX99.ABC.txt", true));
  EXPECT_FALSE(other.IsOpen);
  EXPECT_FALSE(other.OpenFile("/proc/noextension", true));

  // Reading: a missing file gives false.
  EXPECT_FALSE(other.OpenFile(dir / "nothere.txt", false));
  // A name without a path goes to the CF data directory with "t$" in front;
  // a ".TRC" file stays disabled in Turbo Mode.
  ProgramInfo.RunFlags = kRunTurboMode;
  ASSERT_TRUE(other.OpenFile("detail.trc   ", true));
  EXPECT_EQ(other.FileName(), dir / "t$detail.trc");
  EXPECT_FALSE(other.IsEnabled);
  other.Close();
  ProgramInfo.RunFlags = 0;
  TemporaryDirectory.clear();
  ProgramParameters.clear();
}
