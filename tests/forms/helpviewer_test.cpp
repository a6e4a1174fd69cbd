/*
 * Checks the help viewer as a bare dialog, as a chain of modal viewers and as a window that stays
 * open beside the program. A small topic made in memory serves the dialog tests, while the
 * browsing tests build a help file in the test's directory and follow links through it. Modal
 * viewers block their caller, so a timer-driven helper acts on them from inside their own event
 * loop. The last two tests work as a pair: one starts this program again as a child process, and
 * the other runs only there, where no application object exists yet.
 */
#include "forms/helpviewer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/helpfile.h"
#include "forms_fixture.h"
#include "support/silent_ui.h"

namespace {

// Answers like the silent interface but claims a person at a display.
class ViewerAtDisplayUi : public vttest::SilentUi {
 public:
  // InstallHelpViewer sets its hook in this mode and leaves it empty for scripted and unattended
  // runs.
  platform::UiMode Mode() const override { return platform::UiMode::Interactive; }
};

// The names carry blanks on purpose: behind the topic and the first link, in front of the second
// link, and nothing but blanks in the third. The tests can so tell where blanks are kept and where
// they are cut. The byte 0x80 is the euro sign in code page 1252 and checks that text outside
// ASCII comes back unchanged.
tHelpTopicContent Topic() {
  tHelpTopicContent t;
  t.Name = "CONVERT ";
  t.Lines = {"Converts binary SOA files", "into text files.", "Price: 5\x80"};
  t.Links = {{20, "SOATX   "}, {40, "  SOAVL"}, {60, "        "}};
  return t;
}

class HelpViewerTest : public vttest::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // WriteHelpFile puts its file into this same directory, so the help code finds the test's file
    // and no installed one.
    SysDir = dir_.path() + "/";
    // A help file left open by an earlier test would otherwise go on answering.
    CloseHelpFile();
  }
  void TearDown() override {
    // Closed before the base class restores SysDir and before the temporary directory goes away.
    CloseHelpFile();
    HelpViewerHook = nullptr;
    FormsTest::TearDown();
  }
  // Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves this
  // helper, not the test that called it.
  void WriteHelpFile(const std::vector<tHelpSourceTopic>& topics) {
    std::string bytes, error;
    ASSERT_TRUE(BuildHelpFile(topics, bytes, error)) << error;
    vttest::WriteFile(dir_ / "EKXX00.HLP", bytes);
    // Makes the next request open the file just written.
    CloseHelpFile();
  }
};

// Acts on every viewer that comes up modally, one action per viewer, and
// closes any viewer beyond the list.
class ViewerDriver {
 public:
  using Action = std::function<void(THelpViewer&)>;
  // The timer ticks only while an event loop runs, so the driver must exist before the blocking
  // call that shows a viewer. That call's own loop then delivers the ticks.
  explicit ViewerDriver(std::vector<Action> actions) : actions_(std::move(actions)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }
  std::vector<std::string> captions;
  std::vector<std::string> texts;

 private:
  void Tick() {
    auto* viewer = dynamic_cast<THelpViewer*>(QApplication::activeModalWidget());
    // One viewer after another may take the same address: each is marked.
    if (!viewer || !viewer->isVisible() || viewer->property("driven").toBool()) return;
    // The mark lives on the viewer itself, so a new viewer at an old address is unmarked and gets
    // its turn. It is set before the action, so later ticks pass over a viewer that has been
    // handled.
    viewer->setProperty("driven", true);
    captions.push_back(viewer->Caption());
    texts.push_back(viewer->Text());
    // Closing a surplus viewer keeps the test from hanging. Its caption has been recorded by then,
    // so comparing the captions still shows that it appeared.
    if (next_ < actions_.size())
      actions_[next_++](*viewer);
    else
      viewer->CloseClick();
  }
  std::vector<Action> actions_;
  size_t next_ = 0;
  QTimer timer_;
};

}  // namespace

TEST_F(HelpViewerTest, ShowsTheTopicWithItsCaptionLinesAndLinks) {
  THelpViewer viewer(Topic());
  // The program code and the topic name both lose their trailing blanks in the caption.
  EXPECT_EQ(viewer.Caption(), "vtXX99 - CONVERT");
  EXPECT_EQ(viewer.Text(), "Converts binary SOA files\ninto text files.\nPrice: 5\x80\n");
  // The list shows the names with their blanks; only the name handed on as the next topic is
  // trimmed.
  EXPECT_EQ(viewer.LinkTexts(), (std::vector<std::string>{"SOATX   ", "  SOAVL", "        "}));
  auto* go = viewer.findChild<QPushButton*>("btnGo");
  ASSERT_NE(go, nullptr);
  EXPECT_FALSE(go->isEnabled());  // nothing picked yet
  ASSERT_TRUE(viewer.SelectLink(1));
  EXPECT_TRUE(go->isEnabled());
  // With three links the valid numbers are 0 to 2, so 3 and -1 are the nearest wrong ones.
  EXPECT_FALSE(viewer.SelectLink(3));
  EXPECT_FALSE(viewer.SelectLink(-1));

  // Without a program code the caption is the topic name alone.
  ProgramInfo.ProgramCode = "        ";
  EXPECT_EQ(THelpViewer(Topic()).Caption(), "CONVERT");
}

TEST_F(HelpViewerTest, PickingALinkGivesTheNextTopicAndClosingEndsTheHelp) {
  struct Case {
    const char* what;
    std::function<void(THelpViewer&)> act;
    std::string next;
    int result;
  };
  const std::vector<Case> cases = {
      {"Go with the first link", [](THelpViewer& v) { v.SelectLink(0), v.GoClick(); }, "SOATX", QDialog::Accepted},
      {"Go with the second link", [](THelpViewer& v) { v.SelectLink(1), v.GoClick(); }, "SOAVL", QDialog::Accepted},
      {"double-click", [](THelpViewer& v) {
         // The list's signal is emitted directly, which tests the connection without depending on
         // mouse positions or the desktop's click settings.
         auto* list = v.findChild<QListWidget*>("lstLinks");
         emit list->itemActivated(list->item(1));
       }, "SOAVL", QDialog::Accepted},
      {"Go with nothing picked", [](THelpViewer& v) { v.GoClick(); }, "", -1},
      {"a blank link leads nowhere", [](THelpViewer& v) { v.FollowLink(2); }, "", -1},
      {"Close after picking", [](THelpViewer& v) { v.SelectLink(0), v.CloseClick(); }, "", QDialog::Rejected},
      {"Close button", [](THelpViewer& v) { v.findChild<QPushButton*>("btnClose")->click(); }, "",
       QDialog::Rejected},
  };
  for (const auto& c : cases) {
    THelpViewer viewer(Topic());
    // Accepted is 1 and Rejected is 0, so -1 shows that an action left the dialog undecided, as Go
    // does with nothing picked.
    viewer.setResult(-1);
    c.act(viewer);
    EXPECT_EQ(viewer.NextTopic(), c.next) << c.what;
    EXPECT_EQ(viewer.result(), c.result) << c.what;
  }
}

TEST_F(HelpViewerTest, ModalViewerEndsOnALinkOrOnEscape) {
  {
    ViewerDriver driver({[](THelpViewer& v) { v.FollowLink(0); }});
    EXPECT_EQ(ShowHelpViewer(Topic()), "SOATX");
  }
  {
    ViewerDriver driver({[](THelpViewer& v) {
      // The key goes straight to the dialog, so the test does not depend on which widget has the
      // focus.
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&v, &esc);
    }});
    EXPECT_EQ(ShowHelpViewer(Topic()), "");
  }
}

TEST_F(HelpViewerTest, HelpTextFollowsLinksThroughTheFile) {
  using R = tHelpSourceRecord;
  // HIDDEN is a plain link and does not appear in the viewer's list. The list positions therefore
  // count listed links only: 0 is OPTIONS and 1 is NOSUCH.
  WriteHelpFile({
      {"vtXX99", {{R::Text, "Main help"}, {R::Link, "HIDDEN"}, {R::ListedLink, "OPTIONS"}, {R::ListedLink, "NOSUCH"}}},
      {"OPTIONS", {{R::Text, "Options line 1"}, {R::Text, "Options line 2"}, {R::ListedLink, "vtXX99"}}},
  });
  HelpViewerHook = ShowHelpViewer;
  ViewerDriver driver({
      [](THelpViewer& v) {
        EXPECT_EQ(v.LinkTexts(), (std::vector<std::string>{"OPTIONS", "NOSUCH"}));
        v.SelectLink(0), v.GoClick();
      },
      [](THelpViewer& v) { v.FollowLink(0); },  // back to the program's topic
      [](THelpViewer& v) { v.FollowLink(1); },  // a topic the file does not hold ends the help
  });
  // Blocks until the chain of viewers ends. Three captions prove that NOSUCH opened no fourth
  // viewer.
  ShowProgramHelp(ProgramInfo.ProgramCode);
  EXPECT_EQ(driver.captions,
            (std::vector<std::string>{"vtXX99 - Help", "vtXX99 - OPTIONS", "vtXX99 - Help"}));
  ASSERT_EQ(driver.texts.size(), 3u);
  EXPECT_EQ(driver.texts[1], "Options line 1\nOptions line 2\n");
}

// F1 of a program: its own topic in a viewer that leaves the program's
// window usable; links are followed in the same viewer, Close hides it and
// F1 again shows the program's topic in it once more.
TEST_F(HelpViewerTest, ProgramHelpWindowBrowsesTheFileBesideTheProgram) {
  using R = tHelpSourceRecord;
  WriteHelpFile({
      {"vtXX99", {{R::Text, "Main help"}, {R::ListedLink, "OPTIONS"}, {R::ListedLink, "NOSUCH"}}},
      {"OPTIONS", {{R::Text, "Options line 1"}, {R::ListedLink, "vtXX99"}}},
  });
  QWidget program;
  program.show();
  ASSERT_TRUE(ShowProgramHelpWindow(&program));
  THelpViewer* viewer = ProgramHelpWindow();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  // A modal viewer would lock the program's window; this one must leave it usable.
  EXPECT_FALSE(viewer->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(viewer->Caption(), "vtXX99 - Help");
  EXPECT_EQ(viewer->Text(), "Main help\n");
  // Each step starts from the topic the step before it left, so the order matters: to OPTIONS,
  // back to the program's help, then to a topic that does not exist.
  struct Step {
    int link;
    std::string caption, text;
  } steps[] = {
      {0, "vtXX99 - OPTIONS", "Options line 1\n"},
      {0, "vtXX99 - Help", "Main help\n"},
      {1, "vtXX99 - Help", "Main help\n"},  // a topic the file does not hold: the topic stays
  };
  for (const Step& st : steps) {
    viewer->FollowLink(st.link);
    EXPECT_EQ(viewer->Caption(), st.caption) << st.link;
    EXPECT_EQ(viewer->Text(), st.text) << st.link;
    EXPECT_TRUE(viewer->isVisible());
  }
  // Leaves the viewer on OPTIONS before it closes, so the caption after reopening proves the
  // return to the program's own topic.
  viewer->FollowLink(0);
  viewer->CloseClick();
  EXPECT_FALSE(viewer->isVisible());
  ASSERT_TRUE(ShowProgramHelpWindow(&program));
  EXPECT_EQ(ProgramHelpWindow(), viewer);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->Caption(), "vtXX99 - Help");

  // No topic for the program, or no help file: nothing is shown.
  viewer->CloseClick();
  ProgramInfo.ProgramCode = "vtXX98  ";
  EXPECT_FALSE(ShowProgramHelpWindow(&program));
  EXPECT_FALSE(viewer->isVisible());
  // The valid code is back, so the next refusal can come only from the file that is gone.
  ProgramInfo.ProgramCode = "vtXX99  ";
  std::filesystem::remove(dir_ / "EKXX00.HLP");
  // Without this the help could still be read from the file opened earlier.
  CloseHelpFile();
  EXPECT_FALSE(ShowProgramHelpWindow(&program));
  EXPECT_FALSE(viewer->isVisible());
}

TEST_F(HelpViewerTest, InstalledOnlyForAPersonAtADisplay) {
  HelpViewerHook = nullptr;
  Script("");
  InstallHelpViewer();
  EXPECT_EQ(HelpViewerHook, nullptr);
  platform::SetUi(platform::MakeUnattendedUi());
  InstallHelpViewer();
  EXPECT_EQ(HelpViewerHook, nullptr);
  platform::SetUi(std::make_unique<ViewerAtDisplayUi>());
  InstallHelpViewer();
  EXPECT_EQ(HelpViewerHook, &ShowHelpViewer);
}

// Help mode shows the viewer before the program has made its application
// object: the viewer makes it. Runs in a fresh process of this program.
TEST(HelpViewerAlone, ChildMakesTheApplicationItself) {
  // A plain TEST without the fixture, because FormsTest makes the application object in SetUp and
  // this test needs a process without one.
  if (!std::getenv("VT_TEST_NO_APPLICATION")) GTEST_SKIP() << "runs in a child process";
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  ProgramInfo.ProgramCode = "vtRE16  ";
  THelpViewer viewer(Topic());
  EXPECT_NE(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(viewer.Caption(), "vtRE16 - CONVERT");
}

TEST(HelpViewerAlone, ViewerNeedsNoApplicationBeforehand) {
  if (std::getenv("VT_TEST_NO_APPLICATION")) GTEST_SKIP();
  // Linux keeps the path of the running program under this link.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto r = vttest::Run({self, "--gtest_filter=HelpViewerAlone.ChildMakesTheApplicationItself"},
                       {{"VT_TEST_NO_APPLICATION", "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // A skipped test also ends with exit code 0, so the output must show that one test really
  // passed.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}
