// Specified cessions and increases: the company's retention from the
// specified amounts, the retention node and its option, the empty cession
// of a reinsurer without a treaty, the listing of what was placed, an
// increase over the current cessions, and their turning into ratios.
#include "allocation_fixture.h"

#include "reinsurance/allocationspecified.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/selectionstate.h"
#include "tools/enginehand/enginehand.h"

namespace {

using alloctest::AllocationTest;
using alloctest::Treaty;

// Builds a current cession from a nine-character treaty key. The reinsurer is cut from characters
// six and seven, so "ABC01AA01" gives "AA" and "ABC00ZZ01" gives "ZZ". A key shorter than five
// characters would make substr throw.
tExistingCession Cession(const std::string& key, int32_t amount, uint8_t counter = 1, char type = 'A') {
  tExistingCession c;
  c.TreatyKey = key;
  c.Reinsurer = key.substr(5, 2);
  c.CededAmount = amount;
  c.Counter = counter;
  c.TypeLetter = type;
  return c;
}

// Retention is the face less the specified amount, floored at zero: 1,000,000 - 600,000 = 400,000,
// while 1,200,000 specified gives 0. Both derived cases write note 602. A retained amount given
// outright (250,000) is used as it stands, without the note, even though the specified amount
// would lead to 400,000.
TEST_F(AllocationTest, RetentionIsTheFaceLessTheSpecifiedAmount) {
  struct Case {
    std::string name;
    int32_t retained, specified;
    int32_t expected;
    bool note602;
  };
  const std::vector<Case> cases = {
      {"from the specified", 0, 600000, 400000, true},
      {"given", 250000, 600000, 250000, false},
      {"nothing specified", 0, 1000000, 0, false},
      {"more than the face", 0, 1200000, 0, true},
  };
  for (const Case& c : cases) {
    Select({{"ABC00ZZ01"}, {"ABC01AA01"}}, 1000000);
    AllocationInHand().AllocationInput.RetainedAmount = c.retained;
    AllocationInHand().AllocationInput.SpecifiedAmount = c.specified;
    std::vector<std::string> written;
    // The callback records each written cession as kind letter, key and amount, with 'R' expected
    // for the retention. It holds a reference to a vector that lives for one pass of the loop, so
    // it has to be taken down before the pass ends.
    AllocationInHand().CessionWriter = [&](char kind, const tTYPRecord*, const tExistingCession& e) {
      written.push_back(std::string(1, kind) + e.TreatyKey + "=" + std::to_string(e.CededAmount));
    };
    // The error text grows from case to case. Looking just at what follows this length keeps the
    // 602 of an earlier case from counting for a later one.
    const size_t before = Errors().size();
    EXPECT_EQ(vtRE01NP::ManualRetention(p, a, s, 0), c.expected) << c.name;
    EXPECT_EQ(SelectionInHand().Typ0->CededFace, c.expected) << c.name;
    EXPECT_EQ(AllocationInHand().AmountPlaced, c.expected) << c.name;
    // A retention of zero still sets the node and the placed total, but no cession is written for
    // it.
    EXPECT_EQ(written.size(), c.expected > 0 ? 1u : 0u) << c.name;
    if (c.expected > 0) {
      EXPECT_EQ(written[0], "RABC00ZZ01=" + std::to_string(c.expected));
    }
    const std::string added = Errors().substr(before);
    EXPECT_EQ(added.find("602") != std::string::npos, c.note602) << c.name << added;
    if (c.name == "from the specified") {
      EXPECT_NE(added.find("400,000"), std::string::npos) << added;
    }
    // The current treaty must stand just behind the retention node, because the ceding step that
    // follows starts from there.
    EXPECT_EQ(SelectionInHand().Typ, SelectionInHand().Typ0->Next) << c.name;
    AllocationInHand().CessionWriter = nullptr;
    DisposeAllocation(p, a, s);
  }
}

TEST_F(AllocationTest, TheRetentionNodeFollowsItsOption) {
  // Neither treaty belongs to the company. With the option off the call refuses, leaves the head
  // of the list as it was and writes message 611.
  Select({{"ABC01AA01"}, {"ABC02BB01"}}, 100000);
  EXPECT_FALSE(AddRetentionTYP(p, a, s));
  EXPECT_EQ(SelectionInHand().Typ0->Key(), "ABC01AA01");
  EXPECT_NE(Errors().find("611"), std::string::npos);

  // With the option on, a node of the company itself goes in front of the list under the
  // placeholder key "No TY Key". The former head becomes its successor, and the new node counts as
  // an own treaty.
  AllocationInHand().AllocationOptions.RetentionNode = true;
  ASSERT_TRUE(AddRetentionTYP(p, a, s));
  EXPECT_EQ(SelectionInHand().Typ0->Key(), "No TY Key");
  EXPECT_EQ(SelectionInHand().Typ0->Reinsurer(), "ZZ");
  EXPECT_EQ(SelectionInHand().Typ0->Next->Key(), "ABC01AA01");
  EXPECT_TRUE(IsOwnTreaty(*SelectionInHand().Typ0));
}

TEST_F(AllocationTest, ANamedReinsurerKeepsOnlyItsTreaties) {
  Select({{"ABC00ZZ01"}, {"ABC01AA01"}, {"ABC02BB01"}, {"ABC03AA01"}}, 100000);
  AllocationInHand().AllocationInput.RetainedAmount = 40000;
  AllocationInHand().AllocationInput.SpecifiedAmount = 60000;
  AllocationInHand().AllocationInput.SpecifiedReinsurer = "AA";
  // Besides setting the retention of 40,000, this call takes the treaties of other reinsurers out
  // of the list: ABC02BB01 is gone afterwards, while the company's node and both AA treaties stay.
  vtRE01NP::ManualRetention(p, a, s, 0);
  EXPECT_EQ(Faces(), "ABC00ZZ01=40000 ABC01AA01=0 ABC03AA01=0");
  ASSERT_NE(SelectionInHand().Typ, nullptr);
  // The 40,000 already placed goes in as the starting point, and the call returns what it ceded
  // itself. The first AA treaty takes the whole 60,000, the second stays at zero, and the placed
  // total reaches 100,000.
  EXPECT_EQ(SpecifiedCededReinsurance(p, a, s, AllocationInHand().AmountPlaced), 60000);
  EXPECT_EQ(AllocationInHand().AmountPlaced, 100000);
  EXPECT_EQ(Faces(), "ABC00ZZ01=40000 ABC01AA01=60000 ABC03AA01=0");
  EXPECT_EQ(Pointers(), "ABC01AA01:60000");
}

TEST_F(AllocationTest, AReinsurerWithoutATreatyGetsAnEmptyCession) {
  Select({{"ABC01AA01"}}, 100000);
  // The current treaty is set by hand because the counter of the empty cession is read from its
  // key.
  SelectionInHand().Typ = SelectionInHand().Typ0;
  AllocationInHand().AllocationInput.SpecifiedReinsurer = "QQ";
  AllocationInHand().AllocationInput.CessionType = 'F';
  const tExistingCession c = MissingCession(a, s);
  // The placeholder text is padded with blanks to the nine characters of a treaty key, so it has
  // the width of a real one.
  EXPECT_EQ(c.TreatyKey, "Missing  ");
  EXPECT_EQ(c.TreatyKey.size(), 9u);
  EXPECT_EQ(c.Reinsurer, "QQ");
  EXPECT_EQ(c.CededAmount, 0);
  EXPECT_EQ(c.Counter, 1);  // the fifth character of ABC01AA01
  EXPECT_EQ(c.TypeLetter, 'F');
  EXPECT_NE(Errors().find("603"), std::string::npos);
}

TEST_F(AllocationTest, TheListingNamesEachTreatysAmount) {
  Select({{"ABC01AA01"}, {"ABC02BB01"}}, 100000);
  // The amounts are set directly, without an allocation run. They add up to 90,000 of 100,000, and
  // the listing shows the amount to allocate, not the amount placed.
  Node("ABC01AA01")->CededFace = 60000;
  Node("ABC02BB01")->CededFace = 30000;
  AllocationInHand().AmountPlaced = 90000;
  ListAllocation(a, s);
  std::string errors = Errors();
  EXPECT_NE(errors.find("610"), std::string::npos) << errors;
  EXPECT_NE(errors.find(" Allocate=100,000;ABC01AA01(60,000);ABC02BB01(30,000);"), std::string::npos) << errors;
  DisposeAllocation(p, a, s);
  // With the treaty nodes disposed of, the listing still writes its message and says that no keys
  // were found.
  ListAllocation(a, s);
  errors = Errors();
  EXPECT_NE(errors.find("(No TY Keys Found)"), std::string::npos) << errors;
}

// The increase is shared by each reinsurer's part of the reinsured total; the company's own
// cession stays out of the divisor. 100,000 over 300,000 and 100,000 gives 75,000 and 25,000.
// Shares are rounded one by one, and the first node takes the difference: 100 over three equal
// cessions gives 33 each, so the first becomes 34.
TEST_F(AllocationTest, AnIncreaseGoesOverTheReinsurersCessions) {
  struct Case {
    int32_t increase;
    std::vector<int32_t> cessions;  // reinsurer cessions, then one of the company
    std::vector<int32_t> faces;
  };
  const std::vector<Case> cases = {
      {100000, {300000, 100000}, {75000, 25000}},
      {100, {1000, 1000, 1000}, {34, 33, 33}},
      {0, {5000, 7000}, {0, 0}},
      {7, {1, 1}, {3, 4}},  // 3.5 each rounds to 4: the first gives the unit too many back
      {9, {1, 1}, {5, 4}},  // 4.5 each rounds to 4: the first takes the rest
  };
  const char* reinsurers[] = {"AA", "BB", "CC"};
  for (const Case& c : cases) {
    AllocationInHand().AllocationInput.Cessions.clear();
    // The company's 500,000 comes first in the list to show that it is passed over: no node is
    // expected for it, and the shares below would differ if it were counted.
    AllocationInHand().AllocationInput.Cessions.push_back(Cession("ABC00ZZ01", 500000));
    for (size_t i = 0; i < c.cessions.size(); ++i)
      AllocationInHand().AllocationInput.Cessions.push_back(
          Cession("ABC0" + std::to_string(i + 1) + reinsurers[i] + "01", c.cessions[i], static_cast<uint8_t>(i + 2)));
    // A specified entry is put in beforehand to show that this path drops the entries: the list
    // must be empty after the call.
    Entry('O', "AA", "ABC01AA01", 1);
    IncreaseCurrentRns(p, a, s, c.increase);
    EXPECT_EQ(AllocationInHand().MO0, nullptr);
    std::vector<int32_t> got;
    for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next) got.push_back(n->CededFace);
    EXPECT_EQ(got, c.faces) << c.increase;
    EXPECT_EQ(SelectionInHand().Typ, SelectionInHand().Typ0);
    EXPECT_EQ(SelectionInHand().Typ0->Key(), "ABC01AA01");
    DisposeAllocation(p, a, s);
  }
}

TEST_F(AllocationTest, ZeroTotalsFailThePolicyInsteadOfDividing) {
  AllocationInHand().AllocationInput.Cessions = {Cession("ABC01AA01", 0), Cession("ABC02BB01", 0)};
  // The exception is caught by hand, not with EXPECT_THROW, because its text must name the routine
  // that found the zero total.
  try {
    IncreaseCurrentRns(p, a, s, 100);
    FAIL() << "no error";
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("IncreaseCurrentRns"), std::string::npos) << e.what();
  }
  DisposeAllocation(p, a, s);
  AllocationInHand().AllocationInput.Cessions = {Cession("ABC01AA01", 3000)};
  // Equal amounts leave a difference of zero to divide by, which must raise the range error. With
  // 15,000 and 5,000 the divisor is 10,000, so the cession of 3,000 becomes the ratio 0.3 and is
  // marked as held by ratio.
  EXPECT_THROW(ScaleCurrentCessions(p, a, s, 5000, 5000), tEngineRangeError);
  const std::vector<double> ratios = ScaleCurrentCessions(p, a, s, 15000, 5000);
  ASSERT_EQ(ratios.size(), 1u);
  EXPECT_DOUBLE_EQ(ratios[0], 0.3);
  EXPECT_TRUE(AllocationInHand().AllocationInput.Cessions[0].ByRatio);
  EXPECT_NE(Errors().find("1020"), std::string::npos);
}

TEST_F(AllocationTest, SpecifiedEntriesLoseWhatTheCessionsHold) {
  base.Face = 300000;
  AllocationInHand().AllocationInput.Cessions = {Cession("ABC00ZZ01", 50000), Cession("ABC01AA01", 150000)};
  Entry('O', "ZZ", "", 100000);
  Entry('O', "AA", "ABC01AA01", 200000);
  // The group totals are built from the entries as given. The adjustment then lowers entries and
  // totals together: 100,000 - 50,000 for the company and 200,000 - 150,000 for AA, leaving 50,000
  // each, which adds up to the increase of 100,000.
  SumMOGroups(a);
  EXPECT_EQ(AdjustSpecifiedForIncrease(p, a, 100000), 100000);
  std::vector<int32_t> got;
  for (tMORecord* m = AllocationInHand().MO0; m; m = m->Next) got.push_back(m->Amount);
  EXPECT_EQ(got, (std::vector<int32_t>{50000, 50000}));
  EXPECT_EQ(AllocationInHand().MOGroupTotals.OwnO, 50000);
  EXPECT_EQ(AllocationInHand().MOGroupTotals.OtherO, 50000);
  EXPECT_EQ(AllocationInHand().MOGroupTotals.ExistingMatched, 1);
  const std::string errors = Errors();
  EXPECT_NE(errors.find("519"), std::string::npos) << errors;
  EXPECT_NE(errors.find("AA:200,000-150,000=50,000"), std::string::npos) << errors;
  // Both cessions were built with the default counter 1 and type 'A', hence a highest counter of 1
  // and no cession of the types asked about.
  EXPECT_EQ(MaxRECounter(a), 1);
  EXPECT_FALSE(AnyCessionTypeFLORS(a));
}

// Writes each cession as key#counter=ceded/at risk, in list order, so one string comparison covers
// merging, numbering and amounts.
std::string Listed(const std::vector<tExistingCession>& cessions) {
  std::string out;
  for (const tExistingCession& c : cessions)
    out += (out.empty() ? "" : " ") + c.TreatyKey + "#" + std::to_string(c.Counter) + "=" +
           std::to_string(c.CededAmount) + "/" + std::to_string(c.AmtAtRisk);
  return out;
}

TEST_F(AllocationTest, AnIncreaseOverCurrentSpecifiedCessions) {
  AllocationInHand().AllocationOptions.IncreaseCurrent = true;
  base.Face = 1000000;
  base.AmtAtRisk = 500000;  // half the face is at risk
  AllocationInHand().AllocationInput.Cessions = {Cession("ABC00ZZ01", 500000, 1, 'F'), Cession("ABC01AA01", 300000, 2, 'F'),
                              Cession("ABC02BB01", 100000, 3, 'F')};
  std::vector<std::string> written;
  AllocationInHand().CessionWriter = [&](char kind, const tTYPRecord*, const tExistingCession& e) {
    written.push_back(std::string(1, kind) + e.TreatyKey);
  };
  // The increase of 100,000 goes over the 300,000 and 100,000 of the reinsurers as 75,000 and
  // 25,000. Their amounts at risk follow at half the new ceded amounts, 187,500 and 62,500. The
  // company's cession keeps 500,000, gets no amount at risk and is not written again.
  DetermineIncreaseAmts(p, a, s, rns, 900000, 1000000);
  AllocationInHand().CessionWriter = nullptr;
  EXPECT_EQ(Listed(AllocationInHand().AllocationInput.Cessions),
            "ABC00ZZ01#1=500000/0 ABC01AA01#2=375000/187500 ABC02BB01#3=125000/62500");
  EXPECT_EQ(written, (std::vector<std::string>{"IABC01AA01", "IABC02BB01"}));
  EXPECT_EQ(SelectionInHand().Typ0, nullptr);
}

// The increase is 200,000, and each treaty takes 100,000. Without the flag AA's share joins its
// cession (300,000 + 100,000). With it the old cession stays untouched, AA gets a second one with
// counter 2, and BB's moves on to 3.
TEST_F(AllocationTest, AnIncreaseAllocatedJoinsTheTreatysCessionUnlessItAsksForANewOne) {
  struct Case {
    uint8_t noMerge;
    std::string cessions;
  };
  const std::vector<Case> cases = {
      {0, "ABC01AA01#1=400000/400000 ABC02BB01#2=100000/100000"},
      {1, "ABC01AA01#1=300000/0 ABC01AA01#2=100000/100000 ABC02BB01#3=100000/100000"},
  };
  for (const Case& c : cases) {
    Treaty aa{"ABC01AA01"};
    aa.noMerge = c.noMerge;
    Select({aa, {"ABC02BB01"}}, 500000);
    // Select has set up the treaties, but its list is dropped here because the increase must make
    // its own selection through the callback below.
    DisposeTYPointers(s);
    base.AmtAtRisk = 500000;
    AllocationInHand().AllocationInput.Cessions = {Cession("ABC01AA01", 300000, 1)};
    int selections = 0;
    AllocationInHand().SelectTreatiesForRider = [&](bool, bool) {
      ++selections;
      tTYPRecord* head = nullptr;
      SelectTreaties(p, s, a.MO0, 20240101, 40, 'A', "ABC", ' ', 'O', ' ', "   ", "  ", head);
      return 0;
    };
    DetermineIncreaseAmts(p, a, s, rns, 300000, 500000);
    AllocationInHand().SelectTreatiesForRider = nullptr;
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(Listed(AllocationInHand().AllocationInput.Cessions), c.cessions) << int(c.noMerge);
    // The placed total covers the 300,000 already in force as well as the increase. As nothing is
    // left over, no listing 610 is expected.
    EXPECT_EQ(AllocationInHand().AmountPlaced, 500000);
    EXPECT_EQ(Errors().find("610"), std::string::npos);
    DisposeAllocation(p, a, s);
  }
}

TEST_F(AllocationTest, AnIncreaseWithoutTheSelectionOfTheNewPolicyPathStops) {
  base.Face = 200000;
  AllocationInHand().AllocationInput.Cessions = {Cession("ABC01AA01", 100000, 1)};
  // No selection callback is set here, and the increase needs one to find treaties, so it must
  // stop with the missing-routine error.
  EXPECT_THROW(DetermineIncreaseAmts(p, a, s, rns, 100000, 200000), tEngineMissingRoutine);
}

}  // namespace
