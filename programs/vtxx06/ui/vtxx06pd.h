// The print dialog "Printer Dialog": the first and last page to print,
// inside the viewer window and not modal.
//
// The page boxes start at the current page. Their arrows step within 1 to
// the file's page count; a number typed above the page count stays as typed
// (up to kTypedPageLimit), and printing lowers it to the last page.
#pragma once
#include <QFrame>
#include <QSpinBox>
#include <functional>

class QPushButton;

inline constexpr int kTypedPageLimit = 99999;

// A page number box: the arrows keep to 1 .. page count, typing does not.
class tPageSpinBox : public QSpinBox {
 public:
  tPageSpinBox(QWidget* parent, int pageCount);
  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  int pageCount_;
};

class Tfrmvtxx06pd : public QFrame {
 public:
  // `print` prints the range; `closed` runs when the dialog has closed.
  Tfrmvtxx06pd(QWidget* parent, int current, int pageCount, std::function<void(int, int)> print,
               std::function<void()> closed);
  void btnPrintClick();
  tPageSpinBox* seFirstPage = nullptr;
  tPageSpinBox* seLastPage = nullptr;
  QPushButton* btnPrint = nullptr;

 private:
  std::function<void(int, int)> print_;
  std::function<void()> closed_;
};
