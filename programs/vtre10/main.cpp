// vtre10: the statement-of-account viewer.
#include <QApplication>
#include <cstdio>

#include "forms/snapshot.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "programs/vtre10/catalogues.h"
#include "programs/vtre10/extractwriter.h"
#include "programs/vtre10/mainwindow.h"
#include "programs/vtre10/report.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"

int main(int argc, char** argv) {
  // Boxes without a title of their own show the program's name until the
  // window takes the application title.
  platform::EnsureApplication();
  QApplication::setApplicationName("vtre10");
  StartSOAViewer(argc, argv);
  if (AutomaticMode) {
    // The window opens the file and builds its screens in its creation;
    // no message loop runs.
    CreateMainWindow();
    // The whole report with the layout named by -L (or the one picked),
    // then the end of the run.
    if (SOA.Opened) RunReport();
    platform::Halt(ReportExitCode() != 0 ? ReportExitCode() : platform::kExitOk);
  }
  StartMainWindow();
  // Without a display and without a script nobody can work the window: an
  // unattended run ends here instead of waiting for ever (a window picture
  // asked for with VT_SNAPSHOT is still taken).
  if (platform::CurrentUiMode() == platform::UiMode::Unattended && SnapshotFileName().empty()) {
    std::fprintf(stderr, "vtre10: no display to show the viewer on\n");
    platform::Halt(platform::kExitOk);
  }
  QApplication::setApplicationName("SOA File Manager");
  MainWindow->show();
  InstallSnapshotHook(MainWindow);
  QApplication::exec();
  // A failed extract or report ends the program with a non-zero exit code.
  platform::Halt(ExtractExitCode() != 0 ? ExtractExitCode() : ReportExitCode());
}
