// What may lie under a name a program writes instead of its own file: a
// symbolic link or a hard link to a file outside, a FIFO, a folder. The
// tests plant each under a name, run the program, and check that nothing
// was followed, that the refusal names the reason the file layer gives, and
// that what was planted is still there as it was made.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vttest {

struct tPlanted {
  const char* what;
  void (*make)(const std::string& name, const std::string& outside);
  const char* says;  // the start of the file layer's reason
};

inline const std::vector<tPlanted>& PlantedKinds() {
  namespace fs = std::filesystem;
  static const std::vector<tPlanted> kinds = {
      {"a symbolic link", [](const std::string& n, const std::string& o) { fs::create_symlink(o, n); },
       "the name is a symbolic link; not followed"},
      {"a hard link", [](const std::string& n, const std::string& o) { fs::create_hard_link(o, n); },
       "the file has other (hard) links"},
      {"a FIFO", [](const std::string& n, const std::string&) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); },
       "a FIFO, not a regular file"},
      {"a folder", [](const std::string& n, const std::string&) { fs::create_directory(n); },
       "a directory, not a regular file"},
  };
  return kinds;
}

// What was planted under `name` is there as it was made (a folder still
// empty, a hard link still one of two names).
inline void ExpectStillPlanted(const tPlanted& p, const std::string& name) {
  namespace fs = std::filesystem;
  const std::string what = p.what;
  if (what == "a symbolic link") {
    EXPECT_TRUE(fs::is_symlink(name)) << name;
  } else if (what == "a hard link") {
    EXPECT_EQ(fs::hard_link_count(name), 2u) << name;
  } else if (what == "a FIFO") {
    EXPECT_TRUE(fs::is_fifo(name)) << name;
  } else {
    EXPECT_TRUE(fs::is_directory(name) && fs::is_empty(name)) << name;
  }
}

}  // namespace vttest
