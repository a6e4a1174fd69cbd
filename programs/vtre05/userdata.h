// The "Enter Data" dialog of the PROMPT macro: asks a report date (with a
// proposal from the policy exhibit history, stepped by month with Page
// Up/Down or the up-down), a whole number or a text. Without a person at a
// display it is asked as an input box (caption = the label, prompt "Report
// Date", text = the proposal), so scripts answer it.
#pragma once
#include <cstdint>
#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmUserData : public QDialog {
 public:
  explicit TfrmUserData(QWidget* parent = nullptr);

  QLabel* lblReportDate;
  QLineEdit* edtUserDataEntry;
  QSpinBox* updUpDown1;
  QPushButton* btnOkay;
  QPushButton* btnCancel;

  void FormActivate();
  // PromptDate moved by n months (day clamped) and shown.
  void UpdateMonth(int n);
  // The up-down's position year x 12 + month taken as a month end.
  void updUpDown1Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool activating_ = false;
};

// The date being shown and the text the edit field starts with.
extern int32_t PromptDate;
extern std::string PromptInitialText;

enum class tAskResult {
  Answered,     // out holds the value
  NoAnswer,     // nobody could answer (unattended, or the script ran out)
  NotANumber,   // a whole number was asked and the text is none
};

// Kind 'D' asks a date (proposal: the month of the last run when
// `sameMonth`, else the month after; without a run, the month before the
// program's start), kind 'I' a whole number. `answer` gets the text typed.
tAskResult AskUserData(const std::string& label, char kind, bool sameMonth, int32_t& out,
                       std::string* answer = nullptr);
tAskResult AskUserDataNextMonth(const std::string& label, char kind, int32_t& out, std::string* answer = nullptr);
// Kind 'S' asks a text.
tAskResult AskUserText(const std::string& label, char kind, std::string& out);

// The date a text typed into the dialog stands for: "NOT SET" 0, a whole
// number as it stands, a written date parsed; 0 for a text no date reads.
int32_t UserDataDate(const std::string& text);
