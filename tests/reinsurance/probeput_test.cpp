// `vtreprobe put` writes the in-force files into the folder given by --out;
// a folder named relative to the working directory ("." or a sub-folder)
// gets the same files, byte for byte, as the same folder named in full.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "probe_books.h"
#include "support/test_util.h"

namespace probeput {

using probetest::kRecaptureInforce;

const std::vector<std::string> kFiles = {"PO", "PO.idx", "RI", "RI.idx", "RE", "RE.idx", "PH"};

TEST(ProbePut, ARelativeOutputFolderGetsTheSameFilesAsAWholePath) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "inforce.txt", kRecaptureInforce);
  std::filesystem::create_directories(dir / "whole");
  vttest::RunResult r = vttest::Run({vttest::BinPath("vtreprobe"), "put", dir / "inforce.txt", "--out", dir / "whole"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& f : kFiles) ASSERT_TRUE(vttest::Exists(dir / ("whole/" + f))) << f;

  struct Case {
    const char* what;
    std::string workDir;  // where vtreprobe runs
    std::string out;      // the --out argument
    std::string folder;   // where the files must be
  };
  std::filesystem::create_directories(dir / "here");
  std::filesystem::create_directories(dir / "sub");
  std::filesystem::create_directories(dir / "up");
  const std::vector<Case> cases = {
      {"the working directory", dir / "here", ".", dir / "here"},
      {"a folder below it", dir.path(), "sub", dir / "sub"},
      {"a folder beside it", dir / "here", "../up/", dir / "up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r = vttest::Run({vttest::BinPath("vtreprobe"), "put", dir / "inforce.txt", "--out", c.out}, {}, c.workDir);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("put 1 insured records, 1 coverages, 2 cessions"), std::string::npos) << r.out;
    for (const std::string& f : kFiles)
      EXPECT_EQ(vttest::ReadFile(c.folder + "/" + f), vttest::ReadFile(dir / ("whole/" + f))) << f;
  }
}

}  // namespace probeput
