// The run window: data rows, message lines, totals, progress labels, Turbo
// Mode, closing while the work runs, the engine entry, and the same
// operations without a window.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "core/dates.h"
#include "core/errorobject.h"
#include "forms/runwindow.h"
#include "forms/trayicon.h"
#include "forms_fixture.h"
#include "platform/qt_text.h"
#include "support/silent_ui.h"

namespace {

// Answers like the silent interface but claims a person at a display.
class ReaderAtDisplayUi : public vttest::SilentUi {
 public:
  // EndRunWindow holds the window open for a reader in this mode; with scripted answers it closes
  // at once.
  platform::UiMode Mode() const override { return platform::UiMode::Interactive; }
};

using vttest::FormsTest;

// Numbered texts let a row be traced to its call: the third call writes POLICY3 and b3.
std::string Call(int n) { return "POLICY" + std::to_string(n); }
std::string Second(int n) { return "b" + std::to_string(n); }

// Qt holds the text as Unicode, while the program's strings are bytes in code page 1252;
// converting back lets both be compared.
std::string Text(const QLabel* l) { return platform::ToCp1252(l->text()); }

QColor FontColour(const QLabel* l) { return l->palette().color(QPalette::WindowText); }

// A plain window that counts its repaints.
class CountingWindow : public tRunWindow {
 public:
  int repaints = 0;
  // Only counts, so the rolling tests can check how often a repaint is asked for without drawing
  // anything.
  void Repaint() override { ++repaints; }
};

// ---- Data rows -----------------------------------------------------------

struct RollCase {
  int calls;
  // Once 15 calls are reached this is calls - 14, so 20 calls leave call 6 in row 1. It is written
  // out by hand as a check on the formula in the test.
  int firstShown;  // the call shown in row 1 (0: row 1 empty)
};

// GoogleTest prints a failing parameter through this function; without it the bytes of the struct
// would appear.
void PrintTo(const RollCase& c, std::ostream* os) { *os << c.calls << " calls"; }

// FormsTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class RowRolling : public FormsTest, public ::testing::WithParamInterface<RollCase> {};

TEST_P(RowRolling, RowsHoldTheLatestFifteenAndRowSixteenRepeatsTheNewest) {
  const RollCase c = GetParam();
  CountingWindow w;
  for (int i = 1; i <= c.calls; ++i) w.UpdateData(Call(i), Second(i));

  for (int row = 1; row <= 15; ++row) {
    // After 20 calls, row 15 holds call 20 and row 1 holds call 6. After 14 calls, row 1 works out
    // as call 0, which does not exist, so that row must still be empty.
    int call = c.calls - 15 + row;  // row 15 holds the newest
    const tDataRow& r = w.Row(row);
    if (call < 1) {
      EXPECT_EQ(r, tDataRow{}) << "row " << row;
      continue;
    }
    EXPECT_EQ(r.First, Call(call)) << "row " << row;
    EXPECT_EQ(r.Second, Second(call)) << "row " << row;
    EXPECT_EQ(r.FirstColour, tRunColour::Teal);
    EXPECT_EQ(r.SecondColour, tRunColour::Gray);
    EXPECT_EQ(r.IndicatorColour, tRunColour::Green);
  }
  EXPECT_EQ(w.Row(1).First, c.firstShown ? Call(c.firstShown) : "");
  // Row 16 shows the same call as row 15 but in its own brighter colours, so the copy into row 15
  // must not take the colours along.
  const tDataRow& newest = w.Row(16);
  EXPECT_EQ(newest.First, Call(c.calls));
  EXPECT_EQ(newest.Second, Second(c.calls));
  EXPECT_EQ(newest.FirstColour, tRunColour::White);
  EXPECT_EQ(newest.SecondColour, tRunColour::Yellow);
  EXPECT_EQ(newest.IndicatorColour, tRunColour::Aqua);
  for (int row = 17; row <= 21; ++row) EXPECT_EQ(w.Row(row), tDataRow{}) << "row " << row;
  // Whole-number division gives the count: none after 14 calls, one after 15 or 21, three after
  // 45.
  EXPECT_EQ(w.repaints, c.calls / 15) << "a repaint every 15th call";
  EXPECT_EQ(w.UpdateDataCalls(), static_cast<uint64_t>(c.calls));
}

// The cases stand on both sides of the points where behaviour changes: 14, 15 and 16 around the
// full block of rows, and 45 for several repaints.
INSTANTIATE_TEST_SUITE_P(Calls, RowRolling,
                         ::testing::Values(RollCase{1, 0}, RollCase{14, 0}, RollCase{15, 1}, RollCase{16, 2},
                                           RollCase{20, 6}, RollCase{21, 7}, RollCase{45, 31}),
                         [](const ::testing::TestParamInfo<RollCase>& info) {
                           // Gives each case a readable name such as After15 in place of its
                           // index; test names may hold only letters, digits and underscores.
                           return "After" + std::to_string(info.param.calls);
                         });

TEST_F(FormsTest, IndicatorTravelsUpWithTheRowsAndStaysBesideRowSixteen) {
  CountingWindow w;
  w.UpdateData("A", "");
  // Set after A was written, so row 15 still has A without an indicator. The next call carries
  // "nb" up together with B.
  w.SetRowIndicator(16, "nb");
  w.UpdateData("B", "");
  // Row 15 takes row 16 as it stands after the new texts: the indicator of
  // the bottom row goes along; row 16 keeps it until it is set again.
  EXPECT_EQ(w.Row(15).First, "B");
  EXPECT_EQ(w.Row(15).Indicator, "nb");
  EXPECT_EQ(w.Row(16).Indicator, "nb");
  // Rows 0 and 22 lie just outside the rows in use. Writing to them is ignored, and reading them
  // gives an empty row.
  w.SetRowIndicator(0, "x");
  w.SetRowIndicator(22, "x");
  EXPECT_EQ(w.Row(0), tDataRow{});
  EXPECT_EQ(w.Row(22), tDataRow{});
}

TEST_F(FormsTest, WindowDrawsTheRowsWithTheirColoursAndHidesBlankOnes) {
  TVTXForm form;
  form.show();
  // Odd calls get a second text and even calls get only blanks, so neighbouring rows differ in
  // whether their second label shows.
  for (int i = 1; i <= 20; ++i) form.UpdateData(Call(i), i % 2 ? Second(i) : "   ");
  // A repaint is asked for at every fifteenth call, so calls 16 to 20 may not have reached the
  // labels yet. This brings them up to date before they are read.
  form.SyncRows();
  for (int row = 1; row <= 15; ++row) {
    // Twenty calls less the 15 rows leaves 5, so row 1 shows call 6 and row 15 shows call 20.
    int call = 5 + row;
    EXPECT_EQ(Text(form.DataLabel(row, 1)), Call(call));
    EXPECT_TRUE(form.DataLabel(row, 1)->isVisible());
    // A label counts as visible only if its parents are shown too, which is why the form is shown
    // before the rows are checked.
    EXPECT_EQ(form.DataLabel(row, 2)->isVisible(), call % 2 == 1) << "a blank text hides its label";
    EXPECT_EQ(FontColour(form.DataLabel(row, 1)), FontColour(form.DataLabel(1, 1)));
  }
  EXPECT_EQ(Text(form.DataLabel(16, 1)), Call(20));
  EXPECT_NE(FontColour(form.DataLabel(16, 1)), FontColour(form.DataLabel(15, 1)));
  // The pure white and yellow of the newest row are checked as exact values; the rows above it
  // only have to agree with one another.
  EXPECT_EQ(FontColour(form.DataLabel(16, 1)), QColor(255, 255, 255));
  EXPECT_EQ(FontColour(form.DataLabel(16, 2)), QColor(255, 255, 0));
  for (int row = 17; row <= 21; ++row)
    for (int col = 1; col <= 3; ++col) EXPECT_FALSE(form.DataLabel(row, col)->isVisible());
}

TEST_F(FormsTest, LongFirstColumnPushesTheSecondColumnRight) {
  TVTXForm form;
  form.show();
  form.UpdateData("SHORT", "x");
  // The second call moves SHORT up to row 14, so one short and one long row can be compared side
  // by side.
  form.UpdateData("A-VERY-LONG-POLICY-NUMBER-0000001", "y");
  form.SyncRows();
  const QLabel* a = form.DataLabel(15, 1);
  const QLabel* b = form.DataLabel(15, 2);
  // The second column starts 5 pixels after the end of the long text.
  EXPECT_EQ(b->x(), a->x() + a->width() + 5);
  const QLabel* shortB = form.DataLabel(14, 2);
  EXPECT_LT(shortB->x(), b->x()) << "a short first column leaves the second at its place";
  EXPECT_EQ(form.DataLabel(16, 2)->x(), b->x()) << "row 16 takes row 15's positions";
}

// ---- Messages and totals -------------------------------------------------

TEST_F(FormsTest, MessagesScrollUpFiveLines) {
  {
  // The inner block ends the window's life before the hook is checked at the end of the test.
  TVTXForm form;
  for (int i = 1; i <= 7; ++i) form.UpdateMessage("message " + std::to_string(i));
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(form.LabelText(MessageLine(n)), "message " + std::to_string(n + 2));
    EXPECT_EQ(Text(form.Label(MessageLine(n))), "message " + std::to_string(n + 2));
  }
  // The error object's lines come in through its hook while the window exists.
  ASSERT_NE(RunWindowMessageHook, nullptr);
  // The text enters at the bottom like any other message, and message 7 moves up one line.
  RunWindowMessageHook("E 3 policy failed");
  EXPECT_EQ(form.LabelText(tRunLabel::Message5), "E 3 policy failed");
  EXPECT_EQ(form.LabelText(tRunLabel::Message4), "message 7");
  }
  EXPECT_EQ(RunWindowMessageHook, nullptr) << "the window is gone";
}

TEST_F(FormsTest, TotalsStandRightAlignedWithTheirSpecialColumnsLeftOfThem) {
  TVTXForm form;
  form.show();
  form.SetLabelText(tRunLabel::TotalsSpecial1a, "1,234");
  form.SetLabelText(tRunLabel::TotalsSpecial1b, "of");
  EXPECT_FALSE(form.Label(tRunLabel::TotalsSpecial1a)->isVisible()) << "hidden until the work shows them";
  form.SetLabelVisible(tRunLabel::TotalsSpecial1a, true);
  form.SetLabelVisible(tRunLabel::TotalsSpecial1b, true);
  // Called after the special labels have their texts and are shown. The checks below read the row
  // from the right: the value ends 10 pixels inside the panel, then each special label ends 10
  // pixels before its neighbour.
  form.UpdateTotals("98,765");
  const QLabel* data = form.Label(tRunLabel::TotalsData1);
  const QLabel* b = form.Label(tRunLabel::TotalsSpecial1b);
  const QLabel* a = form.Label(tRunLabel::TotalsSpecial1a);
  EXPECT_EQ(Text(data), "98,765");
  EXPECT_EQ(data->x() + data->width(), form.Panel(2)->width() - 10);
  EXPECT_EQ(b->x() + b->width(), data->x() - 10);
  EXPECT_EQ(a->x() + a->width(), b->x() - 10);
  EXPECT_TRUE(a->isVisible());

  // The last argument is the gap in pixels between the right edge of the first label and the left
  // edge of the second.
  form.PlaceLeftOf(tRunLabel::TotalsSpecial3a, tRunLabel::TotalsData3, 5);
  EXPECT_EQ(form.Label(tRunLabel::TotalsSpecial3a)->x() + form.Label(tRunLabel::TotalsSpecial3a)->width(),
            form.Label(tRunLabel::TotalsData3)->x() - 5);
  form.SetLabelText(tRunLabel::RunOptionsData2, "12");
  // The text is set first because the right edge depends on the label's width.
  form.PlaceAtPanelRight(tRunLabel::RunOptionsData2, 5);
  const QLabel* ro = form.Label(tRunLabel::RunOptionsData2);
  EXPECT_EQ(ro->x() + ro->width(), form.Panel(3)->width() - 5);
}

TEST_F(FormsTest, CaptionHeadingShrinksUntilItClearsItsValue) {
  TVTXForm form;
  form.show();
  form.SetLabelText(tRunLabel::TotalsHeading1, "A rather long heading for this narrow panel");
  form.SetLabelText(tRunLabel::TotalsSpecial1b, "1");
  form.SetLabelVisible(tRunLabel::TotalsSpecial1b, true);
  // Puts the value at x = 60, too close for the long heading at its normal size, so FitCaption has
  // something to do.
  form.SetLabelLeft(tRunLabel::TotalsSpecial1b, 60);
  int before = form.Label(tRunLabel::TotalsHeading1)->font().pointSize();
  form.FitCaption(tRunLabel::TotalsHeading1, tRunLabel::TotalsSpecial1b);
  const QLabel* c = form.Label(tRunLabel::TotalsHeading1);
  EXPECT_LT(c->font().pointSize(), before);
  EXPECT_GE(c->font().pointSize(), 4) << "never below 4 points";
  // The heading has to end by 55, which is 60 less a gap of 5. At 4 points the shrinking stops,
  // and a heading that is still too wide is accepted.
  EXPECT_TRUE(c->width() <= 55 || c->font().pointSize() == 4);
}

// ---- Identity and caption ------------------------------------------------

TEST_F(FormsTest, CreationFillsTheProgramPanelAndCaption) {
  TVTXForm form;
  form.show();
  EXPECT_EQ(form.LabelText(tRunLabel::ProgramName), "vtXX99 d.01a");
  // The title "Forms Test" loses its blank in this label, while the window caption keeps it.
  EXPECT_EQ(form.LabelText(tRunLabel::Title), "FormsTest");
  // The text shown until a run is started with a processing date.
  EXPECT_EQ(form.LabelText(tRunLabel::ReportDate), "01-Jan-2014");
  // The hour has a leading zero here, while RunDateText in the fixture has a blank in its place,
  // so the label is not a plain copy of that string.
  EXPECT_EQ(form.LabelText(tRunLabel::RunDateTime), "05-Mar-2024 at 01:05:09 pm");
  EXPECT_EQ(form.LabelText(tRunLabel::ElapsedTime), "");
  // The key loses its padding and is put in lower case: "PROD" with trailing blanks becomes
  // "prod".
  EXPECT_EQ(platform::ToCp1252(form.windowTitle()), "Forms Test - prod: Kestrel Life Assurance");
  EXPECT_EQ(form.size(), QSize(487, 391));
  EXPECT_TRUE(form.TestBuildPicture()->isVisible()) << "version d.01a is a test build";
  // Making the form is enough to register it; both ways of reaching the current window lead to it.
  EXPECT_EQ(VTXForm, &form);
  EXPECT_EQ(RunWindow(), &form);
  EXPECT_EQ(form.TrayIcon()->Visible(), true);
}

TEST_F(FormsTest, CaptionCutsTitleAndDashAtFortyThreeCharacters) {
  // 42 letters and " - " make 45 characters. Cutting at 43 keeps the letters and the first blank
  // and drops the dash, so the key follows directly. The key itself loses its inner blanks as well
  // as the trailing one.
  ProgramInfo.Title = std::string(42, 'T');
  CFKey = "Test Key 01 ";
  TVTXForm form;
  EXPECT_EQ(form.CaptionText(), std::string(42, 'T') + " " + "testkey01: Kestrel Life Assurance");
}

// The company file names a code it does not hold "<code> Not in Company
// File <file>": the caption shows the company code, as for no name at all.
TEST_F(FormsTest, CaptionNamesTheCompanyByItsCodeWhereTheFileHasNoName) {
  // The first name ends in blanks, which must not reach the caption. The second has the form of
  // the not-found text, and the code shown is the run's own KW, not the ZZ inside that text.
  struct Case {
    std::string name, caption;
  } cases[] = {
      {"Kestrel Life Assurance   ", "Forms Test - prod: Kestrel Life Assurance"},
      {"ZZ Not in Company File data/XXCO", "Forms Test - prod: KW"},
      {"", "Forms Test - prod: KW"},
  };
  for (const Case& c : cases) {
    CompanyName = c.name;
    TVTXForm form;
    EXPECT_EQ(form.CaptionText(), c.caption) << c.name;
  }
}

TEST_F(FormsTest, SmallPlacementForTheTestUser) {
  // Set before the form is made, because the placement is checked without showing or moving the
  // window.
  UserCode = "mo$";
  TVTXForm form;
  EXPECT_EQ(form.geometry(), QRect(5, 105, 400, 400));
}

TEST_F(FormsTest, FlagsAreClearedWhenTheWindowIsCreated) {
  // A new window starts a new run, so flags left by an earlier one must not stop it. Tests that
  // need a flag set have to set it after making the window, as the closing tests do.
  StopRequested = 1;
  AbortFlag = 1;
  ProcessingComplete = 1;
  TVTXForm form;
  EXPECT_EQ(StopRequested, 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(ProcessingComplete, 0);
}

// ---- Progress ------------------------------------------------------------

TEST_F(FormsTest, ProgressLabelsWithAFixedClock) {
  TVTXForm form;
  form.show();
  // The arguments are records done, records in all, and the number of records between two
  // estimates. One record of 10000 rounds to 0 percent and gives no estimate yet.
  ShowRunProgress(1, 10000, 1000);
  EXPECT_EQ(form.LabelText(tRunLabel::PercentCompleted), "Percent Completed   0%");
  EXPECT_EQ(form.LabelText(tRunLabel::EstimatedCompletionTime), "");
  EXPECT_EQ(form.LabelText(tRunLabel::CurrentTime), TimeText(13, 5, 9));

  // The fixed clock moves only when told to, so the rate and the estimate come out the same on
  // each run.
  platform::AdvanceClock(60 * 1000);
  ShowRunProgress(1002, 10000, 1000);
  // 1002 records in 60 seconds; 8998 to go at that rate: 538.8 seconds more.
  // 13:06:09 + 538.8 s = 13:15:07.8, rounded to 13:15:08.
  EXPECT_EQ(form.LabelText(tRunLabel::EstimatedCompletionTime), "Estimated Completion Time 1:15:08 pm");
  // 1002 of 10000 is 10.02 percent. The number is padded to three places, so the text keeps its
  // length up to 100.
  EXPECT_EQ(form.LabelText(tRunLabel::PercentCompleted), "Percent Completed  10%");
  EXPECT_EQ(form.ProgressBar()->value(), 10);
  EXPECT_EQ(form.LabelText(tRunLabel::CurrentTime), TimeText(13, 6, 9));
  EXPECT_NE(form.LabelText(tRunLabel::ElapsedTime).find("Elapsed Time"), std::string::npos);
  // The tip joins program name, version, padded percentage and company code; the icon must hold
  // the same text as the window.
  EXPECT_EQ(form.TrayTip(), "vtXX99 d.01a  10% KW");
  EXPECT_EQ(form.TrayIcon()->Tip(), "vtXX99 d.01a  10% KW");
  // The first estimate lays the program panel out again, so the label is
  // right-aligned in the panel.
  const QLabel* est = form.Label(tRunLabel::EstimatedCompletionTime);
  EXPECT_EQ(est->x() + est->width(), form.Panel(0)->width() - 5);

  // Only after another 1000 records is the estimate worked out again.
  platform::AdvanceClock(30 * 1000);
  // 1500 is only 498 records after the last estimate at 1002, so the estimate stays although the
  // clock has moved on. The percentage is worked out at each call and goes to 15.
  ShowRunProgress(1500, 10000, 1000);
  EXPECT_EQ(form.LabelText(tRunLabel::EstimatedCompletionTime), "Estimated Completion Time 1:15:08 pm");
  EXPECT_EQ(form.LabelText(tRunLabel::PercentCompleted), "Percent Completed  15%");
  EXPECT_EQ(form.ProgressBar()->value(), 15) << "the bar shows what the percentage says";
}

TEST_F(FormsTest, ProgressOfNothingToDoShowsAHundredPercent) {
  TVTXForm form;
  // Nothing out of nothing has no quotient, so this case needs its own answer: the run counts as
  // finished.
  ShowRunProgress(0, 0, 1000);
  EXPECT_EQ(form.LabelText(tRunLabel::PercentCompleted), "Percent Completed 100%");
  EXPECT_EQ(form.ProgressBar()->value(), 100);
}

// A run shorter than one step of the estimate: the bar follows the
// percentage all the way and is full at the end.
TEST_F(FormsTest, ProgressBarOfARunShorterThanOneStepEndsFull) {
  TVTXForm form;
  form.show();
  // The percentages show rounding to the nearest whole number: 1 of 9 is 11.1 and gives 11, while
  // 5 of 9 is 55.6 and gives 56.
  struct Step {
    int done, total, percent;
  } steps[] = {{1, 9, 11}, {5, 9, 56}, {9, 9, 100}};
  for (const Step& s : steps) {
    // No call gets near the step of 1000 records, so the bar must not wait for an estimate before
    // it moves.
    ShowRunProgress(s.done, s.total, 1000);
    EXPECT_EQ(form.ProgressBar()->value(), s.percent) << s.done;
    EXPECT_EQ(form.LabelText(tRunLabel::PercentCompleted),
              "Percent Completed " + std::string(s.percent < 100 ? " " : "") + std::to_string(s.percent) + "%");
  }
}

TEST_F(FormsTest, MinimisedWindowShowsProgressInCaptionAndTrayTip) {
  // The flag must be set before CreateVTXForm, which reads it to decide how the window comes up.
  ProgramInfo.RunFlags = kRunMinimized;
  TVTXForm* form = CreateVTXForm();
  // A QPointer turns null when its object is destroyed, so the test can ask about the window after
  // the pointer to it has become invalid.
  QPointer<TVTXForm> guard(form);
  EXPECT_TRUE(form->IsMinimized());
  ShowRunProgress(250, 1000, 1000);
  EXPECT_EQ(form->TrayTip(), "vtXX99 d.01a  25% KW");
  // While minimised, the caption gives way to the percentage and the company code: 250 of 1000
  // shows 25%.
  EXPECT_EQ(platform::ToCp1252(form->windowTitle()), " 25% KW ");
  EXPECT_EQ(form->ApplicationTitle(), " 25% KW ");
  // A click on the tray icon brings the window back.
  form->TrayIcon()->LeftButtonUp();
  EXPECT_FALSE(form->IsMinimized());
  // Without this, closing would ask whether to leave the work incomplete, and no answer is
  // scripted here.
  ProcessingComplete = 1;
  form->close();
  // The closed window is freed through a deferred delete, and no event loop is running to carry it
  // out, so the pending event is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()) << "the window is freed when it closes";
}

// ---- Procedure trace and Turbo Mode --------------------------------------

TEST_F(FormsTest, TurboModeStopsTheProcedureTraceAndDisablesTheTraceObject) {
  // Procedure names are shown only in test mode; without the flag the label would stay empty and
  // the test would prove nothing about Turbo Mode.
  ProgramInfo.RunFlags = kRunTestMode;
  TraceObject.IsEnabled = true;
  TVTXForm form;
  form.show();
  ShowProcedureName("IN CF FindAndReadRecord");
  EXPECT_EQ(form.LabelText(tRunLabel::ProcedureName), "IN CF FindAndReadRecord");
  EXPECT_EQ(platform::ToCp1252(form.TurboButton()->toolTip()), "Turbo Mode");

  form.TurboButton()->click();
  EXPECT_TRUE(form.TurboMode());
  EXPECT_TRUE(ProgramInfo.RunFlags & kRunTurboMode);
  // One click has to reach three places: the form's own state, the run flags and the calculation
  // object of CF.
  EXPECT_TRUE(CF.Calc.TurboMode());
  EXPECT_FALSE(TraceObject.IsEnabled);
  // The label is written through the same trace that Turbo Mode then turns off, so the text must
  // be written first. It stays there because later names are held back.
  EXPECT_EQ(form.LabelText(tRunLabel::ProcedureName), "Turbo Mode") << "shown while tracing was still on";
  EXPECT_EQ(platform::ToCp1252(form.TurboButton()->toolTip()), "Turbo Mode Enabled");

  ShowProcedureName("RF SetRates");
  EXPECT_EQ(form.LabelText(tRunLabel::ProcedureName), "Turbo Mode") << "no procedure trace in Turbo Mode";

  form.TurboButton()->click();
  EXPECT_FALSE(form.TurboMode());
  EXPECT_FALSE(CF.Calc.TurboMode());
  // Leaving Turbo Mode brings back the procedure names but not the trace object, so the two must
  // not be treated as one switch.
  EXPECT_FALSE(TraceObject.IsEnabled) << "the trace object stays disabled";
  // The tooltip has three texts: one before the first click, one while the mode is on and one
  // after it was switched off.
  EXPECT_EQ(platform::ToCp1252(form.TurboButton()->toolTip()), "Click this to enable Turbo Mode");
  ShowProcedureName("RF SetRates");
  EXPECT_EQ(form.LabelText(tRunLabel::ProcedureName), "RF SetRates");
}

TEST_F(FormsTest, ActivationWithTurboModeOnDisablesTheTraceObject) {
  // Here the mode comes from the run flags and not from a click, so the form must show the button
  // pressed and disable the trace object on its own.
  ProgramInfo.RunFlags = kRunTurboMode;
  TraceObject.IsEnabled = true;
  TVTXForm form;
  form.show();
  EXPECT_TRUE(form.TurboButton()->isChecked());
  EXPECT_FALSE(TraceObject.IsEnabled);
}

TEST_F(FormsTest, ProcedureTraceNeedsTestMode) {
  TVTXForm form;
  // The fixture clears the run flags, so test mode is off and the name must not reach the label.
  ShowProcedureName("IN CF FindAndReadRecord");
  EXPECT_EQ(form.LabelText(tRunLabel::ProcedureName), "");
}

// ---- Closing -------------------------------------------------------------

TEST_F(FormsTest, CloseWhileRunningAnsweredNoKeepsTheWindow) {
  for (const char* answer : {"No", "Cancel"}) {
    // Each pass needs a new script and transcript, since the one answer is used up by the
    // question.
    std::string transcript = Script(std::string(answer) + "\n");
    auto* form = new TVTXForm;
    QPointer<TVTXForm> guard(form);
    form->show();
    // close() returns false when the window refuses the close event.
    EXPECT_FALSE(form->close());
    // Delivers any deferred delete there might be, so the check that follows proves that none was
    // queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(AbortFlag, 0);
    EXPECT_EQ(StopRequested, 0);
    EXPECT_EQ(VTXForm, form);
    std::string t = vttest::ReadFile(transcript);
    // The transcript holds the kind of question, its caption, its text and the answer given, so
    // the wording and the answer are checked together.
    EXPECT_NE(t.find("MessageBox|Confirmation|Confirm|Processing is not complete, exiting now will leave your "
                     "processing in an incomplete state.  Do you want to exit?|" +
                     std::string(answer)),
              std::string::npos)
        << t;
    // The refused close left the window alive, so the test frees it itself before the next pass
    // makes another.
    delete form;
  }
}

TEST_F(FormsTest, CloseWhileRunningAnsweredYesAbortsAndTheLogSaysSo) {
  TemporaryDirectory = dir_.path() + "/";
  MasterDirectory = dir_.path() + "/";
  std::string logName = dir_ / "run.log";
  // The log is opened before the window is closed, because the abort has to show up in the closing
  // part that Finish writes.
  Log.Open(logName);
  std::string transcript = Script("Yes\n");
  auto* form = new TVTXForm;
  QPointer<TVTXForm> guard(form);
  form->show();
  EXPECT_TRUE(form->close());
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(StopRequested, 1);
  // The window leaves the global pointer as soon as it closes, before it is freed, so late writers
  // cannot reach a window that is on its way out.
  EXPECT_EQ(VTXForm, nullptr);
  EXPECT_EQ(RunWindow(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  // Writers test that the window exists: nothing happens now.
  RunWindowUpdateData("late", "row");
  // A write through these functions after the close must pass without a crash; reaching the next
  // statement is the check.
  RunWindowUpdateMessage("late");

  Log.Finish("");
  std::string log = vttest::ReadFile(Log.FileName);
  // Searching from the end finds the last run time, and only the text from there on is examined.
  // The same words earlier in the log cannot satisfy the check.
  size_t runTime = log.rfind(" Run Time");
  ASSERT_NE(runTime, std::string::npos) << log;
  std::string closing = log.substr(runTime);
  EXPECT_NE(closing.find(" Aborted Processing Incomplete"), std::string::npos) << closing;
}

TEST_F(FormsTest, CloseAfterTheWorkFinishedAsksNothing) {
  // No answers are scripted, and the transcript is compared with an empty string at the end, so a
  // question would show.
  std::string transcript = Script("");
  auto* form = new TVTXForm;
  form->show();
  ProcessingComplete = 1;
  EXPECT_TRUE(form->close());
  EXPECT_EQ(AbortFlag, 0);
  // Closing asks the work to stop even when it has finished. AbortFlag stays 0, because nothing
  // was interrupted.
  EXPECT_EQ(StopRequested, 1);
  EXPECT_EQ(vttest::ReadFile(transcript), "");
}

// ---- The end of a run -------------------------------------------------------

// How the run ended, in the last message line; the Close button appears and
// closing asks nothing, whatever the flags say.
TEST_F(FormsTest, TheEndOfTheRunIsShownAndClosingAsksNothing) {
  // The two flags choose the closing text: complete, neither complete nor aborted, or aborted.
  struct Case {
    uint8_t complete, aborted;
    std::string text;
  } cases[] = {
      {1, 0, "Processing complete"},
      {0, 0, "Processing incomplete"},
      {0, 1, "Processing aborted by the user"},
  };
  for (const Case& c : cases) {
    std::string transcript = Script("");
    auto* form = new TVTXForm;
    QPointer<TVTXForm> guard(form);
    form->show();
    form->UpdateMessage("Policy 7 was not written");
    // Set after the window was made, because making it clears both flags.
    ProcessingComplete = c.complete;
    AbortFlag = c.aborted;
    EXPECT_FALSE(form->CloseButton()->isVisible());
    form->ShowRunEnd();
    // A second closing line would push "Policy 7 was not written" up from Message4, so the check
    // on that label proves that the call works only once.
    form->ShowRunEnd();  // once
    EXPECT_TRUE(form->RunEnded());
    EXPECT_EQ(form->LabelText(tRunLabel::Message4), "Policy 7 was not written") << c.text;
    EXPECT_EQ(form->LabelText(tRunLabel::Message5), c.text);
    EXPECT_TRUE(form->CloseButton()->isVisible());
    // The button stands at the bar's right end, the location text left of it.
    const QWidget* bar = form->Panel(5);
    // QRect::right() is x + width - 1, so width - 6 means a gap of 5 pixels to the end of the bar.
    EXPECT_EQ(form->CloseButton()->geometry().right(), bar->width() - 6);
    form->CloseButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << c.text;
    EXPECT_EQ(VTXForm, nullptr);
    EXPECT_EQ(vttest::ReadFile(transcript), "") << c.text;
    // Closing an ended run must not turn an incomplete run into an aborted one.
    EXPECT_EQ(AbortFlag, c.aborted);

    // The plain window of a run without a display holds the same end.
    tRunWindow plain;
    // The form has been freed by now, so the plain window becomes the current one. Its flags are
    // set after attaching, in the same order as for the form.
    plain.Attach();
    ProcessingComplete = c.complete;
    AbortFlag = c.aborted;
    plain.ShowRunEnd();
    EXPECT_EQ(plain.LabelText(tRunLabel::Message5), c.text);
    // Even the incomplete and aborted cases close without a question, because the end of the run
    // has already been shown.
    EXPECT_TRUE(plain.RequestClose()) << c.text;
    EXPECT_EQ(vttest::ReadFile(transcript), "") << c.text;
  }
}

// Without a person to read it (questions scripted) the ended window closes
// at once.
TEST_F(FormsTest, EndRunWindowClosesAtOnceWithoutAReader) {
  Script("");
  auto* form = CreateVTXForm();
  QPointer<TVTXForm> guard(form);
  // Left incomplete on purpose: closing a running window in this state would ask, but EndRunWindow
  // must not.
  ProcessingComplete = 0;
  EndRunWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(VTXForm, nullptr);
  // The window closed by EndRunWindow leaves the same stop request as one closed by hand.
  EXPECT_EQ(StopRequested, 1);
  EndRunWindow();  // no window: nothing
}

// For a reader the window stays: a complete run's Close button counts the
// seconds down, and the reader's click ends the wait at once.
TEST_F(FormsTest, EndRunWindowHoldsTheWindowUntilTheReaderClosesIt) {
  // The scripted interface would close the window at once, so this test needs one that reports a
  // person at the display.
  platform::SetUi(std::make_unique<ReaderAtDisplayUi>());
  for (uint8_t complete : {1, 0}) {
    auto* form = CreateVTXForm();
    QPointer<TVTXForm> guard(form);
    ProcessingComplete = complete;
    std::string shown;
    // EndRunWindow blocks, so the click has to be queued beforehand and is delivered by the loop
    // that waits inside it. 50 milliseconds is well under a second, so the countdown still shows
    // its first value. With the form as context, the timer does not fire once the form is gone.
    QTimer::singleShot(50, form, [&] {
      shown = form->CloseButton()->text().toStdString();
      form->CloseButton()->click();
    });
    EndRunWindow();
    // Only a complete run counts down. An incomplete one shows no number, so its reader has to
    // close the window.
    EXPECT_EQ(shown, complete ? "&Close (" + std::to_string(kEndHoldSeconds) + ")" : "&Close");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(VTXForm, nullptr);
  }
}

TEST_F(FormsTest, UnattendedCloseWhileRunningKeepsTheWindow) {
  // With nobody to ask, the question answers itself, and it must choose the answer that loses no
  // work.
  platform::SetUi(platform::MakeUnattendedUi());
  tRunWindow w;
  w.Attach();
  EXPECT_FALSE(w.RequestClose()) << "the safe answer is Cancel";
  EXPECT_EQ(AbortFlag, 0);
  // A refused close leaves the window registered, so the work can go on writing to it.
  EXPECT_TRUE(w.Attached());
}

// ---- The engine entry ----------------------------------------------------

int g_engineRuns = 0;
// The engine takes no arguments, so the window it calls back into is handed over through this
// global.
tRunWindow* g_window = nullptr;
void CountingEngine() {
  ++g_engineRuns;
  // A second request while the engine runs (it lets the windows process
  // their messages) must not start it again.
  if (g_window) {
    EXPECT_FALSE(g_window->RunTransactions(20240331));
  }
  // The engine, not the window, reports that the work is complete.
  ProcessingComplete = 1;
}

TEST_F(FormsTest, RunTransactionsRunsTheEngineOnceAndOnlyWithAProcessingDate) {
  // Cleared here because globals keep their values when the tests are repeated in one process.
  g_engineRuns = 0;
  ProgramInfo.RunFlags = kRunMinimized;
  TVTXForm form;
  g_window = &form;
  ProcessExtractHook = CountingEngine;

  // A date of 0 means that none has been set. The request is refused even though its argument is a
  // valid date, and the report date stays as it was.
  ProcessingDate = 0;
  EXPECT_FALSE(form.RunTransactions(20240331));
  EXPECT_EQ(g_engineRuns, 0);
  EXPECT_EQ(form.LabelText(tRunLabel::ReportDate), "01-Jan-2014");

  // With the global date set, the same call now goes through. The refused attempt before it has
  // not used up the one run.
  ProcessingDate = 20240331;
  EXPECT_TRUE(form.RunTransactions(20240331));
  EXPECT_EQ(g_engineRuns, 1);
  EXPECT_EQ(form.LabelText(tRunLabel::ReportDate), DateToTextSep(20240331, 4, "-"));
  EXPECT_TRUE(form.IsMinimized()) << "the run flags ask for a minimised run";
  // The engine has returned by now, so this shows that the window starts it once in its life, not
  // just once at a time.
  EXPECT_FALSE(form.RunTransactions(20240331));
  EXPECT_EQ(g_engineRuns, 1);
  // The form is local to this test, so the global must not go on pointing at it.
  g_window = nullptr;
}

TEST_F(FormsTest, RunTransactionsWithoutAnEngineRunsNothing) {
  // The date is valid and the hook is empty from SetUp, so the missing engine is the only reason
  // left to refuse.
  ProcessingDate = 20240331;
  tRunWindow w;
  EXPECT_FALSE(w.RunTransactions(20240331));
  // A refused request does not count as a run.
  EXPECT_FALSE(w.TransactionsRun());
}

// ---- Without a window ----------------------------------------------------

TEST_F(FormsTest, WithoutAWindowTheOperationsDoNothing) {
  // The test means something only if no window is left over from an earlier one.
  ASSERT_EQ(RunWindow(), nullptr);
  RunWindowUpdateData("a", "b");
  RunWindowUpdateMessage("m");
  RunWindowUpdateTotals("1");
  RunWindowSetLabel(tRunLabel::TotalsData2, "2");
  RunWindowRepaint();
  EXPECT_FALSE(RunWindowMinimized());
  // Test mode is on so that the procedure name gets past the mode check and really meets the
  // missing window.
  ProgramInfo.RunFlags = kRunTestMode;
  ShowProcedureName("IN CF FindAndReadRecord");
  ShowRunProgress(5, 10, 1000);
  // There is nothing to compare: the test passes if none of the calls above fails without a
  // window.
  SUCCEED();
}

TEST_F(FormsTest, PlainWindowKeepsWhatTheWorkWrites) {
  tRunWindow w;
  // Unlike the form, which is current as soon as it is made, a plain window takes part only after
  // Attach.
  w.Attach();
  EXPECT_EQ(RunWindow(), &w);
  RunWindowUpdateData("POLICY1", "");
  RunWindowUpdateMessage("first");
  RunWindowUpdateTotals("1,000");
  RunWindowSetLabel(tRunLabel::RunOptionsData1, "7");
  // Progress arrives through the same hook as for the form, so a run without a display also ends
  // at 100 percent.
  ShowRunProgress(0, 0, 1000);
  EXPECT_EQ(w.Row(16).First, "POLICY1");
  EXPECT_EQ(w.LabelText(tRunLabel::Message5), "first");
  EXPECT_EQ(w.LabelText(tRunLabel::TotalsData1), "1,000");
  EXPECT_EQ(w.LabelText(tRunLabel::RunOptionsData1), "7");
  EXPECT_EQ(w.LabelText(tRunLabel::PercentCompleted), "Percent Completed 100%");
  EXPECT_EQ(w.LabelText(tRunLabel::Title), "FormsTest");
  // Detaching has to empty the hooks as well; otherwise progress and procedure names would still
  // be sent to this window.
  w.Detach();
  EXPECT_EQ(RunWindow(), nullptr);
  EXPECT_EQ(RunProgressHook, nullptr);
  EXPECT_EQ(ProcedureNameHook, nullptr);
}

TEST_F(FormsTest, ANewWindowTakesOverFromTheOldOne) {
  tRunWindow first;
  first.Attach();
  tRunWindow second;
  second.Attach();
  // Attaching the second window detaches the first, so there is one current window and a message
  // cannot land in both.
  EXPECT_FALSE(first.Attached());
  RunWindowUpdateMessage("to the second");
  EXPECT_EQ(second.LabelText(tRunLabel::Message5), "to the second");
  EXPECT_EQ(first.LabelText(tRunLabel::Message5), "");
}

TEST_F(FormsTest, LabelNamesAndGroups) {
  EXPECT_STREQ(RunLabelName(TotalsSpecialA(3)), "TotalsSpecial3a");
  EXPECT_STREQ(RunLabelName(TotalsSpecialB(4)), "TotalsSpecial4b");
  EXPECT_STREQ(RunLabelName(RunOptionsData(5)), "RunOptionsData5");
  EXPECT_STREQ(RunLabelName(MessageLine(9)), "Message5");
  EXPECT_STREQ(RunLabelName(TotalsHeading(0)), "TotalsHeading1");
  EXPECT_STREQ(RunLabelName(tRunLabel::ProcedureName), "lblProcedureName");
}

// ---- The tray icon -------------------------------------------------------

TEST_F(FormsTest, TrayIconChangesOnlyOnNewValues) {
  // Declared before the tray icon, so it is destroyed after it and outlives the icon that refers
  // to it.
  QWidget owner;
  TTrayIcon tray(&owner);
  int changes = 0;
  tray.OnChanged = [&] { ++changes; };
  tray.SetTip("vtXX99 d.01a  10% KW");
  EXPECT_EQ(changes, 1);
  tray.SetTip("vtXX99 d.01a  10% KW");
  // Progress sets the tip again and again, so an unchanged text must not cause another update.
  EXPECT_EQ(changes, 1) << "the same tip changes nothing";
  tray.SetVisible(true);
  EXPECT_EQ(changes, 2);
  tray.SetVisible(true);
  EXPECT_EQ(changes, 2) << "the same visibility changes nothing";
  tray.SetVisible(false);
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(tray.Icon().isNull());
  // The stored tip keeps its full length; 100 characters come back uncut.
  tray.SetTip(std::string(100, 'x'));
  EXPECT_EQ(tray.Tip().size(), 100u);
  int clicks = 0;
  tray.OnMouseLBtnUp = [&] { ++clicks; };
  // Calls the click handler directly, since a test has no real tray to click on.
  tray.LeftButtonUp();
  EXPECT_EQ(clicks, 1);
}

// ---- A picture for people to look at -------------------------------------

TEST_F(FormsTest, SavesAPictureOfTheRunWindow) {
  ProgramInfo.RunFlags = kRunTestMode;
  std::string dir = std::string(VT_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  for (QSize size : {QSize(487, 391), QSize(800, 560)}) {
    // The pass before moved the clock on by a minute and left an estimate behind. Both are set
    // back so the two pictures show the same times.
    ResetRunProgress();
    SetRunClock(2024, 3, 5, 13, 5, 9);
    TVTXForm form;
    form.resize(size);
    form.show();
    // Every third row has a blank second text, and 18 calls fill the 15 rolling rows and row 16,
    // so the picture shows full rows and gaps together.
    for (int i = 1; i <= 18; ++i) form.UpdateData("POL" + std::to_string(100000 + i * 37), i % 3 ? "N1" : "");
    form.SetRowIndicator(16, "nb");
    form.SetLabelText(tRunLabel::TotalsHeading1, "Processing");
    form.SetLabelText(tRunLabel::TotalsSpecial1a, "1,002");
    form.SetLabelText(tRunLabel::TotalsSpecial1b, "of");
    form.SetLabelVisible(tRunLabel::TotalsSpecial1a, true);
    form.SetLabelVisible(tRunLabel::TotalsSpecial1b, true);
    form.SetLabelText(tRunLabel::TotalsHeading2, "Policies");
    form.SetLabelText(tRunLabel::TotalsData2, "987");
    form.UpdateTotals("10,000");
    // Fitted after the totals have been placed, because the heading is measured against the
    // position of the special label.
    form.FitCaption(tRunLabel::TotalsHeading1, tRunLabel::TotalsSpecial1a);
    form.SetLabelText(tRunLabel::RunOptionsHeading1, "New business");
    form.SetLabelText(tRunLabel::RunOptionsData1, "12");
    form.SetLabelText(tRunLabel::RunOptionsHeading2, "Renewals");
    form.SetLabelText(tRunLabel::RunOptionsData2, "845");
    form.PlaceAtPanelRight(tRunLabel::RunOptionsData1, 5);
    form.PlaceAtPanelRight(tRunLabel::RunOptionsData2, 5);
    ShowRunProgress(1, 10000, 1000);
    // One minute between the two progress calls gives the picture an elapsed time and an estimate.
    platform::AdvanceClock(60 * 1000);
    ShowRunProgress(1002, 10000, 1000);
    ShowProcedureName("PX CalculateReinsurancePremiums");
    for (int i = 1; i <= 5; ++i) form.UpdateMessage("M 1 message line " + std::to_string(i));
    form.Repaint();
    std::string path = dir + "/run_window_" + std::to_string(size.width()) + ".png";
    ASSERT_TRUE(form.grab().save(QString::fromStdString(path)));
    // A size of over 1000 bytes only guards against an empty picture; what it shows is for people
    // to judge.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  }
}

}  // namespace

namespace {

// At the window's first size every label of the program panel and every
// row's key and indicator stand wholly inside their panels, also once the
// percentage is shown and the rows are filled.
TEST_F(FormsTest, AtItsFirstSizeTheLabelsStayInsideTheirPanels) {
  TVTXForm form;
  form.show();
  form.LayOut();
  form.SetLabelText(tRunLabel::ProgramName, "vtRE01 D.13g");
  form.SetLabelText(tRunLabel::ElapsedTime, "Elapsed Time 0: 0: 0");
  // 100% is the longest form of this text, so if it fits, the smaller percentages fit too.
  form.SetLabelText(tRunLabel::PercentCompleted, "Percent Completed 100%");
  // The indicator is set after each call and travels up with the next one, so the first row
  // written never gets one. After 20 calls, rows 1 to 15 hold calls 6 to 20 and that first row has
  // rolled away, so all 16 rows must show "nb".
  for (int i = 1; i <= 20; ++i) {
    form.UpdateData("S0000001" + std::to_string(10 + i), "");
    form.SetRowIndicator(16, "nb");
  }
  form.SyncRows();
  const QFrame* program = form.Panel(0);
  for (tRunLabel id : {tRunLabel::ProgramName, tRunLabel::ElapsedTime, tRunLabel::PercentCompleted}) {
    const QLabel* l = form.Label(id);
    EXPECT_GE(l->x(), 0) << RunLabelName(id);
    EXPECT_LE(l->x() + l->width(), program->width()) << RunLabelName(id);
  }
  const QFrame* data = form.Panel(1);
  for (int row = 1; row <= 16; ++row) {
    const QLabel* key = form.DataLabel(row, 1);
    const QLabel* indicator = form.DataLabel(row, 3);
    ASSERT_TRUE(indicator->isVisible()) << row;
    EXPECT_EQ(Text(indicator), "nb") << row;
    // The indicator may start where the key ends but not before it, and it must also end inside
    // the panel. Both are needed, since pushing it right to clear the key could move it out of
    // sight.
    EXPECT_GE(indicator->x(), key->x() + key->width()) << row;
    EXPECT_LE(indicator->x() + indicator->width(), data->width()) << row;
  }
}

}  // namespace
