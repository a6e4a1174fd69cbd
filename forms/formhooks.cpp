/*
 * Ties the help viewer and the About box to the hooks that the layers below call. One splash
 * exists at a time: showing it again keeps the first, and hiding it clears the pointer before
 * closing. The guarded pointer turns null by itself if the box is destroyed some other way.
 */
#include "forms/formhooks.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "core/signon.h"
#include "forms/about.h"
#include "forms/helpviewer.h"
#include "platform/ui.h"

namespace {

QPointer<TfrmAbout> g_splash;

}  // namespace

bool FormsShownToUser() { return platform::CurrentUiMode() == platform::UiMode::Interactive; }

void ShowSignOnSplash(bool show) {
  if (!show) {
    if (TfrmAbout* box = g_splash) {
      g_splash = nullptr;
      box->close();  // the box frees itself on closing
    }
    return;
  }
  if (g_splash) return;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (!FormsShownToUser()) return;
    platform::EnsureApplication();
  }
  auto* box = new TfrmAbout();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) box->move(screen->availableGeometry().topLeft());
  box->show();
  box->raise();
  // Lets the box paint now, since sign-on may continue without an event loop running.
  QCoreApplication::processEvents();
  g_splash = box;
}

TfrmAbout* SignOnSplash() { return g_splash; }

void InstallSignOnSplash() {
  if (FormsShownToUser()) SignOnSplashHook = ShowSignOnSplash;
}

void InstallFormHooks() {
  InstallHelpViewer();
  InstallSignOnSplash();
}
