#include "core/pathutil.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/globals.h"
#include "core/textutil.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Finds a ".." step whose step in front is a directory name that itself
// follows a separator; returns the range [from, to) to remove (from the
// separator before that name through the ".."), or from == npos.
std::pair<size_t, size_t> FindFoldablePair(const std::string& p) {
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    if (p[i] != '.' || p[i + 1] != '.' || !IsSeparator(p[i - 1])) continue;
    if (i + 2 < p.size() && !IsSeparator(p[i + 2])) continue;  // a name like "..x"
    size_t sepBefore = i - 1;                                   // separator in front of ".."
    if (sepBefore == 0) continue;
    size_t nameStart = sepBefore;
    while (nameStart > 0 && !IsSeparator(p[nameStart - 1])) --nameStart;
    if (nameStart == 0) continue;  // no separator before the name
    std::string_view name(p.data() + nameStart, sepBefore - nameStart);
    if (name.empty() || name == "..") continue;
    return {nameStart - 1, i + 2};
  }
  return {std::string::npos, 0};
}

std::string TwoDigits(int v) {
  v = ((v % 100) + 100) % 100;
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// Values that stand for one name inside a path never add a separator, a
// drive colon or a ".." step.
std::string AsNamePiece(std::string v) {
  for (auto& c : v)
    if (IsSeparator(c) || c == ':' || c == '\0') c = '_';
  if (v.size() >= 2 && v.find_first_not_of('.') == std::string::npos) v.assign(v.size(), '_');
  return v;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != static_cast<unsigned char>(word[i])) return false;
  return true;
}

}  // namespace

std::string NormalizePath(const std::string& path) {
  std::string p = path;
  // "." steps.
  for (size_t i = 0; i + 1 < p.size();) {
    if (p[i] == '.' && IsSeparator(p[i + 1]) && (i == 0 || IsSeparator(p[i - 1]))) {
      p.erase(i, 2);
    } else {
      ++i;
    }
  }
  // "name\.." pairs.
  for (;;) {
    auto [from, to] = FindFoldablePair(p);
    if (from == std::string::npos) break;
    p.erase(from, to - from);
  }
  // A path of "." steps only names the folder the program started in; it
  // stays that folder (".\" or "./" as written), never the empty text.
  if (p.empty() && !path.empty()) p = std::string(".") + path[path.find_first_of("\\/")];
  return p;
}

std::string ExpandShortPath(const std::string& path) {
  std::string p = platform::ToPosixPath(path);
  if (p.empty() || p[0] != '/') p = platform::CurrentDirectory() + p;
  // Absolute form: "." and ".." steps folded, no empty steps.
  std::vector<std::string> steps;
  size_t i = 0;
  while (i <= p.size()) {
    size_t slash = p.find('/', i);
    if (slash == std::string::npos) slash = p.size();
    std::string step = p.substr(i, slash - i);
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    i = slash + 1;
  }
  std::string out = "/";
  if (p.find(' ') == std::string::npos) {
    for (const auto& step : steps) {
      std::string candidate = platform::FindExisting(out + step);
      if (!platform::PathExists(candidate)) {
        platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                                  "Path " + out + step + " does not exist!");
        break;
      }
      out = candidate + "/";
    }
  } else {
    for (const auto& step : steps) out += step + "/";
  }
  return out;
}

void MakeDirectory(const std::string& path) { (void)platform::CreateOneDirectory(path); }

std::string ExpandPathMacros(const std::string& regionCode, const std::string& path) {
  static constexpr std::array<std::string_view, 9> kMacros = {"[CURRDIR]", "[PROGRAM]", "[RR]",
                                                              "[CC]",      "[USER]",    "[MMYY]",
                                                              "[YYMM]",    "[TODAY]",   "[CF]"};
  auto value = [&](size_t macro) -> std::string {
    int32_t d = ProcessingDate;
    switch (macro) {
      case 0: return TrimBlanks(CurrDir);
      case 1:
        return AsNamePiece(TrimBlanks(ProgramInfo.ProgramCode.size() > 2 ? ProgramInfo.ProgramCode.substr(2, 4) : ""));
      case 2: return AsNamePiece(TrimBlanks(regionCode));
      case 3: return AsNamePiece(TrimBlanks(CompanyCode));
      case 4: return AsNamePiece(TrimBlanks(UserCode));
      case 5: return TwoDigits(d / 100 % 100) + TwoDigits(d / 10000);
      case 6: return TwoDigits(d / 10000) + TwoDigits(d / 100 % 100);
      case 7: {
        platform::DateTime now = platform::Now();
        return TwoDigits(now.year) + TwoDigits(now.month) + TwoDigits(now.day);
      }
      default: return AsNamePiece(TrimBlanks(CFKey));
    }
  };
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    bool replaced = false;
    if (path[i] == '[') {
      for (size_t m = 0; m < kMacros.size(); ++m) {
        if (StartsWithNoCase(path, i, kMacros[m])) {
          out += value(m);
          i += kMacros[m].size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += path[i++];
  }
  return out;
}
