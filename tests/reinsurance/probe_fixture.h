// What the tests of the engine's probe program share: a fresh folder, the
// probe run on it, and books made there by tools/bookgen.py.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_util.h"
#include "engine_fixture.h"

namespace probetest {

class ProbeTest : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string folder() const { return dir.path(); }
  // vtreprobe run with `args`.
  vttest::RunResult Probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {vttest::BinPath("vtreprobe")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vttest::Run(argv);
  }
  // Writes `json` as the folder's book.json and makes the book from it.
  void MakeBook(const std::string& json) { enginetest::MakeBook(folder(), json); }
};

}  // namespace probetest
