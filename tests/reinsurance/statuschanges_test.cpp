// Status-code changes of an in-force policy held in memory (one or two
// insureds, a base coverage each, two cessions on the first insured's):
// the extract's status of an insured against its PO status, the change
// recorded (message, code, status-mask bit) and the transactions written,
// recorded by a stand-in transaction writer. Reversals and catch-ups run
// through the real payment routines on top of it; the stand-in moves the
// paid-to dates as the real writer's cession step does.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/runwindow_iface.h"
#include "core/textutil.h"
#include "engine_fixture.h"
#include "files/companysetup.h"
#include "files/extractview.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policyroutes.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/statuschanges.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace statustest {

// The status check on the objects of the run in hand.
void CheckStatusCodeInHand() {
  // The accessors are called at the moment of the check, so it runs on whatever run Reset last put
  // in hand; references kept from before a Reset would not do.
  CheckStatusCode(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                  RunInputs());
}

// One call to the transaction writer, kept as text so that a whole sequence can be compared with a
// list of strings in a table.
struct tWritten {
  std::string line;  // "name year code/reason date", "NULL year code/reason all|one"
  // ReversalMode as it stood during the call; the global may have been put back by the time the
  // check returns.
  int reversal = 0;
};
// The writer objects are handed over to the transaction state, so what they record lives out here
// where the tests can read it. Order is call order, and Reset empties it.
std::vector<tWritten> g_written;
// Counted while a transaction is being written, because the recapture list is already gone when
// the check returns: RecaptureTable expects RC_Top to be null by then.
size_t g_rcNodesAtWrite = 0;
std::string g_rcCodes;  // the reinsurer codes on the recapture list at the last transaction
// The action letters reach the engine through RefreshView. Blank stands for no action; a test sets
// a letter after Reset, which blanks both.
char g_action = ' ';
char g_action2 = ' ';
// Lines caught by the run window hook that SetUp installs. Tables that loop over cases clear it
// themselves, since Reset does not.
std::vector<std::string> g_screen;

// Stands in for the real writer: it writes no record but keeps the one side effect the payment
// routines build on, the moved paid-to date. Without that, a reversal going back year by year
// would meet the same paid-to date again after every call.
class tStatusRecordingWriter : public tTransactionWriter {
 public:
  // The call is recorded before the error level is looked at, so a transaction shows up in the
  // list even for a policy that has already failed. The unnamed arguments are not checked by these
  // tests.
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool, double, int, int32_t date) override {
    g_written.push_back({name + " " + std::to_string(policyYear) + " " + code + "/" + reason + " " +
                             std::to_string(date),
                         ReversalMode});
    // Walks the recapture list and joins the codes with commas in list order: nodes for AB and CD
    // give "AB,CD". The string starts empty at each call, so it describes the last transaction and
    // not the sum of them.
    size_t n = 0;
    g_rcCodes.clear();
    for (tRCNode* r = InHand().RC_Top; r; r = r->Next, ++n)
      g_rcCodes += (g_rcCodes.empty() ? "" : ",") + r->CedingCompanyCode;
    g_rcNodesAtWrite = n;
    // From level 3 on the policy has failed and its paid-to dates stay put, although the line
    // above was recorded.
    if (InHand().PolicyErrorLevel >= 3) return;
    // The date goes to the cessions of every insured on the list. In the not-taken case the calls
    // carry 20240301, 20230301, 20220301, 20210301 and 20200301, so the paid-to date steps back a
    // year at a time until it meets the policy date.
    for (tPORecord* insured = PO.Head; insured; insured = insured->Next)
      for (tRINode* coverage = insured->Coverages; coverage; coverage = coverage->Next)
        for (tRENode* cession = coverage->Cessions; cession; cession = cession->Next) cession->Values.Date47 = date;
    // RE.Working is a copy of a cession and not the node itself, so moving the nodes alone would
    // leave it on the old date.
    RE.Working.Values.Date47 = date;
  }
  // A null transaction moves no paid-to date, and its date is left out of the recorded line. The
  // ending tells whether it was asked for all riders or for one.
  void WriteNullTransaction(tRiderRecord*, int policyYear, const std::string& code, const std::string& reason,
                            int32_t, bool allRiders) override {
    g_written.push_back({"NULL " + std::to_string(policyYear) + " " + code + "/" + reason +
                             (allRiders ? " all" : " one"),
                         ReversalMode});
  }
};

// Takes the place of the real view refresh: the view is filled from Xtr.V and the test's letters,
// whichever part is asked for. A test therefore changes Xtr.V or g_action, not the view, whose
// fields would be overwritten at the next refresh.
void RefreshView(tExtractView& view, tExtractViewPart) {
  view.Status = Xtr.V.StatusRecord;
  view.ChangeDate = Xtr.V.CH;
  view.PolicyNumber = Xtr.V.PolicyKey;
  // Both actions count as defined even when the letter is blank, so the cases without an action
  // run with a defined but blank letter.
  view.ActionDefined = view.SecondActionDefined = true;
  view.ActionLetter = g_action;
  view.SecondActionLetter = view.SecondActionDecoded = g_action2;
}

// Drops the reversal mode and keeps the texts, in call order, for comparison with the expected
// lists.
std::vector<std::string> Lines() {
  std::vector<std::string> out;
  for (const tWritten& w : g_written) out.push_back(w.line);
  return out;
}

// Policy years start on 1 March. The change date 20240901 lies in year 5 (20240301 to 20250301)
// and the policy is paid to the end of that year, so a lapse has half a year to take back: "RP4 5
// LP/TR 20240901".
constexpr int32_t kPolicyDate = 20200301;
constexpr int32_t kPaidTo = 20250301;
constexpr int32_t kChangeDate = 20240901;

// Holds one policy as plain members and links them into the engine's global lists. A test calls
// Policy, then Extract, then adjusts single fields, then runs the check; Reset must come before
// all of these, as it clears the extract and the letters.
class StatusChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the test before left goes with its run.
    enginetest::FreshRunInHand();
    Reset();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "errors.txt", true));
    ErrorObject.IsEnabled = true;
    // Comes after Reset, which puts a fresh run in hand: the writer belongs to the transaction
    // state of the run. Tables that call Reset for a case and expect transactions install it
    // again.
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<tStatusRecordingWriter>());
    // The headers as no file set them (what an earlier file left would
    // change the key texts the records are found by), the PO header with the
    // current key form, so that a node can be encoded without a file.
    savedHeaders_ = {PO.Header, RI.Header, RE.Header};
    PO.Header = RI.Header = RE.Header = tIndexHeader{};
    PO.Header.Version = RI.Header.Version = RE.Header.Version = "015a";
    PO.Header.KeySize = 25;
    PO.Header.Segments[0] = tKeySegment{1, 2, 22};
    PO.Header.Segments[1] = tKeySegment{0, 1, 23};
    g_screen.clear();
    // Messages are caught here as well as in the error file because level-0 notes reach the window
    // only.
    RunWindowMessageHook = [](const std::string& line) { g_screen.push_back(line); };
  }
  // The file headers, ErrorObject and the message hook are globals that outlive the fixture, so
  // they are put back for whichever test runs next. Reset also takes the fixture's nodes out of
  // the lists before the members holding them are destroyed.
  void TearDown() override {
    InstallTransactionWriter(TransactionsInHand(), nullptr);
    RunWindowMessageHook = nullptr;
    PO.Header = savedHeaders_[0];
    RI.Header = savedHeaders_[1];
    RE.Header = savedHeaders_[2];
    ErrorObject.Close();
    ErrorObject.IsEnabled = false;
    Reset();
    // What Reset set for the tests here goes back to the engine's defaults.
    PricingInHand().ModeLetterSource = nullptr;
    CompanySetUp.CedingCompanyCode = "  ";
    PricingInHand().Trailer.Found.fill(0);
  }
  // The test's policy out of the lists and a fresh run in hand, whose
  // extract view is the test's.
  void Reset() {
    // The nodes are members of the fixture and not list memory, so they are taken out before
    // anything else is released or replaced.
    enginetest::TakeOutOfHand();
    // The recapture lists are released while the old run is still in hand; after FreshRunInHand
    // the accessors lead to the new run.
    ReclaimMemory_RC();
    ReleaseRecaptureList(TransactionsInHand());
    ResetAssembly(SelectionInHand());
    enginetest::FreshRunInHand();
    ExtractViewRefresh = &RefreshView;
    // ChangeMask is a global and not part of the run, so a fresh run does not clear it. A bit left
    // from an earlier case would make the next one look changed.
    ChangeMask = 0;
    InHand().SavedCessionCode = "  ";
    InHand().LastTrxWasReversal = 0;
    ExtractView = tExtractView{};
    PricingInHand().PremiumTimingOptions = tPremiumTimingOptions{};
    TransactionsInHand().PlanAllowsSeveralPeriods = false;
    TransactionsInHand().StatusChangeOptions = tStatusChangeOptions{};
    PricingInHand().ModeLetterSource = [] { return 'A'; };
    // The company's own code. Policy gives the third cession this code, which is why a recapture
    // with a blank reinsurer hands back AB and CD but not ZZ.
    CompanySetUp.CedingCompanyCode = "ZZ";
    Xtr.V = tXtrCalculatedType{};
    Xtr.RecordCount = Xtr.CurrentRecord = 0;
    Xtr.Layout = tXtrLayoutSettings{};
    // Starts at 1 so that a check clearing an entry can be seen: JointInsureds expects entry 0 to
    // become 0 when a joint death is recorded.
    PricingInHand().Trailer.Found.fill(1);
    g_written.clear();
    g_rcNodesAtWrite = 0;
    g_rcCodes.clear();
    g_action = g_action2 = ' ';
    TransactionsInHand().StatusWritten = false;
  }

  // Fills one insured with its base coverage and rider, all at the same status and 500,000 of
  // face. The number goes into both the PO key and the rider, so the two belong together. Links to
  // other insureds and to the cessions are left to Policy.
  void Insured(tPORecord& po, tRINode& ri, tRiderRecord& rider, uint8_t number, uint8_t status) {
    po.Values.Date1 = kPolicyDate;
    MakeStatus(po.Values.Status, status);
    po.Values.Key.PolicyNumber = "P1";
    po.Values.Key.KeySuffix.KeyByte13 = number;
    // A zeroed image of full record length, as no file supplied one; encoding a node needs the
    // bytes to be there.
    po.Image.assign(kPORecordLength, '\0');
    po.Coverages = &ri;
    MakeStatus(ri.Values.Status, status);
    RIFace(ri.Values) = 500000;
    ri.Values.Number53 = 500000;
    ri.Image.assign(kRIRecordLength, '\0');
    rider.InsuredNumber = number;
    rider.Face = 500000;
  }
  // The cession is paid to kPaidTo whatever its status; a test that needs another paid-to date
  // changes it afterwards. The caller links it into the coverage.
  void Cession(tRENode& c, uint8_t number, const char* reinsurer, int32_t ceded, uint8_t status) {
    c.Values.Key.PolicyNumber = "P1";
    c.Values.Key.CessionNumber = number;
    REReinsurer(c.Values) = reinsurer;
    c.Values.CededAmount = ceded;
    MakeStatus(c.Values.Status, status);
    c.Values.Date47 = kPaidTo;
    c.Image.assign(kRERecordLength, '\0');
  }
  // The first insured (status `oldStatus`) with cessions AB 300,000 and CD
  // 100,000 and the company's own 100,000; with `joint`, a second insured
  // whose PO status is `jointOld`.
  void Policy(uint8_t oldStatus, bool joint = false, uint8_t jointOld = 1) {
    Insured(first_, coverage_, rider_, 0, oldStatus);
    Cession(cession_[0], 1, "AB", 300000, oldStatus);
    Cession(cession_[1], 2, "CD", 100000, oldStatus);
    Cession(cession_[2], 3, "ZZ", 100000, oldStatus);
    cession_[0].Next = &cession_[1];
    cession_[1].Next = &cession_[2];
    coverage_.Cessions = &cession_[0];
    // The members are used again from case to case, so a link to a second rider must not survive
    // into a policy with one insured.
    rider_.Next = nullptr;
    if (joint) {
      Insured(second_, coverage2_, rider2_, 1, jointOld);
      Cession(cession2_, 1, "AB", 200000, jointOld);
      coverage2_.Cessions = &cession2_;
      first_.Next = &second_;
      rider_.Next = &rider2_;
    }
    PO.Head = PO.Current = &first_;
    // Working is a copy, taken after the links are set so that it carries them too. A test that
    // changes first_ or a cession later has to copy it again, or the engine would see the old
    // values in Working.
    PO.Working = first_;
    RI.Head = RI.Current = &coverage_;
    RI.Working = coverage_;
    RE.Current = &cession_[0];
    RE.Working = cession_[0];
    InHand().BasePolicy = InHand().Rider = &rider_;
    InHand().PolicyState.PolicyDay = 1;
    // Year 6 begins on 20250301 and the processing date falls in it. Null transactions show this
    // year ("NULL 6 DH/TR one"), while a reversal from 20240901 shows year 5.
    InHand().PolicyState.PolicyYear = 6;
    ProcessingDate = 20250310;
    // The change date is held twice, in the run and in the extract record; tests that move it in
    // one place only rely on which of them the check reads.
    InHand().ChangeDate = kChangeDate;
    Xtr.V.CH = kChangeDate;
    Xtr.V.PolicyKey = "P1";
  }
  // The extract brings `status` (with `sub`) for the insured `node`.
  void Extract(tPORecord& node, uint8_t status, uint8_t sub = 0) {
    // The extract values are kept per PO node, so each insured can be brought in with its own
    // status.
    tInsuredExtractValues& x = InsuredExtract(SelectionInHand(), &node);
    x.Present = true;
    MakeStatus(x.Status, status);
    // Set after MakeStatus so that the sub-status is not overwritten by it.
    x.Status[1] = sub;
    // The extract record itself carries the first insured's status, and the view is refreshed from
    // there. A joint insured's status lives in its own entry alone.
    if (&node == &first_) {
      Xtr.V.StatusRecord = x.Status;
    }
  }
  std::string Errors() {
    // The error file is still open for writing, so what is buffered has to reach it before it is
    // read back.
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "errors.txt");
  }
  // The message numbers the run window showed, in order (level-0 notes
  // go to the window only).
  std::vector<int> Messages() {
    // A line yields at most one number, the first in this ascending list that occurs anywhere in
    // its text. Numbers missing from the list are dropped without notice, so a new message a test
    // should see has to be added here. Amounts and dates in a line are searched too.
    std::vector<int> out;
    for (const std::string& line : g_screen)
      for (int n : {306, 337, 405, 787, 788, 1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1111,
                    1112, 1113, 1114, 1115, 1118, 1119, 1126, 1127, 1128, 1131, 1134, 1135, 1137, 1138, 1139, 1140})
        if (line.find(std::to_string(n)) != std::string::npos) {
          out.push_back(n);
          break;
        }
    return out;
  }
  std::string Screen() {
    std::string all;
    for (const std::string& l : g_screen) all += l + "\n";
    return all;
  }
  vttest::TempDir dir;
  // The engine's lists point straight at these members, so they must stay in place as long as a
  // list refers to them.
  tPORecord first_, second_;
  tRINode coverage_, coverage2_;
  tRENode cession_[3], cession2_;
  tRiderRecord rider_, rider2_;
  // In the order PO, RI, RE, which SetUp and TearDown both rely on.
  std::array<tIndexHeader, 3> savedHeaders_;
};

// The two characters have no terminator, so the length is given.
std::string Code(const std::array<char, 2>& c) { return std::string(c.data(), 2); }

using Strings = std::vector<std::string>;

// ---- The transitions of one insured ------------------------------------------------------------

TEST_F(StatusChanges, TransitionTable) {
  // One row is one status change of a single insured. Lapse, 1 to 2: the half year after 20240901
  // is reversed in policy year 5, bit 0 of the status mask is set, and both the cession and the PO
  // record end at 2. Not taken, 1 to 8, differs: five yearly reversals down to the policy date,
  // the cession at 8, the PO record still at 1.
  struct Case {
    const char* what;
    uint8_t from, to, sub;
    char action;
    std::vector<int> messages;
    // The transaction code the check leaves in the working state; ".." where it set none.
    std::string code;
    // The kind of change as a bit of StatusChangeMask. Several statuses may share one: 11, 12 and
    // 13 all set bit 2 and are told apart by their codes RC, RT and RN.
    uint16_t statusMask;
    Strings written;
    uint8_t reStatusAfter;  // the first cession's status afterwards
    uint8_t poStatusAfter;  // a change out of force reaches the PO record too
    uint8_t levelAfter;
  } cases[] = {
      {"lapse: premiums beyond the change date reversed", 1, 2, 0, ' ', {1101}, "LP", 1u << 0,
       {"RP4 5 LP/TR 20240901"}, 2, 2, 0},
      {"surrender", 1, 3, 0, ' ', {1102}, "SR", 1u << 1, {"RP4 5 SR/TR 20240901"}, 3, 3, 0},
      {"expiry", 1, 4, 0, ' ', {1104}, "EX", 1u << 3, {"RP4 5 EX/TR 20240901"}, 4, 4, 0},
      {"status 5 records EX like status 4", 1, 5, 0, ' ', {1105}, "EX", 1u << 4, {"RP4 5 EX/TR 20240901"}, 5, 5, 0},
      {"recapture 11", 1, 11, 0, ' ', {1103}, "RC", 1u << 2, {"RP4 5 RC/TR 20240901"}, 11, 11, 0},
      {"recapture 12 (RT)", 1, 12, 0, ' ', {1137}, "RT", 1u << 2, {"RP4 5 RT/TR 20240901"}, 12, 12, 0},
      {"recapture 13 (RN)", 1, 13, 0, ' ', {1138}, "RN", 1u << 2, {"RP4 5 RN/TR 20240901"}, 13, 13, 0},
      {"conversion", 1, 7, 0, ' ', {1106}, "CO", 1u << 6, {"RP4 5 CO/TR 20240901"}, 7, 7, 0},
      {"not taken: reversed to the policy date", 1, 8, 0, ' ', {1107}, "NT", 1u << 7,
       {"RP2 5 NT/TR 20240301", "RP2 4 NT/TR 20230301", "RP2 3 NT/TR 20220301", "RP2 2 NT/TR 20210301",
        "RP2 1 NT/TR 20200301"},
       8, 1, 0},
      {"not taken of the PR kind (8 with sub-status 2)", 1, 8, 2, ' ', {1118}, "PR", 1u << 7,
       {"RP2 5 PR/TR 20240301", "RP2 4 PR/TR 20230301", "RP2 3 PR/TR 20220301", "RP2 2 PR/TR 20210301",
        "RP2 1 PR/TR 20200301"},
       8, 1, 0},
      {"death without reversal: a null transaction", 1, 6, 0, ' ', {1100}, "DH", 1u << 5, {"NULL 6 DH/TR one"}, 6,
       6, 0},
      {"non-forfeiture after the policy date: reversed with NF/CH", 1, 9, 0, ' ', {1108}, "NF", 1u << 15,
       {"RP4 5 NF/CH 20240901"}, 9, 9, 0},
      {"paid-up: 1139, the status mask cleared, reversed with CH", 1, 19, 0, ' ', {1139}, "MS", 0,
       {"RP4 5 MS/CH 20240901"}, 19, 1, 0},
      {"paid-up with waiver", 1, 29, 0, ' ', {1139}, "WP", 0, {"RP4 5 WP/CH 20240901"}, 29, 1, 0},
      {"recapture status to lapse", 11, 2, 0, ' ', {1134, 1101}, "LP", 1u << 0, {"RP4 5 LP/TR 20240901"}, 11, 2, 1},
      {"status 51 changes nothing but the status flags", 1, 51, 0, ' ', {}, "..", 0, {}, 51, 1, 0},
      {"another status outside a rebuild fails the policy", 1, 75, 0, ' ', {1140}, "SC", 0,
       {"RP4 5 SC/CH 20240901"}, 75, 1, 3},
      {"another status under M is a level-2 note", 1, 75, 0, 'M', {1139}, "SC", 0, {"RP4 5 SC/CH 20240901"}, 75, 1,
       2},
      {"in force again from 81 warns", 81, 1, 0, ' ', {1119}, "..", 0, {}, 1, 81, 1},
      {"joint death on the first insured", 1, 62, 0, ' ', {306}, "..", 0, {}, 1, 1, 3},
      {"lapse back in force: catch-up", 2, 1, 0, ' ', {1109}, "RS", 1u << 8, {"AP1 5 RS/CH 20250301"}, 1, 1, 0},
      {"lapse to surrender", 2, 3, 0, ' ', {1111}, "DH", 1u << 9, {"NULL 6 DH/CH one"}, 3, 2, 0},
      {"terminated back in force", 4, 1, 0, ' ', {1109, 405}, "RS", 1u << 8, {"AP1 5 RS/CH 20250301"}, 1, 1, 2},
      {"terminated under M: one reinstatement at the paid-to date", 4, 1, 0, 'M', {1109, 405}, "RS", 1u << 8,
       {"CH:FormerlyTerminated 6 RS/CH 20250301"}, 1, 1, 2},
      {"terminated then dead", 4, 6, 0, ' ', {1110}, "DH", 1u << 10, {"NULL 6 DH/CH one"}, 6, 4, 0},
      {"dead back in force", 6, 1, 0, ' ', {1112}, "RS", 1u << 11, {"AP1 5 RS/CH 20250301"}, 1, 1, 2},
      {"dead to lapse", 6, 2, 0, ' ', {1113}, "RS", 1u << 12, {"AP1 5 RS/CH 20250301"}, 2, 2, 0},
      {"dead to non-forfeiture", 6, 9, 0, ' ', {1114}, "RS", 1u << 13, {"AP1 5 RS/CH 20250301"}, 9, 9, 0},
      {"non-forfeiture back in force: a null reversal", 9, 1, 0, ' ', {1109}, "FN", 1u << 8, {"NULL 6 FN/TR one"}, 1,
       1, 0},
      {"non-forfeiture to lapse", 9, 2, 0, ' ', {1115}, "LP", 1u << 14, {"RP4 5 LP/TR 20240901"}, 2, 2, 0},
      {"non-forfeiture to death is a death from in force", 9, 6, 0, ' ', {1100}, "DH", 1u << 5,
       {"NULL 6 DH/TR one"}, 6, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts clean, since the check writes into the nodes, the extract and the masks.
    // The action letter is set after this call because Reset blanks it.
    Reset();
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<tStatusRecordingWriter>());
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "errors.txt", true));
    ErrorObject.IsEnabled = true;
    g_screen.clear();
    Policy(c.from);
    Extract(first_, c.to, c.sub);
    g_action = c.action;
    CheckStatusCodeInHand();
    EXPECT_EQ(Messages(), c.messages) << Screen();
    EXPECT_EQ(Code(InHand().PolicyState.WorkingTrxCode), c.code);
    EXPECT_EQ(InHand().ChangeFlags.StatusChangeMask, c.statusMask);
    EXPECT_EQ(Lines(), c.written);
    // Bit 2 is expected in every row, even where nothing is written (status 51) or the policy
    // fails (75), because the two statuses differ.
    EXPECT_NE(ChangeMask & (int64_t{1} << 2), 0) << "a status change";
    EXPECT_EQ(InHand().ChangeFlags.Flags[37], 1);
    EXPECT_EQ(Code(InHand().ChangeFlags.PendingTrxCode), c.code);
    EXPECT_EQ(Code(InHand().ChangeFlags.PendingReason), "CH");
    EXPECT_EQ(cession_[0].Values.Status[0], c.reStatusAfter);
    EXPECT_EQ(first_.Values.Status[0], c.poStatusAfter);
    EXPECT_EQ(InHand().PolicyErrorLevel, c.levelAfter);
    // The check goes through the insureds and must leave the list on the first one, where the
    // caller had it.
    EXPECT_EQ(PO.Current, &first_);
  }
}

// ---- Joint insureds ------------------------------------------------------------------------------

TEST_F(StatusChanges, JointInsureds) {
  // The first insured is in force in both the records and the extract, so whatever happens comes
  // from the second insured's pair of statuses.
  struct Case {
    const char* what;
    uint8_t jointOld, jointNew;
    std::vector<int> messages;
    std::string code;
    Strings written;
    uint8_t jointStatusAfter;
    uint8_t level;
  } cases[] = {
      // A further insured's own lapse is recorded with a null transaction;
      // only the first insured's reverses paid premiums. The lapse reaches
      // that insured's PO record, never the first insured's.
      {"a joint insured lapses", 1, 2, {1101}, "LP", {"NULL 6 LP/TR one"}, 2, 0},
      {"a joint-death status on a joint insured writes nothing", 1, 62, {}, "..", {}, 1, 0},
      {"a joint insured's death (66) is a joint death", 1, 66, {1135}, "JD", {"NULL 6 JD/CH all"}, 66, 0},
      {"the same joint-death status again is no change", 66, 66, {}, "..", {}, 66, 0},
      // A joint insured in a joint-death status takes the reversal, which
      // has nothing to reverse for it: no null transaction either.
      {"a joint insured in joint death lapses", 61, 2, {1101}, "LP", {}, 2, 0},
      {"an old status 62 is none the check handles", 62, 2, {}, "..", {}, 62, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<tStatusRecordingWriter>());
    g_screen.clear();
    Policy(1, true, c.jointOld);
    Extract(first_, 1);
    Extract(second_, c.jointNew);
    CheckStatusCodeInHand();
    EXPECT_EQ(Messages(), c.messages) << Screen();
    EXPECT_EQ(Code(InHand().PolicyState.WorkingTrxCode), c.code);
    EXPECT_EQ(Lines(), c.written);
    EXPECT_EQ(second_.Values.Status[0], c.jointStatusAfter);
    EXPECT_EQ(first_.Values.Status[0], 1);
    EXPECT_EQ(InHand().PolicyErrorLevel, c.level);
    EXPECT_EQ(PO.Current, &first_);
    // Entry 0 is cleared when a joint death is newly recorded (1 to 66). It stays 1 when the
    // records already hold 66, as that is no change.
    EXPECT_EQ(PricingInHand().Trailer.Found[0], c.jointNew == 66 && c.jointOld != 66 ? 0 : 1);
  }
}

TEST_F(StatusChanges, FirstInsuredsDeathIsTakenByTheJointInsuredWithTheSameChange) {
  Policy(1, true, 1);
  Extract(first_, 6);
  Extract(second_, 6);
  CheckStatusCodeInHand();
  EXPECT_EQ(Lines(), (Strings{"NULL 6 DH/TR one"}));
  EXPECT_EQ(first_.Values.Status[0], 6);
  // Taken over from the first insured, so no second death is written.
  EXPECT_EQ(second_.Values.Status[0], 6);
  // The second insured gets the status and the changed mark without a transaction of its own; the
  // counter below stays at 1 for the two deaths.
  EXPECT_EQ(second_.Changed, 1);
  EXPECT_EQ(Messages(), (std::vector<int>{1100}));
  EXPECT_EQ(Engine().RunCounters.StatusTransactions, 1);
}

// ---- Re-entry, action letters and the statuses the check leaves alone ---------------------------

TEST_F(StatusChanges, ReEntryIsComparedAsInForce) {
  // Status 41 is recorded as a re-entry (bit 21, code RE) and then replaced by 1 in the extract
  // record and in the insured's entry. The comparison that follows sees 1 against 1, so bit 2
  // stays clear.
  Policy(1);
  Extract(first_, 41);
  CheckStatusCodeInHand();
  EXPECT_NE(ChangeMask & (int64_t{1} << 21), 0);
  EXPECT_EQ(ChangeMask & (int64_t{1} << 2), 0) << "no status change";
  EXPECT_EQ(InHand().ChangeFlags.Flags[21], 1);
  EXPECT_EQ(Code(InHand().ChangeFlags.PendingTrxCode), "RE");
  EXPECT_EQ(Code(InHand().ChangeFlags.PendingReason), "CH");
  EXPECT_EQ(Xtr.V.StatusRecord[0], 1);
  EXPECT_EQ(InsuredExtract(SelectionInHand(), &first_).Status[0], 1);
  EXPECT_TRUE(g_written.empty());
  EXPECT_EQ(InHand().ChangeFlags.StatusChangeMask, 0);
}

// With a count of 0 the re-entry is taken whatever the policy date. With a count of 1 the policy
// date decides: 20240901, equal to the change date, means it was applied already, while 20200301
// means that an earlier one was and this is new.
TEST_F(StatusChanges, AReEntryTheRecordsHoldIsNotTakenAgain) {
  // The extract keeps status 41 after the month of the re-entry: the
  // re-entry count and the policy date the re-entry moved tell it applied.
  struct Case {
    const char* name;
    uint8_t count;
    int32_t policyDate;
    bool recorded;
  };
  const Case cases[] = {
      {"the first re-entry, on the policy date", 0, kChangeDate, true},
      {"the first re-entry, after the policy date", 0, kPolicyDate, true},
      {"applied: the policy date moved to the change date", 1, kChangeDate, false},
      {"an earlier re-entry, a new one on a later date", 1, kPolicyDate, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Policy(1);
    // Set after Policy, which writes the policy date itself, and copied into Working below so that
    // node and copy agree.
    POReEntryCount(first_.Values) = c.count;
    first_.Values.Date1 = c.policyDate;
    PO.Working = first_;
    Extract(first_, 41);
    CheckStatusCodeInHand();
    EXPECT_EQ((ChangeMask >> 21) & 1, c.recorded ? 1 : 0);
    EXPECT_EQ(InHand().ChangeFlags.Flags[21], c.recorded ? 1 : 0);
    EXPECT_EQ(Code(InHand().ChangeFlags.PendingTrxCode) == "RE", c.recorded);
    // Compared as in force either way: no status change.
    EXPECT_EQ(ChangeMask & (int64_t{1} << 2), 0);
    EXPECT_EQ(InsuredExtract(SelectionInHand(), &first_).Status[0], 1);
    EXPECT_TRUE(g_written.empty());
  }
}

// The first two rows depend on the status with its sub-status and hold without an action letter;
// the last two depend on the letter R. Nothing at all may move: no bit, no transaction, neither
// the PO record nor the cession.
TEST_F(StatusChanges, StatusesTheCheckLeavesAlone) {
  struct Case {
    const char* what;
    uint8_t status, sub;
    char action;
  } cases[] = {
      {"a termination with sub-status 3 is the termination transaction's", 88, 3, ' '},
      {"a termination of the SV kind", 89, 6, ' '},
      {"a death claim under a rebuild", 71, 0, 'R'},
      {"a pending death claim under a rebuild", 83, 0, 'R'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<tStatusRecordingWriter>());
    Policy(1);
    Extract(first_, c.status, c.sub);
    g_action = c.action;
    CheckStatusCodeInHand();
    EXPECT_EQ(ChangeMask, 0);
    EXPECT_EQ(InHand().ChangeFlags.StatusChangeMask, 0);
    EXPECT_TRUE(g_written.empty());
    EXPECT_EQ(first_.Values.Status[0], 1);
    EXPECT_EQ(cession_[0].Values.Status[0], 1);
  }
}

TEST_F(StatusChanges, RecapturedPolicyStaysRecapturedWhileTheExtractSaysInForce) {
  Policy(11);
  Extract(first_, 1);
  CheckStatusCodeInHand();
  // It is the extract's entry that is changed to 11, not the record to 1, so the two agree and no
  // change is found. With the action U the same statuses lead to the undo of the recapture
  // instead.
  EXPECT_EQ(InsuredExtract(SelectionInHand(), &first_).Status[0], 11);
  EXPECT_EQ(ChangeMask, 0);
  EXPECT_TRUE(g_written.empty());
}

TEST_F(StatusChanges, RecaptureMarkUnderAReallocationBlanksTheAction) {
  Policy(1);
  coverage_.RecaptureFlag = 1;
  Extract(first_, 1);
  g_action = 'M';
  // The letter is set in the view and in the extract record because the check reads it from one
  // and blanks the other, which is what the test looks at.
  Xtr.V.MANxxxxxxxxxxx_ = 'M';
  CheckStatusCodeInHand();
  EXPECT_EQ(Messages(), (std::vector<int>{337}));
  EXPECT_NE(Screen().find("Xtr=M: "), std::string::npos) << Screen();
  EXPECT_EQ(Xtr.V.MANxxxxxxxxxxx_, ' ');
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

TEST_F(StatusChanges, UndoActionHandsOverToTheUndoOfTheRecapture) {
  // A recaptured policy the extract brings back in force with the undo
  // action: the recapture is taken back instead of a status change.
  Policy(11);
  Extract(first_, 1);
  // This letter is the one difference from the test where a recaptured policy stays recaptured.
  g_action = 'U';
  CheckStatusCodeInHand();
  // One reinstatement, from the change date the recaptured cession's paid-to
  // date was taken back to.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"CH.UndoRecapture 6 RS/NB 20240901"}));
  // The insured and its coverage take the extract's status.
  EXPECT_EQ(first_.Values.Status[0], 1);
  EXPECT_EQ(PO.Working.Values.Status[0], 1);
  EXPECT_EQ(coverage_.Values.Status[0], 1);
  // The undo must leave the reversal mode off, or later transactions would be taken as reversals.
  EXPECT_EQ(ReversalMode, 0);
  // No status change is recorded.
  EXPECT_EQ(ChangeMask & (int64_t{1} << 2), 0);
  EXPECT_EQ(InHand().ChangeFlags.StatusChangeMask, 0);
  EXPECT_EQ(InHand().PolicyErrorLevel, 0) << Errors();
}

// The in-force path hands a termination with sub-status 3 to the
// termination transaction ("FA1" with "PS"/"CH"), after a status check
// that changed nothing.
TEST_F(StatusChanges, TerminationWithSubStatus3GoesToTheTerminationTransaction) {
  Policy(1);
  Extract(first_, 88, 3);
  std::string reached;
  // Two endings are accepted. If the engine has no termination routine, the exception must name
  // StatusCheck8_FA, which proves the path got there; otherwise exactly one FA1 transaction with
  // PS/CH must have been written.
  try {
    ProcessInforcePolicy(Engine(), InHand(), SelectionInHand(), AllocationInHand(), PricingInHand(),
                         TransactionsInHand(), RunInputs());
  } catch (const tEngineMissingRoutine& e) {
    reached = e.what();
  }
  EXPECT_EQ(InHand().ChangeFlags.StatusChangeMask, 0);
  EXPECT_EQ(ChangeMask & (int64_t{1} << 2), 0);
  if (!reached.empty()) {
    EXPECT_NE(reached.find("StatusCheck8_FA"), std::string::npos) << reached;
  } else {
    ASSERT_EQ(g_written.size(), 1u) << ::testing::PrintToString(Lines());
    EXPECT_EQ(g_written[0].line.substr(0, 4), "FA1 ");
    EXPECT_NE(g_written[0].line.find(" PS/CH "), std::string::npos) << g_written[0].line;
  }
}

// ---- Deaths --------------------------------------------------------------------------------------

TEST_F(StatusChanges, DeathReversesWhenTheOptionSaysSo) {
  Policy(1);
  // With this option a death takes back the premiums after 20240901 like a lapse, where the
  // transition table has a null transaction for the same statuses.
  TransactionsInHand().StatusChangeOptions.ReverseAtDeath = 1;
  Extract(first_, 6);
  CheckStatusCodeInHand();
  EXPECT_EQ(Lines(), (Strings{"RP4 5 DH/TR 20240901"}));
  EXPECT_EQ(Messages(), (std::vector<int>{1100}));
  // The reversal does not set the status itself: the cessions take it.
  EXPECT_EQ(first_.Values.Status[0], 1);
  EXPECT_EQ(cession_[0].Values.Status[0], 6);
}

TEST_F(StatusChanges, DeathOnThePolicyDateMovesToTheProcessingMonth) {
  Policy(1);
  // The change date equals the policy date here. The check moves it to 20250301, in the month of
  // the processing date 20250310, and reports this with 1128 at level 2. The extract's own change
  // date stays at 20240901.
  InHand().ChangeDate = kPolicyDate;
  Extract(first_, 6);
  CheckStatusCodeInHand();
  EXPECT_EQ(InHand().ChangeDate, 20250301);
  EXPECT_EQ(Messages(), (std::vector<int>{1100, 1128}));
  EXPECT_EQ(Lines(), (Strings{"NULL 6 DH/TR one"}));
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
}

TEST_F(StatusChanges, DeathAfterThePaidToDateRenewsFirst) {
  Policy(1);
  // The death on 20250305 comes four days after the paid-to date 20250301, so the year it falls in
  // has not been paid. That premium (PR1) has to be written before the death, which comes last.
  InHand().ChangeDate = Xtr.V.CH = 20250305;
  ProcessingDate = 20260310;
  Extract(first_, 6);
  CheckStatusCodeInHand();
  ASSERT_FALSE(g_written.empty());
  EXPECT_EQ(g_written.back().line, "NULL 6 DH/TR one");
  EXPECT_EQ(g_written.front().line.substr(0, 3), "PR1") << ::testing::PrintToString(Lines());
}

// ---- Policy years that do not fit a byte -----------------------------------------------------------

TEST_F(StatusChanges, PolicyYearAboveAByteFailsThePolicy) {
  // From 19000301 to 20990301 are 199 full years, which makes policy year 200; the 100 years since
  // underwriting bring it to 300, above the 255 a byte holds. The check must throw before anything
  // is written, not store a wrapped year.
  Policy(4);
  for (tPORecord* p : {&first_}) p->Values.Date1 = 19000301;
  PO.Working = first_;
  POYearsSinceUW(first_.Values) = 100;
  for (tRENode& c : cession_) c.Values.Date47 = 20990301;
  RE.Working = cession_[0];
  Extract(first_, 1);
  g_action = 'M';
  // Caught by hand and not with EXPECT_THROW, so that the message can be searched for the year
  // 300.
  try {
    CheckStatusCodeInHand();
    ADD_FAILURE() << "no range error";
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("300"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(g_written.empty());
}

// ---- Recapture by status -----------------------------------------------------------------------------

TEST_F(StatusChanges, RecaptureTable) {
  // The policy cedes 300,000 to AB and 100,000 to CD. Under status 34, asking AB for 150,000 does
  // not match the 300,000 ceded: 1126 at level 2, but the recapture is written. Asking for 600,000
  // is more than there is: 788 at level 3 and nothing is written.
  struct Case {
    const char* what;
    uint8_t status;
    const char* reinsurer;
    // The amount the extract asks for. The full recapture of AB (31) goes through with 0 here,
    // while 0 under the partial status 33 is an error.
    int32_t toRecapture;
    std::vector<int> messages;
    Strings written;
    std::string rcList;     // reinsurers handed back
    std::string screenHas;  // a text the messages show
    uint8_t level;
  } cases[] = {
      {"full recapture of one reinsurer", 31, "AB", 0, {1103}, {"RC1 6 r1/TR 20240901"}, "AB", "", 0},
      {"a blank reinsurer takes every cession but the company's own", 31, "  ", 0, {1103},
       {"RC1 6 r1/TR 20240901"}, "AB,CD", "", 0},
      {"a reinsurer without cessions", 31, "XY", 300000, {787}, {}, "", "Xtr=300,000 Total.Ceded=0", 3},
      {"partial recapture of what is ceded", 33, "AB", 300000, {1103}, {"RC1 6 r3/CH 20240901"}, "AB", "", 0},
      {"partial recapture of nothing", 33, "AB", 0, {1126}, {}, "",
       "Total to Recapture =  400,000 Xtr:0  there is nothing to recapture", 3},
      // For the first partial status the difference is only traced.
      {"partial recapture of half", 33, "AB", 150000, {1103}, {"RC1 6 r3/CH 20240901"}, "AB", "", 0},
      {"second partial status, half", 34, "AB", 150000, {1126, 1103}, {"RC1 6 r4/CH 20240901"}, "AB",
       "Xtr.Status=34 Inforce.TotalCeded= 300,000 Xtr.TotalToRecapture=150,000  does not match", 2},
      {"partial recapture of more than is ceded", 34, "AB", 600000, {1126, 788}, {}, "", "Xtr=600,000 Total.Ceded=300,000",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<tStatusRecordingWriter>());
    g_screen.clear();
    Policy(1);
    Extract(first_, c.status);
    // Set after Reset, which clears the extract record.
    Xtr.V.ReinsurerText = c.reinsurer;
    Xtr.V.CededAmount = c.toRecapture;
    CheckStatusCodeInHand();
    EXPECT_EQ(Messages(), c.messages) << Screen();
    EXPECT_EQ(Lines(), c.written);
    // Only the writer fills this text, so it stays empty in the rows where no transaction is
    // written.
    EXPECT_EQ(g_rcCodes, c.rcList);
    if (!c.screenHas.empty()) {
      EXPECT_NE(Screen().find(c.screenHas), std::string::npos) << Screen();
    }
    EXPECT_EQ(InHand().PolicyErrorLevel, c.level);
    // The lists live only while the recapture runs.
    EXPECT_EQ(InHand().RC_Top, nullptr);
    EXPECT_EQ(TransactionsInHand().RecaptureList.Head, nullptr);
    if (!c.written.empty()) {
      EXPECT_EQ(InHand().ChangeFlags.StatusChangeMask, 1u << 2);
      EXPECT_EQ(InHand().PolicyState.RecapturePending, 1);
      EXPECT_EQ(Engine().RunCounters.StatusTransactions, 1);
      // The extract's amount is used up by the recapture and set to zero.
      EXPECT_EQ(Xtr.V.CededAmount, 0);
      EXPECT_EQ(cession_[0].Values.Status[0], c.status);
    } else {
      EXPECT_EQ(InHand().PolicyState.RecapturePending, 0);
    }
  }
}

TEST_F(StatusChanges, RecaptureYearAboveAByteFailsThePolicy) {
  // The same years as in the test above give policy year 300, this time on the recapture path. The
  // lists must be released although the check leaves by an exception, or the next policy would
  // find the old nodes.
  Policy(1);
  first_.Values.Date1 = 19000301;
  POYearsSinceUW(first_.Values) = 100;
  PO.Working = first_;
  for (tRENode& c : cession_) c.Values.Date47 = 20990301;
  RE.Working = cession_[0];
  Extract(first_, 31);
  Xtr.V.ReinsurerText = "AB";
  EXPECT_THROW(CheckStatusCodeInHand(), tEngineRangeError);
  EXPECT_TRUE(g_written.empty());
  EXPECT_EQ(InHand().RC_Top, nullptr);
  EXPECT_EQ(TransactionsInHand().RecaptureList.Head, nullptr);
}

// The read-ahead takes the following records of the policy that recapture
// too, and leaves the extract where it was.
TEST_F(StatusChanges, ReadAheadTakesEveryRecaptureRecordOfThePolicyAndPutsTheExtractBack) {
  const std::string folder = dir / "book";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::string record = R"("POLICY SEQ": "0", "JOINT SEQUENCE": "0", "POLICYDATE": "20200301",
      "INSUREDBIRTH": "19700101", "FACEX": "500000", "PLAN": "BASE", "CHANGE": "20240901")";
  // Two recapture records of one policy, then one of another policy, where the read-ahead has to
  // stop: its reinsurer must not show up among the recaptured ones.
  enginetest::MakeBook(folder, R"({"extract": "BOOK.XTR", "records": [
      {"POLICY NUMBER": "P000000070", "STATUS": "32", "REICODE": "AB", "CEDEDAM": "300000", )" + record + R"(},
      {"POLICY NUMBER": "P000000070", "STATUS": "32", "REICODE": "CD", "CEDEDAM": "100000", )" + record + R"(},
      {"POLICY NUMBER": "P000000080", "STATUS": "32", "REICODE": "ZZ", "CEDEDAM": "100000", )" + record + R"(}]})");
  enginetest::OpenBook(folder);
  Policy(1);
  // Read after Policy, so that the change date and key in Xtr.V come from the file and not from
  // the fixture.
  GetNextVERecord(Engine(), InHand(), RunInputs(), true);
  ASSERT_EQ(TrimBlanks(PolicyKey), "P000000070");
  ASSERT_EQ(Xtr.V.CH, kChangeDate);
  Extract(first_, 32);
  // The read-ahead passes over later records and so over the keys as well; the copy is there to
  // prove that they were put back.
  const std::string sortKey = InHand().PolicySortKey;
  CheckStatusCodeInHand();
  EXPECT_EQ(Lines(), (Strings{"RC1 6 r2/TR 20240901"}));
  EXPECT_EQ(g_rcCodes, "AB,CD");
  EXPECT_EQ(InHand().PolicyErrorLevel, 0) << Screen();
  // Back on the record in hand, the keys as they were.
  EXPECT_EQ(Xtr.CurrentRecord, 1);
  EXPECT_EQ(TrimBlanks(PolicyKey), "P000000070");
  EXPECT_EQ(InHand().PolicySortKey, sortKey);
  EXPECT_EQ(Xtr.V.ReinsurerText.substr(0, 2), "AB");
  // Reading on must bring the CD record: the read-ahead looked at it without using it up for the
  // main loop.
  GetNextVERecord(Engine(), InHand(), RunInputs(), true);
  EXPECT_EQ(Xtr.V.ReinsurerText.substr(0, 2), "CD");
  Xtr.CloseFile();
}
}  // namespace statustest
