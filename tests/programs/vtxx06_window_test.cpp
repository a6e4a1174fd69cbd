// The viewer window offscreen on generated print files
// (tests/programs/vtxx06_gen.py): keys, Go To, zoom and the scroll bars,
// the search with its form, the detail-view and font menus; and the
// command line read in-process.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/startup.h"
#include "core/userdefaults.h"
#include "platform/ui.h"
#include "programs/vtxx06/ui/mfxx06.h"
#include "programs/vtxx06/ui/viewer.h"
#include "programs/vtxx06/ui/vtxx06CB.h"
#include "programs/vtxx06/ui/vtxx06pd.h"
#include "support/silent_ui.h"
#include "support/test_util.h"

namespace {

using vttest::ReadFile;
using vttest::SourcePath;
using vttest::TempDir;
namespace fs = std::filesystem;

// Stands in for the user at the boxes the window opens: a test queues answers and buttons
// beforehand and reads the recorded texts afterwards. The queues are used up from the front, so
// their order must be the order in which the code under test asks.
class AnsweringUi : public vttest::SilentUi {
 public:
  std::vector<std::string> answers;  // input boxes, in order
  std::vector<platform::Button> buttons;
  std::vector<std::string> messages;
  std::vector<std::string> inputs;  // captions of the input boxes asked
  // The text is recorded before a button is chosen, so a test sees the message whatever the answer
  // was. With no queued button, or one that the box does not offer, the answer falls back to
  // platform::SafeAnswer.
  platform::Button MessageBox(platform::MsgType, unsigned allowed, const std::string&,
                              const std::string& text) override {
    messages.push_back(text);
    if (!buttons.empty()) {
      auto b = buttons.front();
      // A queued button is used up even when the box does not allow it, so it cannot answer a
      // later box.
      buttons.erase(buttons.begin());
      if (allowed & b) return b;
    }
    return platform::SafeAnswer(allowed);
  }
  // An empty queue acts as a cancelled box, and so does the queued text "<Cancel>". On both ways
  // out `value` keeps what the caller put in it.
  bool InputBox(const std::string& caption, const std::string&, std::string& value) override {
    inputs.push_back(caption);
    if (answers.empty()) return false;
    const std::string a = answers.front();
    answers.erase(answers.begin());
    if (a == "<Cancel>") return false;
    value = a;
    return true;
  }
  // The fixed name and size are what DetailViewAndFont expects to find in the stored user
  // defaults.
  bool FontDialog(const std::string&, platform::FontSpec& font) override {
    font.name = "DejaVu Serif";
    font.size = 11;
    return true;
  }
};

// Element 0 of the list is what Parameter(1) returns, so `params[3]` in the cases below is
// Parameter(4).
void SetParameters(const std::vector<std::string>& params) { ProgramParameters = params; }

// Gives each test a rebuilt viewer object, a scripted UI and a folder with one generated print
// file. SetUp does not open the window; a test calls Show() once its own settings are in place.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::EnsureApplication();
    auto u = std::make_unique<AnsweringUi>();
    // The raw pointer is taken before the move, because SetUi receives the ownership. It must not
    // be used after TearDown has put another UI in place.
    ui = u.get();
    platform::SetUi(std::move(u));
    // The generator writes its files to `gen`; just twelve.prn is copied to `data`, the folder the
    // viewer is pointed at.
    const auto r = vttest::Run({vttest::Python(), SourcePath("tests/programs/vtxx06_gen.py"), "all", gen.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::copy_file(gen / "twelve.prn", data / "twelve.prn");
    UserCode = "USR";
    DefaultDirectory = data.path() + "/";
    ProgramInfo.ProgramCode = "vtXX06  ";
    TopLeftScrollBars = true;
    auto& v = Viewer();
    // Viewer() returns a reference to an object that outlives the tests, so it is destroyed and
    // built again at the same address. That drops the page, zoom and search state of the test
    // before. Nothing may touch the object between these two statements.
    v.~PrintFileViewer();
    new (&v) vtxx06::PrintFileViewer();
    v.Settings.dataPath = data.path() + "/";
    v.Settings.cfPrefix = "AB";
    v.PrintToPrinter = true;  // no output file
    v.PrintFileName = "twelve.prn";
  }
  // The window goes first because it was built with a pointer to the search form. The UI is
  // replaced last, when no form is left that could ask something.
  void TearDown() override {
    window.reset();
    search.reset();
    platform::SetUi(nullptr);
  }
  void Show() {
    search = std::make_unique<TfrmvtXX06CB>();
    window = std::make_unique<TfrmVtxx06>(search.get());
    window->resize(1100, 900);
    window->show();
    QApplication::processEvents();
    // The events of showing are run first, so that the layout is worked out from the final size of
    // 1100 x 900; the second round handles what the layout itself posted.
    window->FormResize();
    QApplication::processEvents();
  }
  // Sends the events straight to the image widget, so the result does not depend on which widget
  // has the focus. sendEvent returns after the handler has run; processEvents then handles posted
  // events such as repaints.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(window->Image(), &press);
    QApplication::sendEvent(window->Image(), &release);
    QApplication::processEvents();
  }
  int Page() const { return Viewer().CurrentPage; }

  TempDir gen, data;
  AnsweringUi* ui = nullptr;
  std::unique_ptr<TfrmvtXX06CB> search;
  std::unique_ptr<TfrmVtxx06> window;
};

// The steps build on each other: every expectation starts from the page the step before left, so a
// new step has to end where the next one begins.
TEST_F(WindowTest, Keys) {
  Show();
  ASSERT_EQ(Viewer().PageCount, 12);
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(window->PageLabel()->text().toStdString(), "Page 1 of 12");
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Page(), 2);
  Key(Qt::Key_End);
  EXPECT_EQ(Page(), 12);
  Key(Qt::Key_Home);
  EXPECT_EQ(Page(), 1);
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(Page(), 12);
  Key(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(Page(), 1);
  Key(Qt::Key_PageDown, Qt::AltModifier);  // Alt alone: nothing
  EXPECT_EQ(Page(), 1);
  // Shift does not change the key: the page goes from 1 to 2 as with a plain Page Down.
  Key(Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_EQ(Page(), 2);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(Page(), 1);
}

TEST_F(WindowTest, GoTo) {
  Show();
  // A number above the page count is taken as the last page: 9999 gives page 12.
  ui->answers = {"9999"};
  window->btnGoToClick();
  EXPECT_EQ(Page(), 12);
  // "x": "Not a valid number"; Cancel keeps the page.
  ui->answers = {"x"};
  // The text "x" uses up the input answer and the Cancel button answers the message about it, so
  // no second input box is needed.
  ui->buttons = {platform::btnCancel};
  window->btnGoToClick();
  EXPECT_EQ(Page(), 12);
  ASSERT_FALSE(ui->messages.empty());
  EXPECT_EQ(ui->messages.back(), "Not a valid number");
  // OK asks again.
  ui->answers = {"x", "4"};
  ui->buttons = {platform::btnOK};
  window->btnGoToClick();
  EXPECT_EQ(Page(), 4);
}

// Zoom runs in a cycle: the first click gives 2, and two more clicks lead back to 1, where both
// bars are hidden and the offset is 0.
TEST_F(WindowTest, ZoomAndScrollBars) {
  Show();
  EXPECT_FALSE(window->HorizontalBar()->isVisible());
  window->btnZoomClick();
  EXPECT_EQ(Viewer().Zoom, 2);
  EXPECT_TRUE(window->HorizontalBar()->isVisible());
  // In this layout the bar counts in percent of the zoomed page, which is why the offset below
  // divides by 100. With a page 800 pixels wide, value 10 at zoom 2 gives 2 x 800 x 10 / 100 =
  // 160.
  EXPECT_EQ(window->HorizontalBar()->maximum(), 100);
  // A bar step scrolls: round(2 x width x 10 / 100).
  Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(window->HorizontalBar()->value(), 10);
  EXPECT_EQ(Viewer().ScrollX, static_cast<int>(std::lround(2.0 * Viewer().PageWidthPx * 10 / 100)));
  Key(Qt::Key_Down);
  EXPECT_EQ(window->VerticalBar()->value(), 1);
  window->btnZoomClick();
  window->btnZoomClick();
  EXPECT_EQ(Viewer().Zoom, 1);
  EXPECT_EQ(Viewer().ScrollX, 0);
  EXPECT_FALSE(window->HorizontalBar()->isVisible());
  EXPECT_FALSE(window->VerticalBar()->isVisible());
  // The bottom-and-right layout: maximum Zoom x 10.
  TopLeftScrollBars = false;
  // The changed layout flag is picked up by the next zoom click, without building the window
  // again; at zoom 2 the maximum is 2 x 10 = 20.
  window->btnZoomClick();
  EXPECT_EQ(window->HorizontalBar()->maximum(), 20);
  EXPECT_EQ(window->VerticalBar()->maximum(), 20);
  // Offsets that would not fit 16 bits are held to the largest that does.
  Viewer().PageWidthPx = 100000;
  // 20 is the bar's maximum here, so this asks for the largest offset the bar can give on a page
  // 100000 pixels wide.
  window->HorizontalBar()->setValue(20);
  EXPECT_EQ(Viewer().ScrollX, 65535);
}

TEST_F(WindowTest, SearchShowsTheHitPage) {
  Show();
  ui->answers = {"secretword"};
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
  // The input box is answered from the queue while sendEvent runs, so the search is done by the
  // time it returns. The key goes through the image widget to test the shortcut as well as the
  // search.
  QApplication::sendEvent(window->Image(), &press);
  QApplication::processEvents();
  EXPECT_EQ(Page(), 9);
  ASSERT_TRUE(Viewer().HitFound);
  EXPECT_EQ(ui->inputs.back(), "Search data");
  // The hit is drawn red.
  const QImage& img = window->Canvas().Image();
  bool red = false;
  // Both loops stop at the first opaque red pixel; one is enough to show that the hit was drawn.
  for (int y = 0; y < img.height() && !red; ++y)
    for (int x = 0; x < img.width() && !red; ++x) red = img.pixel(x, y) == 0xFFFF0000u;
  EXPECT_TRUE(red);
  // The picture is kept for looking at; the test does not depend on whether it could be saved.
  img.save(QString::fromStdString(std::string(VT_BINARY_DIR) + "/screenshots/vtxx06_window_search.png"));
  // Next on the only hit: not found, page 1.
  window->btnNextClick();
  EXPECT_EQ(Page(), 1);
  ASSERT_FALSE(ui->messages.empty());
  // The text was typed in lower case and is reported in upper case.
  EXPECT_EQ(ui->messages.back(), "The data String \"SECRETWORD\" was not found");
  // A text inside an escape sequence: its page, nothing red.
  ui->answers = {"10U"};
  window->btnFindClick();
  EXPECT_EQ(Page(), 4);
  EXPECT_TRUE(Viewer().HitFound);
  // The canvas image is fetched again because the second search has drawn another page.
  const QImage& img2 = window->Canvas().Image();
  red = false;
  for (int y = 0; y < img2.height() && !red; ++y)
    for (int x = 0; x < img2.width() && !red; ++x) red = img2.pixel(x, y) == 0xFFFF0000u;
  EXPECT_FALSE(red);
  // The history keeps every text once, with no limit.
  EXPECT_EQ(search->HistoryCount(), 2);
  for (int i = 0; i < 300; ++i) search->AddToHistory("text " + std::to_string(i));
  search->AddToHistory("text 299");
  EXPECT_EQ(search->HistoryCount(), 302);
  // "text 0" is the oldest of the 300 and is still found. The match minds upper and lower case, so
  // "TEXT 0" has none.
  EXPECT_FALSE(search->NoMatch("text 0"));
  EXPECT_TRUE(search->NoMatch("TEXT 0"));
}

TEST_F(WindowTest, DetailViewAndFont) {
  Show();
  // The starting value comes from the stored option, so the test checks that the click flips it
  // rather than expecting a fixed value.
  const bool before = window->DetailView;
  window->mnuShowDetailViewClick();
  EXPECT_NE(window->DetailView, before);
  // The menu text names what the next click will do, so it is the opposite of the present state.
  EXPECT_EQ(window->DetailViewAction()->text().toStdString(),
            window->DetailView ? "&Show List Values" : "&Show Detail View");
  EXPECT_EQ(window->DetailViewAction()->toolTip().toStdString(),
            window->DetailView ? "Do not show Detail View in Open File Dialog Box"
                               : "Show Detail View in Open File Dialog Box");
  // The option is loaded again so that the comparison is made with what the click stored, not with
  // a value left in memory.
  UserDefaults.LoadOption();
  EXPECT_EQ(UserDefaults.Option(), window->DetailView ? 1 : 0);
  window->mnuFontClick();
  tUserFont stored;
  UserDefaults.LoadFont(stored);
  EXPECT_EQ(stored.Name, "DejaVu Serif");
  EXPECT_EQ(stored.Size, 11);
}

// One command line and what it must give. `file` is compared with the fourth parameter itself, and
// "*.*" stands for a command line that has none.
struct CommandCase {
  std::vector<std::string> params;
  std::string file;
  bool printer;
  bool topLeft;
};

// The print dialog's page boxes: they start at the current page, their
// arrows keep to 1 .. the page count, and a number typed above the count
// reaches the printing as typed (which lowers it to the last page).
TEST(PrintDialog, PageBoxesStepWithinThePagesAndTakeANumberTypedAbove) {
  platform::EnsureApplication();
  QWidget window;
  int first = 0, last = 0;
  // The callback takes the place of the printing and keeps the page numbers handed to it in
  // `first` and `last`, which must outlive the dialog's click below.
  auto* dialog = new Tfrmvtxx06pd(&window, 3, 10, [&](int f, int l) { first = f, last = l; }, nullptr);
  EXPECT_EQ(dialog->seFirstPage->value(), 3);
  EXPECT_EQ(dialog->seLastPage->value(), 3);
  tPageSpinBox* box = dialog->seLastPage;
  // The steps run on one box that starts at 3: +20 stops at 10, +1 stays there, -3 gives 7, -20
  // stops at 1 and -1 stays there.
  struct Step {
    int steps, value;
  } steps[] = {{20, 10}, {1, 10}, {-3, 7}, {-20, 1}, {-1, 1}};
  for (const Step& s : steps) {
    box->stepBy(s.steps);
    EXPECT_EQ(box->value(), s.value) << s.steps;
  }
  // With the old text selected, the first 9 replaces it and the second makes 99. Without the
  // selection the digits would be added to the 1 left by the steps.
  box->selectAll();
  for (int key : {Qt::Key_9, Qt::Key_9}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar('9')));
    QApplication::sendEvent(box, &press);
  }
  EXPECT_EQ(box->value(), 99);
  dialog->btnPrintClick();
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 99);
  // From a number above the count the arrow goes back to the last page.
  auto* again = new Tfrmvtxx06pd(&window, 12, 10, [](int, int) {}, nullptr);
  // A current page above the count is lowered when the dialog is built: 12 of 10 starts at 10.
  EXPECT_EQ(again->seFirstPage->value(), 10);
  // One step down from 500 would be 499, still above the count, so the box goes to 10 instead.
  again->seFirstPage->setValue(500);
  again->seFirstPage->stepBy(-1);
  EXPECT_EQ(again->seFirstPage->value(), 10);
}

TEST(ViewerCommandLine, Parameters) {
  const CommandCase cases[] = {
      {{"USR", "01", "TESTCF"}, "*.*", false, true},
      {{"USR", "01", "TESTCF", "a.prn", "yes"}, "a.prn", true, true},
      {{"USR", "01", "TESTCF", "a.prn", "Y"}, "a.prn", true, true},
      {{"USR", "01", "TESTCF", "a.prn", "no"}, "a.prn", false, true},
      {{"USR", "01", "TESTCF", "a.prn", ""}, "a.prn", false, true},
      {{"USR", "01", "TESTCF", "a.prn", "n", "-OS"}, "a.prn", false, false},
      {{"USR", "01", "TESTCF", "a.prn", "n", "-os"}, "a.prn", false, false},
      {{"USR", "01", "TESTCF", "a.prn", "n", "-OX"}, "a.prn", false, true},
      {{"USR", "01", "TESTCF", "a.prn", "n", "/O1"}, "a.prn", false, true},
      {{"USR", "01", "TESTCF", "a.prn", "n", "-O"}, "a.prn", false, true},
      {{"USR", "01", "TESTCF", "-OS"}, "-OS", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.size() > 3 ? c.params[3] : "none");
    SetParameters(c.params);
    // Set back before each reading, because a row with -OS turns the flag off and the row after it
    // may expect it on.
    TopLeftScrollBars = true;
    ReadViewerParameters();
    EXPECT_EQ(ParameterCount() >= 4 ? Parameter(4) : "*.*", c.file);
    EXPECT_EQ(Viewer().PrintToPrinter, c.printer);
    EXPECT_EQ(TopLeftScrollBars, c.topLeft);
  }
  SetParameters({"USR", "01", "TESTCF", "a", ""});
  ReadViewerParameters();
  // An empty fifth parameter and a missing one are told apart: a blank for the first, "?" for the
  // second.
  EXPECT_EQ(PrintOptionLetter, " ");
  SetParameters({"USR", "01", "TESTCF", "a"});
  ReadViewerParameters();
  EXPECT_EQ(PrintOptionLetter, "?");
  // Parameter 3 in lower case with blanks names the stored key.
  CFKey = "TESTCF      ";
  // The stored key is padded to 12 characters, so the parameter has to be trimmed, raised to upper
  // case and compared without regard to the padding. A missing third parameter matches nothing.
  SetParameters({"USR", "01", "  testcf "});
  EXPECT_TRUE(ConfigurationParameterMatches());
  SetParameters({"USR", "01", "OTHER"});
  EXPECT_FALSE(ConfigurationParameterMatches());
  SetParameters({"USR", "01"});
  EXPECT_FALSE(ConfigurationParameterMatches());
}

}  // namespace
