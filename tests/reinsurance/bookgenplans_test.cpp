// The book generator's plans (tools/bookgen_plans.py) read back as the
// suite reads them: plan headers and unit-amount tables through vtrefdump,
// the extract's benefit groups and joint insureds and the monthly-face
// trailer through vtxtrdump, all compared with a reviewed transcript
// (tests/data/bookgen/plans.golden).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace bookgenplans {
namespace {

// The lines of `text` that start (after blanks) with one of `starts`; all
// of them when `starts` is empty.
std::string LinesStartingWith(const std::string& text, const std::vector<std::string>& starts) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    const std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    bool keep = starts.empty();
    for (const std::string& s : starts) keep = keep || trimmed.rfind(s, 0) == 0;
    if (keep) out += line + "\n";
  }
  return out;
}

std::string FirstLines(const std::string& text, size_t count) {
  std::istringstream in(text);
  std::string line, out;
  for (size_t i = 0; i < count && std::getline(in, line); ++i) out += line + "\n";
  return out;
}

class BookgenPlans : public ::testing::Test {
 protected:
  vttest::TempDir dir;

  vttest::RunResult Generate(const std::string& jsonPath) {
    return vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "plans", jsonPath, dir.path()});
  }
  // One command of the transcript: "$ <tool> <args>" and what it printed.
  std::string Step(const std::string& tool, const std::vector<std::string>& args, const std::string& shown) {
    std::vector<std::string> argv = {vttest::BinPath(tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    const vttest::RunResult r = vttest::Run(argv, {}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << tool << ": " << r.err;
    std::string head = "$ " + tool;
    for (const std::string& a : args) head += " " + a;
    return head + "\n" + shown;
  }
  std::string Output(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {vttest::BinPath(tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    return vttest::Run(argv, {}, dir.path()).out;
  }
};

TEST_F(BookgenPlans, WhatItWritesReadsBackAsReviewed) {
  const vttest::RunResult g = Generate(vttest::SourcePath("tests/data/bookgen/plans.json"));
  ASSERT_EQ(g.exitCode, 0) << g.err;
  for (const char* ops : {"ph.ops", "rf.ops"}) {
    const vttest::RunResult r = vttest::Run({vttest::BinPath("vtrefdump"), "make", dir.path(), dir / ops});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::string transcript;
  // Plan headers: the ages, the benefit years, the period (its end age), the
  // plan letter, the waiver and monthly-values flags, the benefit plans (the
  // user benefits' in the four entries) and the unit-amount table.
  const std::vector<std::string> dump = {"file type", "node", "key", "description", "bytes 204-213", "bytes  ",
                                         "period", "flags", "code group", "entry", "texts            722"};
  const std::vector<std::string> ph = {"dump", "PH", "RF"};
  transcript += Step("vtrefdump", ph, LinesStartingWith(Output("vtrefdump", ph), dump));
  const std::vector<std::string> rf = {"dump", "RF"};
  transcript += Step("vtrefdump", rf, Output("vtrefdump", rf));
  // The unit amounts as the engine asks for them: the coverage code in the
  // key, the last amount kept for the later policy years.
  for (const std::vector<std::string>& q : std::vector<std::vector<std::string>>{
           {"rf", "RF", "UAWL", "D"}, {"rf", "RF", "UADT20", "D", "0", "0", "1", "F"}})
    transcript += Step("vtrefdump", q, FirstLines(Output("vtrefdump", q), 7));
  // The extract: every benefit group's fields found in the layout, the
  // values of each record, the joint insured's own record.
  const std::vector<std::string> info = {"--info", "BOOK.XTR"};
  transcript += Step("vtxtrdump", info,
                     LinesStartingWith(Output("vtxtrdump", info),
                                       {"record length", "record count", "ADB", "CI", "W ", "USR"}));
  const std::vector<std::string> book = {"BOOK.XTR"};
  const std::string values = Output("vtxtrdump", book);
  transcript += Step("vtxtrdump", book,
                     LinesStartingWith(values.substr(values.find("records:")),
                                       {"record", "PolicyKey", "KeyCodeText", "InsuredNumber", "Birthdate",
                                        "FaceAmount", "IssueAge", "PL:", "ADB.Coverage", "CI.Coverage",
                                        "W.Coverage", "USR1.Coverage", "USR4.Coverage"}));
  // Monthly faces: each month of the first three policy years, looked up in
  // the available form and in any form (year 3 is used).
  for (const char* month : {"1", "12", "13", "24", "25", "36"})
    for (const bool available : {true, false}) {
      std::vector<std::string> q = {"--monthly-face", "P000000300", "0", "0", month};
      if (available) q.push_back("Y");
      q.push_back("MFACE.XTR");
      transcript += Step("vtxtrdump", q, LinesStartingWith(Output("vtxtrdump", q), {"face", "year to mark"}));
    }
  const std::string golden = vttest::ReadFile(vttest::SourcePath("tests/data/bookgen/plans.golden"));
  if (transcript != golden) {
    // Kept in the build folder for review (and, once reviewed, as the new golden).
    const std::string kept = std::string(VT_BINARY_DIR) + "/bookgen_plans.out";
    vttest::WriteFile(kept, transcript);
    ADD_FAILURE() << "the transcript differs from tests/data/bookgen/plans.golden; it is in " << kept;
  }
}

TEST_F(BookgenPlans, DescriptionsItCannotWriteAreRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a benefit group without layout fields",
       R"({"groups": ["ADB"], "policies": [{"number": "P1", "benefits": {"WP": {"plan": "WP01"}}}]})"},
      {"eleven monthly faces",
       R"({"monthly_face": {"records": [{"policy": "P1", "year": 1, "faces": [1,2,3,4,5,6,7,8,9,10,11]}]}})"},
      {"an unknown benefit group", R"({"plans": [{"code": "WL", "benefits": {"XYZ": "X1"}}]})"},
      {"a field wider than its layout", R"({"policies": [{"number": "P1", "plan": "PLANCODE12345"}]})"},
  };
  for (const auto& [what, json] : cases) {
    SCOPED_TRACE(what);
    vttest::WriteFile(dir / "bad.json", json);
    const vttest::RunResult r = Generate(dir / "bad.json");
    EXPECT_NE(r.exitCode, 0);
  }
}

}  // namespace
}  // namespace bookgenplans
