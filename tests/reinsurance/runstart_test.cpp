// The start of a run: whatever a run before left in the process (its
// levels and flags, the error object's view of its policy, the policy in
// the in-force lists, the connections a test cut), the next run starts
// from the same state; what the run is given (its processing date, the
// company set-up) stays as its caller set it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/companysetup.h"
#include "files/engineview.h"
#include "files/indexfiles.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/extractviewlink.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/enginesteps.h"

namespace {

// A policy of the run before, as the lists read it: two insureds, the
// first with a coverage and its cession, every node the PO list's own, and
// the cursors and working records on them.
void LeavePolicyInTheLists() {
  PO.Initialize();
  PO.Head->KeyText = "P1";
  PO.Head->Next = new tPORecord;
  PO.Head->Coverages = new tRINode;
  PO.Head->Coverages->Cessions = new tRENode;
  PO.Current = PO.Spare = PO.Walk = PO.Head->Next;
  PO.Working.Values.Date1 = 20010301;
  RI.Head = RI.Current = RI.Walk = PO.Head->Coverages;
  RI.Working.KeyText = "P1 coverage";
  RE.Head = RE.Current = RE.Spare = PO.Head->Coverages->Cessions;
  RE.Working.Values.Date47 = 20240301;
}

struct tLeftOver {
  std::string what;
  std::function<void()> leave;   // what the run before leaves
  std::function<bool()> fresh;   // true as the next run starts
};

TEST(RunStart, TheNextRunStartsFromNothingTheRunBeforeLeft) {
  const std::vector<tLeftOver> cases = {
      {"the run's error level", [] { RunErrorLevel = 5; }, [] { return RunErrorLevel == 0; }},
      {"a stop requested", [] { StopRequested = 1; }, [] { return StopRequested == 0; }},
      {"the run complete", [] { ProcessingComplete = 1; }, [] { return ProcessingComplete == 0; }},
      {"the policy key", [] { PolicyKey = "P1"; }, [] { return PolicyKey.empty(); }},
      {"the key text", [] { EngineMessageState.PolicyKeyText = "P1  0"; },
       [] { return EngineMessageState.PolicyKeyText.empty(); }},
      {"the coverage", [] { EngineMessageState.CoverageId = "P1    01"; },
       [] { return EngineMessageState.CoverageId.empty(); }},
      {"the reversal switch", [] { ReversalMode = 1; }, [] { return ReversalMode == 0; }},
      {"the change mask", [] { ChangeMask = 0x12; }, [] { return ChangeMask == 0; }},
      {"the error levels' connection", [] { EngineMessageState.RaiseErrorLevel = nullptr; },
       [] { return EngineMessageState.RaiseErrorLevel != nullptr && EngineMessageState.PolicyErrorLevel != nullptr; }},
      {"the extract view's connection", [] { DisconnectExtractView(); }, [] { return ExtractViewConnected(); }},
      {"the policy in the lists", LeavePolicyInTheLists,
       [] {
         return !PO.Head && !PO.Current && !PO.Spare && !PO.Walk && PO.Working.Values.Date1 == 0 && !RI.Head &&
                !RI.Current && !RI.Walk && RI.Working.KeyText.empty() && !RE.Head && !RE.Current && !RE.Spare &&
                RE.Working.Values.Date47 == 0;
       }},
  };
  for (const tLeftOver& c : cases) {
    SCOPED_TRACE(c.what);
    auto before = std::make_unique<tEngine>();
    {
      tEngineScope inHand(*before);
      c.leave();
    }
    before.reset();
    auto next = std::make_unique<tEngine>();
    tEngineScope inHand(*next);
    EXPECT_TRUE(c.fresh());
  }
}

// The run's inputs are its caller's: the start neither clears nor sets them.
TEST(RunStart, TheRunsInputsStayAsItsCallerSetThem) {
  const int32_t date = ProcessingDate;
  const std::string company = CompanySetUp.CedingCompanyCode;
  ProcessingDate = 20240131;
  CompanySetUp.CedingCompanyCode = "ZZ";
  {
    auto run = std::make_unique<tEngine>();
    tEngineScope inHand(*run);
    EXPECT_EQ(ProcessingDate, 20240131);
    EXPECT_EQ(CompanySetUp.CedingCompanyCode, "ZZ");
  }
  ProcessingDate = date;
  CompanySetUp.CedingCompanyCode = company;
}

}  // namespace
