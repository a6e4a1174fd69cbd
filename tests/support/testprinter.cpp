/*
 * Runs the spooler script as a child process and learns its state through files in dir_: "ready"
 * holds the server address, "failed" a reason, and each finished job is a numbered file under its
 * queue. The constructor waits for one of the first two or for the child's end, and a spooler that
 * did not come up leaves ready_ false and a reason instead of throwing. The destructor stops the
 * child before the folder goes.
 */
#include "support/testprinter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace vttest {

namespace fs = std::filesystem;

TestPrinter::TestPrinter(const std::vector<std::string>& queues, const std::string& defaultQueue) {
  if (::geteuid() != 0) {
    reason_ = "the test spooler needs root to start cupsd";
    return;
  }
  if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/sbin/lpadmin")) {
    reason_ = "cupsd or lpadmin is not installed (Debian packages cups, cups-client)";
    return;
  }
  std::string list;
  for (const auto& q : queues) list += (list.empty() ? "" : ",") + q;
  std::vector<std::string> args = {Python(), SourcePath("tests/support/testprinter.py"), dir_.path(), list};
  if (!defaultQueue.empty()) args.push_back(defaultQueue);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    // -1 means there is no child, so the destructor sends no signal.
    pid_ = -1;
    reason_ = "cannot start the test spooler";
  }
  posix_spawn_file_actions_destroy(&fa);
  if (pid_ < 0) return;
  // 400 rounds of 50 ms give the spooler about 20 seconds.
  for (int i = 0; i < 400; ++i) {
    if (Exists(dir_ / "ready")) {
      server_ = ReadFile(dir_ / "ready");
      ready_ = true;
      return;
    }
    if (Exists(dir_ / "failed")) break;
    int status = 0;
    // Once waitpid has collected the child, the system may give its number to another process;
    // clearing pid_ keeps the destructor from signalling that one.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  reason_ = Exists(dir_ / "failed") ? ReadFile(dir_ / "failed") : "the test spooler did not start";
}

TestPrinter::~TestPrinter() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // The wait lets the child end before dir_, destroyed after this body, removes the folder it
    // works in.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::vector<std::string> TestPrinter::JobsNow(const std::string& queue) const {
  std::vector<std::string> jobs;
  // Jobs are numbered from 1 and the first missing number ends the search, so a job behind a gap
  // would not be seen.
  for (int n = 1;; ++n) {
    const std::string p = dir_ / ("jobs/" + queue + "/job-" + std::to_string(n) + ".bin");
    if (!Exists(p)) break;
    jobs.push_back(ReadFile(p));
  }
  return jobs;
}

std::vector<std::string> TestPrinter::Jobs(const std::string& queue, size_t count, double seconds) const {
  // A steady clock keeps the limit right when the system time is set. When it passes, the jobs
  // found so far are returned, so callers check the size.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  std::vector<std::string> jobs = JobsNow(queue);
  while (jobs.size() < count && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    jobs = JobsNow(queue);
  }
  return jobs;
}

int TestPrinter::Admin(const std::vector<std::string>& argv) const {
  return Run(argv, Env()).exitCode;
}

}  // namespace vttest
