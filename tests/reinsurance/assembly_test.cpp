// Policy assembly on real in-force files: policies written into empty PO,
// RI and RE files through the lists and the encoders of files/, read back
// by GetPORecords and ReadRIRERecords, and the coverage list, the cession
// totals, the messages and the files compared with what the records say.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>

#include "core/textutil.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/newfiles.h"
#include "files/planheader.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/policydates.h"
#include "rate_fixture.h"
#include "files/status.h"
#include "reinsurance/assembly.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "tools/enginehand/enginehand.h"

namespace {

// Ten characters long. SetUp puts it in the extract and Write stores records under it by default,
// so GetPORecords finds the policy without a test having to set a key.
constexpr const char* kPolicy = "POL0012345";

using enginetest::Suffix;

// One RE record to be written. Its place in the coverage's vector, plus one, becomes the cession
// number in the key. The field order matters because some tests fill it by braces: reinsurer,
// amount, amount at risk, number, status.
struct CessionSpec {
  std::string reinsurer = "R1";
  int32_t amount = 100000;
  int32_t aar = 100000;
  std::string number = "C-1";
  uint8_t status = 1;
};
// One RI record with its cessions. Rider 0 is the base coverage, and Write takes the extract's
// plan, face and cash value from it.
struct CoverageSpec {
  uint8_t rider = 0;
  std::string plan = "BASE";
  int32_t face = 300000;
  int32_t aar = 300000;
  // Goes into the RI record only. The joint tests expect to find this 1000 again on the further
  // insured's PO node, so it must have been carried over by the assembly.
  int16_t rating = 1000;
  uint8_t status = 1;
  uint8_t flag = 0;  // the coverage's "flagged" bit
  std::vector<CessionSpec> cessions;
};
struct PolicySpec {
  uint8_t status = 1;
  // Bit r - 1 announces rider r, so 0b11 means riders 1 and 2. It is set apart from the coverages
  // on purpose: a test can announce a rider for which no RI record is written.
  uint16_t riderMask = 0;
  char mode = 'A';
  std::vector<CoverageSpec> coverages;
};

// Base and two riders, three cessions each, all in force.
PolicySpec StandardPolicy() {
  PolicySpec p;
  p.riderMask = 0b11;
  const char* plans[] = {"BASE", "ADB", "WP"};
  for (uint8_t r = 0; r < 3; ++r) {
    CoverageSpec c;
    c.rider = r;
    c.plan = plans[r];
    // Gives faces of 300,000, 200,000 and 100,000. The amount at risk is 1,000 lower each time,
    // which Write turns into the extract's cash value.
    c.face = 300000 - 100000 * r;
    c.aar = c.face - 1000;
    for (int e = 0; e < 3; ++e) {
      CessionSpec x;
      // "AB" is the ceding company's own code from SetUp, so the first cession of each coverage
      // counts in the ceded total but not in the totals for other reinsurers.
      x.reinsurer = e == 0 ? "AB" : "R" + std::to_string(e);
      // Whole-number division rounds down: 200,000 / 3 is 66,666, and three of them make 199,998.
      // The cessions therefore never add up to more than the face, which would bring message 763.
      x.amount = c.face / 3;
      x.aar = c.aar / 3;
      // The same number on every cession, so a change of number is reported as "various" unless a
      // test gives them different ones.
      x.number = "C-77";
      c.cessions.push_back(x);
    }
    p.coverages.push_back(c);
  }
  return p;
}

// A plan header for every plan the tests' coverages name: issue ages 0 to
// 99, 99 benefit years (the ADB plan 70), and the unit-amount table
// `unitTable` (type "D"), or none when blank.
void MakePlanFile(const std::string& folder, const std::string& unitTable = "") {
  reftest::tRecords records;
  for (const char* code : {"ADB", "BASE", "WP"}) {
    tPlanImage image;
    // Fills the whole width: text that is too short is padded with blanks, and text that is too
    // long is cut. Without the padding the rest of the field would keep whatever the new image
    // holds there.
    auto text = [&image](size_t at, const std::string& t, size_t width) {
      for (size_t i = 0; i < width; ++i) image.Bytes[at + i] = static_cast<uint8_t>(i < t.size() ? t[i] : ' ');
    };
    text(kPHImageKey, code, 10);
    text(kPHImageDescription, std::string("Plan ") + code, 40);
    image.Bytes[kPHImagePlanLetter] = 'O';
    image.Bytes[kPHImageMaxIssueAge] = 99;
    image.Bytes[kPHImageAgeBasis] = 'L';
    // The shorter ADB period is what the expiry tests work with: at issue age 40 it leaves 30
    // policy years, against 59 for the other plans.
    image.Bytes[kPHImageBenefitYears] = std::string(code) == "ADB" ? 70 : 99;
    for (size_t b = 0; b < 7; ++b) {
      text(kPHImageBenefitPlans[b], "", 10);
      image.Bytes[kPHImageBenefitPlans[b] + 10] = ' ';
    }
    image.Bytes[350] = image.Bytes[351] = ' ';
    image.Bytes[kPHImageUnitTableLetter] = unitTable.empty() ? ' ' : 'D';
    text(kPHImageUnitTableName, unitTable, 10);
    std::string stored;
    tBandTable bands;
    // A fatal assertion leaves only the function it stands in, and that function must return void.
    // This is why the helper hands nothing back to its caller.
    ASSERT_TRUE(EncodePlanRecord(image, bands, PHLayoutCurrent().Fields, PHLayoutCurrent().RecordLength, stored));
    records.push_back({PadRight(code, 10), stored});
  }
  ASSERT_TRUE(reftest::MakeFile(folder, "PH", 10, PHLayoutCurrent().RecordLength, "000b", records));
  // The file stays open for the whole test and TearDown closes it. A test that wants other plan
  // values must close it before calling this function again.
  ASSERT_TRUE(PH.OpenPlanFile("PH", folder + "/", false, true));
}

// Fixture that starts each test with an open, empty set of in-force files, a plan file and an
// extract that agrees with the default shapes. The usual round is Write, Assemble, then a look at
// the lists, the totals, the messages or the file bytes, with FreshFiles between rounds of one
// test.
class Assembly : public basefile::BaseFileTest, public enginetest::tFreshRun {
 protected:
  void SetUp() override {
    BaseFileTest::SetUp();
    // The helper's own fatal assertion would end only the helper. The macro makes SetUp stop as
    // well, instead of going on with files that are not open.
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    ExtractView = tExtractView{};
    enginetest::OpenErrorFile(root);
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};  // no extract fields until a book is opened
    Xtr.V.PolicyKey = kPolicy;
    Xtr.V.KeyParts = Suffix(0, 0);
    // Equal to the default status of PolicySpec, so a policy agrees with the extract unless the
    // test changes one of the two.
    Xtr.V.StatusRecord[0] = 1;
    Xtr.V.ReinsurerText = "R1";
    s.AssemblyOptions = tAssemblyOptions{};
    // The code serves three purposes here: it is the company's folder under the root, the prefix
    // of the plan file's place, and the reinsurer code that marks a cession as the company's own.
    CompanySetUp.CedingCompanyCode = "AB";
    // Both pointers start on one node, the head of the coverage list. After ReclaimRiderList a new
    // node has to be put here before the next assembly, as FreshFiles does.
    p.BasePolicy = p.Rider = new tRiderRecord;
    MakePlanFile(root + "AB");
  }
  void TearDown() override {
    PH.CloseFile();
    ReclaimRiderList();
    // The list has just been given up, so the pointer must not go on naming one of its nodes.
    p.Rider = nullptr;
    enginetest::CloseInforceFiles();
    ResetAssembly(s);
    s.AssemblyOptions = tAssemblyOptions{};
    Xtr.V = tXtrCalculatedType{};
    enginetest::CloseAll();
    // The set-up, the extract and the plan file are global and outlive the fixture. Values left in
    // them would reach the next test of the same process.
    CompanySetUp.CedingCompanyCode = "  ";
    BaseFileTest::TearDown();
  }

  // Empty files again.
  void FreshFiles() {
    // The records in memory and the coverage list go first, so nothing read from the old files is
    // left when the new ones are opened.
    PO.ReclaimMemory(PO.Head);
    ReclaimRiderList();
    p.BasePolicy = p.Rider = new tRiderRecord;
    // The three files are closed before MakePair puts empty pairs in their place, and opened again
    // only afterwards.
    PO.CloseExternalFile();
    RI.CloseExternalFile();
    RE.CloseExternalFile();
    for (const char* type : {"PO", "RI", "RE"}) MakePair(type);
    ASSERT_TRUE(PO.OpenPOFile("PO", "", true, true));
    ASSERT_TRUE(RI.OpenRIFile("RI", "", true, true));
    ASSERT_TRUE(RE.OpenREFile("RE", "", true, true));
    // The level and the policy state carry over from round to round, and tests compare them after
    // each one, so a round has to start from zero.
    p.PolicyErrorLevel = 0;
    p.PolicyState = tPolicyState{};
  }

  void MakePair(const std::string& type) { enginetest::MakeInforcePair(root + "AB/", type); }

  // Writes the policy into the files as the engine stamps records (lower
  // case user codes).
  // The extract agrees with the first insured's base coverage.
  void Write(const PolicySpec& shape, const std::string& policy = kPolicy, int insureds = 1) {
    // Only the base coverage shapes the extract. A shape without a rider 0 leaves the extract's
    // values as they were.
    for (const CoverageSpec& c : shape.coverages)
      if (c.rider == 0) {
        Xtr.V.PL = c.plan;
        Xtr.V.FaceAmount = c.face;
        Xtr.V.IssueAge = 40;
        // Makes the extract's face less its cash value equal the stored amount at risk: with the
        // standard base, 300,000 - 1,000 = 299,000.
        inputs.XtrEngine.CashValue = c.face - c.aar;
        break;
      }
    // Every insured but the last is marked as being followed by another. With two insureds,
    // insured 0 gets true and insured 1 gets false.
    for (int i = 0; i < insureds; ++i) WriteInsured(shape, policy, i, i + 1 < insureds);
    // Writing the insureds moved the cursor to the last one's node, so it is put back on the head
    // before the list is written.
    PO.Current = PO.Head;
    ASSERT_TRUE(PO.WriteChanged(false, true));
    // Drops the nodes just written, so that the assembly has to read the policy from the files and
    // cannot find it in memory.
    PO.ReclaimMemory(PO.Head);
  }
  // The parameter hides the file's constant of the same name: inside this method kPolicy is the
  // policy passed in, which in the joint tests is the extract's key.
  void WriteInsured(const PolicySpec& shape, const std::string& kPolicy, int insured, bool further) {
    // Hides the fixture's selection state s. In this method s is the key suffix, and all RI and RE
    // records below are filed under it.
    const tKeySuffix s = Suffix(0, insured);
    ASSERT_EQ(PO.FindOrReadRecord(kPolicy, s, false), 1);
    // The values are edited in the working record and reach the node only through EncodeRecord, so
    // the node has to be loaded first and encoded last.
    PO.LoadCurrent();
    tPODecodedValues& v = PO.Working.Values;
    v.Date1 = 20100316;
    v.Date2 = 20100316;
    // Born 1 January 1970 with a policy date of 16 March 2010 makes 40 at issue, the age stored
    // below and given to the extract in Write.
    v.Date4 = 19700101;
    v.Status[0] = shape.status;
    // The flag that POFurtherInsured reads. It tells the assembly to look for the next insured's
    // PO record.
    v.Byte42 = further ? 1 : 0;
    SetPORiderMask(v, shape.riderMask);
    SetPOModeLetter(v, shape.mode);
    POIssueAge(v) = 40;
    POLifeIndexNumber(v) = "LIFE-1";
    PO.EncodeRecord(*PO.Current);
    ASSERT_TRUE(PO.LastEncode.Ok) << PO.LastEncode.Message;
    for (const CoverageSpec& c : shape.coverages) {
      RI.FindOrReadRecord(kPolicy, s, c.rider, false);
      tRIDecodedValues& r = RI.Working.Values;
      r.Status[0] = c.status;
      SetRIPlanCode(r, c.plan);
      RIFace(r) = c.face;
      RIAmountAtRisk(r) = c.aar;
      RIRatingFactor(r) = c.rating;
      // Must match the number of RE records written by the loop below, so it is taken from the
      // same vector.
      RICessionCount(r) = static_cast<uint8_t>(c.cessions.size());
      r.Flag1 = c.flag;
      RICoverageID(r) = "COV-" + c.plan;
      RI.EncodeRecord();
      ASSERT_TRUE(RI.LastEncode.Ok) << RI.LastEncode.Message;
      for (size_t e = 0; e < c.cessions.size(); ++e) {
        const CessionSpec& x = c.cessions[e];
        // Cessions are numbered from 1 in the key while the vector counts from 0. The same numbers
        // come back in the 748 message, as in "1:AB:C-77;2:R1:C-78".
        RE.FindOrReadRecord(kPolicy, s, c.rider, static_cast<uint8_t>(e + 1), false);
        tREDecodedValues& w = RE.Working.Values;
        REReinsurer(w) = x.reinsurer;
        w.Status[0] = x.status;
        w.RatioSwitch = 0;
        w.CededAmount = x.amount;
        REAmountAtRisk(w) = x.aar;
        RECessionNumber(w) = x.number;
        w.Date47 = 20110316;
        RE.EncodeRecord(false);
        ASSERT_TRUE(RE.LastEncode.Ok) << RE.LastEncode.Message;
      }
    }
  }

  // The order is fixed: GetPORecords puts the policy's PO records in memory, and ReadRIRERecords
  // then hangs the coverages and cessions on them and fills the coverage list.
  void Assemble() {
    GetPORecords(Engine.Run, p, s, inputs);
    ReadRIRERecords(Engine.Run, p, s, t, inputs, false);
  }

  // One line for each node of the coverage list, in list order: rider number, plan, face and
  // amount at risk. A comparison thus checks the order and the length of the list too.
  std::vector<std::string> Coverages() const {
    std::vector<std::string> out;
    for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next)
      out.push_back(std::to_string(n->RiderNumber) + " " + TrimBlanks(n->PlanCode) + " " + std::to_string(n->Face) +
                    " " + std::to_string(n->AmtAtRisk));
    return out;
  }

  // Data and index joined, so that a change in either one shows up in a comparison.
  std::string FileBytes(const std::string& type) const {
    return vttest::ReadFile(root + "AB/" + type) + vttest::ReadFile(root + "AB/" + type + ".idx");
  }
  std::map<std::string, std::string> AllFiles() const {
    std::map<std::string, std::string> m;
    for (const char* t : {"PO", "RI", "RE"}) m[t] = FileBytes(t);
    return m;
  }

  // Looks only under the first insured. Null means that there is no policy in memory or that the
  // coverage was dropped from it.
  tRINode* Coverage(uint8_t rider) const {
    for (tRINode* c = PO.Head ? PO.Head->Coverages : nullptr; c; c = c->Next)
      if (c->Values.Key.RiderNumber == rider) return c;
    return nullptr;
  }

  std::vector<std::string> Errors() { return enginetest::ErrorLines(root); }
  // The error file's lines since the last Clear.
  std::vector<std::string> Lines() {
    std::vector<std::string> all = enginetest::ErrorLines(root);
    // The bound keeps the start inside the vector if the file has fewer lines than were counted
    // before, in which case the result is empty.
    return {all.begin() + std::min(all.size(), seen_), all.end()};
  }
  // Leaves the error file alone and only remembers how many lines it has. Lines, Count and Screen
  // then start behind them.
  void ClearMessages() { seen_ = enginetest::ErrorLines(root).size(); }
  // Counts lines, not occurrences, and finds the digits anywhere in a line: 104 is found in
  // "0:0104". A number used here must therefore not turn up by chance in a key or an amount of the
  // same test's messages.
  int Count(int number) {
    const std::string n = std::to_string(number);
    int k = 0;
    for (const std::string& l : Lines())
      if (l.find(n) != std::string::npos) ++k;
    return k;
  }
  std::string Screen() {
    std::string all;
    for (const std::string& l : Lines()) all += l + "\n";
    return all;
  }
  // GoogleTest builds a new fixture for each test, so this starts at zero and the first Lines call
  // gives the whole error file.
  size_t seen_ = 0;
};

TEST_F(Assembly, AgreeingPolicyIsAssembledAndWrittenBackUnchanged) {
  Write(StandardPolicy());
  const auto before = AllFiles();
  // Two empty files would compare as equal, so this makes sure that there was something to
  // compare.
  ASSERT_FALSE(before.at("RE").empty());
  Assemble();
  EXPECT_EQ(p.PolicyState.NotInforce, 0);
  EXPECT_EQ(Coverages(), (std::vector<std::string>{"0 BASE 300000 299000", "1 ADB 200000 199000",
                                                   "2 WP 100000 99000"}));
  for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next) {
    EXPECT_EQ(n->Inforce, 1);
    EXPECT_EQ(n->InforceFace, n->Face);
  }
  // Totals: three cessions, the first to the company itself.
  const tCoverageTotals& t = CoverageTotals(s, Coverage(1));
  // Each cession is 200,000 / 3 rounded down, 66,666. The total is 199,998, not the face of
  // 200,000.
  EXPECT_EQ(t.Ceded, 3 * 66666);
  EXPECT_EQ(t.AmountAtRisk, 3 * 66333);
  // Two cessions instead of three, because the one to "AB" is the company's own.
  EXPECT_EQ(t.OtherCeded, 2 * 66666);
  EXPECT_EQ(t.OtherAmountAtRisk, 2 * 66333);
  EXPECT_EQ(t.Recapture, 0);
  EXPECT_EQ(p.PolicyState.InforceFieldsChanged, 0);
  // The base coverage carries its plan's values; the plan names no
  // unit-amount table, which is the only message.
  EXPECT_EQ(p.BasePolicy->BenefitPeriod, 99);
  EXPECT_EQ(p.BasePolicy->IssueAge, 40);
  EXPECT_EQ(p.PolicyErrorLevel, 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"E 2 0:0104  [BASE]"})) << Screen();
  // Written back as the driver does: the files do not change.
  ASSERT_TRUE(PO.WriteChanged(false, false));
  PO.ReclaimMemory(PO.Head);
  // Compares data and index of all three files with their state right after Write, so even a
  // record rewritten with a new stamp would fail here.
  EXPECT_EQ(AllFiles(), before);
}

// The cessions of a coverage read again leave that coverage in hand: the
// RI cursor on its node and the working record equal to it, whether or not
// a message was given (the cession numbers of the extract differ from the
// stored ones in the second round).
TEST_F(Assembly, ReadingTheCessionsLeavesTheirCoverageInHand) {
  Write(StandardPolicy());
  Assemble();
  ASSERT_TRUE(PO.Head && PO.Head->Coverages);
  // The empty number changes nothing. The other differs from the stored "C-77" and makes
  // ReadRERecord update the cessions, the path on which the cursor could be lost.
  for (const char* xtrCession : {"", "NEW-CESSION"}) {
    SCOPED_TRACE(xtrCession);
    Xtr.V.FAxP = xtrCession;
    for (tRINode* c = PO.Head->Coverages; c; c = c->Next) {
      SCOPED_TRACE(static_cast<int>(c->Values.Key.RiderNumber));
      // ReadRERecord works on the coverage in hand, so both the cursor and the working record are
      // set before the call.
      RI.Current = c;
      RI.LoadCurrent();
      ReadRERecord(p, s);
      EXPECT_EQ(RI.Current, c);
      EXPECT_TRUE(RI.Working.Values == c->Values);
      EXPECT_EQ(RI.Working.Image, c->Image);
    }
  }
}

// Riders read from the in-force records carry their plan header and benefit
// period as riders built from the extract do, so that the writer's expiry
// test sees a live rider as live.
TEST_F(Assembly, InforceRidersCarryTheirPlansBenefitPeriod) {
  Write(StandardPolicy());
  Assemble();
  struct Expect {
    uint8_t rider;
    const char* plan;
    int years;
  };
  const std::vector<Expect> expected = {{1, "ADB", 70}, {2, "WP", 99}};
  auto riderNode = [this](uint8_t rider) {
    tRiderRecord* n = p.BasePolicy;
    while (n && n->RiderNumber != rider) n = n->Next;
    return n;
  };
  for (const Expect& e : expected) {
    const tRiderRecord* node = riderNode(e.rider);
    ASSERT_NE(node, nullptr) << e.plan;
    EXPECT_EQ(TrimBlanks(node->PlanCode), e.plan);
    // The header in the node must be the rider's own plan. A header left over from the base
    // coverage would still give a plausible period for WP, which has 99 years as well.
    EXPECT_EQ(TrimBlanks(node->Plan.Text(kPHImageKey, 10)), e.plan);
    EXPECT_EQ(node->PlanLetter, 'O') << e.plan;
    EXPECT_EQ(node->BenefitPeriodKind, 1) << e.plan;
    EXPECT_EQ(node->BenefitPeriod, e.years) << e.plan;
    EXPECT_EQ(node->IssueAge, 40) << e.plan;
  }
  // Issue age 40: the ADB rider runs to policy year 30 and no further.
  ConnectAssembly(Engine.Run, s);
  ProcessingDate = 20240601;
  p.ChangeDate = 20240701;
  PO.FirstPointer();
  // The expiry test goes by the status in the working RI record, so an in-force status is put
  // there and the answer depends on the term alone.
  RI.Working.Values.Status[0] = 1;
  p.Rider = riderNode(1);
  ASSERT_NE(p.Rider, nullptr);
  EXPECT_FALSE(Engine.Run.IsRiderExpired("RL", 3, nullptr));
  EXPECT_FALSE(Engine.Run.IsRiderExpired("RL", 30, nullptr));
  EXPECT_TRUE(Engine.Run.IsRiderExpired("RL", 31, nullptr));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"E 2 0:0104  [BASE]"})) << Screen();
}

// One way in which a rider announced by the mask cannot be used: its record is not written, or it
// is written with the given flag and status.
struct DropCase {
  const char* name;
  bool missing;
  uint8_t flag;
  uint8_t status;
};

TEST_F(Assembly, UnusableRiderIsDroppedWith762AndItsBitCleared) {
  const DropCase cases[] = {
      {"rider record missing", true, 0, 1},
      {"rider record flagged", false, 1, 1},
      {"rider lapsed against a reinsurer", false, 0, 2},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolicySpec shape = StandardPolicy();
    if (c.missing) {
      // Removes the WP coverage while the mask stays 0b11, so the PO record announces a rider that
      // has no RI record.
      shape.coverages.pop_back();
    } else {
      shape.coverages[2].flag = c.flag;
      shape.coverages[2].status = c.status;
    }
    Write(shape);
    ClearMessages();
    Assemble();
    EXPECT_EQ(Count(762), 1) << Screen();
    EXPECT_EQ(Coverages(), (std::vector<std::string>{"0 BASE 300000 299000", "1 ADB 200000 199000"}));
    // The bit of rider 2 goes and the bit of rider 1 stays: 0b11 becomes 0b01.
    EXPECT_EQ(PORiderMask(PO.Head->Values), 0b01);
    EXPECT_EQ(RiderMaskAsRead(*PO.Head), 0b01);
    EXPECT_EQ(Coverage(2), nullptr);
    // The changed mark is what lets WriteChanged carry the cleared bit into the file, which the
    // steps below then read back.
    EXPECT_TRUE(PO.Head->Changed);
    // Written back, the bit stays cleared in the file.
    ASSERT_TRUE(PO.WriteChanged(false, false));
    PO.ReclaimMemory(PO.Head);
    ReclaimRiderList();
    p.BasePolicy = p.Rider = new tRiderRecord;
    ASSERT_EQ(PO.ReadPolicy(kPolicy, Suffix(0, 0)), 0);
    EXPECT_EQ(PORiderMask(PO.Head->Values), 0b01);
    FreshFiles();
  }
}

TEST_F(Assembly, CessionsAboveTheFaceGive763AndAreCorrectedUnderTheOptions) {
  PolicySpec shape;
  CoverageSpec base;
  base.face = 100000;
  // The cessions add up to 120,000 against a face of 100,000, an excess of 20,000.
  base.cessions = {{"R1", 70000, 70000, "C-1", 1}, {"R2", 50000, 50000, "C-1", 1}};
  shape.coverages = {base};

  struct Case {
    const char* name;
    bool correct, raise;
    // Scaled by 100,000 / 120,000, the cession of 70,000 becomes 58,333.33 and the one of 50,000
    // becomes 41,666.67. Rounded to 58,333 and 41,667 they add up to the face exactly.
    std::vector<int64_t> amounts;
    int32_t face;
    // The bare report is one message. Correcting two cessions makes it three, and raising the one
    // face makes it two.
    int messages;
  } cases[] = {
      {"reported only", false, false, {70000, 50000}, 100000, 1},
      {"cessions scaled to the face", true, false, {58333, 41667}, 100000, 3},
      {"face raised to the sum", true, true, {70000, 50000}, 120000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(shape);
    // The options belong to the fixture and stay set from round to round, so both are assigned in
    // every one.
    s.AssemblyOptions.CorrectCessionAmounts = c.correct;
    s.AssemblyOptions.RaiseRIFace = c.raise;
    ClearMessages();
    Assemble();
    EXPECT_EQ(Count(763), c.messages) << Screen();
    tRINode* cov = Coverage(0);
    ASSERT_NE(cov, nullptr);
    std::vector<int64_t> amounts;
    for (tRENode* e = cov->Cessions; e; e = e->Next) amounts.push_back(e->Values.CededAmount);
    EXPECT_EQ(amounts, c.amounts);
    EXPECT_EQ(RIFace(cov->Values), c.face);
    // The coverage list must show the same face as the RI record, also after the face was raised
    // to 120,000.
    EXPECT_EQ(p.BasePolicy->Face, c.face);
    EXPECT_EQ(p.PolicyErrorLevel, 2);
    FreshFiles();
  }
}

TEST_F(Assembly, NewCessionNumberUpdatesEveryCessionWithOne748) {
  PolicySpec shape = StandardPolicy();
  // Three different numbers on the base coverage make its message list them one by one. The riders
  // keep "C-77" on all their cessions and get the short "various" form.
  shape.coverages[0].cessions[1].number = "C-78";
  shape.coverages[0].cessions[2].number = "C-79";
  Write(shape);
  // Padded with blanks as in a fixed-width field. The message and the stored numbers are expected
  // without a difference from the padding.
  Xtr.V.FAxP = "C-88                     ";
  Assemble();
  // One message per coverage: the old numbers listed, or "various" when
  // they repeat.
  EXPECT_EQ(Count(748), 3) << Screen();
  EXPECT_NE(Screen().find("CessionNumber:1:AB:C-77;2:R1:C-78;3:R2:C-79; to C-88"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("CessionNumber: various:C-77 to C-88"), std::string::npos) << Screen();
  for (tRINode* c = PO.Head->Coverages; c; c = c->Next)
    for (tRENode* e = c->Cessions; e; e = e->Next) {
      EXPECT_EQ(TrimBlanks(RECessionNumber(e->Values)), "C-88");
      EXPECT_TRUE(e->Changed);
    }
  EXPECT_EQ(p.PolicyState.InforceFieldsChanged, 1);
  // The same number in the extract changes nothing.
  FreshFiles();
  shape.coverages[0].cessions[1].number = "C-88";
  for (CoverageSpec& c : shape.coverages)
    for (CessionSpec& x : c.cessions) x.number = "C-88";
  Write(shape);
  ClearMessages();
  Assemble();
  // The extract still holds "C-88" from the first round, now equal to every stored number.
  EXPECT_EQ(Count(748), 0) << Screen();
  EXPECT_EQ(p.PolicyState.InforceFieldsChanged, 0);
}

TEST_F(Assembly, ExtractCessionNumberBlankOrTheSameLeavesTheCessionsAndTheirTotals) {
  // A blank extract cession number, or the one the cessions hold, changes
  // no cession; a different one changes every cession. The totals and the
  // treaty values of the cessions are the same in every case.
  struct Case {
    const char* name;
    const char* number;
    int messages;
  };
  const Case cases[] = {
      {"no number", "", 0},
      {"blanks", "                         ", 0},
      {"the same number", "C-88                     ", 0},
      {"the same number, fewer blanks", "C-88", 0},
      {"another number", "C-99                     ", 3},
  };
  PolicySpec shape = StandardPolicy();
  for (CoverageSpec& c : shape.coverages)
    for (CessionSpec& x : c.cessions) x.number = "C-88";
  // Totals and treaty values of the first case, which all later cases must repeat, including the
  // one where the cession numbers change.
  std::vector<std::string> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshFiles();
    Write(shape);
    ClearMessages();
    Xtr.V.FAxP = c.number;
    Assemble();
    EXPECT_EQ(Count(748), c.messages) << Screen();
    const std::string expected = c.messages ? "C-99" : "C-88";
    std::vector<std::string> seen;
    int cessions = 0;
    for (tRINode* coverage = PO.Head->Coverages; coverage; coverage = coverage->Next) {
      const tCoverageTotals& t = CoverageTotals(s, coverage);
      seen.push_back(std::to_string(t.Ceded) + " " + std::to_string(t.AmountAtRisk) + " " +
                     std::to_string(t.OtherCeded) + " " + std::to_string(t.OtherAmountAtRisk) + " " +
                     std::to_string(t.Recapture));
      for (tRENode* e = coverage->Cessions; e; e = e->Next) {
        ++cessions;
        EXPECT_EQ(TrimBlanks(RECessionNumber(e->Values)), expected);
        EXPECT_EQ(e->Changed != 0, c.messages != 0);
        const tCessionTreaty& treaty = CessionTreaty(s, e);
        seen.push_back(treaty.TreatyName + " " + treaty.Band + " " + treaty.KindLetter +
                       std::to_string(treaty.RecaptureEligible));
      }
    }
    // Three coverages with three cessions each. The count guards against a list cut short, for
    // which the checks inside the loop would simply not run.
    EXPECT_EQ(cessions, 9);
    if (first.empty())
      first = seen;
    else
      EXPECT_EQ(seen, first);
    EXPECT_EQ(p.PolicyState.InforceFieldsChanged, c.messages ? 1 : 0);
  }
}

TEST_F(Assembly, NotTakenPolicyAgainstAnInforceExtractIsNewBusinessWith415) {
  PolicySpec shape = StandardPolicy();
  shape.status = 8;
  Write(shape);
  // The second step is not needed: whether the policy counts as in force is settled while its PO
  // records are read.
  GetPORecords(Engine.Run, p, s, inputs);
  EXPECT_EQ(p.PolicyState.NotInforce, 1);
  EXPECT_EQ(Count(415), 1) << Screen();
  // The same record against a not-taken extract stays in force.
  ClearMessages();
  // Without this the record would still be in memory. Now the same file record is read again
  // against another extract status.
  PO.ReclaimMemory(PO.Head);
  Xtr.V.StatusRecord[0] = 8;
  GetPORecords(Engine.Run, p, s, inputs);
  EXPECT_EQ(p.PolicyState.NotInforce, 0);
  EXPECT_EQ(Count(415), 0);
}

// After the policy is read the first record is the one in hand and the
// working record holds it, whatever the working record held before.
TEST_F(Assembly, ThePolicyReadLeavesItsFirstRecordInHand) {
  struct Case {
    const char* what;
    bool written;
  } cases[] = {{"a policy the files do not hold", false}, {"a policy in force", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.written) Write(StandardPolicy());
    // Leftovers are planted in the values and the image, so a working record that was not loaded
    // again differs from the head node.
    PO.Working.Values.Name.LastName = "A NAME LEFT FROM ANOTHER POLICY";
    PO.Working.Values.Status[0] = 77;
    PO.Working.Image.assign(392, 'X');
    GetPORecords(Engine.Run, p, s, inputs);
    // Even a policy the files do not hold gets a head node, and the working record must equal that
    // one too.
    EXPECT_EQ(p.PolicyState.NotInforce, c.written ? 0 : 1);
    ASSERT_NE(PO.Head, nullptr);
    EXPECT_EQ(PO.Current, PO.Head);
    EXPECT_TRUE(PO.Working.Values == PO.Head->Values);
    EXPECT_EQ(PO.Working.Image, PO.Head->Image);
    EXPECT_EQ(PO.Working.KeyText, PO.Head->KeyText);
    PO.ReclaimMemory(PO.Head);
  }
}

TEST_F(Assembly, MissingPolicyIsNotInforce) {
  GetPORecords(Engine.Run, p, s, inputs);
  // Nothing was written, so the policy is new business. Unlike the not-taken record with its 415,
  // this is the ordinary case and gives no message.
  EXPECT_EQ(p.PolicyState.NotInforce, 1);
  EXPECT_TRUE(Lines().empty()) << Screen();
}

TEST_F(Assembly, CoverageStatusDisagreeingWithThePolicyGives703) {
  PolicySpec shape = StandardPolicy();
  // The PO record says 1 and the base coverage says 2. The policy's status wins: the coverage is
  // set to 1 and marked as changed.
  shape.coverages[0].status = 2;
  Write(shape);
  Assemble();
  EXPECT_EQ(Count(703), 1) << Screen();
  EXPECT_NE(Screen().find("PO:1-0 RI:2-0"), std::string::npos) << Screen();
  EXPECT_EQ(Coverage(0)->Values.Status[0], 1);
  EXPECT_TRUE(Coverage(0)->Changed);
  EXPECT_EQ(p.ChangeFlags.StatusChangeMask & 4, 4);
  EXPECT_EQ(p.PolicyState.InforceFieldsChanged, 1);
}

TEST_F(Assembly, RecordsChangedOutsideTheEngineAreReportedWith702) {
  PolicySpec shape = StandardPolicy();
  shape.riderMask = 0;
  // One coverage with one cession leaves one record of each type, which makes the count of three
  // at the end readable: PO, RI and RE once each.
  shape.coverages.resize(1);
  shape.coverages[0].cessions.resize(1);
  Write(shape);
  // Another program changed the records: its user codes are upper case.
  PO.CloseExternalFile();
  RI.CloseExternalFile();
  RE.CloseExternalFile();
  for (const char* type : {"PO", "RI", "RE"}) {
    std::string bytes = vttest::ReadFile(root + "AB/" + type);
    // Replaces three characters by three, so no record moves and the index still fits. The search
    // can go on from the same place because the replaced text no longer matches.
    for (size_t at = bytes.find("abc"); at != std::string::npos; at = bytes.find("abc", at)) bytes.replace(at, 3, "XYZ");
    vttest::WriteFile(root + "AB/" + type, bytes);
  }
  ASSERT_TRUE(PO.OpenPOFile("PO", "", true, true));
  ASSERT_TRUE(RI.OpenRIFile("RI", "", true, true));
  ASSERT_TRUE(RE.OpenREFile("RE", "", true, true));
  Assemble();
  EXPECT_EQ(Count(702), 1) << Screen();
  EXPECT_NE(Screen().find("PO:XYZ Fri 15-Mar-2024 at  1:07:09 pm POL0012345"), std::string::npos) << Screen();
  // Coverage and cession records changed by another program (their
  // stamps' changed-by user set in upper case).
  tRINode* coverage = PO.Head->Coverages;
  ASSERT_NE(coverage, nullptr);
  ASSERT_NE(coverage->Cessions, nullptr);
  // The user code stands 12 bytes into the last 27 bytes of the image. Only the images in memory
  // are changed here, not the files.
  for (std::string* image : {&coverage->Image, &coverage->Cessions->Image})
    image->replace(image->size() - 27 + 12, 3, "QRS");
  ClearMessages();
  ReportRecordStamps();
  // The PO record still carries the user set in the file, so its message comes again beside those
  // of the coverage and the cession.
  EXPECT_EQ(Count(702), 3) << Screen();
  EXPECT_NE(Screen().find("RI:QRS "), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("RE:QRS "), std::string::npos) << Screen();
}

// The assembly leaves the working record loaded from the first insured,
// whatever the benefits and the premium mode changed on the way: it holds
// no value the head node does not.
TEST_F(Assembly, AssemblyLeavesTheFirstInsuredsRecordLoaded) {
  struct Case {
    const char* name;
    // What the case changes in the extract. It is run after the extract has been reset and the
    // policy written, as either step would undo part of it.
    std::function<void()> extract;
    uint16_t mask;  // the head's rider mask afterwards
    char mode;      // and its premium mode
    uint8_t changed;
  };
  const Case cases[] = {
      {"the extract agrees", [] {}, 0, 'A', 0},
      {"a benefit the records do not hold",
       [] {
         // Gives the three elements a place in the layout so that the extract counts as having
         // them. Their values are set directly below and not read from a record.
         for (XtrCoverageElement e : {PresentI, CodePL, NumberF})
           Xtr.Layout.Loc[CoverageField(kCovADB, e)] = {static_cast<uint16_t>(500 + e), 1};
         tXtrCoverageValues& adb = Xtr.V.Coverage[kCovADB];
         // The extract has an ADB benefit and the records have none. The row expects the head's
         // mask to stay 0 and the record unchanged: the extract alone does not add a rider bit to
         // it.
         adb.CoveragePresent = true;
         adb.CoverageCode = "ADB";
         adb.CoverageNumberF = 100000;
       },
       0, 'A', 0},
      {"another premium mode",
       [] {
         Xtr.Layout.Loc[MOD] = {600, 1};
         Xtr.V.PremiumMode = "M";
       },
       0, 'M', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshFiles();
    // Layout, benefits and mode set by the previous case have to go, or its differences would show
    // up in this one.
    Xtr.Layout = tXtrLayoutSettings{};
    Xtr.V.Coverage = {};
    Xtr.V.PremiumMode.clear();
    PolicySpec shape = StandardPolicy();
    shape.riderMask = 0;
    shape.coverages.resize(1);
    Write(shape);
    ReclaimRiderList();
    p.BasePolicy = p.Rider = new tRiderRecord;
    p.PolicyState = tPolicyState{};
    c.extract();
    Assemble();
    ASSERT_NE(PO.Head, nullptr);
    const tPORecord& head = *PO.Head;
    const tPORecord& w = PO.Working;
    EXPECT_EQ(PORiderMask(head.Values), c.mask);
    EXPECT_EQ(POModeLetter(head.Values), c.mode);
    EXPECT_EQ(head.Changed, c.changed);
    EXPECT_EQ(PO.Current, PO.Head);
    // From here on the working record is compared with the node member by member, links, flags and
    // file position included, because encoding the working record later would carry any stale one
    // of them along.
    EXPECT_EQ(w.Image, head.Image);
    EXPECT_TRUE(w.Values == head.Values);
    EXPECT_EQ(w.KeyText, head.KeyText);
    EXPECT_EQ(w.WorkArea, head.WorkArea);
    EXPECT_EQ(w.BeforeImage, head.BeforeImage);
    EXPECT_EQ(w.Coverages, head.Coverages);
    EXPECT_EQ(w.Next, head.Next);
    EXPECT_EQ(w.New, head.New);
    EXPECT_EQ(w.Changed, head.Changed);
    EXPECT_EQ(w.DataPosition, head.DataPosition);
  }
}

TEST_F(Assembly, RatingsFromTheCoverageFitTheirFieldsOrFailThePolicy) {
  tPORecord node;
  tRIDecodedValues ri;
  SetRIPlanCode(ri, "BASE");
  ri.Number73 = 1250;
  // Amounts are in hundredths. 65535 is the highest value that 16 bits can hold, so this flat
  // extra just fits.
  ri.Amount61 = 65535;  // 655.35
  ri.Byte81 = 3;
  SetPORatingsFromRI(node, ri);
  EXPECT_EQ(PORatingFactor(node.Values), 1250);
  // The cast reads the 16 stored bits as a positive number. As a signed value the same bits would
  // be -1.
  EXPECT_EQ(static_cast<uint16_t>(POFlatExtra1Amount(node.Values)), 65535);
  EXPECT_EQ(POFlatExtra1Code(node.Values), 3);
  // One hundredth more needs a 17th bit and would wrap to 0 in the field, so the policy has to
  // fail instead.
  ri.Amount69 = 65536;  // 655.36
  // EXPECT_THROW would check only the type. The message is checked as well, as it must name the
  // plan and the amount.
  try {
    SetPORatingsFromRI(node, ri);
    FAIL() << "no range error";
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("Flat extra 2 of BASE 655.36"), std::string::npos) << e.what();
  }
}

TEST_F(Assembly, FaceInThousandsAndBand) {
  tPlanImage plan;
  const int32_t bounds[] = {1000000, 2000000, 3000000, 0};
  // Writes each bound as four bytes, lowest byte first, the way the plan image holds its band
  // table.
  for (int b = 0; b < 4; ++b)
    for (int i = 0; i < 4; ++i)
      plan.Bytes[kPHImageBands + 4 * b + i] = static_cast<uint8_t>((bounds[b] >> (8 * i)) & 0xFF);
  struct Case {
    int32_t face;
    // The face divided by 1,000 and cut, not rounded: 999,999 gives 999. The field ends at 65,535,
    // so 70,000,000 with its 70,000 thousands does not fit.
    uint16_t thousands;
    // 2,500,000 lies between the second and the third bound and is band 3. 3,500,000 is above all
    // three bounds, and the fourth, being 0, sets no limit, so the answer is 5.
    int band;
    int messages;
  } cases[] = {
      {2500000, 2500, 3, 0},
      {999999, 999, 1, 0},
      {3500000, 3500, 5, 0},
      {70000000, 7, 5, 1},  // beyond the field: kept as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    ClearMessages();
    RI.Working.Values = tRIDecodedValues{};
    // A value that no fitting face in the table gives, so the last row shows that the field was
    // left alone.
    RIFaceThousands(RI.Working.Values) = 7;
    RIFace(RI.Working.Values) = c.face;
    EXPECT_EQ(SetRIFaceThousands(true, plan), c.band);
    EXPECT_EQ(RIFaceThousands(RI.Working.Values), c.thousands);
    EXPECT_EQ(Count(771), c.messages) << Screen();
  }
  // Each round clears the messages at its start, so after the loop only those of the last one, the
  // face that did not fit, are left.
  EXPECT_NE(Screen().find("Face=70,000,000M"), std::string::npos) << Screen();
}

TEST_F(Assembly, CounterAndCodeList) {
  EXPECT_EQ(NextPOCounter(0), 1);
  EXPECT_EQ(NextPOCounter(254), 255);
  // The counter is kept in one byte. After 255 it would start again at 0, so running out is an
  // error.
  EXPECT_THROW(NextPOCounter(255), tEngineRangeError);
  Xtr.V.TextPart[1] = " A1 ";
  Xtr.V.TextPart[2] = "B2";
  Xtr.V.TextPart[8] = "LAST";
  // Blanks around a part are dropped, but an empty part keeps its semicolon. Parts 3 to 7 give
  // five in a row, so each part can be found by its position.
  EXPECT_EQ(BuildPOCodeList(), "A1;B2;;;;;;LAST;");
  for (size_t i = 1; i <= 8; ++i) Xtr.V.TextPart[i] = "ABCDEFGHIJ";
  // Eight parts of ten characters with their semicolons would make 88 characters. The list is cut
  // at 50.
  EXPECT_EQ(BuildPOCodeList().size(), 50u);
}

TEST_F(Assembly, IssueAgeWithinTheToleranceIsAccepted) {
  // The insured turns 40 on 1 June 2010, 16 days after the policy date. That is within 30 days, so
  // an extract age of 40 is accepted although the birth date gives 39.
  s.AssemblyOptions.AgeToleranceDays = 30;
  // Born 1 June 1970, policy 16 May 2010: 39 last birthday, 40 two weeks on.
  struct Case {
    uint8_t extractAge;
    uint8_t notInforce;
    uint8_t kept;
    int difference;
    int messages;
  } cases[] = {
      {40, 1, 40, 1, 0},  // explained by the tolerance
      {41, 1, 41, 0, 1},  // not explained: 403 on a new policy
      {41, 0, 41, 0, 0},  // an in-force policy reports nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.extractAge));
    ClearMessages();
    p.PolicyState.NotInforce = c.notInforce;
    // A start value that no case expects, so a call that leaves the difference unset is noticed.
    int difference = -9;
    EXPECT_EQ(CheckAgeAgainstBirth(p, s, c.extractAge, 39, 20100516, 19700601, 'L', difference), c.kept);
    EXPECT_EQ(difference, c.difference);
    EXPECT_EQ(Count(403), c.messages) << Screen();
  }
}

TEST_F(Assembly, AgesFromTheBirthDateAndForReentries) {
  PO.Working.Values = tPODecodedValues{};
  PO.Working.Values.Date1 = 20100316;
  Xtr.V.Birthdate = 19700101;
  Xtr.ReadRatingAge = 41;
  struct Case {
    const char* name;
    uint8_t status;
    int32_t original;
    uint8_t extractAge;
    // Years from the original date to the policy date: 2000 to 2010 is 10. An original date one
    // year after the policy gives -1.
    int ysu;
    // Age on the original date: born in 1970 and first insured in March 2000 makes 30. It stays 0
    // where there is no re-entry or no original date.
    uint8_t atOriginal;
    int message;  // the level-3 message, 0 for none
  } cases[] = {
      {"issue age agrees", 1, 0, 40, 0, 0, 0},
      {"re-entry ten years after the original date", 71, 20000316, 30, 10, 30, 0},
      {"re-entry with the original date after the policy date", 82, 20110316, 30, -1, 41, 305},
      {"re-entry without an original date", 83, 18000101, 30, 0, 0, 307},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMessages();
    // Has to start from zero in each round, or the level 3 of one re-entry error would be seen in
    // the next case.
    p.PolicyErrorLevel = 0;
    Xtr.V.StatusRecord[0] = c.status;
    Xtr.V.ConversionOrigDate = c.original;
    Xtr.V.IssueAge = c.extractAge;
    CalculateAges(p, s, true, 'L');
    EXPECT_EQ(s.AssemblyAges.AgeFromBirth, 40);
    EXPECT_EQ(s.AssemblyAges.YearsSinceUW, c.ysu);
    EXPECT_EQ(s.AssemblyAges.AgeAtOriginalDate, c.atOriginal);
    EXPECT_EQ(POYearsSinceUW(PO.Working.Values), c.ysu);
    // The record gets the age at the policy date, 40, even where a re-entry's extract gives the
    // age of 30 from the original date.
    EXPECT_EQ(POIssueAge(PO.Working.Values), 40);
    if (c.message == 305) {
      EXPECT_NE(Screen().find(" Original =16-Mar-11 Policy =16-Mar-10"), std::string::npos) << Screen();
    }
    if (c.message) {
      EXPECT_EQ(Count(c.message), 1) << Screen();
      EXPECT_EQ(p.PolicyErrorLevel, 3);
    } else {
      EXPECT_TRUE(Lines().empty()) << Screen();
      EXPECT_EQ(p.PolicyErrorLevel, 0);
    }
  }
}

TEST_F(Assembly, CalculatedFieldsComparedAndWrittenBack) {
  Write(StandardPolicy());
  Assemble();
  tPORecord& head = *PO.Head;
  tInsuredExtractValues& x = InsuredExtract(s, &head);
  x.Present = true;
  // A question mark stands for a mode that is not known and is not compared, so the record keeps
  // its "A" below.
  x.ModeLetter = '?';
  x.LifeIndexNumber = "   ";  // blank: never a difference
  x.AliasID = "ALIAS-9";
  // Compare only.
  p.PolicyState.InforceFieldsChanged = 0;
  ClearMessages();
  // With 0 as the last argument a difference only sets the changed-fields flag. No message is
  // given and no field is touched, as the empty alias shows.
  CompareCalculatedFields(p, s, head, 0);
  EXPECT_EQ(p.PolicyState.InforceFieldsChanged, 1);
  EXPECT_EQ(Count(748), 0) << Screen();
  EXPECT_EQ(POAliasID(head.Values), "");
  EXPECT_EQ(POLifeIndexNumber(head.Values), "LIFE-1");
  EXPECT_EQ(POModeLetter(head.Values), 'A');
  // Written back.
  x.CoverageID = "COV-NEW";
  CompareCalculatedFields(p, s, head, 1);
  // One message for the alias, and one for the coverage ID on each of the three coverages.
  EXPECT_EQ(Count(748), 1 + 3) << Screen();
  EXPECT_NE(Screen().find("PO.AliasID: to:ALIAS-9"), std::string::npos) << Screen();
  EXPECT_EQ(POAliasID(head.Values), "ALIAS-9");
  EXPECT_TRUE(head.Changed);
  for (tRINode* c = head.Coverages; c; c = c->Next) {
    // There is one coverage ID for the insured, and it is written to each of the insured's
    // coverages, although it replaces different values such as "COV-BASE" and "COV-ADB".
    EXPECT_EQ(TrimBlanks(RICoverageID(c->Values)), "COV-NEW");
    EXPECT_TRUE(c->Changed);
  }
  // A mode letter other than "?" is compared.
  x.ModeLetter = 'M';
  CompareCalculatedFields(p, s, head, 1);
  EXPECT_EQ(POModeLetter(head.Values), 'M');
  EXPECT_NE(Screen().find("PO.DirectPremiumMode:A to:M"), std::string::npos) << Screen();
  // Written to the file and read again.
  ASSERT_TRUE(PO.WriteChanged(false, false));
  PO.ReclaimMemory(PO.Head);
  ASSERT_EQ(PO.ReadPolicy(kPolicy, Suffix(0, 0)), 0);
  EXPECT_EQ(POAliasID(PO.Head->Values), "ALIAS-9");
  EXPECT_EQ(POModeLetter(PO.Head->Values), 'M');
}

TEST_F(Assembly, CalculatedFieldsWithNothingDifferentLeaveTheRecordAsItIs) {
  // Each case compared twice: with no field changed before (the record is
  // left alone when nothing differs) and after a change (the full
  // comparison, which encodes the record): the fields and the messages are
  // the same both ways.
  struct Case {
    const char* name;
    std::string life, alias, treaty, user;
    char mode;
    // 1 writes the differences back, 0 only compares.
    uint8_t update;
    int messages;  // 748 lines expected
    bool differs;
  };
  const Case cases[] = {
      {"all empty", "", "", "", "", '?', 1, 0, false},
      {"all blanks", "   ", "  ", " ", "    ", ' ', 1, 0, false},
      {"the same", "LIFE-1", "", "", "", 'A', 1, 0, false},
      {"the same with blanks", "  LIFE-1  ", " ", "", "", 'A', 1, 0, false},
      {"the same, compared only", "LIFE-1", "", "", "", 'A', 0, 0, false},
      {"alias differs, compared only", "LIFE-1", "AL-2", "", "", 'A', 0, 0, true},
      {"alias differs", "LIFE-1", "AL-2", "", "", 'A', 1, 1, true},
      {"mode differs", "", "", "", "", 'M', 1, 1, true},
      {"life differs", "LIFE-2", "", "", "", '?', 1, 1, true},
      {"treaty differs", "", "", "TR-1", "", '?', 1, 1, true},
      {"user differs", "", "", "", "USER", '?', 1, 1, true},
      {"all differ", "LIFE-2", "AL-2", "TR-1", "USER", 'Q', 1, 5, true},
  };
  struct Outcome {
    int messages = 0;
    uint8_t changedAfter = 0;
    std::string fieldsBefore, fields, image;
    bool nodeChanged = false;
    bool inHand = false;
  };
  // Builds the policy from empty files for every call, so the two comparisons of a case start from
  // the same state and differ only in changedBefore.
  const auto run = [this](const Case& c, uint8_t changedBefore, std::string& imageBefore) {
    FreshFiles();
    Write(StandardPolicy());
    Assemble();
    tPORecord& head = *PO.Head;
    tInsuredExtractValues& x = InsuredExtract(s, &head);
    x.Present = true;
    x.LifeIndexNumber = c.life;
    x.AliasID = c.alias;
    x.AssumedTreaty = c.treaty;
    x.User = c.user;
    x.ModeLetter = c.mode;
    // Left empty so that no coverage adds a 748 of its own. The counts in the table are those of
    // the five PO fields alone.
    x.CoverageID = "";
    p.PolicyState.InforceFieldsChanged = changedBefore;
    // Takes the record out of hand, so that finding the cursor on it afterwards proves that the
    // comparison put it there.
    PO.Current = nullptr;
    imageBefore = head.Image;
    tPODecodedValues& v = head.Values;
    // Holds a reference to the node's values, so the same lambda gives the fields before the
    // comparison and after it.
    const auto fields = [&v] {
      return POLifeIndexNumber(v) + "|" + POAliasID(v) + "|" + POAssumedTreaty(v) + "|" + POUserText(v) + "|" +
             std::string(1, POModeLetter(v));
    };
    Outcome o;
    o.fieldsBefore = fields();
    ClearMessages();
    CompareCalculatedFields(p, s, head, c.update);
    o.messages = Count(748);
    o.changedAfter = p.PolicyState.InforceFieldsChanged;
    o.fields = fields();
    o.image = head.Image;
    o.nodeChanged = head.Changed != 0;
    o.inHand = PO.Current == &head;
    return o;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before;
    const Outcome alone = run(c, 0, before);
    EXPECT_EQ(alone.messages, c.messages) << Screen();
    EXPECT_EQ(alone.changedAfter, c.differs ? 1 : 0);
    EXPECT_TRUE(alone.inHand);
    if (!c.differs) {
      // Not even the image may change here: encoding a record in which nothing differs could
      // already alter its bytes.
      EXPECT_EQ(alone.image, before);
      EXPECT_FALSE(alone.nodeChanged);
      EXPECT_EQ(alone.fields, alone.fieldsBefore);
    }
    // Only satisfies the parameter. The full comparison may encode the record, so its image is not
    // held against the earlier one.
    std::string ignored;
    const Outcome full = run(c, 1, ignored);
    EXPECT_EQ(full.messages, alone.messages) << Screen();
    EXPECT_EQ(full.changedAfter, 1);
    EXPECT_EQ(full.fields, alone.fields);
    EXPECT_TRUE(full.inHand);
    if (c.differs) {
      EXPECT_EQ(full.image, alone.image);
    }
  }
}

TEST_F(Assembly, TextDiffersAsTheTrimmedTextsDo) {
  // Compared with the texts trimmed into strings, over blanks on either
  // side, inside, alone and other characters that are not blanks.
  const std::string texts[] = {"",     " ",     "   ",   "A",         " A",      "A ",        " A ",
                               "A B",  " A B ", "AB",    "\tA",      "A\t",     std::string("\0", 1),
                               std::string(" \0 ", 3),  "LIFE-1",    "LIFE-1  ", std::string(300, 'X') + " "};
  // Runs all 17 texts against all 17, in both roles, since old and new are not treated alike.
  for (const std::string& old : texts)
    for (const std::string& now : texts) {
      const std::string n = TrimBlanks(now);
      // States the rule in plain form: a new value of blanks only is never a difference, and
      // otherwise the trimmed texts decide. Tabs and zero characters are not blanks and stay part
      // of the text.
      EXPECT_EQ(TextDiffers(old, now), !n.empty() && TrimBlanks(old) != n) << "<" << old << "> <" << now << ">";
    }
}

TEST_F(Assembly, TextDiffersOnlyForANonBlankNewValue) {
  EXPECT_FALSE(TextDiffers("OLD", ""));
  EXPECT_FALSE(TextDiffers("OLD", "   "));
  EXPECT_FALSE(TextDiffers("SAME", "SAME  "));
  // The rule is not symmetric: a blank new value leaves the old one standing, but a new value over
  // a blank old one counts.
  EXPECT_TRUE(TextDiffers("", "NEW"));
  EXPECT_TRUE(TextDiffers("OLD", "NEW"));
}

TEST_F(Assembly, CoverageExpiryByTermByAgeAndUnderWaiver) {
  Write(StandardPolicy());
  Assemble();
  ConnectAssembly(Engine.Run, s);
  // ConnectAssembly has to fill this hook. The calls below would otherwise go through an empty
  // one.
  ASSERT_NE(Engine.Run.IsRiderExpired, nullptr);
  ProcessingDate = 20240601;
  p.ChangeDate = 20240701;
  PO.FirstPointer();
  RI.Working.Values.Status[0] = 1;
  p.Rider = p.BasePolicy->Next;
  ASSERT_NE(p.Rider, nullptr);
  // By term: issue age 40, benefit period 65.
  p.Rider->BenefitPeriodKind = 1;
  p.Rider->BenefitPeriod = 65;
  // Age 40 plus 25 years is 65, still inside the period. Year 26 makes 66 and is past it.
  EXPECT_FALSE(Engine.Run.IsRiderExpired("RL", 25, nullptr));
  EXPECT_TRUE(Engine.Run.IsRiderExpired("RL", 26, nullptr));
  EXPECT_FALSE(Engine.Run.IsRiderExpired("FA", 26, nullptr));  // "FA" keeps the start value
  // By age: born 1 January 1970, to age 50: ran out on 1 January 2020.
  p.Rider->BenefitPeriodKind = 2;
  p.Rider->BenefitPeriod = 50;
  // The date goes in as the day to be judged and comes back as the day the coverage ran out, here
  // the 50th birthday. The year 2019 below lies before that day.
  int32_t date = 20240316;
  EXPECT_TRUE(Engine.Run.IsRiderExpired("RL", 15, &date));
  EXPECT_EQ(date, 20200101);
  date = 20190316;
  EXPECT_FALSE(Engine.Run.IsRiderExpired("RL", 10, &date));
  // A waiver plan in waiver status stays in force while the attained age is
  // inside its limits.
  p.Rider->BenefitPeriodKind = 1;
  p.Rider->BenefitPeriod = 65;
  RI.Working.Values.Status[0] = 29;
  // The waiver part is run only if the status check takes 29 as both waiver and in force.
  // Otherwise the rule does not apply, and the test passes it over.
  if (StatusCheck.IsWaiverStatus(RI.Working.Values.Status) && StatusCheck.IsInforceStatus(RI.Working.Values.Status)) {
    // Limits from age 0 to 70. Attained age 66 in year 26 is inside, so the rider lives on past
    // its term. 72 in year 32 is outside.
    s.WaiverLimitsOf = [](const tRiderRecord&) { return tWaiverLimits{true, 0, 70}; };
    EXPECT_FALSE(Engine.Run.IsRiderExpired("RL", 26, nullptr));  // attained 66
    EXPECT_TRUE(Engine.Run.IsRiderExpired("RL", 32, nullptr));   // attained 72
    s.WaiverLimitsOf = nullptr;
  }
  ReversalMode = 1;
  // In reversal mode nothing counts as expired, although year 40 is far beyond the term. The mode
  // is global and is put back at once.
  EXPECT_FALSE(Engine.Run.IsRiderExpired("RL", 40, nullptr));
  ReversalMode = 0;
  // The hook was connected to this fixture's state, so it is taken away before that state is gone.
  Engine.Run.IsRiderExpired = nullptr;
}

// A joint policy: two insureds in force and in the extract, and a policy
// after it.
std::string JointBook(bool withSecondInsured) {
  // The insureds share the policy number and differ in the joint sequence and the face, 300,000
  // against 250,000, which lets a test tell whose extract values a node received.
  std::string records =
      R"({"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
          "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "300000", "PLAN": "BASE", "AJOIT JOINT CODE": "J"},)";
  if (withSecondInsured)
    records +=
        R"({"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "1", "STATUS": "1",
            "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "250000", "PLAN": "BASE", "AJOIT JOINT CODE": "J"},)";
  records += R"({"POLICY NUMBER": "P000000060", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
                 "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "100000", "PLAN": "BASE"})";
  return R"({"extract": "BOOK.XTR", "records": [)" + records + "]}";
}

// Works with an extract read from a real book, while the plain fixture sets its values by hand.
// The in-force files always get two insureds with a base and an ADB coverage each, even when the
// book has only one.
class JointAssembly : public Assembly {
 protected:
  void Book(bool withSecondInsured) {
    const std::string folder = root + "book";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    enginetest::MakeBook(folder, JointBook(withSecondInsured));
    enginetest::OpenBook(folder);
    // The driver's first step: it reads the first extract record and sets the policy key from it.
    // All tests of this fixture start with the extract on record 1.
    GetNextVERecord(Engine.Run, p, inputs, true);
    ASSERT_EQ(TrimBlanks(PolicyKey), "P000000050");
    PolicySpec shape = StandardPolicy();
    shape.riderMask = 0b1;
    shape.coverages.resize(2);
    // Uses the key exactly as the extract holds it, so that the assembly looks for the same one.
    Write(shape, Xtr.V.PolicyKey, 2);
  }
  // As Coverages, but naming the insured: "1/0 BASE" is the base coverage of the second insured.
  std::vector<std::string> Insureds() const {
    std::vector<std::string> out;
    for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next)
      out.push_back(std::to_string(n->KeyParts.KeyByte13) + "/" + std::to_string(n->RiderNumber) + " " +
                    TrimBlanks(n->PlanCode));
    return out;
  }
};

TEST_F(JointAssembly, TwoInsuredsAreAssembledAndTheNextPolicyIsReadNormally) {
  Book(true);
  Assemble();
  EXPECT_EQ(Count(313), 0) << Screen();
  EXPECT_EQ(Count(316), 0) << Screen();
  EXPECT_LT(p.PolicyErrorLevel, 3);
  EXPECT_EQ(Insureds(), (std::vector<std::string>{"0/0 BASE", "0/1 ADB", "1/0 BASE", "1/1 ADB"}));
  ASSERT_NE(PO.Head->Next, nullptr);
  EXPECT_TRUE(InsuredExtract(s, PO.Head->Next).Present);
  EXPECT_EQ(ExtractReadFlag(*PO.Head->Next), 1);
  // The further insured's values come from that insured's own record, 250,000, and the first
  // insured's 300,000 must survive the reading ahead.
  EXPECT_EQ(InsuredExtract(s, PO.Head->Next).Face, 250000);
  EXPECT_EQ(InsuredExtract(s, PO.Head).Face, 300000);
  // Back on the policy's first record, the keys as they were.
  EXPECT_EQ(Xtr.CurrentRecord, 1);
  EXPECT_EQ(Xtr.V.InsuredNumber(), 0);
  EXPECT_EQ(TrimBlanks(PolicyKey), "P000000050");
  // Reading ahead must not use up the joint record. The driver still gets it next, and only then
  // the following policy.
  GetNextVERecord(Engine.Run, p, inputs, true);
  EXPECT_EQ(Xtr.V.InsuredNumber(), 1);
  GetNextVERecord(Engine.Run, p, inputs, true);
  EXPECT_EQ(TrimBlanks(PolicyKey), "P000000060");
}

// Every coverage read back from its RI record, the further insured's too,
// is priced per unit of its plan's unit table (1,000 here), and the further
// insured's PO node carries its coverage's table rating, which the joint
// rating check compares with the extract: without them its premiums came
// out a thousand times too large (0122) and every month saw a rating change.
TEST_F(JointAssembly, EveryInsuredsCoveragesTakeTheirPlansUnitAmountAndRating) {
  // SetUp made the plan file without a unit table. It is closed and written again with one before
  // the book is opened and the policy assembled.
  PH.CloseFile();
  MakePlanFile(root + "AB", "UNIT01");
  reftest::RateTable unit;
  unit.Key = reftest::Pad("UNIT01M", 24);
  unit.Values.assign(121, 100000);  // 1,000.00 at every policy year
  ASSERT_NO_FATAL_FAILURE(ratetest::MakeRateFile(RF2, root + "AB/units", {unit}));
  Book(true);
  Assemble();
  EXPECT_EQ(Insureds(), (std::vector<std::string>{"0/0 BASE", "0/1 ADB", "1/0 BASE", "1/1 ADB"}));
  for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next)
    EXPECT_DOUBLE_EQ(n->UnitAmount, 1000.0) << n->KeyParts.KeyByte13 << "/" << int{n->RiderNumber};
  // Finds message 0104, which the other tests get because their plans name no unit table.
  EXPECT_EQ(Count(104), 0) << Screen();
  ASSERT_NE(PO.Head->Next, nullptr);
  EXPECT_EQ(PORatingFactor(PO.Head->Next->Values), 1000);
  RF2.CloseFile();
}

TEST_F(JointAssembly, MissingJointInsuredRecordGives316AndLeavesTheExtractOnTheFirstRecord) {
  Book(false);
  Assemble();
  EXPECT_EQ(Count(316), 1) << Screen();
  // The record behind the first insured belongs to the next policy. The message names that one as
  // what was found in place of the joint insured.
  EXPECT_NE(Screen().find("Xtr:P000000060:"), std::string::npos) << Screen();
  EXPECT_EQ(p.PolicyErrorLevel, 3);
  EXPECT_EQ(Xtr.CurrentRecord, 1);
  EXPECT_EQ(TrimBlanks(PolicyKey), "P000000050");
  EXPECT_EQ(TrimBlanks(Xtr.V.PolicyKey), "P000000050");
  GetNextVERecord(Engine.Run, p, inputs, true);
  // The record of the next policy was looked at and put back, so the driver must still receive it.
  EXPECT_EQ(TrimBlanks(PolicyKey), "P000000060");
}

TEST_F(JointAssembly, FailedReadAheadStopsTheRunAndPutsTheExtractBack) {
  Book(true);
  // The extract is cut behind the policy's first record while open.
  const std::string path = root + "book/BOOK.XTR";
  const std::string bytes = vttest::ReadFile(path);
  // One record length is left, so the first record is whole and the read of the second insured's
  // finds the end of the file.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Xtr.RecordLength)), 0);
  EXPECT_THROW(Assemble(), tEngineIOError);
  // The position and the keys must be put back on the way out through the exception as well, not
  // only after a normal return.
  EXPECT_EQ(Xtr.CurrentRecord, 1);
  EXPECT_EQ(TrimBlanks(PolicyKey), "P000000050");
  EXPECT_EQ(Xtr.V.InsuredNumber(), 0);
  vttest::WriteFile(path, bytes);
}

TEST_F(JointAssembly, MissingFurtherInsuredRecordIsLeftOutWith761) {
  Book(true);
  // The second insured's PO record is gone: the first one's flag says
  // another follows.
  PO.ReclaimMemory(PO.Head);
  ReclaimRiderList();
  p.BasePolicy = p.Rider = new tRiderRecord;
  const std::string policy = Xtr.V.PolicyKey;
  FreshFiles();
  // The book holds both insureds, but only the first is written, and with the flag that another
  // follows. This is the reverse of the 316 case, where the extract's record is absent.
  PolicySpec shape = StandardPolicy();
  shape.riderMask = 0;
  shape.coverages.resize(1);
  WriteInsured(shape, policy, 0, true);
  PO.Current = PO.Head;
  ASSERT_TRUE(PO.WriteChanged(false, true));
  PO.ReclaimMemory(PO.Head);
  Assemble();
  EXPECT_EQ(Count(761), 1) << Screen();
  EXPECT_EQ(Count(316), 0) << Screen();
  EXPECT_EQ(PO.Head->Next, nullptr);
  // The flag is cleared together with leaving the insured out, so the record no longer announces
  // someone the files do not hold.
  EXPECT_FALSE(POFurtherInsured(PO.Head->Values));
  EXPECT_EQ(Xtr.CurrentRecord, 1);
}

// The driver's paths with the real assembly; the routines of later units
// only note that they were called.
class tAssemblyOnlyPaths : public tPolicyPaths {
 public:
  std::vector<std::string> calls;
  // Adds the policy key in hand at the time of the call, so the list shows the path taken and the
  // policy it was taken for.
  void Note(const std::string& what) { calls.push_back(what + " " + TrimBlanks(PolicyKey)); }
  void ProcessNewBusiness() override { Note("ProcessNewBusiness"); }
  void ProcessInforcePolicy() override {
    Note("ProcessInforcePolicy");
    // The class name in front runs the real assembly of the base class directly. The joint check
    // follows it because it needs the records just read.
    tPolicyPaths::ReadRIRERecords(false);
    ::CheckForJoint(Engine(), InHand(), SelectionInHand(), TransactionsInHand(), RunInputs());
  }
  void CheckRenewal(uint8_t) override {}
  void WriteRecaptureTrailer() override {}
  void MarkUsedRecords(tRiderRecord*, bool) override {}
  void ReleaseLists() override {}
};

TEST_F(JointAssembly, AgreeingPolicyThroughTheDriverLeavesTheInforceFilesAsTheyWere) {
  Book(true);
  const auto before = AllFiles();
  const std::string extractBefore = vttest::ReadFile(root + "book/BOOK.XTR");
  // Book has already read the first record. The driver must begin at the start of the extract with
  // no earlier policy in its keys, or it would see P000000050 as read before.
  Xtr.SeekRecord(0);
  PolicyKey.clear();
  p.PolicySortKey.clear();
  p.PreviousSortKey.clear();
  ProcessingDate = 20240331;
  // The driver starts each policy with a list of its own, as in the program.
  ReclaimRiderList();
  p.Rider = nullptr;
  auto owned = std::make_unique<tAssemblyOnlyPaths>();
  // Ownership goes to the engine with the move below. The plain pointer is kept only to read the
  // calls afterwards.
  tAssemblyOnlyPaths* paths = owned.get();
  InstallPolicyPaths(Engine.Run, Engine.Steps, std::move(owned));
  ProcessExtract(Engine.Run, Engine.Steps);
  EXPECT_TRUE(Engine.Run.Outcome.Completed) << Engine.Run.Outcome.StopReason;
  EXPECT_EQ(paths->calls, (std::vector<std::string>{"ProcessInforcePolicy P000000050",
                                                    "ProcessNewBusiness P000000060"}));
  EXPECT_EQ(Count(316), 0) << Screen();
  EXPECT_EQ(AllFiles(), before);
  // Only the processed markers of the extract changed: every record of each
  // policy is marked, the second insured's of the joint policy too.
  std::string after = vttest::ReadFile(root + "book/BOOK.XTR");
  // Checked first, as the marker offsets below are only valid in a file of the same length.
  ASSERT_EQ(after.size(), extractBefore.size());
  for (size_t record : {0, 1, 2}) {
    const size_t at = record * Xtr.RecordLength + 55;
    EXPECT_EQ(static_cast<uint8_t>(after[at]), 0xA0) << "record " << record;
    // Puts the old byte back after checking the marker, so that the comparison below shows any
    // other byte that changed.
    after[at] = extractBefore[at];
  }
  EXPECT_EQ(after, extractBefore);
}

}  // namespace
