// The main window of the main menu: the designed menu bar ("&File",
// "&View", "&Help"), the "N7 &Menu" entry built from the menu list, the
// invisible "HALT!" item, four toolbars of editor and viewer buttons (rows
// that wrap), the quip of the day and the bottom description box.
#pragma once
#include <cstdint>
#include <random>
#include <string>

#include <QMainWindow>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;
class QToolButton;
struct MenuRecord;
class tQuipFile;

// A row of buttons that wraps them onto as many lines as the width needs.
class TvtToolRow : public QWidget {
 public:
  explicit TvtToolRow(QWidget* parent = nullptr);
  void AddWidget(QWidget* w);
  // A gap of `width` pixels before the next widget.
  void AddSeparator(int width) { pendingGap_ += width; }
  int ButtonCount() const { return static_cast<int>(items_.size()); }
  int Rows() const { return rows_; }
  // The height the rows need at `width`.
  int HeightFor(int width) const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return HeightFor(width); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int Layout(int width, bool place) const;
  std::vector<QWidget*> items_;
  std::vector<QSize> sizes_;
  std::vector<int> gaps_;
  int pendingGap_ = 0;
  mutable int rows_ = 0;
};

// The colour number of the "-C" switch: 0 the button face, 1 yellow,
// 2 lime, 3 red, 4 blue, 5 green, 6 aqua, 7 purple.
extern int MenuColourNumber;

class Tfrmvtre05mf : public QMainWindow {
 public:
  Tfrmvtre05mf();
  ~Tfrmvtre05mf() override;

  QMenu* mnuFile;
  QMenu* mnuView;
  QMenu* mnuHelp;
  QMenu* mnuN7;  // built by BuildN7Menu
  QAction* mnuN7Action = nullptr;
  QAction* mnuHalt = nullptr;
  QAction* mnuEditToolBar;
  QAction* mnuDOSEditToolBar;
  QAction* mnuOutputToolBar;
  QAction* mnuAsciiFilesToolBar;
  QAction* mnuSaveToolBarConfiguration;
  TvtToolRow* tbEdit;
  TvtToolRow* tbDOSEdit;
  TvtToolRow* tbOutput;
  TvtToolRow* tbAsciiFiles;
  QWidget* pnlMain;
  QTextEdit* tmQuip;
  QPushButton* btnDeleteQuip;
  QPushButton* btnAddQuip;
  QPushButton* btnChangeQuip;
  QGroupBox* gbVTXDescription;
  QLabel* lblCorvale;
  QLabel* imgTooter;
  QLabel* lblLocale;
  int CurrentQuipNumber = 0;

  void FormCreate();
  void SetColor();
  void mnuRegionClick();
  void mnuCompanyClick();
  void mnuAboutClick();
  void mnuFontClick();
  void DisplayToolBars(bool show);
  void InitializeToolBars();
  void RemoveToolBars();
  void mnuSaveToolBarConfigurationClick();
  void HaltClick();
  void BuildN7Menu();

  // The run menus (runmenus.cpp): docked into pnlMain and filled; Process
  // reads them and starts the run.
  void SetUpReinsurance();
  void SetUpRM();
  void ReinsuranceProcessing();
  void RMProcessing();

  // Quips.
  void QuipButtonClick();
  void ShowRandomQuip(const std::string& file);
  void ShowQuip(tQuipFile& file, int n, const std::string& text);
  void CenterQuip();
  void btnAddQuipClick();
  void btnDeleteQuipClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The X key closes the window when its press and its release both reach
  // this window with neither Alt nor Ctrl held: Ctrl+Alt+X stays "E&xit",
  // Alt+X the accelerator of a run menu's button, and the release of an X
  // pressed in another program, or typed into an edit, closes nothing.
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateMenuItem(MenuRecord* record, QMenu* parent);
  void PlaceMenuItemOnToolBar(QAction* item, MenuRecord* record, bool withClick);
  void AddSubMenu(MenuRecord* record, QMenu* parent);
  void AddHaltMenuItem();
  void AddToolBarEntry(TvtToolRow* toolbar, MenuRecord* record);
  void AddToolBarTextButton(TvtToolRow* toolbar, MenuRecord* record);
  void AddToolBarBitmapButton(TvtToolRow* toolbar, MenuRecord* record);
  void ToolBarCheck(QAction* item, TvtToolRow* toolbar);
  std::mt19937 random_;
  bool xPressSeen_ = false;
};

extern Tfrmvtre05mf* frmvtre05mf;

// The caption of a toolbar text button for a file argument ("EKRE01IN.JAN"
// gives "Jan", "POLICY.XTR" "Policy", "PO" "PO").
std::string ShortFileCaption(const std::string& fileArgument);
// The left half of a two-image toolbar picture; null when it cannot be read.
bool LoadToolBarGlyph(const std::string& path, class QPixmap& glyph);
