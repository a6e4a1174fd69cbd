// The policy field checks of an in-force policy: a small policy (one
// insured, a base coverage with two cessions and one rider) whose extract
// is edited case by case; each case names the messages, codes, ChangeMask
// bits, ChangeFlags positions, pending code and reason and the change date
// the check leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/enginestate.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/policypaths.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trxwriting.h"

namespace {

constexpr const char* kFieldCheckPolicy = "POL0121000";
constexpr int32_t kPolicyDate = 20200301;

// Records every transaction the checks write.
class FieldCheckWriter : public tTransactionWriter {
 public:
  explicit FieldCheckWriter(std::vector<std::string>& log) : log_(log) {}
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool keepRider, double factor, int periods, int32_t date) override {
    log_.push_back(name + " " + std::to_string(policyYear) + " " + code + " " + reason + " " +
                   (keepRider ? "rider" : "all") + " " + std::to_string(factor).substr(0, 3) + " " +
                   std::to_string(periods) + " " + std::to_string(date) + (ReversalMode ? " reversal" : ""));
  }
  void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                              bool, bool, bool) override {
    log_.push_back("single " + std::to_string(policyYear) + " " + code + " " + reason + " " + std::to_string(amount));
  }
  void WriteNullTransaction(tRiderRecord*, int policyYear, const std::string& code, const std::string& reason,
                            int32_t, bool) override {
    log_.push_back("null " + std::to_string(policyYear) + " " + code + " " + reason);
  }

 private:
  std::vector<std::string>& log_;
};

int g_otherTYCalls = 0;

// What a check left behind.
struct FieldCheckOutcome {
  std::set<int> bits;
  std::set<int> flags;
  std::string pending;
  std::string working;
  std::string reason;
  int32_t changeDate = 0;
};

FieldCheckOutcome Outcome() {
  FieldCheckOutcome o;
  for (int b = 0; b < 64; ++b)
    if (ChangeMask & (int64_t{1} << b)) o.bits.insert(b);
  for (size_t i = 0; i < ChangeFlags.Flags.size(); ++i)
    if (ChangeFlags.Flags[i]) o.flags.insert(static_cast<int>(i));
  auto text = [](const std::array<char, 2>& c) { return c[0] ? CodeText(c) : std::string(); };
  o.pending = text(ChangeFlags.PendingTrxCode);
  o.working = text(PolicyState.WorkingTrxCode);
  o.reason = text(ChangeFlags.PendingReason);
  o.changeDate = ChangeDate;
  return o;
}

std::string Join(const std::set<int>& s) {
  std::string t;
  for (int i : s) t += (t.empty() ? "" : ",") + std::to_string(i);
  return t;
}

class FieldCheckTest : public basefile::BaseFileTest {
 public:
  std::vector<std::string> log;
  tKeySuffix suffix;
  tRINode* baseRI = nullptr;
  tRINode* riderRI = nullptr;
  tRiderRecord base, rider;

  void SetUp() override {
    BaseFileTest::SetUp();
    ProgramInfo.RunFlags = 0;  // the window's message lines are wanted
    enginetest::ResetEngineState();
    ASSERT_EQ(std::system(("mkdir -p '" + root + "AB'").c_str()), 0);
    enginetest::OpenInforceFiles(root + "AB/");
    enginetest::OpenErrorFile(root);
    ExtractViewRefresh = nullptr;
    ExtractView = tExtractView{};
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};
    Xtr.RecordLength = 300;
    XtrEngine = tXtrEngineValues{};
    Trailer.Found.fill(0);
    FieldCheckOptions = tFieldCheckOptions{};
    CompanySetUp.CedingCompanyCode = "ZZ";
    ProcessingDate = 20240315;
    ChangeDate = 20240301;
    StatusHandlingFlag = 0;
    LastTrx = tLastTrx{};
    CurrentTrx = tCurrentTrx{};
    ::PendingTrxCode = "  ";
    g_otherTYCalls = 0;
    CheckOtherTYRoutine = [] { ++g_otherTYCalls; };
    InstallTransactionWriter(std::make_unique<FieldCheckWriter>(log));
    MakePolicy();
  }
  void TearDown() override {
    InstallTransactionWriter(nullptr);
    CheckOtherTYRoutine = nullptr;
    enginetest::CloseInforceFiles();
    enginetest::CloseAll();
    PolicyErrorBlock = tPolicyErrorBlock{};
    PolicyState = tPolicyState{};
    ChangeFlags = tChangeFlags{};
    ChangeMask = 0;
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};
    BasePolicy = Rider = nullptr;
    ProcessingDate = 0;
    ChangeDate = 0;
    BaseFileTest::TearDown();
  }

  tRENode* AddCession(tRINode* coverage, uint8_t rider, uint8_t number, const std::string& reinsurer, int32_t ceded) {
    RI.Current = coverage;
    RE.FindOrReadRecord(kFieldCheckPolicy, suffix, rider, number, true);
    tREDecodedValues& v = RE.Working.Values;
    MakeStatus(v.Status, 1);
    REReinsurer(v) = reinsurer;
    REPaidToDate(v) = 20240301;
    v.CededAmount = ceded;
    v.TypeLetter1 = 'A';
    RE.EncodeRecord(true);
    for (tRENode* n = coverage->Cessions; n; n = n->Next)
      if (n->Values.Key.CessionNumber == number) return n;
    return nullptr;
  }

  tRINode* AddCoverage(uint8_t riderNumber, int32_t face, const std::string& plan) {
    RI.FindOrReadRecord(kFieldCheckPolicy, suffix, riderNumber, true);
    tRINode* node = RI.Current;
    tRIDecodedValues& v = node->Values;
    MakeStatus(v.Status, 1);
    RIFace(v) = face;
    RIFaceThousands(v) = static_cast<uint16_t>(face / 1000);
    SetRIPlanCode(v, plan);
    RI.Working = *node;
    return node;
  }

  // One insured, plan WL10 issued 1 March 2020, in USD; a base coverage of
  // 100,000 ceded 60,000 to AA and retained 40,000; rider 1 (ADB) of 20,000
  // ceded to AA. The extract agrees with it in every field.
  void MakePolicy() {
    FormatKeySuffix(suffix, false);
    PO.FindOrReadRecord(kFieldCheckPolicy, suffix, true);
    tPODecodedValues& po = PO.Head->Values;
    po.Date1 = kPolicyDate;
    MakeStatus(po.Status, 1);
    po.SexCode = 'M';
    POPlanCode(po) = "WL10";
    SetPOCurrency(po, "USD");
    SetPOResidence(po, "NY");
    SetPORiderMask(po, 1);
    PO.Head->WorkArea[2] = 1;  // the rider mask as read
    baseRI = AddCoverage(0, 100000, "WL10");
    RICessionCount(baseRI->Values) = 2;
    AddCession(baseRI, 0, 1, "AA", 60000);
    AddCession(baseRI, 0, 2, "ZZ", 40000);
    riderRI = AddCoverage(1, 20000, "ADB");
    RICessionCount(riderRI->Values) = 1;
    AddCession(riderRI, 1, 1, "AA", 20000);
    PO.FirstPointer();
    RI.Current = baseRI;
    RI.LoadCurrent();
    RE.Current = baseRI->Cessions;
    RE.LoadRecord(RE.Current);

    base.PlanCode = "WL10      ";
    base.Face = 100000;
    base.InExtract = base.Inforce = 1;
    rider.PlanCode = "ADB       ";
    rider.RiderNumber = 1;
    rider.Face = 20000;
    rider.InExtract = rider.Inforce = 1;
    base.Next = &rider;
    BasePolicy = Rider = &base;

    tInsuredExtractValues& x = InsuredExtract(PO.Head);
    x = tInsuredExtractValues{};
    x.Present = true;
    x.Sex = 'M';
    x.Residence = "NY";

    Xtr.V.PolicyKey = kFieldCheckPolicy;
    MakeStatus(Xtr.V.StatusRecord, 1);
    ExtractView.Status = PO.Head->Values.Status;
    Xtr.V.POxxxxD = kPolicyDate;
    Xtr.V.FaceAmount = 100000;
    Xtr.V.PL = "WL10";
    Xtr.V.CU = "USD";
    Xtr.V.SEX = 'M';
    Xtr.V.CededAmount = 60000;
    Xtr.V.ReinsurerText = "AA";
  }

  static void Define(uint16_t field, uint16_t position, uint16_t width) { Xtr.Layout.Loc[field] = {position, width}; }
  static void Action(char letter) {
    ExtractView.ActionDefined = true;
    ExtractView.ActionLetter = letter;
    Xtr.V.MANxxxxxxxxxxx_ = letter;
  }

  std::string Errors() {
    ErrorObject.Flush();
    return vttest::ReadFile(root + "t$TEST.ERR");
  }
  // Message `number` shown on the window or written to the error file,
  // with `text` in the same line when given.
  bool Wrote(int number, const std::string& text = "") {
    char n[8];
    std::snprintf(n, sizeof n, "%04d", number);
    std::vector<std::string> lines = enginetest::g_screen;
    for (const std::string& l : enginetest::ErrorLines(root)) lines.push_back(l);
    for (const std::string& l : lines)
      if (l.find(n) != std::string::npos && l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Shown() {
    std::string t;
    for (const std::string& l : enginetest::g_screen) t += l + "\n";
    return t + Errors();
  }
};

struct FieldCheckCase {
  std::string name;
  std::function<void(FieldCheckTest&)> edit;
  std::function<void()> check;
  std::vector<std::pair<int, std::string>> messages;  // number, text in its line
  std::set<int> bits;
  std::set<int> flags;
  std::string pending;
  std::string working;
  std::string reason;
  int32_t changeDate;
};

TEST_F(FieldCheckTest, EachChangedFieldIsRecorded) {
  const std::vector<FieldCheckCase> cases = {
      {"nothing changed: currency", [](FieldCheckTest&) { Define(CU, 100, 3); }, CheckCurrency, {}, {}, {}, "", "..",
       "", 20240301},
      {"currency", [](FieldCheckTest&) {
         Define(CU, 100, 3);
         Xtr.V.CU = "CAD";
       },
       CheckCurrency, {{1136, "USD to CAD"}}, {11}, {10, 28}, "OF", "..", "TR", kPolicyDate},
      {"currency without its field in the layout", [](FieldCheckTest&) { Xtr.V.CU = "CAD"; }, CheckCurrency, {}, {},
       {}, "", "..", "", 20240301},
      {"nothing changed: sex", [](FieldCheckTest&) {}, CheckSex, {}, {}, {}, "", "..", "", 20240301},
      {"sex of the first insured", [](FieldCheckTest&) { InsuredExtract(PO.Head).Sex = 'F'; }, CheckSex,
       {{1002, "M to F"}}, {4, 14}, {35}, "MF", "..", "CH", kPolicyDate},
      {"sex not given by the extract", [](FieldCheckTest&) { InsuredExtract(PO.Head).Sex = 0; }, CheckSex, {}, {}, {},
       "", "..", "", 20240301},
      {"residence", [](FieldCheckTest&) { InsuredExtract(PO.Head).Residence = "CA"; }, CheckSex,
       {{746, "From:NY to CA"}}, {}, {6}, "", "..", "", 20240301},
      {"plan not in the plan header file", [](FieldCheckTest&) { Xtr.V.PL = "UL20"; }, CheckPlanCode,
       {{1014, "WL10       to UL20"}, {100, "trying to change from PO Plancode=WL10"}}, {7}, {32}, "PC", "..", "CH",
       20240301},
      {"plan of a re-entry", [](FieldCheckTest&) {
         Xtr.V.PL = "UL20";
         MakeStatus(Xtr.V.StatusRecord, 41);
       },
       CheckPlanCode, {}, {}, {}, "", "..", "", 20240301},
      {"cession type", [](FieldCheckTest&) { Xtr.V.OriginCode = 'F'; }, CheckCessionType, {{1004, " A to F"}}, {13},
       {26}, "AF", "AF", "CH", 20240301},
      {"face increase", [](FieldCheckTest&) {
         Xtr.V.FaceAmount = 150000;
         ChangeDate = 20240315;
       },
       CheckFace, {{1003, "Revising Ceded Amounts"}}, {9, 23}, {30}, "IC", "IC", "CH", 20240315},
      {"face increase under the plan's anniversary flags", [](FieldCheckTest& t) {
         Xtr.V.FaceAmount = 150000;
         ChangeDate = 20240315;
         t.base.Plan.Bytes[17] = 1;
       },
       CheckFace, {{1003, "Revising Ceded Amounts"}}, {9, 23}, {30}, "IC", "IC", "CH", 20240301},
      {"face increase, anniversary flags of a waiver plan", [](FieldCheckTest& t) {
         Xtr.V.FaceAmount = 150000;
         ChangeDate = 20240315;
         t.base.Plan.Bytes[17] = 1;
         t.base.Plan.Bytes[9] = 1;
       },
       CheckFace, {{1003, ""}}, {9, 23}, {30}, "IC", "IC", "CH", 20240315},
      {"face decrease", [](FieldCheckTest&) { Xtr.V.FaceAmount = 80000; }, CheckFace, {{1003, ""}}, {9}, {30}, "DC",
       "DC", "CH", 20240301},
      {"face decrease, status 17", [](FieldCheckTest&) {
         Xtr.V.FaceAmount = 80000;
         MakeStatus(Xtr.V.StatusRecord, 17);
       },
       CheckFace, {{1003, ""}}, {9}, {30}, "PO", "PO", "CH", 20240301},
      {"face change a month ahead", [](FieldCheckTest&) {
         Xtr.V.FaceAmount = 80000;
         ChangeDate = 20240415;
         ProcessingDate = 20240310;
       },
       CheckFace, {}, {}, {}, "", "..", "", 20240415},
      {"face change while the trailer found an amount at risk", [](FieldCheckTest&) {
         Xtr.V.FaceAmount = 80000;
         Trailer.Found[0] = 1;
       },
       CheckFace, {}, {}, {}, "", "..", "", 20240301},
      {"a rider new in the extract", [](FieldCheckTest&) { PO.Head->WorkArea[2] = 0; }, CheckFace, {{1017, "ADB"}},
       {16}, {23}, "BA", "BA", "CH", 20240301},
      {"a rider dropped from the extract", [](FieldCheckTest& t) { t.rider.InExtract = 0; }, CheckFace,
       {{1018, "ADB"}}, {20}, {22}, "BT", "BT", "CH", 20240301},
      {"a rider dropped with a face change", [](FieldCheckTest& t) {
         t.rider.InExtract = 0;
         Xtr.V.FaceAmount = 80000;
       },
       CheckFace, {{1003, ""}, {1018, "ADB"}}, {9, 20}, {22, 30}, "DC", "DC", "CH", 20240301},
      {"riders left alone after a sex change", [](FieldCheckTest& t) {
         t.rider.InExtract = 0;
         ChangeFlags.Flags[35] = 1;
       },
       CheckFace, {}, {}, {35}, "", "..", "", 20240301},
      {"ceded total agrees", [](FieldCheckTest&) {}, CheckReinsurance, {}, {}, {}, "", "..", "", 20240301},
      {"extract ceded amount within the RI tolerance", [](FieldCheckTest&) { Xtr.V.CededAmount = 60001; },
       CheckReinsurance, {}, {}, {}, "", "..", "", 20240301},
      {"ceded total outside the RI tolerance", [](FieldCheckTest& t) {
         RIFace(t.baseRI->Values) = 100005;
         Xtr.V.FaceAmount = 100005;
       },
       CheckReinsurance, {{1019, "RI:100,005 RE:100,000 TrxCode=..:  "}, {1017, "RI:100,005"}}, {26},
       {19}, "CC", "..", "", 20240301},
      {"ceded total one unit off", [](FieldCheckTest& t) {
         RIFace(t.baseRI->Values) = 100001;
         Xtr.V.FaceAmount = 100001;
       },
       CheckReinsurance, {}, {}, {}, "", "..", "", 20240301},
  };
  for (const FieldCheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.edit(*this);
    c.check();
    const FieldCheckOutcome o = Outcome();
    EXPECT_EQ(Join(o.bits), Join(c.bits));
    EXPECT_EQ(Join(o.flags), Join(c.flags));
    EXPECT_EQ(o.pending, c.pending);
    EXPECT_EQ(o.working, c.working);
    EXPECT_EQ(o.reason, c.reason);
    EXPECT_EQ(o.changeDate, c.changeDate);
    for (const auto& m : c.messages) EXPECT_TRUE(Wrote(m.first, m.second)) << m.first << " " << m.second << "\n" << Shown();
    if (c.messages.empty()) {
      EXPECT_EQ(Shown(), "");
    }
  }
}

}  // namespace
