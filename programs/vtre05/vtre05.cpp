// vtre05, the main menu: start-up, the main window's set-up, the message
// loop and the halt. VT_SNAPSHOT=<file.png> saves a picture of the window
// once it is shown and closes it (the shared snapshot hook).
#include <QApplication>

#include "forms/snapshot.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "programs/vtre05/mainform.h"
#include "programs/vtre05/startmenu.h"

int main(int argc, char** argv) {
  platform::EnsureApplication();
  StartMainMenu(argc, argv);
  SetUpMainWindow();
  QApplication::setApplicationDisplayName("N7 Main Menu");
  frmvtre05mf->show();
  InstallSnapshotHook(frmvtre05mf);
  QApplication::exec();
  platform::Halt(platform::kExitOk);
}
