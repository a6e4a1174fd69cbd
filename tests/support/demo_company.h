// The demo company that `make demo` writes (tools/demo.sh with the build's
// programs), made into a fresh temporary folder: for the test suites that
// work on it, made once per suite.
#pragma once
#include <string>

#include "support/test_util.h"

namespace vttest {

class tDemoCompany {
 public:
  tDemoCompany()
      : made(Run({"/bin/sh", SourcePath("tools/demo.sh"), VT_BINARY_DIR, dir / "demo"}, {{"XDG_RUNTIME_DIR", ""}})) {}
  TempDir dir;     // the demo is made in dir/demo
  RunResult made;  // the script's run: what it announces, its exit code
  // The company tree: the configuration, the system files and data/01.
  std::string Tree() const { return dir / "demo/tree"; }
};

}  // namespace vttest
