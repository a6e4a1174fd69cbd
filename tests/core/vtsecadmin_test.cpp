// The administrator's tool vtsecadmin makes, lists and resets the security
// file; what it writes must sign the users on through the sign-on itself,
// refuse wrong passwords, and never hold or print a password in the clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/textutil.h"
#include "signon_fixture.h"

namespace {

using vttest::SignOnTest;

// Runs the tool as a separate process and the sign-on inside the test process; the security file
// in the temporary directory is what connects them. A test usually builds the file with Create,
// changes it with Reset, and then checks it through StoredTexts and SignOn. Tool and Reset also
// collect what the tool prints, so that a test can search all of it for clear passwords at its
// end.
class SecAdminTest : public SignOnTest {
 protected:
  std::string File() const { return dir_ / "vte.vtx"; }

  // Takes the arguments without the program name, which is put in front here.
  vttest::RunResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), vttest::BinPath("vtsecadmin"));
    vttest::RunResult r = vttest::Run(args, {}, dir_.path());
    Outputs += r.out + r.err;
    return r;
  }
  // reset, with the new password on standard input.
  vttest::RunResult Reset(const std::string& user, const std::string& password, const std::string& extra = "") {
    vttest::WriteFile(dir_ / "pw.txt", password + "\n");
    // The shell numbers the arguments after the script from $0: the tool, the file, the user, the
    // extra option and the password file. $3 is left unquoted so that an empty extra disappears
    // instead of reaching the tool as an empty argument. $2 is quoted so that an empty user code
    // does arrive, as one of the refusals needs.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" reset \"$1\" \"$2\" $3 < \"$4\"",
                                     vttest::BinPath("vtsecadmin"), File(), user, extra, dir_ / "pw.txt"};
    vttest::RunResult r = vttest::Run(argv, {}, dir_.path());
    std::remove((dir_ / "pw.txt").c_str());
    Outputs += r.out + r.err;
    return r;
  }
  // The description holds clear passwords and is deleted after the run, also when the tool refuses
  // it. A test that needs users.txt to stay, or other options for create, writes the file and
  // calls Tool itself.
  vttest::RunResult Create(const std::string& description) {
    vttest::WriteFile(dir_ / "users.txt", description);
    vttest::RunResult r = Tool({"create", dir_ / "users.txt", File()});
    std::remove((dir_ / "users.txt").c_str());
    return r;
  }

  // One sign-on of `user` with the scripted answers, from a fresh load.
  tSignOnResult SignOn(const std::string& user, const std::vector<std::string>& answers) {
    // Drops what an earlier sign-on loaded, so that LoginUser sees the file as the tool last wrote
    // it. Level and rights are cleared too, so values found afterwards come from this sign-on.
    SecurityFile.Clear();
    PasswordCancelled = 0;
    UserLevel = 0;
    UserRights.clear();
    Answers(answers);
    // User codes are three characters wide here: "$9" becomes "$9 ".
    UserCode = PadRight(user, 3);
    return LoginUser();
  }

  // Neither the tool's output nor the file (stored bytes or decoded texts)
  // holds any of `passwords`, as typed or in capitals.
  void ExpectNoClearPasswords(const std::vector<std::string>& passwords) {
    std::string bytes = vttest::Exists(File()) ? vttest::ReadFile(File()) : "";
    std::string texts;
    // The line break between records keeps a match from running across two of them.
    for (const auto& t : StoredTexts()) texts += t + "\n";
    // Capitals are searched as well because a class with case=N has its passwords compared in
    // capitals: Hist01 is stored as HIST01.
    for (const auto& pw : passwords)
      for (const std::string& form : {pw, UpperAscii(pw)}) {
        EXPECT_EQ(Outputs.find(form), std::string::npos) << form << " in output:\n" << Outputs;
        EXPECT_EQ(bytes.find(form), std::string::npos) << form << " in the stored bytes";
        EXPECT_EQ(texts.find(form), std::string::npos) << form << " in the record texts";
      }
  }

  std::string Outputs;  // everything the tool printed in this test
};

// Gives six records in this order: the classes STAFF and CASE, user ABC, a "1PW" history record
// for ABC's older passwords, GHI and $9. The tests address them by index from 0, so a line added
// or moved here shifts those indexes. The codes abc and staff are in small letters to show that
// they are stored in capitals.
const char* kDescription =
    "# staff and auditors\n"
    "class STAFF level=5 letters=Y case=N months=3 history=4 minlen=6 tries=0 rights=\"ABC DEF\"\n"
    "class CASE level=3 case=Y tries=0 rights=\"CASE RIGHTS\"  # compared with case\n"
    "user abc class=staff password=Secret1 previous=Oldpw1,Oldpw2 older=Hist01,Hist02\n"
    "user GHI class=CASE password=MixEd7\n"
    "user $9 class=STAFF\n";

// Has to list every password in kDescription, since the searches for clear passwords cover what
// stands here.
const std::vector<std::string> kAllPasswords = {"Secret1", "Oldpw1", "Oldpw2", "Hist01", "Hist02", "MixEd7"};

TEST_F(SecAdminTest, CreatedFileSignsUsersOn) {
  auto r = Create(kDescription);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("6 records written to " + File()), std::string::npos) << r.out;

  auto texts = StoredTexts();
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(vttest::ReadFile(File()).size(), 6 * kSecurityRecordBytes);
  EXPECT_EQ(texts[2].substr(0, 6), "USRABC");
  EXPECT_EQ(texts[2].substr(sec::kUserClass, 5), "STAFF");
  EXPECT_EQ(texts[2].substr(sec::kProgramCode, 12), "vtsecadmT01a");
  // Comparing the whole rest of the text also fixes its length: exactly seven blanks follow
  // kUserEnd.
  EXPECT_EQ(texts[2].substr(sec::kUserEnd), std::string(7, ' '));
  EXPECT_EQ(texts[3].substr(0, 6), "1PWABC");
  // History entries are ten characters wide and follow one another, so the second starts at offset
  // 10. The stored field is compared through PasswordMatchesField together with the user code, as
  // it does not hold the password readably.
  EXPECT_TRUE(PasswordMatchesField("HIST01", texts[3].substr(sec::kHistoryEntries, 10), "ABC"));
  EXPECT_TRUE(PasswordMatchesField("HIST02", texts[3].substr(sec::kHistoryEntries + 10, 10), "ABC"));
  EXPECT_TRUE(PasswordFieldIsBlank(texts[5].substr(sec::kCurrent, 10)));  // $9 has no password

  struct Case {
    const char* name;
    std::string user;
    std::vector<std::string> answers;
    tSignOnResult result;
    char level;
    std::string rights;
  };
  using R = tSignOnResult;
  // Each answer is one attempt, and three wrong ones end in WrongPassword. Former passwords such
  // as Oldpw1 and Hist01 are in the file but must not sign the user on. $9 has a blank password
  // field, and neither an empty answer nor a blank may match it.
  const Case cases[] = {
      {"right password", "ABC", {"Secret1"}, R::SignedOn, '5', "ABC DEF"},
      {"class not case-sensitive: any case", "abc", {"SECRET1"}, R::SignedOn, '5', "ABC DEF"},
      {"wrong then right", "ABC", {"Secret2", "secret1"}, R::SignedOn, '5', "ABC DEF"},
      {"wrong passwords refused", "ABC", {"Secret2", "Oldpw1", "Hist01"}, R::WrongPassword, 0, ""},
      {"case-sensitive class: same case", "GHI", {"MixEd7"}, R::SignedOn, '3', "CASE RIGHTS"},
      {"case-sensitive class: other case refused", "GHI", {"MIXED7", "mixed7", "Mixed7"}, R::WrongPassword, 0,
       ""},
      {"no password: never signed on", "$9", {"", " ", "x"}, R::WrongPassword, 0, ""},
      {"user not in the file", "XYZ", {}, R::UnknownUser, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = vttest::ReadFile(File());
    EXPECT_EQ(SignOn(c.user, c.answers), c.result);
    EXPECT_EQ(vttest::ReadFile(File()), before);  // tries=0: no lock-out, nothing written
    if (c.result == R::SignedOn) {
      // The level is kept as the character code of its digit, so '5' is compared as 53 and not as
      // 5.
      EXPECT_EQ(UserLevel, static_cast<uint8_t>(c.level));
      EXPECT_EQ(TrimBlanks(UserRights), c.rights);
    }
    for (const auto& pw : kAllPasswords) EXPECT_EQ(Count(UpperAscii(pw)), 0);
  }

  r = Tool({"list", File()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Settings left out of the description are listed with their defaults: CASE names no months,
  // history or minlen and shows 00, 0 and 0, while months=3 of STAFF prints as 03. Each piece is
  // looked for anywhere in the output, so their order is not checked.
  for (const char* line :
       {"#1 CLS STAFF level=5 letters=Y case=N months=03 history=4 minlen=6 tries=0 rights=\"ABC DEF\"",
        "#2 CLS CASE level=3 letters=  case=Y months=00 history=0 minlen=0 tries=0 rights=\"CASE RIGHTS\"",
        "#3 USR ABC class=STAFF password=set previous=set,set,blank",
        "#4 1PW ABC entries=2 version=\"T01a\"",
        "#5 USR GHI class=CASE password=set previous=blank,blank,blank",
        "expires=29990101",
        "#6 USR $9 class=STAFF password=blank"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Stands after the list command so that its output is searched too.
  ExpectNoClearPasswords(kAllPasswords);
}

TEST_F(SecAdminTest, ResetGivesANewPassword) {
  ASSERT_EQ(Create(kDescription).exitCode, 0);
  // Taken before the reset, which moves this field unchanged to the first previous password; the
  // check below compares the stored characters.
  std::string oldCurrent = StoredTexts()[2].substr(sec::kCurrent, 10);

  auto r = Reset("abc", "Fresh9", "expires=20991231");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("password of ABC reset"), std::string::npos) << r.out;
  auto texts = StoredTexts();
  // Written over the user's own records; history depth 4 keeps the history
  // records, so the missing "2PW" is added at the end.
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[2].substr(0, 6), "USRABC");
  // A reset shifts each password one place back. The previous ones were Oldpw1, Oldpw2 and blank;
  // they become Secret1, Oldpw1 and Oldpw2. The blank moves to the first history entry and pushes
  // Hist01 to the second.
  EXPECT_TRUE(PasswordFieldIsBlank(texts[3].substr(sec::kHistoryEntries, 10)));  // previous 3 was blank
  EXPECT_TRUE(PasswordMatchesField("HIST01", texts[3].substr(sec::kHistoryEntries + 10, 10), "ABC"));
  EXPECT_EQ(texts[6].substr(0, 6), "2PWABC");
  EXPECT_EQ(texts[2].substr(sec::kPrevious1, 10), oldCurrent);
  EXPECT_TRUE(PasswordMatchesField("OLDPW1", texts[2].substr(sec::kPrevious2, 10), "ABC"));
  EXPECT_EQ(texts[2].substr(sec::kExpiryDate, 8), "20991231");
  // The count is right-aligned in six characters, and one reset has been made.
  EXPECT_EQ(texts[2].substr(sec::kChangeCount, 6), "     1");

  // Typed in small letters on purpose: STAFF compares without case, so the stored Fresh9 still
  // matches.
  EXPECT_EQ(SignOn("ABC", {"fresh9"}), tSignOnResult::SignedOn);
  EXPECT_EQ(SignOn("ABC", {"Secret1", "Oldpw1", "x"}), tSignOnResult::WrongPassword);

  // A case-sensitive class keeps the case of the new password.
  r = Reset("GHI", "NeW4Case");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SignOn("GHI", {"NeW4Case"}), tSignOnResult::SignedOn);
  EXPECT_EQ(SignOn("GHI", {"NEW4CASE", "new4case", "MixEd7"}), tSignOnResult::WrongPassword);

  // A user without a password gets one.
  ASSERT_EQ(Reset("$9", "Dollar1").exitCode, 0);
  EXPECT_EQ(SignOn("$9", {"DOLLAR1"}), tSignOnResult::SignedOn);

  r = Tool({"list", File()});
  // The third previous password was listed as blank before the reset and is now set, because
  // Oldpw2 moved into it.
  EXPECT_NE(r.out.find("#3 USR ABC class=STAFF password=set previous=set,set,set"), std::string::npos) << r.out;
  std::vector<std::string> all = kAllPasswords;
  for (const char* pw : {"Fresh9", "NeW4Case", "Dollar1"}) all.push_back(pw);
  ExpectNoClearPasswords(all);
}

TEST_F(SecAdminTest, AnotherCipher) {
  vttest::WriteFile(dir_ / "users.txt", kDescription);
  // The cipher is given as hexadecimal digits of either case, so 1234abcd here, 1234ABCD in the
  // list call and 0x1234ABCD in the sign-on settings are the same number.
  auto r = Tool({"create", dir_ / "users.txt", File(), "--cipher", "1234abcd"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Tool({"list", File(), "--cipher", "1234ABCD"}).exitCode, 0);
  r = Tool({"list", File()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("is not a valid security file"), std::string::npos) << r.err;
  // The sign-on reads the file in this process and takes the cipher from its own settings, not
  // from the tool's option.
  SignOnSettings.Cipher = 0x1234ABCD;
  EXPECT_EQ(SignOn("ABC", {"SECRET1"}), tSignOnResult::SignedOn);
  // Has to be put back before the last check, which expects the file to be rejected as a whole
  // (NotValid) and not as a wrong password.
  SignOnSettings.Cipher = kDefaultSecurityCipher;
  // The default cipher cannot read the file.
  EXPECT_EQ(SignOn("ABC", {"SECRET1"}), tSignOnResult::NotValid);
}

// Every refusal: exit code, a message that says what is wrong, and the
// existing file left as it was.
TEST_F(SecAdminTest, Refusals) {
  // A good file must exist first: each row below compares against its bytes, and the reset rows
  // need user ABC in it.
  ASSERT_EQ(Create(kDescription).exitCode, 0);
  const std::string good = vttest::ReadFile(File());
  // The directory "nothere" is not created, so this path can be neither read nor written.
  const std::string missing = dir_ / "nothere/vte.vtx";
  struct Case {
    const char* name;
    // Some arguments are placeholders that the loop replaces. "D:" is followed by a description
    // line, "@missing.txt" is an absent description, "@missing" is a file in an absent directory
    // and "@file" is the good security file.
    std::vector<std::string> args;  // empty: reset of `user` with `password`
    std::string user, password, extra;
    // 1 stands for refused content or files, 2 for a wrong command line. The expiry date of a
    // reset is a command-line argument, so February 30 there gives 2, while a bad date in a
    // description gives 1.
    int exitCode;
    std::string message;
  };
  const std::string codeMessage = "1 to 3 letters, digits or $";
  const Case cases[] = {
      {"user code too long", {"create", "D:user ABCD class=STAFF password=Pass01"}, "", "", "", 1, codeMessage},
      {"user code with a bad character", {"create", "D:user A-B class=STAFF password=Pass01"}, "", "", "", 1,
       codeMessage},
      {"empty user code", {"create", "D:user \"\" class=STAFF password=Pass01"}, "", "", "", 1, codeMessage},
      {"user code with a blank inside", {"create", "D:user \"A B\" class=STAFF password=Pass01"}, "", "", "", 1,
       codeMessage},
      {"password longer than 10", {"create", "D:user ABC class=STAFF password=Longer12345"}, "", "", "", 1,
       "passwords have at most 10 characters"},
      {"bad class setting", {"create", "D:class STAFF level=55"}, "", "", "", 1, "line 2: bad class setting level=55"},
      {"not a date", {"create", "D:user ABC class=STAFF password=Pass01 expires=2024"}, "", "", "", 1,
       "expires needs yyyymmdd"},
      {"no such date", {"create", "D:user ABC class=STAFF password=Pass01 changed=20241340"}, "", "", "", 1,
       "changed needs yyyymmdd"},
      {"a word without =", {"create", "D:user ABC class=STAFF password Pass01"}, "", "", "", 1,
       "line 2: expected name=value as word 4"},
      {"unknown line", {"create", "D:group ABC"}, "", "", "", 1, "line 2: expected class or user"},
      {"missing description", {"create", "@missing.txt"}, "", "", "", 1, "cannot read"},
      {"list of a missing file", {"list", "@missing"}, "", "", "", 1, "cannot read " + missing},
      {"reset of a missing file", {"reset", "@missing", "ABC"}, "", "", "", 1, "cannot load " + missing},
      {"reset: user code too long", {}, "ABCD", "Pass01", "", 1, codeMessage},
      {"reset: user code with a bad character", {}, "A*", "Pass01", "", 1, codeMessage},
      {"reset: empty user code", {}, "", "Pass01", "", 1, codeMessage},
      {"reset: unknown user", {}, "XYZ", "Pass01", "", 1, "no user XYZ"},
      {"reset: empty password", {}, "ABC", "", "", 1, "the password needs 1 to 10 characters"},
      {"reset: password too long", {}, "ABC", "Longer12345", "", 1, "the password needs 1 to 10 characters"},
      {"reset: no such expiry date", {}, "ABC", "Pass01", "expires=20240230", 2, "usage:"},
      {"cipher not hexadecimal", {"list", "@file", "--cipher", "12G4"}, "", "", "", 2, "hexadecimal"},
      {"cipher with a sign", {"list", "@file", "--cipher", "-1"}, "", "", "", 2, "hexadecimal"},
      {"cipher with a prefix", {"list", "@file", "--cipher", "0x12"}, "", "", "", 2, "hexadecimal"},
      {"no command", {}, "", "", "", 2, "usage:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vttest::RunResult r;
    // Three kinds of row have no args. The one with exit code 2 and no user runs the tool without
    // a command. An empty user with exit code 1 is a reset of an empty code, and user ABC with
    // exit code 2 is the reset with the bad date.
    if (c.args.empty() && c.exitCode == 2 && c.user.empty()) {
      r = Tool({});
    } else if (c.args.empty()) {
      r = Reset(c.user, c.password, c.extra);
    } else {
      std::vector<std::string> args;
      for (const auto& a : c.args) {
        if (a.rfind("D:", 0) == 0) {
          // The class line comes first so that user lines can refer to STAFF. It also makes the
          // tested line number 2, which the expected messages name.
          vttest::WriteFile(dir_ / "users.txt", "class STAFF level=5\n" + a.substr(2) + "\n");
          args.push_back(dir_ / "users.txt");
          if (c.args[0] == "create") args.push_back(File());
        } else if (a == "@missing.txt") {
          // The output file is still passed, so the refusal is about the unreadable description
          // and not about a missing argument.
          args.push_back(dir_ / "missing.txt");
          args.push_back(File());
        } else if (a == "@missing") {
          args.push_back(missing);
        } else if (a == "@file") {
          args.push_back(File());
        } else {
          args.push_back(a);
        }
      }
      r = Tool(args);
    }
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Checked after each row, so a row that damaged the file is reported under its own name and
    // not under a later one.
    EXPECT_EQ(vttest::ReadFile(File()), good);
    EXPECT_FALSE(vttest::Exists(missing));
  }
  // A file that cannot be made: refused, nothing left behind.
  vttest::WriteFile(dir_ / "users.txt", "class STAFF level=5\n");
  // The description is valid this time, which leaves the absent directory as the reason for the
  // refusal.
  auto r = Tool({"create", dir_ / "users.txt", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot create " + missing), std::string::npos) << r.err;
  EXPECT_FALSE(vttest::Exists(missing + ".new"));
  // These are the passwords of the refused rows: an error message must not repeat the value it
  // complains about.
  ExpectNoClearPasswords({"Pass01", "Longer12345"});
  // The untouched file still signs ABC on with the old password only.
  EXPECT_EQ(SignOn("ABC", {"SECRET1"}), tSignOnResult::SignedOn);
  // Had one of the refused resets or creates gone through, Pass01 would sign ABC on here.
  EXPECT_EQ(SignOn("ABC", {"PASS01", "PASS01", "PASS01"}), tSignOnResult::WrongPassword);
}

// A link planted under the security file's name (to a file outside, or to
// the tool's own description) is refused and never followed: what it points
// at is unchanged, and nothing is left beside the name.
TEST_F(SecAdminTest, ALinkUnderTheFileNameIsNeverFollowed) {
  // Written directly because Create would delete it, and it has to last for both rounds as
  // description and as link target.
  vttest::WriteFile(dir_ / "users.txt", kDescription);
  vttest::WriteFile(dir_ / "outside.dat", "not a security file");
  // Counts the directory's entries, so a leftover temporary file is noticed whatever its name is.
  const auto entries = [&] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) ++n;
    return n;
  };
  // Counted before a link exists; each round removes its link before counting again.
  const size_t before = entries();
  for (const std::string& target : {dir_ / "outside.dat", dir_ / "users.txt"}) {
    SCOPED_TRACE(target);
    const std::string bytes = vttest::ReadFile(target);
    std::filesystem::create_symlink(target, File());
    const auto r = Tool({"create", dir_ / "users.txt", File()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
    EXPECT_EQ(vttest::ReadFile(target), bytes);
    // The name must still be a link: putting a regular file in its place would leave the target
    // unchanged as well, but would not be a refusal.
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    std::filesystem::remove(File());
    EXPECT_EQ(entries(), before) << "nothing is left beside the name";
  }
}

TEST_F(SecAdminTest, CommentsAndQuotes) {
  // Inside quotes "#" belongs to the value; after a blank outside them it starts a comment. Both
  // lines hold both kinds, so cutting at the first "#" or at none would fail.
  auto r = Create(
      "class STAFF level=5 rights=\"A # B\" # rights keep their hash\n"
      "user ABC class=STAFF password=\"Pw#1\"   # a quoted password keeps it too\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto texts = StoredTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(TrimBlanks(texts[0].substr(sec::kRights, sec::kRightsWidth)), "A # B");
  // Signing on with the full text shows that the password was not cut to "Pw" at its hash.
  EXPECT_EQ(SignOn("ABC", {"pw#1"}), tSignOnResult::SignedOn);
  ExpectNoClearPasswords({"Pw#1"});
}

// A "#" inside an unquoted value would cut it at the comment: the line is
// refused with a message and no file is written.
TEST_F(SecAdminTest, AnUnquotedValueHoldingAHashIsRefused) {
  // The hash stands in a password, directly after a class name and in a user code. "STAFF#
  // comment" is refused as well, because no blank comes before the hash.
  for (const char* line : {"user ABC class=STAFF password=ab#cd\n", "user ABC class=STAFF# comment\n",
                           "user ABC#D class=STAFF password=abcd\n"}) {
    auto r = Create(std::string("class STAFF level=5\n") + line);
    EXPECT_NE(r.exitCode, 0) << line;
    EXPECT_NE(r.err.find("line 2: a value holds \"#\""), std::string::npos) << line << r.err;
    EXPECT_FALSE(vttest::Exists(File())) << line;
    // "ab" is what would remain of the password if it were cut at the hash. As capitals are
    // searched too, the tool's output here may not contain "AB" either, which rules out naming
    // user ABC.
    ExpectNoClearPasswords({"ab#cd", "ab"});
  }
  // A comment after a blank is still a comment.
  auto r = Create("class STAFF level=5 # staff\nuser ABC class=STAFF password=abcd #the first user\n");
  // The blank before the hash decides; none is needed after it, as "#the first user" shows.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SignOn("ABC", {"abcd"}), tSignOnResult::SignedOn);
}

}  // namespace
