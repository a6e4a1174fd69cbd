/*
 * Builds the arguments for a menu item's batch file and keeps the run state they come from.
 * RunBatchFile refreshes the run prefix, settles MenuRun.RunDate from the prompted date or the
 * item's parameter word, then joins prefix, month, company folder, mode letter and word.
 * CurrentMenuItem may be null: the mode letter then depends on SOARun alone and the word is "?".
 */
#include "programs/vtre05/runstate.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/dates.h"
#include "core/globals.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "programs/vtre05/launcher.h"
#include "programs/vtre05/menufiles.h"
#include "records/policyexhibit.h"

tMenuRunState MenuRun;
const MenuRecord* CurrentMenuItem = nullptr;

namespace {

int32_t MonthEndOf(int32_t year, int32_t month) {
  if (month < 1 || month > 12) return 0;
  return year * 10000 + month * 100 + DaysInMonth(static_cast<uint8_t>(month), year);
}

}  // namespace

void SetRunPrefix(const std::string& company) {
  MenuRun.RunPrefix = UserCode + " " + company + " " + TrimBlanks(CFKey) + " ";
  if (MenuRun.RunPrefix.size() > 255) MenuRun.RunPrefix.resize(255);
}

void CancelRun() { MenuRun.RunSucceeded = false; }

std::string BatchModeLetter() {
  if (MenuRun.SOARun) return "S";
  if (CurrentMenuItem && UpperAscii(CurrentMenuItem->ProgramName).find("RE03") != std::string::npos) return "R";
  return "?";
}

std::string MenuParametersAfterPrefix() {
  if (!CurrentMenuItem) return "?";
  std::string t = TrimBlanks(CurrentMenuItem->Parameters);
  // Each pass drops one leading word, three at most: "U C K 1224 X" leaves "1224" once the rest is
  // cut off at the next blank.
  for (int i = 0; i < 3; ++i) {
    size_t blank = t.find(' ');
    if (blank == std::string::npos) break;
    t = TrimBlanks(t.substr(blank + 1));
  }
  t = t.substr(0, t.find(' '));
  if (!t.empty() && t[0] == '[') t.clear();
  return t;
}

int32_t MonthArgumentDate(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) i = text.size();
  size_t j = i;
  if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
  const size_t digits = j;
  while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
  // A text that does not start with a number reads as the number 0: the
  // month of the prior run.
  errno = 0;
  const long long n = j == digits ? 0 : std::strtoll(text.substr(i, j - i).c_str(), nullptr, 10);
  if (errno == ERANGE) return 0;
  // A negative number skips the range tests below; RunBatchFile uses its absolute value for the
  // month text.
  if (n < 0) return n < INT32_MIN ? 0 : static_cast<int32_t>(n);
  if (n <= 12) {
    int32_t prior = 0;
    PriorRunDate(prior);
    if (prior == kDateNotSet) return 0;
    const int32_t moved = AddMonths(prior, static_cast<int16_t>(n));
    return moved == 0 ? 0 : MonthEndOf(moved / 10000, moved / 100 % 100);
  }
  if (n <= 1299) {
    // 1225 splits into month 12 and year 25. The values 13 to 99 give month 0, which MonthEndOf
    // turns into 0.
    const int32_t month = static_cast<int32_t>(n / 100), yy = static_cast<int32_t>(n % 100);
    const int32_t startYear = ProgramInfo.RunYear ? ProgramInfo.RunYear : platform::Now().year;
    // The year takes the century of the run year, moved by one near its turn: in 2015, 1285 means
    // December 1985; in 1999, 105 means January 2005.
    int32_t century = startYear / 100;
    if (yy >= 80 && startYear % 100 < 20) --century;
    if (yy < 20 && startYear % 100 > 80) ++century;
    return MonthEndOf(century * 100 + yy, month);
  }
  if (n >= 11800 && n <= 123000) return MonthEndOf(static_cast<int32_t>(n % 10000), static_cast<int32_t>(n / 10000));
  if (n >= 18000000 && n <= 100000000) return static_cast<int32_t>(n);
  return 0;
}

void RunBatchFile(const std::string& name) {
  SetRunPrefix(CompanyCode);
  const std::string file = platform::FindExisting(name + ".Bat");
  const std::string wait = OSPlatform == 0 ? "/Wait" : "/W";
  // The prompted date is used once: it moves into the run state and is zeroed, so it cannot
  // override RunDate again.
  if (PromptedReportDate >= 19000001 && PromptedReportDate <= 21000000) {
    MenuRun.RunDate = PromptedReportDate;
    PromptedReportDate = 0;
  }
  const std::string after = MenuParametersAfterPrefix();
  if (MenuRun.RunDate < 19000000) MenuRun.RunDate = MonthArgumentDate(after);
  // The company folder is one argument, blanks and all.
  const std::string companyDir = CurrDir + CompanyCode + "/";
  // 20241231 gives month 12 and year 24, so the argument reads "1224".
  const int32_t date = MenuRun.RunDate < 0 ? -MenuRun.RunDate : MenuRun.RunDate;
  const std::string monthYear =
      FormatPictureText("##", date / 100 % 100) + FormatPictureText("##", date / 10000 % 100);
  const std::string tail = wait + " " + TrimBlanks(CF.Calc.DirectoryCode) + " " + BatchModeLetter() + " " + after;
  std::vector<std::string> argv = platform::SplitArguments(MenuRun.RunPrefix + monthYear);
  argv.push_back(companyDir);
  for (auto& a : platform::SplitArguments(tail)) argv.push_back(a);
  const std::string text = MenuRun.RunPrefix + monthYear + " " + companyDir + " " + tail;
  // Tested last, so even without a batch file the refreshed prefix and run date stay behind for
  // the step that follows.
  if (platform::FileExists(file)) ExecuteProgramFile(file, argv, text);
}
