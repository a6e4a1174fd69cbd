// The main menu's start-up: its identity record, the shared start-up, the
// main window, the menu switches, the zip presence test and the reading of
// the menu file; then the window's set-up before the message loop.
#pragma once
#include <cstdint>
#include <string>

void FillIdentityRecord();
// Runs every start-up step in order (the Qt application object exists).
void StartMainMenu(int argc, char** argv);
void CheckCommandLineConfiguration();
// Parameters 5 and later that begin with '-', '/' or '\': "C<digit>" sets
// the colour number, "X" both Xtra options.
void ReadMenuSwitches();
// The sort program's name (the company set-up applied first).
void SetSortProgramName();
// Colour, quip, toolbars, caption and the N7 menu of the main window.
void SetUpMainWindow();
// True when a debugger is attached (a non-zero TracerPid).
bool DebuggerAttached();
// The sort program's name without ".EXE" ("vtXX04p" when the CF gives none).
extern std::string SortProgramName;
