// vtre10: the statement-of-account viewer.
#include <QApplication>

#include "forms/snapshot.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "programs/vtre10/mainwindow.h"
#include "programs/vtre10/viewer.h"

int main(int argc, char** argv) {
  StartSOAViewer(argc, argv);
  platform::EnsureApplication();
  if (AutomaticMode) {
    // The window opens the file and builds its screens in its creation;
    // no message loop runs.
    CreateMainWindow();
    platform::Halt(platform::kExitOk);
  }
  StartMainWindow();
  QApplication::setApplicationName("SOA File Manager");
  MainWindow->show();
  InstallSnapshotHook(MainWindow);
  QApplication::exec();
  platform::Halt(platform::kExitOk);
}
