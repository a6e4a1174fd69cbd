// The policy field checks of an in-force policy: a small policy (one
// insured, a base coverage with two cessions and one rider) whose extract
// is edited case by case; each case names the messages, codes, ChangeMask
// bits, ChangeFlags positions, pending code and reason and the change date
// the check leaves. At the end, the same policy goes through the whole
// in-force path (checks, change application, cession amounts) for a face
// decrease, a sex correction and a change that chooses no code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/textutil.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/planheader.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/policypaths.h"
#include "reinsurance/policyroutes.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyrebuild.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"
#include "tools/enginehand/enginehand.h"

namespace {

// Dates are yyyymmdd integers. From this issue date to the fixture's usual change date, 20240301,
// are exactly four years, so a transaction at the change date is logged under policy year 5 and
// one at issue under year 1.
constexpr const char* kFieldCheckPolicy = "POL0121000";
constexpr int32_t kPolicyDate = 20200301;

// Records every transaction the checks write.
class FieldCheckWriter : public tTransactionWriter {
 public:
  // The log is held by reference and belongs to the fixture, so it has to outlive the writer;
  // TearDown takes the writer out of the run before the fixture goes away.
  explicit FieldCheckWriter(std::vector<std::string>& log) : log_(log) {}
  // One line per call: name, policy year, code, reason, "rider" or "all", factor, periods, date,
  // and " reversal" when ReversalMode is on at the moment of the call. The factor is cut to three
  // characters, so 1.0 reads "1.0" but -1.0 reads "-1.", which is the form the expected lines use.
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool keepRider, double factor, int periods, int32_t date) override {
    log_.push_back(name + " " + std::to_string(policyYear) + " " + code + " " + reason + " " +
                   (keepRider ? "rider" : "all") + " " + std::to_string(factor).substr(0, 3) + " " +
                   std::to_string(periods) + " " + std::to_string(date) + (ReversalMode ? " reversal" : ""));
  }
  // The three flags are not logged, so a test cannot tell from the line which of them were set.
  void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                              bool, bool, bool) override {
    log_.push_back("single " + std::to_string(policyYear) + " " + code + " " + reason + " " + std::to_string(amount));
  }
  void WriteNullTransaction(tRiderRecord*, int policyYear, const std::string& code, const std::string& reason,
                            int32_t, bool) override {
    log_.push_back("null " + std::to_string(policyYear) + " " + code + " " + reason);
  }

 private:
  std::vector<std::string>& log_;
};

// Counted in a global because the counting lambda installed by SetUp captures nothing. SetUp puts
// it back to zero.
int g_otherTYCalls = 0;

// The allocation steps a rebuild runs, as "DetREAmts rider<n> new paid prior
// repeat" and "NewPolicy paid prior"; the allocation itself is left out.
std::vector<std::string> g_steps;
// The four digits are newPolicy, paidToFlag, priorList and repeat, in that order. "DetREAmts
// rider0 0010" is thus the base coverage tried against the prior list, and "DetREAmts rider0 0100"
// the base placed with the paid-to flag. A null coverage is logged as rider 255.
void RecordDetREAmts(const tEngineRun&, tPolicyInHand&, tSelectionState&, tAllocationState&, tTransactionState&,
                     tRunInputs&, bool newPolicy, tRiderRecord* coverage, bool paidToFlag, bool priorList,
                     bool repeat) {
  g_steps.push_back("DetREAmts rider" + std::to_string(coverage ? coverage->RiderNumber : 255) + " " +
                    std::to_string(newPolicy) + std::to_string(paidToFlag) + std::to_string(priorList) +
                    std::to_string(repeat));
}
void RecordNewPolicy(const tEngineRun&, tPolicyInHand&, tSelectionState&, tAllocationState&, tTransactionState&,
                     tRunInputs&, bool paidToFlag, bool priorList) {
  g_steps.push_back("NewPolicy " + std::to_string(paidToFlag) + std::to_string(priorList));
}
// Call this after SetUp: TearDown resets RebuildSteps, so in a test that loops over cases the
// recording functions have to be installed again for each one.
void RecordAllocationSteps() {
  g_steps.clear();
  SelectionInHand().RebuildSteps.DetREAmts = RecordDetREAmts;
  SelectionInHand().RebuildSteps.NewPolicy = RecordNewPolicy;
}

// What a check left behind.
struct FieldCheckOutcome {
  // The positions of the bits set in ChangeMask, next to the positions of the nonzero entries of
  // ChangeFlags. The two are numbered independently: a currency change sets bit 11 but flags 10
  // and 28.
  std::set<int> bits;
  std::set<int> flags;
  std::string pending;
  std::string working;
  std::string reason;
  int32_t changeDate = 0;
};

// Reads the run's global state after a check and changes nothing. Take it before the next
// TearDown, which clears the mask, the flags and the policy state.
FieldCheckOutcome Outcome() {
  FieldCheckOutcome o;
  for (int b = 0; b < 64; ++b)
    if (ChangeMask & (int64_t{1} << b)) o.bits.insert(b);
  for (size_t i = 0; i < InHand().ChangeFlags.Flags.size(); ++i)
    if (InHand().ChangeFlags.Flags[i]) o.flags.insert(static_cast<int>(i));
  // A code whose first character is zero was never set and reads as "", whereas ".." is a code
  // that was set but stands for no choice. The cases rely on the difference: an untouched policy
  // has pending "" but working "..".
  auto text = [](const std::array<char, 2>& c) { return c[0] ? CodeText(c) : std::string(); };
  o.pending = text(InHand().ChangeFlags.PendingTrxCode);
  o.working = text(InHand().PolicyState.WorkingTrxCode);
  o.reason = text(InHand().ChangeFlags.PendingReason);
  o.changeDate = InHand().ChangeDate;
  return o;
}

// The set is ordered, so equal sets give equal text, and a failed comparison prints the positions,
// as in "9,23".
std::string Join(const std::set<int>& s) {
  std::string t;
  for (int i : s) t += (t.empty() ? "" : ",") + std::to_string(i);
  return t;
}

// Holds three pictures of one policy that agree at the start: the in-force records (PO with its RI
// coverages and their RE cessions), the coverage list of tRiderRecord, and the extract. A case
// upsets one of them and runs a check. Tests that loop over cases call TearDown and SetUp
// themselves, so both must leave no state behind for the next turn.
class FieldCheckTest : public basefile::BaseFileTest {
 public:
  std::vector<std::string> log;
  tKeySuffix suffix;
  // These point into the in-force lists and are not owned here. MakePolicy sets them again in each
  // SetUp, so a copy taken before a TearDown must not be used after it.
  tRINode* baseRI = nullptr;
  tRINode* riderRI = nullptr;
  tRiderRecord base, rider;

  void SetUp() override {
    BaseFileTest::SetUp();
    ProgramInfo.RunFlags = 0;  // the window's message lines are wanted
    enginetest::FreshRunInHand();
    ResetAssembly(SelectionInHand());
    // On a fatal failure this macro leaves SetUp at once, so no policy is built on files that did
    // not open.
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    enginetest::OpenErrorFile(root);
    ExtractViewRefresh = nullptr;
    ExtractView = tExtractView{};
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};
    Xtr.RecordLength = 300;
    RunInputs().XtrEngine = tXtrEngineValues{};
    PricingInHand().Trailer.Found.fill(0);
    TransactionsInHand().FieldCheckOptions = tFieldCheckOptions{};
    // The second cession of the policy carries this same code as its reinsurer, which makes it the
    // ceding company's own retained share and not reinsurance.
    CompanySetUp.CedingCompanyCode = "ZZ";
    // The processing date lies two weeks after the change date, and the change date is the fourth
    // anniversary of issue. Cases about timing move one or both of them.
    ProcessingDate = 20240315;
    InHand().ChangeDate = 20240301;
    InHand().StatusHandlingFlag = 0;
    InHand().FaceThousandsCorrected = 0;
    InHand().LastTrx = tLastTrx{};
    InHand().CurrentTrx = tCurrentTrx{};
    InHand().PendingTrxCode = "  ";
    g_otherTYCalls = 0;
    TransactionsInHand().CheckOtherTYRoutine = [](tPolicyInHand&) { ++g_otherTYCalls; };
    // Installing a new writer does not empty the log it writes to. Tests that compare the log in a
    // loop therefore clear it themselves after SetUp.
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<FieldCheckWriter>(log));
    MakePolicy();
  }
  // The writer, the recording functions and the counting lambda come out first, then the files are
  // closed and the run-wide values cleared, and the base class ends last.
  void TearDown() override {
    InstallTransactionWriter(TransactionsInHand(), nullptr);
    SelectionInHand().RebuildSteps = tRebuildSteps{};
    TransactionsInHand().CheckOtherTYRoutine = nullptr;
    enginetest::CloseInforceFiles();
    enginetest::CloseAll();
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().PolicyState = tPolicyState{};
    InHand().ChangeFlags = tChangeFlags{};
    ChangeMask = 0;
    Xtr.V = tXtrCalculatedType{};
    Xtr.Layout = tXtrLayoutSettings{};
    // The list consists of the fixture's own members or, after CoveragesOnTheHeap, of nodes the
    // test has already reclaimed. In both cases the run must not keep the address.
    InHand().BasePolicy = InHand().Rider = nullptr;
    ProcessingDate = 0;
    InHand().ChangeDate = 0;
    BaseFileTest::TearDown();
  }

  // Makes the current coverage the given one first, so that the cession hangs under it, then fills
  // the working copy and encodes it back. The result is looked up again in the coverage's list
  // because the working record is only a copy: a case that edits a cession has to edit the node.
  // Null means the cession did not arrive there.
  tRENode* AddCession(tRINode* coverage, uint8_t rider, uint8_t number, const std::string& reinsurer, int32_t ceded) {
    RI.Current = coverage;
    RE.FindOrReadRecord(kFieldCheckPolicy, suffix, rider, number, true);
    tREDecodedValues& v = RE.Working.Values;
    MakeStatus(v.Status, 1);
    REReinsurer(v) = reinsurer;
    REPaidToDate(v) = 20240301;
    v.CededAmount = ceded;
    v.TypeLetter1 = 'A';
    RE.EncodeRecord(true);
    for (tRENode* n = coverage->Cessions; n; n = n->Next)
      if (n->Values.Key.CessionNumber == number) return n;
    return nullptr;
  }

  // Unlike AddCession this fills the node itself and copies it to the working record afterwards,
  // so both agree on return. The face in thousands is a whole division into 16 bits: 100,000 gives
  // 100, and 100,400 would give 100 as well.
  tRINode* AddCoverage(uint8_t riderNumber, int32_t face, const std::string& plan) {
    RI.FindOrReadRecord(kFieldCheckPolicy, suffix, riderNumber, true);
    tRINode* node = RI.Current;
    tRIDecodedValues& v = node->Values;
    v.Key.PolicyNumber = kFieldCheckPolicy;
    v.Key.KeySuffix = suffix;
    v.Key.RiderNumber = riderNumber;
    MakeStatus(v.Status, 1);
    RIFace(v) = face;
    RIFaceThousands(v) = static_cast<uint16_t>(face / 1000);
    SetRIPlanCode(v, plan);
    RI.Working = *node;
    return node;
  }

  // One insured, plan WL10 issued 1 March 2020, in USD; a base coverage of
  // 100,000 ceded 60,000 to AA and retained 40,000; rider 1 (ADB) of 20,000
  // ceded to AA. The extract agrees with it in every field.
  void MakePolicy() {
    FormatKeySuffix(suffix, false);
    PO.Working = tPORecord{};
    RI.Working = tRINode{};
    RE.Working = tRENode{};
    PO.FindOrReadRecord(kFieldCheckPolicy, suffix, true);
    tPODecodedValues& po = PO.Head->Values;
    po.Date1 = kPolicyDate;
    MakeStatus(po.Status, 1);
    po.SexCode = 'M';
    POPlanCode(po) = "WL10";
    SetPOCurrency(po, "USD");
    SetPOResidence(po, "NY");
    SetPORiderMask(po, 1);
    // The face check compares riders with this byte, not only with the record's mask: the case of
    // a new rider sets it to 0 and leaves the coverage and its cession in place.
    PO.Head->WorkArea[2] = 1;  // the rider mask as read
    baseRI = AddCoverage(0, 100000, "WL10");
    RICessionCount(baseRI->Values) = 2;
    AddCession(baseRI, 0, 1, "AA", 60000);
    AddCession(baseRI, 0, 2, "ZZ", 40000);
    riderRI = AddCoverage(1, 20000, "ADB");
    RICessionCount(riderRI->Values) = 1;
    AddCession(riderRI, 1, 1, "AA", 20000);
    // Building the policy left the cursors on the rider's cession. The checks start from the first
    // insured, the base coverage and its first cession, with the working records loaded to match.
    PO.FirstPointer();
    RI.Current = baseRI;
    RI.LoadCurrent();
    RE.Current = baseRI->Cessions;
    RE.LoadRecord(RE.Current);

    base = tRiderRecord{};
    rider = tRiderRecord{};
    // Plan codes in the coverage list are padded with blanks to ten characters, while the
    // extract's plan is given without padding. The two must still count as the same plan.
    base.PlanCode = "WL10      ";
    base.Face = 100000;
    base.InExtract = base.Inforce = 1;
    rider.PlanCode = "ADB       ";
    rider.RiderNumber = 1;
    rider.Face = 20000;
    rider.InExtract = rider.Inforce = 1;
    base.Next = &rider;
    InHand().BasePolicy = InHand().Rider = &base;

    // The sex and residence checks read these values, kept per insured, and not the extract's own
    // sex field. Changing Sex here alone is enough to have a change reported.
    tInsuredExtractValues& x = InsuredExtract(SelectionInHand(), PO.Head);
    x = tInsuredExtractValues{};
    x.Present = true;
    x.Sex = 'M';
    x.Residence = "NY";

    Xtr.V.PolicyKey = kFieldCheckPolicy;
    MakeStatus(Xtr.V.StatusRecord, 1);
    ExtractView.Status = PO.Head->Values.Status;
    Xtr.V.POxxxxD = kPolicyDate;
    Xtr.V.FaceAmount = 100000;
    Xtr.V.PL = "WL10";
    Xtr.V.CU = "USD";
    Xtr.V.SEX = 'M';
    // Only what the base coverage cedes to AA. Neither the 40,000 retained under ZZ nor the
    // rider's 20,000 is part of it.
    Xtr.V.CededAmount = 60000;
    Xtr.V.ReinsurerText = "AA";
  }

  // The coverage list moved to the heap, as the engine keeps it, for a path
  // that frees and makes it again (a rebuild); freed by the test.
  void CoveragesOnTheHeap() {
    // These are copies, so from here on an edit of the fixture's base or rider no longer reaches
    // the engine; change the list through InHand().BasePolicy instead. The base's Next still
    // points at the fixture's rider after the copy and is replaced at once.
    tRiderRecord* b = new tRiderRecord(base);
    b->Next = new tRiderRecord(rider);
    InHand().BasePolicy = InHand().Rider = b;
  }

  // Marks a field as present in the extract's layout. Without it a check may pass over the value:
  // a currency of "CAD" with no layout entry is not reported at all.
  static void Define(uint16_t field, uint16_t position, uint16_t width) { Xtr.Layout.Loc[field] = {position, width}; }
  // The letter is kept in two places, the view and the extract record, and both have to agree; the
  // reset of an action is likewise expected in both.
  static void Action(char letter) {
    ExtractView.ActionDefined = true;
    ExtractView.ActionLetter = letter;
    Xtr.V.MANxxxxxxxxxxx_ = letter;
  }

  std::string Errors() {
    // Messages still buffered would be missing from the file, so they are flushed before it is
    // read.
    ErrorObject.Flush();
    return vttest::ReadFile(root + "t$TEST.ERR");
  }
  // Message `number` shown on the window or written to the error file,
  // with `text` in the same line when given.
  bool Wrote(int number, const std::string& text = "") {
    // Numbers are matched as four digits with leading zeros, so 746 is searched as "0746". Number
    // and text may stand anywhere in the line but must share it. An empty text is found in any
    // line, which leaves only the number to match.
    char n[8];
    std::snprintf(n, sizeof n, "%04d", number);
    std::vector<std::string> lines = enginetest::g_screen;
    for (const std::string& l : enginetest::ErrorLines(root)) lines.push_back(l);
    for (const std::string& l : lines)
      if (l.find(n) != std::string::npos && l.find(text) != std::string::npos) return true;
    return false;
  }
  // Screen and error file together. The result is empty only when neither has a line, which is how
  // the silent cases are tested; elsewhere it is printed to explain a failure.
  std::string Shown() {
    std::string t;
    for (const std::string& l : enginetest::g_screen) t += l + "\n";
    return t + Errors();
  }
};

// The checks on the objects of the test's run.
void Currency() { CheckCurrency(InHand()); }
// These wrappers take no arguments so that they fit the check column of the case table. They look
// up the run's objects at the time of the call, after the case has been set up.
void PlanCode() {
  CheckPlanCode(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                RunInputs());
}
void CessionType() { CheckCessionType(InHand()); }
void Sex() { CheckSex(InHand(), SelectionInHand(), TransactionsInHand()); }
void Reinsurance() {
  CheckReinsurance(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                   RunInputs());
}
void Face() {
  CheckFace(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
            RunInputs());
}

// One row of the table. An empty message list is a claim too: the check must then show nothing
// whatever. The bits, flags, codes and date are compared in full, so anything extra that a check
// records makes the row fail.
struct FieldCheckCase {
  std::string name;
  std::function<void(FieldCheckTest&)> edit;
  std::function<void()> check;
  std::vector<std::pair<int, std::string>> messages;  // number, text in its line
  std::set<int> bits;
  std::set<int> flags;
  std::string pending;
  std::string working;
  std::string reason;
  int32_t changeDate;
};

TEST_F(FieldCheckTest, EachChangedFieldIsRecorded) {
  const std::vector<FieldCheckCase> cases = {
      {"nothing changed: currency",
       [](FieldCheckTest&) { Define(CU, 100, 3); },
       Currency,
       {},
       {},
       {},
       "",
       "..",
       "",
       20240301},
      {"currency",
       [](FieldCheckTest&) {
         // A new currency counts from issue, so the change date is expected to move from 20240301
         // back to the policy date. Only the pending code becomes "OF"; the working code stays
         // "..".
         Define(CU, 100, 3);
         Xtr.V.CU = "CAD";
       },
       Currency,
       {{1136, "USD to CAD"}},
       {11},
       {10, 28},
       "OF",
       "..",
       "TR",
       kPolicyDate},
      {"currency without its field in the layout",
       [](FieldCheckTest&) { Xtr.V.CU = "CAD"; },
       Currency,
       {},
       {},
       {},
       "",
       "..",
       "",
       20240301},
      {"nothing changed: sex", [](FieldCheckTest&) {}, Sex, {}, {}, {}, "", "..", "", 20240301},
      {"sex of the first insured",
       [](FieldCheckTest&) { InsuredExtract(SelectionInHand(), PO.Head).Sex = 'F'; },
       Sex,
       {{1002, "M to F"}},
       {4, 14},
       {35},
       "MF",
       "..",
       "CH",
       kPolicyDate},
      {"sex not given by the extract",
       [](FieldCheckTest&) { InsuredExtract(SelectionInHand(), PO.Head).Sex = 0; },
       Sex,
       {},
       {},
       {},
       "",
       "..",
       "",
       20240301},
      {"residence",
       [](FieldCheckTest&) { InsuredExtract(SelectionInHand(), PO.Head).Residence = "CA"; },
       Sex,
       {{746, "From:NY to CA"}},
       {},
       {6},
       "",
       "..",
       "",
       20240301},
      {"plan not in the plan header file",
       [](FieldCheckTest&) { Xtr.V.PL = "UL20"; },
       PlanCode,
       {{1014, "WL10       to UL20"}, {100, "trying to change from PO Plancode=WL10"}},
       {7},
       {32},
       "PC",
       "..",
       "CH",
       20240301},
      {"plan of a re-entry",
       [](FieldCheckTest&) {
         // The same plan difference as in the case before, with status 41 on the extract: the
         // difference must then go by without message, code or flag.
         Xtr.V.PL = "UL20";
         MakeStatus(Xtr.V.StatusRecord, 41);
       },
       PlanCode,
       {},
       {},
       {},
       "",
       "..",
       "",
       20240301},
      {"cession type",
       [](FieldCheckTest&) { Xtr.V.OriginCode = 'F'; },
       CessionType,
       {{1004, " A to F"}},
       {13},
       {26},
       "AF",
       "AF",
       "CH",
       20240301},
      {"several cession types",
       [](FieldCheckTest& t) {
         // The coverage now holds the types A and O, so there is no single old type to form a code
         // such as "AF" from. The change is recorded under its own bit and flag with reason "CH",
         // and both codes read "..".
         Xtr.V.OriginCode = 'F';
         t.AddCession(t.baseRI, 0, 3, "BB", 0)->Values.TypeLetter1 = 'O';
       },
       CessionType,
       {{1016, "AO to F"}},
       {25},
       {20},
       "..",
       "..",
       "CH",
       20240301},
      {"cession type of a retained or 'R' cession",
       [](FieldCheckTest& t) {
         // With the first cession typed 'R', the one left is the ceding company's own share under
         // ZZ, which still has type A. Neither may count as a type change.
         Xtr.V.OriginCode = 'F';
         t.baseRI->Cessions->Values.TypeLetter1 = 'R';
       },
       CessionType,
       {},
       {},
       {},
       "",
       "..",
       "",
       20240301},
      {"face increase",
       [](FieldCheckTest&) {
         // The change date is moved off the anniversary here so that the next two cases can show
         // whether it is kept or pulled back. Without the plan flag it stays at 15 March.
         Xtr.V.FaceAmount = 150000;
         InHand().ChangeDate = 20240315;
       },
       Face,
       {{1003, "Revising Ceded Amounts"}},
       {9, 23},
       {30},
       "IC",
       "IC",
       "CH",
       20240315},
      {"face increase under the plan's anniversary flags",
       [](FieldCheckTest& t) {
         Xtr.V.FaceAmount = 150000;
         InHand().ChangeDate = 20240315;
         // This plan byte alone makes the difference: the date of 15 March 2024 goes back to 1
         // March 2024, the anniversary of the issue on 1 March 2020.
         t.base.Plan.Bytes[17] = 1;
       },
       Face,
       {{1003, "Revising Ceded Amounts"}},
       {9, 23},
       {30},
       "IC",
       "IC",
       "CH",
       20240301},
      {"face increase, anniversary flags of a waiver plan",
       [](FieldCheckTest& t) {
         Xtr.V.FaceAmount = 150000;
         InHand().ChangeDate = 20240315;
         t.base.Plan.Bytes[17] = 1;
         // This second plan byte cancels the effect of the first, and the change date stays at 15
         // March.
         t.base.Plan.Bytes[9] = 1;
       },
       Face,
       {{1003, ""}},
       {9, 23},
       {30},
       "IC",
       "IC",
       "CH",
       20240315},
      {"face decrease",
       [](FieldCheckTest&) { Xtr.V.FaceAmount = 80000; },
       Face,
       {{1003, ""}},
       {9},
       {30},
       "DC",
       "DC",
       "CH",
       20240301},
      {"face decrease, status 17",
       [](FieldCheckTest&) {
         // The decrease is recorded with the same message, bit and flag as the case above; only
         // the code differs, "PO" in place of "DC".
         Xtr.V.FaceAmount = 80000;
         MakeStatus(Xtr.V.StatusRecord, 17);
       },
       Face,
       {{1003, ""}},
       {9},
       {30},
       "PO",
       "PO",
       "CH",
       20240301},
      {"face change a month ahead",
       [](FieldCheckTest&) {
         Xtr.V.FaceAmount = 80000;
         // The change date lies more than a month after the processing date of 10 March, so the
         // decrease must not be recorded yet, and the date is left as it was.
         InHand().ChangeDate = 20240415;
         ProcessingDate = 20240310;
       },
       Face,
       {},
       {},
       {},
       "",
       "..",
       "",
       20240415},
      {"face change while the trailer found an amount at risk",
       [](FieldCheckTest&) {
         // The same decrease as above, but a trailer entry marked as found keeps the face check
         // from recording it.
         Xtr.V.FaceAmount = 80000;
         PricingInHand().Trailer.Found[0] = 1;
       },
       Face,
       {},
       {},
       {},
       "",
       "..",
       "",
       20240301},
      {"a rider new in the extract",
       [](FieldCheckTest&) { PO.Head->WorkArea[2] = 0; },
       Face,
       {{1017, "ADB"}},
       {16},
       {23},
       "BA",
       "BA",
       "CH",
       20240301},
      {"a rider dropped from the extract",
       [](FieldCheckTest& t) { t.rider.InExtract = 0; },
       Face,
       {{1018, "ADB"}},
       {20},
       {22},
       "BT",
       "BT",
       "CH",
       20240301},
      {"a rider dropped with a face change",
       [](FieldCheckTest& t) {
         // Both changes are recorded, with both flags and both messages, but there is room for one
         // code only: the face change's "DC" stands and the rider's "BT" does not.
         t.rider.InExtract = 0;
         Xtr.V.FaceAmount = 80000;
       },
       Face,
       {{1003, ""}, {1018, "ADB"}},
       {9, 20},
       {22, 30},
       "DC",
       "DC",
       "CH",
       20240301},
      {"riders left alone after a sex change",
       [](FieldCheckTest& t) {
         // Flag 35 is the one the sex check sets. With it already on, the dropped rider draws no
         // message and no flag of its own.
         t.rider.InExtract = 0;
         InHand().ChangeFlags.Flags[35] = 1;
       },
       Face,
       {},
       {},
       {35},
       "",
       "..",
       "",
       20240301},
      {"ceded total agrees", [](FieldCheckTest&) {}, Reinsurance, {}, {}, {}, "", "..", "", 20240301},
      {"extract ceded amount within the RI tolerance",
       [](FieldCheckTest&) { Xtr.V.CededAmount = 60001; },
       Reinsurance,
       {},
       {},
       {},
       "",
       "..",
       "",
       20240301},
      {"ceded total outside the RI tolerance",
       [](FieldCheckTest& t) {
         // The coverage now says 100,005 while its cessions still add up to 60,000 + 40,000 =
         // 100,000. The extract's face is raised as well, so that the gap of 5 between RI and RE
         // is the only difference.
         RIFace(t.baseRI->Values) = 100005;
         Xtr.V.FaceAmount = 100005;
       },
       Reinsurance,
       {{1019, "RI:100,005 RE:100,000 TrxCode=..:  "}, {1017, "RI:100,005"}},
       {26},
       {19},
       "CC",
       "..",
       "",
       20240301},
      {"ceded total one unit off",
       [](FieldCheckTest& t) {
         // A gap of 1 is let pass where the gap of 5 above was not, so the tolerance lies between
         // the two.
         RIFace(t.baseRI->Values) = 100001;
         Xtr.V.FaceAmount = 100001;
       },
       Reinsurance,
       {},
       {},
       {},
       "",
       "..",
       "",
       20240301},
  };
  for (const FieldCheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once and will run TearDown after the last case, so the
    // loop takes the policy down before it builds the next one, to keep the two paired.
    TearDown();
    SetUp();
    c.edit(*this);
    c.check();
    const FieldCheckOutcome o = Outcome();
    EXPECT_EQ(Join(o.bits), Join(c.bits));
    EXPECT_EQ(Join(o.flags), Join(c.flags));
    EXPECT_EQ(o.pending, c.pending);
    EXPECT_EQ(o.working, c.working);
    EXPECT_EQ(o.reason, c.reason);
    EXPECT_EQ(o.changeDate, c.changeDate);
    for (const auto& m : c.messages) EXPECT_TRUE(Wrote(m.first, m.second)) << m.first << " " << m.second << "\n" << Shown();
    // Any line on the screen or in the error file would fail a silent case, even one with an
    // unexpected number.
    if (c.messages.empty()) {
      EXPECT_EQ(Shown(), "");
    }
  }
}

TEST_F(FieldCheckTest, APolicyAtLevelThreeOnlyGetsTheCalculatedFieldsTheBenefitOptionAndTheActionReset) {
  // Nearly all the inputs the checks compare are made to differ, so that a check which ignores the
  // level shows itself in the mask, the flags, the log or the messages below.
  InHand().PolicyErrorLevel = 3;
  Define(CU, 100, 3);
  Define(B, 110, 1);
  Xtr.V.CU = "CAD";
  InsuredExtract(SelectionInHand(), PO.Head).Sex = 'F';
  InsuredExtract(SelectionInHand(), PO.Head).LifeIndexNumber = "LIN-2";
  Xtr.V.PL = "UL20";
  Xtr.V.OriginCode = 'F';
  Xtr.V.FaceAmount = 150000;
  Xtr.V.CededAmount = 90000;
  rider.InExtract = 0;
  base.Plan.Bytes[kPHImagePlanLetter] = 'U';
  RIDeathBenefitType(baseRI->Values) = 2;
  Xtr.V.B = 'A';
  Action('*');
  InHand().PolicyState.RecaptureSum = RunInputs().XtrEngine.ReverseToAmount = 5000;

  CheckBenefitOption(InHand(), RunInputs());
  // The last argument is 0, so the calculated fields are compared but not written back. The
  // difference in the life index number still marks the in-force fields as changed.
  CheckCalculatedFields(InHand(), SelectionInHand(), 0);
  Currency();
  PlanCode();
  CessionType();
  Sex();
  Reinsurance();
  Face();

  const FieldCheckOutcome o = Outcome();
  EXPECT_EQ(ChangeMask, 0);
  EXPECT_EQ(Join(o.flags), "2");  // the benefit option only
  EXPECT_EQ(o.pending, "");
  // Both the currency and the sex change would have moved this date back to the policy date.
  EXPECT_EQ(o.changeDate, 20240301);
  EXPECT_TRUE(Wrote(352, "Xtr:Level RI:Increasing")) << Shown();
  EXPECT_EQ(Xtr.V.B, 'B');
  EXPECT_EQ(InHand().PolicyState.InforceFieldsChanged, 1);
  EXPECT_EQ(ExtractView.ActionLetter, ' ');  // the reverse-to amount is what was recaptured
  EXPECT_EQ(Xtr.V.MANxxxxxxxxxxx_, ' ');
  // At this level the sex check leaves out its closing call as well, which it otherwise makes even
  // when nothing has changed.
  EXPECT_EQ(g_otherTYCalls, 0);
  EXPECT_EQ(rider.Inforce, 1);
  EXPECT_EQ(baseRI->Cessions->Values.TypeLetter1, 'A');
  EXPECT_TRUE(log.empty());
  for (int n : {1136, 1014, 1002, 1004, 1019, 1003, 1018}) EXPECT_FALSE(Wrote(n)) << n;
}

TEST_F(FieldCheckTest, TheBenefitOptionFollowsTheDeathBenefitType) {
  // The type on the RI record decides: 0 and 1 are level (A), 2 is increasing (B), 3 is face plus
  // premium (C). The extract's letter may also be the digit, so '2' is read as B without a
  // difference. Where they differ, as with type 2 against 'A', message 352 is written, the letter
  // becomes B and flag 2 is set. Action M and a type above 3 only report.
  struct Case {
    std::string name;
    uint8_t type;
    char read;
    char action;
    char planLetter;
    std::string message;  // "": no 352
    char after;
    bool flag;
  };
  const std::vector<Case> cases = {
      {"level, as the extract has it", 1, 'A', ' ', 'U', "", 'A', false},
      {"not applicable counts as level", 0, ' ', ' ', 'U', "", 'A', false},
      {"increasing given as a digit", 2, '2', ' ', 'U', "", 'B', false},
      {"increasing, the extract says level", 2, 'A', ' ', 'U', "Xtr:Level RI:Increasing Xtr.OptionBCashValue:",
       'B', true},
      {"face plus premium, the extract says increasing", 3, 'B', ' ', 'U', "Xtr:Increasing RI:Face Plus Premium", 'C',
       true},
      {"a difference under action M is only reported", 3, 'A', 'M', 'U', "RI:Face Plus Premium", 'A', false},
      {"a type above 3 keeps the extract's letter", 5, 'B', ' ', 'U', "Xtr:Increasing RI:Unknown (5)", 'B', false},
      {"a plan other than universal life is not checked", 2, 'A', ' ', 'W', "", 'A', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Define(B, 110, 1);
    // The plan letter is taken from the coverage list's plan image, so it is set on the fixture's
    // base, which is the list in use here.
    base.Plan.Bytes[kPHImagePlanLetter] = static_cast<uint8_t>(c.planLetter);
    RIDeathBenefitType(baseRI->Values) = c.type;
    Xtr.V.B = c.read;
    Action(c.action);
    CheckBenefitOption(InHand(), RunInputs());
    if (c.message.empty()) {
      EXPECT_FALSE(Wrote(352)) << Shown();
    } else {
      EXPECT_TRUE(Wrote(352, c.message)) << Shown();
      EXPECT_TRUE(Wrote(352, "[U]")) << Shown();
    }
    EXPECT_EQ(Xtr.V.B, c.after);
    EXPECT_EQ(InHand().ChangeFlags.Flags[2], c.flag ? 1 : 0);
  }
}

TEST_F(FieldCheckTest, ARebuildOfTheCessionsReversesTheFirstCessionOnThePolicyDate) {
  // The action letter alone asks for the rebuild; the ceded amounts still agree.
  Action('M');
  // The first cession's date equals the policy date, while the change date stays in 2024. The
  // reversal is still written for year 1 at 20200301, so it follows the cession and not the change
  // date.
  baseRI->Cessions->Values.Date47 = kPolicyDate;
  Reinsurance();
  const FieldCheckOutcome o = Outcome();
  EXPECT_EQ(Join(o.bits), "5");
  EXPECT_EQ(Join(o.flags), "34");
  EXPECT_EQ(o.working, "CC");
  EXPECT_EQ(o.pending, "CC");
  EXPECT_EQ(o.reason, "CH");
  EXPECT_TRUE(Wrote(1012)) << Shown();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "CR1 1 CC CH all 0.0 0 20200301 reversal");
  // The mode must be off again after the reversal, or the transactions written next would be
  // marked as reversals too.
  EXPECT_EQ(ReversalMode, 0);
  EXPECT_EQ(InHand().PendingTrxCode, "CC");
  EXPECT_EQ(Engine().RunCounters.Changes, 1);
}

TEST_F(FieldCheckTest, ARebuildGoesOnToTheChangeApplication) {
  // Action M after issue: a trial allocation of every coverage against the
  // prior list, then the real rebuild ("OF" back to the change date, the
  // base placed again, the policy made again as new business, caught up
  // under "ON"). On the policy date: the first cession's reversal and every
  // coverage placed again in place.
  struct Case {
    std::string name;
    // Goes into Date47 of the first cession. A date after issue leads to the full route, which
    // takes the policy off and makes it again; the policy date itself leads to re-allocation in
    // place, with a single reversal.
    int32_t paidTo;
    int32_t changeDate;
    std::vector<std::string> writes;
    std::vector<std::string> steps;
    std::string code;  // working and pending code left
  };
  const std::vector<Case> cases = {
      {"first cession paid beyond the policy date", 20240301, 20240301,
       {"RP5 5 OF CH all 0.0 0 20240301 reversal", "AP1 5 ON CH all 1.0 1 20250301"},
       {"DetREAmts rider0 0010", "DetREAmts rider1 0010", "DetREAmts rider0 0100", "NewPolicy 10"}, "ON"},
      {"a change on the policy date re-allocates each coverage", kPolicyDate, kPolicyDate,
       {"CR1 1 CC CH all 0.0 0 20200301 reversal"}, {"DetREAmts rider0 0100", "DetREAmts rider1 0100"}, "CC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    log.clear();
    Action('M');
    baseRI->Cessions->Values.Date47 = c.paidTo;
    InHand().ChangeDate = c.changeDate;
    // The rebuild needs both plans in the plan header file, the base's and the rider's. The
    // earlier cases do without the file, and their plan check reports UL20 as not found.
    enginetest::MakePlanFile(root + "AB", {{"WL10"}, {"ADB"}});
    CoveragesOnTheHeap();
    RecordAllocationSteps();
    Reinsurance();
    EXPECT_EQ(log, c.writes);
    EXPECT_EQ(g_steps, c.steps);
    // Level 3 is where the checks stop working on a policy, so a rebuild that ends there would
    // have failed even if its first transactions look right.
    EXPECT_LT(InHand().PolicyErrorLevel, 3) << Shown();
    EXPECT_EQ(Outcome().working, c.code);
    EXPECT_EQ(Outcome().pending, c.code);
    EXPECT_EQ(ReversalMode, 0);
    EXPECT_TRUE(ChangeMask & (int64_t{1} << 5));
    EXPECT_EQ(InHand().ChangeFlags.Flags[34], 1);
    PH.CloseFile();
    // This has to come before the next TearDown, which sets the list's pointers to null; the heap
    // nodes could not be reached after that.
    ReclaimRiderList();
  }
}

TEST_F(FieldCheckTest, TheCededTotalDecidesWhetherTheCessionsAreRebuilt) {
  struct Case {
    std::string name;
    std::function<void(FieldCheckTest&)> edit;
    // Doubles as the choice of the expected steps: "OF" goes with asNew and "CC" with inPlace.
    std::string reached;  // the reversal's code; "": the check stops without a rebuild
  };
  // A rebuild tries every coverage against the prior list first; under a
  // plain action it then reverses to the change date and places every
  // coverage again in place, under M after issue it reverses "OF", places
  // the base again and makes the policy again as new business.
  const std::vector<std::string> inPlace = {"DetREAmts rider0 0010", "DetREAmts rider1 0010",
                                            "DetREAmts rider0 0100", "DetREAmts rider1 0100"};
  const std::vector<std::string> asNew = {"DetREAmts rider0 0010", "DetREAmts rider1 0010",
                                          "DetREAmts rider0 0100", "NewPolicy 10"};
  const std::vector<Case> cases = {
      {"blank action, the extract cedes what is reinsured", [](FieldCheckTest&) {}, ""},
      {"blank action, the extract cedes more", [](FieldCheckTest&) { Xtr.V.CededAmount = 70000; }, "CC"},
      {"blank action, the extract cedes nothing", [](FieldCheckTest&) { Xtr.V.CededAmount = 0; }, ""},
      {"'*' action whose reinsurer cedes the extract's amount",
       [](FieldCheckTest&) {
         // 60,000 is what AA holds on the base coverage, so the action finds nothing to do. With
         // 65,000 in the next case the amounts differ and the cessions are rebuilt.
         Action('*');
         Xtr.V.CededAmount = 60000;
       },
       ""},
      {"'*' action with another amount",
       [](FieldCheckTest&) {
         Action('*');
         Xtr.V.CededAmount = 65000;
       },
       "CC"},
      {"action M", [](FieldCheckTest&) { Action('M'); }, "OF"},
      {"action M on a recapture status",
       [](FieldCheckTest&) {
         // Action M rebuilds in the case above; status 31 on the extract is all that stops it
         // here.
         Action('M');
         MakeStatus(Xtr.V.StatusRecord, 31);
       },
       ""},
      {"a reinsurer the policy does not have",
       [](FieldCheckTest&) {
         // The ceded amount still agrees at 60,000, so it is the reinsurer missing from the
         // cessions that calls for the rebuild.
         Xtr.V.ReinsurerText = "QQ";
         RunInputs().XtrEngine.ReverseToAmount = 0;
       },
       "CC"},
      {"a pending decrease", [](FieldCheckTest&) { InHand().PolicyState.WorkingTrxCode = Code2("DC"); }, "CC"},
      {"a pending decrease with nothing reinsured under the option",
       [](FieldCheckTest& t) {
         // A waiting decrease by itself rebuilds, as the case above shows. Here the AA cession is
         // turned into the company's own, so nothing is reinsured, the extract cedes nothing
         // either, and the option lets the check stop.
         InHand().PolicyState.WorkingTrxCode = Code2("DC");
         TransactionsInHand().FieldCheckOptions.NoReinsurance = true;
         REReinsurer(t.baseRI->Cessions->Values) = "ZZ";
         Xtr.V.CededAmount = 0;
       },
       ""},
      {"a currency change comes first",
       [](FieldCheckTest&) {
         // Flag 10 is one of the two the currency check sets. With it on, even action M does not
         // start a rebuild.
         Action('M');
         InHand().ChangeFlags.Flags[10] = 1;
       },
       ""},
      {"an extract face below the RI's",
       [](FieldCheckTest&) {
         // The coverage record still has 100,000, so the faces are not in step and action M is
         // held back.
         Action('M');
         Xtr.V.FaceAmount = 90000;
       },
       ""},
      {"after an \"ON\" transaction",
       [](FieldCheckTest&) {
         Action('M');
         InHand().LastTrx.Code = "ON";
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    log.clear();
    enginetest::MakePlanFile(root + "AB", {{"WL10"}, {"ADB"}});
    // The list moves to the heap before the case's edit, so an edit of the fixture's base or rider
    // would have no effect in this test. The cases change the extract, the in-force nodes and the
    // run's state instead.
    CoveragesOnTheHeap();
    c.edit(*this);
    RecordAllocationSteps();
    Reinsurance();
    EXPECT_LT(InHand().PolicyErrorLevel, 3) << Shown();
    if (c.reached.empty()) {
      // A check that stops has to leave nothing behind: no transaction, no allocation step and
      // neither of the two marks of a rebuild, bit 5 and flag 34.
      EXPECT_TRUE(log.empty());
      EXPECT_TRUE(g_steps.empty());
      EXPECT_FALSE(ChangeMask & (int64_t{1} << 5));
      EXPECT_EQ(InHand().ChangeFlags.Flags[34], 0);
    } else {
      ASSERT_FALSE(log.empty());
      // Only the first transaction is compared in full. It takes the premiums back to the change
      // date, 20240301, in policy year 5.
      EXPECT_EQ(log[0], "RP5 5 " + c.reached + " CH all 0.0 0 20240301 reversal");
      EXPECT_EQ(g_steps, c.reached == "OF" ? asNew : inPlace);
      EXPECT_TRUE(ChangeMask & (int64_t{1} << 5));
      EXPECT_EQ(InHand().ChangeFlags.Flags[34], 1);
      EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingReason), "CH");
    }
    PH.CloseFile();
    ReclaimRiderList();
  }
}

TEST_F(FieldCheckTest, TheFaceInThousandsWithinItsBandIsTakenOver) {
  struct Case {
    std::string name;
    int32_t value;
    // The upper end of the plan's first band. With 0 there is no boundary between 100,000 and
    // 150,000, so the 150 is taken over and flag 5 set. With 120,000 the two fall on different
    // sides: the record keeps its 100 and a change "RL" is recorded.
    int32_t bandBound;
    bool changed;
    uint16_t riThousands;
    std::set<int> flags;
    std::string message;  // number and text, "" for none
  };
  const std::vector<Case> cases = {
      {"the same thousands", 100400, 0, false, 100, {}, ""},
      {"no value: the face", 0, 0, false, 100, {}, "0334|Face=100,000"},
      {"another value in the same band", 150000, 0, false, 150, {5}, ""},
      {"another band", 150000, 120000, true, 100, {11}, "1013|150,000    100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Define(MAX, 120, 9);
    Xtr.V.MAX = c.value;
    const int32_t bound = c.bandBound;
    // The bands are raw bytes inside the plan image, so the number is copied in bytewise; writing
    // through a cast pointer would assume an alignment the byte array does not promise.
    std::memcpy(&base.Plan.Bytes[kPHImageBands], &bound, 4);
    RI.Current = baseRI;
    RI.LoadCurrent();
    EXPECT_EQ(FaceThousandsChanged(InHand()), c.changed);
    EXPECT_EQ(RIFaceThousands(RI.Working.Values), c.riThousands);
    EXPECT_EQ(Join(Outcome().flags), Join(c.flags));
    EXPECT_EQ(InHand().FaceThousandsCorrected, c.flags.count(5) ? 1 : 0);
    if (c.changed) {
      EXPECT_EQ(Outcome().working, "RL");
      EXPECT_EQ(Outcome().pending, "RL");
      EXPECT_EQ(Join(Outcome().bits), "24");
    }
    if (!c.message.empty()) {
      // The part before the bar becomes a number and loses its leading zero, so "0334" gives 334;
      // Wrote pads it again before searching.
      const size_t bar = c.message.find('|');
      EXPECT_TRUE(Wrote(std::stoi(c.message.substr(0, bar)), c.message.substr(bar + 1))) << Shown();
    }
  }
  // A face in thousands beyond its 16-bit field fails the policy with the value.
  TearDown();
  SetUp();
  Define(MAX, 120, 9);
  // 70,000,000 is 70,000 thousands, above the 65,535 a 16-bit field can hold.
  Xtr.V.MAX = 70000000;
  RI.Current = baseRI;
  RI.LoadCurrent();
  // Caught by hand because the text is tested as well: it must contain the value in thousands that
  // did not fit.
  try {
    FaceThousandsChanged(InHand());
    ADD_FAILURE() << "no range error";
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("70000"), std::string::npos) << e.what();
  }
}

TEST_F(FieldCheckTest, TheCalculatedFieldsAreComparedOrWrittenBack) {
  tInsuredExtractValues& x = InsuredExtract(SelectionInHand(), PO.Head);
  x.LifeIndexNumber = "LIN-2";
  x.CoverageID = "COV-9";
  // The order matters: the pass that only compares must come first, since the writing pass puts
  // the extract's values into the records and leaves no difference to find.
  for (uint8_t write : {0, 1}) {
    SCOPED_TRACE(write);
    InHand().PolicyState.InforceFieldsChanged = 0;
    // The cursors are put in the wrong place on purpose: no insured, and the rider's coverage and
    // cession. The check has to come back with all three on the first insured, the base and its
    // first cession, in both passes.
    PO.Current = nullptr;
    RI.Current = riderRI;
    RE.Current = riderRI->Cessions;
    CheckCalculatedFields(InHand(), SelectionInHand(), write);
    EXPECT_EQ(InHand().PolicyState.InforceFieldsChanged, 1);
    EXPECT_EQ(PO.Current, PO.Head);
    EXPECT_EQ(RI.Current, baseRI);
    EXPECT_EQ(RE.Current, baseRI->Cessions);
    EXPECT_EQ(RE.Working.Values.Key.CessionNumber, 1);
    EXPECT_EQ(POLifeIndexNumber(PO.Head->Values), write ? "LIN-2" : "");
    EXPECT_EQ(TrimBlanks(RICoverageID(baseRI->Values)), write ? "COV-9" : "");
    EXPECT_EQ(Wrote(748, "PO.LifeIndexNumber:"), write == 1) << Shown();
    EXPECT_EQ(Wrote(748, "RI.CoverageID:"), write == 1) << Shown();
  }
  // The coverages of the first insured stay its own.
  int coverages = 0;
  // Counts the nodes to show that writing the identifier did not hang a further coverage under the
  // insured: the base and the rider are still the only two.
  for (tRINode* n = PO.Head->Coverages; n; n = n->Next) ++coverages;
  EXPECT_EQ(coverages, 2);
}

TEST_F(FieldCheckTest, AJointInsuredsCoverageIdentifierIsWrittenIntoItsOwnCoverage) {
  tKeySuffix second = suffix;
  // This key byte is what tells the second insured's records from the first's; the policy number
  // is the same for both.
  second.KeyByte13 = 1;
  PO.FindOrReadRecord(kFieldCheckPolicy, second, false);
  tPORecord* joint = PO.Current;
  ASSERT_NE(joint, PO.Head);
  RI.FindOrReadRecord(kFieldCheckPolicy, second, 0, true);
  tRINode* jointBase = RI.Current;
  ASSERT_NE(jointBase, nullptr);
  // Leaves the joint insured as the only one with extract values, so that whatever is written must
  // come from there.
  InsuredExtract(SelectionInHand(), PO.Head).Present = false;
  tInsuredExtractValues& x = InsuredExtract(SelectionInHand(), joint);
  x = tInsuredExtractValues{};
  x.Present = true;
  x.CoverageID = "J-COV";
  // The joint insured's coverage has to be found through its own record, not through the cursor,
  // which points at the first insured when the check starts.
  PO.Current = PO.Head;  // the cursor on another insured
  CheckCalculatedFields(InHand(), SelectionInHand(), 1);
  EXPECT_EQ(TrimBlanks(RICoverageID(jointBase->Values)), "J-COV");
  EXPECT_EQ(jointBase->Changed, 1);
  // Both lists are counted because a coverage hung under the wrong insured would lengthen one of
  // them while the identifier itself still looked right.
  int own = 0, first = 0;
  for (tRINode* n = joint->Coverages; n; n = n->Next) ++own;
  for (tRINode* n = PO.Head->Coverages; n; n = n->Next) ++first;
  EXPECT_EQ(own, 1);
  EXPECT_EQ(first, 2);
  for (tRINode* n = PO.Head->Coverages; n; n = n->Next) EXPECT_EQ(TrimBlanks(RICoverageID(n->Values)), "");
  EXPECT_EQ(PO.Current, PO.Head);
  EXPECT_EQ(RI.Current, baseRI);
}

TEST_F(FieldCheckTest, TheSexCheckEndsWithTheTreatySelectorCheck) {
  // Nothing about the insured has changed at this point, so the call does not depend on a sex
  // change having been found.
  Sex();
  EXPECT_EQ(g_otherTYCalls, 1);
  // Without a stand-in the underwriting checks' own routine runs: the sex
  // field is no user code, so it changes nothing.
  TransactionsInHand().CheckOtherTYRoutine = nullptr;
  const int64_t mask = ChangeMask;
  Sex();
  EXPECT_EQ(ChangeMask, mask);
  EXPECT_FALSE(StatusCheck.XtrCodeIsMNSOrRebuild());
}

TEST_F(FieldCheckTest, ARiderWhoseFaceChangedIsRevalued) {
  // A rider raised after issue: its premiums go back to the change date, its
  // coverage record takes the new face, the increase is offered to the
  // treaty selection (which has no treaty for the rider here: message 110)
  // and the premiums are caught up again, all for the rider alone.
  rider.Face = 30000;
  Face();
  EXPECT_EQ(log, (std::vector<std::string>{"RP5 5 IC CH rider 0.0 0 20240301 reversal",
                                           "AP1 5 IC CH rider 1.0 1 20250301"}));
  EXPECT_EQ(RIFace(riderRI->Values), 30000);
  EXPECT_TRUE(Wrote(110, "ADB")) << Shown();
  EXPECT_TRUE(ChangeMask & (int64_t{1} << 22));
  EXPECT_EQ(Outcome().working, "IC");
  // The change and the catch-up it wrote.
  EXPECT_EQ(Engine().RunCounters.Changes, 2);
  // The check ends back on the base coverage.
  EXPECT_EQ(InHand().Rider, &base);
}

// Whatever the riders asked for, the check ends on the first insured with
// its record loaded: the working record holds what the head node holds.
TEST_F(FieldCheckTest, TheFaceCheckEndsWithTheFirstInsuredsRecordLoaded) {
  struct Case {
    const char* name;
    std::function<void(FieldCheckTest&)> edit;
  };
  const Case cases[] = {
      {"nothing changed", [](FieldCheckTest&) {}},
      {"a rider new in the extract", [](FieldCheckTest&) { PO.Head->WorkArea[2] = 0; }},
      {"a rider dropped from the extract", [](FieldCheckTest& t) { t.rider.InExtract = 0; }},
      {"a rider whose face changed", [](FieldCheckTest& t) { t.rider.Face = 30000; }},
      {"a base face change", [](FieldCheckTest&) { Xtr.V.FaceAmount = 80000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.edit(*this);
    Face();
    ASSERT_NE(PO.Head, nullptr);
    // The working record is a copy of the node. A check that changed the head node without loading
    // it again would leave the two apart, so they are compared member by member, including the
    // links to the coverages and to the next insured.
    const tPORecord& head = *PO.Head;
    const tPORecord& w = PO.Working;
    EXPECT_EQ(PO.Current, PO.Head);
    EXPECT_EQ(w.Image, head.Image);
    EXPECT_TRUE(w.Values == head.Values);
    EXPECT_EQ(w.KeyText, head.KeyText);
    EXPECT_EQ(w.WorkArea, head.WorkArea);
    EXPECT_EQ(w.Coverages, head.Coverages);
    EXPECT_EQ(w.Next, head.Next);
    EXPECT_EQ(w.Changed, head.Changed);
  }
}

}  // namespace

// ---- Through the whole in-force path ------------------------------------------------------------
// The checks, the change application and the cession amounts together, as
// the in-force path runs them for a policy whose extract changed.

namespace {

// Records the transactions as FieldCheckWriter does and, as the writer
// does, moves the cession's paid-to date to the date written, so that a
// reversal and the catch-up after it follow each other.
class FlowWriter : public FieldCheckWriter {
 public:
  using FieldCheckWriter::FieldCheckWriter;
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool keepRider, double factor, int periods, int32_t date) override {
    // Logs the line first, then moves the date. Without the move a multi-year reversal would find
    // the same paid-to date each time and could not step back from year to year.
    FieldCheckWriter::WriteTransaction(name, policyYear, code, reason, keepRider, factor, periods, date);
    WorkingPaidToDate() = date;
    // The last code is part of the run's state that later checks read: after an "ON", for
    // instance, the reinsurance check does not start a rebuild.
    InHand().LastTrx.Code = code;
  }
};

// Extends the single-check fixture with what the full path needs: a writer that moves the paid-to
// date, a plan file, a coverage list on the heap and the policy's timing values. These must agree
// with the policy: issue on day 1, yearly premiums, and the change date at the start of year 5.
class ChangeFlow : public FieldCheckTest {
 public:
  void SetUp() override {
    // The base SetUp installs its own writer and builds the policy, so the replacement writer and
    // the heap copy of the coverage list can only come after it.
    FieldCheckTest::SetUp();
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<FlowWriter>(log));
    enginetest::MakePlanFile(root + "AB", {{"WL10"}, {"ADB"}});
    CoveragesOnTheHeap();
    PO.FirstPointer();
    PO.LoadCurrent();
    InHand().PolicyState.PolicyDay = 1;
    InHand().PolicyState.MonthsPerMode = 12;
    InHand().PolicyState.PolicyYear = 5;
    InHand().PolicyState.WorkingTrxCode = Code2("..");
    // In the single-check tests these two start empty; here they start at "..", the mark for no
    // code chosen, which the change application later turns into "CC" if no check has picked one.
    InHand().ChangeFlags.PendingTrxCode = InHand().ChangeFlags.PendingReason = Code2("..");
    ExtractView.ChangeDate = Xtr.V.CH = InHand().ChangeDate = 20240301;
  }
  void TearDown() override {
    PH.CloseFile();
    // The heap list is given back before the base TearDown drops the pointers to it.
    ReclaimRiderList();
    // The base fixture does not reset this one, so the residence set by the last test would
    // otherwise remain in the run.
    SelectionInHand().SelectionExtract = tSelectionExtract{};
    FieldCheckTest::TearDown();
  }
  // Writes each cession as rider:reinsurer=ceded/face, in list order. "0:AA=60000/100000" is AA's
  // 60,000 of the base coverage's 100,000.
  std::string Cessions() {
    std::string t;
    for (tRINode* c = PO.Head->Coverages; c; c = c->Next)
      for (tRENode* e = c->Cessions; e; e = e->Next)
        t += (t.empty() ? "" : " ") + std::to_string(c->Values.Key.RiderNumber) + ":" + REReinsurer(e->Values) + "=" +
             std::to_string(e->Values.CededAmount) + "/" + std::to_string(RIFace(c->Values));
    return t;
  }
};

TEST_F(ChangeFlow, AFaceDecreaseAfterIssueKeepsTheCessionsAndScalesThem) {
  // Blank action, the extract names no amounts: the base's cessions come
  // down in proportion to the face, the premiums go back to the change date
  // under "DC"/"CH", nothing is taken off the books ("OF") nor placed again.
  Xtr.V.FaceAmount = 80000;
  // Set through the run's list because the fixture's own base is no longer part of it. List and
  // extract must show the same new face.
  InHand().BasePolicy->Face = 80000;
  Xtr.V.CededAmount = 0;
  RecordAllocationSteps();
  ProcessInforcePolicy(Engine(), InHand(), SelectionInHand(), AllocationInHand(), PricingInHand(), TransactionsInHand(),
                       RunInputs());
  // The new face is 80% of the old one: AA goes from 60,000 to 48,000 and the retained share from
  // 40,000 to 32,000, which add up to 80,000 again. The rider's 20,000 is not touched.
  EXPECT_EQ(Cessions(), "0:AA=48000/80000 0:ZZ=32000/80000 1:AA=20000/20000");
  EXPECT_EQ(log, (std::vector<std::string>{"RP5 5 DC CH all 0.0 0 20240301 reversal"}));
  for (const std::string& l : log) EXPECT_EQ(l.find(" OF "), std::string::npos) << l;
  // The recording functions were installed only to show that none of them is called: scaling must
  // not end in a new allocation.
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(Outcome().pending, "DC");
  EXPECT_EQ(Outcome().reason, "CH");
  EXPECT_TRUE(Wrote(1003, "Revising Ceded Amounts")) << Shown();
  EXPECT_LT(InHand().PolicyErrorLevel, 3);
}

TEST_F(ChangeFlow, ASexCorrectionGoesBackToThePolicyDate) {
  // The insured's sex is corrected from issue: every year is reversed back
  // to the policy date under "MF"/"CH", which the renewals after it take;
  // the PO record carries the new sex and the cessions stay as they are.
  InsuredExtract(SelectionInHand(), PO.Head).Sex = 'F';
  // The path reads the sex both per insured and from the extract record, so both are changed
  // together, as one extract would give them.
  Xtr.V.SEX = 'F';
  ProcessInforcePolicy(Engine(), InHand(), SelectionInHand(), AllocationInHand(), PricingInHand(), TransactionsInHand(),
                       RunInputs());
  EXPECT_TRUE(Wrote(1002, "M to F")) << Shown();
  // The paid-to date starts at 20240301 and goes back a year per transaction, for policy years 4,
  // 3, 2 and 1, until it reaches the policy date. Each step begins where the one before ended
  // because the writer moves the date.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "RP2 4 MF CH all -1. 1 20230301 reversal", "RP2 3 MF CH all -1. 1 20220301 reversal",
                     "RP2 2 MF CH all -1. 1 20210301 reversal", "RP2 1 MF CH all -1. 1 20200301 reversal"}));
  EXPECT_EQ(Outcome().pending, "MF");
  EXPECT_EQ(Outcome().reason, "CH");
  EXPECT_EQ(PO.Head->Values.SexCode, 'F');
  EXPECT_EQ(Cessions(), "0:AA=60000/100000 0:ZZ=40000/100000 1:AA=20000/20000");
  EXPECT_LT(InHand().PolicyErrorLevel, 3);
}

TEST_F(ChangeFlow, AChangeThatChoosesNoCodeIsCodedCC) {
  // A residence change alone picks no transaction code: the pending code
  // left at ".." becomes "CC"; the PO record takes the new residence.
  InsuredExtract(SelectionInHand(), PO.Head).Residence = "CA";
  // Set here as well as per insured, so that the field check and the later steps see the same
  // residence.
  SelectionInHand().SelectionExtract.Residence = "CA";
  ProcessInforcePolicy(Engine(), InHand(), SelectionInHand(), AllocationInHand(), PricingInHand(), TransactionsInHand(),
                       RunInputs());
  EXPECT_TRUE(Wrote(746, "From:NY to CA")) << Shown();
  EXPECT_EQ(Outcome().pending, "CC");
  EXPECT_EQ(POResidence(PO.Head->Values), "CA");
  // The code is chosen, but no premium depends on it here: nothing is reversed and nothing is
  // charged again.
  EXPECT_TRUE(log.empty());
  EXPECT_LT(InHand().PolicyErrorLevel, 3);
}

}  // namespace
