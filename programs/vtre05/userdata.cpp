/*
 * Asks the operator for a report date, a whole number or a text, through a dialog or, outside
 * interactive mode, an input box. AskUserData works out a proposal, ShowUserDataForm returns the
 * text as edited, and the text is then converted for the kind asked. While the dialog is open, the
 * month keys and the up-down change the global PromptDate and rewrite the edit field from it. The
 * result is taken from the field's text and not from PromptDate, so a typed date wins over the
 * stepped one.
 */
#include "programs/vtre05/userdata.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <cerrno>
#include <cstdlib>

#include "core/dates.h"
#include "core/globals.h"
#include "core/runwindow_iface.h"
#include "files/datetext.h"
#include "platform/clock.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "records/policyexhibit.h"

int32_t PromptDate = 0;
std::string PromptInitialText;

namespace {

// Sets the day to the last of its month: 20150210 becomes 20150228. A date whose month is outside
// 1 to 12 comes back unchanged, which keeps DaysInMonth from being asked about a month that does
// not exist.
int32_t MonthEnd(int32_t date) {
  int32_t y = 0, m = 0, d = 0;
  SplitDate(date, y, m, d);
  if (m < 1 || m > 12) return date;
  return y * 10000 + m * 100 + DaysInMonth(static_cast<uint8_t>(m), y);
}

// The text of the dialog: asked of a person in the dialog, otherwise
// through the input box. False when nobody answered.
bool ShowUserDataForm(const std::string& caption, const std::string& initialText, std::string& text) {
  if (platform::CurrentUiMode() != platform::UiMode::Interactive) {
    // The proposal goes in as the starting text and the answer comes back in the same variable; a
    // false result ends up as NoAnswer in the callers.
    text = initialText;
    return platform::ui().InputBox(caption, "Report Date", text);
  }
  platform::EnsureApplication();
  TfrmUserData form;
  form.setWindowTitle(platform::FromCp1252(caption));
  form.edtUserDataEntry->setText(platform::FromCp1252(initialText));
  // Centres the form in the usable area of its screen, taking 1024 by 768 if no screen is known.
  QRect area = form.screen() ? form.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  form.move(area.left() + (area.width() - form.width()) / 2, area.top() + (area.height() - form.height()) / 2);
  form.exec();
  // Esc closes like the Okay button: the text is used as it stands.
  text = platform::ToCp1252(form.edtUserDataEntry->text());
  return true;
}

// Accepts blanks around the number but nothing else: " 42 " gives 42, "42a" fails. On failure
// `value` keeps what it had.
bool ParseWholeNumber(const std::string& text, int32_t& value) {
  std::string t = text;
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Must be refused here, since strtoll would turn an empty text into 0 without reporting an
  // error.
  if (t.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

TfrmUserData::TfrmUserData(QWidget* parent) : QDialog(parent) {
  setObjectName("frmUserData");
  setWindowTitle("Enter Data");
  setFixedSize(240, 93);
  lblReportDate = new QLabel("Report Date", this);
  lblReportDate->setObjectName("lblReportDate");
  QFont bold = lblReportDate->font();
  bold.setBold(true);
  lblReportDate->setFont(bold);
  lblReportDate->setStyleSheet("color: teal");
  lblReportDate->setGeometry(8, 8, 120, 16);
  edtUserDataEntry = new QLineEdit(this);
  edtUserDataEntry->setObjectName("edtUserDataEntry");
  edtUserDataEntry->setGeometry(8, 28, 180, 24);
  updUpDown1 = new QSpinBox(this);
  updUpDown1->setObjectName("updUpDown1");
  updUpDown1->setGeometry(190, 28, 18, 24);
  updUpDown1->setRange(0, 30000);
  updUpDown1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // valueChanged also fires when the program sets the value, so activating_ holds the handler back
  // while FormActivate positions the control; otherwise opening the dialog would overwrite the
  // proposal.
  connect(updUpDown1, &QSpinBox::valueChanged, this, [this](int) {
    if (!activating_) updUpDown1Click();
  });
  btnOkay = new QPushButton("&Okay", this);
  btnOkay->setObjectName("btnOkay");
  btnOkay->setDefault(true);
  btnOkay->setGeometry(8, 60, 75, 25);
  connect(btnOkay, &QPushButton::clicked, this, &QDialog::accept);
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(90, 60, 75, 25);
  btnCancel->setVisible(false);
}

// Puts the up-down on the month of PromptDate, counted as year x 12 + month: March 2015 is 2015 x
// 12 + 3 = 24183. PromptDate must be set before the dialog is shown.
void TfrmUserData::FormActivate() {
  activating_ = true;
  updUpDown1->setMaximum(30000);
  int32_t y = 0, m = 0, d = 0;
  SplitDate(PromptDate, y, m, d);
  updUpDown1->setValue(static_cast<int>(y * 12 + m));
  activating_ = false;
}

void TfrmUserData::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TfrmUserData::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: accept(); return;
    case Qt::Key_PageUp: UpdateMonth(-1); return;
    case Qt::Key_PageDown: UpdateMonth(1); return;
    default: QDialog::keyPressEvent(event);
  }
}

void TfrmUserData::UpdateMonth(int n) {
  // Starting from day 31 keeps the result on a month end: from 20150228 one month on is 20150331,
  // where starting from the 28th would give the 28th.
  const int32_t start = PromptDate / 100 * 100 + 31;
  const int32_t moved = AddMonths(start, static_cast<int16_t>(n));
  // A result of 0 is not taken over, so PromptDate stays at the month it had.
  if (moved != 0) PromptDate = moved;
  edtUserDataEntry->setText(platform::FromCp1252(DateToText(PromptDate, 4)));
}

void TfrmUserData::updUpDown1Click() {
  const int p = updUpDown1->value();
  // December leaves remainder 0 and a quotient one year too high: December 2015 is 2015 x 12 + 12
  // = 24192, which divides to 2016 remainder 0 and is put back to month 12 of 2015.
  int32_t month = p % 12, year = p / 12;
  if (month == 0) {
    month = 12;
    year = p / 12 - 1;
  }
  PromptDate = year * 10000 + month * 100 + 31;
  // A step of no months replaces the provisional day 31 by the month's real last day and shows the
  // date.
  UpdateMonth(0);
}

// An unreadable text and "not set" both give 0, so a caller cannot tell them apart from the
// result.
int32_t UserDataDate(const std::string& text) {
  int32_t date = 0;
  if (!ParseDateText(text, date)) return 0;
  return date == kDateNotSet ? 0 : date;
}

tAskResult AskUserData(const std::string& label, char kind, bool sameMonth, int32_t& out, std::string* answer) {
  PromptInitialText.assign(1, '0');
  if (kind == 'D') {
    const int32_t last = PolicyExhibit.LastRecordDate();
    if (last != 0) {
      // With a last record of 20150331 the proposal is April 2015, or March again when `sameMonth`
      // is set; MonthEnd below fixes the day.
      PromptDate = AddMonths(last, sameMonth ? 0 : 1);
    } else {
      const platform::DateTime now = platform::Now();
      // The program's run month has precedence over the clock. Run month March 2015 gives
      // 20150332, one month back is February, and MonthEnd makes it 20150228.
      const int32_t start = ProgramInfo.RunYear ? ProgramInfo.RunYear * 10000 + ProgramInfo.RunMonth * 100 + 32
                                                : now.year * 10000 + now.month * 100 + 32;
      PromptDate = AddMonths(start, -1);
    }
    PromptDate = MonthEnd(PromptDate);
    PromptInitialText = DateToText(PromptDate, 4);
  }
  std::string text;
  if (!ShowUserDataForm(label, PromptInitialText, text)) return tAskResult::NoAnswer;
  // Filled before the conversion, so the caller also gets the text that was refused as a number.
  if (answer) *answer = text;
  if (kind == 'D') {
    // A date that cannot be read still counts as Answered, with `out` 0; NotANumber is for kind
    // 'I' alone.
    out = UserDataDate(text);
  } else if (kind == 'I') {
    if (!ParseWholeNumber(text, out)) return tAskResult::NotANumber;
  }
  return tAskResult::Answered;
}

tAskResult AskUserDataNextMonth(const std::string& label, char kind, int32_t& out, std::string* answer) {
  return AskUserData(label, kind, false, out, answer);
}

tAskResult AskUserText(const std::string& label, char kind, std::string& out) {
  PromptInitialText.clear();
  std::string text;
  if (!ShowUserDataForm(label, PromptInitialText, text)) return tAskResult::NoAnswer;
  // For another kind `out` is left alone although the result is Answered.
  if (kind == 'S') out = text;
  return tAskResult::Answered;
}
