// The icon that the run window puts into the desktop's notification area
// while it exists. Batch work that runs minimised shows its progress in the
// icon's tip; a click on the icon brings the run window back.
//
// Without a notification area (no desktop, the offscreen platform) the
// object keeps its state and shows nothing.
#pragma once
#include <QIcon>
#include <functional>
#include <string>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// The tip shows at most this many characters.
inline constexpr size_t kTrayTipLength = 63;

class TTrayIcon {
 public:
  // Takes the application's icon (the suite's logo when it has none).
  explicit TTrayIcon(QWidget* owner);
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // Shows or removes the icon; setting the current value does nothing.
  void SetVisible(bool visible);
  bool Visible() const { return visible_; }
  // A new text is stored and shown (its first 63 characters); the same
  // text again changes nothing and calls no event.
  void SetTip(const std::string& tip);
  const std::string& Tip() const { return tip_; }
  void SetIcon(const QIcon& icon);
  const QIcon& Icon() const { return icon_; }
  // True when an icon is really in a notification area.
  bool Shown() const;

  // Optional pop-up menus shown at the cursor when the button goes up.
  QMenu* LeftMenu = nullptr;
  QMenu* RightMenu = nullptr;

  // Events.
  std::function<void()> OnMouseMove;
  std::function<void()> OnMouseLBtnUp;
  std::function<void()> OnMouseRBtnUp;
  std::function<void()> OnMouseLBtnDown;
  std::function<void()> OnMouseRBtnDown;
  std::function<void()> OnMouseLDblClick;
  std::function<void()> OnMouseRDblClick;
  std::function<void()> OnChanged;

  // What the notification area reports (also called by the click handling):
  // left button up shows the left menu, calls OnMouseLBtnUp and brings the
  // run window back to its normal state.
  void MouseMove();
  void LeftButtonUp();
  void RightButtonUp();
  void LeftButtonDown();
  void RightButtonDown();
  void LeftDoubleClick();
  void RightDoubleClick();

 private:
  void Show();
  void Hide();
  void Refresh();
  void Changed();

  QWidget* owner_;
  QSystemTrayIcon* tray_ = nullptr;
  QIcon icon_;
  std::string tip_;
  bool visible_ = false;
};
