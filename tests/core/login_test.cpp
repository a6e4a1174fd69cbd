// Sign-on through the security file, answered by the scripted questions:
// tries and lock-out, the catch-all record, expiry with the forced change,
// the password rules and the history depth.
#include <gtest/gtest.h>

#include "core/fieldcodecs.h"
#include "core/textutil.h"
#include "signon_fixture.h"

namespace {

using vttest::SignOnTest;

class LoginTest : public SignOnTest {
 protected:
  // Classes: STAFF locks out after 3 tries, TWO after 2; OPEN gives 3 tries
  // without lock-out; CASE compares with case.
  std::vector<std::string> Classes() {
    // After the name come the level, letters-and-digits, case-sensitive, months valid, history
    // depth, minimum length and tries. STAFF therefore has level 5, three months, depth 3 and
    // three tries.
    return {Class("STAFF", '5', 'N', 'N', 3, '3', 0, 3, "STAFF RIGHTS"), Class("TWO", '2', 'N', 'N', 0, '1', 0, 2),
            Class("OPEN", '1', 'N', 'N', 0, '0', 0, 0, "OPEN RIGHTS"), Class("CASE", '3', 'N', 'Y', 0, '1', 0, 0)};
  }
};

struct LoginCase {
  const char* name;
  std::string catchAll;            // System.CNF's CATCH-ALL USER
  bool catchAllFirst;              // the catch-all record stands ahead of ABC's
  std::string user;
  std::vector<std::string> answers;
  tSignOnResult result;
  int prompts;                     // password forms shown
  bool fileChanged;
  char level;                      // UserLevel after a sign-on
};

TEST_F(LoginTest, Table) {
  using R = tSignOnResult;
  const LoginCase cases[] = {
      {"right password", "", false, "ABC", {"SECRET1"}, R::SignedOn, 1, false, '5'},
      {"small letters, class not case-sensitive", "", false, "abc", {"secret1"}, R::SignedOn, 1, false, '5'},
      {"wrong, then right", "", false, "ABC", {"nope", "SECRET1"}, R::SignedOn, 2, false, '5'},
      {"three wrong: locked out", "", false, "ABC", {"a", "b", "c", "SECRET1"}, R::LockedOut, 3, true, 0},
      {"two tries: locked out after two", "", false, "TWO", {"a", "b", "P2"}, R::LockedOut, 2, true, 0},
      {"tries digit 0: three tries, no lock-out", "", false, "DEF", {"a", "b", "c"}, R::WrongPassword, 3, false, 0},
      {"cancel stops the tries without lock-out", "", false, "ABC", {"<Cancel>"}, R::Cancelled, 1, false, 0},
      {"unknown user", "", false, "XYZ", {}, R::UnknownUser, 0, false, 0},
      {"catch-all record, not configured: nobody admitted", "", true, "XYZ", {}, R::UnknownUser, 0, false, 0},
      {"catch-all code, not configured: an ordinary user", "", true, "JQV", {"", "x", "y"}, R::WrongPassword, 3,
       false, 0},
      {"catch-all configured admits a user without a record", "JQV", true, "XYZ", {}, R::SignedOn, 0, false, '1'},
      {"own record ahead of the catch-all record", "JQV", true, "ABC", {"bad", "SECRET1"}, R::SignedOn, 2, false,
       '5'},
      {"case-sensitive class: other case refused", "", false, "GHI", {"mixed1", "MIXED1", "miXed1"},
       R::WrongPassword, 3, false, 0},
      {"case-sensitive class: same case", "", false, "GHI", {"MixEd1"}, R::SignedOn, 1, false, '3'},
      {"blank stored password never signs on", "", false, "BLK", {"", " ", "x"}, R::WrongPassword, 3, false, 0},
      {"class record missing", "", false, "NOC", {"Cancel", "X"}, R::NoClass, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings, cancel mark and level are shared by the whole program; without the reset a row
    // could pass on what the row before it left behind.
    SignOnSettings = tSignOnSettings{};
    SignOnSettings.CatchAllUser = c.catchAll;
    PasswordCancelled = 0;
    UserLevel = 0;
    std::vector<std::string> file = Classes();
    // The place of this record matters: the rows with it in front show that ABC is still signed on
    // by the own record, with a password, and not by the catch-all.
    if (c.catchAllFirst) file.push_back(User("JQV", "OPEN", ""));
    for (const auto& u : {User("ABC", "STAFF", "SECRET1", {"OLD1"}), User("TWO", "TWO", "P2"),
                          User("DEF", "OPEN", "PASS"), User("GHI", "CASE", "MixEd1"), User("BLK", "OPEN", "")})
      file.push_back(u);
    // A user without a class record gives a box while loading.
    if (c.user == "NOC") file.push_back(User("NOC", "NONE", "X"));
    if (!c.catchAllFirst) file.push_back(User("JQV", "OPEN", ""));
    Store(file);
    // Taken after the file is stored, so any later difference comes from the sign-on itself. In
    // this table the rows that lock out are the ones that change it.
    std::string before = vttest::ReadFile(dir_ / "vte.vtx");
    Answers(c.answers);
    UserCode = PadRight(c.user, 3);
    EXPECT_EQ(LoginUser(), c.result);
    // Counts the forms shown rather than the answers used up: after three wrong tries the correct
    // fourth answer must never be asked for.
    EXPECT_EQ(Count("PasswordBox|Enter Password|"), c.prompts);
    EXPECT_EQ(vttest::ReadFile(dir_ / "vte.vtx") != before, c.fileChanged);
    if (c.result == R::SignedOn) {
      EXPECT_EQ(UserLevel, static_cast<uint8_t>(c.level));
    }
    // The message must appear once for an unknown user and not at all otherwise, so a wrong
    // password is not reported as an unknown user.
    EXPECT_EQ(Count("The UserID you entered is not Valid"), c.result == R::UnknownUser ? 1 : 0);
    EXPECT_EQ(Count("LOGIN Failed"), c.result == R::LockedOut ? 1 : 0);
    EXPECT_EQ(PasswordCancelled, c.result == R::Cancelled ? 1 : 0);
    EXPECT_EQ(Count("SECRET1"), 0);  // no password reaches the transcript
  }
}

TEST_F(LoginTest, LockOutReplacesAndExpiresThePassword) {
  Store({Classes()[0], User("ABC", "STAFF", "SECRET1", {"OLD1", "OLD2", "OLD3"}, "29990101", "999999")});
  // Kept in its stored form, to be compared later with the field it moves to.
  std::string oldCurrent = StoredTexts()[1].substr(sec::kCurrent, 10);
  Answers({"a", "b", "c"});
  UserCode = "ABC";
  ASSERT_EQ(LoginUser(), tSignOnResult::LockedOut);
  std::string t = StoredTexts()[1];
  // The current field gets another password instead of being emptied, so the old one fails and the
  // field still does not count as blank.
  EXPECT_FALSE(PasswordMatchesField("SECRET1", t.substr(sec::kCurrent, 10), "ABC"));
  EXPECT_FALSE(PasswordFieldIsBlank(t.substr(sec::kCurrent, 10)));
  EXPECT_EQ(t.substr(sec::kPrevious1, 10), oldCurrent);
  // Every password moves down one place: the current one becomes previous 1 and OLD2 goes from
  // previous 2 to previous 3. OLD3 drops out of the user record.
  EXPECT_TRUE(PasswordMatchesField("OLD2", t.substr(sec::kPrevious3, 10), "ABC"));
  EXPECT_EQ(t.substr(sec::kChangeDate, 8), "20240305");
  EXPECT_EQ(t.substr(sec::kExpiryDate, 8), "20240205");  // a month ago: expired
  EXPECT_EQ(t.substr(sec::kUpdateDate, 8), "20240305");
  EXPECT_EQ(t.substr(sec::kChangeCount, 6), "     0");   // 999999 wraps to 0
  EXPECT_EQ(t.substr(sec::kProgramCode, 8), "vtXX99  ");
  EXPECT_EQ(t.substr(sec::kVersion, 4), "d01a");
  EXPECT_EQ(t.substr(sec::kUserEnd), std::string(7, ' '));
  // The old password no longer signs on.
  Answers({"SECRET1", "SECRET1", "SECRET1"});
  // Locking out again shows that the new state was read from the file and that the correct old
  // password now counts as a wrong try.
  EXPECT_EQ(LoginUser(), tSignOnResult::LockedOut);
}

TEST_F(LoginTest, ExpiryForcesAChangeTheDayAfter) {
  struct Case {
    std::string expiry;
    std::vector<std::string> answers;
    tSignOnResult result;
    int changePrompts;
  } cases[] = {
      {"20240305", {"SECRET1"}, tSignOnResult::SignedOn, 0},  // on the expiry date itself: no change
      {"20240304", {"SECRET1", "NEWPASS"}, tSignOnResult::SignedOn, 1},
      {"20240304", {"SECRET1", "<Cancel>"}, tSignOnResult::Cancelled, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expiry + " " + c.answers.back());
    Store({Classes()[0], User("ABC", "STAFF", "SECRET1", {"OLD1"}, c.expiry)});
    Answers(c.answers);
    UserCode = "ABC";
    // The old password has to be right before a new one is asked for. Cancelling that second
    // question ends the sign-on as cancelled, even though the first answer was correct.
    EXPECT_EQ(LoginUser(), c.result);
    EXPECT_EQ(Count("PasswordBox|New Password|"), c.changePrompts);
    std::string t = StoredTexts()[1];
    if (c.changePrompts && c.result == tSignOnResult::SignedOn) {
      EXPECT_TRUE(PasswordMatchesField("NEWPASS", t.substr(sec::kCurrent, 10), "ABC"));
      EXPECT_TRUE(PasswordMatchesField("SECRET1", t.substr(sec::kPrevious1, 10), "ABC"));
      EXPECT_TRUE(PasswordMatchesField("OLD1", t.substr(sec::kPrevious2, 10), "ABC"));
      // Counted from the day of the change, 20240305, with the three months of class STAFF, and
      // not from the old expiry date.
      EXPECT_EQ(t.substr(sec::kExpiryDate, 8), "20240605");  // three months valid
      EXPECT_EQ(t.substr(sec::kChangeCount, 6), "     8");
      EXPECT_EQ(t.substr(sec::kUserEnd), std::string(7, ' '));
    } else {
      // Reached both when no change was due and when it was cancelled: in either case the stored
      // password stays as it was.
      EXPECT_TRUE(PasswordMatchesField("SECRET1", t.substr(sec::kCurrent, 10), "ABC"));
    }
  }
}

TEST_F(LoginTest, ClassRules) {
  struct Case {
    char depth;
    int tries;
    uint8_t wantDepth, wantTries;
    bool lockOut;
  } cases[] = {{'0', 0, 0, 3, false}, {'4', 1, 4, 1, true}, {'T', 9, 10, 9, true},
               {'W', 3, 20, 3, true}, {'D', 3, 13, 3, true}, {'M', 3, 22, 3, true}};
  // The depth is one character: digits stand for themselves and the letters T, D, W and M for 10,
  // 13, 20 and 22. Tries of 0 mean three tries without lock-out, while any other number here turns
  // lock-out on.
  for (const auto& c : cases) {
    LoadClassRules(Class("K", '1', 'Y', 'Y', 12, c.depth, 6, c.tries));
    EXPECT_EQ(PasswordRules.HistoryDepth, c.wantDepth) << c.depth;
    EXPECT_EQ(PasswordRules.Tries, c.wantTries);
    EXPECT_EQ(PasswordRules.LockOut, c.lockOut);
    EXPECT_TRUE(PasswordRules.LettersAndDigits);
    EXPECT_TRUE(PasswordRules.CaseSensitive);
    EXPECT_EQ(PasswordRules.MonthsValid, 12);
    EXPECT_EQ(PasswordRules.MinimumLength, 6);
  }
}

TEST_F(LoginTest, NewPasswordRulesAndPrompts) {
  Store({Class("RULES", '1', 'Y', 'N', 0, '2', 6, 0), User("ABC", "RULES", "SECRET1", {"OLDPW9"})});
  ASSERT_TRUE(SecurityFile.Locate());
  ASSERT_EQ(SecurityFile.Load(), tSecurityLoad::Loaded);
  // The file is loaded directly, without LoginUser, so the test can call ChangePassword on the
  // user record in memory.
  tSecurityUser& user = SecurityFile.Users[0];
  std::string base = "Enter NEW Password: must contain both Letters and Numerals; between 6 and 10 Characters";
  struct Step {
    std::string answer, nextPromptTail;
  } steps[] = {
      {"ab1", " WATCH THE LENGTH! "},
      {"abcdefghijk1", " WATCH THE LENGTH! "},
      {"abcdefg", " NEED AT LEAST ONE DIGIT! "},
      {"1234567", " NEED AT LEAST ONE LETTER! "},
      {"abc-123", " INVALID CHARACTER! "},
      {"  secret1 ", " MATCHES PRIOR PASSWORD! "},  // trimmed, and in capitals the current one
      {"oldpw9", " MATCHES PRIOR PASSWORD! "},      // previous 1, within depth 2
      {"x", " WATCH THE LENGTH!  NEED AT LEAST ONE DIGIT! "},
      {"new pw{1", ""},                             // a blank inside and "{" are accepted
  };
  std::vector<std::string> answers;
  for (const auto& s : steps) answers.push_back(s.answer);
  Answers(answers);
  ASSERT_TRUE(ChangePassword(user));
  std::vector<std::string> lines = vttest::SignOnTest::Transcript();
  // As many questions as steps means that the first eight answers were refused and the ninth was
  // taken.
  ASSERT_EQ(lines.size(), std::size(steps));
  std::string tail;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "PasswordBox|New Password|" + base + tail + "|<entered>") << i;
    // The reason for refusing an answer shows in the question after it, so each tail is compared
    // one round later. The answer "x" breaks two rules and gets both reasons.
    tail = steps[i].nextPromptTail;
  }
  // Matched in capitals although it was typed in small letters, because class RULES does not
  // compare with case.
  EXPECT_TRUE(PasswordMatchesField("NEW PW{1", user.Record.Field(sec::kCurrent, 10), "ABC"));
  EXPECT_TRUE(PasswordMatchesField("SECRET1", user.Record.Field(sec::kPrevious1, 10), "ABC"));

  // Without the rules the prompt is bare; an empty answer is never taken.
  LoadClassRules(Class("BARE", '1', 'N', 'N', 0, '0', 0, 0));
  EXPECT_EQ(NewPasswordPrompt({}), "Enter NEW Password: ");
  // An empty password fails on length even though this class sets a minimum of 0, whereas one
  // letter is enough.
  EXPECT_TRUE(CheckNewPassword("", user).Length);
  EXPECT_FALSE(CheckNewPassword("A", user).Any());
}

TEST_F(LoginTest, HistoryDepthReachesIntoTheHistoryRecords) {
  // P01 is the current password, P02-P04 the previous ones, P05-P13 in
  // "1PW" and P14-P22 in "2PW".
  std::vector<std::string> pw;
  for (int i = 1; i <= 22; ++i) pw.push_back((i < 10 ? "P0" : "P") + std::to_string(i));
  Store({Class("DEEP", '1', 'N', 'N', 0, 'M', 0, 0), User("ABC", "DEEP", pw[0], {pw[1], pw[2], pw[3]}),
         History("1PW", "ABC", std::vector<std::string>(pw.begin() + 4, pw.begin() + 13)),
         History("2PW", "ABC", std::vector<std::string>(pw.begin() + 13, pw.end()))});
  ASSERT_TRUE(SecurityFile.Locate());
  ASSERT_EQ(SecurityFile.Load(), tSecurityLoad::Loaded);
  ASSERT_TRUE(SecurityFile.ExtendedHistory);
  tSecurityUser& user = SecurityFile.Users[0];
  // The rules are normally those of the user who signs on; here they are loaded by hand, and the
  // loop then changes the depth alone.
  LoadClassRules(SecurityFile.Classes[0].Text);
  // The depths lie on both sides of each border: 4 and 5 between the user record and "1PW", 13 and
  // 14 between "1PW" and "2PW". The user record holds 4 passwords and each history record 9,
  // together 22.
  for (int depth : {0, 1, 2, 4, 5, 13, 14, 22}) {
    PasswordRules.HistoryDepth = static_cast<uint8_t>(depth);
    if (depth > 0) {
      // At depth 5 the fifth password, P05, must be refused, and the check below must accept the
      // sixth. At 22 there is no further stored password to try.
      EXPECT_TRUE(CheckNewPassword(pw[depth - 1], user).Reuse) << depth;
    }
    if (depth < 22) {
      EXPECT_FALSE(CheckNewPassword(pw[depth], user).Reuse) << depth;
    }
  }
  // Without the extended history only the user record counts.
  SecurityFile.ExtendedHistory = false;
  PasswordRules.HistoryDepth = 22;
  EXPECT_FALSE(CheckNewPassword(pw[4], user).Reuse);
  EXPECT_TRUE(CheckNewPassword(pw[3], user).Reuse);
}

TEST_F(LoginTest, ShiftMovesPasswordsDownTheHistoryAndMakesMissingRecords) {
  Store({Class("DEEP", '1', 'N', 'N', 0, '9', 0, 0), User("ABC", "DEEP", "C0", {"C1", "C2", "C3"}),
         History("1PW", "ABC", {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}),
         User("DEF", "DEEP", "D0")});
  ASSERT_TRUE(SecurityFile.Locate());
  ASSERT_EQ(SecurityFile.Load(), tSecurityLoad::Loaded);
  tSecurityUser abc = SecurityFile.Users[0];
  // A copy of the text from before the shift, since the record itself is overwritten in place.
  std::string before = abc.Record.Text;
  const std::string h1 = SecurityFile.History1[0].Text;
  // The second argument is the finished ten-character field and is stored as given, not turned
  // into password form again.
  ShiftPasswords(SecurityFile.Users[0], "NEWFIELD00");
  tSecurityUser& u = SecurityFile.Users[0];
  EXPECT_EQ(u.Record.Field(sec::kCurrent, 10), "NEWFIELD00");
  EXPECT_EQ(u.Record.Field(sec::kPrevious1, 10), before.substr(sec::kCurrent, 10));
  EXPECT_EQ(u.Record.Field(sec::kPrevious3, 10), before.substr(sec::kPrevious2, 10));
  const tSecurityNode& n1 = SecurityFile.History1[0];
  EXPECT_EQ(n1.Field(6, 10), before.substr(sec::kPrevious3, 10));
  // The first eight of the nine entries, characters 6 to 85, move down by one entry of ten. The
  // ninth, from 86, leaves this record and is looked for in "2PW" below.
  EXPECT_EQ(n1.Field(16, 80), h1.substr(6, 80));
  ASSERT_GE(u.History2, 0);  // made, blank, with entry 1 from "1PW" entry 9
  const tSecurityNode& n2 = SecurityFile.History2[static_cast<size_t>(u.History2)];
  // Zero means that the record exists in memory but not yet in the file, so writing has to append
  // it.
  EXPECT_EQ(n2.RecordNumber, 0);
  EXPECT_EQ(n2.Field(0, 6), "2PWABC");
  EXPECT_EQ(n2.Field(6, 10), h1.substr(86, 10));

  // Written back: the user record in place, "1PW" in place, "2PW" appended.
  SetPasswordDates(u);
  // SignedOn serves here as the sign that the writing succeeded.
  ASSERT_EQ(WriteUserRecord(u), tSignOnResult::SignedOn);
  std::vector<std::string> stored = StoredTexts();
  // The file began with four records. DEF stands behind ABC's records to show that the new one
  // goes to the end and moves nobody else's.
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[1].substr(0, 16), "USRABCNEWFIELD00");
  EXPECT_EQ(stored[2].substr(0, 16), "1PWABC" + before.substr(sec::kPrevious3, 10));
  EXPECT_EQ(stored[2].substr(sec::kHistoryVersion), "d01a");
  EXPECT_EQ(stored[3].substr(0, 6), "USRDEF");
  EXPECT_EQ(stored[4].substr(0, 6), "2PWABC");
  EXPECT_EQ(stored[4].substr(sec::kHistoryVersion), "d01a");
  // The appended record now knows its place, counted from 1, so a later write can replace it
  // instead of adding another.
  EXPECT_EQ(SecurityFile.History2[static_cast<size_t>(u.History2)].RecordNumber, 5);
}

TEST_F(LoginTest, MissingOrInvalidFile) {
  // Both sign-ons end at the security file, before a password is asked for, so no answers are
  // needed.
  Answers({});
  UserCode = "ABC";
  EXPECT_EQ(LoginUser(), tSignOnResult::NoSecurityFile);
  EXPECT_EQ(Count("Security File vte.vtx is missing; Rebuild from XLS file"), 1);
  Store({Blank("USRABC"), Blank("XXX")});
  EXPECT_EQ(LoginUser(), tSignOnResult::NotValid);
  EXPECT_EQ(Count("Not a valid Security File, contact VeltraSystems"), 1);
}

}  // namespace
