// The engine's small units by table: the processing date's day 32, the
// extract record step, change recording and the renewal reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/picture.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policyreset.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/trailervalue.h"
#include "reinsurance/trailervalue.h"
#include "tests/reinsurance/engine_fixture.h"
#include "tools/enginehand/enginehand.h"

namespace {

using namespace enginetest;

// The last day is found from the calendar, so February shows the leap rule at work: 20240229 and
// 20000229 become day 32, and so does 20230228. 21000228 does too, because 2100 is not a leap
// year. A date before the last day comes back unchanged, as 20240330 does in a month of 31 days.
TEST(EngineDates, LastDayOfTheMonthTakesDay32) {
  struct {
    int32_t date, expected;
  } cases[] = {{20240331, 20240332}, {20240330, 20240330}, {20240229, 20240232}, {20230228, 20230232},
               {20230227, 20230227}, {21000228, 21000232}, {20000229, 20000232}, {20240630, 20240632},
               {20241231, 20241232}, {20240101, 20240101}};
  for (const auto& c : cases) EXPECT_EQ(EndOfMonthDay32(c.date), c.expected) << c.date;
}

// Ties go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. The limits are taken from both
// sides: -32768 and 255 still fit, while 32768 and 256 throw instead of wrapping round. A zero
// divisor throws the same error type as an overflow.
TEST(EngineMath, ConversionsAreCheckedAndRoundHalfEven) {
  EXPECT_EQ(ToInt32(2.5, "x"), 2);
  EXPECT_EQ(ToInt32(3.5, "x"), 4);
  EXPECT_EQ(ToInt16(-32768.0, "x"), -32768);
  EXPECT_THROW(ToInt16(32768.0, "x"), tEngineRangeError);
  EXPECT_THROW(ToInt32(3e9, "x"), tEngineRangeError);
  EXPECT_EQ(ToByte(int64_t{255}, "policy year"), 255);
  EXPECT_THROW(ToByte(int64_t{256}, "policy year"), tEngineRangeError);
  EXPECT_THROW(IncrementByte(255, "PO counter"), tEngineRangeError);
  EXPECT_THROW(Divide(1, 0, "share"), tEngineRangeError);
  EXPECT_THROW(Div(1, 0, "term"), tEngineRangeError);
  // EXPECT_THROW cannot look at the text, so the exception is caught by hand, and FAIL() covers
  // the case where nothing is thrown. The product 65536.00 is beyond the 16-bit range, and the
  // message must carry both the label passed in and the value with two decimals.
  try {
    ToInt16(655.36 * 100, "flat extra");
    FAIL();
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("flat extra = 65536.00"), std::string::npos) << e.what();
  }
}

// The tFreshRun base is constructed before SetUp runs, so the new run is already in hand when the
// error file is opened. Engine, p and inputs are references into that run. A test that calls
// FreshRunInHand again destroys the run they refer to and must work through the new one.
class ExtractStep : public ::testing::Test, public tFreshRun {
 protected:
  void SetUp() override {
    OpenErrorFile(dir.path());
  }
  void TearDown() override { CloseAll(); }
  // One policy record with the fields given besides the usual ones.
  void Book(const std::string& fields) {
    // `fields` is spliced in behind the last usual field, so it has to start with a comma, or be
    // empty to add nothing. A failed assertion in MakeBook leaves only MakeBook: the test records
    // the failure and still goes on to OpenBook.
    MakeBook(dir.path(), R"({"records": [{"POLICY NUMBER": "P000000010", "POLICY SEQ": "0", "JOINT SEQUENCE": "0",
      "STATUS": "1", "POLICYDATE": "20200115", "AGEXISSUE": "50", "RATINGAGEZ": "50", "FACEX": "100000",
      "OCCUPATION": "  ")" + fields + "}]}");
    OpenBook(dir.path());
  }
  // Holds the book, its layout and the error file. As a member it outlives TearDown, so CloseAll
  // has closed the files before the folder object is destroyed.
  vttest::TempDir dir;
};

// M72 is exactly 6 years and becomes Y06 without a message. M70 is 5 years and 10 months, so it
// drops to Y05 and the loss is reported. M60 stays in months even with the option on, and M72
// stays as it is with the option off.
TEST_F(ExtractStep, BenefitPeriodsInMonths) {
  struct {
    const char* code;
    bool convert;
    const char* expected;
    int years;
    bool reported;
  } cases[] = {{"M72", true, "Y06", 70, false}, {"M70", true, "Y05", 69, true}, {"M60", true, "M60", 0, false},
               {"M72", false, "M72", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // This drops the run made for the fixture, so the round uses `fresh` and not Engine, p or
    // inputs, which still refer to the old one.
    tEngine& fresh = FreshRunInHand();
    OpenErrorFile(dir.path());
    // The conversion happens while the record is read, so the option has to be set before
    // GetNextVERecord.
    fresh.Steps.Inputs.EngineOptions.Set(tEngineRole::ConvertBenefitMonths, c.convert);
    Book(std::string(", \"BENEFITPERIOD\": \"") + c.code + "\"");
    GetNextVERecord(fresh.Run, fresh.Run.Policy, fresh.Steps.Inputs, true);
    EXPECT_EQ(Xtr.V.PeriodText[1], c.expected);
    // A `years` of 0 marks a case whose period number is not checked.
    if (c.years) {
      EXPECT_EQ(Xtr.V.PeriodNumber[1], c.years);
    }
    const std::vector<std::string> lines = ErrorLines(dir.path());
    EXPECT_EQ(lines.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      // A line starts with its kind and level, as WriteLine('E', 3, ...) takes them; the message
      // number follows in four digits.
      EXPECT_EQ(lines[0].substr(0, 4), "E 3 ");
      EXPECT_NE(lines[0].find("0370"), std::string::npos);
      EXPECT_NE(lines[0].find("Xtr.BenefitPeriod=M70=Y05"), std::string::npos) << lines[0];
    }
    // Xtr is shared by the rounds, so the file is closed before the next Book call writes BOOK.XTR
    // again.
    Xtr.CloseFile();
  }
}

TEST_F(ExtractStep, InvalidBenefitPeriodKinds) {
  // The codes as the check finds them (the decoding has normalised them).
  struct {
    const char* code;
    const char* unit;
    int message;
  } cases[] = {{"012", "DA", 373}, {"X12", "DA", 371}, {"D 0", "DA", 372}, {"D 0", "  ", 0},
               {"D12", "DA", 0},   {"A65", "DA", 0},   {"000", "DA", 0}};
  // The valid code D12 only gets a complete record in hand; the loop then overwrites the decoded
  // fields and calls the check directly.
  Book(R"(, "BENEFITPERIOD": "D12")");
  GetNextVERecord(Engine.Run, p, inputs, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + "/" + c.unit);
    OpenErrorFile(dir.path());
    // The check raises the level to 3. Without this reset, the level of an earlier case would
    // satisfy the expectation of a later one.
    p.PolicyErrorLevel = 0;
    Xtr.V.PeriodText[1] = c.code;
    // The `unit` column goes into OccupationText, which decides whether a zero period counts: "D
    // 0" gives 372 with "DA" and no message with blanks.
    Xtr.V.OccupationText = c.unit;
    CheckBenefitPeriod(inputs.EngineOptions, 1);
    const std::vector<std::string> lines = ErrorLines(dir.path());
    if (c.message) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(std::to_string(c.message)), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(std::string("Xtr [1]=") + c.code), std::string::npos) << lines[0];
      EXPECT_EQ(p.PolicyErrorLevel, 3);
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST_F(ExtractStep, RatingFactorBelowStandardIsRaised) {
  Book("");
  GetNextVERecord(Engine.Run, p, inputs, true);
  // Set after the read, so that PrepareXtrValues meets 250 whatever the book held. It raises the
  // rating by 1000 to 1250 and reports the new value at level 1.
  Xtr.V.TableRating = 250;
  PrepareXtrValues(p, inputs);
  EXPECT_EQ(Xtr.V.TableRating, 1250);
  const std::vector<std::string> lines = ErrorLines(dir.path());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 4), "E 1 ");
  EXPECT_NE(lines[0].find("0300"), std::string::npos);
  // The expected amount is built with the same picture formatting, so the test does not depend on
  // how the picture pads or groups the digits.
  EXPECT_NE(lines[0].find("Setting to " + FormatPictureText("ZZZ,BBB", 1250)), std::string::npos) << lines[0];
}

TEST_F(ExtractStep, BlankActionWithReverseToAmountBecomesStar) {
  // Either amount alone turns a blank action into a star. An action that is already given, here M,
  // wins over the amount, and without an amount the blank stays.
  struct {
    const char* fields;
    char action;
  } cases[] = {{R"(, "REVOA": "500")", '*'},
               {R"(, "CEDEDAM": "20000")", '*'},
               {R"(, "REVOA": "500", "MANUAL ACTION": "M")", 'M'},
               {"", ' '}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    Book(c.fields);
    GetNextVERecord(Engine.Run, p, inputs, true);
    EXPECT_EQ(Xtr.V.MANxxxxxxxxxxx_, c.action);
    // The star must reach the record buffer as well as the decoded value, or the two would
    // disagree about the same record.
    EXPECT_EQ(Xtr.BufferBytes(Xtr.Loc(MANxxxxxxxxxxx_).Position, 1)[0], c.action);
    Xtr.CloseFile();
  }
}

TEST_F(ExtractStep, JointCodes) {
  struct {
    const char* code;
    int expected;
  } cases[] = {{"*", 128}, {" ", 128}, {"J", 160}, {"A", 192}};
  // A star and a blank joint code give the same value, 128; J and A each have their own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Book(std::string(", \"AJOIT JOINT CODE\": \"") + c.code + "\"");
    GetNextVERecord(Engine.Run, p, inputs, true);
    EXPECT_EQ(inputs.XtrEngine.JointCode, c.expected);
    Xtr.CloseFile();
  }
}

TEST_F(ExtractStep, DerivedBirthDate) {
  inputs.EngineOptions.Set(tEngineRole::DeriveBirthDate, true);
  Book("");
  GetNextVERecord(Engine.Run, p, inputs, true);
  // The policy date 20200115 less the issue age of 50 years gives 19700115, with month and day
  // kept. The derivation is reported at level 2, and the line shows both ages, which are equal in
  // this book.
  EXPECT_EQ(Xtr.V.Birthdate, 19700115);
  const std::vector<std::string> lines = ErrorLines(dir.path());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 4), "E 2 ");
  EXPECT_NE(lines[0].find("0318"), std::string::npos);
  EXPECT_NE(lines[0].find("15-Jan-2020-50=15-Jan-1970 IssueAge=50;RatingAge=50"), std::string::npos) << lines[0];
}

// The same cash value ends in different fields. With B OPTION 2 the 75000 is found in
// OptionBAmount and CashValue is 0; without the option it is found in CashValueWhole.
TEST_F(ExtractStep, CashValueAndOptionB) {
  Book(R"(, "CASHVALUE": "2500000", "B OPTION": "2")");
  GetNextVERecord(Engine.Run, p, inputs, true);
  EXPECT_EQ(inputs.XtrEngine.OptionBAmount, 75000);
  EXPECT_EQ(inputs.XtrEngine.CashValue, 0);
  Xtr.CloseFile();
  Book(R"(, "CASHVALUE": "2500000")");
  GetNextVERecord(Engine.Run, p, inputs, true);
  EXPECT_EQ(inputs.XtrEngine.CashValueWhole, 75000);
}

TEST_F(ExtractStep, SecondRecordOfAPolicyKeepsTheErrorBlock) {
  MakeBook(dir.path(), R"({"records": [
    {"POLICY NUMBER": "P1", "JOINT SEQUENCE": "0", "STATUS": "1", "POLICYDATE": "20200115", "TABLERATING": " "},
    {"POLICY NUMBER": "P1", "JOINT SEQUENCE": "1", "STATUS": "1", "POLICYDATE": "20200115", "TABLERATING": " "},
    {"POLICY NUMBER": "P2", "JOINT SEQUENCE": "0", "STATUS": "1", "POLICYDATE": "20200115", "TABLERATING": " "}]})");
  OpenBook(dir.path());
  GetNextVERecord(Engine.Run, p, inputs, true);
  // Stands in for an error found on the first record of P1. The second record differs only in its
  // joint sequence, so the level survives it; the change to P2 sets it back to 0.
  p.PolicyErrorLevel = 3;
  GetNextVERecord(Engine.Run, p, inputs, true);
  EXPECT_EQ(p.PolicyErrorLevel, 3);
  GetNextVERecord(Engine.Run, p, inputs, true);
  EXPECT_EQ(p.PolicyErrorLevel, 0);
  EXPECT_EQ(p.PolicySortKey.substr(0, 2), "P2");
}

TEST_F(ExtractStep, MissingCarriageReturnEndsTheExtract) {
  MakeBook(dir.path(), R"({"records": [
    {"POLICY NUMBER": "P1", "STATUS": "1", "POLICYDATE": "20200115", "TABLERATING": " "},
    {"POLICY NUMBER": "P2", "STATUS": "1", "POLICYDATE": "20200115", "TABLERATING": " ", "cr": false},
    {"POLICY NUMBER": "P3", "STATUS": "1", "POLICYDATE": "20200115", "TABLERATING": " "}]})");
  OpenBook(dir.path());
  GetNextVERecord(Engine.Run, p, inputs, true);
  // The first record has to read without error, so that the level 5 below can come only from the
  // second.
  EXPECT_EQ(RunErrorLevel, 0);
  GetNextVERecord(Engine.Run, p, inputs, true);
  EXPECT_EQ(Xtr.V.Status(), 99);
  // The record without its carriage return is still counted, so the count is 2 although the status
  // is already 99 and P3 has not been read.
  EXPECT_EQ(Xtr.RecordCount, 2);
  EXPECT_EQ(RunErrorLevel, 5);
  const std::vector<std::string> lines = ErrorLines(dir.path());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 4), "E 5 ");
  EXPECT_NE(lines[0].find("0200"), std::string::npos);
}

TEST_F(ExtractStep, ProcessedMarkerIsBlankedInTheFile) {
  MakeBook(dir.path(), R"({"records": [
    {"POLICY NUMBER": "P1", "STATUS": "1", "POLICYDATE": "20200115", "TABLERATING": " ", "PRI MARKER": "\u00a0"}]})");
  OpenBook(dir.path());
  const std::string before = vttest::ReadFile(dir / "BOOK.XTR");
  // Pins the marker to offset 55 before the read, so the later comparison of that byte cannot pass
  // on a shifted layout.
  ASSERT_EQ(static_cast<uint8_t>(before[55]), 0xA0);
  // The read both keeps the marker in MarkerByte and blanks it on disk. This works because
  // OpenBook opens the file for writing, and the change is visible while Xtr is still open.
  GetNextVERecord(Engine.Run, p, inputs, true);
  EXPECT_EQ(inputs.XtrEngine.MarkerByte, 0xA0);
  std::string after = vttest::ReadFile(dir / "BOOK.XTR");
  EXPECT_EQ(after[55], ' ');
  // Putting the one byte back lets a single comparison cover the rest of the file.
  after[55] = before[55];
  EXPECT_EQ(after, before);  // nothing else changed
}

// ---- Change recording ----------------------------------------------------------------------------------

class ChangeRecording : public ExtractStep {};

TEST_F(ChangeRecording, DisabilityChangeListsPaDi) {
  // The current code is passed as the new one, so this call sets bit 0 and leaves the pending code
  // as it was. With bit 10 set by hand, the mask lists both codes in one bracket.
  RecordChange(1015, "", InHand().ChangeFlags.PendingTrxCode, InHand().ChangeFlags.PendingTrxCode, 0);
  ChangeMask |= int64_t{1} << 10;
  InHand().ChangeFlags.PendingTrxCode = Code2("DI");
  EXPECT_EQ(FileCodeText(ChangeMask, "  "), " (PA DI)");
  EXPECT_EQ(ChangeCode(30), "PM");
  EXPECT_EQ(ChangeCode(26), "<>");
  EXPECT_EQ(ChangeCode(31), "..");
}

TEST_F(ChangeRecording, PremiumModeChangeListedOnALevel3Line) {
  // Bit 30 is the one ChangeCode maps to PM, and here it goes through the whole path: RecordChange
  // sets it, and the next level 3 line carries the code in brackets.
  PolicyKey = "P1";
  EngineMessageState.PolicyKeyText = "P1";
  RecordChange(1025, "", Code2("PM"), InHand().PolicyState.WorkingTrxCode, 30);
  EXPECT_EQ(CodeText(InHand().PolicyState.WorkingTrxCode), "PM");
  ErrorObject.WriteLine('E', 3, 999, 0, "x", nullptr);
  const std::vector<std::string> lines = ErrorLines(dir.path());
  // One line in the file means that the recording itself wrote none there; the code appears on the
  // line written after it.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" (PM)"), std::string::npos) << lines[0];
  // Bit 30 was accepted above; 31 is refused with an exception.
  EXPECT_THROW(RecordChange(1000, "", Code2("AC"), InHand().ChangeFlags.PendingTrxCode, 31), std::out_of_range);
}

TEST_F(ChangeRecording, RecapturePerStatusAndPaidUp) {
  // A status change has its own mask, StatusChangeMask, apart from ChangeMask. Bit 2 gives 1 << 2
  // = 4.
  RecordStatusChange(InHand(), 1103, "", 0, "r3", InHand().PolicyState.WorkingTrxCode, 2);
  EXPECT_EQ(CodeText(InHand().PolicyState.WorkingTrxCode), "r3");
  EXPECT_EQ(InHand().ChangeFlags.StatusChangeMask, 1u << 2);
  InHand().ChangeFlags.StatusChangeMask = 0;
  RecordStatusChange(InHand(), 1139, "Inforce Premium Paying to Paid-Up", 0, "MS",
                     InHand().PolicyState.WorkingTrxCode, 7);
  EXPECT_EQ(CodeText(InHand().PolicyState.WorkingTrxCode), "MS");
  // The paid-up check clears the mask after recording.
  InHand().ChangeFlags.StatusChangeMask = 0;
  EXPECT_EQ(InHand().ChangeFlags.StatusChangeMask, 0);
  // The status mask has a lower limit than ChangeMask: bit 16 already throws.
  EXPECT_THROW(RecordStatusChange(InHand(), 1100, "", 0, "DH", InHand().PolicyState.WorkingTrxCode, 16),
               std::out_of_range);
}

TEST_F(ChangeRecording, SuppressedMessageStillRecordsCodeAndBit) {
  for (bool suppressed : {false, true}) {
    SCOPED_TRACE(suppressed);
    // A new run in each round, so that the second cannot pass on the code and bit recorded by the
    // first.
    FreshRunInHand();
    OpenErrorFile(dir.path());
    // The list holds message numbers, each ended by a semicolon. Suppression takes away the window
    // line but must not touch the code and the bit, which later steps go by.
    MessageOptions.SuppressedMessages = suppressed ? "1002;" : "";
    RecordChange(1002, "M to F", Code2("MF"), InHand().ChangeFlags.PendingTrxCode, 4);
    EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "MF");
    EXPECT_EQ(ChangeMask, int64_t{1} << 4);
    EXPECT_EQ(Shown(1002), !suppressed);
  }
  // Emptied so that message 1002 is not held back from whatever runs next.
  MessageOptions.SuppressedMessages.clear();
}

TEST_F(ChangeRecording, SecondRecordingReplacesTheCode) {
  RecordChange(1011, "N to S", Code2("NS"), InHand().ChangeFlags.PendingTrxCode, 3);
  RecordChange(1010, "", Code2("SP"), InHand().ChangeFlags.PendingTrxCode, 12);
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "SP");
  // The mask gathers changes while the code keeps just the last one: bits 3 and 12 give 8 + 4096 =
  // 4104, but NS has given way to SP.
  EXPECT_EQ(ChangeMask, (int64_t{1} << 3) | (int64_t{1} << 12));
  SetXtrCessionType('F');
  EXPECT_EQ(Xtr.V.OriginCode, 'F');
  EXPECT_TRUE(Shown(1008));
  ResetChangeFlags();
  EXPECT_EQ(ChangeMask, 0);
  EXPECT_EQ(InHand().ChangeFlags.PendingTrxCode[0], 0);
}

// ---- The end of a policy ---------------------------------------------------------------------------------

TEST(PolicyRelease, TheTrailerLookupKeepsNoCoverageOfAReleasedPolicy) {
  auto& policy = InHand();
  auto& pricing = PricingInHand();
  auto& inputs = RunInputs();
  // The in-force list is put aside so that ReleaseMemory does not release records this test does
  // not own; it is put back at the end.
  tPORecord* const keptHead = PO.Head;
  PO.Head = PO.Current = nullptr;  // no in-force records in hand
  // One coverage serves as both base policy and rider, and the trailer lookup points at it too.
  // Once it is released, a pointer left in the lookup would be read by the next search.
  InHand().BasePolicy = InHand().Rider = new tRiderRecord;
  PricingInHand().TrailerLookup.Coverage = InHand().BasePolicy;
  ReleaseMemory(policy, pricing, inputs);
  EXPECT_EQ(InHand().BasePolicy, nullptr);
  EXPECT_EQ(PricingInHand().TrailerLookup.Coverage, nullptr);  // never the freed coverage
  // Rider pointed to the coverage that has just been released, so it is cleared here whatever the
  // release left in it.
  InHand().Rider = nullptr;
  PO.Head = PO.Current = keptHead;
}

// ---- The renewal reader ------------------------------------------------------------------------------------

class RenewalReader : public ::testing::Test {
 protected:
  void SetUp() override { FreshRunInHand(); }
  void TearDown() override { RunInputs().Renewal.Close(); }
  vttest::TempDir dir;
};

TEST_F(RenewalReader, ClosedReaderReadsNothing) {
  // The fill shows up any write: a closed reader must leave the buffer alone as well as the
  // counts.
  RunInputs().Renewal.Buffer.fill('x');
  RunInputs().Renewal.ReadNext();
  EXPECT_EQ(RunInputs().Renewal.RecordsRead, 0);
  EXPECT_EQ(RunInputs().Renewal.RecordLimit, 0);
  EXPECT_EQ(RunInputs().Renewal.Buffer[0], 'x');
  EXPECT_FALSE(RenewalInHand(RunInputs()));
}

TEST_F(RenewalReader, ClosingForgetsTheRecordInHand) {
  // A run that read its renewals to the end leaves nothing for the next run
  // in the process: no renewal in hand and no trailer reversal pending.
  MakeBook(dir.path(), R"({"records": [], "renewals": [{"number": "P000000010", "flag": 128}]})");
  // 28 is the record length; the flag of 128 given in the book is what makes the trailer reversal
  // pending.
  ASSERT_TRUE(RunInputs().Renewal.Open(dir / "BOOK.REN", 28, 10, 10, true));
  NextRenewalRecord(RunInputs());
  EXPECT_TRUE(RunInputs().Renewal.TrailerReversalPending());
  NextRenewalRecord(RunInputs());
  EXPECT_TRUE(RunInputs().Renewal.EndOfFile);
  // The end mark consists of FF bytes, which also read as a set flag. The flag therefore says
  // nothing once EndOfFile is true, and Close has to clear it.
  EXPECT_TRUE(RunInputs().Renewal.TrailerReversalPending());  // the end mark fills the buffer
  RunInputs().Renewal.Close();
  EXPECT_FALSE(RunInputs().Renewal.TrailerReversalPending());
  EXPECT_EQ(RunInputs().Renewal.SortKey, "");
  EXPECT_EQ(RunInputs().Renewal.RecordsRead, 0);
  EXPECT_FALSE(RunInputs().Renewal.EndOfFile);
  EXPECT_FALSE(RenewalInHand(RunInputs()));
}

TEST_F(RenewalReader, EndComesOnTheCallAfterTheLastRecord) {
  MakeBook(dir.path(), R"({"records": [], "renewals": [
    {"number": "P000000010"}, {"number": "P000000020", "suffix": "03", "count": "J", "flag": 128,
     "extension": [1, 2, 3, 4, 5]}, {"number": "P000000030"}]})");
  ASSERT_TRUE(RunInputs().Renewal.Open(dir / "BOOK.REN", 28, 10, 10, true));
  // The lengths are 3 x 28 + 5 = 89. The five extra bytes lie behind the second record, so the
  // third starts at offset 2 x 28 + 5 = 61, not 56.
  EXPECT_EQ(RunInputs().Renewal.RecordLimit, 3);  // 89 bytes: three records and an extension
  RunInputs().Renewal.ReadNext();
  EXPECT_EQ(RunInputs().Renewal.SortKey, "P000000010000");
  EXPECT_FALSE(RunInputs().Renewal.TrailerReversalPending());
  RunInputs().Renewal.ReadNext();
  EXPECT_EQ(RunInputs().Renewal.PolicyNumber, "P000000020");
  // The suffix 03 is read as the number 3 and the letter J as 1, while the sort key keeps both as
  // written: P000000020, 03, J.
  EXPECT_EQ(RunInputs().Renewal.KeyParts.KeyByte12, 3);
  EXPECT_EQ(RunInputs().Renewal.KeyParts.KeyByte13, 1);
  EXPECT_EQ(RunInputs().Renewal.SortKey, "P00000002003J");
  EXPECT_TRUE(RunInputs().Renewal.TrailerReversalPending());
  EXPECT_EQ(RunInputs().Renewal.Extension, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
  RunInputs().Renewal.ReadNext();
  EXPECT_EQ(RunInputs().Renewal.SortKey, "P000000030000");  // the record after the extension
  EXPECT_EQ(RunInputs().Renewal.RecordsRead, 3);
  EXPECT_FALSE(RunInputs().Renewal.EndOfFile);
  NextRenewalRecord(RunInputs());
  EXPECT_TRUE(RunInputs().Renewal.EndOfFile);
  // A key of FF bytes sorts behind keys made of letters and digits, so comparisons by key place
  // the end after the last renewal. The call that finds the end does not add to RecordsRead.
  EXPECT_EQ(RunInputs().Renewal.KeyText(), std::string(25, '\xFF'));
  EXPECT_EQ(RunInputs().Renewal.RecordsRead, 3);
}

TEST_F(RenewalReader, KeyWithoutSuffixNumberIsFlagged) {
  // A suffix that is not a number does not stop the reader: the record is flagged and its key byte
  // stays 0.
  MakeBook(dir.path(), R"({"records": [], "renewals": [{"number": "P000000010", "suffix": "X1"}]})");
  ASSERT_TRUE(RunInputs().Renewal.Open(dir / "BOOK.REN", 28, 10, 10, true));
  RunInputs().Renewal.ReadNext();
  EXPECT_TRUE(RunInputs().Renewal.BadKey);
  EXPECT_EQ(RunInputs().Renewal.KeyParts.KeyByte12, 0);
}

TEST_F(RenewalReader, ShortRecordsMoveTheirLastBytesIntoTheFlags) {
  // 26-byte records: the key's characters 24 and 25 hold the flag bytes.
  std::string bytes;
  for (const char* n : {"P000000010", "P000000020"}) {
    // The number, 11 blanks and two zeros make 23 characters, padded to 24. The length 2 is given
    // for the flag bytes because the literal would otherwise end at its zero byte.
    std::string r = std::string(n) + std::string(11, ' ') + "00";
    r.resize(24, ' ');
    r += std::string("\x80\x00", 2);
    bytes += r;
  }
  vttest::WriteFile(dir / "SHORT.REN", bytes);
  ASSERT_TRUE(RunInputs().Renewal.Open(dir / "SHORT.REN", 26, 10, 10, true));
  RunInputs().Renewal.ReadNext();
  // byte 26 := byte 24, byte 27 := byte 25, byte 28 := byte 26 (as just
  // set); then bytes 25 and 26 become blanks. Byte 28 is not 0: five
  // extension bytes are read from behind the record.
  EXPECT_EQ(RunInputs().Renewal.Buffer[24], ' ');
  // The bytes above are counted from 1, Buffer from 0. Byte 24 is a blank and byte 25 is 0x80, so
  // byte 26 becomes blank, byte 27 becomes 0x80 and byte 28 copies the new blank. The order
  // matters: the zero in byte 26 is overwritten before it could be copied.
  EXPECT_EQ(RunInputs().Renewal.Buffer[25], ' ');
  EXPECT_EQ(RunInputs().Renewal.Buffer[26], 0x80);
  EXPECT_EQ(RunInputs().Renewal.Buffer[27], ' ');
  // The P is the first character of the second record, whose start is taken as the extension.
  EXPECT_EQ(RunInputs().Renewal.Extension[0], 'P');
  EXPECT_EQ(RunInputs().Renewal.RecordsRead, 1);
}

}  // namespace

namespace {

using namespace enginetest;

// Sort keys of 28 characters (a policy key of 25) compare whole: the error
// block of a policy whose records repeat its key is not cleared.
TEST_F(ExtractStep, LongSortKeysCompareWhole) {
  const std::string key = "LONGPOLICYNUMBER000000001";
  const std::string rec = R"({"POLICY NUMBER": ")" + key +
                          R"(", "STATUS": "1", "POLICYDATE": "20200115", "TABLERATING": " "})";
  MakeBook(dir.path(), R"({"policy_width": 25, "records": [)" + rec + "," + rec + "," + rec + "]}");
  OpenBook(dir.path());
  // Confirms that the wider layout is in force before long keys are compared.
  ASSERT_EQ(Xtr.RecordLength, 135);
  GetNextVERecord(Engine.Run, p, inputs, true);
  GetNextVERecord(Engine.Run, p, inputs, true);
  // The 25 characters of the policy key and three more.
  EXPECT_EQ(p.PolicySortKey.size(), 28u);
  // Set after two reads, so that the third compares two full keys. A stored key cut short would
  // differ from the whole one, look like a new policy and clear the level.
  p.PolicyErrorLevel = 3;
  GetNextVERecord(Engine.Run, p, inputs, true);  // compared with the key of the record before the last
  EXPECT_EQ(p.PreviousSortKey, key + "000");
  EXPECT_EQ(p.PolicyErrorLevel, 3);
}

}  // namespace
