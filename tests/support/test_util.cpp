/*
 * Gives the tests temporary folders, whole-file reads and writes, a lookup of the Python
 * interpreter and a way to run a child process to its end. Run ties these together: it captures
 * the child's output in files of a TempDir of its own, waits, and reads the files back into the
 * result. The environment is the test's own with overrides laid over it. A run in a work folder
 * changes the working directory of the whole process for a moment, so other threads must not rely
 * on relative paths meanwhile.
 */
#include "support/test_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vttest {

TempDir::TempDir() {
  // mkdtemp writes the real name over the six X characters, so it gets a writable copy that ends
  // in a null byte, and path_ is taken from that copy after the call.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vttest.XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor, which
  // would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string without an error; a test that must tell a
// missing file from an empty one asks Exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string Python() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  size_t at = 0;
  // With PATH "/a/shims:/usr/bin" the first round takes characters 0 to 7 and skips the folder as
  // a shim; the second starts at 9 and tries "/usr/bin/python3"; then `at` is 18, past the length
  // 17, and the loop ends. Empty entries are skipped by the test end > at.
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string folder = dirs.substr(at, end - at);
    // A version manager's shim is a shell script that picks the interpreter
    // anew at every start (about a second under load); the tests start the
    // generators hundreds of times, so the next real interpreter is taken.
    const bool shim = folder.size() >= 6 && folder.compare(folder.size() - 6, 6, "/shims") == 0;
    const std::string candidate = folder + "/python3";
    if (end > at && !shim && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "/usr/bin/python3";
}

std::string SourcePath(const std::string& relative) { return std::string(VT_SOURCE_DIR) + "/" + relative; }
std::string BinPath(const std::string& program) { return std::string(VT_BINARY_DIR) + "/bin/" + program; }

std::set<std::string> BlankLedNames(const std::string& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  // An error ends the walk and the names found so far are returned; a folder that does not exist
  // gives an empty set.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == ' ') names.insert(it->path().string());
  }
  return names;
}

RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& workDir) {
  // A program run in a folder (a company tree) leaves no file whose name
  // begins with a blank there: names made of padded fields, never trimmed.
  const std::set<std::string> blankLedBefore = workDir.empty() ? std::set<std::string>() : BlankLedNames(workDir);
  TempDir io;
  std::string outPath = io / "out", errPath = io / "err";
  std::map<std::string, std::string> merged;
  // The map holds each variable once, so an override replaces the inherited value instead of
  // standing beside it.
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (auto& [k, v] : env) {
    if (v.empty()) merged.erase(k);
    else merged[k] = v;
  }
  std::vector<std::string> envStrings;
  for (auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
  // These vectors hold pointers into envStrings and argCopy, so the strings must stay alive and
  // unchanged until posix_spawn has returned.
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string cwdSave;
  // The child inherits the working directory at its start, so the folder is entered just before
  // the spawn and left right after it. A relative program path is therefore looked up from
  // workDir.
  if (!workDir.empty()) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) cwdSave = buf;
    if (::chdir(workDir.c_str()) != 0) throw std::runtime_error("chdir " + workDir);
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  if (!cwdSave.empty() && ::chdir(cwdSave.c_str()) != 0) throw std::runtime_error("chdir back");
  posix_spawn_file_actions_destroy(&fa);
  RunResult r;
  // posix_spawn returns the error number itself. The exit code stays -1, which no finished program
  // gives, and the reason stands in err.
  if (rc != 0) {
    r.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return r;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gets 128 plus the signal's number, as a shell reports it: signal 11
  // gives 139.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  if (!workDir.empty())
    for (const std::string& name : BlankLedNames(workDir))
      if (!blankLedBefore.count(name))
        ADD_FAILURE() << argv[0] << " left a file whose name begins with a blank: \"" << name << "\"";
  return r;
}

}  // namespace vttest
