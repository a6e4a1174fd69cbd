// vtsecadmin: makes and lists the security file "vte.vtx".
//
//   vtsecadmin create <description> <vte.vtx> [--cipher HEX]
//   vtsecadmin list <vte.vtx> [--cipher HEX]
//   vtsecadmin reset <vte.vtx> <user> [expires=yyyymmdd] [--cipher HEX]
//        (the new password is read from the first line of standard input)
//
// The cipher constant is System.CNF's "SECURITY CIPHER" in the current
// directory (or the built-in default) unless --cipher names one.
//
// Description: one record per line, "#" outside double quotes starts a
// comment (a "#" inside an unquoted value is refused), values may be
// double-quoted:
//   class KEY level=C letters=Y|N case=Y|N months=N history=C|N minlen=N
//         tries=N rights=TEXT
//   user CODE class=KEY password=PW [previous=PW1,PW2,PW3] [older=PW,...]
//        [changed=yyyymmdd] [expires=yyyymmdd] [updated=yyyymmdd] [count=N]
// history: one character ("T" 10, "W" 20, a digit or letter by base 62) or
// a number 0-61. Passwords are kept as one-way digests (in capitals unless
// the class is case-sensitive); "older" fills the "1PW" and "2PW" records
// (up to 18, most recent first). Nothing this tool prints holds a password
// or a digest.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "core/globals.h"
#include "core/picture.h"
#include "core/login.h"
#include "core/security.h"
#include "core/textutil.h"
#include "tools/toolrun.h"

namespace {

// Returns 2, the exit status for a command line that can't be used. Failures in files or data end
// with 1 instead, so a script can tell the two apart.
int Usage() {
  std::cerr << "usage: vtsecadmin create <description> <vte.vtx> [--cipher HEX]\n"
               "       vtsecadmin list <vte.vtx> [--cipher HEX]\n"
               "       vtsecadmin reset <vte.vtx> <user> [expires=yyyymmdd] [--cipher HEX] < password\n";
  return 2;
}

// Words of a line; a double-quoted part stays one word (quotes removed);
// "#" outside quotes starts a comment where a word could start. A "#"
// inside an unquoted word (password=ab#cd) would silently cut the value:
// `glued` is set and the line is refused by the caller.
std::vector<std::string> Words(const std::string& line, bool& glued) {
  std::vector<std::string> out;
  std::string cur;
  // `any` records that a word has begun, separately from the text in `cur`, so a quoted empty
  // value still counts: `""` alone gives one empty word, where testing `cur` would drop it.
  bool quoted = false, any = false;
  glued = false;
  for (char c : line) {
    if (c == '#' && !quoted) {
      // With `any` true the "#" touches a word: `password=ab#cd` stops here with `password=ab` in
      // hand and sets `glued`. In `class A #note` the blank before "#" has reset `any`, so the
      // rest is dropped as a plain comment.
      glued = any;
      break;
    }
    if (c == '"') {
      // Quotes may open in the middle of a word, so `rights="A B"` becomes the single word
      // `rights=A B`. The quote character itself can't be part of a value.
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  // The last word usually has no blank after it, so it is still in `cur` when the line ends or a
  // comment begins.
  if (any) out.push_back(cur);
  return out;
}

// Empty items between commas are kept, so an item's position carries meaning: "A,,C" gives three
// items with the second empty. Empty text gives no items, and a trailing comma adds none.
std::vector<std::string> SplitComma(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  std::stringstream ss(s);
  while (std::getline(ss, cur, ',')) out.push_back(cur);
  return out;
}

// The result is always false, so a parser can end with `return Fail(...)`. Functions that return
// an exit status write `return Fail(...), 1`, where the comma operator drops the false and returns
// the number after it.
bool Fail(const std::string& what) {
  std::cerr << "vtsecadmin: " << what << "\n";
  return false;
}

// Eight digits naming a day of the calendar.
bool IsDate(const std::string& s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // The digits are split by division: 20240230 gives year 2024, month 2 and day 30, refused
  // because that February has 29 days. The month is tested before DaysInMonth is called, so it is
  // only asked about months 1 to 12.
  int32_t d = std::atoi(s.c_str()), y = d / 10000, m = d / 100 % 100, day = d % 100;
  return m >= 1 && m <= 12 && day >= 1 && day <= DaysInMonth(static_cast<uint8_t>(m), y);
}

// Accepts plain digits only, so signs and blanks are refused. The limit of nine digits keeps the
// value within a 32-bit long. `v` is also set when the number is outside lo to hi, so callers must
// go by the result before using it.
bool IsNumber(const std::string& s, long lo, long hi, long& v) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  v = std::strtol(s.c_str(), nullptr, 10);
  return v >= lo && v <= hi;
}

// What a class passes on to its users. ParseUser needs the case rule to build password fields and
// the months to work out an expiry date, and takes both from here rather than from the record
// text.
struct tClassDef {
  std::string text;
  bool caseSensitive = false;
  int months = 0;
};

// Builds one class record from the words of a line, appends it to `texts` and files its rules
// under the key in capitals. ParseUser also looks classes up in capitals, so the two spellings
// need not match in case.
bool ParseClass(const std::vector<std::string>& w, int lineNo, std::map<std::string, tClassDef>& classes,
                std::vector<std::string>& texts) {
  std::string where = "line " + std::to_string(lineNo) + ": ";
  if (w.size() < 2 || w[1].size() > 5) return Fail(where + "class needs a key of at most 5 characters");
  std::string key = UpperAscii(w[1]);
  tSecurityNode n;
  n.Text = "CLS";
  // The text is padded to its full length before any field is set, because fields are placed at
  // fixed positions. Settings missing from the line keep the zeros set below, while level,
  // letters, case and rights stay blank.
  n.Text.resize(kSecurityTextLength, ' ');
  n.SetField(sec::kClassKey, 5, key);
  n.SetField(sec::kMonthsValid, 2, "00");
  n.SetField(sec::kHistoryDepth, 1, "0");
  n.SetField(sec::kMinimumLength, 1, "0");
  n.SetField(sec::kUnusedDigits, 2, "00");
  n.SetField(sec::kTries, 1, "0");
  tClassDef def;
  for (size_t i = 2; i < w.size(); ++i) {
    auto eq = w[i].find('=');
    if (eq == std::string::npos) return Fail(where + "expected name=value: " + w[i]);
    std::string name = w[i].substr(0, eq), v = w[i].substr(eq + 1);
    long num = 0;
    if (name == "level" && v.size() == 1) {
      n.SetField(sec::kLevel, 1, v);
    } else if (name == "letters" && (v == "Y" || v == "N")) {
      n.SetField(sec::kLettersAndDigits, 1, v);
    } else if (name == "case" && (v == "Y" || v == "N")) {
      n.SetField(sec::kCaseSensitive, 1, v);
      def.caseSensitive = v == "Y";
    } else if (name == "months" && IsNumber(v, 0, 99, num)) {
      // The field is two digits wide, so 3 is stored as "03" and 12 as "12".
      n.SetField(sec::kMonthsValid, 2, (num < 10 ? "0" : "") + std::to_string(num));
      def.months = static_cast<int>(num);
    } else if (name == "history" && v.size() == 1) {
      // This branch must come before the numeric one: a single character is stored as it stands,
      // digit or letter. Only longer values, such as 12, go on to be converted to the one
      // character that the field can hold.
      n.SetField(sec::kHistoryDepth, 1, v);
    } else if (name == "history" && IsNumber(v, 0, 61, num)) {
      n.SetField(sec::kHistoryDepth, 1, std::string(1, Base62Digit(static_cast<int>(num))));
    } else if (name == "minlen" && IsNumber(v, 0, 9, num)) {
      n.SetField(sec::kMinimumLength, 1, v);
    } else if (name == "tries" && IsNumber(v, 0, 9, num)) {
      n.SetField(sec::kTries, 1, v);
    } else if (name == "rights" && v.size() <= sec::kRightsWidth) {
      n.SetField(sec::kRights, sec::kRightsWidth, v);
    } else {
      // Known names end up here too when their value fails the test in their branch, as
      // `months=100` does.
      return Fail(where + "bad class setting " + w[i]);
    }
  }
  def.text = n.Text;
  classes[key] = def;
  texts.push_back(n.Text);
  return true;
}

// Turns one user line into a USR record, followed in `texts` by up to two records of older
// passwords. The classes must all have been parsed before the first call.
bool ParseUser(const std::vector<std::string>& w, int lineNo, const std::map<std::string, tClassDef>& classes,
               std::vector<std::string>& texts) {
  std::string where = "line " + std::to_string(lineNo) + ": ";
  if (w.size() < 2 || !IsValidUserCode(PadRight(UpperAscii(w[1]), 3)) || w[1].size() > 3)
    return Fail(where + "user needs a code of 1 to 3 letters, digits or $");
  std::string code = PadRight(UpperAscii(w[1]), 3);
  std::map<std::string, std::string> v;
  for (size_t i = 2; i < w.size(); ++i) {
    auto eq = w[i].find('=');
    // The word is not shown: it may be a mistyped password.
    if (eq == std::string::npos) return Fail(where + "expected name=value as word " + std::to_string(i + 1));
    // A setting given twice keeps its last value.
    v[w[i].substr(0, eq)] = w[i].substr(eq + 1);
  }
  // Names are checked before the lookups below, since `v["..."]` adds an empty entry for a setting
  // that is absent. From here on, empty means not given.
  for (const auto& [name, value] : v)
    if (name != "class" && name != "password" && name != "previous" && name != "older" && name != "changed" &&
        name != "expires" && name != "updated" && name != "count")
      return Fail(where + "unknown user setting " + name);
  std::string cls = UpperAscii(v["class"]);
  if (cls.empty() || cls.size() > 5) return Fail(where + "user needs class=KEY");
  // A class that the description doesn't define is accepted: the user then counts as not
  // case-sensitive, with zero months. List marks a user whose class text is empty.
  auto c = classes.find(cls);
  bool caseSensitive = c != classes.end() && c->second.caseSensitive;
  int months = c != classes.end() ? c->second.months : 0;
  // An empty password becomes a blank field rather than the digest of an empty text, which is how
  // gaps in the lists stay recognisable as unset.
  auto field = [&](const std::string& pw) -> std::string {
    if (pw.empty()) return std::string(kPasswordWidth, ' ');
    return MakePasswordField(caseSensitive ? pw : UpperAscii(pw), code);
  };
  // Joining the three settings lets one loop check every length. Absent settings only add empty
  // items, which pass. The message leaves the password out.
  for (const auto& pw : SplitComma(v["password"] + "," + v["previous"] + "," + v["older"]))
    if (pw.size() > kPasswordWidth) return Fail(where + "passwords have at most 10 characters");
  std::string today = TodayYMD();
  for (const char* d : {"changed", "expires", "updated"})
    if (!v[d].empty() && !IsDate(v[d])) return Fail(where + std::string(d) + " needs yyyymmdd");
  long count = 0;
  if (!v["count"].empty() && !IsNumber(v["count"], 0, 999999, count)) return Fail(where + "count is 0-999999");
  tSecurityNode n;
  n.Text = "USR";
  n.Text.resize(kSecurityTextLength, ' ');
  n.SetField(sec::kUserCode, 3, code);
  n.SetField(sec::kCurrent, kPasswordWidth, field(v["password"]));
  std::vector<std::string> previous = SplitComma(v["previous"]);
  if (previous.size() > 3) return Fail(where + "at most 3 previous passwords");
  const size_t prevAt[] = {sec::kPrevious1, sec::kPrevious2, sec::kPrevious3};
  // Positions are kept: `previous=A,,C` fills the first and third fields and leaves the second
  // blank.
  for (size_t i = 0; i < previous.size(); ++i) n.SetField(prevAt[i], kPasswordWidth, field(previous[i]));
  std::string changed = v["changed"].empty() ? today : v["changed"];
  n.SetField(sec::kChangeDate, 8, changed);
  std::string expires = v["expires"];
  // A date given on the line wins. Otherwise zero months means no expiry, and any other number
  // counts from the change date, not from today: changed=20240115 with months=3 gives 20240415.
  if (expires.empty())
    expires = months == 0 ? sec::kNoExpiry
                          : std::to_string(AddMonths(std::atoi(changed.c_str()), static_cast<int16_t>(months)));
  n.SetField(sec::kExpiryDate, 8, expires);
  n.SetField(sec::kUpdateDate, 8, v["updated"].empty() ? today : v["updated"]);
  n.SetField(sec::kChangeCount, 6, FormatPictureText("BBBBBB", static_cast<double>(count)));
  n.SetField(sec::kUserClass, 5, cls);
  n.SetField(sec::kProgramCode, 8, PadRight(ProgramInfo.ProgramCode, 8));
  n.SetField(sec::kVersion, 4, VersionWithoutDot(ProgramInfo.Version));
  texts.push_back(n.Text);
  std::vector<std::string> older = SplitComma(v["older"]);
  // The USR record is already in `texts` at this point, but a failure here makes Create stop
  // before anything is written.
  if (older.size() > 18) return Fail(where + "at most 18 older passwords");
  // Each record holds nine entries, hence the limit of 18. With 12 older passwords, 1PW takes
  // items 0 to 8 and 2PW takes 9 to 11, its other six entries staying blank. Nine or fewer make no
  // 2PW record, and none at all make neither.
  for (int h = 0; h < 2 && older.size() > static_cast<size_t>(9 * h); ++h) {
    tSecurityNode r;
    r.Text = h == 0 ? "1PW" : "2PW";
    r.Text.resize(kSecurityTextLength, ' ');
    r.SetField(sec::kUserCode, 3, code);
    for (size_t e = 0; e < 9 && 9 * h + e < older.size(); ++e)
      r.SetField(sec::kHistoryEntries + 10 * e, kPasswordWidth, field(older[9 * h + e]));
    r.SetField(sec::kHistoryVersion, 4, VersionWithoutDot(ProgramInfo.Version));
    texts.push_back(r.Text);
  }
  return true;
}

// Written beside the file first and moved over it only when whole, so a
// failed write leaves an existing security file as it was.
bool WriteAll(const std::string& path, const std::vector<std::string>& texts) {
  std::string bytes;
  // Every record is encoded before the output is begun, and they follow one another in the order
  // of `texts` with nothing added between them.
  for (const auto& t : texts) bytes += EncodeSecurityRecord(t);
  platform::tOutputFile out;
  platform::tIoResult r = out.Begin(path);
  if (!r.Ok()) return Fail("cannot create " + path + " (" + r.Text() + ")");
  r = out.Append(bytes.data(), bytes.size());
  if (r.Ok()) r = out.Commit();
  if (!r.Ok()) {
    // Reached when either the append or the commit failed, since Commit is only tried after a good
    // append. The unfinished output has to be given up here before returning.
    out.Abandon();
    return Fail("cannot write " + path + " (" + r.Text() + ")");
  }
  return true;
}

// Works in two passes: class lines are parsed as they are read, while user lines are held back. A
// user may therefore stand before its class in the description, yet class records come first in
// the file. The first bad line ends the run before WriteAll, leaving an existing file untouched.
int Create(const std::string& description, const std::string& file) {
  std::string descriptionText, error;
  if (!tooling::ReadInputFile(description, descriptionText, error))
    return Fail("cannot read " + description + " (" + error + ")"), 1;
  std::istringstream in(descriptionText);
  std::map<std::string, tClassDef> classes;
  std::vector<std::string> texts;
  std::vector<std::pair<int, std::vector<std::string>>> users;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Lines ending in CR LF would otherwise leave the carriage return on the last value, as Words
    // splits only at blanks and tabs.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool glued = false;
    std::vector<std::string> w = Words(line, glued);
    if (glued)
      return Fail("line " + std::to_string(lineNo) +
                  ": a value holds \"#\", which starts a comment; put the value in double quotes"),
             1;
    if (w.empty()) continue;
    if (w[0] == "class") {
      if (!ParseClass(w, lineNo, classes, texts)) return 1;
    } else if (w[0] == "user") {
      // The line number travels with the words so that errors found in the second pass still name
      // the right line.
      users.push_back({lineNo, w});
    } else {
      return Fail("line " + std::to_string(lineNo) + ": expected class or user"), 1;
    }
  }
  // Users after their classes are known (the class decides how passwords count).
  for (const auto& [no, w] : users)
    if (!ParseUser(w, no, classes, texts)) return 1;
  if (!WriteAll(file, texts)) return 1;
  std::cout << texts.size() << " records written to " << file << "\n";
  return 0;
}

std::string PwState(const std::string& field) { return PasswordFieldIsBlank(field) ? "blank" : "set"; }

// Loads through the global SecurityFile, so the cipher must already be settled in ToolMain. A file
// that was read but not accepted gets its own message, because a wrong cipher is one possible
// cause.
int List(const std::string& file) {
  SecurityFile.FileName = file;
  tSecurityLoad r = SecurityFile.Load();
  if (r == tSecurityLoad::NotValid) return Fail(file + " is not a valid security file (or another cipher)"), 1;
  if (r != tSecurityLoad::Loaded) return Fail("cannot read " + file), 1;
  // Records in file order.
  std::map<int, std::string> lines;
  // Classes, users and older passwords sit in separate collections. Keying each line by record
  // number merges them again, which relies on no two records sharing a number.
  for (const auto& c : SecurityFile.Classes) {
    const std::string& t = c.Text;
    lines[c.RecordNumber] = "CLS " + TrimBlanks(t.substr(sec::kClassKey, 5)) + " level=" + t.substr(sec::kLevel, 1) +
                            " letters=" + t.substr(sec::kLettersAndDigits, 1) + " case=" +
                            t.substr(sec::kCaseSensitive, 1) + " months=" + t.substr(sec::kMonthsValid, 2) +
                            " history=" + t.substr(sec::kHistoryDepth, 1) + " minlen=" +
                            t.substr(sec::kMinimumLength, 1) + " tries=" + t.substr(sec::kTries, 1) +
                            " rights=\"" + TrimBlanks(t.substr(sec::kRights, sec::kRightsWidth)) + "\"";
  }
  for (const auto& u : SecurityFile.Users) {
    const std::string& t = u.Record.Text;
    lines[u.Record.RecordNumber] =
        "USR " + TrimBlanks(t.substr(sec::kUserCode, 3)) + " class=" + TrimBlanks(u.ClassKey()) + " password=" +
        PwState(t.substr(sec::kCurrent, 10)) + " previous=" + PwState(t.substr(sec::kPrevious1, 10)) + "," +
        PwState(t.substr(sec::kPrevious2, 10)) + "," + PwState(t.substr(sec::kPrevious3, 10)) +
        " changed=" + t.substr(sec::kChangeDate, 8) + " expires=" + t.substr(sec::kExpiryDate, 8) +
        " updated=" + t.substr(sec::kUpdateDate, 8) + " count=" + TrimBlanks(t.substr(sec::kChangeCount, 6)) +
        " program=\"" + TrimBlanks(t.substr(sec::kProgramCode, 8)) + "\" version=\"" +
        TrimBlanks(t.substr(sec::kVersion, 4)) + "\"" + (u.ClassText.empty() ? " (class record missing)" : "");
  }
  for (int h = 0; h < 2; ++h) {
    for (const auto& n : h == 0 ? SecurityFile.History1 : SecurityFile.History2) {
      // Counts the filled entries among the record's nine, so only a number is shown.
      int set = 0;
      for (size_t e = 0; e < 9; ++e)
        if (!PasswordFieldIsBlank(n.Text.substr(sec::kHistoryEntries + 10 * e, 10))) ++set;
      lines[n.RecordNumber] = std::string(h == 0 ? "1PW " : "2PW ") + TrimBlanks(n.Text.substr(sec::kUserCode, 3)) +
                              " entries=" + std::to_string(set) + " version=\"" +
                              TrimBlanks(n.Text.substr(sec::kHistoryVersion, 4)) + "\"";
    }
  }
  for (const auto& [no, text] : lines) std::cout << "#" << no << " " << text << "\n";
  return 0;
}

// Replaces one user's password in an existing file. The steps depend on each other: the class
// rules decide the form of the password, and the dates are set before an explicit expiry is
// applied.
int Reset(const std::string& file, const std::string& userCode, const std::string& expires) {
  SecurityFile.FileName = file;
  if (userCode.size() > 3 || !IsValidUserCode(PadRight(userCode, 3)))
    return Fail("a user code has 1 to 3 letters, digits or $"), 1;
  if (SecurityFile.Load() != tSecurityLoad::Loaded) return Fail("cannot load " + file), 1;
  tSecurityUser* user = SecurityFile.FindUser(userCode);
  if (!user) return Fail("no user " + userCode), 1;
  std::string pw;
  // Read only once the user has been found, so a wrong code or file fails without waiting for
  // input.
  std::getline(std::cin, pw);
  if (!pw.empty() && pw.back() == '\r') pw.pop_back();
  // Trimming comes after the carriage return is removed, which would otherwise hide trailing
  // blanks, and before the length test, so a line of blanks counts as empty.
  pw = TrimBlanks(pw);
  if (pw.empty() || pw.size() > kPasswordWidth) return Fail("the password needs 1 to 10 characters"), 1;
  // Must run before the next line, which reads PasswordRules.CaseSensitive to decide whether the
  // password is put in capitals.
  LoadClassRules(SecurityFile.FindClassRecord(user->ClassKey()));
  ShiftPasswords(*user, MakePasswordField(PasswordRules.CaseSensitive ? pw : UpperAscii(pw), user->Code()));
  SetPasswordDates(*user);
  // Comes after SetPasswordDates so that the date from the command line is the one that stays.
  if (!expires.empty()) user->Record.SetField(sec::kExpiryDate, 8, expires);
  tSignOnResult r = WriteUserRecord(*user);
  // WriteUserRecord answers with a sign-on result; here SignedOn simply means that the record was
  // written.
  if (r != tSignOnResult::SignedOn) return Fail("cannot write " + file), 1;
  std::cout << "password of " << TrimBlanks(user->Code()) << " reset\n";
  return 0;
}

}  // namespace

static int ToolMain(int argc, char** argv) {
  // Set before any command runs, because ParseUser stores both in the records. The code fills its
  // eight-character field exactly, and the version without its dot, "T01a", fits a field of four.
  ProgramInfo.ProgramCode = "vtsecadm";
  ProgramInfo.Version = "T.01a";
  std::vector<std::string> args;
  std::string cipher;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The option may stand anywhere. It and its value are kept out of `args`, so the argument
    // counts tested below are the same with or without it.
    if (a == "--cipher" && i + 1 < argc) {
      cipher = argv[++i];
      if (cipher.empty()) return Fail("--cipher needs 1 to 8 hexadecimal digits"), 2;
    } else {
      args.push_back(a);
    }
  }
  std::string problem;
  // The settings are read first so that --cipher can override them. A problem with them is
  // reported but doesn't stop the tool.
  if (!ReadSignOnSettings(&problem)) std::cerr << "vtsecadmin: " << problem << "\n";
  if (!cipher.empty()) {
    // Eight hexadecimal digits are 32 bits, so the cast below loses nothing. Each character is
    // tested because strtoul alone would take a sign or a "0x" prefix and stop quietly at the
    // first bad character.
    bool hex = cipher.size() <= 8;
    for (char c : cipher)
      if (!std::isxdigit(static_cast<unsigned char>(c))) hex = false;
    unsigned long v = std::strtoul(cipher.c_str(), nullptr, 16);
    if (!hex) return Fail("--cipher needs 1 to 8 hexadecimal digits"), 2;
    SignOnSettings.Cipher = static_cast<uint32_t>(v);
  }
  if (args.size() == 3 && args[0] == "create") return Create(args[1], args[2]);
  if (args.size() == 2 && args[0] == "list") return List(args[1]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "reset") {
    std::string expires;
    if (args.size() == 4) {
      // `rfind` with position 0 tests only the start of the word, and 8 is the length of
      // "expires=". A malformed date is treated as a usage error, before the file is opened.
      if (args[3].rfind("expires=", 0) != 0 || !IsDate(args[3].substr(8))) return Usage();
      expires = args[3].substr(8);
    }
    return Reset(args[1], args[2], expires);
  }
  return Usage();
}

int main(int argc, char** argv) {
  return tooling::RunTool("vtsecadmin", [&] { return ToolMain(argc, argv); });
}
