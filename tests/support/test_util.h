// Helpers shared by the tests: temporary folders, whole-file reads and
// writes, and running a program of the build as a user would.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vttest {

// Whether this build runs under AddressSanitizer, whose runtime brings its
// own allocator and makes system calls of its own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif


// A fresh directory under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// Paths of the source tree and of the build's programs.
std::string SourcePath(const std::string& relative);
std::string BinPath(const std::string& program);
// The Python 3 interpreter: the first python3 on PATH, else /usr/bin/python3.
std::string Python();

// The paths under `folder` whose last part begins with a blank.
std::set<std::string> BlankLedNames(const std::string& folder);

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs a program with extra environment settings (an empty value removes the
// variable), standard input from /dev/null, in `workDir` when not empty.
// A file or folder whose name begins with a blank that the run left in
// `workDir` (at any depth) fails the calling test.
RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
              const std::string& workDir = "");

}  // namespace vttest
