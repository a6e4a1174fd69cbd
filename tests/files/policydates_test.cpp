// Policy dates on the working PO record, the change date and the run's
// policy year, the recapture list's date rules, the rider and
// participation lists, and the error levels.
#include <gtest/gtest.h>

#include <memory>

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/cfrecord.h"
#include "files/engineview.h"
#include "files/extractview.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "support/test_util.h"

namespace {

// The routines under test work on global records and on the engine view, so the fixture resets
// that state before and after each test and puts the processing date back. Messages go to a file
// in a temporary directory, where tests can read them.
class PolicyDates : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ProcessingDate;
    Reset();
    ConnectEngineState();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "errors.txt", true));
  }
  void TearDown() override {
    // The error file is closed here because the temporary directory is a member and is destroyed
    // only after TearDown has run.
    ErrorObject.Close();
    ErrorObject.IsEnabled = false;
    Reset();
    ProcessingDate = saved_;
  }
  void Reset() {
    PO.ReclaimMemory(PO.Head);
    PO.Working = tPORecord{};
    RI.Working = tRINode{};
    RE.Working = tRENode{};
    EngineView().Policy.PolicyState = tPolicyState{};
    RunErrorLevel = 0;
    EngineView().Policy.PolicyErrorLevel = 0;
    EngineView().RunMessageCounts.fill(0);
    ExtractView = tExtractView{};
    ExtractChangeDateStore = nullptr;
    CF.Calc.F54 = tCFFlagWord{};
    CF.Calc.F77 = tCFFlagWord{};
    EngineView().Policy.ChangeDate = 0;
    EngineView().Policy.ExtractDate = 0;
    // Riders made with new in the tests are handed to the policy's rider list and released through
    // it here, so a test must not delete them itself.
    ReclaimRiderList();
    ReclaimMemory_RC();
    EngineView().Policy.TreatyInHand = nullptr;
    // The participation pointers are only set to null. The tests point them at records on their
    // own stack, which must not be freed.
    EngineView().Policy.RP0 = EngineView().Policy.RPCursor = nullptr;
    EngineView().Policy.OverrideAmounts.fill(0);
  }
  // Sets the working record only. A node in the PO list keeps its old values, which matters to
  // tests that look at PO.Current.
  void Policy(int32_t policyDate, int8_t offset = 0) {
    PO.Working.Values.Date1 = policyDate;
    PO.Working.Values.YearOffset = offset;
  }
  std::string Errors() {
    // Lines may still be held in the object's buffer, so they are flushed before the file is read.
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "errors.txt");
  }
  vttest::TempDir dir;
  int32_t saved_ = 0;
};

}  // namespace

// A new policy year starts the day after the anniversary. For a policy of 16 March 2010, 16 March
// 2011 is still year 1 and 17 March is year 2; an offset of 3 makes that 5. The policy date itself
// gives 0. Results outside 0 to 255 are cut to the nearer end and raise the policy's level to 3.
TEST_F(PolicyDates, PolicyYearOf) {
  struct Case {
    int32_t policyDate, date;
    int8_t offset;
    int expected;
    bool reported;
  } cases[] = {
      {20100316, 20100316, 0, 0, false}, {20100316, 20100317, 0, 1, false}, {20100316, 20110316, 0, 1, false},
      {20100316, 20110317, 0, 2, false}, {20100316, 20110317, 3, 5, false}, {20100316, 20230101, -2, 11, false},
      {20120229, 20130228, 0, 1, false}, {20120229, 20130301, 0, 2, false},
      // outside the byte: reported, the policy fails, the nearest end taken
      {20100316, 20100316, -1, 0, true}, {20100316, 23000101, 0, 255, true}, {20100316, 20100316, 127, 127, false},
  };
  for (const Case& c : cases) {
    // The level only goes up, so it is cleared before each case; otherwise one reported case would
    // make the later ones look reported too.
    EngineView().Policy.PolicyErrorLevel = 0;
    Policy(c.policyDate, c.offset);
    EXPECT_EQ(PolicyYearOf(c.date), c.expected) << c.policyDate << " " << c.date << " " << int(c.offset);
    EXPECT_EQ(EngineView().Policy.PolicyErrorLevel == 3, c.reported) << c.policyDate << " " << c.date;
  }
}

// One table drives three routines. The first puts the policy's day into the month of the given
// date, the second moves by months, and the third picks the closest policy day in the neighbouring
// months. For day 16, 1 April is 15 days from 16 April but 16 days from 16 March, so April is
// taken.
TEST_F(PolicyDates, MonthDays) {
  struct Case {
    const char* routine;
    int32_t policyDate, date;
    // Only the "add" cases use this value.
    int16_t months;
    int32_t expected;
  } cases[] = {
      {"month-day", 20100131, 20230215, 0, 20230228},
      {"month-day", 20100131, 20240215, 0, 20240229},
      {"month-day", 20100316, 20230301, 0, 20230316},
      {"add", 20100131, 20230115, 1, 20230231},  // the day as it stands
      {"add", 20100316, 20231220, 1, 20240116},
      {"add", 20100316, 20230115, -1, 20221216},
      {"nearest", 20100328, 20230302, 0, 20230228},
      {"nearest", 20100331, 20230302, 0, 20230228},  // February 31 cut to the 28th
      {"nearest", 20100330, 20240301, 0, 20240229},
      {"nearest", 20100101, 20230130, 0, 20230201},
      {"nearest", 20100101, 20230110, 0, 20230101},
      {"nearest", 20100101, 20231220, 0, 20240101},
      {"nearest", 20100316, 20230401, 0, 20230416},  // 15 days: stays
      {"nearest", 20100316, 20230331, 0, 20230316},
  };
  for (const Case& c : cases) {
    Policy(c.policyDate);
    const std::string r = c.routine;
    const int32_t got = r == "month-day" ? PolicyMonthDayOf(c.date)
                        : r == "add"     ? AddMonthsPolicyDay(c.date, c.months)
                                         : NearestPolicyMonthDay(c.date);
    EXPECT_EQ(got, c.expected) << r << " " << c.policyDate << " " << c.date;
  }
  // Cuts a day that the month lacks to the month's last day, as needed for a date like the
  // 20230231 that AddMonthsPolicyDay can return.
  EXPECT_EQ(ClampMonthDay(20230231), 20230228);
  EXPECT_EQ(ClampMonthDay(20240231), 20240229);
  EXPECT_EQ(ClampMonthDay(20230431), 20230430);
  EXPECT_EQ(ClampMonthDay(20230415), 20230415);
  // A month outside 1 to 12 has no last day to cut to, so the date comes back unchanged.
  EXPECT_EQ(ClampMonthDay(20231315), 20231315);
}

// Each case checks two results: the extract's own change date, which may be replaced by the policy
// date or the paid-to date, and the engine's change date derived from it. With CH before the
// policy date the extract keeps 20090101 while the engine takes 20100316.
TEST_F(PolicyDates, ChangeDate) {
  struct Case {
    const char* what;
    int32_t policyDate, date4, ch, pa, poDate;
    uint8_t status;
    char action;
    bool exactDates;  // CF flag 54.0
    int32_t expectedCH, expectedChange;
  } cases[] = {
      {"CH not set", 20100316, 0, 0, 0, 20100316, 1, ' ', false, 20100316, 20100316},
      {"CH to the nearest month-day", 20100316, 0, 20230310, 0, 20100316, 1, ' ', false, 20230310, 20230316},
      {"CH as it stands", 20100316, 0, 20230310, 0, 20100316, 1, ' ', true, 20230310, 20230310},
      {"lapsed: PA", 20100316, 0, 20230310, 20230401, 20100316, 2, ' ', false, 20230401, 20230416},
      {"surrendered, PA before", 20100316, 0, 20230310, 20090101, 20100316, 3, ' ', true, 20230310, 20230310},
      {"rebuild", 20100316, 0, 20230310, 0, 20100316, 1, 'R', false, 20100316, 20100316},
      {"M on the policy date", 20100316, 0, 20100316, 0, 20100316, 1, 'M', true, 20100316, 20100316},
      {"CH before the policy date", 20100316, 0, 20090101, 0, 20100316, 1, ' ', true, 20090101, 20100316},
      {"status 81 keeps it", 20100316, 0, 20090101, 0, 20100316, 81, ' ', true, 20090101, 20090101},
      {"date 4 after CH", 20100316, 20230401, 20230310, 0, 20100316, 1, ' ', true, 20230310, 20100316},
  };
  // Late enough that none of the dates in the table lies more than a year after it, so message 326
  // must not appear.
  ProcessingDate = 20230331;
  for (const Case& c : cases) {
    Policy(c.policyDate);
    PO.Working.Values.Date4 = c.date4;
    ExtractView = tExtractView{};
    ExtractView.ChangeDate = c.ch;
    ExtractView.PaidToDate = c.pa;
    ExtractView.PolicyDate = c.poDate;
    ExtractView.Status[0] = c.status;
    ExtractView.ActionDefined = true;
    ExtractView.ActionLetter = c.action;
    // With the flag clear, the change date moves to the nearest policy month-day, so 10 March
    // becomes 16 March. With it set, 10 March is kept.
    CF.Calc.F54.Bit[0] = c.exactDates ? 1 : 0;
    // No case expects -1, so a store routine that was never called shows up as a failure.
    int32_t stored = -1;
    // Static, so that the lambda can reach it without a capture.
    static int32_t* sink;
    sink = &stored;
    ExtractChangeDateStore = [](int32_t d) { *sink = d; };
    SetChangeDate();
    EXPECT_EQ(stored, c.expectedCH) << c.what;
    EXPECT_EQ(ExtractView.ChangeDate, c.expectedCH) << c.what;
    EXPECT_EQ(EngineView().Policy.ChangeDate, c.expectedChange) << c.what;
    // The store routine writes through sink to a variable of this loop pass, so it is disconnected
    // before that variable goes out of scope.
    ExtractChangeDateStore = nullptr;
  }
  EXPECT_EQ(Errors().find("0326"), std::string::npos);

  // More than a year after the processing date: message 326, kept.
  ProcessingDate = 20200101;
  Policy(20100316);
  PO.Working.Values.Date4 = 0;
  ExtractView = tExtractView{};
  ExtractView.ChangeDate = 20230316;
  CF.Calc.F54.Bit[0] = 1;
  SetChangeDate();
  EXPECT_EQ(EngineView().Policy.ChangeDate, 20230316);
  EXPECT_NE(Errors().find("0326"), std::string::npos);
  // The message must give both the policy date and the change date, written as day, month name and
  // year.
  EXPECT_NE(Errors().find("16-Mar-2010 Change Date=16-Mar-2023"), std::string::npos) << Errors();
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 3);
}

// Unlike PolicyYearOf, the run's year already changes on the anniversary. On 16 March 2023 a
// policy of 16 March 2010 has 13 full years, so it is in year 14, and the offset of 2 gives 16. A
// policy dated one day later is still in year 13.
TEST_F(PolicyDates, RunPolicyYear) {
  ProcessingDate = 20230316;
  Policy(20100316, 2);
  SetRunPolicyYear();
  EXPECT_EQ(EngineView().Policy.PolicyState.PolicyYear, 16);
  Policy(20100317, 0);
  SetRunPolicyYear();
  EXPECT_EQ(EngineView().Policy.PolicyState.PolicyYear, 13);
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 0);

  // A policy date after the processing date: message 322, year 1.
  Policy(20240101, 0);
  SetRunPolicyYear();
  EXPECT_EQ(EngineView().Policy.PolicyState.PolicyYear, 1);
  EXPECT_NE(Errors().find("0322"), std::string::npos);
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 2);

  // A year beyond a byte is reported, not a crash.
  Policy(17000101, 100);
  SetRunPolicyYear();
  EXPECT_EQ(EngineView().Policy.PolicyState.PolicyYear, 255);
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 3);
}

TEST_F(PolicyDates, PreparePolicyDates) {
  ProcessingDate = 20230331;
  PO.FindOrReadRecord("P1", tKeySuffix{}, false);  // a node for the policy (no file open: new)
  // Loads the new node into the working record first; the dates set after this would otherwise be
  // overwritten by the load.
  PO.LoadCurrent();
  Policy(20100316);
  // Differs from the extract's paid-to date on purpose: the call must take over the extract's
  // date, copy it to the list node and mark that node as changed.
  PO.Working.Values.Date3 = 20230101;
  ExtractView.PaidToDate = 20230316;
  ExtractView.ChangeDate = 20230310;
  CF.Calc.F54.Bit[0] = 1;
  RE.Working.Values.Date47 = 20230601;
  RI.Working.Values.Status[0] = 11;
  PreparePolicyDates();
  EXPECT_EQ(PO.Working.Values.Date3, 20230316);
  ASSERT_NE(PO.Current, nullptr);
  EXPECT_EQ(PO.Current->Changed, 1);
  EXPECT_EQ(PO.Current->Values.Date3, 20230316);
  EXPECT_EQ(EngineView().Policy.PolicyState.PolicyDay, 16);
  EXPECT_EQ(EngineView().Policy.PolicyState.PolicyMonth, 3);
  EXPECT_EQ(EngineView().Policy.PolicyState.PolicyDateYear, 2010);
  EXPECT_EQ(EngineView().Policy.PolicyState.PolicyDate, 20100316);
  EXPECT_EQ(EngineView().Policy.PolicyState.REPaidToDate, 20230601);
  EXPECT_EQ(EngineView().Policy.PolicyState.RIStatus[0], 11);
  // The processing date of 31 March 2023 is 15 days past the 13th anniversary, hence year 14.
  EXPECT_EQ(EngineView().Policy.PolicyState.PolicyYear, 14);
  EXPECT_EQ(EngineView().Policy.ChangeDate, 20230310);

  // The same paid-to date marks nothing.
  PO.Current->Changed = 0;
  PreparePolicyDates();
  EXPECT_EQ(PO.Current->Changed, 0);
}

// The treaty's byte 712 selects the rule and the number at 713 is its value. Rule 1 adds that many
// years to the policy date, rule 2 takes the value as the date, and rule 3 takes the first policy
// anniversary not before it: 1 January 2015 gives 1 June 2015. The other codes tried, 0 and 9,
// return the argument.
TEST_F(PolicyDates, RecaptureDateRules) {
  struct Case {
    uint8_t rule;
    int32_t value, policyDate, argument, expected;
  } cases[] = {
      {1, 5, 20100601, 0, 20150601},
      {1, 1, 20120229, 0, 20130228},  // no 29 February in 2013
      {2, 20200505, 20100601, 0, 20200505},
      {3, 20150101, 20100601, 0, 20150601},  // four and a half years: the fifth anniversary
      {3, 20130501, 20120229, 0, 20140228},
      {0, 5, 20100601, 20191231, 20191231},
      {9, 5, 20100601, 20191130, 20191130},
  };
  tTreatyImage treaty;
  EngineView().Policy.TreatyInHand = &treaty;
  RE.Working.Values.CedingCompanyCode = "AB";
  // One character longer than the key expected in the nodes, which keep "TREATY001".
  RE.Working.Values.TreatyKey = "TREATY001X";
  RE.Working.Values.CededAmount = 25000;
  RE.Working.Values.Date43 = 20100601;  // issued
  RE.Working.Values.Date47 = 20180601;  // paid to
  EngineView().Policy.OverrideAmounts = {1.5, 2.5, 3.5};
  // Allocated with new because the rider list owns it and the fixture releases it; the nodes only
  // point at it.
  tRiderRecord* rider = new tRiderRecord;
  EngineView().Policy.BasePolicy = EngineView().Policy.Rider = rider;
  for (const Case& c : cases) {
    treaty.Bytes[712] = c.rule;
    treaty.SetInt32(713, c.value);
    Policy(c.policyDate);
    // Appends a node at the tail on each call, even when the cession data is the same, so the
    // seven cases leave seven nodes.
    RC_AddPointer(c.argument);
    EXPECT_EQ(EngineView().Policy.RC_Tail->RecaptureDate, c.expected)
        << int(c.rule) << " " << c.value << " " << c.policyDate;
  }
  int count = 0;
  for (tRCNode* n = EngineView().Policy.RC_Top; n; n = n->Next) {
    EXPECT_EQ(n->Previous == nullptr, n == EngineView().Policy.RC_Top);
    EXPECT_EQ(n->CedingCompanyCode, "AB");
    EXPECT_EQ(n->TreatyKey, "TREATY001");
    EXPECT_EQ(n->FixedAmount, 25000);
    // Recapture reverses from the paid-to date, not from the issue date.
    EXPECT_EQ(n->CessionDate, 20180601);
    EXPECT_EQ(n->CessionDateCopy, 20180601);
    EXPECT_EQ(n->OverrideValues[2], 3.5);
    EXPECT_EQ(n->Rider, rider);
    ++count;
  }
  EXPECT_EQ(count, 7);
  EXPECT_EQ(EngineView().Policy.RC_Tail->Next, nullptr);
  ReclaimMemory_RC();
  EXPECT_EQ(EngineView().Policy.RC_Top, nullptr);
  EXPECT_EQ(EngineView().Policy.RC_Tail, nullptr);
}

// A node can take the date rule of a treaty other than the one in hand (the
// cession's own); the treaty in hand stays, and no treaty gives the date.
TEST_F(PolicyDates, RecaptureDateByTheGivenTreatysRule) {
  tTreatyImage inHand, own;
  // The two treaties give clearly different dates, so each result shows whose rule was used: 1
  // June 2015 for own, 1 January 2030 for the one in hand.
  inHand.Bytes[712] = 2;
  inHand.SetInt32(713, 20300101);
  own.Bytes[712] = 1;
  own.SetInt32(713, 5);
  EngineView().Policy.TreatyInHand = &inHand;
  EngineView().Policy.BasePolicy = EngineView().Policy.Rider = new tRiderRecord;
  Policy(20100601);
  RC_AddPointer(20191231, &own);
  EXPECT_EQ(EngineView().Policy.RC_Tail->RecaptureDate, 20150601);
  // An explicit null and a missing argument are not the same: null means no treaty and returns the
  // date passed in, while leaving the argument out uses the treaty in hand.
  RC_AddPointer(20191231, nullptr);
  EXPECT_EQ(EngineView().Policy.RC_Tail->RecaptureDate, 20191231);
  RC_AddPointer(20191231);
  EXPECT_EQ(EngineView().Policy.RC_Tail->RecaptureDate, 20300101);
  EXPECT_EQ(EngineView().Policy.TreatyInHand, &inHand);
  ReclaimMemory_RC();
}

// The recapture list, the error levels and the message counts are the run
// in hand's: a run put in the view gets its own, the run before finds its
// own again when it comes back, and the nodes a run leaves go with it.
TEST_F(PolicyDates, ListsAndLevelsFollowTheRunInHand) {
  EngineView().Policy.BasePolicy = EngineView().Policy.Rider = new tRiderRecord;
  Policy(20100601);
  RC_AddPointer(20191231, nullptr);
  tRCNode* before = EngineView().Policy.RC_Top;
  auto second = std::make_unique<tEngineView>();
  // Returns the view that was in hand until now. It must be kept, because it has to be put back
  // before the second view is destroyed.
  tEngineView* outer = PutEngineViewInHand(second.get());
  EXPECT_EQ(EngineView().Policy.RC_Top, nullptr);
  RC_AddPointer(20201231, nullptr);
  RC_AddPointer(20211231, nullptr);
  ASSERT_NE(second->Policy.RC_Top, nullptr);
  EXPECT_EQ(second->Policy.RC_Top->Previous, nullptr);
  EXPECT_EQ(second->Policy.RC_Tail->RecaptureDate, 20211231);
  ErrorObject.WriteLine('W', 2, 1, 0, "warning", nullptr);
  EXPECT_EQ(second->Policy.PolicyErrorLevel, 2);
  EXPECT_EQ(second->RunMessageCounts[2], 1);
  EXPECT_EQ(PutEngineViewInHand(outer), second.get());
  second.reset();  // its two nodes go with it (the sanitized build finds a leak)
  // The outer list has a single node, so top and tail must both be that node again, untouched by
  // the two added to the other view.
  EXPECT_EQ(EngineView().Policy.RC_Top, before);
  EXPECT_EQ(EngineView().Policy.RC_Tail, before);
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 0);
  EXPECT_EQ(EngineView().RunMessageCounts[2], 0);
  ReclaimMemory_RC();
}

// The run and policy levels keep the highest level raised, while the counts add up per level.
// Levels 1, 2, 1 give level 2 and counts of two and one. Level 0 is not counted, and level 5
// raises both levels but has no place among the five counts.
TEST_F(PolicyDates, ErrorLevels) {
  struct Case {
    std::vector<int> levels;
    int run, policy;
    std::array<int32_t, 5> counts;
  } cases[] = {
      {{0}, 0, 0, {0, 0, 0, 0, 0}},
      {{1, 2, 1}, 2, 2, {0, 2, 1, 0, 0}},
      {{4, 3}, 4, 4, {0, 0, 0, 1, 1}},
      {{3, 0, 3}, 3, 3, {0, 0, 0, 2, 0}},
      {{5}, 5, 5, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RunErrorLevel = 0;
    EngineView().Policy.PolicyErrorLevel = 0;
    EngineView().RunMessageCounts.fill(0);
    for (int level : c.levels) RaiseErrorLevel(static_cast<uint8_t>(level));
    EXPECT_EQ(RunErrorLevel, c.run);
    EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, c.policy);
    EXPECT_EQ(EngineView().RunMessageCounts, c.counts);
  }
  // Through the error object: every kind but "T" raises the levels.
  RunErrorLevel = EngineView().Policy.PolicyErrorLevel = 0;
  EngineView().RunMessageCounts.fill(0);
  ErrorObject.WriteLine('T', 3, 1, 0, "trace", nullptr);
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 0);
  ErrorObject.WriteLine('W', 2, 1, 0, "warning", nullptr);
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 2);
  EXPECT_EQ(EngineView().RunMessageCounts[2], 1);
  EXPECT_EQ(EngineMessageState.PolicyErrorLevel(), 2);
}

TEST_F(PolicyDates, RiderAndParticipationLists) {
  auto* base = new tRiderRecord;
  auto* second = new tRiderRecord;
  auto* third = new tRiderRecord;
  base->Next = second;
  second->Next = third;
  second->RiderNumber = 1;
  third->RiderNumber = 2;
  EngineView().Policy.BasePolicy = base;
  EngineView().Policy.Rider = second;
  // The two riders differ only in RiderNumber and Next at this point, so a fresh rider numbered 0
  // counts as empty and one numbered 1 does not.
  EXPECT_TRUE(RiderIsEmpty(base));
  EXPECT_FALSE(RiderIsEmpty(second));
  EXPECT_TRUE(IsBaseRider(base));
  base->PlanLetter = 'U';
  second->PlanLetter = 'W';
  EXPECT_FALSE(IsBaseRider(second));
  // With this flag set, a "W" rider also counts as a base rider when the base policy's letter is
  // "U". The checks around it show that neither the flag alone nor the letters alone are enough.
  CF.Calc.F77.Bit[1] = 1;
  EXPECT_TRUE(IsBaseRider(second));
  base->PlanLetter = 'V';
  EXPECT_FALSE(IsBaseRider(second));

  tRPRecord a, b, c;
  a.Reinsurer = "AA";
  a.Rider = 0;
  b.Reinsurer = "AA";
  b.Rider = 1;
  b.Premium = 7;
  b.ExtraAllowance = 3;
  c.Reinsurer = "BB";
  c.Rider = 1;
  a.Next = &b;
  b.Next = &c;
  EngineView().Policy.RP0 = &a;
  // Both the reinsurer and the rider in hand must match. The first record has the right reinsurer
  // but rider 0, so the search goes on to b, which has rider 1.
  EXPECT_TRUE(FindRPRecord("AA"));
  EXPECT_EQ(EngineView().Policy.RPCursor, &b);
  // A failed search clears the cursor, so the record found before cannot be used by mistake.
  EXPECT_FALSE(FindRPRecord("CC"));
  EXPECT_EQ(EngineView().Policy.RPCursor, nullptr);

  // Flag2 of 0 gives 0, and Flag1 of 0 gives 1. With both set and a record found, the letter
  // decides: "P" gives the record's Premium of 7, "F" its ExtraAllowance of 3. An unlisted letter
  // or a missing record gives 1.
  struct FlagCase {
    uint8_t flag1, flag2;
    char type;
    bool found;
    uint8_t expected;
  } flags[] = {
      {1, 0, 'P', true, 0}, {0, 1, 'P', true, 1}, {1, 1, 'P', false, 1}, {1, 1, 'P', true, 7},
      {1, 1, 'F', true, 3}, {1, 1, 'E', true, 0}, {1, 1, 'Z', true, 1},
  };
  for (const FlagCase& f : flags) {
    if (f.found) {
      FindRPRecord("AA");
    } else {
      EngineView().Policy.RPCursor = nullptr;
    }
    tTrailerAmount t;
    t.Flag1 = f.flag1;
    t.Flag2 = f.flag2;
    t.TypeLetter = f.type;
    EXPECT_EQ(RPFlagForCode(t), f.expected) << f.type << int(f.flag1) << int(f.flag2) << f.found;
  }
  // These records live on the stack, so the global pointers to them are cleared before the
  // function ends.
  EngineView().Policy.RP0 = EngineView().Policy.RPCursor = nullptr;

  ReclaimRiderList();
  EXPECT_EQ(EngineView().Policy.BasePolicy, nullptr);
  EXPECT_EQ(EngineView().Policy.Rider, nullptr);
}

TEST_F(PolicyDates, SmallRoutines) {
  EXPECT_EQ(DeathBenefitTypeName(0), "Not Applicable");
  EXPECT_EQ(DeathBenefitTypeName(1), "Level");
  EXPECT_EQ(DeathBenefitTypeName(2), "Increasing");
  EXPECT_EQ(DeathBenefitTypeName(3), "Face Plus Premium");
  EXPECT_EQ(DeathBenefitTypeName(7), "Unknown (7)");
  EXPECT_EQ(DeathBenefitTypeName(255), "Unknown (255)");

  // The amounts count as unset as soon as one of the first two is zero. The third is 9.0
  // throughout and does not help.
  for (auto [a, b, unset] : {std::tuple{0.0, 0.0, true}, {1.0, 0.0, true}, {0.0, 2.0, true}, {1.0, 2.0, false}}) {
    EngineView().Policy.OverrideAmounts = {a, b, 9.0};
    EXPECT_EQ(OverrideValuesUnset(), unset) << a << " " << b;
  }

  // With the writer's factor block as the source, the block decides and the
  // engine's own amounts are not read.
  static std::array<double, 3> block;
  EngineView().FactorBlockSource = [] { return block; };
  // Taken alone, these amounts would count as set, so the cases that expect true prove that the
  // block was used. The block's -1.0 shows that only zero means unset, not a negative value.
  EngineView().Policy.OverrideAmounts = {1.0, 1.0, 0.0};
  for (auto [mode, period, unset] : {std::tuple{0.0, 1.0, true}, {0.25, 0.0, true}, {0.25, -1.0, false}}) {
    block = {mode, period, 0.5};
    EXPECT_EQ(OverrideValuesUnset(), unset) << mode << " " << period;
  }
  EngineView().FactorBlockSource = nullptr;
  EngineView().Policy.OverrideAmounts = {};

  ExtractView.KeyParts.KeyByte12 = 3;
  ExtractView.KeyParts.KeyByte13 = 1;
  tKeySuffix s;
  SetKeyFromExtract(s);
  EXPECT_EQ(s.KeyByte12, 3);
  EXPECT_EQ(s.KeyByte13, 1);
  EXPECT_EQ(s.Form2, "03J");
}

TEST_F(PolicyDates, HeapReportLines) {
  SharedHeapStatus = {1000, 500};
  std::string lines = TraceMemory("first", true);
  // Only the marker is checked, because this test has set no earlier status from which the first
  // call's figures could be worked out.
  EXPECT_EQ(lines.substr(0, lines.find('\n')).substr(0, 4), "****");
  SharedHeapStatus = {800, 500};
  lines = TraceMemory("second", true);
  // The two status numbers add up to 1500 before and 1300 now, a drop of 200.
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "****200 200 LEAK LOSS");
  EXPECT_EQ(lines.substr(lines.size() - 7), ":second");
  SharedHeapStatus = {750, 500};
  lines = TraceMemory("third", false);
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "  >>50 1250");
  SharedHeapStatus = {760, 500};
  // The total is now 1260. The loss of 40 is measured from the 1300 of the second call, not from
  // the 1250 of the third, so a call with false reports without moving the reference point.
  lines = TraceMemory("fourth", true);
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "****40 40 LOSS");
}
