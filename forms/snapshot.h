// The window snapshot hook shared by the programs: with VT_SNAPSHOT=<file>
// in the environment, a main window, once shown and idle, is saved as a PNG
// picture to that file and then closed the normal way (its close handlers
// run as when the user closes it). Without the variable nothing happens.
#pragma once
#include <string>

class QWidget;

// The file VT_SNAPSHOT names; empty when unset.
std::string SnapshotFileName();
// Arms the hook for `window` (call before or right after showing it).
// Returns false when VT_SNAPSHOT is unset.
bool InstallSnapshotHook(QWidget* window);
// Saves the window's picture as PNG; false when it cannot be written.
bool SaveWindowPicture(QWidget* window, const std::string& fileName);
