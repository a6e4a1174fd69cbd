// The ceded amount at risk: the two band reductions of the ceded-pointer
// list, the treaty methods, the constant-retention layers and the change in
// amount at risk a transaction carries.
#include "reinsurance/amountatrisk.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "engine_fixture.h"
#include "files/companysetup.h"
#include "files/rirelist.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerlookup.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

using RiskBands = std::array<int32_t, 5>;

// Counts of the two writer callbacks. They stand outside the fixture because the lambdas that
// raise them capture nothing; SetUp sets both back to zero.
int g_riskRewrites = 0;
int g_riskSaves = 0;

// Puts the engine's shared state into a known position before each test: a base coverage and a
// rider of face 1000 with 800 at risk, a working coverage and cession, and one treaty in hand.
// That state points into members of this class, so TearDown clears the pointers before the members
// go away.
class CessionAtRisk : public ::testing::Test, public enginetest::tFreshRun {
 public:
  vttest::TempDir dir;
  tRiderRecord base;
  tRiderRecord rider;
  tTreatyImage treaty;
  // These vectors own the nodes, while the engine's lists link them by plain pointer. Holding each
  // node through unique_ptr keeps its address fixed when a vector grows. Before a vector is
  // cleared, the list head that leads to its nodes has to be reset.
  std::vector<std::unique_ptr<tCededPointerRecord>> nodes;
  std::vector<std::unique_ptr<tRPRecord>> rps;
  tRINode coverageNode;
  std::vector<std::unique_ptr<tRENode>> cessions;

  void SetUp() override {
    CompanySetUp.CedingCompanyCode = "ZZ";
    CompanySetUp.AdditionalCedingCompanies = "";
    CompanySetUp.ReinsurerCode = "  ";
    base = tRiderRecord{};
    base.Face = 1000;
    base.AmtAtRisk = 800;
    rider = tRiderRecord{};
    rider.RiderNumber = 1;
    rider.Face = 1000;
    rider.AmtAtRisk = 800;
    base.Next = &rider;
    InHand().BasePolicy = InHand().Rider = &base;
    RI.Working = tRINode{};
    RI.Head = RI.Current = nullptr;
    RE.Working = tRENode{};
    RE.Current = nullptr;
    RE.Working.Values.CedingCompanyCode = "AA";
    RE.Working.Values.TreatyKey = "ABC01AA01";
    RE.Working.KeyText = "POL1      0001";
    RIFace(RI.Working.Values) = 1000;
    RIAmountAtRisk(RI.Working.Values) = 800;
    treaty = tTreatyImage{};
    // The name is stored padded with blanks to ten characters; participation entries are compared
    // with it at that width.
    treaty.SetPrefixedText(kTYImageName, "TREATY A", 10);
    InHand().TreatyInHand = &treaty;
    InHand().AR = nullptr;
    InHand().RP0 = nullptr;
    InHand().OriginalREList = nullptr;
    InHand().OffsetsPending = 0;
    InHand().SameDateReversal = 0;
    InHand().ReversedToIssue.clear();
    ReversalMode = 0;
    ChangeMask = 0;
    InHand().ChangeFlags = tChangeFlags{};
    InHand().PolicyState = tPolicyState{};
    InHand().TrxSwitches = {};
    InHand().RenewalFlag = 0;
    InHand().ChangeDate = 0;
    ProcessingDate = 20240101;
    InHand().CurrentTrx = tCurrentTrx{};
    InHand().CurrentTrxCode = "RL";
    PricingInHand().Trailer.Found = {};
    AllocationInHand().RiskInputs = tRiskInputs{};
    AllocationInHand().RiskOffsetAmount = 0;
    g_riskRewrites = g_riskSaves = 0;
    // The writers are replaced by counters, so a test can tell how often a cession or coverage
    // would be written without any file behind it.
    AllocationInHand().RiskWriters.RewriteCession = [] { ++g_riskRewrites; };
    AllocationInHand().RiskWriters.SaveCoverage = [] { ++g_riskSaves; };
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$AAR.ERR", true));
  }
  void TearDown() override {
    ErrorObject.Close();
    ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
    // Takes the counting writers out again, so that they do not stay behind for whatever runs
    // next.
    ResetRiskWriters(a);
    AllocationInHand().RiskInputs = tRiskInputs{};  // the extract reductions the tests set
    InHand().BasePolicy = InHand().Rider = nullptr;
    InHand().TreatyInHand = nullptr;
    InHand().AR = nullptr;
    InHand().RP0 = nullptr;
    RI.Head = RI.Current = nullptr;
    RE.Current = nullptr;
    ReversalMode = 0;
    ChangeMask = 0;
  }

  // Sets the three treaty terms the calculation reads: the method, the retention kind that picks
  // the reduction under method 1, and the letter that asks for rewriting after a recomputation.
  // Other bytes of the image stay as they are.
  void Terms(uint8_t method, uint8_t kind = 0, char recompute = ' ') {
    treaty.Bytes[kTYImageRiskMethod] = method;
    treaty.Bytes[kTYImageRetentionKind] = kind;
    treaty.Bytes[kTYImageRecomputeLetter] = static_cast<uint8_t>(recompute);
  }
  // Appends a ceded-pointer node.
  tCededPointerRecord* Node(const std::string& key, const RiskBands& bands) {
    auto n = std::make_unique<tCededPointerRecord>();
    for (size_t i = 0; i < 9; ++i) n->TreatyKey[i] = i < key.size() ? key[i] : ' ';
    for (size_t b = 0; b < 5; ++b) n->BandAmount[b] = bands[b];
    // Walking the address of the link instead of the node lets an empty list and a filled one be
    // handled alike: the new node goes wherever the first null link is.
    tCededPointerRecord** link = &InHand().AR;
    while (*link) link = &(*link)->Next;
    *link = n.get();
    nodes.push_back(std::move(n));
    return *link;
  }
  static RiskBands BandsOf(const tCededPointerRecord* n) {
    RiskBands b{};
    for (size_t i = 0; i < 5; ++i) b[i] = n->BandAmount[i];
    return b;
  }
  // Appends a participation entry.
  tRPRecord* RP(const std::string& reinsurer, const std::string& key, const std::string& name, uint8_t riderNo,
                uint8_t rule) {
    auto n = std::make_unique<tRPRecord>();
    // Both code fields get the same text, so an entry made here matches whichever of them is
    // looked at.
    n->Reinsurer = n->Participation = reinsurer;
    n->TreatyKey = key;
    n->TreatyName = name;
    n->Rider = riderNo;
    n->TreatyRule = rule;
    tRPRecord** link = &InHand().RP0;
    while (*link) link = &(*link)->Next;
    *link = n.get();
    rps.push_back(std::move(n));
    return *link;
  }
  // A cession of the current coverage with a fixed ceded amount.
  tRENode* Cession(const std::string& reinsurer, int64_t ceded, int32_t aar = 0, uint8_t number = 0) {
    auto n = std::make_unique<tRENode>();
    n->Values.CedingCompanyCode = reinsurer;
    n->Values.CededAmount = ceded;
    n->Values.Key.CessionNumber = number;
    REAmountAtRisk(n->Values) = aar;
    tRENode** link = &coverageNode.Cessions;
    while (*link) link = &(*link)->Next;
    *link = n.get();
    cessions.push_back(std::move(n));
    // Makes this coverage the current one, because the layers of constant retention are summed
    // over the current coverage's cessions.
    RI.Current = &coverageNode;
    return *link;
  }
  void Working(const std::string& reinsurer, int64_t ceded) {
    RE.Working.Values.CedingCompanyCode = reinsurer;
    // Turning the ratio switch off makes the ceded amount count as a fixed amount. Left on from an
    // earlier step, the ratio would be applied to the coverage's face instead.
    RE.Working.Values.RatioSwitch = 0;
    RE.Working.Values.CededAmount = ceded;
  }
  std::string Errors() {
    // The messages have to be flushed before the file is read, or the last ones could be missing
    // from the text.
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "t$AAR.ERR");
  }
};

// ---- Top-down reduction ------------------------------------------------------------------

TEST_F(CessionAtRisk, LowestBandsCarryTheTargetAndTheCrossingBandIsCutProRata) {
  struct Case {
    const char* what;
    std::vector<RiskBands> before;
    int32_t target;
    std::vector<RiskBands> after;
  };
  // Bands are filled from the lowest across all nodes. With target 250, band 1 keeps 100, band 2
  // keeps 150 of 200, and the bands above go to zero. With two nodes band 1 uses 100 of 150, so
  // the 50 left is shared over a band total of 200 and each 100 becomes 25. A cut of one half
  // turns 3 into 2 and 1 into 0, as halves go to the even number.
  const std::vector<Case> cases = {
      {"crossing band 2", {{100, 200, 300, 400, 500}}, 250, {{100, 150, 0, 0, 0}}},
      {"band 2 reached exactly", {{100, 200, 300, 400, 500}}, 300, {{100, 200, 0, 0, 0}}},
      {"target 0", {{100, 200, 300, 400, 500}}, 0, {{0, 0, 0, 0, 0}}},
      {"target below 0", {{100, 200, 300, 400, 500}}, -5, {{0, 0, 0, 0, 0}}},
      {"two nodes share the cut", {{60, 100, 7, 0, 0}, {40, 100, 9, 0, 0}}, 150, {{60, 25, 0, 0, 0}, {40, 25, 0, 0, 0}}},
      {"halves round to even", {{3, 0, 0, 0, 0}, {1, 0, 0, 0, 0}}, 2, {{2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
      {"empty crossing band", {{0, 0, 0, 0, 0}}, 0, {{0, 0, 0, 0, 0}}},
      {"all bands below the target", {{100, 200, 300, 400, 500}}, 2000, {{100, 200, 300, 400, 500}}},
  };
  for (const Case& c : cases) {
    // The list head is cleared before the nodes are freed, so it does not point at nodes that no
    // longer exist.
    InHand().AR = nullptr;
    nodes.clear();
    for (size_t i = 0; i < c.before.size(); ++i) Node("ABC0" + std::to_string(i) + "AA01", c.before[i]);
    // The flag says that the bands still have to be reduced. The reduction must lower it, or a
    // later cession of the same coverage would cut the bands again.
    InHand().OffsetsPending = 1;
    ComputeRiskOffsets(p, c.target);
    EXPECT_EQ(InHand().OffsetsPending, 0) << c.what;
    size_t i = 0;
    for (const tCededPointerRecord* n = InHand().AR; n; n = n->Next, ++i)
      EXPECT_EQ(BandsOf(n), c.after[i]) << c.what << " node " << i;
  }
}

TEST_F(CessionAtRisk, CompanyRetentionStaysWholeAndReinsurersLoseFromBandFiveDown) {
  struct Case {
    const char* what;
    int32_t atRisk;
    std::vector<std::pair<std::string, RiskBands>> before;
    std::vector<RiskBands> after;
  };
  // The company's bands are filled first from the amount at risk, and the reinsurers share what is
  // left. In the first case 500 - 200 leaves 300 of the 600 ceded, so 300 comes off: band 5 loses
  // its 100 and band 4 its 200. With two reinsurers 200 remains of 400, so each gives up half of
  // its own total. An amount at risk above everything placed raises no band.
  const std::vector<Case> cases = {
      {"reinsurer cut from the top",
       500,
       {{"ABC01ZZ01", {100, 100, 0, 0, 0}}, {"ABC02AA01", {0, 0, 300, 200, 100}}},
       {{100, 100, 0, 0, 0}, {0, 0, 300, 0, 0}}},
      {"retained band cut to the amount at risk",
       400,
       {{"ABC01ZZ01", {300, 300, 0, 0, 0}}, {"ABC02AA01", {0, 0, 500, 0, 0}}},
       {{300, 100, 0, 0, 0}, {0, 0, 0, 0, 0}}},
      {"two reinsurers by their totals",
       300,
       {{"ABC01ZZ01", {100, 0, 0, 0, 0}}, {"ABC02AA01", {0, 200, 0, 0, 0}}, {"ABC03BB01", {0, 0, 0, 0, 200}}},
       {{100, 0, 0, 0, 0}, {0, 100, 0, 0, 0}, {0, 0, 0, 0, 100}}},
      {"nothing ceded", 50, {{"ABC01ZZ01", {100, 0, 0, 0, 0}}}, {{50, 0, 0, 0, 0}}},
      {"amount at risk above everything placed",
       5000,
       {{"ABC01ZZ01", {100, 0, 0, 0, 0}}, {"ABC02AA01", {0, 200, 0, 0, 0}}},
       {{100, 0, 0, 0, 0}, {0, 200, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    InHand().AR = nullptr;
    nodes.clear();
    for (const auto& [key, bands] : c.before) Node(key, bands);
    base.AmtAtRisk = c.atRisk;
    InHand().OffsetsPending = 1;
    ComputeRiskOffsets_CR(p);
    EXPECT_EQ(InHand().OffsetsPending, 0) << c.what;
    size_t i = 0;
    for (const tCededPointerRecord* n = InHand().AR; n; n = n->Next, ++i)
      EXPECT_EQ(BandsOf(n), c.after[i]) << c.what << " node " << i;
  }
}

TEST_F(CessionAtRisk, TopDownReducesOncePerCoverageAndReadsTheCessionsNode) {
  Terms(1, 0);
  Node("ABC01ZZ01", {100, 200, 300, 400, 500});
  Node("ABC01AA01", {100, 200, 300, 400, 500});
  base.AmtAtRisk = 500;
  InHand().OffsetsPending = 1;
  RE.Working.Values.TreatyKey = "ABC01AA01";
  // Both nodes count together: band 1 holds 200, which leaves 300 of the 500 at risk for the 400
  // in band 2. Each node keeps 150 of its 200 there, and the result is the sum of the bands left
  // in the node with the working cession's key.
  EXPECT_EQ(AmountAtRisk(p, a, pricing, 0, false), 250);  // bands 100 + 150
  EXPECT_EQ(InHand().OffsetsPending, 0);
  base.AmtAtRisk = 100;  // no second reduction until the writer raises the flag again
  EXPECT_EQ(ReduceTopDown(p, a), 250);
  // A key without a node in the list has no bands to add up and gives zero, not an error.
  RE.Working.Values.TreatyKey = "XYZ01AA01";
  EXPECT_EQ(ReduceTopDown(p, a), 0);
  // Company retention picks the other reduction.
  InHand().AR = nullptr;
  nodes.clear();
  Node("ABC01ZZ01", {300, 300, 0, 0, 0});
  Node("ABC01AA01", {0, 0, 500, 0, 0});
  // Kind 1 selects the reduction that keeps the company whole. Its bands 300 and 300 are cut to
  // 300 and 100, so the company's own node carries the full 400 at risk.
  Terms(1, 1);
  base.AmtAtRisk = 400;
  InHand().OffsetsPending = 1;
  RE.Working.Values.TreatyKey = "ABC01ZZ01";
  EXPECT_EQ(AmountAtRisk(p, a, pricing, 0, false), 400);
}

// ---- Methods ---------------------------------------------------------------------------------

TEST_F(CessionAtRisk, MethodsWithoutAList) {
  struct Case {
    const char* what;
    uint8_t method;
    int32_t riderFace, riderAtRisk, riFace, riAtRisk;
    int64_t ceded;
    int32_t expected;
  };
  // Method 2 takes its ratio from the working RI: 600 / 1000 x 500 = 300. Method 0 takes it from
  // the coverage in hand: 800 / 1000 x 250 = 200. Both round halves to even, so 2.5 becomes 2 and
  // 7.5 becomes 8. A coverage face of zero or below cannot be divided by, and method 0 then gives
  // the RI's amount at risk. A method with no rule of its own gives zero.
  const std::vector<Case> cases = {
      {"method 2: the coverage's ratio", 2, 1000, 800, 1000, 600, 500, 300},
      {"method 2: half to even", 2, 1000, 800, 4, 1, 2, 0},
      {"method 0: pro rata", 0, 1000, 800, 1000, 800, 250, 200},
      {"method 0: half down to even", 0, 2, 5, 2, 5, 1, 2},
      {"method 0: half up to even", 0, 2, 5, 2, 5, 3, 8},
      {"method 0: face 0 gives the RI's amount at risk", 0, 0, 800, 1000, 640, 250, 640},
      {"method 0: negative face", 0, -1, 800, 1000, 640, 250, 640},
      {"another method", 7, 1000, 800, 1000, 800, 250, 0},
  };
  for (const Case& c : cases) {
    Terms(c.method);
    rider.Face = c.riderFace;
    rider.AmtAtRisk = c.riderAtRisk;
    // The rider is put in hand because its face and amount at risk are the ones set for each case;
    // the base coverage would still carry 1000 and 800.
    InHand().Rider = &rider;
    RIFace(RI.Working.Values) = c.riFace;
    RIAmountAtRisk(RI.Working.Values) = c.riAtRisk;
    Working("AA", c.ceded);
    EXPECT_EQ(AmountAtRisk(p, a, pricing, 0, false), c.expected) << c.what;
  }
}

TEST_F(CessionAtRisk, RatioCessionAndZeroFaceAndOverflow) {
  Terms(2);
  RE.Working.Values.RatioSwitch = 1;
  RE.Working.Values.CededRatio = 0.25;  // 250 of the RI face 1000
  RIAmountAtRisk(RI.Working.Values) = 600;
  // The ratio is turned into an amount first, 0.25 x 1000 = 250, and then prorated like a fixed
  // amount: 250 x 600 / 1000 = 150.
  EXPECT_EQ(AmountAtRisk(p, a, pricing, 0, false), 150);
  // A zero RI face fails the policy instead of giving an endless value.
  RIFace(RI.Working.Values) = 0;
  EXPECT_THROW(AmountAtRisk(p, a, pricing, 0, false), tEngineRangeError);
  // A result beyond 32 bits.
  Working("AA", INT32_MAX);
  RIFace(RI.Working.Values) = 1;
  RIAmountAtRisk(RI.Working.Values) = 2;
  EXPECT_THROW(AmountAtRisk(p, a, pricing, 0, false), tEngineRangeError);
  // At a ratio of exactly one the result is the largest 32-bit value, which still has to pass. The
  // range check may reject what lies beyond it, not the limit itself.
  RIAmountAtRisk(RI.Working.Values) = 1;
  EXPECT_EQ(AmountAtRisk(p, a, pricing, 0, false), INT32_MAX);
}

TEST_F(CessionAtRisk, MethodZeroKeepsTheStoredValueForACessionPaidAhead) {
  Terms(0);
  Working("AA", 250);
  REAmountAtRisk(RE.Working.Values) = 77;
  RE.Working.Values.Date47 = 20250101;  // after the processing date
  struct Case {
    const char* what;
    bool keep;
    uint8_t faceFlag, notInforce;
    int32_t expected;
  };
  // The stored 77 stands while the cession is paid beyond the processing date. Each of the other
  // cases changes one condition, and the value is then computed anew as 800 / 1000 x 250 = 200.
  for (const Case& c : std::vector<Case>{{"paid ahead", false, 0, 0, 77},
                                         {"the flag given", true, 0, 0, 200},
                                         {"face flag", false, 1, 0, 200},
                                         {"not in force", false, 0, 1, 200}}) {
    // The call stores its result in the cession, so the value has to be put back to 77 before each
    // case.
    REAmountAtRisk(RE.Working.Values) = 77;
    InHand().ChangeFlags.Flags[30] = c.faceFlag;
    InHand().PolicyState.NotInforce = c.notInforce;
    EXPECT_EQ(AmountAtRisk(p, a, pricing, 0, c.keep), c.expected) << c.what;
    EXPECT_EQ(REAmountAtRisk(RE.Working.Values), c.expected) << c.what;  // the result is stored
  }
}

TEST_F(CessionAtRisk, TheHeadsRuleReplacesAnotherMethodWithError114) {
  Terms(0);
  Working("AA", 500);
  RIAmountAtRisk(RI.Working.Values) = 600;
  InHand().CurrentTrx.PolicyYear = 7;
  // The first entry of the participation list is the head, here with rule 2. The cession's own
  // entry follows with rule 0. Since the two differ, the head's rule is used and the message names
  // both keys and the policy year.
  RP("BB", "HEAD01BB1", "HEAD      ", 0, 2);
  RP("AA", "ABC01AA01", "TREATY A  ", 0, 0);
  EXPECT_EQ(AmountAtRisk(p, a, pricing, 0, false), 300);  // method 2 of the head: 600 / 1000 x 500
  EXPECT_NE(Errors().find("AA:ABC01AA01<>HEAD01BB1 dur:7"), std::string::npos) << Errors();

  // The placeholder treaty takes the head's rule without a message.
  ErrorObject.Close();
  // A fresh error file is needed here: the message of the first part would otherwise still be
  // found by the check for its absence.
  ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$AAR.ERR", true));
  RE.Working.Values.TreatyKey = "No TY Key";
  InHand().RP0->Next->TreatyKey = "No TY Key";
  // Without a treaty in hand there is no treaty name to compare, so the entry's name is set to the
  // placeholder text, padded to ten characters.
  InHand().TreatyInHand = nullptr;
  InHand().RP0->Next->TreatyName = "No TY Key ";
  EXPECT_EQ(AmountAtRisk(p, a, pricing, 0, false), 300);
  EXPECT_EQ(Errors().find("<>"), std::string::npos);

  // A cession of another coverage is not found: its own method stands.
  InHand().TreatyInHand = &treaty;
  RE.Working.Values.TreatyKey = "ABC01AA01";
  InHand().RP0->Next->TreatyKey = "ABC01AA01";
  InHand().RP0->Next->TreatyName = "TREATY A";
  // The entry now belongs to rider 1 while the base coverage is in hand, so it no longer counts as
  // the cession's entry and the head's rule is not brought in.
  InHand().RP0->Next->Rider = 1;
  EXPECT_EQ(AmountAtRisk(p, a, pricing, 0, true), 400);  // method 0: 500 / 1000 x 800
}

// ---- Constant retention --------------------------------------------------------------------

TEST_F(CessionAtRisk, TheWorkingCessionsLayerIsDecidedByCodeTheLastMatchWinning) {
  struct Case {
    const char* ceding;
    const char* additional;
    const char* code;
    int layer;
  };
  // Being outside the list is decided on the text of the company code and the additional codes
  // together. "Z;" occurs inside "ZZ;AB" across the separator, so it is not outside, yet it equals
  // no code either and ends with layer 0.
  const std::vector<Case> cases = {
      {"ZZ", "AB", "QQ", 1},  // outside the list
      {"ZZ", "AB", "AB", 2},  // an additional ceding company
      {"ZZ", "AB", "ZZ", 3},  // the company itself
      {"ZZ", "ZZ;AB", "ZZ", 3},  // also additional: the company test comes last
      {"ZZ", "AB", "Z;", 0},  // inside the list text, but none of the three
  };
  for (const Case& c : cases) {
    CompanySetUp.CedingCompanyCode = c.ceding;
    CompanySetUp.AdditionalCedingCompanies = c.additional;
    EXPECT_EQ(RetentionLayerOfCode(c.code), c.layer) << c.code << " in " << c.ceding << ";" << c.additional;
  }
}

TEST_F(CessionAtRisk, ConstantRetentionConsumesTheOffsetLayerByLayer) {
  Terms(1);
  CompanySetUp.AdditionalCedingCompanies = "AB";
  // One cession for each layer: QQ is outside the ceding list and goes first, AB is an additional
  // company, and ZZ is the company itself, reached last.
  Cession("QQ", 400);
  Cession("AB", 200);
  Cession("ZZ", 400);
  InHand().CurrentTrx.Face = 1000;
  struct Case {
    const char* code;
    bool baseCoverage;
    int32_t offset;
    int32_t expected;
  };
  // The offset eats the layers in order. Of 500, the first layer takes 400 and disappears, the
  // second loses the remaining 100 of its 200, and the third stays whole. An offset of 100 leaves
  // QQ 300 and does not reach the others, and 1200 exceeds the 1000 of all three, so even ZZ ends
  // at zero.
  const std::vector<Case> cases = {
      {"QQ", true, 500, 0},    {"AB", true, 500, 100},  {"ZZ", true, 500, 400},  // layer 1 gone, layer 2 halved
      {"QQ", true, 100, 300},  {"AB", true, 100, 200},  {"ZZ", true, 1200, 0},   // more than everything
      {"QQ", true, -300, 400},                                                    // a negative offset takes nothing
      {"QQ", false, 500, 400}, {"AB", false, 500, 200},                           // riders take no offset
      {"Z;", true, 0, 0},                                                         // no layer
  };
  for (const Case& c : cases) {
    InHand().Rider = c.baseCoverage ? &base : &rider;
    AllocationInHand().RiskOffsetAmount = c.offset;
    // The working amount must equal what the same code holds in the list, since the expected
    // figures are that cession's share of its layer.
    Working(c.code, c.code == std::string("AB") ? 200 : 400);
    EXPECT_EQ(ConstantRetention(p, a), c.expected) << c.code << " offset " << c.offset << " base " << c.baseCoverage;
  }
}

TEST_F(CessionAtRisk, AWaiverBaseCoverageTakesTheBaseCessionsStoredAmount) {
  Cession("AA", 400, 111, 0);
  Cession("BB", 600, 222, 1);
  RI.Head = &coverageNode;
  // The stored amounts may be taken over when the base coverage and the working one have the same
  // number of cessions. The match then goes by cession number, so number 1 gives 222 and number 0
  // gives 111.
  RICessionCount(coverageNode.Values) = 2;
  RICessionCount(RI.Working.Values) = 2;
  base.WaiverCharacter = 'W';
  AllocationInHand().RiskInputs.WaiverOption = true;
  Working("BB", 600);
  RE.Working.Values.Key.CessionNumber = 1;
  InHand().CurrentTrx.Face = 1000;
  EXPECT_EQ(ConstantRetention(p, a), 222);
  RE.Working.Values.Key.CessionNumber = 0;
  EXPECT_EQ(ConstantRetention(p, a), 111);
  // With different counts the cession numbers can no longer be paired. The layers decide instead,
  // and as no offset is set BB keeps its full 600.
  RICessionCount(RI.Working.Values) = 3;  // counts differ: the layers decide
  EXPECT_EQ(ConstantRetention(p, a), 600);
}

TEST_F(CessionAtRisk, ARecapturedCessionCountsInTheFirstLayerButTakesTheLayerOfItsCode) {
  Terms(1);
  Cession("QQ", 400);
  tRENode* recaptured = Cession("ZZ", 400);
  recaptured->Values.Status[0] = 31;  // recaptured: summed with the layer outside the ceding list
  // This company cession is not recaptured and forms the third layer. The offset of 600 is used up
  // within the first layer's 800, so it is not reached.
  Cession("ZZ", 200);
  InHand().CurrentTrx.Face = 1000;
  AllocationInHand().RiskOffsetAmount = 600;  // 600 of the first layer's 800: a quarter of it stays
  Working("QQ", 400);
  EXPECT_EQ(ConstantRetention(p, a), 100);
  Working("ZZ", 400);
  RE.Working.Values.Status[0] = 31;
  EXPECT_EQ(ConstantRetention(p, a), 400);  // by its code the company's own layer, which keeps all
}

TEST_F(CessionAtRisk, WhenThePriorAmountIsNeeded) {
  // Each case sets the change bits and one or more state switches, then gives the date the cession
  // is paid to and the change date. The last field says whether the prior ceded amount is needed.
  struct Case {
    const char* what;
    std::vector<int> bits;
    uint8_t stretch, cededTotal, effective, reversal;
    int32_t paidTo, changeDate;
    bool expected;
  };
  // The change date is chosen to equal the paid-to date, the policy date or neither, because the
  // answer depends on these equalities.
  const int32_t kPaid = 20240101, kOther = 20230101, kPolicy = 20200101;
  // The same bit can have a different effect depending on its company. Bit 13 alone asks for
  // nothing, but does so under the effective-date switch or when the cession is paid to the change
  // date, the latter not in reversal. The premium stretch asks for the prior amount by itself, and
  // a face bit or the ended benefit takes that away.
  const std::vector<Case> cases = {
      {"nothing", {}, 0, 0, 0, 0, kPaid, kOther, false},
      {"premium stretch", {}, 1, 0, 0, 0, kPaid, kOther, true},
      {"premium stretch, benefit ended", {22}, 1, 0, 0, 0, kPaid, kOther, false},
      {"premium stretch, face bit", {5}, 1, 0, 0, 0, kPaid, kOther, false},
      {"ceded total", {}, 0, 1, 0, 0, kPaid, kOther, true},
      {"effective date, face bit", {9}, 0, 0, 1, 0, kPaid, kOther, true},
      {"a change under the effective date", {13}, 0, 0, 1, 0, kPaid, kOther, true},
      {"a change paid to the change date", {13}, 0, 0, 0, 0, kPaid, kPaid, true},
      {"the same in reversal", {13}, 0, 0, 0, 1, kPaid, kPaid, false},
      {"bit 2", {2}, 0, 0, 0, 0, kPaid, kOther, true},
      {"a change alone", {13}, 0, 0, 0, 0, kPaid, kOther, false},
      {"face bit on the policy date", {23}, 0, 0, 0, 0, kPaid, kPolicy, true},
  };
  for (const Case& c : cases) {
    ChangeMask = 0;
    // The one is widened to 64 bits before the shift, so the mask is built at the full width
    // whatever bit a case names.
    for (int b : c.bits) ChangeMask |= int64_t{1} << b;
    InHand().PolicyState.InsidePremiumStretch = c.stretch;
    InHand().ChangeFlags.Flags[19] = c.cededTotal;
    InHand().TrxSwitches[2] = c.effective;
    ReversalMode = c.reversal;
    RE.Working.Values.Date47 = c.paidTo;
    InHand().ChangeDate = c.changeDate;
    InHand().PolicyState.PolicyDate = kPolicy;
    EXPECT_EQ(NeedsPriorCeded(p), c.expected) << c.what;
  }
}

// Sums and products are pushed just past the 32-bit limit at each place where the calculation
// stores one. A wrapped value would look like an ordinary amount, so the range error has to stop
// the policy instead.
TEST_F(CessionAtRisk, AmountsThatLeave32BitsFailThePolicy) {
  struct Case {
    const char* what;
    // The steps are plain function pointers, which the lambdas can turn into because they capture
    // nothing. They therefore get the fixture handed in as an argument.
    void (*setUp)(CessionAtRisk&);
    int32_t (*run)(CessionAtRisk&);
  };
  const std::vector<Case> cases = {
      {"running band total",
       [](CessionAtRisk& t) {
         t.Node("ABC01AA01", {INT32_MAX, 0, 0, 0, 0});
         t.Node("ABC02AA01", {1, 0, 0, 0, 0});
       },
       [](CessionAtRisk& t) {
         ComputeRiskOffsets(t.p, INT32_MAX);
         return 0;
       }},
      {"sum of a node's bands",
       [](CessionAtRisk& t) {
         // The overflow lies within a single node: its bands add up to INT32_MAX + 1. SetUp leaves
         // the pending flag down, so the bands are summed as they stand, without a reduction that
         // could shrink them first.
         t.Node("ABC01AA01", {INT32_MAX, 1, 0, 0, 0});
       },
       [](CessionAtRisk& t) { return ReduceTopDown(t.p, t.a); }},
      {"ceded band total under company retention",
       [](CessionAtRisk& t) {
         t.Node("ABC01AA01", {INT32_MAX, 0, 0, 0, 0});
         t.Node("ABC02BB01", {1, 0, 0, 0, 0});
       },
       [](CessionAtRisk& t) {
         ComputeRiskOffsets_CR(t.p);
         return 0;
       }},
      {"a retention layer",
       [](CessionAtRisk& t) {
         // Both codes are outside the ceding list and so fall into the same layer, whose sum is
         // one more than 32 bits can hold.
         t.Cession("QQ", INT32_MAX);
         t.Cession("QR", 1);
       },
       [](CessionAtRisk& t) { return ConstantRetention(t.p, t.a); }},
      {"the offset amount",
       [](CessionAtRisk& t) {
         PricingInHand().Trailer.Found[TrailerFoundIndex('A')] = 1;
         // The face and the amount at risk of -1 lie INT32_MAX + 1 apart, one more than a 32-bit
         // amount can express.
         RIFace(RI.Working.Values) = INT32_MAX;
         t.base.AmtAtRisk = -1;
       },
       [](CessionAtRisk& t) { return CurrentValue(t.p, t.a, t.pricing, SelectionInHand(), 0, "RL"); }},
      {"the change",
       [](CessionAtRisk& t) {
         // The stored amount is already the smallest 32-bit value, so taking off the 1 last
         // reported leaves the range.
         REAmountAtRisk(RE.Working.Values) = INT32_MIN;
         RE.Working.Values.Number36 = 1;
         (void)t;
       },
       [](CessionAtRisk& t) { return CurrentValue(t.p, t.a, t.pricing, SelectionInHand(), 0, "RL"); }},
      {"pro rata",
       [](CessionAtRisk& t) {
         t.Terms(0);
         // With a face of 1 and 3 at risk, the ratio is three, and the largest ceded amount
         // multiplied by it cannot fit.
         t.rider.Face = 1;
         t.rider.AmtAtRisk = 3;
         InHand().Rider = &t.rider;
         t.Working("AA", INT32_MAX);
       },
       [](CessionAtRisk& t) { return AmountAtRisk(t.p, t.a, t.pricing, 0, true); }},
  };
  for (const Case& c : cases) {
    // SetUp is run again for every case, as the cases share one fixture object and change the
    // global state. It resets the list heads, after which the nodes of the previous case can be
    // freed.
    SetUp();
    nodes.clear();
    cessions.clear();
    // SetUp does not touch the coverage node, which would keep a link to the cessions just freed.
    coverageNode = tRINode{};
    c.setUp(*this);
    EXPECT_THROW(c.run(*this), tEngineRangeError) << c.what;
  }
}

// ---- The amount of a transaction --------------------------------------------------------------

TEST_F(CessionAtRisk, StoredValueAndTheSignOfTheChange) {
  Terms(0);
  Working("AA", 500);
  // Stored 700 against 500 last reported gives a change of 200. The returned amount is the same in
  // both directions, while reversal turns the sign of the change to -200.
  REAmountAtRisk(RE.Working.Values) = 700;
  RE.Working.Values.Number36 = 500;  // last reported
  RE.Working.Values.Date47 = 20230101;
  InHand().PolicyState.REPaidToDate = 20220101;
  struct Case {
    const char* what;
    uint8_t reversal;
    int32_t expectedChange;
  };
  for (const Case& c : std::vector<Case>{{"forward", 0, 200}, {"in reversal", 1, -200}}) {
    ReversalMode = c.reversal;
    EXPECT_EQ(CurrentValue(p, a, pricing, SelectionInHand(), 0, "RL"), 700) << c.what;
    EXPECT_EQ(InHand().TrxAdjustment, c.expectedChange) << c.what;
  }
  // A same-date "OF" reversal of a rebuilt policy takes the sign of the ceded face.
  ReversalMode = 1;
  // For a rebuilt policy reversed on the same date, "OF" reports the whole 700 and not the
  // difference of 200. Its sign comes from Amount1, so -5 gives -700 and 5 gives 700.
  InHand().ChangeFlags.Flags[34] = 1;
  InHand().SameDateReversal = 1;
  InHand().CurrentTrx.Amount1 = -5;
  EXPECT_EQ(CurrentValue(p, a, pricing, SelectionInHand(), 0, "OF"), 700);
  EXPECT_EQ(InHand().TrxAdjustment, -700);
  InHand().CurrentTrx.Amount1 = 5;
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "OF");
  EXPECT_EQ(InHand().TrxAdjustment, 700);
  // The change that leaves 32 bits.
  ReversalMode = 0;
  RE.Working.Values.Number36 = INT32_MIN;
  EXPECT_THROW(CurrentValue(p, a, pricing, SelectionInHand(), 0, "RL"), tEngineRangeError);
  // The counterpart to the overflow above: -1 less INT32_MIN is exactly INT32_MAX, the largest
  // change that still fits, and it must come through.
  REAmountAtRisk(RE.Working.Values) = -1;
  EXPECT_EQ(CurrentValue(p, a, pricing, SelectionInHand(), 0, "RL"), -1);
  EXPECT_EQ(InHand().TrxAdjustment, INT32_MAX);
}

TEST_F(CessionAtRisk, ATrailerInForceProratesTheStoredValue) {
  Terms(0);
  InHand().Rider = &rider;
  rider.AmtAtRisk = 640;
  Working("AA", 250);
  RIAmountAtRisk(RI.Working.Values) = 1500;  // above the face: stored path
  RE.Working.Values.Number36 = 100;
  EXPECT_EQ(CurrentValue(p, a, pricing, SelectionInHand(), 0, "RL"), 250);  // the ceded amount
  PricingInHand().Trailer.Found[TrailerFoundIndex('C')] = 1;
  // Once the trailer is found, the ceded amount is prorated by the rider's own figures, 250 / 1000
  // x 640 = 160. Against the 100 last reported the change is 60.
  EXPECT_EQ(CurrentValue(p, a, pricing, SelectionInHand(), 0, "RL"), 160);  // 250 / 1000 x 640
  EXPECT_EQ(InHand().TrxAdjustment, 60);
}

TEST_F(CessionAtRisk, ANewCoverageBringsItsAmountAtRiskIntoTheRI) {
  Terms(0);
  Working("AA", 500);
  // The cession is paid exactly to the processing date, the last day on which the coverage's 900
  // is still carried into the RI and saved. One day later, further down, the RI keeps its 800 and
  // the save count stays at one.
  RE.Working.Values.Date47 = 20240101;
  base.AmtAtRisk = 900;
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "NB");
  EXPECT_EQ(RIAmountAtRisk(RI.Working.Values), 900);
  EXPECT_EQ(g_riskSaves, 1);
  // Paid beyond the processing date, or in reversal: the RI keeps its amount.
  RIAmountAtRisk(RI.Working.Values) = 800;
  RE.Working.Values.Date47 = 20240102;
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "NB");
  RE.Working.Values.Date47 = 20240101;
  ReversalMode = 1;
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "NB");
  EXPECT_EQ(RIAmountAtRisk(RI.Working.Values), 800);
  EXPECT_EQ(g_riskSaves, 1);
}

TEST_F(CessionAtRisk, AFaceChangeRecomputesAndReportsTheChangeAgainstThePrior) {
  Terms(0, 0);
  Working("AA", 500);
  // Bit 5 is one of the face bits. Together with a change date equal to the policy date it makes
  // the prior amount necessary, so the change is measured against the 300 last reported.
  ChangeMask = int64_t{1} << 5;
  InHand().PolicyState.PolicyDate = InHand().ChangeDate = 20240101;  // the prior step runs
  base.Face = 2000;  // the RI face (1000) differs: recompute by kind 0
  base.AmtAtRisk = 1600;
  RE.Working.Values.Number36 = 300;
  RE.Working.Values.Date47 = 20240101;
  struct Case {
    const char* what;
    uint8_t reversal;
    int32_t change;
  };
  // Both directions come to 400 by different figures, so the change differs just in its sign: 400
  // - 300 = 100 forward and -100 in reversal.
  for (const Case& c : std::vector<Case>{{"forward", 0, 100}, {"in reversal", 1, -100}}) {
    ReversalMode = c.reversal;
    InHand().PolicyState.PlanComparison = 1;  // keeps a reversal off the stored path
    RIAmountAtRisk(RI.Working.Values) = 800;  // a forward "CC" brings the rider's amount into the RI
    g_riskRewrites = 0;
    // Forward: 500 of 2000 x 1600; in reversal the RI's face and amount: 500 of 1000 x 800.
    EXPECT_EQ(CurrentValue(p, a, pricing, SelectionInHand(), 0, "CC"), 400) << c.what;
    EXPECT_EQ(InHand().TrxAdjustment, c.change) << c.what;
    EXPECT_EQ(REAmountAtRisk(RE.Working.Values), 400) << c.what;
    EXPECT_EQ(g_riskRewrites, 2) << c.what;  // the prior step and the base coverage's write
  }
}

TEST_F(CessionAtRisk, PriorAmountCases) {
  Terms(0, 0);
  Working("AA", 500);
  ChangeMask = int64_t{1} << 5;
  InHand().PolicyState.PolicyDate = InHand().ChangeDate = 20240101;
  base.Face = 2000;
  base.AmtAtRisk = 1600;
  RE.Working.Values.Number36 = 300;
  RE.Working.Values.Date47 = 20240101;
  tRENode node;
  // Cessions reversed to issue are remembered by the address of their node, so the current cession
  // has to be a real node for the mark to be found.
  RE.Current = &node;

  // A cession reversed to issue earlier: prior 0 once, the mark then gone.
  InHand().ReversedToIssue = {&node};
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "CC");
  // With the mark set the prior amount counts as zero and the whole 400 is the change. The mark is
  // used up by that call, so the next one is back to 400 - 300 = 100.
  EXPECT_EQ(InHand().TrxAdjustment, 400);
  EXPECT_TRUE(InHand().ReversedToIssue.empty());
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "CC");
  EXPECT_EQ(InHand().TrxAdjustment, 100);
  // "RL" and "FO" keep the prior amount but take the mark off.
  InHand().ReversedToIssue = {&node};
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "FO");
  EXPECT_EQ(InHand().TrxAdjustment, 100);
  EXPECT_TRUE(InHand().ReversedToIssue.empty());

  // The cession twice in the participation list.
  RP("AA", "ABC01AA01", "TREATY A", 0, 0);
  // A single entry is the normal case and keeps the prior amount of 300. A second entry for the
  // same cession makes it count as zero, and the change rises from 100 to 400.
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "CC");
  EXPECT_EQ(InHand().TrxAdjustment, 100);
  RP("AA", "ABC01AA01", "TREATY A", 0, 0);
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "CC");
  EXPECT_EQ(InHand().TrxAdjustment, 400);

  // "IC" under the effective-date switch with every cession of the treaty written.
  InHand().RP0->Next = nullptr;
  InHand().RP0->State = 0;
  InHand().RP0->Count = 1;
  InHand().TrxSwitches[2] = 1;
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "IC");
  EXPECT_EQ(InHand().TrxAdjustment, 400);
  InHand().RP0->State = -1;  // no rider number written yet
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "IC");
  EXPECT_EQ(InHand().TrxAdjustment, 100);
}

// A participation entry is the cession's when its code, treaty key and
// treaty name, each cut or blank-padded to 2, 9 and 10 characters, are the
// cession's: the cession listed twice takes no prior amount.
TEST_F(CessionAtRisk, AParticipationEntryIsTheCessionsByItsPaddedOrCutTexts) {
  Terms(0, 0);
  Working("AA", 500);
  RE.Working.Values.TreatyKey = "ABC01AA01";
  ChangeMask = int64_t{1} << 5;
  InHand().PolicyState.PolicyDate = InHand().ChangeDate = 20240101;
  base.Face = 2000;
  base.AmtAtRisk = 1600;
  RE.Working.Values.Number36 = 300;
  RE.Working.Values.Date47 = 20240101;
  tRENode node;
  RE.Current = &node;
  struct tCase {
    const char* participation;
    const char* key;
    const char* name;
    bool same;
  };
  // The widths are 2 for the code, 9 for the key and 10 for the name. A longer text matches when
  // it agrees up to its width, and a shorter one when blanks fill the gap. "TREATY A X" fails
  // because its tenth character is within the width, and "A" fails because its padded form is "A"
  // and a blank.
  const tCase cases[] = {
      {"AA", "ABC01AA01", "TREATY A", true},               // the name blank-padded
      {"AA  ", "ABC01AA01XY", "TREATY A  LONGER", true},  // each cut to its width
      {"AA", "ABC01AA01", "TREATY A  ", true},
      {"AB", "ABC01AA01", "TREATY A", false},
      {"A", "ABC01AA01", "TREATY A", false},
      {"AA", "ABC01AA02", "TREATY A", false},
      {"AA", "ABC01AA0", "TREATY A", false},
      {"AA", "ABC01AA01", "TREATY B", false},
      {"AA", "ABC01AA01", "TREATY A X", false},
  };
  for (const tCase& c : cases) {
    InHand().RP0 = nullptr;
    // The first entry is the cession's own, and the one after it is under test. If it is the same
    // cession too, the cession is listed twice and the change is 400; if not, the change stays at
    // 100.
    RP("AA", "ABC01AA01", "TREATY A", 0, 0);
    RP(c.participation, c.key, c.name, 0, 0);
    CurrentValue(p, a, pricing, SelectionInHand(), 0, "CC");
    EXPECT_EQ(InHand().TrxAdjustment, c.same ? 400 : 100) << c.participation << "|" << c.key << "|" << c.name;
  }
  InHand().RP0 = nullptr;
}

TEST_F(CessionAtRisk, ARiderKeepsItsValueUnlessItsFaceChangedAndThenTakesItAsCededAmount) {
  Terms(0, 0, 'Y');
  InHand().Rider = &rider;
  rider.Face = 2000;
  rider.AmtAtRisk = 1600;
  Working("AA", 500);
  REAmountAtRisk(RE.Working.Values) = 321;
  RIAmountAtRisk(RI.Working.Values) = 900;  // below the face: not the stored path
  AllocationInHand().RiskInputs.ExtractReduction = 10;
  // Without a change bit the rider's amount is not recomputed: the 321 comes back as it was,
  // although the rider's face and the RI's differ, and nothing is written.
  EXPECT_EQ(CurrentValue(p, a, pricing, SelectionInHand(), 321, "RL"), 321);
  EXPECT_EQ(g_riskRewrites, 0);
  // A face change: recomputed, rewritten (recompute letter), and the rider's
  // cession takes the amount as its ceded amount.
  ChangeMask = int64_t{1} << 23;
  InHand().PolicyState.PolicyDate = InHand().ChangeDate = 20240101;
  // The face change brings the recomputation, 500 / 2000 x 1600 = 400. That result also replaces
  // the ceded amount of 500, with the ratio switch off so that it counts as a fixed amount.
  EXPECT_EQ(CurrentValue(p, a, pricing, SelectionInHand(), 321, "CC"), 400);
  EXPECT_EQ(RE.Working.Values.CededAmount, 400);
  EXPECT_EQ(RE.Working.Values.RatioSwitch, 0);
  EXPECT_EQ(g_riskRewrites, 2);
  EXPECT_EQ(g_riskSaves, 2);  // the RI amount at risk, then the recompute letter
}

TEST_F(CessionAtRisk, PlanChangeSetsTheChangeSwitchAndReinstatementTakesTheAmountGiven) {
  Terms(0, 0);
  Working("AA", 500);
  // Bit 9 is also among the face bits. Under "PC" the call has a side effect besides the amount:
  // it raises a transaction switch, which is checked next.
  ChangeMask = int64_t{1} << 9;
  RE.Working.Values.Date47 = 20240101;
  CurrentValue(p, a, pricing, SelectionInHand(), 0, "PC");
  EXPECT_EQ(InHand().TrxSwitches[1], 1);
  // A reinstatement paid to the change date reports its whole amount.
  ChangeMask = 0;
  InHand().Rider = &rider;
  RIAmountAtRisk(RI.Working.Values) = 900;
  AllocationInHand().RiskInputs.ExtractReduction = 10;
  AllocationInHand().RiskInputs.ReinstatementOption = false;
  InHand().ChangeDate = 20240101;
  REAmountAtRisk(RE.Working.Values) = 55;
  // The amount passed in (66) wins over the stored 55. As the cession is paid to the change date,
  // the change is the whole amount and not a difference.
  EXPECT_EQ(CurrentValue(p, a, pricing, SelectionInHand(), 66, "RS"), 66);
  EXPECT_EQ(InHand().TrxAdjustment, 66);
}

// ---- The probe, as a person runs it ------------------------------------------------------------

const char* const kProbeCases = R"(set processing 20240101
# bands 100..500, target 250
band ABC01AA01 100 200 300 400 500
offsets 250
clear
# company retention cut to the rider's amount at risk
company ZZ
coverage 1000 900 1000 900 0
band ABC01ZZ01 300 300 0 0 0
band ABC02AA01 0 0 500 0 0
band ABC03BB01 0 0 0 100 100
offsets-cr
clear
# method 2 without a list: the RI's ratio
company ZZ
coverage 1000 800 1000 600 1
cession AA ABC01AA01 500 0 0 20240101
treaty 2 0 N TREATY A
risk 0
# face 0 under method 0: the RI's amount at risk
clear
coverage 0 800 1000 640 1
cession AA ABC01AA01 250 0 0 20240101
treaty 0 0 N TREATY A
risk 0 keep
# stored value, forward and in reversal
clear
coverage 1000 800 1000 800 0
cession AA ABC01AA01 500 700 500 20230101
treaty 0 0 N TREATY A
value RL 0
set reversal 1
value RL 0
# the head's rule differs: error 114 and the head's rule
clear
coverage 1000 800 1000 600 0
cession AA ABC01AA01 500 0 0 20240101
treaty 0 0 N TREATY A
rp BB HEAD01BB1 0 2 HEAD
rp AA ABC01AA01 0 0 TREATY A
risk 0 keep
# a face change recomputes, the change against the prior
clear
coverage 2000 1600 1000 800 0
cession AA ABC01AA01 500 0 300 20240101
treaty 0 0 Y TREATY A
set mask 5
set change 20240101
set policy-date 20240101
value CC 0
)";

// Reviewed by hand: 250 of 100..500 leaves 100 and 150; retention 600 of an
// amount at risk of 900 leaves the reinsurers 300 of their 700 (4/7 off each,
// from band 5 down); 600 / 1000 x 500; a zero face gives the RI's 640; the
// stored 700 against 500 reported, then in reversal; the head's method 2
// with message 114; a face change of the base coverage: 500 of 2000 x 1600
// against 300 reported, with the RI's amount, the recompute letter's
// rewrite, the prior step's and the base coverage's.
const char* const kProbeOutput = R"(offsets 250
  band ABC01AA01 100 150 0 0 0
offsets-cr at risk 900
  band ABC01ZZ01 300 300 0 0 0
  band ABC02AA01 0 0 214 0 0
  band ABC03BB01 0 0 0 86 0
risk AA 300 stored 0 ri-aar 600
risk AA 640 stored 640 ri-aar 640
value RL AA 700 change 200 stored 700 ri-aar 800
value RL AA 700 change -200 stored 700 ri-aar 800
  message E 2 0114 AA:ABC01AA01<>HEAD01BB1 dur:0
risk AA 300 stored 0 ri-aar 600
  save coverage aar 1600
  rewrite cession stored 400
  save coverage aar 1600
  rewrite cession stored 400
  rewrite cession stored 400
value CC AA 400 change 100 stored 400 ri-aar 1600
)";

// Runs the probe program on the script above and compares its entire output, so order and spacing
// count too. In the company-retention case 300 of 700 stays ceded: ABC02AA01 keeps 500 x 3/7 =
// 214, and ABC03BB01 keeps 86 of 200, losing all of band 5 and 14 of band 4.
TEST(CessionAtRiskProbe, PrintsTheAmountsOfDescribedCessions) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "aar.txt", kProbeCases);
  const vttest::RunResult r = vttest::Run({vttest::BinPath("vtreprobe"), "aar", dir / "aar.txt"});
  // An assertion is used here because after a failed run a comparison of the output would say
  // nothing; the probe's error text is shown instead.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kProbeOutput);
}

TEST(CessionAtRiskProbe, ALineThatCannotBeReadStopsWithExitOne) {
  vttest::TempDir dir;
  // One line for each kind of unreadable input: too few bands, a word in place of a number, a
  // number beyond 32 bits, an unknown command and an unknown setting.
  for (const char* bad : {"band ABC01AA01 1 2 3\n", "coverage 1000 x 1000 800 0\n", "value RL 99999999999\n",
                          "frobnicate\n", "set colour 1\n"}) {
    vttest::WriteFile(dir / "bad.txt", std::string("clear\n") + bad);
    const vttest::RunResult r = vttest::Run({vttest::BinPath("vtreprobe"), "aar", dir / "bad.txt"});
    EXPECT_EQ(r.exitCode, 1) << bad;
    EXPECT_NE(r.err.find("line 2 cannot be read"), std::string::npos) << bad << r.err;
  }
}

}  // namespace
