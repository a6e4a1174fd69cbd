/*
 * Lets the user choose the report criteria: a dialog with one check box per criterion, whose
 * handlers ask for the values and store them in Criteria. OpenCriteriaForm builds the form,
 * SelectCriteria fills it from kCriteriaTable, and ShowModal runs it as a window or, without a
 * person at the display, as a repeated pick list. A click leads to an entry routine, which sets
 * the flag, asks through platform::ui, and redraws the list of criteria in force. The same class
 * also serves as the value dialog for plan and transaction codes, after MakeValueDialog has
 * converted it.
 */
#include "programs/vtre10/criteriaform.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/dates.h"
#include "core/globals.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/mainwindow.h"
#include "programs/vtre10/report.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soavl.h"

// Set only while OpenCriteriaForm runs. The entry routines test it for null, so they also work
// without a form.
TfrmCriteriaForm* CriteriaForm = nullptr;
// Shared by the questions and not cleared between most of them, so the last answer often becomes
// the next proposal.
std::string CriteriaAnswer;

namespace {

std::string Pic(const char* mask, double value) { return FormatPictureText(mask, value); }

platform::Ui& Ask() { return platform::ui(); }

// The report date the date questions propose.
int32_t ReportDate() {
  // The processing date wins when there is one; otherwise today's date, a YYYYMMDD text, is turned
  // into a number.
  if (ProcessingDate > 0) return ProcessingDate;
  return static_cast<int32_t>(std::atol(TodayYMD().c_str()));
}

// The flag of a box's criterion from its state: the box found by its hint,
// 1 when there is none.
uint8_t& TakeFlag(const char* key, int flag) {
  // Runs after the click has already changed the box, so a box just cleared gives 0 and the caller
  // stops without asking. Without a form the flag becomes 1, which lets the routine go on to its
  // questions.
  uint8_t& f = Criteria.Flags[static_cast<size_t>(flag)];
  TfrmCriteriaForm::tBox* box = CriteriaForm ? CriteriaForm->FindBox(key) : nullptr;
  f = box ? (box->Box->isChecked() ? 1 : 0) : 1;
  return f;
}

void ShowFlag(const char* key, int flag) {
  TfrmCriteriaForm::tBox* box = CriteriaForm ? CriteriaForm->FindBox(key) : nullptr;
  if (box) {
    // The box is only being brought into line with the flag, so its signals are held back while it
    // changes.
    const QSignalBlocker block(box->Box);
    box->Box->setChecked(Criteria.Flags[static_cast<size_t>(flag)] != 0);
  }
}

// A criterion whose entry ended without a value: off, its box cleared.
void TurnOff(const char* key, int flag) {
  // The flag has to be cleared first, because ShowFlag copies it into the box.
  Criteria.Flags[static_cast<size_t>(flag)] = 0;
  ShowFlag(key, flag);
}

// The entry ended without a value: the criterion off and the list redrawn.
void EndOff(const char* key, int flag) {
  TurnOff(key, flag);
  RefreshCriteriaList();
}

// The caption and prompt of the next AskNumber.
std::string promptCaption, promptText;
void SetPrompt(const std::string& caption, const std::string& prompt) {
  promptCaption = caption.substr(0, 255);
  promptText = prompt.substr(0, 255);
}

// A floating value, asked until it reads as a number; Cancel keeps the
// value proposed.
void AskNumber(double& value) {
  // Only the form of the number is checked here; the range is left to the caller's loop. One
  // percent sign is removed, so "150%" gives 150, while "15x" leaves text behind the number and is
  // asked again. The proposal is shown without decimals, and Cancel reads that shown text back.
  for (;;) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.0f", value);
    std::string answer = shown;
    Ask().InputBox(promptCaption, promptText, answer);
    const size_t percent = answer.find('%');
    if (percent != std::string::npos) answer.erase(percent, 1);
    const std::string text = TrimBlanks(answer);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (!text.empty() && end && *end == '\0') {
      value = v;
      return;
    }
    SetPrompt("Invalid Entry", "Try Again");
  }
}

// A range question refused the same value twice in a row: the answers have
// run out (Cancel gives the proposal back), so the entry ends.
class tRefusals {
 public:
  // If -5 is refused as an age, the next question proposes -5; Cancel returns it, the second
  // refusal sees the same value, and the entry ends. Without this, cancelled or scripted answers
  // would loop for ever. A different wrong value in between starts the comparison afresh.
  bool Again(double value) {
    const bool again = any_ && value == last_;
    any_ = true;
    last_ = value;
    return again;
  }

 private:
  bool any_ = false;
  double last_ = 0;
};

// Whole number of a text (blanks around allowed).
bool WholeNumber(const std::string& text, int64_t& n) {
  // Text left behind the digits makes the result false, yet n may have been written by then, so
  // callers must look at the result before using it. Numbers beyond 64 bits are clamped by
  // strtoll.
  const std::string t = TrimBlanks(text);
  if (t.empty()) return false;
  char* end = nullptr;
  n = std::strtoll(t.c_str(), &end, 10);
  return end && *end == '\0';
}

// Works on CriteriaAnswer in place. 20240315 splits into year 2024, month 3 and day 15; the year
// must be above 1800. A result of true means the answer reads as a whole number, which is why
// callers convert it without checking again.
bool ValidateDate(const std::string& caption) {
  for (;;) {
    int64_t n = 0;
    if (!WholeNumber(CriteriaAnswer, n)) n = 0;
    const int64_t month = (n / 100) % 100, day = n % 100;
    if (n / 10000 > 1800 && month >= 1 && month <= 12 && day >= 1 && day <= 31) return true;
    if (!Ask().InputBox(caption, "Invalid Date format. Use YYYYMMDD", CriteriaAnswer)) return false;
  }
}

// Leaves the box alone when the entry is cancelled; the callers follow with ShowFlag to bring it
// back into line with the flag.
void AskForAmount(const std::string& name, int flag, int32_t& amount, uint8_t& comparison) {
  uint8_t& f = Criteria.Flags[static_cast<size_t>(flag)];
  f = 1;
  CriteriaAnswer = "100000";
  for (;;) {
    if (!Ask().InputBox(name + " Amount ", "Enter Amount", CriteriaAnswer)) {
      f = 0;
      RefreshCriteriaList();
      return;
    }
    int64_t n = 0;
    // The limits are tested on the 64-bit number before the cast, so a value too large for the
    // 32-bit field is asked again instead of being cut.
    if (WholeNumber(CriteriaAnswer, n) && n >= INT32_MIN && n <= INT32_MAX) {
      amount = static_cast<int32_t>(n);
      break;
    }
  }
  std::string caption = "Compared to " + Pic("ZZZ,ZZZ,ZZZ", amount);
  if (caption.size() > 27) caption.resize(27);
  std::string answer = "E";
  // The amount is already stored at this point, so Cancel keeps it together with the comparison
  // set earlier. The codes are the ones Compare expects: G gives 0, L gives 1, and any other
  // answer, an empty one included, gives 2.
  if (Ask().InputBox(caption, "\"E\"=\"Equal to\"; \"L\"=\"Less than\"; \"G\"=\"Greater than\"", answer)) {
    const std::string a = UpperAscii(TrimBlanks(answer));
    comparison = !a.empty() && a[0] == 'G' ? 0 : (!a.empty() && a[0] == 'L' ? 1 : 2);
  }
  CriteriaAnswer = answer;
  RefreshCriteriaList();
}

// Filling starts again at slot 0 and replaces the earlier entry. If three patterns were stored and
// one is typed now, the count becomes 1 and the two old ones remain in their slots but are no
// longer read. Cancel, an empty answer or the tenth pattern ends the entry; with no pattern the
// criterion is turned off.
void EnterPatterns(const char* caption, const char* prompt, std::array<std::string, kPatternSlots>& patterns,
                   int& count, int flag) {
  int filled = 0;
  for (; filled < kPatternSlots; ++filled) {
    CriteriaAnswer.clear();
    if (!Ask().InputBox(caption, prompt, CriteriaAnswer) || CriteriaAnswer.empty()) break;
    patterns[static_cast<size_t>(filled)] = UpperAscii(CriteriaAnswer.substr(0, kPatternWidth));
  }
  count = filled;
  Criteria.Flags[static_cast<size_t>(flag)] = count > 0 ? 1 : 0;
}

void PickValues(const std::string& caption, bool planCodes, int flag, bool pickList, std::vector<tValueNode>& list) {
  // Has to be reset before the values are chosen, since either way of choosing may switch it and
  // the flag below is derived from it.
  Criteria.NegateMode = false;
  if (pickList) {
    CollectValues(planCodes, list);
    PickFromList(caption, list);
  } else {
    TypeValues(caption, planCodes ? 10 : 2, list);
  }
  Criteria.Flags[static_cast<size_t>(flag)] = Criteria.NegateMode ? 2 : 1;
  RefreshCriteriaList();
}

// Hint is more than the tool tip: FindBox searches it for the keys the entry routines pass, so
// rewording a hint can cut a routine off from its box.
struct tCriterionEntry {
  const char* Caption;
  const char* Hint;
  void (*Handler)();
};

// The order matters twice. SelectCriteria leaves out the rows from index 15 on unless a
// transaction file is open, and FindBox takes the first hint that contains its key. The letter,
// bracket and two blanks in front of each caption are dropped by AddBox.
const tCriterionEntry kCriteriaTable[] = {
    {"F)  Facultative Policies", "Test for Facultative Policies ", [] { CheckFlagOnly("Facultative", kFacultative); }},
    {"A)  Automatic Policies", "Test for Automatic Policies ", [] { CheckFlagOnly("Automatic", kAutomatic); }},
    {"I)  Issue Location", "Test for policies Issued in specified States or Provinces", CheckResidences},
    {"R)  Table Ratings", "Select Policies in a range of Table Ratings", CheckTableRatings},
    {"A)  Issue Age", "Select Policies in a range of Issue Ages", CheckAges},
    {"D)  Issue Date", "Test for policies issued Before or after a certain Date", CheckDate},
    {"B)  Birth Date", "Test for policies with a specified Birth Date", CheckDOB},
    {"A)  Direct Amounts", "Test for policies with Face Greater or Less than specified amount", CheckDirectFace},
    {"C)  Ceded Face Amounts", "Test for policies with Ceded Amount Greater or Less than specified amount",
     CheckCededFace},
    {"L)  Last Name", "Test last name", CheckAlpha},
    {"N)  Match Both Names", "Test for policies on a specified Insured", CheckNames},
    {"I)  InsuredID", "Test for policies with a specified InsuredID", CheckID},
    {"P)  Plan Codes", "Test for Plan Codes", CheckPlanCodes},
    {"O)  Policy Number", "Test Policy Number", CheckPolicyNumber},
    {"S)  Substandard", "Test for Substandard Poliices", [] { CheckFlagOnly("Substandard", kSubstandard); }},
    {"T)  Transaction Codes", "Test for Transaction Codes", CheckTransactionCodes},
    {"S)  Summary Report", "Summary Report Only", CheckSummaryReport},
};

}  // namespace

// ---- The form --------------------------------------------------------------------------

TfrmCriteriaForm::TfrmCriteriaForm(QWidget* owner) : QDialog(owner) {
  setObjectName("frmCriteriaForm");
  setWindowTitle("frmCriteriaForm");
  resize(560, 300);
  lblCriteriaSearch = new QLabel(
      "You can limit the number of policies included in your report by selecting one or more of the following "
      "qualifiers.  In the absense of any qualifiers, all policies will be selected.",
      this);
  lblCriteriaSearch->setWordWrap(true);
  lblCriteriaSearch->setGeometry(10, 8, 540, 36);
  btnOkay = new QPushButton("O&kay", this);
  btnOkay->setToolTip("Use the items that have been selected.");
  btnOkay->setGeometry(460, 60, 90, 28);
  connect(btnOkay, &QPushButton::clicked, this, [this] { btnOkayClick(); });
  lbCriteriaCheckListBox = new QListWidget(this);
  lbCriteriaCheckListBox->setObjectName("lbCriteriaCheckListBox");
  lbCriteriaCheckListBox->setGeometry(290, 100, 260, 180);
}

void TfrmCriteriaForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

// The list keeps its left edge beside the boxes and takes the rest of the
// form's width.
void TfrmCriteriaForm::FormResize() {
  // The value dialog has deleted its list but still receives resize events.
  if (!lbCriteriaCheckListBox) return;
  QListWidget* list = lbCriteriaCheckListBox;
  // A form 560 wide with the list at 290 gives it 560 - 290 - 25 = 245; a very small form still
  // leaves 50.
  list->resize(std::max(50, width() - list->x() - 25), std::max(50, height() - list->y() - 10));
  btnOkay->move(list->x() + list->width() - btnOkay->width(), btnOkay->y());
}

// Places the next box below the previous one or at the top of a new column. The boxes depend on
// the order of the calls, as position and accelerator follow from those already added.
QCheckBox* TfrmCriteriaForm::AddBox(const std::string& given, const std::string& hint, std::function<void()> handler) {
  ++boxCount_;
  std::string caption = given;
  if (caption.size() > 1 && caption[1] == ')') caption = caption.substr(std::min<size_t>(4, caption.size()));
  // Accelerator: the first character not used yet, up to the last but one.
  std::string shown = caption;
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    const char up = UpperAscii(std::string(1, caption[i]))[0];
    if (usedAccelerators_.find(up) != std::string::npos) continue;
    if (caption[i] != ' ') {
      shown.insert(i, "&");
      if (usedAccelerators_.size() < 40) usedAccelerators_ += up;
    }
    break;
  }
  auto* box = new QCheckBox(platform::FromCp1252(shown), this);
  box->setToolTip(platform::FromCp1252(hint));
  box->resize(std::max(120, box->sizeHint().width()), box->sizeHint().height());
  const int boxHeight = box->height();
  const int labelBottom = lblCriteriaSearch->y() + lblCriteriaSearch->height();
  int top = (boxCount_ - rowsPerColumn_ * column_) * boxHeight + labelBottom;
  // A column ends when fewer than four box heights would remain below the new box's top. With
  // boxes 20 high, a label ending at 44 and a form of 300, box 9 would stand at 224 and need 304,
  // so it opens the second column at 64.
  if (height() < top + 4 * boxHeight) {
    // Only the first break fixes the rows per column, 8 in that case; later columns use the same
    // number, so box 17 opens the third.
    if (column_ == 0) rowsPerColumn_ = boxCount_ - 1;
    ++column_;
    top = (boxCount_ - rowsPerColumn_ * column_) * boxHeight + labelBottom;
  }
  box->move(column_ * widest_ + 10, top);
  widest_ = std::max(widest_, box->width());
  if (height() < top + boxHeight + 5) resize(width(), top + boxHeight + 5);
  box->show();
  tBox node;
  node.Box = box;
  node.Caption = caption;
  node.Hint = hint;
  node.Handler = std::move(handler);
  Boxes.push_back(node);
  if (Boxes.back().Handler) {
    // The handler looks its box up by index because adding further boxes may move the vector's
    // elements, which would leave a captured pointer dangling.
    const size_t index = Boxes.size() - 1;
    // Connected to clicked, which setChecked does not emit, so an entry routine that corrects its
    // own box does not start itself again.
    connect(box, &QCheckBox::clicked, this, [this, index] {
      if (Boxes[index].Handler) Boxes[index].Handler();
    });
  }
  return box;
}

void TfrmCriteriaForm::SelectCriteria() {
  rowsPerColumn_ = column_ = boxCount_ = widest_ = 0;
  usedAccelerators_.clear();
  const bool transaction = SOA.Kind == kSOABinaryTransaction || SOA.Kind == kSOATextTransaction;
  for (size_t i = 0; i < std::size(kCriteriaTable); ++i) {
    if (i >= 15 && !transaction) break;
    AddBox(kCriteriaTable[i].Caption, kCriteriaTable[i].Hint, kCriteriaTable[i].Handler);
  }
  // The list of chosen criteria stands right of the last column of boxes.
  QListWidget* list = lbCriteriaCheckListBox;
  // The list starts right of the last column, counted with the widest box. The form is then made
  // 285 wider than that edge, from which FormResize takes 25 and leaves the list 260.
  const int left = (column_ + 1) * widest_ + 20;
  list->move(left, btnOkay->y() + btnOkay->height() + 10);
  resize(left + 260 + 25, height());
  // Called directly because a form not yet shown gets its resize event only when it appears.
  FormResize();
}

// The first match in the order of adding wins. "specified Insured" stands in the hints of both
// names and ID, and finds the names box because it was added first. The pointer is valid only
// until another box is added.
TfrmCriteriaForm::tBox* TfrmCriteriaForm::FindBox(const std::string& key) {
  for (tBox& b : Boxes)
    if (b.Hint.find(key) != std::string::npos) return &b;
  return nullptr;
}

void TfrmCriteriaForm::ClickBox(size_t index) {
  // click() changes the box and emits clicked, so the entry routine runs just as it does for a
  // person.
  if (index < Boxes.size()) Boxes[index].Box->click();
}

void TfrmCriteriaForm::ShowModal() {
  if (platform::CurrentUiMode() == platform::UiMode::Interactive) {
    exec();
    return;
  }
  // The lines are built anew each round, since the last choice may have changed its own box. No
  // choice ends the form the way the Okay button does, including a requested report.
  for (;;) {
    std::vector<std::string> lines;
    for (const tBox& b : Boxes) lines.push_back(std::string(b.Box->isChecked() ? "[x] " : "[ ] ") + b.Caption);
    const int choice = Ask().PickList(platform::ToCp1252(windowTitle()), lines);
    if (choice < 0) return btnOkayClick();
    ClickBox(static_cast<size_t>(choice));
  }
}

void TfrmCriteriaForm::btnOkayClick() {
  // btnNegate exists only after MakeValueDialog, so it tells the two uses of the class apart. The
  // value dialog must leave here, or its Okay would start the report meant for the criteria form.
  if (btnNegate) {  // the value dialog
    accept();
    return;
  }
  RefreshCriteriaList();
  // The report asked for from the menu runs here, with its progress on the
  // form; the form goes when it is written.
  if (ReportRequested) {
    // Cleared before the run, so that another Okay does not start the same report again.
    ReportRequested = false;
    RunReport();
    btnOkay->setEnabled(true);
  }
  hide();
  accept();
}

void TfrmCriteriaForm::CreateProgressPanel(const std::string& text) {
  // Only one panel exists at a time; a second call replaces the first.
  FreeProgressPanel();
  panel_ = new QFrame(this);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel_->resize(std::min(width() - 20, 300), 2 * 41);
  panel_->move((width() - panel_->width()) / 2, (height() - panel_->height()) / 4);
  auto* label = new QLabel(platform::FromCp1252(text), panel_);
  label->adjustSize();
  label->move((panel_->width() - label->width()) / 2, (panel_->height() - label->height()) / 2);
  counter_ = new QLabel(panel_);
  counter_->move(0, (panel_->height() - counter_->height()) / 3);
  bar_ = new QProgressBar(panel_);
  bar_->setRange(0, 100);
  bar_->resize(panel_->width() - 20, 12);
  bar_->move(10, (panel_->height() - bar_->height()) / 4 * 3);
  panel_->show();
  // Drawn at once, because the caller goes straight into a long loop and does not return to the
  // event loop.
  repaint();
}

void TfrmCriteriaForm::UpdateProgress(int64_t done, int64_t count) {
  if (!panel_) return;
  counter_->setText(QString("%1 of %2").arg(done).arg(count));
  counter_->adjustSize();
  counter_->move((panel_->width() - counter_->width()) / 2, counter_->y());
  // 50 of 200 shows 25. A count of zero shows 0 instead of dividing by it, and a position past the
  // count stays at 100.
  bar_->setValue(count > 0 ? static_cast<int>(std::clamp<int64_t>(done * 100 / count, 0, 100)) : 0);
  panel_->repaint();
  QApplication::processEvents();
}

int TfrmCriteriaForm::ProgressValue() const { return bar_ ? bar_->value() : -1; }

void TfrmCriteriaForm::FreeProgressPanel() {
  // Deleting the frame deletes the labels and the bar inside it, so the other two pointers only
  // need to be reset. Calling this without a panel does nothing harmful.
  delete panel_;
  panel_ = nullptr;
  counter_ = nullptr;
  bar_ = nullptr;
}

// Call this before RunValueDialog, which uses the two buttons created here. The list of criteria
// is removed and its pointer set to null, the state that FormResize and RefreshCriteriaList check
// for.
void TfrmCriteriaForm::MakeValueDialog(const std::string& caption) {
  lblCriteriaSearch->setText("Choose all fields that apply.");
  delete lbCriteriaCheckListBox;
  lbCriteriaCheckListBox = nullptr;
  setWindowTitle(platform::FromCp1252(caption));
  btnInvert = new QPushButton("&Invert", this);
  btnInvert->setToolTip("Invert Selections");
  btnNegate = new QPushButton("&Negate", this);
  btnNegate->setToolTip("Choose all but the selected ones");
  connect(btnNegate, &QPushButton::clicked, this, [this] {
    Criteria.NegateMode = !Criteria.NegateMode;
    QString title = windowTitle();
    if (Criteria.NegateMode)
      title = "Negate " + title;
    else if (title.startsWith("Negate "))
      title = title.mid(7);
    setWindowTitle(title);
  });
  connect(btnInvert, &QPushButton::clicked, this, [this] {
    for (tBox& b : Boxes) b.Box->setChecked(!b.Box->isChecked());
  });
}

void TfrmCriteriaForm::RunValueDialog() {
  LayOutValueDialog();
  if (platform::CurrentUiMode() == platform::UiMode::Interactive) {
    exec();
    return;
  }
  for (;;) {
    std::vector<std::string> lines;
    for (const tBox& b : Boxes) lines.push_back(std::string(b.Box->isChecked() ? "[x] " : "[ ] ") + b.Caption);
    // These two lines follow the boxes in the pick list, and the tests below depend on that order:
    // with 5 boxes, choice 5 is Negate and 6 is Invert.
    lines.push_back("&Negate");
    lines.push_back("&Invert");
    const int choice = Ask().PickList(platform::ToCp1252(windowTitle()), lines);
    if (choice < 0) return;
    if (static_cast<size_t>(choice) < Boxes.size())
      Boxes[static_cast<size_t>(choice)].Box->toggle();
    else if (static_cast<size_t>(choice) == Boxes.size())
      btnNegate->click();
    else
      btnInvert->click();
  }
}

void TfrmCriteriaForm::LayOutValueDialog() {
  // Size from the boxes: one column when no column break happened.
  if (column_ == 0) rowsPerColumn_ = boxCount_;
  const int columns = column_ + 1;
  const int boxHeight = Boxes.empty() ? 20 : Boxes.front().Box->height();
  const int firstTop = Boxes.empty() ? 50 : Boxes.front().Box->y();
  // One column 120 wide and a button of 90 need 120 + 90 + 20 = 230. The buttons are stacked
  // upwards from the lower right corner: Okay, then Negate 36 above it, then Invert another 36 up.
  const int w = std::max(200, columns * widest_ + btnOkay->width() + 20);
  resize(w, std::max(height(), (rowsPerColumn_ + 1) * boxHeight + firstTop));
  btnOkay->move(w - btnOkay->width() - 10, height() - btnOkay->height() - 10);
  btnNegate->setGeometry(btnOkay->x(), btnOkay->y() - 36, btnOkay->width(), btnOkay->height());
  btnInvert->setGeometry(btnOkay->x(), btnNegate->y() - 36, btnOkay->width(), btnOkay->height());
}

// ---- The list, the form's life, the search question --------------------------------------

void RefreshCriteriaList() {
  // Entry routines call this whether or not a form is open, so a missing form or list simply means
  // there is nothing to draw.
  if (!CriteriaForm || !CriteriaForm->lbCriteriaCheckListBox) return;
  QListWidget* list = CriteriaForm->lbCriteriaCheckListBox;
  list->clear();
  list->setVisible(true);
  for (const std::string& line : CriteriaLines()) list->addItem(platform::FromCp1252(line));
}

// Returns only after the form has been closed and deleted; the choices live on in Criteria. The
// main window is minimized meanwhile and restored at the end.
void OpenCriteriaForm() {
  if (CriteriaForm) {
    CriteriaForm->close();
    delete CriteriaForm;
    CriteriaForm = nullptr;
  }
  // CreateCriteriaForm
  if (MainWindow) MainWindow->showMinimized();
  Criteria.Flags.fill(0);
  auto* form = new TfrmCriteriaForm(nullptr);
  form->setWindowTitle("Criteria");
  CriteriaForm = form;
  RefreshCriteriaList();
  if (!AnyCriterion()) {
    ClearCriteria();
    // An automatic run asks nothing: the form exists but gets no boxes, and the criteria stay
    // cleared.
    if (!AutomaticMode) {
      form->SelectCriteria();
      form->ShowModal();
    }
  }
  // The global pointer is reset before the deletion, so nothing can reach the form through it
  // while it is being destroyed.
  CriteriaForm = nullptr;
  delete form;
  if (MainWindow) MainWindow->showNormal();
}

void AskSearchKind() {
  using platform::btnNo;
  using platform::btnYes;
  if (Ask().MessageBox(platform::MsgType::Information, btnYes | btnNo, "", "Do you wish to do a Criteria Search") ==
      btnYes) {
    // The mode and the search text are set before the form opens, so they hold even when the user
    // then chooses no criterion.
    CriteriaMode = true;
    SearchText = "CRITERIA";
    OpenCriteriaForm();
    return;
  }
  const bool byNumber = Ask().MessageBox(platform::MsgType::Information, btnYes | btnNo, "",
                                         "Do you wish to search by Policy Number?") == btnYes;
  if (!byNumber) LastNameMode = true;
  Ask().InputBox(byNumber ? "Enter the policy number to Search for" : "Enter the Last Name to Search for", "",
                 SearchText);
  SearchText = UpperAscii(SearchText).substr(0, 255);
}

// ---- Entry routines --------------------------------------------------------------------

void CheckFlagOnly(const char* key, int flag) {
  TakeFlag(key, flag);
  RefreshCriteriaList();
}

void CheckSummaryReport() {
  // Switches the flag itself instead of reading the box, so each call reverses it.
  uint8_t& f = Criteria.Flags[kSummaryReport];
  f = f ? 0 : 1;
  RefreshCriteriaList();
}

void CheckAges() {
  if (!TakeFlag("Age", kIssueAge)) return RefreshCriteriaList();
  // The age first proposed, which Cancel therefore accepts.
  double v = 45;
  tRefusals refused;
  SetPrompt("Enter Lowest Age:", "");
  for (;;) {
    AskNumber(v);
    if (v >= 0 && v <= 100) break;
    SetPrompt(v < 0 ? "Age must not be negative" : "Age must not exceed 100", "");
    if (refused.Again(v)) return EndOff("Age", kIssueAge);
  }
  Criteria.LowAge = static_cast<uint8_t>(v);
  // The lowest age is the proposal for the highest, so Cancel here gives a range of one age, such
  // as 45 to 45. Both ages lose their decimals in the cast, and the checks keep them within 0 to
  // 100, which fits the byte.
  v = Criteria.LowAge;
  tRefusals refusedHigh;
  SetPrompt("Enter Highest Age:", "");
  for (;;) {
    AskNumber(v);
    if (v >= Criteria.LowAge && v <= 100) break;
    if (v < Criteria.LowAge)
      SetPrompt("High Age must exceed Low", Pic("BBB", Criteria.LowAge));
    else
      SetPrompt("Age must not exceed 100", "");
    if (refusedHigh.Again(v)) return EndOff("Age", kIssueAge);
  }
  Criteria.HighAge = static_cast<uint8_t>(v);
  Criteria.Flags[kIssueAge] = 1;
  RefreshCriteriaList();
}

void CheckTableRatings() {
  if (!TakeFlag("Table", kTableRatings)) return;
  // Both ends start at 100, the standard rating, and are edited in place. With 150 as the lowest
  // rating, cancelling the second question returns 100, which is refused; cancelling again returns
  // 100 once more and turns the criterion off.
  Criteria.LowRating = Criteria.HighRating = 100;
  SetPrompt(" Enter Lowest Rating in Range ", "e.g. 100% = Standard; 150 = Table B");
  tRefusals refused;
  for (;;) {
    AskNumber(Criteria.LowRating);
    if (Criteria.LowRating >= 100 && Criteria.LowRating < 1000) break;
    if (Criteria.LowRating < 100)
      SetPrompt("Low Rating must be at least", "100");
    else
      SetPrompt("Rating must not exceed", "1000");
    if (refused.Again(Criteria.LowRating)) return EndOff("Table", kTableRatings);
  }
  SetPrompt("Enter Highest Rating in Range", "Rating must be at least " + Pic("BBB.B", Criteria.LowRating));
  tRefusals refusedHigh;
  for (;;) {
    AskNumber(Criteria.HighRating);
    if (Criteria.HighRating >= Criteria.LowRating && Criteria.HighRating <= 1000) break;
    if (Criteria.HighRating < Criteria.LowRating)
      SetPrompt("High Rating must exceed Low", Pic("BBB.B", Criteria.LowRating));
    else
      SetPrompt("Rating must not exceed", "1000");
    if (refusedHigh.Again(Criteria.HighRating)) return EndOff("Table", kTableRatings);
  }
  Criteria.Flags[kTableRatings] = 1;
  RefreshCriteriaList();
}

void CheckDirectFace() {
  TakeFlag("with Face", kDirectAmount);
  if (!Criteria.Flags[kDirectAmount]) return RefreshCriteriaList();
  AskForAmount("Direct", kDirectAmount, Criteria.DirectAmount, Criteria.DirectComparison);
  // A cancelled entry has cleared the flag but not the box; this brings the two together again.
  ShowFlag("with Face", kDirectAmount);
}

void CheckCededFace() {
  TakeFlag("Ceded", kCededAmount);
  if (!Criteria.Flags[kCededAmount]) return RefreshCriteriaList();
  AskForAmount("Ceded", kCededAmount, Criteria.CededAmount, Criteria.CededComparison);
  ShowFlag("Ceded", kCededAmount);
}

void CheckDate() {
  if (!TakeFlag("Date", kIssueDate)) return RefreshCriteriaList();
  CriteriaAnswer = Pic("BBBBBBBB", ReportDate());
  // Cancel on the first question leaves the criterion off.
  if (!Ask().InputBox("Initial Date", "Enter Starting Date YYYYMMDD", CriteriaAnswer) ||
      !ValidateDate("Initial Date"))
    return EndOff("Date", kIssueDate);
  int64_t n = 0;
  WholeNumber(CriteriaAnswer, n);
  Criteria.InitialDate = static_cast<int32_t>(n);
  for (;;) {
    // CriteriaAnswer still holds the starting date, so it is proposed as the ending date and
    // accepting it selects a single day.
    if (!Ask().InputBox("Final Date", "Enter Ending Date YYYYMMDD", CriteriaAnswer) || !ValidateDate("Final Date"))
      return EndOff("Date", kIssueDate);
    WholeNumber(CriteriaAnswer, n);
    Criteria.FinalDate = static_cast<int32_t>(n);
    // An ending date before the starting one is reported and only that question is repeated, with
    // the refused date as the proposal. Equal dates are accepted.
    if (Criteria.FinalDate >= Criteria.InitialDate) break;
    Ask().MessageBox(platform::MsgType::Error, platform::btnOK, "", "Final Date before Initial Date - Try Again");
  }
  RefreshCriteriaList();
}

void CheckDOB() {
  if (!TakeFlag("Birth", kBirthDate)) return RefreshCriteriaList();
  CriteriaAnswer = Pic("BBBBBBBB", ReportDate());
  if (!Ask().InputBox("Date of Birth", "Enter Birth Date YYYYMMDD", CriteriaAnswer) || !ValidateDate("Date of Birth"))
    return EndOff("Birth", kBirthDate);
  int64_t n = 0;
  WholeNumber(CriteriaAnswer, n);
  Criteria.BirthDate = static_cast<int32_t>(n);
  RefreshCriteriaList();
}

void CheckAlpha() {
  if (!TakeFlag("last name", kSurnames)) return RefreshCriteriaList();
  EnterPatterns("Enter all or part of Surnames to select", "e.g. SM for SMITH (CANCEL when done)",
                Criteria.SurnamePatterns, Criteria.SurnameCount, kSurnames);
  // EnterPatterns turns the flag off when no pattern was given, and the box has to follow.
  ShowFlag("last name", kSurnames);
  RefreshCriteriaList();
}

void CheckID() {
  EnterPatterns("Enter the Insured IDs to select", "Press CANCEL when done", Criteria.InsuredIDPatterns,
                Criteria.InsuredIDCount, kInsuredID);
  RefreshCriteriaList();
}

void CheckPolicyNumber() {
  EnterPatterns("Enter all or part of Policies to select", "Press CANCEL when done", Criteria.PolicyPatterns,
                Criteria.PolicyCount, kPolicyNumbers);
  RefreshCriteriaList();
}

void CheckNames() {
  if (!TakeFlag("specified Insured", kBothNames)) return RefreshCriteriaList();
  // Cancel keeps the pattern from an earlier entry. The 15 characters equal the length to which
  // PolicyMatches cuts the name; case does not matter, as PatternMatches raises both sides.
  if (Ask().InputBox("First Name", "", CriteriaAnswer)) Criteria.FirstNamePattern = CriteriaAnswer.substr(0, 15);
  if (Ask().InputBox("Last Name", "", CriteriaAnswer)) Criteria.LastNamePattern = CriteriaAnswer.substr(0, 15);
  ShowFlag("specified Insured", kBothNames);
  RefreshCriteriaList();
}

void CheckResidences() {
  if (!TakeFlag("States", kIssueLocation)) return;
  CriteriaAnswer = "XX";
  while (Ask().InputBox("Enter a Residence Code", "e.g. NY for New York (CANCEL when done)", CriteriaAnswer)) {
    // New codes follow those already stored, since the count is not reset here. The limit is
    // tested after the answer, so the message appears when a 61st code is entered.
    if (Criteria.ResidenceCount >= kResidenceSlots) {
      Ask().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                       "No more than 60 Residence Codes can be chosen");
      break;
    }
    // Two blanks are added before cutting, so "N" is stored as "N " and each code has the two
    // characters the comparison needs.
    Criteria.ResidenceCodes[static_cast<size_t>(Criteria.ResidenceCount++)] = (CriteriaAnswer + "  ").substr(0, 2);
    CriteriaAnswer = "  ";
  }
  Criteria.Flags[kIssueLocation] = Criteria.ResidenceCount > 0 ? 1 : 0;
  ShowFlag("States", kIssueLocation);
  RefreshCriteriaList();
}

void CheckPlanCodes() {
  TfrmCriteriaForm::tBox* box = CriteriaForm ? CriteriaForm->FindBox("Plan") : nullptr;
  if (box) {
    // The new hint must still contain "Plan", because the search by that key a few steps further
    // on has to find this box.
    box->Hint = "Plan Codes:";
    box->Box->setToolTip("Plan Codes:");
  }
  if (!TakeFlag("Plan", kPlanCodes)) return RefreshCriteriaList();
  // The same preference decides here whether plans are picked or typed and, in PlanListed, how
  // they are compared.
  PickValues("Plans", true, kPlanCodes, (ReportDefaults.Preferences() & kPlansFromMenu) != 0, Criteria.PlanList);
}

void CheckTransactionCodes() {
  if (!TakeFlag("Transaction", kTransactionCodes)) return;
  PickValues("Transactions ", false, kTransactionCodes, true, Criteria.TransactionList);
}

// ---- Value lists -----------------------------------------------------------------------

void CollectValues(bool planCodes, std::vector<tValueNode>& list) {
  // Reads the whole file from the start and puts the position back afterwards, so a caller in the
  // middle of the file can carry on.
  if (!SOA.Opened) return;
  const size_t width = planCodes ? 10 : 2;
  const int64_t kept = SOA.CurrentRecord();
  const int64_t count = SOA.RecordCount();
  if (CriteriaForm) CriteriaForm->CreateProgressPanel("Please wait while I read the file");
  using clock = std::chrono::steady_clock;
  // Set one second back, so the first record already updates the progress; after that at least 100
  // milliseconds pass between updates, which keeps drawing from slowing the read.
  auto shown = clock::now() - std::chrono::seconds(1);
  const bool valuation = IsValuationFile();
  SOA.Seek(0);
  for (int64_t n = 0; n < count; ++n) {
    SOA.ReadNext();
    // Stops when the file ends before the expected count and the position no longer moves on.
    if (SOA.AtEnd() && SOA.CurrentRecord() <= n) break;
    if (OpenCodec().LastRecordType == 2) {
      // The pool takes no value past its scanning limit.
      if (Criteria.PoolUsed > 2200 - width) break;
      std::string value = valuation ? SOAVL.V3->Data.PlanCode
                                    : (planCodes ? SOATX.T3->Data.PlanCode : SOATX.T3->Data.TransactionCode);
      // Padding before the cut gives each value exactly the list's width, which the search for
      // duplicates relies on.
      value = (value + std::string(width, ' ')).substr(0, width);
      if (static_cast<unsigned char>(value[0]) > ' ' && value[1] < 'a') InsertValue(list, value);
    }
    const auto now = clock::now();
    if (now - shown >= std::chrono::milliseconds(100) && CriteriaForm) {
      shown = now;
      CriteriaForm->UpdateProgress(SOA.CurrentRecord(), count);
    }
  }
  if (CriteriaForm) CriteriaForm->FreeProgressPanel();
  SOA.Seek(kept);
}

void PickFromList(const std::string& caption, std::vector<tValueNode>& list) {
  if (list.empty()) return;
  TfrmCriteriaForm dialog(CriteriaForm);
  dialog.MakeValueDialog(caption);
  for (const tValueNode& n : list) dialog.AddBox(n.Value, n.Value, nullptr);
  dialog.RunValueDialog();
  // Boxes were added in list order, so the same index joins box and value. The boxes start
  // unchecked, so earlier marks are replaced, and the marks are taken however the dialog was
  // closed.
  for (size_t i = 0; i < list.size() && i < dialog.Boxes.size(); ++i) list[i].Selected = dialog.Boxes[i].Box->isChecked();
}

void TypeValues(const std::string& caption, size_t width, std::vector<tValueNode>& list) {
  Criteria.NegateMode = false;
  std::string previous;
  bool first = true;
  for (;;) {
    if (!Ask().InputBox(caption, "Enter selected values ", CriteriaAnswer)) CriteriaAnswer.clear();
    // A tilde is a command, not a value: it switches between listing what must match and what must
    // not.
    if (CriteriaAnswer == "~") {
      Criteria.NegateMode = !Criteria.NegateMode;
      CriteriaAnswer.clear();
      if (!Ask().InputBox(Criteria.NegateMode ? "Things that DO NOT Match" : "Enter more values",
                          "Enter selected values ", CriteriaAnswer))
        CriteriaAnswer.clear();
      previous = "~";
      first = false;
      continue;
    }
    // The box proposes the last answer, so confirming it unchanged ends the entry, as do Cancel
    // and an empty answer.
    if (CriteriaAnswer.empty() || (!first && CriteriaAnswer == previous)) break;
    // Stops while there is still room for two values: at width 10 no further value is taken once
    // more than 2480 bytes are in use.
    if (Criteria.PoolUsed > kValuePoolSize - 2 * width) break;
    const std::string value = UpperAscii((CriteriaAnswer + std::string(12, ' ')).substr(0, width));
    // InsertValue also returns the index of a value already listed, so typing it again marks the
    // existing entry instead of adding a second one.
    list[InsertValue(list, value)].Selected = true;
    previous = CriteriaAnswer;
    first = false;
  }
}
