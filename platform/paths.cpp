/*
 * Turns typed or stored paths into names the system can open, and answers questions about what
 * lies under them. A path is first put into "/" form, then looked up as spelled, and only on a
 * miss matched against the folders without regard to case. The existence tests and the folder
 * listing go through that lookup, so they agree on which entry a name means. Nothing is cached:
 * each call asks the file system again, and an answer can be out of date by the time it is used.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>

namespace platform {
namespace {

bool Exists(const std::string& p) {
  struct stat st;
  // stat follows links, so a link whose target is gone counts as missing.
  return ::stat(p.c_str(), &st) == 0;
}

// Compares byte by byte; the casts matter because tolower is undefined for negative char values.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::vector<std::string> RawList(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  // A folder that can't be opened gives the same empty list as an empty one.
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The entry of `dir` named `name` without regard to case; of several, the
// first in byte order (the order of RawList), found without listing the
// folder in order: a large folder (such as /tmp) is read once, not sorted.
std::string FirstMatchNoCase(const std::string& dir, const std::string& name) {
  std::string match;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return match;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    // n points into the entry readdir may overwrite on its next call, so match keeps a copy. With
    // "ab" and "AB" both present, "AB" wins.
    if (n != "." && n != ".." && EqualNoCase(n, name) && (match.empty() || n < match)) match = n;
  }
  ::closedir(d);
  return match;
}

}  // namespace

std::string ToPosixPath(std::string_view path) {
  std::string p(path);
  for (auto& c : p)
    if (c == '\\') c = '/';
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    // "C:\data\x" becomes "/data/x"; "C:x", relative to its drive, becomes "/x", and "C:" alone
    // "/".
    p.erase(0, 2);
    if (p.empty() || p[0] != '/') p.insert(p.begin(), '/');
  }
  return p;
}

std::string FindExisting(std::string_view path) {
  std::string p = ToPosixPath(path);
  // A path that exists exactly as spelled wins over spellings in other case and costs one stat,
  // with no folder read.
  if (p.empty() || Exists(p)) return p;
  // Walk component by component, matching each without regard to case.
  std::string built;
  size_t i = 0;
  if (p[0] == '/') {
    built = "/";
    i = 1;
  }
  // With only "/data/ab" on disk, "/DATA/AB/New.txt" gives "/data/ab/New.txt". A trailing slash
  // leaves an empty last component, which adds nothing.
  while (i <= p.size()) {
    size_t slash = p.find('/', i);
    if (slash == std::string::npos) slash = p.size();
    std::string comp = p.substr(i, slash - i);
    if (!comp.empty()) {
      std::string candidate = built + comp;
      if (comp != "." && comp != "..") {
        const std::string match = FirstMatchNoCase(built.empty() ? "." : built, comp);
        // No such entry: the folders found so far keep their own case and
        // the rest is the name as given (a new file in an existing folder).
        if (match.empty()) return built + p.substr(i);
        candidate = built + match;
      }
      built = candidate;
      if (slash < p.size()) built += '/';
    } else if (slash < p.size() && !built.empty() && built.back() != '/') {
      built += '/';
    }
    i = slash + 1;
  }
  return built;
}

bool FileExists(std::string_view path) {
  struct stat st;
  std::string p = FindExisting(path);
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  std::string p = FindExisting(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(std::string_view path) { return Exists(FindExisting(path)); }

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  // Iterative match with backtracking on the last "*".
  size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  auto eq = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || eq(pattern[p], name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // The last "*" takes one more character and matching resumes after it: "*ab" against "aab"
      // fails at the second "a", restarts from there and succeeds.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // A final ".*" also matches a name without a dot: "*.*" matches every name.
  if (p < pattern.size() && pattern[p] == '.' && pattern.find_first_not_of('*', p + 1) == std::string_view::npos)
    return true;
  return p == pattern.size();
}

std::vector<std::string> ListDirectory(std::string_view dir, std::string_view pattern) {
  std::vector<std::string> out;
  // Gives bare names in byte order, subfolders included; an empty pattern keeps every name.
  for (auto& n : RawList(FindExisting(dir)))
    if (pattern.empty() || MatchesWildcard(n, pattern)) out.push_back(n);
  return out;
}

bool CreateOneDirectory(std::string_view path) {
  std::string p = ToPosixPath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Looked up without regard to case, so "Data" makes no second folder beside "data".
  if (DirectoryExists(p)) return true;
  return ::mkdir(p.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string d = ToPosixPath(dir);
  std::string n = ToPosixPath(name);
  // Returns before the leading slashes are cut, so an absolute name stays absolute when there is
  // no folder.
  if (d.empty()) return n;
  while (!n.empty() && n.front() == '/') n.erase(0, 1);
  if (d.back() != '/') d += '/';
  return d + n;
}

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return CurrentDirectory();
  // readlink writes no terminating zero, so the length must come from its result.
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/') + 1);
}

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return "./";
  std::string p = buf;
  // Ends in "/" like ProgramDirectory's usual result, so a name can be appended directly.
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

}  // namespace platform
