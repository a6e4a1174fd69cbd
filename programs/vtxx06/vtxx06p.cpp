// vtxx06: the print-file viewer's program body.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

#include "core/globals.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "programs/vtxx06/ui/mfxx06.h"
#include "programs/vtxx06/ui/viewer.h"
#include "programs/vtxx06/ui/vtxx06CB.h"

int main(int argc, char** argv) {
  StartViewer(argc, argv);
  platform::EnsureApplication();
  QApplication::setApplicationDisplayName("Display HP PCL5 Files");
  auto* searchForm = new TfrmvtXX06CB();
  auto* window = new TfrmVtxx06(searchForm);
  CheckConfigurationParameter(window, searchForm);
  // Without a display and without a script nobody can work the viewer: an
  // unattended run ends here instead of waiting for ever.
  if (platform::CurrentUiMode() == platform::UiMode::Unattended) {
    std::fprintf(stderr, "vtxx06: no display to show the print file on\n");
    platform::Halt(platform::kExitAborted);
  }
  // The whole screen also where no window manager maximises the window.
  if (QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->availableGeometry());
  window->showMaximized();
  QApplication::exec();
  ProcessingComplete = 1;
  // The halt routine finishes the output file and the run log.
  platform::Halt(platform::kExitOk);
}
