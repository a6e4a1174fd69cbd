// A private print spooler for a test (tests/support/testprinter.py): its
// own cupsd in a temporary folder with raw queues whose printer port is a
// loopback listener, so that a test compares the exact bytes every job
// delivered. Needs root to start cupsd; Available() says why not otherwise.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace vttest {

class TestPrinter {
 public:
  // Queues by name; `defaultQueue` empty makes the first one the default.
  explicit TestPrinter(const std::vector<std::string>& queues, const std::string& defaultQueue = "");
  ~TestPrinter();
  TestPrinter(const TestPrinter&) = delete;
  TestPrinter& operator=(const TestPrinter&) = delete;

  bool Available() const { return ready_; }
  const std::string& Reason() const { return reason_; }
  // The value of CUPS_SERVER for programs that print to it.
  const std::string& Server() const { return server_; }
  // The environment entry for vttest::Run.
  std::map<std::string, std::string> Env() const { return {{"CUPS_SERVER", server_}}; }

  // The jobs a queue's port received, in order, once `count` of them are
  // complete (waits up to `seconds`); fewer when they do not come.
  std::vector<std::string> Jobs(const std::string& queue, size_t count, double seconds = 20) const;
  // The jobs complete now.
  std::vector<std::string> JobsNow(const std::string& queue) const;
  // Runs an administration command (lpadmin, cupsreject ...) against this spooler.
  int Admin(const std::vector<std::string>& argv) const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string reason_, server_;
};

}  // namespace vttest
