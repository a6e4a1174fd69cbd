// The date prompt and the policy exhibit file: proposals from the last run
// (PE files written by tools/pegen.py), the new empty PE file, month stepping
// in the dialog, the confirmation loop, refused dates and the PE damage
// checks.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "core/dates.h"
#include "programs/vtre05/userdata.h"
#include "programs/vtre05_fixture.h"
#include "records/policyexhibit.h"

namespace {

using vtre05test::MenuFixture;

// Checks how a report date is proposed, asked for, confirmed and turned into macro text, and how
// the last run's date is read from a PE file. A test writes that file with WritePE, queues replies
// in ui->answers, calls ExpandMenuMacros or PriorRunDate, and then compares the text, the globals
// and what ui->log recorded. The form test works without the queue: it sends key events to
// TfrmUserData and reads its entry field and PromptDate.
class DatePrompt : public MenuFixture {
 protected:
  std::string pe;
  void SetUp() override {
    MenuFixture::SetUp();
    pe = CurrDir + "01/PE";
  }
  // The arguments go to the generator unchanged after the path, so a test can mix dates with
  // --count and --size to announce more records than the file holds. A failed ASSERT leaves only
  // this helper; the calling test goes on.
  void WritePE(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {vttest::Python(), vttest::SourcePath("tools/pegen.py"), pe};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = vttest::Run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The text the prompt proposed (the input box's starting text).
  std::string Proposal(size_t i = 0) {
    // n advances on Input lines only, because && skips n++ for other entries; i therefore counts
    // questions, not log lines.
    size_t n = 0;
    for (const auto& l : ui->log)
      if (l.rfind("Input|", 0) == 0 && n++ == i) {
        // With "Input|" cut off, "Report Date|Report Date|31-Jan-2024|" has bars at 11, 23 and 35,
        // so the 11 characters between the last two are the proposal.
        auto parts = l.substr(6);
        size_t a = parts.find('|'), b = parts.find('|', a + 1), c = parts.find('|', b + 1);
        return parts.substr(b + 1, c - b - 1);
      }
    return "<none>";
  }
};

TEST_F(DatePrompt, ProposalsFollowTheLastRun) {
  WritePE({"20231231", "20240131"});
  std::string text = "[PROMPT,Report Date,DATE0,YYYYMMDD]";
  // Two rounds of the confirmation loop: No sends the prompt back to the input, and the second
  // date is taken with Yes.
  ui->answers = {"", "No", "20240131", "Yes"};
  ASSERT_TRUE(ExpandMenuMacros(text, 255, nullptr));
  EXPECT_EQ(Proposal(0), "31-Jan-2024");
  EXPECT_EQ(text, "20240131");
  EXPECT_EQ(PromptedReportDate, 20240131);
  EXPECT_TRUE(ui->Has("Input|Report Date|Report Date|31-Jan-2024|"));

  ui->log.clear();
  // DATE0 proposed the last record's own date; D proposes the month end one month on, so 20240131
  // gives 29-Feb-2024.
  text = "[PROMPT,Report Date,D,YYYYMMDD]";
  ui->answers = {"29-Feb-2024", "Yes"};
  ASSERT_TRUE(ExpandMenuMacros(text, 255, nullptr));
  EXPECT_EQ(Proposal(0), "29-Feb-2024");
  EXPECT_EQ(text, "20240229");
  EXPECT_TRUE(ui->Has("Box|Confirm|Is this date correct? 29-Feb-2024|Yes"));
}

TEST_F(DatePrompt, NoHistoryProposesTheMonthBeforeTheStartAndCreatesTheFile) {
  ASSERT_FALSE(vttest::Exists(pe));
  ProgramInfo.RunYear = 2024;
  ProgramInfo.RunMonth = 3;
  int32_t value = 0;
  // A single answer is enough, as this call asks for no confirmation. The day is kept as typed,
  // 28, although the proposal was the month end, 29.
  ui->answers = {"28-Feb-2024"};
  EXPECT_EQ(AskUserDataNextMonth("Report Date", 'D', value), tAskResult::Answered);
  EXPECT_EQ(Proposal(0), "29-Feb-2024");
  EXPECT_EQ(value, 20240228);
  const std::string bytes = vttest::ReadFile(pe);
  ASSERT_EQ(bytes.size(), 25u);
  EXPECT_EQ(bytes.substr(0, 15), "vtRE05  D.24ABC");
  EXPECT_EQ(bytes.substr(23, 2), std::string(2, '\0'));
  // A file without records gives 0, not a date left from an earlier read.
  PolicyExhibit.ReadBuffer.replace(12, 4, "\x01\x02\x03\x04");
  EXPECT_EQ(PolicyExhibit.LastRecordDate(), 0);
}

TEST_F(DatePrompt, RefusedDatesAreAskedAgain) {
  struct Case {
    const char* typed;
  } cases[] = {{"01-Jan-1979"}, {"20241305"}, {"20240231"}, {"13/01/2024"}};
  // 20241305 has a month 13 and 20240231 a day February lacks, while 01-Jan-1979 is a real date
  // that is refused all the same. Each round uses four replies: the bad date, OK for the message,
  // a good date and Yes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ui->log.clear();
    std::string text = "[PROMPT,Report Date,D,MMYY]";
    ui->answers = {c.typed, "OK", "31-Mar-2024", "Yes"};
    ASSERT_TRUE(ExpandMenuMacros(text, 255, nullptr));
    EXPECT_EQ(text, "0324");
    EXPECT_TRUE(ui->Has("Box||You must enter a valid date dd-mmm-yy|OK"));
  }
  // A written day past the month's end is read as its last day, which the
  // question shows before it is taken.
  ui->log.clear();
  std::string text = "[PROMPT,Report Date,D,YYYYMMDD]";
  // The same day written in digits, 20240231, is refused in the loop above; only its dd-mmm-yyyy
  // form is moved to the 29th here.
  ui->answers = {"31-Feb-2024", "Yes"};
  ASSERT_TRUE(ExpandMenuMacros(text, 255, nullptr));
  EXPECT_EQ(text, "20240229");
  EXPECT_TRUE(ui->Has("Is this date correct? 29-Feb-2024|Yes"));
}

TEST_F(DatePrompt, NobodyToAnswerEndsTheActionAndANonNumberToo) {
  std::string text = "x [PROMPT,Report Date,D,MMYY]";
  ui->answers = {"31-Mar-2024"};  // the confirmation finds no answer: No
  EXPECT_FALSE(ExpandMenuMacros(text, 255, nullptr));
  EXPECT_TRUE(ui->Has("Box|Confirm|Is this date correct? 31-Mar-2024|No"));
  EXPECT_TRUE(ui->Has("nothing was started"));

  ui->log.clear();
  text = "[PROMPT,Count,I,MMYY]";
  ui->answers = {"12x"};
  EXPECT_FALSE(ExpandMenuMacros(text, 255, nullptr));
  EXPECT_TRUE(ui->Has("'12x' is not a valid integer value"));
  // The input above used up the queue, so this text prompt finds no answer and also makes the
  // expansion return false.
  text = "[PROMPT,Name,S,TEXT]";
  EXPECT_FALSE(ExpandMenuMacros(text, 255, nullptr));
}

TEST_F(DatePrompt, DialogStepsByMonth) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  TfrmUserData form;
  // sendEvent delivers the key before it returns, so the text read next is already the stepped
  // date; neither focus nor a running event loop is needed.
  auto key = [&](int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&form, &press);
    return form.edtUserDataEntry->text().toStdString();
  };
  // A month end stays a month end: 30 April steps to 31 May, not 30 May.
  PromptDate = 20240430;
  EXPECT_EQ(key(Qt::Key_PageDown), "31-May-2024");
  PromptDate = 20240331;
  EXPECT_EQ(key(Qt::Key_PageUp), "29-Feb-2024");
  EXPECT_EQ(PromptDate, 20240229);
  PromptDate = 20241231;
  form.FormActivate();
  // The spin box holds year * 12 + month, so December 2024 is 24300 and one step more, 24301, is
  // January 2025.
  EXPECT_EQ(form.updUpDown1->value(), 2024 * 12 + 12);
  form.updUpDown1->setValue(2024 * 12 + 12);
  form.updUpDown1Click();
  EXPECT_EQ(form.edtUserDataEntry->text().toStdString(), "31-Dec-2024");
  form.updUpDown1->setValue(2024 * 12 + 13);
  EXPECT_EQ(form.edtUserDataEntry->text().toStdString(), "31-Jan-2025");
  EXPECT_EQ(form.windowTitle().toStdString(), "Enter Data");
  // The form is not shown yet, so isVisible would be false for any button; isVisibleTo tells
  // whether this one is hidden itself.
  EXPECT_FALSE(form.btnCancel->isVisibleTo(&form));
  form.show();
  QApplication::processEvents();
  const QString png = QString::fromStdString(vttest::BinPath("") + "../vtre05-dateprompt.png");
  form.grab().save(png);
}

// ---- The policy exhibit file ---------------------------------------------

TEST_F(DatePrompt, PriorRunDateTable) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // 18000000 is the answer when no whole record can be read, with or without message 0031.
    int32_t date;
    bool message31;
  } cases[] = {
      {"empty header", {"--count", "0"}, 18000000, false},
      {"short header", {"--size", "20"}, 18000000, true},
      {"ten announced, nine there", {"--count", "10", "20240131", "20240131", "20240131", "20240131", "20240131",
                                     "20240131", "20240131", "20240229", "20240331"},
       20240331, true},
      {"three announced in 300 bytes", {"--count", "3", "--size", "300", "20240131"}, 18000000, true},
      {"last record cut by the end", {"--count", "2", "--size", "800", "20240131", "20240229"}, 20240131, true},
      {"whole records", {"20231130", "20231231"}, 20231231, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->log.clear();
    WritePE(c.args);
    // Starting from 0 shows that PriorRunDate itself writes 18000000.
    int32_t date = 0;
    PriorRunDate(date);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(ui->Has("0031"), c.message31) << (ui->log.empty() ? "" : ui->log[0]);
  }
  // No file: not set, and the file is not created.
  std::remove(pe.c_str());
  int32_t date = 0;
  PriorRunDate(date);
  EXPECT_EQ(date, 18000000);
  EXPECT_FALSE(vttest::Exists(pe));
  // No company: the data root's own PE.
  CompanyCode = ".";
  pe = CurrDir + "PE";
  WritePE({"20220131"});
  PriorRunDate(date);
  EXPECT_EQ(date, 20220131);
  EXPECT_EQ(PolicyExhibit.LastRecordDate(), 20220131);
}

TEST_F(DatePrompt, LastDateZeroIsDamage) {
  WritePE({"20240131", "0"});
  // The fast style forks right at the statement, so the child sees the PE file written above and
  // its exit leaves this process running.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        int32_t date = 0;
        PriorRunDate(date);
      },
      ::testing::ExitedWithCode(1), "");
  PolicyExhibit.CloseFile();
}

}  // namespace
