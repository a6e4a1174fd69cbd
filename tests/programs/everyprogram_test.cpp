// The seven programs as a newcomer starts them on a company tree, with no
// display and no script of answers: each ends at once (a hang is stopped by
// `timeout` and fails its row), with the safe answer to whatever it would
// have asked and a non-zero exit, saying why on standard error; and each
// shows its help with "-h" and ends with exit 0.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/halt.h"
#include "support/test_util.h"

namespace {

using vttest::BinPath;

const char* const kCompany = R"(systemcode XX
cf DEMO
  description Every program
  datapath data/??
end
company 01 First Life Insurance Company
  datafile PO PO 25 392 015a external
end
)";

class EveryProgram : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string tree;
  void SetUp() override {
    tree = dir / "tree";
    vttest::WriteFile(dir / "company.txt", std::string(kCompany) + "templates " + BinPath("") + "../data\n");
    const vttest::RunResult r = vttest::Run({BinPath("vtmkcompany"), dir / "company.txt", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    vttest::WriteFile(tree + "/data/01/REPORT.PRN", "\x1b" "Ea page\x0c");
  }
  // The program in the tree's folder, without display or script; stopped
  // after a minute if it waits.
  vttest::RunResult Start(const std::string& program, const std::vector<std::string>& params) {
    std::vector<std::string> argv = {"/usr/bin/timeout", "60", BinPath(program)};
    argv.insert(argv.end(), params.begin(), params.end());
    return vttest::Run(argv,
                       {{"DISPLAY", ""},
                        {"WAYLAND_DISPLAY", ""},
                        {"VT_UI_SCRIPT", ""},
                        {"VT_UI_TRANSCRIPT", ""},
                        {"VT_SNAPSHOT", ""},
                        {"QT_QPA_PLATFORM", "offscreen"},
                        {"VT_CLOCK", "20240315100000"},
                        {"XDG_RUNTIME_DIR", dir.path()}},
                       tree);
  }
};

constexpr int kAnyFailure = -1;

struct Row {
  const char* program;
  std::vector<std::string> params;
  int exitCode;       // kAnyFailure: any code but 0 (and the timeout's 124)
  const char* says;   // on standard error
};

TEST_F(EveryProgram, EndsAtOnceWithoutADisplay) {
  const std::vector<std::string> user = {"DEM", "01", "DEMO"};
  auto with = [&](std::initializer_list<const char*> more) {
    std::vector<std::string> p = user;
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  const std::vector<Row> rows = {
      // As a user starts each one on the company.
      {"vtre05", user, platform::kExitAborted, "vtre05: no display to show the main menu on"},
      {"vtre16", user, platform::kExitAborted, "vtre16: no display to choose the files on"},
      {"vtre10", user, kAnyFailure, "(no file chosen: unattended run)"},
      {"vtxx00", with({"PO"}), platform::kExitAborted, "vtxx00: no display to show the file manager on"},
      {"vtxx06", with({"REPORT.PRN"}), platform::kExitAborted, "vtxx06: no display to show the print file on"},
      {"vtText", user, platform::kExitAborted, "vtText: no display to choose the files on"},
      {"vtre01", user, platform::kExitBadCommandLine, "the processing date (parameter 4, yyyymmdd) is missing"},
      // Without parameters each one asks who signs on: nobody answers.
      {"vtre05", {}, platform::kExitSignOnRefused, "User Code"},
      {"vtre16", {}, platform::kExitSignOnRefused, "User Code"},
      {"vtre10", {}, platform::kExitSignOnRefused, "User Code"},
      {"vtxx00", {}, platform::kExitSignOnRefused, "User Code"},
      {"vtxx06", {}, platform::kExitSignOnRefused, "User Code"},
      {"vtText", {}, platform::kExitSignOnRefused, "User Code"},
      {"vtre01", {}, platform::kExitSignOnRefused, "User Code"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.program) + " with " + std::to_string(row.params.size()) + " parameters");
    const vttest::RunResult r = Start(row.program, row.params);
    EXPECT_NE(r.exitCode, 124) << "it waited";
    if (row.exitCode == kAnyFailure)
      EXPECT_NE(r.exitCode, 0);
    else
      EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  }
}

TEST_F(EveryProgram, ShowsItsHelpWithoutADisplay) {
  const std::map<std::string, std::string> topics = {
      {"vtre05", "vtRE05 - Main menu"},          {"vtre16", "vtRE16 - Convert disk output"},
      {"vtre10", "vtRE10 - SOA viewer and reports"}, {"vtxx00", "vtXX00 - Indexed file manager"},
      {"vtxx06", "vtXX06 - Print file viewer"},  {"vtText", "vtText - Raw printer"},
      {"vtre01", "vtRE01 - Reinsurance transactions"}};
  for (const auto& [program, first] : topics) {
    for (const char* help : {"-h", "--help", "H"}) {
      SCOPED_TRACE(program + " " + help);
      const vttest::RunResult r = Start(program, {help});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out.substr(0, r.out.find('\n')), first) << r.out;
    }
  }
}

}  // namespace
