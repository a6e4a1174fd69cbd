/*
 * Turns a file mask into one file name and falls back on a dialog when the directory search does
 * not settle it. FindOrChooseFile searches first; without a single hit it fills a TvtChooseAFile,
 * moves the process into the mask's folder, runs Execute and moves back. Execute reduces the
 * filter with FilterPatterns and leaves the rest to the platform's dialog.
 */
#include "core/filechooser.h"

#include <filesystem>
#include <system_error>

#include "core/globals.h"
#include "platform/paths.h"
#include "platform/ui.h"

void TvtChooseAFile::vtChooseFile_OpenDialogFolderChange() {
  if (SwitchViewOnce && ViewMode) {
    ++ViewSwitches;
    SwitchViewOnce = false;
  }
}

bool TvtChooseAFile::Execute() {
  // The dialog opens on its first folder.
  vtChooseFile_OpenDialogFolderChange();
  // The dialog works on a copy, so a cancel leaves FileName at its preset value; FindOrChooseFile
  // relies on this to return the mask.
  std::string path = FileName;
  bool ok = platform::ui().OpenFileDialog(Title, InitialDir, FilterPatterns(Filter), path);
  if (ok) FileName = path;
  return ok;
}

std::string FilterPatterns(const std::string& filter) {
  if (filter.find('|') == std::string::npos) return filter;
  std::string out;
  size_t start = 0;
  int part = 0;
  while (start <= filter.size()) {
    size_t bar = filter.find('|', start);
    std::string piece = filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    // Parts count from 0 and the odd ones are patterns: in "Text|*.TXT|All|*.*" parts 1 and 3 are
    // kept, joined by ";".
    if (part % 2 == 1 && !piece.empty()) out += (out.empty() ? "" : ";") + piece;
    ++part;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

std::string FindOrChooseFile(const std::string& mask, const std::string& title, const std::string& filter,
                             bool viewMode) {
  size_t cut = mask.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? std::string() : mask.substr(0, cut + 1);
  std::string namePart = cut == std::string::npos ? mask : mask.substr(cut + 1);
  // The search uses the resolved dir, while the result keeps the folder as the caller wrote it.
  std::string dir = folder.empty() ? std::string(".") : platform::FindExisting(folder);
  std::vector<std::string> files;
  for (const auto& name : platform::ListDirectory(dir, namePart))
    if (platform::FileExists(platform::JoinPath(dir, name))) files.push_back(name);
  if (files.size() == 1) return folder + files[0];

  TvtChooseAFile chooser;
  chooser.Title = title;
  chooser.Filter = filter.empty() ? namePart : filter;
  chooser.InitialDir = folder;
  chooser.FileName = folder + namePart;
  chooser.HideReadOnly = true;
  chooser.ViewMode = viewMode;
  chooser.SwitchViewOnce = true;
  std::error_code ec;
  std::filesystem::path before = std::filesystem::current_path(ec);
  if (!folder.empty()) std::filesystem::current_path(dir, ec);
  chooser.Execute();
  // The directory noted before the dialog counts only when StartDirectory is empty.
  std::string back = ProgramInfo.StartDirectory.empty() ? before.string() : ProgramInfo.StartDirectory;
  std::filesystem::current_path(platform::ToPosixPath(back), ec);
  return chooser.FileName;
}
