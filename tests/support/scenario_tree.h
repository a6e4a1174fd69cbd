// The company tree of the generated scenario book, as the program tests that
// run vtre01 need it: vtmkcompany makes the tree (configuration "RUN",
// company "01", data in data/01/), tools/bookgen.py writes month 1 of the
// scenario into it, vtrefdump builds the reference files from the
// generator's operations files and the extract layout goes to the tree's
// root, where the run looks for it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace vttest {

// The lines of `text` (a program's dump), without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The tree's company data folder (with a final '/').
inline std::string ScenarioData(const std::string& root) { return root + "/data/01/"; }

// The company tree of the transaction run at `root` (a folder that does not
// exist yet), made by vtmkcompany from its description: configuration
// "RUN", company "01", the in-force files with the declared key sizes
// `riKey` and `reKey` of the coverage and cession files (the keys the
// engine makes are 26 and 27 bytes; wider ones are blank-filled);
// `cfLines`, further statements of the configuration's block (its engine
// options). Fails the calling test (ASSERT): call it through
// ASSERT_NO_FATAL_FAILURE.
inline void MakeRunCompany(const std::string& root, const std::string& riKey = "26", const std::string& reKey = "27",
                           const std::string& cfLines = "") {
  const std::string description = "systemcode XX\n"
                                  "cf RUN\n"
                                  "  description Transaction run\n"
                                  "  datapath data/??\n"
                                  "  dataroot data/\n"
                                  "  sysdir " + root + "/\n"
                                  "  txdatabase n7--MMYY.vtx\n" +
                                  cfLines +
                                  "end\n"
                                  "company 01 First Life Insurance Company\n"
                                  "  datafile PO PO 25 392 015a external\n"
                                  "  datafile RI RI " + riKey + " 258 015a external\n"
                                  "  datafile RE RE " + reKey + " 212 015a external\n"
                                  "end\n";
  WriteFile(root + ".txt", description);
  RunResult r = Run({BinPath("vtmkcompany"), root + ".txt", root});
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Makes the tree at `root` (a folder that does not exist yet); `more` are
// further arguments of the generator (e.g. "--failing"); `riKey` and `reKey`
// the declared key sizes of the coverage and cession files (the keys the
// engine makes are 26 and 27 bytes; wider ones are blank-filled). Fails the
// calling test (ASSERT) when a step fails: call it through
// ASSERT_NO_FATAL_FAILURE.
inline void MakeScenarioTree(const std::string& root, const std::vector<std::string>& more = {},
                             const std::string& riKey = "28", const std::string& reKey = "30") {
  ASSERT_NO_FATAL_FAILURE(MakeRunCompany(root, riKey, reKey));
  const std::string data = root + "/data/01";
  std::vector<std::string> argv = {Python(), SourcePath("tools/bookgen.py"), "scenario", data, "--month", "1"};
  argv.insert(argv.end(), more.begin(), more.end());
  RunResult r = Run(argv);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
    r = Run({BinPath("vtrefdump"), "make", data, data + "/" + ops});
    ASSERT_EQ(r.exitCode, 0) << ops << r.err;
  }
  std::filesystem::rename(data + "/EXTRACT.cnf", root + "/EXTRACT.cnf");
}

// The settings a test run of vtre01 gets: a fixed clock, no display, no
// scripted answers, the runtime folder `runtimeDir`.
inline std::map<std::string, std::string> RunEnvironment(const std::string& runtimeDir) {
  return {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"VT_UI_SCRIPT", ""},
          {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtimeDir}};
}

// A month that finished is refused when it is run again (the company's
// month journal, and the month's database ending with its closing record,
// say it ran). To run the engine again on the files the month left, as a
// company would that takes them as they stand and has not run the month,
// the journal and the month's database `database` go first.
inline void ForgetTheMonthsRun(const std::string& data, const std::string& database) {
  std::filesystem::remove_all(data + "/MonthJournal");
  std::filesystem::remove(data + "/" + database);
}

}  // namespace vttest
