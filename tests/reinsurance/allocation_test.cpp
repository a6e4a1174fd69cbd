// Placing a coverage's amount to cede band by band over candidate treaties
// selected from a treaty file: share normalisation, the rounding remainder,
// minimum cessions, the shortfall of a new policy, band alignment, an empty
// list and a division by an amount of 0.
#include "allocation_fixture.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/picture.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/selectionstate.h"
#include "tools/enginehand/enginehand.h"

namespace {

using alloctest::AllocationTest;
using alloctest::Treaty;

// The allocation's in-line rounding gives what RoundHalfEven gives over the
// whole range it is used in: halves to the even side, either sign, the ends.
TEST(AllocationRounding, InLineRoundingIsRoundHalfEven) {
  const std::vector<double> values = {0.0, -0.0, 0.49999999999999994, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 2.4999, 2.5001,
                                      -2.4999, -2.5001, 1e-300, -1e-300, 12345.5, 12346.5, -12345.5, 999999.499999,
                                      2147483646.5, 2147483647.0, 2147483647.4999998, -2147483647.5, -2147483648.0,
                                      -2147483648.5, -2147483648.4999998, 1234567.0 * 0.3333333, 250000.0 / 3.0};
  for (double v : values) EXPECT_EQ(RoundHalfEven32(v), RoundHalfEven(v)) << v;
  // Every quarter from -3 to 3 (the halves among them).
  for (int q = -12; q <= 12; ++q) EXPECT_EQ(RoundHalfEven32(q / 4.0), RoundHalfEven(q / 4.0)) << q / 4.0;
}

TEST_F(AllocationTest, SharesOfABandAreNormalisedToWholeShares) {
  struct Case {
    std::vector<int32_t> shares;
    bool own;  // the first treaty is the company's
    std::vector<int32_t> normalised;
    double cededFraction;
  };
  const std::vector<Case> cases = {
      {{1, 3}, false, {2500000, 7500000}, 0.9999999},
      {{1, 1, 1}, false, {3333333, 3333333, 3333333}, 0.9999999},
      {{2, 6}, true, {2500000, 7500000}, 0.75},
      {{0, 0}, true, {0, 0}, 0.9999999},  // shares summing to 0 stay
  };
  for (const Case& c : cases) {
    std::vector<Treaty> treaties;
    const char* reinsurers[] = {"AA", "BB", "CC"};
    for (size_t i = 0; i < c.shares.size(); ++i)
      treaties.push_back({"ABC0" + std::to_string(i + 1) + (i == 0 && c.own ? "ZZ" : reinsurers[i]) + "01",
                          {{0, c.shares[i]}}});
    Select(treaties, 1000);
    NormalizeReinsurersRatios(p, a, s, 1);
    std::vector<int32_t> got;
    for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next) got.push_back(BandShare(p, *n, 1));
    EXPECT_EQ(got, c.normalised) << c.shares[0] << ":" << c.shares[1];
    EXPECT_DOUBLE_EQ(AllocationInHand().CededFraction, c.cededFraction) << c.shares[0] << ":" << c.shares[1];
    DisposeAllocation(p, a, s);
  }
}

TEST_F(AllocationTest, RemainderOfABandGoesToTheFirstTreatyWithCapacity) {
  Select({{"ABC01AA01", {{0, 1}}}, {"ABC02BB01", {{0, 1}}}, {"ABC03CC01", {{0, 1}}}}, 1000);
  AllocateToTreaties(p, a, s, rns, false);
  EXPECT_EQ(Faces(), "ABC01AA01=334 ABC02BB01=333 ABC03CC01=333");
  EXPECT_EQ(AllocationInHand().AmountPlaced, 1000);
  EXPECT_EQ(Pointers(), "ABC01AA01:334 ABC02BB01:333 ABC03CC01:333");
}

// Rounded shares that add up to more than the amount: the excess comes off
// the first treaty that placed that much in the band (the company's, first
// in the list), so that the amount placed is the face; an excess the
// band's rounding cannot make (a specified amount above the face) stays
// for ListAllocation to report.
TEST_F(AllocationTest, ARoundingExcessOfABandComesOffItsFirstTreaty) {
  struct Case {
    const char* name;
    std::vector<Treaty> treaties;
    int32_t face;
    int32_t specified;  // an 'O' entry of AA with this amount (0: none)
    std::string faces;
    int32_t placed;
  };
  const std::vector<Case> cases = {
      {"shares 4:3:4 of 375,000 round to 375,001",
       {{"ABC00ZZ01", {{0, 4}}}, {"ABC01AA01", {{0, 3}}}, {"ABC02BB01", {{0, 4}}}},
       375000, 0, "ABC00ZZ01=136363 ABC01AA01=102273 ABC02BB01=136364", 375000},
      {"the first treaty without a share in the band keeps its nothing",
       {{"ABC00ZZ01", {{0, 0}}}, {"ABC01AA01", {{0, 4}}}, {"ABC02BB01", {{0, 3}}}, {"ABC03CC01", {{0, 4}}}},
       375000, 0, "ABC00ZZ01=0 ABC01AA01=136363 ABC02BB01=102273 ABC03CC01=136364", 375000},
      {"a specified amount above the face is no rounding (the override drops the company)",
       {{"ABC00ZZ01", {{0, 1}}}, {"ABC01AA01", {{0, 1}}}},
       375000, 500000, "ABC01AA01=500000", 500000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.treaties, c.face);
    if (c.specified) Entry('O', "AA", "ABC01AA01", c.specified);
    AllocateToTreaties(p, a, s, rns, false);
    EXPECT_EQ(Faces(), c.faces);
    EXPECT_EQ(AllocationInHand().AmountPlaced, c.placed);
    if (c.placed == c.face) {
      int32_t bands = 0;
      for (tCededPointerRecord* p = InHand().AR; p; p = p->Next) bands += p->BandAmount[0];
      EXPECT_EQ(bands, c.face) << Pointers();
    }
    DisposeAllocation(p, a, s);
    DisposeMOPointers(a);
  }
}

TEST_F(AllocationTest, AmountsGoBandByBandUpToEachTreatysCapacity) {
  // The company keeps the first 100,000 whole, then 40 % of what lies above.
  Select({{"ABC00ZZ01", {{0, 10000000}, {100000, 4000000}}}, {"ABC01AA01", {{0, 0}, {100000, 6000000}}}}, 600000);
  AllocateToTreaties(p, a, s, rns, false);
  EXPECT_EQ(Faces(), "ABC00ZZ01=300000 ABC01AA01=300000");
  EXPECT_EQ(Pointers(), "ABC00ZZ01:100000,200000 ABC01AA01:0,300000");
  EXPECT_EQ(Errors().find("607"), std::string::npos);
}

TEST_F(AllocationTest, ACessionBelowTheMinimumGoesToRetention) {
  struct Case {
    bool repeat;
    bool held;  // the coverage already has a cession of the treaty
    std::string faces;
    bool warned;
  };
  const std::vector<Case> cases = {
      {false, false, "ABC00ZZ01=40000 ABC01AA01=0", true},
      {true, false, "ABC00ZZ01=40000 ABC01AA01=0", false},
      {false, true, "ABC00ZZ01=36000 ABC01AA01=4000", false},
  };
  for (const Case& c : cases) {
    Treaty aa{"ABC01AA01", {{0, 1000000}}};
    aa.minCess = 5000;
    Select({{"ABC00ZZ01", {{0, 9000000}}}, aa}, 40000);
    if (c.held) {
      tExistingCession e;
      e.TreatyKey = "ABC01AA01";
      e.Reinsurer = "AA";
      AllocationInHand().AllocationInput.Cessions = {e};
    }
    const size_t before = Errors().size();
    AllocateToTreaties(p, a, s, rns, c.repeat);
    EXPECT_EQ(Faces(), c.faces) << c.repeat << c.held;
    const std::string added = Errors().substr(before);
    EXPECT_EQ(added.find("604") != std::string::npos, c.warned) << added;
    if (c.warned) {
      EXPECT_NE(added.find("4,000 AA ABC01AA01:T-ABC01AA"), std::string::npos) << added;
    }
    if (!c.held) {
      EXPECT_EQ(Pointers(), "ABC00ZZ01:40000 ABC01AA01:0");
    }
    DisposeAllocation(p, a, s);
    AllocationInHand().AllocationInput.Cessions.clear();
  }
}

TEST_F(AllocationTest, ShortfallIsAbsorbedByFacesEndingInNine) {
  struct Case {
    bool newPolicy;
    size_t cessions;  // of an in-force coverage
    int32_t shortfall;
    std::string faces;
    int32_t placed;
  };
  const std::vector<Case> cases = {
      {true, 0, 2, "ABC00ZZ01=50000 ABC01AA01=20000", 70000},
      {true, 0, 3, "ABC00ZZ01=49999 ABC01AA01=19999", 69998},  // more than the two cessions
      {false, 0, 2, "ABC00ZZ01=49999 ABC01AA01=19999", 69998},
      {false, 2, 2, "ABC00ZZ01=50000 ABC01AA01=20000", 70000},
      {true, 0, 1, "ABC00ZZ01=50000 ABC01AA01=19999", 69999},
  };
  for (const Case& c : cases) {
    Select({{"ABC00ZZ01", {{0, 5000000}}}, {"ABC01AA01", {{0, 5000000}}}}, 70000);
    AllocationInHand().AllocationInput.NewPolicy = c.newPolicy;
    AllocationInHand().AllocationInput.Cessions.assign(c.cessions, tExistingCession{});
    Node("ABC00ZZ01")->CededFace = 49999;
    Node("ABC01AA01")->CededFace = 19999;
    AllocationInHand().AmountToCede = 69998 + c.shortfall;
    AllocationInHand().AmountPlaced = 69998;
    FinishAllocation(p, a, s, false);
    EXPECT_EQ(Faces(), c.faces) << c.newPolicy << c.cessions << c.shortfall;
    EXPECT_EQ(AllocationInHand().AmountPlaced, c.placed);
    DisposeAllocation(p, a, s);
  }
}

TEST_F(AllocationTest, DifferentBandLimitsAreAlignedAcrossTreaties) {
  Select({{"ABC01AA01", {{0, 5000000}, {500000, 2000000}}}, {"ABC02BB01", {{0, 5000000}, {1000000, 8000000}}}},
         2000000);
  NormalizeBands(p, a, s);
  for (const char* key : {"ABC01AA01", "ABC02BB01"}) {
    tTYPRecord& n = *Node(key);
    ASSERT_EQ(BandCount(n), 3) << key;
    EXPECT_EQ(LowerLimit(p, n, 1), 0);
    EXPECT_EQ(LowerLimit(p, n, 2), 500000);
    EXPECT_EQ(LowerLimit(p, n, 3), 1000000);
  }
  // The split band keeps its share in both halves.
  EXPECT_EQ(Node("ABC01AA01")->Share(3), 2000000);
  EXPECT_EQ(Node("ABC02BB01")->Share(2), 5000000);
  EXPECT_EQ(Node("ABC02BB01")->Share(3), 8000000);
  const std::string errors = Errors();
  EXPECT_NE(errors.find("111"), std::string::npos) << errors;
  EXPECT_NE(errors.find("ABC01AA01 band 2 changed to     500,000"), std::string::npos) << errors;
  EXPECT_TRUE(AllocationInHand().CapacityReportAsked);
}

TEST_F(AllocationTest, AlignedBandsArePlacedOverAllTheirBands) {
  Select({{"ABC01AA01", {{0, 5000000}, {500000, 2000000}}}, {"ABC02BB01", {{0, 5000000}, {1000000, 8000000}}}},
         2000000);
  AllocateToTreaties(p, a, s, rns, false);
  // Band 1: half each of 500,000. Band 2 (500,000 wide): shares 2 to 5, so
  // 2,857,143 and 7,142,857 of a whole, each cut to its capacity. Band 3:
  // 20 % and 80 % of the 1,000,000 left.
  EXPECT_EQ(Faces(), "ABC01AA01=592857 ABC02BB01=1407143");
  EXPECT_EQ(Pointers(), "ABC01AA01:250000,142857,200000 ABC02BB01:250000,357143,800000");
}

TEST_F(AllocationTest, AnEmptyListGivesNoCession) {
  // An entry of nothing to place keeps the selection's own message (110)
  // away and leaves no override to report.
  Entry('O', "AA", "XYZ01AA01", 0);
  Select({{"XYZ01AA01"}}, 100000);  // another prefix: nothing selected
  ASSERT_EQ(SelectionInHand().Typ0, nullptr);
  AllocateToTreaties(p, a, s, rns, false);
  EXPECT_NE(Errors().find("607"), std::string::npos);
  EXPECT_EQ(InHand().AR, nullptr);
  EXPECT_EQ(AllocationInHand().AmountPlaced, 0);
}

TEST_F(AllocationTest, ADivisionByAZeroTotalFailsThePolicy) {
  // An in-force coverage whose specified entries sum to 0 while an 'O' entry
  // still holds more than the amount to cede.
  Select({{"ABC01AA01"}}, 100000);
  Entry('O', "AA", "ABC01AA01", 250000);
  AllocationInHand().AllocationInput.NewPolicy = false;
  AllocationInHand().MOOTotal = 0;
  try {
    AllocateToTreaties(p, a, s, rns, false);
    FAIL() << "no error";
  } catch (const tEngineRangeError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("AllocateBand"), std::string::npos) << what;
    EXPECT_NE(what.find("WL"), std::string::npos) << what;
  }
}

TEST_F(AllocationTest, ABandOutsideOneToTenIsARangeError) {
  Select({{"ABC01AA01"}}, 100000);
  for (int b : {0, 11, -1}) {
    AllocationInHand().CurrentBand = b;
    EXPECT_THROW(AllocateBand(p, a, s), tEngineRangeError) << b;
    EXPECT_THROW(AddToCededPointer(p, a, b, "ABC01AA01", 1), tEngineRangeError) << b;
  }
  EXPECT_EQ(InHand().AR, nullptr);
}

TEST_F(AllocationTest, CededPointerBandsFollowTheExtractFace) {
  struct Case {
    int32_t extractFace;
    int32_t toCede;
    int32_t amount;
    int32_t stored;
  };
  const std::vector<Case> cases = {{100000, 100000, 50000, 50000},
                                   {50000, 100000, 50000, 25000},
                                   {1, 3, 1, 0},       // 0.333 rounds to 0
                                   {3, 2, 7, 7},
                                   {1, 2, 1, 0}};      // a half goes to the even neighbour
  for (const Case& c : cases) {
    AllocationInHand().AllocationInput.ExtractFace = c.extractFace;
    AllocationInHand().AmountToCede = c.toCede;
    AddToCededPointer(p, a, 2, "ABC01AA01", c.amount);
    ASSERT_NE(InHand().AR, nullptr);
    EXPECT_EQ(InHand().AR->BandAmount[1], c.stored) << c.extractFace << "/" << c.toCede;
    EXPECT_EQ(InHand().AR->Total, 0);
    DisposeCededPointers(p);
  }
}

// One pointer per treaty key as nine characters (a longer key cut, a
// shorter one blank-padded), found again for each later band; a list freed
// elsewhere starts again from a first pointer.
TEST_F(AllocationTest, CededPointersAreOnePerNineCharacterTreatyKey) {
  AllocationInHand().AllocationInput.ExtractFace = 100;
  AllocationInHand().AmountToCede = 100;
  struct Add {
    int band;
    std::string key;
    int32_t amount;
  };
  const std::vector<Add> adds = {{1, "ABC01AA01", 10},    {1, "ABC02BB01", 20}, {2, "ABC01AA01XYZ", 30},
                                 {1, "ABC01", 40},        {1, "ABC01AA01", 5},  {3, "ABC01    ", 6},
                                 {2, "ABC02BB01 ", -20}};
  for (const Add& x : adds) AddToCededPointer(p, a, x.band, x.key, x.amount);
  EXPECT_EQ(Pointers(), "ABC01AA01:15,30 ABC02BB01:20,-20 ABC01    :40,0,6");
  while (InHand().AR) {
    tCededPointerRecord* next = InHand().AR->Next;
    delete InHand().AR;
    InHand().AR = next;
  }
  AddToCededPointer(p, a, 1, "ABC02BB01", 7);
  AddToCededPointer(p, a, 1, "ABC01AA01", 8);
  EXPECT_EQ(Pointers(), "ABC02BB01:7 ABC01AA01:8");
}

TEST_F(AllocationTest, AnOverrideDropsTheTreatiesItDoesNotName) {
  Select({{"ABC00ZZ01", {{0, 5000000}}}, {"ABC01AA01", {{0, 2500000}}}, {"ABC02BB01", {{0, 2500000}}}}, 100000);
  Entry('O', "AA", "ABC01AA01", 60000);
  Entry('O', "ZZ", "ABC00ZZ01", 40000);
  AllocateToTreaties(p, a, s, rns, false);
  EXPECT_EQ(Faces(), "ABC00ZZ01=40000 ABC01AA01=60000");
}

TEST_F(AllocationTest, BaseRatiosReplaceTheBandsOfEveryTreaty) {
  Treaty own{"ABC00ZZ01", {{0, 5000000}, {100000, 2000000}}};
  Select({own, {"ABC01AA01", {{0, 5000000}, {100000, 8000000}}}, {"ABC02BB01"}}, 100000);
  SelectionInHand().Typ0->Treaty.Bytes[alpos::kBaseRatios] = 1;
  AllocationInHand().AllocationInput.EarlierSequences = 1;
  AllocationInHand().AllocationInput.BaseRatiosRead = true;
  AllocationInHand().AllocationInput.BaseRatios = {{"AA", 0.6}, {"ZZ", 0.25}, {"ZZ", 0.15}};
  Entry('P', "CC", "ABC09CC01", 1000);  // matches no treaty: goes
  Entry('P', "AA", "ABC01AA01", 2000);
  CheckBaseRatios(p, a, s);
  std::vector<std::string> got;
  for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next)
    got.push_back(std::to_string(BandCount(*n)) + ":" + std::to_string(LowerLimit(p, *n, 1)) + ":" +
                  std::to_string(BandShare(p, *n, 1)) + ":" + std::to_string(n->Share(2)));
  // The company's first treaty takes the later of its two ratios; BB has none.
  EXPECT_EQ(got, (std::vector<std::string>{"1:0:1500000:0", "1:0:6000000:0", "1:0:0:0"}));
  ASSERT_NE(AllocationInHand().MO0, nullptr);
  EXPECT_EQ(AllocationInHand().MO0->Reinsurer(), "AA");
  EXPECT_EQ(AllocationInHand().MO0->Next, nullptr);
  AllocateToTreaties(p, a, s, rns, false);
  EXPECT_EQ(Faces(), "ABC00ZZ01=20000 ABC01AA01=80000 ABC02BB01=0");
}

TEST_F(AllocationTest, EarlierSequencesClearTheSearchFlagOfTheirTreaties) {
  Select({{"ABC00ZZ01"}, {"ABC01AA01"}, {"ABC02BB01"}}, 100000);
  for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next) n->Flags = 1;
  AllocationInHand().AllocationInput.EarlierCessions = {{"AA", "T-ABC01AA0"}, {"BB", "OTHER"}};
  SetRECounter(a, s);
  std::string flags;
  for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next) flags += std::to_string(n->Flags & 1);
  EXPECT_EQ(flags, "101");
}

TEST_F(AllocationTest, OverTheAutomaticLimitTheCessionIsFacultative) {
  struct Case {
    std::string name;
    int32_t reinsurerAuto, ownAuto;
    char extractType;
    bool repeat;
    std::string types;  // cession letters of the nodes after
    char extractAfter;
    std::string messages;  // of 608 and 640
  };
  const std::vector<Case> cases = {
      {"within", 99999999, 99999999, ' ', false, "AA", ' ', ""},
      {"reinsurer over", 40000, 99999999, ' ', false, "AF", 'F', "608"},  // the company node came first
      {"already facultative", 99999999, 99999999, 'O', false, "OO", 'O', ""},
      {"company over", 99999999, 40000, ' ', false, "AA", ' ', "640"},
  };
  for (const Case& c : cases) {
    Treaty own{"ABC00ZZ01", {{0, 5000000}}};
    own.maxAuto = c.ownAuto;
    Treaty aa{"ABC01AA01", {{0, 5000000}}};
    aa.maxAuto = c.reinsurerAuto;
    Select({own, aa}, 100000);
    AllocationInHand().AllocationInput.CessionType = c.extractType;
    const size_t before = Errors().size();
    AllocateToTreaties(p, a, s, rns, c.repeat);
    std::string types;
    for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next)
      types += static_cast<char>(n->Treaty.Byte(typos::kCessionLetter));
    EXPECT_EQ(types, c.types) << c.name;
    EXPECT_EQ(AllocationInHand().AllocationInput.CessionType, c.extractAfter) << c.name;
    const std::string added = Errors().substr(before);
    std::string seen;
    for (const char* m : {"608", "640"})
      if (added.find(m) != std::string::npos) seen += m;
    EXPECT_EQ(seen, c.messages) << c.name << added;
    if (c.name == "company over") {
      EXPECT_NE(added.find("ABC00ZZ01:TY.MaxAuto=40,000 CededFace=50,000 Capacity=50,000,000"), std::string::npos)
          << added;
    }
    DisposeAllocation(p, a, s);
  }
}

TEST_F(AllocationTest, ABandWithoutCapacityBelowOneWithCapacityIsReported) {
  Select({{"ABC01AA01", {{0, 0}, {100000, 10000000}}}, {"ABC02BB01", {{0, 0}, {100000, 10000000}}}}, 300000);
  AllocateToTreaties(p, a, s, rns, false);
  const std::string errors = Errors();
  EXPECT_NE(errors.find("615"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Band: 1:ABC01AA01, ABC02BB01, "), std::string::npos) << errors;
  // Nothing could go in band 1, so band 2 takes the whole amount.
  EXPECT_EQ(Faces(), "ABC01AA01=150000 ABC02BB01=150000");
  EXPECT_EQ(Pointers(), "ABC01AA01:0,150000 ABC02BB01:0,150000");
}

TEST_F(AllocationTest, ASpecifiedAmountWithoutAReinsurerIsNoted) {
  Select({{"ABC01AA01"}}, 100000);
  AllocationInHand().AllocationInput.SpecifiedAmount = 5000;
  AllocateToTreaties(p, a, s, rns, false);
  EXPECT_NE(Errors().find("606"), std::string::npos);
  EXPECT_EQ(Faces(), "ABC01AA01=100000");
}

// The company's own treaty: the treaty's two reinsurer bytes against the
// company's code blank-padded (or cut) to two characters, whatever the
// code's length; the code the allocation writes is that same padded pair.
TEST_F(AllocationTest, TheOwnTreatyIsTheOneOfTheCompanysPaddedCode) {
  struct Case {
    std::string company;
    std::string reinsurer;  // the treaty's two bytes
    bool own;
    std::string code;  // CedingCode()
  };
  const std::vector<Case> cases = {
      {"ZZ", "ZZ", true, "ZZ"},   {"ZZ", "ZY", false, "ZZ"}, {"ZZ", "YZ", false, "ZZ"},
      {"Z", "Z ", true, "Z "},    {"Z", "ZZ", false, "Z "},  {"", "  ", true, "  "},
      {"", "AA", false, "  "},    {"ZZX", "ZZ", true, "ZZ"}, {"ZZX", "ZX", false, "ZZ"},
  };
  for (const Case& c : cases) {
    CompanySetUp.CedingCompanyCode = c.company;
    tTYPRecord node;
    node.Treaty.SetText(typos::kReinsurer, c.reinsurer, 2);
    EXPECT_EQ(IsOwnTreaty(node), c.own) << "[" << c.company << "] [" << c.reinsurer << "]";
    EXPECT_EQ(IsOwnTreaty(node), node.Reinsurer() == CedingCode()) << "[" << c.company << "]";
    EXPECT_EQ(CedingCode(), c.code) << "[" << c.company << "]";
  }
  CompanySetUp.CedingCompanyCode = "ZZ";
}

// ---- Band alignment against every pair asked afresh -------------------------------

// The band alignment as first written: each later treaty against each
// earlier one, its band count, limit and share from that band on asked
// again for every pair. The engine's asks them once a later treaty and
// again after a limit was inserted: both must leave the same bands and
// the same messages.
void InsertLimitByPairs(const tPolicyInHand& p, tTYPRecord& node, int32_t L) {
  const int count = BandCount(node);
  for (int b = 1; b <= count; ++b)
    if (LowerLimit(p, node, b) == L) return;
  ASSERT_LE(count + 1, kMaxBands);
  int at = count + 1;
  for (int b = 1; b <= count; ++b)
    if (LowerLimit(p, node, b) > L) {
      at = b;
      break;
    }
  for (int b = count; b >= at; --b) {
    SetLowerLimit(p, node, b + 1, LowerLimit(p, node, b));
    SetBandShare(p, node, b + 1, BandShare(p, node, b));
  }
  SetLowerLimit(p, node, at, L);
  SetBandShare(p, node, at, at > 1 ? BandShare(p, node, at - 1) : 0);
  SetBandCount(node, count + 1);
}

void NormalizeBandsByPairs(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s) {
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    const int count = std::min(BandCount(*n), 5);
    for (int b = count + 1; b <= kMaxBands; ++b) {
      SetLowerLimit(p, *n, b, 0);
      SetBandShare(p, *n, b, 0);
    }
    SetBandCount(*n, count);
  }
  auto hasShareFrom = [&p](const tTYPRecord& node, int band) {
    for (int b = band; b <= BandCount(node); ++b)
      if (BandShare(p, node, b) != 0) return true;
    return false;
  };
  for (int c = 0; c <= 4; ++c)
    for (tTYPRecord* later = s.Typ0 ? s.Typ0->Next : nullptr; later; later = later->Next)
      for (tTYPRecord* earlier = s.Typ0; earlier != later; earlier = earlier->Next) {
        if (c >= BandCount(*later)) continue;
        const int32_t mine = LowerLimit(p, *later, c + 1);
        const int32_t theirs = LowerLimit(p, *earlier, c + 1);
        if (mine == theirs || (c > 0 && !hasShareFrom(*later, c + 1))) continue;
        std::vector<int32_t> limits{mine};
        if (c < BandCount(*earlier)) limits.push_back(theirs);
        std::sort(limits.begin(), limits.end());
        for (tTYPRecord* t = s.Typ0; t; t = t->Next)
          for (int32_t L : limits) InsertLimitByPairs(p, *t, L);
        EngineMessage('W', 1, 111, 1, tMessageAbout::RiderSlot,
                      AllocationNote(a, earlier->Key() + " band " + NumberN(c + 1) + " changed to " +
                                            NumberN(LowerLimit(p, *earlier, c + 1), 11)),
                      kMessageTraced | kMessageUntilFailed);
        a.CapacityReportAsked = true;
      }
}

// Every node's band bytes (count, limits and shares of all ten bands).
std::string BandBytes(const tSelectionState& s) {
  std::string out;
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    out += n->Key() + ":" + std::to_string(n->Treaty.Byte(alpos::kBandCount));
    for (int b = 1; b <= kMaxBands; ++b) out += " " + std::to_string(n->Limit(b)) + "/" + std::to_string(n->Share(b));
    out += "\n";
  }
  return out;
}

TEST_F(AllocationTest, BandAlignmentAsksEachLaterTreatyOnceAsEveryPairWould) {
  using Bands = std::vector<alloctest::Band>;
  struct Case {
    const char* what;
    std::vector<Treaty> treaties;
  };
  const std::vector<Case> cases = {
      {"one treaty", {{"ABC01AA01", Bands{{0, 5000000}, {500000, 2000000}}}}},
      {"same bands", {{"ABC01AA01", Bands{{0, 5000000}, {500000, 2000000}}},
                      {"ABC02BB01", Bands{{0, 5000000}, {500000, 8000000}}}}},
      {"two limits", {{"ABC01AA01", Bands{{0, 5000000}, {500000, 2000000}}},
                      {"ABC02BB01", Bands{{0, 5000000}, {1000000, 8000000}}}}},
      {"later without share", {{"ABC01AA01", Bands{{0, 5000000}, {500000, 2000000}}},
                               {"ABC02BB01", Bands{{0, 5000000}, {1000000, 0}}}}},
      {"earlier with fewer bands", {{"ABC01AA01", Bands{{0, 10000000}}},
                                    {"ABC02BB01", Bands{{0, 5000000}, {250000, 4000000}, {750000, 1000000}}}}},
      {"first band not at 0", {{"ABC01AA01", Bands{{100000, 5000000}}}, {"ABC02BB01", Bands{{0, 5000000}}}}},
      {"three treaties, limits crossing",
       {{"ABC01AA01", Bands{{0, 3000000}, {300000, 2000000}, {900000, 1000000}}},
        {"ABC02BB01", Bands{{0, 3000000}, {600000, 5000000}}},
        {"ABC03CC01", Bands{{0, 4000000}, {300000, 0}, {1200000, 3000000}}}}},
      {"four treaties, shares ending early",
       {{"ABC01AA01", Bands{{0, 2500000}, {200000, 0}}},
        {"ABC02BB01", Bands{{0, 2500000}, {400000, 2500000}}},
        {"ABC03CC01", Bands{{0, 2500000}, {200000, 2500000}, {800000, 0}}},
        {"ABC04DD01", Bands{{0, 2500000}, {100000, 2500000}, {400000, 2500000}, {1600000, 2500000}}}}},
      {"five bands each", {{"ABC01AA01", Bands{{0, 1}, {10, 2}, {20, 3}, {30, 4}, {40, 5}}},
                           {"ABC02BB01", Bands{{0, 1}, {10, 2}, {20, 3}, {30, 4}, {45, 5}}}}},
  };
  for (const Case& c : cases) {
    // The bands as every pair asked afresh leaves them.
    Select(c.treaties, 2000000);
    ASSERT_NE(s.Typ0, nullptr) << c.what;
    ASSERT_NO_FATAL_FAILURE(NormalizeBandsByPairs(p, a, s)) << c.what;
    const std::string pairs = BandBytes(s);
    const bool pairsAsked = AllocationInHand().CapacityReportAsked;
    const std::string pairsErrors = Errors();
    DisposeAllocation(p, a, s);
    AllocationInHand().CapacityReportAsked = false;
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$AL.ERR", true));
    // The engine's.
    Select(c.treaties, 2000000);
    NormalizeBands(p, a, s);
    EXPECT_EQ(BandBytes(s), pairs) << c.what;
    EXPECT_EQ(AllocationInHand().CapacityReportAsked, pairsAsked) << c.what;
    EXPECT_EQ(Errors(), pairsErrors) << c.what;
    DisposeAllocation(p, a, s);
    AllocationInHand().CapacityReportAsked = false;
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$AL.ERR", true));
  }
}

// Fields left in the bands past a treaty's count, however few and wherever
// in them, are cleared as the band alignment asked afresh clears them; the
// rest of each image is left as it was.
TEST_F(AllocationTest, StrayBandFieldsPastTheCountAreClearedAsEveryPairWould) {
  using Bands = std::vector<alloctest::Band>;
  const std::vector<std::vector<Treaty>> lists = {
      {{"ABC01AA01", Bands{{0, 5000000}, {500000, 2000000}}}, {"ABC02BB01", Bands{{0, 5000000}, {1000000, 8000000}}}},
      {{"ABC01AA01", Bands{{0, 10000000}}}},
      {{"ABC01AA01", Bands{{0, 1}, {10, 2}, {20, 3}, {30, 4}, {40, 5}}}, {"ABC02BB01", Bands{{0, 10000000}}}},
  };
  // Where a stray value is planted in every node: none, one field's first
  // or last byte, or every field of bands 6 to 10.
  std::vector<std::vector<size_t>> plants = {{}, {typos::BandShare(kMaxBands) + 3}, {typos::BandLimit(6)}};
  for (int b = 2; b <= kMaxBands; ++b) plants.push_back({typos::BandLimit(b) + 3, typos::BandShare(b)});
  std::vector<size_t> all;
  for (int b = 6; b <= kMaxBands; ++b) all.insert(all.end(), {typos::BandLimit(b), typos::BandShare(b) + 2});
  plants.push_back(all);
  for (size_t l = 0; l < lists.size(); ++l)
    for (const std::vector<size_t>& plant : plants) {
      SCOPED_TRACE(std::to_string(l) + " " + (plant.empty() ? std::string("none") : std::to_string(plant[0])));
      const auto run = [&](bool byPairs) {
        Select(lists[l], 2000000);
        for (tTYPRecord* n = s.Typ0; n; n = n->Next)
          for (size_t at : plant) n->Treaty.Bytes[at] = 0x5A;
        if (byPairs) {
          NormalizeBandsByPairs(p, a, s);
        } else {
          NormalizeBands(p, a, s);
        }
        std::vector<tTreatyImage> images;
        for (tTYPRecord* n = s.Typ0; n; n = n->Next) images.push_back(n->Treaty);
        DisposeAllocation(p, a, s);
        AllocationInHand().CapacityReportAsked = false;
        return images;
      };
      const std::vector<tTreatyImage> expected = run(true), got = run(false);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].Bytes == expected[i].Bytes) << i;
    }
}

// ---- Share normalisation against the division of every share ---------------------

// Every share of band b divided by the band's total, as first written: the
// engine leaves shares that make a whole share already as they are.
void NormalizeByDivision(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int b) {
  int64_t S = 0;
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) S += BandShare(p, *n, b);
  double R = 1;
  bool own = false;
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    if (S > 0 && b <= BandCount(*n))
      SetBandShare(p, *n, b,
                   RoundHalfEven32(static_cast<double>(BandShare(p, *n, b)) / static_cast<double>(S) * kShareUnit));
    if (IsOwnTreaty(*n)) {
      own = true;
      R = BandShare(p, *n, b);
    }
  }
  if (S == 0 || !own) R = 1;
  a.CededFraction = 1.0 - R / kShareUnit;
}

TEST_F(AllocationTest, SharesMakingAWholeShareAreTheirOwnNormalisedForm) {
  struct Case {
    std::vector<int32_t> shares;  // band 2 of each treaty (0: the treaty has one band)
    bool own;
  };
  const std::vector<Case> cases = {
      {{5000000, 5000000}, false},
      {{3333333, 3333333, 3333334}, true},
      {{1, 9999999}, true},
      {{9999999, 1}, false},
      {{10000000}, true},
      {{12000000, -2000000}, false},
      {{2147483647, -2137483647}, true},
      {{-2147483647, 2147483647, 10000000, -2, 2}, false},
      {{1234567, 0, 8765433}, true},   // the middle treaty has no band 2
      {{4999999, 5000000}, false},     // a share short: divided
      {{5000000, 5000001}, true},      // a share over: divided
      {{7, 3}, false},
      {{0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shares[0]) + ".." + std::to_string(c.shares.back()));
    const auto run = [&](bool byDivision) {
      std::vector<Treaty> treaties;
      const char* reinsurers[] = {"AA", "BB", "CC", "DD", "EE"};
      for (size_t i = 0; i < c.shares.size(); ++i) {
        Treaty t{"ABC0" + std::to_string(i + 1) + (i == 0 && c.own ? "ZZ" : reinsurers[i]) + "01",
                 {{0, 5000000}, {100000, c.shares[i]}}};
        if (c.shares[i] == 0) t.bands.resize(1);
        treaties.push_back(t);
      }
      Select(treaties, 1000000);
      AllocationInHand().CededFraction = -1;
      if (byDivision) {
        NormalizeByDivision(p, a, s, 2);
      } else {
        NormalizeReinsurersRatios(p, a, s, 2);
      }
      std::vector<tTreatyImage> images;
      for (tTYPRecord* n = s.Typ0; n; n = n->Next) images.push_back(n->Treaty);
      const double fraction = AllocationInHand().CededFraction;
      DisposeAllocation(p, a, s);
      return std::make_pair(images, fraction);
    };
    const auto expected = run(true), got = run(false);
    ASSERT_EQ(got.first.size(), expected.first.size());
    for (size_t i = 0; i < got.first.size(); ++i) EXPECT_TRUE(got.first[i].Bytes == expected.first[i].Bytes) << i;
    EXPECT_EQ(got.second, expected.second);
  }
  // A share over the whole, times the whole, rounds to the share, over the
  // range of a share.
  for (int64_t x = -2147483648LL; x <= 2147483647LL; x += 65521 * 7)
    ASSERT_EQ(RoundHalfEven32(static_cast<double>(x) / static_cast<double>(kShareUnit) * kShareUnit), x);
  for (int32_t x : {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 3333333, 9999999, 10000001, INT32_MAX - 1, INT32_MAX})
    EXPECT_EQ(RoundHalfEven32(static_cast<double>(x) / static_cast<double>(kShareUnit) * kShareUnit), x);
}

// ---- The table of working fields against a map by node ---------------------------

// Fields asked for, dropped and cleared in every order: each node's fields
// are those a map by node would give, made zero on first use, and stay where
// they were while others come and go; a node copied over another (so with a
// place noted for another node) still finds its own.
TEST(TreatyWorkTable, GivesWhatAMapByNodeGives) {
  tTreatyWorkTable table;
  std::unordered_map<const tTYPRecord*, tTYPAllocation> model;
  std::unordered_map<const tTYPRecord*, const tTYPAllocation*> where;
  std::vector<tTYPRecord> nodes(9);
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 20000; ++step) {
    const uint32_t op = next(100);
    tTYPRecord* node = &nodes[next(static_cast<uint32_t>(nodes.size()))];
    if (op < 70) {
      tTYPAllocation& w = table[node];
      const bool known = model.count(node) != 0;
      tTYPAllocation& m = model[node];
      if (known) {
        ASSERT_EQ(where[node], &w) << step;
      } else {
        where[node] = &w;
      }
      ASSERT_EQ(w.Capacity, m.Capacity) << step;
      ASSERT_EQ(w.NaturalCapacity, m.NaturalCapacity) << step;
      ASSERT_EQ(w.PlacedInBand, m.PlacedInBand) << step;
      w.Capacity = m.Capacity = static_cast<int32_t>(step);
      w.NaturalCapacity[static_cast<size_t>(step % kMaxBands)] += 1;
      m.NaturalCapacity[static_cast<size_t>(step % kMaxBands)] += 1;
      w.PlacedInBand = m.PlacedInBand = -step;
    } else if (op < 85) {
      table.erase(node);
      model.erase(node);
      where.erase(node);
    } else if (op < 95) {
      // A node's record copied over another's: the place it notes is the other's.
      nodes[next(static_cast<uint32_t>(nodes.size()))].WorkHint = node->WorkHint;
    } else if (op < 97) {
      table.clear();
      model.clear();
      where.clear();
    }
    ASSERT_EQ(table.size(), model.size()) << step;
  }
}

}  // namespace
