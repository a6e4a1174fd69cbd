// The new-business and in-force paths: the first transaction of a new
// policy by status and paid-to date, a policy the engine does not process,
// the sequence check, the paid-to dates rolled forward for a reinstated
// policy, and the in-force path running its checks in their order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/runlog.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/newfiles.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "newpolicy_fixture.h"
#include "records/extract.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/policyroutes.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/trxwriting.h"

namespace {

// The extract, the policy read and the RI and RE lookups in the fixture share this one number, so
// the records a test edits belong to the same policy.
constexpr const char* kRoutePolicy = "POL0051777";

// Records every transaction the engine asks for.
class RecordingWriter : public tTransactionWriter {
 public:
  // Keeps a reference, not a copy, so the vector must outlive the writer; the fixture owns both
  // ends of this and uninstalls the writer in TearDown, while its log member still exists.
  explicit RecordingWriter(std::vector<std::string>& log) : log_(log) {}
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool keepRider, double factor, int periods, int32_t date) override {
    // Flattens the call into one line so a test can compare a single string. The factor is cut to
    // three characters: 1.0 prints as 1.000000 and is logged as "1.0", so differences beyond the
    // first decimal don't show.
    log_.push_back(name + " " + std::to_string(policyYear) + " " + code + " " + reason + " " +
                   (keepRider ? "rider" : "all") + " " + std::to_string(factor).substr(0, 3) + " " +
                   std::to_string(periods) + " " + std::to_string(date));
  }
  // The three unnamed flags are dropped from the log line, so a test can't tell calls apart by
  // them.
  void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                              bool, bool, bool) override {
    log_.push_back("single " + std::to_string(policyYear) + " " + code + " " + reason + " " + std::to_string(amount));
  }
  // The "null" prefix keeps these entries distinct from the other two kinds; the rider, the amount
  // and the flag are not recorded.
  void WriteNullTransaction(tRiderRecord*, int policyYear, const std::string& code, const std::string& reason,
                            int32_t, bool) override {
    log_.push_back("null " + std::to_string(policyYear) + " " + code + " " + reason);
  }

 private:
  std::vector<std::string>& log_;
};

// Sets up one policy with its extract, policy record and coverage in hand, and a writer that logs
// transactions instead of producing them. Tests then overwrite single fields in the shared records
// and call a route directly, so whatever a test doesn't set keeps its value from SetUp.
class PolicyRouteTest : public basefile::BaseFileTest, public enginetest::tFreshRun {
 protected:
  std::vector<std::string> log;
  tKeySuffix suffix;
  tRINode* coverage = nullptr;

  void SetUp() override {
    BaseFileTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    enginetest::OpenErrorFile(root);
    policyinhand::ExtractOf(kRoutePolicy);
    // Options and the not-processed flag are put back to their defaults here because the routes
    // read or set them, and a value left from an earlier test would change the path taken.
    s.PolicyRouteOptions = tPolicyRouteOptions{};
    p.NotProcessedFlag = 0;
    InstallTransactionWriter(t, std::make_unique<RecordingWriter>(log));
    policyinhand::ReadPolicy(kRoutePolicy, suffix);
    RI.FindOrReadRecord(kRoutePolicy, suffix, 0, true);
    // The lookup leaves its result in RI.Current. The pointer is kept because tests edit the
    // coverage and walk its cessions through it, hence the fatal check for null that follows.
    coverage = RI.Current;
    ASSERT_NE(coverage, nullptr);
  }
  void TearDown() override {
    // The writer goes first, since it refers to this fixture's log. The inforce files and the
    // remaining ones are closed next, before the base class tears down its part.
    InstallTransactionWriter(t, nullptr);
    enginetest::CloseInforceFiles();
    enginetest::CloseAll();
    p.PolicyErrorBlock = tPolicyErrorBlock{};
    p.PolicyState = tPolicyState{};
    Xtr.V = tXtrCalculatedType{};
    // Some tests point these at rider records on their own stack, which are gone by now; clearing
    // them keeps the next test from following a dangling pointer.
    p.BasePolicy = p.Rider = nullptr;
    BaseFileTest::TearDown();
  }

  // Flushes first so that buffered messages are on disk, then returns the whole file. The text
  // accumulates over a test, so a caller interested in one step notes the length beforehand and
  // looks only at what follows it.
  std::string Errors() {
    ErrorObject.Flush();
    return vttest::ReadFile(root + "t$TEST.ERR");
  }

  // Fills the working record, encodes it, then searches the coverage's list for the node with that
  // number, because tests check the listed nodes and not the working copy. Number 1 gets reinsurer
  // AA, any other number BB; the result is null if the list has no such node.
  tRENode* AddCession(uint8_t number, int32_t paidTo) {
    RE.FindOrReadRecord(kRoutePolicy, suffix, 0, number, true);
    MakeStatus(RE.Working.Values.Status, 1);
    REReinsurer(RE.Working.Values) = number == 1 ? "AA" : "BB";
    REPaidToDate(RE.Working.Values) = paidTo;
    RE.EncodeRecord(true);
    for (tRENode* n = coverage->Cessions; n; n = n->Next)
      if (n->Values.Key.CessionNumber == number) return n;
    return nullptr;
  }
};

// Each case fixes the policy date at 20240115 and checks the plan only; no transaction is written.
// The date is the paid-to date plus the months per mode: 20240301 and 1 month give 20240401. The
// year is the calendar-year difference plus 1 plus the years since underwriting: 2026 - 2024 + 1 +
// 2 = 5. Payments are adjusted for a monthly face, or off the anniversary in the cases whose
// status isn't 1.
TEST_F(PolicyRouteTest, TheFirstTransactionOfANewPolicy) {
  struct Case {
    std::string name;
    uint8_t status;
    int32_t paidTo;
    std::string reference;
    uint8_t monthlyFace;
    int8_t uwYears;
    uint8_t monthsPerMode;
    std::string code, reason;
    bool adjust;
    int year;
    int32_t date;
  };
  const std::vector<Case> cases = {
      {"in force on the anniversary", 1, 20240115, "", 0, 0, 12, "NB", "NB", false, 1, 20250115},
      {"in force, paid to a later year", 1, 20260115, "", 0, 2, 12, "NB", "NB", false, 5, 20270115},
      {"in force off the anniversary", 1, 20240301, "", 0, 0, 1, "NB", "NB", false, 1, 20240401},
      {"monthly face", 1, 20240115, "", 1, 0, 12, "NB", "NB", true, 1, 20250115},
      {"status 21 on the anniversary", 21, 20240115, "", 0, 0, 12, "NP", "NB", false, 1, 20250115},
      {"status 21 off the anniversary", 21, 20240301, "", 0, 0, 12, "NP", "NB", true, 1, 20250301},
      {"status 51", 51, 20240115, "", 0, 0, 12, "PC", "NB", false, 1, 20250115},
      {"status 71", 71, 20240115, "", 0, 0, 12, "CA", "NB", false, 1, 20250115},
      {"status 72 off the anniversary", 72, 20240601, "", 0, 0, 12, "CA", "NB", true, 1, 20250601},
      {"status 81", 81, 20240115, "", 0, 0, 12, "NB", "PT", false, 1, 20250115},
      {"status 82 off the anniversary", 82, 20240201, "", 0, 0, 12, "CA", "PT", true, 1, 20250201},
      {"status 83", 83, 20240115, "", 0, 0, 12, "CA", "PT", false, 1, 20250115},
      {"a converted policy", 1, 20240115, "OLD0001", 0, 0, 12, "CA", "NB", false, 1, 20250115},
  };
  for (const Case& c : cases) {
    MakeStatus(Xtr.V.StatusRecord, c.status);
    // A non-empty reference turns the code of a status 1 policy from NB to CA, as the last case
    // shows. It is assigned in each pass, so no case inherits it from the one before.
    Xtr.V.ConversionOrigPolicy = c.reference;
    PO.Working.Values.Date1 = 20240115;
    POYearsSinceUW(PO.Working.Values) = c.uwYears;
    // The list head and the working record are made equal, so the plan comes out the same
    // whichever of the two a calculation reads.
    PO.Head->Values = PO.Working.Values;
    RIMonthlyFaceFlag(coverage->Values) = c.monthlyFace;
    REPaidToDate(RE.Working.Values) = c.paidTo;
    p.PolicyState.MonthsPerMode = c.monthsPerMode;
    const tFirstTransaction plan = PlanFirstTransaction(p);
    EXPECT_EQ(plan.Code, c.code) << c.name;
    EXPECT_EQ(plan.Reason, c.reason) << c.name;
    EXPECT_EQ(plan.AdjustPayments, c.adjust) << c.name;
    EXPECT_EQ(plan.PolicyYear, c.year) << c.name;
    EXPECT_EQ(plan.Date, c.date) << c.name;
  }
}

TEST_F(PolicyRouteTest, OnePE1TransactionForEveryCoverage) {
  MakeStatus(Xtr.V.StatusRecord, 1);
  PO.Working.Values.Date1 = 20240115;
  REPaidToDate(RE.Working.Values) = 20240115;
  p.PolicyState.MonthsPerMode = 3;
  // The plan is made from the records as just set and handed straight to the writing step. With 3
  // months per mode, 20240115 moves to 20240415, and the "all" in the expected line means the
  // keep-rider argument was false.
  WriteFirstTransaction(Engine.Run, p, t, a, pricing, SelectionInHand(), PlanFirstTransaction(p));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "PE1 1 NB NB all 1.0 1 20240415");
}

TEST_F(PolicyRouteTest, APolicyYearBeyondItsByteFailsThePolicy) {
  PO.Working.Values.Date1 = 20240115;
  // 2280 - 2024 + 1 = 257, which an unsigned byte would wrap to 1, so the plan has to throw
  // instead of returning a plausible wrong year. 2278 gives 255, the largest value that fits.
  REPaidToDate(RE.Working.Values) = 22800115;  // 257th year
  EXPECT_THROW(PlanFirstTransaction(p), tEngineRangeError);
  REPaidToDate(RE.Working.Values) = 22780115;  // 255th year still fits
  EXPECT_EQ(PlanFirstTransaction(p).PolicyYear, 255);
}

// All four statuses set the not-processed flag, write nothing and leave the new-business counter
// at 0. Only 88 and 86 also report message 311 and raise the error level to 2; 2 and 8 pass
// silently.
TEST_F(PolicyRouteTest, ANewPolicyNotInForceIsLeftAlone) {
  struct Case {
    std::string name;
    uint8_t status, sub;
    bool message311;
  };
  const std::vector<Case> cases = {
      {"lapsed", 2, 0, false},
      {"not taken", 8, 0, false},
      {"terminated", 88, 5, true},
      {"surrendered", 86, 0, true},
  };
  for (const Case& c : cases) {
    // The previous pass left this at 1, so without the reset the check below would succeed even if
    // the route never set it.
    p.NotProcessedFlag = 0;
    MakeStatus(Xtr.V.StatusRecord, c.status);
    Xtr.V.StatusRecord[1] = c.sub;
    const std::string before = Errors();
    ProcessNewBusiness(Engine.Run, p, s, a, pricing, t, inputs);
    EXPECT_EQ(p.NotProcessedFlag, 1) << c.name;
    EXPECT_TRUE(log.empty()) << c.name;
    EXPECT_EQ(Engine.Run.RunCounters.NewBusiness, 0) << c.name;
    EXPECT_EQ(p.PolicyErrorLevel, c.message311 ? 2 : 0) << c.name;  // neither finished nor discarded
    // Cleared after the level has been checked, so that the next case starts from 0 and doesn't
    // see this one's level.
    p.PolicyErrorBlock = tPolicyErrorBlock{};
    const std::string added = Errors().substr(before.size());
    EXPECT_EQ(added.find("311") != std::string::npos, c.message311) << c.name << added;
    if (c.message311) {
      // The message carries both status bytes, for example " Status:88,5" for the terminated case
      // and " Status:86,0" for the surrendered one.
      EXPECT_NE(added.find(" Status:" + std::to_string(c.status) + "," + std::to_string(c.sub)), std::string::npos)
          << added;
    }
    EXPECT_EQ(Xtr.V.StatusRecord[0], c.status) << c.name;
  }
}

TEST_F(PolicyRouteTest, ALaterSequenceNeedsItsPredecessor) {
  // Sequence 2 calls for a predecessor. The suffix is formatted again after the key byte changes
  // so that the two agree.
  Xtr.V.KeyParts.KeyByte12 = 2;
  FormatKeySuffix(Xtr.V.KeyParts, false);
  EXPECT_FALSE(CheckSequence(Engine.Run, inputs, s.SequenceChanged));
  EXPECT_NE(Errors().find("406"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("Need Sequence:"), std::string::npos) << Errors();
  EXPECT_EQ(p.PolicyErrorLevel, 3);

  // Through the new-business path: skipped, nothing written.
  p.PolicyErrorBlock = tPolicyErrorBlock{};
  ProcessNewBusiness(Engine.Run, p, s, a, pricing, t, inputs);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(p.PolicyErrorLevel, 3);
  // A missing predecessor is an error of level 3 and not a status the engine passes over, so the
  // flag stays at the 0 that SetUp gave it.
  EXPECT_EQ(p.NotProcessedFlag, 0);

  // A record that is not in force does not need it.
  p.PolicyErrorBlock = tPolicyErrorBlock{};
  MakeStatus(Xtr.V.StatusRecord, 2);
  EXPECT_TRUE(CheckSequence(Engine.Run, inputs, s.SequenceChanged));
  EXPECT_EQ(p.PolicyErrorLevel, 0);
}

TEST_F(PolicyRouteTest, AReinstatedPolicysCessionsArePaidToTheNextAnniversary) {
  MakeStatus(PO.Head->Values.Status, 1);
  POPaidToDate(PO.Head->Values) = 20200301;
  AddCession(1, 20200301);
  AddCession(2, 20200301);
  MakeStatus(coverage->Values.Status, 95);
  // The paid-to date 20200301 moves on in whole years until it passes this date. 20240301 is still
  // before 20241215, so the result is 20250301, with month and day kept.
  ProcessingDate = 20241215;
  Xtr.V.ValueKind = 1;
  RollREPaidToDate();
  EXPECT_EQ(REPaidTo(coverage->Cessions->Values), 20200301);  // only records of kind 2
  Xtr.V.ValueKind = 2;
  RollREPaidToDate();
  // Rolling the dates also turns the coverage's status from 95 to 1, while the pass with kind 1
  // above left the first cession's date as it was.
  EXPECT_EQ(coverage->Values.Status[0], 1);
  for (tRENode* n = coverage->Cessions; n; n = n->Next) {
    EXPECT_EQ(REPaidTo(n->Values), 20250301);
    EXPECT_EQ(n->Values.Status[0], 1);
  }
  const std::string errors = Errors();
  EXPECT_NE(errors.find("703"), std::string::npos) << errors;
  EXPECT_NE(errors.find("RE:AA:"), std::string::npos) << errors;
  EXPECT_NE(errors.find(" RE.Ptd"), std::string::npos) << errors;
  // This is a global that TearDown doesn't reset, so the test puts it back itself.
  ProcessingDate = 0;
}

// Lives at namespace scope because the hook that fills it is a lambda without captures. It must be
// cleared before each run whose tags are to be compared.
std::vector<std::string> g_routeTags;

// The checks of the in-force path (and the change application) as the path
// announces them.
std::vector<std::string> CheckTags() {
  std::vector<std::string> out;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. "CH
  // CheckSex" yields "CheckSex", and tags without the prefix are skipped.
  for (const std::string& t : g_routeTags)
    if (t.rfind("CH ", 0) == 0) out.push_back(t.substr(3));
  return out;
}

TEST_F(PolicyRouteTest, TheInforcePathRunsEveryCheckInItsOrder) {
  MakeStatus(PO.Head->Values.Status, 1);
  AddCession(1, 20240115);
  MakeStatus(Xtr.V.StatusRecord, 1);
  tRiderRecord base;
  base.PlanCode = "WL        ";
  p.BasePolicy = p.Rider = &base;
  // The tag arrives as a view, so it is copied into a string that stays valid after the call
  // returns.
  ProcedureNameHook = [](std::string_view tag) { g_routeTags.emplace_back(tag); };
  const auto savedFlags = ProgramInfo.RunFlags;
  ProgramInfo.RunFlags = kRunTestMode;
  const std::vector<std::string> checks = {
      "CheckStatusCode", "CheckCurrency",   "CheckPlanCode", "CheckPolicyDate", "CheckCessionType",
      "CheckSex",        "CheckOtherTY",    "CheckClass",    "CheckSmokerCode", "CheckReinsurance",
      "CheckName",       "CheckBirthDate",  "CheckAge",      "CheckFace"};

  // The extract agrees with the records: every check runs, nothing changes.
  g_routeTags.clear();
  ProcessInforcePolicy(Engine.Run, p, s, a, pricing, t, inputs);
  EXPECT_EQ(CheckTags(), checks);
  EXPECT_EQ(ChangeMask, 0);
  EXPECT_EQ(p.PolicyErrorLevel, 0) << Errors();
  EXPECT_TRUE(log.empty());

  // The extract's sex differs: the same checks, then the change is applied
  // from its reversal.
  p.PolicyErrorBlock = tPolicyErrorBlock{};
  p.ChangeFlags = tChangeFlags{};
  ChangeMask = 0;
  // The policy date is set alike in the policy record, the policy state and the extract, so that
  // sex is the one difference the checks find and the change date can be predicted.
  PO.Head->Values.Date1 = PO.Working.Values.Date1 = 20200115;
  p.PolicyState.PolicyDate = 20200115;
  p.PolicyState.PolicyDay = 15;
  p.PolicyState.PolicyMonth = 1;
  p.PolicyState.PolicyDateYear = 2020;
  p.PolicyState.PolicyYear = 4;
  Xtr.V.POxxxxD = 20200115;
  PO.Head->Values.SexCode = PO.Working.Values.SexCode = 'M';
  Xtr.V.SEX = 'F';
  g_routeTags.clear();
  ProcessInforcePolicy(Engine.Run, p, s, a, pricing, t, inputs);
  std::vector<std::string> withChange = checks;
  withChange.insert(withChange.end(), {"ProcessChanges", "ReversalMayBeNecessary", "ReversalIsNecessary"});
  const std::vector<std::string> reached = CheckTags();
  // Further tags may follow the expected ones, so only the leading part is compared. The size
  // check is fatal because the range below would otherwise run past the end.
  ASSERT_GE(reached.size(), withChange.size());
  EXPECT_EQ(std::vector<std::string>(reached.begin(), reached.begin() + withChange.size()), withChange);
  EXPECT_EQ(p.ChangeFlags.Flags[35], 1);
  // Bits 4 and 14; the first insured's sex change dates from the policy date.
  EXPECT_EQ(ChangeMask, (int64_t{1} << 4) | (int64_t{1} << 14));
  EXPECT_EQ(p.ChangeDate, 20200115);
  ASSERT_FALSE(log.empty());
  // Thirteen characters cover the name, policy year 4, code MF, reason CH and the first letter of
  // "all"; the factor, periods and date are left out of the comparison.
  EXPECT_EQ(log[0].substr(0, 13), "RP2 4 MF CH a") << log[0];

  ProgramInfo.RunFlags = savedFlags;
  ProcedureNameHook = nullptr;
  // A policy neither in force nor terminated takes no step at all.
  g_routeTags.clear();
  log.clear();
  MakeStatus(PO.Head->Values.Status, 2);
  MakeStatus(Xtr.V.StatusRecord, 2);
  EXPECT_NO_THROW(ProcessInforcePolicy(Engine.Run, p, s, a, pricing, t, inputs));
  EXPECT_TRUE(log.empty());
}

// The check fails the policy only when both are missing: a face of 0 passes if a rider is linked
// behind the base, and a face passes without riders. Failure means level 3 and message 401.
TEST_F(PolicyRouteTest, ABaseCoverageWithoutAFaceOrRidersFailsThePolicy) {
  struct Case {
    std::string name;
    int32_t face;
    bool rider;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"face 0, no riders", 0, false, true},
      {"face 0 with a rider", 0, true, false},
      {"a face", 100000, false, false},
  };
  for (const Case& c : cases) {
    p.PolicyErrorBlock = tPolicyErrorBlock{};
    tRiderRecord base, rider;
    base.Face = c.face;
    base.Next = c.rider ? &rider : nullptr;
    p.BasePolicy = p.Rider = &base;
    const size_t before = Errors().size();
    CheckBaseFace(p);
    EXPECT_EQ(p.PolicyErrorLevel, c.fails ? 3 : 0) << c.name;
    EXPECT_EQ(Errors().substr(before).find("401") != std::string::npos, c.fails) << c.name;
    // Both records are locals of this pass, so the pointers are cleared before they go out of
    // scope.
    p.BasePolicy = p.Rider = nullptr;
  }
}

}  // namespace
