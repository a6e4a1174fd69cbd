/*
 * Finds program files, starts them with posix_spawn and reaps the children. FindProgram turns a
 * name into a path, StartProcess turns path and arguments into a child, and its process id then
 * goes to repeated WaitSlice calls, to Terminate or to LeaveRunning. An exit status can be
 * collected only once, so the id must not be used again after WaitSlice reports Ended or after
 * either of the other two calls. OpenDocument runs this chain for a desktop document.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/paths.h"

extern char** environ;

namespace platform {

namespace {

// Changes ASCII letters only, whatever the locale; bytes above 127 stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == Lower(tail);
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file for `path` as given, then without ".EXE".
std::string MatchFile(const std::string& path, bool mustExecute) {
  std::vector<std::string> candidates = {path};
  if (EndsWithNoCase(path, ".exe")) candidates.push_back(path.substr(0, path.size() - 4));
  for (const auto& c : candidates) {
    const std::string found = FindExisting(c);
    if (!IsRegular(found)) continue;
    // A batch file needs no execute permission because StartProcess hands it to /bin/sh, which
    // only reads it.
    if (mustExecute && !IsBatchFileName(found) && ::access(found.c_str(), X_OK) != 0) continue;
    return found;
  }
  return "";
}

// Follows the shell's convention: exit code 3 gives 3, an end by signal 9 gives 137.
int ExitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

bool IsBatchFileName(const std::string& name) { return EndsWithNoCase(name, ".bat"); }

std::string FindProgram(const std::string& name) {
  if (name.empty()) return "";
  const std::string path = ToPosixPath(name);
  // A name with a directory never falls back to the search below. Execute permission is not asked
  // for here, so for an ordinary program its lack shows up as an error from StartProcess.
  if (path.find('/') != std::string::npos) return MatchFile(path, false);
  std::vector<std::string> dirs = {ProgramDirectory()};
  const char* env = std::getenv("PATH");
  std::string list = env ? env : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Empty entries, as in "/bin::/usr/bin", are skipped; a shell would read them as the current
    // directory.
    if (!dir.empty()) dirs.push_back(dir);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  for (const auto& dir : dirs) {
    std::string found = MatchFile(JoinPath(dir, path), true);
    if (!found.empty()) return found;
  }
  return "";
}

// inWord is kept apart from `word` so that a pair of quotes with nothing inside still counts as an
// argument: a "b c" "" gives three, the last one empty. Quotes may also start within a word, so
// x"y z" is the single argument xy z. A quote left open runs to the end of the text.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) out.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) out.push_back(word);
  return out;
}

pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>* environment,
                   const StartOptions& options, int& error) {
  error = 0;
  if (argv.empty() || argv[0].empty()) {
    error = ENOENT;
    return -1;
  }
  std::vector<std::string> args;
  // {"/t/a.bat", "x"} becomes {"/bin/sh", "/t/a.bat", "x"}.
  if (IsBatchFileName(argv[0])) args.push_back("/bin/sh");
  args.insert(args.end(), argv.begin(), argv.end());
  std::vector<char*> cargv;
  // The pointers lead into the strings of `args`, so they are taken only once that vector is
  // complete; growing it later would leave them dangling.
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> envCopy;
  std::vector<char*> cenv;
  if (environment) {
    envCopy = *environment;
    for (auto& e : envCopy) cenv.push_back(e.data());
    cenv.push_back(nullptr);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals would otherwise pass to the new program. Starting it with an empty
  // mask and default actions lets the SIGTERM from Terminate take effect unless the program itself
  // arranges otherwise.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.newProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a group numbered like the child's own process id, which Terminate tests for.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, flags);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, cargv[0], nullptr, &attr, cargv.data(), environment ? cenv.data() : environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself and does not report through errno.
  if (rc != 0) {
    error = rc;
    return -1;
  }
  return pid;
}

WaitOutcome WaitSlice(pid_t pid, int milliseconds, int& exitCode) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) {
    exitCode = ExitStatus(status);
    return WaitOutcome::Ended;
  }
  if (r < 0 && errno != EINTR) return WaitOutcome::Failed;
  // Sleep until the child ends or the slice is over.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // The descriptor becomes readable when the child ends, which wakes poll early. Without one the
  // sleep is at most 10 ms, so Running can come back before the slice is over and the caller has
  // to ask again.
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, milliseconds);
    ::close(fd);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds < 10 ? milliseconds : 10));
  }
  r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) {
    exitCode = ExitStatus(status);
    return WaitOutcome::Ended;
  }
  if (r < 0 && errno != EINTR) return WaitOutcome::Failed;
  return WaitOutcome::Running;
}

void Terminate(pid_t pid, int graceMilliseconds) {
  // kill gives 0 and negative numbers a wider meaning, such as the caller's own group, so they
  // must not get past here.
  if (pid <= 0) return;
  const bool leader = ::getpgid(pid) == pid;
  auto signal = [&](int sig) {
    if (leader) ::kill(-pid, sig);
    else ::kill(pid, sig);
  };
  signal(SIGTERM);
  // The child is left unreaped until its group has been signalled, so its
  // process id cannot be taken by another process meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMilliseconds);
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    siginfo_t info{};
    // WNOWAIT looks at the child without reaping it. When it has not ended yet, si_pid stays 0
    // from the initialiser.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) break;
    if (info.si_pid == pid) break;
    if (std::chrono::steady_clock::now() >= until) {
      signal(SIGKILL);
      break;
    }
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 20);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (fd >= 0) ::close(fd);
  // Members of the group that outlived the signal go too.
  if (leader) ::kill(-pid, SIGKILL);
  // The actual reaping; it blocks until the child is gone and starts over when a signal interrupts
  // it.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void LeaveRunning(pid_t pid) {
  if (pid <= 0) return;
  // A detached thread of its own sits in waitpid, so the caller returns at once.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool DesktopSession() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

bool OpenDocument(const std::string& path, int& error) {
  error = 0;
  const std::string opener = FindProgram("xdg-open");
  if (opener.empty()) {
    error = ENOENT;
    return false;
  }
  StartOptions options;
  // The opener stays in this process's group, as nothing here will call Terminate on it.
  options.newProcessGroup = false;
  const pid_t pid = StartProcess({opener, path}, nullptr, options, error);
  if (pid < 0) return false;
  LeaveRunning(pid);
  return true;
}

}  // namespace platform
