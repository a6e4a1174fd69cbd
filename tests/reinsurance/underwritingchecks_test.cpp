// The underwriting checks on small in-force policies: the PO, RI and RE
// lists built through the lists' own encoders, the extract record in hand
// set field by field (or, for the joint policies, read from a book made by
// tools/bookgen.py), and the recorded changes (messages, codes, mask bits,
// change-flag positions, pending codes) compared with what each case
// expects.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/errorobject.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/status.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/renewal.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/underwritingchecks.h"
#include "tools/enginehand/enginehand.h"

namespace underwritingtest {

// The number is ten characters long, and InsuredRecordInHand appends the suffix's Form3 to it
// without a separator to make the extended key and the sort key. JointBook spells the same number
// out in its own text instead of using this constant.
constexpr const char* kPolicy = "P000000050";

using enginetest::Suffix;

// The PO side of one insured. The defaults match what InsuredRecordInHand puts on the extract side
// (issue age 40, smoker N, class A, rating 1000), so a case that changes one field creates exactly
// that one difference. Ratings are in thousandths: 1000 is shown as 1.000 in the messages.
struct InsuredShape {
  uint8_t issueAge = 40;
  int8_t ysu = 0;
  char smoker = 'N';
  char cls = 'A';
  int16_t rating = 1000;
  uint8_t status = 1;
  tDisabilityRecord disability;
};
// One coverage of an insured, by default the base coverage (rider 0) on plan BASE, again in
// agreement with the extract. A second coverage needs its own rider number, since Insured finds or
// creates the record by that number. flatExtra1 is in cents and flatExtra1Years is the number of
// years it runs.
struct CoverageShape {
  uint8_t rider = 0;
  std::string plan = "BASE";
  int16_t rating = 1000;
  uint8_t ratingAge = 40;
  char cls = 'A';
  char smoker = 'N';
  int64_t flatExtra1 = 0;
  uint8_t flatExtra1Years = 0;
};

// Extract field places of the record in hand (no book): smoker, class,
// action letter, user codes 1 and 2, disability benefit code.
constexpr XtrLocator kSmokerAt{60, 1}, kClassAt{61, 1}, kActionAt{62, 1}, kCode1At{63, 1}, kCode2At{64, 1},
    kOccupationAt{65, 2}, kActualAgeAt{67, 2};

// Fixture for the single-insured cases. A test first shapes the extract values, then calls Single
// or Insured to build the lists, then runs a check and reads the outcome through Bits, Flags,
// ShownWith and the pending codes. That order matters because Insured ends by taking the insured's
// extract values from the record in hand. The checks work on program-wide state, so what SetUp
// fills in has to be put back by TearDown.
class UnderwritingChecks : public basefile::BaseFileTest {
 protected:
  // The buffer and the three locators must be in place before InsuredRecordInHand, because
  // SetLetter writes smoker, class and action through them. Other fields stay without a place in
  // the layout until a test gives them one, which is how cases switch on the actual issue age, the
  // occupation or the user codes.
  void SetUp() override {
    BaseFileTest::SetUp();
    ProgramInfo.RunFlags = 0;  // the run window shows the notes
    enginetest::FreshRunInHand();
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    ExtractView = tExtractView{};
    enginetest::OpenErrorFile(root);
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};
    Xtr.RecordBuffer.assign(kXtrBufferSize, ' ');
    Xtr.Layout.Loc[SMxxx_] = kSmokerAt;
    Xtr.Layout.Loc[CL] = kClassAt;
    Xtr.Layout.Loc[MANxxxxxxxxxxx_] = kActionAt;
    InsuredRecordInHand(0);
    CompanySetUp.CedingCompanyCode = "AB";
    // The change date lies before the processing date by default. The smoker check depends on that
    // order: with 20240301 against 20240331 it records more than when both dates are equal, as the
    // class cases show.
    ProcessingDate = 20240331;
    InHand().ChangeDate = 20240301;
    // Both pointers name the same new node, so BASE is the one plan in the policy's plan list.
    // ChangeRatings relies on this list to decide which coverages to touch; a coverage with
    // another plan code is passed over.
    InHand().BasePolicy = InHand().Rider = new tRiderRecord;
    InHand().BasePolicy->PlanCode = PadRight("BASE", 10);
    InHand().BasePolicy->Plan.Bytes[kPHImageAgeBasis] = 'L';
  }
  // Layout, extract values and options outlive a test, so they are emptied here; a locator left
  // behind would make the next test's checks see a field it did not set up. State that is changed
  // by single tests but not named here, such as the initial date or the RI codec version, has to
  // be put back by those tests themselves.
  void TearDown() override {
    ReclaimRiderList();
    InHand().Rider = nullptr;
    enginetest::CloseInforceFiles();
    ResetAssembly(SelectionInHand());
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};
    TransactionsInHand().UnderwritingOptions = tUnderwritingOptions{};
    enginetest::CloseAll();
    CompanySetUp.CedingCompanyCode = "  ";
    BaseFileTest::TearDown();
  }

  // The extract record of insured `i` in hand, standard and agreeing.
  void InsuredRecordInHand(int i) {
    // Changing `i` alters the key suffix and nothing else. The policy date 20100316 and birth date
    // 19700101 give an age of 40, which is why both ages are 40. Keys are written in the extract
    // values, in PolicyKey and in the policy state together, so they agree. Fields not assigned
    // here, such as flat extras or disability texts, keep what an earlier case left in them.
    tXtrCalculatedType& v = Xtr.V;
    v.PolicyKey = kPolicy;
    v.KeyParts = Suffix(0, i);
    v.ExtendedKey = std::string(kPolicy) + v.KeyParts.Form3;
    v.StatusRecord[0] = 1;
    v.Birthdate = 19700101;
    v.POxxxxD = 20100316;
    v.CH = 20240301;
    v.IssueAge = 40;
    v.RatingAge = 40;
    v.TableRating = 1000;
    SetLetter(SMxxx_, 'N');
    SetLetter(CL, 'A');
    PolicyKey = kPolicy;
    InHand().PolicySortKey = v.ExtendedKey;
    InHand().PolicyKeyParts = v.KeyParts;
  }
  // The letter goes into the record buffer and into the decoded values, because the two are
  // separate copies and a check may read either. The three comparisons cover the fields that have
  // a decoded member here; another field would change the buffer alone.
  void SetLetter(uint16_t field, char c) {
    Xtr.PutChar(field, c);
    if (field == SMxxx_) Xtr.V.SMxxx_ = c;
    if (field == CL) Xtr.V.CL = c;
    if (field == MANxxxxxxxxxxx_) Xtr.V.MANxxxxxxxxxxx_ = c;
  }

  // Insured `i` of policy `policy` with `coverages`, each with one cession
  // paid to 2025; its extract values from the record in hand.
  void Insured(const std::string& policy, int i, bool further, const InsuredShape& shape,
               const std::vector<CoverageShape>& coverages) {
    // The record in hand must already be that of insured `i` when this runs, since the last
    // statement takes its values for this insured. The ASSERT lines leave only this function, so
    // after a failed encoding the calling test still goes on, with an unfinished list.
    const tKeySuffix s = Suffix(0, i);
    PO.FindOrReadRecord(policy, s, false);
    PO.LoadCurrent();
    tPODecodedValues& v = PO.Working.Values;
    // These dates repeat the extract's policy date and birth date, so that neither an age nor a
    // date differs unless a test changes one side.
    v.Date1 = v.Date2 = 20100316;
    v.Date4 = 19700101;
    v.Status[0] = shape.status;
    // The caller passes true for an insured that has another one behind it and false for the last.
    // In the two-insured tests, insured 0 is therefore built with true and insured 1 with false.
    v.Byte42 = further ? 1 : 0;
    POIssueAge(v) = shape.issueAge;
    POYearsSinceUW(v) = shape.ysu;
    POSmokerCode(v) = shape.smoker;
    POUnderwritingClass(v) = shape.cls;
    PORatingFactor(v) = shape.rating;
    v.Disability = shape.disability;
    // Working values are only a decoded copy; encoding carries them into the list's record. It
    // happens before the coverages are added and before SetPO_VE_Vars receives the current record.
    PO.EncodeRecord(*PO.Current);
    ASSERT_TRUE(PO.LastEncode.Ok) << PO.LastEncode.Message;
    for (const CoverageShape& c : coverages) {
      RI.FindOrReadRecord(policy, s, c.rider, false);
      tRIDecodedValues& r = RI.Working.Values;
      r.Status[0] = 1;
      SetRIPlanCode(r, c.plan);
      RIFace(r) = 300000;
      RIRatingFactor(r) = c.rating;
      RIRatingAge(r) = c.ratingAge;
      RIClassByte(r) = static_cast<uint8_t>(c.cls);
      RISmokerByte(r) = static_cast<uint8_t>(c.smoker);
      r.Amount61 = c.flatExtra1;
      r.Byte81 = c.flatExtra1Years;
      RI.EncodeRecord();
      ASSERT_TRUE(RI.LastEncode.Ok) << RI.LastEncode.Message;
      // The cession is filed under the same suffix and rider as the coverage just encoded, with
      // cession number 1. Its paid-to date, 20250316, lies after the processing date.
      RE.FindOrReadRecord(policy, s, c.rider, 1, false);
      tREDecodedValues& w = RE.Working.Values;
      REReinsurer(w) = "R1";
      w.Status[0] = 1;
      w.CededAmount = 100000;
      w.Date47 = 20250316;
      RE.EncodeRecord(false);
      ASSERT_TRUE(RE.LastEncode.Ok) << RE.LastEncode.Message;
    }
    SetPO_VE_Vars(InHand(), SelectionInHand(), TransactionsInHand(), *PO.Current);
  }
  // Builds a policy whose single insured has nobody behind it and leaves the cursors on that
  // insured. Without arguments PO record, coverage and extract agree, so a check finds nothing to
  // record unless the test has changed the extract beforehand.
  void Single(const InsuredShape& shape = {}, const std::vector<CoverageShape>& coverages = {CoverageShape{}}) {
    Insured(kPolicy, 0, false, shape, coverages);
    FirstInsured();
  }
  // After Insured has run, the cursors stand on whatever was added last. This brings the PO list
  // back to its first record and points the coverage list at that insured's own coverages, since
  // RI.Head belongs to one insured at a time. It needs at least one PO record, because PO.Head is
  // followed without a test.
  static void FirstInsured() {
    PO.FirstPointer();
    RI.Head = RI.Current = PO.Head->Coverages;
    RI.LoadCurrent();
  }

  // The run window's lines (level-0 notes go there only).
  static std::string Screen() {
    std::string all;
    for (const std::string& l : enginetest::g_screen) all += l + "\n";
    return all;
  }
  // A screen line shows message `number` with `text`.
  static bool ShownWith(int number, const std::string& text) {
    // The number is padded to four digits, so 749 is looked for as 0749. Number and text must
    // stand in the same line but may be anywhere in it; an empty text asks for the number alone.
    // Several changes share message 1009, so the text is what tells a smoker change from a rating
    // change.
    char n[8];
    std::snprintf(n, sizeof n, "%04d", number);
    for (const std::string& l : enginetest::g_screen)
      if (l.find(n) != std::string::npos && l.find(text) != std::string::npos) return true;
    return false;
  }
  // Lists the set bits of the change mask from 0 to 30, with a blank after each number: a mask of
  // 10 has bits 1 and 3 and gives "1 3 ". Expected strings must therefore end in a blank, and an
  // empty string means none of these bits is set.
  static std::string Bits() {
    std::string bits;
    for (int b = 0; b < 31; ++b)
      if (ChangeMask & (int64_t{1} << b)) bits += std::to_string(b) + " ";
    return bits;
  }
  // Same form as Bits, for the positions of the change flags that are not zero, counted from 0.
  // Comparing the whole string also catches a flag that was set but not expected.
  static std::string Flags() {
    std::string flags;
    for (size_t i = 0; i < InHand().ChangeFlags.Flags.size(); ++i)
      if (InHand().ChangeFlags.Flags[i]) flags += std::to_string(i) + " ";
    return flags;
  }
};

// ---- Ages --------------------------------------------------------------------------------------

TEST_F(UnderwritingChecks, RatingAgeCasesGiveTheirRecordings) {
  // The expectations are separate because they vary independently: an age change, message 749 and
  // the issue-age flags can each occur without the others, as the rows show.
  struct Case {
    const char* name;
    uint8_t poIssueAge;
    int8_t ysu;
    uint8_t ratingAge;     // the extract's
    uint8_t riRatingAge;   // the coverage's
    uint8_t reentryCount;  // with a re-entry period of 5 years
    char action;
    bool change;
    bool message749;
    bool issueAgeFlags;
  };
  // The PO issue age 50 is 10 years from the actual issue age 40. With two re-entries of five
  // years those 10 years are accounted for and no change is recorded; with a count of 0 the same
  // ages are a change. A rating age of 45 is accepted when the coverage also has 45 and is a
  // change when it still has 40.
  const Case cases[] = {
      {"issue age is the rating age", 40, 0, 40, 40, 0, ' ', false, false, false},
      {"off by the re-entry period times the count", 50, 0, 35, 35, 2, ' ', false, false, true},
      {"the same without re-entries", 50, 0, 35, 35, 0, ' ', true, false, true},
      {"rated older, the coverage agrees", 40, 0, 45, 45, 0, ' ', false, false, false},
      {"rated older, the coverage does not", 40, 0, 45, 40, 0, ' ', true, false, false},
      {"years since underwriting disagree", 40, 2, 45, 45, 0, ' ', false, true, false},
      {"action S keeps the change date", 50, 0, 35, 35, 0, 'S', true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Insured finds an existing record by its key, so without emptying the list a case would
    // continue on the previous case's PO record and coverages. Flags, mask, change date and screen
    // are cleared for the same reason: they add up across checks.
    PO.ReclaimMemory(PO.Head);
    InHand().ChangeFlags = tChangeFlags{};
    ChangeMask = 0;
    InHand().ChangeDate = 20240301;
    enginetest::g_screen.clear();
    InsuredRecordInHand(0);
    // The layout gives the actual issue age (40): the PO record keeps its own.
    Xtr.Layout.Loc[AxxUAxI] = kActualAgeAt;
    Xtr.V.ActualIssueAge = 40;
    Xtr.V.RatingAge = c.ratingAge;
    SetLetter(MANxxxxxxxxxxx_, c.action);
    InsuredShape shape;
    shape.issueAge = c.poIssueAge;
    shape.ysu = c.ysu;
    CoverageShape coverage;
    coverage.ratingAge = c.riRatingAge;
    // Called after the extract's ages are set, because the insured's extract values are taken
    // while the lists are built. An age assigned to Xtr.V later would not reach those values.
    Single(shape, {coverage});
    // A five-year re-entry period (the plan's period byte counts years).
    InHand().BasePolicy->Plan.Bytes[kPHImagePeriodWord] = 5;
    InHand().BasePolicy->Plan.Bytes[kPHImagePeriodWord + 1] = 0;
    // Single has already loaded the working copy from the first record, so the count has to be
    // written to both. Setting the list's values alone would leave the old count in the working
    // record.
    POReEntryCount(PO.Head->Values) = c.reentryCount;
    POReEntryCount(PO.Working.Values) = c.reentryCount;
    CheckAge(InHand(), TransactionsInHand(), SelectionInHand(), RunInputs());
    EXPECT_EQ(ChangeMask != 0, c.change) << Bits() << Screen();
    if (c.change) {
      // An age change shows up in several places at once: mask bit 15, pending code AC with reason
      // CH, flag 24 and message 1000. The change date also goes back to the policy date, 20100316,
      // unless the extract's action letter is S, in which case 20240301 stays.
      EXPECT_EQ(Bits(), "15 ");
      EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "AC");
      EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingReason), "CH");
      EXPECT_EQ(InHand().ChangeFlags.Flags[24], 1);
      EXPECT_TRUE(ShownWith(1000, "")) << Screen();
      EXPECT_EQ(InHand().ChangeDate, c.action == 'S' ? 20240301 : 20100316);
    } else {
      EXPECT_EQ(InHand().ChangeFlags.Flags[24], 0);
      EXPECT_EQ(InHand().ChangeDate, 20240301);
    }
    EXPECT_EQ(enginetest::Shown(749), c.message749) << Screen();
    if (c.message749) {
      EXPECT_TRUE(ShownWith(749, "PO:2 calculated:0")) << Screen();
    }
    // Flags 0 and 12 are judged as a pair and follow the PO issue age: they are expected in the
    // three rows with 50 against an actual 40. The row with two re-entries shows that they are set
    // even where no age change is recorded.
    EXPECT_EQ(InHand().ChangeFlags.Flags[0] == 1 && InHand().ChangeFlags.Flags[12] == 1, c.issueAgeFlags) << Flags();
  }
}

// A rating age of 45 against a coverage rated at 40 is a change, which in the table above moves
// the change date to the policy date. With the option set, bit 15 is still recorded but the date
// stays at 20240301.
TEST_F(UnderwritingChecks, AgeChangeOptionKeepsTheChangeDate) {
  TransactionsInHand().UnderwritingOptions.AgeChangeKeepsChangeDate = true;
  Xtr.V.RatingAge = 45;
  CoverageShape coverage;
  Single({}, {coverage});
  CheckAge(InHand(), TransactionsInHand(), SelectionInHand(), RunInputs());
  EXPECT_EQ(Bits(), "15 ");
  EXPECT_EQ(InHand().ChangeDate, 20240301);
}

// The extract carries two differences, rating age 45 and smoker S, that the checks record on a
// healthy policy. With the policy's error level at 3, both checks must return without setting a
// mask bit or a flag.
TEST_F(UnderwritingChecks, FailedPolicyIsNotChecked) {
  Xtr.V.RatingAge = 45;
  SetLetter(SMxxx_, 'S');
  Single();
  InHand().PolicyErrorLevel = 3;
  CheckAge(InHand(), TransactionsInHand(), SelectionInHand(), RunInputs());
  CheckClass(Engine(), InHand(), SelectionInHand(), RunInputs());
  EXPECT_EQ(ChangeMask, 0);
  EXPECT_EQ(Flags(), "");
}

// The PO record holds the years since underwriting in a signed byte, so -128 to 127 can be stored.
// 300 and -200 must raise a range error whose text names the value, instead of being cut to a
// wrong number; 127 is the largest value that still passes.
TEST_F(UnderwritingChecks, YearsSinceUnderwritingBeyondTheFieldFailThePolicy) {
  Single();
  for (int years : {300, -200}) {
    SelectionInHand().AssemblyAges.YearsSinceUW = years;
    try {
      AgeBasisConsistent(SelectionInHand());
      ADD_FAILURE() << years;
    } catch (const tEngineRangeError& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(years)), std::string::npos) << e.what();
    }
  }
  SelectionInHand().AssemblyAges.YearsSinceUW = 127;
  EXPECT_NO_THROW(AgeBasisConsistent(SelectionInHand()));
}

TEST_F(UnderwritingChecks, FurtherInsuredsAgesAreRecalculatedAndEverythingPutBack) {
  // The second insured was born a year later than its PO record says.
  InsuredShape first;
  // The steps alternate on purpose: insured 0 is built with its own record in hand, then the
  // record of insured 1 is put in hand before insured 1 is built. Born 19710101, the second
  // insured is 39 on 20100316, while its PO record says 40.
  Insured(kPolicy, 0, true, first, {CoverageShape{}});
  InsuredRecordInHand(1);
  Xtr.V.Birthdate = 19710101;
  Xtr.V.IssueAge = 39;
  Xtr.V.RatingAge = 40;
  InsuredShape second;
  Insured(kPolicy, 1, false, second, {CoverageShape{}});
  InsuredRecordInHand(0);
  FirstInsured();
  tPORecord* head = PO.Head;
  RI.Current = head->Coverages;
  // A full copy of the extract values is kept so the test can tell that they were put back. The
  // recalculation deals with the second insured, yet the birth date, the suffix byte and the
  // cursors must be those of the first insured again afterwards.
  const tXtrCalculatedType before = Xtr.V;
  RecalculateInsuredAges(InHand(), TransactionsInHand(), SelectionInHand(), RunInputs());
  EXPECT_EQ(InHand().ChangeFlags.Flags[3], 1);
  EXPECT_EQ(InsuredExtract(SelectionInHand(), head->Next).IssueAge, 39);
  // The first insured keeps its age; cursors, values and keys as they were.
  EXPECT_EQ(POIssueAge(head->Values), 40);
  EXPECT_EQ(PO.Current, head);
  EXPECT_EQ(POIssueAge(PO.Working.Values), 40);
  EXPECT_EQ(RI.Current, head->Coverages);
  EXPECT_EQ(Xtr.V.Birthdate, before.Birthdate);
  EXPECT_EQ(Xtr.V.KeyParts.KeyByte13, 0);
  EXPECT_EQ(InHand().PolicyKeyParts.KeyByte13, 0);
}

TEST_F(UnderwritingChecks, WithOneInsuredTheAgesLeaveEverythingAsItWas) {
  // Nothing to recalculate: the working record is the one in the list again
  // (as after the round trip through the first insured), the coverage cursor
  // where it was, the extract's values, keys and place untouched.
  Single();
  tPORecord* head = PO.Head;
  RI.Current = nullptr;
  // The 77 exists only in the working copy, so finding the list's age there afterwards proves a
  // reload. The odd birth date works the other way round: it must survive, which shows that the
  // extract values are not overwritten when there is nobody further to recalculate.
  POIssueAge(PO.Working.Values) = 77;
  Xtr.V.Birthdate = 19991231;
  const std::string key = InHand().PolicySortKey;
  const int32_t at = Xtr.CurrentRecord;
  RecalculateInsuredAges(InHand(), TransactionsInHand(), SelectionInHand(), RunInputs());
  EXPECT_EQ(PO.Current, head);
  EXPECT_EQ(POIssueAge(PO.Working.Values), POIssueAge(head->Values));
  EXPECT_EQ(RI.Head, head->Coverages);
  EXPECT_EQ(RI.Current, nullptr);
  EXPECT_EQ(Xtr.V.Birthdate, 19991231);
  EXPECT_EQ(InHand().PolicySortKey, key);
  EXPECT_EQ(Xtr.CurrentRecord, at);
  EXPECT_EQ(InHand().ChangeFlags.Flags[3], 0);
}

TEST_F(UnderwritingChecks, WithOneInsuredTheRecordInHandOrTheFirstIsLoaded) {
  // With a record in hand the working record is that record again; without
  // one it is the first insured's and no record is in hand.
  struct Case {
    const char* name;
    bool inHand;
  };
  for (const Case& c : {Case{"record in hand", true}, Case{"no record in hand", false}}) {
    SCOPED_TRACE(c.name);
    PO.ReclaimMemory(PO.Head);
    Single();
    tPORecord* head = PO.Head;
    // An empty cursor is a valid starting state. The working record is then filled from the first
    // insured, but the cursor itself must stay empty; with a record in hand both return to that
    // record. The spoilt age and smoker code make the reload visible in either case.
    PO.Current = c.inHand ? head : nullptr;
    POIssueAge(PO.Working.Values) = 77;
    POSmokerCode(PO.Working.Values) = 'X';
    RecalculateInsuredAges(InHand(), TransactionsInHand(), SelectionInHand(), RunInputs());
    EXPECT_EQ(PO.Current, c.inHand ? head : nullptr);
    EXPECT_EQ(POIssueAge(PO.Working.Values), 40);
    EXPECT_EQ(POSmokerCode(PO.Working.Values), 'N');
    EXPECT_EQ(PO.Working.Values.Key.KeySuffix.KeyByte13, 0);
    EXPECT_EQ(RI.Head, head->Coverages);
  }
}

TEST_F(UnderwritingChecks, PlaceTakenForOneRecordAfterAnotherPutsBackTheLastTaken) {
  // One place (as the transaction state keeps one) taken for record after
  // record: each put-back gives the values and keys taken last, and the
  // values taken only once per taking.
  Single();
  // The same object is used for the whole loop, so anything left from an earlier taking would
  // show. If TakePlace did not forget the values of the SECOND round, the THIRD round would put
  // back 19720202 instead of 19830303. The rows go from one step to two, stay on two, and return
  // to one.
  tExtractAndCursors place;
  const struct {
    int32_t birth;
    const char* sortKey;
    bool twoSteps;
  } takes[] = {{19610101, "FIRST", false}, {19720202, "SECOND", true}, {19830303, "THIRD", true}, {19940404, "FOURTH", false}};
  for (const auto& take : takes) {
    SCOPED_TRACE(take.sortKey);
    Xtr.V.Birthdate = take.birth;
    Xtr.V.InsuredName.LastName = take.sortKey;
    InHand().PolicySortKey = take.sortKey;
    if (take.twoSteps) {
      // TakePlace alone does not copy the values; TakeValuesBeforeRead does that, once per place
      // taken. The birth date 2 is set between two such calls, and the put-back must still give
      // the date from before the first of them.
      place.TakePlace(InHand(), RunInputs());
      place.TakeValuesBeforeRead(InHand(), RunInputs());
      // A second taking keeps the first.
      Xtr.V.Birthdate = 2;
      place.TakeValuesBeforeRead(InHand(), RunInputs());
    } else {
      place.Take(InHand(), RunInputs());
    }
    Xtr.V.Birthdate = 1;
    Xtr.V.InsuredName.LastName = "changed";
    InHand().PolicySortKey = "elsewhere";
    place.PutBackValues(InHand(), RunInputs());
    EXPECT_EQ(Xtr.V.Birthdate, take.birth);
    EXPECT_EQ(Xtr.V.InsuredName.LastName, take.sortKey);
    EXPECT_EQ(InHand().PolicySortKey, take.sortKey);
  }
}

TEST_F(UnderwritingChecks, PlaceWhoseValuesWereNotTakenLeavesThemAsTheyAre) {
  // Nothing read ahead: the values and keys stay as the checks left them,
  // the extract where it stood; a place taken afterwards puts its own back.
  Single();
  // PutBackRecord must tell apart a place whose values were taken and one where they were not. In
  // the first half the changed birth date and sort key stay; in the second half the values 1 and
  // "elsewhere" are replaced, because the values had been taken before.
  tExtractAndCursors place;
  const int32_t at = Xtr.CurrentRecord;
  place.TakePlace(InHand(), RunInputs());
  Xtr.V.Birthdate = 19991231;
  InHand().PolicySortKey = "kept";
  place.PutBackRecord(InHand(), RunInputs());
  EXPECT_EQ(Xtr.V.Birthdate, 19991231);
  EXPECT_EQ(InHand().PolicySortKey, "kept");
  EXPECT_EQ(Xtr.CurrentRecord, at);

  place.TakePlace(InHand(), RunInputs());
  place.TakeValuesBeforeRead(InHand(), RunInputs());
  Xtr.V.Birthdate = 1;
  InHand().PolicySortKey = "elsewhere";
  place.PutBackRecord(InHand(), RunInputs());
  EXPECT_EQ(Xtr.V.Birthdate, 19991231);
  EXPECT_EQ(InHand().PolicySortKey, "kept");
  EXPECT_EQ(Xtr.CurrentRecord, at);
}

TEST_F(UnderwritingChecks, SavedExtractAndCursorsComeBack) {
  InsuredShape first;
  Insured(kPolicy, 0, true, first, {CoverageShape{}});
  Insured(kPolicy, 1, false, InsuredShape{}, {CoverageShape{}});
  tPORecord* second = PO.Head->Next;
  // The second insured is put in hand so that a restore can be told from a plain return to the
  // start: saving moves the cursors to the first insured, and restoring must bring back the
  // second, including its decoded working record with suffix byte 1.
  PO.Current = second;
  PO.LoadCurrent();
  RI.Head = RI.Current = second->Coverages;
  const std::string key = InHand().PolicySortKey;
  SaveExtractAndPointers(InHand(), TransactionsInHand(), RunInputs());
  EXPECT_EQ(PO.Current, PO.Head);
  EXPECT_EQ(RI.Current, PO.Head->Coverages);
  Xtr.V.Birthdate = 1;
  InHand().PolicySortKey = "elsewhere";
  PO.Current = nullptr;
  RestoreExtractAndPointers(InHand(), TransactionsInHand(), RunInputs());
  EXPECT_EQ(PO.Current, second);
  EXPECT_EQ(PO.Working.Values.Key.KeySuffix.KeyByte13, 1);
  EXPECT_EQ(RI.Current, second->Coverages);
  EXPECT_EQ(Xtr.V.Birthdate, 19700101);
  EXPECT_EQ(InHand().PolicySortKey, key);
}

// ---- Smoker, class, disability and ratings ---------------------------------------------------

TEST_F(UnderwritingChecks, ClassCasesGiveTheirRecordings) {
  // Expected messages, mask bits, flags and codes are listed in full, so a case fails on an extra
  // recording as well as on a missing one. An empty code is two null characters; the expected
  // strings pass the length 2 explicitly, since a string built from the literal alone would end at
  // the first null and be empty.
  struct Case {
    const char* name;
    char poSmoker, xtrSmoker;
    int32_t changeDate;
    char riClass, xtrClass;
    uint16_t xtrRating;
    const char* pending;  // pending code before the check
    // Expected.
    std::vector<std::pair<int, std::string>> shown;
    std::string bits, flags, pendingAfter, working;
    char xtrClassAfter;
  };
  // A smoker change dated before the processing date gives 1009 and 1011 with bits 1 and 3 and
  // flag 36; on the processing date it gives 1009 and bit 1 alone. A blank class is filled from
  // the coverage with a note and is no change. A rating change sets the code TB, but a CC already
  // pending is kept, while the working code becomes TB in both cases.
  const Case cases[] = {
      {"nothing changed", 'N', 'N', 20240301, 'A', 'A', 1000, "\0\0", {}, "", "", std::string("\0\0", 2), "..", 'A'},
      {"smoker changed before the processing date", 'N', 'S', 20240301, 'A', 'A', 1000, "\0\0",
       {{1009, "(" + Suffix(0, 0).Form2 + ") N to S"}, {1011, "N to S"}}, "1 3 ", "36 ", "NS", "..", 'A'},
      {"smoker changed on the processing date", 'N', 'S', 20240331, 'A', 'A', 1000, "\0\0",
       {{1009, "N to S"}}, "1 ", "", "NS", "..", 'A'},
      {"blank class filled from the coverage", 'N', 'N', 20240301, 'P', ' ', 1000, "\0\0", {{414, "RI:P"}}, "",
       "", std::string("\0\0", 2), "..", 'P'},
      {"class changed", 'N', 'N', 20240301, 'P', 'S', 1000, "\0\0", {{1010, "P to S"}}, "12 ", "27 ", "SP", "..",
       'S'},
      {"table rating changed", 'N', 'N', 20240301, 'A', 'A', 1500, "\0\0",
       {{1009, "1.000  0.00 for 0 years; 0.00 for 0 years to 1.500  0.00 for 0 years; 0.00 for 0 years"}}, "1 ",
       "38 ", "TB", "TB", 'A'},
      {"table rating changed under a pending CC", 'N', 'N', 20240301, 'A', 'A', 1500, "CC", {{1009, "to 1.500"}},
       "1 ", "38 ", "CC", "TB", 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PO.ReclaimMemory(PO.Head);
    InHand().ChangeFlags = tChangeFlags{};
    InHand().ChangeFlags.PendingTrxCode = {c.pending[0], c.pending[1]};
    ChangeMask = 0;
    // Dots mark the working code as untouched. Only the two rating cases expect TB there; in the
    // others the dots must still stand after the check.
    InHand().PolicyState.WorkingTrxCode = {'.', '.'};
    InHand().ChangeDate = c.changeDate;
    enginetest::g_screen.clear();
    InsuredRecordInHand(0);
    SetLetter(SMxxx_, c.xtrSmoker);
    SetLetter(CL, c.xtrClass);
    Xtr.V.TableRating = c.xtrRating;
    InsuredShape shape;
    shape.smoker = c.poSmoker;
    CoverageShape coverage;
    coverage.cls = c.riClass;
    Single(shape, {coverage});
    CheckClass(Engine(), InHand(), SelectionInHand(), RunInputs());
    for (const auto& [number, text] : c.shown) EXPECT_TRUE(ShownWith(number, text)) << number << Screen();
    // Each of these four messages must be shown exactly when the case lists it, so a message that
    // appears without being expected fails too.
    for (int number : {1009, 1010, 1011, 414}) {
      bool expected = false;
      for (const auto& s : c.shown) expected = expected || s.first == number;
      EXPECT_EQ(enginetest::Shown(number), expected) << number << Screen();
    }
    EXPECT_EQ(Bits(), c.bits);
    EXPECT_EQ(Flags(), c.flags);
    EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), c.pendingAfter);
    EXPECT_EQ(CodeText(InHand().PolicyState.WorkingTrxCode), c.working);
    EXPECT_EQ(Xtr.V.CL, c.xtrClassAfter);
    if (!c.flags.empty()) {
      EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingReason), "CH");
    }
    // The extract stays where it was.
    EXPECT_EQ(PO.Current, PO.Head);
    EXPECT_EQ(InHand().PolicyKeyParts.KeyByte13, 0);
  }
}

// The coverage's rating is on the left and the extract's on the right. Both hold hundredths for
// the flat extra, so 123456 becomes 1,234.56 and 500 becomes 5.00. The third argument of
// NumberText sets the decimals; the 5 passed as second argument does not cut 1,234,567.89, which
// has twelve characters.
TEST_F(UnderwritingChecks, RatingTextShowsBothSidesWithSeparators) {
  CoverageShape coverage;
  coverage.rating = 1250;
  coverage.flatExtra1 = 123456;  // cents: 1,234.56
  coverage.flatExtra1Years = 5;
  Single({}, {coverage});
  Xtr.V.TableRating = 2000;
  Xtr.V.FlatExtra1Rate = 500;  // hundredths: 5.00
  Xtr.V.FlatExtra1Years = 10;
  EXPECT_EQ(RatingChangeText(),
            "1.250 1,234.56 for 5 years; 0.00 for 0 years to 2.000  5.00 for 10 years; 0.00 for 0 years");
  EXPECT_EQ(NumberText(1234567.891, 5, 2), "1,234,567.89");
  EXPECT_EQ(NumberText(0.5, 5, 3), "0.500");
  EXPECT_EQ(NumberText(7, 0, 0), "7");
}

TEST_F(UnderwritingChecks, ChangedFieldThatSelectsTreatiesMakesARebuildFromIssue) {
  // A field counts as a treaty user code when its place in the extract record is the same as that
  // of a user code, so the cases point CodeField1 or CodeField2 at the class or smoker position.
  // Of shown331, the test uses whether it is empty: that decides if message 331 is expected.
  struct Case {
    const char* name;
    uint16_t field;  // the changed field
    XtrLocator code1, code2;
    char action;
    int32_t initial;
    bool rebuild;
    int32_t changeDateAfter;
    std::string shown331;
  };
  const Case cases[] = {
      {"class is user code 1", CL, kClassAt, kCode2At, ' ', 0, true, 20240301, ""},
      {"smoker is user code 2", SMxxx_, kCode1At, kSmokerAt, ' ', 0, true, 20240301, ""},
      {"no user code", CL, kCode1At, kCode2At, ' ', 0, false, 20240301, ""},
      {"already a manual action", CL, kClassAt, {}, 'M', 0, false, 20240301, ""},
      {"initial date after the change date", CL, kClassAt, {}, ' ', 20240315, true, 20240315, "15/03/2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PO.ReclaimMemory(PO.Head);
    enginetest::g_screen.clear();
    InsuredRecordInHand(0);
    // Starting from 0 makes it visible that the date was set. A rebuild takes the extract date
    // 20240301, or the initial date when that is later: 20240315 wins in the last case. Without a
    // rebuild the 0 must remain.
    InHand().ChangeDate = 0;
    Xtr.Layout.Loc[CodeField1] = c.code1;
    Xtr.Layout.Loc[CodeField2] = c.code2;
    SetLetter(MANxxxxxxxxxxx_, c.action);
    CompanySetUp.InitialDate = c.initial;
    InHand().ExtractDate = 20240301;
    Single();
    CheckOtherTY(InHand(), c.field);
    EXPECT_EQ(enginetest::Shown(330), c.rebuild) << Screen();
    if (c.rebuild) {
      // The new action letter must be in the decoded values and in the record buffer, and the
      // status check must recognise it as a rebuild. The extract's own change date follows the
      // policy's.
      EXPECT_EQ(Xtr.V.MANxxxxxxxxxxx_, 'S');
      EXPECT_EQ(Xtr.BufferBytes(kActionAt.Position, 1), "S");
      EXPECT_TRUE(StatusCheck.XtrCodeIsRebuild());
      EXPECT_EQ(InHand().ChangeDate, c.changeDateAfter);
      EXPECT_EQ(Xtr.V.CH, c.changeDateAfter);
    } else {
      EXPECT_EQ(InHand().ChangeDate, 0);
    }
    EXPECT_EQ(enginetest::Shown(331), !c.shown331.empty()) << Screen();
  }
  // TearDown does not reset the initial date, so it is cleared here; left at a later date, it
  // could move the change date of a rebuild in another test.
  CompanySetUp.InitialDate = 0;
}

// Runs the same rule from the outside: CheckClass finds A changed to S and must itself go on to
// the user-code test. The third code field is used here, which the table above does not cover.
TEST_F(UnderwritingChecks, ClassChangeOnATreatyUserCodeGoesThroughTheCheck) {
  Xtr.Layout.Loc[CodeField3] = kClassAt;
  SetLetter(CL, 'S');
  Single();
  CheckClass(Engine(), InHand(), SelectionInHand(), RunInputs());
  EXPECT_TRUE(ShownWith(1010, "A to S")) << Screen();
  EXPECT_TRUE(enginetest::Shown(330)) << Screen();
  EXPECT_EQ(Xtr.V.MANxxxxxxxxxxx_, 'S');
}

TEST_F(UnderwritingChecks, ClassIsComparedWithTheFirstCoverageWhateverWasLoaded) {
  // The class check reads the first coverage of the first insured, also
  // when another coverage, or a changed working record, was in hand.
  struct Case {
    const char* name;
    char xtrClass;
    bool secondInHand;
    bool workingChanged;
    bool changed;  // 1010 expected
  };
  // The rows with the second coverage in hand are built so that a wrong comparison gives the
  // opposite result. The extract's P equals the second coverage's class, and Z equals the spoilt
  // working copy, yet both must be reported as a change from A, the class stored in the first
  // coverage.
  const Case cases[] = {
      {"first coverage in hand, same class", 'A', false, false, false},
      {"second coverage in hand, same class as the first", 'A', true, false, false},
      {"second coverage in hand, class of the second", 'P', true, false, true},
      {"first coverage changed in the working record", 'A', false, true, false},
      {"second coverage changed in the working record", 'Z', true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PO.ReclaimMemory(PO.Head);
    InHand().ChangeFlags = tChangeFlags{};
    ChangeMask = 0;
    enginetest::g_screen.clear();
    InsuredRecordInHand(0);
    SetLetter(CL, c.xtrClass);
    CoverageShape base, rider;
    rider.rider = 1;
    rider.plan = "RIDER";
    rider.cls = 'P';
    Single(InsuredShape{}, {base, rider});
    tRINode* first = PO.Head->Coverages;
    ASSERT_NE(first, nullptr);
    if (c.secondInHand) {
      ASSERT_NE(first->Next, nullptr);
      RI.Current = first->Next;
      RI.LoadCurrent();
    }
    if (c.workingChanged) RIClassByte(RI.Working.Values) = static_cast<uint8_t>('Z');
    CheckClass(Engine(), InHand(), SelectionInHand(), RunInputs());
    EXPECT_EQ(enginetest::Shown(1010), c.changed) << Screen();
    if (c.changed) {
      EXPECT_TRUE(ShownWith(1010, std::string("A to ") + c.xtrClass)) << Screen();
    }
    // The check leaves the coverage cursor on the first coverage with its values freshly loaded,
    // so the spoilt Z and the second coverage's plan are gone from the working record.
    EXPECT_EQ(RI.Head, first);
    EXPECT_EQ(RI.Current, first);
    EXPECT_EQ(RIClassByte(RI.Working.Values), static_cast<uint8_t>('A'));
    EXPECT_EQ(RIPlanCode(RI.Working.Values), RIPlanCode(first->Values));
  }
}

TEST_F(UnderwritingChecks, DisabilityCodesBroughtByTheExtract) {
  Xtr.Layout.Loc[OC] = kOccupationAt;
  Xtr.PutBufferBytes(kOccupationAt.Position, "4A");
  Xtr.V.DisabilityPresent = true;
  Xtr.V.OccupationText = "4A";
  // The period entries are addressed from 1, and PeriodChoice 1 selects this one. The elimination
  // number 90 appears in message 1015 in four places, with blanks in front.
  Xtr.V.PeriodText[1] = "D05";
  Xtr.V.PeriodNumber[1] = 5;
  Xtr.V.PeriodLetter[1] = 'D';
  Xtr.V.PeriodChoice = 1;
  Xtr.V.EliminationNumber = 90;
  // Unlike CC against a rating change, a pending NS gives way: the expected code after the check
  // is DI.
  InHand().ChangeFlags.PendingTrxCode = Code2("NS");
  Single();  // the PO record has no disability codes (kind 0)
  CheckClass(Engine(), InHand(), SelectionInHand(), RunInputs());
  EXPECT_EQ(Bits(), "0 10 ");
  EXPECT_EQ(Flags(), "29 ");
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "DI");
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingReason), "CH");
  // No PO period text: benefit code, two blanks, the third text.
  EXPECT_TRUE(ShownWith(1015, "        > to <4A       90>")) << Screen();
  // The new codes are kept with the change flags, and the copy is taken before those flags are
  // cleared below. The second half shows that they are kept even when PO record and extract agree
  // and nothing is recorded.
  const tDisabilityRecord kept = InHand().ChangeFlags.NewDisability;
  EXPECT_EQ(kept.OccupationClass, "4A");
  EXPECT_EQ(kept.EliminationPeriod, 90);

  // The same codes in the PO record: no change, the codes still kept.
  PO.ReclaimMemory(PO.Head);
  InHand().ChangeFlags = tChangeFlags{};
  ChangeMask = 0;
  InsuredShape shape;
  // Taking the PO side from ExtractDisability makes both sides equal by construction, whatever
  // form the texts take when they are padded.
  shape.disability = ExtractDisability();
  Single(shape);
  CheckClass(Engine(), InHand(), SelectionInHand(), RunInputs());
  EXPECT_EQ(Bits(), "");
  EXPECT_EQ(Flags(), "");
  EXPECT_EQ(InHand().ChangeFlags.NewDisability.OccupationClass, "4A");
}

TEST_F(UnderwritingChecks, DisabilityFromTheExtractPadsAndCutsItsTexts) {
  // Each text is its first characters, blanks after its end: compared with
  // the text padded by blanks and cut, over short, exact and long texts.
  const auto padded = [](const std::string& text, size_t width) {
    return (text + std::string(width, ' ')).substr(0, width);
  };
  // The eleven texts are used for both roles, giving 121 pairs. The last one starts with a null
  // character and needs its length given, since the literal alone would make an empty string. In
  // the texts that null is kept, but as a period letter it turns into a blank.
  const std::string texts[] = {"", "4", "4A", "4AB", "D05X", " ", "  ", "   ", " 9", std::string(300, 'Q'),
                               std::string("\0A", 2)};
  for (const std::string& occupation : texts) {
    for (const std::string& period : texts) {
      SCOPED_TRACE("occupation <" + occupation + "> period <" + period + ">");
      Xtr.V.DisabilityPresent = !occupation.empty();
      Xtr.V.OccupationText = occupation;
      Xtr.V.PeriodText[1] = period;
      Xtr.V.PeriodText[2] = occupation;
      // Joined this way, a short period runs on into the occupation before blanks are needed: "4"
      // and "4A" give "44A", which fills the three places exactly.
      Xtr.V.EliminationText = period + occupation;
      Xtr.V.PeriodLetter[1] = period.empty() ? '\0' : period[0];
      Xtr.V.PeriodLetter[2] = 'M';
      // The period number is one byte, so the text of 300 characters gives 44 (300 less 256), and
      // the expected value below is cut in the same way. The elimination number has 16 bits and
      // holds even 300 times 45, or 13500, in full.
      Xtr.V.PeriodNumber[1] = static_cast<uint8_t>(period.size());
      Xtr.V.PeriodNumber[2] = 24;
      Xtr.V.PeriodChoice = 2;
      const uint16_t elimination = static_cast<uint16_t>(occupation.size() * 45);
      Xtr.V.EliminationNumber = elimination;
      const tDisabilityRecord d = ExtractDisability();
      EXPECT_EQ(d.Present, Xtr.V.DisabilityPresent ? 1 : 0);
      EXPECT_EQ(d.PeriodIndicator, 2);
      EXPECT_EQ(d.OccupationClass, padded(occupation, 2));
      EXPECT_EQ(d.BenefitText1, padded(period, 3));
      EXPECT_EQ(d.BenefitText2, padded(occupation, 3));
      EXPECT_EQ(d.EliminationText, padded(period + occupation, 3));
      EXPECT_EQ(d.BenefitKind1, period.empty() || period[0] == '\0' ? ' ' : period[0]);
      EXPECT_EQ(d.BenefitKind2, 'M');
      EXPECT_EQ(d.BenefitPeriod1, static_cast<uint8_t>(period.size()));
      EXPECT_EQ(d.BenefitPeriod2, 24);
      EXPECT_EQ(d.EliminationPeriod, elimination);
      EXPECT_EQ(d.EliminationDigits, FormatPictureText("####", elimination));
      // The record's bytes hold the same.
      tDisabilityRecord expected;
      expected.Present = d.Present;
      expected.PeriodIndicator = 2;
      expected.OccupationClass = padded(occupation, 2);
      expected.BenefitKind1 = d.BenefitKind1;
      expected.BenefitKind2 = 'M';
      expected.BenefitPeriod1 = d.BenefitPeriod1;
      expected.BenefitPeriod2 = 24;
      expected.EliminationPeriod = d.EliminationPeriod;
      expected.BenefitText1 = padded(period, 3);
      expected.BenefitText2 = padded(occupation, 3);
      expected.EliminationText = padded(period + occupation, 3);
      expected.EliminationDigits = d.EliminationDigits;
      EXPECT_EQ(d.ToBytes(), expected.ToBytes());
    }
  }
}

// PeriodIndicator picks the PO benefit text: 2 shows BenefitText2, here A65, and 1 shows
// BenefitText1, here M24. The text before the last number takes 24 characters, followed by the
// number in four places and the closing bracket, 29 in total. An occupation of 30 letters is
// therefore cut at 24 and the number still stands at its place.
TEST_F(UnderwritingChecks, DisabilityTextStaysWithinItsWidth) {
  tDisabilityRecord po;
  po.OccupationClass = "4A";
  po.PeriodIndicator = 2;
  po.BenefitText2 = "A65";
  po.EliminationText = " 90";
  EXPECT_EQ(DisabilityChangeText(po, "5B", "180", 30), "4A A65  90 > to <5B 180   30>");
  po.PeriodIndicator = 1;
  po.BenefitText1 = "M24";
  EXPECT_EQ(DisabilityChangeText(po, "5B", "180", 30), "4A M24  90 > to <5B 180   30>");
  po.OccupationClass = std::string(30, 'X');
  EXPECT_EQ(DisabilityChangeText(po, "5B", "180", 30), std::string(24, 'X') + "  30>");
}

TEST_F(UnderwritingChecks, SmokerCodesAndClassGoIntoTheRecordsOnUpdate) {
  SetLetter(SMxxx_, 'S');
  SetLetter(CL, 'P');
  Single({}, {CoverageShape{}, CoverageShape{1, "ADB"}});
  // Flag 36 is the one the class check sets for a smoker change and flag 27 the one for a class
  // change. With 36 alone the smoker code goes into the PO record and both coverages while their
  // class stays A; once 27 is added, the extract's P follows.
  InHand().ChangeFlags.Flags[36] = 1;
  InsuredExtract(SelectionInHand(), PO.Head).SmokerCode = 'S';
  UpdateSmokerCode(Engine(), InHand(), SelectionInHand(), RunInputs());
  EXPECT_EQ(POSmokerCode(PO.Head->Values), 'S');
  EXPECT_EQ(POSmokerCode(PO.Working.Values), 'S');
  for (tRINode* ri = PO.Head->Coverages; ri; ri = ri->Next) {
    EXPECT_EQ(RISmokerByte(ri->Values), 'S');
    EXPECT_EQ(RIClassByte(ri->Values), 'A');  // class not flagged
    EXPECT_EQ(ri->Changed, 1);
  }
  InHand().ChangeFlags.Flags[27] = 1;
  UpdateSmokerCode(Engine(), InHand(), SelectionInHand(), RunInputs());
  for (tRINode* ri = PO.Head->Coverages; ri; ri = ri->Next) EXPECT_EQ(RIClassByte(ri->Values), 'P');
  EXPECT_EQ(RI.Current, PO.Head->Coverages);
  EXPECT_EQ(PO.Current, PO.Head);
}

TEST_F(UnderwritingChecks, ChangeRatingsTakesTheExtractsRatingsIntoTheRecords) {
  for (const char* version : {"015a", "014a"}) {
    SCOPED_TRACE(version);
    PO.ReclaimMemory(PO.Head);
    // The version is set before Single, so the coverages are encoded in the same layout that
    // ChangeRatings must write and the decoding below must read. It is part of the list's own
    // context and is set back to 015a after the loop.
    RI.Context.Version = version;
    CoverageShape other;
    other.rider = 1;
    other.plan = "NOPLAN";
    Xtr.V.TableRating = 1500;
    Xtr.V.FlatExtra1Years = 3;
    Xtr.V.FlatExtra1Rate = 250;
    Single({}, {CoverageShape{}, other});
    // Building the lists may already have marked the coverages as changed. Clearing the marks lets
    // the test see which ones ChangeRatings touches.
    for (tRINode* ri = PO.Head->Coverages; ri; ri = ri->Next) ri->Changed = 0;
    // The plan list holds the factor as a plain number, so 1.5 here corresponds to the 1500
    // thousandths in the extract and in the records.
    InHand().BasePolicy->RatingFactor = 1.5;
    RE.Working.Values.Date47 = 20250316;
    ChangeRatings(Engine(), InHand(), SelectionInHand(), RunInputs());
    tRINode* base = PO.Head->Coverages;
    EXPECT_EQ(base->Changed, 1);
    EXPECT_EQ(RIRatingFactor(base->Values), 1500);
    EXPECT_EQ(RIFlatExtra1Code(base->Values), 3);
    EXPECT_EQ(RIFlatExtra1Cents(base->Values), 250);
    // The node's image says the same.
    tRIDecodedValues decoded;
    // Decoding works on a copy of the context, so reading the image back cannot disturb the list's
    // own settings. The image is compared as well as the values because a record could be changed
    // in memory without being encoded again.
    tRICodecContext context = RI.Context;
    ASSERT_TRUE(RIDecodeRecord(base->Image, decoded, context).Ok);
    EXPECT_EQ(RIRatingFactor(decoded), 1500);
    EXPECT_EQ(RIRatingAge(decoded), 40);
    // A coverage whose plan is not in the list is left alone.
    EXPECT_EQ(base->Next->Changed, 0);
    EXPECT_EQ(RIRatingFactor(base->Next->Values), 1000);
    EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
    EXPECT_EQ(PORatingFactor(PO.Head->Values), 1500);
    EXPECT_EQ(POFlatExtra1Code(PO.Head->Values), 3);
  }
  RI.Context.Version = "015a";
}

// ---- Joint policies read from a book ---------------------------------------------------------

// A joint policy of two insureds (the second a smoker) and a policy after
// it. The book's sort-order column serves as the smoker field, its
// benefit-option column as the class field.
std::string JointBook() {
  // The first two records share the policy number and differ in joint sequence, 0 and 1, and the
  // second has smoker and class S where the first has N and A. The third record belongs to another
  // policy, so reading ahead has an end to find, and the tests can see whether the extract stands
  // at the right place afterwards.
  return R"({"extract": "BOOK.XTR", "records": [
    {"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
     "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "AGEXISSUE": "40", "RATINGAGEZ": "40",
     "FACEX": "300000", "PLAN": "BASE", "AJOIT JOINT CODE": "J", "SORT ORDER": "N", "B OPTION": "A"},
    {"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "1", "STATUS": "1",
     "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "AGEXISSUE": "40", "RATINGAGEZ": "40",
     "FACEX": "250000", "PLAN": "BASE", "AJOIT JOINT CODE": "J", "SORT ORDER": "S", "B OPTION": "S"},
    {"POLICY NUMBER": "P000000060", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
     "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "100000", "PLAN": "BASE",
     "SORT ORDER": "N", "B OPTION": "A"}]})";
}

// Adds a real extract file to the fixture, because the joint checks read the further insureds'
// records ahead and must then return. Joint prepares the state; ExpectOnTheFirstInsuredsRecord
// proves the return by reading on from there.
class UnderwritingChecksJoint : public UnderwritingChecks {
 protected:
  // The book open, the PO lists of both insureds built from their records,
  // the first insured's record in hand.
  void Joint(const InsuredShape& second) {
    folder = root + "book";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    enginetest::MakeBook(folder, JointBook());
    enginetest::OpenBook(folder);
    // The two columns are moved to the smoker and class fields and removed from their old ones, so
    // a column has one meaning. This happens before the first record is read, since its values are
    // taken through the layout.
    Xtr.Layout.Loc[SMxxx_] = Xtr.Layout.Loc[SO];
    Xtr.Layout.Loc[SO] = {};
    Xtr.Layout.Loc[CL] = Xtr.Layout.Loc[B];
    Xtr.Layout.Loc[B] = {};
    ASSERT_TRUE(Xtr.Has(SMxxx_) && Xtr.Has(CL) && Xtr.Has(AxxIT));
    GetNextVERecord(Engine(), InHand(), RunInputs(), true);
    const std::string policy = Xtr.V.PolicyKey;
    // Reading and building alternate because Insured uses the record in hand: record 0 for insured
    // 0, then the next record for insured 1. Seeking back to 0 and reading again leaves the first
    // insured in hand with the extract standing at record 1.
    Insured(policy, 0, true, InsuredShape{}, {CoverageShape{}});
    GetNextVERecord(Engine(), InHand(), RunInputs(), false);
    ASSERT_EQ(Xtr.V.InsuredNumber(), 1);
    Insured(policy, 1, false, second, {CoverageShape{}});
    Xtr.SeekRecord(0);
    GetNextVERecord(Engine(), InHand(), RunInputs(), false);
    ASSERT_EQ(Xtr.V.InsuredNumber(), 0);
    ASSERT_TRUE(IsJointRecord(RunInputs().XtrEngine));
    FirstInsured();
  }
  // The next record read is the second insured's, then the next policy's.
  void ExpectOnTheFirstInsuredsRecord() {
    // CurrentRecord is the next record to be read, so 1 goes with insured 0 in hand. The two reads
    // below move the extract on to policy P000000060; a test that continues after this must seek
    // back first.
    EXPECT_EQ(Xtr.CurrentRecord, 1);
    EXPECT_EQ(Xtr.V.InsuredNumber(), 0);
    EXPECT_EQ(TrimBlanks(PolicyKey), "P000000050");
    EXPECT_EQ(InHand().PolicyKeyParts.KeyByte13, 0);
    EXPECT_EQ(PO.Current, PO.Head);
    EXPECT_EQ(RI.Current, PO.Head->Coverages);
    GetNextVERecord(Engine(), InHand(), RunInputs(), true);
    EXPECT_EQ(Xtr.V.InsuredNumber(), 1);
    EXPECT_EQ(TrimBlanks(PolicyKey), "P000000050");
    GetNextVERecord(Engine(), InHand(), RunInputs(), true);
    EXPECT_EQ(TrimBlanks(PolicyKey), "P000000060");
  }
  std::string folder;
};

TEST_F(UnderwritingChecksJoint, SecondInsuredsSmokerChangeIsRecordedAndTheExtractPutBack) {
  // The second insured is N in the PO list and S in the book, while the first is N in both. The
  // message must carry the second insured's suffix even though the first is in hand before and
  // after.
  Joint(InsuredShape{});
  CheckSmokerCode(Engine(), InHand(), SelectionInHand(), RunInputs(), false);
  EXPECT_TRUE(ShownWith(1009, "(" + PO.Head->Next->Values.Key.KeySuffix.Form2 + ") N to S")) << Screen();
  EXPECT_EQ(Bits(), "1 ");
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "NS");
  ExpectOnTheFirstInsuredsRecord();
}

TEST_F(UnderwritingChecksJoint, BlankSmokerOfAnInsuredIsTakenFromThePORecordWith404) {
  Joint(InsuredShape{});
  // Blanks the value held for the second insured, not the book's record, which still says S. The
  // check fills the blank with the PO record's N and notes it as 404, and then still reports the
  // change to S.
  InsuredExtract(SelectionInHand(), PO.Head->Next).SmokerCode = ' ';
  CheckSmokerCode(Engine(), InHand(), SelectionInHand(), RunInputs(), false);
  EXPECT_TRUE(ShownWith(404, "PO:N")) << Screen();
  EXPECT_TRUE(ShownWith(1009, "N to S")) << Screen();
  EXPECT_EQ(InsuredExtract(SelectionInHand(), PO.Head->Next).SmokerCode, 'N');
}

TEST_F(UnderwritingChecksJoint, JointRatingAndClassChangesAreRecordedAndApplied) {
  InsuredShape second;
  // The book brings no table rating, so the extract side stands at the standard 1000 and the
  // change reads 1250 to 1000, here in raw thousandths. Status 66 accounts for flag 4 beside the
  // rating's flag 38.
  second.rating = 1250;
  second.status = 66;  // the joint insured has died
  Joint(second);
  CheckJointRating(Engine(), InHand(), SelectionInHand(), RunInputs(), false);
  EXPECT_TRUE(ShownWith(1009, "1250 to 1000")) << Screen();
  EXPECT_EQ(Bits(), "1 ");
  EXPECT_EQ(Flags(), "4 38 ");
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "TB");
  ExpectOnTheFirstInsuredsRecord();

  // The previous expectation has read on to the next policy, so the first insured's record is put
  // in hand again before the second pass. The last argument is now true, which applies the rating:
  // the second PO record must go from 1250 to 1000 and be marked as changed.
  Xtr.SeekRecord(0);
  GetNextVERecord(Engine(), InHand(), RunInputs(), false);
  FirstInsured();
  PO.Head->Next->Changed = 0;
  CheckJointRating(Engine(), InHand(), SelectionInHand(), RunInputs(), true);
  EXPECT_EQ(PORatingFactor(PO.Head->Next->Values), 1000);
  EXPECT_EQ(PO.Head->Next->Changed, 1);
  ExpectOnTheFirstInsuredsRecord();
}

TEST_F(UnderwritingChecksJoint, CheckClassOnAJointRecordReadsAheadAndPutsTheExtractBack) {
  InsuredShape second;
  second.rating = 1250;
  Joint(second);
  CheckClass(Engine(), InHand(), SelectionInHand(), RunInputs());
  EXPECT_TRUE(ShownWith(1009, "1250 to 1000")) << Screen();
  EXPECT_TRUE(ShownWith(1009, "N to S")) << Screen();
  // Message 1011 stays away although the second insured's smoker change is recorded with 1009; the
  // first insured's own code is unchanged.
  EXPECT_EQ(enginetest::Shown(1011), false);
  ExpectOnTheFirstInsuredsRecord();
}

TEST_F(UnderwritingChecksJoint, FailedReadAheadPutsTheExtractAndKeysBack) {
  using Check = void (*)();
  const std::pair<const char*, Check> checks[] = {
      {"smoker", [] { CheckSmokerCode(Engine(), InHand(), SelectionInHand(), RunInputs(), false); }},
      {"joint rating", [] { CheckJointRating(Engine(), InHand(), SelectionInHand(), RunInputs(), false); }},
  };
  for (const auto& [name, check] : checks) {
    SCOPED_TRACE(name);
    PO.ReclaimMemory(PO.Head);
    Joint(InsuredShape{});
    // The extract is cut behind the first record while open.
    const std::string path = folder + "/BOOK.XTR";
    // The file is cut to one record, so the second insured's record cannot be read. Without
    // DropReadAhead the check might still find that record in memory and no error would occur. The
    // error must reach the caller, but keys, cursors and the record in hand have to be put back
    // first.
    const std::string bytes = vttest::ReadFile(path);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Xtr.RecordLength)), 0);
    Xtr.DropReadAhead();
    EXPECT_THROW(check(), tEngineIOError);
    EXPECT_EQ(Xtr.CurrentRecord, 1);
    EXPECT_EQ(Xtr.V.InsuredNumber(), 0);
    EXPECT_EQ(TrimBlanks(PolicyKey), "P000000050");
    EXPECT_EQ(InHand().PolicyKeyParts.KeyByte13, 0);
    EXPECT_EQ(PO.Current, PO.Head);
    // The full contents are written back and the extract is closed, so the next check can make and
    // open its book in the same folder.
    vttest::WriteFile(path, bytes);
    Xtr.CloseFile();
  }
}

// The joint check expects a further insured. On a policy with one it reports 303 and records no
// change, so the mask stays 0.
TEST_F(UnderwritingChecks, JointCheckOnASingleInsuredGives303) {
  Single();
  CheckJointRating(Engine(), InHand(), SelectionInHand(), RunInputs(), false);
  EXPECT_TRUE(enginetest::Shown(303)) << Screen();
  EXPECT_EQ(ChangeMask, 0);
}

}  // namespace underwritingtest
