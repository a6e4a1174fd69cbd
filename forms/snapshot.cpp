#include "forms/snapshot.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

std::string SnapshotFileName() {
  const char* name = std::getenv("VT_SNAPSHOT");
  return name ? std::string(name) : std::string();
}

bool SaveWindowPicture(QWidget* window, const std::string& fileName) {
  if (!window) return false;
  const QPixmap picture = window->grab();
  return picture.save(QString::fromLocal8Bit(fileName.c_str()), "PNG");
}

bool InstallSnapshotHook(QWidget* window) {
  const std::string file = SnapshotFileName();
  if (file.empty() || !window) return false;
  QPointer<QWidget> target(window);
  // Two turns of the event loop: the first lets the pending show, layout
  // and paint events run, the second finds the window idle.
  QTimer::singleShot(0, window, [target, file]() {
    QTimer::singleShot(50, target, [target, file]() {
      if (!target) return;
      QCoreApplication::processEvents();
      if (!SaveWindowPicture(target, file)) std::fprintf(stderr, "cannot write the snapshot %s\n", file.c_str());
      target->close();
    });
  });
  return true;
}
