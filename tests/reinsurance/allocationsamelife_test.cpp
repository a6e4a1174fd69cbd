// The first-cession flag: other cessions on the same life, on the coverage
// itself, on the insured's other sequences and on the policy's earlier
// coverages.
#include "reinsurance/allocationsamelife.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "files/companysetup.h"

namespace {

// Builds a cession whose other fields follow from its key: "ABC01AA01" gives reinsurer "AA" and
// treaty name "T-ABC01". Two calls with the same key therefore agree in key, reinsurer and name,
// and differ only in what the caller passes. The key needs at least five characters, or substr
// throws.
tLifeCession C(const std::string& key, char type = 'A', bool inforce = true, bool recapture = false) {
  tLifeCession c;
  c.TreatyKey = key;
  c.Reinsurer = key.substr(5, 2);
  c.TreatyName = "T-" + key.substr(0, 5);
  c.TypeLetter = type;
  c.Inforce = inforce;
  c.Recapture = recapture;
  return c;
}

class SameLife : public ::testing::Test, public enginetest::tFreshRun {
 protected:
  // The company code equals the reinsurer part of keys such as "ABC00ZZ01", so those cessions are
  // the company's own, while AA and BB are outside reinsurers.
  void SetUp() override { CompanySetUp.CedingCompanyCode = "ZZ"; }
};

TEST_F(SameLife, FirstCessionFlagByWhatTheLifeAlreadyHas) {
  struct Case {
    std::string name;
    std::vector<tLifeCession> current;
    // Index into current of the cession being judged. It has to move when cessions are put before
    // it: with {match, no match, mine} it is 2.
    size_t working;
    std::vector<tLifeSequence> sequences;
    // How many sequences precede the insured's own; the rows with an entry for sequence 0 or 2 set
    // it to 1.
    uint8_t earlier;
    bool follow;
    uint8_t expected;
  };
  const tLifeCession mine = C("ABC01AA01");
  const std::vector<Case> cases = {
      {"single cession", {mine}, 0, {}, 0, false, 1},
      {"same treaty before it", {C("ABC01AA01"), mine}, 1, {}, 0, false, 0},
      {"same treaty after it", {mine, C("ABC01AA01")}, 0, {}, 0, false, 1},
      {"other type", {C("ABC01AA01", 'F'), mine}, 1, {}, 0, false, 1},
      {"match then no match", {C("ABC01AA01"), C("ABC02BB01"), mine}, 2, {}, 0, false, 0},
      {"earlier sequence", {mine}, 0, {{0, true, {C("ABC01AA01")}}}, 1, false, 0},
      {"lapsed on an earlier sequence", {mine}, 0, {{0, true, {C("ABC01AA01", 'A', false)}}}, 1, false, 1},
      {"later sequence not followed", {mine}, 0, {{2, true, {C("ABC01AA01")}}}, 1, false, 1},
      {"later sequence followed", {mine}, 0, {{2, true, {C("ABC01AA01")}}}, 1, true, 0},
      {"later lapsed policy ends the walk", {mine}, 0, {{2, false, {}}, {3, true, {C("ABC01AA01")}}}, 1, true, 1},
      {"recaptured reinsurer takes no part", {C("ABC01AA01", 'A', true, true), mine}, 1, {}, 0, false, 1},
  };
  for (const Case& c : cases) {
    tLifeView view;
    view.Current = c.current;
    view.Working = c.working;
    // With the own sequence fixed at 1, sequence 0 in the table is an earlier one and 2 and 3 are
    // later ones.
    view.OwnSequence = 1;
    view.EarlierSequencesField = true;
    view.EarlierSequences = c.earlier;
    view.Sequences = c.sequences;
    FindOtherCessionsOnLife(a, view, c.follow);
    EXPECT_EQ(view.Current[c.working].FirstCession, c.expected) << c.name;
  }
}

// The new cession's search reads the insured's other sequences only when
// LifeSequencesSearched says the search looks at them: whenever it says no,
// a matching cession on any other sequence must leave the flag at 1.
TEST_F(SameLife, TheOtherSequencesCountOnlyWhenTheSearchSaysItReadsThem) {
  struct Case {
    std::string name;
    bool field;
    uint8_t own;
    // Whether sequences after the own one are followed; for own sequence 0 this alone decides if
    // the search reads others.
    bool follow;
    bool searched;
  };
  const std::vector<Case> cases = {
      {"no sequence field", false, 1, true, false},
      {"first sequence, later ones not followed", true, 0, false, false},
      {"first sequence, later ones followed", true, 0, true, true},
      {"a later sequence", true, 2, false, true},
      {"a later sequence, followed", true, 2, true, true},
  };
  for (const Case& c : cases) {
    tLifeView view;
    view.Current = {C("ABC01AA01")};
    view.Working = 0;
    view.OwnSequence = c.own;
    view.EarlierSequencesField = c.field;
    // Sequences count from 0, so the own number is also the number of earlier ones: own sequence 2
    // has 0 and 1 before it.
    view.EarlierSequences = c.own;
    EXPECT_EQ(LifeSequencesSearched(view, c.follow), c.searched) << c.name;
    // The same cession on every other sequence, each policy in force.
    for (uint8_t q = 0; q < 4; ++q)
      if (q != c.own) view.Sequences.push_back({q, true, {C("ABC01AA01")}});
    FindOtherCessionsOnLife(a, view, c.follow);
    // The coverage holds just this one cession, so nothing but a match on another sequence can
    // bring the flag to 0.
    EXPECT_EQ(view.Current[0].FirstCession, c.searched ? 0 : 1) << c.name;
  }
}

TEST_F(SameLife, TheCompanysRecapturedCessionComparesAsRetention) {
  tLifeView view;
  // Both cessions carry the company's code but different treaty keys, so a match cannot come from
  // the key. The names "OWN" and "RETENTION" have to compare as equal, although a recaptured
  // cession of an outside reinsurer takes no part.
  tLifeCession recaptured = C("ABC00ZZ01", 'A', true, true);
  recaptured.TreatyName = "OWN";
  tLifeCession working = C("ABC09ZZ01");
  working.TreatyName = "RETENTION";
  view.Current = {recaptured, working};
  view.Working = 1;
  FindOtherCessionsOnLife(a, view, false);
  EXPECT_EQ(view.Current[1].FirstCession, 0);
  // Under another name it is not the same cession.
  view.Current[1].TreatyName = "OTHER";
  // The flag is 0 from the first search, so this also shows that a new search sets it back to 1.
  FindOtherCessionsOnLife(a, view, false);
  EXPECT_EQ(view.Current[1].FirstCession, 1);
}

TEST_F(SameLife, AnAdditionalCoverageMarksTheFirstCoveragesCession) {
  tLifeView view;
  view.Current = {C("ABC01AA01")};
  // One earlier coverage with two cessions; the match stands second, so the search must go past
  // the first and mark the right one.
  view.Earlier = {{C("ABC02BB01"), C("ABC01AA01")}};
  view.UserAndTime = "OPER 0930";
  std::vector<std::string> rewritten;
  // Stands in for the write to file and records the key with the stamp at the moment of the call,
  // which shows that the stamp is set before the rewrite. The list compared below also proves that
  // the unmatched cession is not rewritten.
  view.Rewrite = [&](tLifeCession& c) {
    rewritten.push_back(c.TreatyKey + " " + c.ChangeStamp);
    return true;
  };
  // The search over the coverage and the other sequences does not see it.
  FindOtherCessionsOnLife(a, view, false);
  // Without this check the 0 below could have come from the first search instead of from
  // AdditionalCoverages.
  EXPECT_EQ(view.Current[0].FirstCession, 1);
  EXPECT_TRUE(AdditionalCoverages(a, view));
  EXPECT_EQ(view.Current[0].FirstCession, 0);
  EXPECT_TRUE(view.Earlier[0][1].AdditionalMark);
  EXPECT_FALSE(view.Earlier[0][0].AdditionalMark);
  EXPECT_EQ(rewritten, (std::vector<std::string>{"ABC01AA01 OPER 0930"}));
}

TEST_F(SameLife, OtherSequencesOnlyForAReinstatementOrATransferOfTheLife) {
  struct Case {
    std::string code, reason;
    bool lifeFlag;
    bool found;
  };
  // "RS" is enough without the life flag, "TX" with "TR" needs it, and "NB" finds nothing even
  // with it set.
  const std::vector<Case> cases = {
      {"RS", "  ", false, true}, {"TX", "TR", true, true}, {"TX", "TR", false, false}, {"NB", "  ", true, false}};
  for (const Case& c : cases) {
    tLifeView view;
    view.Current = {C("ABC01AA01")};
    view.OwnSequence = 1;
    view.Sequences = {{0, true, {C("ABC01AA01")}}};
    view.TransactionCode = c.code;
    view.TransactionReason = c.reason;
    view.LifeFlag = c.lifeFlag;
    EXPECT_EQ(AdditionalCoverages(a, view), c.found) << c.code << c.reason;
    // The mark goes with the result: when the transaction does not qualify, the matching cession
    // on sequence 0 stays unmarked.
    EXPECT_EQ(view.Sequences[0].Cessions[0].AdditionalMark, c.found);
  }
}

}  // namespace
