// Capacity that prior cessions on the same life use: a prior to the treaty,
// the "Max Auto All TY" headroom, an entry without a reinsurer, a prior
// spread over the reinsurers across bands, the shares turned into amounts,
// and the company's specified retention fitted to its treaties.
#include "allocation_fixture.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/selectionstate.h"
#include "tools/enginehand/enginehand.h"

namespace {

using alloctest::AllocationTest;
using alloctest::Treaty;

TEST_F(AllocationTest, PriorsTakeCapacityFromBandOneUp) {
  struct Case {
    std::string name;
    int32_t prior;
    int32_t maxAutoAll;  // above "Max Auto" (250,000): headroom used first
    int32_t actual;
    std::vector<int32_t> bands;  // actual capacity of bands 1 and 2
  };
  const std::vector<Case> cases = {
      {"prior", 100000, 0, 150000, {50000, 100000}},
      {"none", 0, 0, 250000, {150000, 100000}},
      {"whole", 300000, 0, 0, {0, 0}},
      {"headroom", 100000, 300000, 200000, {100000, 100000}},
  };
  for (const Case& c : cases) {
    // Capacity 150,000 in band 1 and 100,000 in band 2.
    Treaty t{"ABC01AA01", {{0, 10000000}, {150000, 10000000}, {250000, 0}}};
    t.maxAuto = 250000;
    t.maxAutoAll = c.maxAutoAll;
    Select({t}, 100000);
    Entry('P', "AA", "ABC01AA01", c.prior);
    CalculateTYCapacity(p, a, s);
    const tTYPAllocation& w = Work(a, *SelectionInHand().Typ0);
    EXPECT_EQ(w.Capacity, 250000) << c.name;
    EXPECT_EQ(w.ActualCapacity, c.actual) << c.name;
    EXPECT_EQ((std::vector<int32_t>{w.ActualBandCapacity[0], w.ActualBandCapacity[1]}), c.bands) << c.name;
    EXPECT_EQ(SelectionInHand().Typ0->CededFace, 0) << c.name;
    DisposeAllocation(p, a, s);
    DisposeMOPointers(a);
  }
}

TEST_F(AllocationTest, AnEntryWithoutAReinsurerDoesNotChangeTheTreatysCapacity) {
  Select({{"ABC01AA01", {{0, 10000000}, {250000, 0}}}}, 100000);
  Entry('O', "AA", "ABC01AA01", 100000);
  Entry('P', "  ", "ABC01AA01", 50000);
  ASSERT_EQ(AllocationInHand().MO0->Next->Reinsurer(), "  ");
  int with = 0;
  int32_t total = 0;
  CalculateCapacityInBand(p, a, s, 1, with, total);
  Work(a, *SelectionInHand().Typ0).Capacity = 250000;
  AdjustActualCapacityByPriors(p, a, s);
  EXPECT_EQ(Work(a, *SelectionInHand().Typ0).ActualCapacity, 150000);
  EXPECT_EQ(Work(a, *SelectionInHand().Typ0).ActualBandCapacity[0], 150000);
}

TEST_F(AllocationTest, APriorWithoutAReinsurerFillsBandOneAndGoesOn) {
  Select({{"ABC00ZZ01", {{0, 0}, {100000, 0}, {500000, 0}}},
          {"ABC01AA01", {{0, 10000000}, {100000, 10000000}, {500000, 0}}}},
         100000);
  Entry('P', "  ", "", 150000);
  CalculateTYCapacity(p, a, s);
  const tTYPAllocation& w = Work(a, *Node("ABC01AA01"));
  EXPECT_EQ(w.ActualBandCapacity[0], 0);        // band 1 (100,000 wide) used up
  EXPECT_EQ(w.ActualBandCapacity[1], 350000);   // 50,000 of band 2
  EXPECT_EQ(w.ActualCapacity, 350000);
  EXPECT_EQ(Work(a, *Node("ABC00ZZ01")).ActualCapacity, 0);
  const std::string errors = Errors();
  EXPECT_NE(errors.find("613"), std::string::npos) << errors;
  EXPECT_NE(errors.find("[Prior=150,000:ABC01AA01=350,000]"), std::string::npos) << errors;
}

TEST_F(AllocationTest, PriorsTurnSharesIntoAmountsAndLowerTheHigherBands) {
  // Two reinsurers share a 500,000 first band; a prior of 100,000 to AA.
  Select({{"ABC01AA01", {{0, 5000000}, {500000, 5000000}}}, {"ABC02BB01", {{0, 5000000}, {500000, 5000000}}}},
         400000);
  Entry('P', "AA", "ABC01AA01", 100000);
  CalculateTYCapacity(p, a, s);
  tTYPRecord& aa = *Node("ABC01AA01");
  tTYPRecord& bb = *Node("ABC02BB01");
  EXPECT_EQ(Work(a, aa).ActualCapacity, Work(a, aa).Capacity - 100000);
  EXPECT_EQ(Work(a, aa).ActualBandCapacity[0], 150000);
  // Band 1 shares became amounts of the 500,000 width.
  EXPECT_EQ(BandShare(p, aa, 1), 250000);
  EXPECT_EQ(BandShare(p, bb, 1), 250000);
  EXPECT_EQ(Work(a, aa).NaturalAllocation[0], 200000);
  EXPECT_EQ(aa.CededFace, 0);
  EXPECT_EQ(bb.CededFace, 0);
}

TEST_F(AllocationTest, RetentionFitsTheCompanyTreatiesCapacity) {
  struct Case {
    std::string name;
    int32_t ownO, aaO, bbO;
    std::vector<int32_t> amounts;  // own, AA, BB after
    int32_t mooTotal;
  };
  const std::vector<Case> cases = {
      {"fits", 100000, 200000, 100000, {100000, 200000, 100000}, 300000},
      {"excess", 150000, 200000, 100000, {100000, 233333, 116667}, 350000},
  };
  for (const Case& c : cases) {
    // The company's treaty holds 100,000.
    Select({{"ABC00ZZ01", {{0, 10000000}, {100000, 0}}}, {"ABC01AA01", {{0, 0}, {100000, 10000000}}},
            {"ABC02BB01", {{0, 0}, {100000, 10000000}}}},
           450000);
    Entry('O', "ZZ", "ABC00ZZ01", c.ownO, 'I');
    Entry('O', "AA", "ABC01AA01", c.aaO, 'I');
    Entry('O', "BB", "ABC02BB01", c.bbO, 'I');
    SumMOGroups(a);
    ASSERT_EQ(AllocationInHand().MOGroupTotals.OwnO, c.ownO);
    CalculateTYCapacity(p, a, s);  // the first entry came from the in-force records
    std::vector<int32_t> got;
    for (tMORecord* m = AllocationInHand().MO0; m; m = m->Next) got.push_back(m->Amount);
    EXPECT_EQ(got, c.amounts) << c.name;
    EXPECT_EQ(AllocationInHand().MOOTotal, c.mooTotal) << c.name;
    EXPECT_EQ(AllocationInHand().MOGroupTotals.RetentionCapacity, 100000) << c.name;
    DisposeAllocation(p, a, s);
    DisposeMOPointers(a);
    AllocationInHand().MOGroupTotals = tMOGroupTotals{};
  }
}

TEST_F(AllocationTest, PriorsBeyondABandLowerTheBandsAndCallInFurtherTreaties) {
  struct Case {
    std::string prefix;   // of the second selection
    bool added;           // a treaty of the second pass joined the list
    std::string message;  // 140 when one joined, else 115
  };
  const std::vector<Case> cases = {{"ABC", true, "140"}, {"QRS", false, "115"}};
  for (const Case& c : cases) {
    Treaty aa{"ABC01AA01", {{0, 10000000}, {250000, 0}}};
    aa.priorBands = 1;
    Treaty cc{"ABC03CC01"};
    cc.secondPass = 1;
    Select({aa, cc}, 200000);
    ASSERT_EQ(SelectionInHand().Typ0->Next, nullptr);  // the second-pass treaty is not a first choice
    AllocationInHand().FirstSelection = tFirstSelection{20240101, 40, 'A', c.prefix, ' ', 'O', "   ", "  "};
    Entry('P', "AA", "ABC01AA01", 200000);
    const size_t before = Errors().size();
    CalculateTYCapacity(p, a, s);
    const std::string added = Errors().substr(before);
    EXPECT_NE(added.find(c.message), std::string::npos) << c.prefix << added;
    EXPECT_EQ(SelectionInHand().Typ0->Treaty.Byte(alpos::kRemarkUnavailable), 1);
    EXPECT_EQ(Work(a, *SelectionInHand().Typ0).ActualCapacity, 50000);
    ASSERT_EQ(SelectionInHand().Typ0->Next != nullptr, c.added) << c.prefix;
    if (c.added) {
      const tTYPRecord& joined = *SelectionInHand().Typ0->Next;
      EXPECT_EQ(joined.Key(), "ABC03CC01");
      EXPECT_EQ(joined.Treaty.Byte(alpos::kRemarkPriors), 1);
      EXPECT_EQ(BandCount(joined), 5);
      EXPECT_GT(Work(a, joined).Capacity, 0);
      EXPECT_EQ(joined.CededFace, 0);  // reset for the allocation proper
    }
    EXPECT_EQ(SelectionInHand().SelectionParameters.SecondPass, 0);
    DisposeAllocation(p, a, s);
    DisposeMOPointers(a);
  }
}

}  // namespace
