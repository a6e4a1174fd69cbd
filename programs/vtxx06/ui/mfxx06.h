// The viewer window: the page on its image, a button panel the user can
// drag, two scroll bars, the menus and the keys. Every action goes to the
// print-file engine (Viewer()); input-output errors of the engine are shown
// in a message box and the view stays.
//
// Keys (on release): Page Up / Page Down the page before / after, with Ctrl
// alone the first / last page; Home, End the first, last page; the arrows
// move the scroll bars (small change, with Ctrl the large one); Ctrl+F (on
// press) searches. With Alt alone none of them does anything.
#pragma once
#include <QMainWindow>
#include <memory>
#include <string>

#include "programs/vtxx06/engine/canvas.h"

class QAction;
class QLabel;
class QPushButton;
class QScrollBar;
class QToolButton;
class QFrame;
class TfrmvtXX06CB;
class Tfrmvtxx06pd;

class TfrmVtxx06 : public QMainWindow {
 public:
  explicit TfrmVtxx06(TfrmvtXX06CB* searchForm);
  ~TfrmVtxx06() override;

  bool DetailView = false;

  // Handlers as the menus, buttons and keys call them.
  void FormResize();
  void SetScrollBars();
  void pnlButtonsPosition(int x, int y);
  void pnlButtonsEndDrag(int x, int y);
  void HomeClick();
  void EndClick();
  void PageUpClick();
  void PageDownClick();
  void btnPrintClick();
  void btnZoomClick();
  void btnFindClick();
  void btnNextClick();
  void btnGoToClick();
  void sbHorizontalBarChange();
  void sbVerticalBarChange();
  void mnuOpenClick();
  void mnuOutputFileClick();
  void mnuCompanyClick();
  void mnuRegionClick();
  void mnuExitClick();
  void mnuFontClick();
  void mnuShowDetailViewClick();
  void mnuAboutClick();

  // What tests look at.
  QScrollBar* HorizontalBar() const { return sbHorizontalBar_; }
  QScrollBar* VerticalBar() const { return sbVerticalBar_; }
  QLabel* PageLabel() const { return lblRecordNumber_; }
  QFrame* ButtonPanel() const { return pnlButtons_; }
  QAction* DetailViewAction() const { return mnuShowDetailView_; }
  Tfrmvtxx06pd* PrintDialog() const { return printDialog_; }
  vtxx06::ImageCanvas& Canvas() { return *canvas_; }
  QWidget* Image() const { return image_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs an engine action; an input-output error is shown, the view stays.
  template <typename F>
  void Engine(F&& action);
  void BuildMenus();
  void BuildPanel();
  void ShowLabel(const std::string& text);
  void StepBar(QScrollBar* bar, bool forward, bool large);

  TfrmvtXX06CB* searchForm_;
  QWidget* image_ = nullptr;
  std::unique_ptr<vtxx06::ImageCanvas> canvas_;
  QFrame* pnlButtons_ = nullptr;
  QLabel* lblRecordNumber_ = nullptr;
  QScrollBar* sbHorizontalBar_ = nullptr;
  QScrollBar* sbVerticalBar_ = nullptr;
  QAction* mnuShowDetailView_ = nullptr;
  Tfrmvtxx06pd* printDialog_ = nullptr;
  bool dragging_ = false;
  QPoint dragOffset_;
  bool closing_ = false;
};
