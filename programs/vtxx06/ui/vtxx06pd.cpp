/*
 * Lets the user choose a page range and hands it to the caller's print callback, then closes
 * itself and reports that through a second callback. The dialog does no printing of its own and
 * works for one print only, since the button click also schedules its deletion.
 */
#include "programs/vtxx06/ui/vtxx06pd.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

// At least 1, so that a file without pages still gives std::clamp a valid range.
tPageSpinBox::tPageSpinBox(QWidget* parent, int pageCount) : QSpinBox(parent), pageCount_(std::max(1, pageCount)) {
  setRange(1, kTypedPageLimit);
}

// With 12 pages and 500 typed, a step down computes 499 and lands on 12; the up arrow is already
// off because 500 is not below 12.
void tPageSpinBox::stepBy(int steps) { setValue(std::clamp(value() + steps, 1, pageCount_)); }

QAbstractSpinBox::StepEnabled tPageSpinBox::stepEnabled() const {
  StepEnabled on = StepNone;
  if (value() < pageCount_) on |= StepUpEnabled;
  if (value() > 1) on |= StepDownEnabled;
  return on;
}

Tfrmvtxx06pd::Tfrmvtxx06pd(QWidget* parent, int current, int pageCount, std::function<void(int, int)> print,
                           std::function<void()> closed)
    : QFrame(parent), print_(std::move(print)), closed_(std::move(closed)) {
  setObjectName("frmvtxx06pd");
  setWindowTitle("Printer Dialog");
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  auto* layout = new QGridLayout(this);
  auto* caption = new QLabel("Printer Dialog", this);
  layout->addWidget(caption, 0, 0, 1, 4);
  auto* lblPrintPages = new QLabel("Print Pages", this);
  lblPrintPages->setObjectName("lblPrintPages");
  seFirstPage = new tPageSpinBox(this, pageCount);
  seFirstPage->setObjectName("seFirstPage");
  auto* lblTo = new QLabel("to", this);
  lblTo->setObjectName("lblTo");
  seLastPage = new tPageSpinBox(this, pageCount);
  seLastPage->setObjectName("seLastPage");
  for (QSpinBox* s : {seFirstPage, seLastPage}) s->setValue(std::clamp(current, 1, std::max(1, pageCount)));
  btnPrint = new QPushButton("Print", this);
  btnPrint->setObjectName("btnPrint");
  layout->addWidget(lblPrintPages, 1, 0);
  layout->addWidget(seFirstPage, 1, 1);
  layout->addWidget(lblTo, 1, 2);
  layout->addWidget(seLastPage, 1, 3);
  layout->addWidget(btnPrint, 2, 0, 1, 4);
  QObject::connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
  setTabOrder(seFirstPage, seLastPage);
  setTabOrder(seLastPage, btnPrint);
  adjustSize();
}

void Tfrmvtxx06pd::btnPrintClick() {
  hide();
  // Handles the pending events so the hidden dialog can vanish from the screen before printing
  // starts.
  QApplication::processEvents();
  print_(seFirstPage->value(), seLastPage->value());
  // Closing frees the dialog and draws the page again.
  auto closed = closed_;
  // Deletion waits for the event loop, so this method can still finish; the callback runs from a
  // local copy and does not depend on the member.
  deleteLater();
  if (closed) closed();
}
