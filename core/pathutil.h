// Directory paths read from configuration: folding "." and ".." steps,
// expanding to the names stored on disk, creating a directory, and the
// path macros "[CURRDIR]", "[PROGRAM]", "[RR]", "[CC]", "[USER]", "[MMYY]",
// "[YYMM]", "[TODAY]" and "[CF]".
#pragma once
#include <string>

// The path with "." steps removed and each "name\.." pair folded; both "\"
// and "/" separate steps and are kept as written. A leading "..\" of a
// relative path stays: "C:\A\.\B\..\C\" gives "C:\A\C\". A path of "."
// steps only is the folder the program started in: "./" stays "./".
std::string NormalizePath(const std::string& path);

// The absolute "/" path ending with "/". When it holds no blank, every
// component is replaced by its name as stored on disk (matched without regard
// to case); a missing component gives the warning box
// "Path <path up to it> does not exist!" and the missing part is dropped.
std::string ExpandShortPath(const std::string& path);

// Asks the system to create that one directory; the outcome is not reported.
void MakeDirectory(const std::string& path);

// The path with the macros replaced (found without regard to case, values
// with leading and trailing blanks removed). One left-to-right pass: text
// that a macro inserts is never searched again.
std::string ExpandPathMacros(const std::string& regionCode, const std::string& path);
