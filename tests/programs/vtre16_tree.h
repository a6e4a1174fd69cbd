// What the conversion program's tests share: the names in a folder, the
// generator's statement files (tests/programs/vtre16_gen.py all), made once
// per test program, the pieces of their company descriptions and a company
// tree made by the fixture maker.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/company_tree.h"
#include "support/test_names.h"
#include "support/test_util.h"

namespace vtre16test {

// The names of a folder's entries; none when there is no such folder.
inline std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  if (!std::filesystem::is_directory(folder)) return names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

inline std::set<std::string> SoaFilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const std::string& n : FilesIn(folder))
    if (n.size() > 4 && n.substr(n.size() - 4) == ".soa") names.insert(n);
  return names;
}

// The folder of the generator's files.
inline std::string GeneratedStatements() {
  static vttest::TempDir staging;
  static bool made = false;
  if (!made) {
    made = true;
    const vttest::RunResult r =
        vttest::Run({vttest::Python(), vttest::SourcePath("tests/programs/vtre16_gen.py"), "all", staging.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  return staging.path();
}

// The start of a company description of system XX: the file family
// TESTCF, described as `title`, reading company 01's data folder.
inline std::string TestFamily(const std::string& title) {
  return "systemcode XX\n"
         "cf TESTCF\n"
         "  description " +
         title +
         "\n"
         "  flag 81.0 1\n"
         "  datapath data/??\n"
         "end\n";
}

// The retrocession statements family BOFRETRO (prefix STMT, directory code
// NORTHDIR).
inline constexpr const char* kRetroFamily = R"(cf BOFRETRO
  flag 81.0 1
  datapath data/??
  soa BoF
  prefix   STMT
  dircode NORTHDIR
end
)";

// The end of a company description: company 01.
inline constexpr const char* kCompany01 = R"(company 01 First Life Insurance Company
end
)";

// A company tree under a fresh folder, made by vtmkcompany from a
// description; company 01's data folder is Data().
using tCompanyTree = vttest::tCompanyTree;

}  // namespace vtre16test
