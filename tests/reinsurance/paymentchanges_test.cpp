// Payment reversal, catch-up payments and renewals: the series of
// transactions each writes, recorded by a stand-in transaction writer, on
// one policy held in memory (one insured, one coverage, one or two
// cessions).
//
// The stand-in writer records name, policy year, code, reason, factor,
// periods and date of every WriteTransaction, with the processing date and
// ReversalMode at the call; then, as the real writer's cession step does,
// it moves the paid-to date of every cession of the policy (and of the
// working cession) to the transaction's date.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "engine_fixture.h"
#include "files/extractview.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

struct tRecordedTrx {
  std::string name;
  int year;
  std::string code, reason;
  double factor;
  int periods;
  int32_t date;
  // ProcessingDate and ReversalMode are globals that the payment functions change while they run
  // and put back afterwards, so their values at the call have to be kept with it.
  int32_t processingDate;
  int reversal;
};

// The calls live outside the writers, so they outlast a writer that is replaced or removed. Reset
// empties them, and a test that makes two runs on one policy clears them itself.
std::vector<tRecordedTrx> g_paymentCalls;

class tPaymentRecordingWriter : public tTransactionWriter {
 public:
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool, double factor, int periods, int32_t date) override {
    // Recorded before the error level is looked at, so a transaction refused at level 3 still
    // shows up in g_paymentCalls.
    g_paymentCalls.push_back({name, policyYear, code, reason, factor, periods, date, ProcessingDate, ReversalMode});
    // At level 3 or above the paid-to dates stay where they are, which the test with negative
    // policy years relies on.
    if (InHand().PolicyErrorLevel >= 3) return;
    for (tPORecord* insured = PO.Head; insured; insured = insured->Next)
      for (tRINode* coverage = insured->Coverages; coverage; coverage = coverage->Next)
        for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next) cession->Values.Date47 = date;
    // RE.Working is a copy and not one of the nodes walked above, so it has to be moved
    // separately. Left behind, it would show the old paid-to date to code that reads the working
    // cession.
    RE.Working.Values.Date47 = date;
  }
};

// A writer that leaves the paid-to date where it is.
class tStuckWriter : public tTransactionWriter {
 public:
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool, double factor, int periods, int32_t date) override {
    // Records the call and changes nothing else. The payment functions step until the paid-to date
    // reaches a limit, so this writer shows whether they notice a date that does not move.
    g_paymentCalls.push_back({name, policyYear, code, reason, factor, periods, date, ProcessingDate, ReversalMode});
  }
};

// A global because the ModeLetterSource lambdas capture nothing; Policy sets it to the letter of
// the case.
char g_modeLetter = 'A';

// Text for failure messages. The comparisons use Lines, which fixes the factor at four decimals.
std::string Show(const std::vector<tRecordedTrx>& calls) {
  std::ostringstream out;
  for (const tRecordedTrx& c : calls)
    out << c.name << " " << c.year << " " << c.code << "/" << c.reason << " f=" << c.factor << " n=" << c.periods
        << " " << c.date << "\n";
  return out.str();
}

// Holds the policy's nodes as members and links them into the engine's global lists. Policy fills
// them and a test then calls one payment function; StartCase or Reset has to come before the next
// policy, so that flags, dates and recorded calls of the last one do not carry over.
class PaymentChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the test before left goes with its run.
    enginetest::FreshRunInHand();
    // Reset comes before the writer and the mode letter source are installed, since it takes a
    // fresh run in hand and sets ModeLetterSource to null.
    Reset();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "errors.txt", true));
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<tPaymentRecordingWriter>());
    PricingInHand().ModeLetterSource = [] { return g_modeLetter; };
    // Policy overwrites this version, which is global, so TearDown puts the kept one back.
    savedVersion_ = RE.Header.Version;
  }
  void TearDown() override {
    InstallTransactionWriter(TransactionsInHand(), nullptr);
    RE.Header.Version = savedVersion_;
    ErrorObject.Close();
    ErrorObject.IsEnabled = false;
    // The last step takes the policy out of the lists while the nodes, members of this fixture,
    // still exist.
    Reset();
  }
  // A case of a table: the state reset, the transactions recorded, the mode
  // letter the case's.
  void StartCase() {
    // The same order as in SetUp: what follows would be lost if Reset came after it. The error
    // file stays open through all cases of a table.
    Reset();
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<tPaymentRecordingWriter>());
    PricingInHand().ModeLetterSource = [] { return g_modeLetter; };
  }
  // The test's policy out of the lists and a fresh run in hand, whose
  // extract view is filled here, not refreshed from an extract file.
  void Reset() {
    // The policy leaves the lists before the new run is taken, so the fresh run does not start
    // with nodes of the last case linked in.
    enginetest::TakeOutOfHand();
    enginetest::FreshRunInHand();
    ExtractViewRefresh = nullptr;
    InHand().CurrentTrxCode = "  ";
    InHand().RenewalFlag = 0;
    InHand().PaymentAdjustmentFlag = 0;
    InHand().LastTrxWasReversal = 0;
    ExtractView = tExtractView{};
    PricingInHand().PremiumTimingOptions = tPremiumTimingOptions{};
    // Switches such as this one go back to off here, so a case sets them after StartCase.
    TransactionsInHand().PlanAllowsSeveralPeriods = false;
    PricingInHand().ModeLetterSource = nullptr;
    g_paymentCalls.clear();
  }
  // One insured, one coverage, `cessions` cessions in force, all paid to
  // `paidTo`; the premium mode letter `mode`.
  void Policy(int32_t policyDate, int32_t paidTo, char mode, int cessions = 1) {
    g_modeLetter = mode;
    RE.Header.Version = "015a";  // cessions are stored in the current layout
    // cessions may be 1 or 2, the size of cession_.
    enginetest::InForcePolicy(insured_, coverage_, cession_, cessions, policyDate, paidTo);
    RI.Head = RI.Current = &coverage_;
    // Working is a copy of the node. A later change to coverage_ does not reach it, nor the other
    // way round, which the test of the coverage as stored makes use of.
    RI.Working = coverage_;
    RE.Current = &cession_[0];
    RE.Working = cession_[0];
    InHand().BasePolicy = InHand().Rider = &rider_;
    // Dates are numbers of the form yyyymmdd, so the remainder by 100 is the day: 20040110 gives
    // 10.
    InHand().PolicyState.PolicyDay = policyDate % 100;
    ExtractView.Status[0] = 1;
  }
  std::string Errors() {
    // Flushed first, so that messages still in the buffer are found in the file.
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "errors.txt");
  }
  vttest::TempDir dir;
  tPORecord insured_;
  tRINode coverage_;
  tRENode cession_[2];
  tRiderRecord rider_;
  std::string savedVersion_;
};

// The call shown as "name year code/reason factor periods date".
std::vector<std::string> Lines(const std::vector<tRecordedTrx>& calls) {
  std::vector<std::string> out;
  for (const tRecordedTrx& c : calls) {
    char f[32];
    // Four decimals make the text exact for factors that don't end, such as two thirds, shown as
    // 0.6667.
    std::snprintf(f, sizeof f, "%.4f", c.factor);
    out.push_back(c.name + " " + std::to_string(c.year) + " " + c.code + "/" + c.reason + " " + f + " " +
                  std::to_string(c.periods) + " " + std::to_string(c.date));
  }
  return out;
}

using Calls = std::vector<std::string>;

// ---- Reversal ----------------------------------------------------------------------------------------------

TEST_F(PaymentChanges, AnnualReversalWritesWholeYears) {
  // The policy is paid to 1 July 2005 and goes back two years. Each step takes one policy year and
  // carries the paid-to date it leads to: year 4 ends at 20040701, year 3 at 20030701, both with
  // factor -1.
  struct Case {
    std::string code;
    Calls expected;
  } cases[] = {
      {"TR", {"RP2 4 TR/TR -1.0000 1 20040701", "RP2 3 TR/TR -1.0000 1 20030701"}},
      // Only the last year reversed keeps "OF".
      {"OF", {"RP2 4 CC/TR -1.0000 1 20040701", "RP2 3 OF/TR -1.0000 1 20030701"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    StartCase();
    Policy(20010701, 20050701, 'A');
    // A variable and not a literal, because ReversePayments may raise the back-to date and hands
    // the new one back through it.
    int32_t backTo = 20030701;
    ReversePayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                    RunInputs(), backTo, c.code, "TR",
                    false);
    EXPECT_EQ(Lines(g_paymentCalls), c.expected) << Show(g_paymentCalls);
    EXPECT_EQ(RE.Working.Values.Date47, 20030701);
    // The mode is 1 during each write and 0 again afterwards, so later payments are not taken for
    // reversals.
    EXPECT_EQ(ReversalMode, 0);
    for (const tRecordedTrx& t : g_paymentCalls) EXPECT_EQ(t.reversal, 1);
    // The reversal leaves the caller's code pending together with StatusHandlingFlag. A renewal
    // that follows reads the two, as the test of renewals after a reversal shows.
    EXPECT_EQ(InHand().NextTrxCode, c.code);
    EXPECT_EQ(InHand().StatusHandlingFlag, 1);
    EXPECT_EQ(InHand().TrxSwitches[1], 1);
    EXPECT_EQ(InHand().TrxSwitches[2], 1);
  }
}

TEST_F(PaymentChanges, MonthlyReversalReversesTheModeHoldingBackToWhole) {
  Policy(20010110, 20050410, 'M');
  int32_t backTo = 20050115;
  ReversePayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                  RunInputs(), backTo, "TR", "TR",
                  false);
  // The steps go from 10 April to 10 March, 10 February and 10 January. At 10 February the paid-to
  // date is still after 15 January, so one more month is reversed, and in full: the factor stays
  // -1 rather than a part of a month.
  EXPECT_EQ(Lines(g_paymentCalls), (Calls{"RP1 5 TR/TR -1.0000 1 20050310", "RP1 5 TR/TR -1.0000 1 20050210",
                                          "RP1 5 TR/TR -1.0000 1 20050110"}))
      << Show(g_paymentCalls);
  // The paid-to date ends before the back-to date.
  EXPECT_EQ(RE.Working.Values.Date47, 20050110);
  // The back-to date lies after the policy date, so it is not raised, even though the paid-to date
  // went below it.
  EXPECT_EQ(backTo, 20050115);
}

TEST_F(PaymentChanges, ReversalCases) {
  // In the quarterly case 1 July goes to 1 April and 1 January, passing 15 February by a whole
  // quarter. With several periods allowed, the same two quarters become one transaction with 2
  // periods. A single premium has no mode to divide by, so the half year from July to January is
  // given as factor -0.5 with 1 period.
  struct Case {
    const char* what;
    int32_t policyDate, paidTo;
    char mode;
    int32_t backTo;
    bool severalPeriods;
    Calls expected;
    // The back-to date expected after the call. It differs from the input where that lies before
    // the policy date: 20000101 becomes 20040701. It is raised even when nothing is written, as
    // for the policy dated 20060701.
    int32_t backToAfter;
  } cases[] = {
      {"nothing else: RP5 at factor 0", 20010701, 20050701, 'A', 20050701, false, {"RP5 5 CH/CH 0.0000 0 20050701"},
       20050701},
      {"back-to date before the policy date is raised", 20040701, 20050701, 'A', 20000101, false,
       {"RP2 1 CH/CH -1.0000 1 20040701"}, 20040701},
      {"policy dated after the paid-to date: nothing", 20060701, 20050701, 'A', 20050101, false, {}, 20060701},
      {"quarterly part year then part modes", 20010101, 20050701, 'Q', 20050215, false,
       {"RP1 5 CH/CH -1.0000 1 20050401", "RP1 5 CH/CH -1.0000 1 20050101"}, 20050215},
      {"whole modes at once with the several-periods switch", 20010101, 20050701, 'Q', 20050101, true,
       {"RP1 5 CH/CH -1.0000 2 20050101"}, 20050101},
      {"single premium with the several-periods switch: no division by 0", 20010101, 20050701, '0', 20050101, true,
       {"RP1 5 CH/CH -0.5000 1 20050101"}, 20050101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    Policy(c.policyDate, c.paidTo, c.mode);
    // Set after StartCase, which turns the switch off.
    TransactionsInHand().PlanAllowsSeveralPeriods = c.severalPeriods;
    int32_t backTo = c.backTo;
    ReversePayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                    RunInputs(), backTo, "CH", "CH",
                    false);
    EXPECT_EQ(Lines(g_paymentCalls), c.expected) << Show(g_paymentCalls);
    EXPECT_EQ(backTo, c.backToAfter);
    EXPECT_EQ(ReversalMode, 0);
  }
}

TEST_F(PaymentChanges, ReversalTracesEachPartYearStepOnlyWhileTracing) {
  for (const bool tracing : {true, false}) {
    SCOPED_TRACE(tracing ? "tracing" : "not tracing");
    StartCase();
    // Each pass writes a file of its own, so lines from the traced pass can't be counted in the
    // untraced one.
    const std::string traceName = std::string("trace") + (tracing ? "1" : "0") + ".txt";
    TraceObject.Close();
    ASSERT_TRUE(TraceObject.OpenFile(dir / traceName, true));
    // The file is open in both passes and the enabled flag alone differs, so an untraced pass with
    // no lines shows that the flag is obeyed.
    TraceObject.IsEnabled = tracing;
    Policy(20010110, 20050410, 'M');
    int32_t backTo = 20050115;
    ReversePayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                    RunInputs(), backTo, "TR", "TR", false);
    // Flushed and closed before reading, so the count sees all lines. Tracing is switched off at
    // once because TraceObject is global and later tests share it.
    TraceObject.Flush();
    TraceObject.Close();
    TraceObject.IsEnabled = false;
    // The same three steps either way; a line for each only while tracing.
    EXPECT_EQ(Lines(g_paymentCalls), (Calls{"RP1 5 TR/TR -1.0000 1 20050310", "RP1 5 TR/TR -1.0000 1 20050210",
                                            "RP1 5 TR/TR -1.0000 1 20050110"}))
        << Show(g_paymentCalls);
    const std::string trace = vttest::ReadFile(dir / traceName);
    size_t lines = 0;
    // The paid-to date in April 2005 falls in the fifth year from 10 January 2001, hence "Year 5".
    // The search goes on one character past each find; three monthly steps give three lines.
    for (size_t at = trace.find(" Year 5=("); at != std::string::npos; at = trace.find(" Year 5=(", at + 1)) ++lines;
    EXPECT_EQ(lines, tracing ? 3u : 0u) << trace;
  }
}

TEST_F(PaymentChanges, ActionIWritesNoReversal) {
  Policy(20010701, 20050701, 'A');
  // The letter is set together with ActionDefined, here and in the other tests of action 'I'.
  ExtractView.ActionDefined = true;
  ExtractView.ActionLetter = 'I';
  int32_t backTo = 20030701;
  ReversePayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                  RunInputs(), backTo, "TR", "TR",
                  false);
  EXPECT_TRUE(g_paymentCalls.empty());
  EXPECT_EQ(ReversalMode, 0);
  // The flag stays 0, so no pending code is left for a later renewal to pick up.
  EXPECT_EQ(InHand().StatusHandlingFlag, 0);
}

TEST_F(PaymentChanges, DamagedValuesFailThePolicyInsteadOfLooping) {
  // A paid-to date centuries on: the policy year does not fit its byte.
  Policy(20010701, 20990701, 'A');
  // From 1750 to 2099 is 349 years, more than the 255 a byte can hold even before the offset of
  // 127 is added. The call has to end in an error instead of going on with a wrapped year.
  PO.Working.Values.YearOffset = 127;
  PO.Working.Values.Date1 = 17500701;
  int32_t backTo = 20030701;
  EXPECT_THROW(ReversePayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                               SelectionInHand(), RunInputs(), backTo,
                               "TR", "TR", false),
               tEngineRangeError);
  // The mode is back at 0 although the function was left by an exception.
  EXPECT_EQ(ReversalMode, 0);
  // A writer that does not move the paid-to date.
  Reset();
  // StartCase can't be used here, as it would install the recording writer; the stuck writer and
  // the mode letter source are set by hand after Reset.
  InstallTransactionWriter(TransactionsInHand(), std::make_unique<tStuckWriter>());
  PricingInHand().ModeLetterSource = [] { return g_modeLetter; };
  Policy(20010110, 20050410, 'M');
  backTo = 20050115;
  EXPECT_THROW(ReversePayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                               SelectionInHand(), RunInputs(), backTo,
                               "TR", "TR", false),
               tEngineRangeError);
  // One call is enough: when the paid-to date has not moved after it, the reversal throws and does
  // not try again.
  EXPECT_EQ(g_paymentCalls.size(), 1u);
  EXPECT_EQ(ReversalMode, 0);
}

// ---- Catch-up ----------------------------------------------------------------------------------------------

TEST_F(PaymentChanges, QuarterlyCatchUp) {
  // By September 2005 three quarters lie behind the paid-to date, yet one is caught up, as an AP1
  // to 1 April. By March 2006 a full policy year has passed, and it is written as one AP2 with 4
  // periods, from 1 January 2005 to 1 January 2006. "ON" under a current code "NB" returns false
  // and writes nothing.
  struct Case {
    const char* what;
    int32_t processingDate;
    std::string code;
    std::string currentCode;
    Calls expected;
    bool result;
  } cases[] = {
      {"one mode", 20050915, "CA", "  ", {"AP1 1 CA/CH 1.0000 1 20050401"}, true},
      {"a year: four whole modes", 20060315, "CA", "  ", {"AP2 1 CA/CH 1.0000 4 20060101"}, true},
      {"ON under new business returns at once", 20050915, "ON", "NB", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    Policy(20050101, 20050101, 'Q');
    ProcessingDate = c.processingDate;
    // Set after StartCase, which blanks the current code.
    InHand().CurrentTrxCode = c.currentCode;
    EXPECT_EQ(AdjustPayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                             SelectionInHand(), c.code,
                             "CH", false),
              c.result);
    EXPECT_EQ(Lines(g_paymentCalls), c.expected) << Show(g_paymentCalls);
    // The flag must be 0 again on each way out, the early return for "ON" included.
    EXPECT_EQ(InHand().PaymentAdjustmentFlag, 0);
  }
}

TEST_F(PaymentChanges, CatchUpBeyondTheProcessingDate) {
  // Paid beyond the processing date: only a reinstatement catches up.
  Policy(20050101, 20060101, 'Q');
  ProcessingDate = 20050915;
  // This first call writes nothing, so the second one below starts from the same paid-to date, 1
  // January 2006.
  EXPECT_FALSE(
      AdjustPayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                     "CH", "CH", false));
  EXPECT_TRUE(g_paymentCalls.empty());
  EXPECT_TRUE(
      AdjustPayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                     "RS", "RS", false));
  // Nothing is left to the anniversary: a zero part mode.
  EXPECT_EQ(Lines(g_paymentCalls), (Calls{"AP1 1 RS/RS 0.0000 1 20060101"})) << Show(g_paymentCalls);
}

TEST_F(PaymentChanges, CatchUpWithNothingDueWritesANullAP3) {
  // The result is false in all three cases, even where an AP3 is written. That AP3 has factor 0
  // and 0 periods and carries the unchanged paid-to date, so it moves no money and no date. With
  // the paid-to date equal to the processing date, it depends on the last transaction having been
  // a reversal.
  struct Case {
    const char* what;
    int32_t processingDate;
    uint8_t lastWasReversal;
    Calls expected;
  } cases[] = {
      {"paid-to date before the processing date", 20050915, 0, {"AP3 1 CA/CH 0.0000 0 20050101"}},
      {"paid up to the processing date", 20050101, 0, {}},
      {"paid up to it, after a reversal", 20050101, 1, {"AP3 1 CA/CH 0.0000 0 20050101"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    Policy(20050101, 20050101, 'Q');
    // Action 'I': no catch-up is due.
    ExtractView.ActionDefined = true;
    ExtractView.ActionLetter = 'I';
    ProcessingDate = c.processingDate;
    // Set after StartCase, which clears it.
    InHand().LastTrxWasReversal = c.lastWasReversal;
    EXPECT_FALSE(AdjustPayments(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                                SelectionInHand(), "CA",
                                "CH", false));
    EXPECT_EQ(Lines(g_paymentCalls), c.expected) << Show(g_paymentCalls);
  }
}

// ---- Renewals ----------------------------------------------------------------------------------------------

TEST_F(PaymentChanges, MonthlyRenewalsUpToTheProcessingDate) {
  Policy(20040110, 20040110, 'M');
  ProcessingDate = 20040415;
  CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), false);
  // The renewals go on until the paid-to date is past 15 April: 10 April is still before it, so 10
  // May is written too. The first is a PR1 and the ones after it are PR2.
  EXPECT_EQ(Lines(g_paymentCalls), (Calls{"PR1 1 FO/FO 1.0000 1 20040210", "PR2 1 FO/FO 1.0000 1 20040310",
                                          "PR2 1 FO/FO 1.0000 1 20040410", "PR2 1 FO/FO 1.0000 1 20040510"}))
      << Show(g_paymentCalls);
  EXPECT_EQ(cession_[0].Values.Date47, 20040510);
  // Run again with the same date: nothing more.
  g_paymentCalls.clear();
  // The paid-to date, 10 May, is already past the processing date, so a repeated run must not
  // charge again.
  CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), false);
  EXPECT_TRUE(g_paymentCalls.empty()) << Show(g_paymentCalls);
}

TEST_F(PaymentChanges, RenewalWorksOnTheFirstCoverageAsStored) {
  // Whatever the working coverage held before, the renewal starts from the
  // first coverage as its node holds it: with one or two cessions, and
  // with none linked (the cession in hand is then the one left before).
  struct Case {
    const char* name;
    int cessions;
    bool linked;
    size_t written;
  };
  const Case cases[] = {{"one cession", 1, true, 4}, {"two cessions", 2, true, 4}, {"no cession", 1, false, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase();
    Policy(20040110, 20040110, 'M', c.cessions);
    // Unlinks the cession after Policy has set RE.Current and RE.Working, so those two still hold
    // it while the coverage itself has none.
    if (!c.linked) coverage_.Cessions = nullptr;
    ProcessingDate = 20040415;
    const int32_t face = RIFace(coverage_.Values);
    // Face amount and status of the working copy are spoiled on purpose, while the node keeps its
    // own. If the renewal did not load the coverage afresh, the added 12345 and the status 99
    // would still be there after it.
    RIFace(RI.Working.Values) = face + 12345;
    RI.Working.Values.Status[0] = 99;
    CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                 false);
    EXPECT_EQ(RI.Current, &coverage_);
    EXPECT_EQ(RIFace(RI.Working.Values), face);
    EXPECT_EQ(RI.Working.Values.Status[0], coverage_.Values.Status[0]);
    EXPECT_EQ(g_paymentCalls.size(), c.written) << Show(g_paymentCalls);
    // With none linked, the cession written was linked to the coverage as
    // a new node of the list's own: it goes back to the list.
    if (!c.linked) RE.ReclaimMemory(&coverage_.Cessions);
  }
}

TEST_F(PaymentChanges, RenewalsSwitchFromFirstYearToRenewalCodes) {
  Policy(20040110, 20041110, 'M');
  ProcessingDate = 20050215;
  CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), false);
  // The code follows the policy year in which the month starts. The month from 10 December to 10
  // January is still in year 1 and written as FO, while the one starting on the anniversary, 10
  // January 2005, is in year 2 and written as RL. The change of code starts no new PR1.
  EXPECT_EQ(Lines(g_paymentCalls), (Calls{"PR1 1 FO/FO 1.0000 1 20041210", "PR2 1 FO/FO 1.0000 1 20050110",
                                          "PR2 2 RL/RL 1.0000 1 20050210", "PR2 2 RL/RL 1.0000 1 20050310"}))
      << Show(g_paymentCalls);
}

TEST_F(PaymentChanges, RenewalsAfterAReversalCarryThePendingCode) {
  Policy(20010110, 20050110, 'A');
  ProcessingDate = 20070215;
  // These two are what a reversal leaves behind. With them set, the code is "CC" with reason "CH"
  // in place of RL/RL, and it holds for all three years up to 10 January 2008, the first annual
  // date after 15 February 2007.
  InHand().StatusHandlingFlag = 1;
  InHand().NextTrxCode = "CC";
  CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), false);
  EXPECT_EQ(Lines(g_paymentCalls), (Calls{"PR1 5 CC/CH 1.0000 1 20060110", "PR2 6 CC/CH 1.0000 1 20070110",
                                          "PR2 7 CC/CH 1.0000 1 20080110"}))
      << Show(g_paymentCalls);
}

TEST_F(PaymentChanges, RenewalBlocksWithSeveralPeriods) {
  // Monthly, two years behind, several periods to a transaction.
  Policy(20010110, 20030110, 'M');
  // Set after Policy and without StartCase, as this test has a single case and SetUp has already
  // reset the state.
  TransactionsInHand().PlanAllowsSeveralPeriods = true;
  ProcessingDate = 20050115;
  CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), false);
  // One PR1 of twelve months to the anniversary, a yearly block, then the
  // last month up to the first modal date after the processing date.
  EXPECT_EQ(Lines(g_paymentCalls), (Calls{"PR1 3 RL/RL 1.0000 12 20040110", "PR2 4 RL/RL 1.0000 12 20050110",
                                          "PR3 5 RL/RL 1.0000 1 20050210"}))
      << Show(g_paymentCalls);
  EXPECT_EQ(RE.Working.Values.Date47, 20050210);
}

TEST_F(PaymentChanges, RenewalEndsWithOrWithoutALastStretch) {
  // The last stretch after the blocks: nothing when the blocks reached past
  // the limit (on dates well inside the calendar or in its first year), a
  // part stretch when they stopped short of it.
  struct Case {
    // In the two part-quarter cases the quarter runs from 10 January to 10 April 2004 and is paid
    // to 10 February. Two of its three months are left, giving 0.6667; counting days, 60 of 91 are
    // left, giving 0.6593. In the case of quarterly blocks the first PR1 covers 4 periods up to
    // the anniversary even though the several-periods switch is off.
    const char* what;
    int32_t policyDate, paidTo;
    char mode;
    int32_t processingDate;
    bool severalPeriods, dayCount;
    Calls expected;
    int32_t paidToAfter;
  } cases[] = {
      {"monthly blocks past the limit", 20040110, 20040110, 'M', 20040415, false, false,
       {"PR1 1 FO/FO 1.0000 1 20040210", "PR2 1 FO/FO 1.0000 1 20040310", "PR2 1 FO/FO 1.0000 1 20040410",
        "PR2 1 FO/FO 1.0000 1 20040510"},
       20040510},
      {"the same in the calendar's first year", 19000110, 19000110, 'M', 19000415, false, false,
       {"PR1 1 FO/FO 1.0000 1 19000210", "PR2 1 FO/FO 1.0000 1 19000310", "PR2 1 FO/FO 1.0000 1 19000410",
        "PR2 1 FO/FO 1.0000 1 19000510"},
       19000510},
      {"quarterly blocks past the limit", 20040110, 20040110, 'Q', 20050215, false, false,
       {"PR1 1 FO/FO 1.0000 4 20050110", "PR2 2 RL/RL 1.0000 1 20050410"}, 20050410},
      {"yearly blocks stop short: a part stretch", 20010110, 20030110, 'M', 20050115, true, false,
       {"PR1 3 RL/RL 1.0000 12 20040110", "PR2 4 RL/RL 1.0000 12 20050110", "PR3 5 RL/RL 1.0000 1 20050210"},
       20050210},
      {"quarterly, a month into the quarter: two thirds of one", 20010110, 20040210, 'Q', 20040215, true, false,
       {"PR3 4 RL/RL 0.6667 1 20040510"}, 20040510},
      {"the same counting days", 20010110, 20040210, 'Q', 20040215, true, true, {"PR3 4 RL/RL 0.6593 1 20040510"},
       20040510},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    Policy(c.policyDate, c.paidTo, c.mode);
    TransactionsInHand().PlanAllowsSeveralPeriods = c.severalPeriods;
    // Chooses between the two ways of working out a part period: by months when false, by days
    // when true.
    PricingInHand().PremiumTimingOptions.DayCount = c.dayCount;
    ProcessingDate = c.processingDate;
    CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                 false);
    EXPECT_EQ(Lines(g_paymentCalls), c.expected) << Show(g_paymentCalls);
    EXPECT_EQ(RE.Working.Values.Date47, c.paidToAfter);
    // Level 0 shows that a case reached its dates without a warning or an error on the way.
    EXPECT_EQ(InHand().PolicyErrorLevel, 0);
  }
}

TEST_F(PaymentChanges, RenewalActionIWarns) {
  Policy(20040110, 20040110, 'M');
  ProcessingDate = 20040415;
  ExtractView.ActionDefined = true;
  ExtractView.ActionLetter = 'I';
  CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), false);
  EXPECT_TRUE(g_paymentCalls.empty());
  EXPECT_NE(Errors().find("0441"), std::string::npos);
  // Level 2 is a warning: it stays below 3, the level at which the writer refuses transactions.
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

TEST_F(PaymentChanges, RenewalNegativeYearsAndStuckWriterFailThePolicy) {
  Policy(20040110, 20040110, 'M');
  ProcessingDate = 20040415;
  // Changed in the node after Policy has linked it, so the renewal meets the negative offset when
  // it works on the insured.
  insured_.Values.YearOffset = -3;
  CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(), false);
  // The writer refuses every transaction of a policy at level 3: the
  // paid-to date stays and no renewal block follows.
  for (const tRecordedTrx& t : g_paymentCalls) EXPECT_NE(t.name, "PR2");
  EXPECT_EQ(cession_[0].Values.Date47, 20040110);
  EXPECT_NE(Errors().find("0741"), std::string::npos);
  EXPECT_EQ(InHand().PolicyErrorLevel, 3);

  // Clears the error level and the recorded calls of the first half, which would otherwise spoil
  // the count below.
  Reset();
  InstallTransactionWriter(TransactionsInHand(), std::make_unique<tStuckWriter>());
  PricingInHand().ModeLetterSource = [] { return g_modeLetter; };
  Policy(20040110, 20040110, 'M');
  ProcessingDate = 20040415;
  EXPECT_THROW(CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                            SelectionInHand(), false),
               tEngineRangeError);
  // Two writes are recorded before the exception, so the renewal gives up after its second one
  // when the paid-to date still has not moved.
  EXPECT_EQ(g_paymentCalls.size(), 2u) << Show(g_paymentCalls);
}

TEST_F(PaymentChanges, RenewToDateRenewsToTheDayBefore) {
  Policy(20040110, 20040110, 'M');
  // Far beyond the date asked for, so renewals running up to this date instead would reach well
  // past April 2004.
  ProcessingDate = 20050101;
  RenewToDate(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
              20040301);
  ASSERT_FALSE(g_paymentCalls.empty());
  // The day before is found by taking 1 from the number: 20040301 becomes 20040300. That is no
  // calendar day, but it works as a limit, since it lies above any February date and below 1
  // March.
  for (const tRecordedTrx& t : g_paymentCalls) EXPECT_EQ(t.processingDate, 20040300);
  // The renewal blocks run to the modal date after the limit's month: 10 April.
  EXPECT_EQ(Lines(g_paymentCalls), (Calls{"PR1 1 FO/FO 1.0000 1 20040210", "PR2 1 FO/FO 1.0000 1 20040310",
                                          "PR2 1 FO/FO 1.0000 1 20040410"}))
      << Show(g_paymentCalls);
  // The processing date is changed just while renewing, and the caller's own one must be back
  // afterwards.
  EXPECT_EQ(ProcessingDate, 20050101);
  // Before a reversal the renewal flag is set while renewing.
  g_paymentCalls.clear();
  // Checks the flag from inside the write, because it is 0 again by the time RenewBeforeReversal
  // returns. The call is then passed to the recording writer, which still notes it and moves the
  // paid-to dates.
  struct tFlagWriter : tPaymentRecordingWriter {
    void WriteTransaction(const std::string& name, int policyYear, const std::string& code,
                          const std::string& reason, bool keepRider, double factor, int periods,
                          int32_t date) override {
      EXPECT_EQ(InHand().RenewalFlag, 1);
      tPaymentRecordingWriter::WriteTransaction(name, policyYear, code, reason, keepRider, factor, periods, date);
    }
  };
  // The writer is changed without a Reset, so the policy keeps the paid-to date 10 April from the
  // first part. Renewing to 1 May then starts there and gives 10 May and 10 June.
  InstallTransactionWriter(TransactionsInHand(), std::make_unique<tFlagWriter>());
  RenewBeforeReversal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                      20040501);
  EXPECT_EQ(InHand().RenewalFlag, 0);
  EXPECT_EQ(Lines(g_paymentCalls), (Calls{"PR1 1 FO/FO 1.0000 1 20040510", "PR2 1 FO/FO 1.0000 1 20040610"}))
      << Show(g_paymentCalls);
}

}  // namespace
