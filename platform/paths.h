// File names as the suite stores and types them ("C:\DATA\AB\SetUp.CNF",
// "data/ab/setup.cnf") turned into names this system can open.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "\" becomes "/"; a drive prefix "X:" marks an absolute path and is dropped.
std::string ToPosixPath(std::string_view path);

// The name of an existing file or directory: the exact name when it exists,
// otherwise each component matched without regard to case (the first in
// name order when several match). From the first component that matches
// nothing on, the name comes back as given, so that a new file gets the name
// as given in the folder that exists ("T$temp/x" beside "T$Temp" gives
// "T$Temp/x").
std::string FindExisting(std::string_view path);

bool FileExists(std::string_view path);       // a regular file
bool DirectoryExists(std::string_view path);  // a directory
bool PathExists(std::string_view path);

// Names (not paths) of the entries of a directory, sorted by name;
// "." and ".." are left out. `pattern` may hold "*" and "?" and is matched
// without regard to case; an empty pattern lists everything.
std::vector<std::string> ListDirectory(std::string_view dir, std::string_view pattern = "");

// Case-insensitive wildcard match of a file name against "*"/"?" patterns.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// Creates one directory level; true when it exists afterwards.
bool CreateOneDirectory(std::string_view path);

// Joins a directory and a name with exactly one "/" between them.
std::string JoinPath(std::string_view dir, std::string_view name);

// The directory that holds the running program, with a trailing "/".
std::string ProgramDirectory();
// The current directory with a trailing "/".
std::string CurrentDirectory();

}  // namespace platform
