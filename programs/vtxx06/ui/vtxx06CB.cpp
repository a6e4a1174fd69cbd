/*
 * Asks for a search text and remembers each different one for the life of the form. Ask either
 * runs the form modally, where Enter leads to cbxDataExit and the text comes back through taken_,
 * or uses an input box; both ways feed the same history.
 */
#include "programs/vtxx06/ui/vtxx06CB.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/qt_text.h"
#include "platform/ui.h"

TfrmvtXX06CB::TfrmvtXX06CB(QWidget* owner) : QDialog(owner) {
  setObjectName("frmvtXX06CB");
  setWindowTitle("Search data");
  auto* layout = new QVBoxLayout(this);
  cbxData_ = new QComboBox(this);
  cbxData_->setObjectName("cbxData");
  cbxData_->setEditable(true);
  // Keeps the combo box from adding typed text on Enter by itself, so that new items come only
  // through AddToHistory and its duplicate test.
  cbxData_->setInsertPolicy(QComboBox::NoInsert);
  cbxData_->setMinimumWidth(260);
  layout->addWidget(cbxData_);
  QObject::connect(cbxData_->lineEdit(), &QLineEdit::returnPressed, this, [this] { cbxDataExit(); });
}

bool TfrmvtXX06CB::NoMatch(const std::string& text) const {
  const QString t = platform::FromCp1252(text);
  for (int i = 0; i < cbxData_->count(); ++i)
    if (cbxData_->itemText(i) == t) return false;
  return true;
}

void TfrmvtXX06CB::AddToHistory(const std::string& text) {
  if (NoMatch(text)) cbxData_->addItem(platform::FromCp1252(text));
}

int TfrmvtXX06CB::HistoryCount() const { return cbxData_->count(); }

void TfrmvtXX06CB::cbxDataExit() {
  taken_ = platform::ToCp1252(cbxData_->currentText());
  AddToHistory(taken_);
  accept();
  hide();
}

bool TfrmvtXX06CB::Ask(std::string& text) {
  if (platform::CurrentUiMode() != platform::UiMode::Interactive) {
    std::string value = text;
    if (!platform::ui().InputBox("Search data", "Search data", value)) return false;
    AddToHistory(value);
    text = value;
    return true;
  }
  cbxData_->setEditText(platform::FromCp1252(text));
  cbxData_->lineEdit()->selectAll();
  // On cancel the caller's text stays unchanged, and taken_ may still hold an earlier search.
  if (exec() != QDialog::Accepted) return false;
  text = taken_;
  return true;
}
