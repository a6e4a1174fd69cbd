// vtre05, the main menu: start-up, the main window's set-up, the message
// loop and the halt. VT_SNAPSHOT=<file.png> saves a picture of the window
// once it is shown and closes it (the shared snapshot hook). Without a
// display and without a script nobody can work the menu: the program ends
// at once (exit 2) instead of waiting.
#include <QApplication>

#include <cstdio>

#include "forms/snapshot.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "programs/vtre05/mainform.h"
#include "programs/vtre05/startmenu.h"

int main(int argc, char** argv) {
  platform::EnsureApplication();
  StartMainMenu(argc, argv);
  SetUpMainWindow();
  if (platform::CurrentUiMode() == platform::UiMode::Unattended && SnapshotFileName().empty()) {
    std::fprintf(stderr, "vtre05: no display to show the main menu on\n");
    platform::Halt(platform::kExitAborted);
  }
  QApplication::setApplicationDisplayName("N7 Main Menu");
  frmvtre05mf->show();
  InstallSnapshotHook(frmvtre05mf);
  QApplication::exec();
  platform::Halt(platform::kExitOk);
}
