/*
 * Keeps the wanted icon, tip and visibility apart from the QSystemTrayIcon that displays them.
 * That Qt object exists only between Show and Hide, and Refresh copies the stored icon and tip
 * into it, so the setters work with or without one. Its activations go to the mouse handlers,
 * which open the menus and call the events that are set.
 */
#include "forms/trayicon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "forms/pictures.h"
#include "forms/runwindow.h"
#include "platform/qt_text.h"

TTrayIcon::TTrayIcon(QWidget* owner) : owner_(owner) {
  icon_ = QApplication::windowIcon();
  if (icon_.isNull()) icon_ = forms::ApplicationIcon();
}

// Hide is called directly, not through SetVisible, so OnChanged does not run during destruction.
TTrayIcon::~TTrayIcon() { Hide(); }

// visible_ records the request, so it becomes true even when Show finds no notification area;
// Shown tells the two apart.
void TTrayIcon::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) Show();
  else Hide();
  Changed();
}

void TTrayIcon::SetTip(const std::string& tip) {
  if (tip == tip_) return;
  tip_ = tip;
  Refresh();
  Changed();
}

void TTrayIcon::SetIcon(const QIcon& icon) {
  icon_ = icon;
  Refresh();
}

bool TTrayIcon::Shown() const { return tray_ && tray_->isVisible(); }

void TTrayIcon::Show() {
  if (tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(icon_, owner_);
  // The lambda holds this; the connection ends when Hide deletes the sender.
  QObject::connect(tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::Trigger: LeftButtonUp(); break;
      case QSystemTrayIcon::DoubleClick: LeftDoubleClick(); break;
      case QSystemTrayIcon::Context: RightButtonUp(); break;
      default: break;
    }
  });
  Refresh();
  tray_->show();
}

void TTrayIcon::Hide() {
  if (!tray_) return;
  tray_->hide();
  delete tray_;
  tray_ = nullptr;
}

void TTrayIcon::Refresh() {
  if (!tray_) return;
  tray_->setIcon(icon_);
  // Only the display is cut: of a 70-character tip 63 show, yet SetTip compares all 70.
  tray_->setToolTip(platform::FromCp1252(std::string_view(tip_).substr(0, kTrayTipLength)));
}

void TTrayIcon::Changed() {
  if (OnChanged) OnChanged();
}

void TTrayIcon::MouseMove() {
  if (OnMouseMove) OnMouseMove();
}

void TTrayIcon::LeftButtonUp() {
  // popup returns at once, so the event and the restore run while the menu is open.
  if (LeftMenu) LeftMenu->popup(QCursor::pos());
  if (OnMouseLBtnUp) OnMouseLBtnUp();
  RestoreRunWindow();
}

void TTrayIcon::RightButtonUp() {
  if (RightMenu) RightMenu->popup(QCursor::pos());
  if (OnMouseRBtnUp) OnMouseRBtnUp();
}

void TTrayIcon::LeftButtonDown() {
  if (OnMouseLBtnDown) OnMouseLBtnDown();
}

void TTrayIcon::RightButtonDown() {
  if (OnMouseRBtnDown) OnMouseRBtnDown();
}

void TTrayIcon::LeftDoubleClick() {
  if (OnMouseLDblClick) OnMouseLDblClick();
}

void TTrayIcon::RightDoubleClick() {
  if (OnMouseRDblClick) OnMouseRDblClick();
}
