// The helpers of support/test_util.h that tests use unqualified, brought in
// with one line: `using namespace vttest::names;`.
#pragma once
#include <filesystem>

#include "support/test_util.h"

namespace vttest::names {
using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
using vttest::TempDir;
using vttest::WriteFile;
namespace fs = std::filesystem;
}  // namespace vttest::names
