// The per-change record updates on a policy held in the in-force lists of
// real PO, RI and RE files: the values of the PO, RI and RE records before
// and after each update, the messages it gives, the transactions it writes
// (recorded by a stand-in transaction writer) and the records read back
// from the files once the policy is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/policydates.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extractlayout.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/recordupdatesteps.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"
#include "tools/enginehand/enginehand.h"

namespace {

// The policy number the helpers below build and read records under. SetUp does not reset it, so
// after a table test in the same process the next test runs under the number its last case left;
// tests therefore use this variable and not the literal.
std::string g_ruPolicy = "POL0000136";

// One line of text per transaction, in the order written, so a test can compare the whole sequence
// at once. SetUp and NextCase empty it.
std::vector<std::string> g_ruCalls;

// Records every transaction instead of writing it.
class tRuRecordingWriter : public tTransactionWriter {
 public:
  // Puts the arguments into one line that expectations quote in full: "PBC1 10 BA/NB one f=1.0 n=1
  // 20200101" is the name, policy year, code/reason, keepRider ("one" when true, "all" when
  // false), factor, periods and date. The cession in hand is left as it was, so a routine that
  // steps by the paid-to date sees no progress under this writer.
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool keepRider, double factor, int periods, int32_t date) override {
    // One decimal is enough for the factors expected here, such as 1.0, 0.0 and -1.0; a finer
    // difference between two factors would not show in the recorded line.
    char f[16];
    std::snprintf(f, sizeof f, "%.1f", factor);
    g_ruCalls.push_back(name + " " + std::to_string(policyYear) + " " + code + "/" + reason + (keepRider ? " one" : " all") +
                      " f=" + f + " n=" + std::to_string(periods) + " " + std::to_string(date));
  }
  // The rider and cession numbers are not arguments: they are taken from RE.Working at the time of
  // the call. The line thus also proves which cession the routine had loaded when it wrote. The
  // three switches appear as words only when set, so "first X2" means x3 was false.
  void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                              bool first, bool x2, bool x3) override {
    g_ruCalls.push_back("single " + std::to_string(policyYear) + " " + code + "/" + reason + " " +
                      std::to_string(amount) + " rider " + std::to_string(RE.Working.Values.Key.RiderNumber) +
                      " cession " + std::to_string(RE.Working.Values.Key.CessionNumber) + (first ? " first" : "") +
                      (x2 ? " X2" : "") + (x3 ? " X3" : ""));
  }
};

// Also moves the cession in hand to the transaction's date, as the real
// writer does once the transaction is written.
class tRuMovingWriter : public tRuRecordingWriter {
 public:
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool keepRider, double factor, int periods, int32_t date) override {
    // The line is recorded before the date moves, so anything a derived writer reads between the
    // two steps still sees the old paid-to date.
    tRuRecordingWriter::WriteTransaction(name, policyYear, code, reason, keepRider, factor, periods, date);
    // Only the working copy of the cession moves. A routine that pays up to a target date reads
    // its next starting point from there, so tests with more than one step to write need this
    // writer and not the plain recorder.
    REPaidToDate(RE.Working.Values) = date;
  }
};

// Tags announced through ProcedureNameHook, in order. They are kept as strings of their own
// because the hook is handed only a view of the text.
std::vector<std::string> g_ruTags;

// Fixture that builds a policy in the in-force lists and takes it through an update. A test calls
// Insured for a PO record, Coverage straight after it for that insured's coverages and cessions,
// then CursorsOnFirst to load the first of each, then the update under test. WriteAll puts the
// changed records into the files and releases the lists, after which the Read helpers fetch them
// again. The records, cursors and extract values are globals, so SetUp, NextCase and TearDown must
// clear what an earlier test or case left in them.
class RecordUpdates : public basefile::BaseFileTest {
 protected:
  void SetUp() override {
    BaseFileTest::SetUp();
    // The order matters: the run is made fresh and the files are opened before values are put into
    // the extract and working records below, so that nothing left from an earlier test is carried
    // into this one.
    enginetest::FreshRunInHand();
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    enginetest::OpenErrorFile(root);
    ConnectStatusServices();
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};
    Xtr.V.PolicyKey = g_ruPolicy;
    Xtr.V.StatusRecord[0] = 1;
    PO.Working = tPORecord{};
    RI.Working = tRINode{};
    RE.Working = tRENode{};
    ResetAssembly(SelectionInHand());
    ResetInsuredUpdateValues(TransactionsInHand());
    // The state takes ownership of the writer. Tests that need a moving writer install another one
    // over it before calling the update.
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<tRuRecordingWriter>());
    PricingInHand().ModeLetterSource = [] { return 'A'; };
    TransactionsInHand().NewBenefitAllocation = nullptr;
    InHand().BasePolicy = InHand().Rider = nullptr;
    g_ruCalls.clear();
    g_ruTags.clear();
    ProgramInfo.RunFlags = kRunTestMode;
    // The view is copied into a string at once, so the list stays valid after the announcing
    // routine returns.
    ProcedureNameHook = [](std::string_view tag) { g_ruTags.emplace_back(tag); };
  }
  void TearDown() override {
    ProcedureNameHook = nullptr;
    InstallTransactionWriter(TransactionsInHand(), nullptr);
    PricingInHand().ModeLetterSource = nullptr;
    TransactionsInHand().NewBenefitAllocation = nullptr;
    // The coverage list is reclaimed while BasePolicy still points at its head; clearing the
    // pointers first would lose the nodes that Coverage and the tests make with new.
    ReclaimRiderList();
    InHand().BasePolicy = InHand().Rider = nullptr;
    enginetest::CloseInforceFiles();
    PH.CloseFile();
    AllocationInHand().OriginalRE.Clear(InHand());
    enginetest::CloseAll();
    BaseFileTest::TearDown();
  }

  // The next case of a table: a policy of its own, the lists, the
  // policy's state and the messages of the case before gone.
  void NextCase() {
    // Static, so the count goes on across tests in one process and a case never meets records an
    // earlier one wrote under the same number. The first case gets POL1000001, ten characters like
    // the starting number.
    static int number = 0;
    g_ruPolicy = "POL" + std::to_string(1000000 + ++number);
    Xtr.V.PolicyKey = g_ruPolicy;
    ReclaimRiderList();
    InHand().BasePolicy = InHand().Rider = nullptr;
    // RI and RE cursors point into the coverages and cessions that hang from the PO records, so
    // once those are reclaimed the heads and currents must be set to null as well, further down.
    PO.ReclaimMemory(PO.Head);
    PO.Working = tPORecord{};
    RI.Working = tRINode{};
    RE.Working = tRENode{};
    RI.Head = RI.Current = nullptr;
    RE.Head = RE.Current = nullptr;
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().ChangeFlags = tChangeFlags{};
    ChangeMask = 0;
    InHand().PolicyState = tPolicyState{};
    InHand().TrxSwitches.fill(0);
    ResetAssembly(SelectionInHand());
    ResetInsuredUpdateValues(TransactionsInHand());
    // The error file is closed, removed and opened again so that Count and Errors see the messages
    // of this case alone. Without this a message expected once would be counted again in the next
    // row.
    ErrorObject.Close();
    std::remove((root + "t$TEST.ERR").c_str());
    enginetest::OpenErrorFile(root);
    g_ruCalls.clear();
    g_ruTags.clear();
  }
  // True when the routine announced `tag`.
  static bool Traced(const std::string& tag) {
    // The whole tag must match, including its "CH " prefix; a part of a tag does not count.
    for (const std::string& t : g_ruTags)
      if (t == tag) return true;
    return false;
  }
  static tKeySuffix Parts(uint8_t insured) {
    // The insured is told apart by KeyByte13 alone; the rest of the suffix keeps its default, so
    // two calls with the same number give the same key.
    tKeySuffix s;
    s.KeyByte13 = insured;
    return s;
  }
  // A PO record for insured `insured` (0 the first), made in the list.
  tPORecord* Insured(uint8_t insured, int32_t policyDate, uint8_t issueAge, int8_t ysu, uint16_t riderMask = 0) {
    // Makes the record current in the PO list, fills the working values and encodes them back into
    // it. The pointer returned belongs to the list and is good only until WriteAll or NextCase
    // releases it.
    PO.FindOrReadRecord(g_ruPolicy, Parts(insured), false);
    tPODecodedValues& v = PO.Working.Values;
    v.Key.PolicyNumber = g_ruPolicy;
    v.Key.KeySuffix = Parts(insured);
    v.Status[0] = 1;
    v.Date1 = policyDate;
    POIssueDate(v) = policyDate;
    // Dates are numbers of the form yyyymmdd, so taking off the age times 10000 moves the year
    // only: 20100101 less 45 * 10000 is 19650101.
    POBirthDate(v) = policyDate - issueAge * 10000;
    POIssueAge(v) = issueAge;
    POYearsSinceUW(v) = ysu;
    SetPORiderMask(v, riderMask);
    v.SexCode = 'M';
    v.ClassLetter = 'A';
    // The last name carries the insured's number, so a message about the second insured can be
    // recognised by "SMITH1, ANN".
    v.Name = {"ANN", "", "SMITH" + std::to_string(insured), ""};
    PO.EncodeRecord(*PO.Current);
    // Cleared after encoding so that the updates treat the insured as already in force. A test
    // about a new insured sets it back to 1 itself.
    PO.Current->New = 0;
    return PO.Current;
  }
  // A coverage of the PO record in hand with one cession per amount, each
  // paid to `paidTo`; a coverage node for it ends the coverage list.
  tRINode* Coverage(uint8_t rider, int32_t face, const std::vector<int32_t>& ceded, int32_t paidTo,
                    uint8_t ratingAge = 40, bool node = true) {
    // The key and the start date come from the PO record in hand, so the call must follow Insured
    // for the same insured, before another PO record is loaded.
    const tPODecodedValues& po = PO.Working.Values;
    RI.FindOrReadRecord(g_ruPolicy, po.Key.KeySuffix, rider, true);
    tRIDecodedValues& v = RI.Working.Values;
    v.Status[0] = 1;
    RIFace(v) = face;
    RIRatingAge(v) = ratingAge;
    RIStartDate(v) = po.Date1;
    // Rider 2 gets plan "RIDER2", rider 0 gets "BASE". Tests that make a plan file must list these
    // same names.
    SetRIPlanCode(v, rider == 0 ? "BASE" : "RIDER" + std::to_string(rider));
    // The count must agree with the cessions made in the loop below; an empty list gives a
    // coverage with count 0 and no cession records.
    RICessionCount(v) = static_cast<uint8_t>(ceded.size());
    RI.EncodeRecord();
    // Cessions are numbered from 1 and the number also makes the company code: amounts {60000,
    // 40000} become cession 1 of R1 and cession 2 of R2.
    uint8_t n = 1;
    for (int32_t amount : ceded) {
      RE.FindOrReadRecord(g_ruPolicy, po.Key.KeySuffix, rider, n, true);
      tREDecodedValues& c = RE.Working.Values;
      c.Status[0] = 1;
      c.RatioSwitch = 0;
      c.CededAmount = amount;
      c.CedingCompanyCode = "R" + std::to_string(n);
      REPaidToDate(c) = paidTo;
      REStartDate(c) = po.Date1;
      RE.EncodeRecord(true);
      ++n;
    }
    // The coverage list in InHand() is separate from the RI records in the PO record. With node
    // false only the RI record exists, which is how a test gets a coverage record that has no
    // coverage.
    if (node) {
      auto* r = new tRiderRecord;
      r->RiderNumber = rider;
      r->PlanCode = PadRight(TrimBlanks(RIPlanCode(v)), 10);
      r->Face = face;
      r->KeyParts = po.Key.KeySuffix;
      r->InsuredNumber = po.Key.KeySuffix.KeyByte13;
      r->InExtract = 1;
      r->Plan.Bytes[kPHImageAgeBasis] = 'L';
      // The first node made becomes BasePolicy, so the base coverage of the first insured has to
      // be built before its riders. Later nodes go to the end, including those of a second
      // insured, whose base coverage adds another node with rider number 0.
      if (!InHand().BasePolicy) {
        InHand().BasePolicy = r;
      } else {
        tRiderRecord* last = InHand().BasePolicy;
        while (last->Next) last = last->Next;
        last->Next = r;
      }
    }
    // The coverage is looked up in the insured's own list and not taken from the RI cursor; null
    // comes back if the rider number is not there.
    for (tRINode* c = PO.Current->Coverages; c; c = c->Next)
      if (c->Values.Key.RiderNumber == rider) return c;
    return nullptr;
  }
  // The cursors as the change driver leaves them: the first insured, its
  // first coverage and first cession, loaded; Rider the base coverage.
  void CursorsOnFirst() {
    // Building leaves the cursors on the last record made, so each level is set again from the one
    // above: the insured, then its coverages, then the cessions of the first coverage. The insured
    // must have at least one coverage; a first coverage without cessions leaves RE.Current null
    // and nothing is loaded for it.
    PO.FirstPointer();
    RI.Head = RI.Current = PO.Head->Coverages;
    RI.LoadCurrent();
    RE.Head = RE.Current = RI.Current->Cessions;
    if (RE.Current) RE.LoadRecord(RE.Current);
    InHand().Rider = InHand().BasePolicy;
    int32_t year = 0, month = 0, day = 0;
    // The policy state keeps the date whole and in parts, and both must agree: 20150301 is stored
    // with year 2015, month 3 and day 1.
    SplitDate(POPolicyDate(PO.Working.Values), year, month, day);
    InHand().PolicyState.PolicyDay = day;
    InHand().PolicyState.PolicyMonth = month;
    InHand().PolicyState.PolicyDateYear = year;
    InHand().PolicyState.PolicyDate = POPolicyDate(PO.Working.Values);
  }
  // Every changed record written, the lists released.
  void WriteAll() {
    // Writing starts at the head whatever record the update left current. Pointers and references
    // to list nodes must not be used after this returns. If the write fails, the assertion leaves
    // only this helper, so the lists are not released and the calling test goes on.
    PO.Current = PO.Head;
    ASSERT_TRUE(PO.WriteChanged(false, true));
    PO.ReclaimMemory(PO.Head);
  }
  // A cession read back from the RE file.
  tREDecodedValues ReadCession(uint8_t insured, uint8_t rider, uint8_t cession) {
    // The record is decoded into a node of its own, so the values come from the file and not from
    // a list. A failed read is reported but does not stop the test; the values returned are then
    // those of the node as it stands.
    tRENode target;
    EXPECT_TRUE(RE.FindReadAndDecodeRecord(g_ruPolicy, Parts(insured), target, rider, cession));
    return target.Values;
  }
  tRIDecodedValues ReadCoverage(uint8_t insured, uint8_t rider) {
    tRINode target;
    EXPECT_TRUE(RI.FindReadAndDecodeRecordInto(g_ruPolicy, Parts(insured), target, rider));
    return target.Values;
  }
  tPODecodedValues ReadInsured(uint8_t insured) {
    tPORecord target;
    EXPECT_TRUE(PO.FindReadAndDecodeRecordInto(g_ruPolicy, Parts(insured), target));
    return target.Values;
  }
  // Counts the lines that hold the message number as four digits, so 740 is searched as "0740".
  // The digits may stand anywhere in the line, and a line counts once however often they occur.
  int Count(int number) {
    int n = 0;
    for (const std::string& l : enginetest::ErrorLines(root)) {
      char text[8];
      std::snprintf(text, sizeof text, "%04d", number);
      if (l.find(text) != std::string::npos) ++n;
    }
    return n;
  }
  // Gives the messages as one text, used both to search for wording and to show what was reported
  // when an expectation fails.
  std::string Errors() {
    std::string all;
    for (const std::string& l : enginetest::ErrorLines(root)) all += l + "\n";
    return all;
  }
};

// ---- Ages ------------------------------------------------------------------------------------

TEST_F(RecordUpdates, UpdateAgeRepairsYearsSinceUnderwritingAboveTheAge) {
  // The record starts with issue age 45 in each row. In the first, 30 is below 35, so the
  // extract's age is taken and the years go to 0. In the other two the age stays as it was: the 45
  // in the second row is the record's own and not 40 + 5, as the third shows, where adding would
  // give 70.
  struct Case {
    uint8_t xtrAge;
    int8_t ysu;
    int expectedAge, expectedYSU, messages, level;
  } cases[] = {
      {30, 35, 30, 0, 1, 3},  // the age below the years since underwriting: 740 at level 3
      {40, 5, 45, 5, 0, 0},   // nothing to repair
      {35, 35, 45, 35, 0, 0}, // equal is not below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xtrAge) + "/" + std::to_string(c.ysu));
    NextCase();
    Insured(0, 20100101, 45, c.ysu);
    Coverage(0, 100000, {60000}, 20240101, 44);
    CursorsOnFirst();
    Xtr.V.IssueAge = c.xtrAge;
    // The rating age goes from 44 to 52 in each row, so it does not depend on whether the issue
    // age needed repair.
    Xtr.V.RatingAge = 52;
    UpdateAge(InHand(), SelectionInHand());
    EXPECT_EQ(POIssueAge(PO.Working.Values), c.expectedAge);
    EXPECT_EQ(POYearsSinceUW(PO.Working.Values), c.expectedYSU);
    // The working values and the list node are checked separately, because a change made only to
    // the working copy would be lost when the records are written.
    EXPECT_EQ(POIssueAge(PO.Head->Values), c.expectedAge);
    EXPECT_EQ(Count(740), c.messages) << Errors();
    EXPECT_EQ(InHand().PolicyErrorLevel, c.level);
    EXPECT_EQ(InHand().PolicyState.MorePremiumPieces, 1);
    EXPECT_EQ(RIRatingAge(PO.Head->Coverages->Values), 52);
    EXPECT_TRUE(Traced("CH UpdateAge"));
    if (c.messages) {
      const std::string errors = Errors();
      EXPECT_NE(errors.find(" PO.ActualIssueAge= 45 PO.ysu= 35 Xtr.Age= 30"), std::string::npos) << errors;
    }
    // The records as written read back the same.
    WriteAll();
    // Byte43, YearOffset and ByteA are the stored members behind the issue age, the years since
    // underwriting and the rating age checked above through their accessors.
    EXPECT_EQ(ReadInsured(0).Byte43, c.expectedAge);
    EXPECT_EQ(ReadInsured(0).YearOffset, c.expectedYSU);
    EXPECT_EQ(ReadCoverage(0, 0).ByteA, 52);
  }
}

TEST_F(RecordUpdates, ActualIssueAgeKeepsItsTraceTagAndSavesTheExtractFirst) {
  // Both insureds have an extract of their own with a different age, 45 to 47 and 50 to 52, so
  // message 740 is due twice. The extract in hand holds 33, a value that must reach neither
  // record.
  tPORecord* first = Insured(0, 20100101, 45, 0);
  Coverage(0, 100000, {60000}, 20240101);
  tPORecord* second = Insured(1, 20100101, 50, 0);
  InsuredExtract(SelectionInHand(), first).Present = true;
  InsuredExtract(SelectionInHand(), first).IssueAge = 47;
  InsuredExtract(SelectionInHand(), second).Present = true;
  InsuredExtract(SelectionInHand(), second).IssueAge = 52;
  // The cursors on the second insured, with no coverage in hand.
  CursorsOnFirst();
  // The routine is started from a position it would not reach by itself: second insured loaded, no
  // coverage. A walk over the insureds that failed to put the cursors back would show in the
  // checks below.
  PO.Current = second;
  PO.LoadCurrent();
  RI.Head = RI.Current = nullptr;
  Xtr.V.IssueAge = 33;
  UpdateActuallIssueAge(InHand(), TransactionsInHand(), SelectionInHand(), RunInputs());
  EXPECT_TRUE(Traced("CH UpdateActuallIssueAge"));
  // Every insured takes its extract's age ...
  EXPECT_EQ(POIssueAge(first->Values), 47);
  EXPECT_EQ(POIssueAge(second->Values), 52);
  EXPECT_EQ(Count(740), 2) << Errors();
  // ... and the cursors and extract values are back as they were.
  EXPECT_EQ(PO.Current, second);
  // The cursor is back on the second insured, but its working values are the updated ones;
  // restoring the old copy would give 50 here.
  EXPECT_EQ(POIssueAge(PO.Working.Values), 52);
  EXPECT_EQ(RI.Head, nullptr);
  EXPECT_EQ(RI.Current, nullptr);
  EXPECT_EQ(Xtr.V.IssueAge, 33);
  EXPECT_EQ(Xtr.V.PolicyKey, g_ruPolicy);
  PO.FirstPointer();
  WriteAll();
  EXPECT_EQ(ReadInsured(0).Byte43, 47);
  EXPECT_EQ(ReadInsured(1).Byte43, 52);
}

TEST_F(RecordUpdates, ActualIssueAgesOfEveryInsuredTakeTheExtractsAtLevelTwo) {
  // The first insured differs (45 against 46) and the second agrees (50 and 50), so one message is
  // expected. Its years since underwriting, 2, are below the age, and the message stands at level
  // 2 where the repair in UpdateAge gives 3.
  tPORecord* first = Insured(0, 20100101, 45, 2);
  Coverage(0, 100000, {60000}, 20240101);
  tPORecord* second = Insured(1, 20100101, 50, 0);
  InsuredExtract(SelectionInHand(), first) = {};
  InsuredExtract(SelectionInHand(), first).Present = true;
  InsuredExtract(SelectionInHand(), first).IssueAge = 46;
  InsuredExtract(SelectionInHand(), second).Present = true;
  InsuredExtract(SelectionInHand(), second).IssueAge = 50;
  CursorsOnFirst();
  ApplyActualIssueAges(InHand(), SelectionInHand());
  EXPECT_EQ(POIssueAge(PO.Working.Values), 46);
  EXPECT_EQ(POIssueAge(first->Values), 46);
  EXPECT_EQ(POIssueAge(second->Values), 50);
  EXPECT_EQ(Count(740), 1) << Errors();
  EXPECT_NE(Errors().find(" PO.ActualIssueAge= 45 PO.ysu=  2 Xtr.ActualIssueAge= 46"), std::string::npos)
      << Errors();
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

TEST_F(RecordUpdates, RatingAgesOfAJointInsuredChangeOnlyItsRecords) {
  tPORecord* first = Insured(0, 20100101, 45, 0);
  Coverage(0, 100000, {60000}, 20240101, 45);
  tPORecord* second = Insured(1, 20100101, 50, 0);
  Coverage(0, 80000, {40000}, 20240101, 50);
  Coverage(3, 20000, {10000}, 20240101, 52);
  Coverage(4, 20000, {10000}, 20240101, 53);
  InsuredExtract(SelectionInHand(), first).Present = true;
  InsuredExtract(SelectionInHand(), first).IssueAge = 60;  // the first insured's ages are UpdateAge's
  InsuredExtract(SelectionInHand(), first).RatingAge = 60;
  // Three of the second insured's four values differ: the issue age 50 becomes 51 and the rating
  // ages 50 and 52 become 53. Rider 4 already has 53 and gives no note, which makes the count of
  // 1080 three and not four.
  InsuredExtract(SelectionInHand(), second).Present = true;
  InsuredExtract(SelectionInHand(), second).IssueAge = 51;
  InsuredExtract(SelectionInHand(), second).RatingAge = 53;
  CursorsOnFirst();
  UpdateRatingAges(InHand(), SelectionInHand());
  EXPECT_EQ(POIssueAge(first->Values), 45);
  EXPECT_EQ(RIRatingAge(first->Coverages->Values), 45);
  EXPECT_EQ(POIssueAge(second->Values), 51);
  std::vector<int> ratingAges;
  for (tRINode* c = second->Coverages; c; c = c->Next) ratingAges.push_back(RIRatingAge(c->Values));
  EXPECT_EQ(ratingAges, (std::vector<int>{53, 53, 53}));
  // One note for the PO record, one per coverage that differed.
  EXPECT_EQ(Count(1080), 3) << Errors();
  const std::string errors = Errors();
  EXPECT_NE(errors.find("SMITH1, ANN from 50 to 51"), std::string::npos) << errors;
  EXPECT_NE(errors.find("SMITH1, ANN RatingAge SMITH1, ANN from 50 to 53"), std::string::npos) << errors;
  EXPECT_EQ(InHand().PolicyState.InforceFieldsChanged, 1);
  // The update walks to the second insured but must leave the first one current, as the caller had
  // it.
  EXPECT_EQ(PO.Current, PO.Head);
  WriteAll();
  EXPECT_EQ(ReadInsured(1).Byte43, 51);
  EXPECT_EQ(ReadCoverage(1, 0).ByteA, 53);
  EXPECT_EQ(ReadCoverage(1, 3).ByteA, 53);
  EXPECT_EQ(ReadCoverage(0, 0).ByteA, 45);
}

// ---- Insured fields -----------------------------------------------------------------------------

TEST_F(RecordUpdates, InsuredFieldsTakeTheExtractsValues) {
  tPORecord* first = Insured(0, 20100101, 45, 0);
  Coverage(0, 100000, {60000}, 20240101);
  Coverage(2, 30000, {15000}, 20240101);
  tPORecord* second = Insured(1, 20100101, 50, 0);
  Coverage(0, 80000, {40000}, 20240101);
  // First insured: the extract in hand; second: its noted values.
  Xtr.V.SEX = 'F';
  Xtr.V.CL = 'S';
  Xtr.V.Birthdate = 19650101;
  Xtr.V.IssueAge = 45;
  Xtr.V.InsuredName.FirstName = "ANNE";
  Xtr.V.InsuredName.LastName = "JONES";
  SelectionInHand().SelectionExtract.Residence = "NY";
  const tPORecord* savedCurrent = PO.Current;
  // NoteInsuredUpdateValues reads the extract in hand, so that is filled with the second insured's
  // values for the call and then with the first insured's again. If the second filling were left
  // out, the updates would give the first insured the class and residence of the other.
  PO.Current = second;
  Xtr.V.SEX = 'M';
  Xtr.V.CL = 'Q';
  Xtr.V.InsuredName.LastName = "SMITH1";
  Xtr.V.InsuredName.FirstName = "ANN";
  SelectionInHand().SelectionExtract.Residence = "ON";
  NoteInsuredUpdateValues(TransactionsInHand(), SelectionInHand(), *second);
  InsuredExtract(SelectionInHand(), second).Present = true;
  // The birth date of a further insured is taken from its insured extract, not from the noted
  // values, so it is set separately.
  InsuredExtract(SelectionInHand(), second).BirthDate = 19590202;
  PO.Current = const_cast<tPORecord*>(savedCurrent);
  Xtr.V.SEX = 'F';
  Xtr.V.CL = 'S';
  Xtr.V.InsuredName.FirstName = "ANNE";
  Xtr.V.InsuredName.LastName = "JONES";
  SelectionInHand().SelectionExtract.Residence = "NY";
  CursorsOnFirst();

  UpdateSexCodes(TransactionsInHand(), SelectionInHand());
  UpdateResidenceCode(TransactionsInHand(), SelectionInHand());
  UpdateNameText(TransactionsInHand(), SelectionInHand());
  UpdateBirthDates(InHand(), SelectionInHand());
  ApplyClassCodes(TransactionsInHand(), SelectionInHand());

  struct Row {
    const char* what;
    std::string before, after;
  };
  // These refer to the list nodes themselves, so they show the updates without reloading, and they
  // end with WriteAll.
  const tPODecodedValues& a = first->Values;
  const tPODecodedValues& b = second->Values;
  EXPECT_EQ(a.SexCode, 'F');
  EXPECT_EQ(b.SexCode, 'M');
  // The sex code goes to the insured's first coverage only; the rider's stays blank. The class
  // letter, checked further down, goes to the rider as well.
  EXPECT_EQ(RISexCode(first->Coverages->Values), 'F');  // the insured's first coverage
  EXPECT_EQ(RISexCode(first->Coverages->Next->Values), ' ');
  EXPECT_EQ(POResidenceCode(a), "NY");
  EXPECT_EQ(POResidenceCode(b), "ON");
  EXPECT_EQ(a.Name.LastName, "JONES");
  EXPECT_EQ(a.Name.FirstName, "ANNE");
  EXPECT_EQ(b.Name.LastName, "SMITH1");
  EXPECT_EQ(POBirthDate(const_cast<tPODecodedValues&>(a)), 19650101);
  EXPECT_EQ(POBirthDate(const_cast<tPODecodedValues&>(b)), 19590202);
  EXPECT_EQ(a.ClassLetter, 'S');
  EXPECT_EQ(b.ClassLetter, 'Q');
  // The first insured's coverages take the extract's class, a further
  // insured's keep theirs.
  EXPECT_EQ(RIClassLetter(first->Coverages->Values), 'S');
  EXPECT_EQ(RIClassLetter(first->Coverages->Next->Values), 'S');
  EXPECT_EQ(RIClassLetter(second->Coverages->Values), ' ');
  // Birth date 1965 and policy date 2010: age 45 agrees with the extract.
  EXPECT_EQ(Count(403), 0) << Errors();
  EXPECT_EQ(PO.Current, PO.Head);

  WriteAll();
  // Copies read from the files; the list nodes behind a and b have been released by now.
  const tPODecodedValues ra = ReadInsured(0), rb = ReadInsured(1);
  EXPECT_EQ(ra.SexCode, 'F');
  EXPECT_EQ(ra.ClassLetter, 'S');
  EXPECT_EQ(ra.Name.LastName, "JONES");
  EXPECT_EQ(POResidenceCode(ra), "NY");
  EXPECT_EQ(POBirthDate(const_cast<tPODecodedValues&>(ra)), 19650101);
  EXPECT_EQ(rb.ClassLetter, 'Q');
  EXPECT_EQ(POResidenceCode(rb), "ON");
  EXPECT_EQ(RISexCode(ReadCoverage(0, 0)), 'F');
  EXPECT_EQ(RIClassLetter(ReadCoverage(0, 2)), 'S');
}

TEST_F(RecordUpdates, BirthDateInconsistentWithTheAgeIsReported) {
  Insured(0, 20100101, 45, 0);
  Coverage(0, 100000, {60000}, 20240101);
  // The date is stored even though it disagrees with the age: message 403 reports 40 against 45
  // and does not hold the update back.
  Xtr.V.Birthdate = 19700101;  // age 40 at the policy date
  Xtr.V.IssueAge = 45;
  CursorsOnFirst();
  UpdateBirthDates(InHand(), SelectionInHand());
  EXPECT_EQ(POBirthDate(PO.Head->Values), 19700101);
  EXPECT_EQ(Count(403), 1) << Errors();
  EXPECT_NE(Errors().find("Age 45 inconsistent"), std::string::npos) << Errors();
}

TEST_F(RecordUpdates, CessionTypesAndConversionFields) {
  Insured(0, 20100101, 45, 3);
  Coverage(0, 100000, {60000, 40000}, 20240101);
  CursorsOnFirst();
  Xtr.V.OriginCode = 'F';
  SetCessionTypes(InHand());
  std::string letters;
  for (tRENode* c = PO.Head->Coverages->Cessions; c; c = c->Next) letters += c->Values.TypeLetter1;
  EXPECT_EQ(letters, "FF");
  // Set only in the working coverage, whose start date differs from the policy date of 2010, so
  // the date found in the extract afterwards can only have come from there.
  RIStartDate(RI.Working.Values) = 20050301;
  SetConversionFields();
  EXPECT_EQ(Xtr.V.StatusRecord[0], 71);
  EXPECT_EQ(XtrSecondDate(), 20050301);
  WriteAll();
  EXPECT_EQ(ReadCession(0, 0, 2).TypeLetter1, 'F');
}

TEST_F(RecordUpdates, ARecapturedPolicyKeepsOnlyItsFirstCession) {
  Insured(0, 20100101, 45, 0);
  // The amounts add up to 100000. After the recapture the first cession holds the whole of it, the
  // count is 1, and the other two stay in the list with their amounts and status 129.
  Coverage(0, 100000, {50000, 30000, 20000}, 20240101);
  CursorsOnFirst();
  InHand().PolicyState.PolicyYear = 15;
  // Not a recapture: nothing is done.
  KeepFirstCessionOnly(InHand(), TransactionsInHand(), AllocationInHand(), RunInputs());
  EXPECT_TRUE(g_ruCalls.empty());
  EXPECT_EQ(RICessionCount(PO.Head->Coverages->Values), 3);
  // The status is put in the working copy of the first cession, which is what the routine goes by:
  // the call before it, with status 1, changed nothing.
  MakeStatus(RE.Working.Values.Status, 31);
  KeepFirstCessionOnly(InHand(), TransactionsInHand(), AllocationInHand(), RunInputs());
  tRINode* coverage = PO.Head->Coverages;
  EXPECT_EQ(RICessionCount(coverage->Values), 1);
  std::vector<std::string> cessions;
  for (tRENode* c = coverage->Cessions; c; c = c->Next)
    cessions.push_back(std::to_string(c->Values.CededAmount) + " " + std::to_string(c->Values.Status[0]));
  EXPECT_EQ(cessions, (std::vector<std::string>{"100000 1", "30000 129", "20000 129"}));
  // One transaction for each cession given up, with its own amount and number and the policy year
  // set above. The first cession, which grows from 50000 to 100000, gets none.
  EXPECT_EQ(g_ruCalls, (std::vector<std::string>{"single 15 NT/TR 30000 rider 0 cession 2 first X2 X3",
                                                 "single 15 NT/TR 20000 rider 0 cession 3 first X2 X3"}));
  EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
  EXPECT_EQ(RI.Current, coverage);
  WriteAll();
  EXPECT_EQ(ReadCession(0, 0, 1).CededAmount, 100000);
  EXPECT_EQ(ReadCession(0, 0, 3).Status[0], 129);
}

// ---- Policy date -----------------------------------------------------------------------------------

TEST_F(RecordUpdates, PolicyDateChangeMovesEveryCessionToTheNewDate) {
  // The months paid from the old policy date are kept and counted again from the new one. Paid to
  // 20170301 is 24 months from 20150301, and 24 months from 20150601 is 20170601. The policy year
  // in the transactions follows from the same span: 0 or 2.
  struct Case {
    int32_t paidTo;
    int32_t expectedPaidTo;
    int year;
  } cases[] = {
      {20150301, 20150601, 0},  // paid to the old policy date: 0 months
      {20170301, 20170601, 2},  // two years paid: 24 months from the new date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paidTo);
    NextCase();
    Insured(0, 20150301, 40, 0);
    Coverage(0, 100000, {60000, 40000}, c.paidTo);
    Coverage(1, 20000, {20000}, c.paidTo);
    CursorsOnFirst();
    ProcessingDate = 20170101;
    Xtr.V.POxxxxD = 20150601;
    Xtr.V.CH = 20170101;
    InHand().PolicyState.WorkingTrxCode = {'.', '.'};
    // Passed by reference: the routine moves the caller's own copy of the policy date too, so it
    // is checked with the one in the policy state.
    int32_t noted = 20150301;
    InHand().PolicyState.PolicyDate = noted;
    PolicyDateChange(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                     RunInputs(), noted);
    EXPECT_EQ(noted, 20150601);
    EXPECT_EQ(InHand().PolicyState.PolicyDate, 20150601);
    EXPECT_EQ(InHand().PolicyState.PolicyDay, 1);
    EXPECT_EQ(InHand().PolicyState.PolicyMonth, 6);
    EXPECT_EQ(InHand().PolicyState.PolicyDateYear, 2015);
    EXPECT_EQ(POPolicyDate(PO.Head->Values), 20150601);
    EXPECT_EQ(POIssueDate(PO.Head->Values), 20150601);
    // The rider's cession moves with the others although no transaction is written for it, so the
    // dates are checked on all coverages and the transactions only for the base.
    for (tRINode* ri = PO.Head->Coverages; ri; ri = ri->Next) {
      EXPECT_EQ(RIStartDate(ri->Values), 20150601);
      for (tRENode* e = ri->Cessions; e; e = e->Next) {
        EXPECT_EQ(REPaidToDate(e->Values), c.expectedPaidTo);
        EXPECT_EQ(REStartDate(e->Values), 20150601);
      }
    }
    // One transaction per cession of the base coverage, none for the rider;
    // the next anniversary (1 June 2017) is after every paid-to date: no
    // reversal.
    const std::string y = std::to_string(c.year);
    EXPECT_EQ(g_ruCalls, (std::vector<std::string>{"single " + y + " PD/CH 60000 rider 0 cession 1 first X2 X3",
                                                 "single " + y + " PD/CH 40000 rider 0 cession 2 first X2"}));
    EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "PD");
    EXPECT_TRUE(Traced("CH PolicyDateChange"));
    EXPECT_TRUE(Traced("CH UpdateAllRIRecords"));
    WriteAll();
    EXPECT_EQ(ReadCession(0, 0, 1).Date47, c.expectedPaidTo);
    EXPECT_EQ(ReadCession(0, 1, 1).Date47, c.expectedPaidTo);
    EXPECT_EQ(POPolicyDate(ReadInsured(0)), 20150601);
  }
}

TEST_F(RecordUpdates, PolicyDateChangePaidBeyondTheNextAnniversaryReversesToIt) {
  Insured(0, 20150301, 40, 0);
  Coverage(0, 100000, {60000}, 20180301);
  CursorsOnFirst();
  ProcessingDate = 20170101;
  Xtr.V.POxxxxD = 20150601;
  Xtr.V.CH = 20170101;
  InHand().ChangeFlags.PendingReason = Code2("CH");
  int32_t noted = 20150301;
  PolicyDateChange(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                   RunInputs(), noted);
  // 36 months paid from the new date: paid to 1 June 2018, a year after the
  // next anniversary (1 June 2017), which the premiums are reversed to.
  // (The stand-in writer leaves the paid-to dates where they are, so one
  // annual reversal is asked for.)
  EXPECT_EQ(g_ruCalls, (std::vector<std::string>{"single 3 PD/CH 60000 rider 0 cession 1 first X2 X3",
                                                 "RP2 3 PD/CH all f=-1.0 n=1 20170601"}));
}

TEST_F(RecordUpdates, PolicyDateChangeOfAPlanRebuiltAtTheDateLeavesTheCessions) {
  Insured(0, 20150301, 40, 0);
  Coverage(0, 100000, {60000}, 20150301);
  CursorsOnFirst();
  ProcessingDate = 20170101;
  Xtr.V.POxxxxD = 20150601;
  // The change date equals the new policy date and flag 32 is set. Under these two the insured's
  // policy date still moves, but the cession keeps its paid-to date and no transaction is written.
  Xtr.V.CH = 20150601;
  InHand().ChangeFlags.Flags[32] = 1;
  int32_t noted = 20150301;
  PolicyDateChange(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                   RunInputs(), noted);
  EXPECT_TRUE(g_ruCalls.empty());
  EXPECT_EQ(REPaidToDate(PO.Head->Coverages->Cessions->Values), 20150301);
  EXPECT_EQ(POPolicyDate(PO.Head->Values), 20150601);
}

// ---- Re-entry and plan changes ---------------------------------------------------------------------

TEST_F(RecordUpdates, ReEntryCountWithARenewalTermOfZeroIsZero) {
  // Ten years lie between the dates: a term of 5 gives 2 and a term of 10 gives 1. A term of 0
  // cannot be divided by, so the count is 0 with message 1119. The rows share one error file,
  // hence the single message for the whole table.
  struct Case {
    int32_t change, from;
    uint8_t term;
    int count, messages;
  } cases[] = {
      {20200101, 20100101, 5, 2, 0},
      {20200101, 20100101, 10, 1, 0},
      {20200101, 20100101, 0, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReEntryCountFor(InHand(), c.change, c.from, c.term, "BASE"), c.count);
  }
  EXPECT_EQ(Count(1119), 1) << Errors();
  EXPECT_NE(Errors().find("BASE"), std::string::npos);
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

TEST_F(RecordUpdates, ReEntryPassesOverACoverageRecordWithoutItsCoverage) {
  enginetest::MakePlanFile(root + "AB", {{"BASE"}, {"RIDER2"}});
  tPORecord* first = Insured(0, 20100101, 40, 3);
  Coverage(0, 100000, {60000}, 20200101, 40);
  Coverage(2, 20000, {10000}, 20200101, 40);
  // Rider 5 has a record but no coverage node. Re-entry must pass it by with message 1118, leaving
  // its age 40 and status 41, and still finish the two coverages before it.
  Coverage(5, 20000, {10000}, 20200101, 40, false);  // no coverage node
  for (tRINode* c = first->Coverages; c; c = c->Next) c->Values.Status[0] = 41;
  CursorsOnFirst();
  Xtr.V.PL = "BASE";
  Xtr.V.IssueAge = 50;
  InHand().ChangeDate = 20200101;
  // An insured already in force has its count raised by one, from 1 to 2, whereas the new insured
  // in the next test has it worked out from the renewal term.
  POReEntryCount(first->Values) = 1;
  ReEntryChanges(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand());
  const tPODecodedValues& po = first->Values;
  EXPECT_EQ(POReEntryCount(const_cast<tPODecodedValues&>(po)), 2);
  EXPECT_EQ(POPolicyDate(po), 20200101);
  EXPECT_EQ(POIssueAge(const_cast<tPODecodedValues&>(po)), 50);
  EXPECT_EQ(POYearsSinceUW(const_cast<tPODecodedValues&>(po)), 0);
  EXPECT_EQ(po.Status[0], 1);
  std::vector<std::string> coverages;
  for (tRINode* c = first->Coverages; c; c = c->Next)
    coverages.push_back(std::to_string(c->Values.Key.RiderNumber) + " " + std::to_string(RIRatingAge(c->Values)) +
                        " " + std::to_string(c->Values.Status[0]));
  EXPECT_EQ(coverages, (std::vector<std::string>{"0 50 1", "2 50 1", "5 40 41"}));
  EXPECT_EQ(Count(1118), 1) << Errors();
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
  EXPECT_TRUE(Traced("CH ReEntryChanges"));
  EXPECT_TRUE(Traced("CH CheckForPlanChange"));
  EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
}

TEST_F(RecordUpdates, ReEntryOfANewFirstInsuredCountsRenewalTerms) {
  tPORecord* first = Insured(0, 20100101, 40, 0);
  Coverage(0, 100000, {60000}, 20200101, 40);
  first->New = 1;
  CursorsOnFirst();
  Xtr.V.PL = "BASE";
  InHand().ChangeDate = 20200101;
  for (uint8_t term : {uint8_t{5}, uint8_t{0}}) {
    InHand().BasePolicy->Plan.Bytes[kPHImageRenewalTerm] = term;
    // Re-entry moves the policy date to the change date, so it is put back for each pass.
    // Otherwise the second pass would have no years between the dates, and its 0 would say nothing
    // about the term.
    first->Values.Date1 = 20100101;
    ReEntryChanges(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand());
    // Term 5 over the ten years gives 2. The pass with term 0 must then bring the stored 2 down to
    // 0 and not leave it standing.
    EXPECT_EQ(POReEntryCount(first->Values), term ? 2 : 0);
  }
  EXPECT_EQ(Count(1119), 1) << Errors();
}

TEST_F(RecordUpdates, PlanChangeTakesTheExtractsPlanOnTheBaseAndTheAlternativeOnARider) {
  enginetest::MakePlanFile(root + "AB",
                           {{"BASE"}, {"BASE2"}, {"RIDER2"}, {"RIDER2ALT"}, {"RIDER3"}});
  Insured(0, 20100101, 40, 0);
  Coverage(0, 100000, {60000}, 20200101);
  Coverage(2, 20000, {10000}, 20200101);
  Coverage(3, 20000, {10000}, 20200101);
  CursorsOnFirst();
  // Rider 2's plan names an alternative plan.
  for (size_t i = 0; i < 10; ++i) InHand().BasePolicy->Next->Plan.Bytes[kPHImageAlternateKey + i] = "RIDER2ALT "[i];
  struct Case {
    uint8_t rider;
    std::string extractPlan;
    std::string riPlan, poPlan;
  } cases[] = {
      {0, "BASE2", "BASE2", "BASE2"},       // the base takes the extract's plan
      {2, "BASE2", "RIDER2ALT", "BASE2"},   // a rider takes its plan's alternative
      {3, "BASE2", "RIDER3", "BASE2"},      // no alternative: nothing changes
  };
  // The rows run on the same policy without NextCase, so what one changes stays for the next: the
  // PO record keeps BASE2 from the first row, and the rider rows prove they do not overwrite it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rider);
    // The RI cursor and InHand().Rider must be on the same coverage before the check: one holds
    // the record to change, the other the plan with its alternative.
    ASSERT_TRUE(RI.FindByRider(c.rider));
    InHand().Rider = InHand().BasePolicy;
    while (InHand().Rider->RiderNumber != c.rider) InHand().Rider = InHand().Rider->Next;
    Xtr.V.PL = c.extractPlan;
    CheckForPlanChange(InHand());
    EXPECT_EQ(TrimBlanks(RIPlanCode(RI.Working.Values)), c.riPlan);
    EXPECT_EQ(TrimBlanks(POPlanCode(PO.Working.Values)), c.poPlan);
  }
  EXPECT_EQ(TrimBlanks(InHand().BasePolicy->Next->PlanCode), "RIDER2ALT");
  // The plan itself has been replaced along with its name; changing PlanCode alone would leave the
  // rider with the old plan's data.
  EXPECT_EQ(TrimBlanks(InHand().BasePolicy->Next->Plan.Key()), "RIDER2ALT");
  EXPECT_EQ(TrimBlanks(Xtr.V.PL), "BASE2");
  EXPECT_EQ(InHand().PolicyErrorLevel, 0) << Errors();
}

// ---- Benefits ----------------------------------------------------------------------------------------

TEST_F(RecordUpdates, AnEndedRiderLeavesTheListAndClearsOnlyItsBit) {
  // Riders 2 and 10 in force; the extract no longer carries rider 10.
  const uint16_t mask = (1u << 1) | (1u << 9);
  // Rider n has bit n - 1 in the mask, so riders 2 and 10 are bits 1 and 9. Only bit 9 may be
  // cleared when rider 10 ends.
  tPORecord* first = Insured(0, 20100101, 40, 0, mask);
  Coverage(0, 100000, {60000}, 20200101);
  Coverage(2, 20000, {10000}, 20200101);
  Coverage(10, 30000, {15000}, 20200101);
  InHand().BasePolicy->Next->Next->InExtract = 0;
  CursorsOnFirst();
  InHand().ChangeDate = 20200101;  // nothing paid after the change date
  InHand().ChangeFlags.Flags[22] = 1;
  ProcessBenefitChanges(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                        SelectionInHand(), RunInputs());
  // The first coverage and its first cession are in hand again, the ended
  // benefit's change is taken and the base coverage is the rider in hand.
  EXPECT_EQ(RI.Current, first->Coverages);
  EXPECT_EQ(RI.Working.Values.Key.RiderNumber, 0);
  EXPECT_EQ(RE.Current, first->Coverages->Cessions);
  EXPECT_EQ(RE.Working.Values.Key.RiderNumber, 0);
  EXPECT_EQ(InHand().ChangeFlags.Flags[22], 0);
  EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
  EXPECT_EQ(PORiderMask(first->Values), 1u << 1);
  std::vector<int> list;
  for (const tRiderRecord* r = InHand().BasePolicy; r; r = r->Next) list.push_back(r->RiderNumber);
  EXPECT_EQ(list, (std::vector<int>{0, 2}));
  // The ended rider leaves the coverage list, but its RI record stays with status 2 and is
  // written, so the file still shows that the benefit existed.
  tRINode* ended = first->Coverages->Next->Next;
  EXPECT_EQ(ended->Values.Key.RiderNumber, 10);
  EXPECT_EQ(ended->Values.Status[0], 2);
  EXPECT_TRUE(enginetest::Shown(1116));
  EXPECT_EQ(InHand().TrxSwitches[1], 1);
  EXPECT_EQ(InHand().TrxSwitches[2], 1);
  PO.Current = PO.Head;
  WriteAll();
  EXPECT_EQ(PORiderMask(ReadInsured(0)), 1u << 1);
  EXPECT_EQ(ReadCoverage(0, 10).Status[0], 2);
  EXPECT_EQ(ReadCoverage(0, 2).Status[0], 1);
}

// An ended benefit paid beyond the change date is reversed on its own
// cessions: every reversal is written for that coverage alone, from its own
// paid-to date, and the base coverage's cessions keep theirs.
TEST_F(RecordUpdates, AnEndedBenefitIsReversedOnItsOwnCessions) {
  class tRiderWriter : public tRuRecordingWriter {
   public:
    void WriteTransaction(const std::string& name, int policyYear, const std::string& code,
                          const std::string& reason, bool keepRider, double factor, int periods,
                          int32_t date) override {
      // The base class adds the line first, so back() below is this call's own line, and the
      // paid-to date is read for it before being moved to the transaction's date.
      tRuRecordingWriter::WriteTransaction(name, policyYear, code, reason, keepRider, factor, periods, date);
      g_ruCalls.back() += " rider " + std::to_string(RI.Working.Values.Key.RiderNumber) + " from " +
                          std::to_string(REPaidTo(RE.Working.Values));
      REPaidToDate(RE.Working.Values) = date;
    }
  };
  InstallTransactionWriter(TransactionsInHand(), std::make_unique<tRiderWriter>());
  tPORecord* first = Insured(0, 20100101, 40, 0, 1u << 9);
  // The two coverages are paid to different dates, 2021 and 2020, so the date a reversal starts
  // from tells whose cession was loaded. Both lie after the change date, so reversing the base as
  // well would show.
  Coverage(0, 100000, {60000}, 20210101);
  Coverage(10, 30000, {15000}, 20200101);
  CursorsOnFirst();
  InHand().Rider = InHand().BasePolicy->Next;
  InHand().ChangeDate = 20190101;
  g_ruCalls.clear();
  ProcessBenefitTerminated(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                           SelectionInHand(), RunInputs());
  ASSERT_FALSE(g_ruCalls.empty());
  EXPECT_NE(g_ruCalls.front().find("BT/TR one"), std::string::npos) << g_ruCalls.front();
  EXPECT_NE(g_ruCalls.front().find("rider 10 from 20200101"), std::string::npos) << g_ruCalls.front();
  for (const std::string& call : g_ruCalls) EXPECT_NE(call.find("rider 10"), std::string::npos) << call;
  EXPECT_EQ(REPaidTo(first->Coverages->Cessions->Values), 20210101);
}

TEST_F(RecordUpdates, EndedRiderTableOfMasks) {
  // The rows cover an inner bit and both ends of the sixteen: rider 10 takes 0x0202 to 0x0002,
  // rider 16 clears the top bit and rider 1 the lowest. The rider has no cessions, so nothing
  // needs reversing first.
  struct Case {
    uint8_t rider;
    uint16_t before, after;
  } cases[] = {
      {10, (1u << 1) | (1u << 9), 1u << 1},
      {16, 0xFFFF, 0x7FFF},
      {1, 0x0103, 0x0102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rider);
    NextCase();
    tPORecord* first = Insured(0, 20100101, 40, 0, c.before);
    Coverage(0, 100000, {60000}, 20200101);
    Coverage(c.rider, 30000, {}, 20200101);
    CursorsOnFirst();
    InHand().Rider = InHand().BasePolicy->Next;
    InHand().ChangeDate = 20200101;
    ProcessBenefitTerminated(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                             SelectionInHand(), RunInputs());
    EXPECT_EQ(PORiderMask(first->Values), c.after);
    EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
    EXPECT_EQ(InHand().BasePolicy->Next, nullptr);
  }
}

TEST_F(RecordUpdates, NewBenefitPremiumsByItsPaidToDate) {
  InstallTransactionWriter(TransactionsInHand(), std::make_unique<tRuMovingWriter>());
  // The base is paid to 20200101. The policy year is that in which the paid period starts, counted
  // from 2010 as year 1: a period from 2018 is year 9, from 2019 year 10 and from 2020 year 11. In
  // the last row the second call starts where the first left the paid-to date, which is why the
  // moving writer is used.
  struct Case {
    int32_t benefitPaidTo;
    std::vector<std::string> calls;
  } cases[] = {
      // On the anniversary, before the base coverage's: one mode at factor 1.
      {20190101, {"PBC1 10 BA/NB one f=1.0 n=1 20200101"}},
      // On the anniversary, not before the base's: factor 0, no periods.
      {20200101, {"PBC2 11 BA/NB one f=0.0 n=0 20200101"}},
      // Two years behind: one mode, then renewals up to the base's paid-to date.
      {20180101, {"PBC1 9 BA/NB one f=1.0 n=1 20190101", "PBC3 10 RL/RL one f=1.0 n=1 20200101"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.benefitPaidTo);
    NextCase();
    Insured(0, 20100101, 40, 0);
    Coverage(0, 100000, {60000}, 20200101);
    Coverage(3, 20000, {10000}, c.benefitPaidTo);
    CursorsOnFirst();
    InHand().Rider = InHand().BasePolicy->Next;
    // NewBenefitPremiums works on the cession in hand, so the cursors are taken from the base
    // coverage to the rider and its first cession before the call.
    ASSERT_TRUE(RI.FindByRider(3));
    RE.Head = RE.Current = RI.Current->Cessions;
    RE.LoadRecord(RE.Current);
    NewBenefitPremiums(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                       SelectionInHand());
    EXPECT_EQ(g_ruCalls, c.calls);
    EXPECT_TRUE(Traced("CH BringBenefitToDate"));
    EXPECT_EQ(REPaidToDate(RE.Working.Values), 20200101);
  }
}

TEST_F(RecordUpdates, NewBenefitFailingItsAllocationIsDropped) {
  tPORecord* first = Insured(0, 20100101, 40, 0, 0);
  Coverage(0, 100000, {60000}, 20200101);
  // The node is made by hand because Coverage would also make the RI record, which for a new
  // benefit is ProcessNewBenefit's work.
  auto* rider = new tRiderRecord;
  rider->RiderNumber = 4;
  rider->Face = 25000;
  rider->InExtract = 1;
  rider->PlanCode = PadRight("RIDER4", 10);
  InHand().BasePolicy->Next = rider;
  CursorsOnFirst();
  InHand().Rider = rider;
  auto* kept = new tOriginalRE;
  InHand().OriginalREList = kept;
  std::vector<std::string> allocations;
  // The hook stands for the allocation and reports failure by raising the policy's error level to
  // 3. It holds a reference to the local list, so it must not be called after the test; TearDown
  // removes it.
  TransactionsInHand().NewBenefitAllocation = [&allocations](tRiderRecord* coverage, bool repeat) {
    allocations.push_back(std::to_string(coverage->RiderNumber) + (repeat ? " repeat" : ""));
    EXPECT_EQ(InHand().OriginalREList, nullptr);  // the policy's list is set aside
    InHand().PolicyErrorLevel = 3;
  };
  ProcessNewBenefit(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                    RunInputs());
  EXPECT_EQ(allocations, (std::vector<std::string>{"4 repeat"}));
  // The list set aside during the allocation has to come back after a failure too, or the rest of
  // the policy would go on without it.
  EXPECT_EQ(InHand().OriginalREList, kept);
  EXPECT_EQ(PORiderMask(PO.Working.Values), 0);
  EXPECT_EQ(PORiderMask(first->Values), 0);
  EXPECT_TRUE(g_ruCalls.empty());
  EXPECT_TRUE(enginetest::Shown(1117));
  // Its coverage record is there for the policy's failure to drop.
  bool made = false;
  const std::string key = RI.KeyText(g_ruPolicy, Parts(0), 4);
  for (tRINode* c = first->Coverages; c; c = c->Next) made = made || c->KeyText == key;
  EXPECT_TRUE(made);
}

TEST_F(RecordUpdates, NewBenefitAllocatedTakesItsBit) {
  // The mask names rider 2 only, so rider 4, which is in the coverage list without a bit, is the
  // new benefit; rider 2 must come through unchanged.
  tPORecord* first = Insured(0, 20100101, 40, 0, 1u << 1);
  Coverage(0, 100000, {60000}, 20200101);
  Coverage(2, 20000, {10000}, 20200101);
  auto* rider = new tRiderRecord;
  rider->RiderNumber = 4;
  rider->Face = 25000;
  rider->InExtract = 1;
  rider->PlanCode = PadRight("RIDER4", 10);
  InHand().BasePolicy->Next->Next = rider;
  CursorsOnFirst();
  TransactionsInHand().NewBenefitAllocation = [](tRiderRecord* coverage, bool) {
    // The allocation leaves its cession in hand, paid to the anniversary.
    RE.FindOrReadRecord(g_ruPolicy, PO.Working.Values.Key.KeySuffix, coverage->RiderNumber, 1, true);
    // A year behind the base coverage's 20200101, so a single mode in policy year 10 closes the
    // gap.
    REPaidToDate(RE.Working.Values) = 20190101;
    RE.EncodeRecord(true);
  };
  InstallTransactionWriter(TransactionsInHand(), std::make_unique<tRuMovingWriter>());
  ProcessBenefitChanges(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(),
                        SelectionInHand(), RunInputs());
  // Rider 4 adds bit 3 to rider 2's bit 1, so the mask goes from 2 to 10. In the test before, the
  // failed allocation left it at 0.
  EXPECT_EQ(PORiderMask(first->Values), (1u << 1) | (1u << 3));
  // One mode brings the new benefit to the base coverage's paid-to date:
  // nothing is left to renew.
  EXPECT_EQ(g_ruCalls, (std::vector<std::string>{"PBC1 10 BA/NB one f=1.0 n=1 20200101"}));
  EXPECT_TRUE(Traced("CH BringBenefitToDate"));
  EXPECT_TRUE(enginetest::Shown(1117));
  // The first coverage is in hand again.
  EXPECT_EQ(RI.Current, first->Coverages);
  EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
  WriteAll();
  EXPECT_EQ(PORiderMask(ReadInsured(0)), (1u << 1) | (1u << 3));
}

}  // namespace
