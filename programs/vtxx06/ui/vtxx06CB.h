// The search form "Search data": an editable combo box with the texts
// searched before. Shown modally by the search; in scripted and unattended
// runs the text is asked by an input box with the same caption.
#pragma once
#include <QDialog>
#include <string>

class QComboBox;

class TfrmvtXX06CB : public QDialog {
 public:
  explicit TfrmvtXX06CB(QWidget* owner = nullptr);
  // Asks for the search text (starting with `text`); true with the text taken.
  bool Ask(std::string& text);
  // Takes the combo box's text, adds it to the history when no item equals
  // it exactly, and closes the form with OK.
  void cbxDataExit();
  // True when no item of the history equals `text` exactly.
  bool NoMatch(const std::string& text) const;
  void AddToHistory(const std::string& text);
  int HistoryCount() const;
  QComboBox* Combo() const { return cbxData_; }

 private:
  QComboBox* cbxData_ = nullptr;
  std::string taken_;
};
