// Truth table of the status tests over every status number and the
// sub-statuses that matter, the renumbered statuses, MakeStatus, the code
// tests and the tests on the extract's action letters.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "files/engineview.h"
#include "files/extractview.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"

namespace {

using Test = std::function<bool(const tStatusRecord&)>;

// "N" status N with any sub-status, "N-M" a range, "N/S" status N with
// sub-status S.
struct Cells {
  // Statuses that hold whatever the sub-status is. A status listed both here and in withSub holds
  // for any sub, because either set is enough.
  std::set<int> any;
  // Exact status and sub-status pairs: "18 8/2" puts 18 in any and {8, 2} here, so 8 with sub 2
  // holds while 8 with sub 3 does not.
  std::set<std::pair<int, int>> withSub;
  bool operator()(int status, int sub) const { return any.count(status) || withSub.count({status, sub}); }
};

// Splits the text at white space and sorts each cell by the separator it finds. "11 31-34 8/2"
// gives any = {11, 31, 32, 33, 34} and withSub = {{8, 2}}. An empty text gives a Cells that holds
// for nothing, and a cell that does not start with a digit makes std::stoi throw.
Cells Parse(const std::string& text) {
  Cells c;
  std::istringstream in(text);
  std::string cell;
  while (in >> cell) {
    if (auto slash = cell.find('/'); slash != std::string::npos) {
      c.withSub.insert({std::stoi(cell.substr(0, slash)), std::stoi(cell.substr(slash + 1))});
    } else if (auto dash = cell.find('-'); dash != std::string::npos) {
      // Both ends belong to the range, so "61-69" inserts nine numbers.
      for (int s = std::stoi(cell.substr(0, dash)); s <= std::stoi(cell.substr(dash + 1)); ++s) c.any.insert(s);
    } else {
      c.any.insert(std::stoi(cell));
    }
  }
  return c;
}

// The name serves twice: quoted for the failure message and as the member called. A lambda rather
// than a member pointer lets a test with further defaulted parameters be called with the record
// alone. StatusCheck is consulted when the lambda runs, not when the table is built.
#define ROW(name, cells) {#name, [](const tStatusRecord& s) { return StatusCheck.name(s); }, cells}

// One line of the truth table. The cells must list every record for which the test is true, since
// each one left out is expected to be false.
struct Row {
  const char* name;
  Test test;
  const char* cells;
};

// The extract's transaction code is 0 here: IsRecapture31or32 takes only
// its status numbers.
const std::vector<Row>& Rows() {
  // Built on the first call and kept for the whole run; the pointers in it stay valid because they
  // point to string literals.
  static const std::vector<Row> rows = {
      ROW(IsStatus0, "0"),
      ROW(IsStatus1, "1"),
      ROW(IsLapsedStatus, "2"),
      ROW(IsSurrenderedStatus, "3"),
      ROW(IsExpiredStatus, "4"),
      ROW(IsConvertedStatus, "7"),
      ROW(IsNotTakenStatus, "8"),
      ROW(IsNonForfeitureStatus, "9 10"),
      ROW(IsPaidUpStatus, "9 10 19"),
      ROW(IsRecaptureStatus, "11 31-34"),
      ROW(IsStatus12, "12"),
      ROW(IsStatus13, "13"),
      ROW(IsStatus17, "17"),
      ROW(IsStatus18, "18 8/2"),
      ROW(IsStatus21, "21 1/21"),
      ROW(IsStatus28, "28 8/3"),
      ROW(IsWaiverStatus, "29"),
      ROW(IsRecapture31or32, "31 32"),
      ROW(IsRecapture31to34, "31-34 11/1 11/2 11/3 11/4"),
      ROW(IsRecaptureKindStatus, "11-13 31-34"),
      ROW(IsStatus41, "41"),
      ROW(IsJointDeathStatus, "61-69"),
      ROW(IsStatus71or83, "71 83"),
      ROW(IsStatus72or82, "72 82"),
      ROW(IsStatus71to72or82to83, "71 72 82 83"),
      ROW(IsStatus81to83, "81-83"),
      ROW(IsStatus71to72or81to83, "71 72 81-83"),
      ROW(IsStatus85, "85"),
      ROW(IsStatus89, "89"),
      ROW(IsTerminationSV, "86 88/6 89/6"),
      ROW(IsTerminationDA, "87 88/7 89/7"),
      ROW(IsTerminationME, "88/5 89/5"),
      ROW(IsTerminationAJ, "88/8 89/8"),
      ROW(IsTerminationLC, "88/9 89/9"),
      ROW(IsTerminationLI, "88/10 89/10"),
      ROW(IsTerminationWC, "88/11 89/11"),
      ROW(IsTerminationStatus, "85-89"),
      ROW(IsTerminationR, "85/20 86/20 87/20 88/20 89/20"),
      ROW(IsStatus90to99OrProcessed, "90-99 128-255"),
      ROW(IsProcessedStatus, "128-255"),
      ROW(IsInforceStatus, "0 1 9 10 11 17 19 21 29 31-34 41 51 61-69 71 72 81-83 11/1"),
  };
  return rows;
}

// Each sub-status named after a slash in the table has to be in this list, or its pair is never
// tried. Values such as 0, 28 and 65 appear in no cell and check that other subs do not match by
// accident.
const int kSubs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20, 21, 28, 29, 30, 64, 65};

// The tests write to program-wide objects: the status numbers, the extract view, the message
// state, the policy date and the PO and RI working records. Each test therefore starts from the
// same known values, whatever ran before it.
class StatusTests : public ::testing::Test {
 protected:
  void SetUp() override {
    StatusNumbers = DefaultStatusNumbers();
    ExtractView = tExtractView{};
    EngineMessageState.ReversalMode = 0;
    EngineView().Policy.ExtractDate = 0;
    PO.Working.Values = tPODecodedValues{};
    RI.Working = tRINode{};
  }
  // Resets once more, so that renumbered statuses or a set ReversalMode do not leak into tests
  // outside this fixture. It restores the starting values above, not whatever was there before the
  // test.
  void TearDown() override { SetUp(); }
};

}  // namespace

// Compares each row with the parsed cells for 256 statuses times 19 sub-statuses, 4864 records a
// row. Misses and false hits both fail: for "86 88/6 89/6", status 88 must be true with sub 6 and
// false with sub 5, while 86 must be true with each sub.
TEST_F(StatusTests, TruthTableOverEveryStatus) {
  for (const Row& row : Rows()) {
    const Cells cells = Parse(row.cells);
    for (int status = 0; status <= 255; ++status)
      for (int sub : kSubs) {
        // The remaining bytes stay zero, so a result can depend only on bytes 0 and 1 of the
        // record.
        tStatusRecord s{};
        s[0] = static_cast<uint8_t>(status);
        s[1] = static_cast<uint8_t>(sub);
        EXPECT_EQ(row.test(s), cells(status, sub)) << row.name << " status " << status << " sub " << sub;
      }
  }
  // SubStatusIs3 looks at the sub-status only; IsStatus51OrRIChanged
  // without a changed coverage is status 51.
  for (int status = 0; status <= 255; ++status)
    for (int sub : kSubs) {
      tStatusRecord s{};
      s[0] = static_cast<uint8_t>(status);
      s[1] = static_cast<uint8_t>(sub);
      EXPECT_EQ(StatusCheck.SubStatusIs3(s), sub == 3);
      EXPECT_EQ(StatusCheck.IsStatus51OrRIChanged(s), status == 51);
    }
}

TEST_F(StatusTests, EdgeCases) {
  auto rec = [](int status, int sub) {
    tStatusRecord s{};
    s[0] = static_cast<uint8_t>(status);
    s[1] = static_cast<uint8_t>(sub);
    return s;
  };
  // The tests are not exclusive: status 8 stays a not-taken status with each sub, and sub 3 makes
  // it pass the status 28 test as well.
  EXPECT_TRUE(StatusCheck.IsNotTakenStatus(rec(8, 3)) && StatusCheck.IsStatus28(rec(8, 3)));
  EXPECT_TRUE(StatusCheck.IsStatus18(rec(8, 2)));
  EXPECT_TRUE(StatusCheck.IsRecapture31to34(rec(11, 3)) && StatusCheck.IsRecaptureStatus(rec(11, 3)) &&
              StatusCheck.IsInforceStatus(rec(11, 3)));
  EXPECT_FALSE(StatusCheck.IsInforceStatus(rec(12, 0)));
  EXPECT_TRUE(StatusCheck.IsTerminationSV(rec(88, 6)) && StatusCheck.IsTerminationStatus(rec(88, 6)));
  for (int sub : kSubs) EXPECT_TRUE(StatusCheck.IsTerminationSV(rec(86, sub)) && StatusCheck.IsTerminationStatus(rec(86, sub)));
  // 139 is 11 + 128. It counts as processed, but the recapture test compares the whole number and
  // does not see the 11 in it.
  EXPECT_TRUE(StatusCheck.IsProcessedStatus(rec(139, 0)) && StatusCheck.IsStatus90to99OrProcessed(rec(139, 0)));
  EXPECT_FALSE(StatusCheck.IsRecaptureStatus(rec(139, 0)));
  // 100 lies in the gap between the two accepted ranges, 90-99 and 128-255.
  EXPECT_FALSE(StatusCheck.IsStatus90to99OrProcessed(rec(100, 0)));
  // CC counts as a recapture code only together with a recapture status: true with 11, false with
  // 1. The trailing X shows that only the first two characters matter.
  EXPECT_TRUE(StatusCheck.IsRecaptureCode("CCX", rec(11, 0)));
  EXPECT_FALSE(StatusCheck.IsRecaptureCode("CCX", rec(1, 0)));

  // IsRecapture31or32 also takes a recapture status when the extract's
  // transaction code is 1 or 2.
  tExtractView x;
  x.Status[1] = 2;
  EXPECT_TRUE(StatusCheck.IsRecapture31or32(rec(11, 0), x));
  EXPECT_TRUE(StatusCheck.IsRecapture31or32(rec(33, 0), x));
  // The transaction code widens the test only for recapture statuses, and 12 is not one, so code 2
  // does not help it.
  EXPECT_FALSE(StatusCheck.IsRecapture31or32(rec(12, 0), x));
  x.Status[1] = 3;
  EXPECT_FALSE(StatusCheck.IsRecapture31or32(rec(11, 0), x));
}

// Changes entries of the number table and checks which tests follow it. Lapsed moves from 2 to 5
// and recapture from 11 to 14, while the expired test still answers to 4 although its entry now
// says 6.
TEST_F(StatusTests, RenumberedStatusesMoveTheNamedTestsOnly) {
  StatusNumbers[kStatusEntryLapsed] = 5;
  StatusNumbers[kStatusEntryExpired] = 6;
  StatusNumbers[kStatusEntryRecapture] = 14;
  tStatusRecord s{};
  s[0] = 5;
  EXPECT_TRUE(StatusCheck.IsLapsedStatus(s));
  s[0] = 2;
  EXPECT_FALSE(StatusCheck.IsLapsedStatus(s));
  s[0] = 4;
  EXPECT_TRUE(StatusCheck.IsExpiredStatus(s));  // a literal number
  s[0] = 14;
  EXPECT_TRUE(StatusCheck.IsRecaptureStatus(s));
  EXPECT_TRUE(StatusCheck.IsInforceStatus(s));  // through the recapture test
  s[0] = 11;
  EXPECT_TRUE(StatusCheck.IsInforceStatus(s));  // the literal list keeps 11
  EXPECT_FALSE(StatusCheck.IsRecaptureStatus(s));
}

// The first two characters must form the number: "619" is taken as 61, within 61-69, while a
// leading blank, a single digit or a letter in second place fails.
TEST_F(StatusTests, StatusesGivenAsText) {
  EXPECT_TRUE(StatusCheck.IsJointDeathStatusText("65"));
  EXPECT_FALSE(StatusCheck.IsJointDeathStatusText(" 6"));
  EXPECT_TRUE(StatusCheck.IsJointDeathStatusText("619"));  // two characters count
  EXPECT_FALSE(StatusCheck.IsJointDeathStatusText("6"));
  EXPECT_FALSE(StatusCheck.IsJointDeathStatusText("6X"));
  EXPECT_TRUE(StatusCheck.IsStatus51OrRIChangedText("51"));
  EXPECT_FALSE(StatusCheck.IsStatus51OrRIChangedText("15"));
}

TEST_F(StatusTests, MakeStatus) {
  for (int status = 0; status <= 255; ++status) {
    tStatusRecord s;
    // Filled with a nonzero pattern so that a byte MakeStatus failed to write would show up in the
    // comparison of the whole record.
    s.fill(0xAA);
    MakeStatus(s, static_cast<uint8_t>(status));
    tStatusRecord expected{};
    expected[0] = static_cast<uint8_t>(status);
    // Byte 4 is 1 except for these five statuses, and byte 7 is set for 11 and 12 only. Status 11
    // gives 1 and 1, status 12 gives 0 and 2, status 1 gives 1 and 0.
    expected[4] = (status == 2 || status == 3 || status == 7 || status == 8 || status == 12) ? 0 : 1;
    expected[7] = status == 11 ? 1 : status == 12 ? 2 : 0;
    EXPECT_EQ(s, expected) << status;
  }
}

TEST_F(StatusTests, Codes) {
  const std::set<std::string> termination = {"AJ", "DA", "FA", "LC", "LI", "ME", "MF", "SV", "WC"};
  const std::set<std::string> notTaken = {"NT", "PR", "PN"};
  const std::set<std::string> recapture = {"R1", "R2", "R3", "R4", "RC", "RT", "RN"};
  // Holds every code of the three sets plus near misses: R5, lower-case dc, blanks, an empty text
  // and the single letter R.
  const std::vector<std::string> codes = {"AJ", "DA", "FA", "LC", "LI", "ME", "MF", "SV", "WC", "NT", "PR", "PN",
                                          "R1", "R2", "R3", "R4", "R5", "RC", "RT", "RN", "CC", "DC", "dc", "  ", "",
                                          "NB", "R"};
  // A status that is not a recapture status, so IsRecaptureCode has to decide by the code alone
  // and CC is expected to be false.
  tStatusRecord inforce{};
  inforce[0] = 1;
  for (const std::string& code : codes) {
    EXPECT_EQ(StatusCheck.IsCodeDC(code), code == "DC") << code;
    EXPECT_EQ(StatusCheck.IsTerminationReasonCode(code), termination.count(code) > 0) << code;
    EXPECT_EQ(StatusCheck.IsNotTakenKindCode(code), notTaken.count(code) > 0) << code;
    EXPECT_EQ(StatusCheck.IsRecaptureCode(code, inforce), recapture.count(code) > 0) << code;
    // An appended character must not change the answer. The short entries stay false too: "R"
    // becomes "RX", which is not in the set either.
    EXPECT_EQ(StatusCheck.IsRecaptureCode(code + "X", inforce), recapture.count(code) > 0) << code;
  }
  for (char c = ' '; c <= 'z'; ++c)
    EXPECT_EQ(IsTypeFLORS(c), c == 'F' || c == 'L' || c == 'O' || c == 'R' || c == 'S') << c;
}

TEST_F(StatusTests, ActionLetters) {
  // A first and a second action field with their defined flags, and the words for the tests
  // expected to hold. The words must be spelled like the keys of the map below, because a word
  // without a key is never compared.
  struct Case {
    bool defined;
    char letter;
    bool defined2;
    char letter2;
    char decoded2;
    const char* expectTrue;  // names of the tests that hold
  };
  const Case cases[] = {
      {true, ' ', false, ' ', ' ', "Blank"},
      {true, '*', false, ' ', ' ', "Star MNSOrStar MNSStarOrRebuild"},
      {true, 'C', false, ' ', ' ', "C"},
      {true, 'E', false, ' ', ' ', "E"},
      {true, 'I', false, ' ', ' ', "I"},
      {true, 'S', false, ' ', ' ', "S MNS MNSOrStar MNSOrRebuild MNSStarOrRebuild"},
      {true, 'U', false, ' ', ' ', "U"},
      {true, 'X', false, ' ', ' ', "X"},
      {true, 'M', false, ' ', ' ', "MNS MNSOrStar MNSOrRebuild MNSStarOrRebuild"},
      {true, 'N', false, ' ', ' ', "MNS MNSOrStar MNSOrRebuild MNSStarOrRebuild NZ"},
      {true, 'Z', false, ' ', ' ', "NZ"},
      {true, 'R', false, ' ', ' ', "Rebuild MNSOrRebuild MNSStarOrRebuild"},
      {true, 'F', false, ' ', ' ', "F"},
      {true, 'O', false, ' ', ' ', "O"},
      {true, 'A', true, 'F', ' ', "F"},
      {true, 'A', true, 'O', 'Z', "O NZ"},
      {true, 'A', true, 'U', ' ', "2U"},
      {true, 'A', false, 'U', 'Z', ""},  // an undefined second field holds nothing
      {false, 'C', false, ' ', ' ', ""},  // an undefined first field holds nothing
      {false, ' ', true, 'F', ' ', "F"},
  };
  for (const Case& c : cases) {
    tExtractView x;
    x.ActionDefined = c.defined;
    x.ActionLetter = c.letter;
    x.SecondActionDefined = c.defined2;
    x.SecondActionLetter = c.letter2;
    x.SecondActionDecoded = c.decoded2;
    // M and S also count as a rebuild when their dates match, which RebuildByDates covers. Both
    // dates are set to 1 here so that only the letters decide.
    x.ChangeDate = 1;  // never the policy date here
    EngineView().Policy.ExtractDate = 1;
    const std::map<std::string, bool> got = {
        {"Blank", StatusCheck.XtrCodeIsBlank(x)},
        {"Star", StatusCheck.XtrCodeIsStar(x)},
        {"C", StatusCheck.XtrCodeIsC(x)},
        {"E", StatusCheck.XtrCodeIsE(x)},
        {"I", StatusCheck.XtrCodeIsI(x)},
        {"S", StatusCheck.XtrCodeIsS(x)},
        {"U", StatusCheck.XtrCodeIsU(x)},
        {"X", StatusCheck.XtrCodeIsX(x)},
        {"MNS", StatusCheck.XtrCodeIsMNS(x)},
        {"MNSOrStar", StatusCheck.XtrCodeIsMNSOrStar(x)},
        {"MNSOrRebuild", StatusCheck.XtrCodeIsMNSOrRebuild(x)},
        {"MNSStarOrRebuild", StatusCheck.XtrCodeIsMNSStarOrRebuild(x)},
        {"Rebuild", StatusCheck.XtrCodeIsRebuild(x)},
        {"2U", StatusCheck.XtrCode2IsU(x)},
        {"F", StatusCheck.XtrCodeIsF(x)},
        {"O", StatusCheck.XtrCodeIsO(x)},
        {"NZ", StatusCheck.XtrCodeIsNZ(x)},
    };
    std::set<std::string> expected;
    std::istringstream in(c.expectTrue);
    for (std::string w; in >> w;) expected.insert(w);
    // Goes through all the tests, not just the expected words, so a test that holds without being
    // listed fails. An empty list means that none may hold.
    for (const auto& [name, value] : got)
      EXPECT_EQ(value, expected.count(name) > 0) << name << " letter '" << c.letter << "' second '" << c.letter2 << "'";
  }
}

// With T as the first letter, the second letter must equal the one asked for, and '*' on either
// side matches. Without a second field the request for 'A' is accepted.
TEST_F(StatusTests, TransactionLetterT) {
  tExtractView x;
  x.ActionDefined = true;
  x.ActionLetter = 'T';
  EXPECT_TRUE(StatusCheck.XtrCodeIsT('A', x));  // no second field
  x.SecondActionDefined = true;
  x.SecondActionLetter = 'B';
  EXPECT_FALSE(StatusCheck.XtrCodeIsT('A', x));
  EXPECT_TRUE(StatusCheck.XtrCodeIsT('B', x));
  EXPECT_TRUE(StatusCheck.XtrCodeIsT('*', x));
  x.SecondActionLetter = '*';
  EXPECT_TRUE(StatusCheck.XtrCodeIsT('A', x));
  // Reversal mode turns the answer to false for the same record that was accepted just before.
  EngineMessageState.ReversalMode = 1;
  EXPECT_FALSE(StatusCheck.XtrCodeIsT('A', x));
  EngineMessageState.ReversalMode = 0;
  x.ActionLetter = 'X';
  EXPECT_FALSE(StatusCheck.XtrCodeIsT('*', x));
}

// For M the change date decides: it must equal Date1, and one day later fails. For S the change
// date stays at 20100317 and the answer follows ExtractDate instead: true at 20100316, the value
// of Date1, and false at 20100315.
TEST_F(StatusTests, RebuildByDates) {
  tExtractView x;
  x.ActionDefined = true;
  PO.Working.Values.Date1 = 20100316;
  x.ChangeDate = 20100316;
  x.ActionLetter = 'M';
  EXPECT_TRUE(StatusCheck.XtrCodeIsRebuild(x));
  x.ChangeDate = 20100317;
  EXPECT_FALSE(StatusCheck.XtrCodeIsRebuild(x));
  x.ActionLetter = 'S';
  EngineView().Policy.ExtractDate = 20100316;
  EXPECT_TRUE(StatusCheck.XtrCodeIsRebuild(x));
  EngineView().Policy.ExtractDate = 20100315;
  EXPECT_FALSE(StatusCheck.XtrCodeIsRebuild(x));
}

TEST_F(StatusTests, Status51OrChangedCoverage) {
  tExtractView x;
  x.ActionDefined = true;
  x.ActionLetter = 'M';
  x.PlanCode = "NEWPLAN   ";
  // The image needs at least 26 bytes before byte 25 can be set. That byte is '0' while the
  // coverage may count as changed and '1' in the last case.
  RI.Working.Image.assign(258, '\0');
  RI.Working.Image[25] = '0';
  SetRIPlanCode(RI.Working.Values, "OLDPLAN");
  tStatusRecord s{};
  // Not 51, so a true result can come only from the changed coverage.
  s[0] = 1;
  EXPECT_TRUE(StatusCheck.IsStatus51OrRIChanged(s, x));
  x.PlanCode = " OLDPLAN  ";  // the same once trimmed
  EXPECT_FALSE(StatusCheck.IsStatus51OrRIChanged(s, x));
  // The plan codes differ again, so the false below comes from the action letter C and not from
  // equal plans.
  x.PlanCode = "NEWPLAN";
  x.ActionLetter = 'C';
  EXPECT_FALSE(StatusCheck.IsStatus51OrRIChanged(s, x));
  x.ActionLetter = 'N';
  // N belongs to the same MNS group as M and the plan code still differs; byte 25 is what now
  // rules the change out.
  RI.Working.Image[25] = '1';
  EXPECT_FALSE(StatusCheck.IsStatus51OrRIChanged(s, x));
}

// Runs byte 1 of the extract's status through all 256 values, so each of the two tests must accept
// exactly one number, 30 or 64, and reject its neighbours.
TEST_F(StatusTests, SubStatusTests) {
  tExtractView x;
  for (int code = 0; code <= 255; ++code) {
    x.Status[1] = static_cast<uint8_t>(code);
    EXPECT_EQ(StatusSubCheck.IsSubStatusPT(x), code == 30);
    EXPECT_EQ(StatusSubCheck.IsSubStatusP(x), code == 64);
  }
}
