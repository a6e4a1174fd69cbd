// Face update and the rebuilds of a policy's reinsurance: which path a
// changed face takes, the "OF" removal and the "ON" codes after it, the
// rebuild as new business moving only the policy's second roll-back point,
// and the rebuild after a trial allocation on copies of the in-force lists
// (a failing trial gives the lists back as they were, the future list lives
// while the reversal is written, a real rebuild marks the old records
// unused and re-allocates).
//
// The allocation itself is replaced by recording steps (RebuildSteps): the
// tests see which coverage is placed with which switches, and the steps make
// the cessions a placement would give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "allocation_fixture.h"
#include "engine_fixture.h"
#include "newpolicy_fixture.h"
#include "files/basefile_fixture.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/planheader.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/txreader.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationspecified.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/participation.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/treatyrebuild.h"
#include "reinsurance/trxwriting.h"
#include "tools/enginehand/enginehand.h"

namespace treatyrebuildtest {

constexpr const char* kPolicy = "POL0053700";
constexpr int32_t kPolicyDate = 20200115;
constexpr int32_t kPaidTo = 20250115;

std::string FutureKeys() {
  std::string out;
  for (const tRPRecord* f = InHand().FutureRP0; f; f = f->Next) out += (out.empty() ? "" : ",") + f->TreatyKey;
  return out;
}

std::string Code(const std::array<char, 2>& c) { return std::string(c.data(), 2); }

// A plan header file "PH" in `folder` with a plain plan of each key (issue
// ages 0 to 99, benefit to age 99, no benefits), opened on PH.
void MakePlanFile(const std::string& folder, const std::vector<std::string>& keys) {
  reftest::tRecords records;
  for (const std::string& key : keys) {
    tPlanImage image;
    auto text = [&image](size_t at, const std::string& t, size_t width) {
      for (size_t i = 0; i < width; ++i) image.Bytes[at + i] = static_cast<uint8_t>(i < t.size() ? t[i] : ' ');
    };
    text(kPHImageKey, key, 10);
    text(kPHImageDescription, "Plan " + key, 40);
    image.Bytes[kPHImagePlanLetter] = 'O';
    image.Bytes[kPHImageMaxIssueAge] = 99;
    image.Bytes[kPHImageAgeBasis] = 'L';
    image.Bytes[kPHImageBenefitYears] = 99;
    const double one = 1.0;
    for (size_t i = 0; i < 4; ++i) std::memcpy(&image.Bytes[kPHImageModeFactors + 8 * i], &one, 8);
    for (size_t b : kPHImageBenefitPlans) text(b, "", 11);
    image.Bytes[350] = image.Bytes[351] = ' ';
    image.Bytes[kPHImageUnitTableLetter] = ' ';
    text(kPHImageUnitTableName, "", 10);
    std::string stored;
    tBandTable bands;
    ASSERT_TRUE(EncodePlanRecord(image, bands, PHLayoutCurrent().Fields, PHLayoutCurrent().RecordLength, stored));
    std::string padded = key;
    padded.resize(10, ' ');
    records.push_back({padded, stored});
  }
  std::sort(records.begin(), records.end());
  ASSERT_TRUE(reftest::MakeFile(folder, "PH", 10, PHLayoutCurrent().RecordLength, "000b", records));
  ASSERT_TRUE(PH.OpenPlanFile("PH", folder + "/", false, true));
}

// Records every transaction with the codes in force and the future list
// as it stands when the transaction is written.
class RecordingWriter : public tTransactionWriter {
 public:
  explicit RecordingWriter(std::vector<std::string>& log) : log_(log) {}
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool keepRider, double, int, int32_t date) override {
    // As the writer does, the cession's paid-to date moves to the date
    // written and the code written is the last transaction's.
    WorkingPaidToDate() = date;
    InHand().LastTrx.Code = code;
    log_.push_back(name + " " + std::to_string(policyYear) + " " + code + " " + reason + " " +
                   (keepRider ? "rider" : "all") + " " + std::to_string(date) + " future[" + FutureKeys() + "]");
  }
  void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                              bool, bool, bool) override {
    InHand().LastTrx.Code = code;
    log_.push_back("single " + std::to_string(policyYear) + " " + code + " " + reason + " " + std::to_string(amount));
  }
  void WriteNullTransaction(tRiderRecord* rider, int policyYear, const std::string& code, const std::string& reason,
                            int32_t, bool allRiders) override {
    log_.push_back("null " + std::to_string(policyYear) + " " + code + " " + reason + " rider" +
                   std::to_string(rider ? rider->RiderNumber : 255) + (allRiders ? " all" : " one"));
  }

 private:
  std::vector<std::string>& log_;
};

// A cession an allocation step makes.
struct Made {
  std::string reinsurer;
  std::string treaty;
  char type;
  uint8_t status;
  int32_t amount;
  int32_t paidTo = kPaidTo;
};

// What the recording allocation steps do.
struct StepScript {
  std::vector<std::string> calls;
  std::vector<Made> cessions;      // made for every coverage DetREAmts places
  std::vector<Made> newBusiness;   // made for the base coverage by NewPolicy
  bool fail = false;               // DetREAmts reaches level 3
  bool raise = false;              // DetREAmts throws a range error
};
StepScript g_script;
tKeySuffix g_suffix;

void MakeCessions(uint8_t rider, const std::vector<Made>& cessions) {
  uint8_t n = 1;
  for (const Made& m : cessions) {
    RE.FindOrReadRecord(kPolicy, g_suffix, rider, n++, true);
    tREDecodedValues& v = RE.Working.Values;
    MakeStatus(v.Status, m.status);
    REReinsurer(v) = m.reinsurer;
    v.TreatyKey = m.treaty;
    RECessionType(v) = m.type;
    v.RatioSwitch = 0;
    v.CededAmount = m.amount;
    REPaidToDate(v) = m.paidTo;
    RE.EncodeRecord(true);
  }
}

void RecordingDetREAmts(const tEngineRun&, tPolicyInHand&, tSelectionState&, tAllocationState&, tTransactionState&,
                        tRunInputs&, bool newPolicy, tRiderRecord* coverage, bool paidToFlag, bool priorList,
                        bool repeat) {
  g_script.calls.push_back("DetREAmts rider" + std::to_string(coverage ? coverage->RiderNumber : 255) + " new" +
                           std::to_string(newPolicy) + " paid" + std::to_string(paidToFlag) + " prior" +
                           std::to_string(priorList) + " repeat" + std::to_string(repeat));
  if (g_script.raise) throw tEngineRangeError("allocation failed");
  if (g_script.fail) InHand().PolicyErrorLevel = 3;
  if (coverage) MakeCessions(coverage->RiderNumber, g_script.cessions);
}

void RecordingNewPolicy(const tEngineRun&, tPolicyInHand&, tSelectionState&, tAllocationState&, tTransactionState&,
                        tRunInputs&, bool paidToFlag, bool priorList) {
  g_script.calls.push_back("NewPolicy paid" + std::to_string(paidToFlag) + " prior" + std::to_string(priorList));
  if (!g_script.newBusiness.empty()) {
    PO.FirstPointer();
    RI.Head = RI.Current = PO.Head ? PO.Head->Coverages : nullptr;
    MakeCessions(0, g_script.newBusiness);
  }
}

// The lists of the policy in hand as text: every node's image and the
// decoded values that matter, in list order.
std::string ListsText() {
  std::string out;
  for (const tPORecord* p = PO.Head; p; p = p->Next) {
    out += "PO " + p->KeyText + " " + std::to_string(p->Values.Status[0]) + " " + std::to_string(p->Changed) + "|" +
           p->Image + "\n";
    for (const tRINode* c = p->Coverages; c; c = c->Next) {
      out += " RI " + c->KeyText + " " + std::to_string(c->Values.Number57) + " " +
             std::to_string(c->Values.Status[0]) + "|" + c->Image + "\n";
      for (const tRENode* e = c->Cessions; e; e = e->Next)
        out += "  RE " + e->KeyText + " " + e->Values.CedingCompanyCode + " " + e->Values.TypeLetter1 + " " +
               std::to_string(e->Values.CededAmount) + " " + std::to_string(e->Values.Status[0]) + "|" + e->Image +
               "\n";
    }
  }
  for (const tRiderRecord* r = InHand().BasePolicy; r; r = r->Next)
    out += "Rider " + r->PlanCode + " " + std::to_string(r->RiderNumber) + " " + std::to_string(r->Face) + " " +
           std::to_string(r->AmtAtRisk) + "\n";
  return out;
}

class TreatyRebuild : public basefile::BaseFileTest, public enginetest::tFreshRun {
 protected:
  std::vector<std::string> log;
  tRiderRecord* rider1 = nullptr;
  std::function<bool(const std::string&, uint8_t, int32_t*)> savedRiderExpired_;

  void SetUp() override {
    BaseFileTest::SetUp();
    log.clear();
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    MakePlanFile(root + "AB", {"BASE", "ADB"});
    enginetest::OpenErrorFile(root);
    policyinhand::ExtractOf(kPolicy);
    ExtractView.ActionDefined = true;
    ExtractView.PolicyNumber = kPolicy;
    ExtractView.PolicyDate = kPolicyDate;
    RunInputs().XtrEngine = tXtrEngineValues{};
    Xtr.V.PL = "BASE";
    Xtr.V.FaceAmount = 1000000;
    Xtr.V.IssueAge = 40;
    Xtr.V.TableRating = 1000;
    Xtr.V.POxxxxD = kPolicyDate;
    Xtr.V.OriginCode = 'A';
    CompanySetUp.CedingCompanyCode = "ZZ";
    CompanySetUp.InitialDate = 20091231;
    SelectionInHand().NewPolicyOptions = tNewPolicyOptions{};
    SelectionInHand().NewPolicyExtract = tNewPolicyExtract{};
    SelectionInHand().NewPolicyWork = tNewPolicyWork{};
    TransactionsInHand().TrxExtract = tTrxExtract{};
    InHand().LastTrx = tLastTrx{};
    InHand().NextTrxCode = "RL";
    InHand().SameDateReversal = 0;
    ReversalMode = 0;
    InHand().TrxSwitches.fill(0);
    ProcessingDate = 20240201;
    N7TX.PolicyStart = tTXCheckpoint{};
    N7TX.SecondCheckpoint = tTXCheckpoint{};
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<RecordingWriter>(log));
    g_script = StepScript{};
    SelectionInHand().RebuildSteps.DetREAmts = RecordingDetREAmts;
    SelectionInHand().RebuildSteps.NewPolicy = RecordingNewPolicy;
    // The coverages here carry no plan periods: none has run out.
    savedRiderExpired_ = Engine.Run.IsRiderExpired;
    Engine.Run.IsRiderExpired = nullptr;

    // The policy in force: a base coverage of 1,000,000 with a retained
    // automatic cession and a facultative one, a rider of 50,000.
    policyinhand::ReadPolicy(kPolicy, g_suffix);
    tPODecodedValues& po = PO.Working.Values;
    po.Key.PolicyNumber = kPolicy;
    po.Key.KeySuffix = g_suffix;
    po.Date1 = kPolicyDate;
    MakeStatus(po.Status, 1);
    POIssueAge(po) = 40;
    SetPOModeLetter(po, 'A');
    POPlanCode(po) = "BASE";
    SetPORiderMask(po, 1);
    PO.EncodeRecord(*PO.Current);
    Coverage(0, "BASE", 1000000);
    MakeCessions(0, {{"ZZ", "RETN0ZZ01", 'A', 1, 400000}, {"AA", "FACUL0AA1", 'F', 1, 600000}});
    Coverage(1, "ADB", 50000);
    MakeCessions(1, {{"AA", "ADBTY0AA1", 'A', 1, 50000}});
    PO.FirstPointer();
    ASSERT_TRUE(PO.WriteChanged(false, true));
    for (tPORecord* p = PO.Head; p; p = p->Next) {
      p->Changed = 0;
      for (tRINode* c = p->Coverages; c; c = c->Next) {
        c->Changed = 0;
        for (tRENode* e = c->Cessions; e; e = e->Next) e->Changed = 0;
      }
    }
    InHand().BasePolicy = InHand().Rider = new tRiderRecord;
    InHand().BasePolicy->PlanCode = "BASE      ";
    InHand().BasePolicy->Face = InHand().BasePolicy->AmtAtRisk = InHand().BasePolicy->InforceFace = 1000000;
    InHand().BasePolicy->InExtract = InHand().BasePolicy->Inforce = 1;
    rider1 = new tRiderRecord;
    rider1->PlanCode = "ADB       ";
    rider1->RiderNumber = 1;
    rider1->Face = rider1->AmtAtRisk = rider1->InforceFace = 50000;
    rider1->InExtract = rider1->Inforce = 1;
    InHand().BasePolicy->Next = rider1;
    PO.FirstPointer();
    RI.Head = RI.Current = PO.Head->Coverages;
    RI.LoadCurrent();
    RE.LoadRecord(RI.Current->Cessions);
    InHand().PolicyState.PolicyDay = 15;
    InHand().PolicyState.MonthsPerMode = 12;
    InHand().PolicyState.PolicyYear = 5;
    InHand().PolicyState.WorkingTrxCode = {'.', '.'};
    SetChange(20240115, ' ');
  }

  void TearDown() override {
    SelectionInHand().RebuildSteps = tRebuildSteps{};
    // The records a rebuild kept for a discard are not the next test's.
    ForgetRecordsBeforeRebuild(s.BeforeRebuild);
    // What an allocation leaves for the tests after these.
    AllocationInHand().AmountPlaced = AllocationInHand().AmountToCede = 0;
    AllocationInHand().AllocationInput = tAllocationInput{};
    SelectionInHand().SelectionExtract = tSelectionExtract{};
    SelectionInHand().NewPolicyWork = tNewPolicyWork{};
    // The options and extract values the tests set.
    SelectionInHand().NewPolicyOptions = tNewPolicyOptions{};
    SelectionInHand().NewPolicyExtract = tNewPolicyExtract{};
    TransactionsInHand().TrxExtract = tTrxExtract{};
    AllocationInHand().AllocationOptions = tAllocationOptions{};
    SelectionInHand().CoverageOptions = tCoverageOptions{};
    SelectionInHand().CoverageSelectionFlags = tCoverageSelectionFlags{};
    AllocationInHand().IncreaseOptions = tIncreaseOptions{};
    SelectionInHand().SelectionOptions = tSelectionOptions{};
    PricingInHand().ModeLetterSource = nullptr;
    InstallTransactionWriter(TransactionsInHand(), nullptr);
    DisposeReinsurerList(InHand(), AllocationInHand(), InHand().FutureRP0);
    AllocationInHand().OriginalRE.Clear(InHand());
    ReclaimRiderList();
    InHand().Rider = nullptr;
    enginetest::CloseInforceFiles();
    PH.CloseFile();
    enginetest::CloseAll();
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().PolicyState = tPolicyState{};
    InHand().ChangeFlags = tChangeFlags{};
    ChangeMask = 0;
    InHand().ChangeDate = 0;
    ProcessingDate = 0;
    CompanySetUp.InitialDate = 0;
    Engine.Run.IsRiderExpired = savedRiderExpired_;
    CompanySetUp.CedingCompanyCode = "  ";
    Xtr.V = tXtrCalculatedType{};
    RunInputs().XtrEngine = tXtrEngineValues{};
    ExtractView = tExtractView{};
    InHand().LastTrx = tLastTrx{};
    BaseFileTest::TearDown();
  }

  void Coverage(uint8_t rider, const std::string& plan, int32_t face) {
    RI.FindOrReadRecord(kPolicy, g_suffix, rider, true);
    tRIDecodedValues& v = RI.Working.Values;
    SetRIPlanCode(v, plan);
    MakeStatus(v.Status, 1);
    RIFace(v) = face;
    RIAmountAtRisk(v) = face;
    RICessionCount(v) = 7;
    v.Codes[3] = 2;
    RIFurtherAmount(v) = 4321;
    RI.EncodeRecord();
  }

  void SetChange(int32_t date, char action) {
    InHand().ChangeDate = date;
    Xtr.V.CH = date;
    ExtractView.ChangeDate = date;
    ExtractView.ActionLetter = action;
    Xtr.V.MANxxxxxxxxxxx_ = action;
  }

  // The stored record of a coverage or cession as the files hold it now.
  uint8_t StoredRIStatus(uint8_t rider) {
    tRINode node;
    EXPECT_TRUE(RI.FindReadAndDecodeRecordInto(kPolicy, g_suffix, node, rider));
    return node.Values.Status[0];
  }
  uint8_t StoredREStatus(uint8_t rider, uint8_t cession) {
    tRENode node;
    EXPECT_TRUE(RE.FindReadAndDecodeRecord(kPolicy, g_suffix, node, rider, cession));
    return node.Values.Status[0];
  }

  // The rebuild after a plan or ceded-amount change, on the run's objects.
  void Rebuild() { RebuildPolicyReinsurance(Engine.Run, p, s, a, pricing, t, inputs); }

  // Runs `step` and gives the routine a missing routine named.
  template <class F>
  std::string MissingNamed(F step) {
    try {
      step();
    } catch (const tEngineMissingRoutine& e) {
      const std::string text = e.what();
      const size_t at = text.find("routine ");
      return at == std::string::npos ? text : text.substr(at + 8, text.find(' ', at + 8) - at - 8);
    }
    return "";
  }
};

// ---- Codes -----------------------------------------------------------------------------

TEST_F(TreatyRebuild, OnCodesFollowAnOffOrOnCodeWithoutACessionTypeChange) {
  struct Case {
    const char* working;
    bool typeChange;
    const char* pending;
    const char* next;
    const char* after;
    const char* reason;
  };
  const Case cases[] = {
      {"OF", false, "ON", "ON", "ON", "CH"},
      {"ON", false, "ON", "ON", "ON", "CH"},
      {"OF", true, "..", "RL", "OF", ".."},
      {"CC", false, "..", "RL", "CC", ".."},
      {"..", false, "..", "RL", "..", ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.working);
    InHand().ChangeFlags = tChangeFlags{};
    InHand().ChangeFlags.PendingTrxCode = InHand().ChangeFlags.PendingReason = Code2("..");
    InHand().ChangeFlags.Flags[26] = c.typeChange;
    InHand().NextTrxCode = "RL";
    InHand().PolicyState.WorkingTrxCode = Code2(c.working);
    SetUpOnTransaction(p);
    EXPECT_EQ(Code(InHand().ChangeFlags.PendingTrxCode), c.pending);
    EXPECT_EQ(InHand().NextTrxCode, c.next);
    EXPECT_EQ(Code(InHand().PolicyState.WorkingTrxCode), c.after);
    EXPECT_EQ(Code(InHand().ChangeFlags.PendingReason), c.reason);
  }
}

TEST_F(TreatyRebuild, TheRemovalIsCodedOffWhenTheChangeCallsForIt) {
  struct Case {
    const char* name;
    const char* working;
    int32_t change;
    char action;
    bool policyDateChange;
    bool alwaysOff;
    const char* code;
  };
  const Case cases[] = {
      {"a change on the policy date after CC", "CC", kPolicyDate, ' ', false, false, "OF"},
      {"a later change after CC", "CC", 20240115, ' ', false, false, "CC"},
      {"on the initial date", "..", 20091231, ' ', false, false, "OF"},
      // The set-up holds the day before its "INITIAL DATE" (20100101 here):
      // that date itself is not the one the removal looks for.
      {"on the set-up's INITIAL DATE", "..", 20100101, ' ', false, false, ".."},
      {"on the initial date with a policy-date change", "..", 20091231, ' ', true, false, ".."},
      {"on the initial date, policy-date change, rebuild", "..", 20091231, 'R', true, false, "OF"},
      {"action M after issue", "..", 20240115, 'M', false, false, "OF"},
      {"action N after issue", "PD", 20240115, 'N', false, false, "OF"},
      {"action S on the policy date", "..", kPolicyDate, 'S', false, false, ".."},
      {"always off", "PD", 20240115, ' ', false, true, "OF"},
      {"nothing calls for it", "PD", 20240115, '*', false, false, "PD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetChange(c.change, c.action);
    InHand().ChangeFlags.Flags[33] = c.policyDateChange;
    InHand().PolicyState.WorkingTrxCode = Code2(c.working);
    EXPECT_EQ(Code(RemovalCode(p, c.alwaysOff)), c.code);
  }
}

TEST_F(TreatyRebuild, RemovalReversesTheBaseCoverageOnlyAndThenCodesOn) {
  std::array<char, 2> reason = Code2("XX");
  InHand().Rider = rider1;
  RemovePolicyFromInforce(Engine.Run, p, t, a, pricing, s, inputs, inputs.XtrEngine, reason, true);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Code(reason), "XX");

  RunInputs().XtrEngine.CashValue = 1234.75;
  RunInputs().XtrEngine.CashValueWhole = 1235;
  InHand().Rider = InHand().BasePolicy;
  RemovePolicyFromInforce(Engine.Run, p, t, a, pricing, s, inputs, inputs.XtrEngine, reason, true);
  EXPECT_EQ(Code(reason), "CH");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "RP2 5 OF CH all 20240115 future[]");
  EXPECT_EQ(Code(InHand().PolicyState.WorkingTrxCode), "ON");
  EXPECT_EQ(Code(InHand().ChangeFlags.PendingTrxCode), "ON");
  EXPECT_EQ(Code(InHand().ChangeFlags.PendingReason), "CH");
  EXPECT_EQ(InHand().NextTrxCode, "ON");
  EXPECT_DOUBLE_EQ(RunInputs().XtrEngine.CashValue, 1235.0);
}

// ---- Face update -----------------------------------------------------------------------------

TEST_F(TreatyRebuild, EachFaceChangeTakesItsPath) {
  // Each path leaves its own mark on the base coverage's cessions (amount /
  // amount at risk, "w" when touched): kept and scaled to the face, made to
  // follow the base under the waiver option, left for the allocation to
  // replace, or left while an increase over them takes the facultative
  // cession's letter into the extract.
  struct Case {
    const char* name;
    int32_t face;
    int32_t change;
    char action;
    bool increaseBit;
    bool waiver;
    const char* cessions;
    char extractLetter;
    std::vector<std::string> writes;
    std::vector<std::string> calls;
    bool planChangeReversed = false;
    char waiverAnswer = ' ';
  };
  const char* kUntouched = "400000/0 600000/0";
  const std::vector<Case> cases = {
      {"no face change", 1000000, 20240115, ' ', false, false, kUntouched, 'A', {}, {}},
      {"decrease after issue, blank action", 800000, 20240115, ' ', false, false, "320000/320000w 480000/480000w",
       'A', {}, {}},
      {"decrease on the policy date, blank action", 800000, kPolicyDate, ' ', false, false,
       "320000/320000w 480000/480000w", 'A', {}, {}},
      {"decrease of a waiver under the waiver option", 800000, 20240115, ' ', false, true,
       "400000/400000w 600000/600000w", 'A', {}, {}},
      {"increase on the policy date", 1200000, kPolicyDate, ' ', true, false, kUntouched, 'A',
       // Whole years back to the policy date; only the last keeps "OF".
       {"RP2 5 CC CH all 20240115 future[]", "RP2 4 CC CH all 20230115 future[]",
        "RP2 3 CC CH all 20220115 future[]", "RP2 2 CC CH all 20210115 future[]",
        "RP2 1 OF CH all 20200115 future[]"},
       {"DetREAmts rider0 new0 paid0 prior0 repeat1"}},
      {"increase after issue, action *", 1200000, 20240115, '*', true, false, kUntouched, 'A',
       {"RP2 5 OF CH all 20240115 future[]"}, {"DetREAmts rider0 new0 paid0 prior0 repeat1"}},
      {"increase after issue, blank action", 1200000, 20240115, ' ', true, false, kUntouched, 'F', {}, {}},
      // After a plan change whose reversal is already written the coverage
      // is placed again without a second removal.
      {"increase after a plan change already reversed", 1200000, 20240115, 'M', true, false, kUntouched, 'A', {},
       {"DetREAmts rider0 new0 paid0 prior0 repeat1"}, true},
      // A waiver placed afresh under the waiver option follows the base
      // when the extract answers "Y" to the waiver question, and only then.
      {"increase of a waiver after issue, action *, answer Y", 1200000, 20240115, '*', true, true,
       "400000/400000w 600000/600000w", 'A', {"RP2 5 OF CH all 20240115 future[]"},
       {"DetREAmts rider0 new0 paid0 prior0 repeat1"}, false, 'Y'},
      {"increase of a waiver after issue, action *, answer N", 1200000, 20240115, '*', true, true, kUntouched, 'A',
       {"RP2 5 OF CH all 20240115 future[]"}, {"DetREAmts rider0 new0 paid0 prior0 repeat1"}, false, 'N'},
  };
  // Every case starts from the same cessions.
  std::vector<tREDecodedValues> before;
  for (const tRENode* e = PO.Head->Coverages->Cessions; e; e = e->Next) {
    before.push_back(e->Values);
    RECessionNumber(before.back()) = std::to_string(before.size());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    g_script = StepScript{};
    size_t at = 0;
    for (tRENode* e = PO.Head->Coverages->Cessions; e && at < before.size(); e = e->Next, ++at) {
      e->Values = before[at];
      e->Changed = 0;
    }
    Xtr.V.OriginCode = 'A';
    InHand().PolicyState.FaceNotRaised = 0;
    InHand().PolicyState.WorkingTrxCode = Code2("..");
    InHand().ChangeFlags = tChangeFlags{};
    SetChange(c.change, c.action);
    ChangeMask = c.increaseBit ? (int64_t{1} << 23) : 0;
    SelectionInHand().NewPolicyOptions.WaiverOfPremium = c.waiver;
    SelectionInHand().NewPolicyExtract.WaiverAnswer = c.waiverAnswer;
    InHand().BasePolicy->Plan.Bytes[kPHImageWaiverFlag] = c.waiver ? 1 : 0;
    Xtr.V.FaceAmount = c.face;
    RIFace(PO.Head->Coverages->Values) = 1000000;
    RE.LoadRecord(PO.Head->Coverages->Cessions);
    InHand().ChangeFlags.Flags[32] = c.planChangeReversed;
    InHand().LastTrxWasReversal = c.planChangeReversed;
    InHand().TrxSwitches.fill(0);
    InHand().Rider = InHand().BasePolicy;
    AllocationInHand().OriginalRE.BuildFromInforce(InHand());
    EXPECT_EQ(MissingNamed([this] { UpdateFace(Engine.Run, p, s, a, pricing, t, inputs); }), "");
    std::string cessions;
    for (tRENode* e = PO.Head->Coverages->Cessions; e; e = e->Next)
      cessions += (cessions.empty() ? "" : " ") + std::to_string(e->Values.CededAmount) + "/" +
                  std::to_string(REAmountAtRisk(e->Values)) + (e->Changed ? "w" : "");
    EXPECT_EQ(cessions, c.cessions);
    EXPECT_EQ(Xtr.V.OriginCode, c.extractLetter);
    // The run goes on from the first coverage and its first cession.
    EXPECT_EQ(RI.Current, PO.Head->Coverages);
    EXPECT_EQ(RE.Current, PO.Head->Coverages->Cessions);
    // A plan change drops the coverage's reinsurance before the change and
    // asks for its premiums again.
    int baseNodes = 0;
    for (const tOriginalRE* n = InHand().OriginalREList; n; n = n->Next) baseNodes += n->RiderNumber == 0;
    EXPECT_EQ(baseNodes, c.planChangeReversed ? 0 : 2);
    EXPECT_EQ(InHand().TrxSwitches[1], c.planChangeReversed ? 1 : (c.writes.empty() ? 0 : 1));
    EXPECT_EQ(log, c.writes);
    EXPECT_EQ(g_script.calls, c.calls);
    EXPECT_EQ(InHand().BasePolicy->Face, c.face);
    EXPECT_EQ(InHand().PolicyState.FaceNotRaised, c.face < 1000000 ? 1 : 0);
    if (c.face != 1000000) {
      // The coverage record is made again from the coverage and keeps its
      // cession count, override codes and further amount.
      const tRIDecodedValues& ri = PO.Head->Coverages->Values;
      EXPECT_EQ(ri.Number57, c.face);
      EXPECT_EQ(ri.Byte75, 7);
      EXPECT_EQ(ri.Codes[3], 2);
      EXPECT_EQ(ri.Number46, 4321);
      EXPECT_EQ(TransactionsInHand().WrittenRider, InHand().BasePolicy);
    }
    if (!c.writes.empty()) {
      EXPECT_EQ(Code(InHand().PolicyState.WorkingTrxCode), "ON");
      EXPECT_EQ(InHand().NextTrxCode, "ON");
    }
  }
  SelectionInHand().NewPolicyExtract.WaiverAnswer = ' ';
}

// ---- Rebuild as new business ---------------------------------------------------------------

TEST_F(TreatyRebuild, RebuildAsNewBusinessMovesOnlyTheSecondRollBackPoint) {
  N7TX.PolicyStart.Taken = true;
  N7TX.PolicyStart.DataRecord = 11;
  N7TX.PolicyStart.KeyRecord = 7;
  InHand().LastTrx.Code = "ON";
  RebuildTreaties(Engine.Run, p, s, a, t, inputs);
  EXPECT_FALSE(N7TX.SecondCheckpoint.Taken);
  EXPECT_TRUE(g_script.calls.empty());
  EXPECT_EQ(StoredRIStatus(0), 1);

  InHand().LastTrx.Code = "CC";
  g_script.newBusiness = {{"BB", "NEWTY0BB1", 'A', 1, 1000000}};
  EXPECT_EQ(MissingNamed([this] { RebuildTreaties(Engine.Run, p, s, a, t, inputs); }), "");
  EXPECT_TRUE(N7TX.SecondCheckpoint.Taken);
  EXPECT_EQ(N7TX.PolicyStart.DataRecord, 11);
  EXPECT_EQ(N7TX.PolicyStart.KeyRecord, 7);
  EXPECT_EQ(g_script.calls, (std::vector<std::string>{"NewPolicy paid1 prior1"}));
  EXPECT_EQ(InHand().PolicyState.NotInforce, 1);
  // The old records stay in the files, marked unused.
  EXPECT_EQ(StoredRIStatus(0), 0x81);
  EXPECT_EQ(StoredRIStatus(1), 0x81);
  EXPECT_EQ(StoredREStatus(0, 1), 0x81);
  EXPECT_EQ(StoredREStatus(0, 2), 0x81);
  EXPECT_EQ(StoredREStatus(1, 1), 0x81);
  // The policy is made again from the extract.
  ASSERT_NE(PO.Head, nullptr);
  EXPECT_EQ(PO.Head->Values.Date1, kPolicyDate);
  EXPECT_EQ(PORiderMask(PO.Head->Values), 0);
  ASSERT_NE(InHand().BasePolicy, nullptr);
  EXPECT_EQ(InHand().BasePolicy->Face, 1000000);
  // The run goes on from the new first coverage and its new first cession.
  ASSERT_NE(PO.Head->Coverages, nullptr);
  EXPECT_EQ(RI.Current, PO.Head->Coverages);
  ASSERT_NE(RE.Current, nullptr);
  EXPECT_EQ(RE.Current, PO.Head->Coverages->Cessions);
  EXPECT_EQ(RE.Working.Values.TreatyKey, "NEWTY0BB1");
  EXPECT_EQ(RE.Working.Values.CededAmount, 1000000);
}

// ---- Future participation list -------------------------------------------------------------

TEST_F(TreatyRebuild, OnlyCessionsInForceGoIntoTheFutureList) {
  struct Case {
    const char* treaty;
    uint8_t status;
  };
  const Case cases[] = {{"TRTYA0AA1", 1}, {"TRTYB0BB1", 2}, {"TRTYC0CC1", 1}, {"TRTYD0DD1", 88}};
  for (const Case& c : cases) {
    RE.Working.Values.TreatyKey = c.treaty;
    REReinsurer(RE.Working.Values) = std::string(c.treaty).substr(6, 2);
    MakeStatus(RE.Working.Values.Status, c.status);
    RE.Working.Values.Key.RiderNumber = 3;
    RE.Working.Values.TypeLetter1 = 'F';
    RE.Working.Values.TypeLetter2 = 'A';
    BuildFutureRP(p, pricing, SelectionInHand());
  }
  EXPECT_EQ(FutureKeys(), "TRTYA0AA1,TRTYC0CC1");
  ASSERT_NE(InHand().FutureRP0, nullptr);
  EXPECT_EQ(InHand().FutureRP0->Reinsurer, "AA");
  EXPECT_EQ(InHand().FutureRP0->TreatyName, GetTYName(InHand(), PricingInHand(), SelectionInHand(), "TRTYA0AA1"));
  EXPECT_EQ(InHand().FutureRP0->Rider, 3);
  EXPECT_EQ(InHand().FutureRP0->ExtraAllowance, 'F');
  EXPECT_EQ(InHand().FutureRP0->ExtraPremium, 'A');
  EXPECT_EQ(InHand().FutureRP0->Next->Next, nullptr);
}

TEST_F(TreatyRebuild, CessionsStayingInForceTakeTheExtractsTypeLetter) {
  for (const char* key : {"FACUL0AA1", "OTHER0BB1"}) {
    RE.Working.Values.TreatyKey = key;
    MakeStatus(RE.Working.Values.Status, 1);
    BuildFutureRP(p, pricing, SelectionInHand());
  }
  Xtr.V.OriginCode = 'S';
  SetFutureCessionTypes(p);
  std::string letters;
  for (const tRENode* e = PO.Head->Coverages->Cessions; e; e = e->Next) letters += e->Values.TypeLetter1;
  EXPECT_EQ(letters, "AS");
  // The rider's cession under the same kind of key is not the first coverage's.
  EXPECT_EQ(PO.Head->Coverages->Next->Cessions->Values.TypeLetter1, 'A');
}

TEST_F(TreatyRebuild, TheOldTypeLetterIsTheSecondCessions) {
  EXPECT_EQ(OldCessionTypeLetter(), 'F');
  RE.ReclaimMemory(&PO.Head->Coverages->Cessions->Next);
  EXPECT_EQ(OldCessionTypeLetter(), 'A');
  RE.ReclaimMemory(&PO.Head->Coverages->Cessions);
  EXPECT_EQ(OldCessionTypeLetter(), '?');
}

// ---- Re-allocation in place ----------------------------------------------------------------

TEST_F(TreatyRebuild, EachCoverageIsPlacedAgainInPlace) {
  struct Case {
    const char* name;
    bool priorList, typeChange, cededRebuild, single;
    const char* repeat;
  };
  const Case cases[] = {
      {"nothing recorded", false, false, false, false, "repeat1"},
      {"an original-RE list", true, false, false, false, "repeat0"},
      {"a cession-type change", false, true, false, false, "repeat0"},
      {"a ceded-amount rebuild", false, false, true, false, "repeat0"},
      {"a ceded-amount rebuild, single transaction", false, false, true, true, "repeat1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_script = StepScript{};
    if (c.priorList) {
      InHand().Rider = InHand().BasePolicy;
      AllocationInHand().OriginalRE.BuildFromInforce(InHand());
    } else {
      AllocationInHand().OriginalRE.Clear(InHand());
    }
    InHand().ChangeFlags.Flags[26] = c.typeChange;
    InHand().ChangeFlags.Flags[34] = c.cededRebuild;
    TransactionsInHand().TrxExtract.SingleTransaction = c.single;
    rider1->Face = 70000;
    ReallocateEachCoverage(Engine.Run, p, s, a, t, inputs);
    const std::string r = std::string(" paid1 prior0 ") + c.repeat;
    EXPECT_EQ(g_script.calls,
              (std::vector<std::string>{"DetREAmts rider0 new0" + r, "DetREAmts rider1 new0" + r}));
    EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
    EXPECT_EQ(PO.Head->Coverages->Next->Values.Number57, 70000);
    EXPECT_EQ(PO.Head->Coverages->Next->Values.Number53, 70000);
    EXPECT_EQ(rider1->AmtAtRisk, 70000);
  }
  // A coverage record marked processed is passed over; one without a
  // coverage in the list is left as it is.
  g_script = StepScript{};
  PO.Head->Coverages->Next->Values.Status[0] = 0x81;
  ReallocateEachCoverage(Engine.Run, p, s, a, t, inputs);
  EXPECT_EQ(g_script.calls.size(), 1u);
  g_script = StepScript{};
  PO.Head->Coverages->Next->Values.Status[0] = 1;
  InHand().BasePolicy->Next = nullptr;
  SetRIPlanCode(PO.Head->Coverages->Next->Values, "OTHER");
  PO.Head->Coverages->Next->Values.Key.RiderNumber = 4;
  ReallocateEachCoverage(Engine.Run, p, s, a, t, inputs);
  InHand().BasePolicy->Next = rider1;
  EXPECT_EQ(g_script.calls.size(), 1u);
}

// ---- Rebuild after a plan or ceded-amount change ---------------------------------------------

TEST_F(TreatyRebuild, NothingIsRebuiltForAPolicyPaidOnlyToItsDate) {
  REPaidToDate(RE.Working.Values) = kPolicyDate;
  const std::string before = ListsText();
  Rebuild();
  EXPECT_TRUE(g_script.calls.empty());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ListsText(), before);
}

TEST_F(TreatyRebuild, AFailingTrialGivesTheListsBackUntouched) {
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "level 3" : "thrown");
    g_script = StepScript{};
    g_script.cessions = {{"BB", "NEWTY0BB1", 'A', 1, 1000000}};
    g_script.fail = kind == 0;
    g_script.raise = kind == 1;
    InHand().PolicyErrorLevel = 0;
    SetChange(20240115, 'M');
    RE.LoadRecord(PO.Head->Coverages->Cessions);
    const std::string before = ListsText();
    tPORecord* const head = PO.Head;
    tRiderRecord* const base = InHand().BasePolicy;
    if (kind == 0)
      Rebuild();
    else
      EXPECT_THROW(Rebuild(), tEngineRangeError);
    EXPECT_EQ(ListsText(), before);
    EXPECT_EQ(PO.Head, head);
    EXPECT_EQ(InHand().BasePolicy, base);
    EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
    EXPECT_EQ(InHand().FutureRP0, nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(N7TX.SecondCheckpoint.Taken);
    EXPECT_EQ(StoredRIStatus(0), 1);
    if (kind == 0) {
      EXPECT_EQ(InHand().OriginalREList, nullptr);
    }
  }
}

TEST_F(TreatyRebuild, APlanChangeOnThePolicyDateIsMadeAgainAsNewBusinessInTheTrial) {
  SetChange(kPolicyDate, ' ');
  InHand().ChangeFlags.Flags[32] = 1;
  const std::string before = ListsText();
  Rebuild();
  EXPECT_EQ(g_script.calls, (std::vector<std::string>{"NewPolicy paid1 prior1"}));
  EXPECT_EQ(Code(InHand().PolicyState.WorkingTrxCode), "CC");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ListsText(), before);
  EXPECT_EQ(InHand().FutureRP0, nullptr);
  EXPECT_EQ(InHand().OriginalREList, nullptr);
}

TEST_F(TreatyRebuild, WithoutARebuildActionThePolicyIsOnlyReversedToTheChangeDate) {
  g_script.cessions = {{"ZZ", "RETN0ZZ01", 'A', 1, 500000}, {"CC", "LAPSE0CC1", 'A', 2, 500000},
                       {"DD", "NEWTY0DD1", 'A', 1, 500000}};
  const std::string before = ListsText();
  Rebuild();
  EXPECT_EQ(g_script.calls, (std::vector<std::string>{"DetREAmts rider0 new0 paid0 prior1 repeat0",
                                                      "DetREAmts rider1 new0 paid0 prior1 repeat0"}));
  // The reversal sees the cessions the trial keeps in force; the list is
  // freed once the rebuild ends.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "RP2 5 CC CH all 20240115 future[RETN0ZZ01,NEWTY0DD1,RETN0ZZ01,NEWTY0DD1]");
  EXPECT_EQ(InHand().FutureRP0, nullptr);
  EXPECT_EQ(Code(InHand().PolicyState.WorkingTrxCode), "CC");
  EXPECT_EQ(ListsText(), before);
  // The list of the reinsurance before the change is built from the
  // in-force records.
  int nodes = 0;
  for (const tOriginalRE* n = InHand().OriginalREList; n; n = n->Next) ++nodes;
  EXPECT_EQ(nodes, 3);
  EXPECT_FALSE(N7TX.SecondCheckpoint.Taken);
}

TEST_F(TreatyRebuild, ActionMAfterIssueReversesMarksUnusedAndPlacesAgain) {
  N7TX.PolicyStart.Taken = true;
  N7TX.PolicyStart.DataRecord = 11;
  SetChange(20240115, 'M');
  g_script.cessions = {{"ZZ", "RETN0ZZ01", 'A', 1, 500000}, {"DD", "NEWTY0DD1", 'A', 1, 500000}};
  // The new placement starts at the change date; the catch-up brings it to
  // the processing date.
  g_script.newBusiness = {{"ZZ", "RETN0ZZ01", 'A', 1, 500000, 20240115}, {"DD", "NEWTY0DD1", 'A', 1, 500000, 20240115}};
  Rebuild();
  // "OF" back to the change date, then the new placement's catch-up coded
  // "ON"; the future list is there while both are written.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "RP2 5 OF CH all 20240115 future[RETN0ZZ01,NEWTY0DD1,RETN0ZZ01,NEWTY0DD1]",
                     "AP1 5 ON CH all 20250115 future[RETN0ZZ01,NEWTY0DD1,RETN0ZZ01,NEWTY0DD1]"}));
  EXPECT_EQ(InHand().NextTrxCode, "RL");
  EXPECT_EQ(g_script.calls, (std::vector<std::string>{"DetREAmts rider0 new0 paid0 prior1 repeat0",
                                                      "DetREAmts rider1 new0 paid0 prior1 repeat0",
                                                      "DetREAmts rider0 new0 paid1 prior0 repeat1",
                                                      "NewPolicy paid1 prior0"}));
  EXPECT_EQ(Code(InHand().ChangeFlags.PendingTrxCode), "ON");
  EXPECT_EQ(Code(InHand().ChangeFlags.PendingReason), "CH");
  EXPECT_EQ(Code(InHand().PolicyState.WorkingTrxCode), "ON");
  EXPECT_EQ(InHand().ChangeFlags.Flags[26], 0);
  EXPECT_TRUE(N7TX.SecondCheckpoint.Taken);
  EXPECT_EQ(N7TX.PolicyStart.DataRecord, 11);
  // The old records stay in the files, marked unused.
  EXPECT_EQ(StoredRIStatus(0), 0x81);
  EXPECT_EQ(StoredRIStatus(1), 0x81);
  EXPECT_EQ(StoredREStatus(0, 1), 0x81);
  EXPECT_EQ(StoredREStatus(0, 2), 0x81);
  EXPECT_EQ(InHand().FutureRP0, nullptr);
}

// A quarterly policy paid to 15 April changed under the action "M" on 15
// February: the removal takes back the whole quarter from 15 January, so the
// new placement's catch-up starts there and charges the quarter again, once,
// coded "ON" as a catch-up from the change date is.
TEST_F(TreatyRebuild, ARealRebuildInsideAModeChargesTheReversedModeAgainFromWhereTheReversalStopped) {
  struct PaidToWriter : RecordingWriter {
    using RecordingWriter::RecordingWriter;
    std::vector<int32_t> from;
    void WriteTransaction(const std::string& name, int policyYear, const std::string& code,
                          const std::string& reason, bool keepRider, double factor, int periods,
                          int32_t date) override {
      from.push_back(WorkingPaidToDate());
      RecordingWriter::WriteTransaction(name, policyYear, code, reason, keepRider, factor, periods, date);
    }
  };
  auto owned = std::make_unique<PaidToWriter>(log);
  PaidToWriter* writer = owned.get();
  InstallTransactionWriter(TransactionsInHand(), std::move(owned));
  PricingInHand().ModeLetterSource = [] { return 'Q'; };
  struct ModeBack {
    ~ModeBack() { PricingInHand().ModeLetterSource = nullptr; }
  } modeBack;
  InHand().PolicyState.MonthsPerMode = 3;
  for (tRINode* c = PO.Head->Coverages; c; c = c->Next)
    for (tRENode* e = c->Cessions; e; e = e->Next) REPaidToDate(e->Values) = 20240415;
  RE.LoadRecord(PO.Head->Coverages->Cessions);
  ProcessingDate = 20240229;
  SetChange(20240215, 'M');
  g_script.cessions = {{"ZZ", "RETN0ZZ01", 'A', 1, 500000, 20240215}, {"DD", "NEWTY0DD1", 'A', 1, 500000, 20240215}};
  g_script.newBusiness = g_script.cessions;
  Rebuild();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "RP1 5 OF CH all 20240115 future[RETN0ZZ01,NEWTY0DD1,RETN0ZZ01,NEWTY0DD1]",
                     "AP1 5 ON CH all 20240415 future[RETN0ZZ01,NEWTY0DD1,RETN0ZZ01,NEWTY0DD1]"}));
  // The reversal from 15 April; the catch-up from 15 January, where the
  // reversal stopped, not from the change date.
  EXPECT_EQ(writer->from, (std::vector<int32_t>{20240415, 20240115}));
  EXPECT_EQ(InHand().NextTrxCode, "RL");
  EXPECT_EQ(TransactionsInHand().RebuiltPlacementStart, 0);
  // Every cession of the new placement starts there: the rider's too.
  for (const tRINode* c = PO.Head->Coverages; c; c = c->Next)
    for (const tRENode* e = c->Cessions; e; e = e->Next)
      if (StatusCheck.IsStatus1(e->Values.Status)) {
        EXPECT_NE(REPaidTo(e->Values), 20240215) << e->KeyText;
      }
}

TEST_F(TreatyRebuild, AFacultativeCessionMadeAutomaticWritesOneNullAFForTheBase) {
  struct Case {
    const char* name;
    char newLetter;
    std::vector<std::string> nulls;
    char extractLetter;
  };
  const Case cases[] = {
      {"facultative made automatic", 'A', {"null 5 AF CH rider0 one"}, 'A'},
      {"the letter kept", 'F', {}, 'F'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SetChange(20240115, 'M');
    Xtr.V.OriginCode = ' ';
    g_script.cessions = {{"AA", "FACUL0AA1", c.newLetter, 1, 1000000}};
    g_script.newBusiness = {{"ZZ", "RETN0ZZ01", c.newLetter, 1, 400000}, {"AA", "FACUL0AA1", c.newLetter, 1, 600000}};
    Rebuild();
    std::vector<std::string> nulls;
    for (const std::string& l : log)
      if (l.rfind("null", 0) == 0) nulls.push_back(l);
    EXPECT_EQ(nulls, c.nulls) << ListsText();
    EXPECT_EQ(Xtr.V.OriginCode, c.extractLetter);
  }
}

// With the allocation itself: the trial places the base coverage over the
// treaties again on the copies; the reversal to the change date sees the
// cessions that placement keeps in force, and the policy's own lists and
// cessions are as they were.
TEST_F(TreatyRebuild, TheTrialWithTheAllocationItselfLeavesThePolicysCessionsAlone) {
  using alloctest::Treaty;
  const std::vector<Treaty> treaties = {{"BAS00ZZ01", {{0, 10000000}, {250000, 0}}},
                                        {"BAS01AA01", {{0, 0}, {250000, 10000000}}}};
  reftest::tRecords records;
  for (const Treaty& t : treaties) records.push_back({t.key, t.Stored()});
  ASSERT_TRUE(reftest::MakeFile(root + "AB", "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
  ASSERT_TRUE(TY.OpenFile("TY", root + "AB/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  SelectionInHand().RebuildSteps = tRebuildSteps{};
  // The allocation's company options as a new company has them.
  AllocationInHand().AllocationOptions = tAllocationOptions{};
  AllocationInHand().IncreaseOptions = tIncreaseOptions{};
  SelectionInHand().SelectionOptions = tSelectionOptions{};
  SelectionInHand().CoverageSelectionFlags = tCoverageSelectionFlags{};
  SelectionInHand().CoverageOptions = tCoverageOptions{};
  DisposeAllocation(p, a, s);
  // In force: the company's 250,000 and the reinsurer's 750,000 ceded
  // facultatively.
  for (tRENode* e = PO.Head->Coverages->Cessions; e; e = e->Next) {
    const bool company = e->Values.Key.CessionNumber == 1;
    e->Values.TreatyKey = company ? "BAS00ZZ01" : "BAS01AA01";
    e->Values.CededAmount = company ? 250000 : 750000;
  }
  RE.LoadRecord(PO.Head->Coverages->Cessions);
  InHand().BasePolicy->Next = nullptr;
  Xtr.V.OriginCode = 'A';
  AllocationInHand().AllocationInput = tAllocationInput{};
  SelectionInHand().SelectionExtract = tSelectionExtract{};
  const std::string before = ListsText();
  Rebuild();
  std::string errors;
  for (const std::string& l : enginetest::ErrorLines(root)) errors += l + "\n";
  EXPECT_LT(InHand().PolicyErrorLevel, 3) << errors;
  EXPECT_EQ(log, (std::vector<std::string>{"RP2 5 CC CH all 20240115 future[BAS00ZZ01,BAS01AA01]"})) << errors;
  EXPECT_EQ(ListsText(), before);
  EXPECT_EQ(Code(InHand().PolicyState.WorkingTrxCode), "CC");
  EXPECT_EQ(InHand().FutureRP0, nullptr);
  InHand().BasePolicy->Next = rider1;
  TY.CloseFile();
  DisposeAllocation(p, a, s);
}

}  // namespace treatyrebuildtest

namespace treatyrebuildtest {

// A policy discarded after its rebuild gets its records back as they were
// read, to the byte: the rebuild's writes (the unused marks) and the
// write-back leave no count in the change stamps' update counters.
TEST_F(TreatyRebuild, RecordsWrittenBackAfterADiscardedRebuildAreAsRead) {
  const auto storedRE = [&](uint8_t rider, uint8_t cession) {
    tRENode node;
    EXPECT_TRUE(RE.FindReadAndDecodeRecord(kPolicy, g_suffix, node, rider, cession));
    return node.Image;
  };
  const auto storedRI = [&](uint8_t rider) {
    tRINode node;
    EXPECT_TRUE(RI.FindReadAndDecodeRecordInto(kPolicy, g_suffix, node, rider));
    return node.Image;
  };
  // The lists as a policy read from the files has them.
  for (tRINode* c = PO.Head->Coverages; c; c = c->Next) {
    c->BeforeImage = c->Image;
    for (tRENode* e = c->Cessions; e; e = e->Next) e->BeforeImage = e->Image;
  }
  const std::string ri0 = storedRI(0), re01 = storedRE(0, 1), re11 = storedRE(1, 1);
  ASSERT_FALSE(re01.empty());
  g_script.newBusiness = {{"BB", "NEWTY0BB1", 'A', 1, 1000000}};
  InHand().LastTrx.Code = "CC";
  RebuildTreaties(Engine.Run, p, s, a, t, inputs);
  ASSERT_EQ(StoredREStatus(0, 1), 0x81);
  ASSERT_TRUE(RestoreRecordsBeforeRebuild(s.BeforeRebuild));
  EXPECT_EQ(storedRI(0), ri0);
  EXPECT_EQ(storedRE(0, 1), re01);
  EXPECT_EQ(storedRE(1, 1), re11);
  EXPECT_EQ(StoredREStatus(0, 1), 1);
}

}  // namespace treatyrebuildtest

namespace treatyrebuildtest {

// The real rebuild (action M after issue) marks the old records unused as
// the rebuild as new business does; a policy discarded after it gets them
// back as they were read.
TEST_F(TreatyRebuild, RecordsMarkedUnusedByTheRealRebuildComeBackOnADiscard) {
  for (tRINode* c = PO.Head->Coverages; c; c = c->Next) {
    c->BeforeImage = c->Image;
    for (tRENode* e = c->Cessions; e; e = e->Next) e->BeforeImage = e->Image;
  }
  tRENode stored;
  ASSERT_TRUE(RE.FindReadAndDecodeRecord(kPolicy, g_suffix, stored, 0, 2));
  const std::string before = stored.Image;
  SetChange(20240115, 'M');
  g_script.cessions = {{"ZZ", "RETN0ZZ01", 'A', 1, 500000}, {"DD", "NEWTY0DD1", 'A', 1, 500000}};
  g_script.newBusiness = {{"ZZ", "RETN0ZZ01", 'A', 1, 500000, 20240115}};
  Rebuild();
  ASSERT_EQ(StoredREStatus(0, 2), 0x81);
  ASSERT_EQ(StoredRIStatus(1), 0x81);
  ASSERT_TRUE(RestoreRecordsBeforeRebuild(s.BeforeRebuild));
  EXPECT_EQ(StoredREStatus(0, 2), 1);
  EXPECT_EQ(StoredRIStatus(1), 1);
  ASSERT_TRUE(RE.FindReadAndDecodeRecord(kPolicy, g_suffix, stored, 0, 2));
  EXPECT_EQ(stored.Image, before);
}

}  // namespace treatyrebuildtest
