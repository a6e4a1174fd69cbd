// Reader targets of the sign-on files: the security file "vte.vtx" and the
// simple sign-on file "SE.vtx".
#pragma once
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/login.h"
#include "core/security.h"
#include "core/signon.h"
#include "fuzz/fuzz_support.h"

namespace vtfuzz {

// The security file: located, loaded and decoded; every user's class rules
// read (and a new password checked against the first user's); records
// searched by kind and key. One input in eight also goes through the whole sign-on of its
// first user (one password answer, then Cancel; the one-way digest is slow).
inline int FuzzSecurity(const uint8_t* data, size_t size) {
  Prepare();
  WriteInput(kSecurityFileName, data, size);
  RunGuarded([&] {
    SecurityFile.Clear();
    if (!LocateSecurityFile() || !LoadSecurityFile()) return;
    std::vector<std::string> codes = {"FUZ", "***", "JQV"};
    for (size_t i = 0; i < SecurityFile.Users.size() && i < 8; ++i) {
      tSecurityUser& user = SecurityFile.Users[i];
      codes.push_back(user.Code());
      (void)SecurityFile.FindClassRecord(user.ClassKey());
      LoadClassRules(user.ClassText);
      (void)NewPasswordPrompt(tPasswordProblems{true, true, true, true, true});
    }
    // A new password is compared with the user's earlier ones as digests:
    // for the first user only.
    if (!SecurityFile.Users.empty()) (void)CheckNewPassword("NEWPASS1", SecurityFile.Users.front());
    for (const std::string& code : codes) {
      (void)SecurityFile.FindUser(code);
      (void)SecurityFile.FindSecurityRecord(tSecurityKind::User, code);
      (void)SecurityFile.FindSecurityRecord(tSecurityKind::History1, code);
      (void)SecurityFile.FindSecurityRecord(tSecurityKind::History2, code);
    }
    for (const auto& c : SecurityFile.Classes)
      (void)SecurityFile.FindSecurityRecord(tSecurityKind::Class, c.Field(sec::kClassKey, 5));
    if (size % 8 == 0 && !SecurityFile.Users.empty()) {
      UserCode = SecurityFile.Users.front().Code();
      PasswordAnswers = {"SECRET1"};
      (void)LoginUser();
    }
  }, [] { SecurityFile.Clear(); });
  return 0;
}

// SE.vtx: the lines of several users checked with a typed password (the
// right one for the first line's user, when it has one, then a wrong one).
inline int FuzzSEFile(const uint8_t* data, size_t size) {
  Prepare();
  WriteInput(kSEFileName, data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> users = {"FUZ", "***", "JQV"};
  for (size_t at = 0; at < text.size() && users.size() < 8;) {
    users.push_back(text.substr(at, 3));
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  for (const std::string& user : users) {
    RunGuarded([&] {
      UserCode = user;
      PasswordAnswers = {text.size() > 13 ? text.substr(3, 10) : "SECRET", "WRONG"};
      (void)CheckSEFile();
    });
  }
  RunGuarded([&] {
    InputAnswers = {users.back()};
    PasswordAnswers = {"SECRET"};
    AskInitials();
  });
  return 0;
}

inline const tTarget kSignOnTargets[] = {
    {"security", FuzzSecurity},
    {"sefile", FuzzSEFile},
};

}  // namespace vtfuzz
