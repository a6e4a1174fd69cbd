/*
 * Signs the user on against the SE file. AskInitials reads the settings, asks for the user code
 * and calls CheckSEFile, which looks up the line, asks for the password and sets UserLevel and
 * UserRights. The settings come first because ProgramLineCode, used in the search, depends on
 * them.
 */
#include "core/signon.h"

#include "core/globals.h"
#include "core/login.h"
#include "core/runlog.h"
#include "core/security.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

std::string SEAccessList;
void (*SignOnSplashHook)(bool show) = nullptr;

namespace {

std::string Part(const std::string& line, size_t at, size_t width) {
  // substr throws when the start lies past the end, so fields missing from a short line come back
  // empty.
  return at < line.size() ? line.substr(at, width) : std::string();
}

}  // namespace

bool CheckSEFile() {
  std::string name = SysDir + kSEFileName;
  std::string path = platform::FindExisting(name);
  if (!platform::FileExists(path)) {
    Log.Finish("cannot find : " + name + " ignoring the security file");
    return false;
  }
  platform::tFileReader in;
  if (!in.Open(path).Ok()) {
    Log.Finish("cannot find : " + name + " ignoring the security file");
    return false;
  }
  TraceFile(in.File().Handle(), path);
  const std::string user = UpperAscii(PadRight(UserCode, 3));
  const std::string marker = UpperAscii(ProgramLineCode());
  tSEEntry entry, fallback;
  bool haveDefault = false;
  bool programLine = false;  // the entry is the program line
  std::string line;
  // Reading stops at the user's own line, so the program line fills SEAccessList only when it
  // stands above it.
  while (entry.Initials != user && in.ReadLine(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    entry.Initials = PadRight(Part(line, 0, 3), 3);
    programLine = UpperAscii(entry.Initials) == marker;
    if (programLine) {
      SEAccessList = UpperAscii(Part(line, 3, 63));
    } else {
      entry.Password = Part(line, 3, 10);
      entry.Level = Part(line, 13, 3);
      entry.Rights = Part(line, 16, 30);
      if (entry.Initials == "***") {
        fallback = entry;
        haveDefault = true;
      }
    }
    entry.Initials = UpperAscii(entry.Initials);
  }
  in.Close();
  // A blank password sets ok merely to skip the prompt; the test of `asked` after the loop clears
  // it again.
  bool ok = TrimBlanks(entry.Password).empty();
  entry.Password = UpperAscii(entry.Password);
  bool asked = false;
  // The program-line code is never a user of its own.
  bool refuse = programLine && entry.Initials == user;
  for (int i = 0; i < 3 && !ok && !refuse; ++i) {
    std::string typed;
    asked = true;
    if (!AskPassword(typed)) break;
    typed = UpperAscii(typed);
    if (entry.Initials == user) {
      ok = TrimBlanks(entry.Password) == TrimBlanks(typed);
    } else if (haveDefault && !TrimBlanks(fallback.Password).empty() &&
               TrimBlanks(UpperAscii(fallback.Password)) == TrimBlanks(typed)) {
      // Level and rights then come from the "***" line.
      entry = fallback;
      ok = true;
    }
  }
  // An entry with a blank password never signs on.
  if (!asked || refuse) ok = false;
  // Both globals are set after a refusal too, so only the return value tells whether the sign-on
  // succeeded.
  UserLevel = entry.Level.empty() ? ' ' : static_cast<uint8_t>(entry.Level[0]);
  UserRights = entry.Rights;
  return ok;
}

void AskInitials() {
  if (SignOnSplashHook) SignOnSplashHook(true);
  std::string problem;
  ReadSignOnSettings(&problem);
  AskUserCode("");
  // Halt ends the program, so the splash is taken down only after a successful sign-on.
  if (!CheckSEFile()) platform::Halt(platform::kExitSignOnRefused);
  if (SignOnSplashHook) SignOnSplashHook(false);
}
