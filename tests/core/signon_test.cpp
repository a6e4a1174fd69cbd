// The simple sign-on against SE.vtx, answered by the scripted questions.
#include <gtest/gtest.h>

#include "core/runlog.h"
#include "core/signon.h"
#include "signon_fixture.h"

namespace {

using vttest::SignOnTest;

// SE.vtx lines: initials (3), password (10), level (3), rights (30).
std::string SELine(const std::string& initials, const std::string& password, const std::string& level,
                   const std::string& rights) {
  // resize both fills and cuts, so a full line is 3 + 10 + 3 + 30 = 46 characters whatever is
  // passed; level "9" becomes "9" and two blanks.
  auto pad = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  return pad(initials, 3) + pad(password, 10) + pad(level, 3) + pad(rights, 30);
}

std::string SEFile(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// One sign-on: the lines of SE.vtx, the user code set beforehand, the scripted passwords and what
// must come out. prompts counts the password boxes, and level is the character whose code
// UserLevel must hold.
struct SECase {
  const char* name;
  std::vector<std::string> lines;
  std::string user;
  std::vector<std::string> answers;
  bool ok;
  int prompts;
  char level;
  std::string rights;
};

// Runs CheckSEFile on one file per case. Level and rights are expected even where the sign-on
// fails, since they come from the line that was found and not from the right password.
TEST_F(SignOnTest, SimpleSignOnTable) {
  const std::string program = "jqvACCESS list";
  const std::string deflt = SELine("***", "DefPw", "9", "DEFAULT RIGHTS");
  const std::string abc = SELine("abc", "Secret", "5", "ABC RIGHTS");
  const std::string blank = SELine("BLK", "", "1", "BLANK");
  const SECase cases[] = {
      {"own line, typed in small letters", {program, deflt, abc, blank}, "ABC", {"secret"}, true, 1, '5', "ABC RIGHTS"},
      {"wrong three times", {program, deflt, abc}, "ABC", {"a", "DEFPW", "c"}, false, 3, '5', "ABC RIGHTS"},
      {"cancel stops", {abc}, "ABC", {"<Cancel>", "SECRET"}, false, 1, '5', "ABC RIGHTS"},
      {"unknown user takes the default entry", {deflt, blank, abc}, "XYZ", {"x", "defpw"}, true, 2, '9',
       "DEFAULT RIGHTS"},
      {"unknown user without a default line", {abc, SELine("DEF", "PW", "2", "R")}, "XYZ", {"PW", "SECRET", "x"},
       false, 3, '2', "R"},
      {"blank password: never, not even asked", {program, blank, abc}, "BLK", {"", ""}, false, 0, '1', "BLANK"},
      {"program-line code is no user", {deflt, program, abc}, "JQV", {"DEFPW"}, false, 0, '9', "DEFAULT RIGHTS"},
      {"short line ends its fields", {"ABCpw"}, "ABC", {"PW"}, true, 1, ' ', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // File and script are written anew for each case, so no answers or boxes carry over from the
    // case before.
    vttest::WriteFile(dir_ / "SE.vtx", SEFile(c.lines));
    Answers(c.answers);
    UserCode = c.user;
    UserLevel = 0;
    EXPECT_EQ(CheckSEFile(), c.ok);
    EXPECT_EQ(Count("PasswordBox|Enter Password|"), c.prompts);
    EXPECT_EQ(UserLevel, static_cast<uint8_t>(c.level));
    // Compares just the leading part, because the rights in the file are padded with blanks; an
    // empty expectation matches whatever is there.
    EXPECT_EQ(UserRights.substr(0, c.rights.size()), c.rights);
    // Leaving out the first letter catches both "secret" as typed and "Secret" as stored in the
    // file.
    EXPECT_EQ(Count("ecret"), 0);
  }
}

TEST_F(SignOnTest, LinesAfterTheUsersLineAreNotRead) {
  // SetUp does not clear the access list, so it is emptied here to show that the later JQV line
  // was not read.
  SEAccessList.clear();
  vttest::WriteFile(dir_ / "SE.vtx", SEFile({SELine("ABC", "PW", "5", "R"), "JQVlate access list",
                                             SELine("***", "OTHER", "9", "D")}));
  // "OTHER" is the password of the default line behind the user's own. It must count as a wrong
  // answer, which is why two boxes are expected.
  Answers({"OTHER", "PW"});
  UserCode = "ABC";
  EXPECT_TRUE(CheckSEFile());
  EXPECT_EQ(Count("PasswordBox"), 2);
  EXPECT_TRUE(SEAccessList.empty());
  // The program line before it is read, upper-cased.
  vttest::WriteFile(dir_ / "SE.vtx", SEFile({"jqvlate access list", SELine("ABC", "PW", "5", "R")}));
  Answers({"PW"});
  EXPECT_TRUE(CheckSEFile());
  EXPECT_EQ(SEAccessList, "LATE ACCESS LIST");
  // Another program-line code when a catch-all code is configured.
  SignOnSettings.CatchAllUser = "MO$";
  // With MO$ as the catch-all code, the line starting with MO$ gives the access list, and JQV
  // becomes an ordinary user who can sign on with a password.
  vttest::WriteFile(dir_ / "SE.vtx", SEFile({"MO$list", SELine("JQV", "PW", "5", "R")}));
  Answers({"PW"});
  UserCode = "JQV";
  EXPECT_TRUE(CheckSEFile());
  EXPECT_EQ(SEAccessList, "LIST");
}

TEST_F(SignOnTest, MissingFileFinishesTheRunLog) {
  Answers({});
  UserCode = "ABC";
  EXPECT_FALSE(CheckSEFile());
  // The log is read straight after the failed check, so the message must already be in the file by
  // then.
  std::string log = vttest::ReadFile(LogFileName(""));
  EXPECT_NE(log.find("cannot find : " + SysDir + "SE.vtx ignoring the security file"), std::string::npos) << log;
  EXPECT_EQ(Count("PasswordBox"), 0);
}

}  // namespace
