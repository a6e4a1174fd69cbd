// The cession step of a transaction: the recapture tests by amount, term and
// date (now or deferred), the retention record, the zero-amount rules, the
// cessions not written, the continuation of the last cession and the
// participation lookups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "engine_fixture.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

// A snapshot of one WriteAmounts call. The code under test puts factors, reason and amounts back
// after writing, so a test that looked at the run afterwards would miss what was written. Here
// face is CurrentTrx.Amount1 and aar is CurrentTrx.Amount2 at the moment of the call.
struct Written {
  std::string code, reason, reinsurer;
  uint8_t status = 0;
  tTXFactorBlock factors;
  bool premium = false, change = false;
  int32_t face = 0, aar = 0;
};
// Filled in call order by the hook that SetUp installs, so index 0 is the first record written. It
// is a global because the hook's lambda captures nothing.
std::vector<Written> g_written;
int g_rewrites = 0;

// Each test starts from a fresh run in hand.
class CessionSteps : public ::testing::Test, public enginetest::tFreshRun {
 public:
  vttest::TempDir dir;
  tRiderRecord base;
  tPORecord po;
  tRINode coverage;
  // Owns the nodes, while coverage.Cessions links them by raw pointer. Clearing this vector
  // therefore ends the life of every node a test still points at.
  std::vector<std::unique_ptr<tRENode>> cessions;
  tTreatyImage treaty;
  // The status table as it stood at SetUp. One test changes an entry, and TearDown copies this
  // back so that the change does not reach later tests.
  std::array<uint8_t, kStatusNumberCount> statuses{};

  // Taken when the fixture is constructed, before SetUp puts the test's own policy in hand. As a
  // constant initialised once, it survives the repeated SetUp calls of the case loops.
  tPORecord* const keptHead_ = PO.Head;

  // Tests with a table of cases call SetUp and TearDown again for each row, on top of the calls
  // the framework makes. SetUp must therefore work from a state that is already set up, and
  // TearDown must bear being run twice in a row. A new global used by a test needs its reset here,
  // or a row will see what the previous row left.
  void SetUp() override {
    statuses = StatusNumbers;
    CompanySetUp.CedingCompanyCode = "ZZ";
    CompanySetUp.AdditionalCedingCompanies = "";
    CompanySetUp.InitialDate = 0;
    base = tRiderRecord{};
    base.PlanCode = "PLANA     ";
    base.Face = 1000;
    base.AmtAtRisk = 1000;
    InHand().BasePolicy = InHand().Rider = &base;
    enginetest::FreshPolicy(po, coverage, 1000);
    po.Values.Date1 = 20100301;
    SetRIPlanCode(coverage.Values, "PLANA");
    enginetest::TakeInHand(po, coverage);
    cessions.clear();
    treaty = tTreatyImage{};
    // Points at the fixture's own image, so what Terms() writes later is seen by the code under
    // test without handing the treaty over again. Tests that imitate a run set this to null.
    InHand().TreatyInHand = &treaty;
    ReversalMode = 0;
    InHand().ChangeDate = 0;
    ChangeMask = 0;
    InHand().ChangeFlags = tChangeFlags{};
    InHand().PolicyState = tPolicyState{};
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().CurrentTrx = tCurrentTrx{};
    SetTrxCode(InHand(), "RL");
    InHand().CurrentTrx.Reason = "RL";
    InHand().TrxSwitches = {};
    // Nonzero factors, so that a zeroed factor in a written record and the value put back
    // afterwards can be told apart: a recapture writes a ShareFactor of 0, and the run must show 1
    // again when the call is over.
    PricingInHand().TrxFactors = tTXFactorBlock{0.5, 2, 1};
    InHand().LastTrx = tLastTrx{};
    TransactionsInHand().TrxExtract = tTrxExtract{};
    ExtractView = tExtractView{};
    ExtractViewRefresh = nullptr;  // the tests set the view themselves
    TransactionsInHand().RestructureNeeded = false;
    InHand().StatusHandlingFlag = 0;
    InHand().OriginalREList = nullptr;
    InHand().FutureRP0 = nullptr;
    ResetCessionMarks(TransactionsInHand());
    g_written.clear();
    g_rewrites = 0;
    // Counts the rewrites without storing anything.
    AllocationInHand().RiskWriters.RewriteCession = [] { ++g_rewrites; };
    tCessionHooks& hooks = TransactionsInHand().CessionHooks;
    hooks = tCessionHooks{};
    // Reads the working cession and the amounts in hand during the call, which is why a status or
    // amount changed just before writing shows up in the record.
    hooks.WriteAmounts = [](const std::string& code, const std::string& reason, const tTXFactorBlock& f,
                            bool premium, bool change) {
      g_written.push_back({code, reason, REReinsurer(RE.Working.Values), RE.Working.Values.Status[0], f, premium,
                           change, InHand().CurrentTrx.Amount1, InHand().CurrentTrx.Amount2});
    };
    hooks.FindOtherCessionsOnLife = [](bool) {};
    // In a case loop the file of the previous SetUp is still open here, so it is closed before it
    // is opened again.
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$CES.ERR", true));
    ErrorObject.IsEnabled = true;
  }
  // The global objects point into members of this fixture, so they are detached before those
  // members are destroyed. The cession hooks and risk writers go back to their defaults as well,
  // since they would otherwise go on filling this file's globals.
  void TearDown() override {
    ErrorObject.Close();
    ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
    StatusNumbers = statuses;
    PO.Head = PO.Current = nullptr;
    RI.Head = RI.Current = nullptr;
    RE.Current = nullptr;
    InHand().BasePolicy = InHand().Rider = nullptr;
    InHand().TreatyInHand = nullptr;
    InHand().FutureRP0 = nullptr;
    ReversalMode = 0;
    ResetRiskWriters(AllocationInHand());
    TransactionsInHand().CessionHooks = tCessionHooks{};
    ResetCessionMarks(TransactionsInHand());
    // A deferred recapture leaves a node on RC_Top. The next row expects either an empty list or
    // exactly one node, so the list has to be gone by then.
    ReclaimMemory_RC();
    // The node the PO object starts with stays reachable (it is freed at exit).
    PO.Head = PO.Current = keptHead_;
  }
  // An empty result means that no message was logged, which several tests check for directly.
  std::string Errors() { return vttest::ReadFile(dir / "t$CES.ERR"); }

  // Appends a cession and makes it the working one.
  tRENode* Cession(const std::string& reinsurer, int64_t ceded, uint8_t status = 1) {
    auto n = std::make_unique<tRENode>();
    // Numbers run from 1 in the order of the calls: the first cession of a test gets 1, the second
    // gets 2.
    n->Values.Key.CessionNumber = static_cast<uint8_t>(cessions.size() + 1);
    MakeStatus(n->Values.Status, status);
    n->Values.CedingCompanyCode = reinsurer;
    n->Values.CededAmount = ceded;
    // A two-letter reinsurer gives a nine-character key, for example "AA" gives "TRT01AA01". The
    // treaty file and the error texts in the tests are matched against this form.
    n->Values.TreatyKey = "TRT01" + reinsurer + "01";
    n->Values.TypeLetter1 = n->Values.TypeLetter2 = 'A';
    tRENode** link = &coverage.Cessions;
    while (*link) link = &(*link)->Next;
    *link = n.get();
    // Moving the pointer into the vector leaves the node at its address, so the list link set
    // above stays valid, also when the vector grows.
    cessions.push_back(std::move(n));
    RE.Current = *link;
    // Tests change RE.Working.Values after this call, because the cession step works on the
    // working record. A change meant for the listed node as well has to be made in both places.
    RE.LoadRecord(RE.Current);
    return RE.Current;
  }
  // Writes the recapture terms into the treaty image. The term is either a number of policy years,
  // such as 10, or a date, such as 20200101. With the default noAmountLimit an amount limit has no
  // effect even when byAmount is set.
  void Terms(int32_t term, bool byTerm, int32_t amountLimit = 0, bool byAmount = false, bool noAmountLimit = true,
             uint8_t dateRule = 2) {
    treaty.SetInt32(kTYImageRecaptureTerm, term);
    treaty.Bytes[kTYImageRecaptureByTerm] = byTerm;
    treaty.SetInt32(kTYImageRecaptureAmount, amountLimit);
    treaty.Bytes[kTYImageRecaptureByAmount] = byAmount;
    treaty.Bytes[kTYImageNoAmountRecapture] = noAmountLimit;
    treaty.Bytes[kTYImageRecaptureDateRule] = dateRule;
  }
};

// ---- Recapture -------------------------------------------------------------------------------

TEST_F(CessionSteps, RecaptureByTermAmountOrDateIsNowDeferredOrNothing) {
  // One row per way into or out of a recapture. The wanted code tells the outcome: "RC" is a
  // recapture now, "rc" in lower case is a deferred one, and the code unchanged means none.
  struct Case {
    const char* name;
    int32_t term;
    bool byTerm;
    int32_t limit;
    bool byAmount;
    bool noLimit;
    int year;
    bool reversal;
    const char* reinsurer;
    const char* code;     // CurrentTrxCode before
    const char* want;     // CurrentTrxCode after
    const char* message;  // number in the error file, "" none
  };
  // A term in years must be exceeded: with term 10, year 10 gives nothing and year 11 gives "RC".
  // For amounts, the 500 ceded is within a limit of 600 and is recaptured, but is above 400 and
  // stays. A term date counts once the paid-to date, 20240301, has passed it: 20200101 defers a
  // recapture and 20300101 does nothing. Message 1123 is logged without a recapture, when the term
  // has passed but the treaty does not recapture by term.
  const Case cases[] = {
      {"term 10, year 10", 10, true, 0, false, true, 10, false, "AA", "RL", "RL", ""},
      {"term 10, year 11", 10, true, 0, false, true, 11, false, "AA", "RL", "RC", "1122"},
      {"term 10, year 11, no recapture flag", 10, false, 0, false, true, 11, false, "AA", "RL", "RL", "1123"},
      {"term 10, year 11, new business", 10, true, 0, false, true, 11, false, "AA", "NB", "NB", ""},
      {"term 10, year 11, reversal", 10, true, 0, false, true, 11, true, "AA", "RL", "RL", ""},
      {"term 10, year 11, the company's own", 10, true, 0, false, true, 11, false, "ZZ", "RL", "RL", ""},
      {"amount within the limit", 0, false, 600, true, false, 5, false, "AA", "RL", "RC", "1120"},
      {"amount above the limit", 0, false, 400, true, false, 5, false, "AA", "RL", "RL", ""},
      {"amount without a limit", 0, false, 600, true, true, 5, false, "AA", "RL", "RL", ""},
      {"term date before the paid-to date", 20200101, true, 0, false, true, 5, false, "AA", "RL", "rc", "1125"},
      {"term date after the paid-to date", 20300101, true, 0, false, true, 5, false, "AA", "RL", "RL", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    Cession(c.reinsurer, 500);
    RE.Working.Values.Date47 = 20240301;
    Terms(c.term, c.byTerm, c.limit, c.byAmount, c.noLimit);
    InHand().CurrentTrx.PolicyYear = static_cast<uint8_t>(c.year);
    SetTrxCode(InHand(), c.code);
    ReversalMode = c.reversal;
    InHand().CurrentTrx.Amount2 = 500;  // the ceded amount at risk
    // Not zero, so that the "RC" rows show it being used up: 500 less 100 is 400, which is written
    // as -400, and the adjustment is left at 0.
    InHand().TrxAdjustment = 100;
    std::string reason = "RL";
    tCessionFlags flags;
    CheckRecaptureLimit(InHand(), PricingInHand(), SelectionInHand(), c.code, reason, flags, 20240301);
    EXPECT_EQ(InHand().CurrentTrxCode, c.want) << c.name;
    const std::string errors = Errors();
    if (*c.message) {
      // The space after the number keeps a longer number that begins with the same digits from
      // matching.
      EXPECT_NE(errors.find(std::string(c.message) + " "), std::string::npos) << c.name << "\n" << errors;
      EXPECT_NE(errors.find("PLANA      TY:TRT01" + std::string(c.reinsurer) + "01:"), std::string::npos) << errors;
      EXPECT_NE(errors.find("Ceded to " + std::string(c.reinsurer) + ":"), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors, "") << c.name;
    }
    // Just the immediate recapture touches the transaction. A deferred one leaves the reason and
    // amount as they were and is checked further down through the RC_Top list.
    if (std::string(c.want) == "RC") {
      EXPECT_EQ(reason, "TR") << c.name;
      EXPECT_EQ(RE.Working.Values.Status[0], StatusNumbers[kStatusEntryRecapture]) << c.name;
      EXPECT_EQ(InHand().CurrentTrx.FurtherAmount, 500) << c.name;  // the recaptured amount
      EXPECT_EQ(InHand().CurrentTrx.Amount2, -400) << c.name;       // less the adjustment, negated
      EXPECT_EQ(InHand().TrxAdjustment, 0) << c.name;
      EXPECT_EQ(PricingInHand().TrxFactors.ShareFactor, 0) << c.name;
      EXPECT_TRUE(flags.Premium && flags.Change) << c.name;
    } else {
      EXPECT_EQ(reason, "RL") << c.name;
      EXPECT_EQ(InHand().CurrentTrx.Amount2, 500) << c.name;
    }
    if (std::string(c.want) == "rc") {
      ASSERT_NE(InHand().RC_Top, nullptr) << c.name;
      EXPECT_EQ(InHand().RC_Top->TreatyKey, "TRT01AA01");
      EXPECT_EQ(InHand().RC_Top->RecaptureDate, 20200101);  // date rule 2: the term date
      EXPECT_EQ(InHand().RC_Top->Next, nullptr);
      EXPECT_EQ(InHand().PolicyState.RecapturePending, 1);
    } else {
      EXPECT_EQ(InHand().RC_Top, nullptr) << c.name;
    }
    TearDown();
  }
}

// In a run no treaty is held in hand: the terms (and a deferred recapture's
// date rule) come from the treaty record the cession's name lookup read,
// and only when it is the cession's own.
TEST_F(CessionSteps, ARunsRecaptureTermsComeFromTheCessionsOwnTreatyRecord) {
  // Each row varies which treaty record was read last and what its terms say, while the cession
  // itself stays with treaty "TRT01AA01".
  struct Case {
    const char* name;
    const char* readLast;  // the treaty record read last
    int32_t term;
    uint8_t dateRule;
    const char* want;
    const char* message;
    int32_t recaptureDate;  // of a deferred recapture
  };
  // Term 1 in policy year 2 is past its term, so the first row recaptures at once. The second row
  // has the same terms under another key, and they must be ignored without a message.
  const Case cases[] = {
      {"the cession's treaty", "TRT01AA01", 1, 2, "RC", "1122", 0},
      {"another treaty", "TRT01BB01", 1, 2, "RL", "", 0},
      // Date rule 3: the first policy anniversary (policy date 20100301) after the term date.
      {"a term date, rule 3", "TRT01AA01", 20200101, 3, "rc", "1125", 20200301},
  };
  // TY.Image is shared by the whole program and SetUp does not reset it, so it is put back at the
  // end of the test.
  const tTreatyImage kept = TY.Image;
  for (const Case& c : cases) {
    SetUp();
    Cession("AA", 500);
    RE.Working.Values.Date47 = 20240301;
    Terms(c.term, true, 0, false, true, c.dateRule);
    // The terms are built in the fixture's treaty and then copied, after which the key is
    // overwritten with that of the record read last. With TreatyInHand null below, the copy is
    // where the terms can come from.
    TY.Image = treaty;
    TY.Image.SetText(kTYImageKey, c.readLast, kTreatyKeyLength);
    InHand().TreatyInHand = nullptr;
    InHand().CurrentTrx.PolicyYear = 2;
    InHand().CurrentTrx.Amount2 = 500;
    std::string reason = "RL";
    tCessionFlags flags;
    CheckRecaptureLimit(InHand(), PricingInHand(), SelectionInHand(), "RL", reason, flags, 20240301);
    EXPECT_EQ(InHand().CurrentTrxCode, c.want) << c.name;
    if (*c.message)
      EXPECT_NE(Errors().find(std::string(c.message) + " "), std::string::npos) << c.name << "\n" << Errors();
    else
      EXPECT_EQ(Errors(), "") << c.name;
    if (c.recaptureDate) {
      ASSERT_NE(InHand().RC_Top, nullptr) << c.name;
      EXPECT_EQ(InHand().RC_Top->RecaptureDate, c.recaptureDate) << c.name;
    }
    // The lookup must not leave a treaty in hand as a side effect, or the next cession would be
    // judged by this one's terms.
    EXPECT_EQ(InHand().TreatyInHand, nullptr) << c.name;
    TearDown();
  }
  TY.Image = kept;
}

// A plan change after a "PC" reversal: the cession keeps its code when the
// share list of the reversal holds its reinsurer, its treaty's name and
// "NB"; otherwise it takes the last code written. In a run no treaty is
// held in hand: the name is the one of the treaty record the cession's name
// lookup read from the treaty file.
TEST_F(CessionSteps, APlanChangeAfterAPCReversalLooksUpTheCessionsOwnTreatyName) {
  struct Case {
    const char* name;
    const char* shares;
    const char* want;
    bool inHand = false;  // a treaty held in hand (named "N-HELD")
  };
  // An entry is the reinsurer, the treaty name padded to ten characters, and the code, closed by a
  // semicolon: "AA", "N-TRT01" with three blanks, "NB". In the last row the file still names the
  // treaty "N-TRT01", so the match shows that a treaty in hand goes before the file.
  const Case cases[] = {
      {"listed under its treaty's name", "AAN-TRT01   NB;", "RL"},
      {"not listed", "BBN-TRT01   NB;", "PC"},
      {"listed under the name of the treaty in hand", "AAN-HELD    NB;", "RL", true},
  };
  for (const Case& c : cases) {
    // The row needs a real treaty file holding the cession's key, because WriteRiderReinsurance
    // fails the policy when the key is not found.
    SetUp();
    reftest::tRecords records;
    tTreatyImage t;
    t.SetText(kTYImageKey, "TRT01AA01", kTreatyKeyLength);
    t.SetPrefixedText(kTYImageName, "N-TRT01", 10);
    std::string image;
    EncodeTreatyRecord(t, image);
    records.push_back({"TRT01AA01", image});
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
    ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
    Cession("AA", 500);
    RE.Working.Values.Date47 = 20240301;
    treaty.SetText(kTYImageKey, "TRT01AA01", kTreatyKeyLength);
    treaty.SetPrefixedText(kTYImageName, "N-HELD", 10);
    InHand().TreatyInHand = c.inHand ? &treaty : nullptr;
    InHand().ChangeFlags.Flags[32] = 1;
    TransactionsInHand().PriorTrx = tLastTrx{};
    TransactionsInHand().PriorTrx.Reversal = 1;
    TransactionsInHand().PriorTrx.Code = "PC";
    InHand().ShareListText = c.shares;
    // The code an unlisted cession takes over: "RL" is passed in below, and "PC" is what gets
    // written.
    InHand().LastTrx.Code = "PC";
    InHand().CurrentTrx.PolicyYear = 3;
    WriteRiderReinsurance(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                          RunInputs(), 3, &base, "RL", "RL",
                          true, 20240301);
    // Level 3 is the level at which a policy fails. Checking it first makes a lookup failure show
    // as such, with its messages, and not as a missing record.
    EXPECT_LT(InHand().PolicyErrorLevel, 3) << c.name << "\n" << Errors();
    ASSERT_EQ(g_written.size(), 1u) << c.name << "\n" << Errors();
    EXPECT_EQ(g_written[0].code, c.want) << c.name;
    TY.CloseFile();
    // SetUp has no reset for these two, so they are cleared here for the next row and for later
    // tests.
    TransactionsInHand().PriorTrx = tLastTrx{};
    InHand().ShareListText.clear();
    TearDown();
  }
}

TEST_F(CessionSteps, ARecaptureOnTheChangeDateIsFollowedByTheCompanysRetentionRecord) {
  // Different from the fixed 11 of the retention record, so the two written statuses cannot be
  // confused.
  StatusNumbers[kStatusEntryRecapture] = 15;  // the configurable recapture status
  Cession("AA", 500);
  coverage.Cessions->Values.Date47 = RE.Working.Values.Date47 = 20230301;
  Terms(10, true);
  InHand().CurrentTrx.PolicyYear = 11;
  InHand().CurrentTrx.Amount1 = 500;
  InHand().CurrentTrx.Amount2 = 500;
  // Equal to the date passed to the call below, which is what lets the "RC" code stand. On another
  // date it would be turned into a different code.
  InHand().ChangeDate = 20240301;
  InHand().TrxSwitches[0] = 1;
  tCessionFlags flags;
  // One call writes two records. Year 11 is past the term of 10, so the 500 is first written as
  // -500 for "AA", and then as 500 for the ceding company "ZZ".
  WriteCessionAfterAmounts(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                           RunInputs(), 11, &base,
                           "RL", "RL", 20240301, flags);
  ASSERT_EQ(g_written.size(), 2u) << Errors();
  const Written& recaptured = g_written[0];
  EXPECT_EQ(recaptured.code, "RC");
  EXPECT_EQ(recaptured.reason, "TR");
  EXPECT_EQ(recaptured.reinsurer, "AA");
  EXPECT_EQ(recaptured.status, 15);
  EXPECT_EQ(recaptured.aar, -500);
  EXPECT_EQ(recaptured.factors.ShareFactor, 0);
  const Written& retained = g_written[1];
  EXPECT_EQ(retained.code, "RC");
  EXPECT_EQ(retained.reason, "NB");
  EXPECT_EQ(retained.reinsurer, "ZZ");
  EXPECT_EQ(retained.status, 11);  // a fixed status, whatever the recapture status is
  EXPECT_EQ(retained.aar, 500);    // the recaptured amount back as the company's own
  EXPECT_EQ(retained.factors.ModeFactor, 0);
  EXPECT_EQ(retained.factors.PeriodFactor, 0);
  EXPECT_EQ(retained.factors.ShareFactor, 0);
  EXPECT_TRUE(retained.premium);
  EXPECT_NE(Errors().find("1122 "), std::string::npos) << Errors();
  EXPECT_EQ(InHand().CurrentTrx.Reason, "TR");  // the cession's reason put back
  // The retention record was written with all factors at 0. Without this restoring, later cessions
  // of the same transaction would be priced at nothing.
  EXPECT_EQ(PricingInHand().TrxFactors.ModeFactor, 0.5);
  EXPECT_EQ(PricingInHand().TrxFactors.ShareFactor, 1);
  // The retention record was written last, so it is what SameAsLastCession will compare the next
  // cession with.
  EXPECT_EQ(InHand().LastTrx.Reinsurer, "ZZ");
}

TEST_F(CessionSteps, SetRecaptureCodeByDateKeepsTheCodeOnlyOnTheChangeDate) {
  struct Case {
    int32_t paidTo;
    bool reversal;
    const char* want;
    bool change;
  };
  // On the change date "RC" stays, in a reversal too. A paid-to date of 20230301 against a change
  // date of 20240301 turns it into "RL", or into "CC" in a reversal, and Change ends up false.
  const Case cases[] = {{20240301, false, "RC", true}, {20240301, true, "RC", true}, {20230301, false, "RL", false},
                        {20230301, true, "CC", false}};
  InHand().ChangeDate = 20240301;
  for (const Case& c : cases) {
    // This loop does not call SetUp, so the coverage gathers one more cession per row. The newest
    // is the working one, and its date decides.
    Cession("AA", 500);
    RE.Working.Values.Date47 = c.paidTo;
    ReversalMode = c.reversal;
    SetTrxCode(InHand(), "RC");
    tCessionFlags flags;
    SetRecaptureCodeByDate(InHand(), flags);
    EXPECT_EQ(InHand().CurrentTrxCode, c.want) << c.paidTo << c.reversal;
    EXPECT_EQ(flags.Change, c.change);
  }
}

// A recapture kind of code keeps its code only on the change date, and only
// when the extract's status is one of a recapture: the code's test and the
// status's together, over every pairing of codes, extract statuses and
// cession statuses, in and out of a reversal.
TEST_F(CessionSteps, ARecaptureCodeOffTheChangeDateGoesByTheCodeAndTheExtractsStatusTogether) {
  const std::vector<std::string> codes = {"R1", "R3", "RC", "RT", "RN", "CC", "RL", "FA"};
  const std::vector<uint8_t> extractStatuses = {
      1, StatusNumbers[kStatusEntryRecapture], StatusNumbers[kStatusEntry12], StatusNumbers[kStatusEntry13],
      StatusNumbers[kStatusEntryRecapture31], StatusNumbers[kStatusEntryRecapture31 + 3], 2};
  const std::vector<uint8_t> cessionStatuses = {1, StatusNumbers[kStatusEntryRecapture]};
  // The loops make 8 codes x 7 extract statuses x 2 cession statuses x 2 modes, or 224 cases. The
  // two counters guard against an expectation that falls on one side throughout and so proves
  // nothing.
  int moved = 0, kept = 0;
  for (const std::string& code : codes)
    for (uint8_t extract : extractStatuses)
      for (uint8_t cessionStatus : cessionStatuses)
        for (uint8_t reversal : {0, 1}) {
          SCOPED_TRACE(code + " extract " + std::to_string(extract) + " cession " + std::to_string(cessionStatus) +
                       (reversal ? " reversal" : ""));
          SetUp();
          Cession("AA", 500, cessionStatus);
          MakeStatus(ExtractView.Status, extract);
          ReversalMode = reversal;
          InHand().ChangeDate = 20240301;
          InHand().CurrentTrx.Amount1 = 500;
          InHand().CurrentTrx.Amount2 = 500;
          SetTrxCode(InHand(), code);
          // Worked out before the call, since the call may change both the code and the status of
          // the working cession. Both tests must hold: a recapture code with an ordinary extract
          // status keeps its code.
          const bool recaptureKind = StatusCheck.IsRecaptureCode(code, RE.Working.Values.Status) &&
                                     StatusCheck.IsRecaptureKindStatus(ExtractView.Status);
          tCessionFlags flags;
          // Starts as true, so that false afterwards can come just from the step having cleared
          // it.
          flags.Change = true;
          WriteCessionAfterAmounts(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                                   SelectionInHand(), RunInputs(), 3, &base, code, "CH", 20230301, flags);
          EXPECT_EQ(InHand().CurrentTrxCode, recaptureKind ? (reversal ? "CC" : "RL") : code);
          EXPECT_EQ(flags.Change, !recaptureKind);
          (recaptureKind ? moved : kept) += 1;
          TearDown();
        }
  // Both outcomes are met.
  EXPECT_GT(moved, 10);
  EXPECT_GT(kept, 10);
}

// ---- Zero amounts ------------------------------------------------------------------------------

TEST_F(CessionSteps, ACessionWithNothingCededStopsByOffsetForDCAndIsNotTakenOtherwise) {
  struct Case {
    const char* code;
    const char* want;
    uint8_t status;
    bool written;
  };
  // Both rows cede 0. Under "DC" the code becomes "OF" and a record is written; under "RL" the
  // code stays and nothing is written.
  const Case cases[] = {
      {"DC", "OF", 7, true},   // the converted status, written as an offset
      {"RL", "RL", 8, false},  // the not-taken status, not written
  };
  for (const Case& c : cases) {
    SetUp();
    Cession("AA", 0);
    SetTrxCode(InHand(), c.code);
    // The offset takes both its amounts from this adjustment. The 5s set next must be replaced by
    // -300 in the written record, and the adjustment is then used up.
    InHand().TrxAdjustment = -300;
    InHand().CurrentTrx.Amount1 = 5;
    InHand().CurrentTrx.Amount2 = 5;
    tCessionFlags flags;
    WriteCessionAfterAmounts(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                           RunInputs(), 3, &base,
                             c.code, "CH", 20240301, flags);
    EXPECT_EQ(InHand().CurrentTrxCode, c.want) << c.code;
    EXPECT_EQ(RE.Working.Values.Status[0], c.status) << c.code;
    EXPECT_EQ(RE.Working.Values.Date47, 20240301) << c.code;
    // Set in both rows, whether or not a record was written, because the cession's status has
    // changed either way.
    EXPECT_TRUE(TransactionsInHand().RestructureNeeded) << c.code;
    ASSERT_EQ(g_written.size(), c.written ? 1u : 0u) << c.code;
    if (c.written) {
      EXPECT_EQ(g_written[0].code, "OF");
      EXPECT_EQ(g_written[0].face, -300);  // the adjustment amount
      EXPECT_EQ(g_written[0].aar, -300);
      EXPECT_EQ(g_written[0].factors.ShareFactor, 0);
      EXPECT_TRUE(g_written[0].premium);
      EXPECT_EQ(InHand().TrxAdjustment, 0);
    }
    EXPECT_EQ(PricingInHand().TrxFactors.ShareFactor, 1) << c.code;  // the transaction's factors put back
    // The new status has to reach the stored cession, so at least one rewrite is needed. The exact
    // number is left open.
    EXPECT_GE(g_rewrites, 1) << c.code;
    TearDown();
  }
}

TEST_F(CessionSteps, ATreatyKeyNotInTheTreatyFileFailsThePolicy) {
  // Gives the key "TRT01QQ01", for which the test makes no treaty record.
  Cession("QQ", 500);
  WriteRiderReinsurance(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                          RunInputs(), 3, &base, "RL", "RL",
                        true, 20240301);
  EXPECT_EQ(InHand().PolicyErrorLevel, 3);
  EXPECT_NE(Errors().find("TY=[TRT01QQ01] stored in RE"), std::string::npos) << Errors();
  EXPECT_TRUE(g_written.empty());
  // The failure is also kept as a mark on the cession's node, besides the policy's error level and
  // the message.
  EXPECT_TRUE(CessionMarks(TransactionsInHand(), RE.Current).TreatyNotFound);
}

TEST_F(CessionSteps, CessionsThatAreNotWrittenLeaveNoTrace) {
  struct Case {
    const char* name;
    uint8_t status;
    const char* code;
  };
  // The first status is 1 with the high bit set, that is 129, which marks a cession as already
  // processed. In the last row the status is ordinary and it is the lower-case code that prevents
  // the writing.
  const Case cases[] = {
      {"processed", 1 | 0x80, "RL"},
      {"status 95", 95, "RL"},
      {"renewal-listed only", 1, "rl"},
  };
  for (const Case& c : cases) {
    SetUp();
    // "QQ" is the reinsurer whose treaty key fails the policy in the test above. An error level of
    // 0 and an empty error file therefore show that the cession is skipped before its treaty is
    // looked up.
    Cession("QQ", 500, c.status);
    SetTrxCode(InHand(), c.code);
    WriteRiderReinsurance(InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                          RunInputs(), 3, &base, c.code, "RL",
                          true, 20240301);
    EXPECT_EQ(InHand().PolicyErrorLevel, 0) << c.name;
    EXPECT_EQ(Errors(), "") << c.name;
    EXPECT_TRUE(g_written.empty()) << c.name;
    TearDown();
  }
}

// ---- Continuation and lookups ------------------------------------------------------------------

TEST_F(CessionSteps, ACessionContinuingTheLastOneCarriesNoNewPremium) {
  Cession("AA", 500);
  POPlanCode(PO.Working.Values) = "PLANA";
  InHand().StartKeySuffix = "K1";
  // Sets up a last transaction that matches the working cession. It is called again before each
  // check, so that a row fails to match for its own reason alone. The shorter plan code "PLA" does
  // not prevent a match with "PLANA".
  auto remember = [] {
    InHand().LastTrx.Reinsurer = "AA";
    InHand().LastTrx.TreatyKey = "TRT01AA01";
    InHand().LastTrx.PlanCode = "PLA";
    InHand().LastTrx.KeySuffix = "K1";
    InHand().LastTrx.Reversal = 0;
  };
  struct Case {
    const char* name;
    const char* code;
    const char* reason;
    int year;
    int32_t paidTo;
    bool flag24;
    bool want;
  };
  ExtractView.ChangeDate = 20240301;
  // The first row matches in everything, and each later row changes one or two things from it. For
  // the plan change the distance from the change date 20240301 decides: 20240330 is 29 days away
  // and starts anew, 20240331 is 30 days away and continues.
  const Case cases[] = {
      {"the same cession", "RL", "CH", 3, 20240301, false, true},
      {"a renewal reason", "RL", "RL", 3, 20240301, false, false},
      {"a change", "CC", "CH", 3, 20240301, false, false},
      {"rating age changed in year 1", "RL", "CH", 1, 20240301, true, false},
      {"rating age changed in year 2", "RL", "CH", 2, 20240301, true, true},
      {"a plan change within 29 days", "PC", "CH", 3, 20240330, false, false},
      {"a plan change 30 days away", "PC", "CH", 3, 20240331, false, true},
  };
  for (const Case& c : cases) {
    remember();
    InHand().CurrentTrx.Reason = c.reason;
    RE.Working.Values.Date47 = c.paidTo;
    InHand().ChangeFlags.Flags[24] = c.flag24;
    EXPECT_EQ(SameAsLastCession(InHand(), TransactionsInHand(), c.year, c.code), c.want) << c.name;
  }
  InHand().CurrentTrx.Reason = "CH";
  InHand().ChangeFlags.Flags[24] = 0;
  remember();
  InHand().LastTrx.KeySuffix[0] = '\0';  // an expiry reversal breaks the chain
  EXPECT_FALSE(SameAsLastCession(InHand(), TransactionsInHand(), 3, "RL"));
  // The suffix emptied above is restored first, so that the reversal is the one thing left that
  // can refuse the match.
  remember();
  ReversalMode = 1;
  EXPECT_FALSE(SameAsLastCession(InHand(), TransactionsInHand(), 3, "RL"));
}

TEST_F(CessionSteps, OtherCessionsOfACodeAndTheFutureParticipationList) {
  Cession("ZZ", 100);
  tRENode* aa = Cession("AA", 200);
  // "AA" was added last and is the current cession, so "ZZ" is found as another one. The search
  // leaves the current cession out, which is why "AA" itself is not found.
  EXPECT_TRUE(OtherCessionForCode("ZZ"));
  EXPECT_FALSE(OtherCessionForCode("AA"));  // the current cession does not count
  EXPECT_FALSE(OtherCessionForCode("BB"));
  (void)aa;
  tRPRecord future;
  future.Reinsurer = "AA";
  // The name comes from the same lookup that InFutureRPList is tested against, so the treaty
  // agrees in both checks and the reinsurer decides: "AA" is found, "BB" is not.
  future.TreatyName = GetTYName(InHand(), PricingInHand(), SelectionInHand(), "TRT01AA01");
  InHand().FutureRP0 = &future;
  EXPECT_TRUE(InFutureRPList(InHand(), PricingInHand(), SelectionInHand()));
  future.Reinsurer = "BB";
  EXPECT_FALSE(InFutureRPList(InHand(), PricingInHand(), SelectionInHand()));
  // Besides testing the empty list, this drops the pointer to a local record before that record
  // goes out of scope.
  InHand().FutureRP0 = nullptr;
  EXPECT_FALSE(InFutureRPList(InHand(), PricingInHand(), SelectionInHand()));
}

TEST_F(CessionSteps, ANodeMadeAgainForAnotherCessionStartsWithFreshMarks) {
  tRENode* n = Cession("AA", 100);
  n->KeyText = "POL1 01 1";
  CessionMarks(TransactionsInHand(), n).RenewalListed = true;
  // Differs from the starting value 1, so that the last check can tell fresh marks from kept ones.
  CessionMarks(TransactionsInHand(), n).PremiumFlag = 0;
  EXPECT_TRUE(CessionMarks(TransactionsInHand(), n).RenewalListed);
  // The node's address stays the same and just its key text changes. Marks found by address alone
  // would pass from one cession to the next when a node is used again, so a changed key must give
  // new ones.
  n->KeyText = "POL2 01 1";
  EXPECT_FALSE(CessionMarks(TransactionsInHand(), n).RenewalListed);
  EXPECT_EQ(CessionMarks(TransactionsInHand(), n).PremiumFlag, 1);
}

// ByAmount and ByTerm get opposite values, so that reading one for the other would fail. The term
// comes back exactly as stored: whether it is a date or a number of years is left to the recapture
// check.
TEST(RecaptureLimits, TheTermsAreReadFromTheTreatyRecord) {
  tTreatyImage t;
  t.SetInt32(kTYImageRecaptureAmount, 250000);
  t.Bytes[kTYImageNoAmountRecapture] = 1;
  t.SetInt32(kTYImageRecaptureTerm, 20301231);
  t.Bytes[kTYImageRecaptureByAmount] = 1;
  t.Bytes[kTYImageRecaptureByTerm] = 0;
  t.Bytes[kTYImageRecaptureDateRule] = 3;
  const tRecaptureLimits l = RecaptureLimitsOf(t);
  EXPECT_EQ(l.AmountLimit, 250000);
  EXPECT_TRUE(l.NoAmountLimit);
  EXPECT_EQ(l.Term, 20301231);
  EXPECT_TRUE(l.ByAmount);
  EXPECT_FALSE(l.ByTerm);
  EXPECT_EQ(l.DateRule, 3);
}

}  // namespace
