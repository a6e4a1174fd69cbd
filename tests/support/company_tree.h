// A company tree for a test of a program: made under a fresh folder by the
// fixture maker (vtmkcompany) from a company description.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/test_util.h"

namespace vttest {

// The tree is Root(); company 01's data folder is Data(). A failing maker is
// reported as a test failure.
class tCompanyTree {
 public:
  explicit tCompanyTree(const std::string& description) {
    WriteFile(dir_ / "company.txt", description);
    const RunResult r = Run({BinPath("vtmkcompany"), dir_ / "company.txt", Root()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  std::string Root() const { return dir_ / "tree"; }
  std::string Data() const { return dir_ / "tree/data/01"; }

 protected:
  TempDir dir_;
};

}  // namespace vttest
