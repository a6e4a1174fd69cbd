// What the engine's tests share: a fresh run in hand, books made by
// tools/bookgen.py, the error object writing into the test's folder and
// the message lines the run window would show.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/runwindow_iface.h"
#include "files/companysetup.h"
#include "files/newfiles.h"
#include "files/planheader.h"
#include "files/polist.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/extractviewlink.h"
#include "records/txreader.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/driver.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/enginesteps.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policyend.h"
#include "reinsurance/policypaths.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace enginetest {

inline std::vector<std::string> g_screen;

// What a test's run is given where a real run has its command line and
// company set-up: each fresh run sets them, so no test runs on the inputs
// another left.
struct tTestRunInputs {
  int32_t ProcessingDate = 0;
  std::string CedingCompanyCode = "  ";
  int32_t InitialDate = 0;
};

// The run of the test in hand: each FreshRunInHand drops the one before
// and puts a new one in hand, so that no test starts from another's state.
struct tTestRun {
  std::unique_ptr<tEngine> Run;
  std::unique_ptr<tEngineHandScope> Scope;
  // The lists the last test left are freed as the test program ends.
  ~tTestRun() {
    if (Scope && (InHand().RP0 || InHand().FutureRP0 || InHand().OriginalREList))
      ReleaseLists(InHand(), AllocationInHand());
  }
};
inline tTestRun g_testRun;

// A new run in hand, started as every run starts (tEngineScope), with
// `inputs` as its processing date and company set-up.
inline tEngine& FreshRunInHand(const tTestRunInputs& inputs = {}) {
  // The participation lists and the reinsurance set aside the run before
  // left are freed with it.
  if (InHand().RP0 || InHand().FutureRP0 || InHand().OriginalREList) ReleaseLists(InHand(), AllocationInHand());
  g_testRun.Scope.reset();
  g_testRun.Run = std::make_unique<tEngine>();
  g_testRun.Scope = std::make_unique<tEngineHandScope>(*g_testRun.Run);
  ProcessingDate = inputs.ProcessingDate;
  CompanySetUp.CedingCompanyCode = inputs.CedingCompanyCode;
  CompanySetUp.InitialDate = inputs.InitialDate;
  return *g_testRun.Run;
}

// The fresh run of a test and its objects, which the engine's steps take as
// arguments: a fixture that derives from it starts each test from a new run.
struct tFreshRun {
  tEngine& Engine = FreshRunInHand();
  tPolicyInHand& p = Engine.Run.Policy;
  tAllocationState& a = Engine.Steps.Allocation;
  tSelectionState& s = Engine.Steps.Selection;
  tPricingState& pricing = Engine.Steps.Pricing;
  tTransactionState& t = Engine.Steps.Transactions;
  tRunInputs& inputs = Engine.Steps.Inputs;
  tRnsClass& rns = Engine.Steps.Inputs.Rns;
};

// The formatted key suffix of bytes 12 and 13 `n5` and `n3`.
inline tKeySuffix Suffix(int n5, int n3) {
  tKeySuffix s;
  s.KeyByte12 = static_cast<uint8_t>(n5);
  s.KeyByte13 = static_cast<uint8_t>(n3);
  FormatKeySuffix(s, false);
  return s;
}

// `po` in force, fresh, with the one coverage `coverage`, in force, of face
// `face`.
inline void FreshPolicy(tPORecord& po, tRINode& coverage, int32_t face) {
  po = tPORecord{};
  MakeStatus(po.Values.Status, 1);
  coverage = tRINode{};
  MakeStatus(coverage.Values.Status, 1);
  RIFace(coverage.Values) = face;
  po.Coverages = &coverage;
}

// `po` and `coverage` in hand: the head, current and working records of the
// PO and RI lists; no cession in hand.
inline void TakeInHand(tPORecord& po, tRINode& coverage) {
  PO.Head = PO.Current = &po;
  PO.Working = po;
  RI.Head = RI.Current = &coverage;
  RI.Working = coverage;
  RE.Current = nullptr;
  RE.Working = tRENode{};
}

// The test's own records out of the PO, RI and RE lists and the coverage
// list, so that the next run's start, which releases what the PO list
// holds, finds none of them: no policy in hand.
inline void TakeOutOfHand() {
  PO.ForgetPolicy();
  RI.ForgetPolicy();
  RE.ForgetPolicy();
  InHand().BasePolicy = InHand().Rider = nullptr;
}

// Policy "P1" dated `policyDate` in hand: `insured` in force with one
// coverage in force (face 100,000, amount at risk 90,000) whose `count`
// cessions, numbered from 1, are in force and paid to `paidTo`; the PO list
// holds the insured and its working record is a copy of it.
inline void InForcePolicy(tPORecord& insured, tRINode& coverage, tRENode* cessions, int count, int32_t policyDate,
                          int32_t paidTo) {
  insured.Values.Date1 = policyDate;
  insured.Values.Status[0] = 1;
  insured.Values.Key.PolicyNumber = "P1";
  insured.Coverages = &coverage;
  coverage.Values.Status[0] = 1;
  coverage.Values.Number57 = 100000;
  coverage.Values.Number53 = 90000;
  coverage.KeyText = RI.KeyText("P1", coverage.Values.Key.KeySuffix, 0);
  tRENode* next = nullptr;
  for (int i = count - 1; i >= 0; --i) {
    tRENode& c = cessions[i];
    c.Values.Key.PolicyNumber = "P1";
    c.Values.Key.CessionNumber = static_cast<uint8_t>(i + 1);
    c.Values.Status[0] = 1;
    c.Values.Date47 = paidTo;
    c.Image.assign(kRERecordLength, '\0');
    c.KeyText = RE.KeyText("P1", c.Values.Key.KeySuffix, 0, c.Values.Key.CessionNumber);
    c.Next = next;
    next = &c;
  }
  coverage.Cessions = &cessions[0];
  PO.Head = PO.Current = &insured;
  PO.Working = insured;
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
  ASSERT_TRUE(CreateEmptyExternalFile(data, keys, header, type, "C:" + folder, keyLength, length, "015a", ""))
      << type << " in " << folder << ": " << data.LastResult().Text() << "; " << keys.LastResult().Text();
}

// Empty PO, RI and RE files in `companyFolder` (made when missing), opened
// for writing as the in-force lists use them.
inline void OpenInforceFiles(const std::string& companyFolder) {
  for (const char* type : {"PO", "RI", "RE"}) MakeInforcePair(companyFolder, type);
  ASSERT_TRUE(PO.OpenPOFile("PO", "", true, true));
  ASSERT_TRUE(RI.OpenRIFile("RI", "", true, true));
  ASSERT_TRUE(RE.OpenREFile("RE", "", true, true));
  PO.ReclaimMemory(PO.Head);
}

// The company folder `root`AB made, with empty PO, RI and RE files in it
// opened as above.
inline void OpenCompanyInforce(const std::string& root) {
  ASSERT_EQ(std::system(("mkdir -p '" + root + "AB'").c_str()), 0);
  OpenInforceFiles(root + "AB/");
}

inline void CloseInforceFiles() {
  PO.ReclaimMemory(PO.Head);
  PO.CloseExternalFile();
  RI.CloseExternalFile();
  RE.CloseExternalFile();
}

// A plan of a test plan file: its key and age basis letter; everything
// else blank or 0.
struct tTestPlan {
  std::string Key;
  char Basis = 'L';
};

// Writes the plans as the plan header file "PH" of `folder` (sorted by key)
// and opens PH on it.
inline void MakePlanFile(const std::string& folder, std::vector<tTestPlan> plans) {
  std::sort(plans.begin(), plans.end(), [](const tTestPlan& a, const tTestPlan& b) { return a.Key < b.Key; });
  reftest::tRecords records;
  for (const tTestPlan& p : plans) {
    tPlanImage image;
    auto text = [&image](size_t at, const std::string& t, size_t width) {
      for (size_t i = 0; i < width; ++i) image.Bytes[at + i] = static_cast<uint8_t>(i < t.size() ? t[i] : ' ');
    };
    text(kPHImageKey, p.Key, 10);
    text(kPHImageDescription, "Plan " + p.Key, 40);
    image.Bytes[kPHImagePlanLetter] = 'O';
    image.Bytes[kPHImageAgeBasis] = static_cast<uint8_t>(p.Basis);
    for (size_t b : kPHImageBenefitPlans) text(b, "", 11);
    image.Bytes[350] = image.Bytes[351] = ' ';
    image.Bytes[kPHImageUnitTableLetter] = ' ';
    text(kPHImageUnitTableName, "", 10);
    std::string stored;
    tBandTable bands;
    ASSERT_TRUE(EncodePlanRecord(image, bands, PHLayoutCurrent().Fields, PHLayoutCurrent().RecordLength, stored));
    records.push_back({p.Key + std::string(10 - p.Key.size(), ' '), stored});
  }
  ASSERT_TRUE(reftest::MakeFile(folder, "PH", 10, PHLayoutCurrent().RecordLength, "000b", records));
  ASSERT_TRUE(PH.OpenPlanFile("PH", folder + "/", false, true));
}

inline void CloseAll() {
  RunWindowMessageHook = nullptr;
  ErrorObject.Close();
  ErrorObject.IsEnabled = false;
  ErrorObject.IsOpen = false;
  CloseExtractMarks(RunInputs().MarksOpen);
  Xtr.CloseFile();
  RunInputs().Renewal.Close();
  InstallPolicyPaths(Engine(), Steps(), nullptr);
}

}  // namespace enginetest
