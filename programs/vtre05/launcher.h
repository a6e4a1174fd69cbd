// The program launcher: finds the file a menu item or run step names,
// starts it from an argument vector, waits for it while the window keeps
// processing its messages (every 100 ms), lets the user abort, and traces
// every step. Also what a click on a menu item does: the run-menu dispatch,
// the question before programs that overwrite the extract file, the "Pre_"
// and "Post" batch files around the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class QWidget;
struct MenuRecord;

// The kind of the program file FileFormat looked at last:
// 0 batch file, 1 batch file with a PIF file, 2 DOS program, 3 16-bit
// Windows program, 4 32-bit Windows program, 5 anything else (programs and
// scripts of this system).
extern uint8_t ProgramFileKind;
// The window the wait panel is shown on (the main window).
extern QWidget* WaitPanelParent;
// The wait panel while it is shown.
extern QWidget* WaitPanel;

// Run-menu set-ups, set by the run menus (null: no run menu to open).
extern void (*SetUpReinsuranceHook)();
extern void (*SetUpRMHook)();

void FileFormat(const std::string& fileName);
// Starts the program and waits for it; true when it was started. The
// arguments text is split into words (double quotes group them); `argv`
// gives them already split (values with blanks stay one argument).
bool ExecuteProgramFile(const std::string& program, const std::string& arguments);
bool ExecuteProgramFile(const std::string& program, const std::vector<std::string>& argv,
                        const std::string& commandText);
// -1 when the program could not be started, 0 when it was and the wait has
// ended. The show mode is traced only.
int ExecuteAndWait_NT(const std::string& program, const std::string& arguments, int showMode,
                      const std::vector<std::string>* argv = nullptr);

// The system's text for why the last start failed ("No such file or
// directory" ...).
const std::string& LauncherErrorText();
// The exit code of the program waited for last (128 + the signal's number
// for a program a signal ended; 0 when the wait was given up).
int LauncherExitCode();

void ShowWaitPanel(const std::string& command);
void RemoveWaitPanel();
// The Abort button: ends the innermost wait.
void AbortClick();
// The abort flag of the innermost wait (false when nothing is waited for).
bool AbortRequested();
// Closing the main window: every wait ends and the rest of a run is
// cancelled.
void EndAllWaits();
// Number of waits in progress (nested launches count each).
int WaitDepth();

// A click on the menu item or button made for `record`.
void ExecuteMenuOption(MenuRecord* record);
void MenuProcess(const MenuRecord& record);
bool AskToProceed(const std::string& name, const MenuRecord& record);
bool RunMenuItem(const MenuRecord& record, const std::string& expandedName);
void AddViewerParameters(std::string& arguments, size_t maxLength);
