// The file chooser "Choose a File": the open-file dialog through which a
// program lets the user pick a file when a name or mask does not lead to
// exactly one file.
#pragma once
#include <string>

class TvtChooseAFile {
 public:
  std::string Caption = "Choose a File";
  // The open dialog's settings.
  std::string Title;
  std::string Filter;      // "Text|*.TXT|All|*.*" or "*.TXT;*.VAL"
  std::string InitialDir;
  std::string FileName;    // the initial name; the chosen one after Execute
  bool HideReadOnly = true;
  // The caller's request for the detail view, and the flag that lets the
  // dialog's first folder change switch to it.
  bool ViewMode = false;
  bool SwitchViewOnce = false;
  // Detail-view switches sent to the dialog (at most one per run).
  int ViewSwitches = 0;

  // The dialog's folder change: with both flags set, switches the dialog
  // to its detail view once and clears SwitchViewOnce.
  void vtChooseFile_OpenDialogFolderChange();
  // Runs the dialog; true when a file was chosen (FileName holds it).
  bool Execute();
};

// The patterns of a filter for the platform's dialog: "Text|*.TXT|All|*.*"
// gives "*.TXT;*.*"; a filter without "|" stays as it is.
std::string FilterPatterns(const std::string& filter);

// The one file that matches the mask (the mask's path + its name, no dialog)
// when exactly one does; otherwise the file chooser with the title, the
// filter (an empty one becomes the mask's name part), the mask's path as the
// initial folder (also made the current directory) and the mask as the
// initial name; its result, or the mask when the user cancels. The current
// directory goes back to StartDirectory afterwards.
std::string FindOrChooseFile(const std::string& mask, const std::string& title, const std::string& filter,
                             bool viewMode);
