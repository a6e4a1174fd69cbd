// vtre05, the main menu: start-up, the main window's set-up, the message
// loop and the halt. VT_SNAPSHOT=<file.png> saves a picture of the window
// once it is shown and closes it (tests and reviews).
#include <QApplication>
#include <QTimer>

#include <cstdlib>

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
  if (const char* snapshot = std::getenv("VT_SNAPSHOT"); snapshot && *snapshot) {
    const QString file = QString::fromLocal8Bit(snapshot);
    QTimer::singleShot(200, [file] {
      frmvtre05mf->grab().save(file);
      frmvtre05mf->close();
    });
  }
  QApplication::exec();
  platform::Halt(platform::kExitOk);
}
