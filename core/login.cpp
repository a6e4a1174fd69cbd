/*
 * Signs a user on against the security file and keeps the user's password history and dates up to
 * date. Login reads the settings, asks the user code and runs LoginUser, which finds the user and
 * the class and then calls CheckPassword for each try. An expired password or a lock-out leads to
 * UpdateUserRecord, which shifts the stored passwords, sets the dates and writes the records.
 * PasswordRules is shared state that LoadClassRules must fill from the user's class before the
 * checks, prompts and dates that read it. The user and history records are changed in memory first
 * and written afterwards.
 */
#include "core/login.h"

#include <cstdlib>

#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "core/globals.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "platform/halt.h"
#include "platform/ui.h"

uint8_t PasswordCancelled = 0;
tPasswordRules PasswordRules;
int LastSecurityError = 0;

namespace {

bool g_lockOut = false;  // set when the class limits the tries; cleared by a correct password

// Anything but a digit counts as 0, so a blank in the class record switches the matching numeric
// rule off.
uint8_t Digit(char c) { return (c >= '0' && c <= '9') ? static_cast<uint8_t>(c - '0') : 0; }

// The number in a text field (blanks around it); 0 when it holds none.
int64_t FieldNumber(const std::string& field) {
  std::string t = TrimBlanks(field);
  if (t.empty()) return 0;
  // One other character, such as a sign or an inner blank, makes the whole field count as 0.
  for (char c : t)
    if (c < '0' || c > '9') return 0;
  return std::strtoll(t.c_str(), nullptr, 10);
}

// Prefers the class record of the loaded file and falls back to the class text held with the user,
// so a missing class does not stop the callers here.
std::string ClassOf(const tSecurityUser& user) {
  std::string c = SecurityFile.FindClassRecord(user.ClassKey());
  return c.empty() ? user.ClassText : c;
}

tSecurityNode BlankHistory(tSecurityKind kind, const std::string& userCode) {
  tSecurityNode n;
  n.Text = std::string(SecurityKindText(kind)) + PadRight(userCode, 3);
  n.Text.resize(kSecurityTextLength, ' ');
  // Number 0 marks a record the file does not hold yet; WriteNode puts in the number it was
  // written under.
  n.RecordNumber = 0;
  return n;
}

// The password fields of the history records as far as the depth reaches.
std::vector<std::string> HistoryFields(const tSecurityUser& user, int depth) {
  std::vector<std::string> out;
  const size_t offsets[] = {sec::kCurrent, sec::kPrevious1, sec::kPrevious2, sec::kPrevious3};
  // The newest four come from the user record: depth 1 gives the current password only, depth 3
  // adds previous 1 and 2.
  for (int i = 0; i < 4 && i < depth; ++i) out.push_back(user.Record.Field(offsets[i], kPasswordWidth));
  if (depth > 4 && SecurityFile.ExtendedHistory) {
    int n = 4;
    for (int h = 0; h < 2; ++h) {
      int index = h == 0 ? user.History1 : user.History2;
      const auto& list = h == 0 ? SecurityFile.History1 : SecurityFile.History2;
      // The count n advances even over entries that are skipped, so each history record keeps its
      // places: 4 to 12 for the first, 13 to 21 for the second. Depth 20 thus takes nine entries
      // from the first and seven from the second, and still those seven when the first is missing.
      for (int e = 0; e < 9; ++e, ++n) {
        if (n >= depth || index < 0 || index >= static_cast<int>(list.size())) continue;
        out.push_back(list[static_cast<size_t>(index)].Field(sec::kHistoryEntries + 10 * e, kPasswordWidth));
      }
    }
  }
  return out;
}

bool WriteNode(tSecurityNode& node, uint16_t number) {
  uint16_t written = 0;
  if (!SecurityFile.WriteSecurityRecord(number, node.Text, written, LastSecurityError)) return false;
  // Keeps the number the record was written under, so that a later write of the node goes to the
  // same record.
  node.RecordNumber = written;
  return true;
}

}  // namespace

void LoadClassRules(const std::string& classText) {
  std::string c = classText;
  c.resize(kSecurityTextLength, ' ');
  // Starts from the defaults so that nothing of a previously loaded class remains.
  PasswordRules = tPasswordRules{};
  PasswordRules.LettersAndDigits = c[sec::kLettersAndDigits] == 'Y';
  PasswordRules.CaseSensitive = c[sec::kCaseSensitive] == 'Y';
  // Two characters, tens first: "06" and " 6" both give 6, while "6 " gives 60 because the blank
  // counts as 0.
  PasswordRules.MonthsValid = static_cast<uint8_t>(Digit(c[sec::kMonthsValid]) * 10 + Digit(c[sec::kMonthsValid + 1]));
  char depth = c[sec::kHistoryDepth];
  // T and W are picked out before the base-62 value and stand for 10 and 20.
  PasswordRules.HistoryDepth = depth == 'T' ? 10 : depth == 'W' ? 20 : Base62Value(depth);
  PasswordRules.MinimumLength = Digit(c[sec::kMinimumLength]);
  PasswordRules.UnusedDigits =
      static_cast<uint8_t>(Digit(c[sec::kUnusedDigits]) * 10 + Digit(c[sec::kUnusedDigits + 1]));
  uint8_t tries = Digit(c[sec::kTries]);
  PasswordRules.LockOut = tries != 0;
  // Without a digit, or with 0, there are three tries and no lock-out; a 5 gives five tries and
  // locks the user out after them.
  PasswordRules.Tries = tries == 0 ? 3 : tries;
}

bool AskPassword(std::string& typed) {
  typed.clear();
  if (!platform::ui().PasswordBox("Enter Password", "", typed)) {
    PasswordCancelled = 1;
    typed.clear();
    return false;
  }
  return true;
}

bool CheckPassword(const std::string& entered, tSecurityUser& user, tSignOnResult& result) {
  // Set first, so that the early return below leaves a meaningful result.
  result = tSignOnResult::WrongPassword;
  LoadClassRules(ClassOf(user));
  std::string typed = PadRight(entered, static_cast<int>(kPasswordWidth));
  if (!PasswordRules.CaseSensitive) typed = UpperAscii(typed);
  if (!PasswordMatchesField(typed, user.Record.Field(sec::kCurrent, kPasswordWidth), user.Code())) return false;
  g_lockOut = false;
  result = tSignOnResult::SignedOn;
  // Both dates are eight-character texts with the year first, so comparing texts compares dates;
  // the expiry day itself still counts as valid. The function returns true even when the change is
  // cancelled or not written, and the caller must look at result.
  if (TodayYMD() > user.Record.Field(sec::kExpiryDate, 8)) result = UpdateUserRecord(user, false);
  return true;
}

std::string NewPasswordPrompt(const tPasswordProblems& broken) {
  std::string p = "Enter NEW Password: ";
  if (PasswordRules.LettersAndDigits) p += "must contain both Letters and Numerals; ";
  if (PasswordRules.MinimumLength > 0)
    p += "between " + std::to_string(PasswordRules.MinimumLength) + " and 10 Characters";
  if (broken.Length) p += " WATCH THE LENGTH! ";
  if (broken.Reuse) p += " MATCHES PRIOR PASSWORD! ";
  if (broken.Letter) p += " NEED AT LEAST ONE LETTER! ";
  if (broken.Digit) p += " NEED AT LEAST ONE DIGIT! ";
  if (broken.Character) p += " INVALID CHARACTER! ";
  return p;
}

tPasswordProblems CheckNewPassword(const std::string& candidate, const tSecurityUser& user) {
  tPasswordProblems b;
  // An empty password would be stored as no password at all and lock the
  // user out, so it breaks the length rule whatever the minimum.
  b.Length = candidate.empty() || candidate.size() < PasswordRules.MinimumLength || candidate.size() > kPasswordWidth;
  // Prior passwords are compared only for a candidate of acceptable length, so the prompt does not
  // report length and reuse together.
  if (!b.Length) {
    for (const auto& field : HistoryFields(user, PasswordRules.HistoryDepth))
      if (PasswordMatchesField(candidate, field, user.Code())) b.Reuse = true;
  }
  if (PasswordRules.LettersAndDigits) {
    bool letter = false, digit = false;
    for (char c : candidate) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = true;
      if (c >= '0' && c <= '9') digit = true;
    }
    b.Letter = !letter;
    b.Digit = !digit;
  }
  // The ranges are '!' to '/', ':' to '@' and '[' to the backquote; a blank inside the password is
  // not in them.
  for (unsigned char c : candidate)
    if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96)) b.Character = true;
  return b;
}

bool ChangePassword(tSecurityUser& user) {
  LoadClassRules(ClassOf(user));
  tPasswordProblems broken;
  for (;;) {
    std::string answer;
    if (!platform::ui().PasswordBox("New Password", NewPasswordPrompt(broken), answer)) return false;
    std::string candidate = TrimBlanks(answer);
    // Must match the folding in CheckPassword: a password stored in small letters could never be
    // matched again by input turned into capitals.
    if (!PasswordRules.CaseSensitive) candidate = UpperAscii(candidate);
    broken = CheckNewPassword(candidate, user);
    if (!broken.Any()) {
      // The record is touched only here, so Cancel at the prompt leaves it as it was.
      ShiftPasswords(user, MakePasswordField(candidate, user.Code()));
      return true;
    }
  }
}

// Moves every password one place down, working from the oldest to the newest so that each field is
// copied on before it is overwritten. With extended history the chain is current, previous 1 to 3,
// nine entries of the first history record and nine of the second, 22 in all; the last one drops
// out.
void ShiftPasswords(tSecurityUser& user, const std::string& newField) {
  tSecurityNode& r = user.Record;
  if (SecurityFile.ExtendedHistory) {
    if (user.History1 < 0) {
      SecurityFile.History1.push_back(BlankHistory(tSecurityKind::History1, user.Code()));
      user.History1 = static_cast<int>(SecurityFile.History1.size() - 1);
    }
    if (user.History2 < 0) {
      SecurityFile.History2.push_back(BlankHistory(tSecurityKind::History2, user.Code()));
      user.History2 = static_cast<int>(SecurityFile.History2.size() - 1);
    }
    // These references are taken only after both lists have grown, since push_back can move the
    // elements they point to.
    tSecurityNode& h1 = SecurityFile.History1[static_cast<size_t>(user.History1)];
    tSecurityNode& h2 = SecurityFile.History2[static_cast<size_t>(user.History2)];
    auto entry = [](size_t e) { return sec::kHistoryEntries + 10 * e; };
    for (size_t e = 8; e > 0; --e) h2.SetField(entry(e), kPasswordWidth, h2.Field(entry(e - 1), kPasswordWidth));
    // The oldest entry of the first record passes to the second; this must happen before the first
    // record is shifted.
    h2.SetField(entry(0), kPasswordWidth, h1.Field(entry(8), kPasswordWidth));
    for (size_t e = 8; e > 0; --e) h1.SetField(entry(e), kPasswordWidth, h1.Field(entry(e - 1), kPasswordWidth));
    h1.SetField(entry(0), kPasswordWidth, r.Field(sec::kPrevious3, kPasswordWidth));
  }
  r.SetField(sec::kPrevious3, kPasswordWidth, r.Field(sec::kPrevious2, kPasswordWidth));
  r.SetField(sec::kPrevious2, kPasswordWidth, r.Field(sec::kPrevious1, kPasswordWidth));
  r.SetField(sec::kPrevious1, kPasswordWidth, r.Field(sec::kCurrent, kPasswordWidth));
  r.SetField(sec::kCurrent, kPasswordWidth, newField);
}

void SetPasswordDates(tSecurityUser& user) {
  tSecurityNode& r = user.Record;
  std::string today = TodayYMD();
  r.SetField(sec::kChangeDate, 8, today);
  r.SetField(sec::kUpdateDate, 8, today);
  int64_t count = FieldNumber(r.Field(sec::kChangeCount, 6)) + 1;
  // The field has six places, so the counter starts again at 0 after 999999. A field that holds no
  // number counts as 0 and becomes 1.
  if (count > 999999) count = 0;
  r.SetField(sec::kChangeCount, 6, FormatPictureText("BBBBBB", static_cast<double>(count)));
  if (PasswordRules.MonthsValid == 0) {
    r.SetField(sec::kExpiryDate, 8, sec::kNoExpiry);
  } else {
    // Counted from today by the class's months, so PasswordRules must belong to this user's class.
    int32_t expiry = AddMonths(std::atoi(today.c_str()), static_cast<int16_t>(PasswordRules.MonthsValid));
    r.SetField(sec::kExpiryDate, 8, FormatPictureText("BBBBBBBB", expiry));
  }
  r.SetField(sec::kProgramCode, 8, PadRight(ProgramInfo.ProgramCode, 8));
  r.SetField(sec::kVersion, 4, VersionWithoutDot(ProgramInfo.Version));
}

tSignOnResult UpdateUserRecord(tSecurityUser& user, bool lockOut) {
  LoadClassRules(ClassOf(user));
  if (!lockOut) {
    // Cancel returns before the dates are set and before anything is written.
    if (!ChangePassword(user)) return tSignOnResult::Cancelled;
    SetPasswordDates(user);
  } else {
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, SignOnBoxCaption(), "LOGIN Failed");
    // Nine random letters and a blank fill the ten-character password width. Shifting keeps the
    // replaced password as previous 1, so the reuse rule still finds it when the class's depth is
    // 2 or more.
    ShiftPasswords(user, MakePasswordField(RandomCapitals(9) + " ", user.Code()));
    SetPasswordDates(user);
    // Must follow SetPasswordDates, which has just written the normal expiry date over the same
    // field.
    int32_t expired = AddMonths(std::atoi(TodayYMD().c_str()), -1);
    user.Record.SetField(sec::kExpiryDate, 8, FormatPictureText("BBBBBBBB", expired));
  }
  return WriteUserRecord(user);
}

tSignOnResult WriteUserRecord(tSecurityUser& user) {
  // Characters 93-99 are not kept.
  user.Record.SetField(sec::kUserEnd, kSecurityTextLength - sec::kUserEnd, "");
  // The number is looked up again by user code, and the one held in memory serves only when the
  // file has no such record.
  uint16_t number = SecurityFile.FindSecurityRecord(tSecurityKind::User, user.Code());
  if (number == 0) number = user.Record.RecordNumber;
  if (!WriteNode(user.Record, number)) return tSignOnResult::WriteFailed;
  if (SecurityFile.ExtendedHistory) {
    std::string version = VersionWithoutDot(ProgramInfo.Version);
    for (int h = 0; h < 2; ++h) {
      int index = h == 0 ? user.History1 : user.History2;
      auto& list = h == 0 ? SecurityFile.History1 : SecurityFile.History2;
      // A negative index means the user has no such history record, so there is nothing to write.
      if (index < 0) continue;
      tSecurityNode& node = list[static_cast<size_t>(index)];
      node.SetField(sec::kHistoryVersion, 4, version);
      if (!WriteNode(node, node.RecordNumber)) return tSignOnResult::WriteFailed;
    }
  }
  return tSignOnResult::SignedOn;
}

tSignOnResult LoginUser() {
  if (!LocateSecurityFile()) return tSignOnResult::NoSecurityFile;
  if (!LoadSecurityFile()) return tSignOnResult::NotValid;
  std::string code = UpperAscii(PadRight(UserCode, 3));
  // The user's own record first; the catch-all record only when configured.
  tSecurityUser* user = SecurityFile.FindUser(code);
  const std::string& catchAll = SignOnSettings.CatchAllUser;
  if (!user && !catchAll.empty()) user = SecurityFile.FindUser(catchAll);
  if (!user) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnCancel, SignOnBoxCaption(),
                              "The UserID you entered is not Valid");
    return tSignOnResult::UnknownUser;
  }
  std::string classText = SecurityFile.FindClassRecord(user->ClassKey());
  // Stricter than ClassOf: without a class record in the file the sign-on ends here, since level
  // and rights are taken from it.
  if (classText.empty()) return tSignOnResult::NoClass;
  LoadClassRules(classText);
  // Armed before the first try; CheckPassword clears it on a match.
  g_lockOut = PasswordRules.LockOut;
  int tries = PasswordRules.Tries;
  bool ok = false;
  bool cancelled = false;
  if (!catchAll.empty() && UpperAscii(user->Code()) == catchAll) {
    ok = true;
  } else {
    for (int i = 0; i < tries && !ok; ++i) {
      std::string typed;
      if (!AskPassword(typed)) {
        cancelled = true;
        break;
      }
      tSignOnResult r;
      if (CheckPassword(typed, *user, r)) {
        // The password was right but the change it required was cancelled or could not be written,
        // so the sign-on ends with that result and uses no further try.
        if (r != tSignOnResult::SignedOn) return r;
        ok = true;
      }
    }
  }
  if (ok) {
    classText = SecurityFile.FindClassRecord(user->ClassKey());
    // Padded to the full length so that the fixed offsets below exist even in a short record.
    classText.resize(kSecurityTextLength, ' ');
    // The level is the character's code, not the value of a digit.
    UserLevel = static_cast<uint8_t>(classText[sec::kLevel]);
    UserRights = classText.substr(sec::kRights, sec::kRightsWidth);
    return tSignOnResult::SignedOn;
  }
  // Tested before the lock-out, so a cancelled sign-on leaves the stored password alone.
  if (cancelled) return tSignOnResult::Cancelled;
  if (g_lockOut) {
    tSignOnResult r = UpdateUserRecord(*user, true);
    // A failed write is passed on so that Login can report it; otherwise the user counts as locked
    // out.
    return r == tSignOnResult::WriteFailed ? r : tSignOnResult::LockedOut;
  }
  return tSignOnResult::WrongPassword;
}

void AskUserCode(const std::string& offered) {
  std::string answer;
  for (;;) {
    // Each round starts from the offered code again, not from the blank answer.
    answer = offered;
    if (!platform::ui().InputBox("User Code", "Enter your initials", answer))
      platform::Halt(platform::kExitSignOnRefused);
    if (!TrimBlanks(answer).empty()) break;
  }
  // Always three characters: "ab" becomes "AB " and "abcd" becomes "ABC".
  const std::string code = UpperAscii(PadRight(answer.substr(0, 3), 3));
  if (!IsValidUserCode(code)) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnCancel, SignOnBoxCaption(),
                              "The UserID you entered is not Valid");
    platform::Halt(platform::kExitSignOnRefused);
  }
  UserCode = code;
  ProgramInfo.UserCode = code;
}

void Login() {
  std::string problem;
  if (!ReadSignOnSettings(&problem)) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, SignOnBoxCaption(), problem);
    platform::Halt(platform::kExitFatal);
  }
  // Needs the settings read above, because the offered code comes from them.
  AskUserCode(TrimBlanks(SignOnSettings.CatchAllUser));
  tSignOnResult r = LoginUser();
  if (r == tSignOnResult::SignedOn) return;
  if (r == tSignOnResult::WriteFailed) ReportSecurityWriteFailure(LastSecurityError);
  platform::Halt(platform::kExitSignOnRefused);
}
