// The cessions of a coverage after a face change: reductions in proportion,
// by the extract's amounts and by a fresh allocation, the rounding spread,
// the hold mark, the increase, the cessions a re-allocation dropped, the
// check of the cessions against the face, the reinstatement of a recaptured
// policy and a benefit brought up to the base coverage's paid-to date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "allocation_fixture.h"
#include "core/errorobject.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/companysetup.h"
#include "files/extractview.h"
#include "files/polist.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "newpolicy_fixture.h"
#include "records/extract.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationspecified.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/faceamounts.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace faceamounts_test {

// The extract, PO, RI and RE records in these tests carry this one policy number, so that lookups
// by policy number and key suffix meet the same policy.
constexpr const char* kFacePolicy = "POL0053000";

// What the transaction writer was asked to write, one line per call.
struct Recorder : tTransactionWriter {
  // Borrowed, not owned: the write methods follow it without a check, so it must be set before the
  // recorder is installed, and its target must outlive the recorder.
  std::vector<std::string>* lines = nullptr;
  bool advance = true;  // a transaction moves the cession's paid-to date on
  void WriteTransaction(const std::string& name, int year, const std::string& code, const std::string& reason,
                        bool keepRider, double factor, int periods, int32_t date) override {
    // A line reads like "PBC3 5 RL/CH rider 1.0x1 20250115": name, year, code/reason, rider or
    // all, the factor, the periods and the date. The factor is cut to its first three characters,
    // so 1.0, printed as 1.000000, shows as 1.0, and digits beyond that are not compared.
    lines->push_back(name + " " + std::to_string(year) + " " + code + "/" + reason + (keepRider ? " rider" : " all") +
                     " " + std::to_string(factor).substr(0, 3) + "x" + std::to_string(periods) + " " +
                     std::to_string(date));
    // Only the working RE record moves on; the nodes in the cession list are not touched here. A
    // caller that steps from one due date to the next reads its progress from this field.
    if (advance) REPaidToDate(RE.Working.Values) = date;
  }
  void WriteSingleTransaction(int year, const std::string& code, const std::string& reason, int32_t amount,
                              bool first, bool x2, bool x3) override {
    // Reinsurer and treaty key come from the working RE record and not from the arguments, so a
    // line also proves that the caller loaded the right cession before writing. ReversalMode is
    // read at the moment of the call, so the word reversal appears only when the caller had
    // switched it on by then.
    lines->push_back("single " + std::to_string(year) + " " + code + "/" + reason + " " +
                     REReinsurer(RE.Working.Values) + " " + RETreatyKey(RE.Working.Values) + " " +
                     std::to_string(amount) + (first ? " first" : "") + (x2 ? " X2" : "") + (x3 ? " X3" : "") +
                     (ReversalMode ? " reversal" : ""));
  }
  void WriteNullTransaction(tRiderRecord*, int, const std::string& code, const std::string& reason, int32_t,
                            bool) override {
    lines->push_back("null " + code + "/" + reason);
  }
};

// One cession as a test states it: the reinsurer's code, the treaty key and a fixed ceded amount.
// Coverage turns it into an RE record.
struct Cession {
  std::string reinsurer;
  std::string key;
  int32_t amount;
};

// Most of the state under test lives in global objects (PO, RI, RE, Xtr and the InHand groups),
// not in the fixture. SetUp therefore brings them to a known start and TearDown back to rest; a
// global that a new test changes has to be added to both, or it leaks into the tests that follow.
class FaceAmountTest : public basefile::BaseFileTest, public enginetest::tFreshRun {
 protected:
  tRiderRecord base;
  tRiderRecord rider;
  tKeySuffix suffix;
  // Filled by the installed Recorder through its pointer, and emptied by FreshPolicy between the
  // cases of a table.
  std::vector<std::string> written;

  void SetUp() override {
    BaseFileTest::SetUp();
    ProgramInfo.RunFlags = 0;  // the window shows the level-0 notes
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    enginetest::OpenErrorFile(root);
    policyinhand::ExtractOf(kFacePolicy);
    policyinhand::ResetNewPolicyWork();
    AllocationInHand().FaceAmountOptions = tFaceAmountOptions{};
    PricingInHand().PremiumTimingOptions = tPremiumTimingOptions{};
    TransactionsInHand().PlanAllowsSeveralPeriods = false;
    TransactionsInHand().TrxExtract.SingleTransaction = false;
    TransactionsInHand().TrxExtract = tTrxExtract{};
    AllocationInHand().OriginalRE.Clear(p);
    InHand().ChangeDate = 20240601;
    policyinhand::BaseInHand(base, "ABCBASE   ");
    rider = tRiderRecord{};
    rider.PlanCode = "ABCRIDER  ";
    rider.RiderNumber = 1;
    rider.InExtract = 1;
    policyinhand::ReadPolicy(kFacePolicy, suffix);
    PO.Working.Values.Key.PolicyNumber = kFacePolicy;
    PO.Working.Values.Key.KeySuffix = suffix;
    PO.Working.Values.Date1 = PO.Working.Values.Date2 = 20200115;
    MakeStatus(PO.Working.Values.Status, 1);
    // The list node gets the same values as the working record, so code that reads either one sees
    // the same policy.
    PO.Head->Values = PO.Working.Values;
    RE.Working = tRENode{};
    auto recorder = std::make_unique<Recorder>();
    recorder->lines = &written;
    // Ownership of the recorder passes to the transaction state here; the fixture keeps only the
    // lines it writes to.
    InstallTransactionWriter(TransactionsInHand(), std::move(recorder));
  }
  void TearDown() override {
    // Comes first, because the recorder points into this fixture and must not stay installed once
    // the fixture is gone.
    InstallTransactionWriter(TransactionsInHand(), nullptr);
    AllocationInHand().OriginalRE.Clear(p);
    DisposeTYPointers(s);
    policyinhand::CloseAllocation();
    ExtractView = tExtractView{};
    ReversalMode = 0;
    // What the reductions and the increase leave behind goes back to rest.
    AllocationInHand().AmountPlaced = AllocationInHand().AmountToCede = 0;
    AllocationInHand().AllocationInput = tAllocationInput{};
    AllocationInHand().AllocationOptions = tAllocationOptions{};
    SelectionInHand().NewPolicyWork = tNewPolicyWork{};
    PricingInHand().PremiumTimingOptions = tPremiumTimingOptions{};
    TransactionsInHand().PlanAllowsSeveralPeriods = false;
    TransactionsInHand().TrxExtract.SingleTransaction = false;
    TransactionsInHand().TrxExtract = tTrxExtract{};
    AllocationInHand().FaceAmountOptions = tFaceAmountOptions{};
    AllocationInHand().ReductionWork = tReductionWork{};
    InHand().PolicyState = tPolicyState{};
    InHand().ChangeFlags = tChangeFlags{};
    ChangeMask = 0;
    InHand().ChangeDate = 0;
    // SetUp cleared the flags to get the level-0 notes shown; turbo mode is what tests outside
    // this fixture find.
    ProgramInfo.RunFlags = kRunTurboMode;
    BaseFileTest::TearDown();
  }

  // The coverage (base or rider 1) at `face` with the extract's face
  // `newFace`, half of it at risk, and the cessions given (fixed amounts).
  tRINode* Coverage(tRiderRecord& r, int32_t face, int32_t newFace, const std::vector<Cession>& cessions,
                    int32_t paidTo = 20240115) {
    InHand().Rider = &r;
    // The rider hangs behind the base only while the rider is the coverage being built; building
    // the base cuts it off again, so a case starts with the base alone.
    base.Next = &r == &rider ? &rider : nullptr;
    // The coverage takes the new face while the RI record below keeps the old one; this difference
    // is the face change. With half the new face at risk, a recalculated cession shows half its
    // ceded amount: 200000 ceded of a face of 800000 gives 100000.
    r.Face = newFace;
    r.AmtAtRisk = newFace / 2;
    RI.FindOrReadRecord(kFacePolicy, suffix, r.RiderNumber, true);
    tRINode* ri = RI.Current;
    ri->Values.Key.PolicyNumber = kFacePolicy;
    ri->Values.Key.KeySuffix = suffix;
    ri->Values.Key.RiderNumber = r.RiderNumber;
    RIFace(ri->Values) = face;
    ri->AmountCopy = face;
    MakeStatus(ri->Values.Status, 1);
    ri->Values.Date50 = 20200115;
    RICessionCount(ri->Values) = static_cast<uint8_t>(cessions.size());
    RI.Working = *ri;
    // Cession numbers start at 1 and follow the order of the vector, which is the order the
    // expected strings rely on.
    uint8_t number = 0;
    for (const Cession& c : cessions) {
      ++number;
      RE.FindOrReadRecord(kFacePolicy, suffix, r.RiderNumber, number, true);
      tREDecodedValues& v = RE.Working.Values;
      MakeStatus(v.Status, 1);
      REReinsurer(v) = c.reinsurer;
      v.TreatyKey = c.key;
      // Switch off: the number in CededAmount is an amount and not a share of the face.
      v.RatioSwitch = 0;
      v.CededAmount = c.amount;
      // A marker value. A cession that still shows "/1" after the call was not recalculated, which
      // is how the tests tell an untouched cession from one that came out with the same ceded
      // amount.
      REAmountAtRisk(v) = 1;
      REPaidToDate(v) = paidTo;
      RE.EncodeRecord(true);
    }
    // Puts RI back on this coverage, in the list and in the working record, since the code under
    // test is called straight afterwards and starts from there.
    RI.Current = ri;
    RI.Working = *ri;
    return ri;
  }

  // "reinsurer:ceded/at risk" per cession of `ri`.
  static std::string Amounts(const tRINode* ri) {
    std::string out;
    for (const tRENode* n = ri->Cessions; n; n = n->Next)
      out += (out.empty() ? "" : " ") + n->Values.CedingCompanyCode + ":" + std::to_string(n->Values.CededAmount) +
             "/" + std::to_string(n->Values.Number55);
    return out;
  }

  // A treaty file of open treaties; `rules` gives the face-reduction rule of
  // a key (others 0).
  void Treaties(const std::vector<std::pair<std::string, uint8_t>>& rules) {
    using alloctest::Treaty;
    // There is no treaty for CC or DD. Cessions under ABC03CC01 or ABC04DD01 therefore stand for a
    // treaty that cannot be found, and a fresh allocation has only ZZ, AA and BB to choose from.
    std::vector<Treaty> treaties = {{"ABC00ZZ01", {{0, 10000000}, {250000, 0}}},
                                    {"ABC01AA01", {{0, 0}, {250000, 5000000}}},
                                    {"ABC02BB01", {{0, 0}, {250000, 5000000}}}};
    reftest::tRecords records;
    for (const Treaty& t : treaties) {
      tTreatyImage image = t.Image();
      for (const auto& [key, rule] : rules)
        if (key == t.key) image.Bytes[kTYImageFaceReductionRule] = rule;
      std::string stored;
      EncodeTreatyRecord(image, stored);
      records.push_back({t.key, stored});
    }
    // The open file has to be closed before it is replaced on disk, and opened again for the
    // lookups to see the new rules.
    TY.CloseFile();
    ASSERT_TRUE(reftest::MakeFile(root + "AB", "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
    ASSERT_TRUE(TY.OpenFile("TY", root + "AB/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  }

  std::string Errors() {
    // Messages may still sit in the buffer, so they are flushed before the file is read from disk.
    ErrorObject.Flush();
    return vttest::ReadFile(root + "t$TEST.ERR");
  }

  // Separates the cases of one table. The policy's records are released and built anew, so that
  // Coverage does not meet the cessions of the case before, and the error file is reopened so that
  // a case finds only its own messages. Xtr, the transaction switches and the treaty file are not
  // reset; a case that depends on them must set them itself.
  void FreshPolicy() {
    PO.ReclaimMemory(PO.Head);
    PO.FindOrReadRecord(kFacePolicy, suffix, true);
    PO.Head->Values = PO.Working.Values;
    AllocationInHand().OriginalRE.Clear(p);
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    ChangeMask = 0;
    written.clear();
    ErrorObject.Close();
    enginetest::OpenErrorFile(root);
  }
};

// Shares of 25, 37.5 and 37.5 percent of 1,000,000, the first one retained by ZZ. At a face of
// 800000 they scale without a remainder to 200000, 300000 and 300000.
const std::vector<Cession> kThreeWays = {
    {"ZZ", "ABC00ZZ01", 250000}, {"AA", "ABC01AA01", 375000}, {"BB", "ABC02BB01", 375000}};

// Rule 0 scales every cession, rule 1 keeps the retained one and scales only the others. From
// 1,000,000 to 800,000 under rule 1, ZZ stays at 250000 and the remaining 550000 is spread over
// the former 750000, so 375000 becomes 275000. ZZ then still shows the marker 1 at risk, because
// its amount did not change.
TEST_F(FaceAmountTest, AProportionalReductionScalesTheCessionsToTheFace) {
  struct Case {
    std::string name;
    uint8_t rule;  // of the company's treaty
    std::vector<Cession> cessions;
    int32_t face, newFace;
    std::string expected;
  };
  // Rounding, traced: 200000 * 400000 / 600000 gives 133333 three times, 399999 in all, and the
  // last cession takes the missing 1. In the last case 300000 * 500000 / 900000 rounds up to
  // 166667 three times, 1 too much, so ZZ falls to 99999 and its risk is recalculated. Halves at
  // risk go to the even number: 66666.5 becomes 66666, 49999.5 becomes 50000.
  const std::vector<Case> cases = {
      {"no retained cession: the last one balances", 0,
       {{"AA", "ABC01AA01", 200000}, {"BB", "ABC02BB01", 200000}, {"CC", "ABC03CC01", 200000}}, 600000, 400000,
       "AA:133333/66666 BB:133333/66666 CC:133334/66667"},
      {"every cession reduced", 0, kThreeWays, 1000000, 800000, "ZZ:200000/100000 AA:300000/150000 BB:300000/150000"},
      {"rule 1: the retained cession keeps its amount", 1, kThreeWays, 1000000, 800000,
       "ZZ:250000/1 AA:275000/137500 BB:275000/137500"},
      {"rule 1, a face below the retention: cut to the face", 1, kThreeWays, 1000000, 200000,
       "ZZ:200000/100000 AA:0/0 BB:0/0"},
      {"rule 1, the retained cession balances a rounding", 1,
       {{"ZZ", "ABC00ZZ01", 100000}, {"AA", "ABC01AA01", 300000}, {"BB", "ABC02BB01", 300000},
        {"CC", "ABC03CC01", 300000}},
       1000000, 600000, "ZZ:99999/50000 AA:166667/83334 BB:166667/83334 CC:166667/83334"},
  };
  for (const Case& c : cases) {
    Treaties({{"ABC00ZZ01", c.rule}});
    FreshPolicy();
    tRINode* ri = Coverage(base, c.face, c.newFace, c.cessions);
    ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
    EXPECT_EQ(Amounts(ri), c.expected) << c.name;
    int64_t sum = 0;
    for (tRENode* n = ri->Cessions; n; n = n->Next) {
      sum += n->Values.CededAmount;
      // Holds for each cession, even the retained one whose amount rule 1 left as it was.
      EXPECT_EQ(n->Changed, 1) << c.name;
    }
    // The sum must meet the new face to the unit; no rounding tolerance is allowed in a reduction.
    EXPECT_EQ(sum, c.newFace) << c.name;
    // Callers go on from the first cession, so the reduction has to leave the current record
    // there.
    EXPECT_EQ(RE.Current, ri->Cessions) << c.name;
    EXPECT_TRUE(written.empty()) << c.name;
    // The list before the change holds the amounts as they were.
    std::string before;
    for (const tOriginalRE* n = InHand().OriginalREList; n; n = n->Next)
      before += n->Participation + std::to_string(n->Ceded) + " ";
    std::string expectedBefore;
    for (const Cession& e : c.cessions) expectedBefore += e.reinsurer + std::to_string(e.amount) + " ";
    EXPECT_EQ(before, expectedBefore) << c.name;
    // A treaty missing from the file marks its cession.
    for (tRENode* n = ri->Cessions; n; n = n->Next)
      EXPECT_EQ(CessionMarks(TransactionsInHand(), n).TreatyNotFound, n->Values.CedingCompanyCode == "CC") << c.name;
  }
}

// Guards against one treaty's risk method being used for the whole coverage: AA alone comes out
// with 0 at risk, while its ceded amount is scaled like the others.
TEST_F(FaceAmountTest, EachCessionsAmountAtRiskFollowsItsOwnTreaty) {
  // The reinsurer's treaty names a method that gives no amount at risk.
  Treaties({});
  TY.CloseFile();
  using alloctest::Treaty;
  reftest::tRecords records;
  for (const char* key : {"ABC00ZZ01", "ABC01AA01", "ABC02BB01"}) {
    tTreatyImage image = Treaty{key}.Image();
    if (std::string(key) == "ABC01AA01") image.Bytes[kTYImageRiskMethod] = 9;
    std::string stored;
    EncodeTreatyRecord(image, stored);
    records.push_back({key, stored});
  }
  ASSERT_TRUE(reftest::MakeFile(root + "AB", "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
  ASSERT_TRUE(TY.OpenFile("TY", root + "AB/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  tRINode* ri = Coverage(base, 1000000, 800000, kThreeWays);
  ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
  EXPECT_EQ(Amounts(ri), "ZZ:200000/100000 AA:300000/0 BB:300000/150000");
  // The treaty looked up for a cession must not stay in hand, or later code would price with the
  // last cession's treaty.
  EXPECT_EQ(InHand().TreatyInHand, nullptr);
}

TEST_F(FaceAmountTest, AHeldFirstCessionKeepsTheAmountsAndRefreshesTheRisk) {
  Treaties({});
  tRINode* ri = Coverage(base, 1000000, 800000, kThreeWays);
  // The hold mark is set on the first cession only, yet it governs the whole coverage: the amounts
  // stay at 1,000,000 in all although the face is 800000. The risk still follows the new face at
  // 400000/800000, so 250000 gives 125000.
  ri->Cessions->ExtraByte = 1;
  ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
  EXPECT_EQ(Amounts(ri), "ZZ:250000/125000 AA:375000/187500 BB:375000/187500");
  EXPECT_EQ(InHand().OriginalREList, nullptr);
  // A coverage without cessions is left alone.
  FreshPolicy();
  tRINode* empty = Coverage(base, 1000000, 800000, {});
  ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
  EXPECT_EQ(empty->Cessions, nullptr);
  EXPECT_EQ(InHand().OriginalREList, nullptr);
  // Nor is a coverage without an RI record.
  FreshPolicy();
  tRINode* other = Coverage(base, 1000000, 800000, kThreeWays);
  tRiderRecord missing = rider;
  // No RI record has rider number 7, while RI still stands on the base coverage built above. The
  // marker 1 left in its cessions shows that neither call fell back on the coverage that happened
  // to be current.
  missing.RiderNumber = 7;
  ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &missing);
  IncreaseREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &missing);
  EXPECT_EQ(Amounts(other), "ZZ:250000/1 AA:375000/1 BB:375000/1");
  EXPECT_EQ(InHand().OriginalREList, nullptr);
}

// On the base the retained cession takes the extract's retained amount and the others are scaled
// by factors; on a rider everything is scaled by the faces, here 400000/500000 = 0.8. A difference
// of one goes to a cession whose last digit makes it round: one short turns 71429 into 71430, one
// over turns 56251 into 56250. If no amount ends that way, the first cession takes it, as 66667
// becomes 66666.
TEST_F(FaceAmountTest, AReductionByTheExtractsAmounts) {
  struct Case {
    std::string name;
    bool onRider;
    std::vector<Cession> cessions;
    int32_t face, newFace;
    std::string reinsurer;
    int32_t ceded, retained;
    std::string expected;
    std::string note;       // the 336 text
    bool divisorNote;       // a factor without a divisor was noted
    bool missed;            // the cessions miss the face: 612 at level 3
  };
  // The note lists the amounts before the rounding rest is spread, so it can differ by one from
  // the result: 66,667 in the note, 66666 in the cession. In the last case 100000 + 375000 =
  // 475000 is too far from 800000 to be rounding; the amounts are left as they are and 612 is
  // reported.
  const std::vector<Case> cases = {
      {"the extract's reinsurer and the others", false, kThreeWays, 1000000, 800000, "AA", 300000, 200000,
       "ZZ:200000/100000 AA:300000/150000 BB:300000/150000", "ZZ:200,000 AA:300,000 BB:300,000 ", false, false},
      {"no reinsurer named: the rounding rest goes to the first cession", false,
       {{"AA", "ABC01AA01", 100000}, {"BB", "ABC02BB01", 100000}, {"CC", "ABC03CC01", 100000}}, 300000, 200000, "  ",
       200000, 0, "AA:66666/33333 BB:66667/33334 CC:66667/33334", "AA:66,667 BB:66,667 CC:66,667 ", false, false},
      {"one short: a cession ending in 9 takes it", false,
       {{"AA", "ABC01AA01", 100003}, {"BB", "ABC02BB01", 100003}, {"CC", "ABC03CC01", 150001}}, 350007, 250000, "  ",
       250000, 0, "AA:71430/35715 BB:71429/35714 CC:107141/53570", "AA:71,429 BB:71,429 CC:107,141 ", false, false},
      {"one over: a cession ending in 1 gives it", false,
       {{"AA", "ABC01AA01", 100003}, {"BB", "ABC02BB01", 100003}, {"CC", "ABC03CC01", 333337}}, 533343, 300000, "  ",
       300000, 0, "AA:56250/28125 BB:56251/28126 CC:187499/93750", "AA:56,251 BB:56,251 CC:187,499 ", false, false},
      {"a rider: by the face before the change", true,
       {{"ZZ", "ABC00ZZ01", 100000}, {"AA", "ABC01AA01", 150000}, {"BB", "ABC02BB01", 250000}}, 500000, 400000, "  ",
       300000, 80000, "ZZ:80000/40000 AA:120000/60000 BB:200000/100000", "ZZ:80,000 AA:120,000 BB:200,000 ", false,
       false},
      {"the extract's reinsurer holds nothing: factor 0", false,
       {{"ZZ", "ABC00ZZ01", 200000}, {"AA", "ABC01AA01", 0}, {"BB", "ABC02BB01", 800000}}, 1000000, 500000, "AA",
       300000, 200000, "ZZ:200000/100000 AA:0/0 BB:160000/80000", "ZZ:200,000 AA:0 BB:160,000 ", true, true},
      {"the amounts miss the face", false, {{"ZZ", "ABC00ZZ01", 250000}, {"AA", "ABC01AA01", 750000}}, 1000000,
       800000, "  ", 500000, 100000, "ZZ:100000/50000 AA:375000/187500", "ZZ:100,000 AA:375,000 ", false, true},
  };
  for (const Case& c : cases) {
    Treaties({});
    FreshPolicy();
    // All three extract fields are set for each case, because FreshPolicy leaves the extract as
    // the case before had it.
    Xtr.V.ReinsurerText = c.reinsurer;
    Xtr.V.CededAmount = c.ceded;
    Xtr.V.RetainedAmount = c.retained;
    tRiderRecord& coverage = c.onRider ? rider : base;
    tRINode* ri = Coverage(coverage, c.face, c.newFace, c.cessions);
    ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &coverage);
    EXPECT_EQ(Amounts(ri), c.expected) << c.name;
    const std::string errors = Errors();
    EXPECT_NE(errors.find(c.note), std::string::npos) << c.name << "\n" << errors;
    EXPECT_EQ(errors.find("is 0, factor 0") != std::string::npos, c.divisorNote) << c.name << "\n" << errors;
    EXPECT_EQ(errors.find("612") != std::string::npos, c.missed) << c.name << "\n" << errors;
    // This path ends at level 2 even when the amounts meet the face; only a missed face lifts it
    // to 3.
    EXPECT_EQ(InHand().PolicyErrorLevel, c.missed ? 3 : 2) << c.name;
  }
}

// The same figures as the case that misses the face, 475000 against 800000. The switch does not
// silence the message, it only keeps the level at 2 instead of 3.
TEST_F(FaceAmountTest, TheReductionDifferenceSwitchLowersMessage612) {
  Treaties({});
  AllocationInHand().FaceAmountOptions.ReductionDifference = true;
  Xtr.V.CededAmount = 500000;
  Xtr.V.RetainedAmount = 100000;
  Coverage(base, 1000000, 800000, {{"ZZ", "ABC00ZZ01", 250000}, {"AA", "ABC01AA01", 750000}});
  ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
  EXPECT_NE(Errors().find("612"), std::string::npos);
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

// The rider's divisor is its face before the change. With that at 0 no quotient exists, so the
// factor is taken as 0 and the cession stays at 0 although the extract cedes 100000.
TEST_F(FaceAmountTest, ADivisorOfZeroOnARiderGivesFactorZero) {
  Treaties({});
  Xtr.V.CededAmount = 100000;
  Xtr.V.RetainedAmount = 0;
  tRINode* ri = Coverage(rider, 0, 0, {{"AA", "ABC01AA01", 0}});
  ri->AmountCopy = 0;
  ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &rider);
  EXPECT_EQ(Amounts(ri), "AA:0/0");
  const std::string errors = Errors();
  EXPECT_NE(errors.find("coverage ABCRIDER rider 1: the face before the change is 0, factor 0"), std::string::npos)
      << errors;
}

// Rule 2 and the single-transaction switch both throw the old split away. ZZ gets its 250000 again
// and the other 550000 is halved between AA and BB, the treaties on file; CC falls out and is
// written off with the 375000 it held before. Rule 1 scales instead, so CC stays and nothing is
// dropped.
TEST_F(FaceAmountTest, ACoverageAllocatedAfreshReportsItsDroppedCessions) {
  struct Case {
    std::string name;
    uint8_t rule;
    char action;
    int32_t ceded;
    std::string expected;
    std::vector<std::string> dropped;
  };
  const std::vector<Case> cases = {
      {"rule 2", 2, ' ', 0, "ZZ:250000 AA:275000 BB:275000",
       {"single 5 NT/TR CC ABC03CC01 375000 first X2 X3 reversal"}},
      {"the single-transaction switch", 0, 'S', 0, "ZZ:250000 AA:275000 BB:275000",
       {"single 5 NT/TR CC ABC03CC01 375000 first X2 X3 reversal"}},
      {"rule 1 keeps the cessions", 1, ' ', 0, "ZZ:250000 AA:275000 CC:275000", {}},
  };
  for (const Case& c : cases) {
    Treaties({{"ABC00ZZ01", c.rule}});
    FreshPolicy();
    // Assigned for every case, not just for 'S', so the switch does not carry over to the rule 1
    // case.
    TransactionsInHand().TrxExtract.SingleTransaction = c.action == 'S';
    Xtr.V.CededAmount = c.ceded;
    Xtr.V.POxxxxD = 20200115;
    // The policy year reappears as the 5 in the expected lines.
    InHand().PolicyState.PolicyYear = 5;
    tRINode* ri = Coverage(base, 1000000, 800000,
                           {{"ZZ", "ABC00ZZ01", 250000}, {"AA", "ABC01AA01", 375000}, {"CC", "ABC03CC01", 375000}});
    ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
    std::string got;
    for (tRENode* n = ri->Cessions; n; n = n->Next)
      got += (got.empty() ? "" : " ") + n->Values.CedingCompanyCode + ":" +
             std::to_string(*CededAmount(n->Values, RIFace(ri->Values)));
    EXPECT_EQ(got, c.expected) << c.name << "\n" << Errors();
    WriteDroppedCessions(p, pricing, SelectionInHand(), t, &base);
    EXPECT_EQ(written, c.dropped) << c.name;
    // The recorded line shows reversal mode on during the write; it must be off again afterwards,
    // or later transactions would be taken as reversals.
    EXPECT_EQ(ReversalMode, 0) << c.name;
  }
}

// Dropped cessions are found by comparing the list taken before the change with the cessions the
// coverage has now. After OF or NT as the last transaction nothing may be written, while RL shows
// that the same data does give a line.
TEST_F(FaceAmountTest, DroppedCessionsAreNotWrittenAfterAnOffOrNotTakenTransaction) {
  Treaties({});
  Coverage(base, 1000000, 800000, kThreeWays);
  // The list has to be taken while the third cession is still linked; built after the cut, it
  // would hold nothing to miss.
  AllocationInHand().OriginalRE.BuildFromInforce(p);
  // The coverage lost its last cession.
  tRENode* first = RI.Current->Cessions;
  tRENode* dropped = first->Next->Next;
  first->Next->Next = nullptr;
  for (const char* code : {"OF", "NT", "RL"}) {
    written.clear();
    InHand().LastTrx.Code = code;
    RE.Current = first;
    WriteDroppedCessions(p, pricing, SelectionInHand(), t, &base);
    if (std::string(code) == "RL")
      EXPECT_EQ(written, (std::vector<std::string>{"single 0 NT/TR BB ABC02BB01 375000 first X2 X3 reversal"}));
    else
      EXPECT_TRUE(written.empty()) << code;
    EXPECT_EQ(RE.Current, first) << code;
  }
  // Links the node in again, so that it is released together with the rest of the policy's
  // records.
  first->Next->Next = dropped;
}

TEST_F(FaceAmountTest, ACessionClosedByTheAllocationIsWrittenOffAsDropped) {
  // The allocation afresh leaves the cessions it no longer needs in the list,
  // closed (not in force, with the unused mark): each one that was in force
  // before is written off; one that was closed already is not again.
  struct Case {
    const char* name;
    uint8_t before;
    uint8_t after;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {"in force, then closed with the unused mark", 1, 0x81, {"single 0 NT/TR BB ABC02BB01 375000 first X2 X3 reversal"}},
      {"in force, then closed by status 91", 1, 91, {"single 0 NT/TR BB ABC02BB01 375000 first X2 X3 reversal"}},
      {"in force before and after", 1, 1, {}},
      {"closed before and after", 0x81, 0x81, {}},
  };
  for (const Case& c : cases) {
    Treaties({});
    FreshPolicy();
    Coverage(base, 1000000, 800000, kThreeWays);
    tRENode* last = RI.Current->Cessions->Next->Next;
    // The status byte is then set directly, since the table needs values that carry the unused
    // mark.
    MakeStatus(last->Values.Status, c.before);
    last->Values.Status[0] = c.before;
    // The order matters: the list records the status before, and only then is the status after put
    // on the node. Swapped, both would be equal and no case could show a closed cession.
    AllocationInHand().OriginalRE.BuildFromInforce(p);
    last->Values.Status[0] = c.after;
    written.clear();
    InHand().LastTrx.Code = "RL";
    RE.Current = RI.Current->Cessions;
    WriteDroppedCessions(p, pricing, SelectionInHand(), t, &base);
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(RE.Current, RI.Current->Cessions) << c.name;
  }
}

// A difference of up to one unit per cession passes as rounding: with five cessions 1,000,005 is
// left alone, 1,000,010 is not. The repair goes wholly to the first cession in the list, whoever
// holds it, so AA rises from 400000 to 600000 in the last case. The marker 1 stays, as the check
// does not recalculate the risk.
TEST_F(FaceAmountTest, CessionsThatMissTheFaceAreRepairedThroughTheFirst) {
  struct Case {
    std::string name;
    std::vector<Cession> cessions;
    std::string expected;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"ten over the face with five cessions",
       {{"ZZ", "ABC00ZZ01", 200010}, {"AA", "ABC01AA01", 200000}, {"BB", "ABC02BB01", 200000},
        {"CC", "ABC03CC01", 200000}, {"DD", "ABC04DD01", 200000}},
       "ZZ:200000/1 AA:200000/1 BB:200000/1 CC:200000/1 DD:200000/1", true},
      {"within one unit per cession",
       {{"ZZ", "ABC00ZZ01", 200004}, {"AA", "ABC01AA01", 200001}, {"BB", "ABC02BB01", 200000},
        {"CC", "ABC03CC01", 200000}, {"DD", "ABC04DD01", 200000}},
       "ZZ:200004/1 AA:200001/1 BB:200000/1 CC:200000/1 DD:200000/1", false},
      {"short, and no retained cession first",
       {{"AA", "ABC01AA01", 400000}, {"BB", "ABC02BB01", 300000}, {"ZZ", "ABC00ZZ01", 100000}}, 
       "AA:600000/1 BB:300000/1 ZZ:100000/1", true},
  };
  for (const Case& c : cases) {
    FreshPolicy();
    tRINode* ri = Coverage(base, 1000000, 1000000, c.cessions);
    // Started on the second cession on purpose, so that finding the first one current afterwards
    // proves the check moved it.
    RE.Current = ri->Cessions->Next;
    VerifyReinsuranceAmounts(p);
    EXPECT_EQ(Amounts(ri), c.expected) << c.name;
    EXPECT_EQ(RE.Current, ri->Cessions) << c.name;
    const std::string errors = Errors();
    EXPECT_EQ(errors.find("1019") != std::string::npos, c.reported) << c.name << "\n" << errors;
    EXPECT_EQ(enginetest::Shown(1017), c.reported) << c.name;
    // A repair also sets bit 26 of the change mask; a difference within the tolerance must leave
    // it clear.
    EXPECT_EQ((ChangeMask >> 26) & 1, c.reported ? 1 : 0) << c.name;
    // The repair is reported below level 3, so the policy is not failed by it.
    EXPECT_LT(InHand().PolicyErrorLevel, 3) << c.name;
  }
  // Only the last case's messages are left in the file. They give the cessions' sum as found,
  // 800,000, and not as repaired.
  EXPECT_NE(Errors().find("RI:1,000,000 RE:800,000 TrxCode=..:.."), std::string::npos) << Errors();
}

// The face before and after is 800000, but the cessions add up to 1,000,000, and they still come
// out scaled by 0.8. The proportion is thus taken from the cessions' sum and not from the RI face.
TEST_F(FaceAmountTest, AnIncreaseThatIsNoneIsHandledAsAReduction) {
  Treaties({});
  tRINode* ri = Coverage(base, 800000, 800000, kThreeWays);
  IncreaseREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
  EXPECT_EQ(Amounts(ri), "ZZ:200000/100000 AA:300000/150000 BB:300000/150000");
  // A held first cession: nothing at all.
  FreshPolicy();
  tRINode* held = Coverage(base, 1200000, 1200000, kThreeWays);
  held->Cessions->ExtraByte = 1;
  IncreaseREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
  // Unlike a reduction, which refreshes the risk of a held coverage, the increase leaves even the
  // marker 1 in place.
  EXPECT_EQ(Amounts(held), "ZZ:250000/1 AA:375000/1 BB:375000/1");
  EXPECT_EQ(InHand().OriginalREList, nullptr);
}

// The cessions hold 1,000,000 of a face of 1,250,000. ZZ stays at 250000 and the missing 250000 is
// shared by AA and BB, 125000 each, which gives 500000 for both.
TEST_F(FaceAmountTest, AnIncreaseIsPlacedByTheAllocationOverTheCurrentCessions) {
  Treaties({});
  AllocationInHand().AllocationOptions.IncreaseCurrent = true;
  std::vector<Cession> specified = kThreeWays;
  tRINode* ri = Coverage(base, 1250000, 1250000, specified);
  // The cessions carry F while the extract says A, so the check of OriginCode below can tell that
  // the cession's letter won.
  for (tRENode* n = ri->Cessions; n; n = n->Next) n->Values.TypeLetter1 = 'F';
  Xtr.V.OriginCode = 'A';
  // The change date lies inside the mode the reversal took back whole.
  InHand().ChangeDate = 20240215;
  IncreaseREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
  AllocationInHand().AllocationOptions = tAllocationOptions{};
  std::string got;
  for (tRENode* n = ri->Cessions; n; n = n->Next)
    got += (got.empty() ? "" : " ") + n->Values.CedingCompanyCode + ":" +
           std::to_string(*CededAmount(n->Values, RIFace(ri->Values)));
  EXPECT_EQ(got, "ZZ:250000 AA:500000 BB:500000") << Errors();
  // The cessions stay paid to where the reversal left them, not the change
  // date: the catch-up charges the new amounts for the whole mode.
  for (tRENode* n = ri->Cessions; n; n = n->Next) EXPECT_EQ(n->Values.Date47, 20240115) << n->Values.CedingCompanyCode;
  // The specified cession's letter went to the extract (note 1008).
  EXPECT_TRUE(enginetest::Shown(1008));
  EXPECT_EQ(Xtr.V.OriginCode, 'F');
  // The list before the change: one node per cession, keys as they were.
  std::string before;
  for (const tOriginalRE* n = InHand().OriginalREList; n; n = n->Next)
    before += n->TreatyKey + ":" + std::to_string(n->Ceded) + " ";
  EXPECT_EQ(before, "ABC00ZZ01:250000 ABC01AA01:375000 ABC02BB01:375000 ");
}

// The second cession goes in under reinsurer ZZ but with the key ABC01AA01, and comes out as AA:
// the reinstatement also gives a recaptured cession back the reinsurer its key names. Both
// cessions move from 20250115 to the extract's date 20240701, yet one transaction is written for
// the policy.
TEST_F(FaceAmountTest, ARecapturedPolicyIsReinstated) {
  FreshPolicy();
  MakeStatus(PO.Head->Values.Status, 12);
  tRINode* ri = Coverage(base, 1000000, 1000000,
                         {{"ZZ", "ABC00ZZ01", 1000000}, {"ZZ", "ABC01AA01", 0}}, 20250115);
  for (tRENode* n = ri->Cessions; n; n = n->Next) MakeStatus(n->Values.Status, 31);
  PO.Current = PO.Head;
  // The status was changed on the list node, so the working record has to be loaded again to match
  // it.
  PO.LoadCurrent();
  MakeStatus(Xtr.V.StatusRecord, 1);
  Xtr.V.CH = 20240701;
  InHand().PolicyState.PolicyYear = 5;
  UndoRecapture(p, t);
  EXPECT_EQ(PO.Head->Values.Status[0], 1);
  EXPECT_EQ(ri->Values.Status[0], 1);
  std::string got;
  for (tRENode* n = ri->Cessions; n; n = n->Next)
    got += n->Values.CedingCompanyCode + ":" + std::to_string(n->Values.Status[0]) + ":" +
           std::to_string(REPaidTo(n->Values)) + " ";
  EXPECT_EQ(got, "ZZ:1:20240701 AA:1:20240701 ");
  EXPECT_EQ(written, (std::vector<std::string>{"CH.UndoRecapture 5 RS/NB all 0.0x1 20240701"}));
  EXPECT_EQ(RE.Current, ri->Cessions);
  EXPECT_EQ(ReversalMode, 0);
}

// The rider is charged mode by mode until it reaches the base's paid-to date. With 12 months one
// step leads from 20240115 to 20250115, in year 5 of a rider that began on 20200115. With 1 month
// three steps lead to 20240415, and as the rider is in its first year, the RL asked for is written
// as FO.
TEST_F(FaceAmountTest, ABenefitIsBroughtToTheBasesPaidToDate) {
  struct Case {
    std::string name;
    int32_t riderPaidTo, basePaidTo, riderStart;
    uint8_t months;
    std::string code;
    bool advance;
    uint8_t level;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"paid to the anniversary before the base", 20240115, 20250115, 20200115, 12, "RL", true, 0,
       {"PBC3 5 RL/CH rider 1.0x1 20250115"}},
      {"a first-year benefit renews as FO", 20240115, 20240415, 20240115, 1, "RL", true, 0,
       {"PBC3 1 FO/CH rider 1.0x1 20240215", "PBC3 1 FO/CH rider 1.0x1 20240315",
        "PBC3 1 FO/CH rider 1.0x1 20240415"}},
      {"already to date", 20250115, 20250115, 20200115, 12, "RL", true, 0, {}},
      {"a writer that does not move the cession on", 20240115, 20250115, 20200115, 12, "RL", false, 0,
       {"PBC3 5 RL/CH rider 1.0x1 20250115"}},
      {"a failed policy", 20240115, 20250115, 20200115, 12, "RL", true, 3, {}},
  };
  for (const Case& c : cases) {
    FreshPolicy();
    auto recorder = std::make_unique<Recorder>();
    recorder->lines = &written;
    // With a writer that leaves the paid-to date alone, the loop must end after one line instead
    // of repeating the same period for ever.
    recorder->advance = c.advance;
    InstallTransactionWriter(TransactionsInHand(), std::move(recorder));
    // The base comes first, because Coverage leaves RI and the coverage in hand on the one it
    // built last, and that has to be the rider.
    Coverage(base, 1000000, 1000000, {{"ZZ", "ABC00ZZ01", 1000000}}, c.basePaidTo);
    tRINode* ri = Coverage(rider, 100000, 100000, {{"ZZ", "ABC00ZZ01", 100000}}, c.riderPaidTo);
    ri->Values.Date50 = c.riderStart;
    // The start date was changed on the node only, so the working record is copied again.
    RI.Working = *ri;
    RE.Current = ri->Cessions;
    RE.LoadRecord(ri->Cessions);
    InHand().PolicyState.MonthsPerMode = c.months;
    // Must follow FreshPolicy, which clears the error block and with it the level.
    InHand().PolicyErrorLevel = c.level;
    BringBenefitToDate(p, t, c.code, "CH");
    EXPECT_EQ(written, c.expected) << c.name;
  }
}

// The extract's amounts on the base coverage with a divisor of 0: each
// factor without a divisor is 0, noted at level 2 with the coverage's name,
// and the run goes on with the policy.
TEST_F(FaceAmountTest, ReductionByTheExtractsAmountsWithADivisorOfZero) {
  struct Case {
    std::string name;
    std::vector<Cession> cessions;
    std::string reinsurer;
    int32_t ceded, retained, newFace;
    std::string expected, note;
  };
  // In the first case AA falls from 800000 to the extract's 600000, and ZZ takes the retained
  // 200000 although it held nothing, since that amount is set and not scaled; BB stays at 0. The
  // sum meets the face of 800000. In the second ZZ alone covers the face of 200000.
  const std::vector<Case> cases = {
      {"the other reinsurers hold nothing",
       {{"ZZ", "ABC00ZZ01", 0}, {"AA", "ABC01AA01", 800000}, {"BB", "ABC02BB01", 0}}, "AA", 600000, 200000, 800000,
       "ZZ:200000/100000 AA:600000/300000 BB:0/0", "the amount ceded to the other reinsurers is 0, factor 0"},
      {"nothing ceded before, no reinsurer named: all retained",
       {{"ZZ", "ABC00ZZ01", 0}, {"AA", "ABC01AA01", 0}}, "  ", 0, 200000, 200000, "ZZ:200000/100000 AA:0/0",
       "the amount ceded to the extract's reinsurer is 0, factor 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Treaties({});
    FreshPolicy();
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    Xtr.V.ReinsurerText = c.reinsurer;
    Xtr.V.CededAmount = c.ceded;
    Xtr.V.RetainedAmount = c.retained;
    tRINode* ri = Coverage(base, 1000000, c.newFace, c.cessions);
    ReduceREAmounts(Engine.Run, p, a, s, pricing, t, inputs, &base);
    EXPECT_EQ(Amounts(ri), c.expected);
    const std::string errors = Errors();
    EXPECT_NE(errors.find("E 2 "), std::string::npos) << errors;
    EXPECT_NE(errors.find("coverage ABCBASE rider 0: " + c.note), std::string::npos) << errors;
    // Since the amounts meet the face, the missing divisor is the worst finding and the level
    // stays below the 3 that fails a policy.
    EXPECT_EQ(InHand().PolicyErrorLevel, 2) << errors;
  }
}

}  // namespace faceamounts_test
