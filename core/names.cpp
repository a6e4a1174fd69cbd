/*
 * Splits and joins personal names, editing the caller's strings in place when it splits. The
 * suffix and middle-name splits both cut at the break LastBreak finds: with its 1-based result i,
 * substr(i) is the word behind the break and resize(i - 1) the text in front of it. The word lists
 * hold capitals only, so lower-case words do not match.
 */
#include "core/names.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/textutil.h"

tTextOptions TextOptions;

namespace {

void TrimTrailingBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// 1-based position of the last blank or comma, 0 when there is none.
size_t LastBreak(const std::string& s) {
  size_t p = s.find_last_of(" ,");
  return p == std::string::npos ? 0 : p + 1;
}

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// Two-letter entries carry a blank because the word is padded to three characters: "JR" matches as
// "JR ", "JRX" does not.
constexpr std::array<std::string_view, 10> kSuffixes = {"II ", "III", "IV ", "ESQ", "JR ",
                                                        "SR ", "DDS", "DR ", "MD ", "PHD"};
constexpr std::array<std::string_view, 2> kPrefix1 = {"O", "D"};
constexpr std::array<std::string_view, 8> kPrefix2 = {"MC", "AH", "DA", "DE", "DI", "LA", "LE", "NG"};
constexpr std::array<std::string_view, 5> kPrefix3 = {"MAC", "DEL", "SAN", "VAN", "VON"};

template <size_t N>
bool OneOf(std::string_view s, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// True when the k characters just before 1-based position i form a surname
// prefix of that length that starts a word.
bool IsSurnamePrefix(const std::string& s, size_t i, size_t k) {
  // Keeps the index i - k - 2 below from wrapping, so a prefix at the very start of the text does
  // not count. In "ANN VAN DYKE" i is 8: with k = 3 the word is "VAN" and index 3 is a blank, so
  // it is a prefix.
  if (i <= k + 1) return false;
  std::string_view word(s.data() + (i - 1 - k), k);
  bool listed = k == 1 ? OneOf(word, kPrefix1) : k == 2 ? OneOf(word, kPrefix2) : OneOf(word, kPrefix3);
  return listed && !IsCapital(s[i - k - 2]);
}

void CutTo(std::string& s, int max) {
  if (max >= 0 && s.size() > static_cast<size_t>(max)) s.resize(static_cast<size_t>(max));
}

}  // namespace

void SplitNameSuffix(std::string& lastName, std::string& suffix) {
  TrimTrailingBlanks(lastName);
  size_t i = LastBreak(lastName);
  if (i > 0) {
    std::string word = lastName.substr(i);
    std::string three = word.substr(0, 3);
    three.resize(3, ' ');
    if (OneOf(std::string_view(three), kSuffixes)) {
      suffix = word.substr(0, 20);
      lastName.resize(i - 1);
    }
  }
  if (TextOptions.CleanNames) KeepAlphaNumeric(lastName, false);
}

void SplitMiddleName(std::string& firstName, std::string& middleName, int minimum) {
  TrimTrailingBlanks(firstName);
  size_t i = LastBreak(firstName);
  // With a minimum of 3, "AL B" (i = 3) stays whole and "ANN B" (i = 4) is split. A negative
  // minimum turns the test off.
  if (minimum >= 0 && i <= static_cast<size_t>(minimum)) return;
  if (i == 0) return;
  for (size_t k = 1; k <= 3; ++k)
    if (IsSurnamePrefix(firstName, i, k)) return;
  middleName = firstName.substr(i, 10);
  firstName.resize(i - 1);
}

void SplitAtComma(std::string& first, int firstMax, std::string& second, int secondMax) {
  // A filled second text leaves both unchanged, even when they exceed their maximum.
  if (second.find_first_not_of(' ') != std::string::npos) return;
  size_t p = first.find(',');
  if (p != std::string::npos) {
    first[p] = ' ';
  } else {
    p = first.find(' ');
  }
  if (p == std::string::npos) {
    second.clear();
  } else {
    second = first.substr(p + 1);
    // The blank at the split point stays: "SMITH,JOHN" gives "SMITH " and "JOHN" before the cuts.
    first.resize(p + 1);
  }
  CutTo(first, firstMax);
  CutTo(second, secondMax);
}

void FormatFullNameInto(const tNameRecord& name, size_t maxChars, std::string& out) {
  // Cleared before the record is read, so `out` must not be one of its strings.
  out.clear();
  out.append(name.LastName).append(1, ' ').append(name.NameSuffix);
  TrimTrailingBlanks(out);
  out.append(", ");
  // Trimming stops here, so ", " survives when the first and middle names are empty.
  const size_t firstAt = out.size();
  out.append(name.FirstName).append(1, ' ').append(name.MiddleName);
  while (out.size() > firstAt && out.back() == ' ') out.pop_back();
  if (out.size() > maxChars) out.resize(maxChars);
}

std::string FormatFullName(const tNameRecord& name, uint8_t width) {
  std::string last = name.LastName + " " + name.NameSuffix;
  std::string first = name.FirstName + " " + name.MiddleName;
  TrimTrailingBlanks(last);
  TrimTrailingBlanks(first);
  std::string out = last + ", " + first;
  return width != 0 ? PadRight(out, width) : out;
}
