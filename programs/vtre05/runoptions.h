// The presets of the reinsurance run: fixed defaults, then the run-option
// word of the loaded CF record, then the run-options file (a CNF file of
// 17-column keys and values in the working directory).
#pragma once
#include <string>

// The run-options file: the CF key (the third word of the run prefix) once
// anything has been started, before that the program's fallback file
// ("vtREXX.CNF"). A key that is not a plain file name (it holds "/", "\",
// ":" or "..") is not used: the fallback file is, and the trace says why.
std::string RunOptionsFileName();
// Fills the eight options of the reinsurance run in MenuRun.RunOptions.
// Reading the file never stops the program: a missing or unreadable file
// leaves the defaults and CF values; a line of 17 columns or fewer, or a
// value whose first character is not a digit, leaves its option unchanged.
void LoadRunOptions();
