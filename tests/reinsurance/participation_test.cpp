// The participation list: which cessions count by transaction code, how
// cessions of one treaty are counted, the order of the entries (treaty key,
// the head rule), the entry's fields from the cession, the coverage and the
// treaty file, several insureds, the missing-cession message and freeing.
#include "reinsurance/participation.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "core/errorobject.h"
#include "engine_fixture.h"
#include "files/enginestate.h"
#include "files/idxengine.h"
#include "files/polist.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/txlayout.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/treatyselection.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace rptest {

// One cession: reinsurer code, treaty key, status.
struct tC {
  std::string reinsurer;
  std::string treaty;
  // The default 1 makes a cession in force, so a case names a status just where it wants a lapsed
  // one.
  uint8_t status = 1;
};
// One coverage: rider number, trailer character, cessions.
struct tCov {
  uint8_t rider = 0;
  std::vector<tC> cessions;
  // The trailer stands last so that a case may leave it out: {0, {...}} gives '0', while {0,
  // {...}, 'A'} gives the 'A' that the test of the entry's fields expects back as
  // CoverageSequence.
  char trailer = '0';
};
using tInsured = std::vector<tCov>;

// The fixture places a small policy, a TY file and an error file in the engine's shared state.
// SetUp makes the files; a test then calls Policy, runs IdentifyAllReinsurers and reads the list
// that hangs on InHand().RP0. Policy has to come first, since the list is built from PO and RI as
// it links them.
class Participation : public ::testing::Test, public enginetest::tFreshRun {
 protected:
  vttest::TempDir dir;
  // These three vectors own the nodes, while the engine's lists hold plain pointers into them.
  // Policy empties pos but lets ris and res grow, so coverages and cessions of earlier policies
  // stay allocated until the fixture is destroyed.
  std::vector<std::unique_ptr<tPORecord>> pos;
  std::vector<std::unique_ptr<tRINode>> ris;
  std::vector<std::unique_ptr<tRENode>> res;
  // PO is shared by the whole test program, so its two pointers are kept here and put back by
  // TearDown; otherwise PO would point at nodes of a destroyed fixture.
  tPORecord* keptHead = nullptr;
  tPORecord* keptCurrent = nullptr;
  tRiderRecord base;

  void SetUp() override {
    StatusNumbers = DefaultStatusNumbers();
    keptHead = PO.Head;
    keptCurrent = PO.Current;
    base = tRiderRecord{};
    // Both pointers aim at the member base, which lives no longer than the fixture. TearDown sets
    // them to null for that reason.
    InHand().BasePolicy = InHand().Rider = &base;
    InHand().RP0 = nullptr;
    InHand().RP = nullptr;
    AllocationInHand().RPTop0 = nullptr;
    InHand().CurrentTrx = tCurrentTrx{};
    // ErrorObject is global and may still be open from an earlier test, so it is closed before it
    // is opened on this test's own file.
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$RP.ERR", true));
    // Treaty rules 1 and 2 for the keys of reinsurer AA and BB.
    Treaties({{"T1AA00001", 1}, {"T2BB00001", 2}, {"T3AA00001", 1}, {"T5BB00001", 2}, {"T9CC00001", 0},
              {"  BLANK01", 0}});
  }
  void TearDown() override {
    // The list is disposed of while the policy and the engine state are still in place. It covers
    // tests that end with a list in hand, such as the one for message 409.
    DisposeReinsurerList(p, a, InHand().RP0);
    TY.CloseFile();
    PO.Head = keptHead;
    PO.Current = keptCurrent;
    // Unlike PO, the coverage list gets no earlier value back: its pointers lead into ris, so they
    // are cleared before those nodes go.
    RI.Head = RI.Current = nullptr;
    ErrorObject.Close();
    ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
    InHand().BasePolicy = InHand().Rider = nullptr;
  }

  // Writes a TY file holding one record for each key and rule, then opens it. Name and reinsurer
  // are cut from the key: "T1AA00001" with rule 1 gives the name "N-T1", the reinsurer "AA" and
  // the byte 1 at kTYImageRiskMethod, which the tests expect back as TreatyRule.
  void Treaties(const std::vector<std::pair<std::string, uint8_t>>& list) {
    reftest::tRecords records;
    for (const auto& [key, rule] : list) {
      tTreatyImage t;
      t.SetText(kTYImageKey, key, kTreatyKeyLength);
      t.SetPrefixedText(kTYImageName, "N-" + key.substr(0, 2), 10);
      t.SetText(typos::kReinsurer, key.substr(2, 2), 2);
      t.Bytes[kTYImageRiskMethod] = rule;
      std::string s;
      EncodeTreatyRecord(t, s);
      records.push_back({key, s});
    }
    // The index key width 9 matches the keys used here, such as "T1AA00001".
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
    ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  }

  // The policy in memory: one PO node per insured; PO.Current the first.
  void Policy(const std::vector<tInsured>& insureds) {
    pos.clear();
    // poLink is the address of the pointer to fill next, first PO.Head and then each node's Next.
    // The first node needs no special case, and an empty policy simply leaves PO.Head null. riLink
    // and reLink work the same way one and two levels down.
    tPORecord** poLink = &PO.Head;
    for (const tInsured& insured : insureds) {
      auto po = std::make_unique<tPORecord>();
      tRINode** riLink = &po->Coverages;
      for (const tCov& cov : insured) {
        auto ri = std::make_unique<tRINode>();
        ri->Values.Key.RiderNumber = cov.rider;
        SetRITrailerCode(ri->Values, cov.trailer);
        tRENode** reLink = &ri->Cessions;
        for (const tC& c : cov.cessions) {
          auto re = std::make_unique<tRENode>();
          re->Values.CedingCompanyCode = c.reinsurer;
          re->Values.TreatyKey = c.treaty;
          re->Values.Status[0] = c.status;
          *reLink = re.get();
          reLink = &re->Next;
          res.push_back(std::move(re));
        }
        *riLink = ri.get();
        riLink = &ri->Next;
        ris.push_back(std::move(ri));
      }
      *poLink = po.get();
      // The link's address is taken before the move below, which leaves po null. It stays valid
      // because the move hands over ownership and does not relocate the node itself.
      poLink = &po->Next;
      pos.push_back(std::move(po));
    }
    *poLink = nullptr;
    // Current and the coverage list start on the first insured. An empty policy gives null in all
    // of them, hence the test of PO.Head before its Coverages are read.
    PO.Current = PO.Head;
    RI.Head = PO.Head ? PO.Head->Coverages : nullptr;
    RI.Current = RI.Head;
  }

  // The list as "reinsurer/treaty key:count" entries.
  static std::string List() {
    std::string text;
    // The key is cut to two characters to keep the expected texts short, as in "AA/T1:2 BB/T5:1".
    // Keys that differ further on look alike here and can be told apart just by order and count; a
    // blank entry shows as "  /  :2".
    for (const tRPRecord* rp = InHand().RP0; rp; rp = rp->Next)
      text += (text.empty() ? "" : " ") + rp->Reinsurer + "/" + rp->TreatyKey.substr(0, 2) + ":" +
              std::to_string(rp->CessionCount);
    return text;
  }

  std::string ErrorText() {
    // Messages may still sit in the buffer, so they are flushed before the file is read back.
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "t$RP.ERR");
  }
};

constexpr uint8_t kLapsed = 2;

TEST_F(Participation, WhichCessionsCountByCode) {
  struct tCase {
    std::string what;
    std::vector<tInsured> policy;
    std::string code;
    std::string expected;
  };
  // Both cessions carry the same blank-led key, so where they count they fall into one entry with
  // the count 2.
  const tInsured blankOnly = {{0, {{"  ", "  BLANK01"}}}, {1, {{"  ", "  BLANK01"}}}};
  // A lapsed coverage (its first cession lapsed) and a lapsed cession
  // behind an in-force one.
  const tInsured lapsed = {{0, {{"AA", "T1AA00001"}, {"BB", "T5BB00001", kLapsed}}},
                           {1, {{"BB", "T2BB00001", kLapsed}, {"CC", "T9CC00001"}}}};
  // In the lapsed policy, RL and CC leave T1 alone. T5 is lapsed itself, and T2, lapsed and first
  // on its coverage, takes T9 out with it although T9 has status 1. RS and FA count all four,
  // which come out in key order T1, T2, T5, T9.
  const std::vector<tCase> cases = {
      {"blank reinsurers, renewal", {blankOnly}, "RL", ""},
      {"blank reinsurers, new business", {blankOnly}, "NB", ""},
      {"blank reinsurers, reinstatement", {blankOnly}, "RS", ""},
      {"blank reinsurers, FA", {blankOnly}, "FA", "  /  :2"},
      {"lapsed, renewal", {lapsed}, "RL", "AA/T1:1"},
      {"lapsed, change", {lapsed}, "CC", "AA/T1:1"},
      {"lapsed, reinstatement", {lapsed}, "RS", "AA/T1:1 BB/T2:1 BB/T5:1 CC/T9:1"},
      {"lapsed, FA", {lapsed}, "FA", "AA/T1:1 BB/T2:1 BB/T5:1 CC/T9:1"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    Policy(c.policy);
    IdentifyAllReinsurers(p, a, pricing, SelectionInHand(), c.code);
    EXPECT_EQ(List(), c.expected);
    // Each case gives its list back, so that a case expecting an empty text can't read the entries
    // of the case before.
    DisposeReinsurerList(p, a, InHand().RP0);
  }
}

TEST_F(Participation, OrderAndCounting) {
  struct tCase {
    std::string what;
    std::vector<tInsured> policy;
    std::string expected;
  };
  // The expected texts show that the order is not by treaty key alone. With AA/T5 as head, BB/T3
  // stays behind it, since the lower key comes with a higher reinsurer; AA/T3 does pass the head
  // BB/T5, being lower in both. In the last case both entries print as AA/T1, and the counts tell
  // them apart: T1AA00001 occurs once, T1AA00002 twice.
  const std::vector<tCase> cases = {
      {"one treaty on two riders: one entry, two cessions",
       {{{0, {{"AA", "T1AA00001"}}}, {1, {{"AA", "T1AA00001"}}}}},
       "AA/T1:2"},
      {"same treaty key under another reinsurer counts in the entry",
       {{{0, {{"AA", "T1AA00001"}, {"BB", "T1AA00001"}}}}},
       "AA/T1:2"},
      {"lower reinsurer and treaty go in front of the head",
       {{{0, {{"BB", "T5BB00001"}, {"AA", "T3AA00001"}}}}},
       "AA/T3:1 BB/T5:1"},
      {"a middle treaty key goes after the first entry",
       {{{0, {{"AA", "T1AA00001"}, {"CC", "T9CC00001"}, {"BB", "T5BB00001"}}}}},
       "AA/T1:1 BB/T5:1 CC/T9:1"},
      {"a lower key under a higher reinsurer goes after the head",
       {{{0, {{"AA", "T5BB00001"}, {"BB", "T3AA00001"}}}}},
       "AA/T5:1 BB/T3:1"},
      {"a second insured adds to the list of the first",
       {{{0, {{"BB", "T5BB00001"}}}}, {{0, {{"AA", "T1AA00001"}, {"BB", "T5BB00001"}}}}},
       "AA/T1:1 BB/T5:2"},
      {"an insured without counted cessions leaves the list as it was",
       {{{0, {{"AA", "T1AA00001"}}}}, {{0, {{"BB", "T5BB00001", kLapsed}}}}},
       "AA/T1:1"},
      {"a short treaty key is the same entry as its blank-padded form",
       {{{0, {{"AA", "T1AA"}}}, {1, {{"AA", "T1AA     "}}}}},
       "AA/T1:2"},
      {"keys that differ in their last character are two entries, in order",
       {{{0, {{"AA", "T1AA00002"}, {"AA", "T1AA00001"}, {"AA", "T1AA00002"}}}}},
       "AA/T1:1 AA/T1:2"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    Policy(c.policy);
    // Under "RL" a lapsed cession is not counted, which the case with an uncounted second insured
    // depends on.
    IdentifyAllReinsurers(p, a, pricing, SelectionInHand(), "RL");
    EXPECT_EQ(List(), c.expected);
    DisposeReinsurerList(p, a, InHand().RP0);
  }
}

TEST_F(Participation, EntryFieldsFromCessionCoverageAndTreaty) {
  Policy({{{0, {{"AA", "T1AA00001"}}, 'A'}, {3, {{"BB", "T2BB00001"}, {"ZZ", "XNOPE0001"}}, 'C'}}});
  // The three cursors are noted before the call, because building the list must leave the caller's
  // insured, coverage and rider in hand as they were.
  tPORecord* const current = PO.Current;
  tRINode* const coverage = RI.Current;
  tRiderRecord* const rider = InHand().Rider;
  IdentifyAllReinsurers(p, a, pricing, SelectionInHand(), "RL");
  EXPECT_EQ(PO.Current, current);
  EXPECT_EQ(RI.Current, coverage);
  EXPECT_EQ(InHand().Rider, rider);
  // The length is asserted before the walk, so a list with extra entries fails too; the loop below
  // looks no further than the three expected ones.
  ASSERT_EQ(ReinsurerListLength(InHand().RP0), 3);
  struct tExpect {
    std::string participation, reinsurer, key, name;
    uint8_t rider;
    uint8_t rule;
    char sequence;
  };
  // Rider and sequence come from the coverage: 0 and 'A' for the first, 3 and 'C' for both
  // cessions of the second. Name and rule come from TY, the name blank-padded to ten characters.
  // The key XNOPE0001 is not in the file, so its entry gets "NOT FOUND " and rule 0 and still
  // joins the list.
  const std::vector<tExpect> expected = {
      {"AA", "AA", "T1AA00001", "N-T1      ", 0, 1, 'A'},
      {"BB", "BB", "T2BB00001", "N-T2      ", 3, 2, 'C'},
      {"ZZ", "ZZ", "XNOPE0001", "NOT FOUND ", 3, 0, 'C'},
  };
  const tRPRecord* rp = InHand().RP0;
  for (const tExpect& e : expected) {
    SCOPED_TRACE(e.key);
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(rp->Participation, e.participation);
    EXPECT_EQ(rp->Reinsurer, e.reinsurer);
    EXPECT_EQ(rp->TreatyKey, e.key);
    EXPECT_EQ(rp->TreatyName, e.name);
    EXPECT_EQ(rp->Rider, e.rider);
    EXPECT_EQ(rp->TreatyRule, e.rule);
    EXPECT_EQ(rp->CoverageSequence, e.sequence);
    EXPECT_EQ(rp->State, -1);  // marker 255
    EXPECT_EQ(rp->Count, 0);
    EXPECT_EQ(rp->CessionCount, 1);
    EXPECT_EQ(rp->ExtraPremium + rp->ExtraAllowance + rp->MiscPremium + rp->MiscAllowance + rp->Premium +
                  rp->Allowance + rp->FurtherOverride,
              0);
    EXPECT_EQ(rp->PremiumTotals, (std::array<double, 5>{}));
    rp = rp->Next;
  }
  // RPTop0 has to name the same head as RP0 once the list is built.
  EXPECT_EQ(AllocationInHand().RPTop0, InHand().RP0);
}

// The lookups of the cessions counted give each entry the name and rule a
// lookup per cession (GetTYName) gives, and the last of them leaves in TY,
// the engine's state and the treaty's pricing terms what the last of those
// lookups leaves, whichever treaties TY held before: one treaty again and
// again, treaties taking turns, one not held between held ones, a missing
// treaty between or last, the placeholder key, several insureds.
TEST_F(Participation, TreatyLookupsLeaveWhatALookupPerCessionLeaves) {
  struct tCase {
    std::string what;
    std::vector<tInsured> policy;
    std::vector<std::string> heldBefore;
  };
  const std::vector<std::string> all = {"T1AA00001", "T2BB00001", "T3AA00001", "T5BB00001", "T9CC00001"};
  const std::vector<tCase> cases = {
      {"one treaty again and again",
       {{{0, {{"AA", "T1AA00001"}, {"AA", "T1AA00001"}}}, {1, {{"AA", "T1AA00001"}}}}},
       {"T1AA00001"}},
      {"treaties taking turns",
       {{{0, {{"AA", "T1AA00001"}, {"BB", "T2BB00001"}}}, {1, {{"AA", "T1AA00001"}, {"AA", "T3AA00001"}}}}},
       all},
      {"one not held between held ones",
       {{{0, {{"AA", "T1AA00001"}, {"BB", "T2BB00001"}, {"AA", "T3AA00001"}}}}},
       {"T1AA00001", "T3AA00001"}},
      {"nothing held before", {{{0, {{"AA", "T1AA00001"}, {"BB", "T2BB00001"}, {"AA", "T1AA00001"}}}}}, {}},
      {"missing between", {{{0, {{"AA", "T1AA00001"}, {"XX", "T7XX00001"}, {"AA", "T3AA00001"}}}}}, all},
      {"missing last", {{{0, {{"AA", "T3AA00001"}, {"BB", "T5BB00001"}, {"XX", "T7XX00001"}}}}}, all},
      {"placeholder key last", {{{0, {{"AA", "T1AA00001"}, {"ZZ", "No TY Key"}}}}}, all},
      {"two insureds",
       {{{0, {{"AA", "T1AA00001"}, {"BB", "T2BB00001"}}}}, {{0, {{"BB", "T5BB00001"}, {"AA", "T1AA00001"}}}}},
       all},
  };
  // Gathers what a lookup can leave behind, from the record image and the index position to the
  // pricing terms. The defaulted comparison takes in each member, so a field added here joins the
  // check by itself.
  struct tState {
    tTreatyImage Image;
    std::string Stored, BeforeImage, Stamp;
    bool NotFound, Found;
    int32_t LastData, LastNode;
    std::string NodeKey;
    uint8_t Depth;
    int64_t Position;
    tPricingTerms Terms;
    tTreatyPremiumTerms Premium;
    std::string Waiver;
    bool operator==(const tState&) const = default;
  };
  // Copies the values out rather than referring to them, since the second round of lookups
  // overwrites the same globals.
  const auto state = [this] {
    const tRateCoverage& r = pricing.RateCoverage;
    return tState{TY.Image,
                  TY.StoredRecord,
                  TY.BeforeImage,
                  TY.Stamp(),
                  TY.NotFound,
                  IndexEngine.Found,
                  IndexEngine.LastDataPosition,
                  IndexEngine.LastNodePosition,
                  IndexEngine.CurrentNode.Key,
                  IndexEngine.CacheDepthReached,
                  TY.DataFile().Position(),
                  pricing.TreatyTerms,
                  pricing.TreatyPremium,
                  r.TreatyWaiverBenefit + "|" + r.TreatyWaiverPeriod + "|" + r.TreatyWaiverNumber};
  };
  // TY opened afresh, the treaties of `held` looked up (held from then on),
  // another treaty in hand last.
  const auto startFrom = [&](const std::vector<std::string>& held) {
    TY.CloseFile();
    ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
    for (const std::string& key : held) GetTYName(InHand(), pricing, SelectionInHand(), key);
    // T9CC00001 occurs in none of the policies below, so a round that made no lookup would leave
    // it in hand and be noticed. It also means that "nothing held before" still starts with this
    // one treaty looked up.
    GetTYName(InHand(), pricing, SelectionInHand(), "T9CC00001");
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    Policy(c.policy);
    startFrom(c.heldBefore);
    IdentifyAllReinsurers(p, a, pricing, SelectionInHand(), "RL");
    tState listed = state();
    // The entries are copied because the list is disposed of before the single lookups start.
    std::vector<std::tuple<std::string, std::string, uint8_t>> entries;
    for (const tRPRecord* rp = InHand().RP0; rp; rp = rp->Next)
      entries.emplace_back(rp->TreatyKey, rp->TreatyName, rp->TreatyRule);
    DisposeReinsurerList(p, a, InHand().RP0);

    // The same lookups one by one.
    startFrom(c.heldBefore);
    // emplace keeps the first result for a key, so a treaty looked up again does not replace what
    // its first lookup gave.
    std::map<std::string, std::pair<std::string, uint8_t>> looked;
    std::string last;
    for (const tInsured& insured : c.policy)
      for (const tCov& coverage : insured)
        for (const tC& cession : coverage.cessions) {
          // The name is padded to ten characters to match the stored TreatyName and the text "NOT
          // FOUND " compared below.
          last = txlayout::Fit(GetTYName(InHand(), pricing, SelectionInHand(), cession.treaty), 10);
          // The rule has to be read at once, as the next lookup puts another treaty into TY.Image.
          const uint8_t rule = last == "NOT FOUND " ? 0 : TY.Image.Byte(kTYImageRiskMethod);
          looked.emplace(cession.treaty, std::make_pair(last, rule));
        }
    tState oneByOne = state();
    // A treaty not found takes the amount-at-risk method of the list's head,
    // which these lookups made without the list do not have.
    if (last == "NOT FOUND ") listed.Image.Bytes[kTYImageRiskMethod] = oneByOne.Image.Bytes[kTYImageRiskMethod];
    // The full comparison answers just yes or no. The two checks after it repeat the start of the
    // stored record and the image's key, so that a failure shows which treaty was in hand.
    EXPECT_TRUE(listed == oneByOne);
    EXPECT_EQ(listed.Stored.substr(0, 9), oneByOne.Stored.substr(0, 9));
    EXPECT_EQ(listed.Image.Key(), oneByOne.Image.Key());
    ASSERT_FALSE(entries.empty());
    for (const auto& [key, name, rule] : entries) {
      SCOPED_TRACE(key);
      // The key is asserted to be present first, because operator[] would otherwise add an empty
      // entry and compare against that.
      ASSERT_EQ(looked.count(key), 1u);
      EXPECT_EQ(name, looked[key].first);
      EXPECT_EQ(rule, looked[key].second);
    }
  }
}

TEST_F(Participation, NoCessionOnTheFirstCoverageKeepsTheListAndReports409) {
  Policy({{{0, {{"AA", "T1AA00001"}}}}});
  IdentifyAllReinsurers(p, a, pricing, SelectionInHand(), "RL");
  const tRPRecord* before = InHand().RP0;
  // The second policy does hold a cession that would count, but on its second coverage. The first
  // coverage has none, and that is enough to leave the list alone: the same head pointer, and T1
  // still at 1 rather than 2.
  Policy({{{0, {}}, {1, {{"AA", "T1AA00001"}}}}});
  IdentifyAllReinsurers(p, a, pricing, SelectionInHand(), "RL");
  EXPECT_EQ(InHand().RP0, before);
  EXPECT_EQ(List(), "AA/T1:1");
  EXPECT_NE(ErrorText().find("0409"), std::string::npos) << ErrorText();
}

TEST_F(Participation, DisposeFreesTheListAndItsCursors) {
  Policy({{{0, {{"AA", "T1AA00001"}, {"BB", "T5BB00001"}}}}});
  IdentifyAllReinsurers(p, a, pricing, SelectionInHand(), "RL");
  // Both cursors are shown to be set first, so that finding them null after the disposal means
  // something.
  ASSERT_NE(InHand().RP, nullptr);
  ASSERT_NE(AllocationInHand().RPTop0, nullptr);
  // A rebuilt list replaces the one before.
  IdentifyAllReinsurers(p, a, pricing, SelectionInHand(), "RL");
  // The counts are still 1 and 1; adding to the earlier list would have given 2 and 2.
  EXPECT_EQ(List(), "AA/T1:1 BB/T5:1");
  DisposeReinsurerList(p, a, InHand().RP0);
  // RP0 is itself cleared by the call it was passed to, so no pointer to a freed entry is left
  // there.
  EXPECT_EQ(InHand().RP0, nullptr);
  EXPECT_EQ(InHand().RP, nullptr);
  EXPECT_EQ(AllocationInHand().RPTop0, nullptr);
  EXPECT_EQ(ReinsurerListLength(InHand().RP0), 0);
}

}  // namespace rptest
