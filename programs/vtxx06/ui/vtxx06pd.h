// The print dialog "Printer Dialog": the first and last page to print,
// inside the viewer window and not modal.
#pragma once
#include <QFrame>
#include <functional>

class QSpinBox;
class QPushButton;

class Tfrmvtxx06pd : public QFrame {
 public:
  // `print` prints the range; `closed` runs when the dialog has closed.
  Tfrmvtxx06pd(QWidget* parent, int current, int pageCount, std::function<void(int, int)> print,
               std::function<void()> closed);
  void btnPrintClick();
  QSpinBox* seFirstPage = nullptr;
  QSpinBox* seLastPage = nullptr;
  QPushButton* btnPrint = nullptr;

 private:
  std::function<void(int, int)> print_;
  std::function<void()> closed_;
};
