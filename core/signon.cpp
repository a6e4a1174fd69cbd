#include "core/signon.h"

#include <cstdio>

#include "core/globals.h"
#include "core/login.h"
#include "core/runlog.h"
#include "core/security.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

std::string SEAccessList;
void (*SignOnSplashHook)(bool show) = nullptr;

namespace {

std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string Part(const std::string& line, size_t at, size_t width) {
  return at < line.size() ? line.substr(at, width) : std::string();
}

// One line without its line end; false at the end of the file.
bool ReadLine(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace

bool CheckSEFile() {
  std::string name = SysDir + kSEFileName;
  std::string path = platform::FindExisting(name);
  if (!platform::FileExists(path)) {
    Log.Finish("cannot find : " + name + " ignoring the security file");
    return false;
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    Log.Finish("cannot find : " + name + " ignoring the security file");
    return false;
  }
  TraceFile(fileno(in), path);
  const std::string user = Upper(PadRight(UserCode, 3));
  const std::string marker = Upper(ProgramLineCode());
  tSEEntry entry, fallback;
  bool haveDefault = false;
  bool programLine = false;  // the entry is the program line
  std::string line;
  while (entry.Initials != user && ReadLine(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    entry.Initials = PadRight(Part(line, 0, 3), 3);
    programLine = Upper(entry.Initials) == marker;
    if (programLine) {
      SEAccessList = Upper(Part(line, 3, 63));
    } else {
      entry.Password = Part(line, 3, 10);
      entry.Level = Part(line, 13, 3);
      entry.Rights = Part(line, 16, 30);
      if (entry.Initials == "***") {
        fallback = entry;
        haveDefault = true;
      }
    }
    entry.Initials = Upper(entry.Initials);
  }
  std::fclose(in);
  bool ok = Trim(entry.Password).empty();
  entry.Password = Upper(entry.Password);
  bool asked = false;
  // The program-line code is never a user of its own.
  bool refuse = programLine && entry.Initials == user;
  for (int i = 0; i < 3 && !ok && !refuse; ++i) {
    std::string typed;
    asked = true;
    if (!AskPassword(typed)) break;
    typed = Upper(typed);
    if (entry.Initials == user) {
      ok = Trim(entry.Password) == Trim(typed);
    } else if (haveDefault && !Trim(fallback.Password).empty() && Trim(Upper(fallback.Password)) == Trim(typed)) {
      entry = fallback;
      ok = true;
    }
  }
  // An entry with a blank password never signs on.
  if (!asked || refuse) ok = false;
  UserLevel = entry.Level.empty() ? ' ' : static_cast<uint8_t>(entry.Level[0]);
  UserRights = entry.Rights;
  return ok;
}

void AskInitials() {
  if (SignOnSplashHook) SignOnSplashHook(true);
  std::string problem;
  ReadSignOnSettings(&problem);
  std::string answer;
  for (;;) {
    answer.clear();
    if (!platform::ui().InputBox("User Code", "Enter your initials", answer))
      platform::Halt(platform::kExitSignOnRefused);
    if (!Trim(answer).empty()) break;
  }
  std::string code = Upper(PadRight(answer.substr(0, 3), 3));
  if (!IsValidUserCode(code)) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnCancel, SignOnBoxCaption(),
                              "The UserID you entered is not Valid");
    platform::Halt(platform::kExitSignOnRefused);
  }
  UserCode = code;
  ProgramInfo.UserCode = code;
  if (!CheckSEFile()) platform::Halt(platform::kExitSignOnRefused);
  if (SignOnSplashHook) SignOnSplashHook(false);
}
