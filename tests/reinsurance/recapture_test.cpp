// Recapture for a reinsurer: the reversal and pay pieces of a recaptured
// cession, recorded by a stand-in for the cession writing that moves the
// paid-to date as the writer does, and the split of a partly recaptured
// cession on a policy held in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "engine_fixture.h"
#include "files/companysetup.h"
#include "files/newfiles.h"
#include "files/planheader.h"
#include "files/polist.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "files/treaty.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/recapture.h"
#include "reinsurance/transactionstate.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

// Filled in the order the sink is called. It outlives each test, so SetUp empties it; otherwise
// pieces from an earlier test would shift the indexes checked later.
std::vector<tRecapturePiece> g_pieces;

void RecordPiece(const tRecapturePiece& piece) {
  g_pieces.push_back(piece);
  RE.Working.Values.Date47 = piece.Date;
}

// The engine state is global, and the fixture lends it its own records by pointer. A test first
// calls Policy, which builds the records and puts them in hand, then Node, which adds the
// recapture to carry out.
class Recapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Policy overwrites the version, key size and key layout in both headers, so copies are kept
    // here for TearDown to put back.
    savedRE_ = RE.Header;
    savedRI_ = RI.Header;
    enginetest::FreshRunInHand();
    g_pieces.clear();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "errors.txt", true));
    TransactionsInHand().RecapturePieceSink = RecordPiece;
  }
  // The test's policy and participation record out of hand, so that the
  // next run's start frees none of them.
  void TearDown() override {
    TransactionsInHand().RecapturePieceSink = nullptr;
    ErrorObject.Close();
    ErrorObject.IsEnabled = false;
    // The recapture nodes point at the fixture's rider, coverage and cession, so they are dealt
    // with while those members still exist.
    ReclaimMemory_RC();
    enginetest::TakeOutOfHand();
    // RP0 points at the member rp_, which dies with the fixture.
    InHand().RP0 = InHand().RPCursor = nullptr;
    RE.Header = savedRE_;
    RI.Header = savedRI_;
  }
  // Policy date 1 March 2001, annual premiums, one coverage with one
  // cession of `face` ceded to "R1", paid to `paidTo`.
  void Policy(int32_t paidTo, int64_t face) {
    // The current layouts, with keys that tell the cessions apart.
    RE.Header.Version = "015a";
    RI.Header.Version = "015a";
    // The key sizes and layouts are set before the coverage and the cession are built, because
    // their key texts are made through RI and RE further down.
    RE.Header.KeySize = kREKeyLength;
    RI.Header.KeySize = kRIKeyLength;
    SetDefaultKeyLayout(RE.Header, tExternalFileKind::RE, kRERecordLength);
    SetDefaultKeyLayout(RI.Header, tExternalFileKind::RI, kRIRecordLength);
    // Differs from the reinsurer's "R1", so a test can tell whose code a cession ends up with.
    CompanySetUp.CedingCompanyCode = "CO";
    insured_.Values.Date1 = 20010301;
    insured_.Values.Status[0] = 1;
    insured_.Values.Key.PolicyNumber = "P7";
    insured_.Coverages = &coverage_;
    coverage_.Values.Status[0] = 1;
    coverage_.Values.Number57 = 250000;
    coverage_.Values.Byte75 = 1;  // cession count
    coverage_.Image.assign(kRIRecordLength, '\0');
    coverage_.Values.Key.PolicyNumber = "P7";
    coverage_.KeyText = RI.KeyText("P7", coverage_.Values.Key.KeySuffix, 0);
    tRENode& c = cession_;
    c.Values.Key.PolicyNumber = "P7";
    c.Values.Key.CessionNumber = 1;
    c.Values.Status[0] = 1;
    c.Values.CedingCompanyCode = "R1";
    c.Values.CededAmount = face;
    // Both amounts start out equal. This one is narrowed to 32 bits, so a face passed in must fit
    // an int32_t.
    c.Values.Number55 = static_cast<int32_t>(face);
    c.Values.Date47 = paidTo;
    c.Image.assign(kRERecordLength, '\0');
    c.KeyText = RE.KeyText("P7", c.Values.Key.KeySuffix, 0, 1);
    coverage_.Cessions = &cession_;
    // Head and Current point at the fixture's records while Working is a copy. The copies are
    // therefore taken after every field is filled, and a later change to a Working record does not
    // show in the fixture's own one.
    PO.Head = PO.Current = &insured_;
    PO.Working = insured_;
    RI.Head = RI.Current = &coverage_;
    RI.Working = coverage_;
    RE.Current = &cession_;
    RE.Working = cession_;
    // One rider serves as both the base policy and the rider in hand. A test that needs two
    // different plans replaces Rider after this call.
    InHand().BasePolicy = InHand().Rider = &rider_;
    rp_.Reinsurer = "R1";
    InHand().RP0 = &rp_;
    SetModeVariablesFor(InHand(), 'A');
    InHand().PolicyState.PolicyDay = 1;
  }
  // Makes a chain of one node, as both top and tail; a second call would replace the first node
  // rather than add to it. `recorded` is the amount being recaptured, which against the cession's
  // face decides between a whole and a partial recapture.
  tRCNode* Node(int64_t recorded, int32_t recaptureDate, int32_t paidTo) {
    auto* node = new tRCNode;
    node->CedingCompanyCode = "R1";
    node->TreatyKey = "TREATY001";
    node->FixedAmount = static_cast<int32_t>(recorded);
    node->RecaptureDate = recaptureDate;
    node->CessionDate = node->CessionDateCopy = paidTo;
    node->Rider = &rider_;
    node->Coverage = &coverage_;
    node->Cession = &cession_;
    InHand().RC_Top = InHand().RC_Tail = node;
    return node;
  }
  std::string Errors() {
    // Lines still buffered would otherwise be missing from the text read back.
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "errors.txt");
  }
  vttest::TempDir dir;
  tPORecord insured_;
  tRINode coverage_;
  tRENode cession_;
  tRiderRecord rider_;
  tRPRecord rp_;
  tIndexHeader savedRE_, savedRI_;
};

// The recorded amount equals the face, so the cession is recaptured whole, without a split. From a
// paid-to date of March 2015 back to March 2012 gives three reversal pieces, and the way forward
// again gives three pay pieces.
TEST_F(Recapture, PiecesBackToTheRecaptureDateAndForwardAgain) {
  Policy(20150301, 100000);
  Node(100000, 20120301, 20150301);
  InHand().CurrentTrxCode = "RL";
  InHand().CurrentTrx.Reason = "RL";
  InHand().ChangeFlags.PendingReason = {'R', 'C'};
  InHand().PolicyState.RecapturePending = 1;
  RecapturePolicyForReinsurer(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                              RunInputs());

  // Each date is where the piece leaves the paid-to date, while the year is that of the period
  // covered. Counting from March 2001, the period from March 2014 to March 2015 is year 14, so
  // both the first reversal, dated 2014, and the last pay piece, dated 2015, carry 14.
  struct Expected {
    int32_t date;
    std::string code, reason;
    int year;
    bool reversal;
  } expected[] = {
      {20140301, "CC", "CH", 14, true},  {20130301, "CC", "CH", 13, true}, {20120301, "RC", "RC", 12, true},
      {20130301, "RC", "CH", 12, false}, {20140301, "RL", "CH", 13, false}, {20150301, "RL", "RL", 14, false},
  };
  // Stops the test on a wrong count, since the loop indexes both arrays by the same number.
  ASSERT_EQ(g_pieces.size(), std::size(expected));
  for (size_t i = 0; i < g_pieces.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_pieces[i].Date, expected[i].date);
    EXPECT_EQ(g_pieces[i].Code, expected[i].code);
    EXPECT_EQ(g_pieces[i].Reason, expected[i].reason);
    EXPECT_EQ(g_pieces[i].PolicyYear, expected[i].year);
    EXPECT_EQ(g_pieces[i].Reversal, expected[i].reversal);
  }
  // Whole years back reverse a year's premium; the stretch to the
  // recapture date is one mode; whole years forward pay one.
  EXPECT_EQ(g_pieces[0].Factors.ShareFactor, -1.0);
  EXPECT_EQ(g_pieces[0].Factors.PeriodFactor, -1.0);
  EXPECT_EQ(g_pieces[2].Factors.ModeFactor, -1.0);
  EXPECT_EQ(g_pieces[3].Factors.ShareFactor, 1.0);
  // The pay pieces carry the company's own code; the recaptured cession
  // takes the recapture status.
  EXPECT_EQ(RE.Working.Values.CedingCompanyCode, "CO");
  EXPECT_EQ(RE.Working.Values.Status[0], StatusNumbers[kStatusEntryRecapture]);
  EXPECT_EQ(ReversalMode, 0);
  EXPECT_EQ(InHand().PolicyState.RecapturePending, 0);
  EXPECT_EQ(InHand().CurrentTrxCode, "RL");
  // The reason went in as "RC" and must come out as the transaction's own "RL". It is read with an
  // explicit length because the characters need not end in a null.
  EXPECT_EQ(std::string(InHand().ChangeFlags.PendingReason.data(), 2), "RL");
  EXPECT_EQ(InHand().RC_Top, nullptr);
}

// Recapturing 40000 of a face of 100000 gives a ratio of 0.4 and leaves 60000 ceded. The split
// takes two steps in fixed order: the first works out the amounts and marks the split as pending,
// the second adds the cession and clears that mark.
TEST_F(Recapture, SplitOfAPartlyRecapturedCession) {
  Policy(20150301, 100000);
  tRCNode* node = Node(40000, 20120301, 20150301);
  tRecapture r(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), RunInputs(),
               *node);
  // Set by hand because the steps are called directly here, not through
  // RecapturePolicyForReinsurer.
  ReversalMode = 1;
  r.SplitRecapturedAmount();
  EXPECT_DOUBLE_EQ(r.Ratio, 0.4);
  EXPECT_TRUE(r.SplitPending);
  EXPECT_EQ(RE.Working.Values.CededAmount, 40000);
  EXPECT_EQ(RE.Working.Values.Number55, 40000);
  // 100000 less the recaptured 40000.
  EXPECT_EQ(RE.Working.Values.Number32, 60000);  // prior amount at risk

  r.AddRecapturedCession();
  EXPECT_TRUE(r.SplitMade);
  EXPECT_FALSE(r.SplitPending);
  EXPECT_EQ(r.SplitCount, 2);
  EXPECT_EQ(r.SplitCode, "R1");
  // 60 stays ceded in cession 1; cession 2 takes the recaptured 40.
  EXPECT_EQ(cession_.Values.CededAmount, 60000);
  EXPECT_EQ(cession_.Values.Number55, 60000);
  ASSERT_NE(cession_.Next, nullptr);
  const tRENode* added = cession_.Next;
  EXPECT_EQ(added->Values.Key.CessionNumber, 2);
  EXPECT_EQ(added->Values.CededAmount, 40000);
  EXPECT_EQ(added->Values.Number55, 40000);
  EXPECT_EQ(added->Values.Date47, 20150301);
  EXPECT_EQ(coverage_.Values.Byte75, 2);
  EXPECT_EQ(InHand().PolicyErrorLevel, 0) << Errors();
  // Starts at the added cession, not at the head of the chain, because the first cession is a
  // member of the fixture and must not be freed.
  RE.ReclaimMemory(&cession_.Next);
}

// Dividing the recorded 40000 by a zero face would give no usable ratio, so the ratio must be
// exactly 1, with no split pending and the error logged.
TEST_F(Recapture, ZeroCededFaceIsRecapturedWhole) {
  Policy(20150301, 0);
  tRCNode* node = Node(40000, 20120301, 20150301);
  tRecapture r(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), RunInputs(),
               *node);
  ReversalMode = 1;
  r.SplitRecapturedAmount();
  EXPECT_EQ(r.Ratio, 1.0);
  EXPECT_FALSE(r.SplitPending);
  EXPECT_FALSE(std::isnan(r.Ratio));
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
  EXPECT_NE(Errors().find("0355"), std::string::npos);
  // A face below the recorded one: recaptured whole as well.
  InHand().PolicyErrorBlock = tPolicyErrorBlock{};
  // 40000 over 30000 would be about 1.33; the ratio is held at 1 and nothing remains as the prior
  // amount. The error block was cleared first, so the level checked below comes from this call.
  RE.Working.Values.CededAmount = 30000;
  r.KeptAAR = 30000;
  r.AdjustReversalAmount();
  EXPECT_EQ(r.Ratio, 1.0);
  EXPECT_EQ(RE.Working.Values.Number32, 0);
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

TEST_F(Recapture, NoRoomForASplitCessionFailsThePolicy) {
  Policy(20150301, 100000);
  // 255 is the most an unsigned byte can count, so one more cession would wrap to 0. It is set
  // after Policy, which copies the coverage into Working and would overwrite it.
  RI.Working.Values.Byte75 = 255;
  tRCNode* node = Node(40000, 20120301, 20150301);
  tRecapture r(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), RunInputs(),
               *node);
  ReversalMode = 1;
  r.SplitRecapturedAmount();
  EXPECT_THROW(r.AddRecapturedCession(), tEngineRangeError);
  // The throw must come before anything is changed: the count stands and no cession has been
  // linked.
  EXPECT_EQ(RI.Working.Values.Byte75, 255);
  EXPECT_EQ(cession_.Next, nullptr);
}

// A treaty with one band priced from the given standard table.
tTreatyImage OneBandTreaty(const std::string& key, const std::string& table) {
  tTreatyImage t;
  t.SetText(kTYImageKey, key, kTreatyKeyLength);
  t.SetPrefixedText(kTYImageName, "RE " + key.substr(5, 2), 10);
  // The five bands of 26 bytes are blanked first, then given their numbers and table name; the
  // other order would wipe those out. A number left as four blanks would read as 538976288 instead
  // of 0.
  for (size_t at = kTYImageBands; at < kTYImageBands + 5 * 26; ++at) t.Bytes[at] = ' ';
  for (size_t b = 0; b < 5; ++b) t.SetInt32(kTYImageBands + 26 * b, 0);
  t.SetText(kTYImageBands + 4, table, 11);
  return t;
}

void PutBandBound(tPlanImage& plan, size_t band, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  // Stores the bound low byte first: 500000 is hex 0007A120 and goes in as 20, A1, 07, 00. The
  // unsigned copy keeps the shifts well defined for a negative value too.
  for (size_t i = 0; i < 4; ++i) plan.Bytes[kPHImageBands + 4 * band + i] = static_cast<uint8_t>(u >> (8 * i));
}

// The two treaties name different standard tables and the two plans have different second bounds,
// so each value checked shows which record it came from.
TEST_F(Recapture, EachCessionIsPricedUnderItsOwnTreatyAndItsCoveragesPlan) {
  reftest::tRecords records;
  for (const tTreatyImage& t : {OneBandTreaty("ABC01AA01", "SAARATES"), OneBandTreaty("ABC02BB01", "SBBRATES")}) {
    std::string stored;
    EncodeTreatyRecord(t, stored);
    records.push_back({t.Key(), stored});
  }
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
  ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  InHand().CurrentTrx.PolicyYear = 1;

  Policy(20150301, 100000);
  // The base coverage's plan has bands from 0 and 500000; the rider in
  // hand has its own plan with bands from 0 and 250000.
  PutBandBound(rider_.Plan, 1, 500000);
  tRiderRecord rider;
  PutBandBound(rider.Plan, 1, 250000);
  // Comes after Policy, which points Rider at the base rider. BasePolicy keeps pointing there, so
  // the two plans can be told apart.
  InHand().Rider = &rider;
  tRCNode* node = Node(100000, 20120301, 20150301);
  tRecapture r(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), RunInputs(),
               *node);

  struct Case {
    const char* cessionTreaty;
    std::string key;
    const char* table;
    bool notFound;
  };
  const Case cases[] = {
      {"ABC02BB01", "ABC02BB01", "SBBRATES", false},
      {"ABC01AA01", "ABC01AA01", "SAARATES", false},
      {"ABC09XX01", kNoTreatyKey, "", true},
  };
  // Before each case a treaty other than the cession's own is read, so terms left over from it
  // would show as the wrong key or table. The third case names a treaty that is not in the file,
  // and must end with the no-treaty key, an empty table and the not-found mark.
  for (const Case& c : cases) {
    // The node's treaty was the last one read (the trace of the recapture).
    ASSERT_EQ(
        GetTYName(InHand(), PricingInHand(), SelectionInHand(),
                  c.cessionTreaty == std::string("ABC01AA01") ? "ABC02BB01" : "ABC01AA01")
            .substr(0, 3),
        "RE ");
    RE.Working.Values.TreatyKey = c.cessionTreaty;
    // Empties the plan in hand, so the bounds checked below have to come from the riders' own
    // plans.
    PH.Image = tPlanImage{};
    r.SetUpCessionPricing();
    EXPECT_EQ(PricingInHand().TreatyTerms.Key, c.key) << c.cessionTreaty;
    EXPECT_EQ(PricingInHand().TreatyPremium.Bands[0].Standard, tRateSpec::FromText(c.table)) << c.cessionTreaty;
    EXPECT_EQ(CessionMarks(TransactionsInHand(), RE.Current).TreatyNotFound, c.notFound) << c.cessionTreaty;
    EXPECT_EQ(PricingInHand().PremiumPlan.BandBounds[1], 250000) << c.cessionTreaty;
    EXPECT_EQ(PricingInHand().BasePremiumPlan.BandBounds[1], 500000) << c.cessionTreaty;
  }
  TY.CloseFile();
  // The terms and marks live in global state, and are cleared so that later tests do not start
  // with this treaty's pricing.
  PricingInHand().TreatyPremium = tTreatyPremiumTerms{};
  PricingInHand().TreatyTerms = tPricingTerms{};
  ResetCessionMarks(TransactionsInHand());
}

}  // namespace
