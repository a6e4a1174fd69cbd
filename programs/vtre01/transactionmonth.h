// vtre01's run as a routine: the program's whole run (vtre01.cpp's header
// says what it does) for one company and month, in this process.
#pragma once
#include <string>
#include <vector>

// Runs the month as the program does for `commandLine` (the program's path
// first, then its parameters: USER CO CFKEY yyyymmdd and the switches) in
// the current folder and environment, and returns the program's exit code.
// It leaves the same files and log lines as a vtre01 process. The run owns
// its engine state, month journal and window; what it would leave in the
// process below the engine (the program's settings, the file objects, the
// run log, the locks) it closes and starts anew before and after it, so
// that runs one after the other in one process give the files of as many
// processes.
int RunTransactionMonth(const std::vector<std::string>& commandLine);
