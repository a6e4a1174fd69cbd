/*
 * Picks the monitor for prompts and centres a window on it, treating a missing Qt graphical
 * application as no monitors.
 */
#include "platform/screens.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace platform {

bool HasSecondMonitor() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  return QGuiApplication::screens().size() > 1;
}

int PromptMonitorNumber() { return HasSecondMonitor() ? 1 : 0; }

void CentreOnPromptMonitor(QWidget& window) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  const auto screens = QGuiApplication::screens();
  const int n = PromptMonitorNumber();
  // Without monitors n is 0 and so is the count, so this returns before the list is indexed.
  if (n >= screens.size()) return;
  window.setScreen(screens[n]);
  const QRect area = screens[n]->geometry();
  // The frame counts too.
  const QSize size = window.frameGeometry().size();
  window.move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

}  // namespace platform
