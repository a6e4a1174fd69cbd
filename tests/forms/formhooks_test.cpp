/*
 * Checks the splash shown during sign-on, the hooks that connect the forms to the core code, and
 * the monitor on which the password box appears. Small user interface classes stand in for a
 * person, while the password tests run the real Qt dialog and answer it from a timer. The splash
 * and the hooks are global, so the fixture resets them after each test. The two-monitor case
 * starts this program again with another screen layout, because Qt sets up its screens when the
 * application starts.
 */
#include "forms/formhooks.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "core/globals.h"
#include "core/helpfile.h"
#include "core/signon.h"
#include "forms/about.h"
#include "forms/helpviewer.h"
#include "forms/runwindow.h"
#include "forms_fixture.h"
#include "platform/screens.h"
#include "support/silent_ui.h"

namespace {

// Differs from SilentUi only in its mode, which is enough for FormsShownToUser to say yes and for
// InstallFormHooks to set the hooks.
class AtDisplayUi : public vttest::SilentUi {
 public:
  platform::UiMode Mode() const override { return platform::UiMode::Interactive; }
};

// Answers the sign-on questions and notes whether the splash was up when
// each was asked.
class SignOnUi : public vttest::SilentUi {
 public:
  bool InputBox(const std::string& caption, const std::string&, std::string& value) override {
    asked.push_back(caption);
    // The splash pointer is null when no box is up, so it is tested before its visibility is
    // asked.
    splashUp.push_back(SignOnSplash() != nullptr && SignOnSplash()->isVisible());
    // Lower case on purpose: the sign-on test expects UserCode in upper case.
    value = "abc";
    return true;
  }
  bool PasswordBox(const std::string& caption, const std::string&, std::string& value) override {
    asked.push_back(caption);
    splashUp.push_back(SignOnSplash() != nullptr && SignOnSplash()->isVisible());
    value = "secret";
    return true;
  }
  std::vector<std::string> asked;
  std::vector<bool> splashUp;
};

class FormHooks : public vttest::FormsTest {
 protected:
  // Closes a splash that a failed test may have left open and clears both hooks, so that the next
  // test starts without them.
  void TearDown() override {
    ShowSignOnSplash(false);
    SignOnSplashHook = nullptr;
    HelpViewerHook = nullptr;
    FormsTest::TearDown();
  }
};

// The box the interactive password question shows, seen from a timer while
// it waits: its frame and the monitor it should stand on.
struct PasswordSeen {
  QRect frame;
  QRect monitor;
  std::string caption;
  bool masked = false;
};

PasswordSeen AskInteractivePassword(std::string& typed, bool& ok) {
  PasswordSeen seen;
  QTimer timer;
  // PasswordBox does not return until the dialog is closed, but its own event loop still runs
  // timers. The callback tries every 5 ms until the dialog is visible, then records it, types
  // "pw1" and accepts.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Stopped before accept, so that the callback cannot answer a second time.
    timer.stop();
    seen.frame = box->frameGeometry();
    seen.monitor = QGuiApplication::screens()[platform::PromptMonitorNumber()]->geometry();
    seen.caption = box->windowTitle().toStdString();
    seen.masked = box->textEchoMode() == QLineEdit::Password;
    box->setTextValue("pw1");
    box->accept();
  });
  // Has to start before PasswordBox is called, because nothing after that call runs while the
  // dialog is open.
  timer.start(5);
  auto ui = platform::MakeQtUi();
  ok = ui->PasswordBox("Enter Password", "", typed);
  return seen;
}

void ExpectCentred(const PasswordSeen& seen) {
  EXPECT_EQ(seen.caption, "Enter Password");
  EXPECT_TRUE(seen.masked);
  // The window frame is known only once the box is up; its few pixels may
  // move the box off the exact centre.
  EXPECT_NEAR(seen.frame.center().x(), seen.monitor.center().x(), 4);
  EXPECT_NEAR(seen.frame.center().y(), seen.monitor.center().y(), 4);
  EXPECT_TRUE(seen.monitor.contains(seen.frame));
}

}  // namespace

TEST_F(FormHooks, SplashShowsTheAboutBoxAtTheTopLeftUntilHidden) {
  ShowSignOnSplash(true);
  QPointer<TfrmAbout> splash = SignOnSplash();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_FALSE(splash->isModal());
  EXPECT_EQ(splash->windowTitle().toStdString(), "About this program");
  EXPECT_EQ(splash->Text("lblProgramName"), "vtXX99");
  // The splash goes to the corner of the area left free by panels and task bars, not of the whole
  // screen.
  EXPECT_EQ(splash->pos(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());

  ShowSignOnSplash(true);  // a second call keeps the one box
  EXPECT_EQ(SignOnSplash(), splash.data());

  ShowSignOnSplash(false);
  EXPECT_EQ(SignOnSplash(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull());  // the box was freed
  ShowSignOnSplash(false);       // nothing left to close
}

// The user frees the splash behind the back of ShowSignOnSplash. SignOnSplash must then give null
// instead of the old pointer, and the later call to hide it must do nothing.
TEST_F(FormHooks, SplashClosedByTheUserIsNotClosedAgain) {
  ShowSignOnSplash(true);
  QPointer<TfrmAbout> splash = SignOnSplash();
  ASSERT_NE(splash, nullptr);
  splash->btnExitClick();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull());
  EXPECT_EQ(SignOnSplash(), nullptr);
  ShowSignOnSplash(false);
}

TEST_F(FormHooks, SimpleSignOnShowsTheSplashWhileAsking) {
  vttest::InDirectory here(dir_.path());
  SysDir = dir_.path() + "/";
  // The record starts with the three-letter user code, followed directly by the password. Both are
  // in upper case while the answers come in lower case, so the sign-on succeeds only if case is
  // ignored.
  vttest::WriteFile(dir_ / "SE.vtx", "ABCSECRET    A  rights\r\n");
  auto owned = std::make_unique<SignOnUi>();
  // SetUi takes over the object; the plain pointer kept here is good only until another user
  // interface is set.
  SignOnUi* ui = owned.get();
  platform::SetUi(std::move(owned));
  SignOnSplashHook = ShowSignOnSplash;
  AskInitials();
  EXPECT_EQ(UserCode, "ABC");
  EXPECT_EQ(ui->asked, (std::vector<std::string>{"User Code", "Enter Password"}));
  EXPECT_EQ(ui->splashUp, (std::vector<bool>{true, true}));
  EXPECT_EQ(SignOnSplash(), nullptr);  // closed after a good sign-on
}

TEST_F(FormHooks, InstalledOnlyForAPersonAtADisplay) {
  // With a scripted user interface nobody is at the display, so installing must leave both hooks
  // null.
  Script("");
  InstallFormHooks();
  EXPECT_EQ(SignOnSplashHook, nullptr);
  EXPECT_EQ(HelpViewerHook, nullptr);
  EXPECT_FALSE(FormsShownToUser());

  platform::SetUi(std::make_unique<AtDisplayUi>());
  EXPECT_TRUE(FormsShownToUser());
  InstallFormHooks();
  EXPECT_EQ(SignOnSplashHook, &ShowSignOnSplash);
  EXPECT_EQ(HelpViewerHook, &ShowHelpViewer);
}

TEST_F(FormHooks, OneMonitorTakesThePasswordBoxInItsCentre) {
  ASSERT_EQ(QGuiApplication::screens().size(), 1);
  EXPECT_FALSE(platform::HasSecondMonitor());
  EXPECT_FALSE(HasSecondMonitor());
  EXPECT_EQ(platform::PromptMonitorNumber(), 0);
  // The old text must be replaced by what is typed, not kept or added to.
  std::string typed = "old";
  bool ok = false;
  PasswordSeen seen = AskInteractivePassword(typed, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(typed, "pw1");
  ExpectCentred(seen);
}

// Runs in a second process of this program, on an offscreen screen of two
// monitors (see the next test).
TEST_F(FormHooks, TwoMonitorsChild) {
  // The variable is set only by the next test when it starts the child process. In a normal run
  // there is one screen and the checks below could not hold.
  if (!std::getenv("VT_TEST_TWO_MONITORS")) GTEST_SKIP() << "runs in a child process";
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  EXPECT_TRUE(platform::HasSecondMonitor());
  EXPECT_TRUE(HasSecondMonitor());
  EXPECT_EQ(platform::PromptMonitorNumber(), 1);
  std::string typed;
  bool ok = false;
  PasswordSeen seen = AskInteractivePassword(typed, ok);
  EXPECT_TRUE(ok);
  // The right monitor starts at x = 800, where the left one ends, and is 1024 wide. Its centre is
  // therefore near x = 1311 and y = 383, well away from that of the left one.
  EXPECT_EQ(seen.monitor, QRect(800, 0, 1024, 768));
  ExpectCentred(seen);
}

TEST_F(FormHooks, TwoMonitorsTakeThePasswordBoxOnTheSecond) {
  // The child carries this variable, so it can never start a further child from here.
  if (std::getenv("VT_TEST_TWO_MONITORS")) GTEST_SKIP();
  std::string config = dir_ / "screens.json";
  vttest::WriteFile(config,
                    "{\"screens\": ["
                    "{\"name\": \"left\", \"x\": 0, \"y\": 0, \"width\": 800, \"height\": 600, "
                    "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1},"
                    "{\"name\": \"right\", \"x\": 800, \"y\": 0, \"width\": 1024, \"height\": 768, "
                    "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
  // The link leads to the program now running, wherever it was built; it exists on Linux.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto r = vttest::Run({self, "--gtest_filter=FormHooks.TwoMonitorsChild"},
                       {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config},
                        {"VT_TEST_TWO_MONITORS", "1"},
                        {"DISPLAY", ""},
                        {"WAYLAND_DISPLAY", ""},
                        {"VT_UI_SCRIPT", ""}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // A skipped test also ends with exit code 0, so the output must say that one test passed to
  // prove that the child did the checks.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}
