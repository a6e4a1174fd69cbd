// What the engine's tests share: a fresh engine state, books made by
// tools/bookgen.py, the error object writing into the test's folder and
// the message lines the run window would show.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/runwindow_iface.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/newfiles.h"
#include "files/polist.h"
#include "records/extract.h"
#include "records/extractviewlink.h"
#include "records/txreader.h"
#include "reinsurance/driver.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policypaths.h"
#include "reinsurance/renewal.h"
#include "support/test_util.h"

namespace enginetest {

inline std::vector<std::string> g_screen;

// Resets the run and policy state the engine keeps between runs.
inline void ResetEngineState() {
  RunErrorLevel = 0;
  PolicyErrorBlock = tPolicyErrorBlock{};
  RunMessageCounts.fill(0);
  RunCounters = tRunCounters{};
  EngineOptions = tEngineOptions{};
  RunOptions = tRunOptions{};
  PolicyKey.clear();
  PolicySortKey.clear();
  PreviousSortKey.clear();
  StartPolicyKey.clear();
  StartSortKey.clear();
  ChangeMask = 0;
  ChangeFlags = tChangeFlags{};
  PolicyState = tPolicyState{};
  StopRequested = 0;
  ProcessingComplete = 0;
  ProcessingDate = 0;
  PolicySelection.clear();
  CompanySetUp.CedingCompanyCode = "  ";
  CompanySetUp.InitialDate = 0;
  EngineMessageState.PolicyKeyText.clear();
  Renewal.Close();
  Renewal.RecordsRead = 0;
  Renewal.RecordLimit = 0;
  Renewal.EndOfFile = false;
  Renewal.SortKey.clear();
  InstallPolicyPaths(nullptr);
  EnsureEngineStateConnected();
  ConnectExtractView();
}

// Writes `json` and runs bookgen.py on it into `folder`.
inline void MakeBook(const std::string& folder, const std::string& json) {
  vttest::WriteFile(folder + "/book.json", json);
  vttest::RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "json",
                                     folder + "/book.json", folder});
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Opens `folder`/`name` on Xtr for writing with the book's layout.
inline void OpenBook(const std::string& folder, const std::string& name = "BOOK.XTR") {
  ASSERT_TRUE(Xtr.OpenFile(folder + "/" + name, true, false));
  ASSERT_TRUE(Xtr.LoadLayoutText(vttest::ReadFile(folder + "/EXTRACT.cnf"), "EXTRACT.cnf"));
  Xtr.SeekRecord(0);
}

// The error object writes into `folder`; the message lines of the window
// are collected in g_screen.
inline void OpenErrorFile(const std::string& folder) {
  ErrorObject.Close();
  ASSERT_TRUE(ErrorObject.OpenFile(folder + "/t$TEST.ERR", true));
  g_screen.clear();
  RunWindowMessageHook = [](const std::string& line) { g_screen.push_back(line); };
}

inline std::vector<std::string> ErrorLines(const std::string& folder) {
  ErrorObject.Flush();
  std::vector<std::string> lines;
  std::string text = vttest::ReadFile(folder + "/t$TEST.ERR"), line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

// True when a screen line shows message `number`.
inline bool Shown(int number) {
  char n[8];
  std::snprintf(n, sizeof n, "%04d", number);
  for (const std::string& l : g_screen)
    if (l.find(n) != std::string::npos) return true;
  return false;
}

// An empty in-force data file of `type` ("PO", "RI" or "RE") with its key
// file in the company folder `folder` (the "C:" form the lists open).
inline void MakeInforcePair(const std::string& folder, const std::string& type) {
  tIdxFile data, keys;
  tIndexHeader header;
  const uint8_t keyLength = type == "PO" ? 25 : type == "RI" ? 26 : 27;
  const uint16_t length = type == "PO" ? 392 : type == "RI" ? 258 : 212;
  ASSERT_TRUE(CreateEmptyExternalFile(data, keys, header, type, "C:" + folder, keyLength, length, "015a", ""));
}

inline void CloseAll() {
  RunWindowMessageHook = nullptr;
  ErrorObject.Close();
  ErrorObject.IsEnabled = false;
  ErrorObject.IsOpen = false;
  CloseExtractMarks();
  Xtr.CloseFile();
  Renewal.Close();
  InstallPolicyPaths(nullptr);
}

}  // namespace enginetest
