// The transaction writer: the policy-year limit, the expired-policy rule,
// the mode and factor block with the treaty's mode letter, the trace text,
// the coverage walk (every coverage, or the current one only), the steps
// after the coverages, and the small steps of the transaction in hand.
// The coverage step is replaced by a recording one; X2 records go to a
// real transaction database in the test's folder.
#include <cstdlib>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/polist.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/txwriter.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/participation.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace trxtest {

struct tCall {
  int year;
  uint8_t rider;
  std::string code, reason;
  bool keep;
  int32_t date;
};
std::vector<tCall> g_calls;
void RecordCoverage(const tEngineRun&, tPolicyInHand&, tTransactionState&, tAllocationState&, tPricingState&,
                    tSelectionState&, const tRunInputs&, int year,
                    tRiderRecord* rider, const std::string& code, const std::string& reason, bool keep, int32_t date) {
  g_calls.push_back({year, rider->RiderNumber, code, reason, keep, date});
}

// A coverage step that writes the coverage's X3 and one X4/X5 pair per
// cession through WriteCessionAmounts.
void WriteCoverageShares(const tEngineRun&, tPolicyInHand& p, tTransactionState& t, tAllocationState&,
                         tPricingState& pricing, tSelectionState&, const tRunInputs&, int,
                         tRiderRecord* rider, const std::string& code, const std::string& reason, bool, int32_t date) {
  g_calls.push_back({0, rider->RiderNumber, code, reason, false, date});
  LoadTXCoverageView(t.TXBlocks.TXCoverage);
  N7TX.X3.ProcessData(t.TXBlocks, date, date, code, reason);
  N7TX.WriteX3();
  for (tRENode* c = RI.Current->Cessions; c; c = c->Next) {
    RE.Current = c;
    RE.LoadRecord(c);
    p.CurrentTrx.ShareCode = REReinsurer(c->Values);
    p.CurrentTrx.Amount1 = 1000;
    WriteCessionAmounts(p, t.TXBlocks, "", "", pricing.TrxFactors, true, false);
    SaveLastTransaction(p);
  }
}

// Each test starts from a fresh run in hand: nothing of the run an earlier
// test left (its premium pieces, the writer's blocks) reaches the records.
class TrxWriting : public ::testing::Test, public enginetest::tFreshRun {
 protected:
  vttest::TempDir dir;
  std::string savedTemporary;
  tProgramInfo savedProgram;
  std::string savedUser, savedCFKey, savedRecord, savedPOVersion;
  tCFCalculatedType savedCalc;
  tCFUsedType savedUsed;
  decltype(Xtr.PolicyNumberWidth) savedWidth{};
  decltype(StatusNumbers) savedStatuses{};
  tPORecord po;
  tRINode baseRI, riderRI;
  tRENode baseRE, riderRE;
  tRiderRecord base, rider;
  tPORecord* keptHead = nullptr;
  tPORecord* keptCurrent = nullptr;

  void SetUp() override {
    platform::SetUi(platform::MakeUnattendedUi());
    savedTemporary = TemporaryDirectory;
    savedProgram = ProgramInfo;
    savedUser = UserCode;
    savedCFKey = CFKey;
    savedCalc = CF.Calc;
    savedUsed = CF.Used;
    savedRecord = CF.Record;
    savedWidth = Xtr.PolicyNumberWidth;
    savedStatuses = StatusNumbers;
    savedPOVersion = PO.Header.Version;
    TemporaryDirectory = dir.path() + "/";
    ProgramInfo.ProgramCode = "vtRE01  ";
    ProgramInfo.Version = "D.45a";
    UserCode = "ABC";
    CFKey = "TESTCF      ";
    CF.Calc = tCFCalculatedType{};
    CF.Calc.TXDatabaseVersion = 4;
    CF.Used = tCFUsedType{};
    CF.Used.Text[kCFUsedDataPath] = dir.path() + "/";
    CF.Used.Text[6] = "N\xFD--MMYY.VTX";
    CF.Record.assign(kCFRecordLength, ' ');
    CompanySetUp.CedingCompanyCode = "ZZ";
    PO.Header.Version = "015a";
    Xtr.PolicyNumberWidth = 25;
    Xtr.V.StatusRecord = {};
    StatusNumbers = DefaultStatusNumbers();
    EnsureEngineStateConnected();
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$TRX.ERR", true));
    TraceObject.Close();
    ASSERT_TRUE(TraceObject.OpenFile(dir / "t$TRX.TRC", true));
    ReversalMode = 0;
    ChangeMask = 0;
    InHand().ChangeDate = 20150301;
    g_calls.clear();
    InstallCoverageStep(TransactionsInHand(), RecordCoverage);
    ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
    N7TX.X9.ClearPolicyTotals();
    N7TX.BeginPolicy();
    N7TX.SavePolicyCheckpoint(N7TX.PolicyCheckpoint);

    keptHead = PO.Head;
    keptCurrent = PO.Current;
    Treaties({{"T1AA00001", 'P'}, {"T5BB00001", 'Q'}, {"T7CC00001", 'S'}});
    Policy('A', "T1AA00001");
  }

  void TearDown() override {
    InstallCoverageStep(TransactionsInHand(), nullptr);
    DisposeReinsurerList(InHand(), AllocationInHand(), InHand().RP0);
    N7TX.CloseFiles();
    TY.CloseFile();
    PO.Head = keptHead;
    PO.Current = keptCurrent;
    RI.Head = RI.Current = nullptr;
    RE.Head = RE.Current = nullptr;
    ErrorObject.Close();
    ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
    TraceObject.Close();
    InHand().BasePolicy = InHand().Rider = nullptr;
    TemporaryDirectory = savedTemporary;
    InHand().PolicyErrorLevel = 0;
    // The program, user, CF and layout the tests after these expect.
    ProgramInfo = savedProgram;
    UserCode = savedUser;
    CFKey = savedCFKey;
    CF.Calc = savedCalc;
    CF.Used = savedUsed;
    CF.Record = savedRecord;
    Xtr.PolicyNumberWidth = savedWidth;
    StatusNumbers = savedStatuses;
    PO.Header.Version = savedPOVersion;
    CompanySetUp.CedingCompanyCode = "  ";
  }

  void Treaties(const std::vector<std::pair<std::string, char>>& list) {
    reftest::tRecords records;
    for (const auto& [key, mode] : list) {
      tTreatyImage t;
      t.SetText(kTYImageKey, key, kTreatyKeyLength);
      t.SetPrefixedText(kTYImageName, "N-" + key.substr(0, 2), 10);
      t.Bytes[kTYImagePremiumMode] = static_cast<uint8_t>(mode);
      std::string s;
      EncodeTreatyRecord(t, s);
      records.push_back({key, s});
    }
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
    ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  }

  // One insured: the base coverage (RI rider 0) and rider 1, one cession
  // each; the coverage list holds both, the base plan's mode factors are
  // M 0.09, P 0.5, Q 0.26, S 0.52.
  void Policy(char mode, const std::string& baseTreaty) {
    po = tPORecord{};
    po.KeyText = "POL1";
    po.Values.Key.PolicyNumber = "POL1";
    SetPOModeLetter(po.Values, mode);
    po.Values.Status[0] = 1;
    baseRI = tRINode{};
    baseRI.KeyText = "POL1 0";
    baseRI.Values.Key.RiderNumber = 0;
    RIFace(baseRI.Values) = 100000;
    RIAmountAtRisk(baseRI.Values) = 90000;
    riderRI = tRINode{};
    riderRI.KeyText = "POL1 1";
    riderRI.Values.Key.RiderNumber = 1;
    RIFace(riderRI.Values) = 50000;
    baseRE = tRENode{};
    baseRE.Values.CedingCompanyCode = "AA";
    baseRE.Values.TreatyKey = baseTreaty;
    baseRE.Values.Status[0] = 1;
    riderRE = tRENode{};
    riderRE.Values.CedingCompanyCode = "BB";
    riderRE.Values.TreatyKey = "T5BB00001";
    riderRE.Values.Status[0] = 1;
    baseRI.Cessions = &baseRE;
    riderRI.Cessions = &riderRE;
    baseRI.Next = &riderRI;
    po.Coverages = &baseRI;
    PO.Head = PO.Current = &po;
    PO.Working = po;
    RI.Head = RI.Current = &baseRI;
    RI.Working = baseRI;
    base = tRiderRecord{};
    base.RiderNumber = 0;
    base.Face = 100000;
    base.PlanCode = "WL10      ";
    const double factors[4] = {0.09, 0.5, 0.26, 0.52};
    for (size_t i = 0; i < 4; ++i) std::memcpy(&base.Plan.Bytes[kPHImageModeFactors + 8 * i], &factors[i], 8);
    rider = tRiderRecord{};
    rider.RiderNumber = 1;
    rider.Face = 50000;
    base.Next = &rider;
    InHand().BasePolicy = InHand().Rider = &base;
  }

  std::string Errors() {
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "t$TRX.ERR");
  }
  std::string Trace() {
    TraceObject.Flush();
    return vttest::ReadFile(dir / "t$TRX.TRC");
  }
  static std::string Riders() {
    std::string text;
    for (const tCall& c : g_calls) text += std::to_string(c.rider);
    return text;
  }
};

TEST_F(TrxWriting, PolicyYearLimit) {
  struct tCase {
    int year;
    bool written;
  };
  for (const tCase& c : std::vector<tCase>{{1, true}, {120, true}, {121, false}, {255, false}, {256, false},
                                           {1000, false}}) {
    SCOPED_TRACE(c.year);
    N7TX.X9.Policy.CountX2 = 0;
    g_calls.clear();
    InHand().PolicyErrorLevel = 0;
    WriteTransaction(TransactionsInHand(), "RP1", c.year, "RL", "RL", false, 1.0, 1, 20150331);
    EXPECT_EQ(N7TX.X9.Policy.CountX2, c.written ? 1 : 0);
    EXPECT_EQ(Riders(), c.written ? "01" : "");
    EXPECT_EQ(InHand().PolicyErrorLevel, c.written ? 0 : 3);
    EXPECT_EQ(InHand().RP0, nullptr);  // the list ends with the transaction
  }
  EXPECT_NE(Errors().find("RP1:Dur:121; YrsSinceUW:  0"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("RP1:Dur:256"), std::string::npos) << Errors();
  // The single and null writers refuse the same years.
  InHand().PolicyErrorLevel = 0;
  N7TX.X9.Policy.CountX2 = 0;
  WriteSingleTransaction(TransactionsInHand(), 121, "NB", "NB", 1000, true, true, true);
  WriteNullTransaction(TransactionsInHand(), &base, 300, "AF", "CH", 0, true);
  EXPECT_EQ(N7TX.X9.Policy.CountX2, 0);
  EXPECT_EQ(InHand().PolicyErrorLevel, 3);
  // A year that fits no byte never reaches the transaction in hand.
  EXPECT_THROW(SetCurrentTrx(InHand(), TransactionsInHand(), "RL", "RL", 256), tEngineRangeError);
  EXPECT_THROW(SetCurrentTrx(InHand(), TransactionsInHand(), "RL", "RL", -1), tEngineRangeError);
}

TEST_F(TrxWriting, ModeFactorMonthsAndTreatyMode) {
  struct tCase {
    char poMode;
    std::string baseTreaty;  // its letter: T1 'P', T5 'Q', T7 'S', other not found
    std::string code;
    double factor;
    int periods;
    char mode;
    double modeFactor;
    int32_t months;  // 0: left as it was
  };
  const std::vector<tCase> cases = {
      {'A', "T1AA00001", "NB", 1.0, 1, 'A', 1.0, 12},     // a 'P' treaty keeps the PO mode
      {'M', "T1AA00001", "NB", 1.0, 1, 'M', 0.09, 1},
      {'M', "T1AA00001", "RL", 2.0, 1, 'M', 0.09, 0},
      {'A', "T5BB00001", "NB", 1.0, 1, 'Q', 0.26, 3},     // the treaty's letter replaces it
      {'M', "T7CC00001", "NB", -1.0, 1, 'S', 0.52, 6},
      {'Q', "MISSING01", "NB", 1.0, 1, 'Q', 0.26, 3},     // treaty not found: the PO's
      {'Z', "MISSING01", "NB", 1.0, 1, 'Z', 1.0, 12},     // any other letter: 1.0
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.poMode) + " " + c.baseTreaty + " " + c.code);
    Policy(c.poMode, c.baseTreaty);
    InHand().TrxMonths = 0;
    EXPECT_EQ(GetMode(InHand(), SelectionInHand()), c.mode);
    WriteTransaction(TransactionsInHand(), "RP1", 2, c.code, c.code, false, c.factor, c.periods, 20150331);
    EXPECT_DOUBLE_EQ(PricingInHand().TrxFactors.ModeFactor, c.modeFactor);
    EXPECT_DOUBLE_EQ(base.PremiumFactor, c.modeFactor);
    EXPECT_DOUBLE_EQ(PricingInHand().TrxFactors.PeriodFactor, c.periods * c.factor);
    EXPECT_DOUBLE_EQ(PricingInHand().TrxFactors.ShareFactor, c.modeFactor * c.periods * c.factor);
    EXPECT_EQ(InHand().TrxMonths, c.months);
  }
}

TEST_F(TrxWriting, NoTreatyKeyOnTheFirstCessionTakesTheSecond) {
  Policy('A', "No TY Key");
  tRENode second;
  second.Values.CedingCompanyCode = "BB";
  second.Values.TreatyKey = "T5BB00001";
  baseRE.Next = &second;
  EXPECT_EQ(GetMode(InHand(), SelectionInHand()), 'Q');
  baseRE.Next = nullptr;
  EXPECT_EQ(GetMode(InHand(), SelectionInHand()), 'A');
}

TEST_F(TrxWriting, PeriodsWithoutThePlanFlagAreReportedAndWritten) {
  WriteTransaction(TransactionsInHand(), "RP1", 2, "RL", "RL", false, 1.0, 3, 20150331);
  EXPECT_NE(Errors().find("WL10       Periods:3"), std::string::npos) << Errors();
  EXPECT_EQ(InHand().PolicyErrorLevel, 3);
  EXPECT_EQ(N7TX.X9.Policy.CountX2, 1);  // the transaction is still begun
  EXPECT_EQ(Riders(), "");               // and stops at the error level
  InHand().PolicyErrorLevel = 0;
  TransactionsInHand().PlanAllowsSeveralPeriods = true;
  WriteTransaction(TransactionsInHand(), "RP1", 2, "RL", "RL", false, 1.0, 3, 20150331);
  EXPECT_EQ(InHand().PolicyErrorLevel, 0);
  EXPECT_EQ(Riders(), "01");
}

TEST_F(TrxWriting, WithTheTraceOffNoTraceTextIsMadeAndTheRecordsAreTheSame) {
  // The same transaction with the trace on and off: the same records and
  // coverage steps; with the trace off neither a trace line nor its text.
  struct tCase {
    bool traced;
    std::string text;
  };
  for (const tCase& c : std::vector<tCase>{{true, "RP1 TrxCode:TR/RL 31"}, {false, ""}, {true, "RP1 TrxCode:TR/RL 31"}}) {
    SCOPED_TRACE(c.traced);
    TraceObject.IsEnabled = c.traced;
    const std::string before = Trace();
    const int64_t x2 = N7TX.X9.Policy.CountX2;
    g_calls.clear();
    WriteTransaction(TransactionsInHand(), "RP1", 2, "RL", "TR", false, 1.0, 1, 20150331);
    EXPECT_EQ(TransactionsInHand().TrxTrace, c.text);
    EXPECT_EQ(Trace().find("TrxCode:", before.size()) != std::string::npos, c.traced) << Trace();
    EXPECT_EQ(N7TX.X9.Policy.CountX2, x2 + 1);
    EXPECT_EQ(Riders(), "01");
  }
  TraceObject.IsEnabled = true;
}

TEST_F(TrxWriting, PolicyViewLoadedAgainKeepsNothingOfTheLastOne) {
  // A view left with more insureds and with values set after its last load
  // (as the insured fill sets them): each insured starts anew, the extra
  // ones go.
  tTXPolicyView& view = TransactionsInHand().TXBlocks.TXPolicy;
  view.Insureds.assign(3, tTXInsuredView{});
  for (tTXInsuredView& old : view.Insureds) {
    old.Identifier = 9;
    old.PolicyNumber = "AN EARLIER POLICY NUMBER";
    old.NamePrefix = "DR";
    old.FirstName = "A FIRST NAME LONGER THAN THE ROOM";
    old.LastName = "SOMEONE ELSE ENTIRELY";
    old.Text50 = std::string(50, 'T');
    old.JointValue1 = 5;
    old.Group = {7, 7, 7};
    old.Sex = 'F';
    old.FoundInFile = 0;
  }
  PO.Head->Values.Name.FirstName = "ANN";
  PO.Head->Values.Name.LastName = "ROE";
  PO.Head->Values.SexCode = 'M';
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    LoadTXPolicyView(view);
    ASSERT_EQ(view.Insureds.size(), 1u);
    const tTXInsuredView& ins = view.Insureds[0];
    const tTXInsuredView fresh;
    EXPECT_EQ(ins.PolicyNumber, "POL1");
    EXPECT_EQ(ins.FirstName, "ANN");
    EXPECT_EQ(ins.LastName, "ROE");
    EXPECT_EQ(ins.MiddleName, "");
    EXPECT_EQ(ins.Sex, 'M');
    EXPECT_EQ(ins.Identifier, fresh.Identifier);
    EXPECT_EQ(ins.NamePrefix, fresh.NamePrefix);
    EXPECT_EQ(ins.Text50, fresh.Text50);
    EXPECT_EQ(ins.JointValue1, fresh.JointValue1);
    EXPECT_TRUE(ins.Group == fresh.Group);
    EXPECT_EQ(ins.FoundInFile, 1);
    view.Insureds[0].NamePrefix = "MR";  // set again before the second load
  }
}

TEST_F(TrxWriting, TraceTextIsCutAtTwentyCharacters) {
  struct tCase {
    std::string name;
    uint8_t reversal;
    std::string expected;
  };
  const std::vector<tCase> cases = {
      {"RP1", 0, "RP1 TrxCode:TR/RL 31"},
      {"RP1", 1, "RP1 TrxCode:TR/RL 31"},  // " Reversal" falls beyond the 20
      {"", 1, " TrxCode:TR/RL 31-Ma"},
      {"CH.UndoRecaptureAndMore", 0, "CH.UndoRecaptureAndM"},
      {"CH.UndoRecaptureAnd", 1, "CH.UndoRecaptureAnd "},
      {"AP2a", 0, "AP2a TrxCode:TR/RL 3"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReversalMode = c.reversal;
    WriteTransaction(TransactionsInHand(), c.name, 2, "RL", "TR", false, 1.0, 1, 20150331);
    EXPECT_EQ(TransactionsInHand().TrxTrace, c.expected);
    EXPECT_LE(TransactionsInHand().TrxTrace.size(), 20u);
    EXPECT_NE(Trace().find(c.expected), std::string::npos);
  }
  ReversalMode = 0;
}

TEST_F(TrxWriting, KeepRiderWritesTheCurrentCoverageOnly) {
  InHand().Rider = &rider;
  RI.Current = &riderRI;
  WriteTransaction(TransactionsInHand(), "CH1", 3, "CC", "CH", true, 1.0, 1, 20150401);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].rider, 1);
  EXPECT_TRUE(g_calls[0].keep);
  EXPECT_EQ(g_calls[0].code, "CC");
  EXPECT_EQ(g_calls[0].reason, "CH");
  EXPECT_EQ(g_calls[0].year, 3);
  EXPECT_EQ(g_calls[0].date, 20150401);
  EXPECT_EQ(InHand().Rider, &rider);  // the cursor was not moved to the base

  g_calls.clear();
  InHand().Rider = &rider;
  WriteTransaction(TransactionsInHand(), "RP1", 3, "RL", "RL", false, 1.0, 1, 20150401);
  EXPECT_EQ(Riders(), "01");
  EXPECT_EQ(InHand().Rider, &base);
  // Afterwards the first coverage and its in-force cession are current.
  EXPECT_EQ(RI.Current, &baseRI);
  EXPECT_EQ(RE.Current, &baseRE);
}

// The coverage step writes each cession of the coverage from its own record,
// the first one too (loaded once, for the paid-to test, and written from
// there); a first cession of another coverage number is passed over. A
// treaty the file does not hold stops the coverage at the cession written,
// whose key the message names.
TEST_F(TrxWriting, TheCoverageStepWritesTheFirstCessionOfItsNumberFromItsOwnRecord) {
  struct tCase {
    std::string name;
    uint8_t firstRider;
    std::string written, passed;
  };
  const std::vector<tCase> cases = {
      {"the first cession is of the coverage", 0, "T8XX00001", "T9YY00002"},
      {"the first cession is of another coverage", 9, "T9YY00002", "T8XX00001"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    Policy('A', "T8XX00001");
    baseRE.Values.CedingCompanyCode = "XX";
    baseRE.Values.Key.RiderNumber = c.firstRider;
    tRENode second;
    second.Values.CedingCompanyCode = "YY";
    second.Values.TreatyKey = "T9YY00002";
    second.Values.Status[0] = 1;
    baseRE.Next = &second;
    base.TrailerAmounts[2].Flag2 = 1;  // a premium override: no direct premiums priced
    // The working record holds another cession before the step.
    RE.Working = tRENode{};
    RE.Working.Values.TreatyKey = "T0WW00009";
    InHand().PolicyErrorLevel = 0;
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$TRX.ERR", true));
    WriteRider(Engine.Run, InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
               RunInputs(), 3, &base, "RL", "RL", false, 20150401);
    const std::string errors = Errors();
    EXPECT_NE(errors.find("TY=[" + c.written + "]"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(c.passed), std::string::npos) << errors;
    EXPECT_EQ(errors.find("T0WW00009"), std::string::npos) << errors;
    EXPECT_EQ(InHand().PolicyErrorLevel, 3);
    EXPECT_EQ(RE.Current, c.firstRider == 0 ? &baseRE : &second);
    baseRE.Next = nullptr;
    RE.Current = nullptr;
  }
  InHand().PolicyErrorLevel = 0;
}

TEST_F(TrxWriting, ExpiredPolicyTakesReinstatementNewBusinessOrExtractTermination) {
  struct tCase {
    std::string code;
    uint8_t extractStatus;
    bool written;
  };
  const std::vector<tCase> cases = {
      {"RL", 1, false}, {"CC", 1, false}, {"RS", 1, true}, {"NB", 1, true}, {"RL", 88, true}, {"CC", 89, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.code + " " + std::to_string(c.extractStatus));
    PO.Working.Values.Status[0] = 4;  // expired
    Xtr.V.StatusRecord[0] = c.extractStatus;
    g_calls.clear();
    N7TX.X9.Policy.CountX2 = 0;
    WriteTransaction(TransactionsInHand(), "RP1", 5, c.code, "RL", false, 1.0, 1, 20150331);
    EXPECT_EQ(N7TX.X9.Policy.CountX2, c.written ? 1 : 0);
    EXPECT_EQ(Riders(), c.written ? "01" : "");
  }
}

TEST_F(TrxWriting, StepsAfterTheCoverages) {
  struct tCase {
    std::string code;
    uint8_t reversal;
    std::string lastReinsurer;
    std::string next;
    uint8_t flag13;
  };
  const std::vector<tCase> cases = {
      {"RL", 0, "**", "XX", 0}, {"RL", 1, "..", "XX", 0}, {"PC", 0, "..", "RL", 1}, {"PC", 1, "..", "XX", 0},
      {"ON", 0, "..", "CC", 0}, {"BT", 0, "..", "CC", 0}, {"CC", 0, "..", "XX", 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.code + std::to_string(c.reversal));
    InHand().LastTrx = tLastTrx{};
    InHand().NextTrxCode = "XX";
    InHand().ChangeFlags = tChangeFlags{};
    ReversalMode = c.reversal;
    InHand().TrxSwitches = {1, 1, 1};
    InHand().ShareListText = "AAN-T1      RL;";
    InHand().PolicyState.ReversalSeen = InHand().PolicyState.RegularAfterReversal = 0;
    WriteTransaction(TransactionsInHand(), "RP1", 4, c.code, "CH", false, 1.0, 1, 20150331);
    EXPECT_EQ(InHand().LastTrx.Reinsurer, c.lastReinsurer);
    EXPECT_EQ(TransactionsInHand().PriorTrx.Reinsurer, c.lastReinsurer);
    EXPECT_EQ(InHand().ShareListText, "");
    EXPECT_EQ(InHand().NextTrxCode, c.next);
    EXPECT_EQ(InHand().ChangeFlags.Flags[13], c.flag13);
    EXPECT_EQ(InHand().PolicyState.ReversalSeen, c.reversal);
    if (c.lastReinsurer != "**") {
      EXPECT_EQ(InHand().TrxSwitches[2], 0);
    }
  }
  ReversalMode = 0;
  // The in-force amounts of the base coverage come from its RI record.
  EXPECT_EQ(base.InforceAmtAtRisk, 90000);
  EXPECT_EQ(base.InforceFace, 100000);
}

TEST_F(TrxWriting, EachTransactionMovesTheInnerCheckpointOnly) {
  const tTXCheckpoint start = N7TX.PolicyStart, policy = N7TX.PolicyCheckpoint;
  WriteTransaction(TransactionsInHand(), "RP1", 2, "RL", "RL", false, 1.0, 1, 20150331);
  const int64_t second = N7TX.DataFile->Position();
  WriteTransaction(TransactionsInHand(), "RP2", 3, "RL", "RL", false, 1.0, 1, 20160331);
  EXPECT_EQ(N7TX.SecondCheckpoint.DataRecord, second);
  EXPECT_EQ(N7TX.PolicyStart.DataRecord, start.DataRecord);
  EXPECT_EQ(N7TX.PolicyCheckpoint.DataRecord, policy.DataRecord);
  EXPECT_EQ(N7TX.X9.Policy.CountX2, 2);
  // A discarded policy leaves nothing of either transaction.
  ASSERT_TRUE(N7TX.RollBackPolicy(N7TX.PolicyCheckpoint));
  EXPECT_EQ(N7TX.DataFile->Position(), start.DataRecord);
}

TEST_F(TrxWriting, OneKeyRecordPerParticipationEntry) {
  // Base: AA/T1 and BB/T5; rider: AA/T1 again and a cession without a
  // reinsurer code. The list holds two entries, so two key records.
  tRENode second, third, blank;
  second.Values.CedingCompanyCode = "BB";
  second.Values.TreatyKey = "T5BB00001";
  second.Values.Status[0] = 1;
  baseRE.Next = &second;
  third.Values.CedingCompanyCode = "AA";
  third.Values.TreatyKey = "T1AA00001";
  third.Values.Status[0] = 1;
  blank.Values.CedingCompanyCode = "  ";
  blank.Values.TreatyKey = "T7CC00001";
  blank.Values.Status[0] = 1;
  riderRI.Cessions = &third;
  third.Next = &blank;
  InstallCoverageStep(TransactionsInHand(), WriteCoverageShares);
  N7TX.X9.KeyRecords = 0;
  WriteTransaction(TransactionsInHand(), "RL1", 6, "RL", "RL", false, 1.0, 1, 20150331);
  EXPECT_EQ(Riders(), "01");
  EXPECT_EQ(N7TX.X9.Policy.CountX2, 1);
  EXPECT_EQ(N7TX.X9.Policy.CountX3, 2);
  EXPECT_EQ(N7TX.X9.Policy.CountX4, 4);
  EXPECT_EQ(N7TX.X9.KeyRecords, 2);
  EXPECT_EQ(InHand().LastTrx.Code, "RL");
  EXPECT_EQ(TransactionsInHand().PriorTrx.Code, "RL");
  EXPECT_EQ(InHand().LastTrx.TreatyKey, "T7CC00001");
  EXPECT_EQ(InHand().LastTrx.Reinsurer, "**");  // a renewal makes the next cession count as different
}

// The waiver flag is the insured's own: a policy in its waiver duration has
// its shares written as "WP" at no share, and the next policy of the run,
// not in waiver, gets its own "RL" shares.
TEST_F(TrxWriting, TheWaiverFlagStaysWithItsPolicy) {
  InstallCoverageStep(TransactionsInHand(), WriteCoverageShares);
  InHand().CessionPremiums.Pieces.fill(10);
  PO.Working.Values.Status[0] = 29;  // waiver
  WriteTransaction(TransactionsInHand(), "RL1", 6, "RL", "RL", false, 1.0, 1, 20150331);
  EXPECT_EQ(N7TX.X4.V.TransactionCode, "WP");
  EXPECT_EQ(N7TX.X4.V.Amount[1], 0);
  EXPECT_EQ(PO.Working.Values.WaiverFlag, 1);
  EXPECT_NE(Errors().find("1027"), std::string::npos) << Errors();

  Policy('A', "T1AA00001");  // the next policy, in force, read with its flag clear
  WriteTransaction(TransactionsInHand(), "RL1", 6, "RL", "RL", false, 1.0, 1, 20150331);
  EXPECT_EQ(N7TX.X4.V.TransactionCode, "RL");
  EXPECT_NE(N7TX.X4.V.Amount[1], 0);
  EXPECT_EQ(PO.Working.Values.WaiverFlag, 0);
}

TEST_F(TrxWriting, PendingNoteIsReportedAtLevelTwo) {
  TransactionsInHand().PendingPolicyNote = "Face raised";
  InHand().RenewalFlag = 1;
  WriteTransaction(TransactionsInHand(), "RP1", 7, "RL", "RL", false, 1.0, 1, 20150331);
  EXPECT_NE(Errors().find("Dur:7 Face raised"), std::string::npos) << Errors();
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
  EXPECT_EQ(InHand().RenewalFlag, 0);
}

TEST_F(TrxWriting, TransactionInHand) {
  tRiderRecord other;
  InHand().Rider = &other;
  InHand().CurrentTrx.Amount1 = 5;
  InHand().MissingTrailerValues = true;
  SetCurrentTrx(InHand(), TransactionsInHand(), "CHX", "P", 17);
  EXPECT_EQ(InHand().CurrentTrx.TransactionCode, "P ");
  EXPECT_EQ(InHand().CurrentTrxCode, "P ");
  EXPECT_EQ(InHand().CurrentTrx.Reason, "CH");
  EXPECT_EQ(InHand().CurrentTrx.PolicyYear, 17);
  EXPECT_EQ(InHand().CurrentTrx.Amount1, 0);
  EXPECT_FALSE(InHand().MissingTrailerValues);
  IdentifyAllReinsurers(InHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), "RL");
  ASSERT_NE(InHand().RP0, nullptr);
  InHand().Rider = &base;
  EndTransaction(InHand(), TransactionsInHand(), AllocationInHand());
  EXPECT_EQ(InHand().Rider, &other);
  EXPECT_EQ(InHand().RP0, nullptr);

  // Negation, and a value without a negative.
  InHand().CurrentTrx.Amount1 = 100;
  InHand().CurrentTrx.Amount2 = -40;
  InHand().CurrentTrx.Amount3 = 7;
  InHand().CurrentTrx.Face = 9;
  NegateTrxAmounts(InHand());
  EXPECT_EQ(InHand().CurrentTrx.Amount1, -100);
  EXPECT_EQ(InHand().CurrentTrx.Amount2, 40);
  EXPECT_EQ(InHand().CurrentTrx.Amount3, -7);
  EXPECT_EQ(InHand().CurrentTrx.Face, 9);
  InHand().CurrentTrx.Amount2 = INT32_MIN;
  EXPECT_THROW(NegateTrxAmounts(InHand()), tEngineRangeError);

  // The last cession written.
  RE.Working = baseRE;
  POPlanCode(PO.Working.Values) = "WLX20";
  InHand().StartKeySuffix = "001";
  InHand().CurrentTrx.Reason = "TR";
  ReversalMode = 1;
  SaveLastTransaction(InHand());
  ReversalMode = 0;
  EXPECT_EQ(InHand().LastTrx.Reinsurer, "AA");
  EXPECT_EQ(InHand().LastTrx.TreatyKey, "T1AA00001");
  EXPECT_EQ(InHand().LastTrx.PlanCode, "WLX");
  EXPECT_EQ(InHand().LastTrx.KeySuffix, "001");
  EXPECT_EQ(InHand().LastTrx.Reason, "TR");
  EXPECT_EQ(InHand().LastTrx.Reversal, 1);
}

TEST_F(TrxWriting, NullTransactionWithoutMarkedCoveragesWritesOnlyX2) {
  WriteNullTransaction(TransactionsInHand(), &base, 2, "AF", "CH", 0, true);
  EXPECT_EQ(N7TX.X9.Policy.CountX2, 1);
  EXPECT_EQ(N7TX.X9.Policy.CountX3, 0);
  EXPECT_DOUBLE_EQ(PricingInHand().TrxFactors.ShareFactor, 1.0);
  EXPECT_DOUBLE_EQ(PricingInHand().TrxFactors.ModeFactor, 0.0);
  EXPECT_EQ(InHand().RP0, nullptr);
}

TEST_F(TrxWriting, SingleTransactionWithoutCessionReports9992) {
  baseRI.Cessions = nullptr;
  riderRI.Cessions = nullptr;
  WriteSingleTransaction(TransactionsInHand(), 4, "NT", "TR", 1000, true, false, false);
  EXPECT_NE(Errors().find("vtre01px.3173::Dur:  4:NT:TR"), std::string::npos) << Errors();
  EXPECT_EQ(InHand().PolicyErrorLevel, 3);
  EXPECT_EQ(N7TX.X9.Policy.CountX4, 0);
}

}  // namespace trxtest

namespace trxprobe {

const char* const kBook = R"({"extract": "BOOK.XTR", "records": [
 {"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "300000", "CASHVALUE": "29900000",
  "AGEXISSUE": "40", "PLAN": "BASE"}
]})";

const char* const kInforce = R"(plan BASE min=18 max=70 years=99
policy P000000050 0 mask=1
coverage 0 BASE face=300000 aar=299000
cession AB amount=100000 aar=99000 number=C-77
cession R1 amount=100000 aar=100000 number=C-77
coverage 1 ADB face=200000
cession R1 amount=200000 number=C-77
)";

class WriteTrxProbe : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  vttest::RunResult Probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {vttest::BinPath("vtreprobe")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vttest::Run(argv);
  }
};

// Policy year 121 writes nothing of the policy: message 310, the policy
// rolled back, a database of its header and closing record only.
TEST_F(WriteTrxProbe, YearBeyondTheLimitWritesNothingOfThePolicy) {
  vttest::WriteFile(dir / "book.json", kBook);
  vttest::RunResult r = vttest::Run(
      {vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "json", dir / "book.json", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  vttest::WriteFile(dir / "inforce.txt", kInforce);
  r = Probe({"put", dir / "inforce.txt", "--out", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string inforce = vttest::ReadFile(dir / "RE") + vttest::ReadFile(dir / "RI");
  r = Probe({"write-trx", dir.path(), "--extract", dir / "BOOK.XTR", "--name", "RL1", "--code", "RL", "--year",
             "121", "--date", "20300316"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("0310 RL1:Dur:121; YrsSinceUW:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  rolled back, level 3\n  X2 0 X3 0 X4 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("database N7TX0330.VTX"), std::string::npos) << r.out;
  EXPECT_EQ(vttest::ReadFile(dir / "RE") + vttest::ReadFile(dir / "RI"), inforce);
  r = vttest::Run({vttest::BinPath("vttxdump"), dir / "N7TX0330.VTX"});
  EXPECT_EQ(r.out.find("X2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("X9"), std::string::npos) << r.out;
}


const char* const kRenewalBook = R"({"extract": "BOOK.XTR", "records": [
 {"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "300000", "CASHVALUE": "29900000",
  "AGEXISSUE": "40", "PLAN": "BASE"},
 {"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "200000", "CASHVALUE": "0",
  "AGEXISSUE": "40", "PLAN": "ADB"}
]})";

const char* const kRenewalInforce = R"(plan BASE min=18 max=70 years=99
plan ADB min=0 max=99 years=99
policy P000000050 0 mask=1
coverage 0 BASE face=300000 aar=299000
cession AB amount=100000 aar=99000 number=C-77 treaty=RNW01AB01
cession R1 amount=100000 aar=100000 number=C-77 treaty=RNW02R101
coverage 1 ADB face=200000 aar=200000
cession R1 amount=200000 aar=200000 number=C-77 treaty=RNW02R101
)";

const char* const kRenewalTreaties = R"({"treaties": [
 {"key": "RNW01AB01", "name": "YRT-AB", "reinsurer": "AB", "capacity": [[0, 1]], "max_auto": 9999999},
 {"key": "RNW02R101", "name": "YRT-R1", "reinsurer": "R1", "capacity": [[0, 1]], "max_auto": 9999999}
]})";

// A renewal of an in-force base coverage with two cessions and an ADB rider
// with one, written through the real coverage and cession steps: X2, the
// base's X3 with an X4/X5 pair per cession, the rider's X3 and its pair, one
// key record per cession, and the closing X9; the whole dump against the
// reviewed golden.
TEST_F(WriteTrxProbe, RenewalOfABaseAndAnADBRiderMatchesTheGolden) {
  vttest::WriteFile(dir / "book.json", kRenewalBook);
  vttest::RunResult r = vttest::Run(
      {vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "json", dir / "book.json", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  vttest::WriteFile(dir / "treaties.json", kRenewalTreaties);
  r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "treaties", dir / "treaties.json",
                   dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = vttest::Run({vttest::BinPath("vtrefdump"), "make", dir.path(), dir / "ty.ops"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  vttest::WriteFile(dir / "inforce.txt", kRenewalInforce);
  r = Probe({"put", dir / "inforce.txt", "--out", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Probe({"write-trx", dir.path(), "--extract", dir / "BOOK.XTR", "--name", "RL1", "--code", "RL", "--year", "3",
             "--date", "20120316"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("  written, level 2\n  X2 1 X3 2 X4 3\n"), std::string::npos) << r.out;
  r = vttest::Run({vttest::BinPath("vttxdump"), dir / "N7TX0312.VTX", "--keys", dir / "T$TX.Key"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The folder differs from run to run; the dump names the files only.
  std::vector<std::string> kinds;
  for (size_t at = r.out.find("\nrecord "); at != std::string::npos; at = r.out.find("\nrecord ", at + 1)) {
    const size_t space = r.out.find(' ', at + 8);
    kinds.push_back(r.out.substr(space + 1, 2));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"X1", "X2", "X3", "X4", "X5", "X4", "X5", "X3", "X4", "X5", "X9"}));
  const std::string golden = vttest::SourcePath("tests/data/writetrx/renewal_base_adb.txdump");
  if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(golden, r.out);
  ASSERT_TRUE(vttest::Exists(golden)) << golden;
  EXPECT_EQ(r.out, vttest::ReadFile(golden));
}

}  // namespace trxprobe

namespace trxchecks {

// The outcome of a conversion: its value, or the text of what it threw.
template <class F>
std::string Outcome(F convert) {
  try {
    return std::to_string(static_cast<int64_t>(convert()));
  } catch (const std::exception& e) {
    return std::string("threw: ") + e.what();
  }
}

TEST(TrxWritingChecks, ByteAndInt32OfTheStepsAreTheCheckedConversions) {
  // The writer's own checks against the engine's conversions, at the ends
  // of the ranges and beyond: the same value, or the same failure.
  const int64_t i32min = std::numeric_limits<int32_t>::min(), i32max = std::numeric_limits<int32_t>::max();
  for (int64_t v : {int64_t{-300}, int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{120}, int64_t{254}, int64_t{255},
                    int64_t{256}, int64_t{1000}, i32min - 1, i32min, i32max, i32max + 1,
                    std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Outcome([&] { return ByteOrFail(v, "the policy year"); }),
              Outcome([&] { return ToByte(v, "the policy year"); }));
    EXPECT_EQ(Outcome([&] { return Int32OrFail(v, "the extract's cash value"); }),
              Outcome([&] { return ToInt32(v, "the extract's cash value"); }));
  }
}

TEST(TrxWritingChecks, TransactionCodeIsCopiedToTheCodeInHand) {
  // The code in hand takes the transaction's two characters, whatever it
  // held before.
  for (const std::string& code : {std::string("NB"), std::string("N"), std::string(""), std::string("RLX")})
    for (const std::string& before : {std::string(""), std::string("XY"), std::string("LONGER TEXT")}) {
      SCOPED_TRACE(code + "/" + before);
      tPolicyInHand p;
      p.CurrentTrxCode = before;
      SetTrxCode(p, code);
      EXPECT_EQ(p.CurrentTrx.TransactionCode, (code + "  ").substr(0, 2));
      EXPECT_EQ(p.CurrentTrxCode, p.CurrentTrx.TransactionCode);
    }
}

}  // namespace trxchecks
