// The coverage list from the extract: plans read from a real plan header
// file, the base coverage and the benefits built from the extract's values,
// the waiver limited to the base cessions, and the messages each rule
// gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/textutil.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/newfiles.h"
#include "files/policydates.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "records/extractlayout.h"
#include "records/monthlyface.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"

namespace {

// The values one test plan needs; ImageOf turns them into a plan header image. A shape left at its
// defaults has blank benefit codes, no waiver ages and mode factors that run in the order M, P, Q,
// S. Annual has no entry, because the decoded plan answers 1.0 for it.
struct PlanShape {
  std::string key;
  uint8_t minAge = 0, maxAge = 0;
  // The tests read this as the age at which the coverage ends, not as a length: with 95 and issue
  // age 40 the expected benefit period is 95, not 55.
  uint8_t years = 0;
  char letter = 'O';
  std::array<double, 4> modes{0.09, 0.52, 0.265, 0.51};
  std::array<std::string, 7> benefits{};
  bool monthly = false;
  bool waiverFlag = false;
  uint8_t waiverLower = 0, waiverUpper = 0;
};

// Builds the plan image byte by byte at the kPHImage offsets, so the tests don't depend on a plan
// file made elsewhere. Numbers that fit a byte are stored directly and text goes through the
// lambda below.
tPlanImage ImageOf(const PlanShape& p) {
  tPlanImage image;
  // Writes exactly `width` characters: short text is filled up with blanks and longer text is cut,
  // so no field spills into its neighbour. "BASE" in a width of 10 becomes the four letters and
  // six blanks.
  auto text = [&](size_t at, const std::string& t, size_t width) {
    for (size_t i = 0; i < width; ++i) image.Bytes[at + i] = static_cast<uint8_t>(i < t.size() ? t[i] : ' ');
  };
  text(kPHImageKey, p.key, 10);
  text(kPHImageDescription, "Plan " + p.key, 40);
  image.Bytes[kPHImagePlanLetter] = static_cast<uint8_t>(p.letter);
  image.Bytes[kPHImageMinIssueAge] = p.minAge;
  image.Bytes[kPHImageMaxIssueAge] = p.maxAge;
  image.Bytes[kPHImageWaiverLower] = p.waiverLower;
  image.Bytes[kPHImageWaiverUpper] = p.waiverUpper;
  image.Bytes[kPHImageAgeBasis] = 'L';
  image.Bytes[kPHImageBenefitYears] = p.years;
  image.Bytes[kPHImageWaiverFlag] = p.waiverFlag ? 1 : 0;
  image.Bytes[kPHImageMonthlyValues] = p.monthly ? 1 : 0;
  // The factors are copied as the eight raw bytes of a double, one after another; memcpy avoids
  // any alignment demand on the byte array.
  for (size_t i = 0; i < 4; ++i) std::memcpy(&image.Bytes[kPHImageModeFactors + 8 * i], &p.modes[i], 8);
  for (size_t b = 0; b < 7; ++b) {
    // Each benefit code takes ten characters and is followed by one more byte, which is blanked
    // here as well. An empty shape entry therefore leaves eleven blanks, meaning the plan names no
    // such benefit.
    text(kPHImageBenefitPlans[b], p.benefits[b], 10);
    image.Bytes[kPHImageBenefitPlans[b] + 10] = ' ';
  }
  image.Bytes[350] = image.Bytes[351] = ' ';  // a two-byte code the decode blanks
  // Letter and name of the unit table stay blank in all test plans. That is why
  // BaseCoverageFromTheExtractAndItsPlan expects message 104 and error level 2 even though
  // everything else is in order.
  image.Bytes[kPHImageUnitTableLetter] = ' ';
  text(kPHImageUnitTableName, "", 10);
  return image;
}

// Encodes an image with an empty band table into the stored record form of the current layout. The
// check is an EXPECT because ASSERT macros can't be used in a function that returns a value.
std::string StoredOf(const tPlanImage& image) {
  std::string stored;
  tBandTable bands;
  EXPECT_TRUE(EncodePlanRecord(image, bands, PHLayoutCurrent().Fields, PHLayoutCurrent().RecordLength, stored));
  return stored;
}

// Fixture for the coverage rules. It writes a small plan file, fills the extract values for one
// policy issued 20150101 at age 40 and starts the coverage list with a single empty base node.
// Tests then change a few values and call SetBasePol before SetBenefits, since the benefits are
// measured against the base coverage and looked up through its plan.
class CoverageList : public basefile::BaseFileTest, public enginetest::tFreshRun {
 protected:
  // The order matters: the base fixture provides `root`, the folder must exist before the plan
  // file is made in it, and the plan file must exist before PH opens it.
  void SetUp() override {
    BaseFileTest::SetUp();
    ASSERT_EQ(std::system(("mkdir -p '" + root + "AB'").c_str()), 0);
    enginetest::OpenErrorFile(root);
    // Benefit periods are end ages.
    PlanShape base{"BASE", 18, 65, 95};
    // The positions decide which benefit each plan serves: first ADB, second CI, third waiver,
    // fourth the first user benefit. A benefit with a blank code in the extract falls back to the
    // entry here.
    base.benefits = {"ADBPLAN", "CIRPLAN", "WPPLAN", "USER1", "", "", ""};
    // The end age 99 is above the base plan's 95 on purpose, so that a benefit period has
    // something to be cut back to.
    PlanShape adb{"ADBPLAN", 18, 60, 99};
    // The upper issue age 45 admits the default insured of 40 but not the insured of 50 in
    // BenefitRules.
    PlanShape cir{"CIRPLAN", 20, 45, 65};
    PlanShape wp{"WPPLAN", 18, 55, 60, 'W'};
    PlanShape user{"USER1", 0, 0, 70};
    // End age 45 leaves a policy issued at 40 only five years, which the run-out case in
    // BaseCoverageMessages needs.
    PlanShape shortPlan{"SHORT", 0, 0, 45};
    PlanShape monthly{"MONTHLY", 0, 0, 80};
    monthly.monthly = true;
    reftest::tRecords records;
    for (const PlanShape& p : {base, adb, cir, wp, user, shortPlan, monthly})
      records.push_back({PadRight(p.key, 10), StoredOf(ImageOf(p))});
    // The plans are listed above in the order they are explained, not by key, so they are sorted
    // before the file is made: ADBPLAN comes first and WPPLAN last.
    std::sort(records.begin(), records.end());
    ASSERT_TRUE(reftest::MakeFile(root + "AB", "PH", 10, PHLayoutCurrent().RecordLength, "000b", records));
    ASSERT_TRUE(PH.OpenPlanFile("PH", root + "AB/", false, true));
    // The extract values and layout are shared by all tests in the program, so they are cleared
    // before this test's own values go in. With the layout empty, no benefit group counts as
    // delivered until Define places its fields.
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};
    Xtr.V.PolicyKey = "POL0012345";
    Xtr.V.StatusRecord[0] = 1;
    Xtr.V.PL = "BASE";
    Xtr.V.IssueAge = 40;
    Xtr.V.FaceAmount = 250000;
    // Ratings are held in thousandths here: 1250 is expected back as the factor 1.25 on the base
    // coverage.
    Xtr.V.TableRating = 1250;
    inputs.XtrEngine = tXtrEngineValues{};
    PO.ReclaimMemory(PO.Head);
    PO.Working = tPORecord{};
    PO.Working.Values.Date1 = 20150101;
    POIssueAge(PO.Working.Values) = 40;
    SetPOModeLetter(PO.Working.Values, 'M');
    // Marks the policy as new business, so the coverage is built from the extract's values.
    p.PolicyState.NotInforce = 1;
    RI.Working = tRINode{};
    s.CoverageOptions = tCoverageOptions{};
    s.BenefitAgeOutOfRange = 0;
    // Both pointers start on the same node: BasePolicy is the head of the list and Rider the
    // coverage being worked on. ReclaimRiderList gives the nodes back, so a test that clears the
    // list has to allocate a new head before it calls SetBasePol again.
    p.BasePolicy = p.Rider = new tRiderRecord;
  }
  // Gives back the lists and files first and leaves the base fixture for last. The shared extract
  // values, layout and coverage options are set back to their defaults so that nothing carries
  // over into the next test.
  void TearDown() override {
    ReclaimRiderList();
    // The nodes are gone at this point, so the working pointer must not keep pointing at one.
    p.Rider = nullptr;
    PO.ReclaimMemory(PO.Head);
    PH.CloseFile();
    MonthlyFace.CloseFile();
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};
    s.CoverageOptions = tCoverageOptions{};
    enginetest::CloseAll();
    BaseFileTest::TearDown();
  }

  // The extract has the benefit group's flag, plan code, face and rating
  // fields.
  void Define(int group) {
    // An entry in Loc is what makes a field part of the extract; the positions themselves don't
    // matter here, because Benefit writes the decoded values straight into Xtr.V.Coverage. Each
    // element gets a different offset, for instance 500 plus 20 times the group plus the element.
    for (XtrCoverageElement e : {PresentI, CodePL, NumberF, NumberC, RatingRA})
      Xtr.Layout.Loc[CoverageField(group, e)] = {static_cast<uint16_t>(500 + 20 * group + e), 1};
  }
  // Describes one benefit as the extract would deliver it, with a standard rating of 1.0. Calling
  // it again for the same group replaces the values, which is how the tests play the next month's
  // extract. An empty `plan` leaves the choice to the base plan.
  void Benefit(int group, bool present, int32_t face, const std::string& plan = "") {
    Define(group);
    tXtrCoverageValues& v = Xtr.V.Coverage[static_cast<size_t>(group)];
    v.CoveragePresent = present;
    v.CoverageNumberF = face;
    v.CoverageCode = plan;
    v.CoverageRating = 1.0;
  }

  // Lists the coverage list in its own order as text, so one comparison checks order, number and
  // content together. The fields are rider number, plan code, face, amount at risk and benefit
  // period, as in "0 BASE 250000 250000 95".
  std::vector<std::string> Nodes() const {
    std::vector<std::string> out;
    for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next)
      out.push_back(std::to_string(n->RiderNumber) + " " + TrimBlanks(n->PlanCode) + " " + std::to_string(n->Face) +
                    " " + std::to_string(n->AmtAtRisk) + " " + std::to_string(n->BenefitPeriod));
    return out;
  }
  // Counts the lines of the error file that contain the digits of the number anywhere, each line
  // once. The file grows during a test, so tests that run several cases compare the count before
  // and after instead of expecting a fixed one.
  int Count(int number) {
    const std::string n = std::to_string(number);
    int k = 0;
    for (const std::string& l : enginetest::ErrorLines(root))
      if (l.find(n) != std::string::npos) ++k;
    return k;
  }
  // All messages so far in one string, attached to failing checks so that the rule that stopped
  // the policy can be read from the test output.
  std::string Screen() {
    std::string all;
    for (const std::string& l : enginetest::ErrorLines(root)) all += l + "\n";
    return all;
  }
};

// A plan code is held padded to 10 characters: the padded form is always 10
// long, so cutting it to 10 changes nothing, and a code already 10 long is
// its own padded form (the coverage nodes take such a code as it is).
TEST(PlanValues, PaddedPlanCodeIsTenLongAndItsOwnPaddedForm) {
  // Besides short and long codes the list holds blanks inside and in front, a tab and zero bytes,
  // since only the length may decide what PadRight does. "ABCDEFGHI  KL" has 13 characters and is
  // cut to "ABCDEFGHI ", which keeps its tenth, blank character. The lengths given to std::string
  // keep the text from ending at the first zero byte.
  const std::string cases[] = {"",           " ",           "A",          "TERM10",       "TERM10    ",
                               "TERM10  X ", "ABCDEFGHIJ",  "ABCDEFGHIJK", "ABCDEFGHI  KL", "          ",
                               "  LEAD",     std::string("AB\0CD", 5), std::string(10, '\0'), "WP\t       "};
  for (const std::string& text : cases) {
    const std::string padded = PadRight(text, 10);
    ASSERT_EQ(padded.size(), 10u) << "[" << text << "]";
    EXPECT_EQ(padded.substr(0, 10), padded) << "[" << text << "]";
    EXPECT_EQ(PadRight(padded, 10), padded) << "[" << text << "]";
    // Only codes that are already ten long, such as "TERM10  X " or ten zero bytes, must come back
    // unchanged.
    if (text.size() == 10) {
      EXPECT_EQ(PadRight(text, 10), text) << "[" << text << "]";
    }
  }
}

// Sends a plan with a distinct value in each named field through encode and decode, then reads it
// by name. Because the values differ, a field read from a neighbour's offset would show up.
// Encoding the result again must give the same bytes.
TEST(PlanValues, NamedPlanValuesSurviveTheStoredRecord) {
  PlanShape p{"WAIVE", 18, 60, 25, 'W'};
  p.benefits = {"A", "B", "C", "D", "E", "F", "G"};
  p.monthly = true;
  p.waiverFlag = true;
  p.waiverLower = 55;
  p.waiverUpper = 65;
  const std::string stored = StoredOf(ImageOf(p));
  tPlanImage image;
  tBandTable bands;
  DecodePlanRecord(stored, PHLayoutCurrent().Fields, image, bands, nullptr);
  EXPECT_EQ(image.MinIssueAge(), 18);
  EXPECT_EQ(image.MaxIssueAge(), 60);
  EXPECT_EQ(image.BenefitYears(), 25);
  EXPECT_EQ(image.PlanLetter(), 'W');
  EXPECT_EQ(image.AgeBasis(), 'L');
  EXPECT_TRUE(image.WaiverFlag());
  EXPECT_EQ(image.WaiverLower(), 55);
  EXPECT_EQ(image.WaiverUpper(), 65);
  EXPECT_TRUE(image.HasMonthlyValues());
  const char* names[] = {"A", "B", "C", "D", "E", "F", "G"};
  for (int b = 0; b < 7; ++b)
    EXPECT_EQ(TrimBlanks(image.BenefitPlan(static_cast<tPlanBenefit>(b))), names[b]) << b;
  // The first four come from the stored factors; annual and a blank mode have none stored and give
  // 1.0.
  const std::pair<char, double> factors[] = {{'M', 0.09}, {'P', 0.52}, {'Q', 0.265}, {'S', 0.51}, {'A', 1.0},
                                             {' ', 1.0}};
  for (const auto& [mode, factor] : factors) EXPECT_DOUBLE_EQ(image.ModeFactor(mode), factor) << mode;
  // Both limits belong to the allowed range: 18 and 60 pass, 17 and 61 don't.
  EXPECT_TRUE(image.AgeWithinLimits(18));
  EXPECT_TRUE(image.AgeWithinLimits(60));
  EXPECT_FALSE(image.AgeWithinLimits(17));
  EXPECT_FALSE(image.AgeWithinLimits(61));
  // Written back, the stored record is the same bytes.
  std::string again;
  ASSERT_TRUE(EncodePlanRecord(image, bands, PHLayoutCurrent().Fields, PHLayoutCurrent().RecordLength, again));
  EXPECT_EQ(again, stored);
}

TEST_F(CoverageList, BaseCoverageFromTheExtractAndItsPlan) {
  // Runs on the fixture's values unchanged, so the expectations below show where each one ends up
  // in the base node: the extract's face becomes face, amount at risk and in-force face, while
  // benefit period and premium factor come from the plan.
  SetBasePol(Engine.Run, p, s, inputs);
  EXPECT_EQ(p.PolicyErrorLevel, 2) << Screen();  // 104: the plan names no unit-amount table
  EXPECT_EQ(Count(104), 1);
  EXPECT_EQ(TrimBlanks(p.BasePolicy->PlanCode), "BASE");
  EXPECT_EQ(p.BasePolicy->Face, 250000);
  EXPECT_EQ(p.BasePolicy->AmtAtRisk, 250000);
  EXPECT_EQ(p.BasePolicy->InforceFace, 250000);
  EXPECT_EQ(p.BasePolicy->IssueAge, 40);
  EXPECT_EQ(p.BasePolicy->BenefitPeriod, 95);
  EXPECT_DOUBLE_EQ(p.BasePolicy->RatingFactor, 1.25);
  EXPECT_DOUBLE_EQ(p.BasePolicy->PremiumFactor, 0.09);  // mode M
  // Without a unit-amount table the amount stays at 1.0; message 104 only raises the level to 2
  // and the node is still filled.
  EXPECT_DOUBLE_EQ(p.BasePolicy->UnitAmount, 1.0);
  EXPECT_EQ(p.BasePolicy->InExtract, 1);
  EXPECT_EQ(p.BasePolicy->Inforce, 1);
  EXPECT_EQ(p.BasePolicy->SetFlags[0], 255);
  EXPECT_EQ(p.BasePolicy->Next, nullptr);
}

// Runs SetBasePol once per case with one value out of line, and checks that the expected message
// is written exactly once more and which error level it leaves. Level 3 is the one the other tests
// treat as a failed policy; level 2 lets it go on.
TEST_F(CoverageList, BaseCoverageMessages) {
  struct Case {
    const char* what;
    std::string plan;
    uint8_t age;
    int32_t face;
    double cash;
    int32_t initial;
    int message;
    uint8_t level;
  };
  // The cash value case needs 5000 against a face of 1000. The age case uses 70, above BASE's
  // limit of 65. The last case keeps everything valid but sets an initial date later than the end
  // of the SHORT plan.
  const Case cases[] = {
      {"plan not in the file", "NOSUCH", 40, 250000, 0, 0, 100, 3},
      {"issue age above the plan's", "BASE", 70, 250000, 0, 0, 101, 2},
      {"face 0", "BASE", 40, 0, 0, 0, 401, 3},
      {"cash value above the face", "BASE", 40, 1000, 5000, 0, 402, 3},
      {"plan run out before the initial date", "SHORT", 40, 250000, 0, 20230101, 400, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = Count(c.message);
    // The level is cleared for each case, so what is checked afterwards comes from this case
    // alone.
    p.PolicyErrorLevel = 0;
    Xtr.V.PL = c.plan;
    Xtr.V.IssueAge = c.age;
    Xtr.V.FaceAmount = c.face;
    // Put back to 1 for each case because the run-out rule writes 4 into the extract's status.
    Xtr.V.StatusRecord[0] = 1;
    inputs.XtrEngine.CashValue = c.cash;
    CompanySetUp.InitialDate = c.initial;
    // The same base node is filled again for every case, so the working pointer has to stand on
    // it.
    p.Rider = p.BasePolicy;
    SetBasePol(Engine.Run, p, s, inputs);
    EXPECT_EQ(Count(c.message), before + 1) << Screen();
    EXPECT_EQ(p.PolicyErrorLevel, c.level);
    // SHORT ends at age 45, five years after issue at 40 on 20150101, so in 2020 and before
    // 20230101. The status turns to 4 both in the extract and in PO.Working, and the 8 years are
    // those from 2015 to 2023.
    if (c.message == 400) {
      EXPECT_EQ(Xtr.V.Status(), 4);
      EXPECT_EQ(PO.Working.Values.Status[0], 4);
      EXPECT_EQ(s.YearsBeforeInitialDate, 8);
    }
  }
  // CompanySetUp is shared by the tests, so the date must not stay set.
  CompanySetUp.InitialDate = 0;
}

TEST_F(CoverageList, BenefitsAreAddedOnTheNextClearRiderBits) {
  SetBasePol(Engine.Run, p, s, inputs);
  // Bit 0 stands for rider 1. With it taken, the three benefits present get numbers 2, 3 and 4 and
  // the mask grows from 0b1 to 0b1111. The absent waiver uses up no number.
  SetPORiderMask(PO.Working.Values, 0b1);  // rider 1 is in force
  Benefit(kCovADB, true, 100000);
  Benefit(kCovCI, true, 50000);
  Benefit(kCovW, false, 0);
  Benefit(kCovUSR1, true, 20000);
  SetBenefits(p, s, 0, Xtr.V.KeyParts);
  // ADBPLAN ends at 99 by its own plan but is held to the base coverage's 95; CIRPLAN's 65 and
  // USER1's 70 are below it and stay.
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"0 BASE 250000 250000 95", "2 ADBPLAN 100000 100000 95",
                                               "3 CIRPLAN 50000 50000 65", "4 USER1 20000 20000 70"}))
      << Screen();
  EXPECT_EQ(PORiderMask(PO.Working.Values), 0b1111);
  // A benefit period never runs past the base coverage's.
  for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next) EXPECT_LE(n->BenefitPeriod, 95);
  EXPECT_LT(p.PolicyErrorLevel, 3);
}

TEST_F(CoverageList, BenefitRules) {
  struct Case {
    const char* what;
    int group;
    bool present;
    int32_t face;
    std::string plan;
    int message;  // 0: none
    uint8_t level;
    size_t nodes;
  };
  // The first case still adds a node although it fails the policy with level 3, so two nodes are
  // expected. The age and missing-plan cases give level 2 and no node. An absent benefit gives no
  // message even though its face is filled.
  const Case cases[] = {
      {"present with face 0", kCovADB, true, 0, "", 338, 3, 2},
      {"insured older than the plan allows", kCovCI, true, 10000, "CIRPLAN", 101, 2, 1},
      {"plan not in the file", kCovADB, true, 10000, "GONE", 100, 2, 1},
      {"not present", kCovADB, false, 10000, "", 0, 0, 1},
  };
  Xtr.V.IssueAge = 50;  // above the CIR plan's 45
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a list that holds the base node alone, so the node count at the end
    // tells what SetBenefits added.
    ReclaimRiderList();
    p.BasePolicy = p.Rider = new tRiderRecord;
    SetBasePol(Engine.Run, p, s, inputs);
    // SetBasePol has already raised the level to 2 with message 104. It is cleared here, between
    // the two calls, so that the level checked below is the benefit's own.
    p.PolicyErrorLevel = 0;
    s.BenefitAgeOutOfRange = 0;
    // Clearing layout and coverages leaves only the group of this case defined; otherwise an
    // earlier case's benefit would be handled again.
    Xtr.Layout = tXtrLayoutSettings{};
    Xtr.V.Coverage = {};
    Benefit(c.group, c.present, c.face, c.plan);
    const int before = c.message ? Count(c.message) : 0;
    SetBenefits(p, s, 0, Xtr.V.KeyParts);
    if (c.message) {
      EXPECT_EQ(Count(c.message), before + 1) << Screen();
    }
    EXPECT_EQ(p.PolicyErrorLevel, c.level) << Screen();
    size_t n = 0;
    for (const tRiderRecord* r = p.BasePolicy; r; r = r->Next) ++n;
    EXPECT_EQ(n, c.nodes);
    // The counter is raised by the age rule alone; a missing plan or a face of 0 leaves it at 0.
    EXPECT_EQ(s.BenefitAgeOutOfRange, c.message == 101 ? 1 : 0);
  }
}

// A benefit's plan code of any width is looked up and held as its padded
// form: the node made for it, or the node it marks, is the one the padded
// code names; a code whose padded form names no plan makes no node.
TEST_F(CoverageList, BenefitPlanCodesOfEveryWidthAreTakenPadded) {
  struct Case {
    std::string code;
    bool found;
  };
  // "ADBPLAN   XY" is found because the cut to ten characters drops the XY, while "ADBPLANXYZ" is
  // exactly ten long and keeps its last letters. Leading blanks, a tab and a zero byte are part of
  // the code and make it name no plan.
  const Case cases[] = {
      {"ADBPLAN", true},         {"ADBPLAN   ", true},  {"ADBPLAN   XY", true}, {"ADBPLAN       ", true},
      {"ADBPLANXYZ", false},     {"  ADBPLAN", false},  {"ADBPLAN\t", false},   {std::string("ADBPLAN\0", 8), false},
      {"", true},  // the base plan's ADB benefit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.code + "]");
    ReclaimRiderList();
    p.BasePolicy = p.Rider = new tRiderRecord;
    SetBasePol(Engine.Run, p, s, inputs);
    Xtr.Layout = tXtrLayoutSettings{};
    Xtr.V.Coverage = {};
    // With no rider number taken, an earlier case can't influence where this one's benefit goes.
    SetPORiderMask(PO.Working.Values, 0);
    Benefit(kCovADB, true, 100000, c.code);
    SetBenefits(p, s, 0, Xtr.V.KeyParts);
    const tRiderRecord* node = p.BasePolicy->Next;
    // An ASSERT, because the lines after it depend on the answer: a code that names no plan ends
    // its case here.
    ASSERT_EQ(node != nullptr, c.found) << Screen();
    if (!node) continue;
    const std::string expected = c.code.empty() ? PadRight("ADBPLAN", 10) : PadRight(c.code, 10);
    EXPECT_EQ(node->PlanCode, expected);
    EXPECT_EQ(node->InExtract, 1);
    // The next extract names the benefit absent: the same node is marked.
    Benefit(kCovADB, false, 100000, c.code);
    SetBenefits(p, s, 0, Xtr.V.KeyParts);
    // The pointer is compared, not the content: the benefit must be recognised by its padded code
    // and its existing node marked, with no second node made.
    EXPECT_EQ(p.BasePolicy->Next, node);
    EXPECT_EQ(node->InExtract, 0);
    EXPECT_EQ(node->Next, nullptr);
  }
}

// A user benefit without a face neither adds nor marks a node; with one, a
// blank code takes the base plan's user benefit and an own code of any
// width is taken padded.
TEST_F(CoverageList, UserBenefitFaceAndPlanCode) {
  struct Case {
    std::string code;
    int32_t face;
    std::string node;  // "": no node
  };
  // "ADBPLAN   " shows that a user benefit takes whatever plan its own code names, not only the
  // base plan's USER1. The last two cases have no face and must leave both the list and the rider
  // mask untouched. This differs from an ADB benefit, where a present benefit with face 0 gives
  // message 338.
  const Case cases[] = {
      {"", 20000, "USER1"},        {"USER1", 20000, "USER1"}, {"USER1     ZZ", 20000, "USER1"},
      {"ADBPLAN   ", 7000, "ADBPLAN"}, {"", 0, ""},               {"USER1", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.code + "] " + std::to_string(c.face));
    ReclaimRiderList();
    p.BasePolicy = p.Rider = new tRiderRecord;
    SetBasePol(Engine.Run, p, s, inputs);
    Xtr.Layout = tXtrLayoutSettings{};
    Xtr.V.Coverage = {};
    SetPORiderMask(PO.Working.Values, 0);
    Benefit(kCovUSR1, true, c.face, c.code);
    SetBenefits(p, s, 0, Xtr.V.KeyParts);
    const tRiderRecord* node = p.BasePolicy->Next;
    if (c.node.empty()) {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(PORiderMask(PO.Working.Values), 0);
      continue;
    }
    ASSERT_NE(node, nullptr) << Screen();
    EXPECT_EQ(node->PlanCode, PadRight(c.node, 10));
    EXPECT_EQ(node->Face, c.face);
    // A later extract with the block's face 0 leaves the node as it is.
    Benefit(kCovUSR1, true, 0, c.code);
    SetBenefits(p, s, 0, Xtr.V.KeyParts);
    EXPECT_EQ(p.BasePolicy->Next, node);
    // The node still counts as in the extract, and the old face stays, since the block is skipped
    // as a whole and not read as a removal.
    EXPECT_EQ(node->InExtract, 1);
    EXPECT_EQ(node->Face, c.face);
  }
}

TEST_F(CoverageList, AbsentBenefitTakesItsNodeOutOfTheExtract) {
  // A benefit that disappears from the extract keeps its node in the list; only InExtract goes
  // from 1 to 0. Code that walks the list must therefore look at the flag and not take a node's
  // presence as proof that the extract still has the benefit.
  SetBasePol(Engine.Run, p, s, inputs);
  Benefit(kCovADB, true, 100000);
  SetBenefits(p, s, 0, Xtr.V.KeyParts);
  ASSERT_NE(p.BasePolicy->Next, nullptr);
  EXPECT_EQ(p.BasePolicy->Next->InExtract, 1);
  // The next extract says the benefit is gone.
  Benefit(kCovADB, false, 100000);
  SetBenefits(p, s, 0, Xtr.V.KeyParts);
  EXPECT_EQ(p.BasePolicy->Next->InExtract, 0);
  EXPECT_EQ(p.BasePolicy->Next->Next, nullptr);
}

TEST_F(CoverageList, FaceForADateWithoutMonthlyValuesIsTheFace) {
  SetBasePol(Engine.Run, p, s, inputs);
  // BASE has no monthly values, so the face passed in comes back for whatever date is asked.
  EXPECT_EQ(GetFaceForDate(p, 123456, 20200101), 123456);
  // A plan with monthly values but no monthly-face trailers open.
  Xtr.V.PL = "MONTHLY";
  p.Rider = p.BasePolicy;
  SetBasePol(Engine.Run, p, s, inputs);
  // Confirms that the plan does ask for monthly faces, so the unchanged result below is due to the
  // trailers not being open.
  EXPECT_TRUE(p.BasePolicy->Plan.HasMonthlyValues());
  EXPECT_EQ(GetFaceForDate(p, 123456, 20200101), 123456);
}

TEST_F(CoverageList, FaceForADateFromTheMonthlyFaceTrailers) {
  // The generator's trailers: POL0001 (sequence 1, insured 0) has the faces
  // 1001-1012 in its first year and 2001-2012 in its second.
  vttest::RunResult r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/extractgen.py"), root});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The trailer file is opened by its bare name, so the working directory moves to `root` for the
  // opening and goes back right after it.
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(root);
  ASSERT_TRUE(MonthlyFace.OpenFile("TRAILER.XTR", true, false));
  std::filesystem::current_path(cwd);
  Xtr.V.PL = "MONTHLY";
  Xtr.V.PolicyKey = "POL0001";
  // These two key bytes are the sequence and the insured number by which the policy's trailers are
  // found; they have to match the generator's POL0001.
  Xtr.V.KeyParts.KeyByte12 = 1;
  Xtr.V.KeyParts.KeyByte13 = 0;
  SetBasePol(Engine.Run, p, s, inputs);
  // The base face is the first month's.
  EXPECT_EQ(p.BasePolicy->Face, 1001) << Screen();
  EXPECT_EQ(p.BasePolicy->AmtAtRisk, 1001);
  EXPECT_EQ(RIMonthlyFaceFlag(RI.Working.Values), 1);
  struct Case {
    int32_t date;
    int32_t face;
  } cases[] = {{20150301, 1002}, {20160101, 1012}, {20160201, 2001}, {20170101, 2012}};
  // The face is the one of the last completed month since 20150101. 20150301 is two months on and
  // gives 1002; 20160101 is twelve months on and gives 1012; 20160201 is the thirteenth and starts
  // the second year with 2001. The 250000 passed in isn't used, and the result is also stored in
  // the working rider and in RI.Working.
  for (const Case& c : cases) {
    EXPECT_EQ(GetFaceForDate(p, 250000, c.date), c.face) << c.date;
    EXPECT_EQ(p.Rider->Face, c.face);
    EXPECT_EQ(RIFace(RI.Working.Values), c.face);
  }
  // No third year: message 501 fails the policy.
  EXPECT_EQ(Count(501), 0);
  // 25 months after issue would need a third year's trailer. The result is 0, not the face passed
  // in.
  EXPECT_EQ(GetFaceForDate(p, 250000, 20170201), 0);
  EXPECT_EQ(Count(501), 1) << Screen();
  EXPECT_EQ(p.PolicyErrorLevel, 3);
  MonthlyFace.CloseFile();
}

// A waiver on a new policy limited to the base cessions it shares a
// cession number with.
class WaiverLimit : public CoverageList {
 protected:
  // Adds the PO, RI and RE files to the plan file. They have to be made before they can be opened,
  // and CoverageList's SetUp has to run first because it creates the AB folder.
  void SetUp() override {
    CoverageList::SetUp();
    for (const char* type : {"PO", "RI", "RE"}) MakePair(type);
    ASSERT_TRUE(PO.OpenPOFile("PO", "", true, true));
    ASSERT_TRUE(RI.OpenRIFile("RI", "", true, true));
    ASSERT_TRUE(RE.OpenREFile("RE", "", true, true));
  }
  // The record lists are given back while the files are still open, and the inherited clean-up
  // comes last.
  void TearDown() override {
    PO.ReclaimMemory(PO.Head);
    PO.CloseExternalFile();
    RI.CloseExternalFile();
    RE.CloseExternalFile();
    CoverageList::TearDown();
  }
  void MakePair(const std::string& type) { enginetest::MakeInforcePair(root + "AB/", type); }
  // Sets up one coverage with its cessions in the record lists. Cessions are numbered from 1 in
  // the order given. The policy's PO record must be current before the call, because the coverages
  // are then found under PO.Head. The values are changed in Working first and encoded afterwards,
  // so that the record carries them.
  void Coverage(uint8_t rider, int32_t face, const std::vector<std::pair<std::string, int32_t>>& cessions) {
    tKeySuffix s;
    RI.FindOrReadRecord("POL0012345", s, rider, true);
    RIFace(RI.Working.Values) = face;
    RI.EncodeRecord();
    uint8_t n = 1;
    for (const auto& [number, amount] : cessions) {
      RE.FindOrReadRecord("POL0012345", s, rider, n++, true);
      RECessionNumber(RE.Working.Values) = number;
      // Switched to 0 so that the amount below is taken as a plain amount.
      RE.Working.Values.RatioSwitch = 0;
      RE.Working.Values.CededAmount = amount;
      RE.EncodeRecord(true);
    }
  }
};

TEST_F(WaiverLimit, NewPolicyWaiverTakesTheMatchingBaseCessions) {
  tKeySuffix s;
  ASSERT_EQ(PO.FindOrReadRecord("POL0012345", s, true), 1);
  PO.LoadCurrent();
  // The base has three cessions, and the waiver shares C-1 and C-3 with it. C-2 is missing from
  // the waiver and C-9 from the base, so both kinds of mismatch are covered.
  Coverage(0, 300000, {{"C-1", 100000}, {"C-2", 50000}, {"C-3", 150000}});
  Coverage(1, 300000, {{"C-1", 0}, {"C-3", 0}, {"C-9", 7000}});
  ASSERT_NE(PO.Head, nullptr);
  ASSERT_NE(PO.Head->Coverages, nullptr);
  tRiderRecord node;
  node.RiderNumber = 1;
  node.Face = 300000;
  LimitWaiver(p, node);
  // 100000 from C-1 and 150000 from C-3 make 250000. C-2 isn't on the waiver and C-9 isn't on the
  // base, so neither counts.
  EXPECT_EQ(node.Face, 250000);
  EXPECT_EQ(node.AmtAtRisk, 250000);
  tRINode* waiver = nullptr;
  for (tRINode* c = PO.Head->Coverages; c; c = c->Next)
    if (c->Values.Key.RiderNumber == 1) waiver = c;
  ASSERT_NE(waiver, nullptr);
  EXPECT_EQ(RIFace(waiver->Values), 250000);
  std::vector<int32_t> amounts;
  for (tRENode* e = waiver->Cessions; e; e = e->Next) amounts.push_back(e->Values.CededAmount);
  // The matching cessions took the base's amounts in place of their 0; C-9 has no partner and
  // keeps its 7000.
  EXPECT_EQ(amounts, (std::vector<int32_t>{100000, 150000, 7000}));
  // A coverage record with its bit-10 flag keeps its face.
  waiver->Image[45] = static_cast<char>(waiver->Image[45] | 0x04);
  // The earlier call lowered the face to 250000, so it is raised again; otherwise an unchanged
  // value would prove nothing.
  node.Face = 300000;
  LimitWaiver(p, node);
  EXPECT_EQ(node.Face, 300000);
  // The flag is taken off again so that the next check depends on the extract's amount alone.
  waiver->Image[45] = static_cast<char>(waiver->Image[45] & ~0x04);
  // The extract's WP second amount leaves the waiver as it is.
  Xtr.Layout.Loc[CoverageField(kCovW, NumberC)] = {600, 1};
  Xtr.V.Coverage[kCovW].CoverageNumberC = 5;
  node.Face = 300000;
  LimitWaiver(p, node);
  EXPECT_EQ(node.Face, 300000);
}

}  // namespace

namespace {

// A new policy's PO and RI records made from the extract, written, and
// assembled again from the files.
TEST_F(WaiverLimit, NewPolicyRecordsFromTheExtractAreAssembledBack) {
  // The same opening steps as in FirstInsured below: connect, set the processing date, find or
  // create the PO record and load it, then SetPOValues, and last SetRIValues once per coverage.
  ConnectAssembly(Engine.Run, s);
  Xtr.V.POxxxxD = 20150101;
  Xtr.V.Birthdate = 19750101;
  Xtr.V.PremiumMode = "M";
  Xtr.V.KeyParts.KeyByte12 = 1;
  // The parts are expected trimmed and joined with semicolons. Empty ones keep their separator,
  // which gives "K1;K2;;".
  Xtr.V.TextPart[1] = "K1";
  Xtr.V.TextPart[2] = " K2 ";
  // The insured's name, each part wider than the record keeps it.
  Xtr.V.InsuredName.FirstName = "MARGARETHE-ELISABETH ";
  Xtr.V.InsuredName.MiddleName = "ANNA";
  // The leading blanks must go before the name is cut to 20 characters. Cutting first would spend
  // two places on blanks and end in "-S" instead of "-SMI".
  Xtr.V.InsuredName.LastName = "  VANDERWESTHUIZEN-SMITH";
  Xtr.V.InsuredName.NameSuffix = "JR";
  Benefit(kCovADB, true, 100000);
  ProcessingDate = 20150201;
  ASSERT_EQ(PO.FindOrReadRecord(Xtr.V.PolicyKey, Xtr.V.KeyParts, true), 1);
  PO.LoadCurrent();
  SetPOValues(Engine.Run, p, s, inputs, true);
  EXPECT_LT(p.PolicyErrorLevel, 3) << Screen();
  const tPODecodedValues& po = PO.Current->Values;
  EXPECT_EQ(POIssueAge(PO.Working.Values), 40);
  EXPECT_EQ(po.Date1, 20150101);
  EXPECT_EQ(po.Date4, 19750101);
  EXPECT_EQ(POModeLetter(po), 'M');
  EXPECT_EQ(PORiderMask(po), 0b1);
  EXPECT_EQ(POCounter(PO.Working.Values), 2);
  EXPECT_EQ(TrimBlanks(POCodeList(PO.Working.Values)).substr(0, 7), "K1;K2;;");
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"0 BASE 250000 250000 95", "1 ADBPLAN 100000 100000 95"}));
  // SetRIValues takes the coverage from p.Rider, so the loop moves that pointer itself and leaves
  // it null at the end.
  for (p.Rider = p.BasePolicy; p.Rider; p.Rider = p.Rider->Next) SetRIValues(Engine.Run, p, s);
  EXPECT_LT(p.PolicyErrorLevel, 3) << Screen();
  PO.Current = PO.Head;
  // The records must be written before the lists are given back in the next step; what is read
  // afterwards can then come only from the files.
  ASSERT_TRUE(PO.WriteChanged(false, true));
  PO.ReclaimMemory(PO.Head);

  // Read back as an in-force policy.
  ReclaimRiderList();
  p.BasePolicy = p.Rider = new tRiderRecord;
  p.PolicyState = tPolicyState{};
  GetPORecords(Engine.Run, p, s, inputs);
  // SetUp had marked the policy as new business. GetPORecords must now find the stored record and
  // leave the mark at 0, or the coverages below wouldn't be read from the files.
  ASSERT_EQ(p.PolicyState.NotInforce, 0) << Screen();
  ReadRIRERecords(Engine.Run, p, s, t, inputs, false);
  // Like Nodes but with the rating in place of the benefit period, to show that it survives the
  // files. std::to_string prints a double with six decimals, hence "1.250000" for the extract's
  // 1250.
  std::vector<std::string> read;
  for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next)
    read.push_back(std::to_string(n->RiderNumber) + " " + TrimBlanks(n->PlanCode) + " " + std::to_string(n->Face) +
                   " " + std::to_string(n->AmtAtRisk) + " " + std::to_string(n->RatingFactor));
  EXPECT_EQ(read, (std::vector<std::string>{"0 BASE 250000 250000 1.250000", "1 ADBPLAN 100000 100000 1.000000"}))
      << Screen();
  ASSERT_NE(PO.Head, nullptr);
  EXPECT_EQ(TrimBlanks(POPlanCode(PO.Head->Values)), "BASE");
  // The name as the record keeps it (15, 10, 20 and 5 characters), so that
  // the next month's name check finds no change.
  EXPECT_EQ(PO.Head->Values.Name, (tNameRecord{"MARGARETHE-ELIS", "ANNA", "VANDERWESTHUIZEN-SMI", "JR"}));
  // The full name is formed from the shortened parts, not from the longer ones in the extract.
  EXPECT_EQ(PO.Head->Values.FullName, FormatFullName(PO.Head->Values.Name, 0));
  // The processing date is shared by the tests, so it goes back to 0.
  ProcessingDate = 0;
}

}  // namespace

namespace {

// A joint policy of three insureds arriving as new business, the last with
// `thirdStatus`, and a single-life policy after it.
// The further insureds' plan is `furtherPlan`; the second insured's table
// rating is `secondRating` (blank: standard).
std::string JointNewBusinessBook(const std::string& thirdStatus, const std::string& code = "J",
                                 const std::string& furtherPlan = "BASE", const std::string& secondRating = " ") {
  // Builds one extract record as JSON from raw string pieces. The values are put between the
  // quotes as they are, so they must not contain a quote or a backslash.
  auto insured = [&code, &secondRating](const char* number, const char* seq, const char* status, const char* birth,
                                        const char* age, const char* face, const std::string& plan = "BASE") {
    // Joint sequence "1" is the second insured, because the count starts at 0; the other two stay
    // standard.
    const std::string rating = std::string(seq) == "1" ? secondRating : " ";
    return std::string(R"({"POLICY NUMBER": ")") + number + R"(", "POLICY SEQ": "0", "JOINT SEQUENCE": ")" + seq +
           R"(", "TABLERATING": ")" + rating +
           R"(", "STATUS": ")" + status + R"(", "POLICYDATE": "20150101", "INSUREDBIRTH": ")" + birth +
           R"(", "AGEXISSUE": ")" + age + R"(", "RATINGAGEZ": ")" + age + R"(", "FACEX": ")" + face +
           R"(", "PLAN": ")" + plan + R"(", "AJOIT JOINT CODE": ")" + code + R"("})";
  };
  // The three insureds share one policy number and differ in joint sequence, birth year, age and
  // face, so a value taken from the wrong record is noticed. The last record belongs to another
  // policy and marks where the group has to end.
  return R"({"extract": "BOOK.XTR", "records": [)" + insured("P000000070", "0", "1", "19750101", "40", "250000") +
         "," + insured("P000000070", "1", "1", "19800101", "35", "200000", furtherPlan) + "," +
         insured("P000000070", "2", thirdStatus.c_str(), "19850101", "30", "150000", furtherPlan) + "," +
         R"({"POLICY NUMBER": "P000000080", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
             "POLICYDATE": "20150101", "INSUREDBIRTH": "19750101", "AGEXISSUE": "40", "FACEX": "90000",
             "PLAN": "BASE"}]})";
}

// Fixture for joint policies. Book puts the extract on its first record, FirstInsured builds that
// insured's records, and the tests then call CheckForJoint to add the others. Insureds and
// CoverageNodes show the two results: the PO records with their first coverage, and the coverage
// list.
class JointNewBusiness : public WaiverLimit {
 protected:
  // Writes the book into a folder of its own, opens it and moves to the first record, checking
  // that it is the joint policy. A failed ASSERT ends only this method, not the calling test.
  void Book(const std::string& json) {
    const std::string folder = root + "book";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    enginetest::MakeBook(folder, json);
    enginetest::OpenBook(folder);
    GetNextVERecord(Engine.Run, p, inputs, true);
    ASSERT_EQ(TrimBlanks(PolicyKey), "P000000070");
  }
  // The first insured's records from the extract, as a new policy begins.
  void FirstInsured() {
    ConnectAssembly(Engine.Run, s);
    ProcessingDate = 20150201;
    ASSERT_EQ(PO.FindOrReadRecord(Xtr.V.PolicyKey, Xtr.V.KeyParts, true), 1);
    PO.LoadCurrent();
    SetPOValues(Engine.Run, p, s, inputs, true);
    for (p.Rider = p.BasePolicy; p.Rider; p.Rider = p.Rider->Next) SetRIValues(Engine.Run, p, s);
    // Goes back to the policy's first record, the position from which CheckForJoint is called.
    PO.FirstPointer();
  }
  // One line per PO record, as in "0 st1 next1 age40 BASE face250000". The number after "next" is
  // 1 while another insured follows and 0 on the last one. The face is that of the insured's first
  // coverage, and "none" stands for an insured without any.
  std::vector<std::string> Insureds() const {
    std::vector<std::string> out;
    // This p is the loop's own pointer and hides the fixture's p. The const_casts are needed
    // because the accessors take the values by non-const reference; they are used only for
    // reading.
    for (const tPORecord* p = PO.Head; p; p = p->Next)
      out.push_back(std::to_string(p->Values.Key.KeySuffix.KeyByte13) + " st" + std::to_string(p->Values.Status[0]) +
                    " next" + std::to_string(p->Values.Byte42) + " age" +
                    std::to_string(POIssueAge(const_cast<tPODecodedValues&>(p->Values))) + " " +
                    TrimBlanks(POPlanCode(const_cast<tPODecodedValues&>(p->Values))) +
                    (p->Coverages ? " face" + std::to_string(RIFace(p->Coverages->Values)) : " none"));
    return out;
  }
  // Insured number and rider number come first, so "1/0 BASE 200000 35" is the second insured's
  // base coverage with its face and issue age.
  std::vector<std::string> CoverageNodes() const {
    std::vector<std::string> out;
    for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next)
      out.push_back(std::to_string(n->InsuredNumber) + "/" + std::to_string(n->RiderNumber) + " " +
                    TrimBlanks(n->PlanCode) + " " + std::to_string(n->Face) + " " + std::to_string(n->IssueAge));
    return out;
  }
  // CheckForJoint has to read the following extract records to find the other insureds. Both the
  // position and the decoded values must then be the first insured's again, since the rest of the
  // run continues with them.
  void ExpectBackOnTheFirstRecord() {
    EXPECT_EQ(Xtr.CurrentRecord, 1);
    EXPECT_EQ(TrimBlanks(PolicyKey), "P000000070");
    EXPECT_EQ(Xtr.V.InsuredNumber(), 0);
    EXPECT_EQ(Xtr.V.FaceAmount, 250000);
    EXPECT_EQ(Xtr.V.IssueAge, 40);
  }
};

TEST_F(JointNewBusiness, FurtherInsuredsAreBuiltFromTheirExtractRecordsAndReadBackInForce) {
  Book(JointNewBusinessBook("1"));
  FirstInsured();
  ASSERT_LT(p.PolicyErrorLevel, 3) << Screen();
  CheckForJoint(Engine.Run, p, s, t, inputs);
  EXPECT_LT(p.PolicyErrorLevel, 3) << Screen();
  EXPECT_EQ(Insureds(), (std::vector<std::string>{"0 st1 next1 age40 BASE face250000",
                                                  "1 st1 next1 age35 BASE face200000",
                                                  "2 st1 next0 age30 BASE face150000"}));
  EXPECT_EQ(CoverageNodes(),
            (std::vector<std::string>{"0/0 BASE 250000 40", "1/0 BASE 200000 35", "2/0 BASE 150000 30"}));
  for (const tPORecord* p = PO.Head->Next; p; p = p->Next) {
    // A position of 0 together with the changed mark means a record made in memory that still has
    // to be written.
    EXPECT_EQ(p->DataPosition, 0);
    EXPECT_EQ(p->Changed, 1);
    EXPECT_EQ(ExtractReadFlag(const_cast<tPORecord&>(*p)), 1);
    EXPECT_TRUE(InsuredExtract(s, p).Present);
  }
  EXPECT_EQ(InsuredExtract(s, PO.Head->Next).Face, 200000);
  ExpectBackOnTheFirstRecord();
  EXPECT_EQ(PO.Current, PO.Head);
  EXPECT_EQ(RI.Head, PO.Head->Coverages);

  // Written, the policy reads back in force with all three insureds and
  // their extract records found.
  PO.Current = PO.Head;
  ASSERT_TRUE(PO.WriteChanged(false, true));
  PO.ReclaimMemory(PO.Head);
  ReclaimRiderList();
  p.BasePolicy = p.Rider = new tRiderRecord;
  p.PolicyState = tPolicyState{};
  p.PolicyErrorLevel = 0;
  GetPORecords(Engine.Run, p, s, inputs);
  ASSERT_EQ(p.PolicyState.NotInforce, 0) << Screen();
  ReadRIRERecords(Engine.Run, p, s, t, inputs, false);
  EXPECT_EQ(Count(313), 0) << Screen();
  EXPECT_EQ(Count(316), 0) << Screen();
  EXPECT_EQ(Insureds(), (std::vector<std::string>{"0 st1 next1 age40 BASE face250000",
                                                  "1 st1 next1 age35 BASE face200000",
                                                  "2 st1 next0 age30 BASE face150000"}));
  // In force, every insured has its record: nothing is built again.
  const std::vector<std::string> before = CoverageNodes();
  // A second call on a complete policy must change nothing: the coverage nodes stay equal and no
  // PO record is marked as changed, so nothing would be written again.
  CheckForJoint(Engine.Run, p, s, t, inputs);
  EXPECT_EQ(CoverageNodes(), before);
  for (const tPORecord* p = PO.Head; p; p = p->Next) EXPECT_EQ(p->Changed, 0);
  ExpectBackOnTheFirstRecord();
  ProcessingDate = 0;
}

TEST_F(JointNewBusiness, InsuredMarkedUnusedIsBuiltAgainFromItsExtractRecord) {
  Book(JointNewBusinessBook("1"));
  FirstInsured();
  CheckForJoint(Engine.Run, p, s, t, inputs);
  PO.Current = PO.Head;
  // Stores the complete policy once. Each case below reads it afresh, so the mark set in memory by
  // one case doesn't reach the next.
  ASSERT_TRUE(PO.WriteChanged(false, true));
  struct Case {
    int marked;
    std::vector<std::string> nodes;  // the rebuilt insured's base coverage comes last
  };
  // The insured's old coverage leaves the list and the rebuilt one is added at the end. For
  // insured 1 this changes the order to 0, 2, 1; insured 2 was last already.
  const Case cases[] = {
      {1, {"0/0 BASE 250000 40", "2/0 BASE 150000 30", "1/0 BASE 200000 35"}},
      {2, {"0/0 BASE 250000 40", "1/0 BASE 200000 35", "2/0 BASE 150000 30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marked);
    PO.ReclaimMemory(PO.Head);
    ReclaimRiderList();
    p.BasePolicy = p.Rider = new tRiderRecord;
    p.PolicyState = tPolicyState{};
    p.PolicyErrorLevel = 0;
    GetPORecords(Engine.Run, p, s, inputs);
    ReadRIRERecords(Engine.Run, p, s, t, inputs, false);
    // Must hold before the next lines follow Next twice.
    ASSERT_EQ(Insureds().size(), 3u) << Screen();
    tPORecord* marked = c.marked == 1 ? PO.Head->Next : PO.Head->Next->Next;
    // Only the top bit is added, so status 1 becomes 129 and the rest of the status is kept. After
    // the rebuild the expected status is 1 again.
    marked->Values.Status[0] = static_cast<uint8_t>(marked->Values.Status[0] | 0x80);
    CheckForJoint(Engine.Run, p, s, t, inputs);
    EXPECT_LT(p.PolicyErrorLevel, 3) << Screen();
    // Built again under its own insured number, the flags as they were.
    EXPECT_EQ(Insureds(), (std::vector<std::string>{"0 st1 next1 age40 BASE face250000",
                                                    "1 st1 next1 age35 BASE face200000",
                                                    "2 st1 next0 age30 BASE face150000"}));
    // Only the insured that was marked may be changed; the other one's record must be left alone.
    EXPECT_EQ(PO.Head->Next->Changed, c.marked == 1 ? 1 : 0);
    EXPECT_EQ(PO.Head->Next->Next->Changed, c.marked == 2 ? 1 : 0);
    EXPECT_EQ(CoverageNodes(), c.nodes);
    ExpectBackOnTheFirstRecord();
  }
  ProcessingDate = 0;
}

// A further insured on a plan of its own: the base coverage keeps the first
// insured's plan, the further insured's record and coverage take theirs.
TEST_F(JointNewBusiness, FurtherInsuredOnAnotherPlanLeavesTheBasePlanAlone) {
  Book(JointNewBusinessBook("1", "J", "CIRPLAN"));
  p.PolicyState.NotInforce = 1;  // new business: every plan comes from the extract
  FirstInsured();
  // Checked before the further insureds are added, so that the 95 after the call shows the base
  // plan wasn't replaced by CIRPLAN's 65.
  ASSERT_EQ(p.BasePolicy->Plan.BenefitYears(), 95);
  CheckForJoint(Engine.Run, p, s, t, inputs);
  EXPECT_LT(p.PolicyErrorLevel, 3) << Screen();
  EXPECT_EQ(TrimBlanks(p.BasePolicy->PlanCode), "BASE");
  EXPECT_EQ(p.BasePolicy->Plan.BenefitYears(), 95);
  EXPECT_EQ(p.BasePolicy->BenefitPeriod, 95);
  EXPECT_EQ(Insureds(), (std::vector<std::string>{"0 st1 next1 age40 BASE face250000",
                                                  "1 st1 next1 age35 CIRPLAN face200000",
                                                  "2 st1 next0 age30 CIRPLAN face150000"}));
  EXPECT_EQ(CoverageNodes(), (std::vector<std::string>{"0/0 BASE 250000 40", "1/0 CIRPLAN 200000 35",
                                                       "2/0 CIRPLAN 150000 30"}));
  const tRiderRecord* second = p.BasePolicy->Next;
  ASSERT_TRUE(second);
  // The node carries CIRPLAN itself, with end age 65. At 35 and 30 both further insureds are
  // within that plan's issue ages of 20 to 45.
  EXPECT_EQ(second->Plan.BenefitYears(), 65);
  EXPECT_EQ(second->BenefitPeriod, 65);
  ExpectBackOnTheFirstRecord();
  ProcessingDate = 0;
}

TEST_F(JointNewBusiness, JointDeathInsuredGetsItsPolicyRecordOnly) {
  // Status 61 on the third insured still creates its PO record, so the chain of insureds stays
  // complete, but no coverage record and no node in the coverage list.
  Book(JointNewBusinessBook("61"));
  FirstInsured();
  CheckForJoint(Engine.Run, p, s, t, inputs);
  EXPECT_LT(p.PolicyErrorLevel, 3) << Screen();
  ASSERT_EQ(Insureds().size(), 3u);
  EXPECT_EQ(Insureds()[2], "2 st61 next0 age30 BASE none");
  EXPECT_EQ(CoverageNodes(), (std::vector<std::string>{"0/0 BASE 250000 40", "1/0 BASE 200000 35"}));
  ExpectBackOnTheFirstRecord();
  ProcessingDate = 0;
}

// Every insured's policy record keeps the ratings of its own extract record,
// a joint-death insured's too: the joint rating check of the next months
// compares the insured's next record with them.
TEST_F(JointNewBusiness, EachInsuredsPolicyRecordKeepsItsExtractRatings) {
  struct Case {
    const char* thirdStatus;
    const char* secondRating;
    std::vector<int> ratings;
  };
  // A blank rating is stored as 1000 and "B" as 1500, so in thousandths as well. The last case
  // combines the rated second insured with a third one that has no coverage, whose record must
  // still show 1000.
  for (const Case& c : {Case{"1", " ", {1000, 1000, 1000}}, Case{"1", "B", {1000, 1500, 1000}},
                        Case{"61", "B", {1000, 1500, 1000}}}) {
    SCOPED_TRACE(std::string(c.thirdStatus) + " '" + c.secondRating + "'");
    Book(JointNewBusinessBook(c.thirdStatus, "J", "BASE", c.secondRating));
    FirstInsured();
    CheckForJoint(Engine.Run, p, s, t, inputs);
    EXPECT_LT(p.PolicyErrorLevel, 3) << Screen();
    std::vector<int> ratings;
    for (tPORecord* p = PO.Head; p; p = p->Next) ratings.push_back(PORatingFactor(p->Values));
    EXPECT_EQ(ratings, c.ratings);
    // The coverage records agree with them.
    for (tPORecord* p = PO.Head; p; p = p->Next) {
      // The insured with status 61 has no coverage record to compare with.
      if (p->Coverages) {
        EXPECT_EQ(RIRatingFactor(p->Coverages->Values), PORatingFactor(p->Values));
      }
    }
    // Nothing was written to the PO files, so once the lists are cleared the same policy is new
    // again for the next case. The extract is closed because Book opens it anew.
    PO.ReclaimMemory(PO.Head);
    ReclaimRiderList();
    p.BasePolicy = p.Rider = new tRiderRecord;
    Xtr.CloseFile();
  }
  ProcessingDate = 0;
}

TEST_F(JointNewBusiness, OnlyJointRecordsBringFurtherInsureds) {
  // Code "A" and blank records are not joint records; a layout without the
  // joint-code field has none.
  for (const std::string code : {"A", " "}) {
    SCOPED_TRACE(code);
    Book(JointNewBusinessBook("1", code));
    FirstInsured();
    CheckForJoint(Engine.Run, p, s, t, inputs);
    EXPECT_EQ(Insureds().size(), 1u);
    EXPECT_EQ(CoverageNodes(), (std::vector<std::string>{"0/0 BASE 250000 40"}));
    // Even without further insureds, the first insured's own extract record must be noted as
    // present.
    EXPECT_TRUE(InsuredExtract(s, PO.Head).Present);
    EXPECT_EQ(Xtr.CurrentRecord, 1);
    EXPECT_EQ(IsCodeARecord(inputs.XtrEngine), code == "A");
    PO.ReclaimMemory(PO.Head);
    ReclaimRiderList();
    p.BasePolicy = p.Rider = new tRiderRecord;
    Xtr.CloseFile();
  }
  Book(JointNewBusinessBook("1"));
  EXPECT_TRUE(IsJointRecord(inputs.XtrEngine));
  // Takes the joint-code field out of the layout while the record itself stays the same. The
  // record then no longer counts as joint, so the answer depends on the field being delivered and
  // not just on its value.
  Xtr.Layout.Loc[AxxIT] = {};
  EXPECT_FALSE(IsJointRecord(inputs.XtrEngine));
  ProcessingDate = 0;
}

TEST_F(JointNewBusiness, FailedReadAheadStopsTheRunAndPutsTheExtractBack) {
  Book(JointNewBusinessBook("1"));
  FirstInsured();
  const std::string path = root + "book/BOOK.XTR";
  const std::string bytes = vttest::ReadFile(path);
  // Cuts the open extract to the length of one record, so the first record is already read and the
  // second can't be.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Xtr.RecordLength)), 0);
  // A failed read must not pass for the end of the policy, which would leave insureds out without
  // notice; it has to leave as an exception. The checks after it show that position, values and
  // PO.Current are restored all the same.
  EXPECT_THROW(CheckForJoint(Engine.Run, p, s, t, inputs), tEngineIOError);
  ExpectBackOnTheFirstRecord();
  EXPECT_EQ(PO.Current, PO.Head);
  vttest::WriteFile(path, bytes);
  ProcessingDate = 0;
}

}  // namespace
