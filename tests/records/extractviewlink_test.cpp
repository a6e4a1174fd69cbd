// The extract view filled from Xtr: every field of the view follows the
// record in hand, the status and action tests and the policy date routines
// read the extract through it, and a change date settled below reaches Xtr
// and, through UpdateRecord, the file.
#include "records/extractviewlink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/cfrecord.h"
#include "files/engineview.h"
#include "files/extractview.h"
#include "files/inforcekeys.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/status.h"
#include "records/extract.h"
#include "support/test_util.h"

namespace {

// A layout line: name in 1-25, position in 26-29, then ",width,"desc"".
std::string LinkLayoutLine(const std::string& name, int pos, int width) {
  // A worked line: "CH" at 28 with width 8 becomes CH and 23 blanks, then two blanks and 28, then
  // the comma and the width. A name longer than 25 characters would be cut by the resize, so two
  // long names could end up alike.
  std::string n = name;
  n.resize(25, ' ');
  std::string p = std::to_string(pos);
  // The pad count is unsigned, so a position of more than four digits would wrap it to a huge
  // number. Positions must stay at 9999 or below, and the same holds for the length in
  // LinkSection.
  p.insert(0, 4 - p.size(), ' ');
  return n + p + "," + std::to_string(width) + ",\"d\"";
}

std::string LinkSection(int length, const std::vector<std::string>& lines) {
  std::string n = std::to_string(length);
  n.insert(0, 4 - n.size(), ' ');
  // The asterisk and 24 blanks fill columns 1-25, which puts the record length in the same columns
  // 26-29 that hold the position on a field line.
  std::string out = "*" + std::string(24, ' ') + n + "\r\n";
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Both the created file and the layout section take their record length from here, so the two
// agree. The last field of FullLayout ends at 81, well inside it.
constexpr int kLength = 120;
// Positions count from 1, as in the layout lines. They repeat the 80 and 81 of FullLayout and must
// be changed together with them, or the tests would write letters outside the fields.
constexpr size_t kActionAt = 80;
constexpr size_t kSecondActionAt = 81;

// Policy key 12 wide, sequence, insured letter, the dates, status and
// transaction code, plan code, the ages and both action letters.
std::vector<std::string> FullLayout() {
  // The two action letters must stay the last two entries, because NoActionLayout gets its result
  // by dropping the final two. Columns 15-19 and 72-79 belong to no field.
  return {LinkLayoutLine("POLICY NUMBER", 1, 12), LinkLayoutLine("POLICY SEQ", 13, 1), LinkLayoutLine("JOINT", 14, 1),
          LinkLayoutLine("PO----D", 20, 8),       LinkLayoutLine("CH", 28, 8),         LinkLayoutLine("PA", 36, 8),
          LinkLayoutLine("I------D", 44, 8),      LinkLayoutLine("ST--U", 52, 2),      LinkLayoutLine("ST--U--U", 54, 2),
          LinkLayoutLine("PL", 56, 10),           LinkLayoutLine("A--X", 66, 2),       LinkLayoutLine("A--UA-I", 68, 2),
          LinkLayoutLine("R--I---Z", 70, 2),      LinkLayoutLine("MANUAL ACTION", 80, 1),
          LinkLayoutLine("MANUAL ACTION S", 81, 1)};
}

// The same without the two action letters.
std::vector<std::string> NoActionLayout() {
  std::vector<std::string> l = FullLayout();
  l.resize(l.size() - 2);
  return l;
}

// The tests fill this by position in braces, so a changed member order would silently shift values
// between neighbours of like type, such as the three dates or the three ages. A date of 0 stands
// for none and reads back as 18000000.
struct Policy {
  std::string key;
  uint8_t sequence, insured;  // the key parts (written as a base-62 digit and a count letter)
  int32_t policyDate, ch, pa;
  uint8_t status, transactionCode;
  std::string plan;
  uint8_t issueAge, actualAge, ratingAge;
  char action, secondAction;
};

// Writes the extract with the extract object's own writer.
void WriteExtract(const std::string& path, const std::vector<std::string>& layout,
                  const std::vector<Policy>& policies) {
  // A separate object does the writing, so the shared Xtr holds nothing of these values until it
  // reads them from the file. A failed ASSERT here leaves only this helper; the calling test goes
  // on to its next statement.
  tXtrClass w;
  ASSERT_TRUE(w.CreateFile(path, kLength));
  ASSERT_TRUE(w.LoadLayoutText(LinkSection(kLength, layout), "EXTRACT.cnf"));
  for (const Policy& p : policies) {
    // Buffer and values are both reset for each policy, so nothing of the policy before can show
    // up in this record.
    w.RecordBuffer.assign(kXtrBufferSize, ' ');
    w.V = tXtrCalculatedType{};
    w.V.PolicyKey = p.key;
    w.V.KeyParts.KeyByte12 = p.sequence;
    w.V.KeyParts.KeyByte13 = p.insured;
    w.V.POxxxxD = p.policyDate;
    w.V.CH = p.ch;
    w.V.PA = p.pa;
    // One policy date fills two fields of the record, this one and POxxxxD.
    w.V.IxxxxxxD = p.policyDate;
    w.V.StatusRecord[0] = p.status;
    w.V.StatusRecord[1] = p.transactionCode;
    w.V.PL = p.plan;
    w.V.IssueAge = p.issueAge;
    w.V.ActualIssueAge = p.actualAge;
    w.V.RatingAge = p.ratingAge;
    w.V.MANxxxxxxxxxxx_ = p.action;
    w.V.MANxxxxxxxxxxxS = p.secondAction;
    ASSERT_TRUE(w.WriteRecordHere(true)) << w.LastIoError;
  }
  w.CloseFile();
}

// The tests work on process-wide objects: Xtr, the extract view, PO, CF, the engine view and the
// error log. SetUp therefore puts them in a known state and TearDown releases or restores what
// later tests would trip over. A test normally calls Open, then ConnectExtractView, then Read, and
// asks for the view last.
class ExtractViewLink : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCurrDir_ = CurrDir;
    savedProcessing_ = ProcessingDate;
    // The directory carries its closing slash. It is the same temporary folder in which Open puts
    // EXTRACT.cnf and the extract.
    CurrDir = dir.path() + "/";
    ExtractView = tExtractView{};
    ConnectEngineState();
    // Policy records are released and the working record is emptied at both ends of a test, so a
    // policy found in one test is not met again in the next.
    PO.ReclaimMemory(PO.Head);
    PO.Working = tPORecord{};
    CF.Calc.F54 = tCFFlagWord{};
    EngineView().Policy.ChangeDate = 0;
    EngineView().Policy.ExtractDate = 0;
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "errors.txt", true));
  }
  void TearDown() override {
    // The hooks go first, so that none of them is still set when Xtr is closed.
    DisconnectExtractView();
    Xtr.CloseFile();
    ErrorObject.Close();
    ErrorObject.IsEnabled = false;
    PO.ReclaimMemory(PO.Head);
    PO.Working = tPORecord{};
    CurrDir = savedCurrDir_;
    ProcessingDate = savedProcessing_;
  }
  // Writes the layout file and the extract, opens it in Xtr for update.
  void Open(const std::vector<std::string>& layout, const std::vector<Policy>& policies) {
    // The layout file has to be there before Xtr opens the extract, since Xtr is handed no layout
    // by any other way here.
    vttest::WriteFile(dir / "EXTRACT.cnf", LinkSection(kLength, layout));
    WriteExtract(dir / "P.XTR", layout, policies);
    ASSERT_TRUE(Xtr.OpenFile(dir / "P.XTR", true, false));
    ASSERT_FALSE(Xtr.ReadOnly());
    // The count shows that each policy became exactly one record, which the tests rely on when
    // they use a policy's index as its record number.
    ASSERT_EQ(Xtr.RecordCount, static_cast<int32_t>(policies.size()));
  }
  void Read(int32_t n) {
    // Records are numbered from 0. Reading changes Xtr alone; the view catches up when
    // CurrentExtract or CurrentExtractValues is next called.
    Xtr.SeekRecord(n);
    ASSERT_TRUE(Xtr.ReadRecord());
  }
  vttest::TempDir dir;
  std::string savedCurrDir_;
  int32_t savedProcessing_ = 0;
};

// The three dates differ from one another and so do the three ages, so a view that mixed up two of
// them would be noticed. The key has 11 characters in a field of 12, which makes the padding
// visible.
const Policy kFirst{"AB123456789", 3, 1, 20100316, 20230310, 20230301, 88, 28, "PLAN-A",
                    45, 44, 47, 'C', 'U'};
// Nearly the opposite of kFirst: zero key parts, no change or paid-to date and blank letters.
// Anything left over from the first record therefore shows.
const Policy kSecond{"ZZ1", 0, 0, 20000101, 0, 0, 1, 0, "P2", 30, 30, 30, ' ', ' '};

}  // namespace

TEST_F(ExtractViewLink, ConnectSetsAndDisconnectClearsBothHooks) {
  EXPECT_FALSE(ExtractViewConnected());
  ConnectExtractView();
  EXPECT_TRUE(ExtractViewConnected());
  EXPECT_NE(ExtractViewRefresh, nullptr);
  EXPECT_NE(ExtractChangeDateStore, nullptr);
  DisconnectExtractView();
  EXPECT_FALSE(ExtractViewConnected());
  EXPECT_EQ(ExtractViewRefresh, nullptr);
  EXPECT_EQ(ExtractChangeDateStore, nullptr);
}

TEST_F(ExtractViewLink, ViewFollowsTheRecordInHand) {
  Open(FullLayout(), {kFirst, kSecond});
  ConnectExtractView();

  Read(0);
  {
    const tExtractView& v = CurrentExtract();
    EXPECT_EQ(v.PolicyNumberWidth, 12);
    EXPECT_EQ(v.PolicyNumber, "AB123456789 ");  // padded to the key's width
    EXPECT_EQ(v.PolicyNumber, Xtr.V.PolicyKey);
    EXPECT_EQ(v.KeyParts.KeyByte12, 3);
    EXPECT_EQ(v.KeyParts.KeyByte13, 1);
    EXPECT_EQ(v.KeyParts.Form2, Xtr.V.KeyParts.Form2);
    EXPECT_EQ(v.Status[0], 88);
    EXPECT_EQ(v.TransactionCode(), 28);
    EXPECT_EQ(v.Status, Xtr.V.StatusRecord);
    EXPECT_EQ(v.PolicyDate, 20100316);
    EXPECT_EQ(v.ChangeDate, 20230310);
    EXPECT_EQ(v.PaidToDate, 20230301);
    EXPECT_EQ(v.PlanCode, "PLAN-A");
    EXPECT_TRUE(v.ActionDefined);
    EXPECT_EQ(v.ActionLetter, 'C');
    EXPECT_TRUE(v.SecondActionDefined);
    EXPECT_EQ(v.SecondActionLetter, 'U');
    EXPECT_EQ(v.SecondActionDecoded, 'U');
    EXPECT_EQ(v.POBlockValues[0], 45);
    EXPECT_EQ(v.POBlockValues[1], 44);
    EXPECT_EQ(v.POBlockValues[2], 47);
  }
  // The in-force key builders take the key width from the view; reading it
  // refreshes the width alone (the rest of the view stays as last filled).
  EXPECT_EQ(tExternalIndexFilesClass::PolicyNumberWidth(), 12);
  Xtr.PolicyNumberWidth = 10;
  // The plan code is changed along with the width to tell the two refreshes apart: asking for the
  // width must not bring this value, asking for the whole view must.
  Xtr.V.PL = "OTHER";
  EXPECT_EQ(tExternalIndexFilesClass::PolicyNumberWidth(), 10);
  // ExtractView is read directly here, because a call of CurrentExtract would itself refresh the
  // view and hide what the width request left in it.
  EXPECT_EQ(ExtractView.PolicyNumberWidth, 10);
  EXPECT_EQ(ExtractView.PlanCode, "PLAN-A");
  EXPECT_EQ(CurrentExtract().PlanCode, "OTHER");
  Xtr.PolicyNumberWidth = 12;
  tKeySuffix suffix;
  SetKeyFromExtract(suffix);
  EXPECT_EQ(suffix.KeyByte12, 3);
  EXPECT_EQ(suffix.KeyByte13, 1);

  // The next record replaces every value, with no call besides the read.
  Read(1);
  {
    const tExtractView& v = CurrentExtract();
    EXPECT_EQ(v.PolicyNumber.substr(0, 3), "ZZ1");
    EXPECT_EQ(v.KeyParts.KeyByte12, 0);
    EXPECT_EQ(v.KeyParts.KeyByte13, 0);
    EXPECT_EQ(v.Status[0], 1);
    EXPECT_EQ(v.TransactionCode(), 0);
    EXPECT_EQ(v.ChangeDate, 18000000) << "a blank date reads as the date not set";
    EXPECT_EQ(v.PaidToDate, 18000000);
    EXPECT_EQ(v.PolicyDate, 20000101);
    EXPECT_EQ(v.PlanCode, "P2");
    EXPECT_EQ(v.ActionLetter, ' ');
    EXPECT_EQ(v.SecondActionLetter, ' ');
    EXPECT_EQ(v.POBlockValues[0], 30);
  }

  // Without the hooks the view keeps what it holds.
  DisconnectExtractView();
  // Xtr now holds PLAN-A again, but with no refresh hook the view still shows the plan of record
  // 1.
  Read(0);
  EXPECT_EQ(CurrentExtract().PlanCode, "P2");
}

// The refresh of the values fills what the status tests read, from the
// record in hand, and leaves the texts as the last whole refresh left them;
// the next whole refresh brings the texts.
TEST_F(ExtractViewLink, ValuesRefreshFollowsTheRecordAndLeavesTheTexts) {
  Open(FullLayout(), {kFirst, kSecond});
  ConnectExtractView();
  Read(0);
  ASSERT_EQ(CurrentExtract().PlanCode, "PLAN-A");
  Read(1);
  // This refers to the one shared view, not to a copy, so each later refresh changes what v shows.
  const tExtractView& v = CurrentExtractValues();
  EXPECT_EQ(v.Status[0], 1);
  EXPECT_EQ(v.TransactionCode(), 0);
  EXPECT_EQ(v.PolicyDate, 20000101);
  EXPECT_EQ(v.ChangeDate, 18000000);
  EXPECT_EQ(v.PaidToDate, 18000000);
  EXPECT_EQ(v.ActionLetter, ' ');
  EXPECT_EQ(v.SecondActionLetter, ' ');
  EXPECT_EQ(v.SecondActionDecoded, ' ');
  EXPECT_EQ(v.POBlockValues[0], 30);
  EXPECT_EQ(v.POBlockValues[2], 30);
  EXPECT_EQ(v.PlanCode, "PLAN-A") << "the texts are the first record's";
  EXPECT_EQ(v.PolicyNumber.substr(0, 11), "AB123456789");
  // The key parts count among the texts: the record in hand has sequence 0, yet the 3 of the first
  // record remains until a whole refresh.
  EXPECT_EQ(v.KeyParts.KeyByte12, 3);

  // Each value written into Xtr, with no read between.
  struct tValueCase {
    // Each case changes one value through the first function and looks for it in a freshly
    // refreshed view through the second.
    const char* what;
    void (*change)();
    bool (*seen)(const tExtractView&);
  };
  // Each new value differs from what the second record gave, so a view that was not refreshed
  // fails the case. Both letters are changed in the record buffer, while the decoded second letter
  // is changed in Xtr.V, because the view takes them from those two different places.
  const tValueCase changes[] = {
      {"status", [] { Xtr.V.StatusRecord[0] = 88; }, [](const tExtractView& x) { return x.Status[0] == 88; }},
      {"transaction code", [] { Xtr.V.StatusRecord[1] = 30; },
       [](const tExtractView& x) { return x.TransactionCode() == 30; }},
      {"change date", [] { Xtr.V.CH = 20240115; }, [](const tExtractView& x) { return x.ChangeDate == 20240115; }},
      {"paid-to date", [] { Xtr.V.PA = 20240201; }, [](const tExtractView& x) { return x.PaidToDate == 20240201; }},
      {"policy date", [] { Xtr.V.POxxxxD = 19990909; }, [](const tExtractView& x) { return x.PolicyDate == 19990909; }},
      {"action letter", [] { Xtr.PutBufferBytes(kActionAt, "S"); },
       [](const tExtractView& x) { return x.ActionLetter == 'S'; }},
      {"second letter", [] { Xtr.PutBufferBytes(kSecondActionAt, "O"); },
       [](const tExtractView& x) { return x.SecondActionLetter == 'O'; }},
      {"decoded second letter", [] { Xtr.V.MANxxxxxxxxxxxS = 'Q'; },
       [](const tExtractView& x) { return x.SecondActionDecoded == 'Q'; }},
      {"key width", [] { Xtr.PolicyNumberWidth = 10; },
       [](const tExtractView& x) { return x.PolicyNumberWidth == 10; }},
  };
  for (const tValueCase& c : changes) {
    c.change();
    EXPECT_TRUE(c.seen(CurrentExtractValues())) << c.what;
  }
  // The changes of the loop are not undone, so the S and the O still stand in the buffer for these
  // two tests.
  EXPECT_TRUE(StatusCheck.XtrCodeIsS(CurrentExtractValues()));
  EXPECT_TRUE(StatusCheck.XtrCodeIsO(CurrentExtractValues()));

  Xtr.V.PL = "OTHER";
  EXPECT_EQ(CurrentExtractValues().PlanCode, "PLAN-A");
  const tExtractView& whole = CurrentExtract();
  EXPECT_EQ(whole.PlanCode, "OTHER");
  EXPECT_EQ(whole.PolicyNumber, Xtr.V.PolicyKey);
  EXPECT_EQ(whole.KeyParts, Xtr.V.KeyParts);
  Xtr.PolicyNumberWidth = 12;

  // Without the hooks the view keeps what it holds.
  DisconnectExtractView();
  Read(0);
  EXPECT_EQ(CurrentExtractValues().Status[0], 88);
}

TEST_F(ExtractViewLink, ActionLettersAreReadFromTheRecordBuffer) {
  Open(FullLayout(), {{"P1", 1, 0, 20100316, 20230310, 0, 1, 0, "PL", 40, 40, 40, ' ', 'Z'}});
  ConnectExtractView();
  Read(0);
  EXPECT_TRUE(StatusCheck.XtrCodeIsBlank());
  EXPECT_TRUE(StatusCheck.XtrCodeIsNZ()) << "the decoded second letter is Z";
  // The engine marks a blank letter "*" in the buffer; the view sees it at
  // once. The second letter's decoded value stays as read.
  Xtr.PutBufferBytes(kActionAt, "*");
  // Only the buffer changes, so it now says F while Xtr.V still says Z. The test for F goes by the
  // buffer and the one for NZ by the decoded value, which is why both are true at once below.
  Xtr.PutBufferBytes(kSecondActionAt, "F");
  EXPECT_FALSE(StatusCheck.XtrCodeIsBlank());
  EXPECT_TRUE(StatusCheck.XtrCodeIsStar());
  EXPECT_TRUE(StatusCheck.XtrCodeIsMNSOrStar());
  EXPECT_TRUE(StatusCheck.XtrCodeIsF()) << "second letter F as it stands in the buffer";
  EXPECT_EQ(CurrentExtract().SecondActionDecoded, 'Z');
  EXPECT_TRUE(StatusCheck.XtrCodeIsNZ());
}

TEST_F(ExtractViewLink, StatusAndActionTestsReadTheExtractThroughTheView) {
  // The flags stand in the order in which the loop checks them. The last two rows differ only in
  // the second letter: asked for 'A', the T test accepts T with A and refuses T with B.
  struct Case {
    const char* what;
    uint8_t status, transactionCode;
    char action, second;
    bool lapsed, termination, subP, isC, isMNS, twoU, isT;
  } cases[] = {
      {"lapsed, C", 2, 0, 'C', ' ', true, false, false, true, false, false, false},
      {"status 88 PP, M", 88, 28, 'M', 'U', false, true, false, false, true, true, false},
      {"status 10 P, S", 10, 64, 'S', ' ', false, false, true, false, true, false, false},
      {"T with a matching second letter", 1, 0, 'T', 'A', false, false, false, false, false, false, true},
      {"T with another second letter", 1, 0, 'T', 'B', false, false, false, false, false, false, false},
  };
  // Record i is case i, because the policies are added in table order. All share the key "P",
  // which does no harm as they are reached by number.
  std::vector<Policy> policies;
  for (const Case& c : cases)
    policies.push_back({"P", 0, 0, 20100316, 20230310, 0, c.status, c.transactionCode, "PL", 40, 40, 40,
                        c.action, c.second});
  Open(FullLayout(), policies);
  ConnectExtractView();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Read(static_cast<int32_t>(i));
    // A copy of the status, so it does not change if one of the tests below refreshes the view.
    const tStatusRecord s = CurrentExtract().Status;
    EXPECT_EQ(StatusCheck.IsLapsedStatus(s), c.lapsed) << c.what;
    EXPECT_EQ(StatusCheck.IsTerminationStatus(s), c.termination) << c.what;
    EXPECT_EQ(StatusSubCheck.IsSubStatusP(), c.subP) << c.what;
    EXPECT_EQ(StatusCheck.XtrCodeIsC(), c.isC) << c.what;
    EXPECT_EQ(StatusCheck.XtrCodeIsMNS(), c.isMNS) << c.what;
    EXPECT_EQ(StatusCheck.XtrCode2IsU(), c.twoU) << c.what;
    EXPECT_EQ(StatusCheck.XtrCodeIsT('A'), c.isT) << c.what;
  }
}

TEST_F(ExtractViewLink, SetChangeDateStoresTheDateInXtrAndTheFile) {
  // The two PA rows show the rule's limit. With status 2, PA 20230401 lies after the policy date
  // 20100316 and replaces CH; with status 3, PA 20090101 lies before it, so CH keeps 20230310.
  struct Case {
    const char* what;
    int32_t ch, pa, policyDateOnRecord;
    uint8_t status;
    char action;
    int32_t expectedCH;
  } cases[] = {
      {"blank CH takes the PO policy date", 0, 0, 20100316, 1, ' ', 20100316},
      {"lapsed: PA", 20230310, 20230401, 20100316, 2, ' ', 20230401},
      {"surrendered, PA before PO????D: CH kept", 20230310, 20090101, 20100316, 3, ' ', 20230310},
      {"rebuild letter R: PO policy date", 20230310, 0, 20100316, 1, 'R', 20100316},
      {"CH kept", 20220516, 0, 20100316, 1, ' ', 20220516},
  };
  std::vector<Policy> policies;
  for (const Case& c : cases)
    policies.push_back({"P", 0, 0, c.policyDateOnRecord, c.ch, c.pa, c.status, 0, "PL", 40, 40, 40,
                        c.action, ' '});
  Open(FullLayout(), policies);
  ConnectExtractView();
  ProcessingDate = 20231231;
  // The expected dates hold only with this flag at 1. At 0 a change date is moved to a policy
  // month-day, as the test of PreparePolicyDates below shows.
  CF.Calc.F54.Bit[0] = 1;  // change dates as they stand
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Read(static_cast<int32_t>(i));
    // No PO record is read in this test, so the date the routine needs is put into the working
    // record by hand.
    PO.Working.Values.Date1 = 20100316;  // the PO policy date
    SetChangeDate();
    // The three steps follow the date along its way: the routine stores it in Xtr, the next
    // refresh carries it into the view, and UpdateRecord writes it to the file. The update must
    // come before the next Read, which replaces the values in Xtr.
    EXPECT_EQ(Xtr.V.CH, c.expectedCH) << c.what;
    EXPECT_EQ(CurrentExtract().ChangeDate, c.expectedCH) << c.what;
    ASSERT_TRUE(Xtr.UpdateRecord()) << Xtr.LastIoError;
  }
  // Messages still held in memory would be missing from errors.txt, so the log is flushed before
  // the file is searched.
  ErrorObject.Flush();
  EXPECT_EQ(vttest::ReadFile(dir / "errors.txt").find("0326"), std::string::npos);

  // Read back from the file.
  Xtr.CloseFile();
  // A second object reads the file, so the dates compared are those on disk and not values left in
  // Xtr. It reads from the first record on without seeking, in the order of the table.
  tXtrClass back;
  ASSERT_TRUE(back.OpenFile(dir / "P.XTR", false, false));
  for (const Case& c : cases) {
    ASSERT_TRUE(back.ReadRecord());
    EXPECT_EQ(back.V.CH, c.expectedCH) << c.what;
  }
}

TEST_F(ExtractViewLink, PolicyDatesReadThePaidToDateThroughTheView) {
  Open(FullLayout(), {{"P", 0, 0, 20100316, 20230310, 20230316, 1, 0, "PL", 40, 40, 40, ' ', ' '}});
  ConnectExtractView();
  ProcessingDate = 20231231;
  CF.Calc.F54.Bit[0] = 0;  // nearest policy month-day
  PO.FindOrReadRecord("P", tKeySuffix{}, false);
  PO.LoadCurrent();
  // The dates are set after LoadCurrent so that they are the ones PreparePolicyDates finds. Date3
  // starts at 20220101, unlike PA, so that taking over PA can be seen.
  PO.Working.Values.Date1 = 20100316;
  PO.Working.Values.Date3 = 20220101;
  Read(0);
  PreparePolicyDates();
  EXPECT_EQ(PO.Working.Values.Date3, 20230316) << "the PO paid-to date takes PA";
  // The extract's 20230310 is six days from 16 March, so with the flag at 0 the engine's change
  // date becomes 20230316. Unlike SetChangeDate, this result goes to the engine view and leaves
  // Xtr alone.
  EXPECT_EQ(EngineView().Policy.ChangeDate, 20230316) << "10 March is nearest the policy day 16";
  EXPECT_EQ(Xtr.V.CH, 20230310) << "the extract's own CH stays as read";
}

TEST_F(ExtractViewLink, LayoutWithoutActionFieldsMakesEveryLetterTestFalse) {
  Open(NoActionLayout(), {kFirst});
  ConnectExtractView();
  Read(0);
  // The letters lie in the record (another layout would show them), but
  // this layout does not define their fields.
  EXPECT_EQ(Xtr.RecordBuffer.substr(kActionAt - 1, 2), "  ");
  Xtr.PutBufferBytes(kActionAt, "C");
  const tExtractView& v = CurrentExtract();
  EXPECT_FALSE(v.ActionDefined);
  EXPECT_FALSE(v.SecondActionDefined);
  // An undefined field is not a blank letter: even the test for blank is false, so a caller cannot
  // take a false answer here to mean that some letter is present.
  EXPECT_FALSE(StatusCheck.XtrCodeIsBlank());
  EXPECT_FALSE(StatusCheck.XtrCodeIsC());
  EXPECT_FALSE(StatusCheck.XtrCodeIsNZ());
  EXPECT_FALSE(StatusCheck.XtrCodeIsT('*'));
  EXPECT_EQ(v.Status[0], 88) << "the other fields are still read";
}

TEST_F(ExtractViewLink, ExtractFromTheIndependentGenerator) {
  // The generator's 600-byte section has no action fields.
  auto r = vttest::Run({vttest::Python(), vttest::SourcePath("tools/extractgen.py"), dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Opened without update, since this test only reads. The layout is not written by Open here.
  ASSERT_TRUE(Xtr.OpenFile(dir / "CANON.XTR", false, false));
  ConnectExtractView();
  Xtr.SeekRecord(1);  // record 0 is the header
  ASSERT_TRUE(Xtr.ReadRecord());
  const tExtractView& v = CurrentExtract();
  EXPECT_EQ(v.PolicyNumberWidth, 12);
  EXPECT_EQ(v.PolicyNumber, "AB1234567   ");
  EXPECT_EQ(v.KeyParts.KeyByte12, 3);
  EXPECT_EQ(v.KeyParts.KeyByte13, 1);
  EXPECT_EQ(v.Status[0], 81);
  EXPECT_EQ(v.PolicyDate, 20000101);
  EXPECT_EQ(v.ChangeDate, 20100601);
  EXPECT_EQ(v.PaidToDate, 18000000);
  EXPECT_EQ(v.PlanCode, "PLAN10");
  EXPECT_FALSE(v.ActionDefined);
  EXPECT_FALSE(v.SecondActionDefined);
  EXPECT_FALSE(StatusCheck.XtrCodeIsBlank());
  EXPECT_TRUE(StatusCheck.IsStatus81to83(v.Status));
  EXPECT_EQ(v.POBlockValues[0], 45);
}

// Every text of the view follows a change of one character at any place
// of the same-length text in Xtr's decoded values (and a change of length
// alone), with no read between: the refresh may keep a text only when it
// is the one the view holds.
TEST_F(ExtractViewLink, ViewTextsFollowAChangeOfAnyOneCharacter) {
  Open(FullLayout(), {kFirst});
  ConnectExtractView();
  Read(0);
  struct tText {
    const char* name;
    // This one returns a changeable reference, so the loops can alter a single character in place
    // inside Xtr's own string.
    std::string& (*inXtr)();
    const std::string& (*inView)(const tExtractView&);
  };
  const tText texts[] = {
      {"policy number", []() -> std::string& { return Xtr.V.PolicyKey; },
       [](const tExtractView& v) -> const std::string& { return v.PolicyNumber; }},
      {"plan code", []() -> std::string& { return Xtr.V.PL; },
       [](const tExtractView& v) -> const std::string& { return v.PlanCode; }},
      {"key form 1", []() -> std::string& { return Xtr.V.KeyParts.Form1; },
       [](const tExtractView& v) -> const std::string& { return v.KeyParts.Form1; }},
      {"key form 2", []() -> std::string& { return Xtr.V.KeyParts.Form2; },
       [](const tExtractView& v) -> const std::string& { return v.KeyParts.Form2; }},
      {"key form 3", []() -> std::string& { return Xtr.V.KeyParts.Form3; },
       [](const tExtractView& v) -> const std::string& { return v.KeyParts.Form3; }},
  };
  // The lengths are 0, 1, 7, 8, 9 and 26, so a comparison made in blocks of eight would meet a
  // part block, a full one, and full ones with a remainder.
  const std::string starts[] = {"", "A", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "AB123456789012345678901234"};
  for (const tText& t : texts) {
    for (const std::string& start : starts) {
      SCOPED_TRACE(std::string(t.name) + " [" + start + "]");
      t.inXtr() = start;
      EXPECT_EQ(t.inView(CurrentExtract()), start);
      for (size_t at = 0; at < start.size(); ++at) {
        // The mark '#' occurs in none of the start texts, so this is a real change at every place
        // while the length stays the same. Putting the old character back tests the way back too.
        // The empty text skips this loop and is tested by the change of length alone.
        t.inXtr()[at] = '#';
        EXPECT_EQ(t.inView(CurrentExtract()), t.inXtr()) << at;
        t.inXtr()[at] = start[at];
        EXPECT_EQ(t.inView(CurrentExtract()), start) << at;
      }
      // A blank at the end counts as a difference: the view must take the longer text and not
      // treat the blank as padding.
      t.inXtr() = start + " ";
      EXPECT_EQ(t.inView(CurrentExtract()), start + " ");
    }
  }
  // The two key bytes are no texts, so they are tested apart, with values other than the 3 and 1
  // of kFirst. The texts of the key parts stay unchanged meanwhile, so equal texts must not keep
  // the bytes from being refreshed.
  Xtr.V.KeyParts.KeyByte12 = 9;
  EXPECT_EQ(CurrentExtract().KeyParts.KeyByte12, 9);
  Xtr.V.KeyParts.KeyByte13 = 4;
  EXPECT_EQ(CurrentExtract().KeyParts.KeyByte13, 4);
}
