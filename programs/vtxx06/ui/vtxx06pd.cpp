#include "programs/vtxx06/ui/vtxx06pd.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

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
  seFirstPage = new QSpinBox(this);
  seFirstPage->setObjectName("seFirstPage");
  auto* lblTo = new QLabel("to", this);
  lblTo->setObjectName("lblTo");
  seLastPage = new QSpinBox(this);
  seLastPage->setObjectName("seLastPage");
  for (QSpinBox* s : {seFirstPage, seLastPage}) {
    s->setRange(1, std::max(1, pageCount));
    s->setValue(std::max(1, current));
  }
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
  QApplication::processEvents();
  print_(seFirstPage->value(), seLastPage->value());
  // Closing frees the dialog and draws the page again.
  auto closed = closed_;
  deleteLater();
  if (closed) closed();
}
