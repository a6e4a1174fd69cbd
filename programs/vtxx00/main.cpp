// vtxx00: the program body.
#include <QApplication>

#include <cstdio>

#include "core/globals.h"
#include "forms/snapshot.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "programs/vtxx00/mainform.h"
#include "programs/vtxx00/vtxx00.h"

int main(int argc, char** argv) {
  platform::EnsureApplication();
  StartFileManager(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(ProgramInfo.Title));
  auto* form = new TfrmVtxx00();
  CheckConfigurationParameter();
  QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
  // Without a display and without a script nobody can work the window: an
  // unattended run ends here (a picture asked for with VT_SNAPSHOT is still
  // taken, after the file named on the command line was opened). Nothing
  // was done: the exit code says so.
  if (platform::CurrentUiMode() == platform::UiMode::Unattended && SnapshotFileName().empty()) {
    std::fprintf(stderr, "vtxx00: no display to show the file manager on\n");
    platform::Halt(platform::kExitAborted);
  }
  form->show();
  InstallSnapshotHook(form);
  QApplication::exec();
  delete form;
  platform::Halt(platform::kExitOk);
}
