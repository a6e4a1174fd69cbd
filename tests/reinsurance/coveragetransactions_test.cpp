// The coverage steps of a transaction: the expiry reversal and the rider
// mask, the state a coverage puts back on every way out, the order of the
// cessions, the ratings, and the transaction face with its trailer
// overrides and the rescaling of cessions to the direct face.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerlookup.h"
#include "reinsurance/transactionstate.h"
#include "support/test_util.h"
#include "engine_fixture.h"
#include "tools/enginehand/enginehand.h"

namespace {

// The engine functions under test take their input from shared state (PO, RI, RE, InHand(),
// PricingInHand(), TransactionsInHand(), ReversalMode), and much of their result lands there too.
// SetUp therefore puts one policy with a base coverage and a rider into that state, a test changes
// the few fields it is about and calls the function, and the checks read the same state back.
class CoverageSteps : public ::testing::Test {
 public:
  vttest::TempDir dir;
  tRiderRecord base;
  tRiderRecord rider;
  tPORecord po;
  tRINode coverage;
  // Owns the nodes, while coverage.Cessions links them by raw pointer. The vector stays in the
  // order of creation, so cessions[0] is the first node made even after the engine has reordered
  // the list.
  std::vector<std::unique_ptr<tRENode>> cessions;
  tTreatyImage treaty;

  // Initialised when the fixture is constructed, which is before SetUp puts the test's own policy
  // into PO. A repeated SetUp call does not overwrite it.
  tPORecord* const keptHead_ = PO.Head;

  // The rescaling test calls this again for each of its cases, so it must reset whatever a
  // previous case left behind and not count on a new fixture object.
  void SetUp() override {
    CompanySetUp.CedingCompanyCode = "ZZ";
    CompanySetUp.AdditionalCedingCompanies = "";
    CompanySetUp.InitialDate = 0;
    base = tRiderRecord{};
    base.Face = 100;
    base.AmtAtRisk = 100;
    rider = tRiderRecord{};
    rider.RiderNumber = 3;
    rider.Face = 100;
    rider.AmtAtRisk = 100;
    // The engine reaches the rider through this link. Both records are members of the fixture, so
    // the chain lives as long as the test.
    base.Next = &rider;
    InHand().BasePolicy = InHand().Rider = &base;
    enginetest::FreshPolicy(po, coverage, 100);
    PO.Walk = nullptr;
    enginetest::TakeInHand(po, coverage);
    cessions.clear();
    treaty = tTreatyImage{};
    // The engine gets a pointer to the fixture's own image, so a test can set a treaty byte after
    // SetUp and the engine sees it. TearDown must take the pointer back.
    InHand().TreatyInHand = &treaty;
    ReversalMode = 0;
    InHand().RenewalFlag = 0;
    InHand().ChangeDate = 0;
    ChangeMask = 0;
    InHand().ChangeFlags = tChangeFlags{};
    InHand().PolicyState = tPolicyState{};
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().CurrentTrx = tCurrentTrx{};
    InHand().TrxSwitches = {};
    PricingInHand().TrxFactors = tTXFactorBlock{};
    InHand().LastTrx = tLastTrx{};
    InHand().MissingTrailerValues = false;
    TransactionsInHand().TrxFaceOptions = tTrxFaceOptions{};
    TransactionsInHand().TrxExtract = tTrxExtract{};
    PricingInHand().Trailer.Found = {};
    ExtractView = tExtractView{};
    ExtractViewRefresh = nullptr;  // the tests set the view themselves
    InHand().RP0 = nullptr;
    Engine().IsRiderExpired = nullptr;
    // Marks are filed by node address, and a new node may get the address of a freed one, so marks
    // from an earlier test must not survive.
    ResetCessionMarks(TransactionsInHand());
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$COV.ERR", true));
    ErrorObject.IsEnabled = true;
  }
  // The globals outlive the fixture, so the pointers to its members are cleared before those
  // members are destroyed. It may run twice in a row, since the rescaling test calls it and the
  // framework calls it again at the end.
  void TearDown() override {
    ErrorObject.Close();
    ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
    PO.Head = PO.Current = nullptr;
    RI.Head = RI.Current = nullptr;
    RE.Current = nullptr;
    InHand().BasePolicy = InHand().Rider = nullptr;
    InHand().TreatyInHand = nullptr;
    Engine().IsRiderExpired = nullptr;
    ReversalMode = 0;
    ResetCessionMarks(TransactionsInHand());
    // The node the PO object starts with stays reachable (it is freed at exit).
    PO.Head = PO.Current = keptHead_;
  }
  std::string Errors() { return vttest::ReadFile(dir / "t$COV.ERR"); }

  // Appends a cession to the coverage: status, reinsurer, fixed ceded amount.
  tRENode* Cession(uint8_t status, const std::string& reinsurer, int64_t ceded, uint8_t riderNumber = 0) {
    // Number, number text and file position follow from how many cessions exist already: the third
    // one gets number 3, text "3" and position 300. With reinsurer "AA" the treaty key becomes
    // "TRT01AA01".
    auto n = std::make_unique<tRENode>();
    n->Values.Key.RiderNumber = riderNumber;
    n->Values.Key.CessionNumber = static_cast<uint8_t>(cessions.size() + 1);
    RECessionNumber(n->Values) = std::to_string(cessions.size() + 1);
    MakeStatus(n->Values.Status, status);
    n->Values.CedingCompanyCode = reinsurer;
    n->Values.CededAmount = ceded;
    n->Values.TreatyKey = "TRT01" + reinsurer + "01";
    n->DataPosition = static_cast<int32_t>(100 * (cessions.size() + 1));
    // Walks to the end through the address of the link, so an empty list needs no special case:
    // link then still points at coverage.Cessions itself.
    tRENode** link = &coverage.Cessions;
    while (*link) link = &(*link)->Next;
    *link = n.get();
    // Moving the unique_ptr does not move the node, so the raw pointer just stored in the list
    // stays valid, also when the vector grows.
    cessions.push_back(std::move(n));
    // The working record holds its own copy of the list head, which would still be null after the
    // first cession is added.
    RI.Working.Cessions = coverage.Cessions;
    return *link;
  }
};

// ---- Expiry ----------------------------------------------------------------------------

TEST(RiderMask, ClearingARiderTakesOnlyItsOwnBit) {
  struct Case {
    uint16_t mask;
    int rider;
    uint16_t expected;
  };
  // Rider n owns bit n - 1, and numbers outside 1 to 16 leave the mask alone. 0x0104 has bits 2
  // and 8 set, that is riders 3 and 9, so clearing rider 3 leaves 0x0100 while clearing rider 4
  // changes nothing.
  const Case cases[] = {
      {0xFFFF, 1, 0xFFFE},  // rider 1 is bit 0
      {0xFFFF, 8, 0xFF7F},  // riders 9 to 16 stay
      {0xFFFF, 9, 0xFEFF},
      {0xFFFF, 16, 0x7FFF},
      {0x0104, 3, 0x0100},
      {0x0104, 4, 0x0104},  // not set: nothing changes
      {0x00FF, 0, 0x00FF},  // no rider number: the mask as it was
      {0x00FF, 17, 0x00FF},
  };
  for (const Case& c : cases) EXPECT_EQ(ClearRiderBit(c.mask, c.rider), c.expected) << c.mask << " rider " << c.rider;
}

// Keeps the last answer of the expiry stub, so a test can tell afterwards whether the expiry was
// really met on the way through WriteRider.
bool g_expired = false;
// Stands in for the engine's expiry test: year 9 is still covered, year 10 is not. It leaves the
// date argument alone, so a date that moves was moved by CheckRiderExpiry itself.
bool ExpiresAtTen(const std::string&, uint8_t year, int32_t*) { return g_expired = year >= 10; }

TEST_F(CoverageSteps, ARiderThatRunsOutIsReversedForTheYearBeforeAndLosesOnlyItsBit) {
  Engine().IsRiderExpired = ExpiresAtTen;
  SetPORiderMask(PO.Working.Values, 0xFF04);  // riders 3 and 9 to 16
  InHand().Rider = &rider;
  // With kind 1 the transaction date is replaced by the cession's paid-to date. The next test uses
  // kind 2, where the date is left alone.
  rider.BenefitPeriodKind = 1;
  Cession(1, "AA", 50, 3);
  RE.Current = coverage.Cessions;
  RE.LoadRecord(RE.Current);
  // Set on the working record after LoadRecord, because loading would overwrite it.
  RE.Working.Values.Date47 = 20230301;
  // The order is mode, period and share factor. Period and share start at nonzero values so that
  // the zeros expected after the expiry prove something.
  PricingInHand().TrxFactors = {0.5, 2, 1};
  std::string code = "RL", reason = "RL";
  int32_t date = 20240301;

  // Not yet run out: nothing changes.
  InHand().CurrentTrx.PolicyYear = 9;
  // The return value says whether the coverage had expired before this call. It is false here,
  // false again in the call that finds the expiry, and true from the next call on, so callers must
  // look at the code and the status to notice a fresh expiry.
  EXPECT_FALSE(CheckRiderExpiry(Engine(), InHand(), PricingInHand(), SelectionInHand(), &rider, code, reason, 9, date));
  EXPECT_EQ(code, "RL");
  EXPECT_EQ(PORiderMask(PO.Working.Values), 0xFF04);

  InHand().CurrentTrx.PolicyYear = 10;
  EXPECT_FALSE(CheckRiderExpiry(Engine(), InHand(), PricingInHand(), SelectionInHand(), &rider, code, reason, 10, date));
  EXPECT_EQ(code, "EX");
  EXPECT_EQ(reason, "TR");
  EXPECT_EQ(date, 20230301);  // the cession's paid-to date
  // Rider 3 is bit 2, so 0xFF04 loses 0x0004 and the bits of riders 9 to 16 stay.
  EXPECT_EQ(PORiderMask(PO.Working.Values), 0xFF00);
  EXPECT_TRUE(StatusCheck.IsExpiredStatus(RI.Working.Values.Status));
  EXPECT_TRUE(StatusCheck.IsExpiredStatus(coverage.Cessions->Values.Status));
  EXPECT_EQ(ReversalMode, 1);
  // The reversal belongs to the last year that was covered, so year 10 steps back to 9.
  EXPECT_EQ(InHand().CurrentTrx.PolicyYear, 9);
  EXPECT_EQ(PricingInHand().TrxFactors.PeriodFactor, 0);
  EXPECT_EQ(PricingInHand().TrxFactors.ShareFactor, 0);
  EXPECT_EQ(InHand().TrxSwitches[0], 1);
  EXPECT_EQ(InHand().TrxSwitches[1], 1);
  EXPECT_NE(Errors().find("Dur:10"), std::string::npos) << Errors();
  // Expired already: the next transaction knows it.
  EXPECT_TRUE(CheckRiderExpiry(Engine(), InHand(), PricingInHand(), SelectionInHand(), &rider, code, reason, 11, date));
}

TEST_F(CoverageSteps, TheBaseCoverageRunningOutExpiresThePolicyAndKeepsAnAgeDate) {
  Engine().IsRiderExpired = ExpiresAtTen;
  SetPORiderMask(PO.Working.Values, 0x0003);
  base.BenefitPeriodKind = 2;  // to an age: the date stays as the expiry test set it
  Cession(1, "AA", 50);
  RE.Current = coverage.Cessions;
  RE.LoadRecord(RE.Current);
  std::string code = "RL", reason = "RL";
  int32_t date = 20240301;
  EXPECT_FALSE(CheckRiderExpiry(Engine(), InHand(), PricingInHand(), SelectionInHand(), &base, code, reason, 10, date));
  EXPECT_EQ(date, 20240301);
  EXPECT_TRUE(StatusCheck.IsExpiredStatus(PO.Working.Values.Status));
  // Running out of the base coverage shows in the policy's status, not in the rider mask, so both
  // rider bits stay.
  EXPECT_EQ(PORiderMask(PO.Working.Values), 0x0003);
}

// Both cases leave WriteRider early, one after the expiry has already changed the reversal mode,
// factors, switches and policy year, the other without any expiry. Either way these must read as
// they did before the call, or the next coverage would be computed with a reversal's zero factors.
TEST_F(CoverageSteps, ACoverageThatStopsEarlyPutsBackWhatItsExpiryChanged) {
  Cession(1, "AA", 50);
  coverage.Cessions->Values.Date47 = 20250301;  // paid beyond the transaction
  RE.Current = coverage.Cessions;
  base.TrailerAmounts[2].Flag2 = 1;  // a premium override: no direct premiums
  PricingInHand().TrxFactors = {0.5, 2, 1};
  InHand().TrxSwitches = {0, 0, 1};
  InHand().CurrentTrx.PolicyYear = 4;
  InHand().RenewalFlag = 1;
  struct Case {
    const char* name;
    bool expires;          // the coverage runs out in this transaction
    bool missingTrailers;  // SetTrxFace refuses
  };
  for (const Case& c : {Case{"expiry, then the face refused", true, true},
                        Case{"paid beyond the transaction", false, false}}) {
    Engine().IsRiderExpired = c.expires ? ExpiresAtTen : nullptr;
    // The first case may leave the coverage expired, both in the working record and in the node,
    // so both statuses go back to 1 before each call.
    MakeStatus(RI.Working.Values.Status, 1);
    MakeStatus(coverage.Values.Status, 1);
    InHand().MissingTrailerValues = c.missingTrailers;
    ReversalMode = 0;
    WriteRider(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
               RunInputs(), 10, &base, "RL", "RL", false,
               20240301);
    // Proves that the first case really went through the expiry. Without this check the values
    // below could be right simply because nothing had touched them.
    EXPECT_EQ(g_expired, c.expires) << c.name;
    EXPECT_EQ(ReversalMode, 0) << c.name;
    EXPECT_EQ(PricingInHand().TrxFactors.ModeFactor, 0.5) << c.name;
    EXPECT_EQ(PricingInHand().TrxFactors.PeriodFactor, 2) << c.name;
    EXPECT_EQ(PricingInHand().TrxFactors.ShareFactor, 1) << c.name;
    EXPECT_EQ(InHand().TrxSwitches[0], 0) << c.name;
    EXPECT_EQ(InHand().TrxSwitches[1], 0) << c.name;
    EXPECT_EQ(InHand().TrxSwitches[2], 1) << c.name;
    // CheckRiderExpiry alone would leave 9 here, as the rider test above shows.
    EXPECT_EQ(InHand().CurrentTrx.PolicyYear, 10) << c.name;  // the year of the coverage, not the expiry's
    // The second case installs no stub, so nothing else would clear the answer of the first.
    g_expired = false;
  }
  // An expired coverage outside "RS"/"NB" or an extract termination writes nothing.
  MakeStatus(RI.Working.Values.Status, 4);
  WriteRider(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
               RunInputs(), 11, &base, "RL", "RL", false,
             20250301);
  EXPECT_EQ(ReversalMode, 0);
  EXPECT_EQ(InHand().CurrentTrx.PolicyYear, 11);
}

TEST_F(CoverageSteps, APolicyYearBeyondAByteFailsThePolicyNotTheRun) {
  Cession(1, "AA", 50);
  // 256 is the first year that does not fit into an unsigned byte; cut down to one it would become
  // year 0. The call must throw instead of pricing the wrong year.
  EXPECT_THROW(WriteRider(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
               RunInputs(), 256, &base, "RL", "RL",
               false, 20240301), tEngineRangeError);
}

// ---- Order of the cessions ---------------------------------------------------------------

TEST_F(CoverageSteps, InForceCessionsMoveToTheFrontAndEachNodeKeepsItsNumber) {
  const uint8_t lapsed = StatusNumbers[kStatusEntryLapsed];
  Cession(lapsed, "AA", 10);
  Cession(1, "BB", 20);
  Cession(lapsed, "CC", 30);
  Cession(1, "DD", 40);
  // Marks the cession that is about to lose its place at the front, to see what reordering does to
  // marks.
  CessionMarks(TransactionsInHand(), cessions[0].get()).Reissue = true;
  RestructureRE(TransactionsInHand());
  struct Want {
    const char* reinsurer;
    uint8_t status;
    uint8_t number;
    int32_t position;
  };
  // The list starts as AA lapsed, BB, CC lapsed, DD. Exchanging the first lapsed cession with the
  // last one in force gives DD, BB, CC, AA. Numbers and file positions belong to the place in the
  // list: DD takes over number 1 and position 100, AA gets 4 and 400.
  const Want want[] = {
      {"DD", 1, 1, 100},
      {"BB", 1, 2, 200},
      {"CC", lapsed, 3, 300},
      {"AA", static_cast<uint8_t>(lapsed | 0x80), 4, 400},  // moved to the back: marked unused
  };
  tRENode* n = coverage.Cessions;
  for (const Want& w : want) {
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Values.CedingCompanyCode, w.reinsurer);
    EXPECT_EQ(n->Values.Status[0], w.status) << w.reinsurer;
    EXPECT_EQ(n->Values.Key.CessionNumber, w.number) << w.reinsurer;
    EXPECT_EQ(RECessionNumber(n->Values), std::to_string(w.number)) << w.reinsurer;
    EXPECT_EQ(n->DataPosition, w.position) << w.reinsurer;
    n = n->Next;
  }
  EXPECT_EQ(n, nullptr);
  EXPECT_TRUE(CessionMarks(TransactionsInHand(), cessions[0].get()).Reissue);  // the first node keeps its mark
  // The two ends exchanged places and must be written again. BB in the middle kept its place and
  // stays unchanged.
  EXPECT_EQ(cessions[0]->Changed, 1);
  EXPECT_EQ(cessions[3]->Changed, 1);
  EXPECT_EQ(cessions[1]->Changed, 0);
  // Counts the cessions in force, DD and BB, not the four in the list.
  EXPECT_EQ(RICessionCount(RI.Working.Values), 2);
}

// A cession's marks belong to its key: the node's place taken by a cession
// of another key (a longer one, then a shorter one) starts with no marks;
// the same key finds its own again.
TEST(CessionMarkEntries, MarksFollowTheCessionsKeyAtItsNode) {
  tTransactionState t;
  tRENode node;
  node.KeyText = "POLICY000000001 01 01";
  CessionMarks(t, &node).Reissue = true;
  CessionMarks(t, &node).RenewalListed = true;
  EXPECT_TRUE(CessionMarks(t, &node).Reissue);
  node.KeyText = "POLICY000000001 01 02 LONGER THAN BEFORE";
  EXPECT_FALSE(CessionMarks(t, &node).Reissue);
  EXPECT_FALSE(CessionMarks(t, &node).RenewalListed);
  CessionMarks(t, &node).TreatyNotFound = true;
  node.KeyText = "P1";
  EXPECT_FALSE(CessionMarks(t, &node).TreatyNotFound);
  // The entry now holds exactly the short key, with no rest of the longer one it replaced.
  EXPECT_EQ(t.MarksByCession[&node].Key, "P1");
  // A null cession has an entry of its own: its mark does not appear at the node, and the reset
  // clears it as well.
  CessionMarks(t, nullptr).Reissue = true;
  EXPECT_TRUE(CessionMarks(t, nullptr).Reissue);
  EXPECT_FALSE(CessionMarks(t, &node).Reissue);
  ResetCessionMarks(t);
  EXPECT_FALSE(CessionMarks(t, nullptr).Reissue);
}

// ---- Ratings -----------------------------------------------------------------------------

TEST_F(CoverageSteps, TheClassIsTheRatingTimesAThousandAndItsChangeIsReported) {
  // The extract values are kept per policy record and are not part of SetUp, so the test clears
  // them itself before taking the reference.
  InsuredExtract(SelectionInHand(), &po) = tInsuredExtractValues{};
  tInsuredExtractValues& x = InsuredExtract(SelectionInHand(), &po);
  x.FlatExtra1Code = 2;
  x.FlatExtra1 = 250;
  x.FlatExtra2Code = 1;
  x.FlatExtra2 = 125;
  base.RatingFactor = 1.25;
  RIRatingFactor(RI.Working.Values) = 1000;
  // RatingsChanged compares the extract with the working record, so it is true until
  // UpdateRIRatings has copied the values and false after that.
  EXPECT_TRUE(RatingsChanged(SelectionInHand()));
  EXPECT_TRUE(UpdateRIRatings(InHand(), SelectionInHand(), RI.Working, &base));
  EXPECT_EQ(RIRatingFactor(RI.Working.Values), 1250);
  EXPECT_EQ(RIFlatExtra1Cents(RI.Working.Values), 250);
  EXPECT_EQ(RIFlatExtra2Code(RI.Working.Values), 1);
  EXPECT_FALSE(RatingsChanged(SelectionInHand()));
  EXPECT_FALSE(UpdateRIRatings(InHand(), SelectionInHand(), RI.Working, &base));  // the same class again
  // A rider takes its class only; a cession paid to before the change date nothing.
  rider.RatingFactor = 2.0;
  x.FlatExtra1 = 300;
  // The rider's class 2.0 is stored as 2000, but the new flat extra of 300 is not taken over. The
  // record keeps 250, which is why RatingsChanged reports a difference again below.
  EXPECT_TRUE(UpdateRIRatings(InHand(), SelectionInHand(), RI.Working, &rider));
  EXPECT_EQ(RIRatingFactor(RI.Working.Values), 2000);
  EXPECT_EQ(RIFlatExtra1Cents(RI.Working.Values), 250);
  EXPECT_TRUE(RatingsChanged(SelectionInHand()));
  InHand().ChangeDate = 20240101;
  // One day before the change date, so the cession is left alone: class 3.0 would give 3000, yet
  // 2000 stays.
  RE.Working.Values.Date47 = 20231231;
  base.RatingFactor = 3.0;
  EXPECT_FALSE(UpdateRIRatings(InHand(), SelectionInHand(), RI.Working, &base));
  EXPECT_EQ(RIRatingFactor(RI.Working.Values), 2000);
  EXPECT_FALSE(UpdateRIRatings(InHand(), SelectionInHand(), RI.Working, nullptr));
}

// ---- Transaction face ------------------------------------------------------------------------

TEST_F(CoverageSteps, CessionsAboveTheDirectFaceAreRescaledByTheTreatyRule) {
  struct Case {
    const char* name;
    int64_t first, second;
    int32_t face, aar;
    uint8_t rule;
    bool reversal;
    int64_t wantFirst, wantSecond;
    int32_t wantAAR;
    bool message;
  };
  // In the first case 120 is ceded on a face of 100, so each 60 becomes 60 * 100 / 120 = 50. Rule
  // 0 scales the amount at risk the same way: 80 * 100 / 90 = 88.9, expected as 89. Rule 1 moves
  // it by the difference between face and ceded total: 80 + (100 - 90) = 90, and 120 + (100 - 120)
  // = 100. With nothing ceded it becomes 0.
  const Case cases[] = {
      {"two of 60 on 100", 60, 60, 100, 120, 0, false, 50, 50, 100, true},
      {"two of 60, rule 1", 60, 60, 100, 120, 1, false, 50, 50, 100, true},
      {"within the face: scaled", 45, 45, 100, 80, 0, false, 45, 45, 89, false},
      {"within the face: rule 1 subtracts", 45, 45, 100, 80, 1, false, 45, 45, 90, false},
      {"nothing ceded", 0, 0, 100, 80, 0, false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Each case needs an empty cession list and a fresh error file, otherwise the cessions would
    // add up and an earlier message would be found again.
    SetUp();
    Cession(1, "AA", c.first);
    Cession(1, "BB", c.second);
    // "ZZ" is the ceding company set in SetUp. If its 500 counted, the first case would have 620
    // ceded and quite different shares.
    Cession(1, "ZZ", 500);  // the company's own share never counts
    base.Face = c.face;
    base.AmtAtRisk = c.aar;
    RIFace(RI.Working.Values) = c.face;
    treaty.Bytes[kTYImageRiskMethod] = c.rule;
    ReversalMode = c.reversal;
    ResetCededToDirectFace(InHand());
    EXPECT_EQ(cessions[0]->Values.CededAmount, c.wantFirst) << c.name;
    EXPECT_EQ(cessions[1]->Values.CededAmount, c.wantSecond) << c.name;
    EXPECT_EQ(cessions[2]->Values.CededAmount, 500) << c.name;
    EXPECT_EQ(base.AmtAtRisk, c.wantAAR) << c.name;
    const std::string errors = Errors();
    EXPECT_EQ(errors.find("Ceded to All Reinsurers:") != std::string::npos, c.message) << c.name << errors;
    if (c.message) {
      EXPECT_NE(errors.find("Direct Face:100 Resetting RE:"), std::string::npos) << errors;
    }
    TearDown();
  }
}

TEST_F(CoverageSteps, TrailerYearsShiftByTheYearsSinceUnderwritingAndAnAnniversaryReversal) {
  struct Case {
    int8_t ysu;
    bool policyYearTrailers;
    bool reversal;
    int32_t paidTo, change;
    const char* code;
    uint8_t want;
  };
  // The shift is the years since underwriting, but 0 when trailers run by policy year or when the
  // number is negative. A reversal on the policy anniversary adds one: 3 becomes 4, and 0 becomes
  // 1 in the last case.
  const Case cases[] = {
      {3, false, false, 0, 0, "RL", 3},
      {3, true, false, 0, 0, "RL", 0},
      {-2, false, false, 0, 0, "RL", 0},
      {3, false, true, 20240315, 20240315, "CC", 4},   // the anniversary reversal
      {3, false, true, 20240315, 20240315, "EX", 3},   // not for an expiry
      {3, false, true, 20240316, 20240316, "CC", 3},   // not the policy date's day
      {3, false, false, 20240315, 20240315, "CC", 3},  // not a reversal
      {0, true, true, 20240315, 20240315, "CC", 1},
  };
  // The anniversary is judged by month and day, so March 15 of 2024 matches this date and March 16
  // does not.
  PO.Working.Values.Date1 = 20100315;
  for (const Case& c : cases) {
    POYearsSinceUW(PO.Working.Values) = c.ysu;
    TransactionsInHand().TrxFaceOptions.PolicyYearTrailers = c.policyYearTrailers;
    ReversalMode = c.reversal;
    RE.Working.Values.Date47 = c.paidTo;
    InHand().ChangeDate = c.change;
    EXPECT_EQ(ComputeYearsAdjust(InHand(), TransactionsInHand(), c.code),
              c.want) << int(c.ysu) << " " << c.code << " " << c.paidTo;
  }
}

TEST_F(CoverageSteps, TheTrailerModeAppliesByTheSwitchesAndNeverToAPaidUpCoverage) {
  struct Case {
    bool premium;
    uint8_t mode;
    uint8_t year;
    uint8_t status;
    bool want;
  };
  // Mode 0 leaves the decision to the premium switch, mode 1 applies in any year, and mode 2
  // starts with the second policy year. The premium switch is enough by itself, as the case with
  // mode 0 and year 1 shows.
  const Case cases[] = {
      {false, 0, 5, 1, false}, {true, 0, 1, 1, true},  {false, 1, 1, 1, true},
      {false, 2, 1, 1, false}, {false, 2, 2, 1, true}, {true, 1, 2, 0, true},
  };
  for (const Case& c : cases) {
    TransactionsInHand().TrxFaceOptions.PremiumTrailer = c.premium;
    TransactionsInHand().TrxFaceOptions.TrailerMode = c.mode;
    InHand().CurrentTrx.PolicyYear = c.year;
    MakeStatus(RI.Working.Values.Status, c.status);
    EXPECT_EQ(TrailerModeApplies(InHand(), TransactionsInHand()), c.want) << c.premium << int(c.mode) << int(c.year);
  }
  // Paid up (the configurable status): never.
  TransactionsInHand().TrxFaceOptions.TrailerMode = 1;
  // The paid-up number depends on the setup, so the loop asks StatusCheck about each number. The
  // premium switch is still on from the last case and the mode is 1, so a false can come only from
  // the status.
  for (uint8_t s = 1; s < 100; ++s) {
    MakeStatus(RI.Working.Values.Status, s);
    if (StatusCheck.IsPaidUpStatus(RI.Working.Values.Status)) {
      EXPECT_FALSE(TrailerModeApplies(InHand(), TransactionsInHand())) << int(s);
    }
  }
}

TEST_F(CoverageSteps, OverridesWithoutTrailerValuesAreListedAndRefuseAllButNewBusiness) {
  coverage.Values.Codes[1] = 1;  // AAR
  coverage.Values.Codes[9] = 1;  // premium
  coverage.Values.Codes[5] = 1;  // extra premium
  InHand().CurrentTrx.PolicyYear = 5;
  POYearsSinceUW(PO.Working.Values) = 2;
  // The extra premium has its trailer value, so of the three overrides only the amount at risk and
  // the premium are reported as missing.
  PricingInHand().Trailer.Found[TrailerFoundIndex('E')] = 1;
  EXPECT_EQ(MissingOverrideKinds(InHand(), TransactionsInHand(), PricingInHand()), "AAR;Premium;");
  // Not above the years since underwriting, or an anniversary shift: nothing.
  InHand().CurrentTrx.PolicyYear = 2;
  EXPECT_EQ(MissingOverrideKinds(InHand(), TransactionsInHand(), PricingInHand()), "");
  InHand().CurrentTrx.PolicyYear = 5;
  TransactionsInHand().YearsAdjust = 1;
  EXPECT_EQ(MissingOverrideKinds(InHand(), TransactionsInHand(), PricingInHand()), "");
  // The shift now equals the years since underwriting. The message below gives Dur=3, which is
  // policy year 5 less 2.
  TransactionsInHand().YearsAdjust = 2;

  InHand().OverrideAmounts = {1, 1, 0};  // override values set
  tRPRecord rp;
  rp.TreatyKey = "TRT01AA01";
  rp.TreatyName = "TREATY A";
  InHand().RP0 = &rp;
  InHand().Rider = &base;
  struct Case {
    const char* code;
    bool refused;
  };
  // New business is reported at the same error level but goes on. "RL" must come last, because the
  // refusal it leaves in MissingTrailerValues is what the SetTrxFace call below meets.
  for (const Case& c : {Case{"NB", false}, Case{"RL", true}}) {
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().MissingTrailerValues = false;
    EXPECT_EQ(ReportMissingTrailers(InHand(), TransactionsInHand(), PricingInHand(), "AAR;Premium;", c.code),
              c.refused) << c.code;
    EXPECT_EQ(InHand().MissingTrailerValues, c.refused) << c.code;
    EXPECT_EQ(InHand().PolicyErrorLevel, 3) << c.code;
  }
  const std::string errors = Errors();
  EXPECT_NE(errors.find("AAR;Premium; Dur=3 listed in the In Force files. <TY=TRT01AA01:TREATY A   >"),
            std::string::npos)
      << errors;
  // Once refused, every later face of the transaction is refused.
  EXPECT_TRUE(SetTrxFace(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                         RunInputs(), "RL", true, 20240301));
  // RP0 points to a local record that ends with this test, and SetUp does not reset the override
  // amounts, so both are cleared here.
  InHand().RP0 = nullptr;
  InHand().OverrideAmounts = {};
}

TEST_F(CoverageSteps, ACashValueFromTheTrailerMakesTheFaceAndTheBaseGivesItsCashValueBack) {
  Cession(1, "AA", 50);
  RE.Current = coverage.Cessions;
  RE.LoadRecord(RE.Current);
  InHand().CurrentTrx.PolicyYear = 5;
  InHand().Rider = &base;
  base.Face = 1000;
  base.AmtAtRisk = 700;
  // No trailer file: nothing found; the base coverage gives face - amount at risk.
  EXPECT_FALSE(SetTrxFace(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                          RunInputs(), "RL", true, 20240301));
  // The cash value is the face less the amount at risk: 1000 - 700 = 300.
  EXPECT_EQ(TransactionsInHand().TrxExtract.CashValue, 300);
  EXPECT_EQ(base.AmtAtRisk, 700);
  EXPECT_EQ(AllocationInHand().RiskInputs.TrailerAmountAtRisk, 700);
  // New business: the adjustment amount goes and the premium switch is set.
  InHand().TrxAdjustment = 40;
  EXPECT_FALSE(SetTrxFace(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                          RunInputs(), "NB", true, 20240301));
  EXPECT_EQ(InHand().TrxAdjustment, 0);
  EXPECT_EQ(InHand().TrxSwitches[0], 1);
  // An extract termination returns at once.
  MakeStatus(ExtractView.Status, 88);
  ExtractView.Status[1] = 5;
  // Whether this status is a termination depends on the setup, so the block runs only if
  // StatusCheck says so.
  if (StatusCheck.IsTerminationStatus(ExtractView.Status)) {
    // A marker value: had SetTrxFace gone on, it would have been replaced by a newly computed cash
    // value.
    TransactionsInHand().TrxExtract.CashValue = 1;
    EXPECT_FALSE(SetTrxFace(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                            RunInputs(), "RL", true, 20240301));
    EXPECT_EQ(TransactionsInHand().TrxExtract.CashValue, 1);
  }
}

TEST_F(CoverageSteps, ARiderPremiumOverrideIsSplitByItsClassIntoPremiumAndExtra) {
  Cession(1, "AA", 50, 3);
  RE.Current = coverage.Cessions;
  RE.LoadRecord(RE.Current);
  InHand().CurrentTrx.PolicyYear = 5;
  struct Case {
    const char* name;
    bool option;
    bool base;
    int16_t rating;
    bool extraOverride;
    double premium, extra;
  };
  // A rating of 1500 is class 1.5, so a premium override of 150 splits into 150 / 1.5 = 100 of
  // premium and 50 of extra. The other cases each lack one condition and keep the 150 whole. An
  // extra of -1 means that no amount is set.
  const Case cases[] = {
      {"split", true, false, 1500, false, 100, 50},
      {"switch off", false, false, 1500, false, 150, -1},
      {"base coverage", true, true, 1500, false, 150, -1},
      {"standard class", true, false, 1000, false, 150, -1},
      {"own extra premium override", true, false, 1500, true, 150, 7},
  };
  for (const Case& c : cases) {
    tRiderRecord& r = c.base ? base : rider;
    InHand().Rider = &r;
    TransactionsInHand().TrxFaceOptions.SplitSubstandard = c.option;
    RIRatingFactor(RI.Working.Values) = c.rating;
    tTrailerAmount& premium = r.TrailerAmounts[TrailerAmountIndex('P')];
    tTrailerAmount& extra = r.TrailerAmounts[TrailerAmountIndex('E')];
    // The overrides as the trailer left them (set after the coverage's reset).
    ResetRiderOverrides(r);
    EXPECT_FALSE(SetTrxFace(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                            RunInputs(), "RL", true,
                 20240301)) << c.name;
    premium.Amount = 150;
    premium.Flag1 = 0;
    premium.Flag2 = 1;
    extra.Amount = c.extraOverride ? 7 : -1;
    extra.Flag1 = 0;
    extra.Flag2 = c.extraOverride ? 1 : 0;
    // Called directly, since SetTrxFace clears the overrides and would remove the amounts just
    // set.
    SplitPremiumOverrideByClass(InHand(), TransactionsInHand(), r);
    EXPECT_DOUBLE_EQ(premium.Amount, c.premium) << c.name;
    EXPECT_DOUBLE_EQ(extra.Amount, c.extra) << c.name;
  }
}

}  // namespace

// ---- Premium terms -----------------------------------------------------------------------

TEST_F(CoverageSteps, ACoverageIsPricedUnderItsOwnPlanAndTheBasePlan) {
  // The plans' end ages (image byte 129) tell the premium terms apart.
  base.Plan.Bytes[kPHImageEndAge] = 99;
  rider.Plan.Bytes[kPHImageEndAge] = 70;
  // The bounds take four bytes each, low byte first, so offset 4 is the start of the second bound
  // and 0x20 reads back as BandBounds[1] = 32.
  base.Plan.Bytes[kPHImageBands + 4] = 0x20;  // band 2 from 32
  Cession(1, "AA", 50);
  coverage.Cessions->Values.Date47 = 20250301;  // paid beyond the transaction
  RE.Current = coverage.Cessions;
  // Premium overrides: the terms are set up, the direct premiums not priced.
  base.TrailerAmounts[2].Flag2 = rider.TrailerAmounts[2].Flag2 = 1;
  PricingInHand().TrxFactors = {0.5, 2, 1};
  InHand().RenewalFlag = 1;
  // The rider goes first, where the two plans differ: its own terms must end at 70 while the base
  // terms end at 99. For the base coverage both are 99.
  for (tRiderRecord* coverageInHand : {&rider, &base}) {
    // Cleared in each round, so the terms checked below can come only from this WriteRider call.
    PricingInHand().PremiumPlan = PricingInHand().BasePremiumPlan = tPlanPremiumTerms{};
    InHand().Rider = coverageInHand;
    WriteRider(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
               RunInputs(), 4, coverageInHand, "RL", "RL",
               false, 20240301);
    EXPECT_EQ(PricingInHand().PremiumPlan.TableEndAge, coverageInHand->Plan.Byte(kPHImageEndAge));
    EXPECT_EQ(PricingInHand().BasePremiumPlan.TableEndAge, 99);
    EXPECT_EQ(PricingInHand().BasePremiumPlan.BandBounds[1], 0x20);
  }
  // SetUp does not reset the plan terms, so they are cleared here for the tests that follow.
  PricingInHand().PremiumPlan = PricingInHand().BasePremiumPlan = tPlanPremiumTerms{};
}
