// Change application: the fixed order of the per-change steps, the reversal
// to the change date and the catch-up, on one policy held in memory (one
// insured, one base coverage, one or two cessions).
//
// The per-change routines of the record updates and the treaty rebuild are
// replaced by stand-ins that note their names (ChangeRoutines); the
// transaction writer is a stand-in that notes every call and, as the real
// writer's cession step does, moves the paid-to dates to the transaction's
// date. One test puts the real routines back and runs each change on a
// policy whose coverage and cessions are on the heap, as the lists own them
// (a rebuild releases them).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "engine_fixture.h"
#include "files/extractview.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/extract.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changeapplication.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyrebuild.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"
#include "reinsurance/underwritingchecks.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace changeapplicationtest {

using Calls = std::vector<std::string>;

// Every transaction written and every per-change routine reached, in order.
Calls g_calls;
// The policy date the policy-date change was handed.
int32_t g_notedPolicyDate = 0;

void Note(const std::string& what) { g_calls.push_back(what); }

class tRecordingWriter : public tTransactionWriter {
 public:
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool, double factor, int, int32_t date) override {
    char f[16];
    std::snprintf(f, sizeof f, "%.1f", factor);
    Note(name + " " + std::to_string(policyYear) + " " + code + "/" + reason + " " + f + " " + std::to_string(date));
    if (InHand().PolicyErrorLevel >= 3) return;
    for (tPORecord* insured = PO.Head; insured; insured = insured->Next)
      for (tRINode* coverage = insured->Coverages; coverage; coverage = coverage->Next)
        for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next) cession->Values.Date47 = date;
    RE.Working.Values.Date47 = date;
    InHand().PolicyState.TransactionsWritten = 1;
  }
  void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                              bool, bool, bool) override {
    Note("single " + std::to_string(policyYear) + " " + code + "/" + reason + " " + std::to_string(amount));
    InHand().PolicyState.TransactionsWritten = 1;
  }
  void WriteNullTransaction(tRiderRecord* rider, int policyYear, const std::string& code, const std::string& reason,
                            int32_t, bool allRiders) override {
    Note(std::string("null ") + (rider == InHand().BasePolicy ? "base" : "other") + " " + std::to_string(policyYear) +
         " " + code + "/" + reason + (allRiders ? " all" : " one"));
    InHand().PolicyState.TransactionsWritten = 1;
  }
};

// Stand-ins of the per-change routines: each notes its name.
#define STAND_IN(name) [](const tChangeObjects&) { Note(#name); }
tChangeRoutines StandIns() {
  tChangeRoutines r{};
  r.UpdateAge = STAND_IN(UpdateAge);
  r.UpdateActuallIssueAge = STAND_IN(UpdateActuallIssueAge);
  r.UpdateRatingAges = STAND_IN(UpdateRatingAges);
  r.UpdateBirthDates = STAND_IN(UpdateBirthDates);
  r.RebuildTreaties = STAND_IN(RebuildTreaties);
  r.UpdateClassCode = STAND_IN(UpdateClassCode);
  r.UpdateResidenceCode = STAND_IN(UpdateResidenceCode);
  r.UpdateFace = STAND_IN(UpdateFace);
  r.UpdateNameText = STAND_IN(UpdateNameText);
  r.PolicyDateChange = [](const tChangeObjects& o) {
    Note("PolicyDateChange");
    g_notedPolicyDate = o.Transactions.ChangeFrame.NotedPolicyDate;
  };
  r.ProcessBenefitChanges = STAND_IN(ProcessBenefitChanges);
  r.SetConversionFields = STAND_IN(SetConversionFields);
  r.ReEntryChanges = STAND_IN(ReEntryChanges);
  r.UpdateSexCodes = STAND_IN(UpdateSexCodes);
  r.UpdateSmokerCode = STAND_IN(UpdateSmokerCode);
  r.ChangeRatings = STAND_IN(ChangeRatings);
  r.SetCessionTypes = STAND_IN(SetCessionTypes);
  r.KeepFirstCessionOnly = STAND_IN(KeepFirstCessionOnly);
  return r;
}
#undef STAND_IN

// The change application and its driver on the objects of the test's run.
void Apply() {
  tEngineSteps& s = Steps();
  ApplyChanges(Engine(), InHand(), s.Transactions, s.Allocation, s.Pricing, s.Selection, s.Inputs);
}
void Process() {
  tEngineSteps& s = Steps();
  ProcessChanges(Engine(), InHand(), s.Transactions, s.Allocation, s.Pricing, s.Selection, s.Inputs);
}

char g_modeLetter = 'A';

std::string Show(const Calls& calls) {
  std::ostringstream out;
  for (const std::string& c : calls) out << c << "\n";
  return out.str();
}

std::string Pending() {
  return CodeText(InHand().ChangeFlags.PendingTrxCode) + "/" + CodeText(InHand().ChangeFlags.PendingReason);
}

class ChangeApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVersion_ = RE.Header.Version;
    // What the test before left goes with its run.
    enginetest::FreshRunInHand();
    Reset();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "errors.txt", true));
  }
  void TearDown() override {
    ErrorObject.Close();
    ErrorObject.IsEnabled = false;
    Reset();
    InstallTransactionWriter(TransactionsInHand(), nullptr);
    ResetChangeRoutines(TransactionsInHand());
    RE.Header.Version = savedVersion_;
  }
  // The test's policy out of the lists and a fresh run in hand, whose
  // extract view is filled here, not refreshed from an extract file.
  void Reset() {
    enginetest::TakeOutOfHand();
    enginetest::FreshRunInHand();
    ExtractViewRefresh = nullptr;
    InHand().ChangeFlags.PendingTrxCode = {'.', '.'};
    InHand().ChangeFlags.PendingReason = {'.', '.'};
    ChangeMask = 0;
    InHand().CurrentTrxCode = "  ";
    InHand().RenewalFlag = 0;
    InHand().PaymentAdjustmentFlag = 0;
    InHand().LastTrx = tLastTrx{};
    ExtractView = tExtractView{};
    Xtr.V = tXtrCalculatedType{};
    PricingInHand().PremiumTimingOptions = tPremiumTimingOptions{};
    TransactionsInHand().PlanAllowsSeveralPeriods = false;
    TransactionsInHand().TrxFaceOptions = tTrxFaceOptions{};
    TransactionsInHand().ChangeApplicationOptions = tChangeApplicationOptions{};
    PricingInHand().ModeLetterSource = [] { return g_modeLetter; };
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<tRecordingWriter>());
    ChangeRoutines(TransactionsInHand()) = StandIns();
    g_calls.clear();
    g_notedPolicyDate = 0;
  }
  // One insured dated `policyDate`, one base coverage, `cessions` cessions
  // all paid to `paidTo`, premium mode `mode`; the extract agrees and is in
  // force.
  void Policy(int32_t policyDate, int32_t paidTo, char mode, int cessions = 1) {
    g_modeLetter = mode;
    RE.Header.Version = "015a";
    POPlanCode(insured_.Values) = "PLAN1";
    coverage_.Values.Byte75 = static_cast<uint8_t>(cessions);
    enginetest::InForcePolicy(insured_, coverage_, cession_, cessions, policyDate, paidTo);
    RI.Head = &coverage_;
    RI.Current = nullptr;
    RE.Current = nullptr;
    rider_.Face = 100000;
    rider_.PlanCode = "PLAN1     ";
    InHand().BasePolicy = InHand().Rider = &rider_;
    InHand().PolicyState.PolicyDay = policyDate % 100;
    InHand().PolicyState.PolicyDate = policyDate;
    ExtractView.Status[0] = 1;
    Xtr.V.StatusRecord[0] = 1;
    Xtr.V.POxxxxD = policyDate;
    Xtr.V.FaceAmount = 100000;
    Xtr.V.CededAmount = 50000;
  }
  // The coverage and its cessions moved to the heap, as the lists own
  // them: a routine that rebuilds the policy releases them.
  void OnTheHeap() {
    auto* coverage = new tRINode(coverage_);
    coverage->Cessions = nullptr;
    tRENode** tail = &coverage->Cessions;
    for (const tRENode* c = coverage_.Cessions; c; c = c->Next) {
      *tail = new tRENode(*c);
      (*tail)->Next = nullptr;
      tail = &(*tail)->Next;
    }
    insured_.Coverages = coverage;
    PO.Working.Coverages = coverage;
    RI.Head = coverage;
  }
  // A change recorded as a check records it.
  void Record(std::initializer_list<size_t> flags, const char* code, const char* reason, int32_t changeDate) {
    for (size_t f : flags) InHand().ChangeFlags.Flags[f] = 1;
    ChangeMask |= 1;
    InHand().ChangeFlags.PendingTrxCode = Code2(code);
    InHand().ChangeFlags.PendingReason = Code2(reason);
    InHand().ChangeDate = changeDate;
    Xtr.V.CH = changeDate;
  }
  void Action(char letter) {
    ExtractView.ActionDefined = true;
    ExtractView.ActionLetter = letter;
  }

  vttest::TempDir dir;
  tPORecord insured_;
  tRINode coverage_;
  tRENode cession_[2];
  tRiderRecord rider_;
  std::string savedVersion_;
};

// ---- The fixed order -----------------------------------------------------------------------------

TEST_F(ChangeApplication, EachChangeCallsItsRoutine) {
  struct Case {
    std::vector<size_t> flags;
    Calls expected;
  } cases[] = {
      {{24}, {"UpdateAge"}},
      {{0}, {"UpdateActuallIssueAge"}},
      {{3}, {"UpdateRatingAges"}},
      {{25}, {"UpdateBirthDates"}},
      {{28}, {"RebuildTreaties"}},
      {{27}, {"UpdateClassCode"}},
      {{6}, {"UpdateResidenceCode"}},
      {{30}, {"UpdateFace"}},
      {{11}, {"UpdateFace"}},
      {{31}, {"UpdateNameText"}},
      {{33}, {"PolicyDateChange"}},
      {{22}, {"ProcessBenefitChanges"}},
      {{23}, {"ProcessBenefitChanges"}},
      {{22, 23}, {"ProcessBenefitChanges"}},
      {{21}, {"ReEntryChanges"}},
      {{35}, {"UpdateSexCodes"}},
      {{36}, {"UpdateSmokerCode"}},
      {{38}, {"ChangeRatings"}},
      {{26}, {"SetCessionTypes"}},
      {{19}, {"KeepFirstCessionOnly"}},
      // A plan change dated after the policy date (status not 51): no rebuild here.
      {{32}, {}},
      // Flags the application reads in the catch-up only.
      {{10}, {}},
      {{14}, {}},
      {{34}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    Reset();
    Policy(20010701, 20050701, 'A');
    for (size_t f : c.flags) InHand().ChangeFlags.Flags[f] = 1;
    InHand().ChangeDate = 20040701;
    Apply();
    EXPECT_EQ(g_calls, c.expected) << Show(g_calls);
  }
}

TEST_F(ChangeApplication, AllChangesRunInTheirFixedOrder) {
  Policy(20010701, 20050701, 'A');
  for (size_t f : {0, 3, 6, 11, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36, 38})
    InHand().ChangeFlags.Flags[f] = 1;
  InHand().ChangeDate = 20010701;  // the plan change is dated from issue
  PO.Working.Values.YearOffset = 2;
  Apply();
  EXPECT_EQ(g_calls, (Calls{"UpdateAge", "UpdateActuallIssueAge", "UpdateRatingAges", "UpdateBirthDates",
                            "RebuildTreaties", "UpdateClassCode", "UpdateResidenceCode", "UpdateFace",
                            "UpdateNameText", "PolicyDateChange", "ProcessBenefitChanges",
                            "SetConversionFields", "RebuildTreaties", "ReEntryChanges", "UpdateSexCodes",
                            "UpdateSmokerCode", "ChangeRatings", "SetCessionTypes", "KeepFirstCessionOnly"}))
      << Show(g_calls);
  // A conversion takes the rating-age change back.
  EXPECT_EQ(InHand().ChangeFlags.Flags[24], 0);
}

TEST_F(ChangeApplication, PlanChangeRebuildsOnThePolicyDateOrForStatus51) {
  struct Case {
    const char* what;
    int32_t changeDate;
    uint8_t status;
    int8_t ysu;
    Calls expected;
  } cases[] = {
      {"after the policy date", 20040701, 1, 0, {}},
      {"on the policy date", 20010701, 1, 0, {"RebuildTreaties"}},
      {"on the policy date, underwritten before", 20010701, 1, 3, {"SetConversionFields", "RebuildTreaties"}},
      {"status 51 after the policy date", 20040701, 51, 0, {"RebuildTreaties"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Policy(20010701, 20050701, 'A');
    InHand().ChangeFlags.Flags[32] = 1;
    InHand().ChangeDate = c.changeDate;
    Xtr.V.StatusRecord[0] = c.status;
    PO.Working.Values.YearOffset = c.ysu;
    Apply();
    EXPECT_EQ(g_calls, c.expected) << Show(g_calls);
    // The premium pieces are worked out again.
    EXPECT_EQ(InHand().TrxSwitches[1], 1);
  }
}

TEST_F(ChangeApplication, NotTakenWithoutCessionsRebuilds) {
  Policy(20010701, 20050701, 'A');
  InHand().CurrentTrxCode = "NT";
  coverage_.Values.Byte75 = 0;
  Apply();
  EXPECT_EQ(g_calls, (Calls{"RebuildTreaties"}));
  // With a cession left there is nothing to rebuild.
  Reset();
  Policy(20010701, 20050701, 'A');
  InHand().CurrentTrxCode = "NT";
  Apply();
  EXPECT_TRUE(g_calls.empty()) << Show(g_calls);
}

TEST_F(ChangeApplication, ALevel3FaceUpdateStopsTheLaterSteps) {
  Policy(20010701, 20050701, 'A');
  ChangeRoutines(TransactionsInHand()).UpdateFace = [](const tChangeObjects& o) {
    Note("UpdateFace");
    o.Policy.PolicyErrorLevel = 3;
  };
  Record({24, 27, 30, 31, 33, 35}, "DC", "CH", 20040701);
  Process();
  // The reversal ran before; nothing after the face update, no catch-up and
  // no duration update.
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_EQ(Calls(g_calls.end() - 3, g_calls.end()), (Calls{"UpdateAge", "UpdateClassCode", "UpdateFace"}))
      << Show(g_calls);
  EXPECT_EQ(PO.Current->Values.ValueV, 0);
  // A policy already failed is not changed at all.
  g_calls.clear();
  Process();
  EXPECT_TRUE(g_calls.empty()) << Show(g_calls);
}

// Each change, with the stand-ins put back, reaches its own routine: the
// table holds the real routines, and a run of the change on a policy whose
// coverage and cessions belong to the lists shows the routine's trace or
// its effect on the records.
TEST_F(ChangeApplication, WithoutStandInsTheRealRoutinesAreReached) {
  ResetChangeRoutines(TransactionsInHand());
  // Each entry of the engine's table passes its routine the objects of the
  // run; every change below reaches the routine through it.
  ProcedureNameHook = [](std::string_view tag) { g_calls.emplace_back(tag); };
  const uint32_t savedRunFlags = ProgramInfo.RunFlags;
  ProgramInfo.RunFlags = kRunTestMode;
  struct Case {
    size_t flag;
    const char* routine;
    void (*extract)();      // the extract's value that differs
    const char* reached;    // a trace or transaction the run shows
    bool (*effect)();       // the records as the routine leaves them
  } cases[] = {
      {24, "UpdateAge", [] { Xtr.V.RatingAge = 52; }, "CH UpdateAge",
       [] { return RIRatingAge(RI.Working.Values) == 52; }},
      {0, "UpdateActuallIssueAge", nullptr, "CH UpdateActuallIssueAge", nullptr},
      {3, "UpdateRatingAges", nullptr, "CH UpdateAge", nullptr},
      {25, "UpdateBirthDates", [] { Xtr.V.Birthdate = 19610701; }, nullptr,
       [] { return POBirthDate(PO.Working.Values) == 19610701; }},
      // Without its plan on file the rebuilt policy fails; the rebuild ran.
      {28, "RebuildTreaties", nullptr, "CH ProcessAsNewPolicy", nullptr},
      {27, "UpdateClassCode", nullptr, "CH UpdateClassCode", nullptr},
      {6, "UpdateResidenceCode", [] { SelectionInHand().SelectionExtract.Residence = "ON"; }, nullptr,
       [] { return POResidenceCode(PO.Working.Values) == "ON"; }},
      {30, "UpdateFace", nullptr, "CH UpdateFace", nullptr},
      {31, "UpdateNameText", [] { Xtr.V.InsuredName.LastName = "JONES"; }, nullptr,
       [] { return TrimBlanks(PO.Working.Values.Name.LastName) == "JONES"; }},
      // The policy date one month later: the whole change, from the date noted.
      {33, "PolicyDateChange", [] { Xtr.V.POxxxxD = 20010801; }, "CH PolicyDateChange",
       [] { return POPolicyDate(PO.Working.Values) == 20010801 && InHand().PolicyState.PolicyDate == 20010801; }},
      {23, "ProcessBenefitChanges", nullptr, "CH ProcessBenefitChanges", nullptr},
      {21, "ReEntryChanges",
       [] {
         InHand().ChangeDate = 20040701;
         POBirthDate(PO.Head->Values) = POBirthDate(PO.Working.Values) = 19610701;
       },
       "CH ReEntryChanges", [] { return PO.Head->Values.Date1 == 20040701 || PO.Working.Values.Date1 == 20040701; }},
      {35, "UpdateSexCodes", [] { Xtr.V.SEX = 'F'; }, nullptr, [] { return PO.Working.Values.SexCode == 'F'; }},
      {36, "UpdateSmokerCode", nullptr, "CH UpdateSmokerCode", nullptr},
      {38, "ChangeRatings", nullptr, "CH ChangeRatings", nullptr},
      // A plan change on the policy date of an insured underwritten a year
      // before the policy: the conversion fields, then the rebuild.
      {32, "SetConversionFields",
       [] {
         InHand().ChangeDate = 20010701;
         POYearsSinceUW(PO.Working.Values) = 1;
       },
       "CH SetConversionFields", nullptr},
      {26, "SetCessionTypes", [] { Xtr.V.OriginCode = 'F'; }, nullptr,
       [] { return PO.Head->Coverages->Cessions->Values.TypeLetter1 == 'F'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    Reset();
    ResetChangeRoutines(TransactionsInHand());
    ResetInsuredUpdateValues(TransactionsInHand());
    SelectionInHand().SelectionExtract = tSelectionExtract{};
    Policy(20010701, 20050701, 'A');
    OnTheHeap();
    if (c.extract) c.extract();
    InHand().ChangeFlags.Flags[c.flag] = 1;
    if (c.flag == 33) {
      Record({33}, "PD", "CH", 20010801);
      EXPECT_NO_THROW(Process());
    } else {
      EXPECT_NO_THROW(Apply());
    }
    if (c.reached) {
      EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), c.reached), g_calls.end()) << Show(g_calls);
    }
    if (c.effect) {
      EXPECT_TRUE(c.effect());
    }
    PO.ReclaimMemory(PO.Head);
  }
  SelectionInHand().SelectionExtract = tSelectionExtract{};
  ResetInsuredUpdateValues(TransactionsInHand());
  ProgramInfo.RunFlags = savedRunFlags;
  ProcedureNameHook = nullptr;
}

// ---- Pending code ----------------------------------------------------------------------------------

TEST_F(ChangeApplication, PendingCodeAfterTheSteps) {
  struct Case {
    const char* what;
    std::vector<size_t> flags;
    const char* before;
    const char* expected;
  } cases[] = {
      {"no code chosen becomes CC", {31}, "..", "CC/.."},
      {"a chosen code stays", {31}, "NC", "NC/CH"},
      {"rating age", {24}, "..", "AC/CH"},
      {"rating age with a face change", {24, 30}, "DC", "CC/CH"},
      {"rating age with a plan change keeps the plan's code", {24, 32}, "PC", "PC/CH"},
      {"currency", {28}, "OF", "ON/CH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Policy(20010701, 20050701, 'A');
    for (size_t f : c.flags) InHand().ChangeFlags.Flags[f] = 1;
    InHand().ChangeFlags.PendingTrxCode = Code2(c.before);
    if (std::string(c.before) != "..") InHand().ChangeFlags.PendingReason = Code2("CH");
    InHand().ChangeDate = 20040701;
    Apply();
    EXPECT_EQ(Pending(), c.expected);
  }
}

TEST_F(ChangeApplication, CurrencyIsTakenIntoThePORecordAndTheNextCodeIsON) {
  Policy(20010701, 20050701, 'A');
  Xtr.V.CU = "CAD";
  InHand().ChangeFlags.Flags[28] = 1;
  Apply();
  EXPECT_EQ(POCurrencyCode(PO.Working.Values), "CAD");
  EXPECT_EQ(InHand().NextTrxCode, "ON");
}

// ---- Reversal tests ----------------------------------------------------------------------------------

TEST_F(ChangeApplication, WhenAReversalMayBeNecessary) {
  struct Case {
    const char* what;
    std::vector<size_t> flags;
    bool expected;
    std::string lastCode = "  ";
    bool reversalSeen = false;
    bool ageOption = false, overridden = false, yearTrailers = false;
    char action = ' ';
    int32_t paidTo = 20050701;
  } cases[] = {
      {"nothing recorded", {}, false},
      {"after an ON transaction", {28}, false, "ON"},
      {"reversal seen without a reverse-to date", {28}, false, "  ", true},
      {"rating age", {24}, true},
      {"rating age kept under the age-change option", {24}, false, "  ", false, true, true},
      {"... unless the policy-year trailer switch is on", {24}, true, "  ", false, true, true, true},
      {"... or without a premium override", {24}, true, "  ", false, true, false},
      {"class", {27}, true},
      {"currency", {28}, true},
      {"trailer reversal", {39}, true},
      {"sex", {35}, true},
      {"sex with a rebuild", {35}, false, "  ", false, false, false, false, 'R'},
      {"smoker", {36}, true},
      {"disability", {29}, true},
      {"ratings", {38}, true},
      {"re-entry", {21}, true},
      {"face", {30}, true},
      {"plan, paid beyond the policy date", {32}, true},
      {"plan, paid to the policy date", {32}, false, "  ", false, false, false, false, ' ', 20010701},
      {"name only", {31}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Policy(20010701, c.paidTo, 'A');
    LoadFirstCoverage();
    for (size_t f : c.flags) InHand().ChangeFlags.Flags[f] = 1;
    InHand().LastTrx.Code = c.lastCode;
    InHand().PolicyState.ReversalSeen = c.reversalSeen;
    TransactionsInHand().ChangeApplicationOptions.AgeChangeWithoutReversal = c.ageOption;
    RI.Working.Values.Codes[9] = c.overridden ? 1 : 0;
    TransactionsInHand().TrxFaceOptions.PolicyYearTrailers = c.yearTrailers;
    if (c.action != ' ') Action(c.action);
    EXPECT_EQ(ReversalMayBeNecessary(InHand(), TransactionsInHand()), c.expected);
  }
}

TEST_F(ChangeApplication, WhenAReversalIsNecessary) {
  struct Case {
    const char* what;
    std::vector<size_t> flags;
    int32_t changeDate;
    char action;
    bool expected;
    int32_t paidTo = 20050701;
  } cases[] = {
      {"no face change", {27}, 20040701, ' ', true},
      {"face change after the policy date, blank action", {30}, 20040701, ' ', true},
      {"face change after the policy date, action M", {30}, 20040701, 'M', true},
      {"face change on the policy date, action M, paid to the policy date", {30}, 20010701, 'M', false, 20010701},
      {"face change on the policy date, paid beyond it", {30}, 20010701, 'M', true},
      // "*" is not one of M, N, S: a change after the policy date is reversed.
      {"face change after the policy date, action *, paid to the change date", {30}, 20040701, '*', true,
       20040701},
      {"face change after the policy date, action N, paid to the change date", {30}, 20040701, 'N', false,
       20040701},
      {"plan change", {30, 32}, 20010701, 'M', true, 20010701},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Policy(20010701, c.paidTo, 'A');
    LoadFirstCoverage();
    for (size_t f : c.flags) InHand().ChangeFlags.Flags[f] = 1;
    InHand().ChangeDate = c.changeDate;
    if (c.action != ' ') Action(c.action);
    EXPECT_EQ(ReversalIsNecessary(InHand()), c.expected);
  }
  // A base face below the RI face while the extract cedes nothing.
  Reset();
  Policy(20010701, 20010701, 'A');
  LoadFirstCoverage();
  InHand().ChangeFlags.Flags[30] = 1;
  InHand().ChangeDate = 20010701;
  Action('M');
  EXPECT_FALSE(ReversalIsNecessary(InHand()));
  rider_.Face = 80000;
  Xtr.V.CededAmount = 0;
  EXPECT_TRUE(ReversalIsNecessary(InHand()));
}

// ---- Whole changes ------------------------------------------------------------------------------------

TEST_F(ChangeApplication, SexCorrectionFromIssueReversesToThePolicyDateAndCatchesUpAsMF) {
  Policy(20010701, 20040701, 'A');
  ProcessingDate = 20040715;
  // What the sex check leaves: its change recorded (code MF, bit 4) with
  // reason CH and the sex flag, dated from the policy date.
  Record({35}, "..", "CH", 20010701);
  RecordChange(1002, "M to F", Code2("MF"), InHand().ChangeFlags.PendingTrxCode, 4);
  Process();
  EXPECT_EQ(g_calls, (Calls{"RP2 3 MF/CH -1.0 20030701", "RP2 2 MF/CH -1.0 20020701", "RP2 1 MF/CH -1.0 20010701",
                            "UpdateSexCodes"}))
      << Show(g_calls);
  EXPECT_EQ(cession_[0].Values.Date47, 20010701);
  EXPECT_EQ(InHand().NextTrxCode, "MF");
  EXPECT_EQ(Engine().RunCounters.Changes, 1);
  // The renewals that follow bring the premiums forward under MF/CH.
  g_calls.clear();
  CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), false);
  EXPECT_EQ(g_calls, (Calls{"PR1 1 MF/CH 1.0 20020701", "PR2 2 MF/CH 1.0 20030701", "PR2 3 MF/CH 1.0 20040701",
                            "PR2 4 MF/CH 1.0 20050701"}))
      << Show(g_calls);
}

TEST_F(ChangeApplication, CurrencyChangeReversesToThePolicyDateRebuildsAndCatchesUp) {
  Policy(20010701, 20030701, 'A');
  ProcessingDate = 20030715;
  Xtr.V.CU = "EUR";
  // What the currency check leaves.
  Record({28, 10}, "OF", "TR", 20010701);
  Process();
  // Back to the policy date (the last year reversed keeps "OF"), the
  // rebuild, then the first year caught up under the rebuild's code; the
  // renewals take it on from there.
  EXPECT_EQ(g_calls, (Calls{"RP2 2 CC/TR -1.0 20020701", "RP2 1 OF/TR -1.0 20010701", "RebuildTreaties",
                            "AP1 1 ON/CH 1.0 20020701"}))
      << Show(g_calls);
  EXPECT_EQ(Pending(), "ON/CH");
  EXPECT_EQ(POCurrencyCode(PO.Working.Values), "EUR");
  EXPECT_EQ(cession_[0].Values.Date47, 20020701);
}

TEST_F(ChangeApplication, NameChangeOnAPolicyPaidAheadWritesOneNullTransaction) {
  Policy(20010701, 20060701, 'A');
  ProcessingDate = 20050715;
  InHand().PolicyState.PolicyYear = 5;
  Record({31}, "NC", "CH", 20050701);
  Process();
  EXPECT_EQ(g_calls, (Calls{"UpdateNameText", "null base 5 NC/CH all"})) << Show(g_calls);
  EXPECT_DOUBLE_EQ(coverage_.CoverageRatio, 1.0);
  // Already written for the policy: no null transaction.
  Reset();
  Policy(20010701, 20060701, 'A');
  ProcessingDate = 20050715;
  InHand().PolicyState.TransactionsWritten = 1;
  Record({31}, "NC", "CH", 20050701);
  Process();
  EXPECT_EQ(g_calls, (Calls{"UpdateNameText"})) << Show(g_calls);
}

TEST_F(ChangeApplication, PlanChangeReversesUnderTheOldPlanAndTakesTheNewCode) {
  Policy(20010701, 20050701, 'A');
  ProcessingDate = 20050715;
  Xtr.V.PL = "NEWPLAN";
  Record({32}, "..", "..", 20040701);
  Process();
  // The reversal is written under the code of a plan change, before the
  // new plan code is taken; after the policy date nothing is rebuilt here.
  EXPECT_EQ(g_calls, (Calls{"RP2 4 PC/CH -1.0 20040701"})) << Show(g_calls);
  EXPECT_EQ(Pending(), "PC/CH");
  EXPECT_EQ(rider_.PlanCode, "NEWPLAN   ");
  EXPECT_EQ(TrimBlanks(POPlanCode(PO.Current->Values)), "NEWPLAN");
  EXPECT_EQ(InHand().NextTrxCode, "PC");
}

TEST_F(ChangeApplication, PolicyDateChangeWorksFromTheNotedPolicyDate) {
  Policy(20010701, 20050701, 'A');
  ProcessingDate = 20050715;
  InHand().PolicyState.PolicyDate = 20010701;
  Xtr.V.POxxxxD = 20010801;
  Record({33}, "PD", "CH", 20010801);
  Process();
  EXPECT_EQ(g_notedPolicyDate, 20010701);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.back(), "PolicyDateChange") << Show(g_calls);
}

TEST_F(ChangeApplication, PremiumModeChangeWritesItsNullTransaction) {
  Policy(20010701, 20050701, 'A');
  ProcessingDate = 20050715;
  InHand().PolicyState.PolicyYear = 5;
  g_modeLetter = 'Q';
  Record({14}, "PM", "CH", 20050701);
  Process();
  EXPECT_EQ(g_calls, (Calls{"null base 5 PM/CH all"})) << Show(g_calls);
  EXPECT_EQ(InHand().ModesPerYear, 4);
}

TEST_F(ChangeApplication, AlreadyReversedToTheChangeDateIsNotReversedAgain) {
  Policy(20010701, 20040701, 'A');
  ProcessingDate = 20040715;
  InHand().LastTrxWasReversal = 1;
  rider_.SetFlags.fill(0);
  rider_.TrailerAmounts[0].Amount = 12.5;
  Record({27}, "CL", "CH", 20040701);
  Process();
  EXPECT_EQ(g_calls, (Calls{"UpdateClassCode"})) << Show(g_calls);
  // The overrides are reset all the same.
  EXPECT_EQ(rider_.SetFlags[0], 255);
  EXPECT_EQ(rider_.TrailerAmounts[0].Amount, -1.0);
}

TEST_F(ChangeApplication, RatingAgeUnderTheAgeChangeOptionIsNotReversed) {
  Policy(20010701, 20050701, 'A');
  ProcessingDate = 20050715;
  TransactionsInHand().ChangeApplicationOptions.AgeChangeWithoutReversal = true;
  coverage_.Values.Codes[9] = 1;
  Record({24}, "..", "..", 20030701);
  Process();
  EXPECT_EQ(g_calls, (Calls{"UpdateAge"})) << Show(g_calls);
  EXPECT_EQ(Pending(), "AC/CH");
  EXPECT_EQ(InHand().PolicyState.InsidePremiumStretch, 1);
  // Without the option the premiums go back to the change date and forward again.
  Reset();
  Policy(20010701, 20050701, 'A');
  ProcessingDate = 20050715;
  Record({24}, "..", "..", 20030701);
  Process();
  EXPECT_EQ(g_calls, (Calls{"RP2 4 ../.. -1.0 20040701", "RP2 3 ../.. -1.0 20030701", "UpdateAge"}))
      << Show(g_calls);
  EXPECT_EQ(Pending(), "AC/CH");
}

TEST_F(ChangeApplication, FaceDecreaseAfterIssueCatchesUpWithItsCode) {
  // Quarterly, reversed to a date off the anniversary: the catch-up runs.
  Policy(20010101, 20050701, 'Q');
  ProcessingDate = 20050601;
  ChangeRoutines(TransactionsInHand()).UpdateFace = [](const tChangeObjects& o) {
    Note("UpdateFace");
    o.Policy.ChangeFlags.PendingTrxCode = Code2("DC");
  };
  Record({30}, "DC", "CH", 20050515);
  Process();
  EXPECT_EQ(g_calls, (Calls{"RP1 5 DC/CH -1.0 20050401", "UpdateFace", "AP1 5 DC/CH 1.0 20050701"}))
      << Show(g_calls);
  EXPECT_EQ(cession_[0].Values.Date47, 20050701);
  // The first cession is paid beyond the change date: the coverages' amount
  // at risk ratios are worked out again.
  EXPECT_DOUBLE_EQ(coverage_.CoverageRatio, 0.9);
}

TEST_F(ChangeApplication, AFaceChangeSetsTheThirdSwitchByThePaidToDate) {
  for (const int32_t processing : {20050601, 20050801}) {
    SCOPED_TRACE(processing);
    Reset();
    Policy(20010101, 20050701, 'Q');
    ProcessingDate = processing;
    InHand().TrxSwitches[2] = 7;
    InHand().ChangeFlags.Flags[30] = 1;
    LoadFirstCoverage();
    Apply();
    EXPECT_EQ(InHand().TrxSwitches[2], processing < 20050701 ? 1 : 0);
  }
}

TEST_F(ChangeApplication, ReverseForChangesLeavesTheCursorsOnTheFirstInsured) {
  struct Case {
    const char* what;
    uint8_t notInforce;
    char action;
    uint8_t expected;
  } cases[] = {
      {"in force", 0, ' ', 0},
      {"not in force", 1, ' ', 1},
      {"in force, rebuilt", 0, 'R', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Policy(20010701, 20050701, 'A');
    tPORecord second;
    second.Values.Key.PolicyNumber = "P1";
    insured_.Next = &second;
    PO.Current = &second;
    InHand().Rider = nullptr;
    InHand().PolicyState.NotInforce = c.notInforce;
    if (c.action != ' ') Action(c.action);
    ReverseForChanges(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                      RunInputs());
    insured_.Next = nullptr;
    EXPECT_TRUE(g_calls.empty()) << Show(g_calls);
    EXPECT_EQ(InHand().PolicyState.NotInforce, c.expected);
    EXPECT_EQ(PO.Current, &insured_);
    EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
    EXPECT_EQ(Engine().RunCounters.Changes, 1);
  }
}

// ---- Smaller routines ----------------------------------------------------------------------------------

TEST_F(ChangeApplication, PremiumDayOffCases) {
  struct Case {
    const char* what;
    char mode;
    int32_t policyDate, paidTo;
    uint8_t status;
    int64_t mask;
    bool expected;
  } cases[] = {
      {"annual on the anniversary", 'A', 20010701, 20050701, 1, 1, false},
      {"annual off the anniversary", 'A', 20010701, 20050101, 1, 1, true},
      {"monthly on the policy day", 'M', 20010710, 20050310, 1, 1, false},
      {"monthly off the policy day", 'M', 20010710, 20050315, 1, 1, true},
      {"quarterly, month differs, day the same", 'Q', 20010710, 20051010, 1, 1, false},
      {"no change recorded", 'A', 20010701, 20050101, 1, 0, false},
      {"not in force", 'A', 20010701, 20050101, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Policy(c.policyDate, c.paidTo, c.mode);
    LoadFirstCoverage();
    Xtr.V.StatusRecord[0] = c.status;
    ChangeMask = c.mask;
    EXPECT_EQ(PremiumDayOff(InHand(), PricingInHand(), SelectionInHand()), c.expected);
    // The cession's mode letter comes from the mode source either way.
    EXPECT_EQ(InHand().REModeLetter, c.mode);
  }
}

TEST_F(ChangeApplication, UpdatePolicyDurationCases) {
  struct Case {
    const char* what;
    int64_t mask;
    int32_t policyDate, changeDate;
    uint8_t expected;
    uint8_t changed;
  } cases[] = {
      {"no change recorded", 0, 20010701, 20050701, 9, 0},
      {"change on the fourth anniversary", 1, 20010701, 20050701, 5, 1},
      {"change just before it", 1, 20010701, 20050630, 4, 1},
      {"change on the policy date", 1, 20010701, 20010701, 9, 1},
      {"change before the policy date", 1, 20010701, 20000101, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Policy(c.policyDate, 20050701, 'A');
    insured_.Changed = 0;
    PO.Working.Values.ValueV = 9;
    ChangeMask = c.mask;
    Xtr.V.CH = c.changeDate;
    UpdatePolicyDuration();
    EXPECT_EQ(PO.Current->Values.ValueV, c.mask ? c.expected : 0);
    EXPECT_EQ(PO.Working.Values.ValueV, c.expected);
    EXPECT_EQ(insured_.Changed, c.changed);
  }
  // A policy year that does not fit its byte fails the policy.
  Reset();
  Policy(17000701, 20050701, 'A');
  ChangeMask = 1;
  Xtr.V.CH = 20050701;
  EXPECT_THROW(UpdatePolicyDuration(), tEngineRangeError);
}

TEST_F(ChangeApplication, LoadFirstCoverageAndTheExtractPlanCode) {
  Policy(20010701, 20050701, 'A', 2);
  cession_[0].Values.Date47 = 20040701;
  LoadFirstCoverage();
  EXPECT_EQ(RI.Current, &coverage_);
  EXPECT_EQ(RE.Current, &cession_[0]);
  EXPECT_EQ(RE.Working.Values.Date47, 20040701);
  Xtr.V.PL = "NEWPLAN";
  TakeExtractPlanCode(InHand());
  EXPECT_EQ(rider_.PlanCode, "NEWPLAN   ");
  EXPECT_EQ(POPlanCode(PO.Working.Values), "NEWPLAN   ");
  EXPECT_EQ(RIPlanCode(RI.Working.Values).substr(0, 7), "NEWPLAN");
  // Without a coverage the cursors stay where they are.
  insured_.Coverages = nullptr;
  RI.Current = nullptr;
  LoadFirstCoverage();
  EXPECT_EQ(RI.Current, nullptr);
}

TEST_F(ChangeApplication, DisabilityCodesGoIntoThePORecord) {
  Policy(20010701, 20050701, 'A');
  InHand().ChangeFlags.Flags[29] = 1;
  InHand().ChangeFlags.NewDisability.Present = 1;
  InHand().ChangeFlags.NewDisability.OccupationClass = "4A";
  Apply();
  EXPECT_EQ(PO.Working.Values.Disability.Present, 1);
  EXPECT_EQ(PO.Working.Values.Disability.OccupationClass, "4A");
}

}  // namespace changeapplicationtest
