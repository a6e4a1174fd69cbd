// New-policy reinsurance: the stored form of a cession by ratio, the amount
// to cede, the paid-to date of a new cession, the same-life search that sees
// the new cession's own treaty and type, the cession counter, and the
// closing of cessions an allocation no longer uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <cstdlib>

#include <string>
#include <vector>

#include "allocation_fixture.h"
#include "core/dates.h"
#include "core/errorobject.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/companysetup.h"
#include "files/extractview.h"
#include "files/idxengine.h"
#include "files/newfiles.h"
#include "files/polist.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "newpolicy_fixture.h"
#include "records/extract.h"
#include "records/txlayout.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationspecified.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"
#include "support/test_util.h"

namespace {

// Builds a treaty node by hand instead of through the selection. The key carries the rest: in
// "ABC01AA01" the first five characters give the name "T-ABC01" and characters 5 and 6 the
// reinsurer "AA". The node comes from new, so whoever hangs it on s.Typ0 must delete it or leave
// it there for TearDown.
tTYPRecord* NPNode(const std::string& key, char letter, uint8_t flags = 0) {
  auto* n = new tTYPRecord;
  n->Treaty.SetText(kTYImageKey, key, kTreatyKeyLength);
  n->Treaty.SetPrefixedText(kTYImageName, "T-" + key.substr(0, 5), 10);
  n->Treaty.SetText(typos::kReinsurer, key.substr(5, 2), 2);
  n->Treaty.Bytes[typos::kCessionLetter] = static_cast<uint8_t>(letter);
  n->Flags = flags;
  return n;
}

constexpr const char* kPolicy = "POL0051000";

// Holds one policy with a base coverage of 1,000,000 in hand, so that a test can call the
// new-policy routines one at a time. The run state (p, s, a, t) and the in-force lists are shared
// by fixture and routines, which is why the tests set the fields they depend on before a call and
// undo links to their own locals after it.
class NewPolicyTest : public basefile::BaseFileTest, public enginetest::tFreshRun {
 protected:
  tRiderRecord base;
  // Points into the in-force list and is not owned here. Tests that reclaim and reload the
  // policy's lists go through RI.Current afterwards instead of this pointer.
  tRINode* coverage = nullptr;
  tKeySuffix suffix;

  // The order matters: the company's in-force files are opened before the policy is read, and the
  // suffix passed to ReadPolicy is then used for the keys of the PO record and of the coverage.
  // Without a coverage the fixture stops here, since the lines after it go through the pointer.
  void SetUp() override {
    BaseFileTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    enginetest::OpenErrorFile(root);
    policyinhand::ExtractOf(kPolicy);
    policyinhand::ResetNewPolicyWork();
    CompanySetUp.InitialDate = 0;
    s.NewPolicyExtract = tNewPolicyExtract{};
    p.ChangeDate = 0;
    policyinhand::BaseInHand(base, "WL        ");
    policyinhand::ReadPolicy(kPolicy, suffix);
    PO.Working.Values.Key.PolicyNumber = kPolicy;
    PO.Working.Values.Key.KeySuffix = suffix;
    RI.FindOrReadRecord(kPolicy, suffix, 0, true);
    coverage = RI.Current;
    ASSERT_NE(coverage, nullptr);
    RIFace(coverage->Values) = 1000000;
    // The face is set in the list node first and then copied, so that the node and the working
    // record agree on 1,000,000.
    RI.Working.Values = coverage->Values;
    // An empty working cession, so that a field a test finds filled was filled by the call under
    // test.
    RE.Working = tRENode{};
  }
  // Frees whatever treaty nodes a test left on s.Typ0, also when an ASSERT ended it early. The
  // next pointer is read before the delete because the node is gone afterwards.
  void TearDown() override {
    for (tTYPRecord* n = s.Typ0; n;) {
      tTYPRecord* next = n->Next;
      delete n;
      n = next;
    }
    s.Typ0 = s.Typ = nullptr;
    // Tests put lambdas here that refer to their own local cases; the function must not outlive
    // them.
    s.LifeViewOfInsured = nullptr;
    policyinhand::CloseAllocation();
    CompanySetUp.InitialDate = 0;
    BaseFileTest::TearDown();
  }

  std::string Errors() {
    // Flushed first, because the messages are read back from the file on disk and not from memory.
    ErrorObject.Flush();
    return vttest::ReadFile(root + "t$TEST.ERR");
  }

  // A cession of the coverage, as the in-force lists hold it.
  tRENode* AddCession(uint8_t number, char type = 'A') {
    // Sets up the cession under its number in RE.Working, fills it there and encodes it. The node
    // is then looked up in the coverage's list, so the caller gets the list's own node, can change
    // it in place and must not delete it.
    RE.FindOrReadRecord(kPolicy, suffix, 0, number, true);
    tREDecodedValues& v = RE.Working.Values;
    MakeStatus(v.Status, 1);
    RECessionType(v) = type;
    REPaidToDate(v) = 20200101;
    RE.EncodeRecord(true);
    for (tRENode* n = coverage->Cessions; n; n = n->Next)
      if (n->Values.Key.CessionNumber == number) return n;
    ADD_FAILURE() << "no cession " << int(number);
    return nullptr;
  }
};

TEST_F(NewPolicyTest, ACessionByRatioKeepsItsStoredForm) {
  struct Case {
    std::string name;
    int32_t amount, toCede;
    bool flag, planRatio, treatyRatio, partialFace;
    int64_t field;
    int32_t aar;
  };
  // The expected field is either the plain amount or 2147483648 plus the share in units of one
  // ten-millionth. 250,000 of 1,000,000 is 0.25, so 2147483648 + 2500000 = 2149983648; one of
  // three gives 3333333. Any one of the call's flag, the plan's byte, the treaty's byte or an
  // extract face below the total face is enough to choose the ratio.
  const std::vector<Case> cases = {
      {"fixed amount", 250000, 1000000, false, false, false, false, 250000, 200000},
      {"quarter by the flag", 250000, 1000000, true, false, false, false, 2149983648LL, 200000},
      {"quarter by the plan", 250000, 1000000, false, true, false, false, 2149983648LL, 200000},
      {"quarter by the treaty", 250000, 1000000, false, false, true, false, 2149983648LL, 200000},
      {"extract face below the total", 250000, 1000000, false, false, false, true, 2149983648LL, 200000},
      {"a third", 1, 3, true, false, false, false, 2147483648LL + 3333333, 266667},
      {"the whole", 1000000, 1000000, true, false, false, false, 2147483648LL + 10000000, 800000},
  };
  for (const Case& c : cases) {
    base.AmtAtRisk = c.toCede == 3 ? 800000 : 800000;
    base.Plan.Bytes[nppos::kPlanRatio] = c.planRatio ? 1 : 0;
    s.Typ0 = NPNode("ABC01AA01", 'A');
    s.Typ0->Treaty.Bytes[nppos::kTreatyRatio] = c.treatyRatio ? 1 : 0;
    a.AllocationInput.ExtractFace = c.partialFace ? 500000 : 1000000;
    a.AllocationInput.TotalFace = 1000000;
    a.AmountToCede = c.toCede;
    // The amount at risk follows the same share in both forms: 0.25 of 800,000 is 200,000, and a
    // third of it is 266,666.67, which is kept rounded as 266,667.
    const int64_t field = SetREShare(p, s, a, inputs.XtrEngine, c.amount, c.flag);
    EXPECT_EQ(field, c.field) << c.name;
    // The switch in the working cession must agree with the form of the returned field, which is
    // told by whether it reaches kByRatioBase.
    EXPECT_EQ(RE.Working.Values.RatioSwitch, c.field >= kByRatioBase ? 1 : 0) << c.name;
    EXPECT_EQ(REAmountAtRisk(RE.Working.Values), c.aar) << c.name;
    delete s.Typ0;
    s.Typ0 = nullptr;
  }
}

TEST_F(NewPolicyTest, TheStoredRatioGoesThroughTheRecordByteForByte) {
  tREDecodedValues v;
  v.Key.PolicyNumber = "P1";
  // Takes the stored form apart: the part above the base, 2500000, becomes the ratio 0.25, and
  // with the amount to cede of 1,000,000 the ceded amount becomes 250,000.
  StoreCededField(v, 2149983648LL, 1000000);
  EXPECT_EQ(v.RatioSwitch, 1);
  EXPECT_DOUBLE_EQ(v.CededRatio, 0.25);
  EXPECT_EQ(v.CededAmount, 250000);
  tRECodecContext ctx;
  // The stored field holds a share and no amount, so the codec is given the coverage's amount to
  // get from 0.25 back to 250,000.
  ctx.CoverageNumber57 = 1000000;
  std::string image(kRERecordLength, '\0');
  ASSERT_TRUE(REEncodeValues(v, image, ctx).Ok);
  // The field is compared as an unsigned number of four bytes at offset 51; with the top bit set,
  // a signed reading would be negative.
  EXPECT_EQ(inforce::U32(image, 51), 2149983648u);
  tREDecodedValues back;
  ASSERT_TRUE(REDecodeValues(image, back, ctx).Ok);
  EXPECT_EQ(back.RatioSwitch, 1);
  EXPECT_EQ(back.CededAmount, 250000);
  // Encoding the decoded values over a copy of the image must change no byte, which shows that
  // decoding lost nothing the encoder writes.
  std::string again = image;
  ASSERT_TRUE(REEncodeValues(back, again, ctx).Ok);
  EXPECT_EQ(again, image);
  // A fixed amount keeps the top bit clear.
  tREDecodedValues fixed;
  StoreCededField(fixed, 250000, 1000000);
  std::string image2(kRERecordLength, '\0');
  ASSERT_TRUE(REEncodeValues(fixed, image2, ctx).Ok);
  EXPECT_EQ(inforce::U32(image2, 51), 250000u);
}

// A share is the amount divided by the amount to cede, so zero has to end in a range error and not
// in a stored field. The message must name the plan and the rider number, so that the coverage can
// be found from it.
TEST_F(NewPolicyTest, NoShareIsFormedOfAnAmountToCedeOfZero) {
  a.AmountToCede = 0;
  try {
    SetREShare(p, s, a, inputs.XtrEngine, 100000, false);
    ADD_FAILURE() << "no failure";
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("coverage WL rider 0"), std::string::npos) << e.what();
  }
}

TEST_F(NewPolicyTest, TheAmountToCedeOfACoverage) {
  struct Case {
    std::string name;
    bool rider;
    int32_t face, extractFace, totalFace;
    bool byte17, byte825;
    int32_t expected;
  };
  // The base takes the total face when the extract's face is only part of it (400,000 of 900,000
  // gives 900,000), while a rider keeps its own face unless its plan has the total-face byte. A
  // face of zero becomes the default amount, 7,500, when the plan allows it, and otherwise stays
  // zero.
  const std::vector<Case> cases = {
      {"base face", false, 400000, 400000, 400000, false, false, 400000},
      {"base of a partial extract face", false, 400000, 400000, 900000, false, false, 900000},
      {"rider keeps its face", true, 50000, 400000, 900000, false, false, 50000},
      {"rider with the total-face flag", true, 50000, 400000, 900000, true, false, 900000},
      {"no face, the default amount", true, 0, 400000, 400000, false, true, 7500},
      {"no face, no default", true, 0, 400000, 400000, false, false, 0},
  };
  tRiderRecord rider;
  for (const Case& c : cases) {
    // The rider starts afresh in each case, so that no plan byte of the case before remains set.
    rider = tRiderRecord{};
    rider.RiderNumber = 1;
    base.Next = c.rider ? &rider : nullptr;
    p.Rider = c.rider ? &rider : &base;
    p.Rider->Face = c.face;
    p.Rider->Plan.Bytes[nppos::kPlanTotalFace] = c.byte17 ? 1 : 0;
    p.Rider->Plan.Bytes[nppos::kPlanDefault1] = c.byte825 ? 1 : 0;
    a.AllocationInput.ExtractFace = c.extractFace;
    a.AllocationInput.TotalFace = c.totalFace;
    p.LastTrx.DefaultAmount = 7500;
    SetAmountToCede(p, s, a, inputs.XtrEngine);
    EXPECT_EQ(a.AmountToCede, c.expected) << c.name;
  }
  // The rider is a local of this test while base belongs to the fixture, so the link is cut before
  // the rider goes away.
  base.Next = nullptr;
  p.Rider = &base;
}

TEST_F(NewPolicyTest, EachFurtherRecordCountsOnceByItsLargerFace) {
  struct Case {
    std::string name;
    uint8_t byte13, byte14;
    int32_t expected;
  };
  // Two pairs of faces are passed to the call. The larger of 50,000 and 80,000 is 80,000 and that
  // of 30,000 and 20,000 is 30,000, so 100,000 grows to 210,000. The last case sets both plan
  // bytes and shows that the one turning the count off wins.
  const std::vector<Case> cases = {
      {"counted", 0, 1, 100000 + 80000 + 30000},
      {"not asked", 0, 0, 100000},
      {"turned off", 1, 1, 100000},
  };
  for (const Case& c : cases) {
    base.Plan.Bytes[nppos::kPlanAheadOff] = c.byte13;
    base.Plan.Bytes[nppos::kPlanAheadOn] = c.byte14;
    a.AmountToCede = 100000;
    AddFurtherCoverages(p, a, {{50000, 80000}, {30000, 20000}});
    EXPECT_EQ(a.AmountToCede, c.expected) << c.name;
  }
}

TEST_F(NewPolicyTest, ThePaidToDateOfANewCession) {
  struct Case {
    std::string name;
    int32_t policyDate, initial;
    uint8_t status;
    int32_t change;
    char treatyLetter, action;
    int32_t expected;
  };
  // The start is the policy date. With an initial date it moves to the last anniversary before it:
  // from 15 January 2000 and 1 January 2003 comes 15 January 2002, since the next one would be
  // past it. A monthly treaty moves by months, to 15 February 2003 for 1 March. Statuses 21 and 81
  // and actions M and S take the change date if it is later than the policy date, and the initial
  // date remains the lower limit.
  const std::vector<Case> cases = {
      {"policy date", 20240115, 0, 1, 20240601, 'Y', ' ', 20240115},
      {"moved by whole years", 20000115, 20030101, 1, 0, 'Y', ' ', 20020115},
      {"29 February kept in a year without one", 20000229, 20030101, 1, 0, 'Y', ' ', 20020229},
      {"monthly treaty: the month before the initial date", 20000115, 20030301, 1, 0, 'M', ' ', 20030215},
      {"status 21 from the change date", 20240115, 0, 21, 20240601, 'Y', ' ', 20240601},
      {"a change date before the policy date is not taken", 20240115, 0, 21, 20231201, 'Y', ' ', 20240115},
      {"status 81 from the change date", 20240115, 0, 81, 20240701, 'Y', ' ', 20240701},
      {"action M after the policy date", 20240115, 0, 1, 20240301, 'Y', 'M', 20240301},
      {"action S before the initial date", 20240115, 20250101, 1, 20240301, 'Y', 'S', 20250101},
  };
  for (const Case& c : cases) {
    Xtr.V.POxxxxD = c.policyDate;
    CompanySetUp.InitialDate = c.initial;
    MakeStatus(Xtr.V.StatusRecord, c.status);
    p.ChangeDate = c.change;
    ExtractView.ActionDefined = c.action != ' ';
    ExtractView.ActionLetter = c.action;
    // The premium mode is read from the treaty, so a node has to be in hand even though nothing is
    // allocated in this test.
    s.Typ0 = s.Typ = NPNode("ABC01AA01", 'A');
    s.Typ->Treaty.Bytes[kTYImagePremiumMode] = static_cast<uint8_t>(c.treatyLetter);
    SetREPaidToDate(Engine.Run, p, s, a, false);
    EXPECT_EQ(REPaidToDate(RE.Working.Values), c.expected) << c.name;
    delete s.Typ0;
    s.Typ0 = s.Typ = nullptr;
  }
}

// Follows up the paid-to date 20020229 that the calculation above can produce. Date arithmetic has
// to accept it as input: twelve months on is 28 February 2003, and from 29 February 2000 it counts
// as 24 months.
TEST_F(NewPolicyTest, A29FebruaryInAYearWithoutOneIsAcceptedLater) {
  const int32_t odd = 20020229;
  EXPECT_FALSE(IsInvalidDate(AddMonths(odd, 1)));
  EXPECT_EQ(AddMonths(odd, 12), 20030228);
  EXPECT_EQ(ClampDate(odd), 20020228);
  EXPECT_EQ(MonthsBetween(20000229, odd), 24);
  tREDecodedValues v;
  REPaidToDate(v) = odd;
  tRECodecContext ctx;
  std::string image(kRERecordLength, '\0');
  ASSERT_TRUE(REEncodeValues(v, image, ctx).Ok);
  tREDecodedValues back;
  ASSERT_TRUE(REDecodeValues(image, back, ctx).Ok);
  // The odd day does not survive the stored record: after encoding and decoding the date is 28
  // February.
  EXPECT_EQ(REPaidToDate(back), 20020228);
}

TEST_F(NewPolicyTest, TheSameLifeSearchSeesTheNewCessionsOwnTreatyAndType) {
  struct Case {
    std::string name;
    uint8_t nodeFlags;
    bool notInforce;
    std::string otherKey, otherReinsurer;
    char otherType;
    uint8_t expected;
  };
  // The flag is 1 for the first cession on the life and 0 for a later one. The search takes a
  // cession as the same when treaty, reinsurer and type agree, so the other type F leaves the flag
  // at 1. With node flags 0 the view is not what decides: the same matching cession gives 0 on a
  // new policy and 1 on one in force.
  const std::vector<Case> cases = {
      {"same treaty and type on the life", 1, true, "ABC01AA01", "AA", 'A', 0},
      {"same treaty, other type", 1, true, "ABC01AA01", "AA", 'F', 1},
      {"another reinsurer", 1, true, "ABC01BB01", "BB", 'A', 1},
      {"a rider of a new policy is searched for nothing", 0, true, "ABC01AA01", "AA", 'A', 0},
      {"a rider of a policy in force", 0, false, "ABC01AA01", "AA", 'A', 1},
  };
  for (const Case& c : cases) {
    p.PolicyState.NotInforce = c.notInforce ? 1 : 0;
    a.AllocationInput.CessionType = ' ';
    s.Typ0 = s.Typ = NPNode("ABC01AA01", 'A', c.nodeFlags);
    // Stands in for the life's other cessions with a view of exactly one. The lambda refers to the
    // loop's case, so it is valid only while that case runs; the next turn replaces it and
    // TearDown clears it.
    s.LifeViewOfInsured = [&c]() {
      tLifeView view;
      tLifeCession other;
      other.TreatyKey = c.otherKey;
      other.Reinsurer = c.otherReinsurer;
      other.TreatyName = "T-" + c.otherKey.substr(0, 5);
      other.TypeLetter = c.otherType;
      view.Current.push_back(other);
      return view;
    };
    RECessionType(RE.Working.Values) = 'O';  // what an earlier cession left in the record
    // The type letter and treaty have to be put into the working cession before the search runs.
    // If the search still saw the 'O' left above, the first case would find no match and give 1.
    SetREVars(p, s, a);
    EXPECT_EQ(REFirstCessionFlag(RE.Working.Values), c.expected) << c.name;
    EXPECT_EQ(RECessionType(RE.Working.Values), 'A') << c.name;
    EXPECT_EQ(REReinsurer(RE.Working.Values), "AA") << c.name;
    delete s.Typ0;
    s.Typ0 = s.Typ = nullptr;
  }
}

// The treaty's key and reinsurer and the extract's description go into the
// cession's fields as the image holds them, fitted to their widths: keys
// with blanks and other bytes, reinsurers of the placeholder and of a real
// treaty, descriptions shorter, as long as and longer than the field; the
// placeholder node takes the type letter of the node after it.
TEST_F(NewPolicyTest, TheCessionsTreatyFieldsAndDescriptionAreTheImagesFitted) {
  struct Case {
    std::string name;
    std::string key;
    std::string reinsurer;
    std::string description;
    char letter;       // the node's type letter
    char nextLetter;   // the next node's (0: no next node)
    char type;         // the cession's type letter
  };
  // Where a key or reinsurer has unprintable bytes the literal is split, because a hex escape
  // takes in all hex digits after it: "\x01C01" in one piece would be read as one character. The
  // last case differs from the placeholder key in its final letter, which shows that the whole key
  // is compared before the next node's type is taken.
  const std::vector<Case> cases = {
      {"a treaty of reinsurer AA", "ABC01AA01", "AA", "LEVEL TERM", 'A', 0, 'A'},
      {"a key with blanks", "AB   AA  ", "AA", "", 'F', 0, 'F'},
      {"a key with other bytes", std::string("A\x01" "C01\xE1" "A01"), "A\x02", std::string(25, 'D'), 'S', 0, 'S'},
      {"a description longer than the field", "ABC02BB01", "BB", std::string(40, 'X') + "END", 'A', 0, 'A'},
      {"the placeholder with a node after it", "No TY Key", "ZZ", "WHOLE LIFE", 'O', 'F', 'F'},
      {"the placeholder alone", "No TY Key", "ZZ", "WHOLE LIFE", 'O', 0, 'O'},
      {"a key like the placeholder's but for one byte", "No TY Kez", "ZZ", "WHOLE LIFE", 'O', 'F', 'O'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.PolicyState.NotInforce = 1;
    a.AllocationInput.CessionType = ' ';
    s.NewPolicyExtract.Description = c.description;
    s.Typ0 = s.Typ = NPNode("ABC01AA01", c.letter);
    s.Typ->Treaty.SetText(kTYImageKey, c.key, kTreatyKeyLength);
    s.Typ->Treaty.SetText(typos::kReinsurer, c.reinsurer, 2);
    if (c.nextLetter) s.Typ->Next = NPNode("ABC09CC01", c.nextLetter);
    // Old contents of other lengths, so that a field which is only partly overwritten, or not at
    // all, shows up below.
    RE.Working.Values.TreatyKey = "OLD";
    REReinsurer(RE.Working.Values) = "Q";
    RE.Working.Values.Text63 = std::string(30, '?');
    SetREVars(p, s, a);
    const tREDecodedValues& v = RE.Working.Values;
    // The key takes nine characters of the treaty and one closing blank, ten in all.
    EXPECT_EQ(v.TreatyKey, txlayout::Fit(s.Typ->Key(), 9) + " ");
    EXPECT_EQ(v.TreatyKey.size(), 10u);
    EXPECT_EQ(REReinsurer(RE.Working.Values), txlayout::Fit(s.Typ->Reinsurer(), 2));
    EXPECT_EQ(v.Text63, txlayout::Fit(c.description, 25));
    EXPECT_EQ(RECessionType(RE.Working.Values), c.type);
    // Deleting a node does not delete the one after it, so the second goes first; with no second
    // node this deletes null, which does nothing.
    delete s.Typ->Next;
    delete s.Typ0;
    s.Typ0 = s.Typ = nullptr;
  }
}

// The cession step of the transaction writer searches the coverage in hand
// for the same cession before the working one: the later of two cessions to
// one reinsurer under one treaty is not the first on the life, the earlier is.
TEST_F(NewPolicyTest, TheWritersSameLifeSearchLooksAtTheCessionsBeforeTheWorkingOne) {
  tRENode* first = AddCession(1);
  tRENode* second = AddCession(2);
  ASSERT_TRUE(first && second);
  // Both get the same treaty and reinsurer, and AddCession gave both type A and status 1, so only
  // their order in the list can make the two results differ.
  for (tRENode* n : {first, second}) {
    n->Values.TreatyKey = "ABC01AA01";
    REReinsurer(n->Values) = "AA";
  }
  for (const auto& [working, expected] : {std::pair<tRENode*, uint8_t>{second, 0}, {first, 1}}) {
    // The working record is a copy of a node, so the key text is copied with the values to let the
    // search recognise which cession of the list it stands for.
    RE.Working.Values = working->Values;
    RE.Working.KeyText = working->KeyText;
    // Neither possible result is 7, so a search that leaves the flag alone fails the test.
    REFirstCessionFlag(RE.Working.Values) = 7;
    FindOtherCessionsOfWorkingCession(p, s, a, false);
    EXPECT_EQ(REFirstCessionFlag(RE.Working.Values), expected) << int(working->Values.Key.CessionNumber);
  }
}

TEST_F(NewPolicyTest, EachTreatysPartBecomesACession) {
  p.PolicyState.NotInforce = 1;
  Xtr.V.POxxxxD = 20240115;
  // The three ceded faces, 250,000 and twice 375,000, add up to this amount, so the amount placed
  // must end at exactly 1,000,000.
  a.AmountToCede = 1000000;
  a.AllocationInput.ExtractFace = a.AllocationInput.TotalFace = 1000000;
  base.AmtAtRisk = 1000000;
  s.Typ0 = NPNode("ABC00ZZ01", 'A');
  s.Typ0->Next = NPNode("ABC01AA01", 'A');
  s.Typ0->Next->Next = NPNode("ABC02BB01", 'A');
  s.Typ0->Next->Next->Treaty.Bytes[nppos::kTreatyRatio] = 0;
  s.Typ0->CededFace = 250000;
  s.Typ0->Next->CededFace = 375000;
  s.Typ0->Next->Next->CededFace = 375000;
  // SetReinsurerAmounts works on the node in s.Typ, so the loop moves that shared pointer and not
  // a local one. It ends at null; the list stays reachable through s.Typ0 for TearDown.
  for (s.Typ = s.Typ0; s.Typ; s.Typ = s.Typ->Next) SetReinsurerAmounts(Engine.Run, p, s, a, t, inputs.XtrEngine);
  EXPECT_EQ(a.AmountPlaced, 1000000);
  EXPECT_EQ(s.NewPolicyWork.CessionsWritten, 3);
  std::string got;
  for (tRENode* c = coverage->Cessions; c; c = c->Next)
    got += std::to_string(c->Values.Key.CessionNumber) + ":" + REReinsurer(c->Values) + ":" +
           RETreatyKey(c->Values) + ":" + std::to_string(c->Values.CededAmount) + ":" +
           std::to_string(REPaidTo(c->Values)) + " ";
  // Cessions are numbered from 1 in the order of the treaties, hold the plain amount because no
  // ratio flag is set, and are paid to the policy date.
  EXPECT_EQ(got, "1:ZZ:ABC00ZZ01:250000:20240115 2:AA:ABC01AA01:375000:20240115 3:BB:ABC02BB01:375000:20240115 ");
}

TEST_F(NewPolicyTest, TheCessionCounterIsAByte) {
  p.PolicyState.NotInforce = 1;
  a.AmountToCede = 100;
  s.Typ0 = s.Typ = NPNode("ABC01AA01", 'A');
  s.Typ->CededFace = 1;
  // More than 200 cessions on a coverage is reported and fails the policy.
  s.NewPolicyWork.CessionCounter = 200;
  // With 200 already written, the next one is the 201st and passes the limit. It is reported as
  // error 117 and raises the policy to level 3, without an exception.
  s.NewPolicyWork.CessionsWritten = 200;
  SetReinsurerAmounts(Engine.Run, p, s, a, t, inputs.XtrEngine);
  EXPECT_NE(Errors().find("117"), std::string::npos) << Errors();
  EXPECT_EQ(p.PolicyErrorLevel, 3);
  // A 256th cession does not wrap to cession 0.
  p.PolicyErrorBlock = tPolicyErrorBlock{};
  // The number of a cession is kept in one byte, so one more than 255 would come out as 0. That
  // case must throw, naming the coverage, and so stop before a cession is written under a wrong
  // number.
  s.NewPolicyWork.CessionCounter = 255;
  try {
    SetReinsurerAmounts(Engine.Run, p, s, a, t, inputs.XtrEngine);
    ADD_FAILURE() << "no failure";
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("cession counter of coverage WL"), std::string::npos) << e.what();
  }
}

TEST_F(NewPolicyTest, CessionsAfterTheLastOneWrittenAreClosed) {
  struct Case {
    std::string name;
    uint8_t xtrStatus;
    char action;
    uint8_t expected;
  };
  // With extract status 0 the leftover cessions get status 91, or 2 when the action is M, N, S or
  // *. With another extract status they take the PO's status with the top bit set: 1 becomes 129.
  const std::vector<Case> cases = {
      {"extract status 0", 0, ' ', 91},
      {"status 0, action M", 0, 'M', 2},
      {"status 0, action N", 0, 'N', 2},
      {"status 0, action S", 0, 'S', 2},
      {"status 0, action *", 0, '*', 2},
      {"status 0, action X", 0, 'X', 91},
      {"the PO's status, marked unused", 1, ' ', 1 | 0x80},
  };
  tRENode* first = AddCession(1);
  AddCession(2);
  AddCession(3);
  for (const Case& c : cases) {
    Xtr.V.StatusRecord = {};
    Xtr.V.StatusRecord[0] = c.xtrStatus;
    ExtractView.ActionDefined = true;
    ExtractView.ActionLetter = c.action;
    MakeStatus(PO.Working.Values.Status, 1);
    p.ChangeDate = 20240501;
    // Marks where the allocation stopped. The cessions after this node, numbers 2 and 3, are
    // closed and paid to the change date; the first must keep its status and its date of 2020. The
    // nodes are shared by the cases, and each call overwrites what the one before left in them.
    s.NewPolicyWork.LastWritten = first;
    CloseRemainingCessions(p, s);
    EXPECT_EQ(first->Values.Status[0], 1) << c.name;
    EXPECT_EQ(REPaidTo(first->Values), 20200101) << c.name;
    for (tRENode* n = first->Next; n; n = n->Next) {
      EXPECT_EQ(n->Values.Status[0], c.expected) << c.name;
      EXPECT_EQ(REPaidTo(n->Values), 20240501) << c.name;
    }
  }
  // Closing changes the cessions in place; none of them is taken out of the list.
  int count = 0;
  for (tRENode* n = coverage->Cessions; n; n = n->Next) ++count;
  EXPECT_EQ(count, 3);
}

// The treaties of a simple company: the company keeps 250,000, two
// reinsurers share the rest half and half; the company's treaty cedes by
// ratio, so every cession of the coverage does.
void WriteSimpleTreaties(const std::string& folder) {
  using alloctest::Treaty;
  // Each pair is the start of a band and the share in it, with 10000000 as the whole. Of 1,000,000
  // the company takes the first 250,000 in full, and the other two take half of the remaining
  // 750,000, 375,000 each.
  std::vector<Treaty> treaties = {{"ABC00ZZ01", {{0, 10000000}, {250000, 0}}},
                                  {"ABC01AA01", {{0, 0}, {250000, 5000000}}},
                                  {"ABC02BB01", {{0, 0}, {250000, 5000000}}}};
  reftest::tRecords records;
  for (const Treaty& t : treaties) {
    tTreatyImage image = t.Image();
    // Only this treaty has the ratio byte set, yet the tests expect the ratio form for the
    // cessions of the other two as well.
    if (t.key == "ABC00ZZ01") image.Bytes[nppos::kTreatyRatio] = 1;
    std::string stored;
    EncodeTreatyRecord(image, stored);
    records.push_back({t.key, stored});
  }
  ASSERT_TRUE(reftest::MakeFile(folder, "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
  // The file stays open for the calling test, which closes it at its end.
  ASSERT_TRUE(TY.OpenFile("TY", folder + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
}

// A working cession the same-life search has no other cession to compare
// with is the first on the life without a search: the working values, the
// first-cession flag, the search's mark and what the treaty file holds
// afterwards are those the search over an empty view gives. A cession to
// compare with still goes through the search.
TEST_F(NewPolicyTest, AWorkingCessionAloneOnTheLifeIsTheFirstAsTheSearchFindsIt) {
  WriteSimpleTreaties(root + "AB");
  struct Case {
    std::string name;
    int others;          // cessions of the coverage before the working one
    bool lastWritten;    // the last of them is the one written last
    bool ownNode;        // the last of them is the working cession's own node
    uint8_t riStatus;    // the coverage's status (the working cession takes it)
    bool noPolicy;       // no PO record in hand
    bool notInforce;
    std::string otherKey;  // the other cessions' treaty
    uint8_t expected;
  };
  const uint8_t recapture = StatusNumbers[kStatusEntryRecapture];
  // The cession written last and the working cession's own node do not count as others, so with
  // just one of these in the list the working cession is still the first. In the last case two
  // cessions share the treaty: the later is skipped as written last, but the earlier is found and
  // gives 0.
  const std::vector<Case> cases = {
      {"the coverage has no cession yet", 0, false, false, 1, false, true, "", 1},
      {"a policy in force", 0, false, false, 1, false, false, "", 1},
      {"a recaptured coverage", 0, false, false, recapture, false, true, "", 1},
      {"only the cession written last", 1, true, false, 1, false, true, "ABC01AA01", 1},
      {"only the working cession's own node", 1, false, true, 1, false, true, "ABC01AA01", 1},
      {"no PO record in hand", 0, false, false, 1, true, true, "", 1},
      {"the same treaty before it", 1, false, false, 1, false, true, "ABC01AA01", 0},
      {"another treaty before it", 1, false, false, 1, false, true, "ABC02BB01", 1},
      {"the same treaty, written last, and again before it", 2, true, false, 1, false, true, "ABC01AA01", 0},
  };
  // Everything a run can leave behind, down to the position in the data file, so that skipping the
  // search can be compared with really making it. A member added here joins the comparison by
  // itself.
  struct tState {
    tREDecodedValues Values;
    bool Found = false;
    tTreatyImage Image;
    std::string Stored;
    bool NotFound = false;
    int32_t LastData = 0;
    int64_t Position = 0;
    bool operator==(const tState&) const = default;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tRENode*> others;
    for (int i = 1; i <= c.others; ++i) {
      tRENode* n = AddCession(static_cast<uint8_t>(i));
      ASSERT_NE(n, nullptr);
      // The blank brings the key to the ten characters that SetREVars stores, so that equal
      // treaties compare equal.
      n->Values.TreatyKey = c.otherKey + " ";
      REReinsurer(n->Values) = c.otherKey.substr(5, 2);
      others.push_back(n);
    }
    // Kept because one case runs with no policy in hand; each run puts it back so that the next
    // starts with the policy again.
    tPORecord* const po = PO.Current;
    // One run of SetREVars from the same start; `emptyView` makes the search
    // look at an empty view of the life.
    const auto run = [&](bool emptyView) {
      p.PolicyState.NotInforce = c.notInforce ? 1 : 0;
      a.AllocationInput.CessionType = ' ';
      MakeStatus(RI.Working.Values.Status, c.riStatus);
      s.Typ0 = s.Typ = NPNode("ABC01AA01", 'A', 1);
      s.NewPolicyWork.LastWritten = c.lastWritten ? others.back() : nullptr;
      RE.Working = tRENode{};
      // The working cession's key is that of the counter in hand.
      s.NewPolicyWork.CessionCounter = c.ownNode ? others.back()->Values.Key.CessionNumber : 9;
      if (emptyView)
        s.LifeViewOfInsured = [] { return tLifeView{}; };
      else
        s.LifeViewOfInsured = nullptr;
      if (c.noPolicy) PO.Current = nullptr;
      // Set to the opposite of the expected outcome, so that a run which forgets to clear the mark
      // is noticed.
      a.OtherCessionFound = true;
      tTreatyImage other;
      // Reading the company's treaty first makes it visible whether SetREVars itself reads the
      // working cession's treaty: otherwise this one would still be in hand afterwards.
      TY.FindAndReadRecord("ABC00ZZ01", other);  // another treaty in hand before
      SetREVars(p, s, a);
      PO.Current = po;
      s.LifeViewOfInsured = nullptr;
      delete s.Typ0;
      s.Typ0 = s.Typ = nullptr;
      return tState{RE.Working.Values, a.OtherCessionFound, TY.Image, TY.StoredRecord, TY.NotFound,
                    IndexEngine.LastDataPosition, TY.DataFile().Position()};
    };
    const tState quick = run(false);
    EXPECT_EQ(REFirstCessionFlag(RE.Working.Values), c.expected);
    EXPECT_EQ(TY.Image.Key(), "ABC01AA01");  // the working cession's treaty read last
    // The two runs can agree only where there is nothing to compare with. A cession under the same
    // treaty gives 0, which an empty view cannot, and one under another treaty is looked at by the
    // search proper.
    if (c.expected == 1 && c.otherKey != "ABC02BB01") {
      const tState searched = run(true);
      EXPECT_TRUE(quick == searched);
      // The values and the mark are compared once more by themselves, so that a failure shows
      // which part differs.
      EXPECT_EQ(quick.Values, searched.Values);
      EXPECT_EQ(quick.Found, searched.Found);
    }
    RI.Current = coverage;
    // Empties the coverage's list, so that the next case numbers its cessions from 1 again.
    RE.ReclaimMemory(&coverage->Cessions);
  }
  TY.CloseFile();
}

TEST_F(NewPolicyTest, ACoverageIsPlacedAndItsCessionsWritten) {
  WriteSimpleTreaties(root + "AB");
  struct Case {
    std::string name;
    uint8_t rider;
    int32_t face;
    std::string expected;  // counter:reinsurer:stored field:ceded:first-cession flag
  };
  // Stored fields are 2147483648 plus the share: 375,000 of 1,000,000 is 3750000, giving
  // 2151233648. A face of 200,000 lies inside the company's band, so one cession takes the whole.
  // For the rider, 250,000 of 500,000 is one half and the others get a quarter each; its flags are
  // 0 because a rider of a new policy is not searched for.
  const std::vector<Case> cases = {
      {"base coverage of 1,000,000", 0, 1000000,
       "1:ZZ:2149983648:250000:1 2:AA:2151233648:375000:1 3:BB:2151233648:375000:1 "},
      {"base coverage within the retention", 0, 200000, "1:ZZ:2157483648:200000:1 "},
      {"a rider of 500,000", 1, 500000, "1:ZZ:2152483648:250000:0 2:AA:2149983648:125000:0 3:BB:2149983648:125000:0 "},
  };
  for (const Case& c : cases) {
    p.PolicyState.NotInforce = 1;
    PO.Working.Values.Date1 = PO.Working.Values.Date2 = 20240115;
    Xtr.V.POxxxxD = 20240115;
    tRiderRecord rider;
    rider.PlanCode = "ABCRIDER  ";
    rider.RiderNumber = 1;
    rider.InExtract = 1;
    base.PlanCode = "ABCBASE   ";
    tRiderRecord* coverageRecord = c.rider ? &rider : &base;
    base.Next = c.rider ? &rider : nullptr;
    coverageRecord->Face = coverageRecord->AmtAtRisk = c.face;
    // Makes the record of this rider number the current coverage, to which the cessions are
    // attached; for the base it is number 0.
    RI.FindOrReadRecord(kPolicy, suffix, c.rider, true);
    RIFace(RI.Current->Values) = c.face;
    RI.Working.Values = RI.Current->Values;
    a.AllocationInput = tAllocationInput{};
    a.AllocationInput.ExtractFace = a.AllocationInput.TotalFace = c.face;
    a.AllocationInput.PolicyDate = 20240115;
    s.SelectionExtract = tSelectionExtract{};
    s.SelectionExtract.Face = c.face;
    DetREAmts(Engine.Run, p, s, a, t, inputs, true, coverageRecord, false, true, false);
    // The list of selected treaties must be gone when the call returns, so nothing has to be
    // deleted here.
    EXPECT_EQ(s.Typ0, nullptr) << c.name;
    std::string got;
    tRINode* ri = RI.Current;
    ASSERT_NE(ri, nullptr);
    for (tRENode* n = ri->Cessions; n; n = n->Next) {
      tREDecodedValues v = n->Values;
      tRECodecContext ctx;
      // The amounts are shares of this coverage's face, so the codec needs the face of the case
      // and not the fixture's 1,000,000.
      ctx.CoverageNumber57 = c.face;
      std::string image(kRERecordLength, '\0');
      ASSERT_TRUE(REEncodeValues(v, image, ctx).Ok) << c.name;
      got += std::to_string(v.Key.CessionNumber) + ":" + REReinsurer(v) + ":" +
             std::to_string(inforce::U32(image, 51)) + ":" + std::to_string(v.CededAmount) + ":" +
             std::to_string(REFirstCessionFlag(v)) + " ";
    }
    EXPECT_EQ(got, c.expected) << c.name;
    // Each expected cession ends in a blank, so counting the blanks gives the number of cessions
    // the coverage must report.
    EXPECT_EQ(RICessionCount(ri->Values), std::count(c.expected.begin(), c.expected.end(), ' ')) << c.name;
    EXPECT_EQ(p.ChangeFlags.Flags[9], 1) << c.name;   // allocated
    EXPECT_EQ(p.ChangeFlags.Flags[34], 0) << c.name;  // new business asks for no rebuild
    EXPECT_LT(p.PolicyErrorLevel, 3) << c.name << Errors();
    // Drops the policy with all its coverages and cessions and reads it again, so that the next
    // case does not add to the cessions of this one.
    PO.ReclaimMemory(PO.Head);
    PO.FindOrReadRecord(kPolicy, suffix, true);
    PO.LoadCurrent();
    base.Next = nullptr;
    // The rider is destroyed at the end of this turn, so the state must point at the base again,
    // which the fixture owns.
    p.Rider = p.BasePolicy = &base;
  }
  TY.CloseFile();
}

TEST_F(NewPolicyTest, RetainedAndMissingCessionsAreWrittenThroughTheAllocation) {
  WriteSimpleTreaties(root + "AB");
  p.PolicyState.NotInforce = 1;
  PO.Working.Values.Date1 = PO.Working.Values.Date2 = 20240115;
  Xtr.V.POxxxxD = 20240115;
  base.PlanCode = "ABCBASE   ";
  base.Face = base.AmtAtRisk = 1000000;
  a.AllocationInput.ExtractFace = a.AllocationInput.TotalFace = 1000000;
  // Retained and specified amounts together make up the full face of 1,000,000. The type F given
  // here is also the type of both cessions below, although the treaties do not ask for it.
  a.AllocationInput.RetainedAmount = 300000;
  a.AllocationInput.SpecifiedAmount = 700000;
  a.AllocationInput.SpecifiedReinsurer = "QQ";
  a.AllocationInput.CessionType = 'F';
  s.SelectionExtract.Face = 1000000;
  ConnectNewPolicy(Engine.Run, p, s, a, t, inputs);
  // Has to come before the two calls below: it fills the treaty list at s.Typ0 and works out the
  // amount to cede. Zero means that the selection succeeded.
  ASSERT_EQ(vtRE01NP::SelectTreatiesForRider(Engine.Run, p, s, a, inputs, false, false), 0);
  EXPECT_EQ(a.AmountToCede, 1000000);
  EXPECT_EQ(vtRE01NP::ManualRetention(p, a, s, 0), 300000);
  EXPECT_EQ(a.AmountPlaced, 300000);  // counted once
  s.Typ = s.Typ0;
  // Writes a cession for the specified reinsurer QQ, for whom there is no treaty: the key is the
  // word "Missing" filled to nine characters and the ceded amount is 0, so the amount placed stays
  // at 300,000.
  MissingCession(a, s);
  std::string got;
  for (tRENode* n = coverage->Cessions; n; n = n->Next)
    got += std::to_string(n->Values.Key.CessionNumber) + ":" + REReinsurer(n->Values) + ":" + RETreatyKey(n->Values) +
           ":" + std::to_string(n->Values.CededAmount) + ":" + std::string(1, RECessionType(n->Values)) + " ";
  EXPECT_EQ(got, "1:ZZ:ABC00ZZ01:300000:F 2:QQ:Missing  :0:F ");
  EXPECT_EQ(a.AmountPlaced, 300000);
}

// The new-business company of the book generator: every coverage's
// cessions, placed here through the real selection and allocation, are the
// amounts the generator worked out beside it.
TEST_F(NewPolicyTest, TheNewBusinessBookCedesWhatItsGeneratorExpects) {
  const std::string book = root + "NB";
  // The generator writes the operations for the treaty files and the expected cessions. The files
  // themselves are then built from the operations by vtrefdump, so both programs must have
  // succeeded before the treaties can be opened.
  auto made = vttest::Run({vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "newbusiness", book});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  for (const char* ops : {"ty.ops", "rs.ops"}) {
    auto m = vttest::Run({vttest::BinPath("vtrefdump"), "make", book, book + "/" + ops});
    ASSERT_EQ(m.exitCode, 0) << m.err;
  }
  ASSERT_TRUE(TY.OpenFile("TY", book + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  std::istringstream expected(vttest::ReadFile(book + "/expected.txt"));
  std::string line;
  int coverages = 0;
  while (std::getline(expected, line)) {
    std::istringstream in(line);
    std::string policy, plan, want, part;
    int riderNumber = 0;
    int32_t face = 0;
    in >> policy >> riderNumber >> plan >> face;
    while (in >> part) want += part + " ";
    // Every line is placed on the fixture's one policy, which is read afresh each time; the policy
    // number on the line is not used to look anything up.
    PO.ReclaimMemory(PO.Head);
    PO.FindOrReadRecord(kPolicy, suffix, true);
    PO.LoadCurrent();
    PO.Working.Values.Date1 = PO.Working.Values.Date2 = 20240115;
    p.PolicyState.NotInforce = 1;
    p.ChangeFlags = tChangeFlags{};
    Xtr.V.POxxxxD = 20240115;
    tRiderRecord rider;
    rider.RiderNumber = static_cast<uint8_t>(riderNumber);
    rider.InExtract = 1;
    base.Next = riderNumber ? &rider : nullptr;
    tRiderRecord& covered = riderNumber ? rider : base;
    // Fills the plan code with blanks to its ten characters; a longer one would be cut.
    covered.PlanCode = (plan + "          ").substr(0, 10);
    covered.Face = covered.AmtAtRisk = face;
    RI.FindOrReadRecord(kPolicy, suffix, static_cast<uint8_t>(riderNumber), true);
    RIFace(RI.Current->Values) = face;
    RI.Working.Values = RI.Current->Values;
    a.AllocationInput = tAllocationInput{};
    a.AllocationInput.ExtractFace = a.AllocationInput.TotalFace = face;
    a.AllocationInput.PolicyDate = 20240115;
    s.SelectionExtract = tSelectionExtract{};
    s.SelectionExtract.Face = face;
    DetREAmts(Engine.Run, p, s, a, t, inputs, true, &covered, false, true, false);
    std::string got;
    for (tRENode* n = RI.Current->Cessions; n; n = n->Next) {
      tREDecodedValues v = n->Values;
      tRECodecContext ctx;
      ctx.CoverageNumber57 = face;
      std::string image(kRERecordLength, '\0');
      ASSERT_TRUE(REEncodeValues(v, image, ctx).Ok) << line;
      got += REReinsurer(v) + ":" + std::to_string(v.CededAmount) + ":" + std::to_string(inforce::U32(image, 51)) +
             " ";
    }
    EXPECT_EQ(got, want) << line;
    EXPECT_LT(p.PolicyErrorLevel, 3) << line << Errors();
    base.Next = nullptr;
    p.Rider = p.BasePolicy = &base;
    ++coverages;
  }
  // Without this count an empty or shortened list of expectations would pass, since the loop would
  // just check less.
  EXPECT_EQ(coverages, 12);
}

// The single transactions a cession asks the writer for, one line each.
struct SingleRecorder : tTransactionWriter {
  // Borrowed from the test that installs the recorder and to be set before the first transaction,
  // since it is used without a check for null.
  std::vector<std::string>* lines = nullptr;
  void WriteTransaction(const std::string&, int, const std::string&, const std::string&, bool, double, int,
                        int32_t) override {}
  void WriteSingleTransaction(int year, const std::string& code, const std::string& reason, int32_t amount, bool,
                              bool, bool) override {
    // The reinsurer is not passed to the writer; it is taken from the cession in hand at the
    // moment of the call.
    lines->push_back(std::to_string(year) + " " + code + "/" + reason + " " + REReinsurer(RE.Working.Values) + " " +
                     std::to_string(amount));
  }
  void WriteNullTransaction(tRiderRecord*, int, const std::string&, const std::string&, int32_t, bool) override {}
};

// A cession placed again on a policy in force whose cession before the change
// had another type letter: the letter change is noted (1004); a facultative
// cession that becomes automatic (or the reverse) writes "AF"/"CH" for the
// amount ceded before and marks the change in the change mask (bit 13).
TEST_F(NewPolicyTest, ACessionWhoseTypeChangesInTheRebuildWritesAF) {
  struct Case {
    const char* name;
    char before, after, action;
    bool noted;
    std::vector<std::string> singles;
  };
  // The amount written is the 400,000 ceded before the change, not the new 600,000, and the 4
  // matches the whole years from 1 January 2020 to 1 March 2024. A change from F to L is noted but
  // writes nothing, as both letters are facultative; action R suppresses the note as well.
  const Case cases[] = {
      {"facultative made automatic", 'F', 'A', ' ', true, {"4 AF/CH AA 400000"}},
      {"automatic made facultative", 'A', 'F', ' ', true, {"4 AF/CH AA 400000"}},
      {"facultative kinds only", 'F', 'L', ' ', true, {}},
      {"the letter kept", 'F', 'F', ' ', false, {}},
      {"automatic kept", 'A', 'A', ' ', false, {}},
      {"action R", 'F', 'A', 'R', false, {}},
  };
  ProgramInfo.RunFlags = 0;  // the window shows the level-0 notes
  std::vector<std::string> singles;
  auto recorder = std::make_unique<SingleRecorder>();
  recorder->lines = &singles;
  // The run state takes over the recorder, which keeps a pointer to the local vector above. It is
  // therefore taken out again at the end of the test.
  InstallTransactionWriter(t, std::move(recorder));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enginetest::g_screen.clear();
    singles.clear();
    ChangeMask = 0;
    p.ChangeFlags = tChangeFlags{};
    p.PolicyErrorBlock = tPolicyErrorBlock{};
    s.NewPolicyWork = tNewPolicyWork{};
    s.NewPolicyWork.NewPolicy = false;
    a.AllocationInput = tAllocationInput{};  // the type letter is the treaty's
    p.PolicyState.NotInforce = 0;
    PO.Working.Values.Date1 = 20200101;  // the policy date
    Xtr.V.POxxxxD = 20200101;
    p.ChangeDate = 20240301;
    ExtractView.ActionDefined = c.action != ' ';
    ExtractView.ActionLetter = c.action;
    a.AmountToCede = 600000;
    a.OriginalRE.Clear(p);
    // Describes the cession before the change. Its rider number, reinsurer and treaty key are
    // those of the cession about to be placed, so the two can be paired. Once it is on the
    // policy's list the list owns it, and it may be read only until the Clear at the end of the
    // turn.
    auto* prior = new tOriginalRE;
    prior->RiderNumber = 0;
    prior->Participation = "AA";
    prior->TreatyKey = "ABC01AA01";
    prior->CessionLetter = c.before;
    prior->Ceded = 400000;
    p.OriginalREList = prior;
    s.Typ0 = s.Typ = NPNode("ABC01AA01", c.after);
    s.Typ->CededFace = 600000;
    SetReinsurerAmounts(Engine.Run, p, s, a, t, inputs.XtrEngine);
    const std::string errors = Errors();
    bool noted = false;
    // One screen line has to hold both the message number and the text of this change, such as " F
    // to A for AA"; another 1004 would not count.
    for (const std::string& l : enginetest::g_screen)
      noted = noted || (l.find("1004") != std::string::npos &&
                        l.find(std::string(" ") + c.before + " to " + c.after + " for AA") != std::string::npos);
    EXPECT_EQ(noted, c.noted);
    EXPECT_EQ(singles, c.singles);
    EXPECT_EQ((ChangeMask >> 13) & 1, c.singles.empty() ? 0 : 1);
    EXPECT_EQ(p.ChangeFlags.Flags[26], c.singles.empty() ? 0 : 1);  // the type-change flag
    // The prior cession now holds what the rebuild made of it.
    EXPECT_EQ(prior->CessionLetter, c.singles.empty() ? c.before : c.after);
    EXPECT_LT(p.PolicyErrorLevel, 3) << errors;
    a.OriginalRE.Clear(p);
    delete s.Typ0;
    s.Typ0 = s.Typ = nullptr;
  }
  InstallTransactionWriter(t, nullptr);
  // These are globals that outlive the fixture, so they are put back for the tests that run after
  // this one.
  ExtractView = tExtractView{};
  ProgramInfo.RunFlags = kRunTurboMode;
  p.ChangeFlags = tChangeFlags{};
  ChangeMask = 0;
}

}  // namespace
