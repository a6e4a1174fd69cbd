// Premium timing: mode counts, the policy day, nearest policy days, the
// pro-rata factor, modal dates, renewal dates and the per-policy helpers,
// on a policy held in memory.
#include <gtest/gtest.h>

#include <string>

#include "core/dates.h"
#include "core/errorobject.h"
#include "engine_fixture.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

class PremiumTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    enginetest::FreshRunInHand();
    SetModeVariablesFor(InHand(), 'A');
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "errors.txt", true));
  }
  void TearDown() override {
    ErrorObject.Close();
    ErrorObject.IsEnabled = false;
    enginetest::TakeOutOfHand();
  }
  // The working PO record's policy date and years since underwriting, and
  // the policy day the engine keeps.
  void Policy(int32_t policyDate, int8_t ysu = 0) {
    PO.Working.Values.Date1 = policyDate;
    PO.Working.Values.YearOffset = ysu;
    InHand().PolicyState.PolicyDay = policyDate % 100;
  }
  std::string Errors() {
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "errors.txt");
  }
  vttest::TempDir dir;
};

TEST_F(PremiumTiming, ModeVariablesByLetter) {
  struct Case {
    char letter;
    int modes, months, divisor;
  } cases[] = {{'Q', 4, 3, 4}, {'0', 0, 12, 1}, {'X', 1, 12, 1}, {'M', 12, 1, 12},
               {'S', 2, 6, 2}, {'A', 1, 12, 1}, {'P', 1, 12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    SetModeVariablesFor(InHand(), c.letter);
    EXPECT_EQ(InHand().ModesPerYear, c.modes);
    EXPECT_EQ(InHand().PolicyState.MonthsPerMode, c.months);
    EXPECT_EQ(InHand().ModeDivisor, c.divisor);
    EXPECT_EQ(InHand().PolicyState.ModeLetter, c.letter);
    EXPECT_EQ(InHand().REModeLetter, c.letter);
  }
  // SetModeVariables takes the letter from its source.
  PricingInHand().ModeLetterSource = [] { return 'Q'; };
  SetModeVariables(InHand(), PricingInHand(), SelectionInHand());
  EXPECT_EQ(InHand().ModesPerYear, 4);
  EXPECT_EQ(InHand().PolicyState.MonthsPerMode, 3);
}

TEST_F(PremiumTiming, PolicyDayIsNotClamped) {
  Policy(20010131);
  EXPECT_EQ(SetPolicyDay(InHand(), 20050215), 20050231);
  EXPECT_EQ(AddMonthsOnPolicyDay(InHand(), 20050131, 1), 20050231);
  EXPECT_EQ(AddMonthsOnPolicyDay(InHand(), 20050231, 1), 20050331);
  EXPECT_EQ(AddMonthsOnPolicyDay(InHand(), 20050131, -2), 20041131);
  // A date outside the range gives 0, not the bare day.
  EXPECT_EQ(AddMonthsOnPolicyDay(InHand(), 21001201, 1), 0);
  EXPECT_EQ(AddMonthsOnPolicyDay(InHand(), 0, 1), 0);
}

TEST_F(PremiumTiming, NearestPolicyDay) {
  Policy(20010110);
  struct Case {
    int32_t date, expected;
  } cases[] = {
      {20050302, 20050310}, {20050327, 20050410}, {20050310, 20050310}, {20050325, 20050310},
      {20050326, 20050410}, {20050126, 20050210}, {20041227, 20050110},
      // day 00 and day 32 are taken as they stand
      {20050300, 20050310}, {20050232, 20050310},
      {23000101, 0},        {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestPolicyDay(InHand(), c.date), c.expected) << c.date;
  // Policy day 31: a February result keeps day 31.
  Policy(20010131);
  EXPECT_EQ(NearestPolicyDay(InHand(), 20050220), 20050231);
  EXPECT_EQ(NearestPolicyDay(InHand(), 20050405), 20050331);
}

TEST_F(PremiumTiming, AlignToPolicyDayNotesADayOffThePolicyDay) {
  Policy(20010110);
  RE.Working.Values.Date47 = 20050412;
  EXPECT_EQ(AlignToPolicyDay(InHand(), 20050412), 20050410);
  EXPECT_NE(Errors().find("0700"), std::string::npos);
  EXPECT_NE(Errors().find("12-Apr-2005   Policy Day is 10  Pol date: 10-Jan-2001"), std::string::npos);
}

TEST_F(PremiumTiming, ProRataFactorByMonths) {
  Policy(20010315);
  struct Case {
    char mode;
    int32_t d1, d2, anchor;
    bool noClamp;
    double expected;
    int32_t anchorAfter;
  } cases[] = {
      {'Q', 20050615, 20050615, 20050615, false, 0.0, 20050615},      // the same date
      {'Q', 20050315, 20040315, 20050315, false, 1.0, 20050315},      // a whole year back
      {'A', 20050315, 20040315, 20050315, true, 1.0, 20050315},
      {'Q', 20050615, 20050315, 20050615, false, 1.0, 20050615},      // one quarter
      {'Q', 20050615, 20050115, 20050615, false, 1.0, 20050615},      // 5/3 clamped
      {'Q', 20050615, 20050115, 20050615, true, 5.0 / 3.0, 20050615},  // 5/3 kept
      {'M', 20050615, 20050515, 20050615, false, 1.0, 20050615},      // monthly, same day
      {'Q', 20050615, 20050415, 20050315, false, 2.0 / 3.0, 20050615},  // anchor moved up to d2 and back to d1
      {'S', 20050915, 20050715, 20050315, false, 1.0 / 3.0, 20050915},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.d1) + " " + std::to_string(c.d2));
    SetModeVariablesFor(InHand(), c.mode);
    int32_t anchor = c.anchor;
    EXPECT_DOUBLE_EQ(
        ProRataFactor(InHand(), PricingInHand(), c.d1, c.d2, 1, "D1", "D2", true, true, c.noClamp, anchor, c.anchor),
        c.expected);
    EXPECT_EQ(anchor, c.anchorAfter);
  }
}

TEST_F(PremiumTiming, ProRataFactorByDays) {
  Policy(20010315);
  SetModeVariablesFor(InHand(), 'Q');
  PricingInHand().PremiumTimingOptions.DayCount = true;
  struct Case {
    bool modalPeriod;
    int sign;
    int32_t periodStart;
    double expected;
  } cases[] = {
      {false, 1, 20050315, 45.0 / 92.0},   // 15 Jun back to 1 May over 15 Mar .. 15 Jun
      {false, -1, 20050315, -45.0 / 92.0},
      {false, 1, 20050915, 45.0 / 92.0},   // the period start is brought back before d2
      {true, 1, 20000101, 45.0 / 92.0},    // the modal period ending at the anchor
  };
  for (const Case& c : cases) {
    int32_t anchor = 20050615;
    PricingInHand().PremiumTimingOptions.ModalPeriod = c.modalPeriod;
    EXPECT_DOUBLE_EQ(ProRataFactor(InHand(), PricingInHand(), 20050615, 20050501, c.sign, "D1", "D2", false, false,
                                   false, anchor, c.periodStart),
                     c.expected);
  }
}

TEST_F(PremiumTiming, ProRataFactorFailedDateCheckGivesZero) {
  Policy(20010315);
  SetModeVariablesFor(InHand(), 'Q');
  InHand().ChangeDate = 20050101;
  int32_t anchor = 20050615;
  EXPECT_EQ(ProRataFactor(InHand(), PricingInHand(), 20050231, 20050115, 1, "UptoDate", "Back", true, false, true,
                          anchor, anchor),
            0.0);
  EXPECT_EQ(anchor, 20050615);
  EXPECT_EQ(InHand().PolicyErrorLevel, 3);
  EXPECT_NE(Errors().find("0422"), std::string::npos);
  EXPECT_NE(Errors().find("UptoDate:20050231 Change Date:20050101"), std::string::npos);
  // While reversing the message is a level-2 one and the second date is checked too.
  InHand().PolicyErrorBlock = tPolicyErrorBlock{};
  ReversalMode = 1;
  EXPECT_EQ(ProRataFactor(InHand(), PricingInHand(), 20050615, 20050132, 1, "D1", "Back-to Date", true, true, false,
                          anchor, anchor),
            0.0);
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
  EXPECT_NE(Errors().find("Back-to Date:20050132"), std::string::npos);
  // Unchecked, the same dates are taken as they stand.
  EXPECT_EQ(
      ProRataFactor(InHand(), PricingInHand(), 20050615, 20050132, 1, "D1", "D2", false, false, false, anchor, anchor),
      1.0);
}

TEST_F(PremiumTiming, LastModalDateInYear) {
  Policy(20010110);
  SetModeVariablesFor(InHand(), 'M');
  RE.Working.Values.Date47 = 20050425;
  EXPECT_EQ(LastModalDateInYear(InHand(), 4), 20050410);
  EXPECT_EQ(PaidToPolicyYear(), 4);
  EXPECT_EQ(LastModalDate(InHand()), 20050410);
  EXPECT_EQ(LastModalDateInYear(InHand(), 5), 20060110);  // the anniversary is not before the paid-to date
  ReversalMode = 1;
  EXPECT_EQ(LastModalDateInYear(InHand(), 5), 20050410);  // one year earlier while reversing
  ReversalMode = 0;
  // Years since underwriting shift the year.
  PO.Working.Values.YearOffset = 2;
  EXPECT_EQ(LastModalDateInYear(InHand(), 6), 20050410);
  EXPECT_EQ(PaidToPolicyYear(), 6);
  // Quarterly.
  PO.Working.Values.YearOffset = 0;
  SetModeVariablesFor(InHand(), 'Q');
  EXPECT_EQ(LastModalDateInYear(InHand(), 4), 20050410);
  RE.Working.Values.Date47 = 20050410;
  EXPECT_EQ(LastModalDateInYear(InHand(), 4), 20050110);
}

TEST_F(PremiumTiming, DamagedDatesEndModalLoops) {
  Policy(20010110);
  SetModeVariablesFor(InHand(), 'M');
  RE.Working.Values.Date47 = 99991231;  // a damaged paid-to date
  EXPECT_THROW(LastModalDateInYear(InHand(), 4), tEngineRangeError);
  RE.Working.Values.Date47 = 20050425;
  InHand().PolicyState.MonthsPerMode = 0;  // a mode that does not move
  EXPECT_THROW(LastModalDateInYear(InHand(), 4), tEngineRangeError);
  SetModeVariablesFor(InHand(), 'Q');
  int32_t anchor = 0;  // an anchor AddMonths refuses
  EXPECT_THROW(
      ProRataFactor(InHand(), PricingInHand(), 20050615, 20050415, 1, "a", "b", false, false, false, anchor, anchor),
      tEngineRangeError);
  EXPECT_THROW(StepModalDate(21001215, 1, "test"), tEngineRangeError);
  EXPECT_EQ(CheckedPolicyYear(255, "test"), 255);
  EXPECT_THROW(CheckedPolicyYear(256, "test"), tEngineRangeError);
}

// The step and the policy year are checked as the checked conversions check
// them: a value they take gives the same result, one they refuse the same
// error, naming the place.
TEST_F(PremiumTiming, ModalStepsAndPolicyYearsAreCheckedAsTheConversionsCheckThem) {
  const int64_t steps[] = {1, -1, 3, -3, 6, 12, -12, 120, 32767, -32768, 32768, -32769, int64_t{1} << 40};
  for (const int64_t months : steps) {
    std::string want, got;
    int32_t wantDate = 0, gotDate = 0;
    try {
      const int32_t next = AddMonths(20050131, ToInt16(months, "step months"));
      if (IsInvalidDate(next) || next == 20050131) throw tEngineRangeError("refused");
      wantDate = next;
    } catch (const tEngineRangeError& e) {
      want = e.what();
    }
    try {
      gotDate = StepModalDate(20050131, months, "step");
    } catch (const tEngineRangeError& e) {
      got = e.what();
    }
    EXPECT_EQ(gotDate, wantDate) << months;
    if (want.rfind("step months", 0) == 0)
      EXPECT_EQ(got, want) << months;
    else
      EXPECT_EQ(got.empty(), want.empty()) << months << ": " << got;
  }
  const int64_t years[] = {0, 1, 120, 254, 255, 256, -1, int64_t{1} << 33};
  for (const int64_t year : years) {
    std::string want, got;
    int wantYear = -1, gotYear = -1;
    try {
      wantYear = ToByte(year, "year policy year");
    } catch (const tEngineRangeError& e) {
      want = e.what();
    }
    try {
      gotYear = CheckedPolicyYear(year, "year");
    } catch (const tEngineRangeError& e) {
      got = e.what();
    }
    EXPECT_EQ(gotYear, wantYear) << year;
    EXPECT_EQ(got, want) << year;
  }
}

TEST_F(PremiumTiming, NextRenewalDate) {
  Policy(20010110);
  SetModeVariablesFor(InHand(), 'M');
  RE.Working.Values.Date47 = 20050110;
  EXPECT_EQ(NextRenewalDate(InHand(), TransactionsInHand(), 20050420), 20050210);
  TransactionsInHand().PlanAllowsSeveralPeriods = true;
  EXPECT_EQ(NextRenewalDate(InHand(), TransactionsInHand(), 20050420), 20050510);  // (3 + 1) div 1 = 4 periods
  SetModeVariablesFor(InHand(), 'Q');
  EXPECT_EQ(NextRenewalDate(InHand(), TransactionsInHand(), 20050420),
            20050710);  // 4 months: one full quarter and one begun
  EXPECT_EQ(NextRenewalDate(InHand(), TransactionsInHand(), 20050609), 20050710);
}

TEST_F(PremiumTiming, PolicyHelpers) {
  // Two insureds: the first with two coverages, the second with a face of 0.
  tPORecord first, second;
  tRINode base, rider, other;
  tRENode c1, c2, c3;
  first.Next = &second;
  first.Coverages = &base;
  base.Next = &rider;
  second.Coverages = &other;
  base.Values.Number57 = 1000;  // face
  base.Values.Number53 = 800;   // amount at risk
  rider.Values.Number57 = 500;
  rider.Values.Number53 = 100;
  rider.CoverageRatio = 0.25;
  other.Values.Number57 = 0;
  other.Values.Number53 = 50;
  other.CoverageRatio = 0.37;
  PO.Head = &first;
  PO.Current = &second;
  ResetRIAAR();
  EXPECT_DOUBLE_EQ(base.CoverageRatio, 0.8);
  EXPECT_DOUBLE_EQ(rider.CoverageRatio, 0.25);
  EXPECT_DOUBLE_EQ(other.CoverageRatio, 0.37);
  EXPECT_EQ(PO.Current, &first);

  // The first cession with status 1, or the last cession.
  base.Cessions = &c1;
  c1.Next = &c2;
  c2.Next = &c3;
  c1.Values.Status[0] = 2;
  c2.Values.Status[0] = 1;
  c3.Values.Status[0] = 1;
  c2.Values.Date47 = 20050110;
  FirstActiveCession();
  EXPECT_EQ(RI.Current, &base);
  EXPECT_EQ(RE.Current, &c2);
  EXPECT_EQ(RE.Working.Values.Date47, 20050110);
  c2.Values.Status[0] = 3;
  c3.Values.Status[0] = 3;
  FirstActiveCession();
  EXPECT_EQ(RE.Current, &c3);

  SetPremiumChangeFlags(InHand(), true);
  EXPECT_EQ(InHand().PolicyState.MorePremiumPieces, 1);
  EXPECT_EQ(InHand().TrxSwitches[0], 0);
  EXPECT_EQ(InHand().TrxSwitches[1], 1);
  EXPECT_EQ(InHand().TrxSwitches[2], 1);
  SetPremiumChangeFlags(InHand(), false);
  EXPECT_EQ(InHand().PolicyState.MorePremiumPieces, 0);
  EXPECT_EQ(InHand().TrxSwitches[2], 0);
  PO.Head = PO.Current = nullptr;
  RI.Current = nullptr;
  RE.Current = nullptr;
}

}  // namespace
